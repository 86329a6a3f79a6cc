#include "logic/BaseSyncLogic.h"

#include "foundation/Log.h"
#include "logic/SyncLogic.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/Statement.h"

#include <QMutexLocker>

#include <functional>

namespace dorvask {

namespace {

// Runs the writes of one change in one database transaction. False when anything failed; the
// transaction is rolled back then, so the row and its journal record stay as they were.
bool writeChange(BaseLogic& logic, const char* operation, const std::function<bool()>& writes)
{
    if (!logic.beginTransaction())
        return false;
    if (!guarded(operation, false, writes)) {
        logic.rollbackTransaction();
        return false;
    }
    return logic.commitTransaction();
}

// What a journal record carries of the entity. A transaction goes as a copy, so edits of the
// live object made after the change do not alter what the record sends.
KeyedObjectPtr journalObject(const KeyedObjectPtr& object)
{
    if (const auto transaction = std::dynamic_pointer_cast<Transaction>(object))
        return transaction->copyTransaction();
    return object;
}

} // namespace

// Full forms

void BaseSyncLogic::announce(const QList<SyncPtr>& toSend, bool withPerform)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    // Inside a caller's transaction the change is not stored until its commit: nothing may
    // leave the device, or reach a screen, before that.
    store->afterCommit([this, toSend, withPerform] {
        for (const SyncPtr& sync : toSend)
            sendSync(sync);
        if (withPerform)
            perform();
    });
}

bool BaseSyncLogic::addObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    if (!object || object->primaryKey().isEmpty())
        return false;
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    const QString key = object->primaryKey();

    // The entity joins memory before its row, so a reader on another thread that meets the
    // new row finds this object rather than building a second one. What it replaces is kept
    // to put back when the write fails (a key that is already taken, typically).
    const KeyedObjectPtr previousMapped = store->getObject(key);
    KeyedObjectPtr previousFiled;
    {
        QMutexLocker lock(&listMutex());
        for (const KeyedObjectPtr& filed : std::as_const(allList())) {
            if (filed && filed->primaryKey() == key) {
                previousFiled = filed;
                break;
            }
        }
    }
    BaseLogic::addObject(object);

    // Inside a caller's transaction the same undo runs should that transaction fail later.
    const auto undo = [this, store, object, key, previousMapped, previousFiled] {
        if (previousMapped)
            store->setObject(previousMapped, key);
        else
            store->removeObjectForKey(key);
        checkRemoveObject(object);
        if (previousFiled)
            checkContainsObject(previousFiled);
    };
    QList<SyncPtr> toSend;
    const bool stored = writeChange(*this, "addObject", [&] {
        return insertRow(object) &&
               (!editSync ||
                editSyncForObject(object, Sync::Add, syncFromICloud, sendICloud, toSend));
    });
    // Inside a caller's transaction rows written before the failure stay until that transaction
    // ends, so memory goes back once more after its rollback.
    store->onRollback(undo);
    if (!stored) {
        undo();
        return false;
    }

    announce(toSend, withPerform);
    return true;
}

bool BaseSyncLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                               const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    if (!object || object->primaryKey().isEmpty() || provider() == nullptr)
        return false;

    QList<SyncPtr> toSend;
    const bool stored = writeChange(*this, "editObject", [&] {
        return updateRow(object) &&
               (!editSync ||
                editSyncForObject(object, Sync::Edit, syncFromICloud, sendICloud, toSend));
    });
    // Inside a caller's transaction this change may still be rolled back, and a row written
    // before a failure stays until that transaction ends.
    // The object is shared with the screens, so whichever thread saved it, it reads its row
    // again on the main thread.
    if (BaseProvider* store = provider()) {
        store->onRollback([this, object] {
            restoreOnMain([this, object] {
                reloadObject(object);
                checkContainsObject(object);
            });
        });
    }
    if (!stored) {
        // The caller changed the object before asking; memory shows what is stored instead.
        restoreOnMain([this, object] { reloadObject(object); });
        return false;
    }

    checkContainsObject(object);
    announce(toSend, withPerform);
    return true;
}

bool BaseSyncLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    if (!object || object->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    // The lists may hold the last other reference.
    const KeyedObjectPtr keep = object;

    QList<SyncPtr> toSend;
    const bool stored = writeChange(*this, "deleteObject", [&] {
        return deleteRow(keep) &&
               (!editSync ||
                editSyncForObject(keep, Sync::Delete, syncFromICloud, sendICloud, toSend));
    });
    if (!stored)
        return false;

    BaseLogic::deleteObject(keep);
    if (BaseProvider* store = provider())
        store->onRollback([this, keep] { BaseLogic::addObject(keep); });
    announce(toSend, withPerform);
    return true;
}

// Short forms: a change that came from another store is never sent back.

bool BaseSyncLogic::addObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool withPerform)
{
    return addObject(object, editSync, syncFromICloud, withPerform, syncFromICloud == nullptr);
}

bool BaseSyncLogic::addObject(const KeyedObjectPtr& object, bool withPerform)
{
    return addObject(object, true, SyncPtr(), withPerform, true);
}

bool BaseSyncLogic::addObjectWithoutPerform(const KeyedObjectPtr& object)
{
    return addObject(object, true, SyncPtr(), false, true);
}

bool BaseSyncLogic::addObject(const KeyedObjectPtr& object)
{
    return addObject(object, true, SyncPtr(), true, true);
}

