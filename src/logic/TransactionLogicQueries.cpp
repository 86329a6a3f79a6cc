// The list queries of the registers, reports, budgets and exports, and the usage counts.
//
// Every value a statement compares with is bound: the statement text is assembled from fixed
// fragments only, one placeholder per key, and the values follow in placeholder order.

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/SqliteFunctions.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace dorvask {

namespace {

// Four keys per account keep one register statement well inside SQLite's older default limit
// of 999 parameters, with room for the class and date values.
constexpr int kAccountsPerStatement = 247;

constexpr qint64 kNoLowerBound = std::numeric_limits<qint64>::min();
constexpr qint64 kNoUpperBound = std::numeric_limits<qint64>::max();

using BoundValue = std::variant<qint64, double, QString>;

// A statement text with its values, in placeholder order.
struct Query
{
    QByteArray sql;
    QList<BoundValue> values;

    void add(const char* text) { sql += text; }
    void add(const char* text, BoundValue value)
    {
        sql += text;
        values.append(std::move(value));
    }
    // " AND (`column` = ? OR ...)" with one placeholder per key; nothing for no keys.
    void addKeyTerms(const char* column, const QStringList& keys)
    {
        if (keys.isEmpty())
            return;
        sql += " AND (";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                sql += " OR ";
            sql += '`';
            sql += column;
            sql += "` = ?";
            values.append(keys.at(i));
        }
        sql += ')';
    }
    // Opening balances and adjustments left out.
    void excludeSystemTypes()
    {
        add(" AND `transactionTypePrimaryKey` <> ?",
            TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance));
        add(" AND `transactionTypePrimaryKey` <> ?",
            TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment));
    }
};

// The prepared statement with every value bound; empty when it could not be prepared or bound.
Statement prepare(BaseProvider& store, const Query& query)
{
    Statement statement = store.prepareStatement(query.sql);
    if (!statement)
        return statement;
    int index = 1;
    for (const BoundValue& value : query.values) {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&value))
            result = sqliteBindInt64(statement.get(), index, *integer);
        else if (const auto* real = std::get_if<double>(&value))
            result = sqliteBindDouble(statement.get(), index, *real);
        else
            sqliteBindString(statement.get(), index, std::get<QString>(value));
        if (result != SQLITE_OK) {
            logMessage(QStringLiteral("A query value could not be bound (%1)").arg(result));
            return {};
        }
        ++index;
    }
    return statement;
}

qint64 lowerBound(const QDateTime& from)
{
    return from.isValid() ? qint64(datewithstring::timeInterval(from)) : kNoLowerBound;
}

// The last second of `to`'s day, so that days of 23 or 25 hours count whole.
qint64 endOfDayBound(const QDateTime& to)
{
    return to.isValid() ? qint64(datewithstring::timeInterval(periodmethods::endDayDate(to)))
                        : kNoUpperBound;
}

template <class Entity>
QStringList keysOf(const QList<std::shared_ptr<Entity>>& entities)
{
    QStringList keys;
    keys.reserve(entities.size());
    for (const auto& entity : entities) {
        // A null entry names nothing; treating it as "" would match every row without a value.
        if (entity && !entity->primaryKey().isEmpty())
            keys.append(entity->primaryKey());
    }
    return keys;
}

// The value of a one-row count; nullopt when it could not be read.
std::optional<qint64> readCount(BaseProvider& store, const Query& query)
{
    Statement statement = prepare(store, query);
    if (!statement)
        return std::nullopt;
    if (store.sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    return sqliteColumnInt64(statement.get(), 0, store.database());
}

// Both dates given: the [from, to] condition on the stored seconds, as doubles.
void addStatisticPeriod(Query& query, const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return;
    query.add(" AND `date` >= ?", datewithstring::timeInterval(from));
    query.add(" AND `date` <= ?", datewithstring::timeInterval(to));
}

// The rows of the class, deleted ones included, dated within [from, to] when both are given;
// 0 when they cannot be counted.
qint64 countOfClass(BaseProvider* store, const char* operation, qint32 classType,
                    const QDateTime& from = {}, const QDateTime& to = {})
{
    if (store == nullptr)
        return 0;
    return guarded(operation, qint64(0), [&] {
        Query query;
        query.add("SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType` = ?",
                  qint64(classType));
        addStatisticPeriod(query, from, to);
        return readCount(*store, query).value_or(0);
    });
}

} // namespace

// ---- Account registers ------------------------------------------------------------------------

