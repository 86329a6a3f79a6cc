// What the user does to the register's rows: add, open, tick cleared, delete and, in the
// last-import view, give a row a category.

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "storage/BaseProvider.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/accounts/TransactionsListViewController_p.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TransactionEditorOpener.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace dorvask {

namespace {

// The observer that didSelectRowAtIndexPath registers under this name takes the selection off the
// row. The text must match the posted name exactly, or the row stays selected after its editor
// closes.
const QString kEditorClose = QStringLiteral("TransactionViewModalControllerClose");

// Accepts a null logic, which the category reply passes when its weak pointer can no longer be
// locked.
void showStoreFailure(const std::shared_ptr<TransactionLogic>& logic)
{
    // The store has usually told the user already; the provider shows the message only once.
    if (logic && logic->provider() != nullptr)
        logic->provider()->showDatabaseErrorAlertOnce();
}

} // namespace

// ---- Observing the logics ---------------------------------------------------------------

void TransactionsListViewController::observeLogics()
{
    // Both pointers are cast to the shared base so that one loop serves them; either may be null.
    for (BaseLogic* logic : {static_cast<BaseLogic*>(d->transactionLogic.get()),
                             static_cast<BaseLogic*>(d->balanceLogic.get())}) {
        if (logic == nullptr)
            continue;
        // Never twice: a second registration would reload twice for every change.
        logic->removeTarget(this);
        // The callbacks are registered under this, the same key that removeTarget takes here and
        // in stopObservingLogics.
        logic->addTarget(
            this, [this] { loadTransactionArrayTarget(); }, [this] { liteSelectorPerformLogic(); },
            [this] { clearLogic(); });
    }
}

// Counterpart of observeLogics, called before a cleared save or a delete. finishClearedSave and
// commitDeleteRowAtIndexPath observe again once countRemoveTarget is 0, so a delete made while
// ticks are still being saved does not start it too early.
void TransactionsListViewController::stopObservingLogics()
{
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    if (d->balanceLogic)
        d->balanceLogic->removeTarget(this);
}

// Gives -1 for a null transaction or one not among the rows. The primary key is compared as well
// as the pointer, because a reload may have put another object in place for the same stored
// transaction.
int TransactionsListViewController::rowOfTransaction(
    const std::shared_ptr<Transaction>& transaction) const
{
    if (!transaction)
        return -1;
    for (int row = 0; row < d->transactions.size(); ++row) {
        // Entries can be null: recomputePagedBalancesAfterDelete fills the list with empty
        // pointers, so each one is tested before its key is read.
        const std::shared_ptr<Transaction>& shown = d->transactions.at(row);
        if (shown == transaction || (shown && shown->primaryKey() == transaction->primaryKey()))
            return row;
    }
    return -1;
}

// Gives null when the transaction has no row, when there is no table, or when the table returns no
// cell of this type for the row. Callers must test the result.
BalanceTransactionTableViewCell* TransactionsListViewController::cellOfTransaction(
    const std::shared_ptr<Transaction>& transaction) const
{
    const int row = rowOfTransaction(transaction);
    UIBaseTableView* table = tableView();
    if (row < 0 || table == nullptr)
        return nullptr;
    return qobject_cast<BalanceTransactionTableViewCell*>(
        table->cellForRowAtIndexPath(IndexPath{0, row}));
}

// ---- Adding -----------------------------------------------------------------------------

