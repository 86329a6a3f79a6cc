/*
 * Carries the shared machinery of the logic objects: telling observers on the main thread, keeping
 * three cached entity lists with their indexes, and running small SQL helpers through the
 * provider. A refresh asked for on a worker is posted to the main thread, where it walks a
 * snapshot of the observers. Entities built from rows go into the provider's identity map and are
 * then filed into the lists, which load lazily under one recursive mutex. Methods that need the
 * provider read the atomic pointer, and most give up quietly once it is null. Observers have a
 * mutex of their own, and their callables run without it.
 */
#include "logic/BaseLogic.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "model/BaseGuideObject.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <sqlite3.h>

#include <memory>
#include <utility>

namespace dorvask {

namespace {

// How often a worker waiting for the main thread checks whether the program is quitting: a
// main thread that is tearing down handles no more events and would leave it waiting forever.
constexpr int kShutdownCheckMs = 100;

// The query with its parameters bound to the texts in order; empty when it could not be
// prepared.
Statement prepareWithValues(BaseProvider& store, const QByteArray& sql, const QStringList& values)
{
    Statement statement = store.prepareStatement(sql);
    if (!statement)
        return statement;
    // SQLite numbers parameters from 1 while the list counts from 0, so values.at(0) goes to ?1
    // and values.at(1) to ?2. Every value is bound as text, whatever the column holds.
    for (qsizetype i = 0; i < values.size(); ++i)
        sqliteBindString(statement.get(), int(i + 1), values.at(i));
    return statement;
}

} // namespace

// The provider is kept as a plain pointer that is never deleted here, so its owner has to call
// setProvider(nullptr) before it goes away. Without an application the context stays on the
// constructing thread.
BaseLogic::BaseLogic(BaseProvider& provider)
    : m_provider(&provider)
    , m_context(std::make_unique<QObject>())
{
    // Logics are made on whichever thread first asks for them; the queued refreshes run on
    // the main thread, so their context lives there when it can.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

BaseLogic::~BaseLogic()
{
    // Refreshes still queued would reach a logic that no longer exists.
    m_context.reset();
    // Virtual calls made from this destructor reach the BaseLogic versions, since the subclass
    // part is already gone; a subclass with its own cleanup must do it in its own destructor. The
    // provider is cleared last, so clearLogic callables still find it.
    removeAllTarget();
    clearArrays();
    setProvider(nullptr);
}

// The pointer can turn null between two calls, so methods here take it once into a local and test
// and use that same value.
BaseProvider* BaseLogic::provider() const
{
    return m_provider.load();
}

DatabaseProvider* BaseLogic::databaseProvider() const
{
    return dynamic_cast<DatabaseProvider*>(provider());
}

void BaseLogic::setProvider(BaseProvider* provider)
{
    m_provider.store(provider);
}

// Observers

void BaseLogic::addTarget(QObject* context, std::function<void()> perform,
                          std::function<void()> litePerform, std::function<void()> clearLogic)
{
    // Checked before the lock is taken: without a context there is nothing to tie the
    // registration's life to, and without a full refresh the light one would have no fallback.
    if (context == nullptr || !perform)
        return;
    guardedCall("addTarget", [&] {
        QMutexLocker lock(&m_observersMutex);
        // Tested under the same mutex that removeAllTarget() holds while it sets the flag, so a
        // registration either lands in the list being torn down or is refused.
        if (m_observersClosed)
            return;
        m_observers.append(Observer{QPointer<QObject>(context), std::move(perform),
                                    std::move(litePerform), std::move(clearLogic)});
    });
}

void BaseLogic::removeTarget(QObject* context)
{
    QList<Observer> removed;
    guardedCall("removeTarget", [&] {
        QMutexLocker lock(&m_observersMutex);
        m_observers.removeIf([&](const Observer& o) {
            // Keeps only registrations whose context is alive and is another object. Those of
            // already destroyed contexts are swept out as well, so a null argument removes just
            // the dead ones.
            if (!o.context.isNull() && o.context.data() != context)
                return false;
            removed.append(o);
            return true;
        });
    });
    // The callables are destroyed here, outside the lock: one may own objects whose
    // destruction calls back into the logic.
}

void BaseLogic::removeAllTarget()
{
    QList<Observer> removed;
    {
        QMutexLocker lock(&m_observersMutex);
        // Closed before anyone is told, so a clearLogic that registers again is ignored
        // rather than left behind in a list nobody will walk.
        m_observersClosed = true;
        // Swapping empties the member list under the lock and leaves the callables in a local one,
        // so clearLogic can call addTarget() or removeTarget() without blocking on a mutex this
        // thread already holds.
        removed.swap(m_observers);
    }
    for (const Observer& observer : std::as_const(removed)) {
        if (!observer.context.isNull() && observer.clearLogic)
            guardedCall("removeAllTarget", observer.clearLogic);
    }
}

void BaseLogic::perform()
{
    onMainThread(&BaseLogic::performAction);
}

void BaseLogic::litePerform()
{
    onMainThread(&BaseLogic::performLiteAction);
}

void BaseLogic::onMainThread(void (BaseLogic::*refresh)())
{
    // On the main thread the refresh runs inside the caller's own stack frame, so the observers
    // have finished by the time perform() or litePerform() returns.
    if (isMainThread()) {
        (this->*refresh)();
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        logMessage(QStringLiteral("Observers not told: no application"));
        return;
    }
    // Queued on the logic's own context: when the logic goes before the main loop gets here,
    // the refresh goes with it.
    onMain(m_context.get(), [this, refresh] { (this->*refresh)(); });
}

void BaseLogic::restoreOnMain(std::function<void()> restore)
{
    if (!restore)
        return;
    // With no application there is no main loop to run the restore later, so it runs here at once.
    // A refresh in the same situation is dropped instead, but a restore left out would leave
    // objects holding values that were never stored.
    if (isMainThread() || QCoreApplication::instance() == nullptr) {
        guardedCall("restoreOnMain", restore);
        return;
    }
    onMain(m_context.get(), std::move(restore));
}

void BaseLogic::performAndWait()
{
    // Waiting here for the main thread would be waiting for itself, so the observers run directly.
    if (isMainThread()) {
        performAction();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        logMessage(QStringLiteral("Observers not told: no application"));
        return;
    }

    // Shared by the waiting worker and the queued call through a shared_ptr, because either may
    // finish first: a worker that gave up returns while the call may still sit in the event queue.
    // The mutex guards both flags.
    struct Handoff
    {
        QMutex mutex;
        QWaitCondition finished;
        bool done = false;
        bool abandoned = false;
    };
    auto handoff = std::make_shared<Handoff>();
    // Posted to the application object rather than m_context, so destroying the logic does not
    // drop it. The abandoned flag covers that case: the call tests it before it touches this.
    QMetaObject::invokeMethod(
        app,
        [this, handoff] {
            // Held while the observers run, so a waiter giving up blocks until they are done
            // and never leaves them holding a logic that is going away.
            QMutexLocker lock(&handoff->mutex);
            if (handoff->abandoned)
                return;
            performAction();
            // Set only after the observers have returned and still under the mutex, so the worker
            // can never see done while a refresh is running.
            handoff->done = true;
            handoff->finished.wakeAll();
        },
        Qt::QueuedConnection);

    // The main thread may have finished before this lock is taken. The loop tests done before its
    // first wait, so a wake-up sent that early is not missed.
    QMutexLocker lock(&handoff->mutex);
    while (!handoff->done) {
        // True means the thread was woken, so done is tested again; false means the interval ran
        // out. If the observers finish after 250 ms, the wait times out at about 100 and 200 ms,
        // finds the application alive both times, and is then woken.
        if (handoff->finished.wait(&handoff->mutex, kShutdownCheckMs))
            continue;
        if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
            // wait() has taken the mutex again by now, so no refresh is in progress, and a queued
            // call that still arrives will see the flag and return.
            handoff->abandoned = true;
            logMessage(QStringLiteral("Observers not told: the application is quitting"));
            return;
        }
    }
}

bool BaseLogic::waitPerform() const
{
    return m_waitPerform.load();
}

void BaseLogic::setWaitPerform(bool waitPerform)
{
    m_waitPerform.store(waitPerform);
}

// Returns a copy, so the callers run callables with the mutex released, and an observer may
// register or remove others meanwhile. A registration added during a round is first told in the
// next one.
QList<BaseLogic::Observer> BaseLogic::liveObservers()
{
    QMutexLocker lock(&m_observersMutex);
    m_observers.removeIf([](const Observer& o) { return o.context.isNull(); });
    return m_observers;
}

void BaseLogic::performAction()
{
    // Cleared before the observers run, so a flag that one of them sets during this round survives
    // it. It is cleared even when the provider has gone.
    m_waitPerform.store(false);
    if (provider() == nullptr)
        return;
    // A snapshot, so an observer may register or remove observers while it is told; one that
    // was destroyed by an earlier observer is skipped.
    const QList<Observer> observers = liveObservers();
    for (const Observer& observer : observers) {
        if (!observer.context.isNull())
            guardedCall("performAction", observer.perform);
    }
}

void BaseLogic::performLiteAction()
{
    if (provider() == nullptr)
        return;
    const QList<Observer> observers = liveObservers();
    for (const Observer& observer : observers) {
        if (observer.context.isNull())
            continue;
        guardedCall("performLiteAction",
                    observer.litePerform ? observer.litePerform : observer.perform);
    }
}

// Lists

void BaseLogic::ensureLoaded()
{
    // The mutex is recursive, which the load relies on: filling the lists calls
    // checkContainsObject(), which comes back through liveList() to this method on the same
    // thread.
    QMutexLocker lock(&m_listMutex);
    if (m_arrayObject || m_arrayDeletedObject) {
        if (!m_arrayObject) {
            m_arrayObject.emplace();
            m_objectIndex = {};
        }
        if (!m_arrayDeletedObject) {
            m_arrayDeletedObject.emplace();
            m_deletedObjectIndex = {};
        }
        // The normal path once loaded, and also the one taken by nested calls during a load. An
        // empty list counts as loaded, so an empty table is not read again on every call.
        return;
    }
    // Both exist before the load starts, so filing during the load does not load again.
    m_arrayObject.emplace();
    m_arrayDeletedObject.emplace();
    m_objectIndex = {};
    m_deletedObjectIndex = {};
    guardedCall("fillArrayFromDatabase", [this] { fillArrayFromDatabase(); });
}

// The lock taken here ends on return, so it protects the load but not the caller's use of the
// reference. The reference also dies when reloadArray() resets the optional.
QList<KeyedObjectPtr>& BaseLogic::liveList()
{
    QMutexLocker lock(&m_listMutex);
    ensureLoaded();
    return *m_arrayObject;
}

QList<KeyedObjectPtr>& BaseLogic::deletedList()
{
    QMutexLocker lock(&m_listMutex);
    ensureLoaded();
    return *m_arrayDeletedObject;
}

QList<KeyedObjectPtr>& BaseLogic::allList()
{
    QMutexLocker lock(&m_listMutex);
    // Created empty with no load behind it, because this list collects only what has been filed;
    // loading the other two fills it as a side effect.
    if (!m_arrayAllObject) {
        m_arrayAllObject.emplace();
        m_allObjectIndex = {};
    }
    return *m_arrayAllObject;
}

QList<KeyedObjectPtr> BaseLogic::arrayObject()
{
    // Held until the return value has been copied, since liveList() releases its own lock before
    // handing back the reference. The caller gets its own list, unaffected by later filing.
    QMutexLocker lock(&m_listMutex);
    return liveList();
}

QList<KeyedObjectPtr> BaseLogic::arrayDeletedObject()
{
    QMutexLocker lock(&m_listMutex);
    return deletedList();
}

QList<KeyedObjectPtr> BaseLogic::arrayAllObject()
{
    QMutexLocker lock(&m_listMutex);
    return allList();
}

void BaseLogic::reloadArray()
{
    std::optional<QList<KeyedObjectPtr>> all;
    std::optional<QList<KeyedObjectPtr>> deleted;
    std::optional<QList<KeyedObjectPtr>> live;
    {
        QMutexLocker lock(&m_listMutex);
        all.swap(m_arrayAllObject);
        deleted.swap(m_arrayDeletedObject);
        live.swap(m_arrayObject);
        // Each index is reset together with its list. An index left over from the old list would
        // only cause needless scans, but its raw entity pointers would outlive the entities.
        m_allObjectIndex = {};
        m_deletedObjectIndex = {};
        m_objectIndex = {};
    }
    // Entities let go here are destroyed outside the lock.
}

void BaseLogic::clearArrays()
{
    BaseLogic::reloadArray();
}

// Objects

KeyedObjectPtr BaseLogic::getObject(const QString& key)
{
    // Asks only the identity map and reads no row, so an entity that has not been loaded yet comes
    // back null here.
    BaseProvider* store = provider();
    return store != nullptr ? store->getObject(key) : nullptr;
}

KeyedObjectPtr BaseLogic::getObjectWithStatement(Statement& /*statement*/)
{
    return nullptr;
}

bool BaseLogic::addObject(const KeyedObjectPtr& object)
{
    if (!object || object->primaryKey().isEmpty())
        return false;
    // The identity map is updated before filing, so code that looks the key up while the lists
    // change already finds this entity. Without a provider the entity is still filed.
    if (BaseProvider* store = provider())
        store->setObject(object, object->primaryKey());
    checkContainsObject(object);
    return true;
}

bool BaseLogic::editObject(const KeyedObjectPtr& /*object*/)
{
    return true;
}

bool BaseLogic::deleteObject(const KeyedObjectPtr& object)
{
    if (!object)
        return false;
    // The caller's reference may be one of those the lists let go of.
    const KeyedObjectPtr keep = object;
    // Removal from the identity map goes by key, removal from the lists by key and by pointer, so
    // an entity whose key was changed after filing still leaves the lists.
    guardedCall("deleteObject", [&] {
        if (BaseProvider* store = provider())
            store->removeObjectForKey(keep->primaryKey());
        checkRemoveObject(keep);
    });
    return true;
}

void BaseLogic::reloadObject(const KeyedObjectPtr& object)
{
    checkContainsObject(object);
}

bool BaseLogic::checkForUse(const KeyedObjectPtr& /*object*/)
{
    return false;
}

int BaseLogic::reportsCount()
{
    return 0;
}

bool BaseLogic::beginTransaction()
{
    BaseProvider* store = provider();
    return store != nullptr && store->beginTransaction();
}

bool BaseLogic::commitTransaction()
{
    BaseProvider* store = provider();
    return store != nullptr && store->commitTransaction();
}

void BaseLogic::rollbackTransaction()
{
    if (BaseProvider* store = provider())
        store->rollbackTransaction();
}

void BaseLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    if (!object || object->primaryKey().isEmpty())
        return;
    guardedCall("checkContainsObject", [&] {
        // Held across the removal from one list and the addition to the other, so no other thread
        // finds the entity in both or in neither.
        QMutexLocker lock(&m_listMutex);
        addObjectIfNeed(allList(), object);
        // Only BaseGuideObject entities can be soft-deleted; for any other type the cast gives
        // null and the entity goes to the live list.
        const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object);
        if (guide && guide->isDeleted()) {
            // The pointer is passed along with the key, so this very entity is taken out even if
            // it was filed under an earlier key.
            removeObjectByPrimaryKey(liveList(), object->primaryKey(), object.get());
            addObjectIfNeed(deletedList(), object);
        } else {
            // Both lists exist from here on, so the move below reaches both.
            ensureLoaded();
            checkContainsIsDeletedObject(object);
        }
    });
}

