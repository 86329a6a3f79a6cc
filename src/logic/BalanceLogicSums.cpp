// Account balances computed from the transactions, their computation on the sum queue, the
// delegate call of the account screens and the running balances of the registers.

#include "foundation/CancelToken.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "logic/BalanceLogic.h"
#include "logic/BalanceSumsBeforeDates.h"
#include "logic/GroupedAccountSums.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <variant>
#include <vector>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

using SumValue = std::variant<QString, qint64>;

// A sum query under construction. The SQL text is made of the program's fixed fragments only;
// every value, the keys of the transaction types included, goes in as a bound parameter.
class SumQuery
{
public:
    SumQuery& sql(const char* fragment)
    {
        m_sql += fragment;
        return *this;
    }
    SumQuery& bind(SumValue value)
    {
        m_values.push_back(std::move(value));
        return *this;
    }
    // "`transactionTypePrimaryKey` IN (?, …)" for the identifiers.
    SumQuery& types(std::initializer_list<qint32> identifiers)
    {
        m_sql += "`transactionTypePrimaryKey` IN (";
        bool first = true;
        for (const qint32 identifier : identifiers) {
            m_sql += first ? "?" : ", ?";
            first = false;
            m_values.emplace_back(TransactionType::primaryKeyForIndentifier(identifier));
        }
        m_sql += ")";
        return *this;
    }
    SumQuery& append(const SumQuery& other)
    {
        m_sql += other.m_sql;
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
        return *this;
    }
    // The first column of the one row as a number; nullopt when the query could not be read.
    // isNull, when given, tells whether that column was NULL (which reads as 0).
    [[nodiscard]] std::optional<double> firstNumber(BaseProvider& store, bool* isNull) const
    {
        Statement statement = store.prepareStatement(m_sql);
        if (!statement)
            return std::nullopt;
        int index = 1;
        for (const SumValue& value : m_values) {
            if (const auto* text = std::get_if<QString>(&value))
                sqliteBindString(statement.get(), index, *text);
            else
                sqliteBindInt64(statement.get(), index, std::get<qint64>(value));
            ++index;
        }
        if (store.sqlite3_step(statement) != SQLITE_ROW)
            return std::nullopt;
        if (isNull != nullptr)
            *isNull = sqlite3_column_type(statement.get(), 0) == SQLITE_NULL;
        return sqliteColumnDouble(statement.get(), 0, store.database());
    }

private:
    QByteArray m_sql;
    std::vector<SumValue> m_values;
};

// Where a balance stops. Dates are whole seconds since 1970, as the rows hold them.
struct SumCut
{
    // No cut: every row of the account counts.
    bool active = false;
    qint64 date = 0;
    // The transaction the cut is made at; empty for a cut at a date alone.
    QString transactionKey;
    // The transaction and the rows of its date stored before it count.
    bool includeTransaction = false;
};

// Registered and imported rows that are not deleted; the cleared variant only cleared ones.
SumQuery commonFilter(bool cleared)
{
    SumQuery filter;
    filter.sql(" WHERE `transactionClassType` IN (?, ?) AND `isDeleted` = ?")
        .bind(qint64(Transaction::Registered))
        .bind(qint64(Transaction::Imported))
        .bind(qint64(0));
    if (cleared)
        filter.sql(" AND `isCleared` = ?").bind(qint64(1));
    return filter;
}

SumQuery cutCondition(const SumCut& cut)
{
    SumQuery condition;
    if (!cut.active)
        return condition;
    if (!cut.transactionKey.isEmpty() && cut.includeTransaction) {
        // Rows of one second follow the order they were stored in, so a register's running
        // balance of a row holds the rows above it and none below.
        condition
            .sql(" AND (`date` < ? OR (`date` = ? AND `rowid` <= (SELECT `rowid` FROM "
                 "`transactions` WHERE `primaryKey` = ?)))")
            .bind(cut.date)
            .bind(cut.date)
            .bind(cut.transactionKey);
        return condition;
    }
    condition.sql(" AND `date` < ?").bind(cut.date);
    if (!cut.transactionKey.isEmpty())
        condition.sql(" AND `primaryKey` <> ?").bind(cut.transactionKey);
    return condition;
}

