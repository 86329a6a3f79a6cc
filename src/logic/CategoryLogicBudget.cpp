#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "model/PlanItem.h"

namespace dorvask {

// STUB: budget-rows helper
std::shared_ptr<PlanItem>
CategoryLogic::firstPlanItemForCategory(const std::shared_ptr<Categories>& /*category*/)
{
    return nullptr;
}

// STUB: budget-rows helper
void CategoryLogic::fillPlan(const std::shared_ptr<Categories>& /*category*/,
                             const QDateTime& /*from*/, const QDateTime& /*to*/)
{}

// STUB: budget-rows helper
void CategoryLogic::fillFact(const std::shared_ptr<Categories>& /*category*/,
                             const QDateTime& /*from*/, const QDateTime& /*to*/)
{}

// STUB: budget-rows helper
std::shared_ptr<PlanItem>
CategoryLogic::lastPlanItemForCategory(const std::shared_ptr<Categories>& /*category*/)
{
    return nullptr;
}

// STUB: budget-rows helper
bool CategoryLogic::deleteAllPlanItemsFrom(const QDateTime& /*date*/,
                                           const std::shared_ptr<Categories>& /*category*/,
                                           bool /*editSync*/, const SyncPtr& /*syncFromICloud*/,
                                           bool /*perform*/, bool /*sendICloud*/)
{
    return true;
}

// STUB: budget-rows helper
bool CategoryLogic::deleteAllPlanItems(const std::shared_ptr<Categories>& /*category*/,
                                       bool /*editSync*/, const SyncPtr& /*syncFromICloud*/,
                                       bool /*perform*/, bool /*sendICloud*/)
{
    return true;
}

} // namespace dorvask
