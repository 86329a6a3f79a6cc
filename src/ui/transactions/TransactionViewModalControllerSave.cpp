#include "ui/transactions/TransactionViewModalControllerPrivate.h"

namespace dorvask {

// -- save: bodies

} // namespace dorvask
