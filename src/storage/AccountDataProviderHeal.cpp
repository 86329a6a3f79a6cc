/*
 * Checks the profile list with SQLite's integrity test and replaces one that is damaged, lacks the
 * profile table or is missing. Data runs from salvageList() and profileFolderKeys() through
 * rowsForList() into buildList(), which fills a staging file beside the list; once that is
 * committed and closed, it is renamed into place. finishInterruptedRebuild() has to run before any
 * new rebuild, because buildList() deletes a leftover staging file. The work goes through
 * short-lived SQLite connections, each closed before its file is renamed. Two members guarded by
 * m_stateMutex carry the outcome to announceRebuiltList(), which takes and clears them.
 */
#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>

namespace dorvask {

namespace {

const QString kHealTemplateResource = QStringLiteral(":/templates/accounts.sql");
const QString kProfileDatabaseName = QStringLiteral("database.sql");
const QString kRepairedProfileDatabaseName = QStringLiteral("repairedDatabase.sql");
// A list locked by another connection for longer than these five seconds answers SQLITE_BUSY,
// which checkList() reports as Unknown, so a slow lock does not lead to a rebuild.
constexpr int kCheckBusyTimeoutMs = 5000;
// Far more than any folder holds; it only keeps a folder full of old copies from looping on.
constexpr int kMaxAsideNumber = 1000;

// The columns a profile row may carry over from a damaged list. Only these names ever reach
// the SQL text; the damaged file's own column names are matched against them.
constexpr std::array<const char*, 11> kAccountColumns = {"primaryKey",
                                                         "name",
                                                         "isLast",
                                                         "email",
                                                         "dateLastSendiCloud",
                                                         "dateLastChangeAccount",
                                                         "allDataSendToiCloud",
                                                         "allFilesDownload",
                                                         "dateDownloadFile",
                                                         "typeDownloadDatabase",
                                                         "enableResetPassword"};
// The names are pasted into the SQL of writeSwitches(), so they must stay constants. The
// template's `service` table needs each of them: an UPDATE that cannot be prepared fails the whole
// rebuild.
constexpr std::array<const char*, 4> kServiceSwitches = {"showIPadInfo", "autoUpdateCurrency",
                                                         "useiCloud", "showMacMessage"};
// SQLite finds these files by appending the suffix to the database name, so one left behind could
// be applied to a different database that takes over the name.
const std::array<QString, 3> kCompanionSuffixes = {QStringLiteral("-journal"),
                                                   QStringLiteral("-wal"), QStringLiteral("-shm")};

// A connection of its own, closed with its scope.
class Connection
{
public:
    // Pass no SQLITE_OPEN_CREATE here unless an empty file may appear at the path. A failed open
    // leaves handle() null and the reason in openCode().
    Connection(const QString& path, int flags)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the exact code and has to
            // be closed. The code is read first, since the handle is gone afterwards. A null
            // handle means there was not even memory for it.
            m_code = m_handle != nullptr ? sqlite3_extended_errcode(m_handle) : SQLITE_CANTOPEN;
            sqlite3_close(m_handle);
            m_handle = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_handle, kCheckBusyTimeoutMs);
    }
    ~Connection() { sqlite3_close_v2(m_handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] sqlite3* handle() const { return m_handle; }
    [[nodiscard]] int openCode() const { return m_code; }
    [[nodiscard]] bool exec(const char* sql) const
    {
        return m_handle != nullptr &&
               sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_handle = nullptr;
    int m_code = SQLITE_OK;
};

// A prepared statement finalized with its scope. Declare it after its Connection, so that it is
// destroyed first.
class Query
{
public:
    Query(sqlite3* handle, const char* sql)
    {
        if (handle == nullptr) {
            m_code = SQLITE_MISUSE;
            return;
        }
        m_code = sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr);
    }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    [[nodiscard]] sqlite3_stmt* get() const { return m_statement; }
    [[nodiscard]] int prepareCode() const { return m_code; }
    // After a failed prepare this returns the prepare code, so callers need to test one result.
    // With a missing table, for example, it gives SQLITE_ERROR and a loop waiting for SQLITE_ROW
    // ends at once.
    [[nodiscard]] int step() { return m_statement ? sqlite3_step(m_statement) : m_code; }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_code = SQLITE_OK;
};

// Codes that say the file itself is not a sound database, as opposed to one that could not be
// reached just now (busy, locked, no permission, an I/O failure).
bool isDamage(int code)
{
    // Extended codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
    // 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Keeps the storage class SQLite reports, which bindValue() relies on to write the same class
// back. NULL and blobs both become an invalid QVariant and are later bound as NULL.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    default:
        return {};
    }
}

