/*
 * Keeps the balance a bank last reported for an account and settles the gap between it and the
 * account's own sum. Rows become records in getObjectWithStatement or, away from the main thread,
 * detached copies; fillFromRow fills both, and inserts and updates share writeRow. Booking and
 * ignoring a difference both go through markHandled, which clears the statement date and saves the
 * record in one transaction. A valid statement date therefore means the difference is still open.
 * The account's sums in memory are set to the bank's balance only after that transaction is
 * stored, and its status is refreshed last.
 */
#include "logic/OfxBalanceLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/OfxBalance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <cmath>

namespace dorvask {

namespace {

// Columns of table `ofxBalance` as `SELECT *` returns them.
enum Column
{
    // These are positions in the table, not names, so fillFromRow reads wrong values if a column
    // is ever inserted before the last one.
    PrimaryKeyColumn = 0,
    BalancePrimaryKeyColumn = 1,
    OfxBalanceColumn = 2,
    OfxBalanceDateColumn = 3,
    IgnoreDuplicateColumn = 4,
    IgnoreDuplicatesDateColumn = 5,
};

// Null for a null object and for an object of another type alike, so callers need only the one
// test.
std::shared_ptr<OfxBalance> asRecord(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<OfxBalance>(object);
}

} // namespace

OfxBalanceLogic::OfxBalanceLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

void OfxBalanceLogic::registerLogic()
{
    // The statement import installs its own logic under this name; this one only fills the gap.
    if (LogicFactory::isRegistered(OfxBalance::staticGetClassLogic()))
        return;
    LogicFactory::registerLogic(OfxBalance::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<OfxBalanceLogic>(provider));
    });
}

// The same date gives the same text each time, which lets createAdjustmentForBalance find the
// adjustment it booked earlier for this statement.
QString OfxBalanceLogic::adjustmentKey(const QDateTime& ofxBalanceDate)
{
    return datewithstring::description(ofxBalanceDate);
}

// ---- Reading ------------------------------------------------------------------------------

OfxBalanceLogic::OfxBalancePtr OfxBalanceLogic::getObjectByBalancePrimaryKey(const QString& key)
{
    BaseProvider* store = provider();
    if (key.isEmpty() || store == nullptr)
        return nullptr;
    // The records are changed on the main thread. An account's status asks from its own queue,
    // so there it gets a copy of the stored row, read while no write is half-way, never the
    // record the main thread may be changing at that moment.
    const bool live = isMainThread();
    return guarded("getObjectByBalancePrimaryKey:", OfxBalancePtr(), [&] {
        OfxBalancePtr found;
        // Stays false unless forEachRow reports success, so a row picked up before a failure is
        // not handed out as the answer.
        bool read = false;
        const auto query = [&] {
            // One record per account is the rule; should a merge have left two, the newest
            // counts.
            read = forEachRow("SELECT * FROM `ofxBalance` WHERE `balancePrimaryKey` = ? "
                              "ORDER BY rowid DESC LIMIT 1",
                              {key}, [&](Statement& row) {
                                  if (live) {
                                      found = asRecord(getObjectWithStatement(row, true));
                                      return;
                                  }
                                  // Filled directly instead of through getObjectWithStatement, so
                                  // this copy does not pass through rowObject and is not the
                                  // record other holders share.
                                  auto copy = std::make_shared<OfxBalance>(BaseObject::blank);
                                  copy->setPrimaryKey(sqliteColumnString(
                                      row.get(), PrimaryKeyColumn, store->database()));
                                  fillFromRow(*copy, row, store->database());
                                  found = copy;
                              });
        };
        if (live)
            query();
        else
            store->readBetweenWrites(query);
        return read ? found : OfxBalancePtr();
    });
}

// Fills everything but the primary key: a new record gets its key from the caller beforehand, and
// a reloaded one keeps the key it was looked up by.
void OfxBalanceLogic::fillFromRow(OfxBalance& record, Statement& statement, sqlite3* database)
{
    sqlite3_stmt* row = statement.get();
    record.setBalancePrimaryKey(sqliteColumnString(row, BalancePrimaryKeyColumn, database));
    record.setOfxBalance(sqliteColumnDouble(row, OfxBalanceColumn, database));
    // Dates are stored as numbers; writeRow makes the opposite conversion with timeInterval, so
    // the two must change together.
    record.setOfxBalanceDate(datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(row, OfxBalanceDateColumn, database)));
    record.setIgnoreDuplicate(sqliteColumnInt(row, IgnoreDuplicateColumn, database) != 0);
    record.setIgnoreDuplicatesDate(datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(row, IgnoreDuplicatesDateColumn, database)));
}

