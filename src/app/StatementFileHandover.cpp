#include "app/StatementFileHandover.h"

#include "foundation/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace dorvask {

namespace {

constexpr char kAcknowledgement[] = "OK\n";

} // namespace

StatementFileHandover::StatementFileHandover(const QString& documentsFolder, QObject* parent)
    : QObject(parent)
    , m_documentsFolder(documentsFolder)
{}

StatementFileHandover::~StatementFileHandover() = default;

QString StatementFileHandover::statementFileArgument(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--documents")) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        return QFileInfo(argument).absoluteFilePath();
    }
    return {};
}

QString StatementFileHandover::serverName(const QString& documentsFolder)
{
    const QByteArray folderHash =
        QCryptographicHash::hash(QDir(documentsFolder).absolutePath().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString name = QStringLiteral("dorvask-%1-%2")
                             .arg(static_cast<qulonglong>(::getuid()))
                             .arg(QString::fromLatin1(folderHash));
    // The user's own runtime folder, which nobody else may enter: a name in the shared temporary
    // folder could be taken first by another user, who would then be handed this user's files.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

bool StatementFileHandover::sendToRunningProgram(const QString& path,
                                                 const QString& documentsFolder, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    return sendLine(path.toUtf8(), documentsFolder, timeoutMs);
}

bool StatementFileHandover::bringRunningProgramForward(const QString& documentsFolder,
                                                       int timeoutMs)
{
    return sendLine(QByteArray(), documentsFolder, timeoutMs);
}

bool StatementFileHandover::sendLine(const QByteArray& line, const QString& documentsFolder,
                                     int timeoutMs)
{
    const QByteArray message = line + '\n';
    if (message.size() > kMaxPathBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName(documentsFolder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers once it has the whole path.
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof(kAcknowledgement) - 1)) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith(kAcknowledgement);
}

bool StatementFileHandover::listen()
{
    if (isListening())
        return true;
    const QString name = serverName(m_documentsFolder);
    // Asked before listening: with access options Qt puts its socket in place over any socket
    // of that name, so a program that still runs would silently lose its hand-overs.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // A socket file without a program behind it is what a crash leaves.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            logMessage(QStringLiteral("No statement hand-over: %1").arg(server->errorString()));
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &StatementFileHandover::acceptConnection);
    m_server = server;
    return true;
}

bool StatementFileHandover::isListening() const
{
    return m_server && m_server->isListening();
}

void StatementFileHandover::acceptConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            return;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readPath(socket); });
        if (socket->bytesAvailable() > 0)
            readPath(socket);
    }
}

void StatementFileHandover::readPath(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // A sender that never ends its line is cut off before it fills the memory.
        if (socket->bytesAvailable() > kMaxPathBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxPathBytes + 1);
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    const QString path = QString::fromUtf8(line).trimmed();
    if (path.isEmpty())
        emit activationRequested();
    else
        emit fileHandedOver(path);
}

} // namespace dorvask
