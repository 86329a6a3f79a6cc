/*
 * Opens a popover at the tapped row and writes the user's choice back into that row.
 * didSelectRowAtIndexPath calls the matching opener, and the picker answers through
 * baseViewControllerItemSelected, where the sender's class, and for accounts and the converter
 * also its tag, decides the row. The amount keypad instead fills currCalcCell through
 * numberInputViewControllerDoneItemClick. Category, account and amount pickers are rebuilt on each
 * opening because they depend on the current type or row; the others are reused, the date editor
 * only while it agrees with its row. After an account pick the row is set first, then currencies
 * are checked and transfer sums completed.
 */
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/ClassTypeListViewController.h"
#include "ui/accounts/CurrencyConverterViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/PayeeListViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/accounts/TransactionTypeListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/Messager.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/transactions/TransactionPeriodicityViewController.h"
#include "ui/transactions/TransactionViewModalControllerPrivate.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QPixmap>

namespace dorvask {

// -- pickers: bodies

namespace {

// Account lists by what they offer: cash-flow accounts and credit cards, other assets, other
// liabilities and credit cards, every account.
constexpr qint32 kCashFlowAccounts = 0;
constexpr qint32 kAssetAccounts = 1;
constexpr qint32 kLiabilityAccounts = 2;
// Used for both sides of a transfer, where money may move between accounts of different kinds.
constexpr qint32 kEveryAccount = 3;

QString currencyKey(const std::shared_ptr<Balance>& account)
{
    // A missing account and an account without a currency both give an empty key, so two accounts
    // without a currency count as matching.
    const std::shared_ptr<Currency> currency = account ? account->currency() : nullptr;
    return currency ? currency->key() : QString();
}

// For these types didSelectRowAtIndexPath keeps the type, account, asset and liability rows from
// opening a picker. Callers pass -1 when there is no type.
bool isSystemType(qint32 identifier)
{
    return identifier == TransactionType::OpeningBalance ||
           identifier == TransactionType::BalanceAdjustment;
}

// Closes the popover but keeps it for the next opening; release is the one that discards it.
void dismiss(PopoverController* popover)
{
    if (popover)
        popover->dismiss(true);
}

// Pickers rebuilt on every opening: the old popover goes once its events are through.
void release(QPointer<PopoverController>& popover)
{
    if (!popover)
        return;
    // Deletion is deferred because this can run inside a call that comes from the popover's own
    // content, such as the keypad's Done. The pointer is cleared at once, so the caller can store
    // a new popover in the same variable straight away.
    popover->dismiss(false);
    popover->deleteLater();
    popover = nullptr;
}

std::shared_ptr<Currency> defaultCurrency()
{
    // Null when the profile offers no currency logic; the converter then has no home currency to
    // fall back on.
    const std::shared_ptr<CurrencyLogic> logic = openProfileLogic<CurrencyLogic, Currency>();
    return logic ? logic->getDefaultCurrency() : nullptr;
}

} // namespace

PopoverController* TransactionViewModalController::makePickerPopover(UIBaseViewController* picker,
                                                                     bool inNavigation,
                                                                     bool editorHearsDismissal)
{
    QWidget* content = picker;
    if (inNavigation)
        content = new NavigationController(picker);
    auto* popover = new PopoverController(content, this);
    // The popover and the signal are tied to the picker itself, not to the navigation controller
    // around it, because baseViewControllerItemSelected recognises its sender by class.
    picker->setPopoverController(popover);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &TransactionViewModalController::baseViewControllerItemSelected);
    if (editorHearsDismissal) {
        // The weak pointer keeps the lambda from passing on a popover that has already been
        // deleted.
        QPointer<PopoverController> guarded(popover);
        connect(popover, &UIPopover::popoverDidDismiss, this, [this, guarded] {
            if (guarded)
                popoverControllerDidDismissPopover(guarded);
        });
    }
    return popover;
}