void BaseLogic::checkContainsIsDeletedObject(const KeyedObjectPtr& object)
{
    if (!object || object->primaryKey().isEmpty())
        return;
    guardedCall("checkContainsIsDeletedObject", [&] {
        QMutexLocker lock(&m_listMutex);
        if (m_arrayObject)
            addObjectIfNeed(*m_arrayObject, object);
        if (m_arrayDeletedObject)
            removeObjectByPrimaryKey(*m_arrayDeletedObject, object->primaryKey(), object.get());
    });
}

void BaseLogic::checkRemoveObject(const KeyedObjectPtr& object)
{
    if (!object)
        return;
    // Copied before anything is removed, so the same key is used for all three lists.
    const QString key = object->primaryKey();
    QMutexLocker lock(&m_listMutex);
    // Only lists that exist: removing must not start a load.
    for (auto* list : {&m_arrayAllObject, &m_arrayObject, &m_arrayDeletedObject}) {
        if (*list)
            removeObjectByPrimaryKey(**list, key, object.get());
    }
}

QList<KeyedObjectPtr> BaseLogic::removeDublicateObjectFromArray(const QList<KeyedObjectPtr>& list)
{
    QList<KeyedObjectPtr> result;
    guardedCall("removeDublicateObjectFromArray", [&] {
        // Entities are equal only to themselves, so the pointer is the identity.
        QSet<const KeyedObject*> seen;
        result.reserve(list.size());
        for (const KeyedObjectPtr& object : list) {
            // For A, B, A the second A is skipped and the result is A, B. Two separate entities
            // with equal keys both stay, and repeated null entries shrink to one.
            if (seen.contains(object.get()))
                continue;
            seen.insert(object.get());
            result.append(object);
        }
    });
    return result;
}

