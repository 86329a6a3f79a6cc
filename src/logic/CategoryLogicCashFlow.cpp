// The cash-flow series of the reports and the budget tab: income, outcome and the running
// balance of the chosen accounts per bucket of days, weeks or months, in one currency.

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/ReportColors.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

using T = TransactionType::Identifier;

// Where the bucket's own bounds go in a statement that is reused for every bucket.
enum class BucketBound
{
    // Inclusive lower edge: a row dated exactly at this second belongs to the bucket.
    Begin,
    // Exclusive upper edge: a row dated at this second falls into the next bucket, so neighbouring
    // buckets neither overlap nor leave a gap.
    End,
};
using Value = std::variant<QString, qint64, double, BucketBound>;

// SQL made of the program's fixed fragments only; every value, keys included, is bound.
class BoundSql
{
public:
    // Takes literal text only. A fragment that contains a question mark has to be matched by a
    // bind call in the same position, since nothing here counts the placeholders.
    BoundSql& sql(const char* fragment)
    {
        m_sql += fragment;
        return *this;
    }
    // Stores the value for the next unbound placeholder. The fragment and its values may be added
    // in one go, as long as the values follow the order of the question marks.
    BoundSql& bind(Value value)
    {
        m_values.push_back(std::move(value));
        return *this;
    }
    // "?, ?, …" for the keys.
    BoundSql& keys(const QStringList& keys)
    {
        // An empty list adds no text and no values. Callers leave the whole IN clause out in that
        // case, because an empty list means "no limit" here, while an empty IN would match no row.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            m_sql += i == 0 ? "?" : ", ?";
            m_values.emplace_back(keys.at(i));
        }
        return *this;
    }
    // "?, ?, …" for the keys of the transaction types.
    BoundSql& types(std::initializer_list<qint32> identifiers)
    {
        QStringList typeKeys;
        for (const qint32 identifier : identifiers)
            typeKeys << TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(identifier);
        return keys(typeKeys);
    }
    // Copies text and values together, so the values of the other piece land in the same order as
    // its placeholders. The other piece stays intact and can be appended again, as the shared
    // WHERE condition is for all three sums.
    BoundSql& append(const BoundSql& other)
    {
        m_sql += other.m_sql;
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
        return *this;
    }

    [[nodiscard]] const QByteArray& text() const { return m_sql; }

    // Binds every value, the bucket's bounds as given, after a reset of earlier bindings.
    void bindAll(sqlite3_stmt* statement, qint64 begin, qint64 end) const
    {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before the binding loop.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        // SQLite numbers placeholders from 1, and the index grows by one for each stored value. It
        // therefore matches the text only while values were added in placeholder order.
        int index = 1;
        for (const Value& value : m_values) {
            if (const auto* text = std::get_if<QString>(&value))
                sqliteBindString(statement, index, *text);
            else if (const auto* number = std::get_if<qint64>(&value))
                sqliteBindInt64(statement, index, *number);
            else if (const auto* real = std::get_if<double>(&value))
                sqliteBindDouble(statement, index, *real);
            else
                sqliteBindInt64(statement, index,
                                std::get<BucketBound>(value) == BucketBound::Begin ? begin : end);
            ++index;
        }
    }

private:
    QByteArray m_sql;
    // One entry per question mark in the text, in the same order. Bucket bounds are kept as
    // markers and not as numbers, so one prepared statement can serve every bucket.
    std::vector<Value> m_values;
};

// Skips null entries and entries without a key and keeps the first occurrence of each key in its
// original order. A list made up only of such entries comes back empty, which callers read as no
// limit.
template <class Entity>
QStringList distinctKeysOf(const QList<std::shared_ptr<Entity>>& entities)
{
    QStringList keys;
    for (const auto& entity : entities) {
        if (entity && !entity->primaryKey().isEmpty() && !keys.contains(entity->primaryKey()))
            keys << entity->primaryKey();
    }
    return keys;
}

