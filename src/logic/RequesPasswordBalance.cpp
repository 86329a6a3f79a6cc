#include "logic/RequesPasswordBalance.h"

#include <mutex>

namespace dorvask {

namespace {

// Stands in while the shell has installed no password dialog: the accounts stay without
// password, and so without download, until the user enters one in the account's settings.
class SilentPasswordRequest final : public RequesPasswordBalance
{
public:
    void setItemArray(const QList<std::shared_ptr<Balance>>& /*accounts*/) override {}
    void request() override {}
};

std::mutex& makerMutex()
{
    static std::mutex mutex;
    return mutex;
}

RequesPasswordBalance::Maker& installedMaker()
{
    static RequesPasswordBalance::Maker maker;
    return maker;
}

} // namespace

std::unique_ptr<RequesPasswordBalance> RequesPasswordBalance::make(BalanceLogic& logic)
{
    Maker maker;
    {
        std::lock_guard lock(makerMutex());
        maker = installedMaker();
    }
    if (maker) {
        if (std::unique_ptr<RequesPasswordBalance> request = maker(logic))
            return request;
    }
    return std::make_unique<SilentPasswordRequest>();
}

void RequesPasswordBalance::setMaker(Maker maker)
{
    std::lock_guard lock(makerMutex());
    installedMaker() = std::move(maker);
}

} // namespace dorvask
