#include "sync/SyncPicker.h"

#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/Dispatch.h"
#include "foundation/HashFunctions.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Sha256.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/SyncLogic.h"
#include "model/Balance.h"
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
#include "sync/DeviceSyncInbox.h"
#include "sync/DeviceSyncLogic.h"
#include "sync/DeviceSyncOutbox.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

using namespace devicesyncstream;

// The wait window's type while a sync runs.
constexpr int kWaitSync = 14;
// The spacing of the steps that only let the wait window redraw: the long work runs beside the
// window, so a short pause is enough.
constexpr int kStepDelayMs = 10;
constexpr int kMessageDelayMs = 110;
// How long a dropped session may take to hand its last frames over.
constexpr int kSessionCloseGraceMs = 6000;
// Not a kind of the wire: marks where in the arrival order the session was lost.
constexpr qint32 kSessionLost = -1;
// How much may wait in the line before the next packet goes: enough to keep a fast line full,
// little enough that the heartbeat is not stuck behind seconds of data on a slow one.
constexpr qint64 kSendWindowBytes = 4 * 1024 * 1024;
// The wanted items go in bodies of about this size.
constexpr qsizetype kWantedBodyBytes = 64 * 1024;
// A peer may want at most as many items as a sync may carry.
constexpr qsizetype kMaxWanted = 10'000'000;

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
    {SyncFailure::Incomplete, SyncFailure::IncompleteByPeer, "incomplete"},
    {SyncFailure::NotStored, SyncFailure::NotStoredByPeer, "notStored"},
};

std::shared_ptr<ShellHooks> hooks()
{
    return ShellHooks::current();
}

QString text(const char* key)
{
    return Strings::text(key);
}

// Packets of the data go on at the next turn of the event loop: a large first sync is hundreds
// of them. Everything else keeps its pause, so the wait window can redraw.
int delayFor(const MessageSyncPtr& message)
{
    return !message || message->type == MessageSync::MessageTypeFile ||
                   message->type == kSessionLost ||
                   message->type == MessageSync::MessageTypeFileReceived
               ? 0
               : kMessageDelayMs;
}

