#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace dorvask {

class Balance;
class BalanceLogic;

// Asks the user for the bank passwords the keychain does not hold, one account after the other,
// and starts each account's download once its password was given.
class RequesPasswordBalance
{
public:
    using Maker = std::function<std::unique_ptr<RequesPasswordBalance>(BalanceLogic&)>;

    virtual ~RequesPasswordBalance() = default;

    virtual void setItemArray(const QList<std::shared_ptr<Balance>>& accounts) = 0;
    virtual void request() = 0;

    // A request of the installed maker; without one (or when it made none), a request that asks
    // nothing, so those accounts are not downloaded. Never null.
    [[nodiscard]] static std::unique_ptr<RequesPasswordBalance> make(BalanceLogic& logic);
    // An empty maker puts the default back. Safe from any thread.
    static void setMaker(Maker maker);

protected:
    RequesPasswordBalance() = default;
    RequesPasswordBalance(const RequesPasswordBalance&) = default;
    RequesPasswordBalance& operator=(const RequesPasswordBalance&) = default;
};

} // namespace dorvask
