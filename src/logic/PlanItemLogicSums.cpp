// Plan and fact of categories over a window: what the budget lines plan, prorated by days, and
// what the registered transactions amount to, both converted into the currency asked for.

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "logic/LogicHelpers.h"
#include "logic/PlanItemLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace dorvask {

namespace {

using logichelpers::placeholders;
using logichelpers::wholeSeconds;

// A statement takes at most 990 parameters; the sums bind a handful besides the keys.
constexpr qsizetype kKeysPerStatement = 960;

// The rate to divide by: Currency's own rule, so a stored rate that is missing, not finite or
// not above 0 counts as 1 here as everywhere.
double usableRate(const std::shared_ptr<Currency>& currency)
{
    // Without a currency the rate is 1, so the amount passes through as if already in a currency
    // of rate 1.
    return currency ? currency->usableRate() : 1.0;
}

// Sends a raw column value through a blank Currency, so the rule for refusing a rate stays in that
// class and rates read by plain SQL are judged like those of loaded objects.
double usableStoredRate(double rate)
{
    Currency probe{BaseObject::blank};
    // A refused rate leaves the probe without one, which reads as 1.
    (void)probe.setRate(rate);
    return probe.usableRate();
}

// Binds the values in list order to the question marks of the statement, so whoever builds the SQL
// has to append values in the order their marks appear. Strings are bound as text; whatever else
// the list holds goes through toLongLong(), which would lose the fraction of a double.
void bindValues(sqlite3_stmt* statement, const QList<QVariant>& values)
{
    // SQLite numbers parameters from 1, not 0.
    int index = 1;
    for (const QVariant& value : values) {
        if (value.typeId() == QMetaType::QString)
            sqliteBindString(statement, index, value.toString());
        else
            sqliteBindInt64(statement, index, value.toLongLong());
        ++index;
    }
}

// Runs of keys small enough for one statement each; one empty run stands for "no key
// condition", or, with keys given, for the amounts without a category alone.
QList<QStringList> keyRuns(const std::optional<QStringList>& keys, bool withoutCategory)
{
    // No list at all means every category: one run is still needed, because the callers issue one
    // query per run.
    if (!keys)
        return {QStringList()};
    // With 2000 keys the runs hold 960, 960 and 80; mid() shortens the last one by itself.
    QList<QStringList> runs;
    for (qsizetype at = 0; at < keys->size(); at += kKeysPerStatement)
        runs.append(keys->mid(at, kKeysPerStatement));
    // An empty key list gives no runs unless the amounts without a category are wanted. The loops
    // over the runs then don't execute and the sum stays 0, instead of a query being built with an
    // empty condition.
    if (runs.isEmpty() && withoutCategory)
        runs.append(QStringList());
    return runs;
}

// The flows whose pseudo-category (the empty key) is in the list: it stands for the amounts of
// its flow that have no category.
QList<bool> wholeFlowsOf(const PlanItemLogic::CategoryList& categories)
{
    // Holds at most two entries, one per flow, however often a pseudo-category is repeated in the
    // list.
    QList<bool> flows;
    for (const auto& category : categories) {
        if (category && category->primaryKey().isEmpty() && !flows.contains(category->isIncome()))
            flows.append(category->isIncome());
    }
    return flows;
}

// The transaction types that make up a flow: selling an asset and borrowing count as income,
// buying an asset and repaying as expense. Both fact queries spell out three question marks for
// these keys, so a longer or shorter list needs the SQL changed with it.
QList<QVariant> typeKeys(bool isIncome)
{
    using T = TransactionType::Identifier;
    // Both branches name the array type because a conditional expression can't deduce it from bare
    // braces.
    const std::array<qint32, 3> identifiers =
        isIncome ? std::array<qint32, 3>{T::Income, T::AssetSale, T::Borrowing}
                 : std::array<qint32, 3>{T::Expense, T::AssetPurchase, T::Repayment};
    QList<QVariant> keys;
    for (const qint32 identifier : identifiers)
        keys.append(TransactionType::primaryKeyForIndentifier(identifier));
    return keys;
}

// Lines that overlap a window; `to` is compared as midnight of its day, like the line dates. A
// line that begins on the window's last day or ends on its first has a share of that day.
constexpr const char* kPlanOverlap =
    "((`beginDate` <= ? AND `endDate` = 0) OR (`endDate` >= ? AND `beginDate` <= ?))";

// A query text with the values for its marks. The two are extended together, step by step, since
// bindValues() matches them by position alone.
struct PlanLinesQuery
{
    QByteArray sql;
    QList<QVariant> values;
};

// The plan lines of one run of category keys (or of every line without keys) that overlap the
// span, of one flow when asked; the lines without a category of `wholeFlows` come with the
// first run only, so they are never counted twice.
PlanLinesQuery planLinesQuery(const std::optional<QStringList>& keys, std::optional<bool> isIncome,
                              qint64 from, qint64 end, const QStringList& run, bool firstRun,
                              const QList<bool>& wholeFlows)
{
    // The three marks of the overlap condition take the end, the beginning and the end again. The
    // first half of that condition is for lines whose end date is 0, which run on without an end.
    PlanLinesQuery query{QByteArray("SELECT * FROM `planItem` WHERE ") + kPlanOverlap,
                         {end, from, end}};
    // Without a flow, lines of both flows come back and the category keys alone decide.
    if (isIncome) {
        query.sql += " AND `isIncome` = ?";
        query.values << qint64(*isIncome ? 1 : 0);
    }
    if (keys) {
        // At least one term is present here: keyRuns() yields an empty run only when lines without
        // a category are wanted, and that run is also the first. An empty bracket would not be
        // valid SQL.
        QByteArrayList terms;
        if (!run.isEmpty()) {
            terms.append("`parentPrimaryKey` IN (" + placeholders(run.size()) + ")");
            for (const QString& key : run)
                query.values << key;
        }
        if (firstRun) {
            // Each flow gets its own term, so asking for the lines without a category of one flow
            // doesn't bring in those of the other. With both flows in the list, two terms are
            // joined, bound to 1 and 0.
            for (const bool flow : wholeFlows) {
                terms.append("(IFNULL(`parentPrimaryKey`, '') = '' AND `isIncome` = ?)");
                query.values << qint64(flow ? 1 : 0);
            }
        }
        // The outer brackets are needed because AND binds tighter than OR; without them a second
        // term would match lines outside the span.
        query.sql += " AND (" + terms.join(" OR ") + ")";
    }
    return query;
}

// The sum of a whole flow (content types 1 and 2) or of income minus expense (3) from the sum of
// one flow; nullopt when a flow could not be read or the type is not one of these.
template <class SumOfFlow>
std::optional<double> sumOfFlows(qint32 contentType, const SumOfFlow& sumOf)
{
    // The callable is given true for income and false for expense, and may answer nullopt when its
    // read failed.
    switch (contentType) {
    case PlanItemLogic::ContentIncome:
        return sumOf(true);
    case PlanItemLogic::ContentExpense:
        return sumOf(false);
    case PlanItemLogic::ContentBalance: {
        const std::optional<double> income = sumOf(true);
        const std::optional<double> expense = sumOf(false);
        // Income of 1000 and expense of 400 give 600. If one side is missing there is no result,
        // because the other side alone would pass for a balance.
        if (income && expense)
            return *income - *expense;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Turns a list of categories into the keys to search for. A category with subcategories is
// replaced by those that aren't deleted and doesn't contribute its own key; the expansion goes one
// level down. Keys keep the order in which they were first met, and a subcategory listed both by
// itself and through its parent counts once.
PlanItemLogic::CategoryCondition PlanItemLogic::requestCategory(const CategoryList& categories,
                                                                const char* fieldName)
{
    return guarded("requestCategory:fieldName:", CategoryCondition(), [&] {
        CategoryCondition condition;
        QSet<QString> seen;
        const auto add = [&](const std::shared_ptr<Categories>& category) {
            const QString key = category->primaryKey();
            // An empty key belongs to a pseudo-category, which wholeFlowsOf() picks up separately;
            // as a key in the IN list it would be mixed with the real ones.
            if (key.isEmpty() || seen.contains(key))
                return;
            seen.insert(key);
            condition.keys.append(key);
        };
        for (const auto& category : categories) {
            if (!category)
                continue;
            const CategoryList children = category->categoryArray();
            // The test looks at the subcategories before deleted ones are dropped, so a parent
            // whose subcategories are all deleted yields nothing rather than falling back to its
            // own key.
            if (children.isEmpty()) {
                add(category);
                continue;
            }
            for (const auto& child : children) {
                if (child && !child->isDeleted())
                    add(child);
            }
        }
        // The field name is pasted into the SQL as it is, so it has to be a column name fixed in
        // code. The condition has one mark per key in a single list, whereas the sums below take
        // just the keys and split them into runs.
        if (!condition.keys.isEmpty() && fieldName != nullptr) {
            condition.sql =
                QByteArray("`") + fieldName + "` IN (" + placeholders(condition.keys.size()) + ")";
        }
        return condition;
    });
}

// Runs a query over `planItem` and loads the rows as objects. An empty list means the read
// succeeded and found nothing; nullopt means there is no store, the statement could not be
// prepared, or reading broke off. Callers that add up several reads depend on that difference.
std::optional<PlanItemLogic::PlanItemList> PlanItemLogic::readLines(const QByteArray& sql,
                                                                    const QList<QVariant>& values)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    Statement statement = store->prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    bindValues(statement.get(), values);
    PlanItemList lines;
    // Declared outside the loop, because its last value tells the end of the rows from an error.
    int code = SQLITE_ROW;
    while ((code = store->sqlite3_step(statement)) == SQLITE_ROW) {
        // A line whose rule row is gone reads as nothing and counts nowhere.
        if (auto line = std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(statement)))
            lines.append(std::move(line));
    }
    // Lines read before an error are dropped, so a partial list can't be taken for a complete one.
    if (code != SQLITE_DONE)
        return std::nullopt;
    return lines;
}

// Appends to the info the lines stored under this very category and flow, earliest beginning
// first. Subcategories are not expanded here, unlike in requestCategory(), and nothing already in
// the info is removed first.
void PlanItemLogic::fillPlanItemsBudgetInfo(const std::shared_ptr<BudgetInfo>& info,
                                            const std::shared_ptr<Categories>& category)
{
    if (!info || !category)
        return;
    guardedCall("fillPlanItemsBudgetInfo:withCategory:", [&] {
        QByteArray sql("SELECT * FROM `planItem` WHERE `parentPrimaryKey` = ? AND `isIncome` = ?");
        QList<QVariant> values{category->primaryKey(), qint64(category->isIncome() ? 1 : 0)};
        const QDateTime end = info->endDate();
        // An info without a valid end date has no window to compare with, so the lines are then
        // taken whatever their dates.
        if (end.isValid()) {
            const qint64 endSeconds = wholeSeconds(end);
            sql += QByteArray(" AND ") + kPlanOverlap;
            // Same order as the marks of the overlap condition: end, beginning, end. These follow
            // the key and the flow bound for the first two marks.
            values << endSeconds << wholeSeconds(info->beginDate()) << endSeconds;
        }
        sql += " ORDER BY `beginDate` ASC";
        const auto lines = readLines(sql, values);
        // After a failed read the info is left as it was.
        if (!lines)
            return;
        for (const auto& line : *lines)
            info->appendPlanItem(line);
    });
}

// Lines of one flow that overlap the window, across all categories. They come back whole, not cut
// to the window, and a failed read gives an empty list just as a window without lines does.
PlanItemLogic::PlanItemList PlanItemLogic::getArrayForReport(const QDateTime& beginDate,
                                                             const QDateTime& endDate,
                                                             bool isIncome)
{
    return guarded("getArrayForReport:endDate:isIncome:", PlanItemList(), [&] {
        const qint64 end = wholeSeconds(endDate);
        const QByteArray sql = QByteArray("SELECT * FROM `planItem` WHERE ") + kPlanOverlap +
                               " AND `isIncome` = ? ORDER BY `beginDate` ASC";
        return readLines(sql, {end, wholeSeconds(beginDate), end, qint64(isIncome ? 1 : 0)})
            .value_or(PlanItemList());
    });
}

// Returns the lines stored under the key regardless of dates and of flow, earliest beginning
// first. The key is matched as given, without expanding subcategories.
PlanItemLogic::PlanItemList PlanItemLogic::getArrayForPlanner(const QDateTime& /*beginDate*/,
                                                              const QDateTime& /*endDate*/,
                                                              const QString& categoryKey)
{
    return guarded("getArrayForPlanner:endDate:andCategory:", PlanItemList(), [&] {
        return readLines("SELECT * FROM `planItem` WHERE `parentPrimaryKey` = ? "
                         "ORDER BY `beginDate` ASC",
                         {categoryKey})
            .value_or(PlanItemList());
    });
}

// Adds up the share of each line that falls between the two dates, converted from the line's
// currency to the target. An amount is multiplied by the target rate and divided by its own: 100
// at rate 4 becomes 50 for a target of rate 2. A line without a currency counts at rate 1.
double PlanItemLogic::planSumForPeriodArray(const PlanItemList& planItems, const QDateTime& from,
                                            const QDateTime& to,
                                            const std::shared_ptr<Currency>& currency)
{
    return guarded("planSumForPeriodArray:from:to:withCurrency:", 0.0, [&] {
        const double targetRate = usableRate(currency);
        double total = 0;
        // planSumsOf() repeats this order of additions and of multiplying before dividing;
        // changing either here would let the two drift apart in the last digits.
        for (const auto& line : planItems) {
            if (line)
                total +=
                    line->sumForPeriodFrom(from, to) * targetRate / usableRate(line->currency());
        }
        return total;
    });
}

// Adds up transactions already in memory. It checks the dates but not the flow, the deleted mark
// or the class type, so the caller's list must already be limited to what should count.
double PlanItemLogic::factSumForPeriodArray(const TransactionList& transactions,
                                            const QDateTime& from, const QDateTime& to,
                                            const std::shared_ptr<Currency>& currency)
{
    return guarded("factSumForPeriodArray:from:to:withCurrency:", 0.0, [&] {
        const double targetRate = usableRate(currency);
        // The end is moved to the end of its day, since transactions carry a time: one made in the
        // afternoon of the last day still belongs to the period.
        const QDateTime last = periodmethods::endDayDate(to);
        double total = 0;
        for (const auto& t : transactions) {
            if (!t)
                continue;
            const QDateTime date = t->date();
            // Both bounds belong to the period.
            if (date < from || date > last)
                continue;
            const auto account = t->cashFlow();
            const auto accountCurrency = account ? account->currency() : nullptr;
            // A transaction without an account or account currency is left out, matching the inner
            // joins of factSumOf(). Plan lines differ: there a missing currency means rate 1.
            if (!accountCurrency)
                continue;
            total += t->sum() * targetRate / accountCurrency->usableRate();
        }
        return total;
    });
}

// Plan total over all runs of keys. The query only narrows the lines to those that overlap;
// prorating is left to planSumForPeriodArray(). Keys left out mean every category, while an empty
// list without whole flows reads nothing and gives 0.
std::optional<double> PlanItemLogic::planSumOf(const std::optional<QStringList>& keys,
                                               std::optional<bool> isIncome, const QDateTime& from,
                                               const QDateTime& to,
                                               const std::shared_ptr<Currency>& currency,
                                               const QList<bool>& wholeFlows)
{
    double total = 0;
    bool firstRun = true;
    for (const QStringList& run : keyRuns(keys, !wholeFlows.isEmpty())) {
        const PlanLinesQuery query = planLinesQuery(keys, isIncome, wholeSeconds(from),
                                                    wholeSeconds(to), run, firstRun, wholeFlows);
        // Cleared after the first query, so the later runs leave out the terms for lines without a
        // category.
        firstRun = false;
        const auto lines = readLines(query.sql, query.values);
        // One failed run voids the total, even if earlier runs were read.
        if (!lines)
            return std::nullopt;
        // Each run is summed on its own before being added; planSumsOf() keeps the same subtotals
        // to arrive at the same bits.
        total += planSumForPeriodArray(*lines, from, to, currency);
    }
    return total;
}

// Fact total of one flow, computed by SQLite: registered and imported transactions that aren't
// deleted, from the first second asked for to the end of the last day. Keys and runs work as in
// planSumOf(), and here too one failed run gives nullopt.
std::optional<double> PlanItemLogic::factSumOf(const std::optional<QStringList>& keys,
                                               bool isIncome, const QDateTime& from,
                                               const QDateTime& to,
                                               const std::shared_ptr<Currency>& currency,
                                               bool withoutCategory)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    const double targetRate = usableRate(currency);
    double total = 0;
    bool firstRun = true;
    for (const QStringList& run : keyRuns(keys, withoutCategory)) {
        // Summed per account currency and converted afterwards; the inner joins leave out a
        // transaction whose account or account currency row is missing.
        QByteArray sql("SELECT c.`rate`, SUM(t.`sum`) FROM `transactions` AS t "
                       "JOIN `balance` AS b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
                       "JOIN `currency` AS c ON c.`key` = b.`currencyKey` "
                       "WHERE t.`isDeleted` = 0 AND t.`transactionClassType` IN (?, ?) "
                       "AND t.`date` >= ? AND t.`date` <= ? "
                       "AND t.`transactionTypePrimaryKey` IN (?, ?, ?)");
        // Seven marks are fixed: two class types, two dates and three type keys, in that order.
        // The category keys follow them.
        QList<QVariant> values{qint64(Transaction::Registered), qint64(Transaction::Imported),
                               wholeSeconds(from), wholeSeconds(periodmethods::endDayDate(to))};
        values << typeKeys(isIncome);
        if (keys) {
            QByteArrayList terms;
            if (!run.isEmpty()) {
                terms.append("t.`categoryPrimaryKey` IN (" + placeholders(run.size()) + ")");
                for (const QString& key : run)
                    values << key;
            }
            if (firstRun && withoutCategory)
                terms.append("IFNULL(t.`categoryPrimaryKey`, '') = ''");
            sql += " AND (" + terms.join(" OR ") + ")";
        }
        firstRun = false;
        // Has to come after the category condition. Grouping by the currency's key gives one row
        // per currency, so the rate selected beside the sum is that of the whole group.
        sql += " GROUP BY c.`key`";
        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return std::nullopt;
        bindValues(statement.get(), values);
        int code = SQLITE_ROW;
        while ((code = store->sqlite3_step(statement)) == SQLITE_ROW) {
            // The rate comes straight from the table, so it is checked here before it is used as a
            // divisor.
            const double rate =
                usableStoredRate(sqliteColumnDouble(statement.get(), 0, store->database()));
            const double sum = sqliteColumnDouble(statement.get(), 1, store->database());
            total += sum * targetRate / rate;
        }
        // Currencies already added are discarded if the rows ended in an error.
        if (code != SQLITE_DONE)
            return std::nullopt;
    }
    return total;
}

// For the whole-flow and balance types the category list is not looked at. For categories, the
// list becomes keys plus pseudo-categories. A failed read shows as 0.
double PlanItemLogic::planSumForCategoryArray(const CategoryList& categories, const QDateTime& from,
                                              const QDateTime& to,
                                              const std::shared_ptr<Currency>& currency,
                                              qint32 contentType)
{
    return guarded("planSumForCategoryArray:from:to:withCurrency:contentType:", 0.0, [&] {
        if (contentType != ContentCategories) {
            return sumOfFlows(contentType,
                              [&](bool isIncome) {
                                  return planSumOf(std::nullopt, isIncome, from, to, currency);
                              })
                .value_or(0.0);
        }
        const CategoryCondition condition = requestCategory(categories, "parentPrimaryKey");
        const QList<bool> wholeFlows = wholeFlowsOf(categories);
        // No key: an empty list, or parents whose subcategories are all deleted.
        if (condition.keys.isEmpty() && wholeFlows.isEmpty())
            return 0.0;
        // With a single category the lines must also match its flow. With several no common flow
        // is imposed, since the list may mix both; the pseudo-categories carry their flow in their
        // own terms.
        std::optional<bool> flow;
        if (categories.size() == 1 && categories.first())
            flow = categories.first()->isIncome();
        return planSumOf(condition.keys, flow, from, to, currency, wholeFlows).value_or(0.0);
    });
}

// Differs from the plan sum in two ways: an empty category list means everything instead of
// nothing, and the transactions of one flow only are counted for a list of categories.
double PlanItemLogic::factSumForCategoryArray(const CategoryList& categories, const QDateTime& from,
                                              const QDateTime& to,
                                              const std::shared_ptr<Currency>& currency,
                                              qint32 contentType)
{
    return guarded("factSumForCategoryArray:from:to:withCurrency:contentType:", 0.0, [&] {
        const auto sumOf = [&](bool isIncome) {
            return factSumOf(std::nullopt, isIncome, from, to, currency);
        };
        if (contentType != ContentCategories)
            return sumOfFlows(contentType, sumOf).value_or(0.0);
        if (categories.isEmpty()) {
            // Everything that came in or went out, whatever the category.
            const auto income = sumOf(true);
            const auto expense = sumOf(false);
            // A turnover, not a balance: income of 1000 and expense of 400 give 1400.
            return income && expense ? *income + *expense : 0.0;
        }
        const CategoryCondition condition = requestCategory(categories, "categoryPrimaryKey");
        // The last entry decides the flow for the whole list; a null entry there means expense.
        const bool isIncome = categories.last() && categories.last()->isIncome();
        // A pseudo-category counts only if its flow is the one chosen; one of the other flow adds
        // nothing.
        const bool withoutCategory = wholeFlowsOf(categories).contains(isIncome);
        if (condition.keys.isEmpty() && !withoutCategory)
            return 0.0;
        return factSumOf(condition.keys, isIncome, from, to, currency, withoutCategory)
            .value_or(0.0);
    });
}

// Goes through the list version, so a parent category yields the sum of its subcategories that
// aren't deleted, in the flow of the category given.
double PlanItemLogic::factSumForCategory(const std::shared_ptr<Categories>& category,
                                         const QDateTime& from, const QDateTime& to,
                                         const std::shared_ptr<Currency>& currency)
{
    if (!category)
        return 0;
    return factSumForCategoryArray({category}, from, to, currency, ContentCategories);
}

// ---- Many windows at once ---------------------------------------------------------------------

namespace {

// Windows that follow one another without overlapping, so a date falls into at most one.
bool planWindowsAscend(const QList<PlanItemLogic::Window>& windows)
{
    // Gaps between windows are allowed; an invalid date or a window that ends before it begins is
    // not.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (!windows.at(i).first.isValid() || !windows.at(i).second.isValid() ||
            windows.at(i).second < windows.at(i).first)
            return false;
        // Compared with the end of the previous window's last day. 1 to 31 January followed by 1
        // to 28 February passes; a second window starting on 31 January fails, because
        // transactions of that day would belong to both.
        if (i > 0 && wholeSeconds(windows.at(i).first) <=
                         wholeSeconds(periodmethods::endDayDate(windows.at(i - 1).second)))
            return false;
    }
    return true;
}

