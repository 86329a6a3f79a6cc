#pragma once

#include "platform/PeerSession.h"
#include "storage/Backuper.h"
#include "sync/DeviceSync.h"
#include "sync/DeviceSyncBackups.h"
#include "sync/DeviceSyncStream.h"
#include "sync/MessageSync.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QTimer;

namespace dorvask {

class BackupFileInfo;
class DeviceSyncInbox;
class DeviceSyncOutbox;
class SerialQueue;
class Sha256;
class BluetoothSyncLogic;
class DatabaseProvider;
class DeviceSyncLogic;
class ProfileListAccess;
class SyncLogic;

// What the first-sync question names: the open profile, the other computer's profile and that
// computer.
struct FirstSyncQuestion
{
    QString ownProfile;
    QString otherProfile;
    QString otherComputer;
};

// What the synchronisation shows besides alerts and the wait window: the peer picker, the
// first-sync question and the screen itself. The sync screen provides it; tests fake it.
class SyncPickerUi
{
public:
    virtual ~SyncPickerUi() = default;

    // The picker for the session: peers found or typed in, the question whether to accept one
    // that asks, and the code both sides confirm. It drives the session itself and reports a
    // cancel through SyncPicker::peerPickerControllerDidCancel().
    virtual void showPeerPicker(PeerSession& session) = 0;
    virtual void dismissPeerPicker() = 0;
    // The question of a first sync between different profiles (tag 2353): "SyncMerge" answers
    // 0, "SyncReplace" 1, the user's cancel or dismissal SyncPicker::kFirstSyncCancel; a
    // dismissal by the program -1.
    virtual void showFirstSyncQuestion(const FirstSyncQuestion& question,
                                       std::function<void(int buttonIndex)> answer) = 0;
    // Dismisses the question as if the program had chosen -1.
    virtual void hideFirstSyncQuestion() = 0;
    // After the complete alert: the sync screen goes away.
    virtual void closeSyncScreen() = 0;
};

// Whom a sync is for; each left empty is taken from the open profile and this machine.
struct SyncPickerContext
{
    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<ProfileListAccess> profileList;
    QString installationId;
    QString deviceName;
    // Where peers announce themselves; 0 announces nothing.
    quint16 discoveryPort = 0;
    // The port peers connect to, or the next free one above it; 0 takes any free port.
    quint16 listenPort = 0;
    // The open profile's name as the user knows it; taken from the profile list when empty.
    QString profileName;
};

// Why a sync ended without success, as both users are told.
enum class SyncFailure
{
    None,
    // Something could not be read, stored or sent here.
    Failed,
    // The other side stopped with an error of its own.
    FailedByPeer,
    Cancelled,
    CancelledByPeer,
    CodeRefused,
    CodeRefusedByPeer,
    DeclinedByPeer,
    // The line dropped after the codes were confirmed.
    ConnectionLost,
    // The line dropped, or never came up, before that.
    NoAnswer,
    VersionMismatch,
    BackupFailed,
    BackupFailedByPeer,
    // The other side sent nothing, not even its heartbeat, for the session's limit.
    PeerSilent,
    // What arrived is not what the other side says it sent.
    Incomplete,
    IncompleteByPeer,
    // What arrived could not all be stored; the merge was rolled back.
    NotStored,
    NotStoredByPeer,
    // This side merged, then the line dropped before the other side confirmed its own merge.
    LostAfterMerge,
};

// One device synchronisation of the open profile with a peer on the local network. Both sides
// run the same code; the messages and the comparison of the two device identifiers decide who
// does what.
//
// The data goes as packets of change records (DeviceSyncStream), made and merged beside the
// window on a worker of its own while the main thread keeps the session and its heartbeat
// going. Each side's end of data carries a manifest (a count and a digest per journal table);
// the receiver checks it against what arrived, asks for whole objects of the items it holds
// already, merges everything in one database transaction that is rolled back unless every
// change is held afterwards, and answers with what it holds. A sync is complete only on the
// side that merged and heard the other side's matching answer. Main thread.
class SyncPicker : public QObject
{
    Q_OBJECT

public:
    enum SyncState
    {
        SyncStateIdle = 0,
        SyncStateDone = 1,
        SyncStateActive = 2,
        SyncStateUnarchive = 3,
        SyncStateError = 4,
    };