void TransactionViewModalController::presentPopoverAtCell(PopoverController* popover, QWidget* cell)
{
    if (!popover || !cell)
        return;
    // The anchor is worked out on each opening, since the row may have moved since the last one,
    // for example when the "more" section was opened.
    popover->presentPopoverFromRect(popoverAnchorForCell(cell), this, arrowDirectionsFor(popover),
                                    true);
}

UIPopover::ArrowDirections
TransactionViewModalController::arrowDirectionsFor(const PopoverController* popover) const
{
    // The keypad is recognised by comparing with amountPopover, so showAmountPopover has to store
    // the popover before presenting it. In the other order the keypad would be limited to the Left
    // direction like the rest.
    if (popover && popover == d->amountPopover.data())
        return UIPopover::ArrowDirection::Up | UIPopover::ArrowDirection::Left;
    return UIPopover::ArrowDirection::Left;
}

void TransactionViewModalController::showTypePopover()
{
    if (!d->typePopover)
        d->typePopover = makePickerPopover(new TransactionTypeListViewController, true, true);
    presentPopoverAtCell(d->typePopover, d->transactionTypeCell);
}

void TransactionViewModalController::showCategoryPopover()
{
    release(d->categoryPopover);
    const qint32 type = shownTypeIdentifier();
    // An empty type row (-1) counts as an expense. Asset purchases and repayments also take money
    // out and offer expense categories; every other type, Borrowing for one, gets the income
    // categories.
    const bool expenseFlow = type < 0 || type == TransactionType::Expense ||
                             type == TransactionType::AssetPurchase ||
                             type == TransactionType::Repayment;
    auto* picker = new CategoryListViewController(nullptr, expenseFlow ? Categories::kExpense
                                                                       : Categories::kIncome);
    // A transaction is booked on a leaf; a parent would hide which of its children it was.
    picker->setCanSelectParentCategory(false);
    d->categoryPopover = makePickerPopover(picker, true, true);
    presentPopoverAtCell(d->categoryPopover, d->categoryCell);
}

void TransactionViewModalController::showBalancePopover(int tag)
{
    // Both account rows share this popover, and its list depends on whether the type is a
    // transfer, so an earlier one cannot be reused.
    release(d->cashFlowPopover);
    const bool transfer = shownTypeIdentifier() == TransactionType::Transfer;
    auto* picker =
        new SelectBalanceListViewController(transfer ? kEveryAccount : kCashFlowAccounts);
    // Both account rows use the same picker class, so the tag is what tells the answer which row
    // to fill.
    picker->setTag(tag);
    d->cashFlowPopover = makePickerPopover(picker, true, true);
    presentPopoverAtCell(d->cashFlowPopover, tag == kBalanceTagSecondCashFlow
                                                 ? static_cast<QWidget*>(d->secondCashFlowCell)
                                                 : static_cast<QWidget*>(d->cashFlowCell));
}

void TransactionViewModalController::showCashFlowPopover()
{
    showBalancePopover(kBalanceTagCashFlow);
}

void TransactionViewModalController::showSecondCashFlowPopover()
{
    showBalancePopover(kBalanceTagSecondCashFlow);
}

void TransactionViewModalController::showAssetPopover()
{
    // The assets on offer do not depend on the transaction type, so this picker is built once and
    // kept, with its tag. The liabilities picker works the same way.
    if (!d->assetsPopover) {
        auto* picker = new SelectBalanceListViewController(kAssetAccounts);
        picker->setTag(kBalanceTagAssets);
        d->assetsPopover = makePickerPopover(picker, true, true);
    }
    presentPopoverAtCell(d->assetsPopover, d->assetsCell);
}

void TransactionViewModalController::showLiabilitiesPopover()
{
    if (!d->liabilitiesPopover) {
        auto* picker = new SelectBalanceListViewController(kLiabilityAccounts);
        picker->setTag(kBalanceTagLiabilities);
        d->liabilitiesPopover = makePickerPopover(picker, true, true);
    }
    presentPopoverAtCell(d->liabilitiesPopover, d->liabilitiesCell);
}

