/*
 * Pins down the calendar arithmetic of Periodicity and the plan amounts PlanItem derives from it:
 * stepping to occurrences, sharing a sum over the days of its periods, checking for whole
 * repetitions, copying and archiving. Most tests pair a _data slot that lists rows with a slot of
 * the same name that Qt Test runs once per row. initTestCase runs before all of them, rows
 * included, and fixes the language and time zone that texts and dates rely on.
 */
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PeriodMethods.h"
#include "foundation/PropertyList.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ModelArchive.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/ScopedTimeZone.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace dorvask;
using test::archived;
using test::decoded;

namespace {

// Typed as qint32 so that rows can stream them into qint32 columns; Qt Test requires the streamed
// type to match the column's type exactly.
constexpr qint32 kOnce = Periodicity::TypeOnce;
constexpr qint32 kDaily = Periodicity::TypeDaily;
constexpr qint32 kWeekly = Periodicity::TypeWeekly;
constexpr qint32 kNoUnit = Periodicity::TypeNoUnit;
constexpr qint32 kMonthly = Periodicity::TypeMonthly;
constexpr qint32 kYearly = Periodicity::TypeYearly;

// Gives a date-time in local time, so its meaning depends on the zone that initTestCase sets.
QDateTime day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute));
}

// The custom flag is passed apart from the count, so a test can pair count 3 with a rule that
// isn't custom, or mark count 0 as custom. The default end date is a null QDateTime, which stands
// for a series without end.
std::shared_ptr<Periodicity> makeRule(qint32 type, qint32 count, bool isCustom = false,
                                      const QDateTime& endDate = QDateTime())
{
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(type);
    rule->setCount(count);
    rule->setIsCustom(isCustom);
    rule->setEndDate(endDate);
    return rule;
}

// The budget editor marks a rule custom exactly when it steps by more than one unit.
std::shared_ptr<PlanItem> makeLine(double sum, qint32 type, qint32 count, const QDateTime& begin,
                                   const QDateTime& end = QDateTime())
{
    auto line = std::make_shared<PlanItem>();
    line->setSum(sum);
    // With count > 1 as the flag, a count of 0 gives a rule that is not custom here, whereas the
    // rule tests pass count != 1 and so mark it custom.
    line->setPeriodicity(makeRule(type, count, count > 1));
    line->setBeginDate(begin);
    line->setEndDate(end);
    return line;
}

} // namespace

class PeriodicityTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, once, before the first test and its _data slot, so rows
    // may already use Strings::text and local dates.
    void initTestCase();

    void nearestDateFindsLastOccurrenceAndItsIndex_data();
    void nearestDateFindsLastOccurrenceAndItsIndex();
    void nextDateStepsCountTimesWithClamping_data();
    void nextDateStepsCountTimesWithClamping();
    void nearestDateAfterDateFindsFirstOccurrenceNotBefore_data();
    void nearestDateAfterDateFindsFirstOccurrenceNotBefore();
    void namesAndFilterCodesFollowTheType_data();
    void namesAndFilterCodesFollowTheType();
    void ruleArchiveRoundTripsAndKeepsNoEndNull();

    void sumForPeriodProratesByCalendarDays_data();
    void sumForPeriodProratesByCalendarDays();
    void columnsOfAPeriodAddUpToItsAmount_data();
    void columnsOfAPeriodAddUpToItsAmount();
    void longRangesAddEveryPeriodAsTheWalkDoes_data();
    void longRangesAddEveryPeriodAsTheWalkDoes();
    void defaultCurrencyAmountsTreatBadRateAsOne_data();
    void defaultCurrencyAmountsTreatBadRateAsOne();
    void validPeriodNeedsWholeRepetitions_data();
    void validPeriodNeedsWholeRepetitions();
    void nearestBeginAndEndDatesFallOnPeriodBoundaries_data();
    void nearestBeginAndEndDatesFallOnPeriodBoundaries();
    void copyPlanItemHasNewKeysAndARuleOfItsOwn();
    void planItemArchiveRoundTrips();
    void planItemDescriptionShowsRuleAndDates();

private:
    // A member, because the zone must outlive initTestCase; a local object there would be
    // destroyed as soon as that slot returns.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void PeriodicityTest::initTestCase()
{
    // Texts must be loaded before any row or test asks for them. The zone matters as much:
    // Europe/Berlin moved its clocks on 31 March and 27 October 2013, and the rows about the
    // spring and autumn change depend on those days.
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    m_zone = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
}

