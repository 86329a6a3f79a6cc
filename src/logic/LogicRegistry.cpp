/*
 * Runs the registration step of each logic class in one fixed sequence, then hands the
 * default-category code a function that supplies the default tree. That function turns
 * CategoryLogic's category objects into plain records of strings, so its receiver handles no model
 * objects. It captures nothing, so it stays valid after registerLogics has returned.
 */
#include "logic/LogicRegistry.h"

#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/ImportTransactionLogLogic.h"
#include "logic/KeyWordLogic.h"
#include "logic/LocalNotificationLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/OfxBankInfoLogic.h"
#include "logic/OfxLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PeriodicityLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/Categories.h"
#include "schema/DefaultCategories.h"

namespace dorvask {

void registerLogics()
{
    UserAccountSyncLogic::registerLogic();
    SyncLogic::registerLogic();
    TransactionTypeLogic::registerLogic();
    ClassTypeLogic::registerLogic();
    PayeeLogic::registerLogic();
    PeriodicityLogic::registerLogic();
    CurrencyLogic::registerLogic();
    CategoryLogic::registerLogic();
    PlanItemLogic::registerLogic();
    BalanceLogic::registerLogic();
    TransactionLogic::registerLogic();
    LocalNotificationLogic::registerLogic();
    OfxBalanceLogic::registerLogic();
    OfxBankInfoLogic::registerLogic();
    OfxLogic::registerLogic();
    KeyWordLogic::registerLogic();
    ImportTransactionLogLogic::registerLogic();
    // The upgrade of old profiles gives their categories the keys of the default tree.
    defaultcategories::setSource([] {
        // Built anew on each call and returned by value: the caller owns the records, which keep
        // the order of defaultCategoryArray and hold no pointer to a category.
        std::vector<DefaultCategory> list;
        for (const auto& category : CategoryLogic::defaultCategoryArray())
            list.push_back({category->primaryKey(), category->name(), QString()});
        return list;
    });
}

} // namespace dorvask
