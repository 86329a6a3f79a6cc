#include "sync/SyncPicker.h"

#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/Dispatch.h"
#include "foundation/HashFunctions.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/SyncLogic.h"
#include "model/UserAccount.h"
#include "platform/PeerSession.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSyncBackups.h"
#include "sync/DeviceSyncLogic.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

// The wait window's type while a sync runs.
constexpr int kWaitSync = 14;
// The spacing of the steps that only let the wait window redraw.
constexpr int kStepDelayMs = 100;
constexpr int kMessageDelayMs = 110;
// How long a dropped session may take to hand its last frames over.
constexpr int kSessionCloseGraceMs = 6000;
// Not a kind of the wire: marks where in the arrival order the session was lost.
constexpr qint32 kSessionLost = -1;

// The causes an error message carries in its name, so that the other user learns what stopped
// the sync; an error without one is an error of the sender's own.
struct WireCause
{
    SyncFailure here;
    SyncFailure there;
    const char* name;
};
constexpr WireCause kWireCauses[] = {
    {SyncFailure::Cancelled, SyncFailure::CancelledByPeer, "cancelled"},
    {SyncFailure::VersionMismatch, SyncFailure::VersionMismatch, "version"},
    {SyncFailure::BackupFailed, SyncFailure::BackupFailedByPeer, "backup"},
};

std::shared_ptr<ShellHooks> hooks()
{
    return ShellHooks::current();
}

QString text(const char* key)
{
    return Strings::text(key);
}

// A file and its acknowledgement go on at the next turn of the event loop: a large first sync
// is thousands of them. Everything else keeps its pause, so the wait window can redraw.
int delayFor(const MessageSync& message)
{
    return message.type == MessageSync::MessageTypeFile || message.type == kSessionLost ||
                   message.type == MessageSync::MessageTypeFileReceived
               ? 0
               : kMessageDelayMs;
}

} // namespace

SyncPicker::SyncPicker(SyncPickerUi* ui, Context context, QObject* parent)
    : QObject(parent)
    , m_ui(ui)
    , m_context(std::move(context))
{
    if (!m_context.provider)
        m_context.provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    if (!m_context.profileList)
        m_context.profileList = OpenProfile::accountProvider();
    if (m_context.installationId.isEmpty())
        m_context.installationId = DeviceGetId::getDeviceId();
    if (m_context.deviceName.isEmpty())
        m_context.deviceName = QSysInfo::machineHostName();

    m_incomingTimer = new QTimer(this);
    m_incomingTimer->setSingleShot(true);
    connect(m_incomingTimer, &QTimer::timeout, this, &SyncPicker::workNextMessage);

    if (m_context.provider) {
        m_deviceSyncLogic = m_context.provider->logicFor<DeviceSyncLogic, DeviceSync>();
        m_syncLogic = m_context.provider->logicFor<SyncLogic, Sync>();
        if (m_syncLogic != nullptr)
            m_payload = dynamic_cast<BluetoothSyncLogic*>(m_syncLogic->bluetoothLogic());
    }
    if (m_payload != nullptr) {
        const bool sendMade = BluetoothSyncLogic::createPath(m_payload->sendPath());
        const bool receiveMade = BluetoothSyncLogic::createPath(m_payload->receivePath());
        // The first device sync of this profile: every stored item needs a journal record to
        // travel.
        if (sendMade && receiveMade)
            (void)m_syncLogic->fillDatabaseSync();
        BluetoothSyncLogic::clearPath(m_payload->sendPath());
        BluetoothSyncLogic::clearPath(m_payload->receivePath());
    }
    m_needSendData = false;
    m_preparingDataActive = true;
}

SyncPicker::~SyncPicker()
{
    clearSession();
}

QString SyncPicker::ownProfileKey() const
{
    return m_context.provider ? m_context.provider->accountPrimaryKey() : QString();
}

QString SyncPicker::ownProfileName() const
{
    if (!m_context.profileName.isEmpty())
        return m_context.profileName;
    const auto list = std::dynamic_pointer_cast<AccountDataProvider>(m_context.profileList);
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    const std::shared_ptr<UserAccount> account =
        logic != nullptr ? logic->getAccount(ownProfileKey()) : nullptr;
    return account ? account->name() : QString();
}

bool SyncPicker::isSessionAvailable() const
{
    return m_session && m_session->isAvailable();
}

void SyncPicker::later(int milliseconds, void (SyncPicker::*step)())
{
    const quint64 generation = m_generation;
    QTimer::singleShot(milliseconds, this, [this, generation, step] {
        if (generation == m_generation)
            (this->*step)();
    });
}

