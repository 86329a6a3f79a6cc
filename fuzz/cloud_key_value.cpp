// Each machine's file of the shared key-value store arrives through the shared folder from
// another machine. Reading it must never crash, and whatever it hands on must be an entry this
// program could have written: a named entry with a plain value and a finite write time.

#include "platform/CloudKeyValueFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const cloudkeyvalue::DeviceFile file = cloudkeyvalue::parse(bytes);
    for (auto key = file.cbegin(); key != file.cend(); ++key) {
        if (key.key().isEmpty())
            std::abort();
        for (auto entry = key->cbegin(); entry != key->cend(); ++entry) {
            if (entry.key().isEmpty() || !entry->value.isValid() || !std::isfinite(entry->written))
                std::abort();
        }
    }
    // What was read writes back and reads the same.
    if (!file.isEmpty() && cloudkeyvalue::parse(cloudkeyvalue::write(file)).size() != file.size())
        std::abort();
    return 0;
}
