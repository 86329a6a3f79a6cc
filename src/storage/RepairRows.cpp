#include "storage/RepairRows.h"

#include "foundation/Log.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dorvask::repairrows {

namespace {

constexpr int kRepairBusyTimeoutMs = 5000;

bool isRowRefusal(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
    case SQLITE_ERROR:
        return true;
    default:
        return false;
    }
}

// Inserts the row the source statement stands on, every value with its own storage class, by
// column name so that a table the template already holds takes the row as well. The source's
// first `skipped` columns are not the table's (the row's key read beside them).
class RowInserter
{
public:
    RowInserter(RepairTarget& target, const QByteArray& tableName, int skipped)
        : m_target(target)
        , m_tableName(tableName)
        , m_skipped(skipped)
    {}

    int refusedRows() const { return m_refused; }
    qint64 insertedRows() const { return m_inserted; }

    void insertRecordsToDatabase(sqlite3_stmt* source)
    {
        if (!m_statement && !prepareFor(source)) {
            ++m_refused;
            return;
        }
        sqlite3_stmt* insert = m_statement.get();
        const int columns = sqlite3_column_count(source);
        for (int column = m_skipped; column < columns; ++column)
            sqlite3_bind_value(insert, column - m_skipped + 1,
                               sqlite3_column_value(source, column));
        const int rc = sqlite3_step(insert);
        if (rc == SQLITE_DONE) {
            ++m_inserted;
        } else {
            ++m_refused;
            m_target.noteFailure(rc, QStringLiteral("take a row"));
        }
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }

private:
    bool prepareFor(sqlite3_stmt* source)
    {
        if (m_unpreparable)
            return false;
        const int columns = sqlite3_column_count(source);
        QByteArray names;
        QByteArray values;
        for (int column = m_skipped; column < columns; ++column) {
            const char* name = sqlite3_column_name(source, column);
            if (name == nullptr) {
                m_unpreparable = true;
                return false;
            }
            if (column > m_skipped) {
                names += ", ";
                values += ", ";
            }
            names += quotedIdentifier(QByteArray(name));
            values += '?';
        }
        int rc = SQLITE_OK;
        m_statement = prepare(m_target.database(),
                              "INSERT INTO " + quotedIdentifier(m_tableName) + " (" + names +
                                  ") VALUES (" + values + ")",
                              &rc);
        if (!m_statement) {
            m_unpreparable = true;
            logMessage(QStringLiteral("Repair cannot fill table '%1': %2")
                           .arg(QString::fromUtf8(m_tableName), errorText(m_target.database())));
            m_target.noteFailure(rc, QStringLiteral("prepare an insert"));
        }
        return static_cast<bool>(m_statement);
    }

    RepairTarget& m_target;
    QByteArray m_tableName;
    int m_skipped = 0;
    OwnedStatement m_statement;
    bool m_unpreparable = false;
    int m_refused = 0;
    qint64 m_inserted = 0;
};

