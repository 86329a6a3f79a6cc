/*
 * Calendar arithmetic on dates: a date is split into year, month, day and time by the thread's
 * calendar, the numbers are changed, and a new date is built from them. Most functions pass such
 * an operation to guarded(), which handles invalid dates and failures in one place. The code
 * relies on the calendar carrying numbers that are out of range, such as day 0 or month 13. Period
 * ends are midnight at the start of the last day, and periodContainDate() widens them to the whole
 * day. A few functions compare or count instants instead.
 */
#include "foundation/PeriodMethods.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace dorvask::periodmethods {

namespace {

using Fields = IcuCalendar::Fields;

// Whether carried() sets the result to 00:00:00 or keeps the hour, minute and second of the
// source.
enum class Time
{
    Midnight,
    Kept
};

// A signed distance in calendar fields. Weeks have no field of their own and are held as days.
struct Step
{
    qint64 years = 0;
    qint64 months = 0;
    qint64 days = 0;
};

// Empty for an unsupported unit, in which case the callers return their date unchanged. Two weeks
// give 14 days.
std::optional<Step> stepOf(CalendarUnit unit, qint64 count)
{
    switch (unit) {
    case kCalendarUnitYear:
        return Step{count, 0, 0};
    case kCalendarUnitMonth:
        return Step{0, count, 0};
    case kCalendarUnitDay:
        return Step{0, 0, count};
    case kCalendarUnitWeek:
        return Step{0, 0, 7 * count};
    default:
        return std::nullopt;
    }
}

// One date operation on the thread's calendar. No date in, no date out; a failure is logged and
// answers the date it was given.
template <typename Operation>
QDateTime guarded(QLatin1String name, const QDateTime& date, Operation&& operation)
{
    if (!date.isValid())
        return date;
    ThreadCalendar calendar;
    std::optional<QDateTime> result;
    // A date that cannot be split leaves the result empty, so it takes the same failure path as a
    // failed operation.
    if (const std::optional<Fields> fields = calendar->fields(date))
        result = operation(*calendar, *fields);
    if (!result) {
        logCrash(name, calendar->errorText());
        return date;
    }
    return *result;
}

// On failure the answer is the current moment with its time of day, because guarded() returns the
// date it was given.
template <typename Operation>
QDateTime fromNow(QLatin1String name, Operation&& operation)
{
    return guarded(name, Clock::now(), std::forward<Operation>(operation));
}

// The day number is not fitted to the target month: 31 January plus one month asks the calendar
// for day 31 of month 2. Use clamped() where the result must stay in the target month.
std::optional<QDateTime> carried(IcuCalendar& calendar, const Fields& from, const Step& step,
                                 Time time)
{
    const bool kept = time == Time::Kept;
    return calendar.dateFromFields(from.year + step.years, from.month + step.months,
                                   from.day + step.days, kept ? from.hour : 0,
                                   kept ? from.minute : 0, kept ? from.second : 0);
}

// Time kept; the day of month shrinks to the target month's length when it does not fit.
std::optional<QDateTime> clamped(IcuCalendar& calendar, const Fields& from, qint64 years,
                                 qint64 months)
{
    // Month numbers beyond 1-12 carry into the neighbouring years, in both calls alike.
    const std::optional<int> days = calendar.daysInMonth(from.year + years, from.month + months);
    if (!days)
        return std::nullopt;
    // 31 January 2024 plus one month has 29 days to fit, so it gives 29 February. The lost days do
    // not come back: another month from there gives 29 March, so a series should be counted from
    // its original date.
    return calendar.dateFromFields(from.year + years, from.month + months,
                                   std::min(from.day, *days), from.hour, from.minute, from.second);
}

// Days back from the date's day to the region's first weekday.
std::optional<int> daysIntoWeek(IcuCalendar& calendar, const Fields& from)
{
    const std::optional<int> first = calendar.firstWeekday();
    if (!first)
        return std::nullopt;
    // Adding 7 keeps the remainder from going negative: weekday 1 with first weekday 2 gives 6
    // days back, and equal numbers give 0.
    return (from.weekday - *first + 7) % 7;
}

std::optional<QDateTime> weekBegin(IcuCalendar& calendar, const Fields& from)
{
    const std::optional<int> back = daysIntoWeek(calendar, from);
    if (!back)
        return std::nullopt;
    // The day may fall to 0 or below early in a month; day 2 with 4 days back asks for day -2,
    // which lies in the previous month.
    return calendar.dateFromFields(from.year, from.month, from.day - *back);
}

// The first instant after the date's calendar day.
std::optional<QDateTime> nextDayStart(IcuCalendar& calendar, const QDateTime& date)
{
    const std::optional<Fields> fields = calendar.fields(date);
    if (!fields)
        return std::nullopt;
    // Built from the calendar rather than by adding 86,400 s, so days of 23 or 25 hours end where
    // they should.
    return calendar.dateFromFields(fields->year, fields->month, fields->day + 1);
}

qint32 toInt32(double value)
{
    // Converting a double outside the integer's range is undefined behaviour, so the value is
    // clamped first. Both limits are exact as doubles.
    constexpr double kMin = std::numeric_limits<qint32>::min();
    constexpr double kMax = std::numeric_limits<qint32>::max();
    return qint32(std::clamp(value, kMin, kMax));
}

// Maps the stored choice to a lead time: 0 to 3 mean 7, 5, 3 and 1 days, and other values mean no
// lead.
qint64 reminderLeadSeconds(qint64 setting)
{
    switch (setting) {
    case 0:
        return 7 * 86400;
    case 1:
        return 5 * 86400;
    case 2:
        return 3 * 86400;
    case 3:
        return 86400;
    default:
        return 0;
    }
}

} // namespace

