#include "ui/accounts/CategoryViewController.h"

#include "foundation/Strings.h"
#include "model/Categories.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

CategoryViewController::CategoryViewController(std::shared_ptr<Categories> category,
                                               QWidget* parent)
    : UIBaseViewController(parent)
    , m_item(category ? std::move(category) : std::make_shared<Categories>())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
}

std::shared_ptr<Categories> CategoryViewController::item() const
{
    return m_item;
}

std::shared_ptr<Categories> CategoryViewController::parentCategory() const
{
    return m_parentCategory;
}

void CategoryViewController::setParentCategory(std::shared_ptr<Categories> parentCategory)
{
    m_parentCategory = std::move(parentCategory);
}

void CategoryViewController::loadView()
{
    UIBaseViewController::loadView();
    // The grid below hides the stack's bar, so the way back has to be on our own.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { cancelButtonClick(); });
        bar->setLeftView(cancel);
    }
}

void CategoryViewController::cancelButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
