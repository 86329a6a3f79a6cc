#pragma once

#include <QDateTime>
#include <QList>

#include <memory>

namespace dorvask {

class BaseProvider;
class Categories;
class Currency;
class PlanItem;
class Transaction;

// What the budget screens ask without holding a logic object: the plan and fact of lists they
// already have, and the line the budget-line editor starts from.
class BudgetLogic
{
public:
    BudgetLogic() = delete;

    // The same answers as PlanItemLogic's sums of the same names.
    [[nodiscard]] static double
    planSumForPeriodArray(const QList<std::shared_ptr<PlanItem>>& planItems, const QDateTime& from,
                          const QDateTime& to, const std::shared_ptr<Currency>& currency);
    [[nodiscard]] static double
    factSumForPeriodArray(const QList<std::shared_ptr<Transaction>>& transactions,
                          const QDateTime& from, const QDateTime& to,
                          const std::shared_ptr<Currency>& currency);

    // The open profile's proposal for a new line of the category beginning at beginDate; the
    // end plays no part. Null while no profile is open.
    [[nodiscard]] static std::shared_ptr<PlanItem>
    planItemForEdit(const std::shared_ptr<Categories>& category, const QDateTime& beginDate,
                    const QDateTime& endDate);
    // The same from the given provider's plan-line logic.
    [[nodiscard]] static std::shared_ptr<PlanItem>
    planItemForEdit(BaseProvider* provider, const std::shared_ptr<Categories>& category,
                    const QDateTime& beginDate);
};

} // namespace dorvask
