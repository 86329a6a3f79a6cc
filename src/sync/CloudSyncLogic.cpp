#include "sync/CloudSyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "platform/Analytics.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "sync/CloudSharedKeyValueStore.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <utility>

namespace dorvask {

namespace {

constexpr int kStandardSendIntervalMs = 60000;
constexpr qint64 kSendProgressIntervalMs = 1000;
// File names longer than this are refused by most file systems.
constexpr int kMaxFileNameBytes = 255;

const QString kDataExtension = QStringLiteral(".data");

bool isProfileKey(const QString& key)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                       "[0-9A-Fa-f]{12}\\z"));
    return pattern.match(key).hasMatch();
}

// Queries and timers live on the main thread; whoever lets go of one last, it ends there.
template <class T>
std::shared_ptr<T> mainThreadObject(T* object)
{
    return std::shared_ptr<T>(object, [](T* o) { o->deleteLater(); });
}

} // namespace

CloudSyncLogic::CloudSyncLogic(SyncLogic& journal)
    : m_journal(journal)
    , m_loadQueue(std::make_unique<SerialQueue>())
    , m_main(std::make_shared<MainSide>())
{
    m_main->owner = this;
}

CloudSyncLogic::~CloudSyncLogic()
{
    stopiCloud();
    {
        QMutexLocker lock(&m_main->mutex);
        m_main->owner = nullptr;
    }
    // Whatever is queued finds synchronisation stopped and ends at once.
    m_sendQueue.reset();
    m_loadQueue.reset();
    std::unique_lock lock(m_passMutex);
    m_passDone.wait(lock, [this] { return m_passesRunning == 0; });
}

void CloudSyncLogic::registerTransport()
{
    SyncTransport::setMaker(
        [](SyncLogic& journal) { return std::make_unique<CloudSyncLogic>(journal); });
    CloudUserAccountSync::setAvailability([] { return CloudSyncLogic::iCloudAvalibleAndOn(); });
    CloudUserAccountSync::setDeviceAvailability([] { return CloudSyncLogic::iCloudAvalible(); });
    SharedKeyValueStore::setCurrent(std::make_shared<CloudSharedKeyValueStore>());
    // The profile list is made after this, so its cloud object is the real one, unless a test
    // put its own in place first.
    if (!CloudUserAccountSync::hasMaker())
        CloudUserAccountSyncLogic::registerMaker();
}

bool CloudSyncLogic::iCloudAvalible()
{
    return !CloudContainer::address().isEmpty();
}

bool CloudSyncLogic::iCloudAvalibleAndOn()
{
    return BaseSettingsHandler::useiCloud() && iCloudAvalible();
}

QString CloudSyncLogic::appFolderName()
{
    return QStringLiteral("Dorvask");
}

QString CloudSyncLogic::primaryKeyMetadataItem(const CloudMetadataItem& item)
{
    return primaryKeyForFileName(item.displayName);
}

QString CloudSyncLogic::primaryKeyForFileName(const QString& name)
{
    if (!name.endsWith(kDataExtension) || CloudContainer::isPartName(name))
        return {};
    return name.left(name.size() - kDataExtension.size());
}

// ---- State of the open profile

DatabaseProvider* CloudSyncLogic::provider() const
{
    return dynamic_cast<DatabaseProvider*>(m_journal.provider());
}

std::shared_ptr<UserAccount> CloudSyncLogic::openAccount() const
{
    const auto profiles = OpenProfile::accountProvider();
    return profiles ? profiles->lastAccount() : nullptr;
}

CloudUserAccountSync* CloudSyncLogic::profileCloud() const
{
    const auto profiles = OpenProfile::accountProvider();
    return profiles ? profiles->syncAccountLogic() : nullptr;
}

QString CloudSyncLogic::profileFolderName() const
{
    DatabaseProvider* store = provider();
    if (store == nullptr || !isProfileKey(store->accountPrimaryKey()))
        return {};
    return QLatin1Char('.') + store->accountPrimaryKey();
}

bool CloudSyncLogic::isAcceptedKey(const QString& key) const
{
    if ((key + kDataExtension).toUtf8().size() > kMaxFileNameBytes)
        return false;
    if (ChangeFile::isItemKey(key))
        return true;
    // A statement record's key is its statement ids and its account's key joined by "#"; a
    // sync tool's conflict copy ("<key> (1)", "<key>.sync-conflict-…") never has that form.
    const int hash = int(key.lastIndexOf(QLatin1Char('#')));
    return hash > 0 && key.count(QLatin1Char('#')) >= 2 &&
           ChangeFile::isItemKey(key.mid(hash + 1)) &&
           SyncLogic::isAcceptedItemId(QStringLiteral("ofx"), key);
}

