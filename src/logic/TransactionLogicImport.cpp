// What the statement import asks about earlier imports: rows known by their statement id, the
// categories earlier rows of a merchant or payee were given, stored rows that may be the same
// payments as new statement lines, and the facts of an account it imports into.

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace dorvask {

namespace {

using logichelpers::asTransaction;
using logichelpers::bindSystemTypes;
using logichelpers::placeholders;
using logichelpers::wholeSeconds;

// Rows store a transaction type by its primary key rather than by its number, so the identifiers
// from TransactionType pass through here before they are bound.
QString typeKey(qint32 identifier)
{
    return TransactionType::primaryKeyForIndentifier(identifier);
}

// Opening balances and adjustments carry no statement line of their own, whatever their ofxId.
constexpr char kNotSystemType[] = "IFNULL(`transactionTypePrimaryKey`, '') NOT IN (?, ?)";

} // namespace

// ---- Look-ups by statement id ----------------------------------------------------------------

namespace {

// Any class and deleted rows too: a line the user imported and then deleted is known, and must
// not come back with the next statement.
const QByteArray& rowByOfxIdSql()
{
    // Built on the first call and kept for the life of the program, so returning a reference is
    // fine. The IFNULL matters for rows without a type: NULL NOT IN (...) yields NULL in SQL and
    // would drop them, while the empty string passes the test. Parameter 1 is the statement id; 2
    // and 3 are the system types.
    static const QByteArray sql =
        QByteArrayLiteral("SELECT * FROM `transactions` WHERE `ofxId` = ? AND ") + kNotSystemType +
        QByteArrayLiteral(" LIMIT 1");
    return sql;
}

// The same look-up narrowed to one account, which becomes parameter 4. It has no LIMIT, because
// statementTransactionByOfxId hands the whole result to its caller; the other two users step it
// once and take the first row.
const QByteArray& rowByOfxIdInAccountSql()
{
    static const QByteArray sql =
        QByteArrayLiteral("SELECT * FROM `transactions` WHERE `ofxId` = ? AND ") + kNotSystemType +
        QByteArrayLiteral(" AND `cashFlowPrimaryKey` = ?");
    return sql;
}

// The positions follow the order of the question marks in rowByOfxIdInAccountSql: the id at 1, the
// two system types from 2 on, the account at 4. A placeholder added to that text, or to
// kNotSystemType, shifts the numbers here.
void bindOfxIdInAccount(sqlite3_stmt* statement, const QString& ofxId,
                        const QString& cashFlowPrimaryKey)
{
    sqliteBindString(statement, 1, ofxId);
    bindSystemTypes(statement, 2);
    sqliteBindString(statement, 4, cashFlowPrimaryKey);
}

} // namespace

// Searches every account. An empty id is turned away before the query, since the equality test
// would otherwise match a row that stores an empty ofxId. The SQL has no ORDER BY, so when several
// rows share the id, which of them is returned is not defined.
TransactionLogic::TransactionPtr TransactionLogic::getTransactionByOfxId(const QString& ofxId)
{
    BaseProvider* store = provider();
    if (store == nullptr || ofxId.isEmpty())
        return nullptr;
    return guarded("getTransactionByOfxId:", TransactionPtr(), [&] {
        CachedStatement::Use use = m_rowByOfxId.use(*store, rowByOfxIdSql());
        // The failure paths return TransactionPtr() and not nullptr because the lambda's return
        // type is deduced, and every return in it must have the same type.
        if (!use)
            return TransactionPtr();
        Statement& statement = use.statement();
        sqliteBindString(statement.get(), 1, ofxId);
        bindSystemTypes(statement.get(), 2);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, true));
    });
}

// Returns the statement bound but not yet stepped, so the caller walks the rows. It is prepared
// afresh, not taken from m_rowByOfxIdInAccount, because it leaves this method. The caller must
// test it before stepping: a missing store or a failed prepare gives an empty Statement.
Statement TransactionLogic::statementTransactionByOfxId(const QString& ofxId,
                                                        const QString& cashFlowPrimaryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return Statement();
    return guarded("statementTransactionByOfxId:forCashFlowPK:", Statement(), [&] {
        Statement statement = store->prepareStatement(rowByOfxIdInAccountSql());
        if (!statement)
            return Statement();
        bindOfxIdInAccount(statement.get(), ofxId, cashFlowPrimaryKey);
        return statement;
    });
}

