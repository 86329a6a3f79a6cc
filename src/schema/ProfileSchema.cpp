/*
 * Compares an open profile database with the bundled template and can put the template's service
 * row back. readTables reduces a database to lower-case table names with their column sets, and
 * the checks are set comparisons on two such maps. The template side is read once per process,
 * under a mutex, and then shared by every later call. A catalogue or template that cannot be read
 * never counts as a match: the comparisons answer false and serviceState answers Unreadable.
 */
#include "schema/ProfileSchema.h"

#include "foundation/Log.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace dorvask::profileschema {

namespace {

const QString kSchemaTemplateResource = QStringLiteral(":/templates/database.sql");
const QByteArray kServiceTable = QByteArrayLiteral("service");

struct ConnectionCloser
{
    // sqlite3_close_v2 accepts null and, while statements are still open, puts the real closing
    // off until they are finalized.
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using OwnedConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

OwnedStatement prepare(sqlite3* database, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    return OwnedStatement(statement);
}

QByteArray columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? QByteArray(text) : QByteArray();
}

// Table names (lower case) with their column names (lower case); nothing when unreadable.
using Tables = QMap<QByteArray, QSet<QByteArray>>;

std::optional<Tables> readTables(sqlite3* database)
{
    OwnedStatement statement =
        prepare(database, "SELECT m.name, p.name FROM sqlite_master AS m, "
                          "pragma_table_info(m.name) AS p WHERE m.type = 'table' AND "
                          "m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!statement)
        return std::nullopt;
    Tables tables;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        tables[columnText(statement.get(), 0).toLower()].insert(
            columnText(statement.get(), 1).toLower());
    // A walk that broke off gives nothing rather than a partial map, which would make tables look
    // missing.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return tables;
}

struct TemplateSchema
{
    Tables tables;
    // The service row as (column, value) pairs, values as the template stores them.
    QList<std::pair<QByteArray, QByteArray>> serviceRow;
    QList<int> serviceTypes;
};

// The template read once from the resource into memory.
const std::optional<TemplateSchema>& templateSchema()
{
    static QMutex mutex;
    static std::optional<TemplateSchema> schema;
    static bool read = false;
    // Held through the whole reading, so a second thread waits for the finished result. The
    // returned reference stays good after the unlock because nothing changes schema once the first
    // call is over.
    QMutexLocker lock(&mutex);
    if (read)
        return schema;
    // Set before the attempt, so a failure is final too: later calls get the empty result without
    // trying again.
    read = true;
    QFile file(kSchemaTemplateResource);
    if (!file.open(QIODevice::ReadOnly)) {
        logMessage(QStringLiteral("The profile template cannot be read"));
        return schema;
    }
    const QByteArray bytes = file.readAll();
    sqlite3* handle = nullptr;
    sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
    OwnedConnection memory(handle);
    // The buffer must come from SQLite's allocator because FREEONCLOSE makes SQLite free it, even
    // when sqlite3_deserialize fails. Until that call it is ours, hence the sqlite3_free below. An
    // empty template gives a null buffer and ends there as well.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (!memory || buffer == nullptr) {
        sqlite3_free(buffer);
        return schema;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    // The resource is a database image in spite of its .sql name: it is opened from memory, not
    // run as statements.
    if (sqlite3_deserialize(memory.get(), "main", buffer, bytes.size(), bytes.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK)
        return schema;
    std::optional<Tables> tables = readTables(memory.get());
    OwnedStatement row = prepare(memory.get(), "SELECT * FROM `service` LIMIT 1");
    if (!tables || !row || sqlite3_step(row.get()) != SQLITE_ROW) {
        logMessage(QStringLiteral("The profile template has no service row"));
        return schema;
    }
    TemplateSchema made;
    made.tables = std::move(*tables);
    for (int column = 0; column < sqlite3_column_count(row.get()); ++column) {
        made.serviceRow.append(
            {QByteArray(sqlite3_column_name(row.get(), column)), columnText(row.get(), column)});
        made.serviceTypes.append(sqlite3_column_type(row.get(), column));
    }
    // Assigned only when complete, so callers see either the whole template or none.
    schema = std::move(made);
    return schema;
}

} // namespace

QString templatePath()
{
    return kSchemaTemplateResource;
}

ServiceState serviceState(sqlite3* database)
{
    const std::optional<Tables> tables = readTables(database);
    if (!tables)
        return ServiceState::Unreadable;
    // Checked before the query, since preparing a SELECT on a missing table fails and would pass
    // for Unreadable.
    if (!tables->contains(kServiceTable))
        return ServiceState::MissingTable;
    OwnedStatement row = prepare(database, "SELECT 1 FROM `service` LIMIT 1");
    if (!row)
        return ServiceState::Unreadable;
    const int rc = sqlite3_step(row.get());
    if (rc == SQLITE_ROW)
        return ServiceState::Present;
    return rc == SQLITE_DONE ? ServiceState::MissingRow : ServiceState::Unreadable;
}

bool sharedTablesAreCurrent(sqlite3* database)
{
    const std::optional<TemplateSchema>& schema = templateSchema();
    const std::optional<Tables> tables = readTables(database);
    if (!schema || !tables)
        return false;
    for (auto table = tables->cbegin(); table != tables->cend(); ++table) {
        const auto wanted = schema->tables.constFind(table.key());
        // A subset test: with template columns {a, b}, a file table {a, b, c} passes and {a}
        // fails. Tables only one side has are not judged, so a file without tables passes.
        if (wanted != schema->tables.cend() && !table.value().contains(*wanted))
            return false;
    }
    return true;
}

bool tablesMatch(sqlite3* database)
{
    const std::optional<TemplateSchema>& schema = templateSchema();
    const std::optional<Tables> tables = readTables(database);
    if (!schema || !tables)
        return false;
    // Compares names only; columns are left to sharedTablesAreCurrent.
    return QSet<QByteArray>(tables->keyBegin(), tables->keyEnd()) ==
           QSet<QByteArray>(schema->tables.keyBegin(), schema->tables.keyEnd());
}

bool restoreServiceRow(sqlite3* database)
{
    const std::optional<TemplateSchema>& schema = templateSchema();
    if (!schema || schema->serviceRow.isEmpty())
        return false;
    QByteArray names;
    QByteArray values;
    for (const auto& [name, value] : schema->serviceRow) {
        if (!names.isEmpty()) {
            names += ", ";
            values += ", ";
        }
        names += '"' + QByteArray(name).replace('"', "\"\"") + '"';
        values += '?';
    }
    // Columns a and b give INSERT INTO `service` ("a", "b") SELECT ?, ? followed by the condition.
    // With a row already there nothing is inserted, yet the statement still ends done and the
    // answer is true.
    const QByteArray sql = "INSERT INTO `service` (" + names + ") SELECT " + values +
                           " WHERE NOT EXISTS (SELECT 1 FROM `service`)";
    // Preparing fails when the file has no service table or its table lacks one of the template's
    // columns.
    OwnedStatement insert = prepare(database, sql.constData());
    if (!insert)
        return false;
    for (int i = 0; i < schema->serviceRow.size(); ++i) {
        const QByteArray& value = schema->serviceRow.at(i).second;
        // Values are kept as text, so the recorded type decides the conversion back: "12" recorded
        // as SQLITE_INTEGER is bound as the number 12. Parameters count from 1, the lists from 0.
        switch (schema->serviceTypes.at(i)) {
        case SQLITE_NULL:
            sqlite3_bind_null(insert.get(), i + 1);
            break;
        case SQLITE_INTEGER:
            sqlite3_bind_int64(insert.get(), i + 1, value.toLongLong());
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(insert.get(), i + 1, value.toDouble());
            break;
        default:
            sqlite3_bind_text(insert.get(), i + 1, value.constData(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    const bool done = sqlite3_step(insert.get()) == SQLITE_DONE;
    if (!done)
        logMessage(QStringLiteral("The service row could not be written: %1")
                       .arg(QString::fromUtf8(sqlite3_errmsg(database))));
    return done;
}

} // namespace dorvask::profileschema
