/*
 * Holds the program's own XML property list writer to the exact output of the library writer. The
 * tables and a seeded generator supply QVariant trees, and each tree goes through
 * propertylist::write and propertylist::writeThroughLibrary. For accepted values the two results
 * must match byte for byte. For values the format cannot carry, both must return nothing, so a
 * change that makes one writer more lenient than the other also fails.
 */
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dorvask;

namespace {

QVariant uid(quint64 value)
{
    // The wrapper type keeps a UID distinct from a plain integer once it sits in a list or map.
    return QVariant::fromValue(PlistUid{value});
}

// A random value of every kind the archives hold, nested a few levels.
QVariant randomValue(QRandomGenerator& random, int level)
{
    // bounded(n) gives 0 to n-1, so from level 4 on only the leaf kinds 0 to 7 can be drawn. This
    // ends the recursion; kinds 8 and 9 are lists and 10 is a map.
    const int kind = int(random.bounded(level < 4 ? 11 : 8));
    switch (kind) {
    case 0:
        return random.bounded(2) == 1;
    case 1:
        return qint64(random.generate64());
    case 2: {
        // Amounts, tiny and huge magnitudes, integral values.
        const double scale = std::pow(10.0, double(random.bounded(40)) - 20.0);
        // The exponent runs from -20 to 19 and the first factor from -0.5 to just under 0.5, so
        // magnitudes reach about 5e18 with either sign.
        const double value = (random.generateDouble() - 0.5) * scale;
        return random.bounded(4) == 0 ? std::round(value) : value;
    }
    case 3: {
        QString text;
        const int length = int(random.bounded(20));
        for (int i = 0; i < length; ++i) {
            static const QString alphabet =
                QStringLiteral("ab <>&\"'\t\n\r\u00e4\u20ac\U0001F600xyz0123456789");
            // The index counts UTF-16 units, not characters. A high surrogate brings its partner
            // along, but a draw that lands on the low half adds it alone, so some trees hold
            // ill-formed text.
            const int at = int(random.bounded(alphabet.size()));
            text += alphabet.at(at);
            if (alphabet.at(at).isHighSurrogate())
                text += alphabet.at(at + 1);
        }
        return text;
    }
    case 4: {
        QByteArray bytes(int(random.bounded(300)), '\0');
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    case 5:
        // Seconds run from -1,000,000,000 to 1,999,999,999, which is 1938 to 2033. That covers
        // both sides of 1970 and of 2001, where property list time starts, and stays clear of the
        // far date in the refusal table.
        return QDateTime::fromSecsSinceEpoch(qint64(random.bounded(3'000'000'000u)) - 1'000'000'000,
                                             QTimeZone::utc())
            .addMSecs(random.bounded(1000));
    case 6:
        return uid(random.bounded(100000u));
    case 7:
        // A null QString still carries the string type inside the QVariant, unlike the typeless
        // QVariant of the "null" refusal row.
        return QString();
    case 8:
    case 9: {
        QVariantList list;
        const int size = int(random.bounded(6));
        for (int i = 0; i < size; ++i)
            list.append(randomValue(random, level + 1));
        return list;
    }
    default: {
        // The loop index ends each key, so no two keys in a map collide, and "&<" forces escaping
        // in keys as well as in texts.
        QVariantMap map;
        const int size = int(random.bounded(6));
        for (int i = 0; i < size; ++i)
            map.insert(QStringLiteral("k%1&<%2").arg(random.bounded(50)).arg(i),
                       randomValue(random, level + 1));
        return map;
    }
    }
}

} // namespace

// Archives sent to other machines are written straight as text; the library's own writer is
// what peers have always read, so the two must give the same bytes.
class PropertyListXmlWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsTheLibrary_data();
    void sameBytesAsTheLibrary();
    void sameBytesForRandomTrees();
    void refusesWhatTheLibraryRefuses_data();
    void refusesWhatTheLibraryRefuses();
};

void PropertyListXmlWriterTest::sameBytesAsTheLibrary_data()
{
    QTest::addColumn<QVariant>("value");
    const double inf = std::numeric_limits<double>::infinity();
    // The outer QVariant makes the whole list one cell of the QVariant column. NaN and the
    // infinities belong here because both writers must accept them.
    QTest::newRow("reals") << QVariant(
        QVariantList{1.5, 0.1, -3.0, 1e20, 1e-7, 0.0, -0.0, 99.99, 1e16, 1e17, 5e-324,
                     std::numeric_limits<double>::max(), std::nan(""), inf, -inf, 1234567.891});
    // The elements differ in C++ type as well as value: int, qint64, quint64, unsigned and long
    // must all be recognised as integers.
    QTest::newRow("integers") << QVariant(
        QVariantList{0, -5, qint64(std::numeric_limits<qint64>::max()),
                     qint64(std::numeric_limits<qint64>::min()), quint64(42), 7u,
                     QVariant::fromValue<long>(-9)});
    QTest::newRow("texts") << QVariant(QVariantList{
        QString(""), QStringLiteral("a<b>&\"'c\u00e4"), QStringLiteral("line\r\nnext\ttab"),
        QStringList{QStringLiteral("x"), QStringLiteral("")}});
    QTest::newRow("empty containers") << QVariant(
        QVariantMap{{"a", QVariantList()}, {"b", QVariantMap()}, {"c", QVariantHash()}});
    // Nested values are indented in the XML, so depth can affect how the base64 text is laid out.
    // Short, long and deeply nested data are therefore all compared.
    QTest::newRow("data at every level") << QVariant(QVariantMap{
        {"d0", QByteArray()},
        {"d1", QByteArray(200, 'x')},
        {"deep", QVariantList{QVariantList{QVariantList{QVariantList{
                     QVariantList{QVariantList{QVariantList{QByteArray(150, '\x07')}}}}}}}},
        {"deeper", QVariantList{QVariantList{QVariantList{QVariantList{QVariantList{QVariantList{
                       QVariantList{QVariantList{QVariantList{QByteArray(150, '\x09')}}}}}}}}}}});
    QTest::newRow("root data") << QVariant(QByteArray(300, 'q'));
    // The first date is half a second before the 2001 epoch, so its offset is negative with a
    // fraction. The last is 12:00 at one hour east, which is 11:00 in UTC.
    QTest::newRow("dates") << QVariant(
        QVariantList{QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(-500),
                     QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
                     QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone(3600))});
    // UIDs are indexes into $objects: $top leads to entry 1, whose content is entry 2 (the number
    // 2.5) and whose class is entry 3.
    QTest::newRow("keyed archive shape") << QVariant(QVariantMap{
        {"$archiver", "NSKeyedArchiver"},
        {"$version", qint64(100000)},
        {"$top", QVariantMap{{"Data", uid(1)}}},
        {"$objects",
         QVariantList{"$null",
                      QVariantMap{{"NS.objects", QVariantList{uid(2)}}, {"$class", uid(3)}}, 2.5,
                      QVariantMap{{"$classname", "NSArray"},
                                  {"$classes", QStringList{"NSArray", "NSObject"}}}}}});
    // A QVariantHash has no fixed iteration order, so equal bytes require both writers to settle
    // on the same key order.
    QTest::newRow("hash") << QVariant(QVariantHash{{"b", 1}, {"a", 2}, {"c&", true}});
}

void PropertyListXmlWriterTest::sameBytesAsTheLibrary()
{
    QFETCH(QVariant, value);
    const auto ours = propertylist::write(value, propertylist::Format::Xml);
    const auto library = propertylist::writeThroughLibrary(value, propertylist::Format::Xml);
    // Both results must hold a value before they are dereferenced below; QVERIFY leaves the
    // function on failure.
    QVERIFY(library);
    QVERIFY(ours);
    QCOMPARE(*ours, *library);
}

void PropertyListXmlWriterTest::sameBytesForRandomTrees()
{
    // The fixed seed repeats the same 300 trees on every run, so a failure can be reproduced.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 300; ++round) {
        QVariantMap root;
        for (int i = 0; i < 8; ++i)
            root.insert(QStringLiteral("key%1").arg(i), randomValue(random, 1));
        const auto ours = propertylist::write(root, propertylist::Format::Xml);
        const auto library = propertylist::writeThroughLibrary(root, propertylist::Format::Xml);
        // A random tree may be refused, but then by both writers.
        QCOMPARE(ours.has_value(), library.has_value());
        if (ours)
            QCOMPARE(*ours, *library);
    }
}

