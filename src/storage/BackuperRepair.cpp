#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/Backuper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dorvask {

namespace {

const QString kRepairedFileName = QStringLiteral("repairedDatabase.sql");
const QString kRepairTemplate = QStringLiteral(":/templates/repairedDatabase.sql");
constexpr int kRepairBusyTimeoutMs = 5000;
constexpr int kRowsPerPage = 50;
// Bounds the search for a free name to keep the damaged file under.
constexpr int kMaxAsideNames = 1000;
// A damaged copy set aside this lately, with no database in its place, is a repair that did
// not finish; an older one is a kept copy of the past.
constexpr qint64 kRecentRepairSeconds = 7 * 24 * 3600;

// The files SQLite keeps beside a database. A rebuilt file must never meet one left by the
// damaged file: SQLite would take an old journal for its own and play it back into it.
const std::array<QString, 3> kCompanionSuffixes = {QStringLiteral("-journal"),
                                                   QStringLiteral("-wal"), QStringLiteral("-shm")};

struct ConnectionCloser
{
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using OwnedConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

QString errorText(sqlite3* database)
{
    return QString::fromUtf8(sqlite3_errmsg(database));
}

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

OwnedStatement prepare(sqlite3* database, const QByteArray& sql, int* rc = nullptr)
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

struct CatalogueTable
{
    QByteArray name;
    QByteArray sql;
};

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

// The rebuilt database while rows go in. A refused row is skipped, but a target that can no
// longer write (full disk, I/O error) would produce a file missing rows it was given, so that
// stops the repair.
class RepairTarget
{
public:
    explicit RepairTarget(OwnedConnection connection)
        : m_connection(std::move(connection))
    {}

    sqlite3* database() const { return m_connection.get(); }
    bool isBroken() const { return m_broken; }
    void close() { m_connection.reset(); }

    void noteFailure(int rc, const QString& what)
    {
        if (isRowRefusal(rc))
            return;
        logMessage(QStringLiteral("Repair stopped, the rebuilt database cannot %1: %2")
                       .arg(what, errorText(database())));
        m_broken = true;
    }

    // Each table in one transaction, so its rows are written together rather than one sync
    // per row.
    void begin()
    {
        const int rc = updateDatabase(database(), "BEGIN");
        if (rc != SQLITE_DONE)
            noteFailure(SQLITE_IOERR, QStringLiteral("begin a transaction"));
    }
    void commit()
    {
        const int rc = updateDatabase(database(), "COMMIT");
        if (rc != SQLITE_DONE) {
            noteFailure(SQLITE_IOERR, QStringLiteral("commit"));
            (void)updateDatabase(database(), "ROLLBACK");
        }
    }
    void rollback()
    {
        if (updateDatabase(database(), "ROLLBACK") != SQLITE_DONE)
            noteFailure(SQLITE_IOERR, QStringLiteral("roll back"));
    }

private:
    OwnedConnection m_connection;
    bool m_broken = false;
};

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

// What the copy of one table achieved.
struct TableCopy
{
    qint64 copied = 0;
    // Rows known to exist that could not be read or were refused.
    qint64 lost = 0;
    // Some rows were unreadable and could not be counted, so `lost` is a lower bound.
    bool uncounted = false;
    // A page of the table's rows could not be read: the table had rows.
    bool readFailed = false;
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

bool removeWithCompanions(const QString& path)
{
    bool removed = true;
    const auto removeOne = [&removed](const QString& file) {
        const QFileInfo info(file);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(file)) {
            logMessage(QStringLiteral("Repair cannot remove '%1'").arg(file));
            removed = false;
        }
    };
    removeOne(path);
    for (const QString& suffix : kCompanionSuffixes)
        removeOne(path + suffix);
    return removed;
}

bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "<name>.<label>-<local time>", with "-2", "-3" … for the attempts after the first.
QString keptName(const QString& path, const QString& label, int attempt)
{
    const QString stem = path + QLatin1Char('.') + label + QLatin1Char('-') +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    return attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
}

// Moves a file and its companions to a free kept name; never over a file.
std::optional<QString> moveToKeptName(const QString& path, const QString& label)
{
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, label, attempt);
        if (isTaken(candidate))
            continue;
        if (!QFile::rename(path, candidate)) {
            if (isTaken(candidate))
                continue;
            logMessage(QStringLiteral("Repair cannot move '%1' aside").arg(path));
            return std::nullopt;
        }
        for (const QString& suffix : kCompanionSuffixes) {
            if (isTaken(path + suffix) && !QFile::rename(path + suffix, candidate + suffix))
                logMessage(QStringLiteral("Repair cannot move '%1' aside").arg(path + suffix));
        }
        return candidate;
    }
    logMessage(QStringLiteral("Repair found no free name to keep '%1' under").arg(path));
    return std::nullopt;
}