// The window that holds the date, or -1.
qsizetype planWindowOf(const QList<qint64>& firsts, const QList<qint64>& lasts, double date)
{
    // Finds the first window that begins after the date; the one before it is the only candidate.
    // With beginnings 0, 100, 200 and ends 99, 150, 299, the date 120 leads to index 1 and fits,
    // while 170 leads to the same window but lies past 150, so the answer is -1. The date stays a
    // double, so a fraction of a second is compared as stored.
    const auto after = std::upper_bound(firsts.begin(), firsts.end(), date,
                                        [](double value, qint64 first) { return value < first; });
    // The date lies before the first window, or there are no windows.
    if (after == firsts.begin())
        return -1;
    const qsizetype index = (after - firsts.begin()) - 1;
    return date <= double(lasts.at(index)) ? index : -1;
}

} // namespace

// Plan totals for many windows, one per window in the same order. The list must not be empty and
// has to ascend, as planWindowsAscend() checks: the first beginning and the last end form the span
// that is read, and the walk over each line relies on the order.
std::optional<QList<double>> PlanItemLogic::planSumsOf(const std::optional<QStringList>& keys,
                                                       std::optional<bool> isIncome,
                                                       const QList<Window>& windows,
                                                       const std::shared_ptr<Currency>& currency,
                                                       const QList<bool>& wholeFlows)
{
    // The lines of the whole span are read once; each window takes those the one-window query
    // would have found for it, and each line is walked once over the windows it meets. The sums
    // are added in the order planSumForPeriodArray() adds them, so each window's total is the
    // one its own query gives, to the bit.
    const qsizetype count = windows.size();
    // These lists and the ranges share the window's index.
    QList<qint64> froms(count);
    QList<qint64> tos(count);
    std::vector<PlanItem::SumRange> ranges;
    ranges.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        froms[i] = wholeSeconds(windows.at(i).first);
        tos[i] = wholeSeconds(windows.at(i).second);
        // Prepared once per window and reused for each line.
        ranges.push_back(PlanItem::sumRange(windows.at(i).first, windows.at(i).second));
    }
    const double targetRate = usableRate(currency);
    QList<double> totals(count, 0.0);
    bool firstRun = true;
    for (const QStringList& run : keyRuns(keys, !wholeFlows.isEmpty())) {
        const PlanLinesQuery query =
            planLinesQuery(keys, isIncome, froms.first(), tos.last(), run, firstRun, wholeFlows);
        firstRun = false;
        const auto lines = readLines(query.sql, query.values);
        if (!lines)
            return std::nullopt;
        // Subtotals per run mirror planSumOf(). Floating-point addition depends on its order, so
        // adding straight into the totals could change the last digits.
        QList<double> runTotals(count, 0.0);
        for (const auto& line : *lines) {
            if (!line)
                continue;
            const qint64 lineBegin = wholeSeconds(line->beginDate());
            const qint64 lineEnd = wholeSeconds(line->endDate());
            // The same test as the SQL overlap condition, applied to one window; a change to one
            // has to be made in the other.
            const auto overlaps = [&](qsizetype i) {
                return (lineBegin <= tos.at(i) && lineEnd == 0) ||
                       (lineEnd >= froms.at(i) && lineBegin <= tos.at(i));
            };
            // The windows a line overlaps follow one another: from the first whose end is after
            // the line's begin to the last that begins before the line's end.
            qsizetype first = 0;
            while (first < count && !overlaps(first))
                ++first;
            // Ends one past the last window met. With monthly windows January to April, a line
            // from 15 February to 10 March gives first 1 and last 3, so windows 1 and 2 are
            // summed.
            qsizetype last = first;
            while (last < count && overlaps(last))
                ++last;
            // The query covers the whole span, so it can return a line that lies entirely in a gap
            // between windows.
            if (first == last)
                continue;
            // Only the windows met are passed on, so the result begins at index 0 for window
            // `first`; hence the subtraction below.
            const QList<double> sums =
                line->sumsForRanges(std::span<const PlanItem::SumRange>(ranges).subspan(
                    size_t(first), size_t(last - first)));
            const double lineRate = usableRate(line->currency());
            for (qsizetype i = first; i < last; ++i)
                runTotals[i] += sums.at(i - first) * targetRate / lineRate;
        }
        for (qsizetype i = 0; i < count; ++i)
            totals[i] += runTotals.at(i);
    }
    return totals;
}

