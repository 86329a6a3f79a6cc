/*
 * Reads and writes the log entries that tie an imported transaction to an account and the moment
 * of its import, and works out from them an account's last import and the rows that may duplicate
 * it. Rows become entries through entryOfRow and go back through writeRow, which serves inserts
 * and updates alike. One SQL condition picks the last import, both for the full transactions and
 * for the bare key, sum and date; either form then supplies the values bindDuplicates puts into
 * the duplicates query. The kept duplicates statement is shared by the yes-or-no check and the
 * full list, so it must be reset before new values are bound. Transactions are built by the
 * provider's TransactionLogic, and without it the transaction lists come back empty.
 */
#include "logic/ImportTransactionLogLogic.h"

#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/ImportTransactionLog.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QSet>

#include <sqlite3.h>

#include <utility>

namespace dorvask {

namespace {

// Columns of table `importedTransactionLog` as `SELECT *` returns them.
enum ImportLogColumn
{
    // These positions hold as long as the table keeps its column order, because the queries ask
    // for `*`. A column put in front of or between these would shift the values read by entryOfRow
    // without any SQL error.
    ImportLogPrimaryKeyColumn = 0,
    ImportLogTransactionColumn = 1,
    ImportLogBalanceColumn = 2,
    ImportLogDateColumn = 3,
};

// Well below SQLite's limit of bound values in one statement.
constexpr qsizetype kImportLogKeysPerQuery = 500;

// Null for a null object and for an object of another class, so callers test the result instead of
// the type.
std::shared_ptr<ImportTransactionLog> asImportLog(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<ImportTransactionLog>(object);
}

// The transactions of the account's last import: logged into it at the moment stored as its
// last update date, and still naming it on either side. An account never updated has no last
// import, whatever entries without a moment may say. ?1 is the account's key. The account test
// takes no index ("+"), so the few logged keys lead rather than every row of the account.
constexpr char kImportLogLastImportCondition[] =
    "`t`.`primaryKey` IN (SELECT `l`.`transactionPrimaryKey` FROM `importedTransactionLog` `l` "
    "JOIN `balance` `b` ON `b`.`primaryKey` = `l`.`balancePrimaryKey` WHERE "
    "`l`.`balancePrimaryKey` = ?1 AND `b`.`ofxLastUpdateDate` <> 0 AND `l`.`importedDate` = "
    "`b`.`ofxLastUpdateDate`) AND (+`t`.`cashFlowPrimaryKey` = ?1 OR "
    "+`t`.`secondCashFlowPrimaryKey` = ?1) ORDER BY `t`.`date` DESC, `t`.`rowid` DESC";

// The rows of the last import with the payee text of their statement records, last column.
QByteArray importLogLastImportSql()
{
    // The transaction's own columns come first, so TransactionLogic finds them where a plain read
    // of the table would put them, and the payee text sits behind them. The LEFT JOIN keeps a
    // transaction whose statement record is gone; an inner join would drop it from the last
    // import.
    return QByteArrayLiteral("SELECT `t`.*, `o`.`PAYEE` FROM `transactions` `t` LEFT JOIN `ofx` "
                             "`o` ON `o`.`primaryKey` = `t`.`ofxId` WHERE ") +
           kImportLogLastImportCondition;
}

// The same rows in the same order as the full query, but with the three values the duplicates
// query needs. Sharing the condition keeps the status check and the shown list in agreement on
// what the last import is. lastImportedFacts reads these columns by position.
QByteArray importLogLastImportFactsSql()
{
    return QByteArrayLiteral("SELECT `t`.`primaryKey`, `t`.`sum`, `t`.`date` FROM "
                             "`transactions` `t` WHERE ") +
           kImportLogLastImportCondition;
}

// Possible duplicates of an imported transaction T on account A: live rows of the user's types
// (never an opening balance or adjustment) whose amount on A's side equals T's exactly, dated
// within the window, other than T and not from T's own import. The date range sits in each
// side so that either can read its account's date index. Bound in this order: A, T's sum, A,
// T's sum, window start, window end, T's key, T's key.
constexpr char kImportLogDuplicatesSql[] =
    "SELECT `t`.* FROM `transactions` `t` JOIN `transactionType` `tt` ON `tt`.`primaryKey` = "
    "`t`.`transactionTypePrimaryKey` WHERE `t`.`isDeleted` = 0 AND `tt`.`identifier` < 7 AND "
    "((`t`.`cashFlowPrimaryKey` = ?1 AND `t`.`sum` = ?2 AND `t`.`date` BETWEEN ?5 AND ?6) OR "
    "(`t`.`secondCashFlowPrimaryKey` = ?3 AND `t`.`secondSum` = ?4 AND `t`.`date` BETWEEN ?5 "
    "AND ?6)) AND `t`.`primaryKey` <> ?7 AND NOT EXISTS (SELECT 1 FROM `importedTransactionLog` "
    "`c` WHERE `c`.`transactionPrimaryKey` = `t`.`primaryKey` AND `c`.`importedDate` IN (SELECT "
    "`i`.`importedDate` FROM `importedTransactionLog` `i` WHERE `i`.`transactionPrimaryKey` = "
    "?8)) ORDER BY `t`.`rowid`";

} // namespace

ImportTransactionLogLogic::ImportTransactionLogLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

// May be called repeatedly: a class that is already registered keeps its first factory. The
// factory builds one logic object for the provider it is given.
void ImportTransactionLogLogic::registerLogic()
{
    if (LogicFactory::isRegistered(ImportTransactionLog::staticGetClassLogic()))
        return;
    LogicFactory::registerLogic(ImportTransactionLog::staticGetClassLogic(),
                                [](BaseProvider& provider) {
                                    return std::unique_ptr<LogicObject>(
                                        std::make_unique<ImportTransactionLogLogic>(provider));
                                });
}

// ---- Reading ------------------------------------------------------------------------------

ImportTransactionLogLogic::LogPtr ImportTransactionLogLogic::entryOfRow(Statement& statement,
                                                                        sqlite3* database)
{
    // The statement must already stand on a row of `SELECT *` from the log table. The columns are
    // only read here; stepping stays with the caller, so the same code serves single look-ups and
    // loops.
    sqlite3_stmt* row = statement.get();
    auto entry = std::make_shared<ImportTransactionLog>(BaseObject::blank);
    entry->setPrimaryKey(sqliteColumnString(row, ImportLogPrimaryKeyColumn, database));
    entry->setTransactionPrimaryKey(sqliteColumnString(row, ImportLogTransactionColumn, database));
    entry->setBalancePrimaryKey(sqliteColumnString(row, ImportLogBalanceColumn, database));
    // Stored as whole seconds; 0 is an entry without a date.
    entry->setImportedDate(datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(row, ImportLogDateColumn, database)));
    return entry;
}

