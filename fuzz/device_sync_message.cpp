// Device-sync messages arrive from another machine on the network. Decoding one must never
// crash, a message that decodes must write again and read back to an equal message, and the
// quick reading of our own layout must answer exactly what the general archive reader does.

#include "sync/MessageSync.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const MessageSyncPtr message = MessageSync::fromData(bytes);
    const MessageSyncPtr general = MessageSync::fromDataThroughUnarchiver(bytes);
    if (bool(message) != bool(general))
        std::abort();
    if (!message)
        return 0;
    if (general->type != message->type || general->number != message->number ||
        general->count != message->count || general->name != message->name ||
        general->name.isNull() != message->name.isNull() ||
        general->fileData != message->fileData ||
        general->fileData.isNull() != message->fileData.isNull() ||
        bool(general->deviceSync) != bool(message->deviceSync))
        std::abort();
    const auto written = message->archiverData();
    if (!written)
        return 0;
    const MessageSyncPtr again = MessageSync::fromData(*written);
    if (!again || again->type != message->type || again->number != message->number ||
        again->count != message->count || again->name != message->name ||
        again->fileData != message->fileData ||
        bool(again->deviceSync) != bool(message->deviceSync))
        std::abort();
    if (message->deviceSync && (again->deviceSync->deviceId != message->deviceSync->deviceId ||
                                again->deviceSync->syncCount != message->deviceSync->syncCount ||
                                again->deviceSync->version != message->deviceSync->version))
        std::abort();
    return 0;
}
