/*
 * Checks how model objects are created, compared, archived and read back. Decoding tests either
 * round-trip a real object or write a small archive by hand through a lambda, then read it with a
 * list of allowed classes and look at the object that comes out, or at its absence. A slot ending
 * in _data fills the table from which the slot of the same name fetches one row per run. Tests
 * that need an open profile install a fake one for their own scope, while the time zone and locale
 * are set once and stay for the whole run.
 */
#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/BaseModelObject.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ModelArchive.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/ProfileServices.h"
#include "model/TransactionType.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace dorvask;
using test::archived;

using ArchiveWriter = std::function<void(KeyedArchiver&)>;
// Lets a writer lambda travel as a column of a test table, whose values are stored by metatype.
// The macro has to stand at global scope, so the alias is declared outside the anonymous
// namespace.
Q_DECLARE_METATYPE(ArchiveWriter)

namespace {

// A stand-in for a picture or sound attachment.
class TestAttachment : public Archivable
{
public:
    QString fileName;

    QString archiveClassName() const override { return QStringLiteral("TestAttachment"); }
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        // The key has to match the one read in initWithCoder(), or the name is lost on the way
        // back.
        coder.encodeObject(fileName, QStringLiteral("fileName"));
    }
    void initWithCoder(KeyedUnarchiver& coder) override
    {
        fileName = coder.decodeString(QStringLiteral("fileName"));
    }
};

// Registers T with a factory that uses the blank constructor, so decoding starts from an object
// without a generated key or default values. A key missing from the archive then leaves its field
// empty instead of showing a fresh default; absentKeysStayEmptyWhenDecoded() depends on this.
template <class T>
void allowBlank(AllowedClasses& allowed)
{
    allowed.allow(T::staticClassName(), [] { return std::make_shared<T>(T::blank); });
}

// The program's list plus the base levels and the classes that are not exchanged yet.
AllowedClasses everyModelClass()
{
    AllowedClasses allowed = modelarchive::allowedClasses();
    allowBlank<BaseObject>(allowed);
    allowBlank<BaseSyncObject>(allowed);
    allowBlank<BaseGuideObject>(allowed);
    allowBlank<BaseModelObject>(allowed);
    allowBlank<Periodicity>(allowed);
    allowBlank<Categories>(allowed);
    allowBlank<Balance>(allowed);
    // Needed for the picture and sound arrays of the round-trip test. The class has no blank
    // constructor, so it goes through the plain allow() instead of allowBlank().
    allowed.allow<TestAttachment>();
    return allowed;
}

// Builds an archive whose root claims to be className but holds just what write encodes. The real
// class takes no part in the writing, so a test can leave keys out or put a value of the wrong
// type under them.
QByteArray forged(const QString& className, ArchiveWriter write)
{
    return archived(std::make_shared<test::ArchiveForger>(className, std::move(write)));
}

// Reads the root object and hands it back as a T; callers check the pointer before they use it.
// The default list is the wide one with the base levels, so a test about the narrower exchange
// list has to pass its own.
template <class T>
std::shared_ptr<T> decoded(const QByteArray& data,
                           const AllowedClasses& allowed = everyModelClass())
{
    return archivable::fromVariant<T>(KeyedUnarchiver::unarchive(data, allowed));
}

// Brings the rate in through a forged archive instead of setRate(), which reports success or
// failure. This way the tests see what a decoded currency does with a rate of 0, -2, NaN or
// infinity.
std::shared_ptr<Currency> currencyDecodedWithRate(double rate)
{
    return decoded<Currency>(forged(QStringLiteral("Currency"), [rate](KeyedArchiver& coder) {
        coder.encodeObject(QStringLiteral("EUR"), QStringLiteral("key"));
        coder.encodeDouble(rate, QStringLiteral("rate"));
    }));
}

