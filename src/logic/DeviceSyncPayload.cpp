/*
 * Holds one maker for the whole process behind a mutex; setMaker() replaces it and make() runs it.
 */
#include "logic/DeviceSyncPayload.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

std::mutex& payloadMakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeviceSyncPayload::Maker& registeredPayloadMaker()
{
    static DeviceSyncPayload::Maker maker;
    return maker;
}

} // namespace

std::unique_ptr<DeviceSyncPayload> DeviceSyncPayload::make(SyncLogic& logic)
{
    Maker maker;
    {
        // Only the copy is made under the lock, so a maker that itself calls setMaker() does not
        // deadlock.
        std::lock_guard lock(payloadMakerMutex());
        maker = registeredPayloadMaker();
    }
    return maker ? maker(logic) : nullptr;
}

void DeviceSyncPayload::setMaker(Maker maker)
{
    std::lock_guard lock(payloadMakerMutex());
    registeredPayloadMaker() = std::move(maker);
}

} // namespace dorvask
