#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/BaseObject.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "platform/Analytics.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "sync/CloudFolderMigration.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace dorvask {

namespace {

const QString kProfileRecordExtension = QStringLiteral(".data");
// A profile key, a dot and "data".
constexpr int kProfileRecordNameLength = 41;
const QString kGuideImagesFolderName = QStringLiteral("CustomGuideImages");

// Whole seconds since 1970; a missing date counts as 0.
qint64 profileSeconds(const QDateTime& date)
{
    return date.isValid() ? qint64(std::floor(date.toMSecsSinceEpoch() / 1000.0)) : 0;
}

// The PIN digest travels as 32 lower-case hexadecimal digits, or empty for no PIN.
bool isPinDigestForm(const QString& digest)
{
    if (digest.isEmpty())
        return true;
    if (digest.size() != 32)
        return false;
    for (const QChar c : digest) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// The path of an item below the profiles folder, split; empty when it is not below it or a
// part is empty, "." or "..", so that no outside name can lead a copy out of its folder.
QStringList profileItemParts(const QString& path, const QString& profilesFolder)
{
    if (profilesFolder.isEmpty() || !path.startsWith(profilesFolder + QLatin1Char('/')))
        return {};
    const QStringList parts = path.mid(profilesFolder.size() + 1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return parts;
}

void removeDatabaseFile(const QString& path)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    // A repair of a fetched copy keeps the damaged file beside it; the cloud still holds it.
    const QFileInfo info(path);
    const QStringList kept = QDir(info.absolutePath())
                                 .entryList({info.fileName() + QStringLiteral(".damaged-*")},
                                            QDir::Files | QDir::Hidden);
    for (const QString& name : kept)
        QFile::remove(QDir(info.absolutePath()).filePath(name));
}

// A copy that a sync tool has not finished yet is shorter than its own header says; it is
// fetched again rather than repaired into a database missing its end.
bool isDatabaseCutShort(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return true;
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return false; // not ours to judge here: the integrity test refuses it
    const auto be32 = [&header](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16) |
               (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = be32(24);
    const quint32 pageCount = be32(28);
    const quint32 validFor = be32(92);
    // The page count in the header is trusted only when the writer kept it current.
    if (pageCount == 0 || validFor != changeCounter)
        return false;
    return file.size() < qint64(pageCount) * qint64(pageSize);
}

// The change-file transport of the profile when it is the open one.
CloudSyncLogic* openProfileCloudLogic(const std::shared_ptr<UserAccount>& account)
{
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    if (!provider || !account || provider->accountPrimaryKey() != account->primaryKey())
        return nullptr;
    auto* journal = provider->logicFor<SyncLogic, Sync>();
    return journal != nullptr ? dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()) : nullptr;
}

} // namespace

// ---- Addresses of the query's items

QString CloudUserAccountSyncLogic::profilesFolderInContainer() const
{
    const QString container = iCloudContainerUrl();
    if (container.isEmpty())
        return {};
    return QDir::cleanPath(QDir(container).filePath(accountFolder()));
}

bool CloudUserAccountSyncLogic::urlIsAccountData(const QString& path) const
{
    const QStringList parts = profileItemParts(path, profilesFolderInContainer());
    if (parts.size() != 1)
        return false;
    const QString& name = parts.first();
    return name.size() == kProfileRecordNameLength && name.endsWith(kProfileRecordExtension) &&
           UserAccount::isProfileKey(name.left(name.size() - kProfileRecordExtension.size()));
}

QString CloudUserAccountSyncLogic::accountPrimaryKey(const QString& path) const
{
    const QStringList parts = profileItemParts(path, profilesFolderInContainer());
    if (parts.size() < 2 || !UserAccount::isProfileKey(parts.first()))
        return {};
    return parts.first();
}

QString
CloudUserAccountSyncLogic::localTwinOfItem(const CloudMetadataItem& item,
                                           const std::shared_ptr<UserAccount>& account) const
{
    if (!account)
        return {};
    const QStringList parts = profileItemParts(item.path, profilesFolderInContainer());
    if (parts.size() < 2 || parts.first() != account->primaryKey())
        return {};
    const QString folder = accountDataLocalUrl(account);
    if (folder.isEmpty())
        return {};
    // The cloud holds every name in the form sync programs carry; here it is the original.
    QStringList names;
    for (const QString& part : parts.mid(1)) {
        const QString name = CloudContainer::originalName(part);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')))
            return {};
        names.append(name);
    }
    const QString twin = QDir(folder).filePath(names.join(QLatin1Char('/')));
    if (!CloudContainer::isInside(twin, folder))
        return {};
    return twin;
}

// ---- The query

bool CloudUserAccountSyncLogic::isProfileQueryRunning() const
{
    QMutexLocker lock(&m_queryMutex);
    return m_searchAlliCloudAccountQuery != nullptr;
}

bool CloudUserAccountSyncLogic::isQueryCurrent(
    const std::shared_ptr<CloudMetadataQuery>& query) const
{
    QMutexLocker lock(&m_queryMutex);
    return query && m_searchAlliCloudAccountQuery == query;
}

void CloudUserAccountSyncLogic::startiCloud()
{
    guardedCall("startiCloud", [&] {
        if (!BaseSettingsHandler::useiCloud())
            return;
        if (iCloudContainerUrl().isEmpty())
            setiCloudContainerUrl(containerAddress());
        const QString folder = profilesFolderInContainer();
        if (folder.isEmpty() || !CloudContainer::makeFolder(folder)) {
            if (CloudContainer::isFolderUnavailable())
                noteFolderAvailability(false);
            return;
        }
        std::shared_ptr<CloudMetadataQuery> query;
        {
            QMutexLocker lock(&m_queryMutex);
            if (m_searchAlliCloudAccountQuery)
                return;
            m_showAlertDelete = false;
            ++m_queryGeneration;
            // Every file below the profiles folder, whatever its name and date.
            query = std::shared_ptr<CloudMetadataQuery>(
                new CloudMetadataQuery(folder, QString(),
                                       QDateTime::fromSecsSinceEpoch(-1, QTimeZone::utc()),
                                       CloudMetadataQuery::DateBound::After),
                [](CloudMetadataQuery* ending) { ending->deleteLater(); });
            m_searchAlliCloudAccountQuery = query;
            m_queryConnections = {
                QObject::connect(query.get(), &CloudMetadataQuery::didFinishGathering, query.get(),
                                 [this] { metadataQuerySearchAllQueryFinish(); }),
                QObject::connect(query.get(), &CloudMetadataQuery::didUpdate, query.get(),
                                 [this] { metadataQuerySearchAllQuery(); })};
        }
        ShellHooks::current()->showSyncIndicator();
        Analytics::instance().logEvent(QStringLiteral("StartSyncProfile"), {}, true);
        query->start();
    });
}

void CloudUserAccountSyncLogic::stopiCloud()
{
    guardedCall("stopiCloud", [&] {
        std::shared_ptr<CloudMetadataQuery> query;
        QList<QMetaObject::Connection> connections;
        {
            QMutexLocker lock(&m_queryMutex);
            query = std::exchange(m_searchAlliCloudAccountQuery, nullptr);
            connections = std::exchange(m_queryConnections, {});
            ++m_queryGeneration;
        }
        ShellHooks::current()->clearSyncIndicator();
        m_holdsDownloadIndicator = false;
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        if (!query)
            return;
        query->disableUpdates();
        // The query lives on the main thread and ends there.
        if (QCoreApplication::instance() == nullptr || isMainThread())
            query->stop();
        else
            onMain([query] { query->stop(); });
    });
}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish()
{
    Analytics::instance().endTimedEvent(QStringLiteral("StartSyncProfile"));
    ShellHooks::current()->hideSyncIndicator();
    metadataQuerySearchAllQuery();
}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQuery()
{
    std::shared_ptr<CloudMetadataQuery> query;
    {
        QMutexLocker lock(&m_queryMutex);
        query = m_searchAlliCloudAccountQuery;
    }
    parseAllAccountQuery(query);
}

void CloudUserAccountSyncLogic::parseAllAccountQuery(
    const std::shared_ptr<CloudMetadataQuery>& query)
{
    if (!query)
        return;
    postToQueueCloud([this, query] { runProfilePass(query); });
}

void CloudUserAccountSyncLogic::runPassNow()
{
    std::shared_ptr<CloudMetadataQuery> query;
    {
        QMutexLocker lock(&m_queryMutex);
        query = m_searchAlliCloudAccountQuery;
    }
    if (!query)
        return;
    query->rescan();
    parseAllAccountQuery(query);
    waitForPasses();
}

void CloudUserAccountSyncLogic::waitForPasses()
{
    // A pass saves profiles through the profile list, which waits for the main thread to tell
    // its observers; so the main thread keeps running its events while it waits here.
    for (int round = 0; round < 100; ++round) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        queueCloud().async([done] { onMain([done] { done->store(true); }); });
        while (!done->load())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Updates held back during a pass are reported now and queue one more.
        QCoreApplication::processEvents();
        if (queueCloud().operationCount() == 0)
            return;
    }
}

