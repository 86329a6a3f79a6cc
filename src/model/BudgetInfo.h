#pragma once

#include <QDateTime>

#include <memory>

namespace dorvask {

class Categories;

// The plan and fact of one category for one period. The category keeps these per period and
// finds one by its exact begin and end; the budget logic fills in the amounts.
//
// The category owns its entries, so an entry holds its category weakly.
class BudgetInfo
{
public:
    BudgetInfo();
    ~BudgetInfo();
    BudgetInfo(const BudgetInfo&) = delete;
    BudgetInfo& operator=(const BudgetInfo&) = delete;

    // Null once the category is gone.
    std::shared_ptr<Categories> category() const;
    void setCategory(const std::weak_ptr<Categories>& category);
    QDateTime beginDate() const;
    void setBeginDate(const QDateTime& beginDate);
    QDateTime endDate() const;
    void setEndDate(const QDateTime& endDate);

private:
    std::weak_ptr<Categories> m_category;
    QDateTime m_beginDate;
    QDateTime m_endDate;
};

} // namespace dorvask