void SyncPicker::setSubText(const QString& key)
{
    hooks()->setSubText(key.isEmpty() ? QString() : Strings::text(key.toUtf8().constData()));
}

void SyncPicker::showProgress(const QString& key, int number, int count)
{
    hooks()->setSubText(QStringLiteral("%1 %2 %3 %4")
                            .arg(Strings::text(key.toUtf8().constData()))
                            .arg(number)
                            .arg(text("FromTitle"))
                            .arg(count));
}

// ---- Lifecycle ------------------------------------------------------------------------------

void SyncPicker::startPicker()
{
    clearSession();
    if (m_syncLogic != nullptr)
        m_syncLogic->stopiCloud();
    // No backup yet: the one backup of a sync is made before its first write, so that opening
    // the screen or an attempt that goes nowhere leaves no file behind.
    if (m_deviceSyncLogic == nullptr || m_payload == nullptr) {
        syncError();
        return;
    }
    m_session = new PeerSession(m_context.deviceName, this);
    connect(m_session, &PeerSession::stateChanged, this, &SyncPicker::onSessionState);
    connect(m_session, &PeerSession::dataReceived, this, &SyncPicker::onSessionData);
    connect(m_session, &PeerSession::sessionFailed, this, &SyncPicker::onSessionFailed);
    if (!m_session->listenFrom(m_context.listenPort))
        logMessage(QStringLiteral("The sync session does not accept peers"));
    if (m_context.discoveryPort != 0 && !m_session->startDiscovery(m_context.discoveryPort))
        logMessage(QStringLiteral("The sync session is not announced"));
    if (m_ui != nullptr)
        m_ui->showPeerPicker(*m_session);
    hooks()->setIdleTimerDisabled(true);
}

bool SyncPicker::createBackup()
{
    if (m_backupMade)
        return !m_backupError.has_value();
    m_backupMade = true;
    const BackupResult result = Backuper::createBackup(ownProfileKey(), true);
    if (!result) {
        m_backupError = result.error().value_or(BackupError{text("SyncErrorTitle"), QString()});
        return false;
    }
    if (!result.path().isEmpty())
        devicesyncbackups::rememberAndPrune(result.path(), kKeptSyncBackups);
    return true;
}

bool SyncPicker::ensureSyncBackup()
{
    if (createBackup())
        return true;
    // Nothing is written without the backup; the peer stops too, so neither profile changes.
    const BackupError error = m_backupError.value_or(BackupError{});
    sendError(SyncFailure::BackupFailed);
    endWithFailure(SyncFailure::BackupFailed, error.name, error.reason);
    return false;
}

QString SyncPicker::failureText(SyncFailure failure)
{
    switch (failure) {
    case SyncFailure::None:
        return {};
    case SyncFailure::Failed:
        return text("SyncFailedMessage");
    case SyncFailure::FailedByPeer:
        return text("SyncFailedByPeerMessage");
    case SyncFailure::Cancelled:
        return text("SyncCancelledMessage");
    case SyncFailure::CancelledByPeer:
        return text("SyncCancelledByPeerMessage");
    case SyncFailure::CodeRefused:
        return text("SyncCodeRefusedMessage");
    case SyncFailure::CodeRefusedByPeer:
        return text("SyncCodeRefusedByPeerMessage");
    case SyncFailure::DeclinedByPeer:
        return text("SyncDeclinedByPeerMessage");
    case SyncFailure::ConnectionLost:
        return text("SyncConnectionLostMessage");
    case SyncFailure::NoAnswer:
        return text("SyncNoAnswerMessage");
    case SyncFailure::VersionMismatch:
        return text("OldVersionSyncDevice");
    case SyncFailure::BackupFailed:
        return text("SyncBackupFailedMessage");
    case SyncFailure::BackupFailedByPeer:
        return text("SyncBackupFailedByPeerMessage");
    }
    return {};
}

void SyncPicker::sendError(SyncFailure failure)
{
    if (!isSessionAvailable())
        return;
    MessageSync message;
    message.type = MessageSync::MessageTypeError;
    for (const WireCause& cause : kWireCauses) {
        if (cause.here == failure)
            message.name = QLatin1String(cause.name);
    }
    if (const auto data = message.archiverData())
        (void)m_session->sendData(*data);
}