// The filter as keys. A list whose entries all lack a key limits nothing, as an empty one.
struct FilterKeys
{
    // Key and flow type of each category.
    QList<std::pair<QString, qint32>> categories;
    // With categories given, it also lets rows without a category through. With no categories
    // given, false excludes those rows and true leaves the category unrestricted.
    bool allowEmptyCategory = false;
    QStringList payees;
    QStringList classTypes;
    QStringList accounts;
    QStringList transactionTypes;
    qint32 clearedTransaction = 0;

    explicit FilterKeys(const CategoryLogic::CashFlowFilter& filter)
        : allowEmptyCategory(filter.allowEmptyCategory)
        , payees(distinctKeysOf(filter.payees))
        , classTypes(distinctKeysOf(filter.classTypes))
        , accounts(distinctKeysOf(filter.cashFlows))
        , transactionTypes(distinctKeysOf(filter.transactionTypes))
        , clearedTransaction(filter.clearedTransaction)
    {
        // The pseudo-category (the empty key) stays: it stands for its flow's transactions
        // without a category. Its key is told apart by flow, as two flows have one each.
        QStringList seen;
        for (const auto& category : filter.categories) {
            if (!category)
                continue;
            // Two keyless categories with flow types 1 and 2 become "#1" and "#2" and are both
            // kept, while a second one with flow type 1 is dropped as a duplicate.
            const QString seenKey = category->primaryKey().isEmpty()
                                        ? QStringLiteral("#%1").arg(category->flowType())
                                        : category->primaryKey();
            if (seen.contains(seenKey))
                continue;
            seen << seenKey;
            categories.append({category->primaryKey(), category->flowType()});
        }
    }

    // How many values the filter binds, as the statement size is judged: the flag, each list
    // given and its elements, and four more for a category that also checks the flow.
    [[nodiscard]] qsizetype size() const
    {
        // For example, two payees and three accounts give (1 + 2) + (1 + 3) = 7, and a single
        // category with a flow type gives 1 + 1 + 4 = 6.
        qsizetype n = allowEmptyCategory ? 1 : 0;
        for (const qsizetype count : {categories.size(), payees.size(), classTypes.size(),
                                      accounts.size(), transactionTypes.size()}) {
            if (count > 0)
                n += 1 + count;
        }
        for (const auto& category : categories) {
            if (category.second != 0)
                n += 4;
        }
        return n;
    }
};

// Below this many filter values one statement reads the three sums of a bucket, binding the
// filter three times; a larger filter takes a statement per sum, each binding it once, which
// keeps a statement near the 990 placeholders every SQLite build accepts.
constexpr qsizetype kSingleStatementLimit = 330 - 19;

// The income and outcome groups by the kind of transaction; an opening balance or adjustment
// belongs to the group of its account's kind (`b` is the account of `cashFlowPrimaryKey`).
BoundSql flowGroup(bool income)
{
    // The outer parentheses let callers join the group with AND or OR. It reads both `t` and `b`,
    // so any statement using it has to join the account as `b`. An opening balance on a cash
    // account counts as income, on a credit card account as outcome, and on an account of another
    // kind in neither group.
    BoundSql group;
    group.sql("(t.`transactionTypePrimaryKey` IN (")
        .types(income ? std::initializer_list<qint32>{T::Income, T::AssetSale, T::Borrowing}
                      : std::initializer_list<qint32>{T::Expense, T::AssetPurchase, T::Repayment})
        .sql(") OR (t.`transactionTypePrimaryKey` IN (")
        .types({T::OpeningBalance, T::BalanceAdjustment})
        .sql(") AND b.`balanceType` = ?))")
        .bind(qint64(income ? Balance::kCash : Balance::kCreditCard));
    return group;
}

