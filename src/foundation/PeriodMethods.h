#pragma once

#include <QDateTime>
#include <QtGlobal>

// The date and period algebra behind every period the user sees and every repetition of a
// planned transaction. All of it works on the device's calendar in the device's time zone and
// with the user's region (the default QLocale); "now" is Clock::now(). Results are local. Each
// thread keeps its own calendar between calls and builds it again when the zone or the region
// changed, so these may run on any thread and a change shows at the next call (one the system
// makes to its own zone, without TZ, within a second).
//
// A period is a begin, the first instant of its first day, and an end date, midnight of its last
// day. A date belongs to it from the begin up to the end of that last calendar day, so days of
// 23 or 25 hours are whole.
//
// Stepping by months or years is either clamped (the day of month becomes the target month's
// last day when it does not fit: 31 January + 1 month = 28 February) or carried (the overflow
// runs into the next month: 31 January + 1 month = 3 March); each operation keeps its own kind.
// "Time kept" keeps the hour, minute and second and drops the fraction of a second.
//
// A date operation given no date (an invalid QDateTime) answers no date; one given a unit it does
// not know answers its date unchanged; one whose result would fall outside the years 1 to 9999
// also answers its date unchanged, so occurrence loops see that the date stopped advancing.
namespace dorvask::periodmethods {

using CalendarUnit = quint32;
inline constexpr CalendarUnit kCalendarUnitYear = 4;
inline constexpr CalendarUnit kCalendarUnitMonth = 8;
inline constexpr CalendarUnit kCalendarUnitDay = 16;
inline constexpr CalendarUnit kCalendarUnitWeek = 256;
// What callers pass when they have no unit; any other value not above means the same.
inline constexpr CalendarUnit kCalendarUnitNone = 2147483647;

// Midnight of now.
[[nodiscard]] QDateTime today();
[[nodiscard]] QDateTime defaultDayBeginDate();
// Midnight of the region's first weekday on or before today.
[[nodiscard]] QDateTime defaultWeekBeginDate();
[[nodiscard]] QDateTime defaultMonthBeginDate();
[[nodiscard]] QDateTime defaultYearBeginDate();
// The end dates of the current week, month and year.
[[nodiscard]] QDateTime defaultWeekEndDate();
[[nodiscard]] QDateTime defaultMonthEndDate();
[[nodiscard]] QDateTime defaultYearEndDate();

// Midnight of the first day of the year, month, week or day that holds the date.
[[nodiscard]] QDateTime beginPeriodDate(const QDateTime& date, CalendarUnit unit);
// Midnight of the date's day one unit (a week is 7 days) on or back, carried.
[[nodiscard]] QDateTime nextPeriodDate(const QDateTime& date, CalendarUnit unit);
[[nodiscard]] QDateTime previuosPeriodDate(const QDateTime& date, CalendarUnit unit);
// The end date of the one-unit span that starts on the date's day: midnight of the day before
// nextPeriodDate(). For a day, midnight of the date. 15 January, month: 14 February.
[[nodiscard]] QDateTime endPeriodDateFor(const QDateTime& date, CalendarUnit unit);
// Midnight of the last day of the date's calendar month.
[[nodiscard]] QDateTime monthEndDate(const QDateTime& date);

// One unit on, carried, time kept.
[[nodiscard]] QDateTime nextDate(const QDateTime& date, CalendarUnit unit);
// count units back, time kept: years carried, months clamped.
[[nodiscard]] QDateTime prevDate(const QDateTime& date, CalendarUnit unit, qint32 count);
// countPeriod units on, time kept: years and months clamped.
[[nodiscard]] QDateTime intelectualNextDate(const QDateTime& date, CalendarUnit unit,
                                            qint32 countPeriod);
// monts months on (back when negative), clamped, time kept.
[[nodiscard]] QDateTime dateByAddingMonths(const QDateTime& date, qint32 monts);
// Midnight of the day days calendar days on.
[[nodiscard]] QDateTime dateByAddingDays(const QDateTime& date, qint32 days);
// days calendar days on, time kept: across a daylight-saving change the wall time stays.
[[nodiscard]] QDateTime dateByAddingDaysWithSec(const QDateTime& date, qint32 days);

// Midnight of the date.
[[nodiscard]] QDateTime calendarDate(const QDateTime& date);
// The last second of the date's day: one second before the next day's midnight.
[[nodiscard]] QDateTime endDayDate(const QDateTime& date);
// The date's day at the wall time of now (whole seconds).
[[nodiscard]] QDateTime dateFromCalendarDate(const QDateTime& date);
// The reminder instant of a due date: the lead of the user default "notifiedSettings" (0: 7 days,
// 1: 5, 2: 3, 3: 1, anything else none) taken off in seconds, so across a daylight-saving change
// the reminder moves by an hour of wall time; then cut to the minute.
[[nodiscard]] QDateTime dateByAddingSettingsDays(const QDateTime& date);

// True when begin <= date and date is before the start of the calendar day after end's day.
// False when any of the three is no date.
[[nodiscard]] bool periodContainDate(const QDateTime& date, const QDateTime& begin,
                                     const QDateTime& end);
// True when the periods overlap: either's begin or end date lies in the other.
[[nodiscard]] bool intersectPeriod(const QDateTime& begin1, const QDateTime& end1,
                                   const QDateTime& begin2, const QDateTime& end2);
// (b - a) in days of 86,400 s, truncated toward zero; 0 when either is no date.
[[nodiscard]] qint32 daysCountBetweenDate(const QDateTime& a, const QDateTime& b);
// Whole calendar months from a to b, negative when b is earlier; 0 when either is no date.
[[nodiscard]] qint32 monthsCountBetweenDate(const QDateTime& a, const QDateTime& b);
// begin <= date <= end on whole seconds since 1970 (no date counts as 0), with no extension of
// the end.
[[nodiscard]] bool beetwenBeginDate(const QDateTime& date, const QDateTime& begin,
                                    const QDateTime& end);

} // namespace dorvask::periodmethods
