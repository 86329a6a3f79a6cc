/*
 * Carries a stored database from schema version 24 through the step from version 30, one method
 * per version, each stopping with false at its first failed statement. The steps build on each
 * other and must run in ascending order: 24 turns the old budget into plan periods of categories
 * and open occurrences into transactions, 25 and 26 rebuild tables, and 28 prepares the category
 * tree that 29 splits into income and expense. Rows are collected in vectors before anything is
 * written, so no query is still being read while its tables change. Changed default categories go
 * to the settings through a callback given to the provider.
 */
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "model/BaseObject.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "schema/DatabaseUpdater.h"
#include "schema/MigrationStatements.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dorvask {

using namespace migration;
namespace pm = periodmethods;

namespace {

// Step 24 gives these two types to the transactions it makes from open income and outcome
// occurrences. Each also heads its side's list below, so step 29 counts those transactions on the
// right side.
const char* const kIncomeType = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const char* const kOutcomeType = "CEAFD00D-D319-4311-B405-A58CC28848D6";
// The transaction types on either side of a category; transfers, openings and adjustments
// belong to neither.
const char* const kIncomeSideTypes[] = {kIncomeType, "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC",
                                        "09867C96-F234-4B34-8A3B-E907F087D318"};
// Both side lists hold three entries because CategoryUse::transactions and splitCopy spell out IN
// (?, ?, ?) and bind types[0] to types[2]. A further type needs a further placeholder and value in
// both places.
const char* const kOutcomeSideTypes[] = {kOutcomeType, "18FA1777-6B4C-497D-83FE-8AA32E54D470",
                                         "34B65126-F1C7-4093-B3A3-704AB4130CFC"};

// ---- Step 24: the old budget as plan periods of categories ----

struct NewPeriod
{
    // Taken over from the old period, which is why the old rows are deleted before the new ones
    // are inserted.
    QString primaryKey;
    // The amount for one run of the rule, not for the whole range: 100 in a monthly period from
    // January to March means 100 in each month.
    double sum = 0;
    QDateTime begin;
    // Invalid: no end.
    QDateTime end;
    int type = 0;
    bool isCustom = false;
    // Units in one run of the rule; 2 with a custom weekly type means every two weeks.
    int count = 1;
    // Key of the periodicity row written beside the period; no two periods share one.
    QString ruleKey;
};

// The last day of the plan period that begins at begin under the period's rule.
QDateTime planPeriodEnd(const NewPeriod& period, const QDateTime& begin)
{
    // The end is worked out by the model, from a rule and a plan item that exist just for this
    // call. Type, isCustom and count all have to be set before asking, since together they tell an
    // every-two-weeks period from a weekly one.
    auto rule = std::make_shared<Periodicity>(BaseObject::blank);
    rule->setPeriodicityType(period.type);
    rule->setIsCustom(period.isCustom);
    rule->setCount(period.count);
    PlanItem item(BaseObject::blank);
    item.setPeriodicity(rule);
    return item.getEndPeriondDateFor(begin);
}

// A planItem row as step 24 finds it, its dates still text. The end date is used just for one-off
// ranges; for the other types the end is worked out from the rule.
struct OldPeriod
{
    QString primaryKey;
    double sum = 0;
    QString beginDate;
    QString endDate;
};

// A row of the income or outcome table. The old periods name its primaryKey as their parent, while
// the converted ones name its categoryPrimaryKey.
struct BudgetLine
{
    QString primaryKey;
    QString currencyKey;
    // Applies to all periods of the line; they get a rule each only in the conversion.
    int periodicityType = 0;
    QString categoryPrimaryKey;
    QString classTypePrimaryKey;
    // Non-zero leaves the last converted period without an end.
    int autoContinue = 0;
};

// A new period from an old one, every-two-weeks already turned into a custom weekly rule.
NewPeriod candidateFrom(const OldPeriod& old, const BudgetLine& line)
{
    NewPeriod period;
    period.primaryKey = old.primaryKey;
    period.sum = old.sum;
    period.begin = datewithstring::dateWithString(old.beginDate);
    period.type = line.periodicityType;
    // Made even for a candidate that convertPeriods then merges into the period before it; such a
    // key is never stored.
    period.ruleKey = BaseObject::generateNewPrimaryKey();
    // This has to happen before settle, which asks for the calendar unit of the type and so needs
    // the weekly one.
    if (period.type == Periodicity::TypeNoUnit) {
        period.type = Periodicity::TypeWeekly;
        period.isCustom = true;
        period.count = 2;
    }
    return period;
}

// Days become weeks; the period is laid on whole calendar units; a one-off range becomes a
// monthly or yearly period sharing out its sum.
void settle(NewPeriod& period, const OldPeriod& old)
{
    // A daily 10 becomes a weekly 70. The type is changed before the unit is looked up below, so
    // the period is widened to the week that holds the day.
    if (period.type == Periodicity::TypeDaily) {
        period.type = Periodicity::TypeWeekly;
        period.sum *= 7;
    }
    if (period.type != Periodicity::TypeOnce) {
        // A monthly period that began on 17 March now begins on 1 March and ends on 31 March. The
        // end is computed from the moved begin, so the order of the two assignments matters.
        const pm::CalendarUnit unit = Periodicity::convertPeriodicityType(period.type);
        period.begin = pm::beginPeriodDate(period.begin, unit);
        period.end = planPeriodEnd(period, period.begin);
        return;
    }
    // The old end date counts as the day after the range. A range from 10 January to 1 April thus
    // ends on 31 March; without the step back, April would be drawn in as a further month.
    QDateTime end = pm::dateByAddingDays(datewithstring::dateWithString(old.endDate), -1);
    // Counted before begin and end are widened to whole units, so the widening cannot tip a
    // shorter range into years. A count of 365 is still shared out by months; 366 is the first
    // that is shared out by years.
    const qint64 days = Periodicity::wholeCalendarDays(period.begin, end);
    const bool yearly = days >= 366;
    period.type = yearly ? Periodicity::TypeYearly : Periodicity::TypeMonthly;
    const pm::CalendarUnit unit = yearly ? pm::kCalendarUnitYear : pm::kCalendarUnitMonth;
    period.begin = pm::beginPeriodDate(period.begin, unit);
    end = pm::endPeriodDateFor(pm::beginPeriodDate(end, unit), unit);
    period.end = end;
    // Counted between the widened dates. A count of 2 months gives three shares below, so a sum of
    // 300 becomes 100 a month. For a yearly period a count of 23 gives 23 / 12 = 1 in whole
    // numbers, and so two shares.
    const qint32 months = pm::monthsCountBetweenDate(period.begin, end);
    // A range that ends before it begins shares its sum with nothing.
    const qint32 units = std::max(0, yearly ? months / 12 : months);
    // The added one stands for the unit in which the range begins, and it keeps the divisor at 1
    // or more.
    period.sum /= double(units + 1);
}

// The periods of one budget line after the conversion, in order.
std::vector<NewPeriod> convertPeriods(const std::vector<OldPeriod>& periods, const BudgetLine& line)
{
    // Monthly sums of 100, 100 and 150 from January on become two periods: 100 from 1 January to
    // the end of February, and 150 for March. Each old period is compared with the last result
    // alone, so the input must be sorted by begin date.
    std::vector<NewPeriod> result;
    for (const OldPeriod& old : periods) {
        if (result.empty()) {
            NewPeriod first = candidateFrom(old, line);
            settle(first, old);
            result.push_back(first);
            continue;
        }
        NewPeriod& last = result.back();
        // An unchanged sum stretches the last period by one run of its rule, counted from the day
        // after its present end; the old period's own dates are not consulted. This compares with
        // the sum as stored, which suits types whose sum settle leaves alone. Daily and one-off
        // sums get their real comparison after settle. Equality is exact, so 100 and 100.001 stay
        // apart.
        if (last.sum == old.sum) {
            last.end = planPeriodEnd(last, pm::dateByAddingDays(last.end, 1));
            continue;
        }
        NewPeriod next = candidateFrom(old, line);
        // The test must come before settle, which turns the daily type into weekly. With a daily
        // 10 the first day has already produced a week of 70, so later days inside that week are
        // skipped, and the first day seen in a week sets the sum for all of it.
        if (next.type == Periodicity::TypeDaily && next.begin < last.end)
            continue;
        settle(next, old);
        // Both sums are now per run of the rule. A daily 10 in the following week has become 70,
        // equals the last period's 70, and just moves its end to the end of that week.
        if (last.sum == next.sum) {
            last.end = next.end;
            continue;
        }
        // The earlier period is closed on the day before the new one begins, whether that shortens
        // it or fills a gap, so that neighbours meet. It has to be done before push_back, which
        // may move the vector's elements and leave the reference dangling.
        last.end = pm::dateByAddingDays(next.begin, -1);
        result.push_back(next);
    }
    if (!result.empty() && line.autoContinue != 0)
        result.back().end = QDateTime();
    return result;
}

// Writes a transaction for each occurrence of one budget table that is not completed. The query
// finds the budget line through the parent key of the old period, so it must run before
// budgetLinesToPlanPeriods replaces those periods. Its inner joins leave out an occurrence whose
// period, line or category is gone. The table name is spliced into the text because SQL cannot
// bind an identifier; the callers pass literals.
bool openOccurrencesToTransactions(DatabaseUpdater& updater, const char* lines, const char* typeKey)
{
    return onTable(updater, lines, [&] {
        struct Occurrence
        {
            double sum = 0;
            QString date;
            int autoTransaction = 0;
            QString periodAccount;
            QString category;
            QString classType;
            QString categoryAccount;
        };
        std::vector<Occurrence> open;
        const QByteArray select =
            QByteArray("SELECT d.primaryKey, d.sum, d.date, p.autoTransaction, "
                       "p.cashFlowPrimaryKey, l.categoryPrimaryKey, l.classTypePrimaryKey, "
                       "c.defaultCashFlowPrimaryKey FROM planDetailItem d JOIN planItem p ON "
                       "p.primaryKey = d.planItemPrimaryKey JOIN `") +
            lines +
            "` l ON l.primaryKey = p.parentPrimaryKey JOIN category c ON c.primaryKey = "
            "l.categoryPrimaryKey WHERE d.transactionCompleted = 0 ORDER BY d.rowid";
        // The column numbers follow the SELECT list, where the unused primaryKey is 0 and sum is
        // 1. A column put in front of others shifts all the numbers after it.
        if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                open.push_back({row.real(1), row.text(2), row.integer(3), row.text(4), row.text(5),
                                row.text(6), row.text(7)});
                return true;
            }))
            return false;
        for (const Occurrence& occurrence : open) {
            // The account set on the period wins; the category's default account is taken only
            // when the period has none.
            const QString account = !occurrence.periodAccount.isEmpty()
                                        ? occurrence.periodAccount
                                        : occurrence.categoryAccount;
            // The transaction gets a fresh key instead of the occurrence's. Its class type is 2
            // when the period was marked for automatic transactions and 1 otherwise.
            if (!updater.addTransactionForUpdateDatabaseFromVersion_24(
                    BaseObject::generateNewPrimaryKey(), occurrence.sum,
                    datewithstring::dateWithString(occurrence.date), QString::fromUtf8(typeKey),
                    account, occurrence.category, occurrence.classType,
                    occurrence.autoTransaction != 0 ? 2 : 1))
                return false;
        }
        return true;
    });
}