void SyncPicker::endWithFailure(SyncFailure failure, const QString& title, const QString& message)
{
    AlertOffer alert;
    alert.title = title.isEmpty() ? text("SyncErrorTitle") : title;
    alert.message = message.isEmpty() ? failureText(failure) : message;
    alert.cancelButtonTitle = text("OkButtonTitle");
    alert.tag = kErrorAlertTag;
    m_lastFailure = failure;
    m_lastOutcome = alert.message;
    clearSession();
    hooks()->enableHideWaitWindow();
    hooks()->hideWaitWindow();
    hooks()->showAlertOffer(std::move(alert));
    emit finished(false);
}

void SyncPicker::cancelSync()
{
    if (m_connected && isSessionAvailable() && m_sendDataState != SyncStateUnarchive)
        sendError(SyncFailure::Cancelled);
    clearSession();
}

void SyncPicker::invalidateSession()
{
    if (!m_session)
        return;
    hooks()->setIdleTimerDisabled(false);
    PeerSession* session = m_session;
    m_session = nullptr;
    session->disconnect(this);
    session->disconnectFromAllPeers();
    session->stopListening();
    session->stopDiscovery();
    // The line closes gracefully: what was sent last (an error, a cancel) must still reach the
    // peer, so the session lives on a while after it is dropped here.
    QTimer::singleShot(kSessionCloseGraceMs, session, &QObject::deleteLater);
}

void SyncPicker::clearSession()
{
    ++m_generation;
    setSubText(QString());
    if (m_ui != nullptr && m_session && !m_connected)
        m_ui->dismissPeerPicker();
    invalidateSession();
    m_sendDataState = SyncStateIdle;
    m_receiveDataState = SyncStateIdle;
    if (m_payload != nullptr) {
        BluetoothSyncLogic::clearPath(m_payload->sendPath());
        BluetoothSyncLogic::clearPath(m_payload->receivePath());
        m_payload->resetReceivedBytes();
    }
    m_exchangeBackup = false;
    m_exchangeCategory = false;
    m_sendBackup = false;
    m_needSendData = false;
    m_connected = false;
    m_incoming.clear();
    m_incomingTimer->stop();
    m_sendList.clear();
    m_lastSentIndex = -1;
    m_answeredQuestion = false;
    m_backupMade = false;
    m_backupError.reset();
    if (m_showFirstQuestion) {
        m_showFirstQuestion = false;
        if (m_ui != nullptr)
            m_ui->hideFirstSyncQuestion();
    }
}

void SyncPicker::escapeViewController()
{
    const std::shared_ptr<DatabaseProvider> provider = m_context.provider;
    SyncLogic* logic = m_syncLogic;
    if (!provider || logic == nullptr)
        return;
    // The provider travels along, so the journal lives until the start has run.
    onBackground([provider, logic] { (void)logic->startiCloud(); });
}

void SyncPicker::peerPickerControllerDidCancel()
{
    invalidateSession();
    hooks()->setIdleTimerDisabled(false);
}

// ---- Session --------------------------------------------------------------------------------

void SyncPicker::onSessionState(int state)
{
    if (state == PeerSession::StateConnected) {
        m_connected = true;
        if (m_ui != nullptr)
            m_ui->dismissPeerPicker();
        hooks()->disableHideWaitWindow();
        hooks()->showWaitWindowWithType(kWaitSync);
        sendDeviceInfo();
    } else if (state == PeerSession::StateUnavailable || state == PeerSession::StateDisconnected) {
        // The loss goes behind the messages that arrived before it: a peer that finished
        // hangs up right after its last message, which must still be acted on.
        if (m_incoming.isEmpty() && !m_incomingTimer->isActive()) {
            unavailableSession();
            return;
        }
        auto lost = std::make_shared<MessageSync>();
        lost->type = kSessionLost;
        m_incoming.enqueue(lost);
    }
}

void SyncPicker::onSessionFailed()
{
    SyncFailure failure = SyncFailure::Failed;
    if (m_session) {
        switch (m_session->failure()) {
        case PeerSession::Failure::CodeRefusedHere:
            failure = SyncFailure::CodeRefused;
            break;
        case PeerSession::Failure::CodeRefusedByPeer:
            failure = SyncFailure::CodeRefusedByPeer;
            break;
        case PeerSession::Failure::DeclinedByPeer:
            failure = SyncFailure::DeclinedByPeer;
            break;
        default:
            // A frame that does not open, or does not fit, comes from no peer of ours.
            break;
        }
    }
    endWithFailure(failure);
}

