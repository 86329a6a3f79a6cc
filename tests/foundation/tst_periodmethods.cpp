/*
 * Pins the calendar arithmetic for periods and repetitions: stepping, period boundaries,
 * containment, counts and the default periods. Tables hold dates worked out by hand, while two
 * seeded random tests compare against a second calculation: a kept calendar against a fresh one,
 * and the shortcuts of IcuCalendar against ICU's own stepping. Answers depend on the current zone,
 * region and clock, which scoped objects set. Berlin with German rules spans the whole class;
 * single tests put another zone, region or a fixed clock on top for their own duration.
 */
#include "foundation/Clock.h"
#include "foundation/IcuCalendar.h"
#include "foundation/PeriodMethods.h"
#include "foundation/UserDefaults.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>

#include <unicode/gregocal.h>

#include <functional>
#include <memory>

using namespace dorvask;
using namespace dorvask::periodmethods;

namespace {

// Builds a date in the current local zone, so it belongs in code that runs after initTestCase has
// set Berlin, not in a static initializer.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

// The two regions differ in the first day of the week, Monday against Sunday, which the default
// week test relies on.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);

// Each stepping operation under one signature, so one table can hold them all.
using Operation = std::function<QDateTime(const QDateTime&, CalendarUnit, int)>;

// Resolves the name a table row carries. The adapters drop whichever argument their operation does
// not take. An unknown name gives an empty function, which throws std::bad_function_call when
// called, so a misspelt row does not pass silently.
Operation operationNamed(const QString& name)
{
    if (name == QLatin1String("nextDate"))
        return [](const QDateTime& d, CalendarUnit u, int) { return nextDate(d, u); };
    if (name == QLatin1String("prevDate"))
        return [](const QDateTime& d, CalendarUnit u, int n) { return prevDate(d, u, n); };
    if (name == QLatin1String("intelectualNextDate"))
        return
            [](const QDateTime& d, CalendarUnit u, int n) { return intelectualNextDate(d, u, n); };
    if (name == QLatin1String("dateByAddingMonths"))
        return [](const QDateTime& d, CalendarUnit, int n) { return dateByAddingMonths(d, n); };
    if (name == QLatin1String("dateByAddingDays"))
        return [](const QDateTime& d, CalendarUnit, int n) { return dateByAddingDays(d, n); };
    if (name == QLatin1String("dateByAddingDaysWithSec"))
        return
            [](const QDateTime& d, CalendarUnit, int n) { return dateByAddingDaysWithSec(d, n); };
    if (name == QLatin1String("nextPeriodDate"))
        return [](const QDateTime& d, CalendarUnit u, int) { return nextPeriodDate(d, u); };
    if (name == QLatin1String("previuosPeriodDate"))
        return [](const QDateTime& d, CalendarUnit u, int) { return previuosPeriodDate(d, u); };
    if (name == QLatin1String("beginPeriodDate"))
        return [](const QDateTime& d, CalendarUnit u, int) { return beginPeriodDate(d, u); };
    if (name == QLatin1String("endPeriodDateFor"))
        return [](const QDateTime& d, CalendarUnit u, int) { return endPeriodDateFor(d, u); };
    if (name == QLatin1String("monthEndDate"))
        return [](const QDateTime& d, CalendarUnit, int) { return monthEndDate(d); };
    if (name == QLatin1String("calendarDate"))
        return [](const QDateTime& d, CalendarUnit, int) { return calendarDate(d); };
    if (name == QLatin1String("endDayDate"))
        return [](const QDateTime& d, CalendarUnit, int) { return endDayDate(d); };
    return {};
}

// One date operation of a random walk, chosen before anything runs so that two runs see the same.
struct RandomStep
{
    // Selects the case in runStep, from 0 to kRandomOperations - 1.
    int operation = 0;
    QDateTime date;
    // A second date, used where a step counts months or tests containment.
    QDateTime other;
    CalendarUnit unit = kCalendarUnitDay;
    int count = 0;
};

// Has to match runStep: cases 0 to 13 and the default as number 14. A case added there without
// raising this is never drawn.
constexpr int kRandomOperations = 15;

// Dates near the zone's daylight-saving changes and near month ends, at any time of day.
QList<RandomStep> randomSteps(const QByteArray& zone, int count, quint32 seed)
{
    // The fixed seed makes a run repeatable, so the step number in a failure message leads back to
    // the same step. Any added or reordered draw changes all steps after it.
    QRandomGenerator random(seed);
    const QTimeZone timeZone(zone);
    QList<qint64> changes;
    for (const auto& change :
         timeZone.transitions(QDateTime(QDate(2005, 1, 1), QTime(0, 0), QTimeZone::utc()),
                              QDateTime(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc())))
        changes.append(change.atUtc.toMSecsSinceEpoch());
    // Half of the dates, if the zone has changes, fall within 48 hours of one, where days of 23 or
    // 25 hours make second-based arithmetic go wrong. They come back in local time, so the caller
    // must have entered the same zone.
    const auto anyDate = [&]() {
        if (!changes.isEmpty() && random.bounded(2) == 0) {
            const qint64 change = changes.at(random.bounded(int(changes.size())));
            return QDateTime::fromMSecsSinceEpoch(
                change + random.bounded(-48 * 3600, 48 * 3600) * 1000LL + random.bounded(1000));
        }
        // First of the month, one month on, then 0 to 3 days back: a draw of February 2013 gives 1
        // March or 28, 27 or 26 February. These are the days where carrying and clamping differ.
        const QDate monthEnd = QDate(random.bounded(2000, 2030), random.bounded(1, 13), 1)
                                   .addMonths(1)
                                   .addDays(-random.bounded(4));
        return QDateTime(monthEnd, QTime(0, 0)).addSecs(random.bounded(86400));
    };
    // The unit that means none is drawn as well, so the path that leaves a date unchanged is
    // walked too.
    const CalendarUnit units[] = {kCalendarUnitYear, kCalendarUnitMonth, kCalendarUnitWeek,
                                  kCalendarUnitDay, kCalendarUnitNone};
    QList<RandomStep> steps;
    for (int i = 0; i < count; ++i) {
        RandomStep step;
        step.operation = random.bounded(kRandomOperations);
        step.date = anyDate();
        // One time in three the second date lies within 90 days of the first; two independent
        // dates would mostly be years apart and seldom test a close month count or containment.
        step.other = random.bounded(3) == 0 ? step.date.addSecs(random.bounded(-90, 90) * 86400LL)
                                            : anyDate();
        step.unit = units[random.bounded(int(std::size(units)))];
        // The upper bound is exclusive, so counts run from -40 to 40, with 0 among them.
        step.count = random.bounded(-40, 41);
        steps.append(step);
    }
    return steps;
}

// The answer of one step as instants (no date: -1), so two runs compare exactly.
QList<qint64> runStep(const RandomStep& s)
{
    const auto at = [](const QDateTime& d) { return d.isValid() ? d.toMSecsSinceEpoch() : -1; };
    switch (s.operation) {
    case 0:
        return {at(nextDate(s.date, s.unit))};
    case 1:
        return {at(prevDate(s.date, s.unit, s.count))};
    case 2:
        return {at(intelectualNextDate(s.date, s.unit, s.count))};
    case 3:
        return {at(dateByAddingMonths(s.date, s.count))};
    case 4:
        return {at(dateByAddingDays(s.date, s.count))};
    case 5:
        return {at(dateByAddingDaysWithSec(s.date, s.count))};
    case 6:
        // Two answers in one step, which is why a step returns a list.
        return {at(nextPeriodDate(s.date, s.unit)), at(previuosPeriodDate(s.date, s.unit))};
    case 7:
        return {at(beginPeriodDate(s.date, s.unit))};
    case 8:
        return {at(endPeriodDateFor(s.date, s.unit))};
    case 9:
        return {at(monthEndDate(s.date))};
    case 10:
        return {at(calendarDate(s.date))};
    case 11:
        return {at(endDayDate(s.date))};
    case 12:
        // A plain count rather than an instant; it shares the list because answers are only
        // compared for equality.
        return {monthsCountBetweenDate(s.date, s.other)};
    case 13:
        // The period runs from the step's date to count days later, so a negative count also tries
        // an end that lies before its begin.
        return {periodContainDate(s.other, s.date, s.date.addDays(s.count)) ? 1 : 0};
    default:
        // Takes its time of day from the clock, so two runs agree only while the clock is fixed.
        return {at(dateFromCalendarDate(s.date))};
    }
}

// Every step's answers; the second half in the other zone, entered mid-run.
QList<QList<qint64>> runSteps(const QList<RandomStep>& steps, const QByteArray& laterZone)
{
    QList<QList<qint64>> answers;
    // Local to the run, so the later zone ends with it and a second run starts again in the
    // caller's zone.
    std::unique_ptr<test::ScopedTimeZone> later;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // With 10000 steps the zone changes just before step 5000, while a kept calendar has
        // already been used in the first zone.
        if (i == steps.size() / 2)
            later = std::make_unique<test::ScopedTimeZone>(laterZone);
        answers.append(runStep(steps.at(i)));
    }
    return answers;
}