// Rows name the last occurrence not after the target and the number of repetitions from start to
// it. In the first row the occurrences are 5, 12, 19 and 26 March; the 26th is past the 24th, so
// the answer is 19 March with index 2. A target before start gives start itself and index 0.
void PeriodicityTest::nearestDateFindsLastOccurrenceAndItsIndex_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("endDate");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<qint32>("expectedIndex");

    const QDateTime none;
    QTest::newRow("weekly from a Tuesday")
        << kWeekly << 1 << none << day(2013, 3, 5) << day(2013, 3, 24) << day(2013, 3, 19) << 2;
    QTest::newRow("weekly every second week")
        << kWeekly << 2 << none << day(2013, 1, 7) << day(2013, 1, 30) << day(2013, 1, 21) << 1;
    QTest::newRow("monthly every second month")
        << kMonthly << 2 << none << day(2013, 1, 15) << day(2013, 8, 20) << day(2013, 7, 15) << 3;
    // Occurrences are counted from start and not from the previous, clamped one: February has no
    // 31st, yet index 2 is 31 March again.
    QTest::newRow("monthly from the 31st clamps")
        << kMonthly << 1 << none << day(2013, 1, 31) << day(2013, 4, 15) << day(2013, 3, 31) << 2;
    // The target is one day short of the fourth anniversary, so the third repetition is the last.
    // An index counted in months would be 36.
    QTest::newRow("yearly counts repetitions, not months")
        << kYearly << 1 << none << day(2009, 6, 5) << day(2013, 6, 4) << day(2012, 6, 5) << 3;
    // The end date caps the search: from 1 to 5 May are four steps, although the target lies on 20
    // May.
    QTest::newRow("daily stops at the series' end")
        << kDaily << 1 << day(2013, 5, 5) << day(2013, 5, 1) << day(2013, 5, 20) << day(2013, 5, 5)
        << 4;
    QTest::newRow("count 0 acts as 1")
        << kWeekly << 0 << none << day(2013, 3, 5) << day(2013, 3, 24) << day(2013, 3, 19) << 2;
    QTest::newRow("negative count acts as 1")
        << kMonthly << -4 << none << day(2013, 1, 15) << day(2013, 8, 20) << day(2013, 8, 15) << 7;
    QTest::newRow("start after the target")
        << kMonthly << 1 << none << day(2013, 6, 1) << day(2013, 5, 1) << day(2013, 6, 1) << 0;
    // The week of the spring change has 167 hours; it still is a whole week.
    QTest::newRow("week across the spring change")
        << kWeekly << 1 << none << day(2013, 3, 25) << day(2013, 4, 1) << day(2013, 4, 1) << 1;
    // The steps land on 23, 26 and 29 October. The clocks change on the 27th, yet 9:30 stays 9:30.
    QTest::newRow("time of day kept") << kDaily << 3 << none << day(2013, 10, 20, 9, 30)
                                      << day(2013, 10, 30, 12) << day(2013, 10, 29, 9, 30) << 3;
}

void PeriodicityTest::nearestDateFindsLastOccurrenceAndItsIndex()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, endDate);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, target);
    QFETCH(QDateTime, expected);
    QFETCH(qint32, expectedIndex);

    const auto rule = makeRule(type, count, count != 1, endDate);
    // Starts at -1, a value no row expects, so a nearestDate that never writes the index fails the
    // check. The later call without the pointer shows that asking for the index is optional.
    qint32 index = -1;
    QCOMPARE(rule->nearestDate(start, target, &index), expected);
    QCOMPARE(index, expectedIndex);
    QCOMPARE(rule->nearestDate(start, target), expected);
    // The index counts repetitions: one more gives the following occurrence.
    if (target >= start) {
        // nextDate takes no notice of the rule's end date: in the row that ends on 5 May, index 4
        // gives 5 May and index 5 must still move past it.
        QCOMPARE(rule->nextDate(start, index), expected);
        QVERIFY(rule->nextDate(start, index + 1) > expected);
    }
}

// The rows describe count steps of k units each. Count 2 with k 4 moves 15 January by four months
// twice, to 15 September. The two numbers can't be swapped at month ends, because each step
// clamps: 31 January with count 3 and k 1 goes over 28 February and 28 March to 28 April, while
// one step of three months would give 30 April.
void PeriodicityTest::nextDateStepsCountTimesWithClamping_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<qint32>("k");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("monthly, count 2, four times")
        << kMonthly << 2 << day(2013, 1, 15) << 4 << day(2013, 9, 15);
    QTest::newRow("six months from the 31st")
        << kMonthly << 1 << day(2013, 8, 31) << 6 << day(2014, 2, 28);
    // Every step clamps, so February's 28th stays.
    QTest::newRow("each step clamps") << kMonthly << 3 << day(2013, 1, 31) << 1 << day(2013, 4, 28);
    QTest::newRow("leap day, yearly") << kYearly << 1 << day(2012, 2, 29) << 1 << day(2013, 2, 28);
    QTest::newRow("count 0 acts as 1") << kWeekly << 0 << day(2013, 3, 5) << 1 << day(2013, 3, 12);
    // Adding 24 hours would give 11:00, because the night to 31 March loses an hour. The step
    // moves the calendar day and keeps the clock time.
    QTest::newRow("time kept across the spring change")
        << kDaily << 1 << day(2013, 3, 30, 10) << 1 << day(2013, 3, 31, 10);
    // Types without a calendar unit have nothing to step by, so the date comes back unchanged,
    // even for k 5 in the row after this one.
    QTest::newRow("no unit") << kNoUnit << 1 << day(2013, 3, 5) << 1 << day(2013, 3, 5);
    QTest::newRow("once") << kOnce << 1 << day(2013, 3, 5) << 5 << day(2013, 3, 5);
    // A count beyond the calendar answers at once instead of stepping for millions of years.
    QTest::newRow("huge daily count")
        << kDaily << std::numeric_limits<qint32>::max() << day(2013, 3, 5) << 1 << day(2013, 3, 5);
    QTest::newRow("huge monthly count") << kMonthly << std::numeric_limits<qint32>::max()
                                        << day(2013, 3, 31) << 1 << day(2013, 3, 31);
}

void PeriodicityTest::nextDateStepsCountTimesWithClamping()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, date);
    QFETCH(qint32, k);
    QFETCH(QDateTime, expected);

    QCOMPARE(makeRule(type, count, count != 1)->nextDate(date, k), expected);
}

