#include "foundation/IcuCalendar.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/gregocal.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace dorvask {

namespace {

// Far enough for any stepping a caller means, and small enough that ICU's own arithmetic on
// the fields cannot overflow.
constexpr qint64 kFieldLimit = 10'000'000;
// 0001-01-01 and 10000-01-01, 00:00 UTC, widened by two days so that local midnights at either
// end, and the day after the last one, still count.
constexpr double kTwoDaysMSecs = 2 * 86400000.0;
constexpr double kFirstMSecs = -62135596800000.0 - kTwoDaysMSecs;
constexpr double kEndMSecs = 253402300800000.0 + kTwoDaysMSecs;
// Years whose month lengths the calendar's leap-year rule answers as ICU's own month arithmetic
// does; ICU's instants end a little short of six million years either side.
constexpr qint64 kLeapRuleYearLimit = 5'000'000;

QString errorName(UErrorCode status)
{
    return QString::fromLatin1(u_errorName(status));
}

std::unique_ptr<icu::Calendar> makeCalendar(std::unique_ptr<icu::TimeZone> zone,
                                            const icu::Locale& region, UErrorCode& status)
{
    if (!zone) {
        status = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), region, status);
    if (U_FAILURE(status))
        return nullptr;
    // QDate counts Gregorian days back past 1582; without this ICU would switch to Julian days
    // and the two would disagree about old dates.
    calendar->setGregorianChange(U_DATE_MIN, status);
    if (U_FAILURE(status))
        return nullptr;
    calendar->setLenient(true);
    return calendar;
}

// What the calling thread last saw of the device's zone and the user's region.
struct SeenZoneAndRegion
{
    bool seen = false;
    QByteArray zoneVariable;
    QLocale region;
    QByteArray systemZoneId;
    std::chrono::steady_clock::time_point systemZoneCheckedAt;
    quint64 generation = 0;
};

SeenZoneAndRegion& seenZoneAndRegion()
{
    thread_local SeenZoneAndRegion seen;
    return seen;
}

// The calendar a thread keeps between date operations.
struct KeptThreadCalendar
{
    std::unique_ptr<IcuCalendar> calendar;
    quint64 generation = 0;
    bool leased = false;
};

KeptThreadCalendar& keptThreadCalendar()
{
    thread_local KeptThreadCalendar kept;
    return kept;
}

std::atomic<bool> reuseThreadCalendars{true};

} // namespace

IcuCalendar::IcuCalendar()
    : IcuCalendar(createDeviceTimeZone().release(), regionLocale())
{}

IcuCalendar::IcuCalendar(icu::TimeZone* zone, const icu::Locale& region)
{
    UErrorCode status = U_ZERO_ERROR;
    m_calendar = makeCalendar(std::unique_ptr<icu::TimeZone>(zone), region, status);
    if (!m_calendar)
        fail(status);
    m_gregorian = dynamic_cast<icu::GregorianCalendar*>(m_calendar.get());
}

IcuCalendar::~IcuCalendar() = default;

std::optional<IcuCalendar::Fields> IcuCalendar::fields(const QDateTime& date)
{
    if (!m_calendar) {
        fail(QStringLiteral("no calendar"));
        return std::nullopt;
    }
    if (!date.isValid()) {
        fail(QStringLiteral("no date"));
        return std::nullopt;
    }
    return fieldsAt(toUDate(date));
}

std::optional<IcuCalendar::Fields> IcuCalendar::fieldsAt(UDate instant)
{
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(instant, status);
    Fields result;
    result.year = m_calendar->get(UCAL_EXTENDED_YEAR, status);
    result.month = m_calendar->get(UCAL_MONTH, status) + 1;
    result.day = m_calendar->get(UCAL_DATE, status);
    result.hour = m_calendar->get(UCAL_HOUR_OF_DAY, status);
    result.minute = m_calendar->get(UCAL_MINUTE, status);
    result.second = m_calendar->get(UCAL_SECOND, status);
    result.millisecond = m_calendar->get(UCAL_MILLISECOND, status);
    result.weekday = m_calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) {
        fail(status);
        return std::nullopt;
    }
    return result;
}

