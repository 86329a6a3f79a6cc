#include "logic/SyncTransport.h"

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// Until the cloud synchronisation exists nothing leaves the machine; the journal still works.
class IdleSyncTransport : public SyncTransport
{
public:
    void sendToiCloud(const std::shared_ptr<Sync>&) override {}
    void removeFromiCloudByPrimaryKey(const QString&) override {}
    void sendDefaultCurrency() override {}
    bool startiCloud() override { return false; }
    void stopiCloud() override {}
};

std::mutex& makerMutex()
{
    static std::mutex mutex;
    return mutex;
}

SyncTransport::Maker& registeredMaker()
{
    static SyncTransport::Maker maker;
    return maker;
}

} // namespace

std::unique_ptr<SyncTransport> SyncTransport::make(SyncLogic& logic)
{
    Maker maker;
    {
        std::lock_guard lock(makerMutex());
        maker = registeredMaker();
    }
    // Called outside the lock, so a maker may itself register another one.
    std::unique_ptr<SyncTransport> transport = maker ? maker(logic) : nullptr;
    if (!transport)
        transport = std::make_unique<IdleSyncTransport>();
    return transport;
}

void SyncTransport::setMaker(Maker maker)
{
    std::lock_guard lock(makerMutex());
    registeredMaker() = std::move(maker);
}

} // namespace dorvask
