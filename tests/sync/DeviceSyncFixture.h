#pragma once

#include "../logic/LogicTestProfile.h"
#include "logic/LogicRegistry.h"
#include "logic/SyncLogic.h"
#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSyncLogic.h"
#include "sync/DeviceSyncRegistry.h"

#include <memory>

namespace dorvask::test {

// A new profile with a real database, its journal, its peer records and its payload logic.
struct DeviceSyncFixture
{
    DeviceSyncFixture()
        : profile(std::make_unique<LogicTestProfile>([] {
            registerLogics();
            registerDeviceSyncLogics();
        }))
    {
        if (profile->isValid()) {
            peers = profile->provider().logicFor<DeviceSyncLogic, DeviceSync>();
            journal = profile->provider().logicFor<SyncLogic, Sync>();
            payload = journal != nullptr
                          ? dynamic_cast<BluetoothSyncLogic*>(journal->bluetoothLogic())
                          : nullptr;
        }
    }

    [[nodiscard]] bool isValid() const { return profile->isValid() && peers && journal && payload; }
    [[nodiscard]] int count(const QString& sql) const { return profile->firstText(sql).toInt(); }

    std::unique_ptr<LogicTestProfile> profile;
    DeviceSyncLogic* peers = nullptr;
    SyncLogic* journal = nullptr;
    BluetoothSyncLogic* payload = nullptr;
};

} // namespace dorvask::test
