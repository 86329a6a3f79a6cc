#pragma once

#include "logic/BaseSyncLogic.h"
#include "logic/TransactionFilter.h"
#include "storage/ProfileRefreshLogic.h"

#include <QDateTime>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Categories;
class LocalNotificationLogic;
class SerialQueue;
class Transaction;
class TransactionType;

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
    // Takes the key of the registered occurrence of the template whose key and date `t` carries,
    // then reads that row into `t`.
    void registeredPlanObject(const TransactionPtr& t);
    [[nodiscard]] TransactionPtr getObjectByBalanceAdjasmentPK(const QString& balanceAdjasmentPK,
                                                               const QString& balancePrimaryKey);
    void objectByBalanceAdjasmentPK(const TransactionPtr& t);
    // The last row that names the rule.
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
    void setLeftPanelPeriod(const QDateTime& begin, const QDateTime& end);
    // Snapshots built on first request; empty while a left-panel date is missing.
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

    // ---- Balance effects of registering (effects helper) ------------------------------

    // Moves the in-memory sums of the accounts the transaction touches, and retires or restores
    // a sold asset or paid-off liability (an account edit). Inside a caller's database
    // transaction the moves are undone when it rolls back. False when an account edit could not
    // be stored; then nothing moved.
    [[nodiscard]] bool registerTransaction(const TransactionPtr& t, bool sendICloud);
    [[nodiscard]] bool unregisterTransaction(const TransactionPtr& t, bool sendICloud);
    // -- effects: public

    // ---- Summer-time duplicate repair (effects helper) ---------------------------------

    // False when a statement failed or a copy could not be taken out; run again next time.
    [[nodiscard]] bool removeDuplicateTransactionSummerTime() override;
    // -- repair: public

    // ---- Automatic registration, conduct and rollback (auto helper) ---------------------

    // One run over the due automatic templates, unless one is going.
    void registerAutomaticTransactions() override;
    // Registers the template's open dates up to now. True when at least one was registered.
    [[nodiscard]] bool registerAutomaticTransaction(const TransactionPtr& plan, bool perform);
    [[nodiscard]] bool deleteRegisteredAutoTransactionAfterEndDate(const TransactionPtr& t);
    // Unregisters and deletes now (a template's occurrence is kept as a deleted row). False
    // when nothing was stored.
    [[nodiscard]] bool deleteRegisteredTransactionDirect(const TransactionPtr& t);
    // -- auto: public

    // ---- Saving from the editor (save helper) -------------------------------------------

    // Remembers the type, category and account for the next new transaction.
    void saveTransactionSettings(const TransactionPtr& t);
    // -- save: public

    // ---- Search and statement-import look-ups (look-ups helper) -------------------------

    // The imported transaction of the statement line; null when none.
    [[nodiscard]] TransactionPtr getTransactionByOfxId(const QString& ofxId);
    // -- look-ups: public

    // ---- Queries (queries helper) ------------------------------------------------------

    // The filtered selection, newest first; limit 0 reads every row.
    [[nodiscard]] TransactionList getTransactionArrayOfTypes(const TransactionFilter& filter,
                                                             int limit = 0, int offset = 0);
    // -- queries: public

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

    // Guards the six period lists and the four period dates. It is the logic's list lock: the
    // lists are built from rows whose filing takes that lock, so one lock keeps the order.
    [[nodiscard]] QRecursiveMutex& periodMutex() const { return listMutex(); }

private:
    // Fills `t` from the statement's current row (the fixed `SELECT *` order).
    void fillFromRow(Transaction& t, Statement& statement);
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

    // -- effects helpers

    // -- repair helpers

    // -- auto helpers

    // -- save helpers

    // -- look-ups helpers

    // -- queries helpers

    // -- list helpers
    // Losing the provider first waits for a reminder block that is running: it may hold the
    // reminder logic, which the provider lets go next.
    void setProvider(BaseProvider* provider) override;
    // By date, equal dates by key ascending either way; null entries dropped.
    [[nodiscard]] static TransactionList sortTransactionsByDate(const TransactionList& list,
                                                                bool ascending);
    // Appends unless this very object is there, after removing every entry with its key.
    static void addTransactionIfNeed(TransactionList& list, const TransactionPtr& t);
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
