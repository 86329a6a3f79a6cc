#pragma once

#include <QList>

#include <memory>

namespace dorvask {

class Balance;

// The account logic's cached lists of live accounts that hold money at hand, in the user's order.
// The settings store asks for them when the future-balance selection starts from everything.
class CashAccountLists
{
public:
    virtual ~CashAccountLists() = default;

    // Live cash accounts.
    virtual QList<std::shared_ptr<Balance>> arrayCashAssets() = 0;
    // Live credit-card accounts.
    virtual QList<std::shared_ptr<Balance>> arrayCashLiabilities() = 0;

protected:
    CashAccountLists() = default;
    CashAccountLists(const CashAccountLists&) = default;
    CashAccountLists& operator=(const CashAccountLists&) = default;
};

} // namespace dorvask
