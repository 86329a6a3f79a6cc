/*
 * Fills the rows of the transaction form and decides which of them appear. Each object row carries
 * the object it shows, so the rows are the form's working state: setters write through showInRow
 * and later steps read back with rowObject. insertValues either loads the rows from the edited
 * item or refreshes them from their own objects, while changeTransactionType, chooseCategory and
 * completeTransferSums react to what was picked or entered. Order matters: the type row feeds the
 * category suggestion, and the category row feeds the default account. The selectCategory and
 * selectBalance flags keep suggestions from replacing a choice.
 */
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/transactions/AttachmentMenu.h"
#include "ui/transactions/TransactionViewModalControllerPrivate.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPixmap>

#include <cmath>

namespace dorvask {

// -- values: bodies

namespace {

// Below this a transfer's sum counts as not entered yet (single precision's epsilon, so that a
// sum that went through a float somewhere still reads as zero).
const double kNearZero = std::ldexp(1.0, -23);

constexpr int kDeleteButtonWidth = 250;
constexpr int kDeleteButtonHeight = 28;

// Works for either sign. An amount of 0.01 is well above the limit and counts as entered; NaN
// fails the comparison, so it is not near zero either.
bool nearZero(double value)
{
    return std::fabs(value) < kNearZero;
}

// Gives the object a row carries, cast to the wanted entity. A missing cell, an empty row and an
// object of another class all give null, so callers need only one check.
template <class Entity>
std::shared_ptr<Entity> rowObject(const UIBaseTableViewCell* cell)
{
    return cell ? std::dynamic_pointer_cast<Entity>(keyedobject::fromVariant(cell->item()))
                : nullptr;
}

// Pickers and items hand over objects that may be stale copies; the identity map's entry has
// the current balance and deleted flag. An object the store does not know is used as given.
template <class Logic, class Entity>
std::shared_ptr<Entity> fresh(const std::shared_ptr<Entity>& object)
{
    // Without a key there is nothing to look up, so null and unsaved objects come back unchanged.
    if (!object || object->primaryKey().isEmpty())
        return object;
    const std::shared_ptr<Logic> logic = openProfileLogic<Logic, Entity>();
    if (!logic)
        return object;
    auto stored = std::dynamic_pointer_cast<Entity>(logic->getObject(object->primaryKey()));
    return stored ? stored : object;
}

// Two nulls are not the same key: the result is true only when both objects exist. Callers can
// therefore pass an item's unset category or account directly.
bool sameKey(const std::shared_ptr<BaseObject>& a, const std::shared_ptr<BaseObject>& b)
{
    return a && b && a->primaryKey() == b->primaryKey();
}

QPixmap pixmapOf(const std::shared_ptr<BaseGuideObject>& object)
{
    if (!object)
        return {};
    const QImage image = object->image();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// Object, picture and text change together, so a row never shows one object's name while carrying
// another. A null object clears all three, whatever text was passed. The cell itself must exist;
// callers check that first.
void showInRow(UIImageTitleTableViewCell* cell, const std::shared_ptr<BaseGuideObject>& object,
               const QString& text)
{
    cell->setItem(object ? keyedobject::toVariant(object) : QVariant());
    cell->setImageValue(pixmapOf(object));
    cell->setTextString(object ? text : QString());
}

QString balanceText(const std::shared_ptr<Balance>& account, double amount)
{
    const std::shared_ptr<Currency> currency = account->currency();
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, an account named "Fund %2" would have part of its name replaced by the
    // amount.
    return QStringLiteral("%1: %2").arg(
        account->name(),
        RoundingMethods::bankingRoundingString(amount, currency ? currency->symbol() : QString()));
}

// What an account row tells: the balance as the accounts list writes it. A credit card's is
// what is owed, named so, and a card with a limit adds what is still available; a bare
// "limit - owed" read as a negative balance on a card without a limit.
QString accountRowText(const std::shared_ptr<Balance>& account)
{
    if (account->balanceType() != Balance::kCreditCard)
        return balanceText(account, account->sum());
    const std::shared_ptr<Currency> currency = account->currency();
    const QString symbol = currency ? currency->symbol() : QString();
    QString text = QStringLiteral("%1: %2: %3")
                       .arg(account->name(), Strings::text("CreditCardSumCellTitle"),
                            RoundingMethods::bankingRoundingString(account->sum(), symbol));
    // A card with a limit of 1000 and 300 owed shows 300 first and then 700 as available. With a
    // limit of 0 the text ends after the owed sum.
    if (account->limit() > 0)
        text += QStringLiteral(", %1: %2")
                    .arg(Strings::text("AvailableBalanceCellTitle"),
                         RoundingMethods::bankingRoundingString(account->limit() - account->sum(),
                                                                symbol));
    return text;
}

// An asset or liability row shows the account's value; nil empties the row.
void showValueAccount(UIImageTitleTableViewCell* cell, const std::shared_ptr<Balance>& account)
{
    showInRow(cell, account, account ? balanceText(account, account->sum()) : QString());
}

// A missing account or currency counts as rate 1, so a conversion can still be calculated before
// both sides are known.
double usableRateOf(const std::shared_ptr<Balance>& account)
{
    const std::shared_ptr<Currency> currency = account ? account->currency() : nullptr;
    return currency ? currency->usableRate() : 1.0;
}

// An account without a currency gives an empty key. Two such accounts therefore compare as having
// the same currency, and completeTransferSums copies the sum between them unconverted.
QString currencyKeyOf(const std::shared_ptr<Balance>& account)
{
    const std::shared_ptr<Currency> currency = account ? account->currency() : nullptr;
    return currency ? currency->key() : QString();
}

} // namespace

// Divides by the source rate and multiplies by the target rate, so both rates must be expressed
// against the same base. 100 from rate 2 to rate 0.5 is 100 / 2 * 0.5 = 25; 100 from rate 0 to
// rate 4 treats the 0 as 1 and gives 400.
double TransactionViewModalController::convertBetweenRates(double amount, double fromRate,
                                                           double toRate)
{
    // A rate of 0 (or a damaged one) must not turn a sum into inf or NaN; it counts as parity.
    const auto usable = [](double rate) { return std::isfinite(rate) && rate > 0 ? rate : 1.0; };
    return amount / usable(fromRate) * usable(toRate);
}

// Reads the type from the row and not from the item, so a change made in the form counts at once.
// The result is -1 while the row has no type; rowsOfSection and setTransactionType both test for
// that negative value.
qint32 TransactionViewModalController::shownTypeIdentifier() const
{
    const auto type = rowObject<TransactionType>(d->transactionTypeCell);
    return type ? type->identifier() : -1;
}

// The cleared row is offered as soon as one account taking part in the transaction uses
// reconciling. For a transfer either side is enough.
bool TransactionViewModalController::showIsClearedCell() const
{
    const auto account = rowObject<Balance>(d->cashFlowCell);
    if (account && account->useReconcile())
        return true;
    // A second account left behind by a type change is not part of the transaction any more.
    if (shownTypeIdentifier() != TransactionType::Transfer)
        return false;
    const auto second = rowObject<Balance>(d->secondCashFlowCell);
    return second && second->useReconcile();
}

// Only an existing transaction under editing can have the paid row; whether it does is left to the
// transaction logic.
bool TransactionViewModalController::showPaidCell() const
{
    if (!d->isEditing || !d->item)
        return false;
    TransactionLogic* logic = d->transactionLogic;
    // Owns the logic opened here until the function returns. The raw pointer taken from it does
    // not keep the object alive, so both must stay in the same scope.
    std::shared_ptr<TransactionLogic> held;
    if (!logic) {
        held = openProfileLogic<TransactionLogic, Transaction>();
        logic = held.get();
    }
    return logic && logic->showRegisteredButton(d->item);
}

// Returns the rows of one section in display order, worked out from the shown type, the class of
// the transaction and the open state of the "more" row. Cells that were not created are skipped,
// and an unknown section gives an empty list, so positions in the list must not be assumed fixed.
QList<UIBaseTableViewCell*> TransactionViewModalController::rowsOfSection(int section) const
{
    QList<UIBaseTableViewCell*> rows;
    const auto add = [&rows](UIBaseTableViewCell* cell) {
        if (cell)
            rows.append(cell);
    };
    qint32 type = shownTypeIdentifier();
    // A form without a type yet is laid out like an expense, with a category, one account and one
    // sum.
    if (type < 0)
        type = TransactionType::Expense;
    // Opening balances and adjustments get a reduced form: type, account, sum, date and
    // description. The early breaks below keep category, repeat, cleared and paid rows out of it.
    const bool systemType =
        type == TransactionType::OpeningBalance || type == TransactionType::BalanceAdjustment;
    const bool repeats =
        d->transactionClassType == kClassPlanned || d->transactionClassType == kClassAutomatic;

    switch (section) {
    case 0:
        add(d->transactionTypeCell);
        if (systemType) {
            add(d->cashFlowCell);
            break;
        }
        if (type != TransactionType::Transfer)
            add(d->categoryCell);
        add(d->cashFlowCell);
        if (type == TransactionType::Transfer)
            add(d->secondCashFlowCell);
        else if (type == TransactionType::AssetPurchase || type == TransactionType::AssetSale)
            add(d->assetsCell);
        else if (type == TransactionType::Borrowing || type == TransactionType::Repayment)
            add(d->liabilitiesCell);
        if (repeats)
            add(d->periodicityCell);
        break;
    case 1:
        // A repayment is entered as its interest, principal and extra parts, so those three rows
        // take the place of the single sum row.
        if (type == TransactionType::Repayment) {
            add(d->interestCell);
            add(d->principalCell);
            add(d->extraPaymentCell);
        } else {
            add(d->sumCell);
            if (type == TransactionType::Transfer)
                add(d->secondSumCell);
        }
        add(d->dateCell);
        if (systemType)
            break;
        if (showIsClearedCell())
            add(d->isClearedCell);
        if (showPaidCell())
            add(d->paidCell);
        break;
    case 2:
        if (systemType) {
            add(d->descriptionCell);
            break;
        }
        add(d->moreCell);
        // The optional details are listed only while the "more" row is open. For the reduced form
        // the description is added directly, as there is no such row to open.
        if (d->moreCell && d->moreCell->open()) {
            add(d->classTypeCell);
            add(d->payeeCell);
            add(d->checkNumberCell);
            add(d->descriptionCell);
        }
        break;
    default:
        break;
    }
    return rows;
}

// With fromItem set, loads everything from the item; without it, refreshes only the rows that
// carry type, category, accounts, class and payee. Amounts, date, repeat settings and typed texts
// are not reloaded on a refresh, so input not yet saved survives. If fromItem is set but there is
// no item, only the menu, button and title are updated.
void TransactionViewModalController::insertValues(bool fromItem)
{
    const TransactionPtr& item = d->item;
    if (fromItem && item) {
        // Type, category and account are set in this order because each later step reads the row
        // before it: setCategory may suggest by type, and substituteCashFlow looks up the default
        // account by category.
        setTransactionType(item->transactionType(), true);
        setCategory(item->category(), true);
        substituteCashFlow(true);
        setSecondCashFlow(item->secondCashFlow(), true);
        setAssets(item->assets(), true);
        setLiability(item->liabilities(), true);
        setClassType(item->classType(), true);
        setPayee(item->payee(), true);
        const std::pair<UIDigitsDisplayTableViewCell*, double> amounts[] = {
            {d->sumCell, item->sum()},
            {d->secondSumCell, item->secondSum()},
            {d->interestCell, item->interest()},
            {d->principalCell, item->principal()},
            {d->extraPaymentCell, item->extraPayment()},
        };
        for (const auto& [cell, value] : amounts) {
            if (cell)
                cell->setValue(value);
        }
        setPeriodicity(item->periodicity(), true);
        if (d->descriptionCell) {
            d->descriptionCell->textField()->setText(item->description());
            d->descriptionCell->setClearButtonHidden(item->description().isEmpty());
        }
        setDate(item->date());
        d->isBalanceChange = item->isBalanceChange();
        if (d->isClearedCell)
            d->isClearedCell->checkButton()->setChecked(item->isCleared());
        if (d->checkNumberCell)
            d->checkNumberCell->textField()->setText(item->checkNumber());
    } else if (!fromItem) {
        // Re-reading each row's own object brings balances and names up to date after a
        // picker or another screen changed them.
        setTransactionType(rowObject<TransactionType>(d->transactionTypeCell), false);
        setCategory(rowObject<Categories>(d->categoryCell), false);
        substituteCashFlow(false);
        setSecondCashFlow(rowObject<Balance>(d->secondCashFlowCell), false);
        setAssets(rowObject<Balance>(d->assetsCell), false);
        setLiability(rowObject<Balance>(d->liabilitiesCell), false);
        setClassType(rowObject<ClassType>(d->classTypeCell), false);
        setPayee(rowObject<Payee>(d->payeeCell), false);
    }

    if (d->attachmentMenu) {
        d->attachmentMenu->setHidden(d->transactionClassType == kClassPlanned ||
                                     d->transactionClassType == kClassAutomatic);
    }
    // Must follow the setHidden call above, since the button's position depends on whether the
    // attachment menu is hidden.
    placeDeleteButton();
    setTransactionClassTypeTitle();
}

// Shows the type and, only if it differs from the one shown before, adjusts the rows that depend
// on it. A type other than a transfer gets a suggested category unless the user has chosen one; a
// transfer made from an imported income has its account and sum moved to the receiving side.
void TransactionViewModalController::setTransactionType(const TransactionTypePtr& type,
                                                        bool fromItem)
{
    if (!d->transactionTypeCell)
        return;
    // Has to be read before showInRow replaces the row's object, or the old type would be lost and
    // no change could be detected.
    const qint32 before = shownTypeIdentifier();
    const TransactionTypePtr shown = fresh<TransactionTypeLogic>(type);
    showInRow(d->transactionTypeCell, shown, shown ? shown->name() : QString());
    // Showing the same type again stops here, so a plain refresh neither replaces the category nor
    // moves accounts.
    if (!shown || shown->identifier() == before)
        return;

    if (shown->identifier() != TransactionType::Transfer) {
        if (!d->selectCategory) {
            TransactionLogic* logic = d->transactionLogic;
            std::shared_ptr<TransactionLogic> held;
            if (!logic) {
                held = openProfileLogic<TransactionLogic, Transaction>();
                logic = held.get();
            }
            if (logic)
                setCategory(logic->getLastTransactionCategory(shown), fromItem);
        }
        return;
    }

    // An imported deposit turned into a transfer: the account it arrived in is the receiving
    // side, so it and the amount move to the second row.
    const TransactionPtr& old = d->oldItem;
    // The row has no type on its first fill, so before is -1 and loading a saved transfer moves
    // nothing. On a later change a first sum of 80 becomes a second sum of 80 and a first sum of
    // 0.
    if (before >= 0 && old && old->transactionClassType() == kClassImported &&
        old->transactionType() && old->transactionType()->identifier() == TransactionType::Income) {
        const auto account = rowObject<Balance>(d->cashFlowCell);
        setSecondCashFlow(account, fromItem);
        setCashFlow(nullptr, fromItem);
        if (d->sumCell && d->secondSumCell) {
            d->secondSumCell->setValue(d->sumCell->value());
            d->sumCell->setValue(0);
        }
    }
}

// Shows a category, or a suggestion when a new entry is loaded without one. The suggestion needs
// the type row to be filled already.
void TransactionViewModalController::setCategory(const CategoryPtr& category, bool fromItem)
{
    if (!d->categoryCell)
        return;
    CategoryPtr shown = fresh<CategoryLogic>(category);
    // A deleted category is dropped unless the item itself uses it, so an old transaction still
    // shows the category it was saved with.
    if (shown && shown->isDeleted() && !(d->item && sameKey(shown, d->item->category())))
        shown = nullptr;
    // Tests the category passed in, not the one shown: a deleted category that was just dropped
    // leaves the row empty and does not bring up a suggestion.
    if (!category && fromItem && !d->isEditing) {
        // A new entry starts with the category last used for its type.
        const auto type = rowObject<TransactionType>(d->transactionTypeCell);
        TransactionLogic* logic = d->transactionLogic;
        std::shared_ptr<TransactionLogic> held;
        if (!logic) {
            held = openProfileLogic<TransactionLogic, Transaction>();
            logic = held.get();
        }
        if (type && logic)
            shown = logic->getLastTransactionCategory(type);
    }
    showInRow(d->categoryCell, shown, shown ? shown->fullNameWithoutDescription() : QString());
    d->categoryCell->setClearButtonHidden(!shown);
}

// Picks the account for the first account row and hands it to setCashFlow. The starting candidate
// comes from the item or from the row, depending on fromItem.
void TransactionViewModalController::substituteCashFlow(bool fromItem)
{
    BalancePtr candidate =
        fromItem ? (d->item ? d->item->cashFlow() : nullptr) : rowObject<Balance>(d->cashFlowCell);
    // The default is looked up when there is no account at all, or in a new entry whose account
    // was not chosen by the user. While editing, an account that is present is left alone.
    if (!candidate || (!d->selectBalance && !d->isEditing)) {
        const std::shared_ptr<BalanceLogic> logic = openProfileLogic<BalanceLogic, Balance>();
        const BalancePtr substitute =
            logic ? logic->substituteObjectForCategory(rowObject<Categories>(d->categoryCell))
                  : nullptr;
        // With no default and nothing used yet the row keeps what it had.
        if (substitute)
            candidate = substitute;
    }
    setCashFlow(candidate, fromItem);
}

void TransactionViewModalController::setCashFlow(const BalancePtr& account, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->cashFlowCell)
        return;
    BalancePtr shown = fresh<BalanceLogic>(account);
    // As with categories, a deleted account stays visible only if it is the one the item was saved
    // with.
    if (shown && shown->isDeleted() && !(d->item && sameKey(shown, d->item->cashFlow())))
        shown = nullptr;
    showInRow(d->cashFlowCell, shown, shown ? accountRowText(shown) : QString());
    // These amounts belong to the first account, so their accessory buttons appear only while an
    // account is shown. The second sum follows the second account in setSecondCashFlow.
    for (UIDigitsDisplayTableViewCell* cell :
         {d->sumCell.data(), d->interestCell.data(), d->principalCell.data(),
          d->extraPaymentCell.data()}) {
        if (!cell)
            continue;
        cell->setValue(cell->value());
        cell->setAccessoryButtonShow(shown != nullptr);
    }
}

void TransactionViewModalController::setSecondCashFlow(const BalancePtr& account, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->secondCashFlowCell)
        return;
    const BalancePtr shown = fresh<BalanceLogic>(account);
    showInRow(d->secondCashFlowCell, shown, shown ? accountRowText(shown) : QString());
    if (d->secondSumCell) {
        d->secondSumCell->setValue(d->secondSumCell->value());
        d->secondSumCell->setAccessoryButtonShow(shown != nullptr);
    }
}

