#pragma once

#include "logic/BaseSyncLogic.h"
#include "storage/CachedStatement.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/Statement.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;

namespace dorvask {

class Balance;
class ImportTransactionLog;
class Transaction;
class TransactionLogic;

// The import log (table `importedTransactionLog`): for each transaction that came in from a
// statement, the account it went into and the moment of its import. Entries are journalled like
// every other entity. The logic keeps no lists: every look-up builds a new entry from its row.
//
// On the log rest the account's last import (the entries whose moment is the account's stored
// last update date) and the search for registered transactions that may be what an imported
// one duplicates: same account and amount, dated within two weeks either side, from another
// import. The transactions answered are the transaction logic's shared objects. Every query
// may run on any thread; what it writes into shared transactions it writes on the main thread.
class ImportTransactionLogLogic : public BaseSyncLogic, public ImportTransactionLogLookup
{
public:
    using LogPtr = std::shared_ptr<ImportTransactionLog>;
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = QList<TransactionPtr>;

    // Days either side of an imported transaction's day that a possible duplicate may lie.
    static constexpr qint32 kDuplicateWindowDays = 14;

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

    // The account's last imported transactions, newest first (equal dates: latest row first),
    // deleted ones included. Each gets the payee text its bank sent (none without a statement
    // record) as `ofxPAYEEID`: at once on the main thread, posted there from any other. Empty
    // for an account without a last update date.
    [[nodiscard]] TransactionList
    lastImportedTransactionsArray(const std::shared_ptr<Balance>& balance) override;
    // The possible duplicates of the imported transaction on the account, prepared and bound,
    // row by row in table order; the caller steps it. Empty when it could not be prepared.
    [[nodiscard]] Statement statementDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                                const QString& cashFlowPK);
    [[nodiscard]] bool hasDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                     const QString& cashFlowPK);
    [[nodiscard]] TransactionList getDuplicatesForTransactionPK(const TransactionPtr& transaction,
                                                                const QString& cashFlowPK);
    // Whether any transaction of the account's last import has a possible duplicate; stops at
    // the first. False when it cannot be read.
    [[nodiscard]] bool
    hasLastImportedTransactionsDuplicatesForCashFlow(const QString& balancePrimaryKey) override;
    // The last import's transactions that have possible duplicates, newest first, each followed
    // by its candidates; every transaction once, at its first place.
    [[nodiscard]] TransactionList
    duplicateTransactionArray(const std::shared_ptr<Balance>& balance) override;

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    // What the duplicate search needs of an imported transaction.
    struct ImportedFacts
    {
        QString key;
        double sum = 0;
        QDateTime date;
    };

    [[nodiscard]] bool writeRow(const KeyedObjectPtr& object, bool insert);
    static LogPtr entryOfRow(Statement& statement, sqlite3* database);
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] Statement duplicatesStatement(const ImportedFacts& imported,
                                                const QString& cashFlowPK);
    // The duplicate search bound for one imported transaction.
    static void bindDuplicates(Statement& statement, const ImportedFacts& imported,
                               const QString& cashFlowPK);
    // The candidates the statement yields, as shared transactions.
    [[nodiscard]] TransactionList readDuplicates(Statement& statement);
    // Key, amount and date of the account's last imported transactions, newest first;
    // nullopt when they could not be read.
    [[nodiscard]] std::optional<QList<ImportedFacts>>
    lastImportedFacts(const QString& balancePrimaryKey);

    // An import writes an entry per statement line: kept prepared.
    CachedStatement m_insertRow;
    CachedStatement m_updateRow;
    // The duplicate search runs once per imported transaction of the last import.
    CachedStatement m_duplicates;
};

} // namespace dorvask
