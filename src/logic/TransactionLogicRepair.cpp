#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: effects helper
bool TransactionLogic::removeDuplicateTransactionSummerTime()
{
    return true;
}

} // namespace dorvask