// Uses the same cached statement as the account overload of getTransactionByOfxId, but stops at
// the step and builds no object. Any result other than SQLITE_ROW gives false, a failed step
// included, so false means that no row was read, not that none is stored.
bool TransactionLogic::existTransactionByOfxId(const QString& ofxId,
                                               const QString& cashFlowPrimaryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    return guarded("existTransactionByOfxId:forCashFlowPK:", false, [&] {
        CachedStatement::Use use = m_rowByOfxIdInAccount.use(*store, rowByOfxIdInAccountSql());
        if (!use)
            return false;
        bindOfxIdInAccount(use.statement().get(), ofxId, cashFlowPrimaryKey);
        return store->sqlite3_step(use.statement()) == SQLITE_ROW;
    });
}

// Takes the first row the account has for this id. Null stands equally for no match, no store and
// a statement that could not be prepared or stepped.
TransactionLogic::TransactionPtr
TransactionLogic::getTransactionByOfxId(const QString& ofxId, const QString& cashFlowPrimaryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    return guarded("getTransactionByOfxId:forCashFlowPK:", TransactionPtr(), [&] {
        CachedStatement::Use use = m_rowByOfxIdInAccount.use(*store, rowByOfxIdInAccountSql());
        if (!use)
            return TransactionPtr();
        Statement& statement = use.statement();
        bindOfxIdInAccount(statement.get(), ofxId, cashFlowPrimaryKey);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, true));
    });
}

// ---- Imported rows as statement lines ----------------------------------------------------------

std::shared_ptr<Ofx> TransactionLogic::ofxRecord(const QString& ofxId)
{
    // The ofxId of a transaction is also the primary key of its record in the ofx table, which is
    // why the id can go to getObject unchanged.
    BaseProvider* store = provider();
    // Asking for a logic nobody registered would only log its absence on every row.
    if (store == nullptr || ofxId.isEmpty() ||
        !LogicFactory::isRegistered(QStringLiteral("OfxLogic")))
        return nullptr;
    // The cast gives null both when no logic comes back and when it is not a BaseLogic. The object
    // itself is cast the same way below, so a caller sees one outcome, null, for every kind of
    // missing record.
    auto* records = dynamic_cast<BaseLogic*>(
        store->getLogicForType(QStringLiteral("Ofx"), QStringLiteral("OfxLogic")));
    return records != nullptr ? std::dynamic_pointer_cast<Ofx>(records->getObject(ofxId)) : nullptr;
}

// Expects a statement whose parameters are already bound, and steps it to its end. Rows that yield
// no transaction or have no record are skipped, so the list can be shorter than the number of rows
// selected. Any step result other than SQLITE_ROW ends the loop, and the lines gathered so far are
// returned.
TransactionLogic::OfxTransactionList TransactionLogic::readOfxTransactions(Statement& statement)
{
    OfxTransactionList lines;
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return lines;
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        const auto t = asTransaction(getObjectWithStatement(statement, true));
        if (!t)
            continue;
        // A line without its statement record has nothing to compare with a new one.
        const auto record = ofxRecord(t->ofxId());
        if (!record)
            continue;
        auto line = std::make_shared<OfxTransaction>();
        line->setTransaction(t);
        line->setOfx(record);
        lines.append(line);
    }
    return lines;
}

// Collects the imported rows on one side of the books, in table order. The query does not look at
// isDeleted, so deleted rows take part as well.
TransactionLogic::OfxTransactionList TransactionLogic::getOfxTransactionsArray(bool income)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getOfxTransactionsArray:", OfxTransactionList(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE IFNULL(`ofxId`, '') <> '' AND "
            "`transactionTypePrimaryKey` IN (?, ?, ?) ORDER BY rowid");
        if (!statement)
            return OfxTransactionList();
        // Each side must list exactly three types, to match the three placeholders in the SQL. A
        // shorter list would leave a parameter NULL, which matches no row.
        const QList<qint32> types =
            income ? QList<qint32>{TransactionType::Income, TransactionType::AssetSale,
                                   TransactionType::Borrowing}
                   : QList<qint32>{TransactionType::Expense, TransactionType::AssetPurchase,
                                   TransactionType::Repayment};
        // SQLite numbers parameters from 1 while the list starts at 0, so types.at(0) goes to
        // parameter 1 and types.at(2) to parameter 3.
        for (int index = 0; index < types.size(); ++index)
            sqliteBindString(statement.get(), index + 1, typeKey(types.at(index)));
        return readOfxTransactions(statement);
    });
}

