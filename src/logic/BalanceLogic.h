#pragma once

#include "foundation/WeakDelegate.h"
#include "logic/BalanceLogicDelegate.h"
#include "logic/BaseSyncLogic.h"
#include "model/BankError.h"
#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "model/ProfileServices.h"
#include "storage/CashAccountLists.h"
#include "storage/ProfileRefreshLogic.h"

#include <QDateTime>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QObject;

namespace dorvask {

class GroupedAccountSums;

class Balance;
class Categories;
class Currency;
class RequesPasswordBalance;
class SerialQueue;
class Transaction;
class TransactionLogic;

// The accounts of the open profile (table `balance`): cash (kind 0), credit cards (1), other
// assets (2) and other liabilities (3). Besides the rows it keeps the per-kind lists the screens
// read, the links between asset-side and liability-side accounts, the default categories, the
// opening-balance and adjustment transactions that follow an account's deleted state, the sums
// computed from the transactions, the status bits and the bank downloads.
//
// A balance is never read from storage: `balance`.`sum` is written for other readers only, and
// every account's sums are computed from its transactions on the sum queue after it is read.
//
// Writes: every save, delete, restore and reconciliation switch-off is one database transaction
// with its journal records; on failure the rows and memory are as before, nothing is journaled
// or sent, nobody is told and the caller gets false.
//
// Threads: the eight per-kind lists are guarded by the logic's list lock and read as sorted
// copies. The sum queue and the download queue compute off the main thread and publish what they
// found (sums, flags, links, default categories, the download error) on the main thread; the
// status queue works on a snapshot of those fields taken on the caller's thread. The delegate and
// the observers are told on the main thread only.
class BalanceLogic : public BaseSyncLogic,
                     public BalanceStatusLogic,
                     public BalanceRefreshLogic,
                     public CashAccountLists
{
public:
    using BalancePtr = std::shared_ptr<Balance>;
    using BalanceList = QList<BalancePtr>;
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = QList<TransactionPtr>;

    // The account and the opening transaction every new profile starts with.
    static constexpr char kSeedBalanceKey[] = "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
    static constexpr char kSeedOpeningTransactionKey[] = "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
    static constexpr char kSeedBalanceImage[] = "111";

    explicit BalanceLogic(BaseProvider& provider);
    // Drops what the three queues still hold and waits for the operation that runs.
    ~BalanceLogic() override;

    // Registers the maker under the name accounts give as their logic.
    static void registerLogic();

    // ---- Reading ------------------------------------------------------------------------

    using BaseSyncLogic::getObjectWithStatement;
    // The identity map's account unchanged when it holds the key; else a new account from the
    // row, its sums queued at once, entered into the identity map and its list when cash is set.
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    // Reads the row into the same object and queues its sums; the sums shown so far stay
    // valid meanwhile. No row, no change.
    void reloadObject(const KeyedObjectPtr& object) override;
    // The same, but the account is written only on the main thread: from another thread the
    // reload is queued there, ahead of any refresh the caller asks for afterwards.
    void reloadObjectOnMain(const KeyedObjectPtr& object);
    // Forgets the eight per-kind lists as well; they load again on their next read.
    void clearArrays() override;

    // Sorted by position; in the "all" lists the live part comes first, each part sorted alone.
    [[nodiscard]] BalanceList arrayCashAssets() override;
    [[nodiscard]] BalanceList arrayCashLiabilities() override;
    [[nodiscard]] BalanceList arrayAssets();
    [[nodiscard]] BalanceList arrayLiabilities();
    [[nodiscard]] BalanceList arrayDeletedCashAssets();
    [[nodiscard]] BalanceList arrayDeletedCashLiabilities();
    [[nodiscard]] BalanceList arrayDeletedAssets();
    [[nodiscard]] BalanceList arrayDeletedLiabilities();
    [[nodiscard]] BalanceList arrayAllCashAssets();
    [[nodiscard]] BalanceList arrayAllCashLiabilities();
    [[nodiscard]] BalanceList arrayAllAssets();
    [[nodiscard]] BalanceList arrayAllLiabilities();
    // The live list of the kind, or the "all" list with showDeletedRecords; empty for a kind
    // outside 0-3.
    [[nodiscard]] BalanceList getArrayByBalanceType(qint32 balanceType, bool showDeletedRecords);
    // isList: the live list; otherwise as the settings' showDeletedRecords says.
    [[nodiscard]] BalanceList getArrayByBalanceTypeIsList(qint32 balanceType, bool isList);

    // A transaction of any class, deleted or not, other than an opening balance or adjustment
    // names the account. True when that cannot be read.
    [[nodiscard]] bool checkForUse(const KeyedObjectPtr& object) override;
    // Rows of `balance`, deleted ones included.
    [[nodiscard]] int reportsCount() override;
    [[nodiscard]] int balanceItemCountType(qint32 balanceType, bool isList);
    [[nodiscard]] int getStatisticBalanceCount(qint32 balanceType) override;
    [[nodiscard]] int getStatisticDirectConnectBalanceCount(qint32 balanceType);

    // ---- Writing ------------------------------------------------------------------------

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // The row, its default categories and links and the journal record in one transaction; the
    // delegate is told whatever the switches.
    bool addObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                   bool perform, bool sendICloud) override;
    // The same as the full form below with the delegate told.
    bool editObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                    bool perform, bool sendICloud) override;
    // The row; for a deleted account its links emptied and its system transactions deleted, else
    // those restored; its default categories and links; the journal record; then the uncleared
    // transactions cleared when this edit switched reconciliation off. Nothing without a
    // provider.
    bool editObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                    bool perform, bool sendICloud, bool sendDelegate);
    // For good when unused and the profile was never synchronised, else softly (an edit with
    // isDeleted set).
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;
    // Undeletes the account with its system transactions and tells the transaction observers.
    [[nodiscard]] bool restoreObject(const BalancePtr& balance);
    // Stores the position alone, journaled as an edit.
    [[nodiscard]] bool editIndex(const BalancePtr& balance);

    // ---- Reordering (BalanceLogicOrder.cpp) ----------------------------------------------

    // Gives every account its place in the list (0, 1, 2, …) as its position and stores the
    // positions with a journal record each, as one change. False, with nothing stored or
    // journaled and every position in memory as it was, when the list holds a null account, an
    // account without a key or one account twice, or when a write fails (the database alert is
    // shown once). An empty list changes nothing and succeeds.
    [[nodiscard]] bool editIndexes(const BalanceList& balances);

    // The opening-balance and adjustment transactions of the account, journaled whatever
    // editSync says. They run inside the caller's transaction and tell no observer.
    [[nodiscard]] bool deleteSystemTransactions(const BalancePtr& balance, bool editSync,
                                                const SyncPtr& syncFromICloud, bool sendICloud);
    [[nodiscard]] bool restoreSystemTransactions(const BalancePtr& balance, bool editSync,
                                                 const SyncPtr& syncFromICloud, bool sendICloud);

    // Links with accounts of the other side (not journaled).
    void loadLinksArray(const BalancePtr& balance);
    // Read only, safe off the main thread, and the account is left as it is: the linked
    // accounts of the other side (live ones, deleted ones too with showDeletedRecords), by
    // position.
    [[nodiscard]] BalanceList readLinksArray(const BalancePtr& balance);
    [[nodiscard]] bool editLinksArray(const BalancePtr& balance);
    // Default income and expense categories, through the category logic.
    void loadCategoryLinks(const BalancePtr& balance);
    [[nodiscard]] bool editCategoryLinks(const BalancePtr& balance);

    // True exactly when an edit of the account turns reconciliation off (no stored row counts as
    // stored on).
    [[nodiscard]] bool needOffRecincile(const BalancePtr& balance);
    // Marks the account's open transactions cleared, journaled, and tells the transaction
    // observers once when any changed.
    [[nodiscard]] bool offReconcilation(const BalancePtr& balance);
    // Every account without reconciliation, deleted ones included, in one transaction.
    [[nodiscard]] bool offReconcilationForAllBalanceNotUseReconcilation() override;

    void checkContainsObject(const KeyedObjectPtr& object) override;
    void checkContainsDeletedObject(const BalancePtr& balance);
    void checkRemoveObject(const KeyedObjectPtr& object) override;

    // The seed account and its zero opening transaction, journaled 1 s after 1970 so that any
    // synchronised version wins over them.
    [[nodiscard]] bool fillNewDatabase() override;

    // ---- Sums and running balances ------------------------------------------------------

    // The account's balance from its registered and imported transactions; cleared ones only
    // with cleared. 0 for null.
    [[nodiscard]] double getSumForObject(const BalancePtr& balance, bool cleared);
    // The balance up to the transaction (its date, and with includeTransactions the rows of that
    // date stored up to it) or, without a transaction, before the date. 0 when the account or
    // both cuts are null.
    [[nodiscard]] double getSumForObject(const BalancePtr& balance,
                                         const TransactionPtr& beforeTransaction,
                                         const QDateTime& orDate, bool cleared,
                                         bool includeTransactions);
    [[nodiscard]] double getSumForObject(const BalancePtr& balance,
                                         const TransactionPtr& beforeTransaction);
    // Assets added and liabilities subtracted, each in its own currency; null accounts: the live
    // cash accounts and credit cards.
    [[nodiscard]] double getSumForDate(const QDateTime& date,
                                       const std::optional<BalanceList>& cashflowArray);
    // Queues the computation of the account's sums.
    void calcSum(const BalancePtr& balance);
    // Tells the delegate, on the main thread.
    void sendDelegate();
    // Running balances of a register sorted newest first, one per row in the rows' order,
    // computed on the caller's thread without touching the rows (which screens may be drawing).
    // A null row keeps its place with the value before it. Empty for a null account or no rows.
    [[nodiscard]] QList<double>
    runningBalancesForTransactionsInArray(const TransactionList& transactions,
                                          const BalancePtr& balance);
    // The same from the value below the last (oldest) row, for a run of a longer register; the
    // rows are only read.
    [[nodiscard]] static QList<double> runningBalancesFrom(double below,
                                                           const TransactionList& transactions,
                                                           const BalancePtr& balance);
    // Gives each row its value and marks it computed; main thread only. Rows without a value
    // and null rows are left alone.
    static void applyRunningBalances(const TransactionList& transactions,
                                     const QList<double>& balances);
    // Both of the above: computed on the caller's thread, set at once when that is the main
    // thread, else handed to the main thread by value.
    void setBalanceForTransactionsInArray(const TransactionList& transactions,
                                          const BalancePtr& balance);
    // Running balances of a list in any order, one sum-queue operation per transaction; each
    // value is set on the main thread, and a light refresh follows the last.
    void setBalanceForTransactionsInNotOrderArray(const TransactionList& transactions,
                                                  const BalancePtr& balance);

    [[nodiscard]] BalanceLogicDelegate* delegate() const;
    // Held weakly; main thread only.
    void setDelegate(BalanceLogicDelegate* delegate);

    // ---- Saving an account ---------------------------------------------------------------

    // Everything the account editor and the bank-connection settings hand over, stored as one
    // change. False, with nothing changed, for a null account, an empty name (after its alert),
    // a refused bank password or a failed write.
    [[nodiscard]] bool saveObject(const BalancePtr& balance, const QString& name,
                                  const QString& imageName, const QString& description,
                                  const std::shared_ptr<Currency>& currency, double sum,
                                  double limit, bool isNewItem,
                                  const QList<std::shared_ptr<Categories>>& incomeCategoryArray,
                                  const QList<std::shared_ptr<Categories>>& outcomeCategoryArray,
                                  bool useReconcile, bool useDirectConnect,
                                  const OfxBankInfo& ofxBankInfo, const OfxAccount& ofxAccount,
                                  const QDateTime& ofxUpdateFromDate);
    [[nodiscard]] bool addOpenBalanceTransaction(const BalancePtr& balance);
    [[nodiscard]] bool addBalanceAdjustmentTransactionIfNeed(const BalancePtr& balance,
                                                             double oldSum, double oldLimit);
    [[nodiscard]] bool editIndexOtherForAdd(const BalancePtr& balance);

    // ---- Status and direct-connect download ---------------------------------------------

    void calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                    std::function<void(qint32)> complition) override;
    // Downloads and imports one account's statements on the calling thread; the number of
    // transactions imported.
    [[nodiscard]] qint32 downloadOfxTransactionsForCashFlow(const BalancePtr& balance);
    // One account, or every direct-connect account when null; returns at once.
    void downloadOfxTransactionsForItem(const BalancePtr& balance);
    [[nodiscard]] BalanceList getArrayDirectConnect();
    [[nodiscard]] bool existUseDirectConnect();
    [[nodiscard]] bool isDirectConnectSupported();
    [[nodiscard]] static bool isDirectConnectSupportedCountry();
    // Null when the account has no transaction but system ones.
    [[nodiscard]] QDateTime getDateLastTransactions(const BalancePtr& balance);
    [[nodiscard]] bool checkTransactionIfContainsLastImported(const TransactionPtr& t);
    [[nodiscard]] TransactionList lastImportedArray() const;
    void setLastImportedArray(const std::optional<TransactionList>& transactions);
    [[nodiscard]] bool showLastImportedMode() const;
    void setShowLastImportedMode(bool mode);

    // The queues, for tests and for the screens that wait for them.
    [[nodiscard]] SerialQueue& getSumQueue();
    // The account totals kept beside the rows, which the sums start from.
    [[nodiscard]] GroupedAccountSums& groupedSums() { return *m_groupedSums; }
    [[nodiscard]] SerialQueue& statusQueue();
    [[nodiscard]] SerialQueue& directConnectQueue();

    // ---- Look-ups -----------------------------------------------------------------------

    [[nodiscard]] BalancePtr getLastObject();
    [[nodiscard]] BalancePtr
    substituteObjectForCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] BalancePtr getAnyObject();
    [[nodiscard]] BalancePtr getAnyObjectExeptObjct(const BalancePtr& balance);
    [[nodiscard]] BalancePtr getLastImportObject();
    [[nodiscard]] BalancePtr getLastTransferObjectWithObject(const BalancePtr& balance,
                                                             bool income);
    [[nodiscard]] BalancePtr searchBalanceLikeMEMO(const QStringList& words,
                                                   const BalancePtr& balance);
    [[nodiscard]] BalancePtr getCashFlowByOfxAccountId(const QString& ofxAccountId,
                                                       const QString& ofxBankId);

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;
    void fillArrayFromDatabase() override {}
    void setProvider(BaseProvider* provider) override;

