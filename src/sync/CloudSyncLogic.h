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
// item in the profile's folder "Dorvask/<KEY>" of the cloud folder, and the change files other
// machines leave there are merged into the profile. Changes wait in a local staging tree until a
// write pass moves them into the cloud folder (right away, and every minute while
// synchronisation runs); changes made while the profile is not in step with the cloud are parked
// in its first-run folder and merged and sent once it is. Every few minutes the folder is
// checked for the change files of the recent changes held here, and what is missing is written
// again.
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
    // The item key a change file stands for; empty for a name this program does not write (a
    // sync tool's conflict copy, a part file).
    [[nodiscard]] static QString primaryKeyMetadataItem(const CloudMetadataItem& item);
    [[nodiscard]] static QString primaryKeyForFileName(const QString& fileName);
    // The change file's name of an item key, with the extension "data": the key itself when it
    // has only letters, digits and "-", as every key but a statement record's; any other
    // character as "%" and two hexadecimal digits of each of its UTF-8 bytes, so that no sync
    // program refuses it. Empty when the name would be too long for some of them to carry.
    [[nodiscard]] static QString changeFileName(const QString& key);
    // The item key of a sync program's conflict copy of a change file ("<name> (conflicted copy
    // …).data", "<name>.sync-conflict-….data" and the like); empty for any other name.
    [[nodiscard]] static QString primaryKeyForConflictCopy(const QString& fileName);
    // The name of the profile's change-file folder, below "Dorvask": the profile key.
    [[nodiscard]] QString cloudFolderName() const;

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
    // Writes again the change file of every recent change held here whose file the folder lacks
    // (a sync program or a user removed it), and sends the whole profile again when its copy in
    // the folder is more than a day older than the newest change. Runs at the first complete
    // pass of a start and then every few minutes; queued on the loading queue.
    void recheckFolder();
    // How often the folder is checked; 0 puts the standard five minutes back.
    static void setRecheckIntervalForTesting(int milliseconds);
    // Change files staged and not yet in the cloud folder, and change files a pass is reading.
    [[nodiscard]] int sendingCount() const { return m_sending.load(); }
    [[nodiscard]] int receivingCount() const { return m_receiving.load(); }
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
    // The interval of the repeating write pass; 0 puts the standard minute back.
    static void setSendIntervalForTesting(int milliseconds);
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
    // What a pass found to read: a change file or a conflict copy, with its item key.
    struct Candidate
    {
        CloudMetadataItem item;
        QString key;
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
    // `mayPutBack` false: the caller's write pass just found the file's record preferred to
    // the local one, so it is not sent again over it whatever this read concludes.
    void syncFileFromUrl(const QString& path, const SyncPtr& existSync,
                         QList<SyncPtr>* arrayForPartlyObject, bool mayPutBack = true);
    // The record of a change file or conflict copy of the item `key`, ready to merge; null when
    // it cannot be read, names another item or comes from a newer version (said once).
    // `whole` tells whether the file read as a record at all.
    [[nodiscard]] SyncPtr readIncoming(const QString& path, const QString& key,
                                       bool* whole = nullptr);
    // Whether the incoming record wins over the stored one of its item, by the rule every
    // machine applies alike.
    [[nodiscard]] bool isIncomingPreferred(const SyncPtr& sync, const SyncPtr& existSync);
    void mergeRecord(const SyncPtr& sync, QList<SyncPtr>* arrayForPartlyObject, bool sendiCloud);
    void retryPartly(const QList<SyncPtr>& partly);
    void performAllLogic();
    void markForRefresh(const SyncPtr& sync);
    // After a sync program's conflict copy was read as one more record of its item: removes it
    // once the item holds its record or a preferred one, and sees that the file under the
    // item's own name holds the winner.
    void finishConflictCopy(const Candidate& copy, const SyncPtr& record);
    // The file under the item's own name holds the local record or a preferred one; otherwise
    // the local record is sent.
    void ensureChangeFileHoldsLocalRecord(const QString& key);
    [[nodiscard]] static RememberedFile identityOf(const QString& path);
    [[nodiscard]] static quint64 pathHash(const QString& cleanPath);
    void remember(const QString& path);
    void rememberAs(const QString& path, const RememberedFile& file);
    void forget(const QString& path);
    [[nodiscard]] bool isRemembered(const CloudMetadataItem& item) const;
    // True when this object wrote the file as it is now; forgets it either way.
    bool takeRememberedFile(const QFileInfo& info);
    // The remembered files of the profile's change-file folder survive a restart in a file of
    // the documents folder, so a start does not read again every file it read before.
    [[nodiscard]] QString seenFilePath() const;
    void loadRememberedFiles();
    void saveRememberedFiles(bool force);
    // Tells the profile row that its counts changed; one redraw at a time.
    void refreshRowSoon();
    void noteWriteResult(bool written, const QString& reason);
    [[nodiscard]] int countStagedFiles() const;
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
    std::atomic<int> m_sending{0};
    std::atomic<int> m_receiving{0};
    std::atomic<bool> m_refreshQueued{false};
    std::atomic<bool> m_recheckQueued{false};

    // The objects of the main thread: the timer and the two queries. Their call-backs reach
    // this object only through `owner`, which the destructor clears under the mutex.
    struct MainSide
    {
        QMutex mutex;
        CloudSyncLogic* owner = nullptr;
        std::shared_ptr<QTimer> timer;
        std::shared_ptr<QTimer> recheckTimer;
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
    // By the hash of the file's clean absolute path: a folder of a hundred thousand files is
    // remembered in a few megabytes.
    QHash<quint64, RememberedFile> m_remembered;
    bool m_rememberedChanged = false;
    qint64 m_rememberedSavedMs = 0;
    // Where the remembered files are kept, and the folder they were remembered in; set when a
    // start loads them, so that a stop after the profile went still saves them.
    QString m_seenPath;
    QString m_seenFolder;
    QSet<QString> m_loggedSkips;

    // Write passes running on the pool; the destructor waits for them.
    std::mutex m_passMutex;
    std::condition_variable m_passDone;
    int m_passesRunning = 0;
};

} // namespace dorvask
