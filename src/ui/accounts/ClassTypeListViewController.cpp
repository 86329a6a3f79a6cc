/*
 * Fits the shared reference list to ClassType: the constructor hands over the open profile's logic
 * and the title, and the two overrides decide which items belong in the list and which editor
 * opens for one.
 */
#include "ui/accounts/ClassTypeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "ui/accounts/ClassTypeViewController.h"
#include "ui/accounts/OpenProfileLogic.h"

namespace dorvask {

ClassTypeListViewController::ClassTypeListViewController(QWidget* parent)
    : ReferenceListViewController(openProfileLogic<ClassTypeLogic, ClassType>(),
                                  Strings::text("ClassTypeName"), false, parent)
{}

ClassTypeListViewController::~ClassTypeListViewController() = default;

bool ClassTypeListViewController::listsItem(const QVariant& item) const
{
    return std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(item)) != nullptr;
}

UIBaseViewController* ClassTypeListViewController::makeEditor(const QVariant& item) const
{
    // An item that is not a ClassType casts to null, which the editor takes as a new class.
    return new ClassTypeViewController(
        std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(item)));
}

} // namespace dorvask
