/*
 * Turns amounts, dates and periods into display text in the user's region, using one ICU number
 * formatter and one ICU date formatter per Formatters object. The constructor prepares both, and a
 * set-up failure is kept as text until a call needs that formatter. The public calls that use a
 * formatter go through guarded(), which holds its mutex, runs the composing code and turns a
 * failure into a log entry and an empty text. A separate process-wide slot refers to the open
 * profile's Formatters without owning it.
 */
#include "foundation/Formatters.h"

#include "foundation/DateWithString.h"
#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/gregocal.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>

namespace dorvask {

namespace {

// Both a ceiling for the digits shown and the upper bound for the minimum taken from the region's
// style.
constexpr int kMaximumFractionDigits = 2;
// Below half a cent an amount rounds to zero under any rounding mode.
constexpr double kSmallestShownAmount = 0.005;
// The increment amounts have always been formatted with. It is finer than the last digit shown,
// so ICU drops it and half-even rounding to the cent decides the text.
constexpr double kRoundingIncrement = double(0.0001f);

// Twenty days back from 31 December is safely inside the week-numbering year that carries the
// calendar year's number; 31 December itself may already count as week 1 of the next year.
constexpr qint64 kYearCaptionLeadSeconds = 20 * 86400;
// At or below these widths a range is written in the short style, above them in the medium one.
// The resulting text itself is not measured.
constexpr double kRangeMediumFromWidth = 250;
constexpr double kFilterRangeMediumFromWidth = 300;

// In calendar order with January at index 0, because monthName() looks a month up by its number
// minus one.
constexpr std::array<const char*, 12> kMonthKeys = {
    "JanuaryTitle",   "FebruaryTitle", "MarchTitle",    "AprilTitle",
    "MayTitle",       "JuneTitle",     "JulyTitle",     "AugustTitle",
    "SeptemberTitle", "OctoberTitle",  "NovemberTitle", "DecemberTitle"};
constexpr std::array<const char*, 12> kShortMonthKeys = {
    "JanuaryTitleShort",   "FebruaryTitleShort", "MarchTitleShort",    "AprilTitleShort",
    "MayTitleShort",       "JuneTitleShort",     "JulyTitleShort",     "AugustTitleShort",
    "SeptemberTitleShort", "OctoberTitleShort",  "NovemberTitleShort", "DecemberTitleShort"};

// The values index both kIcuStyles and datePatterns, so they must stay consecutive from 0 and in
// the same order as kIcuStyles.
enum DateStyle : int
{
    ShortStyle = 0,
    MediumStyle,
    LongStyle,
    FullStyle,
    DateStyleCount
};

constexpr std::array<icu::DateFormat::EStyle, DateStyleCount> kIcuStyles = {
    icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong,
    icu::DateFormat::kFull};

const icu::UnicodeString kDayPattern(u"dd");
// The week-numbering year, as week-based captions count years.
const icu::UnicodeString kWeekYearPattern(u"YYYY");

QString icuErrorName(UErrorCode status)
{
    return QString::fromLatin1(u_errorName(status));
}

QStringList namesOf(const std::array<const char*, 12>& keys)
{
    QStringList names;
    names.reserve(int(keys.size()));
    for (const char* key : keys)
        names.append(Strings::text(key));
    return names;
}

// An invalid date has month 0 in Qt, which would index before the start of the tables; it gives an
// empty name instead.
QString monthName(const QDateTime& date, bool shortName)
{
    const int month = date.toLocalTime().date().month();
    if (month < 1 || month > 12)
        return {};
    return Strings::text(shortName ? kShortMonthKeys[month - 1] : kMonthKeys[month - 1]);
}

// The calendar year in local time, unlike kWeekYearPattern, which counts by weeks and can differ
// around New Year.
QString yearNumber(const QDateTime& date)
{
    return QString::number(date.toLocalTime().date().year());
}

// "September 2013"
QString monthYear(const QDateTime& date, bool shortName)
{
    return QStringLiteral("%1 %2").arg(monthName(date, shortName), yearNumber(date));
}

bool fitsWidth(const QString& text, double width)
{
    // Without a GUI application there is no font to measure with, and nothing draws the text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    return QFontMetricsF(QGuiApplication::font()).horizontalAdvance(text) <= width;
}

// True when begin is exactly the month's start and end is either the value endPeriodDateFor()
// gives for that month or the end of that same day. Callers may thus close a month in either way.
bool isWholeMonth(const QDateTime& begin, const QDateTime& end)
{
    using namespace periodmethods;
    if (begin != beginPeriodDate(begin, kCalendarUnitMonth))
        return false;
    // A month's last day may be 23 or 25 hours long, so its last second is found on the
    // calendar rather than a fixed day's length after midnight.
    const QDateTime lastDay = endPeriodDateFor(begin, kCalendarUnitMonth);
    const double endSeconds = datewithstring::timeInterval(end);
    return endSeconds == datewithstring::timeInterval(lastDay) ||
           endSeconds == datewithstring::timeInterval(endDayDate(lastDay));
}

// Stricter than isWholeMonth(): both ends must equal the computed bounds of the year, and no
// second form of the end is accepted.
bool isWholeYear(const QDateTime& begin, const QDateTime& end)
{
    using namespace periodmethods;
    return begin == beginPeriodDate(begin, kCalendarUnitYear) &&
           end == endPeriodDateFor(begin, kCalendarUnitYear);
}

// The weak pointer means the slot never keeps a Formatters alive; whoever opened the profile must
// hold the shared pointer. The mutex covers reading and replacing that pointer, not the
// formatters' own work.
struct SlotOfOpenProfile
{
    QMutex mutex;
    std::weak_ptr<Formatters> formatters;
};

SlotOfOpenProfile& openProfileSlot()
{
    static SlotOfOpenProfile slot;
    return slot;
}

} // namespace

// The number half and the date half have separate locks, so an amount and a date can be formatted
// at the same time. Within one half, the ICU formatter is reconfigured on each use, so nothing may
// touch it without that half's lock.
struct Formatters::Private
{
    using Text = std::optional<QString>;