void SyncPicker::onSessionData(const QByteArray& packet)
{
    const MessageSyncPtr message = MessageSync::fromData(packet);
    if (!message) {
        clearSession();
        syncError();
        return;
    }
    m_incoming.enqueue(message);
    if (!m_incomingTimer->isActive() && m_incoming.size() == 1)
        m_incomingTimer->start(delayFor(*message));
}

void SyncPicker::workNextMessage()
{
    if (m_incoming.isEmpty())
        return;
    const MessageSyncPtr message = m_incoming.dequeue();
    const quint64 generation = m_generation;
    if (message->type == kSessionLost) {
        unavailableSession();
        return;
    }
    workMessage(*message);
    if (generation == m_generation && !m_incoming.isEmpty() && !m_incomingTimer->isActive())
        m_incomingTimer->start(delayFor(*m_incoming.head()));
}

void SyncPicker::sendMessage(qint32 type)
{
    if (!isSessionAvailable())
        return;
    MessageSync message;
    message.type = type;
    const auto data = message.archiverData();
    if (!data || !m_session->sendData(*data))
        return;
    switch (type) {
    case MessageSync::MessageTypeEndOfData:
        m_sendDataState = SyncStateDone;
        if (m_receiveDataState != SyncStateDone && !m_exchangeCategory && !m_exchangeBackup)
            m_receiveDataState = SyncStateActive;
        break;
    case MessageSync::MessageTypeSuccess:
        syncSuccess();
        break;
    case MessageSync::MessageTypeBackup:
        m_receiveDataState = SyncStateActive;
        m_exchangeBackup = true;
        break;
    case MessageSync::MessageTypeMerge:
        m_receiveDataState = SyncStateActive;
        prepareData();
        break;
    case MessageSync::MessageTypeCategory:
        m_receiveDataState = SyncStateActive;
        break;
    default:
        break;
    }
}

void SyncPicker::sendDeviceInfo()
{
    if (m_deviceSyncLogic == nullptr || !m_session)
        return;
    m_myDeviceSync =
        m_deviceSyncLogic->getMyDeviceSync(m_context.installationId, m_context.deviceName);
    m_myDeviceSync->accountName = ownProfileName();
    MessageSync message;
    message.type = MessageSync::MessageTypeDeviceInfo;
    message.count = 1;
    message.deviceSync = m_myDeviceSync;
    if (const auto data = message.archiverData())
        (void)m_session->sendData(*data);
}

bool SyncPicker::sendFile(int index)
{
    if (m_payload == nullptr)
        return false;
    // One listing per transfer: the folder does not change while it is sent.
    if (index == 0 || m_sendList.isEmpty())
        m_sendList = QDir(m_payload->sendPath()).entryList(QDir::Files, QDir::Name);
    const int count = int(m_sendList.size());
    if (index < count) {
        MessageSync message;
        message.type = MessageSync::MessageTypeFile;
        message.name = m_sendList.at(index);
        message.number = index;
        message.count = count;
        QFile file(QDir(m_payload->sendPath()).filePath(message.name));
        bool sent = false;
        if (file.open(QIODevice::ReadOnly)) {
            message.fileData = file.read(BluetoothSyncLogic::kPieceSize + 1);
            const auto data = message.archiverData();
            sent = isSessionAvailable() && data && m_session->sendData(*data);
        }
        if (sent) {
            m_lastSentIndex = index;
            showProgress(QStringLiteral("SyncSendTitle"), index + 1, count);
            return true;
        }
        sendMessage(MessageSync::MessageTypeError);
        m_sendDataState = SyncStateError;
        choiseWhenError(SyncFailure::Failed);
        return false;
    }
    m_lastSentIndex = -1;
    m_sendList.clear();
    sendMessage(MessageSync::MessageTypeEndOfData);
    m_exchangeCategory = false;
    return true;
}

// ---- Messages -------------------------------------------------------------------------------

