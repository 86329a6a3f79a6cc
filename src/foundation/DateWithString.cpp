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

struct OfxForm
{
    QString text;
    QString pattern;
    QLatin1String layout;
};

std::optional<OfxForm> ofxForm(const QString& whole)
{
    // A bracketed suffix holds an offset and a zone name, neither of which is used.
    const QString text = whole.left(whole.indexOf(QLatin1Char('[')));
    const qsizetype length = text.size();
    if (length == 8 && text.contains(QLatin1Char('.')))
        return OfxForm{text, QStringLiteral("yy.MM.dd"), QLatin1String("99.99.99")};
    if (length == 8)
        return OfxForm{text, QStringLiteral("yyyyMMdd"), QLatin1String("99999999")};
    if (length == 10)
        return OfxForm{text, QStringLiteral("yyyy-MM-dd"), QLatin1String("9999-99-99")};
    if (length == 14)
        return OfxForm{text, QStringLiteral("yyyyMMddHHmmss"), QLatin1String("99999999999999")};
    if (length == 18) {
        return OfxForm{text, QStringLiteral("yyyyMMddHHmmss.SSS"),
                       QLatin1String("99999999999999.999")};
    }
    if (length == 19) {
        return OfxForm{text, QStringLiteral("MM/dd/yyyy HH:mm:ss"),
                       QLatin1String("99/99/9999 99:99:99")};
    }
    // The longer forms end in a zone name; the device's zone rules instead, so only the date
    // and time before it are read.
    if (length == 21 || length == 22) {
        return OfxForm{text.left(14), QStringLiteral("yyyyMMddHHmmss"),
                       QLatin1String("99999999999999")};
    }
    if (length >= 23) {
        return OfxForm{text.left(18), QStringLiteral("yyyyMMddHHmmss.SSS"),
                       QLatin1String("99999999999999.999")};
    }
    return std::nullopt;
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

    // Read on a UTC calendar, where every wall time exists, and put the fields in the device's
    // zone afterwards: a strict local read would refuse a time inside a daylight-saving gap.
    QString error;
    const auto format =
        keptDateFormat<icu::SimpleDateFormat>(QStringLiteral("utc ") + form->pattern, [&] {
            return IcuCalendar::createDateFormat(
                form->pattern, std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone()),
                true, &error);
        });
    if (!format) {
        logCrash(QStringLiteral("parseOfxDate"), error);
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    format->set2DigitYearStart(IcuCalendar::toUDate(Clock::now().addYears(-80)), status);
    if (U_FAILURE(status)) {
        logCrash(QStringLiteral("parseOfxDate"), QString::fromLatin1(u_errorName(status)));
        return {};
    }
    const std::optional<UDate> parsed = parseWhole(*format, form->text);
    if (!parsed)
        return {};

    const QDateTime utc = IcuCalendar::fromUDate(*parsed).toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    ThreadCalendar calendar;
    return calendar
        ->dateFromFields(day.year(), day.month(), day.day(), time.hour(), time.minute(),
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
