#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BaseLogic.h"
#include "logic/ChangeFile.h"
#include "logic/CurrencyLogic.h"
#include "logic/SyncLogic.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "sync/CloudFolderMigration.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace dorvask {

namespace {

const QString kCurrencyEntry = QStringLiteral("Currency");

qint64 wholeSeconds(const QDateTime& date)
{
    return date.isValid() ? qint64(std::floor(date.toMSecsSinceEpoch() / 1000.0)) : 0;
}

// A record that is not applied lets go of the links its decoded objects hold to one another,
// so the decoded graph can be freed.
void releaseDecodedLinks(const SyncPtr& sync)
{
    if (const auto category = std::dynamic_pointer_cast<Categories>(sync->object()))
        category->clearCategory();
    else if (const auto transaction = std::dynamic_pointer_cast<Transaction>(sync->object())) {
        if (const auto category = transaction->category())
            category->clearCategory();
    }
}

template <class T>
std::shared_ptr<T> receiveSideObject(T* object)
{
    return std::shared_ptr<T>(object, [](T* o) { o->deleteLater(); });
}

std::function<void()> g_beforeFirstRunRetriesHook;

// Above this many listed files a pass reads every journal date in one query.
constexpr qsizetype kFilesForOneJournalRead = 200;

} // namespace

void CloudSyncLogic::setBeforeFirstRunRetriesHookForTesting(std::function<void()> hook)
{
    g_beforeFirstRunRetriesHook = std::move(hook);
}

// ---- Passes

