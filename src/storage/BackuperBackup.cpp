#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/JobProgress.h"
#include "foundation/Log.h"
#include "foundation/Sha256.h"
#include "foundation/ShellHooks.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/CleanCloseRecord.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "storage/SettingsHandler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStorageInfo>

#include <sqlite3.h>

namespace dorvask {

namespace {

constexpr char kDatabaseFileName[] = "database.sql";
constexpr char kCantOpenDatabase[] = "CreateBackupException. Can't open database";
constexpr char kCantBackupDatabase[] = "CreateBackupException. Can't backup database";
constexpr char kCantWriteBackup[] = "CreateBackupException. Can't write backup";
constexpr int kBusyTimeoutMs = 5000;
// Pages the database copy takes at a time between two looks at Cancel.
constexpr int kBackupStepPages = 256;

struct FreeSpaceSeam
{
    QMutex mutex;
    std::function<qint64(const QString&)> freeSpace;
};

FreeSpaceSeam& freeSpaceSeam()
{
    static FreeSpaceSeam seam;
    return seam;
}

qint64 freeSpaceOf(const QString& folder)
{
    std::function<qint64(const QString&)> seam;
    {
        FreeSpaceSeam& s = freeSpaceSeam();
        QMutexLocker lock(&s.mutex);
        seam = s.freeSpace;
    }
    if (seam)
        return seam(folder);
    return QStorageInfo(folder).bytesAvailable();
}

// Switches the screen lock off for its lifetime, whichever way the work ends.
class IdleTimerOff
{
public:
    IdleTimerOff() { ShellHooks::current()->setIdleTimerDisabled(true); }
    ~IdleTimerOff() { ShellHooks::current()->setIdleTimerDisabled(false); }
    IdleTimerOff(const IdleTimerOff&) = delete;
    IdleTimerOff& operator=(const IdleTimerOff&) = delete;
};

// The backup file as it is written: each write counts into the progress, and once the user
// cancelled every write fails, so the backup ends down its failure path and leaves no file.
class CountedSaveFile : public QSaveFile
{
public:
    CountedSaveFile(const QString& name, JobProgress* progress)
        : QSaveFile(name)
        , m_progress(progress)
    {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_progress != nullptr && m_progress->isCancelled()) {
            setErrorString(QStringLiteral("cancelled"));
            return -1;
        }
        const qint64 written = QSaveFile::writeData(data, length);
        if (m_progress != nullptr && written > 0)
            m_progress->advance(written);
        return written;
    }

private:
    JobProgress* m_progress;
};

// The bytes of one page of the database; 0 when it cannot be read.
qint64 databasePageSize(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "PRAGMA page_size", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return 0;
    }
    const qint64 size =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return size;
}

// copyDatabaseFrom() whose copy counts its bytes into the progress and ends, leaving no file,
// at the next step once the progress is cancelled.
bool copyDatabaseInSteps(const QString& from, const QString& to, QString* errorDomain, bool durable,
                         JobProgress* progress);

// Every entry written so far, for the manifest that ends the file.
using ManifestList = QList<backupfile::ManifestEntry>;

std::optional<BackupError> appendFile(QIODevice& out, const QString& source,
                                      const QString& pathLine, ManifestList& manifest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return BackupError{QLatin1String(kCantWriteBackup), in.errorString()};
    // The size line promises exactly this many bytes; a file that shrinks meanwhile fails the
    // backup rather than leave the reader out of step.
    const qint64 size = in.size();
    Sha256 hash;
    if (!backupfile::writeEntryHead(out, pathLine, size) ||
        !backupfile::copyContent(in, out, size, &hash))
        return BackupError{QLatin1String(kCantWriteBackup),
                           in.error() != QFile::NoError ? in.errorString() : out.errorString()};
    manifest.append({pathLine, size, hash.result()});
    return std::nullopt;
}

std::optional<BackupError> appendBytes(QIODevice& out, const QString& pathLine,
                                       const QByteArray& bytes, ManifestList* manifest)
{
    if (!backupfile::writeEntryHead(out, pathLine, bytes.size()) ||
        out.write(bytes) != bytes.size())
        return BackupError{QLatin1String(kCantWriteBackup), out.errorString()};
    if (manifest != nullptr)
        manifest->append({pathLine, bytes.size(), Sha256::hash(bytes)});
    return std::nullopt;
}