// The rows an asset's value starts from: those on or after its latest sale, or every dated row
// when it was never sold. A planned or deleted sale does not count, or a sale planned for next
// month would zero the asset today.
std::optional<SumQuery> saleCutCondition(BaseProvider& store, const QString& key, bool cleared,
                                         const SumCut& cut)
{
    SumQuery lookUp;
    lookUp.sql("SELECT MAX(`date`) FROM `transactions`")
        .append(commonFilter(cleared))
        .sql(" AND `assetsPrimaryKey` = ? AND ")
        .bind(key)
        .types({TransactionType::AssetSale});
    if (cut.active)
        lookUp.sql(" AND `date` < ?").bind(cut.date);
    bool noSale = true;
    const auto saleDate = lookUp.firstNumber(store, &noSale);
    if (!saleDate)
        return std::nullopt;
    SumQuery condition;
    if (noSale)
        condition.sql(" AND `date` <> ?").bind(qint64(0));
    else
        condition.sql(" AND `date` >= ?").bind(qint64(std::floor(*saleDate)));
    return condition;
}

using Column = GroupedAccountSums::Column;

enum class Amount
{
    Sum,
    SecondSum,
    // Principal and extra payment.
    Repaid,
};

// Rows of the account in one column, of some types, only balance changes when said.
struct SumTerm
{
    Column column;
    std::vector<qint32> types;
    bool balanceChangeOnly = false;
};

// One line of a balance formula: its sign, the amount summed and which rows it covers (those of
// any of its terms; the terms of one line never share a type, so no row is in two).
struct SumLine
{
    double sign;
    Amount amount;
    std::vector<SumTerm> terms;
    bool saleCut = false;
};

const char* amountSql(Amount amount)
{
    switch (amount) {
    case Amount::Sum:
        return "TOTAL(`sum`)";
    case Amount::SecondSum:
        return "TOTAL(`secondSum`)";
    case Amount::Repaid:
        return "TOTAL(`principal`) + TOTAL(`extraPayment`)";
    }
    return "0";
}

const char* columnSql(Column column)
{
    switch (column) {
    case GroupedAccountSums::CashFlow:
        return "`cashFlowPrimaryKey`";
    case GroupedAccountSums::SecondCashFlow:
        return "`secondCashFlowPrimaryKey`";
    case GroupedAccountSums::Assets:
        return "`assetsPrimaryKey`";
    case GroupedAccountSums::Liabilities:
    case GroupedAccountSums::ColumnCount:
        break;
    }
    return "`liabilitiesPrimaryKey`";
}

SumQuery termRows(const SumTerm& term, const QString& key)
{
    SumQuery rows;
    rows.sql(columnSql(term.column)).sql(" = ? AND ").bind(key);
    rows.sql("`transactionTypePrimaryKey` IN (");
    bool first = true;
    for (const qint32 identifier : term.types) {
        rows.sql(first ? "?" : ", ?").bind(TransactionType::primaryKeyForIndentifier(identifier));
        first = false;
    }
    rows.sql(")");
    if (term.balanceChangeOnly)
        rows.sql(" AND `isBalanceChange` = ?").bind(qint64(1));
    return rows;
}

SumQuery lineRows(const SumLine& line, const QString& key)
{
    if (line.terms.size() == 1)
        return termRows(line.terms.front(), key);
    SumQuery rows;
    for (std::size_t i = 0; i < line.terms.size(); ++i)
        rows.sql(i == 0 ? "(" : ") OR (").append(termRows(line.terms[i], key));
    rows.sql(")");
    return rows;
}

// The balance formula of the account's kind, line by line in the order they are added up.
std::vector<SumLine> balanceLines(qint32 kind)
{
    using T = TransactionType::Identifier;
    constexpr Column cash = GroupedAccountSums::CashFlow;
    constexpr Column second = GroupedAccountSums::SecondCashFlow;
    constexpr Column assets = GroupedAccountSums::Assets;
    constexpr Column liabilities = GroupedAccountSums::Liabilities;
    switch (kind) {
    case Balance::kCash:
        return {
            {1,
             Amount::Sum,
             {{cash,
               {T::Income, T::AssetSale, T::Borrowing, T::OpeningBalance, T::BalanceAdjustment}}}},
            {1, Amount::SecondSum, {{second, {T::Transfer}}}},
            {-1, Amount::Sum, {{cash, {T::Transfer}}}},
            {-1, Amount::Sum, {{cash, {T::Expense, T::AssetPurchase, T::Repayment}}}},
        };
    case Balance::kCreditCard:
        return {
            {1,
             Amount::Sum,
             {{cash,
               {T::Expense, T::Transfer, T::AssetPurchase, T::Repayment, T::OpeningBalance,
                T::BalanceAdjustment}}}},
            {-1, Amount::SecondSum, {{second, {T::Transfer}}}},
            {-1, Amount::Sum, {{cash, {T::Income, T::AssetSale, T::Borrowing}}}},
            {1, Amount::Sum, {{liabilities, {T::Borrowing}, true}}},
            {-1, Amount::Repaid, {{liabilities, {T::Repayment}}}},
        };
    case Balance::kOtherAsset:
        // Transfers out of an asset are never cut by a sale: they spend what the sale brought.
        return {
            {-1, Amount::Sum, {{cash, {T::Transfer}}}},
            {1,
             Amount::Sum,
             {{assets, {T::AssetPurchase}, true},
              {cash, {T::OpeningBalance, T::BalanceAdjustment}}},
             true},
            {1, Amount::SecondSum, {{second, {T::Transfer}}}, true},
        };
    case Balance::kOtherLiability:
        return {
            {-1, Amount::Repaid, {{liabilities, {T::Repayment}}}},
            {1,
             Amount::Sum,
             {{liabilities, {T::Borrowing}, true},
              {cash, {T::OpeningBalance, T::BalanceAdjustment}}}},
            {-1, Amount::SecondSum, {{second, {T::Transfer}}}},
            {1, Amount::Sum, {{cash, {T::Transfer}}}},
        };
    default:
        return {};
    }
}

