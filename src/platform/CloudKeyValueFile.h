#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

namespace dorvask {

// One machine's file of the shared key-value store: key → entry → value with its write time.
// The files come from other machines through the shared folder, so reading takes only what this
// program writes and reads anything else as empty. Pure functions, safe on any thread.
namespace cloudkeyvalue {

struct Entry
{
    QVariant value;
    double written = 0;
};
using DeviceFile = QHash<QString, QHash<QString, Entry>>;

// No file of ours comes near this.
inline constexpr qint64 kMaxFileBytes = 1024 * 1024;

[[nodiscard]] DeviceFile parse(const QByteArray& bytes);
// The property list of the file; empty when it cannot be written.
[[nodiscard]] QByteArray write(const DeviceFile& file);

} // namespace cloudkeyvalue
} // namespace dorvask