    static constexpr int kFirstQuestionTag = 2353;
    static constexpr int kCompleteAlertTag = 5678;
    static constexpr int kErrorAlertTag = 3234;
    // The answer to the first-sync question that cancels the sync on both sides.
    static constexpr int kFirstSyncCancel = 2;
    // How many automatic backups of one profile the device sync keeps.
    static constexpr int kKeptSyncBackups = 3;

    using Context = SyncPickerContext;

    SyncPicker(SyncPickerUi* ui, SyncPickerContext context = SyncPickerContext(),
               QObject* parent = nullptr);
    ~SyncPicker() override;

    // A backup, the cloud sync stopped, then the picker; a failed backup shows its alert and
    // no picker.
    void startPicker();
    // Waits until the work beside the window has ended (tests, and before the screen goes).
    void waitForWork();
    void clearSession();
    // The user leaves the sync screen: the cloud sync starts again in the background.
    void escapeViewController();
    // The user leaves the screen while a sync runs: the peer is told it was cancelled, then the
    // session ends here without a word (the user chose it).
    void cancelSync();
    // The one automatic backup of a sync, made before its first write; later calls answer the
    // first one's outcome.
    [[nodiscard]] bool createBackup();

    // From the picker.
    void peerPickerControllerDidCancel();

    [[nodiscard]] PeerSession* session() const { return m_session; }
    [[nodiscard]] int sendDataState() const { return m_sendDataState; }
    [[nodiscard]] int receiveDataState() const { return m_receiveDataState; }
    [[nodiscard]] DeviceSyncPtr myDeviceSync() const { return m_myDeviceSync; }
    [[nodiscard]] DeviceSyncPtr otherDeviceSync() const { return m_otherDeviceSync; }
    // How the last sync ended, and the text the user was shown about it; None and empty
    // while none ended.
    [[nodiscard]] SyncFailure lastFailure() const { return m_lastFailure; }
    [[nodiscard]] QString lastOutcome() const { return m_lastOutcome; }
    // The text that tells the user about the failure.
    [[nodiscard]] static QString failureText(SyncFailure failure);

signals:
    // The sync ended: merged, restored, or with an error (tests wait on it).
    void finished(bool success);

private:
    // One arrival of the session: a message, or a packet of the data.
    struct Incoming
    {
        MessageSyncPtr message;
        std::optional<devicesyncstream::Packet> packet;
        QByteArray raw;
    };

    void onSessionState(int state);
    void onSessionData(const QByteArray& packet);
    void onSessionFailed();
    void handlePacket(const devicesyncstream::Packet& packet, const QByteArray& raw);
    // The data beside the window: made, read, merged; each follow-up comes back to the main
    // thread only for the attempt that asked for it.
    void beside(std::function<void()> work);
    void scheduleRead();
    void checkArrived();
    void dataArrived();
    // The one automatic backup of this sync, made beside the window before this side's first
    // write, then `then` on the main thread; a failed backup stops both sides.
    void withSyncBackup(std::function<void()> then);
    // That backup started beside the window, once this side knows it will merge.
    void startSyncBackup();
    // This side is about to write: the backup joins the kept sync backups.
    void keepSyncBackup();
    void sendWanted();
    void pumpOutbox();
    void sendSummary(qint32 type, const QByteArray& summary);
    void mergeArrived();
    void merged(bool ok, const QString& reason, const QByteArray& held);
    void maybeComplete();
    void receiveBackupBytes(const QByteArray& bytes);
    void restoreArrivedBackup();
    // The session ended or fell silent: what this side can still say depends on how far it got.
    void peerGone(SyncFailure failure);
    void endWithFailure(SyncFailure failure, const QString& title = QString(),
                        const QString& message = QString());
    // Tells the peer why this side stops (kind 5 with the cause as its name).
    void sendError(SyncFailure failure);
    [[nodiscard]] bool ensureSyncBackup();
    [[nodiscard]] bool replaceOpenProfile(const BackupFileInfo& received);
    // Any thread.
    [[nodiscard]] static bool restoreAsOpenProfile(const BackupFileInfo& received,
                                                   const devicesyncbackups::TargetProfile& target);
    void invalidateSession();
    void sendMessage(qint32 type, const QByteArray& data = QByteArray());
    void sendDeviceInfo();
    [[nodiscard]] bool sendFile(int index);
    void workNextMessage();
    void workMessage(const MessageSync& message);
    void receiveDeviceInfo(const MessageSync& message);
    void receiveDeviceInfoReply(const MessageSync& message);
    void prepareData();
    void archiveData();
    void prepareBackup();
    void sendMyData();
    void checkNeedSendData();
    void receiveMessageTypeCategory();
    void receiveMessageTypeMerge();
    void receiveMessageTypeBackup();
    void unarchiveCategory();
    void syncSuccess();
    void unarchiveData();
    [[nodiscard]] bool restoreBackup();
    void showFirstSyncQuestion();
    void hideFirstSyncQuestion();
    void firstSyncAnswer(int buttonIndex);
    void showCompleteAlert();
    void syncError();
    void showOldVersionMessage();
    void choiseWhenError(SyncFailure failure);
    void unavailableSession();
    void showProgress(const QString& key, int number, int count);
    void setSubText(const QString& key);
    void later(int milliseconds, void (SyncPicker::*step)());
    [[nodiscard]] bool isSessionAvailable() const;
    [[nodiscard]] QString ownProfileKey() const;
    [[nodiscard]] QString ownProfileName() const;

