/*
 * Edits one shared item in place and leaves the ways out to m_exit. The view builds its rows
 * first, fills them from the item and then adds the bar buttons; the delete or restore button is
 * made when the table asks for the footer. Save passes the rows through applyInput and then to the
 * logic, while delete and restore go to the logic directly. Only after the logic reports success
 * does the editor call finishAndLeave, so a failed write leaves it open.
 */
#include "ui/accounts/GuideItemViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/BaseLogic.h"
#include "model/BaseGuideObject.h"
#include "ui/accounts/ItemEditorExit.h"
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

// Within the footer of 320 by 57 this leaves 10 on the left and on the right, and 20 free below
// the button.
const QRectF kFooterButtonFrame(10, 0, 300, 37);

} // namespace

// The item must not be null, as it is read here and later without a check. A null logic is
// tolerated: the editor still shows the item, but save, delete and restore then do nothing.
GuideItemViewController::GuideItemViewController(std::shared_ptr<BaseGuideObject> item,
                                                 bool isStored, std::shared_ptr<BaseLogic> logic,
                                                 NameKind nameKind, const QString& cellName,
                                                 QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(std::move(item))
    , m_logic(std::move(logic))
    , m_isStored(isStored)
    , m_nameKind(nameKind)
    , m_cellName(cellName)
{
    m_exit = new ItemEditorExit(
        this,
        [this] {
            // A new item has nothing in storage to be read back, so only a stored one is reloaded.
            if (m_isStored && m_logic)
                m_logic->reloadObject(m_item);
        },
        [this] { fillCells(); });
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(m_isStored ? m_item->name() : Strings::text("NewGuideItemDialogTitle"));
}

GuideItemViewController::~GuideItemViewController()
{
    // The body runs before the members are destroyed, so the reload callback still finds m_item
    // and m_logic. The subclass part is already gone, so a call to fillCells from here would reach
    // this class's version.
    m_exit->discardChanges();
}

bool GuideItemViewController::canDelete() const
{
    return m_isStored && m_nameKind == NameKind::Typed;
}

UIImageAndTextEditTableViewCell* GuideItemViewController::itemCell() const
{
    return m_itemCell;
}

UIThemeButton* GuideItemViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* GuideItemViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* GuideItemViewController::deleteButton() const
{
    return m_deleteButton;
}

UIThemeButton* GuideItemViewController::restoreButton() const
{
    return m_restoreButton;
}

QMenu* GuideItemViewController::deleteSheet() const
{
    // The menu object may outlive its closing, so visibility is tested as well as the pointer.
    return m_deleteSheet && m_deleteSheet->isVisible() ? m_deleteSheet.data() : nullptr;
}

const std::shared_ptr<BaseGuideObject>& GuideItemViewController::guideItem() const
{
    return m_item;
}

bool GuideItemViewController::isFinished() const
{
    return m_exit->isFinished();
}

int GuideItemViewController::detailSectionCount() const
{
    return 0;
}

void GuideItemViewController::loadDetailCells() {}

// Save calls this before the logic; a subclass that returns false stops the save there, with
// nothing written.
bool GuideItemViewController::applyInput()
{
    return true;
}

bool GuideItemViewController::focusesNameOnShow(bool firstShow) const
{
    Q_UNUSED(firstShow)
    return false;
}

void GuideItemViewController::loadView()
{
    m_itemCell = new UIImageAndTextEditTableViewCell(m_cellName);
    if (m_nameKind == NameKind::Typed) {
        m_itemCell->setPlaceholder(Strings::text("GuideNameTitle"));
        m_itemCell->setEditable(true);
    } else {
        m_itemCell->setImageEditable(true);
        m_itemCell->setTextEditable(false);
    }
    m_itemCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    connect(m_itemCell->imageButton(), &QAbstractButton::clicked, this,
            &GuideItemViewController::imageButtonClick);
    // The subclass's rows must exist before fillCells, whose override shows the item in them too.
    loadDetailCells();
    fillCells();

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &GuideItemViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &QAbstractButton::clicked, this,
                &GuideItemViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
}

// The footer's index follows from the detail count: with 2 detail sections the name is section 0,
// the details are 1 and 2, and the footer is 3. The index alone does not tell whether a footer
// exists, which is why callers also ask hasFooter.
bool GuideItemViewController::isFooterSection(int section) const
{
    return section == kNameSection + 1 + detailSectionCount();
}

bool GuideItemViewController::hasFooter() const
{
    return m_nameKind == NameKind::Typed && (m_isStored || m_item->isDeleted());
}

QWidget* GuideItemViewController::footerView()
{
    if (!hasFooter())
        return nullptr;
    if (!m_footerView) {
        m_footerView = new QWidget;
        m_footerView->setFixedSize(320, int(kFooterHeight));
        m_footerView->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Deleting and restoring are each other's way back, so the button follows the item.
    if (m_item->isDeleted() && !m_restoreButton) {
        if (m_deleteButton)
            m_deleteButton->deleteLater();
        m_restoreButton = UIConfiguration::buttonWithFrame(kFooterButtonFrame,
                                                           Strings::text("RestoreItemButtonTitle"));
        m_restoreButton->setParent(m_footerView);
        // setParent hides a widget, so the button has to be shown again explicitly.
        m_restoreButton->show();
        connect(m_restoreButton, &QAbstractButton::clicked, this,
                &GuideItemViewController::restoreButtonClick);
    } else if (!m_item->isDeleted() && !m_deleteButton) {
        if (m_restoreButton)
            m_restoreButton->deleteLater();
        m_deleteButton = UIConfiguration::deleteButtonWithFrame(
            kFooterButtonFrame, Strings::text("DeleteItemButtonTitle"));
        m_deleteButton->setParent(m_footerView);
        m_deleteButton->show();
        connect(m_deleteButton, &QAbstractButton::clicked, this,
                &GuideItemViewController::deleteButtonClick);
    }
    return m_footerView;
}

void GuideItemViewController::fillCells()
{
    if (m_itemCell)
        m_itemCell->setTextString(m_item->name());
    showItemImage();
}

void GuideItemViewController::showItemImage()
{
    if (m_itemCell)
        m_itemCell->setImageValue(QPixmap::fromImage(m_item->image()));
}

int GuideItemViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    // The footer stands as the header of a last, empty section so that it scrolls with the rows.
    const int rowSections = kNameSection + 1 + detailSectionCount();
    return hasFooter() ? rowSections + 1 : rowSections;
}

// Detail sections count as empty here, so a subclass that adds sections has to override this along
// with the cell and height methods.
int GuideItemViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kNameSection ? 1 : 0;
}

