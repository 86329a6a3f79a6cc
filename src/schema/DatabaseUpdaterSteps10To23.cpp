/*
 * Moves an existing SQLite database forward from schema versions 10 to 23, with one
 * DatabaseUpdater method for each version. A step adds its tables and columns first, then fills
 * them from rows already in the file, and returns false at the first failure without trying its
 * later statements. The helpers at the top hold the row work that several steps share: they read
 * the rows they need into memory, then write. Steps build on what lower ones left behind, for
 * example the name columns that step 13 fills through the kind tables, so they have to run in
 * ascending order.
 */
#include "foundation/Strings.h"
#include "schema/DatabaseUpdater.h"
#include "schema/MigrationStatements.h"

#include <vector>

namespace dorvask {

using namespace migration;

namespace {

// Gives the rows display positions by date, newest first; ties keep the order the file returns.
bool numberByDate(DatabaseUpdater& updater, const char* table, const char* condition = nullptr)
{
    // Rows are addressed by SQLite's rowid, so the same pair of statements serves tables whatever
    // their key column is called. The table name and the condition become part of the SQL text
    // unescaped, so both have to be constants from the code.
    return onTable(updater, table, [&] {
        QByteArray select = QByteArray("SELECT rowid FROM `") + table + '`';
        if (condition != nullptr)
            select += QByteArray(" WHERE ") + condition;
        select += " ORDER BY `date` DESC";
        // The whole order is read before the first UPDATE, so no row changes while the SELECT is
        // still stepping through the same table.
        std::vector<qint64> rows;
        if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                rows.push_back(row.integer64(0));
                return true;
            }))
            return false;
        const QByteArray update =
            QByteArray("UPDATE `") + table + "` SET `indexNumber`=? WHERE rowid=?";
        // Positions count from 0. Of three rows where the second is the newest and the first the
        // oldest, the rows get 2, 0 and 1. Rows that the condition leaves out are not written and
        // keep the value they have.
        for (std::size_t position = 0; position < rows.size(); ++position) {
            if (!run(updater, update.constData(), {qint64(position), rows[position]}))
                return false;
        }
        return true;
    });
}

// Names and images of the accounts of one kind table from their kind rows.
bool copyKindNames(DatabaseUpdater& updater, const char* kinds, const char* accounts,
                   const char* kindColumn)
{
    return onTable(updater, accounts, [&] {
        return onTable(updater, kinds, [&] {
            struct Kind
            {
                QString key;
                QString name;
                QString imageName;
            };
            // One UPDATE per kind row reaches all accounts pointing at it. An account whose kind
            // key matches no row keeps its name and image, and a kind row with a NULL key changes
            // nothing, because = with NULL is not true in SQL.
            std::vector<Kind> rows;
            const QByteArray select = QByteArray("SELECT * FROM `") + kinds + '`';
            if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                    // SELECT * is read by position, so key, name and image have to be the first
                    // three columns of the kind table, in that order.
                    rows.push_back({row.nullableText(0), row.nullableText(1), row.nullableText(2)});
                    return true;
                }))
                return false;
            const QByteArray update = QByteArray("UPDATE `") + accounts +
                                      "` SET `name`=?, `imageName`=? WHERE `" + kindColumn + "`=?";
            for (const Kind& kind : rows) {
                if (!run(updater, update.constData(),
                         {SqlValue::orNull(kind.name), SqlValue::orNull(kind.imageName),
                          SqlValue::orNull(kind.key)}))
                    return false;
            }
            return true;
        });
    });
}

// Each pair is a column name and its SQL declaration. Columns are added in list order, and the
// first failure ends the loop with the rest not added.
bool addColumns(DatabaseUpdater& updater,
                const std::vector<std::pair<const char*, const char*>>& columns, const char* table)
{
    for (const auto& [column, declaration] : columns) {
        if (!addColumn(updater, table, column, declaration))
            return false;
    }
    return true;
}

} // namespace