QDateTime today()
{
    return fromNow(QLatin1String("today"), [](IcuCalendar& calendar, const Fields& now) {
        return calendar.dateFromFields(now.year, now.month, now.day);
    });
}

QDateTime defaultDayBeginDate()
{
    return today();
}

QDateTime defaultWeekBeginDate()
{
    return fromNow(QLatin1String("defaultWeekBeginDate"), weekBegin);
}

QDateTime defaultMonthBeginDate()
{
    return fromNow(QLatin1String("defaultMonthBeginDate"),
                   [](IcuCalendar& calendar, const Fields& now) {
                       return calendar.dateFromFields(now.year, now.month, 1);
                   });
}

QDateTime defaultYearBeginDate()
{
    return fromNow(QLatin1String("defaultYearBeginDate"),
                   [](IcuCalendar& calendar, const Fields& now) {
                       return calendar.dateFromFields(now.year, 1, 1);
                   });
}

QDateTime defaultWeekEndDate()
{
    return fromNow(QLatin1String("defaultWeekEndDate"),
                   [](IcuCalendar& calendar, const Fields& now) -> std::optional<QDateTime> {
                       const std::optional<int> back = daysIntoWeek(calendar, now);
                       if (!back)
                           return std::nullopt;
                       // Six days after the week's first day, in one step: day 10 with 2 days back
                       // gives 14.
                       return calendar.dateFromFields(now.year, now.month, now.day - *back + 6);
                   });
}

QDateTime defaultMonthEndDate()
{
    return fromNow(QLatin1String("defaultMonthEndDate"),
                   [](IcuCalendar& calendar, const Fields& now) {
                       // Day 0 of the next month is the last day of this one, whatever its length.
                       // In December this asks for month 13, which carries into the next year.
                       return calendar.dateFromFields(now.year, now.month + 1, 0);
                   });
}

QDateTime defaultYearEndDate()
{
    return fromNow(QLatin1String("defaultYearEndDate"),
                   [](IcuCalendar& calendar, const Fields& now) {
                       return calendar.dateFromFields(now.year, 12, 31);
                   });
}

QDateTime beginPeriodDate(const QDateTime& date, CalendarUnit unit)
{
    // Only checks the unit; the zero step is not used. Without this check an unsupported unit
    // would reach the default branch below and be cut to the day.
    if (!stepOf(unit, 0))
        return date;
    return guarded(QLatin1String("beginPeriodDate"), date,
                   [unit](IcuCalendar& calendar, const Fields& from) -> std::optional<QDateTime> {
                       switch (unit) {
                       case kCalendarUnitYear:
                           return calendar.dateFromFields(from.year, 1, 1);
                       case kCalendarUnitMonth:
                           return calendar.dateFromFields(from.year, from.month, 1);
                       case kCalendarUnitWeek:
                           return weekBegin(calendar, from);
                       default:
                           // Only the day unit gets here.
                           return calendar.dateFromFields(from.year, from.month, from.day);
                       }
                   });
}

// Steps from the date as given, without going to the period's start first: 15 March with a month
// gives 15 April at midnight. Pass a period's first day to get the next one's first day.
QDateTime nextPeriodDate(const QDateTime& date, CalendarUnit unit)
{
    const std::optional<Step> step = stepOf(unit, 1);
    if (!step)
        return date;
    return guarded(QLatin1String("nextPeriodDate"), date,
                   [&step](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, *step, Time::Midnight);
                   });
}

