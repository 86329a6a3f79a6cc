#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace dorvask {

class Categories;
class PlanItem;
class Transaction;

// The plan and fact of one category for one period, in the category's actual currency. The
// category keeps these per period and finds one by its exact begin and end; the budget and
// report computations fill in the amounts and the lines and transactions they counted.
//
// The category owns its entries, so an entry holds its category weakly. Budget rows are filled
// off the main thread while screens may read them, so every field is read and written under the
// entry's own lock; lists are handed out as copies.
class BudgetInfo
{
public:
    using CategoryList = QList<std::shared_ptr<Categories>>;
    using PlanItemList = QList<std::shared_ptr<PlanItem>>;
    using TransactionList = QList<std::shared_ptr<Transaction>>;

    // Cleared: no dates, empty lists, zero sums.
    BudgetInfo();
    ~BudgetInfo();
    BudgetInfo(const BudgetInfo&) = delete;
    BudgetInfo& operator=(const BudgetInfo&) = delete;

    // Null once the category is gone.
    std::shared_ptr<Categories> category() const;
    void setCategory(const std::weak_ptr<Categories>& category);
    QDateTime beginDate() const;
    void setBeginDate(const QDateTime& beginDate);
    // Null for an open window.
    QDateTime endDate() const;
    void setEndDate(const QDateTime& endDate);

    PlanItemList planItems() const;
    void setPlanItems(const PlanItemList& planItems);
    void appendPlanItem(const std::shared_ptr<PlanItem>& planItem);
    TransactionList factItems() const;
    void setFactItems(const TransactionList& factItems);
    void appendFactItem(const std::shared_ptr<Transaction>& factItem);
    double planSum() const;
    void setPlanSum(double planSum);
    void addPlanSum(double amount);
    double factSum() const;
    void setFactSum(double factSum);
    void addFactSum(double amount);
    // The child categories shown under the category, and those that only have a plan.
    CategoryList subItems() const;
    void setSubItems(const CategoryList& subItems);
    void appendSubItem(const std::shared_ptr<Categories>& category);
    CategoryList subItemsOnlyPlan() const;
    void setSubItemsOnlyPlan(const CategoryList& subItems);
    void appendSubItemOnlyPlan(const std::shared_ptr<Categories>& category);

    // The sums divided by the rate of the category's actual currency (a missing or unusable rate
    // counts as 1).
    double planDefaultCurrencySum() const;
    double factDefaultCurrencySum() const;
    // fact / plan when the plan is above 0; else 2 when there is a positive fact, else 0. Above 1
    // the fact exceeds the plan.
    float progressValue() const;

    // Everything back to the cleared state.
    void clear();
    void clearPlan();
    void clearFact();
    // As clear(), keeping the dates.
    void clearValueAndSubItems();

    // For diagnostics.
    QString description() const;

private:
    template <class T>
    T locked(const T& field) const
    {
        const std::lock_guard lock(m_mutex);
        return field;
    }
    template <class T>
    void setLocked(T& field, const T& value)
    {
        const std::lock_guard lock(m_mutex);
        field = value;
    }
    // Null entries are not kept.
    template <class List, class Item>
    void appendLocked(List& list, const Item& item)
    {
        if (!item)
            return;
        const std::lock_guard lock(m_mutex);
        list.append(item);
    }

    mutable std::mutex m_mutex;
    std::weak_ptr<Categories> m_category;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    PlanItemList m_planItems;
    TransactionList m_factItems;
    double m_planSum = 0;
    double m_factSum = 0;
    CategoryList m_subItems;
    CategoryList m_subItemsOnlyPlan;
};

} // namespace dorvask
