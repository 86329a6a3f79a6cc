/*
 * Checks the conversions between QDateTime, seconds since 1970, a written text form with an
 * offset, and the date forms found in OFX statements. Most tests are table driven: a data slot
 * fills rows and its partner runs once per row, comparing validity first and the instant only
 * where a date is expected. The device zone is shared state: initTestCase sets it to Berlin before
 * any row is built, and single tests override it for a scope. The OFX reader is also compared with
 * an ICU formatter on thousands of generated texts, and a last test watches that pattern
 * conversion leaves shared string data in place.
 */
#include "foundation/DateWithString.h"
#include "foundation/IcuCalendar.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

#include <unicode/smpdtfmt.h>

#include <limits>
#include <memory>

using namespace dorvask;
using namespace dorvask::datewithstring;

namespace {

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

// Without a zone argument QDateTime means local time, so the instant depends on the device zone in
// force. Rows built with this helper are right only while the Berlin override is active.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

} // namespace

class DateWithStringTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // QTest finds a data slot by its name: the slot ending in _data runs first, then the slot
    // without the suffix runs once for every row. Renaming one of a pair without the other cuts
    // the link.
    void timeIntervalRoundsDown_data();
    void timeIntervalRoundsDown();
    void dateWithTimeIntervalRoundsDown_data();
    void dateWithTimeIntervalRoundsDown();

    void textFormReadsBackInAnotherZone();
    void dateWithStringReadsOnlyTheWrittenForms_data();
    void dateWithStringReadsOnlyTheWrittenForms();

    void parseOfxDateReadsInTheDeviceZone_data();
    void parseOfxDateReadsInTheDeviceZone();
    void parseOfxDateReadsATimeInTheSpringGap();
    void parseOfxDateAgreesWithAStrictCalendar();

    void readingAPatternLeavesTheSharedTextAlone();

private:
    // Held by pointer so that the override starts in initTestCase and ends in cleanupTestCase, not
    // with the life of the test object.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void DateWithStringTest::initTestCase()
{
    // Expected values below depend on Berlin's offsets: +1 hour in winter, +2 in summer, with a
    // spring gap on 31 March 2013.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin");
}

void DateWithStringTest::cleanupTestCase()
{
    m_zone.reset();
}

void DateWithStringTest::timeIntervalRoundsDown_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<double>("expected");

    const QDateTime epoch = utc(1970, 1, 1);
    QTest::newRow("1.9 s after 1970") << epoch.addMSecs(1900) << 1.0;
    // Tells rounding down from cutting off: -0.5 must become -1, while a plain cast to an integer
    // would give 0.
    QTest::newRow("0.5 s before 1970") << epoch.addMSecs(-500) << -1.0;
    // An exact second must stay as it is, so rounding down cannot be done by subtracting one from
    // every negative value.
    QTest::newRow("whole second before 1970") << epoch.addSecs(-1) << -1.0;
    // An invalid date shares the value 0 with the first second of 1970, so the number alone cannot
    // tell the two apart.
    QTest::newRow("no date") << QDateTime() << 0.0;
    // 14:30 in Berlin's summer time is 12:30 UTC. Midnight UTC that day is 1367366400, plus 45000
    // seconds gives 1367411400, and the 999 ms are dropped.
    QTest::newRow("local date") << local(2013, 5, 1, 14, 30, 0, 999) << 1367411400.0;
}

void DateWithStringTest::timeIntervalRoundsDown()
{
    QFETCH(QDateTime, date);
    QFETCH(double, expected);
    QCOMPARE(timeInterval(date), expected);
}

void DateWithStringTest::dateWithTimeIntervalRoundsDown_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime epoch = utc(1970, 1, 1);
    // The counterpart of the row where no date gives 0: zero reads back as an invalid date, so
    // midnight UTC on 1 January 1970 does not survive a round trip.
    QTest::newRow("0 is no date") << 0.0 << QDateTime();
    QTest::newRow("1.9") << 1.9 << epoch.addSecs(1);
    QTest::newRow("-0.5") << -0.5 << epoch.addSecs(-1);
    QTest::newRow("a stored date") << 1367411400.0 << local(2013, 5, 1, 14, 30);
    // This row and the next two hold doubles that no integer count of seconds can carry. They must
    // be caught before a conversion, since casting such a value to an integer type is undefined in
    // C++.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QDateTime();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QDateTime();
    QTest::newRow("beyond any calendar") << 1e300 << QDateTime();
}

