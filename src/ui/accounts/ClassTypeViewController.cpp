#include "ui/accounts/ClassTypeViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "model/ClassType.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QMenu>
#include <QShowEvent>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kNameSection = 0;
constexpr int kFooterSection = 1;
const QRectF kFooterButtonFrame(10, 0, 300, 37);

} // namespace

ClassTypeViewController::ClassTypeViewController(std::shared_ptr<ClassType> item, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(item ? item : std::make_shared<ClassType>())
    , m_logic(openProfileLogic<ClassTypeLogic, ClassType>())
    , m_canDelete(item != nullptr)
{
    m_exit = new ItemEditorExit(
        this,
        [this] {
            if (m_canDelete && m_logic)
                m_logic->reloadObject(m_item);
        },
        [this] { fillCells(); });
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(m_canDelete ? m_item->name() : Strings::text("NewGuideItemDialogTitle"));
}

ClassTypeViewController::~ClassTypeViewController()
{
    m_exit->discardChanges();
}

std::shared_ptr<ClassType> ClassTypeViewController::item() const
{
    return m_item;
}

bool ClassTypeViewController::canDelete() const
{
    return m_canDelete;
}

UIImageAndTextEditTableViewCell* ClassTypeViewController::itemCell() const
{
    return m_itemCell;
}

UIThemeButton* ClassTypeViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* ClassTypeViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* ClassTypeViewController::deleteButton() const
{
    return m_deleteButton;
}

UIThemeButton* ClassTypeViewController::restoreButton() const
{
    return m_restoreButton;
}

QMenu* ClassTypeViewController::deleteSheet() const
{
    return m_deleteSheet && m_deleteSheet->isVisible() ? m_deleteSheet.data() : nullptr;
}

void ClassTypeViewController::loadView()
{
    m_itemCell = new UIImageAndTextEditTableViewCell(QStringLiteral("ClassTypeCell"));
    m_itemCell->setPlaceholder(Strings::text("GuideNameTitle"));
    m_itemCell->setEditable(true);
    m_itemCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    connect(m_itemCell->imageButton(), &QAbstractButton::clicked, this,
            &ClassTypeViewController::imageButtonClick);
    fillCells();

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &ClassTypeViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &QAbstractButton::clicked, this,
                &ClassTypeViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
}

bool ClassTypeViewController::hasFooter() const
{
    return m_canDelete || m_item->isDeleted();
}

QWidget* ClassTypeViewController::footerView()
{
    if (!hasFooter())
        return nullptr;
    if (!m_footerView) {
        m_footerView = new QWidget;
        m_footerView->setFixedSize(320, int(kFooterHeight));
        m_footerView->setAttribute(Qt::WA_TranslucentBackground);
    }
    if (m_item->isDeleted() && !m_restoreButton) {
        if (m_deleteButton)
            m_deleteButton->deleteLater();
        m_restoreButton = UIConfiguration::buttonWithFrame(kFooterButtonFrame,
                                                           Strings::text("RestoreItemButtonTitle"));
        m_restoreButton->setParent(m_footerView);
        m_restoreButton->show();
        connect(m_restoreButton, &QAbstractButton::clicked, this,
                &ClassTypeViewController::restoreButtonClick);
    } else if (!m_item->isDeleted() && !m_deleteButton) {
        if (m_restoreButton)
            m_restoreButton->deleteLater();
        m_deleteButton = UIConfiguration::deleteButtonWithFrame(
            kFooterButtonFrame, Strings::text("DeleteItemButtonTitle"));
        m_deleteButton->setParent(m_footerView);
        m_deleteButton->show();
        connect(m_deleteButton, &QAbstractButton::clicked, this,
                &ClassTypeViewController::deleteButtonClick);
    }
    return m_footerView;
}

void ClassTypeViewController::fillCells()
{
    if (m_itemCell)
        m_itemCell->setTextString(m_item->name());
    showItemImage();
}

void ClassTypeViewController::showItemImage()
{
    if (m_itemCell)
        m_itemCell->setImageValue(QPixmap::fromImage(m_item->image()));
}

int ClassTypeViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    // The footer stands as the header of a last, empty section so that it scrolls with the row.
    return hasFooter() ? kFooterSection + 1 : kFooterSection;
}

int ClassTypeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kNameSection ? 1 : 0;
}

UIBaseTableViewCell* ClassTypeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != kNameSection || !m_itemCell)
        return nullptr;
    customizeCellForRowAtIndexPath(m_itemCell, indexPath);
    return m_itemCell;
}

double ClassTypeViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kNameRowHeight;
}

QWidget* ClassTypeViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kFooterSection ? footerView() : nullptr;
}

double ClassTypeViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kFooterSection && hasFooter() ? kFooterHeight : 0;
}

void ClassTypeViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    if (event->spontaneous())
        return;
    m_exit->watchPopover();
    // Every time, also when the icon gallery goes back to the editor.
    QTimer::singleShot(0, this, [this] {
        if (m_itemCell)
            m_itemCell->becomeFirstResponder();
    });
}

void ClassTypeViewController::saveButtonClick()
{
    if (m_itemCell)
        m_itemCell->resignFirstResponder();
    if (!m_logic || !m_itemCell)
        return;
    const QString name = m_itemCell->textString();
    if (name.isEmpty()) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyGuideItem"));
        return;
    }
    m_item->setName(name);
    // A failed write has told the user and put a stored class back as it was; the input stays
    // in the row for another try.
    if (!(m_canDelete ? m_logic->editObject(m_item) : m_logic->addObject(m_item)))
        return;
    m_exit->finishAndLeave();
}

void ClassTypeViewController::cancelButtonClick()
{
    m_exit->cancel();
}

void ClassTypeViewController::deleteButtonClick()
{
    if (m_itemCell)
        m_itemCell->resignFirstResponder();
    if (m_deleteSheet)
        m_deleteSheet->close();
    m_deleteSheet = ItemEditorExit::showDeleteSheet(
        this, m_deleteButton, [this](int index) { actionSheetClickedButtonAtIndex(index); });
}

void ClassTypeViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    if (buttonIndex != kDeleteButtonIndex || !m_logic)
        return;
    // The logic hides a class still in use, handing the default on first when this class held
    // it, and removes any other. A failed delete was told to the user and leaves the editor open.
    if (!m_logic->deleteObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void ClassTypeViewController::restoreButtonClick()
{
    if (!m_logic)
        return;
    m_item->setIsDeleted(false);
    if (!m_logic->editObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void ClassTypeViewController::imageButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* gallery = new SelectImageViewController;
    connect(gallery, &UIBaseViewController::itemSelected, this,
            &ClassTypeViewController::baseViewControllerItemSelected);
    stack->pushViewController(gallery, true);
}

void ClassTypeViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                             const QVariant& item)
{
    if (m_exit->isFinished() || !qobject_cast<SelectImageViewController*>(sender))
        return;
    m_item->setImageName(item.toString());
    showItemImage();
}

} // namespace dorvask
