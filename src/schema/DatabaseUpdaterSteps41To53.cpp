/*
 * Carries a SQLite profile through successive schema upgrades, each step altering tables or rows
 * and returning false when one of its statements fails. Tables whose column definitions change are
 * renamed, created anew and filled from the renamed copy; categories are re-keyed or split by
 * rewriting the rows that refer to them. The steps build on one another: the split reads a
 * category column that the step before it adds, and the second rebuild of `ofx` takes dates as the
 * first one left them. The three steps that move transactions between categories share one
 * temporary index, added before the moves and dropped after them.
 */
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "model/BaseObject.h"
#include "schema/DatabaseUpdater.h"
#include "schema/DefaultCategories.h"
#include "schema/MigrationStatements.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"

#include <sqlite3.h>

#include <vector>

namespace dorvask {

using namespace migration;

namespace {

// Keys of the two import categories, one per flow direction. Step 43 leaves only this pair in
// `category`, folding the two older keys below into it, and step 45 sets the names by key.
const char* const kIncomeImport = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";
const char* const kOutcomeImport = "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593";
const char* const kOldIncomeImport = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
const char* const kOldOutcomeImport = "2FD6A423-60C8-4B21-BE55-1EDE5AF732H9";

// Income side: income, asset sale, borrowing; expense side: expense, asset purchase, repayment.
const char* const kLaterIncomeSideTypes =
    "transactionTypePrimaryKey IN ('24715B86-D04C-48E5-9D64-97C7281ECDF4', "
    "'8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', '09867C96-F234-4B34-8A3B-E907F087D318')";
// Like the constant above, this is a bare SQL condition without parameters, spliced into WHERE
// clauses on `transactions`. Step 42 uses it both to find the categories to split and to choose
// which transactions move, so the two sides must stay disjoint.
const char* const kExpenseSideTypes =
    "transactionTypePrimaryKey IN ('CEAFD00D-D319-4311-B405-A58CC28848D6', "
    "'18FA1777-6B4C-497D-83FE-8AA32E54D470', '34B65126-F1C7-4093-B3A3-704AB4130CFC')";

// Re-keying a category looks its transactions up by category; the upgrade holds no such index
// otherwise, and dozens of whole-table passes would make a large profile wait.
const char* const kCategoryIndex = "__temp__transactionsByCategory";

// The index name is spelled out here but taken from kCategoryIndex in the drop below, so both must
// change together. IF NOT EXISTS lets a run pass over an index that an earlier, failed run left
// behind.
bool addCategoryIndex(DatabaseUpdater& updater)
{
    return run(updater, "CREATE INDEX IF NOT EXISTS `__temp__transactionsByCategory` ON "
                        "`transactions` (`categoryPrimaryKey`)");
}

bool dropCategoryIndex(DatabaseUpdater& updater)
{
    return run(updater, QByteArray("DROP INDEX IF EXISTS `") + kCategoryIndex + '`');
}

// Moves the table aside under its temporary name, creates it anew, copies and drops the old
// one. A copy that fails fails the step, so the old rows stay where they were.
bool rebuildThroughTemp(DatabaseUpdater& updater, const char* table, const QByteArray& temp,
                        const char* create, const QByteArray& copy)
{
    // A leftover temporary table is dropped first, because SQLite refuses to rename onto a name in
    // use. The copy SQL must read from exactly the name given as `temp`. Indexes of the old table
    // follow the rename and vanish with the final drop, so any that should stay have to be created
    // again.
    return dropTable(updater, temp.constData()) &&
           run(updater, "ALTER TABLE `" + QByteArray(table) + "` RENAME TO `" + temp + '`') &&
           run(updater, create) && run(updater, copy.constData(), {}, Write::Insert) &&
           dropTable(updater, temp.constData());
}

// How many rows the condition picks; -1 when it could not be counted.
qint64 countRows(DatabaseUpdater& updater, const QByteArray& sql)
{
    // The count starts at -1 and changes only when the query delivers its row, so a caller can
    // tell "none" (0) from "not counted" (-1).
    qint64 count = -1;
    if (!forEachRow(updater, sql.constData(), {}, [&](const Row& row) {
            count = row.integer64(0);
            return true;
        }))
        return -1;
    return count;
}

void logLeftOut(DatabaseUpdater& updater, const char* what, const QByteArray& countSql)
{
    // Both 0 and -1 stay silent, and nothing is returned: a count that fails costs a log line but
    // never the upgrade.
    const qint64 count = countRows(updater, countSql);
    if (count > 0)
        logMessage(QStringLiteral("The upgrade %1: %2").arg(QString::fromUtf8(what)).arg(count));
}

// Reduces the category tree to top-level categories and their direct children. With A above B
// above C, round one finds C deep and gives it B's parent, A; round two finds nothing deep and
// returns true. A tree that is flat already ends at the first check without a write.
bool flattenCategoryTree(DatabaseUpdater& updater)
{
    // Each round lifts the children of every middle category one level; a tree of any depth
    // ends after as many rounds, and a loop of parents cannot keep it going.
    for (int round = 0; round < 64; ++round) {
        // Looks for a category whose parent has a parent itself. A category that is its own parent
        // is not counted, since lifting it would only give it the same parent again. The inner
        // join also passes over children whose parent row does not exist.
        const std::optional<bool> deep =
            hasRow(updater, "SELECT 1 FROM `category` c JOIN `category` p ON p.primaryKey = "
                            "c.parentPrimaryKey WHERE coalesce(p.parentPrimaryKey, '') <> '' AND "
                            "p.primaryKey <> c.primaryKey");
        if (!deep)
            return false;
        if (!*deep)
            return true;
        // The WHERE picks the children of every category that has a parent, and the subquery hands
        // each its grandparent's key. Top-level categories and their direct children are left as
        // they are, because an empty parent key or a top-level parent is not in the inner list.
        if (!run(updater, "UPDATE `category` SET parentPrimaryKey = (SELECT p.parentPrimaryKey "
                          "FROM `category` p WHERE p.primaryKey = `category`.parentPrimaryKey) "
                          "WHERE parentPrimaryKey IN (SELECT primaryKey FROM `category` WHERE "
                          "coalesce(parentPrimaryKey, '') <> '')"))
            return false;
    }
    // Reached only after 64 rounds, for instance when two categories name each other as parent.
    // The result is still true, so such a tree is logged but does not stop the upgrade.
    logMessage(QStringLiteral("The category tree still has more than two levels"));
    return true;
}

} // namespace

// Points everything that refers to oldKey at newKey, table by table. With withCategory the
// category row itself and its `sync` entry are re-keyed too; that suits a newKey no category holds
// yet. Without it only the references move, for the case where a category with newKey exists and
// the old row is to be deleted by the caller.
bool DatabaseUpdater::replaceCategory(const QString& oldKey, const QString& newKey,
                                      bool withCategory)
{
    // `table` names the table handed to onTable and `sql` the update run on it; each statement
    // takes the old key as ?1 and the new key as ?2. withCategoryOnly marks the moves that are
    // skipped when the category row keeps its key.
    struct Move
    {
        const char* table;
        const char* sql;
        bool withCategoryOnly;
    };
    // Every column that stores a category key needs an entry here, or its rows keep pointing at a
    // key that is gone after the move. Note that `planItem` keeps its category in parentPrimaryKey
    // and `keyWords` in categoryId.
    static const Move moves[] = {
        {"transactions",
         "UPDATE `transactions` SET categoryPrimaryKey = ?2 WHERE categoryPrimaryKey = ?1", false},
        {"category", "UPDATE `category` SET parentPrimaryKey = ?2 WHERE parentPrimaryKey = ?1",
         false},
        {"category", "UPDATE `category` SET primaryKey = ?2 WHERE primaryKey = ?1", true},
        {"planItem", "UPDATE `planItem` SET parentPrimaryKey = ?2 WHERE parentPrimaryKey = ?1",
         false},
        {"balanceIncomeCategory",
         "UPDATE `balanceIncomeCategory` SET categoryPrimaryKey = ?2 WHERE categoryPrimaryKey = ?1",
         false},
        {"balanceOutcomeCategory",
         "UPDATE `balanceOutcomeCategory` SET categoryPrimaryKey = ?2 WHERE categoryPrimaryKey = "
         "?1",
         false},
        {"keyWords", "UPDATE `keyWords` SET categoryId = ?2 WHERE categoryId = ?1", false},
        {"sync", "UPDATE `sync` SET itemId = ?2 WHERE itemId = ?1", true},
    };
    for (const Move& move : moves) {
        if (move.withCategoryOnly && !withCategory)
            continue;
        if (!onTable(*this, move.table, [&] { return run(*this, move.sql, {oldKey, newKey}); }))
            return false;
    }
    return true;
}

// Inserts a copy of the category on which the statement currently stands, with a new key, parent
// and flow type. The statement must be on a row and must select its columns in the order of
// selectRow in the overload below: name, imageName, defaultCashFlowPrimaryKey, description,
// hidden, currencyKey, isDeleted, checkForGeneralCategoryPK.
bool DatabaseUpdater::createCategoryWithFlowType(int flowType, const QString& primaryKey,
                                                 const QString& parentPrimaryKey,
                                                 sqlite3_stmt* statement)
{
    const Row row{statement, m_provider != nullptr ? m_provider->database() : nullptr};
    // The values follow the order of the INSERT columns, not that of the source row, so the new
    // parent and flow type sit between copied ones. A null parent is stored as an empty string,
    // the mark of a top-level category.
    return run(*this,
               "INSERT INTO `category` (primaryKey, name, imageName, defaultCashFlowPrimaryKey, "
               "parentPrimaryKey, description, hidden, currencyKey, isDeleted, flowType, "
               "checkForGeneralCategoryPK) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {primaryKey, row.text(0), row.text(1), row.text(2),
                parentPrimaryKey.isNull() ? QStringLiteral("") : parentPrimaryKey, row.text(3),
                row.integer(4), row.text(5), row.integer(6), flowType, row.text(7)},
               Write::Insert);
}