void DateWithStringTest::dateWithTimeIntervalRoundsDown()
{
    QFETCH(double, seconds);
    QFETCH(QDateTime, expected);

    const QDateTime date = dateWithTimeInterval(seconds);
    // Validity is compared first because rows without a date have nothing more to check.
    QCOMPARE(date.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(date, expected);
        // QDateTime equality compares instants, so a UTC result would pass the line above. The
        // time spec needs its own check to pin that dates come back in local time.
        QCOMPARE(date.timeSpec(), Qt::LocalTime);
    }
}

// Writes a date under one zone and reads it under another, so the offset in the text has to carry
// the instant. 14:30 at +0400 is 10:30 UTC, which New York shows as 06:30 at its summer offset of
// -0400.
void DateWithStringTest::textFormReadsBackInAnotherZone()
{
    QDateTime written;
    QString text;
    {
        // Replaces Berlin until the block ends, so the +0400 in the text comes from Dubai.
        test::ScopedTimeZone dubai("Asia/Dubai");
        // A local QDateTime keeps its wall time when the zone changes; pin the instant.
        written = local(2013, 5, 1, 14, 30, 0, 250).toUTC();
        text = description(written);
    }
    QCOMPARE(text, QStringLiteral("2013-05-01 14:30:00 +0400"));

    test::ScopedTimeZone newYork("America/New_York");
    const QDateTime read = dateWithString(text);
    // The text keeps whole seconds only.
    QCOMPARE(read, written.addMSecs(-250));
    QCOMPARE(read.timeSpec(), Qt::LocalTime);
    QCOMPARE(read.time(), QTime(6, 30));
    QCOMPARE(description(read), QStringLiteral("2013-05-01 06:30:00 -0400"));
    // No date writes as an empty text. QString's comparison treats null and empty as equal, so
    // this does not settle which of the two comes back.
    QCOMPARE(description(QDateTime()), QString());
}

void DateWithStringTest::dateWithStringReadsOnlyTheWrittenForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    // The first three rows name this one instant: 14:30 less 4 hours, 06:30 plus 4 hours, and
    // 02:30 PM less 4 hours are all 10:30 UTC.
    const QDateTime instant = utc(2013, 5, 1, 10, 30);
    QTest::newRow("text form") << "2013-05-01 14:30:00 +0400" << instant;
    QTest::newRow("negative offset") << "2013-05-01 06:30:00 -0400" << instant;
    QTest::newRow("12-hour form") << "2013-05-01 02:30:00 PM +0400" << instant;
    // 12:30 AM is 00:30, not 12:30. Taking off 4 hours lands on 20:30 UTC of the day before.
    QTest::newRow("12-hour midnight") << "2013-05-01 12:30:00 AM +0400" << utc(2013, 4, 30, 20, 30);
    // The offset is 0 h 53 min 28 s, exactly the written time of day, so the result is midnight
    // UTC. This form has 27 characters, two more than the usual 25.
    QTest::newRow("offset with seconds") << "0500-03-01 00:53:28 +005328" << utc(500, 3, 1);

    QTest::newRow("offset with a colon, 26") << "2013-05-01 14:30:00 +04:00" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("null") << QString() << QDateTime();
    QTest::newRow("other separators") << "2013/05/01 14:30:00 +0400" << QDateTime();
    // Also 25 characters long, like the accepted text form, because the missing month digit is
    // made up by an extra offset digit. A length check alone would let it through, so the position
    // of each separator counts.
    QTest::newRow("short month, long offset") << "2013-5-01 14:30:00 +04000" << QDateTime();
    QTest::newRow("no such day") << "2013-02-30 14:30:00 +0400" << QDateTime();
    // Hour 24 is refused, not rolled over to 00:30 of the next day.
    QTest::newRow("hour 24") << "2013-05-01 24:30:00 +0400" << QDateTime();
    QTest::newRow("24-hour time with a marker") << "2013-05-01 14:30:00 PM +0400" << QDateTime();
    QTest::newRow("unknown marker") << "2013-05-01 02:30:00 XM +0400" << QDateTime();
    // As long as the form whose offset has seconds, but the last two characters are letters.
    QTest::newRow("trailing text, 27") << "2013-05-01 14:30:00 +0400xx" << QDateTime();
    // QChar::isDigit accepts digits of other scripts as well, so a reader built on it would take
    // this year. The expected invalid date limits the year to ASCII digits.
    QTest::newRow("full-width digits")
        << QString::fromUtf8(
               "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x91\xef\xbc\x93-05-01 14:30:00 +0400")
        << QDateTime();
}

void DateWithStringTest::dateWithStringReadsOnlyTheWrittenForms()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const QDateTime date = dateWithString(text);
    QCOMPARE(date.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(date, expected);
}

