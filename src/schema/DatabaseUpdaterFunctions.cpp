/*
 * Gives migration statements two SQL functions and builds the expression that calls the date one.
 * Dates read from SQL and dates read through secondsOfStoredDate() go through the same
 * storeddate::seconds(), so both sides agree on a text. The functions belong to one connection, so
 * a step calls registerMigrationFunctions() before its first statement that uses them.
 */
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "schema/DatabaseUpdater.h"
#include "schema/StoredDateSeconds.h"
#include "storage/BaseProvider.h"

#include <sqlite3.h>

#include <optional>

namespace dorvask {

namespace {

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
        // The length is asked for after the text: sqlite3_value_text() may convert the value, and
        // the byte count has to belong to the converted form.
        const QByteArray bytes(text, sqlite3_value_bytes(value));
        if (const std::optional<qint64> seconds = storeddate::seconds(bytes))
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
    // sqlite3_value_double() reads NULL as 0, so without this branch an absent amount would be
    // stored as a real zero.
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
    return storeddate::seconds(text.toUtf8());
}

QByteArray DatabaseUpdater::queryConvertDateToDouble(const char* column, bool allowNull)
{
    // The column name becomes part of the SQL text and cannot be bound, hence the rule that only
    // names written into the program are passed.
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