// Compares addresses, not contents: a copy of the live list gets no index and is scanned in full.
// Each optional is tested first, because dereferencing an empty one is undefined. Call it with
// listMutex() held.
BaseLogic::ListIndex* BaseLogic::indexOf(const QList<KeyedObjectPtr>& list)
{
    if (m_arrayObject && &list == &*m_arrayObject)
        return &m_objectIndex;
    if (m_arrayDeletedObject && &list == &*m_arrayDeletedObject)
        return &m_deletedObjectIndex;
    if (m_arrayAllObject && &list == &*m_arrayAllObject)
        return &m_allObjectIndex;
    return nullptr;
}

void BaseLogic::addObjectIfNeed(QList<KeyedObjectPtr>& list, const KeyedObjectPtr& object)
{
    if (!object)
        return;
    QMutexLocker lock(&m_listMutex);
    ListIndex* index = indexOf(list);
    const QString key = object->primaryKey();
    // A key and an entity the index has never seen are in the list neither: no scan.
    const bool maybeFiled = index == nullptr || index->objects.contains(object.get()) ||
                            (!key.isEmpty() && index->keys.contains(key));
    if (maybeFiled) {
        // The index can hold stale entries, so a hit is confirmed on the list itself. When the
        // same entity is already there it keeps its position.
        if (list.contains(object))
            return;
        // Clears out another entity with the same key. If A is filed under "7" and B arrives with
        // "7", A is removed and B is appended at the end. An empty key removes nothing, so
        // entities without keys can stand side by side.
        removeObjectByPrimaryKey(list, key);
    }
    list.append(object);
    if (index != nullptr) {
        if (!key.isEmpty())
            index->keys.insert(key);
        index->objects.insert(object.get());
    }
}

