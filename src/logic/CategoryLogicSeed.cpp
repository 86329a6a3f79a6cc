/*
 * Builds the starting category tree and writes it into a profile's `category` table, replacing
 * whatever rows are there. A constant table is turned into Categories objects, with parents
 * resolved from name keys to primary keys, and fillNewDatabase() then stores those objects, their
 * journal records and two hidden import categories in one transaction. Objects and lists held in
 * memory are dropped only after the commit, so a failed run does not touch them. The row order of
 * the constant table matters, because position alone decides whether a row is income or expense.
 */
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <iterator>

namespace dorvask {

namespace {

// One row of the built-in tree, kept as plain C strings so that the table can be constexpr;
// QString objects are made from them only when the tree is built.
struct SeedCategory
{
    // Passed to Strings::text() for the stored name, and also the handle by which child rows find
    // their parent. Child rows may share one, but if two top-level rows did, the later one could
    // not be reached as a parent.
    const char* nameKey;
    // Becomes the row's primary key in `category` and the `itemId` of its journal record.
    const char* key;
    // Stored as text, digits and all. Rows may share one, as "107" does for "CategoryOutcome_1"
    // and its five children.
    const char* imageName;
    // The name key of the top-level row it belongs under; null for a top-level row.
    const char* parentNameKey;
};

// Every device makes the same tree under the same keys, so their journals meet on them; the
// keys never change. Each row's icon number names a picture of what the row's name says.
constexpr SeedCategory kDefaultTree[] = {
    {"CategoryIncome_1", "8472230c-8a69-4732-9509-e4d82c4f00e0", "112", nullptr},
    {"CategoryIncome_2", "e2c43930-592e-48cc-8ad5-b647e3124b99", "104", nullptr},
    {"CategoryIncome_3", "7f051997-6712-4c5a-b25d-c478cca40da0", "101", nullptr},
    {"CategoryIncome_4", "8d4b5e4c-863d-428d-9b93-5a5ad8888840", "103", nullptr},
    {"CategoryIncome_5", "ed310b32-9831-4f8a-8257-a9476f74e0b2", "113", nullptr},
    {"CategoryIncome_6", "b96b50bd-d4da-47ac-a20f-c6b28c9ed81a", "124", nullptr},
    {"CategoryIncome_7", "e0e6467c-7f0e-45ad-9cd3-1ec872736bf6", "111", nullptr},
    {"CategoryIncome_8", "43749a27-9d6f-4ed7-908d-70d47644f0b0", "135", nullptr},
    {"CategoryOutcome_1", "42ef44c1-41e6-40ff-aa0d-03d87da641f3", "107", nullptr},
    {"CategoryOutcome_1_1", "94c063a6-c762-4192-b218-1c55955339c7", "107", "CategoryOutcome_1"},
    {"CategoryOutcome_1_2", "e8af08e7-7d03-4459-b976-123a46e8f5c8", "107", "CategoryOutcome_1"},
    {"CategoryOutcome_1_3", "32804dc7-d1f5-40a3-9ffc-6483be03730d", "107", "CategoryOutcome_1"},
    {"CategoryOutcome_1_4", "f3e18ba8-36c1-49ce-b2d8-47196a0fcfe9", "107", "CategoryOutcome_1"},
    {"CategoryOutcome_1_5", "20230292-2cde-408f-83ae-5c651be9b22f", "107", "CategoryOutcome_1"},
    {"CategoryOutcome_2", "291a1a3a-56e8-4a90-800f-0a6cb1d87c1b", "128", nullptr},
    {"CategoryOutcome_2_1", "6cba341c-d28d-4fcd-b908-c42e221efac5", "119", "CategoryOutcome_2"},
    {"CategoryOutcome_2_2", "a1fb4beb-4737-467f-8c14-129bd3e48d8c", "115", "CategoryOutcome_2"},
    {"CategoryOutcome_2_3", "dcd420a9-9a5e-4f35-9ea0-275dcd960665", "128", "CategoryOutcome_2"},
    {"CategoryOutcome_3", "ff138c89-f687-4153-b8c0-d56643dce9b2", "129", nullptr},
    {"CategoryOutcome_3_1", "5f8cca7e-6201-4bbb-9981-11af8eb5741c", "129", "CategoryOutcome_3"},
    {"CategoryOutcome_3_2", "e3619ecb-bd49-4f0c-99da-3c2cc35720c1", "129", "CategoryOutcome_3"},
    {"CategoryOutcome_3_3", "7b0abbd3-83c0-4ad6-b25c-aa9395cc629e", "115", "CategoryOutcome_3"},
    {"CategoryOutcome_3_4", "2146a9a8-91bc-4d92-bf10-85fd9b98b0ec", "132", "CategoryOutcome_3"},
    {"CategoryOutcome_4", "93515794-4d93-4f6a-b40b-c1a54ca608cb", "130", nullptr},
    {"CategoryOutcome_4_1", "994fb709-3502-4029-afed-7ee5f24d9eed", "140", "CategoryOutcome_4"},
    {"CategoryOutcome_4_2", "34f7673e-0cf3-4788-b5e0-d94dcc531159", "131", "CategoryOutcome_4"},
    {"CategoryOutcome_4_3", "8088b1e3-6681-45fe-a7fe-d0c6b813ab2b", "108", "CategoryOutcome_4"},
    {"CategoryOutcome_4_4", "25c70135-56ab-41ff-b9c2-53a392d9edfd", "138", "CategoryOutcome_4"},
    {"CategoryOutcome_5", "533c5738-7a4c-4f35-a976-5fcc7d360f9f", "127", nullptr},
    {"CategoryOutcome_6", "8885574c-2596-44f5-b743-0a14f37e1b3d", "125", nullptr},
    {"CategoryOutcome_6_1", "1980b488-be4f-4ba7-8730-5bcb1f5c403e", "126", "CategoryOutcome_6"},
    {"CategoryOutcome_6_2", "9b4f4e04-1c27-4482-845b-0fda0b3b3983", "125", "CategoryOutcome_6"},
    {"CategoryOutcome_7", "97c611a3-6dc0-43cd-9d78-9055ecb9c9b2", "106", nullptr},
    {"CategoryOutcome_7_1", "b25bf762-cf74-4bb5-acf5-a35e05c5bef4", "105", "CategoryOutcome_7"},
    {"CategoryOutcome_7_2", "05ad7ac5-66b7-46e4-ba21-ad25caf53993", "105", "CategoryOutcome_7"},
    {"CategoryOutcome_7_3", "18dd8160-1dd0-4d70-b08a-0b938099c82f", "138", "CategoryOutcome_7"},
    {"CategoryOutcome_7_4", "d3f4e564-b005-42c7-825a-8a6ca4d7a98e", "106", "CategoryOutcome_7"},
    {"CategoryOutcome_8", "468de3f6-c351-4a8e-ac21-38a3954f521c", "109", nullptr},
    {"CategoryOutcome_8_1", "cf60f7fd-cdbf-4f19-b03c-ee2c923235a8", "109", "CategoryOutcome_8"},
    {"CategoryOutcome_8_2", "99d3cd19-649d-401e-8fcb-6a65f2b73b4c", "117", "CategoryOutcome_8"},
    {"CategoryOutcome_8_3", "8d948d40-7525-44fa-96f6-872bba4d8eb7", "109", "CategoryOutcome_8"},
    {"CategoryOutcome_9", "988de288-d6e5-4c11-a35a-2ea1b34e8d0c", "116", nullptr},
    {"CategoryOutcome_9_1", "ffa613c6-1efb-48b3-8c7b-90d8a5d4d414", "121", "CategoryOutcome_9"},
    {"CategoryOutcome_9_2", "09852e88-9195-48a1-ab79-8c4938738535", "133", "CategoryOutcome_9"},
    {"CategoryOutcome_9_3", "53da38af-9fbb-4bd0-991b-04fc3ccdf224", "120", "CategoryOutcome_9"},
    {"CategoryOutcome_9_4", "b5c3e4ab-2939-4a49-bc8b-465566706156", "114", "CategoryOutcome_9"},
    {"CategoryOutcome_9_5", "60dc2ed6-bb36-4878-8279-ceb5169b6794", "118", "CategoryOutcome_9"},
    {"CategoryOutcome_9_6", "cfa7d998-1e3e-4394-8d94-04a252478911", "123", "CategoryOutcome_9"},
    {"CategoryOutcome_9_7", "6c4f761d-cdb2-4e9d-a8f9-8575fca3e5b8", "113", "CategoryOutcome_9"},
    {"CategoryOutcome_9_8", "a71157f2-b185-416a-b007-d81af48665af", "117", "CategoryOutcome_9"},
    {"CategoryOutcome_9_9", "868e9d75-9efa-45d2-80ff-31612d7c4553", "122", "CategoryOutcome_9"},
    {"CategoryOutcome_9_10", "2a858dcf-496e-4a3b-8cb1-ce59f0964586", "116", "CategoryOutcome_9"},
    {"CategoryOutcome_10", "3b824b3d-bcd6-461b-8891-2665c6354b35", "102", nullptr},
    {"CategoryOutcome_10_1", "d08a4d0e-b38c-43c2-bf13-7f42655d8b6c", "102", "CategoryOutcome_10"},
    {"CategoryOutcome_10_2", "b5258c36-215d-4e21-9aa8-16494cbd59bb", "102", "CategoryOutcome_10"},
    {"CategoryOutcome_10_3", "351acb9b-9a59-4f97-981f-d7197b33b90f", "103", "CategoryOutcome_10"},
    {"CategoryOutcome_11", "fafb9028-2f03-4312-9041-d6db75c36ee9", "124", nullptr},
    {"CategoryOutcome_11_1", "e7457a57-aefd-4d73-bc6b-dc992e29c58a", "124", "CategoryOutcome_11"},
    {"CategoryOutcome_11_2", "7200dc83-7b82-4ab0-8032-769835e568cd", "124", "CategoryOutcome_11"},
    {"CategoryOutcome_12", "c60fd86b-3b9c-4b58-aa5a-4737f74959f6", "139", nullptr},
    {"CategoryOutcome_12_1", "decce361-386a-4bc4-99e7-4617755c1804", "139", "CategoryOutcome_12"},
    {"CategoryOutcome_12_2", "30d6272d-35af-4841-81a7-0c5d2f95471a", "110", "CategoryOutcome_12"},
    // Shares its name with the row under "CategoryOutcome_11"; devices already hold it so.
    {"CategoryOutcome_11_2", "150b8831-db0f-43fd-83fc-253cdee58f84", "139", "CategoryOutcome_12"},
    {"CategoryOutcome_13", "874028bc-3870-4ecf-9a7b-5f9dd4def0dc", "134", nullptr},
};

// The first rows are the income categories.
constexpr int kIncomeRowCount = 8;

// A hidden category added beside the tree. It carries its own flow type, since the position rule
// that serves kDefaultTree does not reach these rows.
struct ImportCategory
{
    QLatin1String key;
    const char* nameKey;
    qint32 flowType;
};

// Turns a row's parent name key into the parent's primary key by scanning the table. For
// "CategoryOutcome_1_1" the parent name is "CategoryOutcome_1", which gives the key starting
// "42ef44c1". Whole names are compared, so "CategoryOutcome_1" does not match
// "CategoryOutcome_10".
QString parentKeyOf(const SeedCategory& row)
{
    if (row.parentNameKey == nullptr)
        return QString();
    for (const SeedCategory& candidate : kDefaultTree) {
        // Only top-level rows qualify, which keeps the tree two levels deep. It also keeps
        // "CategoryOutcome_11_2", the name shared by two child rows, from being taken for a
        // parent.
        if (candidate.parentNameKey == nullptr &&
            qstrcmp(candidate.nameKey, row.parentNameKey) == 0)
            return QString::fromLatin1(candidate.key);
    }
    // A name that matches no top-level row gives the same empty key as having no parent, so a
    // misspelt parent name in the table would put its row at the top level without any error.
    return QString();
}

} // namespace

// Fills a category in memory only; nothing is stored until a caller writes it. An empty
// parentPrimaryKey means a top-level category, and no parent object is set then.
std::shared_ptr<Categories> CategoryLogic::newCategory(const QString& key, const QString& name,
                                                       const QString& imageName, qint32 flowType,
                                                       const QString& parentPrimaryKey)
{
    auto category = std::make_shared<Categories>();
    category->setPrimaryKey(key);
    category->setName(name);
    category->setImageName(imageName);
    category->setFlowType(flowType);
    if (!parentPrimaryKey.isEmpty()) {
        // This parent is a blank object with only its key set, not the full category, so its name,
        // image and flow type must not be relied on through the child. The key is all that
        // fillNewDatabase() needs to link the rows.
        auto parent = std::make_shared<Categories>(BaseObject::blank);
        parent->setPrimaryKey(parentPrimaryKey);
        category->setParentCategory(std::move(parent));
    }
    return category;
}

// Converts the table, in order, into new Categories objects without touching the database. Every
// parent stands before its children in the table, so it does in the list and in the later inserts
// too.
CategoryLogic::CategoryList CategoryLogic::defaultCategoryArray()
{
    CategoryList tree;
    tree.reserve(qsizetype(std::size(kDefaultTree)));
    for (qsizetype index = 0; index < qsizetype(std::size(kDefaultTree)); ++index) {
        const SeedCategory& row = kDefaultTree[index];
        // Position decides the flow type: index 7, "CategoryIncome_8", is below kIncomeRowCount
        // and becomes kIncome, while index 8, "CategoryOutcome_1", becomes kExpense. An income row
        // added to the table must go among the first rows and raise that count with it.
        tree.append(
            newCategory(QString::fromLatin1(row.key), Strings::text(row.nameKey),
                        QString::fromLatin1(row.imageName),
                        index < kIncomeRowCount ? Categories::kIncome : Categories::kExpense,
                        parentKeyOf(row)));
    }
    return tree;
}

// Replaces all rows of `category`, and returns true only when the transaction has committed.
// Categories the user made are deleted with the rest, so calling it on a profile in use loses
// them.
bool CategoryLogic::fillNewDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    const ImportCategory importCategories[] = {
        {kIncomeImportCategoryKey, "CategoryIncomeImport", Categories::kIncome},
        {kOutcomeImportCategoryKey, "CategoryOutcomeImport", Categories::kExpense},
    };
    // Built before the transaction opens, so the parent searches and object building do not
    // lengthen it.
    const CategoryList tree = defaultCategoryArray();
    // The keys must be read before the DELETE; afterwards nothing would tell which objects in
    // memory belonged to the old rows.
    QStringList previousKeys;
    (void)forEachRow("SELECT `primaryKey` FROM `category`", {}, [&](Statement& statement) {
        previousKeys.append(sqliteColumnString(statement.get(), 0, store->database()));
    });