void SyncPicker::workMessage(const MessageSync& message)
{
    switch (message.type) {
    case MessageSync::MessageTypeEndOfData:
        if (m_receiveDataState != SyncStateActive)
            return;
        m_receiveDataState = SyncStateDone;
        // Everything the peer has for this side is here, so this side is about to write: its
        // backup comes first, before the peer is let on to write too.
        if (!ensureSyncBackup())
            return;
        if (m_exchangeCategory) {
            m_exchangeCategory = false;
            setSubText(QStringLiteral("SyncUnarchiveTitle"));
            later(kStepDelayMs, &SyncPicker::unarchiveCategory);
        } else if (m_exchangeBackup) {
            // The profile is replaced before the peer hears of success, so that a refused
            // restore leaves the peer's profile unchanged as well.
            setSubText(QStringLiteral("SyncUnarchiveTitle"));
            m_sendDataState = SyncStateUnarchive;
            m_receiveDataState = SyncStateUnarchive;
            later(kStepDelayMs, &SyncPicker::unarchiveData);
        } else if (m_sendDataState == SyncStateIdle) {
            sendMyData();
        } else if (m_sendDataState == SyncStateDone) {
            sendMessage(MessageSync::MessageTypeSuccess);
        }
        return;
    case MessageSync::MessageTypeDeviceInfo:
        receiveDeviceInfo(message);
        return;
    case MessageSync::MessageTypeFile:
        showProgress(QStringLiteral("SyncReceiveTitle"), message.number + 1, message.count);
        if (m_payload == nullptr || !m_payload->receiveFile(message)) {
            syncError();
            return;
        }
        if (isSessionAvailable()) {
            MessageSync answer;
            answer.type = MessageSync::MessageTypeFileReceived;
            answer.number = message.number;
            answer.count = 1;
            if (const auto data = answer.archiverData())
                (void)m_session->sendData(*data);
        }
        return;
    case MessageSync::MessageTypeSuccess:
        m_exchangeBackup = false;
        syncSuccess();
        return;
    case MessageSync::MessageTypeError: {
        SyncFailure cause = SyncFailure::FailedByPeer;
        for (const WireCause& known : kWireCauses) {
            if (message.name == QLatin1String(known.name))
                cause = known.there;
        }
        hideFirstSyncQuestion();
        // The peer stopped on purpose or could not go on safely: nothing is merged here either.
        if (cause != SyncFailure::FailedByPeer) {
            endWithFailure(cause);
            return;
        }
        if (m_receiveDataState == SyncStateActive)
            m_receiveDataState = SyncStateError;
        choiseWhenError(cause);
        return;
    }
    case MessageSync::MessageTypeBackup:
    case MessageSync::MessageTypeCategory:
        // Both users answered the question: the answer of the greater identifier holds, and
        // the other side drops its own and follows.
        if (m_answeredQuestion && m_myDeviceSync && m_otherDeviceSync &&
            (m_sendDataState == SyncStateActive || m_receiveDataState == SyncStateActive)) {
            if (m_myDeviceSync->deviceId > m_otherDeviceSync->deviceId)
                return;
            m_sendDataState = SyncStateIdle;
            m_receiveDataState = SyncStateIdle;
            m_exchangeBackup = false;
            m_exchangeCategory = false;
            m_answeredQuestion = false;
        }
        hideFirstSyncQuestion();
        later(kStepDelayMs, message.type == MessageSync::MessageTypeBackup
                                ? &SyncPicker::receiveMessageTypeBackup
                                : &SyncPicker::receiveMessageTypeCategory);
        return;
    case MessageSync::MessageTypeMerge:
        m_exchangeCategory = false;
        hideFirstSyncQuestion();
        later(kStepDelayMs, &SyncPicker::receiveMessageTypeMerge);
        return;
    case MessageSync::MessageTypeDeviceInfoReply:
        receiveDeviceInfoReply(message);
        return;
    case MessageSync::MessageTypeFileReceived:
        // Only the file just sent is acknowledged; anything else is no answer of our peer's.
        if (m_sendDataState == SyncStateActive && message.number == m_lastSentIndex)
            (void)sendFile(message.number + 1);
        return;
    default:
        return;
    }
}

void SyncPicker::receiveDeviceInfo(const MessageSync& message)
{
    m_otherDeviceSync = message.deviceSync;
    if (!m_otherDeviceSync || m_deviceSyncLogic == nullptr)
        return;
    if (!m_myDeviceSync) {
        m_myDeviceSync =
            m_deviceSyncLogic->getMyDeviceSync(m_context.installationId, m_context.deviceName);
        m_myDeviceSync->accountName = ownProfileName();
    }
    if (m_myDeviceSync->version != m_otherDeviceSync->version) {
        sendError(SyncFailure::VersionMismatch);
        showOldVersionMessage();
        return;
    }
    DeviceSyncPtr reply = m_deviceSyncLogic->getDeviceSync(m_otherDeviceSync->deviceId);
    if (reply) {
        m_otherDeviceSync->syncCount = reply->syncCount;
        m_myDeviceSync->deviceSyncCount = reply->syncCount;
    } else {
        reply = std::make_shared<DeviceSync>();
        reply->deviceId = m_otherDeviceSync->deviceId;
        reply->deviceName = m_otherDeviceSync->deviceName;
        reply->accountPrimaryKey = m_otherDeviceSync->accountPrimaryKey;
        m_myDeviceSync->deviceSyncCount = 0;
        m_otherDeviceSync->syncCount = 0;
    }
    MessageSync answer;
    answer.type = MessageSync::MessageTypeDeviceInfoReply;
    answer.count = 1;
    answer.deviceSync = reply;
    if (isSessionAvailable()) {
        if (const auto data = answer.archiverData())
            (void)m_session->sendData(*data);
    }
}