// Newest first, with the rowid settling the order of rows that share a date. As in
// getOfxTransactionsArray, deleted rows are not filtered out.
TransactionLogic::OfxTransactionList
TransactionLogic::getOfxTransactionsArrayByCategory(const QString& categoryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr || categoryKey.isEmpty())
        return {};
    return guarded("getOfxTransactionsArrayByCategory:", OfxTransactionList(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE IFNULL(`ofxId`, '') <> '' AND "
            "`categoryPrimaryKey` = ? ORDER BY `date` DESC, rowid");
        if (!statement)
            return OfxTransactionList();
        sqliteBindString(statement.get(), 1, categoryKey);
        return readOfxTransactions(statement);
    });
}

// Counts the rows that getOfxTransactionsArrayByCategory selects, without looking for their
// statement records. With five such rows, one of them lacking its record, this gives 5 while the
// list holds 4 lines.
qint64 TransactionLogic::ofxTransactionsArrayCountByCategory(const QString& categoryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr || categoryKey.isEmpty())
        return 0;
    return guarded("ofxTransactionsArrayCountByCategory:", qint64(0), [&] {
        Statement statement = store->prepareStatement(
            "SELECT COUNT(*) FROM `transactions` WHERE IFNULL(`ofxId`, '') <> '' AND "
            "`categoryPrimaryKey` = ?");
        if (!statement)
            return qint64(0);
        sqliteBindString(statement.get(), 1, categoryKey);
        // COUNT(*) yields a row even when nothing matches, so getting no row here means the read
        // failed. The caller receives 0 in both cases.
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return qint64(0);
        return sqliteColumnInt64(statement.get(), 0, store->database());
    });
}

// ---- Category guesses ----------------------------------------------------------------------

std::shared_ptr<Categories> TransactionLogic::categoryOfKey(const QString& key)
{
    // Null covers an empty key, an absent category logic and a key whose category can no longer be
    // found. The guesses below rely on this to pass over rows whose category is gone.
    if (key.isEmpty())
        return nullptr;
    findRowLogics();
    EntityLogic* categories = rowLogic(CategoryRowLogic);
    return categories != nullptr ? std::dynamic_pointer_cast<Categories>(categories->getObject(key))
                                 : nullptr;
}

// Returns one key per matching row, repeats included, in the order the condition asks for. The
// condition is pasted into the SQL, so it may hold only fixed text and placeholders, with the data
// in values in placeholder order. It follows an AND, so a top-level OR in it would let in rows
// that were not imported.
QStringList TransactionLogic::importedCategoryKeys(const QByteArray& condition,
                                                   const QStringList& values, int limit)
{
    QStringList keys;
    BaseProvider* store = provider();
    if (store == nullptr)
        return keys;
    QByteArray sql = QByteArrayLiteral("SELECT `categoryPrimaryKey` FROM `transactions` WHERE "
                                       "IFNULL(`ofxId`, '') <> '' AND ") +
                     condition;
    // The limit goes last, which lets a condition end in its own ORDER BY: "... ORDER BY `date`
    // DESC, rowid" with a limit of 1 becomes "... rowid LIMIT 1". Zero or less means all rows.
    if (limit > 0)
        sql += QByteArrayLiteral(" LIMIT ") + QByteArray::number(limit);
    Statement statement = store->prepareStatement(sql);
    if (!statement)
        return keys;
    for (int index = 0; index < values.size(); ++index)
        sqliteBindString(statement.get(), index + 1, values.at(index));
    while (store->sqlite3_step(statement) == SQLITE_ROW)
        keys.append(sqliteColumnString(statement.get(), 0, store->database()));
    return keys;
}