std::optional<QDateTime> IcuCalendar::dateFromFields(qint64 year, qint64 month, qint64 day,
                                                     qint64 hour, qint64 minute, qint64 second,
                                                     qint64 millisecond)
{
    if (!m_calendar) {
        fail(QStringLiteral("no calendar"));
        return std::nullopt;
    }
    for (const qint64 value : {year, month, day, hour, minute, second, millisecond}) {
        if (value > kFieldLimit || value < -kFieldLimit) {
            fail(QStringLiteral("date out of range"));
            return std::nullopt;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->clear();
    m_calendar->set(UCAL_EXTENDED_YEAR, int32_t(year));
    m_calendar->set(UCAL_MONTH, int32_t(month - 1));
    m_calendar->set(UCAL_DATE, int32_t(day));
    m_calendar->set(UCAL_HOUR_OF_DAY, int32_t(hour));
    m_calendar->set(UCAL_MINUTE, int32_t(minute));
    m_calendar->set(UCAL_SECOND, int32_t(second));
    m_calendar->set(UCAL_MILLISECOND, int32_t(millisecond));
    const UDate result = m_calendar->getTime(status);
    if (U_FAILURE(status)) {
        fail(status);
        return std::nullopt;
    }
    if (!(result >= kFirstMSecs && result < kEndMSecs)) {
        fail(QStringLiteral("date out of range"));
        return std::nullopt;
    }
    return fromUDate(result);
}

std::optional<int> IcuCalendar::daysInMonth(qint64 year, qint64 month)
{
    if (!m_calendar) {
        fail(QStringLiteral("no calendar"));
        return std::nullopt;
    }
    if (year > kFieldLimit || year < -kFieldLimit || month > kFieldLimit || month < -kFieldLimit) {
        fail(QStringLiteral("date out of range"));
        return std::nullopt;
    }
    // ICU answers this from a copy of the whole calendar, zone included, which costs more than
    // the date operation asking. Its answer is the month's length under the calendar's own
    // leap-year rule for the year the month carries into, so ask that rule directly, within
    // years the calendar's instants reach.
    const qint64 zeroBasedMonth = month - 1;
    const qint64 carriedYears =
        zeroBasedMonth >= 0 ? zeroBasedMonth / 12 : -((11 - zeroBasedMonth) / 12);
    const qint64 monthOfYear = zeroBasedMonth - carriedYears * 12;
    const qint64 carriedYear = year + carriedYears;
    if (m_gregorian != nullptr && carriedYear >= -kLeapRuleYearLimit &&
        carriedYear <= kLeapRuleYearLimit) {
        static constexpr int kMonthLengths[2][12] = {
            {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
            {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
        const bool leap = m_gregorian->isLeapYear(int32_t(carriedYear));
        return kMonthLengths[leap ? 1 : 0][monthOfYear];
    }
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->clear();
    m_calendar->set(UCAL_EXTENDED_YEAR, int32_t(year));
    m_calendar->set(UCAL_MONTH, int32_t(month - 1));
    m_calendar->set(UCAL_DATE, 1);
    const int32_t days = m_calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status)) {
        fail(status);
        return std::nullopt;
    }
    return int(days);
}

std::optional<int> IcuCalendar::firstWeekday()
{
    if (!m_calendar) {
        fail(QStringLiteral("no calendar"));
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = m_calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status)) {
        fail(status);
        return std::nullopt;
    }
    return int(first);
}

std::optional<int> IcuCalendar::monthsBetween(const QDateTime& from, const QDateTime& to)
{
    if (!m_calendar) {
        fail(QStringLiteral("no calendar"));
        return std::nullopt;
    }
    if (!from.isValid() || !to.isValid()) {
        fail(QStringLiteral("no date"));
        return std::nullopt;
    }
    const UDate start = toUDate(from);
    const UDate target = toUDate(to);
    if (const std::optional<int> months = monthsBetweenFromFields(start, target))
        return months;
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->setTime(start, status);
    const int32_t months = m_calendar->fieldDifference(target, UCAL_MONTH, status);
    if (U_FAILURE(status)) {
        fail(status);
        return std::nullopt;
    }
    return months;
}

std::optional<UDate> IcuCalendar::monthsOn(const Fields& from, qint64 months)
{
    const std::optional<int> days = daysInMonth(from.year, qint64(from.month) + months);
    if (!days)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    m_calendar->clear();
    m_calendar->set(UCAL_EXTENDED_YEAR, from.year);
    m_calendar->set(UCAL_MONTH, int32_t(from.month - 1 + months));
    m_calendar->set(UCAL_DATE, std::min(from.day, *days));
    m_calendar->set(UCAL_HOUR_OF_DAY, from.hour);
    m_calendar->set(UCAL_MINUTE, from.minute);
    m_calendar->set(UCAL_SECOND, from.second);
    m_calendar->set(UCAL_MILLISECOND, from.millisecond);
    const UDate result = m_calendar->getTime(status);
    if (U_FAILURE(status) || !(result >= kFirstMSecs && result < kEndMSecs))
        return std::nullopt;
    return result;
}

std::optional<int> IcuCalendar::monthsBetweenFromFields(UDate from, UDate to)
{
    // ICU counts by stepping the months on from `from`, each step a whole copy of the calendar
    // to pin the day, halving its way to the largest count whose step is not past `to` (going
    // back: the smallest not before it). Steps move by whole months, so that count is the
    // months between the two dates' months or one fewer; one or two steps decide it, and a
    // step on each side of `to` confirms it.
    if (from == to)
        return 0;
    if (!(from >= kFirstMSecs && from < kEndMSecs && to >= kFirstMSecs && to < kEndMSecs))
        return std::nullopt;
    const std::optional<Fields> start = fieldsAt(from);
    const std::optional<Fields> target = fieldsAt(to);
    if (!start || !target)
        return std::nullopt;
    const qint64 apart = (qint64(target->year) - start->year) * 12 + (target->month - start->month);
    const auto stepped = [&](qint64 months) -> std::optional<UDate> {
        if (months == 0)
            return from;
        return monthsOn(*start, months);
    };
    const bool forward = from < to;
    // Not past `to` going on, not before it going back.
    const auto reaches = [&](UDate step) { return forward ? step <= to : step >= to; };
    const qint64 direction = forward ? 1 : -1;
    const std::optional<UDate> atApart = stepped(apart);
    if (!atApart)
        return std::nullopt;
    const qint64 count = reaches(*atApart) ? apart : apart - direction;
    if (count * direction < 0 || count > kFieldLimit || count < -kFieldLimit)
        return std::nullopt;
    const std::optional<UDate> atCount = count == apart ? atApart : stepped(count);
    const std::optional<UDate> beyond = stepped(count + direction);
    if (!atCount || !beyond || !reaches(*atCount) || reaches(*beyond))
        return std::nullopt;
    return int(count);
}

std::unique_ptr<icu::TimeZone> IcuCalendar::createDeviceTimeZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    std::unique_ptr<icu::TimeZone> zone;
    if (!id.isEmpty()) {
        zone.reset(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(id.constData(), int32_t(id.size())))));
    }
    if (!zone || *zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::detectHostTimeZone());
    return zone;
}

