#include "sync/CloudUserAccountSyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/DurableFile.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "sync/CloudFolderMigration.h"
#include "sync/CloudSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QMutexLocker>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

struct FolderChooserSlot
{
    QMutex mutex;
    CloudUserAccountSyncLogic::FolderChooser chooser;
};

FolderChooserSlot& folderChooserSlot()
{
    static FolderChooserSlot slot;
    return slot;
}

constexpr const char* kRecordExtension = ".data";
constexpr const char* kDownloadedCopy = ".localiCloudDatabase.sql";
constexpr const char* kSwapBackupName = "backup.sql";
constexpr qint32 kActionDeleted = 3;
constexpr qint32 kStateInStep = 2;
// A week: the open profile goes to the cloud whole when its last whole upload is older.
constexpr qint64 kWeeklyUploadSeconds = 604800;
constexpr int kAlertDelayMs = 100;
constexpr int kStandardFolderPollMs = 10000;
std::atomic<int> g_folderPollMs{0};
constexpr int kEndingPollMs = 10;

// The twin of `path` below `toRoot`: the same path relative to `fromRoot`, each of its names
// given by `rename`. Empty unless the path lies below `fromRoot` with no empty, "." or ".."
// component, before and after the renaming, so a name from the cloud folder never reaches
// outside the profile's folder. The twin's parent folder is made when missing.
QString profileTwin(const QString& path, const QString& fromRoot, const QString& toRoot,
                    QString (*rename)(const QString&))
{
    if (path.isEmpty() || fromRoot.isEmpty() || toRoot.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QString from = QDir::cleanPath(fromRoot) + QLatin1Char('/');
    if (!path.startsWith(from))
        return {};
    QStringList parts = path.mid(from.size()).split(QLatin1Char('/'));
    for (QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
        part = rename(part);
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')))
            return {};
    }
    const QString to = QDir::cleanPath(toRoot);
    const QString twin = to + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (!CloudContainer::isInside(twin, to))
        return {};
    if (!QFileInfo::exists(twin) && !CloudContainer::makeFolder(QFileInfo(twin).absolutePath()))
        return {};
    return twin;
}

// Files of a profile's folder that never travel: the live database's journal files (a stale one
// beside the copy would be replayed into it), the fetched copy waiting for its takeover, the old
// database kept during a swap, and unfinished writes.
bool isUploadedName(const QString& name)
{
    const QString database = DatabaseProvider::databaseFileName();
    for (const QString& base :
         {database, QString::fromLatin1(kDownloadedCopy), QString::fromLatin1(kSwapBackupName)}) {
        if (name == base + QStringLiteral("-journal") || name == base + QStringLiteral("-wal") ||
            name == base + QStringLiteral("-shm"))
            return false;
    }
    return name != QLatin1String(kDownloadedCopy) && name != QLatin1String(kSwapBackupName) &&
           !CloudContainer::isPartName(name);
}

// One scratch copy of a database at a time per profile is enough; uploads of two threads (the
// profile queue and a new icon) meet here.
std::mutex& uploadScratchMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A copy of the database file as it stands, taken while a read transaction of its own keeps
// every writer from changing it: as consistent as the online backup, at the speed of a file copy
// (the backup's page-by-page copy took twice that). The bytes are read through SQLite's own
// handle of the file: a second descriptor of it, once closed, would drop every lock this process
// holds on the database. False when the file cannot be held still, for example a journal left
// by a crash that a reader may not roll back; the caller then takes the online backup.
bool copyDatabaseWhole(const QString& from, const QString& to)
{
    constexpr int kWaitForWriterMs = 5000;
    constexpr sqlite3_int64 kChunkBytes = 4 * 1024 * 1024;
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(source);
        return false;
    }
    sqlite3_busy_timeout(source, kWaitForWriterMs);
    bool copied = sqlite3_exec(source, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr,
                               nullptr, nullptr) == SQLITE_OK;
    sqlite3_file* file = nullptr;
    copied = copied &&
             sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
             file != nullptr && file->pMethods != nullptr;
    sqlite3_int64 size = 0;
    copied = copied && file->pMethods->xFileSize(file, &size) == SQLITE_OK && size > 0;
    if (copied) {
        QFile out(to);
        copied = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray chunk;
        for (sqlite3_int64 at = 0; copied && at < size; at += kChunkBytes) {
            const int length = int(std::min(kChunkBytes, size - at));
            chunk.resize(length);
            copied = file->pMethods->xRead(file, chunk.data(), length, at) == SQLITE_OK &&
                     out.write(chunk) == length;
        }
        copied = copied && out.flush();
        out.close();
    }
    sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(source);
    if (!copied)
        QFile::remove(to);
    return copied;
}

void removeCloudItem(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(path).removeRecursively())
            logMessage(QStringLiteral("The cloud folder %1 was not wholly removed").arg(path));
        return;
    }
    if (!CloudContainer::coordinatedDelete(path))
        logMessage(QStringLiteral("The cloud item %1 was not removed").arg(path));
}

qint64 profileCloudSeconds(const QDateTime& date)
{
    return date.isValid() ? date.toSecsSinceEpoch() : 0;
}

