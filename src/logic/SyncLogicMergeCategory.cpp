#include "logic/SyncLogic.h"

namespace dorvask {

// STUB: merge categories
bool SyncLogic::syncCategory(const SyncPtr&, bool)
{
    return true;
}

} // namespace dorvask
