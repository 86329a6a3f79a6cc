/*
 * Keeps statement-import rows in memory, so that journaled adds, edits and deletes can be tested
 * without tables of their own. One process-wide ImportStore holds a table per logic; each fake
 * hands RecordingImportLogic a pointer to its table, and reads and writes go through it under the
 * store's mutex. ScopedImportLogicFakes empties the store and registers the fakes with
 * LogicFactory, which builds one per provider. A test fills the store, works through an opened
 * profile, then compares the rows and the call log.
 */
#pragma once

#include "logic/BaseSyncLogic.h"
#include "model/BaseSyncObject.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/ProfileServices.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace dorvask::test {

// An import-log row as far as the other logics look at it: the transaction it imported and the
// account it went into.
class FakeImportTransactionLog : public BaseSyncObject
{
public:
    // The registration in ScopedImportLogicFakes takes its name from staticGetClassLogic() too, so
    // a row and its logic agree on the name.
    static QString staticClassName() { return QStringLiteral("ImportTransactionLog"); }
    static QString staticGetClassLogic() { return QStringLiteral("ImportTransactionLogLogic"); }
    QString getClassLogic() const override { return staticGetClassLogic(); }
    QString archiveClassName() const override { return staticClassName(); }
    QStringList archiveClassHierarchy() const override
    {
        // The row's own name comes first, then the base's names.
        return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
    }

    QString transactionPrimaryKey;
    QString balancePrimaryKey;
};

// What the three statement-import logics hold and the row writes they were asked for ("add
// <key>", "edit <key>", "delete <key>", in call order), shared by every profile the test opens.
struct ImportStore
{
    // Guards the other members. clear() and takeCalls() lock it themselves and QMutex is not
    // recursive, so calling them while holding it deadlocks.
    QMutex mutex;
    // Keyed by the row's own primaryKey(), as are the next two tables; a row put in by hand under
    // another key would not be found by deleteRow().
    QHash<QString, KeyedObjectPtr> statements;
    QHash<QString, KeyedObjectPtr> logs;
    QHash<QString, KeyedObjectPtr> bankBalances;
    // The fakes only read this set; a test puts in the account keys that are to count as having
    // duplicates.
    QSet<QString> duplicateAccounts;
    // One log for the three tables, which shows the order across logics; an entry does not say
    // which table it was. Failed writes leave no entry.
    QStringList calls;
    // Every row write fails while set, as a full disk would.
    bool failWrites = false;

    // Resets failWrites as well, so a failure set by one test does not reach the next.
    void clear()
    {
        QMutexLocker lock(&mutex);
        statements.clear();
        logs.clear();
        bankBalances.clear();
        duplicateAccounts.clear();
        calls.clear();
        failWrites = false;
    }
    // Empties the log as it returns it: after an add and an edit of A it gives "add A", "edit A",
    // and a second call gives an empty list.
    QStringList takeCalls()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }
};

// The static inside an inline function is one object for the whole program, built on first use.
inline ImportStore& importStore()
{
    static ImportStore store;
    return store;
}

// A journaled logic whose rows live in one of the store's tables: the full add, edit and
// delete of the base run as for any entity (journal record, transaction, sends after the
// commit), only the row writes go to memory.
class RecordingImportLogic : public BaseSyncLogic
{
public:
    // A pointer to member, not to a table: it is applied to importStore() at each access.
    RecordingImportLogic(BaseProvider& provider, QHash<QString, KeyedObjectPtr> ImportStore::*rows)
        : BaseSyncLogic(provider)
        , m_rows(rows)
    {}

