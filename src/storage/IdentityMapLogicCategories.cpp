/*
 * Lists a category's visible children in two passes: the child keys are read from the database
 * first, then each key is resolved to an object through the provider. The result is sorted by
 * name, and each child is given its parent's key.
 */
#include "model/Categories.h"
#include "storage/BaseProvider.h"
#include "storage/IdentityMapLogic.h"
#include "storage/SqliteFunctions.h"

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

QList<std::shared_ptr<Categories>>
IdentityMapLogic::arrayChildCategory(const std::shared_ptr<Categories>& category)
{
    BaseProvider* provider = m_provider.load();
    if (provider == nullptr || !category || category->primaryKey().isEmpty())
        return {};
    const QString parentKey = category->primaryKey();

    // Keys are collected first so that the statement is gone, at the end of the inner block,
    // before any object is looked up.
    QStringList childKeys;
    {
        Statement statement =
            provider->prepareStatement("SELECT `primaryKey` FROM `category` WHERE "
                                       "`parentPrimaryKey` = ?");
        if (!statement)
            return {};
        sqliteBindString(statement.get(), 1, parentKey);
        while (provider->sqlite3_step(statement) == SQLITE_ROW)
            childKeys.append(sqliteColumnString(statement.get(), 0, provider->database()));
    }

    // Only children someone already loaded are answered: rows are not read into objects here.
    QList<std::shared_ptr<Categories>> children;
    for (const QString& key : std::as_const(childKeys)) {
        auto child = std::dynamic_pointer_cast<Categories>(provider->getObject(key));
        // The cast gives null both for a key without an object and for an object of another class.
        // Comparing with category keeps out a row that names itself as its own parent.
        if (!child || child == category || child->hidden())
            continue;
        children.append(std::move(child));
    }
    // Names compare by character code, so "Zoo" comes before "apple"; equal names keep the order
    // in which the rows were read.
    std::stable_sort(children.begin(), children.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
    // Each child finds this category again by key when it asks for its parent.
    for (const auto& child : std::as_const(children))
        child->setParentCategoryPrimaryKey(parentKey);
    return children;
}

std::shared_ptr<PlanItem>
IdentityMapLogic::firstPlanItemForCategory(const std::shared_ptr<Categories>& /*category*/)
{
    return nullptr;
}

} // namespace dorvask