// The counterpart of nearestDate that looks forward. With weekly occurrences on 5, 12, 19 and 26
// March, a target of 20 March gives the 26th, while 19 March is an occurrence and gives itself.
void PeriodicityTest::nearestDateAfterDateFindsFirstOccurrenceNotBefore_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("endDate");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime none;
    QTest::newRow("weekly, between occurrences")
        << kWeekly << 1 << none << day(2013, 3, 5) << day(2013, 3, 20) << day(2013, 3, 26);
    QTest::newRow("on an occurrence")
        << kWeekly << 1 << none << day(2013, 3, 5) << day(2013, 3, 19) << day(2013, 3, 19);
    // The occurrences are 7 and 21 January and 4 February, so a target one day after the second
    // has to wait for the third.
    QTest::newRow("every second week")
        << kWeekly << 2 << none << day(2013, 1, 7) << day(2013, 1, 22) << day(2013, 2, 4);
    // The caller compares with the end; the rule answers the step after the last occurrence.
    QTest::newRow("after the series' end")
        << kDaily << 1 << day(2013, 5, 5) << day(2013, 5, 1) << day(2013, 5, 20) << day(2013, 5, 6);
    QTest::newRow("before the start")
        << kMonthly << 1 << none << day(2013, 6, 1) << day(2013, 5, 1) << day(2013, 6, 1);
}

void PeriodicityTest::nearestDateAfterDateFindsFirstOccurrenceNotBefore()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, endDate);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, target);
    QFETCH(QDateTime, expected);

    QCOMPARE(makeRule(type, count, count != 1, endDate)->nearestDateAfterDate(start, target),
             expected);
}

// The filter code is 2 for a plain monthly rule and 3 for a plain yearly one; the custom, one-time
// and unitless rules listed here share 4. A custom rule also puts its count in front of the unit's
// text. The first row shows that a new rule is monthly.
void PeriodicityTest::namesAndFilterCodesFollowTheType_data()
{
    QTest::addColumn<std::shared_ptr<Periodicity>>("rule");
    QTest::addColumn<QString>("description");
    QTest::addColumn<quint32>("unit");
    QTest::addColumn<qint32>("filter");

    const QString monthly = Strings::text("PeriodicityItem_4");
    QTest::newRow("new rule") << std::make_shared<Periodicity>() << monthly
                              << periodmethods::kCalendarUnitMonth << 2;
    QTest::newRow("custom weekly")
        << makeRule(kWeekly, 3, true) << QStringLiteral("3 x ") + Strings::text("PeriodicityItem_3")
        << periodmethods::kCalendarUnitWeek << 4;
    QTest::newRow("yearly") << makeRule(kYearly, 1) << Strings::text("PeriodicityItem_5")
                            << periodmethods::kCalendarUnitYear << 3;
    QTest::newRow("once") << makeRule(kOnce, 1) << Strings::text("PeriodicityItem_1")
                          << periodmethods::kCalendarUnitNone << 4;
    // A type without a unit has no text, so the description is empty and does not fall back to
    // another type's name.
    QTest::newRow("older two-week type")
        << makeRule(kNoUnit, 1) << QString() << periodmethods::kCalendarUnitNone << 4;
}

void PeriodicityTest::namesAndFilterCodesFollowTheType()
{
    QFETCH(std::shared_ptr<Periodicity>, rule);
    QFETCH(QString, description);
    QFETCH(quint32, unit);
    QFETCH(qint32, filter);

    QCOMPARE(rule->description(), description);
    QCOMPARE(Periodicity::convertPeriodicityType(rule->periodicityType()), unit);
    QCOMPARE(rule->convertPeriodicityTypeToFiltr(), filter);
}

// The first rule differs from a fresh one in type, count, custom flag and end date, so a field
// lost in the archive can't pass by falling back to its default. The second half archives a fresh
// rule, whose null end must come back null and not as some date.
void PeriodicityTest::ruleArchiveRoundTripsAndKeepsNoEndNull()
{
    const auto rule = makeRule(kWeekly, 3, true, day(2014, 1, 31, 12, 15));
    const auto back = decoded<Periodicity>(archived(rule));
    // On failure QVERIFY returns from the slot, so the reads after it are not made through a null
    // pointer.
    QVERIFY(back);
    QCOMPARE(back->primaryKey(), rule->primaryKey());
    QCOMPARE(back->periodicityType(), kWeekly);
    QVERIFY(back->isCustom());
    QCOMPARE(back->count(), 3);
    QCOMPARE(back->endDate(), rule->endDate());

    const auto fresh = decoded<Periodicity>(archived(std::make_shared<Periodicity>()));
    QVERIFY(fresh);
    QCOMPARE(fresh->periodicityType(), kMonthly);
    QCOMPARE(fresh->count(), 1);
    QVERIFY(!fresh->isCustom());
    QVERIFY(fresh->endDate().isNull());
}

