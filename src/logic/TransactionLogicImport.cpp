#include "foundation/Log.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

namespace dorvask {

namespace {

std::shared_ptr<Transaction> asTransaction(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Transaction>(object);
}

} // namespace

// look-ups helper: reworked to the full rule
TransactionLogic::TransactionPtr TransactionLogic::getTransactionByOfxId(const QString& ofxId)
{
    BaseProvider* store = provider();
    if (store == nullptr || ofxId.isEmpty())
        return nullptr;
    return guarded("getTransactionByOfxId:", TransactionPtr(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `ofxId` = ? AND `transactionClassType` = ? AND "
            "`isDeleted` = 0 LIMIT 1");
        if (!statement)
            return TransactionPtr();
        sqliteBindString(statement.get(), 1, ofxId);
        sqliteBindInt(statement.get(), 2, Transaction::Imported);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, true));
    });
}

} // namespace dorvask
