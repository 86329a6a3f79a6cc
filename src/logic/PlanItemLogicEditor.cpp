/*
 * Prepares what the budget editor opens with: a proposed line for a category, the line or activity
 * already covering a window, and the dates its two pickers offer. A proposal takes its rule and
 * shared settings from the category's earliest line, or from the settings' rule when there is
 * none, and its sum from the first plan or fact figure that applies. The picker methods are static
 * and keep no state: each list is computed from a date and a rule, and is extended later by
 * passing the same list back. Begin dates move by one calendar unit and end dates by a whole step
 * of the rule, so both must be given the same rule to stay in line.
 */
#include "foundation/DateWithString.h"
#include "foundation/PeriodMethods.h"
#include "logic/CategoryLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <cmath>

namespace dorvask {

using namespace periodmethods;

namespace {

// Below this a fact sum counts as nothing: the proposal then looks at the period before.
constexpr double kNoFact = 1.1920928955078125e-7;
// How many dates the pickers show around the chosen one, and add when scrolled.
constexpr int kBeginsEachSide = 5;
constexpr int kEndsShown = 10;
constexpr int kDatesAdded = 10;

// A null rule is read as one that happens once.
CalendarUnit unitOf(const std::shared_ptr<Periodicity>& rule)
{
    return Periodicity::convertPeriodicityType(rule ? rule->periodicityType()
                                                    : qint32(Periodicity::TypeOnce));
}

// Units of one of the rule's steps: its count for a custom rule, else one.
qint32 unitsPerStep(const std::shared_ptr<Periodicity>& rule)
{
    // The result is at least 1 even when a custom count is zero or negative, so loops that move by
    // it keep advancing. A count left on a rule that is not custom is ignored.
    return rule && rule->isCustom() && rule->count() > 1 ? rule->count() : 1;
}

// The picker methods ask this before stepping; for any other unit they offer a single date or
// leave the list as it is.
bool hasUnit(CalendarUnit unit)
{
    return unit == kCalendarUnitDay || unit == kCalendarUnitWeek || unit == kCalendarUnitMonth ||
           unit == kCalendarUnitYear;
}

// The start of the unit period units periods on (back for a negative count).
QDateTime stepUnits(const QDateTime& begin, CalendarUnit unit, qint32 units)
{
    QDateTime date = begin;
    // Moves one period at a time, because months and years differ in length. Zero units return the
    // date as given, without aligning it to a period start.
    for (qint32 done = 0; done < std::abs(units); ++done)
        date = units > 0 ? nextPeriodDate(date, unit) : previuosPeriodDate(date, unit);
    return date;
}

std::shared_ptr<Periodicity> settingsRule(BaseProvider* store)
{
    std::shared_ptr<Periodicity> rule;
    if (store != nullptr) {
        if (const auto settings = store->settingsHandler())
            rule = settings->periodicityType();
    }
    // Callers can rely on a rule being there, even without a store, a settings handler or a stored
    // rule.
    return rule ? rule : std::make_shared<Periodicity>();
}

} // namespace

PlanItemLogic::PlanItemPtr
PlanItemLogic::planItemForCategory(const std::shared_ptr<Categories>& category,
                                   const QDateTime& beginDate)
{
    BaseProvider* store = provider();
    if (!category || !beginDate.isValid() || store == nullptr)
        return nullptr;
    const bool isIncome = category->flowType() == Categories::kIncome;

    // The category's earliest line sets the rule and the shared settings of a new one.
    PlanItemPtr model = linesOf(category->primaryKey(), isIncome).value(0);
    if (!model) {
        model = std::make_shared<PlanItem>();
        model->setPeriodicity(settingsRule(store));
        model->setIsIncome(isIncome);
    }
    const auto modelRule = model->periodicity();

    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category->primaryKey());
    // The values are copied into a new rule because a line owns its rule row; sharing the model's
    // object would let an edit of one line change the other.
    auto rule = std::make_shared<Periodicity>();
    if (modelRule) {
        rule->setPeriodicityType(modelRule->periodicityType());
        rule->setIsCustom(modelRule->isCustom());
        rule->setCount(modelRule->count());
    }
    line->setPeriodicity(rule);
    line->setPayee(model->payee());
    line->setClassType(model->classType());
    line->setIsIncome(model->isIncome());
    // A category's first line is planned in the category's own currency.
    line->setCurrency(model->currency() ? model->currency() : category->currency());
    const CalendarUnit unit = unitOf(rule);
    const QDateTime begin = beginPeriodDate(beginDate, unit);
    // The dates are set before the sums are looked up, since the calls below read the window back
    // from the line.
    line->setBeginDate(begin);
    line->setEndDate(line->getEndPeriondDateFor(begin));