// Splits one category by flow direction. Take C under P with a sibling S: C is copied under a new
// key K, the transactions matching typeString and the plan items matching planString move from C
// to K, then P is copied as K's parent and S is copied beneath that copy. C, P and S stay, with
// whatever the conditions did not match. Both conditions are spliced into the SQL as they are, so
// they must be fixed text.
bool DatabaseUpdater::createCategoryWithFlowType(int flowType, const char* typeString,
                                                 const char* planString,
                                                 const QString& oldPrimaryKey,
                                                 const QString& oldParentPriaryKey)
{
    // The first eight columns are read by position in the overload above; the old key stands
    // ninth, at index 8, where only copyRows reads it. A new column has to keep these places or
    // change both readers.
    const char* const selectRow =
        "SELECT name, imageName, defaultCashFlowPrimaryKey, description, hidden, currencyKey, "
        "isDeleted, checkForGeneralCategoryPK, primaryKey FROM `category` WHERE ";
    // Both keys are made before any row is written, so the copied child can name its parent
    // although that parent is copied later.
    const QString key = BaseObject::generateNewPrimaryKey();
    const bool hasParent = !oldParentPriaryKey.isEmpty();
    const QString parent = hasParent ? BaseObject::generateNewPrimaryKey() : QStringLiteral("");
    // Copies every category the condition picks, asking keyFor for each new key. Rows are inserted
    // into the table being read, which works because a copy never meets the condition itself: it
    // has a fresh key, and copied siblings carry the new parent's key instead of the old one.
    const auto copyRows = [&](const QByteArray& condition, const Values& values,
                              const std::function<QString(const QString&)>& keyFor,
                              const QString& parentKey) {
        bool done = true;
        Statement statement = prepareStatement((QByteArray(selectRow) + condition).constData());
        if (!statement)
            return false;
        // SQLite numbers bound parameters from 1, not from 0.
        int index = 1;
        for (const SqlValue& value : values)
            value.bind(statement.get(), index++);
        int rc = step(statement);
        for (; rc == SQLITE_ROW && done; rc = step(statement)) {
            const QString oldKey = sqliteColumnString(statement.get(), 8, m_provider->database());
            done = createCategoryWithFlowType(flowType, keyFor(oldKey), parentKey, statement.get());
        }
        // Leaving the loop is not enough for success: an insert may have failed, or stepping may
        // have ended in an error instead of SQLITE_DONE, which would mean that some rows were not
        // copied.
        return done && rc == SQLITE_DONE;
    };
    if (!copyRows(
            "primaryKey = ?", {oldPrimaryKey}, [&](const QString&) { return key; }, parent))
        return false;
    if (!run(*this,
             "UPDATE `transactions` SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ? AND " +
                 QByteArray(typeString),
             {key, oldPrimaryKey}) ||
        !run(*this,
             "UPDATE `planItem` SET parentPrimaryKey = ? WHERE parentPrimaryKey = ? AND " +
                 QByteArray(planString),
             {key, oldPrimaryKey}))
        return false;
    // A top-level category has neither a parent nor siblings to bring along, so the split ends
    // here.
    if (!hasParent)
        return true;
    // The parent's copy becomes top-level whatever the old parent's own parent was. The second
    // call leaves out oldPrimaryKey, which was copied above and would otherwise appear twice under
    // the new parent.
    return copyRows(
               "primaryKey = ?", {oldParentPriaryKey}, [&](const QString&) { return parent; },
               QStringLiteral("")) &&
           copyRows(
               "parentPrimaryKey = ? AND primaryKey <> ?", {oldParentPriaryKey, oldPrimaryKey},
               [](const QString&) { return BaseObject::generateNewPrimaryKey(); }, parent);
}

