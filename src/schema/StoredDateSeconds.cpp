#include "schema/StoredDateSeconds.h"

#include "foundation/DateWithString.h"

#include <QDate>
#include <QDateTime>

namespace dorvask::storeddate {

namespace {

// Days from 1970-01-01 to the Julian day number of that date.
constexpr qint64 kUnixEpochJulianDay = 2440588;

std::optional<int> digits(const char* text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss" with the hour already on the 24-hour clock, and "+hhmm" at offsetAt.
std::optional<qint64> secondsOf(const char* text, int hour, int offsetAt)
{
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    const auto offsetHours = digits(text, offsetAt + 1, 2);
    const auto offsetMinutes = digits(text, offsetAt + 3, 2);
    const char sign = text[offsetAt];
    if (!year || !month || !day || !minute || !second || !offsetHours || !offsetMinutes ||
        text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        (sign != '+' && sign != '-') || hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    const qint64 offset = qint64(*offsetHours) * 3600 + qint64(*offsetMinutes) * 60;
    const qint64 local = (date.toJulianDay() - kUnixEpochJulianDay) * 86400 + qint64(hour) * 3600 +
                         qint64(*minute) * 60 + *second;
    return sign == '+' ? local - offset : local + offset;
}

// The two forms nearly every stored date has are read by hand: the date reader builds a
// formatter for every call, which an upgrade of a hundred thousand rows cannot afford.
std::optional<qint64> quickSeconds(const QByteArray& text)
{
    const char* data = text.constData();
    if (text.size() == 25) {
        const auto hour = digits(data, 11, 2);
        return hour ? secondsOf(data, *hour, 20) : std::nullopt;
    }
    if (text.size() == 28 && data[19] == ' ' && data[22] == ' ') {
        const auto hour = digits(data, 11, 2);
        if (!hour || *hour < 1 || *hour > 12)
            return std::nullopt;
        const QByteArray marker = text.mid(20, 2).toUpper();
        // On the 12-hour clock 12 AM is the first hour of the day and 12 PM noon.
        int clock = *hour % 12;
        if (marker == "PM")
            clock += 12;
        else if (marker != "AM")
            return std::nullopt;
        return secondsOf(data, clock, 23);
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> seconds(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<qint64> quick = quickSeconds(text))
        return quick;
    // A date an earlier upgrade already turned into seconds, kept as text.
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    if (isNumber)
        return number;
    const QDateTime date = datewithstring::dateWithString(QString::fromUtf8(text));
    if (!date.isValid())
        return std::nullopt;
    return date.toSecsSinceEpoch();
}

} // namespace dorvask::storeddate