std::shared_ptr<std::mutex> CloudSyncLogic::lockForKey(const QString& key)
{
    QMutexLocker lock(&m_fileMutex);
    auto& slot = m_keyLocks[key];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return slot;
}

// ---- Addresses

QString CloudSyncLogic::commonPathForiCloudURL() const
{
    const QString folder = profileFolderName();
    if (folder.isEmpty())
        return {};
    return appFolderName() + QLatin1Char('/') + folder;
}

QString CloudSyncLogic::baseTmpPathForiCloudURL() const
{
    const QString common = commonPathForiCloudURL();
    if (common.isEmpty())
        return {};
    const QString path = QDir(BaseProvider::tmpiCloudPath()).filePath(common);
    QDir().mkpath(path);
    return path;
}

QString CloudSyncLogic::tmpPathForiCloudURL(const QString& key) const
{
    const QString base = baseTmpPathForiCloudURL();
    if (base.isEmpty() || !isAcceptedKey(key))
        return {};
    const QString path = QDir(base).filePath(key + kDataExtension);
    return CloudContainer::isInside(path, base) ? path : QString();
}

QString CloudSyncLogic::firstiCloudBaseUrl() const
{
    const QString folder = profileFolderName();
    if (folder.isEmpty())
        return {};
    return QDir(BaseProvider::firstiCloudPath()).filePath(folder);
}

QString CloudSyncLogic::firstiCloudUrliCloudURL(const QString& key) const
{
    const QString base = firstiCloudBaseUrl();
    if (base.isEmpty() || !isAcceptedKey(key))
        return {};
    const QString path = QDir(base).filePath(key + kDataExtension);
    return CloudContainer::isInside(path, base) ? path : QString();
}

QString CloudSyncLogic::ubiquityContainerUrl()
{
    // The folder is asked for each time: the user may choose another one while synchronisation
    // runs, and it may go away (a drive unmounted, a sync tool stopped), when there is no
    // container and nothing is written where it was.
    QString address;
    {
        QMutexLocker lock(&m_addressMutex);
        address = m_ubiquityContainerUrl;
    }
    if (address.isEmpty())
        return CloudContainer::address();
    return CloudContainer::isUsableFolder(address) ? address : QString();
}

QString CloudSyncLogic::queryFolder()
{
    // A folder away at the start is still the one to watch: the passes find it when it is back.
    QString container = ubiquityContainerUrl();
    if (container.isEmpty())
        container = CloudContainer::chosenFolder();
    const QString common = commonPathForiCloudURL();
    if (container.isEmpty() || common.isEmpty())
        return {};
    return QDir(container).filePath(common);
}

bool CloudSyncLogic::noteContainerAvailability()
{
    const bool available = !ubiquityContainerUrl().isEmpty();
    if (auto* cloud = dynamic_cast<CloudUserAccountSyncLogic*>(profileCloud()))
        cloud->noteFolderAvailability(available);
    return available;
}

void CloudSyncLogic::setUbiquityContainerUrl(const QString& address)
{
    QMutexLocker lock(&m_addressMutex);
    m_ubiquityContainerUrl = address;
}

QString CloudSyncLogic::iCloudURLForPrimaryKey(const QString& key)
{
    if (key.isEmpty() || !isAcceptedKey(key))
        return {};
    const QString common = commonPathForiCloudURL();
    const QString container = ubiquityContainerUrl();
    if (common.isEmpty() || container.isEmpty())
        return {};
    QMutexLocker lock(&m_addressMutex);
    const QString folder = QDir(container).filePath(common);
    (void)CloudContainer::makeFolder(folder);
    const QString path = QDir(folder).filePath(key + kDataExtension);
    return CloudContainer::isInside(path, container) ? path : QString();
}

QString CloudSyncLogic::runMarkerPath() const
{
    const QString folder = profileFolderName();
    if (folder.isEmpty())
        return {};
    return QDir(BaseProvider::firstiCloudPath()).filePath(folder + QStringLiteral(".running"));
}

// ---- Writing records

