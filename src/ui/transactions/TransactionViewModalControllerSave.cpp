#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionLogic.h"
#include "model/Attachment.h"
#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ImageAttachment.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/transactions/TransactionViewModalControllerPrivate.h"

#include <QAbstractButton>

namespace dorvask {

// -- save: bodies

namespace {

// The object a picker row holds; null for an empty row or a row not made yet.
template <class Entity>
std::shared_ptr<Entity> savedRowObject(const UIBaseTableViewCell* cell)
{
    if (cell == nullptr)
        return nullptr;
    return std::dynamic_pointer_cast<Entity>(keyedobject::fromVariant(cell->item()));
}

double rowValue(const UIDigitsDisplayTableViewCell* cell)
{
    return cell != nullptr ? cell->value() : 0.0;
}

template <class List>
BaseModelObject::AttachmentList attachmentList(const List& list)
{
    BaseModelObject::AttachmentList out;
    out.reserve(list.size());
    for (const auto& attachment : list) {
        if (attachment)
            out.append(attachment);
    }
    return out;
}

bool isScheduledClass(qint32 transactionClassType)
{
    return transactionClassType == Transaction::Planned ||
           transactionClassType == Transaction::Automatic;
}

} // namespace

TransactionViewModalController::Private::TokenRelease::~TokenRelease()
{
    if (!handedToSave && !token.isEmpty())
        AttachmentLogic::releaseToken(token);
}

TransactionEditorValues TransactionViewModalController::editorValues() const
{
    TransactionEditorValues values;
    values.transactionType = savedRowObject<TransactionType>(d->transactionTypeCell);
    values.category = savedRowObject<Categories>(d->categoryCell);
    values.cashFlow = savedRowObject<Balance>(d->cashFlowCell);
    values.secondCashFlow = savedRowObject<Balance>(d->secondCashFlowCell);
    values.assets = savedRowObject<Balance>(d->assetsCell);
    values.liabilities = savedRowObject<Balance>(d->liabilitiesCell);
    values.transactionClassType = d->transactionClassType;
    values.sum = rowValue(d->sumCell);
    values.secondSum = rowValue(d->secondSumCell);
    values.interest = rowValue(d->interestCell);
    values.principal = rowValue(d->principalCell);
    values.extraPayment = rowValue(d->extraPaymentCell);
    if (d->dateCell)
        values.date = d->dateCell->item().toDateTime();
    // A date row that never got its date still saves the transaction's own.
    if (!values.date.isValid() && d->item)
        values.date = d->item->date();
    values.periodicity = savedRowObject<Periodicity>(d->periodicityCell);
    values.payee = savedRowObject<Payee>(d->payeeCell);
    if (d->descriptionCell && d->descriptionCell->textField())
        values.description = d->descriptionCell->textField()->text();
    values.classType = savedRowObject<ClassType>(d->classTypeCell);
    values.isBalanceChange = d->isBalanceChange;
    if (d->isClearedCell)
        values.isCleared = d->isClearedCell->checkButton()->isChecked();
    if (d->checkNumberCell && d->checkNumberCell->textField())
        values.checkNumber = d->checkNumberCell->textField()->text();
    values.deleteArray = attachmentList(d->deleteArray);
    values.imageArray = attachmentList(d->imageArray);
    values.soundArray = attachmentList(d->soundArray);
    values.attachmentToken = d->attachmentToken;
    values.isEditing = d->isEditing;
    return values;
}

void TransactionViewModalController::resignAmountRows()
{
    for (UIDigitsDisplayTableViewCell* cell :
         {d->sumCell.data(), d->secondSumCell.data(), d->interestCell.data(),
          d->principalCell.data(), d->extraPaymentCell.data()}) {
        if (cell != nullptr)
            (void)cell->resignFirstResponder();
    }
}

bool TransactionViewModalController::isRepeatingSeries() const
{
    if (!d->item || !isScheduledClass(d->item->transactionClassType()))
        return false;
    const std::shared_ptr<Periodicity> rule = d->item->periodicity();
    return rule && rule->periodicityType() != 0;
}

void TransactionViewModalController::saveButtonClick()
{
    if (d->closing || d->saving || !d->item || d->transactionLogic == nullptr)
        return;
    resignAmountRows();
    const TransactionEditorValues values = editorValues();

    // The editor stays up until the store has answered: a store that fails leaves the form as
    // the user filled it, to save again or cancel, while the logic's alert says why. Should
    // the editor be gone by then, the completion gives up the token of a save that stored
    // nothing, as an owned token would keep its folder from every later clear.
    const QString token = d->attachmentToken;
    const QPointer<TransactionViewModalController> editor(this);
    const QDateTime date = values.date;
    const bool accepted = d->transactionLogic->saveTransaction(
        d->item, values, d->oldItem, nullptr,
        [editor, token, date](const TransactionLogic::TransactionPtr& t) {
            if (editor) {
                editor->saveFinished(t != nullptr, date);
                return;
            }
            if (!t && !token.isEmpty() && AttachmentLogic::isTokenOwned(token))
                AttachmentLogic::releaseToken(token);
        });
    if (!accepted)
        return;
    d->saving = true;
    d->tokenRelease.handedToSave = true;
}

void TransactionViewModalController::saveFinished(bool stored, const QDateTime& date)
{
    if (!d->saving)
        return;
    d->saving = false;
    if (!stored) {
        // The token stays the editor's: Cancel or the window's close gives it back.
        d->tokenRelease.handedToSave = false;
        return;
    }
    if (!d->isEditing)
        emit itemSelected(this, date);
    closeController();
}

bool TransactionViewModalController::isSaving() const
{
    return d->saving;
}

void TransactionViewModalController::cancelButtonClick()
{
    if (d->closing || d->saving)
        return;
    resignAmountRows();
    d->item = d->oldItem;
    // Nothing is saved: the pictures and voice notes collected go with the next clear.
    if (!d->attachmentToken.isEmpty())
        AttachmentLogic::releaseToken(d->attachmentToken);
    closeController();
}

void TransactionViewModalController::backButtonClick()
{
    if (d->closing || d->saving)
        return;
    if (!d->attachmentToken.isEmpty())
        AttachmentLogic::releaseToken(d->attachmentToken);
    closeController();
}

void TransactionViewModalController::closeController()
{
    if (d->closing)
        return;
    d->closing = true;
    // Taken before the dismissal: the stack may take the editor with it.
    QVariantMap info;
    if (!d->isEditing && d->item)
        info.insert(QString(kCloseNotificationObjectKey), keyedobject::toVariant(d->item));
    if (!ModalPresenter::current()->dismissModal(this, true))
        logMessage(QStringLiteral("closeController: the transaction editor is not shown modally"));
    NotificationCenter::defaultCenter().post(
        QString(notifications::kTransactionViewModalControllerClose), info);
}

void TransactionViewModalController::deleteButtonClick()
{
    if (d->closing || d->saving || !d->item || d->deleteAlert)
        return;
    QStringList buttons;
    if (isRepeatingSeries()) {
        buttons << Strings::text("DeleteAllPlanButtonTitle")
                << Strings::text("DeleteCurrentPlanButtonTitle");
    } else {
        buttons << Strings::text("OkButtonTitle");
    }
    auto* alert = new UICustomAlertView(QString(), Strings::text("DeleteItemButtonTitle"),
                                        Strings::text("CancelButtonTitle"), buttons, this);
    alert->setTag(kDeleteAlertTag);
    alert->setAccessibleName(QStringLiteral("Delete transaction"));
    alert->setDeleteWhenAnswered(true);
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            &TransactionViewModalController::deleteAlertClickedButtonAtIndex);
    d->deleteAlert = alert;
    alert->showAlert();
}

