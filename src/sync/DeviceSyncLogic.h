#pragma once

#include "logic/BaseLogic.h"
#include "sync/DeviceSync.h"

#include <QString>

namespace dorvask {

// The peers the open profile completed a device sync with: table `deviceSync`, one row per
// peer, keyed by the peer's `deviceId`. It keeps no lists; every call goes to the table.
class DeviceSyncLogic : public BaseLogic
{
public:
    explicit DeviceSyncLogic(BaseProvider& provider);

    // Registers the maker for the peer record's logic name; only profile databases get one.
    static void registerLogic();

    // "uniqueIdentifierKey".
    [[nodiscard]] static QString uniqueIdentifierKey();

    // A new record for the peer's row, counts and version from this profile's service record,
    // or null when there is no row (or it cannot be read).
    [[nodiscard]] DeviceSyncPtr getDeviceSync(const QString& deviceId);
    // Row writes. Each tells the observers only when it was stored; false tells no one.
    [[nodiscard]] bool addDeviceSync(const DeviceSync& record);
    [[nodiscard]] bool editDeviceSync(const DeviceSync& record);
    // Edits the peer's row when there is one, else adds it.
    [[nodiscard]] bool updateDeviceSync(const DeviceSync& record);
    [[nodiscard]] bool deleteDeviceSync(const DeviceSync& record);
    // Overwrites the record's stored fields from its row, when there is one.
    void reloadDeviceSync(DeviceSync& record);

    // This side for the open profile: counters and version from the service record, now, the
    // profile's key, the given device name, and the installation identifier joined with the key.
    [[nodiscard]] DeviceSyncPtr getMyDeviceSync(const QString& installationId,
                                                const QString& deviceName);
    // Stores the profile's new counter; false leaves the record as it was.
    [[nodiscard]] bool saveNewSyncCount(qint32 syncCount);
    // The end of a completed sync: the peer's row (pair count and date as in the record) and
    // the profile's counter in one transaction. False leaves both as they were.
    [[nodiscard]] bool storePairCount(const DeviceSync& record, qint32 syncCount);
    // The profile's counter now; 0 without a record.
    [[nodiscard]] qint32 currentSyncCount() const;
    [[nodiscard]] qint32 currentVersion() const;

private:
    [[nodiscard]] bool writeRow(const char* sql, const DeviceSync& record, bool bindCounts,
                                BaseProvider::WriteKind kind);
};

} // namespace dorvask
