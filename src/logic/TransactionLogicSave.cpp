#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: save helper
void TransactionLogic::saveTransactionSettings(const TransactionPtr& /*t*/) {}

} // namespace dorvask