void TransactionViewModalController::setAssets(const BalancePtr& asset, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->assetsCell)
        return;
    showValueAccount(d->assetsCell, fresh<BalanceLogic>(asset));
}

void TransactionViewModalController::setLiability(const BalancePtr& liability, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->liabilitiesCell)
        return;
    showValueAccount(d->liabilitiesCell, fresh<BalanceLogic>(liability));
}

void TransactionViewModalController::setClassType(const ClassTypePtr& classType, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->classTypeCell)
        return;
    const ClassTypePtr shown = fresh<ClassTypeLogic>(classType);
    showInRow(d->classTypeCell, shown, shown ? shown->name() : QString());
}

void TransactionViewModalController::setPayee(const PayeePtr& payee, bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->payeeCell)
        return;
    const PayeePtr shown = fresh<PayeeLogic>(payee);
    showInRow(d->payeeCell, shown, shown ? shown->name() : QString());
    d->payeeCell->setClearButtonHidden(!shown);
}

void TransactionViewModalController::setPeriodicity(const PeriodicityPtr& periodicity,
                                                    bool fromItem)
{
    Q_UNUSED(fromItem);
    if (!d->periodicityCell)
        return;
    // The row keeps an object of its own: the repeat editor changes it in place, and the item's
    // periodicity must stay as it was until Save.
    auto own = rowObject<Periodicity>(d->periodicityCell);
    if (!own) {
        own = std::make_shared<Periodicity>();
        d->periodicityCell->setItem(keyedobject::toVariant(own));
    }
    // No periodicity means type 0, not custom, a count of 1 and no end date. Every field is
    // written, so nothing from an earlier setting remains in the reused object.
    own->setPeriodicityType(periodicity ? periodicity->periodicityType() : 0);
    own->setIsCustom(periodicity && periodicity->isCustom());
    own->setCount(periodicity ? periodicity->count() : 1);
    own->setEndDate(periodicity ? periodicity->endDate() : QDateTime());
    d->periodicityCell->setText(own->description(), QPixmap());
    // Type 0 stands for no repetition here, and then there is nothing to clear.
    d->periodicityCell->setClearButtonHidden(own->periodicityType() == 0);
}

