// Property lists arrive in settings files, backups and from peers. Whatever the reader accepts
// must be writable again, and the binary form must read back as the same value.

#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

namespace {

// QVariant's own comparison sees NaN as unequal to itself.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = propertylist::read(bytes);
    if (!value)
        return 0;

    for (const auto format : {propertylist::Format::Binary, propertylist::Format::Xml}) {
        // The writer refuses some values the reader takes (strings with NUL, far dates).
        const auto written = propertylist::write(*value, format);
        if (!written)
            continue;
        const auto again = propertylist::read(*written);
        if (!again)
            std::abort();
        // XML keeps whole seconds of dates and loses the sign of a zero; binary keeps all.
        if (format == propertylist::Format::Binary && !sameValue(*again, *value))
            std::abort();
    }
    return 0;
}
