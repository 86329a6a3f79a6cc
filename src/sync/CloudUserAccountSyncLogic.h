#pragma once

#include "foundation/ShellHooks.h"
#include "platform/CloudContainer.h"
#include "storage/CloudUserAccountSync.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace dorvask {

class CloudSyncLogic;
class DatabaseProvider;
class SerialQueue;
class UserAccount;
class UserAccountSyncLogic;

// The profile list's cloud work: every profile kept whole in the cloud folder, as one small
// record "Dorvask/.accounts/<KEY>.data" and a mirror of its folder below
// "Dorvask/.accounts/<KEY>/". Other installations find them, list the profiles they lack, fetch
// them, and take over a newer or restored database. One instance, owned by the profile list.
//
// Names from the cloud folder never steer a local path: a record counts only as "<UUID>.data"
// directly in ".accounts", and a profile file only below ".accounts/<UUID>/" with a clean
// relative path, its twin checked to lie inside the profile's own folder.
class CloudUserAccountSyncLogic : public CloudUserAccountSync
{
public:
    CloudUserAccountSyncLogic();
    ~CloudUserAccountSyncLogic() override;
    CloudUserAccountSyncLogic(const CloudUserAccountSyncLogic&) = delete;
    CloudUserAccountSyncLogic& operator=(const CloudUserAccountSyncLogic&) = delete;

    // The bits of the status word.
    static constexpr int kStatusOff = 1;
    static constexpr int kStatusRestoring = 2;
    static constexpr int kStatusProfileFiles = 4;
    static constexpr int kStatusChangeFiles = 8;
    static constexpr int kStatusProfileFileError = 16;
    static constexpr int kStatusChangeFileError = 32;
    // The chosen cloud folder is missing or cannot be written; lasting until it is back.
    static constexpr int kStatusFolderUnavailable = 64;
    // A write into the cloud folder failed; lasting until a write goes through.
    static constexpr int kStatusWriteError = 128;
    // The alerts' tags.
    static constexpr int kTagSettingsOff = 134;
    static constexpr int kTagNotAvailable = 5325;
    static constexpr int kTagDeleted = 6766;
    static constexpr int kTagReWrite = 2358;

    // Makes this the profile list's cloud object. Run once at start-up, before the profile
    // list is made.
    static void registerMaker();

    // Asks the user for the cloud folder (main thread) and answers the chosen folder, empty
    // when the user cancelled. The shell wires a folder dialog at start-up; tests put a fake.
    using FolderChooser = std::function<QString()>;
    static void setFolderChooser(FolderChooser chooser);

    // ---- Addresses
    // "Dorvask/.accounts", relative to the cloud folder.
    [[nodiscard]] static QString accountFolder();
    // The profile's record in the cloud folder; empty without a cloud folder or a usable key.
    [[nodiscard]] QString accountiCloudUrl(const std::shared_ptr<UserAccount>& account);
    // The profile's files folder in the cloud folder; empty as above.
    [[nodiscard]] QString accountDataiCloudUrl(const std::shared_ptr<UserAccount>& account);
    // Documents/.<KEY>; empty without a usable key.
    [[nodiscard]] static QString accountDataLocalUrl(const std::shared_ptr<UserAccount>& account);
    // Documents/.<KEY>/.localiCloudDatabase.sql, the fetched copy waiting to be taken over.
    [[nodiscard]] static QString localiCloudDatabase(const std::shared_ptr<UserAccount>& account);
    // Documents/.<KEY>/database.sql.
    [[nodiscard]] static QString accountDatabasePath(const std::shared_ptr<UserAccount>& account);
    // The cloud twin of a file of the profile's local folder, its parent folder made; empty
    // for a path outside that folder or with a component that would leave it.
    [[nodiscard]] QString iCloudUrl(const QString& localPath,
                                    const std::shared_ptr<UserAccount>& account);
    // The local twin of a file of the profile's cloud folder, its parent folder made; empty
    // as above.
    [[nodiscard]] QString localUrl(const QString& cloudPath,
                                   const std::shared_ptr<UserAccount>& account);
    // "DateWriteToiCloud", the key-value entry of the last whole upload.
    [[nodiscard]] static QString dateWriteProfileDataToiCloudKey();

