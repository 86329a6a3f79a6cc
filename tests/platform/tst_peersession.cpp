/*
 * Runs PeerSession objects against each other over loopback in one process: connecting, comparing
 * the code, confirming it on both sides, exchanging packets, and the ways a session fails or ends.
 * Signal spies record what each side reports, and the QTRY macros keep the event loop turning
 * until the expected number of signals has come in. A spy has to exist before the call that sets
 * off its signal, or the signal is missed. Two tests put a Proxy between the sides to watch or
 * change the bytes on the way.
 */
#include "platform/PeerSession.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// Milliseconds, as an upper bound: a QTRY check ends as soon as its condition holds, so only a
// failing test waits the full minute.
constexpr int kTimeout = 60000;

// Passes bytes between a client and a server on loopback, keeps a copy of everything it saw
// and, when asked, changes one byte of the next chunk from the client.
class Proxy : public QObject
{
public:
    explicit Proxy(quint16 targetPort)
        : m_targetPort(targetPort)
    {
        // No port is given, so the system picks a free one, which port() reports.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        // Each new connection replaces both socket pointers, so a proxy serves one client at a
        // time.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            m_target = new QTcpSocket(this);
            m_target->connectToHost(QHostAddress::LocalHost, m_targetPort);
            connect(m_client, &QTcpSocket::readyRead, this, [this] { forwardFromClient(); });
            connect(m_target, &QTcpSocket::readyRead, this, [this] {
                const QByteArray data = m_target->readAll();
                wire += data;
                m_client->write(data);
            });
            // The client may send before the connection to the target stands. Those bytes wait in
            // the client's socket, and this call passes them on once the target is connected;
            // without it they would stay there until the client sent more.
            connect(m_target, &QTcpSocket::connected, this, [this] { forwardFromClient(); });
            // A side that hangs up hangs up on the other side too.
            connect(m_target, &QTcpSocket::disconnected, m_client, &QTcpSocket::disconnectFromHost);
            connect(m_client, &QTcpSocket::disconnected, m_target, &QTcpSocket::disconnectFromHost);
        });
    }

    // The guest connects to this port in place of the host's own.
    quint16 port() const { return m_server.serverPort(); }

    // Both directions in one buffer, in the order they were read. A changed chunk is kept in its
    // changed form.
    QByteArray wire;
    // Works once: the next chunk that is forwarded from the client clears it again.
    bool flipNext = false;

private:
    void forwardFromClient()
    {
        if (m_target->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray data = m_client->readAll();
        // The call made on connecting may find nothing to forward, and the index of the last byte
        // below needs at least one.
        if (data.isEmpty())
            return;
        if (flipNext) {
            // Flips one bit in the last byte, so 0x11 becomes 0x51. The length stays the same and
            // only the content is wrong.
            data[data.size() - 1] = char(data.at(data.size() - 1) ^ 0x40);
            flipNext = false;
        }
        wire += data;
        m_target->write(data);
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    // Owned by m_server, as the socket of a pending connection is its child; m_target is a child
    // of the proxy. Neither is deleted by hand.
    QTcpSocket* m_client = nullptr;
    QTcpSocket* m_target = nullptr;
};

// A listening side and a connecting side; the listener accepts every peer.
struct Pair
{
    Pair()
        : host(std::make_unique<PeerSession>("host"))
        , guest(std::make_unique<PeerSession>("guest"))
    {
        // The lambda holds the address of this Pair, so a Pair has to stay where it was made and
        // must not be moved.
        QObject::connect(host.get(), &PeerSession::peerRequest, host.get(),
                         [this] { host->acceptPeer(); });
    }

    // Has to succeed before host->serverPort() is handed to the guest or to a proxy.
    bool listen() { return host->listen(QHostAddress::LocalHost); }

    std::unique_ptr<PeerSession> host;
    std::unique_ptr<PeerSession> guest;
};

} // namespace