// Names the table's row key under a name no column of its own shadows; empty for a table
// without one (WITHOUT ROWID), which is then read in plain order.
QByteArray rowKeyName(sqlite3* source, const QByteArray& tableName, const QByteArray& sql)
{
    if (sql.toUpper().simplified().contains("WITHOUT ROWID"))
        return {};
    OwnedStatement columns = prepare(source, "SELECT name FROM pragma_table_info(?1)");
    if (!columns)
        return {};
    sqlite3_bind_text(columns.get(), 1, tableName.constData(), static_cast<int>(tableName.size()),
                      SQLITE_TRANSIENT);
    QList<QByteArray> names;
    while (sqlite3_step(columns.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
        if (name != nullptr)
            names.append(QByteArray(name).toLower());
    }
    for (const char* alias : {"_rowid_", "rowid", "oid"}) {
        if (!names.contains(QByteArray(alias)))
            return alias;
    }
    return {};
}

// Every row key the table holds, read from one of its whole indexes, which live on pages of
// their own and so usually survive damage to the table's pages. Nothing when no index of the
// table can be read to its end.
std::optional<std::vector<qint64>> rowKeysFromAnIndex(sqlite3* source, const QByteArray& tableName,
                                                      const QByteArray& key)
{
    OwnedStatement indexes =
        prepare(source, "SELECT name FROM pragma_index_list(?1) WHERE partial = 0");
    if (!indexes)
        return std::nullopt;
    sqlite3_bind_text(indexes.get(), 1, tableName.constData(), static_cast<int>(tableName.size()),
                      SQLITE_TRANSIENT);
    QList<QByteArray> names;
    while (sqlite3_step(indexes.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 0));
        if (name != nullptr)
            names.append(QByteArray(name));
    }
    for (const QByteArray& index : std::as_const(names)) {
        OwnedStatement keys =
            prepare(source, "SELECT " + key + " FROM " + quotedIdentifier(tableName) +
                                " INDEXED BY " + quotedIdentifier(index) + " ORDER BY 1");
        if (!keys)
            continue;
        std::vector<qint64> found;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(keys.get())) == SQLITE_ROW)
            found.push_back(sqlite3_column_int64(keys.get(), 0));
        if (rc == SQLITE_DONE)
            return found;
    }
    return std::nullopt;
}

// Copies a table in the order of its row keys, a page of rows at a time. A page that cannot be
// read costs only its own rows: the copy finds the next row that can be read and goes on from
// there, so the rows behind a damaged page are kept.
class KeyedTableCopier
{
public:
    KeyedTableCopier(sqlite3* source, RepairTarget& target, const QByteArray& tableName,
                     const QByteArray& key, int pageSize)
        : m_source(source)
        , m_target(target)
        , m_tableName(tableName)
        , m_key(key)
        , m_pageSize(pageSize)
        , m_inserter(target, tableName, 1)
    {
        const QByteArray table = quotedIdentifier(tableName);
        m_pageSql =
            "SELECT " + key + ", * FROM " + table + " WHERE " + key + " >= ?1 ORDER BY 1 LIMIT ?2";
        m_rowSql = "SELECT " + key + ", * FROM " + table + " WHERE " + key + " = ?1";
    }

    TableCopy copy()
    {
        std::optional<qint64> from = std::numeric_limits<qint64>::min();
        while (from && !m_target.isBroken())
            from = copyFrom(*from);
        TableCopy result;
        result.copied = m_inserter.insertedRows();
        result.lost = m_unreadable + m_inserter.refusedRows();
        result.uncounted = m_uncounted;
        result.readFailed = m_readFailed;
        return result;
    }

private:
    // Copies pages from the key on; answers where to go on, nothing at the table's end.
    std::optional<qint64> copyFrom(qint64 from)
    {
        OwnedStatement page = prepare(m_source, m_pageSql);
        if (!page) {
            logMessage(QStringLiteral("Repair cannot read table '%1': %2")
                           .arg(QString::fromUtf8(m_tableName), errorText(m_source)));
            m_uncounted = true;
            return std::nullopt;
        }
        for (;;) {
            sqlite3_bind_int64(page.get(), 1, from);
            sqlite3_bind_int(page.get(), 2, m_pageSize);
            int rows = 0;
            qint64 last = from;
            int rc = SQLITE_OK;
            while ((rc = sqlite3_step(page.get())) == SQLITE_ROW && !m_target.isBroken()) {
                ++rows;
                last = sqlite3_column_int64(page.get(), 0);
                m_inserter.insertRecordsToDatabase(page.get());
            }
            sqlite3_reset(page.get());
            if (m_target.isBroken())
                return std::nullopt;
            const bool atEnd = rows > 0 && last == std::numeric_limits<qint64>::max();
            if (rc == SQLITE_DONE) {
                if (rows < m_pageSize || atEnd)
                    return std::nullopt;
                from = last + 1;
                continue;
            }
            m_readFailed = true;
            if (atEnd)
                return std::nullopt;
            qint64 start = rows > 0 ? last + 1 : from;
            // The row the copy went on from reads on its own but not in a page: it is given up,
            // so that the copy always moves on.
            if (rows == 0 && m_resumedAt == from) {
                ++m_unreadable;
                if (from == std::numeric_limits<qint64>::max())
                    return std::nullopt;
                start = from + 1;
            }
            m_resumedAt = skipUnreadable(start);
            return m_resumedAt;
        }
    }