    void setUpNumber(const icu::Locale& region);
    void setUpDate(const icu::Locale& region);

    // Both run with the lock of their formatter held; on failure they leave the reason in that
    // formatter's error text and answer nothing.
    Text amount(double value, const QString& symbol, bool shortForm);
    Text date(const QDateTime& when, const icu::UnicodeString& pattern);
    Text date(const QDateTime& when, DateStyle style) { return date(when, datePatterns[style]); }
    Text range(const QDateTime& begin, const QDateTime& end, DateStyle style);

    // Holds the lock from the first setting to the finished text, so no other thread can
    // reconfigure the formatter in between.
    template <typename Compose>
    QString guarded(QMutex& mutex, QString& error, const char* operation, Compose&& compose)
    {
        QMutexLocker lock(&mutex);
        // Cleared first, so that a failure is never logged with the reason left by an earlier
        // call.
        error.clear();
        Text text;
        try {
            text = compose();
        } catch (const std::exception& exception) {
            error = QString::fromLocal8Bit(exception.what());
        }
        // Only a missing value counts as a failure. A composed text that is empty, as for an
        // invalid date, is returned without a log entry.
        if (!text) {
            logCrash(QLatin1String(operation), error);
            return {};
        }
        return *text;
    }

    QMutex numberMutex;
    QString numberError;
    std::unique_ptr<icu::DecimalFormat> numberFormat;
    std::unique_ptr<icu::DecimalFormatSymbols> regionSymbols;
    int styleMinimumFractionDigits = kMaximumFractionDigits;
    // Has no value until the first amount is formatted, so that call always installs its symbol,
    // even when the symbol is empty.
    std::optional<QString> appliedSymbol;
    // Kept apart from numberError, which guarded() clears at the start of each call; the reason
    // for a failed set-up has to outlast that. dateSetUpError does the same for dates.
    QString numberSetUpError;

