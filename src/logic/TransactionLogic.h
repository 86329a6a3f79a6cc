#pragma once

#include "logic/BaseSyncLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionFilter.h"
#include "storage/CachedStatement.h"
#include "storage/ProfileRefreshLogic.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Categories;
class LocalNotificationLogic;
class Ofx;
class OfxTransaction;
class TransactionLogicDelegate;
class SerialQueue;
class Transaction;
class TransactionType;

// One account's register read a page at a time: its places in display order, the moment
// (whole seconds) each row sorts by, the rows after which an asset's running balance starts
// again from nothing (its sales, ascending), the balance below the oldest row, and the
// first second of the period read.
struct AccountRegisterOrder
{
    QList<qint64> places;
    QList<qint64> moments;
    QList<qsizetype> restarts;
    double opening = 0;
    qint64 periodStart = 0;
};

// The first page of one account's register with its running balances, read without the rest
// of the order: `whole` when it holds every row of the register.
struct AccountRegisterHead
{
    QList<qint64> places;
    QList<std::shared_ptr<Transaction>> rows;
    QList<double> runningBalances;
    bool whole = false;
};

// The first places of a register of accounts in display order. `whole` when they are all its
// places; `share` is how many of the period's newest rows the register holds, which tells how
// the rest of its order is read fastest.
struct RegisterHead
{
    QList<qint64> places;
    bool whole = false;
    double share = 0;
};

// The transactions of the open profile (table `transactions`): the rows, their journal records
// and the side records that go with them (repetition rule, statement record, import-log record,
// attachments, reminders), the opening balance every account keeps first, the occurrences of
// planned and automatic series and the bill minder's lists.
//
// A scheduled transaction is stored once, as a template of class Planned or Automatic with a
// repetition rule whose date is the series start. A stored occurrence is a row carrying the
// template's key in planPrimaryKey and the series date in planDate: registered, or kept deleted
// so that the date is not offered again. An open date is a series date with no stored occurrence
// within six hours either side; the lists show unsaved occurrence objects for open dates.
//
// Writes: an add, edit or delete is one database transaction with its journal record, repetition
// rule and side records; on failure the rows and memory are as before, nothing is journaled or
// sent, the caller gets false and the storage alert shows once. Attachment files of a deleted
// transaction go only after the commit.
//
// Lists: the bill minder's period lists and dates are guarded by one recursive lock, periodMutex(),
// so building a list may file rows whose upkeep touches the same lists on the same thread. The
// flags and the overdue count are atomic. Every "now" is Clock::now().
class TransactionLogic : public BaseSyncLogic, public TransactionRefreshLogic
{
public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = QList<TransactionPtr>;

    // Tolerance between a series date and a stored occurrence's planDate, either side, inclusive.
    static constexpr qint64 kPlanDateTolerance = 21600;
    // The most series dates one statement tests.
    static constexpr int kMaxDatesPerStatement = 990;

    explicit TransactionLogic(BaseProvider& provider);
    ~TransactionLogic() override;

    // Registers the maker under the name transactions give as their logic.
    static void registerLogic();