    // ---- Writing to the cloud (the calling thread, unless said otherwise)
    void sendFile(const QString& path, const std::shared_ptr<UserAccount>& account) override;
    void firstSendAccountToiCloud(const std::shared_ptr<UserAccount>& account);
    void saveAccountToiCloud(const std::shared_ptr<UserAccount>& account);
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& account) override;
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account) override;
    void removeAccountFromiCloud(const std::shared_ptr<UserAccount>& account);
    void rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>& account) override;
    // Documents/.cloudDeletions: the records of profiles deleted here that the cloud folder has
    // not taken yet, one "<KEY>.data" each. They wait there, as staged change files do, while
    // the folder is away, and go once it is back.
    [[nodiscard]] static QString waitingDeletionsFolder();
    // Sends the deletions that waited: each profile's files leave the cloud folder and its
    // record there says deleted. Any thread.
    void sendWaitingDeletions();
    void sendDateWriteProfileDataToiCloud(const std::shared_ptr<UserAccount>& account);
    void checkDateWriteCurrentProfile() override;

    // ---- Discovery and download
    void startiCloud();
    void stopiCloud() override;
    void finishWork() override;
    void metadataQuerySearchAllQueryFinish();
    void metadataQuerySearchAllQuery();
    void parseAllAccountQuery(const std::shared_ptr<CloudMetadataQuery>& query);
    void parseAccounts(const QList<CloudMetadataItem>& records);
    void parseAccountsData(const QList<CloudMetadataItem>& files);
    void checkLastAccount(const QList<CloudMetadataItem>& records);
    [[nodiscard]] bool existsAccounts(const std::shared_ptr<UserAccount>& account,
                                      const QList<CloudMetadataItem>& records) const;
    [[nodiscard]] bool accountRestoreBackupOniCloud(const std::shared_ptr<UserAccount>& record,
                                                    const std::shared_ptr<UserAccount>& local);
    void findiCloudAccount(const std::shared_ptr<UserAccount>& record);
    [[nodiscard]] bool isLastAccount(const std::shared_ptr<UserAccount>& account) const;
    [[nodiscard]] bool downloadItemIfNotAvailable(const CloudMetadataItem& item);
    [[nodiscard]] bool databaseInCloud(const std::shared_ptr<UserAccount>& account) const;
    [[nodiscard]] std::optional<CloudMetadataItem>
    itemiCloudDatabase(const std::shared_ptr<UserAccount>& account) const;
    [[nodiscard]] bool allAccountDataDownload(const std::shared_ptr<UserAccount>& account);
    void downloadAccountFromiCloud(const std::shared_ptr<UserAccount>& account);
    void checkDownloadDatabase(const QString& localPath,
                               const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool checkSizeAndInterityDatabaseTo(const QString& path);
    void checkGuideImage(const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] bool urlIsAccountData(const QString& path) const;
    [[nodiscard]] QString accountPrimaryKey(const QString& path) const;

    // ---- Takeover of a fetched database
    [[nodiscard]] bool
    needReplaceDownloadDatabase(const std::shared_ptr<UserAccount>& account) override;
    [[nodiscard]] bool
    needRestoreBackupDownloadDatabase(const std::shared_ptr<UserAccount>& account) override;
    void replaceDatabaseAccount(const std::shared_ptr<UserAccount>& account) override;
    void restoreBackupOniCloud(const std::shared_ptr<UserAccount>& account) override;
    // Swaps the fetched copy in for the profile's database; true when it succeeded.
    [[nodiscard]] bool onlyReplaceDatabaseAccount(const std::shared_ptr<UserAccount>& account);

    // ---- The switch
    void startiCloudIfNeed() override;
    void startDataiCloudIfNeed();
    void iCloudOff();

    // ---- Alerts
    // Shows the offer on the main thread a tenth of a second later.
    void showAlert(AlertOffer offer);
    // The open profile was deleted on another machine; once per start of the query.
    void showAlertDelete();
    void showAlertReWrite(const QString& message);
    void closeLastAccount();
    // The user's answer to the alert with `tag`. Main thread.
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);

    // ---- Status word: 1 off, 2 restoring, 4 profile files downloading, 8 change files
    // downloading, 16 a profile file unreadable, 32 a change file unreadable, 64 the folder
    // away, 128 a write into it failed. Any thread.
    [[nodiscard]] int statusiCloudSync() const;
    void setStatusiCloudSync(int status);
    void increaseStatusiCloudSync(int status) override;
    void decreaseStatusiCloudSync(int status) override;
    // How the sync stands, for the profile row: the folder away, off, a write that failed and
    // why, a restore, a file that could not be read, how many change files are coming in or
    // waiting to go out, or in step. Main thread.
    [[nodiscard]] QString iCloudStatusText() const override;
    // What a pass or a write found of the cloud folder. Gone, the status says so and the folder
    // is looked for until it is back; back, the status clears and the passes run again. Any
    // thread.
    void noteFolderAvailability(bool available);
    // How often a folder that is away is looked for; 0 puts the standard ten seconds back.
    static void setFolderPollIntervalForTesting(int milliseconds);
    // What a write into the cloud folder came to: a failure is shown on the profile row with
    // its reason until a later write goes through (the failed one is tried again). Any thread.
    void noteWriteResult(bool written, const QString& reason);
    // The reason of the last failed write while the status shows it; empty otherwise.
    [[nodiscard]] QString writeErrorReason() const;

    // ---- For tests and benchmarks
    // Waits until the profile queue is idle.
    void waitForIdle();
    [[nodiscard]] SerialQueue& queueCloud();
    [[nodiscard]] QString iCloudContainerUrl() const;
    // The device's name shown in the switch-off alert.
    [[nodiscard]] static QString modelName();
    // How often the status word was stored since this object was made.
    [[nodiscard]] int statusStoresForTesting() const { return m_statusStores.load(); }
    // How many alerts this object asked to show since it was made.
    [[nodiscard]] int alertsShownForTesting() const { return m_alertsShown.load(); }

    // ---- For tests and benchmarks: discovery and takeover
    // Queues a pass over the running query's results, as a change in the folder would, and
    // waits for it. Main thread.
    void runPassNow();
    // Waits until the queued passes are over, running the main thread's events meanwhile.
    // Main thread.
    void waitForPasses();
    // Records read, files fetched and passes run since this object was made.
    [[nodiscard]] int recordsRead() const { return m_recordsRead.load(); }
    [[nodiscard]] int filesCopied() const { return m_filesCopied.load(); }
    [[nodiscard]] bool isProfileQueryRunning() const;

