/*
 * Carries a database through schema versions 1 to 9, one DatabaseUpdater method per version. The
 * steps merge type rows that share a name, fill a currency table from the system's locales, and
 * turn income and outcome items first into plan lines and later into categories. Constant tables
 * at the top hold the seed rows and the mapping between fixed keys; the steps walk them and write
 * through run or addCategory. Later steps read what earlier ones stored, as step 5 does with the
 * default currency marked by step 4, so the order has to be ascending. A step returns false as
 * soon as a statement fails.
 */
#include "foundation/DateWithString.h"
#include "foundation/LocaleFacts.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "model/BaseObject.h"
#include "schema/DatabaseUpdater.h"
#include "schema/MigrationStatements.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace dorvask {

using namespace migration;

namespace {

// Key of the transaction type whose rows get their sum copied to secondSum in step 5.
const char* const kTransferType = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";

// A column of another table that holds the key of a type row.
struct Reference
{
    const char* table;
    const char* column;
};

// A type table with the columns that point at it. The list has to be complete: merging deletes
// duplicate types, and a column left out would go on holding the deleted keys.
struct TypeTable
{
    const char* table;
    std::vector<Reference> references;
};

// The key and name of a row of a kind table; null texts for NULL.
struct KindRow
{
    // Both fields are read by position, so key and name have to be the first two columns of a type
    // table.
    QString key;
    QString name;
};

// Merges the rows of one type table that share a name into the first of them, moving every
// reference over first.
// The transactions are found by a type column once per merged duplicate. The first time, an
// index is made for the rest of the step, so that many duplicates do not each read every
// transaction; the names of the indexes made are collected for the end of the step.
bool indexTransactionsBy(DatabaseUpdater& updater, const Reference& reference,
                         QList<QByteArray>& indexes)
{
    // Only the transaction table gets an index; for other tables this succeeds without doing
    // anything.
    if (qstrcmp(reference.table, "transaction") != 0)
        return true;
    // The column is part of the name, as in upgradeTransactionsBy_assetsTypePrimaryKey, so the
    // name also tells whether this column was already indexed during the step.
    const QByteArray name = QByteArray("upgradeTransactionsBy_") + reference.column;
    if (indexes.contains(name))
        return true;
    indexes.append(name);
    const QByteArray create =
        "CREATE INDEX `" + name + "` ON `transaction` (`" + reference.column + "`)";
    return run(updater, create.constData());
}

// Takes rows A Cash, B Bank and C Cash as follows: A is kept, references to C are set to A, and C
// is noted as deleted. One DELETE then removes the Cash rows other than A. B has no duplicate and
// causes no write, and C is skipped when the outer loop reaches it.
bool mergeTypesByName(DatabaseUpdater& updater, const TypeTable& types, QList<QByteArray>& indexes)
{
    return onTable(updater, types.table, [&] {
        std::vector<KindRow> rows;
        const QByteArray select = QByteArray("SELECT * FROM ") + types.table;
        if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                rows.push_back({row.nullableText(0), row.nullableText(1)});
                return true;
            }))
            return false;
        // Removes all duplicates of a name in one statement, so it may run only after their
        // references have moved. A row with a NULL key survives, because NULL<>? is not true in
        // SQL, which agrees with the loop below skipping such rows.
        const QByteArray remove =
            QByteArray("DELETE FROM ") + types.table + " WHERE primaryKey<>? AND name=? ";
        // The rows vector is a snapshot and still lists types already removed from the file.
        // Without this set, a removed duplicate would have its turn as the kept row, and the
        // references would move to a key that no longer exists.
        QSet<QString> deleted;
        for (const KindRow& kept : rows) {
            // A row without key or name matches nothing, as in SQL.
            if (kept.key.isNull() || kept.name.isNull() || deleted.contains(kept.key))
                continue;
            // Spares a DELETE for names that occur once.
            bool hasDuplicate = false;
            for (const KindRow& other : rows) {
                if (other.key.isNull() || other.key == kept.key || other.name != kept.name ||
                    deleted.contains(other.key))
                    continue;
                hasDuplicate = true;
                for (const Reference& reference : types.references) {
                    const QByteArray update = QByteArray("UPDATE `") + reference.table + "` SET " +
                                              reference.column + "=? WHERE " + reference.column +
                                              "=?";
                    // The index has to be there before the first UPDATE that searches by the
                    // column, so it is made here, on demand, rather than for files without
                    // duplicates.
                    if (!onTable(updater, reference.table, [&] {
                            return indexTransactionsBy(updater, reference, indexes) &&
                                   run(updater, update.constData(), {kept.key, other.key});
                        }))
                        return false;
                }
                deleted.insert(other.key);
            }
            if (hasDuplicate && !run(updater, remove.constData(), {kept.key, kept.name}))
                return false;
        }
        return true;
    });
}

