#pragma once

#include "storage/BaseProvider.h"
#include "storage/EntityLogic.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
struct sqlite3_stmt;

namespace dorvask {

class DatabaseProvider;

// The common ground of every logic object: the provider it stores through, the cached lists of
// its entities, and the screens that watch it.
//
// Lists: arrayObject() holds the live entities, arrayDeletedObject() the soft-deleted ones and
// arrayAllObject() every entity the logic has loaded or been handed. Each holds at most one
// entity per primary key. All three share one recursive lock, listMutex(), so a subclass can
// hold it across a load and several changes while other threads wait. The live and deleted
// lists load through fillArrayFromDatabase() on the first read of either; clearArrays() and
// reloadArray() forget them so the next read loads again.
//
// Beside each list a key index tells at once that a key or an entity is not filed, so filing a
// new entity does not scan a list that may hold every row of a large table. The index may know
// more than the list (a subclass that removes through liveList() leaves entries behind, which
// only cost a scan), never less: entities join the lists only through addObjectIfNeed() and
// checkContainsObject(). An entity whose key changes while it is filed is taken out before
// and filed again after.
//
// Observers: a screen registers with a QObject that lives on the main thread and up to three
// callables: the full refresh (required), the light refresh and the tear-down notice (both
// optional; an absent light refresh falls back to the full one). The logic holds the object
// weakly: once it is destroyed its callables are skipped and the registration dropped.
// perform() and litePerform() tell the observers on the main thread: at once when called
// there, otherwise on a later turn of the main loop, returning at once. Queued work is
// dropped when the logic goes first.
//
// Writes: add, edit and delete answer whether the change was stored. beginTransaction() and
// commitTransaction() are the provider's transaction: nested calls on one thread join the
// outer one and only the outermost commit writes.
class BaseLogic : public EntityLogic
{
public:
    explicit BaseLogic(BaseProvider& provider);
    ~BaseLogic() override;
    BaseLogic(const BaseLogic&) = delete;
    BaseLogic& operator=(const BaseLogic&) = delete;

    // Null once the provider has gone; nothing may be stored or told after that.
    [[nodiscard]] BaseProvider* provider() const;
    // The open profile's provider when provider() is one; null otherwise (tests on a bare
    // provider) and once it has gone.
    [[nodiscard]] DatabaseProvider* databaseProvider() const;
    void setProvider(BaseProvider* provider) override;

    // Observers. A null context or an empty full refresh registers nothing, and so does every
    // call after removeAllTarget(). The same context may register several times; each
    // registration is told.
    void addTarget(QObject* context, std::function<void()> perform,
                   std::function<void()> litePerform = {}, std::function<void()> clearLogic = {});
    // Drops every registration of the context.
    void removeTarget(QObject* context);
    // Tells every registration's clearLogic callable, then drops them all for good.
    void removeAllTarget() override;
    // Full refresh: clears waitPerform() and calls every full refresh in registration order.
    void perform() override;
    // Light refresh: the light callable where one was given, the full one elsewhere.
    // waitPerform() keeps its value.
    void litePerform();
    // As perform(), but from another thread it waits until the observers have run. A worker
    // must not call it while the main thread waits for that worker.
    void performAndWait();
    // Set by the merge of incoming changes when observers were not told yet.
    [[nodiscard]] bool waitPerform() const;
    void setWaitPerform(bool waitPerform);

    [[nodiscard]] QList<KeyedObjectPtr> arrayObject();
    [[nodiscard]] QList<KeyedObjectPtr> arrayDeletedObject();
    // Never loads: an entity is here once it was loaded, added or filed.
    [[nodiscard]] QList<KeyedObjectPtr> arrayAllObject();
    // Forgets the three lists; the next read loads them again.
    void reloadArray();
    void clearArrays() override;

    // The identity map's entry; subclasses that read rows override it.
    KeyedObjectPtr getObject(const QString& key) override;
    // The entity of the statement's current row; null in the base.
    virtual KeyedObjectPtr getObjectWithStatement(Statement& statement);

