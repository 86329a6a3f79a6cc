/*
 * Computes budget and report rows: for a period and a flow (income or expense) it finds the
 * categories with plan lines or transactions, groups subcategories under their parents, sums plan
 * and fact for them and sorts the result. Budget rows come from getBudgetArrayForPeriodFrom(),
 * which lists, batch-loads, fills and sorts in that order; report rows come from
 * reportBudgetRows(), which applies the filter of the settings. Both write into the category
 * objects' per-period info, so they hold m_budgetFillMutex while they work. The period, the cached
 * rows and the generation counters are guarded by listMutex(), the preloaded first lines by
 * m_firstLinesMutex.
 */
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/PeriodicityLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionFilter.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/ProfileServices.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/CachedStatement.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

using SqlValue = std::variant<QString, qint64>;
using PlanItemList = QList<std::shared_ptr<PlanItem>>;

// The most parameters one statement of ours binds.
constexpr qsizetype kMaxBoundValues = 990;

// The overlap of a line with a window whose end is `end`: open-ended lines that began by its
// end, and lines that end on or after the begin and began by the end. A line that begins on a
// window's last day or ends on its first has a share of that day, so both bounds count.
constexpr const char* kOverlap = "((`beginDate` <= ? AND IFNULL(`endDate`, 0) = 0) OR "
                                 "(`endDate` >= ? AND `beginDate` <= ?))";

// The values of kOverlap in the order of its placeholders.
QList<SqlValue> overlapValues(const QDateTime& begin, const QDateTime& end)
{
    // The window's end is bound twice: first for open-ended lines, then, after the begin, for
    // lines with an end. For a window from 1 to 31 March, a line from 20 February to 5 March
    // matches through the second branch, as it ends after 1 March and begins before 31 March.
    return {wholeSeconds(end), wholeSeconds(begin), wholeSeconds(end)};
}

// Binds in list order from parameter 1, since SQLite numbers parameters from 1. The values must
// therefore be appended in the order in which their placeholders stand in the SQL.
void bindAll(sqlite3_stmt* statement, const QList<SqlValue>& values)
{
    int index = 1;
    for (const SqlValue& value : values) {
        if (const auto* text = std::get_if<QString>(&value))
            sqliteBindString(statement, index, *text);
        else
            sqliteBindInt64(statement, index, std::get<qint64>(value));
        ++index;
    }
}

// "AND (`column` = ? OR …)" for a list that is not empty, its keys appended to the values.
QByteArray keyCondition(const char* column, const QStringList& keys, QList<SqlValue>& values)
{
    // An empty list means no restriction: nothing is added to the SQL and no value is appended.
    if (keys.isEmpty())
        return {};
    QByteArrayList terms;
    for (const QString& key : keys) {
        // IFNULL lets an empty key match rows whose column is NULL. The column name becomes part
        // of the SQL text, so callers pass literals, while the keys are bound. Two keys give two
        // such terms joined by OR, and two values.
        terms.append(QByteArray("IFNULL(`") + column + "`, '') = ?");
        values.append(key);
    }
    return " AND (" + terms.join(" OR ") + ')';
}

// A missing list and an empty one both give no keys, which the filters read as no restriction.
// Null entries are skipped, so a list holding nothing but nulls gives the same.
template <class Entity>
QStringList keysOf(const std::optional<QList<std::shared_ptr<Entity>>>& entities)
{
    QStringList keys;
    if (!entities)
        return keys;
    for (const auto& entity : *entities) {
        if (entity)
            keys.append(entity->primaryKey());
    }
    return keys;
}

// Without a currency the rate is 1, so an amount multiplied or divided by it stays as it is.
double rateOf(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->usableRate() : 1.0;
}

// Matches by identity or by primary key, so two objects that stand for the same stored category
// count as one. A null item matches only a null entry.
bool containsKey(const CategoryLogic::CategoryList& list, const std::shared_ptr<Categories>& item)
{
    return std::any_of(list.cbegin(), list.cend(), [&item](const std::shared_ptr<Categories>& c) {
        return c == item || (c && item && c->primaryKey() == item->primaryKey());
    });
}

// An absent object gives the empty key, the same value that IFNULL gives for a NULL column in the
// SQL conditions.
QString keyOrEmpty(const std::shared_ptr<BaseObject>& object)
{
    return object ? object->primaryKey() : QString();
}

// The report filter of the settings; every list empty when none is open.
struct ReportSelection
{
    // The three lists that can become SQL conditions on plan lines. The filter below carries the
    // same choices as objects, for the transaction queries.
    QStringList classKeys;
    QStringList payeeKeys;
    QStringList categoryKeys;
    TransactionFilter filter;

    // Without a store or its settings the key lists stay empty, which restricts nothing.
    explicit ReportSelection(BaseProvider* store)
    {
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        if (!settings)
            return;
        // Each list is read once into a local, so the keys for the plan lines and the filter for
        // the transactions come from the same reading.
        const auto classes = settings->reportsClassType();
        const auto payees = settings->reportsPayee();
        const auto categories = settings->reportsCategory();
        classKeys = keysOf(classes);
        payeeKeys = keysOf(payees);
        categoryKeys = keysOf(categories);
        filter.classTypes = classes.value_or(QList<std::shared_ptr<ClassType>>());
        filter.payees = payees.value_or(QList<std::shared_ptr<Payee>>());
        filter.categories = categories.value_or(QList<std::shared_ptr<Categories>>());
        filter.transactionTypes =
            settings->reportsTransactionType().value_or(QList<std::shared_ptr<TransactionType>>());
        filter.accounts = settings->reportsCashFlow().value_or(QList<std::shared_ptr<Balance>>());
        filter.clearedTransaction = settings->reportsClearedType();
    }

    // Whether the line is within the lists, for when they are too long to bind.
    [[nodiscard]] bool contains(const PlanItem& line) const
    {
        // An empty list lets every key through, as the SQL does when keyCondition() adds nothing.
        const auto within = [](const QStringList& keys, const QString& key) {
            return keys.isEmpty() || keys.contains(key);
        };
        return within(classKeys, keyOrEmpty(line.classType())) &&
               within(payeeKeys, keyOrEmpty(line.payee())) &&
               within(categoryKeys, line.parentPrimaryKey());
    }
};

// Runs the query over `planItem` and maps each row through the plan-line logic; rows whose rule
// is gone map to nothing and are skipped. nullopt when the query could not be read. A query asked
// at every fill passes its kept statement: preparing it again costs more than reading its rows.
std::optional<PlanItemList> readPlanItems(BaseProvider* store, PlanItemLogic* lines,
                                          const QByteArray& sql, const QList<SqlValue>& values,
                                          qsizetype limit, CachedStatement* kept = nullptr)
{
    if (store == nullptr || lines == nullptr)
        return std::nullopt;
    // Either the kept statement is borrowed for the length of this call, or a new one is prepared
    // and owned here. The reference below points into one of the two, so both are declared before
    // it and live until the rows are read.
    std::optional<CachedStatement::Use> use;
    Statement own;
    if (kept != nullptr)
        use.emplace(kept->use(*store, sql));
    else
        own = store->prepareStatement(sql);
    Statement& statement = use ? use->statement() : own;
    if (!statement)
        return std::nullopt;
    bindAll(statement.get(), values);
    PlanItemList found;
    int step = SQLITE_ROW;
    // The limit counts mapped lines, not rows: with a limit of 1, a first row that maps to nothing
    // is passed over and the next one is tried. A limit of 0 reads to the end.
    while ((limit <= 0 || found.size() < limit) &&
           (step = store->sqlite3_step(statement)) == SQLITE_ROW) {
        if (auto line =
                std::dynamic_pointer_cast<PlanItem>(lines->getObjectWithStatement(statement, true)))
            found.append(std::move(line));
    }
    // Stopping at the limit leaves step at SQLITE_ROW from the last row read, which is as good an
    // end as SQLITE_DONE. Any other code means the list is incomplete, so it is not returned as if
    // it were whole.
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return std::nullopt;
    return found;
}

