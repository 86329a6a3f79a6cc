#pragma once

#include <QByteArray>
#include <QString>

namespace dorvask {

// Writing a file so that a crash or a power cut leaves either the old file or the new one,
// never a mixture: the data goes under a temporary name beside the target, is flushed to the
// disk, takes the target's name in one rename, and the folder's entry is flushed too.

// Flushes the file's data to the disk. False when it cannot be opened or flushed.
[[nodiscard]] bool syncFile(const QString& path);

// Flushes the folder's entries, so that a file made, renamed or removed in it stays so.
[[nodiscard]] bool syncFolder(const QString& folder);

// Flushes `from`, renames it to `to` in one step (a file at `to` is replaced, so a reader sees
// the old file or the new one) and flushes the folder. Both must lie in one file system.
[[nodiscard]] bool replaceFileDurably(const QString& from, const QString& to);

// The bytes under a temporary name beside `path`, then replaceFileDurably(). Nothing is left
// behind on failure.
[[nodiscard]] bool writeFileDurably(const QString& path, const QByteArray& bytes);

// A copy of `source` at `target` made the same way; `target` must not exist (it is never
// replaced). Nothing is left behind on failure.
[[nodiscard]] bool copyFileDurably(const QString& source, const QString& target);

// The temporary name writeFileDurably() and copyFileDurably() use beside `path`.
[[nodiscard]] QString temporaryNameBeside(const QString& path);

} // namespace dorvask
