/*
 * Looks categories up by name, by composed full name, by the content of another category or by
 * fixed key, and tells whether a category has transactions. Some lookups build the category
 * straight from the row being read; others select only a key and pass through categoryOfLastKey,
 * which loads the object afterwards. Without a store, the queries that walk rows return null, the
 * same answer as for no match. The uncategorized category is the exception: it is assembled in
 * memory, not read.
 */
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

namespace dorvask {

namespace {

// Positions in a SELECT * row, with the primary key at 0. They follow the column order of the
// category table, so inserting a column ahead of them would shift what they read.
constexpr int kNameColumn = 1;
constexpr int kFlowTypeColumn = 3;
constexpr int kDescriptionColumn = 6;

// A top-level category's full name from its row.
QString topLevelFullName(const QString& name, const QString& description)
{
    // Name "Food" with description "weekly" gives "Food (weekly)"; without a description it stays
    // "Food". Passing both to one arg call keeps a "%2" inside the name from being replaced.
    return description.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, description);
}

} // namespace

// An unreadable answer counts as false, so false cannot be told apart from a failed query.
bool CategoryLogic::hasTransaction(const std::shared_ptr<Categories>& category)
{
    if (!category || category->primaryKey().isEmpty())
        return false;
    return askExists("SELECT EXISTS (SELECT 1 FROM `transactions` WHERE `categoryPrimaryKey` = ?1)",
                     category->primaryKey())
        .value_or(false);
}

// The flag is a snapshot of the moment of the call; transactions added or removed later need
// another call.
void CategoryLogic::fillHasTransaction(const std::shared_ptr<Categories>& category)
{
    if (category)
        category->setExistTransaction(hasTransaction(category));
}

// Finds a different category with the given plain name, under the same parent and of the same flow
// type as the one passed in. The description plays no part.
std::shared_ptr<Categories>
CategoryLogic::isCategoryExistsByFullName(const QString& text,
                                          const std::shared_ptr<Categories>& category)
{
    BaseProvider* store = provider();
    if (store == nullptr || !category)
        return nullptr;
    std::shared_ptr<Categories> found;
    (void)forEachRow("SELECT * FROM `category` WHERE IFNULL(`parentPrimaryKey`, '') = ? "
                     "AND `name` = ?",
                     {category->parentCategoryPrimaryKey(), text}, [&](Statement& statement) {
                         // The walk goes on after a match, so later rows are skipped here and the
                         // first match stands.
                         if (found)
                             return;
                         sqlite3_stmt* row = statement.get();
                         const QString key = sqliteColumnString(row, 0, store->database());
                         // Skipping the category's own key lets it keep its name when edited. The
                         // name is compared again as an exact string, whatever the SQL comparison
                         // let through, and an equal name with another flow type is no clash.
                         if (key == category->primaryKey() ||
                             sqliteColumnString(row, kNameColumn, store->database()) != text ||
                             sqliteColumnInt(row, kFlowTypeColumn, store->database()) !=
                                 category->flowType())
                             return;
                         found = asCategory(getObjectWithStatement(statement, true));
                     });
    return found;
}

// The full name is composed rather than stored, so every top-level row is read and compared in
// code. "Food (weekly)" fits both a category named "Food" described as "weekly" and one plainly
// named "Food (weekly)"; the first row read wins.
std::shared_ptr<Categories> CategoryLogic::getCategoryByFullName(const QString& text)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    std::shared_ptr<Categories> found;
    (void)forEachRow("SELECT * FROM `category` WHERE IFNULL(`parentPrimaryKey`, '') = ''", {},
                     [&](Statement& statement) {
                         if (found)
                             return;
                         const QString name =
                             sqliteColumnString(statement.get(), kNameColumn, store->database());
                         const QString description = sqliteColumnString(
                             statement.get(), kDescriptionColumn, store->database());
                         if (topLevelFullName(name, description) == text)
                             found = asCategory(getObjectWithStatement(statement, true));
                     });
    return found;
}

// Searches subcategories as well as top-level categories. When several share the name, the last
// row read wins, and the query sets no order.
std::shared_ptr<Categories> CategoryLogic::getCategoryByName(const QString& name)
{
    return categoryOfLastKey("SELECT `primaryKey` FROM `category` WHERE `name` = ?", {name});
}