// Replaces the periods of each line in one budget table by converted ones that belong to the
// line's category. Income and outcome periods of the same category then share a parent, and only
// isIncome tells them apart; CategoryUse::plan and splitCopy rely on it later.
bool budgetLinesToPlanPeriods(DatabaseUpdater& updater, const char* lines, int isIncome)
{
    return onTable(updater, lines, [&] {
        std::vector<BudgetLine> budget;
        const QByteArray select = QByteArray("SELECT primaryKey, currencyKey, periodicityType, "
                                             "categoryPrimaryKey, classTypePrimaryKey, "
                                             "autoContinue FROM `") +
                                  lines + "` ORDER BY rowid";
        if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                // The currency is read with NULL kept apart from an empty text, so that a missing
                // currency can be written back as NULL.
                budget.push_back({row.text(0), row.nullableText(1), row.integer(2), row.text(3),
                                  row.text(4), row.integer(5)});
                return true;
            }))
            return false;
        for (const BudgetLine& line : budget) {
            std::vector<OldPeriod> periods;
            if (!forEachRow(
                    updater,
                    "SELECT primaryKey, sum, beginDate, endDate FROM planItem WHERE "
                    "parentPrimaryKey=? ORDER BY beginDate ASC",
                    {line.primaryKey}, [&](const Row& row) {
                        periods.push_back({row.text(0), row.real(1), row.text(2), row.text(3)});
                        return true;
                    }))
                return false;
            const std::vector<NewPeriod> converted = convertPeriods(periods, line);
            // The old rows go first because the converted periods reuse their keys, and because
            // merged periods have no successor. The search is by the line's key, so periods
            // already placed under a category are not matched.
            if (!run(updater, "DELETE FROM planItem WHERE parentPrimaryKey=?", {line.primaryKey},
                     Write::Insert))
                return false;
            for (const NewPeriod& period : converted) {
                if (!run(updater,
                         "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                         "endDate, autoTransaction, cashFlowPrimaryKey, periodicityPrimaryKey, "
                         "isIncome, currencyKey, classTypePrimaryKey, payeePrimaryKey) "
                         "VALUES(?, ?, ?, ?, ?, 0, '', ?, ?, ?, ?, '')",
                         {period.primaryKey, line.categoryPrimaryKey, period.sum,
                          datewithstring::description(period.begin),
                          datewithstring::description(period.end), period.ruleKey, isIncome,
                          SqlValue::orNull(line.currencyKey), line.classTypePrimaryKey},
                         Write::Insert) ||
                    !run(updater,
                         "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count) "
                         "VALUES(?, ?, ?, ?)",
                         {period.ruleKey, period.type, period.isCustom ? 1 : 0, period.count},
                         Write::Insert))
                    return false;
            }
            // The category takes on the currency of its budget line. When several lines name the
            // same category, the last one handled prevails, and outcome lines are handled after
            // income lines.
            if (!run(updater, "UPDATE category SET currencyKey=? WHERE primaryKey=?",
                     {SqlValue::orNull(line.currencyKey), line.categoryPrimaryKey}))
                return false;
        }
        return true;
    });
}

