/*
 * Keeps a process-wide table from logic names to maker functions, guarded by one mutex.
 * Registration fills the table, and make() copies the maker out under the lock, then calls it with
 * the provider once the lock is released.
 */
#include "storage/LogicFactory.h"

#include "storage/LogicObject.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace dorvask {

namespace {

struct Makers
{
    QMutex mutex;
    QHash<QString, LogicFactory::Maker> byName;
};

Makers& makers()
{
    static Makers m;
    return m;
}

} // namespace

void LogicFactory::registerLogic(const QString& logicName, Maker maker)
{
    if (logicName.isEmpty() || !maker)
        return;
    Makers& m = makers();
    QMutexLocker lock(&m.mutex);
    m.byName.insert(logicName, std::move(maker));
}

void LogicFactory::unregisterLogic(const QString& logicName)
{
    Makers& m = makers();
    QMutexLocker lock(&m.mutex);
    m.byName.remove(logicName);
}

bool LogicFactory::isRegistered(const QString& logicName)
{
    Makers& m = makers();
    QMutexLocker lock(&m.mutex);
    return m.byName.contains(logicName);
}

std::unique_ptr<LogicObject> LogicFactory::make(const QString& logicName, BaseProvider& provider)
{
    Maker maker;
    {
        Makers& m = makers();
        QMutexLocker lock(&m.mutex);
        // An unknown name gives an empty maker and adds no entry. The copy stays callable even if
        // another thread unregisters the name meanwhile.
        maker = m.byName.value(logicName);
    }
    if (!maker)
        return nullptr;
    return maker(provider);
}

} // namespace dorvask
