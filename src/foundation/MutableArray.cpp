/*
 * Keeps a list of values behind a mutex and adds lookup, removal and replacement by primary key
 * for the elements that are entities. Each operation on the list holds the lock from start to
 * finish, including while entities are asked for their keys. Nothing holds it between calls, so a
 * decision that spans several of them should work on one snapshot().
 */
#include "foundation/MutableArray.h"

#include "foundation/ArrayRemove.h"

#include <QMutexLocker>

#include <utility>

namespace dorvask {

namespace {

// Takes out every equal element, not just the first. The caller must hold the list's mutex.
void removeEqualElements(QVariantList& items, const QVariant& object)
{
    items.removeIf([&object](const QVariant& element) {
        return arrayremove::isEqualElement(element, object);
    });
}

// Removes the entity elements whose primary key matches, comparing on a copy so that the list
// being changed is never the one being walked.
bool removeEntitiesWithKey(QVariantList& items, const QString& primaryKey)
{
    const QVariantList copy = items;
    QVariantList matching;
    for (const QVariant& element : copy) {
        const KeyedObjectPtr object = keyedobject::fromVariant(element);
        if (object && object->primaryKey() == primaryKey)
            matching.append(element);
    }
    // Removal goes by equality, so an element equal to a match leaves with it; a repeated match
    // simply finds nothing more to remove.
    for (const QVariant& element : std::as_const(matching))
        removeEqualElements(items, element);
    return !matching.isEmpty();
}

} // namespace

MutableArray::MutableArray(QVariantList items)
    : m_items(std::move(items))
{}

// Appends without looking for duplicates, unlike addObjectIfNeed().
void MutableArray::addMutableArrayObject(const QVariant& object)
{
    if (arrayremove::isNone(object))
        return;
    QMutexLocker locker(&m_mutex);
    m_items.append(object);
}

void MutableArray::removeObjectIfNeed(const QVariant& object)
{
    QMutexLocker locker(&m_mutex);
    removeEqualElements(m_items, object);
}

bool MutableArray::removeObjectByPrimaryKey(const QString& primaryKey)
{
    QMutexLocker locker(&m_mutex);
    return removeEntitiesWithKey(m_items, primaryKey);
}

void MutableArray::addObjectIfNeed(const QVariant& object)
{
    if (arrayremove::isNone(object))
        return;
    QMutexLocker locker(&m_mutex);
    const QVariantList copy = m_items;
    // An element already present keeps its place and the list stays unchanged.
    if (arrayremove::arrayIndexOfObject(copy, object) != arrayremove::kNotFound)
        return;
    // An unequal entity with the same key is replaced, and the new one goes to the end: adding a
    // new version of key 1 to keys [1, 2] gives [2, 1]. One lock covers check, removal and append,
    // so two threads cannot both add the same object.
    if (const KeyedObjectPtr entity = keyedobject::fromVariant(object))
        removeEntitiesWithKey(m_items, entity->primaryKey());
    m_items.append(object);
}

bool MutableArray::containsObjectByPrimaryKey(const QString& primaryKey) const
{
    QMutexLocker locker(&m_mutex);
    // Walk a copy: an entity's primaryKey() may reach back into this list on the same thread.
    const QVariantList copy = m_items;
    return arrayremove::containsObjectByPrimaryKey(copy, primaryKey);
}

KeyedObjectPtr MutableArray::objectByPrimaryKey(const QString& primaryKey) const
{
    QMutexLocker locker(&m_mutex);
    const QVariantList copy = m_items;
    return arrayremove::objectByPrimaryKey(copy, primaryKey);
}

QVariantList MutableArray::snapshot() const
{
    QMutexLocker locker(&m_mutex);
    // The copy shares storage until either side changes, so later edits here do not alter it.
    return m_items;
}

qsizetype MutableArray::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.size();
}

bool MutableArray::isEmpty() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.isEmpty();
}

// An index based on an earlier count() may be stale, since another thread can change the list in
// between.
QVariant MutableArray::at(qsizetype index) const
{
    QMutexLocker locker(&m_mutex);
    return arrayremove::arrayObjectAtIndex(m_items, index);
}

} // namespace dorvask