// The index counts from 1, as SQLite's parameters do. Integers must arrive as qint64: a QVariant
// holding int or bool falls to the default branch and is stored as NULL, which is why the rows are
// filled with fromValue<qint64>.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes; `text` is destroyed at the end of this
        // case, before the statement is stepped.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

// The known columns of the current row, by name.
QVariantMap knownColumns(sqlite3_stmt* statement, const auto& known)
{
    QVariantMap values;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, i));
        for (const char* column : known) {
            const QString knownName = QLatin1String(column);
            // The match ignores case, but the value is filed under the known spelling, which
            // insertRow() and writeSwitches() look up exactly. NULL columns are left out, so the
            // new row gets the template's default for them.
            if (name.compare(knownName, Qt::CaseInsensitive) == 0 &&
                sqlite3_column_type(statement, i) != SQLITE_NULL)
                values.insert(knownName, columnValue(statement, i));
        }
    }
    return values;
}

// Whatever profile rows and switches a damaged list still gives up, read up to the first
// failing step.
struct Salvage
{
    QList<QVariantMap> profiles;
    // Empty when the service row could not be read; the template's own switch values then stand.
    QVariantMap switches;
};

Salvage salvageList(const QString& path)
{
    Salvage salvage;
    // Read-only, so that salvaging cannot change the damaged file, which is kept afterwards.
    Connection source(path, SQLITE_OPEN_READONLY);
    if (source.handle() == nullptr)
        return salvage;
    QSet<QString> keys;
    {
        // `SELECT *` rather than a column list: a list from an older version may lack some of the
        // known columns, and naming one of those would make the whole statement fail to prepare.
        Query rows(source.handle(), "SELECT * FROM `account`");
        while (rows.step() == SQLITE_ROW) {
            QVariantMap row = knownColumns(rows.get(), kAccountColumns);
            const QString key = row.value(QStringLiteral("primaryKey")).toString();
            // Keys name folders: only the form the program makes, each once.
            if (!UserAccount::isProfileKey(key) || keys.contains(key.toUpper()))
                continue;
            // Compared in upper case, so two rows whose keys differ only in letter case count as
            // one profile. The first row read wins.
            keys.insert(key.toUpper());
            salvage.profiles.append(row);
        }
    }
    // Read even when the scan of `account` broke off early, since the damage may not touch this
    // table.
    Query service(source.handle(), "SELECT * FROM `service`");
    if (service.step() == SQLITE_ROW)
        salvage.switches = knownColumns(service.get(), kServiceSwitches);
    return salvage;
}

// A profile folder counts when it holds its database, or the files an interrupted repair
// leaves in its place.
bool holdsProfileDatabase(const QDir& folder)
{
    if (folder.exists(kProfileDatabaseName) || folder.exists(kRepairedProfileDatabaseName))
        return true;
    return !folder
                .entryList({kProfileDatabaseName + QStringLiteral(".damaged-*")},
                           QDir::Files | QDir::Hidden)
                .isEmpty();
}

// The keys of the hidden profile folders of the documents folder that hold a database,
// sorted so that the names given to them do not depend on the file system's order.
QStringList profileFolderKeys()
{
    QStringList keys;
    const QDir documents(DocumentsFolder::path());
    // Hidden entries must be asked for, because the profile folders begin with a dot. Symbolic
    // links are left out, so a link cannot bring in a folder from elsewhere as a profile.
    const QStringList entries = documents.entryList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& entry : entries) {
        if (!entry.startsWith(QLatin1Char('.')))
            continue;
        // Drops the leading dot: the folder ".KEY" stands for the profile key "KEY".
        const QString key = entry.mid(1);
        if (UserAccount::isProfileKey(key) && holdsProfileDatabase(QDir(documents.filePath(entry))))
            keys.append(key);
    }
    return keys;
}

