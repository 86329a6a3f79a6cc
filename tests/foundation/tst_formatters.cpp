/*
 * Pins the exact texts that Formatters makes from amounts, dates and date ranges, plus the
 * calendar titles that draw on the open profile's Formatters. Most tests share one instance, built
 * in initTestCase under a Berlin zone and an American region; the tests for other regions nest
 * their own ScopedTimeZone and build a Formatters inside it. The loaded language, the zone and the
 * open profile's formatters outlive a single test, so a test that changes one of them puts it back
 * before the next runs. Slots ending in _data supply the rows for the test they are named after.
 */
#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace dorvask;

namespace {

// Gives a time in the zone in force when it is called. The row functions run after initTestCase,
// so their dates are Berlin dates.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Measures in the application's default font, so a row can state a width that fits one text
// exactly, whichever font the machine has.
double advance(const QString& text)
{
    return QFontMetricsF(QGuiApplication::font()).horizontalAdvance(text);
}

const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

using DateText = std::function<QString(const Formatters&, const QDateTime&)>;

} // namespace

class FormattersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void amountsShowAtMostTwoDigitsHalvesToEven_data();
    void amountsShowAtMostTwoDigitsHalvesToEven();
    void fullAmountAfterShortOneKeepsItsDigits();
    void dateTextsUseTheRegionStyles_data();
    void dateTextsUseTheRegionStyles();
    void datesFollowTheDeviceZoneOfTheCall();
    void rangeCaptionsFitTheirWidth_data();
    void rangeCaptionsFitTheirWidth();
    void filterCaptionsFollowThePeriodCode_data();
    void filterCaptionsFollowThePeriodCode();
    void firstOrEndDateCaptions();
    void calendarTitles();
    void regionAndLanguageShapeTheTexts();
    void sessionWithoutALanguageGroupsLikeEnglish();
    void threadsSharingTheFormattersGetTheirOwnSettings();

private:
    // Declared before m_formatters so that it is destroyed after it, the same order
    // cleanupTestCase follows.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<Formatters> m_formatters;
};

// The Formatters comes last, when language, zone and region are already in place. If the language
// cannot be loaded, Qt Test runs none of the tests, so none of them meets a null m_formatters.
void FormattersTest::initTestCase()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin", kAmerican);
    m_formatters = std::make_unique<Formatters>();
}

void FormattersTest::cleanupTestCase()
{
    // Matters when calendarTitles stops at a failed check and does not reach its own reset.
    Formatters::setOpenProfileFormatters(nullptr);
    m_formatters.reset();
    m_zone.reset();
}

void FormattersTest::amountsShowAtMostTwoDigitsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("shortForm");

    const QString dollar = QStringLiteral("$");
    QTest::newRow("grouping and fraction") << 1234.5 << dollar << "$1,234.50"
                                           << "$1,234.5";
    QTest::newRow("whole amount") << 12.0 << dollar << "$12.00"
                                  << "$12";
    QTest::newRow("exact half goes down to even") << 0.125 << dollar << "$0.12"
                                                  << "$0.12";
    QTest::newRow("half goes up to even") << 0.135 << dollar << "$0.14"
                                          << "$0.14";
    // The banking rule would cut this to 12.34; the texts round the whole value.
    QTest::newRow("no third digit, not banking-rounded") << 12.3456 << dollar << "$12.35"
                                                         << "$12.35";
    QTest::newRow("negative") << -2.475 << dollar << "-$2.48"
                              << "-$2.48";
    // The sign must follow the rounded value: -0.004 becomes zero at two digits, and a minus left
    // over from the input would give "-$0.00".
    QTest::newRow("negative that rounds to nothing") << -0.004 << dollar << "$0.00"
                                                     << "$0";
    // The caller supplies the symbol, while the region decides where it goes: American style puts
    // the euro sign in front without a space, German style puts it behind.
    QTest::newRow("other symbol") << 12.5 << QStringLiteral("€") << "€12.50"
                                  << "€12.5";
    // Without a symbol nothing stands in for it: no region default and no leftover space.
    QTest::newRow("null symbol") << 12.5 << QString() << "12.50"
                                 << "12.5";
}

void FormattersTest::amountsShowAtMostTwoDigitsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(QString, symbol);
    QFETCH(QString, full);
    QFETCH(QString, shortForm);

    QCOMPARE(m_formatters->currencyRoundingString(value, symbol), full);
    QCOMPARE(m_formatters->currencyRoundingShortString(value, symbol), shortForm);
}