    // Puts the entity into the identity map and files it. A null entity or one without a key
    // is ignored (false).
    virtual bool addObject(const KeyedObjectPtr& object);
    // Nothing in the base (true).
    virtual bool editObject(const KeyedObjectPtr& object);
    // Takes the entity out of the identity map and every list.
    virtual bool deleteObject(const KeyedObjectPtr& object);
    // Re-reads the entity from its row; the base only files it again.
    virtual void reloadObject(const KeyedObjectPtr& object);
    // Whether anything refers to the entity. Logics whose answer guards a delete answer true
    // when they cannot tell.
    [[nodiscard]] virtual bool checkForUse(const KeyedObjectPtr& object);
    // How many entities the report filters list; 0 in the base.
    [[nodiscard]] virtual int reportsCount();

    // The provider's transaction (see BaseProvider). False when it could not begin or commit;
    // a failed commit has rolled back.
    [[nodiscard]] bool beginTransaction();
    [[nodiscard]] bool commitTransaction();
    void rollbackTransaction();

    // Files the entity into the lists, replacing any other entity with its key: soft-deleted
    // reference entries go to the deleted list, everything else to the live one.
    virtual void checkContainsObject(const KeyedObjectPtr& object);
    // Into the live list and out of the deleted one, touching only lists that exist.
    void checkContainsIsDeletedObject(const KeyedObjectPtr& object);
    // Removes the entity, and any other entity with its key, from every list.
    virtual void checkRemoveObject(const KeyedObjectPtr& object);

    // The entities in their order, each object once (the first occurrence stays).
    [[nodiscard]] static QList<KeyedObjectPtr>
    removeDublicateObjectFromArray(const QList<KeyedObjectPtr>& list);

protected:
    // Puts in-memory objects back after a failed change. Screens read the shared objects on
    // the main thread, so they are written there only: from another thread the restore is
    // queued to the main thread, and dropped when the logic goes first.
    void restoreOnMain(std::function<void()> restore);

    // Loads the live (and deleted) lists, filing each entity through checkContainsObject().
    // Runs under listMutex().
    virtual void fillArrayFromDatabase() {}

    [[nodiscard]] QRecursiveMutex& listMutex() const { return m_listMutex; }
    // The lists themselves, made empty without loading when they do not exist yet. Hold
    // listMutex() while using the reference.
    QList<KeyedObjectPtr>& liveList();
    QList<KeyedObjectPtr>& deletedList();
    QList<KeyedObjectPtr>& allList();

    // Appends the entity unless it is already there, after removing every other entity with
    // its key. The list is one of the three above (kept with its index) or any other list.
    void addObjectIfNeed(QList<KeyedObjectPtr>& list, const KeyedObjectPtr& object);
    // Removes every entity with the key; with an entity, that entity too whatever its key now.
    void removeObjectByPrimaryKey(QList<KeyedObjectPtr>& list, const QString& key,
                                  const KeyedObject* object = nullptr);

    // Rows. Table and column names are the program's own fixed names, never data: they become
    // part of the SQL.
    //
    // The identity map's entity under the key, only when it carries that key itself.
    [[nodiscard]] KeyedObjectPtr mappedObject(const QString& key) const;
    // `SELECT *` of the table's row whose column holds the value, stepped onto that row; an
    // empty statement when there is none, it could not be read or the provider has gone.
    [[nodiscard]] Statement selectRow(const QString& table, const QString& column,
                                      const QString& value);
    // Runs the query, its parameters bound to the texts in order, and hands every row to
    // eachRow. False when the provider has gone, the query could not be prepared or a step
    // failed before the last row.
    [[nodiscard]] bool forEachRow(const QByteArray& sql, const QStringList& values,
                                  const std::function<void(Statement&)>& eachRow);
    // Whether the query, the text bound to ?1, answers a non-zero first column; nullopt when
    // it cannot be read or the provider has gone. A failed read must never pass for "no row".
    [[nodiscard]] std::optional<bool> askExists(const char* sql, const QString& value);
    // One write, its parameters bound to the texts in order. False when the provider has gone,
    // the query could not be prepared or the step did not finish (the provider logs that by
    // kind and shows its database alert).
    [[nodiscard]] bool execute(const char* sql, const QStringList& values,
                               BaseProvider::WriteKind kind);