private:
    [[nodiscard]] UserAccountSyncLogic* accountLogic() const;
    // The open profile's change-file transport; null without an open profile.
    [[nodiscard]] CloudSyncLogic* openChangeFileLogic() const;
    // The cloud folder: the open profile's change-file transport's when a profile is open,
    // else the platform's now. Empty without one.
    [[nodiscard]] QString containerAddress() const;
    void setiCloudContainerUrl(const QString& address);
    // One file of the whole upload; the database goes as a consistent copy.
    void sendOneFile(const QString& path, const std::shared_ptr<UserAccount>& account);
    // Writes the profile's record into the cloud folder; false when it did not get there.
    [[nodiscard]] bool writeRecordFile(const std::shared_ptr<UserAccount>& account);
    // Whether the cloud item is the very database file this program placed there last: same
    // file, size and date. Such a copy was taken consistently from a database this program
    // has open, so the empty-database check has nothing to learn from it.
    [[nodiscard]] bool isDatabaseSentHere(const CloudMetadataItem& item) const;
    // The record's bytes: the profile's seven keys in a keyed archive.
    [[nodiscard]] static QByteArray recordBytes(const UserAccount& account);
    // Reads a record; null when it is unreadable, not a profile, or carries a key other than
    // `expectedKey` or a malformed PIN digest.
    [[nodiscard]] static std::shared_ptr<UserAccount> readRecord(const QString& path,
                                                                 const QString& expectedKey);
    void mergeRecord(const std::shared_ptr<UserAccount>& record,
                     const std::shared_ptr<UserAccount>& local);
    void fetchForTakeover(const std::shared_ptr<UserAccount>& account,
                          const CloudMetadataItem& item);
    void checkZeroBytesDatabase(const std::shared_ptr<UserAccount>& account,
                                const CloudMetadataItem& item);
    void answerSettingsOff(int buttonIndex);
    void refreshSyncIndicatorOnMain() const;
    // The weekly whole upload of the profile `openKey`, on the open profile's loading queue.
    void weeklyCheck(const QString& openKey);
    // The start's work on the profile queue.
    void startOnQueue();
    // Asks for a cloud folder on the main thread and starts with the one chosen.
    void chooseFolderAndStart();
    // Runs fn on the profile queue, unless this object's work has ended; false then.
    bool postToQueueCloud(std::function<void()> fn);
    // Runs fn on the main thread while this object lives.
    void onMainWhileAlive(std::function<void(CloudUserAccountSyncLogic&)> fn) const;
    // Starts looking for the folder that went away (main thread); the look ends once it is back.
    void watchForFolder();
    void folderLookedFor();
    // Sends and receives what waited for the folder that came back (main thread).
    void resumeWithFolder();

    std::unique_ptr<SerialQueue> m_queueCloud;

    // The running query over the profiles folder; it lives on the main thread.
    mutable QMutex m_queryMutex;
    std::shared_ptr<CloudMetadataQuery> m_searchAlliCloudAccountQuery;
    QList<QMetaObject::Connection> m_queryConnections;
    // Raised each time the query starts or stops, so that a pass of an earlier query ends.
    std::atomic<int> m_queryGeneration{0};

    std::atomic<bool> m_showAlertDelete{false};
    std::atomic<bool> m_checkedZeroBytesIniCloud{false};
    std::atomic<int> m_statusiCloudSync{0};
    std::atomic<int> m_statusStores{0};
    std::atomic<int> m_alertsShown{0};

    // Which alerts are up; written from the profile queue and the main thread.
    mutable QMutex m_alertMutex;
    bool m_iCloudSettingsOffAlert = false;
    bool m_iCloudNotAvalibleAlert = false;

    // The database files the uploads placed in the cloud folder, by path: file number, size
    // and modification time in milliseconds as they stood right after the upload.
    struct SentDatabase
    {
        quint64 fileId = 0;
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };
    mutable QMutex m_sentMutex;
    QHash<QString, SentDatabase> m_sentDatabases;

    // One sender of waiting deletions at a time: the deleting thread and a pass may both try.
    QMutex m_deletionsMutex;

    mutable QMutex m_addressMutex;
    QString m_iCloudContainerUrl;

    mutable QMutex m_writeErrorMutex;
    QString m_writeError;

    // The cloud items of each profile, by key, as the last pass found them. Only the profile
    // queue reads and writes it.
    QHash<QString, QList<CloudMetadataItem>> m_filesByAccount;

    // Delayed main-thread work (alerts) reaches this object only while it lives.
    struct Guard
    {
        QRecursiveMutex mutex;
        CloudUserAccountSyncLogic* owner = nullptr;
        // Work of other queues using this object now; the destructor waits for it to end.
        std::atomic<int> visits{0};
    };
    std::shared_ptr<Guard> m_guard;

    // ---- Discovery and takeover: helpers of the pass (CloudUserAccountSyncLogicDiscovery.cpp,
    // CloudUserAccountSyncLogicTakeover.cpp)
    [[nodiscard]] static UserAccountSyncLogic* profileListLogic();
    // The profiles folder inside the container found at the last start; empty without one.
    [[nodiscard]] QString profilesFolderInContainer() const;
    // The local twin of a profile file, built from its path below ".accounts/<KEY>/" and checked
    // to lie inside the profile's folder; empty otherwise.
    [[nodiscard]] QString localTwinOfItem(const CloudMetadataItem& item,
                                          const std::shared_ptr<UserAccount>& account) const;
    [[nodiscard]] bool isQueryCurrent(const std::shared_ptr<CloudMetadataQuery>& query) const;
    void runProfilePass(const std::shared_ptr<CloudMetadataQuery>& query);
    void takeOverRecord(const std::shared_ptr<UserAccount>& record,
                        const std::shared_ptr<UserAccount>& local);
    void deleteLocalAccount(const std::shared_ptr<UserAccount>& local);
    void passOverLocalAccount(const std::shared_ptr<UserAccount>& account);
    // Copies a cloud item to a local file that must not exist yet, whole or not at all.
    [[nodiscard]] bool copyFetchedItem(const CloudMetadataItem& item, const QString& target);
    void afterFetchedFile(const QString& twin, const std::shared_ptr<UserAccount>& account);
    [[nodiscard]] static bool isCloudOnly(const std::shared_ptr<UserAccount>& account);
    // Backs the profile up and closes its open database; false when the backup failed.
    [[nodiscard]] bool prepareTakeover(const std::shared_ptr<UserAccount>& account);

    std::atomic<int> m_recordsRead{0};

    // The profile records as this installation last wrote or read them, by path: a record's
    // file is dated when it is written, so its date alone no longer tells whether it changed.
    struct SeenRecord
    {
        qint64 modifiedMs = 0;
        qint64 size = 0;
        quint64 fileId = 0;
        bool operator==(const SeenRecord&) const = default;
    };
    [[nodiscard]] static SeenRecord seenRecordOf(const QString& path);
    void rememberRecord(const QString& path, const SeenRecord& seen);
    [[nodiscard]] bool isRecordSeen(const CloudMetadataItem& item) const;
    mutable QMutex m_seenRecordsMutex;
    QHash<QString, SeenRecord> m_seenRecords;
    std::atomic<int> m_filesCopied{0};
    // The sync indicator is held once while profile files are still on their way.
    std::atomic<bool> m_holdsDownloadIndicator{false};
    // What the passes logged, each line once; only the profile queue reads and writes it.
    QSet<QString> m_loggedLines;
    void logOnce(const QString& line);
    // Looks for a cloud folder that went away; lives on the main thread.
    std::shared_ptr<QTimer> m_folderPoll;
};

} // namespace dorvask
