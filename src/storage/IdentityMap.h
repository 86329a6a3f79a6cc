#pragma once

#include "foundation/KeyedObject.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

// One live object per primary key, without keeping every object ever loaded.
//
// Most entities are held weakly: a transaction or a statement record lives as long as a screen,
// a list or a logic holds it, and while it does, its key answers that very object. Once the last
// holder lets go it is destroyed, and the next look-up of its key answers nothing, so the row is
// read afresh. A register of ten thousand rows thus costs memory only while it is shown.
//
// Entities that carry state of the open profile beyond their row (account sums, category trees,
// currency rates) or that every screen resolves again and again (types, classes, payees, budget
// lines) are held strongly for as long as they are in the map; a few hundred of them at most.
// The caller decides which through the policy given at construction.
//
// Entries of released entities are dropped by the look-ups that meet them and by a sweep that
// runs after as many new entries as the map held live at the previous sweep, so the dead
// entries never outnumber the live ones by much and the whole upkeep stays constant per entry.
//
// Safe to use from any thread; an object the map lets go is destroyed outside its lock.
class IdentityMap
{
public:
    // Whether the map keeps the entity alive on its own.
    using HoldPolicy = std::function<bool(const KeyedObject&)>;

    explicit IdentityMap(HoldPolicy holdsStrongly);
    ~IdentityMap();
    IdentityMap(const IdentityMap&) = delete;
    IdentityMap& operator=(const IdentityMap&) = delete;

    // Null for an empty key, a key never stored and a key whose entity was released.
    [[nodiscard]] KeyedObjectPtr object(const QString& key);
    // A null object or an empty key is ignored; otherwise replaces whatever the key held.
    void setObject(KeyedObjectPtr object, const QString& key);
    void removeObject(const QString& key);
    void removeAll();

    // The keys whose entity is still alive, held strongly or not. Counts the whole map.
    [[nodiscard]] int liveCount();
    // Every entry, those of released entities not yet dropped included.
    [[nodiscard]] int entryCount();

    // The fewest new entries between two sweeps, so a small map is not swept on every insert.
    static constexpr int kMinimumSweepInterval = 1024;

private:
    struct Entry
    {
        std::weak_ptr<KeyedObject> weak;
        // Set only for the entities the policy keeps.
        KeyedObjectPtr strong;
    };

    // Drops the entries of released entities. Under m_mutex.
    void sweepLocked();

    HoldPolicy m_holdsStrongly;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    int m_insertsSinceSweep = 0;
    int m_sweepInterval = kMinimumSweepInterval;
};

} // namespace dorvask