void SyncPicker::receiveDeviceInfoReply(const MessageSync& message)
{
    const DeviceSyncPtr reply = message.deviceSync;
    if (!reply)
        return;
    if (!m_otherDeviceSync)
        m_otherDeviceSync = reply;
    if (reply->syncCount < m_otherDeviceSync->syncCount)
        m_otherDeviceSync->syncCount = reply->syncCount;
    if (m_otherDeviceSync->version < 1 || !m_myDeviceSync)
        return;
    if (m_otherDeviceSync->syncCount == 0 && m_myDeviceSync->deviceSyncCount == 0 &&
        m_otherDeviceSync->accountPrimaryKey != ownProfileKey()) {
        showFirstSyncQuestion();
        return;
    }
    if (m_myDeviceSync->deviceId > m_otherDeviceSync->deviceId)
        sendMessage(MessageSync::MessageTypeMerge);
}

// ---- First sync -----------------------------------------------------------------------------

void SyncPicker::showFirstSyncQuestion()
{
    if (m_ui == nullptr)
        return;
    m_showFirstQuestion = true;
    const quint64 generation = m_generation;
    FirstSyncQuestion question;
    question.ownProfile = ownProfileName();
    if (m_otherDeviceSync) {
        question.otherProfile = m_otherDeviceSync->accountName;
        question.otherComputer = m_otherDeviceSync->deviceName;
    }
    m_ui->showFirstSyncQuestion(question, [this, generation](int buttonIndex) {
        if (generation == m_generation)
            firstSyncAnswer(buttonIndex);
    });
}

void SyncPicker::hideFirstSyncQuestion()
{
    if (!m_showFirstQuestion)
        return;
    m_showFirstQuestion = false;
    if (m_ui != nullptr)
        m_ui->hideFirstSyncQuestion();
}

void SyncPicker::firstSyncAnswer(int buttonIndex)
{
    m_showFirstQuestion = false;
    if (buttonIndex == kFirstSyncCancel) {
        // Whatever either side had begun, the user wants no sync: both sides end here.
        sendError(SyncFailure::Cancelled);
        endWithFailure(SyncFailure::Cancelled);
        return;
    }
    if (m_sendDataState == SyncStateActive || m_receiveDataState == SyncStateActive)
        return;
    if (buttonIndex == 1) {
        m_answeredQuestion = true;
        sendMessage(MessageSync::MessageTypeBackup);
    } else if (buttonIndex == 0) {
        m_answeredQuestion = true;
        m_exchangeCategory = true;
        sendMessage(MessageSync::MessageTypeCategory);
    }
}

// ---- Payload --------------------------------------------------------------------------------

void SyncPicker::prepareData()
{
    m_preparingDataActive = true;
    setSubText(QStringLiteral("SyncArchiveTitle"));
    later(kStepDelayMs, &SyncPicker::archiveData);
}

void SyncPicker::archiveData()
{
    if (m_payload == nullptr || !m_otherDeviceSync)
        return;
    const qint32 pairCount = m_otherDeviceSync->syncCount;
    const bool built = m_exchangeCategory ? m_payload->archiveCategoryToSyncCount(pairCount)
                                          : m_payload->archiveDataToSyncCount(pairCount);
    m_preparingDataActive = false;
    if (!built) {
        syncError();
        return;
    }
    checkNeedSendData();
}

void SyncPicker::sendMyData()
{
    if (isSessionAvailable()) {
        m_needSendData = true;
        m_sendDataState = SyncStateActive;
        checkNeedSendData();
    } else {
        m_needSendData = false;
    }
}

void SyncPicker::checkNeedSendData()
{
    if (!m_needSendData || m_sendDataState != SyncStateActive || m_preparingDataActive)
        return;
    m_needSendData = false;
    setSubText(QStringLiteral("SyncSendTitle"));
    (void)sendFile(0);
}

