#pragma once

#include "foundation/KeyedObject.h"
#include "model/ProfileServices.h"
#include "storage/Statement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
struct sqlite3;

namespace dorvask {

class Currency;
class Formatters;
class IdentityMap;
class LogicObject;
class SerialQueue;
class SettingsHandler;
class TransactionType;

// Owns one SQLite connection and is every other part's only road to the data: statements with
// the program's rules for result codes, transactions, the identity map (one live object per
// primary key while anything holds it; see IdentityMap), the registry of logic objects (one per
// entity class) and the loading queue.
//
// Result codes: SQLITE_BUSY, SQLITE_LOCKED and SQLITE_CORRUPT reach the caller unchanged, and
// each shows the database error alert. The alert names the cause where SQLite or the file
// system gave one (disk full, read-only, damaged, locked); failures while it is on screen are
// folded into it, and the next failure after the user closed it shows it again. Corruption
// also hands the database to this provider's own `repearedDatabase` on the main thread.
//
// Writes: a statement that changes the database steps under the provider's write lock, the
// same lock a transaction holds from begin to commit, so no other thread's write lands inside
// someone else's transaction. Reads on other threads go on meanwhile and see the open
// transaction's rows, as they share the connection.
//
// Services of the open profile: entities ask it for the default currency and icon pictures,
// and everything else for the profile's settings store and formatters. The base has none of
// them; the open profile's provider answers its own.
//
// Made, used and destroyed on any thread, except that the destructor must run on the main
// thread once an application object exists: it cancels the provider's queued main-thread work.
class BaseProvider : public ProfileServices
{
public:
    enum class WriteKind
    {
        Update,
        Insert,
        Delete
    };

    BaseProvider();
    ~BaseProvider() override;
    BaseProvider(const BaseProvider&) = delete;
    BaseProvider& operator=(const BaseProvider&) = delete;

    // Null in the base.
    std::shared_ptr<Currency> defaultCurrency() override;
    // A null image in the base.
    QImage getImageByName(const QString& name) override;
    // The settings store's transaction type; null without a store.
    std::shared_ptr<TransactionType> lastTransactionType() override;
    // The registered logics of accounts, categories and bank-reported balances, when they give
    // those answers.
    BalanceStatusLogic* balanceStatusLogic() override;
    CategoryTreeLogic* categoryTreeLogic() override;
    OfxBalanceLookup* ofxBalanceLookup() override;
    // The profile's settings store; null in the base.
    virtual std::shared_ptr<SettingsHandler> settingsHandler();
    // The profile's formatters, owned by the provider; null in the base.
    virtual std::shared_ptr<Formatters> formatters();

    // Serialized threading for the whole library; call once at launch before any connection.
    static void tuneSqlite();

    static QString documentsPath();
    // Staging folder of the cloud transport.
    static QString tmpiCloudPath();
    // Change files kept while a profile is not yet in the cloud.
    static QString firstiCloudPath();
    // The statement-download log; with deleteOld an existing log is removed first.
    static QString getOfxLogFilePath(bool deleteOld);
    // The download log of one account, removed first when it exists. A key not of the form
    // the program makes answers an empty path and removes nothing.
    static QString getOfxLogFilePathForCashFlowPrimaryKey(const QString& key);

    // Empty in the base.
    virtual QString databasePath() const;
    // Integrity test (and repair) of databasePath(), then the open; true when open. The test
    // reads the whole file only when the file's clean-close record is missing or no longer
    // matches it; otherwise a full check is due again a week after the last one and runs in the
    // background (see scheduledCheckDue()).
    [[nodiscard]] virtual bool initializeDatabase();
    // The name the checking window shows while initializeDatabase() reads the whole file; empty
    // in the base.
    [[nodiscard]] virtual QString checkedName() const { return {}; }
    // Opens the database again after its file was replaced under the closed connection; true when
    // open. Nothing to reopen in the base.
    [[nodiscard]] virtual bool reopenDatabase() { return false; }
    // Finalizes whatever statements are still open. Harmless without a connection. A connection
    // opened by initializeDatabase() that closes cleanly, with no damage met, leaves the file's
    // clean-close record with the kept table (keepTableAcrossCleanClose()).
    void closeDatabase();
    [[nodiscard]] bool isOpen() const;
    // Null while closed. Pass it to the column functions as their guard.
    [[nodiscard]] sqlite3* database() const;