// The line's amount over every row of the account, from the grouped totals.
double groupedLineAmount(const GroupedAccountSums::Snapshot& grouped, const SumLine& line,
                         const QString& key, bool cleared)
{
    GroupedAccountSums::Totals totals;
    for (const SumTerm& term : line.terms) {
        QStringList typeKeys;
        for (const qint32 identifier : term.types)
            typeKeys.append(TransactionType::primaryKeyForIndentifier(identifier));
        const auto found = grouped.byAccount[term.column].constFind(key);
        if (found == grouped.byAccount[term.column].constEnd())
            continue;
        for (const GroupedAccountSums::Group& group : *found) {
            if ((term.balanceChangeOnly && !group.balanceChange) || (cleared && !group.cleared) ||
                !typeKeys.contains(group.typeKey))
                continue;
            totals.sum += group.totals.sum;
            totals.secondSum += group.totals.secondSum;
            totals.principal += group.totals.principal;
            totals.extraPayment += group.totals.extraPayment;
        }
    }
    switch (line.amount) {
    case Amount::Sum:
        return totals.sum;
    case Amount::SecondSum:
        return totals.secondSum;
    case Amount::Repaid:
        return totals.principal + totals.extraPayment;
    }
    return 0;
}

// The rows after a cut, found by their date in the account indexes: those a balance up to the
// cut leaves out. Each condition is one statement's; their amounts add up.
std::vector<SumQuery> afterCutConditions(const SumCut& cut)
{
    std::vector<SumQuery> conditions;
    SumQuery later;
    later.sql(" AND `date` >= ?").bind(cut.date);
    if (!cut.transactionKey.isEmpty() && cut.includeTransaction) {
        // Rows of the cut's second stored after the transaction; all of them when it has no row.
        later
            .sql(" AND NOT (`date` = ? AND `rowid` <= IFNULL((SELECT `rowid` FROM "
                 "`transactions` WHERE `primaryKey` = ?), -1))")
            .bind(cut.date)
            .bind(cut.transactionKey);
        conditions.push_back(std::move(later));
        return conditions;
    }
    conditions.push_back(std::move(later));
    if (!cut.transactionKey.isEmpty()) {
        // The transaction itself, should its row lie before its date.
        SumQuery itself;
        itself.sql(" AND `primaryKey` = ? AND `date` < ?").bind(cut.transactionKey).bind(cut.date);
        conditions.push_back(std::move(itself));
    }
    return conditions;
}

// The account's balance up to the cut; nullopt when a query could not be read. With the grouped
// totals of the rows as they are now, only the rows after the cut are read; an asset, whose
// value restarts at its latest sale before the cut, is always added up from its rows.
std::optional<double> computeBalance(BaseProvider& store, const QString& key, qint32 kind,
                                     bool cleared, const SumCut& cut,
                                     const GroupedAccountSums::Snapshot* grouped)
{
    const SumQuery filter = commonFilter(cleared);
    const bool fromTotals = grouped != nullptr && kind != Balance::kOtherAsset;
    const SumQuery cutRows = cutCondition(cut);
    const std::vector<SumQuery> afterRows =
        fromTotals && cut.active ? afterCutConditions(cut) : std::vector<SumQuery>();
    std::optional<SumQuery> saleRows;
    double total = 0;
    for (const SumLine& line : balanceLines(kind)) {
        const SumQuery rows = lineRows(line, key);
        const auto rowsAmount = [&](const SumQuery& condition) {
            SumQuery query;
            query.sql("SELECT ")
                .sql(amountSql(line.amount))
                .sql(" FROM `transactions`")
                .append(filter)
                .sql(" AND (")
                .append(rows)
                .sql(")")
                .append(condition);
            return query;
        };
        if (fromTotals) {
            double amount = groupedLineAmount(*grouped, line, key, cleared);
            for (const SumQuery& after : afterRows) {
                const auto later = rowsAmount(after).firstNumber(store, nullptr);
                if (!later)
                    return std::nullopt;
                amount -= *later;
            }
            total += line.sign * amount;
            continue;
        }
        if (line.saleCut && !saleRows) {
            saleRows = saleCutCondition(store, key, cleared, cut);
            if (!saleRows)
                return std::nullopt;
        }
        SumQuery query = rowsAmount(cutRows);
        if (line.saleCut)
            query.append(*saleRows);
        const auto amount = query.firstNumber(store, nullptr);
        if (!amount)
            return std::nullopt;
        total += line.sign * *amount;
    }
    return total;
}

