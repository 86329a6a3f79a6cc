#include "logic/TransactionLogic.h"
#include "model/Transaction.h"

namespace dorvask {} // namespace dorvask