QDateTime previuosPeriodDate(const QDateTime& date, CalendarUnit unit)
{
    const std::optional<Step> step = stepOf(unit, -1);
    if (!step)
        return date;
    return guarded(QLatin1String("previuosPeriodDate"), date,
                   [&step](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, *step, Time::Midnight);
                   });
}

QDateTime endPeriodDateFor(const QDateTime& date, CalendarUnit unit)
{
    // A day period ends on its own day; the others one calendar day before the next period's
    // first day. Counting that day back by calendar, not by 86,400 s, keeps the end at midnight
    // when the last day has 23 or 25 hours.
    const std::optional<Step> step = stepOf(unit, unit == kCalendarUnitDay ? 0 : 1);
    if (!step)
        return date;
    // The date is taken as the period's first day. For a month from 1 March this asks for month 4,
    // day 0, which is 31 March; for a week it adds 6 days.
    const Step toEnd{step->years, step->months, unit == kCalendarUnitDay ? 0 : step->days - 1};
    return guarded(QLatin1String("endPeriodDateFor"), date,
                   [&toEnd](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, toEnd, Time::Midnight);
                   });
}

// Works from any day of the month, unlike endPeriodDateFor(), which measures one month from the
// date: 15 March gives 31 March here and 14 April there.
QDateTime monthEndDate(const QDateTime& date)
{
    return guarded(QLatin1String("monthEndDate"), date,
                   [](IcuCalendar& calendar, const Fields& from) {
                       return calendar.dateFromFields(from.year, from.month + 1, 0);
                   });
}

// Like nextPeriodDate(), but the time of day is kept.
QDateTime nextDate(const QDateTime& date, CalendarUnit unit)
{
    const std::optional<Step> step = stepOf(unit, 1);
    if (!step)
        return date;
    return guarded(QLatin1String("nextDate"), date,
                   [&step](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, *step, Time::Kept);
                   });
}

QDateTime prevDate(const QDateTime& date, CalendarUnit unit, qint32 count)
{
    // Widened before the sign changes, since negating the smallest qint32 would overflow. A
    // negative count moves forward.
    const std::optional<Step> step = stepOf(unit, -qint64(count));
    if (!step)
        return date;
    return guarded(QLatin1String("prevDate"), date,
                   [&step, unit](IcuCalendar& calendar, const Fields& from) {
                       // Months keep to the target month's last day: 31 March 2024 less one month
                       // is 29 February. The other units go through carried().
                       if (unit == kCalendarUnitMonth)
                           return clamped(calendar, from, 0, step->months);
                       return carried(calendar, from, *step, Time::Kept);
                   });
}

QDateTime intelectualNextDate(const QDateTime& date, CalendarUnit unit, qint32 countPeriod)
{
    const std::optional<Step> step = stepOf(unit, countPeriod);
    if (!step)
        return date;
    return guarded(QLatin1String("intelectualNextDate"), date,
                   [&step](IcuCalendar& calendar, const Fields& from) {
                       // Years and months are clamped, so 29 February 2024 plus one year is 28
                       // February 2025. Days and weeks need no clamping, and a zero count also
                       // takes the path below.
                       if (step->years != 0 || step->months != 0)
                           return clamped(calendar, from, step->years, step->months);
                       return carried(calendar, from, *step, Time::Kept);
                   });
}

QDateTime dateByAddingMonths(const QDateTime& date, qint32 monts)
{
    return guarded(QLatin1String("dateByAddingMonths"), date,
                   [monts](IcuCalendar& calendar, const Fields& from) {
                       return clamped(calendar, from, 0, monts);
                   });
}

// The result is at midnight; dateByAddingDaysWithSec() is the variant that keeps the time.
// Negative days go back.
QDateTime dateByAddingDays(const QDateTime& date, qint32 days)
{
    return guarded(QLatin1String("dateByAddingDays"), date,
                   [days](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, Step{0, 0, days}, Time::Midnight);
                   });
}

QDateTime dateByAddingDaysWithSec(const QDateTime& date, qint32 days)
{
    return guarded(QLatin1String("dateByAddingDaysWithSec"), date,
                   [days](IcuCalendar& calendar, const Fields& from) {
                       return carried(calendar, from, Step{0, 0, days}, Time::Kept);
                   });
}

QDateTime calendarDate(const QDateTime& date)
{
    return guarded(QLatin1String("calendarDate"), date,
                   [](IcuCalendar& calendar, const Fields& from) {
                       return calendar.dateFromFields(from.year, from.month, from.day);
                   });
}

