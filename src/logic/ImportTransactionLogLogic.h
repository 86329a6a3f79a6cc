#pragma once

#include "logic/BaseSyncLogic.h"
#include "storage/CachedStatement.h"
#include "storage/ImportTransactionLogLookup.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;

namespace dorvask {

class ImportTransactionLog;

// The import log (table `importedTransactionLog`): for each transaction that came in from a
// statement, the account it went into and the moment of its import. Entries are journalled like
// every other entity. The logic keeps no lists: every look-up builds a new entry from its row.
class ImportTransactionLogLogic : public BaseSyncLogic, public ImportTransactionLogLookup
{
public:
    using LogPtr = std::shared_ptr<ImportTransactionLog>;

    explicit ImportTransactionLogLogic(BaseProvider& provider);

    // Registers the maker under the name the entry names as its logic, unless one is there.
    static void registerLogic();

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The entry with the key, read afresh; null when there is none.
    KeyedObjectPtr getObject(const QString& key) override;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    void reloadObject(const KeyedObjectPtr& object) override;
    // Entries are never filed in lists.
    void checkContainsObject(const KeyedObjectPtr& object) override;

    // The first entry of the transaction, read afresh; null when there is none.
    KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString& transactionKey) override;
    // The same for many transactions at once, by transaction key; keys without an entry are
    // missing. Nullopt when the entries could not be read.
    [[nodiscard]] std::optional<QHash<QString, LogPtr>>
    getObjectsByTransactionPrimaryKeys(const QStringList& transactionKeys);

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    [[nodiscard]] bool writeRow(const KeyedObjectPtr& object, bool insert);
    static LogPtr entryOfRow(Statement& statement, sqlite3* database);

    // An import writes an entry per statement line: kept prepared.
    CachedStatement m_insertRow;
    CachedStatement m_updateRow;
};

} // namespace dorvask