void CloudSyncLogic::parseQuery(const std::shared_ptr<CloudMetadataQuery>& query)
{
    guardedCall("parseQuery", [&] {
        const int generation = m_generation.load();
        if (!query || !m_running.load() || provider() == nullptr)
            return;
        // A folder that is away lists nothing, which says nothing about the items: the pass
        // waits for the folder, and the query reports its return.
        if (!noteContainerAvailability())
            return;
        // What an older version still running elsewhere wrote into the old layout moves over.
        (void)CloudFolderMigration::migrate(ubiquityContainerUrl());
        CloudUserAccountSync* cloud = profileCloud();
        if (cloud != nullptr)
            cloud->decreaseStatusiCloudSync(32);
        query->disableUpdates();
        const auto stopped = [&] {
            return !m_running.load() || m_generation.load() != generation || provider() == nullptr;
        };

        const QString folder = QDir::cleanPath(query->folder());
        const auto scanner = CloudContainer::scanner();
        const QList<CloudMetadataItem> items = query->results();
        QList<Candidate> files;
        QList<Candidate> copies;
        bool allDownloaded = true;
        for (const CloudMetadataItem& item : items) {
            // A file this installation wrote or read as it stands holds nothing new: nearly all
            // of a large folder, passed over at the cost of one look-up each.
            if (isRemembered(item))
                continue;
            // Only files directly in this profile's folder, named as this program names them.
            const bool placed = QFileInfo(QDir::cleanPath(item.path)).absolutePath() == folder &&
                                QFileInfo(QDir::cleanPath(item.url)).absolutePath() == folder &&
                                CloudContainer::isInside(item.url, folder) &&
                                QFileInfo(item.url).fileName() == item.displayName;
            const bool conflictCopy = CloudContainer::isConflictCopyName(item.displayName);
            const QString key = conflictCopy ? primaryKeyForConflictCopy(item.displayName)
                                             : primaryKeyMetadataItem(item);
            if (!placed || key.isEmpty() || !isAcceptedKey(key)) {
                logSkippedOnce(item.path, QStringLiteral("not a change file"));
                continue;
            }
            if (!item.downloaded) {
                allDownloaded = false;
                if (!item.downloading)
                    scanner->startDownloading(item);
                continue;
            }
            if (item.size > ChangeFile::kMaxFileBytes) {
                logSkippedOnce(item.path, QStringLiteral("too large for a change file"));
                continue;
            }
            (conflictCopy ? copies : files).append(Candidate{item, key});
        }
        m_receiving = int(files.size() + copies.size());
        if (m_receiving.load() > 0)
            refreshRowSoon();

        // A pass over many files reads the journal's dates once instead of asking per file.
        const bool manyFiles = files.size() > kFilesForOneJournalRead;
        const QHash<QString, qint64> journalSeconds =
            manyFiles ? journalSecondsByItem() : QHash<QString, qint64>();
        QList<SyncPtr> partly;
        for (const Candidate& file : files) {
            // Stopped or closed meanwhile: the pass ends here, its updates still held back.
            if (stopped()) {
                m_receiving = 0;
                return;
            }
            if (m_receiving.load() > 0)
                --m_receiving;
            std::optional<qint64> journaled;
            if (manyFiles) {
                if (const auto found = journalSeconds.constFind(file.key);
                    found != journalSeconds.cend())
                    journaled = *found;
            } else if (const SyncPtr local = m_journal.getSync(file.key)) {
                journaled = wholeSeconds(local->systemDate());
            }
            // A change file is written after the change it holds, so one dated before the
            // local record's second holds an older record: another machine replaced the file in
            // the same moment as a newer record reached it, and no pass anywhere would open it
            // again. The machine holding the newer record puts it back.
            if (journaled && wholeSeconds(file.item.changeDate) < *journaled) {
                const SyncPtr local = m_journal.localRecordWithObject(file.key);
                if (local && (local->object() || local->action() == Sync::Delete))
                    sendToiCloud(local);
                continue;
            }
            // Read afresh: an edit or merge since the pass began may have changed it.
            const SyncPtr existing = m_journal.getSync(file.key);
            QString error;
            const bool read = CloudContainer::coordinatedRead(
                file.item.url,
                [&](const QString& path) {
                    // One file that throws ends its own merge, never the pass.
                    guardedCall("syncFileFromUrl", [&] {
                        if (m_running.load() && provider() != nullptr)
                            syncFileFromUrl(path, existing, &partly);
                    });
                },
                &error);
            if (!read && cloud != nullptr)
                cloud->increaseStatusiCloudSync(32);
        }
        retryPartly(partly);

        // Conflict copies come after every file under its own name, so that each is weighed
        // against what the pass brought in; the rule is the same, so every machine that reads
        // a copy ends on the same record.
        QList<SyncPtr> partlyCopies;
        QList<std::pair<Candidate, SyncPtr>> read;
        for (const Candidate& copy : copies) {
            if (stopped()) {
                m_receiving = 0;
                return;
            }
            if (m_receiving.load() > 0)
                --m_receiving;
            SyncPtr record;
            const bool opened =
                CloudContainer::coordinatedRead(copy.item.url, [&](const QString& path) {
                    guardedCall("syncFileFromUrl", [&] {
                        ++m_filesOpened;
                        const RememberedFile identity = identityOf(path);
                        bool whole = false;
                        record = readIncoming(path, copy.key, &whole);
                        if (whole)
                            rememberAs(path, identity);
                    });
                });
            if (!opened && cloud != nullptr)
                cloud->increaseStatusiCloudSync(32);
            if (!record)
                continue;
            if (isIncomingPreferred(record, m_journal.getSync(copy.key)) &&
                (record->object() || record->action() == Sync::Delete))
                mergeRecord(record, &partlyCopies, false);
            read.append({copy, record});
        }
        retryPartly(partlyCopies);
        for (const auto& [copy, record] : read) {
            if (stopped())
                break;
            finishConflictCopy(copy, record);
        }
        m_receiving = 0;
        refreshRowSoon();
        query->enableUpdates();

        if (!allDownloaded) {
            if (cloud != nullptr)
                cloud->increaseStatusiCloudSync(8);
        } else if (cloud != nullptr) {
            if (!m_sendNotSync.exchange(true)) {
                cloud->checkDateWriteCurrentProfile();
                // The first complete pass of a start looks for what the folder lost meanwhile.
                recheckFolder();
            }
            cloud->decreaseStatusiCloudSync(8);
        }

        onMain([main = m_main] {
            QMutexLocker lock(&main->mutex);
            if (main->owner)
                main->owner->performAllLogic();
        });

        if (allDownloaded) {
            if (m_showSyncIndicatorNotAllDownload.exchange(false))
                ShellHooks::current()->hideSyncIndicator();
            if (!m_oldQueryRequested.load())
                (void)startOldiCloudData();
        } else if (!m_showSyncIndicatorNotAllDownload.exchange(true)) {
            ShellHooks::current()->showSyncIndicator();
        }
        saveRememberedFiles(false);
    });
}