QDateTime TransactionsListViewController::newTransactionDate(int periodKind,
                                                             const QDateTime& beginDate,
                                                             const QDateTime& endDate,
                                                             const QDateTime& now)
{
    // Chooses the date from the kind of period on show. For a custom period of 1 to 10 March, a
    // now of 5 March gives now, while a now of 12 March gives the begin, 1 March.
    switch (periodKind) {
    case kPeriodCustom:
        // A custom period of a single day leaves no choice of day, so its begin is used as it
        // stands; a longer one follows the week's rule below.
        if (beginDate.date() == endDate.date())
            return beginDate;
        [[fallthrough]];
    case kPeriodWeek:
        // The period runs to the last second of its last day, so on that day a new
        // transaction is dated now rather than at the period's begin.
        if (beginDate > now || periodmethods::endDayDate(endDate) < now)
            return beginDate;
        return now;
    case kPeriodDay:
    case kPeriodMonth: {
        // Today's day number is carried into the month of the begin date. With a begin in April
        // and now on 17 June, 16 days are added to 1 April, which gives 17 April.
        const QDate first(beginDate.date().year(), beginDate.date().month(), 1);
        // An invalid begin date yields no valid first day, so the date falls back to now.
        if (!first.isValid())
            return periodmethods::calendarDate(now);
        // A day number the month lacks runs on into the next month.
        const QDate day = first.addDays(now.date().day() - 1);
        return periodmethods::calendarDate(QDateTime(day, QTime(12, 0)));
    }
    default:
        return now;
    }
}

// Prepares a new transaction from the period and the current account and hands it to the editor.
// The rows are not touched here.
void TransactionsListViewController::addButtonTap()
{
    Analytics::instance().logEvent(QStringLiteral("AddTransactionFromBalance"));

    auto transaction = std::make_shared<Transaction>();
    transaction->setTransactionClassType(Transaction::Registered);
    PeriodView* period = d->periodView;
    // Without a period view the month rule applies, with the dates the register itself holds.
    const int kind = period != nullptr ? period->selectedIndex() : kPeriodMonth;
    const QDateTime begin = period != nullptr ? period->beginDate() : d->beginDate;
    const QDateTime end = period != nullptr ? period->endDate() : d->endDate;
    transaction->setDate(newTransactionDate(kind, begin, end, Clock::now()));

    // Stays null when there is no balance list or it has no current balance; the transaction then
    // goes to the editor without an account.
    std::shared_ptr<Balance> account;
    if (auto* list = qobject_cast<BalanceListViewController*>(d->balanceListViewController.data()))
        account = list->getCurrentBalance();
    transaction->setCashFlow(account);

    TransactionEditorRequest request;
    request.item = transaction;
    request.isEditing = false;
    request.showClassTypeSegment = true;
    request.presenting = this;
    request.animated = true;
    (void)openTransactionEditor(request);

    // The switch to the account view waits for the event loop, so this handler finishes first. The
    // timer is tied to this and does not fire if the screen is destroyed before then.
    if (d->contentType == kContentLastImported || d->contentType == kContentDuplicates) {
        QTimer::singleShot(0, this, [this] { setContentType(kContentAccount); });
    }
}

// ---- Opening a row ----------------------------------------------------------------------

void TransactionsListViewController::didSelectRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                             const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= d->transactions.size())
        return;
    // Held as a copy of the pointer, since the lookup below may replace it with another object.
    std::shared_ptr<Transaction> transaction = d->transactions.at(indexPath.row);
    // A row of a paged register may still be an empty pointer, and then there is nothing to open.
    if (!transaction)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // One token serves all rows, so the observer left from an earlier tap is removed before a new
    // one takes its place.
    center.removeObserver(d->editorCloseToken);
    // Registered before the editor is asked for, so that a close cannot slip by unheard.
    // deselectRowAtIndexPath removes the observer again, which makes it serve a single close.
    d->editorCloseToken = center.addObserver(
        kEditorClose, this, [this](const Notification&) { deselectRowAtIndexPath(); });

    if (d->transactionLogic && d->transactionLogic->waitPerform()) {
        // The row may stand for a stored transaction that changed or went since it was read.
        transaction = d->transactionLogic->existTransactionByTransaction(transaction);
        // The lookup found no such transaction: the selection is dropped and perform() is called
        // instead of opening an editor on a row that is gone.
        if (!transaction) {
            deselectRowAtIndexPath();
            d->transactionLogic->perform();
            return;
        }
    }
    showTransaction(transaction);
}

