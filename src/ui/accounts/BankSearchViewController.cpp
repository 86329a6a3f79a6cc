/*
 * Lists the known banks, narrows them by name as the user types, and hands the chosen one to the
 * opener through itemSelected. Two lists carry the data: dataSource holds what the logic last
 * returned, tableData holds the rows on show, and every row number refers to tableData.
 * viewWillAppear schedules loadBankList, which fills both; a search rebuilds tableData from
 * dataSource without a new read. Editing and deleting both pass through canEditRowAtIndexPath,
 * which refuses presets. pushEditor remembers the bank in selectedItem before it opens the editor,
 * and baseViewControllerItemSelected compares the answer with it to tell a new bank from a changed
 * one.
 */
#include "ui/accounts/BankSearchViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/OfxBankInfoLogic.h"
#include "ui/accounts/BankInfoViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

const QString kBankTableCellIdentifier = QStringLiteral("BankTableCell");

} // namespace

// Qt sets a QPointer to null when its object is destroyed, so the accessors for the widgets, the
// menu and the editor then return null and not a stale address.
struct BankSearchViewController::Private
{
    std::shared_ptr<OfxBankInfoLogic> logic;
    QList<OfxBankInfo> dataSource;
    // A part of dataSource, in the same order. The table asks for its rows from here, so a change
    // must be followed by reloadData.
    QList<OfxBankInfo> tableData;
    // A copy of the bank given to the editor, none for a new one. It is cleared once the editor's
    // answer has been handled.
    std::optional<OfxBankInfo> selectedItem;
    bool dataLoaded = false;
    // True from the start of the timer in viewWillAppear until loadBankList runs, so that a second
    // appearance in between does not start a second read.
    bool loadScheduled = false;
    QPointer<QLineEdit> searchBar;
    QPointer<UIThemeButton> addButton;
    QPointer<QMenu> deleteMenu;
    QPointer<BankInfoViewController> bankInfoController;
};

BankSearchViewController::BankSearchViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    // Null while no profile is open: the list is then empty and deleteRowAtIndexPath returns
    // false.
    d->logic = openProfileLogic<OfxBankInfoLogic, OfxBankInfo>();
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("BankCellTitle"));
}

// Defined here because the unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
BankSearchViewController::~BankSearchViewController() = default;

QLineEdit* BankSearchViewController::searchBar() const
{
    return d->searchBar;
}

UIThemeButton* BankSearchViewController::addButton() const
{
    return d->addButton;
}

QList<OfxBankInfo> BankSearchViewController::dataSource() const
{
    return d->dataSource;
}

QList<OfxBankInfo> BankSearchViewController::tableData() const
{
    return d->tableData;
}

std::optional<OfxBankInfo> BankSearchViewController::selectedItem() const
{
    return d->selectedItem;
}

bool BankSearchViewController::dataLoaded() const
{
    return d->dataLoaded;
}

OfxBankInfoLogic* BankSearchViewController::ofxBankInfoLogic() const
{
    return d->logic.get();
}

BankInfoViewController* BankSearchViewController::bankInfoController() const
{
    return d->bankInfoController;
}

// ---- The list -------------------------------------------------------------------------------

void BankSearchViewController::loadBankList()
{
    d->loadScheduled = false;
    // Without a logic the list is empty, but the rest still runs: the wait window goes away and
    // the list counts as loaded.
    d->dataSource = d->logic ? d->logic->getDisplayArray() : QList<OfxBankInfo>();
    // This drops any filter. A caller that wants to keep it runs searchBankNameWithText again
    // afterwards, as baseViewControllerItemSelected does.
    d->tableData = d->dataSource;
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    ShellHooks::current()->hideWaitWindow();
    d->dataLoaded = true;
}