// Turns a class name from the test table into a newly created object, using the ordinary
// constructor and not the blank one. An unknown name gives null, which the caller rejects, so a
// new row in everyClassKeepsItsNameAndLogic_data() also needs a branch here.
std::shared_ptr<BaseObject> makeCreated(const QString& className)
{
    if (className == QLatin1String("BaseObject"))
        return std::make_shared<BaseObject>();
    if (className == QLatin1String("BaseSyncObject"))
        return std::make_shared<BaseSyncObject>();
    if (className == QLatin1String("BaseGuideObject"))
        return std::make_shared<BaseGuideObject>();
    if (className == QLatin1String("BaseModelObject"))
        return std::make_shared<BaseModelObject>();
    if (className == QLatin1String("ClassType"))
        return std::make_shared<ClassType>();
    if (className == QLatin1String("Payee"))
        return std::make_shared<Payee>();
    if (className == QLatin1String("TransactionType"))
        return std::make_shared<TransactionType>();
    if (className == QLatin1String("Currency"))
        return std::make_shared<Currency>();
    if (className == QLatin1String("Periodicity"))
        return std::make_shared<Periodicity>();
    if (className == QLatin1String("Categories"))
        return std::make_shared<Categories>();
    if (className == QLatin1String("Balance"))
        return std::make_shared<Balance>();
    return nullptr;
}

} // namespace

class BaseObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void newPrimaryKeysAreUpperCaseUuids();
    void isEqual_data();
    void isEqual();
    void creationSetsDefaultsAndBlankObjectsStayEmpty();
    void modelObjectRoundTripsEveryLevelInOrder();
    void everyClassKeepsItsNameAndLogic_data();
    void everyClassKeepsItsNameAndLogic();
    void countIsArchivedCutTowardZero_data();
    void countIsArchivedCutTowardZero();
    void absentKeysStayEmptyWhenDecoded();
    void damagedArchivesGiveNoObject_data();
    void damagedArchivesGiveNoObject();
    void foreignImageNamesDecodeAsEmpty_data();
    void foreignImageNamesDecodeAsEmpty();
    void imageLoadsOnceAndDropsWhenRenamed();
    void derivedAmountsTakeBadRatesAsOne_data();
    void derivedAmountsTakeBadRatesAsOne();

private:
    // Filled in initTestCase() and left alone by cleanup(), so it lasts until the test object is
    // destroyed and covers each test in between.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void BaseObjectTest::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip the test functions, so a missing
    // language stops the run here instead of causing odd failures later.
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    // A zone with daylight saving time is useful here: on 31 March 2024 the wall clock in Berlin
    // skips 02:30, and on 29 October 2023 it shows 02:30 twice. The tests below use those very
    // readings in UTC, so a date mistaken for local time would be open to a shift.
    m_zone = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
}

void BaseObjectTest::cleanup()
{
    // Qt Test calls this after each test function and each data row, also when a check failed, so
    // no profile is left current for the next one.
    ProfileServices::setCurrent(nullptr);
}

void BaseObjectTest::newPrimaryKeysAreUpperCaseUuids()
{
    // Groups of 8, 4, 4, 4 and 12 digits make 32, and four hyphens bring the length to the 36
    // checked below. Lower-case digits do not match.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString key = BaseObject::generateNewPrimaryKey();
    QCOMPARE(key.size(), 36);
    QVERIFY2(form.match(key).hasMatch(), qPrintable(key));

    // Objects made without the blank tag get a key of their own, so two of them in a row must
    // differ.
    const BaseObject first;
    const BaseObject second;
    QVERIFY(form.match(first.primaryKey()).hasMatch());
    QVERIFY(first.primaryKey() != second.primaryKey());

    // Keys made one after another sort in the order they were made (many fall in one
    // millisecond), so a run of new rows fills neighbouring index pages; each is a version 7
    // UUID of the RFC 9562 variant, and its first 48 bits are the time it was made.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Generated after the start time was read, so that time is a valid lower bound for this key
    // and for each later one.
    QString previous = BaseObject::generateNewPrimaryKey();
    for (int i = 0; i < 20000; ++i) {
        const QString next = BaseObject::generateNewPrimaryKey();
        // Plain text comparison is enough: the keys have a fixed width, their hyphens stand in the
        // same places, and the digits 0-9 sort before A-F, so text order equals numeric order. The
        // check is strict, so a repeated key fails too.
        QVERIFY2(previous < next, qPrintable(previous + QLatin1Char(' ') + next));
        previous = next;
    }
    // Index 14 is the first digit of the third group (8 digits, hyphen, 4 digits, hyphen), where a
    // UUID keeps its version.
    QCOMPARE(previous.at(14), QLatin1Char('7'));
    // Index 19 opens the fourth group. The variant fixes its two top bits to 10, which leaves 8,
    // 9, A or B as the digit.
    QVERIFY(QStringLiteral("89AB").contains(previous.at(19)));
    // 48 bits are 12 hex digits: the first 8, then the 4 that follow the hyphen at index 8. The
    // hyphen has to be left out for the conversion to work.
    const qint64 made = QString(previous.left(8) + previous.mid(9, 4)).toLongLong(nullptr, 16);
    // The upper bound leaves one second of slack, so a key whose time part runs slightly ahead of
    // the clock still passes. There is no such slack on the lower side.
    QVERIFY(made >= before && made <= QDateTime::currentMSecsSinceEpoch() + 1000);
}