AlertOffer settingsOffAlert()
{
    const QString model = CloudUserAccountSyncLogic::modelName();
    AlertOffer alert;
    alert.title = Strings::text("iCloudSettingsOffTitle");
    alert.message = Strings::text("iCloudSettingsOffMessage").arg(model);
    alert.cancelButtonTitle = Strings::text("iCloudSettingsOffContinueButtonTitle");
    alert.otherButtonTitles = {Strings::text("iCloudSettingsOffKeepButtonTitle").arg(model),
                               Strings::text("iCloudSettingsOffDeleteButtonTitle").arg(model)};
    alert.tag = CloudUserAccountSyncLogic::kTagSettingsOff;
    return alert;
}

} // namespace

CloudUserAccountSyncLogic::CloudUserAccountSyncLogic()
    : m_queueCloud(std::make_unique<SerialQueue>())
    , m_guard(std::make_shared<Guard>())
{
    m_guard->owner = this;
}

CloudUserAccountSyncLogic::~CloudUserAccountSyncLogic()
{
    finishWork();
}

void CloudUserAccountSyncLogic::finishWork()
{
    {
        QMutexLocker lock(&m_guard->mutex);
        m_guard->owner = nullptr;
        m_folderPoll.reset();
    }
    stopiCloud();
    m_queueCloud->cancelPending();
    // A running pass may be waiting for the profile list's observers on the main thread; ending
    // there, this object lets them run rather than wait for a pass that waits for it.
    const bool onMainThread = isMainThread();
    while (m_queueCloud->operationCount() > 0 || m_guard->visits.load() > 0) {
        if (onMainThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kEndingPollMs);
        else
            QThread::yieldCurrentThread();
    }
    m_queueCloud->waitUntilIdle();
}

bool CloudUserAccountSyncLogic::postToQueueCloud(std::function<void()> fn)
{
    // Under the guard, so that nothing is posted after the end of the work has been waited for.
    QMutexLocker lock(&m_guard->mutex);
    if (m_guard->owner == nullptr)
        return false;
    m_queueCloud->async(std::move(fn));
    return true;
}

void CloudUserAccountSyncLogic::registerMaker()
{
    CloudUserAccountSync::setMaker([] { return std::make_unique<CloudUserAccountSyncLogic>(); });
}

void CloudUserAccountSyncLogic::setFolderChooser(FolderChooser chooser)
{
    QMutexLocker lock(&folderChooserSlot().mutex);
    folderChooserSlot().chooser = std::move(chooser);
}

// ---- Addresses

QString CloudUserAccountSyncLogic::accountFolder()
{
    return CloudSyncLogic::appFolderName() + QStringLiteral("/accounts");
}

QString CloudUserAccountSyncLogic::accountiCloudUrl(const std::shared_ptr<UserAccount>& account)
{
    const QString key = account ? account->primaryKey() : QString();
    const QString container = containerAddress();
    if (container.isEmpty() || !UserAccount::isProfileKey(key))
        return {};
    return QDir(container).filePath(accountFolder() + QLatin1Char('/') + key +
                                    QLatin1String(kRecordExtension));
}

QString CloudUserAccountSyncLogic::accountDataiCloudUrl(const std::shared_ptr<UserAccount>& account)
{
    const QString key = account ? account->primaryKey() : QString();
    const QString container = containerAddress();
    if (container.isEmpty() || !UserAccount::isProfileKey(key))
        return {};
    return QDir(container).filePath(accountFolder() + QLatin1Char('/') + key);
}

QString CloudUserAccountSyncLogic::accountDataLocalUrl(const std::shared_ptr<UserAccount>& account)
{
    return account ? account->accountPath() : QString();
}

QString CloudUserAccountSyncLogic::localiCloudDatabase(const std::shared_ptr<UserAccount>& account)
{
    const QString folder = accountDataLocalUrl(account);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(kDownloadedCopy));
}

QString CloudUserAccountSyncLogic::accountDatabasePath(const std::shared_ptr<UserAccount>& account)
{
    const QString folder = accountDataLocalUrl(account);
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(DatabaseProvider::databaseFileName());
}

QString CloudUserAccountSyncLogic::iCloudUrl(const QString& localPath,
                                             const std::shared_ptr<UserAccount>& account)
{
    return guarded("iCloudUrl", QString(), [&] {
        // No name in the cloud folder is hidden or holds a character a sync program refuses.
        return profileTwin(localPath, accountDataLocalUrl(account), accountDataiCloudUrl(account),
                           &CloudContainer::carriedName);
    });
}

QString CloudUserAccountSyncLogic::localUrl(const QString& cloudPath,
                                            const std::shared_ptr<UserAccount>& account)
{
    return guarded("localUrl", QString(), [&] {
        return profileTwin(cloudPath, accountDataiCloudUrl(account), accountDataLocalUrl(account),
                           &CloudContainer::originalName);
    });
}

QString CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey()
{
    return QStringLiteral("DateWriteToiCloud");
}

// ---- Writing to the cloud

void CloudUserAccountSyncLogic::sendFile(const QString& path,
                                         const std::shared_ptr<UserAccount>& account)
{
    guardedCall("sendFile", [&] {
        const QFileInfo info(path);
        // A link could point anywhere on this machine, and a pipe or socket would never end:
        // only the profile's own plain files and folders travel.
        if (!account || !info.exists() || info.isSymLink())
            return;
        if (info.isFile()) {
            sendOneFile(info.absoluteFilePath(), account);
            return;
        }
        if (!info.isDir())
            return;
        const QFileInfoList entries =
            QDir(info.absoluteFilePath())
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::DirsLast);
        for (const QFileInfo& entry : entries)
            sendFile(entry.absoluteFilePath(), account);
    });
}

