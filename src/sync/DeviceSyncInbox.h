#pragma once

#include "logic/Sync.h"
#include "sync/DeviceSync.h"
#include "sync/DeviceSyncStream.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace dorvask {

class DatabaseProvider;

// What the peer sent in a device sync, and its merge into the open profile.
//
// The change records are kept as they came (compressed) and read beside the window as they
// arrive: each is checked, counted into the manifest of what arrived, and sorted by what the
// merge will do with it. New items are stored as rows; an item this profile holds already and
// the peer changed later is merged through the journal from its whole object, which the peer
// sends when asked (wanted()).
//
// The merge is one database transaction: every row, the journal, the pair count. Before it
// commits, every change of the peer is checked against the profile: the item is there (or, for a
// delete, gone), or this profile holds a later change of it. Anything else rolls the whole merge
// back. Files (attachments, icons) follow the commit.
//
// Packets arrive on the main thread; read() and merge() run on a worker. Everything read here is
// outside input.
class DeviceSyncInbox
{
public:
    DeviceSyncInbox();
    ~DeviceSyncInbox();
    DeviceSyncInbox(const DeviceSyncInbox&) = delete;
    DeviceSyncInbox& operator=(const DeviceSyncInbox&) = delete;

    // Main thread: keeps a packet of change records or of whole archives. False for a packet
    // out of order or of another type, or past the bounds of what a sync may bring.
    [[nodiscard]] bool keepRows(const devicesyncstream::Packet& packet, const QByteArray& raw);
    [[nodiscard]] bool keepObjects(const devicesyncstream::Packet& packet);
    // The rows kept and not yet read.
    [[nodiscard]] int unreadPackets() const;

    // Worker: reads the rows kept since the last call against the profile. False for a record
    // that is not ours (the sync then stops); the cause is logged.
    [[nodiscard]] bool read(DatabaseProvider& provider);
    // What arrived so far, as the sender's manifest counts it.
    [[nodiscard]] devicesyncstream::Manifest arrived() const;
    // The items this profile holds already and the peer changed later: they are merged from
    // their whole objects.
    [[nodiscard]] QList<std::pair<quint8, QString>> wanted() const;
    // Whether every wanted item came whole (or the sender no longer has it).
    [[nodiscard]] int objectArchives() const;

    struct MergeResult
    {
        bool merged = false;
        // What this profile holds of what arrived.
        devicesyncstream::Manifest held;
        // Why the merge was rolled back, for the log.
        QString reason;
        // Changes of the peer this profile does not hold after the merge, by table.
        std::array<qint64, devicesyncstream::kJournalTables> missing{};
    };
    // Worker: merges everything that arrived in one transaction, with the pair record and
    // counter of `pair` (pair count `syncCount`) in the same transaction. `cancelled` is
    // asked between records; a cancelled merge rolls back.
    [[nodiscard]] MergeResult merge(DatabaseProvider& provider, const DeviceSync& pair,
                                    qint32 syncCount, const std::atomic<bool>& cancelled);

    // Files of the merged items, written once the merge committed. Main thread or worker.
    void placeFiles(DatabaseProvider& provider);

    // The staged files' folder (scratch, inside the receive folder).
    void setStagingFolder(const QString& folder);

    // Forgets everything received.
    void clear();

private:
    enum class Plan : quint8
    {
        // This profile holds a change as late or later.
        Keep,
        // A new item: its rows go in as they came.
        Insert,
        // A delete of an item not here: only the journal learns of it.
        RecordDelete,
        // The item is here and the peer's change is later: merged through the journal.
        Merge,
        MergeDelete,
    };
    struct Planned
    {
        quint8 table = 0;
        Plan plan = Plan::Keep;
        qint32 action = 0;
        qint64 systemDate = 0;
        QString itemId;
        // The transaction of this profile that may stand for the peer's under another key.
        QString standsFor;
    };
    struct ReadState;

    [[nodiscard]] bool readBody(DatabaseProvider& provider, const QByteArray& body);
    // Nullopt when the profile could not be read.
    [[nodiscard]] bool planOf(DatabaseProvider& provider, const devicesyncstream::Change& change,
                              Planned& planned);

    mutable std::mutex m_mutex;
    // Packets of change records as they came, and how many were read.
    QList<QByteArray> m_rowPackets;
    int m_read = 0;
    quint32 m_nextRowsSequence = 0;
    quint32 m_nextObjectsSequence = 0;
    qint64 m_keptBytes = 0;
    // Whole archives by table, in the order they came; the archive being joined.
    QList<std::pair<quint8, QByteArray>> m_archives;
    QByteArray m_partialArchive;
    int m_partialTable = -1;

    std::unique_ptr<ReadState> m_state;
    std::vector<Planned> m_planned;
    QList<std::pair<quint8, QString>> m_wanted;

    struct StagedFile
    {
        devicesyncstream::FilePiece::Kind kind;
        QString owner;
        QString name;
        QString stagedPath;
    };
    QString m_staging;
    QList<StagedFile> m_staged;
};

} // namespace dorvask