// The cut at a transaction or, without one, before a date.
SumCut cutAt(const std::shared_ptr<Transaction>& t, const QDateTime& date, bool include)
{
    SumCut cut;
    cut.active = true;
    if (t) {
        cut.date = wholeSeconds(t->date());
        cut.transactionKey = t->primaryKey();
        cut.includeTransaction = include;
    } else {
        cut.date = wholeSeconds(date);
    }
    return cut;
}

} // namespace

double BalanceLogic::getSumForObject(const BalancePtr& balance, bool cleared)
{
    BaseProvider* store = provider();
    if (store == nullptr || !balance)
        return 0;
    return guarded("getSumForObject:cleared:", 0.0, [&] {
        const auto grouped = m_groupedSums->current(*store, balance->primaryKey(), false);
        return computeBalance(*store, balance->primaryKey(), balance->balanceType(), cleared,
                              SumCut(), grouped.get())
            .value_or(0);
    });
}

double BalanceLogic::getSumForObject(const BalancePtr& balance,
                                     const TransactionPtr& beforeTransaction,
                                     const QDateTime& orDate, bool cleared,
                                     bool includeTransactions)
{
    BaseProvider* store = provider();
    if (store == nullptr || !balance || (!beforeTransaction && !orDate.isValid()))
        return 0;
    return guarded(
        "getSumForObject:beforeTransaction:orDate:cleared:includeTransactions:", 0.0, [&] {
            const auto grouped = m_groupedSums->current(*store, balance->primaryKey(), false);
            return computeBalance(*store, balance->primaryKey(), balance->balanceType(), cleared,
                                  cutAt(beforeTransaction, orDate, includeTransactions),
                                  grouped.get())
                .value_or(0);
        });
}

double BalanceLogic::getSumForObject(const BalancePtr& balance,
                                     const TransactionPtr& beforeTransaction)
{
    return getSumForObject(balance, beforeTransaction, QDateTime(), false, false);
}

namespace {

// Which of the account's columns a row names it in, by GroupedAccountSums::Column.
struct BeforeDatesRowColumns
{
    bool named[GroupedAccountSums::ColumnCount] = {};
};

// The row's part of the balance formula: the lines it belongs to, each with its sign and its
// amount, as the formula's queries add it up line by line.
double beforeDatesRowAmount(const std::vector<SumLine>& lines,
                            const QHash<QByteArray, qint32>& identifiers, const QByteArray& typeKey,
                            const BeforeDatesRowColumns& columns, bool balanceChange,
                            const GroupedAccountSums::Totals& amounts)
{
    const auto found = identifiers.constFind(typeKey);
    if (found == identifiers.cend())
        return 0;
    const qint32 identifier = *found;
    double total = 0;
    for (const SumLine& line : lines) {
        const bool counts =
            std::any_of(line.terms.cbegin(), line.terms.cend(), [&](const SumTerm& term) {
                return columns.named[term.column] && (!term.balanceChangeOnly || balanceChange) &&
                       std::find(term.types.cbegin(), term.types.cend(), identifier) !=
                           term.types.cend();
            });
        if (!counts)
            continue;
        switch (line.amount) {
        case Amount::Sum:
            total += line.sign * amounts.sum;
            break;
        case Amount::SecondSum:
            total += line.sign * amounts.secondSum;
            break;
        case Amount::Repaid:
            total += line.sign * (amounts.principal + amounts.extraPayment);
            break;
        }
    }
    return total;
}

} // namespace

