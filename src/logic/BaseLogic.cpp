#include "logic/BaseLogic.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "model/BaseGuideObject.h"
#include "storage/BaseProvider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QWaitCondition>

#include <exception>
#include <memory>
#include <utility>

namespace dorvask {

namespace {

// How often a worker waiting for the main thread checks whether the program is quitting: a
// main thread that is tearing down handles no more events and would leave it waiting forever.
constexpr int kShutdownCheckMs = 100;

void runObserver(const std::function<void()>& callback)
{
    try {
        callback();
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("performAction"), QString::fromUtf8(e.what()));
    } catch (...) {
        logCrash(QStringLiteral("performAction"), QStringLiteral("unknown exception"));
    }
}

} // namespace

BaseLogic::BaseLogic(BaseProvider& provider)
    : m_provider(&provider)
{}

BaseLogic::~BaseLogic() = default;

BaseProvider* BaseLogic::provider() const
{
    return m_provider.load();
}

void BaseLogic::setProvider(BaseProvider* provider)
{
    m_provider.store(provider);
}

KeyedObjectPtr BaseLogic::getObject(const QString& key)
{
    BaseProvider* store = provider();
    return store != nullptr ? store->getObject(key) : nullptr;
}

void BaseLogic::addTarget(QObject* context, std::function<void()> callback)
{
    if (context == nullptr || !callback)
        return;
    QMutexLocker lock(&m_observersMutex);
    m_observers.append(Observer{QPointer<QObject>(context), std::move(callback)});
}

