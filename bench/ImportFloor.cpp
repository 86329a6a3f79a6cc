/*
 * Measures the bare SQLite work of storing imported statement rows, as a yardstick for the import
 * itself. `importFloorRowOf` flattens a model object into bytes and numbers beforehand, so the
 * timed part calls no model getters. `statementImportFloor` then prepares four inserts once and
 * reuses them for every row inside a single transaction. Each row becomes three records with a
 * journal entry apiece, so 1,000 rows make 6,000 inserts.
 */
#include "ImportFloor.h"

#include "BenchProfile.h"
#include "foundation/DateWithString.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QUuid>

#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// A null relation yields an empty key, so callers can pass optional relations without checking
// them first.
QByteArray importFloorKey(const std::shared_ptr<BaseObject>& object)
{
    return object ? object->primaryKey().toUtf8() : QByteArray();
}

void bindImportFloorText(sqlite3_stmt* s, int index, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so the caller's buffer may
    // change or go away before the step.
    sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void stepImportFloor(sqlite3_stmt* s)
{
    // The reset is what lets the same statement be bound again for the next row. It keeps the old
    // values, so every placeholder has to be bound anew each time or the previous row's value is
    // inserted.
    sqlite3_step(s);
    sqlite3_reset(s);
}

} // namespace

double statementImportFloor(const QString& databasePath, const QList<ImportFloorRow>& rows,
                            const QByteArray& accountKey, double stamp)
{
    sqlite3* db = openRaw(databasePath, true);
    if (db == nullptr)
        return 0;
    // Preparing, inserting and committing are inside the measured span; opening and closing the
    // connection are not.
    Stopwatch watch;
    // IMMEDIATE takes the write lock up front. Without the surrounding transaction each insert
    // would commit by itself, and those commits would swamp the time being measured.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* record = nullptr;
    sqlite3_stmt* log = nullptr;
    sqlite3_stmt* journal = nullptr;
    // Twelve values are bound, at indexes 1 to 12; the last two columns are fixed at 3 and 1 for
    // every row.
    sqlite3_prepare_v2(db,
                       "INSERT INTO `transactions` (`primaryKey`, `sum`, `secondSum`, "
                       "`description`, `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`secondCashFlowPrimaryKey`, `categoryPrimaryKey`, `classTypePrimaryKey`, "
                       "`payeePrimaryKey`, `ofxId`, `transactionClassType`, `isCleared`) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 3, 1)",
                       -1, &row, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ofx (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date, "
                       "primaryKey) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &record, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `importedTransactionLog` (`transactionPrimaryKey`, "
                       "`balancePrimaryKey`, `importedDate`, `primaryKey`) VALUES (?, ?, ?, ?)",
                       -1, &log, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                       "`syncCount`) VALUES (?, ?, 1, ?, 0)",
                       -1, &journal, nullptr);
    const auto journalRow = [&](const QByteArray& key, const char* table) {
        bindImportFloorText(journal, 1, key);
        // The table names passed in are string literals that outlive the statement, so SQLite need
        // not copy them; -1 makes it read up to the terminator.
        sqlite3_bind_text(journal, 2, table, -1, SQLITE_STATIC);
        sqlite3_bind_double(journal, 3, stamp);
        stepImportFloor(journal);
    };
    for (const ImportFloorRow& r : rows) {
        bindImportFloorText(row, 1, r.key);
        sqlite3_bind_double(row, 2, r.sum);
        sqlite3_bind_double(row, 3, r.secondSum);
        bindImportFloorText(row, 4, r.description);
        sqlite3_bind_double(row, 5, r.date);
        bindImportFloorText(row, 6, r.type);
        bindImportFloorText(row, 7, r.cashFlow);
        bindImportFloorText(row, 8, r.secondCashFlow);
        bindImportFloorText(row, 9, r.category);
        bindImportFloorText(row, 10, r.classType);
        bindImportFloorText(row, 11, r.payee);
        bindImportFloorText(row, 12, r.ofxId);
        stepImportFloor(row);
        journalRow(r.key, "transactions");

        bindImportFloorText(record, 1, r.FITID);
        bindImportFloorText(record, 2, r.SIC);
        bindImportFloorText(record, 3, r.TRTYPE);
        bindImportFloorText(record, 4, r.PAYEEID);
        bindImportFloorText(record, 5, r.PAYEE);
        bindImportFloorText(record, 6, r.MEMO);
        sqlite3_bind_double(record, 7, r.date);
        // The record's primary key is the same value the transaction stored in its `ofxId` column,
        // which ties the two together.
        bindImportFloorText(record, 8, r.ofxId);
        stepImportFloor(record);
        journalRow(r.ofxId, "ofx");

        // The input carries no key for the log entry, so one is made here, inside the measured
        // time. It is kept in a variable because the log and its journal row must share it.
        const QByteArray logKey =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        bindImportFloorText(log, 1, r.key);
        bindImportFloorText(log, 2, accountKey);
        sqlite3_bind_double(log, 3, stamp);
        bindImportFloorText(log, 4, logKey);
        stepImportFloor(log);
        journalRow(logKey, "importedTransactionLog");
    }
    // All four are finalized before the close, since sqlite3_close refuses a connection that still
    // has statements.
    sqlite3_finalize(row);
    sqlite3_finalize(record);
    sqlite3_finalize(log);
    sqlite3_finalize(journal);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

// The line must hold both a transaction and a statement record; only the related objects, such as
// category or payee, may be null.
ImportFloorRow importFloorRowOf(const OfxTransaction& line)
{
    const auto t = line.transaction();
    const auto record = line.ofx();
    ImportFloorRow r;
    r.key = t->primaryKey().toUtf8();
    r.sum = t->sum();
    r.secondSum = t->secondSum();
    r.description = t->description().toUtf8();
    r.date = datewithstring::timeInterval(t->date());
    r.type = importFloorKey(t->transactionType());
    r.cashFlow = importFloorKey(t->cashFlow());
    r.secondCashFlow = importFloorKey(t->secondCashFlow());
    r.category = importFloorKey(t->category());
    r.classType = importFloorKey(t->classType());
    r.payee = importFloorKey(t->payee());
    r.ofxId = t->ofxId().toUtf8();
    r.FITID = record->FITID().toUtf8();
    r.SIC = record->SIC().toUtf8();
    r.TRTYPE = record->TRTYPE().toUtf8();
    r.PAYEEID = record->PAYEEID().toUtf8();
    r.PAYEE = record->PAYEE().toUtf8();
    r.MEMO = record->MEMO().toUtf8();
    return r;
}

} // namespace dorvask::bench
