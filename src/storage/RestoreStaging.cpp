/*
 * Unpacks a backup into staging folders, judges the database found there and moves the loose files
 * on to the documents folder. Each entry is streamed from the backup, given a destination or none,
 * and hashed on the way, so that the list of entries can be compared with the manifest at the end.
 * The database is then classified by its integrity, its service row and the tables of the profile
 * template. Calls share no state but the paths in Staging and the template, which is read once.
 * Unpacking must come first, since the later steps work on the files it leaves.
 */
#include "storage/RestoreStaging.h"

#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/Sha256.h"
#include "storage/Backuper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace dorvask::restorestaging {

namespace {

constexpr char kRestoredDatabaseFileName[] = "database.sql";
constexpr char kOfxFolderName[] = "OfxFiles";
constexpr char kScratchFolderName[] = ".Temp";
constexpr char kProfileTemplate[] = ":/templates/database.sql";
constexpr int kStagedCheckBusyTimeoutMs = 5000;

struct StagedConnectionCloser
{
    // Closing a null handle does nothing, so the result of a failed open can be owned like any
    // other.
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using StagedConnection = std::unique_ptr<sqlite3, StagedConnectionCloser>;

// The tables of a database, in lower case, SQLite's own aside; nullopt when they cannot be read.
std::optional<QSet<QString>> stagedTableNames(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    // An underscore is a wildcard in LIKE, hence the escape: a plain 'sqlite_%' would also leave
    // out a table called "sqlitexdata".
    if (sqlite3_prepare_v2(database,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                           "'sqlite\\_%' ESCAPE '\\'",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    QSet<QString> names;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text != nullptr)
            names.insert(QString::fromUtf8(text).toLower());
    }
    sqlite3_finalize(statement);
    // The loop also ends on an error. A partly read list would make tables look missing, so it
    // counts as unreadable.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return names;
}

// The version the file's service row names; nullopt without one.
std::optional<qint64> stagedVersion(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    std::optional<qint64> version;
    // The tests run left to right, so only a prepared statement is stepped. The type test matters
    // because SQLite would turn a NULL or a text without digits into 0, which would pass for a
    // stored version.
    if (sqlite3_prepare_v2(database, "SELECT versionNumber FROM service LIMIT 1", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW &&
        sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
        version = sqlite3_column_int64(statement, 0);
    // Finalizing null does nothing, so this one call also serves a failed prepare.
    sqlite3_finalize(statement);
    return version;
}

// The tables and version of the profile template, the schema this program writes.
struct ProfileTemplate
{
    // Stays -1 when the template cannot be read; checkStagedDatabase() then leaves out its
    // comparison with the schema.
    qint64 version = -1;
    QSet<QString> tables;
};

const ProfileTemplate& profileTemplate()
{
    // Built on the first call and kept for the life of the process, a failed reading included.
    static const ProfileTemplate made = [] {
        ProfileTemplate result;
        QFile resource{QString::fromLatin1(kProfileTemplate)};
        if (!resource.open(QIODevice::ReadOnly))
            return result;
        const QByteArray bytes = resource.readAll();
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(raw);
            return result;
        }
        const StagedConnection database(raw);
        // The buffer must come from SQLite's allocator: with FREEONCLOSE SQLite frees it itself,
        // on close and also when deserializing fails, so no path here frees it.
        auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
        if (buffer == nullptr)
            return result;
        std::copy(bytes.cbegin(), bytes.cend(), buffer);
        if (sqlite3_deserialize(database.get(), "main", buffer, bytes.size(), bytes.size(),
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
            SQLITE_OK)
            return result;
        const std::optional<QSet<QString>> tables = stagedTableNames(database.get());
        const std::optional<qint64> version = stagedVersion(database.get());
        // Both or neither: a version without its tables would let checkStagedDatabase() accept a
        // file lacking some.
        if (tables && version) {
            result.tables = *tables;
            result.version = *version;
        }
        return result;
    }();
    return made;
}

// An empty part comes from a doubled or trailing slash, ".." would climb out of the folder, a
// backslash separates folders on Windows, and a null character would cut the name short in system
// calls.
bool isSafeComponent(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('\\')) && !part.contains(QChar(0));
}

// Where an entry of the backup goes in the staging folders; empty for an entry that is read and
// dropped. Only the settings file and the files of the backup's own profile are taken, from its
// hidden folder or the visible one of older versions; every other path is ignored, and so are the
// files that belong to one live database file alone.
QString stagedTarget(const QString& path, const QString& key, const Staging& staging)
{
    if (path == QLatin1String(backupfile::kSettingsPath))
        return staging.settings;
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // With key "k1", "/.k1/a/b.txt" splits into ".k1", "a" and "b.txt"; the first part selects the
    // hidden folder and the rest becomes "a/b.txt" under staging.folder.
    QStringList parts = path.mid(1).split(QLatin1Char('/'));
    // A file directly under the root belongs to no profile folder. This also guarantees that a
    // part remains for first() and last() below.
    if (parts.size() < 2)
        return {};
    const QString top = parts.takeFirst();
    const bool hidden = top == QLatin1Char('.') + key;
    if (!hidden && top != key)
        return {};
    if (!std::all_of(parts.cbegin(), parts.cend(), isSafeComponent))
        return {};
    // Older backups may carry a journal or clean-close record of the live file: placed beside the
    // restored copy, the one would be replayed into it and the other might vouch for it unread.
    if (Backuper::isDatabaseCompanion(parts.last()))
        return {};
    // Older versions kept statement files in the visible folder; they go to the documents folder,
    // by their base name, as moving such a folder into place does.
    if (!hidden && parts.first() == QLatin1String(kOfxFolderName))
        return QDir(staging.statements).filePath(parts.last());
    return QDir(staging.folder).filePath(parts.join(QLatin1Char('/')));
}

} // namespace

QString scratchFolderOf(const QString& documents)
{
    return QDir(documents).filePath(QLatin1String(kScratchFolderName));
}

QString profileFolderOf(const QString& documents, const QString& key)
{
    return QDir(documents).filePath(QLatin1Char('.') + key);
}

QString stagingNameOf(const QString& key)
{
    return QStringLiteral("restore-") + key;
}

// The other three paths are built from root, so root must stay the first member declared in
// Staging: members are initialised in that order.
Staging::Staging(const QString& documents, const QString& key)
    : root(QDir(scratchFolderOf(documents)).filePath(stagingNameOf(key)))
    , folder(QDir(root).filePath(QStringLiteral("folder")))
    , settings(QDir(root).filePath(QStringLiteral("settings.plist")))
    , statements(QDir(root).filePath(QStringLiteral("statements")))
{}

// The caller has already read the description, so the backup must stand right after it. Its hash
// is entered by hand as the first entry, because matchesManifest() compares the whole list, order
// included.
UnpackedBackup unpack(QIODevice& backup, const QString& key, const Staging& staging,
                      const QByteArray& description)
{
    UnpackedBackup result;
    result.entries.append({QLatin1String(backupfile::kDescriptionPath), description.size(),
                           Sha256::hash(description)});
    const auto finish = [&result](Unpacked state) {
        result.state = state;
        return result;
    };
    backupfile::Reader reader(backup);
    bool sawManifest = false;
    while (!backup.atEnd()) {
        // The manifest is the last entry: bytes after it are not ours.
        if (sawManifest)
            return finish(Unpacked::NotWhole);
        const std::optional<backupfile::EntryHead> entry = reader.nextEntry();
        if (!entry)
            return finish(Unpacked::NotWhole);
        if (entry->path == QLatin1String(backupfile::kManifestPath)) {
            sawManifest = true;
            // The manifest is the only content gathered in memory, so its size is bounded before
            // reading; other entries pass through piece by piece.
            if (entry->size > backupfile::kMaxManifestSize)
                return finish(Unpacked::NotWhole);
            QByteArray bytes;
            const qint64 read = reader.readContent(entry->size, [&bytes](const QByteArray& piece) {
                bytes.append(piece);
                return true;
            });
            if (read < entry->size)
                return finish(Unpacked::NotWhole);
            result.manifest = backupfile::parseManifest(bytes);
            // Skips the append below: the manifest is not among the entries it is compared with.
            continue;
        }
        // The slash makes the whole file name count: "/k1/database.sql" matches,
        // "/k1/old-database.sql" does not.
        if (entry->path.endsWith(QLatin1Char('/') + QLatin1String(kRestoredDatabaseFileName)))
            result.hadDatabaseEntry = true;
        Sha256 hash;
        const QString target = stagedTarget(entry->path, key, staging);
        // A dropped entry is still read to its end and hashed, since the next entry starts behind
        // it and the comparison with the manifest covers it too.
        if (target.isEmpty()) {
            const qint64 read = reader.readContent(entry->size, [&hash](const QByteArray& piece) {
                hash.addData(piece);
                return true;
            });
            if (read < entry->size)
                return finish(Unpacked::NotWhole);
            result.entries.append({entry->path, entry->size, hash.result()});
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()))
            return finish(Unpacked::Failed);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            logMessage(
                QStringLiteral("Restore cannot write '%1': %2").arg(target, out.errorString()));
            return finish(Unpacked::Failed);
        }
        bool written = true;
        const qint64 read = reader.readContent(entry->size, [&](const QByteArray& piece) {
            hash.addData(piece);
            written = out.write(piece) == piece.size();
            return written;
        });
        // Tested before the length, because a failed write may also cut the reading short and
        // would then pass for a truncated backup. The flush brings out errors of data still
        // buffered, which closing in the destructor would not report.
        if (!written || !out.flush())
            return finish(Unpacked::Failed);
        if (read < entry->size)
            return finish(Unpacked::NotWhole);
        result.entries.append({entry->path, entry->size, hash.result()});
        faultPoint("restore-entry-staged");
    }
    // Says only that the file ended between two entries; whether the contents agree is for
    // matchesManifest().
    return finish(Unpacked::Whole);
}

