#include "model/BudgetInfo.h"

#include "model/Categories.h"

namespace dorvask {

BudgetInfo::BudgetInfo() = default;

BudgetInfo::~BudgetInfo() = default;

std::shared_ptr<Categories> BudgetInfo::category() const
{
    return m_category.lock();
}

void BudgetInfo::setCategory(const std::weak_ptr<Categories>& category)
{
    m_category = category;
}

QDateTime BudgetInfo::beginDate() const
{
    return m_beginDate;
}

void BudgetInfo::setBeginDate(const QDateTime& beginDate)
{
    m_beginDate = beginDate;
}

QDateTime BudgetInfo::endDate() const
{
    return m_endDate;
}

void BudgetInfo::setEndDate(const QDateTime& endDate)
{
    m_endDate = endDate;
}

} // namespace dorvask
