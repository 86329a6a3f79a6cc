#pragma once

#include <QtGlobal>

namespace dorvask {

// What the refresh of an open profile asks of the logics, on the profile's loading queue. Each
// is found by asking the provider for the logic of its entity class; a logic that does not
// answer one of these is skipped.

// The transaction logic's share.
class TransactionRefreshLogic
{
public:
    virtual ~TransactionRefreshLogic() = default;
    // The reminders are scheduled anew at the next recalculation.
    virtual void setNeedReloadNotification(bool need) = 0;
    // Removes the repeated occurrences of scheduled transactions that a daylight-saving shift
    // once produced. False when the repair did not finish; it is safe to run again.
    [[nodiscard]] virtual bool removeDuplicateTransactionSummerTime() = 0;
    // Registers the automatic transactions that are due; skipped while a run is going.
    virtual void registerAutomaticTransactions() = 0;
    // Recomputes the overdue transactions, reschedules the reminders and tells the observers.
    virtual void recalculateOverdueTransactionArray() = 0;
    // Live transactions of the user's types (not opening balances or adjustments); 0 when they
    // cannot be read. A day of use counts only with a real amount of data.
    [[nodiscard]] virtual qint64 getTransactionsCount() = 0;

protected:
    TransactionRefreshLogic() = default;
    TransactionRefreshLogic(const TransactionRefreshLogic&) = default;
    TransactionRefreshLogic& operator=(const TransactionRefreshLogic&) = default;
};

// The account logic's share.
class BalanceRefreshLogic
{
public:
    virtual ~BalanceRefreshLogic() = default;
    // Switches reconciliation off for every account that does not use it. False when the
    // change did not finish; it is safe to run again.
    [[nodiscard]] virtual bool offReconcilationForAllBalanceNotUseReconcilation() = 0;
    // Live accounts of the kind (0 cash, 1 credit card, 2 asset, 3 liability); 0 when they
    // cannot be read.
    [[nodiscard]] virtual int getStatisticBalanceCount(qint32 balanceType) = 0;

protected:
    BalanceRefreshLogic() = default;
    BalanceRefreshLogic(const BalanceRefreshLogic&) = default;
    BalanceRefreshLogic& operator=(const BalanceRefreshLogic&) = default;
};

// The statement-file logic's share.
class OfxFilesRefreshLogic
{
public:
    virtual ~OfxFilesRefreshLogic() = default;
    // Scans the documents folder for statement files, only while the memory of imported files
    // does not exist yet.
    virtual void firstLoadOfOfxFiles() = 0;

protected:
    OfxFilesRefreshLogic() = default;
    OfxFilesRefreshLogic(const OfxFilesRefreshLogic&) = default;
    OfxFilesRefreshLogic& operator=(const OfxFilesRefreshLogic&) = default;
};

} // namespace dorvask
