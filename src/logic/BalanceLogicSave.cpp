#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/BaseProvider.h"

namespace dorvask {

namespace {

// The fields of an account that a save changes and its row does not hold; the row's fields come
// back by reading the row again.
struct UnstoredFields
{
    explicit UnstoredFields(const Balance& balance)
        : sum(balance.sum())
        , clearedSum(balance.clearedSum())
        , incomeCategoryArray(balance.incomeCategoryArray())
        , outcomeCategoryArray(balance.outcomeCategoryArray())
        , updateError(balance.updateError())
    {}

    void restore(Balance& balance) const
    {
        balance.setSum(sum);
        balance.setClearedSum(clearedSum);
        balance.setIncomeCategoryArray(incomeCategoryArray);
        balance.setOutcomeCategoryArray(outcomeCategoryArray);
        balance.setUpdateError(updateError);
    }

    double sum;
    double clearedSum;
    Balance::CategoryList incomeCategoryArray;
    Balance::CategoryList outcomeCategoryArray;
    std::optional<BankError> updateError;
};

void takeBankConnection(Balance& balance, const OfxBankInfo& bank, const OfxAccount& account,
                        const QDateTime& updateFromDate)
{
    balance.setOfxBankName(bank.bankName);
    balance.setOfxFIId(bank.fiId);
    balance.setOfxFIOrganization(bank.fiOrg);
    balance.setOfxFIUrl(bank.fiUrl);
    balance.setOfxFIBrokerId(bank.fiBrokerId);
    balance.setOfxAppId(bank.ofxAppId);
    balance.setOfxAppVersion(bank.ofxAppVersion);
    balance.setOfxUser(bank.ofxUser);
    balance.setOfxServiceType(account.serviceType);
    balance.setOfxAccountId(account.accountId);
    balance.setOfxAccountType(account.accountType);
    balance.setOfxBankId(account.bankId);
    balance.setOfxBrokerId(account.brokerId);
    balance.setOfxDescription(account.description);
    balance.setOfxUpdateFromDate(updateFromDate);
}

} // namespace

bool BalanceLogic::saveObject(const BalancePtr& balance, const QString& name,
                              const QString& imageName, const QString& description,
                              const std::shared_ptr<Currency>& currency, double sum, double limit,
                              bool isNewItem,
                              const QList<std::shared_ptr<Categories>>& incomeCategoryArray,
                              const QList<std::shared_ptr<Categories>>& outcomeCategoryArray,
                              bool useReconcile, bool useDirectConnect,
                              const OfxBankInfo& ofxBankInfo, const OfxAccount& ofxAccount,
                              const QDateTime& ofxUpdateFromDate)
{
    if (!balance)
        return false;
    if (name.isEmpty()) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyGuideItem"));
        return false;
    }
    if (provider() == nullptr)
        return false;

    const double oldSum = balance->sum();
    const double oldLimit = balance->limit();
    const bool wasDirectConnect = balance->useDirectConnect();

    // The password goes first: a keychain that refuses it stops the save before anything else
    // changes, and a database write that fails afterwards can still give the old one back.
    const QString oldPassword = balance->ofxPassword();
    const QString password = useDirectConnect && !ofxBankInfo.ofxPassword.isNull()
                                 ? ofxBankInfo.ofxPassword
                                 : QStringLiteral("");
    const bool passwordChanged = password != oldPassword;
    // An empty answer from a keychain that could not be read hides the stored password: writing
    // over it could never be undone, so that counts as the keychain refusing.
    const bool oldPasswordKnown =
        !passwordChanged || !oldPassword.isEmpty() ||
        KeychainItemWrapper(balance->keychainKey()).loadStatus() != KeychainStatus::Failed;
    if (passwordChanged && (!oldPasswordKnown || !balance->setOfxPassword(password))) {
        logMessage(QStringLiteral("The bank password of account %1 could not be stored; the "
                                  "account was not saved.")
                       .arg(balance->primaryKey()));
        ShellHooks::current()->showErrorAlertWihMessage(
            Strings::text("ErrorBankPasswordKeychainMessage"));
        return false;
    }

    const UnstoredFields unstored(*balance);
    const auto putBack = [this, balance, isNewItem, passwordChanged, oldPassword, unstored] {
        if (passwordChanged && !balance->setOfxPassword(oldPassword)) {
            logMessage(QStringLiteral("The old bank password of account %1 could not be put back "
                                      "after a failed save.")
                           .arg(balance->primaryKey()));
        }
        // A new account never reached the store; the editor keeps showing what was typed.
        if (isNewItem)
            return;
        reloadObject(balance);
        unstored.restore(*balance);
    };