UIBaseTableViewCell* GuideItemViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != kNameSection || indexPath.row != 0 || !m_itemCell)
        return nullptr;
    customizeCellForRowAtIndexPath(m_itemCell, indexPath);
    return m_itemCell;
}

double GuideItemViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kNameRowHeight;
}

QWidget* GuideItemViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return isFooterSection(section) ? footerView() : nullptr;
}

double GuideItemViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return isFooterSection(section) && hasFooter() ? kFooterHeight : 0;
}

void GuideItemViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // Spontaneous events come from the window system, such as a minimized window being restored.
    // They must neither use up the first show nor move the focus.
    if (event->spontaneous())
        return;
    m_exit->watchPopover();
    const bool firstShow = m_firstShow;
    // Cleared on the first real show even if no focus is wanted, so a return from the gallery
    // counts as a later show.
    m_firstShow = false;
    if (!focusesNameOnShow(firstShow))
        return;
    // After the screen settled into its popover or stack, which may move the focus itself.
    QTimer::singleShot(0, this, [this] {
        if (m_itemCell)
            m_itemCell->becomeFirstResponder();
    });
}

void GuideItemViewController::resignKeyboard()
{
    if (m_itemCell)
        m_itemCell->resignFirstResponder();
}

void GuideItemViewController::saveButtonClick()
{
    // The rows give up the focus before applyInput reads them.
    resignKeyboard();
    if (!m_logic || !applyInput())
        return;
    // A failed write has told the user and put a stored item back as it was; the input stays
    // in the rows for another try.
    const bool added = !m_isStored;
    if (!(m_isStored ? m_logic->editObject(m_item) : m_logic->addObject(m_item)))
        return;
    // The local pointer keeps the item for the signal, which goes out only after the editor has
    // begun to leave. The emit still uses the editor itself, so finishAndLeave must not destroy it
    // on the spot.
    const std::shared_ptr<BaseGuideObject> item = m_item;
    m_exit->finishAndLeave();
    if (added)
        emit itemAdded(keyedobject::toVariant(item));
}

void GuideItemViewController::cancelButtonClick()
{
    m_exit->cancel();
}

void GuideItemViewController::deleteButtonClick()
{
    resignKeyboard();
    // A second click replaces the open question instead of stacking another on it. Nothing is
    // deleted here; the sheet's answer arrives in actionSheetClickedButtonAtIndex.
    if (m_deleteSheet)
        m_deleteSheet->close();
    m_deleteSheet = ItemEditorExit::showDeleteSheet(
        this, m_deleteButton, [this](int index) { actionSheetClickedButtonAtIndex(index); });
}

void GuideItemViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    // A built-in item is never deleted, whoever answers for it.
    if (buttonIndex != kDeleteButtonIndex || !m_logic || m_nameKind == NameKind::Fixed)
        return;
    // The logic hides an item still in use (a class holding the default hands it on first) and
    // removes any other; either way the editor is done. A failed delete was told to the user
    // and leaves the editor open.
    if (!m_logic->deleteObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void GuideItemViewController::restoreButtonClick()
{
    if (!m_logic)
        return;
    // The flag is cleared first because editObject stores the item as it stands. applyInput is not
    // called, so text typed in the rows is not part of a restore.
    m_item->setIsDeleted(false);
    if (!m_logic->editObject(m_item))
        return;
    m_exit->finishAndLeave();
}

void GuideItemViewController::imageButtonClick()
{
    NavigationController* stack = navigationController();
    // The gallery is pushed onto the navigation stack, so without a stack the click does nothing.
    if (!stack)
        return;
    auto* gallery = new SelectImageViewController;
    connect(gallery, &UIBaseViewController::itemSelected, this,
            &GuideItemViewController::baseViewControllerItemSelected);
    stack->pushViewController(gallery, true);
}

void GuideItemViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                             const QVariant& item)
{
    // An answer that arrives after the editor finished must not change the item, which other
    // screens share. Answers from senders other than the gallery are left to subclass overrides.
    if (m_exit->isFinished() || !qobject_cast<SelectImageViewController*>(sender))
        return;
    m_item->setImageName(item.toString());
    // Only the picture is refreshed: fillCells would also put the item's name back into the row
    // and wipe out a name typed but not yet saved.
    showItemImage();
}

} // namespace dorvask
