#pragma once

// Header only: the test support library does not link the network module, the tests that
// include this do.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace dorvask::test {

// Plain HTTP on loopback that answers each GET by its path: a page set with setPage(), 404
// for any other path, and no answer at all for a path set with hold() (the request stays open
// until the server goes). Records the path of every request.
class LocalWebServer : public QObject
{
public:
    struct Page
    {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("text/html; charset=utf-8");
        QByteArray body;
    };

    QStringList requests;

    void setPage(const QString& path, const QByteArray& body, int status = 200,
                 const QByteArray& contentType = QByteArrayLiteral("text/html; charset=utf-8"))
    {
        m_pages.insert(path, Page{status, contentType, body});
    }
    void hold(const QString& path) { m_held.append(path); }

    [[nodiscard]] bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost);
    }

    [[nodiscard]] QString address(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // An address on loopback where nothing listens: connecting to it is refused.
    [[nodiscard]] static QString refusedAddress()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return {};
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray& buffer = m_buffers[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_buffers.remove(socket);
            const QString path =
                requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            requests.append(path);
            if (m_held.contains(path))
                return;
            const Page page = m_pages.value(path, Page{404, "text/html", "<p>Not here</p>"});
            socket->write("HTTP/1.1 " + QByteArray::number(page.status) +
                          " Answer\r\nContent-Type: " + page.contentType +
                          "\r\nContent-Length: " + QByteArray::number(page.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + page.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QStringList m_held;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace dorvask::test