    // No row from `start` on could be read. Answers the key of the next row that can.
    std::optional<qint64> skipUnreadable(qint64 start)
    {
        logMessage(QStringLiteral("Repair met an unreadable part of table '%1' at key %2: %3")
                       .arg(QString::fromUtf8(m_tableName))
                       .arg(start)
                       .arg(errorText(m_source)));
        if (!m_keys)
            m_keys =
                rowKeysFromAnIndex(m_source, m_tableName, m_key).value_or(std::vector<qint64>{});
        if (!m_keys->empty())
            return skipByKnownKeys(start);
        return skipBySearch(start);
    }

    // The index lists every row: each row from `start` on is read on its own until one can
    // be, and every one that cannot is counted.
    std::optional<qint64> skipByKnownKeys(qint64 start)
    {
        OwnedStatement row = prepare(m_source, m_rowSql);
        if (!row) {
            m_uncounted = true;
            return std::nullopt;
        }
        for (auto key = std::lower_bound(m_keys->begin(), m_keys->end(), start);
             key != m_keys->end(); ++key) {
            sqlite3_bind_int64(row.get(), 1, *key);
            const int rc = sqlite3_step(row.get());
            sqlite3_reset(row.get());
            if (rc == SQLITE_ROW)
                return *key;
            // Listed but not found counts as lost as well: the index knew the row.
            ++m_unreadable;
        }
        return std::nullopt;
    }

    // Whether a page read from the key on gets its first row (or finds the table's end).
    bool readsFrom(qint64 key)
    {
        OwnedStatement probe = prepare(m_source, m_pageSql);
        if (!probe)
            return false;
        sqlite3_bind_int64(probe.get(), 1, key);
        sqlite3_bind_int(probe.get(), 2, 1);
        const int rc = sqlite3_step(probe.get());
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // Without an index the rows cannot be listed: keys further and further on are tried until
    // one reads, then the first readable key between is searched out. The rows skipped are
    // counted by their keys, which is exact for keys without gaps.
    std::optional<qint64> skipBySearch(qint64 start)
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        qint64 failing = start;
        qint64 step = 1;
        std::optional<qint64> reading;
        while (!reading) {
            const qint64 next = failing > kMax - step ? kMax : failing + step;
            if (readsFrom(next))
                reading = next;
            else if (next == kMax)
                break;
            else
                failing = next;
            step = step > kMax / 2 ? kMax : step * 2;
        }
        if (!reading) {
            // The table's last part is unreadable; how many rows it held is unknown.
            m_uncounted = true;
            return std::nullopt;
        }
        qint64 low = failing;
        qint64 high = *reading;
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            if (readsFrom(middle))
                high = middle;
            else
                low = middle;
        }
        m_unreadable += high - start;
        return high;
    }

    sqlite3* m_source;
    RepairTarget& m_target;
    QByteArray m_tableName;
    QByteArray m_key;
    int m_pageSize;
    RowInserter m_inserter;
    QByteArray m_pageSql;
    QByteArray m_rowSql;
    std::optional<std::vector<qint64>> m_keys;
    std::optional<qint64> m_resumedAt;
    qint64 m_unreadable = 0;
    bool m_uncounted = false;
    bool m_readFailed = false;
};