// rowObject decides whether a known record or a new one answers. The first callback accepts a
// known object only if it is an OfxBalance; the second builds a record from the current row.
KeyedObjectPtr OfxBalanceLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    const RowObject row = rowObject(
        statement, [](const KeyedObjectPtr& known) { return asRecord(known) != nullptr; },
        [&](const QString& key) -> KeyedObjectPtr {
            auto record = std::make_shared<OfxBalance>(BaseObject::blank);
            record->setPrimaryKey(key);
            fillFromRow(*record, statement, store->database());
            return record;
        },
        cash);
    if (row.registered)
        checkContainsObject(row.object);
    return row.object;
}

// Overwrites the fields of the existing object, so everyone holding the pointer sees the stored
// values. A row that is gone or cannot be selected leaves the record as it is.
void OfxBalanceLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto record = asRecord(object);
    BaseProvider* store = provider();
    if (!record || record->primaryKey().isEmpty() || store == nullptr)
        return;
    guardedCall("reloadObject:", [&] {
        Statement row = selectRow(QStringLiteral("ofxBalance"), QStringLiteral("primaryKey"),
                                  record->primaryKey());
        if (row)
            fillFromRow(*record, row, store->database());
    });
}

// ---- Rows ---------------------------------------------------------------------------------

bool OfxBalanceLogic::writeRow(const KeyedObjectPtr& object, bool insert)
{
    const auto record = asRecord(object);
    BaseProvider* store = provider();
    if (!record || store == nullptr)
        return false;
    // Both statements name their columns in the same order with `primaryKey` last, so one series
    // of binds serves both. Moving a column in one of them means moving it in the other and in the
    // binds.
    Statement statement = store->prepareStatement(
        insert ? "INSERT INTO `ofxBalance` (`balancePrimaryKey`, `ofxBalance`, `ofxBalanceDate`, "
                 "`ignoreDuplicate`, `ignoreDuplicateDate`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?)"
               : "UPDATE `ofxBalance` SET `balancePrimaryKey` = ?, `ofxBalance` = ?, "
                 "`ofxBalanceDate` = ?, `ignoreDuplicate` = ?, `ignoreDuplicateDate` = ? "
                 "WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, record->balancePrimaryKey());
    sqliteBindDouble(statement.get(), 2, record->ofxBalance());
    sqliteBindDouble(statement.get(), 3, datewithstring::timeInterval(record->ofxBalanceDate()));
    sqliteBindInt(statement.get(), 4, record->ignoreDuplicate() ? 1 : 0);
    // The column's name lacks the field's "s"; older files named it so and keep it.
    sqliteBindDouble(statement.get(), 5,
                     datewithstring::timeInterval(record->ignoreDuplicatesDate()));
    sqliteBindString(statement.get(), 6, record->primaryKey());
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // An update that met no row stored nothing.
    return insert || sqlite3_changes(store->database()) > 0;
}

bool OfxBalanceLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(object, true);
}

bool OfxBalanceLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(object, false);
}

// A null object answers false before the database is touched.
bool OfxBalanceLogic::deleteRow(const KeyedObjectPtr& object)
{
    return object && execute("DELETE FROM `ofxBalance` WHERE `primaryKey` = ?",
                             {object->primaryKey()}, BaseProvider::WriteKind::Delete);
}

// ---- Handling a difference ------------------------------------------------------------------

TransactionLogic* OfxBalanceLogic::transactionLogic() const
{
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
}

// Runs `book` and the save of the record as one unit: if either answers false, the transaction is
// rolled back. The date is cleared first because editObject writes the record as it stands in
// memory.
bool OfxBalanceLogic::markHandled(const OfxBalancePtr& record, const char* operation,
                                  const std::function<bool()>& book)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    // Kept so that a failure can put it back; otherwise memory would call the statement handled
    // while the stored row still has it open.
    const QDateTime statementDate = record->ofxBalanceDate();
    record->setOfxBalanceDate(QDateTime());
    bool stored = beginTransaction();
    if (stored) {
        stored = guarded(operation, false, [&] {
            // `book` goes first, and the short circuit keeps the record from being saved as
            // handled when the booking failed.
            return book() && editObject(record, true, SyncPtr(), false, true);
        });
        if (stored)
            stored = commitTransaction();
        else
            rollbackTransaction();
    }
    if (!stored) {
        record->setOfxBalanceDate(statementDate);
        store->showDatabaseErrorAlertOnce();
    }
    return stored;
}