std::optional<QList<double>> registeredSumsBeforeDates(BalanceLogic& balances,
                                                       const std::shared_ptr<Balance>& balance,
                                                       const QList<QDateTime>& dates)
{
    BaseProvider* store = balances.provider();
    if (store == nullptr)
        return std::nullopt;
    if (!balance || dates.isEmpty())
        return QList<double>();
    const std::vector<SumLine> lines = balanceLines(balance->balanceType());
    // An asset's value restarts at its latest sale before each date: that one is asked date by
    // date.
    if (std::any_of(lines.cbegin(), lines.cend(),
                    [](const SumLine& line) { return line.saleCut; })) {
        QList<double> sums;
        sums.reserve(dates.size());
        for (const QDateTime& date : dates)
            sums.append(balances.getSumForObject(balance, nullptr, date, false, false));
        return sums;
    }
    using Result = std::optional<QList<double>>;
    return guarded("registeredSumsBeforeDates", Result(), [&]() -> Result {
        // Each row lands in the span before the first date it comes before; the balances are
        // the spans added up in date order, so the rows need no order of their own.
        std::vector<qint64> cuts;
        cuts.reserve(size_t(dates.size()));
        for (const QDateTime& date : dates)
            cuts.push_back(wholeSeconds(date));
        std::vector<double> spans(cuts.size(), 0.0);
        QHash<QByteArray, qint32> identifiers;
        for (qint32 identifier = TransactionType::Expense;
             identifier <= TransactionType::BalanceAdjustment; ++identifier)
            identifiers.insert(TransactionType::primaryKeyForIndentifier(identifier).toUtf8(),
                               identifier);

        Statement statement = store->prepareStatement(
            "SELECT `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey` = ?1, "
            "`secondCashFlowPrimaryKey` = ?1, `assetsPrimaryKey` = ?1, "
            "`liabilitiesPrimaryKey` = ?1, `isBalanceChange`, `sum`, `secondSum`, `principal`, "
            "`extraPayment` FROM `transactions` WHERE `transactionClassType` IN (?2, ?3) AND "
            "`isDeleted` = 0 AND (`cashFlowPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1 "
            "OR `assetsPrimaryKey` = ?1 OR `liabilitiesPrimaryKey` = ?1)");
        if (!statement)
            return std::nullopt;
        sqliteBindString(statement.get(), 1, balance->primaryKey());
        sqliteBindInt64(statement.get(), 2, Transaction::Registered);
        sqliteBindInt64(statement.get(), 3, Transaction::Imported);
        sqlite3* db = store->database();
        int rc = SQLITE_ROW;
        for (qint64 read = 0; (rc = store->sqlite3_step(statement)) == SQLITE_ROW; ++read) {
            // Work nobody waits for any more stops here; its caller drops what it answers.
            if (read % 1024 == 1023 && CancelToken::currentIsCancelled())
                return std::nullopt;
            sqlite3_stmt* row = statement.get();
            const double date = sqliteColumnDouble(row, 0, db);
            // The first date the row comes before (`date` < the date's whole seconds).
            const auto first =
                std::upper_bound(cuts.cbegin(), cuts.cend(), date,
                                 [](double value, qint64 cut) { return value < double(cut); });
            if (first == cuts.cend())
                continue;
            BeforeDatesRowColumns columns;
            columns.named[GroupedAccountSums::CashFlow] = sqlite3_column_int(row, 2) != 0;
            columns.named[GroupedAccountSums::SecondCashFlow] = sqlite3_column_int(row, 3) != 0;
            columns.named[GroupedAccountSums::Assets] = sqlite3_column_int(row, 4) != 0;
            columns.named[GroupedAccountSums::Liabilities] = sqlite3_column_int(row, 5) != 0;
            GroupedAccountSums::Totals amounts;
            amounts.sum = sqliteColumnDouble(row, 7, db);
            amounts.secondSum = sqliteColumnDouble(row, 8, db);
            amounts.principal = sqliteColumnDouble(row, 9, db);
            amounts.extraPayment = sqliteColumnDouble(row, 10, db);
            // The type's key as the row holds it, read in place.
            const auto* typeText = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
            const QByteArray typeKey = QByteArray::fromRawData(typeText != nullptr ? typeText : "",
                                                               sqlite3_column_bytes(row, 1));
            spans[size_t(first - cuts.cbegin())] += beforeDatesRowAmount(
                lines, identifiers, typeKey, columns, sqlite3_column_int(row, 6) != 0, amounts);
        }
        if (rc != SQLITE_DONE)
            return std::nullopt;
        QList<double> sums;
        sums.reserve(dates.size());
        double running = 0;
        for (const double span : spans) {
            running += span;
            sums.append(running);
        }
        return sums;
    });
}

