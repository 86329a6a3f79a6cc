/*
 * Turns the report filter into SQL conditions, reads the matching transactions and computes two
 * reports: the tree of assets and liabilities, and the cash flow of the other assets. A condition
 * is text with `?` marks plus the keys for them in the same order; the queries here append it
 * after their own clauses and bind their own values first, so text and values must grow in step.
 * The tree takes its leaf values straight from the accounts, while the cash flow queries
 * transactions per linked liability and category and sums them in memory. Without a store or the
 * logics they need, both reports come out empty.
 */
#include "foundation/CancelToken.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/ReportColors.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportTransaction.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace dorvask {

// The six keys below mark the nodes of dataAssetsLiabilities() that stand for no account; the
// leaves carry their account's own key. Being fixed, they let a node be recognised again after the
// tree is rebuilt.
const QString DiagramReportItemLogic::kAssetsRootKey =
    QStringLiteral("81995467-E93A-4757-9A00-CAF96AE9A30A");
const QString DiagramReportItemLogic::kLiabilitiesRootKey =
    QStringLiteral("CBEA098A-7F0A-481C-B73B-A85C1F9BCC66");
const QString DiagramReportItemLogic::kCashGroupKey =
    QStringLiteral("0339D489-BA54-44D8-8672-FA95C2E84FA3");
const QString DiagramReportItemLogic::kOtherAssetsGroupKey =
    QStringLiteral("4B824375-FFCD-4466-8778-2A76DF9E35FC");
const QString DiagramReportItemLogic::kCreditCardGroupKey =
    QStringLiteral("F2709B91-28EC-451A-94FA-5AC77480BBC3");
const QString DiagramReportItemLogic::kOtherLiabilitiesGroupKey =
    QStringLiteral("A133BC65-FA20-491D-92C2-99289E09DAAC");

namespace {

using ItemList = ReportItem::ItemList;
using TransactionList = DiagramReportItemLogic::TransactionList;

// Null entries are dropped, so the answer can be shorter than the input. A list of nothing but
// nulls gives no keys, which reportCondition() treats like an empty list: no limit.
template <class T>
QStringList keysOf(const QList<std::shared_ptr<T>>& objects)
{
    QStringList keys;
    keys.reserve(objects.size());
    for (const auto& object : objects) {
        if (object)
            keys.append(object->primaryKey());
    }
    return keys;
}

// "`column` IN (?, ?, …)" with the keys appended to the bound values.
QString inList(const char* column, const QStringList& keys, QStringList& bound)
{
    // Two keys on `payeePrimaryKey` give "`payeePrimaryKey` IN (?, ?)" and add two entries to the
    // bound values. The column name goes in as text because SQL placeholders stand for values, not
    // identifiers. Callers test for an empty key list first, so no "IN ()" is built.
    QStringList marks;
    marks.reserve(keys.size());
    for (const QString& key : keys) {
        marks.append(QStringLiteral("?"));
        bound.append(key);
    }
    return QStringLiteral("`%1` IN (%2)")
        .arg(QLatin1String(column), marks.join(QLatin1String(", ")));
}

// Rounds down and not toward zero: 10.7 gives 10, and -0.5 gives -1. As a lower bound this takes
// in the whole second in which the period begins, also for dates before the zero point.
qint64 wholeSeconds(const QDateTime& date)
{
    return static_cast<qint64>(std::floor(datewithstring::timeInterval(date)));
}

// The first moment after the date's calendar day, whatever that day's length.
QDateTime startOfNextDay(const QDateTime& date)
{
    // Used as an exclusive upper bound: an end date of 31 March 10:00 gives 1 April 00:00, so a
    // row of 31 March 23:59:59 still counts. Adding 24 hours instead would miss the day's edge
    // when the clocks change.
    return date.date().addDays(1).startOfDay();
}

// Works depth first, so a child's own sum is final before it is added to its parent. A node
// without children keeps its value; any value set earlier on a node with children is overwritten.
void calcSumForReportSubItem(ReportItem& item)
{
    const auto children = item.items();
    if (children.isEmpty())
        return;
    double sum = 0;
    for (const auto& child : children) {
        if (!child)
            continue;
        calcSumForReportSubItem(*child);
        sum += child->value();
    }
    item.setValue(sum);
}

// Sorts each level by value, largest first, and gives child i the palette colour i.
void setColorForReportSubItem(ReportItem& item)
{
    // The values must be summed before this runs, as both order and colour follow from them. The
    // sort is stable, so equal values keep their order. It works on a local list, which is why
    // setItems() has to hand the sorted list back at the end. Children must not be null here.
    auto children = item.items();
    std::stable_sort(children.begin(), children.end(),
                     [](const std::shared_ptr<ReportItem>& a,
                        const std::shared_ptr<ReportItem>& b) { return a->value() > b->value(); });
    for (qsizetype i = 0; i < children.size(); ++i) {
        children.at(i)->setColor(reportcolors::reportItemColorAtIndex(unsigned(i)));
        setColorForReportSubItem(*children.at(i));
    }
    item.setItems(children);
}

// Rows are matched by category key alone. The rows made for liabilities are given no category key,
// so they do not stand in the way of a category's row in the same list.
bool hasRow(const QList<AssetIncomeOutcomeReportItem>& rows, const QString& key)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&key](const AssetIncomeOutcomeReportItem& row) {
        return row.categoryPrimaryKey == key;
    });
}