// ---- Step 25 and 26: tables in their new shapes ----

struct Column
{
    const char* name;
    // Everything that follows the name in CREATE TABLE, as SQL text. The value below is SQL text
    // as well, so an empty string there is written as two single quotes.
    const char* declaration;
    // What an absent value becomes in a NOT NULL column; null for a column that takes NULL.
    const char* absentValue = nullptr;
    // The old column it is copied from, when it has another name.
    const char* source = nullptr;
};

// Moves the table aside, creates it in its new shape, copies the columns over and drops the
// old one. Absent values of NOT NULL columns take the column's default, and rows without their
// key are left out (and logged), so old data never fails the copy; any other failure fails it.
bool rebuild(DatabaseUpdater& updater, const char* table, const std::vector<Column>& columns,
             bool keyed = true)
{
    // A column of the old table that is not listed is lost with it, which is how steps 25 and 26
    // shed columns. A listed column that the old table lacks makes the copy fail. Indexes of the
    // old table go when it is dropped and are not created again here.
    return onTable(updater, table, [&] {
        const QByteArray old = QByteArray("__temp__") + table;
        QByteArray create = QByteArray("CREATE TABLE `") + table + "` (";
        QByteArray names;
        QByteArray values;
        for (const Column& column : columns) {
            // Has to be read before names grows, as it decides on the comma in all three lists of
            // this pass.
            const bool first = names.isEmpty();
            create += QByteArray(first ? "" : ", ") + '`' + column.name + "` " + column.declaration;
            names += QByteArray(first ? "" : ", ") + '`' + column.name + '`';
            const QByteArray source =
                QByteArray("`") + (column.source != nullptr ? column.source : column.name) + '`';
            // For limitSum this gives COALESCE(`limit`, 0.0): the old name is read, and a NULL
            // becomes 0.0 instead of breaking the NOT NULL rule of the new column.
            const QByteArray value =
                column.absentValue != nullptr
                    ? QByteArray("COALESCE(") + source + ", " + column.absentValue + ')'
                    : source;
            values += QByteArray(first ? "" : ", ") + value;
        }
        create += ')';
        QByteArray copy = "INSERT INTO `" + QByteArray(table) + "` (" + names + ") SELECT " +
                          values + " FROM `" + old + '`';
        // SQLite accepts NULL in a text primary key that is not declared NOT NULL, so old rows can
        // lack a key. The new declaration would reject them, and one such row would fail the whole
        // copy.
        if (keyed)
            copy += " WHERE `primaryKey` IS NOT NULL";
        // New rowids follow the order of insertion, so this carries the old table order over. Step
        // 26 depends on it when it picks the first row for each id.
        copy += " ORDER BY rowid";

        // The rename frees the name; the new table could not be created under it otherwise.
        if (!run(updater,
                 ("ALTER TABLE `" + QByteArray(table) + "` RENAME TO `" + old + '`').constData()) ||
            !run(updater, create.constData()))
            return false;
        if (keyed) {
            // The number serves only the log line, yet a count that cannot be read still fails the
            // rebuild.
            int withoutKey = 0;
            const QByteArray count =
                "SELECT count(*) FROM `" + old + "` WHERE `primaryKey` IS NULL";
            if (!forEachRow(updater, count.constData(), {}, [&](const Row& row) {
                    withoutKey = row.integer(0);
                    return true;
                }))
                return false;
            if (withoutKey > 0) {
                logMessage(QStringLiteral("%1 rows of %2 without a key are left out")
                               .arg(withoutKey)
                               .arg(QString::fromUtf8(table)));
            }
        }
        // The old table is dropped only after the copy has succeeded; until then it holds the sole
        // full set of rows.
        return run(updater, copy.constData()) &&
               run(updater, ("DROP TABLE `" + old + '`').constData());
    });
}

