#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace dorvask {

class Sha256;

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
    // Files written since the manifest came in end with it ("hasManifest" in the description):
    // it lists every entry, so a file cut at an entry's end or padded is told from a whole one.
    // Older readers skip the key and the entry.
    bool hasManifest = false;
};

// A backup file is a run of entries up to its end: a path line, a size line of decimal digits
// and exactly that many content bytes. The first entry is the description "info.plist"; in
// files that say so, the last is the manifest "manifest.plist", which lists every entry before
// it (the description included) with its size and SHA-256.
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
inline constexpr char kManifestPath[] = "manifest.plist";
// A manifest larger than this is not one of ours.
inline constexpr qint64 kMaxManifestSize = 16 * 1024 * 1024;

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
// `rawDescription`, when given, receives the description's bytes as the file holds them.
[[nodiscard]] std::optional<BackupDescription> readHead(QIODevice& device,
                                                        QByteArray* rawDescription = nullptr);
// Reader::readHead's check of the description bytes alone.
[[nodiscard]] std::optional<BackupDescription> parseDescription(const QByteArray& bytes);
// The description as an XML property list; nullopt when a text cannot be written.
[[nodiscard]] std::optional<QByteArray> writeDescription(const BackupDescription& description);

// Writes an entry's path and size lines.
[[nodiscard]] bool writeEntryHead(QIODevice& out, const QString& path, qint64 size);
// Copies exactly `size` bytes from in to out; false when in yields fewer or a write fails.
// `hash`, when given, takes every byte copied.
[[nodiscard]] bool copyContent(QIODevice& in, QIODevice& out, qint64 size, Sha256* hash = nullptr);

// One entry as the manifest lists it.
struct ManifestEntry
{
    QString path;
    qint64 size = 0;
    // SHA-256 of the content, 32 bytes.
    QByteArray sha256;

    friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

// The manifest as an XML property list: a dictionary whose "entries" array holds one dictionary
// per entry ("path", "size", "sha256" in lower-case hex). Nullopt when a path cannot be written.
[[nodiscard]] std::optional<QByteArray> writeManifest(const QList<ManifestEntry>& entries);
// Nullopt for anything else, for a manifest over the size limit, and for an entry whose size is
// negative or whose digest is not 64 hex digits.
[[nodiscard]] std::optional<QList<ManifestEntry>> parseManifest(const QByteArray& bytes);

} // namespace backupfile
} // namespace dorvask
