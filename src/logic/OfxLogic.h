#pragma once

#include "logic/BaseSyncLogic.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace dorvask {

class Ofx;

// The statement records kept beside imported transactions (table `ofx`). Records are journalled
// and travel like every other entity; an edit is journalled as an add, so that a machine that
// never had the record takes it whole. A failed write changes nothing and tells nobody.
class OfxLogic : public BaseSyncLogic
{
public:
    explicit OfxLogic(BaseProvider& provider);

    static void registerLogic();

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The identity map's record first, else the stored row, which then joins the map.
    KeyedObjectPtr getObject(const QString& key) override;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    void reloadObject(const KeyedObjectPtr& object) override;

    [[nodiscard]] bool editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                         const SyncPtr& syncFromICloud, bool sendICloud,
                                         QList<SyncPtr>& toSend) override;

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    [[nodiscard]] bool writeRow(const KeyedObjectPtr& object, bool insert);
    static void fillFromRow(Ofx& record, Statement& statement, sqlite3* database);
};

} // namespace dorvask
