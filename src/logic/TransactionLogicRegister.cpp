#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: effects helper
bool TransactionLogic::registerTransaction(const TransactionPtr& /*t*/, bool /*sendICloud*/)
{
    return true;
}

// STUB: effects helper
bool TransactionLogic::unregisterTransaction(const TransactionPtr& /*t*/, bool /*sendICloud*/)
{
    return true;
}

} // namespace dorvask