void CloudUserAccountSyncLogic::runProfilePass(const std::shared_ptr<CloudMetadataQuery>& query)
{
    guardedCall("parseAllAccountQuery", [&] {
        if (!isQueryCurrent(query))
            return;
        // A folder that is away lists no records, which must not read as profiles gone from
        // the cloud: the pass waits for the folder instead.
        const bool available = CloudContainer::isUsableFolder(iCloudContainerUrl());
        noteFolderAvailability(available);
        if (!available)
            return;
        // What an older version still running elsewhere wrote into the old layout moves over.
        (void)CloudFolderMigration::migrate(iCloudContainerUrl());
        // A profile deleted here while the folder was away leaves it before the records are
        // read, or the pass would take it for another machine's and list it again.
        sendWaitingDeletions();
        query->disableUpdates();
        decreaseStatusiCloudSync(16);
        const std::shared_ptr<ShellHooks> hooks = ShellHooks::current();
        hooks->showSyncIndicator();

        QList<CloudMetadataItem> records;
        QList<CloudMetadataItem> files;
        bool allDownloaded = true;
        for (const CloudMetadataItem& item : query->results()) {
            if (!isQueryCurrent(query)) {
                hooks->hideSyncIndicator();
                return;
            }
            // A file a sync tool is still writing is looked at once it has its name; its
            // conflict copies are never a profile's record or file.
            const QStringList parts = profileItemParts(item.path, profilesFolderInContainer());
            if (std::any_of(parts.cbegin(), parts.cend(), CloudContainer::isTemporaryName))
                continue;
            if (std::any_of(parts.cbegin(), parts.cend(), CloudContainer::isConflictCopyName)) {
                logOnce(
                    QStringLiteral("Skipped a sync tool's conflict copy in the cloud folder: %1")
                        .arg(item.path));
                continue;
            }
            // Anything that is neither a record nor below a profile's own folder is not ours.
            if (urlIsAccountData(item.path))
                records.append(item);
            else if (!accountPrimaryKey(item.path).isEmpty())
                files.append(item);
            else
                continue;
            if (!item.downloaded)
                allDownloaded = false;
        }
        parseAccounts(records);
        parseAccountsData(files);
        checkLastAccount(records);
        query->enableUpdates();

        // The indicator stays up, once, while files are still on their way.
        if (allDownloaded) {
            hooks->hideSyncIndicator();
            if (m_holdsDownloadIndicator.exchange(false))
                hooks->hideSyncIndicator();
            decreaseStatusiCloudSync(4);
        } else {
            if (m_holdsDownloadIndicator.exchange(true))
                hooks->hideSyncIndicator();
            increaseStatusiCloudSync(4);
        }
    });
}

