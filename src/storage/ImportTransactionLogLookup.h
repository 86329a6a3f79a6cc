#pragma once

#include "foundation/KeyedObject.h"

#include <QString>

namespace dorvask {

// What the transaction logic asks of the import log: the record that says which statement
// import a transaction came from, so that it goes when the transaction does.
class ImportTransactionLogLookup
{
public:
    virtual ~ImportTransactionLogLookup() = default;
    // The import-log record of the transaction with that key; null when none.
    virtual KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString& transactionKey) = 0;

protected:
    ImportTransactionLogLookup() = default;
    ImportTransactionLogLookup(const ImportTransactionLogLookup&) = default;
    ImportTransactionLogLookup& operator=(const ImportTransactionLogLookup&) = default;
};

} // namespace dorvask
