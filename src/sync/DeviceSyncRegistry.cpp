/*
 * Runs two static registrations in turn, one for each sync logic class.
 */
#include "sync/DeviceSyncRegistry.h"

#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSyncLogic.h"

namespace dorvask {

void registerDeviceSyncLogics()
{
    DeviceSyncLogic::registerLogic();
    BluetoothSyncLogic::registerMaker();
}

} // namespace dorvask