// What every sum of a bucket counts: registered and imported rows that are not deleted, dated
// within the bucket and passing the filter.
BoundSql filterCondition(const FilterKeys& filter)
{
    // Starts with WHERE, so callers can extend it only with further AND terms. It needs the
    // aliases `t` and, once a category carries a flow type, `b`.
    BoundSql where;
    where.sql(" WHERE t.`isDeleted` = ? AND t.`transactionClassType` IN (?, ?)")
        .bind(qint64(0))
        .bind(qint64(Transaction::Registered))
        .bind(qint64(Transaction::Imported))
        .sql(" AND t.`date` >= ? AND t.`date` < ?")
        .bind(BucketBound::Begin)
        .bind(BucketBound::End);
    // 0 means no limit, 1 keeps cleared rows, and any other value keeps the rows that are not
    // cleared.
    if (filter.clearedTransaction != 0)
        where.sql(" AND t.`isCleared` = ?").bind(qint64(filter.clearedTransaction == 1 ? 1 : 0));
    if (!filter.transactionTypes.isEmpty())
        where.sql(" AND t.`transactionTypePrimaryKey` IN (").keys(filter.transactionTypes).sql(")");
    if (!filter.classTypes.isEmpty())
        where.sql(" AND t.`classTypePrimaryKey` IN (").keys(filter.classTypes).sql(")");
    if (!filter.payees.isEmpty())
        where.sql(" AND t.`payeePrimaryKey` IN (").keys(filter.payees).sql(")");
    // A row passes when either of its two accounts is chosen, so a transfer is seen from both
    // ends. The sums of transfers then narrow this to the side they count.
    if (!filter.accounts.isEmpty()) {
        where.sql(" AND (t.`cashFlowPrimaryKey` IN (")
            .keys(filter.accounts)
            .sql(") OR t.`secondCashFlowPrimaryKey` IN (")
            .keys(filter.accounts)
            .sql("))");
    }
    if (!filter.categories.isEmpty()) {
        where.sql(" AND (");
        bool first = true;
        // Each category forms its own parenthesised alternative, so its flow check applies to that
        // category alone. IFNULL makes a NULL category equal to the empty key; a plain comparison
        // with NULL would never be true.
        for (const auto& [key, flowType] : filter.categories) {
            where.sql(first ? "" : " OR ");
            first = false;
            where
                .sql(key.isEmpty() ? "(IFNULL(t.`categoryPrimaryKey`, '') = ?"
                                   : "(t.`categoryPrimaryKey` = ?")
                .bind(key);
            if (flowType != 0)
                where.sql(" AND ").append(flowGroup(flowType == Categories::kIncome));
            where.sql(")");
        }
        // Adds uncategorised rows of either flow as one more alternative inside the same
        // parentheses, so the other limits still apply to them.
        if (filter.allowEmptyCategory)
            where.sql(" OR IFNULL(t.`categoryPrimaryKey`, '') = ?").bind(QString());
        where.sql(")");
    } else if (!filter.allowEmptyCategory) {
        where.sql(" AND IFNULL(t.`categoryPrimaryKey`, '') <> ?").bind(QString());
    }
    return where;
}

// The divisor that takes an amount out of its account's currency: the rate of the currency row,
// or 1 when the row is missing or its rate is not a finite number above 0.
BoundSql usableRate(const char* currencyAlias)
{
    // A LEFT JOIN without a currency row yields a NULL rate, for which the comparison is not true,
    // so the ELSE branch gives 1. The upper limit sends an infinite rate there too. Each use adds
    // one placeholder for that limit, so it has to be appended at the very place where the text
    // needs it.
    BoundSql rate;
    rate.sql("(CASE WHEN ")
        .sql(currencyAlias)
        .sql(".`rate` > 0 AND ")
        .sql(currencyAlias)
        .sql(".`rate` <= ? THEN ")
        .sql(currencyAlias)
        .sql(".`rate` ELSE 1 END)")
        .bind(DBL_MAX);
    return rate;
}

