#include "logic/SyncLogic.h"

namespace dorvask {

// STUB: merge
bool SyncLogic::syncObject(const SyncPtr&, QList<SyncPtr>*, bool)
{
    return false;
}

bool SyncLogic::syncPlanItem(const SyncPtr&, bool, QList<SyncPtr>*)
{
    return false;
}

void SyncLogic::checkCurrency(const KeyedObjectPtr&) {}

bool SyncLogic::checkExistImage(const QImage&, const QString&)
{
    return false;
}

void SyncLogic::replaceObjectProvider(const KeyedObjectPtr&) {}

bool SyncLogic::firstObjectEarlySecond(const QDateTime&, const QDateTime&)
{
    return false;
}

bool SyncLogic::isAcceptedItemId(const QString&, const QString&)
{
    return false;
}

bool SyncLogic::isAcceptedImageName(const QString&)
{
    return false;
}

} // namespace dorvask
