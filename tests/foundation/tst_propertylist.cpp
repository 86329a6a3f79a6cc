/*
 * Exercises the property list reader and writer in both the binary and the XML form, in memory and
 * through files. Values go through write and back through read and must come out equal, while
 * damaged input and values with no valid form must give nothing instead of a partial result. Small
 * helpers assemble binary lists byte by byte and wrap XML fragments, so the tests can feed read
 * shapes that write would not produce. The depth limit is tested on both sides, with the deepest
 * accepted nesting in one test and one level more in the tables of refusals.
 */
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QRandomGenerator>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <limits>

using namespace dorvask;
namespace plist = dorvask::propertylist;

// The macro has to stand outside any namespace. It lets Format be used as a column type in the
// test tables.
Q_DECLARE_METATYPE(dorvask::propertylist::Format)

namespace {

QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes;
    // The highest byte goes first, so bigEndian(40, 2) gives 00 28. Bits above the given width are
    // dropped without notice.
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xff));
    return bytes;
}

// A binary property list put together by hand, with two-byte offsets and references, for the
// damaged and hostile shapes our writer never makes.
QByteArray binaryPlist(const QList<QByteArray>& objects, quint64 top = 0)
{
    QByteArray out("bplist00");
    QList<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first is 8, just past the magic. Offsets have to stay below 65536 to fit the
        // two bytes written for them.
        offsets.append(out.size());
        out += object;
    }
    const qsizetype table = out.size();
    for (const qsizetype offset : offsets)
        out += bigEndian(quint64(offset), 2);
    // The trailer starts here and is 32 bytes long: six unused bytes, two sizes, then three
    // eight-byte numbers. For one object of three bytes the table starts at 11 and the whole list
    // takes 8 + 3 + 2 + 32 = 45 bytes.
    out += QByteArray(6, '\0');
    out += char(2); // offset size
    out += char(2); // reference size
    out += bigEndian(quint64(objects.size()), 8);
    out += bigEndian(top, 8);
    out += bigEndian(quint64(table), 8);
    return out;
}

QByteArray arrayOf(const QList<quint64>& refs)
{
    // The high half of the byte marks an array and the low half holds the count, so arrayOf({1})
    // gives a1 00 01. Use at most 14 references, because a low half of 15 means that a longer
    // count follows.
    QByteArray object(1, char(0xa0 | refs.size()));
    for (const quint64 ref : refs)
        object += bigEndian(ref, 2);
    return object;
}

// Arrays inside arrays, `levels` deep, the innermost empty.
QByteArray nestedBinaryArrays(int levels)
{
    QList<QByteArray> objects;
    // Object i refers only to object i + 1. With three levels the objects are a1 00 01, a1 00 02
    // and the empty a0 added after the loop.
    for (int i = 0; i + 1 < levels; ++i)
        objects.append(arrayOf({quint64(i + 1)}));
    objects.append(arrayOf({}));
    return binaryPlist(objects);
}

// Counts levels as the binary helper does: the plist element is not one of them, and the innermost
// empty array is.
QByteArray nestedXmlArrays(int levels)
{
    return "<plist>" + QByteArray("<array>").repeated(levels) +
           QByteArray("</array>").repeated(levels) + "</plist>";
}

// The body goes in as it is, without escaping, so a caller can pass entities or broken markup on
// purpose.
QByteArray xmlPlist(const char* body)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "PropertyList-1.0.dtd">
<plist version="1.0">)") +
           body + "</plist>\n";
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