// The cash flag has no effect, as an entry has no linked objects to load here. A new entry is made
// at each call, so two reads of one row give two separate objects.
KeyedObjectPtr ImportTransactionLogLogic::getObjectWithStatement(Statement& statement,
                                                                 bool /*cash*/)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    return entryOfRow(statement, store->database());
}

// An empty key is answered with null before any query is made. Null also stands for a key without
// a row.
KeyedObjectPtr ImportTransactionLogLogic::getObject(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    return guarded("getObject:cash:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        Statement row =
            selectRow(QStringLiteral("importedTransactionLog"), QStringLiteral("primaryKey"), key);
        return row ? getObjectWithStatement(row, false) : nullptr;
    });
}

// Copies the stored values into the object passed in, so everyone holding that pointer sees them.
// When no stored row is found, the object keeps the values it had.
void ImportTransactionLogLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto entry = asImportLog(object);
    if (!entry || entry->primaryKey().isEmpty())
        return;
    guardedCall("reloadObject:", [&] {
        if (const auto stored = asImportLog(getObject(entry->primaryKey()))) {
            entry->setTransactionPrimaryKey(stored->transactionPrimaryKey());
            entry->setBalancePrimaryKey(stored->balancePrimaryKey());
            entry->setImportedDate(stored->importedDate());
        }
    });
}