// A calendar set up as IcuCalendar sets up its own, whose month count and month length are ICU's
// own stepping: what the shorter ways of IcuCalendar must answer.
std::unique_ptr<icu::GregorianCalendar> referenceCalendar(const QByteArray& zone)
{
    // ICU calls do nothing once the status holds an error, so the one check at the end covers them
    // all. The calendar adopts the zone object passed to it.
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())),
        icu::Locale("de_DE"), status);
    // Moves the Julian changeover to the start of time, so Gregorian leap-year rules hold for all
    // years, as they do in QDate.
    calendar->setGregorianChange(U_DATE_MIN, status);
    // Lenient, so that a month number outside the year carries into a neighbouring year instead of
    // failing; the month length loop depends on it.
    calendar->setLenient(true);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

// Instants near the zone's changes of offset and near its month ends, at any time of day, over
// the years a profile holds and at the ends of the calendar.
QList<qint64> instantsToCount(const QByteArray& zone, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QTimeZone timeZone(zone);
    QList<qint64> changes;
    for (const auto& change :
         timeZone.transitions(QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc()),
                              QDateTime(QDate(2040, 1, 1), QTime(0, 0), QTimeZone::utc())))
        changes.append(change.atUtc.toMSecsSinceEpoch());
    QList<qint64> instants;
    // Added before the random ones, so the first and last years of the range are in the pool
    // whatever the seed gives.
    for (const QDate& edge : {QDate(1, 1, 1), QDate(1, 1, 31), QDate(9999, 12, 31)})
        instants.append(QDateTime(edge, QTime(0, 0), timeZone).toMSecsSinceEpoch());
    while (instants.size() < count) {
        if (!changes.isEmpty() && random.bounded(2) == 0) {
            const qint64 change = changes.at(random.bounded(int(changes.size())));
            // The factor of 0 or 1 leaves about half of these on whole seconds and gives the
            // others a fraction.
            instants.append(change + random.bounded(-48 * 3600, 48 * 3600) * 1000LL +
                            random.bounded(2) * random.bounded(1000));
            continue;
        }
        // The years begin in 1890, ten years before the collected changes, so some instants lie
        // ahead of all of them.
        const QDate monthEnd = QDate(random.bounded(1890, 2040), random.bounded(1, 13), 1)
                                   .addMonths(1)
                                   .addDays(-random.bounded(4));
        instants.append(QDateTime(monthEnd, QTime(0, 0), timeZone).toMSecsSinceEpoch() +
                        random.bounded(86400) * 1000LL);
    }
    return instants;
}

} // namespace