void BankSearchViewController::searchBankNameWithText(const QString& text)
{
    if (text.isEmpty()) {
        d->tableData = d->dataSource;
    } else {
        // Each search starts from dataSource, not from the rows on show, so shortening the text
        // from "ban" to "b" brings back the rows that "ban" had removed.
        d->tableData.clear();
        const QString needle = text.toLower();
        for (const OfxBankInfo& bank : std::as_const(d->dataSource)) {
            // Matches anywhere in the name, not only at its start: "BAN" becomes "ban" and finds
            // both "Urban Credit" and "My Bank". Spaces in the text count as typed.
            if (bank.bankName.toLower().contains(needle))
                d->tableData.append(bank);
        }
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

std::optional<OfxBankInfo>
BankSearchViewController::bankAtIndexPath(const IndexPath& indexPath) const
{
    // The one place where a path is checked against the rows on show. With three rows, row 3 or
    // any section other than 0 gives none, so a path that has become stale is harmless to the
    // callers that test the result.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= d->tableData.size())
        return std::nullopt;
    return d->tableData.at(indexPath.row);
}

std::optional<IndexPath> BankSearchViewController::indexPathOfBank(const QString& primaryKey) const
{
    // Looks only at the rows on show, so a bank hidden by the current search is not found even
    // though dataSource holds it.
    for (int row = 0; row < d->tableData.size(); ++row) {
        if (d->tableData.at(row).primaryKey == primaryKey)
            return IndexPath{0, row};
    }
    return std::nullopt;
}

int BankSearchViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(d->tableData.size()) : 0;
}

UIBaseTableViewCell* BankSearchViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    const std::optional<OfxBankInfo> bank = bankAtIndexPath(indexPath);
    if (!tableView || !bank)
        return nullptr;
    UIBaseTableViewCell* cell =
        tableView->dequeueReusableCellWithIdentifier(kBankTableCellIdentifier);
    // The signal is connected only when a cell is made. Connecting a reused cell again would open
    // the menu once for each time it had been reused.
    if (!cell) {
        cell = new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Default,
                                       kBankTableCellIdentifier);
        // A swipe to delete becomes the row's context menu.
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        // The row is looked up when the menu is asked for, since a reused cell may by then stand
        // for another row than the one it was made for.
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell] {
            UIBaseTableView* table = this->tableView();
            if (const std::optional<IndexPath> path =
                    table ? table->indexPathForCell(cell) : std::nullopt)
                showDeleteMenuForRowAtIndexPath(*path);
        });
    }
    const bool editable = !bank->isPreset();
    cell->setEditing(true);
    cell->textLabel()->setText(bank->bankName);
    // The user's own banks sit one level in, as rows that can be edited do.
    cell->textLabel()->setContentsMargins(editable ? int(kUserBankIndent) : 0, 0, 0, 0);
    // Turning the button on makes a new one, so a reused row keeps the one it has.
    if (cell->accessoryButtonShow() != editable)
        cell->setAccessoryButtonShow(editable);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void BankSearchViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    chooseRowAtIndexPath(indexPath);
}

void BankSearchViewController::chooseRowAtIndexPath(const IndexPath& indexPath)
{
    // A copy, so the bank stays valid for the signal even if the reload or a receiver replaces
    // tableData.
    const std::optional<OfxBankInfo> bank = bankAtIndexPath(indexPath);
    if (!bank)
        return;
    // The row does not stay marked: the screen stays when it is the first of its stack.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    // A receiver may close the popover and destroy this screen while the signal is being
    // delivered; after that no member may be touched.
    const QPointer<BankSearchViewController> self(this);
    emit itemSelected(this, QVariant::fromValue(*bank));
    if (!self)
        return;
    // Goes back only while this screen is still on top, in case a receiver has already moved the
    // stack, and only if another screen lies beneath it.
    NavigationController* stack = navigationController();
    if (stack && stack->topViewController() == this && stack->viewControllers().size() > 1)
        stack->popViewController(true);
}

// ---- Deleting -------------------------------------------------------------------------------

bool BankSearchViewController::canEditRowAtIndexPath(const IndexPath& indexPath) const
{
    const std::optional<OfxBankInfo> bank = bankAtIndexPath(indexPath);
    return bank && !bank->isPreset();
}

bool BankSearchViewController::deleteRowAtIndexPath(const IndexPath& indexPath)
{
    // The check also guarantees that bankAtIndexPath returns a bank, which the dereference below
    // relies on.
    if (!canEditRowAtIndexPath(indexPath) || !d->logic)
        return false;
    // A failed delete was told to the user by the storage layer; the list stays as it is.
    if (!d->logic->deleteObject(*bankAtIndexPath(indexPath)))
        return false;
    loadBankList();
    return true;
}