bool CloudSyncLogic::writeRecord(const SyncPtr& sync, const QString& path)
{
    if (path.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = ChangeFile::encode(sync);
    if (!bytes)
        return false;
    // The file's time is the record's, so the other machines can tell from the listing alone
    // whether it is newer than what they hold. Staging and parking folders are this program's
    // own and the item's mutex keeps its threads apart, so no lock file is needed (and its
    // flush to disk per record made staging a large profile take most of an hour).
    return CloudContainer::writeOwnFile(path, *bytes, sync->systemDate());
}

bool CloudSyncLogic::parkRecord(const SyncPtr& sync)
{
    const QString path = firstiCloudUrliCloudURL(sync->itemId());
    const auto lock = lockForKey(sync->itemId());
    std::lock_guard guard(*lock);
    if (provider() == nullptr || !writeRecord(sync, path))
        return false;
    // Parked by this run: the journal's own record, which the later move to staging need not
    // merge back.
    remember(path);
    return true;
}

SyncPtr CloudSyncLogic::writableCopy(const SyncPtr& incoming) const
{
    if (provider() == nullptr || !incoming || incoming->itemId().isEmpty())
        return nullptr;
    // An add or edit travels with its object; only a delete goes without one.
    if (!incoming->object() && incoming->action() != Sync::Delete)
        return nullptr;
    // The caller keeps its record; the copy may take the object's key.
    auto sync = std::make_shared<Sync>(*incoming);
    if (const auto object = sync->object();
        object && !object->primaryKey().isEmpty() && object->primaryKey() != sync->itemId())
        sync->setItemId(object->primaryKey());
    if (!SyncLogic::isAcceptedItemId(sync->tableName(), sync->itemId()) ||
        !isAcceptedKey(sync->itemId()))
        return nullptr;
    return sync;
}

void CloudSyncLogic::sendToiCloud(const std::shared_ptr<Sync>& incoming)
{
    faultPoint("CloudSyncLogic.sendToiCloud");
    guardedCall("sendToiCloud", [&] {
        if (!BaseSettingsHandler::useiCloud())
            return;
        const SyncPtr sync = writableCopy(incoming);
        if (!sync)
            return;

        const auto account = openAccount();
        const bool inStep = account && account->typeDownloadDatabase() == 2;
        // A transaction parked before the profile is in step takes its account along, so the
        // two arrive together.
        if (!inStep) {
            if (!parkRecord(sync))
                return;
            if (const auto transaction = std::dynamic_pointer_cast<Transaction>(sync->object())) {
                if (const auto balance = transaction->cashFlow()) {
                    if (SyncPtr record = m_journal.getSync(balance->primaryKey())) {
                        record->setObject(balance);
                        (void)parkRecord(record);
                    }
                }
            }
            return;
        }
        const QString target = tmpPathForiCloudURL(sync->itemId());
        {
            const auto lock = lockForKey(sync->itemId());
            std::lock_guard guard(*lock);
            if (provider() == nullptr || !writeRecord(sync, target))
                return;
        }
        if (m_indicatorSendFile.load())
            return;
        queueSendiCloud().async([this, target] {
            if (!m_indicatorSendFile.load())
                writeToiCloudFile(target);
        });
    });
}

void CloudSyncLogic::sendToLocal(const SyncPtr& incoming)
{
    guardedCall("sendToLocal", [&] {
        if (const SyncPtr sync = writableCopy(incoming))
            (void)parkRecord(sync);
    });
}

namespace {
std::function<void(int)> g_afterStagingRecordHook;
std::function<void(const QString&)> g_afterReplaceHook;
} // namespace

void CloudSyncLogic::setAfterReplaceHookForTesting(std::function<void(const QString&)> hook)
{
    g_afterReplaceHook = std::move(hook);
}

void CloudSyncLogic::setAfterStagingRecordHookForTesting(std::function<void(int)> hook)
{
    g_afterStagingRecordHook = std::move(hook);
}

void CloudSyncLogic::archiveLocalNotSyncData()
{
    guardedCall("archiveLocalNotSyncData", [&] {
        DatabaseProvider* store = provider();
        const auto account = openAccount();
        if (store == nullptr || !account || account->allDataSendToiCloud() ||
            account->primaryKey() != store->accountPrimaryKey())
            return;
        QList<SyncPtr> records;
        m_journal.fillArrayEditObject(records);
        auto* categories = store->logicFor<CategoryLogic, Categories>();
        // Each saved progress is a durable commit of the profile list and a round to the main
        // thread, so it is saved once a second rather than per record; a stop in between stages
        // at most that second's records again.
        QElapsedTimer sinceSaved;
        sinceSaved.start();
        int index = 0;
        for (const SyncPtr& listed : records) {
            if (provider() == nullptr)
                return; // detached halfway: the rest is not staged, so nothing is marked sent
            const SyncPtr record = m_journal.localRecordWithObject(listed->itemId());
            if (!record)
                continue;
            if (const auto category = std::dynamic_pointer_cast<Categories>(record->object())) {
                // Subcategories travel inside their top-level category's record.
                if (!category->parentCategoryPrimaryKey().isEmpty() &&
                    record->action() != Sync::Delete)
                    continue;
                if (categories != nullptr)
                    categories->fillSync(record, category);
            }
            if (record->object() || record->action() == Sync::Delete)
                sendToLocal(record);
            if (sinceSaved.hasExpired(kSendProgressIntervalMs)) {
                saveAccountLastSendDate(record->systemDate());
                sinceSaved.restart();
            }
            if (g_afterStagingRecordHook)
                g_afterStagingRecordHook(index);
            ++index;
        }
        if (provider() == nullptr)
            return;
        account->setAllDataSendToiCloud(true);
        saveAccountLastSendDate(QDateTime());
    });
}

bool CloudSyncLogic::archiveLocalIfSmallData()
{
    return guarded("archiveLocalIfSmallData", false, [&] {
        DatabaseProvider* store = provider();
        const auto account = openAccount();
        if (store == nullptr || !account)
            return false;
        auto* transactions = store->logicFor<TransactionLogic, Transaction>();
        if (transactions == nullptr ||
            transactions->getStatisticRegisteredTransactionsCountFrom({}, {}) > 99)
            return false;
        account->setDateLastSendiCloud(QDateTime());
        account->setAllDataSendToiCloud(false);
        q_loadData().async([this] { archiveLocalNotSyncData(); });
        return true;
    });
}

void CloudSyncLogic::saveAccountLastSendDate(const QDateTime& date)
{
    if (!m_running.load() || provider() == nullptr)
        return;
    const auto profiles =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    const auto account = openAccount();
    if (!profiles || !account)
        return;
    account->setDateLastSendiCloud(date);
    if (auto* logic = dynamic_cast<UserAccountSyncLogic*>(profiles->accountLogic()))
        (void)logic->editAccountFromiCloud(account);
}

// ---- Write pass

void CloudSyncLogic::writeToiCloud()
{
    if (m_indicatorSendFile.exchange(true))
        return;
    {
        std::lock_guard lock(m_passMutex);
        ++m_passesRunning;
    }
    onBackground([this] {
        guardedCall("writeToiCloud", [&] {
            // Staged files wait where they are while the cloud folder is away.
            if (noteContainerAvailability())
                checkWriteToPath(BaseProvider::tmpiCloudPath());
        });
        m_indicatorSendFile = false;
        std::lock_guard lock(m_passMutex);
        --m_passesRunning;
        m_passDone.notify_all();
    });
}

void CloudSyncLogic::checkWriteToPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        writeToiCloudFile(path);
        return;
    }
    if (!info.isDir() || info.isSymLink())
        return;
    const QStringList entries = QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries)
        checkWriteToPath(QDir(path).filePath(entry));
}

