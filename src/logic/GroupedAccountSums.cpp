/*
 * Keeps per-account totals of the transactions table in a temporary SQL table, so that sums need
 * no pass over every row. prepare() fills that table, from a restored copy or by adding up all
 * rows, and sets triggers that move the totals with each insert, update and delete. current() and
 * currentForAll() prepare when needed and read the table into a Snapshot, or return null when the
 * totals cannot be vouched for; addUpRows() builds one straight from transactions. m_schemaVersion
 * ties the triggers to the file's tables, and m_mutex guards it.
 */
#include "logic/GroupedAccountSums.h"

#include "foundation/Log.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QByteArray>

#include <sqlite3.h>

#include <iterator>
#include <map>
#include <tuple>

namespace dorvask {

namespace {

const QByteArray kKeptTotalsTable = QByteArrayLiteral("keptAccountTotals");
const QByteArray kTransactionsTable = QByteArrayLiteral("transactions");

// The same rows as every sum statement counts: registered and imported, not deleted. The flags
// are compared as those statements compare them, so a NULL flag is neither set nor cleared.
// Nearly every row counts, so one pass over the table in page order beats looking each row up
// from the class index (about 15% at a million transactions).
constexpr const char* kGroupedTotals =
    "SELECT `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
    "`liabilitiesPrimaryKey`, `transactionTypePrimaryKey`, `isBalanceChange` = 1, "
    "`isCleared` = 1, TOTAL(`sum`), TOTAL(`secondSum`), TOTAL(`principal`), "
    "TOTAL(`extraPayment`), COUNT(*) FROM `transactions` NOT INDEXED WHERE "
    "`transactionClassType` IN (?, ?) "
    "AND `isDeleted` = 0 GROUP BY 1, 2, 3, 4, 5, 6, 7";

// Column numbers in kGroupedTotals, to be changed together with its SELECT list. Columns 0 to 3
// are the account keys and are read by kind, so they have no names here.
enum GroupedColumn
{
    GroupedTypeColumn = 4,
    GroupedBalanceChangeColumn = 5,
    GroupedClearedColumn = 6,
    GroupedSumColumn = 7,
    GroupedSecondSumColumn = 8,
    GroupedPrincipalColumn = 9,
    GroupedExtraPaymentColumn = 10,
    GroupedCountColumn = 11,
};

// A connection's own table: triggers of another program never move it, so the clean-close
// record is what tells that its rows still follow from the file's.
constexpr const char* kCreateKeptTotals =
    "CREATE TEMP TABLE IF NOT EXISTS `keptAccountTotals` (`account` TEXT NOT NULL, "
    "`kind` INTEGER NOT NULL, `typeKey` TEXT NOT NULL, `balanceChange` INTEGER NOT NULL, "
    "`cleared` INTEGER NOT NULL, `rowCount` INTEGER NOT NULL, `sum` REAL NOT NULL, "
    "`secondSum` REAL NOT NULL, `principal` REAL NOT NULL, `extraPayment` REAL NOT NULL, "
    "PRIMARY KEY (`account`, `kind`, `typeKey`, `balanceChange`, `cleared`))";

// The index is the kind stored in the kept table and also the column number of the same key in
// kGroupedTotals, so the order must agree in all three.
constexpr const char* kAccountColumns[GroupedAccountSums::ColumnCount] = {
    "cashFlowPrimaryKey", "secondCashFlowPrimaryKey", "assetsPrimaryKey", "liabilitiesPrimaryKey"};
constexpr const char* kAmountColumns[] = {"sum", "secondSum", "principal", "extraPayment"};

// Whether the row (NEW or OLD) is one the totals count.
QByteArray countedRow(const QByteArray& row)
{
    // The same condition as in kGroupedTotals, or the triggers would drift from a fresh adding up.
    // A NULL `isDeleted` compares to NULL and leaves the row out.
    return row + ".`transactionClassType` IN (" + QByteArray::number(Transaction::Registered) +
           ", " + QByteArray::number(Transaction::Imported) + ") AND " + row + ".`isDeleted` = 0";
}

QByteArray groupOf(const QByteArray& row)
{
    // The key columns are NOT NULL, so a missing type becomes '' and a NULL flag 0: type NULL,
    // balance change 1 and cleared NULL give ('', 1, 0).
    return "IFNULL(" + row + ".`transactionTypePrimaryKey`, ''), IFNULL(" + row +
           ".`isBalanceChange` = 1, 0), IFNULL(" + row + ".`isCleared` = 1, 0)";
}

QByteArray amountOf(const QByteArray& row, const char* column)
{
    return "CAST(IFNULL(" + row + ".`" + column + "`, 0) AS REAL)";
}

// Statements that add the row to the totals of each account it names.
QByteArray addRow(const QByteArray& row)
{
    QByteArray sql;
    for (int kind = 0; kind < GroupedAccountSums::ColumnCount; ++kind) {
        const QByteArray account = row + ".`" + kAccountColumns[kind] + "`";
        // One statement for each account column: a row with A as `cashFlowPrimaryKey`, B as
        // `secondCashFlowPrimaryKey` and sum 10 adds 10 to the `sum` of (A, kind 0) and of (B,
        // kind 1). The table name has no schema before it because SQLite refuses one for the table
        // a trigger writes to.
        sql += "INSERT INTO `keptAccountTotals` SELECT " + account + ", " +
               QByteArray::number(kind) + ", " + groupOf(row) + ", 1";
        for (const char* amount : kAmountColumns)
            sql += ", " + amountOf(row, amount);
        // A NULL account fails the comparison just as '' does, so unused columns add no group. The
        // first row of a group is inserted with a count of 1; later ones hit the primary key and
        // are added to what is there.
        sql += " WHERE " + account + " <> '' AND " + countedRow(row) +
               " ON CONFLICT DO UPDATE SET `rowCount` = `rowCount` + 1";
        for (const char* amount : kAmountColumns)
            sql += QByteArray(", `") + amount + "` = `" + amount + "` + excluded.`" + amount + "`";
        sql += ";\n";
    }
    return sql;
}

// Statements that take the row out of the totals of each account it names. A group left without
// rows is exactly zero, whatever rounding the additions and removals left in it.
QByteArray removeRow(const QByteArray& row)
{
    QByteArray sql;
    for (int kind = 0; kind < GroupedAccountSums::ColumnCount; ++kind) {
        const QByteArray account = row + ".`" + kAccountColumns[kind] + "`";
        // SQLite works out the right-hand sides from the row before the update, so `rowCount` <= 1
        // means the last row is leaving. With 0.1 and 0.2 added the total is 0.30000000000000004;
        // when the last of them goes it becomes 0.0 with no remainder. The emptied group stays in
        // the table with a count of 0.
        sql += "UPDATE `keptAccountTotals` SET `rowCount` = `rowCount` - 1";
        for (const char* amount : kAmountColumns)
            sql += QByteArray(", `") + amount + "` = CASE WHEN `rowCount` <= 1 THEN 0.0 ELSE `" +
                   amount + "` - " + amountOf(row, amount) + " END";
        sql += " WHERE `account` = " + account + " AND `kind` = " + QByteArray::number(kind) +
               " AND `typeKey` = IFNULL(" + row + ".`transactionTypePrimaryKey`, '') AND " +
               "`balanceChange` = IFNULL(" + row +
               ".`isBalanceChange` = 1, 0) AND `cleared` = " + "IFNULL(" + row +
               ".`isCleared` = 1, 0) AND " + countedRow(row) + ";\n";
    }
    return sql;
}

// The columns the totals read from a row.
QByteArray countedColumns()
{
    // These 13 columns are what the update trigger watches and what markRowsCleared() copies; an
    // update of other columns alone does not fire the trigger.
    QByteArray columns;
    for (const char* column : kAccountColumns)
        columns += QByteArray("`") + column + "`, ";
    for (const char* column : kAmountColumns)
        columns += QByteArray("`") + column + "`, ";
    columns += "`transactionTypePrimaryKey`, `isBalanceChange`, `isCleared`, "
               "`transactionClassType`, `isDeleted`";
    return columns;
}

QByteArray updateTrigger(const QByteArray& name, const QByteArray& table)
{
    // Taking the old row out and adding the new one covers any change: a sum going from 10 to 15
    // leaves its group 5 higher, and a new account moves the whole amount.
    return "CREATE TEMP TRIGGER IF NOT EXISTS `" + name + "` AFTER UPDATE OF " + countedColumns() +
           " ON " + table + " BEGIN\n" + removeRow("OLD") + addRow("NEW") + "END;\n";
}

// Named here because markRowsCleared() looks this trigger up, drops it and creates it again.
const QByteArray kKeptUpdateTrigger = QByteArrayLiteral("keptAccountTotalsUpdate");

QByteArray keptTotalsTriggers()
{
    return "CREATE TEMP TRIGGER IF NOT EXISTS `keptAccountTotalsInsert` AFTER INSERT ON "
           "main.`transactions` BEGIN\n" +
           addRow("NEW") +
           "END;\n"
           "CREATE TEMP TRIGGER IF NOT EXISTS `keptAccountTotalsDelete` AFTER DELETE ON "
           "main.`transactions` BEGIN\n" +
           removeRow("OLD") + "END;\n" + updateTrigger(kKeptUpdateTrigger, "main.`transactions`");
}

bool executeAll(BaseProvider& store, const QByteArray& sql)
{
    sqlite3* database = store.database();
    char* error = nullptr;
    // sqlite3_exec() stops at the first statement that fails and leaves the earlier ones done, so
    // a caller with several needs a transaction around them.
    if (database == nullptr ||
        sqlite3_exec(database, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        logMessage(QStringLiteral("The kept account totals could not be set up: %1")
                       .arg(QString::fromUtf8(error != nullptr ? error : "no connection")));
        sqlite3_free(error);
        return false;
    }
    return true;
}

using GroupKey = std::tuple<QString, int, QString, bool, bool>;

struct KeptGroup
{
    qint64 rows = 0;
    GroupedAccountSums::Totals totals;
};

// Expects the kept table to be empty: it only inserts, and a group already there would break the
// primary key. prepare() deletes the old rows first and holds the transaction.
bool storeAddedUpRows(BaseProvider& store)
{
    Statement statement = store.prepareStatement(kGroupedTotals);
    if (!statement)
        return false;
    sqliteBindInt(statement.get(), 1, Transaction::Registered);
    sqliteBindInt(statement.get(), 2, Transaction::Imported);
    sqlite3* database = store.database();
    // Rows naming an account in two columns land in two groups; rows of one group may come from
    // several combinations of the other columns, so they are added up before they are stored.
    std::map<GroupKey, KeptGroup> groups;
    int result = SQLITE_ROW;
    while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        const QString typeKey = sqliteColumnString(row, GroupedTypeColumn, database);
        const bool balanceChange = sqliteColumnInt(row, GroupedBalanceChangeColumn, database) != 0;
        const bool cleared = sqliteColumnInt(row, GroupedClearedColumn, database) != 0;
        for (int kind = 0; kind < GroupedAccountSums::ColumnCount; ++kind) {
            const QString account = sqliteColumnString(row, kind, database);
            if (account.isEmpty())
                continue;
            // Query rows (A, B, sum 10) and (A, C, sum 5) with the same type and flags give A 15
            // under kind 0, and B 10 and C 5 under kind 1.
            KeptGroup& group = groups[GroupKey(account, kind, typeKey, balanceChange, cleared)];
            group.rows += sqlite3_column_int64(row, GroupedCountColumn);
            group.totals.sum += sqliteColumnDouble(row, GroupedSumColumn, database);
            group.totals.secondSum += sqliteColumnDouble(row, GroupedSecondSumColumn, database);
            group.totals.principal += sqliteColumnDouble(row, GroupedPrincipalColumn, database);
            group.totals.extraPayment +=
                sqliteColumnDouble(row, GroupedExtraPaymentColumn, database);
        }
    }
    // Any end but SQLITE_DONE means rows were missed; totals of part of the table must not be
    // stored.
    if (result != SQLITE_DONE)
        return false;
    statement.finalize();
    Statement insert = store.prepareStatement("INSERT INTO temp.`keptAccountTotals` VALUES (?, ?, "
                                              "?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        return false;
    for (const auto& [key, group] : groups) {
        const auto& [account, kind, typeKey, balanceChange, cleared] = key;
        insert.reset();
        sqlite3_stmt* row = insert.get();
        sqliteBindString(row, 1, account);
        sqliteBindInt(row, 2, kind);
        sqliteBindString(row, 3, typeKey);
        sqliteBindInt(row, 4, balanceChange ? 1 : 0);
        sqliteBindInt(row, 5, cleared ? 1 : 0);
        sqliteBindInt64(row, 6, group.rows);
        sqliteBindDouble(row, 7, group.totals.sum);
        sqliteBindDouble(row, 8, group.totals.secondSum);
        sqliteBindDouble(row, 9, group.totals.principal);
        sqliteBindDouble(row, 10, group.totals.extraPayment);
        if (!store.stepDone(insert, BaseProvider::WriteKind::Insert))
            return false;
    }
    return true;
}

bool hasKeptColumns(BaseProvider& store)
{
    QByteArray sql = "SELECT COUNT(*) FROM pragma_table_info('transactions') WHERE `name` IN ("
                     "'transactionTypePrimaryKey', 'isBalanceChange', 'isCleared', "
                     "'transactionClassType', 'isDeleted'";
    for (const char* column : kAccountColumns)
        sql += QByteArray(", '") + column + "'";
    for (const char* column : kAmountColumns)
        sql += QByteArray(", '") + column + "'";
    sql += ")";
    Statement statement = store.prepareStatement(sql);
    // All 13 names must be there: 5 fixed, 4 accounts and 4 amounts. A file without the table
    // counts 0 and is turned down as well.
    return statement && store.sqlite3_step(statement) == SQLITE_ROW &&
           sqlite3_column_int(statement.get(), 0) ==
               5 + int(std::size(kAccountColumns) + std::size(kAmountColumns));
}

// Moves with every change of the file's tables: a table built anew by an upgrade loses the
// triggers of the old one.
qint64 schemaVersion(BaseProvider& store)
{
    // Temporary tables and triggers have a schema of their own, so setting up the totals does not
    // move this number. A failed read gives -1, which keptTotalsAreCurrent() takes as not current.
    Statement statement = store.prepareStatement("PRAGMA main.schema_version");
    if (!statement || store.sqlite3_step(statement) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

} // namespace

// Sets `isCleared` on every transaction whose rowid is in the `saved` column of the temporary
// table rowsTable, and moves the kept totals along. rowsTable goes into the SQL as it is and must
// be a plain table name. No transaction is opened here, so what a failed step leaves half done is
// for the caller to undo.
bool GroupedAccountSums::markRowsCleared(BaseProvider& store, const char* rowsTable)
{
    const QByteArray rows = QByteArray("temp.`") + rowsTable + "`";
    Statement kept = store.prepareStatement(
        "SELECT COUNT(*) FROM temp.sqlite_master WHERE `type` = 'trigger' AND `name` = ?1");
    if (!kept)
        return false;
    sqliteBindString(kept.get(), 1, QString::fromLatin1(kKeptUpdateTrigger));
    if (store.sqlite3_step(kept) != SQLITE_ROW)
        return false;
    const bool keeping = sqlite3_column_int(kept.get(), 0) > 0;
    // Ended at once, since a statement still being read can make SQLite refuse the drops below as
    // locked.
    kept.finalize();
    const QByteArray flip = "UPDATE main.`transactions` SET `isCleared` = 1 WHERE `rowid` IN "
                            "(SELECT `saved` FROM " +
                            rows + ")";
    const auto flipRows = [&] {
        Statement statement = store.prepareStatement(flip);
        return statement && store.stepDone(statement, BaseProvider::WriteKind::Update);
    };
    if (!keeping)
        return flipRows();
    // The totals move row by row in the list's order, through the same statements as the
    // update trigger, on a copy of the columns they read: the same additions in the same order
    // come out the same to the last bit. The rows themselves then change in one pass in page
    // order, which writes each page once instead of once for every row on it.
    const QByteArray copy = "CREATE TEMP TABLE `rowsMarkedCleared` AS SELECT " + countedColumns() +
                            " FROM " + rows +
                            " AS `r` JOIN main.`transactions` AS `t` ON `t`.`rowid` = `r`.`saved` "
                            "ORDER BY `r`.`rowid`";
    // The copy gets its own trigger, so setting its flag takes an uncleared row out of the group
    // with cleared 0 and adds it to the one with cleared 1: a row of 20 leaves the first 20 lower
    // and the second 20 higher. Dropping the table takes its trigger along. The first drop removes
    // a copy left by an earlier failure.
    const bool moved =
        executeAll(store, "DROP TABLE IF EXISTS temp.`rowsMarkedCleared`") &&
        executeAll(store, copy) &&
        executeAll(store, updateTrigger("rowsMarkedClearedTotals", "temp.`rowsMarkedCleared`")) &&
        executeAll(store, "UPDATE temp.`rowsMarkedCleared` SET `isCleared` = 1") &&
        executeAll(store, "DROP TABLE temp.`rowsMarkedCleared`");
    if (!moved)
        return false;
    // The totals have moved already; with the trigger still on, the flip would move them a second
    // time.
    const bool flipped =
        executeAll(store, "DROP TRIGGER temp.`" + kKeptUpdateTrigger + "`") && flipRows();
    // Put back whatever happened: without it every later save would leave the totals behind.
    const bool restored =
        executeAll(store, updateTrigger(kKeptUpdateTrigger, "main.`transactions`"));
    return flipped && restored;
}

bool GroupedAccountSums::keptTotalsAreCurrent(BaseProvider& store)
{
    if (!store.keptTableIsCurrent(kKeptTotalsTable))
        return false;
    const qint64 schema = schemaVersion(store);
    const std::lock_guard lock(m_mutex);
    // The test for a negative value is needed because clear() stores -1 and a failed read also
    // gives -1; the two must not count as a match.
    return schema >= 0 && schema == m_schemaVersion;
}

bool GroupedAccountSums::prepare(BaseProvider& store)
{
    // Triggers name their columns only when they run: on a file not yet brought up to date they
    // would make every save fail.
    if (!hasKeptColumns(store))
        return false;
    // One transaction: no save can slip in between the totals and the triggers that keep them.
    if (!store.beginTransaction())
        return false;
    bool prepared = executeAll(store, kCreateKeptTotals) &&
                    executeAll(store, keptTotalsTriggers()) &&
                    executeAll(store, "DELETE FROM temp.`keptAccountTotals`");
    // A restored table spares the pass over every transaction; the rows are added up only when it
    // cannot be had.
    const bool restored = prepared && store.restoreKeptTable(kKeptTotalsTable, kTransactionsTable);
    if (prepared && !restored)
        prepared = storeAddedUpRows(store);
    if (!prepared) {
        store.rollbackTransaction();
        return false;
    }
    if (!store.commitTransaction())
        return false;
    store.keepTableAcrossCleanClose(kKeptTotalsTable);
    const qint64 schema = schemaVersion(store);
    if (!restored)
        logMessage(QStringLiteral("The account totals were added up from every row"));
    const std::lock_guard lock(m_mutex);
    m_lastPreparedByAddingUp = !restored;
    m_schemaVersion = schema;
    return true;
}

std::shared_ptr<const GroupedAccountSums::Snapshot>
GroupedAccountSums::readKept(BaseProvider& store, const QString* account)
{
    // With an account the lookup uses the start of the primary key; with null it reads every
    // account.
    Statement statement = store.prepareStatement(
        account != nullptr
            ? "SELECT `account`, `kind`, `typeKey`, `balanceChange`, `cleared`, `sum`, "
              "`secondSum`, `principal`, `extraPayment` FROM temp.`keptAccountTotals` WHERE "
              "`account` = ?"
            : "SELECT `account`, `kind`, `typeKey`, `balanceChange`, `cleared`, `sum`, "
              "`secondSum`, `principal`, `extraPayment` FROM temp.`keptAccountTotals`");
    if (!statement)
        return nullptr;
    if (account != nullptr)
        sqliteBindString(statement.get(), 1, *account);
    sqlite3* database = store.database();
    auto snapshot = std::make_shared<Snapshot>();
    int result = SQLITE_ROW;
    while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        const int kind = sqliteColumnInt(row, 1, database);
        if (kind < 0 || kind >= ColumnCount)
            continue;
        Group group;
        group.typeKey = sqliteColumnString(row, 2, database);
        group.balanceChange = sqliteColumnInt(row, 3, database) != 0;
        group.cleared = sqliteColumnInt(row, 4, database) != 0;
        group.totals.sum = sqliteColumnDouble(row, 5, database);
        group.totals.secondSum = sqliteColumnDouble(row, 6, database);
        group.totals.principal = sqliteColumnDouble(row, 7, database);
        group.totals.extraPayment = sqliteColumnDouble(row, 8, database);
        snapshot->byAccount[kind][sqliteColumnString(row, 0, database)].append(group);
    }
    // An error halfway gives null rather than a snapshot with groups missing.
    if (result != SQLITE_DONE)
        return nullptr;
    return snapshot;
}

std::shared_ptr<const GroupedAccountSums::Snapshot>
GroupedAccountSums::current(BaseProvider& store, const QString& account, bool mayPrepare)
{
    sqlite3* database = store.database();
    // Autocommit off means a transaction is open: its changes may still be rolled back, and
    // prepare() has to start one itself.
    if (database == nullptr || sqlite3_get_autocommit(database) == 0)
        return nullptr;
    // A caller that cannot wait for a pass over the whole table passes mayPrepare as false and
    // gets null when the totals are not current.
    if (!keptTotalsAreCurrent(store) && (!mayPrepare || !prepare(store)))
        return nullptr;
    // Taken after prepare(), whose own inserts also count. The counter grows with rows inserted,
    // updated or deleted on this connection, by triggers too: 500 before the read and 503 after it
    // means a write came between.
    const qint64 changes = sqlite3_total_changes64(database);
    std::shared_ptr<const Snapshot> snapshot = readKept(store, &account);
    // A write that came while the totals were read may or may not be in them.
    if (sqlite3_get_autocommit(database) == 0 || sqlite3_total_changes64(database) != changes)
        return nullptr;
    return snapshot;
}

std::shared_ptr<const GroupedAccountSums::Snapshot>
GroupedAccountSums::currentForAll(BaseProvider& store, bool mayPrepare)
{
    sqlite3* database = store.database();
    if (database == nullptr || sqlite3_get_autocommit(database) == 0)
        return nullptr;
    if (!keptTotalsAreCurrent(store) && (!mayPrepare || !prepare(store)))
        return nullptr;
    const qint64 changes = sqlite3_total_changes64(database);
    // Null asks readKept() for every account; the checks around it are those of current(), for the
    // same reasons.
    std::shared_ptr<const Snapshot> snapshot = readKept(store, nullptr);
    if (sqlite3_get_autocommit(database) == 0 || sqlite3_total_changes64(database) != changes)
        return nullptr;
    return snapshot;
}

// Needs no kept table and changes none. Its groups are not merged, so an account can have several
// with the same type and flags, from different combinations of the other accounts, and a reader
// must add them up. readKept() gives one for each type and pair of flags.
std::shared_ptr<const GroupedAccountSums::Snapshot>
GroupedAccountSums::addUpRows(BaseProvider& store)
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
        // The same group goes under each account the rows name: with A as cash flow and L as
        // liabilities, a sum of 10 is in both lists.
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

bool GroupedAccountSums::lastPreparedByAddingUp() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastPreparedByAddingUp;
}

void GroupedAccountSums::clear()
{
    const std::lock_guard lock(m_mutex);
    m_lastPreparedByAddingUp = false;
    // keptTotalsAreCurrent() accepts no negative version, so the next request has to prepare the
    // totals anew. The temporary table itself is left as it is until then.
    m_schemaVersion = -1;
}

} // namespace dorvask
