#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: queries helper
TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayOfTypes(const TransactionFilter& /*filter*/, int /*limit*/,
                                             int /*offset*/)
{
    return {};
}

} // namespace dorvask
