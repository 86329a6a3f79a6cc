#include "logic/SyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/DeviceGetId.h"
#include "foundation/Log.h"
#include "logic/ChangeFile.h"
#include "logic/DeviceSyncPayload.h"
#include "logic/LogicHelpers.h"
#include "logic/SyncTransport.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

using logichelpers::nowWholeSeconds;

// The table stores dates as whole seconds, rounded down; 0 is "no date".
qint64 storedSeconds(const QDateTime& date)
{
    return qint64(datewithstring::timeInterval(date));
}

// The stored fields of a record, in the column order of table `sync`; the sixth, the device,
// only in a journal that has its column.
struct SyncRow
{
    QString itemId;
    QString tableName;
    qint32 action = 0;
    QDateTime systemDate;
    qint32 syncCount = 0;
    QString device;
};

SyncRow readRow(sqlite3_stmt* statement, sqlite3* database)
{
    SyncRow row;
    row.itemId = sqliteColumnString(statement, 0, database);
    row.tableName = sqliteColumnString(statement, 1, database);
    row.action = sqliteColumnInt(statement, 2, database);
    row.systemDate =
        datewithstring::dateWithTimeInterval(sqliteColumnDouble(statement, 3, database));
    row.syncCount = sqliteColumnInt(statement, 4, database);
    if (sqlite3_column_count(statement) > 5)
        row.device = sqliteColumnString(statement, 5, database);
    return row;
}

void applyRow(Sync& sync, const SyncRow& row)
{
    sync.setItemId(row.itemId);
    sync.setTableName(row.tableName);
    sync.setAction(row.action);
    sync.setSystemDate(row.systemDate);
    sync.setSyncCount(row.syncCount);
    sync.setDevice(row.device);
}

// Binds tableName, systemDate, action, syncCount, itemId and, with the column, the device: the
// order of both the insert and the update.
void bindRecord(sqlite3_stmt* statement, const Sync& sync, bool withDevice)
{
    sqliteBindString(statement, 1, sync.tableName());
    sqliteBindInt64(statement, 2, storedSeconds(sync.systemDate()));
    sqliteBindInt(statement, 3, sync.action());
    sqliteBindInt(statement, 4, sync.syncCount());
    sqliteBindString(statement, 5, sync.itemId());
    if (withDevice)
        sqliteBindString(statement, 6, sync.device());
}

} // namespace

SyncLogic::SyncLogic(BaseProvider& provider)
    : BaseLogic(provider)
    , m_cloudLogic(SyncTransport::make(*this))
{}

SyncLogic::~SyncLogic()
{
    // The transport may still be moving files for this profile; it must stop before the
    // journal it reads from goes away. A logic cut off from its provider stopped it then.
    if (provider() != nullptr)
        stopiCloud();
    m_cloudLogic.reset();
}

void SyncLogic::registerLogic()
{
    LogicFactory::registerLogic(Sync::staticGetClassLogic(), [](BaseProvider& provider) {
        // Only a profile database has a journal.
        if (dynamic_cast<DatabaseProvider*>(&provider) == nullptr)
            return std::unique_ptr<LogicObject>();
        return std::unique_ptr<LogicObject>(std::make_unique<SyncLogic>(provider));
    });
}

void SyncLogic::setProvider(BaseProvider* provider)
{
    const bool leaving = provider == nullptr && this->provider() != nullptr;
    BaseLogic::setProvider(provider);
    // Without its database the transport has nothing left to send or merge.
    if (leaving)
        stopiCloud();
}

// Name maps

QStringList SyncLogic::syncTableNameArray()
{
    QStringList names;
    for (const ChangeFile::JournalTable& table : ChangeFile::journalTables())
        names.append(table.tableName);
    return names;
}

QString SyncLogic::tableNameByObject(const KeyedObjectPtr& object)
{
    if (!object)
        return QStringLiteral("");
    return ChangeFile::tableNameByClassHierarchy(object->archiveClassHierarchy());
}

QString SyncLogic::tableNameByLogic(const BaseLogic* logic)
{
    QString answer = QStringLiteral("");
    BaseProvider* provider = logic != nullptr ? logic->provider() : nullptr;
    if (provider == nullptr)
        return answer;
    // A logic is the logic of a table when its provider holds it for the table's entity class;
    // asking with no logic name only looks, it never makes one.
    for (const ChangeFile::JournalTable& table : ChangeFile::journalTables()) {
        LogicObject* held = provider->getLogicForType(table.className, QString());
        if (held != nullptr && dynamic_cast<const BaseLogic*>(held) == logic)
            answer = table.tableName;
    }
    return answer;
}

