// Older profile databases hold their dates as text, which the upgrade turns into seconds without
// the date reader's formatter. No text may upset that reading, and wherever the date reader
// understands a text, both must name the same second.

#include "foundation/DateWithString.h"
#include "schema/StoredDateSeconds.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<qint64> seconds = storeddate::seconds(text);

    bool isNumber = false;
    text.toLongLong(&isNumber);
    const QDateTime date = datewithstring::dateWithString(QString::fromUtf8(text));
    if (!isNumber && date.isValid() && seconds != date.toSecsSinceEpoch())
        std::abort();
    return 0;
}