void BaseObjectTest::isEqual_data()
{
    // A null key column means the object has no key; "absent" means no object at all.
    QTest::addColumn<bool>("hasA");
    QTest::addColumn<QString>("keyA");
    QTest::addColumn<bool>("hasB");
    QTest::addColumn<QString>("keyB");
    QTest::addColumn<bool>("expected");

    // The two keys differ in their last digit alone, so a comparison that stops early would take
    // them for equal.
    const QString k1 = QStringLiteral("2F1A7C36-7A0B-4C36-9C59-1E0D4B0B7C11");
    const QString k2 = QStringLiteral("2F1A7C36-7A0B-4C36-9C59-1E0D4B0B7C12");
    QTest::newRow("both absent") << false << QString() << false << QString() << true;
    QTest::newRow("absent and present") << false << QString() << true << k1 << false;
    QTest::newRow("present and absent") << true << k1 << false << QString() << false;
    QTest::newRow("two objects, one key") << true << k1 << true << k1 << true;
    QTest::newRow("two keys") << true << k1 << true << k2 << false;
    QTest::newRow("keys differ in case") << true << k1 << true << k1.toLower() << false;
    // Two null keys are equal as strings, yet the objects must not count as the same: without a
    // key there is nothing to identify them by. Two absent objects, in contrast, are equal.
    QTest::newRow("neither has a key") << true << QString() << true << QString() << false;
}

void BaseObjectTest::isEqual()
{
    QFETCH(bool, hasA);
    QFETCH(QString, keyA);
    QFETCH(bool, hasB);
    QFETCH(QString, keyB);
    QFETCH(bool, expected);

    auto make = [](bool has, const QString& key) -> std::shared_ptr<Payee> {
        if (!has)
            return nullptr;
        // Starts blank, so the object carries no key but the one from the table row.
        auto object = std::make_shared<Payee>(Payee::blank);
        object->setPrimaryKey(key);
        return object;
    };
    const auto a = make(hasA, keyA);
    // Typed as the base class on purpose, so that the call below mixes a pointer to Payee with a
    // pointer to const BaseObject.
    const std::shared_ptr<const BaseObject> b = make(hasB, keyB);
    QCOMPARE(BaseObject::isEqual(a, b), expected);
    // Repeats the comparison with raw pointers and the arguments swapped: the answer must not
    // depend on the order, and an absent object arrives here as a null pointer.
    QCOMPARE(BaseObject::isEqual(b.get(), a.get()), expected);
}

