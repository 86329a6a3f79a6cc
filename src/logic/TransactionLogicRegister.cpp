// What registering and unregistering a transaction does to the balances held in memory, and the
// retiring and restoring of sold assets and paid-off liabilities that goes with it.
//
// The sums of one account are moved by whoever registers on any thread (the main thread, the
// loading queue, an import) while the account logic publishes sums it computed on the main
// thread. Every move and every retire/restore decision is made under the account's own sum
// lock, one account at a time and never while anything else is awaited, so the lock stays the
// innermost one: the provider's write lock, when held, was taken before it.

#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"

#include <mutex>
#include <vector>

namespace dorvask {

namespace {

using BalancePtr = std::shared_ptr<Balance>;

bool isCash(const BalancePtr& account)
{
    return account && account->balanceType() == Balance::kCash;
}

// A credit card or another liability: its sum is what is owed.
bool isDebt(const BalancePtr& account)
{
    return account && (account->balanceType() == Balance::kCreditCard ||
                       account->balanceType() == Balance::kOtherLiability);
}

// The transaction's amount in the account's currency, made from its default-currency amount.
double inCurrencyOf(const BalancePtr& account, const Transaction& t)
{
    const auto currency = account ? account->currency() : nullptr;
    return t.defaultCurrencySum() * (currency ? currency->usableRate() : 1.0);
}

// The moves one registration made, kept so that all of them can be taken back together: when
// an account edit of the same registration fails, or when the caller's transaction rolls back.
// Moves are deltas, so taking one back is right whatever other threads moved meanwhile.
class BalanceMoves
{
public:
    explicit BalanceMoves(bool cleared)
        : m_cleared(cleared)
    {}

    // Adds the amount to the sum and, when the transaction is cleared and the account
    // reconciles, to the cleared sum as well.
    void add(const BalancePtr& account, double amount, bool clearedFollows = true)
    {
        if (!account || amount == 0)
            return;
        Move move{account, amount, 0};
        {
            const std::lock_guard lock(account->sumMutex());
            if (clearedFollows && m_cleared && account->useReconcile())
                move.cleared = amount;
            apply(*account, move.sum, move.cleared);
        }
        m_moves.push_back(std::move(move));
    }

    // Sets the sum (the cleared sum stays), remembered as the difference it made.
    void set(const BalancePtr& account, double value)
    {
        if (!account)
            return;
        Move move{account, 0, 0};
        {
            const std::lock_guard lock(account->sumMutex());
            move.sum = value - account->sum();
            account->setSum(value);
        }
        m_moves.push_back(std::move(move));
    }

    // Latest first.
    void takeBack() const
    {
        for (auto it = m_moves.crbegin(); it != m_moves.crend(); ++it) {
            const std::lock_guard lock(it->account->sumMutex());
            apply(*it->account, -it->sum, -it->cleared);
        }
    }

    // Keeps the moves when everything was stored, to be taken back should the open transaction
    // roll back, or takes them back now. Answers whether it was stored.
    [[nodiscard]] bool settle(BaseProvider& store, bool stored) const
    {
        if (!stored) {
            takeBack();
            return false;
        }
        if (!m_moves.empty())
            store.onRollback([moves = *this] { moves.takeBack(); });
        return true;
    }

private:
    struct Move
    {
        BalancePtr account;
        double sum;
        double cleared;
    };

    static void apply(Balance& account, double sum, double cleared)
    {
        if (sum != 0)
            account.setSum(account.sum() + sum);
        if (cleared != 0)
            account.setClearedSum(account.clearedSum() + cleared);
    }

