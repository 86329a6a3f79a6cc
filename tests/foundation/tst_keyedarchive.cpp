/*
 * Sends object graphs through KeyedArchiver and back through KeyedUnarchiver and checks that
 * values, nulls and shared references survive, and that damaged or unexpected archives give an
 * invalid QVariant. Small Archivable classes supply the contents; forged() writes arbitrary keys
 * under any class name, and handMade() builds the property list directly for shapes the archiver
 * would not produce. Reading goes through an allow-list, which testClasses() provides for the
 * helper classes. The last test holds the two ways of writing XML to identical bytes.
 */
#include "foundation/Archivable.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "support/ArchiveForger.h"

#include <QDateTime>
#include <QObject>
#include <QRandomGenerator>
#include <QSize>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace dorvask;
namespace plist = dorvask::propertylist;

// Test rows store their cells as QVariants, which requires the enum to be a known metatype. The
// macro has to stand outside the namespaces and use the full name.
Q_DECLARE_METATYPE(dorvask::propertylist::Format)

namespace {

// An archived class of our own with a field of every kind and links to others of its class.
class Node : public Archivable
{
public:
    QString name;
    qint32 count = 0;
    qint64 big = 0;
    double amount = 0;
    bool flag = false;
    QDateTime when;
    QByteArray blob;
    // Two links of the same type let a test point both at one object and see whether they come
    // back as one. Shared pointers also mean that a loop built here has to be broken by hand to be
    // freed.
    std::shared_ptr<Node> child;
    std::shared_ptr<Node> other;
    QVariantList items;

    QString archiveClassName() const override { return QStringLiteral("TestNode"); }
    // Lists the class itself first, then its ancestors up to NSObject, the same order as the
    // "$classes" entry checked in archiveHasThePlatformLayout.
    QStringList archiveClassHierarchy() const override
    {
        return {archiveClassName(), QStringLiteral("TestBase"), QStringLiteral("NSObject")};
    }

    // Keys and kinds must match initWithCoder line by line. A renamed key would silently read as
    // empty, while a changed kind, such as a 64-bit count, makes the reader refuse the whole
    // archive.
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeInt32(count, QStringLiteral("count"));
        coder.encodeInt64(big, QStringLiteral("big"));
        coder.encodeDouble(amount, QStringLiteral("amount"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeObject(when, QStringLiteral("when"));
        coder.encodeObject(blob, QStringLiteral("blob"));
        coder.encodeObject(archivable::toVariant(child), QStringLiteral("child"));
        coder.encodeObject(archivable::toVariant(other), QStringLiteral("other"));
        coder.encodeObject(items, QStringLiteral("items"));
    }

    // Holds no error checks because the coder keeps track of failure: a missing key yields the
    // empty value, and a value of the wrong kind turns the whole unarchive call into null.
    void initWithCoder(KeyedUnarchiver& coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        count = coder.decodeInt32(QStringLiteral("count"));
        big = coder.decodeInt64(QStringLiteral("big"));
        amount = coder.decodeDouble(QStringLiteral("amount"));
        flag = coder.decodeBool(QStringLiteral("flag"));
        when = coder.decodeDate(QStringLiteral("when"));
        blob = coder.decodeData(QStringLiteral("blob"));
        child = coder.decodeObjectOfClass<Node>(QStringLiteral("child"));
        other = coder.decodeObjectOfClass<Node>(QStringLiteral("other"));
        items = coder.decodeArray(QStringLiteral("items"));
    }
};

// On the allow-list and trivial to write, but it refuses while being read, so a null result can
// come only from the object's own failWithError.
class Picky : public Archivable
{
public:
    QString archiveClassName() const override { return QStringLiteral("Picky"); }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver& coder) override
    {
        coder.failWithError(QStringLiteral("never satisfied"));
    }
};

// An allowed class that is not a Node; placed under "child", it tests the class check of that
// field separately from the allow-list.
class Leaf : public Archivable
{
public:
    QString archiveClassName() const override { return QStringLiteral("TestLeaf"); }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}
};

QDateTime utc(int year, int month, int day, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(12, 30, 15, msec), QTimeZone::utc());
}