// The data functions build their dates with local() and so depend on initTestCase, which Qt Test
// runs before the first of them. Tests that need another zone create a second scope on the stack
// and leave this one alone.
class PeriodMethodsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void steppingKeepsEachOperationsKind_data();
    void steppingKeepsEachOperationsKind();
    void periodBoundaries_data();
    void periodBoundaries();
    void noDateUnknownUnitsAndFarStepsChangeNothing();

    void periodHoldsItsWholeLastDay_data();
    void periodHoldsItsWholeLastDay();
    void weekEndingOnTheSpringChangeEndsAtMidnight();
    void periodsIntersectWhenTheyShareAnInstant_data();
    void periodsIntersectWhenTheyShareAnInstant();

    void defaultPeriodsFollowClockAndRegion_data();
    void defaultPeriodsFollowClockAndRegion();
    void zoneChangeShowsAtTheNextCall();
    void keptCalendarAnswersAsAFreshOne_data();
    void keptCalendarAnswersAsAFreshOne();

    void reminderLeadFollowsTheSetting_data();
    void reminderLeadFollowsTheSetting();

    void countsBetweenDates_data();
    void countsBetweenDates();
    void monthCountsAndLengthsAgreeWithIcusStepping_data();
    void monthCountsAndLengthsAgreeWithIcusStepping();
    void beetwenBeginDateComparesWholeSeconds_data();
    void beetwenBeginDateComparesWholeSeconds();

private:
    // A pointer, so that the zone is entered in initTestCase and left in cleanupTestCase instead
    // of following the life of the test object.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void PeriodMethodsTest::initTestCase()
{
    // Berlin supplies the uneven days used in the tables: 31 March 2013 has 23 hours and 27
    // October 2013 has 25.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin", kGerman);
}

void PeriodMethodsTest::cleanupTestCase()
{
    m_zone.reset();
}

