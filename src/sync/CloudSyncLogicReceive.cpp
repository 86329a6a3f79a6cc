#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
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
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
std::shared_ptr<T> mainThreadObject(T* object)
{
    return std::shared_ptr<T>(object, [](T* o) { o->deleteLater(); });
}

quint64 inodeOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_ino);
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
        CloudUserAccountSync* cloud = profileCloud();
        if (cloud != nullptr)
            cloud->decreaseStatusiCloudSync(32);
        query->disableUpdates();

        const QString folder = QDir::cleanPath(query->folder());
        const auto scanner = CloudContainer::scanner();
        const QList<CloudMetadataItem> items = query->results();
        // A pass over many files reads the journal's dates once instead of asking per file.
        const bool manyFiles = items.size() > kFilesForOneJournalRead;
        const QHash<QString, qint64> journalSeconds =
            manyFiles ? journalSecondsByItem() : QHash<QString, qint64>();
        QList<SyncPtr> partly;
        bool allDownloaded = true;
        for (const CloudMetadataItem& item : items) {
            // Stopped or closed meanwhile: the pass ends here, its updates still held back.
            if (!m_running.load() || m_generation.load() != generation || provider() == nullptr)
                return;
            // Only files directly in this profile's folder, named as this program names them.
            const bool placed = QFileInfo(QDir::cleanPath(item.path)).absolutePath() == folder &&
                                QFileInfo(QDir::cleanPath(item.url)).absolutePath() == folder &&
                                CloudContainer::isInside(item.url, folder);
            if (CloudContainer::isConflictCopyName(item.displayName)) {
                logSkippedOnce(item.path, QStringLiteral("a sync tool's conflict copy"));
                continue;
            }
            const QString key = primaryKeyMetadataItem(item);
            if (!placed || key.isEmpty() || !isAcceptedKey(key) ||
                QFileInfo(item.url).fileName() != item.displayName) {
                logSkippedOnce(item.path, QStringLiteral("not a change file"));
                continue;
            }
            if (!item.downloaded) {
                allDownloaded = false;
                if (!item.downloading)
                    scanner->startDownloading(item);
                continue;
            }
            std::optional<qint64> journaled;
            if (manyFiles) {
                if (const auto found = journalSeconds.constFind(key);
                    found != journalSeconds.cend())
                    journaled = *found;
            } else if (const SyncPtr local = m_journal.getSync(key)) {
                journaled = wholeSeconds(local->systemDate());
            }
            const bool known = journaled.has_value();
            const qint64 fileSeconds = wholeSeconds(item.changeDate);
            const qint64 localSeconds = journaled.value_or(0);
            // A file of the local record's second may hold the other machine's side of a tie;
            // one this installation wrote or already read holds nothing new.
            const bool worthOpening = !known || fileSeconds > localSeconds ||
                                      (fileSeconds == localSeconds && !isRemembered(item));
            if (!worthOpening) {
                // An older record than the one held here, in a file this installation neither
                // wrote nor read: another machine replaced the file in the same moment as a
                // newer record reached it, and no pass anywhere would open it again. The
                // machine holding the newer record puts it back.
                if (known && fileSeconds < localSeconds && !isRemembered(item)) {
                    const SyncPtr local = m_journal.localRecordWithObject(key);
                    if (local && (local->object() || local->action() == Sync::Delete))
                        sendToiCloud(local);
                }
                continue;
            }
            // Read afresh: an edit or merge since the pass began may have changed it.
            const SyncPtr existing = m_journal.getSync(key);
            if (item.size > ChangeFile::kMaxFileBytes) {
                logSkippedOnce(item.path, QStringLiteral("too large for a change file"));
                continue;
            }
            QString error;
            const bool read = CloudContainer::coordinatedRead(
                item.url,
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
        query->enableUpdates();

        if (!allDownloaded) {
            if (cloud != nullptr)
                cloud->increaseStatusiCloudSync(8);
        } else if (cloud != nullptr) {
            if (!m_sendNotSync.exchange(true))
                cloud->checkDateWriteCurrentProfile();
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

void CloudSyncLogic::syncFileFromUrl(const QString& path, const SyncPtr& existSync,
                                     QList<SyncPtr>* arrayForPartlyObject)
{
    ++m_filesOpened;
    const QFileInfo info(path);
    if (info.size() > ChangeFile::kMaxFileBytes)
        return;
    // Taken before the read: what is remembered must be the file that was read.
    const RememberedFile identity = identityOf(path);
    const auto sync = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    DatabaseProvider* store = provider();
    if (!sync) {
        // Cut short by a sync tool still writing it, or not ours at all: not remembered, so the
        // next pass reads it again.
        logSkippedOnce(path, QStringLiteral("unreadable for now; read again at every pass"));
        return;
    }
    if (store == nullptr || store->database() == nullptr)
        return;
    const std::optional<SystemInfo> systemInfo = store->systemInfoSnapshot();
    if (!systemInfo)
        return;
    rememberAs(path, identity);
    // A record is only ever read from its own item's file.
    if (sync->itemId() + QStringLiteral(".data") != info.fileName()) {
        logSkippedOnce(path, QStringLiteral("its record names another item"));
        return;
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
        return;
    }

    bool newer = !existSync;
    SyncPtr local;
    if (existSync) {
        const qint64 incoming = wholeSeconds(sync->systemDate());
        const qint64 held = wholeSeconds(existSync->systemDate());
        newer = incoming > held;
        if (!newer) {
            local = m_journal.localRecordWithObject(sync->itemId());
            newer = incoming == held && SyncLogic::isPreferredRecord(sync, local);
        }
    }
    if (newer && (sync->object() || sync->action() == Sync::Delete)) {
        mergeRecord(sync, arrayForPartlyObject, false);
        return;
    }
    releaseDecodedLinks(sync);
    // Two machines replacing one file in the same moment can leave the losing record there, and
    // nothing would ever change it again; the machine holding the winner puts it back, so every
    // machine ends on the same record.
    if (!newer && local && (local->object() || local->action() == Sync::Delete) &&
        SyncLogic::isPreferredRecord(local, sync))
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
    const QFileInfo info(path);
    return {wholeSeconds(info.lastModified()), info.size(), inodeOf(path)};
}

void CloudSyncLogic::remember(const QString& path)
{
    if (QFileInfo(path).isFile())
        rememberAs(path, identityOf(path));
}

void CloudSyncLogic::rememberAs(const QString& path, const RememberedFile& file)
{
    QMutexLocker lock(&m_fileMutex);
    m_remembered.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), file);
}

bool CloudSyncLogic::isRemembered(const CloudMetadataItem& item) const
{
    const QString path = QDir::cleanPath(QFileInfo(item.url).absoluteFilePath());
    // The listing's own file id spares a look at the file; a scanner without one gets it here.
    const RememberedFile listed{wholeSeconds(item.changeDate), item.size,
                                item.fileId != 0 ? item.fileId : inodeOf(path)};
    QMutexLocker lock(&m_fileMutex);
    const auto found = m_remembered.constFind(path);
    return found != m_remembered.cend() && *found == listed;
}

bool CloudSyncLogic::takeRememberedFile(const QFileInfo& info)
{
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    const RememberedFile now{wholeSeconds(info.lastModified()), info.size(), inodeOf(path)};
    QMutexLocker lock(&m_fileMutex);
    const auto found = m_remembered.constFind(path);
    if (found == m_remembered.cend())
        return false;
    const bool same = *found == now;
    m_remembered.erase(found);
    return same;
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
            auto query = mainThreadObject(new CloudMetadataQuery(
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