icu::Locale IcuCalendar::regionLocale()
{
    // A session without a language (LANG=C) names the "C" locale, which ICU reads as POSIX:
    // amounts without grouping and with a space after the sign. English as the program shows
    // it elsewhere is the better guess.
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return icu::Locale("en", "US");
    return icu::Locale(locale.name().toLatin1().constData());
}

std::unique_ptr<icu::SimpleDateFormat>
IcuCalendar::createDateFormat(const QString& pattern, std::unique_ptr<icu::TimeZone> zone,
                              bool strict, QString* error)
{
    const icu::Locale english("en", "US");
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), english, status);
    std::unique_ptr<icu::Calendar> calendar;
    if (U_SUCCESS(status))
        calendar = makeCalendar(std::move(zone), english, status);
    if (U_FAILURE(status) || !calendar) {
        if (error)
            *error = errorName(status);
        return nullptr;
    }
    format->adoptCalendar(calendar.release());
    if (strict) {
        // After the calendar is in place: this makes the calendar itself strict too.
        format->setLenient(false);
        format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
        format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    }
    if (U_FAILURE(status)) {
        if (error)
            *error = errorName(status);
        return nullptr;
    }
    return format;
}

quint64 IcuCalendar::zoneAndRegionGeneration()
{
    // The system's zone without TZ is read from files whose checks cost more than the date
    // operations themselves; a change there is rare enough to show within a second.
    constexpr auto kSystemZoneCheckInterval = std::chrono::seconds(1);
    SeenZoneAndRegion& seen = seenZoneAndRegion();
    const QByteArray zoneVariable = qgetenv("TZ");
    const QLocale region;
    const auto now = std::chrono::steady_clock::now();
    bool changed = !seen.seen || zoneVariable != seen.zoneVariable || region != seen.region;
    if (changed || now - seen.systemZoneCheckedAt >= kSystemZoneCheckInterval) {
        const QByteArray systemZoneId = QTimeZone::systemTimeZoneId();
        changed = changed || systemZoneId != seen.systemZoneId;
        seen.systemZoneId = systemZoneId;
        seen.systemZoneCheckedAt = now;
    }
    if (changed) {
        seen.seen = true;
        seen.zoneVariable = zoneVariable;
        seen.region = region;
        ++seen.generation;
    }
    return seen.generation;
}