// A table without row keys is read page by page with offsets. The rows behind an unreadable
// page cannot be reached (the offset walks through it again), so a failed step ends the table.
TableCopy copyByOffset(sqlite3* source, RepairTarget& target, const QByteArray& tableName,
                       int limit)
{
    const QByteArray select = "SELECT * FROM " + quotedIdentifier(tableName) + " LIMIT ? OFFSET ?";
    const QString table = QString::fromUtf8(tableName);
    RowInserter inserter(target, tableName, 0);
    TableCopy result;
    qint64 offset = 0;
    int pageSize = limit;
    while (pageSize >= 1 && !target.isBroken()) {
        int rc = SQLITE_OK;
        OwnedStatement page = prepare(source, select, &rc);
        if (!page) {
            if ((rc & 0xff) == SQLITE_CORRUPT) {
                pageSize /= 2;
                continue;
            }
            logMessage(
                QStringLiteral("Repair cannot read table '%1': %2").arg(table, errorText(source)));
            result.uncounted = true;
            break;
        }
        sqlite3_bind_int(page.get(), 1, pageSize);
        sqlite3_bind_int64(page.get(), 2, offset);
        int rows = 0;
        while ((rc = sqlite3_step(page.get())) == SQLITE_ROW && !target.isBroken()) {
            ++rows;
            inserter.insertRecordsToDatabase(page.get());
        }
        offset += rows;
        if (rc != SQLITE_DONE) {
            if (!target.isBroken()) {
                logMessage(QStringLiteral("Repair lost the rows of table '%1' from row %2 on: %3")
                               .arg(table)
                               .arg(offset)
                               .arg(errorText(source)));
                result.uncounted = true;
                result.readFailed = true;
            }
            break;
        }
        if (rows < pageSize)
            break;
    }
    result.copied = inserter.insertedRows();
    result.lost = inserter.refusedRows();
    return result;
}

} // namespace

QString errorText(sqlite3* database)
{
    return QString::fromUtf8(sqlite3_errmsg(database));
}

// An existing file only: a repair never creates the database it was asked to mend.
OwnedConnection openExisting(const QString& path)
{
    sqlite3* handle = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    OwnedConnection connection(handle);
    if (rc != SQLITE_OK) {
        logMessage(QStringLiteral("Repair cannot open '%1': %2")
                       .arg(path, handle != nullptr ? errorText(handle)
                                                    : QString::fromUtf8(sqlite3_errstr(rc))));
        return {};
    }
    sqlite3_busy_timeout(handle, kRepairBusyTimeoutMs);
    return connection;
}

OwnedStatement prepare(sqlite3* database, const QByteArray& sql, int* rc)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(database, sql.constData(), static_cast<int>(sql.size()),
                                          &statement, nullptr);
    if (rc != nullptr)
        *rc = result;
    OwnedStatement owned(statement);
    if (result != SQLITE_OK)
        return {};
    return owned;
}