// "User 1", "User 2" … skipping names already taken.
QString nextFreeName(QSet<QString>& taken, int& counter)
{
    QString name;
    do {
        // With "User 1" taken and the counter at 0, the first try is refused and "User 2" is
        // returned. The counter stays at 2, so the next call starts from "User 3".
        name = QStringLiteral("User %1").arg(++counter);
    } while (taken.contains(name));
    taken.insert(name);
    return name;
}

// The rows of the new list: every profile the damaged list still gave up, then every profile
// folder it did not name. At most one stays marked as the last profile.
QList<QVariantMap> rowsForList(const Salvage& salvage, const QStringList& folderKeys)
{
    QList<QVariantMap> rows = salvage.profiles;
    QSet<QString> listed;
    QSet<QString> names;
    // The names of all salvaged rows are gathered before any name is given out, so a generated
    // "User 1" cannot clash with a salvaged one further down.
    for (const QVariantMap& row : std::as_const(rows)) {
        listed.insert(row.value(QStringLiteral("primaryKey")).toString().toUpper());
        const QString name = row.value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            names.insert(name);
    }
    for (const QString& key : folderKeys) {
        if (listed.contains(key.toUpper()))
            continue;
        QVariantMap row;
        row.insert(QStringLiteral("primaryKey"), key);
        // The database is here on this machine, not waiting in the cloud.
        row.insert(QStringLiteral("typeDownloadDatabase"), QVariant::fromValue<qint64>(0));
        rows.append(row);
    }
    int counter = 0;
    bool lastSeen = false;
    for (QVariantMap& row : rows) {
        if (row.value(QStringLiteral("name")).toString().isEmpty())
            row.insert(QStringLiteral("name"), nextFreeName(names, counter));
        const bool last = row.value(QStringLiteral("isLast")).toLongLong() != 0;
        // Keeps the first mark and clears later ones: isLast values of 1, 0, 1 become 1, 0, 0.
        // Rows made from folders have no such value and get 0.
        row.insert(QStringLiteral("isLast"), QVariant::fromValue<qint64>(last && !lastSeen));
        lastSeen = lastSeen || last;
    }
    return rows;
}

// Builds the statement from the columns the row has; the others take the table's defaults. A row
// with a key and a name gives "INSERT INTO `account` (`primaryKey`, `name`) VALUES (?, ?)". Names
// come from the constant array, while values are bound and never become SQL text.
bool insertRow(sqlite3* handle, const QVariantMap& row)
{
    QByteArray columns;
    QByteArray places;
    QVariantList values;
    for (const char* column : kAccountColumns) {
        const QString name = QLatin1String(column);
        if (!row.contains(name))
            continue;
        if (!columns.isEmpty()) {
            columns += ", ";
            places += ", ";
        }
        columns += QByteArray("`") + column + "`";
        places += "?";
        // Appended in the same pass as its column and placeholder, which keeps values.at(i)
        // matched to parameter i + 1.
        values.append(row.value(name));
    }
    const QByteArray sql = "INSERT INTO `account` (" + columns + ") VALUES (" + places + ")";
    Query insert(handle, sql.constData());
    if (insert.get() == nullptr)
        return false;
    for (int i = 0; i < values.size(); ++i)
        bindValue(insert.get(), i + 1, values.at(i));
    return insert.step() == SQLITE_DONE;
}