// A period's sum is spread over its calendar days, with both ends of the asked range counted.
// November's 300 over 30 days is 10 a day, so 1 to 4 November gives 40. The time of day plays no
// part: 23:59 on the 4th gives the same 40.
void PeriodicityTest::sumForPeriodProratesByCalendarDays_data()
{
    QTest::addColumn<std::shared_ptr<PlanItem>>("line");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<double>("expected");

    const auto november = makeLine(300, kMonthly, 1, day(2013, 11, 1));
    QTest::newRow("first four days") << november << day(2013, 11, 1) << day(2013, 11, 4) << 40.0;
    QTest::newRow("last second of a day counts that day")
        << november << day(2013, 11, 1) << day(2013, 11, 4, 23, 59) << 40.0;
    QTest::newRow("whole month") << november << day(2013, 11, 1) << day(2013, 11, 30) << 300.0;
    // Sixteen of December's 31 days are 154.84 of its 300, so its first fifteen are the rest.
    QTest::newRow("two months cut")
        << november << day(2013, 11, 16) << day(2013, 12, 15) << 150.0 + (300.0 - 154.84);
    QTest::newRow("open end keeps planning")
        << november << day(2014, 1, 1) << day(2014, 3, 31) << 900.0;
    // This row and the next two hold ranges that share no day with the line, or run backwards.
    // They give 0 and not a negative amount.
    QTest::newRow("range before the begin")
        << november << day(2013, 9, 1) << day(2013, 10, 31) << 0.0;
    QTest::newRow("reversed range") << november << day(2013, 11, 20) << day(2013, 11, 10) << 0.0;
    QTest::newRow("after the line's end")
        << makeLine(300, kMonthly, 1, day(2013, 11, 1), day(2013, 11, 30)) << day(2014, 1, 1)
        << day(2014, 3, 31) << 0.0;
    // March 2013 ends on the day of the spring change; its last day is still March's.
    QTest::newRow("March across the spring change") << makeLine(620, kMonthly, 1, day(2013, 3, 1))
                                                    << day(2013, 3, 1) << day(2013, 3, 31) << 620.0;
    // Each month is divided by its own length: 17 of January's 31 days give 170 and 14 of
    // February's 28 give 155.
    QTest::newRow("short February") << makeLine(310, kMonthly, 1, day(2013, 1, 1))
                                    << day(2013, 1, 15) << day(2013, 2, 14) << 325.0;
    // The quarter has 31 + 28 + 31 = 90 days, so a day is worth 10 and February 280. The sum is
    // not split into three equal months of 300.
    QTest::newRow("custom quarter, one month of it")
        << makeLine(900, kMonthly, 3, day(2013, 1, 1)) << day(2013, 2, 1) << day(2013, 2, 28)
        << 28 * 900.0 / 90;
    QTest::newRow("week across the spring change") << makeLine(70, kWeekly, 1, day(2013, 3, 25))
                                                   << day(2013, 3, 25) << day(2013, 3, 31) << 70.0;
    // Count 0 is taken as 1, so the period is January alone, and 10 of its 31 days give 100.
    QTest::newRow("rule with count 0") << makeLine(310, kMonthly, 0, day(2013, 1, 1))
                                       << day(2013, 1, 1) << day(2013, 1, 10) << 100.0;
}

void PeriodicityTest::sumForPeriodProratesByCalendarDays()
{
    QFETCH(std::shared_ptr<PlanItem>, line);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(double, expected);

    const double sum = line->sumForPeriodFrom(from, to);
    // Amounts such as 154.84 have no exact double, so the comparison allows a difference far
    // smaller than a cent.
    QVERIFY2(std::abs(sum - expected) < 1e-9, qPrintable(QString::number(sum, 'f', 10)));
}

void PeriodicityTest::columnsOfAPeriodAddUpToItsAmount_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("begin");

    struct Rule
    {
        const char* name;
        qint32 type;
        qint32 count;
    };
    const Rule rules[] = {{"daily", kDaily, 1},     {"every 3 days", kDaily, 3},
                          {"weekly", kWeekly, 1},   {"every 2 weeks", kWeekly, 2},
                          {"monthly", kMonthly, 1}, {"every 3 months", kMonthly, 3},
                          {"yearly", kYearly, 1}};
    // 2024 is a leap year: lines from late January run into a 29-day February.
    for (const Rule& rule : rules) {
        // The 30th and 31st are missing even in the leap February of 2024, and the 29th in
        // February 2025, so monthly steps from these days have to clamp on the way.
        for (const int startDay : {1, 15, 28, 29, 30, 31})
            QTest::addRow("%s from 2024-01-%02d", rule.name, startDay)
                << rule.type << rule.count << day(2024, 1, startDay);
        QTest::addRow("%s from the leap day", rule.name)
            << rule.type << rule.count << day(2024, 2, 29);
    }
}

