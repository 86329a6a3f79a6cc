/*
 * Keeps a small file beside a SQLite database that tells whether the database is still exactly as
 * it was when the record was written. writeFor takes a fingerprint of the database file and stores
 * it with the record's own data, followed by a SHA-256 hash of those bytes. readMatching checks
 * the hash, the format, the path and a fresh fingerprint, and returns the record only if they all
 * agree. writeFor must run after the last write to the database, since a later change makes the
 * record stop matching.
 */
#include "storage/CleanCloseRecord.h"

#include "foundation/DurableFile.h"
#include "foundation/Log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace dorvask {

namespace {

constexpr quint32 kRecordMagic = 0x44564b43;
constexpr quint32 kRecordVersion = 1;
// A record holds a few hundred rows of totals; anything far larger is not one of ours.
constexpr qint64 kLargestRecord = 16 * 1024 * 1024;
// SQLite's file header is the first 100 bytes; it holds the page size in two bytes at offset 16
// and the change counter in four bytes at offset 24, both big-endian.
constexpr int kHeaderSize = 100;
constexpr int kPageSizeOffset = 16;
constexpr int kChangeCounterOffset = 24;
constexpr QCryptographicHash::Algorithm kRecordHash = QCryptographicHash::Sha256;

// The cast to quint8 stops bytes above 0x7F from being sign-extended into the higher bits. Bytes
// 0x10 0x00 with width 2 give 4096; width may be at most 4.
quint32 bigEndianAt(const QByteArray& bytes, int offset, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<quint8>(bytes.at(offset + i));
    return value;
}

// The canonical path resolves symbolic links, so one file reached by two routes compares equal. It
// is empty for a file that does not exist, hence the fallback.
QString absoluteDatabasePath(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

std::optional<CleanCloseRecord::Fingerprint>
CleanCloseRecord::fingerprintOf(const QString& databasePath)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(databasePath).constData(), &status) != 0)
        return std::nullopt;
    QFile file(databasePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() != kHeaderSize || !header.startsWith("SQLite format 3"))
        return std::nullopt;
    quint32 pageSize = bigEndianAt(header, kPageSizeOffset, 2);
    // 65536 does not fit in two bytes, so SQLite stores that page size as 1.
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // not. Requiring at least one full page also keeps the seek to the last page from going
    // negative.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || status.st_size < pageSize)
        return std::nullopt;

    Fingerprint fingerprint;
    fingerprint.size = status.st_size;
    fingerprint.device = status.st_dev;
    fingerprint.inode = status.st_ino;
    // Seconds and nanoseconds are joined into one number: 5 s and 20 ns become 5000000020.
    fingerprint.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    fingerprint.changeCounter = bigEndianAt(header, kChangeCounterOffset, 4);
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray first = file.read(pageSize);
    // Hashing just the first and last page keeps the cost independent of the database size. In a
    // one-page file both reads return the same page.
    if (!file.seek(status.st_size - pageSize))
        return std::nullopt;
    const QByteArray last = file.read(pageSize);
    if (first.size() != qsizetype(pageSize) || last.size() != qsizetype(pageSize))
        return std::nullopt;
    fingerprint.firstPageHash = QCryptographicHash::hash(first, kRecordHash);
    fingerprint.lastPageHash = QCryptographicHash::hash(last, kRecordHash);
    return fingerprint;
}

QString CleanCloseRecord::recordPathFor(const QString& databasePath)
{
    return databasePath + QStringLiteral("-closed");
}

// The field order must match the reads in readMatching exactly. The trailing hash is not included;
// writeFor appends it.
QByteArray CleanCloseRecord::encode(const QString& databasePath, const Fingerprint& fingerprint,
                                    const CleanCloseRecord& record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinning the stream version keeps the byte layout the same whichever Qt version the program
    // is built with; the reader sets the same one.
    out.setVersion(QDataStream::Qt_6_4);
    out << kRecordMagic << kRecordVersion << absoluteDatabasePath(databasePath) << fingerprint.size
        << fingerprint.device << fingerprint.inode << fingerprint.modifiedNs
        << fingerprint.changeCounter << fingerprint.firstPageHash << fingerprint.lastPageHash
        << record.lastFullCheckMs << record.keptRows;
    return bytes;
}

// A missing record, or one of another format version, gives nullopt without a log line.
std::optional<CleanCloseRecord> CleanCloseRecord::readMatching(const QString& databasePath)
{
    QFile file(recordPathFor(databasePath));
    if (!file.exists())
        return std::nullopt;
    // The size is tested before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kLargestRecord || !file.open(QIODevice::ReadOnly)) {
        logMessage(
            QStringLiteral("The clean-close record of '%1' is unreadable").arg(databasePath));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const int hashSize = QCryptographicHash::hashLength(kRecordHash);
    // The length test comes first because the slices need at least the 32 hash bytes at the end; a
    // file of 32 bytes or fewer has no content to verify.
    if (bytes.size() <= hashSize || QCryptographicHash::hash(bytes.first(bytes.size() - hashSize),
                                                             kRecordHash) != bytes.last(hashSize)) {
        logMessage(QStringLiteral("The clean-close record of '%1' is damaged").arg(databasePath));
        return std::nullopt;
    }

    QDataStream in(bytes.first(bytes.size() - hashSize));
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    QString path;
    Fingerprint kept;
    CleanCloseRecord record;
    in >> magic >> version;
    if (magic != kRecordMagic || version != kRecordVersion)
        return std::nullopt;
    in >> path >> kept.size >> kept.device >> kept.inode >> kept.modifiedNs >> kept.changeCounter >>
        kept.firstPageHash >> kept.lastPageHash >> record.lastFullCheckMs >> record.keptRows;
    // Also rejects bytes left over after the last field, not just a stream that ran short.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    // Catches a database that was copied or moved together with its record: the record still names
    // the old place.
    if (path != absoluteDatabasePath(databasePath)) {
        logMessage(QStringLiteral("The clean-close record beside '%1' belongs to '%2'")
                       .arg(databasePath, path));
        return std::nullopt;
    }
    const std::optional<Fingerprint> now = fingerprintOf(databasePath);
    if (!now || *now != kept) {
        logMessage(QStringLiteral("'%1' changed since it was closed").arg(databasePath));
        return std::nullopt;
    }
    return record;
}

// Having no record counts as success. The folder is synced after the deletion so that the record
// does not reappear after a power failure; if that sync fails the result is false even though the
// file is gone.
bool CleanCloseRecord::remove(const QString& databasePath)
{
    const QString path = recordPathFor(databasePath);
    if (!QFile::exists(path))
        return true;
    if (!QFile::remove(path) || !syncFolder(QFileInfo(path).absolutePath())) {
        logMessage(QStringLiteral("The clean-close record '%1' could not be removed").arg(path));
        return false;
    }
    return true;
}

bool CleanCloseRecord::writeFor(const QString& databasePath)
{
    const std::optional<Fingerprint> fingerprint = fingerprintOf(databasePath);
    if (!fingerprint)
        return false;
    QByteArray bytes = encode(databasePath, *fingerprint, *this);
    // The hash is computed over the encoded fields before it is appended, so it covers everything
    // except itself, which is what readMatching recomputes.
    bytes += QCryptographicHash::hash(bytes, kRecordHash);
    if (!writeFileDurably(recordPathFor(databasePath), bytes)) {
        logMessage(QStringLiteral("The clean-close record of '%1' could not be written")
                       .arg(databasePath));
        return false;
    }
    return true;
}

} // namespace dorvask
