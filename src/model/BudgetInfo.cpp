/*
 * Holds the planned and actual amounts of one category for a period, with the lines behind them,
 * and derives a progress ratio and default-currency sums. Simple accessors lock the entry's mutex
 * for one field at a time, so two calls in a row may see different states; members that must treat
 * several fields as one state take the lock once. That mutex is not recursive, so code already
 * holding it has to use the fields directly and not the accessors.
 */
#include "model/BudgetInfo.h"

#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"

#include <QStringList>

namespace dorvask {

BudgetInfo::BudgetInfo() = default;

BudgetInfo::~BudgetInfo() = default;

std::shared_ptr<Categories> BudgetInfo::category() const
{
    const std::lock_guard lock(m_mutex);
    // The caller gets a strong reference, which keeps the category alive while it is in use.
    return m_category.lock();
}

void BudgetInfo::setCategory(const std::weak_ptr<Categories>& category)
{
    setLocked(m_category, category);
}

QDateTime BudgetInfo::beginDate() const
{
    return locked(m_beginDate);
}

void BudgetInfo::setBeginDate(const QDateTime& beginDate)
{
    setLocked(m_beginDate, beginDate);
}

QDateTime BudgetInfo::endDate() const
{
    return locked(m_endDate);
}

void BudgetInfo::setEndDate(const QDateTime& endDate)
{
    setLocked(m_endDate, endDate);
}

BudgetInfo::PlanItemList BudgetInfo::planItems() const
{
    return locked(m_planItems);
}

void BudgetInfo::setPlanItems(const PlanItemList& planItems)
{
    setLocked(m_planItems, planItems);
}

void BudgetInfo::appendPlanItem(const std::shared_ptr<PlanItem>& planItem)
{
    appendLocked(m_planItems, planItem);
}

BudgetInfo::TransactionList BudgetInfo::factItems() const
{
    return locked(m_factItems);
}

void BudgetInfo::setFactItems(const TransactionList& factItems)
{
    setLocked(m_factItems, factItems);
}

void BudgetInfo::appendFactItem(const std::shared_ptr<Transaction>& factItem)
{
    appendLocked(m_factItems, factItem);
}

double BudgetInfo::planSum() const
{
    return locked(m_planSum);
}

void BudgetInfo::setPlanSum(double planSum)
{
    setLocked(m_planSum, planSum);
}

void BudgetInfo::addPlanSum(double amount)
{
    // Reading and writing under one lock matters here: planSum() followed by setPlanSum() could
    // lose an amount another thread adds in between.
    const std::lock_guard lock(m_mutex);
    m_planSum += amount;
}

double BudgetInfo::factSum() const
{
    return locked(m_factSum);
}

void BudgetInfo::setFactSum(double factSum)
{
    setLocked(m_factSum, factSum);
}

void BudgetInfo::addFactSum(double amount)
{
    const std::lock_guard lock(m_mutex);
    m_factSum += amount;
}

BudgetInfo::CategoryList BudgetInfo::subItems() const
{
    return locked(m_subItems);
}

void BudgetInfo::setSubItems(const CategoryList& subItems)
{
    setLocked(m_subItems, subItems);
}

void BudgetInfo::appendSubItem(const std::shared_ptr<Categories>& category)
{
    appendLocked(m_subItems, category);
}

BudgetInfo::CategoryList BudgetInfo::subItemsOnlyPlan() const
{
    return locked(m_subItemsOnlyPlan);
}

void BudgetInfo::setSubItemsOnlyPlan(const CategoryList& subItems)
{
    setLocked(m_subItemsOnlyPlan, subItems);
}

void BudgetInfo::appendSubItemOnlyPlan(const std::shared_ptr<Categories>& category)
{
    appendLocked(m_subItemsOnlyPlan, category);
}

namespace {

// Asked without the entry's lock held: the category may go to the logic for its first plan line.
double actualRateOf(const std::shared_ptr<Categories>& category)
{
    const auto currency = category ? category->actualCurrency() : nullptr;
    return currency ? currency->usableRate() : 1.0;
}

} // namespace

double BudgetInfo::planDefaultCurrencySum() const
{
    // category() has released the mutex by the time the rate is looked up, and planSum() then
    // takes it again. A plan of 150 at a rate of 3 gives 50.
    const double rate = actualRateOf(category());
    return planSum() / rate;
}

double BudgetInfo::factDefaultCurrencySum() const
{
    const double rate = actualRateOf(category());
    return factSum() / rate;
}

float BudgetInfo::progressValue() const
{
    const std::lock_guard lock(m_mutex);
    // Both sums are read under one lock, so the ratio never mixes two states. Plan 200 with fact
    // 50 gives 0.25; plan 0 with fact 50 skips the division and gives 2. A negative plan takes the
    // second path too.
    if (m_planSum > 0)
        return static_cast<float>(m_factSum / m_planSum);
    return m_factSum > 0 ? 2.0F : 0.0F;
}

void BudgetInfo::clear()
{
    // m_category is left as it is, so a cleared entry stays attached to its category.
    const std::lock_guard lock(m_mutex);
    m_beginDate = QDateTime();
    m_endDate = QDateTime();
    m_planItems.clear();
    m_factItems.clear();
    m_planSum = 0;
    m_factSum = 0;
    m_subItems.clear();
    m_subItemsOnlyPlan.clear();
}

void BudgetInfo::clearPlan()
{
    // The sum and its lines go under the same lock, so no reader finds one reset without the
    // other. The fact side and the child lists stay.
    const std::lock_guard lock(m_mutex);
    m_planSum = 0;
    m_planItems.clear();
}

void BudgetInfo::clearFact()
{
    const std::lock_guard lock(m_mutex);
    m_factSum = 0;
    m_factItems.clear();
}

void BudgetInfo::clearValueAndSubItems()
{
    // The dates stay because the category finds its entry by them.
    const std::lock_guard lock(m_mutex);
    m_planItems.clear();
    m_factItems.clear();
    m_planSum = 0;
    m_factSum = 0;
    m_subItems.clear();
    m_subItemsOnlyPlan.clear();
}

namespace {

QString dateText(const QDateTime& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("(null)");
}

template <class List>
QString keysText(const List& list)
{
    QStringList keys;
    keys.reserve(list.size());
    // Null elements are possible: the list setters store what they are given, while the append
    // methods skip nulls.
    for (const auto& item : list)
        keys.append(item ? item->primaryKey() : QStringLiteral("(null)"));
    // Keys A1 and B2 give "(A1, B2)"; an empty list gives "()".
    return QStringLiteral("(%1)").arg(keys.join(QStringLiteral(", ")));
}

} // namespace

QString BudgetInfo::description() const
{
    const std::lock_guard lock(m_mutex);
    // Reads the fields directly, since an accessor would lock the mutex a second time. Passing all
    // the texts to one arg() call replaces the markers in a single pass, so a "%1" inside a key is
    // not taken for a marker.
    return QStringLiteral(
               "beginDate %1 endDate %2 planSum %3 factSum %4 planItems %5 factItems %6 ")
        .arg(dateText(m_beginDate), dateText(m_endDate), QString::number(m_planSum, 'f', 6),
             QString::number(m_factSum, 'f', 6), keysText(m_planItems), keysText(m_factItems));
}

} // namespace dorvask