void CloudSyncLogic::runPassesNow()
{
    std::shared_ptr<CloudMetadataQuery> recent;
    std::shared_ptr<CloudMetadataQuery> older;
    {
        QMutexLocker lock(&m_main->mutex);
        recent = m_main->newQuery;
        older = m_main->oldQuery;
    }
    for (const auto& query : {recent, older}) {
        if (query)
            q_loadData().async([this, query] { parseQuery(query); });
    }
}

SyncPtr CloudSyncLogic::readIncoming(const QString& path, const QString& key, bool* whole)
{
    const QFileInfo info(path);
    if (info.size() > ChangeFile::kMaxFileBytes)
        return nullptr;
    const auto sync = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    if (whole != nullptr)
        *whole = sync != nullptr;
    DatabaseProvider* store = provider();
    if (!sync) {
        // Cut short by a sync tool still writing it, or not ours at all: not remembered, so the
        // next pass reads it again.
        logSkippedOnce(path, QStringLiteral("unreadable for now; read again at every pass"));
        return nullptr;
    }
    if (store == nullptr || store->database() == nullptr)
        return nullptr;
    const std::optional<SystemInfo> systemInfo = store->systemInfoSnapshot();
    if (!systemInfo)
        return nullptr;
    // A record is only ever read from its own item's file.
    if (sync->itemId() != key) {
        logSkippedOnce(path, QStringLiteral("its record names another item"));
        return nullptr;
    }
    sync->setSyncCount(systemInfo->syncCount());

    if (sync->versionDatabase() > systemInfo->versionNumber()) {
        const auto settings = store->settingsHandler();
        if (settings && !settings->showiCloudVersionWarning()) {
            settings->setShowiCloudVersionWarning(true);
            onMain([] {
                ShellHooks::current()->showErrorAlertWihMessage(
                    Strings::text("UpdateVersionMessage"));
            });
        }
        releaseDecodedLinks(sync);
        return nullptr;
    }
    return sync;
}

namespace {

// The local record as the other machines read it from its change file: ties between records of
// one device are settled on that form, as a write pass settles them against the file there.
SyncPtr asReadFromChangeFile(const SyncPtr& local)
{
    if (!local)
        return nullptr;
    const std::optional<QByteArray> bytes = ChangeFile::encode(local);
    const auto read = bytes ? std::dynamic_pointer_cast<Sync>(ChangeFile::decode(*bytes)) : nullptr;
    return read ? read : local;
}

} // namespace

bool CloudSyncLogic::isIncomingPreferred(const SyncPtr& sync, const SyncPtr& existSync)
{
    if (!existSync)
        return true;
    const qint64 incoming = wholeSeconds(sync->systemDate());
    const qint64 held = wholeSeconds(existSync->systemDate());
    if (incoming != held)
        return incoming > held;
    // The stored record names its device; only records of one device need their archives.
    if (sync->device() != existSync->device())
        return SyncLogic::isPreferredRecord(sync, existSync);
    return SyncLogic::isPreferredRecord(
        sync, asReadFromChangeFile(m_journal.localRecordWithObject(sync->itemId())));
}

void CloudSyncLogic::syncFileFromUrl(const QString& path, const SyncPtr& existSync,
                                     QList<SyncPtr>* arrayForPartlyObject, bool mayPutBack)
{
    ++m_filesOpened;
    // Taken before the read: what is remembered must be the file that was read.
    const RememberedFile identity = identityOf(path);
    bool whole = false;
    const SyncPtr sync =
        readIncoming(path, primaryKeyForFileName(QFileInfo(path).fileName()), &whole);
    // A file read whole needs no second reading, even one that names another item or comes
    // from a newer version; one cut short is read again at the next pass.
    if (whole)
        rememberAs(path, identity);
    if (!sync)
        return;
    const bool newer = isIncomingPreferred(sync, existSync);
    if (newer && (sync->object() || sync->action() == Sync::Delete)) {
        mergeRecord(sync, arrayForPartlyObject, false);
        return;
    }
    releaseDecodedLinks(sync);
    if (newer || !mayPutBack)
        return;
    // Two machines replacing one file in the same moment can leave the losing record there, and
    // nothing would ever change it again; the machine holding the winner puts it back, so every
    // machine ends on the same record.
    const SyncPtr local = m_journal.localRecordWithObject(sync->itemId());
    if (local && (local->object() || local->action() == Sync::Delete) &&
        SyncLogic::isPreferredRecord(asReadFromChangeFile(local), sync))
        sendToiCloud(local);
}