// A transaction without a type answers -1, so callers can compare the result with the type
// constants without a null check.
qint32 identifierOf(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

} // namespace

// ---- Report condition ---------------------------------------------------------------------

DiagramReportItemLogic::Condition DiagramReportItemLogic::reportCondition(
    const QList<std::shared_ptr<Categories>>& categories, bool allowEmptyCategory,
    const QList<std::shared_ptr<Payee>>& payees,
    const QList<std::shared_ptr<ClassType>>& classTypes,
    const QList<std::shared_ptr<Balance>>& cashFlows,
    const QList<std::shared_ptr<TransactionType>>& transactionTypes, qint32 clearedTransaction,
    bool onlyRegister)
{
    // The order of the blocks below fixes the order of the keys, since inList() appends its keys
    // as its marks are written. With one payee p and one class c the text reads
    // "`classTypePrimaryKey` IN (?) AND `payeePrimaryKey` IN (?)" and the keys are c, p. A new
    // part must add its text and its keys at the same place in this order.
    Condition condition;
    QStringList parts;
    if (onlyRegister)
        parts.append(QStringLiteral("`transactionClassType` IN (0, 3)"));
    if (const QStringList keys = keysOf(transactionTypes); !keys.isEmpty())
        parts.append(inList("transactionTypePrimaryKey", keys, condition.keys));
    if (const QStringList keys = keysOf(classTypes); !keys.isEmpty())
        parts.append(inList("classTypePrimaryKey", keys, condition.keys));
    if (const QStringList keys = keysOf(payees); !keys.isEmpty())
        parts.append(inList("payeePrimaryKey", keys, condition.keys));
    // 0 sets no limit, 1 asks for cleared rows, and any other value asks for uncleared ones.
    if (clearedTransaction != 0)
        parts.append(clearedTransaction == 1 ? QStringLiteral("`isCleared` = 1")
                                             : QStringLiteral("`isCleared` = 0"));
    // A row matches when either of its two account columns is in the list, so the keys are bound
    // twice: accounts a and b add a, b, a, b. The brackets are needed because AND binds tighter
    // than OR in the joined text.
    if (const QStringList keys = keysOf(cashFlows); !keys.isEmpty()) {
        const QString first = inList("cashFlowPrimaryKey", keys, condition.keys);
        const QString second = inList("secondCashFlowPrimaryKey", keys, condition.keys);
        parts.append(QStringLiteral("(%1 OR %2)").arg(first, second));
    }
    const QStringList categoryKeys = keysOf(categories);
    if (!categoryKeys.isEmpty()) {
        const QString list = inList("categoryPrimaryKey", categoryKeys, condition.keys);
        // IN does not match NULL, so rows without a category need their own test to stay in.
        // IFNULL treats a NULL and an empty category key alike.
        parts.append(allowEmptyCategory
                         ? QStringLiteral("(%1 OR IFNULL(`categoryPrimaryKey`, '') = '')").arg(list)
                         : list);
    } else if (!allowEmptyCategory) {
        parts.append(QStringLiteral("IFNULL(`categoryPrimaryKey`, '') <> ''"));
    }
    // With no parts the text is empty and carries no leading AND. A caller therefore has to test
    // it before joining it to its own clause.
    condition.text = parts.join(QLatin1String(" AND "));
    return condition;
}

