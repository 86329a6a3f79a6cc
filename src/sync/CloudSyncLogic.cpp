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
#include "storage/SqliteFunctions.h"
#include "sync/CloudFolderMigration.h"
#include "sync/CloudSharedKeyValueStore.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dorvask {

namespace {

constexpr int kStandardSendIntervalMs = 60000;
constexpr qint64 kSendProgressIntervalMs = 1000;
std::atomic<int> g_sendIntervalMs{0};
constexpr int kStandardRecheckIntervalMs = 5 * 60 * 1000;
constexpr int kRowRefreshMs = 250;
// A day: how much older than the newest change the profile's whole copy may be, and how far
// before that copy change files are still looked for.
constexpr qint64 kWholeCopyMarginSeconds = 86400;
std::atomic<int> g_recheckIntervalMs{0};
// A change file's name is at most this long: with the cloud folder's own path in front it stays
// within the path length that sync programs on every system carry.
constexpr int kMaxChangeFileNameLength = 150;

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

namespace {

bool isPlainKeyByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool isPlainKeyCharacter(QChar c)
{
    return c.unicode() < 0x80 && isPlainKeyByte(char(c.unicode()));
}

// The key written in a change file's name: "%" and hexadecimal digits decoded as UTF-8 bytes.
// Empty unless the name is the one changeFileName() gives that key.
QString keyOfEscapedName(const QString& stem)
{
    if (stem.isEmpty())
        return {};
    QByteArray bytes;
    bytes.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const QChar c = stem.at(i);
        if (isPlainKeyCharacter(c)) {
            bytes.append(char(c.unicode()));
            continue;
        }
        if (c != QLatin1Char('%') || i + 2 >= stem.size())
            return {};
        bool ok = false;
        const uint byte = QStringView(stem).mid(i + 1, 2).toUInt(&ok, 16);
        if (!ok)
            return {};
        bytes.append(char(byte));
        i += 2;
    }
    const QString key = QString::fromUtf8(bytes);
    return CloudSyncLogic::changeFileName(key) == stem + kDataExtension ? key : QString();
}

} // namespace

QString CloudSyncLogic::primaryKeyForFileName(const QString& name)
{
    if (!name.endsWith(kDataExtension) || CloudContainer::isPartName(name))
        return {};
    return keyOfEscapedName(name.left(name.size() - kDataExtension.size()));
}