void PeriodMethodsTest::steppingKeepsEachOperationsKind_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QDateTime>("from");
    // Operations that ignore the unit get 0u in this column; Qt Test checks the type of each value
    // in a row against its column, so a plain 0 would not do.
    QTest::addColumn<CalendarUnit>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("expected");

    // The three starting dates have a day that is missing in many target months or years, which
    // makes a carried result differ from a clamped one.
    const QDateTime endOfAugust = local(2013, 8, 31, 18, 45);
    const QDateTime endOfJanuary = local(2013, 1, 31, 10, 15, 30);
    const QDateTime leapDay = local(2016, 2, 29, 9, 0);

    // Carried: the overflow runs into the next month.
    QTest::newRow("nextDate month, carried")
        << "nextDate" << endOfAugust << kCalendarUnitMonth << 0 << local(2013, 10, 1, 18, 45);
    // One month on is 31 February; 2013 has 28 days there, so the 3 days left over lead to 3
    // March.
    QTest::newRow("nextDate 31 Jan month, carried")
        << "nextDate" << endOfJanuary << kCalendarUnitMonth << 0 << local(2013, 3, 3, 10, 15, 30);
    QTest::newRow("nextDate week")
        << "nextDate" << endOfAugust << kCalendarUnitWeek << 0 << local(2013, 9, 7, 18, 45);
    // The half second is gone from the result: stepping works on whole seconds.
    QTest::newRow("nextDate drops the fraction")
        << "nextDate" << local(2013, 5, 1, 8, 0, 0, 500) << kCalendarUnitDay << 0
        << local(2013, 5, 2, 8, 0);
    // 29 February 2014 does not exist and carries to 1 March. The clamped counterpart is
    // intelectualNextDate by years further down, which ends on 28 February.
    QTest::newRow("prevDate year, carried")
        << "prevDate" << leapDay << kCalendarUnitYear << 2 << local(2014, 3, 1, 9, 0);
    // Carries like nextDate, but also cuts the time of day: 10:15:30 becomes midnight.
    QTest::newRow("nextPeriodDate month, carried, midnight")
        << "nextPeriodDate" << endOfJanuary << kCalendarUnitMonth << 0 << local(2013, 3, 3);
    // Going back from 31 March aims at 31 February and carries to 3 March, so the result stays in
    // the month it started from.
    QTest::newRow("previuosPeriodDate month, carried")
        << "previuosPeriodDate" << local(2013, 3, 31, 12, 0) << kCalendarUnitMonth << 0
        << local(2013, 3, 3);
    QTest::newRow("previuosPeriodDate week") << "previuosPeriodDate" << local(2013, 3, 3, 12, 0)
                                             << kCalendarUnitWeek << 0 << local(2013, 2, 24);

    // Clamped: the day of month shrinks to the target month.
    QTest::newRow("addMonths +1") << "dateByAddingMonths" << endOfAugust << 0u << 1
                                  << local(2013, 9, 30, 18, 45);
    QTest::newRow("addMonths +6") << "dateByAddingMonths" << endOfAugust << 0u << 6
                                  << local(2014, 2, 28, 18, 45);
    QTest::newRow("addMonths -6") << "dateByAddingMonths" << endOfAugust << 0u << -6
                                  << local(2013, 2, 28, 18, 45);
    QTest::newRow("addMonths 31 Jan +1")
        << "dateByAddingMonths" << endOfJanuary << 0u << 1 << local(2013, 2, 28, 10, 15, 30);
    QTest::newRow("addMonths 31 Jan -2")
        << "dateByAddingMonths" << endOfJanuary << 0u << -2 << local(2012, 11, 30, 10, 15, 30);
    // All 13 months are taken in one step from the 31st, so the day is clamped once, to what
    // February 2014 has.
    QTest::newRow("addMonths 31 Jan +13")
        << "dateByAddingMonths" << endOfJanuary << 0u << 13 << local(2014, 2, 28, 10, 15, 30);
    QTest::newRow("addMonths into a leap February")
        << "dateByAddingMonths" << local(2012, 1, 31) << 0u << 1 << local(2012, 2, 29);
    QTest::newRow("intelectualNextDate year, clamped")
        << "intelectualNextDate" << leapDay << kCalendarUnitYear << 2 << local(2018, 2, 28, 9, 0);
    QTest::newRow("intelectualNextDate month, clamped")
        << "intelectualNextDate" << endOfJanuary << kCalendarUnitMonth << 1
        << local(2013, 2, 28, 10, 15, 30);
    QTest::newRow("intelectualNextDate weeks")
        << "intelectualNextDate" << endOfJanuary << kCalendarUnitWeek << 2
        << local(2013, 2, 14, 10, 15, 30);
    // For months prevDate clamps, although it carries for years: 31 March goes to 28 February
    // here, not to the 3 March that previuosPeriodDate gives.
    QTest::newRow("prevDate month, clamped") << "prevDate" << local(2013, 3, 31, 7, 0)
                                             << kCalendarUnitMonth << 1 << local(2013, 2, 28, 7, 0);

    // Days are calendar days: the wall time stays across the spring change.
    QTest::newRow("addDaysWithSec across the change")
        << "dateByAddingDaysWithSec" << local(2013, 3, 30, 10, 15) << 0u << 1
        << local(2013, 3, 31, 10, 15);
    // Unlike the variant with seconds above, which keeps 10:15, this one drops the time of day.
    QTest::newRow("addDays gives midnight")
        << "dateByAddingDays" << local(2013, 3, 30, 10, 15) << 0u << 2 << local(2013, 4, 1);
    QTest::newRow("prevDate days") << "prevDate" << local(2013, 3, 1, 6, 0) << kCalendarUnitDay << 1
                                   << local(2013, 2, 28, 6, 0);
}

void PeriodMethodsTest::steppingKeepsEachOperationsKind()
{
    QFETCH(QString, operation);
    QFETCH(QDateTime, from);
    QFETCH(CalendarUnit, unit);
    QFETCH(int, count);
    QFETCH(QDateTime, expected);

    // The operation is looked up per row, so one test body serves carried and clamped stepping
    // alike.
    const QDateTime result = operationNamed(operation)(from, unit, count);
    QCOMPARE(result, expected);
    QCOMPARE(result.time().msec(), 0);
}

void PeriodMethodsTest::periodBoundaries_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<CalendarUnit>("unit");
    QTest::addColumn<QDateTime>("expected");

    // A Wednesday, so the German week it belongs to began on Monday the 18th.
    const QDateTime march20 = local(2013, 3, 20, 10, 15);
    QTest::newRow("begin year") << "beginPeriodDate" << march20 << kCalendarUnitYear
                                << local(2013, 1, 1);
    QTest::newRow("begin month") << "beginPeriodDate" << march20 << kCalendarUnitMonth
                                 << local(2013, 3, 1);
    QTest::newRow("begin week, Monday first")
        << "beginPeriodDate" << march20 << kCalendarUnitWeek << local(2013, 3, 18);
    QTest::newRow("begin day") << "beginPeriodDate" << march20 << kCalendarUnitDay
                               << local(2013, 3, 20);

    // The end is the midnight at which the last day begins: 20 March plus a month is 20 April,
    // less a day 19 April. Whoever tests containment has to count that day whole, as
    // periodContainDate does.
    QTest::newRow("end month") << "endPeriodDateFor" << local(2013, 3, 20) << kCalendarUnitMonth
                               << local(2013, 4, 19);
    QTest::newRow("end week") << "endPeriodDateFor" << local(2013, 3, 20) << kCalendarUnitWeek
                              << local(2013, 3, 26);
    QTest::newRow("end year") << "endPeriodDateFor" << local(2013, 3, 20) << kCalendarUnitYear
                              << local(2014, 3, 19);
    // A day on and a day back is the same day, with the time of day removed.
    QTest::newRow("end day") << "endPeriodDateFor" << march20 << kCalendarUnitDay
                             << local(2013, 3, 20);
    QTest::newRow("end month from the 1st")
        << "endPeriodDateFor" << local(2013, 1, 1) << kCalendarUnitMonth << local(2013, 1, 31);
    // The year step carries: 29 February 2017 becomes 1 March, less a day 28 February. Clamping
    // first would give 27 February.
    QTest::newRow("end year from a leap day")
        << "endPeriodDateFor" << local(2016, 2, 29) << kCalendarUnitYear << local(2017, 2, 28);
    // The last day has to be taken off as a calendar day. 24 hours before midnight of 28 October
    // is 01:00 on the 27th, because that day has 25 hours.
    QTest::newRow("end of a week whose last day has 25 hours")
        << "endPeriodDateFor" << local(2013, 10, 21) << kCalendarUnitWeek << local(2013, 10, 27);

    QTest::newRow("month end of the 1st")
        << "monthEndDate" << local(2013, 2, 1) << 0u << local(2013, 2, 28);
    // The month end is a midnight whatever the time of day was, here 09:00.
    QTest::newRow("month end of the 10th")
        << "monthEndDate" << local(2013, 2, 10, 9, 0) << 0u << local(2013, 2, 28);
    QTest::newRow("month end, leap January 31")
        << "monthEndDate" << local(2012, 1, 31) << 0u << local(2012, 1, 31);

    QTest::newRow("calendar date") << "calendarDate" << march20 << 0u << local(2013, 3, 20);
    QTest::newRow("end of day") << "endDayDate" << march20 << 0u << local(2013, 3, 20, 23, 59, 59);
    // Adding 86399 seconds to midnight would stop at 22:59:59 on this day.
    QTest::newRow("end of the 25-hour day")
        << "endDayDate" << local(2013, 10, 27, 10, 0) << 0u << local(2013, 10, 27, 23, 59, 59);
    // Here the same addition would run over to 00:59:59 on 1 April.
    QTest::newRow("end of the 23-hour day")
        << "endDayDate" << local(2013, 3, 31, 10, 0) << 0u << local(2013, 3, 31, 23, 59, 59);
}