// Steps 25 and 26 build the transactions table from this one list, so the two shapes differ in
// nothing but the five statement columns. Leaving those out makes rebuild drop them, which is
// right only once their content is in the ofx table.
std::vector<Column> transactionColumns(bool withStatementDetails)
{
    std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0", "0"},
        {"count", "INTEGER NOT NULL DEFAULT 0", "0"},
        {"description", "TEXT"},
        {"date", "TEXT"},
        {"transactionTypePrimaryKey", "TEXT"},
        {"cashFlowPrimaryKey", "TEXT"},
        {"secondCashFlowPrimaryKey", "TEXT"},
        {"assetsPrimaryKey", "TEXT"},
        {"liabilitiesPrimaryKey", "TEXT"},
        {"secondSum", "REAL DEFAULT 0"},
        {"categoryPrimaryKey", "TEXT DEFAULT ''"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"indexNumber", "INTEGER DEFAULT 0"},
        {"interest", "REAL NOT NULL DEFAULT 0.0", "0.0"},
        {"principal", "REAL NOT NULL DEFAULT 0.0", "0.0"},
        {"extraPayment", "REAL NOT NULL DEFAULT 0.0", "0.0"},
        {"isQuantitative", "INTEGER DEFAULT 1"},
        {"ofxId", "TEXT DEFAULT ''"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
    };
    if (withStatementDetails) {
        for (const char* name : {"ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"})
            columns.push_back({name, "TEXT DEFAULT ''"});
    }
    columns.push_back({"transactionClassType", "INTEGER DEFAULT 0"});
    columns.push_back({"isBalanceChange", "INTEGER DEFAULT 0"});
    columns.push_back({"periodicityPrimaryKey", "TEXT DEFAULT ''"});
    return columns;
}

// ---- Steps 28 and 29: categories ----

struct CategoryRow
{
    QString primaryKey;
    QString name;
    QString imageName;
    // Step 29 takes 0 as both sides, 1 as income and 2 as expense.
    int flowType = 0;
    QString defaultCashFlowPrimaryKey;
    QString parentPrimaryKey;
    QString description;
    int hidden = 0;
    QString currencyKey;
};

// The order is a contract: categoryFrom reads these columns by position, and it fills the fields
// of CategoryRow by position too. A change here must be made in all three.
const char* const kSelectCategory =
    "SELECT primaryKey, name, imageName, flowType, defaultCashFlowPrimaryKey, parentPrimaryKey, "
    "description, hidden, currencyKey FROM category";

// The text columns are read as nullable so that step 29 can copy a row with its NULLs intact.
CategoryRow categoryFrom(const Row& row)
{
    return {row.nullableText(0), row.nullableText(1), row.nullableText(2),
            row.integer(3),      row.nullableText(4), row.nullableText(5),
            row.nullableText(6), row.integer(7),      row.nullableText(8)};
}

// The rows the query yields, in its order; nullopt when it could not be read.
std::optional<std::vector<CategoryRow>> categories(DatabaseUpdater& updater, const char* where,
                                                   const Values& values)
{
    std::vector<CategoryRow> rows;
    // The condition is SQL text with placeholders, filled from values in the order in which they
    // appear.
    const QByteArray select = QByteArray(kSelectCategory) + " WHERE " + where + " ORDER BY rowid";
    if (!forEachRow(updater, select.constData(), values, [&](const Row& row) {
            rows.push_back(categoryFrom(row));
            return true;
        }))
        return std::nullopt;
    return rows;
}

// An empty parent key marks a top-level category. A NULL parent is not matched, since NULL = '' is
// not true in SQL, so code that inserts a top-level category has to pass an empty string and not a
// null one.
std::optional<std::vector<QString>> topLevelKeys(DatabaseUpdater& updater)
{
    std::vector<QString> keys;
    if (!forEachRow(updater,
                    "SELECT primaryKey FROM category WHERE parentPrimaryKey = '' ORDER BY rowid",
                    {}, [&](const Row& row) {
                        keys.push_back(row.text(0));
                        return true;
                    }))
        return std::nullopt;
    return keys;
}

// A null QString and an empty one compare equal but can be stored differently. Step 28 uses this
// so that its new parents hold '' where the old row held NULL.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// What a category is used by, each answered once it is asked; nullopt when a look failed.
class CategoryUse
{
public:
    // The defaults are working copies. They change through moveDefault while a step runs, and the
    // settings are not touched from this class.
    CategoryUse(DatabaseUpdater& updater, QString incomeDefault, QString outcomeDefault)
        : m_updater(updater)
        , m_incomeDefault(std::move(incomeDefault))
        , m_outcomeDefault(std::move(outcomeDefault))
    {}