// The calls alternate on one instance on purpose. If the short form's digit setting or the null
// symbol of one call stayed behind, the next full amount would read "$7" or "7.10" instead of
// "$7.00" and "$7.10".
void FormattersTest::fullAmountAfterShortOneKeepsItsDigits()
{
    const QString dollar = QStringLiteral("$");
    QCOMPARE(m_formatters->currencyRoundingShortString(7.0, dollar), QStringLiteral("$7"));
    QCOMPARE(m_formatters->currencyRoundingString(7.0, dollar), QStringLiteral("$7.00"));
    QCOMPARE(m_formatters->currencyRoundingShortString(7.1, QString()), QStringLiteral("7.1"));
    QCOMPARE(m_formatters->currencyRoundingString(7.1, dollar), QStringLiteral("$7.10"));
}

void FormattersTest::dateTextsUseTheRegionStyles_data()
{
    // A column of callables lets one test body run five different member functions; each pointer
    // takes the Formatters as its first argument.
    QTest::addColumn<DateText>("text");
    QTest::addColumn<QString>("expected");

    // The space before PM is U+202F, a narrow no-break space. An ordinary space looks the same in
    // the source but fails the comparison.
    QTest::newRow("short date and time")
        << DateText(&Formatters::shortDateTimeString) << QStringLiteral("9/1/13, 2:05\u202FPM");
    QTest::newRow("short") << DateText(&Formatters::shortDateString) << QStringLiteral("9/1/13");
    QTest::newRow("medium") << DateText(&Formatters::mediumDateNoTimeString)
                            << QStringLiteral("Sep 1, 2013");
    QTest::newRow("long") << DateText(&Formatters::longDateNoTimeString)
                          << QStringLiteral("September 1, 2013");
    // The day keeps two digits, so the first of the month is "01".
    QTest::newRow("day") << DateText(&Formatters::dayString) << QStringLiteral("01");
}

void FormattersTest::dateTextsUseTheRegionStyles()
{
    QFETCH(DateText, text);
    QFETCH(QString, expected);

    QCOMPARE(text(*m_formatters, local(2013, 9, 1, 14, 5)), expected);
    // An invalid date has to give an empty text in each of the five styles, not a placeholder or a
    // date of its own.
    QVERIFY(text(*m_formatters, QDateTime()).isEmpty());
}

void FormattersTest::datesFollowTheDeviceZoneOfTheCall()
{
    // 00:30 on 1 September in Berlin is still 31 August in New York. A local QDateTime keeps
    // its wall time across a zone change, so the instant is fixed in UTC.
    const QDateTime date(QDate(2013, 8, 31), QTime(22, 30), Qt::UTC);
    // 22:30 UTC is 00:30 on the 1st in Berlin, two hours ahead in summer, and 18:30 on the 31st in
    // New York, four hours behind.
    QCOMPARE(m_formatters->dayString(date), QStringLiteral("01"));
    {
        // The block ends New York's scope, and the check after it proves that the same Formatters
        // returns to Berlin instead of keeping the last zone it saw.
        test::ScopedTimeZone newYork("America/New_York");
        QCOMPARE(m_formatters->dayString(date), QStringLiteral("31"));
    }
    QCOMPARE(m_formatters->dayString(date), QStringLiteral("01"));
}

