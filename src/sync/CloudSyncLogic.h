#pragma once

#include "logic/Sync.h"
#include "logic/SyncTransport.h"
#include "platform/CloudContainer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QFileInfo;
class QTimer;

namespace dorvask {

class BaseLogic;
class CloudUserAccountSync;
class DatabaseProvider;
class SerialQueue;
class SyncLogic;
class UserAccount;

// The cloud transport of the open profile: every journaled change leaves as one change file per
// item in the profile's hidden folder of the cloud folder, and the change files other machines
// leave there are merged into the profile. Changes wait in a local staging tree until a write
// pass moves them into the cloud folder (right away, and every minute while synchronisation
// runs); changes made while the profile is not in step with the cloud are parked in its
// first-run folder and merged and sent once it is.
//
// Owned by the profile's journal; every operation may be called from any thread.
class CloudSyncLogic : public SyncTransport
{
public:
    explicit CloudSyncLogic(SyncLogic& journal);
    ~CloudSyncLogic() override;
    CloudSyncLogic(const CloudSyncLogic&) = delete;
    CloudSyncLogic& operator=(const CloudSyncLogic&) = delete;

    // Makes every journal's transport one of these, gives the profile list its answers about
    // the cloud folder and keeps the devices' shared store in the cloud folder. Run once at
    // start-up.
    static void registerTransport();

    [[nodiscard]] static bool iCloudAvalible();
    [[nodiscard]] static bool iCloudAvalibleAndOn();
    [[nodiscard]] static QString appFolderName();
    // Files older than this are looked at only after every recent one arrived: 41 days.
    static constexpr double intervalClearDate = 3542400.0;
    // The item key a change file stands for: its name without the last ".data"; empty for a
    // name this program does not write (a sync tool's conflict copy, a part file).
    [[nodiscard]] static QString primaryKeyMetadataItem(const CloudMetadataItem& item);
    [[nodiscard]] static QString primaryKeyForFileName(const QString& fileName);

    // ---- SyncTransport
    void sendToiCloud(const std::shared_ptr<Sync>& sync) override;
    void removeFromiCloudByPrimaryKey(const QString& key) override;
    void sendDefaultCurrency() override;
    bool startiCloud() override;
    void stopiCloud() override;
    void writeToBaseFromFirstRun() override;

    // Parks the record in the profile's first-run folder.
    void sendToLocal(const SyncPtr& sync);
    // Stages every journal record not yet sent into the first-run folder.
    void archiveLocalNotSyncData();
    // With fewer than 100 registered transactions, queues staging every record again; true when
    // it queued it. The queued staging sets "all sent" when it ends.
    bool archiveLocalIfSmallData();
    void saveAccountLastSendDate(const QDateTime& date);
    // Starts a write pass unless one runs.
    void writeToiCloud();
    // Reads the profile's shared values (the default currency).
    void receiveChangeStore();
    bool startOldiCloudData();

    // Addresses; empty without an open profile or, for the container, without a cloud folder.
    [[nodiscard]] QString commonPathForiCloudURL() const;
    [[nodiscard]] QString baseTmpPathForiCloudURL() const;
    [[nodiscard]] QString tmpPathForiCloudURL(const QString& key) const;
    [[nodiscard]] QString firstiCloudBaseUrl() const;
    [[nodiscard]] QString firstiCloudUrliCloudURL(const QString& key) const;
    [[nodiscard]] QString iCloudURLForPrimaryKey(const QString& key);
    [[nodiscard]] QString ubiquityContainerUrl();
    void setUbiquityContainerUrl(const QString& address);

    // One pass over a query's results; queued on the loading queue by the query's reports.
    void parseQuery(const std::shared_ptr<CloudMetadataQuery>& query);

    // ---- For tests and benchmarks
    // Queues a pass over each running query now, as a change in the folder would.
    void runPassesNow();
    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    [[nodiscard]] bool hasTimer() const;
    [[nodiscard]] CloudMetadataQuery* newQuery() const;
    [[nodiscard]] CloudMetadataQuery* oldQuery() const;
    // How many change files a pass or merge opened since this object was made.
    [[nodiscard]] int filesOpened() const { return m_filesOpened.load(); }
    // Waits until the loading queue, the upload queue and every write pass are idle.
    void waitForIdle();
    [[nodiscard]] SerialQueue& q_loadData();
    [[nodiscard]] SerialQueue& queueSendiCloud();
    // Called after each record the staging of unsent changes handled, with its index.
    static void setAfterStagingRecordHookForTesting(std::function<void(int)> hook);
    // Called when the parked changes were read once, before the ones missing something are
    // tried again.
    static void setBeforeFirstRunRetriesHookForTesting(std::function<void()> hook);
    // Called with the cloud file's path right after a write pass replaced it, before the pass
    // notes what it wrote.
    static void setAfterReplaceHookForTesting(std::function<void(const QString&)> hook);
    // The files passes skipped (each logged once).
    [[nodiscard]] QStringList skippedFiles() const;

private:
    struct RememberedFile
    {
        qint64 seconds = 0;
        qint64 size = 0;
        // A replaced file is a new file, even with the same time and size.
        quint64 inode = 0;
        bool operator==(const RememberedFile&) const = default;
    };