// The plan lines of the window within the selection (of one flow when isIncome is set), by
// begin. Lists too long to bind are applied to the rows read instead.
std::optional<PlanItemList> reportPlanItems(BaseProvider* store, PlanItemLogic* lines,
                                            const ReportSelection& selection,
                                            const QDateTime& begin, const QDateTime& end,
                                            std::optional<bool> isIncome)
{
    // From here on values and SQL grow together in one order: window, flow, classes, payees,
    // categories. Moving a condition means moving its values too.
    QList<SqlValue> values = overlapValues(begin, end);
    QByteArray sql = QByteArray("SELECT * FROM `planItem` WHERE ") + kOverlap;
    if (isIncome) {
        sql += " AND `isIncome` = ?";
        values.append(qint64(*isIncome ? 1 : 0));
    }
    // The lists are bound all together or not at all. With the flow set, four values are taken
    // already, so up to 986 keys in the three lists still fit; one more sends all three to the
    // check in memory.
    const bool bindLists = selection.classKeys.size() + selection.payeeKeys.size() +
                               selection.categoryKeys.size() + values.size() <=
                           kMaxBoundValues;
    if (bindLists) {
        sql += keyCondition("classTypePrimaryKey", selection.classKeys, values);
        sql += keyCondition("payeePrimaryKey", selection.payeeKeys, values);
        sql += keyCondition("parentPrimaryKey", selection.categoryKeys, values);
    }
    sql += " ORDER BY `beginDate` ASC";
    auto found = readPlanItems(store, lines, sql, values, 0);
    // These rows were selected by window and flow alone, so the three lists still have to be
    // applied. Removing entries keeps the order by begin.
    if (found && !bindLists)
        found->removeIf([&selection](const std::shared_ptr<PlanItem>& line) {
            return !selection.contains(*line);
        });
    return found;
}

// Whether rows of the type count in the report's flow: transfers move money within the books.
bool isReportFlowType(const TransactionType& type, bool isIncome)
{
    return type.isIncome() == isIncome && type.identifier() != TransactionType::Transfer;
}

// The selection of the registered and imported rows of the window, of the flow's types only: the
// other flow's rows would be read only to be passed over. nullopt when no type is left.
std::optional<TransactionFilter> reportFactFilter(BaseProvider& store,
                                                  const ReportSelection& selection,
                                                  const QDateTime& begin, const QDateTime& end,
                                                  bool isIncome)
{
    // A copy of the chosen filter: the selection also serves the plan lines and must stay
    // unchanged while classes, window and types are set here.
    TransactionFilter filter = selection.filter;
    filter.classes = {Transaction::Registered, Transaction::Imported};
    filter.from = begin;
    filter.to = end;
    filter.showSystemTransaction = false;
    // Without the type logic the types stay as chosen; reportBudgetRows() tests the flow of each
    // built row again.
    if (auto* types = store.logicFor<TransactionTypeLogic, TransactionType>()) {
        // The chosen types, or every stored type, narrowed to the flow; a choice with none of
        // the flow's types leaves nothing to read.
        const QList<std::shared_ptr<TransactionType>> offered =
            filter.transactionTypes.isEmpty() ? types->getArrayWithSystemTransaction()
                                              : filter.transactionTypes;
        QList<std::shared_ptr<TransactionType>> flowTypes;
        for (const auto& type : offered) {
            if (type && isReportFlowType(*type, isIncome))
                flowTypes.append(type);
        }
        // An empty list cannot be handed on, because an empty choice stands for every type, as the
        // fallback above shows. The missing filter tells the callers that there is nothing to
        // read.
        if (flowTypes.isEmpty())
            return std::nullopt;
        filter.transactionTypes = flowTypes;
    }
    return filter;
}

// Builds complete transactions, for the report whose entries keep them. A missing logic and a flow
// without types both give an empty list.
TransactionLogic::TransactionList reportFactRows(BaseProvider& store,
                                                 const ReportSelection& selection,
                                                 const QDateTime& begin, const QDateTime& end,
                                                 bool isIncome)
{
    auto* transactions = store.logicFor<TransactionLogic, Transaction>();
    const auto filter = reportFactFilter(store, selection, begin, end, isIncome);
    if (transactions == nullptr || !filter)
        return {};
    return transactions->getTransactionArrayOfTypes(*filter);
}

// What the report sums of one registered row, read from its columns alone.
struct ReportFactRow
{
    // Null when the row names no category or the category cannot be found; the caller then counts
    // the amount as uncategorized.
    std::shared_ptr<Categories> category;
    CategoryLogic::ReportFact fact;
};