QString SyncLogic::classByTableName(const QString& tableName)
{
    return ChangeFile::classByTableName(tableName);
}

// Records

SyncPtr SyncLogic::getSync(const QString& itemId)
{
    return guarded("getSync", SyncPtr(), [&]() -> SyncPtr {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return nullptr;
        CachedStatement::Use use = m_recordOfItem.use(
            *provider, QByteArrayLiteral("SELECT * FROM `sync` WHERE `itemId`=?"));
        if (!use)
            return nullptr;
        Statement& statement = use.statement();
        sqliteBindString(statement.get(), 1, itemId);
        if (provider->sqlite3_step(statement) != SQLITE_ROW)
            return nullptr;
        return getSyncWithStatement(statement);
    });
}

SyncPtr SyncLogic::getSyncWithStatement(Statement& statement)
{
    BaseProvider* provider = this->provider();
    if (!statement || provider == nullptr)
        return nullptr;
    // Every field comes from the row: no stamp of the present time to throw away.
    auto sync = std::make_shared<Sync>(Sync::blank);
    applyRow(*sync, readRow(statement.get(), provider->database()));
    // The table does not store the schema version: a read record carries the current one.
    if (DatabaseProvider* profile = databaseProvider()) {
        if (const auto info = profile->systemInfoSnapshot())
            sync->setVersionDatabase(info->versionNumber());
    }
    return sync;
}

void SyncLogic::reloadSync(const SyncPtr& sync)
{
    if (!sync)
        return;
    guardedCall("reloadSync", [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return;
        Statement statement = provider->prepareStatement("SELECT * FROM `sync` WHERE `itemId`=?");
        if (!statement)
            return;
        sqliteBindString(statement.get(), 1, sync->itemId());
        if (provider->sqlite3_step(statement) == SQLITE_ROW)
            applyRow(*sync, readRow(statement.get(), provider->database()));
    });
}

bool SyncLogic::addSync(const SyncPtr& sync)
{
    return guarded("addSync", false, [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr || !sync || sync->itemId().isEmpty())
            return false;
        const bool withDevice = hasDeviceColumn();
        CachedStatement::Use use = m_insertRecord.use(
            *provider, withDevice ? QByteArrayLiteral("INSERT INTO `sync` (`tableName`, "
                                                      "`systemDate`, `action`, `syncCount`,"
                                                      "`itemId`, `device`) VALUES (?, ?, ?, ?, "
                                                      "?, ?)")
                                  : QByteArrayLiteral("INSERT INTO `sync` (`tableName`, "
                                                      "`systemDate`, `action`, `syncCount`,"
                                                      "`itemId`) VALUES (?, ?, ?, ?, ?)"));
        if (!use)
            return false;
        bindRecord(use.statement().get(), *sync, withDevice);
        if (!provider->stepDone(use.statement(), BaseProvider::WriteKind::Insert))
            return false;
        perform();
        return true;
    });
}

bool SyncLogic::editSync(const SyncPtr& sync)
{
    return guarded("editSync", false, [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr || !sync || sync->itemId().isEmpty())
            return false;
        const bool withDevice = hasDeviceColumn();
        Statement statement = provider->prepareStatement(
            withDevice ? "UPDATE `sync` SET `tableName`=?, `systemDate`=?, `action`=?, "
                         "`syncCount` = ?, `device` = ?6 WHERE `itemId`=?5"
                       : "UPDATE `sync` SET `tableName`=?, `systemDate`=?, `action`=?, "
                         "`syncCount` = ? WHERE `itemId`=?");
        if (!statement)
            return false;
        bindRecord(statement.get(), *sync, withDevice);
        if (!provider->stepDone(statement, BaseProvider::WriteKind::Update))
            return false;
        perform();
        return true;
    });
}

bool SyncLogic::deleteSync(const SyncPtr& sync)
{
    return guarded("deleteSync", false, [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr || !sync)
            return false;
        Statement statement = provider->prepareStatement("DELETE FROM `sync` WHERE `itemId`=?");
        if (!statement)
            return false;
        sqliteBindString(statement.get(), 1, sync->itemId());
        if (!provider->stepDone(statement, BaseProvider::WriteKind::Delete))
            return false;
        perform();
        return true;
    });
}