void BaseLogic::removeObjectByPrimaryKey(QList<KeyedObjectPtr>& list, const QString& key,
                                         const KeyedObject* object)
{
    if (key.isEmpty() && object == nullptr)
        return;
    QMutexLocker lock(&m_listMutex);
    ListIndex* index = indexOf(list);
    // Returns without a scan when the index knows neither the key nor the entity. A hit on either
    // one is enough to search the list.
    if (index != nullptr && (key.isEmpty() || !index->keys.contains(key)) &&
        (object == nullptr || !index->objects.contains(object)))
        return;
    list.removeIf([&](const KeyedObjectPtr& o) {
        // An entry goes when it is the given entity or carries the given key. An empty key matches
        // nothing, or removing one entity without a key would take out every other one like it.
        if (!o || (o.get() != object && (key.isEmpty() || o->primaryKey() != key)))
            return false;
        if (index != nullptr)
            index->objects.remove(o.get());
        return true;
    });
    // Done after the scan, when no entry with this key is left. If the given entity was filed
    // under an older key, that key stays in the index and costs at most a later scan.
    if (index != nullptr && !key.isEmpty())
        index->keys.remove(key);
}

// Rows

KeyedObjectPtr BaseLogic::mappedObject(const QString& key) const
{
    BaseProvider* store = provider();
    if (store == nullptr || key.isEmpty())
        return nullptr;
    KeyedObjectPtr known = store->getObject(key);
    // The map's entry may have had its key changed since it was entered; handing it out under the
    // old key would give the caller a different entity from the one asked for.
    return known && known->primaryKey() == key ? known : nullptr;
}