void SyncPicker::receiveMessageTypeMerge()
{
    if (m_sendDataState == SyncStateActive || m_receiveDataState == SyncStateActive)
        return;
    prepareData();
    sendMyData();
}

void SyncPicker::receiveMessageTypeCategory()
{
    if (m_sendDataState == SyncStateActive || m_receiveDataState == SyncStateActive)
        return;
    m_exchangeCategory = true;
    prepareData();
    sendMyData();
}

void SyncPicker::receiveMessageTypeBackup()
{
    if (m_sendDataState == SyncStateActive || m_receiveDataState == SyncStateActive)
        return;
    prepareBackup();
    sendMyData();
}

void SyncPicker::unarchiveCategory()
{
    if (m_payload == nullptr || !m_payload->unarchiveCategory(m_otherDeviceSync.get())) {
        syncError();
        return;
    }
    BluetoothSyncLogic::clearPath(m_payload->receivePath());
    m_payload->resetReceivedBytes();
    sendMessage(MessageSync::MessageTypeMerge);
}

void SyncPicker::prepareBackup()
{
    if (m_deviceSyncLogic == nullptr || m_payload == nullptr || !m_myDeviceSync ||
        !m_otherDeviceSync)
        return;
    m_exchangeBackup = true;
    m_sendBackup = true;
    m_preparingDataActive = true;
    const qint32 old = m_deviceSyncLogic->currentSyncCount();
    const qint32 next = std::max(m_otherDeviceSync->deviceSyncCount, old) + 1;

    // The backup carries the pair record and counter the receiver will hold once it restored
    // it; this profile gets its own back on every path.
    const DeviceSyncPtr before = m_deviceSyncLogic->getDeviceSync(m_myDeviceSync->deviceId);
    DeviceSync temporary;
    temporary.deviceId = m_myDeviceSync->deviceId;
    temporary.deviceName = m_myDeviceSync->deviceName;
    temporary.syncCount = next;
    temporary.systemDate = Clock::now();
    const auto putBack = [&] {
        bool restored = before ? m_deviceSyncLogic->updateDeviceSync(*before)
                               : (!m_deviceSyncLogic->getDeviceSync(temporary.deviceId) ||
                                  m_deviceSyncLogic->deleteDeviceSync(temporary));
        restored = m_deviceSyncLogic->saveNewSyncCount(old) && restored;
        return restored;
    };
    if (!m_deviceSyncLogic->storePairCount(temporary, next)) {
        (void)putBack();
        syncError();
        return;
    }
    // This backup is the one of this sync: it is made before anything here is written for good.
    const BackupResult made = Backuper::createBackup(ownProfileKey(), true);
    m_backupMade = true;
    if (made && !made.path().isEmpty())
        devicesyncbackups::rememberAndPrune(made.path(), kKeptSyncBackups);
    const bool restored = putBack();
    std::shared_ptr<BackupFileInfo> backup =
        made ? Backuper::checkFileForBackup(made.path()) : nullptr;
    if (!made || !backup) {
        const BackupError error = made.error().value_or(BackupError{});
        m_backupError = error;
        sendError(SyncFailure::BackupFailed);
        endWithFailure(SyncFailure::BackupFailed, error.name, error.reason);
        return;
    }
    if (!restored || !m_payload->splitBackup(*backup)) {
        syncError();
        return;
    }
    m_preparingDataActive = false;
}

// ---- The end --------------------------------------------------------------------------------

void SyncPicker::syncSuccess()
{
    setSubText(QStringLiteral("SyncUnarchiveTitle"));
    m_sendDataState = SyncStateUnarchive;
    m_receiveDataState = SyncStateUnarchive;
    later(kStepDelayMs, &SyncPicker::unarchiveData);
}

void SyncPicker::unarchiveData()
{
    if (m_payload == nullptr || m_deviceSyncLogic == nullptr || !m_otherDeviceSync)
        return;
    if (m_exchangeBackup) {
        if (!restoreBackup()) {
            syncError();
            return;
        }
        // Only now may the peer count the sync as done.
        MessageSync success;
        success.type = MessageSync::MessageTypeSuccess;
        if (const auto data = success.archiverData(); data && isSessionAvailable())
            (void)m_session->sendData(*data);
    } else {
        if (!ensureSyncBackup())
            return;
        if (!m_payload->unarchiveReceiveData(m_otherDeviceSync.get())) {
            syncError();
            return;
        }
        // The peer's open profile took this one's data and kept its own key, so the pair
        // record stays under the peer's identifier as it came.
        DeviceSync& other = *m_otherDeviceSync;
        const qint32 next =
            std::max(other.deviceSyncCount, m_deviceSyncLogic->currentSyncCount()) + 1;
        other.syncCount = next;
        other.systemDate = Clock::now();
        if (!m_deviceSyncLogic->storePairCount(other, next)) {
            syncError();
            return;
        }
    }
    BluetoothSyncLogic::clearPath(m_payload->sendPath());
    BluetoothSyncLogic::clearPath(m_payload->receivePath());
    showCompleteAlert();
    clearSession();
}