void PeriodMethodsTest::periodBoundaries()
{
    QFETCH(QString, operation);
    QFETCH(QDateTime, from);
    QFETCH(CalendarUnit, unit);
    QFETCH(QDateTime, expected);

    // The operations in this table take no count, so the 0 is ignored.
    QCOMPARE(operationNamed(operation)(from, unit, 0), expected);
}

void PeriodMethodsTest::noDateUnknownUnitsAndFarStepsChangeNothing()
{
    // The 250 milliseconds show that the very same date comes back: a step that was carried out
    // would have dropped them.
    const QDateTime date = local(2013, 3, 20, 10, 15, 30, 250);
    const QStringList withUnit = {QStringLiteral("nextDate"),
                                  QStringLiteral("prevDate"),
                                  QStringLiteral("intelectualNextDate"),
                                  QStringLiteral("nextPeriodDate"),
                                  QStringLiteral("previuosPeriodDate"),
                                  QStringLiteral("beginPeriodDate"),
                                  QStringLiteral("endPeriodDateFor")};
    for (const QString& name : withUnit) {
        // Neither a unit that means none nor a value that is no known unit may move the date.
        for (const CalendarUnit unit : {kCalendarUnitNone, CalendarUnit(32), CalendarUnit(0)}) {
            QCOMPARE(operationNamed(name)(date, unit, 1), date);
            // An invalid date stays invalid even with a unit that is known.
            QCOMPARE(operationNamed(name)(QDateTime(), kCalendarUnitMonth, 1), QDateTime());
        }
    }
    QVERIFY(!dateByAddingMonths(QDateTime(), 1).isValid());
    QVERIFY(!endDayDate(QDateTime()).isValid());

    // Far out the calendar stops: the date stays, so a repetition loop sees it did not advance.
    QCOMPARE(intelectualNextDate(date, kCalendarUnitYear, 2147483647), date);
    // Spells the smallest int, whose positive form does not fit an int literal.
    QCOMPARE(dateByAddingDaysWithSec(date, -2147483647 - 1), date);
    // Year 10000 is out of reach, so the date stays where it is.
    QCOMPARE(nextDate(local(9999, 12, 31), kCalendarUnitYear), local(9999, 12, 31));
}

void PeriodMethodsTest::periodHoldsItsWholeLastDay_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("inside");

    // Begin and end are the same midnight, which makes a period of one whole day, not an empty
    // one.
    const QDateTime day = local(2013, 3, 20);
    QTest::newRow("day: its last second") << local(2013, 3, 20, 23, 59, 59) << day << day << true;
    // The limit is the next midnight, not 23:59:59, so an instant inside the last second still
    // belongs to the day.
    QTest::newRow("day: a fraction later")
        << local(2013, 3, 20, 23, 59, 59, 500) << day << day << true;
    QTest::newRow("day: next midnight") << local(2013, 3, 21) << day << day << false;
    QTest::newRow("day: its begin") << day << day << day << true;
    QTest::newRow("day: a second before") << day.addSecs(-1) << day << day << false;

    const QDateTime longDay = local(2013, 10, 27);
    // 23:30 comes 24 and a half hours after midnight on this day; a limit of end plus 24 hours
    // would leave it out.
    QTest::newRow("25-hour day: 23:30")
        << local(2013, 10, 27, 23, 30) << longDay << longDay << true;
    QTest::newRow("25-hour day: next midnight")
        << local(2013, 10, 28) << longDay << longDay << false;

    // An end that already stands at 23:59:59 names the same last day as its midnight would, and
    // must not stretch the period into 1 October.
    const QDateTime september = local(2013, 9, 1);
    const QDateTime lastSecond = local(2013, 9, 30, 23, 59, 59);
    QTest::newRow("end at 23:59:59 holds it") << lastSecond << september << lastSecond << true;
    QTest::newRow("end at 23:59:59, 1 October")
        << local(2013, 10, 1) << september << lastSecond << false;

    // A missing date or a missing end answers false instead of counting as open-ended.
    QTest::newRow("no date") << QDateTime() << day << day << false;
    QTest::newRow("no end") << day << day << QDateTime() << false;
}