    balance->setName(name);
    balance->setImageName(imageName);
    balance->setDescription(QString(description));
    balance->setSum(RoundingMethods::bankingRounding(sum));
    balance->setLimit(RoundingMethods::bankingRounding(limit));
    // An account never loses its currency: the editor always offers one.
    if (currency)
        balance->setCurrency(currency);
    balance->setIncomeCategoryArray(incomeCategoryArray);
    balance->setOutcomeCategoryArray(outcomeCategoryArray);
    // Other assets and liabilities carry no everyday payments to reconcile.
    balance->setUseReconcile(useReconcile && balance->isCashAccount());
    balance->setUseDirectConnect(useDirectConnect);
    balance->setUpdateError(std::nullopt);
    // Without direct connect the bank fields stay, so switching it on again finds the bank.
    if (useDirectConnect)
        takeBankConnection(*balance, ofxBankInfo, ofxAccount, ofxUpdateFromDate);

    if (!storeSavedBalance(balance, isNewItem, oldSum, oldLimit, putBack))
        return false;

    // Within a transaction of the caller the account is stored only at its commit.
    if (useDirectConnect && !wasDirectConnect) {
        if (BaseProvider* store = provider())
            store->afterCommit([this, balance] { startFirstDirectConnectDownload(balance); });
    }
    return true;
}

bool BalanceLogic::storeSavedBalance(const BalancePtr& balance, bool isNewItem, double oldSum,
                                     double oldLimit, const std::function<void()>& putBack)
{
    BaseProvider* store = provider();
    if (store == nullptr || !beginTransaction()) {
        putBack();
        return false;
    }
    // Registered first, so it runs last: after the changes inside have put their own parts back.
    store->onRollback(putBack);

    const bool written = guarded("saveObject:", false, [&] {
        if (isNewItem) {
            return addOpenBalanceTransaction(balance) && editIndexOtherForAdd(balance) &&
                   addObject(balance);
        }
        return editObject(balance) &&
               addBalanceAdjustmentTransactionIfNeed(balance, oldSum, oldLimit);
    });
    if (!written) {
        rollbackTransaction();
        return false;
    }
    if (!commitTransaction())
        return false;
    if (!isNewItem)
        reloadObject(balance);
    return true;
}

bool BalanceLogic::addOpenBalanceTransaction(const BalancePtr& balance)
{
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (!balance || store == nullptr || transactions == nullptr)
        return false;
    auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
    const auto openingType = types != nullptr ? types->transactionTypeOpeningBalance() : nullptr;
    if (!openingType)
        return false;

    auto opening = Transaction::initClear();
    opening->setTransactionType(openingType);
    opening->setCashFlow(balance);
    opening->setDate(Clock::now());
    opening->setSum(RoundingMethods::bankingRounding(balance->sum()));
    // A card opens with its limit beside its balance.
    opening->setSecondSum(balance->balanceType() == Balance::kCreditCard
                              ? RoundingMethods::bankingRounding(balance->limit())
                              : 0);
    return transactions->addObject(opening, true, SyncPtr(), false, true);
}

bool BalanceLogic::addBalanceAdjustmentTransactionIfNeed(const BalancePtr& balance, double oldSum,
                                                         double /*oldLimit*/)
{
    if (!balance)
        return false;
    // The limit is no amount of money the account holds: a new limit books nothing.
    const double before = RoundingMethods::bankingRounding(oldSum);
    const double now = RoundingMethods::bankingRounding(balance->sum());
    if (before == now)
        return true;

    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (store == nullptr || transactions == nullptr)
        return false;
    auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
    const auto adjustmentType =
        types != nullptr ? types->transactionTypeBalanceAdjasment() : nullptr;
    if (!adjustmentType)
        return false;

    auto adjustment = Transaction::initClear();
    adjustment->setTransactionType(adjustmentType);
    adjustment->setCashFlow(balance);
    adjustment->setDate(Clock::now());
    adjustment->setSum(RoundingMethods::bankingRounding(now - before));
    adjustment->setSecondSum(0);
    return transactions->addObject(adjustment);
}

bool BalanceLogic::editIndexOtherForAdd(const BalancePtr& balance)
{
    if (!balance)
        return false;
    balance->setIndexNumber(0);
    qint32 index = 1;
    for (const BalancePtr& other : getArrayByBalanceTypeIsList(balance->balanceType(), false)) {
        if (!other || other == balance || other->primaryKey() == balance->primaryKey())
            continue;
        other->setIndexNumber(index++);
        if (!editObject(other, true, SyncPtr(), false, true))
            return false;
    }
    return true;
}

void BalanceLogic::startFirstDirectConnectDownload(const BalancePtr& balance)
{
    if (BalanceLogicDelegate* listener = delegate())
        listener->directConnectSyncBegin();
    // The queue goes before the logic and finishes the operation that runs, so `this` outlives
    // the operation; what it posts goes with the main-thread context.
    const qint64 ticket = ++m_lastDownloadTicket;
    m_directConnectQueue->async([this, balance, ticket] {
        if (provider() == nullptr)
            return;
        const qint32 imported = downloadOfxTransactionsForCashFlow(balance);
        onMain(m_mainContext.get(), [this, imported, ticket] {
            if (provider() == nullptr)
                return;
            perform();
            tellDownloadEnded(nullptr,
                              imported > 0 ? "DirectConnectUpdateDataMessage"
                                           : "DirectConnectNoUpdateDataMessage",
                              ticket);
        });
    });
}

} // namespace dorvask