// The three sums of a bucket, each in units of the default currency: income carried by `sum`,
// income arriving as `secondSum` of transfers, and outcome.
std::array<BoundSql, 3> bucketSums(const FilterKeys& filter)
{
    // Built once and copied into each sum, so the three always count over the same rows before
    // their own conditions are added.
    const BoundSql where = filterCondition(filter);
    // The inner join drops rows whose account does not exist, while the outer join keeps rows
    // whose account has no currency row and counts them at rate 1.
    constexpr const char* firstAccount =
        " FROM `transactions` t JOIN `balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey`"
        " LEFT JOIN `currency` c ON c.`key` = b.`currencyKey`";

    BoundSql income;
    // TOTAL gives 0.0 when no row matches, where SUM would give NULL, so an empty bucket still
    // reads as a number.
    income.sql("SELECT TOTAL(t.`sum` / ")
        .append(usableRate("c"))
        .sql(")")
        .sql(firstAccount)
        .append(where)
        .sql(" AND ")
        .append(flowGroup(true));

    // The arriving amount is in the currency of the receiving account, so it is divided by the
    // rate of `c2`, not that of the sending side. `b` is joined only because the shared condition
    // may refer to it, and as an outer join so that a missing sending account does not hide the
    // arrival.
    BoundSql transferIncome;
    transferIncome.sql("SELECT TOTAL(t.`secondSum` / ")
        .append(usableRate("c2"))
        .sql(") FROM `transactions` t LEFT JOIN `balance` b ON b.`primaryKey` = "
             "t.`cashFlowPrimaryKey` JOIN `balance` b2 ON b2.`primaryKey` = "
             "t.`secondCashFlowPrimaryKey` LEFT JOIN `currency` c2 ON c2.`key` = b2.`currencyKey`")
        .append(where)
        .sql(" AND t.`transactionTypePrimaryKey` = ?")
        .bind(TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(T::Transfer))
        .sql(" AND b2.`balanceType` IN (?, ?)")
        .bind(qint64(Balance::kCash))
        .bind(qint64(Balance::kCreditCard));
    // The shared condition also passes transfers that merely leave a chosen account. With account
    // A chosen and B not, a transfer from A to B must not appear as income, and this line keeps it
    // out.
    if (!filter.accounts.isEmpty())
        transferIncome.sql(" AND t.`secondCashFlowPrimaryKey` IN (").keys(filter.accounts).sql(")");

    // Takes the outcome group plus transfers, each by the amount that leaves the first account. A
    // transfer between two chosen accounts is counted here and as arriving income, so the two
    // entries offset each other in the running balance.
    BoundSql outcome;
    outcome.sql("SELECT TOTAL(t.`sum` / ")
        .append(usableRate("c"))
        .sql(")")
        .sql(firstAccount)
        .append(where)
        .sql(" AND (")
        .append(flowGroup(false))
        .sql(" OR (t.`transactionTypePrimaryKey` = ?")
        .bind(TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(T::Transfer));
    // Mirrors the limit on arriving transfers: a transfer from an unchosen account into a chosen
    // one is no outcome.
    if (!filter.accounts.isEmpty())
        outcome.sql(" AND t.`cashFlowPrimaryKey` IN (").keys(filter.accounts).sql(")");
    outcome.sql("))");

    return {std::move(income), std::move(transferIncome), std::move(outcome)};
}

struct BucketSums
{
    double income = 0;
    double outcome = 0;
};

// Reads the sums of one bucket after another with statements prepared once.
class BucketReader
{
public:
    // Keeps a reference to the store, which has to outlive the reader. Callers check isValid()
    // before the first read, since a failed preparation is noted only by an empty statement.
    BucketReader(BaseProvider& store, const FilterKeys& filter)
        : m_store(store)
    {
        auto sums = bucketSums(filter);
        // A filter of 310 values still fits the single statement, while one of 311 is split into
        // three. Both layouts deliver the sums in the same order: income, transfer income,
        // outcome.
        if (filter.size() < kSingleStatementLimit) {
            BoundSql one;
            one.sql("SELECT (")
                .append(sums[0])
                .sql("), (")
                .append(sums[1])
                .sql("), (")
                .append(sums[2])
                .sql(")");
            m_queries.push_back(std::move(one));
        } else {
            for (BoundSql& sum : sums)
                m_queries.push_back(std::move(sum));
        }
        // Statements are added in the order of the queries, so the same index pairs a statement
        // with the values that belong to it.
        for (const BoundSql& query : m_queries)
            m_statements.push_back(m_store.prepareStatement(query.text()));
    }

    [[nodiscard]] bool isValid() const
    {
        return std::all_of(m_statements.begin(), m_statements.end(),
                           [](const Statement& statement) { return bool(statement); });
    }

