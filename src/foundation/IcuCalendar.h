#pragma once

#include <QDateTime>
#include <QString>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace dorvask {

// A calendar: proleptic Gregorian (as QDate is), lenient, in the device's time zone and with the
// week rules of the user's region, both read when it is built. Not for sharing between threads;
// ThreadCalendar keeps one per thread for the date operations.
class IcuCalendar
{
public:
    struct Fields
    {
        int year = 0;  // 0 is 1 BC
        int month = 0; // 1-12
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        int weekday = 0; // 1 Sunday … 7 Saturday
    };

    // The device's zone and the region of the default QLocale.
    IcuCalendar();
    // Takes ownership of the zone.
    IcuCalendar(icu::TimeZone* zone, const icu::Locale& region);
    ~IcuCalendar();
    IcuCalendar(const IcuCalendar&) = delete;
    IcuCalendar& operator=(const IcuCalendar&) = delete;

    [[nodiscard]] bool isValid() const { return m_calendar != nullptr; }
    // Why the last call failed.
    [[nodiscard]] QString errorText() const { return m_error; }

    // The local fields of a valid date.
    [[nodiscard]] std::optional<Fields> fields(const QDateTime& date);

    // The local date the fields denote; values out of range carry into the next larger unit
    // (day 0 is the last day of the month before, month 13 January of the next year). Fails for
    // values beyond ±10,000,000 and for results more than a day or so outside the years 1 to
    // 9999, so stepping far out never wraps round.
    [[nodiscard]] std::optional<QDateTime> dateFromFields(qint64 year, qint64 month, qint64 day,
                                                          qint64 hour = 0, qint64 minute = 0,
                                                          qint64 second = 0,
                                                          qint64 millisecond = 0);

    // The number of days of the month the year and month denote, month numbers beyond 1-12
    // carried into the neighbouring years; the same limits as dateFromFields().
    [[nodiscard]] std::optional<int> daysInMonth(qint64 year, qint64 month);

    // The region's first day of the week, 1 Sunday … 7 Saturday.
    [[nodiscard]] std::optional<int> firstWeekday();

    // Whole months from one date to the other, negative when the second is earlier.
    [[nodiscard]] std::optional<int> monthsBetween(const QDateTime& from, const QDateTime& to);

    // The zone named by the system; falls back to what ICU detects when ICU does not know the
    // name (a POSIX rule in TZ, say).
    [[nodiscard]] static std::unique_ptr<icu::TimeZone> createDeviceTimeZone();
    [[nodiscard]] static icu::Locale regionLocale();

    // A formatter with the fixed en-US locale and a calendar like ours in the given zone. A strict
    // one refuses out-of-range fields, stray white space and partial literals. Null on failure,
    // with the reason in *error.
    [[nodiscard]] static std::unique_ptr<icu::SimpleDateFormat>
    createDateFormat(const QString& pattern, std::unique_ptr<icu::TimeZone> zone, bool strict,
                     QString* error);

    // Changes whenever the calling thread sees another device zone or region than at its last
    // call, so that what was built for the old ones can be built again. The TZ variable and the
    // default QLocale are compared at every call; the zone the system names without TZ (a file
    // in /etc, which costs several file checks to read) at most once a second.
    [[nodiscard]] static quint64 zoneAndRegionGeneration();

    [[nodiscard]] static UDate toUDate(const QDateTime& date);
    [[nodiscard]] static QDateTime fromUDate(UDate date);
    [[nodiscard]] static icu::UnicodeString toUnicode(const QString& text);
    [[nodiscard]] static QString fromUnicode(const icu::UnicodeString& text);

private:
    void fail(UErrorCode status);
    void fail(const QString& reason);
    // The local fields of an instant of a valid calendar.
    [[nodiscard]] std::optional<Fields> fieldsAt(UDate instant);
    // The count of monthsBetween() from the two months and a step or two; none when a step falls
    // outside what the calendar can answer, which then counts by ICU's own search.
    [[nodiscard]] std::optional<int> monthsBetweenFromFields(UDate from, UDate to);
    // from's wall time `months` months on, the day pinned to the target month's length: a step
    // of ICU's own month count. None on failure.
    [[nodiscard]] std::optional<UDate> monthsOn(const Fields& from, qint64 months);

    std::unique_ptr<icu::Calendar> m_calendar;
    // The same calendar, for the leap-year rule it applies.
    icu::GregorianCalendar* m_gregorian = nullptr;
    QString m_error;
};

// The calling thread's calendar for the length of one date operation. Building a calendar costs
// far more than the operations it serves, so each thread keeps one between operations and builds
// it again when the device's zone or the user's region changed since, which a change therefore
// shows at the next operation as before. A lease taken while the thread's calendar is already
// leased (an operation inside another) gets a calendar of its own.
class ThreadCalendar
{
public:
    ThreadCalendar();
    ~ThreadCalendar();
    ThreadCalendar(const ThreadCalendar&) = delete;
    ThreadCalendar& operator=(const ThreadCalendar&) = delete;

    IcuCalendar& operator*() const { return *m_calendar; }
    IcuCalendar* operator->() const { return m_calendar; }

    // Off, every lease builds a calendar of its own, as each operation once did: a check that
    // keeping them changes no result.
    static void setReuse(bool reuse);

private:
    std::unique_ptr<IcuCalendar> m_own;
    IcuCalendar* m_calendar = nullptr;
    bool m_kept = false;
};

} // namespace dorvask