// Each test makes its own sessions and takes its ports from the system, so no test relies on what
// another one left behind.
class PeerSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void confirmedPeersExchangePackets();
    void refusedCodeOpensNoSession_data();
    void refusedCodeOpensNoSession();
    void rejectedPeerSeesNoSession();
    void relayShowsEachSideAnotherCode();
    void changedByteEndsTheSession();
    void oversizedFrameEndsTheSession();
    void wireCarriesNoPlainText();
    void announcementsFindThePeer();
    void takenPortGivesTheNextFreeOne();
};

// Follows a whole session: both sides show the same code, both confirm it, packets go both ways,
// and the guest leaves. The signal counts are compared exactly, so an extra or repeated signal
// that has arrived by then fails the test too.
void PeerSessionTest::confirmedPeersExchangePackets()
{
    Pair p;
    QVERIFY(p.listen());
    QSignalSpy hostCode(p.host.get(), &PeerSession::codeReady);
    QSignalSpy guestCode(p.guest.get(), &PeerSession::codeReady);
    QSignalSpy hostState(p.host.get(), &PeerSession::stateChanged);
    QSignalSpy guestState(p.guest.get(), &PeerSession::stateChanged);
    QSignalSpy hostData(p.host.get(), &PeerSession::dataReceived);
    QSignalSpy guestData(p.guest.get(), &PeerSession::dataReceived);

    p.guest->connectToPeer("127.0.0.1", p.host->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(guestCode.size(), 1, kTimeout);
    QCOMPARE(hostCode.first().first().toString(), guestCode.first().first().toString());
    QCOMPARE(p.host->code().size(), 6);
    QCOMPARE(p.host->peerName(), QString("guest"));
    QCOMPARE(p.guest->peerName(), QString("host"));
    // Nothing goes before both users confirmed.
    QVERIFY(!p.guest->sendData("early"));
    p.host->confirmCode(true);
    p.guest->confirmCode(true);
    // One state change on each side, and on the host it is the connected one: the exchange of
    // names and codes before it reports no state.
    QTRY_COMPARE_WITH_TIMEOUT(hostState.size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(guestState.size(), 1, kTimeout);
    QCOMPARE(hostState.first().first().toInt(), int(PeerSession::StateConnected));
    QVERIFY(p.host->isAvailable() && p.guest->isAvailable());

    // The largest packet that may be sent. It must arrive whole, while one byte more is refused by
    // sendData() itself and never counts among the host's two packets.
    const QByteArray big(int(PeerSession::maxPacketBytes()), 'b');
    QVERIFY(p.guest->sendData("first"));
    QVERIFY(p.guest->sendData(big));
    QVERIFY(!p.guest->sendData(big + 'x'));
    QVERIFY(p.host->sendData("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(hostData.size(), 2, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(guestData.size(), 1, kTimeout);
    QCOMPARE(hostData.at(0).first().toByteArray(), QByteArray("first"));
    QCOMPARE(hostData.at(1).first().toByteArray(), big);
    QCOMPARE(guestData.at(0).first().toByteArray(), QByteArray("answer"));

    // Only the guest hangs up. The host has to notice by itself and report its second state
    // change.
    p.guest->disconnectFromAllPeers();
    QTRY_COMPARE_WITH_TIMEOUT(hostState.size(), 2, kTimeout);
    QCOMPARE(hostState.last().first().toInt(), int(PeerSession::StateDisconnected));
    QVERIFY(!p.host->isAvailable());
}

void PeerSessionTest::refusedCodeOpensNoSession_data()
{
    // The column name and type must match the QFETCH in the test. The two rows swap the roles, so
    // a refusal is tried from the listening and from the connecting side.
    QTest::addColumn<bool>("hostRefuses");
    QTest::newRow("host refuses") << true;
    QTest::newRow("guest refuses") << false;
}

void PeerSessionTest::refusedCodeOpensNoSession()
{
    QFETCH(bool, hostRefuses);
    Pair p;
    QVERIFY(p.listen());
    QSignalSpy hostCode(p.host.get(), &PeerSession::codeReady);
    QSignalSpy guestCode(p.guest.get(), &PeerSession::codeReady);
    QSignalSpy hostState(p.host.get(), &PeerSession::stateChanged);
    QSignalSpy guestState(p.guest.get(), &PeerSession::stateChanged);
    p.guest->connectToPeer("127.0.0.1", p.host->serverPort());
    // The sum reaches 2 when each side has reported its code once.
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size() + guestCode.size(), 2, kTimeout);
    PeerSession& refusing = hostRefuses ? *p.host : *p.guest;
    PeerSession& other = hostRefuses ? *p.guest : *p.host;
    QSignalSpy otherState(&other, &PeerSession::stateChanged);
    QSignalSpy otherFailed(&other, &PeerSession::sessionFailed);
    // The side that agrees does so first, so the refusal has to undo a confirmation that was
    // already given.
    other.confirmCode(true);
    refusing.confirmCode(false);
    // Both learn why: one refused, the other was refused.
    QTRY_COMPARE_WITH_TIMEOUT(otherFailed.size(), 1, kTimeout);
    QCOMPARE(other.failure(), PeerSession::Failure::CodeRefusedByPeer);
    QCOMPARE(refusing.failure(), PeerSession::Failure::CodeRefusedHere);
    // A session that was never opened reports no state at all, neither connected nor disconnected;
    // the failure signal is the only news.
    QCOMPARE(otherState.size(), 0);
    QVERIFY(!p.host->isAvailable() && !p.guest->isAvailable());
}

void PeerSessionTest::rejectedPeerSeesNoSession()
{
    PeerSession host("host");
    PeerSession guest("guest");
    QVERIFY(host.listen(QHostAddress::LocalHost));
    // The host turns the peer away at the request, before any code is shown, which is why the
    // guest's code spy must stay empty at the end.
    connect(&host, &PeerSession::peerRequest, &host, [&] { host.rejectPeer(); });
    QSignalSpy guestFailed(&guest, &PeerSession::sessionFailed);
    QSignalSpy guestCode(&guest, &PeerSession::codeReady);
    guest.connectToPeer("127.0.0.1", host.serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(guestFailed.size(), 1, kTimeout);
    QCOMPARE(guest.failure(), PeerSession::Failure::DeclinedByPeer);
    QCOMPARE(guestCode.size(), 0);
}

void PeerSessionTest::relayShowsEachSideAnotherCode()
{
    // The relay answers the guest as a host and calls the real host as a guest, holding a
    // key exchange with each.
    PeerSession host("host");
    PeerSession relayFront("host");
    PeerSession relayBack("guest");
    PeerSession guest("guest");
    QVERIFY(host.listen(QHostAddress::LocalHost));
    QVERIFY(relayFront.listen(QHostAddress::LocalHost));
    // The host and the front of the relay both accept, so that each exchange gets as far as its
    // code.
    connect(&host, &PeerSession::peerRequest, &host, [&] { host.acceptPeer(); });
    connect(&relayFront, &PeerSession::peerRequest, &relayFront, [&] { relayFront.acceptPeer(); });
    QSignalSpy hostCode(&host, &PeerSession::codeReady);
    QSignalSpy guestCode(&guest, &PeerSession::codeReady);
    relayBack.connectToPeer("127.0.0.1", host.serverPort());
    guest.connectToPeer("127.0.0.1", relayFront.serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(guestCode.size(), 1, kTimeout);
    // Each code belongs to one key exchange. The guest shares its code with the front of the relay
    // and the host with the back, so the two users see different codes when they compare them.
    QVERIFY(host.code() != guest.code());
    QCOMPARE(guest.code(), relayFront.code());
    QCOMPARE(host.code(), relayBack.code());
}

void PeerSessionTest::changedByteEndsTheSession()
{
    Pair p;
    QVERIFY(p.listen());
    // Made after listen(), because it needs the host's port, and given to the guest as the address
    // to call.
    Proxy proxy(p.host->serverPort());
    QSignalSpy hostCode(p.host.get(), &PeerSession::codeReady);
    QSignalSpy guestCode(p.guest.get(), &PeerSession::codeReady);
    QSignalSpy hostState(p.host.get(), &PeerSession::stateChanged);
    QSignalSpy guestState(p.guest.get(), &PeerSession::stateChanged);
    QSignalSpy hostFailed(p.host.get(), &PeerSession::sessionFailed);
    QSignalSpy hostData(p.host.get(), &PeerSession::dataReceived);
    p.guest->connectToPeer("127.0.0.1", proxy.port());
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size() + guestCode.size(), 2, kTimeout);
    p.host->confirmCode(true);
    p.guest->confirmCode(true);
    QTRY_COMPARE_WITH_TIMEOUT(hostState.size() + guestState.size(), 2, kTimeout);

    // Set only when both sides are connected, so that the change is meant for the packet and not
    // for the key exchange.
    proxy.flipNext = true;
    QVERIFY(p.guest->sendData("payload"));
    QTRY_COMPARE_WITH_TIMEOUT(hostFailed.size(), 1, kTimeout);
    // The damaged packet must not be delivered in any form: the host reports a failure in place of
    // data.
    QCOMPARE(hostData.size(), 0);
    QVERIFY(!p.host->isAvailable());
    // The sender sees the session end.
    QTRY_VERIFY_WITH_TIMEOUT(!p.guest->isAvailable(), kTimeout);
}

void PeerSessionTest::oversizedFrameEndsTheSession()
{
    Pair p;
    QVERIFY(p.listen());
    QSignalSpy hostCode(p.host.get(), &PeerSession::codeReady);
    QSignalSpy guestCode(p.guest.get(), &PeerSession::codeReady);
    QSignalSpy hostState(p.host.get(), &PeerSession::stateChanged);
    QSignalSpy guestState(p.guest.get(), &PeerSession::stateChanged);
    QSignalSpy hostFailed(p.host.get(), &PeerSession::sessionFailed);
    QSignalSpy hostData(p.host.get(), &PeerSession::dataReceived);
    p.guest->connectToPeer("127.0.0.1", p.host->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size() + guestCode.size(), 2, kTimeout);
    p.host->confirmCode(true);
    p.guest->confirmCode(true);
    QTRY_COMPARE_WITH_TIMEOUT(hostState.size() + guestState.size(), 2, kTimeout);
    // sendData() refuses a packet that is too long, so the receiver's own limit can be reached
    // only by this call, which goes round the sender's check.
    QVERIFY(
        p.guest->sendUncheckedFrameForTesting(QByteArray(int(PeerSession::kMaxFrameBytes), 'm')));
    QTRY_COMPARE_WITH_TIMEOUT(hostFailed.size(), 1, kTimeout);
    // The first argument of sessionFailed is the reason. It shows that the size ended the session
    // and not some other error.
    QCOMPARE(hostFailed.first().first().toString(), QString("oversized frame"));
    QCOMPARE(hostData.size(), 0);
}

void PeerSessionTest::wireCarriesNoPlainText()
{
    Pair p;
    QVERIFY(p.listen());
    Proxy proxy(p.host->serverPort());
    QSignalSpy hostCode(p.host.get(), &PeerSession::codeReady);
    QSignalSpy guestCode(p.guest.get(), &PeerSession::codeReady);
    QSignalSpy hostState(p.host.get(), &PeerSession::stateChanged);
    QSignalSpy guestState(p.guest.get(), &PeerSession::stateChanged);
    QSignalSpy hostData(p.host.get(), &PeerSession::dataReceived);
    p.guest->connectToPeer("127.0.0.1", proxy.port());
    QTRY_COMPARE_WITH_TIMEOUT(hostCode.size() + guestCode.size(), 2, kTimeout);
    p.host->confirmCode(true);
    p.guest->confirmCode(true);
    QTRY_COMPARE_WITH_TIMEOUT(hostState.size() + guestState.size(), 2, kTimeout);
    const QByteArray secret = "Hemlock Grocers of Varnby";
    QVERIFY(p.guest->sendData(secret));
    // Waits for the text to arrive intact first. Otherwise the searches below would also pass on a
    // wire that had carried nothing yet.
    QTRY_COMPARE_WITH_TIMEOUT(hostData.size(), 1, kTimeout);
    QCOMPARE(hostData.first().first().toByteArray(), secret);
    QVERIFY(!proxy.wire.contains(secret));
    // The proxy mixes both directions in one buffer, so the full text could be split by bytes from
    // the other side; a single word is more likely to stay in one piece.
    QVERIFY(!proxy.wire.contains("Hemlock"));
}

void PeerSessionTest::announcementsFindThePeer()
{
    // Announcements go to loopback here; the program sends them to the local network.
    PeerSession first("first");
    PeerSession second("second");
    // Both sessions listen before discovery starts, so that each has a TCP port to announce.
    QVERIFY(first.listen(QHostAddress::LocalHost));
    QVERIFY(second.listen(QHostAddress::LocalHost));
    // Borrows a free port number from the system and gives it back, so that both sessions can then
    // use the same one for discovery.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 discoveryPort = probe.localPort();
    probe.close();
    QSignalSpy foundByFirst(&first, &PeerSession::peerFound);
    QSignalSpy foundBySecond(&second, &PeerSession::peerFound);
    QVERIFY(first.startDiscovery(discoveryPort, QHostAddress::LocalHost));
    QVERIFY(second.startDiscovery(discoveryPort, QHostAddress::LocalHost));
    // Loopback hands a datagram to one of the two sockets on the port; either way each side
    // ignores its own announcements and reports the other's.
    QTRY_VERIFY_WITH_TIMEOUT(!foundByFirst.isEmpty() || !foundBySecond.isEmpty(), kTimeout);
    // One finding is enough. Argument 0 is the peer's name and argument 2 the port it listens on
    // for sessions, not the discovery port.
    if (!foundByFirst.isEmpty()) {
        QCOMPARE(foundByFirst.first().at(0).toString(), QString("second"));
        QCOMPARE(foundByFirst.first().at(2).value<quint16>(), second.serverPort());
    } else {
        QCOMPARE(foundBySecond.first().at(0).toString(), QString("first"));
        QCOMPARE(foundBySecond.first().at(2).value<quint16>(), first.serverPort());
    }
}

void PeerSessionTest::takenPortGivesTheNextFreeOne()
{
    // Another program holds the port the user opened in the firewall.
    QTcpServer holder;
    // Held on all addresses, with a number chosen by the system, so the test does not depend on a
    // certain port being free.
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    const quint16 taken = holder.serverPort();
    PeerSession session("session");
    QVERIFY(session.listenFrom(taken));
    QVERIFY(session.serverPort() > taken);
    // If 50000 is taken, a port from 50001 to 50020 is accepted here.
    QVERIFY(session.serverPort() <= taken + 20);
    // Both the first session and the holder let go of their ports before the next attempt, which
    // must then get exactly the port it asks for.
    session.stopListening();
    holder.close();
    // Once it is free again, the session takes that port itself.
    PeerSession again("again");
    QVERIFY(again.listenFrom(taken));
    QCOMPARE(again.serverPort(), taken);
}

// Starts a core application without a GUI, which gives the sockets and the waits above their event
// loop.
QTEST_GUILESS_MAIN(PeerSessionTest)
#include "tst_peersession.moc"
