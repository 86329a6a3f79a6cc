// The amount a transaction moves an account by, list totals, the editor's paid button and the
// register's cleared flag.

#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

namespace dorvask {

namespace {

using logichelpers::oneOffRule;

bool isAccount(const std::shared_ptr<Balance>& candidate, const QString& key)
{
    return candidate && candidate->primaryKey() == key;
}

bool isOneOf(qint32 identifier, std::initializer_list<qint32> identifiers)
{
    for (const qint32 each : identifiers) {
        if (each == identifier)
            return true;
    }
    return false;
}

// A one-off rule: the transaction stands alone, outside any series.
} // namespace

double TransactionLogic::transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                                  const TransactionPtr& t)
{
    if (!account || !t || !t->transactionType())
        return 0;
    using T = TransactionType::Identifier;
    const qint32 type = t->transactionType()->identifier();
    const QString key = account->primaryKey();
    const bool inCashFlow = isAccount(t->cashFlow(), key);
    const bool inSecond = isAccount(t->secondCashFlow(), key) && type == T::Transfer;
    const bool inAssets = isAccount(t->assets(), key);
    const bool inLiabilities = isAccount(t->liabilities(), key);
    // What a repayment takes off the debt; the interest does not.
    const double repaid = t->principal() + t->extraPayment();
    const bool borrowingRaises = type == T::Borrowing && t->isBalanceChange();

    double amount = 0;
    switch (account->balanceType()) {
    case Balance::kCash:
        if (inCashFlow && isOneOf(type, {T::Income, T::AssetSale, T::Borrowing, T::OpeningBalance,
                                         T::BalanceAdjustment}))
            amount += t->sum();
        if (inCashFlow && isOneOf(type, {T::Expense, T::Transfer, T::AssetPurchase, T::Repayment}))
            amount -= t->sum();
        if (inSecond)
            amount += t->secondSum();
        break;
    case Balance::kCreditCard:
        if (inCashFlow && isOneOf(type, {T::Expense, T::Transfer, T::AssetPurchase, T::Repayment,
                                         T::OpeningBalance, T::BalanceAdjustment}))
            amount += t->sum();
        if (inCashFlow && isOneOf(type, {T::Income, T::AssetSale, T::Borrowing}))
            amount -= t->sum();
        if (inSecond)
            amount -= t->secondSum();
        if (inLiabilities && borrowingRaises)
            amount += t->sum();
        if (inLiabilities && type == T::Repayment)
            amount -= repaid;
        break;
    case Balance::kOtherAsset:
        if (inCashFlow && isOneOf(type, {T::OpeningBalance, T::BalanceAdjustment}))
            amount += t->sum();
        if (inCashFlow && type == T::Transfer)
            amount -= t->sum();
        if (inSecond)
            amount += t->secondSum();
        if (inAssets && type == T::AssetSale)
            amount -= t->sum();
        if (inAssets && type == T::AssetPurchase && t->isBalanceChange())
            amount += t->sum();
        break;
    case Balance::kOtherLiability:
        if (inLiabilities && borrowingRaises)
            amount += t->sum();
        if (inLiabilities && type == T::Repayment)
            amount -= repaid;
        if (inCashFlow && isOneOf(type, {T::Transfer, T::OpeningBalance, T::BalanceAdjustment}))
            amount += t->sum();
        if (inSecond)
            amount -= t->secondSum();
        break;
    default:
        break;
    }
    return amount;
}

double TransactionLogic::transactionSumForBalanceType(qint32 balanceType, const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (store == nullptr || !t)
        return 0;
    return guarded("transactionSumForBalanceType:transaction:", 0.0, [&] {
        auto* balances = store->logicFor<BalanceLogic, Balance>();
        if (balances == nullptr)
            return 0.0;
        double total = 0;
        for (const auto& account : balances->getArrayByBalanceType(balanceType, false)) {
            if (!account)
                continue;
            const auto currency = account->currency();
            total +=
                transactionSumForBalance(account, t) / (currency ? currency->usableRate() : 1.0);
        }
        return total;
    });
}