void PropertyListXmlWriterTest::refusesWhatTheLibraryRefuses_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("NUL") << QVariant(QVariantList{QString(QChar(0))});
    QTest::newRow("control character") << QVariant(QVariantList{QStringLiteral("a\x01")});
    QTest::newRow("control character in a key") << QVariant(QVariantMap{{"a\x02", 1}});
    QTest::newRow("lone surrogate") << QVariant(QVariantList{QString(QChar(0xd800))});
    // The limit is the value, not the type: quint64(42) is accepted in the integers row, while
    // 2^64-1 exceeds the signed maximum of 2^63-1.
    QTest::newRow("unsigned beyond the signed range")
        << QVariant(QVariantList{std::numeric_limits<quint64>::max()});
    QTest::newRow("far date") << QVariant(
        QVariantList{QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())});
    QTest::newRow("invalid date") << QVariant(QVariantList{QDateTime()});
    // 0x1'0000'0000 is 2^32, the first value that no longer fits in 32 bits.
    QTest::newRow("wide UID") << QVariant(QVariantList{uid(0x1'0000'0000)});
    QTest::newRow("unknown type") << QVariant(QVariantList{QVariant(QSize(1, 1))});
    QTest::newRow("null") << QVariant();
}

void PropertyListXmlWriterTest::refusesWhatTheLibraryRefuses()
{
    QFETCH(QVariant, value);
    // The library is asked first, so a row it accepts fails here as a wrong expectation, before
    // the own writer is judged.
    QVERIFY(!propertylist::writeThroughLibrary(value, propertylist::Format::Xml));
    QVERIFY(!propertylist::write(value, propertylist::Format::Xml));
}

QTEST_GUILESS_MAIN(PropertyListXmlWriterTest)
#include "tst_propertylistxmlwriter.moc"