// Deliberately empty body: nothing is looked up or recorded for a log entry.
void ImportTransactionLogLogic::checkContainsObject(const KeyedObjectPtr& /*object*/) {}

// A transaction may have several entries; the one with the lowest rowid is returned. The batch
// look-up below follows the same rule, so both give the same entry for a key.
KeyedObjectPtr ImportTransactionLogLogic::getObjectByTransactionPrimaryKey(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    return guarded("getObjectByTransactionPrimaryKey:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        BaseProvider* store = provider();
        KeyedObjectPtr found;
        // A failed read gives null even if a row had already been taken into found.
        if (store == nullptr ||
            !forEachRow("SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ? "
                        "ORDER BY rowid LIMIT 1",
                        {key}, [&](Statement& row) { found = entryOfRow(row, store->database()); }))
            return nullptr;
        return found;
    });
}

// The bulk form of the look-up above. No value means that a read failed, while an empty hash means
// that none of the keys has an entry. Keys without an entry are simply missing from the hash, so
// callers must look them up with contains or a default.
std::optional<QHash<QString, ImportTransactionLogLogic::LogPtr>>
ImportTransactionLogLogic::getObjectsByTransactionPrimaryKeys(const QStringList& keys)
{
    using Answer = std::optional<QHash<QString, LogPtr>>;
    return guarded("getObjectsByTransactionPrimaryKeys:", Answer(), [&]() -> Answer {
        BaseProvider* store = provider();
        if (store == nullptr)
            return std::nullopt;
        QStringList wanted = keys;
        // In Qt a null string equals an empty one, so this removes both kinds. Removing repeats as
        // well means a key falls into one part only, which the first-entry rule below relies on.
        wanted.removeAll(QString());
        wanted.removeDuplicates();
        QHash<QString, LogPtr> found;
        // With 1200 distinct keys this runs three queries, for 500, 500 and 200 of them. mid stops
        // at the end of the list, so the last part may be short, and no keys at all means no
        // query, which avoids an empty IN list.
        for (qsizetype from = 0; from < wanted.size(); from += kImportLogKeysPerQuery) {
            const QStringList part = wanted.mid(from, kImportLogKeysPerQuery);
            QByteArray sql("SELECT * FROM `importedTransactionLog` WHERE "
                           "`transactionPrimaryKey` IN (");
            for (qsizetype i = 0; i < part.size(); ++i)
                sql += i == 0 ? "?" : ", ?";
            // The first entry of a transaction counts, as for a single look-up.
            sql += ") ORDER BY rowid";
            // Rows arrive by rising rowid, so the first one met for a transaction is its oldest by
            // rowid and later ones are passed over. One failed part discards the whole answer, so
            // a partial hash is never taken for a complete one.
            if (!forEachRow(sql, part, [&](Statement& row) {
                    LogPtr entry = entryOfRow(row, store->database());
                    if (!found.contains(entry->transactionPrimaryKey()))
                        found.insert(entry->transactionPrimaryKey(), entry);
                }))
                return std::nullopt;
        }
        return found;
    });
}

// ---- Rows ---------------------------------------------------------------------------------