void BaseObjectTest::creationSetsDefaultsAndBlankObjectsStayEmpty()
{
    const QDateTime moment(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc());
    // Stops the clock, so the creation date can be compared exactly instead of within a tolerance.
    ScopedFixedClock clock(moment);

    // Made before the fake profile is opened: with no profile there is no default currency, and
    // creation must still work.
    const BaseModelObject withoutProfile;
    QVERIFY(!withoutProfile.currency());
    QVERIFY(withoutProfile.currencySymbol().isNull());

    test::ScopedFakeProfile open;
    open.profile->currency = std::make_shared<Currency>();
    const BaseModelObject created;
    QVERIFY(!created.primaryKey().isEmpty());
    // New objects have texts that are empty but not null, while blank ones have null texts. The
    // difference is invisible to isEmpty(), so both properties are checked.
    QVERIFY(!created.name().isNull() && created.name().isEmpty());
    QVERIFY(!created.imageName().isNull() && created.imageName().isEmpty());
    QVERIFY(!created.description().isNull() && created.description().isEmpty());
    QCOMPARE(created.date(), moment);
    // Compares pointers: the object shares the profile's currency rather than holding an equal
    // copy.
    QVERIFY(created.currency() == open.profile->currency);
    QCOMPARE(created.isDeleted(), false);
    QCOMPARE(created.sum(), 0.0);
    QCOMPARE(created.count(), 0.0);
    QCOMPARE(created.indexNumber(), 0);

    // Built while the profile is still open and the clock fixed, so the missing currency and date
    // come from the blank constructor and not from a lack of sources.
    const BaseModelObject blank(BaseModelObject::blank);
    QVERIFY(blank.primaryKey().isNull());
    QVERIFY(blank.name().isNull());
    QVERIFY(blank.imageName().isNull());
    QVERIFY(blank.description().isNull());
    QVERIFY(blank.date().isNull());
    QVERIFY(!blank.currency());
}

void BaseObjectTest::modelObjectRoundTripsEveryLevelInOrder()
{
    auto currency = std::make_shared<Currency>();
    currency->setKey(QStringLiteral("EUR"));
    currency->setSymbol(QStringLiteral("€"));
    // A rate of 4 divides the amounts below without rounding: 100 / 4 = 25 and 200 / 4 = 50.
    QVERIFY(currency->setRate(4));

    auto attachment = [](const char* name) {
        auto item = std::make_shared<TestAttachment>();
        item->fileName = QString::fromLatin1(name);
        return std::shared_ptr<Archivable>(item);
    };

    auto object = std::make_shared<BaseModelObject>();
    object->setName(QStringLiteral("Groceries"));
    object->setImageName(QStringLiteral("cart"));
    object->setIsDeleted(true);
    object->setSum(100);
    object->setCount(2);
    object->setDescription(QStringLiteral("Weekly shop"));
    const QDateTime date(QDate(2023, 10, 29), QTime(2, 30), QTimeZone::utc());
    object->setDate(date);
    object->setCurrency(currency);
    // A negative number shows that the sign survives the archive.
    object->setIndexNumber(-7);
    object->setImageArray({attachment("a.png"), attachment("b.png")});
    object->setSoundArray({attachment("note.m4a")});

    const QByteArray data = archived(object);
    const auto back = decoded<BaseModelObject>(data);
    QVERIFY(back);
    QCOMPARE(back->archiveClassName(), QStringLiteral("BaseModelObject"));
    QCOMPARE(back->primaryKey(), object->primaryKey());
    QCOMPARE(back->name(), QStringLiteral("Groceries"));
    QCOMPARE(back->imageName(), QStringLiteral("cart"));
    QCOMPARE(back->isDeleted(), true);
    QCOMPARE(back->sum(), 100.0);
    QCOMPARE(back->count(), 2.0);
    // The value is not set anywhere above; it follows from sum times count, 100 * 2 = 200.
    QCOMPARE(back->value(), 200.0);
    QCOMPARE(back->description(), QStringLiteral("Weekly shop"));
    QCOMPARE(back->date(), date);
    QCOMPARE(back->indexNumber(), -7);
    QVERIFY(back->currency());
    QCOMPARE(back->currency()->key(), QStringLiteral("EUR"));
    QCOMPARE(back->currencySymbol(), QStringLiteral("€"));
    QCOMPARE(back->defaultCurrencySum(), 25.0);
    QCOMPARE(back->defaultCurrencyValue(), 50.0);
    QCOMPARE(back->imageArray().size(), 2);
    // Looks at the second picture, so a lost element or a changed order shows up. The array holds
    // Archivable pointers, hence the cast back to the concrete class.
    QCOMPARE(std::dynamic_pointer_cast<TestAttachment>(back->imageArray().at(1))->fileName,
             QStringLiteral("b.png"));
    QCOMPARE(back->soundArray().size(), 1);

    // The writer lays values out in the order they are encoded: base levels first.
    const auto plist = propertylist::read(data);
    QVERIFY(plist);
    const QVariantList objects = plist->toMap().value(QStringLiteral("$objects")).toList();
    // The archive keeps its values in one flat table, and indexOf() finds the first equal entry.
    // The texts searched for here must therefore not occur twice in the object.
    const qsizetype primaryKeyAt = objects.indexOf(QVariant(object->primaryKey()));
    const qsizetype nameAt = objects.indexOf(QVariant(QStringLiteral("Groceries")));
    const qsizetype imageNameAt = objects.indexOf(QVariant(QStringLiteral("cart")));
    const qsizetype descriptionAt = objects.indexOf(QVariant(QStringLiteral("Weekly shop")));
    const qsizetype currencyKeyAt = objects.indexOf(QVariant(QStringLiteral("EUR")));
    // A missing value gives -1 and fails here. The comparisons that follow then catch the other
    // values too, since each index must be larger than one already known to be positive.
    QVERIFY(primaryKeyAt > 0);
    QVERIFY(primaryKeyAt < nameAt);
    QVERIFY(nameAt < imageNameAt);
    QVERIFY(imageNameAt < descriptionAt);
    QVERIFY(descriptionAt < currencyKeyAt);
}