void FormattersTest::rangeCaptionsFitTheirWidth_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("expected");

    const QDateTime september = local(2013, 9, 1);
    // 31 December 2014 falls in a week that belongs to 2015, so a pattern using the week-based
    // year would print 2015 or miss that both ends lie in one year.
    QTest::newRow("year whose last day counts to the next week-year")
        << local(2014, 1, 1) << local(2014, 12, 31) << 300.0 << "2014";
    // A range counts as a whole month from the first to the last day, whatever the time on that
    // last day; this row and the next give both extremes.
    QTest::newRow("month ending at midnight of its last day")
        << september << local(2013, 9, 30) << 300.0 << "September 2013";
    QTest::newRow("month ending at its last second")
        << september << local(2013, 9, 30, 23, 59, 59) << 300.0 << "September 2013";
    // Berlin's clocks change on 31 March 2013 and on 31 October 2010. Finding the end of the month
    // by adding 24 hours would land an hour off on such days, and the caption would fall back to
    // two dates.
    QTest::newRow("month whose last day has 23 hours, midnight")
        << local(2013, 3, 1) << local(2013, 3, 31) << 300.0 << "March 2013";
    QTest::newRow("month whose last day has 23 hours, last second")
        << local(2013, 3, 1) << local(2013, 3, 31, 23, 59, 59) << 300.0 << "March 2013";
    QTest::newRow("month whose last day has 25 hours, last second")
        << local(2010, 10, 1) << local(2010, 10, 31, 23, 59, 59) << 300.0 << "October 2010";
    // The limit equals the width of "Sep 2013" itself, so a text that exactly fills the space
    // counts as fitting, while the full month name does not fit.
    QTest::newRow("month name too wide with the year")
        << september << local(2013, 9, 30) << advance(QStringLiteral("Sep 2013")) << "Sep 2013";
    // The bare short month is the last resort and is returned even though it is wider than 1; a
    // narrow space does not empty the caption.
    QTest::newRow("month too wide for any year") << september << local(2013, 9, 30) << 1.0 << "Sep";
    // With 29 of 30 days the range is no longer a month and shows both ends. The change from short
    // to medium dates lies between widths 250 and 251.
    QTest::newRow("a day short of the month, narrow")
        << september << local(2013, 9, 29) << 250.0 << "9/1/13 - 9/29/13";
    QTest::newRow("a day short of the month, wide")
        << september << local(2013, 9, 29) << 251.0 << "Sep 1, 2013 - Sep 29, 2013";
    QTest::newRow("beginning on the second")
        << local(2013, 9, 2) << local(2013, 9, 30) << 200.0 << "9/2/13 - 9/30/13";
    // Both times lie on one calendar day, so a single date with its weekday is shown and the hours
    // are ignored.
    QTest::newRow("one day") << local(2013, 9, 1, 10) << local(2013, 9, 1, 18) << 1000.0
                             << "Sunday, September 1, 2013";
    QTest::newRow("one day too wide for the full style")
        << september << september << 50.0 << "9/1/13";
    QTest::newRow("no begin") << QDateTime() << september << 300.0 << "";
}

void FormattersTest::rangeCaptionsFitTheirWidth()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(double, width);
    QFETCH(QString, expected);

    QCOMPARE(m_formatters->stringFromBeginDate(begin, end, width), expected);
}

// The rows tie the codes to captions: 0 gives one day, 1 a date range, 2 a month, 3 a year, and 9
// is treated like 1. Here the medium dates begin above 300, not above 250 as in the overload
// without a code.
void FormattersTest::filterCaptionsFollowThePeriodCode_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("expected");

    const QDateTime begin = local(2013, 9, 1);
    const QDateTime end = local(2013, 9, 7);
    QTest::newRow("week at 300 points") << begin << end << 1 << 300.0 << "9/1/13 - 9/7/13";
    QTest::newRow("week at 301 points")
        << begin << end << 1 << 301.0 << "Sep 1, 2013 - Sep 7, 2013";
    QTest::newRow("unknown code reads as a week")
        << begin << end << 9 << 300.0 << "9/1/13 - 9/7/13";
    // The same range gives "September 2013" in the overload without a period code; with code 2 the
    // year is left out.
    QTest::newRow("month without its year")
        << begin << local(2013, 9, 30) << 2 << 300.0 << "September";
    QTest::newRow("day, whatever the width")
        << end << end << 0 << 1.0 << "Saturday, September 7, 2013";
    QTest::newRow("year") << local(2014, 1, 1) << local(2014, 12, 31) << 3 << 300.0 << "2014";
}

void FormattersTest::filterCaptionsFollowThePeriodCode()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(int, period);
    QFETCH(double, width);
    QFETCH(QString, expected);

    // Both values of the last argument must give the same caption for these rows.
    QCOMPARE(m_formatters->stringFromBeginDate(begin, end, period, width, false), expected);
    QCOMPARE(m_formatters->stringFromBeginDate(begin, end, period, width, true), expected);
}

void FormattersTest::firstOrEndDateCaptions()
{
    const QDateTime date = local(2013, 9, 14);
    QCOMPARE(m_formatters->stringForFirstOrEndDate(date, true), QStringLiteral("9/14/13"));
    QCOMPARE(m_formatters->stringForFirstOrEndDate(date, false), QStringLiteral("September 2013"));
    // QCOMPARE treats a null and an empty QString as equal, so these two lines require an empty
    // caption and not a null one.
    QCOMPARE(m_formatters->stringForFirstOrEndDate(QDateTime(), true), QString());
    QCOMPARE(m_formatters->stringForFirstOrEndDate(QDateTime(), false), QString());
}

