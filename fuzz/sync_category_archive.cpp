// The category archive arrives from another machine during a device sync. Decoding it
// must never crash, and what decodes holds only categories.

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
    const auto array = decodeReceivedCategoryList(bytes);
    if (!array)
        return 0;
    for (const QVariant& element : *array) {
        if (!archivable::fromVariant<Categories>(element))
            std::abort();
    }
    return 0;
}
