// Opening balances, which every account keeps before its other transactions, and the editor's
// proposals of category, account and date.

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "logic/OpeningDatesOfRun.h"
#include "logic/Sync.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QTimeZone>

#include <sqlite3.h>

namespace dorvask {

namespace {

// The first account row of an account is this much later than its opening balance.
constexpr qint64 kFirstTransactionLead = 10;

// Bound as a parameter wherever opening rows are selected or left out, so the queries that find an
// opening balance and the one that skips it agree on what counts as one.
QString openingTypeKey()
{
    return TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance);
}

// Adjustments are left out together with opening balances when the last account and date are
// proposed. firstTransactionDate leaves out opening balances alone, so an adjustment there counts
// as an ordinary row that the opening must precede.
QString adjustmentTypeKey()
{
    return TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment);
}

// The date of the first column of the first row; no date for no row, NULL or 0.
QDateTime firstDate(BaseProvider& store, Statement& statement)
{
    // The NULL test is not covered by the step result: MIN() over no matching rows still yields
    // one row, and its column is NULL. The step has to come before the column is looked at.
    if (!statement || store.sqlite3_step(statement) != SQLITE_ROW ||
        sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return {};
    return datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(statement.get(), 0, store.database()));
}

// The account the opening-balance rules look at for a transaction: its first account, else its
// asset, else its liability.
std::shared_ptr<Balance> mainAccountOf(const std::shared_ptr<Transaction>& t)
{
    if (!t)
        return nullptr;
    if (auto account = t->cashFlow())
        return account;
    if (auto account = t->assets())
        return account;
    return t->liabilities();
}

// Null is refused first, so the result of a failed lookup or cast can be passed in directly. A
// category that has subcategories is refused as well as a deleted one, and the direction must
// equal the one asked for.
bool isUsable(const std::shared_ptr<Categories>& category, bool income)
{
    return category && !category->isDeleted() && !category->hasSubcategories() &&
           category->isIncome() == income;
}

} // namespace

// The earliest date among opening rows that name the account as first account, asset or liability.
// The second account is not searched, and the deletion flag is not looked at. An invalid result is
// what checkOpeningTransaction takes as "this account has no opening balance yet".
QDateTime TransactionLogic::openingTransactionDate(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return {};
    return guarded("openingTransactionDate:", QDateTime(), [&] {
        // Asked for every account of every add: kept prepared.
        CachedStatement::Use use = m_openingDate.use(
            *store, QByteArrayLiteral("SELECT MIN(`date`) FROM `transactions` WHERE "
                                      "`transactionTypePrimaryKey` = ? AND (`cashFlowPrimaryKey` "
                                      "= ? OR `assetsPrimaryKey` = ? OR `liabilitiesPrimaryKey` = "
                                      "?)"));
        if (!use)
            return QDateTime();
        Statement& statement = use.statement();
        sqliteBindString(statement.get(), 1, openingTypeKey());
        // Placeholder 1 holds the type; the same account key then fills one placeholder for each
        // role column. The bound of the loop has to follow the number of roles in the query.
        for (int index = 2; index <= 4; ++index)
            sqliteBindString(statement.get(), index, account->primaryKey());
        return firstDate(*store, statement);
    });
}

// Uses the same conditions as openingTransactionDate, but maps the whole row, because the callers
// set a new date on the object and save it with editObject. Null means there is nothing to move.
TransactionLogic::TransactionPtr
TransactionLogic::openingTransaction(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return nullptr;
    return guarded("openingTransaction:", TransactionPtr(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `transactionTypePrimaryKey` = ? AND "
            "(`cashFlowPrimaryKey` = ? OR `assetsPrimaryKey` = ? OR `liabilitiesPrimaryKey` = ?) "
            "ORDER BY `date` ASC LIMIT 1");
        if (!statement)
            return TransactionPtr();
        sqliteBindString(statement.get(), 1, openingTypeKey());
        for (int index = 2; index <= 4; ++index)
            sqliteBindString(statement.get(), index, account->primaryKey());
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement, true));
    });
}