bool SyncLogic::hasDeviceColumn()
{
    BaseProvider* provider = this->provider();
    sqlite3* database = provider != nullptr ? provider->database() : nullptr;
    if (database == nullptr)
        return false;
    // Asked once per open database file: a file swapped in from the cloud may lack it.
    if (m_deviceColumnOf.load() == database)
        return m_hasDeviceColumn.load();
    bool has = false;
    Statement statement = provider->prepareStatement(
        "SELECT 1 FROM pragma_table_info('sync') WHERE `name` = 'device'");
    if (statement)
        has = provider->sqlite3_step(statement) == SQLITE_ROW;
    m_hasDeviceColumn = has;
    m_deviceColumnOf = database;
    return has;
}

void SyncLogic::fillSyncNow(const SyncPtr& sync) const
{
    if (!sync)
        return;
    sync->setSystemDate(nowWholeSeconds());
    sync->setDevice(DeviceGetId::getDeviceId());
    if (DatabaseProvider* profile = databaseProvider()) {
        if (const auto info = profile->systemInfoSnapshot()) {
            sync->setVersionDatabase(info->versionNumber());
            sync->setSyncCount(info->syncCount());
        }
    }
}

QDateTime SyncLogic::earlySystemDate()
{
    return guarded("earlySystemDate", QDateTime(), [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return QDateTime();
        // Seed rows are dated one second after 1970 so that any real change wins over them;
        // they say nothing about when the profile was first used.
        Statement statement = provider->prepareStatement(
            "SELECT `systemDate` FROM `sync` where `systemDate` > 10 ORDER BY `systemDate` "
            "limit 1");
        if (!statement || provider->sqlite3_step(statement) != SQLITE_ROW)
            return QDateTime();
        return datewithstring::dateWithTimeInterval(
            sqliteColumnDouble(statement.get(), 0, provider->database()));
    });
}

void SyncLogic::fillArrayEditObject(QList<SyncPtr>& records)
{
    guardedCall("fillArrayEditObject", [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return;
        // A profile never sent (or no profile list at all) sends everything.
        QDateTime lastSend;
        if (const auto profiles = OpenProfile::accountProvider()) {
            if (const auto account = profiles->lastAccount())
                lastSend = account->dateLastSendiCloud();
        }
        Statement statement = provider->prepareStatement(
            "SELECT * FROM `sync` WHERE `systemDate`>= ? ORDER by `systemDate` ASC");
        if (!statement)
            return;
        sqliteBindInt64(statement.get(), 1, storedSeconds(lastSend));
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            if (SyncPtr sync = getSyncWithStatement(statement))
                records.append(sync);
        }
    });
}

bool SyncLogic::fillDatabaseSync()
{
    return guarded("fillDatabaseSync", false, [&] {
        BaseProvider* provider = this->provider();
        if (provider == nullptr)
            return false;

        // Back-filled rows are dated no later than the earliest recorded change, so every
        // change the other device made after that wins over them.
        double earliest = std::floor(Clock::nowSecondsSince1970());
        {
            Statement first = provider->prepareStatement(
                "select systemDate from sync order by systemdate limit 1");
            if (!first)
                return false;
            if (provider->sqlite3_step(first) == SQLITE_ROW)
                earliest = std::floor(sqliteColumnDouble(first.get(), 0, provider->database()));
        }

        bool complete = true;
        for (const QString& table : syncTableNameArray()) {
            // Tables that later schema versions add may not be in this database yet.
            Statement exists = provider->prepareStatement(
                "SELECT 1 FROM `sqlite_master` WHERE `type`='table' AND `name`=?");
            if (!exists) {
                complete = false;
                continue;
            }
            sqliteBindString(exists.get(), 1, table);
            const int found = provider->sqlite3_step(exists);
            exists.finalize();
            if (found == SQLITE_DONE)
                continue;
            if (found != SQLITE_ROW) {
                complete = false;
                continue;
            }

            // The table name comes from the fixed list above, never from data.
            const QByteArray sql =
                "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`) "
                "SELECT `primaryKey`, ?, 1, ?, 0 FROM `" +
                table.toUtf8() +
                "` WHERE `primaryKey` IS NOT NULL AND `primaryKey` <> '' AND NOT EXISTS "
                "(SELECT 1 FROM `sync` WHERE `sync`.`itemId` = `" +
                table.toUtf8() + "`.`primaryKey`)";
            Statement insert = provider->prepareStatement(sql);
            if (!insert) {
                complete = false;
                continue;
            }
            sqliteBindString(insert.get(), 1, table);
            sqliteBindInt64(insert.get(), 2, qint64(earliest));
            if (!provider->stepDone(insert, BaseProvider::WriteKind::Update))
                complete = false;
        }
        return complete;
    });
}