    QMutex dateMutex;
    QString dateError;
    std::unique_ptr<icu::SimpleDateFormat> dateFormat;
    std::array<icu::UnicodeString, DateStyleCount> datePatterns;
    icu::UnicodeString shortDateTimePattern;
    icu::UnicodeString mediumDateTimePattern;
    QByteArray appliedZoneId;
    QString dateSetUpError;
};

void Formatters::Private::setUpNumber(const icu::Locale& region)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> created(
        icu::NumberFormat::createInstance(region, UNUM_CURRENCY, status));
    // The currency settings used later exist only on DecimalFormat, so another kind of formatter
    // is treated as a set-up failure.
    auto* decimal = U_SUCCESS(status) ? dynamic_cast<icu::DecimalFormat*>(created.get()) : nullptr;
    if (!decimal || !decimal->getDecimalFormatSymbols()) {
        numberSetUpError = U_FAILURE(status) ? icuErrorName(status)
                                             : QStringLiteral("no currency format for the region");
        return;
    }
    // decimal points to the same object as created, so ownership is let go here and taken up on
    // the next line; otherwise it would be deleted twice.
    created.release();
    numberFormat.reset(decimal);
    // An untouched copy of the region's symbols. amount() starts from it at each change of symbol,
    // so nothing of the previous symbol carries over.
    regionSymbols =
        std::make_unique<icu::DecimalFormatSymbols>(*decimal->getDecimalFormatSymbols());
    // The region's usual number of decimals, held to 0 to 2: a currency without a minor unit, such
    // as the yen, keeps 0, and one with three decimals is cut to 2.
    styleMinimumFractionDigits =
        std::clamp(decimal->getMinimumFractionDigits(), 0, kMaximumFractionDigits);
}

void Formatters::Private::setUpDate(const icu::Locale& region)
{
    // The region's styles as patterns, so that one formatter can take each in turn.
    for (int style = 0; style < DateStyleCount; ++style) {
        // A style that ICU cannot supply as a SimpleDateFormat leaves its pattern empty. Only
        // texts in that style then fail, in date(), while the others still work.
        std::unique_ptr<icu::DateFormat> styled(
            icu::DateFormat::createDateInstance(kIcuStyles[style], region));
        if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get()))
            simple->toPattern(datePatterns[style]);
    }
    std::unique_ptr<icu::DateFormat> styled(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kShort, icu::DateFormat::kShort, region));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get()))
        simple->toPattern(shortDateTimePattern);
    std::unique_ptr<icu::DateFormat> medium(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, region));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(medium.get()))
        simple->toPattern(mediumDateTimePattern);

    UErrorCode status = U_ZERO_ERROR;
    // The day pattern is just something to construct with; date() applies the wanted pattern
    // before each use.
    auto format = std::make_unique<icu::SimpleDateFormat>(kDayPattern, region, status);
    if (U_FAILURE(status)) {
        dateSetUpError = icuErrorName(status);
        return;
    }
    // Periods are computed on a Gregorian calendar that runs back past 1582, as QDate does;
    // the captions must name the same days.
    std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
    if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
        gregorian->setGregorianChange(U_DATE_MIN, status);
        if (U_FAILURE(status)) {
            dateSetUpError = icuErrorName(status);
            return;
        }
    }
    // The formatter takes ownership of the calendar. dateFormat is set only after this, so a
    // failure above leaves it null and date() reports the stored reason.
    format->adoptCalendar(calendar.release());
    dateFormat = std::move(format);
}

// Formats one amount; the caller must hold numberMutex. Ties go to the even cent, so 0.125 gives
// 0.12 and 0.375 gives 0.38, with the region's separators and the symbol added.
Formatters::Private::Text Formatters::Private::amount(double value, const QString& symbol,
                                                      bool shortForm)
{
    if (!numberFormat) {
        numberError = numberSetUpError;
        return std::nullopt;
    }
    // Every setting is made again on each call, so no text depends on the call before it; the
    // symbols are only rebuilt when the symbol changes, which makes the common case cheap.
    if (appliedSymbol != symbol) {
        icu::DecimalFormatSymbols symbols(*regionSymbols);
        symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                          IcuCalendar::toUnicode(symbol));
        numberFormat->setDecimalFormatSymbols(symbols);
        appliedSymbol = symbol;
    }
    numberFormat->setMaximumFractionDigits(kMaximumFractionDigits);
    // With no minimum, the short form drops trailing zeros: 12.00 becomes 12 and 12.50 becomes
    // 12.5, where a style with two decimals keeps both.
    numberFormat->setMinimumFractionDigits(shortForm ? 0 : styleMinimumFractionDigits);
    numberFormat->setRoundingIncrement(kRoundingIncrement);
    numberFormat->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);

    // An amount that rounds away to nothing shows no sign: nobody owes "-$0.00".
    if (std::fabs(value) < kSmallestShownAmount)
        value = 0.0;

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    numberFormat->format(value, text, nullptr, status);
    if (U_FAILURE(status)) {
        numberError = icuErrorName(status);
        return std::nullopt;
    }
    // An empty symbol leaves the space that stood beside it.
    return IcuCalendar::fromUnicode(text).trimmed();
}