bool SyncPicker::restoreBackup()
{
    const std::shared_ptr<BackupFileInfo> backup = m_payload->joinBackup();
    if (!backup || !m_otherDeviceSync)
        return false;
    // Only the profile the peer announced may arrive.
    const QString key = backup->accountPrimaryKey;
    const bool announced =
        UserAccount::isProfileKey(key) && key == m_otherDeviceSync->accountPrimaryKey;
    const bool replaced = announced && replaceOpenProfile(*backup);
    // The other computer's file: once its data is in the open profile (or refused), it is no
    // backup of any profile here.
    QFile::remove(backup->filePath);
    return replaced;
}

bool SyncPicker::replaceOpenProfile(const BackupFileInfo& received)
{
    // The user asked to replace the profile that is open, and that profile keeps its key, name,
    // e-mail and PIN: the received files are written as a backup of it and restored into its
    // place, through the same checks as any restore.
    devicesyncbackups::TargetProfile target;
    target.key = ownProfileKey();
    target.name = ownProfileName();
    target.hashPassword = HashFunctions::md5(QString());
    const auto list = std::dynamic_pointer_cast<AccountDataProvider>(m_context.profileList);
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    if (const std::shared_ptr<UserAccount> account =
            logic != nullptr ? logic->getAccount(target.key) : nullptr) {
        target.name = account->name();
        target.email = account->email();
        target.hashPassword = account->hashPassword();
    }
    if (!UserAccount::isProfileKey(target.key))
        return false;
    const QString staged =
        QDir(Backuper::tempPath()).filePath(QStringLiteral("device-sync-%1.back").arg(target.key));
    if (!devicesyncbackups::writeAsBackupOf(received.filePath, staged, target)) {
        logMessage(QStringLiteral("The received backup '%1' is not whole").arg(received.fileName));
        QFile::remove(staged);
        return false;
    }
    const std::shared_ptr<BackupFileInfo> backup = Backuper::checkFileForBackup(staged);
    const bool restored = backup && Backuper::restoreBackup(*backup);
    QFile::remove(staged);
    return restored;
}

void SyncPicker::showCompleteAlert()
{
    hooks()->enableHideWaitWindow();
    hooks()->hideWaitWindow();
    AlertOffer alert;
    alert.title = text("SyncSuccess");
    alert.message = text("SyncCloseProfile");
    alert.cancelButtonTitle = text("OkButtonTitle");
    alert.tag = kCompleteAlertTag;
    QPointer<SyncPicker> self(this);
    SyncPickerUi* ui = m_ui;
    alert.answer = [self, ui](int tag, int) {
        if (tag != kCompleteAlertTag)
            return;
        if (self && ui != nullptr)
            ui->closeSyncScreen();
        hooks()->restoreBackup();
    };
    hooks()->showAlertOffer(std::move(alert));
    emit finished(true);
}

void SyncPicker::syncError()
{
    // The peer hears of it rather than of a dropped line.
    sendError(SyncFailure::Failed);
    endWithFailure(SyncFailure::Failed);
}

void SyncPicker::showOldVersionMessage()
{
    endWithFailure(SyncFailure::VersionMismatch);
}

void SyncPicker::choiseWhenError(SyncFailure failure)
{
    if (m_receiveDataState == SyncStateDone)
        syncSuccess();
    else
        endWithFailure(failure);
}

void SyncPicker::unavailableSession()
{
    hideFirstSyncQuestion();
    const bool wasOpen = m_connected;
    invalidateSession();
    if (m_sendDataState == SyncStateUnarchive || m_receiveDataState == SyncStateUnarchive ||
        (m_sendDataState == SyncStateDone && m_exchangeBackup))
        return;
    // The user learns why the sync stopped; the picker is back for another try behind the note.
    endWithFailure(wasOpen ? SyncFailure::ConnectionLost : SyncFailure::NoAnswer);
    startPicker();
}

} // namespace dorvask
