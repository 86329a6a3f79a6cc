#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <vector>

namespace dorvask::repairrows {

// The row copying of the repair: reads what a damaged database still gives and writes it into
// the rebuilt one.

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

[[nodiscard]] QString errorText(sqlite3* database);
// An existing file only: a repair never creates the database it was asked to mend.
[[nodiscard]] OwnedConnection openExisting(const QString& path);
[[nodiscard]] OwnedStatement prepare(sqlite3* database, const QByteArray& sql, int* rc = nullptr);
// Runs one statement; the answer is SQLite's result of its single step.
int updateDatabase(sqlite3* database, const QByteArray& dump);
[[nodiscard]] QByteArray quotedIdentifier(const QByteArray& name);
[[nodiscard]] bool isInternalTable(const QByteArray& name);

struct CatalogueTable
{
    QByteArray name;
    QByteArray sql;
};

// Every table the file still lists, in the catalogue's order; nothing when the list cannot be
// read (not a database, or its schema is damaged).
[[nodiscard]] std::optional<std::vector<CatalogueTable>> readCatalogue(sqlite3* source);
// The names of the tables a database holds, in lower case; nothing when they cannot be read.
[[nodiscard]] std::optional<QList<QByteArray>> tableNames(sqlite3* database);
// Whether the table holds rows in the rebuilt file (the template's own).
[[nodiscard]] bool hasRows(sqlite3* database, const QByteArray& tableName);

// The rebuilt database while rows go in. A refused row is skipped, but a target that can no
// longer write (full disk, I/O error) would produce a file missing rows it was given, so that
// stops the repair.
class RepairTarget
{
public:
    explicit RepairTarget(OwnedConnection connection);

    [[nodiscard]] sqlite3* database() const { return m_connection.get(); }
    [[nodiscard]] bool isBroken() const { return m_broken; }
    void close() { m_connection.reset(); }

    void noteFailure(int rc, const QString& what);

    // Each table in one transaction, so its rows are written together rather than one sync
    // per row.
    void begin();
    void commit();
    void rollback();

private:
    OwnedConnection m_connection;
    bool m_broken = false;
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

// Copies every row of the table that can still be read, in the order of its row keys.
[[nodiscard]] TableCopy insertRecordsFromDatabase(sqlite3* source, RepairTarget& target,
                                                  const CatalogueTable& table, int limit);

// AUTOINCREMENT counters live in an internal table that cannot be created by hand. Rows are
// copied with their keys, which moves each counter to the highest key present; the damaged
// file's counter may stand higher still (deleted rows), and keys must not be handed out twice.
void carryOverSequences(sqlite3* source, RepairTarget& target);

} // namespace dorvask::repairrows
