/*
 * Runs one encrypted TCP session with a single peer, plus UDP announcements through which peers
 * find each other's port. Both sides swap plain hellos, derive keys from them, swap stream headers
 * and show a short code that both users must confirm before data may pass. m_phase drives this:
 * onReadyRead() cuts frames and handleFrame() picks the handler for the current phase. Code that
 * ends a session sets m_phase before aborting the socket, because the abort can call straight back
 * into onDisconnected(). closeSocket() drops socket, buffer and keys together.
 */
#include "platform/PeerSession.h"

#include "platform/PeerFrames.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <sodium.h>

#include <cstring>

namespace dorvask {

namespace {

// Filled through a function rather than from another file's global, so the order in which files
// are initialised does not matter.
const QByteArray kHelloMagic = peerframes::helloMagic();
using peerframes::kMaxNameBytes;
using peerframes::parseHello;
// parseHello() cuts the key by our constant while libsodium reads its own size from the same
// bytes.
static_assert(peerframes::kPublicKeyBytes == crypto_kx_PUBLICKEYBYTES);
// maxPacketBytes() is derived from the class's bound, but takeFrame() enforces the other. Were
// they to differ, a packet accepted for sending could be Broken to its receiver.
static_assert(peerframes::kMaxFrameBytes == PeerSession::kMaxFrameBytes);
// The kind is the first plaintext byte of a sealed frame, so both sides must agree on these
// values.
constexpr char kKindConfirm = 1;
constexpr char kKindData = 2;
constexpr char kKindRefuse = 3;
// A heartbeat: it says nothing but that its sender is still there.
constexpr char kKindHeartbeat = 4;
// How many ports above the preferred one are tried before any free one is taken.
constexpr int kPortTries = 20;
constexpr int kAnnounceIntervalMs = 1000;
// The longest announcement fits: 11 bytes of session id, 16 of nonce, 5 of port, 255 of name and 3
// newlines make 290.
constexpr qsizetype kMaxDatagramBytes = 512;
// How long an orderly close may take before closeSocket() aborts the socket.
constexpr int kCloseGraceMs = 5000;

// What a listening side answers a hello with when its user does not take the peer.
QByteArray declinedFrame()
{
    // The magic plus 8 bytes is too short for a hello, which has 32 key bytes after the magic, so
    // the caller cannot confuse the two.
    return kHelloMagic + QByteArrayLiteral("declined");
}

bool sodiumReady()
{
    // sodium_init() returns 1 when the library was already set up, so that counts as success too.
    // The result is kept, and a failure is not tried again.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

// The key material of one connection. Constructing it makes a fresh key pair, so keys do not carry
// over between sessions; copying is barred so that no second copy escapes the wipe in the
// destructor.
struct PeerSession::Crypto
{
    unsigned char publicKey[crypto_kx_PUBLICKEYBYTES] = {};
    unsigned char secretKey[crypto_kx_SECRETKEYBYTES] = {};
    // The directions are crossed: the client's sendKey equals the server's receiveKey, and the
    // other way round.
    unsigned char receiveKey[crypto_kx_SESSIONKEYBYTES] = {};
    unsigned char sendKey[crypto_kx_SESSIONKEYBYTES] = {};
    crypto_secretstream_xchacha20poly1305_state push = {};
    crypto_secretstream_xchacha20poly1305_state pull = {};
    // The hello exactly as it was sent; deriveKeys() hashes it, so it must match byte for byte
    // what the peer received.
    QByteArray ownHello;

    Crypto() { crypto_kx_keypair(publicKey, secretKey); }
    ~Crypto()
    {
        // A plain memset just before the memory is freed could be optimised away; sodium_memzero
        // is not.
        sodium_memzero(secretKey, sizeof secretKey);
        sodium_memzero(receiveKey, sizeof receiveKey);
        sodium_memzero(sendKey, sizeof sendKey);
        sodium_memzero(&push, sizeof push);
        sodium_memzero(&pull, sizeof pull);
    }
    Crypto(const Crypto&) = delete;
    Crypto& operator=(const Crypto&) = delete;
};

qint64 PeerSession::maxPacketBytes()
{
    // One byte goes to the kind and 17 to the seal: 1049600 - 1 - 17 leaves 1049582 for the body.
    return kMaxFrameBytes - 1 - qint64(crypto_secretstream_xchacha20poly1305_ABYTES);
}

qint64 PeerSession::heartbeatFrameBytes()
{
    // A heartbeat has no body, so this is 1 + 17 = 18 bytes, without the 4-byte length that
    // writeFrame() puts in front.
    return 1 + qint64(crypto_secretstream_xchacha20poly1305_ABYTES);
}

PeerSession::PeerSession(QString displayName, QObject* parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
{
    (void)sodiumReady();
    // Lets onDatagrams() recognise and skip this instance's own announcements.
    m_instanceNonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

PeerSession::~PeerSession()
{
    closeSocket();
}

QString PeerSession::sessionId()
{
    return QStringLiteral("ZembrikSync");
}

bool PeerSession::listen(const QHostAddress& address, quint16 port)
{
    if (!sodiumReady())
        return false;
    if (m_server == nullptr) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &PeerSession::onNewConnection);
    }
    // A server that is already listening keeps its address and port, whatever is asked for now;
    // serverPort() tells the real one.
    if (m_server->isListening())
        return true;
    return m_server->listen(address, port);
}

bool PeerSession::listenFrom(quint16 preferred, const QHostAddress& address)
{
    if (preferred != 0) {
        // The sum is made in int so that it stops at the last port instead of wrapping: from
        // 65530, six ports are tried.
        for (int i = 0; i < kPortTries && int(preferred) + i <= 65535; ++i) {
            if (listen(address, quint16(int(preferred) + i)))
                return true;
        }
    }
    // Port 0 lets the system choose any free port.
    return listen(address, 0);
}

quint16 PeerSession::serverPort() const
{
    return m_server != nullptr && m_server->isListening() ? m_server->serverPort() : 0;
}

void PeerSession::stopListening()
{
    // The server object stays, so listen() can open it again, and a peer already adopted remains
    // connected.
    if (m_server != nullptr)
        m_server->close();
}

bool PeerSession::startDiscovery(quint16 discoveryPort, const QHostAddress& target)
{
    stopDiscovery();
    m_discovery = new QUdpSocket(this);
    // The sharing flags let several programs on one machine bind the same discovery port.
    if (!m_discovery->bind(QHostAddress::AnyIPv4, discoveryPort,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        stopDiscovery();
        return false;
    }
    m_discoveryPort = discoveryPort;
    m_discoveryTarget = target;
    connect(m_discovery, &QUdpSocket::readyRead, this, &PeerSession::onDatagrams);
    m_announceTimer = new QTimer(this);
    connect(m_announceTimer, &QTimer::timeout, this, &PeerSession::announce);
    m_announceTimer->start(kAnnounceIntervalMs);
    announce();
    return true;
}

void PeerSession::stopDiscovery()
{
    delete m_announceTimer;
    m_announceTimer = nullptr;
    delete m_discovery;
    m_discovery = nullptr;
}

void PeerSession::announce()
{
    // Without a listening server there is no port a peer could call.
    if (m_discovery == nullptr || serverPort() == 0)
        return;
    const QByteArray datagram = sessionId().toUtf8() + '\n' + m_instanceNonce + '\n' +
                                QByteArray::number(serverPort()) + '\n' +
                                m_displayName.toUtf8().left(kMaxNameBytes);
    m_discovery->writeDatagram(datagram, m_discoveryTarget, m_discoveryPort);
}

void PeerSession::onDatagrams()
{
    while (m_discovery != nullptr && m_discovery->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_discovery->receiveDatagram(kMaxDatagramBytes);
        const QList<QByteArray> parts = datagram.data().split('\n');
        if (parts.size() != 4 || parts.at(0) != sessionId().toUtf8() ||
            parts.at(1) == m_instanceNonce)
            continue;
        bool ok = false;
        const uint port = parts.at(2).toUInt(&ok);
        // Checked before the narrowing below, where 70000 would otherwise turn into port 4464.
        if (!ok || port == 0 || port > 65535)
            continue;
        emit peerFound(QString::fromUtf8(parts.at(3)), datagram.senderAddress().toString(),
                       quint16(port));
    }
}

void PeerSession::connectToPeer(const QString& host, quint16 port)
{
    if (m_socket || !sodiumReady())
        return;
    auto* socket = new QTcpSocket(this);
    m_isClient = true;
    adoptSocket(socket);
    // Set before connecting, because onDisconnected() ignores Idle and Closed and a failed attempt
    // would otherwise go unreported.
    m_phase = Phase::AwaitingReply;
    // The client speaks first, so its key pair and hello are made as soon as the line is up.
    connect(socket, &QTcpSocket::connected, this, [this] {
        m_crypto = std::make_unique<Crypto>();
        m_crypto->ownHello = helloFrame();
        writeFrame(m_crypto->ownHello);
    });
    socket->connectToHost(host, port);
}

void PeerSession::onNewConnection()
{
    while (QTcpSocket* incoming = m_server->nextPendingConnection()) {
        // One peer at a time: a second caller is turned away.
        if (m_socket) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        m_isClient = false;
        adoptSocket(incoming);
        m_phase = Phase::AwaitingHello;
        // The key pair exists from here on, but nothing is sent until acceptPeer().
        m_crypto = std::make_unique<Crypto>();
    }
}

void PeerSession::adoptSocket(QTcpSocket* socket)
{
    m_socket = socket;
    // The failure, the code and the peer's name outlast closeSocket(), so they can be read after a
    // session ends and are reset here for the next one.
    m_failure = Failure::None;
    m_buffer.clear();
    m_peerHello.clear();
    m_peerName.clear();
    m_code.clear();
    m_localConfirmed = false;
    m_remoteConfirmed = false;
    connect(socket, &QTcpSocket::readyRead, this, &PeerSession::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &PeerSession::onDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &PeerSession::bytesSent);
    // A connection attempt that fails emits no disconnected signal, so it is caught here. The
    // pointer check skips a socket that is no longer the current one, and onDisconnected() does
    // nothing on a second call.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket && socket->state() != QAbstractSocket::ConnectedState)
            onDisconnected();
    });
}

QByteArray PeerSession::helloFrame() const
{
    QByteArray frame = kHelloMagic;
    frame.append(reinterpret_cast<const char*>(m_crypto->publicKey), crypto_kx_PUBLICKEYBYTES);
    // Cut by bytes, not characters, to the bound that the peer's parseHello() checks.
    frame.append(m_displayName.toUtf8().left(kMaxNameBytes));
    return frame;
}

void PeerSession::writeFrame(const QByteArray& frame)
{
    if (!m_socket)
        return;
    QByteArray length(4, '\0');
    // The length does not count its own 4 bytes: an 18-byte frame goes out as 00 00 00 12 followed
    // by the 18 bytes.
    qToBigEndian(quint32(frame.size()), length.data());
    m_socket->write(length + frame);
}

void PeerSession::onReadyRead()
{
    if (!m_socket)
        return;
    // Any byte is a sign of life: a large frame on a slow line takes longer than the limit.
    m_lastHeard.restart();
    m_buffer.append(m_socket->readAll());
    // TCP keeps no frame borders, so one read may hold several frames or part of one. A handler
    // may end the session, hence the test before each further frame.
    while (m_socket && m_phase != Phase::Closed) {
        QByteArray frame;
        const peerframes::Take taken = peerframes::takeFrame(m_buffer, frame);
        if (taken == peerframes::Take::Broken) {
            fail(QStringLiteral("oversized frame"));
            return;
        }
        if (taken == peerframes::Take::NeedMore)
            return;
        handleFrame(frame);
    }
}

void PeerSession::handleFrame(const QByteArray& frame)
{
    // The phase alone gives a handshake frame its meaning; a kind byte exists only inside sealed
    // frames.
    switch (m_phase) {
    case Phase::AwaitingHello:
        handleHello(frame);
        break;
    case Phase::AwaitingReply:
        handleReply(frame);
        break;
    case Phase::AwaitingHeader:
        handleHeader(frame);
        break;
    case Phase::Confirming:
    case Phase::Open:
        handleSealed(frame);
        break;
    default:
        // Nothing may arrive while the user decides on the peer.
        fail(QStringLiteral("unexpected frame"));
        break;
    }
}

void PeerSession::handleHello(const QByteArray& frame)
{
    QByteArray key;
    QString name;
    if (!parseHello(frame, key, name)) {
        fail(QStringLiteral("not a peer of ours"));
        return;
    }
    // The whole frame is kept because deriveKeys() takes the key from it and hashes all of it.
    m_peerHello = frame;
    m_peerName = name;
    // Set before the signal, since a slot may call acceptPeer() or rejectPeer() right away.
    m_phase = Phase::AwaitingAccept;
    emit peerRequest(name);
}

void PeerSession::acceptPeer()
{
    if (m_phase != Phase::AwaitingAccept || !m_crypto)
        return;
    m_crypto->ownHello = helloFrame();
    // The hello must leave before deriveKeys() writes the stream header, as the client expects
    // them in that order.
    writeFrame(m_crypto->ownHello);
    if (!deriveKeys(false, m_peerHello, m_crypto->ownHello)) {
        fail(QStringLiteral("key exchange failed"));
        return;
    }
    m_phase = Phase::AwaitingHeader;
}

void PeerSession::rejectPeer()
{
    if (m_phase != Phase::AwaitingAccept)
        return;
    // closeSocket() flushes what is queued, so the refusal still goes out; fail() would abort and
    // lose it.
    m_phase = Phase::Closed;
    // A plain "no" before any key exists: it tells the caller nothing a closed line would not.
    writeFrame(declinedFrame());
    closeSocket();
}

void PeerSession::handleReply(const QByteArray& frame)
{
    QByteArray key;
    QString name;
    if (frame == declinedFrame()) {
        fail(QStringLiteral("declined by the peer"), Failure::DeclinedByPeer);
        return;
    }
    if (!m_crypto || !parseHello(frame, key, name)) {
        fail(QStringLiteral("not a peer of ours"));
        return;
    }
    m_peerHello = frame;
    m_peerName = name;
    if (!deriveKeys(true, m_crypto->ownHello, frame)) {
        fail(QStringLiteral("key exchange failed"));
        return;
    }
    m_phase = Phase::AwaitingHeader;
}

// Derives both direction keys, works out the code and sends this side's stream header. The hellos
// are passed in client, server order on both sides, or the two codes would differ.
bool PeerSession::deriveKeys(bool asClient, const QByteArray& clientHello,
                             const QByteArray& serverHello)
{
    // The key stands right behind the magic; parseHello() has already checked that the frame is
    // long enough.
    const auto* peerKey = reinterpret_cast<const unsigned char*>(
        (asClient ? serverHello : clientHello).constData() + kHelloMagic.size());
    Crypto& c = *m_crypto;
    const int rc = asClient ? crypto_kx_client_session_keys(c.receiveKey, c.sendKey, c.publicKey,
                                                            c.secretKey, peerKey)
                            : crypto_kx_server_session_keys(c.receiveKey, c.sendKey, c.publicKey,
                                                            c.secretKey, peerKey);
    // libsodium reports failure when the peer's public key is not acceptable.
    if (rc != 0)
        return false;
    // The code covers the whole handshake: both keys and both names. A relay that runs its own
    // exchange with each side gives each a different transcript, and so a different code.
    const QByteArray transcript = kHelloMagic + clientHello + serverHello;
    unsigned char hash[crypto_generichash_BYTES] = {};
    crypto_generichash(hash, sizeof hash,
                       reinterpret_cast<const unsigned char*>(transcript.constData()),
                       transcript.size(), nullptr, 0);
    // The first four hash bytes are read as big-endian, so the code does not depend on the
    // machine's byte order.
    const quint32 value = qFromBigEndian<quint32>(hash);
    // The last six decimal digits, padded with zeros: 4294000042 gives "000042".
    m_code = QStringLiteral("%1").arg(value % 1000000u, 6, 10, QLatin1Char('0'));

    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES] = {};
    // Fills the header that the peer needs to start its pull state; it is not secret and travels
    // unsealed.
    crypto_secretstream_xchacha20poly1305_init_push(&c.push, header, c.sendKey);
    writeFrame(QByteArray(reinterpret_cast<const char*>(header), sizeof header));
    return true;
}

void PeerSession::handleHeader(const QByteArray& frame)
{
    // The size is checked first because init_pull reads a fixed number of bytes whatever the frame
    // holds.
    if (frame.size() != qsizetype(crypto_secretstream_xchacha20poly1305_HEADERBYTES) ||
        crypto_secretstream_xchacha20poly1305_init_pull(
            &m_crypto->pull, reinterpret_cast<const unsigned char*>(frame.constData()),
            m_crypto->receiveKey) != 0) {
        fail(QStringLiteral("broken stream header"));
        return;
    }
    // confirmCode() does nothing outside Confirming, so the phase must change before a slot can
    // answer the code.
    m_phase = Phase::Confirming;
    emit codeReady(m_code);
}

void PeerSession::handleSealed(const QByteArray& frame)
{
    const qsizetype extra = crypto_secretstream_xchacha20poly1305_ABYTES;
    // The shortest valid frame is the seal plus the kind byte, 18 bytes.
    if (frame.size() < extra + 1) {
        fail(QStringLiteral("broken frame"));
        return;
    }
    QByteArray plain(frame.size() - extra, '\0');
    unsigned long long plainLength = 0;
    unsigned char tag = 0;
    // Opening a frame also advances the pull state, so frames must be opened in the order they
    // were sealed; a changed, repeated or missing one fails here.
    if (crypto_secretstream_xchacha20poly1305_pull(
            &m_crypto->pull, reinterpret_cast<unsigned char*>(plain.data()), &plainLength, &tag,
            reinterpret_cast<const unsigned char*>(frame.constData()), frame.size(), nullptr,
            0) != 0 ||
        plainLength < 1) {
        fail(QStringLiteral("frame failed to open"));
        return;
    }
    plain.truncate(qsizetype(plainLength));
    const char kind = plain.at(0);
    // A peer sends data only after its own confirm and after receiving ours, so on an ordered line
    // this side is already Open when data comes. Data before that, or a second confirm, ends the
    // session.
    if (kind == kKindConfirm && m_phase == Phase::Confirming && !m_remoteConfirmed) {
        m_remoteConfirmed = true;
        checkOpen();
    } else if (kind == kKindHeartbeat) {
        // Heard already when its bytes arrived.
    } else if (kind == kKindData && m_phase == Phase::Open) {
        emit dataReceived(plain.mid(1));
    } else if (kind == kKindRefuse && m_phase == Phase::Confirming) {
        fail(QStringLiteral("code refused by the peer"), Failure::CodeRefusedByPeer);
    } else {
        fail(QStringLiteral("unexpected frame"));
    }
}

void PeerSession::confirmCode(bool same)
{
    if (m_phase != Phase::Confirming || m_localConfirmed)
        return;
    if (!same) {
        // The peer hears why before the line closes, so both users learn that the codes
        // differed rather than that the line dropped.
        (void)sendSealed(kKindRefuse, QByteArray(), false);
        m_phase = Phase::Closed;
        m_failure = Failure::CodeRefusedHere;
        // Not fail(), whose abort would throw away the refusal just queued.
        closeSocket();
        emit sessionFailed(QStringLiteral("code refused"));
        return;
    }
    m_localConfirmed = true;
    if (!sendSealed(kKindConfirm, QByteArray(), false))
        return;
    checkOpen();
}

// Called after the local and after the remote confirm; whichever comes second opens the session,
// and the phase test keeps it from opening twice.
void PeerSession::checkOpen()
{
    if (m_phase == Phase::Confirming && m_localConfirmed && m_remoteConfirmed) {
        m_phase = Phase::Open;
        emit stateChanged(StateConnected);
    }
}

void PeerSession::startHeartbeat()
{
    if ((m_phase != Phase::Confirming && m_phase != Phase::Open) || !m_socket)
        return;
    if (m_heartbeatTimer == nullptr) {
        m_heartbeatTimer = new QTimer(this);
        connect(m_heartbeatTimer, &QTimer::timeout, this, &PeerSession::heartbeat);
    }
    // A repeated call leaves the running timer and the silence clock alone.
    if (m_heartbeatTimer->isActive())
        return;
    // Starts the clock now, so that quiet time before the heartbeat began does not count as
    // silence.
    m_lastHeard.restart();
    m_heartbeatTimer->start(kHeartbeatIntervalMs);
    heartbeat();
}

void PeerSession::heartbeat()
{
    // The timer may outlive the session's usable phases, so it stops itself here.
    if ((m_phase != Phase::Confirming && m_phase != Phase::Open) || !m_socket) {
        if (m_heartbeatTimer != nullptr)
            m_heartbeatTimer->stop();
        return;
    }
    // Tested only when the timer fires, so silence is noticed up to about one interval after the
    // limit.
    if (m_lastHeard.isValid() && m_lastHeard.elapsed() > kSilenceLimitMs) {
        fail(QStringLiteral("the peer stopped answering"), Failure::Silent);
        return;
    }
    (void)sendSealed(kKindHeartbeat, QByteArray(), false);
}

qint64 PeerSession::pendingBytes() const
{
    // Counts bytes as they go on the wire, with length and seal, that the socket has not yet
    // handed to the system.
    return m_socket ? m_socket->bytesToWrite() : 0;
}

bool PeerSession::isAwaitingAcceptance() const
{
    // Also true while the TCP connection is still being made, because the phase is set before
    // connecting.
    return m_isClient && m_socket && m_phase == Phase::AwaitingReply;
}

void PeerSession::cancelConnect()
{
    // Once the code is showing, cancelling has no effect; confirmCode(false) or
    // disconnectFromAllPeers() ends the session then.
    if (!m_isClient || !m_socket ||
        (m_phase != Phase::AwaitingReply && m_phase != Phase::AwaitingHeader))
        return;
    // Idle makes onDisconnected() return early when abort() triggers it, so a cancelled call emits
    // no state change.
    m_phase = Phase::Idle;
    if (m_socket)
        m_socket->abort();
    closeSocket();
}

bool PeerSession::isAvailable() const
{
    return m_phase == Phase::Open && m_socket &&
           m_socket->state() == QAbstractSocket::ConnectedState;
}

bool PeerSession::sendSealed(char kind, const QByteArray& body, bool unchecked)
{
    // Tested before sealing: a push without a write would advance the stream and make the peer's
    // next pull fail.
    if (!m_crypto || !m_socket)
        return false;
    if (!unchecked && body.size() > maxPacketBytes())
        return false;
    const QByteArray plain = QByteArray(1, kind) + body;
    QByteArray sealed(plain.size() + qsizetype(crypto_secretstream_xchacha20poly1305_ABYTES), '\0');
    unsigned long long sealedLength = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &m_crypto->push, reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
        reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), nullptr, 0,
        crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    sealed.truncate(qsizetype(sealedLength));
    writeFrame(sealed);
    return true;
}

