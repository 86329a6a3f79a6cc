#pragma once

#include "foundation/KeyedObject.h"

#include <QString>

namespace dorvask {

// What the logics ask of the import log: the record that says which statement import a
// transaction came from, so that it goes when the transaction does, and whether an account's
// last import holds possible duplicates.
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

protected:
    ImportTransactionLogLookup() = default;
    ImportTransactionLogLookup(const ImportTransactionLogLookup&) = default;
    ImportTransactionLogLookup& operator=(const ImportTransactionLogLookup&) = default;
};

} // namespace dorvask