void CloudUserAccountSyncLogic::logOnce(const QString& line)
{
    if (m_loggedLines.contains(line))
        return;
    m_loggedLines.insert(line);
    logMessage(line);
}

// ---- Records

UserAccountSyncLogic* CloudUserAccountSyncLogic::profileListLogic()
{
    const auto profiles =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    return profiles ? dynamic_cast<UserAccountSyncLogic*>(profiles->accountLogic()) : nullptr;
}

bool CloudUserAccountSyncLogic::existsAccounts(const std::shared_ptr<UserAccount>& account,
                                               const QList<CloudMetadataItem>& records) const
{
    if (!account)
        return false;
    const QString name = account->primaryKey() + kProfileRecordExtension;
    return std::any_of(records.cbegin(), records.cend(), [&name](const CloudMetadataItem& item) {
        return QFileInfo(item.path).fileName() == name;
    });
}

void CloudUserAccountSyncLogic::parseAccounts(const QList<CloudMetadataItem>& records)
{
    guardedCall("parseAccounts", [&] {
        UserAccountSyncLogic* logic = profileListLogic();
        if (logic == nullptr)
            return;
        for (const CloudMetadataItem& item : records) {
            const QString name = QFileInfo(item.path).fileName();
            const QString key = name.left(name.size() - kProfileRecordExtension.size());
            if (!downloadItemIfNotAvailable(item))
                continue;
            const std::shared_ptr<UserAccount> local = logic->getAccount(key);
            // A record file written or read here as it stands holds nothing new; nor does one
            // an older version dated with the profile's last change.
            if (local && (isRecordSeen(item) || profileSeconds(local->dateLastChangeAccount()) ==
                                                    profileSeconds(item.changeDate))) {
                // Nothing new to read, but a profile just switched on is matched all the same:
                // its record is there.
                if (local->typeDownloadDatabase() == 0) {
                    local->setTypeDownloadDatabase(4);
                    (void)logic->editAccountFromiCloud(local);
                }
                continue;
            }
            std::shared_ptr<UserAccount> record;
            SeenRecord seen;
            QString error;
            const bool read = CloudContainer::coordinatedRead(
                item.url,
                [&](const QString& path) {
                    ++m_recordsRead;
                    seen = seenRecordOf(path);
                    record = readRecord(path, key);
                },
                &error);
            if (!read) {
                logMessage(QStringLiteral("The profile record '%1' could not be read: %2")
                               .arg(item.path, error));
                increaseStatusiCloudSync(16);
                continue;
            }
            if (!record)
                continue;
            mergeRecord(record, local);
            // Read again at the next pass until the profile list holds what it says: a deletion
            // may wait for its backup.
            const std::shared_ptr<UserAccount> after = logic->getAccount(key);
            if (after && profileSeconds(after->dateLastChangeAccount()) >=
                             profileSeconds(record->dateLastChangeAccount()))
                rememberRecord(item.path, seen);
        }
        for (const std::shared_ptr<UserAccount>& account : logic->arrayObject()) {
            if (existsAccounts(account, records) || account->typeDownloadDatabase() == 2)
                continue;
            account->setTypeDownloadDatabase(2);
            // No machine has this profile through the cloud yet: whoever takes it takes its
            // database whole, which the file pass sends, journal and all. Its changes so far
            // are in it, so they are not sent again one file each (for a large profile that was
            // a million files and many minutes); changes from now on are.
            account->setAllDataSendToiCloud(true);
            account->setDateLastSendiCloud(Clock::now());
            (void)logic->editAccountFromiCloud(account);
            // The open profile's own object is the one its change-file start reads.
            const auto profiles = OpenProfile::accountProvider();
            if (const auto last = profiles ? profiles->lastAccount() : nullptr;
                last && last != account && last->primaryKey() == account->primaryKey())
                (void)logic->reloadObject(last);
        }
    });
}