namespace {

// The columns by which a row names an account.
constexpr const char* kRegisterAccountColumns[] = {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey",
                                                   "assetsPrimaryKey", "liabilitiesPrimaryKey"};

// The rows any register may show: registered and imported rows dated in [low, end), not
// deleted.
void addRegisterRows(Query& query, qint64 low, qint64 end)
{
    query.add(" WHERE (t.`transactionClassType` = ?", qint64(Transaction::Registered));
    query.add(" OR t.`transactionClassType` = ?)", qint64(Transaction::Imported));
    query.add(" AND t.`date` >= ?", low);
    query.add(" AND t.`date` < ?", end);
    query.add(" AND t.`isDeleted` = 0");
}

// The register's selection over keys [first, last) of `keys`: registered and imported rows
// dated in [from, end) that name one of those accounts on any side. `select` names what each
// row brings, `t` being the transaction.
Query registerQuery(Query query, const QStringList& keys, qsizetype first, qsizetype last,
                    const QDateTime& from, qint64 end, bool scanTable = false)
{
    // A register holding much of the table is read faster in one pass over the table, in the
    // order its pages lie, than row by row through the accounts' indexes.
    query.add(scanTable ? " FROM `transactions` t NOT INDEXED" : " FROM `transactions` t");
    addRegisterRows(query, lowerBound(from), end);
    // One key list per column: with a term per key and column instead, every row met is tested
    // against all of them.
    for (std::size_t column = 0; column < std::size(kRegisterAccountColumns); ++column) {
        query.add(column == 0 ? " AND (t.`" : " OR t.`");
        query.sql += kRegisterAccountColumns[column];
        query.add("` IN (");
        for (qsizetype i = first; i < last; ++i)
            query.add(i > first ? ", ?" : "?", keys.at(i));
        query.add(")");
    }
    query.add(")");
    return query;
}

Query registerQuery(const char* select, const QStringList& keys, qsizetype first, qsizetype last,
                    const QDateTime& from, qint64 end)
{
    Query query;
    query.add(select);
    return registerQuery(std::move(query), keys, first, last, from, end);
}

// Each row brings its save order: a register of thousands of rows would otherwise read it
// again by key, row by row.
constexpr const char* kRegisterRowColumns = "SELECT t.*, t.`rowid`";

// Before the start of the day after `to`: its last second belongs to the register.
qint64 registerEnd(const QDateTime& to)
{
    return to.isValid() ? endOfDayBound(to) + 1 : kNoUpperBound;
}

// The moment a stored date sorts by once read into a row: whole seconds, and 0 for a date the
// row cannot hold (none, not finite, beyond the calendar's reach).
double registerMoment(double stored)
{
    constexpr double kSecondsLimit = 1e14;
    if (stored == 0.0 || !std::isfinite(stored))
        return 0;
    const double whole = std::floor(stored);
    return whole > kSecondsLimit || whole < -kSecondsLimit ? 0 : whole;
}

// The accounts of the kinds, kind after kind in list order; nothing without the account logic.
std::optional<QList<std::shared_ptr<Balance>>> accountsOfKinds(BaseProvider* store,
                                                               const QList<qint32>& kinds)
{
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr)
        return std::nullopt;
    QList<std::shared_ptr<Balance>> accounts;
    for (qint32 kind : kinds)
        accounts.append(balances->getArrayByBalanceTypeIsList(kind, false));
    return accounts;
}

} // namespace

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayByBalanceArray(const QList<std::shared_ptr<Balance>>& accounts,
                                                    const QDateTime& from, const QDateTime& to)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getTransactionArrayByBalanceArray:beginDate:endDate:", TransactionList(), [&] {
        const QStringList keys = keysOf(accounts);
        const qint64 end = registerEnd(to);
        QList<RegisterRow> rows;
        qsizetype runs = 0;
        for (qsizetype first = 0; first < keys.size(); first += kAccountsPerStatement) {
            const qsizetype last = std::min(first + kAccountsPerStatement, keys.size());
            // No ORDER BY: the list is sorted in full below, by date and save order, and a sort in
            // SQL would copy every whole row through a temporary tree first.
            Statement statement =
                prepare(*store, registerQuery(kRegisterRowColumns, keys, first, last, from, end));
            (void)readRegisterRows(statement, rows);
            ++runs;
        }
        // A transfer between accounts of two runs is met twice; the first stays. One run meets
        // each row once.
        if (runs > 1) {
            QList<RegisterRow> unique;
            unique.reserve(rows.size());
            QSet<QString> seen;
            for (RegisterRow& row : rows) {
                if (seen.contains(row.t->primaryKey()))
                    continue;
                seen.insert(row.t->primaryKey());
                unique.append(std::move(row));
            }
            rows = std::move(unique);
        }
        // The register computes the running balance of what it lists again.
        for (const RegisterRow& row : std::as_const(rows))
            row.t->setCalculateBalance(false);
        return orderRegisterRows(std::move(rows));
    });
}

namespace {

// A register row's place: the moment it sorts by, its save order, and whether the running
// balance starts again after it.
struct Place
{
    double at;
    qint64 saved;
    bool restart = false;
};

// The places of the register of `keys` in display order: newest first, rows of one moment
// newest saved first, the order of getTransactionArrayByBalanceArray(); a transfer met by two
// runs is one place. With `saleOf`, rows that sell that asset are flagged as restarts.
std::optional<std::vector<Place>> readRegisterPlaces(BaseProvider& store, const QStringList& keys,
                                                     const QDateTime& from, const QDateTime& to,
                                                     const QString& saleOf = {},
                                                     bool scanTable = false)
{
    const qint64 end = registerEnd(to);
    // More than one statement would pass over the table more than once.
    scanTable = scanTable && keys.size() <= kAccountsPerStatement;
    std::vector<Place> places;
    for (qsizetype first = 0; first < keys.size(); first += kAccountsPerStatement) {
        const qsizetype last = std::min(first + kAccountsPerStatement, keys.size());
        Query select;
        select.add("SELECT t.`rowid`, t.`date`");
        if (!saleOf.isEmpty()) {
            select.add(", (t.`transactionTypePrimaryKey` = ?",
                       TransactionType::primaryKeyForIndentifier(TransactionType::AssetSale));
            select.add(" AND t.`assetsPrimaryKey` = ?)", saleOf);
        }
        Statement statement = prepare(
            store, registerQuery(std::move(select), keys, first, last, from, end, scanTable));
        if (!statement)
            return std::nullopt;
        int result = SQLITE_ROW;
        while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
            places.push_back({registerMoment(sqlite3_column_double(statement.get(), 1)),
                              sqlite3_column_int64(statement.get(), 0),
                              !saleOf.isEmpty() && sqlite3_column_int(statement.get(), 2) != 0});
        }
        if (result != SQLITE_DONE)
            return std::nullopt;
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.at != b.at)
            return a.at > b.at;
        return a.saved > b.saved;
    });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const Place& a, const Place& b) { return a.saved == b.saved; }),
                 places.end());
    return places;
}

// What a row adds to the account's balance, as transactionSumForBalance() counts it: the sum of
// the kind's terms, each a signed amount of the rows naming the account in one column with one
// of some types.
struct BalanceTerm
{
    double sign;
    const char* amount;
    const char* column;
    std::vector<qint32> types;
    bool balanceChangeOnly = false;
};