void BaseLogic::removeTarget(QObject* context)
{
    QList<Observer> removed;
    {
        QMutexLocker lock(&m_observersMutex);
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (it->context.isNull() || it->context.data() == context) {
                removed.append(std::move(*it));
                it = m_observers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: a callback may own objects whose destruction calls back
    // into the logic.
}

void BaseLogic::removeAllTarget()
{
    QList<Observer> removed;
    {
        QMutexLocker lock(&m_observersMutex);
        removed.swap(m_observers);
    }
}

void BaseLogic::perform()
{
    performAndWait();
}

void BaseLogic::performAndWait()
{
    if (provider() == nullptr)
        return;
    if (isMainThread()) {
        performAction();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        logMessage(QStringLiteral("Observers not told: no application"));
        return;
    }

    struct Handoff
    {
        QMutex mutex;
        QWaitCondition finished;
        bool done = false;
        bool abandoned = false;
    };
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(
        app,
        [this, handoff] {
            // Held while the observers run, so a waiter giving up blocks until they are done
            // and never leaves them holding a logic that is going away.
            QMutexLocker lock(&handoff->mutex);
            if (handoff->abandoned)
                return;
            performAction();
            handoff->done = true;
            handoff->finished.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker lock(&handoff->mutex);
    while (!handoff->done) {
        if (handoff->finished.wait(&handoff->mutex, kShutdownCheckMs))
            continue;
        if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
            handoff->abandoned = true;
            logMessage(QStringLiteral("Observers not told: the application is quitting"));
            return;
        }
    }
}

void BaseLogic::performAction()
{
    if (provider() == nullptr)
        return;
    QList<Observer> observers;
    {
        QMutexLocker lock(&m_observersMutex);
        m_observers.removeIf([](const Observer& o) { return o.context.isNull(); });
        observers = m_observers;
    }
    // A snapshot, so an observer may register or remove observers while it is told.
    for (const Observer& observer : std::as_const(observers)) {
        if (!observer.context.isNull())
            runObserver(observer.callback);
    }
}

void BaseLogic::ensureLoaded()
{
    QMutexLocker lock(&m_listMutex);
    if (m_arrayObject || m_arrayDeletedObject) {
        if (!m_arrayObject)
            m_arrayObject.emplace();
        if (!m_arrayDeletedObject)
            m_arrayDeletedObject.emplace();
        return;
    }
    // Both exist before the load starts, so filing during the load does not load again.
    m_arrayObject.emplace();
    m_arrayDeletedObject.emplace();
    try {
        fillArrayFromDatabase();
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("fillArrayFromDatabase"), QString::fromUtf8(e.what()));
    } catch (...) {
        logCrash(QStringLiteral("fillArrayFromDatabase"), QStringLiteral("unknown exception"));
    }
}

QList<KeyedObjectPtr>& BaseLogic::liveList()
{
    QMutexLocker lock(&m_listMutex);
    ensureLoaded();
    return *m_arrayObject;
}

QList<KeyedObjectPtr>& BaseLogic::deletedList()
{
    QMutexLocker lock(&m_listMutex);
    ensureLoaded();
    return *m_arrayDeletedObject;
}

QList<KeyedObjectPtr>& BaseLogic::allList()
{
    QMutexLocker lock(&m_listMutex);
    if (!m_arrayAllObject)
        m_arrayAllObject.emplace();
    return *m_arrayAllObject;
}

QList<KeyedObjectPtr> BaseLogic::arrayObject()
{
    QMutexLocker lock(&m_listMutex);
    return liveList();
}

QList<KeyedObjectPtr> BaseLogic::arrayDeletedObject()
{
    QMutexLocker lock(&m_listMutex);
    return deletedList();
}

QList<KeyedObjectPtr> BaseLogic::arrayAllObject()
{
    QMutexLocker lock(&m_listMutex);
    return allList();
}

void BaseLogic::clearArrays()
{
    std::optional<QList<KeyedObjectPtr>> all;
    std::optional<QList<KeyedObjectPtr>> deleted;
    std::optional<QList<KeyedObjectPtr>> live;
    {
        QMutexLocker lock(&m_listMutex);
        all.swap(m_arrayAllObject);
        deleted.swap(m_arrayDeletedObject);
        live.swap(m_arrayObject);
    }
    // Entities let go here are destroyed outside the lock.
}

void BaseLogic::addObject(const KeyedObjectPtr& object)
{
    if (!object || object->primaryKey().isEmpty())
        return;
    if (BaseProvider* store = provider())
        store->setObject(object, object->primaryKey());
    checkContainsObject(object);
}

void BaseLogic::deleteObject(const KeyedObjectPtr& object)
{
    if (!object)
        return;
    const KeyedObjectPtr keep = object;
    if (BaseProvider* store = provider())
        store->removeObjectForKey(keep->primaryKey());
    checkRemoveObject(keep);
}

void BaseLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    if (!object || object->primaryKey().isEmpty())
        return;
    QMutexLocker lock(&m_listMutex);
    addObjectIfNeed(allList(), object);
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object);
    if (guide && guide->isDeleted()) {
        removeObjectByPrimaryKey(liveList(), object->primaryKey());
        addObjectIfNeed(deletedList(), object);
    } else {
        addObjectIfNeed(liveList(), object);
        removeObjectByPrimaryKey(deletedList(), object->primaryKey());
    }
}

void BaseLogic::checkRemoveObject(const KeyedObjectPtr& object)
{
    if (!object)
        return;
    const QString key = object->primaryKey();
    QMutexLocker lock(&m_listMutex);
    // Only lists that exist: removing must not start a load.
    for (auto* list : {&m_arrayAllObject, &m_arrayObject, &m_arrayDeletedObject}) {
        if (*list)
            removeObjectByPrimaryKey(**list, key);
    }
}

void BaseLogic::addObjectIfNeed(QList<KeyedObjectPtr>& list, const KeyedObjectPtr& object)
{
    if (!object || list.contains(object))
        return;
    removeObjectByPrimaryKey(list, object->primaryKey());
    list.append(object);
}

void BaseLogic::removeObjectByPrimaryKey(QList<KeyedObjectPtr>& list, const QString& key)
{
    if (key.isEmpty())
        return;
    list.removeIf([&key](const KeyedObjectPtr& o) { return o && o->primaryKey() == key; });
}

} // namespace dorvask
