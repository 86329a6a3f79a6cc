/*
 * Writes, copies and replaces files so that the target's name points only at data already flushed.
 * Writing and copying both fill a staging file beside the target and hand it to
 * replaceFileDurably(), which flushes it, renames it and then flushes the folder. Failures are
 * logged where they occur and reported as false, and the two staging writers then remove their
 * staging file.
 */
#include "foundation/DurableFile.h"

#include "foundation/Log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dorvask {

namespace {

// One mebibyte, so a copy of 2.5 MiB goes through memory in pieces of 1, 1 and 0.5 MiB.
constexpr qint64 kCopyChunk = 1 << 20;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncDescriptorOf(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        logMessage(QStringLiteral("Cannot open '%1' to flush it: %2").arg(path, systemError()));
        return false;
    }
    int rc = 0;
    // A signal can interrupt fsync before it is done; that is no disk error, so the call is made
    // again.
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const bool synced = rc == 0;
    if (!synced)
        logMessage(QStringLiteral("Cannot flush '%1': %2").arg(path, systemError()));
    ::close(fd);
    return synced;
}

// exists() follows symbolic links and is false for one whose target is missing, so links are asked
// about separately; the rename would replace such a link.
bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString temporaryNameBeside(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

bool syncFile(const QString& path)
{
    return syncDescriptorOf(path, O_RDONLY);
}

bool syncFolder(const QString& folder)
{
    return syncDescriptorOf(folder.isEmpty() ? QStringLiteral(".") : folder,
                            O_RDONLY | O_DIRECTORY);
}

bool replaceFileDurably(const QString& from, const QString& to)
{
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file with missing contents.
    if (!syncFile(from))
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        logMessage(QStringLiteral("Cannot rename '%1' to '%2': %3").arg(from, to, systemError()));
        return false;
    }
    // The new name is in place; a folder that cannot be flushed only leaves it less sure.
    (void)syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool writeFileDurably(const QString& path, const QByteArray& bytes)
{
    const QString staging = temporaryNameBeside(path);
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logMessage(QStringLiteral("Cannot write '%1': %2").arg(staging, file.errorString()));
        return false;
    }
    // flush() hands QFile's own buffer to the system; without it the later fsync, made through
    // another descriptor, would miss those bytes.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || !replaceFileDurably(staging, path)) {
        logMessage(QStringLiteral("Cannot write '%1'").arg(path));
        QFile::remove(staging);
        return false;
    }
    return true;
}

bool copyFileDurably(const QString& source, const QString& target)
{
    if (isTaken(target)) {
        logMessage(QStringLiteral("Cannot copy to '%1': a file is there").arg(target));
        return false;
    }
    const QString staging = temporaryNameBeside(target);
    QFile in(source);
    QFile out(staging);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logMessage(QStringLiteral("Cannot copy '%1' to '%2'").arg(source, target));
        return false;
    }
    bool copied = true;
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        // An empty chunk before the end means the read failed. Counting it as a failure also keeps
        // the loop from running forever.
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    copied = copied && in.error() == QFileDevice::NoError && out.flush();
    out.close();
    // Checked once more right before the rename, which would replace a file that came since.
    if (!copied || isTaken(target) || !replaceFileDurably(staging, target)) {
        logMessage(QStringLiteral("Cannot copy '%1' to '%2'").arg(source, target));
        QFile::remove(staging);
        return false;
    }
    return true;
}

} // namespace dorvask