    // ---- Store --------------------------------------------------------------------------

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    using BaseSyncLogic::getObjectWithStatement;
    bool addObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                   bool perform, bool sendICloud) override;
    bool editObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                    bool perform, bool sendICloud) override;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;
    // The identity map's object unchanged when it holds the key (whatever cash), else a new one
    // filled from the row; with cash it joins the identity map and the lists.
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    // Reads the row into the same object, then its attachment lists from disk. No row leaves the
    // object unchanged.
    void reloadObject(const KeyedObjectPtr& object) override;
    void clearArrays() override;

    // The row read without joining the identity map; null for an empty key or no row.
    [[nodiscard]] TransactionPtr getObjectFromBase(const QString& key);
    // The registered occurrence (class Registered) of the template stored within six hours of
    // the plan date.
    [[nodiscard]] TransactionPtr getRegisteredPlanObject(const QString& planPrimaryKey,
                                                         const QDateTime& date);
    // The first occurrence of that class within six hours of the plan date (joins the map).
    [[nodiscard]] TransactionPtr planTransactionsByPlanPrimaryKey(const QString& planPrimaryKey,
                                                                  const QDateTime& planDate,
                                                                  qint32 transactionClassType);
    // The account's adjustment of that key; null for an empty key.
    [[nodiscard]] TransactionPtr getObjectByBalanceAdjasmentPK(const QString& balanceAdjasmentPK,
                                                               const QString& balancePrimaryKey);
    // A working copy `t` (an editor's) becomes a stored row: it takes the row's key and is read
    // from it. The row is the registered occurrence of the template whose key and date `t`
    // carries, or the adjustment of `t`'s adjustment key on its first account. False, and `t`
    // unchanged, when there is no such row or `t` is the identity map's object of its key, which
    // keeps standing for its own row.
    [[nodiscard]] bool registeredPlanObject(const TransactionPtr& t);
    [[nodiscard]] bool objectByBalanceAdjasmentPK(const TransactionPtr& t);
    // The last row (in table order) that names the rule.
    [[nodiscard]] TransactionPtr getObjectByPeriodicity(const KeyedObjectPtr& periodicity);
    // The live rows of the class, newest first.
    [[nodiscard]] TransactionList getArrayOfType(qint32 transactionClassType);
    // The stored transaction a shown one stands for, or a made occurrence; null when none.
    [[nodiscard]] TransactionPtr existTransactionByTransaction(const TransactionPtr& t);
    [[nodiscard]] static TransactionList sortTransactionsByDateDesc(const TransactionList& list);
    // The occurrences of the template in the window (arrayChildPlanTransaction, not only overdue).
    [[nodiscard]] TransactionList getPlannedArray(const TransactionPtr& plan, const QDateTime& from,
                                                  const QDateTime& to);

    // Store and balance effect together (statement import, conduct). False when nothing was
    // stored.
    [[nodiscard]] bool addWithRegisteredObject(const TransactionPtr& t, bool perform);
    [[nodiscard]] bool editWithRegisteredObject(const TransactionPtr& t, bool wasRegistered,
                                                bool perform);
    [[nodiscard]] bool deleteWithUnregisteredObject(const TransactionPtr& t, bool perform);

    // Stores the image and sound attachments that came with a change from another store into
    // the transaction's folder, then reads both lists back from disk. False when one could not
    // be written.
    [[nodiscard]] bool writeAttachment(const TransactionPtr& t);

    // ---- Account amounts and the paid switch --------------------------------------------

    // The signed amount by which the transaction moves the account's balance, in the account's
    // currency; 0 for a null account or transaction.
    [[nodiscard]] static double transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                                         const TransactionPtr& t);
    // The same over the live accounts of the kind, each divided by its currency's rate (a
    // missing or unusable rate counts as 1).
    [[nodiscard]] double transactionSumForBalanceType(qint32 balanceType, const TransactionPtr& t);
    // Default-currency sum and count of the elements that are neither transfers nor system
    // transactions.
    [[nodiscard]] static double sumTransaction(const TransactionList& transactions);
    [[nodiscard]] static int countTransaction(const TransactionList& transactions);
    // The editor's paid button: turns the working transaction p (changed in place) from a planned
    // occurrence into a registered one and back; q is the transaction the editor was opened with.
    // True when p now stands for a stored transaction. Stores nothing.
    [[nodiscard]] bool paidTransaction(const TransactionPtr& p, const TransactionPtr& q);
    // Stores a cleared flag changed in a register, reloads the accounts the transaction names and
    // tells the observers. False when nothing was stored.
    [[nodiscard]] bool saveChangeCleared(const TransactionPtr& t);
    // Marks every open row of the accounts cleared, inside the caller's transaction, with the
    // rows, journal records and account totals exactly as an edit of each row in turn leaves
    // them; rows whose edit does more than that are edited in turn. `changed` counts the rows.
    [[nodiscard]] bool clearOpenRowsOfAccounts(const QStringList& accounts, int& changed);
    // The same, each row edited in turn.
    [[nodiscard]] bool clearOpenRowsOneByOne(const QStringList& accounts, int& changed);

    // ---- Opening balances and editor proposals -----------------------------------------

    [[nodiscard]] QDateTime openingTransactionDate(const std::shared_ptr<Balance>& account);
    [[nodiscard]] TransactionPtr openingTransaction(const std::shared_ptr<Balance>& account);
    // The earliest date of the account's other rows, less 10 s; null when it has none.
    [[nodiscard]] QDateTime firstTransactionDate(const std::shared_ptr<Balance>& account);
    [[nodiscard]] QDateTime minDateByTransaction(const TransactionPtr& t);
    [[nodiscard]] QDateTime maxDateByTransaction(const TransactionPtr& t);
    // Moves the opening transaction to 1 s before the first transaction date when it lies after
    // it. False when the move could not be stored.
    [[nodiscard]] bool checkDateOpeningTransaction(const std::shared_ptr<Balance>& account);
    // Keeps the opening balances of the transaction's accounts before it, adding a zero one for
    // a first account that has none. Runs inside the caller's transaction; false when a write
    // failed.
    [[nodiscard]] bool checkOpeningTransaction(const TransactionPtr& t);
    [[nodiscard]] std::shared_ptr<Categories>
    getLastTransactionCategory(const std::shared_ptr<TransactionType>& type);
    [[nodiscard]] std::shared_ptr<Balance> getLastTransactionCashFlow();
    [[nodiscard]] QDateTime getLastTransactionDate();

    // ---- Occurrences of one template ---------------------------------------------------

    // The series dates in the window before any test against stored occurrences.
    [[nodiscard]] QList<QDateTime>
    datePossibleRegisteredTransactionByPlan(const TransactionPtr& plan, const QDateTime& from,
                                            const QDateTime& to, bool onlyOverdue);
    // The open dates among them, in series order. Empty when the test could not be read.
    [[nodiscard]] QList<QDateTime> onlyPlanDateArray(const TransactionPtr& plan,
                                                     const QDateTime& from, const QDateTime& to,
                                                     bool onlyOverdue);
    // An occurrence object per open date, date ascending.
    [[nodiscard]] TransactionList arrayChildPlanTransaction(const TransactionPtr& plan,
                                                            const QDateTime& from,
                                                            const QDateTime& to, bool onlyOverdue);
    [[nodiscard]] static TransactionPtr childTransaction(const TransactionPtr& plan,
                                                         const QDateTime& date);
    [[nodiscard]] bool isPlannedTransactionExists(const QString& planPrimaryKey,
                                                  const QDateTime& date);
    [[nodiscard]] QDateTime nearestPlanChildDateFor(const TransactionPtr& plan);

    // ---- Selections over all templates --------------------------------------------------

    [[nodiscard]] static QString sqlForPlanOrOverdueTransactions(bool onlyOverdue, bool onlyAuto);
    [[nodiscard]] TransactionList
    arrayPlanOrOverdueTransaction(const QDateTime& from, const QDateTime& to, bool onlyOverdue);
    [[nodiscard]] TransactionList arrayPlannedTransaction(const QDateTime& from,
                                                          const QDateTime& to);
    [[nodiscard]] TransactionList getOverdueTransactionArrayFrom(const QDateTime& from,
                                                                 const QDateTime& to);
    [[nodiscard]] TransactionList arrayRegisteredTransaction(const QDateTime& from,
                                                             const QDateTime& to);

    // ---- Cached lists, overdue count, badge, reminders ---------------------------------

    // Date-ascending copies; empty while the period is not set (the first two).
    [[nodiscard]] TransactionList arrayRegisteredTransactionOfPeriod();
    [[nodiscard]] TransactionList arrayPlannedTransactionOfPeriod();
    // Also sets the overdue count and the badge and asks for the reminders.
    [[nodiscard]] TransactionList arrayAllOverdue();

    void recalculateOverdueTransactionsIfNeed(const TransactionPtr& t);
    void recalculateOverdueTransactionArray() override;
    void removeOverdueTransactions();
    void calcCountOverdueTransactionArray();
    [[nodiscard]] qint32 getOverdueTransactionArrayCount() const;
    [[nodiscard]] qint32 overdueTransactionsCount() const;
    void setOverdueTransactionsCount(qint32 count);
    void updateIconBundgeNumber();
    // Posts the reminder work to the reminder queue and returns.
    void reloadNotificationsIfNeed();
    [[nodiscard]] bool showRegisteredButton(const KeyedObjectPtr& object);

    [[nodiscard]] bool needReloadNotification() const;
    void setNeedReloadNotification(bool need) override;
    [[nodiscard]] bool needReloadBundgeNumberNotification() const;
    void setNeedReloadBundgeNumberNotification(bool need);
    // The serial queue "com.quodlin.dorvask" the reminder work runs on, one block at a time.
    [[nodiscard]] SerialQueue& qReloadNotification();

    // ---- Periods and list upkeep -------------------------------------------------------

    // False and nothing changes when both dates equal the current ones; otherwise replaces
    // them and drops all six lists.
    [[nodiscard]] bool setBillsPeriod(const QDateTime& begin, const QDateTime& end);
    [[nodiscard]] QDateTime beginBillsDate() const;
    [[nodiscard]] QDateTime endBillsDate() const;
    // Replaces the left panel's dates and drops its three lists; sets the bill minder's period
    // to the same dates while it has none.
    void setLeftPanelPeriod(const QDateTime& begin, const QDateTime& end);
    // Snapshots of the main lists inside the left panel's window, made on first request and not
    // kept up to date (but for overdue entries leaving the planned one); empty while a left-panel
    // date is missing. Registered newest first, overdue and planned oldest first.
    [[nodiscard]] TransactionList arrayRegisteredTransactionOfLeftPanelPeriod();
    [[nodiscard]] TransactionList arrayOverdueTransactionOfLeftPanelPeriod();
    [[nodiscard]] TransactionList arrayPlannedTransactionOfLeftPanelPeriod();
    // The elements dated within [min, max + the whole last day], in list order.
    [[nodiscard]] static TransactionList arrayFromArray(const TransactionList& list,
                                                        const QDateTime& d1, const QDateTime& d2);

    void checkContainsObject(const KeyedObjectPtr& object) override;
    void checkRemoveObject(const KeyedObjectPtr& object) override;
    void checkRemoveChildTransaction(const TransactionPtr& t);
    void checkRemoveObjectLite(const TransactionPtr& t);
    void removeOtherObjectWithEqualPrimaryKey(const TransactionPtr& t);
    void checkAddChildTransaction(const TransactionPtr& plan);
    [[nodiscard]] bool isPlannedTransactionExists(const TransactionPtr& t,
                                                  const TransactionList& list);
    [[nodiscard]] static bool onePlan(const TransactionPtr& a, const TransactionPtr& b);
    void reloadCategory(const std::shared_ptr<Categories>& category);

    // ---- Balance effects of registering ------------------------------

    // Moves the in-memory sums of the accounts the transaction touches, and retires or restores
    // a sold asset or paid-off liability (an account edit). Inside a caller's database
    // transaction the moves are undone when it rolls back. False when an account edit could not
    // be stored; then nothing moved.
    [[nodiscard]] bool registerTransaction(const TransactionPtr& t, bool sendICloud);
    [[nodiscard]] bool unregisterTransaction(const TransactionPtr& t, bool sendICloud);
    // -- effects: public
    // sendDelegate: the account screens are told once the change is stored.
    [[nodiscard]] bool registerTransaction(const TransactionPtr& t, bool sendICloud,
                                           bool sendDelegate);
    [[nodiscard]] bool unregisterTransaction(const TransactionPtr& t, bool sendICloud,
                                             bool sendDelegate);
    // Apply or take back the effect; the switches go to the account edits that retire or
    // restore an account. False when such an edit could not be stored; then nothing moved.
    [[nodiscard]] bool changeRegisteredBalance(const TransactionPtr& t, bool sendICloud,
                                               bool sendDelegate);
    [[nodiscard]] bool changeUnregisteredBalance(const TransactionPtr& t, bool sendICloud,
                                                 bool sendDelegate);
    // The signed change of the account caused by the transaction, as a statement reader works
    // back from a bank's closing balance; 0 for a null account or transaction.
    [[nodiscard]] static double changeCashFlow(const std::shared_ptr<Balance>& account,
                                               const TransactionPtr& t);

    // ---- Summer-time duplicate repair ---------------------------------

    // False when a statement failed or a copy could not be taken out; run again next time.
    [[nodiscard]] bool removeDuplicateTransactionSummerTime() override;
    // -- repair: public

    // ---- Automatic registration, conduct and rollback ---------------------

    // One run over the due automatic templates, unless one is going.
    void registerAutomaticTransactions() override;
    // Registers the template's open dates up to now, all in one database transaction: a failure
    // stores none of them and is told once. True when at least one was registered.
    [[nodiscard]] bool registerAutomaticTransaction(const TransactionPtr& plan, bool perform);
    [[nodiscard]] bool deleteRegisteredAutoTransactionAfterEndDate(const TransactionPtr& t);
    // Unregisters and deletes now (a template's occurrence is kept as a deleted row). False
    // when nothing was stored.
    [[nodiscard]] bool deleteRegisteredTransactionDirect(const TransactionPtr& t);
    // -- auto: public
    // One run over the due automatic templates on the caller's thread, marked as going while it
    // runs; it runs even when another run is going.
    void registerAutomaticTransactionsInBackground();
    // A run checks each account's opening balance once and tells the account screens once. With
    // true every occurrence is stored as a single add would store it, checks and all; tests
    // compare the two ways.
    static void setRegistersRowByRowForTesting(bool rowByRow);

    // Paying a planned occurrence. The prepare step turns the shown object into the registered
    // transaction at once, so a list can redraw it; the store step stores it with its balance
    // effect (false when nothing was stored: the object is then an occurrence again).
    // Objects that belong to no template are left alone.
    TransactionPtr prepareConductTransaction(const TransactionPtr& t);
    [[nodiscard]] bool conductTransactionAfterPrepare(const TransactionPtr& t);
    [[nodiscard]] bool conductTransaction(const TransactionPtr& t);
    // Taking a payment back. The store step answers the new object that stands for the planned
    // occurrence again; null when nothing was stored or t belongs to no template.
    TransactionPtr prepareRollbackTransaction(const TransactionPtr& t);
    [[nodiscard]] TransactionPtr rollbackTransactionAfterPrepare(const TransactionPtr& t);
    [[nodiscard]] TransactionPtr rollbackTransaction(const TransactionPtr& t);
    // The database transaction's rollback keeps its name beside the payment's.
    using BaseLogic::rollbackTransaction;

    // List actions: each keeps the object and runs on the main thread on a later turn,
    // unless this logic is gone by then.
    // Takes one occurrence's date without registering it.
    void deleteCurrentPlanTransaction(const TransactionPtr& t);
    // Deletes the series of the occurrence; an automatic series loses the registered
    // occurrences planned after now.
    void deleteAllPlanTransaction(const TransactionPtr& t);
    void deleteRegisteredTransaction(const TransactionPtr& t);

    // ---- Saving from the editor -------------------------------------------

    // Remembers the type, category and account for the next new transaction.
    void saveTransactionSettings(const TransactionPtr& t);
    // -- save: public
    // The editor's save. Checks the values on the caller's (main) thread; when one does not fit
    // its alert shows and the answer is false. Otherwise the save is posted to the loading queue
    // (one after the other with the automatic registration) and the answer is true at once; the
    // job keeps its own references, so the caller may let go of its variables. completion then
    // gets the stored transaction, or null when nothing could be stored, on the main thread,
    // unless context is destroyed first. False without an alert for a null transaction.
    [[nodiscard]] bool saveTransaction(const TransactionPtr& transaction,
                                       const TransactionEditorValues& values,
                                       const TransactionPtr& oldItem, QObject* context,
                                       std::function<void(TransactionPtr)> completion);
    // The checks of the save, first failure wins; shows its alert. Main thread.
    [[nodiscard]] bool checkDataBeforeSaving(const TransactionEditorValues& values);
    // The save itself, on the calling thread: one database transaction for the row, its
    // journal record, the balance effects and the series edits; list upkeep, observers,
    // attachment files and remembered choices only after the commit, then the due dates of a
    // saved automatic series. The stored transaction (the one given, the stored one it stands
    // for, or a new one after a series was closed); null when nothing was stored, with the
    // database alert shown once and memory as before.
    [[nodiscard]] TransactionPtr saveToBaseTransaction(const TransactionPtr& transaction,
                                                       const TransactionEditorValues& values,
                                                       const TransactionPtr& oldItem,
                                                       bool sendICloud);
    // Whether the editor values differ from the transaction in what the user can see; the type,
    // the balance-change flag, the registered/planned kind and the series' end date are not
    // compared.
    [[nodiscard]] static bool checkIsDataChangedTransaction(const TransactionPtr& t,
                                                            const TransactionEditorValues& values);
    // Writes the editor values into the transaction, amounts rounded to cents by banking
    // rounding; a repayment's sum is the total of its parts. Attachments are not touched.
    static void insertDataBeforeSaving(const TransactionPtr& t,
                                       const TransactionEditorValues& values);
    // Blanks what the transaction's type does not carry; on accounts that do not reconcile it
    // is cleared.
    static void clearDataBeforeSavingTransaction(const TransactionPtr& t);

    // ---- Search and statement-import look-ups -------------------------

    // The imported transaction of the statement line; null when none.
    [[nodiscard]] TransactionPtr getTransactionByOfxId(const QString& ofxId);
    // -- look-ups: public
    using OfxTransactionList = QList<std::shared_ptr<OfxTransaction>>;
    using CategoryList = QList<std::shared_ptr<Categories>>;

    // Search. A new search stops the one that runs and drops one that waits; only the latest
    // search's result reaches the delegate, on the main thread. Nothing for an empty text.
    void searchTransactions(const QString& text);
    // Stops the running search and drops the waiting ones; none of them delivers.
    void cancelSearch();
    // The search itself, on the calling thread: registered and imported rows that are not
    // deleted, whose memo holds the text or whose sum, second sum, interest, principal or extra
    // payment equals the number the text starts with, and the rows of the types, categories
    // (with their subcategories), accounts and payees whose texts hold it; each once, newest
    // first, equal dates by key. The text is matched literally. isCancelled is asked before
    // every row; nullopt once it says so, or for an empty text.
    [[nodiscard]] std::optional<TransactionList>
    searchTransactionsInBackground(const QString& text, const std::function<bool()>& isCancelled);
    // The number a search text starts with, read the way a C-locale decimal reader reads one:
    // leading blanks, a sign, digits, one point, an exponent; letters may follow. Nullopt when
    // the text starts with no digits or the value is not finite.
    [[nodiscard]] static std::optional<double> searchNumber(const QString& text);
    // The queue "StatusQueue" searches run on, one at a time.
    [[nodiscard]] SerialQueue& searchTransactionQueue();
    // Held weakly (read as null once a QObject delegate is gone); main thread only.
    [[nodiscard]] TransactionLogicDelegate* delegate() const;
    void setDelegate(TransactionLogicDelegate* delegate);

    // Statement import. A row is imported when it has a statement id (ofxId); opening balances
    // and adjustments are passed over by the look-ups by id.
    // The rows of the id on the account, prepared and bound; empty when it could not be
    // prepared.
    [[nodiscard]] Statement statementTransactionByOfxId(const QString& ofxId,
                                                        const QString& cashFlowPrimaryKey);
    [[nodiscard]] bool existTransactionByOfxId(const QString& ofxId,
                                               const QString& cashFlowPrimaryKey);
    [[nodiscard]] TransactionPtr getTransactionByOfxId(const QString& ofxId,
                                                       const QString& cashFlowPrimaryKey);
    // Imported rows of the income types (or of expense, asset purchase and repayment) with their
    // statement records, in table order; rows without a record are left out.
    [[nodiscard]] OfxTransactionList getOfxTransactionsArray(bool income);
    // The category's imported rows with their records, newest first.
    [[nodiscard]] OfxTransactionList getOfxTransactionsArrayByCategory(const QString& categoryKey);
    [[nodiscard]] qint64 ofxTransactionsArrayCountByCategory(const QString& categoryKey);
    // The category of the newest imported row in one of the two categories whose record has the
    // merchant code (or payee); null when there is none or its category is unknown.
    [[nodiscard]] std::shared_ptr<Categories>
    getLastCategoryByOfxTransactionsSIC(const QString& category1, const QString& category2,
                                        const QString& SIC);
    [[nodiscard]] std::shared_ptr<Categories>
    getLastCategoryByOfxTransactionsPAYEE(const QString& category1, const QString& category2,
                                          const QString& PAYEE);
    // The category of the newest imported row in one of the two that is still known.
    [[nodiscard]] std::shared_ptr<Categories>
    getLastCategoryByOfxTransactions(const QString& category1, const QString& category2);
    // The categories of the imported rows whose record has the line's merchant code, one entry
    // per row in table order, of the line's flow. Empty without a code.
    [[nodiscard]] CategoryList getCategoryArrayByOfxTransactionSIC(const OfxTransaction& line);
    // The categories of the imported rows whose record has the line's payee, each once in the
    // order first met, of the line's flow, among the candidates when any are given.
    [[nodiscard]] CategoryList
    getCategoryArrayByOfxTransactionPAYEE(const OfxTransaction& line,
                                          const CategoryList& candidates);
    // A new statement line's duplicate test: a stored row matches when its sum equals the amount
    // and its date lies from begin to end, both included.
    struct ConfirmationCondition
    {
        double amount = 0;
        QDateTime begin;
        QDateTime end;
    };
    static constexpr int kConditionsPerStatement = kMaxDatesPerStatement / 3;
    // The account's rows that are not deleted and match a condition, in runs of
    // kConditionsPerStatement conditions, each run in table order; a row matching conditions of
    // two runs is listed twice. Empty for no conditions (nothing is run) or a failed run.
    [[nodiscard]] OfxTransactionList
    getConfirmationTransactionsArrayForConditions(const QList<ConfirmationCondition>& conditions,
                                                  const std::shared_ptr<Balance>& account);
    [[nodiscard]] static OfxTransactionList
    loadConfirmationTransactions(const OfxTransactionList& lines);
    // Rows not deleted, of the user's types, naming the account as first or second account or
    // liability.
    [[nodiscard]] qint64 transactionsCountForBalance(const std::shared_ptr<Balance>& account);
    // Whether that count is above 0, without counting.
    [[nodiscard]] bool hasTransactionsForBalance(const std::shared_ptr<Balance>& account);
    // The date of the account's earliest imported row that is not deleted; null when none.
    [[nodiscard]] QDateTime
    getLastDateDCTransactionForCashFlow(const std::shared_ptr<Balance>& account);
    [[nodiscard]] TransactionPtr
    getTransactionByCheckNumber(const QString& checkNumber, double sum,
                                const std::shared_ptr<Balance>& account);
    // Adds the amount to the account's opening balance (stored journaled), then sets the
    // account's sums afresh from its rows. False when there is no opening balance or it could
    // not be stored.
    [[nodiscard]] bool updateOpenningTransactionForBalance(const std::shared_ptr<Balance>& account,
                                                           double sum);

    // ---- Queries ------------------------------------------------------

    // The filtered selection, newest first; limit 0 reads every row.
    [[nodiscard]] TransactionList getTransactionArrayOfTypes(const TransactionFilter& filter,
                                                             int limit = 0, int offset = 0);
    // -- queries: public

    // Account registers: registered and imported rows that name an account on any side, dated
    // from `from` to the end of `to`'s day (an invalid date leaves that side open), each row once,
    // newest first, their running balances marked to be computed again.
    [[nodiscard]] TransactionList
    getTransactionArrayByBalanceArray(const QList<std::shared_ptr<Balance>>& accounts,
                                      const QDateTime& from, const QDateTime& to);
    // The same register read a page at a time: the places (rowids) of its rows in the same
    // order, read in one statement per 247 accounts without building a row; nullopt when they
    // could not be read. The rows of any run of places then come from registerRowsAt(), in
    // that order, a place whose row is gone since being null.
    // `share` is what RegisterHead found, when the head was read first.
    [[nodiscard]] std::optional<QList<qint64>>
    registerOrder(const QList<std::shared_ptr<Balance>>& accounts, const QDateTime& from,
                  const QDateTime& to, double share = 0);
    [[nodiscard]] std::optional<QList<qint64>>
    registerOrderOfAccountKinds(const QList<qint32>& kinds, const QDateTime& from,
                                const QDateTime& to, double share = 0);
    // The first `count` places of the same order (all of them when the register holds fewer),
    // found by reading the period's rows newest first and stopping there; nullopt when that is
    // not quicker than the whole order (the accounts' rows are rare among the period's newest,
    // or the period is open), or on failure.
    [[nodiscard]] std::optional<RegisterHead>
    registerHead(const QList<std::shared_ptr<Balance>>& accounts, const QDateTime& from,
                 const QDateTime& to, qsizetype count);
    [[nodiscard]] std::optional<RegisterHead> registerHeadOfAccountKinds(const QList<qint32>& kinds,
                                                                         const QDateTime& from,
                                                                         const QDateTime& to,
                                                                         qsizetype count);
    [[nodiscard]] TransactionList registerRowsAt(const QList<qint64>& places);
    // One account's register read a page at a time (see AccountRegisterOrder).
    [[nodiscard]] std::optional<AccountRegisterOrder>
    accountRegisterOrder(const std::shared_ptr<Balance>& account, const QDateTime& from,
                         const QDateTime& to);
    // Its first `count` rows with their running balances, the balance of the row below them
    // taken from the account's kept totals less the rows after it; nullopt for an asset, whose
    // balance restarts at its sales, and on failure.
    [[nodiscard]] std::optional<AccountRegisterHead>
    accountRegisterHead(const std::shared_ptr<Balance>& account, const QDateTime& from,
                        const QDateTime& to, qsizetype count);
    // The running balance just below the row at `row` of the order: what the rows below it add
    // up to, back to the nearest restart or on top of the opening balance, in one statement;
    // nullopt when it could not be read. Each row counts as transactionSumForBalance() has it.
    [[nodiscard]] std::optional<double>
    accountRegisterBalanceBelow(const std::shared_ptr<Balance>& account,
                                const AccountRegisterOrder& order, qsizetype row);
    // The same over the live accounts of every kind, of the asset kinds (cash, other assets), of
    // the liability kinds (credit cards, other liabilities), of one kind, and of one account.
    [[nodiscard]] TransactionList getAllTransactionArrayForBalanceFrom(const QDateTime& from,
                                                                       const QDateTime& to);
    [[nodiscard]] TransactionList getAllAssetsFrom(const QDateTime& from, const QDateTime& to);
    [[nodiscard]] TransactionList getAllLiabilitiesFrom(const QDateTime& from, const QDateTime& to);
    [[nodiscard]] TransactionList getAllTransactionArrayByBalanceType(qint32 balanceType,
                                                                      const QDateTime& from,
                                                                      const QDateTime& to);
    [[nodiscard]] TransactionList
    getTransactionArrayByBalance(const std::shared_ptr<Balance>& account, const QDateTime& from,
                                 const QDateTime& to);

    // Live rows of the classes dated from `from` to the end of `to`'s day, newest first; opening
    // balances and adjustments only with showSystemTransactions. No classes: every class.
    [[nodiscard]] TransactionList getTransactionArrayOfType(qint32 transactionClassType,
                                                            const QDateTime& from,
                                                            const QDateTime& to,
                                                            bool showSystemTransactions = false);
    [[nodiscard]] TransactionList getTransactionArrayOfTypes(const QList<qint32>& classes,
                                                             const QDateTime& from,
                                                             const QDateTime& to,
                                                             bool showSystemTransactions = false);
    // Narrowed to the transaction class (ClassType) with that key.
    [[nodiscard]] TransactionList getTransactionArrayOfTypes(const QList<qint32>& classes,
                                                             const QDateTime& from,
                                                             const QDateTime& to,
                                                             bool showSystemTransactions,
                                                             const QString& classTypeKey);
    // The prepared, bound statement of that selection, for callers that step it themselves;
    // empty when it could not be prepared.
    [[nodiscard]] Statement statementTransactionArrayOfTypes(const QList<qint32>& classes,
                                                             const QDateTime& from,
                                                             const QDateTime& to,
                                                             bool showSystemTransactions);

    // The filtered selection as a prepared, bound statement: all columns ordered by date, then
    // row id, or the row count with onlyCount. limit 0 reads every row.
    [[nodiscard]] Statement statementTransactionArrayOfTypes(const TransactionFilter& filter,
                                                             int limit, int offset, bool onlyCount);
    static constexpr int kExportPageSize = 1000;
    // Hands the filtered selection to the reader page by page (pages of kExportPageSize rows,
    // each newest first and without their rules, then a final empty page with last set), or in
    // one call with last set when small. A page that cannot be read ends it: the reader gets an
    // empty page with last and error set, and the answer is false. Once isStopped answers true
    // no further page is read nor the reader called again; the answer then is false too.
    [[nodiscard]] bool transactionArrayOfTypes(
        const TransactionFilter& filter,
        const std::function<void(const TransactionList& page, bool last, bool error)>& reader,
        const std::function<bool()>& isStopped = {});

    // The category's registered and imported rows of the period and the open occurrences of its
    // planned and automatic templates that fall into it, of the types of the category's flow,
    // newest first.
    [[nodiscard]] TransactionList getTransactionArrayByCategory(const QString& categoryKey,
                                                                bool isIncomeCategory,
                                                                const QDateTime& from,
                                                                const QDateTime& to,
                                                                bool showSystemTransactions = true);
    // Live rows of any class in the report provider's period (its end excluded), without
    // opening balances and adjustments, newest first. Empty while no period is chosen.
    [[nodiscard]] TransactionList getTransactionArrayForReport();

    // Counts for the usage statistics; 0 when they cannot be read.
    // Live rows of the user's types (not opening balances or adjustments), any class.
    [[nodiscard]] qint64 getTransactionsCount() override;
    // Registered rows, deleted ones included, dated within [from, to] when both are given.
    [[nodiscard]] qint64 getStatisticRegisteredTransactionsCountFrom(const QDateTime& from,
                                                                     const QDateTime& to);
    // Imported rows, deleted ones included, dated within [from, to] when both are given.
    [[nodiscard]] qint64 getStatisticImportedTransactionsCountFrom(const QDateTime& from,
                                                                   const QDateTime& to);
    // Automatic and planned templates, deleted ones included.
    [[nodiscard]] qint64 getStatisticAutomaticTransactionsCount();
    [[nodiscard]] qint64 getStatisticPlannedTransactionsCount();
    // Live imported rows of the user's types on the account, dated within [from, to].
    [[nodiscard]] qint64
    transactionsImportedCountForBalance(const std::shared_ptr<Balance>& account,
                                        const QDateTime& from, const QDateTime& to);

    // ---- Incoming changes ----------------------------------------------------------------

    // Stores the incoming version `transaction` (null for a delete) over the local `exist` it
    // stands for (null when there is none; it may carry another key), with `sync` as the
    // journal record, in one database transaction: the local effect taken back, the local row
    // re-keyed, the incoming effect and attachments applied, then the lists, the category and
    // the accounts brought up to date. Transport calls and attachment file removals follow
    // the commit. False when nothing was stored; then everything is as it was.
    [[nodiscard]] bool writeSyncObject(const TransactionPtr& transaction,
                                       const TransactionPtr& exist, const SyncPtr& sync,
                                       SyncLogic* syncLogic, bool sendiCloud);
    // Gives the stored row keyed oldKey the key newKey and moves its stored occurrences along.
    // False when a statement failed (inside a caller's transaction that then rolls back).
    [[nodiscard]] bool replaceTransaction(const QString& oldKey, const QString& newKey);
    // Reloads the attachment lists of the known transaction with that key from disk.
    void reloadObjectData(const QString& primaryKey);
    // Steps a statement that selects `transactions`.* over every row, for a report that shows
    // years of rows and lets them go: rows in memory as they are, the others built without
    // joining the identity map, each key resolved once, each rule read when first asked for.
    // False when a step failed or the stop (asked every few hundred rows) answered true.
    [[nodiscard]] bool readReportRows(Statement& statement, TransactionList& rows,
                                      const std::function<bool()>& stop = {});
    // -- incoming: public

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

    // Guards the six period lists and the four period dates. It is the logic's list lock: the
    // lists are built from rows whose filing takes that lock, so one lock keeps the order.
    [[nodiscard]] QRecursiveMutex& periodMutex() const { return listMutex(); }