// The rows reportFactRows() answers, in its order (newest first, equal dates by key), without
// building them: every row of a long window built with its rule costs seconds, where its amount
// and keys are all the sums need. Referenced objects are found as a built row finds them, each
// key once.
std::optional<QList<ReportFactRow>>
reportFactAmounts(BaseProvider& store, CategoryLogic& categories, const ReportSelection& selection,
                  const QDateTime& begin, const QDateTime& end, bool isIncome)
{
    auto* transactions = store.logicFor<TransactionLogic, Transaction>();
    auto* types = store.logicFor<TransactionTypeLogic, TransactionType>();
    auto* accounts = store.logicFor<BalanceLogic, Balance>();
    if (transactions == nullptr || types == nullptr || accounts == nullptr)
        return std::nullopt;
    const auto filter = reportFactFilter(store, selection, begin, end, isIncome);
    // No type of the flow is left, so there is nothing to sum. This is a valid empty answer,
    // unlike the nullopt of a read that could not be made.
    if (!filter)
        return QList<ReportFactRow>();
    Statement statement = transactions->statementTransactionArrayOfTypes(*filter, 0, 0, false);
    if (!statement)
        return std::nullopt;
    sqlite3_stmt* row = statement.get();
    // Gives the index of a result column by its name, or -1. The indices are looked up once before
    // the rows are stepped, so the order of the columns in the query does not matter.
    const auto column = [row](const char* name) {
        for (int i = 0; i < sqlite3_column_count(row); ++i) {
            if (qstrcmp(sqlite3_column_name(row, i), name) == 0)
                return i;
        }
        return -1;
    };
    const int keyColumn = column("primaryKey");
    const int sumColumn = column("sum");
    const int dateColumn = column("date");
    const int typeColumn = column("transactionTypePrimaryKey");
    const int accountColumn = column("cashFlowPrimaryKey");
    const int categoryColumn = column("categoryPrimaryKey");
    const int payeeColumn = column("payeePrimaryKey");
    const int classColumn = column("classTypePrimaryKey");
    // A single missing column makes the minimum -1. Giving up here keeps an invalid index from
    // reaching the column functions in the loop.
    if (std::min({keyColumn, sumColumn, dateColumn, typeColumn, accountColumn, categoryColumn,
                  payeeColumn, classColumn}) < 0)
        return std::nullopt;
    // The column's text as stored, for a look-up that copies nothing.
    const auto bytes = [row](int at) {
        // The text is asked for before its length: SQLite may convert the value to UTF-8 first,
        // and the byte count then belongs to that text. The array only points into SQLite's
        // buffer, which is valid until the next step, so anything kept longer has to be copied. A
        // NULL column gives an empty array.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, at));
        return text != nullptr ? QByteArray::fromRawData(text, sqlite3_column_bytes(row, at))
                               : QByteArray();
    };
    // What each distinct key stands for, found once.
    const auto remembered = [](auto& known, const QByteArray& key, const auto& find) {
        auto found = known.constFind(key);
        // The result of find is stored even when it is null, so a key that leads nowhere is looked
        // up once and not again for every row that carries it.
        if (found == known.constEnd()) {
            // Kept beyond the row: a deep copy of the column's bytes.
            const QByteArray kept(key.constData(), key.size());
            found = known.insert(kept, find(QString::fromUtf8(kept)));
        }
        // Returned by value, since a later insertion may rehash the table and move its entries.
        return *found;
    };
    // One table for each kind of look-up, living as long as this call. textOf serves payees and
    // classes alike, as it only turns key bytes into a QString, and equal keys then share their
    // text.
    QHash<QByteArray, std::shared_ptr<TransactionType>> typeOf;
    QHash<QByteArray, double> rateOfAccount;
    QHash<QByteArray, std::shared_ptr<Categories>> categoryOf;
    QHash<QByteArray, QString> textOf;
    const auto services = ProfileServices::current();
    // Stands in for the currency of a row whose account key is empty or unknown. If there are no
    // current services it is null, and rateOf() gives 1.
    const std::shared_ptr<Currency> noAccountCurrency =
        services ? services->defaultCurrency() : nullptr;
    const auto asText = [](const QString& key) { return key; };

    struct Read
    {
        // What the ordering below needs beside the row itself: the date as whole seconds, the
        // key's own bytes and whether these are plain ASCII.
        double at = 0;
        QByteArray key;
        bool ascii = true;
        ReportFactRow row;
    };
    std::vector<Read> read;
    int step = SQLITE_ROW;
    while ((step = store.sqlite3_step(statement)) == SQLITE_ROW) {
        const QByteArray key = bytes(keyColumn);
        // Rows without a key are left out; the order made below counts on each row having a key of
        // its own.
        if (key.isEmpty())
            continue;
        const auto type = remembered(typeOf, bytes(typeColumn), [&](const QString& typeKey) {
            return typeKey.isEmpty()
                       ? nullptr
                       : std::dynamic_pointer_cast<TransactionType>(types->getObject(typeKey));
        });
        // The statement is already narrowed to the flow's types. This test also drops a row whose
        // type cannot be found.
        if (!type || !isReportFlowType(*type, isIncome))
            continue;
        Read entry;
        const double sum = sqlite3_column_double(row, sumColumn);
        // The sum of a system type is taken as it is. Any other sum is in the currency of its
        // account and is divided by that rate: 300 at a rate of 1.5 counts as 200.
        if (type->isSystemTransactionType()) {
            entry.row.fact.amount = sum;
        } else {
            const double rate =
                remembered(rateOfAccount, bytes(accountColumn), [&](const QString& accountKey) {
                    const auto account =
                        accountKey.isEmpty()
                            ? nullptr
                            : std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey));
                    return rateOf(account ? account->currency() : noAccountCurrency);
                });
            entry.row.fact.amount = sum / rate;
        }
        entry.row.category =
            remembered(categoryOf, bytes(categoryColumn), [&](const QString& categoryKey) {
                return categoryKey.isEmpty() ? nullptr
                                             : std::dynamic_pointer_cast<Categories>(
                                                   categories.getObject(categoryKey));
            });
        entry.row.fact.payeeKey = remembered(textOf, bytes(payeeColumn), asText);
        entry.row.fact.classKey = remembered(textOf, bytes(classColumn), asText);
        // A built row's date is whole seconds, none for 0 or a value out of range.
        const double stored = sqlite3_column_double(row, dateColumn);
        const double whole = std::isfinite(stored) ? std::floor(stored) : 0;
        // Rounding goes down, so 1700000000.75 becomes 1700000000 and -0.5 becomes -1. NaN,
        // infinity and values beyond 1e14 in either direction become 0 and sort with the rows that
        // have no date.
        entry.at = stored != 0 && whole <= 1e14 && whole >= -1e14 ? whole : 0;
        // A deep copy, because the view that bytes() gave ends with the next step while the key is
        // needed until the sort.
        entry.key = QByteArray(key.constData(), key.size());
        entry.ascii = std::all_of(key.cbegin(), key.cend(), [](char c) { return uchar(c) < 0x80; });
        read.push_back(std::move(entry));
    }
    // The loop ends at any code but SQLITE_ROW. Only SQLITE_DONE means that all rows were seen;
    // sums over a part of them would look like real ones.
    if (step != SQLITE_DONE)
        return std::nullopt;
    // Newest first, equal dates by key as text; keys are unique, so the order is total.
    std::vector<qsizetype> order(read.size());
    // Positions are sorted instead of the entries, so a swap moves one number and not a key with
    // its shared pointers.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&read](qsizetype a, qsizetype b) {
        const Read& x = read[size_t(a)];
        const Read& y = read[size_t(b)];
        if (x.at != y.at)
            return x.at > y.at;
        // For ASCII the order of the bytes is the order of the text, which saves two conversions
        // per comparison. With other characters UTF-8 and UTF-16 can order differently, so those
        // keys are compared as QString.
        if (x.ascii && y.ascii)
            return x.key < y.key;
        return QString::fromUtf8(x.key) < QString::fromUtf8(y.key);
    });
    QList<ReportFactRow> rows;
    rows.reserve(qsizetype(read.size()));
    // Each position occurs once in the order, so each row can be moved out instead of copied.
    for (const qsizetype i : order)
        rows.append(std::move(read[size_t(i)].row));
    return rows;
}

} // namespace

// Plan-line operations

PlanItemLogic* CategoryLogic::planItemLogic() const
{
    // Null when there is no provider or it offers no such logic. readPlanItems() answers nullopt
    // for a null logic, so only callers that use the pointer themselves have to test it.
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<PlanItemLogic, PlanItem>() : nullptr;
}

namespace {

// The lines without a category stand for a whole flow each, so the pseudo-category of one flow
// must never reach the other flow's line.
QByteArray wholeFlowCondition(const Categories& category, QList<SqlValue>& values)
{
    // A key identifies the category by itself, so the flow is tested for the empty key alone. The
    // value is appended here, which is why the returned text has to follow directly after the
    // parameters already in the SQL.
    if (!category.primaryKey().isEmpty())
        return {};
    values.append(qint64(category.flowType() == Categories::kIncome ? 1 : 0));
    return " AND `isIncome` = ?";
}

QString firstLineKey(const QString& categoryKey, bool isIncome)
{
    // One map entry for each category and flow. The lines without a category get the keys "#1" for
    // income and "#0" for expense, so the two flows stay apart there too.
    return categoryKey + (isIncome ? QStringLiteral("#1") : QStringLiteral("#0"));
}

} // namespace

// Gives the earliest plan line of the category in its own flow. While a computation has the first
// lines preloaded, the map alone answers: a category that is not in it gets null without a query.
// Otherwise one query is made per call.
std::shared_ptr<PlanItem>
CategoryLogic::firstPlanItemForCategory(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return nullptr;
    {
        // The lock covers the look-up alone and is released before the query below, which does not
        // touch the map.
        const std::lock_guard lock(m_firstLinesMutex);
        if (m_firstLines)
            return m_firstLines->value(
                firstLineKey(category->primaryKey(), category->flowType() == Categories::kIncome));
    }
    return guarded("firstPlanItemForCategory", std::shared_ptr<PlanItem>(), [&] {
        const auto lines = readPlanItems(
            provider(), planItemLogic(),
            "SELECT * FROM `planItem` WHERE IFNULL(`parentPrimaryKey`, '') = ? AND "
            "`isIncome` = ? ORDER BY `beginDate` ASC",
            {category->primaryKey(), qint64(category->flowType() == Categories::kIncome ? 1 : 0)},
            1);
        return lines && !lines->isEmpty() ? lines->first() : nullptr;
    });
}

// Always asks the database, as the preloaded map holds only the earliest lines. The flow is tested
// for the pseudo-category alone; a category with a key is found by that key in either flow.
std::shared_ptr<PlanItem>
CategoryLogic::lastPlanItemForCategory(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return nullptr;
    return guarded("lastPlanItemForCategory", std::shared_ptr<PlanItem>(), [&] {
        QList<SqlValue> values{category->primaryKey()};
        const QByteArray sql = "SELECT * FROM `planItem` WHERE IFNULL(`parentPrimaryKey`, '') = ?" +
                               wholeFlowCondition(*category, values) + " ORDER BY `beginDate` DESC";
        const auto lines = readPlanItems(provider(), planItemLogic(), sql, values, 1);
        return lines && !lines->isEmpty() ? lines->first() : nullptr;
    });
}