std::shared_ptr<UserAccount> CloudUserAccountSyncLogic::readRecord(const QString& path,
                                                                   const QString& expectedKey)
{
    const auto record = std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(path));
    // A record names its profile twice, in its file name and inside; one that disagrees with
    // itself, or carries something else than a PIN digest, is not one of ours.
    if (!record || record->primaryKey() != expectedKey || !isPinDigestForm(record->password())) {
        logMessage(QStringLiteral("The profile record '%1' is ignored").arg(path));
        return nullptr;
    }
    return record;
}

void CloudUserAccountSyncLogic::mergeRecord(const std::shared_ptr<UserAccount>& record,
                                            const std::shared_ptr<UserAccount>& local)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr || !record || !isProfileQueryRunning())
        return;
    if (!local) {
        if (record->action() != 3)
            findiCloudAccount(record);
        return;
    }
    if (record->action() == 3) {
        if (profileSeconds(local->dateLastChangeAccount()) <
            profileSeconds(record->dateLastChangeAccount()))
            deleteLocalAccount(local);
        return;
    }
    const bool restoreDue = accountRestoreBackupOniCloud(record, local);
    if (profileSeconds(local->dateDownloadFile()) > profileSeconds(record->dateDownloadFile())) {
        // This machine restored a backup later: the cloud learns the newer stamp.
        record->setDateDownloadFile(local->dateDownloadFile());
        sendAccountToiCloud(record);
    } else if (!restoreDue && profileSeconds(local->dateLastChangeAccount()) <
                                  profileSeconds(record->dateLastChangeAccount())) {
        takeOverRecord(record, local);
    } else if (profileSeconds(local->dateLastChangeAccount()) >
               profileSeconds(record->dateLastChangeAccount())) {
        // An older record landed over this machine's newer one (a sync tool delivered it
        // late): this machine's record goes back, or the two would never agree again.
        if (local->action() != 1 && local->action() != 2)
            local->setAction(2);
        sendAccountToiCloud(local);
    }
    if (local->typeDownloadDatabase() == 0) {
        local->setTypeDownloadDatabase(4);
        (void)logic->editAccountFromiCloud(local);
    }
}

