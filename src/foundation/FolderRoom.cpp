/*
 * Keeps a process-wide byte allowance for one folder and makes save files fail once it is used up.
 * Each writeData() asks take() for room before it passes data to QSaveFile, and a refusal marks
 * the file as full for good. commitIfWhole() turns that mark into a cancelled save.
 */
#include "foundation/FolderRoom.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace dorvask {

namespace {

struct FolderRoomState
{
    QMutex mutex;
    QString folder;
    std::optional<qint64> bytes;
};

FolderRoomState& folderRoomState()
{
    static FolderRoomState instance;
    return instance;
}

} // namespace

namespace folderroom {

void setRoomForTesting(const QString& folder, qint64 bytes)
{
    FolderRoomState& r = folderRoomState();
    const QMutexLocker lock(&r.mutex);
    r.folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    r.bytes = bytes;
}

void clearRoomForTesting()
{
    FolderRoomState& r = folderRoomState();
    const QMutexLocker lock(&r.mutex);
    r.folder.clear();
    r.bytes.reset();
}

bool take(const QString& path, qint64 bytes)
{
    FolderRoomState& r = folderRoomState();
    const QMutexLocker lock(&r.mutex);
    if (!r.bytes)
        return true;
    // Only files directly in the folder count; one in a subfolder has another parent and is not
    // limited.
    const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
    if (folder != r.folder)
        return true;
    if (bytes > *r.bytes)
        return false;
    *r.bytes -= bytes;
    return true;
}

} // namespace folderroom

RoomCheckedSaveFile::RoomCheckedSaveFile(const QString& name)
    : QSaveFile(name)
{}

RoomCheckedSaveFile::~RoomCheckedSaveFile() = default;

qint64 RoomCheckedSaveFile::writeData(const char* data, qint64 length)
{
    // The refusal has to stick: with 5 bytes left, a write of 10 fails, but a following write of 3
    // would fit and leave a file with a gap in the middle.
    if (m_full || !folderroom::take(fileName(), length)) {
        m_full = true;
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    return QSaveFile::writeData(data, length);
}

bool RoomCheckedSaveFile::isFull() const
{
    return m_full;
}

bool RoomCheckedSaveFile::commitIfWhole()
{
    if (m_full) {
        cancelWriting();
        return false;
    }
    return commit();
}

} // namespace dorvask