    // The bucket of the rows dated from begin to before end; nullopt when a read failed.
    [[nodiscard]] std::optional<BucketSums> read(qint64 begin, qint64 end)
    {
        std::array<double, 3> values{};
        // Runs on across statements, so one row of three columns and three rows of one column fill
        // the array alike.
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_statements.size(); ++i) {
            Statement& statement = m_statements[i];
            m_queries[i].bindAll(statement.get(), begin, end);
            if (m_store.sqlite3_step(statement) != SQLITE_ROW)
                return std::nullopt;
            const int columns = sqlite3_column_count(statement.get());
            for (int column = 0; column < columns && next < values.size(); ++column)
                values[next++] = sqliteColumnDouble(statement.get(), column, m_store.database());
            // Ends the read at once rather than at the next bucket.
            sqlite3_reset(statement.get());
        }
        // Fewer than three values would leave a sum at its initial 0 and pass for an empty bucket,
        // so it counts as a failed read.
        if (next != values.size())
            return std::nullopt;
        return BucketSums{values[0] + values[1], values[2]};
    }

private:
    BaseProvider& m_store;
    std::vector<BoundSql> m_queries;
    std::vector<Statement> m_statements;
};

// A missing currency counts at rate 1, which leaves the amount unchanged, in line with the
// fallback of the SQL rate.
double usableRateOf(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->usableRate() : 1.0;
}

} // namespace

// Returns the exclusive end of the bucket, which is also the beginning of the next one. A period
// it does not know yields the fallback, so the caller decides how the series goes on.
QDateTime CategoryLogic::endDateX(const QDateTime& fallback, const QDateTime& endDate,
                                  const QDateTime& beginDateX, qint32 period)
{
    using namespace periodmethods;
    switch (period) {
    case kCashFlowDay:
        return dateByAddingDays(beginDateX, 1);
    case kCashFlowWeek:
        return dateByAddingDays(beginDateX, 7);
    case kCashFlowMonth: {
        // A month from the bucket's own day, carried past short months, ends the day before.
        const QDateTime lastDay =
            dateByAddingDays(nextPeriodDate(beginDateX, kCalendarUnitMonth), -1);
        // Cuts the last month at the end of the range. From 1 March the last day is 31 March; an
        // end date of 15 March makes the result 16 March, while 20 April leaves it at 1 April. Day
        // and week buckets are not cut, so a week may run past the end.
        const QDateTime end =
            endDate.isValid() && calendarDate(endDate) < lastDay ? endDate : lastDay;
        return dateByAddingDays(end, 1);
    }
    default:
        return fallback;
    }
}

