#pragma once

#include <QSaveFile>
#include <QString>

#include <optional>

namespace dorvask {

// The room left in a folder for the files this program writes through RoomCheckedSaveFile.
// Normally unlimited: the file system answers for itself. Tests give one folder a number of
// bytes, so that a long write into it meets a full disk half-way, as it would on a real one.
namespace folderroom {

// From now on the files written into `folder` may take `bytes` more in all; after that every
// write fails as on a full disk. One folder at a time.
void setRoomForTesting(const QString& folder, qint64 bytes);
// Writes are limited only by the file system again.
void clearRoomForTesting();
// Takes `bytes` of the room for a file at `path`; false, taking nothing, when they do not fit.
[[nodiscard]] bool take(const QString& path, qint64 bytes);

} // namespace folderroom

// A QSaveFile whose writes also have to fit the room that tests gave its folder. QSaveFile
// cannot be told of a write refused here, so callers commit through commitIfWhole().
class RoomCheckedSaveFile : public QSaveFile
{
public:
    explicit RoomCheckedSaveFile(const QString& name);
    ~RoomCheckedSaveFile() override;

    // A write did not fit; nothing further is written.
    [[nodiscard]] bool isFull() const;
    // Commits the file when every write went in, else drops it as cancelWriting() does.
    [[nodiscard]] bool commitIfWhole();

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool m_full = false;
};

} // namespace dorvask