// Transport

void SyncLogic::sendToiCloud(const SyncPtr& sync)
{
    if (m_cloudLogic)
        guardedCall("sendToiCloud", [&] { m_cloudLogic->sendToiCloud(sync); });
}

void SyncLogic::sendDefaultCurrency()
{
    if (m_cloudLogic)
        guardedCall("sendDefaultCurrency", [&] { m_cloudLogic->sendDefaultCurrency(); });
}

bool SyncLogic::startiCloud()
{
    if (!m_cloudLogic)
        return false;
    return guarded("startiCloud", false, [&] { return m_cloudLogic->startiCloud(); });
}

void SyncLogic::stopiCloud()
{
    if (m_cloudLogic)
        guardedCall("stopiCloud", [&] { m_cloudLogic->stopiCloud(); });
}

void SyncLogic::removeFromiCloudNowNonParentCategory(const QString& key)
{
    if (m_cloudLogic)
        guardedCall("removeFromiCloudNowNonParentCategory",
                    [&] { m_cloudLogic->removeFromiCloudByPrimaryKey(key); });
}

void SyncLogic::writeToBaseFromFirstRun()
{
    if (m_cloudLogic)
        guardedCall("writeToBaseFromFirstRun", [&] { m_cloudLogic->writeToBaseFromFirstRun(); });
}

SyncTransport* SyncLogic::cloudLogic() const
{
    return m_cloudLogic.get();
}

DeviceSyncPayload* SyncLogic::bluetoothLogic()
{
    if (!m_bluetoothLogic)
        m_bluetoothLogic = DeviceSyncPayload::make(*this);
    return m_bluetoothLogic.get();
}

// Change files

bool SyncLogic::writeObject(const std::shared_ptr<Archivable>& object, const QString& path)
{
    if (!object || path.isEmpty())
        return false;
    return guarded("writeObject", false, [&] {
        const std::optional<QByteArray> data = ChangeFile::encode(object);
        if (!data) {
            logMessage(QStringLiteral("The change file %1 could not be archived").arg(path));
            return false;
        }
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath())) {
            logMessage(
                QStringLiteral("The folder of the change file %1 could not be made").arg(path));
            return false;
        }
        // Other devices read the shared folder at any moment: they must see the old file or the
        // whole new one, never a part.
        QSaveFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() ||
            !file.commit()) {
            logMessage(QStringLiteral("The change file %1 could not be written: %2")
                           .arg(path, file.errorString()));
            return false;
        }
        return true;
    });
}

std::shared_ptr<Archivable> SyncLogic::readObject(const QString& path)
{
    using Result = std::shared_ptr<Archivable>;
    if (path.isEmpty())
        return nullptr;
    return guarded("readObject", Result(), [&]() -> Result {
        QFile file(path);
        const QFileInfo info(file);
        // The size is checked before anything is read, and the read is bounded too, since the
        // file may grow in between.
        if (!info.isFile() || info.size() > ChangeFile::kMaxFileBytes)
            return nullptr;
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        // The buffer is as large as the file says, one byte over to see it grow past the bound;
        // reading the bound itself would take 64 MiB of memory for every small file.
        const QByteArray data = file.read(std::min(info.size(), ChangeFile::kMaxFileBytes) + 1);
        if (data.size() > ChangeFile::kMaxFileBytes)
            return nullptr;
        return ChangeFile::decode(data);
    });
}

std::shared_ptr<Archivable> SyncLogic::readObjectFromData(const QByteArray& data)
{
    using Result = std::shared_ptr<Archivable>;
    return guarded("readObjectFromData", Result(), [&] { return ChangeFile::decode(data); });
}

} // namespace dorvask
