#pragma once

#include <QString>

#include <memory>

namespace dorvask {

class Balance;

// The account screen the account logic tells of changed accounts and of bank downloads. It is
// called on the main thread only. The download calls are optional: a screen that does not show
// downloads leaves them as they are.
class BalanceLogicDelegate
{
public:
    virtual ~BalanceLogicDelegate() = default;

    // An account, its sums or its status changed.
    virtual void balanceChange() = 0;
    // A download of newly connected accounts began.
    virtual void directConnectSyncBegin() {}
    // The last queued download brought transactions into this one account.
    virtual void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& /*account*/)
    {}
    // The last queued download ended with this message.
    virtual void directConnectSyncCompleteAndShowText(const QString& /*text*/) {}

protected:
    BalanceLogicDelegate() = default;
    BalanceLogicDelegate(const BalanceLogicDelegate&) = default;
    BalanceLogicDelegate& operator=(const BalanceLogicDelegate&) = default;
};

} // namespace dorvask