    const bool stored = guarded("fillNewDatabase", false, [&] {
        // All writes share this transaction, and each failed step returns before commit(), so the
        // deletion is not committed without the full new set.
        ProviderTransaction transaction(*store);
        if (!transaction || !execute("DELETE FROM `category`", {}, BaseProvider::WriteKind::Delete))
            return false;
        for (const auto& category : tree) {
            // Seven columns but five placeholders: the values must stay in the order key, name,
            // image, flow type, parent key. The flow type is turned into text because it travels
            // in the same list as the strings. `hidden` is not named, so it takes its column
            // default.
            if (!execute("INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                         "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) "
                         "VALUES (?, ?, ?, ?, '', ?, '')",
                         {category->primaryKey(), category->name(), category->imageName(),
                          QString::number(category->flowType()),
                          category->parentCategoryPrimaryKey()},
                         BaseProvider::WriteKind::Insert))
                return false;
            // Dated at the earliest moment, so any synchronised version of the row wins. A
            // record the journal already holds for the key stays as it is.
            if (!execute("INSERT OR IGNORE INTO `sync` (`itemId`, `tableName`, `action`, "
                         "`systemDate`, `syncCount`) VALUES (?, 'category', 1, 1.0, 0)",
                         {category->primaryKey()}, BaseProvider::WriteKind::Insert))
                return false;
        }
        // Hidden and not journaled: every device makes them itself.
        for (const ImportCategory& import : importCategories) {
            // Three placeholders among eight columns: key, name and flow type. The image and the
            // parent key are empty strings, so these rows have no picture and belong under no
            // other category.
            if (!execute("INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                         "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, "
                         "`hidden`) VALUES (?, ?, '', ?, '', '', '', 1)",
                         {QString(import.key), Strings::text(import.nameKey),
                          QString::number(import.flowType)},
                         BaseProvider::WriteKind::Insert))
                return false;
        }
        return transaction.commit();
    });
    // Leaves before the cleanup below, because objects in memory may be dropped only once their
    // rows have really gone.
    if (!stored) {
        logMessage(QStringLiteral("The categories of the new profile were not written"));
        store->showDatabaseErrorAlertOnce();
        return false;
    }

    // What memory held belongs to the rows that went.
    for (const QString& key : std::as_const(previousKeys)) {
        // The type check spares an object of another kind held under the same key. Default keys
        // are dropped too when the old table had them, so an object with a former name or image
        // does not outlive its replaced row.
        if (asCategory(store->getObject(key)))
            store->removeObjectForKey(key);
    }
    // Runs even when the old table was empty, because lists kept from before the fill would lack
    // the new rows.
    clearArrays();
    return true;
}

} // namespace dorvask