// Returns not the earliest date itself but the moment ten seconds before it, which is where a new
// opening balance is placed. The second account counts here although the opening queries skip it,
// since a transfer into the account also has to come after its opening balance.
QDateTime TransactionLogic::firstTransactionDate(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return {};
    return guarded("firstTransactionDate:", QDateTime(), [&] {
        // Every row counts, whatever its class and deletion flag: a register shows them all
        // after the opening balance.
        Statement statement = store->prepareStatement(
            "SELECT MIN(`date`) FROM `transactions` WHERE "
            "IFNULL(`transactionTypePrimaryKey`, '') <> ? AND (`cashFlowPrimaryKey` = ? OR "
            "`secondCashFlowPrimaryKey` = ? OR `assetsPrimaryKey` = ? OR "
            "`liabilitiesPrimaryKey` = ?)");
        if (!statement)
            return QDateTime();
        // The query wraps the type in IFNULL because comparing NULL with <> gives NULL, which
        // would silently drop rows that have no type. Here the account key fills four
        // placeholders, 2 to 5.
        sqliteBindString(statement.get(), 1, openingTypeKey());
        for (int index = 2; index <= 5; ++index)
            sqliteBindString(statement.get(), index, account->primaryKey());
        const QDateTime first = firstDate(*store, statement);
        // With the earliest row at second 1000 the answer is 990. An account without other rows
        // gives no date, and callers then neither move nor create an opening balance.
        return first.isValid() ? first.addSecs(-kFirstTransactionLead) : QDateTime();
    });
}

// The date of the opening balance of the transaction's main account; no date when the transaction
// is null, names no account in those roles, or the account has no opening balance.
QDateTime TransactionLogic::minDateByTransaction(const TransactionPtr& t)
{
    const auto account = mainAccountOf(t);
    return account ? openingTransactionDate(account) : QDateTime();
}

// Ten seconds before the earliest row of the main account that is not an opening balance. If the
// transaction itself is stored and is that earliest row, its own date sets the result.
QDateTime TransactionLogic::maxDateByTransaction(const TransactionPtr& t)
{
    const auto account = mainAccountOf(t);
    return account ? firstTransactionDate(account) : QDateTime();
}

// Moves an opening balance that lies too late to just before the account's other rows. The limit
// is read from the table, so a transaction influences it only once its row is stored. True also
// covers the cases with nothing to move; false comes from a failed edit.
bool TransactionLogic::checkDateOpeningTransaction(const std::shared_ptr<Balance>& account)
{
    const TransactionPtr opening = openingTransaction(account);
    const QDateTime first = firstTransactionDate(account);
    if (!opening || !first.isValid() || !opening->date().isValid() || opening->date() <= first)
        return true;
    // One second below the limit, so eleven before the earliest row. With that row at 1000 the
    // limit is 990: an opening at 995 moves to 989, one at 990 stays, and a second call finds
    // nothing left to do.
    opening->setDate(first.addSecs(-1));
    return editObject(opening, true, SyncPtr(), false, true);
}