// Runs one statement; the answer is SQLite's result of its single step.
int updateDatabase(sqlite3* database, const QByteArray& dump)
{
    int rc = SQLITE_OK;
    OwnedStatement statement = prepare(database, dump, &rc);
    if (!statement)
        return rc;
    rc = sqlite3_step(statement.get());
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

QByteArray quotedIdentifier(const QByteArray& name)
{
    QByteArray quoted = name;
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

bool isInternalTable(const QByteArray& name)
{
    return name.toLower().startsWith("sqlite_");
}

// Every table the file still lists, in the catalogue's order; nothing when the list cannot be
// read (not a database, or its schema is damaged).
std::optional<std::vector<CatalogueTable>> readCatalogue(sqlite3* source)
{
    OwnedStatement statement =
        prepare(source, "SELECT tbl_name, sql FROM sqlite_master WHERE type = 'table'");
    if (!statement) {
        logMessage(QStringLiteral("Repair cannot read the table list: %1").arg(errorText(source)));
        return std::nullopt;
    }
    std::vector<CatalogueTable> tables;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        if (name == nullptr || sql == nullptr)
            continue;
        tables.push_back({QByteArray(name), QByteArray(sql)});
    }
    if (rc != SQLITE_DONE) {
        logMessage(QStringLiteral("Repair cannot read the table list: %1").arg(errorText(source)));
        return std::nullopt;
    }
    return tables;
}

RepairTarget::RepairTarget(OwnedConnection connection)
    : m_connection(std::move(connection))
{}

void RepairTarget::noteFailure(int rc, const QString& what)
{
    if (isRowRefusal(rc))
        return;
    logMessage(QStringLiteral("Repair stopped, the rebuilt database cannot %1: %2")
                   .arg(what, errorText(database())));
    m_broken = true;
}

void RepairTarget::begin()
{
    const int rc = updateDatabase(database(), "BEGIN");
    if (rc != SQLITE_DONE)
        noteFailure(SQLITE_IOERR, QStringLiteral("begin a transaction"));
}

void RepairTarget::commit()
{
    const int rc = updateDatabase(database(), "COMMIT");
    if (rc != SQLITE_DONE) {
        noteFailure(SQLITE_IOERR, QStringLiteral("commit"));
        (void)updateDatabase(database(), "ROLLBACK");
    }
}

void RepairTarget::rollback()
{
    if (updateDatabase(database(), "ROLLBACK") != SQLITE_DONE)
        noteFailure(SQLITE_IOERR, QStringLiteral("roll back"));
}

TableCopy insertRecordsFromDatabase(sqlite3* source, RepairTarget& target,
                                    const CatalogueTable& table, int limit)
{
    const QByteArray key = rowKeyName(source, table.name, table.sql);
    TableCopy result;
    if (key.isEmpty())
        result = copyByOffset(source, target, table.name, limit);
    else
        result = KeyedTableCopier(source, target, table.name, key, limit).copy();
    if (result.lost > 0 || result.uncounted)
        logMessage(QStringLiteral("Repair could not carry over %1%2 rows of table '%3'")
                       .arg(result.uncounted ? QStringLiteral("at least ") : QString())
                       .arg(result.lost)
                       .arg(QString::fromUtf8(table.name)));
    return result;
}
// Whether the table holds rows in the rebuilt file (the template's own).
bool hasRows(sqlite3* database, const QByteArray& tableName)
{
    OwnedStatement any =
        prepare(database, "SELECT 1 FROM " + quotedIdentifier(tableName) + " LIMIT 1");
    return any && sqlite3_step(any.get()) == SQLITE_ROW;
}

// The names of the tables a database holds, in lower case; nothing when they cannot be read.
std::optional<QList<QByteArray>> tableNames(sqlite3* database)
{
    const std::optional<std::vector<CatalogueTable>> tables = readCatalogue(database);
    if (!tables)
        return std::nullopt;
    QList<QByteArray> names;
    for (const CatalogueTable& table : *tables)
        names.append(table.name.toLower());
    return names;
}

// AUTOINCREMENT counters live in an internal table that cannot be created by hand. Rows are
// copied with their keys, which moves each counter to the highest key present; the damaged
// file's counter may stand higher still (deleted rows), and keys must not be handed out twice.
void carryOverSequences(sqlite3* source, RepairTarget& target)
{
    OwnedStatement counters = prepare(source, "SELECT name, seq FROM sqlite_sequence");
    if (!counters)
        return;
    OwnedStatement raise = prepare(
        target.database(), "UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2");
    OwnedStatement add = prepare(target.database(),
                                 "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT "
                                 "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)");
    if (!raise || !add)
        return;
    target.begin();
    while (sqlite3_step(counters.get()) == SQLITE_ROW && !target.isBroken()) {
        for (sqlite3_stmt* statement : {raise.get(), add.get()}) {
            sqlite3_bind_value(statement, 1, sqlite3_column_value(counters.get(), 0));
            sqlite3_bind_value(statement, 2, sqlite3_column_value(counters.get(), 1));
            const int rc = sqlite3_step(statement);
            if (rc != SQLITE_DONE)
                target.noteFailure(rc, QStringLiteral("keep a key counter"));
            sqlite3_reset(statement);
        }
    }
    target.commit();
}

} // namespace dorvask::repairrows
