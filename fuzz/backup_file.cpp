// Backup files arrive from other machines and through the documents folder. Reading the head,
// walking the entries and reading the manifest must never crash, and a description that reads
// must write again and read back to the same profile.

#include "storage/BackupFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const auto head = backupfile::readHead(buffer);
    if (!head)
        return 0;

    backupfile::Reader reader(buffer);
    qint64 total = 0;
    while (const auto entry = reader.nextEntry()) {
        // The manifest that ends newer files is read as the restore reads it.
        QByteArray manifest;
        const bool isManifest = entry->path == QLatin1String(backupfile::kManifestPath) &&
                                entry->size <= backupfile::kMaxManifestSize;
        const qint64 read = reader.readContent(entry->size, [&](const QByteArray& piece) {
            if (isManifest)
                manifest.append(piece);
            return true;
        });
        if (read > entry->size)
            std::abort();
        if (isManifest && read == entry->size) {
            if (const auto listed = backupfile::parseManifest(manifest)) {
                for (const auto& item : *listed) {
                    if (item.size < 0 || item.sha256.size() != 32)
                        std::abort();
                }
            }
        }
        total += read;
        if (read < entry->size)
            break;
    }
    if (total > qint64(size))
        std::abort();

    const auto written = backupfile::writeDescription(*head);
    if (!written)
        return 0;
    const auto again = backupfile::parseDescription(*written);
    if (!again || again->accountPrimaryKey != head->accountPrimaryKey ||
        again->accountName != head->accountName || again->accountEmail != head->accountEmail ||
        again->accountHashPassword != head->accountHashPassword ||
        again->autoCreated != head->autoCreated || !again->accountPassword.isEmpty())
        std::abort();
    return 0;
}