// Opens the editor on an existing transaction, so isEditing is true and the class type segment is
// hidden, the reverse of addButtonTap.
void TransactionsListViewController::showTransaction(
    const std::shared_ptr<Transaction>& transaction)
{
    if (!transaction)
        return;
    // Set on each opening, to false as well as true, because the mode stays on the logic and a
    // category pick also turns it on.
    if (d->balanceLogic)
        d->balanceLogic->setShowLastImportedMode(d->contentType == kContentLastImported);
    TransactionEditorRequest request;
    request.item = transaction;
    request.isEditing = true;
    request.showClassTypeSegment = false;
    request.presenting = this;
    request.animated = true;
    // No editor, no close to wait for.
    if (openTransactionEditor(request) == nullptr)
        deselectRowAtIndexPath();
}

// Ends the wait for the editor as well as the selection. It runs when the editor closes, when none
// could be opened, and when the tapped transaction no longer exists.
void TransactionsListViewController::deselectRowAtIndexPath()
{
    NotificationCenter::defaultCenter().removeObserver(d->editorCloseToken);
    d->editorCloseToken = ObserverToken();
    UIBaseTableView* table = tableView();
    if (table == nullptr)
        return;
    if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow()) {
        // The table may have no cell for the selected row, for instance when it is scrolled out of
        // view.
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
            cell->setSelected(false, true);
    }
}

// ---- Cleared flag -----------------------------------------------------------------------

int TransactionsListViewController::countRemoveTarget() const
{
    // Counts the cleared saves that have not yet reported back. While it is above 0, finishing a
    // save or a delete does not observe the logics again.
    return d->countRemoveTarget;
}

// Stores a tick in three steps: the flag is set here on the main thread, the table's serial queue
// saves it, and finishClearedSave settles the result back on the main thread. Ticks on the same
// transaction may overlap, so their outcome is tracked by primary key.
void TransactionsListViewController::isClearedButtonTap(UICheckButton* button)
{
    if (button == nullptr)
        return;
    // A button whose item is not a transaction yields null here, and the tap is ignored.
    const auto transaction =
        std::dynamic_pointer_cast<Transaction>(keyedobject::fromVariant(button->item()));
    if (!transaction)
        return;
    UIBaseTableView* table = tableView();
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    if (table == nullptr || !logic) {
        // Nothing can store the tick, so the box shows the stored flag again.
        button->setChecked(transaction->isCleared());
        return;
    }

    // Read now and captured by value, since the box may be ticked again before the save runs.
    const bool captured = button->isChecked();
    Private::ClearedSaves& saves = d->clearedSaves[transaction->primaryKey()];
    // The first of several overlapping ticks notes the flag before it is changed. That is the
    // value to return to if none of the saves succeeds.
    if (saves.pending == 0) {
        saves.stored = transaction->isCleared();
        saves.failed = false;
    }
    // Each increment is matched by one decrement in finishClearedSave, whether the save ran,
    // failed or was skipped.
    ++saves.pending;
    // Only the main thread writes the flag; the rows are drawn from it.
    transaction->setIsCleared(captured);

    // The saves' own change notices must not reload the register under the user's ticks.
    ++d->countRemoveTarget;
    stopObservingLogics();

    // The screen may be destroyed while the save waits, so it is held weakly. The logic and the
    // transaction are held strongly and last until the save is done.
    const QPointer<TransactionsListViewController> screen(this);
    table->q_loadTransactionData().async([screen, logic, transaction, captured] {
        // A later tick of the same box moved the flag on; its own save follows this one.
        std::optional<bool> stored;
        // Left empty when the save is skipped, which is neither success nor failure. If a box is
        // ticked and unticked before the first job runs, that job finds false where it captured
        // true and skips, and the second one stores false.
        if (transaction->isCleared() == captured)
            stored = logic->saveChangeCleared(transaction);
        onMain([screen, transaction, captured, stored] {
            if (screen)
                screen->finishClearedSave(transaction, captured, stored);
        });
    });
}