QDateTime endDayDate(const QDateTime& date)
{
    return guarded(QLatin1String("endDayDate"), date,
                   [](IcuCalendar& calendar, const Fields& from) -> std::optional<QDateTime> {
                       const std::optional<QDateTime> next =
                           calendar.dateFromFields(from.year, from.month, from.day + 1);
                       if (!next)
                           return std::nullopt;
                       // The day's last whole second, normally 23:59:59, found from the next day's
                       // start so that the length of the day does not matter.
                       return next->addSecs(-1);
                   });
}

QDateTime dateFromCalendarDate(const QDateTime& date)
{
    return guarded(QLatin1String("dateFromCalendarDate"), date,
                   [](IcuCalendar& calendar, const Fields& from) -> std::optional<QDateTime> {
                       // The day comes from the argument and the time of day from the clock, both
                       // read through the same calendar.
                       const std::optional<Fields> now = calendar.fields(Clock::now());
                       if (!now)
                           return std::nullopt;
                       return calendar.dateFromFields(from.year, from.month, from.day, now->hour,
                                                      now->minute, now->second);
                   });
}

// Moves the date back by the lead time from the settings, then cuts it to the whole minute:
// 10:15:42.300 loses 42,300 ms and becomes 10:15:00.
QDateTime dateByAddingSettingsDays(const QDateTime& date)
{
    const qint64 lead = reminderLeadSeconds(
        UserDefaults::standard().integerForKey(QStringLiteral("notifiedSettings")));
    return guarded(QLatin1String("dateByAddingSettingsDays"), date,
                   [&date, lead](IcuCalendar& calendar, const Fields&) -> std::optional<QDateTime> {
                       // guarded() has already turned away an invalid date. The fields it passes
                       // belong to the unshifted date, so the reminder is split again.
                       const QDateTime reminder = date.addSecs(-lead);
                       const std::optional<Fields> fields = calendar.fields(reminder);
                       if (!fields)
                           return std::nullopt;
                       // Cut on the wall clock's own seconds, which differ from the instant's in
                       // zones whose offset is not whole minutes.
                       return reminder.addMSecs(
                           -(qint64(fields->second) * 1000 + fields->millisecond));
                   });
}

bool periodContainDate(const QDateTime& date, const QDateTime& begin, const QDateTime& end)
{
    if (!date.isValid() || !begin.isValid() || !end.isValid())
        return false;
    ThreadCalendar calendar;
    const std::optional<QDateTime> after = nextDayStart(*calendar, end);
    if (!after) {
        logCrash(QStringLiteral("periodContainDate"), calendar->errorText());
        return false;
    }
    // The begin counts to the instant, the end as a whole day: an end of 31 March at any time
    // admits everything before 1 April begins.
    return begin <= date && date < *after;
}

// The first two tests miss the case where the first period encloses the second; the last two cover
// it. Periods that share only a boundary day intersect.
bool intersectPeriod(const QDateTime& begin1, const QDateTime& end1, const QDateTime& begin2,
                     const QDateTime& end2)
{
    return periodContainDate(begin1, begin2, end2) || periodContainDate(end1, begin2, end2) ||
           periodContainDate(begin2, begin1, end1) || periodContainDate(end2, begin1, end1);
}

qint32 daysCountBetweenDate(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return 0;
    // Subtracted as doubles because the difference of two extreme qint64 values could overflow.
    const double milliseconds = double(b.toMSecsSinceEpoch()) - double(a.toMSecsSinceEpoch());
    // Counts full 24-hour spans, not changes of date, and rounds toward zero: 36 hours give 1, and
    // -36 hours give -1 when b is earlier.
    return toInt32(std::trunc(milliseconds / 86400000.0));
}

// 0 also stands for an invalid date or a failed calculation, so it does not prove that the dates
// are close.
qint32 monthsCountBetweenDate(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return 0;
    ThreadCalendar calendar;
    const std::optional<int> months = calendar->monthsBetween(a, b);
    if (!months) {
        logCrash(QStringLiteral("monthsCountBetweenDate"), calendar->errorText());
        return 0;
    }
    return *months;
}

// Compares instants with both limits included. Unlike periodContainDate(), an end at midnight does
// not take in the rest of that day.
bool beetwenBeginDate(const QDateTime& date, const QDateTime& begin, const QDateTime& end)
{
    const double seconds = datewithstring::timeInterval(date);
    return datewithstring::timeInterval(begin) <= seconds &&
           seconds <= datewithstring::timeInterval(end);
}

} // namespace dorvask::periodmethods