void TransactionViewModalController::showClassTypePopover()
{
    if (!d->classTypePopover)
        d->classTypePopover = makePickerPopover(new ClassTypeListViewController, true, true);
    presentPopoverAtCell(d->classTypePopover, d->classTypeCell);
}

void TransactionViewModalController::showPayeePopover()
{
    if (!d->payeePopover)
        d->payeePopover = makePickerPopover(new PayeeListViewController, true, true);
    presentPopoverAtCell(d->payeePopover, d->payeeCell);
}

void TransactionViewModalController::showAmountPopover()
{
    // The row tap sets currCalcCell before calling this; without a row there is nothing to edit
    // and no keypad opens.
    UIDigitsDisplayTableViewCell* cell = d->currCalcCell;
    if (!cell)
        return;
    release(d->amountPopover);
    auto* input = new UINumberInputViewController;
    input->setDelegate(this);
    // Precision and starting value come from the row, so a row with two decimal places gets a
    // keypad limited to two.
    input->setMaximumFractionDigits(cell->decimalPlaces());
    input->setValue(cell->value());
    d->currCalcController = input;
    d->amountPopover = makePickerPopover(input, true, true);
    // Done, or a click outside, reaches numberInputViewControllerDoneItemClick through the input.
    input->adoptPopover(d->amountPopover);
    presentPopoverAtCell(d->amountPopover, cell);
}

void TransactionViewModalController::showDatePopover()
{
    if (!d->dateCell)
        return;
    const QDateTime date = d->dateCell->item().toDateTime();
    // The date editor is kept between openings. It combines each turn of its wheel with the
    // date it last reported, so once the row got a date from elsewhere (the paid switch loads
    // the series' date) it starts afresh from the row.
    if (d->datePopover && (!d->dateController || d->dateController->sourceDate() != date)) {
        // Also reached when the popover is still there but its date editor is gone. Both pointers
        // are reset so that the block below builds a matching pair.
        release(d->datePopover);
        d->dateController = nullptr;
    }
    if (!d->datePopover) {
        auto* picker = new UIDateTimeEditViewController(date);
        picker->setShowTime(true);
        d->dateController = picker;
        // The date editor reports every turn and closes its popover itself.
        d->datePopover = makePickerPopover(picker, true, false);
        picker->adoptPopover(d->datePopover);
    }
    if (UIDateTimeEditViewController* picker = d->dateController) {
        // Judged by the working item's type, not by the type row. An item without a type gets no
        // limit.
        const bool openingBalance =
            d->item && d->item->transactionType() &&
            d->item->transactionType()->identifier() == TransactionType::OpeningBalance;
        QDateTime latest;
        if (openingBalance) {
            // Keeps a logic opened just for this question alive until maxDateByTransaction has
            // returned. The editor's own logic is preferred when it has one.
            std::shared_ptr<TransactionLogic> held;
            TransactionLogic* logic = d->transactionLogic;
            if (!logic) {
                held = openProfileLogic<TransactionLogic, Transaction>();
                logic = held.get();
            }
            // An opening balance stays before the first transaction of its account.
            if (logic)
                latest = logic->maxDateByTransaction(d->item);
        }
        // Set or cleared on every opening because the picker is reused; without the else branch a
        // limit from an earlier opening would stay in force.
        if (latest.isValid())
            picker->datePicker()->setMaximumDateTime(latest);
        else
            picker->datePicker()->clearMaximumDateTime();
    }
    presentPopoverAtCell(d->datePopover, d->dateCell);
}

