#pragma once

#include "foundation/KeyedObject.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class Balance;
class Transaction;

// What the logics ask of the import log: the record that says which statement import a
// transaction came from, so that it goes when the transaction does, whether an account's last
// import holds possible duplicates, and which transactions the register lists for that import.
class ImportTransactionLogLookup
{
public:
    virtual ~ImportTransactionLogLookup() = default;
    // The import-log record of the transaction with that key; null when none.
    virtual KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString& transactionKey) = 0;
    // Whether a transaction of the account's last statement import may be a duplicate of one
    // already registered. An import log that does not keep that answers false.
    [[nodiscard]] virtual bool
    hasLastImportedTransactionsDuplicatesForCashFlow(const QString& /*balancePrimaryKey*/)
    {
        return false;
    }
    // The transactions of the account's last statement import, newest first. An import log
    // that does not keep them answers an empty list.
    [[nodiscard]] virtual QList<std::shared_ptr<Transaction>>
    lastImportedTransactionsArray(const std::shared_ptr<Balance>& /*balance*/)
    {
        return {};
    }
    // Those of the last import that may be duplicates, newest first, each directly followed by
    // the registered transactions it may duplicate. Empty when the log does not keep them.
    [[nodiscard]] virtual QList<std::shared_ptr<Transaction>>
    duplicateTransactionArray(const std::shared_ptr<Balance>& /*balance*/)
    {
        return {};
    }

protected:
    ImportTransactionLogLookup() = default;
    ImportTransactionLogLookup(const ImportTransactionLogLookup&) = default;
    ImportTransactionLogLookup& operator=(const ImportTransactionLogLookup&) = default;
};

} // namespace dorvask