// The free space of the documents folder's volume; -1 when it cannot be told.
qint64 pickerFreeSpace()
{
    QStorageInfo storage(BaseProvider::documentsPath());
    storage.refresh();
    return storage.isValid() ? storage.bytesAvailable() : -1;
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

    m_worker = std::make_unique<SerialQueue>(kQueueLabel);
    // Its tasks hold the open profile, which must be let go on the main thread.
    m_worker->setReleasesTasksOnMainThread(true);
    m_backupWorker = std::make_unique<SerialQueue>(kQueueLabel);
    m_backupWorker->setReleasesTasksOnMainThread(true);
    m_outboxWorker = std::make_unique<SerialQueue>(kQueueLabel);
    m_outboxWorker->setReleasesTasksOnMainThread(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_outbox = std::make_shared<DeviceSyncOutbox>();
    m_inbox = std::make_shared<DeviceSyncInbox>();

    if (m_context.provider) {
        m_deviceSyncLogic = m_context.provider->logicFor<DeviceSyncLogic, DeviceSync>();
        m_syncLogic = m_context.provider->logicFor<SyncLogic, Sync>();
        if (m_syncLogic != nullptr)
            m_payload = dynamic_cast<BluetoothSyncLogic*>(m_syncLogic->bluetoothLogic());
    }
    if (m_payload != nullptr) {
        (void)BluetoothSyncLogic::createPath(m_payload->sendPath());
        (void)BluetoothSyncLogic::createPath(m_payload->receivePath());
        // Every stored item needs a journal record to travel in a first sync. Only items
        // without one get it, so this is cheap once done; a profile whose sync folders came
        // back from elsewhere (an older copy, a backup) would otherwise never send its oldest
        // items.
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
    // Whatever still runs beside the window was told to stop; it ends before this object does.
    m_worker.reset();
    m_outboxWorker.reset();
    m_backupWorker.reset();
}

void SyncPicker::waitForWork()
{
    if (m_backupWorker)
        m_backupWorker->waitUntilIdle();
    if (m_outboxWorker)
        m_outboxWorker->waitUntilIdle();
    if (m_worker)
        m_worker->waitUntilIdle();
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

void SyncPicker::beside(std::function<void()> work)
{
    m_worker->async(std::move(work));
}

void SyncPicker::setSubText(const QString& key)
{
    hooks()->setSubText(key.isEmpty() ? QString() : Strings::text(key.toUtf8().constData()));
}

void SyncPicker::showProgress(const QString& key, int number, int count)
{
    if (count <= 0) {
        hooks()->setSubText(
            QStringLiteral("%1 %2").arg(Strings::text(key.toUtf8().constData())).arg(number));
        return;
    }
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
    connect(m_session, &PeerSession::bytesSent, this, &SyncPicker::pumpOutbox);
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
    case SyncFailure::PeerSilent:
        return text("SyncPeerSilentMessage");
    case SyncFailure::Incomplete:
        return text("SyncIncompleteMessage");
    case SyncFailure::IncompleteByPeer:
        return text("SyncIncompleteByPeerMessage");
    case SyncFailure::NotStored:
        return text("SyncNotStoredMessage");
    case SyncFailure::NotStoredByPeer:
        return text("SyncNotStoredByPeerMessage");
    case SyncFailure::LostAfterMerge:
        return text("SyncLostAfterMergeMessage");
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
    // Whatever runs beside the window for this attempt stops at its next step; a merge under
    // way rolls back. The next attempt starts with boxes of its own.
    m_cancel->store(true);
    m_outbox->cancel();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_outbox = std::make_shared<DeviceSyncOutbox>();
    m_inbox = std::make_shared<DeviceSyncInbox>();
    if (m_payload != nullptr) {
        BluetoothSyncLogic::clearPath(m_payload->sendPath());
        // A merge that still runs may be reading its staged files; it goes once it ended.
        if (!m_mergeRunning)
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
    // A backup this attempt made but never wrote after stays out of the list of kept ones.
    if (!m_unusedBackup.isEmpty())
        QFile::remove(m_unusedBackup);
    m_unusedBackup.clear();
    m_backupMade = false;
    m_backupRunning = false;
    m_afterBackup.clear();
    m_backupError.reset();
    m_readScheduled = false;
    m_endOfDataPending = false;
    m_peerSummary.reset();
    m_sentSummary.clear();
    m_awaitingObjects = false;
    m_peerWanted.clear();
    m_sendingObjects = false;
    m_mergeRunning = false;
    m_mergeDone = false;
    m_peerHeld.reset();
    m_lostDuringMerge.reset();
    m_arrivingBackup.reset();
    m_arrivingDigest.reset();
    m_arrivingBytes = 0;
    m_packetsSent = 0;
    m_packetsReceived = 0;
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
        Incoming lost;
        lost.message = std::make_shared<MessageSync>();
        lost.message->type = kSessionLost;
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
        case PeerSession::Failure::Silent:
            // A peer that hangs is gone as much as one whose line dropped.
            peerGone(SyncFailure::PeerSilent);
            return;
        default:
            // A frame that does not open, or does not fit, comes from no peer of ours.
            break;
        }
    }
    endWithFailure(failure);
}

void SyncPicker::onSessionData(const QByteArray& packet)
{
    Incoming arrival;
    if (looksLikePacket(packet)) {
        arrival.packet = decodePacket(packet);
        if (!arrival.packet) {
            syncError();
            return;
        }
        arrival.raw = packet;
    } else {
        arrival.message = MessageSync::fromData(packet);
        if (!arrival.message) {
            clearSession();
            syncError();
            return;
        }
    }
    m_incoming.enqueue(arrival);
    if (!m_incomingTimer->isActive() && m_incoming.size() == 1)
        m_incomingTimer->start(delayFor(arrival.message));
}

void SyncPicker::workNextMessage()
{
    if (m_incoming.isEmpty())
        return;
    const Incoming arrival = m_incoming.dequeue();
    const quint64 generation = m_generation;
    if (arrival.packet) {
        handlePacket(*arrival.packet, arrival.raw);
    } else if (arrival.message->type == kSessionLost) {
        unavailableSession();
        return;
    } else {
        workMessage(*arrival.message);
    }
    if (generation == m_generation && !m_incoming.isEmpty() && !m_incomingTimer->isActive())
        m_incomingTimer->start(delayFor(m_incoming.head().message));
}

void SyncPicker::sendMessage(qint32 type, const QByteArray& data)
{
    if (!isSessionAvailable())
        return;
    MessageSync message;
    message.type = type;
    message.fileData = data;
    const auto bytes = message.archiverData();
    if (!bytes || !m_session->sendData(*bytes))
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

// ---- Packets --------------------------------------------------------------------------------

void SyncPicker::handlePacket(const Packet& packet, const QByteArray& raw)
{
    bool kept = false;
    switch (packet.type) {
    case PacketType::Rows:
        kept = m_receiveDataState == SyncStateActive && !m_exchangeBackup && !m_awaitingObjects &&
               m_inbox->keepRows(packet, raw);
        if (kept) {
            showProgress(QStringLiteral("SyncReceiveTitle"), ++m_packetsReceived, 0);
            scheduleRead();
        }
        break;
    case PacketType::Objects:
        kept = m_awaitingObjects && m_inbox->keepObjects(packet);
        break;
    case PacketType::Backup:
        kept = m_receiveDataState == SyncStateActive && m_exchangeBackup && !m_sendBackup;
        if (kept) {
            receiveBackupBytes(packet.body);
            showProgress(QStringLiteral("SyncReceiveTitle"), ++m_packetsReceived, 0);
            return;
        }
        break;
    case PacketType::Wanted:
        // Only a side that sent its changes is asked for whole objects.
        if (m_sendDataState == SyncStateDone && !m_sendingObjects && !m_exchangeBackup) {
            if (const auto items = decodeWanted(packet.body);
                items && m_peerWanted.size() + items->size() <= kMaxWanted) {
                m_peerWanted.append(*items);
                kept = true;
            }
        }
        break;
    }
    // A packet this side does not wait for, or one that breaks its bounds, is no peer's of ours.
    if (!kept)
        syncError();
}

void SyncPicker::scheduleRead()
{
    if (m_readScheduled || !m_context.provider)
        return;
    m_readScheduled = true;
    const quint64 generation = m_generation;
    beside([this, generation, inbox = m_inbox, provider = m_context.provider] {
        const bool read = inbox->read(*provider);
        onMain(this, [this, generation, read] {
            if (generation != m_generation)
                return;
            m_readScheduled = false;
            if (!read) {
                // The peer's data is not what this program sends: the peer hears of an error.
                syncError();
                return;
            }
            if (m_inbox->unreadPackets() > 0)
                scheduleRead();
            else if (m_endOfDataPending)
                checkArrived();
        });
    });
}

void SyncPicker::checkArrived()
{
    if (m_readScheduled || m_inbox->unreadPackets() > 0)
        return;
    m_endOfDataPending = false;
    if (!m_peerSummary || !m_inbox->arrived().sameChangesAs(*m_peerSummary)) {
        logMessage(QStringLiteral("Device sync: what arrived is not what the peer sent"));
        sendError(SyncFailure::Incomplete);
        endWithFailure(SyncFailure::Incomplete);
        return;
    }
    if (!m_inbox->wanted().isEmpty()) {
        sendWanted();
        return;
    }
    dataArrived();
}

void SyncPicker::sendWanted()
{
    const QList<std::pair<quint8, QString>> wanted = m_inbox->wanted();
    quint32 sequence = 0;
    for (qsizetype at = 0; at < wanted.size();) {
        QList<std::pair<quint8, QString>> part;
        qsizetype bytes = 0;
        while (at < wanted.size() && bytes < kWantedBodyBytes) {
            bytes += wanted.at(at).second.size() + 4;
            part.append(wanted.at(at++));
        }
        if (!isSessionAvailable() || !m_session->sendData(encodePacket(
                                         PacketType::Wanted, sequence++, encodeWanted(part)))) {
            syncError();
            return;
        }
    }
    m_awaitingObjects = true;
    setSubText(QStringLiteral("SyncReceiveTitle"));
    sendMessage(MessageSync::MessageTypeWantedEnd);
}

void SyncPicker::withSyncBackup(std::function<void()> then)
{
    if (!m_backupMade)
        startSyncBackup();
    if (m_backupRunning) {
        setSubText(QStringLiteral("SyncArchiveTitle"));
        m_afterBackup.append(std::move(then));
        return;
    }
    if (ensureSyncBackup()) {
        keepSyncBackup();
        then();
    }
}

void SyncPicker::keepSyncBackup()
{
    if (m_unusedBackup.isEmpty())
        return;
    devicesyncbackups::rememberAndPrune(m_unusedBackup, kKeptSyncBackups);
    m_unusedBackup.clear();
}

void SyncPicker::startSyncBackup()
{
    if (m_backupMade)
        return;
    m_backupMade = true;
    m_backupRunning = true;
    const quint64 generation = m_generation;
    const QString key = ownProfileKey();
    // Beside the exchange, not after it: nothing here is written before the merge, which waits
    // for this backup.
    m_backupWorker->async([this, generation, key] {
        const BackupResult made = Backuper::createBackup(key, true);
        onMain(this, [this, generation, made] {
            if (generation != m_generation) {
                // The attempt ended before this side wrote anything: the backup is not needed,
                // and keeping it would push an older one out of the kept few.
                if (!made.path().isEmpty())
                    QFile::remove(made.path());
                return;
            }
            m_unusedBackup = made.path();
            m_backupRunning = false;
            if (!made)
                m_backupError = made.error().value_or(BackupError{});
            const QList<std::function<void()>> waiting = std::exchange(m_afterBackup, {});
            for (const std::function<void()>& then : waiting) {
                // Nothing is written without the backup; the peer stops too, so neither
                // profile changes.
                if (generation != m_generation || !ensureSyncBackup())
                    return;
                keepSyncBackup();
                then();
            }
        });
    });
}

void SyncPicker::dataArrived()
{
    m_receiveDataState = SyncStateDone;
    // Everything the peer has for this side is here, so this side is about to write: its
    // backup comes first, before the peer is let on to write too.
    withSyncBackup([this] {
        if (m_exchangeCategory) {
            m_exchangeCategory = false;
            setSubText(QStringLiteral("SyncUnarchiveTitle"));
            later(kStepDelayMs, &SyncPicker::unarchiveCategory);
        } else if (m_sendDataState == SyncStateIdle) {
            sendMyData();
        } else if (m_sendDataState == SyncStateDone) {
            sendMessage(MessageSync::MessageTypeSuccess);
        }
    });
}

void SyncPicker::pumpOutbox()
{
    if (!m_outbox || (m_sendDataState != SyncStateActive && !m_sendingObjects) || m_needSendData ||
        !isSessionAvailable())
        return;
    while (m_session->pendingBytes() < kSendWindowBytes) {
        const std::optional<QByteArray> packet = m_outbox->takePacket();
        if (!packet)
            break;
        if (!m_session->sendData(*packet)) {
            sendMessage(MessageSync::MessageTypeError);
            m_sendDataState = SyncStateError;
            choiseWhenError(SyncFailure::Failed);
            return;
        }
        showProgress(QStringLiteral("SyncSendTitle"), ++m_packetsSent,
                     int(m_outbox->packetsMade()));
    }
    if (!m_outbox->isDrained())
        return;
    if (m_outbox->hasFailed()) {
        syncError();
        return;
    }
    if (m_sendingObjects) {
        m_sendingObjects = false;
        sendMessage(MessageSync::MessageTypeObjectsEnd);
        return;
    }
    m_sentSummary = m_outbox->summary();
    sendSummary(MessageSync::MessageTypeEndOfData, m_sentSummary);
    m_exchangeCategory = false;
}

void SyncPicker::sendSummary(qint32 type, const QByteArray& summary)
{
    sendMessage(type, summary);
}

// ---- Messages -------------------------------------------------------------------------------

void SyncPicker::workMessage(const MessageSync& message)
{
    switch (message.type) {
    case MessageSync::MessageTypeEndOfData:
        if (m_receiveDataState != SyncStateActive)
            return;
        if (m_exchangeBackup) {
            const auto summary = BackupSummary::decode(message.fileData);
            if (!summary || !m_arrivingBackup || summary->size != m_arrivingBytes ||
                summary->digest != m_arrivingDigest->result()) {
                sendError(SyncFailure::Incomplete);
                endWithFailure(SyncFailure::Incomplete);
                return;
            }
            m_arrivingBackup->close();
            m_receiveDataState = SyncStateDone;
            // The profile is replaced before the peer hears of success, so that a refused
            // restore leaves the peer's profile unchanged as well.
            withSyncBackup([this] {
                setSubText(QStringLiteral("SyncUnarchiveTitle"));
                m_sendDataState = SyncStateUnarchive;
                m_receiveDataState = SyncStateUnarchive;
                later(kStepDelayMs, &SyncPicker::unarchiveData);
            });
            return;
        }
        if (m_exchangeCategory) {
            dataArrived();
            return;
        }
        m_peerSummary = Manifest::decode(message.fileData);
        m_endOfDataPending = true;
        checkArrived();
        return;
    case MessageSync::MessageTypeDeviceInfo:
        receiveDeviceInfo(message);
        return;
    case MessageSync::MessageTypeFile:
    case MessageSync::MessageTypeFileReceived:
        // The first protocol's files: a peer of ours sends packets instead.
        syncError();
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
    case MessageSync::MessageTypeWantedEnd: {
        if (m_sendDataState != SyncStateDone || m_sendingObjects || !m_context.provider) {
            syncError();
            return;
        }
        // The items the peer holds already go whole, as the journal merges them.
        m_sendingObjects = true;
        m_outbox->begin();
        setSubText(QStringLiteral("SyncSendTitle"));
        const quint64 generation = m_generation;
        m_outbox->setPacketReady([this, generation] {
            onMain(this, [this, generation] {
                if (generation == m_generation)
                    pumpOutbox();
            });
        });
        const QList<std::pair<quint8, QString>> wanted = m_peerWanted;
        m_peerWanted.clear();
        beside([outbox = m_outbox, provider = m_context.provider, wanted] {
            (void)outbox->makeObjects(*provider, wanted);
        });
        return;
    }
    case MessageSync::MessageTypeObjectsEnd:
        if (!m_awaitingObjects) {
            syncError();
            return;
        }
        m_awaitingObjects = false;
        dataArrived();
        return;
    case MessageSync::MessageTypeMerged:
        if (!m_mergeRunning && !m_mergeDone && m_sendDataState != SyncStateUnarchive) {
            syncError();
            return;
        }
        m_peerHeld = Manifest::decode(message.fileData);
        if (!m_peerHeld) {
            syncError();
            return;
        }
        maybeComplete();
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
    // Another schema, or a peer that sends its data another way: nothing can move.
    if (m_myDeviceSync->version != m_otherDeviceSync->version ||
        m_otherDeviceSync->protocolVersion != DeviceSync::kProtocolVersion) {
        sendError(SyncFailure::VersionMismatch);
        showOldVersionMessage();
        return;
    }
    // From here on the peer answers heartbeats, and this side expects its own.
    if (m_session)
        m_session->startHeartbeat();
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
    reply->protocolVersion = DeviceSync::kProtocolVersion;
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
    if (m_otherDeviceSync->version < 1 || !m_myDeviceSync ||
        m_otherDeviceSync->protocolVersion != DeviceSync::kProtocolVersion)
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
    // This side writes once the peer's data is here; its backup is made while that comes.
    startSyncBackup();
    m_preparingDataActive = true;
    setSubText(QStringLiteral("SyncArchiveTitle"));
    later(kStepDelayMs, &SyncPicker::archiveData);
}

void SyncPicker::archiveData()
{
    if (m_payload == nullptr || !m_otherDeviceSync || !m_context.provider)
        return;
    const qint32 pairCount = m_otherDeviceSync->syncCount;
    const quint64 generation = m_generation;
    m_outbox->begin();
    m_outbox->setPacketReady([this, generation] {
        onMain(this, [this, generation] {
            if (generation == m_generation)
                pumpOutbox();
        });
    });
    // The changes are made beside the window and go as soon as each packet is ready. The
    // category exchange of a first sync offers nothing to re-key: the default categories have
    // fixed keys.
    // Its own thread, so that reading what the peer sends meanwhile does not wait for it.
    m_outboxWorker->async([outbox = m_outbox, provider = m_context.provider, pairCount,
                           categories = m_exchangeCategory] {
        if (categories) {
            ManifestCounter none;
            outbox->makeEmpty(none.result().encode());
            return;
        }
        (void)outbox->makeChanges(*provider, pairCount);
    });
    m_preparingDataActive = false;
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
    pumpOutbox();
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
    m_inbox = std::make_shared<DeviceSyncInbox>();
    sendMessage(MessageSync::MessageTypeMerge);
}

void SyncPicker::prepareBackup()
{
    if (m_deviceSyncLogic == nullptr || m_payload == nullptr || !m_myDeviceSync ||
        !m_otherDeviceSync || !m_context.provider)
        return;
    m_exchangeBackup = true;
    m_sendBackup = true;
    m_preparingDataActive = true;
    m_backupMade = true;
    setSubText(QStringLiteral("SyncArchiveTitle"));
    const qint32 old = m_deviceSyncLogic->currentSyncCount();
    const qint32 next = std::max(m_otherDeviceSync->deviceSyncCount, old) + 1;

    // The backup carries the pair record and counter the receiver will hold once it restored
    // it; this profile gets its own back on every path.
    const DeviceSyncPtr before = m_deviceSyncLogic->getDeviceSync(m_myDeviceSync->deviceId);
    auto temporary = std::make_shared<DeviceSync>();
    temporary->deviceId = m_myDeviceSync->deviceId;
    temporary->deviceName = m_myDeviceSync->deviceName;
    temporary->syncCount = next;
    temporary->systemDate = Clock::now();
    const quint64 generation = m_generation;
    const QString key = ownProfileKey();
    DeviceSyncLogic* peers = m_deviceSyncLogic;
    m_outbox->begin();
    m_outbox->setPacketReady([this, generation] {
        onMain(this, [this, generation] {
            if (generation == m_generation)
                pumpOutbox();
        });
    });
    beside([this, generation, key, peers, before, temporary, old, next, outbox = m_outbox,
            provider = m_context.provider] {
        const auto putBack = [&] {
            bool restored = before ? peers->updateDeviceSync(*before)
                                   : (!peers->getDeviceSync(temporary->deviceId) ||
                                      peers->deleteDeviceSync(*temporary));
            restored = peers->saveNewSyncCount(old) && restored;
            return restored;
        };
        // A failure is told on the main thread before the sender hears the outbox is done.
        if (!peers->storePairCount(*temporary, next)) {
            (void)putBack();
            onMain(this, [this, generation] {
                if (generation == m_generation)
                    syncError();
            });
            outbox->makeFailed();
            return;
        }
        // This backup is the one of this sync: it is made before anything here is written for
        // good.
        const BackupResult made = Backuper::createBackup(key, true);
        const bool restored = putBack();
        std::shared_ptr<BackupFileInfo> backup =
            made ? Backuper::checkFileForBackup(made.path()) : nullptr;
        onMain(this, [this, generation, made, backup, restored] {
            if (!made.path().isEmpty())
                devicesyncbackups::rememberAndPrune(made.path(), kKeptSyncBackups);
            if (generation != m_generation)
                return;
            if (!made || !backup) {
                const BackupError error = made.error().value_or(BackupError{});
                m_backupError = error;
                sendError(SyncFailure::BackupFailed);
                endWithFailure(SyncFailure::BackupFailed, error.name, error.reason);
                return;
            }
            if (!restored)
                syncError();
        });
        if (made && backup && restored)
            (void)outbox->makeBackup(backup->filePath);
        else
            outbox->makeFailed();
    });
    m_preparingDataActive = false;
}

// ---- Receiving a backup ---------------------------------------------------------------------

void SyncPicker::receiveBackupBytes(const QByteArray& bytes)
{
    if (m_payload == nullptr) {
        syncError();
        return;
    }
    if (!m_arrivingBackup) {
        QDir().mkpath(m_payload->receivePath());
        m_arrivingBackup = std::make_unique<QFile>(
            QDir(m_payload->receivePath())
                .filePath(QStringLiteral("received.") + Backuper::backupExtension()));
        m_arrivingDigest = std::make_unique<Sha256>();
        m_arrivingBytes = 0;
        if (!m_arrivingBackup->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            syncError();
            return;
        }
    }
    // What arrives is checked and copied once more before it is used, so it must fit twice.
    const qint64 free = pickerFreeSpace();
    if (free < 0 || (m_arrivingBytes + bytes.size()) * 2 > free ||
        m_arrivingBackup->write(bytes) != bytes.size()) {
        syncError();
        return;
    }
    m_arrivingDigest->addData(bytes);
    m_arrivingBytes += bytes.size();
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
        restoreArrivedBackup();
        return;
    }
    withSyncBackup([this] { mergeArrived(); });
}

void SyncPicker::restoreArrivedBackup()
{
    const quint64 generation = m_generation;
    const QString path = m_arrivingBackup ? m_arrivingBackup->fileName() : QString();
    m_arrivingBackup.reset();
    m_mergeRunning = true;
    // The user asked to replace the profile that is open, and that profile keeps its key, name,
    // e-mail and PIN.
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
    const QString announced = m_otherDeviceSync ? m_otherDeviceSync->accountPrimaryKey : QString();
    // The checks, the copy and the restore read and write the whole profile: beside the window.
    beside([this, generation, path, target, announced] {
        const std::shared_ptr<BackupFileInfo> backup =
            path.isEmpty() ? nullptr : Backuper::checkFileForBackup(path);
        // Only the profile the peer announced may arrive.
        const bool replaced = backup && UserAccount::isProfileKey(backup->accountPrimaryKey) &&
                              backup->accountPrimaryKey == announced &&
                              restoreAsOpenProfile(*backup, target);
        QFile::remove(path);
        onMain(this, [this, generation, replaced] {
            if (generation != m_generation)
                return;
            m_mergeRunning = false;
            if (m_lostDuringMerge) {
                const SyncFailure failure = *m_lostDuringMerge;
                m_lostDuringMerge.reset();
                endWithFailure(replaced ? SyncFailure::LostAfterMerge : failure);
                return;
            }
            if (!replaced) {
                syncError();
                return;
            }
            // Only now may the peer count the sync as done.
            MessageSync success;
            success.type = MessageSync::MessageTypeSuccess;
            if (const auto data = success.archiverData(); data && isSessionAvailable())
                (void)m_session->sendData(*data);
            BluetoothSyncLogic::clearPath(m_payload->sendPath());
            BluetoothSyncLogic::clearPath(m_payload->receivePath());
            showCompleteAlert();
            clearSession();
        });
    });
}

void SyncPicker::mergeArrived()
{
    if (!m_context.provider || !m_otherDeviceSync)
        return;
    // The pair count both sides reach: the larger of the two counters, plus one.
    DeviceSync other = *m_otherDeviceSync;
    const qint32 next = std::max(other.deviceSyncCount, m_deviceSyncLogic->currentSyncCount()) + 1;
    other.syncCount = next;
    other.systemDate = Clock::now();
    const quint64 generation = m_generation;
    m_mergeRunning = true;
    const QString staging = QDir(m_payload->receivePath()).filePath(QStringLiteral("files"));
    m_inbox->setStagingFolder(staging);
    beside([this, generation, inbox = m_inbox, provider = m_context.provider, other, next,
            cancel = m_cancel] {
        const DeviceSyncInbox::MergeResult result = inbox->merge(*provider, other, next, *cancel);
        if (result.merged)
            inbox->placeFiles(*provider);
        else
            logMessage(
                QStringLiteral("Device sync: the merge was rolled back: %1").arg(result.reason));
        const QByteArray held = result.held.encode();
        onMain(this, [this, generation, result, held] {
            if (generation != m_generation && !m_lostDuringMerge)
                return;
            merged(result.merged, result.reason, held);
        });
    });
}

void SyncPicker::merged(bool ok, const QString& reason, const QByteArray& held)
{
    Q_UNUSED(reason);
    m_mergeRunning = false;
    if (ok && m_context.provider) {
        // Rows went in past the logics: every list is read again, the screens are told and the
        // accounts add up their sums. The reminders follow when the interface is built again
        // for the synchronised profile, as after every completed sync.
        m_context.provider->reloadAllLogics();
        if (auto* balances = m_context.provider->logicFor<BalanceLogic, Balance>()) {
            for (const auto& object : balances->arrayObject()) {
                if (const auto balance = std::dynamic_pointer_cast<Balance>(object)) {
                    balance->setCalculateSum(false);
                    balances->calcSum(balance);
                }
            }
        }
    }
    // The side that sent its profile for a replace heard the peer restored it before the peer
    // let the line go: only its pair count was left to store.
    if (m_lostDuringMerge && ok && m_sendBackup)
        m_lostDuringMerge.reset();
    if (m_lostDuringMerge) {
        // The line is gone: this side cannot learn what the other one holds.
        const SyncFailure failure = ok ? SyncFailure::LostAfterMerge : *m_lostDuringMerge;
        m_lostDuringMerge.reset();
        if (m_payload != nullptr)
            BluetoothSyncLogic::clearPath(m_payload->receivePath());
        endWithFailure(failure);
        return;
    }
    if (!ok) {
        sendError(SyncFailure::NotStored);
        endWithFailure(SyncFailure::NotStored);
        return;
    }
    m_mergeDone = true;
    // The side that sent its profile for a replace merged nothing and waits for no answer.
    if (m_sendBackup) {
        BluetoothSyncLogic::clearPath(m_payload->sendPath());
        BluetoothSyncLogic::clearPath(m_payload->receivePath());
        showCompleteAlert();
        clearSession();
        return;
    }
    sendSummary(MessageSync::MessageTypeMerged, held);
    maybeComplete();
}

void SyncPicker::maybeComplete()
{
    if (!m_mergeDone || !m_peerHeld)
        return;
    // The other side holds every change this one sent, by count and digest per table.
    const auto sent = Manifest::decode(m_sentSummary);
    bool whole = sent && m_peerHeld->sameChangesAs(*sent);
    for (const Manifest::Entry& entry : m_peerHeld->entries)
        whole = whole && entry.held == entry.count;
    if (!whole) {
        logMessage(QStringLiteral("Device sync: the peer does not hold what this side sent"));
        endWithFailure(SyncFailure::IncompleteByPeer);
        return;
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
    return restoreAsOpenProfile(received, target);
}

bool SyncPicker::restoreAsOpenProfile(const BackupFileInfo& received,
                                      const devicesyncbackups::TargetProfile& target)
{
    // The received files are written as a backup of the open profile and restored into its
    // place, through the same checks as any restore.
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
    m_lastFailure = SyncFailure::None;
    m_lastOutcome.clear();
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
    // Only a complete and checked transfer is ever merged: without the peer's end of data and
    // its manifest there is nothing to go on with.
    endWithFailure(failure);
}

void SyncPicker::unavailableSession()
{
    peerGone(m_connected ? SyncFailure::ConnectionLost : SyncFailure::NoAnswer);
}

void SyncPicker::peerGone(SyncFailure failure)
{
    hideFirstSyncQuestion();
    if (m_mergeRunning || m_sendDataState == SyncStateUnarchive ||
        m_receiveDataState == SyncStateUnarchive) {
        // Everything arrived and was checked, and the merge (or restore) is under way or about to
        // be: it ends as it would, and what the user hears waits for it.
        invalidateSession();
        m_lostDuringMerge = failure;
        return;
    }
    if (m_mergeDone) {
        endWithFailure(SyncFailure::LostAfterMerge);
        return;
    }
    invalidateSession();
    // The user learns why the sync stopped; the picker is back for another try behind the note.
    endWithFailure(failure);
    startPicker();
}

} // namespace dorvask