UDate IcuCalendar::toUDate(const QDateTime& date)
{
    return UDate(date.toMSecsSinceEpoch());
}

QDateTime IcuCalendar::fromUDate(UDate date)
{
    // ICU keeps its instants within about ±1.8e17 ms, well inside qint64.
    constexpr double kLimit = 1e18;
    if (!std::isfinite(date) || date > kLimit || date < -kLimit)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date)));
}

icu::UnicodeString IcuCalendar::toUnicode(const QString& text)
{
    if (text.size() > std::numeric_limits<int32_t>::max())
        return {};
    // Not utf16(): on a literal it reallocates the string in place to add a terminator,
    // which races when threads share one constant pattern. The length is passed anyway.
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.constData()),
                              int32_t(text.size()));
}

QString IcuCalendar::fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

ThreadCalendar::ThreadCalendar()
{
    KeptThreadCalendar& kept = keptThreadCalendar();
    if (reuseThreadCalendars.load(std::memory_order_relaxed) && !kept.leased) {
        const quint64 generation = IcuCalendar::zoneAndRegionGeneration();
        // A calendar that could not be built is tried again, as a fresh one would be.
        if (!kept.calendar || kept.generation != generation || !kept.calendar->isValid()) {
            kept.calendar = std::make_unique<IcuCalendar>();
            kept.generation = generation;
        }
        kept.leased = true;
        m_kept = true;
        m_calendar = kept.calendar.get();
        return;
    }
    m_own = std::make_unique<IcuCalendar>();
    m_calendar = m_own.get();
}

ThreadCalendar::~ThreadCalendar()
{
    if (m_kept)
        keptThreadCalendar().leased = false;
}

void ThreadCalendar::setReuse(bool reuse)
{
    reuseThreadCalendars.store(reuse, std::memory_order_relaxed);
    KeptThreadCalendar& kept = keptThreadCalendar();
    if (!reuse && !kept.leased)
        kept.calendar.reset();
}

void IcuCalendar::fail(UErrorCode status)
{
    m_error = errorName(status);
}

void IcuCalendar::fail(const QString& reason)
{
    m_error = reason;
}

} // namespace dorvask
