#pragma once

#include "foundation/Archivable.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask {

// How one side of a device synchronisation describes one profile on one installation, and the
// row a profile keeps for every peer it completed a sync with (only `deviceId`, `syncCount`
// and `systemDate` are stored).
class DeviceSync : public Archivable
{
public:
    // An empty identifier, both counts 0, dated now, version 0.
    DeviceSync();

    static QString staticClassName();
    static QString staticGetClassLogic();
    [[nodiscard]] QString getClassLogic() const { return staticGetClassLogic(); }

    // The installation's identifier followed directly by the profile's key.
    QString deviceId;
    // The pair count: the counter both sides reached at their last completed sync.
    qint32 syncCount = 0;
    // The describing side's own profile counter.
    qint32 deviceSyncCount = 0;
    QDateTime systemDate;
    QString deviceName;
    QString accountPrimaryKey;
    // The describing side's schema version; 0 in a fresh record.
    qint32 version = 0;
    // The profile's name as its user knows it, so that the other user is asked about it by
    // name; never stored.
    QString accountName;
    // How the describing side sends its data (kProtocolVersion); a peer without this field
    // speaks the first protocol, file by file. Never stored.
    qint32 protocolVersion = 0;

    // The protocol of this build: changes stream as records in large sealed packets, the
    // session has a heartbeat, and a sync ends complete only when each side confirmed it holds
    // what the other sent.
    static constexpr qint32 kProtocolVersion = 2;

    QString archiveClassName() const override;
    // "deviceId", "syncCount", "deviceSyncCount", "systemDate", "deviceName",
    // "accountPrimaryKey", "version", "accountName", "protocol".
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Texts longer than a peer could have meant fail the decoding.
    void initWithCoder(KeyedUnarchiver& coder) override;
};

using DeviceSyncPtr = std::shared_ptr<DeviceSync>;

} // namespace dorvask
