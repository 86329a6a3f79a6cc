#include "logic/SyncLogic.h"
#include "model/Transaction.h"

namespace dorvask {

// STUB: merge transactions
bool SyncLogic::syncTransaction(const SyncPtr&, const std::shared_ptr<Transaction>&, bool,
                                QList<SyncPtr>*)
{
    return false;
}

bool SyncLogic::checkCompletePartTransaction(const std::shared_ptr<Transaction>&,
                                             std::shared_ptr<Transaction>&, bool)
{
    return false;
}

bool SyncLogic::getExistTransaction(const std::shared_ptr<Transaction>&,
                                    std::shared_ptr<Transaction>&,
                                    const std::shared_ptr<Transaction>&)
{
    return false;
}

} // namespace dorvask