    SyncPickerUi* m_ui;
    Context m_context;
    SyncLogic* m_syncLogic = nullptr;
    DeviceSyncLogic* m_deviceSyncLogic = nullptr;
    BluetoothSyncLogic* m_payload = nullptr;
    QPointer<PeerSession> m_session;
    DeviceSyncPtr m_myDeviceSync;
    DeviceSyncPtr m_otherDeviceSync;
    int m_sendDataState = SyncStateIdle;
    int m_receiveDataState = SyncStateIdle;
    bool m_needSendData = false;
    bool m_preparingDataActive = true;
    bool m_exchangeCategory = false;
    bool m_exchangeBackup = false;
    bool m_sendBackup = false;
    bool m_showFirstQuestion = false;
    bool m_connected = false;
    // This side answered the first-sync question (and so may meet the peer's answer).
    bool m_answeredQuestion = false;
    // The send folder as listed at the start of the transfer, and the file last sent.
    QStringList m_sendList;
    int m_lastSentIndex = -1;
    // Messages and packets in arrival order, each acted on when its delay has passed.
    QQueue<Incoming> m_incoming;
    QTimer* m_incomingTimer = nullptr;
    // The backup of this sync is made (or failed, with the error kept).
    bool m_backupMade = false;
    bool m_backupRunning = false;
    QList<std::function<void()>> m_afterBackup;
    // The backup made for this attempt, until this side writes after it.
    QString m_unusedBackup;
    std::optional<BackupError> m_backupError;
    SyncFailure m_lastFailure = SyncFailure::None;
    QString m_lastOutcome;
    // Bumped by clearSession, so that steps scheduled for an earlier attempt do nothing.
    quint64 m_generation = 0;

    // The work beside the window, one task at a time, and what it shares with this side.
    std::unique_ptr<SerialQueue> m_worker;
    // The sync's backup, beside the exchange, so that neither waits for the other.
    std::unique_ptr<SerialQueue> m_backupWorker;
    // This side's changes, made while the peer's are read.
    std::unique_ptr<SerialQueue> m_outboxWorker;
    std::shared_ptr<DeviceSyncOutbox> m_outbox;
    std::shared_ptr<DeviceSyncInbox> m_inbox;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_readScheduled = false;
    // The peer's end of data came and waits for the packets before it to be read.
    bool m_endOfDataPending = false;
    // What the peer says it sent, and what this side sent (the manifest of its changes).
    std::optional<devicesyncstream::Manifest> m_peerSummary;
    QByteArray m_sentSummary;
    // The items this side asked for whole, until they are all here.
    bool m_awaitingObjects = false;
    // The items the peer asked for, and whether they are being sent.
    QList<std::pair<quint8, QString>> m_peerWanted;
    bool m_sendingObjects = false;
    // This side merged (and committed) what arrived; the peer's answer of what it holds.
    bool m_mergeRunning = false;
    bool m_mergeDone = false;
    std::optional<devicesyncstream::Manifest> m_peerHeld;
    // The line dropped while this side merged: what it says waits for the merge.
    std::optional<SyncFailure> m_lostDuringMerge;
    // A backup arriving for a replace.
    std::unique_ptr<QFile> m_arrivingBackup;
    std::unique_ptr<Sha256> m_arrivingDigest;
    qint64 m_arrivingBytes = 0;
    int m_packetsSent = 0;
    int m_packetsReceived = 0;
};

} // namespace dorvask