void BaseObjectTest::everyClassKeepsItsNameAndLogic_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("logic");
    QTest::addColumn<QStringList>("bases");

    // Ancestors are listed nearest first and end with NSObject; the class itself is left out,
    // because the test puts it in front. The longest list, guide, reads BaseGuideObject,
    // BaseSyncObject, BaseObject, NSObject.
    const QStringList root{QStringLiteral("BaseObject"), QStringLiteral("NSObject")};
    const QStringList sync = QStringList{QStringLiteral("BaseSyncObject")} + root;
    const QStringList guide = QStringList{QStringLiteral("BaseGuideObject")} + sync;
    // The base levels report an empty logic name; only the concrete classes further down name one.
    QTest::newRow("BaseObject") << "BaseObject" << QString() << QStringList{"NSObject"};
    QTest::newRow("BaseSyncObject") << "BaseSyncObject" << QString() << root;
    QTest::newRow("BaseGuideObject") << "BaseGuideObject" << QString() << sync;
    QTest::newRow("BaseModelObject") << "BaseModelObject" << QString() << guide;
    QTest::newRow("ClassType") << "ClassType"
                               << "ClassTypeLogic" << guide;
    QTest::newRow("Payee") << "Payee"
                           << "PayeeLogic" << guide;
    QTest::newRow("TransactionType") << "TransactionType"
                                     << "TransactionTypeLogic" << guide;
    QTest::newRow("Categories") << "Categories"
                                << "CategoryLogic" << guide;
    QTest::newRow("Balance") << "Balance"
                             << "BalanceLogic" << guide;
    // Currency and Periodicity sit directly on BaseObject, so the sync and guide levels must not
    // appear in their hierarchy.
    QTest::newRow("Currency") << "Currency"
                              << "CurrencyLogic" << root;
    QTest::newRow("Periodicity") << "Periodicity"
                                 << "PeriodicityLogic" << root;
}

void BaseObjectTest::everyClassKeepsItsNameAndLogic()
{
    QFETCH(QString, className);
    QFETCH(QString, logic);
    QFETCH(QStringList, bases);

    const auto object = makeCreated(className);
    QVERIFY(object);
    QCOMPARE(object->getClassLogic(), logic);
    QCOMPARE(object->archiveClassHierarchy(), QStringList{className} + bases);

    // Decoding to the common base lets one line serve each row. The class name checked next shows
    // that the concrete class was rebuilt, not just its base part.
    const auto back = decoded<BaseObject>(archived(object));
    QVERIFY(back);
    QCOMPARE(back->archiveClassName(), className);
    QCOMPARE(back->primaryKey(), object->primaryKey());
}