void CloudSyncLogic::finishConflictCopy(const Candidate& copy, const SyncPtr& record)
{
    const SyncPtr local = m_journal.getSync(copy.key);
    // The copy has told everything it holds once the item holds its record or a preferred one;
    // a record that could not be applied yet (what it refers to has not arrived) keeps it.
    // Weighed by date and device only: one device never dates two changes of an item in one
    // second, so a copy of the local record's second and device holds that very change (its
    // object may read back in another form than the stored one).
    const qint64 copySeconds = wholeSeconds(record->systemDate());
    const qint64 localSeconds = local ? wholeSeconds(local->systemDate()) : 0;
    const bool absorbed =
        local ? copySeconds < localSeconds ||
                    (copySeconds == localSeconds && (record->device() == local->device() ||
                                                     SyncLogic::isPreferredRecord(local, record)))
              : record->action() == Sync::Delete;
    if (!absorbed)
        return;
    QString error;
    if (CloudContainer::coordinatedDelete(copy.item.url, &error)) {
        forget(copy.item.url);
        logMessage(QStringLiteral("Read and removed a sync program's conflict copy: %1")
                       .arg(copy.item.path));
    } else
        logMessage(QStringLiteral("A conflict copy could not be removed (%1): %2")
                       .arg(error, copy.item.path));
    ensureChangeFileHoldsLocalRecord(copy.key);
}

void CloudSyncLogic::ensureChangeFileHoldsLocalRecord(const QString& key)
{
    const SyncPtr local = m_journal.localRecordWithObject(key);
    if (!local || (!local->object() && local->action() != Sync::Delete))
        return;
    const QString path = iCloudURLForPrimaryKey(key);
    if (path.isEmpty())
        return;
    SyncPtr there;
    if (QFileInfo::exists(path))
        (void)CloudContainer::coordinatedRead(path, [&](const QString& file) {
            there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(file));
        });
    if (!there || SyncLogic::isPreferredRecord(asReadFromChangeFile(local), there))
        sendToiCloud(local);
}

void CloudSyncLogic::mergeRecord(const SyncPtr& sync, QList<SyncPtr>* arrayForPartlyObject,
                                 bool sendiCloud)
{
    if (m_journal.syncObject(sync, arrayForPartlyObject, sendiCloud))
        markForRefresh(sync);
}

void CloudSyncLogic::retryPartly(const QList<SyncPtr>& partly)
{
    QList<SyncPtr> secondTry;
    for (const SyncPtr& sync : partly)
        mergeRecord(sync, &secondTry, false);
    for (const SyncPtr& sync : secondTry)
        mergeRecord(sync, nullptr, false);
}

void CloudSyncLogic::markForRefresh(const SyncPtr& sync)
{
    DatabaseProvider* store = provider();
    if (store == nullptr)
        return;
    auto* logic = dynamic_cast<BaseLogic*>(
        store->getLogicForType(SyncLogic::classByTableName(sync->tableName()),
                               SyncLogic::logicNameByTableName(sync->tableName())));
    if (logic == nullptr)
        return;
    logic->setWaitPerform(true);
    QMutexLocker lock(&m_listMutex);
    if (!m_arrayForLogic.contains(logic))
        m_arrayForLogic.append(logic);
}

void CloudSyncLogic::performAllLogic()
{
    if (provider() == nullptr)
        return;
    QList<BaseLogic*> logics;
    {
        QMutexLocker lock(&m_listMutex);
        logics = m_arrayForLogic;
    }
    for (BaseLogic* logic : logics)
        logic->perform();
    QMutexLocker lock(&m_listMutex);
    for (BaseLogic* logic : logics)
        m_arrayForLogic.removeOne(logic);
}

