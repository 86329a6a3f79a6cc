#pragma once

#include "storage/EntityLogic.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>

#include <atomic>
#include <functional>
#include <optional>

class QObject;

namespace dorvask {

class BaseProvider;

// The common ground of every logic object: the provider it stores through, the cached lists of
// its entities, and the screens that watch it.
//
// Lists: arrayObject() holds the live entities, arrayDeletedObject() the soft-deleted ones and
// arrayAllObject() every entity the logic has loaded or been handed. Each holds at most one
// entity per primary key. All three share one recursive lock, listMutex(), so a subclass can
// hold it across a load and several changes while other threads wait. The live and deleted
// lists load through fillArrayFromDatabase() on the first read of either; clearArrays() forgets
// them so the next read loads again.
//
// Observers: a screen registers with a QObject that lives on the main thread and a callback.
// The logic holds the object weakly: once it is destroyed its callback is skipped and the
// registration dropped. performAndWait() calls every callback on the main thread, at once when
// called there; from any other thread it waits until they have run, so a caller knows the
// screens have seen its change before it goes on. A worker must therefore not call it while
// the main thread waits for that worker without handling events.
class BaseLogic : public EntityLogic
{
public:
    explicit BaseLogic(BaseProvider& provider);
    ~BaseLogic() override;
    BaseLogic(const BaseLogic&) = delete;
    BaseLogic& operator=(const BaseLogic&) = delete;

    // Null once the provider has gone; nothing may be stored or told after that.
    [[nodiscard]] BaseProvider* provider() const;
    void setProvider(BaseProvider* provider) override;

    // The identity map's entry; subclasses that read rows override it.
    KeyedObjectPtr getObject(const QString& key) override;

    // A null context or an empty callback registers nothing. The same context may register
    // several callbacks; each is told.
    void addTarget(QObject* context, std::function<void()> callback);
    // Drops every registration of the context.
    void removeTarget(QObject* context);
    void removeAllTarget() override;
    // Tells every observer, in registration order, on the main thread (see above). Tells
    // nobody once the provider has gone or when no application exists.
    void performAndWait();
    // The same as performAndWait(): waiting is what keeps the logic alive until its observers
    // have run when the call comes from another thread.
    void perform() override;

    [[nodiscard]] QList<KeyedObjectPtr> arrayObject();
    [[nodiscard]] QList<KeyedObjectPtr> arrayDeletedObject();
    // Never loads: an entity is here once it was loaded, added or filed.
    [[nodiscard]] QList<KeyedObjectPtr> arrayAllObject();
    void clearArrays() override;

    // Puts the entity into the identity map and files it. A null entity or one without a key
    // is ignored.
    void addObject(const KeyedObjectPtr& object);
    // Takes the entity out of the identity map and every list.
    void deleteObject(const KeyedObjectPtr& object);
    // Files the entity into the lists, replacing any other entity with its key: soft-deleted
    // reference entries go to the deleted list, everything else to the live one.
    virtual void checkContainsObject(const KeyedObjectPtr& object);
    // Removes the entity, and any other entity with its key, from every list.
    virtual void checkRemoveObject(const KeyedObjectPtr& object);

protected:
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
    // its key.
    static void addObjectIfNeed(QList<KeyedObjectPtr>& list, const KeyedObjectPtr& object);
    // Removes every entity with the key.
    static void removeObjectByPrimaryKey(QList<KeyedObjectPtr>& list, const QString& key);

private:
    struct Observer
    {
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    void performAction();
    // Loads the lists when neither the live nor the deleted one exists yet.
    void ensureLoaded();

    std::atomic<BaseProvider*> m_provider;

    mutable QRecursiveMutex m_listMutex;
    std::optional<QList<KeyedObjectPtr>> m_arrayObject;
    std::optional<QList<KeyedObjectPtr>> m_arrayDeletedObject;
    std::optional<QList<KeyedObjectPtr>> m_arrayAllObject;

    QMutex m_observersMutex;
    QList<Observer> m_observers;
};

} // namespace dorvask
