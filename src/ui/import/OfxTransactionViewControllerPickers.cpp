/*
 * Opens the pickers of the line editor and writes each answer into the line's transaction. A row
 * tap first takes over a typed amount, then opens the popover for that row; its picker is made on
 * first use and kept for later. Choices come back through one slot, which tells the pickers apart
 * by class, and the account lists also by tag, applies the choice, closes the popover and refills
 * the rows. The transaction, the row cells, the kept popovers and the popover shown last are
 * shared by these steps. The amount keypad differs: it answers through its delegate and is
 * released once its value is taken.
 */
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/ClassTypeListViewController.h"
#include "ui/accounts/PayeeListViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/budget/TransactionListViewController.h"
#include "ui/import/OfxTransactionRepetedTableViewCell.h"
#include "ui/import/OfxTransactionTypeListViewController.h"
#include "ui/import/OfxTransactionViewControllerPrivate.h"
#include "ui/kit/HiddenPopovers.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PayeeTableViewCell.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextEditTableViewCell.h"

#include <QAbstractButton>

namespace dorvask {

namespace {

// Account lists by what they offer: cash-flow accounts and credit cards, other assets, other
// liabilities and credit cards.
constexpr qint32 kRowEditorCashAccounts = 0;
constexpr qint32 kRowEditorAssetAccounts = 1;
constexpr qint32 kRowEditorLiabilityAccounts = 2;

// A missing currency gives an empty key, so the currency check on asset and liability accounts can
// compare plain strings, and two missing currencies count as the same.
QString rowEditorCurrencyKey(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->key() : QString();
}

// Without an account or a currency the rate is 1.0, which leaves a sum unchanged when
// selectSecondCashFlow divides or multiplies by it.
double rowEditorRate(const std::shared_ptr<Balance>& account)
{
    const std::shared_ptr<Currency> currency = account ? account->currency() : nullptr;
    return currency ? currency->usableRate() : 1.0;
}

// Compares records by primary key, so two separately loaded objects of one account match. Two
// nulls match as well; a null and an object do not.
bool rowEditorSameKey(const std::shared_ptr<BaseObject>& a, const std::shared_ptr<BaseObject>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->primaryKey() == b->primaryKey();
}

// A popover made once and kept goes away only when the editor lets go of it.
void rowEditorRelease(QPointer<PopoverController>& popover)
{
    // The pointer is also null when the popover has already been deleted elsewhere, and then there
    // is nothing to let go of.
    if (!popover)
        return;
    popover->dismiss(false);
    // Deletion waits for the event loop because this can run inside a call from the popover's own
    // input, as it does when the keypad reports that it is done.
    popover->deleteLater();
    // The deferred delete leaves the pointer set for a while. Clearing it here, through the
    // reference, lets the caller make a new popover at once.
    popover = nullptr;
}

} // namespace

// ---- Popovers ---------------------------------------------------------------------------------

PopoverController* OfxTransactionViewController::makePickerPopover(UIBaseViewController* picker,
                                                                   bool editorHearsDismissal)
{
    // The picker sits in a navigation stack and the stack in the popover. The picker is told its
    // popover, and its choices go to the slot shared by the pickers.
    auto* stack = new NavigationController(picker);
    auto* popover = new PopoverController(stack, this);
    picker->setPopoverController(popover);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &OfxTransactionViewController::baseViewControllerItemSelected);
    if (editorHearsDismissal) {
        // The guard turns null when the popover is deleted, so a late signal is dropped instead of
        // passing on a dangling pointer.
        QPointer<PopoverController> guarded(popover);
        connect(popover, &UIPopover::popoverDidDismiss, this, [this, guarded] {
            if (guarded)
                popoverControllerDidDismissPopover(guarded);
        });
    }
    return popover;
}

QRect OfxTransactionViewController::popoverAnchorForCell(const QWidget* cell) const
{
    // mapTo needs the editor to be an ancestor of the cell. A row that is null or not in the
    // editor gets an empty rectangle instead.
    if (cell == nullptr || !isAncestorOf(cell))
        return {};
    // The cell's corner is converted to the editor's coordinates: a cell at (10, 5) in a table at
    // (0, 100) of the editor is anchored at (10, 105).
    const QRectF rect(cell->mapTo(this, QPoint(0, 0)), cell->size());
    return UIConfiguration::popoverViewRect(rect, interfaceOrientation()).toRect();
}