// Days rounded one by one would not add up: 1000.01 over 31 days is 32.26 a day when rounded, and
// 31 of those make 1000.06. This test requires shares that add up to the cent, whether a period is
// asked day by day, as a whole, or cut by calendar months.
void PeriodicityTest::columnsOfAPeriodAddUpToItsAmount()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, begin);
    // A sum that no number of days divides evenly, so every day's share is rounded.
    constexpr double kSum = 1000.01;
    const auto line = makeLine(kSum, type, count, begin);
    // Sums of doubles carry tiny errors, so amounts are compared as whole cents.
    const auto cents = [](double amount) { return std::llround(amount * 100.0); };

    // Day columns from the line's begin to well past a year, each asked on its own and all at
    // once, as the budget pages ask them.
    const QDateTime last = day(2025, 3, 31);
    // One range for each day, in order, so that daySums.at(i) belongs to the day i days after
    // begin. The code below finds its columns by that offset.
    std::vector<PlanItem::SumRange> ranges;
    for (QDateTime date = begin; date <= last; date = date.addDays(1))
        ranges.push_back(PlanItem::sumRange(date, date));
    const QList<double> daySums = line->sumsForRanges(ranges);
    QCOMPARE(daySums.size(), qsizetype(ranges.size()));
    // The answers given all at once must come in the order of the ranges and match, to the cent,
    // what each day gives when asked alone.
    for (qsizetype i = 0; i < daySums.size(); ++i)
        QCOMPARE(cents(daySums.at(i)),
                 cents(line->sumForPeriodFrom(ranges[size_t(i)].from, ranges[size_t(i)].to)));
    // Expects from on or after begin, since i would otherwise start below 0. When to lies before
    // from, the loop doesn't run and the total is 0.
    const auto daysFrom = [&](const QDateTime& from, const QDateTime& to) {
        double total = 0;
        for (qsizetype i = begin.date().daysTo(from.date()); i <= begin.date().daysTo(to.date());
             ++i)
            total += daySums.at(i);
        return total;
    };

    // Each period of the line: its days add up to its amount, and so does the period asked as
    // one column.
    int periods = 0;
    // The periods form a chain, each beginning on the day after the previous one's end. The walk
    // stops at the first that ends after last, because daySums has no column beyond that day.
    for (QDateTime periodBegin = begin;; ++periods) {
        const QDateTime periodEnd = line->getEndPeriondDateFor(periodBegin);
        if (periodEnd > last)
            break;
        QVERIFY2(cents(daysFrom(periodBegin, periodEnd)) == cents(kSum),
                 qPrintable(periodBegin.toString(Qt::ISODate)));
        QCOMPARE(cents(line->sumForPeriodFrom(periodBegin, periodEnd)), cents(kSum));
        periodBegin = periodEnd.addDays(1);
    }
    // Without this the test would pass when the loop stops before checking a single period. Last
    // is late enough for a yearly line begun on 29 February 2024 to complete one.
    QVERIFY(periods > 0);

    // Calendar months cut the line's periods anywhere; their days still add up to the month.
    for (QDateTime month = day(2024, 1, 1); month <= day(2025, 2, 1); month = month.addMonths(1)) {
        const QDateTime monthEnd = month.addMonths(1).addDays(-1);
        // Trimming to begin keeps the offset in daysFrom from going negative. For a line from 29
        // February, January 2024 turns into the reversed range of 29 February to 31 January, which
        // gives 0 on both sides.
        const QDateTime from = std::max(month, begin);
        QVERIFY2(cents(daysFrom(from, monthEnd)) == cents(line->sumForPeriodFrom(from, monthEnd)),
                 qPrintable(month.toString(Qt::ISODate)));
    }
}

// Ten rules, five begins, lines with and without an end, and two ranges make 200 rows. The first
// range starts no later than any of the begins; the second starts over two years after them, so
// periods that ended earlier must add nothing.
void PeriodicityTest::longRangesAddEveryPeriodAsTheWalkDoes_data()
{
    QTest::addColumn<std::shared_ptr<PlanItem>>("line");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");

    // A sum whose shares round, over ranges of years that begin and end inside periods.
    constexpr double kSum = 333.37;
    struct Rule
    {
        const char* name;
        qint32 type;
        qint32 count;
        bool isCustom;
    };
    const Rule rules[] = {
        {"daily", kDaily, 1, false},     {"every 3 days", kDaily, 3, true},
        {"weekly", kWeekly, 1, false},   {"every 2 weeks", kWeekly, 2, true},
        {"monthly", kMonthly, 1, false}, {"every 3 months", kMonthly, 3, true},
        {"yearly", kYearly, 1, false},   {"once", kOnce, 1, false},
        {"no unit", kNoUnit, 1, false},  {"count 3, not custom", kMonthly, 3, false}};
    const QDateTime begins[] = {day(2004, 1, 1), day(2004, 1, 15), day(2004, 1, 31),
                                day(2004, 2, 29), day(2004, 3, 10, 10, 30)};
    for (const Rule& rule : rules) {
        for (const QDateTime& begin : begins) {
            for (const bool ends : {false, true}) {
                // Built by hand, because makeLine derives the custom flag from the count and could
                // not produce the rule with count 3 that isn't custom.
                auto line = std::make_shared<PlanItem>();
                line->setSum(kSum);
                line->setPeriodicity(makeRule(rule.type, rule.count, rule.isCustom));
                line->setBeginDate(begin);
                if (ends)
                    line->setEndDate(day(2017, 8, 20));
                const QByteArray name = QByteArray(rule.name) + " from " +
                                        begin.toString(Qt::ISODate).toLatin1() +
                                        (ends ? ", ends" : "");
                QTest::addRow("%s, twenty years", name.constData())
                    << line << day(2004, 1, 1) << day(2024, 12, 31);
                QTest::addRow("%s, cut on both sides", name.constData())
                    << line << day(2006, 5, 17) << day(2021, 10, 3);
            }
        }
    }
}