void DateWithStringTest::parseOfxDateReadsInTheDeviceZone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime midnight = local(2013, 5, 1);
    const QDateTime morning = local(2013, 5, 1, 10, 15, 30);
    QTest::newRow("yyyyMMdd") << "20130501" << midnight;
    QTest::newRow("yy.MM.dd") << "13.05.01" << midnight;
    QTest::newRow("yyyy-MM-dd") << "2013-05-01" << midnight;
    QTest::newRow("14 digits") << "20130501101530" << morning;
    // The zone is dropped, not applied. With -5 applied, 10:15:30 would be 15:15:30 UTC and so
    // 17:15:30 in Berlin, but the row expects 10:15:30 local time.
    QTest::newRow("bracketed zone ignored") << "20130501101530[-5:EST]" << morning;
    QTest::newRow("milliseconds kept") << "20130501101530.123" << morning.addMSecs(123);
    QTest::newRow("milliseconds, bracketed")
        << "20130501101530.123[+3:MSK]" << morning.addMSecs(123);
    QTest::newRow("MM/dd/yyyy") << "05/01/2013 10:15:30" << morning;
    // The numbers in this name and the next two are text lengths: 14 digits and a 7-character tail
    // make 21. These tails have no opening bracket, so there is no bracket to cut at.
    QTest::newRow("21: zone letters ignored") << "20130501101530-5:EST)" << morning;
    QTest::newRow("22") << "20130501101530-10:HST)" << morning;
    // The fraction before the tail still counts: 250 ms are kept while the zone letters are
    // dropped.
    QTest::newRow("23 or more") << "20130501101530.250-5:EST)" << morning.addMSecs(250);

    const QDateTime minute = local(2013, 5, 1, 10, 15);
    QTest::newRow("12 digits") << "201305011015" << minute;
    QTest::newRow("12 digits, bracketed") << "201305011015[-5:EST]" << minute;
    QTest::newRow("8 digits, bracketed") << "20130501[0:GMT]" << midnight;
    // The dot belongs to the offset inside the bracket and must not be taken for the start of
    // milliseconds. The text has 25 characters, as many as the row above that does carry a
    // fraction.
    QTest::newRow("fractional offset") << "20130501101530[+5.30:IST]" << morning;
    QTest::newRow("offset without a name") << "20130501101530[-7]" << morning;
    QTest::newRow("space before the bracket") << "20130501101530 [-5:EST]" << morning;
    QTest::newRow("12 with a letter") << "20130501101x" << QDateTime();
    // Out-of-range fields make the text invalid. Minute 60 does not become 11:00.
    QTest::newRow("minute 60") << "201305011060" << QDateTime();
    QTest::newRow("11 characters") << "20130501101" << QDateTime();
    QTest::newRow("7 characters") << "2013050" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    // Ten characters, the length of yyyy-MM-dd, yet nothing stands before the bracket, so there is
    // no date to read.
    QTest::newRow("only a bracket") << "[20130501]" << QDateTime();
    QTest::newRow("letter in the digits") << "2013050x" << QDateTime();
    // Number parsers such as QString::toInt accept a leading plus, which would turn "+5" into
    // month 5 and give 1 May. The characters themselves must be digits.
    QTest::newRow("sign in the digits") << "2013+501" << QDateTime();
    QTest::newRow("no such day") << "20130231" << QDateTime();
    QTest::newRow("month 13") << "20131301101530" << QDateTime();
    QTest::newRow("21 with letters in the time") << "2013050110153x-5:EST)" << QDateTime();
}

void DateWithStringTest::parseOfxDateReadsInTheDeviceZone()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const QDateTime date = parseOfxDate(text);
    QCOMPARE(date.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(date, expected);
        QCOMPARE(date.timeSpec(), Qt::LocalTime);
    }
}

void DateWithStringTest::parseOfxDateReadsATimeInTheSpringGap()
{
    // 02:30 does not exist in Berlin on 31 March 2013; a statement may still carry it.
    const QDateTime date = parseOfxDate(QStringLiteral("20130331023000"));
    QVERIFY(date.isValid());
    QCOMPARE(date.date(), QDate(2013, 3, 31));
    // The clock jumps from 02:00 to 03:00. Reading 02:30 with the winter offset gives 01:30 UTC,
    // shown as 03:30; moving to the end of the gap gives 03:00. The range admits both, but not a
    // result before the jump.
    QVERIFY(date >= local(2013, 3, 31, 3, 0));
    QVERIFY(date <= local(2013, 3, 31, 3, 30));
}