    auto* categories = store->logicFor<CategoryLogic, Categories>();
    if (categories == nullptr)
        return line;
    // What is planned for the window already, else what happened in it, else what happened in
    // the window just before (as far as it was computed).
    categories->fillPlan(category, line->beginDate(), line->endDate());
    const auto info = category->budgetInfoFrom(line->beginDate(), line->endDate());
    // The test is on the lines and not on their sum, so a category planned at zero is proposed
    // zero and does not fall through to the fact.
    if (!info->planItems().isEmpty()) {
        line->setSum(info->planSum());
        return line;
    }
    categories->fillFact(category, line->beginDate(), line->endDate());
    // The entry was fetched before the fact was filled, so this relies on the fill updating that
    // same entry.
    line->setSum(info->factSum());
    if (std::abs(line->sum()) >= kNoFact)
        return line;
    // The window before is as long as one step of the rule: for a custom rule of 3 months
    // beginning 1 April it runs from 1 January to 31 March.
    const QDateTime previousBegin = stepUnits(begin, unit, -unitsPerStep(rule));
    const QDateTime previousEnd = dateByAddingDays(begin, -1);
    line->setSum(category->budgetInfoFrom(previousBegin, previousEnd)->factSum());
    return line;
}

PlanItemLogic::PlanItemPtr PlanItemLogic::existBudget(const std::shared_ptr<Categories>& category,
                                                      const QDateTime& beginDate,
                                                      const QDateTime& endDate)
{
    BaseProvider* store = provider();
    if (!category || !beginDate.isValid() || !endDate.isValid() || store == nullptr)
        return nullptr;
    const bool isIncome = category->flowType() == Categories::kIncome;
    // Taking the end of the last day lets a line that begins on that day, or a transaction during
    // it, count as inside the window.
    const QString lastSecond =
        QString::number(qint64(datewithstring::timeInterval(endDayDate(endDate))));
    const QString first = QString::number(qint64(datewithstring::timeInterval(beginDate)));

    findRowLogics();
    PlanItemPtr found;
    // A line whose last day is the window's first day still covers it.
    const bool read = forEachRow(
        "SELECT * FROM `planItem` WHERE `parentPrimaryKey` = ? AND `isIncome` = ? AND "
        "((`beginDate` < ? AND `endDate` = 0) OR (`endDate` >= ? AND `beginDate` < ?)) ORDER BY "
        "`beginDate`, `primaryKey`",
        {category->primaryKey(), isIncome ? QStringLiteral("1") : QStringLiteral("0"), lastSecond,
         first, lastSecond},
        [&](Statement& row) {
            // Rows come by begin date, so the earliest line that can be built wins. A row that
            // yields no line leaves this null and the next one is tried.
            if (!found)
                found = std::dynamic_pointer_cast<PlanItem>(getObjectWithStatement(row, true));
        });
    // A failed read ends here too, so that lines that could not be read are not mistaken for a
    // category without a budget.
    if (found || !read)
        return found;

    // The values follow the placeholders in order: category, window start, window end, then the
    // three transaction types of the flow. Each flow's list must keep exactly three entries to
    // match the query.
    QStringList values{category->primaryKey(), first, lastSecond};
    for (const qint32 identifier : isIncome ? QList<qint32>{1, 4, 5} : QList<qint32>{0, 3, 6})
        values.append(TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(identifier));
    int transactions = 0;
    if (!forEachRow("SELECT COUNT(*) FROM `transactions` WHERE `categoryPrimaryKey` = ? AND "
                    "`isDeleted` = 0 AND `transactionClassType` IN (0, 3) AND `date` >= ? AND "
                    "`date` <= ? AND `transactionTypePrimaryKey` IN (?, ?, ?)",
                    values,
                    [&](Statement& row) {
                        transactions = sqliteColumnInt(row.get(), 0, store->database());
                    }) ||
        transactions < 1)
        return nullptr;

    // The save gives it the category's flow, class, payee and currency.
    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category->primaryKey());
    line->setPeriodicity(settingsRule(store));
    line->setBeginDate(beginDate);
    line->setEndDate(endDate);
    return line;
}