bool ImportTransactionLogLogic::writeRow(const KeyedObjectPtr& object, bool insert)
{
    // Shared by insertRow and updateRow. Fails without writing when the object is null or not a
    // log entry, or when there is no provider.
    const auto entry = asImportLog(object);
    BaseProvider* store = provider();
    if (!entry || store == nullptr)
        return false;
    // Both statements take their values in the same order, with the primary key last, so the
    // binding below serves either. A change to the column order of one must be made in the other
    // too.
    CachedStatement::Use use =
        insert ? m_insertRow.use(
                     *store, QByteArrayLiteral("INSERT INTO `importedTransactionLog` "
                                               "(`transactionPrimaryKey`, `balancePrimaryKey`, "
                                               "`importedDate`, `primaryKey`) VALUES (?, ?, ?, ?)"))
               : m_updateRow.use(
                     *store, QByteArrayLiteral("UPDATE `importedTransactionLog` SET "
                                               "`transactionPrimaryKey` = ?, `balancePrimaryKey` = "
                                               "?, `importedDate` = ? WHERE `primaryKey` = ?"));
    if (!use)
        return false;
    Statement& statement = use.statement();
    sqliteBindString(statement.get(), 1, entry->transactionPrimaryKey());
    sqliteBindString(statement.get(), 2, entry->balancePrimaryKey());
    // Stored as an interval in seconds, the form entryOfRow reads back. The last import is found
    // by exact equality of this value with the account's last update date, so both must be written
    // from the same moment.
    sqliteBindDouble(statement.get(), 3, datewithstring::timeInterval(entry->importedDate()));
    sqliteBindString(statement.get(), 4, entry->primaryKey());
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // An update that met no row stored nothing.
    return insert || sqlite3_changes(store->database()) > 0;
}

bool ImportTransactionLogLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(object, true);
}

bool ImportTransactionLogLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(object, false);
}

// Unlike an update, the number of rows met is not looked at here. A null object gives false
// without touching the database.
bool ImportTransactionLogLogic::deleteRow(const KeyedObjectPtr& object)
{
    return object && execute("DELETE FROM `importedTransactionLog` WHERE `primaryKey` = ?",
                             {object->primaryKey()}, BaseProvider::WriteKind::Delete);
}

// ---- The last import and its possible duplicates ------------------------------------------

TransactionLogic* ImportTransactionLogLogic::transactionLogic() const
{
    // Null without a provider, so callers must test the result before they build transactions with
    // it.
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
}

// The transactions come newest first, and by falling rowid within one date. The list is empty for
// a null account, an account without a key, one without a last import and a failed read alike.
ImportTransactionLogLogic::TransactionList
ImportTransactionLogLogic::lastImportedTransactionsArray(const std::shared_ptr<Balance>& balance)
{
    if (!balance || balance->primaryKey().isEmpty())
        return {};
    return guarded("lastImportedTransactionsArray:", TransactionList(), [&] {
        BaseProvider* store = provider();
        TransactionLogic* transactions = transactionLogic();
        if (store == nullptr || transactions == nullptr)
            return TransactionList();
        TransactionList rows;
        QList<std::pair<TransactionPtr, QString>> payees;
        const bool read =
            forEachRow(importLogLastImportSql(), {balance->primaryKey()}, [&](Statement& row) {
                const auto t = std::dynamic_pointer_cast<Transaction>(
                    transactions->getObjectWithStatement(row, true));
                // A row that yields no transaction is left out of both lists, so a payee text is
                // always paired with its own transaction.
                if (!t)
                    return;
                // Counted from the end, so the position stays right when the transactions table
                // gains columns.
                const int payeeColumn = sqlite3_column_count(row.get()) - 1;
                // No statement record left is no payee text, not an empty one.
                const QString payee =
                    sqlite3_column_type(row.get(), payeeColumn) == SQLITE_NULL
                        ? QString()
                        : sqliteColumnString(row.get(), payeeColumn, store->database());
                rows.append(t);
                payees.append({t, payee});
            });
        // Checked before the texts are handed on: after a failed read neither a partial list nor
        // any payee text gets out.
        if (!read)
            return TransactionList();
        // The transactions are the ones the screens show; a register reads this list on its
        // loading queue, so the texts reach them on the main thread, in one go.
        restoreOnMain([payees = std::move(payees)] {
            for (const auto& [t, payee] : payees)
                t->setOfxPAYEEID(payee);
        });
        return rows;
    });
}

// Returns the query bound and not yet stepped, or an empty statement when there is no provider or
// preparing fails. It is a separate statement, so stepping it does not disturb the kept one in
// m_duplicates.
Statement ImportTransactionLogLogic::duplicatesStatement(const ImportedFacts& imported,
                                                         const QString& cashFlowPK)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    Statement statement = store->prepareStatement(kImportLogDuplicatesSql);
    if (statement)
        bindDuplicates(statement, imported, cashFlowPK);
    return statement;
}