    // How long a statement waits for another connection's lock; kept across reopens.
    void setBusyTimeout(int milliseconds);

    // Empty without a connection or when SQLite refuses the text.
    [[nodiscard]] Statement prepareStatement(const char* sql);
    [[nodiscard]] Statement prepareStatement(const QByteArray& sql);
    // The same, but a failure only sets resultCode and is logged: no alert, no repair, for
    // callers that handle damage their own way. resultCode is SQLITE_ERROR without a
    // connection.
    [[nodiscard]] Statement tryPrepareStatement(const char* sql, int& resultCode);
    // SQLITE_ERROR without a connection (the statement left as it is), SQLITE_MISUSE for an
    // empty statement, otherwise SQLite's code. On SQLITE_CORRUPT the statement is gone.
    [[nodiscard]] int sqlite3_step(Statement& statement);
    void sqlite_finalize(Statement& statement);
    // One step of a write; true only for SQLITE_DONE. A failure is logged with the connection's
    // message and shows the database error alert.
    [[nodiscard]] bool stepDone(Statement& statement, WriteKind kind = WriteKind::Update);

    // BEGIN IMMEDIATE, holding the write lock until the matching commit or rollback. A begin on
    // the thread that already has the transaction joins it: only the outermost commit writes,
    // and a rollback anywhere inside makes that commit roll back and answer false.
    [[nodiscard]] bool beginTransaction();
    // COMMIT; on failure the transaction is rolled back and the answer is false.
    [[nodiscard]] bool commitTransaction();
    void rollbackTransaction();
    // Runs fn once the transaction this thread has open is committed, after the outermost
    // commit, and drops it when the transaction rolls back; without an open transaction on this
    // thread fn runs at once. For what must only follow stored data: sends and notices.
    void afterCommit(std::function<void()> fn);
    // Runs fn when the transaction this thread has open rolls back (or its commit fails), after
    // the rollback, latest registration first; dropped at the commit. Without an open transaction
    // on this thread nothing can roll back and fn is dropped. A change that succeeded inside a
    // caller's transaction registers here how to put memory back should the caller fail.
    void onRollback(std::function<void()> fn);
    // Whether this thread has a transaction open.
    [[nodiscard]] bool inTransaction() const;
    // Runs read while no other thread is inside a write or a transaction (one this thread has
    // open goes on around it). A read on another thread would otherwise see the rows of a
    // transaction half-way, before the memory changes that go with them were made or after they
    // were put back. Holds the write lock throughout: read must not wait for another thread.
    void readBetweenWrites(const std::function<void()>& read);

    // Whether this provider's database error alert is on screen (shown and not yet closed).
    [[nodiscard]] bool showErrorDatabaseMessage() const;
    void setShowErrorDatabaseMessage(bool shown);
    // Shows the database error alert on the main thread, worded after the cause of the last
    // failure met, unless this provider has no connection. While the alert is still on screen
    // the failure is folded into it instead.
    void showDatabaseErrorAlertOnce();
    // How many failures were folded into an alert already on screen, in all.
    [[nodiscard]] int foldedDatabaseFailures() const;
    // The text key of the database error alert for a failure: the extended SQLite code and
    // the system's errno beneath it (0 when none).
    [[nodiscard]] static const char* databaseErrorMessageKey(int extendedCode, int systemErrno);

    // Runs on the main thread after a statement met a corrupt database. Logs in the base.
    virtual void repearedDatabase();