// One row of categoryType. The name is given as a lookup key for Strings::text, and the resulting
// text is what gets stored.
struct CategoryTypeSeed
{
    const char* primaryKey;
    const char* nameKey;
    const char* imageName;
};

// The keys are fixed because the item type mapping below names its category types by them;
// changing one here without the other would leave items pointing at no category type. The spelling
// of the name keys is part of the lookup and must not be corrected here alone.
const CategoryTypeSeed kCategoryTypes[] = {
    {"FB80A2E6-F8C2-11DD-A81A-F1E755D89593", "CategotyItem_1", "128"},
    {"49F5AFBA-F8C4-11DD-81DE-89F055D89593", "CategotyItem_2", "116"},
    {"507BC48C-F8C4-11DD-8475-A8F055D89593", "CategotyItem_3", "109"},
    {"5679F8D6-F8C4-11DD-982D-C9F055D89593", "CategotyItem_4", "126"},
    {"5C77ED2E-F8C4-11DD-9AF0-EEF055D89593", "CategotyItem_5", "107"},
    {"6519E5A4-F8C4-11DD-9BBF-1AF155D89593", "CategotyItem_6", "112"},
    {"6DC55166-F8C4-11DD-8895-4DF155D89593", "CategotyItem_7", "102"},
    {"72CD0910-F8C4-11DD-9854-58F155D89593", "CategotyItem_8", "130"},
    {"7967542E-F8C4-11DD-B5BE-7DF155D89593", "CategotyItem_9", "106"},
};

// The income flag chooses the table, income or outcome, whose items are updated. The itemTypes are
// compared with that table's own type column, not with item keys.
struct CategoryTypeOfItems
{
    bool income;
    const char* categoryType;
    std::vector<const char*> itemTypes;
};