void PeriodMethodsTest::periodHoldsItsWholeLastDay()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(bool, inside);

    QCOMPARE(periodContainDate(date, begin, end), inside);
}

void PeriodMethodsTest::weekEndingOnTheSpringChangeEndsAtMidnight()
{
    // Clocks go forward in Berlin on Sunday 31 March 2013, the last day of a German week.
    const QDateTime begin = beginPeriodDate(local(2013, 3, 27, 15, 0), kCalendarUnitWeek);
    QCOMPARE(begin, local(2013, 3, 25));
    const QDateTime end = endPeriodDateFor(begin, kCalendarUnitWeek);
    // This week has only 167 hours. Seven times 24 hours from its begin is 01:00 on 1 April, and a
    // day less would leave the end at 01:00 instead of midnight.
    QCOMPARE(end, local(2013, 3, 31));

    QVERIFY(periodContainDate(local(2013, 3, 31, 23, 59, 59), begin, end));
    QVERIFY(!periodContainDate(local(2013, 4, 1), begin, end));
    // An end that was an hour late would make this week and the next one overlap, and a date at
    // midnight would count in both.
    QVERIFY(!intersectPeriod(begin, end, local(2013, 4, 1), local(2013, 4, 7)));
}

void PeriodMethodsTest::periodsIntersectWhenTheyShareAnInstant_data()
{
    QTest::addColumn<QDateTime>("begin1");
    QTest::addColumn<QDateTime>("end1");
    QTest::addColumn<QDateTime>("begin2");
    QTest::addColumn<QDateTime>("end2");
    QTest::addColumn<bool>("overlap");

    const QDateTime march1 = local(2013, 3, 1);
    const QDateTime march31 = local(2013, 3, 31);
    QTest::newRow("overlapping") << march1 << march31 << local(2013, 3, 15) << local(2013, 4, 15)
                                 << true;
    QTest::newRow("second inside the first")
        << march1 << march31 << local(2013, 3, 10) << local(2013, 3, 12) << true;
    QTest::newRow("first inside the second")
        << local(2013, 3, 10) << local(2013, 3, 12) << march1 << march31 << true;
    // 22:00 lies after the midnight stored as the end, yet still within the last day, so the
    // periods share two hours.
    QTest::newRow("second begins late on the last day")
        << march1 << march31 << local(2013, 3, 31, 22, 0) << local(2013, 4, 30) << true;
    // Neighbouring periods share no instant: the first one stops just before the midnight at which
    // the second begins.
    QTest::newRow("adjacent months")
        << march1 << march31 << local(2013, 4, 1) << local(2013, 4, 30) << false;
    QTest::newRow("second before the first")
        << march1 << march31 << local(2013, 1, 1) << local(2013, 2, 28) << false;
}

void PeriodMethodsTest::periodsIntersectWhenTheyShareAnInstant()
{
    QFETCH(QDateTime, begin1);
    QFETCH(QDateTime, end1);
    QFETCH(QDateTime, begin2);
    QFETCH(QDateTime, end2);
    QFETCH(bool, overlap);

    QCOMPARE(intersectPeriod(begin1, end1, begin2, end2), overlap);
}

void PeriodMethodsTest::defaultPeriodsFollowClockAndRegion_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<QDateTime>("weekBegin");
    QTest::addColumn<QDateTime>("weekEnd");

    // The clock stands on Sunday 24 March 2013. By German rules that is the last day of the week
    // from the 18th, by American rules the first day of the week up to the 30th.
    QTest::newRow("de_DE, Monday first") << kGerman << local(2013, 3, 18) << local(2013, 3, 24);
    QTest::newRow("en_US, Sunday first") << kAmerican << local(2013, 3, 24) << local(2013, 3, 30);
}

void PeriodMethodsTest::defaultPeriodsFollowClockAndRegion()
{
    QFETCH(QLocale, region);
    QFETCH(QDateTime, weekBegin);
    QFETCH(QDateTime, weekEnd);

    // Same zone as the class but with the row's region, so only the first day of the week can
    // change the answers.
    test::ScopedTimeZone scope("Europe/Berlin", region);
    ScopedFixedClock clock(local(2013, 3, 24, 12, 0, 30, 400)); // a Sunday

    QCOMPARE(defaultWeekBeginDate(), weekBegin);
    QCOMPARE(defaultWeekEndDate(), weekEnd);
    // The default week and the general period function must agree on where the current week
    // begins.
    QCOMPARE(beginPeriodDate(Clock::now(), kCalendarUnitWeek), weekBegin);

    QCOMPARE(today(), local(2013, 3, 24));
    QCOMPARE(defaultDayBeginDate(), local(2013, 3, 24));
    QCOMPARE(defaultMonthBeginDate(), local(2013, 3, 1));
    QCOMPARE(defaultMonthEndDate(), local(2013, 3, 31));
    QCOMPARE(defaultYearBeginDate(), local(2013, 1, 1));
    QCOMPARE(defaultYearEndDate(), local(2013, 12, 31));
    // The day comes from the argument and the time from the clock: 08:00 is replaced by 12:00:30,
    // and the clock's 400 milliseconds are dropped.
    QCOMPARE(dateFromCalendarDate(local(2013, 1, 5, 8, 0)), local(2013, 1, 5, 12, 0, 30));
}

