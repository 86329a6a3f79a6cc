#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace dorvask {

// A session with one other machine on the local network for a device synchronisation.
//
// One side listens (only while the sync screen is open) and accepts each peer that asks; the
// other connects to a peer it found by its announcement or that the user typed as host:port.
// The two run an X25519 key exchange; both screens then show the same six-digit code, derived
// from a hash of the whole handshake, and the users confirm it on both sides. Someone in the
// middle runs a key exchange of its own with each side, so the two screens show different
// codes. After that every packet travels sealed in one frame (a 4-byte big-endian length, at
// most a little over 1 MiB); a frame that is too large or fails to open ends the session.
//
// Once the owner knows the peer speaks this program's protocol it starts the heartbeat: each
// side then seals a small frame every second, and a side that hears nothing from its peer for
// kSilenceLimitMs ends the session (Failure::Silent). A peer whose process hangs keeps its
// connection open, so only this notices it.
//
// Reliable and in order, one packet per frame, to the one connected peer. Main thread.
class PeerSession : public QObject
{
    Q_OBJECT

public:
    // The states it reports, as the synchronisation reads them.
    enum State
    {
        StateNone = 0,
        StateUnavailable = 1,
        StateConnected = 2,
        StateDisconnected = 3,
    };

    // Why a session ended before its time.
    enum class Failure
    {
        None,
        // A frame broke the protocol: too large, failed to open, or not ours at all.
        Broken,
        // The user here said the codes differ.
        CodeRefusedHere,
        // The user on the other side said the codes differ.
        CodeRefusedByPeer,
        // The other side did not accept this one.
        DeclinedByPeer,
        // The peer sent nothing, not even its heartbeat, for kSilenceLimitMs.
        Silent,
    };

    // The largest frame on the wire, and the largest packet that fits one sealed.
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024 + 1024;
    static qint64 maxPacketBytes();
    // How often a side with the heartbeat on says it is there, and how long its peer waits
    // before it gives up on it.
    static constexpr int kHeartbeatIntervalMs = 1000;
    static constexpr int kSilenceLimitMs = 6000;
    // The size of a heartbeat's frame without its length (a relay between two peers can tell
    // them by it once the codes are confirmed).
    static qint64 heartbeatFrameBytes();

    // The name announced and shown to the peer.
    explicit PeerSession(QString displayName, QObject* parent = nullptr);
    ~PeerSession() override;

    // "ZembrikSync": what announcements and handshakes carry.
    [[nodiscard]] static QString sessionId();

    // Starts accepting peers on the port (0: any free one) of the address.
    [[nodiscard]] bool listen(const QHostAddress& address = QHostAddress::Any, quint16 port = 0);
    // Accepts peers on `preferred`, or on the next free port above it when another program
    // holds it, so that a firewall rule for a known port keeps working; any free port when the
    // whole range is taken, and when `preferred` is 0.
    [[nodiscard]] bool listenFrom(quint16 preferred,
                                  const QHostAddress& address = QHostAddress::Any);
    [[nodiscard]] quint16 serverPort() const;
    void stopListening();

    // Announces this side every second to `target` on the discovery port and reports peers
    // announcing themselves there.
    [[nodiscard]] bool startDiscovery(quint16 discoveryPort,
                                      const QHostAddress& target = QHostAddress::Broadcast);
    void stopDiscovery();

    // Asks the peer for a session.
    void connectToPeer(const QString& host, quint16 port);
    // The answer to peerRequest(); a rejected peer is told so before the line closes.
    void acceptPeer();
    void rejectPeer();
    // The user's answer to the code shown; false tells the peer and ends the session.
    void confirmCode(bool same);
    // Why the last session failed; None while it has not.
    [[nodiscard]] Failure failure() const { return m_failure; }

    [[nodiscard]] QString peerName() const { return m_peerName; }
    [[nodiscard]] QString code() const { return m_code; }
    // Connected and confirmed on both sides, and not closed since.
    [[nodiscard]] bool isAvailable() const;
    // Seals the packet and sends it; false when the session is not available or the packet
    // is larger than a frame.
    [[nodiscard]] bool sendData(const QByteArray& packet);
    // Ends the session (the peer sees it end too). Listening goes on.
    void disconnectFromAllPeers();
    // The connecting side gives up waiting for the other side to accept it: the line closes
    // and the session is ready to connect again; nothing is reported as a failure.
    void cancelConnect();
    // Whether this side asked a peer for a session and waits for its answer.
    [[nodiscard]] bool isAwaitingAcceptance() const;

    // From now on both sides seal a heartbeat every kHeartbeatIntervalMs, and silence from the
    // peer for kSilenceLimitMs ends the session. Only once the peer is known to answer
    // heartbeats: an older peer takes the frame for a broken one.
    void startHeartbeat();
    // Bytes handed to the line and not yet taken by the system; bytesSent() tells when some
    // were, so a sender can keep a bounded amount in flight.
    [[nodiscard]] qint64 pendingBytes() const;
    // Tests: a sealed frame of any size, as a hostile peer would send it.
    bool sendUncheckedFrameForTesting(const QByteArray& packet);

signals:
    void peerFound(const QString& name, const QString& host, quint16 port);
    // Someone asks for a session; answer with acceptPeer() or rejectPeer().
    void peerRequest(const QString& name);
    // Both sides now show this code.
    void codeReady(const QString& code);
    void stateChanged(int state);
    void dataReceived(const QByteArray& packet);
    void bytesSent();
    // Why the session ended badly: a broken or oversized frame, a refused peer or code;
    // failure() tells which.
    void sessionFailed(const QString& reason);

private:
    enum class Phase
    {
        Idle,
        AwaitingHello,
        AwaitingAccept,
        AwaitingReply,
        AwaitingHeader,
        Confirming,
        Open,
        Closed,
    };

    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void onDatagrams();
    void announce();
    void adoptSocket(QTcpSocket* socket);
    void handleFrame(const QByteArray& frame);
    void handleHello(const QByteArray& frame);
    void handleReply(const QByteArray& frame);
    void handleHeader(const QByteArray& frame);
    void handleSealed(const QByteArray& frame);
    [[nodiscard]] QByteArray helloFrame() const;
    [[nodiscard]] bool deriveKeys(bool asClient, const QByteArray& clientHello,
                                  const QByteArray& serverHello);
    void writeFrame(const QByteArray& frame);
    [[nodiscard]] bool sendSealed(char kind, const QByteArray& body, bool unchecked);
    void checkOpen();
    void heartbeat();
    void fail(const QString& reason, Failure failure = Failure::Broken);
    void closeSocket();
    void wipeKeys();

    struct Crypto;

    QString m_displayName;
    QString m_peerName;
    QString m_code;
    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_socket;
    QUdpSocket* m_discovery = nullptr;
    QTimer* m_announceTimer = nullptr;
    QTimer* m_heartbeatTimer = nullptr;
    // Since the peer was last heard of; restarted by every byte that arrives.
    QElapsedTimer m_lastHeard;
    QHostAddress m_discoveryTarget;
    quint16 m_discoveryPort = 0;
    QByteArray m_instanceNonce;
    QByteArray m_buffer;
    QByteArray m_peerHello;
    Phase m_phase = Phase::Idle;
    Failure m_failure = Failure::None;
    bool m_isClient = false;
    bool m_localConfirmed = false;
    bool m_remoteConfirmed = false;
    std::unique_ptr<Crypto> m_crypto;
};

} // namespace dorvask