// The shipped item types and the category type each belongs to.
const std::vector<CategoryTypeOfItems>& categoryTypesOfItems()
{
    // Built on the first call and shared afterwards. One category type, 6DC55166, appears in both
    // an income line and an outcome line, so the key alone does not tell which table a line is
    // for.
    static const std::vector<CategoryTypeOfItems> lines = {
        {true,
         "6519E5A4-F8C4-11DD-9BBF-1AF155D89593",
         {"5B3D7D74-D833-4ED3-A1B8-B54658DE424D", "34CD7F23-04F1-499B-9485-CF6B1CD1D863",
          "2958F3FA-13C5-4D1A-939C-6C03EFDCB46D", "6ADE4B0B-289B-41E7-970F-837FA5934AA1"}},
        {true, "6DC55166-F8C4-11DD-8895-4DF155D89593", {"A0057259-8A64-41BA-827B-E041E5CC1129"}},
        {false,
         "5C77ED2E-F8C4-11DD-9AF0-EEF055D89593",
         {"143244F1-27AB-448A-9720-4A105F3DE48F", "E45D8EB2-4C9C-4FF7-8F48-D2B7156186AD",
          "F638E929-6059-46AA-B8E2-AF77E5FB843E", "0DB1FD5B-0FC8-44C7-AEF3-FE21AE8FF6BC",
          "0E041CC5-11CE-45D8-AB5A-D8F9D7E24D16"}},
        {false,
         "72CD0910-F8C4-11DD-9854-58F155D89593",
         {"FB308160-C00A-4FA7-9538-F41F488B395C", "247C4346-861F-4174-9D42-0EB00889D73E",
          "6D686815-A01B-4D1B-B60E-7896BE620D8B"}},
        {false, "6DC55166-F8C4-11DD-8895-4DF155D89593", {"69C97976-F699-4722-B5A3-DA408DDC51E7"}},
        {false,
         "49F5AFBA-F8C4-11DD-81DE-89F055D89593",
         {"45CA2DEA-75B2-47EC-972D-93A1B45353BD", "08AB89E9-91A0-43F3-90AE-9D62B62473F2",
          "F649A86B-405B-4553-B4E3-9BC504A780C5", "3244E9F9-5949-42A8-B314-9729C6D0DD66",
          "72993465-FC17-431D-9FD8-317B9FE269D8", "7A59C43A-7CDF-452B-A5E0-FE8D548B2BB3",
          "DEB121A7-1D66-4AC1-874D-008221951452", "E8225A8C-C3A3-4BFA-9D59-5C912880FC04",
          "C577174D-0D28-4E9A-8973-07E558C61B45", "89FCE6D4-F02B-4F05-BBB1-BE3C11558AF2"}},
        {false,
         "5679F8D6-F8C4-11DD-982D-C9F055D89593",
         {"D1AA830A-96AB-4303-9D13-50C02C7FCC9E", "8A01657A-8F1C-40BD-B283-DC4FB19D30A6"}},
        {false,
         "507BC48C-F8C4-11DD-8475-A8F055D89593",
         {"D2F8B90D-DBFF-4ADD-9526-520200523C43", "125494C3-5787-4A6B-9D43-F683E7A516A1"}},
        {false,
         "FB80A2E6-F8C2-11DD-A81A-F1E755D89593",
         {"5AAF77B0-C5BC-406D-894E-54FD8F51B78A", "60AA3EB6-19CD-429F-9BB8-5707517DA1B3"}},
        {false,
         "7967542E-F8C4-11DD-B5BE-7DF155D89593",
         {"AB4AD264-ADD6-4ACE-A641-AE047A17CD13", "4C99CF96-4E90-4A25-B6D8-98416F20FCE2",
          "208423BA-2E18-45AE-9665-ECF572333429", "2F420423-E6A1-42DD-B8C1-99A9CCE0863B"}},
    };
    return lines;
}

// A top category with its children, each child a pair of name key and image name. The tree has
// just these two levels, since a child has no room for children of its own.
struct SeedCategory
{
    const char* nameKey;
    const char* imageName;
    std::vector<std::pair<const char*, const char*>> children;
};

// Eight top categories without children, added with flow type 1.
const std::vector<SeedCategory>& incomeTree()
{
    static const std::vector<SeedCategory> tree = {
        {"CategoryIncome_1", "112", {}}, {"CategoryIncome_2", "104", {}},
        {"CategoryIncome_3", "101", {}}, {"CategoryIncome_4", "103", {}},
        {"CategoryIncome_5", "113", {}}, {"CategoryIncome_6", "124", {}},
        {"CategoryIncome_7", "111", {}}, {"CategoryIncome_8", "135", {}},
    };
    return tree;
}

