#include "DeviceSyncBench.h"

#include "BenchProfile.h"
#include "logic/SyncLogic.h"
#include "platform/PeerSession.h"
#include "schema/DatabaseProvider.h"
#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSyncRegistry.h"
#include "sync/MessageSync.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace dorvask::bench {

namespace {

using SentFile = std::pair<QString, QByteArray>;

// How long one transfer may take before the benchmark gives up on it.
constexpr int kTransferLimitMs = 30 * 60 * 1000;

// The open profile's payload logic, with every stored item journalled as a first device sync
// finds it.
BluetoothSyncLogic* preparePayload(DatabaseProvider& provider)
{
    auto* journal = provider.logicFor<SyncLogic, Sync>();
    auto* payload =
        journal != nullptr ? dynamic_cast<BluetoothSyncLogic*>(journal->bluetoothLogic()) : nullptr;
    if (payload == nullptr || !journal->fillDatabaseSync())
        return nullptr;
    return payload;
}

QList<SentFile> readFolder(const QString& path)
{
    QList<SentFile> files;
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.append({name, file.readAll()});
    }
    return files;
}

// The floor's reading: every journal row of every table with the item it names.
double readJournalPlainly(const QString& databasePath)
{
    Stopwatch watch;
    sqlite3* db = openRaw(databasePath);
    for (const QString& table : SyncLogic::syncTableNameArray()) {
        const QByteArray sql = "SELECT s.*, t.* FROM `sync` s LEFT JOIN `" + table.toUtf8() +
                               "` t ON t.`primaryKey` = s.`itemId` WHERE s.`tableName` = '" +
                               table.toUtf8() + "' AND s.`syncCount` >= 0";
        benchmark::DoNotOptimize(stepAll(db, sql.constData()));
    }
    sqlite3_close(db);
    return watch.seconds();
}

double writePlainly(const QString& folder, const QList<SentFile>& files)
{
    Stopwatch watch;
    const QDir dir(folder);
    for (const SentFile& sent : files) {
        QFile file(dir.filePath(sent.first));
        if (file.open(QIODevice::WriteOnly))
            benchmark::DoNotOptimize(file.write(sent.second));
    }
    return watch.seconds();
}

QByteArray fileMessage(const QString& name, const QByteArray& bytes, int number, int count)
{
    MessageSync message;
    message.type = MessageSync::MessageTypeFile;
    message.name = name;
    message.fileData = bytes;
    message.number = number;
    message.count = count;
    return message.archiverData().value_or(QByteArray());
}

QByteArray answerMessage(int number)
{
    MessageSync message;
    message.type = MessageSync::MessageTypeFileReceived;
    message.number = number;
    message.count = 1;
    return message.archiverData().value_or(QByteArray());
}

// Runs the loop until `done` is called or the limit passed; false on the limit.
bool runUntil(QEventLoop& loop)
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    limit.start(kTransferLimitMs);
    return loop.exec() == 0;
}

// Two sessions on loopback, accepted and confirmed as two users would.
struct SessionPair
{
    PeerSession receiver{QStringLiteral("receiver")};
    PeerSession sender{QStringLiteral("sender")};

    bool open()
    {
        QObject::connect(&receiver, &PeerSession::peerRequest, &receiver,
                         [this] { receiver.acceptPeer(); });
        for (PeerSession* side : {&receiver, &sender})
            QObject::connect(side, &PeerSession::codeReady, side,
                             [side] { side->confirmCode(true); });
        if (!receiver.listen(QHostAddress::LocalHost))
            return false;
        QEventLoop loop;
        const auto check = [&] {
            if (receiver.isAvailable() && sender.isAvailable())
                loop.exit(0);
        };
        QObject::connect(&receiver, &PeerSession::stateChanged, &loop, check);
        QObject::connect(&sender, &PeerSession::stateChanged, &loop, check);
        sender.connectToPeer(QStringLiteral("127.0.0.1"), receiver.serverPort());
        return runUntil(loop);
    }
};

// The path: each piece read, put in a file message, sealed and sent; the receiver opens and
// decodes it and answers; the answer, decoded, lets the next piece go.
bool sendThroughSessions(SessionPair& pair, const QString& folder, const QStringList& names)
{
    QEventLoop loop;
    int next = 0;
    const QDir dir(folder);
    const auto sendNext = [&] {
        if (next == names.size()) {
            loop.exit(0);
            return;
        }
        QFile file(dir.filePath(names.at(next)));
        const QByteArray bytes =
            file.open(QIODevice::ReadOnly) ? file.read(BluetoothSyncLogic::kPieceSize + 1) : "";
        if (!pair.sender.sendData(fileMessage(names.at(next), bytes, next, int(names.size()))))
            loop.exit(2);
        ++next;
    };
    const QMetaObject::Connection received = QObject::connect(
        &pair.receiver, &PeerSession::dataReceived, &loop, [&](const QByteArray& packet) {
            const MessageSyncPtr message = MessageSync::fromData(packet);
            if (!message || message->type != MessageSync::MessageTypeFile ||
                !pair.receiver.sendData(answerMessage(message->number)))
                loop.exit(3);
        });
    const QMetaObject::Connection answered = QObject::connect(
        &pair.sender, &PeerSession::dataReceived, &loop, [&](const QByteArray& packet) {
            const MessageSyncPtr message = MessageSync::fromData(packet);
            if (!message || message->type != MessageSync::MessageTypeFileReceived ||
                message->number != next - 1) {
                loop.exit(4);
                return;
            }
            sendNext();
        });
    QTimer::singleShot(0, &loop, sendNext);
    const bool done = runUntil(loop);
    QObject::disconnect(received);
    QObject::disconnect(answered);
    return done;
}