// Gives the damaged file a second name, "<name>.damaged-<local time>", while it keeps its own:
// a hard link where the file system has them, else a complete, flushed copy. The file is never
// without a name, so a crash at any moment leaves it where the next start finds it.
std::optional<QString> keepAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, QStringLiteral("damaged"), attempt);
        if (isTaken(candidate))
            continue;
        if (::link(from.constData(), QFile::encodeName(candidate).constData()) == 0) {
            (void)syncFolder(QFileInfo(path).absolutePath());
            return candidate;
        }
        if (errno == EEXIST)
            continue;
        if (copyFileDurably(path, candidate))
            return candidate;
        if (isTaken(candidate))
            continue;
        logMessage(QStringLiteral("Repair cannot keep '%1' aside").arg(path));
        return std::nullopt;
    }
    logMessage(QStringLiteral("Repair found no free name to keep '%1' under").arg(path));
    return std::nullopt;
}

// Puts the complete rebuilt file in the damaged one's place in one rename, after the damaged
// file (and its journals, so that it can still be opened as it was) is kept aside. Answers the
// name the damaged file is kept under.
std::optional<QString> replaceWithRepaired(const QString& path, const QString& repairedPath)
{
    const std::optional<QString> aside = keepAside(path);
    if (!aside)
        return std::nullopt;
    faultPoint("repair-kept-aside");
    std::vector<std::pair<QString, QString>> moved;
    const auto undo = [&moved, &aside] {
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (!QFile::rename(move->second, move->first))
                logMessage(QStringLiteral("Repair cannot move '%1' back").arg(move->second));
        }
        // The damaged file is still in its place; its second name goes.
        QFile::remove(*aside);
    };
    // A journal left beside the name would be played back into the rebuilt file.
    for (const QString& suffix : kCompanionSuffixes) {
        const QString companion = path + suffix;
        if (!isTaken(companion))
            continue;
        if (QFile::rename(companion, *aside + suffix)) {
            moved.emplace_back(companion, *aside + suffix);
            continue;
        }
        if (!QFile::remove(companion)) {
            logMessage(QStringLiteral("Repair cannot clear '%1' away").arg(companion));
            undo();
            return std::nullopt;
        }
        logMessage(QStringLiteral("Repair removed '%1'").arg(companion));
    }
    if (!replaceFileDurably(repairedPath, path)) {
        logMessage(QStringLiteral("Repair cannot put the rebuilt database at '%1'").arg(path));
        undo();
        return std::nullopt;
    }
    faultPoint("repair-replaced");
    logMessage(QStringLiteral("Repaired '%1'; the damaged file is kept as '%2'").arg(path, *aside));
    return aside;
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// A repair that failed although the file holds rows keeps a copy of the damaged file aside as
// well, once: the file stays in place for the next try, and the copy survives whatever the
// user or a later repair does to it.
void keepCopyOfFailedRepair(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QStringList kept =
        info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name | QDir::Reversed);
    QByteArray digest;
    for (const QString& name : kept) {
        const QString copy = info.dir().filePath(name);
        if (QFileInfo(copy).size() != info.size())
            continue;
        if (digest.isEmpty())
            digest = fileDigest(path);
        if (!digest.isEmpty() && fileDigest(copy) == digest)
            return;
    }
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, QStringLiteral("damaged"), attempt);
        if (isTaken(candidate))
            continue;
        if (copyFileDurably(path, candidate))
            logMessage(QStringLiteral("The damaged file '%1' is kept as '%2' as well")
                           .arg(path, candidate));
        return;
    }
}

QString lostRowsText(const QString& table, qint64 count, bool atLeast)
{
    QString number = QString::number(count);
    if (atLeast)
        number = count > 0 ? Strings::text("RepairLostAtLeast").arg(count)
                           : Strings::text("RepairLostUnknown");
    static const std::array<std::pair<const char*, const char*>, 5> kinds{{
        {"transactions", "RepairLostTransactions"},
        {"balance", "RepairLostAccounts"},
        {"category", "RepairLostCategories"},
        {"payee", "RepairLostPayees"},
        {"account", "RepairLostProfiles"},
    }};
    for (const auto& [name, key] : kinds) {
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return Strings::text(key).arg(number);
    }
    return Strings::text("RepairLostRowsOfTable").arg(number, table);
}

