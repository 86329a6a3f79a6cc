// Saving from the transaction editor: the checks with their alerts, then the save itself, which
// decides what an edit of a scheduled series means and stores the result in one database
// transaction.

#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QObject>
#include <QPointer>

#include <sqlite3.h>

#include <cmath>
#include <utility>

namespace dorvask {

namespace {

using logichelpers::keyOf;
using logichelpers::wholeSeconds;

// Amounts closer than this count as the same for the light refresh.
constexpr double kSameSumTolerance = 1.1920928955078125e-7;

qint32 identifierOf(const std::shared_ptr<TransactionType>& type)
{
    return type ? type->identifier() : -1;
}

bool isScheduledClass(qint32 transactionClassType)
{
    return transactionClassType == Transaction::Planned ||
           transactionClassType == Transaction::Automatic;
}

// A missing rule repeats nothing.
qint32 ruleType(const std::shared_ptr<Periodicity>& rule)
{
    return rule ? rule->periodicityType() : 0;
}

// A rule of its own with the fields of the editor's, so the save never writes into an object
// the editor (or the series it showed) still holds.
std::shared_ptr<Periodicity> copyRule(const std::shared_ptr<Periodicity>& rule)
{
    if (!rule)
        return nullptr;
    auto copy = std::make_shared<Periodicity>();
    copy->setPeriodicityType(rule->periodicityType());
    copy->setIsCustom(rule->isCustom());
    copy->setCount(rule->count());
    copy->setEndDate(rule->endDate());
    return copy;
}

// Puts the rule's fields back when the save rolls back: a stored rule is shared with the
// repetition-rule logic, so reading the row again would not undo the change.
std::function<void()> ruleUndo(const std::shared_ptr<Periodicity>& rule)
{
    if (!rule)
        return {};
    return [rule, type = rule->periodicityType(), custom = rule->isCustom(), count = rule->count(),
            end = rule->endDate()] {
        rule->setPeriodicityType(type);
        rule->setIsCustom(custom);
        rule->setCount(count);
        rule->setEndDate(end);
    };
}

void showErrorAlert(const char* key)
{
    ShellHooks::current()->showErrorAlertWihMessage(Strings::text(key));
}

// The two category alerts carry their text as the message, under no title.
void showMessageAlert(const char* key)
{
    ShellHooks::current()->showAlertWithMessage(Strings::text(key));
}

} // namespace

// Remembered choices

void TransactionLogic::saveTransactionSettings(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (!t || store == nullptr)
        return;
    const std::shared_ptr<TransactionType> type = t->transactionType();
    if (!type || type->isSystemTransactionType() ||
        t->transactionClassType() == Transaction::Imported)
        return;
    const std::shared_ptr<SettingsHandler> settings = store->settingsHandler();
    if (!settings)
        return;
    guardedCall("saveTransactionSettings:", [&] {
        // The type, the category and the account are one choice: one write of the file.
        const BaseSettingsHandler::WriteHold oneWrite(settings.get());
        settings->setTransactionType(type);
        const std::shared_ptr<Categories> category = t->category();
        switch (type->identifier()) {
        case TransactionType::Expense:
            settings->setOutcomeCategory(category);
            break;
        case TransactionType::Income:
            settings->setIncomeCategory(category);
            break;
        case TransactionType::AssetPurchase:
            settings->setPaidAssetsCategory(category);
            break;
        case TransactionType::AssetSale:
            settings->setSaleAssetsCategory(category);
            break;
        case TransactionType::Borrowing:
            settings->setPaidLiabilitiesCategory(category);
            break;
        case TransactionType::Repayment:
            settings->setSaleLiabilitiesCategory(category);
            break;
        default:
            break;
        }
        if (t->cashFlow())
            settings->setBalance(t->cashFlow());
    });
}

// The editor's entry point

bool TransactionLogic::saveTransaction(const TransactionPtr& transaction,
                                       const TransactionEditorValues& values,
                                       const TransactionPtr& oldItem, QObject* context,
                                       std::function<void(TransactionPtr)> completion)
{
    BaseProvider* store = provider();
    if (!transaction || store == nullptr)
        return false;
    if (!checkDataBeforeSaving(values))
        return false;

    TransactionEditorValues own = values;
    own.periodicity = copyRule(values.periodicity);
    // Checked on the main thread, where the context lives and dies; a null context asks for
    // the completion whatever happens to the editor.
    const QPointer<QObject> guard(context);
    const bool watched = context != nullptr;
    store->q_loadData().async([this, transaction, own = std::move(own), oldItem, guard, watched,
                               completion = std::move(completion)] {
        const TransactionPtr stored = saveToBaseTransaction(transaction, own, oldItem, true);
        if (!completion)
            return;
        onMain([guard, watched, completion, stored] {
            if (watched && guard.isNull())
                return;
            completion(stored);
        });
    });
    return true;
}

bool TransactionLogic::checkDataBeforeSaving(const TransactionEditorValues& values)
{
    const qint32 identifier = identifierOf(values.transactionType);
    const bool userType =
        identifier >= TransactionType::Expense && identifier <= TransactionType::Repayment;

    if (!values.classType && userType) {
        showErrorAlert("ClassTypeErrorMessage");
        return false;
    }

    const char* accountError = nullptr;
    switch (identifier) {
    case TransactionType::Transfer:
        if (!values.cashFlow)
            accountError = "TransactionErrorCashFlowText";
        else if (!values.secondCashFlow)
            accountError = "TransactionErrorSecondCashFlowText";
        break;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        if (!values.assets)
            accountError = "TransactionErrorAssetsText";
        break;
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        if (!values.liabilities)
            accountError = "TransactionErrorLiabilitiesText";
        break;
    default:
        break;
    }
    if (accountError == nullptr && userType && !values.cashFlow)
        accountError = "TransactionErrorCashFlowText";
    if (accountError != nullptr) {
        showErrorAlert(accountError);
        return false;
    }

    if (identifier == TransactionType::Transfer || !values.category)
        return true;
    const std::shared_ptr<Categories> category = values.category;
    if (BaseProvider* store = provider()) {
        if (auto* categories = store->logicFor<CategoryLogic, Categories>()) {
            categories->reloadObject(category);
            // The subcategories are read again too: another store may have added one.
            category->setCategoryArray(std::nullopt);
        }
    }
    if (category->hasSubcategories()) {
        showMessageAlert("ParentCategoryUseError");
        return false;
    }
    const bool incomeType = identifier == TransactionType::Income ||
                            identifier == TransactionType::AssetSale ||
                            identifier == TransactionType::Borrowing;
    if ((incomeType && category->flowType() == 2) || (!incomeType && category->flowType() == 1)) {
        showMessageAlert("ErrorValidationTransactionTypeAndCategory");
        return false;
    }
    return true;
}

// Comparing and writing the editor values

bool TransactionLogic::checkIsDataChangedTransaction(const TransactionPtr& t,
                                                     const TransactionEditorValues& values)
{
    if (!t)
        return true;
    if (t->sum() != values.sum)
        return true;
    if (t->date() != values.date)
        return true;
    const std::shared_ptr<Periodicity> rule = t->periodicity();
    if (ruleType(rule) != ruleType(values.periodicity))
        return true;
    if ((rule ? rule->count() : 0) != (values.periodicity ? values.periodicity->count() : 0))
        return true;
    if (!BaseObject::isEqual(t->classType(), values.classType) ||
        !BaseObject::isEqual(t->payee(), values.payee))
        return true;
    // A missing memo and an empty one are the same text.
    if (t->description() != values.description)
        return true;
    if (!BaseObject::isEqual(t->cashFlow(), values.cashFlow))
        return true;

    const qint32 identifier = identifierOf(values.transactionType);
    if (identifier == TransactionType::Transfer) {
        if (!BaseObject::isEqual(t->secondCashFlow(), values.secondCashFlow) ||
            t->secondSum() != values.secondSum)
            return true;
    } else if (!BaseObject::isEqual(t->category(), values.category)) {
        return true;
    }
    if ((identifier == TransactionType::AssetPurchase ||
         identifier == TransactionType::AssetSale) &&
        !BaseObject::isEqual(t->assets(), values.assets))
        return true;
    if ((identifier == TransactionType::Borrowing || identifier == TransactionType::Repayment) &&
        !BaseObject::isEqual(t->liabilities(), values.liabilities))
        return true;
    if (identifier == TransactionType::Repayment &&
        (t->interest() != values.interest || t->extraPayment() != values.extraPayment ||
         t->principal() != values.principal))
        return true;
    return t->isCleared() != values.isCleared || t->checkNumber() != values.checkNumber;
}

void TransactionLogic::insertDataBeforeSaving(const TransactionPtr& t,
                                              const TransactionEditorValues& values)
{
    if (!t)
        return;
    t->setTransactionType(values.transactionType);
    t->setCategory(values.category);
    t->setCashFlow(values.cashFlow);
    t->setSecondCashFlow(values.secondCashFlow);
    t->setAssets(values.assets);
    t->setLiabilities(values.liabilities);
    t->setTransactionClassType(values.transactionClassType);

    const double interest = RoundingMethods::bankingRounding(values.interest);
    const double principal = RoundingMethods::bankingRounding(values.principal);
    const double extraPayment = RoundingMethods::bankingRounding(values.extraPayment);
    double sum = RoundingMethods::bankingRounding(values.sum);
    // A repayment is the total of its parts whatever was typed; rounding the total again only
    // drops the binary noise of adding cents.
    if (identifierOf(values.transactionType) == TransactionType::Repayment)
        sum = RoundingMethods::bankingRounding(interest + principal + extraPayment);
    t->setSum(sum);
    t->setSecondSum(RoundingMethods::bankingRounding(values.secondSum));
    t->setInterest(interest);
    t->setPrincipal(principal);
    t->setExtraPayment(extraPayment);
    t->setDate(values.date);

    if (values.periodicity) {
        std::shared_ptr<Periodicity> rule = t->periodicity();
        if (!rule) {
            rule = std::make_shared<Periodicity>();
            t->setPeriodicity(rule);
        }
        rule->setPeriodicityType(values.periodicity->periodicityType());
        rule->setIsCustom(values.periodicity->isCustom());
        rule->setCount(values.periodicity->count());
        rule->setEndDate(values.periodicity->endDate());
    }

    t->setPayee(values.payee);
    t->setDescription(values.description);
    t->setClassType(values.classType);
    t->setIsBalanceChange(values.isBalanceChange);
    t->setIsCleared(values.isCleared);
    t->setCheckNumber(values.checkNumber);
}

void TransactionLogic::clearDataBeforeSavingTransaction(const TransactionPtr& t)
{
    if (!t)
        return;
    const auto clearLoan = [&t] {
        t->setInterest(0);
        t->setPrincipal(0);
        t->setExtraPayment(0);
    };
    switch (identifierOf(t->transactionType())) {
    case TransactionType::Expense:
    case TransactionType::Income:
        t->setSecondCashFlow(nullptr);
        t->setAssets(nullptr);
        t->setLiabilities(nullptr);
        clearLoan();
        t->setSecondSum(0);
        break;
    case TransactionType::Transfer:
        t->setCategory(nullptr);
        t->setAssets(nullptr);
        t->setLiabilities(nullptr);
        clearLoan();
        break;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        t->setSecondCashFlow(nullptr);
        t->setLiabilities(nullptr);
        clearLoan();
        t->setSecondSum(0);
        break;
    case TransactionType::Borrowing:
        t->setSecondCashFlow(nullptr);
        t->setAssets(nullptr);
        clearLoan();
        t->setSecondSum(0);
        break;
    case TransactionType::Repayment:
        t->setSecondCashFlow(nullptr);
        t->setAssets(nullptr);
        t->setSecondSum(0);
        break;
    case TransactionType::OpeningBalance:
    case TransactionType::BalanceAdjustment:
        t->setCategory(nullptr);
        clearLoan();
        break;
    default:
        break;
    }
    // Nothing to reconcile against: the transaction counts as cleared.
    const std::shared_ptr<Balance> first = t->cashFlow();
    const std::shared_ptr<Balance> second = t->secondCashFlow();
    if ((!first || !first->useReconcile()) && (!second || !second->useReconcile()))
        t->setIsCleared(true);
}

// The steps inside the save's transaction

TransactionLogic::TransactionPtr TransactionLogic::saveTemplateOf(const TransactionPtr& t)
{
    if (!t || !t->hasPlanTransaction())
        return nullptr;
    return std::dynamic_pointer_cast<Transaction>(getObject(t->planPrimaryKey()));
}

std::optional<bool> TransactionLogic::transactionRowExists(const QString& key)
{
    if (provider() == nullptr)
        return std::nullopt;
    if (key.isEmpty())
        return false;
    return askExists("SELECT EXISTS (SELECT 1 FROM `transactions` WHERE `primaryKey` = ?1)", key);
}

std::optional<bool> TransactionLogic::checkEditingValue(bool isEditing, TransactionPtr& t,
                                                        TransactionPtr& oldItem, bool sendICloud)
{
    BaseProvider* store = provider();
    if (!isEditing || !oldItem || !t || store == nullptr)
        return false;
    // The new effect is applied when the row is written.
    if (oldItem->isRegistered() && !unregisterTransaction(oldItem, sendICloud, false))
        return std::nullopt;

    const qint32 newClass = t->transactionClassType();
    const qint32 oldClass = oldItem->transactionClassType();
    if (isScheduledClass(newClass)) {
        if (oldClass != Transaction::Registered) {
            t = oldItem;
            return true;
        }
        // A payment turned back into a scheduled occurrence.
        const TransactionPtr plan = saveTemplateOf(oldItem);
        if (plan)
            reloadObject(plan);
        if (plan && plan->transactionClassType() == Transaction::Planned) {
            if (!deleteObject(oldItem, true, SyncPtr(), false, sendICloud))
                return std::nullopt;
            if (!plan->hasPlanTransaction())
                store->afterCommit([this, plan] { checkAddChildTransaction(plan); });
            return saveTemplateOf(t) != nullptr;
        }
        // An automatic series would register the date again: the payment stays as a deleted
        // row that keeps the date taken.
        oldItem->setIsDeleted(true);
        if (!editObject(oldItem, true, SyncPtr(), false, sendICloud))
            return std::nullopt;
        return false;
    }

    if (newClass != Transaction::Registered || oldClass == Transaction::Registered) {
        t = oldItem;
        return true;
    }
    // A scheduled occurrence paid from the editor.
    if (!t->hasPlanTransaction())
        return true;
    t->setPlanDate(t->date());
    return false;
}

void TransactionLogic::setSeriesEndDate(const TransactionPtr& series, const QDateTime& end)
{
    std::shared_ptr<Periodicity> rule = series->periodicity();
    if (!rule) {
        rule = std::make_shared<Periodicity>();
        series->setPeriodicity(rule);
    }
    addUndo(ruleUndo(rule));
    rule->setEndDate(end);
}

std::optional<qint32> TransactionLogic::needCloseAfterCheckTransaction(bool edit, TransactionPtr& t,
                                                                       TransactionPtr& oldItem,
                                                                       bool changed,
                                                                       const QDateTime& date,
                                                                       bool sendICloud)
{
    BaseProvider* store = provider();
    if (!edit || !t || store == nullptr || !isScheduledClass(t->transactionClassType()))
        return SaveNormally;
    if (!changed)
        return SaveSeriesEndDateOnly;
    if (ruleType(t->periodicity()) == 0 && (!oldItem || ruleType(oldItem->periodicity()) == 0)) {
        // A one-off planned transaction: the stored one itself is edited.
        if (const TransactionPtr plan = saveTemplateOf(t))
            t = plan;
        return SaveNormally;
    }

    // The series ends just before the changed occurrence; what follows is a new transaction.
    QDateTime end = t->date();
    if (date.isValid() && (!end.isValid() || date < end))
        end = date;
    end = end.addSecs(-1);
    if (const TransactionPtr plan = saveTemplateOf(t))
        t = plan;
    const TransactionPtr series = t;
    setSeriesEndDate(series, end);
    if (!editObject(series, true, SyncPtr(), false, sendICloud))
        return std::nullopt;
    store->afterCommit([this, series] {
        checkRemoveChildTransaction(series);
        checkAddChildTransaction(series);
    });
    t = std::make_shared<Transaction>();
    return SaveAfterClosingSeries;
}

bool TransactionLogic::registerTransactionAndSaveSettigns(const TransactionPtr& t, bool editing,
                                                          bool sendICloud)
{
    BaseProvider* store = provider();
    if (!t || store == nullptr)
        return false;
    if (!editing) {
        if (!addObject(t, true, SyncPtr(), false, sendICloud))
            return false;
        // An imported row carries its effect from the statement import, not from the add.
        if (t->transactionClassType() == Transaction::Registered &&
            !registerTransaction(t, sendICloud))
            return false;
    } else {
        if (!editObject(t, true, SyncPtr(), false, sendICloud))
            return false;
        if (t->isRegistered() && !registerTransaction(t, sendICloud))
            return false;
    }
    // The settings file cannot roll back: it learns the choice once the row is stored.
    store->afterCommit([this, t] { saveTransactionSettings(t); });
    return true;
}

// The save

TransactionLogic::TransactionPtr
TransactionLogic::saveToBaseTransaction(const TransactionPtr& transaction,
                                        const TransactionEditorValues& values,
                                        const TransactionPtr& oldItem, bool sendICloud)
{
    BaseProvider* store = provider();
    if (!transaction || store == nullptr)
        return nullptr;

    // Own references: the editor's variables may be gone by now.
    TransactionPtr t = transaction;
    TransactionPtr old = oldItem;
    const double rememberedSum = t->sum();
    const QString rememberedAccount = keyOf(t->cashFlow());
    const qint64 rememberedDate = wholeSeconds(t->date());
    const QString token = values.attachmentToken;
    const std::shared_ptr<Periodicity> editorRule = values.periodicity;

    const bool stored = runChange("saveToBaseTransaction", [&] {
        // Taking back a failed add or delete of a series' row drops all the series' occurrences
        // from the lists. Undone last, once the rows read as before, this files them again.
        const auto refileOnUndo = [this](const TransactionPtr& plan) {
            if (plan)
                addUndo([this, plan] { checkAddChildTransaction(plan); });
        };
        const TransactionPtr editedPlan = saveTemplateOf(t);
        const TransactionPtr openedPlan = saveTemplateOf(old);
        refileOnUndo(editedPlan);
        if (openedPlan != editedPlan)
            refileOnUndo(openedPlan);
        std::optional<bool> edit = checkEditingValue(values.isEditing, t, old, sendICloud);
        if (!edit)
            return false;
        const bool changed = checkIsDataChangedTransaction(t, values);
        store->afterCommit([this, shown = t] { checkRemoveChildTransaction(shown); });

        const std::optional<qint32> close =
            needCloseAfterCheckTransaction(*edit, t, old, changed, values.date, sendICloud);
        if (!close)
            return false;
        if (*close == SaveAfterClosingSeries)
            edit = false;

        bool write = true;
        if (*close == SaveSeriesEndDateOnly) {
            if (const TransactionPtr plan = saveTemplateOf(t)) {
                if (editorRule)
                    setSeriesEndDate(plan, editorRule->endDate());
                if (!editObject(plan, true, SyncPtr(), false, sendICloud))
                    return false;
                store->afterCommit([this, plan, token] {
                    if (!token.isEmpty())
                        AttachmentLogic::clearTempAttachmentDirectory(token);
                    checkRemoveChildTransaction(plan);
                });
                write = false;
            }
        }

        if (write) {
            // An occurrence stored as a row of its own must not write the editor's rule into
            // the rule of its series, which it shares when it was made from the template.
            if (const TransactionPtr plan = saveTemplateOf(t);
                plan && plan != t && t->periodicity() && t->periodicity() == plan->periodicity())
                t->setPeriodicity(std::make_shared<Periodicity>());
            // Whether the row exists decides add or edit: a series template saved unchanged
            // from its own editor is edited, never inserted a second time under its key.
            const std::optional<bool> hasRow = transactionRowExists(t->primaryKey());
            if (!hasRow)
                return false;
            edit = *hasRow;
            addUndo(ruleUndo(t->periodicity()));
            insertDataBeforeSaving(t, values);
            clearDataBeforeSavingTransaction(t);
            if (!registerTransactionAndSaveSettigns(t, *edit, sendICloud))
                return false;

            const TransactionPtr saved = t;
            // Files cannot roll back: they move once the row is stored for good. A scheduled
            // transaction keeps no attachments from the editor.
            store->afterCommit([this, saved, values] {
                if (saved->isRegistered()) {
                    // A file that could not be removed must not keep the new ones out.
                    const bool removed =
                        AttachmentLogic::deleteAttachmentsAtObject(*saved, values.deleteArray);
                    const bool added = AttachmentLogic::addAttachmentsAtObject(
                        *saved, values.imageArray, values.soundArray, values.attachmentToken);
                    if (!removed || !added)
                        logMessage(QStringLiteral("Error: attachments of %1 were not all stored.")
                                       .arg(saved->primaryKey()));
                } else if (!values.attachmentToken.isEmpty()) {
                    AttachmentLogic::clearTempAttachmentDirectory(values.attachmentToken);
                }
                checkRemoveChildTransaction(saved);
                checkContainsObject(saved);
                checkAddChildTransaction(saved);
            });
        }

        if (const TransactionPtr plan = saveTemplateOf(t); plan && !plan->isRegistered())
            store->afterCommit([this, plan] { checkAddChildTransaction(plan); });
        return true;
    });

    if (!stored) {
        store->showDatabaseErrorAlertOnce();
        return nullptr;
    }

    const bool sameEntry = std::fabs(t->sum() - rememberedSum) < kSameSumTolerance &&
                           wholeSeconds(t->date()) == rememberedDate &&
                           keyOf(t->cashFlow()) == rememberedAccount && t->isRegistered() &&
                           !t->hasPlanTransaction();
    if (sameEntry)
        litePerform();
    else
        perform();

    if (auto* balances = store->logicFor<BalanceLogic, Balance>())
        (void)balances->checkTransactionIfContainsLastImported(t);

    // The due dates of a saved automatic series are registered at once, together in one
    // transaction of their own; this runs on the loading queue, after the start-up registration.
    TransactionPtr series = t->hasPlanTransaction() ? saveTemplateOf(t) : t;
    if (series && series->transactionClassType() == Transaction::Automatic && !series->isDeleted())
        (void)registerAutomaticTransaction(series, true);
    return t;
}

} // namespace dorvask
