#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/IdentityMap.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/SettingsHandler.h"

#include <QMutexLocker>
#include <QReadWriteLock>

#include <typeinfo>
#include <utility>

namespace dorvask {

KeyedObjectPtr BaseProvider::getObject(const QString& key) const
{
    return m_objects->object(key);
}

void BaseProvider::setObject(KeyedObjectPtr object, const QString& key)
{
    m_objects->setObject(std::move(object), key);
}

void BaseProvider::removeObjectForKey(const QString& key)
{
    m_objects->removeObject(key);
}

void BaseProvider::removeAllObjects()
{
    m_objects->removeAll();
}

int BaseProvider::identityMapLiveCount() const
{
    return m_objects->liveCount();
}

bool BaseProvider::livesWithProfile(const KeyedObject& object)
{
    // Accounts keep their sums, categories their trees and budgets, currencies their rates:
    // state that took work to compute and that screens expect to find again by key. Types,
    // classes, payees and budget lines are few and resolved again and again (the settings store
    // reads them on every access). Transactions and their side records are the bulk of a
    // profile and are read afresh once nothing holds them.
    if (typeid(object) == typeid(Transaction))
        return false;
    return dynamic_cast<const Balance*>(&object) != nullptr ||
           dynamic_cast<const Categories*>(&object) != nullptr ||
           dynamic_cast<const Currency*>(&object) != nullptr ||
           dynamic_cast<const TransactionType*>(&object) != nullptr ||
           dynamic_cast<const ClassType*>(&object) != nullptr ||
           dynamic_cast<const Payee*>(&object) != nullptr ||
           dynamic_cast<const PlanItem*>(&object) != nullptr;
}

std::shared_ptr<TransactionType> BaseProvider::lastTransactionType()
{
    const std::shared_ptr<SettingsHandler> settings = settingsHandler();
    return settings ? settings->transactionType() : nullptr;
}

BalanceStatusLogic* BaseProvider::balanceStatusLogic()
{
    return dynamic_cast<BalanceStatusLogic*>(
        getLogicForType(QStringLiteral("Balance"), QStringLiteral("BalanceLogic")));
}

CategoryTreeLogic* BaseProvider::categoryTreeLogic()
{
    return dynamic_cast<CategoryTreeLogic*>(
        getLogicForType(QStringLiteral("Categories"), QStringLiteral("CategoryLogic")));
}

OfxBalanceLookup* BaseProvider::ofxBalanceLookup()
{
    return dynamic_cast<OfxBalanceLookup*>(
        getLogicForType(QStringLiteral("OfxBalance"), QStringLiteral("OfxBalanceLogic")));
}

LogicObject* BaseProvider::getLogicForType(const QString& className, const QString& classLogic)
{
    if (className.isEmpty())
        return nullptr;
    // Recursive: a logic being made may ask for the logic of another class on this thread.
    std::lock_guard lock(m_logicMutex);
    if (auto it = m_logics.find(className); it != m_logics.end())
        return it->second.get();
    if (classLogic.isEmpty() || m_releasingLogics)
        return nullptr;
    if (m_logicsBeingMade.contains(className)) {
        logMessage(
            QStringLiteral("The logic of %1 asked for itself while being made").arg(className));
        return nullptr;
    }

    m_logicsBeingMade.insert(className);
    std::unique_ptr<LogicObject> logic = LogicFactory::make(classLogic, *this);
    m_logicsBeingMade.remove(className);
    if (!logic) {
        logMessage(QStringLiteral("No logic named %1 for %2").arg(classLogic, className));
        return nullptr;
    }
    LogicObject* answer = logic.get();
    m_logics.emplace(className, std::move(logic));
    return answer;
}

void BaseProvider::clearAllLogicArrays()
{
    forEachLogic([](LogicObject& logic) { logic.clearArrays(); });
}

void BaseProvider::reloadAllLogics()
{
    forEachLogic([](LogicObject& logic) { logic.clearArrays(); });
    forEachLogic([](LogicObject& logic) { logic.perform(); });
}

void BaseProvider::forEachLogic(const std::function<void(LogicObject&)>& fn)
{
    QReadLocker alive(&m_logicLifetime);
    QList<LogicObject*> logics;
    {
        std::lock_guard lock(m_logicMutex);
        for (auto& [className, logic] : m_logics)
            logics.append(logic.get());
    }
    for (LogicObject* logic : logics)
        fn(*logic);
}

SerialQueue& BaseProvider::q_loadData()
{
    std::lock_guard lock(m_queueMutex);
    if (!m_loadQueue)
        m_loadQueue = std::make_unique<SerialQueue>(kQueueLabel);
    return *m_loadQueue;
}

} // namespace dorvask