QString CloudSyncLogic::changeFileName(const QString& key)
{
    if (key.isEmpty())
        return {};
    QString name;
    name.reserve(key.size() + kDataExtension.size());
    for (const char byte : key.toUtf8()) {
        if (isPlainKeyByte(byte))
            name += QLatin1Char(byte);
        else
            name += QLatin1Char('%') +
                    QStringLiteral("%1").arg(int(quint8(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    name += kDataExtension;
    return name.size() <= kMaxChangeFileNameLength ? name : QString();
}

QString CloudSyncLogic::primaryKeyForConflictCopy(const QString& fileName)
{
    if (!fileName.endsWith(kDataExtension) || !CloudContainer::isConflictCopyName(fileName))
        return {};
    // The name up to where the sync program's words begin: a change file's name is only letters,
    // digits, "-" and escapes, and every program begins its words with another character.
    qsizetype end = 0;
    while (end < fileName.size() &&
           (isPlainKeyCharacter(fileName.at(end)) || fileName.at(end) == QLatin1Char('%')))
        ++end;
    if (end == 0 || end == fileName.size() - kDataExtension.size())
        return {};
    return keyOfEscapedName(fileName.left(end));
}

void CloudSyncLogic::setSendIntervalForTesting(int milliseconds)
{
    g_sendIntervalMs = milliseconds;
}

void CloudSyncLogic::setRecheckIntervalForTesting(int milliseconds)
{
    g_recheckIntervalMs = milliseconds;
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

QString CloudSyncLogic::cloudFolderName() const
{
    DatabaseProvider* store = provider();
    if (store == nullptr || !isProfileKey(store->accountPrimaryKey()))
        return {};
    return store->accountPrimaryKey();
}

bool CloudSyncLogic::isAcceptedKey(const QString& key) const
{
    if (changeFileName(key).isEmpty())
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
    const QString folder = cloudFolderName();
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
    const QString path = QDir(base).filePath(changeFileName(key));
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
    const QString path = QDir(base).filePath(changeFileName(key));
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
    const QString path = QDir(folder).filePath(changeFileName(key));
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
    // Staging and parking folders are this program's own and the item's mutex keeps its threads
    // apart, so no lock file is needed (and its flush to disk per record made staging a large
    // profile take most of an hour). The file is dated when it is written, never with the
    // record's date: sync programs refuse files dated 1970, as the template's rows are.
    return CloudContainer::writeOwnFile(path, *bytes);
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
            const bool waiting = QFileInfo::exists(target);
            if (provider() == nullptr || !writeRecord(sync, target))
                return;
            if (!waiting) {
                ++m_sending;
                refreshRowSoon();
            }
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
            if (provider() != nullptr) {
                m_sending = countStagedFiles();
                refreshRowSoon();
            }
        });
        m_indicatorSendFile = false;
        std::lock_guard lock(m_passMutex);
        --m_passesRunning;
        m_passDone.notify_all();
    });
}

int CloudSyncLogic::countStagedFiles() const
{
    const QString common = commonPathForiCloudURL();
    if (common.isEmpty())
        return 0;
    int count = 0;
    // The staging folder of this version and the one of older versions, which the write pass
    // still empties.
    for (const QString& folder :
         {common, appFolderName() + QLatin1Char('/') + profileFolderName()}) {
        const QDir dir(QDir(BaseProvider::tmpiCloudPath()).filePath(folder));
        if (dir.exists())
            count += int(dir.entryList(QDir::Files | QDir::Hidden).size());
    }
    return count;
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
        // Only the layout this program stages: "Dorvask" / profile key / change file name, or
        // "." + profile key as older versions staged it.
        const QString root = BaseProvider::tmpiCloudPath();
        if (!CloudContainer::isInside(stagedPath, root))
            return;
        const QStringList parts = QDir(root).relativeFilePath(stagedPath).split(QLatin1Char('/'));
        if (parts.size() != 3 || parts.at(0) != appFolderName())
            return;
        const QString profileKey =
            parts.at(1).startsWith(QLatin1Char('.')) ? parts.at(1).mid(1) : parts.at(1);
        if (!isProfileKey(profileKey))
            return;
        const QString key = primaryKeyForFileName(parts.at(2));
        if (key.isEmpty() || !isAcceptedKey(key))
            return;
        const QString target = QDir(container).filePath(
            appFolderName() + QLatin1Char('/') + profileKey + QLatin1Char('/') + parts.at(2));
        if (!CloudContainer::isInside(target, container))
            return;

        const auto hooks = ShellHooks::current();
        hooks->showSyncIndicator();
        // A save of the same item meanwhile replaces the staged file; the move must not then
        // remove the newer one unsent.
        const auto itemLock = lockForKey(key);
        std::unique_lock itemGuard(*itemLock);
        // What this pass places is the staged file itself (a rename keeps its time, size and
        // inode), dated now, as its move into the folder is its write there. Looking at the
        // cloud file after the move could find another machine's record that landed a moment
        // later, and taking that as our own would keep every pass from ever reading it or
        // putting ours back.
        (void)CloudContainer::dateWrittenNow(stagedPath);
        const RememberedFile placed = identityOf(stagedPath);
        QString error;
        const auto result = CloudContainer::coordinatedReplace(
            stagedPath, target, true,
            [&](const QString& existing) {
                // A machine back online must not overwrite a newer change made elsewhere.
                const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(existing));
                if (!there)
                    return true;
                const auto here =
                    std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(stagedPath));
                return here && SyncLogic::isPreferredRecord(here, there);
            },
            &error);
        itemGuard.unlock();
        const bool ownProfile = profileKey == cloudFolderName();
        if (result == CloudContainer::ReplaceResult::Replaced) {
            if (g_afterReplaceHook)
                g_afterReplaceHook(target);
            rememberAs(target, placed);
        }
        // A staged file another pass moved meanwhile is no failure to write.
        const bool failed =
            result == CloudContainer::ReplaceResult::Failed && QFileInfo::exists(stagedPath);
        if (ownProfile && (result != CloudContainer::ReplaceResult::Failed || failed)) {
            if (!failed && m_sending.load() > 0)
                --m_sending;
            noteWriteResult(!failed, error);
        }
        hooks->hideSyncIndicator();

        // The record there won; merge it, since no listing change will bring it up again.
        if (result == CloudContainer::ReplaceResult::Kept && ownProfile && m_running.load()) {
            const int generation = m_generation.load();
            q_loadData().async([this, target, key, generation] {
                if (!m_running.load() || m_generation.load() != generation || !provider())
                    return;
                QList<SyncPtr> partly;
                syncFileFromUrl(target, m_journal.getSync(key), &partly, false);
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

        // A folder that older versions wrote is moved into this version's layout first.
        if (const QString container = ubiquityContainerUrl(); !container.isEmpty())
            (void)CloudFolderMigration::migrate(container);
        loadRememberedFiles();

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
        m_sending = countStagedFiles();
        m_receiving = 0;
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
            const int interval = g_sendIntervalMs.load();
            main->timer->setInterval(interval > 0 ? interval : kStandardSendIntervalMs);
            QObject::connect(main->timer.get(), &QTimer::timeout, [weak = std::weak_ptr(main)] {
                if (const auto side = weak.lock()) {
                    QMutexLocker guard(&side->mutex);
                    if (side->owner)
                        side->owner->writeToiCloud();
                }
            });
            main->timer->start();
        }
        if (!main->recheckTimer) {
            main->recheckTimer = mainThreadObject(new QTimer());
            const int interval = g_recheckIntervalMs.load();
            main->recheckTimer->setInterval(interval > 0 ? interval : kStandardRecheckIntervalMs);
            QObject::connect(main->recheckTimer.get(), &QTimer::timeout,
                             [weak = std::weak_ptr(main)] {
                                 if (const auto side = weak.lock()) {
                                     QMutexLocker guard(&side->mutex);
                                     if (side->owner)
                                         side->owner->recheckFolder();
                                 }
                             });
            main->recheckTimer->start();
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
    std::shared_ptr<QTimer> recheckTimer;
    std::shared_ptr<CloudMetadataQuery> newQuery;
    std::shared_ptr<CloudMetadataQuery> oldQuery;
    QMetaObject::Connection connection;
    {
        QMutexLocker lock(&m_main->mutex);
        timer = std::move(m_main->timer);
        recheckTimer = std::move(m_main->recheckTimer);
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
            saveRememberedFiles(true);
        }
        m_receiving = 0;
    });
}