void PeriodicityTest::longRangesAddEveryPeriodAsTheWalkDoes()
{
    QFETCH(std::shared_ptr<PlanItem>, line);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    const test::ScopedTimeZone berlin("Europe/Berlin");

    // Every period from the line's begin, each one's share of its days in the range added in
    // order: what a walk over all the periods adds, to the bit.
    const auto share = [sum = line->sum()](qint64 firstDay, qint64 lastDay, qint64 days) {
        // Rounds the running total up to a day and not the day's own part. A share is the
        // difference of two such totals, so neighbouring ranges neither lose nor repeat a cent.
        // For 333.37 over 31 days, one day covers 1075 cents and two cover 2151, which makes the
        // second day's share 10.76.
        const auto centsUpTo = [&](qint64 covered) -> qint64 {
            if (covered <= 0)
                return 0;
            // A fully covered period takes the sum itself, since multiplying by the days and
            // dividing again need not give back the same double.
            const double amount = covered >= days ? sum : sum * double(covered) / double(days);
            return std::llround(RoundingMethods::bankingRounding(amount) * 100.0);
        };
        // Day offsets start at 0 with the period's first day and include both ends, hence the + 1
        // for the last day. The first offset needs none: centsUpTo(firstDay) covers just the days
        // before it.
        if (lastDay < firstDay)
            return 0.0;
        return double(centsUpTo(std::min(lastDay, days - 1) + 1) -
                      centsUpTo(std::max<qint64>(firstDay, 0))) /
               100.0;
    };
    double walked = 0;
    QDateTime begin = line->beginDate();
    // The bounds compare full date-times while shares count calendar days, so a period that begins
    // at 10:30 on the day of a midnight end of range is not added. The line's end only decides
    // which periods may begin; it doesn't cut one. A yearly period begun on 1 January 2017 counts
    // past an end of 20 August.
    while (begin.isValid() && begin <= to &&
           (!line->endDate().isValid() || begin <= line->endDate())) {
        const QDateTime end = line->getEndPeriondDateFor(begin);
        if (end >= from) {
            // The range is cut to the period and turned into offsets. For May 2006 of a monthly
            // line and a range from 17 May, these are 16 to 30 out of 31 days.
            const QDate first = begin.date();
            walked +=
                share(first.daysTo(std::max(from.date(), first)),
                      first.daysTo(std::min(to.date(), end.date())), first.daysTo(end.date()) + 1);
        }
        // Starting on the day after the end leaves neither a gap nor an overlap between periods.
        begin = periodmethods::dateByAddingDays(end, 1);
    }
    const double summed = line->sumForPeriodFrom(from, to);
    // The comparison is exact, so the message prints 17 significant digits, enough to tell any two
    // different doubles apart.
    QVERIFY2(summed == walked,
             qPrintable(
                 QStringLiteral("%1 against %2").arg(summed, 0, 'g', 17).arg(walked, 0, 'g', 17)));

    // The same as columns of whole years, and as one column.
    std::vector<PlanItem::SumRange> years;
    // The last year is cut at the end of the range: from 17 May 2006 there are 16 columns, and the
    // last runs from 17 May to 3 October 2021.
    for (QDateTime year = from; year <= to; year = year.addYears(1))
        years.push_back(PlanItem::sumRange(year, std::min(to, year.addYears(1).addDays(-1))));
    const QList<double> columns = line->sumsForRanges(years);
    for (qsizetype i = 0; i < columns.size(); ++i)
        QVERIFY2(columns.at(i) ==
                     line->sumForPeriodFrom(years[size_t(i)].from, years[size_t(i)].to),
                 qPrintable(years[size_t(i)].from.toString(Qt::ISODate)));
}

// The amount is divided by the rate, so 300 at rate 2 is 150. A rate that is zero, negative or not
// a number counts as 1 and leaves 300, which keeps infinities, flipped signs and NaN out of the
// sums.
void PeriodicityTest::defaultCurrencyAmountsTreatBadRateAsOne_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("expectedSum");

    QTest::newRow("rate 2") << 2.0 << 150.0;
    QTest::newRow("rate 0") << 0.0 << 300.0;
    QTest::newRow("negative rate") << -4.0 << 300.0;
    QTest::newRow("not a number") << std::nan("") << 300.0;
}

void PeriodicityTest::defaultCurrencyAmountsTreatBadRateAsOne()
{
    QFETCH(double, rate);
    QFETCH(double, expectedSum);

    // Rates arrive unchecked only through archives, so the line is forged as one.
    const auto rule = makeRule(kMonthly, 1);
    // The forged object is stored under the class name PlanItem, so decoding gives a PlanItem that
    // has just the keys written here. The currency inside is forged the same way to carry the
    // row's rate.
    const QByteArray data = archived(std::make_shared<test::ArchiveForger>(
        QStringLiteral("PlanItem"), [rate, rule](KeyedArchiver& coder) {
            coder.encodeDouble(300, QStringLiteral("sum"));
            coder.encodeObject(day(2013, 11, 1), QStringLiteral("beginDate"));
            coder.encodeObject(archivable::toVariant(rule), QStringLiteral("periodicity"));
            coder.encodeObject(archivable::toVariant(std::make_shared<test::ArchiveForger>(
                                   QStringLiteral("Currency"),
                                   [rate](KeyedArchiver& currency) {
                                       currency.encodeObject(QStringLiteral("EUR"),
                                                             QStringLiteral("key"));
                                       currency.encodeDouble(rate, QStringLiteral("rate"));
                                   })),
                               QStringLiteral("currency"));
        }));
    const auto line = decoded<PlanItem>(data);
    QVERIFY(line);
    // A line without a currency also gives 300, as the end of this test shows, so the rows with
    // bad rates would pass for the wrong reason if the currency were lost in decoding.
    QVERIFY(line->currency());
    QCOMPARE(line->defaultCurrencySum(), expectedSum);
    // November is one whole period of this line, so the amount for the range must equal the plain
    // sum.
    QCOMPARE(line->defaultCurrencySumForPeriodFrom(day(2013, 11, 1), day(2013, 11, 30)),
             expectedSum);

    line->setCurrency(nullptr);
    QCOMPARE(line->defaultCurrencySum(), 300.0);
}