DiagramReportItemLogic::Condition
DiagramReportItemLogic::conditionForReportOnlyRegister(bool onlyRegister)
{
    // Without settings only the onlyRegister limit remains, so this answers an unfiltered
    // condition and not a failure. A filter list that was not set becomes an empty list, which
    // likewise puts no limit on its column. Uncategorised rows are let through even when
    // categories are chosen.
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    if (!settings)
        return reportCondition({}, true, {}, {}, {}, {}, 0, onlyRegister);
    return reportCondition(
        settings->reportsCategory().value_or(QList<std::shared_ptr<Categories>>()), true,
        settings->reportsPayee().value_or(QList<std::shared_ptr<Payee>>()),
        settings->reportsClassType().value_or(QList<std::shared_ptr<ClassType>>()),
        settings->reportsCashFlow().value_or(QList<std::shared_ptr<Balance>>()),
        settings->reportsTransactionType().value_or(QList<std::shared_ptr<TransactionType>>()),
        settings->reportsClearedType(), onlyRegister);
}

DiagramReportItemLogic::Condition
DiagramReportItemLogic::conditionForReportOnlyRegisterWithOutCash(bool onlyRegister)
{
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    if (!settings)
        return reportCondition({}, true, {}, {}, {}, {}, 0, onlyRegister);
    // The empty list in the fifth place is the account filter, so rows of all accounts pass. The
    // other arguments match conditionForReportOnlyRegister(), and a change to how the filter is
    // read belongs in both.
    return reportCondition(
        settings->reportsCategory().value_or(QList<std::shared_ptr<Categories>>()), true,
        settings->reportsPayee().value_or(QList<std::shared_ptr<Payee>>()),
        settings->reportsClassType().value_or(QList<std::shared_ptr<ClassType>>()), {},
        settings->reportsTransactionType().value_or(QList<std::shared_ptr<TransactionType>>()),
        settings->reportsClearedType(), onlyRegister);
}

// ---- Reading rows ---------------------------------------------------------------------------