void CloudUserAccountSyncLogic::sendOneFile(const QString& path,
                                            const std::shared_ptr<UserAccount>& account)
{
    const QString name = QFileInfo(path).fileName();
    if (!isUploadedName(name))
        return;
    const QString target = iCloudUrl(path, account);
    if (target.isEmpty())
        return;
    if (name != DatabaseProvider::databaseFileName()) {
        QString error;
        const bool sent = CloudContainer::coordinatedReplace(path, target, false, {}, &error) !=
                          CloudContainer::ReplaceResult::Failed;
        if (!sent)
            logMessage(QStringLiteral("The profile file %1 did not reach the cloud folder: %2")
                           .arg(path, error));
        noteWriteResult(sent, error);
        return;
    }
    // The database may be written while it goes, so a consistent copy travels in its place: a
    // scratch file of this profile's own, moved into the cloud folder in one step.
    std::lock_guard lock(uploadScratchMutex());
    const QString scratch =
        QDir(Backuper::tempPath()).filePath(account->primaryKey() + QStringLiteral("-upload.sql"));
    QFile::remove(scratch);
    QString errorDomain;
    const bool copied = copyDatabaseWhole(path, scratch) ||
                        Backuper::copyDatabaseFrom(path, scratch, &errorDomain, false);
    if (!copied)
        logMessage(QStringLiteral("No consistent copy of %1 (%2); the file itself goes")
                       .arg(path, errorDomain));
    if (copied)
        (void)CloudContainer::dateWrittenNow(scratch);
    QString error;
    const CloudContainer::ReplaceResult result =
        CloudContainer::coordinatedReplace(copied ? scratch : path, target, copied, {}, &error);
    if (result == CloudContainer::ReplaceResult::Failed)
        logMessage(
            QStringLiteral("The database %1 did not reach the cloud folder: %2").arg(path, error));
    noteWriteResult(result != CloudContainer::ReplaceResult::Failed, error);
    QFile::remove(scratch);
    const QString clean = QDir::cleanPath(target);
    struct stat status = {};
    QMutexLocker sentLock(&m_sentMutex);
    if (result != CloudContainer::ReplaceResult::Replaced || !copied ||
        ::stat(QFile::encodeName(clean).constData(), &status) != 0) {
        m_sentDatabases.remove(clean);
        return;
    }
    m_sentDatabases.insert(clean, SentDatabase{quint64(status.st_ino), qint64(status.st_size),
                                               qint64(status.st_mtim.tv_sec) * 1000 +
                                                   status.st_mtim.tv_nsec / 1000000});
}

bool CloudUserAccountSyncLogic::isDatabaseSentHere(const CloudMetadataItem& item) const
{
    QMutexLocker lock(&m_sentMutex);
    const auto sent = m_sentDatabases.constFind(QDir::cleanPath(item.path));
    return sent != m_sentDatabases.cend() && item.fileId != 0 && sent->fileId == item.fileId &&
           sent->size == item.size && item.changeDate.isValid() &&
           sent->modifiedMs == item.changeDate.toMSecsSinceEpoch();
}