void OfxTransactionViewController::presentPopoverAtCell(PopoverController* popover, QWidget* cell)
{
    if (!popover || !cell)
        return;
    // Remembered for the answer slot, which closes whichever picker was shown last, and for the
    // currency alert, which brings that picker back.
    d->currentPopover = popover;
    // The keypad goes below its row, or beside it without room below: raised beside a row near
    // the top, it covered the bar with Save. The pickers stay right of their rows.
    const UIPopover::ArrowDirections directions =
        popover == d->amountPopover
            ? UIPopover::ArrowDirection::Up | UIPopover::ArrowDirection::Left
            : UIPopover::ArrowDirections(UIPopover::ArrowDirection::Left);
    popover->presentPopoverFromRect(popoverAnchorForCell(cell), this, directions, true);
}

void OfxTransactionViewController::showTransactionTypePopover()
{
    // The line's direction is read when the list is made; while the popover is kept, later calls
    // show the same list.
    if (!d->transactionTypePopover) {
        auto* picker = new OfxTransactionTypeListViewController(d->item && d->item->income());
        // The type list has no popover delegate: closing it by a click outside changes nothing.
        d->transactionTypePopover = makePickerPopover(picker, false);
    }
    presentPopoverAtCell(d->transactionTypePopover, d->transactionTypeCell);
}

void OfxTransactionViewController::showCategoryPopover()
{
    if (!d->categoryPopover) {
        // Income lines get the income categories and others the expense ones; without a line the
        // expense categories are offered.
        const bool income = d->item && d->item->income();
        auto* picker = new CategoryListViewController(nullptr, income ? Categories::kIncome
                                                                      : Categories::kExpense);
        // A line is booked on a leaf; a parent would hide which of its children it was.
        picker->setCanSelectParentCategory(false);
        d->categoryPopover = makePickerPopover(picker, true);
    }
    presentPopoverAtCell(d->categoryPopover, d->categoryCell);
}

void OfxTransactionViewController::showSecondCashFlowPopover()
{
    if (!d->secondCashFlowPopover) {
        auto* picker = new SelectBalanceListViewController(kRowEditorCashAccounts);
        // The cash, asset and liability lists share one class, so the tag is what tells the answer
        // slot which row the account is for.
        picker->setTag(kSecondCashFlowPickerTag);
        d->secondCashFlowPopover = makePickerPopover(picker, true);
    }
    presentPopoverAtCell(d->secondCashFlowPopover, d->secondCashFlowCell);
}

void OfxTransactionViewController::showAssetsPopover()
{
    if (!d->assetsPopover) {
        auto* picker = new SelectBalanceListViewController(kRowEditorAssetAccounts);
        picker->setTag(kAssetsPickerTag);
        d->assetsPopover = makePickerPopover(picker, true);
    }
    presentPopoverAtCell(d->assetsPopover, d->assetsCell);
}

void OfxTransactionViewController::showLiabilitiesPopover()
{
    if (!d->liabilitiesPopover) {
        auto* picker = new SelectBalanceListViewController(kRowEditorLiabilityAccounts);
        picker->setTag(kLiabilitiesPickerTag);
        d->liabilitiesPopover = makePickerPopover(picker, true);
    }
    presentPopoverAtCell(d->liabilitiesPopover, d->liabilitiesCell);
}

void OfxTransactionViewController::showClassTypePopover()
{
    // Class and payee pickers need no tag, because each has a class of its own that the answer
    // slot recognises.
    if (!d->classTypePopover)
        d->classTypePopover = makePickerPopover(new ClassTypeListViewController, true);
    presentPopoverAtCell(d->classTypePopover, d->classTypeCell);
}

void OfxTransactionViewController::showPayeePopover()
{
    if (!d->payeePopover)
        d->payeePopover = makePickerPopover(new PayeeListViewController, true);
    presentPopoverAtCell(d->payeePopover, d->payeeCell);
}