private:
    // The entities a reader of many rows has resolved, by the stored key's text.
    class RowReferences;
    // Fills `t` from the statement's current row (the fixed `SELECT *` order). With `references`
    // each key is resolved once per read.
    void fillFromRow(Transaction& t, Statement& statement, RowReferences* references = nullptr);
    // The reminder logic of the provider; null when none can be made.
    [[nodiscard]] LocalNotificationLogic* localNotificationLogic() const;

    // Upkeep helpers on one list, all under periodMutex().
    static void removeRegisteredObjectFromPlan(const TransactionPtr& t, TransactionList& list);
    void removeRegisteredObjectFromPlanArray(const TransactionPtr& t);
    static void removeChildPlanObjectFromPlan(const TransactionPtr& t, TransactionList& list);
    void removeChildPlanObjectFromPlanArray(const TransactionPtr& t);
    static void removeEqualObject(const TransactionPtr& t, TransactionList& list);

    // -- store helpers
    // Looks up the logics a row's keys resolve through, before any list lock is taken: the
    // provider's registry is locked before a logic's lists, never after.
    void findRowLogics();
    enum RowLogicIndex
    {
        TypeRowLogic = 0,
        AccountRowLogic,
        CategoryRowLogic,
        ClassRowLogic,
        PayeeRowLogic,
        RuleRowLogic,
        kRowLogicCount
    };
    [[nodiscard]] EntityLogic* rowLogic(int index) const;
    // The stored fields of the row with the key, read into a new object that joins nothing;
    // null without a row.
    [[nodiscard]] TransactionPtr storedCopy(const QString& key);
    // `t` takes the key of `found` and is read from its row; see registeredPlanObject().
    [[nodiscard]] bool becomeStoredRow(const TransactionPtr& t, const TransactionPtr& found);
    // Stores the repetition rule, then writes the row with the statement given.
    [[nodiscard]] bool writeRow(const KeyedObjectPtr& object, const char* sql,
                                BaseProvider::WriteKind kind);
    // Runs a change as one database transaction. Nested changes of this logic on the same thread
    // join the outermost one; when it fails, every undo they registered runs, latest first.
    [[nodiscard]] bool runChange(const char* operation, const std::function<bool()>& writes);
    void addUndo(std::function<void()> undo);
    // Marks the class the default when it has a row and is not the default yet.
    [[nodiscard]] bool updateDefaultClassIfNeed(const TransactionPtr& t);
    // Deletes the statement record and the import-log record that go with the transaction.
    [[nodiscard]] bool deleteImportRecords(const TransactionPtr& t);
    // Adds the zero opening balance of an account that has none, journaled at the earliest
    // moment. True when there was nothing to add.
    [[nodiscard]] bool addZeroOpeningTransaction(const std::shared_ptr<Balance>& account);

    std::atomic<EntityLogic*> m_rowLogics[kRowLogicCount];

    // The look-ups by statement id, asked once per line of every statement read: kept prepared.
    CachedStatement m_rowByOfxId;
    CachedStatement m_rowByOfxIdInAccount;
    // Every add writes a row and asks for its accounts' opening balances: kept prepared.
    CachedStatement m_insertRow;
    CachedStatement m_openingDate;

    // -- effects helpers
    // Retires (deleted) or restores the account through the account logic, unless its deleted
    // flag already says so or `wanted` says no when asked under the account's lock. False only
    // when the edit could not be stored.
    [[nodiscard]] bool switchAccountDeleted(const std::shared_ptr<Balance>& account, bool deleted,
                                            const std::function<bool(const Balance&)>& wanted,
                                            bool sendICloud, bool sendDelegate);
    // Tells the account screens once the open change, if any, is stored.
    void sendBalanceDelegate();

    // -- repair helpers
    // Deletes the plain copies among the template's doubled occurrences up to now, counting them
    // in `removed`. False when a statement failed or a copy could not be taken out.
    [[nodiscard]] bool removeDuplicatesOfPlan(const TransactionPtr& plan, const QDateTime& now,
                                              int& removed);
    // The copy's balance effect taken back and its row deleted, as one database transaction.
    [[nodiscard]] bool removeDuplicateCopy(const TransactionPtr& plan, const TransactionPtr& copy);

    // -- auto helpers
    // Registers one open date of the automatic template, inside the caller's change. False when
    // it could not be stored.
    [[nodiscard]] bool registerAutomaticOccurrence(const TransactionPtr& plan,
                                                   const QDateTime& date, bool sendDelegate);
    // Every open date of the template up to now, inside the caller's change (and only there: the
    // dates are read under its write lock). Nullopt when one could not be stored (the caller's
    // change then stores none); else whether any was.
    [[nodiscard]] std::optional<bool> registerDueDates(const TransactionPtr& plan);
    // Logs the failed run and shows the database error alert, once.
    void reportFailedRegistration();
    // Tells the account screens (after the commit of an open transaction).
    void performBalanceLogic();
    struct MainContextDeleter
    {
        void operator()(QObject* context) const;
    };
    [[nodiscard]] static QObject* makeMainContext();
    // Context of the list actions queued on the main thread; its end drops those still
    // waiting.
    std::unique_ptr<QObject, MainContextDeleter> m_autoMainContext{makeMainContext()};

    // -- save helpers
    // What the save does with a series, by needCloseAfterCheckTransaction().
    enum SaveSeries : qint32
    {
        SaveNormally = 0,
        SaveAfterClosingSeries = 1,
        SaveSeriesEndDateOnly = 2,
    };
    // The steps below run inside the save's database transaction; nullopt when a write failed.
    // Whether the stored row is edited (true) or a row added; may replace t by the stored object.
    [[nodiscard]] std::optional<bool> checkEditingValue(bool isEditing, TransactionPtr& t,
                                                        TransactionPtr& oldItem, bool sendICloud);
    [[nodiscard]] std::optional<qint32>
    needCloseAfterCheckTransaction(bool edit, TransactionPtr& t, TransactionPtr& oldItem,
                                   bool changed, const QDateTime& date, bool sendICloud);
    [[nodiscard]] bool registerTransactionAndSaveSettigns(const TransactionPtr& t, bool editing,
                                                          bool sendICloud);
    // The template the occurrence belongs to; null for none.
    [[nodiscard]] TransactionPtr saveTemplateOf(const TransactionPtr& t);
    // Whether the row of the key exists; nullopt when it could not be read.
    [[nodiscard]] std::optional<bool> transactionRowExists(const QString& key);
    // Ends the series' own rule at end, put back should the save roll back.
    void setSeriesEndDate(const TransactionPtr& series, const QDateTime& end);

    // -- look-ups helpers
    // The search's queue, generation counter, delegate and main-thread context, made on first
    // use. Its end drops the waiting searches, stops the running one and waits for it.
    struct SearchState;
    struct SearchStateDeleter
    {
        void operator()(SearchState* state) const;
    };
    [[nodiscard]] SearchState& searchState();
    // Stops a running search and drops waiting ones: a search reads the lists and rows the
    // logic is about to let go.
    void stopSearch();
    mutable QMutex m_searchStateMutex;
    std::unique_ptr<SearchState, SearchStateDeleter> m_searchState;
    // The statement record of the id through the statement logic; null when it has none or no
    // such logic is registered.
    [[nodiscard]] std::shared_ptr<Ofx> ofxRecord(const QString& ofxId);
    // Maps every row of the statement, keeping those with a statement record.
    [[nodiscard]] OfxTransactionList readOfxTransactions(Statement& statement);
    [[nodiscard]] std::shared_ptr<Categories> categoryOfKey(const QString& key);
    // The category keys of the imported rows matching the condition (which may end in an order),
    // the values bound in order; limit 0 reads all.
    [[nodiscard]] QStringList importedCategoryKeys(const QByteArray& condition,
                                                   const QStringList& values, int limit);
    [[nodiscard]] std::shared_ptr<Categories> lastCategoryOfRecordField(const QString& category1,
                                                                        const QString& category2,
                                                                        const char* field,
                                                                        const QString& value);

    // -- queries helpers
    // Steps the statement over every row, mapping each (joining the identity map and the lists
    // with cash). False when it is empty or a step failed; `rows` then holds what was read.
    // A stop that answers true before a step ends the read there, answering false.
    [[nodiscard]] bool readTransactions(Statement& statement, bool cash, TransactionList& rows,
                                        const std::function<bool()>& stop = {});
    // A register row with its place in the table (its rowid), which orders rows of one moment.
    struct RegisterRow
    {
        TransactionPtr t;
        qint64 saved = 0;
    };
    // readTransactions() with cash for a statement that selects `transactions`.*, then its
    // rowid. Each new row's rule is read when first asked for.
    [[nodiscard]] bool readRegisterRows(Statement& statement, QList<RegisterRow>& rows,
                                        const std::function<bool()>& stop = {});
    // An account register's order: newest first, rows of one moment newest saved first (the
    // reverse of the order the sums count them in), then by key. Null entries dropped.
    [[nodiscard]] static TransactionList orderRegisterRows(QList<RegisterRow> rows);
    // The filtered rows of one page, newest first; false when they could not be read.
    [[nodiscard]] bool readFilteredPage(const TransactionFilter& filter, int limit, int offset,
                                        bool cash, TransactionList& rows);
    [[nodiscard]] TransactionList transactionsOfAccountKinds(const QList<qint32>& kinds,
                                                             const QDateTime& from,
                                                             const QDateTime& to);

    // -- incoming helpers
    // The lists, the template's occurrences, the category and the accounts brought up to date
    // after an incoming transaction was committed; `local` is the local version it replaced.
    void refreshAfterIncoming(const TransactionPtr& transaction, const TransactionPtr& local,
                              bool deleting);
    // Puts `live` wherever the lists hold the very object `incoming`, leaving the rest as it is.
    void listLiveInsteadOf(const TransactionPtr& incoming, const TransactionPtr& live);

    // -- list helpers
    // Losing the provider first waits for a reminder block that is running: it may hold the
    // reminder logic, which the provider lets go next.
    void setProvider(BaseProvider* provider) override;
    // By date, equal dates by key ascending either way; null entries dropped.
    [[nodiscard]] static TransactionList sortTransactionsByDate(const TransactionList& list,
                                                                bool ascending);
    // Appends unless this very object is there, after removing every entry with its key.
    static void addTransactionIfNeed(TransactionList& list, const TransactionPtr& t);
    // The left panel's snapshot of the whole list `whole` (asked outside the period lock), made
    // on first request from the entries inside its window, in the whole list's order or newest
    // first; empty while a left-panel date is missing.
    [[nodiscard]] TransactionList
    leftPanelList(std::optional<TransactionList> TransactionLogic::*snapshot,
                  TransactionList (TransactionLogic::*whole)(), bool newestFirst);
    // Within the bill minder's period, up to the end of its last day; never while it is unset.
    [[nodiscard]] bool isInBillsWindow(const QDateTime& date) const;

    QDateTime m_beginBillsDate;
    QDateTime m_endBillsDate;
    QDateTime m_beginLeftPanelDate;
    QDateTime m_endLeftPanelDate;
    // An absent list has not been built; upkeep leaves it alone and the next request builds it.
    std::optional<TransactionList> m_arrayAllOverdue;
    std::optional<TransactionList> m_arrayPlannedOfPeriod;
    std::optional<TransactionList> m_arrayRegisteredOfPeriod;
    std::optional<TransactionList> m_arrayOverdueOfLeftPanelPeriod;
    std::optional<TransactionList> m_arrayPlannedOfLeftPanelPeriod;
    std::optional<TransactionList> m_arrayRegisteredOfLeftPanelPeriod;

    std::atomic<bool> m_runRegisterAuto{false};
    std::atomic<bool> m_runRecalculateTransactions{false};
    std::atomic<qint32> m_overdueTransactionsCount{0};
    std::atomic<bool> m_needReloadNotification{true};
    std::atomic<bool> m_needReloadBundgeNumberNotification{false};
    std::unique_ptr<SerialQueue> m_qReloadNotification;
};

} // namespace dorvask
