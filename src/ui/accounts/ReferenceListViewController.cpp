/*
 * Drives a list of reference items that serves both as a picker and as a way into the item
 * editors. What a click does is decided at the moment it happens, by whether anyone is connected
 * to itemSelected. Subclasses supply listsItem() and makeEditor(), and the table gets its rows
 * from the logic handed over in loadView(). An item added through the plus button comes back by a
 * queued signal and then takes the same path as a click.
 */
#include "ui/accounts/ReferenceListViewController.h"

#include "foundation/Strings.h"
#include "logic/BaseLogic.h"
#include "ui/accounts/GuideItemViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>

namespace dorvask {

ReferenceListViewController::ReferenceListViewController(std::shared_ptr<BaseLogic> logic,
                                                         const QString& title,
                                                         bool clickOpensEditor, QWidget* parent)
    : BaseListTableViewController(TableViewStyle::Grouped, parent)
    , m_logic(std::move(logic))
    , m_clickOpensEditor(clickOpensEditor)
{
    setTitleText(title);
    setIsCustomTitleFrame(true);
}

ReferenceListViewController::~ReferenceListViewController() = default;

UIThemeButton* ReferenceListViewController::addButton() const
{
    return m_addButton;
}

void ReferenceListViewController::loadView()
{
    BaseListTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    // The navigation item may be missing; addButton() then stays null.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_addButton = UIConfiguration::addButtonItem();
        connect(m_addButton, &QAbstractButton::clicked, this,
                &ReferenceListViewController::addButtonClick);
        bar->setRightView(m_addButton);
    }
    if (UIBaseTableView* table = tableView()) {
        table->setCellClass<UIImageTableViewCell>();
        table->setCellAccessoryType(UIBaseTableViewCell::AccessoryType::DetailDisclosureButton);
        table->setCellAccessoryButtonShow(true);
        table->setCellAccessoryButtonName(Strings::text("EditButtonTitle"));
        table->setLogic(m_logic);
    }
}

void ReferenceListViewController::selectItem(const QVariant& item)
{
    if (!listsItem(item))
        return;
    // Someone listening means the list is a picker, so the click answers and never opens an
    // editor, whatever m_clickOpensEditor says.
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected))) {
        emit itemSelected(this, item);
        // As the root of its popover the pop does nothing: the opener closes the popover.
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
        return;
    }
    if (m_clickOpensEditor)
        pushEditor(item);
}

void ReferenceListViewController::accessoryItem(const QVariant& item)
{
    // Ignores listeners on purpose: this path edits even while the list is used as a picker.
    if (listsItem(item))
        pushEditor(item);
}

void ReferenceListViewController::addButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    UIBaseViewController* editor = makeEditor(QVariant());
    // Made from a picker, the new item is what the user came for: it is picked at once. The
    // answer waits until the editor has left the stack.
    if (auto* guide = qobject_cast<GuideItemViewController*>(editor)) {
        // The list is the receiver, so a queued answer is dropped if the list is destroyed before
        // it is delivered.
        connect(
            guide, &GuideItemViewController::itemAdded, this,
            [this](const QVariant& item) {
                // Tested when the answer arrives. Without the test, selectItem() with no listener
                // could open the editor of the item that was just added.
                if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected)))
                    selectItem(item);
            },
            Qt::QueuedConnection);
    }
    stack->pushViewController(editor, true);
}

void ReferenceListViewController::pushEditor(const QVariant& item)
{
    // The stack is tested before makeEditor() runs, so no editor is made that nothing would take
    // over.
    if (NavigationController* stack = navigationController())
        stack->pushViewController(makeEditor(item), true);
}

} // namespace dorvask
