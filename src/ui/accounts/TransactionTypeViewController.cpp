#include "ui/accounts/TransactionTypeViewController.h"

#include "foundation/Strings.h"
#include "logic/TransactionTypeLogic.h"
#include "model/TransactionType.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QShowEvent>

namespace dorvask {

TransactionTypeViewController::TransactionTypeViewController(std::shared_ptr<TransactionType> item,
                                                             QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(item ? std::move(item) : std::make_shared<TransactionType>())
    , m_logic(openProfileLogic<TransactionTypeLogic, TransactionType>())
{
    m_exit = new ItemEditorExit(
        this,
        [this] {
            if (m_logic)
                m_logic->reloadObject(m_item);
        },
        [this] { showItem(); });
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(m_item->name());
}

TransactionTypeViewController::~TransactionTypeViewController()
{
    m_exit->discardChanges();
}

std::shared_ptr<TransactionType> TransactionTypeViewController::item() const
{
    return m_item;
}

UIImageAndTextEditTableViewCell* TransactionTypeViewController::itemCell() const
{
    return m_itemCell;
}

UIThemeButton* TransactionTypeViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* TransactionTypeViewController::cancelButton() const
{
    return m_cancelButton;
}

void TransactionTypeViewController::loadView()
{
    m_itemCell = new UIImageAndTextEditTableViewCell(QStringLiteral("TransactionTypeCell"));
    m_itemCell->setImageEditable(true);
    m_itemCell->setTextEditable(false);
    m_itemCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    connect(m_itemCell->imageButton(), &QAbstractButton::clicked, this,
            &TransactionTypeViewController::imageButtonClick);
    showItem();

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &TransactionTypeViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &QAbstractButton::clicked, this,
                &TransactionTypeViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
}

void TransactionTypeViewController::showItem()
{
    if (!m_itemCell)
        return;
    m_itemCell->setTextString(m_item->name());
    m_itemCell->setImageValue(QPixmap::fromImage(m_item->image()));
}

int TransactionTypeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? 1 : 0;
}

UIBaseTableViewCell*
TransactionTypeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != 0 || indexPath.row != 0 || !m_itemCell)
        return nullptr;
    customizeCellForRowAtIndexPath(m_itemCell, indexPath);
    return m_itemCell;
}

double TransactionTypeViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                              const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void TransactionTypeViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    if (!event->spontaneous())
        m_exit->watchPopover();
}

void TransactionTypeViewController::saveButtonClick()
{
    // A failed write has told the user and read the type back from its row.
    if (!m_logic || !m_logic->editObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void TransactionTypeViewController::cancelButtonClick()
{
    m_exit->cancel();
}

void TransactionTypeViewController::imageButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* gallery = new SelectImageViewController;
    connect(gallery, &UIBaseViewController::itemSelected, this,
            &TransactionTypeViewController::baseViewControllerItemSelected);
    stack->pushViewController(gallery, true);
}

void TransactionTypeViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                   const QVariant& item)
{
    if (m_exit->isFinished() || !qobject_cast<SelectImageViewController*>(sender))
        return;
    m_item->setImageName(item.toString());
    showItem();
}

} // namespace dorvask
