#include "model/BudgetInfo.h"

#include "model/Categories.h"

namespace dorvask {

BudgetInfo::BudgetInfo() = default;

BudgetInfo::~BudgetInfo() = default;

std::shared_ptr<Categories> BudgetInfo::category() const
{
    const std::lock_guard lock(m_mutex);
    return m_category.lock();
}

void BudgetInfo::setCategory(const std::weak_ptr<Categories>& category)
{
    const std::lock_guard lock(m_mutex);
    m_category = category;
}

QDateTime BudgetInfo::beginDate() const
{
    const std::lock_guard lock(m_mutex);
    return m_beginDate;
}

void BudgetInfo::setBeginDate(const QDateTime& beginDate)
{
    const std::lock_guard lock(m_mutex);
    m_beginDate = beginDate;
}

QDateTime BudgetInfo::endDate() const
{
    const std::lock_guard lock(m_mutex);
    return m_endDate;
}

void BudgetInfo::setEndDate(const QDateTime& endDate)
{
    const std::lock_guard lock(m_mutex);
    m_endDate = endDate;
}

// STUB: sums helper (everything below)
BudgetInfo::PlanItemList BudgetInfo::planItems() const
{
    return {};
}
void BudgetInfo::setPlanItems(const PlanItemList&) {}
void BudgetInfo::appendPlanItem(const std::shared_ptr<PlanItem>&) {}
BudgetInfo::TransactionList BudgetInfo::factItems() const
{
    return {};
}
void BudgetInfo::setFactItems(const TransactionList&) {}
void BudgetInfo::appendFactItem(const std::shared_ptr<Transaction>&) {}
double BudgetInfo::planSum() const
{
    return 0;
}
void BudgetInfo::setPlanSum(double) {}
void BudgetInfo::addPlanSum(double) {}
double BudgetInfo::factSum() const
{
    return 0;
}
void BudgetInfo::setFactSum(double) {}
void BudgetInfo::addFactSum(double) {}
BudgetInfo::CategoryList BudgetInfo::subItems() const
{
    return {};
}
void BudgetInfo::setSubItems(const CategoryList&) {}
void BudgetInfo::appendSubItem(const std::shared_ptr<Categories>&) {}
BudgetInfo::CategoryList BudgetInfo::subItemsOnlyPlan() const
{
    return {};
}
void BudgetInfo::setSubItemsOnlyPlan(const CategoryList&) {}
void BudgetInfo::appendSubItemOnlyPlan(const std::shared_ptr<Categories>&) {}
double BudgetInfo::planDefaultCurrencySum() const
{
    return 0;
}
double BudgetInfo::factDefaultCurrencySum() const
{
    return 0;
}
float BudgetInfo::progressValue() const
{
    return 0;
}
void BudgetInfo::clear() {}
void BudgetInfo::clearPlan() {}
void BudgetInfo::clearFact() {}
void BudgetInfo::clearValueAndSubItems() {}
QString BudgetInfo::description() const
{
    return {};
}

} // namespace dorvask