// Keeps the opening balances of the transaction's accounts ahead of it. The first account is
// handled apart, because it alone can be given a new opening balance; the other roles are then
// walked in a loop. False means a write failed, and the remaining roles are not visited.
bool TransactionLogic::checkOpeningTransaction(const TransactionPtr& t)
{
    if (!t)
        return true;
    OpeningDatesOfRun* run = OpeningDatesOfRun::current(*this);
    if (const auto type = t->transactionType();
        type && type->identifier() == TransactionType::OpeningBalance) {
        // A new opening balance changes what a run knows.
        if (run != nullptr)
            run->forgetAll();
        return true;
    }
    if (provider() == nullptr)
        return true;
    // Within a run of adds each account's date is read once; every change of an opening balance
    // below makes the run read them again.
    const auto openingDateOf = [&](const std::shared_ptr<Balance>& account) {
        // Outside a run nothing is remembered and each question goes to the table.
        if (run == nullptr)
            return openingTransactionDate(account);
        // The optional and the date inside it say different things: an empty optional means the
        // account was not asked yet, while a known invalid date means it was asked and has no
        // opening balance. Testing only the date would read such accounts again each time.
        if (const std::optional<QDateTime> known = run->known(account->primaryKey()))
            return *known;
        const QDateTime date = openingTransactionDate(account);
        run->remember(account->primaryKey(), date);
        return date;
    };
    // Forgets all accounts rather than one, since a single opening row can count for up to three
    // accounts through its roles.
    const auto openingsChanged = [run] {
        if (run != nullptr)
            run->forgetAll();
    };

    if (const auto account = t->cashFlow()) {
        const QDateTime openingDate = openingDateOf(account);
        if (openingDate.isValid()) {
            // Only a strictly earlier transaction matters; one at the same second as the opening
            // balance leaves it in place.
            if (t->date().isValid() && t->date() < openingDate) {
                // Forgotten before the write, so the remembered date is gone even when the edit
                // fails and the method returns early.
                openingsChanged();
                if (!checkDateOpeningTransaction(account))
                    return false;
            }
        } else {
            openingsChanged();
            if (!addZeroOpeningTransaction(account))
                return false;
        }
    }

    // Without a date there is nothing to compare for the remaining roles. The first account is
    // served above even then, because a missing opening balance does not depend on this
    // transaction's date.
    if (provider() == nullptr || !t->date().isValid())
        return true;
    // The other roles move an opening balance the account already has; they never make one.
    for (const auto& account : {t->secondCashFlow(), t->assets(), t->liabilities()}) {
        if (!account)
            continue;
        const QDateTime openingDate = openingDateOf(account);
        if (!openingDate.isValid() || !(t->date() < openingDate))
            continue;
        if (const TransactionPtr opening = openingTransaction(account)) {
            // Taken from the transaction itself and not from the table: with the transaction at
            // 500 and the opening at 800, the opening moves to 499. The first account's path would
            // give 489 if 500 were its earliest stored row.
            opening->setDate(t->date().addSecs(-1));
            // If a later role names the same account, its date is then read anew, and 500 is no
            // longer before 499. With the old date of 800 still remembered, the same opening would
            // be moved again.
            openingsChanged();
            if (!editObject(opening, false))
                return false;
        }
    }
    return true;
}

// Creates the opening balance that checkOpeningTransaction found missing. True also means that
// none could be made, for example because the account has no dated row yet or the opening type is
// not available; only a failed add gives false.
bool TransactionLogic::addZeroOpeningTransaction(const std::shared_ptr<Balance>& account)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account)
        return true;
    const QDateTime first = firstTransactionDate(account);
    auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
    const auto openingType = types != nullptr ? types->transactionTypeOpeningBalance() : nullptr;
    if (!first.isValid() || !openingType)
        return true;

    auto opening = Transaction::initClear();
    opening->setTransactionType(openingType);
    opening->setCashFlow(account);
    // This is already ten seconds before the earliest row, so checkDateOpeningTransaction accepts
    // it unchanged.
    opening->setDate(first);
    opening->setSum(0);
    opening->setSecondSum(0);

    // Journaled as made at the earliest moment, so an opening balance of the same account that
    // comes from another device is always newer and wins the merge.
    auto sync = std::make_shared<Sync>();
    sync->setTableName(QStringLiteral("transactions"));
    // Ties the journal entry to the new row by its key; both have to carry the same one.
    sync->setItemId(opening->primaryKey());
    sync->setAction(Sync::Add);
    sync->setSystemDate(QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc()));
    return addObject(opening, true, sync, false, true);
}