std::vector<BalanceTerm> balanceTerms(qint32 kind)
{
    using T = TransactionType::Identifier;
    constexpr const char* sum = "IFNULL(CAST(t.`sum` AS REAL), 0)";
    constexpr const char* secondSum = "IFNULL(CAST(t.`secondSum` AS REAL), 0)";
    // What a repayment takes off the debt; the interest does not.
    constexpr const char* repaid =
        "(IFNULL(CAST(t.`principal` AS REAL), 0) + IFNULL(CAST(t.`extraPayment` AS REAL), 0))";
    constexpr const char* cash = "t.`cashFlowPrimaryKey`";
    constexpr const char* second = "t.`secondCashFlowPrimaryKey`";
    constexpr const char* assets = "t.`assetsPrimaryKey`";
    constexpr const char* liabilities = "t.`liabilitiesPrimaryKey`";
    switch (kind) {
    case Balance::kCash:
        return {
            {1,
             sum,
             cash,
             {T::Income, T::AssetSale, T::Borrowing, T::OpeningBalance, T::BalanceAdjustment}},
            {-1, sum, cash, {T::Expense, T::Transfer, T::AssetPurchase, T::Repayment}},
            {1, secondSum, second, {T::Transfer}},
        };
    case Balance::kCreditCard:
        return {
            {1,
             sum,
             cash,
             {T::Expense, T::Transfer, T::AssetPurchase, T::Repayment, T::OpeningBalance,
              T::BalanceAdjustment}},
            {-1, sum, cash, {T::Income, T::AssetSale, T::Borrowing}},
            {-1, secondSum, second, {T::Transfer}},
            {1, sum, liabilities, {T::Borrowing}, true},
            {-1, repaid, liabilities, {T::Repayment}},
        };
    case Balance::kOtherAsset:
        return {
            {1, sum, cash, {T::OpeningBalance, T::BalanceAdjustment}},
            {-1, sum, cash, {T::Transfer}},
            {1, secondSum, second, {T::Transfer}},
            {-1, sum, assets, {T::AssetSale}},
            {1, sum, assets, {T::AssetPurchase}, true},
        };
    case Balance::kOtherLiability:
        return {
            {1, sum, liabilities, {T::Borrowing}, true},
            {-1, repaid, liabilities, {T::Repayment}},
            {1, sum, cash, {T::Transfer, T::OpeningBalance, T::BalanceAdjustment}},
            {-1, secondSum, second, {T::Transfer}},
        };
    default:
        return {};
    }
}

// "SELECT TOTAL(…)" of what each row adds to the account of `key` and `kind`.
Query balanceTotal(const QString& key, qint32 kind)
{
    Query query;
    query.add("SELECT TOTAL(0");
    for (const BalanceTerm& term : balanceTerms(kind)) {
        query.add(term.sign > 0 ? " + CASE WHEN " : " - CASE WHEN ");
        query.sql += term.column;
        query.add(" = ? AND t.`transactionTypePrimaryKey` IN (", key);
        for (std::size_t i = 0; i < term.types.size(); ++i)
            query.add(i > 0 ? ", ?" : "?",
                      TransactionType::primaryKeyForIndentifier(term.types[i]));
        query.add(")");
        // As the row reads the flag: a whole number, nothing being 0.
        if (term.balanceChangeOnly)
            query.add(" AND IFNULL(CAST(t.`isBalanceChange` AS INTEGER), 0) <> 0");
        query.add(" THEN ");
        query.sql += term.amount;
        query.add(" ELSE 0 END");
    }
    query.add(")");
    return query;
}

// Rows that sort below (older than) the place at `moment` and `saved`: an earlier moment, or
// the same whole second saved before it. Moments are whole seconds of the stored dates.
void addBelow(Query& query, qint64 moment, qint64 saved)
{
    query.add(" AND (t.`date` < ?", moment);
    query.add(" OR (t.`date` >= ?", moment);
    query.add(" AND t.`date` < ?", moment + 1);
    query.add(" AND t.`rowid` < ?))", saved);
}

// Rows that sort above (newer than) that place.
void addAbove(Query& query, qint64 moment, qint64 saved)
{
    query.add(" AND (t.`date` >= ?", moment + 1);
    query.add(" OR (t.`date` >= ?", moment);
    query.add(" AND t.`date` < ?", moment + 1);
    query.add(" AND t.`rowid` > ?))", saved);
}

} // namespace

namespace {

// Rows of the period a head reads at most before it leaves the register to its whole order.
constexpr qsizetype kHeadReach = 4000;
// Moments beyond this many seconds either side are read as 0, out of date order.
constexpr qint64 kMomentReach = 100000000000000;

// Whether the register's order is read faster by one pass over the whole table: it holds more
// than a quarter of the table's rows, as estimated from its share of the period's newest rows.
bool orderReadByScan(BaseProvider& store, double share, const QDateTime& from, const QDateTime& to)
{
    if (share <= 0)
        return false;
    Query inPeriod;
    inPeriod.add("SELECT count(*) FROM `transactions` WHERE `date` >= ?", lowerBound(from));
    inPeriod.add(" AND `date` < ?", registerEnd(to));
    Query table;
    table.add("SELECT max(`rowid`) FROM `transactions`");
    const auto rows = readCount(store, inPeriod);
    const auto stored = readCount(store, table);
    return rows && stored && share * double(*rows) > double(*stored) / 4;
}

} // namespace

