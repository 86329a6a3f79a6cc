#pragma once

#include "foundation/KeyedObject.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class Currency;
class OfxBalance;
class PlanItem;
class TransactionType;

// The account logic's status computation, as an account asks for it.
class BalanceStatusLogic
{
public:
    virtual ~BalanceStatusLogic() = default;
    // Computes the account's status bits in the background and calls complition on the main
    // thread with the new bits, only when they differ from oldStatus.
    virtual void calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                            std::function<void(qint32)> complition) = 0;

protected:
    BalanceStatusLogic() = default;
    BalanceStatusLogic(const BalanceStatusLogic&) = default;
    BalanceStatusLogic& operator=(const BalanceStatusLogic&) = default;
};

// What a category asks of the category logic for its place in the tree and its plan.
class CategoryTreeLogic
{
public:
    virtual ~CategoryTreeLogic() = default;
    // The live entity with that key (see EntityLogic); null for an unknown or empty key.
    virtual KeyedObjectPtr getObject(const QString& key) = 0;
    // The visible subcategories sorted by name, each with its parent link reset so that it
    // resolves lazily to the category.
    virtual QList<std::shared_ptr<Categories>>
    arrayChildCategory(const std::shared_ptr<Categories>& category) = 0;
    // The budget line of the category's flow with the earliest begin; null when none.
    virtual std::shared_ptr<PlanItem>
    firstPlanItemForCategory(const std::shared_ptr<Categories>& category) = 0;

protected:
    CategoryTreeLogic() = default;
    CategoryTreeLogic(const CategoryTreeLogic&) = default;
    CategoryTreeLogic& operator=(const CategoryTreeLogic&) = default;
};

// The balances the banks last reported for the profile's accounts.
class OfxBalanceLookup
{
public:
    virtual ~OfxBalanceLookup() = default;
    // Null when the bank never reported a balance for that account.
    virtual std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const QString& key) = 0;

protected:
    OfxBalanceLookup() = default;
    OfxBalanceLookup(const OfxBalanceLookup&) = default;
    OfxBalanceLookup& operator=(const OfxBalanceLookup&) = default;
};

// What entities need of the open profile: the currency new amounts are kept in, the default
// class, the icon pictures, the attachment folder and the few logic answers entities compute
// with. The profile's provider answers; the slot is filled and emptied with the open profile.
//
// A logic answered here is owned by the profile: use it only while holding the services.
class ProfileServices
{
public:
    virtual ~ProfileServices() = default;

    // Null when the profile has no default currency.
    virtual std::shared_ptr<Currency> defaultCurrency() = 0;
    // A name longer than five characters is a picture of the user's own; a shorter one is one of
    // the program's. Null when there is no such picture.
    virtual QImage getImageByName(const QString& name) = 0;

    // The profile's own key; empty when there is none.
    virtual QString accountPrimaryKey() const { return {}; }
    // The class new transactions get; null when the profile has none.
    virtual std::shared_ptr<ClassType> defaultClassType() const { return nullptr; }
    // The type new transactions get: the one the user chose last (the settings store's);
    // null without a profile.
    virtual std::shared_ptr<TransactionType> lastTransactionType() { return nullptr; }
    // The folder of the attachment files ("ObjectsData" in the profile's folder); empty when the
    // profile has no folder, and then no attachment is read or written.
    virtual QString getObjectsDataPath() const { return {}; }

    // The logics' answers; null while the profile has no logic that gives them.
    virtual BalanceStatusLogic* balanceStatusLogic() { return nullptr; }
    virtual CategoryTreeLogic* categoryTreeLogic() { return nullptr; }
    virtual OfxBalanceLookup* ofxBalanceLookup() { return nullptr; }

    // Null while no profile is open. Safe from any thread.
    static std::shared_ptr<ProfileServices> current();
    // Held weakly: the slot never keeps a closed profile alive.
    static void setCurrent(const std::shared_ptr<ProfileServices>& services);

protected:
    ProfileServices() = default;
    ProfileServices(const ProfileServices&) = default;
    ProfileServices& operator=(const ProfileServices&) = default;
};

} // namespace dorvask