// Does the work of the public delete methods. The matching lines are read completely first and
// then deleted one by one through the plan-line logic, inside one transaction. An invalid from
// sets no lower bound. A null category or no matching line is a success with nothing done; a
// failed read or delete gives false.
bool CategoryLogic::deletePlanItems(const QDateTime& from,
                                    const std::shared_ptr<Categories>& category, bool editSync,
                                    const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    if (!category)
        return true;
    PlanItemLogic* lines = planItemLogic();
    if (lines == nullptr)
        return false;
    QList<SqlValue> values{category->primaryKey()};
    QByteArray sql = "SELECT * FROM `planItem` WHERE IFNULL(`parentPrimaryKey`, '') = ?" +
                     wholeFlowCondition(*category, values);
    // Only the begin is compared, so a line that began before the date stays even when it runs on
    // past it.
    if (from.isValid()) {
        sql += " AND `beginDate` >= ?";
        values.append(wholeSeconds(from));
    }
    const auto found = readPlanItems(provider(), lines, sql, values, 0);
    if (!found)
        return false;
    // Answered before the transaction is begun, so a deletion with nothing to delete opens none
    // and calls no perform().
    if (found->isEmpty())
        return true;
    // All of the category's lines go, or none: a half-deleted budget would be carved wrongly.
    if (!beginTransaction())
        return false;
    for (const auto& line : *found) {
        // The first line that cannot be deleted ends the loop, and the rollback brings back those
        // deleted before it.
        if (!lines->deleteObject(line, editSync, syncFromICloud, false, sendICloud)) {
            rollbackTransaction();
            return false;
        }
    }
    if (!commitTransaction())
        return false;
    // Called once for the whole deletion and only after the commit has succeeded, first for the
    // plan lines and then for the categories.
    if (perform) {
        lines->perform();
        this->perform();
    }
    return true;
}

bool CategoryLogic::deleteAllPlanItemsFrom(const QDateTime& date,
                                           const std::shared_ptr<Categories>& category,
                                           bool editSync, const SyncPtr& syncFromICloud,
                                           bool perform, bool sendICloud)
{
    // No date would delete every line; that is what deleteAllPlanItems() is for.
    if (!date.isValid())
        return false;
    return guarded("deleteAllPlanItemsFrom", false, [&] {
        return deletePlanItems(date, category, editSync, syncFromICloud, perform, sendICloud);
    });
}

bool CategoryLogic::deleteAllPlanItems(const std::shared_ptr<Categories>& category, bool editSync,
                                       const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    return guarded("deleteAllPlanItems", false, [&] {
        return deletePlanItems(QDateTime(), category, editSync, syncFromICloud, perform,
                               sendICloud);
    });
}

bool CategoryLogic::deleteAllPlanItems(const std::shared_ptr<Categories>& category)
{
    return deleteAllPlanItems(category, true, SyncPtr(), true, true);
}

// Budget period and its rows

void CategoryLogic::setBudgetPeriod(const QDateTime& begin, const QDateTime& end)
{
    // Let go of after the lock: the last reference to a row may go with it.
    CategoryList released;
    QMutexLocker lock(&listMutex());
    // Setting the same period again changes nothing: the computed rows stay and the generation
    // does not move.
    if (m_beginBudgetDate == begin && m_endBudgetDate == end)
        return;
    m_beginBudgetDate = begin;
    m_endBudgetDate = end;
    // Another period changes no data: the first lines stay, and the rows shown so far are kept
    // until the next are computed, as the screen keeps them, so the categories, lines and rules
    // they hold are found in memory instead of being read again.
    CategoryList shown;
    for (const auto* rows : {&m_arrayIncomeBudgetOfPeriod, &m_arrayExpenseBudgetOfPeriod}) {
        if (*rows)
            shown += **rows;
    }
    // If no rows were computed for the old period, the ones kept earlier stay, so two changes in
    // quick succession do not lose them. Otherwise the older rows move to released, which was
    // declared before the lock and is therefore destroyed after the lock is let go.
    if (!shown.isEmpty())
        released = std::exchange(m_previousBudgetRows, std::move(shown));
    m_arrayIncomeBudgetOfPeriod.reset();
    m_arrayExpenseBudgetOfPeriod.reset();
    // Tells a computation still running for the old period that its rows must not be cached;
    // budgetRowsOfPeriod() compares this number before it stores them.
    ++m_budgetGeneration;
}

QDateTime CategoryLogic::beginBudgetDate() const
{
    // The date is copied under the lock, as setBudgetPeriod() may be replacing it on another
    // thread.
    QMutexLocker lock(&listMutex());
    return m_beginBudgetDate;
}

QDateTime CategoryLogic::endBudgetDate() const
{
    QMutexLocker lock(&listMutex());
    return m_endBudgetDate;
}

std::optional<CategoryLogic::CategoryList> CategoryLogic::arrayIncomeBudgetOfPeriod()
{
    return budgetRowsOfPeriod(true);
}

std::optional<CategoryLogic::CategoryList> CategoryLogic::arrayExpenseBudgetOfPeriod()
{
    return budgetRowsOfPeriod(false);
}

// Answers the cached rows of a flow, or computes them and caches them if the period has not
// changed meanwhile. nullopt means that no valid period is set; an empty list is a computed answer
// and is cached like any other.
std::optional<CategoryLogic::CategoryList> CategoryLogic::budgetRowsOfPeriod(bool isIncome)
{
    // Only the choice of the member is made without the lock; its content is read and written
    // under it.
    auto& rows = isIncome ? m_arrayIncomeBudgetOfPeriod : m_arrayExpenseBudgetOfPeriod;
    QDateTime begin;
    QDateTime end;
    quint64 generation = 0;
    {
        QMutexLocker lock(&listMutex());
        if (rows)
            return rows;
        if (!m_beginBudgetDate.isValid() || !m_endBudgetDate.isValid())
            return std::nullopt;
        // The period and the generation are copied under one lock, so the number belongs to
        // exactly these dates when it is compared at the end.
        begin = m_beginBudgetDate;
        end = m_endBudgetDate;
        generation = m_budgetGeneration;
    }
    // Computed without the list lock: reading lines and categories goes through the provider's
    // registry, which is locked before any logic's lists.
    CategoryList computed = getBudgetArrayForPeriodFrom(begin, end, isIncome, true);
    QMutexLocker lock(&listMutex());
    // Another call may have stored rows while this one was computing. Those win, even if they
    // belong to a newer period, because they are the current ones.
    if (rows)
        return rows;
    // Dropped meanwhile: the rows may already be stale, so they answer this call only.
    if (generation == m_budgetGeneration)
        rows = computed;
    return computed;
}

// The steps build on each other. Listing decides the rows and empties their sub-items, the batch
// reads the amounts for all of them, the fill writes the sums into each category's info, and only
// then can sub-items and rows be sorted by these sums. showNotPlanBudget also admits categories
// that have transactions but no plan line.
CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriodFrom(const QDateTime& begin,
                                                                       const QDateTime& end,
                                                                       bool isIncome,
                                                                       bool showNotPlanBudget)
{
    return guarded("getBudgetArrayForPeriodFrom", CategoryList(), [&] {
        // Held from listing to sorting, since the category infos and the batch are shared by all
        // computations. The methods called below lock it again on the same thread, so it has to be
        // a recursive mutex.
        const std::lock_guard fill(m_budgetFillMutex);
        // Drops the preloaded first lines on every way out, exceptions included, but only if this
        // call set them. Otherwise they either do not exist or belong to a computation further out
        // that still needs them.
        struct FinishFirstLines
        {
            CategoryLogic& logic;
            bool loaded;
            ~FinishFirstLines()
            {
                if (loaded)
                    logic.finishReportRows();
            }
        } firstLines{*this, preloadFirstLines()};
        const CategoryList list =
            getListBudgetArrayForPeriodFrom(begin, end, isIncome, showNotPlanBudget);
        // The batch is valid for this period and flow only, so it is dropped as soon as the rows
        // are done, also when an exception ends the fill. If it cannot be loaded, m_budgetBatch
        // stays empty and the fill reads each category with its own queries.
        struct DropBatch
        {
            std::optional<BudgetBatch>& batch;
            ~DropBatch() { batch.reset(); }
        } dropBatch{m_budgetBatch};
        (void)loadBudgetBatch(begin, end, isIncome);
        fillListBudgetArray(list, begin, end);
        for (const auto& category : list) {
            // Sub-items are held in two lists, one for planned categories only and one for all.
            // Just the list that this call has filled is sorted and stored back.
            const auto info = category->budgetInfoFrom(begin, end);
            if (showNotPlanBudget)
                info->setSubItems(sortCategoryArray(info->subItems(), begin, end));
            else
                info->setSubItemsOnlyPlan(sortCategoryArray(info->subItemsOnlyPlan(), begin, end));
        }
        return sortCategoryArray(list, begin, end);
    });
}

