#include "logic/TransactionLogic.h"

namespace dorvask {

// STUB: incoming
bool TransactionLogic::writeSyncObject(const TransactionPtr&, const TransactionPtr&, const SyncPtr&,
                                       SyncLogic*, bool)
{
    return false;
}

bool TransactionLogic::replaceTransaction(const QString&, const QString&)
{
    return false;
}

void TransactionLogic::reloadObjectData(const QString&) {}

} // namespace dorvask