void OfxTransactionViewController::showAmountPopover()
{
    UIDigitsDisplayTableViewCell* cell = editableAmountCell();
    if (!cell)
        return;
    // A keypad belongs to one row: it takes its fraction digits and starting value from that cell.
    // When the other amount row has become the editable one, the old keypad is released and a new
    // one made, otherwise the typed value would go into the wrong row.
    if (!d->amountPopover || d->amountCell != cell) {
        rowEditorRelease(d->amountPopover);
        auto* input = new UINumberInputViewController;
        input->setDelegate(this);
        input->setMaximumFractionDigits(cell->decimalPlaces());
        input->setValue(cell->value());
        d->amountInput = input;
        d->amountCell = cell;
        d->amountPopover = makePickerPopover(input, true);
        // Done, or a click outside, reaches numberInputViewControllerDoneItemClick.
        input->adoptPopover(d->amountPopover);
    }
    presentPopoverAtCell(d->amountPopover, cell);
}

void OfxTransactionViewController::showConfirmationTransactionPopover()
{
    // The list of possible duplicates is built for this line, so without a line there is nothing
    // to show.
    if (!d->item)
        return;
    if (!d->confirmationTransactionPopover) {
        auto* list = new TransactionListViewController(d->item, d->parser);
        list->setDelegate(this);
        d->confirmationTransactionPopover = makePickerPopover(list, true);
    }
    presentPopoverAtCell(d->confirmationTransactionPopover, d->confirmationTransactionCell);
}

void OfxTransactionViewController::didReceiveMemoryWarning()
{
    // The show methods build a picker again when its pointer is null, so a picker released here
    // comes back at the next tap on its row.
    hiddenpopovers::release(d->transactionTypePopover);
    hiddenpopovers::release(d->categoryPopover);
    hiddenpopovers::release(d->secondCashFlowPopover);
    hiddenpopovers::release(d->assetsPopover);
    hiddenpopovers::release(d->liabilitiesPopover);
    hiddenpopovers::release(d->classTypePopover);
    hiddenpopovers::release(d->payeePopover);
}

void OfxTransactionViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    // Unlike the memory warning, this list includes the amount and duplicate pickers. A new
    // popover has to be added here too, or it stays on screen when the others are hidden.
    for (PopoverController* popover :
         {d->transactionTypePopover.data(), d->categoryPopover.data(),
          d->secondCashFlowPopover.data(), d->assetsPopover.data(), d->liabilitiesPopover.data(),
          d->classTypePopover.data(), d->payeePopover.data(), d->amountPopover.data(),
          d->confirmationTransactionPopover.data()}) {
        if (popover != nullptr && popover->isPopoverVisible())
            popover->dismiss(false);
    }
}

void OfxTransactionViewController::deselectSelectedRow()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
            cell->setSelected(false);
    }
    // Visible cells are cleared as well, so a highlight left on a cell that the table no longer
    // counts as selected also goes.
    for (UIBaseTableViewCell* cell : table->visibleCells())
        cell->setSelected(false);
}

// ---- Row taps ---------------------------------------------------------------------------------

void OfxTransactionViewController::didSelectRowAtIndexPath(UIBaseTableView*,
                                                           const IndexPath& indexPath)
{
    // A typed amount must reach the transaction before anything else happens, since a later choice
    // copies from there: changing the type to a transfer takes the second sum from the
    // transaction's sum.
    takeTypedAmount();
    // value() gives null for a row beyond the section's end, so a stale index path ends at the
    // check below.
    UIBaseTableViewCell* cell = rowsOfSection(indexPath.section).value(indexPath.row);
    if (!cell)
        return;
    if (cell == d->moreCell) {
        d->moreCell->setOpen(!d->moreCell->open());
        // The fold is stored as a setting of the open profile. Without a provider or settings
        // handler the row still folds, but the state is not kept.
        if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
            if (const auto settings = provider->settingsHandler())
                settings->setOpenMoreSectionInTransaction(d->moreCell->open());
        }
        // The fold changes which rows the table shows, so it has to ask for them again.
        if (tableView())
            tableView()->reloadData();
        return;
    }
    if (cell == d->sumCell || cell == d->secondSumCell) {
        // Amount rows do not stay highlighted, whether or not the keypad opens.
        cell->setSelected(false);
        // The keypad serves the one amount of a transfer the user sets.
        if (shownTypeIdentifier() == TransactionType::Transfer && cell == editableAmountCell())
            showAmountPopover();
        return;
    }
    // These rows open no picker, so a tap just takes the highlight off again.
    if (cell == d->dateCell || cell == d->interestCell || cell == d->principalCell ||
        cell == d->extraPaymentCell) {
        cell->setSelected(false);
        return;
    }
    // The payee row is absent from this chain because its list opens from the detail button, in
    // accessoryButtonClick. A highlight on the tapped row is dropped by deselectSelectedRow once a
    // choice is made.
    if (cell == d->transactionTypeCell)
        showTransactionTypePopover();
    else if (cell == d->categoryCell)
        showCategoryPopover();
    else if (cell == d->secondCashFlowCell)
        showSecondCashFlowPopover();
    else if (cell == d->assetsCell)
        showAssetsPopover();
    else if (cell == d->liabilitiesCell)
        showLiabilitiesPopover();
    else if (cell == d->classTypeCell)
        showClassTypePopover();
    else if (cell == d->confirmationTransactionCell)
        showConfirmationTransactionPopover();
}