// Walks the range bucket by bucket and stores totals accumulated since the start, not the amounts
// of single buckets. With an opening value of 100, a bucket of 50 in and 20 out gives 130; a
// following one with 30 out shows income 50, outcome 50 and value 100.
CategoryLogic::ReportItemList CategoryLogic::getArrayForCashFlowGraphFrom(
    const QDateTime& from, const QDateTime& to, const CashFlowFilter& filter,
    const std::shared_ptr<Currency>& currency, qint32 filtrPeriod)
{
    BaseProvider* store = provider();
    if (store == nullptr || !from.isValid() || !to.isValid() || to < from)
        return {};
    return guarded("getArrayForCashFlowGraphFrom:to:filtrPeriod:", ReportItemList(), [&] {
        const auto seriesCurrency = currency ? currency : store->defaultCurrency();
        // The sums come back divided by each account's rate; multiplying by this rate turns them
        // into the currency of the series. An amount of 900 at rate 90 is 10, which at a series
        // rate of 0.5 becomes 5.
        const double seriesRate = usableRateOf(seriesCurrency);
        const FilterKeys keys(filter);
        BucketReader reader(*store, keys);
        if (!reader.isValid())
            return ReportItemList();

        // A budget series starts at 0 and shows only the movement within the range; otherwise the
        // balance at the start is the base of every value.
        const double opening =
            filter.forBudget ? 0.0 : cashFlowOpeningValue(from, filter.cashFlows, seriesRate);
        const QColor color = reportcolors::reportRedColor();
        ReportItemList items;
        double incomeTotal = 0;
        double outcomeTotal = 0;
        QDateTime begin = from;
        // The fallback differs from the one inside the loop. For an unknown period the first
        // bucket spans the range up to `to`; after it the fallback equals the new beginning, which
        // ends the loop.
        QDateTime next = endDateX(to, to, from, filtrPeriod);
        // The second test stops the walk when a period does not move forward, which would
        // otherwise repeat the same bucket without end.
        while (begin <= to && next > begin) {
            const auto sums = reader.read(wholeSeconds(begin), wholeSeconds(next));
            if (!sums) {
                logMessage(QStringLiteral("getArrayForCashFlowGraphFrom: the sums from %1 could "
                                          "not be read")
                               .arg(datewithstring::description(begin)));
                // One failed bucket discards the whole series, because every later total builds on
                // it and would be wrong without it.
                return ReportItemList();
            }
            incomeTotal += sums->income * seriesRate;
            outcomeTotal += sums->outcome * seriesRate;
            // Items carry a closed range while reads use a half-open one, so the item ends one
            // second before the next bucket begins.
            BudgetReportItem item(begin, next.addSecs(-1));
            item.setFactIncomeSum(incomeTotal);
            item.setFactOutcomeSum(outcomeTotal);
            item.setValue(opening + incomeTotal - outcomeTotal);
            item.setColor(color);
            items.append(item);
            begin = next;
            next = endDateX(begin, to, begin, filtrPeriod);
        }
        return items;
    });
}

CategoryLogic::ReportItemList
CategoryLogic::getArrayForCashFlowGraphFrom(const QDateTime& from, const QDateTime& to,
                                            const CashFlowFilter& filter,
                                            const std::shared_ptr<Currency>& currency)
{
    if (!from.isValid() || !to.isValid())
        return {};
    // Counted in calendar days, so a range across a summer-time change is not an hour short.
    const bool days = from.date().daysTo(to.date()) < 61;
    return getArrayForCashFlowGraphFrom(from, to, filter, currency,
                                        days ? kCashFlowDay : kCashFlowMonth);
}

CategoryLogic::ReportItemList CategoryLogic::getArrayForCashFlowGraphFrom(const QDateTime& from,
                                                                          const QDateTime& to)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    // With true, chosen categories shut out rows without a category; if none are chosen, those
    // rows stay in.
    return getArrayForCashFlowGraphFrom(from, to, reportCashFlowFilter(true),
                                        store->defaultCurrency());
}

CategoryLogic::ReportItemList CategoryLogic::getArrayForCashFlowGraphFrom(const QDateTime& from,
                                                                          const QDateTime& to,
                                                                          qint32 filtrPeriod)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    // With false, rows without a category are counted even next to chosen categories, which sets
    // this overload apart from the one without a period.
    return getArrayForCashFlowGraphFrom(from, to, reportCashFlowFilter(false),
                                        store->defaultCurrency(), filtrPeriod);
}