void CloudUserAccountSyncLogic::takeOverRecord(const std::shared_ptr<UserAccount>& record,
                                               const std::shared_ptr<UserAccount>& local)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr)
        return;
    // The record is the unit: its name, PIN digest, reset permission and change date; what
    // belongs to this machine alone (the last-used mark, the e-mail address, the send and
    // download bookkeeping and the state) stays as it was.
    local->setName(record->name());
    local->setPasswordDigest(record->password());
    local->setEnableResetPassword(record->enableResetPassword());
    local->setDateLastChangeAccount(record->dateLastChangeAccount());
    local->setAction(record->action());
    (void)logic->editAccountFromiCloud(local);
    const auto profiles = OpenProfile::accountProvider();
    if (const auto last = profiles ? profiles->lastAccount() : nullptr;
        last && last != local && last->primaryKey() == local->primaryKey())
        (void)logic->reloadObject(last);
}

void CloudUserAccountSyncLogic::deleteLocalAccount(const std::shared_ptr<UserAccount>& local)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr)
        return;
    // Nothing is deleted without its safety backup; the next pass tries again.
    const BackupResult backup = Backuper::createBackup(local->primaryKey(), true);
    if (!backup) {
        logMessage(QStringLiteral("Profile %1, deleted on another machine, stays: its backup "
                                  "failed")
                       .arg(local->primaryKey()));
        return;
    }
    const bool wasOpen = isLastAccount(local);
    if (wasOpen) {
        if (const auto provider =
                std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
            provider && provider->accountPrimaryKey() == local->primaryKey()) {
            if (auto* journal = provider->logicFor<SyncLogic, Sync>())
                journal->stopiCloud();
        }
    }
    if (!logic->deleteAccountFromiCloud(local))
        return;
    if (wasOpen)
        onMainWhileAlive([](CloudUserAccountSyncLogic& self) { self.showAlertDelete(); });
}

bool CloudUserAccountSyncLogic::accountRestoreBackupOniCloud(
    const std::shared_ptr<UserAccount>& record, const std::shared_ptr<UserAccount>& local)
{
    if (!record || !local)
        return false;
    if (profileSeconds(record->dateDownloadFile()) <= profileSeconds(local->dateDownloadFile()))
        return false;
    if (local->typeDownloadDatabase() == 3 && local->temporaryDateDownloadFile().isValid())
        return false;
    local->setTypeDownloadDatabase(3);
    if (isLastAccount(local))
        increaseStatusiCloudSync(2);
    local->setTemporaryDateDownloadFile(record->dateDownloadFile());
    if (UserAccountSyncLogic* logic = profileListLogic())
        (void)logic->editAccountFromiCloud(local);
    return true;
}

void CloudUserAccountSyncLogic::findiCloudAccount(const std::shared_ptr<UserAccount>& record)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr || !record)
        return;
    QList<std::shared_ptr<UserAccount>> cloudOnly = logic->arrayOnlyCloudAccount();
    for (const auto& listed : cloudOnly) {
        if (listed->primaryKey() == record->primaryKey())
            return;
    }
    // Another machine's profile of the same name is another book (its key differs): it is
    // listed beside this machine's, which stays as it is.
    for (const auto& local : logic->arrayObject()) {
        if (local->name() == record->name())
            logOnce(QStringLiteral("Profile %1 in the cloud folder has the name of profile %2 "
                                   "here; both are kept")
                        .arg(record->primaryKey(), local->primaryKey()));
    }
    record->setLoading(true);
    record->setAllFilesDownload(false);
    cloudOnly.append(record);
    logic->setArrayOnlyCloudAccount(cloudOnly);
    logic->BaseLogic::perform();
}

void CloudUserAccountSyncLogic::checkLastAccount(const QList<CloudMetadataItem>& records)
{
    guardedCall("checkLastAccount", [&] {
        const auto profiles = OpenProfile::accountProvider();
        const auto last = profiles ? profiles->lastAccount() : nullptr;
        if (last && !existsAccounts(last, records))
            saveAccountToiCloud(last);
    });
}

bool CloudUserAccountSyncLogic::isLastAccount(const std::shared_ptr<UserAccount>& account) const
{
    if (!account)
        return false;
    if (account->isLast())
        return true;
    const auto provider = OpenProfile::dataProvider();
    return provider && provider->accountPrimaryKey() == account->primaryKey();
}

// ---- Files

