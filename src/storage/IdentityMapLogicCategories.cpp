#include "storage/IdentityMapLogic.h"

namespace dorvask {

QList<std::shared_ptr<Categories>>
IdentityMapLogic::arrayChildCategory(const std::shared_ptr<Categories>& /*category*/)
{
    return {};
}

std::shared_ptr<PlanItem>
IdentityMapLogic::firstPlanItemForCategory(const std::shared_ptr<Categories>& /*category*/)
{
    return nullptr;
}

} // namespace dorvask