bool DatabaseUpdater::updateDatabaseFromVersion_10()
{
    // Each indexNumber column has to exist before numberByDate writes to it, and || ends the chain
    // at the first failure. Only transactions with registered = 0 are numbered; the others stay at
    // the default 0.
    if (!addColumn(*this, "cashFlow", "indexNumber", "INTEGER DEFAULT 0") ||
        !numberByDate(*this, "cashFlow") ||
        !addColumn(*this, "transaction", "indexNumber", "INTEGER DEFAULT 0") ||
        !numberByDate(*this, "transaction", "`registered` = 0"))
        return false;
    // Yearly lines move on before monthly ones take their number.
    for (const char* table : {"income", "outcome"}) {
        const QByteArray yearly =
            QByteArray("UPDATE `") + table + "` SET `periodicityType`=5 WHERE `periodicityType`=4";
        const QByteArray monthly =
            QByteArray("UPDATE `") + table + "` SET `periodicityType`=4 WHERE `periodicityType`=3";
        // A row with 3 ends at 4 and a row with 4 ends at 5. In the other order both would end at
        // 5, since the former 3 would be picked up again as a 4. For the same reason the pair must
        // run only once on a file.
        if (!onTable(*this, table, [&] {
                return run(*this, yearly.constData()) && run(*this, monthly.constData());
            }))
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_11()
{
    // The keys are fixed, so these two types have the same identity in each upgraded file. The
    // names are stored as the text Strings::text gives during the upgrade, not as lookup keys.
    const char* const insertType = "INSERT INTO `transactionType` (`primaryKey`, `name`, "
                                   "`imageName`, `identifier`) VALUES(?, ?, ?, ?)";
    if (!run(*this, insertType,
             {"F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", Strings::text("TransactionType_7"), "111", 7},
             Write::Insert) ||
        !run(*this, insertType,
             {"F9EA3B78-2BED-11DE-829A-8CA455D89593", Strings::text("TransactionType_8"), "111", 8},
             Write::Insert))
        return false;
    // The three link tables hold plain pairs of keys. They declare no primary key, unique or
    // foreign key constraint, so code that writes them has to see to repeated pairs and removed
    // rows itself.
    if (!createTable(*this, "assetsLiabilities",
                     "CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL, "
                     "`liabilitiesPrimaryKey` TEXT NOT NULL)") ||
        !createTable(*this, "balanceIncomeCategory",
                     "CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT "
                     "NULL, `categoryPrimaryKey` TEXT NOT NULL)") ||
        !createTable(*this, "balanceOutcomeCategory",
                     "CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT "
                     "NULL, `categoryPrimaryKey` TEXT NOT NULL)"))
        return false;
    // SQLite accepts a NOT NULL column added to an existing table only with a default that is not
    // NULL, hence the 0.0. Existing rows read the default at once, so no UPDATE follows.
    return addColumns(*this,
                      {{"interest", "REAL NOT NULL DEFAULT 0.0"},
                       {"principal", "REAL NOT NULL DEFAULT 0.0"},
                       {"extraPayment", "REAL NOT NULL DEFAULT 0.0"}},
                      "transaction") &&
           addColumn(*this, "assets", "isQuantitative", "INTEGER DEFAULT 1") &&
           addColumn(*this, "liabilities", "isQuantitative", "INTEGER DEFAULT 1") &&
           addColumn(*this, "transaction", "isQuantitative", "INTEGER DEFAULT 1");
}

bool DatabaseUpdater::updateDatabaseFromVersion_12()
{
    // The balanceType defaults differ on purpose: 0 for cashFlow, 1 for assets and 2 for
    // liabilities, so the default alone marks existing rows by their table. In both account tables
    // indexNumber comes before the numbering that fills it. The column named limit is an SQL
    // keyword and needs quoting in statements.
    return addColumns(*this,
                      {{"isCashFlowBalance", "INTEGER DEFAULT 0"},
                       {"isBalanceChange", "INTEGER DEFAULT 0"}},
                      "transaction") &&
           addColumn(*this, "assets", "indexNumber", "INTEGER DEFAULT 0") &&
           numberByDate(*this, "assets") &&
           addColumn(*this, "liabilities", "indexNumber", "INTEGER DEFAULT 0") &&
           numberByDate(*this, "liabilities") &&
           addColumn(*this, "cashFlow", "balanceType", "INTEGER DEFAULT 0") &&
           addColumn(*this, "assets", "balanceType", "INTEGER DEFAULT 1") &&
           addColumn(*this, "liabilities", "balanceType", "INTEGER DEFAULT 2") &&
           addColumn(*this, "assets", "cashFlowPrimaryKey", "TEXT") &&
           addColumn(*this, "liabilities", "cashFlowPrimaryKey", "TEXT") &&
           addColumn(*this, "liabilities", "limit", "REAL NOT NULL DEFAULT 0.0");
}

bool DatabaseUpdater::updateDatabaseFromVersion_13()
{
    // All three account tables get both columns before any copying starts, because copyKindNames
    // writes to them. An account without a matching kind row keeps the empty texts.
    for (const char* table : {"cashFlow", "assets", "liabilities"}) {
        if (!addColumns(*this, {{"name", "TEXT DEFAULT ''"}, {"imageName", "TEXT DEFAULT ''"}},
                        table))
            return false;
    }
    return copyKindNames(*this, "cashFlowType", "cashFlow", "cashFlowTypePrimaryKey") &&
           copyKindNames(*this, "assetsType", "assets", "assetsTypePrimaryKey") &&
           copyKindNames(*this, "liabilitiesType", "liabilities", "liabilitiesTypePrimaryKey");
}

bool DatabaseUpdater::updateDatabaseFromVersion_14()
{
    // Nothing changes in the file for this version; the step only reports success.
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_15()
{
    // The cashFlowPrimaryKey column has no default, so existing plan lines read NULL there rather
    // than the empty text used for many other keys.
    return addColumn(*this, "planItem", "autoTransaction", "INTEGER DEFAULT 0") &&
           addColumn(*this, "planItem", "cashFlowPrimaryKey", "TEXT") &&
           addColumn(*this, "planDetailItem", "transactionCompleted", "INTEGER DEFAULT 0");
}

bool DatabaseUpdater::updateDatabaseFromVersion_16()
{
    return createTable(*this, "ofxFile",
                       "CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                       "`fileName` TEXT NOT NULL DEFAULT '', `loadDate` TEXT NOT NULL DEFAULT "
                       "'', `lastUseDate` TEXT NOT NULL DEFAULT '', `recordsCount` INTEGER "
                       "DEFAULT 0, `importedRecordsCount` INTEGER DEFAULT 0)");
}

bool DatabaseUpdater::updateDatabaseFromVersion_17()
{
    return addColumns(*this,
                      {{"ofxAccountId", "TEXT DEFAULT ''"}, {"ofxBankId", "TEXT DEFAULT ''"}},
                      "cashFlow") &&
           addColumn(*this, "transaction", "ofxId", "TEXT DEFAULT ''");
}

bool DatabaseUpdater::updateDatabaseFromVersion_18()
{
    // Only key and name are required for a payee. Existing transactions get an empty
    // payeePrimaryKey, meaning no link, and no foreign key ties the column to the payee table.
    return createTable(*this, "payee",
                       "CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` "
                       "TEXT NOT NULL, `imageName` TEXT, `email` TEXT, `description` TEXT)") &&
           addColumn(*this, "transaction", "payeePrimaryKey", "TEXT DEFAULT ''");
}

bool DatabaseUpdater::updateDatabaseFromVersion_19()
{
    return addColumns(*this,
                      {{"ofxSIC", "TEXT DEFAULT ''"},
                       {"ofxTRNTYPE", "TEXT DEFAULT ''"},
                       {"ofxPAYEEID", "TEXT DEFAULT ''"},
                       {"ofxNAME", "TEXT DEFAULT ''"},
                       {"ofxMEMO", "TEXT DEFAULT ''"}},
                      "transaction");
}

bool DatabaseUpdater::updateDatabaseFromVersion_20()
{
    return addColumn(*this, "income", "autoContinue", "INTEGER DEFAULT 0") &&
           addColumn(*this, "outcome", "autoContinue", "INTEGER DEFAULT 0");
}

bool DatabaseUpdater::updateDatabaseFromVersion_21()
{
    // With the keyword itself as primary key, a word can belong to one category only; a plain
    // INSERT of the same word for a second category fails.
    return createTable(*this, "keyWords",
                       "CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL, `keyWord` TEXT NOT "
                       "NULL PRIMARY KEY)");
}

bool DatabaseUpdater::updateDatabaseFromVersion_22()
{
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_23()
{
    // The two categories are found by fixed keys. A file without them is fine, as a DELETE that
    // matches no row is not an error in SQL.
    const bool categoriesDone = onTable(*this, "category", [this] {
        return run(*this, "DELETE FROM `category` WHERE `primaryKey`=?",
                   {"IIA0E5DC-2BED-11DE-A1C2-7DA455D89593"}) &&
               run(*this, "DELETE FROM `category` WHERE `primaryKey`=?",
                   {"IEA0E5DC-2BED-11DE-A1C2-7DA455D89593"});
    });
    if (!categoriesDone || !dropTable(*this, "OnlineAccount") || !dropTable(*this, "FI") ||
        !addColumn(*this, "category", "hidden", "INTEGER DEFAULT 0") ||
        !addColumn(*this, "transaction", "transactionClassType", "INTEGER DEFAULT 0"))
        return false;
    // The conditions exclude each other, so their order does not matter. A row whose registered is
    // NULL matches neither and keeps the column default 0.
    if (!onTable(*this, "transaction", [this] {
            return run(*this, "UPDATE `transaction` SET `transactionClassType`=0 WHERE "
                              "`registered`=1") &&
                   run(*this, "UPDATE `transaction` SET `transactionClassType`=4 WHERE "
                              "`registered`=0");
        }))
        return false;
    if (!createTable(*this, "periodicity",
                     "CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, "
                     "`periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` "
                     "INTEGER NOT NULL)") ||
        !addColumn(*this, "transaction", "periodicityPrimaryKey", "TEXT DEFAULT ''") ||
        !addColumns(*this,
                    {{"periodicityPrimaryKey", "TEXT DEFAULT ''"},
                     {"isIncome", "INTEGER DEFAULT 1"},
                     {"currencyKey", "TEXT DEFAULT ''"},
                     {"classTypePrimaryKey", "TEXT DEFAULT ''"},
                     {"payeePrimaryKey", "TEXT DEFAULT ''"}},
                    "planItem") ||
        !addColumn(*this, "category", "currencyKey", "TEXT DEFAULT ''"))
        return false;
    // Without a default currency the categories have none: NULL, as the budget reads it.
    return onTable(*this, "category", [this] {
        // The subselect does not depend on the category row, so all categories get the same key.
        // It needs the currencyKey column added just above.
        return run(*this, "UPDATE `category` SET `currencyKey`=(SELECT `key` FROM `currency` "
                          "WHERE `isDefault`=1)");
    });
}

} // namespace dorvask