void TransactionViewModalController::setDate(const QDateTime& date)
{
    if (!d->dateCell)
        return;
    // The row carries the full date and time, while the text below is only for display. An invalid
    // date is stored too and leaves the text empty.
    d->dateCell->setItem(QVariant(date));
    QString text;
    if (date.isValid()) {
        const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
        // The day follows the profile's formatters when they are available and the default locale
        // otherwise; the time uses the default locale in both cases.
        const QString day = formatters ? formatters->longDateNoTimeString(date)
                                       : QLocale().toString(date.date(), QLocale::LongFormat);
        text =
            QStringLiteral("%1 %2").arg(day, QLocale().toString(date.time(), QLocale::ShortFormat));
    }
    d->dateCell->textField()->setText(text);
}

// Applies a type picked by the user. A category that no longer fits is removed first, and then
// setTransactionType may suggest another. A chosen category whose direction still fits is kept.
void TransactionViewModalController::changeTransactionType(const TransactionTypePtr& type)
{
    const TransactionTypePtr chosen = fresh<TransactionTypeLogic>(type);
    const auto category = rowObject<Categories>(d->categoryCell);
    if (chosen && category) {
        const bool income = chosen->isIncome();
        const qint32 flow = category->flowType();
        // An income type with an expense category, or the reverse, is a mismatch, and a transfer
        // has no category row at all. For these the category is emptied.
        if ((income && flow == Categories::kExpense) || (!income && flow == Categories::kIncome) ||
            chosen->identifier() == TransactionType::Transfer) {
            setCategory(nullptr, false);
            // Clearing the flag must come before setTransactionType, which suggests a category
            // only while the flag is false.
            d->selectCategory = false;
        }
    } else if (chosen && !category &&
               (chosen->identifier() == TransactionType::Expense ||
                chosen->identifier() == TransactionType::Income)) {
        d->selectCategory = false;
    }
    setTransactionType(chosen, false);
    // The type decides which rows rowsOfSection returns, so the table has to be rebuilt and not
    // just repainted.
    if (tableView())
        tableView()->reloadData();
}