void TransactionViewModalController::showPeriodicityPopover()
{
    if (!d->periodicityCell)
        return;
    if (!d->periodicityPopover) {
        // The row and the repeat editor have to share one Periodicity, because the editor changes
        // it in place. An empty row therefore gets a fresh object first, and the editor is built
        // on that same object.
        auto own = cellItemEntity<Periodicity>(d->periodicityCell);
        if (!own) {
            own = std::make_shared<Periodicity>();
            d->periodicityCell->setItem(keyedobject::toVariant(own));
        }
        auto* editor = new TransactionPeriodicityViewController(own);
        d->periodicityController = editor;
        // The repeat editor saves on a click outside; the editor hears it through the save.
        d->periodicityPopover = makePickerPopover(editor, false, false);
        editor->adoptPopover(d->periodicityPopover);
    }
    if (TransactionPeriodicityViewController* editor = d->periodicityController) {
        editor->adoptPopover(d->periodicityPopover);
        // Passed on each opening, since the date row may have changed while the repeat editor was
        // kept.
        editor->setMinDate(d->dateCell ? d->dateCell->item().toDateTime() : QDateTime());
    }
    presentPopoverAtCell(d->periodicityPopover, d->periodicityCell);
}

void TransactionViewModalController::resignTextRows()
{
    if (d->descriptionCell)
        d->descriptionCell->resignFirstResponder();
    for (UIDigitsDisplayTableViewCell* cell :
         {d->sumCell.data(), d->secondSumCell.data(), d->interestCell.data(),
          d->principalCell.data(), d->extraPaymentCell.data()}) {
        if (cell)
            cell->resignFirstResponder();
    }
}

void TransactionViewModalController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                             const IndexPath& indexPath)
{
    // Comes first so that a value still being typed is taken before a picker reads its row.
    resignTextRows();
    // soundsSection is -1 while no voice notes are shown, which matches no real section.
    // Voice-note rows are handled by number here because they are not among the form's fixed cells
    // compared below.
    if (indexPath.section == soundsSection()) {
        openSoundPlayer(indexPath.row);
        return;
    }
    UIBaseTableViewCell* cell = cellForRowAtIndexPath(tableView, indexPath);
    if (!cell)
        return;
    const auto deselect = [cell] { cell->setSelected(false); };
    // Two types are consulted: the item's own type locks the type row, while the type shown in the
    // form locks the account, asset and liability rows. An item without a type gives -1 and leaves
    // the type row open.
    const qint32 itemType =
        d->item && d->item->transactionType() ? d->item->transactionType()->identifier() : -1;
    const bool systemShown = isSystemType(shownTypeIdentifier());

    if (cell == d->sumCell || cell == d->secondSumCell || cell == d->interestCell ||
        cell == d->principalCell || cell == d->extraPaymentCell) {
        // The comparison above proves this is one of the five amount rows, which makes the cast
        // valid. currCalcCell has to be set before the keypad opens: the opener reads precision
        // and value from it, and Done writes the result to it.
        d->currCalcCell = static_cast<UIDigitsDisplayTableViewCell*>(cell);
        showAmountPopover();
    } else if (cell == d->moreCell) {
        moreButtonClick();
    } else if (cell == d->transactionTypeCell) {
        if (isSystemType(itemType))
            deselect();
        else
            showTypePopover();
    } else if (cell == d->categoryCell) {
        showCategoryPopover();
    } else if (cell == d->cashFlowCell) {
        // A locked row is only deselected, so it does not stay highlighted with no picker to show
        // for it.
        if (systemShown)
            deselect();
        else
            showCashFlowPopover();
    } else if (cell == d->secondCashFlowCell) {
        showSecondCashFlowPopover();
    } else if (cell == d->assetsCell || cell == d->liabilitiesCell) {
        if (systemShown)
            deselect();
        else if (cell == d->assetsCell)
            showAssetPopover();
        else
            showLiabilitiesPopover();
    } else if (cell == d->dateCell) {
        showDatePopover();
    } else if (cell == d->periodicityCell) {
        showPeriodicityPopover();
    } else if (cell == d->classTypeCell) {
        showClassTypePopover();
    } else if (cell == d->payeeCell) {
        showPayeePopover();
    } else if (cell == d->isClearedCell) {
        // This row has no picker: the tap itself flips the check, and the highlight is taken off
        // right away.
        UICheckButton* check = d->isClearedCell->checkButton();
        check->setChecked(!check->isChecked());
        deselect();
    }
}