// Gathers the keys of the categories with a plan line in the window and, if wanted, of those with
// transactions in it, then folds subcategories into their parents. Sums are not touched here;
// fillListBudgetArray() writes them afterwards.
CategoryLogic::CategoryList CategoryLogic::getListBudgetArrayForPeriodFrom(const QDateTime& begin,
                                                                           const QDateTime& end,
                                                                           bool isIncome,
                                                                           bool showNotPlanBudget)
{
    BaseProvider* store = provider();
    if (store == nullptr || !begin.isValid() || !end.isValid())
        return {};
    const std::lock_guard fill(m_budgetFillMutex);
    // A line that begins on the last day still makes its category a row.
    const QDateTime lastSecond = periodmethods::endDayDate(end);
    std::shared_ptr<Categories> unCategorized;
    CategoryList list;
    // The keys listed so far: a category is listed once, found by its key, without scanning the
    // list for every key read.
    QSet<QString> listedKeys;
    // Turns a key into a row. An empty key and a key whose category cannot be found both lead to
    // the flow's pseudo-category, which is fetched when first needed and, like the others, listed
    // once.
    const auto addKey = [&](const QString& key) {
        std::shared_ptr<Categories> category = key.isEmpty() ? nullptr : asCategory(getObject(key));
        if (!category) {
            if (!unCategorized)
                unCategorized =
                    unCategorizedCategory(isIncome ? Categories::kIncome : Categories::kExpense);
            category = unCategorized;
        }
        if (!category) {
            if (!containsKey(list, category))
                list.append(category);
            return;
        }
        const QString listedKey = category->primaryKey();
        if (!listedKeys.contains(listedKey)) {
            listedKeys.insert(listedKey);
            list.append(category);
        }
    };
    // Reads the first column of all rows before any key is used. The borrowed statement is given
    // back on return, so it is no longer in use when addKey() looks up the categories.
    const auto readKeys = [&](CachedStatement& kept, const QByteArray& sql,
                              const QList<SqlValue>& values) {
        QStringList keys;
        CachedStatement::Use use = kept.use(*store, sql);
        Statement& statement = use.statement();
        if (!statement)
            return keys;
        bindAll(statement.get(), values);
        while (store->sqlite3_step(statement) == SQLITE_ROW)
            keys.append(sqliteColumnString(statement.get(), 0, store->database()));
        return keys;
    };

    // The flow's placeholder stands before those of the overlap in the SQL, so its value goes
    // first.
    QList<SqlValue> lineValues{qint64(isIncome ? 1 : 0)};
    lineValues += overlapValues(begin, lastSecond);
    const QStringList lineKeys =
        readKeys(m_budgetStatements.lineKeys,
                 QByteArray("SELECT IFNULL(`parentPrimaryKey`, '') AS `key` FROM `planItem` "
                            "WHERE `isIncome` = ? AND ") +
                     kOverlap + " GROUP BY `key` ORDER BY MIN(`beginDate`) ASC",
                 lineValues);
    for (const QString& key : lineKeys)
        addKey(key);

    // The keys from transactions come after those from plan lines. A category that has both keeps
    // the place its plan line gave it.
    if (showNotPlanBudget) {
        // Each flow has three types because the IN list below has three placeholders. Another
        // number of types needs another SQL text, here and in loadBudgetBatch().
        const QList<qint32> identifiers =
            isIncome ? QList<qint32>{TransactionType::Income, TransactionType::AssetSale,
                                     TransactionType::Borrowing}
                     : QList<qint32>{TransactionType::Expense, TransactionType::AssetPurchase,
                                     TransactionType::Repayment};
        // Seven values in the order of the placeholders: begin and end, the three types, then the
        // two transaction classes.
        QList<SqlValue> values{wholeSeconds(begin), wholeSeconds(lastSecond)};
        for (qint32 identifier : identifiers)
            values.append(TransactionType::primaryKeyForIndentifier(identifier));
        values.append(qint64(Transaction::Registered));
        values.append(qint64(Transaction::Imported));
        const QStringList keys = readKeys(
            m_budgetStatements.factKeys,
            "SELECT IFNULL(`categoryPrimaryKey`, '') AS `key` FROM `transactions` "
            "WHERE `isDeleted` = 0 AND `date` >= ? AND `date` <= ? "
            "AND `transactionTypePrimaryKey` IN (?, ?, ?) AND `transactionClassType` IN (?, ?) "
            "GROUP BY `key` ORDER BY MIN(`date`) ASC",
            values);
        for (const QString& key : keys)
            addKey(key);
    }

    const CategoryList result =
        arrayCategoryWithoutSubCategoryWithArray(list, begin, end, !showNotPlanBudget);
    // Every row and subcategory asks for its subcategories below; on a cold pass they come in
    // one statement.
    preloadChildren(result);

    // The sums divide by the rates; read them as stored now.
    if (auto* currencies = store->logicFor<CurrencyLogic, Currency>()) {
        QList<std::shared_ptr<Currency>> reloaded;
        const auto reload = [&](const std::shared_ptr<Categories>& category) {
            for (const auto& currency : {category->actualCurrency(), category->currency()}) {
                // Compared by object, so a currency that many categories share is reloaded once in
                // this pass.
                if (currency && !reloaded.contains(currency)) {
                    currencies->reloadObject(currency);
                    reloaded.append(currency);
                }
            }
        };
        for (const auto& category : result) {
            reload(category);
            // The subcategories' currencies are needed as well, because fillFamily() divides each
            // child's sum by the child's own rate.
            for (const auto& child : childrenOf(category))
                reload(child);
        }
    }
    return result;
}

// Folds a flat list into top-level rows. A category without a parent is a row itself; any other
// becomes a sub-item of its parent, which gets a row even if it is not in the list. Given Fuel
// (under Car), Food and Car, the result is Car, with Fuel as its sub-item, and Food: rows stand in
// the order in which they are first met.
CategoryLogic::CategoryList CategoryLogic::arrayCategoryWithoutSubCategoryWithArray(
    const CategoryList& categories, const QDateTime& begin, const QDateTime& end, bool onlyPlan)
{
    const std::lock_guard fill(m_budgetFillMutex);
    CategoryList result;
    // A row's sub-items are refilled from scratch once per call, so a second computation of the
    // same period does not list a subcategory twice.
    const auto addRow = [&](const std::shared_ptr<Categories>& row) {
        // A row met again must return here, or the sub-items added to it since would be emptied.
        if (containsKey(result, row))
            return;
        result.append(row);
        const auto info = row->budgetInfoFrom(begin, end);
        if (onlyPlan)
            info->setSubItemsOnlyPlan({});
        else
            info->setSubItems({});
    };
    for (const auto& category : categories) {
        if (!category)
            continue;
        const auto parent = parentOf(category);
        if (!parent) {
            addRow(category);
            continue;
        }
        // The parent comes first: its first addRow() empties the sub-item list, which would
        // otherwise lose the category appended below.
        addRow(parent);
        const auto info = parent->budgetInfoFrom(begin, end);
        if (onlyPlan) {
            if (!containsKey(info->subItemsOnlyPlan(), category))
                info->appendSubItemOnlyPlan(category);
        } else if (!containsKey(info->subItems(), category)) {
            info->appendSubItem(category);
        }
    }
    return result;
}

void CategoryLogic::fillListBudgetArray(const CategoryList& categories, const QDateTime& begin,
                                        const QDateTime& end)
{
    const std::lock_guard fill(m_budgetFillMutex);
    for (const auto& category : categories) {
        fillPlan(category, begin, end);
        fillFact(category, begin, end);
    }
}

// Refills the infos of the given categories in place and hands the same list back, neither folded
// nor sorted.
CategoryLogic::CategoryList CategoryLogic::getBudgetArrayForPeriod(const CategoryList& categories,
                                                                   const QDateTime& begin,
                                                                   const QDateTime& end)
{
    fillListBudgetArray(categories, begin, end);
    return categories;
}

void CategoryLogic::fillPlan(const std::shared_ptr<Categories>& category, const QDateTime& from,
                             const QDateTime& to)
{
    fillFamily(category, from, to, true);
}