    [[nodiscard]] DatabaseProvider* provider() const;
    [[nodiscard]] std::shared_ptr<UserAccount> openAccount() const;
    [[nodiscard]] CloudUserAccountSync* profileCloud() const;
    [[nodiscard]] QString profileFolderName() const;
    [[nodiscard]] bool isAcceptedKey(const QString& key) const;
    [[nodiscard]] std::shared_ptr<std::mutex> lockForKey(const QString& key);
    // The copy of a record that is written: under its object's key, when that differs. Null
    // for a record that is not written (no object for an add or edit, a key that is not
    // accepted, no open profile).
    [[nodiscard]] SyncPtr writableCopy(const SyncPtr& incoming) const;
    bool writeRecord(const SyncPtr& sync, const QString& path);
    // Writes the record to the first-run folder under its item's mutex.
    bool parkRecord(const SyncPtr& sync);
    void checkWriteToPath(const QString& path);
    void writeToiCloudFile(const QString& stagedPath);
    void syncFileFromUrl(const QString& path, const SyncPtr& existSync,
                         QList<SyncPtr>* arrayForPartlyObject);
    void mergeRecord(const SyncPtr& sync, QList<SyncPtr>* arrayForPartlyObject, bool sendiCloud);
    void retryPartly(const QList<SyncPtr>& partly);
    void performAllLogic();
    void markForRefresh(const SyncPtr& sync);
    [[nodiscard]] static RememberedFile identityOf(const QString& path);
    void remember(const QString& path);
    void rememberAs(const QString& path, const RememberedFile& file);
    [[nodiscard]] bool isRemembered(const CloudMetadataItem& item) const;
    // True when this object wrote the file as it is now; forgets it either way.
    bool takeRememberedFile(const QFileInfo& info);
    // Whole seconds of every journal record's date, by item key.
    [[nodiscard]] QHash<QString, qint64> journalSecondsByItem() const;
    void logSkippedOnce(const QString& name, const QString& why);
    // The profile's change-file folder in the cloud folder, even while that folder is away.
    [[nodiscard]] QString queryFolder();
    // Tells the status whether the cloud folder is there; true when it is.
    bool noteContainerAvailability();
    void createMainSide();
    void connectQuery(const std::shared_ptr<CloudMetadataQuery>& query);
    void destroyMainSide();
    [[nodiscard]] QString runMarkerPath() const;

    SyncLogic& m_journal;
    std::unique_ptr<SerialQueue> m_loadQueue;
    std::unique_ptr<SerialQueue> m_sendQueue;
    std::once_flag m_sendQueueOnce;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_sendNotSync{false};
    std::atomic<bool> m_indicatorSendFile{false};
    std::atomic<bool> m_showSyncIndicatorNotAllDownload{false};
    std::atomic<bool> m_oldQueryRequested{false};
    std::atomic<int> m_generation{0};
    std::atomic<int> m_filesOpened{0};

    // The objects of the main thread: the timer and the two queries. Their call-backs reach
    // this object only through `owner`, which the destructor clears under the mutex.
    struct MainSide
    {
        QMutex mutex;
        CloudSyncLogic* owner = nullptr;
        std::shared_ptr<QTimer> timer;
        std::shared_ptr<CloudMetadataQuery> newQuery;
        std::shared_ptr<CloudMetadataQuery> oldQuery;
        QMetaObject::Connection keyValueConnection;
    };
    std::shared_ptr<MainSide> m_main;

    mutable QMutex m_addressMutex;
    // A container set by hand; empty follows the chosen folder.
    QString m_ubiquityContainerUrl;

    mutable QMutex m_listMutex;
    QList<BaseLogic*> m_arrayForLogic;

    mutable QMutex m_fileMutex;
    QHash<QString, std::shared_ptr<std::mutex>> m_keyLocks;
    QHash<QString, RememberedFile> m_remembered;
    QSet<QString> m_loggedSkips;

    // Write passes running on the pool; the destructor waits for them.
    std::mutex m_passMutex;
    std::condition_variable m_passDone;
    int m_passesRunning = 0;
};

} // namespace dorvask
