/*
 * Wraps SQLite's bind and column calls with guards against null handles and turns its memory
 * failures into a log entry and an alert. The binders pass SQLite's result on or swallow it, and
 * the text readers go through one shared path that tells a NULL column from a failed conversion.
 * Failures run from reportFailure to the log first and then to the main thread, where the open
 * profile's provider shows the alert. No state is kept between calls.
 */
#include "storage/SqliteFunctions.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringDecoder>

#include <sqlite3.h>

#include <exception>

namespace dorvask {

namespace {

void alertOpenProfile()
{
    // The provider is looked up when this runs, not when it is queued, so a profile closed in
    // between simply shows nothing.
    const auto showOnce = [] {
        if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider())
            provider->showDatabaseErrorAlertOnce();
    };
    if (isMainThread()) {
        showOnce();
        return;
    }
    // Taking the provider on the main thread keeps its last release there too.
    if (QCoreApplication::instance() != nullptr)
        onMain(showOnce);
}

void reportFailure(const char* operation, const QString& description)
{
    // Logged before the alert, because the alert may not appear at all: it needs an open profile
    // and, off the main thread, a running application object.
    logCrash(QLatin1String(operation), description);
    alertOpenProfile();
}

void reportException(const char* operation, const std::exception& e)
{
    reportFailure(operation, QString::fromUtf8(e.what()));
}

// Empty but not null, for callers that tell "none" from "empty".
QString emptyText()
{
    return QString(QLatin1String(""));
}

bool readable(sqlite3_stmt* statement, sqlite3* database)
{
    return statement != nullptr && database != nullptr;
}

} // namespace

void sqliteBindString(sqlite3_stmt* statement, int index, const QString& value)
{
    if (statement == nullptr)
        return;
    // The UTF-8 conversion allocates and may throw; the exception ends here as a report, and the
    // parameter then keeps its former binding.
    try {
        const QByteArray utf8 = value.toUtf8();
        // QByteArray::constData() of an empty array is "", so an empty value binds '' not NULL.
        const int rc = sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()),
                                         SQLITE_TRANSIENT);
        // Only these two codes are reported. Another one, such as SQLITE_RANGE for a wrong index,
        // is dropped here, while sqliteBindText returns it to its caller.
        if (rc == SQLITE_NOMEM || rc == SQLITE_TOOBIG)
            reportFailure("sqliteBindString", QString::fromUtf8(sqlite3_errstr(rc)));
    } catch (const std::exception& e) {
        reportException("sqliteBindString", e);
    }
}

int sqliteBindText(sqlite3_stmt* statement, int index, const char* text, int bytes)
{
    if (statement == nullptr)
        return SQLITE_MISUSE;
    const int rc = sqlite3_bind_text(statement, index, text, bytes, SQLITE_TRANSIENT);
    if (rc == SQLITE_NOMEM || rc == SQLITE_TOOBIG)
        reportFailure("sqliteBindText", QString::fromUtf8(sqlite3_errstr(rc)));
    return rc;
}

int sqliteBindInt(sqlite3_stmt* statement, int index, int value)
{
    if (statement == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_bind_int(statement, index, value);
}

int sqliteBindInt64(sqlite3_stmt* statement, int index, qint64 value)
{
    if (statement == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_bind_int64(statement, index, sqlite3_int64(value));
}

int sqliteBindDouble(sqlite3_stmt* statement, int index, double value)
{
    if (statement == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_bind_double(statement, index, value);
}

QString sqliteColumnString(sqlite3_stmt* statement, int column, sqlite3* database)
{
    if (!readable(statement, database))
        return emptyText();
    try {
        const char* text = sqliteColumnCString(statement, column, database);
        if (text == nullptr)
            return emptyText();
        // Asked after the text was fetched, so it counts the bytes of the UTF-8 form. Using the
        // count instead of the terminator keeps text that contains a NUL whole.
        const int bytes = sqlite3_column_bytes(statement, column);
        // ConvertInitialBom keeps a leading byte order mark as a character; the default would drop
        // it, and the value read would differ from the one stored.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QString result = decoder(QByteArrayView(text, bytes));
        // One invalid sequence discards the whole text rather than returning it with replacement
        // characters. The empty case also turns a null result into a non-null one.
        if (decoder.hasError() || result.isEmpty())
            return emptyText();
        return result;
    } catch (const std::exception& e) {
        reportException("sqliteColumnString", e);
        return emptyText();
    }
}

const char* sqliteColumnCString(sqlite3_stmt* statement, int column, sqlite3* database)
{
    if (!readable(statement, database))
        return nullptr;
    // The type is only meaningful before sqlite3_column_text converts the value.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return nullptr;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // NULL columns have already left above, so a null pointer here means that SQLite could not get
    // memory for the conversion.
    if (text == nullptr)
        reportFailure("sqliteColumnCString", QString::fromUtf8(sqlite3_errmsg(database)));
    return text;
}

int sqliteColumnInt(sqlite3_stmt* statement, int column, sqlite3* database)
{
    if (!readable(statement, database))
        return 0;
    return sqlite3_column_int(statement, column);
}

qint64 sqliteColumnInt64(sqlite3_stmt* statement, int column, sqlite3* database)
{
    if (!readable(statement, database))
        return 0;
    return qint64(sqlite3_column_int64(statement, column));
}

double sqliteColumnDouble(sqlite3_stmt* statement, int column, sqlite3* database)
{
    if (!readable(statement, database))
        return 0.0;
    return sqlite3_column_double(statement, column);
}

int finalizeStatementSafely(sqlite3_stmt* statement)
{
    // The result repeats the error of the statement's last step, if it had one; the statement is
    // gone either way.
    return sqlite3_finalize(statement);
}

} // namespace dorvask