// Runs on the main thread once for each tick. It records the outcome, and when the last pending
// save of the transaction is in, it makes the flag and the box agree with what was stored.
void TransactionsListViewController::finishClearedSave(
    const std::shared_ptr<Transaction>& transaction, bool captured, std::optional<bool> stored)
{
    d->countRemoveTarget = std::max(0, d->countRemoveTarget - 1);
    const auto found = d->clearedSaves.find(transaction->primaryKey());
    if (found != d->clearedSaves.end()) {
        // An empty result matches neither branch, so a skipped save changes nothing. If ticking
        // was stored and unticking then failed, stored remains true and the box ends ticked again.
        if (stored == true)
            found->stored = captured;
        else if (stored == false)
            found->failed = true;
        // Earlier replies stop here; correcting the box while a later tick is still being saved
        // would undo what the user just did.
        if (--found->pending <= 0) {
            // Both values are copied out because erasing the entry invalidates the iterator.
            const bool storedFlag = found->stored;
            const bool failed = found->failed;
            d->clearedSaves.erase(found);
            // The row and the object end showing what the store holds.
            if (transaction->isCleared() != storedFlag || failed) {
                transaction->setIsCleared(storedFlag);
                // The cell may be missing when the row is out of view or no longer listed; the
                // flag on the transaction is corrected all the same.
                if (BalanceTransactionTableViewCell* cell = cellOfTransaction(transaction))
                    cell->isClearButton()->setChecked(storedFlag);
            }
            // Reported after the last save, so a run of failed ticks on one box leads to one call.
            if (failed)
                showStoreFailure(d->transactionLogic);
        }
    }
    // Saves of other transactions may still be under way; the last of them to finish starts the
    // observing again.
    if (d->countRemoveTarget == 0)
        observeLogics();
}

// ---- Deleting ---------------------------------------------------------------------------

bool TransactionsListViewController::canDeleteRowAtIndexPath(const IndexPath& indexPath) const
{
    // The rows live in section 0, and the row must lie within the list, so a stale or negative
    // index is refused.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= d->transactions.size())
        return false;
    const std::shared_ptr<Transaction>& transaction = d->transactions.at(indexPath.row);
    if (!transaction)
        return false;
    const auto type = transaction->transactionType();
    // A transaction without a type may be deleted; the opening balance may not.
    return !type || type->identifier() != TransactionType::OpeningBalance;
}

QMenu* TransactionsListViewController::deleteMenu() const
{
    return d->deleteMenu;
}

// Opens the delete menu without waiting for a choice and returns it, or null when the row cannot
// be deleted. Deleting itself is left to commitDeleteRowAtIndexPath.
QMenu* TransactionsListViewController::showDeleteMenuForRow(int row, const QPoint& globalPosition)
{
    UIBaseTableView* table = tableView();
    if (table == nullptr || !canDeleteRowAtIndexPath(IndexPath{0, row}))
        return nullptr;
    // Closing the earlier menu runs its aboutToHide handler, which takes the confirmation look off
    // its cell and disposes of it.
    if (d->deleteMenu)
        d->deleteMenu->close();

    // The action keeps the transaction and not the row number, because rows may move while the
    // menu is open. The row is looked up again when the action fires, and nothing happens if it
    // has gone.
    const std::shared_ptr<Transaction> transaction = d->transactions.at(row);
    // The menu stands at its row, which the table makes only while it is in view.
    table->scrollToRowAtIndexPath(IndexPath{0, row});
    auto* cell = qobject_cast<BalanceTransactionTableViewCell*>(
        table->cellForRowAtIndexPath(IndexPath{0, row}));
    auto* menu = new QMenu(this);
    QAction* remove = menu->addAction(Strings::text("DeleteItemButtonTitle"));
    connect(remove, &QAction::triggered, this, [this, transaction] {
        const int current = rowOfTransaction(transaction);
        if (current >= 0)
            commitDeleteRowAtIndexPath(IndexPath{0, current});
    });
    // The table may destroy the cell while the menu is open, so the handler holds it weakly.
    const QPointer<BalanceTransactionTableViewCell> shownCell(cell);
    connect(menu, &QMenu::aboutToHide, this, [shownCell, menu] {
        if (shownCell)
            shownCell->setShowingDeleteConfirmation(false);
        // The chosen action still runs: deletion waits for the event loop.
        menu->deleteLater();
    });
    if (cell != nullptr)
        cell->setShowingDeleteConfirmation(true);
    d->deleteMenu = menu;

    QPoint at = globalPosition;
    // A null point, which is also what (0, 0) counts as, means no position was given. The menu
    // then opens at the middle of the cell, at (150, 20) in a cell of 300 by 40, or at the table's
    // top left corner when there is no cell.
    if (at.isNull()) {
        at = cell != nullptr ? cell->mapToGlobal(QPoint(cell->width() / 2, cell->height() / 2))
                             : table->mapToGlobal(QPoint());
    }
    menu->popup(at);
    return menu;
}