std::optional<QHash<QString, QList<double>>>
registeredSumsBeforeDates(BalanceLogic& balances, const QList<std::shared_ptr<Balance>>& accounts,
                          const QList<QDateTime>& dates)
{
    using Sums = QHash<QString, QList<double>>;
    BaseProvider* store = balances.provider();
    if (store == nullptr)
        return std::nullopt;
    Sums sums;
    // Each account read with its formula; a row may name up to four of them.
    struct Read
    {
        std::vector<SumLine> lines;
        std::vector<double> spans;
    };
    QHash<QString, Read> reads;
    for (const auto& account : accounts) {
        if (!account || reads.contains(account->primaryKey()) ||
            sums.contains(account->primaryKey()))
            continue;
        std::vector<SumLine> lines = balanceLines(account->balanceType());
        if (std::any_of(lines.cbegin(), lines.cend(),
                        [](const SumLine& line) { return line.saleCut; })) {
            const auto one = registeredSumsBeforeDates(balances, account, dates);
            if (!one)
                return std::nullopt;
            sums.insert(account->primaryKey(), *one);
            continue;
        }
        reads.insert(account->primaryKey(),
                     Read{std::move(lines), std::vector<double>(size_t(dates.size()), 0.0)});
    }
    if (reads.isEmpty() || dates.isEmpty())
        return sums;
    return guarded(
        "registeredSumsBeforeDates", std::optional<Sums>(), [&]() -> std::optional<Sums> {
            std::vector<qint64> cuts;
            cuts.reserve(size_t(dates.size()));
            for (const QDateTime& date : dates)
                cuts.push_back(wholeSeconds(date));
            QHash<QByteArray, qint32> identifiers;
            for (qint32 identifier = TransactionType::Expense;
                 identifier <= TransactionType::BalanceAdjustment; ++identifier)
                identifiers.insert(TransactionType::primaryKeyForIndentifier(identifier).toUtf8(),
                                   identifier);
            // The accounts' keys as the rows hold them, to find a row's accounts without decoding
            // its text.
            QHash<QByteArray, Read*> byKey;
            for (auto it = reads.begin(); it != reads.end(); ++it)
                byKey.insert(it.key().toUtf8(), &it.value());

            Statement statement = store->prepareStatement(
                "SELECT `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                "`isBalanceChange`, `sum`, `secondSum`, `principal`, `extraPayment` FROM "
                "`transactions` WHERE `transactionClassType` IN (?1, ?2) AND `isDeleted` = 0");
            if (!statement)
                return std::nullopt;
            sqliteBindInt64(statement.get(), 1, Transaction::Registered);
            sqliteBindInt64(statement.get(), 2, Transaction::Imported);
            sqlite3* db = store->database();
            const auto textOf = [](sqlite3_stmt* row, int column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
                return QByteArray::fromRawData(text != nullptr ? text : "",
                                               sqlite3_column_bytes(row, column));
            };
            int rc = SQLITE_ROW;
            for (qint64 read = 0; (rc = store->sqlite3_step(statement)) == SQLITE_ROW; ++read) {
                if (read % 1024 == 1023 && CancelToken::currentIsCancelled())
                    return std::nullopt;
                sqlite3_stmt* row = statement.get();
                const double date = sqliteColumnDouble(row, 0, db);
                const auto first =
                    std::upper_bound(cuts.cbegin(), cuts.cend(), date,
                                     [](double value, qint64 cut) { return value < double(cut); });
                if (first == cuts.cend())
                    continue;
                // The row's accounts among those read, each once, with the columns naming it.
                Read* named[GroupedAccountSums::ColumnCount] = {};
                for (int column = 0; column < GroupedAccountSums::ColumnCount; ++column) {
                    const QByteArray key = textOf(row, 2 + column);
                    if (!key.isEmpty())
                        named[column] = byKey.value(key, nullptr);
                }
                const QByteArray typeKey = textOf(row, 1);
                GroupedAccountSums::Totals amounts;
                amounts.sum = sqliteColumnDouble(row, 7, db);
                amounts.secondSum = sqliteColumnDouble(row, 8, db);
                amounts.principal = sqliteColumnDouble(row, 9, db);
                amounts.extraPayment = sqliteColumnDouble(row, 10, db);
                const bool balanceChange = sqlite3_column_int(row, 6) != 0;
                for (int column = 0; column < GroupedAccountSums::ColumnCount; ++column) {
                    Read* account = named[column];
                    if (account == nullptr)
                        continue;
                    bool seen = false;
                    for (int before = 0; before < column; ++before)
                        seen = seen || named[before] == account;
                    if (seen)
                        continue;
                    BeforeDatesRowColumns columns;
                    for (int other = 0; other < GroupedAccountSums::ColumnCount; ++other)
                        columns.named[other] = named[other] == account;
                    account->spans[size_t(first - cuts.cbegin())] += beforeDatesRowAmount(
                        account->lines, identifiers, typeKey, columns, balanceChange, amounts);
                }
            }
            if (rc != SQLITE_DONE)
                return std::nullopt;
            for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
                QList<double> before;
                before.reserve(dates.size());
                double running = 0;
                for (const double span : it.value().spans) {
                    running += span;
                    before.append(running);
                }
                sums.insert(it.key(), before);
            }
            return sums;
        });
}

