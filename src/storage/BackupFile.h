#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace dorvask {

// The description at the head of a backup file: who the profile was and when it was saved.
// A text the file does not carry (or carries with another type) stays null.
struct BackupDescription
{
    QDateTime creationDate;
    QString accountPrimaryKey;
    QString accountName;
    // The PIN in clear that only files of older versions carry; read for the password check
    // alone and never written.
    QString accountPassword;
    QString accountEmail;
    QString accountHashPassword;
    bool autoCreated = false;
};

// A backup file is a run of entries up to its end: a path line, a size line of decimal digits
// and exactly that many content bytes. The first entry is the description "info.plist".
// Nothing here touches the file system: readers and writers work on any QIODevice, so a file
// from another machine can be read into memory and checked before anything is written.
namespace backupfile {

inline constexpr char kDescriptionPath[] = "info.plist";
inline constexpr char kSettingsPath[] = ".settings.plist";
// A description larger than this is not one of ours.
inline constexpr qint64 kMaxDescriptionSize = 1024 * 1024;
// Longer path lines are not ours either; reading stops there.
inline constexpr qint64 kMaxPathLineSize = 4096;
// Eighteen digits stay below the largest 64-bit size.
inline constexpr int kMaxSizeDigits = 18;
// Content is moved in pieces of this size.
inline constexpr qint64 kPieceSize = 64 * 1024;

struct EntryHead
{
    // As written: UTF-8, relative to the documents folder.
    QString path;
    qint64 size = 0;
};

// Reads entries one after the other. Each entry's content must be read or skipped before the
// next head is asked for.
class Reader
{
public:
    explicit Reader(QIODevice& device);

    // The next entry's path and size; nullopt at the end of the file, at a line the file cuts
    // off, at an over-long path line and at a size line that is not plain digits.
    [[nodiscard]] std::optional<EntryHead> nextEntry();
    // Hands up to `size` content bytes to sink in pieces; answers how many were read, fewer when
    // the file ended first or the sink answered false.
    qint64 readContent(qint64 size, const std::function<bool(const QByteArray&)>& sink);
    // Reads and drops the content.
    qint64 skipContent(qint64 size);

private:
    [[nodiscard]] std::optional<QByteArray> readLine(qint64 maxLength);

    QIODevice& m_device;
};

// The description read from the file's head, leaving the device at the second entry. Nullopt
// for anything that is not one of our backups: an empty or cut-off head, a first path other
// than "info.plist", a size line that is not plain digits, a description over the size limit or
// not a property-list dictionary, and a profile key not of the form profiles are made with.
[[nodiscard]] std::optional<BackupDescription> readHead(QIODevice& device);
// Reader::readHead's check of the description bytes alone.
[[nodiscard]] std::optional<BackupDescription> parseDescription(const QByteArray& bytes);
// The description as an XML property list; nullopt when a text cannot be written.
[[nodiscard]] std::optional<QByteArray> writeDescription(const BackupDescription& description);

// Writes an entry's path and size lines.
[[nodiscard]] bool writeEntryHead(QIODevice& out, const QString& path, qint64 size);
// Copies exactly `size` bytes from in to out; false when in yields fewer or a write fails.
[[nodiscard]] bool copyContent(QIODevice& in, QIODevice& out, qint64 size);

} // namespace backupfile
} // namespace dorvask
