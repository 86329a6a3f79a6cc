/*
 * Turns a step's SQL text and typed values into statements run through the DatabaseUpdater, and
 * reduces each outcome to success or failure. run, forEachRow and hasRow share one path: prepare,
 * bind in order, step, and on an unexpected result code log the connection's message. The table
 * helpers build on them and look at the catalogue first, so a change that is already in place
 * counts as success. A catalogue that cannot be read is a failure, never taken for a missing
 * table.
 */
#include "schema/MigrationStatements.h"

#include "foundation/Log.h"
#include "schema/DatabaseUpdater.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"

#include <sqlite3.h>

namespace dorvask::migration {

namespace {

sqlite3* migrationConnectionOf(const DatabaseUpdater& updater)
{
    return updater.provider() != nullptr ? updater.provider()->database() : nullptr;
}

QString errorText(const DatabaseUpdater& updater, int resultCode)
{
    sqlite3* handle = migrationConnectionOf(updater);
    // The connection's message names the actual trouble, so it comes first; the generic text of
    // the result code serves when there is no connection or it has no error recorded.
    if (handle != nullptr && sqlite3_errcode(handle) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(handle));
    return QString::fromUtf8(sqlite3_errstr(resultCode));
}

void bindAll(sqlite3_stmt* statement, const Values& values)
{
    // SQLite numbers parameters from 1, so the first value fills the first question mark. A
    // parameter left without a value would stay NULL.
    int index = 1;
    for (const SqlValue& value : values)
        value.bind(statement, index++);
}

} // namespace

SqlValue::SqlValue(const QString& text)
    : m_kind(Kind::Text)
    , m_text(text)
{}

SqlValue::SqlValue(const char* text)
    : m_kind(Kind::Text)
    , m_text(QString::fromUtf8(text))
{}

SqlValue::SqlValue(int value)
    : m_kind(Kind::Integer)
    , m_integer(value)
{}

SqlValue::SqlValue(qint64 value)
    : m_kind(Kind::Integer)
    , m_integer(value)
{}

SqlValue::SqlValue(double value)
    : m_kind(Kind::Real)
    , m_real(value)
{}

SqlValue SqlValue::orNull(const QString& text)
{
    // Only a null QString becomes NULL; an empty one that is not null stays a text value.
    return text.isNull() ? SqlValue() : SqlValue(text);
}

void SqlValue::bind(sqlite3_stmt* statement, int index) const
{
    switch (m_kind) {
    case Kind::Null:
        sqliteBindText(statement, index, nullptr, -1);
        break;
    case Kind::Text:
        sqliteBindString(statement, index, m_text);
        break;
    case Kind::Integer:
        sqliteBindInt64(statement, index, m_integer);
        break;
    case Kind::Real:
        sqliteBindDouble(statement, index, m_real);
        break;
    }
}

QString Row::text(int column) const
{
    return sqliteColumnString(statement, column, database);
}

QString Row::nullableText(int column) const
{
    // Reads the raw pointer because NULL must stay apart from an empty text: the first gives a
    // null QString, the second an empty one that is not null.
    const char* text = sqliteColumnCString(statement, column, database);
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

int Row::integer(int column) const
{
    return sqliteColumnInt(statement, column, database);
}

qint64 Row::integer64(int column) const
{
    return sqliteColumnInt64(statement, column, database);
}

double Row::real(int column) const
{
    return sqliteColumnDouble(statement, column, database);
}

bool run(DatabaseUpdater& updater, const char* sql, const Values& values, Write kind)
{
    Statement statement = updater.prepareStatement(sql);
    if (!statement)
        return false;
    bindAll(statement.get(), values);
    const int rc = updater.step(statement);
    // Only SQLITE_DONE is success, so a statement that yields a row, such as a SELECT, is logged
    // and reported as failed.
    if (rc == SQLITE_DONE)
        return true;
    const QString message = errorText(updater, rc);
    if (kind == Write::Insert)
        sqlInsertFailed(message);
    else
        sqlUpdateFailed(message);
    return false;
}

bool forEachRow(DatabaseUpdater& updater, const char* sql, const Values& values,
                const std::function<bool(const Row&)>& rowFn)
{
    Statement statement = updater.prepareStatement(sql);
    if (!statement)
        return false;
    bindAll(statement.get(), values);
    // One Row serves the whole walk: it holds only the handles, and each step changes what its
    // readers return. rowFn must therefore copy what it wants to keep. A query without rows never
    // calls rowFn and still succeeds.
    const Row row{statement.get(), migrationConnectionOf(updater)};
    int rc = updater.step(statement);
    for (; rc == SQLITE_ROW; rc = updater.step(statement)) {
        if (!rowFn(row))
            return false;
    }
    if (rc == SQLITE_DONE)
        return true;
    logMessage(QStringLiteral("Error: failed to read the database with message '%1'.")
                   .arg(errorText(updater, rc)));
    return false;
}

std::optional<bool> hasRow(DatabaseUpdater& updater, const char* sql, const Values& values)
{
    Statement statement = updater.prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    bindAll(statement.get(), values);
    const int rc = updater.step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    logMessage(QStringLiteral("Error: failed to read the database with message '%1'.")
                   .arg(errorText(updater, rc)));
    return std::nullopt;
}

std::optional<bool> hasTable(DatabaseUpdater& updater, const char* table)
{
    return updater.existTable(QString::fromUtf8(table));
}

bool onTable(DatabaseUpdater& updater, const char* table, const std::function<bool()>& work)
{
    const std::optional<bool> found = hasTable(updater, table);
    if (!found)
        return false;
    // A missing table answers true without calling work, so the step goes on; only an unreadable
    // catalogue or work itself can make this false.
    if (!*found) {
        logMessage(QStringLiteral("The database has no table %1; its upgrade is skipped")
                       .arg(QString::fromUtf8(table)));
        return true;
    }
    return work();
}

bool addColumn(DatabaseUpdater& updater, const char* table, const char* column,
               const char* declaration)
{
    return onTable(updater, table, [&] {
        const std::optional<bool> found =
            updater.existColumn(QString::fromUtf8(column), QString::fromUtf8(table));
        if (!found)
            return false;
        // ALTER TABLE fails on a duplicate column, so a column already there has to end here as
        // success.
        if (*found)
            return true;
        // SQLite binds values, not names, so these go into the text as given and must be plain
        // identifiers. Table t, column c and declaration INTEGER give ALTER TABLE `t` ADD COLUMN
        // `c` INTEGER.
        const QByteArray sql =
            QByteArray("ALTER TABLE `") + table + "` ADD COLUMN `" + column + "` " + declaration;
        return run(updater, sql.constData());
    });
}

bool createTable(DatabaseUpdater& updater, const char* table, const char* sql)
{
    const std::optional<bool> found = hasTable(updater, table);
    if (!found)
        return false;
    // Only the name is compared: an existing table keeps its columns even when they differ from
    // those in sql. The check uses table and the creation uses sql, so both must name the same
    // table.
    if (*found) {
        logMessage(QStringLiteral("The table %1 is already there").arg(QString::fromUtf8(table)));
        return true;
    }
    return run(updater, sql);
}

bool dropTable(DatabaseUpdater& updater, const char* table)
{
    const std::optional<bool> found = hasTable(updater, table);
    if (!found)
        return false;
    if (!*found)
        return true;
    const QByteArray sql = QByteArray("DROP TABLE `") + table + '`';
    return run(updater, sql.constData());
}

} // namespace dorvask::migration