    std::optional<bool> plan(const QString& key, bool income)
    {
        return hasRow(m_updater,
                      "SELECT 1 FROM planItem WHERE parentPrimaryKey=? AND isIncome=? LIMIT 1",
                      {key, income ? 1 : 0});
    }
    // Looks at the types of one side only, so a category can be in use as income and as expense at
    // once, each answered by its own call.
    std::optional<bool> transactions(const QString& key, bool income)
    {
        const char* const* types = income ? kIncomeSideTypes : kOutcomeSideTypes;
        return hasRow(m_updater,
                      "SELECT 1 FROM transactions WHERE categoryPrimaryKey=? AND "
                      "transactionTypePrimaryKey IN (?, ?, ?) LIMIT 1",
                      {key, types[0], types[1], types[2]});
    }
    // Plan periods, transactions, the stored default of that side, in this order.
    std::optional<bool> side(const QString& key, bool income)
    {
        // Both lookups have the same signature, which lets the loop call them through member
        // pointers. The first yes ends the search. A failed lookup ends it as well and is handed
        // on, because taking it for a no would treat a category in use as unused.
        for (const auto& look : {&CategoryUse::plan, &CategoryUse::transactions}) {
            const std::optional<bool> found = (this->*look)(key, income);
            if (!found || *found)
                return found;
        }
        return isDefault(key, income);
    }
    bool isDefault(const QString& key, bool income) const
    {
        // With no default stored the text is empty and would equal an empty key, hence the check
        // on the key first.
        const QString& stored = income ? m_incomeDefault : m_outcomeDefault;
        return !key.isEmpty() && stored == key;
    }
    void moveDefault(const QString& from, const QString& to, bool income)
    {
        // After the move, isDefault answers for the new key and no longer for the old one.
        QString& stored = income ? m_incomeDefault : m_outcomeDefault;
        if (!from.isEmpty() && stored == from)
            stored = to;
    }
    [[nodiscard]] const QString& incomeDefault() const { return m_incomeDefault; }
    [[nodiscard]] const QString& outcomeDefault() const { return m_outcomeDefault; }

private:
    DatabaseUpdater& m_updater;
    QString m_incomeDefault;
    QString m_outcomeDefault;
};

// The categories are found by their transactions once per category; an index for the step
// keeps that from reading all transactions each time.
bool withCategoryIndex(DatabaseUpdater& updater, const std::function<bool()>& work)
{
    // Works from step 25 on, when the table has got its present name. The index is dropped again
    // after the work has succeeded; when the work fails, false is returned at once and the drop is
    // not reached.
    return run(updater, "CREATE INDEX `upgradeTransactionsByCategory` ON `transactions` "
                        "(`categoryPrimaryKey`)") &&
           work() && run(updater, "DROP INDEX `upgradeTransactionsByCategory`");
}

std::pair<QString, QString> storedDefaults(const DatabaseUpdater& updater)
{
    const std::shared_ptr<SettingsHandler> settings = updater.settingsHandler();
    // Without settings both defaults are null strings, which isDefault matches with no key.
    if (!settings)
        return {};
    return {settings->incomeCategoryPrimaryKey(), settings->outcomeCategoryPrimaryKey()};
}

// The income (or expense) copy of a category under parent, with its data of that side.
bool splitCopy(DatabaseUpdater& updater, CategoryUse& use, const CategoryRow& category,
               const QString& copyKey, const QString& parent, bool income)
{
    // Moves the data of one side only: plan periods by isIncome, transactions by the three types
    // of the side, and links in that side's balance table. Two calls can therefore split a
    // category that has both, without one taking the other's rows. The copy gets flow type 1 or 2
    // and so belongs to a single side. The original row stays, and the caller deletes it after the
    // last copy.
    const char* const* types = income ? kIncomeSideTypes : kOutcomeSideTypes;
    const QByteArray links = QByteArray("UPDATE ") +
                             (income ? "balanceIncomeCategory" : "balanceOutcomeCategory") +
                             " SET categoryPrimaryKey=? WHERE categoryPrimaryKey=?";
    if (!updater.addCategoryForUpdateDatabaseFromVersion_29(
            copyKey, category.name, category.imageName, income ? 1 : 2,
            category.defaultCashFlowPrimaryKey, parent, category.description, category.hidden,
            category.currencyKey) ||
        !run(updater,
             "UPDATE planItem SET parentPrimaryKey=? WHERE parentPrimaryKey=? AND isIncome=?",
             {copyKey, category.primaryKey, income ? 1 : 0}, Write::Insert) ||
        !run(updater,
             "UPDATE transactions SET categoryPrimaryKey=? WHERE categoryPrimaryKey=? AND "
             "transactionTypePrimaryKey IN (?, ?, ?)",
             {copyKey, category.primaryKey, types[0], types[1], types[2]}, Write::Insert) ||
        !run(updater, links.constData(), {copyKey, category.primaryKey}, Write::Insert))
        return false;
    // Reached only when all statements have succeeded, and it changes just the working copy of the
    // default.
    use.moveDefault(category.primaryKey, copyKey, income);
    return true;
}

bool deleteCategory(DatabaseUpdater& updater, const QString& key)
{
    return run(updater, "DELETE FROM category WHERE primaryKey=?", {key}, Write::Insert);
}

} // namespace

bool DatabaseUpdater::updateDatabaseFromVersion_24()
{
    // Occurrences come first because their query needs the old periods and the budget tables,
    // which the rest of this step replaces and drops. The table is emptied after both sides have
    // been read.
    const bool occurrencesDone = onTable(*this, "planDetailItem", [this] {
        return openOccurrencesToTransactions(*this, "income", kIncomeType) &&
               openOccurrencesToTransactions(*this, "outcome", kOutcomeType) &&
               run(*this, "DELETE FROM planDetailItem", {}, Write::Insert);
    });
    if (!occurrencesDone)
        return false;
    // Each budget line reads and deletes its periods by parent key, and the index spares a scan of
    // the table for each of them. The last DELETE removes periods whose parent is not a category,
    // such as those whose budget line no longer existed and which the conversion therefore did not
    // reach.
    const bool periodsDone = onTable(*this, "planItem", [this] {
        return run(*this, "CREATE INDEX `upgradePlanItemsByParent` ON `planItem` "
                          "(`parentPrimaryKey`)") &&
               budgetLinesToPlanPeriods(*this, "income", 1) &&
               budgetLinesToPlanPeriods(*this, "outcome", 0) &&
               run(*this, "DROP INDEX `upgradePlanItemsByParent`") &&
               run(*this, "DELETE FROM planItem WHERE parentPrimaryKey NOT IN (SELECT primaryKey "
                          "FROM category)");
    });
    // Both parts above read the budget tables, so they can be dropped only now.
    return periodsDone && dropTable(*this, "income") && dropTable(*this, "outcome");
}