// Shared by plan and fact. A category without children is filled from its own lines or
// transactions; one with children is cleared and receives the sum of theirs, converted into its
// own currency.
void CategoryLogic::fillFamily(const std::shared_ptr<Categories>& category, const QDateTime& from,
                               const QDateTime& to, bool plan)
{
    if (!category)
        return;
    const std::lock_guard fill(m_budgetFillMutex);
    const auto fillLeaf = [&](const std::shared_ptr<Categories>& leaf) {
        if (plan)
            fillSubItemPlan(leaf, from, to);
        else
            fillSubItemFact(leaf, from, to);
    };
    // A local list, so adding the hidden child below does not make it one of the category's
    // visible children.
    CategoryList children = childrenOf(category);
    const auto info = category->budgetInfoFrom(from, to);
    // Either branch resets the sum before the loop below adds to it. For a category with no
    // children but a hidden one, the hidden amount is thus added to a freshly read sum, however
    // often this runs.
    if (children.isEmpty())
        fillLeaf(category);
    else if (plan)
        info->clearPlan();
    else
        info->clearFact();
    // Older data files the category's own amounts under a hidden child; they are the category's,
    // whether or not it has visible children.
    if (const auto hidden = category->hiddenItem(); hidden && !containsKey(children, hidden))
        children.append(hidden);
    // Only leaves carry amounts; a parent shows its children's in its own currency.
    const double rate = rateOf(category->actualCurrency());
    for (const auto& child : std::as_const(children)) {
        fillLeaf(child);
        const auto childInfo = child->budgetInfoFrom(from, to);
        // Dividing by the child's rate gives the amount in base units, and multiplying by the
        // parent's rate brings it into the parent's currency. A child's 300 at a rate of 1.5 is
        // 200 in base units and becomes 400 for a parent with a rate of 2.
        const double amount = (plan ? childInfo->planSum() : childInfo->factSum()) /
                              rateOf(child->actualCurrency()) * rate;
        if (plan)
            info->addPlanSum(amount);
        else
            info->addFactSum(amount);
    }
}

// Attaches the lines that overlap the period to the category's info and adds up what each line
// answers for the period. The plan is cleared first, so filling twice does not count twice. If the
// dates are invalid or the lines cannot be read, it stays cleared.
void CategoryLogic::fillSubItemPlan(const std::shared_ptr<Categories>& category,
                                    const QDateTime& from, const QDateTime& to)
{
    if (!category)
        return;
    const std::lock_guard fill(m_budgetFillMutex);
    const auto info = category->budgetInfoFrom(from, to);
    info->clearPlan();
    if (!from.isValid() || !to.isValid())
        return;
    // The batch is used only if it was loaded for exactly this period and flow. A category it does
    // not hold has no lines in the window: value() gives an empty list, and no query is made.
    if (m_budgetBatch && m_budgetBatch->from == from && m_budgetBatch->to == to &&
        m_budgetBatch->isIncome == (category->flowType() == Categories::kIncome)) {
        for (const auto& line : m_budgetBatch->lines.value(category->primaryKey())) {
            info->appendPlanItem(line);
            info->addPlanSum(line->sumForPeriodFrom(from, to));
        }
        return;
    }
    // The flow is tested even for a category with a key, as the batch query does, so both ways
    // select the same lines.
    QList<SqlValue> values{category->primaryKey(),
                           qint64(category->flowType() == Categories::kIncome ? 1 : 0)};
    values += overlapValues(from, to);
    const auto lines = readPlanItems(provider(), planItemLogic(),
                                     QByteArray("SELECT * FROM `planItem` WHERE "
                                                "IFNULL(`parentPrimaryKey`, '') = ? AND "
                                                "`isIncome` = ? AND ") +
                                         kOverlap + " ORDER BY `beginDate` ASC",
                                     values, 0);
    if (!lines)
        return;
    for (const auto& line : *lines) {
        info->appendPlanItem(line);
        info->addPlanSum(line->sumForPeriodFrom(from, to));
    }
}

void CategoryLogic::fillFact(const std::shared_ptr<Categories>& category, const QDateTime& from,
                             const QDateTime& to)
{
    fillFamily(category, from, to, false);
}

// Takes the sum from the batch if that covers the category and otherwise has the plan-line logic
// compute it. Without that logic the fact stays cleared.
void CategoryLogic::fillSubItemFact(const std::shared_ptr<Categories>& category,
                                    const QDateTime& from, const QDateTime& to)
{
    if (!category)
        return;
    const std::lock_guard fill(m_budgetFillMutex);
    const auto info = category->budgetInfoFrom(from, to);
    info->clearFact();
    if (batchCovers(*category, from, to)) {
        // Each entry of the batch is the sum for one account currency and is converted by itself.
        // With a target rate of 2, an entry of 300 at a rate of 1.5 adds 300 * 2 / 1.5 = 400.
        const double targetRate = rateOf(category->actualCurrency());
        double total = 0;
        for (const auto& [rate, sum] : m_budgetBatch->facts.value(category->primaryKey()))
            total += sum * targetRate / rate;
        info->setFactSum(total);
        return;
    }
    PlanItemLogic* lines = planItemLogic();
    if (lines == nullptr)
        return;
    info->setFactSum(lines->factSumForCategory(category, from, to, category->actualCurrency()));
}

// Reads the batch without locking, so the caller has to hold m_budgetFillMutex, as
// fillSubItemFact() does.
bool CategoryLogic::batchCovers(const Categories& leaf, const QDateTime& from,
                                const QDateTime& to) const
{
    // A category with subcategories sums theirs, which the batch does not group.
    return m_budgetBatch && m_budgetBatch->from == from && m_budgetBatch->to == to &&
           m_budgetBatch->isIncome == leaf.isIncome() && leaf.categoryArray().isEmpty();
}

// Reads the plan lines and the transaction sums of a whole flow in two statements instead of
// separate ones for each category. The result is built in a local and moved to m_budgetBatch only
// when both were read to the end, so a failed load leaves no batch, and the fill falls back to
// reading category by category.
bool CategoryLogic::loadBudgetBatch(const QDateTime& from, const QDateTime& to, bool isIncome)
{
    const std::lock_guard fill(m_budgetFillMutex);
    m_budgetBatch.reset();
    BaseProvider* store = provider();
    if (store == nullptr || !from.isValid() || !to.isValid())
        return false;
    BudgetBatch batch{from, to, isIncome, {}, {}};

    // The same window, flow and order as in the single query of fillSubItemPlan(), so a plan is
    // the same whichever way it is filled.
    QList<SqlValue> lineValues{qint64(isIncome ? 1 : 0)};
    lineValues += overlapValues(from, to);
    const auto lines =
        readPlanItems(store, planItemLogic(),
                      QByteArray("SELECT * FROM `planItem` WHERE `isIncome` = ? AND ") + kOverlap +
                          " ORDER BY `beginDate` ASC",
                      lineValues, 0, &m_budgetStatements.batchLines);
    if (!lines)
        return false;
    // Appending keeps the order by begin within each category. Lines without a category gather
    // under the empty key.
    for (const auto& line : *lines)
        batch.lines[line->parentPrimaryKey()].append(line);

    // The registered amounts of the flow's types up to the end of the last day, summed per
    // category and account currency; the inner joins leave out a transaction whose account or
    // account currency row is missing, as the sum of one category does.
    const QList<qint32> identifiers =
        isIncome ? QList<qint32>{TransactionType::Income, TransactionType::AssetSale,
                                 TransactionType::Borrowing}
                 : QList<qint32>{TransactionType::Expense, TransactionType::AssetPurchase,
                                 TransactionType::Repayment};
    // Again in the order of the placeholders: two classes, begin and end, then the three types
    // from the loop below.
    QList<SqlValue> values{qint64(Transaction::Registered), qint64(Transaction::Imported),
                           wholeSeconds(from), wholeSeconds(periodmethods::endDayDate(to))};
    for (qint32 identifier : identifiers)
        values.append(TransactionType::primaryKeyForIndentifier(identifier));
    // A category whose accounts use two currencies comes back as two rows, because sums in
    // different currencies cannot be added until each is converted by its own rate. The borrowed
    // statement has to stay in use until the last row is read, hence the local.
    CachedStatement::Use use = m_budgetStatements.batchFacts.use(
        *store,
        "SELECT IFNULL(t.`categoryPrimaryKey`, ''), c.`rate`, SUM(t.`sum`) "
        "FROM `transactions` AS t "
        "JOIN `balance` AS b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
        "JOIN `currency` AS c ON c.`key` = b.`currencyKey` "
        "WHERE t.`isDeleted` = 0 AND t.`transactionClassType` IN (?, ?) "
        "AND t.`date` >= ? AND t.`date` <= ? AND t.`transactionTypePrimaryKey` IN (?, ?, ?) "
        "GROUP BY 1, c.`key` ORDER BY 1, c.`key`");
    Statement& statement = use.statement();
    if (!statement)
        return false;
    bindAll(statement.get(), values);
    int step = SQLITE_ROW;
    while ((step = store->sqlite3_step(statement)) == SQLITE_ROW) {
        // A stored rate that is missing, not finite or not above 0 counts as 1, as everywhere.
        Currency probe{BaseObject::blank};
        (void)probe.setRate(sqliteColumnDouble(statement.get(), 1, store->database()));
        batch.facts[sqliteColumnString(statement.get(), 0, store->database())].append(
            {probe.usableRate(), sqliteColumnDouble(statement.get(), 2, store->database())});
    }
    if (step != SQLITE_DONE)
        return false;
    m_budgetBatch = std::move(batch);
    return true;
}

