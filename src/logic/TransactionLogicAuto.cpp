#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: auto helper
void TransactionLogic::registerAutomaticTransactions() {}

// STUB: auto helper
bool TransactionLogic::registerAutomaticTransaction(const TransactionPtr& /*plan*/,
                                                    bool /*perform*/)
{
    return false;
}

// STUB: auto helper
bool TransactionLogic::deleteRegisteredAutoTransactionAfterEndDate(const TransactionPtr& /*t*/)
{
    return true;
}

// STUB: auto helper
bool TransactionLogic::deleteRegisteredTransactionDirect(const TransactionPtr& /*t*/)
{
    return false;
}

} // namespace dorvask
