#include "ui/accounts/ClassTypeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/ClassTypeViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>

namespace dorvask {

namespace {

std::shared_ptr<ClassTypeLogic> openClassTypeLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    ClassTypeLogic* logic = provider ? provider->logicFor<ClassTypeLogic, ClassType>() : nullptr;
    // Holding the provider keeps its logic alive for as long as the list holds it.
    return logic ? std::shared_ptr<ClassTypeLogic>(provider, logic) : nullptr;
}

} // namespace

ClassTypeListViewController::ClassTypeListViewController(QWidget* parent)
    : BaseListTableViewController(TableViewStyle::Grouped, parent)
    , m_logic(openClassTypeLogic())
{
    setTitleText(Strings::text("ClassTypeName"));
    setIsCustomTitleFrame(true);
}

ClassTypeListViewController::~ClassTypeListViewController() = default;

UIThemeButton* ClassTypeListViewController::addButton() const
{
    return m_addButton;
}

void ClassTypeListViewController::loadView()
{
    BaseListTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_addButton = UIConfiguration::addButtonItem();
        connect(m_addButton, &QAbstractButton::clicked, this,
                &ClassTypeListViewController::addButtonClick);
        bar->setRightView(m_addButton);
    }
    if (UIBaseTableView* table = tableView()) {
        table->setCellClass<UIImageTableViewCell>();
        table->setCellAccessoryType(UIBaseTableViewCell::AccessoryType::DetailDisclosureButton);
        table->setCellAccessoryButtonShow(true);
        table->setLogic(m_logic);
    }
}

void ClassTypeListViewController::selectItem(const QVariant& item)
{
    if (!std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(item)))
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected))) {
        emit itemSelected(this, item);
        // As the root of its popover the pop does nothing: the opener closes the popover.
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
    }
}

void ClassTypeListViewController::accessoryItem(const QVariant& item)
{
    if (std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(item)))
        pushEditor(item);
}

void ClassTypeListViewController::addButtonClick()
{
    pushEditor(QVariant());
}

void ClassTypeListViewController::pushEditor(const QVariant& item)
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto classType = std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(item));
    stack->pushViewController(new ClassTypeViewController(std::move(classType)), true);
}

} // namespace dorvask
