#pragma once

#include <QDateTime>
#include <QString>

// The forms a date takes outside memory. An invalid QDateTime is "no date" throughout. Dates
// read back are in local time. Each thread keeps the formatters it built and builds them again
// when the device's zone or the user's region changed, so these may run on any thread and use the
// zone as it is at the call.
namespace dorvask::datewithstring {

// Whole seconds since 1970 rounded down (toward minus infinity); 0 for no date. The profile
// database stores dates this way.
[[nodiscard]] double timeInterval(const QDateTime& date);

// The date at the seconds rounded down; no date for exactly 0 and for values that are not
// finite or lie millions of years out.
[[nodiscard]] QDateTime dateWithTimeInterval(double seconds);

// "yyyy-MM-dd HH:mm:ss ZZ" in the device's zone with English digits and marks, for example
// "2013-05-01 14:30:00 +0400". The offset is in the text, so it reads back to the same second
// anywhere. Empty for no date.
[[nodiscard]] QString description(const QDateTime& date);

// Reads what description() writes: 25 characters, or 27 when the offset carries seconds (old
// dates in local mean time), and the 12-hour variant "yyyy-MM-dd hh:mm:ss a ZZ" of 28. Anything
// else, or a field out of range, is no date.
[[nodiscard]] QDateTime dateWithString(const QString& text);

// Reads a bank statement's date-time in the device's zone, whatever zone the text names. A
// bracketed suffix ("[-5:EST]") is dropped first; then the length picks the form:
//   8 "yy.MM.dd" or "yyyyMMdd", 10 "yyyy-MM-dd", 12 "yyyyMMddHHmm", 14 "yyyyMMddHHmmss",
//   18 "yyyyMMddHHmmss.SSS",
//   19 "MM/dd/yyyy HH:mm:ss", 21 or 22 the first 14 characters as "yyyyMMddHHmmss", 23 or more
//   the first 18 as "yyyyMMddHHmmss.SSS".
// Trailing zone letters in the last two forms are ignored. Anything else is no date. A
// two-digit year falls within the 80 years before and the 20 after now.
[[nodiscard]] QDateTime parseOfxDate(const QString& text);

// The caption of the days selected in the calendar control: a single day (begin and end on the
// same day in the region's short style) in the region's medium style; more days as the open
// profile's range caption fitted to 200 points, or the empty text while no profile is open.
// Empty when either date is missing.
[[nodiscard]] QString calendarDateTitle(const QDateTime& begin, const QDateTime& end);

// "March, 2013": the full name of the date's month in the interface language and its year.
// Empty for no date.
[[nodiscard]] QString calendarMonthTitle(const QDateTime& date);

} // namespace dorvask::datewithstring