    // SQLite's integrity check of the file at `path` on a connection of its own, read page by
    // page through a bounded page cache and a memory map of the file that goes with the
    // connection. `progress`, when given, hears on the checking thread how many of the file's
    // pages were read so far and of how many (now and then, not for every page).
    [[nodiscard]] static bool
    checkDatabaseInFull(const QString& path,
                        const std::function<void(qint64 read, qint64 pages)>& progress = {});
    // Whether the last open read the whole file for its integrity test.
    [[nodiscard]] bool openCheckedInFull() const;
    // When the file was last found whole by a full check; 0 when never.
    [[nodiscard]] qint64 lastFullCheckMs() const;
    // Whether a full check of the open file is due, a week or more after the last one.
    [[nodiscard]] bool scheduledCheckDue() const;
    // Starts the full check of the open file in the background, on a copy taken a few pages at
    // a time, so the window and every save go on meanwhile. A failed check starts the same
    // repair as damage met at the open; a passed one is remembered in the clean-close record.
    // done, when given, runs on the check's thread with its outcome (false as well when the
    // check could not run). Nothing when a check is already running or nothing is open.
    void startScheduledCheck(std::function<void(bool whole)> done = {});
    // Waits for a background check to end; for tests and the close.
    void waitForScheduledCheck();

    // A temporary table of this connection whose rows are derived from its file's tables and
    // kept up to date by the connection itself (its triggers): its rows go into the clean-close
    // record and come back with the next open of the unchanged file. `table` is one of the
    // program's names. The rows count as current from this call on, until another connection
    // commits to the file.
    void keepTableAcrossCleanClose(const QByteArray& table);
    // Whether the kept table still matches the file: no other connection committed since it was
    // marked current.
    [[nodiscard]] bool keptTableIsCurrent(const QByteArray& table);
    // Puts the rows the clean-close record kept for `table` back into it (which must exist and
    // be empty), inside the caller's transaction. False, with nothing inserted, when the open was
    // not vouched for by a record, the record kept no rows for it, or a row of `sourceTable` was
    // written on this connection since the open (the kept rows may no longer follow from it).
    [[nodiscard]] bool restoreKeptTable(const QByteArray& table, const QByteArray& sourceTable);

    // The identity map. An empty key stores and finds nothing. Transactions and the other
    // entities of the large tables are held only while something else holds them; accounts,
    // categories, currencies, transaction types, classes, payees and budget lines live until
    // they are removed or the profile closes (livesWithProfile).
    [[nodiscard]] KeyedObjectPtr getObject(const QString& key) const;
    void setObject(KeyedObjectPtr object, const QString& key);
    void removeObjectForKey(const QString& key);
    void removeAllObjects();
    // How many entities of the identity map are alive.
    [[nodiscard]] int identityMapLiveCount() const;
    // Whether the identity map alone keeps the entity alive.
    [[nodiscard]] static bool livesWithProfile(const KeyedObject& object);

    // The logic of an entity class, made on the first request by the maker registered under
    // classLogic, and owned by the provider. Null when classLogic is empty or has no maker;
    // nothing is registered then, so a later request tries again.
    LogicObject* getLogicForType(const QString& className, const QString& classLogic);
    template <class Entity>
    LogicObject* getLogicForType()
    {
        return getLogicForType(Entity::staticClassName(), Entity::staticGetClassLogic());
    }
    template <class Logic, class Entity>
    Logic* logicFor()
    {
        return dynamic_cast<Logic*>(getLogicForType<Entity>());
    }
    // Every registered logic drops its cached lists (after the database was reopened).
    void clearAllLogicArrays();
    // Every registered logic drops its cached lists and tells its observers: rows were written
    // past the logics (a device sync's merge, in bulk). The identity map stays. Main thread.
    void reloadAllLogics();

    SerialQueue& q_loadData();

protected:
    // The open itself, without the integrity test, for providers that check their file their
    // own way.
    [[nodiscard]] bool openConnection(const QString& path);

    // Runs fn on every registered logic, under the registry's lock, so a logic made meanwhile
    // waits until the walk is over.
    void forEachLogic(const std::function<void(LogicObject&)>& fn);

