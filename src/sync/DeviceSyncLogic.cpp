/*
 * Keeps one `deviceSync` row per peer and ties it to the counter and version held in the profile's
 * service record. Add, edit and delete differ only in their SQL and go through writeRow(), which
 * binds the values and queues the observer call for after the commit. Reads build a fresh record
 * on every call: the pair's fields come from the row, this side's from the service record. A
 * completed sync ends in storePairCount(), which wraps the row and the counter in one transaction
 * and puts the counter back if that transaction rolls back.
 */
#include "sync/DeviceSyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/DeviceGetId.h"
#include "foundation/Log.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <cmath>

namespace dorvask {

DeviceSyncLogic::DeviceSyncLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

void DeviceSyncLogic::registerLogic()
{
    LogicFactory::registerLogic(DeviceSync::staticGetClassLogic(), [](BaseProvider& provider) {
        // A provider that is not a profile database gets a null object, so code asking for this
        // logic there has to check for null.
        if (dynamic_cast<DatabaseProvider*>(&provider) == nullptr)
            return std::unique_ptr<LogicObject>();
        return std::unique_ptr<LogicObject>(std::make_unique<DeviceSyncLogic>(provider));
    });
}

QString DeviceSyncLogic::uniqueIdentifierKey()
{
    return DeviceGetId::uniqueIdentifierKey();
}

qint32 DeviceSyncLogic::currentSyncCount() const
{
    // Zero also stands for a provider that is not a profile database, so callers cannot tell that
    // from a counter that really is 0.
    if (DatabaseProvider* profile = databaseProvider()) {
        if (const auto info = profile->systemInfoSnapshot())
            return info->syncCount();
    }
    return 0;
}

qint32 DeviceSyncLogic::currentVersion() const
{
    if (DatabaseProvider* profile = databaseProvider()) {
        if (const auto info = profile->systemInfoSnapshot())
            return info->versionNumber();
    }
    return 0;
}

DeviceSyncPtr DeviceSyncLogic::getDeviceSync(const QString& deviceId)
{
    return guarded("getDeviceSync", DeviceSyncPtr(), [&]() -> DeviceSyncPtr {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return nullptr;
        Statement statement = provider->prepareStatement(
            "SELECT `deviceId`, `syncCount`, `systemDate` FROM `deviceSync` WHERE `deviceId`=?");
        if (!statement)
            return nullptr;
        sqliteBindString(statement.get(), 1, deviceId);
        if (provider->sqlite3_step(statement) != SQLITE_ROW)
            return nullptr;
        sqlite3* database = provider->database();
        auto record = std::make_shared<DeviceSync>();
        // Columns are read by their place in the SELECT above, counted from 0, while bound
        // parameters count from 1.
        record->deviceId = sqliteColumnString(statement.get(), 0, database);
        record->syncCount = sqliteColumnInt(statement.get(), 1, database);
        record->systemDate =
            datewithstring::dateWithTimeInterval(sqliteColumnDouble(statement.get(), 2, database));
        // Only the pair is stored; what describes this side comes from its own service record.
        record->deviceSyncCount = currentSyncCount();
        record->version = currentVersion();
        record->deviceName = QStringLiteral("");
        record->accountPrimaryKey = QStringLiteral("");
        return record;
    });
}

// The statement's placeholders must come in the order date, count, `deviceId`, which is why the
// INSERT names its columns that way. Without `bindCounts` the only placeholder is the `deviceId`.
// A record with an empty `deviceId` is refused before anything is prepared.
bool DeviceSyncLogic::writeRow(const char* sql, const DeviceSync& record, bool bindCounts,
                               BaseProvider::WriteKind kind)
{
    BaseProvider* provider = this->provider();
    if (provider == nullptr || record.deviceId.isEmpty())
        return false;
    Statement statement = provider->prepareStatement(sql);
    if (!statement)
        return false;
    int index = 1;
    if (bindCounts) {
        // The fraction of the date is dropped before storing: 1000.9 goes in as 1000, so a date
        // read back can be slightly earlier than the one given.
        sqliteBindDouble(statement.get(), index++,
                         std::floor(datewithstring::timeInterval(record.systemDate)));
        sqliteBindInt(statement.get(), index++, record.syncCount);
    }
    // The index is 3 here when date and count were bound, and 1 for the delete.
    sqliteBindString(statement.get(), index, record.deviceId);
    if (!provider->stepDone(statement, kind))
        return false;
    // Observers hear of the row only once it is stored for good.
    provider->afterCommit([this] { perform(); });
    return true;
}

bool DeviceSyncLogic::addDeviceSync(const DeviceSync& record)
{
    return guarded("addDeviceSync", false, [&] {
        return writeRow("INSERT INTO `deviceSync` (`systemDate`, `syncCount`,`deviceId`) "
                        "VALUES (?, ?, ?)",
                        record, true, BaseProvider::WriteKind::Insert);
    });
}

bool DeviceSyncLogic::editDeviceSync(const DeviceSync& record)
{
    return guarded("editDeviceSync", false, [&] {
        return writeRow("UPDATE `deviceSync` SET `systemDate`=?, `syncCount`=? WHERE `deviceId`=?",
                        record, true, BaseProvider::WriteKind::Update);
    });
}

bool DeviceSyncLogic::updateDeviceSync(const DeviceSync& record)
{
    // The lookup only decides between UPDATE and INSERT; the values written come from the caller's
    // record.
    if (getDeviceSync(record.deviceId))
        return editDeviceSync(record);
    return addDeviceSync(record);
}

bool DeviceSyncLogic::deleteDeviceSync(const DeviceSync& record)
{
    return guarded("deleteDeviceSync", false, [&] {
        return writeRow("DELETE FROM `deviceSync` WHERE `deviceId`=?", record, false,
                        BaseProvider::WriteKind::Delete);
    });
}

void DeviceSyncLogic::reloadDeviceSync(DeviceSync& record)
{
    // Only the two stored fields change. The names, version and own counter in the record stay as
    // they were, and without a row nothing changes.
    if (const DeviceSyncPtr stored = getDeviceSync(record.deviceId)) {
        record.syncCount = stored->syncCount;
        record.systemDate = stored->systemDate;
    }
}

DeviceSyncPtr DeviceSyncLogic::getMyDeviceSync(const QString& installationId,
                                               const QString& deviceName)
{
    auto record = std::make_shared<DeviceSync>();
    record->deviceSyncCount = currentSyncCount();
    // Copied rather than read a second time, so both counts in the record are the same number.
    record->syncCount = record->deviceSyncCount;
    record->systemDate = Clock::now();
    BaseProvider* provider = this->provider();
    record->accountPrimaryKey = provider != nullptr ? provider->accountPrimaryKey() : QString();
    record->deviceName = deviceName;
    // The two parts are joined without a separator, so one installation has a different identifier
    // for each profile key. Without a provider it is the installation identifier alone.
    record->deviceId = installationId + record->accountPrimaryKey;
    record->version = currentVersion();
    record->protocolVersion = DeviceSync::kProtocolVersion;
    return record;
}

bool DeviceSyncLogic::saveNewSyncCount(qint32 syncCount)
{
    return guarded("saveNewSyncCount", false, [&] {
        DatabaseProvider* profile = databaseProvider();
        return profile != nullptr &&
               profile->changeSystemInfo([&](SystemInfo& info) { info.setSyncCount(syncCount); });
    });
}

bool DeviceSyncLogic::storePairCount(const DeviceSync& record, qint32 syncCount)
{
    return guarded("storePairCount", false, [&] {
        DatabaseProvider* profile = databaseProvider();
        if (profile == nullptr)
            return false;
        // Read before the transaction starts, while the record still holds the counter a rollback
        // has to restore.
        const qint32 old = currentSyncCount();
        ProviderTransaction transaction(*profile);
        if (!transaction)
            return false;
        // A pair row without the counter that goes with it would let later changes carry a
        // count below the pair count and never reach the peer: both or neither.
        profile->onRollback([profile, old] {
            // Rolling back the database does not by itself reset the record object, so the hook
            // does. With an old counter of 7 and a new one of 8, a failed commit leaves 7 here. It
            // is registered ahead of both writes so that a failure in either is covered.
            if (const auto info = profile->systemInfo())
                info->setSyncCount(old);
        });
        // Returning here leaves the transaction uncommitted, which undoes a row already written
        // when only the counter failed.
        if (!updateDeviceSync(record) || !saveNewSyncCount(syncCount))
            return false;
        return transaction.commit();
    });
}

} // namespace dorvask