void CloudUserAccountSyncLogic::firstSendAccountToiCloud(
    const std::shared_ptr<UserAccount>& account)
{
    guardedCall("firstSendAccountToiCloud", [&] {
        if (!account)
            return;
        const auto shell = ShellHooks::current();
        shell->showSyncIndicator();
        sendFile(accountDataLocalUrl(account), account);
        sendDateWriteProfileDataToiCloud(account);
        shell->hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::saveAccountToiCloud(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("saveAccountToiCloud", [&] {
        if (!account)
            return;
        const auto shell = ShellHooks::current();
        shell->showSyncIndicator();
        if (!writeRecordFile(account))
            logMessage(QStringLiteral("The record of profile %1 was not written")
                           .arg(account->primaryKey()));
        shell->hideSyncIndicator();
    });
}

bool CloudUserAccountSyncLogic::writeRecordFile(const std::shared_ptr<UserAccount>& account)
{
    const QString path = accountiCloudUrl(account);
    const QByteArray bytes = recordBytes(*account);
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    QString error;
    const bool written = CloudContainer::coordinatedWrite(path, bytes, &error);
    noteWriteResult(written, error);
    if (written)
        rememberRecord(path, seenRecordOf(path));
    return written;
}

CloudUserAccountSyncLogic::SeenRecord CloudUserAccountSyncLogic::seenRecordOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000,
            qint64(status.st_size), quint64(status.st_ino)};
}

void CloudUserAccountSyncLogic::rememberRecord(const QString& path, const SeenRecord& seen)
{
    QMutexLocker lock(&m_seenRecordsMutex);
    if (seen.fileId == 0)
        m_seenRecords.remove(QDir::cleanPath(path));
    else
        m_seenRecords.insert(QDir::cleanPath(path), seen);
}

bool CloudUserAccountSyncLogic::isRecordSeen(const CloudMetadataItem& item) const
{
    const SeenRecord listed{item.changeDate.toMSecsSinceEpoch(), item.size,
                            item.fileId != 0 ? item.fileId : seenRecordOf(item.path).fileId};
    QMutexLocker lock(&m_seenRecordsMutex);
    const auto found = m_seenRecords.constFind(QDir::cleanPath(item.path));
    return found != m_seenRecords.cend() && *found == listed;
}

void CloudUserAccountSyncLogic::sendAccountToiCloud(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("sendAccountToiCloud", [&] {
        if (!account || !CloudSyncLogic::iCloudAvalibleAndOn())
            return;
        ShellHooks::current()->showSyncIndicator();
        const bool posted = postToQueueCloud([this, account] {
            guardedCall("sendAccountToiCloud", [&] {
                saveAccountToiCloud(account);
                account->setNeedCheckSendDatabase(true);
            });
            ShellHooks::current()->hideSyncIndicator();
        });
        if (!posted)
            ShellHooks::current()->hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("deleteAccountFromiCloud", [&] {
        if (!account || !UserAccount::isProfileKey(account->primaryKey()) ||
            !BaseSettingsHandler::useiCloud() ||
            CloudContainer::folderState() == CloudContainer::FolderState::NotChosen)
            return;
        account->setAction(kActionDeleted);
        // The deletion is kept here first: a folder that is away, or goes while the deletion is
        // written, must still learn of it, or the other machines keep the profile and hand it
        // back to this one.
        const QByteArray bytes = recordBytes(*account);
        const QString folder = waitingDeletionsFolder();
        if (bytes.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder) ||
            !writeFileDurably(
                QDir(folder).filePath(account->primaryKey() + QLatin1String(kRecordExtension)),
                bytes)) {
            logMessage(QStringLiteral("The deletion of profile %1 could not be kept until the "
                                      "cloud folder takes it")
                           .arg(account->primaryKey()));
            if (CloudSyncLogic::iCloudAvalible()) {
                removeAccountFromiCloud(account);
                saveAccountToiCloud(account);
            }
            return;
        }
        if (CloudSyncLogic::iCloudAvalible())
            sendWaitingDeletions();
        else
            noteFolderAvailability(false);
    });
}

QString CloudUserAccountSyncLogic::waitingDeletionsFolder()
{
    return DocumentsFolder::filePath(QStringLiteral(".cloudDeletions"));
}

void CloudUserAccountSyncLogic::sendWaitingDeletions()
{
    guardedCall("sendWaitingDeletions", [&] {
        const QString folder = waitingDeletionsFolder();
        if (folder.isEmpty() || !QFileInfo(folder).isDir() ||
            !CloudSyncLogic::iCloudAvalibleAndOn())
            return;
        QMutexLocker lock(&m_deletionsMutex);
        const QFileInfoList waiting = QDir(folder).entryInfoList(
            {QStringLiteral("*") + QLatin1String(kRecordExtension)}, QDir::Files | QDir::Hidden);
        if (waiting.isEmpty())
            return;
        const auto shell = ShellHooks::current();
        shell->showSyncIndicator();
        UserAccountSyncLogic* logic = accountLogic();
        for (const QFileInfo& file : waiting) {
            const QString name = file.fileName();
            const QString key = name.left(name.size() - int(qstrlen(kRecordExtension)));
            const std::shared_ptr<UserAccount> record =
                UserAccount::isProfileKey(key) ? readRecord(file.absoluteFilePath(), key) : nullptr;
            // A profile restored here meanwhile under its old key is not deleted any more.
            if (!record || record->action() != kActionDeleted ||
                (logic != nullptr && logic->getAccount(key))) {
                QFile::remove(file.absoluteFilePath());
                continue;
            }
            removeAccountFromiCloud(record);
            if (writeRecordFile(record))
                QFile::remove(file.absoluteFilePath());
            else
                logMessage(
                    QStringLiteral("The deletion of profile %1 waits for the next try").arg(key));
        }
        shell->hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::removeAccountFromiCloud(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("removeAccountFromiCloud", [&] {
        if (!account || !CloudSyncLogic::iCloudAvalibleAndOn())
            return;
        const QString key = account->primaryKey();
        if (!UserAccount::isProfileKey(key))
            return;
        const auto shell = ShellHooks::current();
        shell->showSyncIndicator();
        removeCloudItem(accountDataiCloudUrl(account));
        const QString container = CloudContainer::address();
        if (!container.isEmpty())
            removeCloudItem(
                QDir(container).filePath(CloudSyncLogic::appFolderName() + QLatin1Char('/') + key));
        removeCloudItem(accountiCloudUrl(account));
        shell->hideSyncIndicator();
    });
}

void CloudUserAccountSyncLogic::rewriteAccountFromiCloud(
    const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return;
    postToQueueCloud([this, account] {
        guardedCall("rewriteAccountFromiCloud", [&] {
            removeAccountFromiCloud(account);
            firstSendAccountToiCloud(account);
            saveAccountToiCloud(account);
        });
    });
}

void CloudUserAccountSyncLogic::sendDateWriteProfileDataToiCloud(
    const std::shared_ptr<UserAccount>& account)
{
    const QString key = account ? account->primaryKey() : QString();
    if (key.isEmpty())
        return;
    const auto write = [key] {
        guardedCall("sendDateWriteProfileDataToiCloud", [&] {
            if (!BaseSettingsHandler::useiCloud())
                return;
            CloudKeyValueStore& store = CloudKeyValueStore::shared();
            (void)store.synchronize();
            // Only this entry is written: the store keeps every other entry of the key as its
            // own writer last left it, even one written since this read.
            QVariantMap entry;
            entry.insert(dateWriteProfileDataToiCloudKey(), Clock::now());
            if (!store.setDictionary(entry, key))
                logMessage(QStringLiteral("The upload date of profile %1 was not stored").arg(key));
            (void)store.synchronize();
        });
    };
    // Off the main thread the stamp is in place before the upload counts as done: the weekly
    // check that follows the change files' first pass, finding the profile's other entries
    // without it, sent the whole profile a second time.
    if (isMainThread())
        onBackground(write);
    else
        write();
}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfile()
{
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    if (!provider)
        return;
    // The task holds neither the profile nor the profile list, so closing either one waits for
    // it instead of leaving it running past the program's end: the profile's queue is waited
    // for by the profile, and the task counts as a visit, which the end of this object waits
    // for; none starts once the object is ending.
    provider->q_loadData().async([guard = m_guard, openKey = provider->accountPrimaryKey()] {
        CloudUserAccountSyncLogic* self = nullptr;
        {
            QMutexLocker lock(&guard->mutex);
            self = guard->owner;
            if (self != nullptr)
                ++guard->visits;
        }
        if (self == nullptr)
            return;
        self->weeklyCheck(openKey);
        --guard->visits;
    });
}

void CloudUserAccountSyncLogic::weeklyCheck(const QString& openKey)
{
    guardedCall("checkDateWriteCurrentProfile", [&] {
        if (!BaseSettingsHandler::useiCloud())
            return;
        UserAccountSyncLogic* logic = accountLogic();
        const std::shared_ptr<UserAccount> account = logic ? logic->getAccount(openKey) : nullptr;
        if (!account || account->primaryKey().isEmpty() || account->primaryKey() != openKey)
            return;
        CloudKeyValueStore& store = CloudKeyValueStore::shared();
        (void)store.synchronize();
        const QVariantMap dictionary = store.dictionaryForKey(openKey);
        if (dictionary.isEmpty())
            return;
        const QVariant stamp = dictionary.value(dateWriteProfileDataToiCloudKey());
        if (stamp.metaType() == QMetaType::fromType<QDateTime>() && stamp.toDateTime().isValid()) {
            const qint64 age =
                profileCloudSeconds(Clock::now()) - profileCloudSeconds(stamp.toDateTime());
            if (age <= kWeeklyUploadSeconds)
                return;
        }
        firstSendAccountToiCloud(account);
    });
}

QByteArray CloudUserAccountSyncLogic::recordBytes(const UserAccount& account)
{
    // The archive reads the profile under its own lock; a copy keeps the caller's object out
    // of the archiver's hands.
    auto copy = std::make_shared<UserAccount>(UserAccount::Blank{});
    copy->setPrimaryKey(account.primaryKey());
    copy->setName(account.name());
    copy->setDateLastChangeAccount(account.dateLastChangeAccount());
    copy->setAction(account.action());
    copy->setPasswordDigest(account.password());
    copy->setDateDownloadFile(account.dateDownloadFile());
    copy->setEnableResetPassword(account.enableResetPassword());
    return ChangeFile::encode(copy).value_or(QByteArray());
}

// ---- The switch

void CloudUserAccountSyncLogic::startiCloudIfNeed()
{
    // Nothing at all while both flags are off, not even a redraw.
    if (!BaseSettingsHandler::useiCloudFromUserDefaults() && !BaseSettingsHandler::useiCloud())
        return;
    postToQueueCloud([this] { guardedCall("startiCloudIfNeed", [&] { startOnQueue(); }); });
}

void CloudUserAccountSyncLogic::startOnQueue()
{
    const bool wanted = BaseSettingsHandler::useiCloudFromUserDefaults();
    const bool applied = BaseSettingsHandler::useiCloud();
    if (!wanted && !applied)
        return;
    const auto shell = ShellHooks::current();
    if (wanted)
        shell->showSyncIndicator();
    const QString container = CloudContainer::address();
    setiCloudContainerUrl(container);
    if (wanted)
        shell->hideSyncIndicator();

    if (wanted && !container.isEmpty()) {
        noteFolderAvailability(true);
        if (!applied) {
            UserAccountSyncLogic* logic = accountLogic();
            std::optional<BackupError> failure;
            // Every profile is backed up before the cloud may replace it; without those
            // backups nothing changes, and the user learns why.
            if (!logic || !logic->setiCloudOn(&failure)) {
                const BackupError error = failure.value_or(
                    BackupError{Strings::text("ErrorWorkDatabaseMessage"), QString()});
                onMain([error] {
                    AlertOffer alert;
                    alert.title = error.name;
                    alert.message = error.reason;
                    alert.cancelButtonTitle = Strings::text("OkButtonTitle");
                    ShellHooks::current()->showAlertOffer(std::move(alert));
                });
                refreshSyncIndicatorOnMain();
                return;
            }
            BaseSettingsHandler::setUseiCloud(true);
        }
        // A container found again ends the "off" the last start may have shown.
        if ((statusiCloudSync() & kStatusOff) != 0)
            decreaseStatusiCloudSync(kStatusOff);
        refreshSyncIndicatorOnMain();
        // A folder that older versions wrote is moved into this version's layout before anything
        // reads or writes in it.
        if (!CloudFolderMigration::migrate(container))
            logMessage(QStringLiteral("Part of the cloud folder's old layout waits for the next "
                                      "start"));
        sendWaitingDeletions();
        startDataiCloudIfNeed();
        bool queryRuns = false;
        {
            QMutexLocker lock(&m_queryMutex);
            queryRuns = m_searchAlliCloudAccountQuery != nullptr;
        }
        if (!queryRuns)
            onMainWhileAlive([](CloudUserAccountSyncLogic& self) { self.startiCloud(); });
    } else if (!wanted && !container.isEmpty()) {
        bool show = false;
        {
            QMutexLocker lock(&m_alertMutex);
            show = !std::exchange(m_iCloudSettingsOffAlert, true);
        }
        if (show) {
            increaseStatusiCloudSync(kStatusOff);
            showAlert(settingsOffAlert());
        }
    } else if (wanted && !CloudContainer::chosenFolder().isEmpty()) {
        // The chosen folder is away for now: the row says so and it is looked for, with no
        // alert each start while a drive is unplugged.
        noteFolderAvailability(false);
    } else if (wanted) {
        increaseStatusiCloudSync(kStatusOff);
        bool show = false;
        {
            QMutexLocker lock(&m_alertMutex);
            show = !std::exchange(m_iCloudNotAvalibleAlert, true);
        }
        if (show) {
            AlertOffer alert;
            alert.title = Strings::text("iCloudSettingsOffTitle");
            alert.cancelButtonTitle = Strings::text("OkButtonTitle");
            alert.tag = kTagNotAvailable;
            showAlert(std::move(alert));
        }
    } else {
        // Switching off tells the profile list's observers and waits for them, which the main
        // thread does in place; this queue must never wait for the main thread.
        onMainWhileAlive([](CloudUserAccountSyncLogic& self) { self.iCloudOff(); });
        bool show = false;
        {
            QMutexLocker lock(&m_alertMutex);
            show = !std::exchange(m_iCloudSettingsOffAlert, true);
        }
        if (show)
            showAlert(settingsOffAlert());
    }

    if (wanted != applied) {
        onMainWhileAlive([](CloudUserAccountSyncLogic& self) {
            ShellHooks::current()->refreshSyncIndicator();
            if (UserAccountSyncLogic* logic = self.accountLogic())
                logic->BaseLogic::perform();
        });
    }
    refreshSyncIndicatorOnMain();
}

void CloudUserAccountSyncLogic::startDataiCloudIfNeed()
{
    guardedCall("startDataiCloudIfNeed", [&] {
        const auto provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
        const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
        if (!provider || !profiles)
            return;
        const std::shared_ptr<UserAccount> last = profiles->lastAccount();
        if (!last || last->typeDownloadDatabase() != kStateInStep)
            return;
        auto* journal = provider->logicFor<SyncLogic, Sync>();
        if (journal == nullptr)
            return;
        if (journal->startiCloud())
            m_checkedZeroBytesIniCloud = false;
    });
}

void CloudUserAccountSyncLogic::iCloudOff()
{
    guardedCall("iCloudOff", [&] {
        setStatusiCloudSync(0);
        BaseSettingsHandler::setUseiCloud(false);
        if (const auto provider =
                std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider())) {
            if (auto* journal = provider->logicFor<SyncLogic, Sync>())
                journal->stopiCloud();
        }
        if (UserAccountSyncLogic* logic = accountLogic())
            (void)logic->saveDateiCloudOff();
        refreshSyncIndicatorOnMain();
        bool queryRuns = false;
        {
            QMutexLocker lock(&m_queryMutex);
            queryRuns = m_searchAlliCloudAccountQuery != nullptr;
        }
        if (queryRuns)
            stopiCloud();
    });
}

// ---- Alerts

void CloudUserAccountSyncLogic::showAlert(AlertOffer offer)
{
    ++m_alertsShown;
    const int tag = offer.tag;
    offer.answer = [guard = m_guard](int answeredTag, int buttonIndex) {
        QMutexLocker lock(&guard->mutex);
        if (guard->owner != nullptr)
            guard->owner->alertViewClickedButtonAtIndex(answeredTag, buttonIndex);
    };
    offer.tag = tag;
    onMain([offer = std::move(offer)]() mutable {
        QTimer::singleShot(kAlertDelayMs, QCoreApplication::instance(),
                           [offer = std::move(offer)]() mutable {
                               ShellHooks::current()->showAlertOffer(std::move(offer));
                           });
    });
}

void CloudUserAccountSyncLogic::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    guardedCall("alertViewClickedButtonAtIndex", [&] {
        switch (tag) {
        case kTagDeleted:
            closeLastAccount();
            break;
        case kTagNotAvailable: {
            QMutexLocker lock(&m_alertMutex);
            m_iCloudNotAvalibleAlert = false;
            break;
        }
        case kTagSettingsOff:
            answerSettingsOff(buttonIndex);
            {
                QMutexLocker lock(&m_alertMutex);
                m_iCloudSettingsOffAlert = false;
            }
            break;
        default:
            break;
        }
    });
    ShellHooks::current()->refreshSyncIndicator();
}

void CloudUserAccountSyncLogic::answerSettingsOff(int buttonIndex)
{
    switch (buttonIndex) {
    case 0:
        BaseSettingsHandler::setUseiCloud(true);
        onBackground([guard = m_guard] {
            const bool available = CloudSyncLogic::iCloudAvalible();
            QMutexLocker lock(&guard->mutex);
            if (guard->owner == nullptr)
                return;
            if (available)
                guard->owner->startiCloudIfNeed();
            else
                guard->owner->onMainWhileAlive(
                    [](CloudUserAccountSyncLogic& self) { self.chooseFolderAndStart(); });
        });
        break;
    case 1:
        iCloudOff();
        break;
    case 2:
        if (UserAccountSyncLogic* logic = accountLogic()) {
            if (!logic->deleteAllAccount())
                logMessage(QStringLiteral("Not every profile could be deleted"));
        }
        ShellHooks::current()->reloadAccount();
        iCloudOff();
        break;
    default:
        break;
    }
}

void CloudUserAccountSyncLogic::chooseFolderAndStart()
{
    FolderChooser chooser;
    {
        QMutexLocker lock(&folderChooserSlot().mutex);
        chooser = folderChooserSlot().chooser;
    }
    const QString folder = chooser ? chooser() : QString();
    if (folder.isEmpty())
        return;
    UserDefaults::standard().setObject(QDir(folder).absolutePath(), CloudContainer::folderKey());
    startiCloudIfNeed();
}

void CloudUserAccountSyncLogic::refreshSyncIndicatorOnMain() const
{
    onMain([] { ShellHooks::current()->refreshSyncIndicator(); });
}

void CloudUserAccountSyncLogic::onMainWhileAlive(
    std::function<void(CloudUserAccountSyncLogic&)> fn) const
{
    onMain([guard = m_guard, fn = std::move(fn)] {
        QMutexLocker lock(&guard->mutex);
        if (guard->owner != nullptr)
            fn(*guard->owner);
    });
}

// ---- A cloud folder that goes away

void CloudUserAccountSyncLogic::setFolderPollIntervalForTesting(int milliseconds)
{
    g_folderPollMs = milliseconds;
}

void CloudUserAccountSyncLogic::noteFolderAvailability(bool available)
{
    const bool noted = (statusiCloudSync() & kStatusFolderUnavailable) != 0;
    if (available == !noted)
        return;
    // With no folder chosen at all there is nothing to wait for; the switch says what is wrong.
    if (!available && CloudContainer::folderState() == CloudContainer::FolderState::NotChosen)
        return;
    if (available) {
        int current = m_statusiCloudSync.load();
        while (!m_statusiCloudSync.compare_exchange_weak(current,
                                                         current & ~kStatusFolderUnavailable)) {
        }
        ++m_statusStores;
        refreshSyncIndicatorOnMain();
        logMessage(QStringLiteral("The cloud folder is back"));
        onMainWhileAlive([](CloudUserAccountSyncLogic& self) { self.resumeWithFolder(); });
        return;
    }
    logMessage(QStringLiteral("The cloud folder %1 is not available; nothing is sent or received "
                              "until it is back")
                   .arg(CloudContainer::chosenFolder()));
    increaseStatusiCloudSync(kStatusFolderUnavailable);
    onMainWhileAlive([](CloudUserAccountSyncLogic& self) { self.watchForFolder(); });
}

void CloudUserAccountSyncLogic::watchForFolder()
{
    if (m_folderPoll)
        return;
    // Parented to the application, so that one still pending at the end is not left behind;
    // always let go of through the event loop, since the look itself may end it.
    m_folderPoll = std::shared_ptr<QTimer>(new QTimer(QCoreApplication::instance()),
                                           [](QTimer* timer) { timer->deleteLater(); });
    const int interval = g_folderPollMs.load();
    m_folderPoll->setInterval(interval > 0 ? interval : kStandardFolderPollMs);
    QObject::connect(m_folderPoll.get(), &QTimer::timeout, m_folderPoll.get(), [guard = m_guard] {
        QMutexLocker lock(&guard->mutex);
        if (guard->owner != nullptr)
            guard->owner->folderLookedFor();
    });
    m_folderPoll->start();
}

void CloudUserAccountSyncLogic::folderLookedFor()
{
    if (CloudContainer::folderState() == CloudContainer::FolderState::Unavailable)
        return;
    m_folderPoll.reset();
    noteFolderAvailability(true);
}

void CloudUserAccountSyncLogic::resumeWithFolder()
{
    m_folderPoll.reset();
    if (CloudContainer::folderState() != CloudContainer::FolderState::Available)
        return;
    // Everything that waited goes now: what is staged, what the folder holds, and whatever the
    // start could not begin while the folder was away.
    if (BaseSettingsHandler::useiCloudFromUserDefaults())
        startiCloudIfNeed();
    if (const auto provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider())) {
        if (auto* journal = provider->logicFor<SyncLogic, Sync>()) {
            if (auto* cloud = dynamic_cast<CloudSyncLogic*>(journal->cloudLogic())) {
                cloud->writeToiCloud();
                cloud->runPassesNow();
            }
        }
    }
    // Deletions go before any pass, which would otherwise find their profiles still there.
    postToQueueCloud([this] { sendWaitingDeletions(); });
    std::shared_ptr<CloudMetadataQuery> query;
    {
        QMutexLocker lock(&m_queryMutex);
        query = m_searchAlliCloudAccountQuery;
    }
    parseAllAccountQuery(query);
}

// ---- Status word

int CloudUserAccountSyncLogic::statusiCloudSync() const
{
    return m_statusiCloudSync.load();
}

void CloudUserAccountSyncLogic::setStatusiCloudSync(int status)
{
    m_statusiCloudSync.store(status);
    ++m_statusStores;
    refreshSyncIndicatorOnMain();
}

void CloudUserAccountSyncLogic::increaseStatusiCloudSync(int status)
{
    int current = m_statusiCloudSync.load();
    do {
        if ((current & status) == status)
            return;
    } while (!m_statusiCloudSync.compare_exchange_weak(current, current | status));
    ++m_statusStores;
    refreshSyncIndicatorOnMain();
}

void CloudUserAccountSyncLogic::decreaseStatusiCloudSync(int status)
{
    // Only the lasting bits survive a decrease; the error bits are cleared by every one.
    constexpr int kLasting = kStatusOff | kStatusRestoring | kStatusProfileFiles |
                             kStatusChangeFiles | kStatusFolderUnavailable | kStatusWriteError;
    int current = m_statusiCloudSync.load();
    while (!m_statusiCloudSync.compare_exchange_weak(current, current & kLasting & ~status)) {
    }
    ++m_statusStores;
    refreshSyncIndicatorOnMain();
}

void CloudUserAccountSyncLogic::noteWriteResult(bool written, const QString& reason)
{
    const QString shown = written ? QString() : reason.isEmpty() ? QStringLiteral("?") : reason;
    {
        QMutexLocker lock(&m_writeErrorMutex);
        const bool shownNow = (statusiCloudSync() & kStatusWriteError) != 0;
        if (shown == m_writeError && shownNow == !written)
            return;
        m_writeError = shown;
    }
    int current = m_statusiCloudSync.load();
    const auto with = [written](int status) {
        return written ? status & ~kStatusWriteError : status | kStatusWriteError;
    };
    while (!m_statusiCloudSync.compare_exchange_weak(current, with(current))) {
    }
    ++m_statusStores;
    if (written)
        logMessage(QStringLiteral("Writing into the cloud folder goes through again"));
    else
        logMessage(QStringLiteral("Cannot write to the cloud folder: %1").arg(shown));
    refreshSyncIndicatorOnMain();
}

QString CloudUserAccountSyncLogic::writeErrorReason() const
{
    QMutexLocker lock(&m_writeErrorMutex);
    return (statusiCloudSync() & kStatusWriteError) != 0 ? m_writeError : QString();
}

QString CloudUserAccountSyncLogic::iCloudStatusText() const
{
    const int status = statusiCloudSync();
    // Said first: while the folder is away nothing else the status could say is happening.
    if ((status & kStatusFolderUnavailable) != 0)
        return Strings::text("CloudFolderNotAvailable");
    if ((status & kStatusOff) != 0)
        return Strings::text("iCloudSettingsOffTitle");
    if ((status & kStatusWriteError) != 0)
        return Strings::text("CloudFolderWriteErrorText").arg(writeErrorReason());
    const auto shell = ShellHooks::current();
    const auto busy = [&shell](const QString& text) {
        if (shell->indicatorShowSyncRun() == 0)
            shell->showSyncIndicator();
        return text;
    };
    if ((status & kStatusRestoring) != 0)
        return busy(Strings::text("WaitViewTypeRestoreBackupString"));
    if ((status & (kStatusProfileFileError | kStatusChangeFileError)) != 0)
        return busy(Strings::text("ErrorDownloadingiCloudData"));
    const CloudSyncLogic* changes = openChangeFileLogic();
    const int receiving = changes != nullptr ? changes->receivingCount() : 0;
    if (receiving > 0)
        return Strings::text("CloudReceivingText").arg(receiving);
    if ((status & (kStatusProfileFiles | kStatusChangeFiles)) != 0)
        return busy(Strings::text("DownloadingiCloudData"));
    const int sending = changes != nullptr ? changes->sendingCount() : 0;
    if (sending > 0)
        return Strings::text("CloudSendingText").arg(sending);
    return BaseSettingsHandler::useiCloud() ? Strings::text("CloudInStepText") : QString();
}

CloudSyncLogic* CloudUserAccountSyncLogic::openChangeFileLogic() const
{
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    auto* journal = provider ? provider->logicFor<SyncLogic, Sync>() : nullptr;
    return journal != nullptr ? dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()) : nullptr;
}

// ---- For tests and benchmarks

void CloudUserAccountSyncLogic::waitForIdle()
{
    m_queueCloud->waitUntilIdle();
}

SerialQueue& CloudUserAccountSyncLogic::queueCloud()
{
    return *m_queueCloud;
}

QString CloudUserAccountSyncLogic::iCloudContainerUrl() const
{
    QMutexLocker lock(&m_addressMutex);
    return m_iCloudContainerUrl;
}

void CloudUserAccountSyncLogic::setiCloudContainerUrl(const QString& address)
{
    QMutexLocker lock(&m_addressMutex);
    m_iCloudContainerUrl = address;
}

QString CloudUserAccountSyncLogic::modelName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QSysInfo::prettyProductName() : host;
}

UserAccountSyncLogic* CloudUserAccountSyncLogic::accountLogic() const
{
    // Not a share of the profile list: cloud work holding the list would keep it, and this
    // object with its queue, past the list's owner, to end later on a cloud thread or never.
    // The list ends this object's work before it lets its logics go.
    const auto profiles =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    return profiles ? dynamic_cast<UserAccountSyncLogic*>(profiles->accountLogic()) : nullptr;
}

QString CloudUserAccountSyncLogic::containerAddress() const
{
    if (const auto provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider())) {
        if (auto* journal = provider->logicFor<SyncLogic, Sync>()) {
            if (auto* cloud = dynamic_cast<CloudSyncLogic*>(journal->cloudLogic())) {
                const QString address = cloud->ubiquityContainerUrl();
                if (!address.isEmpty())
                    return address;
            }
        }
    }
    return CloudContainer::address();
}

} // namespace dorvask