private:
    // The transaction logic of the provider; null when none can be made.
    [[nodiscard]] TransactionLogic* transactionLogic() const;

    // -- store helpers
    using CategoryLinks =
        std::pair<QList<std::shared_ptr<Categories>>, QList<std::shared_ptr<Categories>>>;
    // Read only, safe on the sum queue: the default income and expense categories.
    [[nodiscard]] CategoryLinks readCategoryLinks(const BalancePtr& balance);
    // Looks up the logics a row resolves through, before any list lock is taken: the provider's
    // registry is locked before a logic's lists, never after.
    void findRowLogics();
    // Fills every field but the key and the sum from the statement's current row.
    void fillFromRow(Balance& balance, Statement& statement);
    // Makes the list of the kind from the table when it does not exist yet.
    void loadKindList(qint32 balanceType, bool deleted);
    [[nodiscard]] BalanceList sortedKindList(qint32 balanceType, bool deleted);
    // Writes the row with the statement given, then the links and default categories.
    [[nodiscard]] bool writeRow(const BalancePtr& balance, bool insert);
    // Runs the writes as one database transaction, joining the caller's. When it fails, undo puts
    // memory back at once and again after a caller's transaction rolled back; when it succeeds,
    // undo waits for a later rollback of the caller's transaction.
    [[nodiscard]] bool runStoreChange(const char* operation, const std::function<bool()>& writes,
                                      const std::function<void()>& undo);
    // Gives the account's system transactions the deleted state, each journaled, inside the
    // caller's transaction.
    [[nodiscard]] bool switchSystemTransactions(const BalancePtr& balance, bool deleted,
                                                const SyncPtr& syncFromICloud, bool sendICloud);
    // Clears the open transactions of the account inside the caller's transaction; counts them.
    [[nodiscard]] bool clearOpenTransactions(const BalancePtr& balance, int& changed);
    [[nodiscard]] bool isNeverSynchronised() const;
    // Empties the links of every account this logic holds: linked accounts hold each other, and
    // would otherwise outlive the profile.
    void releaseLinks();
    // Tells the transaction observers once the change is stored.
    void performTransactionsAfterCommit();
    void sendDelegateAfterCommit();

    std::atomic<EntityLogic*> m_currencyLogic{nullptr};

    // -- sum helpers
    // What one sum computation found, handed from the sum queue to the main thread.
    struct ComputedSums
    {
        double sum = 0;
        double clearedSum = 0;
        BalanceList links;
        CategoryLinks categories;
    };
    // On the sum queue: reads the sums, links and default categories and posts them. The key,
    // kind and reconciliation flag were read on the caller's thread.
    void runSumComputation(const BalancePtr& balance, const QString& key, qint32 kind,
                           bool useReconcile);
    // On the main thread: sets what the computation found, unless the sum was set meanwhile,
    // which starts it again.
    void publishSums(const BalancePtr& balance, const ComputedSums& computed);

    // -- save helpers

    // The writes of one save as one database transaction: the opening or adjustment transaction,
    // the positions of the other accounts of the kind and the account itself. putBack runs after
    // the rollback when any of it fails, also when a caller's transaction rolls back later.
    [[nodiscard]] bool storeSavedBalance(const BalancePtr& balance, bool isNewItem, double oldSum,
                                         double oldLimit, const std::function<void()>& putBack);
    // Queues the first download of an account that was just connected to its bank.
    void startFirstDirectConnectDownload(const BalancePtr& balance);

    // -- status helpers

    // Applies what a download found to the account, on the main thread: its error, its sums and
    // its status; then the delegate and the transaction observers are told.
    void publishDownloadResult(const BalancePtr& balance, const std::optional<BankError>& error,
                               double sum, double clearedSum);
    // The delegate hears how the last queued download ended: the one account that got
    // transactions, else the text. A finished download (ticket above 0) tells only when no
    // download was queued after it; an answer without download only when none is queued.
    void tellDownloadEnded(const BalancePtr& account, const char* textKey, qint64 ticket);
    // The ticket of the download queued last; main thread only.
    qint64 m_lastDownloadTicket = 0;
    // Hands the accounts without password to a new password queue, held until it is done.
    void startPasswordRequest(const BalanceList& accounts);
    // Lets go of the password queue; its open alert then answers nowhere.
    void dropPasswordRequest();

    // -- look-up helpers

    // The account of the first row the query yields, its columns those of `balance` in their
    // order; null when there is none or the query could not run.
    [[nodiscard]] BalancePtr firstBalanceOfQuery(const QByteArray& sql,
                                                 const std::function<void(sqlite3_stmt*)>& bind);
    // The live cash account or credit card of the newest transaction of the class that is not
    // an opening balance or adjustment.
    [[nodiscard]] BalancePtr lastCashAccountOfClass(qint32 classType);

    // Per-kind lists under listMutex(); an absent list has not been loaded.
    std::optional<BalanceList> m_arrays[4];
    std::optional<BalanceList> m_deletedArrays[4];

    WeakDelegate<BalanceLogicDelegate> m_delegate;

    mutable QRecursiveMutex m_lastImportedMutex;
    std::optional<TransactionList> m_lastImportedArray;
    std::atomic<bool> m_showLastImportedMode{false};
    // The password queue asking now, until it is done; main thread only.
    std::shared_ptr<RequesPasswordBalance> m_passwordRequest;

    // Context of the blocks posted to the main thread; its destruction drops them.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<SerialQueue> m_getSumQueue;
    // Every account's totals, read in one pass and kept while the rows stay as they were.
    std::shared_ptr<GroupedAccountSums> m_groupedSums;
    std::unique_ptr<SerialQueue> m_statusQueue;
    std::unique_ptr<SerialQueue> m_directConnectQueue;
};

} // namespace dorvask
