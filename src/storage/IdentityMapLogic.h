#pragma once

#include "model/ProfileServices.h"
#include "storage/EntityLogic.h"

#include <atomic>

namespace dorvask {

class BaseProvider;

// Resolves keys through the provider's identity map alone, reading no entity rows. Tests below the
// logic library register it for any class they need resolved; for categories it lists the
// children the identity map holds.
class IdentityMapLogic : public EntityLogic, public CategoryTreeLogic
{
public:
    explicit IdentityMapLogic(BaseProvider& provider);

    // The identity map's entry for the key; null once the provider is gone.
    KeyedObjectPtr getObject(const QString& key) override;

    QList<std::shared_ptr<Categories>>
    arrayChildCategory(const std::shared_ptr<Categories>& category) override;
    // No budget lines are read before the plan logic exists.
    std::shared_ptr<PlanItem>
    firstPlanItemForCategory(const std::shared_ptr<Categories>& category) override;

    void setProvider(BaseProvider* provider) override;
    void removeAllTarget() override {}
    void clearArrays() override {}

private:
    std::atomic<BaseProvider*> m_provider;
};

} // namespace dorvask