// Fills all eight values, so nothing from an earlier transaction stays bound. The statement must
// be fresh or reset, since SQLite refuses to bind to one that is being stepped. For a sum of -25
// on account A, the query takes a row with A as its cash flow and sum -25, or with A as its second
// cash flow and secondSum -25.
void ImportTransactionLogLogic::bindDuplicates(Statement& statement, const ImportedFacts& imported,
                                               const QString& cashFlowPK)
{
    // Whole days on the device's calendar, so the window keeps its days across a change to or
    // from summer time.
    const double start = datewithstring::timeInterval(
        periodmethods::dateByAddingDays(imported.date, -kDuplicateWindowDays));
    // BETWEEN includes both ends, so a row dated exactly at the start or the end of the window
    // still counts.
    const double end = datewithstring::timeInterval(
        periodmethods::dateByAddingDays(imported.date, kDuplicateWindowDays));
    sqlite3_stmt* raw = statement.get();
    sqliteBindString(raw, 1, cashFlowPK);
    sqliteBindDouble(raw, 2, imported.sum);
    sqliteBindString(raw, 3, cashFlowPK);
    sqliteBindDouble(raw, 4, imported.sum);
    sqliteBindDouble(raw, 5, start);
    sqliteBindDouble(raw, 6, end);
    // The key is needed twice: once to leave out the transaction itself, once to find the moments
    // it was logged at. Rows logged at one of those moments count as the same import, so two equal
    // payments in one statement do not flag each other. Without a log entry the second test
    // excludes nothing.
    sqliteBindString(raw, 7, imported.key);
    sqliteBindString(raw, 8, imported.key);
}

// For callers that step through the candidates themselves. A null transaction gives an empty
// statement, which the two methods below turn into false or an empty list.
Statement
ImportTransactionLogLogic::statementDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                               const QString& cashFlowPK)
{
    if (!transaction)
        return {};
    return guarded("statementDuplicatesForTransactionPK:cashFlowPK:", Statement(), [&] {
        return duplicatesStatement(
            {transaction->primaryKey(), transaction->sum(), transaction->date()}, cashFlowPK);
    });
}

// One step is enough: the first row proves a duplicate, and no transaction object is built.
// Anything else, be it no row or a failure, counts as no duplicate.
bool ImportTransactionLogLogic::hasDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                              const QString& cashFlowPK)
{
    return guarded("hasDuplicatesForTransactionPK:cashFlowPK:", false, [&] {
        BaseProvider* store = provider();
        Statement statement = statementDuplicatesForTransactionPK(transaction, cashFlowPK);
        return store != nullptr && statement && store->sqlite3_step(statement) == SQLITE_ROW;
    });
}

// Steps the statement until something other than a row comes back. It does not reset or rebind, so
// a caller that uses the statement again must do so first.
ImportTransactionLogLogic::TransactionList
ImportTransactionLogLogic::readDuplicates(Statement& statement)
{
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    TransactionList found;
    if (store == nullptr || transactions == nullptr || !statement)
        return found;
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        if (auto t = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatement(statement, true)))
            found.append(std::move(t));
    }
    return found;
}

ImportTransactionLogLogic::TransactionList
ImportTransactionLogLogic::getDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                         const QString& cashFlowPK)
{
    return guarded("getDuplicatesForTransactionPK:cashFlowPK:", TransactionList(), [&] {
        Statement statement = statementDuplicatesForTransactionPK(transaction, cashFlowPK);
        return readDuplicates(statement);
    });
}

