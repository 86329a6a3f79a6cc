// Dates arrive as text from settings files, older profile databases and bank statements. No text
// may upset the readers, and whatever the text-form reader accepts must write and read back as
// the same second.

#include "foundation/DateWithString.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QDateTime date = datewithstring::dateWithString(text);
    if (date.isValid()) {
        if (date.timeSpec() != Qt::LocalTime || date.time().msec() != 0)
            std::abort();
        // Outside four-digit years the written text has another length and reads as no date.
        const int year = date.date().year();
        if (year >= 1 && year <= 9999) {
            const QString written = datewithstring::description(date);
            if (datewithstring::dateWithString(written) != date)
                std::abort();
        }
    }

    const QDateTime statementDate = datewithstring::parseOfxDate(text);
    if (statementDate.isValid() && statementDate.timeSpec() != Qt::LocalTime)
        std::abort();
    return 0;
}
