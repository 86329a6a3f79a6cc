/*
 * Moves entity lists between three forms: typed lists, KeyedObjectPtr lists and a single QVariant.
 * Outbound, objectsOf feeds toVariant; inbound, fromVariant feeds entitiesOf, and the order of the
 * elements is kept throughout. A list can come back shorter, because elements that fail a
 * conversion are dropped instead of kept as null.
 */
#pragma once

#include "foundation/KeyedObject.h"

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace dorvask::reportfilter {

// The filter's pickers hand lists of entities through itemSelected as a QVariantList of
// keyedobject variants; these turn the lists each way.

template <class Entity>
QList<std::shared_ptr<Entity>> entitiesOf(const QList<KeyedObjectPtr>& objects)
{
    QList<std::shared_ptr<Entity>> entities;
    entities.reserve(objects.size());
    for (const KeyedObjectPtr& object : objects) {
        // The cast gives null for a null pointer and for an object of another class alike, so
        // three objects with one foreign among them yield two entities.
        if (auto entity = std::dynamic_pointer_cast<Entity>(object))
            entities.append(std::move(entity));
    }
    return entities;
}

template <class Entity>
QList<KeyedObjectPtr> objectsOf(const QList<std::shared_ptr<Entity>>& entities)
{
    QList<KeyedObjectPtr> objects;
    objects.reserve(entities.size());
    for (const std::shared_ptr<Entity>& entity : entities) {
        if (entity)
            objects.append(entity);
    }
    return objects;
}

inline QVariant toVariant(const QList<KeyedObjectPtr>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (const KeyedObjectPtr& object : objects)
        list.append(keyedobject::toVariant(object));
    return list;
}

inline QList<KeyedObjectPtr> fromVariant(const QVariant& value)
{
    QList<KeyedObjectPtr> objects;
    // A value that cannot convert to a list gives an empty one here, so the caller gets an empty
    // result.
    const QVariantList list = value.toList();
    for (const QVariant& element : list) {
        if (KeyedObjectPtr object = keyedobject::fromVariant(element))
            objects.append(std::move(object));
    }
    return objects;
}

} // namespace dorvask::reportfilter