std::optional<BackupError> appendFolder(QIODevice& out, const QString& folder,
                                        const QString& documents, ManifestList& manifest,
                                        JobProgress* progress)
{
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        // A link may point anywhere; only what really lies in the folder is the profile's.
        if (item.isSymLink())
            continue;
        if (item.isDir()) {
            if (Backuper::isScratchFolder(item.fileName()))
                continue;
            if (auto failure = appendFolder(out, item.filePath(), documents, manifest, progress))
                return failure;
            continue;
        }
        const QString pathLine = item.filePath().mid(documents.size());
        if (Backuper::isDatabaseCompanion(item.fileName()))
            continue;
        if (item.fileName() != QLatin1String(kDatabaseFileName)) {
            if (auto failure = appendFile(out, item.filePath(), pathLine, manifest))
                return failure;
            continue;
        }
        // A scratch copy that a killed backup leaves behind is removed at the next start.
        const QString copy = QDir(Backuper::tempPath()).filePath(QLatin1String(kDatabaseFileName));
        QString domain;
        const bool copied = copyDatabaseInSteps(item.filePath(), copy, &domain, false, progress);
        std::optional<BackupError> failure;
        if (!copied) {
            failure = BackupError{domain, QString()};
        } else {
            faultPoint("backup-database-copied");
            failure = appendFile(out, copy, pathLine, manifest);
        }
        QFile::remove(copy);
        if (failure)
            return failure;
    }
    return std::nullopt;
}

// The profile as the list knows it; a key the list lacks is still backed up under its key.
std::shared_ptr<UserAccount> accountForKey(const QString& key)
{
    const auto list =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    if (list) {
        if (ProfileListLogic* logic = list->accountLogic()) {
            if (auto account = logic->getAccount(key))
                return account;
        }
    }
    auto account = std::make_shared<UserAccount>(BaseObject::blank);
    account->setPrimaryKey(key);
    return account;
}

} // namespace

// The journal files beside a database belong to its live connection. The copy in the backup is
// complete without them, and a stale journal restored beside it would be replayed into it. The
// clean-close record names the very file (path and identity) it was written for: beside any
// other file it would at best be stale, at worst vouch for a file it never saw.
bool Backuper::isDatabaseCompanion(const QString& name)
{
    const QString database = QLatin1String(kDatabaseFileName);
    return name == database + QStringLiteral("-journal") ||
           name == database + QStringLiteral("-wal") || name == database + QStringLiteral("-shm") ||
           name == CleanCloseRecord::recordPathFor(database);
}

QString Backuper::backupPath()
{
    return BaseProvider::documentsPath();
}

QString Backuper::tempPath()
{
    const QString path = QDir(backupPath()).filePath(QStringLiteral(".Temp"));
    QDir().mkpath(path);
    return path;
}

bool Backuper::isScratchFolder(const QString& name)
{
    return name == QLatin1String("SyncFilesSend") || name == QLatin1String("SyncFilesReceive");
}

QString Backuper::backupExtension()
{
    return QStringLiteral("back");
}

QString Backuper::oldBackupExtension()
{
    return QStringLiteral("bak");
}

QStringList Backuper::extensions()
{
    return {backupExtension(), oldBackupExtension()};
}

std::recursive_mutex& Backuper::backupLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void Backuper::setFreeSpaceForTesting(std::function<qint64(const QString&)> freeSpace)
{
    FreeSpaceSeam& s = freeSpaceSeam();
    QMutexLocker lock(&s.mutex);
    s.freeSpace = std::move(freeSpace);
}

quint64 Backuper::calculateDirectorySize(const QString& path)
{
    quint64 size = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            size += static_cast<quint64>(info.size());
    }
    return size;
}

bool Backuper::copyDatabaseFrom(const QString& from, const QString& to, QString* errorDomain,
                                bool durable)
{
    return copyDatabaseInSteps(from, to, errorDomain, durable, nullptr);
}