    bool m_cleared;
    std::vector<Move> m_moves;
};

bool isLiveDebt(const Balance& account)
{
    return account.sum() > 0 && account.balanceType() != Balance::kCreditCard;
}

bool isPaidOff(const Balance& account)
{
    return account.sum() <= 0 && account.balanceType() != Balance::kCreditCard;
}

} // namespace

bool TransactionLogic::registerTransaction(const TransactionPtr& t, bool sendICloud)
{
    return registerTransaction(t, sendICloud, true);
}

bool TransactionLogic::registerTransaction(const TransactionPtr& t, bool sendICloud,
                                           bool sendDelegate)
{
    if (!changeRegisteredBalance(t, sendICloud, sendDelegate))
        return false;
    if (sendDelegate)
        sendBalanceDelegate();
    return true;
}

bool TransactionLogic::unregisterTransaction(const TransactionPtr& t, bool sendICloud)
{
    return unregisterTransaction(t, sendICloud, true);
}

bool TransactionLogic::unregisterTransaction(const TransactionPtr& t, bool sendICloud,
                                             bool sendDelegate)
{
    if (!changeUnregisteredBalance(t, sendICloud, sendDelegate))
        return false;
    if (sendDelegate)
        sendBalanceDelegate();
    return true;
}

bool TransactionLogic::changeRegisteredBalance(const TransactionPtr& t, bool sendICloud,
                                               bool sendDelegate)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    if (!t || !t->transactionType())
        return true;
    using T = TransactionType::Identifier;
    const BalancePtr first = t->cashFlow();
    const double sum = t->sum();
    BalanceMoves moves(t->isCleared());
    bool stored = true;
    switch (t->transactionType()->identifier()) {
    case T::Expense:
        moves.add(first, isCash(first) ? -sum : sum);
        break;
    case T::Income:
        moves.add(first, isCash(first) ? sum : -sum);
        break;
    case T::Transfer: {
        const BalancePtr target = t->secondCashFlow();
        moves.add(first, isDebt(first) ? sum : -sum);
        moves.add(target, isDebt(target) ? -t->secondSum() : t->secondSum());
        break;
    }
    case T::AssetPurchase:
        moves.add(first, isCash(first) ? -sum : sum);
        if (t->isBalanceChange())
            moves.add(t->assets(), inCurrencyOf(t->assets(), *t), false);
        break;
    case T::AssetSale: {
        // A sale ends the asset whatever it brought: what is left of it is in the account the
        // money went to.
        const BalancePtr asset = t->assets();
        stored = switchAccountDeleted(asset, true, {}, sendICloud, sendDelegate);
        if (stored && asset) {
            auto* balances = store->logicFor<BalanceLogic, Balance>();
            if (balances != nullptr)
                moves.set(asset, balances->getSumForObject(asset, false));
        }
        if (stored)
            moves.add(first, isCash(first) ? sum : -sum);
        break;
    }
    case T::Borrowing:
        moves.add(first, isCash(first) ? sum : -sum);
        if (t->isBalanceChange())
            moves.add(t->liabilities(), inCurrencyOf(t->liabilities(), *t));
        stored =
            switchAccountDeleted(t->liabilities(), false, isLiveDebt, sendICloud, sendDelegate);
        break;
    case T::Repayment: {
        const BalancePtr debt = t->liabilities();
        moves.add(first, isCash(first) ? -sum : sum);
        moves.add(debt, -(t->principal() + t->extraPayment()));
        stored = switchAccountDeleted(debt, true, isPaidOff, sendICloud, sendDelegate) &&
                 switchAccountDeleted(debt, false, isLiveDebt, sendICloud, sendDelegate);
        break;
    }
    case T::OpeningBalance:
    case T::BalanceAdjustment:
        moves.add(first, sum);
        break;
    default:
        break;
    }
    return moves.settle(*store, stored);
}

