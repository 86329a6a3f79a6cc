/*
 * Maps primary keys to live entities, each entry holding a weak pointer and, where the policy asks
 * for it, a strong one. Look-ups erase the dead entries they meet, and setObject() counts newly
 * added keys to decide when to sweep out the rest. Entries being replaced or removed are moved
 * into locals first, so that entities are destroyed only after the mutex is released.
 */
#include "storage/IdentityMap.h"

#include <QList>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace dorvask {

IdentityMap::IdentityMap(HoldPolicy holdsStrongly)
    : m_holdsStrongly(std::move(holdsStrongly))
{}

IdentityMap::~IdentityMap()
{
    // Done here rather than left to the members' destructors, so that the mutex and the by then
    // empty map still exist while the entities are destroyed.
    removeAll();
}

KeyedObjectPtr IdentityMap::object(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    if (it->strong)
        return it->strong;
    KeyedObjectPtr alive = it->weak.lock();
    if (!alive)
        m_entries.erase(it);
    return alive;
}

void IdentityMap::setObject(KeyedObjectPtr object, const QString& key)
{
    if (!object || key.isEmpty())
        return;
    Entry entry;
    // Must come before the move below, which leaves object null.
    entry.weak = object;
    // Without a policy every entity is held strongly. The policy runs before the lock is taken, so
    // it may use the map itself.
    if (!m_holdsStrongly || m_holdsStrongly(*object))
        entry.strong = std::move(object);
    Entry replaced;
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        replaced = std::exchange(*it, std::move(entry));
    } else {
        m_entries.insert(key, std::move(entry));
        // Only new keys count, since replacing an entry does not make the map grow.
        if (++m_insertsSinceSweep >= m_sweepInterval)
            sweepLocked();
    }
    lock.unlock();
    // An entity let go here is destroyed outside the lock: its destructor may reach other
    // entities, and through them this map.
}

void IdentityMap::removeObject(const QString& key)
{
    if (key.isEmpty())
        return;
    Entry removed;
    QMutexLocker lock(&m_mutex);
    removed = m_entries.take(key);
    lock.unlock();
}

void IdentityMap::removeAll()
{
    QHash<QString, Entry> removed;
    QMutexLocker lock(&m_mutex);
    removed.swap(m_entries);
    m_insertsSinceSweep = 0;
    m_sweepInterval = kMinimumSweepInterval;
    lock.unlock();
}

int IdentityMap::liveCount()
{
    QMutexLocker lock(&m_mutex);
    // The weak pointer is set for strongly held entities too, so this one test covers both kinds.
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [](const Entry& entry) { return !entry.weak.expired(); }));
}

int IdentityMap::entryCount()
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

void IdentityMap::sweepLocked()
{
    // Only entries whose entity is gone are erased, so nothing is destroyed here.
    m_entries.removeIf(
        [](const QHash<QString, Entry>::iterator it) { return !it->strong && it->weak.expired(); });
    m_insertsSinceSweep = 0;
    // With 3000 entries left the next sweep comes after 3000 new keys; with 200 left, after the
    // minimum of 1024.
    m_sweepInterval = std::max(kMinimumSweepInterval, int(m_entries.size()));
}

} // namespace dorvask