// A count is a double in memory but comes back as a whole number within 32 bits. Fractions are
// dropped, not rounded, so 2.75 gives 2 and -1.5 gives -1; values out of range stop at the nearer
// limit, and NaN becomes 0.
void BaseObjectTest::countIsArchivedCutTowardZero_data()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr qint32 max = std::numeric_limits<qint32>::max();
    constexpr qint32 min = std::numeric_limits<qint32>::min();
    QTest::addColumn<double>("count");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("2.75") << 2.75 << 2;
    QTest::newRow("-1.5") << -1.5 << -1;
    QTest::newRow("just under one") << 0.999 << 0;
    QTest::newRow("NaN") << std::nan("") << 0;
    // Larger than the limit as a double, but exactly the limit once the fraction is cut. The row
    // for the smallest value does the same at the other end.
    QTest::newRow("largest that fits") << 2147483647.9 << max;
    QTest::newRow("beyond 32 bits") << 3e9 << max;
    QTest::newRow("below 32 bits") << -3e9 << min;
    QTest::newRow("smallest that fits") << -2147483648.9 << min;
    QTest::newRow("infinity") << inf << max;
    QTest::newRow("minus infinity") << -inf << min;
}

void BaseObjectTest::countIsArchivedCutTowardZero()
{
    QFETCH(double, count);
    QFETCH(qint32, expected);

    auto object = std::make_shared<BaseModelObject>(BaseModelObject::blank);
    object->setCount(count);
    const auto back = decoded<BaseModelObject>(archived(object));
    QVERIFY(back);
    QCOMPARE(back->count(), double(expected));
}

void BaseObjectTest::absentKeysStayEmptyWhenDecoded()
{
    // The open profile offers a default currency on purpose: if decoding filled gaps with
    // defaults, the check for no currency below would fail.
    test::ScopedFakeProfile open;
    open.profile->currency = std::make_shared<Currency>();

    // The archive holds nothing but a sum, so each other field shows what the decoder leaves when
    // its key is absent.
    const auto back = decoded<BaseModelObject>(
        forged(QStringLiteral("BaseModelObject"),
               [](KeyedArchiver& coder) { coder.encodeDouble(5, QStringLiteral("sum")); }));
    QVERIFY(back);
    QCOMPARE(back->sum(), 5.0);
    QVERIFY(back->primaryKey().isNull());
    QVERIFY(back->name().isNull());
    QVERIFY(back->imageName().isNull());
    QVERIFY(back->description().isNull());
    QVERIFY(back->date().isNull());
    QVERIFY(!back->currency());
    QCOMPARE(back->count(), 0.0);
    QVERIFY(back->imageArray().isEmpty());
}

void BaseObjectTest::damagedArchivesGiveNoObject_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<ArchiveWriter>("write");
    // True decodes with the program's own list, false with the wider one from everyModelClass().
    // Rows that damage a field of BaseModelObject need false; with the narrow list the class
    // itself would be refused and the damaged field never tested.
    QTest::addColumn<bool>("exchangedClassesOnly");

    // Well-formed content, so the rows that use it can fail only because of their class.
    const ArchiveWriter keyOnly = [](KeyedArchiver& coder) {
        coder.encodeObject(QStringLiteral("A1"), QStringLiteral("primaryKey"));
    };
    QTest::newRow("class nobody allowed") << "DiagramReportItem" << keyOnly << false;
    QTest::newRow("model object between devices") << "BaseModelObject" << keyOnly << true;
    QTest::newRow("statement keyword between devices") << "KeyWord" << keyOnly << true;
    QTest::newRow("number under name")
        << "Payee" << ArchiveWriter([](KeyedArchiver& c) { c.encodeInt32(5, "name"); }) << true;
    QTest::newRow("number under primaryKey")
        << "ClassType" << ArchiveWriter([](KeyedArchiver& c) { c.encodeDouble(1, "primaryKey"); })
        << true;
    // Text is not converted to a flag, and the rows further down treat numbers written as text the
    // same way: the type stored must be the type expected.
    QTest::newRow("text under isDeleted") << "ClassType" << ArchiveWriter([](KeyedArchiver& c) {
        c.encodeObject(QStringLiteral("YES"), "isDeleted");
    }) << true;
    QTest::newRow("text under identifier")
        << "TransactionType" << ArchiveWriter([](KeyedArchiver& c) {
               c.encodeObject(QStringLiteral("1"), "identifier");
           })
        << true;
    // 1 << 40 is 1,099,511,627,776, far above the 32-bit limit of 2,147,483,647. It must be
    // refused here, not clamped as an oversized count is when it is written.
    QTest::newRow("identifier beyond 32 bits")
        << "TransactionType"
        << ArchiveWriter([](KeyedArchiver& c) { c.encodeInt64(qint64(1) << 40, "identifier"); })
        << true;
    QTest::newRow("number under key")
        << "Currency" << ArchiveWriter([](KeyedArchiver& c) { c.encodeInt32(840, "key"); }) << true;
    QTest::newRow("text under rate") << "Currency" << ArchiveWriter([](KeyedArchiver& c) {
        c.encodeObject(QStringLiteral("0.75"), "rate");
    }) << true;
    QTest::newRow("data under email") << "Payee" << ArchiveWriter([](KeyedArchiver& c) {
        c.encodeObject(QByteArray("x"), "email");
    }) << true;
    // Payee is an allowed class in itself; what makes the archive fail is its place under a key
    // that expects a currency.
    QTest::newRow("payee as currency") << "BaseModelObject" << ArchiveWriter([](KeyedArchiver& c) {
        c.encodeObject(archivable::toVariant(std::make_shared<Payee>()), "currency");
    }) << false;
    // The container is a proper list, so this row tests the type of its elements; the next one
    // tests the container.
    QTest::newRow("text among the pictures")
        << "BaseModelObject" << ArchiveWriter([](KeyedArchiver& c) {
               c.encodeObject(QVariantList{QStringLiteral("a.png")}, "imageArray");
           })
        << false;
    QTest::newRow("dictionary as sounds")
        << "BaseModelObject" << ArchiveWriter([](KeyedArchiver& c) {
               c.encodeObject(QVariantMap{{QStringLiteral("a"), 1}}, "soundArray");
           })
        << false;
    QTest::newRow("text under date") << "BaseModelObject" << ArchiveWriter([](KeyedArchiver& c) {
        c.encodeObject(QStringLiteral("2024-01-01"), "date");
    }) << false;
    QTest::newRow("count beyond 32 bits")
        << "BaseModelObject"
        << ArchiveWriter([](KeyedArchiver& c) { c.encodeInt64(qint64(1) << 40, "count"); })
        << false;
}