    using BaseSyncLogic::getObject;
    // Null for an unknown key. The caller shares the stored object, so changing its fields changes
    // the row before any updateRow().
    KeyedObjectPtr getObject(const QString& key) override
    {
        QMutexLocker lock(&importStore().mutex);
        return (importStore().*m_rows).value(key);
    }

protected:
    // Add and edit differ only in the logged verb: an add over an existing key replaces the row,
    // and an edit of an unknown key creates it.
    bool insertRow(const KeyedObjectPtr& object) override { return write(object, "add"); }
    bool updateRow(const KeyedObjectPtr& object) override { return write(object, "edit"); }
    // Deleting a key that is not in the table still succeeds and is logged.
    bool deleteRow(const KeyedObjectPtr& object) override
    {
        ImportStore& store = importStore();
        QMutexLocker lock(&store.mutex);
        if (store.failWrites)
            return false;
        (store.*m_rows).remove(object->primaryKey());
        store.calls.append(QStringLiteral("delete ") + object->primaryKey());
        return true;
    }

private:
    bool write(const KeyedObjectPtr& object, const char* verb)
    {
        ImportStore& store = importStore();
        QMutexLocker lock(&store.mutex);
        // Tested before the table and the log are touched, so a failed write changes neither.
        if (store.failWrites)
            return false;
        (store.*m_rows).insert(object->primaryKey(), object);
        store.calls.append(QLatin1String(verb) + QLatin1Char(' ') + object->primaryKey());
        return true;
    }

    QHash<QString, KeyedObjectPtr> ImportStore::*m_rows;
};

class FakeOfxLogic : public RecordingImportLogic
{
public:
    explicit FakeOfxLogic(BaseProvider& provider)
        : RecordingImportLogic(provider, &ImportStore::statements)
    {}
};

class FakeImportTransactionLogLogic : public RecordingImportLogic, public ImportTransactionLogLookup
{
public:
    explicit FakeImportTransactionLogLogic(BaseProvider& provider)
        : RecordingImportLogic(provider, &ImportStore::logs)
    {}

    // Scans the rows, since the table is keyed by the log's own key. QHash has no fixed order, so
    // with two logs for one transaction either may be returned.
    KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString& transactionKey) override
    {
        QMutexLocker lock(&importStore().mutex);
        // std::as_const keeps the loop from detaching the shared hash.
        for (const KeyedObjectPtr& row : std::as_const(importStore().logs)) {
            const auto log = std::dynamic_pointer_cast<FakeImportTransactionLog>(row);
            if (log && log->transactionPrimaryKey == transactionKey)
                return log;
        }
        return nullptr;
    }
    // Answers from the set alone; the rows in logs play no part.
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const QString& key) override
    {
        QMutexLocker lock(&importStore().mutex);
        return importStore().duplicateAccounts.contains(key);
    }
};

class FakeOfxBalanceLogic : public RecordingImportLogic, public OfxBalanceLookup
{
public:
    explicit FakeOfxBalanceLogic(BaseProvider& provider)
        : RecordingImportLogic(provider, &ImportStore::bankBalances)
    {}

    // Compares the balance's key held in the row, not the row's own key that getObject() looks up.
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const QString& key) override
    {
        QMutexLocker lock(&importStore().mutex);
        for (const KeyedObjectPtr& row : std::as_const(importStore().bankBalances)) {
            const auto balance = std::dynamic_pointer_cast<OfxBalance>(row);
            if (balance && balance->balancePrimaryKey() == key)
                return balance;
        }
        return nullptr;
    }
};

// Registers the three fakes for its lifetime, the store emptied; open profiles after it.
class ScopedImportLogicFakes
{
public:
    ScopedImportLogicFakes()
    {
        // Emptied before the fakes can be created, so no logic starts out with an earlier test's
        // rows.
        importStore().clear();
        LogicFactory::registerLogic(Ofx::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<FakeOfxLogic>(provider));
        });
        LogicFactory::registerLogic(
            FakeImportTransactionLog::staticGetClassLogic(), [](BaseProvider& provider) {
                return std::unique_ptr<LogicObject>(
                    std::make_unique<FakeImportTransactionLogLogic>(provider));
            });
        LogicFactory::registerLogic(OfxBalance::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<FakeOfxBalanceLogic>(provider));
        });
    }
    ~ScopedImportLogicFakes()
    {
        LogicFactory::unregisterLogic(Ofx::staticGetClassLogic());
        LogicFactory::unregisterLogic(FakeImportTransactionLog::staticGetClassLogic());
        LogicFactory::unregisterLogic(OfxBalance::staticGetClassLogic());
        importStore().clear();
    }
    // A copy's destructor would unregister the fakes and empty the store while the first object
    // still needs them.
    ScopedImportLogicFakes(const ScopedImportLogicFakes&) = delete;
    ScopedImportLogicFakes& operator=(const ScopedImportLogicFakes&) = delete;
};

} // namespace dorvask::test