namespace {

bool copyDatabaseInSteps(const QString& from, const QString& to, QString* errorDomain, bool durable,
                         JobProgress* progress)
{
    std::lock_guard lock(Backuper::backupLock());
    const auto fail = [errorDomain](const char* domain, int code) {
        if (errorDomain != nullptr)
            *errorDomain = QLatin1String(domain);
        logMessage(QStringLiteral("%1 (%2)").arg(QLatin1String(domain)).arg(code));
        return false;
    };

    QFile::remove(to);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(to.toUtf8().constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(target);
        return fail(kCantOpenDatabase, rc);
    }
    sqlite3_busy_timeout(target, kBusyTimeoutMs);
    if (!durable) {
        // A scratch copy that is handed on whole or thrown away: no journal and no waiting for
        // the disk. A copy cut short is never used, since it is renamed into place only after.
        sqlite3_exec(target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr,
                     nullptr, nullptr);
    }

    bool cancelled = false;
    const auto copyFrom = [&rc, &cancelled, target, progress](sqlite3* source) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        if (backup == nullptr) {
            rc = sqlite3_errcode(target);
            return;
        }
        // A few hundred pages a step, so that Cancel is heard between them. The source is read
        // between its writes for the whole copy, and SQLite restarts a copy whose source another
        // connection changed, so the copy is still one moment of the source.
        const qint64 pageSize = progress != nullptr ? databasePageSize(source) : 0;
        int copied = 0;
        do {
            if (progress != nullptr && progress->isCancelled()) {
                cancelled = true;
                break;
            }
            // Without a progress nobody can cancel: the copy goes in one step, as one read.
            rc = sqlite3_backup_step(backup, progress != nullptr ? kBackupStepPages : -1);
            if (progress != nullptr) {
                const int done =
                    sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup);
                if (done > copied)
                    progress->advance(qint64(done - copied) * pageSize);
                copied = done;
            }
        } while (rc == SQLITE_OK);
        sqlite3_backup_finish(backup);
    };

    const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
    const bool fromOpenProfile = open && open->isOpen() && !from.isEmpty() &&
                                 QFileInfo(open->databasePath()) == QFileInfo(from);
    if (fromOpenProfile) {
        open->readBetweenWrites([&] {
            if (sqlite3* source = open->database())
                copyFrom(source);
            else
                rc = SQLITE_MISUSE;
        });
    } else {
        // Read-only and without create: a missing file must fail, not appear as an empty
        // database that would then be backed up.
        sqlite3* source = nullptr;
        const int opened =
            sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
        if (opened != SQLITE_OK) {
            sqlite3_close(source);
            sqlite3_close(target);
            QFile::remove(to);
            return fail(kCantOpenDatabase, opened);
        }
        sqlite3_busy_timeout(source, kBusyTimeoutMs);
        copyFrom(source);
        sqlite3_close(source);
    }
    sqlite3_close(target);
    if (cancelled || rc != SQLITE_DONE) {
        // Half a copy is no use to anyone.
        QFile::remove(to);
        return fail(kCantBackupDatabase, cancelled ? SQLITE_INTERRUPT : rc);
    }
    return true;
}

} // namespace

BackupResult Backuper::createBackupWithName(const QString& fileName, const UserAccount& account,
                                            bool autoCreated, JobProgress* progress)
{
    std::lock_guard lock(backupLock());
    const IdleTimerOff idleTimerOff;

    const QString folder = account.accountPath();
    if (folder.isEmpty())
        return BackupResult::failed(QLatin1String(kCantWriteBackup), QString());
    const QString documents = backupPath();
    const quint64 size = calculateDirectorySize(folder);
    const qint64 freeSpace = freeSpaceOf(QFileInfo::exists(folder) ? folder : documents);
    if (freeSpace < 0 || static_cast<quint64>(freeSpace) < 2 * size)
        return BackupResult::failed(Strings::text("BackupNoFreeSpaceExceptionName"),
                                    Strings::text("BackupNoFreeSpaceExceptionMessage"));

    const QString target =
        DocumentsFolder::filePath(stringhelpers::sanitizeFileNameString(fileName));
    if (target.isEmpty() || QFileInfo(target).dir() != QDir(documents))
        return BackupResult::failed(QLatin1String(kCantWriteBackup), QString());

    BackupDescription description;
    description.creationDate = Clock::now();
    description.accountPrimaryKey = account.primaryKey();
    description.accountName = account.name();
    description.accountHashPassword = account.hashPassword();
    description.accountEmail = account.email();
    description.autoCreated = autoCreated;
    description.hasManifest = true;
    const std::optional<QByteArray> head = backupfile::writeDescription(description);
    if (!head)
        return BackupResult::failed(QLatin1String(kCantWriteBackup), QString());

    // Written under a temporary name that carries no backup extension and renamed when whole:
    // the list never sees a half file, and an earlier backup of the same name stays whole until
    // the new one is complete.
    CountedSaveFile file(target, progress);
    // The database counts twice: once as it is copied, once as the copy is written.
    if (progress != nullptr)
        progress->setTotal(
            qint64(size) +
            QFileInfo(QDir(folder).filePath(QLatin1String(kDatabaseFileName))).size());
    if (!file.open(QIODevice::WriteOnly))
        return BackupResult::failed(QLatin1String(kCantWriteBackup), file.errorString());
    ManifestList manifest;
    std::optional<BackupError> failure =
        appendBytes(file, QLatin1String(backupfile::kDescriptionPath), *head, &manifest);
    // The open profile's settings may still wait for their write behind; the copy takes them.
    if (const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider()) {
        if (const std::shared_ptr<SettingsHandler> store = open->settingsHandler();
            store && QFileInfo(store->path()).absoluteDir() == QDir(folder))
            (void)store->flush();
    }
    const QString settings = QDir(documents).filePath(QLatin1String(backupfile::kSettingsPath));
    if (!failure && QFileInfo(settings).isFile())
        failure = appendFile(file, settings, QLatin1String(backupfile::kSettingsPath), manifest);
    if (!failure && QFileInfo(folder).isDir())
        failure = appendFolder(file, folder, documents, manifest, progress);
    // Last: the list of everything before it, which a restore checks the file against.
    if (!failure) {
        const std::optional<QByteArray> listing = backupfile::writeManifest(manifest);
        failure =
            listing ? appendBytes(file, QLatin1String(backupfile::kManifestPath), *listing, nullptr)
                    : BackupError{QLatin1String(kCantWriteBackup), QString()};
    }
    // Cancelled while the last bytes went in: nothing of it is kept all the same.
    if (!failure && progress != nullptr && progress->isCancelled())
        failure = BackupError{QLatin1String(kCantWriteBackup), QStringLiteral("cancelled")};
    if (failure) {
        file.cancelWriting();
        logMessage(QStringLiteral("Backup '%1' failed: %2 %3")
                       .arg(fileName, failure->name, failure->reason));
        return BackupResult::failed(failure->name, failure->reason);
    }
    if (!file.commit())
        return BackupResult::failed(QLatin1String(kCantWriteBackup), file.errorString());
    // The file's bytes reached the disk in the commit; its name there too.
    (void)syncFolder(documents);
    return BackupResult::written(target);
}