QByteArray framed(const QByteArray& body)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(body.size()), length.data());
    return length + body;
}

// Takes one whole frame off the front of the buffer; false until one is there.
bool takePlainFrame(QByteArray& buffer, QByteArray& frame)
{
    if (buffer.size() < 4)
        return false;
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(buffer.constData()));
    if (buffer.size() < 4 + length)
        return false;
    frame = buffer.mid(4, length);
    buffer.remove(0, 4 + length);
    return true;
}

// The floor: the same file messages, already made, as frames over one plain socket, each
// answered by the same answer message before the next goes.
bool sendPlainly(const QList<QByteArray>& messages, const QList<QByteArray>& answers)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    QTcpSocket sender;
    QTcpSocket* receiver = nullptr;
    QEventLoop loop;
    QByteArray senderBuffer;
    QByteArray receiverBuffer;
    int next = 0;
    const auto sendNext = [&] {
        if (next == messages.size()) {
            loop.exit(0);
            return;
        }
        sender.write(framed(messages.at(next)));
        ++next;
    };
    QObject::connect(&server, &QTcpServer::newConnection, &loop, [&] {
        receiver = server.nextPendingConnection();
        QObject::connect(receiver, &QTcpSocket::readyRead, &loop, [&] {
            receiverBuffer.append(receiver->readAll());
            QByteArray frame;
            while (takePlainFrame(receiverBuffer, frame))
                receiver->write(framed(answers.at(next - 1)));
        });
        sendNext();
    });
    QObject::connect(&sender, &QTcpSocket::readyRead, &loop, [&] {
        senderBuffer.append(sender.readAll());
        QByteArray frame;
        while (takePlainFrame(senderBuffer, frame))
            sendNext();
    });
    sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
    return runUntil(loop);
}

} // namespace

void deviceSyncPayload(benchmark::State& state, const QString& documents)
{
    registerDeviceSyncLogics();
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    BluetoothSyncLogic* payload = provider ? preparePayload(*provider) : nullptr;
    QTemporaryDir floorFolder;
    if (payload == nullptr || !floorFolder.isValid()) {
        state.SkipWithError("the profile did not open or was not journalled");
        BenchProfile::close(provider);
        return;
    }
    settle(*provider);
    double pathSeconds = 0;
    double floorSeconds = 0;
    qint64 bytes = 0;
    qsizetype files = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const bool built = payload->archiveDataToSyncCount(0);
        const double took = watch.seconds();
        if (!built) {
            state.SkipWithError("the payload was not written");
            break;
        }
        pathSeconds += took;
        state.SetIterationTime(took);

        const QList<SentFile> written = readFolder(payload->sendPath());
        files = written.size();
        bytes = 0;
        for (const SentFile& file : written)
            bytes += file.second.size();
        floorSeconds += readJournalPlainly(profile.databasePath());
        floorSeconds += writePlainly(floorFolder.path(), written);
        // Both folders are emptied untimed: a session empties its send folder when it ends, so
        // the payload of a real sync starts in an empty one, as the floor does.
        BluetoothSyncLogic::clearPath(floorFolder.path());
        BluetoothSyncLogic::clearPath(payload->sendPath());
    }
    reportFloor(state, pathSeconds, floorSeconds);
    state.counters["files"] = double(files);
    state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
    BluetoothSyncLogic::clearPath(payload->sendPath());
    BenchProfile::close(provider);
}

void deviceSyncTransfer(benchmark::State& state, const QString& documents)
{
    registerDeviceSyncLogics();
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    BluetoothSyncLogic* payload = provider ? preparePayload(*provider) : nullptr;
    if (payload == nullptr || !payload->archiveDataToSyncCount(0)) {
        state.SkipWithError("the payload was not written");
        BenchProfile::close(provider);
        return;
    }
    settle(*provider);
    const QString folder = payload->sendPath();
    const QList<SentFile> files = readFolder(folder);
    QStringList names;
    QList<QByteArray> messages;
    QList<QByteArray> answers;
    for (const SentFile& file : files) {
        names.append(file.first);
        messages.append(
            fileMessage(file.first, file.second, int(messages.size()), int(files.size())));
        answers.append(answerMessage(int(answers.size())));
    }
    SessionPair pair;
    if (!pair.open()) {
        state.SkipWithError("the sessions did not open");
        BenchProfile::close(provider);
        return;
    }
    double pathSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const bool sent = sendThroughSessions(pair, folder, names);
        const double took = watch.seconds();
        if (!sent) {
            state.SkipWithError("the transfer broke off");
            break;
        }
        pathSeconds += took;
        state.SetIterationTime(took);

        Stopwatch raw;
        if (!sendPlainly(messages, answers)) {
            state.SkipWithError("the plain transfer broke off");
            break;
        }
        floorSeconds += raw.seconds();
    }
    reportFloor(state, pathSeconds, floorSeconds);
    state.counters["pieces"] = double(names.size());
    BluetoothSyncLogic::clearPath(folder);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