void PeriodMethodsTest::zoneChangeShowsAtTheNextCall()
{
    // One instant, two days: 03:00 UTC is 05:00 on 1 May in Berlin but 23:00 on 30 April in New
    // York. A calendar kept from the first call must notice the change of zone before the second.
    const QDateTime instant(QDate(2013, 5, 1), QTime(3, 0), QTimeZone::utc());
    QCOMPARE(calendarDate(instant).date(), QDate(2013, 5, 1));
    test::ScopedTimeZone newYork("America/New_York");
    QCOMPARE(calendarDate(instant).date(), QDate(2013, 4, 30));
    QCOMPARE(calendarDate(instant).time(), QTime(0, 0));
}

void PeriodMethodsTest::keptCalendarAnswersAsAFreshOne_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("laterZone");

    // Both orders are run, so each zone is once the one the calendar started with and once the one
    // it has to switch to.
    QTest::newRow("Berlin, then Sao Paulo")
        << QByteArray("Europe/Berlin") << QByteArray("America/Sao_Paulo");
    QTest::newRow("Sao Paulo, then Berlin")
        << QByteArray("America/Sao_Paulo") << QByteArray("Europe/Berlin");
}

void PeriodMethodsTest::keptCalendarAnswersAsAFreshOne()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, laterZone);

    test::ScopedTimeZone scope(zone, kGerman);
    // Stands still for both runs, because one of the operations reads the time of day from it.
    ScopedFixedClock clock(local(2016, 10, 16, 12, 30));
    // Drawn once, before either run, so both runs get identical input.
    const QList<RandomStep> steps = randomSteps(zone, 10000, 71);

    const QList<QList<qint64>> kept = runSteps(steps, laterZone);
    ThreadCalendar::setReuse(false);
    const QList<QList<qint64>> fresh = runSteps(steps, laterZone);
    // Switched back before any check, because a failing check returns at once and would leave the
    // tests that follow without reuse.
    ThreadCalendar::setReuse(true);

    QCOMPARE(kept.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Compared step by step so that the message can name the operation and date that differ,
        // which two unequal lists would not tell.
        if (kept.at(i) != fresh.at(i)) {
            const RandomStep& s = steps.at(i);
            QFAIL(qPrintable(QStringLiteral("step %1: operation %2 on %3 (unit %4, count %5)")
                                 .arg(i)
                                 .arg(s.operation)
                                 .arg(s.date.toString(Qt::ISODateWithMs))
                                 .arg(s.unit)
                                 .arg(s.count)));
        }
    }
}

void PeriodMethodsTest::reminderLeadFollowsTheSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("reminder");

    // The 45.6 seconds are there to be cut: reminders fall on whole minutes.
    const QDateTime due = local(2013, 5, 10, 9, 30, 45, 600);
    QTest::newRow("0: a week") << 0 << due << local(2013, 5, 3, 9, 30);
    QTest::newRow("1: five days") << 1 << due << local(2013, 5, 5, 9, 30);
    QTest::newRow("2: three days") << 2 << due << local(2013, 5, 7, 9, 30);
    QTest::newRow("3: a day") << 3 << due << local(2013, 5, 9, 9, 30);
    // This setting takes nothing off, yet the seconds still go.
    QTest::newRow("7: none, to the minute") << 7 << due << local(2013, 5, 10, 9, 30);
    // Seconds, not calendar days: a week back over the spring change is an hour earlier.
    QTest::newRow("0 across the change")
        << 0 << local(2013, 4, 2, 9, 30, 45) << local(2013, 3, 26, 8, 30);
}

void PeriodMethodsTest::reminderLeadFollowsTheSetting()
{
    QFETCH(int, setting);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, reminder);

    test::TestDocuments documents;
    // The registered fallback of 3 means a day. If a stored 0 were taken for a missing value, the
    // first row would answer 9 May instead of 3 May.
    UserDefaults::standard().registerDefaults({{QStringLiteral("notifiedSettings"), 3}});
    UserDefaults::standard().setInteger(setting, QStringLiteral("notifiedSettings"));

    QCOMPARE(dateByAddingSettingsDays(due), reminder);
}

void PeriodMethodsTest::countsBetweenDates_data()
{
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("months");

    const QDateTime a = local(2013, 1, 15, 12, 0);
    // Minus one and a half days counts as -1: partial days are cut towards zero, not rounded down
    // to -2.
    QTest::newRow("36 hours back") << a << a.addSecs(-36 * 3600) << -1 << 0;
    // A minute short of two full days still counts as one.
    QTest::newRow("47:59 on") << a << a.addSecs(47 * 3600 + 59 * 60) << 1 << 0;
    // 16 days left in January, 28 in February and 15 in March make 59.
    QTest::newRow("two months on") << a << local(2013, 3, 15, 12, 0) << 59 << 2;
    QTest::newRow("two months back") << local(2013, 3, 15, 12, 0) << a << -59 << -2;
    // 30 days have passed, but the 15th has not come round again, so no month is complete.
    QTest::newRow("a day short of a month") << a << local(2013, 2, 14, 12, 0) << 30 << 0;
    QTest::newRow("no date") << a << QDateTime() << 0 << 0;
}