void OfxTransactionViewController::accessoryButtonClick(QAbstractButton* button)
{
    if (!button)
        return;
    // The button's tag packs the index path as section times kTagRowsPerSection plus row. If that
    // constant were 1000, tag 2003 would mean section 2, row 3. Negative and untagged values name
    // no row.
    const int tag = BaseTableView::viewTag(button);
    if (tag < 0 || tag == BaseTableView::kUntaggedCell)
        return;
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    UIBaseTableViewCell* cell = rowsOfSection(indexPath.section).value(indexPath.row);
    // The detail button of the more row takes the same path as a tap on it, so the fold is stored
    // and the table reloaded there too.
    if (cell == d->moreCell)
        didSelectRowAtIndexPath(tableView(), indexPath);
    else if (cell == d->payeeCell)
        showPayeePopover();
}

// ---- Choices ----------------------------------------------------------------------------------

void OfxTransactionViewController::selectTransactionType(
    const std::shared_ptr<TransactionType>& type)
{
    // A choice made before the editor was shown still needs the rows it fills.
    loadViewIfNeeded();
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t || !type)
        return;
    const bool income = d->item->income();
    // Read before the type row is overwritten below: the last branch needs the previous type to
    // know whether a transfer has to be undone.
    const qint32 shown = shownTypeIdentifier();
    const qint32 chosen = type->identifier();
    if (chosen != shown) {
        d->isChanged = true;
        // In an incoming transfer the first account is the counter-account and the second is the
        // one receiving the money. The current first account moves to the second place now,
        // because selectSecondCashFlow later overwrites the first.
        if (chosen == TransactionType::Transfer && income && !t->secondCashFlow())
            t->setSecondCashFlow(t->cashFlow());
    }
    // The row must show the new type before the transfer part runs, since selectSecondCashFlow
    // looks at the type shown to decide whether to mark the line.
    rowEditor::showObject(d->transactionTypeCell, type, type->name());
    t->setTransactionType(type);

    if (chosen == TransactionType::Transfer) {
        // Both sides start with the same amount. When a counter-account is filled in below,
        // selectSecondCashFlow recalculates the two sums from the accounts' rates.
        t->setSecondSum(t->sum());
        (income ? d->secondSumCell : d->sumCell)->setValue(t->sum());
        const auto counter = cellItemEntity<Balance>(d->secondCashFlowCell);
        // A missing counter-account, or one equal to the statement's own account, would make no
        // real transfer, so a new one is looked for. A different account already in the row is
        // kept.
        if (!counter || rowEditorSameKey(counter, d->currentBalance)) {
            if (d->ofxLogic) {
                BalancePtr incoming;
                BalancePtr outgoing;
                // Stands in when no parser was set, because a null parser cannot be dereferenced
                // for the call.
                OfxFileParser helperParser;
                d->ofxLogic->fillCashFlowForTransfer(*d->item, d->currentBalance, incoming,
                                                     outgoing,
                                                     d->parser ? *d->parser : helperParser);
            }
            // The counter-account is read back from the place it has in the transaction: first
            // account for incoming money, second for outgoing.
            selectSecondCashFlow(income ? t->cashFlow() : t->secondCashFlow());
        }
    } else {
        // Other types have no second side, so its account and sum are emptied in the transaction
        // and in the rows.
        t->setSecondSum(0);
        t->setSecondCashFlow(nullptr);
        rowEditor::showCashAccount(d->secondCashFlowCell, nullptr);
        if (d->secondSumCell)
            d->secondSumCell->setValue(0);
        // An incoming transfer had the counter-account as its first account; without the
        // statement's account back the line would be imported into the counter-account.
        if (shown == TransactionType::Transfer)
            d->item->setOfxCashFlow(d->currentBalance);
        // An incoming transfer may hold a sum converted for the counter-account, so the line's own
        // amount comes back. If a line of 100 had become 150 there, row and transaction return to
        // 100.
        if (shown == TransactionType::Transfer && d->sumCell)
            d->sumCell->setValue(d->item->sum());
        if (shown == TransactionType::Transfer)
            t->setSum(d->item->sum());
    }
    // The whole sum counts as principal. This comes after the sum was restored above, so a former
    // transfer does not pass its converted amount on.
    if (chosen == TransactionType::Repayment)
        t->setPrincipal(t->sum());

    setTitleText(type->name());
    if (tableView())
        tableView()->reloadData();
}