std::optional<RegisterHead>
TransactionLogic::registerHead(const QList<std::shared_ptr<Balance>>& accounts,
                               const QDateTime& from, const QDateTime& to, qsizetype count)
{
    BaseProvider* store = provider();
    const qint64 low = lowerBound(from);
    const qint64 end = registerEnd(to);
    // Only within these bounds does the newest date come first in the register's order too.
    if (store == nullptr || count <= 0 || !from.isValid() || !to.isValid() || low < -kMomentReach ||
        end > kMomentReach)
        return std::nullopt;
    using Head = std::optional<RegisterHead>;
    return guarded("registerHead", Head(), [&]() -> Head {
        QSet<QByteArray> keys;
        for (const QString& key : keysOf(accounts))
            keys.insert(key.toUtf8());
        Query query;
        query.add("SELECT t.`rowid`, t.`date`");
        for (const char* column : kRegisterAccountColumns) {
            query.add(", t.`");
            query.sql += column;
            query.add("`");
        }
        query.add(" FROM `transactions` t");
        addRegisterRows(query, low, end);
        query.add(" ORDER BY t.`date` DESC");
        Statement statement = prepare(*store, query);
        if (!statement)
            return std::nullopt;
        sqlite3_stmt* row = statement.get();
        const auto names = [&] {
            for (int column = 2; column < 2 + int(std::size(kRegisterAccountColumns)); ++column) {
                if (sqlite3_column_type(row, column) != SQLITE_TEXT)
                    continue;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
                if (keys.contains(QByteArray::fromRawData(text, sqlite3_column_bytes(row, column))))
                    return true;
            }
            return false;
        };
        std::vector<Place> places;
        qsizetype read = 0;
        std::optional<double> last;
        int result = SQLITE_ROW;
        while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
            const double at = registerMoment(sqlite3_column_double(row, 1));
            // Rows of the last moment taken all come, as the order sorts them by save order.
            if (last && at < *last)
                break;
            if (++read > kHeadReach)
                return std::nullopt;
            if (!names())
                continue;
            places.push_back({at, sqlite3_column_int64(row, 0)});
            if (qsizetype(places.size()) == count)
                last = at;
        }
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            return std::nullopt;
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
            if (a.at != b.at)
                return a.at > b.at;
            return a.saved > b.saved;
        });
        RegisterHead head;
        head.whole = result == SQLITE_DONE && qsizetype(places.size()) <= count;
        head.share = read > 0 ? double(places.size()) / double(read) : 0;
        const qsizetype kept = std::min(count, qsizetype(places.size()));
        head.places.reserve(kept);
        for (qsizetype i = 0; i < kept; ++i)
            head.places.append(places[std::size_t(i)].saved);
        return head;
    });
}

std::optional<RegisterHead> TransactionLogic::registerHeadOfAccountKinds(const QList<qint32>& kinds,
                                                                         const QDateTime& from,
                                                                         const QDateTime& to,
                                                                         qsizetype count)
{
    const auto accounts = accountsOfKinds(provider(), kinds);
    if (!accounts)
        return std::nullopt;
    return registerHead(*accounts, from, to, count);
}

std::optional<QList<qint64>>
TransactionLogic::registerOrder(const QList<std::shared_ptr<Balance>>& accounts,
                                const QDateTime& from, const QDateTime& to, double share)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    using Places = std::optional<QList<qint64>>;
    return guarded("registerOrder", Places(), [&]() -> Places {
        const auto places = readRegisterPlaces(*store, keysOf(accounts), from, to, QString(),
                                               orderReadByScan(*store, share, from, to));
        if (!places)
            return std::nullopt;
        QList<qint64> order;
        order.reserve(qsizetype(places->size()));
        for (const Place& place : *places)
            order.append(place.saved);
        return order;
    });
}

std::optional<AccountRegisterOrder>
TransactionLogic::accountRegisterOrder(const std::shared_ptr<Balance>& account,
                                       const QDateTime& from, const QDateTime& to)
{
    BaseProvider* store = provider();
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr || !account || account->primaryKey().isEmpty())
        return std::nullopt;
    using Order = std::optional<AccountRegisterOrder>;
    return guarded("accountRegisterOrder", Order(), [&]() -> Order {
        const QString key = account->primaryKey();
        // Only an asset's value ends with its sale; the running balance of any other account
        // goes on through every row.
        const auto places =
            readRegisterPlaces(*store, {key}, from, to,
                               account->balanceType() == Balance::kOtherAsset ? key : QString());
        if (!places)
            return std::nullopt;
        AccountRegisterOrder order;
        order.periodStart = lowerBound(from);
        order.places.reserve(qsizetype(places->size()));
        order.moments.reserve(qsizetype(places->size()));
        for (const Place& place : *places) {
            if (place.restart)
                order.restarts.append(order.places.size());
            order.places.append(place.saved);
            order.moments.append(qint64(place.at));
        }
        if (order.places.isEmpty())
            return order;
        // What the account held below its oldest row, as the whole register starts from it.
        const TransactionList oldest = registerRowsAt({order.places.constLast()});
        if (oldest.isEmpty() || !oldest.constFirst())
            return std::nullopt;
        order.opening = balances->getSumForObject(account, oldest.constFirst());
        return order;
    });
}