namespace {

// Expenses, incomes and the asset and liability kinds: transfers only move money between the
// user's own accounts, and opening balances and adjustments are no spending.
bool countsInTotals(const TransactionLogic::TransactionPtr& t)
{
    if (!t || !t->transactionType())
        return false;
    const qint32 type = t->transactionType()->identifier();
    return type <= TransactionType::Repayment && type != TransactionType::Transfer;
}

} // namespace

double TransactionLogic::sumTransaction(const TransactionList& transactions)
{
    double total = 0;
    for (const auto& t : transactions) {
        if (countsInTotals(t))
            total += t->defaultCurrencySum();
    }
    return total;
}

int TransactionLogic::countTransaction(const TransactionList& transactions)
{
    int count = 0;
    for (const auto& t : transactions) {
        if (countsInTotals(t))
            ++count;
    }
    return count;
}

bool TransactionLogic::paidTransaction(const TransactionPtr& p, const TransactionPtr& q)
{
    if (!p || !q)
        return false;
    return guarded("paidTransaction:oldTransaction:", false, [&] {
        if (p->transactionClassType() != Transaction::Registered) {
            if (q->transactionClassType() == Transaction::Registered) {
                // The editor was opened on the stored payment: paying again is that payment.
                p->setPrimaryKey(q->primaryKey());
                reloadObject(p);
                return true;
            }
            // A new payment of q's series, standing alone.
            p->setPlanPrimaryKey(q->planPrimaryKey());
            p->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            p->setPeriodicity(oneOffRule());
            p->setTransactionClassType(Transaction::Registered);
            return false;
        }
        // A payment whose template is gone for good has no series to go back to: it stays the
        // stored payment rather than turn into a copy of itself under a key never stored.
        if (!p->hasPlanTransaction() || !storedCopy(p->planPrimaryKey()))
            return q->transactionClassType() == p->transactionClassType();

        // Rolling the payment back: p becomes an occurrence of its template again.
        const QString paidKey = p->primaryKey();
        p->setPrimaryKey(p->planPrimaryKey());
        reloadObject(p);
        p->setPlanPrimaryKey(p->primaryKey());
        p->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        p->setDate(q->transactionClassType() != Transaction::Registered ? q->date()
                                                                        : q->planDate());

        if (q->transactionClassType() == Transaction::Planned ||
            q->transactionClassType() == Transaction::Automatic) {
            // The editor was opened on that very occurrence: give it back unchanged.
            p->setPrimaryKey(q->planPrimaryKey());
            reloadObject(p);
            p->setPrimaryKey(q->primaryKey());
            p->setPlanPrimaryKey(q->planPrimaryKey());
            p->setPlanDate(q->planDate());
            p->setDate(q->date());
            return true;
        }
        const auto rule = p->periodicity();
        const bool seriesGoesOn =
            p->transactionClassType() != Transaction::Automatic &&
            (!rule || !rule->endDate().isValid() || rule->endDate() >= p->date());
        if (seriesGoesOn)
            return q->transactionClassType() == p->transactionClassType();
        // An automatic series would register the date again by itself, and an ended one has no
        // such date: the rolled-back payment stays as a planned transaction of its own.
        p->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        p->setTransactionClassType(Transaction::Planned);
        p->setPeriodicity(oneOffRule());
        p->setPlanPrimaryKey(paidKey);
        return false;
    });
}

bool TransactionLogic::saveChangeCleared(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (store == nullptr || !t)
        return false;
    return guarded("saveChangeCleared:", false, [&] {
        if (!editObject(t, true, SyncPtr(), false, true))
            return false;
        if (auto* balances = store->logicFor<BalanceLogic, Balance>()) {
            for (const auto& account :
                 {t->cashFlow(), t->assets(), t->liabilities(), t->secondCashFlow()}) {
                // Screens read the accounts on the main thread; a save from a list's loading
                // queue must not rewrite them under their feet.
                if (account)
                    balances->reloadObjectOnMain(account);
            }
        }
        perform();
        return true;
    });
}

} // namespace dorvask
