// Archives of changes arrive from another machine during a device sync. Decoding one
// must never crash, and what decodes holds only what the merge may take.

#include "logic/Sync.h"
#include "model/Categories.h"
#include "sync/ReceivedArchive.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& table :
         {QStringLiteral("payee"), QStringLiteral("category"), QStringLiteral("transactions")}) {
        const auto array = decodeReceivedArchive(bytes, table);
        if (!array)
            continue;
        for (const QVariant& element : *array) {
            const auto sync = archivable::fromVariant<Sync>(element);
            if (!sync || sync->tableName() != table)
                std::abort();
        }
    }
    return 0;
}