bool DiagramReportItemLogic::bindValues(Statement& statement, const QList<BoundValue>& values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        // SQLite counts its placeholders from 1, the list from 0.
        const int index = int(i) + 1;
        int rc = SQLITE_OK;
        if (const auto* text = std::get_if<QString>(&values.at(i))) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, which it needs because
            // utf8 is gone at the end of this branch, before the statement is stepped. The length
            // is in bytes, not characters.
            rc = sqlite3_bind_text(statement.get(), index, utf8.constData(), int(utf8.size()),
                                   SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(statement.get(), index, std::get<qint64>(values.at(i)));
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::readTransactions(const QByteArray& sql, const QList<BoundValue>& values)
{
    // The answer is all or nothing: rows already read are dropped when a later step fails or the
    // load is cancelled, so no report adds up part of the data. An empty list can thus mean no
    // matches, a failure or a cancelled load.
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (store == nullptr || transactions == nullptr)
        return {};
    return guarded("readTransactions", TransactionList(), [&] {
        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return TransactionList();
        if (!bindValues(statement, values))
            return TransactionList();
        TransactionList rows;
        // The cancel token is looked at before steps 256, 512 and so on, which keeps the check
        // cheap for large results; a query of 100 rows finishes without asking it.
        for (qsizetype read = 0;; ++read) {
            // A load nobody waits for any more stops reading; what it answers is dropped.
            if (read % 256 == 255 && CancelToken::currentIsCancelled())
                return TransactionList();
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE)
                break;
            // Anything but a row or the regular end counts as a failure of the whole read.
            if (rc != SQLITE_ROW) {
                logMessage(QStringLiteral("The report rows could not be read: %1")
                               .arg(QString::fromUtf8(sqlite3_errstr(rc))));
                return TransactionList();
            }
            // An object that is null or not a Transaction is skipped and does not end the read.
            if (auto t = std::dynamic_pointer_cast<Transaction>(
                    transactions->getObjectWithStatement(statement, true)))
                rows.append(std::move(t));
        }
        return rows;
    });
}

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::readShownTransactions(const QByteArray& sql,
                                              const QList<BoundValue>& values)
{
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (store == nullptr || transactions == nullptr)
        return {};
    return guarded("readShownTransactions", TransactionList(), [&] {
        Statement statement = store->prepareStatement(sql);
        if (!statement || !bindValues(statement, values))
            return TransactionList();
        TransactionList rows;
        // A load nobody waits for any more stops reading; what it answers is dropped.
        if (!transactions->readReportRows(statement, rows,
                                          [] { return CancelToken::currentIsCancelled(); })) {
            // The reader's refusal can come from a cancelled load as well as from an error, so the
            // token is asked again and only an error reaches the log.
            if (!CancelToken::currentIsCancelled())
                logMessage(QStringLiteral("The report rows could not be read."));
            return TransactionList();
        }
        return rows;
    });
}

namespace {

// The sort is stable, so rows with the same date stay in the order the query gave them.
TransactionList newestFirst(TransactionList rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::shared_ptr<Transaction>& a,
                        const std::shared_ptr<Transaction>& b) { return a->date() > b->date(); });
    return rows;
}

} // namespace

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::reportTransactionsOf(const char* column, const QString& key)
{
    // The column name is written into the SQL as it is and must be a fixed name from the code, as
    // in the two callers below; the key itself is bound.
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    // An empty key answers nothing; as a bound value it would match rows whose column holds an
    // empty text.
    if (!settings || key.isEmpty())
        return {};
    const QDateTime begin = settings->reportsBeginDate();
    const QDateTime end = settings->reportsEndDate();
    if (!begin.isValid() || !end.isValid() || end < begin)
        return {};
    const Condition condition = conditionForReportOnlyRegister(true);
    // Begin is inclusive and is not moved to the start of its day; the upper bound is exclusive. A
    // row whose type key is NULL fails both `<>` tests in SQL and is left out too.
    QByteArray sql = QByteArray("SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `") +
                     column +
                     "` = ? AND `date` >= ? AND `date` < ? AND `transactionTypePrimaryKey` <> ? "
                     "AND `transactionTypePrimaryKey` <> ?";
    // These five values belong to the five marks above, in that order. The condition's keys may
    // only follow them, because its text is appended last.
    QList<BoundValue> values{
        key, wholeSeconds(begin), wholeSeconds(startOfNextDay(end)),
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment)};
    if (!condition.text.isEmpty()) {
        sql += " AND " + condition.text.toUtf8();
        for (const QString& bound : condition.keys)
            values.append(bound);
    }
    return newestFirst(readTransactions(sql, values));
}

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::getTransactionArrayByCategoryPrimaryKeyForReportAssets(
    const QString& categoryKey)
{
    // Matches this one category and not its children, which is why dataAssetCashFlow() asks for
    // each child on its own.
    return reportTransactionsOf("categoryPrimaryKey", categoryKey);
}

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::getTransactionArrayByLiabilitesPrimaryKeyForReport(
    const QString& liabilityKey)
{
    // Matches the transaction's liability column, not its two account columns; the account filter
    // of the settings still applies on top.
    return reportTransactionsOf("liabilitiesPrimaryKey", liabilityKey);
}