void OfxTransactionViewController::selectSecondCashFlow(const BalancePtr& account)
{
    loadViewIfNeeded();
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t || !d->sumCell)
        return;
    rowEditor::showCashAccount(d->secondCashFlowCell, account);
    // The line's amount stays fixed on the statement's side and the counter-account's side is
    // calculated from it. For income that means the second sum is given and the first is derived;
    // for an outgoing line it is the other way round.
    if (d->item->income()) {
        d->secondSumCell->setValue(d->item->sum());
        t->setCashFlow(account);
        double sum = d->secondSumCell->value();
        // Dividing by the receiving account's rate and multiplying by the counter-account's
        // converts the amount: 100 with rates 2 and 3 gives 100 / 2 * 3 = 150. Without a receiving
        // account it stays 100.
        if (const auto receiving = t->secondCashFlow())
            sum = sum / rowEditorRate(receiving) * rowEditorRate(account);
        d->sumCell->setValue(sum);
        // Taken back from the cell, not from the local value, so that the transaction holds the
        // amount the row reports.
        t->setSum(d->sumCell->value());
    } else {
        d->sumCell->setValue(d->item->sum());
        t->setSecondCashFlow(account);
        double second = d->sumCell->value();
        // The same conversion in the other direction: 100 sent from an account with rate 4 to one
        // with rate 2 gives 100 / 4 * 2 = 50.
        if (const auto sending = t->cashFlow())
            second = second / rowEditorRate(sending) * rowEditorRate(account);
        d->secondSumCell->setValue(second);
    }
    t->setSecondSum(d->secondSumCell->value());
    if (shownTypeIdentifier() == TransactionType::Transfer)
        d->item->setEditCash(true);
    if (tableView())
        tableView()->reloadData();
}

void OfxTransactionViewController::selectCategory(const std::shared_ptr<Categories>& category)
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t)
        return;
    // The comparison needs the category still held by the row, so it must come before the row is
    // filled. Choosing the same category again does not count as a change.
    if (!BaseObject::isEqual(category, cellItemEntity<Categories>(d->categoryCell)))
        d->isChanged = true;
    rowEditor::showObject(d->categoryCell, category, category ? category->name() : QString());
    t->setCategory(category);
    // The call receives the line and not the category, so the transaction must already hold the
    // new choice.
    if (d->parser)
        OfxFileLogic::changeTransactionCategory(*d->item, *d->parser);
}

// ---- Picker answers ---------------------------------------------------------------------------

void OfxTransactionViewController::askBalanceChange(const char* messageKey)
{
    // The order of the buttons matters: alertViewClickedButtonAtIndex takes index 0 as Yes.
    auto* alert = new UICustomAlertView(
        QString(), Strings::text(messageKey), QString(),
        QStringList{Strings::text("YesButtonTitle"), Strings::text("NoButtonTitle")}, this);
    alert->setTag(kBalanceChangeAlertTag);
    alert->setDeleteWhenAnswered(true);
    // The signal carries just the button's index, so the tag is added here for the handler to
    // check.
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            [this](int index) { alertViewClickedButtonAtIndex(kBalanceChangeAlertTag, index); });
    alert->showAlert();
}

void OfxTransactionViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (tag != kBalanceChangeAlertTag || !t)
        return;
    // Index 0 is Yes; any other index counts as No.
    t->setIsBalanceChange(buttonIndex == 0);
}

