#pragma once

#include "storage/EntityLogic.h"

#include <atomic>

namespace dorvask {

class BaseProvider;

// Resolves keys through the provider's identity map alone, reading nothing from the database.
// It stands in for the transaction type, class, payee, category and account logics until those
// exist; each real logic replaces it by registering under its own name, and then this one is
// no longer made for that class.
class IdentityMapLogic : public EntityLogic
{
public:
    explicit IdentityMapLogic(BaseProvider& provider);

    // The identity map's entry for the key; null once the provider is gone.
    KeyedObjectPtr getObject(const QString& key) override;

    void setProvider(BaseProvider* provider) override;
    void removeAllTarget() override {}
    void clearArrays() override {}

    // Registers this logic under each of those logic names that has no maker yet, so a real
    // logic registered earlier keeps its place. Call once at start-up.
    static void registerForEntityLogics();

private:
    std::atomic<BaseProvider*> m_provider;
};

} // namespace dorvask