// Tells the user that the file was rebuilt, what it could not carry over and where the damaged
// file is kept.
void announceRepair(const QString& keptAs, const QStringList& lost)
{
    const QString where = QDir::toNativeSeparators(keptAs);
    const QString text = lost.isEmpty() ? Strings::text("RepairedDatabaseMessage").arg(where)
                                        : Strings::text("RepairedDatabaseLostRowsMessage")
                                              .arg(lost.join(QStringLiteral(", ")), where);
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        ShellHooks::current()->showAlertWithMessage(text);
        return;
    }
    onMain([text] { ShellHooks::current()->showAlertWithMessage(text); });
}

// Makes a fresh, writable copy of the template at the rebuilt file's path. A file already
// there is what an interrupted repair left, possibly with rows in it: it is moved aside, never
// deleted unseen.
bool makeRepairCopy(const QString& path, const QString& templatePath)
{
    const QString repairedPath = Backuper::repearedDatabasePathWithDatabasePath(path);
    if (isTaken(repairedPath)) {
        const std::optional<QString> kept =
            moveToKeptName(repairedPath, QStringLiteral("leftover"));
        if (!kept)
            return false;
        logMessage(QStringLiteral("An interrupted repair's file is kept as '%1'").arg(*kept));
    }
    // Companions without their file belong to nothing any more.
    if (!removeWithCompanions(repairedPath))
        return false;
    // Copied under another name first, so that a failed copy never leaves half a database.
    const QString partialPath = repairedPath + QStringLiteral(".part");
    if (isTaken(partialPath) && !QFile::remove(partialPath)) {
        logMessage(QStringLiteral("Repair cannot remove '%1'").arg(partialPath));
        return false;
    }
    QFile templateFile(templatePath);
    if (!templateFile.copy(partialPath)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(templateFile.errorString()));
        QFile::remove(partialPath);
        return false;
    }
    // A copy of a resource is read-only like the resource itself.
    if (!QFile::setPermissions(partialPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !QFile::rename(partialPath, repairedPath)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(QStringLiteral("the copy cannot be made writable")));
        QFile::remove(partialPath);
        return false;
    }
    return true;
}

// The time a kept damaged file was set aside, read from its name; invalid for other names.
QDateTime keptTime(const QString& fileName, const QString& prefix)
{
    if (!fileName.startsWith(prefix))
        return {};
    const QString rest = fileName.mid(prefix.size());
    for (const QString& suffix : kCompanionSuffixes) {
        if (rest.endsWith(suffix))
            return {};
    }
    if (rest.endsWith(QStringLiteral(".tmp")))
        return {};
    return QDateTime::fromString(rest.left(14), QStringLiteral("yyyyMMddHHmmss"));
}

// Whether a database can be opened and lists at least one table.
bool holdsTables(const QString& path)
{
    OwnedConnection database = openExisting(path);
    if (!database)
        return false;
    const std::optional<QList<QByteArray>> names = tableNames(database.get());
    return names && !names->isEmpty();
}

} // namespace

QString Backuper::repearedDatabasePathWithDatabasePath(const QString& path)
{
    return QFileInfo(path).dir().filePath(kRepairedFileName);
}

bool Backuper::createEmptyDatabaseWithDatabasePath(const QString& path)
{
    return makeRepairCopy(path, kRepairTemplate);
}

