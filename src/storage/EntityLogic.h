#pragma once

#include "foundation/KeyedObject.h"
#include "storage/LogicObject.h"

#include <QString>

namespace dorvask {

// What everything outside a logic needs to turn a stored primary key back into its entity.
class EntityLogic : public LogicObject
{
public:
    // The live entity with that key: the identity map's object, else the stored row read into a
    // new object that then joins the map. Soft-deleted entities are answered too, so callers that
    // care check isDeleted(). Null for an empty key or one no row has.
    virtual KeyedObjectPtr getObject(const QString& key) = 0;

protected:
    EntityLogic() = default;
    EntityLogic(const EntityLogic&) = default;
    EntityLogic& operator=(const EntityLogic&) = default;
};

} // namespace dorvask