// Writes to `transaction`, the table's name until step 25 renames it. The backquotes are needed
// because TRANSACTION is an SQL keyword.
bool DatabaseUpdater::addTransactionForUpdateDatabaseFromVersion_24(
    const QString& primaryKey, double sum, const QDateTime& date,
    const QString& transactionTypePrimaryKey, const QString& cashFlowPrimaryKey,
    const QString& categoryPrimaryKey, const QString& classTypePrimaryKey, int transactionClassType)
{
    // Each transaction gets a periodicity row of its own, with type 0 and count 1. The key made
    // here goes into both inserts and is what ties them together.
    const QString rule = BaseObject::generateNewPrimaryKey();
    return run(*this,
               "INSERT INTO `transaction` (primaryKey, sum, date, transactionTypePrimaryKey, "
               "cashFlowPrimaryKey, categoryPrimaryKey, classTypePrimaryKey, "
               "transactionClassType, periodicityPrimaryKey, description) VALUES(?, ?, ?, ?, ?, "
               "?, ?, ?, ?, '')",
               {primaryKey, sum, datewithstring::description(date), transactionTypePrimaryKey,
                cashFlowPrimaryKey, categoryPrimaryKey, classTypePrimaryKey, transactionClassType,
                rule},
               Write::Insert) &&
           run(*this,
               "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count) VALUES(?, "
               "0, 0, 1)",
               {rule}, Write::Insert);
}