void CloudSyncLogic::writeToiCloudFile(const QString& stagedPath)
{
    guardedCall("writeToiCloudFile", [&] {
        const QFileInfo staged(stagedPath);
        if (!staged.isFile() || CloudContainer::isPartName(staged.fileName()))
            return;
        const QString container = ubiquityContainerUrl();
        if (container.isEmpty())
            return;
        // Only the layout this program stages: "Dorvask" / "." + profile key / item key ".data".
        const QString root = BaseProvider::tmpiCloudPath();
        if (!CloudContainer::isInside(stagedPath, root))
            return;
        const QStringList parts = QDir(root).relativeFilePath(stagedPath).split(QLatin1Char('/'));
        if (parts.size() != 3 || parts.at(0) != appFolderName() ||
            !parts.at(1).startsWith(QLatin1Char('.')) || !isProfileKey(parts.at(1).mid(1)))
            return;
        const QString key = primaryKeyForFileName(parts.at(2));
        if (key.isEmpty() || !isAcceptedKey(key))
            return;
        const QString target = QDir(container).filePath(parts.join(QLatin1Char('/')));
        if (!CloudContainer::isInside(target, container))
            return;

        const auto hooks = ShellHooks::current();
        hooks->showSyncIndicator();
        // A save of the same item meanwhile replaces the staged file; the move must not then
        // remove the newer one unsent.
        const auto itemLock = lockForKey(key);
        std::unique_lock itemGuard(*itemLock);
        // What this pass places is the staged file itself (a rename keeps its time, size and
        // inode). Looking at the cloud file after the move could find another machine's record
        // that landed a moment later, and taking that as our own would keep every pass from
        // ever reading it or putting ours back.
        const RememberedFile placed = identityOf(stagedPath);
        const auto result = CloudContainer::coordinatedReplace(
            stagedPath, target, true, [&](const QString& existing) {
                // A machine back online must not overwrite a newer change made elsewhere.
                const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(existing));
                if (!there)
                    return true;
                const auto here =
                    std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(stagedPath));
                return here && SyncLogic::isPreferredRecord(here, there);
            });
        itemGuard.unlock();
        if (result == CloudContainer::ReplaceResult::Replaced) {
            if (g_afterReplaceHook)
                g_afterReplaceHook(target);
            rememberAs(target, placed);
        }
        hooks->hideSyncIndicator();

        // The record there won; merge it, since no listing change will bring it up again.
        if (result == CloudContainer::ReplaceResult::Kept && parts.at(1) == profileFolderName() &&
            m_running.load()) {
            const int generation = m_generation.load();
            q_loadData().async([this, target, key, generation] {
                if (!m_running.load() || m_generation.load() != generation || !provider())
                    return;
                QList<SyncPtr> partly;
                syncFileFromUrl(target, m_journal.getSync(key), &partly);
                retryPartly(partly);
                onMain([main = m_main] {
                    QMutexLocker lock(&main->mutex);
                    if (main->owner)
                        main->owner->performAllLogic();
                });
            });
        }
    });
}