// The order decides the answer: a missing file has size 0 and is NotAProfile, and a file failing
// the integrity test is Damaged before its tables are looked at.
StagedDatabase checkStagedDatabase(const QString& path)
{
    // SQLite takes an empty file for a whole, empty database.
    if (QFileInfo(path).size() == 0)
        return StagedDatabase::NotAProfile;
    if (!Backuper::testIntegritye(path))
        return StagedDatabase::Damaged;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const StagedConnection database(raw);
    if (rc != SQLITE_OK)
        return StagedDatabase::Damaged;
    sqlite3_busy_timeout(database.get(), kStagedCheckBusyTimeoutMs);
    const std::optional<QSet<QString>> tables = stagedTableNames(database.get());
    // The names were lowered when read, so the name sought must be in lower case too.
    if (!tables || !tables->contains(QStringLiteral("service")))
        return StagedDatabase::NotAProfile;
    const std::optional<qint64> version = stagedVersion(database.get());
    if (!version || *version < 1)
        return StagedDatabase::NotAProfile;
    // Older files are brought up to date when they open; a file of this version must already
    // hold every table of the schema.
    const ProfileTemplate& schema = profileTemplate();
    // With a template of version 12, a file of 13 is Newer, one of 12 must hold every template
    // table and may hold more, and one of 11 passes without a comparison.
    if (schema.version > 0) {
        if (*version > schema.version)
            return StagedDatabase::Newer;
        if (*version == schema.version && !tables->contains(schema.tables))
            return StagedDatabase::NotAProfile;
    }
    return StagedDatabase::Whole;
}