bool accountSumsSettled(BalanceLogic& balances)
{
    for (qint32 kind = Balance::kCash; kind <= Balance::kOtherLiability; ++kind) {
        for (const auto& balance : balances.getArrayByBalanceType(kind, true)) {
            if (balance && (!balance->calculateSum() || balance->calculatingSum() ||
                            balance->needRecalculateSum()))
                return false;
        }
    }
    return true;
}

double BalanceLogic::getSumForDate(const QDateTime& date,
                                   const std::optional<BalanceList>& cashflowArray)
{
    const BalanceList accounts =
        cashflowArray ? *cashflowArray : arrayCashAssets() + arrayCashLiabilities();
    double total = 0;
    for (const BalancePtr& balance : accounts) {
        if (!balance)
            continue;
        // Each in its own currency: the cash-flow series converts where it needs to.
        const double amount = getSumForObject(balance, nullptr, date, false, false);
        total += balance->isAsset() ? amount : -amount;
    }
    return total;
}

void BalanceLogic::calcSum(const BalancePtr& balance)
{
    if (!balance || provider() == nullptr)
        return;
    balance->setCalculatingSum(true);
    balance->setNeedRecalculateSum(false);
    // The queue reads what it needs here: the account's plain fields are the main thread's.
    m_getSumQueue->async([this, balance, key = balance->primaryKey(), kind = balance->balanceType(),
                          reconcile = balance->useReconcile()] {
        runSumComputation(balance, key, kind, reconcile);
    });
}

void BalanceLogic::runSumComputation(const BalancePtr& balance, const QString& key, qint32 kind,
                                     bool useReconcile)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    guardedCall("calcSum:", [&] {
        // Registrations move the sums in memory inside the transaction that stores their rows.
        // Read half-way through one, the rows and the moves would disagree and the published
        // sum would count a change twice or not at all, so the read waits for it to end.
        std::optional<double> sum;
        std::optional<double> clearedSum;
        store->readBetweenWrites([&] {
            // The account's kept totals; only the first computation after an open that no
            // clean-close record vouched for adds up every row to make them.
            const auto grouped = m_groupedSums->current(*store, key, true);
            sum = computeBalance(*store, key, kind, false, SumCut(), grouped.get());
            clearedSum = useReconcile
                             ? computeBalance(*store, key, kind, true, SumCut(), grouped.get())
                             : sum;
        });
        if (!sum || !clearedSum) {
            // The sums shown so far stay: a balance of 0 from an unreadable table would look
            // like real money gone.
            logMessage(QStringLiteral("calcSum: the sums of %1 could not be read").arg(key));
            balance->setCalculatingSum(false);
            return;
        }
        // A sum changed meanwhile is seen on the main thread, which computes again: queueing
        // from here would read the account's plain fields on this thread.
        ComputedSums computed;
        computed.sum = *sum;
        computed.clearedSum = *clearedSum;
        computed.links = readLinksArray(balance);
        computed.categories = readCategoryLinks(balance);
        onMain(m_mainContext.get(),
               [this, balance, computed = std::move(computed)] { publishSums(balance, computed); });
    });
}

void BalanceLogic::publishSums(const BalancePtr& balance, const ComputedSums& computed)
{
    if (provider() == nullptr)
        return;
    // A sum set in memory since the rows were read may come from a change the computation did
    // not see yet: compute again rather than show an older balance. The test and the publish are
    // one step for whoever moves the sums on another thread.
    bool again = false;
    {
        const std::lock_guard lock(balance->sumMutex());
        again = balance->needRecalculateSum();
        if (!again) {
            balance->setCalculatingSum(false);
            balance->setSum(computed.sum);
            balance->setClearedSum(computed.clearedSum);
        }
    }
    if (again) {
        calcSum(balance);
        return;
    }
    balance->setCalculateSum(true);
    balance->setLinksArray(computed.links);
    balance->setIncomeCategoryArray(computed.categories.first);
    balance->setOutcomeCategoryArray(computed.categories.second);
    sendDelegate();
    // Loading many accounts gives the screens one refresh when the last sum is in.
    if (m_getSumQueue->pendingCount() == 0)
        litePerform();
}