bool CloudUserAccountSyncLogic::downloadItemIfNotAvailable(const CloudMetadataItem& item)
{
    if (item.downloaded)
        return true;
    CloudContainer::scanner()->startDownloading(item);
    return false;
}

bool CloudUserAccountSyncLogic::databaseInCloud(const std::shared_ptr<UserAccount>& account) const
{
    return itemiCloudDatabase(account).has_value();
}

std::optional<CloudMetadataItem>
CloudUserAccountSyncLogic::itemiCloudDatabase(const std::shared_ptr<UserAccount>& account) const
{
    if (!account)
        return std::nullopt;
    const QString expected = QDir(profilesFolderInContainer())
                                 .filePath(account->primaryKey() + QLatin1Char('/') +
                                           DatabaseProvider::databaseFileName());
    std::optional<CloudMetadataItem> found;
    for (const CloudMetadataItem& item : m_filesByAccount.value(account->primaryKey())) {
        if (item.path == expected)
            found = item;
    }
    return found;
}

bool CloudUserAccountSyncLogic::copyFetchedItem(const CloudMetadataItem& item, const QString& twin)
{
    bool copied = false;
    QString error;
    const bool read = CloudContainer::coordinatedRead(
        item.url,
        [&](const QString& path) {
            QDir().mkpath(QFileInfo(twin).absolutePath());
            // Under a name of its own first, so that a copy cut off never passes for the file.
            copied = copyFileDurably(path, twin);
        },
        &error);
    if (!read) {
        logMessage(
            QStringLiteral("The profile file '%1' could not be read: %2").arg(item.path, error));
        increaseStatusiCloudSync(16);
        return false;
    }
    if (copied)
        ++m_filesCopied;
    return copied;
}

void CloudUserAccountSyncLogic::parseAccountsData(const QList<CloudMetadataItem>& files)
{
    guardedCall("parseAccountsData", [&] {
        UserAccountSyncLogic* logic = profileListLogic();
        if (logic == nullptr)
            return;
        const QList<std::shared_ptr<UserAccount>> live = logic->arrayObject();
        const QList<std::shared_ptr<UserAccount>> cloudOnly = logic->arrayOnlyCloudAccount();
        QSet<QString> known;
        for (const auto& account : live)
            known.insert(account->primaryKey());
        for (const auto& account : cloudOnly)
            known.insert(account->primaryKey());

        m_filesByAccount.clear();
        for (const CloudMetadataItem& item : files) {
            const QString key = accountPrimaryKey(item.path);
            if (known.contains(key))
                m_filesByAccount[key].append(item);
            else
                logOnce(QStringLiteral("Files of profile %1 lie in the cloud folder without its "
                                       "record; they are left alone")
                            .arg(key));
        }
        for (const auto& account : cloudOnly) {
            if (!itemiCloudDatabase(account))
                logOnce(QStringLiteral("Profile %1 has no database in the cloud folder yet; it "
                                       "waits in the list as loading")
                            .arg(account->primaryKey()));
        }
        const auto fillPaths = [this](const std::shared_ptr<UserAccount>& account) {
            QStringList& paths = account->arrayFileAccount();
            paths.clear();
            for (const CloudMetadataItem& item : m_filesByAccount.value(account->primaryKey()))
                paths.append(item.path);
        };
        for (const auto& account : live)
            fillPaths(account);
        for (const auto& account : cloudOnly)
            fillPaths(account);

        for (const std::shared_ptr<UserAccount>& account : live)
            passOverLocalAccount(account);
        for (const std::shared_ptr<UserAccount>& account : cloudOnly)
            downloadAccountFromiCloud(account);
    });
}