// Formats one moment with one pattern; the caller must hold dateMutex. The missing formatter and
// the empty pattern are checked first, so a region that could not be set up gives a logged reason
// instead of a crash.
Formatters::Private::Text Formatters::Private::date(const QDateTime& when,
                                                    const icu::UnicodeString& pattern)
{
    if (!dateFormat) {
        dateError = dateSetUpError;
        return std::nullopt;
    }
    if (pattern.isEmpty()) {
        dateError = QStringLiteral("no date pattern for the region");
        return std::nullopt;
    }
    // The zone is the device's at the call, as the period algebra sees it; a profile stays
    // open across a change of zone.
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    // The zone is rebuilt only when its ID has changed, or at the first call, when none has been
    // applied yet.
    if (appliedZoneId.isEmpty() || zoneId != appliedZoneId) {
        std::unique_ptr<icu::TimeZone> zone = IcuCalendar::createDeviceTimeZone();
        if (!zone) {
            dateError = QStringLiteral("no device time zone");
            return std::nullopt;
        }
        dateFormat->adoptTimeZone(zone.release());
        // Recorded only after the zone is in place, so a failed creation is tried again on the
        // next call.
        appliedZoneId = zoneId;
    }
    dateFormat->applyPattern(pattern);

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    dateFormat->format(IcuCalendar::toUDate(when), text, nullptr, status);
    if (U_FAILURE(status)) {
        dateError = icuErrorName(status);
        return std::nullopt;
    }
    return IcuCalendar::fromUnicode(text);
}

// Both dates are formatted under the one lock the caller holds. If either fails, the whole range
// fails and date() has already left the reason in dateError.
Formatters::Private::Text Formatters::Private::range(const QDateTime& begin, const QDateTime& end,
                                                     DateStyle style)
{
    const Text first = date(begin, style);
    if (!first)
        return std::nullopt;
    const Text last = date(end, style);
    if (!last)
        return std::nullopt;
    return QStringLiteral("%1 - %2").arg(*first, *last);
}

// The region is read once, here, so a later change of region shows only in a new Formatters; the
// time zone, in contrast, is checked at each date. The two set-ups are independent: if one fails,
// the other half still works.
Formatters::Formatters()
    : d(std::make_unique<Private>())
{
    const icu::Locale region = IcuCalendar::regionLocale();
    d->setUpNumber(region);
    d->setUpDate(region);
}

Formatters::~Formatters() = default;

QString Formatters::currencyRoundingString(double value, const QString& symbol) const
{
    return d->guarded(d->numberMutex, d->numberError, "currencyRoundingString",
                      [&] { return d->amount(value, symbol, false); });
}

QString Formatters::currencyRoundingShortString(double value, const QString& symbol) const
{
    return d->guarded(d->numberMutex, d->numberError, "currencyRoundingShortString",
                      [&] { return d->amount(value, symbol, true); });
}

// The names come from the program's own string table rather than from ICU and are looked up on
// each call, so no lock is needed.
QStringList Formatters::monthsArray()
{
    return namesOf(kMonthKeys);
}

QStringList Formatters::shortMonthArray()
{
    return namesOf(kShortMonthKeys);
}

QString Formatters::shortDateTimeString(const QDateTime& date) const
{
    // An invalid date is an ordinary empty answer. It is returned before guarded(), so it neither
    // takes the lock nor writes to the log.
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "shortDateTimeString",
                      [&] { return d->date(date, d->shortDateTimePattern); });
}

QString Formatters::mediumDateTimeString(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "mediumDateTimeString",
                      [&] { return d->date(date, d->mediumDateTimePattern); });
}

QString Formatters::shortDateString(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "shortDateString",
                      [&] { return d->date(date, ShortStyle); });
}

QString Formatters::mediumDateNoTimeString(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "mediumDateNoTimeString",
                      [&] { return d->date(date, MediumStyle); });
}

QString Formatters::longDateNoTimeString(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "longDateNoTimeString",
                      [&] { return d->date(date, LongStyle); });
}