// The amounts, the decision to book and the key are all settled before markHandled runs, and the
// sums in memory are touched only after it succeeded. With nothing to book the record is still
// saved without its date and the answer is true.
bool OfxBalanceLogic::createAdjustmentForBalance(const BalancePtr& balance)
{
    if (!balance || balance->primaryKey().isEmpty())
        return false;
    const OfxBalancePtr record = getObjectByBalancePrimaryKey(balance->primaryKey());
    TransactionLogic* transactions = transactionLogic();
    BaseProvider* store = provider();
    if (!record || transactions == nullptr || store == nullptr)
        return false;

    const double reported = record->ofxBalance();
    // Positive when the bank reports more than the account holds: 120 reported against a sum of
    // 100 gives 20, while 80 reported gives -20.
    const double difference = reported - balance->sum();
    // A statement without a date has been handled already (or never asked for anything): booking
    // it again would count the difference twice.
    const bool book =
        record->ofxBalanceDate().isValid() && std::fabs(difference) >= Balance::kSumTolerance;
    // Taken now because markHandled clears the record's date before it calls the lambda, which
    // would then build the key from an empty date.
    const QString key = adjustmentKey(record->ofxBalanceDate());

    const bool stored = markHandled(record, "createAdjustmentForBalance:", [&] {
        if (!book)
            return true;
        const QDateTime now = Clock::now();
        // The lookup takes both the statement's key and the account's, since two accounts can have
        // statements with the same date and thus the same key.
        const TransactionLogic::TransactionPtr booked =
            transactions->getObjectByBalanceAdjasmentPK(key, balance->primaryKey());
        const auto bookedType = booked ? booked->transactionType() : nullptr;
        // A deleted transaction, or one whose type is no longer the balance adjustment, is not
        // extended; a new adjustment is booked instead.
        if (booked && !booked->isDeleted() && bookedType &&
            bookedType->identifier() == TransactionType::BalanceAdjustment) {
            // The new difference is added to what was booked, not put in its place, because the
            // account's sum already contains the earlier amount. With 5 booked before, a sum of
            // 100 and 120 now reported, the adjustment becomes 25.
            const double previousSum = booked->sum();
            const QDateTime previousDate = booked->date();
            booked->setSum(previousSum + difference);
            booked->setDate(now);
            // A rolled back change reads the row again; memory follows it.
            store->onRollback([booked, previousSum, previousDate] {
                booked->setSum(previousSum);
                booked->setDate(previousDate);
            });
            // The undo step is registered before this write, so a failure in the write itself is
            // covered too.
            return transactions->editObject(booked, true, SyncPtr(), true, true);
        }
        auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
        const auto type =
            types != nullptr
                ? types->getTransactionTypeByIdentifier(TransactionType::BalanceAdjustment)
                : nullptr;
        // Answering false makes markHandled roll back and restore the statement date, so the
        // difference stays open and can be booked later.
        if (!type) {
            logMessage(QStringLiteral("No balance adjustment type to book a bank difference"));
            return false;
        }
        auto adjustment = std::make_shared<Transaction>();
        adjustment->setTransactionType(type);
        adjustment->setTransactionClassType(Transaction::Registered);
        adjustment->setCashFlow(balance);
        adjustment->setDate(now);
        adjustment->setSum(difference);
        // Stores the statement's key with the adjustment, so a later difference for the same
        // statement date finds this one and adds to it.
        adjustment->setBalanceAdjasmentPK(key);
        adjustment->setPeriodicity(nullptr);
        return transactions->addObject(adjustment, true, SyncPtr(), true, true);
    });
    if (!stored)
        return false;

    if (book) {
        // Both sums change under one lock, so a reader holding the same mutex cannot see the new
        // sum beside the old cleared sum. The lock ends with this block, before the status is
        // refreshed.
        const std::lock_guard lock(balance->sumMutex());
        balance->setSum(reported);
        // With reconciling on, the cleared sum is left alone; without it, it simply follows the
        // account's sum.
        if (!balance->useReconcile())
            balance->setClearedSum(reported);
    }
    balance->refreshStatus();
    if (auto* accounts = store->logicFor<BalanceLogic, Balance>())
        accounts->sendDelegate();
    return true;
}

// Neither the account's sum nor its transactions change here; only the record loses its date, and
// the refreshed status takes that into account.
bool OfxBalanceLogic::ignoreAdjustmentForBalance(const BalancePtr& balance)
{
    if (!balance || balance->primaryKey().isEmpty())
        return false;
    const OfxBalancePtr record = getObjectByBalancePrimaryKey(balance->primaryKey());
    if (!record)
        return false;
    // The empty booking step always succeeds, so the outcome depends only on the transaction and
    // on saving the record.
    if (!markHandled(record, "ignoreAdjustmentForBalance:", [] { return true; }))
        return false;
    balance->refreshStatus();
    return true;
}

} // namespace dorvask
