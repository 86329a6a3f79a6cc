#pragma once

#include <QList>

#include <memory>

namespace dorvask {

class Transaction;

// The search screen the transaction logic hands its search results to. Called on the main
// thread only, and only with the result of the latest search that was not cancelled.
class TransactionLogicDelegate
{
public:
    virtual ~TransactionLogicDelegate() = default;

    // The matching transactions, newest first.
    virtual void searchCompleted(const QList<std::shared_ptr<Transaction>>& transactions) = 0;

protected:
    TransactionLogicDelegate() = default;
    TransactionLogicDelegate(const TransactionLogicDelegate&) = default;
    TransactionLogicDelegate& operator=(const TransactionLogicDelegate&) = default;
};

} // namespace dorvask