// Takes the row out first and deletes from the store afterwards. If the store refuses, the row and
// its place are put back and the failure is shown.
void TransactionsListViewController::commitDeleteRowAtIndexPath(const IndexPath& indexPath)
{
    if (d->deleteMenu)
        d->deleteMenu->close();
    UIBaseTableView* table = tableView();
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    // Checked again here, since the index may come from a caller that did not ask whether the row
    // can be deleted.
    if (table == nullptr || !logic || !canDeleteRowAtIndexPath(indexPath))
        return;
    const int row = indexPath.row;
    const std::shared_ptr<Transaction> transaction = d->transactions.at(row);

    // The delete's own change notices arrive while the register is deaf.
    stopObservingLogics();
    d->transactions.removeAt(row);
    // A paged register keeps its places beside its rows.
    const bool paged = row < d->places.size();
    // The place is kept for putting back. It must leave together with the row, or every later row
    // would be paired with its neighbour's place.
    const qint64 place = paged ? d->places.takeAt(row) : 0;
    table->reloadData();

    const bool stored = logic->deleteRegisteredTransactionDirect(transaction);
    if (stored) {
        // The logics are not being observed at this point, so the remaining balances have to be
        // brought up to date from here.
        recomputeBalancesAfterDelete();
        // An order still being read may hold the deleted row: it is read again.
        if (d->orderPending)
            loadTransactionArray();
    } else {
        // The position is capped at the current length in case the list has become shorter: row 5
        // in a list of 3 goes back in at index 3, its end.
        if (paged)
            d->places.insert(std::min(row, int(d->places.size())), place);
        d->transactions.insert(std::min(row, int(d->transactions.size())), transaction);
        table->reloadData();
        showStoreFailure(logic);
    }
    // With cleared saves still pending, the last of them starts the observing again.
    if (d->countRemoveTarget == 0)
        observeLogics();
}

// Picks the way to refresh the balances by content type: duplicates through the logic, a paged
// account by reading its order again, an unpaged account by summing off the main thread. Other
// views, such as the last import, and an empty list are left as they are.
void TransactionsListViewController::recomputeBalancesAfterDelete()
{
    UIBaseTableView* table = tableView();
    const std::shared_ptr<BalanceLogic> balances = d->balanceLogic;
    if (table == nullptr || !balances || !d->object || d->transactions.isEmpty())
        return;
    if (d->contentType == kContentDuplicates) {
        // Each row's balance is its own sum; the last one brings a light refresh.
        balances->setBalanceForTransactionsInNotOrderArray(d->transactions, d->object);
        return;
    }
    if (d->contentType != kContentAccount)
        return;
    if (d->accountOrder) {
        recomputePagedBalancesAfterDelete();
        return;
    }

    // The job works on its own copy of the list, so rows added or removed on the main thread
    // meanwhile do not shift under it.
    const QList<std::shared_ptr<Transaction>> rows = d->transactions;
    const std::shared_ptr<Balance> account = d->object;
    const auto latest = d->latestLoad;
    // Remembers which load the rows belong to. If the counter reads 7 here and 8 later, the result
    // is dropped. It is compared before the work, to spare it, and again on the main thread, where
    // the result would be applied.
    const quint64 generation = latest->load();
    const QPointer<TransactionsListViewController> screen(this);
    table->q_loadTransactionData().async([screen, balances, rows, account, latest, generation] {
        if (latest->load() != generation)
            return;
        QList<double> values = balances->runningBalancesForTransactionsInArray(rows, account);
        onMain([screen, rows, latest, generation, values = std::move(values)] {
            // A newer load brings its own balances.
            if (!screen || latest->load() != generation)
                return;
            // Applied on the main thread and followed by a reload, so the table does not draw rows
            // while their balances are being written.
            BalanceLogic::applyRunningBalances(rows, values);
            if (UIBaseTableView* shown = screen->tableView())
                shown->reloadData();
        });
    });
}