void CloudUserAccountSyncLogic::passOverLocalAccount(const std::shared_ptr<UserAccount>& account)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr)
        return;
    if (!account->allFilesDownload())
        downloadAccountFromiCloud(account);
    const std::optional<CloudMetadataItem> database = itemiCloudDatabase(account);
    // The listing is from before this pass: once the profile went whole here, it is in the cloud
    // for the rest of the pass and does not go a second time.
    bool sentWhole = false;
    const auto sendWholeOnce = [&] {
        if (!sentWhole)
            firstSendAccountToiCloud(account);
        sentWhole = true;
    };
    if (account->isLast() || account->needCheckSendDatabase()) {
        if (!database)
            sendWholeOnce();
        account->setNeedCheckSendDatabase(false);
    }
    const int state = account->typeDownloadDatabase();
    if (state == 3 || state == 4) {
        if (database) {
            fetchForTakeover(account, *database);
        } else {
            // Nothing to take over: this machine's database becomes the shared one.
            bool stagingQueued = false;
            if (isLastAccount(account)) {
                sendWholeOnce();
                if (CloudSyncLogic* cloud = openProfileCloudLogic(account))
                    stagingQueued = cloud->archiveLocalIfSmallData();
            }
            account->setTypeDownloadDatabase(2);
            // A queued staging marks everything sent itself once it is through.
            if (!stagingQueued)
                account->setAllDataSendToiCloud(true);
            (void)logic->editAccountFromiCloud(account);
            if (isLastAccount(account))
                startDataiCloudIfNeed();
        }
    }
    if (account->isLast() && account->typeDownloadDatabase() == 2) {
        if (!database) {
            sendWholeOnce();
        } else if (!m_checkedZeroBytesIniCloud.load() && downloadItemIfNotAvailable(*database)) {
            m_checkedZeroBytesIniCloud = true;
            // A database this program just sent whole is as sound as the open one it was
            // copied from; reading a large one back and testing it took longer than the send.
            if (!isDatabaseSentHere(*database))
                checkZeroBytesDatabase(account, *database);
        }
        checkGuideImage(account);
        // Sent whole for the first time, the open profile is in step: its changes travel from
        // now on, not from the next start.
        if (sentWhole && isLastAccount(account))
            startDataiCloudIfNeed();
    }
}

void CloudUserAccountSyncLogic::fetchForTakeover(const std::shared_ptr<UserAccount>& account,
                                                 const CloudMetadataItem& item)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr || !downloadItemIfNotAvailable(item))
        return;
    const QString copy = localiCloudDatabase(account);
    if (copy.isEmpty())
        return;
    removeDatabaseFile(copy);
    if (!copyFetchedItem(item, copy))
        return;
    if (!checkSizeAndInterityDatabaseTo(copy)) {
        removeDatabaseFile(copy);
        return;
    }
    if (account->typeDownloadDatabase() == 4) {
        account->setTypeDownloadDatabase(1);
        (void)logic->editAccountFromiCloud(account);
        if (isLastAccount(account))
            replaceDatabaseAccount(account);
    } else if (account->typeDownloadDatabase() == 3 &&
               account->temporaryDateDownloadFile().isValid()) {
        const QDateTime stamp = account->temporaryDateDownloadFile();
        account->setTypeDownloadDatabase(4);
        account->setDateDownloadFile(stamp);
        account->setDateLastSendiCloud(stamp);
        (void)logic->editAccountFromiCloud(account);
        if (isLastAccount(account))
            restoreBackupOniCloud(account);
    }
}

void CloudUserAccountSyncLogic::checkZeroBytesDatabase(const std::shared_ptr<UserAccount>& account,
                                                       const CloudMetadataItem& item)
{
    const QString scratch = Backuper::tempPath();
    if (scratch.isEmpty() || !QDir().mkpath(scratch))
        return;
    const QString copy = QDir(scratch).filePath(BaseObject::generateNewPrimaryKey());
    if (copyFetchedItem(item, copy) && !checkSizeAndInterityDatabaseTo(copy))
        firstSendAccountToiCloud(account);
    removeDatabaseFile(copy);
}

bool CloudUserAccountSyncLogic::checkSizeAndInterityDatabaseTo(const QString& path)
{
    return guarded("checkSizeAndInterityDatabaseTo", false, [&] {
        const QFileInfo info(path);
        if (!info.isFile() || info.size() == 0)
            return false;
        if (isDatabaseCutShort(path))
            return false;
        if (Backuper::testIntegritye(path))
            return true;
        return Backuper::repairDatabase(path);
    });
}

bool CloudUserAccountSyncLogic::allAccountDataDownload(const std::shared_ptr<UserAccount>& account)
{
    const QList<CloudMetadataItem> items = m_filesByAccount.value(account->primaryKey());
    bool all = true;
    for (const CloudMetadataItem& item : items) {
        if (!downloadItemIfNotAvailable(item)) {
            all = false;
            continue;
        }
        const QString twin = localTwinOfItem(item, account);
        if (twin.isEmpty())
            continue;
        if (!QFileInfo::exists(twin)) {
            if (copyFetchedItem(item, twin))
                afterFetchedFile(twin, account);
            checkDownloadDatabase(twin, account);
        } else if (isCloudOnly(account)) {
            // A database that arrived before the program last stopped still has to be judged.
            checkDownloadDatabase(twin, account);
        }
    }
    return all;
}