// Contains every helper class, so a refused Leaf or Picky is not merely an unlisted name.
// "Intruder" is left out on purpose.
AllowedClasses testClasses()
{
    return AllowedClasses::foundation().allow<Node>().allow<Leaf>().allow<Picky>();
}

// A failed write becomes an empty array, which untrustedArchivesGiveNull rejects up front so that
// it cannot pass for a refused archive.
QByteArray archive(const QVariant& root, plist::Format format = plist::Format::Binary)
{
    return KeyedArchiver::archivedData(root, format).value_or(QByteArray());
}

// The class name and the written keys are independent, so an archive can claim to hold a TestNode
// while its fields are missing or of the wrong kind.
QByteArray forged(const QString& className, std::function<void(KeyedArchiver&)> write)
{
    return archive(
        archivable::toVariant(std::make_shared<test::ArchiveForger>(className, std::move(write))));
}

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PlistUid{value});
}

// An archive laid out by hand around the given object table, root "Data" → UID 1.
QByteArray handMade(const QVariantList& objects)
{
    // "$null" takes slot 0, so the first entry of `objects` gets UID 1, the one "$top" points to.
    // With an empty list that UID lies just past the end of the table.
    const QVariantMap layout{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), 100000},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("Data"), uid(1)}}},
        {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")} + objects},
    };
    return plist::write(layout, plist::Format::Binary).value_or(QByteArray());
}

// Arrays `levels` deep, each holding the next one `width` times; the class record comes last.
QByteArray handMadeArrays(int levels, int width)
{
    QVariantList objects;
    // Array i has UID i + 1 and refers to UID i + 2. With 3 levels the arrays are UIDs 1 to 3, the
    // leaf is 4 and the class record 5, which is levels + 2; the last array therefore points at
    // the leaf.
    const quint64 classUid = quint64(levels) + 2;
    for (int i = 0; i < levels; ++i) {
        QVariantList refs;
        for (int j = 0; j < width; ++j)
            refs.append(uid(quint64(i) + 2));
        objects.append(QVariantMap{{QStringLiteral("NS.objects"), refs},
                                   {QStringLiteral("$class"), uid(classUid)}});
    }
    objects.append(QStringLiteral("leaf"));
    objects.append(
        QVariantMap{{QStringLiteral("$classname"), QStringLiteral("NSArray")},
                    {QStringLiteral("$classes"),
                     QStringList{QStringLiteral("NSArray"), QStringLiteral("NSObject")}}});
    return handMade(objects);
}

QVariantMap foundationTree(const QDateTime& date)
{
    // The values sit at the edges: the largest 64-bit integer, a character outside the basic
    // plane, an empty but non-null string, and a key starting with "$" like the archive's own. The
    // blob states its length because its first byte is zero and would otherwise end it.
    return {
        {QStringLiteral("name"), QStringLiteral("Kontoauszug 😀")},
        {QStringLiteral("empty"), QString(QLatin1String(""))},
        {QStringLiteral("count"), qint64(-42)},
        {QStringLiteral("big"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("rate"), 0.1},
        {QStringLiteral("open"), true},
        {QStringLiteral("closed"), false},
        {QStringLiteral("when"), date},
        {QStringLiteral("blob"), QByteArray("\0\x01\x02", 3)},
        {QStringLiteral("$dollar"), QStringLiteral("keys with $ survive")},
        {QStringLiteral("list"),
         QVariantList{QStringLiteral("a"), qint64(1), QVariantList{},
                      QVariantMap{{QStringLiteral("inner"), QVariantList{date, 2.5}}}}},
        {QStringLiteral("dict"), QVariantMap{}},
    };
}

} // namespace

class KeyedArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void foundationTreeRoundTrips_data();
    void foundationTreeRoundTrips();
    void archiveHasThePlatformLayout();
    void ownObjectsRoundTripSharingWhatWasShared();
    void absentKeysStayEmpty();
    void sharedSubtreesDecodeOnce();
    void untrustedArchivesGiveNull_data();
    void untrustedArchivesGiveNull();
    void unsupportedValuesGiveNoArchive();
    void xmlWrittenStraightIsTheTreeWrittenOut_data();
    void xmlWrittenStraightIsTheTreeWrittenOut();
};