// Reads the account's order again on the serial queue and replaces places, rows and page records
// in one step on the main thread, so that they agree with each other.
void TransactionsListViewController::recomputePagedBalancesAfterDelete()
{
    UIBaseTableView* table = tableView();
    if (table == nullptr || !d->transactionLogic)
        return;
    // Every row above the deleted one holds another balance now, and the rows below may start
    // from another opening: the order is read again and the pages with it.
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    // Account and dates are copied before the job starts, because the members may change while it
    // waits.
    const std::shared_ptr<Balance> account = d->object;
    const QDateTime from = d->beginDate;
    const QDateTime to = d->endDate;
    const auto latest = d->latestLoad;
    const quint64 generation = latest->load();
    const QPointer<TransactionsListViewController> screen(this);
    table->q_loadTransactionData().async([screen, logic, account, from, to, latest, generation] {
        if (latest->load() != generation)
            return;
        auto order = logic->accountRegisterOrder(account, from, to);
        // When the order cannot be read, the rows on show stay as they are.
        if (!order)
            return;
        onMain([screen, latest, generation,
                order = std::make_shared<const AccountRegisterOrder>(std::move(*order))] {
            // A newer load brings its own order.
            if (!screen || latest->load() != generation)
                return;
            Private& state = *screen->d;
            state.places = order->places;
            state.accountOrder = order;
            // One empty pointer for each place: an order of 500 places gives 500 empty rows. The
            // list has its full length at once, which is why other methods test a row for null.
            state.transactions = QList<std::shared_ptr<Transaction>>(order->places.size());
            // The page records describe the old order, so they are cleared along with the rows.
            state.pagesKept.clear();
            state.pagesAhead.clear();
            if (UIBaseTableView* shown = screen->tableView())
                shown->reloadData();
        });
    });
}