void CloudUserAccountSyncLogic::afterFetchedFile(const QString& twin,
                                                 const std::shared_ptr<UserAccount>& account)
{
    if (QFileInfo(twin).size() == 0) {
        QFile::remove(twin);
        return;
    }
    if (!isLastAccount(account))
        return;
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    if (!provider || provider->accountPrimaryKey() != account->primaryKey())
        return;
    const QString objects = provider->getObjectsDataPath();
    if (objects.isEmpty() || !CloudContainer::isInside(twin, objects))
        return;
    const QString objectKey = QDir(objects).relativeFilePath(twin).section(QLatin1Char('/'), 0, 0);
    if (auto* transactions = provider->logicFor<TransactionLogic, Transaction>())
        transactions->reloadObjectData(objectKey);
}

bool CloudUserAccountSyncLogic::isCloudOnly(const std::shared_ptr<UserAccount>& account)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr)
        return false;
    const auto cloudOnly = logic->arrayOnlyCloudAccount();
    return std::any_of(cloudOnly.cbegin(), cloudOnly.cend(),
                       [&account](const auto& listed) { return listed == account; });
}

void CloudUserAccountSyncLogic::downloadAccountFromiCloud(
    const std::shared_ptr<UserAccount>& account)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr || !allAccountDataDownload(account))
        return;
    const std::shared_ptr<UserAccount> row = logic->getAccount(account->primaryKey());
    if (!row || row->allFilesDownload())
        return;
    row->setAllFilesDownload(true);
    (void)logic->editAccountFromiCloud(row);
}

void CloudUserAccountSyncLogic::checkDownloadDatabase(const QString& twin,
                                                      const std::shared_ptr<UserAccount>& account)
{
    UserAccountSyncLogic* logic = profileListLogic();
    if (logic == nullptr || twin != accountDatabasePath(account) || !QFileInfo::exists(twin))
        return;
    if (!checkSizeAndInterityDatabaseTo(twin)) {
        removeDatabaseFile(twin);
        account->setLoading(true);
        logic->removeAccountFromAccountArray(account);
        return;
    }
    if (logic->accountExistsByPrimaryKey(account->primaryKey())) {
        QList<std::shared_ptr<UserAccount>> cloudOnly = logic->arrayOnlyCloudAccount();
        cloudOnly.removeIf([&account](const auto& listed) {
            return listed->primaryKey() == account->primaryKey();
        });
        logic->setArrayOnlyCloudAccount(cloudOnly);
        account->setLoading(false);
        return;
    }
    account->setTypeDownloadDatabase(2);
    (void)logic->addAccountFromiCloud(account);
}

void CloudUserAccountSyncLogic::checkGuideImage(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("checkGuideImage", [&] {
        const auto provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
        if (!provider || provider->accountPrimaryKey() != account->primaryKey())
            return;
        const QString folder = provider->getGuideImagesPath();
        const QDir dir(folder);
        if (folder.isEmpty() || !dir.exists())
            return;
        const QStringList local = dir.entryList(QDir::Files | QDir::Hidden);
        const QSet<QString> localNames(local.cbegin(), local.cend());
        const QString marker = QLatin1Char('/') + kGuideImagesFolderName + QLatin1Char('/');
        QList<CloudMetadataItem> icons;
        QSet<QString> cloudNames;
        for (const CloudMetadataItem& item : m_filesByAccount.value(account->primaryKey())) {
            if (!item.path.contains(marker))
                continue;
            const QString name = CloudContainer::originalName(QFileInfo(item.path).fileName());
            // Only names this program gives its icons make a file here.
            if (provider->getFullGuideImagePath(name).isEmpty())
                continue;
            icons.append(item);
            cloudNames.insert(name);
        }
        for (const QString& name : local) {
            if (!cloudNames.contains(name))
                sendFile(dir.filePath(name), account);
        }
        QSet<QString> fetched;
        for (const CloudMetadataItem& item : icons) {
            const QString name = CloudContainer::originalName(QFileInfo(item.path).fileName());
            if (localNames.contains(name) || fetched.contains(name))
                continue;
            fetched.insert(name);
            if (!downloadItemIfNotAvailable(item))
                continue;
            const QString twin = localTwinOfItem(item, account);
            if (twin.isEmpty() || QFileInfo::exists(twin))
                continue;
            if (copyFetchedItem(item, twin) && QFileInfo(twin).size() == 0)
                QFile::remove(twin);
        }
    });
}

} // namespace dorvask