// Thirteen top categories, added with flow type 2. The fifth and the last have no children, and an
// empty list is valid.
const std::vector<SeedCategory>& outcomeTree()
{
    static const std::vector<SeedCategory> tree = {
        {"CategoryOutcome_1",
         "107",
         {{"CategoryOutcome_1_1", "107"},
          {"CategoryOutcome_1_2", "107"},
          {"CategoryOutcome_1_3", "107"},
          {"CategoryOutcome_1_4", "107"},
          {"CategoryOutcome_1_5", "107"}}},
        {"CategoryOutcome_2",
         "128",
         {{"CategoryOutcome_2_1", "119"},
          {"CategoryOutcome_2_2", "115"},
          {"CategoryOutcome_2_3", "128"}}},
        {"CategoryOutcome_3",
         "129",
         {{"CategoryOutcome_3_1", "129"},
          {"CategoryOutcome_3_2", "129"},
          {"CategoryOutcome_3_3", "115"},
          {"CategoryOutcome_3_4", "132"}}},
        {"CategoryOutcome_4",
         "130",
         {{"CategoryOutcome_4_1", "140"},
          {"CategoryOutcome_4_2", "131"},
          {"CategoryOutcome_4_3", "108"},
          {"CategoryOutcome_4_4", "138"}}},
        {"CategoryOutcome_5", "127", {}},
        {"CategoryOutcome_6",
         "125",
         {{"CategoryOutcome_6_1", "126"}, {"CategoryOutcome_6_2", "125"}}},
        {"CategoryOutcome_7",
         "106",
         {{"CategoryOutcome_7_1", "105"},
          {"CategoryOutcome_7_2", "105"},
          {"CategoryOutcome_7_3", "138"},
          {"CategoryOutcome_7_4", "106"}}},
        {"CategoryOutcome_8",
         "109",
         {{"CategoryOutcome_8_1", "109"},
          {"CategoryOutcome_8_2", "117"},
          {"CategoryOutcome_8_3", "109"}}},
        {"CategoryOutcome_9",
         "116",
         {{"CategoryOutcome_9_1", "121"},
          {"CategoryOutcome_9_2", "133"},
          {"CategoryOutcome_9_3", "120"},
          {"CategoryOutcome_9_4", "114"},
          {"CategoryOutcome_9_5", "118"},
          {"CategoryOutcome_9_6", "123"},
          {"CategoryOutcome_9_7", "113"},
          {"CategoryOutcome_9_8", "117"},
          {"CategoryOutcome_9_9", "122"},
          {"CategoryOutcome_9_10", "116"}}},
        {"CategoryOutcome_10",
         "102",
         {{"CategoryOutcome_10_1", "102"},
          {"CategoryOutcome_10_2", "102"},
          {"CategoryOutcome_10_3", "103"}}},
        {"CategoryOutcome_11",
         "124",
         {{"CategoryOutcome_11_1", "124"}, {"CategoryOutcome_11_2", "124"}}},
        // The third child has carried the second child's name of category 11 since the first
        // version; profiles show it that way, so it stays.
        {"CategoryOutcome_12",
         "139",
         {{"CategoryOutcome_12_1", "139"},
          {"CategoryOutcome_12_2", "110"},
          {"CategoryOutcome_11_2", "139"}}},
        {"CategoryOutcome_13", "134", {}},
    };
    return tree;
}

// Gives every item in use a category named after its type and moves its transactions there.
bool categoriesOfItemsInUse(DatabaseUpdater& updater, const char* items, const char* types,
                            const char* transactionColumn, int flowType)
{
    const auto withTypes = [&](const std::function<bool()>& work) {
        return onTable(updater, types, work);
    };
    return onTable(updater, items, [&] {
        return withTypes([&] {
            struct Item
            {
                QString key;
                QString typeKey;
            };
            std::vector<Item> used;
            // The subselect limits the work to items that at least one transaction refers to;
            // unused items get no category here.
            const QByteArray select = QByteArray("SELECT * FROM ") + items +
                                      " where primaryKey in (SELECT " + transactionColumn +
                                      " FROM `transaction`)";
            if (!forEachRow(updater, select.constData(), {}, [&](const Row& row) {
                    // Key and type key are read from positions 0 and 4 in both income and outcome.
                    // Columns that earlier steps added do not disturb this, because SQLite appends
                    // an added column at the end.
                    used.push_back({row.text(0), row.text(4)});
                    return true;
                }))
                return false;
            const QByteArray selectType =
                QByteArray("SELECT * FROM ") + types + " where primaryKey=?";
            // The column name is built from the table name, as in outcomeTypePrimaryKey. After
            // this UPDATE the item's type column holds the key of its new category instead of the
            // key of a type row.
            const QByteArray updateItem = QByteArray("UPDATE `") + items + "` SET `" + items +
                                          "TypePrimaryKey`=? where primaryKey=? ";
            const QByteArray updateTransactions = QByteArray("UPDATE `transaction` SET "
                                                             "`categoryPrimaryKey`=? where ") +
                                                  transactionColumn + "=? ";
            // The category is made per item, not per type, so two used items of one type give two
            // categories with the same name and different keys.
            for (const Item& item : used) {
                bool found = false;
                QString name;
                if (!forEachRow(updater, selectType.constData(), {item.typeKey},
                                [&](const Row& row) {
                                    if (!found)
                                        name = row.text(1);
                                    found = true;
                                    return true;
                                }))
                    return false;
                // An item whose type is gone keeps its transactions without a category.
                if (!found)
                    continue;
                const QString category = BaseObject::generateNewPrimaryKey();
                // The category goes in first, then the item and its transactions are pointed at
                // it. It gets no image and no parent, so it stands at the top level.
                if (!updater.addCategory(category, name, QString(), flowType, QString()) ||
                    !run(updater, updateItem.constData(), {category, item.key}) ||
                    !run(updater, updateTransactions.constData(), {category, item.key}))
                    return false;
            }
            return true;
        });
    });
}