QVariantMap sampleTree(const QDateTime& date)
{
    // The values sit where an encoding is likely to slip. The text has a character outside the
    // basic plane, markup characters, a trailing space and a CR LF pair, which an XML parser turns
    // into a bare LF unless the CR is escaped. The integers 255 and 256 lie on either side of a
    // one-byte width, and 0.1 and 1/3 lose digits if written too short. The data needs its
    // explicit length because it starts with a NUL.
    return {
        {QStringLiteral("text"), QStringLiteral("Grüße 😀 <&> \"quoted\"\r\n\ttabbed ")},
        {QStringLiteral("empty text"), QString(QLatin1String(""))},
        {QStringLiteral("integers"),
         QVariantList{qint64(0), qint64(-1), qint64(255), qint64(256), qint64(1) << 40,
                      std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {QStringLiteral("reals"), QVariantList{0.1, -2.5, 1e300, 1.0 / 3.0}},
        {QStringLiteral("flags"), QVariantList{true, false}},
        {QStringLiteral("date"), date},
        {QStringLiteral("data"), QByteArray("\0\x01\xfe\xff binary", 12)},
        {QStringLiteral("uid"), QVariant::fromValue(PlistUid{42})},
        {QStringLiteral("nested"),
         QVariantMap{{QStringLiteral("$key"), QVariantList{QVariantMap{}, QVariantList{}}},
                     {QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), qint64(7)}}}}},
    };
}

} // namespace

class PropertyListTest : public QObject
{
    Q_OBJECT

private slots:
    void treeRoundTrips_data();
    void treeRoundTrips();
    void platformXmlReads();
    void writtenIntegerTypesReadAsQint64();
    void deepestAllowedNestingReads();
    void malformedInputReadsAsNothing_data();
    void malformedInputReadsAsNothing();
    void unwritableValuesGiveNothing_data();
    void unwritableValuesGiveNothing();
    void filesRoundTripAndBadFilesReadAsNothing();
    void failedWriteKeepsTheOldFile();
};

void PropertyListTest::treeRoundTrips_data()
{
    QTest::addColumn<plist::Format>("format");
    QTest::addColumn<QVariant>("value");

    // XML dates carry whole seconds; the binary form keeps the fraction.
    QTest::newRow("binary tree") << plist::Format::Binary
                                 << QVariant(sampleTree(utc(2012, 3, 4, 5, 6, 7, 890)));
    QTest::newRow("xml tree") << plist::Format::Xml
                              << QVariant(sampleTree(utc(2012, 3, 4, 5, 6, 7)));
    // Binary dates count seconds from the start of 2001, so this one is stored as a negative
    // number with a fraction: half a second before 2000 begins.
    QTest::newRow("binary date before 2001")
        << plist::Format::Binary << QVariant(utc(1999, 12, 31, 23, 59, 59, 500));
    QTest::newRow("xml date before 2001")
        << plist::Format::Xml << QVariant(utc(1950, 6, 1, 0, 0, 1));
    // The root need not be a dictionary or an array, and a bare string has to survive too.
    QTest::newRow("binary string root") << plist::Format::Binary << QVariant(QStringLiteral("x"));
    QTest::newRow("xml array root")
        << plist::Format::Xml << QVariant(QVariantList{QStringLiteral("x"), 1.5});
}

void PropertyListTest::treeRoundTrips()
{
    QFETCH(plist::Format, format);
    QFETCH(QVariant, value);

    const auto bytes = plist::write(value, format);
    QVERIFY(bytes);
    // Checks both ways at once: binary output must start with the magic and XML output must not.
    QCOMPARE(bytes->startsWith("bplist00"), format == plist::Format::Binary);
    // The format is not passed to read, which has to tell it from the bytes.
    const auto back = plist::read(*bytes);
    QVERIFY(back);
    QCOMPARE(*back, value);
}

