#include "ui/accounts/PayeeViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QMenu>
#include <QShowEvent>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kNameSection = 0;
constexpr int kDetailsSection = 1;
constexpr int kFooterSection = 2;
constexpr int kEmailRow = 0;
constexpr int kDescriptionRow = 1;
const QRectF kFooterButtonFrame(10, 0, 300, 37);

} // namespace

PayeeViewController::PayeeViewController(std::shared_ptr<Payee> item, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(item ? item : std::make_shared<Payee>())
    , m_logic(openProfileLogic<PayeeLogic, Payee>())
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

PayeeViewController::~PayeeViewController()
{
    m_exit->discardChanges();
}

std::shared_ptr<Payee> PayeeViewController::item() const
{
    return m_item;
}

bool PayeeViewController::canDelete() const
{
    return m_canDelete;
}

UIImageAndTextEditTableViewCell* PayeeViewController::itemCell() const
{
    return m_itemCell;
}

UITextEditTableViewCell* PayeeViewController::emailCell() const
{
    return m_emailCell;
}

UITextEditTableViewCell* PayeeViewController::descriptionCell() const
{
    return m_descriptionCell;
}

UIThemeButton* PayeeViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* PayeeViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* PayeeViewController::deleteButton() const
{
    return m_deleteButton;
}

UIThemeButton* PayeeViewController::restoreButton() const
{
    return m_restoreButton;
}

QMenu* PayeeViewController::deleteSheet() const
{
    return m_deleteSheet && m_deleteSheet->isVisible() ? m_deleteSheet.data() : nullptr;
}

void PayeeViewController::loadView()
{
    m_itemCell = new UIImageAndTextEditTableViewCell(QStringLiteral("PayeeCell"));
    m_itemCell->setPlaceholder(Strings::text("GuideNameTitle"));
    m_itemCell->setEditable(true);
    m_itemCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    connect(m_itemCell->imageButton(), &QAbstractButton::clicked, this,
            &PayeeViewController::imageButtonClick);

    m_emailCell = new UITextEditTableViewCell(QStringLiteral("PayeeEmailCell"));
    m_emailCell->setTextString(Strings::text("EmailButtonClick"));
    m_emailCell->textField()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    m_descriptionCell = new UITextEditTableViewCell(QStringLiteral("PayeeDescriptionCell"));
    m_descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));
    // The row opens the description editor; the field only shows the text.
    m_descriptionCell->textField()->setUserInteractionEnabled(false);
    m_descriptionCell->textField()->setClearButtonWhileEditing(false);
    m_descriptionCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_descriptionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    fillCells();

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &PayeeViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &QAbstractButton::clicked, this,
                &PayeeViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
}

QWidget* PayeeViewController::footerView()
{
    if (!m_canDelete)
        return nullptr;
    if (!m_footerView) {
        m_footerView = new QWidget;
        m_footerView->setFixedSize(320, int(kFooterHeight));
        m_footerView->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Deleting and restoring are each other's way back, so the button follows the payee.
    if (m_item->isDeleted() && !m_restoreButton) {
        if (m_deleteButton)
            m_deleteButton->deleteLater();
        m_restoreButton = UIConfiguration::buttonWithFrame(kFooterButtonFrame,
                                                           Strings::text("RestoreItemButtonTitle"));
        m_restoreButton->setParent(m_footerView);
        m_restoreButton->show();
        connect(m_restoreButton, &QAbstractButton::clicked, this,
                &PayeeViewController::restoreButtonClick);
    } else if (!m_item->isDeleted() && !m_deleteButton) {
        if (m_restoreButton)
            m_restoreButton->deleteLater();
        m_deleteButton = UIConfiguration::deleteButtonWithFrame(
            kFooterButtonFrame, Strings::text("DeleteItemButtonTitle"));
        m_deleteButton->setParent(m_footerView);
        m_deleteButton->show();
        connect(m_deleteButton, &QAbstractButton::clicked, this,
                &PayeeViewController::deleteButtonClick);
    }
    return m_footerView;
}

void PayeeViewController::fillCells()
{
    if (m_itemCell)
        m_itemCell->setTextString(m_item->name());
    showItemImage();
    if (m_emailCell)
        m_emailCell->textField()->setText(m_item->email());
    if (m_descriptionCell)
        m_descriptionCell->textField()->setText(m_item->description());
}

void PayeeViewController::showItemImage()
{
    if (m_itemCell)
        m_itemCell->setImageValue(QPixmap::fromImage(m_item->image()));
}

int PayeeViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    // The footer stands as the header of a last, empty section so that it scrolls with the rows.
    return m_canDelete ? kFooterSection + 1 : kFooterSection;
}

int PayeeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    switch (section) {
    case kNameSection:
        return 1;
    case kDetailsSection:
        return 2;
    default:
        return 0;
    }
}

UIBaseTableViewCell* PayeeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kNameSection)
        cell = m_itemCell;
    else if (indexPath.section == kDetailsSection)
        cell = indexPath.row == kEmailRow ? static_cast<UIBaseTableViewCell*>(m_emailCell)
                                          : m_descriptionCell;
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double PayeeViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == kNameSection ? kNameRowHeight : kRowHeight;
}

QWidget* PayeeViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kFooterSection ? footerView() : nullptr;
}

double PayeeViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kFooterSection && m_canDelete ? kFooterHeight : 0;
}

void PayeeViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                  const IndexPath& indexPath)
{
    if (indexPath.section != kDetailsSection || indexPath.row != kDescriptionRow)
        return;
    if (UIBaseTableViewCell* cell =
            tableView ? tableView->cellForRowAtIndexPath(indexPath) : nullptr)
        cell->setSelected(false, true);
    descriptionClick();
}

void PayeeViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    if (event->spontaneous())
        return;
    m_exit->watchPopover();
    if (!m_first)
        return;
    m_first = false;
    // After the screen settled into its popover or stack, which may move the focus itself.
    QTimer::singleShot(0, this, [this] {
        if (m_itemCell)
            m_itemCell->becomeFirstResponder();
    });
}

void PayeeViewController::resignKeyboard()
{
    if (m_itemCell)
        m_itemCell->resignFirstResponder();
    if (m_emailCell)
        m_emailCell->resignFirstResponder();
}

void PayeeViewController::saveButtonClick()
{
    resignKeyboard();
    if (!m_logic || !m_itemCell || !m_emailCell)
        return;
    const QString name = m_itemCell->textString();
    const QString email = m_emailCell->textField()->text();
    if (name.isEmpty()) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyGuideItem"));
        return;
    }
    // Tested before anything is set: the payee is shared, and a refused name must not reach the
    // other screens.
    const QString holder = m_logic->checkPayeeForExisting(name);
    const bool free = holder.isEmpty() || (m_canDelete && holder == m_item->primaryKey());
    if (!free) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorRepeatGuideItem"));
        return;
    }
    m_item->setName(name);
    m_item->setEmail(email);
    // A failed write has told the user and put a stored payee back as it was; the input stays
    // in the rows for another try.
    if (!(m_canDelete ? m_logic->editObject(m_item) : m_logic->addObject(m_item)))
        return;
    m_exit->finishAndLeave();
}

void PayeeViewController::cancelButtonClick()
{
    m_exit->cancel();
}

void PayeeViewController::deleteButtonClick()
{
    resignKeyboard();
    if (m_deleteSheet)
        m_deleteSheet->close();
    m_deleteSheet = ItemEditorExit::showDeleteSheet(
        this, m_deleteButton, [this](int index) { actionSheetClickedButtonAtIndex(index); });
}

void PayeeViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    if (buttonIndex != kDeleteButtonIndex || !m_logic)
        return;
    // The logic hides a payee still in use and removes any other; either way the editor is
    // done. A failed delete was told to the user and leaves the editor open.
    if (!m_logic->deleteObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void PayeeViewController::restoreButtonClick()
{
    if (!m_logic)
        return;
    m_item->setIsDeleted(false);
    if (!m_logic->editObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void PayeeViewController::imageButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* gallery = new SelectImageViewController;
    connect(gallery, &UIBaseViewController::itemSelected, this,
            &PayeeViewController::baseViewControllerItemSelected);
    stack->pushViewController(gallery, true);
}

void PayeeViewController::descriptionClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* editor = new UITextEditViewController(m_item->description(), true);
    connect(editor, &UIBaseViewController::itemSelected, this,
            &PayeeViewController::baseViewControllerItemSelected);
    stack->pushViewController(editor, true);
}

void PayeeViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                         const QVariant& item)
{
    if (!sender || m_exit->isFinished())
        return;
    if (sender->metaObject() == &UITextEditViewController::staticMetaObject) {
        m_item->setDescription(item.toString());
        if (m_descriptionCell)
            m_descriptionCell->textField()->setText(m_item->description());
    } else if (qobject_cast<SelectImageViewController*>(sender)) {
        m_item->setImageName(item.toString());
        showItemImage();
    }
}

} // namespace dorvask