// Updates the service row that came with the template, so it inserts nothing. Run it inside the
// caller's transaction: it returns at the first failure and leaves undoing the earlier updates to
// the rollback.
bool writeSwitches(sqlite3* handle, const QVariantMap& switches)
{
    for (const char* column : kServiceSwitches) {
        const QString name = QLatin1String(column);
        if (!switches.contains(name))
            continue;
        const QByteArray sql = QByteArray("UPDATE `service` SET `") + column + "` = ?";
        Query update(handle, sql.constData());
        if (update.get() == nullptr)
            return false;
        // Any nonzero number is stored as 1, so an odd value in the damaged list does not carry
        // over. Text that is no number reads as 0.
        sqlite3_bind_int(update.get(), 1, switches.value(name).toLongLong() != 0 ? 1 : 0);
        if (update.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

// Makes a rename in the folder last across a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    // Best effort: the rename itself has already happened, so failing here costs only the
    // guarantee that it survives a power cut.
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// The template under its own name, filled with the rows and committed; the caller renames it
// into place, so the list is never seen half-built.
bool buildList(const QString& staging, const QList<QVariantMap>& rows, const QVariantMap& switches)
{
    // A journal left from an earlier attempt must go before the fresh copy is opened, or SQLite
    // could play it into the new file.
    for (const QString& suffix : kCompanionSuffixes)
        QFile::remove(staging + suffix);
    // QFile::copy() does not overwrite, so an old staging file has to be out of the way.
    if (QFileInfo::exists(staging) && !QFile::remove(staging))
        return false;
    QFile templateFile(kHealTemplateResource);
    // A file copied out of Qt's resources is read-only, so the write permission is needed before
    // SQLite can fill it. The same call limits access to the owner.
    if (!templateFile.copy(staging) ||
        !QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        logMessage(QStringLiteral("The profile list cannot be rebuilt at '%1': %2")
                       .arg(staging, templateFile.errorString()));
        return false;
    }
    bool built = false;
    {
        Connection target(staging, SQLITE_OPEN_READWRITE);
        // All switches and rows go into one transaction: the first failure clears `built`, the
        // loop stops and nothing is committed. An empty row list is fine and gives a list without
        // profiles.
        if (target.handle() != nullptr && target.exec("BEGIN IMMEDIATE")) {
            built = writeSwitches(target.handle(), switches);
            for (const QVariantMap& row : rows) {
                if (!built)
                    break;
                built = insertRow(target.handle(), row);
            }
            built = built && target.exec("COMMIT");
            if (!built) {
                // The message is taken before ROLLBACK, which would replace it with its own
                // result.
                logMessage(QStringLiteral("The rebuilt profile list cannot be filled: %1")
                               .arg(QString::fromUtf8(sqlite3_errmsg(target.handle()))));
                (void)target.exec("ROLLBACK");
            }
        }
    }
    // The connection was closed with the block above, so the file can be deleted here, or renamed
    // by the caller.
    if (!built)
        QFile::remove(staging);
    return built;
}

// A free name "<list>.damaged-<local time>", with "-2", "-3" … when that one is taken.
QString asideName(const QString& path)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int n = 1; n <= kMaxAsideNumber; ++n) {
        const QString candidate = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        // exists() follows links and answers false for one whose target is gone, so the link
        // itself is tested as well.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    // Every candidate was taken. rebuildList() treats the empty name as a failure and leaves the
    // list where it is.
    return {};
}

} // namespace

QString AccountDataProvider::rebuildStagingPath() const
{
    // In the same folder as the list, so putting it in place is a plain rename within one file
    // system. The name is fixed, so the next launch can find a leftover.
    return databasePath() + QStringLiteral(".rebuild");
}

AccountDataProvider::ListState AccountDataProvider::checkList(const QString& path)
{
    // Writable, so that the journal of a write cut short is rolled back as on any open rather
    // than making a sound file look damaged; without create, so nothing appears.
    Connection list(path, SQLITE_OPEN_READWRITE);
    if (list.handle() == nullptr)
        return isDamage(list.openCode()) ? ListState::Damaged : ListState::Unknown;
    {
        Query check(list.handle(), "PRAGMA integrity_check");
        // A sound file gives the single row "ok"; otherwise the rows describe problems, of which
        // the first is enough. An error code in place of a row means damage only for the codes
        // isDamage() knows. A busy file, for instance, ends as Unknown.
        const int rc = check.step();
        if (rc != SQLITE_ROW)
            return isDamage(rc) || isDamage(check.prepareCode()) ? ListState::Damaged
                                                                 : ListState::Unknown;
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (answer == nullptr || qstricmp(answer, "ok") != 0) {
            logMessage(QStringLiteral("Integrity test of the profile list failed: %1")
                           .arg(QString::fromUtf8(answer != nullptr ? answer : "")));
            return ListState::Damaged;
        }
    }
    // Every version of the list, the first included, has this table; a file without it is
    // someone else's or was emptied.
    Query table(list.handle(),
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'account'");
    const int rc = table.step();
    if (rc != SQLITE_ROW)
        return isDamage(rc) ? ListState::Damaged : ListState::Unknown;
    // A sound but empty database passes the integrity test and counts 0 here, which makes it
    // Foreign and so also due for a rebuild.
    return sqlite3_column_int(table.get(), 0) == 1 ? ListState::Sound : ListState::Foreign;
}

void AccountDataProvider::finishInterruptedRebuild()
{
    const QString path = databasePath();
    const QString staging = rebuildStagingPath();
    if (!QFileInfo::exists(staging))
        return;
    // The damaged list went aside only after the new one was complete; only then is a staged
    // list without one in place the one to use.
    if (!QFileInfo::exists(path) && checkList(staging) == ListState::Sound) {
        if (QFile::rename(staging, path)) {
            logMessage(QStringLiteral("The rebuilt profile list was put in place"));
            return;
        }
    }
    // With a list still in place the staging file is not needed: healDamagedList() can check that
    // list and build again from it.
    if (!QFile::remove(staging))
        logMessage(QStringLiteral("Could not delete '%1'").arg(staging));
}

bool AccountDataProvider::healDamagedList()
{
    const QString path = databasePath();
    if (!QFileInfo::exists(path))
        return false;
    const ListState state = checkList(path);
    // Unknown must not lead to a rebuild: a list that is merely locked would be set aside and its
    // rows replaced by what could be salvaged at that moment.
    if (state == ListState::Sound || state == ListState::Unknown)
        return false;
    logMessage(state == ListState::Foreign
                   ? QStringLiteral("The profile list holds no profile table; it is rebuilt")
                   : QStringLiteral("The profile list is damaged; it is rebuilt"));
    return rebuildList();
}

bool AccountDataProvider::rebuildList()
{
    const QString path = databasePath();
    const QString staging = rebuildStagingPath();
    // The order matters: salvage and build first, while the old list is still untouched in its
    // place. A failure up to the rename below changes nothing but the staging file.
    const Salvage salvage = salvageList(path);
    const QList<QVariantMap> rows = rowsForList(salvage, profileFolderKeys());
    if (!buildList(staging, rows, salvage.switches))
        return false;

    const QString aside = asideName(path);
    if (aside.isEmpty() || !QFile::rename(path, aside)) {
        logMessage(QStringLiteral("The damaged profile list '%1' cannot be moved aside").arg(path));
        QFile::remove(staging);
        return false;
    }
    // The companions follow the old list under its new name, where SQLite still pairs them with
    // it. One that cannot be moved is deleted, since it would otherwise sit beside the new list as
    // if it belonged there.
    for (const QString& suffix : kCompanionSuffixes) {
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            QFile::remove(path + suffix);
    }
    if (!QFile::rename(staging, path)) {
        // Put back what was there, so the next start finds it again rather than nothing.
        logMessage(QStringLiteral("The rebuilt profile list cannot be put in place"));
        if (!QFile::rename(aside, path))
            logMessage(QStringLiteral("The damaged profile list stays as '%1'").arg(aside));
        QFile::remove(staging);
        return false;
    }
    // The renames all happened in this one folder, so a single sync covers them.
    syncFolder(QFileInfo(path).absolutePath());
    logMessage(QStringLiteral("The profile list was rebuilt with %1 profiles; the old one is "
                              "kept as '%2'")
                   .arg(rows.size())
                   .arg(aside));
    {
        std::lock_guard lock(m_stateMutex);
        m_listKeptAs = aside;
    }
    return true;
}

bool AccountDataProvider::rebuildMissingList()
{
    const QString path = databasePath();
    const QStringList keys = profileFolderKeys();
    if (QFileInfo::exists(path) || keys.isEmpty())
        return false;
    // Built under the staging name like any rebuild, so a start stopped half-way finishes it.
    const QString staging = rebuildStagingPath();
    // With nothing salvaged, all rows come from the folders: two of them become "User 1" and "User
    // 2" in the order of their keys, neither marked as last.
    const QList<QVariantMap> rows = rowsForList(Salvage{}, keys);
    if (!buildList(staging, rows, {}))
        return false;
    // Never over a list that appeared meanwhile.
    if (!QFile::rename(staging, path)) {
        logMessage(QStringLiteral("The rebuilt profile list cannot be put in place"));
        QFile::remove(staging);
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    logMessage(
        QStringLiteral("The missing profile list was rebuilt with %1 profiles").arg(rows.size()));
    {
        std::lock_guard lock(m_stateMutex);
        m_listRecreatedWith = int(rows.size());
    }
    return true;
}

bool AccountDataProvider::addUnlistedProfileFolders()
{
    QStringList missing;
    {
        Connection list(databasePath(), SQLITE_OPEN_READWRITE);
        if (list.handle() == nullptr)
            return false;
        QSet<QString> listed;
        {
            Query keys(list.handle(), "SELECT `primaryKey` FROM `account`");
            int rc = SQLITE_OK;
            while ((rc = keys.step()) == SQLITE_ROW) {
                listed.insert(QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(keys.get(), 0)))
                                  .toUpper());
            }
            // An incomplete read must stop here: a listed key that was not reached would look
            // missing and get a second row.
            if (rc != SQLITE_DONE)
                return false;
        }
        for (const QString& key : profileFolderKeys()) {
            if (!listed.contains(key.toUpper()))
                missing.append(key);
        }
        // False also means that there was nothing to add, so callers cannot take it as a sign of
        // failure.
        if (missing.isEmpty())
            return false;
        QSet<QString> names;
        {
            Query taken(list.handle(), "SELECT `name` FROM `account`");
            while (taken.step() == SQLITE_ROW)
                names.insert(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(taken.get(), 0))));
        }
        // Either every missing folder gets its row or none does.
        if (!list.exec("BEGIN IMMEDIATE"))
            return false;
        int counter = 0;
        bool added = true;
        for (const QString& key : std::as_const(missing)) {
            QVariantMap row;
            row.insert(QStringLiteral("primaryKey"), key);
            row.insert(QStringLiteral("name"), nextFreeName(names, counter));
            // Unlike in rowsForList(), isLast is not set, so the mark already in the list stands
            // and the new rows take the column's default.
            row.insert(QStringLiteral("typeDownloadDatabase"), QVariant::fromValue<qint64>(0));
            // After a failed insert the remaining ones are skipped, and the rollback below removes
            // those that succeeded.
            added = added && insertRow(list.handle(), row);
        }
        if (!added || !list.exec("COMMIT")) {
            (void)list.exec("ROLLBACK");
            return false;
        }
    }
    logMessage(QStringLiteral("The repaired profile list took back %1 profile folders")
                   .arg(missing.size()));
    return true;
}

void AccountDataProvider::announceRebuiltList()
{
    QString keptAs;
    int recreatedWith = 0;
    {
        std::lock_guard lock(m_stateMutex);
        // Taking and clearing in one step under the lock is what limits the message to one
        // showing; a second call finds both values empty. The alert comes after the lock is
        // released, because the mutex is not recursive and a call back into a method that locks it
        // would hang.
        keptAs = std::exchange(m_listKeptAs, QString());
        recreatedWith = std::exchange(m_listRecreatedWith, 0);
    }
    // When both values are set, this message alone is shown; the other was cleared above as well.
    if (recreatedWith > 0) {
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ProfileListRecreatedMessage").arg(recreatedWith));
        return;
    }
    if (keptAs.isEmpty())
        return;
    ShellHooks::current()->showAlertWithMessage(
        Strings::text("ProfileListRebuiltMessage").arg(QFileInfo(keptAs).fileName()));
}

} // namespace dorvask
