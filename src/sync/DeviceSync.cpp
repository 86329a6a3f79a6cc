/*
 * Describes one profile on one installation as a record that can be archived, and reads such a
 * record back. encodeWithCoder and initWithCoder share their keys, so a key changed in one has to
 * change in the other, and peers that still use the old key would no longer find the field.
 * Decoding fills the fields first and checks their bounds afterwards, reporting a bad record
 * through the coder.
 */
#include "sync/DeviceSync.h"

#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

namespace {

// Two identifiers side by side, a host name, a profile key: far below this.
constexpr qsizetype kMaxTextLength = 256;

} // namespace

DeviceSync::DeviceSync()
    : systemDate(Clock::now())
{}

QString DeviceSync::staticClassName()
{
    return QStringLiteral("DeviceSync");
}

QString DeviceSync::staticGetClassLogic()
{
    return QStringLiteral("DeviceSyncLogic");
}

QString DeviceSync::archiveClassName() const
{
    return staticClassName();
}

void DeviceSync::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeObject(deviceId, QStringLiteral("deviceId"));
    coder.encodeInt32(syncCount, QStringLiteral("syncCount"));
    coder.encodeInt32(deviceSyncCount, QStringLiteral("deviceSyncCount"));
    coder.encodeObject(systemDate, QStringLiteral("systemDate"));
    coder.encodeObject(deviceName, QStringLiteral("deviceName"));
    coder.encodeObject(accountPrimaryKey, QStringLiteral("accountPrimaryKey"));
    coder.encodeInt32(version, QStringLiteral("version"));
    coder.encodeObject(accountName, QStringLiteral("accountName"));
    // The key is "protocol", not the member's name; the decoder looks it up under this text.
    coder.encodeInt32(protocolVersion, QStringLiteral("protocol"));
}

void DeviceSync::initWithCoder(KeyedUnarchiver& coder)
{
    deviceId = coder.decodeString(QStringLiteral("deviceId"));
    syncCount = coder.decodeInt32(QStringLiteral("syncCount"));
    deviceSyncCount = coder.decodeInt32(QStringLiteral("deviceSyncCount"));
    systemDate = coder.decodeDate(QStringLiteral("systemDate"));
    deviceName = coder.decodeString(QStringLiteral("deviceName"));
    accountPrimaryKey = coder.decodeString(QStringLiteral("accountPrimaryKey"));
    version = coder.decodeInt32(QStringLiteral("version"));
    accountName = coder.decodeString(QStringLiteral("accountName"));
    protocolVersion = coder.decodeInt32(QStringLiteral("protocol"));
    // The fields are already filled when this check fails, so the coder's error has to be looked
    // at before the record is used. A text of 256 characters passes and one of 257 fails; a count
    // of 0 passes and -1 fails.
    if (deviceId.size() > kMaxTextLength || deviceName.size() > kMaxTextLength ||
        accountName.size() > kMaxTextLength || accountPrimaryKey.size() > kMaxTextLength ||
        syncCount < 0 || deviceSyncCount < 0)
        coder.failWithError(QStringLiteral("device record out of bounds"));
}

} // namespace dorvask
