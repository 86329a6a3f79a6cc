#include "logic/GroupedAccountSums.h"

#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

namespace dorvask {

namespace {

// The same rows as every sum statement counts: registered and imported, not deleted. The flags
// are compared as those statements compare them, so a NULL flag is neither set nor cleared.
constexpr const char* kGroupedTotals =
    "SELECT `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
    "`liabilitiesPrimaryKey`, `transactionTypePrimaryKey`, `isBalanceChange` = 1, "
    "`isCleared` = 1, TOTAL(`sum`), TOTAL(`secondSum`), TOTAL(`principal`), "
    "TOTAL(`extraPayment`) FROM `transactions` WHERE `transactionClassType` IN (?, ?) AND "
    "`isDeleted` = 0 GROUP BY 1, 2, 3, 4, 5, 6, 7";

enum GroupedColumn
{
    GroupedTypeColumn = 4,
    GroupedBalanceChangeColumn = 5,
    GroupedClearedColumn = 6,
    GroupedSumColumn = 7,
    GroupedSecondSumColumn = 8,
    GroupedPrincipalColumn = 9,
    GroupedExtraPaymentColumn = 10,
};

} // namespace

GroupedAccountSums::Stamp GroupedAccountSums::stampOf(BaseProvider& store)
{
    sqlite3* database = store.database();
    if (database == nullptr || sqlite3_get_autocommit(database) == 0)
        return {};
    Stamp stamp;
    stamp.database = database;
    stamp.changes = sqlite3_total_changes64(database);
    // Moves when another connection commits to the file; this connection's own writes move the
    // change count, rolled back ones included.
    Statement version = store.prepareStatement("PRAGMA data_version");
    if (!version || store.sqlite3_step(version) != SQLITE_ROW)
        return {};
    stamp.dataVersion = sqlite3_column_int64(version.get(), 0);
    return stamp;
}

std::shared_ptr<const GroupedAccountSums::Snapshot> GroupedAccountSums::read(BaseProvider& store)
{
    Statement statement = store.prepareStatement(kGroupedTotals);
    if (!statement)
        return nullptr;
    sqliteBindInt(statement.get(), 1, Transaction::Registered);
    sqliteBindInt(statement.get(), 2, Transaction::Imported);
    sqlite3* database = store.database();
    auto snapshot = std::make_shared<Snapshot>();
    int result = SQLITE_ROW;
    while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        Group group;
        group.typeKey = sqliteColumnString(row, GroupedTypeColumn, database);
        group.balanceChange = sqliteColumnInt(row, GroupedBalanceChangeColumn, database) != 0;
        group.cleared = sqliteColumnInt(row, GroupedClearedColumn, database) != 0;
        group.totals.sum = sqliteColumnDouble(row, GroupedSumColumn, database);
        group.totals.secondSum = sqliteColumnDouble(row, GroupedSecondSumColumn, database);
        group.totals.principal = sqliteColumnDouble(row, GroupedPrincipalColumn, database);
        group.totals.extraPayment = sqliteColumnDouble(row, GroupedExtraPaymentColumn, database);
        for (int column = CashFlow; column < ColumnCount; ++column) {
            const QString account = sqliteColumnString(row, column, database);
            if (!account.isEmpty())
                snapshot->byAccount[column][account].append(group);
        }
    }
    if (result != SQLITE_DONE)
        return nullptr;
    return snapshot;
}

std::shared_ptr<const GroupedAccountSums::Snapshot> GroupedAccountSums::current(BaseProvider& store,
                                                                                bool readIfStale)
{
    const Stamp before = stampOf(store);
    if (before.database == nullptr)
        return nullptr;
    {
        const std::lock_guard lock(m_mutex);
        if (m_snapshot && m_stamp == before) {
            ++m_served;
            return m_snapshot;
        }
    }
    if (!readIfStale)
        return nullptr;
    std::shared_ptr<const Snapshot> snapshot = read(store);
    // A write that came between the two looks may or may not be in what was read.
    if (!snapshot || stampOf(store) != before)
        return nullptr;
    const std::lock_guard lock(m_mutex);
    m_snapshot = snapshot;
    m_stamp = before;
    m_hasRead = true;
    m_served = 1;
    return snapshot;
}

bool GroupedAccountSums::hasRead() const
{
    const std::lock_guard lock(m_mutex);
    return m_hasRead;
}

bool GroupedAccountSums::servedRun(int accounts) const
{
    const std::lock_guard lock(m_mutex);
    return m_served >= accounts;
}

void GroupedAccountSums::clear()
{
    const std::lock_guard lock(m_mutex);
    m_snapshot.reset();
    m_stamp = {};
    m_hasRead = false;
    m_served = 0;
}

} // namespace dorvask