Statement BaseLogic::selectRow(const QString& table, const QString& column, const QString& value)
{
    BaseProvider* store = provider();
    if (store == nullptr || table.isEmpty() || column.isEmpty())
        return Statement();
    Statement statement = store->prepareStatement(
        QStringLiteral("SELECT * FROM `%1` WHERE `%2` = ?").arg(table, column).toUtf8());
    if (!statement)
        return Statement();
    // The value is bound, never spliced into the text, so quotes in it cannot change the query.
    // Only the table and column names become part of the SQL.
    sqliteBindString(statement.get(), 1, value);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return Statement();
    // Already standing on the row: read its columns before stepping again, as another step would
    // move past it.
    return statement;
}

bool BaseLogic::forEachRow(const QByteArray& sql, const QStringList& values,
                           const std::function<void(Statement&)>& eachRow)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    Statement statement = prepareWithValues(*store, sql, values);
    if (!statement)
        return false;
    int result = SQLITE_ROW;
    while ((result = store->sqlite3_step(statement)) == SQLITE_ROW)
        eachRow(statement);
    // Rows are handed over as they are read, so a failure after the third one means eachRow has
    // run three times and the answer is still false. Callers that need all or nothing must discard
    // what they gathered.
    return result == SQLITE_DONE;
}

bool BaseLogic::execute(const char* sql, const QStringList& values, BaseProvider::WriteKind kind)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    Statement statement = prepareWithValues(*store, sql, values);
    if (!statement)
        return false;
    return store->stepDone(statement, kind);
}