void CloudSyncLogic::removeFromiCloudByPrimaryKey(const QString& key)
{
    guardedCall("removeFromiCloudByPrimaryKey", [&] {
        if (!BaseSettingsHandler::useiCloud())
            return;
        const QString path = iCloudURLForPrimaryKey(key);
        if (!path.isEmpty())
            (void)CloudContainer::coordinatedDelete(path);
    });
}

// ---- Start and stop

bool CloudSyncLogic::startiCloud()
{
    return guarded("startiCloud", false, [&] {
        if (m_running.load() || !BaseSettingsHandler::useiCloud() || provider() == nullptr)
            return false;

        // A run that ended without a stop may have died between a save and its staging: what
        // changed since that run began is staged again.
        const QString marker = runMarkerPath();
        if (!marker.isEmpty() && QFileInfo::exists(marker)) {
            QFile file(marker);
            const auto account = openAccount();
            if (file.open(QIODevice::ReadOnly) && account &&
                account->primaryKey() == provider()->accountPrimaryKey()) {
                bool ok = false;
                const qint64 began = file.readAll().trimmed().toLongLong(&ok);
                if (ok) {
                    const QDateTime since = datewithstring::dateWithTimeInterval(double(began));
                    if (!account->dateLastSendiCloud().isValid() ||
                        account->dateLastSendiCloud() > since || account->allDataSendToiCloud())
                        account->setDateLastSendiCloud(since);
                    account->setAllDataSendToiCloud(false);
                }
            }
        }

        archiveLocalNotSyncData();

        if (!marker.isEmpty() && QDir().mkpath(QFileInfo(marker).absolutePath())) {
            QSaveFile file(marker);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray::number(qint64(std::floor(Clock::nowSecondsSince1970()))));
                (void)file.commit();
            }
        }

        const int generation = ++m_generation;
        m_running = true;
        m_sendNotSync = false;
        createMainSide();
        writeToiCloud();
        receiveChangeStore();

        const auto hooks = ShellHooks::current();
        hooks->clearSyncIndicator();
        hooks->showSyncIndicator();
        m_showSyncIndicatorNotAllDownload = true;
        (void)generation;

        writeToBaseFromFirstRun();
        return true;
    });
}