// A column name cannot be bound as a parameter, so field is joined into the SQL text and must be a
// literal from the code, as in the two callers below. The value to compare with is bound, after
// the two category keys.
std::shared_ptr<Categories> TransactionLogic::lastCategoryOfRecordField(const QString& category1,
                                                                        const QString& category2,
                                                                        const char* field,
                                                                        const QString& value)
{
    return guarded(
        "getLastCategoryByOfxTransactions:category2:", std::shared_ptr<Categories>(), [&] {
            // Only the newest row counts: when its category is gone, an older one is no better
            // guess.
            const QStringList keys = importedCategoryKeys(
                QByteArrayLiteral("`categoryPrimaryKey` IN (?, ?) AND `ofxId` IN (SELECT "
                                  "`primaryKey` FROM `ofx` WHERE `") +
                    field + QByteArrayLiteral("` = ?) ORDER BY `date` DESC, rowid"),
                {category1, category2, value}, 1);
            return keys.isEmpty() ? nullptr : categoryOfKey(keys.first());
        });
}

// The first two arguments are category keys: the guess can only be one of these two, whichever the
// newest imported row with this SIC carries.
std::shared_ptr<Categories>
TransactionLogic::getLastCategoryByOfxTransactionsSIC(const QString& category1,
                                                      const QString& category2, const QString& SIC)
{
    return lastCategoryOfRecordField(category1, category2, "SIC", SIC);
}

std::shared_ptr<Categories> TransactionLogic::getLastCategoryByOfxTransactionsPAYEE(
    const QString& category1, const QString& category2, const QString& PAYEE)
{
    return lastCategoryOfRecordField(category1, category2, "PAYEE", PAYEE);
}

// Unlike the look-ups by SIC or PAYEE, this one has no record field to go by and reads on past
// categories that are gone.
std::shared_ptr<Categories>
TransactionLogic::getLastCategoryByOfxTransactions(const QString& category1,
                                                   const QString& category2)
{
    // The return type is spelled out because the lambda returns a shared pointer in one place and
    // nullptr in another, which could not be deduced.
    return guarded("getLastCategoryByOfxTransactions:category2:", std::shared_ptr<Categories>(),
                   [&]() -> std::shared_ptr<Categories> {
                       const QStringList keys = importedCategoryKeys(
                           "`categoryPrimaryKey` IN (?, ?) ORDER BY `date` DESC, rowid",
                           {category1, category2}, 0);
                       // Keys come newest first and may repeat. For A, A, B with A gone, A is
                       // looked up twice without success and B is returned.
                       for (const QString& key : keys) {
                           if (auto category = categoryOfKey(key))
                               return category;
                       }
                       return nullptr;
                   });
}

// Needs a record with a SIC and a transaction, since the transaction's direction decides which
// categories fit. Anything less gives an empty list.
TransactionLogic::CategoryList
TransactionLogic::getCategoryArrayByOfxTransactionSIC(const OfxTransaction& line)
{
    const auto record = line.ofx();
    const auto t = line.transaction();
    if (!record || record->SIC().isEmpty() || !t)
        return {};
    return guarded("getCategoryArrayByOfxTransactionSIC:", CategoryList(), [&] {
        const QStringList keys = importedCategoryKeys(
            "`ofxId` IN (SELECT `primaryKey` FROM `ofx` WHERE `SIC` = ?) ORDER BY rowid",
            {record->SIC()}, 0);
        // One entry per row, so a category used often weighs more.
        CategoryList categories;
        // Rows filed under A, A and B give three entries, A twice, provided both categories run in
        // the same direction as the line. An income category is never offered for an expense, nor
        // the other way round.
        for (const QString& key : keys) {
            const auto category = categoryOfKey(key);
            if (category && category->isIncome() == t->isIncome())
                categories.append(category);
        }
        return categories;
    });
}