    // Replaces every row of the table, in one transaction, by count rows written with the
    // insert, its parameters bound by bind(statement, index). When a write fails the rows stay
    // as they were, the failure message is logged and the answer is false. Either way the lists
    // load again on their next read.
    [[nodiscard]] bool replaceRows(const QString& table, const char* insertSql, int count,
                                   const std::function<void(sqlite3_stmt*, int)>& bind,
                                   const QString& failureMessage);

    // What rowObject() found or made.
    struct RowObject
    {
        // Null for a row without a key.
        KeyedObjectPtr object;
        // Found in the identity map rather than made from the row.
        bool mapped = false;
        // Made from the row and entered into the identity map.
        bool registered = false;
    };
    // The entity of the statement's current row, whose first column is the key: the identity
    // map's when isOwn accepts it and it carries that key, else the one make() builds from the
    // row for the key. A new one joins the identity map when enter is set and nothing is mapped
    // under the key; another kind of object there keeps its place. Runs under listMutex(), so
    // two readers of one row on different threads end up sharing one object; a caller that
    // files the entity holds the lock across both.
    // Enters an entity built from its row outside the list lock (its references ask other
    // logics, which must not wait for the registry while these lists are held) and files it,
    // unless another reader entered the key meanwhile: then the identity map's object when isOwn
    // accepts it, so one key stays one object, else the built one, entered nowhere.
    [[nodiscard]] KeyedObjectPtr
    enterBuiltObject(const KeyedObjectPtr& built,
                     const std::function<bool(const KeyedObjectPtr&)>& isOwn);
    [[nodiscard]] RowObject rowObject(Statement& statement,
                                      const std::function<bool(const KeyedObjectPtr&)>& isOwn,
                                      const std::function<KeyedObjectPtr(const QString&)>& make,
                                      bool enter);

private:
    struct Observer
    {
        QPointer<QObject> context;
        std::function<void()> perform;
        std::function<void()> litePerform;
        std::function<void()> clearLogic;
    };

    void performAction();
    void performLiteAction();
    // The registrations whose context still lives, dead ones dropped on the way.
    [[nodiscard]] QList<Observer> liveObservers();
    // Runs the refresh on the main thread: at once when called there, else queued.
    void onMainThread(void (BaseLogic::*refresh)());
    // Loads the lists when neither the live nor the deleted one exists yet.
    void ensureLoaded();

    // The keys and entities a list may hold: a miss in both means "not there", a hit is checked
    // on the list itself.
    struct ListIndex
    {
        QSet<QString> keys;
        QSet<const KeyedObject*> objects;
    };
    // The index kept beside the list, or null for a list that is none of the three.
    [[nodiscard]] ListIndex* indexOf(const QList<KeyedObjectPtr>& list);

    std::atomic<BaseProvider*> m_provider;
    std::atomic<bool> m_waitPerform{false};

    mutable QRecursiveMutex m_listMutex;
    std::optional<QList<KeyedObjectPtr>> m_arrayObject;
    std::optional<QList<KeyedObjectPtr>> m_arrayDeletedObject;
    std::optional<QList<KeyedObjectPtr>> m_arrayAllObject;
    ListIndex m_objectIndex;
    ListIndex m_deletedObjectIndex;
    ListIndex m_allObjectIndex;

    QMutex m_observersMutex;
    QList<Observer> m_observers;
    bool m_observersClosed = false;
    // Context of the queued refreshes on the main thread; its destruction drops them.
    std::unique_ptr<QObject> m_context;
};

} // namespace dorvask
