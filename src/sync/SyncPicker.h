#pragma once

#include "platform/PeerSession.h"
#include "sync/DeviceSync.h"
#include "sync/MessageSync.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace dorvask {

class BluetoothSyncLogic;
class DatabaseProvider;
class DeviceSyncLogic;
class ProfileListAccess;
class SyncLogic;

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
    // 0, "SyncReplace" 1; a dismissal by the program -1.
    virtual void showFirstSyncQuestion(std::function<void(int buttonIndex)> answer) = 0;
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
};

// One device synchronisation of the open profile with a peer on the local network. Both sides
// run the same code; the messages and the comparison of the two device identifiers decide who
// does what. Main thread.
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

    using Context = SyncPickerContext;

    SyncPicker(SyncPickerUi* ui, SyncPickerContext context = SyncPickerContext(),
               QObject* parent = nullptr);
    ~SyncPicker() override;

    // A backup, the cloud sync stopped, then the picker; a failed backup shows its alert and
    // no picker.
    void startPicker();
    void clearSession();
    // The user leaves the sync screen: the cloud sync starts again in the background.
    void escapeViewController();
    [[nodiscard]] bool createBackup();

    // From the picker.
    void peerPickerControllerDidCancel();

    [[nodiscard]] PeerSession* session() const { return m_session; }
    [[nodiscard]] int sendDataState() const { return m_sendDataState; }
    [[nodiscard]] int receiveDataState() const { return m_receiveDataState; }
    [[nodiscard]] DeviceSyncPtr myDeviceSync() const { return m_myDeviceSync; }
    [[nodiscard]] DeviceSyncPtr otherDeviceSync() const { return m_otherDeviceSync; }
    // How many times the peer picker was shown.
    [[nodiscard]] int pickerShownCount() const { return m_pickerShown; }

signals:
    // The sync ended: merged, restored, or with an error (tests wait on it).
    void finished(bool success);

private:
    void onSessionState(int state);
    void onSessionData(const QByteArray& packet);
    void onSessionFailed();
    void invalidateSession();
    void sendMessage(qint32 type);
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
    void choiseWhenError();
    void unavailableSession();
    void showProgress(const QString& key, int number, int count);
    void setSubText(const QString& key);
    void later(int milliseconds, void (SyncPicker::*step)());
    [[nodiscard]] bool isSessionAvailable() const;
    [[nodiscard]] QString ownProfileKey() const;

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
    int m_pickerShown = 0;
    // Messages in arrival order, each acted on when its delay has passed.
    QQueue<MessageSyncPtr> m_incoming;
    QTimer* m_incomingTimer = nullptr;
    // Bumped by clearSession, so that steps scheduled for an earlier attempt do nothing.
    quint64 m_generation = 0;
};

} // namespace dorvask