bool Backuper::rebuildDatabase(const QString& path, const QString& templatePath)
{
    if (path.isEmpty())
        return false;
    const bool fromSchema = !templatePath.isEmpty();
    const QString repairedPath = repearedDatabasePathWithDatabasePath(path);
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(repairedPath).absoluteFilePath()) {
        logMessage(QStringLiteral("Repair refused '%1': it would overwrite itself").arg(path));
        return false;
    }
    // Opened writable: a write cut short leaves a journal that only a writable connection rolls
    // back, and the rows must be read as last committed.
    OwnedConnection source = openExisting(path);
    if (!source)
        return false;
    const std::optional<std::vector<CatalogueTable>> tables = readCatalogue(source.get());
    if (!tables)
        return false;
    if (!makeRepairCopy(path, fromSchema ? templatePath : kRepairTemplate))
        return false;
    OwnedConnection targetConnection = openExisting(repairedPath);
    if (!targetConnection) {
        removeWithCompanions(repairedPath);
        return false;
    }
    std::optional<QList<QByteArray>> templateTables;
    if (fromSchema) {
        templateTables = tableNames(targetConnection.get());
        if (!templateTables) {
            removeWithCompanions(repairedPath);
            return false;
        }
    }
    RepairTarget target(std::move(targetConnection));
    bool hasSequences = false;
    bool emptiedTable = false;
    QStringList lost;
    for (const CatalogueTable& table : *tables) {
        if (target.isBroken())
            break;
        if (isInternalTable(table.name)) {
            hasSequences =
                hasSequences || table.name.compare("sqlite_sequence", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (templateTables && !templateTables->contains(table.name.toLower())) {
            logMessage(QStringLiteral("Repair leaves table '%1' out; the damaged copy keeps it")
                           .arg(QString::fromUtf8(table.name)));
            continue;
        }
        target.begin();
        // A table the template already holds keeps the template's form; its rows give way to
        // the damaged file's, unless that has none to give.
        (void)updateDatabase(target.database(), table.sql + ";\n");
        const bool hadTemplateRows = hasRows(target.database(), table.name);
        if (hadTemplateRows)
            (void)updateDatabase(target.database(), "DELETE FROM " + quotedIdentifier(table.name));
        const TableCopy copied =
            insertRecordsFromDatabase(source.get(), target, table, kRowsPerPage);
        if (hadTemplateRows && copied.copied == 0 && !target.isBroken())
            target.rollback();
        else
            target.commit();
        faultPoint("repair-table");
        if (copied.lost > 0 || copied.uncounted)
            lost.append(lostRowsText(QString::fromUtf8(table.name), copied.lost, copied.uncounted));
        if (copied.copied == 0 && (copied.lost > 0 || copied.readFailed) && !hadTemplateRows) {
            logMessage(QStringLiteral("Repair recovered nothing of table '%1'")
                           .arg(QString::fromUtf8(table.name)));
            emptiedTable = true;
        }
    }
    if (hasSequences && !target.isBroken())
        carryOverSequences(source.get(), target);
    const bool complete = !target.isBroken() && !emptiedTable;
    target.close();
    source.reset();
    faultPoint("repair-filled");
    if (!complete) {
        removeWithCompanions(repairedPath);
        if (emptiedTable)
            keepCopyOfFailedRepair(path);
        return false;
    }
    const std::optional<QString> keptAs = replaceWithRepaired(path, repairedPath);
    if (!keptAs) {
        removeWithCompanions(repairedPath);
        return false;
    }
    announceRepair(*keptAs, lost);
    return true;
}

Backuper::Interrupted Backuper::finishInterruptedRepair(const QString& path)
{
    if (path.isEmpty() || isTaken(path))
        return Interrupted::None;
    const QFileInfo info(path);
    const QString repairedPath = repearedDatabasePathWithDatabasePath(path);
    bool found = false;
    if (isTaken(repairedPath)) {
        found = true;
        if (testIntegritye(repairedPath) && holdsTables(repairedPath)) {
            if (replaceFileDurably(repairedPath, path)) {
                logMessage(QStringLiteral("The rebuilt database of an interrupted repair took "
                                          "its place at '%1'")
                               .arg(path));
                return Interrupted::Finished;
            }
        } else {
            logMessage(QStringLiteral("The rebuilt database '%1' of an interrupted repair is "
                                      "not whole; it stays where it is")
                           .arg(repairedPath));
        }
    }
    // The newest damaged copy set aside lately: the repair that set it aside did not finish.
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QDateTime now = Clock::now();
    QString newest;
    QDateTime newestTime;
    for (const QString& name :
         info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name)) {
        const QDateTime kept = keptTime(name, prefix);
        if (!kept.isValid() || kept.secsTo(now) > kRecentRepairSeconds)
            continue;
        if (newest.isEmpty() || kept >= newestTime) {
            newest = name;
            newestTime = kept;
        }
    }
    if (!newest.isEmpty()) {
        found = true;
        const QString kept = info.dir().filePath(newest);
        if (QFile::rename(kept, path)) {
            for (const QString& suffix : kCompanionSuffixes) {
                if (isTaken(kept + suffix) && !isTaken(path + suffix))
                    (void)QFile::rename(kept + suffix, path + suffix);
            }
            (void)syncFolder(info.absolutePath());
            logMessage(QStringLiteral("The damaged database '%1' of an interrupted repair is "
                                      "back at '%2' to be repaired again")
                           .arg(kept, path));
            return Interrupted::Finished;
        }
        logMessage(QStringLiteral("The damaged database '%1' cannot be put back").arg(kept));
    }
    return found ? Interrupted::Failed : Interrupted::None;
}

} // namespace dorvask