void KeyedArchiveTest::foundationTreeRoundTrips_data()
{
    QTest::addColumn<plist::Format>("format");
    QTest::addColumn<QString>("rootKey");
    QTest::newRow("binary") << plist::Format::Binary << QStringLiteral("Data");
    QTest::newRow("xml") << plist::Format::Xml << QStringLiteral("Data");
    // Writer and reader are both given the key; a mismatch is covered by the "missing root key"
    // row further down.
    QTest::newRow("binary, other root key") << plist::Format::Binary << QStringLiteral("root");
}

void KeyedArchiveTest::foundationTreeRoundTrips()
{
    QFETCH(plist::Format, format);
    QFETCH(QString, rootKey);

    // Archived dates are reals in both forms, so milliseconds survive XML too.
    const QVariantMap tree = foundationTree(utc(2011, 7, 8, 250));
    const auto data = KeyedArchiver::archivedData(tree, format, rootKey);
    QVERIFY(data);
    QCOMPARE(KeyedUnarchiver::unarchive(*data, AllowedClasses::foundation(), rootKey),
             QVariant(tree));
}

void KeyedArchiveTest::archiveHasThePlatformLayout()
{
    // Read as a plain property list, not with KeyedUnarchiver, so a mistake shared by writer and
    // reader cannot hide here.
    const auto layout = plist::read(archive(QVariantList{QStringLiteral("x")}));
    QVERIFY(layout);
    const QVariantMap map = layout->toMap();
    QCOMPARE(map.value(QStringLiteral("$archiver")), QVariant(QStringLiteral("NSKeyedArchiver")));
    QCOMPARE(map.value(QStringLiteral("$version")).toLongLong(), 100000);
    QCOMPARE(map.value(QStringLiteral("$top")),
             QVariant(QVariantMap{{QStringLiteral("Data"), uid(1)}}));

    // Only two positions are fixed: "$null" at 0 and the root at 1. The item and the class record
    // are found through their UIDs, so their place in the table may change.
    const QVariantList objects = map.value(QStringLiteral("$objects")).toList();
    QCOMPARE(objects.value(0), QVariant(QStringLiteral("$null")));
    const QVariantMap array = objects.value(1).toMap();
    const QVariantList items = array.value(QStringLiteral("NS.objects")).toList();
    QCOMPARE(items.size(), 1);
    QCOMPARE(objects.value(qsizetype(items[0].value<PlistUid>().value)),
             QVariant(QStringLiteral("x")));
    const QVariantMap classRecord =
        objects.value(qsizetype(array.value(QStringLiteral("$class")).value<PlistUid>().value))
            .toMap();
    QCOMPARE(classRecord.value(QStringLiteral("$classname")), QVariant(QStringLiteral("NSArray")));
    QCOMPARE(classRecord.value(QStringLiteral("$classes")),
             QVariant(QVariantList{QStringLiteral("NSArray"), QStringLiteral("NSObject")}));
}

void KeyedArchiveTest::ownObjectsRoundTripSharingWhatWasShared()
{
    // Referenced four times: as both links of the root, as the first item of its list and as the
    // child of `third`. After reading, all four must be the same object again.
    auto shared = std::make_shared<Node>();
    shared->name = QStringLiteral("shared");
    shared->when = utc(2020, 2, 29, 999);

    auto root = std::make_shared<Node>();
    root->name = QStringLiteral("root");
    root->count = -7;
    // 2^40 does not fit in 32 bits, so a field cut down on the way would show.
    root->big = qint64(1) << 40;
    root->amount = 1234.56;
    root->flag = true;
    root->blob = QByteArray("\xff\x00", 2);
    root->child = shared;
    root->other = shared;
    auto third = std::make_shared<Node>();
    // Empty but not null; a null string would be written as nil and come back null, which the
    // checks at the end of the loop tell apart.
    third->name = QString(QLatin1String(""));
    third->blob = QByteArray("");
    third->child = shared;
    root->items = {archivable::toVariant(shared), archivable::toVariant(third),
                   QStringLiteral("plain")};

    // The graph is the same in both formats, so a loss in just one of them shows up here.
    for (const auto format : {plist::Format::Binary, plist::Format::Xml}) {
        const auto back = archivable::fromVariant<Node>(KeyedUnarchiver::unarchive(
            archive(archivable::toVariant(root), format), testClasses()));
        QVERIFY(back);
        QCOMPARE(back->name, root->name);
        QCOMPARE(back->count, root->count);
        QCOMPARE(back->big, root->big);
        QCOMPARE(back->amount, root->amount);
        QCOMPARE(back->flag, true);
        QCOMPARE(back->blob, root->blob);
        QVERIFY(back->child);
        QCOMPARE(back->child->name, QStringLiteral("shared"));
        QCOMPARE(back->child->when, shared->when);
        // One object in, one object out, wherever it was referenced from.
        QVERIFY(back->other == back->child);
        QCOMPARE(back->items.size(), 3);
        QVERIFY(archivable::fromVariant<Node>(back->items[0]) == back->child);
        const auto backThird = archivable::fromVariant<Node>(back->items[1]);
        QVERIFY(backThird->child == back->child);
        // Empty is a value, unlike the null of an absent key.
        QVERIFY(!backThird->name.isNull() && backThird->name.isEmpty());
        QVERIFY(!backThird->blob.isNull() && backThird->blob.isEmpty());
        QCOMPARE(back->items[2], QVariant(QStringLiteral("plain")));
    }
}