bool DatabaseUpdater::updateDatabaseFromVersion_25()
{
    // Comes before the rebuild of transactions further down, which looks for the table under its
    // new name.
    const bool renamed = onTable(*this, "transaction", [this] {
        return run(*this, "ALTER TABLE `transaction` RENAME TO `transactions`");
    });
    if (!renamed)
        return false;
    // Step 24 has emptied planDetailItem by turning its open occurrences into transactions, so the
    // table itself can go here.
    for (const char* table : {"assetsType", "cashFlowType", "categoryType", "incomeType",
                              "liabilitiesType", "outcomeType", "planDetailItem"}) {
        if (!dropTable(*this, table))
            return false;
    }
    // The service table has no primaryKey, so it is rebuilt as not keyed; the filter on that
    // column would fail otherwise. In liabilities the column limit continues as limitSum. The list
    // for planItem leaves out autoTransaction and cashFlowPrimaryKey, which step 24 filled with 0
    // and an empty text.
    return rebuild(*this, "service",
                   {{"versionNumber", "INTEGER"}, {"currencyUpdate", "TEXT DEFAULT ''"}}, false) &&
           rebuild(*this, "assets",
                   {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                    {"sum", "REAL NOT NULL DEFAULT 0", "0"},
                    {"count", "INTEGER NOT NULL DEFAULT 0", "0"},
                    {"description", "TEXT"},
                    {"date", "TEXT"},
                    {"isDeleted", "INTEGER DEFAULT 0"},
                    {"currencyKey", "TEXT DEFAULT ''"},
                    {"isQuantitative", "INTEGER DEFAULT 1"},
                    {"indexNumber", "INTEGER DEFAULT 0"},
                    {"balanceType", "INTEGER DEFAULT 1"},
                    {"cashFlowPrimaryKey", "TEXT"},
                    {"name", "TEXT DEFAULT ''"},
                    {"imageName", "TEXT DEFAULT ''"}}) &&
           rebuild(*this, "cashFlow",
                   {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                    {"sum", "REAL NOT NULL DEFAULT 0", "0"},
                    {"description", "TEXT"},
                    {"date", "TEXT"},
                    {"isDeleted", "INTEGER DEFAULT 0"},
                    {"currencyKey", "TEXT DEFAULT ''"},
                    {"indexNumber", "INTEGER DEFAULT 0"},
                    {"balanceType", "INTEGER DEFAULT 0"},
                    {"name", "TEXT DEFAULT ''"},
                    {"imageName", "TEXT DEFAULT ''"},
                    {"ofxAccountId", "TEXT DEFAULT ''"},
                    {"ofxBankId", "TEXT DEFAULT ''"}}) &&
           rebuild(*this, "liabilities",
                   {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                    {"sum", "REAL NOT NULL DEFAULT 0", "0"},
                    {"count", "INTEGER NOT NULL DEFAULT 0", "0"},
                    {"description", "TEXT"},
                    {"date", "TEXT"},
                    {"isDeleted", "INTEGER DEFAULT 0"},
                    {"currencyKey", "TEXT DEFAULT ''"},
                    {"isQuantitative", "INTEGER DEFAULT 1"},
                    {"indexNumber", "INTEGER DEFAULT 0"},
                    {"balanceType", "INTEGER DEFAULT 2"},
                    {"cashFlowPrimaryKey", "TEXT"},
                    {"limitSum", "REAL NOT NULL DEFAULT 0.0", "0.0", "limit"},
                    {"name", "TEXT DEFAULT ''"},
                    {"imageName", "TEXT DEFAULT ''"}}) &&
           rebuild(*this, "transactions", transactionColumns(true)) &&
           rebuild(*this, "planItem",
                   {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                    {"parentPrimaryKey", "TEXT NOT NULL DEFAULT ''", "''"},
                    {"sum", "REAL NOT NULL DEFAULT 0.0", "0.0"},
                    {"beginDate", "TEXT NOT NULL DEFAULT ''", "''"},
                    {"endDate", "TEXT NOT NULL DEFAULT ''", "''"},
                    {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
                    {"isIncome", "INTEGER DEFAULT 1"},
                    {"currencyKey", "TEXT DEFAULT ''"},
                    {"classTypePrimaryKey", "TEXT DEFAULT ''"},
                    {"payeePrimaryKey", "TEXT DEFAULT ''"}});
}

bool DatabaseUpdater::updateDatabaseFromVersion_26()
{
    // The order in this step is fixed: the ofx table must exist before the copy, and the copy must
    // be done before the rebuild, which drops the columns it reads.
    if (!createTable(*this, "ofx",
                     "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                     "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL "
                     "DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT "
                     "'', `onlineAccountId` TEXT NOT NULL DEFAULT '', `date` TEXT NOT NULL "
                     "DEFAULT '')"))
        return false;
    // One statement line per id, the first in table order; every transaction keeps its id.
    const bool copied = onTable(*this, "transactions", [this] {
        // With the same ofxId in rows 4 and 7 and another in row 9, min(rowid) per group yields 4
        // and 9, so the details in row 7 are not copied. Rows without an id are left out before
        // grouping. The two columns with no source are filled with empty text.
        return run(*this,
                   "INSERT INTO `ofx` (`FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, `MEMO`, "
                   "`onlineAccountId`, `date`) SELECT `ofxId`, COALESCE(`ofxSIC`, ''), "
                   "COALESCE(`ofxTRNTYPE`, ''), COALESCE(`ofxPAYEEID`, ''), COALESCE(`ofxNAME`, "
                   "''), COALESCE(`ofxMEMO`, ''), '', '' FROM `transactions` WHERE rowid IN "
                   "(SELECT min(rowid) FROM `transactions` WHERE `ofxId` IS NOT NULL AND "
                   "`ofxId` <> '' GROUP BY `ofxId`) ORDER BY rowid");
    });
    return copied && rebuild(*this, "transactions", transactionColumns(false));
}

bool DatabaseUpdater::updateDatabaseFromVersion_27()
{
    // Existing transactions read as '' in both columns, through the default.
    return addColumn(*this, "transactions", "planPrimaryKey", "TEXT DEFAULT ''") &&
           addColumn(*this, "transactions", "planDate", "TEXT DEFAULT ''");
}

// Sees to it that a category with children holds no data of its own, which step 29 relies on. A
// used category Food with the child Bread gives way to a new Food that holds Bread and the old
// row, now under the general title. The old row keeps its key, so periods, transactions, balance
// links and stored defaults go on pointing to it unchanged.
bool DatabaseUpdater::updateDatabaseFromVersion_28()
{
    const auto [incomeDefault, outcomeDefault] = storedDefaults(*this);
    CategoryUse use(*this, incomeDefault, outcomeDefault);
    return withCategoryIndex(*this, [&] {
        // The keys are read before the loop writes, so the parents it creates are not visited
        // themselves.
        const std::optional<std::vector<QString>> keys = topLevelKeys(*this);
        if (!keys)
            return false;
        for (const QString& key : *keys) {
            const std::optional<bool> hasChildren =
                hasRow(*this, "SELECT 1 FROM category WHERE parentPrimaryKey=? LIMIT 1", {key});
            if (!hasChildren)
                return false;
            // A category without children may hold data of its own, so it stays as it is.
            if (!*hasChildren)
                continue;
            std::optional<bool> used =
                hasRow(*this, "SELECT 1 FROM planItem WHERE parentPrimaryKey=? LIMIT 1", {key});
            for (const char* look :
                 {"SELECT 1 FROM transactions WHERE categoryPrimaryKey=? LIMIT 1",
                  "SELECT 1 FROM balanceIncomeCategory WHERE categoryPrimaryKey=? LIMIT 1",
                  "SELECT 1 FROM balanceOutcomeCategory WHERE categoryPrimaryKey=? LIMIT 1"}) {
                // The next table is asked only while the answer is a definite no. A failed lookup
                // leaves the answer empty, skips the remaining ones, and fails the step after the
                // loop.
                if (used && !*used)
                    used = hasRow(*this, look, {key});
            }
            if (!used)
                return false;
            // Being a stored default counts as use, because new entries could be booked on that
            // category even when nothing is yet.
            if (!*used && !use.isDefault(key, true) && !use.isDefault(key, false))
                continue;

            const std::optional<std::vector<CategoryRow>> found =
                categories(*this, "primaryKey=?", {key});
            if (!found)
                return false;
            if (found->empty())
                continue;
            // Read before the updates below, so it still has the original name when the new parent
            // is inserted, although the stored row has been renamed by then.
            const CategoryRow& old = found->front();
            const QString parent = BaseObject::generateNewPrimaryKey();
            if (!run(*this, "UPDATE category SET name=?, parentPrimaryKey=? WHERE primaryKey=?",
                     {Strings::text("GeneralCurrencyGroupTitle"), parent, key}) ||
                !run(*this,
                     "UPDATE category SET parentPrimaryKey=? WHERE parentPrimaryKey=? AND "
                     "primaryKey<>?",
                     {parent, key, key}) ||
                !addCategoryForUpdateDatabaseFromVersion_29(
                    parent, nonNull(old.name), nonNull(old.imageName), old.flowType,
                    nonNull(old.defaultCashFlowPrimaryKey), QStringLiteral(""),
                    nonNull(old.description), old.hidden, nonNull(old.currencyKey)))
                return false;
        }
        return true;
    });
}

// Splits each category into one-sided copies with new keys and deletes the original. Take a parent
// with a child A of flow type 0 and a child B of type 1 without expense data: the result is an
// income parent with copies of A and B, and an expense parent with a copy of A alone. The three
// old rows are gone.
bool DatabaseUpdater::updateDatabaseFromVersion_29()
{
    const auto [incomeDefault, outcomeDefault] = storedDefaults(*this);
    CategoryUse use(*this, incomeDefault, outcomeDefault);
    const bool done = withCategoryIndex(*this, [&] {
        // A fixed list, so the copies added at top level during the loop are not taken up and
        // split again.
        const std::optional<std::vector<QString>> keys = topLevelKeys(*this);
        if (!keys)
            return false;
        for (const QString& key : *keys) {
            const std::optional<std::vector<CategoryRow>> found =
                categories(*this, "primaryKey=?", {key});
            if (!found)
                return false;
            if (found->empty())
                continue;
            const CategoryRow parent = found->front();
            // A parent with children is copied as a heading only. Its plan periods and
            // transactions are not moved here, because step 28 has already passed them, along with
            // any stored default, to a child.
            const std::optional<std::vector<CategoryRow>> children =
                categories(*this, "parentPrimaryKey=?", {key});
            if (!children)
                return false;

            const auto needs = [&](const CategoryRow& category, bool income,
                                   bool flowCounts) -> std::optional<bool> {
                // Type 0 belongs to both sides, so both copies are made without a look at the
                // data.
                if (category.flowType == 0)
                    return true;
                // For a child its own flow type is reason enough, so an unused child of type 1
                // still gets an income copy. A category without parent and children passes false
                // here and has to be in use.
                if (flowCounts && category.flowType == (income ? 1 : 2))
                    return true;
                // The type does not rule out the other side: a category of type 1 that has expense
                // transactions also gets an expense copy, so that they keep a category.
                return use.side(category.primaryKey, income);
            };

            if (children->empty()) {
                const std::optional<bool> income = needs(parent, true, false);
                const std::optional<bool> outcome = needs(parent, false, false);
                if (!income || !outcome)
                    return false;
                if ((*income && !splitCopy(*this, use, parent, BaseObject::generateNewPrimaryKey(),
                                           QStringLiteral(""), true)) ||
                    (*outcome && !splitCopy(*this, use, parent, BaseObject::generateNewPrimaryKey(),
                                            QStringLiteral(""), false)))
                    return false;
                // A category needed on neither side has no copy to replace it, so it stays with
                // its old key.
                if ((*income || *outcome) && !deleteCategory(*this, key))
                    return false;
                continue;
            }

            // An empty key means that no child has needed that side so far, and such a side gets
            // no parent at the end.
            QString incomeParent;
            QString outcomeParent;
            for (const CategoryRow& child : *children) {
                // Both answers are taken before the first copy, since splitCopy moves the rows and
                // defaults they are drawn from.
                const std::optional<bool> income = needs(child, true, true);
                const std::optional<bool> outcome = needs(child, false, true);
                if (!income || !outcome)
                    return false;
                // The first child that needs a side fixes the key of the new parent, and the later
                // ones reuse it. The row for that key is inserted after the loop.
                if (*income && incomeParent.isEmpty())
                    incomeParent = BaseObject::generateNewPrimaryKey();
                if (*outcome && outcomeParent.isEmpty())
                    outcomeParent = BaseObject::generateNewPrimaryKey();
                if ((*income && !splitCopy(*this, use, child, BaseObject::generateNewPrimaryKey(),
                                           incomeParent, true)) ||
                    (*outcome && !splitCopy(*this, use, child, BaseObject::generateNewPrimaryKey(),
                                            outcomeParent, false)))
                    return false;
                if ((*income || *outcome) && !deleteCategory(*this, child.primaryKey))
                    return false;
            }
            for (const bool income : {true, false}) {
                const QString& newParent = income ? incomeParent : outcomeParent;
                if (newParent.isEmpty())
                    continue;
                const QByteArray links =
                    QByteArray("UPDATE ") +
                    (income ? "balanceIncomeCategory" : "balanceOutcomeCategory") +
                    " SET categoryPrimaryKey=? WHERE categoryPrimaryKey=?";
                // The new parents go in at top level with the old parent's name and details, as
                // flow type 1 for income and 2 for expense.
                if (!addCategoryForUpdateDatabaseFromVersion_29(
                        newParent, parent.name, parent.imageName, income ? 1 : 2,
                        parent.defaultCashFlowPrimaryKey, QStringLiteral(""), parent.description,
                        parent.hidden, parent.currencyKey) ||
                    !run(*this, links.constData(), {newParent, key}, Write::Insert))
                    return false;
            }
            // The old parent is removed only when at least one new parent has taken its place.
            if ((!incomeParent.isEmpty() || !outcomeParent.isEmpty()) &&
                !deleteCategory(*this, key))
                return false;
        }
        return true;
    });
    if (!done)
        return false;

    // The stored defaults follow their categories only once the categories are stored: a step
    // that is rolled back must leave them naming the categories that are still there.
    const std::shared_ptr<SettingsHandler> settings = settingsHandler();
    // Nothing is registered when no default has moved to a copy.
    if (settings && provider() != nullptr &&
        (use.incomeDefault() != incomeDefault || use.outcomeDefault() != outcomeDefault)) {
        // The callback can run after this method has returned, so it holds its own strings and a
        // share in the settings. The named captures are also needed because C++17 does not let a
        // lambda capture a structured binding directly. A default that has not changed is not
        // written.
        provider()->afterCommit([settings, income = use.incomeDefault(),
                                 outcome = use.outcomeDefault(), oldIncome = incomeDefault,
                                 oldOutcome = outcomeDefault] {
            if (income != oldIncome)
                settings->setIncomeCategoryPrimaryKey(income);
            if (outcome != oldOutcome)
                settings->setOutcomeCategoryPrimaryKey(outcome);
        });
    }
    return true;
}

// Shared by steps 28 and 29. The texts pass through orNull, so it is the caller who chooses
// between NULL and an empty text; for parentPrimaryKey the choice matters, as topLevelKeys finds
// only the empty one.
bool DatabaseUpdater::addCategoryForUpdateDatabaseFromVersion_29(
    const QString& primaryKey, const QString& name, const QString& imageName, int flowType,
    const QString& defaultCashFlowPrimaryKey, const QString& parentPrimaryKey,
    const QString& description, int hidden, const QString& currencyKey)
{
    return run(*this,
               "INSERT INTO category (primaryKey, name, imageName, flowType, "
               "defaultCashFlowPrimaryKey, parentPrimaryKey, description, hidden, currencyKey) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {primaryKey, SqlValue::orNull(name), SqlValue::orNull(imageName), flowType,
                SqlValue::orNull(defaultCashFlowPrimaryKey), SqlValue::orNull(parentPrimaryKey),
                SqlValue::orNull(description), hidden, SqlValue::orNull(currencyKey)},
               Write::Insert);
}

bool DatabaseUpdater::updateDatabaseFromVersion_30()
{
    return addColumn(*this, "service", "versionName", "TEXT DEFAULT ''");
}

} // namespace dorvask