void TransactionViewModalController::accessoryButtonClick(QAbstractButton* button)
{
    if (!button)
        return;
    const int tag = BaseTableView::viewTag(button);
    if (tag < 0 || tag == BaseTableView::kUntaggedCell)
        return;
    // The tag packs both numbers as section times kTagRowsPerSection plus row. If the constant
    // were 100, tag 203 would mean section 2, row 3.
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    UIBaseTableViewCell* cell = cellForRowAtIndexPath(tableView(), indexPath);
    if (!cell)
        return;
    // The button on the "more" row acts like a tap on the row. On any other row it asks for the
    // converter, which showConvertorForCell opens only for amount rows.
    if (cell == d->moreCell) {
        didSelectRowAtIndexPath(tableView(), indexPath);
        return;
    }
    cell->setSelected(false);
    showConvertorForCell(cell);
}

void TransactionViewModalController::showConvertorForCell(QWidget* cell)
{
    int tag = -1;
    if (cell == d->sumCell)
        tag = kConvertorTagSum;
    else if (cell == d->secondSumCell)
        tag = kConvertorTagSecondSum;
    else if (cell == d->interestCell)
        tag = kConvertorTagInterest;
    else if (cell == d->principalCell)
        tag = kConvertorTagPrincipal;
    else if (cell == d->extraPaymentCell)
        tag = kConvertorTagExtraPayment;
    // Rows other than the five amount rows still have -1 here and open nothing.
    if (tag < 0)
        return;
    auto* row = static_cast<UIDigitsDisplayTableViewCell*>(cell);

    const auto account = cellItemEntity<Balance>(d->cashFlowCell);
    const auto second = cellItemEntity<Balance>(d->secondCashFlowCell);
    const std::shared_ptr<Currency> home = defaultCurrency();
    // An empty account row, or an account without a currency, counts as being in the default
    // currency, which may itself be null.
    const auto currencyOf = [&home](const std::shared_ptr<Balance>& balance) {
        const std::shared_ptr<Currency> currency = balance ? balance->currency() : nullptr;
        return currency ? currency : home;
    };
    const bool transfer = shownTypeIdentifier() == TransactionType::Transfer;

    // The converter turns an amount in some other currency into this row's currency; for a
    // transfer the other side's currency and amount are the natural start.
    std::shared_ptr<Currency> output;
    std::shared_ptr<Currency> input = home;
    double outputSum = 0;
    // Take a transfer from a euro account to a dollar account. For the second sum the output is
    // dollars and the input euros; for the first sum the output is euros and the input dollars. In
    // the remaining cases the input stays the default currency.
    if (tag == kConvertorTagSecondSum) {
        output = currencyOf(second);
        if (transfer) {
            input = currencyOf(account);
            outputSum = row->value();
        }
    } else {
        output = currencyOf(account);
        if (tag == kConvertorTagSum && transfer) {
            input = currencyOf(second);
            outputSum = row->value();
        }
    }

    if (!d->convertorPopover) {
        auto* convertor = new CurrencyConverterViewController;
        d->convertor = convertor;
        d->convertorPopover = makePickerPopover(convertor, true, true);
    }
    CurrencyConverterViewController* convertor = d->convertor;
    if (!convertor)
        return;
    // One converter serves all five rows, so tag and currencies are set anew before each
    // presentation. A tag left from the last opening would send the result to the wrong row.
    convertor->setTag(tag);
    convertor->setOutputCurrency(output);
    convertor->setInputCurrency(input);
    convertor->setInputSum(row->value());
    convertor->setOutputSum(outputSum);
    presentPopoverAtCell(d->convertorPopover, cell);
}