void KeyedArchiveTest::absentKeysStayEmpty()
{
    // An archive that names a TestNode but holds none of its keys; and a null name, which is
    // written as nil and must not come back as the empty text.
    const QByteArray sparse = forged(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
        coder.encodeObject(QString(), QStringLiteral("name"));
    });
    const auto back =
        archivable::fromVariant<Node>(KeyedUnarchiver::unarchive(sparse, testClasses()));
    // Missing keys are no error: the object is still created, and its fields keep or receive their
    // empty values.
    QVERIFY(back);
    QVERIFY(back->name.isNull());
    QCOMPARE(back->count, 0);
    QCOMPARE(back->amount, 0.0);
    QCOMPARE(back->flag, false);
    QVERIFY(!back->when.isValid());
    QVERIFY(back->blob.isNull());
    QVERIFY(!back->child);
    QVERIFY(back->items.isEmpty());
}

void KeyedArchiveTest::sharedSubtreesDecodeOnce()
{
    // Each of 60 objects links the next one twice: walked naively that is 2^60 decodes.
    std::vector<std::shared_ptr<Node>> chain(60);
    // Runs from the last node to the first, so the node to link to already exists. Node 59 gets no
    // links, node 58 points to it twice, and so on up to chain.front(), from which the whole chain
    // is archived.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        *it = std::make_shared<Node>();
        if (it != chain.rbegin())
            (*it)->child = (*it)->other = *std::prev(it);
    }
    const auto back = archivable::fromVariant<Node>(
        KeyedUnarchiver::unarchive(archive(archivable::toVariant(chain.front())), testClasses()));
    QVERIFY(back);
    // Equal pointers show that the second link reused the decoded object. Without reuse the test
    // would not finish in any reasonable time.
    QVERIFY(back->child && back->child == back->other);
}