// The digits are read without a formatter; a strict ICU formatter on the UTC calendar, whose
// fields are then put in the device's zone, must read every text the same, impossible days and
// times included. Years from 1600: before 1583 ICU counts by the Julian calendar.
void DateWithStringTest::parseOfxDateAgreesWithAStrictCalendar()
{
    // The pattern goes to ICU, while the layout is the template whose letters are replaced by
    // random digits.
    struct Form
    {
        const char* pattern;
        const char* layout;
    };
    const Form forms[] = {
        {"yy.MM.dd", "yy.MM.dd"},
        {"yyyyMMdd", "yyyyMMdd"},
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"yyyyMMddHHmmss", "yyyyMMddHHmmss"},
        {"yyyyMMddHHmmss.SSS", "yyyyMMddHHmmss.SSS"},
        {"MM/dd/yyyy HH:mm:ss", "MM/dd/yyyy HH:mm:ss"},
    };
    // The fixed seed makes each run generate the same texts, so a failure can be repeated.
    QRandomGenerator random(20);
    // The upper bound of QRandomGenerator::bounded is exclusive, hence the + 1 that makes high
    // reachable. The value is padded to two digits: 5 becomes "05".
    const auto twoDigits = [&](int low, int high) {
        return QStringLiteral("%1").arg(random.bounded(low, high + 1), 2, 10, QLatin1Char('0'));
    };
    for (const Form& form : forms) {
        QString error;
        // getGMT returns a zone that ICU owns, so a clone is handed over to the unique_ptr.
        std::unique_ptr<icu::SimpleDateFormat> reference = IcuCalendar::createDateFormat(
            QString::fromLatin1(form.pattern),
            std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone()), true, &error);
        QVERIFY2(reference, qPrintable(error));
        UErrorCode status = U_ZERO_ERROR;
        // Two-digit years fall in the hundred years from this start. With a start in 1945, "13"
        // reads as 2013 and "46" as 1946. The window moves with the current date, and parseOfxDate
        // has to place such years the same way.
        reference->set2DigitYearStart(
            IcuCalendar::toUDate(QDateTime::currentDateTime().addYears(-80)), status);
        QVERIFY(U_SUCCESS(status));
        for (int i = 0; i < 3000; ++i) {
            QString text = QString::fromLatin1(form.layout);
            // Around the edges of every field: month 0 and 13, day 0 to 32, hour 24, second 60.
            const QString year = QString::number(random.bounded(1600, 2400));
            // Must come before the two-letter replacement, which would otherwise match twice
            // inside "yyyy". The replacements are case sensitive, so "MM" and "mm", or "ss" and
            // "SSS", do not disturb each other.
            text.replace(QLatin1String("yyyy"), year);
            text.replace(QLatin1String("yy"), twoDigits(0, 99));
            text.replace(QLatin1String("MM"), twoDigits(0, 13));
            text.replace(QLatin1String("dd"), twoDigits(0, 32));
            text.replace(QLatin1String("HH"), twoDigits(0, 24));
            text.replace(QLatin1String("mm"), twoDigits(0, 60));
            text.replace(QLatin1String("ss"), twoDigits(0, 60));
            text.replace(QLatin1String("SSS"),
                         QStringLiteral("%1").arg(random.bounded(1000), 3, 10, QLatin1Char('0')));

            icu::ParsePosition position(0);
            const icu::UnicodeString unicode = IcuCalendar::toUnicode(text);
            const UDate read = reference->parse(unicode, position);
            // ICU's parse may stop early and still return a date for the part it read. The text
            // counts as readable only when the position has also reached its end.
            const bool readable =
                position.getErrorIndex() < 0 && position.getIndex() == unicode.length();
            const QDateTime date = parseOfxDate(text);
            // Both directions matter: a text ICU refuses must be refused here too, and one it
            // reads must be read.
            QVERIFY2(date.isValid() == readable, qPrintable(text));
            if (!readable)
                continue;
            // The reference works in GMT, so its UTC fields are the digits as written. Building a
            // QDateTime from them without a zone puts the same wall time in the device zone, as
            // parseOfxDate does.
            const QDateTime fields = IcuCalendar::fromUDate(read).toUTC();
            const QDateTime wall(fields.date(), fields.time());
            // A wall time in the spring gap has no instant of its own (its own test pins it).
            if (wall.isValid() && wall.time() == fields.time())
                QVERIFY2(date == wall, qPrintable(text));
        }
    }
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(DateWithStringTest)
// Patterns are constants that worker threads share; converting one must not reallocate it,
// or two threads formatting at once free each other's buffer.
void DateWithStringTest::readingAPatternLeavesTheSharedTextAlone()
{
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss ZZ");
    // constData does not detach, so this is the address of the literal's own data. A conversion
    // that detached the string would move the text to a new buffer and change the address.
    const QChar* before = pattern.constData();
    const icu::UnicodeString converted = IcuCalendar::toUnicode(pattern);
    QCOMPARE(pattern.constData(), before);
    QCOMPARE(IcuCalendar::fromUnicode(converted), pattern);
}

#include "tst_datewithstring.moc"