// No value means the read failed; an empty list means there is no last import. The results are
// plain copies, which touch none of the transaction objects the screens share.
std::optional<QList<ImportTransactionLogLogic::ImportedFacts>>
ImportTransactionLogLogic::lastImportedFacts(const QString& balancePrimaryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    QList<ImportedFacts> facts;
    if (!forEachRow(importLogLastImportFactsSql(), {balancePrimaryKey}, [&](Statement& row) {
            facts.append({sqliteColumnString(row.get(), 0, store->database()),
                          sqliteColumnDouble(row.get(), 1, store->database()),
                          datewithstring::dateWithTimeInterval(
                              sqliteColumnDouble(row.get(), 2, store->database()))});
        }))
        return std::nullopt;
    return facts;
}

bool ImportTransactionLogLogic::hasLastImportedTransactionsDuplicatesForCashFlow(
    const QString& balancePrimaryKey)
{
    BaseProvider* store = provider();
    if (balancePrimaryKey.isEmpty() || store == nullptr)
        return false;
    return guarded("hasLastImportedTransactionsDuplicatesForCashFlow:", false, [&] {
        bool found = false;
        // Plain values only, no shared objects: the answer serves an account's status.
        const auto query = [&] {
            const std::optional<QList<ImportedFacts>> imported =
                lastImportedFacts(balancePrimaryKey);
            if (!imported)
                return;
            CachedStatement::Use use = m_duplicates.use(*store, kImportLogDuplicatesSql);
            if (!use)
                return;
            Statement& statement = use.statement();
            for (const ImportedFacts& facts : *imported) {
                // The previous round left the statement after a step, so it has to be reset before
                // the next values can be bound.
                statement.reset();
                bindDuplicates(statement, facts, balancePrimaryKey);
                // Stops at the first hit. The count of duplicates is of no interest here, and the
                // remaining transactions need no query.
                if (store->sqlite3_step(statement) == SQLITE_ROW) {
                    found = true;
                    return;
                }
            }
        };
        // The status asks from its own queue while an import may be half-way on another: it
        // reads between writes, so it never counts the rows of an import not yet whole.
        if (isMainThread())
            query();
        else
            store->readBetweenWrites(query);
        return found;
    });
}

// Lists each imported transaction that has candidates, followed by those candidates. If imported A
// and B both resemble registered R, the result is A, R, B: R is added after A and skipped after B.
// Imported transactions without a candidate do not appear.
ImportTransactionLogLogic::TransactionList
ImportTransactionLogLogic::duplicateTransactionArray(const std::shared_ptr<Balance>& balance)
{
    if (!balance || balance->primaryKey().isEmpty())
        return {};
    return guarded("duplicateTransactionArray:", TransactionList(), [&] {
        const QString account = balance->primaryKey();
        TransactionList list;
        // Holds the keys already in the list, since one row can be read into different objects and
        // comparing pointers could miss a repeat.
        QSet<QString> listed;
        const auto append = [&](const TransactionPtr& t) {
            // A registered transaction may look like several imported ones: it shows once,
            // after the first of them.
            if (t && !listed.contains(t->primaryKey())) {
                listed.insert(t->primaryKey());
                list.append(t);
            }
        };
        BaseProvider* store = provider();
        if (store == nullptr)
            return list;
        // Prepared once and bound anew for each imported transaction, instead of being prepared in
        // each round. The list of imported transactions is read through another statement, so the
        // two do not get in each other's way.
        CachedStatement::Use use = m_duplicates.use(*store, kImportLogDuplicatesSql);
        if (!use)
            return list;
        Statement& statement = use.statement();
        for (const TransactionPtr& imported : lastImportedTransactionsArray(balance)) {
            if (!imported)
                continue;
            // readDuplicates has stepped the statement in the round before; without the reset the
            // new values would not be taken.
            statement.reset();
            bindDuplicates(statement, {imported->primaryKey(), imported->sum(), imported->date()},
                           account);
            const TransactionList candidates = readDuplicates(statement);
            if (candidates.isEmpty())
                continue;
            // The imported transaction goes in ahead of its candidates, which gives the list its
            // grouping; the order of the candidates is that of their rowids.
            append(imported);
            for (const TransactionPtr& candidate : candidates)
                append(candidate);
        }
        return list;
    });
}

} // namespace dorvask
