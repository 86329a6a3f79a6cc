#pragma once

#include "logic/BaseLogic.h"
#include "logic/Sync.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace dorvask {

class SyncTransport;

// The change journal of the open profile: table `sync`, one row per journaled item with the
// last action, its time and the profile's synchronisation counter. It keeps no records in
// memory: every look-up reads the table and answers a new record that belongs to the caller.
// It also owns the cloud transport and writes and reads change files.
class SyncLogic : public BaseLogic
{
public:
    explicit SyncLogic(BaseProvider& provider);
    ~SyncLogic() override;

    // Registers the maker under the name the journal record names as its logic; only a
    // profile database's provider gets a journal.
    static void registerLogic();

    // The nine journal tables in the order the back-fill and the device synchronisation walk
    // them: "payee", "classType", "category", "balance", "planItem", "transactions", "ofx",
    // "importedTransactionLog", "ofxBalance".
    [[nodiscard]] static QStringList syncTableNameArray();
    // "" for an object or logic of a class outside the journal.
    [[nodiscard]] static QString tableNameByObject(const KeyedObjectPtr& object);
    [[nodiscard]] static QString tableNameByLogic(const BaseLogic* logic);
    // The entity class name of the table ("Payee", "ClassType", "Categories", "Balance",
    // "PlanItem", "Transaction", "Ofx", "ImportTransactionLog", "OfxBalance"); empty for a name
    // outside the journal.
    [[nodiscard]] static QString classByTableName(const QString& tableName);

    // The stored record of the item, or null. Never cached.
    [[nodiscard]] SyncPtr getSync(const QString& itemId);
    // A new record from the statement's current row; null for an empty statement.
    [[nodiscard]] SyncPtr getSyncWithStatement(Statement& statement);
    // Overwrites the five stored fields from the row, when there is one.
    void reloadSync(const SyncPtr& sync);
    // Row writes; each tells the observers. False when the statement failed.
    [[nodiscard]] bool addSync(const SyncPtr& sync);
    [[nodiscard]] bool editSync(const SyncPtr& sync);
    [[nodiscard]] bool deleteSync(const SyncPtr& sync);
    // Re-stamps the record: now, the profile's counter and schema version.
    void fillSyncNow(const SyncPtr& sync) const;

    // The earliest stored change after the seed rows (more than 10 s after 1970); invalid
    // when there is none.
    [[nodiscard]] QDateTime earlySystemDate();
    // Appends, oldest first, the records changed at or after the last cloud send of the
    // profile list's last profile.
    void fillArrayEditObject(QList<SyncPtr>& records);
    // Gives every journaled item without a record one dated at the earliest recorded change
    // (now for an empty journal), action 1, counter 0. False when a table could not be done;
    // the others still are.
    bool fillDatabaseSync();

    // The cloud transport.
    void sendToiCloud(const SyncPtr& sync);
    void sendDefaultCurrency();
    [[nodiscard]] bool startiCloud();
    void stopiCloud();
    void removeFromiCloudNowNonParentCategory(const QString& key);
    [[nodiscard]] SyncTransport* cloudLogic() const;

    // Change files: one keyed archive whose root "Data" holds the object. Written atomically
    // into the folder, made when missing; false when anything failed.
    [[nodiscard]] static bool writeObject(const std::shared_ptr<Archivable>& object,
                                          const QString& path);
    // The root object, or null for a missing, unreadable, oversized or malformed file, or one
    // naming a class outside the journal's allow-list.
    [[nodiscard]] static std::shared_ptr<Archivable> readObject(const QString& path);
    // The same from bytes already read (a peer message).
    [[nodiscard]] static std::shared_ptr<Archivable> readObjectFromData(const QByteArray& data);

    void setProvider(BaseProvider* provider) override;

private:
    std::unique_ptr<SyncTransport> m_cloudLogic;
};

} // namespace dorvask