QList<QDateTime>
PlanItemLogic::loadBeginDatesArrayFrom(const QDateTime& date,
                                       const std::shared_ptr<Periodicity>& periodicity)
{
    if (!date.isValid())
        return {};
    const CalendarUnit unit = unitOf(periodicity);
    const QDateTime begin = beginPeriodDate(date, unit);
    QList<QDateTime> dates{begin};
    if (!hasUnit(unit))
        return dates;
    QDateTime after = begin;
    QDateTime before = begin;
    // Starts move by single units even for a custom rule, so a line may begin in any of them. By
    // month, 15 June gives 1 June with 1 January to 1 November around it, 11 dates in ascending
    // order.
    for (int index = 0; index < kBeginsEachSide; ++index) {
        after = stepUnits(after, unit, 1);
        before = stepUnits(before, unit, -1);
        dates.append(after);
        dates.prepend(before);
    }
    return dates;
}

QList<QDateTime>
PlanItemLogic::loadEndDatesArrayFrom(const QDateTime& date,
                                     const std::shared_ptr<Periodicity>& periodicity)
{
    if (!date.isValid())
        return {};
    const CalendarUnit unit = unitOf(periodicity);
    const qint32 step = unitsPerStep(periodicity);
    // Moves to the last unit period of the first step, whose end closes that step. For 3 months
    // from 15 January this is 1 March, so the first end falls on 31 March and the next on 30 June.
    QDateTime begin = stepUnits(beginPeriodDate(date, unit), unit, step - 1);
    QList<QDateTime> ends{endPeriodDateFor(begin, unit)};
    if (!hasUnit(unit))
        return ends;
    // Counting from 1 allows for the end already in the list, which makes ten in all.
    for (int index = 1; index < kEndsShown; ++index) {
        begin = stepUnits(begin, unit, step);
        ends.append(endPeriodDateFor(begin, unit));
    }
    return ends;
}

QList<QDateTime>
PlanItemLogic::addIntoBeginDatesArray(const QList<QDateTime>& dates, bool next,
                                      const std::shared_ptr<Periodicity>& periodicity)
{
    const CalendarUnit unit = unitOf(periodicity);
    if (dates.isEmpty() || !hasUnit(unit))
        return dates;
    QList<QDateTime> result = dates;
    // Continues from the outer edge of the list, so repeated calls neither repeat a date nor break
    // the ascending order.
    QDateTime date = next ? dates.last() : dates.first();
    for (int index = 0; index < kDatesAdded; ++index) {
        date = stepUnits(date, unit, next ? 1 : -1);
        if (next)
            result.append(date);
        else
            result.prepend(date);
    }
    return result;
}

QList<QDateTime>
PlanItemLogic::addIntoEndDatesArray(const QList<QDateTime>& dates,
                                    const std::shared_ptr<Periodicity>& periodicity)
{
    const CalendarUnit unit = unitOf(periodicity);
    if (dates.isEmpty() || !hasUnit(unit))
        return dates;
    const qint32 step = unitsPerStep(periodicity);
    QList<QDateTime> result = dates;
    // The last end closes a step whose last unit period begins here.
    QDateTime begin = beginPeriodDate(dates.last(), unit);
    for (int index = 0; index < kDatesAdded; ++index) {
        // With a 3 month rule and a last end of 31 March, the move is from 1 March to 1 June,
        // which adds 30 June.
        begin = stepUnits(begin, unit, step);
        result.append(endPeriodDateFor(begin, unit));
    }
    return result;
}

} // namespace dorvask