// Whole units from begin to end, the end day included, must make at least one full repetition and
// leave no part of one. Five months fail against a count of 3. From 1 January to 15 March are two
// whole months; the odd days are dropped and the line is valid. An open end is valid too.
void PeriodicityTest::validPeriodNeedsWholeRepetitions_data()
{
    QTest::addColumn<std::shared_ptr<PlanItem>>("line");
    QTest::addColumn<bool>("valid");

    QTest::newRow("custom quarter, one quarter")
        << makeLine(1, kMonthly, 3, day(2013, 1, 1), day(2013, 3, 31)) << true;
    QTest::newRow("custom quarter, five months")
        << makeLine(1, kMonthly, 3, day(2013, 1, 1), day(2013, 5, 31)) << false;
    QTest::newRow("monthly, part of a month")
        << makeLine(1, kMonthly, 1, day(2013, 1, 1), day(2013, 1, 20)) << false;
    QTest::newRow("monthly, partial units dropped")
        << makeLine(1, kMonthly, 1, day(2013, 1, 1), day(2013, 3, 15)) << true;
    QTest::newRow("end before begin")
        << makeLine(1, kMonthly, 1, day(2013, 3, 1), day(2013, 1, 31)) << false;
    QTest::newRow("open end") << makeLine(1, kMonthly, 1, day(2013, 1, 1)) << true;
    // Both weeks have seven calendar days, but the spring one lasts 167 hours and the autumn one
    // 169. Whole days taken from elapsed hours would give 6 in spring and reject the line.
    QTest::newRow("week of the spring change")
        << makeLine(1, kWeekly, 1, day(2013, 3, 25), day(2013, 3, 31)) << true;
    QTest::newRow("week of the autumn change")
        << makeLine(1, kWeekly, 1, day(2013, 10, 21), day(2013, 10, 27)) << true;
    // Without a unit no repetition can be counted, so this line is not valid although it spans
    // whole months.
    QTest::newRow("no unit") << makeLine(1, kNoUnit, 1, day(2013, 1, 1), day(2013, 3, 31)) << false;
    QTest::newRow("count 0 acts as 1")
        << makeLine(1, kMonthly, 0, day(2013, 1, 1), day(2013, 2, 28)) << true;
}

void PeriodicityTest::validPeriodNeedsWholeRepetitions()
{
    QFETCH(std::shared_ptr<PlanItem>, line);
    QFETCH(bool, valid);

    QCOMPARE(line->validPeriod(), valid);
}

// In the monthly rows, a date within the line gives the begin of the period that holds it and the
// latest period end not after it. These usually belong to two different periods: 15 February gives
// 1 February and 31 January.
void PeriodicityTest::nearestBeginAndEndDatesFallOnPeriodBoundaries_data()
{
    QTest::addColumn<std::shared_ptr<PlanItem>>("line");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");

    const auto from2013 = makeLine(1, kMonthly, 1, day(2013, 1, 1));
    QTest::newRow("monthly, mid-February")
        << from2013 << day(2013, 2, 15) << day(2013, 2, 1) << day(2013, 1, 31);
    QTest::newRow("monthly, mid-March")
        << from2013 << day(2013, 3, 15) << day(2013, 3, 1) << day(2013, 2, 28);
    QTest::newRow("leap year") << makeLine(1, kMonthly, 1, day(2016, 1, 1)) << day(2016, 3, 15)
                               << day(2016, 3, 1) << day(2016, 2, 29);
    // A period counts as ended on its last day, so 31 March gives itself and not 28 February.
    QTest::newRow("on the last day of a period")
        << from2013 << day(2013, 3, 31) << day(2013, 3, 1) << day(2013, 3, 31);
    // Later ends are true month ends, not the first end moved by months (which gives 30 May).
    QTest::newRow("31-day month after a 30-day one")
        << makeLine(1, kMonthly, 1, day(2013, 4, 1)) << day(2013, 6, 15) << day(2013, 6, 1)
        << day(2013, 5, 31);
    // With no end to report, the date asked for comes back unchanged, including its 8:00, while
    // the begin is the line's own midnight.
    QTest::newRow("no period ended yet")
        << from2013 << day(2013, 1, 20, 8) << day(2013, 1, 1) << day(2013, 1, 20, 8);
    QTest::newRow("custom quarter") << makeLine(1, kMonthly, 3, day(2013, 1, 1)) << day(2014, 1, 15)
                                    << day(2014, 1, 1) << day(2013, 12, 31);
    // A date in August is answered as if it were the line's end: April is the last period, and its
    // begin and end are returned.
    QTest::newRow("looks no further than the line's end")
        << makeLine(1, kMonthly, 1, day(2013, 1, 1), day(2013, 4, 30)) << day(2013, 8, 15)
        << day(2013, 4, 1) << day(2013, 4, 30);
    QTest::newRow("weekly") << makeLine(1, kWeekly, 1, day(2013, 3, 5)) << day(2013, 3, 24)
                            << day(2013, 3, 26) << day(2013, 3, 18);
    QTest::newRow("count 0 acts as 1") << makeLine(1, kMonthly, 0, day(2013, 1, 1))
                                       << day(2013, 3, 15) << day(2013, 3, 1) << day(2013, 2, 28);
}