void CloudSyncLogic::refreshRowSoon()
{
    if (m_refreshQueued.exchange(true))
        return;
    // Counts change with every file; the row is redrawn a few times a second at most.
    onMain([main = m_main] {
        QTimer::singleShot(kRowRefreshMs, QCoreApplication::instance(), [main] {
            {
                QMutexLocker lock(&main->mutex);
                if (main->owner == nullptr)
                    return;
                main->owner->m_refreshQueued = false;
            }
            ShellHooks::current()->refreshSyncIndicator();
        });
    });
}

void CloudSyncLogic::noteWriteResult(bool written, const QString& reason)
{
    if (auto* cloud = dynamic_cast<CloudUserAccountSyncLogic*>(profileCloud()))
        cloud->noteWriteResult(written, reason);
}

void CloudSyncLogic::recheckFolder()
{
    if (!m_running.load() || m_recheckQueued.exchange(true))
        return;
    const int generation = m_generation.load();
    q_loadData().async([this, generation] {
        m_recheckQueued = false;
        guardedCall("recheckFolder", [&] {
            DatabaseProvider* store = provider();
            const auto account = openAccount();
            const QString container = ubiquityContainerUrl();
            if (!m_running.load() || m_generation.load() != generation || store == nullptr ||
                container.isEmpty() || !account ||
                account->primaryKey() != store->accountPrimaryKey() ||
                account->typeDownloadDatabase() != 2)
                return;
            const QString folder = QDir(container).filePath(commonPathForiCloudURL());
            const QStringList listed = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            const QSet<QString> present(listed.cbegin(), listed.cend());

            // The whole profile in the folder carries every change made before it was copied;
            // the changes after it (and a day before, for clocks that differ and machines that
            // were away) travel only as change files, so those must all be there.
            const QVariant stamp =
                CloudKeyValueStore::shared()
                    .dictionaryForKey(account->primaryKey())
                    .value(CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey());
            const QDateTime copied = stamp.metaType() == QMetaType::fromType<QDateTime>()
                                         ? stamp.toDateTime()
                                         : QDateTime();
            const qint64 copiedSeconds = copied.isValid() ? copied.toSecsSinceEpoch() : 0;
            QStringList missing;
            qint64 newest = 0;
            {
                Statement statement =
                    store->prepareStatement("SELECT `itemId`, `systemDate` FROM `sync`");
                if (!statement)
                    return;
                while (store->sqlite3_step(statement) == SQLITE_ROW) {
                    const double stored = sqliteColumnDouble(statement.get(), 1, store->database());
                    const qint64 seconds = std::isfinite(stored) && std::abs(stored) < 1e14
                                               ? qint64(std::floor(stored))
                                               : 0;
                    newest = std::max(newest, seconds);
                    if (copied.isValid() && seconds < copiedSeconds - kWholeCopyMarginSeconds)
                        continue;
                    const QString key = sqliteColumnString(statement.get(), 0, store->database());
                    const QString name = changeFileName(key);
                    if (!name.isEmpty() && !present.contains(name))
                        missing.append(key);
                }
            }
            auto* categories = store->logicFor<CategoryLogic, Categories>();
            int written = 0;
            for (const QString& key : std::as_const(missing)) {
                if (!m_running.load() || m_generation.load() != generation || !provider())
                    return;
                // One waiting to go is on its way already.
                const QString staged = tmpPathForiCloudURL(key);
                if (staged.isEmpty() || QFileInfo::exists(staged))
                    continue;
                const SyncPtr record = m_journal.localRecordWithObject(key);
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
                if (!record->object() && record->action() != Sync::Delete)
                    continue;
                sendToiCloud(record);
                ++written;
            }
            if (written > 0)
                logMessage(QStringLiteral("%1 change files the cloud folder lacked were written "
                                          "again")
                               .arg(written));

            // A copy a day older than the newest change is sent again, so a machine that takes
            // the profile over from it needs only a day of change files.
            if (copied.isValid() && newest - copiedSeconds > kWholeCopyMarginSeconds) {
                if (auto* cloud = dynamic_cast<CloudUserAccountSyncLogic*>(profileCloud())) {
                    logMessage(QStringLiteral("The profile's copy in the cloud folder is sent "
                                              "again: it is older than its changes by a day"));
                    cloud->firstSendAccountToiCloud(account);
                }
            }
        });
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