// Puts the largest fact first and breaks ties by the larger plan. With fact and plan of 50/10,
// 50/80 and 70/0, the order becomes 70/0, 50/80, 50/10. Null categories are dropped.
CategoryLogic::CategoryList CategoryLogic::sortCategoryArray(const CategoryList& categories,
                                                             const QDateTime& begin,
                                                             const QDateTime& end)
{
    struct Row
    {
        std::shared_ptr<Categories> category;
        double fact = 0;
        double plan = 0;
    };
    QList<Row> rows;
    rows.reserve(categories.size());
    for (const auto& category : categories) {
        if (!category)
            continue;
        // The sums are read once before sorting and in the default currency, as the rows may each
        // have a currency of their own and their plain amounts could not be compared.
        const auto info = category->budgetInfoFrom(begin, end);
        rows.append({category, info->factDefaultCurrencySum(), info->planDefaultCurrencySum()});
    }
    // Stable, so rows with the same fact and plan keep the order in which they were listed.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.fact != b.fact)
            return a.fact > b.fact;
        return a.plan > b.plan;
    });
    CategoryList sorted;
    sorted.reserve(rows.size());
    for (const Row& row : std::as_const(rows))
        sorted.append(row.category);
    return sorted;
}

// Report rows

void CategoryLogic::preloadReportRows(BaseProvider& store)
{
    findRowLogics();
    // Read before the lines: a change meanwhile moves the generation on, so what is read now is
    // not kept past it.
    quint64 generation = 0;
    {
        QMutexLocker lock(&listMutex());
        generation = m_budgetDataGeneration;
    }
    {
        // Nothing changed since the last report rows: what they read is still in memory.
        const std::lock_guard lock(m_firstLinesMutex);
        if (m_keptReportFirstLines && m_keptReportFirstLinesGeneration == generation) {
            m_firstLines = m_keptReportFirstLines;
            return;
        }
    }
    {
        // The returned objects are not used here; what counts is that the categories are loaded
        // together instead of one at a time when the rows ask for them.
        Statement statement = store.prepareStatement("SELECT * FROM `category`");
        while (statement && store.sqlite3_step(statement) == SQLITE_ROW)
            (void)getObjectWithStatement(statement, true);
    }
    // The distinct rule keys are gathered first and fetched in one call, so lines that share a
    // rule do not each ask for it.
    if (auto* rules = store.logicFor<PeriodicityLogic, Periodicity>()) {
        QStringList keys;
        Statement statement =
            store.prepareStatement("SELECT DISTINCT `periodicityPrimaryKey` FROM `planItem` WHERE "
                                   "IFNULL(`periodicityPrimaryKey`, '') <> ''");
        while (statement && store.sqlite3_step(statement) == SQLITE_ROW)
            keys.append(sqliteColumnString(statement.get(), 0, store.database()));
        (void)rules->getObjects(keys);
    }
    const auto lines = readPlanItems(&store, planItemLogic(),
                                     "SELECT * FROM `planItem` ORDER BY `beginDate` ASC", {}, 0);
    // Without the map the report still works: firstPlanItemForCategory() then makes a query for
    // each category.
    if (!lines)
        return;
    QHash<QString, std::shared_ptr<PlanItem>> first;
    for (const auto& line : *lines) {
        const QString key = firstLineKey(line->parentPrimaryKey(), line->isIncome());
        // The lines come in ascending order of begin, so the first one met for a key is the
        // earliest, and later ones must not replace it.
        if (!first.contains(key))
            first.insert(key, line);
    }
    const std::lock_guard lock(m_firstLinesMutex);
    // This copy outlives finishReportRows() and is marked with the generation read at the start.
    // The next report takes it over as long as that number has not moved. QHash shares its data
    // implicitly, so the copy costs little.
    m_keptReportFirstLines = first;
    m_keptReportFirstLinesGeneration = generation;
    m_firstLines = std::move(first);
}

// Tells whether this call has set m_firstLines, and so whether the caller has to drop them through
// finishReportRows(). It is false when they were set already and also when they could not be read;
// in the latter case single queries take over.
bool CategoryLogic::preloadFirstLines()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    // Read before the lines: a change meanwhile moves the generation on, so what is read now is
    // not kept past it.
    quint64 generation = 0;
    {
        QMutexLocker lock(&listMutex());
        generation = m_budgetDataGeneration;
    }
    {
        const std::lock_guard lock(m_firstLinesMutex);
        if (m_firstLines)
            return false;
        // The data has not changed since these lines were read, so they are put to use again
        // without a statement. That counts as set by this call, and the caller drops them as
        // usual.
        if (m_keptFirstLines && m_keptFirstLinesGeneration == generation) {
            m_firstLines = m_keptFirstLines;
            return true;
        }
    }
    // The earliest line of every category and flow in one statement; each row's currency is
    // otherwise asked for one category at a time.
    Statement statement = store->prepareStatement(
        "SELECT p.* FROM `planItem` AS p JOIN (SELECT `rowid` AS `firstRow`, MIN(`beginDate`) "
        "FROM `planItem` GROUP BY IFNULL(`parentPrimaryKey`, ''), `isIncome`) AS f "
        "ON p.`rowid` = f.`firstRow`");
    // The statement relies on a rule of SQLite: next to a lone MIN(), a plain column takes its
    // value from the row that holds the minimum. That makes firstRow the rowid of the earliest
    // line in each group.
    PlanItemLogic* lines = planItemLogic();
    if (!statement || lines == nullptr)
        return false;
    QHash<QString, std::shared_ptr<PlanItem>> first;
    int step = SQLITE_ROW;
    while ((step = store->sqlite3_step(statement)) == SQLITE_ROW) {
        auto line =
            std::dynamic_pointer_cast<PlanItem>(lines->getObjectWithStatement(statement, true));
        // A line whose rule is gone is passed over by the lookup of one category, which then
        // answers the next line; leave those to it.
        if (!line)
            return false;
        first.insert(firstLineKey(line->parentPrimaryKey(), line->isIncome()), line);
    }
    // A partial map would be wrong and not just slower, since a category that is not in it counts
    // as having no line.
    if (step != SQLITE_DONE)
        return false;
    const std::lock_guard lock(m_firstLinesMutex);
    m_keptFirstLines = first;
    m_keptFirstLinesGeneration = generation;
    // If the map has been set since the check at the top, it stays, and false keeps the caller
    // from dropping it. The lines read here are still kept for the next time.
    if (m_firstLines)
        return false;
    m_firstLines = std::move(first);
    return true;
}

// Drops the copies kept for later computations. The map in use by a computation under way is left
// alone until its finishReportRows().
void CategoryLogic::dropKeptFirstLines()
{
    const std::lock_guard lock(m_firstLinesMutex);
    m_keptFirstLines.reset();
    m_keptReportFirstLines.reset();
}

// Ends the use of the preloaded map, after which firstPlanItemForCategory() asks the database
// again. The kept copies stay, so the next preload can set the map without reading.
void CategoryLogic::finishReportRows()
{
    const std::lock_guard lock(m_firstLinesMutex);
    m_firstLines.reset();
}