void PeriodicityTest::nearestBeginAndEndDatesFallOnPeriodBoundaries()
{
    QFETCH(std::shared_ptr<PlanItem>, line);
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);

    QCOMPARE(line->nearestBeginDate(date), begin);
    QCOMPARE(line->nearestEndDate(date), end);
}

// The copy points to the same currency, class type and payee objects as the original but owns a
// separate rule, so changing the copy's repetition leaves the original alone. Both the line and
// its rule get new primary keys.
void PeriodicityTest::copyPlanItemHasNewKeysAndARuleOfItsOwn()
{
    auto line = makeLine(120.5, kMonthly, 3, day(2013, 1, 1), day(2013, 12, 31));
    line->setParentPrimaryKey(QStringLiteral("CATEGORY-1"));
    line->setIsIncome(false);
    line->setCurrency(std::make_shared<Currency>());
    line->setClassType(std::make_shared<ClassType>());
    line->setPayee(std::make_shared<Payee>());
    // Gives the last check its meaning: the rule's own end date is not carried over to the copy,
    // while the end date of the line is.
    line->periodicity()->setEndDate(day(2014, 1, 1));

    const auto copy = line->copyPlanItem();
    QVERIFY(copy->primaryKey() != line->primaryKey());
    QCOMPARE(copy->sum(), 120.5);
    QCOMPARE(copy->parentPrimaryKey(), line->parentPrimaryKey());
    QVERIFY(!copy->isIncome());
    QVERIFY(copy->currency() == line->currency());
    QVERIFY(copy->classType() == line->classType());
    QVERIFY(copy->payee() == line->payee());
    QCOMPARE(copy->beginDate(), line->beginDate());
    QCOMPARE(copy->endDate(), line->endDate());

    const auto rule = copy->periodicity();
    // Compares the pointers, because a rule shared with the original would pass the type, count
    // and custom checks below.
    QVERIFY(rule && rule != line->periodicity());
    QVERIFY(rule->primaryKey() != line->periodicity()->primaryKey());
    QCOMPARE(rule->periodicityType(), kMonthly);
    QCOMPARE(rule->count(), 3);
    QVERIFY(rule->isCustom());
    QVERIFY(rule->endDate().isNull());
}

void PeriodicityTest::planItemArchiveRoundTrips()
{
    auto line = makeLine(250.25, kWeekly, 2, day(2013, 3, 5), day(2013, 6, 30));
    line->setName(QStringLiteral("Fuel"));
    line->setParentPrimaryKey(QStringLiteral("CATEGORY-1"));
    line->setIsIncome(false);
    auto currency = std::make_shared<Currency>();
    currency->setKey(QStringLiteral("EUR"));
    line->setCurrency(currency);
    line->setPayee(std::make_shared<Payee>());

    const auto back = decoded<PlanItem>(archived(line));
    QVERIFY(back);
    QCOMPARE(back->primaryKey(), line->primaryKey());
    QCOMPARE(back->name(), QStringLiteral("Fuel"));
    QCOMPARE(back->parentPrimaryKey(), line->parentPrimaryKey());
    QCOMPARE(back->sum(), 250.25);
    QCOMPARE(back->beginDate(), line->beginDate());
    QCOMPARE(back->endDate(), line->endDate());
    QVERIFY(!back->isIncome());
    QVERIFY(back->periodicity());
    QCOMPARE(back->periodicity()->primaryKey(), line->periodicity()->primaryKey());
    QCOMPARE(back->periodicity()->count(), 2);
    QVERIFY(back->currency());
    QCOMPARE(back->currency()->key(), QStringLiteral("EUR"));
    // No class type was set above, so null must come back as null and not as an empty object.
    QVERIFY(!back->classType());
    QVERIFY(back->payee());
    QCOMPARE(back->payee()->primaryKey(), line->payee()->primaryKey());

    // The archive carries no creation defaults: a line without the flag reads as expense.
    const auto bare = decoded<PlanItem>(archived(
        std::make_shared<test::ArchiveForger>(QStringLiteral("PlanItem"), [](KeyedArchiver&) {})));
    QVERIFY(bare);
    QVERIFY(!bare->isIncome());
    QVERIFY(!bare->periodicity());
    // The forged archive has no keys at all. Such a line has neither a sum nor a rule, and asking
    // it for a period must still work and give 0.
    QCOMPARE(bare->sumForPeriodFrom(day(2013, 1, 1), day(2013, 12, 31)), 0.0);
}

// While the line is open, the text for EmptyTitle stands in place of the end; setting an end
// replaces it with a date. The expected dates are in US English form, matching the locale given in
// initTestCase.
void PeriodicityTest::planItemDescriptionShowsRuleAndDates()
{
    const auto line = makeLine(1, kMonthly, 1, day(2013, 1, 1));
    QCOMPARE(line->description(),
             QStringLiteral("%1 (Jan 1, 2013 - %2)")
                 .arg(Strings::text("PeriodicityItem_4"), Strings::text("EmptyTitle")));
    line->setEndDate(day(2013, 3, 31));
    QCOMPARE(
        line->description(),
        QStringLiteral("%1 (Jan 1, 2013 - Mar 31, 2013)").arg(Strings::text("PeriodicityItem_4")));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PeriodicityTest)
#include "tst_periodicity.moc"