void OfxTransactionViewController::pickAccount(int tag, const BalancePtr& account)
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t)
        return;
    // The counter-account has its own method, which converts the sums and reloads the table, so
    // nothing below applies to it.
    if (tag == kSecondCashFlowPickerTag) {
        selectSecondCashFlow(account);
        return;
    }
    const bool assets = tag == kAssetsPickerTag;
    // A tag that belongs to neither account row is ignored before anything is written.
    if (!assets && tag != kLiabilitiesPickerTag)
        return;
    if (assets) {
        rowEditor::showValueAccount(d->assetsCell, account);
        t->setAssets(account);
        d->secondSumCell->setValue(0);
        // The account is already in the transaction when the question appears; the answer sets
        // just the balance-change flag, so a No still keeps the account.
        if (shownTypeIdentifier() == TransactionType::AssetPurchase)
            askBalanceChange("ChangeBalanceMessageAssets");
    } else {
        rowEditor::showValueAccount(d->liabilitiesCell, account);
        t->setLiabilities(account);
        // A newly chosen liability starts with no split: for a sum of 250 the principal becomes
        // 250, while the second sum and the count become 0.
        t->setSecondSum(0);
        t->setCount(0);
        t->setPrincipal(t->sum());
        if (shownTypeIdentifier() == TransactionType::Borrowing)
            askBalanceChange("ChangeBalanceMessageLiabilities");
    }
    if (tableView())
        tableView()->reloadData();
}

void OfxTransactionViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                  const QVariant& value)
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!sender || !t)
        return;
    if (qobject_cast<SelectBalanceListViewController*>(sender)) {
        // A value without an account skips the currency check, as there is no currency to compare,
        // and goes on to pickAccount as null.
        const auto account = keyedobject::entityFromVariant<Balance>(value);
        const int tag = sender->tag();
        // An asset or a loan is kept in one currency with the line: there is no rate at which
        // the line would move the other account's value. The picker stays open for another.
        if ((tag == kAssetsPickerTag || tag == kLiabilitiesPickerTag) && account &&
            rowEditorCurrencyKey(account->currency()) != rowEditorCurrencyKey(t->currency())) {
            auto* alert = new UICustomAlertView(
                QString(),
                Strings::text(tag == kAssetsPickerTag ? "TransactionErrorAssetsCurrencyText"
                                                      : "TransactionErrorLiabilitiesCurrencyText"),
                QString(), QStringList{Strings::text("OkButtonTitle")}, this);
            alert->setDeleteWhenAnswered(true);
            // The alert takes the screen from the list, which comes back for another choice.
            QPointer<PopoverController> list(d->currentPopover);
            // The list and the row are both guarded, because either may be gone by the time the
            // alert is answered. The casts give the two branches one pointer type.
            QPointer<QWidget> cell(tag == kAssetsPickerTag
                                       ? static_cast<QWidget*>(d->assetsCell.data())
                                       : static_cast<QWidget*>(d->liabilitiesCell.data()));
            connect(alert, &UICustomAlertView::clickedButtonAtIndex, this, [this, list, cell] {
                // The list is presented again at its row if it is not visible, which also makes it
                // the current popover again.
                if (list && cell && !list->isPopoverVisible())
                    presentPopoverAtCell(list, cell);
            });
            alert->showAlert();
            // Leaves before the shared ending below: the refused account is not written, and the
            // picker is not dismissed as it would be after a choice.
            return;
        }
        pickAccount(tag, account);
    } else if (qobject_cast<OfxTransactionTypeListViewController*>(sender)) {
        selectTransactionType(keyedobject::entityFromVariant<TransactionType>(value));
    } else if (qobject_cast<CategoryListViewController*>(sender)) {
        selectCategory(keyedobject::entityFromVariant<Categories>(value));
    } else if (qobject_cast<ClassTypeListViewController*>(sender)) {
        const auto classType = keyedobject::entityFromVariant<ClassType>(value);
        // Compared with the row before the row is overwritten, as in selectCategory; the payee
        // branch below keeps the same order.
        if (!BaseObject::isEqual(classType, cellItemEntity<ClassType>(d->classTypeCell)))
            d->isChanged = true;
        rowEditor::showObject(d->classTypeCell, classType,
                              classType ? classType->name() : QString());
        t->setClassType(classType);
    } else if (qobject_cast<PayeeListViewController*>(sender)) {
        const auto payee = keyedobject::entityFromVariant<Payee>(value);
        if (!BaseObject::isEqual(payee, d->payeeCell->payee()))
            d->isChanged = true;
        d->payeeCell->setPayee(payee);
        t->setPayee(payee);
        if (tableView())
            tableView()->reloadData();
    } else if (qobject_cast<TransactionListViewController*>(sender)) {
        const LinePtr candidate = TransactionListViewController::candidateFromItem(value);
        const auto stored = candidate ? candidate->transaction() : nullptr;
        // An answer without a candidate empties the row and leaves the transaction's type,
        // category and accounts as they are.
        d->confirmationTransactionCell->setItem(candidate);
        if (stored) {
            // The type goes first because it resets the second side: a type other than transfer
            // clears the second account, and a transfer may fill in a counter-account of its own.
            // The stored account and sum then replace that.
            selectTransactionType(stored->transactionType());
            selectCategory(stored->category());
            // The counter-account is the stored transfer's other side: its source when the
            // line brings money in, its target when the line sends it out.
            const auto counter = d->item->income() ? stored->cashFlow() : stored->secondCashFlow();
            // A second account marks the stored transaction as having two sides; without one there
            // is no counter-account to copy.
            if (stored->secondCashFlow() && counter) {
                selectSecondCashFlow(counter);
                // The stored second sum replaces the one just calculated from the rates: if the
                // conversion gave 50 but 49.5 was stored, 49.5 stays.
                t->setSecondSum(stored->secondSum());
            }
        }
        if (tableView())
            tableView()->reloadData();
    } else {
        // An unknown sender changes nothing. The keypad is connected to this slot as well, but its
        // value arrives through numberInputViewControllerDoneItemClick.
        return;
    }
    if (d->currentPopover)
        d->currentPopover->dismiss(true);
    // Needed here as well as on dismissal, because the type list's popover does not report its
    // closing to the editor.
    deselectSelectedRow();
    // The rows are filled again from the transaction last, so they also show values that the
    // choice changed indirectly, such as the second sum or the principal.
    setCurrentState();
}

