#include "foundation/DateWithString.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/datefmt.h>

#include <cmath>
#include <memory>
#include <optional>

namespace dorvask::datewithstring {

namespace {

// About three million years: beyond it the milliseconds would not fit ICU's range anyway.
constexpr double kSecondsLimit = 1e14;

const QString kTextPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss ZZ");
const QString kTwelveHourPattern = QStringLiteral("yyyy-MM-dd hh:mm:ss a ZZ");

// ICU reads digits of any script and is loose about field widths even when strict, so a text
// must first have the exact shape the program writes: '9' an ASCII digit, 's' a sign, 'a' an
// ASCII letter, anything else itself.
bool hasLayout(const QString& text, QLatin1String layout)
{
    if (text.size() != layout.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char want = layout.at(i).toLatin1();
        bool ok = false;
        switch (want) {
        case '9':
            ok = c >= u'0' && c <= u'9';
            break;
        case 's':
            ok = c == u'+' || c == u'-';
            break;
        case 'a':
            ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            break;
        default:
            ok = c == char16_t(want);
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Building a formatter costs far more than formatting or reading one date, so each thread keeps
// the ones it built until the device's zone or the user's region changes.
struct KeptDateFormats
{
    quint64 generation = 0;
    QHash<QString, std::shared_ptr<icu::DateFormat>> formats;
};

KeptDateFormats& keptDateFormats()
{
    thread_local KeptDateFormats kept;
    const quint64 generation = IcuCalendar::zoneAndRegionGeneration();
    if (kept.generation != generation) {
        kept.formats.clear();
        kept.generation = generation;
    }
    return kept;
}

// The thread's formatter of that name, built by make() when it has none; null when make() fails
// (and then tried again next time).
template <typename Format, typename Make>
std::shared_ptr<Format> keptDateFormat(const QString& name, Make&& make)
{
    KeptDateFormats& kept = keptDateFormats();
    if (const auto found = kept.formats.constFind(name); found != kept.formats.constEnd())
        return std::static_pointer_cast<Format>(*found);
    std::shared_ptr<Format> format(make().release());
    if (format)
        kept.formats.insert(name, format);
    return format;
}

// The pattern's formatter in the device's zone (strict or not), kept for the thread.
std::shared_ptr<icu::SimpleDateFormat> deviceDateFormat(const QString& pattern, bool strict,
                                                        QString* error)
{
    return keptDateFormat<icu::SimpleDateFormat>(
        (strict ? QStringLiteral("strict ") : QStringLiteral("lenient ")) + pattern, [&] {
            return IcuCalendar::createDateFormat(pattern, IcuCalendar::createDeviceTimeZone(),
                                                 strict, error);
        });
}

// The instant a whole text denotes under a strict formatter, or nothing.
std::optional<UDate> parseWhole(const icu::SimpleDateFormat& format, const QString& text)
{
    const icu::UnicodeString unicode = IcuCalendar::toUnicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(unicode, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
        return std::nullopt;
    return parsed;
}

// Where the fields of one statement date form stand; -1 for a field the form lacks.
struct OfxForm
{
    QString text;
    QLatin1String layout;
    int year = -1;
    int yearDigits = 4;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
    int millisecond = -1;
};

OfxForm dateOnly(const QString& text, QLatin1String layout, int year, int month, int day)
{
    OfxForm form{text, layout};
    form.year = year;
    form.month = month;
    form.day = day;
    return form;
}

OfxForm withTime(OfxForm form, int hour, int minute, int second)
{
    form.hour = hour;
    form.minute = minute;
    form.second = second;
    return form;
}

// "yyyyMMddHHmmss", with ".SSS" after it when milliseconds stands at 15.
OfxForm compact(const QString& text, QLatin1String layout, bool milliseconds)
{
    OfxForm form = withTime(dateOnly(text, layout, 0, 4, 6), 8, 10, 12);
    if (milliseconds)
        form.millisecond = 15;
    return form;
}

std::optional<OfxForm> ofxForm(const QString& whole)
{
    // A bracketed suffix holds an offset and a zone name, neither of which is used; some
    // banks put a space before it.
    const qsizetype bracket = whole.indexOf(QLatin1Char('['));
    const QString text = bracket < 0 ? whole : whole.left(bracket).trimmed();
    const qsizetype length = text.size();
    if (length == 8 && text.contains(QLatin1Char('.'))) {
        OfxForm form = dateOnly(text, QLatin1String("99.99.99"), 0, 3, 6);
        form.yearDigits = 2;
        return form;
    }
    if (length == 8)
        return dateOnly(text, QLatin1String("99999999"), 0, 4, 6);
    if (length == 10)
        return dateOnly(text, QLatin1String("9999-99-99"), 0, 5, 8);
    if (length == 12)
        return withTime(dateOnly(text, QLatin1String("999999999999"), 0, 4, 6), 8, 10, -1);
    if (length == 14)
        return compact(text, QLatin1String("99999999999999"), false);
    if (length == 18)
        return compact(text, QLatin1String("99999999999999.999"), true);
    if (length == 19) {
        return withTime(dateOnly(text, QLatin1String("99/99/9999 99:99:99"), 6, 0, 3), 11, 14, 17);
    }
    // The longer forms end in a zone name; the device's zone rules instead, so only the date
    // and time before it are read.
    if (length == 21 || length == 22)
        return compact(text.left(14), QLatin1String("99999999999999"), false);
    if (length >= 23)
        return compact(text.left(18), QLatin1String("99999999999999.999"), true);
    return std::nullopt;
}

// The number the ASCII digits at `at` spell; 0 for a field the form lacks.
int digitsAt(const QString& text, int at, int count)
{
    if (at < 0)
        return 0;
    int value = 0;
    for (int i = at; i < at + count; ++i)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return value;
}

// The date in one of the region's date styles, in the device's zone.
std::optional<QString> styledDate(const QDateTime& date, icu::DateFormat::EStyle style)
{
    const auto format = keptDateFormat<icu::DateFormat>(
        QStringLiteral("style %1").arg(int(style)), [style]() -> std::unique_ptr<icu::DateFormat> {
            std::unique_ptr<icu::DateFormat> made(
                icu::DateFormat::createDateInstance(style, IcuCalendar::regionLocale()));
            std::unique_ptr<icu::TimeZone> zone = IcuCalendar::createDeviceTimeZone();
            if (!made || !zone)
                return nullptr;
            made->adoptTimeZone(zone.release());
            return made;
        });
    if (!format)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(IcuCalendar::toUDate(date), text, nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return IcuCalendar::fromUnicode(text);
}

} // namespace

double timeInterval(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 msecs = date.toMSecsSinceEpoch();
    qint64 seconds = msecs / 1000;
    if (msecs % 1000 < 0)
        --seconds;
    return double(seconds);
}

QDateTime dateWithTimeInterval(double seconds)
{
    if (seconds == 0.0 || !std::isfinite(seconds))
        return {};
    const double whole = std::floor(seconds);
    if (whole > kSecondsLimit || whole < -kSecondsLimit)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(whole) * 1000);
}

QString description(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    QString error;
    const auto format = deviceDateFormat(kTextPattern, false, &error);
    if (!format) {
        logCrash(QStringLiteral("description"), error);
        return {};
    }
    icu::UnicodeString text;
    format->format(IcuCalendar::toUDate(date), text);
    return IcuCalendar::fromUnicode(text);
}

QDateTime dateWithString(const QString& text)
{
    QString pattern;
    switch (text.size()) {
    case 25:
        if (!hasLayout(text, QLatin1String("9999-99-99 99:99:99 s9999")))
            return {};
        pattern = kTextPattern;
        break;
    case 27:
        if (!hasLayout(text, QLatin1String("9999-99-99 99:99:99 s999999")))
            return {};
        pattern = kTextPattern;
        break;
    case 28:
        if (!hasLayout(text, QLatin1String("9999-99-99 99:99:99 aa s9999")))
            return {};
        pattern = kTwelveHourPattern;
        break;
    default:
        return {};
    }
    QString error;
    const auto format = deviceDateFormat(pattern, true, &error);
    if (!format) {
        logCrash(QStringLiteral("dateWithString"), error);
        return {};
    }
    const std::optional<UDate> parsed = parseWhole(*format, text);
    return parsed ? IcuCalendar::fromUDate(*parsed) : QDateTime();
}

QDateTime parseOfxDate(const QString& text)
{
    const std::optional<OfxForm> form = ofxForm(text);
    if (!form || !hasLayout(form->text, form->layout))
        return {};

    // The layout holds only ASCII digits where the fields stand, so they are read directly: a
    // strict ICU formatter cloned its number format for every field it read, a fifth of reading
    // a statement file. The fields must name a real day and time, as a strict calendar requires.
    const QString& digits = form->text;
    int year = digitsAt(digits, form->year, form->yearDigits);
    const int month = digitsAt(digits, form->month, 2);
    const int dayOfMonth = digitsAt(digits, form->day, 2);
    const QTime time(digitsAt(digits, form->hour, 2), digitsAt(digits, form->minute, 2),
                     digitsAt(digits, form->second, 2), digitsAt(digits, form->millisecond, 3));
    if (!time.isValid())
        return {};
    if (form->yearDigits == 2) {
        // Within the hundred years from 80 years ago, read on the UTC calendar.
        const QDateTime start = Clock::now().addYears(-80).toUTC();
        const int startYear = start.date().year();
        const bool ambiguous = year == startYear % 100;
        year += (startYear / 100) * 100 + (year < startYear % 100 ? 100 : 0);
        const QDate tentative(year, month, dayOfMonth);
        if (!tentative.isValid())
            return {};
        if (ambiguous && QDateTime(tentative, time, QTimeZone::utc()) < start)
            year += 100;
    }
    const QDate date(year, month, dayOfMonth);
    if (!date.isValid())
        return {};

    // Put the fields in the device's zone: a time inside a daylight-saving gap still reads.
    ThreadCalendar calendar;
    return calendar
        ->dateFromFields(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                         time.second(), time.msec())
        .value_or(QDateTime());
}

QString calendarDateTitle(const QDateTime& begin, const QDateTime& end)
{
    if (!begin.isValid() || !end.isValid())
        return {};
    const std::optional<QString> first = styledDate(begin, icu::DateFormat::kShort);
    const std::optional<QString> last = styledDate(end, icu::DateFormat::kShort);
    if (!first || !last) {
        logCrash(QStringLiteral("calendarDateTitle"), QStringLiteral("no date format"));
        return {};
    }
    if (*first == *last) {
        const std::optional<QString> day = styledDate(begin, icu::DateFormat::kMedium);
        if (!day)
            logCrash(QStringLiteral("calendarDateTitle"), QStringLiteral("no date format"));
        return day.value_or(QString());
    }
    // The calendar's title bar has room for about 200 points.
    constexpr double kTitleWidth = 200;
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    return formatters ? formatters->stringFromBeginDate(begin, end, kTitleWidth) : QString();
}

QString calendarMonthTitle(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDate day = date.toLocalTime().date();
    const QString name = Formatters::monthsArray().value(day.month() - 1);
    return QStringLiteral("%1, %2").arg(name, QString::number(day.year()));
}

} // namespace dorvask::datewithstring