// In contrast to the SIC version, each category is listed once, in the order of its first row.
// Candidates narrow the choice; an empty candidate list leaves every category of the payee open.
TransactionLogic::CategoryList
TransactionLogic::getCategoryArrayByOfxTransactionPAYEE(const OfxTransaction& line,
                                                        const CategoryList& candidates)
{
    const auto record = line.ofx();
    const auto t = line.transaction();
    if (!record || record->PAYEE().isEmpty() || !t)
        return {};
    return guarded("getCategoryArrayByOfxTransactionPAYEE:categoryArray:", CategoryList(), [&] {
        QStringList candidateKeys;
        // Null candidates, candidates without a key and repeated keys are left out, so that each
        // remaining key takes one placeholder. If nothing remains, the result is not narrowed.
        for (const auto& candidate : candidates) {
            if (candidate && !candidate->primaryKey().isEmpty() &&
                !candidateKeys.contains(candidate->primaryKey()))
                candidateKeys.append(candidate->primaryKey());
        }
        QByteArray condition =
            QByteArrayLiteral("`ofxId` IN (SELECT `primaryKey` FROM `ofx` WHERE `PAYEE` = ?)");
        // The payee must come first, because its placeholder stands before those of the candidates
        // in the condition.
        QStringList values{record->PAYEE()};
        // The payee takes one of the statement's values; more candidates than the rest are
        // sifted here instead.
        const bool bindCandidates =
            !candidateKeys.isEmpty() && candidateKeys.size() < kMaxDatesPerStatement;
        // The comparison above is strict to leave room for the payee: three candidates make four
        // bound values, and the total never exceeds kMaxDatesPerStatement.
        if (bindCandidates) {
            condition += QByteArrayLiteral(" AND `categoryPrimaryKey` IN (") +
                         placeholders(candidateKeys.size()) + QByteArrayLiteral(")");
            values += candidateKeys;
        }
        const QStringList keys = importedCategoryKeys(condition + " ORDER BY rowid", values, 0);
        // When the candidates were bound, the SQL has already applied this filter and the set
        // changes nothing. When there were too many to bind, it is the only thing that keeps other
        // categories out.
        const QSet<QString> allowed(candidateKeys.cbegin(), candidateKeys.cend());
        CategoryList categories;
        QSet<QString> listed;
        for (const QString& key : keys) {
            if (listed.contains(key) || (!candidateKeys.isEmpty() && !allowed.contains(key)))
                continue;
            const auto category = categoryOfKey(key);
            if (category && category->isIncome() == t->isIncome()) {
                // A key is marked only once its category is accepted. Later rows with that key are
                // then skipped before another look-up, which is what keeps the list free of
                // repeats.
                listed.insert(key);
                categories.append(category);
            }
        }
        return categories;
    });
}

// ---- Possible duplicates -------------------------------------------------------------------

TransactionLogic::OfxTransactionList
TransactionLogic::getConfirmationTransactionsArrayForConditions(
    const QList<ConfirmationCondition>& conditions, const std::shared_ptr<Balance>& account)
{
    // Finds stored rows of the account whose amount equals a condition's amount exactly and whose
    // date lies between its begin and end, both included. The account may stand on either side of
    // the row. The returned lines carry a transaction but no statement record.
    BaseProvider* store = provider();
    if (store == nullptr || conditions.isEmpty() || !account || account->primaryKey().isEmpty())
        return {};
    return guarded(
        "getConfirmationTransactionsArrayForConditions:conditionCount:forBalance:",
        OfxTransactionList(), [&] {
            // One OR-chain of conditions over the account made SQLite test every condition
            // against every row of the account's history; each condition alone is a short
            // range of the (account, date) indexes. The keys found are read in table order.
            Statement matching = store->prepareStatement(
                "SELECT rowid FROM `transactions` WHERE `isDeleted` = 0 AND `sum` = ?2 AND "
                "((`cashFlowPrimaryKey` = ?1 AND `date` >= ?3 AND `date` <= ?4) OR "
                "(`secondCashFlowPrimaryKey` = ?1 AND `date` >= ?3 AND `date` <= ?4))");
            // The work is split in two: the first statement collects only rowids, the second loads
            // whole rows by them. A row that satisfies several conditions of a batch is therefore
            // loaded once.
            Statement byRow = store->prepareStatement(
                "SELECT * FROM `transactions` WHERE rowid = ? AND `isDeleted` = 0");
            if (!matching || !byRow)
                return OfxTransactionList();
            OfxTransactionList found;
            for (qsizetype first = 0; first < conditions.size(); first += kConditionsPerStatement) {
                // The last batch is cut to what is left. If the constant were 100, 250 conditions
                // would run as 0 to 99, 100 to 199 and 200 to 249.
                const qsizetype last =
                    std::min<qsizetype>(first + kConditionsPerStatement, conditions.size());
                // Being ordered, the set yields rowids in ascending order and drops repeats. It
                // starts empty for each batch, so both properties hold within a batch.
                std::set<qint64> rows;
                for (qsizetype index = first; index < last; ++index) {
                    const ConfirmationCondition& condition = conditions.at(index);
                    // SQLite refuses to bind to a statement that has been stepped and not reset,
                    // so the reset must come before the new values. A reset keeps old bindings,
                    // but all four are written again here.
                    matching.reset();
                    sqliteBindString(matching.get(), 1, account->primaryKey());
                    sqliteBindDouble(matching.get(), 2, condition.amount);
                    sqliteBindInt64(matching.get(), 3, wholeSeconds(condition.begin));
                    sqliteBindInt64(matching.get(), 4, wholeSeconds(condition.end));
                    // The last result is kept because the loop ends on success and on failure
                    // alike: SQLITE_DONE means the range was read to its end, anything else that
                    // it was not.
                    int result = SQLITE_ROW;
                    while ((result = store->sqlite3_step(matching)) == SQLITE_ROW)
                        rows.insert(sqliteColumnInt64(matching.get(), 0, store->database()));
                    // A run that cannot be read makes the answer unusable, not shorter.
                    if (result != SQLITE_DONE)
                        return OfxTransactionList();
                }
                for (const qint64 row : rows) {
                    byRow.reset();
                    sqliteBindInt64(byRow.get(), 1, row);
                    // A rowid names at most one row, so a single step is enough. The isDeleted
                    // test is repeated in this query because the row is read later than it was
                    // matched.
                    const int result = store->sqlite3_step(byRow);
                    if (result == SQLITE_DONE)
                        continue; // deleted since it was found
                    if (result != SQLITE_ROW)
                        return OfxTransactionList();
                    if (const auto t = asTransaction(getObjectWithStatement(byRow, true))) {
                        auto line = std::make_shared<OfxTransaction>();
                        line->setTransaction(t);
                        found.append(line);
                    }
                }
            }
            // After a successful step byRow still stands on its row, and SQLite keeps a read open
            // until such a statement is reset or finalized.
            matching.reset();
            byRow.reset();
            return found;
        });
}