std::optional<AccountRegisterHead>
TransactionLogic::accountRegisterHead(const std::shared_ptr<Balance>& account,
                                      const QDateTime& from, const QDateTime& to, qsizetype count)
{
    BaseProvider* store = provider();
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr || !account || account->primaryKey().isEmpty() || count <= 0 ||
        account->balanceType() == Balance::kOtherAsset)
        return std::nullopt;
    using Head = std::optional<AccountRegisterHead>;
    return guarded("accountRegisterHead", Head(), [&]() -> Head {
        const QString key = account->primaryKey();
        const qint64 low = lowerBound(from);
        const qint64 end = registerEnd(to);
        // The newest rows of each column the account may be named in, each through its index
        // in date order; one more than the page, whose balance is the one below the page.
        std::vector<Place> places;
        QSet<qint64> seen;
        for (const char* column : kRegisterAccountColumns) {
            Query query;
            query.add("SELECT t.`rowid`, t.`date` FROM `transactions` t");
            addRegisterRows(query, low, end);
            query.add(" AND t.`");
            query.sql += column;
            query.add("` = ?", key);
            query.add(" ORDER BY t.`date` DESC, t.`rowid` DESC LIMIT ?", qint64(count + 1));
            Statement statement = prepare(*store, query);
            if (!statement)
                return std::nullopt;
            int result = SQLITE_ROW;
            while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
                const qint64 saved = sqlite3_column_int64(statement.get(), 0);
                if (seen.contains(saved))
                    continue;
                seen.insert(saved);
                places.push_back(
                    {registerMoment(sqlite3_column_double(statement.get(), 1)), saved});
            }
            if (result != SQLITE_DONE)
                return std::nullopt;
        }
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
            if (a.at != b.at)
                return a.at > b.at;
            return a.saved > b.saved;
        });
        AccountRegisterHead head;
        head.whole = qsizetype(places.size()) <= count;
        const qsizetype shown = std::min(count, qsizetype(places.size()));
        for (qsizetype i = 0; i < shown; ++i)
            head.places.append(places[std::size_t(i)].saved);
        if (head.places.isEmpty())
            return head;
        head.rows = registerRowsAt(head.places);
        if (head.rows.size() != head.places.size() ||
            std::any_of(head.rows.cbegin(), head.rows.cend(), [](const auto& t) { return !t; }))
            return std::nullopt;
        double below = 0;
        if (head.whole) {
            // What the account held below its oldest row, as the whole order starts from it.
            below = balances->getSumForObject(account, head.rows.constLast());
        } else {
            const TransactionList next = registerRowsAt({places[std::size_t(shown)].saved});
            if (next.isEmpty() || !next.constFirst())
                return std::nullopt;
            below = balances->getSumForObject(account, next.constFirst(), QDateTime(), false, true);
        }
        head.runningBalances = BalanceLogic::runningBalancesFrom(below, head.rows, account);
        return head;
    });
}

std::optional<double>
TransactionLogic::accountRegisterBalanceBelow(const std::shared_ptr<Balance>& account,
                                              const AccountRegisterOrder& order, qsizetype row)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || row < 0 || row >= order.places.size() ||
        order.moments.size() != order.places.size())
        return std::nullopt;
    return guarded(
        "accountRegisterBalanceBelow", std::optional<double>(), [&]() -> std::optional<double> {
            const QString key = account->primaryKey();
            // The nearest restart below the row: the balance starts from nothing
            // after it, and the opening no longer counts.
            const auto restart =
                std::upper_bound(order.restarts.cbegin(), order.restarts.cend(), row);
            const bool restarted = restart != order.restarts.cend();
            if ((restarted && *restart == row + 1) || row + 1 == order.places.size())
                return restarted ? 0.0 : order.opening;
            Query query = balanceTotal(key, account->balanceType());
            query.add(" FROM `transactions` t WHERE (t.`transactionClassType` = ?",
                      qint64(Transaction::Registered));
            query.add(" OR t.`transactionClassType` = ?)", qint64(Transaction::Imported));
            query.add(" AND t.`isDeleted` = 0");
            query.add(" AND (t.`cashFlowPrimaryKey` = ?", key);
            query.add(" OR t.`secondCashFlowPrimaryKey` = ?", key);
            query.add(" OR t.`assetsPrimaryKey` = ?", key);
            query.add(" OR t.`liabilitiesPrimaryKey` = ?)", key);
            addBelow(query, order.moments.at(row), order.places.at(row));
            // Down to the restart, or to the start of the period the order was read
            // for: every row of the account from there on is in the register.
            if (restarted)
                addAbove(query, order.moments.at(*restart), order.places.at(*restart));
            else
                query.add(" AND t.`date` >= ?", order.periodStart);
            Statement statement = prepare(*store, query);
            if (!statement || store->sqlite3_step(statement) != SQLITE_ROW)
                return std::nullopt;
            const double below = sqlite3_column_double(statement.get(), 0);
            return restarted ? below : order.opening + below;
        });
}

std::optional<QList<qint64>>
TransactionLogic::registerOrderOfAccountKinds(const QList<qint32>& kinds, const QDateTime& from,
                                              const QDateTime& to, double share)
{
    const auto accounts = accountsOfKinds(provider(), kinds);
    if (!accounts)
        return std::nullopt;
    return registerOrder(*accounts, from, to, share);
}

TransactionLogic::TransactionList TransactionLogic::registerRowsAt(const QList<qint64>& places)
{
    BaseProvider* store = provider();
    if (store == nullptr || places.isEmpty())
        return {};
    return guarded("registerRowsAt", TransactionList(), [&] {
        TransactionList shown(places.size());
        QHash<qint64, qsizetype> slotOf;
        slotOf.reserve(places.size());
        for (qsizetype i = 0; i < places.size(); ++i)
            slotOf.insert(places.at(i), i);
        constexpr qsizetype kPlacesPerStatement = 500;
        for (qsizetype first = 0; first < places.size(); first += kPlacesPerStatement) {
            const qsizetype count = std::min(kPlacesPerStatement, places.size() - first);
            Query query;
            query.add(kRegisterRowColumns);
            query.add(" FROM `transactions` t WHERE t.`rowid` IN (");
            for (qsizetype i = 0; i < count; ++i)
                query.add(i > 0 ? ", ?" : "?", places.at(first + i));
            query.add(")");
            Statement statement = prepare(*store, query);
            QList<RegisterRow> rows;
            (void)readRegisterRows(statement, rows);
            for (RegisterRow& row : rows) {
                row.t->setCalculateBalance(false);
                if (const auto slot = slotOf.constFind(row.saved); slot != slotOf.cend())
                    shown[*slot] = std::move(row.t);
            }
        }
        return shown;
    });
}