// Narrower than the lookup by name alone: only top-level categories count, and a NULL description
// matches an empty one.
std::shared_ptr<Categories> CategoryLogic::getCategoryByName(const QString& name,
                                                             const QString& description)
{
    return categoryOfLastKey("SELECT `primaryKey` FROM `category` WHERE `name` = ? AND "
                             "IFNULL(`description`, '') = ? AND "
                             "IFNULL(`parentPrimaryKey`, '') = '' LIMIT 1",
                             {name, description});
}

// The SQL must select the key as its first column. Each row overwrites the one before, so the last
// key remains, and the object is loaded only after the walk ends.
std::shared_ptr<Categories> CategoryLogic::categoryOfLastKey(const QByteArray& sql,
                                                             const QStringList& values)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    QString key;
    (void)forEachRow(sql, values, [&](Statement& statement) {
        key = sqliteColumnString(statement.get(), 0, store->database());
    });
    return key.isEmpty() ? nullptr : asCategory(getObject(key));
}

// Matches by content instead of key, which finds the stored counterpart of a category whose own
// key differs. For a subcategory the parent's content must match too: "Fuel" under "Car" is not
// "Fuel" under "Boat".
std::shared_ptr<Categories>
CategoryLogic::getCategoryByCategory(const std::shared_ptr<Categories>& category)
{
    BaseProvider* store = provider();
    if (store == nullptr || !category)
        return nullptr;
    // This order must stay that of the placeholders in both queries: name, description, flow type,
    // hidden, image name.
    const auto fields = [](const Categories& c) {
        return QStringList{c.name(), c.description(), QString::number(c.flowType()),
                           QString::number(c.hidden() ? 1 : 0), c.imageName()};
    };
    // Integer columns compare with the bound texts as numbers (their column affinity); texts
    // compare with NULL read as empty.
    QByteArray sql;
    QStringList values = fields(*category);
    if (category->parentCategoryPrimaryKey().isEmpty()) {
        sql = "SELECT `primaryKey` FROM `category` WHERE IFNULL(`name`, '') = ? "
              "AND IFNULL(`description`, '') = ? AND `flowType` = ? AND `hidden` = ? "
              "AND IFNULL(`imageName`, '') = ? AND IFNULL(`parentPrimaryKey`, '') = ''";
    } else {
        // With a parent key but no parent object there is nothing to compare the parent row with,
        // so the answer is no match rather than a match on the child alone.
        const auto parent = category->parentCategory();
        if (!parent)
            return nullptr;
        // The parent's five values follow the child's five, filling the y placeholders after the x
        // ones.
        values += fields(*parent);
        sql = "SELECT x.`primaryKey` FROM `category` x JOIN `category` y "
              "ON x.`parentPrimaryKey` = y.`primaryKey` "
              "WHERE IFNULL(x.`name`, '') = ? AND IFNULL(x.`description`, '') = ? "
              "AND x.`flowType` = ? AND x.`hidden` = ? AND IFNULL(x.`imageName`, '') = ? "
              "AND IFNULL(y.`name`, '') = ? AND IFNULL(y.`description`, '') = ? "
              "AND y.`flowType` = ? AND y.`hidden` = ? AND IFNULL(y.`imageName`, '') = ?";
    }
    return categoryOfLastKey(sql, values);
}

// Found by its fixed key, so renaming the category does not affect the lookup.
std::shared_ptr<Categories> CategoryLogic::getIncomeImportCategory()
{
    return asCategory(getObject(QString(kIncomeImportCategoryKey)));
}

std::shared_ptr<Categories> CategoryLogic::getOutcomeImportCategory()
{
    return asCategory(getObject(QString(kOutcomeImportCategoryKey)));
}

// Each call returns a new object that is not saved here. Any flow type other than kExpense gets
// the TransactionType_1 name and image 135, while the flow type itself is set as passed.
std::shared_ptr<Categories> CategoryLogic::unCategorizedCategory(qint32 flowType)
{
    const bool expense = flowType == Categories::kExpense;
    auto category = std::make_shared<Categories>(BaseObject::blank);
    category->setFlowType(flowType);
    category->setName(Strings::text(expense ? "TransactionType_0" : "TransactionType_1"));
    category->setImageName(expense ? QStringLiteral("134") : QStringLiteral("135"));
    category->setDescription(QString());
    return category;
}

} // namespace dorvask