// The lines from getConfirmationTransactionsArrayForConditions already hold their complete
// transactions, so the list passes through unchanged.
TransactionLogic::OfxTransactionList
TransactionLogic::loadConfirmationTransactions(const OfxTransactionList& lines)
{
    return lines;
}

// ---- Account facts --------------------------------------------------------------------------

namespace {

// The account's rows that are not deleted, of the user's types, naming it as first or second
// account or liability.
constexpr char kAccountRows[] =
    "`isDeleted` = 0 AND `transactionTypePrimaryKey` IN (SELECT `primaryKey` FROM "
    "`transactionType` WHERE `identifier` < 7) AND (`cashFlowPrimaryKey` = ?1 OR "
    "`liabilitiesPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1)";

// The one number a statement about the account answers; 0 when it cannot be read.
qint64 accountNumber(BaseProvider& store, const QByteArray& sql, const QString& accountKey)
{
    // The SQL may use ?1 as often as it needs: SQLite treats the repeats as one parameter, so the
    // single bind below fills all three places in kAccountRows.
    Statement statement = store.prepareStatement(sql);
    if (!statement)
        return 0;
    sqliteBindString(statement.get(), 1, accountKey);
    if (store.sqlite3_step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt64(statement.get(), 0, store.database());
}

} // namespace

// A row that names the account in more than one of the three columns is counted once, because the
// columns are joined by OR in a single condition.
qint64 TransactionLogic::transactionsCountForBalance(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return 0;
    return guarded("transactionsCountForBalance:", qint64(0), [&] {
        return accountNumber(
            *store, QByteArrayLiteral("SELECT COUNT(*) FROM `transactions` WHERE ") + kAccountRows,
            account->primaryKey());
    });
}

// EXISTS answers 1 or 0, hence the comparison with zero. Since accountNumber also gives 0 when the
// read fails, false can mean that the answer is not known.
bool TransactionLogic::hasTransactionsForBalance(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return false;
    return guarded("hasTransactionsForBalance:", false, [&] {
        // The first row found answers.
        return accountNumber(
                   *store,
                   QByteArrayLiteral("SELECT EXISTS (SELECT 1 FROM `transactions` WHERE ") +
                       kAccountRows + ')',
                   account->primaryKey()) != 0;
    });
}

// The result is the earlier of two dates, one for the account as first side and one as second.
// Oldest imported rows at 500 and 300 give 300; a side without any adds no row and leaves the
// other to decide. The inner SELECTs are nested because SQLite does not accept ORDER BY or LIMIT
// ahead of UNION ALL.
QDateTime
TransactionLogic::getLastDateDCTransactionForCashFlow(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return {};
    return guarded("getLastDateDCTransactionForCashFlow:", QDateTime(), [&] {
        // The earliest imported row: the statements have been imported from that day on. Each
        // side walks its account's date index from the oldest row and stops at the first
        // imported one; one condition over both sides sorted the account's whole history.
        Statement statement = store->prepareStatement(
            "SELECT MIN(`first`) FROM (SELECT `first` FROM (SELECT `date` AS `first` FROM "
            "`transactions` WHERE `cashFlowPrimaryKey` = ?1 AND `isDeleted` = 0 AND "
            "(IFNULL(`ofxId`, '') <> '' OR `transactionClassType` = 3) ORDER BY `date` LIMIT 1) "
            "UNION ALL SELECT `first` FROM (SELECT `date` AS `first` FROM `transactions` WHERE "
            "`secondCashFlowPrimaryKey` = ?1 AND `isDeleted` = 0 AND (IFNULL(`ofxId`, '') <> '' "
            "OR `transactionClassType` = 3) ORDER BY `date` LIMIT 1))");
        if (!statement)
            return QDateTime();
        sqliteBindString(statement.get(), 1, account->primaryKey());
        // MIN over no rows still returns one row, holding NULL. Without the type check that NULL
        // would be read as 0 and turned into a real date, so an account with no imports would seem
        // to have one.
        if (store->sqlite3_step(statement) != SQLITE_ROW ||
            sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
            return QDateTime();
        return datewithstring::dateWithTimeInterval(
            sqliteColumnDouble(statement.get(), 0, store->database()));
    });
}

// All of check number, exact amount and account must agree, and deleted rows do not count. Without
// an ORDER BY, any one of several matching rows may be returned.
TransactionLogic::TransactionPtr
TransactionLogic::getTransactionByCheckNumber(const QString& checkNumber, double sum,
                                              const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return nullptr;
    return guarded("getTransactionByCheckNumber:withSum:inCashFlow:", TransactionPtr(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND (`cashFlowPrimaryKey` = ? "
            "OR `secondCashFlowPrimaryKey` = ?) AND `checkNumber` = ? AND `sum` = ? LIMIT 1");
        if (!statement)
            return TransactionPtr();
        // These placeholders are unnumbered, so each is a parameter of its own and the account key
        // has to be bound twice.
        sqliteBindString(statement.get(), 1, account->primaryKey());
        sqliteBindString(statement.get(), 2, account->primaryKey());
        sqliteBindString(statement.get(), 3, checkNumber);
        sqliteBindDouble(statement.get(), 4, sum);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, true));
    });
}

