#pragma once

#include "model/ProfileServices.h"
#include "storage/EntityLogic.h"

#include <atomic>

namespace dorvask {

class BaseProvider;

// Resolves keys through the provider's identity map alone, reading no entity rows. The program
// uses it for accounts until their logic exists; tests below the logic library register it for
// any class they need resolved. For accounts it computes the status bits an account asks for, and
// for categories it lists the children the identity map holds.
class IdentityMapLogic : public EntityLogic, public BalanceStatusLogic, public CategoryTreeLogic
{
public:
    explicit IdentityMapLogic(BaseProvider& provider);

    // The identity map's entry for the key; null once the provider is gone.
    KeyedObjectPtr getObject(const QString& key) override;

    void calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                    std::function<void(qint32)> complition) override;
    QList<std::shared_ptr<Categories>>
    arrayChildCategory(const std::shared_ptr<Categories>& category) override;
    // No budget lines are read before the plan logic exists.
    std::shared_ptr<PlanItem>
    firstPlanItemForCategory(const std::shared_ptr<Categories>& category) override;

    void setProvider(BaseProvider* provider) override;
    void removeAllTarget() override {}
    void clearArrays() override {}

    // Registers this logic for accounts when no account logic has a maker yet, so a real logic
    // registered earlier keeps its place. Call once at start-up.
    static void registerForEntityLogics();

private:
    std::atomic<BaseProvider*> m_provider;
};

} // namespace dorvask