// The day of the month always has two digits, so the fifth gives "05" in regions with Western
// digits.
QString Formatters::dayString(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "dayString",
                      [&] { return d->date(date, kDayPattern); });
}

// Names a period by the most compact caption that describes it: a single day, a whole month, a
// whole year, and otherwise a range. The tests run in that order, and a period that misses a
// month's or year's exact bounds falls through to the range.
QString Formatters::stringFromBeginDate(const QDateTime& begin, const QDateTime& end,
                                        double width) const
{
    if (!begin.isValid() || !end.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "stringFromBeginDate", [&]() -> Private::Text {
        if (periodmethods::calendarDate(begin) == periodmethods::calendarDate(end)) {
            const Private::Text full = d->date(end, FullStyle);
            // A failed text is passed on as it is, so guarded() logs it; there is nothing to
            // measure. If the full date is too wide, the short one is used without measuring it.
            if (!full || fitsWidth(*full, width))
                return full;
            return d->date(end, ShortStyle);
        }
        // Three steps down in width: full month name with year, short name with year, then the
        // short name alone, which is returned even if it is still too wide.
        if (isWholeMonth(begin, end)) {
            const QString full = monthYear(begin, false);
            if (fitsWidth(full, width))
                return full;
            const QString shortened = monthYear(begin, true);
            if (fitsWidth(shortened, width))
                return shortened;
            return monthName(begin, true);
        }
        // For an end on 31 December 2013, twenty days back is 11 December, and the caption is
        // 2013. Taken directly, the 31st, a Tuesday, falls in week 1 of 2014 and could give the
        // wrong year.
        if (isWholeYear(begin, end))
            return d->date(end.addSecs(-kYearCaptionLeadSeconds), kWeekYearPattern);
        return d->range(begin, end, width <= kRangeMediumFromWidth ? ShortStyle : MediumStyle);
    });
}

// Here the caller names the kind of period, and the dates are not checked against it. Year and day
// captions use only end and the month caption only begin, so the other date may be invalid. The
// width matters only for the range in the default case.
QString Formatters::stringFromBeginDate(const QDateTime& begin, const QDateTime& end,
                                        int filtrPeriod, double width,
                                        bool /*withoutFilterPeiodString*/) const
{
    return d->guarded(d->dateMutex, d->dateError, "stringFromBeginDate", [&]() -> Private::Text {
        switch (filtrPeriod) {
        case FilterPeriodYear:
            if (!end.isValid())
                return QString();
            return d->date(end.addSecs(-kYearCaptionLeadSeconds), kWeekYearPattern);
        case FilterPeriodMonth:
            // The month stands alone, without its year and without being fitted to the width,
            // unlike the whole-month caption of the other overload.
            return begin.isValid() ? monthName(begin, false) : QString();
        case FilterPeriodDay:
            // The empty text returned here is a value, not a failure, so guarded() does not log
            // it.
            if (!end.isValid())
                return QString();
            return d->date(end, FullStyle);
        default:
            if (!begin.isValid() || !end.isValid())
                return QString();
            return d->range(begin, end,
                            width <= kFilterRangeMediumFromWidth ? ShortStyle : MediumStyle);
        }
    });
}

// The short form is the day itself in the region's short style; the long form names only its month
// and year, such as "September 2013".
QString Formatters::stringForFirstOrEndDate(const QDateTime& date, bool isShort) const
{
    if (!date.isValid())
        return {};
    return d->guarded(d->dateMutex, d->dateError, "stringForFirstOrEndDate",
                      [&]() -> Private::Text {
                          if (isShort)
                              return d->date(date, ShortStyle);
                          return monthYear(date, false);
                      });
}

// Null when no formatters were set or their last owner has let go. Otherwise the returned pointer
// keeps them alive for the caller, even if the profile closes meanwhile.
std::shared_ptr<Formatters> Formatters::openProfileFormatters()
{
    SlotOfOpenProfile& slot = openProfileSlot();
    QMutexLocker lock(&slot.mutex);
    return slot.formatters.lock();
}

void Formatters::setOpenProfileFormatters(const std::shared_ptr<Formatters>& formatters)
{
    SlotOfOpenProfile& slot = openProfileSlot();
    QMutexLocker lock(&slot.mutex);
    // Stored as a weak reference, so the caller must keep its own pointer. Passing null empties
    // the slot.
    slot.formatters = formatters;
}

} // namespace dorvask
