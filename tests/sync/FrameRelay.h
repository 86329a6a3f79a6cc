#pragma once

#include "platform/PeerSession.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <functional>

namespace dorvask::test {

// A cable between two peers that the test can cut: it passes every byte on unchanged (the
// session stays sealed end to end, so both screens show the same code) and counts the frames
// the caller sends, so a test can end the connection at a chosen frame of the protocol. The
// heartbeats, which come as the clock wills once the codes are confirmed, pass uncounted.
class FrameRelay
{
public:
    enum class Cut
    {
        // Pass the frame on.
        None,
        // Both connections drop before the frame leaves, as when the caller's machine dies.
        Before,
        // Half the frame goes on, then both connections close.
        Inside,
    };

    explicit FrameRelay(quint16 targetPort)
        : m_targetPort(targetPort)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                         [this] { onConnection(); });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Asked for each whole frame of the caller, numbered from 0 (its hello).
    std::function<Cut(int index)> rule;
    // Whole frames of the caller passed on so far.
    int frames = 0;
    bool cut = false;

private:
    // The caller's code confirmation: a frame of a heartbeat's size, before any heartbeat.
    static constexpr int kConfirmFrame = 2;

    void onConnection()
    {
        QTcpSocket* incoming = m_server.nextPendingConnection();
        if (incoming == nullptr || m_in) {
            if (incoming != nullptr)
                incoming->abort();
            return;
        }
        m_in = incoming;
        m_out = new QTcpSocket(&m_server);
        QObject::connect(m_out, &QTcpSocket::connected, m_out, [this] {
            m_out->write(m_pending);
            m_pending.clear();
        });
        QObject::connect(m_out, &QTcpSocket::readyRead, m_out, [this] {
            if (!cut && m_in)
                m_in->write(m_out->readAll());
        });
        QObject::connect(m_in, &QTcpSocket::readyRead, m_in, [this] { fromCaller(); });
        QObject::connect(m_out, &QTcpSocket::disconnected, m_out, [this] { close(false); });
        QObject::connect(m_in, &QTcpSocket::disconnected, m_in, [this] { close(false); });
        m_out->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }

    void send(const QByteArray& bytes)
    {
        if (m_out->state() == QAbstractSocket::ConnectedState)
            m_out->write(bytes);
        else
            m_pending.append(bytes);
    }

    void fromCaller()
    {
        m_buffer.append(m_in->readAll());
        while (!cut && m_buffer.size() >= 4) {
            const qsizetype length = qsizetype(qFromBigEndian<quint32>(m_buffer.constData()));
            if (m_buffer.size() < 4 + length)
                return;
            const QByteArray frame = m_buffer.left(4 + length);
            m_buffer.remove(0, 4 + length);
            if (frames > kConfirmFrame && length == PeerSession::heartbeatFrameBytes()) {
                send(frame);
                continue;
            }
            const Cut what = rule ? rule(frames) : Cut::None;
            if (what == Cut::Before) {
                close(true);
                return;
            }
            if (what == Cut::Inside) {
                send(frame.left(frame.size() / 2));
                close(false);
                return;
            }
            send(frame);
            ++frames;
        }
    }

    void close(bool hard)
    {
        if (cut)
            return;
        cut = true;
        for (QTcpSocket* socket : {m_in.data(), m_out.data()}) {
            if (socket == nullptr)
                continue;
            if (hard)
                socket->abort();
            else
                socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    QPointer<QTcpSocket> m_in;
    QPointer<QTcpSocket> m_out;
    QByteArray m_buffer;
    QByteArray m_pending;
};

} // namespace dorvask::test
