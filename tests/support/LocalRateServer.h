#pragma once

// Header only: the test support library does not link the network module, the tests that
// include this do.

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace dorvask::test {

// A self-signed certificate for 127.0.0.1 made by the openssl tool in folder; both stay null
// when the tool is missing, so a test can skip. Fails the calling test when the tool fails.
inline void makeLoopbackCertificate(const QTemporaryDir& folder, QSslCertificate& certificate,
                                    QSslKey& key)
{
    QVERIFY(folder.isValid());
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return;
    const QString certPath = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    QProcess process;
    process.start(openssl,
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const auto certificates = QSslCertificate::fromPath(certPath);
    QCOMPARE(certificates.size(), 1);
    certificate = certificates.first();
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    key = QSslKey(&keyFile, QSsl::Rsa);
    QVERIFY(!key.isNull());
}

// The rate service on loopback over TLS: answers every GET with `answer` and `status`, and
// records the request line of each.
class LocalRateServer : public QObject
{
public:
    QByteArray answer = QByteArrayLiteral("EUR=0.5");
    int status = 200;
    QStringList requests;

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
        return m_server.listen(QHostAddress::LocalHost);
    }

    [[nodiscard]] QString address() const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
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
            requests.append(QString::fromLatin1(buffer.left(buffer.indexOf("\r\n"))));
            m_buffers.remove(socket);
            socket->write("HTTP/1.1 " + QByteArray::number(status) +
                          " Answer\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" +
                          answer);
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace dorvask::test