// Clears the budget of the recorded categories that still exist. The entries are weak references,
// so being recorded does not keep a category alive.
CategoryLogic::ReportFilledCategories::~ReportFilledCategories()
{
    for (const auto& filled : std::as_const(categories)) {
        if (const auto category = filled.lock())
            category->clearBudget();
    }
}

void CategoryLogic::ReportFilledCategories::add(const std::shared_ptr<Categories>& category)
{
    // A category without a key, such as the pseudo-category for uncategorized rows, is not
    // recorded.
    if (!category || category->primaryKey().isEmpty())
        return;
    const std::lock_guard lock(mutex);
    // The entries are keyed by address, and an address can be used again once its category is
    // gone. An expired entry is therefore overwritten, while a live one already refers to this
    // very object. A new entry starts out expired, so the same test fills it.
    auto& filled = categories[category.get()];
    if (filled.expired())
        filled = category;
}

// Groups and sums like getReportBudgetSumsForPeriod(), but builds the transactions and attaches
// them to the report entries.
CategoryLogic::CategoryList CategoryLogic::getReportBudgetArrayForPeriod(const QDateTime& begin,
                                                                         const QDateTime& end,
                                                                         bool isIncome)
{
    return guarded("getReportBudgetArrayForPeriod", CategoryList(),
                   [&] { return reportBudgetRows(begin, end, isIncome, true, nullptr); });
}

// Gives the sums without building transactions. If facts is passed, it receives the single amounts
// with their payee and class keys, grouped by category key. It is emptied before the work starts,
// so a call that fails does not leave the amounts of an earlier one in it.
CategoryLogic::CategoryList CategoryLogic::getReportBudgetSumsForPeriod(const QDateTime& begin,
                                                                        const QDateTime& end,
                                                                        bool isIncome,
                                                                        ReportFacts* facts)
{
    if (facts != nullptr)
        facts->clear();
    return guarded("getReportBudgetSumsForPeriod", CategoryList(),
                   [&] { return reportBudgetRows(begin, end, isIncome, false, facts); });
}

// Reads transactions and plan lines through the selection, adds them to the report entry of their
// category, then groups the categories under their parents and sorts by full name. buildRows
// chooses between complete transactions and bare amounts. Just one of the two lists is filled, so
// the loop over the other has nothing to do.
CategoryLogic::CategoryList CategoryLogic::reportBudgetRows(const QDateTime& begin,
                                                            const QDateTime& end, bool isIncome,
                                                            bool buildRows, ReportFacts* facts)
{
    {
        BaseProvider* store = provider();
        if (store == nullptr || !begin.isValid() || !end.isValid())
            return {};
        const std::lock_guard fill(m_budgetFillMutex);
        preloadReportRows(*store);
        // Declared after the preload and before any row is computed, so the first-line map is
        // dropped on every way out from here, exceptions included.
        struct FinishRows
        {
            CategoryLogic& logic;
            ~FinishRows() { logic.finishReportRows(); }
        } finish{*this};
        const ReportSelection selection(store);
        const auto unCategorized =
            unCategorizedCategory(isIncome ? Categories::kIncome : Categories::kExpense);
        unCategorized->setName(Strings::text("NotCategory"));

        // The categories met, in order; each one's report entry is cleared when first met.
        CategoryList met;
        const auto entryOf = [&](const std::shared_ptr<Categories>& category) {
            const auto info = category->reportBudgetInfoFrom(begin, end);
            // Cleared at the first meeting only, as later lines and transactions add to the same
            // entry. Each category met is also recorded, so that its budget can be cleared when
            // the record is destroyed.
            if (!met.contains(category)) {
                info->clearValueAndSubItems();
                met.append(category);
                m_reportFilledCategories.add(category);
            }
            return info;
        };

        // The registered rows are read before any entry is cleared: on a second computation
        // the rows the entries still hold are found in memory instead of being built again.
        const TransactionLogic::TransactionList factRows =
            buildRows ? reportFactRows(*store, selection, begin, end, isIncome)
                      : TransactionLogic::TransactionList();
        const auto factAmounts =
            buildRows ? std::optional<QList<ReportFactRow>>()
                      : reportFactAmounts(*store, *this, selection, begin, end, isIncome);

        const auto lines = reportPlanItems(store, planItemLogic(), selection, begin, end, isIncome);
        // Lines that could not be read count as no lines, so the report then shows the facts
        // alone.
        for (const auto& line : lines.value_or(PlanItemList())) {
            const QString key = line->parentPrimaryKey();
            // Only an empty key counts as uncategorized here. A line that names a category which
            // cannot be found is passed over.
            const auto category = key.isEmpty() ? unCategorized : asCategory(getObject(key));
            if (!category)
                continue;
            const auto info = entryOf(category);
            info->appendPlanItem(line);
            // The line's amount is divided by the category's rate so that it is in the same units
            // as the facts, which are summed in the default currency: 400 at a rate of 2 adds 200.
            info->addPlanSum(line->sumForPeriodFrom(begin, end) /
                             rateOf(category->actualCurrency()));
        }

        for (const auto& t : factRows) {
            const auto type = t ? t->transactionType() : nullptr;
            if (!type || !isReportFlowType(*type, isIncome))
                continue;
            auto category = t->category();
            if (!category)
                category = unCategorized;
            const auto info = entryOf(category);
            info->appendFactItem(t);
            info->addFactSum(t->defaultCurrencySum());
        }
        // These amounts were converted when they were read, so they are added as they are. For a
        // row without a category the facts go under the pseudo-category's key.
        for (const ReportFactRow& row : factAmounts.value_or(QList<ReportFactRow>())) {
            const auto& category = row.category ? row.category : unCategorized;
            entryOf(category)->addFactSum(row.fact.amount);
            if (facts != nullptr)
                (*facts)[category->primaryKey()].append(row.fact);
        }

        CategoryList result;
        for (const auto& category : std::as_const(met)) {
            const auto parent = parentOf(category);
            if (!parent) {
                if (!containsKey(result, category))
                    result.append(category);
                continue;
            }
            // The parent's entry belongs to the same period as its children's, so what it holds
            // may stem from an earlier computation of this report.
            const auto info = parent->reportBudgetInfoFrom(begin, end);
            if (!containsKey(result, parent)) {
                result.append(parent);
                // A parent with lines or transactions of its own was emptied by entryOf() already.
                // Any other is emptied here when its row is first added, before the first sub-item
                // goes in; doing it for each child would lose the children before.
                if (!met.contains(parent))
                    info->clearValueAndSubItems();
            }
            if (!containsKey(info->subItems(), category))
                info->appendSubItem(category);
            // A parent row only groups; the numbers are its sub-items'.
            info->clearPlan();
            info->clearFact();
        }

        // Sorts its own copy and returns it, so the result has to be stored back. Categories with
        // equal full names keep the order in which they were met.
        const auto byFullName = [](CategoryList list) {
            std::stable_sort(
                list.begin(), list.end(),
                [](const std::shared_ptr<Categories>& a, const std::shared_ptr<Categories>& b) {
                    return a->fullName() < b->fullName();
                });
            return list;
        };
        // Each row's sub-items are sorted as well; for a row without any this stores an empty list
        // again.
        for (const auto& row : std::as_const(result)) {
            const auto info = row->reportBudgetInfoFrom(begin, end);
            info->setSubItems(byFullName(info->subItems()));
        }
        return byFullName(result);
    }
}

// Gives the plan lines of both flows in the window, by begin and within the report selection;
// leaving the flow unset omits that condition. Invalid dates and a failed read both give an empty
// list.
QList<std::shared_ptr<PlanItem>> CategoryLogic::getPlanArrayFrom(const QDateTime& begin,
                                                                 const QDateTime& end)
{
    return guarded("getPlanArrayFrom", PlanItemList(), [&] {
        BaseProvider* store = provider();
        if (store == nullptr || !begin.isValid() || !end.isValid())
            return PlanItemList();
        return reportPlanItems(store, planItemLogic(), ReportSelection(store), begin, end,
                               std::nullopt)
            .value_or(PlanItemList());
    });
}

} // namespace dorvask
