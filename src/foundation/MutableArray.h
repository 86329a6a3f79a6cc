#pragma once

#include "foundation/KeyedObject.h"

#include <QRecursiveMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace dorvask {

// A list that is read on the main thread and changed on background queues, such as a logic
// object's cached entities. Every operation holds the list's own lock, which the same thread may
// take again, so a caller can hold mutex() around several calls. Operations that search work on
// a copy taken inside the lock, so a lookup never sees a replacement half done.
//
// addObjectIfNeed() keeps at most one entity per primary key: a reloaded object replaces the
// stale one.
class MutableArray
{
public:
    MutableArray() = default;
    explicit MutableArray(QVariantList items);

    MutableArray(const MutableArray&) = delete;
    MutableArray& operator=(const MutableArray&) = delete;

    // Appends the object; none (an invalid QVariant or a null entity) is ignored.
    void addMutableArrayObject(const QVariant& object);
    // Removes every element equal to the object.
    void removeObjectIfNeed(const QVariant& object);
    // Removes every entity with the key; true when at least one was removed.
    [[nodiscard]] bool removeObjectByPrimaryKey(const QString& primaryKey);
    // Appends the object unless this very object is already there; first removes every other
    // entity with its primary key.
    void addObjectIfNeed(const QVariant& object);

    [[nodiscard]] bool containsObjectByPrimaryKey(const QString& primaryKey) const;
    // The first entity with the key, or null.
    [[nodiscard]] KeyedObjectPtr objectByPrimaryKey(const QString& primaryKey) const;

    [[nodiscard]] QVariantList snapshot() const;
    [[nodiscard]] qsizetype count() const;
    [[nodiscard]] bool isEmpty() const;
    // An invalid QVariant when the index is out of range.
    [[nodiscard]] QVariant at(qsizetype index) const;

    QRecursiveMutex& mutex() const { return m_mutex; }

private:
    mutable QRecursiveMutex m_mutex;
    QVariantList m_items;
};

} // namespace dorvask