void BaseObjectTest::damagedArchivesGiveNoObject()
{
    QFETCH(QString, className);
    QFETCH(ArchiveWriter, write);
    QFETCH(bool, exchangedClassesOnly);

    const QByteArray data = forged(className, write);
    // Makes sure that an archive was written at all, so the failure below comes from the decoder
    // and not from empty input.
    QVERIFY(!data.isEmpty());
    const AllowedClasses allowed =
        exchangedClassesOnly ? modelarchive::allowedClasses() : everyModelClass();
    // One bad field rejects the whole archive: the result is an invalid variant, not an object
    // filled in halfway.
    QVERIFY(!KeyedUnarchiver::unarchive(data, allowed).isValid());
}

// An image name from an archive is kept if it looks like a plain name, as the letters, digits and
// hyphens in the first rows do. A dot, slash, space or accented letter empties it, and so does a
// length above 64, tested on both sides of the limit.
void BaseObjectTest::foreignImageNamesDecodeAsEmpty_data()
{
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("icon of the program") << "car"
                                         << "car";
    QTest::newRow("user picture") << "8C1F0E2A-77B1-4C0B-9E51-3A9C2A4E0D6F"
                                  << "8C1F0E2A-77B1-4C0B-9E51-3A9C2A4E0D6F";
    QTest::newRow("64 characters")
        << QString(64, QLatin1Char('a')) << QString(64, QLatin1Char('a'));
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << "";
    QTest::newRow("parent folder") << "../../.ssh/id_rsa"
                                   << "";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "";
    QTest::newRow("extension") << "car.png"
                               << "";
    QTest::newRow("space") << "my car"
                           << "";
    QTest::newRow("non-ASCII letter") << QStringLiteral("café") << "";
}