void KeyedArchiveTest::untrustedArchivesGiveNull_data()
{
    QTest::addColumn<QByteArray>("data");

    const auto node = std::make_shared<Node>();
    node->name = QStringLiteral("node");
    const QByteArray good = archive(archivable::toVariant(node));
    // A control: the intact archive must open, otherwise the rows derived from it would be refused
    // for some unrelated reason.
    QVERIFY(!KeyedUnarchiver::unarchive(good, testClasses()).isNull());

    QTest::newRow("class outside the allow-list")
        << forged(QStringLiteral("Intruder"), [](KeyedArchiver&) {});
    // A binary property list ends in a fixed-size trailer that locates everything else, so a
    // single lost byte shifts it.
    QTest::newRow("truncated file") << good.left(good.size() - 1);
    QTest::newRow("file cut in half") << good.left(good.size() / 2);
    QByteArray noise(2048, Qt::Uninitialized);
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("random bytes") << noise;
    // Readable as a property list and even holding the key "Data", but with none of the archive's
    // own entries.
    QTest::newRow("property list that is no archive")
        << plist::write(QVariantMap{{QStringLiteral("Data"), 1}}, plist::Format::Xml).value();

    // Writing a loop works, since an object is stored once and referred to by UID. Reading it back
    // must be refused, as the object would be needed before it is complete.
    auto selfish = std::make_shared<Node>();
    selfish->child = selfish;
    QTest::newRow("object that contains itself") << archive(archivable::toVariant(selfish));
    auto first = std::make_shared<Node>();
    auto second = std::make_shared<Node>();
    first->items = {archivable::toVariant(second)};
    second->child = first;
    QTest::newRow("loop through an array and another object")
        << archive(archivable::toVariant(first));
    selfish->child.reset(); // the archiver is done; free the loops
    second->child.reset();

    QTest::newRow("number where a string is read")
        << forged(QStringLiteral("TestNode"),
                  [](KeyedArchiver& coder) { coder.encodeInt32(5, QStringLiteral("name")); });
    QTest::newRow("array where a string is read")
        << forged(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
               coder.encodeObject(QVariantList{}, QStringLiteral("name"));
           });
    QTest::newRow("string where a number is read")
        << forged(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
               coder.encodeObject(QStringLiteral("5"), QStringLiteral("amount"));
           });
    // A value that is too large must be refused, not cut: the low 32 bits of 2^40 are zero, which
    // would look like a normal count.
    QTest::newRow("64-bit value where 32 bits are read")
        << forged(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
               coder.encodeInt64(qint64(1) << 40, QStringLiteral("count"));
           });
    QTest::newRow("object of another class where a node is read")
        << forged(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
               coder.encodeObject(archivable::toVariant(std::make_shared<Leaf>()),
                                  QStringLiteral("child"));
           });
    QTest::newRow("reader marks the archive failed")
        << archive(archivable::toVariant(std::make_shared<Picky>()));

    // A sound archive stored under "Other", while the test reads with the default key and finds
    // nothing there.
    QTest::newRow("missing root key")
        << KeyedArchiver::archivedData(QStringLiteral("x"), plist::Format::Binary,
                                       QStringLiteral("Other"))
               .value();
    QTest::newRow("root UID out of range") << handMade({});
    // A tiny file whose leaf is reached 2^60 times. Nodes in such a shape are decoded once and
    // shared, but arrays are values whose contents multiply, so a limit on their number has to
    // stop the reader.
    QTest::newRow("shared arrays expanding beyond the value limit") << handMadeArrays(60, 2);
    // With a width of 1 nothing multiplies, so the depth limit alone can cause the refusal.
    QTest::newRow("nesting deeper than the limit")
        << handMadeArrays(keyedarchive::kMaxDepth + 1, 1);

    // The remaining rows start from the intact archive and change a single entry, so the refusal
    // can be traced to that entry.
    const auto layout = plist::read(good)->toMap();
    QVariantMap otherArchiver = layout;
    otherArchiver.insert(QStringLiteral("$archiver"), QStringLiteral("SomeOtherArchiver"));
    QTest::newRow("wrong archiver") << plist::write(otherArchiver, plist::Format::Binary).value();

    QVariantList objects = layout.value(QStringLiteral("$objects")).toList();
    QVariantMap record = objects[1].toMap();
    // The root's record stays whole apart from its class reference, which now points 5 places
    // beyond the size of the table.
    record.insert(QStringLiteral("$class"), uid(quint64(objects.size()) + 5));
    objects[1] = record;
    QVariantMap badClassUid = layout;
    badClassUid.insert(QStringLiteral("$objects"), objects);
    QTest::newRow("class UID out of range")
        << plist::write(badClassUid, plist::Format::Binary).value();
}

void KeyedArchiveTest::untrustedArchivesGiveNull()
{
    QFETCH(QByteArray, data);
    // An empty array would also be refused and hide a row that could not be built.
    QVERIFY(!data.isEmpty());
    QVERIFY(!KeyedUnarchiver::unarchive(data, testClasses()).isValid());
}

void KeyedArchiveTest::unsupportedValuesGiveNoArchive()
{
    QVERIFY(!KeyedArchiver::archivedData(QSize(1, 2), plist::Format::Binary));
    // One unsupported value deep inside spoils the whole archive; the writer does not leave it out
    // and carry on.
    QVERIFY(!KeyedArchiver::archivedData(QVariantList{QStringLiteral("a"), QSize(1, 2)},
                                         plist::Format::Binary));
    // A UID is legal in a property list, as handMade() shows, but as a value to archive it is
    // refused.
    QVERIFY(!KeyedArchiver::archivedData(QVariant::fromValue(PlistUid{1}), plist::Format::Binary));

    QVariant deep = QVariantList{};
    // Starts with one list and wraps it kMaxDepth - 1 times, so a limit of 3 would give exactly 3
    // levels. That depth is still written, and one more level is not.
    for (int i = 1; i < keyedarchive::kMaxDepth; ++i)
        deep = QVariantList{deep};
    QVERIFY(KeyedArchiver::archivedData(deep, plist::Format::Binary));
    QVERIFY(!KeyedArchiver::archivedData(QVariantList{deep}, plist::Format::Binary));
}