void TransactionViewModalController::deleteAlertClickedButtonAtIndex(int buttonIndex)
{
    if (d->closing || !d->item || d->transactionLogic == nullptr)
        return;
    const bool series = isRepeatingSeries();
    if (buttonIndex == 1) {
        if (isScheduledClass(d->item->transactionClassType()))
            d->transactionLogic->deleteAllPlanTransaction(d->item);
        else
            d->transactionLogic->deleteRegisteredTransaction(d->item);
    } else if (buttonIndex == 2 && series) {
        d->transactionLogic->deleteCurrentPlanTransaction(d->item);
    } else {
        return;
    }
    // The deletes run on a later turn of the main loop and show the database alert themselves
    // when they fail; the editor has nothing left to show either way.
    if (!d->attachmentToken.isEmpty())
        AttachmentLogic::clearTempAttachmentDirectory(d->attachmentToken);
    closeController();
}

void TransactionViewModalController::paidButtonClick()
{
    if (d->closing || !d->item || !d->oldItem || d->transactionLogic == nullptr)
        return;
    Analytics::instance().logEvent(d->transactionClassType != kClassRegistered
                                       ? QStringLiteral("ConductTransactionFromTransactionForm")
                                       : QStringLiteral("RollbackTransactionFromTransactionForm"));
    const bool opened = d->transactionLogic->paidTransaction(d->item, d->oldItem);
    d->transactionClassType = d->item->transactionClassType();
    if (d->transactionClassType == kClassRegistered ||
        d->oldItem->transactionClassType() != kClassRegistered) {
        setPeriodicity(d->item->periodicity(), true);
    } else {
        // Opened as registered and turned back into a scheduled occurrence: every row shows
        // the series again.
        insertValues(true);
    }
    // After the rows: loading the values places the delete button again. A working copy that
    // is no longer the opened transaction is a new one, which a delete would not concern.
    if (d->deleteButton)
        d->deleteButton->setHidden(!opened);
    setTransactionClassTypeTitle();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

} // namespace dorvask