void BaseObjectTest::foreignImageNamesDecodeAsEmpty()
{
    QFETCH(QString, imageName);
    QFETCH(QString, expected);
    test::ScopedFakeProfile open;

    const auto back =
        decoded<ClassType>(forged(QStringLiteral("ClassType"), [imageName](KeyedArchiver& c) {
            c.encodeObject(QStringLiteral("K1"), QStringLiteral("primaryKey"));
            c.encodeObject(imageName, QStringLiteral("imageName"));
        }));
    QVERIFY(back);
    // Only the image name is dropped; the rest of the object is decoded as usual, unlike in the
    // damaged archives above.
    QCOMPARE(back->primaryKey(), QStringLiteral("K1"));
    QCOMPARE(back->imageName(), expected);
    // A refused name is empty but not null, which sets it apart from a key that was absent and
    // decodes as null.
    QVERIFY(!back->imageName().isNull());
    QCOMPARE(back->image().isNull(), expected.isEmpty());
    // The fake profile records each name it is asked for. A refused name must not reach it at all,
    // and an accepted one arrives once and unchanged.
    QCOMPARE(open.profile->imageRequests,
             expected.isEmpty() ? QStringList() : QStringList{expected});
}

void BaseObjectTest::imageLoadsOnceAndDropsWhenRenamed()
{
    ClassType entry;
    entry.setImageName(QStringLiteral("car"));
    QVERIFY(entry.image().isNull()); // no profile open, and nothing is cached for later

    test::ScopedFakeProfile open;
    // The fake image carries the requested name as its text, which tells the pictures apart. This
    // also shows that the earlier failed attempt without a profile was not remembered.
    QCOMPARE(entry.image().text(QStringLiteral("name")), QStringLiteral("car"));
    QCOMPARE(entry.image().text(QStringLiteral("name")), QStringLiteral("car"));
    // Two reads but one request: the second was answered from the cached image.
    QCOMPARE(open.profile->imageRequests, QStringList{QStringLiteral("car")});

    entry.setImageName(QStringLiteral("UserPicture01"));
    // The new name proves that renaming dropped the cached picture; otherwise "car" would still
    // come back.
    QCOMPARE(entry.image().text(QStringLiteral("name")), QStringLiteral("UserPicture01"));

    entry.setImageName(QStringLiteral(""));
    QVERIFY(entry.image().isNull());
    // The requests were "car" and "UserPicture01"; an empty name gives a null image without asking
    // the profile.
    QCOMPARE(open.profile->imageRequests.size(), 2);
}

// Amounts are divided by the rate: with a sum of 80 and a count of 3, rate 4 gives 80 / 4 = 20 and
// 240 / 4 = 60, and rate 0.5 gives 160 and 480. A rate that is zero, negative, NaN or infinite
// counts as 1 and leaves 80 and 240.
void BaseObjectTest::derivedAmountsTakeBadRatesAsOne_data()
{
    QTest::addColumn<bool>("hasCurrency");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("expectedSum");
    QTest::addColumn<double>("expectedValue");

    constexpr double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("rate 4") << true << 4.0 << 20.0 << 60.0;
    QTest::newRow("rate 0.5") << true << 0.5 << 160.0 << 480.0;
    // The rate in this row is a filler: without a currency the test never reads it.
    QTest::newRow("no currency") << false << 0.0 << 80.0 << 240.0;
    QTest::newRow("rate 0") << true << 0.0 << 80.0 << 240.0;
    QTest::newRow("negative rate") << true << -2.0 << 80.0 << 240.0;
    QTest::newRow("NaN rate") << true << std::nan("") << 80.0 << 240.0;
    QTest::newRow("infinite rate") << true << inf << 80.0 << 240.0;
}

void BaseObjectTest::derivedAmountsTakeBadRatesAsOne()
{
    QFETCH(bool, hasCurrency);
    QFETCH(double, rate);
    QFETCH(double, expectedSum);
    QFETCH(double, expectedValue);

    BaseModelObject object(BaseModelObject::blank);
    object.setSum(80);
    object.setCount(3);
    if (hasCurrency) {
        const auto currency = currencyDecodedWithRate(rate);
        // A number that makes no sense as a rate still decodes to a currency, unlike text under
        // the same key, so the fallback has to happen when the amounts are worked out.
        QVERIFY(currency);
        object.setCurrency(currency);
    }
    QCOMPARE(object.defaultCurrencySum(), expectedSum);
    QCOMPARE(object.defaultCurrencyValue(), expectedValue);
}

// Starts a core application without a GUI, which is enough since QImage works without one. The moc
// file is included afterwards because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(BaseObjectTest)
#include "tst_baseobject.moc"