TransactionLogic::TransactionList
TransactionLogic::transactionsOfAccountKinds(const QList<qint32>& kinds, const QDateTime& from,
                                             const QDateTime& to)
{
    const auto accounts = accountsOfKinds(provider(), kinds);
    if (!accounts)
        return {};
    return getTransactionArrayByBalanceArray(*accounts, from, to);
}

TransactionLogic::TransactionList
TransactionLogic::getAllTransactionArrayForBalanceFrom(const QDateTime& from, const QDateTime& to)
{
    return transactionsOfAccountKinds({0, 1, 2, 3}, from, to);
}

TransactionLogic::TransactionList TransactionLogic::getAllAssetsFrom(const QDateTime& from,
                                                                     const QDateTime& to)
{
    return transactionsOfAccountKinds({0, 2}, from, to);
}

TransactionLogic::TransactionList TransactionLogic::getAllLiabilitiesFrom(const QDateTime& from,
                                                                          const QDateTime& to)
{
    return transactionsOfAccountKinds({1, 3}, from, to);
}

TransactionLogic::TransactionList
TransactionLogic::getAllTransactionArrayByBalanceType(qint32 balanceType, const QDateTime& from,
                                                      const QDateTime& to)
{
    return transactionsOfAccountKinds({balanceType}, from, to);
}

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayByBalance(const std::shared_ptr<Balance>& account,
                                               const QDateTime& from, const QDateTime& to)
{
    if (!account)
        return {};
    return getTransactionArrayByBalanceArray({account}, from, to);
}

// ---- By class ---------------------------------------------------------------------------------

namespace {

Query classQuery(const QList<qint32>& classes, const QDateTime& from, const QDateTime& to,
                 bool showSystemTransactions, const QString* classTypeKey)
{
    Query query;
    query.add("SELECT * FROM `transactions` WHERE `isDeleted` = 0");
    if (!classes.isEmpty()) {
        query.add(" AND (");
        for (qsizetype i = 0; i < classes.size(); ++i)
            query.add(i > 0 ? " OR `transactionClassType` = ?" : "`transactionClassType` = ?",
                      qint64(classes.at(i)));
        query.add(")");
    }
    query.add(" AND `date` >= ?", lowerBound(from));
    query.add(" AND `date` <= ?", endOfDayBound(to));
    if (classTypeKey != nullptr)
        query.add(" AND `classTypePrimaryKey` = ?", *classTypeKey);
    if (!showSystemTransactions)
        query.excludeSystemTypes();
    return query;
}

} // namespace

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayOfType(qint32 transactionClassType, const QDateTime& from,
                                            const QDateTime& to, bool showSystemTransactions)
{
    return getTransactionArrayOfTypes(QList<qint32>{transactionClassType}, from, to,
                                      showSystemTransactions);
}

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayOfTypes(const QList<qint32>& classes, const QDateTime& from,
                                             const QDateTime& to, bool showSystemTransactions)
{
    return guarded(
        "getTransactionArrayOfTypes:from:to:showSystemTransactions:", TransactionList(), [&] {
            Statement statement =
                statementTransactionArrayOfTypes(classes, from, to, showSystemTransactions);
            TransactionList rows;
            (void)readTransactions(statement, true, rows);
            return sortTransactionsByDate(rows, false);
        });
}

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayOfTypes(const QList<qint32>& classes, const QDateTime& from,
                                             const QDateTime& to, bool showSystemTransactions,
                                             const QString& classTypeKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getTransactionArrayOfTypes:from:to:showSystemTransactions:andClassType:",
                   TransactionList(), [&] {
                       Statement statement =
                           prepare(*store, classQuery(classes, from, to, showSystemTransactions,
                                                      &classTypeKey));
                       TransactionList rows;
                       (void)readTransactions(statement, true, rows);
                       return sortTransactionsByDate(rows, false);
                   });
}

Statement TransactionLogic::statementTransactionArrayOfTypes(const QList<qint32>& classes,
                                                             const QDateTime& from,
                                                             const QDateTime& to,
                                                             bool showSystemTransactions)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded(
        "statementTransactionArrayOfTypes:from:to:showSystemTransactions:", Statement(), [&] {
            return prepare(*store, classQuery(classes, from, to, showSystemTransactions, nullptr));
        });
}

// ---- The filtered selection -------------------------------------------------------------------

namespace {

// The filter's rows as " FROM … WHERE …", without an order; `select` names the columns.
Query filteredSelection(const char* select, const TransactionFilter& filter)
{
    Query query;
    query.add(select);
    query.add(" FROM `transactions` WHERE `isDeleted` = 0");
    query.add(" AND `date` >= ?", lowerBound(filter.from));
    query.add(" AND `date` <= ?", endOfDayBound(filter.to));
    if (filter.classes.isEmpty()) {
        // Callers always name a class; none selects nothing rather than everything.
        query.add(" AND 0");
    } else {
        query.add(" AND (");
        for (qsizetype i = 0; i < filter.classes.size(); ++i)
            query.add(i > 0 ? " OR `transactionClassType` = ?" : "`transactionClassType` = ?",
                      qint64(filter.classes.at(i)));
        query.add(")");
    }
    query.addKeyTerms("transactionTypePrimaryKey", keysOf(filter.transactionTypes));
    query.addKeyTerms("classTypePrimaryKey", keysOf(filter.classTypes));
    query.addKeyTerms("payeePrimaryKey", keysOf(filter.payees));
    const QStringList accounts = keysOf(filter.accounts);
    if (!accounts.isEmpty()) {
        // An account matches as either side of a transfer.
        query.add(" AND (");
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            query.add(i > 0 ? " OR `cashFlowPrimaryKey` = ?" : "`cashFlowPrimaryKey` = ?",
                      accounts.at(i));
            query.add(" OR `secondCashFlowPrimaryKey` = ?", accounts.at(i));
        }
        query.add(")");
    }
    query.addKeyTerms("categoryPrimaryKey", keysOf(filter.categories));
    if (filter.clearedTransaction == 1)
        query.add(" AND `isCleared` = ?", qint64(1));
    else if (filter.clearedTransaction != 0)
        query.add(" AND `isCleared` = ?", qint64(0));
    if (!filter.showSystemTransaction)
        query.excludeSystemTypes();
    return query;
}

} // namespace