bool TransactionLogic::changeUnregisteredBalance(const TransactionPtr& t, bool sendICloud,
                                                 bool sendDelegate)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    if (!t || !t->transactionType())
        return true;
    using T = TransactionType::Identifier;
    const BalancePtr first = t->cashFlow();
    const double sum = t->sum();
    BalanceMoves moves(t->isCleared());
    bool stored = true;
    switch (t->transactionType()->identifier()) {
    case T::Expense:
        moves.add(first, isCash(first) ? sum : -sum);
        break;
    case T::Income:
        moves.add(first, isCash(first) ? -sum : sum);
        break;
    case T::Transfer: {
        const BalancePtr target = t->secondCashFlow();
        moves.add(first, isDebt(first) ? -sum : sum);
        moves.add(target, isDebt(target) ? t->secondSum() : -t->secondSum());
        break;
    }
    case T::AssetPurchase:
        moves.add(first, isCash(first) ? sum : -sum);
        if (t->isBalanceChange())
            moves.add(t->assets(), -inCurrencyOf(t->assets(), *t), false);
        break;
    case T::AssetSale: {
        const BalancePtr asset = t->assets();
        stored = switchAccountDeleted(asset, false, {}, sendICloud, sendDelegate);
        if (stored && asset) {
            auto* balances = store->logicFor<BalanceLogic, Balance>();
            if (balances != nullptr)
                // The sale row is still stored but does not cut at its own date, so this is
                // the asset's value just before it was sold.
                moves.set(asset, balances->getSumForObject(asset, t));
        }
        if (stored)
            moves.add(first, isCash(first) ? -sum : sum);
        break;
    }
    case T::Borrowing:
        moves.add(first, isCash(first) ? -sum : sum);
        if (t->isBalanceChange())
            moves.add(t->liabilities(), -inCurrencyOf(t->liabilities(), *t));
        stored =
            switchAccountDeleted(t->liabilities(), false, isLiveDebt, sendICloud, sendDelegate);
        break;
    case T::Repayment: {
        // The debt comes back whatever it now holds: the repayment that ended it is gone.
        moves.add(t->liabilities(), t->principal() + t->extraPayment());
        stored = switchAccountDeleted(t->liabilities(), false, {}, sendICloud, sendDelegate);
        if (stored)
            moves.add(first, isCash(first) ? sum : -sum);
        break;
    }
    case T::OpeningBalance:
    case T::BalanceAdjustment:
        moves.add(first, -sum);
        break;
    default:
        break;
    }
    return moves.settle(*store, stored);
}

bool TransactionLogic::switchAccountDeleted(const std::shared_ptr<Balance>& account, bool deleted,
                                            const std::function<bool(const Balance&)>& wanted,
                                            bool sendICloud, bool sendDelegate)
{
    if (!account)
        return true;
    // Test and set in one step, so that two registrations on the account cannot both retire or
    // restore it. The edit itself runs outside the lock: it writes rows (the provider's write
    // lock comes first) and reloads the account.
    {
        const std::lock_guard lock(account->sumMutex());
        if (account->isDeleted() == deleted || (wanted && !wanted(*account)))
            return true;
        account->setIsDeleted(deleted);
    }
    BaseProvider* store = provider();
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances != nullptr &&
        balances->editObject(account, false, SyncPtr(), false, sendICloud, sendDelegate))
        return true;
    // Put back unless another registration has switched it again meanwhile.
    const std::lock_guard lock(account->sumMutex());
    if (account->isDeleted() == deleted)
        account->setIsDeleted(!deleted);
    return false;
}

void TransactionLogic::sendBalanceDelegate()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    // The screens must not show a move the open transaction may still take back.
    store->afterCommit([this] {
        BaseProvider* current = provider();
        if (current == nullptr)
            return;
        if (auto* balances = current->logicFor<BalanceLogic, Balance>())
            balances->sendDelegate();
    });
}

double TransactionLogic::changeCashFlow(const std::shared_ptr<Balance>& account,
                                        const TransactionPtr& t)
{
    if (!account || !t || !t->transactionType())
        return 0;
    using T = TransactionType::Identifier;
    const double sum = t->sum();
    const bool firstIsCash = isCash(t->cashFlow());
    switch (t->transactionType()->identifier()) {
    case T::Income:
    case T::AssetSale:
    case T::Borrowing:
        return firstIsCash ? sum : -sum;
    case T::Expense:
    case T::AssetPurchase:
    case T::Repayment:
        return firstIsCash ? -sum : sum;
    case T::Transfer: {
        const QString key = account->primaryKey();
        const bool debt = isDebt(account);
        double change = 0;
        if (t->cashFlow() && t->cashFlow()->primaryKey() == key)
            change += debt ? sum : -sum;
        if (t->secondCashFlow() && t->secondCashFlow()->primaryKey() == key)
            change += debt ? -t->secondSum() : t->secondSum();
        return change;
    }
    case T::OpeningBalance:
    case T::BalanceAdjustment:
        return sum;
    default:
        return 0;
    }
}

} // namespace dorvask