// Fact totals for many windows from one read per run. As in planSumsOf(), the windows must be
// present and ascending. Rows come back singly, not grouped, because the window is chosen here;
// each amount is converted before it is added, so the last digits may differ from factSumOf(),
// which converts sums.
std::optional<QList<double>> PlanItemLogic::factSumsOf(const std::optional<QStringList>& keys,
                                                       bool isIncome, const QList<Window>& windows,
                                                       const std::shared_ptr<Currency>& currency,
                                                       bool withoutCategory)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    const double targetRate = usableRate(currency);
    QList<qint64> firsts;
    QList<qint64> lasts;
    for (const Window& window : windows) {
        firsts.append(wholeSeconds(window.first));
        lasts.append(wholeSeconds(periodmethods::endDayDate(window.second)));
    }
    QList<double> totals(windows.size(), 0.0);
    // Stored rates repeat; each is judged once.
    QHash<double, double> usable;
    bool firstRun = true;
    for (const QStringList& run : keyRuns(keys, withoutCategory)) {
        QByteArray sql("SELECT c.`rate`, t.`date`, t.`sum` FROM `transactions` AS t "
                       "JOIN `balance` AS b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
                       "JOIN `currency` AS c ON c.`key` = b.`currencyKey` "
                       "WHERE t.`isDeleted` = 0 AND t.`transactionClassType` IN (?, ?) "
                       "AND t.`date` >= ? AND t.`date` <= ? "
                       "AND t.`transactionTypePrimaryKey` IN (?, ?, ?)");
        // The same order of marks as in factSumOf(), with the dates spanning from the first
        // window's beginning to the end of the last window's final day.
        QList<QVariant> values{qint64(Transaction::Registered), qint64(Transaction::Imported),
                               firsts.first(), lasts.last()};
        values << typeKeys(isIncome);
        if (keys) {
            QByteArrayList terms;
            if (!run.isEmpty()) {
                terms.append("t.`categoryPrimaryKey` IN (" + placeholders(run.size()) + ")");
                for (const QString& key : run)
                    values << key;
            }
            if (firstRun && withoutCategory)
                terms.append("IFNULL(t.`categoryPrimaryKey`, '') = ''");
            sql += " AND (" + terms.join(" OR ") + ")";
        }
        firstRun = false;
        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return std::nullopt;
        bindValues(statement.get(), values);
        int code = SQLITE_ROW;
        while ((code = store->sqlite3_step(statement)) == SQLITE_ROW) {
            const qsizetype index = planWindowOf(
                firsts, lasts, sqliteColumnDouble(statement.get(), 1, store->database()));
            // The span includes the gaps between windows; transactions dated there count nowhere.
            if (index < 0)
                continue;
            const double stored = sqliteColumnDouble(statement.get(), 0, store->database());
            auto rate = usable.constFind(stored);
            if (rate == usable.constEnd())
                rate = usable.insert(stored, usableStoredRate(stored));
            totals[index] +=
                sqliteColumnDouble(statement.get(), 2, store->database()) * targetRate / *rate;
        }
        if (code != SQLITE_DONE)
            return std::nullopt;
    }
    return totals;
}