void TransactionViewModalController::chooseCategory(const CategoryPtr& category)
{
    const CategoryPtr chosen = fresh<CategoryLogic>(category);
    const auto before = rowObject<Categories>(d->categoryCell);
    // Picking a different category, or any pick on an empty row, counts as the user's own choice
    // and stops later suggestions. Confirming the category already shown leaves the flag as it
    // was.
    if (!before || !sameKey(before, chosen))
        d->selectCategory = true;
    setCategory(chosen, false);
    if (chosen) {
        // The category's first plan item can bring a class and a payee. Each replaces its row only
        // if the plan sets it, so values entered earlier are not emptied.
        if (const std::shared_ptr<PlanItem> plan = chosen->firstPlanItem()) {
            if (plan->classType())
                setClassType(plan->classType(), false);
            if (plan->payee())
                setPayee(plan->payee(), false);
        }
    }
    // A new entry whose account nobody chose follows the category's default account.
    substituteCashFlow(false);
}

// Fills in the missing side of a transfer and does not overwrite a sum already entered on the
// other side. After a sum is typed only the second sum can be filled; after a picker either one
// can, but both accounts must be known.
void TransactionViewModalController::completeTransferSums(bool afterPicker)
{
    if (shownTypeIdentifier() != TransactionType::Transfer || !d->sumCell || !d->secondSumCell)
        return;
    const auto first = rowObject<Balance>(d->cashFlowCell);
    const auto second = rowObject<Balance>(d->secondCashFlowCell);
    const double rate1 = usableRateOf(first);
    const double rate2 = usableRateOf(second);
    const double sum = d->sumCell->value();
    const double secondSum = d->secondSumCell->value();

    if (!afterPicker) {
        // Compares with exact zero, so even a tiny second sum is kept here, whereas the picker
        // case below treats it as not entered.
        if (secondSum != 0.0)
            return;
        // With both accounts known, 100 at rates 1 and 4 becomes 400. If one is still missing the
        // sum is copied as it is.
        d->secondSumCell->setValue(first && second ? convertBetweenRates(sum, rate1, rate2) : sum);
        return;
    }

    if (!first || !second)
        return;
    // Within one currency the sum is copied without arithmetic, which avoids rounding noise from
    // dividing and multiplying by the same rate.
    const bool sameCurrency = currencyKeyOf(first) == currencyKeyOf(second);
    if (nearZero(secondSum) && !nearZero(sum)) {
        d->secondSumCell->setValue(sameCurrency ? sum : convertBetweenRates(sum, rate1, rate2));
        return;
    }
    // The reverse direction swaps the rates: a second sum of 50 with rates 1 and 2 gives 50 / 2 *
    // 1 = 25 for the first. If both sums are entered, or both are near zero, nothing changes.
    if (nearZero(sum) && !nearZero(secondSum))
        d->sumCell->setValue(sameCurrency ? secondSum
                                          : convertBetweenRates(secondSum, rate2, rate1));
}

void TransactionViewModalController::setTransactionClassTypeTitle()
{
    setTitleText(
        QStringLiteral("%1: %2").arg(Strings::text("TransactionClassTypeCellName"),
                                     Transaction::classTypeTitle(d->transactionClassType)));
}

void TransactionViewModalController::placeDeleteButton()
{
    if (!d->deleteButton || !d->attachmentFooterView)
        return;
    const QWidget* footer = d->attachmentFooterView;
    // By default the button sits on the footer's bottom edge: a footer 100 high puts its top at
    // 72.
    int top = footer->height() - kDeleteButtonHeight;
    // Scheduled transactions have no attachment menu; the button takes its place.
    if (d->attachmentMenu && d->attachmentMenu->isHidden())
        top = d->attachmentMenu->y();
    // Centres the button by halving the spare width: a footer 650 wide leaves 400, so the button
    // starts at 200. The position is computed from the current footer size, so it must be set
    // again when that size changes.
    d->deleteButton->setGeometry((footer->width() - kDeleteButtonWidth) / 2, top,
                                 kDeleteButtonWidth, kDeleteButtonHeight);
}

} // namespace dorvask