    // Cuts every logic off from this provider and drops them. A subclass whose logics reach its
    // own members from other threads calls it first thing in its destructor.
    void releaseLogics();

private:
    struct ScheduledCheck;

    [[nodiscard]] std::shared_ptr<ConnectionState> connection() const;
    // The kept table's rows for the clean-close record; empty when there is none to keep.
    [[nodiscard]] QByteArray dumpKeptTable();
    void writeCleanCloseRecord(const QString& path, QByteArray keptRows);
    void noteTableWritten(const char* table);
    // Ends a background check at once; its copy is thrown away unchecked.
    void stopScheduledCheck();
    [[nodiscard]] qint64 dataVersion();
    [[nodiscard]] int step(Statement& statement, QString* failureMessage);
    // Under the connection's mutex, right after the failing call.
    void noteFailure(sqlite3* handle);
    [[nodiscard]] bool execute(const char* sql);
    void metCorruption();
    [[nodiscard]] bool ownsTransaction() const;
    void endTransaction();
    // Ends the transaction and puts memory back before the write lock is let go.
    void endTransactionPuttingBack(const QList<std::function<void()>>& undos);
    // Puts memory back after a rollback, latest change first.
    static void runUndos(const QList<std::function<void()>>& undos);

    // Context of the provider's queued main-thread work; its destruction cancels that work.
    std::unique_ptr<QObject> m_context;

    mutable std::mutex m_connectionMutex;
    std::shared_ptr<ConnectionState> m_connection;
    std::atomic<sqlite3*> m_database{nullptr};
    std::atomic<int> m_busyTimeoutMs{5000};

    // Shared with the alert's dismissal, which may come after the provider is gone.
    std::shared_ptr<std::atomic<bool>> m_errorAlertShown =
        std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> m_foldedFailures{0};
    // The cause of the last failure met, for the alert's wording.
    std::atomic<int> m_lastFailureCode{0};
    std::atomic<int> m_lastFailureErrno{0};
    std::atomic<bool> m_repairPending{false};

    // Held by a transaction from begin to end, and by each write step.
    std::recursive_mutex m_writeMutex;
    std::atomic<std::thread::id> m_transactionOwner{};
    int m_transactionDepth = 0;
    bool m_transactionRollbackOnly = false;
    // Guarded by m_writeMutex: only the transaction's owner touches it.
    QList<std::function<void()>> m_afterCommit;
    QList<std::function<void()>> m_onRollback;

    // Guarded by its own lock; look-ups drop the entries of released entities.
    std::unique_ptr<IdentityMap> m_objects;

    std::recursive_mutex m_logicMutex;
    // Keeps the logics alive while they are called outside m_logicMutex: a logic's own list
    // lock may be held by a thread that waits for m_logicMutex, so calls into every logic must
    // not hold it. Released logics are destroyed only under the write side.
    mutable QReadWriteLock m_logicLifetime{QReadWriteLock::Recursive};
    std::map<QString, std::unique_ptr<LogicObject>> m_logics;
    QSet<QString> m_logicsBeingMade;
    // Set once the logics are being let go: from then on none is made. Guarded by m_logicMutex.
    bool m_releasingLogics = false;

    std::mutex m_queueMutex;
    std::unique_ptr<SerialQueue> m_loadQueue;

    // Set by initializeDatabase() for the connection it opened: only such a connection leaves a
    // clean-close record.
    std::atomic<bool> m_leavesCleanCloseRecord{false};
    // The file initializeDatabase() opened; set and read on the thread that opens and closes.
    QString m_openedPath;
    std::atomic<bool> m_metDamage{false};
    std::atomic<bool> m_openCheckedInFull{false};
    std::atomic<qint64> m_lastFullCheckMs{0};
    mutable std::mutex m_keptMutex;
    // The kept rows the clean-close record of the open brought.
    QByteArray m_keptRowsAtOpen;
    QByteArray m_keptTable;
    qint64 m_keptDataVersion = -1;
    QSet<QByteArray> m_writtenTables;
    std::unique_ptr<ScheduledCheck> m_scheduledCheck;
};

} // namespace dorvask