// Expects the buckets in time order with accumulated facts, as the graph methods produce them. It
// returns one item per bucket holding the plan and fact of that bucket alone. The two dates only
// widen the window for loading plan lines and do not change the buckets.
CategoryLogic::ReportItemList CategoryLogic::getArrayForCashFlowGraphFromAccumulativeFromArray(
    const ReportItemList& accumulative, const QDateTime& from, const QDateTime& to)
{
    BaseProvider* store = provider();
    if (store == nullptr || accumulative.isEmpty())
        return {};
    return guarded(
        "getArrayForCashFlowGraphFromAccumulativeFromArray:from:to:", ReportItemList(), [&] {
            auto* planItems = store->logicFor<PlanItemLogic, PlanItem>();
            // Only the class types, payees and categories of this selection narrow the plan lines;
            // its accounts and transaction types are not applied to them.
            const CashFlowFilter selection = reportCashFlowFilter(false);

            // Whole days: a line whose last day is the first day of the range still plans for it,
            // and week buckets may run past the end.
            QDateTime windowBegin = accumulative.first().date();
            QDateTime windowEnd = accumulative.last().endDate();
            if (from.isValid())
                windowBegin = std::min(windowBegin, periodmethods::calendarDate(from));
            if (to.isValid())
                windowEnd = std::max(windowEnd, periodmethods::endDayDate(to));

            // Picks lines whose span overlaps the window: begun by its end and not finished before
            // its start. A NULL or 0 end date marks a line without an end.
            BoundSql lines;
            lines
                .sql(
                    "SELECT * FROM `planItem` WHERE `beginDate` <= ? AND (IFNULL(`endDate`, 0) = ? "
                    "OR `endDate` >= ?)")
                .bind(wholeSeconds(windowEnd))
                .bind(qint64(0))
                .bind(wholeSeconds(windowBegin));
            if (const QStringList classes = distinctKeysOf(selection.classTypes);
                !classes.isEmpty())
                lines.sql(" AND `classTypePrimaryKey` IN (").keys(classes).sql(")");
            if (const QStringList payees = distinctKeysOf(selection.payees); !payees.isEmpty())
                lines.sql(" AND `payeePrimaryKey` IN (").keys(payees).sql(")");
            if (const QStringList categories = distinctKeysOf(selection.categories);
                !categories.isEmpty())
                lines.sql(" AND `parentPrimaryKey` IN (").keys(categories).sql(")");
            lines.sql(" ORDER BY `beginDate` ASC");

            QList<std::shared_ptr<PlanItem>> planLines;
            // If the logic object is missing or the statement cannot be prepared, the list stays
            // empty: the plans come out as 0 and the facts are still returned.
            if (planItems != nullptr) {
                Statement statement = store->prepareStatement(lines.text());
                if (statement) {
                    // This statement holds no bucket markers, so the two zeros are not bound
                    // anywhere.
                    lines.bindAll(statement.get(), 0, 0);
                    while (store->sqlite3_step(statement) == SQLITE_ROW) {
                        if (auto line = std::dynamic_pointer_cast<PlanItem>(
                                planItems->getObjectWithStatement(statement, true)))
                            planLines.append(line);
                    }
                }
            }

            const double defaultRate = usableRateOf(store->defaultCurrency());
            // Each line walks its periods once over all buckets rather than once per bucket: a
            // year of day rows would otherwise step every line's rule 366 times.
            std::vector<PlanItem::SumRange> ranges;
            ranges.reserve(std::size_t(accumulative.size()));
            for (const BudgetReportItem& total : accumulative)
                ranges.push_back(PlanItem::sumRange(total.date(), total.endDate()));
            // Both vectors share the index of the buckets and add up amounts already divided by
            // the line's rate, so lines in different currencies can be summed. The default rate is
            // applied once, when the items are built.
            std::vector<double> plannedIncome(ranges.size(), 0.0);
            std::vector<double> plannedOutcome(ranges.size(), 0.0);
            for (const auto& line : planLines) {
                const QList<double> sums = line->sumsForRanges(ranges);
                const double lineRate = usableRateOf(line->currency());
                std::vector<double>& planned = line->isIncome() ? plannedIncome : plannedOutcome;
                for (std::size_t i = 0; i < ranges.size() && qsizetype(i) < sums.size(); ++i)
                    planned[i] += sums.at(qsizetype(i)) / lineRate;
            }
            ReportItemList items;
            double previousIncome = 0;
            double previousOutcome = 0;
            for (qsizetype index = 0; index < accumulative.size(); ++index) {
                const BudgetReportItem& total = accumulative.at(index);
                BudgetReportItem item(total.date(), total.endDate());
                const double planIncome = plannedIncome[std::size_t(index)];
                const double planOutcome = plannedOutcome[std::size_t(index)];
                item.setPlanIncomeSum(planIncome * defaultRate);
                item.setPlanOutcomeSum(planOutcome * defaultRate);
                // Turns running totals back into single amounts: accumulated income of 50, 50 and
                // 80 gives 50, 0 and 30.
                item.setFactIncomeSum(total.factIncomeSum() - previousIncome);
                item.setFactOutcomeSum(total.factOutcomeSum() - previousOutcome);
                previousIncome = total.factIncomeSum();
                previousOutcome = total.factOutcomeSum();
                items.append(item);
            }
            return items;
        });
}