// The parent's key is generated first because the children store it. CategoryOutcome_6, for
// example, gives three rows: one without a parent and two holding its key. Keys are new on each
// call, so a second call would add the whole tree again instead of failing on existing keys.
bool addSeedTree(DatabaseUpdater& updater, const std::vector<SeedCategory>& tree, int flowType)
{
    for (const SeedCategory& top : tree) {
        const QString parent = BaseObject::generateNewPrimaryKey();
        if (!updater.addCategory(parent, Strings::text(top.nameKey),
                                 QString::fromUtf8(top.imageName), flowType, QString()))
            return false;
        for (const auto& [nameKey, imageName] : top.children) {
            if (!updater.addCategory(BaseObject::generateNewPrimaryKey(), Strings::text(nameKey),
                                     QString::fromUtf8(imageName), flowType, parent))
                return false;
        }
    }
    return true;
}

} // namespace

bool DatabaseUpdater::updateDatabaseFromVersion_1()
{
    // Liabilities and assets types are also referenced by transactions, so each has two
    // references; the other three have one. At most two indexes on transaction come out of this.
    const std::vector<TypeTable> tables = {
        {"cashFlowType", {{"cashFlow", "cashFlowTypePrimaryKey"}}},
        {"liabilitiesType",
         {{"liabilities", "liabilitiesTypePrimaryKey"},
          {"transaction", "liabilitiesTypePrimaryKey"}}},
        {"assetsType",
         {{"assets", "assetsTypePrimaryKey"}, {"transaction", "assetsTypePrimaryKey"}}},
        {"incomeType", {{"income", "incomeTypePrimaryKey"}}},
        {"outcomeType", {{"outcome", "outcomeTypePrimaryKey"}}},
    };
    // Shared by all five merges, so that a column is indexed once per step, and read again below
    // to drop exactly the indexes that were made.
    QList<QByteArray> indexes;
    for (const TypeTable& types : tables) {
        if (!mergeTypesByName(*this, types, indexes))
            return false;
    }
    // The indexes serve only the merging, so they go once the last table is done and do not stay
    // in the file's schema.
    for (const QByteArray& index : std::as_const(indexes)) {
        if (!run(*this, ("DROP INDEX `" + index + '`').constData()))
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_2()
{
    // Existing service rows read the default 1, so no UPDATE is needed.
    return addColumn(*this, "service", "showInformation", "INTEGER DEFAULT 1");
}

bool DatabaseUpdater::updateDatabaseFromVersion_3()
{
    return addColumn(*this, "service", "currencyUpdate", "TEXT DEFAULT ''");
}

bool DatabaseUpdater::updateDatabaseFromVersion_4()
{
    // The result has three outcomes: an empty optional ends the step as failed, true means the
    // table exists, and false means it has to be made.
    const std::optional<bool> present = hasTable(*this, "currency");
    if (!present)
        return false;
    // A file that already has its currencies keeps them.
    if (*present) {
        logMessage(QStringLiteral("The table currency is already there"));
        return true;
    }
    if (!run(*this,
             "CREATE  TABLE `currency` (`key` TEXT PRIMARY KEY  NOT NULL , `name` TEXT  NOT NULL "
             "DEFAULT '', `symbol` TEXT  NOT NULL DEFAULT '', `rate` REAL NOT NULL  DEFAULT "
             "1.0000, `isDefault` INTEGER NOT NULL  DEFAULT 0, `isFavorite` INTEGER NOT NULL  "
             "DEFAULT 0, `isGeneral` INTEGER NOT NULL  DEFAULT 0)"))
        return false;

    const std::shared_ptr<const LocaleFacts> facts = LocaleFacts::current();
    const QByteArray current = facts->currentLocaleId();
    // The user's own locale comes first, so that its currency is the one met first and becomes
    // the default even where another locale of the list uses it too (de_AT before de_DE).
    QList<QByteArray> locales{current};
    for (const QByteArray& id : facts->availableLocales()) {
        if (id != current)
            locales.append(id);
    }
    // Many locales share a currency, while the code is the table's primary key, so a second INSERT
    // of it would fail. The first locale with a code supplies its symbol and flags, and later ones
    // are passed over.
    QSet<QString> inserted;
    for (const QByteArray& locale : std::as_const(locales)) {
        const QString code = facts->currencyCode(locale);
        if (code.isEmpty())
            continue;
        const QString symbol = facts->currencySymbol(locale);
        if (inserted.contains(code))
            continue;
        const QString text = Strings::text(code.toUtf8().constData());
        // A lookup that gives back the code itself counts as having no name. Such a currency is
        // still stored, with an empty name and isGeneral 0, while a named one gets isGeneral 1.
        const bool named = text != code;
        // The current locale is in the list only once and comes first, so at most one row becomes
        // default and favorite. If that locale has no currency code it is skipped, and no row is
        // the default.
        const int isCurrent = locale == current ? 1 : 0;
        if (!run(*this,
                 "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                 "`isFavorite`, `isGeneral`) VALUES(?, ?, ?, ?, ?, ?, ?)",
                 {code, named ? text : QString(), symbol, 1.0, isCurrent, isCurrent, named ? 1 : 0},
                 Write::Insert))
            return false;
        inserted.insert(code);
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_5()
{
    // The columns are added to all five tables before any of them is filled further down.
    for (const char* table : {"cashFlow", "income", "liabilities", "outcome", "assets"}) {
        if (!addColumn(*this, table, "currencyKey", "TEXT DEFAULT ''"))
            return false;
    }
    if (!addColumn(*this, "transaction", "secondSum", "REAL DEFAULT 0"))
        return false;
    // Only transactions of the transfer type take over their sum; for the others secondSum stays
    // at the default 0.
    if (!onTable(*this, "transaction", [this] {
            return run(*this,
                       "UPDATE `transaction` SET `secondSum`=`sum` WHERE "
                       "`transactionTypePrimaryKey`=?",
                       {kTransferType});
        }))
        return false;
    for (const char* table : {"assets", "cashFlow", "income", "liabilities", "outcome"}) {
        // Relies on the isDefault flag in the currency table. Without a default row the subselect
        // gives NULL, which then replaces the empty text of the new column.
        const QByteArray update = QByteArray("UPDATE `") + table +
                                  "` set `currencyKey`=(SELECT `key` FROM `currency` WHERE "
                                  "`isDefault`=1)";
        if (!onTable(*this, table, [&] { return run(*this, update.constData()); }))
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_6()
{
    // Asked once, before the table is made, because the answer is needed twice: for creating the
    // table and, further down, for deciding whether to seed it. Asking again later would find the
    // new table and skip the seed rows.
    const std::optional<bool> present = hasTable(*this, "categoryType");
    if (!present)
        return false;
    if (!*present &&
        !run(*this, "CREATE TABLE `categoryType` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , "
                    "`name` TEXT NOT NULL , `imageName` TEXT)"))
        return false;
    for (const char* table : {"income", "outcome"}) {
        if (!addColumn(*this, table, "categoryTypePrimaryKey", "TEXT DEFAULT ''"))
            return false;
    }
    // A table that was already there keeps the rows it has.
    if (!*present) {
        for (const CategoryTypeSeed& seed : kCategoryTypes) {
            if (!run(*this,
                     "INSERT INTO `categoryType` (`primaryKey`, `name`, `imageName`) VALUES(?, "
                     "?, ?)",
                     {seed.primaryKey, Strings::text(seed.nameKey), seed.imageName}, Write::Insert))
                return false;
        }
    }
    // The items are assigned even when categoryType was already there. Items of a type that no
    // line lists keep the empty text.
    for (const CategoryTypeOfItems& line : categoryTypesOfItems()) {
        const char* table = line.income ? "income" : "outcome";
        QByteArray update = QByteArray("UPDATE `") + table +
                            "` SET `categoryTypePrimaryKey`=? WHERE " + table +
                            "TypePrimaryKey IN (";
        // The category type is the first bound value, so a size of 1 means that no item type has
        // been added yet and no comma is due. Two item types give IN (?, ?) with three bound
        // values, in the order of the placeholders.
        Values values{line.categoryType};
        for (const char* itemType : line.itemTypes) {
            update += values.size() == 1 ? "?" : ", ?";
            values.emplace_back(itemType);
        }
        update += ')';
        if (!onTable(*this, table, [&] { return run(*this, update.constData(), values); }))
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_7()
{
    for (const char* table : {"income", "outcome"}) {
        if (!addColumn(*this, table, "beginDate", "TEXT DEFAULT ''") ||
            !addColumn(*this, table, "endDate", "TEXT DEFAULT ''") ||
            !addColumn(*this, table, "periodicityType", "INTEGER DEFAULT 0"))
            return false;
    }
    if (!createTable(*this, "planItem",
                     "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL , "
                     "`parentPrimaryKey` TEXT NOT NULL DEFAULT'', `sum` REAL NOT NULL  DEFAULT "
                     "0.0, `beginDate` TEXT NOT NULL DEFAULT'', `endDate` TEXT NOT NULL "
                     "DEFAULT'')") ||
        !createTable(*this, "planDetailItem",
                     "CREATE TABLE `planDetailItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL , "
                     "`planItemPrimaryKey` TEXT NOT NULL DEFAULT'', `sum` REAL NOT NULL  "
                     "DEFAULT 0.0, `date` TEXT NOT NULL DEFAULT'')"))
        return false;

    // Worked out once, so that items and plan lines of both tables share exactly the same period.
    const QString begin = datewithstring::description(periodmethods::defaultMonthBeginDate());
    const QString end = datewithstring::description(periodmethods::defaultMonthEndDate());
    for (const char* table : {"income", "outcome"}) {
        const bool done = onTable(*this, table, [&] {
            // There is no WHERE: all items of the table get the default month and periodicity 0,
            // whatever they held before.
            const QByteArray update =
                QByteArray("UPDATE ") + table + " SET beginDate=?, endDate=?, periodicityType=0";
            if (!run(*this, update.constData(), {begin, end}))
                return false;
            // Key and amount are the first two columns, read by position. They are collected
            // before the inserts start, so the SELECT is finished by then.
            std::vector<std::pair<QString, double>> items;
            const QByteArray select = QByteArray("SELECT * FROM `") + table + '`';
            if (!forEachRow(*this, select.constData(), {}, [&](const Row& row) {
                    items.emplace_back(row.text(0), row.real(1));
                    return true;
                }))
                return false;
            // Each item gets one plan line with a new key of its own, the item's key as parent and
            // the item's amount as sum. An item with amount 1500 thus leads to one planItem row
            // with sum 1500; planDetailItem stays empty in this step.
            for (const auto& [key, amount] : items) {
                if (!run(*this,
                         "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                         "endDate) VALUES(?, ?, ?, ?, ?)",
                         {BaseObject::generateNewPrimaryKey(), key, amount, begin, end},
                         Write::Insert))
                    return false;
            }
            return true;
        });
        if (!done)
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_8()
{
    // Nothing changes in the file for this version; the step only reports success.
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_9()
{
    // The category table and the categoryPrimaryKey columns have to exist before
    // categoriesOfItemsInUse, which inserts into the one and updates the other on transaction.
    if (!createTable(*this, "category",
                     "CREATE  TABLE `category` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , "
                     "`name` TEXT NOT NULL , `imageName` TEXT, `flowType` INTEGER DEFAULT 0, "
                     "`defaultCashFlowPrimaryKey` TEXT, `parentPrimaryKey` TEXT, `description` "
                     "TEXT)"))
        return false;
    for (const char* table : {"income", "outcome", "transaction"}) {
        if (!addColumn(*this, table, "categoryPrimaryKey", "TEXT DEFAULT ''"))
            return false;
    }

    const bool itemsDone = onTable(*this, "transaction", [this] {
        // The transactions are found by item once per item in use; an index for the step
        // keeps that from reading all of them each time.
        if (!run(*this, "CREATE INDEX `upgradeTransactionsByOutcome` ON `transaction` "
                        "(`outcomePrimaryKey`)") ||
            !run(*this, "CREATE INDEX `upgradeTransactionsByIncome` ON `transaction` "
                        "(`incomePrimaryKey`)"))
            return false;
        // The last argument is the flow type, 2 for outcome and 1 for income, the same numbers the
        // seed trees use below. The indexes are dropped only after both passes, since each pass
        // searches transaction by its own item column.
        return categoriesOfItemsInUse(*this, "outcome", "outcomeType", "outcomePrimaryKey", 2) &&
               categoriesOfItemsInUse(*this, "income", "incomeType", "incomePrimaryKey", 1) &&
               run(*this, "DROP INDEX `upgradeTransactionsByOutcome`") &&
               run(*this, "DROP INDEX `upgradeTransactionsByIncome`");
    });
    if (!itemsDone)
        return false;

    if (!createTable(*this, "classType",
                     "CREATE  TABLE `classType` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , "
                     "`name` TEXT NOT NULL , `imageName` TEXT, `isDefault` INTEGER NOT NULL  "
                     "DEFAULT 0)"))
        return false;
    // Existing rows start with an empty class type; neither of the classes inserted below is
    // assigned to them here.
    for (const char* table : {"income", "outcome", "transaction"}) {
        if (!addColumn(*this, table, "classTypePrimaryKey", "TEXT DEFAULT ''"))
            return false;
    }
    const char* const insertClass =
        "INSERT INTO `classType` (primaryKey, name, imageName, isDefault) VALUES(?, ?, ?, ?)";
    // Personal is inserted with isDefault 1 and Business with 0, so there is exactly one default
    // among the two. Their keys are generated, so they differ from file to file and cannot be
    // referred to by constant.
    if (!run(
            *this, insertClass,
            {BaseObject::generateNewPrimaryKey(), Strings::text("ClassTypeItemPersonal"), "111", 1},
            Write::Insert) ||
        !run(
            *this, insertClass,
            {BaseObject::generateNewPrimaryKey(), Strings::text("ClassTypeItemBusiness"), "112", 0},
            Write::Insert))
        return false;

    // The seed categories are added beside those made from items, without comparing names, so a
    // file may end up with both a used category and a seeded one of the same name.
    return addSeedTree(*this, incomeTree(), 1) && addSeedTree(*this, outcomeTree(), 2);
}

// Inserts one category row and reports whether that worked. The table has to exist, so step 9
// creates it before the first call. An empty parentPrimaryKey makes a top category; default cash
// flow and description are left empty for all rows made here. The key comes from the caller, who
// needs it for children or for moving transactions.
bool DatabaseUpdater::addCategory(const QString& primaryKey, const QString& name,
                                  const QString& imageName, int flowType,
                                  const QString& parentPrimaryKey)
{
    return run(*this,
               "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
               "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) VALUES(?, ?, ?, "
               "?, ?, ?, ?)",
               {primaryKey, name, imageName, flowType, QString(), parentPrimaryKey, QString()},
               Write::Insert);
}

} // namespace dorvask
