/*
 * Reads and writes the rows of table `ofx` and turns them into `Ofx` records. A lookup tries the
 * identity map first, then selects the row and passes it through getObjectWithStatement, which has
 * fillFromRow copy the columns; reloadObject uses the same fillFromRow on a record that already
 * exists. Inserts and updates share writeRow, so the binding order is kept in one place for both
 * SQL texts. registerLogic has to run before a provider can be given this logic through the
 * factory.
 */
#include "logic/OfxLogic.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "model/Ofx.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

namespace dorvask {

namespace {

// Columns of table `ofx` as `SELECT *` returns them.
enum OfxColumn
{
    // The numbers are positions in the table, so fillFromRow depends on the order in which the
    // table's columns were created.
    OfxPrimaryKeyColumn = 0,
    OfxFITIDColumn = 1,
    OfxSICColumn = 2,
    OfxTRTYPEColumn = 3,
    OfxPAYEEIDColumn = 4,
    OfxPAYEEColumn = 5,
    OfxMEMOColumn = 6,
    OfxDateColumn = 7,
};

// Gives null for a null object and for a record of another type, so callers need only one test for
// both.
std::shared_ptr<Ofx> asStatementRecord(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Ofx>(object);
}

} // namespace

OfxLogic::OfxLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

void OfxLogic::registerLogic()
{
    // A test may stand its own logic in under this name before the profile opens.
    if (LogicFactory::isRegistered(Ofx::staticGetClassLogic()))
        return;
    // Each call of the factory function builds a new logic bound to the provider it is given.
    LogicFactory::registerLogic(Ofx::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<OfxLogic>(provider));
    });
}

KeyedObjectPtr OfxLogic::getObject(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    // A mapped object of another type casts to null, and the lookup goes on to the table.
    if (const auto mapped = asStatementRecord(mappedObject(key)))
        return mapped;
    return guarded("getObject:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        Statement row = selectRow(QStringLiteral("ofx"), QStringLiteral("primaryKey"), key);
        return row ? getObjectWithStatement(row, true) : nullptr;
    });
}

// Fills every field except the primary key, which the caller must already have set. The statement
// must stand on a row.
void OfxLogic::fillFromRow(Ofx& record, Statement& statement, sqlite3* database)
{
    sqlite3_stmt* row = statement.get();
    record.setFITID(sqliteColumnString(row, OfxFITIDColumn, database));
    record.setSIC(sqliteColumnString(row, OfxSICColumn, database));
    record.setTRTYPE(sqliteColumnString(row, OfxTRTYPEColumn, database));
    record.setPAYEEID(sqliteColumnString(row, OfxPAYEEIDColumn, database));
    record.setPAYEE(sqliteColumnString(row, OfxPAYEEColumn, database));
    record.setMEMO(sqliteColumnString(row, OfxMEMOColumn, database));
    record.setDate(
        datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, OfxDateColumn, database)));
}

KeyedObjectPtr OfxLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    const RowObject row = rowObject(
        statement, [](const KeyedObjectPtr& known) { return asStatementRecord(known) != nullptr; },
        [&](const QString& key) -> KeyedObjectPtr {
            // The key is set here because fillFromRow leaves it alone.
            auto record = std::make_shared<Ofx>(BaseObject::blank);
            record->setPrimaryKey(key);
            fillFromRow(*record, statement, store->database());
            return record;
        },
        cash);
    return row.object;
}

// Overwrites the record in place, so everyone who shares the pointer sees the stored values. When
// the row is gone the record keeps what it had.
void OfxLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto record = asStatementRecord(object);
    BaseProvider* store = provider();
    if (!record || record->primaryKey().isEmpty() || store == nullptr)
        return;
    guardedCall("reloadObject:", [&] {
        Statement row =
            selectRow(QStringLiteral("ofx"), QStringLiteral("primaryKey"), record->primaryKey());
        if (row)
            fillFromRow(*record, row, store->database());
    });
}

bool OfxLogic::editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                 const SyncPtr& syncFromICloud, bool sendICloud,
                                 QList<SyncPtr>& toSend)
{
    // A record's edit travels as an add: the other machine may never have had the record, and
    // an add there writes it whole.
    const qint32 journalAction = action == Sync::Edit ? Sync::Add : action;
    // Actions other than an edit pass through unchanged.
    return BaseSyncLogic::editSyncForObject(object, journalAction, syncFromICloud, sendICloud,
                                            toSend);
}

bool OfxLogic::writeRow(const KeyedObjectPtr& object, bool insert)
{
    const auto record = asStatementRecord(object);
    BaseProvider* store = provider();
    if (!record || store == nullptr)
        return false;
    // Both texts name their placeholders in the same order, so one run of binds serves either.
    // SQLite counts parameters from 1 but result columns from 0: `date` is 7 in both, while
    // `primaryKey` is parameter 8 here and column 0 when read.
    Statement statement = store->prepareStatement(
        insert ? "INSERT INTO `ofx` (`FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, `MEMO`, "
                 "`date`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
               : "UPDATE `ofx` SET `FITID` = ?, `SIC` = ?, `TRTYPE` = ?, `PAYEEID` = ?, "
                 "`PAYEE` = ?, `MEMO` = ?, `date` = ? WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    // The columns are NOT NULL: a record that never had a text stores the empty one.
    const auto text = [](const QString& value) {
        // A null QString and an empty one differ; only the null one is replaced.
        return value.isNull() ? QStringLiteral("") : value;
    };
    sqliteBindString(statement.get(), 1, text(record->FITID()));
    sqliteBindString(statement.get(), 2, text(record->SIC()));
    sqliteBindString(statement.get(), 3, text(record->TRTYPE()));
    sqliteBindString(statement.get(), 4, text(record->PAYEEID()));
    sqliteBindString(statement.get(), 5, text(record->PAYEE()));
    sqliteBindString(statement.get(), 6, text(record->MEMO()));
    sqliteBindDouble(statement.get(), 7, datewithstring::timeInterval(record->date()));
    sqliteBindString(statement.get(), 8, record->primaryKey());
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // An UPDATE that matches no row still completes in SQLite, so the change count tells whether
    // the record was there. A row rewritten with equal values counts as changed.
    return insert || sqlite3_changes(store->database()) > 0;
}

bool OfxLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(object, true);
}

bool OfxLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(object, false);
}

bool OfxLogic::deleteRow(const KeyedObjectPtr& object)
{
    // The null test comes first, so a missing object gives false before its key is read.
    return object && execute("DELETE FROM `ofx` WHERE `primaryKey` = ?", {object->primaryKey()},
                             BaseProvider::WriteKind::Delete);
}

} // namespace dorvask