// The rows favour what two XML writers could treat differently: escaped characters and line ends,
// shared objects, a null inside a hash, extreme numbers, and values that cannot be written.
void KeyedArchiveTest::xmlWrittenStraightIsTheTreeWrittenOut_data()
{
    QTest::addColumn<QVariant>("root");

    auto shared = std::make_shared<Node>();
    shared->name = QStringLiteral("shared & <escaped>\r\n");
    shared->when = utc(2020, 2, 29, 999);
    shared->blob = QByteArray(200, '\xa5');
    auto root = std::make_shared<Node>();
    root->name = QStringLiteral("Kontoauszug 😀");
    root->count = -7;
    root->big = std::numeric_limits<qint64>::min();
    root->amount = -0.1;
    root->flag = true;
    root->child = shared;
    root->other = shared;
    root->items = {archivable::toVariant(shared),
                   QVariantHash{{QStringLiteral("b"), 1.5}, {QStringLiteral("a"), QVariant()}},
                   foundationTree(utc(2011, 7, 8, 250)), QStringList{QStringLiteral("x")}};
    QTest::newRow("objects, shared and nested") << archivable::toVariant(root);
    QTest::newRow("foundation values") << QVariant(foundationTree(utc(1999, 12, 31)));
    QTest::newRow("empty list") << QVariant(QVariantList());
    // Every size of a data object's last base64 line.
    QVariantList blobs;
    // Sizes 0 to 49 pass through each remainder of three, and so each form of base64 padding,
    // besides different lengths of the last line.
    for (int size = 0; size < 50; ++size)
        blobs.append(QByteArray(size, char(size)));
    QTest::newRow("data of every line length") << QVariant(blobs);
    const auto twice =
        std::make_shared<test::ArchiveForger>(QStringLiteral("TestNode"), [](KeyedArchiver& coder) {
            // The count is written as 1 and then as 2 with another key between them; both writers
            // must settle the repetition in the same way, including where the key ends up.
            coder.encodeInt32(1, QStringLiteral("count"));
            coder.encodeObject(QStringLiteral("first"), QStringLiteral("name"));
            coder.encodeInt32(2, QStringLiteral("count"));
            coder.encodeObject(QStringLiteral("$dollar"), QStringLiteral("$key"));
        });
    QTest::newRow("a key written twice") << archivable::toVariant(twice);
    // Holds a control character that XML 1.0 cannot carry, so this row and the next compare
    // refusals instead of texts.
    QTest::newRow("unwritable text") << QVariant(QVariantList{QStringLiteral("a\x01b")});
    QTest::newRow("unarchivable value") << QVariant(QVariantList{QSize(1, 2)});
}

void KeyedArchiveTest::xmlWrittenStraightIsTheTreeWrittenOut()
{
    QFETCH(QVariant, root);
    // The long way round: the archiver collects the whole tree first and encodes it afterwards,
    // whereas archivedData() below is given the root and the format in one call.
    KeyedArchiver tree;
    tree.encodeObject(root, QStringLiteral("Data"));
    const auto expected = tree.encodedData(plist::Format::Xml);
    const auto straight = KeyedArchiver::archivedData(root, plist::Format::Xml);
    // Both ways must agree on refusing too. When neither gives an archive the test ends here, as
    // there are no bytes to compare.
    QCOMPARE(straight.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*straight, *expected);
        // And the tree's XML is the library's own.
        QCOMPARE(*straight, plist::writeThroughLibrary(*plist::read(*expected), plist::Format::Xml)
                                .value_or(QByteArray()));
    }
}

// No window system is needed, so a core application is enough.
QTEST_GUILESS_MAIN(KeyedArchiveTest)
#include "tst_keyedarchive.moc"