double
CategoryLogic::defaultCurrencySumForPeriod(const QList<std::shared_ptr<Transaction>>& amounts,
                                           const QDateTime& beginDate, const QDateTime& endDate)
{
    const auto services = ProfileServices::current();
    const double defaultRate = usableRateOf(services ? services->defaultCurrency() : nullptr);
    double total = 0;
    for (const auto& amount : amounts) {
        if (!amount || !periodmethods::beetwenBeginDate(amount->date(), beginDate, endDate))
            continue;
        const auto account = amount->cashFlow();
        // Converts through the account's rate into the default currency; a transaction without an
        // account, or an account without a currency, counts at rate 1.
        total +=
            amount->sum() * defaultRate / usableRateOf(account ? account->currency() : nullptr);
    }
    return total;
}

double CategoryLogic::cashFlowOpeningValue(const QDateTime& date,
                                           const QList<std::shared_ptr<Balance>>& accounts,
                                           double currencyRate)
{
    BaseProvider* store = provider();
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr)
        return 0;
    // Tests the usable keys and not the length of the list, so a list of null or keyless accounts
    // means all cash assets and liabilities, just as the bucket sums treat it as no limit.
    const QList<std::shared_ptr<Balance>> counted =
        distinctKeysOf(accounts).isEmpty()
            ? balances->arrayCashAssets() + balances->arrayCashLiabilities()
            : accounts;
    // The account's rate as the bucket sums read it, so the running balance and the sums agree.
    const auto rateQuery = [](const QString& key) {
        BoundSql query;
        query.sql("SELECT ")
            .append(usableRate("c"))
            .sql(" FROM `balance` b LEFT JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE "
                 "b.`primaryKey` = ?")
            .bind(key);
        return query;
    };
    // The text is the same for every key, so it is prepared once and only the key is bound anew
    // for each account.
    Statement statement = store->prepareStatement(rateQuery(QString()).text());
    double total = 0;
    for (const auto& account : counted) {
        if (!account || account->primaryKey().isEmpty())
            continue;
        // Stays at 1 when the statement could not be prepared or the account has no row.
        double rate = 1;
        if (statement) {
            rateQuery(account->primaryKey()).bindAll(statement.get(), 0, 0);
            if (store->sqlite3_step(statement) == SQLITE_ROW)
                rate = sqliteColumnDouble(statement.get(), 0, store->database());
            sqlite3_reset(statement.get());
        }
        const double amount = balances->getSumForObject(account, nullptr, date, false, false);
        // Accounts that are not assets reduce the balance. With a currency rate of 1, an asset of
        // 200 at rate 2 and a liability of 50 at rate 1 give 100 - 50 = 50.
        total += (account->isAsset() ? amount : -amount) * currencyRate / rate;
    }
    return total;
}

CategoryLogic::CashFlowFilter CategoryLogic::reportCashFlowFilter(bool chooseEmpty) const
{
    CashFlowFilter filter;
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    // Without settings there is no selection to apply, so the filter limits nothing and also
    // admits rows without a category.
    if (!settings) {
        filter.allowEmptyCategory = true;
        return filter;
    }
    filter.categories = settings->reportsCategory().value_or(QList<std::shared_ptr<Categories>>());
    // The flag depends on the categories read just above, so that assignment has to come first.
    filter.allowEmptyCategory = chooseEmpty ? filter.categories.isEmpty() : true;
    filter.payees = settings->reportsPayee().value_or(QList<std::shared_ptr<Payee>>());
    filter.classTypes = settings->reportsClassType().value_or(QList<std::shared_ptr<ClassType>>());
    filter.cashFlows = settings->reportsCashFlow().value_or(QList<std::shared_ptr<Balance>>());
    filter.transactionTypes =
        settings->reportsTransactionType().value_or(QList<std::shared_ptr<TransactionType>>());
    filter.clearedTransaction = settings->reportsClearedType();
    filter.forBudget = false;
    return filter;
}

} // namespace dorvask