void OfxTransactionViewController::popoverControllerDidDismissPopover(PopoverController* popover)
{
    // Nothing is written to the transaction here, so this may also run when a popover closes after
    // a choice.
    deselectSelectedRow();
    if (popover && popover == d->confirmationTransactionPopover && d->confirmationTransactionCell)
        d->confirmationTransactionCell->setItem(d->confirmationTransactionCell->line());
    if (tableView())
        tableView()->reloadData();
}

// ---- Row buttons ------------------------------------------------------------------------------

void OfxTransactionViewController::categoryClear()
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    d->isChanged = true;
    if (t)
        t->setCategory(nullptr);
    rowEditor::showObject(d->categoryCell, nullptr, QString());
    if (d->categoryCell)
        d->categoryCell->setClearButtonHidden(true);
}

void OfxTransactionViewController::clearButtonClick()
{
    // Transaction and row are emptied independently, so a missing one does not keep the other from
    // being cleared.
    if (const auto t = d->item ? d->item->transaction() : nullptr)
        t->setPayee(nullptr);
    if (d->payeeCell)
        d->payeeCell->setPayee(nullptr);
}

void OfxTransactionViewController::confirmationClear()
{
    // The line keeps its match until the editor closes; only the row forgets it.
    if (d->confirmationTransactionCell)
        d->confirmationTransactionCell->setItem(std::shared_ptr<OfxTransaction>());
}

void OfxTransactionViewController::textViewDidChange()
{
    // This marks the change and nothing more; the text itself is not read here.
    d->isChanged = true;
}

void OfxTransactionViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    auto* input = qobject_cast<UINumberInputViewController*>(sender);
    if (input && d->amountCell) {
        // The value goes into the row first, because takeTypedAmount then carries it from the row
        // into the transaction.
        d->amountCell->setValue(input->value());
        takeTypedAmount();
    }
    // A fresh input next time starts from what the row holds now.
    rowEditorRelease(d->amountPopover);
    // The input and its row are forgotten together with the popover, so a second done call finds
    // no row and writes nothing.
    d->amountInput = nullptr;
    d->amountCell = nullptr;
}

} // namespace dorvask
