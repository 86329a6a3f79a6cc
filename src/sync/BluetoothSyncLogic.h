#pragma once

#include "logic/DeviceSyncPayload.h"
#include "logic/Sync.h"
#include "sync/DeviceSync.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class BackupFileInfo;
class MessageSync;
class SyncLogic;

// The files of a device synchronisation for the open profile. Sending: the change journal as
// per-table archives of at most 100 records, or the newest backup, cut into 8192-byte pieces in
// "SyncFilesSend". Receiving: each file of a peer is checked and stored in "SyncFilesReceive",
// then joined and merged through the journal, or joined into a backup.
//
// Everything a peer sends is outside input: a received name is one path component of the
// forms we write, a file at most one piece, and archives decode only the journal's classes.
// Main thread.
class BluetoothSyncLogic : public DeviceSyncPayload
{
public:
    static constexpr qint64 kPieceSize = 8192;
    static constexpr int kRecordsPerArchive = 100;

    explicit BluetoothSyncLogic(SyncLogic& syncLogic);
    ~BluetoothSyncLogic() override;

    // Makes the journal hand out this payload logic.
    static void registerMaker();

    [[nodiscard]] QString sendPath() const;
    [[nodiscard]] QString receivePath() const;
    // True only when the folder did not exist and was made.
    [[nodiscard]] static bool createPath(const QString& path);
    // Removes everything inside the folder; the folder stays.
    static void clearPath(const QString& path);

    // Fills the send folder with the archives of every change counted at or after syncCount.
    [[nodiscard]] bool archiveDataToSyncCount(qint32 syncCount);
    // The category archive of a first sync: an empty list as "category_0.plist".
    [[nodiscard]] bool archiveCategoryToSyncCount(qint32 syncCount);
    // Cuts the backup file into pieces "<file name>.<ten digits>" in the send folder.
    [[nodiscard]] bool splitBackup(const BackupFileInfo& backup);

    // Stores a file message's bytes in the receive folder. False for a name of a form we do not
    // write, a file larger than a piece, a name already received, a transfer that would not fit
    // twice into the free space, or a failed write.
    [[nodiscard]] bool receiveFile(const MessageSync& message);
    // Forgets the bytes received so far (a new transfer starts).
    void resetReceivedBytes() { m_receivedBytes = 0; }
    // Joins every set of pieces in the receive folder into whole archives.
    [[nodiscard]] bool concatenationUnarchiveFile();
    // Merges every received change archive. Every archive is decoded before anything is
    // merged: false, with nothing merged, when one cannot be.
    [[nodiscard]] bool unarchiveReceiveData(const DeviceSync* other);
    // Gives local categories that match received ones the received keys. False, with nothing
    // changed, when an archive cannot be decoded.
    [[nodiscard]] bool unarchiveCategory(const DeviceSync* other);
    // Joins the received pieces of one backup and copies it into the documents folder under
    // its name, or a free one beside it. Null when there is no backup or it is not readable;
    // the receive folder is emptied either way.
    [[nodiscard]] std::shared_ptr<BackupFileInfo> joinBackup();

    // The piece name: the name, a point and the index in ten digits.
    [[nodiscard]] static QString rightName(const QString& name, qint64 index);
    // Only transactions and plan items travel as deletes.
    [[nodiscard]] static bool sendDelete(const Sync& sync);
    // Whether a peer may name a file so: "<table>_<n>.plist", "<table>_<n>_<k>.plist" (one of
    // the journal's tables) or "<backup name>.back.<ten digits>".
    [[nodiscard]] static bool isReceivableName(const QString& name);

    // Writes an archive's bytes into the send folder: whole below one piece's size, else as
    // pieces "<table>_<n>_<k>.plist".
    [[nodiscard]] bool writeData(const QByteArray& data, const QString& tableName, int index);

    // The items of the table as whole change archives of at most 100 records, each handed to
    // `sink` (false from it stops): each item's journal record with its object, soft-deleted
    // ones too; a category as its whole family under its top-level record. Items without a
    // journal record, deletes and items gone are left out. For the items a peer holds already,
    // which it merges through the journal as the first protocol did. Any thread.
    [[nodiscard]] bool archiveObjects(const QString& tableName, const QStringList& keys,
                                      const std::function<bool(const QByteArray&)>& sink);

    // Tests choose the free space of the documents folder's volume; empty asks the system.
    static void setFreeSpaceForTesting(std::function<qint64()> freeSpace);

private:
    [[nodiscard]] bool writeArchive(QList<SyncPtr>& batch, const QString& tableName, int index);
    [[nodiscard]] bool archiveTable(const QString& tableName, qint32 syncCount);
    [[nodiscard]] bool archiveCategories(qint32 syncCount);
    // The families of the top-level keys, in archives; deleted families only when asked.
    [[nodiscard]] bool archiveFamilies(const QStringList& keys, bool withDeleted);
    [[nodiscard]] QString accountPath() const;
    // The decoded arrays of every whole archive in the receive folder, in name order; nullopt
    // when one is not an archive of ours.
    [[nodiscard]] std::optional<QList<QVariantList>> receivedArrays(bool categories) const;

    SyncLogic& m_syncLogic;
    qint64 m_receivedBytes = 0;
    // Where archives go while archiveObjects() runs; the send folder otherwise.
    std::function<bool(const QByteArray&)> m_archiveSink;
};

} // namespace dorvask