// Lets the Delete key open the row's delete menu instead of deleting at once. Other events go on
// to the base class.
bool TransactionsListViewController::eventFilter(QObject* watched, QEvent* event)
{
    UIBaseTableView* table = tableView();
    if (table != nullptr && watched == table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
        // Brings the row into view first, since the table may have no cell for a row outside it.
        if (selected)
            table->scrollToRowAtIndexPath(*selected);
        UIBaseTableViewCell* cell = selected ? table->cellForRowAtIndexPath(*selected) : nullptr;
        // The cell is asked too, because deselectRowAtIndexPath clears the selected state on the
        // cell and not through the table's index.
        if (cell != nullptr && cell->isSelected()) {
            showDeleteMenuForRow(selected->row);
            // The key counts as handled even when the row, such as an opening balance, gets no
            // menu.
            return true;
        }
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

// ---- Quick category ---------------------------------------------------------------------

PopoverController* TransactionsListViewController::categoryPopover() const
{
    return d->categoryPopover;
}

std::shared_ptr<Transaction> TransactionsListViewController::currentTransactionForCategory() const
{
    // Set by a tap on a category cell and emptied by a pick or by closing the popover, so it may
    // be null.
    return d->currentTransactionForCategory;
}

// Shows the category grid in a popover beside the tapped cell. The pick comes back through
// baseViewControllerItemSelected.
void TransactionsListViewController::categoryCellTap(BalanceTransactionTableViewCell* cell)
{
    UIBaseTableView* table = tableView();
    if (cell == nullptr || table == nullptr)
        return;
    const std::shared_ptr<Transaction> transaction = cell->transaction();
    if (!transaction)
        return;
    d->currentTransactionForCategory = transaction;

    if (d->categoryPopover) {
        d->categoryPopover->dismiss(false);
        d->categoryPopover->deleteLater();
    }
    // The sign of the transaction decides which categories are offered, income or expense.
    auto* grid = new CategoryListViewController(
        nullptr, transaction->isIncome() ? Categories::kIncome : Categories::kExpense);
    // A transaction is booked on a leaf category.
    grid->setCanSelectParentCategory(false);
    connect(grid, &UIBaseViewController::itemSelected, this,
            &TransactionsListViewController::baseViewControllerItemSelected);
    auto* popover = new PopoverController(new NavigationController(grid), this);
    grid->setPopoverController(popover);
    // Closed without a pick: the remembered transaction is let go and nothing changes.
    const QPointer<PopoverController> guarded(popover);
    connect(popover, &UIPopover::popoverDidDismiss, this, [this, guarded] {
        // The comparison keeps a late signal from a replaced popover from clearing the transaction
        // that belongs to the newer one.
        if (guarded && guarded == d->categoryPopover)
            d->currentTransactionForCategory.reset();
    });
    d->categoryPopover = popover;

    QRect anchor = cell->categoryRect().toRect();
    // The rectangle is measured in the cell's content view, but the popover is placed relative to
    // the table, so its corner is mapped over while its size stays the same.
    anchor.moveTopLeft(cell->contentView()->mapTo(table, anchor.topLeft()));
    popover->presentPopoverFromRect(anchor, table, UIPopover::ArrowDirection::Left, true);
}

// Shows the picked category at once and stores it on the serial queue. A failed save puts the
// earlier category back.
void TransactionsListViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                    const QVariant& item)
{
    if (qobject_cast<CategoryListViewController*>(sender) == nullptr)
        return;
    if (d->categoryPopover)
        d->categoryPopover->dismiss(true);
    Analytics::instance().logEvent(QStringLiteral("Quick Select Category Last Import"));

    const auto category = std::dynamic_pointer_cast<Categories>(keyedobject::fromVariant(item));
    // Taking the transaction out empties the member, so a second signal for the same pick finds
    // null and returns below.
    const std::shared_ptr<Transaction> transaction =
        std::exchange(d->currentTransactionForCategory, nullptr);
    UIBaseTableView* table = tableView();
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    const std::shared_ptr<BalanceLogic> balances = d->balanceLogic;
    if (!transaction || !category || table == nullptr || !logic)
        return;

    // Kept for the way back if the save fails; it may be null for a transaction that had no
    // category.
    const std::shared_ptr<Categories> previous = transaction->category();
    transaction->setCategory(category);
    table->reloadData();

    const QPointer<TransactionsListViewController> screen(this);
    table->q_loadTransactionData().async(
        [screen, logic, balances, transaction, category, previous] {
            // Runs off the main thread. After success no reply is sent to the screen from here:
            // the refresh comes from the spread or from litePerform().
            const bool stored = logic->editObject(transaction, true, SyncPtr(), false, true);
            if (stored) {
                bool spread = false;
                if (balances) {
                    balances->setShowLastImportedMode(true);
                    spread = balances->checkTransactionIfContainsLastImported(transaction);
                }
                // The spread refreshes the rows itself when it gave any a category.
                if (!spread)
                    logic->litePerform();
                return;
            }
            // Held weakly: a reply still queued when the profile closes must not keep it open.
            onMain([screen, weakLogic = std::weak_ptr<TransactionLogic>(logic), transaction,
                    category, previous] {
                // The pick was not stored: the row shows its stored category again.
                if (transaction->category() == category)
                    transaction->setCategory(previous);
                showStoreFailure(weakLogic.lock());
                // The category is put back even when the screen is gone, since others may hold the
                // same transaction; only the reload needs the screen.
                if (screen) {
                    if (UIBaseTableView* shown = screen->tableView())
                        shown->reloadData();
                }
            });
        });
}

} // namespace dorvask
