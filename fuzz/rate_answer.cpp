// The rate service's answer comes from the network. Reading it must never crash, and every rate
// it hands on must be one the currencies can take: a code and a finite number above zero.

#include "logic/RateAnswer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const RateAnswer::Rate& rate : RateAnswer::parse(bytes)) {
        if (rate.code.isEmpty() || rate.code.contains(u';') || rate.code.contains(u'=') ||
            !std::isfinite(rate.rate) || rate.rate <= 0)
            std::abort();
    }
    return 0;
}