Statement TransactionLogic::statementTransactionArrayOfTypes(const TransactionFilter& filter,
                                                             int limit, int offset, bool onlyCount)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("statementTransactionArrayOfTypes:filter:", Statement(), [&] {
        Query query =
            filteredSelection(onlyCount ? "SELECT count(`primaryKey`)" : "SELECT *", filter);
        if (!onlyCount) {
            // A total order: pages read with LIMIT and OFFSET neither repeat nor skip rows, even
            // when many rows share one date.
            query.add(" ORDER BY `date`, `rowid`");
            if (limit > 0) {
                query.add(" LIMIT ?", qint64(limit));
                query.add(" OFFSET ?", qint64(std::max(offset, 0)));
            }
        }
        return prepare(*store, query);
    });
}

bool TransactionLogic::readFilteredPage(const TransactionFilter& filter, int limit, int offset,
                                        bool cash, TransactionList& rows)
{
    Statement statement = statementTransactionArrayOfTypes(filter, limit, offset, false);
    TransactionList read;
    const bool complete = readTransactions(statement, cash, read);
    rows = sortTransactionsByDate(read, false);
    return complete;
}

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayOfTypes(const TransactionFilter& filter, int limit, int offset)
{
    return guarded("getTransactionArrayOfTypes:filter:", TransactionList(), [&] {
        TransactionList rows;
        (void)readFilteredPage(filter, limit, offset, true, rows);
        return rows;
    });
}

bool TransactionLogic::transactionArrayOfTypes(
    const TransactionFilter& filter,
    const std::function<void(const TransactionList& page, bool last, bool error)>& reader,
    const std::function<bool()>& isStopped)
{
    BaseProvider* store = provider();
    if (!reader)
        return false;
    if (store == nullptr) {
        reader({}, true, true);
        return false;
    }
    return guarded("transactionArrayOfTypes:reader:", false, [&] {
        // An export only reads the rows: they stay out of the identity map and the lists, so
        // each page is let go before the next one is read.
        constexpr bool cash = false;
        const auto fail = [&] {
            reader({}, true, true);
            return false;
        };

        std::optional<qint64> count;
        {
            Statement statement = statementTransactionArrayOfTypes(filter, 0, 0, true);
            if (statement && store->sqlite3_step(statement) == SQLITE_ROW)
                count = sqliteColumnInt64(statement.get(), 0, store->database());
        }

        if (!count || *count < kExportPageSize) {
            TransactionList rows;
            if (!readFilteredPage(filter, 0, 0, cash, rows))
                return fail();
            reader(rows, true, false);
            return true;
        }

        // Each page starts after the last row of the one before, found by its key (stored date,
        // then row id, the selection's own order): it costs the same wherever it lies, where an
        // offset would re-read every row before it.
        struct PageKey
        {
            double date = 0;
            qint64 rowId = 0;
        };
        const auto readPage = [&](const std::optional<PageKey>& after, TransactionList& rows,
                                  PageKey& last) {
            // The key columns follow every column of the row, which keep their places for the
            // reader. The rule's key is left out: an export writes no rule, and the rows are
            // let go after their page, so reading each row's rule would only cost a lookup.
            Query query = filteredSelection(
                "SELECT `primaryKey`, `sum`, `count`, `description`, `date`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
                "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
                "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, "
                "`isBalanceChange`, NULL, `planPrimaryKey`, `planDate`, `isDeleted`, "
                "`balanceAdjasmentPK`, `isCleared`, `checkNumber`, `date`, `rowid`",
                filter);
            if (after) {
                // The date bound alone lets the date index start at the key; the row id only
                // decides among the rows of that very date.
                query.add(" AND `date` >= ?", after->date);
                query.add(" AND (`date` > ?", after->date);
                query.add(" OR `rowid` > ?)", after->rowId);
            }
            query.add(" ORDER BY `date`, `rowid` LIMIT ?", qint64(kExportPageSize));
            Statement statement = prepare(*store, query);
            if (!statement)
                return false;
            const int dateColumn = sqlite3_column_count(statement.get()) - 2;
            sqlite3* database = store->database();
            // Asked before every step, so from the second time on the statement still stands on
            // the row read last: its key is the one the next page starts after.
            bool onRow = false;
            const auto keepKey = [&] {
                if (onRow) {
                    last.date = sqliteColumnDouble(statement.get(), dateColumn, database);
                    last.rowId = sqliteColumnInt64(statement.get(), dateColumn + 1, database);
                }
                onRow = true;
                return false;
            };
            TransactionList read;
            const bool complete = readTransactions(statement, cash, read, keepKey);
            rows = sortTransactionsByDate(read, false);
            return complete;
        };

        std::optional<PageKey> after;
        for (;;) {
            // A stopped export reads none of its remaining pages.
            if (isStopped && isStopped())
                return false;
            TransactionList page;
            PageKey key;
            if (!readPage(after, page, key))
                return fail();
            const bool last = page.isEmpty();
            reader(page, last, false);
            if (last)
                return true;
            after = key;
        }
    });
}

// ---- By category and for the report -----------------------------------------------------------

