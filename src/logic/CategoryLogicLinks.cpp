/*
 * Reads and rewrites the links between a balance and its income and outcome categories, kept in
 * two tables of the same shape. The four balance methods differ only in the SQL they pass on.
 * linkedCategories turns a balance key into loaded categories, and replaceLinks swaps the whole
 * stored set for a new one. The categories' own rows are not written here.
 */
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <algorithm>

namespace dorvask {

// Links are the account's own choice on this device and are not journaled.

CategoryLogic::CategoryList
CategoryLogic::getIncomeCategoryArrayForBalance(const QString& balanceKey)
{
    return linkedCategories("SELECT `categoryPrimaryKey` FROM `balanceIncomeCategory` "
                            "WHERE `balanceItemPrimaryKey` = ?",
                            balanceKey);
}

CategoryLogic::CategoryList
CategoryLogic::getOutcomeCategoryArrayForBalance(const QString& balanceKey)
{
    return linkedCategories("SELECT `categoryPrimaryKey` FROM `balanceOutcomeCategory` "
                            "WHERE `balanceItemPrimaryKey` = ?",
                            balanceKey);
}

bool CategoryLogic::editIncomeCategoryArrayForBalance(const QString& balanceKey,
                                                      const CategoryList& categories)
{
    return replaceLinks("DELETE FROM `balanceIncomeCategory` WHERE `balanceItemPrimaryKey` = ?",
                        "INSERT INTO `balanceIncomeCategory` (`balanceItemPrimaryKey`, "
                        "`categoryPrimaryKey`) VALUES (?, ?)",
                        balanceKey, categories);
}

bool CategoryLogic::editOutcomeCategoryArrayForBalance(const QString& balanceKey,
                                                       const CategoryList& categories)
{
    return replaceLinks("DELETE FROM `balanceOutcomeCategory` WHERE `balanceItemPrimaryKey` = ?",
                        "INSERT INTO `balanceOutcomeCategory` (`balanceItemPrimaryKey`, "
                        "`categoryPrimaryKey`) VALUES (?, ?)",
                        balanceKey, categories);
}

// The result of the row walk is discarded, so a failed read looks to the caller like fewer links
// or none, just as a missing store or an empty key gives an empty list.
CategoryLogic::CategoryList CategoryLogic::linkedCategories(const char* sql,
                                                            const QString& balanceKey)
{
    BaseProvider* store = provider();
    if (store == nullptr || balanceKey.isEmpty())
        return {};
    // Keys are gathered first, so getObject runs only after the link query has been walked to its
    // end.
    QStringList keys;
    (void)forEachRow(sql, {balanceKey}, [&](Statement& statement) {
        keys.append(sqliteColumnString(statement.get(), 0, store->database()));
    });
    CategoryList linked;
    for (const QString& key : std::as_const(keys)) {
        // A link outlives a category erased on another device; it is simply not shown.
        if (auto category = asCategory(getObject(key)); category && !linked.contains(category))
            linked.append(std::move(category));
    }
    // The query has no order of its own; names give one, and the stable sort leaves equal names in
    // the order their rows were read.
    std::stable_sort(linked.begin(), linked.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
    return linked;
}

// The given list becomes the full set, not an addition: with A and B stored, passing B and C
// leaves B and C, and an empty list clears the links.
bool CategoryLogic::replaceLinks(const char* deleteSql, const char* insertSql,
                                 const QString& balanceKey, const CategoryList& categories)
{
    if (balanceKey.isEmpty())
        return false;
    // Delete and inserts share one writeTree call, so a failed insert makes the whole replacement
    // report failure. No category object changes, hence nothing is added to Touched.
    return writeTree("replaceLinks", [&](Touched&) {
        if (!execute(deleteSql, {balanceKey}, BaseProvider::WriteKind::Delete))
            return false;
        // Duplicates are caught by key, not by pointer: A, null, B, A inserts A and B once each.
        QStringList written;
        for (const auto& category : categories) {
            if (!category || category->primaryKey().isEmpty() ||
                written.contains(category->primaryKey()))
                continue;
            written.append(category->primaryKey());
            if (!execute(insertSql, {balanceKey, category->primaryKey()},
                         BaseProvider::WriteKind::Insert))
                return false;
        }
        return true;
    });
}

} // namespace dorvask
