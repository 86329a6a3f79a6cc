/*
 * Forwards budget sums and the search for a category's plan item to PlanItemLogic, adding only the
 * lookup of the provider and its null checks.
 */
#include "logic/BudgetLogic.h"

#include "logic/PlanItemLogic.h"
#include "model/PlanItem.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"

namespace dorvask {

// The period bounds and currency pass through unchanged, so how they are applied is settled in
// PlanItemLogic, for planned and actual sums alike.
double BudgetLogic::planSumForPeriodArray(const QList<std::shared_ptr<PlanItem>>& planItems,
                                          const QDateTime& from, const QDateTime& to,
                                          const std::shared_ptr<Currency>& currency)
{
    return PlanItemLogic::planSumForPeriodArray(planItems, from, to, currency);
}

double BudgetLogic::factSumForPeriodArray(const QList<std::shared_ptr<Transaction>>& transactions,
                                          const QDateTime& from, const QDateTime& to,
                                          const std::shared_ptr<Currency>& currency)
{
    return PlanItemLogic::factSumForPeriodArray(transactions, from, to, currency);
}

// The end date plays no part in the choice: two calls with the same category and begin date but
// different end dates make the same lookup.
std::shared_ptr<PlanItem> BudgetLogic::planItemForEdit(const std::shared_ptr<Categories>& category,
                                                       const QDateTime& beginDate,
                                                       const QDateTime& /*endDate*/)
{
    // Held for the call, so a profile closed meanwhile stays usable until we are done.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    // An empty provider pointer needs no check here, since the overload answers null for it.
    return planItemForEdit(provider.get(), category, beginDate);
}

std::shared_ptr<PlanItem> BudgetLogic::planItemForEdit(BaseProvider* provider,
                                                       const std::shared_ptr<Categories>& category,
                                                       const QDateTime& beginDate)
{
    if (provider == nullptr)
        return nullptr;
    auto* logic = provider->logicFor<PlanItemLogic, PlanItem>();
    // Null can therefore mean a missing provider or a missing logic, as well as whatever null the
    // lookup itself returns.
    return logic != nullptr ? logic->planItemForCategory(category, beginDate) : nullptr;
}

} // namespace dorvask