QMenu* BankSearchViewController::showDeleteMenuForRowAtIndexPath(const IndexPath& indexPath)
{
    if (!canEditRowAtIndexPath(indexPath))
        return nullptr;
    UIBaseTableView* table = tableView();
    UIBaseTableViewCell* cell = table ? table->cellForRowAtIndexPath(indexPath) : nullptr;
    if (!cell)
        return nullptr;
    // At most one delete command is open; closing the old one also has it deleted, through
    // WA_DeleteOnClose.
    if (d->deleteMenu)
        d->deleteMenu->close();
    // Made on the heap because popup returns at once, while the menu stays open and must outlive
    // this method.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("deleteMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* deleteAction = menu->addAction(Strings::text("DeleteShortButtonTitle"));
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    // The bank is found again when the command is chosen: the list may have changed meanwhile.
    const QString key = bankAtIndexPath(indexPath)->primaryKey;
    // The key is captured by value, not the row. If row 2 was meant and a bank above it has gone,
    // the key now leads to row 1; if the bank itself is no longer shown, nothing is deleted.
    connect(deleteAction, &QAction::triggered, this, [this, key] {
        if (const std::optional<IndexPath> path = indexPathOfBank(key))
            static_cast<void>(deleteRowAtIndexPath(*path));
    });
    d->deleteMenu = menu;
    // At the row's right end, where a swipe would have uncovered the button.
    menu->popup(cell->mapToGlobal(QPoint(cell->width() - 80, cell->height() / 2)));
    return menu;
}

QMenu* BankSearchViewController::deleteMenu() const
{
    // Deletion on close is deferred to the event loop, so a closed menu can still exist for a
    // moment. The visibility test keeps it from being reported as open.
    return d->deleteMenu && d->deleteMenu->isVisible() ? d->deleteMenu.data() : nullptr;
}

// ---- The editor -----------------------------------------------------------------------------

void BankSearchViewController::accessoryButtonClick(QAbstractButton* button)
{
    // The button's tag packs section and row into one number, section * kTagRowsPerSection + row.
    // A tag of 3 therefore gives section 0, row 3, as long as a section has room for more than
    // three rows.
    const int tag = BaseTableView::viewTag(button);
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    if (!canEditRowAtIndexPath(indexPath))
        return;
    showBankInfo(*bankAtIndexPath(indexPath));
}

void BankSearchViewController::showBankInfo(const OfxBankInfo& bankInfo)
{
    if (bankInfo.isPreset())
        return;
    pushEditor(bankInfo);
}

void BankSearchViewController::addButtonClick()
{
    pushEditor(std::nullopt);
}

void BankSearchViewController::pushEditor(const std::optional<OfxBankInfo>& bankInfo)
{
    NavigationController* stack = navigationController();
    // Only the top screen may push, so a second click that arrives once the editor is on top does
    // not open another one.
    if (!stack || stack->topViewController() != this)
        return;
    // Must be set before the editor can answer, because the answer is judged against it.
    d->selectedItem = bankInfo;
    auto* editor = new BankInfoViewController(bankInfo);
    connect(editor, &UIBaseViewController::itemSelected, this,
            &BankSearchViewController::baseViewControllerItemSelected);
    d->bankInfoController = editor;
    stack->pushViewController(editor, true);
}

void BankSearchViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                              const QVariant& item)
{
    // Both the sender and the content are checked, since the signal carries a plain QVariant that
    // could hold something else.
    if (!qobject_cast<BankInfoViewController*>(sender) || !item.canConvert<OfxBankInfo>())
        return;
    const OfxBankInfo bank = item.value<OfxBankInfo>();
    // No selected bank means that the editor was opened for a new one. A key that differs from the
    // selected one is treated the same way, as there would be no row to update.
    if (!d->selectedItem || d->selectedItem->primaryKey != bank.primaryKey) {
        // A new bank: read the list again so that it stands in its place, filtered as shown.
        loadBankList();
        // loadBankList has just shown every bank, so the text still in the search bar is applied
        // again.
        searchBankNameWithText(d->searchBar ? d->searchBar->text() : QString());
    } else {
        // Rows are copies: the edited bank replaces its old values where it shows.
        for (QList<OfxBankInfo>* list : {&d->dataSource, &d->tableData}) {
            for (OfxBankInfo& shown : *list) {
                if (shown.primaryKey == bank.primaryKey)
                    shown = bank;
            }
        }
        if (UIBaseTableView* table = tableView())
            table->reloadData();
    }
    d->selectedItem.reset();
}

// ---- View -----------------------------------------------------------------------------------

void BankSearchViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The screen has its own top bar with the add button, so the stack's bar would be a second
    // one.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        d->addButton = UIConfiguration::addButtonItem();
        d->addButton->setObjectName(QStringLiteral("addButton"));
        d->addButton->setAccessibleName(Strings::text("AddButtonTitle"));
        connect(d->addButton, &QAbstractButton::clicked, this,
                &BankSearchViewController::addButtonClick);
        bar->setRightView(d->addButton);
    }

    d->searchBar = new QLineEdit(this);
    d->searchBar->setObjectName(QStringLiteral("searchBar"));
    d->searchBar->setClearButtonEnabled(true);
    d->searchBar->setPlaceholderText(Strings::text("BankSearchPlaceholder"));
    d->searchBar->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter is put on the search bar here and on the table below, so that one eventFilter
    // serves the keys of both.
    d->searchBar->installEventFilter(this);
    // Typing and the clear button both search; a text set after a delete is not a change.
    connect(d->searchBar, &QLineEdit::textChanged, this,
            &BankSearchViewController::searchBankNameWithText);
    d->searchBar->show();

    if (UIBaseTableView* table = tableView()) {
        // Lets the table take the keyboard focus, by click or Tab, and when Key_Down hands it over
        // from the search bar.
        table->setFocusPolicy(Qt::StrongFocus);
        table->installEventFilter(this);
    }
    refreshGui();
}

void BankSearchViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    // A call that comes before loadView has made the search bar ends after the base class's part.
    if (!d || !d->searchBar || !isViewLoaded())
        return;
    const QRectF frame = standartTableViewFrame();
    // Centres the bar and never makes it wider than the frame. A frame 400 wide gives an offset of
    // (400 - 320) / 2 = 40 and a width of 320; one 300 wide gives offset 0 and width 300.
    d->searchBar->setGeometry(
        QRectF(frame.x() + std::max(0.0, (frame.width() - kSearchBarWidth) / 2), frame.y(),
               std::min(kSearchBarWidth, frame.width()), kSearchBarHeight)
            .toRect());
    d->searchBar->raise();
    // The table starts where the search bar ends, kSearchBarHeight lower, and loses that much
    // height so that its bottom edge stays in place.
    if (UIBaseTableView* table = tableView())
        table->setFrame(frame.adjusted(0, kSearchBarHeight, 0, 0));
}

void BankSearchViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // Coming back from the editor makes the screen appear again; the list already read is kept,
    // with its filter.
    if (d->dataLoaded || d->loadScheduled)
        return;
    // The list is read a moment later, so that the wait window is drawn before the read.
    d->loadScheduled = true;
    ShellHooks::current()->showWaitWindowWithType(kWaitTypeSearch);
    QTimer::singleShot(kLoadDelayMs, this, &BankSearchViewController::loadBankList);
}

void BankSearchViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // Back from the editor too, the user goes on searching.
    if (d->searchBar)
        d->searchBar->setFocus();
}

void BankSearchViewController::moveCurrentRow(int step)
{
    UIBaseTableView* table = tableView();
    if (!table || d->tableData.isEmpty())
        return;
    const std::optional<IndexPath> current = table->indexPathForSelectedRow();
    // Stops at both ends instead of wrapping. With five rows, a step of 1 from row 4 stays at 4
    // and a step of -1 from row 0 stays at 0; with no row selected the first one is taken,
    // whatever the step.
    const int row = current ? std::clamp(current->row + step, 0, int(d->tableData.size()) - 1) : 0;
    table->selectRowAtIndexPath({0, row});
    table->scrollToRowAtIndexPath({0, row});
}

bool BankSearchViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses on the two watched widgets alone are handled here; the cast to QKeyEvent below
    // relies on this test.
    if (event->type() != QEvent::KeyPress || (watched != d->searchBar && watched != tableView()))
        return UIBaseTableViewController::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    UIBaseTableView* table = tableView();
    const std::optional<IndexPath> current =
        table ? table->indexPathForSelectedRow() : std::nullopt;
    switch (key->key()) {
    case Qt::Key_Down:
        moveCurrentRow(current ? 1 : 0);
        // After the first Down from the search bar the table has the focus, so the following keys
        // arrive with the table as the watched object.
        if (table && watched == d->searchBar && !d->tableData.isEmpty())
            table->setFocus();
        return true;
    case Qt::Key_Up:
        // Up on the first row, or with no row selected, leads from the table back to the search
        // bar.
        if (watched == table && (!current || current->row == 0)) {
            if (d->searchBar)
                d->searchBar->setFocus();
            return true;
        }
        moveCurrentRow(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A selected row is chosen even when Return was pressed in the search bar.
        if (current) {
            chooseRowAtIndexPath(*current);
        } else if (watched == d->searchBar) {
            // The search button only puts the keyboard away.
            d->searchBar->clearFocus();
        }
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // In the search bar these keys edit the text.
        if (watched == table && current) {
            showDeleteMenuForRowAtIndexPath(*current);
            return true;
        }
        // Leaves the key to the base class and then to the widget, so the search bar can still
        // delete characters.
        break;
    default:
        break;
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

} // namespace dorvask
