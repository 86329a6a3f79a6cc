/*
 * Plays an HTTPS server inside the test's own event loop. start() installs the certificate and
 * listens; each connection then goes to serve(), which gathers bytes per socket until a request is
 * whole, records it, takes a reply and writes it at once or after a delay. The work runs on
 * signals and timers, so the thread must keep its event loop running. Plan a reply before its
 * request arrives, as it is taken at that moment.
 */
#pragma once

// Header only, like LocalRateServer.h: the tests that include this link the network module.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

namespace dorvask::test {

// A bank's OFX server on loopback over TLS. Reads each POST whole (by its Content-Length),
// records it, and answers with the next planned reply, or the default reply once none is left.
class LocalOfxServer : public QObject
{
public:
    // stall wins over the other fields, and a non-empty location over status and body.
    struct Reply
    {
        QByteArray body;
        int status = 200;
        // Never answers; the connection stays open.
        bool stall = false;
        // Answers 302 with this Location.
        QByteArray location;
        // Answers this long after the request arrived.
        int delayMs = 0;
    };

    struct Request
    {
        QByteArray requestLine;
        QByteArray headers;
        QByteArray body;
    };

    Reply defaultReply;
    QList<Reply> replies;
    QList<Request> requests;
    // "received <n>" and "answered <n>", in the order they happened.
    QStringList events;

    // A reply whose body is the fixture file.
    [[nodiscard]] static Reply fixture(const QString& path)
    {
        QFile file(path);
        Reply reply;
        // A file that cannot be opened leaves an empty body with status 200.
        if (file.open(QIODevice::ReadOnly))
            reply.body = file.readAll();
        return reply;
    }

    [[nodiscard]] static Reply redirect(const QString& location)
    {
        Reply reply;
        reply.location = location.toLatin1();
        return reply;
    }

    [[nodiscard]] static Reply stalled()
    {
        Reply reply;
        reply.stall = true;
        return reply;
    }

    [[nodiscard]] bool start(const QSslCertificate& certificate, const QSslKey& key)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // With no port given the system picks a free one, so port() and address() are usable only
        // after this succeeds.
        return m_server.listen(QHostAddress::LocalHost);
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString address(const QString& path = QStringLiteral("/ofx")) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
    }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may come in several pieces, so the bytes of earlier calls wait here.
            QByteArray& buffer = m_buffers[socket];
            buffer += socket->readAll();
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray head = buffer.left(headerEnd);
            // Stays 0 without a Content-Length line, and the request then ends with its headers.
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The 4 counts the line breaks that end the headers: with headerEnd at 200 and a
            // length of 50, the request is whole at 254 bytes.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            Request request;
            request.requestLine = head.left(head.indexOf("\r\n"));
            request.headers = head;
            request.body = buffer.mid(headerEnd + 4, length);
            // buffer refers into the hash and is dead after this, so the body is taken out first.
            m_buffers.remove(socket);
            requests.append(request);
            const qsizetype number = requests.size();
            events.append(QStringLiteral("received %1").arg(number));
            // Taken on arrival, so a delay does not change which request gets which reply. If the
            // first of two waits 200 ms and the second does not, events can read received 1,
            // received 2, answered 2, answered 1.
            const Reply reply = replies.isEmpty() ? defaultReply : replies.takeFirst();
            if (reply.stall)
                return;
            // The client may hang up during the delay, which deletes the socket; the answer is
            // then dropped and no answered event appears.
            QPointer<QTcpSocket> alive(socket);
            const auto answer = [this, alive, reply, number] {
                if (alive.isNull())
                    return;
                QByteArray response;
                if (!reply.location.isEmpty()) {
                    response = "HTTP/1.1 302 Found\r\nLocation: " + reply.location +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                } else {
                    response = "HTTP/1.1 " + QByteArray::number(reply.status) +
                               " Answer\r\nContent-Type: application/x-ofx\r\nContent-Length: " +
                               QByteArray::number(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
                }
                events.append(QStringLiteral("answered %1").arg(number));
                alive->write(response);
                // Closes only after the written bytes have gone out.
                alive->disconnectFromHost();
            };
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, this, answer);
            else
                answer();
        });
    }

    QSslServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace dorvask::test
