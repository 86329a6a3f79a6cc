#include "logic/LogicRegistry.h"

#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/LocalNotificationLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/OfxBankInfoLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PeriodicityLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "logic/UserAccountSyncLogic.h"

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
}

} // namespace dorvask