void TransactionViewModalController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                    const QVariant& value)
{
    if (!sender)
        return;
    if (qobject_cast<TransactionTypeListViewController*>(sender)) {
        dismiss(d->typePopover);
        // Goes through changeTransactionType and not the plain setter, so that a category which no
        // longer fits the new type is cleared as well.
        changeTransactionType(keyedobject::entityFromVariant<TransactionType>(value));
    } else if (qobject_cast<CategoryListViewController*>(sender)) {
        dismiss(d->categoryPopover);
        chooseCategory(keyedobject::entityFromVariant<Categories>(value));
    } else if (qobject_cast<SelectBalanceListViewController*>(sender)) {
        const auto account = keyedobject::entityFromVariant<Balance>(value);
        const int tag = sender->tag();
        switch (tag) {
        case kBalanceTagCashFlow: {
            dismiss(d->cashFlowPopover);
            // Read before setCashFlow replaces the row's account. Picking the account already
            // shown leaves selectBalance alone; a different account, or a missing one on either
            // side, marks the account as chosen by the user.
            const auto before = cellItemEntity<Balance>(d->cashFlowCell);
            if (!before || !account || before->primaryKey() != account->primaryKey())
                d->selectBalance = true;
            setCashFlow(account, false);
            break;
        }
        case kBalanceTagSecondCashFlow:
            dismiss(d->cashFlowPopover);
            setSecondCashFlow(account, false);
            break;
        case kBalanceTagAssets:
            dismiss(d->assetsPopover);
            setAssets(account, false);
            break;
        case kBalanceTagLiabilities: {
            dismiss(d->liabilitiesPopover);
            setLiability(account, false);
            // The row re-reads the account, so its balance is the stored one.
            const auto liability = cellItemEntity<Balance>(d->liabilitiesCell);
            // The loan's balance is proposed as the first sum: a balance of 1200 puts 1200 there
            // and 0 in the second. If checkBalanceCurrencies then refuses the loan, both sums go
            // to 0.
            if (d->secondSumCell)
                d->secondSumCell->setValue(0);
            if (d->sumCell && liability)
                d->sumCell->setValue(liability->sum());
            break;
        }
        // An unknown tag has filled no row, so the checks and the reload are skipped too.
        default:
            return;
        }
        // Both calls read the rows, so they have to follow the setter above. The currency check
        // goes first because it may empty the asset or liability row and set the sums to 0.
        checkBalanceCurrencies(tag);
        completeTransferSums(true);
        for (UIDigitsDisplayTableViewCell* cell :
             {d->sumCell.data(), d->secondSumCell.data(), d->interestCell.data(),
              d->principalCell.data(), d->extraPaymentCell.data()}) {
            if (cell)
                cell->setNeedsLayout();
        }
    } else if (qobject_cast<UIDateTimeEditViewController*>(sender)) {
        // Every turn of the wheel lands here; the date editor closes its popover itself.
        const QDateTime date = value.toDateTime();
        if (date.isValid())
            setDate(date);
    } else if (qobject_cast<ClassTypeListViewController*>(sender)) {
        dismiss(d->classTypePopover);
        setClassType(keyedobject::entityFromVariant<ClassType>(value), false);
    } else if (qobject_cast<PayeeListViewController*>(sender)) {
        dismiss(d->payeePopover);
        setPayee(keyedobject::entityFromVariant<Payee>(value), false);
    } else if (qobject_cast<TransactionPeriodicityViewController*>(sender)) {
        // The repeat editor has changed the row's own rule in place; the row only shows it.
        if (const auto own = cellItemEntity<Periodicity>(d->periodicityCell)) {
            // The rule is the same object as before, so nothing has told the row about the change;
            // its text and clear button are brought up to date by hand.
            d->periodicityCell->setText(own->description(), QPixmap());
            d->periodicityCell->setClearButtonHidden(own->periodicityType() == 0);
        }
    } else if (qobject_cast<CurrencyConverterViewController*>(sender)) {
        dismiss(d->convertorPopover);
        UIDigitsDisplayTableViewCell* row = nullptr;
        // The tag was set by showConvertorForCell. An unknown tag, or an answer that is not a
        // number, leaves all the amounts unchanged.
        switch (sender->tag()) {
        case kConvertorTagSum:
            row = d->sumCell;
            break;
        case kConvertorTagSecondSum:
            row = d->secondSumCell;
            break;
        case kConvertorTagInterest:
            row = d->interestCell;
            break;
        case kConvertorTagPrincipal:
            row = d->principalCell;
            break;
        case kConvertorTagExtraPayment:
            row = d->extraPaymentCell;
            break;
        default:
            break;
        }
        bool isNumber = false;
        const double amount = value.toDouble(&isNumber);
        if (row && isNumber)
            row->setValue(amount);
    } else {
        // The number input is connected to this slot as well but is none of the classes above, so
        // anything it sends ends here; its value is taken on Done.
        return;
    }
    // The rows shown depend on the type and the class, so the table is asked for them again after
    // a choice.
    if (tableView())
        tableView()->reloadData();
}