DiagramReportItemLogic::TransactionList DiagramReportItemLogic::dataTransactions()
{
    // Uses the same period bounds and the same two excluded types as reportTransactionsOf(),
    // without the column test. A missing, invalid or reversed period gives an empty list.
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    if (!settings)
        return {};
    const QDateTime begin = settings->reportsBeginDate();
    const QDateTime end = settings->reportsEndDate();
    if (!begin.isValid() || !end.isValid() || end < begin)
        return {};
    const Condition condition = conditionForReportOnlyRegister(true);
    QByteArray sql = "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `date` >= ? AND "
                     "`date` < ? AND `transactionTypePrimaryKey` <> ? AND "
                     "`transactionTypePrimaryKey` <> ?";
    QList<BoundValue> values{
        wholeSeconds(begin), wholeSeconds(startOfNextDay(end)),
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment)};
    if (!condition.text.isEmpty()) {
        sql += " AND " + condition.text.toUtf8();
        for (const QString& bound : condition.keys)
            values.append(bound);
    }
    // The database sorts here, so no newestFirst() is needed. Rows with the same date come with
    // the higher rowid first, which keeps their order the same from one load to the next.
    sql += " ORDER BY `date` DESC, `rowid` DESC";
    return readShownTransactions(sql, values);
}

// ---- Export helpers -------------------------------------------------------------------------

bool DiagramReportItemLogic::isDefaultCurrency(
    const QList<std::shared_ptr<ReportTransaction>>& rows)
{
    // Compares accounts, not currencies: rows of accounts A, A, B answer true even if A and B
    // share a currency, and A, A answers false. Later rows without an account are ignored, while a
    // first row without one answers false at once.
    if (rows.isEmpty())
        return true;
    const auto first = rows.first() ? rows.first()->cashFlow() : nullptr;
    if (!first)
        return false;
    return std::any_of(rows.cbegin(), rows.cend(), [&first](const auto& row) {
        const auto account = row ? row->cashFlow() : nullptr;
        return account && account->primaryKey() != first->primaryKey();
    });
}

QString
DiagramReportItemLogic::getCurrencySymbol(const QList<std::shared_ptr<ReportTransaction>>& rows)
{
    // Looks at the first row alone, so the symbol speaks for the others only when the rows share
    // one account. A missing row, account or currency falls through to the default symbol.
    if (!rows.isEmpty() && rows.first()) {
        if (const auto account = rows.first()->cashFlow()) {
            if (const auto currency = account->currency())
                return currency->symbol();
        }
    }
    return defaultCurrencySymbol();
}

// ---- Balance report -------------------------------------------------------------------------

ReportItem::ItemList DiagramReportItemLogic::dataAssetsLiabilities()
{
    return guarded("dataAssetsLiabilities", ItemList(), [&]() -> ItemList {
        BaseProvider* store = provider();
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
        if (!settings || balances == nullptr)
            return {};
        // An empty filter lets all accounts through.
        const QStringList filter =
            keysOf(settings->reportsCashFlow().value_or(QList<std::shared_ptr<Balance>>()));

        // Leaves hold the account's sum in the default currency, so accounts of different
        // currencies can be added up. The group itself starts at 0 and gets its value later, in
        // calcSumForReportSubItem().
        const auto group = [&](qint32 kind, const char* nameKey, const QString& key) {
            auto node = std::make_shared<ReportItem>(Strings::text(nameKey), 0, QColor());
            node->setPrimaryKey(key);
            for (const auto& account : balances->getArrayByBalanceTypeIsList(kind, true)) {
                if (!account || (!filter.isEmpty() && !filter.contains(account->primaryKey())))
                    continue;
                auto leaf = std::make_shared<ReportItem>(account->name(),
                                                         account->defaultCurrencySum(), QColor());
                leaf->setPrimaryKey(account->primaryKey());
                leaf->setImage(account->image());
                node->appendItem(leaf);
            }
            return node;
        };
        const auto root = [&](const char* nameKey, const QColor& color, const QString& key,
                              const std::shared_ptr<ReportItem>& first,
                              const std::shared_ptr<ReportItem>& second) {
            auto node = std::make_shared<ReportItem>(Strings::text(nameKey), 0, color);
            node->setPrimaryKey(key);
            for (const auto& child : {first, second}) {
                // A group left empty by the filter does not appear under its root.
                if (!child->items().isEmpty())
                    node->appendItem(child);
            }
            // Summing has to come first, since the sort compares the sums. With cash accounts of
            // 100 and 50 and one other asset of 400, the groups become 150 and 400 and the root
            // 550; the other assets then move to the front and take palette colour 0. The root
            // keeps the colour it was made with.
            calcSumForReportSubItem(*node);
            setColorForReportSubItem(*node);
            return node;
        };

        const auto assets =
            root("AssetsTitle", reportcolors::reportBlueColor(), kAssetsRootKey,
                 group(Balance::kCash, "BalanceCategoryCashFlow", kCashGroupKey),
                 group(Balance::kOtherAsset, "BalanceCategoryOtherAssets", kOtherAssetsGroupKey));
        const auto liabilities =
            root("LiabilitiesTitle", reportcolors::reportRedColor(), kLiabilitiesRootKey,
                 group(Balance::kCreditCard, "BalanceCategoryCreditCard", kCreditCardGroupKey),
                 group(Balance::kOtherLiability, "BalanceCategoryOtherLiabilities",
                       kOtherLiabilitiesGroupKey));
        ItemList roots;
        for (const auto& node : {assets, liabilities}) {
            // The test is on children and not on value, so a root whose accounts add up to 0 is
            // still shown.
            if (!node->items().isEmpty())
                roots.append(node);
        }
        return roots;
    });
}