void BalanceLogic::sendDelegate()
{
    if (isMainThread()) {
        if (BalanceLogicDelegate* target = delegate())
            target->balanceChange();
        return;
    }
    onMain(m_mainContext.get(), [this] {
        if (BalanceLogicDelegate* target = delegate())
            target->balanceChange();
    });
}

QList<double>
BalanceLogic::runningBalancesForTransactionsInArray(const TransactionList& transactions,
                                                    const BalancePtr& balance)
{
    if (!balance || transactions.isEmpty())
        return {};
    return guarded("setBalanceForTransactionsInArray:balance:", QList<double>(), [&] {
        return runningBalancesFrom(getSumForObject(balance, transactions.last()), transactions,
                                   balance);
    });
}

QList<double> BalanceLogic::runningBalancesFrom(double below, const TransactionList& transactions,
                                                const BalancePtr& balance)
{
    if (!balance)
        return {};
    QList<double> balances(transactions.size(), 0.0);
    double value = below;
    const QString key = balance->primaryKey();
    const bool isAsset = balance->balanceType() == Balance::kOtherAsset;
    for (qsizetype index = transactions.size() - 1; index >= 0; --index) {
        const TransactionPtr& t = transactions.at(index);
        if (t) {
            value += TransactionLogic::transactionSumForBalance(balance, t);
            const auto type = t->transactionType();
            const auto sold = t->assets();
            // A sale ends the asset's value; what it brought is in the account it went to.
            if (isAsset && type && type->identifier() == TransactionType::AssetSale && sold &&
                sold->primaryKey() == key)
                value = 0;
        }
        balances[index] = value;
    }
    return balances;
}

void BalanceLogic::applyRunningBalances(const TransactionList& transactions,
                                        const QList<double>& balances)
{
    const qsizetype count = std::min(transactions.size(), balances.size());
    for (qsizetype index = 0; index < count; ++index) {
        const TransactionPtr& t = transactions.at(index);
        if (!t)
            continue;
        t->setBalance(balances.at(index));
        t->setCalculateBalance(true);
    }
}

void BalanceLogic::setBalanceForTransactionsInArray(const TransactionList& transactions,
                                                    const BalancePtr& balance)
{
    QList<double> balances = runningBalancesForTransactionsInArray(transactions, balance);
    if (balances.isEmpty())
        return;
    if (isMainThread()) {
        applyRunningBalances(transactions, balances);
        return;
    }
    onMain(m_mainContext.get(), [transactions, balances = std::move(balances)] {
        applyRunningBalances(transactions, balances);
    });
}

void BalanceLogic::setBalanceForTransactionsInNotOrderArray(const TransactionList& transactions,
                                                            const BalancePtr& balance)
{
    if (!balance || transactions.isEmpty() || provider() == nullptr)
        return;
    const QString key = balance->primaryKey();
    const qint32 kind = balance->balanceType();
    for (qsizetype index = 0; index < transactions.size(); ++index) {
        const TransactionPtr t = transactions.at(index);
        const bool last = index == transactions.size() - 1;
        // The transaction's date and key are read here, on the thread that owns it.
        const std::optional<SumCut> cut =
            t ? std::optional<SumCut>(cutAt(t, QDateTime(), true)) : std::nullopt;
        m_getSumQueue->async([this, t, key, kind, cut, last] {
            BaseProvider* store = provider();
            if (store == nullptr)
                return;
            std::optional<double> value;
            if (cut) {
                value = guarded(
                    "setBalanceForTransactionsInNotOrderArray:balance:", std::optional<double>(),
                    [&] {
                        const auto grouped = m_groupedSums->current(*store, key, false);
                        return computeBalance(*store, key, kind, false, *cut, grouped.get());
                    });
            }
            // The register reads its rows on the main thread, so the value is set there.
            onMain(m_mainContext.get(), [this, t, value, last] {
                if (t && value) {
                    t->setBalance(*value);
                    t->setCalculateBalance(true);
                }
                if (last)
                    litePerform();
            });
        });
    }
}

BalanceLogicDelegate* BalanceLogic::delegate() const
{
    return m_delegate.get();
}

void BalanceLogic::setDelegate(BalanceLogicDelegate* delegate)
{
    m_delegate.set(delegate);
}

SerialQueue& BalanceLogic::getSumQueue()
{
    return *m_getSumQueue;
}

} // namespace dorvask