void TransactionViewModalController::checkBalanceCurrencies(int tag)
{
    // Everything is read from the rows and not from the pick, so a new cash-flow account can also
    // rule out an asset or loan chosen earlier.
    const auto account = cellItemEntity<Balance>(d->cashFlowCell);
    const qint32 type = shownTypeIdentifier();
    const auto zeroSums = [this] {
        if (d->secondSumCell)
            d->secondSumCell->setValue(0);
        if (d->sumCell)
            d->sumCell->setValue(0);
    };

    // The logic books an asset or a loan in the account's money only: there is no rate at which
    // the purchase would move the other account's value.
    const auto asset = cellItemEntity<Balance>(d->assetsCell);
    // With a euro account and a dollar asset, the asset row is emptied, both sums become 0 and the
    // error is shown. While either row is empty there is nothing to compare and the asset stays.
    if (account && asset && currencyKey(account) != currencyKey(asset)) {
        setAssets(nullptr, false);
        zeroSums();
        Messager::showErrorAlertWihMessage(Strings::text("TransactionErrorAssetsCurrencyText"));
    } else if (tag == kBalanceTagAssets && asset && type == TransactionType::AssetPurchase) {
        // Asked only when the asset itself was just picked; changing the account of a purchase
        // does not bring the question back.
        showBalanceChangeQuestion("ChangeBalanceMessageAssets");
    }

    const auto liability = cellItemEntity<Balance>(d->liabilitiesCell);
    // Tested independently of the asset, so one change of account can empty both rows. Here the
    // question belongs to Borrowing only; a repayment does not ask it.
    if (account && liability && currencyKey(account) != currencyKey(liability)) {
        setLiability(nullptr, false);
        zeroSums();
        Messager::showErrorAlertWihMessage(
            Strings::text("TransactionErrorLiabilitiesCurrencyText"));
    } else if (tag == kBalanceTagLiabilities && liability && type == TransactionType::Borrowing) {
        showBalanceChangeQuestion("ChangeBalanceMessageLiabilities");
    }
}

void TransactionViewModalController::showBalanceChangeQuestion(const char* messageKey)
{
    // An earlier question that still exists is discarded, so questions do not pile up when the
    // user picks again.
    if (d->balanceChangeAlert)
        d->balanceChangeAlert->deleteLater();
    // The order of the titles fixes the answer: Yes is button 0 and No is button 1 in
    // balanceChangeAlertClickedButtonAtIndex, so both places have to change together.
    auto* alert = new UICustomAlertView(
        QString(), Strings::text(messageKey), QString(),
        QStringList{Strings::text("YesButtonTitle"), Strings::text("NoButtonTitle")}, this);
    alert->setTag(kBalanceChangeAlertTag);
    alert->setDeleteWhenAnswered(true);
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            &TransactionViewModalController::balanceChangeAlertClickedButtonAtIndex);
    d->balanceChangeAlert = alert;
    alert->showAlert();
}

