#pragma once

#include "logic/BaseLogic.h"
#include "logic/Sync.h"

#include <QList>

namespace dorvask {

class SyncLogic;

// The logic of every entity whose changes enter the change journal.
//
// The full add, edit and delete take four switches: write the journal record (editSync), the
// incoming record of a change from another store (syncFromICloud, null for a change made here),
// tell the observers (perform) and hand the record to the cloud transport (sendICloud). The
// short forms fix some of them; they send exactly when there is no incoming record.
//
// One change is one database transaction: the entity's row and its journal record are written
// together or not at all. On failure nothing is sent, nobody is told, the caller gets false,
// and memory is as before the call: an edited entity is read again from its row, an added one
// leaves the identity map and the lists, a deleted one stays. The record is handed to the
// transport only after the commit.
//
// A subclass writes its rows in insertRow(), updateRow() and deleteRow() and reads them in
// getObjectWithStatement(statement, cash); the full forms of this class do the rest. A subclass
// that overrides a full form brings the other overloads back with
// `using BaseSyncLogic::addObject;` (and editObject, deleteObject).
class BaseSyncLogic : public BaseLogic
{
public:
    using BaseLogic::BaseLogic;

    // Full forms.
    virtual bool addObject(const KeyedObjectPtr& object, bool editSync,
                           const SyncPtr& syncFromICloud, bool perform, bool sendICloud);
    virtual bool editObject(const KeyedObjectPtr& object, bool editSync,
                            const SyncPtr& syncFromICloud, bool perform, bool sendICloud);
    virtual bool deleteObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool perform, bool sendICloud);

    // Short forms.
    bool addObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                   bool perform);
    bool addObject(const KeyedObjectPtr& object, bool perform);
    bool addObjectWithoutPerform(const KeyedObjectPtr& object);
    bool addObject(const KeyedObjectPtr& object) override;
    bool editObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                    bool perform);
    bool editObjectWithOutEditSync(const KeyedObjectPtr& object);
    bool editObject(const KeyedObjectPtr& object, const SyncPtr& syncFromICloud);
    bool editObject(const KeyedObjectPtr& object, bool perform);
    bool editObject(const KeyedObjectPtr& object) override;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform);
    bool deleteObject(const KeyedObjectPtr& object) override;

    // Writes (or rewrites) the journal record of the entity with the action, inside the
    // caller's transaction, and appends the records to hand to the transport after the commit
    // to toSend when sendICloud is set. A local change is stamped now; an incoming record is
    // stored with its own date and action and the local counter. False when a write failed.
    [[nodiscard]] virtual bool editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                                 const SyncPtr& syncFromICloud, bool sendICloud,
                                                 QList<SyncPtr>& toSend);
    // Hands the record to the cloud transport.
    void sendSync(const SyncPtr& sync);

    // The identity map's entity when its key matches, else the row of the logic's table read
    // with getObjectWithStatement(statement, true). Null when neither has it.
    KeyedObjectPtr getObject(const QString& key) override;
    // With cash false the read entity does not join the identity map.
    KeyedObjectPtr getObject(const QString& key, bool cash);
    KeyedObjectPtr getObjectWithStatement(Statement& statement) override;
    // Builds the entity of the current row, answering the identity map's object when it holds
    // one with that key; registers a new one when cash is set and files it. Null in the base.
    virtual KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash);

    // The journal logic of the open profile; null when none can be made.
    [[nodiscard]] SyncLogic* syncLogic() const;
    // The journal table of this logic's entities ("payee", "classType", …).
    [[nodiscard]] QString tableName() const;

protected:
    // Hands the records to the transport and tells the observers once the change is committed:
    // at once, or after the commit of a transaction the caller holds open.
    void announce(const QList<SyncPtr>& toSend, bool withPerform);

    // Row writes of the full forms, inside their transaction. False when the statement failed.
    // The base writes nothing and answers true.
    [[nodiscard]] virtual bool insertRow(const KeyedObjectPtr& object);
    [[nodiscard]] virtual bool updateRow(const KeyedObjectPtr& object);
    [[nodiscard]] virtual bool deleteRow(const KeyedObjectPtr& object);
};

} // namespace dorvask