void CloudSyncLogic::createMainSide()
{
    const int generation = m_generation.load();
    const QString profileKey = provider() ? provider()->accountPrimaryKey() : QString();
    const QString folder = queryFolder();
    const QDateTime bound = datewithstring::dateWithTimeInterval(
        std::floor(Clock::nowSecondsSince1970()) - intervalClearDate);
    onMain([main = m_main, generation, profileKey, folder, bound] {
        QMutexLocker lock(&main->mutex);
        CloudSyncLogic* self = main->owner;
        if (self == nullptr || self->m_generation.load() != generation || !self->m_running.load())
            return;
        if (!main->timer) {
            main->timer = mainThreadObject(new QTimer());
            main->timer->setInterval(kStandardSendIntervalMs);
            QObject::connect(main->timer.get(), &QTimer::timeout, [weak = std::weak_ptr(main)] {
                if (const auto side = weak.lock()) {
                    QMutexLocker guard(&side->mutex);
                    if (side->owner)
                        side->owner->writeToiCloud();
                }
            });
            main->timer->start();
        }
        auto& store = CloudKeyValueStore::shared();
        store.startWatching();
        main->keyValueConnection = QObject::connect(
            &store, &CloudKeyValueStore::didChangeExternally, [weak = std::weak_ptr(main)] {
                if (const auto side = weak.lock()) {
                    QMutexLocker guard(&side->mutex);
                    if (side->owner)
                        side->owner->receiveChangeStore();
                }
            });

        auto query = mainThreadObject(new CloudMetadataQuery(folder, QStringLiteral(".data"), bound,
                                                             CloudMetadataQuery::DateBound::After));
        main->newQuery = query;
        self->connectQuery(query);
        Analytics::instance().logEvent(QStringLiteral("StartSyncData"),
                                       {{QStringLiteral("ProfileID"), profileKey}}, true);
        lock.unlock();
        query->start();
    });
}

void CloudSyncLogic::connectQuery(const std::shared_ptr<CloudMetadataQuery>& query)
{
    const std::weak_ptr<MainSide> weakMain = m_main;
    const std::weak_ptr<CloudMetadataQuery> weakQuery = query;
    const auto queuePass = [weakMain, weakQuery](bool gathered) {
        const auto side = weakMain.lock();
        const auto target = weakQuery.lock();
        if (!side || !target)
            return;
        if (gathered)
            Analytics::instance().endTimedEvent(QStringLiteral("StartSyncData"));
        QMutexLocker guard(&side->mutex);
        if (CloudSyncLogic* self = side->owner)
            self->q_loadData().async([self, target] { self->parseQuery(target); });
    };
    QObject::connect(query.get(), &CloudMetadataQuery::didFinishGathering, query.get(),
                     [queuePass] { queuePass(true); });
    QObject::connect(query.get(), &CloudMetadataQuery::didUpdate, query.get(),
                     [queuePass] { queuePass(false); });
}

void CloudSyncLogic::destroyMainSide()
{
    std::shared_ptr<QTimer> timer;
    std::shared_ptr<CloudMetadataQuery> newQuery;
    std::shared_ptr<CloudMetadataQuery> oldQuery;
    QMetaObject::Connection connection;
    {
        QMutexLocker lock(&m_main->mutex);
        timer = std::move(m_main->timer);
        newQuery = std::move(m_main->newQuery);
        oldQuery = std::move(m_main->oldQuery);
        connection = std::exchange(m_main->keyValueConnection, {});
    }
    QObject::disconnect(connection);
    // The shared pointers end them on the main thread.
}

void CloudSyncLogic::stopiCloud()
{
    guardedCall("stopiCloud", [&] {
        const bool wasRunning = m_running.exchange(false);
        ++m_generation;
        m_oldQueryRequested = false;
        destroyMainSide();
        if (m_showSyncIndicatorNotAllDownload.exchange(false))
            ShellHooks::current()->hideSyncIndicator();
        if (wasRunning) {
            const QString marker = runMarkerPath();
            if (!marker.isEmpty())
                QFile::remove(marker);
        }
    });
}

bool CloudSyncLogic::hasTimer() const
{
    QMutexLocker lock(&m_main->mutex);
    return m_main->timer != nullptr;
}

CloudMetadataQuery* CloudSyncLogic::newQuery() const
{
    QMutexLocker lock(&m_main->mutex);
    return m_main->newQuery.get();
}

CloudMetadataQuery* CloudSyncLogic::oldQuery() const
{
    QMutexLocker lock(&m_main->mutex);
    return m_main->oldQuery.get();
}

SerialQueue& CloudSyncLogic::q_loadData()
{
    return *m_loadQueue;
}

SerialQueue& CloudSyncLogic::queueSendiCloud()
{
    std::call_once(m_sendQueueOnce, [this] { m_sendQueue = std::make_unique<SerialQueue>(); });
    return *m_sendQueue;
}

void CloudSyncLogic::waitForIdle()
{
    for (int round = 0; round < 3; ++round) {
        m_loadQueue->waitUntilIdle();
        queueSendiCloud().waitUntilIdle();
        std::unique_lock lock(m_passMutex);
        m_passDone.wait(lock, [this] { return m_passesRunning == 0; });
    }
}

} // namespace dorvask
