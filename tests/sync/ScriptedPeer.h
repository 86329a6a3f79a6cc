#pragma once

#include "foundation/Sha256.h"
#include "platform/PeerSession.h"
#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSync.h"
#include "sync/DeviceSyncStream.h"
#include "sync/MessageSync.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace dorvask::test {

// A peer that speaks the session protocol from a script instead of running a sync: it completes
// the handshake, confirms the code, and answers each kind of message with what the test put in
// its script. It sends what a real peer of ours never would, so the other side's refusals can be
// seen one by one.
class ScriptedPeer
{
public:
    // The peer describes itself with `self` in its device message; it speaks this build's
    // protocol unless `self` names another.
    explicit ScriptedPeer(DeviceSyncPtr self, bool currentProtocol = true)
        : m_self(std::move(self))
    {
        if (currentProtocol)
            m_self->protocolVersion = DeviceSync::kProtocolVersion;
        QObject::connect(&m_session, &PeerSession::codeReady, &m_session,
                         [this] { m_session.confirmCode(true); });
        QObject::connect(&m_session, &PeerSession::stateChanged, &m_session, [this](int state) {
            if (state == PeerSession::StateConnected) {
                opened = true;
                // A peer of ours answers heartbeats; one of the first protocol does not.
                if (m_self->protocolVersion >= DeviceSync::kProtocolVersion)
                    m_session.startHeartbeat();
                (void)sendDeviceInfo(MessageSync::MessageTypeDeviceInfo, m_self);
            } else {
                closed = true;
            }
        });
        QObject::connect(&m_session, &PeerSession::sessionFailed, &m_session,
                         [this] { closed = true; });
        QObject::connect(&m_session, &PeerSession::dataReceived, &m_session,
                         [this](const QByteArray& packet) {
                             if (devicesyncstream::looksLikePacket(packet)) {
                                 ++packets;
                                 return;
                             }
                             const MessageSyncPtr message = MessageSync::fromData(packet);
                             if (!message) {
                                 ++undecodable;
                                 return;
                             }
                             received.append(message->type);
                             const auto step = script.find(message->type);
                             if (step != script.end())
                                 step->second(*message);
                         });
    }

    void connectTo(quint16 port) { m_session.connectToPeer(QStringLiteral("127.0.0.1"), port); }

    bool send(const MessageSync& message)
    {
        const auto data = message.archiverData();
        return data && m_session.sendData(*data);
    }
    bool sendKind(qint32 type)
    {
        MessageSync message;
        message.type = type;
        return send(message);
    }
    bool sendDeviceInfo(qint32 type, const DeviceSyncPtr& record)
    {
        MessageSync message;
        message.type = type;
        message.count = 1;
        message.deviceSync = record;
        return send(message);
    }
    // Kind 3 for every piece, each numbered in the transfer, without waiting for the answers.
    bool sendFiles(const QList<std::pair<QString, QByteArray>>& files)
    {
        for (qsizetype i = 0; i < files.size(); ++i) {
            MessageSync message;
            message.type = MessageSync::MessageTypeFile;
            message.name = files.at(i).first;
            message.fileData = files.at(i).second;
            message.number = qint32(i);
            message.count = qint32(files.size());
            if (!send(message))
                return false;
        }
        return true;
    }

    // Packets of the data, numbered from 0, without any end.
    bool sendPackets(devicesyncstream::PacketType type, const QList<QByteArray>& bodies)
    {
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            if (!m_session.sendData(devicesyncstream::encodePacket(type, quint32(i), bodies.at(i))))
                return false;
        }
        return true;
    }
    // The bytes of a backup as a sender of ours streams them, with the summary that ends them.
    bool sendBackup(const QByteArray& bytes)
    {
        QList<QByteArray> bodies;
        constexpr qsizetype kPiece = 64 * 1024;
        for (qsizetype at = 0; at < bytes.size(); at += kPiece)
            bodies.append(bytes.mid(at, kPiece));
        devicesyncstream::BackupSummary summary;
        summary.size = bytes.size();
        summary.digest = Sha256::hash(bytes);
        MessageSync end;
        end.type = MessageSync::MessageTypeEndOfData;
        end.fileData = summary.encode();
        return sendPackets(devicesyncstream::PacketType::Backup, bodies) && send(end);
    }

    // The usual answer to the other side's device message: a fresh pair record of no count.
    void answerDeviceInfoAsNewPair()
    {
        script[MessageSync::MessageTypeDeviceInfo] = [this](const MessageSync& message) {
            auto reply = std::make_shared<DeviceSync>();
            reply->protocolVersion = m_self->protocolVersion;
            reply->deviceId = message.deviceSync ? message.deviceSync->deviceId : QString();
            (void)sendDeviceInfo(MessageSync::MessageTypeDeviceInfoReply, reply);
        };
    }

    // The pieces a sender of ours cuts a backup file into: 8192 bytes each, and an empty last one
    // when the size is a multiple of it.
    static QList<std::pair<QString, QByteArray>> backupPieces(const QString& fileName,
                                                              const QByteArray& bytes)
    {
        QList<std::pair<QString, QByteArray>> pieces;
        const qint64 size = BluetoothSyncLogic::kPieceSize;
        qint64 index = 0;
        for (; index * size < bytes.size(); ++index)
            pieces.append(
                {BluetoothSyncLogic::rightName(fileName, index), bytes.mid(index * size, size)});
        if (bytes.size() % size == 0)
            pieces.append({BluetoothSyncLogic::rightName(fileName, index), QByteArray()});
        return pieces;
    }

    [[nodiscard]] PeerSession& session() { return m_session; }

    // What to do on each kind received; kinds without a step are only recorded.
    std::map<qint32, std::function<void(const MessageSync&)>> script;
    // The kinds received, in order.
    QList<qint32> received;
    int undecodable = 0;
    // Packets of the data received.
    int packets = 0;
    bool opened = false;
    bool closed = false;

private:
    DeviceSyncPtr m_self;
    PeerSession m_session{QStringLiteral("scripted")};
};

} // namespace dorvask::test