void PeriodMethodsTest::countsBetweenDates()
{
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(int, days);
    QFETCH(int, months);

    QCOMPARE(daysCountBetweenDate(a, b), days);
    QCOMPARE(monthsCountBetweenDate(a, b), months);
}

void PeriodMethodsTest::monthCountsAndLengthsAgreeWithIcusStepping_data()
{
    QTest::addColumn<QByteArray>("zone");

    QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
    // Clocks changed at midnight, so some days began at 01:00 or twice.
    QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo");
    QTest::newRow("Santiago") << QByteArray("America/Santiago");
    // A whole day left out at the end of 2011.
    QTest::newRow("Apia") << QByteArray("Pacific/Apia");
    // Half an hour of daylight saving.
    QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe");
}

void PeriodMethodsTest::monthCountsAndLengthsAgreeWithIcusStepping()
{
    QFETCH(QByteArray, zone);

    const auto reference = referenceCalendar(zone);
    QVERIFY(reference);
    // Same zone and locale as the reference, so a difference can only come from the way the two
    // calculate.
    IcuCalendar calendar(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())),
        icu::Locale("de_DE"));
    QVERIFY(calendar.isValid());

    // The instants and the pairs taken from them use separate seeds, so changing how pairs are
    // drawn leaves the pool as it is.
    const QList<qint64> instants = instantsToCount(zone, 600, 53);
    QRandomGenerator random(17);
    for (int i = 0; i < 6000; ++i) {
        const qint64 a = instants.at(random.bounded(int(instants.size())));
        // Often close together, so that a day or an hour decides the count.
        const qint64 b = random.bounded(2) == 0 ? a + random.bounded(-400, 400) * 86400000LL +
                                                      random.bounded(-3, 4) * 3600000LL
                                                : instants.at(random.bounded(int(instants.size())));
        UErrorCode status = U_ZERO_ERROR;
        // Set anew for each pair, because fieldDifference moves the calendar forward as it counts.
        reference->setTime(UDate(a), status);
        // Counts complete months from a to b, negative when b is earlier.
        const int32_t expected = reference->fieldDifference(UDate(b), UCAL_MONTH, status);
        QVERIFY(U_SUCCESS(status));
        const std::optional<int> months =
            calendar.monthsBetween(QDateTime::fromMSecsSinceEpoch(a, QTimeZone::utc()),
                                   QDateTime::fromMSecsSinceEpoch(b, QTimeZone::utc()));
        // An empty optional is unequal to any number, so a missing answer fails as well and is
        // printed as -999999.
        if (months != expected)
            QFAIL(qPrintable(QStringLiteral("%1 to %2: %3 months, ICU counts %4")
                                 .arg(a)
                                 .arg(b)
                                 .arg(months.value_or(-999999))
                                 .arg(expected)));
    }

    // Month numbers beyond 1-12 carry into the neighbouring years, across leap-year rules.
    for (const qint64 year : {-4000, -101, -100, -1, 0, 1, 4, 100, 1582, 1600, 1900, 2000, 2024,
                              2100, 9999, 10000, 4'999'999}) {
        // Month 0 is December of the year before and 13 is January of the year after; the range
        // reaches from November three years back to February two years on. The years include
        // century cases such as 1600, whose February has 29 days, and 1900, whose February has 28.
        for (qint64 month = -25; month <= 26; ++month) {
            UErrorCode status = U_ZERO_ERROR;
            // Removes the fields of the round before, which could otherwise be mixed into the new
            // date.
            reference->clear();
            // The extended year counts straight through zero, so 0 and negative years need no era.
            reference->set(UCAL_EXTENDED_YEAR, int32_t(year));
            // ICU numbers months from 0.
            reference->set(UCAL_MONTH, int32_t(month - 1));
            // Day 1 exists in each month, so the date cannot carry into the next one before its
            // length is read.
            reference->set(UCAL_DATE, 1);
            const int32_t expected = reference->getActualMaximum(UCAL_DATE, status);
            QVERIFY(U_SUCCESS(status));
            QCOMPARE(calendar.daysInMonth(year, month), std::optional<int>(expected));
        }
    }
}

void PeriodMethodsTest::beetwenBeginDateComparesWholeSeconds_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("between");

    QTest::newRow("at the end") << local(2013, 3, 31) << true;
    // The fraction is cut before comparing, so this counts as the end itself and is still inside.
    QTest::newRow("half a second after the end") << local(2013, 3, 31, 0, 0, 0, 500) << true;
    // The end is a point in time here and its day is not counted whole, unlike in
    // periodContainDate.
    QTest::newRow("a second after the end") << local(2013, 3, 31, 0, 0, 1) << false;
    QTest::newRow("at the begin") << local(2013, 3, 1) << true;
    // 23:59:59.5 is cut to 23:59:59 and lies before the begin; rounding to the nearest second
    // would have let it in.
    QTest::newRow("half a second before the begin") << local(2013, 3, 1).addMSecs(-500) << false;
}

void PeriodMethodsTest::beetwenBeginDateComparesWholeSeconds()
{
    QFETCH(QDateTime, date);
    QFETCH(bool, between);

    QCOMPARE(beetwenBeginDate(date, local(2013, 3, 1), local(2013, 3, 31)), between);
}

// The calendar code needs no window system, so the test runs with a plain QCoreApplication.
QTEST_GUILESS_MAIN(PeriodMethodsTest)
#include "tst_periodmethods.moc"