TransactionLogic::TransactionList
TransactionLogic::getTransactionArrayByCategory(const QString& categoryKey, bool isIncomeCategory,
                                                const QDateTime& from, const QDateTime& to,
                                                bool showSystemTransactions)
{
    BaseProvider* store = provider();
    if (store == nullptr || categoryKey.isEmpty())
        return {};
    return guarded("getTransactionArrayByCategory:isIncomeCategory:from:to:showSystemTransactions:",
                   TransactionList(), [&] {
                       const QList<qint32> flowTypes =
                           isIncomeCategory
                               ? QList<qint32>{TransactionType::Income, TransactionType::AssetSale,
                                               TransactionType::Borrowing}
                               : QList<qint32>{TransactionType::Expense,
                                               TransactionType::AssetPurchase,
                                               TransactionType::Repayment};
                       Query query;
                       // Registered rows of the period, and every template that started before its
                       // end: a template's occurrences may fall into the period whenever it
                       // started.
                       query.add("SELECT * FROM `transactions` WHERE (((`transactionClassType` = ?",
                                 qint64(Transaction::Registered));
                       query.add(" OR `transactionClassType` = ?)", qint64(Transaction::Imported));
                       query.add(" AND `date` >= ?)", lowerBound(from));
                       query.add(" OR `transactionClassType` = ?", qint64(Transaction::Planned));
                       query.add(" OR `transactionClassType` = ?)", qint64(Transaction::Automatic));
                       query.add(" AND `date` <= ?", endOfDayBound(to));
                       query.add(" AND `categoryPrimaryKey` = ?", categoryKey);
                       QStringList typeKeys;
                       for (qint32 identifier : flowTypes)
                           typeKeys.append(TransactionType::primaryKeyForIndentifier(identifier));
                       query.addKeyTerms("transactionTypePrimaryKey", typeKeys);
                       query.add(" AND `isDeleted` = 0");
                       if (!showSystemTransactions)
                           query.excludeSystemTypes();

                       Statement statement = prepare(*store, query);
                       TransactionList rows;
                       (void)readTransactions(statement, true, rows);

                       TransactionList result;
                       for (const TransactionPtr& t : std::as_const(rows)) {
                           switch (t->transactionClassType()) {
                           case Transaction::Planned:
                               result.append(arrayChildPlanTransaction(t, from, to, false));
                               result.append(arrayChildPlanTransaction(t, from, to, true));
                               break;
                           case Transaction::Automatic:
                               // Its past open dates are part of this list already.
                               result.append(arrayChildPlanTransaction(t, from, to, false));
                               break;
                           default:
                               result.append(t);
                               break;
                           }
                       }
                       return sortTransactionsByDate(result, false);
                   });
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayForReport()
{
    BaseProvider* store = provider();
    DatabaseProvider* data = databaseProvider();
    if (store == nullptr || data == nullptr)
        return {};
    const std::shared_ptr<ReportProvider> report = data->reportProvider();
    if (!report)
        return {};
    const QDateTime begin = report->beginDate();
    const QDateTime end = report->endDate();
    if (!begin.isValid() || !end.isValid())
        return {};
    return guarded("getTransactionArrayForReport", TransactionList(), [&] {
        Query query;
        query.add("SELECT * FROM `transactions` WHERE `date` >= ?",
                  qint64(datewithstring::timeInterval(begin)));
        query.add(" AND `date` < ?", qint64(datewithstring::timeInterval(end)));
        query.add(" AND `isDeleted` = 0");
        query.excludeSystemTypes();
        Statement statement = prepare(*store, query);
        TransactionList rows;
        (void)readTransactions(statement, true, rows);
        return sortTransactionsByDate(rows, false);
    });
}

// ---- Counts -----------------------------------------------------------------------------------

qint64 TransactionLogic::getTransactionsCount()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return 0;
    return guarded("getTransactionsCount", qint64(0), [&] {
        Query query;
        query.add("SELECT count(t.`primaryKey`) FROM `transactions` t JOIN `transactionType` tt "
                  "ON tt.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0");
        query.add(" AND tt.`identifier` < ?", qint64(TransactionType::OpeningBalance));
        return readCount(*store, query).value_or(0);
    });
}

qint64 TransactionLogic::getStatisticRegisteredTransactionsCountFrom(const QDateTime& from,
                                                                     const QDateTime& to)
{
    return countOfClass(provider(),
                        "getStatisticRegisteredTransactionsCountFrom:to:", Transaction::Registered,
                        from, to);
}

qint64 TransactionLogic::getStatisticImportedTransactionsCountFrom(const QDateTime& from,
                                                                   const QDateTime& to)
{
    return countOfClass(provider(),
                        "getStatisticImportedTransactionsCountFrom:to:", Transaction::Imported,
                        from, to);
}

qint64 TransactionLogic::getStatisticAutomaticTransactionsCount()
{
    return countOfClass(provider(), "getStatisticAutomaticTransactionsCount",
                        Transaction::Automatic);
}

qint64 TransactionLogic::getStatisticPlannedTransactionsCount()
{
    return countOfClass(provider(), "getStatisticPlannedTransactionsCount", Transaction::Planned);
}

qint64
TransactionLogic::transactionsImportedCountForBalance(const std::shared_ptr<Balance>& account,
                                                      const QDateTime& from, const QDateTime& to)
{
    BaseProvider* store = provider();
    if (store == nullptr || !account || account->primaryKey().isEmpty())
        return 0;
    return guarded("transactionsImportedCountForBalance:from:to:", qint64(0), [&] {
        Query query;
        query.add("SELECT count(t.`primaryKey`) FROM `transactions` t JOIN `transactionType` tt "
                  "ON tt.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0");
        query.add(" AND t.`transactionClassType` = ?", qint64(Transaction::Imported));
        query.add(" AND t.`cashFlowPrimaryKey` = ?", account->primaryKey());
        query.add(" AND tt.`identifier` < ?", qint64(TransactionType::OpeningBalance));
        query.add(" AND t.`date` >= ?", datewithstring::timeInterval(from));
        query.add(" AND t.`date` <= ?", datewithstring::timeInterval(to));
        return readCount(*store, query).value_or(0);
    });
}

} // namespace dorvask