CloudSyncLogic::RememberedFile CloudSyncLogic::identityOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {qint64(status.st_mtim.tv_sec), qint64(status.st_size), quint64(status.st_ino)};
}

quint64 CloudSyncLogic::pathHash(const QString& cleanPath)
{
    // FNV-1a over the path's UTF-16 units: the same on every run, unlike qHash's seeded one, so
    // that a remembered folder survives a restart.
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : cleanPath) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return hash;
}

void CloudSyncLogic::remember(const QString& path)
{
    if (QFileInfo(path).isFile())
        rememberAs(path, identityOf(path));
}

void CloudSyncLogic::rememberAs(const QString& path, const RememberedFile& file)
{
    const quint64 hash = pathHash(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QMutexLocker lock(&m_fileMutex);
    auto slot = m_remembered.find(hash);
    if (slot != m_remembered.end() && *slot == file)
        return;
    m_remembered.insert(hash, file);
    m_rememberedChanged = true;
}

void CloudSyncLogic::forget(const QString& path)
{
    const quint64 hash = pathHash(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QMutexLocker lock(&m_fileMutex);
    if (m_remembered.remove(hash) > 0)
        m_rememberedChanged = true;
}

bool CloudSyncLogic::isRemembered(const CloudMetadataItem& item) const
{
    // The scanner lists clean absolute paths; any other form is only looked up slower.
    const QString& listedPath = item.url;
    const QString path = QDir::isAbsolutePath(listedPath)
                             ? QDir::cleanPath(listedPath)
                             : QDir::cleanPath(QFileInfo(listedPath).absoluteFilePath());
    const quint64 hash = pathHash(path);
    QMutexLocker lock(&m_fileMutex);
    const auto found = m_remembered.constFind(hash);
    if (found == m_remembered.cend())
        return false;
    // The listing's own file id spares a look at the file; a scanner without one gets it here.
    const RememberedFile listed{wholeSeconds(item.changeDate), item.size,
                                item.fileId != 0 ? item.fileId : identityOf(path).inode};
    return *found == listed;
}

bool CloudSyncLogic::takeRememberedFile(const QFileInfo& info)
{
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    const RememberedFile now = identityOf(path);
    QMutexLocker lock(&m_fileMutex);
    const auto found = m_remembered.constFind(pathHash(path));
    if (found == m_remembered.cend())
        return false;
    const bool same = *found == now;
    m_remembered.erase(found);
    m_rememberedChanged = true;
    return same;
}

QString CloudSyncLogic::seenFilePath() const
{
    const QString key = cloudFolderName();
    const QString folder = DocumentsFolder::filePath(QStringLiteral(".cloudSeen"));
    if (key.isEmpty() || folder.isEmpty())
        return {};
    return QDir(folder).filePath(key);
}

namespace {

constexpr quint32 kSeenMagic = 0x44534e31; // "DSN1"
// Saved at most this often while passes run; a stop always saves.
constexpr qint64 kSeenSaveIntervalMs = 10000;

} // namespace

void CloudSyncLogic::loadRememberedFiles()
{
    const QString path = seenFilePath();
    const QString folder = queryFolder();
    {
        QMutexLocker lock(&m_fileMutex);
        m_seenPath = path;
        m_seenFolder = folder;
    }
    QFile file(path);
    if (path.isEmpty() || folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    quint32 magic = 0;
    QString savedFolder;
    quint32 count = 0;
    in >> magic >> savedFolder >> count;
    // Files of another cloud folder say nothing of this one.
    if (in.status() != QDataStream::Ok || magic != kSeenMagic || savedFolder != folder ||
        qint64(count) * 32 > file.size())
        return;
    QHash<quint64, RememberedFile> loaded;
    loaded.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint64 hash = 0;
        RememberedFile entry;
        in >> hash >> entry.seconds >> entry.size >> entry.inode;
        loaded.insert(hash, entry);
    }
    if (in.status() != QDataStream::Ok)
        return;
    QMutexLocker lock(&m_fileMutex);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        m_remembered.insert(it.key(), it.value());
}

void CloudSyncLogic::saveRememberedFiles(bool force)
{
    QByteArray bytes;
    QString path;
    {
        QMutexLocker lock(&m_fileMutex);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (!m_rememberedChanged || m_seenPath.isEmpty() ||
            (!force && now - m_rememberedSavedMs < kSeenSaveIntervalMs))
            return;
        path = m_seenPath;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << kSeenMagic << m_seenFolder << quint32(m_remembered.size());
        for (auto it = m_remembered.cbegin(); it != m_remembered.cend(); ++it)
            out << it.key() << it->seconds << it->size << it->inode;
        m_rememberedChanged = false;
        m_rememberedSavedMs = now;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        logMessage(
            QStringLiteral("The cloud folder's read files could not be noted: %1").arg(path));
}

QHash<QString, qint64> CloudSyncLogic::journalSecondsByItem() const
{
    QHash<QString, qint64> seconds;
    DatabaseProvider* store = provider();
    if (store == nullptr)
        return seconds;
    Statement statement = store->prepareStatement("SELECT `itemId`, `systemDate` FROM `sync`");
    if (!statement)
        return seconds;
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        // The column holds seconds since 1970; rounded down here as a record read from it is,
        // without a date object per row.
        const double stored = sqliteColumnDouble(statement.get(), 1, store->database());
        seconds.insert(sqliteColumnString(statement.get(), 0, store->database()),
                       std::isfinite(stored) && std::abs(stored) < 1e14 ? qint64(std::floor(stored))
                                                                        : 0);
    }
    return seconds;
}

void CloudSyncLogic::logSkippedOnce(const QString& name, const QString& why)
{
    QMutexLocker lock(&m_fileMutex);
    if (m_loggedSkips.contains(name))
        return;
    m_loggedSkips.insert(name);
    logMessage(QStringLiteral("Skipped a file the cloud folder holds (%1): %2").arg(why, name));
}

QStringList CloudSyncLogic::skippedFiles() const
{
    QMutexLocker lock(&m_fileMutex);
    return QStringList(m_loggedSkips.cbegin(), m_loggedSkips.cend());
}

bool CloudSyncLogic::startOldiCloudData()
{
    return guarded("startOldiCloudData", false, [&] {
        if (m_oldQueryRequested.load() || !BaseSettingsHandler::useiCloud() ||
            provider() == nullptr)
            return false;
        if (m_oldQueryRequested.exchange(true))
            return false;
        const int generation = m_generation.load();
        const QString folder = queryFolder();
        const QDateTime bound = datewithstring::dateWithTimeInterval(
            std::floor(Clock::nowSecondsSince1970()) - intervalClearDate);
        onMain([main = m_main, generation, folder, bound] {
            QMutexLocker lock(&main->mutex);
            CloudSyncLogic* self = main->owner;
            if (self == nullptr || self->m_generation.load() != generation ||
                !self->m_running.load())
                return;
            auto query = receiveSideObject(new CloudMetadataQuery(
                folder, QStringLiteral(".data"), bound, CloudMetadataQuery::DateBound::AtOrBefore));
            main->oldQuery = query;
            self->connectQuery(query);
            lock.unlock();
            query->start();
        });
        ShellHooks::current()->showSyncIndicator();
        m_showSyncIndicatorNotAllDownload = true;
        return true;
    });
}

// ---- Parked changes

void CloudSyncLogic::writeToBaseFromFirstRun()
{
    guardedCall("writeToBaseFromFirstRun", [&] {
        DatabaseProvider* store = provider();
        const QString folder = firstiCloudBaseUrl();
        if (store == nullptr || folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        QList<SyncPtr> partly;
        QStringList laterDeletes;
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            const QString key = primaryKeyForFileName(entry.fileName());
            if (key.isEmpty() || !isAcceptedKey(key) || entry.isSymLink()) {
                logSkippedOnce(path, QStringLiteral("not a parked change"));
                continue;
            }
            // The staging copy sends it; one already staged is newer or the same.
            const QString staged = tmpPathForiCloudURL(key);
            if (takeRememberedFile(entry)) {
                // Parked by this run from the journal itself: nothing in it to merge, so it only
                // moves to staging.
                const auto lock = lockForKey(key);
                std::lock_guard guard(*lock);
                if (!staged.isEmpty() && !QFileInfo::exists(staged) &&
                    std::rename(QFile::encodeName(path).constData(),
                                QFile::encodeName(staged).constData()) == 0)
                    continue;
                if (!staged.isEmpty() && !QFileInfo::exists(staged))
                    (void)CloudContainer::coordinatedReplace(path, staged, false);
                QFile::remove(path);
                continue;
            }
            {
                const auto lock = lockForKey(key);
                std::lock_guard guard(*lock);
                if (!staged.isEmpty() && !QFileInfo::exists(staged))
                    (void)CloudContainer::coordinatedReplace(path, staged, false);
            }

            const auto sync = entry.size() <= ChangeFile::kMaxFileBytes
                                  ? std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path))
                                  : nullptr;
            const std::optional<SystemInfo> systemInfo = store->systemInfoSnapshot();
            bool parked = false;
            if (sync && systemInfo && sync->itemId() == key) {
                sync->setSyncCount(systemInfo->syncCount());
                const qsizetype before = partly.size();
                mergeRecord(sync, &partly, true);
                parked = partly.size() > before;
            }
            if (parked)
                laterDeletes.append(path);
            else
                QFile::remove(path);
        }
        if (g_beforeFirstRunRetriesHook)
            g_beforeFirstRunRetriesHook();
        retryPartly(partly);
        for (const QString& path : laterDeletes)
            QFile::remove(path);
    });
}

