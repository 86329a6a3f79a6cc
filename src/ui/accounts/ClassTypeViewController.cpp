/*
 * Edits one transaction class on top of the shared item editor, which gets either the given class
 * or a fresh one together with a flag telling which it is. On saving, applyInput() moves the typed
 * name from the row into the item.
 */
#include "ui/accounts/ClassTypeViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"

namespace dorvask {

ClassTypeViewController::ClassTypeViewController(std::shared_ptr<ClassType> item, QWidget* parent)
    : GuideItemViewController(item ? item : std::make_shared<ClassType>(), item != nullptr,
                              openProfileLogic<ClassTypeLogic, ClassType>(), NameKind::Typed,
                              QStringLiteral("ClassTypeCell"), parent)
{}

ClassTypeViewController::~ClassTypeViewController() = default;

std::shared_ptr<ClassType> ClassTypeViewController::item() const
{
    return std::static_pointer_cast<ClassType>(guideItem());
}

bool ClassTypeViewController::applyInput()
{
    if (!itemCell())
        return false;
    const QString name = itemCell()->textString();
    if (name.isEmpty()) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyGuideItem"));
        return false;
    }
    // Runs only after the empty check, so a refused save leaves the class with its old name.
    guideItem()->setName(name);
    // False is the answer both for an empty name and for a row not yet built.
    return true;
}

bool ClassTypeViewController::focusesNameOnShow(bool firstShow) const
{
    Q_UNUSED(firstShow)
    // Every time, also when the icon gallery goes back to the editor.
    return true;
}

} // namespace dorvask