void FormattersTest::calendarTitles()
{
    using namespace datewithstring;
    const QDateTime begin = local(2013, 9, 1);

    // One day needs no profile; several ask the open profile for its range caption.
    QCOMPARE(calendarDateTitle(local(2013, 9, 1, 9), local(2013, 9, 1, 21)),
             QStringLiteral("Sep 1, 2013"));
    // Relies on no open profile being set yet; a range of several days then has nobody to ask and
    // stays empty.
    QVERIFY(calendarDateTitle(begin, local(2013, 9, 29)).isEmpty());

    auto open = std::make_shared<Formatters>();
    Formatters::setOpenProfileFormatters(open);
    QCOMPARE(calendarDateTitle(begin, local(2013, 9, 29)), QStringLiteral("9/1/13 - 9/29/13"));
    QCOMPARE(calendarDateTitle(begin, local(2013, 9, 30)), QStringLiteral("September 2013"));
    // Cleared before the month title is checked, which shows that calendarMonthTitle works without
    // an open profile.
    Formatters::setOpenProfileFormatters(nullptr);

    // One second before April on a day that is an hour short: a slip of one hour would already
    // name the wrong month. The comma sets this title apart from the range caption "March 2013".
    QCOMPARE(calendarMonthTitle(local(2013, 3, 31, 23, 59, 59)), QStringLiteral("March, 2013"));
    QVERIFY(calendarMonthTitle(QDateTime()).isEmpty());
}

void FormattersTest::sessionWithoutALanguageGroupsLikeEnglish()
{
    // LANG=C: amounts must not lose their grouping or gain a space after the sign.
    test::ScopedTimeZone plain("Europe/Berlin", QLocale::c());
    // Built inside the scope so that it starts under the C locale, not under the American region
    // of m_formatters.
    const Formatters formatters;
    QCOMPARE(formatters.currencyRoundingString(3210, QStringLiteral("$")),
             QStringLiteral("$3,210.00"));
    QCOMPARE(formatters.currencyRoundingString(-5299210.17, QStringLiteral("$")),
             QStringLiteral("-$5,299,210.17"));
}

void FormattersTest::regionAndLanguageShapeTheTexts()
{
    // The region supplies number and date patterns, the loaded language the month names; both are
    // switched before the Formatters is built.
    test::ScopedTimeZone german("Europe/Berlin", kGerman);
    QVERIFY(Strings::loadLanguage(QStringLiteral("de")));
    const Formatters formatters;

    QCOMPARE(formatters.currencyRoundingString(1234.5, QStringLiteral("€")),
             QStringLiteral("1.234,50\u00A0€"));
    QCOMPARE(formatters.stringFromBeginDate(local(2013, 3, 1), local(2013, 3, 31), 300),
             QStringLiteral("März 2013"));
    QCOMPARE(formatters.stringFromBeginDate(local(2013, 9, 1), local(2013, 9, 29), 300),
             QStringLiteral("01.09.2013 - 29.09.2013"));
    // The list counts from zero, so index 2 is March. It is static and follows the loaded
    // language: after the reload below it reads "March" without a new Formatters.
    QCOMPARE(Formatters::monthsArray().value(2), QStringLiteral("März"));

    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    QCOMPARE(Formatters::monthsArray().value(2), QStringLiteral("March"));
    QCOMPARE(Formatters::shortMonthArray().value(8), QStringLiteral("Sep"));
}

void FormattersTest::threadsSharingTheFormattersGetTheirOwnSettings()
{
    // Each thread asks for a differently configured text; one configured between another
    // thread's settings and its text would show the wrong form.
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    const QDateTime date = local(2013, 9, 1);
    // A QCOMPARE inside a worker would merely leave the lambda, so mismatches are counted here and
    // judged on the test's own thread after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is copied because the loop changes it while threads run; the rest is captured
        // by reference and outlives them thanks to the joins.
        threads.emplace_back([&, t] {
            // Even threads use "$", the short amount and the short date, odd ones "€", the full
            // amount and the medium date, so settings leaking between neighbours show in at least
            // one text.
            const bool shortForm = t % 2 == 0;
            for (int i = 0; i < kRounds; ++i) {
                const QString amount =
                    shortForm ? m_formatters->currencyRoundingShortString(3.5, QStringLiteral("$"))
                              : m_formatters->currencyRoundingString(3.5, QStringLiteral("€"));
                const QString day = shortForm ? m_formatters->shortDateString(date)
                                              : m_formatters->mediumDateNoTimeString(date);
                if (amount != (shortForm ? QStringLiteral("$3.5") : QStringLiteral("€3.50")) ||
                    day != (shortForm ? QStringLiteral("9/1/13") : QStringLiteral("Sep 1, 2013")))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

// Sets up a GUI application, which the font measurements in advance() need.
QTEST_MAIN(FormattersTest)
#include "tst_formatters.moc"