// Rebuilds the tables with stricter columns and converted dates, gives known categories their
// fixed keys and merges `deletedElements` into `sync`. `transactions` must be rebuilt before the
// temporary index is added, as dropping the old table would take an index on it along.
bool DatabaseUpdater::updateDatabaseFromVersion_41()
{
    DatabaseUpdater& self = *this;
    const defaultcategories::Source defaults = defaultcategories::source();
    // Without the list the step would give no category its fixed key and still count as done.
    if (!defaults) {
        logMessage(QStringLiteral("The default categories are not known; the upgrade waits"));
        return false;
    }
    if (!registerMigrationFunctions())
        return false;

    // An empty result means the lookup itself failed and ends the step; only a definite "no" skips
    // the table. The same three-way test guards the other lookups in this step.
    const std::optional<bool> hasOfx = hasTable(self, "ofx");
    if (!hasOfx)
        return false;
    // The copy replaces NULL by '' itself, because a column's DEFAULT applies only when the column
    // is omitted; an explicit NULL would break NOT NULL and fail the whole copy. Rows without
    // FITID cannot be kept, as it is the primary key.
    if (*hasOfx &&
        !rebuildThroughTemp(
            self, "ofx", "__temp__ofx",
            "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
            "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT "
            "'', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', `date` "
            "DOUBLE NOT NULL DEFAULT 0)",
            "INSERT INTO `ofx` (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date) SELECT FITID, "
            "coalesce(SIC, ''), coalesce(TRTYPE, ''), coalesce(PAYEEID, ''), coalesce(PAYEE, "
            "''), coalesce(MEMO, ''), " +
                queryConvertDateToDouble("date", true) +
                " FROM `__temp__ofx` WHERE FITID IS NOT NULL"))
        return false;

    // An absent repeat count becomes 1, while the absent type and custom flag become 0.
    if (!rebuildThroughTemp(
            self, "periodicity", "__temp__periodicity",
            "CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, "
            "`periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` "
            "INTEGER NOT NULL, `endDate` DOUBLE DEFAULT 0)",
            "INSERT INTO `periodicity` (primaryKey, periodicityType, isCustom, count, "
            "endDate) SELECT primaryKey, coalesce(periodicityType, 0), coalesce(isCustom, 0), "
            "coalesce(count, 1), " +
                queryConvertDateToDouble("endDate", true) +
                " FROM `__temp__periodicity` WHERE primaryKey IS NOT NULL"))
        return false;

    // Kept in a variable so that the failure branch can log the very statement that was run.
    const QByteArray planCopy =
        "INSERT INTO `planItem` (primaryKey, parentPrimaryKey, sum, beginDate, endDate, "
        "periodicityPrimaryKey, isIncome, currencyKey, classTypePrimaryKey, payeePrimaryKey) "
        "SELECT primaryKey, coalesce(parentPrimaryKey, ''), coalesce(sum, 0), " +
        queryConvertDateToDouble("beginDate", true) + ", " +
        queryConvertDateToDouble("endDate", true) +
        ", periodicityPrimaryKey, isIncome, currencyKey, classTypePrimaryKey, payeePrimaryKey "
        "FROM `__temp__planItem` WHERE primaryKey IS NOT NULL";
    if (!rebuildThroughTemp(
            self, "planItem", "__temp__planItem",
            "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
            "`parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0, "
            "`beginDate` DOUBLE DEFAULT 0, `endDate` DOUBLE DEFAULT 0, "
            "`periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1, "
            "`currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
            "`payeePrimaryKey` TEXT DEFAULT '')",
            planCopy)) {
        logMessage(QStringLiteral("The plan copy failed: %1").arg(QString::fromUtf8(planCopy)));
        return false;
    }

    // Asked before the rebuild, since the copy has to be worded for the columns the old table has.
    // The answer for this one column also stands for notifiedSettings.
    const std::optional<bool> hadNotificationSettings =
        existColumn(QStringLiteral("showLocalNotifications"), QStringLiteral("service"));
    if (!hadNotificationSettings)
        return false;
    // Without the notification columns the copy selects the constants 1 and 0, the same values as
    // the new table's defaults; naming absent columns would keep the statement from being
    // prepared. With them, the stored settings are carried over.
    if (!rebuildThroughTemp(
            self, "service", "__temp__service",
            "CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` DOUBLE "
            "DEFAULT 0, `versionName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, "
            "`showLocalNotifications` INTEGER DEFAULT 1, `notifiedSettings` INTEGER DEFAULT "
            "0, `autoUpdateCurrency` INTEGER DEFAULT 0)",
            "INSERT INTO `service` (versionNumber, currencyUpdate, versionName, syncCount, "
            "showLocalNotifications, notifiedSettings, autoUpdateCurrency) SELECT "
            "versionNumber, " +
                queryConvertDateToDouble("currencyUpdate", true) + ", versionName, syncCount, " +
                (*hadNotificationSettings ? "showLocalNotifications, notifiedSettings" : "1, 0") +
                ", autoUpdateCurrency FROM `__temp__service`"))
        return false;

    const std::optional<bool> hasReminders = hasTable(self, "localNotification");
    if (!hasReminders)
        return false;
    // Done by hand instead of through rebuildThroughTemp because the table may be absent, yet has
    // to exist afterwards. alertBody is added to the renamed table so that the copy below can
    // select it from older tables too.
    if (*hasReminders) {
        if (!dropTable(self, "__temp__localNotification") ||
            !run(self, "ALTER TABLE `localNotification` RENAME TO `__temp__localNotification`") ||
            !addColumn(self, "__temp__localNotification", "alertBody", "TEXT DEFAULT ''"))
            return false;
    }
    if (!run(self, "CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                   "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` DOUBLE NOT NULL DEFAULT "
                   "0, `repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '')"))
        return false;
    if (*hasReminders) {
        // Counts in the renamed table, which still holds all old rows. The condition is the exact
        // opposite of the copy's WHERE, so the number logged is the number left out; keep the two
        // in step.
        logLeftOut(self, "leaves out reminders without key or fire date",
                   "SELECT count(*) FROM `__temp__localNotification` WHERE primaryKey IS NULL OR "
                   "fireDate IS NULL");
        if (!run(self,
                 "INSERT INTO `localNotification` (primaryKey, transactionPrimaryKey, fireDate, "
                 "repeatInterval, alertBody) SELECT primaryKey, transactionPrimaryKey, " +
                     queryConvertDateToDouble("fireDate", true) +
                     ", repeatInterval, alertBody FROM `__temp__localNotification` WHERE "
                     "primaryKey IS NOT NULL AND fireDate IS NOT NULL",
                 {}, Write::Insert) ||
            !dropTable(self, "__temp__localNotification"))
            return false;
    }

    // A transaction without its key cannot be named by anything; every other one is kept, an
    // absent value taking its column's default.
    logLeftOut(self, "leaves out transactions without key",
               "SELECT count(*) FROM `transactions` WHERE primaryKey IS NULL");
    // Both counts have to come before the rebuild: afterwards the key and these columns are NOT
    // NULL, and no row would match. The columns listed are those the copy wraps in coalesce;
    // secondSum is not among them, as the new table allows it to be NULL.
    logLeftOut(self, "gives default values to transactions with absent values",
               "SELECT count(*) FROM `transactions` WHERE primaryKey IS NOT NULL AND (date IS NULL "
               "OR sum IS NULL OR count IS NULL OR interest IS NULL OR principal IS NULL OR "
               "extraPayment IS NULL OR planDate IS NULL)");
    // Columns are matched by position between the INSERT list and the SELECT list, so a column
    // added to one must be added at the same place in the other.
    const QByteArray transactionCopy =
        "INSERT INTO `transactions` (primaryKey, sum, count, description, date, "
        "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
        "assetsPrimaryKey, liabilitiesPrimaryKey, secondSum, categoryPrimaryKey, "
        "classTypePrimaryKey, indexNumber, interest, principal, extraPayment, isQuantitative, "
        "ofxId, payeePrimaryKey, transactionClassType, isBalanceChange, periodicityPrimaryKey, "
        "planPrimaryKey, planDate, isDeleted, balanceAdjasmentPK) SELECT primaryKey, "
        "coalesce(sum, 0), coalesce(count, 0), description, coalesce(date, 0), "
        "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
        "assetsPrimaryKey, liabilitiesPrimaryKey, secondSum, categoryPrimaryKey, "
        "classTypePrimaryKey, indexNumber, coalesce(interest, 0), coalesce(principal, 0), "
        "coalesce(extraPayment, 0), isQuantitative, ofxId, payeePrimaryKey, transactionClassType, "
        "isBalanceChange, periodicityPrimaryKey, planPrimaryKey, coalesce(planDate, 0), "
        "isDeleted, balanceAdjasmentPK FROM `__temp__transactions` WHERE primaryKey IS NOT NULL";
    if (!rebuildThroughTemp(
            self, "transactions", "__temp__transactions",
            "CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL "
            "NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT, `date` "
            "DOUBLE NOT NULL DEFAULT 0, `transactionTypePrimaryKey` TEXT, "
            "`cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` "
            "TEXT, `liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0, "
            "`categoryPrimaryKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '', "
            "`indexNumber` INTEGER DEFAULT 0, `interest` REAL NOT NULL DEFAULT 0.0, "
            "`principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` REAL NOT NULL DEFAULT "
            "0.0, `isQuantitative` INTEGER DEFAULT 1, `ofxId` TEXT DEFAULT '', "
            "`payeePrimaryKey` TEXT DEFAULT '', `transactionClassType` INTEGER DEFAULT 0, "
            "`isBalanceChange` INTEGER DEFAULT 0, `periodicityPrimaryKey` TEXT DEFAULT '', "
            "`planPrimaryKey` TEXT DEFAULT '', `planDate` DOUBLE NOT NULL DEFAULT 0, "
            "`isDeleted` INTEGER DEFAULT 0, `balanceAdjasmentPK` TEXT DEFAULT '')",
            transactionCopy)) {
        logMessage(QStringLiteral("The transaction copy failed: %1")
                       .arg(QString::fromUtf8(transactionCopy)));
        return false;
    }

    if (!addCategoryIndex(self))
        return false;
    // Looks for an existing category that corresponds to each default one and gives it the
    // default's fixed key. A default that has no match by name is passed over, not created.
    for (const DefaultCategory& category : defaults()) {
        const std::optional<bool> taken =
            hasRow(self, "SELECT 1 FROM `category` WHERE primaryKey = ?", {category.primaryKey});
        if (!taken)
            return false;
        // The fixed key is in use already, so re-keying another category to it would leave two
        // categories claiming one key.
        if (*taken)
            continue;
        QString found;
        // A match has the default's name and is either top-level or a child of the first category
        // bearing the parent's name. Of several matches the lowest rowid wins, so only one row is
        // ever re-keyed per default.
        if (!forEachRow(self,
                        "SELECT primaryKey FROM `category` WHERE name = ? AND "
                        "(coalesce(parentPrimaryKey, '') = '' OR parentPrimaryKey = (SELECT "
                        "primaryKey FROM `category` WHERE name = ? ORDER BY rowid LIMIT 1)) "
                        "ORDER BY rowid LIMIT 1",
                        {category.name, category.parentName}, [&](const Row& row) {
                            found = row.text(0);
                            return true;
                        }))
            return false;
        // The category row takes the new key together with its children, transactions and other
        // references. Children of a re-keyed parent are therefore still found when their own
        // default comes up, as the lookup goes through the parent's name to its current key.
        if (!found.isEmpty() && !replaceCategory(found, category.primaryKey, true))
            return false;
    }
    if (!dropCategoryIndex(self))
        return false;

    // Every entry kept is written with action 2, whatever it held before. The item keys of
    // categories re-keyed above are already the new ones at this point.
    if (!rebuildThroughTemp(
            self, "sync", "__temp__sync",
            "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT "
            "DEFAULT '', `action` INTEGER DEFAULT 2, `systemDate` DOUBLE DEFAULT 0)",
            "INSERT INTO `sync` (itemId, tableName, action, systemDate) SELECT itemId, "
            "tableName, 2, " +
                queryConvertDateToDouble("systemDate", true) +
                " FROM `__temp__sync` WHERE itemId IS NOT NULL"))
        return false;
    const bool journalled =
        onTable(self, "deletedElements",
                [&] {
                    // Items taken from `deletedElements` get action 3, but only when `sync` has no
                    // entry for them: itemId is the primary key, and a second row would fail the
                    // insert. An item present in both keeps its action 2. NOT IN is reliable here
                    // because the rebuilt itemId cannot be NULL; a single NULL in that list would
                    // let no row through.
                    return run(
                        self,
                        "INSERT INTO `sync` (itemId, tableName, action, systemDate) SELECT itemId, "
                        "tableName, 3, " +
                            queryConvertDateToDouble("systemDate", true) +
                            " FROM `deletedElements` WHERE itemId IS NOT NULL AND itemId NOT IN "
                            "(SELECT itemId FROM `sync`)",
                        {}, Write::Insert);
                }) &&
        dropTable(self, "deletedElements");
    // Step 42 copies categories including this column, so it has to exist before that step runs.
    return journalled &&
           addColumn(self, "category", "checkForGeneralCategoryPK", "TEXT DEFAULT ''");
}

// Separates categories used against their flow type. If a category with flowType 2 has three
// income-side and five expense-side transactions, the three move to a copy with flowType 1 and the
// five stay where they are.
bool DatabaseUpdater::updateDatabaseFromVersion_42()
{
    // `list` selects key and parent of the categories to split, flowType is what their copies get,
    // and the two conditions choose the transactions and plan items that move. `list` only borrows
    // its text from the `lists` array, which must therefore outlive the passes.
    struct Pass
    {
        const char* list;
        int flowType;
        const char* typeString;
        const char* planString;
    };
    const QByteArray incomeUse =
        QByteArray("SELECT categoryPrimaryKey FROM `transactions` WHERE ") + kLaterIncomeSideTypes;
    const QByteArray expenseUse =
        QByteArray("SELECT categoryPrimaryKey FROM `transactions` WHERE ") + kExpenseSideTypes;
    const QByteArray lists[] = {
        "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE flowType = 2 AND primaryKey IN "
        "(" +
            incomeUse + ") ORDER BY rowid",
        "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE flowType = 1 AND primaryKey IN "
        "(" +
            expenseUse + ") ORDER BY rowid",
        "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE flowType = 2 AND primaryKey IN "
        "(SELECT parentPrimaryKey FROM `planItem` WHERE isIncome = 1) ORDER BY rowid",
        "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE flowType = 1 AND primaryKey IN "
        "(SELECT parentPrimaryKey FROM `planItem` WHERE isIncome = 0) ORDER BY rowid",
    };
    // The first two passes find categories by their transactions, the last two by their plan
    // items. Each query runs only when its pass begins, and a split moves matching plan items as
    // well, so a category handled through its transactions is not found again through its plans.
    const Pass passes[] = {
        {lists[0].constData(), 1, kLaterIncomeSideTypes, "isIncome = 1"},
        {lists[1].constData(), 2, kExpenseSideTypes, "isIncome = 0"},
        {lists[2].constData(), 1, kLaterIncomeSideTypes, "isIncome = 1"},
        {lists[3].constData(), 2, kExpenseSideTypes, "isIncome = 0"},
    };
    bool indexed = false;
    for (const Pass& pass : passes) {
        // The keys are gathered before any split, because splitting inserts into `category` and
        // changes the rows on which the list query depends.
        std::vector<std::pair<QString, QString>> found;
        if (!forEachRow(*this, pass.list, {}, [&](const Row& row) {
                found.emplace_back(row.text(0), row.text(1));
                return true;
            }))
            return false;
        // The index is built only once there is something to split, and then serves the remaining
        // passes; a profile without mixed categories is spared the cost.
        if (!found.empty() && !indexed) {
            if (!addCategoryIndex(*this))
                return false;
            indexed = true;
        }
        for (const auto& [key, parent] : found) {
            if (!createCategoryWithFlowType(pass.flowType, pass.typeString, pass.planString, key,
                                            parent))
                return false;
        }
    }
    return !indexed || dropCategoryIndex(*this);
}

// Brings the import categories down to one per direction. With neither key present the new one is
// created; with only the old key its row is re-keyed; with both, the references move to the new
// row and the old row is deleted.
bool DatabaseUpdater::updateDatabaseFromVersion_43()
{
    const auto exists = [this](const char* key) {
        return hasRow(*this, "SELECT 1 FROM `category` WHERE primaryKey = ?", {key});
    };
    const std::optional<bool> income = exists(kIncomeImport);
    const std::optional<bool> outcome = exists(kOutcomeImport);
    const std::optional<bool> oldIncome = exists(kOldIncomeImport);
    const std::optional<bool> oldOutcome = exists(kOldOutcomeImport);
    if (!income || !outcome || !oldIncome || !oldOutcome)
        return false;
    // These record whether a row with the new key exists by the time the old one is replaced.
    // Their negation goes to replaceCategory as withCategory, so a row is never re-keyed onto a
    // key already taken.
    bool incomeThere = *income;
    bool outcomeThere = *outcome;
    if (!*income && !*oldIncome) {
        if (!addCategory(QString::fromLatin1(kIncomeImport), Strings::text("CategoryIncomeImport"),
                         QStringLiteral(""), 1, QStringLiteral("")))
            return false;
        incomeThere = true;
    }
    if (!*outcome && !*oldOutcome) {
        if (!addCategory(QString::fromLatin1(kOutcomeImport),
                         Strings::text("CategoryOutcomeImport"), QStringLiteral(""), 2,
                         QStringLiteral("")))
            return false;
        outcomeThere = true;
    }
    // Runs before the replacement and covers all four keys, so a row about to be re-keyed carries
    // the hidden flag along to its new key.
    if (!run(*this, "UPDATE `category` SET hidden = 1 WHERE primaryKey IN (?, ?, ?, ?)",
             {kIncomeImport, kOutcomeImport, kOldIncomeImport, kOldOutcomeImport}))
        return false;
    if (*oldIncome || *oldOutcome) {
        if (!addCategoryIndex(*this))
            return false;
        if ((*oldIncome && !replaceCategory(QString::fromLatin1(kOldIncomeImport),
                                            QString::fromLatin1(kIncomeImport), !incomeThere)) ||
            (*oldOutcome && !replaceCategory(QString::fromLatin1(kOldOutcomeImport),
                                             QString::fromLatin1(kOutcomeImport), !outcomeThere)) ||
            !run(*this, "DELETE FROM `category` WHERE primaryKey IN (?, ?)",
                 {kOldIncomeImport, kOldOutcomeImport}) ||
            !dropCategoryIndex(*this))
            return false;
    }
    // The tree is flattened only after the replacements, as these can change the parents of
    // categories.
    return flattenCategoryTree(*this) &&
           run(*this, "UPDATE `transactions` SET categoryPrimaryKey = '' WHERE "
                      "transactionTypePrimaryKey IN ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', "
                      "'F9EA3B78-2BED-11DE-829A-8CA455D89593')");
}

// Adds a counter to each `sync` entry and sets the counter in `service` back to zero with it, so
// both start from the same value.
bool DatabaseUpdater::updateDatabaseFromVersion_44()
{
    return addColumn(*this, "sync", "syncCount", "INTEGER DEFAULT 0") &&
           run(*this, "UPDATE `service` SET `syncCount` =  0");
}

// Sets the names of the import categories to the current text. This matters for rows that step 43
// re-keyed, because re-keying leaves the name untouched.
bool DatabaseUpdater::updateDatabaseFromVersion_45()
{
    return run(*this, "UPDATE `category` SET name = ? WHERE primaryKey IN (?, ?)",
               {Strings::text("CategoryIncomeImport"), kIncomeImport, kOldIncomeImport}) &&
           run(*this, "UPDATE `category` SET name = ? WHERE primaryKey IN (?, ?)",
               {Strings::text("CategoryOutcomeImport"), kOutcomeImport, kOldOutcomeImport});
}

bool DatabaseUpdater::updateDatabaseFromVersion_46()
{
    // Repeats the flattening from step 43; if no category has become nested since, the first check
    // ends it without changing a row.
    return flattenCategoryTree(*this);
}

bool DatabaseUpdater::updateDatabaseFromVersion_47()
{
    // Empties the table but leaves it in place.
    return onTable(*this, "deviceSync", [this] { return run(*this, "DELETE FROM `deviceSync`"); });
}

bool DatabaseUpdater::updateDatabaseFromVersion_48()
{
    // SQLite adds a NOT NULL column to an existing table only with a default other than NULL.
    // Existing transactions take that default, so all of them count as cleared and have an empty
    // check number.
    return addColumn(*this, "transactions", "isCleared", "int NOT NULL DEFAULT 1") &&
           addColumn(*this, "transactions", "checkNumber", "TEXT NOT NULL DEFAULT ''");
}

bool DatabaseUpdater::updateDatabaseFromVersion_49()
{
    return addColumn(*this, "balance", "useReconcile", "int NOT NULL DEFAULT 0");
}

bool DatabaseUpdater::updateDatabaseFromVersion_50()
{
    static const std::pair<const char*, const char*> columns[] = {
        {"useDirectConnect", "int DEFAULT 0"}, {"ofxAccountId", "TEXT DEFAULT ''"},
        {"ofxAccountType", "int DEFAULT 0"},   {"ofxAppId", "TEXT DEFAULT ''"},
        {"ofxAppVersion", "TEXT DEFAULT ''"},  {"ofxBankId", "TEXT DEFAULT ''"},
        {"ofxBankName", "TEXT DEFAULT ''"},    {"ofxBrokerId", "TEXT DEFAULT ''"},
        {"ofxDescription", "TEXT DEFAULT ''"}, {"ofxFIBrokerId", "TEXT DEFAULT ''"},
        {"ofxFIId", "TEXT DEFAULT ''"},        {"ofxFIOrganization", "TEXT DEFAULT ''"},
        {"ofxFIUrl", "TEXT DEFAULT ''"},       {"ofxLastUpdateDate", "DOUBLE DEFAULT 0"},
        {"ofxServiceType", "INT DEFAULT 0"},   {"ofxUpdateFromDate", "DOUBLE DEFAULT 0"},
        {"ofxUser", "TEXT DEFAULT ''"},
    };
    // The columns are added one at a time because SQLite's ALTER TABLE takes a single column per
    // statement. Existing balances read the declared defaults: zero, or an empty string.
    for (const auto& [column, declaration] : columns) {
        if (!addColumn(*this, "balance", column, declaration))
            return false;
    }
    return createTable(*this, "ofxBankInfo",
                       "CREATE TABLE `ofxBankInfo` (`primaryKey` TEXT DEFAULT '', `bankName` TEXT "
                       "DEFAULT '', `fiBrokerId` TEXT DEFAULT '', `fiId` TEXT DEFAULT '', `fiOrg` "
                       "TEXT DEFAULT '', `fiUrl` TEXT DEFAULT '', `institutionId` INT DEFAULT 0)");
}

// Gives `ofx` a key of its own. Each old row uses its FITID for both columns, so 'A1' becomes
// primaryKey 'A1' with FITID 'A1', while later rows may repeat a FITID or leave it empty. Dates
// need no conversion here, as step 41 has already stored them as numbers.
bool DatabaseUpdater::updateDatabaseFromVersion_51()
{
    return rebuildThroughTemp(
        *this, "ofx", "__temp__ofx__51",
        "CREATE TABLE `ofx` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `FITID` TEXT "
        "DEFAULT '', `SIC` TEXT NOT NULL DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', "
        "`PAYEEID` TEXT NOT NULL DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` "
        "TEXT NOT NULL DEFAULT '', `date` DOUBLE NOT NULL DEFAULT 0)",
        "INSERT INTO `ofx` (primaryKey, FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date) "
        "SELECT FITID, FITID, coalesce(SIC, ''), coalesce(TRTYPE, ''), "
        "coalesce(PAYEEID, ''), coalesce(PAYEE, ''), coalesce(MEMO, ''), "
        "coalesce(date, 0) FROM `__temp__ofx__51` WHERE FITID IS NOT NULL");
}

bool DatabaseUpdater::updateDatabaseFromVersion_52()
{
    // A table made before this step may lack the last column, which every read of a bank
    // balance takes by its place; the step adds it then.
    return createTable(*this, "ofxBalance",
                       "CREATE TABLE `ofxBalance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                       "`balancePrimaryKey` TEXT NOT NULL, `ofxBalance` DOUBLE DEFAULT 0, "
                       "`ofxBalanceDate` DOUBLE DEFAULT 0, `ignoreDuplicate` INT DEFAULT 0, "
                       "`ignoreDuplicateDate` DOUBLE DEFAULT 0)") &&
           addColumn(*this, "ofxBalance", "ignoreDuplicateDate", "DOUBLE DEFAULT 0") &&
           createTable(*this, "importedTransactionLog",
                       "CREATE TABLE `importedTransactionLog` (`primaryKey` TEXT PRIMARY KEY NOT "
                       "NULL, `transactionPrimaryKey` TEXT NOT NULL, `balancePrimaryKey` TEXT "
                       "DEFAULT '', `importedDate` DOUBLE DEFAULT 0)");
}

bool DatabaseUpdater::updateDatabaseFromVersion_53()
{
    // A profile that went through step 41 has this table and both `service` columns already, so
    // the step depends on createTable and addColumn accepting what is present. The definitions
    // repeat those of step 41 and should stay equal to them, or profiles would differ by the path
    // they took.
    return createTable(*this, "localNotification",
                       "CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                       "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` DOUBLE NOT NULL "
                       "DEFAULT 0, `repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT "
                       "'')") &&
           addColumn(*this, "service", "showLocalNotifications", "INTEGER DEFAULT 1") &&
           addColumn(*this, "service", "notifiedSettings", "INTEGER DEFAULT 0");
}

} // namespace dorvask
