#pragma once

#include "sync/DeviceSyncStream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace dorvask {

class DatabaseProvider;

// What one side sends in a device sync, made beside the window and handed over packet by packet
// as the line takes them: the changes since the pair count as change records, the items the
// peer asks for whole as change archives, or a backup file's bytes. Nothing of it is written to
// the disk.
//
// The make…() functions run on a worker thread and may be cancelled from any thread; the queue
// is shared with the main thread, which takes the packets and sends them.
class DeviceSyncOutbox
{
public:
    DeviceSyncOutbox() = default;
    DeviceSyncOutbox(const DeviceSyncOutbox&) = delete;
    DeviceSyncOutbox& operator=(const DeviceSyncOutbox&) = delete;

    // Every change the journal counts at or after the pair count, with its item's row and what
    // goes with it (deletes only of transactions and plan items). Soft-deleted items go as
    // well: the rows that name them could not be stored without them. False when the profile
    // could not be read (or the work was cancelled); nothing more is queued then.
    [[nodiscard]] bool makeChanges(DatabaseProvider& provider, qint32 pairCount);
    // The items the peer named, each as the first protocol sends it: its journal record with the
    // whole object (a category with its family), in archives of at most 100 records. An item
    // gone since is left out. Main thread or worker.
    [[nodiscard]] bool makeObjects(DatabaseProvider& provider,
                                   const QList<std::pair<quint8, QString>>& wanted);
    // The backup file's bytes in order, with its size and digest.
    [[nodiscard]] bool makeBackup(const QString& path);
    // Nothing to send but the summary (an empty manifest, say).
    void makeEmpty(const QByteArray& summary);
    // What was begun cannot be made; the owner's sender learns so.
    void makeFailed();

    // The next packet to send; nullopt while none is ready.
    [[nodiscard]] std::optional<QByteArray> takePacket();
    // Whether the last make…() is over (done, failed or cancelled) and every packet taken.
    [[nodiscard]] bool isDrained() const;
    [[nodiscard]] bool isMaking() const;
    [[nodiscard]] bool hasFailed() const;
    // What the end-of-data message carries: the manifest of the changes, or the backup's
    // summary; empty for objects.
    [[nodiscard]] QByteArray summary() const;
    [[nodiscard]] qint64 packetsMade() const;

    // Marks a make…() as begun, before it is posted to the worker.
    void begin();
    void cancel() { m_cancelled = true; }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    // Called (on the worker) whenever a packet was queued; the owner wakes its sender.
    void setPacketReady(std::function<void()> ready);

private:
    void push(devicesyncstream::PacketType type, const QByteArray& body);
    void finish(bool ok, QByteArray summary);

    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_packets;
    QByteArray m_summary;
    bool m_making = false;
    bool m_failed = false;
    qint64 m_made = 0;
    quint32 m_sequence = 0;
    std::function<void()> m_ready;
    std::atomic<bool> m_cancelled{false};
};

} // namespace dorvask
