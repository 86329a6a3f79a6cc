#include "logic/DeviceSyncPayload.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

std::mutex& makerMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeviceSyncPayload::Maker& registeredMaker()
{
    static DeviceSyncPayload::Maker maker;
    return maker;
}

} // namespace

std::unique_ptr<DeviceSyncPayload> DeviceSyncPayload::make(SyncLogic& logic)
{
    Maker maker;
    {
        std::lock_guard lock(makerMutex());
        maker = registeredMaker();
    }
    return maker ? maker(logic) : nullptr;
}

void DeviceSyncPayload::setMaker(Maker maker)
{
    std::lock_guard lock(makerMutex());
    registeredMaker() = std::move(maker);
}

} // namespace dorvask
