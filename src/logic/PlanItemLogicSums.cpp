#include "logic/PlanItemLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"

namespace dorvask {

// STUB: sums helper
void PlanItemLogic::fillPlanItemsBudgetInfo(const std::shared_ptr<BudgetInfo>& /*info*/,
                                            const std::shared_ptr<Categories>& /*category*/)
{}

// STUB: sums helper
double PlanItemLogic::factSumForCategory(const std::shared_ptr<Categories>& /*category*/,
                                         const QDateTime& /*from*/, const QDateTime& /*to*/,
                                         const std::shared_ptr<Currency>& /*currency*/)
{
    return 0;
}

} // namespace dorvask