bool PeerSession::sendData(const QByteArray& packet)
{
    // True means sealed and queued, not received; pendingBytes() shows what is still waiting.
    return isAvailable() && sendSealed(kKindData, packet, false);
}

bool PeerSession::sendUncheckedFrameForTesting(const QByteArray& packet)
{
    return isAvailable() && sendSealed(kKindData, packet, true);
}

void PeerSession::onDisconnected()
{
    const Phase was = m_phase;
    // The end was already handled by whoever set this phase.
    if (was == Phase::Closed || was == Phase::Idle)
        return;
    m_phase = Phase::Closed;
    closeSocket();
    // A line lost after opening counts as a disconnect, one lost during the handshake as a peer
    // that could not be reached.
    emit stateChanged(was == Phase::Open ? StateDisconnected : StateUnavailable);
}

void PeerSession::fail(const QString& reason, Failure failure)
{
    // Set before abort(), which can run onDisconnected() at once and would otherwise report the
    // same end a second time.
    m_phase = Phase::Closed;
    m_failure = failure;
    // Nothing more goes to or comes from a peer that broke the protocol.
    if (m_socket)
        m_socket->abort();
    closeSocket();
    // Emitted last, when the old socket is gone, so a slot can read the failure or connect again.
    emit sessionFailed(reason);
}

void PeerSession::disconnectFromAllPeers()
{
    // The local side asked for this end, so no signal is emitted.
    m_phase = Phase::Closed;
    closeSocket();
}

void PeerSession::closeSocket()
{
    if (m_heartbeatTimer != nullptr)
        m_heartbeatTimer->stop();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        // Cleared first, so that the session counts as free while the old socket finishes closing
        // by itself.
        m_socket = nullptr;
        // Cuts the signals to this object, so late events of the old socket cannot disturb the
        // next session.
        socket->disconnect(this);
        // Such a socket will not emit disconnected again, so waiting for that signal would leak
        // it.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
        } else {
            // What was sent last (an error or the end of the sync) still reaches the peer, even
            // when the owner's thread is busy with other work right after: it goes to the system
            // at once.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            (void)socket->flush();
            socket->disconnectFromHost();
            // With the socket as context, the timer does nothing if the socket is deleted sooner.
            // An abort here emits disconnected, which then deletes it.
            QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
        }
    }
    m_buffer.clear();
    // Frames still queued are already sealed, so they do not need the keys any more.
    wipeKeys();
}

void PeerSession::wipeKeys()
{
    m_crypto.reset();
}

} // namespace dorvask