void PropertyListTest::platformXmlReads()
{
    // This is written by hand, so it checks the reader without relying on our writer. It has
    // indentation between elements, a numeric character reference, and base64 split over two
    // lines: AAEC gives 00 01 02 and /w== gives ff. The dictionary whose single key is CF$UID must
    // come back as a PlistUid, not as a map.
    const auto value = plist::read(xmlPlist(R"(
<dict>
	<key>Name</key>
	<string>Caf&#xE9; &amp; more</string>
	<key>Count</key>
	<integer>-12</integer>
	<key>Rate</key>
	<real>2.5</real>
	<key>Open</key>
	<true/>
	<key>When</key>
	<date>2009-02-13T23:31:30Z</date>
	<key>Blob</key>
	<data>
	AAEC
	/w==
	</data>
	<key>Ref</key>
	<dict><key>CF$UID</key><integer>3</integer></dict>
	<key>List</key>
	<array/>
</dict>
)"));
    QVERIFY(value);
    const QVariantMap expected{
        {QStringLiteral("Name"), QStringLiteral("Café & more")},
        {QStringLiteral("Count"), qint64(-12)},
        {QStringLiteral("Rate"), 2.5},
        {QStringLiteral("Open"), true},
        {QStringLiteral("When"), utc(2009, 2, 13, 23, 31, 30)},
        {QStringLiteral("Blob"), QByteArray("\0\x01\x02\xff", 4)},
        {QStringLiteral("Ref"), QVariant::fromValue(PlistUid{3})},
        {QStringLiteral("List"), QVariantList{}},
    };
    QCOMPARE(*value, QVariant(expected));
    // QVariant compares numbers by value even when their types differ, so the comparison above
    // would also accept an int. The type needs its own check.
    QCOMPARE(value->toMap().value(QStringLiteral("Count")).typeId(), QMetaType::LongLong);
}

void PropertyListTest::writtenIntegerTypesReadAsQint64()
{
    const QVariantList written{int(-3), uint(4), qint64(-5), quint64(6)};
    for (const auto format : {plist::Format::Binary, plist::Format::Xml}) {
        // A failed write becomes empty input, which read refuses, so the check below catches a
        // failure on either side.
        const auto back = plist::read(plist::write(written, format).value_or(QByteArray()));
        QVERIFY(back);
        const QVariantList items = back->toList();
        // Checked before the loop, because the loop uses the same index for both lists.
        QCOMPARE(items.size(), written.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // All four written types come back as one, so callers cannot expect to get the
            // original integer type again.
            QCOMPARE(items[i].typeId(), QMetaType::LongLong);
            QCOMPARE(items[i].toLongLong(), written[i].toLongLong());
        }
    }
}

void PropertyListTest::deepestAllowedNestingReads()
{
    // Exactly at the limit. The refusal tables use kMaxDepth + 1, so together they catch a limit
    // that is off by one in either direction.
    QVERIFY(plist::read(nestedBinaryArrays(plist::kMaxDepth)));
    QVERIFY(plist::read(nestedXmlArrays(plist::kMaxDepth)));
}

void PropertyListTest::malformedInputReadsAsNothing_data()
{
    QTest::addColumn<QByteArray>("data");

    // Both valid lists are dereferenced unchecked, so this table relies on the writer handling the
    // sample tree. The damaged rows made from them start from input that would otherwise read.
    const QByteArray binary =
        *plist::write(sampleTree(utc(2012, 3, 4, 5, 6, 7)), plist::Format::Binary);
    const QByteArray xml = *plist::write(sampleTree(utc(2012, 3, 4, 5, 6, 7)), plist::Format::Xml);
    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (char& byte : noise)
        byte = char(random.bounded(256));

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("random bytes") << noise;
    QTest::newRow("random bytes after the binary magic") << "bplist00" + noise;
    // The trailer is found by counting back from the end, so losing a single byte shifts every
    // field in it.
    QTest::newRow("truncated binary") << binary.left(binary.size() - 1);
    QTest::newRow("binary cut in half") << binary.left(binary.size() / 2);
    QTest::newRow("truncated xml") << xml.left(xml.size() - 10);

    QByteArray countBeyondFile = binary;
    // The last 24 bytes are the object count, the top object and the table position, so this
    // replaces only the count. A reader that trusted 2^60 would look for an offset table far
    // larger than the file.
    countBeyondFile.replace(countBeyondFile.size() - 24, 8, bigEndian(quint64(1) << 60, 8));
    QTest::newRow("binary object count beyond the file") << countBeyondFile;
    QTest::newRow("binary array containing itself") << binaryPlist({arrayOf({0})});
    // Neither array refers to itself, so comparing an object only with its direct parent would
    // miss this loop.
    QTest::newRow("binary loop through two arrays") << binaryPlist({arrayOf({1}), arrayOf({0})});
    // The single object has index 0, which makes 1 the first index out of range. The next row
    // tries the same bound on the trailer's top object.
    QTest::newRow("binary reference out of range") << binaryPlist({arrayOf({1})});
    QTest::newRow("binary top object out of range") << binaryPlist({arrayOf({})}, 1);
    // The byte d1 opens a dictionary with one pair, whose key and value both refer to object 1.
    // That object, 10 05, is the integer 5, and keys have to be strings.
    QTest::newRow("binary dictionary with a number for a key")
        << binaryPlist({QByteArray("\xd1\x00\x01\x00\x01", 5), QByteArray("\x10\x05", 2)});
    // The byte 4f marks data whose length follows as an integer, and 13 marks that integer as
    // eight bytes wide. The claimed length is 2^40 bytes, with none present.
    QTest::newRow("binary data longer than the file")
        << binaryPlist({QByteArray("\x4f\x13") + bigEndian(quint64(1) << 40, 8)});
    QTest::newRow("binary nested deeper than the limit")
        << nestedBinaryArrays(plist::kMaxDepth + 1);

    // Forty arrays each holding the next one twice: 80 bytes that expand to 2^40 values.
    QList<QByteArray> tower;
    for (int i = 0; i < 40; ++i)
        tower.append(arrayOf({quint64(i + 1), quint64(i + 1)}));
    // The last array refers to object 40, which is this single true value. Every reference is
    // therefore in range and there is no loop, so neither of those checks can refuse the list.
    tower.append(QByteArray("\x09", 1));
    QTest::newRow("binary shared references beyond the node limit") << binaryPlist(tower);

    QTest::newRow("xml nested deeper than the limit") << nestedXmlArrays(plist::kMaxDepth + 1);
    // A parser that recursed once per element without a limit could run out of stack at this
    // depth.
    QTest::newRow("xml nested far deeper than the limit") << nestedXmlArrays(200'000);
    // The leading 12 must not be taken as the value, since the whole text has to be a number.
    QTest::newRow("xml integer with letters") << xmlPlist("<integer>12a</integer>");
    QTest::newRow("xml integer beyond 64 bits")
        << xmlPlist("<integer>99999999999999999999</integer>");
    QTest::newRow("xml date in another form") << xmlPlist("<date>2009-02-13 23:31:30</date>");
    // The form is right, but February has no 30th day, so matching the pattern alone is not
    // enough.
    QTest::newRow("xml impossible date") << xmlPlist("<date>2009-02-30T23:31:30Z</date>");
    // QByteArray's default base64 decoding skips characters outside the alphabet and would return
    // empty data here instead of an error.
    QTest::newRow("xml bad base64") << xmlPlist("<data>!!!!</data>");
    QTest::newRow("xml key without a value") << xmlPlist("<dict><key>a</key></dict>");
    QTest::newRow("xml value without a key") << xmlPlist("<dict><string>a</string></dict>");
    QTest::newRow("xml two root values") << xmlPlist("<true/><false/>");
    QTest::newRow("xml unknown element") << xmlPlist("<set/>");
    // Whitespace between values is fine, as the hand-written list above shows, but other text is
    // not.
    QTest::newRow("xml text between values") << xmlPlist("<array>loose<true/></array>");
    QTest::newRow("xml without a plist element") << QByteArray("<dict/>");
    // Here b stands for ten times ten letters, so the string would expand to a mere 400
    // characters. The row does not depend on the expansion being large.
    QTest::newRow("xml with declared entities") << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE plist [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<plist><string>&b;&b;&b;&b;</string></plist>)");
}

void PropertyListTest::malformedInputReadsAsNothing()
{
    QFETCH(QByteArray, data);
    QVERIFY(!plist::read(data));
}

void PropertyListTest::unwritableValuesGiveNothing_data()
{
    QTest::addColumn<plist::Format>("format");
    QTest::addColumn<QVariant>("value");

    // The starting empty list is already one level, so kMaxDepth wrappings make kMaxDepth + 1
    // levels.
    QVariant deep = QVariantList{};
    for (int i = 0; i < plist::kMaxDepth; ++i)
        deep = QVariantList{deep};

    QTest::newRow("null") << plist::Format::Binary << QVariant();
    QTest::newRow("type without a plist form") << plist::Format::Xml << QVariant(QSize(1, 2));
    QTest::newRow("object pointer")
        << plist::Format::Binary << QVariant::fromValue(static_cast<QObject*>(nullptr));
    // One bad item spoils the whole list; it is not skipped or replaced.
    QTest::newRow("unwritable item inside a list")
        << plist::Format::Binary << QVariant(QVariantList{1, QVariant()});
    // QStringLiteral takes its length from the literal, so the string keeps all three characters
    // and does not end at the NUL.
    QTest::newRow("string with NUL") << plist::Format::Binary << QVariant(QStringLiteral("a\0b"));
    QTest::newRow("lone surrogate")
        << plist::Format::Binary << QVariant(QString(QChar(char16_t(0xd800))));
    // The bad character is in a key, so checking only the values would miss it. XML 1.0 does not
    // allow U+0001 even as a character reference.
    QTest::newRow("control character in xml")
        << plist::Format::Xml << QVariant(QVariantMap{{QStringLiteral("k\x01"), 1}});
    // Integers are read back as qint64, where this value has no place; cast to that type it would
    // become -1.
    QTest::newRow("unsigned beyond qint64")
        << plist::Format::Binary << QVariant(std::numeric_limits<quint64>::max());
    // 2^32 is the smallest value that no longer fits in 32 bits.
    QTest::newRow("UID beyond 32 bits")
        << plist::Format::Binary << QVariant::fromValue(PlistUid{quint64(1) << 32});
    QTest::newRow("date beyond 2069")
        << plist::Format::Binary << QVariant(utc(2100, 1, 1, 0, 0, 0));
    QTest::newRow("invalid date") << plist::Format::Xml << QVariant(QDateTime());
    QTest::newRow("nested deeper than the limit") << plist::Format::Binary << deep;
}

void PropertyListTest::unwritableValuesGiveNothing()
{
    QFETCH(plist::Format, format);
    QFETCH(QVariant, value);
    QVERIFY(!plist::write(value, format));
}

void PropertyListTest::filesRoundTripAndBadFilesReadAsNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("settings.plist"));
    const QVariantMap value{{QStringLiteral("Key"), QStringLiteral("value")}};

    QVERIFY(plist::writeFile(path, value, plist::Format::Xml));
    // A failed read becomes a null value here, so it shows up as a mismatch instead of
    // dereferencing nothing.
    QCOMPARE(plist::readFile(path).value_or(QVariant()), QVariant(value));

    QFile garbage(folder.filePath(QStringLiteral("garbage.plist")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("<plist><dict><key>a</key>");
    // Closing writes out the buffered bytes before the reader opens the file by name.
    garbage.close();
    QVERIFY(!plist::readFile(garbage.fileName()));

    // Sparse, so the test costs no memory; the reader refuses it by its size.
    QFile huge(folder.filePath(QStringLiteral("huge.plist")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    QVERIFY(huge.resize(plist::kMaxInputSize + 1));
    huge.close();
    QVERIFY(!plist::readFile(huge.fileName()));

    QVERIFY(!plist::readFile(folder.filePath(QStringLiteral("missing.plist"))));
    // The parent folders do not exist, so this also shows that writeFile reports failure and does
    // not create them.
    QVERIFY(!plist::writeFile(folder.filePath(QStringLiteral("no/such/folder.plist")), value,
                              plist::Format::Binary));
}

void PropertyListTest::failedWriteKeepsTheOldFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("data.plist"));
    const QVariantList value{qint64(1), qint64(2)};
    QVERIFY(plist::writeFile(path, value, plist::Format::Binary));

    // A list holding a null value cannot be written, so this call fails on its content while the
    // path itself is still writable.
    QVERIFY(!plist::writeFile(path, QVariantList{QVariant()}, plist::Format::Binary));
    // The first list must still be there in full, which rules out emptying the file before the new
    // content is known to be good.
    QCOMPARE(plist::readFile(path).value_or(QVariant()), QVariant(value));
}

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(PropertyListTest)
#include "tst_propertylist.moc"
