#include "ui/accounts/PayeeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/PayeeViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>

namespace dorvask {

namespace {

std::shared_ptr<PayeeLogic> openPayeeLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    PayeeLogic* logic = provider ? provider->logicFor<PayeeLogic, Payee>() : nullptr;
    // Holding the provider keeps its logic alive for as long as the list holds it.
    return logic ? std::shared_ptr<PayeeLogic>(provider, logic) : nullptr;
}

} // namespace

PayeeListViewController::PayeeListViewController(QWidget* parent)
    : BaseListTableViewController(TableViewStyle::Grouped, parent)
    , m_logic(openPayeeLogic())
{
    setTitleText(Strings::text("PayeeTitle"));
    setIsCustomTitleFrame(true);
}

PayeeListViewController::~PayeeListViewController() = default;

UIThemeButton* PayeeListViewController::addButton() const
{
    return m_addButton;
}

void PayeeListViewController::loadView()
{
    BaseListTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_addButton = UIConfiguration::addButtonItem();
        connect(m_addButton, &QAbstractButton::clicked, this,
                &PayeeListViewController::addButtonClick);
        bar->setRightView(m_addButton);
    }
    if (UIBaseTableView* table = tableView()) {
        table->setCellClass<UIImageTableViewCell>();
        table->setCellAccessoryType(UIBaseTableViewCell::AccessoryType::DetailDisclosureButton);
        table->setCellAccessoryButtonShow(true);
        table->setLogic(m_logic);
    }
}

void PayeeListViewController::selectItem(const QVariant& item)
{
    if (!std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item)))
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected))) {
        emit itemSelected(this, item);
        // As the root of its popover the pop does nothing: the opener closes the popover.
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
        return;
    }
    pushEditor(item);
}

void PayeeListViewController::accessoryItem(const QVariant& item)
{
    if (std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item)))
        pushEditor(item);
}

void PayeeListViewController::addButtonClick()
{
    pushEditor(QVariant());
}

void PayeeListViewController::pushEditor(const QVariant& item)
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto payee = std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item));
    stack->pushViewController(new PayeeViewController(std::move(payee)), true);
}

} // namespace dorvask
