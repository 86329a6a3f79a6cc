#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/SettingsHandler.h"

#include <QMutexLocker>
#include <QReadWriteLock>

#include <utility>

namespace dorvask {

KeyedObjectPtr BaseProvider::getObject(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_objectsMutex);
    return m_objects.value(key);
}

void BaseProvider::setObject(KeyedObjectPtr object, const QString& key)
{
    if (!object || key.isEmpty())
        return;
    KeyedObjectPtr replaced;
    {
        QMutexLocker lock(&m_objectsMutex);
        auto it = m_objects.find(key);
        if (it != m_objects.end())
            replaced = std::exchange(it.value(), std::move(object));
        else
            m_objects.insert(key, std::move(object));
    }
    // An entity let go here is destroyed outside the lock.
}

void BaseProvider::removeObjectForKey(const QString& key)
{
    if (key.isEmpty())
        return;
    KeyedObjectPtr removed;
    {
        QMutexLocker lock(&m_objectsMutex);
        removed = m_objects.take(key);
    }
}

void BaseProvider::removeAllObjects()
{
    QHash<QString, KeyedObjectPtr> removed;
    {
        QMutexLocker lock(&m_objectsMutex);
        removed.swap(m_objects);
    }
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