bool BaseSyncLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                               const SyncPtr& syncFromICloud, bool withPerform)
{
    return editObject(object, editSync, syncFromICloud, withPerform, syncFromICloud == nullptr);
}

bool BaseSyncLogic::editObjectWithOutEditSync(const KeyedObjectPtr& object)
{
    return editObject(object, false, SyncPtr(), false, true);
}

bool BaseSyncLogic::editObject(const KeyedObjectPtr& object, const SyncPtr& syncFromICloud)
{
    return editObject(object, true, syncFromICloud, true, syncFromICloud == nullptr);
}

bool BaseSyncLogic::editObject(const KeyedObjectPtr& object, bool withPerform)
{
    return editObject(object, true, SyncPtr(), withPerform, true);
}

bool BaseSyncLogic::editObject(const KeyedObjectPtr& object)
{
    return editObject(object, true, SyncPtr(), true, true);
}

bool BaseSyncLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform)
{
    return deleteObject(object, editSync, syncFromICloud, withPerform, syncFromICloud == nullptr);
}

bool BaseSyncLogic::deleteObject(const KeyedObjectPtr& object)
{
    return deleteObject(object, true, SyncPtr(), true, true);
}

// Journal

bool BaseSyncLogic::editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                      const SyncPtr& syncFromICloud, bool sendICloud,
                                      QList<SyncPtr>& toSend)
{
    return guarded("editSyncForObject", false, [&] {
        if (!object || object->primaryKey().isEmpty())
            return false;
        SyncLogic* journal = syncLogic();
        if (journal == nullptr) {
            logMessage(QStringLiteral("No journal for the change of %1").arg(object->primaryKey()));
            return false;
        }
        const SyncPtr stored = journal->getSync(object->primaryKey());

        if (!syncFromICloud) {
            SyncPtr record = stored;
            if (!record) {
                record = std::make_shared<Sync>();
                record->setTableName(SyncLogic::tableNameByObject(object));
                record->setItemId(object->primaryKey());
            }
            const QDateTime before = stored ? stored->systemDate() : QDateTime();
            journal->fillSyncNow(record);
            // A change is dated after the record it replaces, even in the same second or when
            // that record came from a machine whose clock runs ahead: it is the newer one, and
            // every machine must see it so.
            if (before.isValid() &&
                before.toSecsSinceEpoch() >= record->systemDate().toSecsSinceEpoch())
                record->setSystemDate(before.addSecs(1));
            record->setObject(journalObject(object));
            record->setAction(action);
            if (!(stored ? journal->editSync(record) : journal->addSync(record)))
                return false;
            if (sendICloud)
                toSend.append(record);
            return true;
        }

        // The incoming record keeps its own item, table, date and action; only the counter is
        // this profile's.
        qint32 syncCount = 0;
        if (DatabaseProvider* profile = databaseProvider()) {
            if (const std::optional<SystemInfo> info = profile->systemInfoSnapshot())
                syncCount = info->syncCount();
        }
        const qint32 previousCount = syncFromICloud->syncCount();
        syncFromICloud->setSyncCount(syncCount);
        if (!(stored ? journal->editSync(syncFromICloud) : journal->addSync(syncFromICloud))) {
            syncFromICloud->setSyncCount(previousCount);
            return false;
        }
        if (sendICloud) {
            syncFromICloud->setObject(journalObject(object));
            toSend.append(syncFromICloud);
        }
        return true;
    });
}

void BaseSyncLogic::sendSync(const SyncPtr& sync)
{
    if (!sync)
        return;
    if (SyncLogic* journal = syncLogic())
        journal->sendToiCloud(sync);
}

// Look-up

KeyedObjectPtr BaseSyncLogic::getObject(const QString& key)
{
    return getObject(key, true);
}

KeyedObjectPtr BaseSyncLogic::getObject(const QString& key, bool cash)
{
    if (key.isEmpty())
        return nullptr;
    KeyedObjectPtr cached = BaseLogic::getObject(key);
    if (cached && cached->primaryKey() == key)
        return cached;
    return guarded("getObject", cached, [&] {
        // The table name is one of the journal's fixed names, never data.
        Statement row = selectRow(tableName(), QStringLiteral("primaryKey"), key);
        return row ? getObjectWithStatement(row, cash) : cached;
    });
}

KeyedObjectPtr BaseSyncLogic::getObjectWithStatement(Statement& statement)
{
    if (!statement)
        return nullptr;
    return getObjectWithStatement(statement, true);
}

KeyedObjectPtr BaseSyncLogic::getObjectWithStatement(Statement& /*statement*/, bool /*cash*/)
{
    return nullptr;
}

SyncLogic* BaseSyncLogic::syncLogic() const
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    return dynamic_cast<SyncLogic*>(
        store->getLogicForType(Sync::staticClassName(), Sync::staticGetClassLogic()));
}

QString BaseSyncLogic::tableName() const
{
    return SyncLogic::tableNameByLogic(this);
}

bool BaseSyncLogic::insertRow(const KeyedObjectPtr& /*object*/)
{
    return true;
}

bool BaseSyncLogic::updateRow(const KeyedObjectPtr& /*object*/)
{
    return true;
}

bool BaseSyncLogic::deleteRow(const KeyedObjectPtr& /*object*/)
{
    return true;
}

} // namespace dorvask