void TransactionViewModalController::balanceChangeAlertClickedButtonAtIndex(int buttonIndex)
{
    // Any other index leaves the flag as it was.
    if (buttonIndex == 0)
        d->isBalanceChange = true;
    else if (buttonIndex == 1)
        d->isBalanceChange = false;
}

void TransactionViewModalController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    auto* input = qobject_cast<UINumberInputViewController*>(sender);
    if (input && d->currCalcCell) {
        // The row must hold the new amount before the two sums are related. Passing false marks it
        // as a typed amount, which fills the second sum only if that is exactly 0: an amount the
        // user entered there is kept.
        d->currCalcCell->setValue(input->value());
        completeTransferSums(false);
    }
    // Runs even when no value was taken, so the keypad closes in any case.
    release(d->amountPopover);
    // release only schedules the deletion, so the pointer is cleared by hand and
    // numberInputViewController reports null from here on.
    d->currCalcController = nullptr;
}

void TransactionViewModalController::popoverControllerDidDismissPopover(PopoverController* popover)
{
    Q_UNUSED(popover)
    // The rows' objects may have changed behind the picker (an account edited from the list),
    // so the form reads them again as it does before appearing. A click outside the number
    // input is taken as Done by the input itself.
    viewWillAppear();
    if (UIBaseTableView* table = tableView()) {
        // After a click outside no choice comes back, so the highlight of the row that opened the
        // picker is taken off here.
        if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow()) {
            if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
                cell->setSelected(false);
        }
    }
}

void TransactionViewModalController::categoryCellClearButtonClick()
{
    setCategory(nullptr, false);
    // An emptied category stays empty: a later type change must not fill it again.
    d->selectCategory = true;
}

void TransactionViewModalController::payeeCellClearButtonClick()
{
    setPayee(nullptr, false);
}

void TransactionViewModalController::descriptionCellClearButtonClick()
{
    if (!d->descriptionCell)
        return;
    TextView* memo = d->descriptionCell->textField();
    memo->setPlainText(QString());
    d->descriptionCell->setClearButtonHidden(true);
    // While the user is typing in the memo, neither the reload nor the loss of the keyboard
    // happens, so typing can go on in the emptied field.
    if (!memo->hasFocus()) {
        if (tableView())
            tableView()->reloadData();
        d->descriptionCell->resignFirstResponder();
    }
}

void TransactionViewModalController::periodicityCellClearButtonClick()
{
    if (!d->periodicityCell)
        return;
    auto own = cellItemEntity<Periodicity>(d->periodicityCell);
    if (!own) {
        own = std::make_shared<Periodicity>();
        d->periodicityCell->setItem(keyedobject::toVariant(own));
    }
    // The rule is reset in place and not replaced, because a repeat editor kept from an earlier
    // opening works on the same object. A row without a rule was given a new one just above, so
    // the row holds a rule afterwards either way.
    own->setPeriodicityType(Periodicity::TypeOnce);
    own->setCount(1);
    own->setEndDate({});
    own->setIsCustom(false);
    // Changing the rule does not redraw the row, so the new description is written into it; with
    // nothing left to clear, the button is hidden.
    d->periodicityCell->setText(own->description(), QPixmap());
    d->periodicityCell->setClearButtonHidden(true);
}

void TransactionViewModalController::textViewDidChange()
{
    // Follows the text on each change: the clear button is visible only while there is something
    // to clear.
    if (d->descriptionCell)
        d->descriptionCell->setClearButtonHidden(
            d->descriptionCell->textField()->toPlainText().isEmpty());
}

TransactionPeriodicityViewController*
TransactionViewModalController::periodicityViewController() const
{
    return d->periodicityController;
}

UINumberInputViewController* TransactionViewModalController::numberInputViewController() const
{
    return d->currCalcController;
}

} // namespace dorvask