// False means the opening balance is unchanged: there was no store, account or opening
// transaction, or the edit could not be saved. True means the new amount was saved, even if the
// account's own sums were not refreshed.
bool TransactionLogic::updateOpenningTransactionForBalance(const std::shared_ptr<Balance>& account,
                                                           double sum)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account)
        return false;
    const TransactionPtr opening = openingTransaction(account);
    if (!opening)
        return false;
    // The amount is what the account lacks to reach the bank's balance, so it adds to whatever
    // opening balance the account already had.
    const double before = opening->sum();
    // With an opening balance of 100 and a sum of 25 the new amount is 125. If saving fails, the
    // object is set back to 100 so that it does not hold an amount that was never stored.
    opening->setSum(before + sum);
    if (!editObject(opening, true, SyncPtr(), false, true)) {
        opening->setSum(before);
        return false;
    }
    auto* balances = store->logicFor<BalanceLogic, Balance>();
    // The edit is already saved at this point, so a missing balance logic still counts as success;
    // the account object merely keeps its earlier sums.
    if (balances == nullptr)
        return true;
    // Both sums are worked out after the edit, to take in the new opening amount, and before the
    // lock, so that the mutex is held only for the assignments.
    const double computed = balances->getSumForObject(account, false);
    const bool reconciles = account->useReconcile();
    // The cleared sum is computed only for an account that reconciles. For others the 0 is a
    // filler that is not written, and the account keeps the cleared sum it had.
    const double cleared = reconciles ? balances->getSumForObject(account, true) : 0;
    {
        // Both values are set under one lock, so code that reads them under the same mutex cannot
        // see a new sum next to an old cleared sum.
        const std::lock_guard lock(account->sumMutex());
        account->setSum(computed);
        if (reconciles)
            account->setClearedSum(cleared);
    }
    return true;
}

} // namespace dorvask