// Proposes a category in two stages: first the one the settings remember for this type, then,
// under the conditions below, the newest stored transaction of the type whose category is still
// usable. Null means no proposal.
std::shared_ptr<Categories>
TransactionLogic::getLastTransactionCategory(const std::shared_ptr<TransactionType>& type)
{
    BaseProvider* store = provider();
    if (store == nullptr || !type)
        return nullptr;
    return guarded("getLastTransactionCategory:", std::shared_ptr<Categories>(), [&] {
        const qint32 identifier = type->identifier();
        const bool income = type->isIncome();
        std::shared_ptr<Categories> remembered;
        if (const auto settings = store->settingsHandler()) {
            switch (identifier) {
            case TransactionType::Expense:
                remembered = settings->outcomeCategory();
                break;
            case TransactionType::Income:
                remembered = settings->incomeCategory();
                break;
            case TransactionType::AssetPurchase:
                remembered = settings->paidAssetsCategory();
                break;
            case TransactionType::AssetSale:
                remembered = settings->saleAssetsCategory();
                break;
            case TransactionType::Borrowing:
                remembered = settings->paidLiabilitiesCategory();
                break;
            case TransactionType::Repayment:
                remembered = settings->saleLiabilitiesCategory();
                break;
            default:
                break;
            }
        }
        // A category of the wrong direction is treated as if none were remembered, which decides
        // what follows: an expense still searches the rows, while an asset purchase ends without a
        // proposal. This must therefore come before the two tests below.
        if (remembered && remembered->isIncome() != income)
            remembered = nullptr;
        if (isUsable(remembered, income))
            return remembered;
        // A remembered category that can no longer take amounts sends every type to the rows;
        // without one only expenses and incomes look there.
        if (!remembered && identifier != TransactionType::Expense &&
            identifier != TransactionType::Income)
            return std::shared_ptr<Categories>();

        findRowLogics();
        EntityLogic* categories = rowLogic(CategoryRowLogic);
        if (categories == nullptr)
            return std::shared_ptr<Categories>();
        Statement statement =
            store->prepareStatement("SELECT `categoryPrimaryKey` FROM `transactions` WHERE "
                                    "`transactionTypePrimaryKey` = ? ORDER BY `date` DESC");
        if (!statement)
            return std::shared_ptr<Categories>();
        sqliteBindString(statement.get(), 1, type->primaryKey());
        // Walks from the newest row back, without a row limit, because the newest may not help. If
        // it has no category and the next one's is deleted, the third row's category is the answer
        // when it is usable.
        while (store->sqlite3_step(statement) == SQLITE_ROW) {
            const QString key = sqliteColumnString(statement.get(), 0, store->database());
            if (key.isEmpty())
                continue;
            const auto category = std::dynamic_pointer_cast<Categories>(categories->getObject(key));
            if (isUsable(category, income))
                return category;
        }
        return std::shared_ptr<Categories>();
    });
}

// Proposes the first account of the latest transaction that is neither an opening balance nor an
// adjustment. Rows of the same date are ordered by rowid, highest first, so the choice between
// them is fixed.
std::shared_ptr<Balance> TransactionLogic::getLastTransactionCashFlow()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    return guarded("getLastTransactionCashFlow", std::shared_ptr<Balance>(), [&] {
        findRowLogics();
        EntityLogic* accounts = rowLogic(AccountRowLogic);
        Statement statement = store->prepareStatement(
            "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE "
            "IFNULL(`transactionTypePrimaryKey`, '') NOT IN (?, ?) AND "
            "IFNULL(`cashFlowPrimaryKey`, '') <> '' ORDER BY `date` DESC, `rowid` DESC");
        if (accounts == nullptr || !statement)
            return std::shared_ptr<Balance>();
        sqliteBindString(statement.get(), 1, openingTypeKey());
        sqliteBindString(statement.get(), 2, adjustmentTypeKey());
        // A key whose account is gone reads as no first account, as the row itself would: the
        // next row's account is the answer then.
        while (store->sqlite3_step(statement) == SQLITE_ROW) {
            if (auto account = std::dynamic_pointer_cast<Balance>(
                    accounts->getObject(sqliteColumnString(statement.get(), 0, store->database()))))
                return account;
        }
        return std::shared_ptr<Balance>();
    });
}

// The latest date among transactions other than opening balances and adjustments. The query has no
// upper bound, so a date in the future is returned as it is.
QDateTime TransactionLogic::getLastTransactionDate()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getLastTransactionDate", QDateTime(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT `date` FROM `transactions` WHERE "
            "IFNULL(`transactionTypePrimaryKey`, '') NOT IN (?, ?) ORDER BY `date` DESC LIMIT 1");
        if (!statement)
            return QDateTime();
        sqliteBindString(statement.get(), 1, openingTypeKey());
        sqliteBindString(statement.get(), 2, adjustmentTypeKey());
        // Turns an empty table or a missing date into an invalid date, so the caller has a single
        // case to test.
        return firstDate(*store, statement);
    });
}

} // namespace dorvask
