#pragma once

#include "logic/BaseLogic.h"
#include "logic/Sync.h"
#include "storage/CachedStatement.h"
#include "storage/FirstRunChanges.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>

struct sqlite3;

namespace dorvask {

class DeviceSyncPayload;
class ShellHooks;
class SyncTransport;
class Transaction;

// The change journal of the open profile: table `sync`, one row per journaled item with the
// last action, its time and the profile's synchronisation counter. It keeps no records in
// memory: every look-up reads the table and answers a new record that belongs to the caller.
// It also owns the cloud transport and writes and reads change files.
class SyncLogic : public BaseLogic, public FirstRunChanges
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
    // The logic class that stores the table's entities; empty for a name outside the journal.
    [[nodiscard]] static QString logicNameByTableName(const QString& tableName);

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
    // Re-stamps the record: now, this installation's device, the profile's counter and schema
    // version.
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
    void writeToBaseFromFirstRun() override;
    [[nodiscard]] SyncTransport* cloudLogic() const;
    // The device-sync payload of this profile, made on first use; null when no maker is
    // registered. Main thread.
    [[nodiscard]] DeviceSyncPayload* bluetoothLogic();

    // Change files: one keyed archive whose root "Data" holds the object. Written atomically
    // into the folder, made when missing; false when anything failed.
    [[nodiscard]] static bool writeObject(const std::shared_ptr<Archivable>& object,
                                          const QString& path);
    // The root object, or null for a missing, unreadable, oversized or malformed file, or one
    // naming a class outside the journal's allow-list.
    [[nodiscard]] static std::shared_ptr<Archivable> readObject(const QString& path);
    // The same from bytes already read (a peer message).
    [[nodiscard]] static std::shared_ptr<Archivable> readObjectFromData(const QByteArray& data);

    // ---- Merge of incoming changes ------------------------------------------------------
    // A record is applied when it is newer than the local journal's (whole seconds); one that
    // refers to something not yet here is appended to `arrayForPartlyObject`. A null list
    // marks the last attempt: what would be parked is dropped (or, for a transaction's missing
    // category, created from the incoming copy). True when the record was applied.

    // The transports' entry.
    [[nodiscard]] bool syncObject(const SyncPtr& sync, QList<SyncPtr>* arrayForPartlyObject,
                                  bool sendiCloud);
    [[nodiscard]] bool syncPlanItem(const SyncPtr& sync, bool sendiCloud,
                                    QList<SyncPtr>* arrayForPartlyObject);
    // Points an incoming category's, budget line's or account's currency at the local one,
    // adding a currency this profile lacks (a three-letter code only).
    void checkCurrency(const KeyedObjectPtr& object);
    // Writes a user's own icon picture into the profile's icon folder, never over an existing
    // file; true when a file was written.
    bool checkExistImage(const QImage& image, const QString& imageName);
    void replaceObjectProvider(const KeyedObjectPtr& object);
    // Whether the first date's whole seconds are less than the second's (invalid counts as 0).
    [[nodiscard]] static bool firstObjectEarlySecond(const QDateTime& first,
                                                     const QDateTime& second);
    // The forms in which keys and icon names may arrive from another store.
    [[nodiscard]] static bool isAcceptedItemId(const QString& tableName, const QString& key);
    [[nodiscard]] static bool isAcceptedImageName(const QString& imageName);
    // Whether `first` should win over `second` as the item's record: later whole seconds; on
    // equal seconds the greater device identifier, and between records of one device (or of
    // older versions, which name none) the greater archive of the two (counters left out, since
    // each machine stamps its own). Every machine settles a tie the same way.
    [[nodiscard]] static bool isPreferredRecord(const SyncPtr& first, const SyncPtr& second);
    // The local record of the item with its object, as it would travel; null without a record.
    [[nodiscard]] SyncPtr localRecordWithObject(const QString& itemId);
    // -- merge: public

    [[nodiscard]] bool syncTransaction(const SyncPtr& sync,
                                       const std::shared_ptr<Transaction>& existingTransaction,
                                       bool sendiCloud, QList<SyncPtr>* arrayForPartlyObject);
    // Points the incoming transaction at the local category, accounts and template; false
    // when one it needs is missing. `existPlanObject` receives the local template.
    [[nodiscard]] bool checkCompletePartTransaction(const std::shared_ptr<Transaction>& transaction,
                                                    std::shared_ptr<Transaction>& existPlanObject,
                                                    bool lastIteration);
    // Finds, while `existTransaction` is null, the local transaction that stands for the
    // incoming one under another key. False only without a provider.
    [[nodiscard]] bool getExistTransaction(const std::shared_ptr<Transaction>& transaction,
                                           std::shared_ptr<Transaction>& existTransaction,
                                           const std::shared_ptr<Transaction>& existPlanObject);
    // -- merge transactions: public

    // Applies an incoming category with its children whole or not at all. False for a refused
    // record, a failed store, a delete of an unknown category or a closing profile.
    bool syncCategory(const SyncPtr& sync, bool sendiCloud);
    // -- merge categories: public

    void setProvider(BaseProvider* provider) override;

private:
    // -- merge helpers
    // Shows the shell's sync indicator while it lives, so every way out of a merge step hides
    // it again.
    class SyncIndicatorScope
    {
    public:
        SyncIndicatorScope();
        ~SyncIndicatorScope();
        SyncIndicatorScope(const SyncIndicatorScope&) = delete;
        SyncIndicatorScope& operator=(const SyncIndicatorScope&) = delete;

    private:
        // The hide goes where the show went, even when the shell's hooks change meanwhile.
        std::shared_ptr<ShellHooks> m_hooks;
    };
    // The table, the keys and the icon names in the forms this program writes, and an object
    // that belongs to the record's item and table.
    [[nodiscard]] static bool isAcceptedRecord(const SyncPtr& sync);
    // The record wins over the local journal's (isPreferredRecord; none counts as 0).
    [[nodiscard]] bool isNewerThanJournal(const SyncPtr& sync);
    [[nodiscard]] bool syncBalance(const SyncPtr& sync, const KeyedObjectPtr& existing,
                                   bool sendiCloud);
    // Payees, classes and the statement import's records: no references to point anywhere.
    [[nodiscard]] bool syncReference(const SyncPtr& sync, BaseLogic& logic,
                                     const KeyedObjectPtr& existing, bool sendiCloud);
    // The local object files again as its row now reads and the incoming copy leaves the
    // lists; answers the object that stays in memory (null after a delete for good).
    KeyedObjectPtr refileAfterMerge(BaseLogic& logic, const KeyedObjectPtr& existing,
                                    const KeyedObjectPtr& incoming);
    void refreshBalanceStatus(const QString& balancePrimaryKey);
    // -- merge transactions helpers
    // -- merge categories helpers

    std::unique_ptr<SyncTransport> m_cloudLogic;
    std::unique_ptr<DeviceSyncPayload> m_bluetoothLogic;
    // Every change asks for its item's record and most add one: kept prepared.
    CachedStatement m_recordOfItem;
    CachedStatement m_insertRecord;
    // Whether the journal of the open database file has its device column; the file it was
    // asked of.
    [[nodiscard]] bool hasDeviceColumn();
    std::atomic<bool> m_hasDeviceColumn{false};
    std::atomic<sqlite3*> m_deviceColumnOf{nullptr};
};

} // namespace dorvask