BackupResult Backuper::createBackup(const QString& profileKey, bool autoCreated,
                                    JobProgress* progress)
{
    if (auto standIn = createBackupForTesting()) {
        if (standIn(profileKey, autoCreated))
            return BackupResult::written(QString());
        return BackupResult::failed(QLatin1String(kCantWriteBackup), QString());
    }
    try {
        if (!UserAccount::isProfileKey(profileKey))
            return BackupResult::failed(QLatin1String(kCantOpenDatabase), QString());
        const std::shared_ptr<UserAccount> account = accountForKey(profileKey);
        const QString name = account->name().replace(QLatin1Char(' '), QLatin1Char('_')) +
                             QLatin1Char('_') +
                             Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")) +
                             QLatin1Char('.') + backupExtension();
        return createBackupWithName(name, *account, autoCreated, progress);
    } catch (...) {
        logCaughtException("createBackup");
    }
    return BackupResult::failed(QLatin1String(kCantWriteBackup), QString());
}

namespace {

bool tellBackupResult(const BackupResult& result)
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    shell->hideWaitWindow();
    if (const auto& error = result.error()) {
        AlertOffer alert;
        alert.title = error->name;
        alert.message = error->reason;
        alert.cancelButtonTitle = Strings::text("OkButtonTitle");
        shell->showAlertOffer(std::move(alert));
        return false;
    }
    shell->showAlertWithMessage(Strings::text("BackupCreationSuccess"));
    return true;
}

} // namespace

bool Backuper::createBackupWithMessages(const std::shared_ptr<UserAccount>& account)
{
    return tellBackupResult(account
                                ? createBackup(account->primaryKey(), false)
                                : BackupResult::failed(QLatin1String(kCantWriteBackup), QString()));
}

void Backuper::createBackupWithMessagesBeside(const std::shared_ptr<UserAccount>& account,
                                              std::shared_ptr<JobProgress> progress,
                                              std::function<void(bool written)> done)
{
    if (!account || !progress) {
        done(createBackupWithMessages(account));
        return;
    }
    onBackground([key = account->primaryKey(), progress, done = std::move(done)]() mutable {
        BackupResult result = createBackup(key, false, progress.get());
        onMain([result = std::move(result), progress, done = std::move(done)] {
            if (progress->isCancelled()) {
                // Nothing was kept, and the user knows why.
                if (result && !result.path().isEmpty())
                    QFile::remove(result.path());
                ShellHooks::current()->hideWaitWindow();
                done(false);
                return;
            }
            done(tellBackupResult(result));
        });
    });
}

} // namespace dorvask
