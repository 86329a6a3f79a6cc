#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "storage/Backuper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <array>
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

private:
    OwnedConnection m_connection;
    bool m_broken = false;
};

// Inserts the row the source statement stands on, every value with its own storage class, by
// column name so that a table the template already holds takes the row as well.
class RowInserter
{
public:
    RowInserter(RepairTarget& target, const QByteArray& tableName)
        : m_target(target)
        , m_tableName(tableName)
    {}

    int refusedRows() const { return m_refused; }

    void insertRecordsToDatabase(sqlite3_stmt* source)
    {
        if (!m_statement && !prepareFor(source)) {
            ++m_refused;
            return;
        }
        sqlite3_stmt* insert = m_statement.get();
        const int columns = sqlite3_column_count(source);
        for (int column = 0; column < columns; ++column)
            sqlite3_bind_value(insert, column + 1, sqlite3_column_value(source, column));
        const int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE) {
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
        for (int column = 0; column < columns; ++column) {
            const char* name = sqlite3_column_name(source, column);
            if (name == nullptr) {
                m_unpreparable = true;
                return false;
            }
            if (column > 0) {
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
    OwnedStatement m_statement;
    bool m_unpreparable = false;
    int m_refused = 0;
};

// Copies the table's rows page by page from the given row on. The rows behind an unreadable
// page cannot be reached (OFFSET walks through it again), so a failed step ends the table.
void insertRecordsFromDatabase(sqlite3* source, RepairTarget& target, const QByteArray& tableName,
                               int limit, qint64 offset)
{
    const QByteArray select = "SELECT * FROM " + quotedIdentifier(tableName) + " LIMIT ? OFFSET ?";
    const QString table = QString::fromUtf8(tableName);
    RowInserter inserter(target, tableName);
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
            if (!target.isBroken())
                logMessage(QStringLiteral("Repair lost the rows of table '%1' from row %2 on: %3")
                               .arg(table)
                               .arg(offset)
                               .arg(errorText(source)));
            break;
        }
        if (rows < pageSize)
            break;
    }
    if (inserter.refusedRows() > 0)
        logMessage(QStringLiteral("Repair skipped %1 rows of table '%2' that it could not insert")
                       .arg(inserter.refusedRows())
                       .arg(table));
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

// Moves the damaged file to "<name>.damaged-<local time>", with "-2", "-3" … when that name is
// taken; never over a file.
std::optional<QString> moveAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate =
            attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
        if (isTaken(candidate))
            continue;
        if (QFile::rename(path, candidate))
            return candidate;
        // Taken in the meantime: try the next name. Anything else is a real failure.
        if (!isTaken(candidate)) {
            logMessage(QStringLiteral("Repair cannot move '%1' aside").arg(path));
            return std::nullopt;
        }
    }
    logMessage(QStringLiteral("Repair found no free name to keep '%1' under").arg(path));
    return std::nullopt;
}

// Puts the rebuilt file in the damaged one's place, keeping the damaged file and its journals
// aside together (so that it can still be opened as it was). Every move is undone on failure.
bool replaceWithRepaired(const QString& path, const QString& repairedPath)
{
    const std::optional<QString> aside = moveAside(path);
    if (!aside)
        return false;
    std::vector<std::pair<QString, QString>> moved{{path, *aside}};
    const auto undo = [&moved] {
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (!QFile::rename(move->second, move->first))
                logMessage(QStringLiteral("Repair cannot move '%1' back").arg(move->second));
        }
    };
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
            return false;
        }
        logMessage(QStringLiteral("Repair removed '%1'").arg(companion));
    }
    if (!QFile::rename(repairedPath, path)) {
        logMessage(QStringLiteral("Repair cannot put the rebuilt database at '%1'").arg(path));
        undo();
        return false;
    }
    logMessage(QStringLiteral("Repaired '%1'; the damaged file is kept as '%2'").arg(path, *aside));
    return true;
}

} // namespace

QString Backuper::repearedDatabasePathWithDatabasePath(const QString& path)
{
    return QFileInfo(path).dir().filePath(kRepairedFileName);
}

bool Backuper::createEmptyDatabaseWithDatabasePath(const QString& path)
{
    const QString repairedPath = repearedDatabasePathWithDatabasePath(path);
    // A copy left by an interrupted repair may already hold rows; only a fresh one is empty.
    if (!removeWithCompanions(repairedPath))
        return false;
    // Copied under another name first, so that a failed copy never leaves half a database.
    const QString partialPath = repairedPath + QStringLiteral(".part");
    if (isTaken(partialPath) && !QFile::remove(partialPath)) {
        logMessage(QStringLiteral("Repair cannot remove '%1'").arg(partialPath));
        return false;
    }
    QFile templateFile(kRepairTemplate);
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

bool Backuper::rebuildDatabase(const QString& path)
{
    if (path.isEmpty())
        return false;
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
    if (!createEmptyDatabaseWithDatabasePath(path))
        return false;
    OwnedConnection targetConnection = openExisting(repairedPath);
    if (!targetConnection) {
        removeWithCompanions(repairedPath);
        return false;
    }
    RepairTarget target(std::move(targetConnection));
    bool hasSequences = false;
    for (const CatalogueTable& table : *tables) {
        if (target.isBroken())
            break;
        if (isInternalTable(table.name)) {
            hasSequences =
                hasSequences || table.name.compare("sqlite_sequence", Qt::CaseInsensitive) == 0;
            continue;
        }
        target.begin();
        // A table the template already holds keeps the template's form.
        (void)updateDatabase(target.database(), table.sql + ";\n");
        insertRecordsFromDatabase(source.get(), target, table.name, kRowsPerPage, 0);
        target.commit();
    }
    if (hasSequences && !target.isBroken())
        carryOverSequences(source.get(), target);
    const bool complete = !target.isBroken();
    target.close();
    source.reset();
    if (!complete || !replaceWithRepaired(path, repairedPath)) {
        removeWithCompanions(repairedPath);
        return false;
    }
    return true;
}

} // namespace dorvask