// Gives each window its plan and fact as the one-window sums would, but reads the data once per
// run of keys for all windows together. The choices by content type, the empty list and the flow
// repeat those of planSumForCategoryArray() and factSumForCategoryArray(), so a change to those
// rules has to be made in both places.
QList<PlanItemLogic::WindowSums>
PlanItemLogic::sumsForCategoryArray(const CategoryList& categories, const QList<Window>& windows,
                                    const std::shared_ptr<Currency>& currency, qint32 contentType)
{
    return guarded(
        "sumsForCategoryArray:windows:withCurrency:contentType:", QList<WindowSums>(), [&] {
            QList<WindowSums> sums(windows.size());
            // Has to come before the reads, which take the first and last window of the list.
            if (windows.isEmpty())
                return sums;
            // Overlapping, unordered or invalid windows can't share one read, since a transaction
            // could belong to two of them; each window is then asked for by itself.
            if (!planWindowsAscend(windows)) {
                for (qsizetype i = 0; i < windows.size(); ++i) {
                    const Window& window = windows.at(i);
                    sums[i].plan = planSumForCategoryArray(categories, window.first, window.second,
                                                           currency, contentType);
                    sums[i].fact = factSumForCategoryArray(categories, window.first, window.second,
                                                           currency, contentType);
                }
                return sums;
            }
            // A list that could not be read counts 0 in every window, as one window's sum does.
            const auto apply = [&](const std::optional<QList<double>>& values, bool plan,
                                   double sign) {
                if (!values)
                    return;
                // Adds to the sums rather than setting them, so income and expense can be applied
                // one after the other; a sign of -1 subtracts expense for a balance.
                for (qsizetype i = 0; i < sums.size() && i < values->size(); ++i)
                    (plan ? sums[i].plan : sums[i].fact) += sign * values->at(i);
            };
            // The counterpart of sumOfFlows() for a list of windows; `plan` selects which half of
            // the pair receives the result.
            const auto bothFlows = [&](auto sumOfFlow, bool plan) {
                switch (contentType) {
                case ContentIncome:
                    apply(sumOfFlow(true), plan, 1);
                    break;
                case ContentExpense:
                    apply(sumOfFlow(false), plan, 1);
                    break;
                case ContentBalance: {
                    const auto income = sumOfFlow(true);
                    const auto expense = sumOfFlow(false);
                    // If one flow could not be read, neither is applied and the balance is left
                    // untouched.
                    if (income && expense) {
                        apply(income, plan, 1);
                        apply(expense, plan, -1);
                    }
                    break;
                }
                default:
                    break;
                }
            };
            // The category list plays no part here; the plan is filled first, then the fact, each
            // with its own reads.
            if (contentType != ContentCategories) {
                bothFlows(
                    [&](bool isIncome) {
                        return planSumsOf(std::nullopt, isIncome, windows, currency);
                    },
                    true);
                bothFlows(
                    [&](bool isIncome) {
                        return factSumsOf(std::nullopt, isIncome, windows, currency);
                    },
                    false);
                return sums;
            }

            const CategoryCondition planCondition = requestCategory(categories, "parentPrimaryKey");
            const QList<bool> wholeFlows = wholeFlowsOf(categories);
            if (!planCondition.keys.isEmpty() || !wholeFlows.isEmpty()) {
                // Same rule as for one window: a single category fixes the flow, several leave it
                // open.
                std::optional<bool> flow;
                if (categories.size() == 1 && categories.first())
                    flow = categories.first()->isIncome();
                apply(planSumsOf(planCondition.keys, flow, windows, currency, wholeFlows), true, 1);
            }
            // With no categories the plan step above has been skipped, while the fact takes in
            // both flows added together. They are applied as a pair, so a failed read of one
            // doesn't leave the other standing alone.
            if (categories.isEmpty()) {
                const auto income = factSumsOf(std::nullopt, true, windows, currency);
                const auto expense = factSumsOf(std::nullopt, false, windows, currency);
                if (income && expense) {
                    apply(income, false, 1);
                    apply(expense, false, 1);
                }
                return sums;
            }
            const CategoryCondition factCondition =
                requestCategory(categories, "categoryPrimaryKey");
            // As for one window, the last category sets the flow of the transactions.
            const bool isIncome = categories.last() && categories.last()->isIncome();
            const bool withoutCategory = wholeFlows.contains(isIncome);
            // Without a key or a matching pseudo-category there is nothing to ask for, and the
            // fact gets no addition.
            if (!factCondition.keys.isEmpty() || withoutCategory)
                apply(factSumsOf(factCondition.keys, isIncome, windows, currency, withoutCategory),
                      false, 1);
            return sums;
        });
}

} // namespace dorvask