// Matches names such as "database.sql.damaged-1" in this folder alone; "database.sql" itself does
// not match.
void removeKeptDamagedCopies(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QLatin1String(kRestoredDatabaseFileName) + QStringLiteral(".damaged-*")},
                       QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

// A failure does not end the work: the sync call stands left of "&& synced", so it still runs once
// something has failed.
bool syncStagedTree(const QString& root)
{
    bool synced = true;
    // The iterator does not yield the root itself, so it is entered here.
    QStringList folders{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            continue;
        if (info.isDir())
            folders.append(info.filePath());
        else
            synced = syncFile(info.filePath()) && synced;
    }
    // Folders come after the files, once the contents their entries name have been flushed.
    for (const QString& folder : folders)
        synced = syncFolder(folder) && synced;
    return synced;
}

// Failing to place the settings file is logged and does not stop the statement files.
void placeDocumentsFiles(const Staging& staging, const QString& documentsPath)
{
    const QDir documents(documentsPath);
    if (QFileInfo::exists(staging.settings)) {
        const QString settings = documents.filePath(QLatin1String(backupfile::kSettingsPath));
        if (!replaceFileDurably(staging.settings, settings))
            logMessage(QStringLiteral("Restore cannot place '%1'").arg(settings));
    }
    // Without a statements folder the list is empty and nothing is moved.
    const QFileInfoList statements =
        QDir(staging.statements).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : statements) {
        // Never over a file the user already has.
        const QString target = documents.filePath(file.fileName());
        if (!QFileInfo::exists(target))
            QFile::rename(file.filePath(), target);
    }
    (void)syncFolder(documentsPath);
}

} // namespace dorvask::restorestaging