// ---- Asset cash flow ------------------------------------------------------------------------

QList<AssetsReportItem> DiagramReportItemLogic::dataAssetCashFlow()
{
    return guarded("dataAssetCashFlow", QList<AssetsReportItem>(), [&] {
        QList<AssetsReportItem> result;
        BaseProvider* store = provider();
        auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
        auto* categories =
            store != nullptr ? store->logicFor<CategoryLogic, Categories>() : nullptr;
        if (balances == nullptr || categories == nullptr)
            return result;
        // This class filter comes from the report record of the database and applies on top of the
        // class list in the settings, which is already part of each query. Without a record or a
        // class in it, classKey stays empty and sets no further limit.
        const auto* data = dynamic_cast<const DatabaseProvider*>(store);
        const auto record = data != nullptr ? data->reportProvider() : nullptr;
        const auto classFilter = record ? record->classType() : nullptr;
        const QString classKey = classFilter ? classFilter->primaryKey() : QString();
        // With a class set, transactions that have no class are turned down as well.
        const auto counts = [&classKey](const Transaction& t) {
            if (classKey.isEmpty())
                return true;
            const auto classType = t.classType();
            return classType && classType->primaryKey() == classKey;
        };

        for (const auto& asset :
             balances->getArrayByBalanceTypeIsList(Balance::kOtherAsset, true)) {
            if (!asset)
                continue;
            AssetsReportItem item;
            const QString description = asset->description();
            item.setName(description.isEmpty()
                             ? asset->name()
                             : QStringLiteral("%1 (%2)").arg(asset->name(), description));
            item.setCurrentValue(asset->defaultCurrencySum());
            // A reference into the item, so what is written to it below is part of the item
            // appended to the result.
            DetailAssetsReportItem& detail = item.detail();
            detail.currentValue = item.currentValue();

            for (const auto& liability : balances->readLinksArray(asset)) {
                if (!liability)
                    continue;
                // The debt is added before the transactions are read: a liability with no rows in
                // the period still lowers the asset's equity.
                detail.currentValueDebt += liability->defaultCurrencySum();
                const auto rows =
                    getTransactionArrayByLiabilitesPrimaryKeyForReport(liability->primaryKey());
                if (rows.isEmpty())
                    continue;
                AssetIncomeOutcomeReportItem row;
                bool counted = false;
                for (const auto& t : rows) {
                    // Borrowing rows are left out, so receiving a loan does not change the asset's
                    // cash flow.
                    if (!counts(*t) || identifierOf(*t) == TransactionType::Borrowing)
                        continue;
                    counted = true;
                    const double amount = t->defaultCurrencySum();
                    // Amounts tied to a liability are subtracted: a row of 200 takes 200 off the
                    // asset's cash flow and off the liability's own row.
                    item.setCashFlow(item.cashFlow() - amount);
                    row.sum -= amount;
                    // The name comes from the first counted transaction that has a category; later
                    // ones with other categories add to the same row without renaming it.
                    if (row.name.isEmpty()) {
                        if (const auto category = t->category())
                            row.name = QStringLiteral("%1 (%2)").arg(category->fullName(),
                                                                     liability->name());
                    }
                }
                if (row.name.isEmpty())
                    row.name = liability->name();
                // A liability whose transactions were all passed over gets no row.
                if (counted)
                    detail.outcomeArray.append(row);
            }
            // Equity does not go below 0: a value of 300 with a debt of 100 leaves 200, and with a
            // debt of 400 it leaves 0, while the debt itself stays at 400.
            const double equity = detail.currentValue - detail.currentValueDebt;
            detail.currentValueEquity = equity > 0 ? equity : 0;
            // Has to be taken here, while the cash flow holds nothing but the liability rows. The
            // calls to flows() below go on adding to the same total.
            detail.cashFlowDebt = item.cashFlow();

            // Inflows add, outflows subtract; each flow leaves out the types of the other side.
            const auto flows = [&](const QList<std::shared_ptr<Categories>>& linked, bool inflow) {
                auto& rows = inflow ? detail.incomeArray : detail.outcomeArray;
                // Repayment is barred from the outflows because the liability loop above already
                // subtracts such rows when they name a linked liability; taking them here would
                // count them twice.
                const auto takes = [&](const Transaction& t) {
                    if (!counts(t))
                        return false;
                    const qint32 id = identifierOf(t);
                    return inflow
                               ? id != TransactionType::Expense
                               : id != TransactionType::Income && id != TransactionType::Repayment;
                };
                // Changes the asset's cash flow, its equity part and the row together. An amount
                // of 50 counts as +50 for an inflow and -50 for an outflow.
                const auto add = [&](AssetIncomeOutcomeReportItem& row, const Transaction& t) {
                    const double amount = inflow ? t.defaultCurrencySum() : -t.defaultCurrencySum();
                    item.setCashFlow(item.cashFlow() + amount);
                    detail.cashFlowEquity += amount;
                    row.sum += amount;
                };
                for (const auto& category : linked) {
                    if (!category)
                        continue;
                    // A linked category without a parent brings in its children too, one level
                    // down. A child gets its row even when no transaction counted, with a sum of
                    // 0, unlike the linked category itself further below.
                    if (!category->parentCategory()) {
                        for (const auto& child : category->categoryArray()) {
                            // A child may be linked on its own and also be reached through its
                            // parent. The check must come before add(), which changes the asset's
                            // totals at once and would count the child twice.
                            if (!child || hasRow(rows, child->primaryKey()))
                                continue;
                            AssetIncomeOutcomeReportItem row{child->fullName(), 0,
                                                             child->primaryKey()};
                            for (const auto& t :
                                 getTransactionArrayByCategoryPrimaryKeyForReportAssets(
                                     child->primaryKey())) {
                                if (takes(*t))
                                    add(row, *t);
                            }
                            rows.append(row);
                        }
                    }
                    const auto own = getTransactionArrayByCategoryPrimaryKeyForReportAssets(
                        category->primaryKey());
                    // The same guard from the other side: a category that already got its row as a
                    // child of an earlier one is not counted again.
                    if (own.isEmpty() || hasRow(rows, category->primaryKey()))
                        continue;
                    AssetIncomeOutcomeReportItem row{category->fullName(), 0,
                                                     category->primaryKey()};
                    bool counted = false;
                    for (const auto& t : own) {
                        if (takes(*t)) {
                            add(row, *t);
                            counted = true;
                        }
                    }
                    if (counted)
                        rows.append(row);
                }
            };
            flows(categories->getIncomeCategoryArrayForBalance(asset->primaryKey()), true);
            flows(categories->getOutcomeCategoryArrayForBalance(asset->primaryKey()), false);
            result.append(item);
        }
        std::stable_sort(result.begin(), result.end(),
                         [](const AssetsReportItem& a, const AssetsReportItem& b) {
                             // Compares whole units, so 10.9 and 10.2 tie, as do 0.5 and -0.5, and
                             // the stable sort leaves ties in the order of the account list.
                             return std::trunc(a.cashFlow()) > std::trunc(b.cashFlow());
                         });
        return result;
    });
}

} // namespace dorvask