bool BaseLogic::replaceRows(const QString& table, const char* insertSql, int count,
                            const std::function<void(sqlite3_stmt*, int)>& bind,
                            const QString& failureMessage)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    const auto replace = [&] {
        // Lives inside the lambda, so the transaction is over before the failure is logged and the
        // lists are cleared. Every early return leaves it uncommitted.
        ProviderTransaction tx(*store);
        if (!tx)
            return false;
        Statement clear =
            store->prepareStatement(QStringLiteral("DELETE FROM `%1`").arg(table).toUtf8());
        if (!clear || !store->stepDone(clear, BaseProvider::WriteKind::Delete))
            return false;
        for (int index = 0; index < count; ++index) {
            // Prepared anew for each row, so no binding carries over from the row before. With a
            // count of 0 the loop is skipped and the table is simply left empty.
            Statement insert = store->prepareStatement(insertSql);
            if (!insert)
                return false;
            bind(insert.get(), index);
            if (!store->stepDone(insert, BaseProvider::WriteKind::Insert))
                return false;
        }
        return tx.commit();
    };
    const bool replaced = replace();
    if (!replaced)
        logMessage(failureMessage);
    clearArrays();
    return replaced;
}

KeyedObjectPtr BaseLogic::enterBuiltObject(const KeyedObjectPtr& built,
                                           const std::function<bool(const KeyedObjectPtr&)>& isOwn)
{
    BaseProvider* store = provider();
    if (!built || store == nullptr)
        return built;
    const QString key = built->primaryKey();
    QMutexLocker lock(&listMutex());
    // Looked up again under the lock because the entity was built without it, and another thread
    // may have entered the same key since. Lookup, entry and filing share one lock, so the second
    // of two such readers finds the first one's object.
    const KeyedObjectPtr known = store->getObject(key);
    if (known && known->primaryKey() == key)
        return isOwn(known) ? known : built;
    store->setObject(built, key);
    checkContainsObject(built);
    return built;
}

BaseLogic::RowObject BaseLogic::rowObject(Statement& statement,
                                          const std::function<bool(const KeyedObjectPtr&)>& isOwn,
                                          const std::function<KeyedObjectPtr(const QString&)>& make,
                                          bool enter)
{
    RowObject row;
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return row;
    // Column 0 has to be the primary key, so the query's column order matters to callers. An empty
    // key gives a row with a null object and both flags false.
    const QString key = sqliteColumnString(statement.get(), 0, store->database());
    if (key.isEmpty())
        return row;
    QMutexLocker lock(&m_listMutex);
    const KeyedObjectPtr known = store->getObject(key);
    if (known && known->primaryKey() == key && isOwn(known)) {
        row.object = known;
        row.mapped = true;
        return row;
    }
    row.object = make(key);
    // Any object already mapped under the key blocks registration, even one that isOwn refused.
    // The caller then still gets the newly made entity, but with registered false.
    if (enter && row.object && !known) {
        store->setObject(row.object, key);
        row.registered = true;
    }
    return row;
}

std::optional<bool> BaseLogic::askExists(const char* sql, const QString& value)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    Statement statement = store->prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    sqliteBindString(statement.get(), 1, value);
    // A query that yields no row counts as unreadable, so it must always return one, as SELECT
    // EXISTS(...) does with 0 or 1. A plain SELECT that matches nothing would give nullopt instead
    // of false.
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return std::nullopt;
    return sqliteColumnInt(statement.get(), 0, store->database()) != 0;
}

} // namespace dorvask
