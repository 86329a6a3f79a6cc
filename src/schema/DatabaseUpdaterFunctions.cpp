#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "schema/DatabaseUpdater.h"
#include "storage/BaseProvider.h"

#include <QDate>

#include <sqlite3.h>

#include <optional>

namespace dorvask {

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

std::optional<qint64> storedSeconds(const QByteArray& text)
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

void storedDateSeconds(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    sqlite3_value* value = values[0];
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_value(context, value);
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const QByteArray bytes(text, sqlite3_value_bytes(value));
        if (const std::optional<qint64> seconds = storedSeconds(bytes))
            sqlite3_result_int64(context, *seconds);
        else
            sqlite3_result_null(context);
        return;
    }
    default:
        sqlite3_result_null(context);
    }
}

void bankingRounding(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context,
                          RoundingMethods::bankingRounding(sqlite3_value_double(values[0])));
}

} // namespace

std::optional<qint64> DatabaseUpdater::secondsOfStoredDate(const QString& text)
{
    return storedSeconds(text.toUtf8());
}

QByteArray DatabaseUpdater::queryConvertDateToDouble(const char* column, bool allowNull)
{
    const QByteArray read = QByteArray("storedDateSeconds(`") + column + "`)";
    return allowNull ? "coalesce(" + read + ", 0)" : read;
}

bool DatabaseUpdater::registerMigrationFunctions()
{
    sqlite3* db = m_provider != nullptr ? m_provider->database() : nullptr;
    if (db == nullptr)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "storedDateSeconds", 1, flags, nullptr, &storedDateSeconds,
                                   nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "bankingRounding", 1, flags, nullptr, &bankingRounding,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
        logMessage(QStringLiteral("The upgrade functions could not be registered: %1")
                       .arg(QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    return true;
}

} // namespace dorvask
