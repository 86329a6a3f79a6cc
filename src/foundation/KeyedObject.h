#pragma once

#include "foundation/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace dorvask {

// A stored entity as the layers below the model see it: the provider's identity map keys it,
// its logic registry finds the logic class by name, and the list helpers sort and look it up.
// In a QVariant it travels like every archivable object, as std::shared_ptr<Archivable>.
class KeyedObject : public Archivable
{
public:
    // Empty while the object has no key; an empty key is never stored in the identity map.
    virtual QString primaryKey() const = 0;

    // The name of the logic class that stores this kind of entity, or empty when none does.
    virtual QString getClassLogic() const = 0;

    // The values the list sorts read. An entity without the value answers nullopt, and a sort
    // meeting such an element leaves the list as it was.
    virtual std::optional<QDateTime> sortDate() const { return std::nullopt; }
    virtual std::optional<QString> sortName() const { return std::nullopt; }
    virtual std::optional<qint64> sortIndex() const { return std::nullopt; }

protected:
    KeyedObject() = default;
    KeyedObject(const KeyedObject&) = default;
    KeyedObject& operator=(const KeyedObject&) = default;
};

using KeyedObjectPtr = std::shared_ptr<KeyedObject>;

namespace keyedobject {

inline QVariant toVariant(KeyedObjectPtr object)
{
    return archivable::toVariant(std::move(object));
}

// Null unless the variant holds a keyed object.
inline KeyedObjectPtr fromVariant(const QVariant& value)
{
    return archivable::fromVariant<KeyedObject>(value);
}

// Null unless the variant holds a keyed object of that entity type.
template <class Entity>
std::shared_ptr<Entity> entityFromVariant(const QVariant& value)
{
    return std::dynamic_pointer_cast<Entity>(fromVariant(value));
}

} // namespace keyedobject

} // namespace dorvask