// ---- Shared values

void CloudSyncLogic::receiveChangeStore()
{
    q_loadData().async([this] {
        guardedCall("receiveChangeStore", [&] {
            DatabaseProvider* store = provider();
            const auto account = openAccount();
            if (!BaseSettingsHandler::useiCloud() || store == nullptr || !account ||
                account->primaryKey().isEmpty())
                return;
            const QString key = account->primaryKey();
            const auto current = store->defaultCurrency();
            auto& values = CloudKeyValueStore::shared();
            (void)values.synchronize();
            QVariantMap dictionary = values.dictionaryForKey(key);
            const QVariant stored = dictionary.value(kCurrencyEntry);
            const QString code =
                stored.typeId() == QMetaType::QString ? stored.toString() : QString();
            if (!code.isEmpty()) {
                // A code this profile does not know is left for the machines that do.
                if (current && code == current->key())
                    return;
                auto* currencies = store->logicFor<CurrencyLogic, Currency>();
                const auto currency =
                    currencies != nullptr
                        ? std::dynamic_pointer_cast<Currency>(currencies->getObject(code))
                        : nullptr;
                if (currency) {
                    currency->setIsDefault(true);
                    (void)currencies->editDefaultCurrencyWithoutSync(currency);
                }
                return;
            }
            if (current && !current->key().isEmpty()) {
                dictionary.insert(kCurrencyEntry, current->key());
                (void)values.setDictionary(dictionary, key);
                (void)values.synchronize();
            }
        });
    });
}

void CloudSyncLogic::sendDefaultCurrency()
{
    {
        std::lock_guard lock(m_passMutex);
        ++m_passesRunning;
    }
    onBackground([this] {
        guardedCall("sendDefaultCurrency", [&] {
            DatabaseProvider* store = provider();
            const auto account = openAccount();
            if (!iCloudAvalibleAndOn() || store == nullptr || !account ||
                account->primaryKey().isEmpty())
                return;
            const auto current = store->defaultCurrency();
            if (!current || current->key().isEmpty())
                return;
            auto& values = CloudKeyValueStore::shared();
            QVariantMap dictionary = values.dictionaryForKey(account->primaryKey());
            if (dictionary.value(kCurrencyEntry).toString() == current->key())
                return;
            dictionary.insert(kCurrencyEntry, current->key());
            (void)values.setDictionary(dictionary, account->primaryKey());
            (void)values.synchronize();
        });
        std::lock_guard lock(m_passMutex);
        --m_passesRunning;
        m_passDone.notify_all();
    });
}

} // namespace dorvask
