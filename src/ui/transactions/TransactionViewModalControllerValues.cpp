#include "ui/transactions/TransactionViewModalControllerPrivate.h"

namespace dorvask {

// -- values: bodies

} // namespace dorvask
