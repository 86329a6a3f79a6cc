#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/SyncLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <algorithm>
#include <iterator>

namespace dorvask {

namespace {

bool hasKey(const CategoryLogic::CategoryList& list, const QString& key)
{
    return std::any_of(list.cbegin(), list.cend(), [&key](const std::shared_ptr<Categories>& c) {
        return c && c->primaryKey() == key;
    });
}

} // namespace

// Changes

bool CategoryLogic::addObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto category = asCategory(object);
    if (!category || category->primaryKey().isEmpty())
        return false;
    ownCategory(*category);
    return writeTree("addObject", [&](Touched& touched) {
        touched.add(category);
        const auto parent = parentOf(category);
        touched.add(parent);
        if (!BaseSyncLogic::addObject(category, false, syncFromICloud, false, sendICloud))
            return false;
        // Split before journaling: the record must carry the tree as it ends up.
        if (!splitIfCarriesAmounts(category, touched) ||
            (parent && !splitIfCarriesAmounts(parent, touched)))
            return false;
        QList<SyncPtr> toSend;
        if (editSync && !editSyncForObject(category, Sync::Add, syncFromICloud, sendICloud, toSend))
            return false;
        announce(toSend, perform);
        return true;
    });
}

bool CategoryLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                               const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto category = asCategory(object);
    if (!category || category->primaryKey().isEmpty())
        return false;
    ownCategory(*category);
    return writeTree("editObject", [&](Touched& touched) {
        touched.add(category);
        touched.add(parentOf(category));
        if (!BaseSyncLogic::editObject(category, false, syncFromICloud, false, sendICloud))
            return false;
        if (!splitIfCarriesAmounts(category, touched) ||
            !checkMoveHideSubcategories(category, touched))
            return false;
        const auto parent = parentOf(category);
        touched.add(parent);
        if (parent && !splitIfCarriesAmounts(parent, touched))
            return false;
        QList<SyncPtr> toSend;
        if (editSync &&
            !editSyncForObject(category, Sync::Edit, syncFromICloud, sendICloud, toSend))
            return false;
        announce(toSend, perform);
        return true;
    });
}

bool CategoryLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                 const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto category = asCategory(object);
    if (!category)
        return false;
    const auto parent = parentOf(category);
    // An erased category never has plan lines to delete with it: the use check, inside the
    // delete's transaction, found none.
    if (!ReferenceSyncLogic::deleteObject(category, editSync, syncFromICloud, perform, sendICloud))
        return false;
    if (parent && !rowExists(category->primaryKey()))
        parent->removeCategory(category);
    return true;
}

// Journal

bool CategoryLogic::editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                      const SyncPtr& syncFromICloud, bool sendICloud,
                                      QList<SyncPtr>& toSend)
{
    const auto category = asCategory(object);
    if (!category || syncFromICloud)
        return BaseSyncLogic::editSyncForObject(object, action, syncFromICloud, sendICloud, toSend);
    fillSync(nullptr, category);
    if (action == Sync::Delete)
        return BaseSyncLogic::editSyncForObject(category, action, nullptr, sendICloud, toSend);
    // Other devices take a family as a whole: the parent goes out, carrying its subcategories.
    if (const auto parent = parentOf(category))
        return BaseSyncLogic::editSyncForObject(category, action, nullptr, false, toSend) &&
               BaseSyncLogic::editSyncForObject(parent, Sync::Edit, nullptr, sendICloud, toSend);
    return BaseSyncLogic::editSyncForObject(category, action, nullptr, sendICloud, toSend);
}

void CategoryLogic::fillSync(const SyncPtr& sync, const std::shared_ptr<Categories>& category)
{
    if (!category)
        return;
    const QDateTime now = Clock::now();
    category->setExistTransaction(hasTransaction(category));
    category->setDateLastChange(now);
    if (sync && sync->action() == Sync::Delete)
        return;

    SyncLogic* journal = syncLogic();
    const auto stamp = [&](const std::shared_ptr<Categories>& member) {
        const SyncPtr record =
            journal != nullptr ? journal->getSync(member->primaryKey()) : nullptr;
        member->setDateLastChange(record && record->systemDate().isValid() ? record->systemDate()
                                                                           : now);
        member->setExistTransaction(hasTransaction(member));
    };
    for (const auto& child : childrenOf(category))
        stamp(child);
    if (const auto parent = parentOf(category)) {
        stamp(parent);
        for (const auto& sibling : childrenOf(parent)) {
            if (sibling->primaryKey() != category->primaryKey())
                stamp(sibling);
        }
    }
}

// Tree rules

bool CategoryLogic::checkForGeneralCategory(const std::shared_ptr<Categories>& category)
{
    return writeTree("checkForGeneralCategory",
                     [&](Touched& touched) { return splitIfCarriesAmounts(category, touched); });
}

bool CategoryLogic::splitIfCarriesAmounts(const std::shared_ptr<Categories>& category,
                                          Touched& touched)
{
    if (!category || category->primaryKey().isEmpty())
        return true;
    const QString key = category->primaryKey();
    // Unreadable answers leave the tree as it is: not splitting loses nothing.
    if (!askExists("SELECT EXISTS (SELECT 1 FROM `category` WHERE `parentPrimaryKey` = ?1 "
                   "AND `parentPrimaryKey` <> '')",
                   key)
             .value_or(false))
        return true;
    if (!askExists("SELECT EXISTS (SELECT 1 FROM `planItem` WHERE `parentPrimaryKey` = ?1)", key)
             .value_or(false) &&
        !hasTransaction(category))
        return true;

    // The new parent takes the category's place and name; the category keeps its key, so its
    // transactions and plan lines stay where they are, now under a leaf.
    auto general = std::make_shared<Categories>();
    general->setName(category->name());
    general->setImageName(category->imageName());
    general->setFlowType(category->flowType());
    general->setDefaultCashFlow(category->defaultCashFlow());
    general->setDescription(category->description());
    general->setHidden(category->hidden());
    general->setCurrency(category->storedCurrency());
    general->setCheckForGeneralCategory(key);

    // From the rows: a subcategory added or moved here without passing through this
    // category's loaded list must follow its row to the new parent too.
    const CategoryList formerChildren = arrayChildCategory(category);
    const std::shared_ptr<Categories> hiddenChild = category->hiddenItem();
    touched.add(category);
    touched.add(general);
    for (const auto& child : formerChildren)
        touched.add(child);
    touched.add(hiddenChild);

    const QString generalName = Strings::text("GeneralCurrencyGroupTitle");
    if (!execute("UPDATE `category` SET `parentPrimaryKey` = ?1 WHERE `parentPrimaryKey` = ?2",
                 {general->primaryKey(), key}, BaseProvider::WriteKind::Update) ||
        !execute("UPDATE `category` SET `name` = ?1, `parentPrimaryKey` = ?2 "
                 "WHERE `primaryKey` = ?3",
                 {generalName, general->primaryKey(), key}, BaseProvider::WriteKind::Update))
        return false;

    category->setName(generalName);
    category->setParentCategory(general);
    for (const auto& child : formerChildren) {
        child->setParentCategory(general);
        checkContainsObject(child);
    }
    CategoryList generalChildren = formerChildren;
    generalChildren.append(category);
    std::stable_sort(generalChildren.begin(), generalChildren.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
    general->setCategoryArray(generalChildren);
    if (hiddenChild) {
        hiddenChild->setParentCategory(general);
        general->setHiddenItem(hiddenChild);
        category->setHiddenItem(nullptr);
    }
    category->setCategoryArray(CategoryList());
    checkContainsObject(category);

    if (!addObject(general, false, nullptr, false, false))
        return false;
    // The old top-level entry must not come back from the cloud while the new parent travels.
    if (BaseProvider* store = provider()) {
        store->afterCommit([this, key] {
            if (SyncLogic* journal = syncLogic())
                journal->removeFromiCloudNowNonParentCategory(key);
        });
    }
    return true;
}

bool CategoryLogic::checkMoveHideSubcategories(const std::shared_ptr<Categories>& category,
                                               Touched& touched)
{
    const auto parent = parentOf(category);
    if (!parent)
        return true;
    // A category that became a subcategory cannot keep subcategories of its own; its deleted
    // ones, which nobody sees, move up beside it.
    for (const auto& child : childrenOf(category)) {
        if (!child->isDeleted())
            continue;
        touched.add(child);
        child->setParentCategory(parent);
        if (!editObject(child, true, nullptr, false, false))
            return false;
        category->removeCategory(child);
        parent->removeCategory(child);
        parent->addCategory(child);
    }
    return true;
}

// Editors

CategoryEditorValues CategoryEditorValues::of(const Categories& category)
{
    CategoryEditorValues values;
    values.name = category.name();
    values.imageName = category.imageName();
    values.flowType = category.flowType();
    values.defaultCashFlow = category.defaultCashFlow();
    values.parentCategory = category.parentCategory();
    values.description = category.description();
    values.currency = category.storedCurrency();
    return values;
}

bool CategoryLogic::hasSiblingNamed(const QString& name, const QString& parentKey, qint32 flowType,
                                    const QString& exceptKey)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    bool found = false;
    // An unreadable answer lets the save go on: its own write then fails and tells the user.
    (void)forEachRow("SELECT count(*) FROM `category` WHERE IFNULL(`parentPrimaryKey`, '') = ?1 "
                     "AND `name` = ?2 AND `flowType` = ?3 AND `primaryKey` <> ?4",
                     {parentKey, name, QString::number(flowType), exceptKey},
                     [&](Statement& statement) {
                         found = sqliteColumnInt(statement.get(), 0, store->database()) > 0;
                     });
    return found;
}

CategoryLogic::SaveResult CategoryLogic::saveCategory(const std::shared_ptr<Categories>& category,
                                                      const CategoryEditorValues& values,
                                                      bool isEditing,
                                                      OtherFlowChildren otherFlowChildren)
{
    if (!category)
        return SaveResult::Refused;
    if (values.name.isEmpty()) {
        showAlert("ErrorEmptyGuideItem");
        return SaveResult::Refused;
    }
    const std::shared_ptr<Categories>& parent = values.parentCategory;
    const QString parentKey = parent ? parent->primaryKey() : QString();
    // Siblings are told apart by their plain names; the description is only a note.
    if (hasSiblingNamed(values.name, parentKey, values.flowType, category->primaryKey())) {
        showAlert("ErrorRepeatGuideItem");
        return SaveResult::Refused;
    }
    const CategoryList children = isEditing ? childrenOf(category) : CategoryList();
    const bool hasLiveChildren =
        std::any_of(children.cbegin(), children.cend(),
                    [](const std::shared_ptr<Categories>& child) { return !child->isDeleted(); });
    // Two levels at most: the parent must be top-level, and a category with live
    // subcategories cannot go under another.
    if (parent && (!parent->parentCategoryPrimaryKey().isEmpty() ||
                   parentKey == category->primaryKey() || hasLiveChildren)) {
        showAlert("DontSelectCurrentParentCategoryMessage");
        return SaveResult::Refused;
    }
    if (parent && parent->flowType() != values.flowType && parent->flowType() != 0) {
        showAlert("CategoryParentNotComplite");
        return SaveResult::Refused;
    }
    CategoryList otherFlow;
    if (!parent && values.flowType != 0) {
        std::copy_if(children.cbegin(), children.cend(), std::back_inserter(otherFlow),
                     [&values](const std::shared_ptr<Categories>& child) {
                         return child->flowType() != values.flowType;
                     });
    }
    if (!otherFlow.isEmpty() && otherFlowChildren == OtherFlowChildren::Ask)
        return SaveResult::ChildOfOtherFlow;

    const std::shared_ptr<Categories> formerParent = isEditing ? parentOf(category) : nullptr;
    const CategoryEditorValues before = CategoryEditorValues::of(*category);
    const bool saved = writeTree("saveCategory", [&](Touched& touched) {
        touched.add(category);
        touched.add(formerParent);
        touched.add(parent);
        for (const auto& child : otherFlow) {
            touched.add(child);
            child->setFlowType(values.flowType);
            if (!editObject(child))
                return false;
        }
        // The row and the journal record are written from the category itself, so it takes
        // the values here, under the write lock: a failure reads it back from its row.
        category->setName(values.name);
        category->setImageName(values.imageName);
        category->setFlowType(values.flowType);
        category->setDefaultCashFlow(values.defaultCashFlow);
        category->setParentCategory(parent);
        category->setDescription(values.description);
        category->setCurrency(values.currency);
        if (!(isEditing ? editObject(category) : addObject(category)))
            return false;
        // Observers are told, and the family is sent, as the transaction commits: the parents'
        // lists must show the move by then. Should the commit fail, both lists are read again
        // from the rows. A split of the new parent may have put the category under another
        // one; it is listed where its row now says.
        const std::shared_ptr<Categories> now = parentOf(category);
        touched.add(now);
        if (formerParent && (!now || formerParent->primaryKey() != now->primaryKey()))
            formerParent->removeCategory(category);
        if (now) {
            now->removeCategory(category);
            now->addCategory(category);
        }
        return true;
    });
    if (!saved) {
        // A new category has no row to be read back from; it stays the editor's, as it was.
        if (!isEditing) {
            category->setName(before.name);
            category->setImageName(before.imageName);
            category->setFlowType(before.flowType);
            category->setDefaultCashFlow(before.defaultCashFlow);
            category->setParentCategory(before.parentCategory);
            category->setDescription(before.description);
            category->setCurrency(before.currency);
        }
        return SaveResult::Refused;
    }
    return SaveResult::Saved;
}

bool CategoryLogic::saveItem(const std::shared_ptr<Categories>& category, const QString& name,
                             const QString& description, const QString& imageName,
                             const std::shared_ptr<Categories>& parentCategory,
                             const std::shared_ptr<Currency>& currency,
                             const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing)
{
    if (!category)
        return false;
    if (name.isEmpty()) {
        showAlert("ErrorEmptyGuideItem");
        return false;
    }
    if (isCategoryExistsByFullName(name, category)) {
        showAlert("ErrorRepeatGuideItem");
        return false;
    }
    // The same two-level rule as the full editor: a category under itself or under a
    // subcategory would drop out of every list.
    if (parentCategory) {
        const CategoryList children = isEditing ? childrenOf(category) : CategoryList();
        const bool hasLiveChildren = std::any_of(
            children.cbegin(), children.cend(),
            [](const std::shared_ptr<Categories>& child) { return !child->isDeleted(); });
        if (!parentCategory->parentCategoryPrimaryKey().isEmpty() ||
            parentCategory->primaryKey() == category->primaryKey() || hasLiveChildren) {
            showAlert("DontSelectCurrentParentCategoryMessage");
            return false;
        }
    }
    category->setName(name);
    category->setDescription(description);
    category->setImageName(imageName);
    const auto previousParent = parentOf(category);
    if (previousParent &&
        (!parentCategory || previousParent->primaryKey() != parentCategory->primaryKey()))
        previousParent->removeCategory(category);
    if (parentCategory && !hasKey(childrenOf(parentCategory), category->primaryKey()))
        parentCategory->addCategory(category);
    category->setParentCategory(parentCategory);
    category->setCurrency(currency);
    category->setDefaultCashFlow(defaultCashFlow);
    const bool saved = isEditing ? editObject(category) : addObject(category);
    if (!saved) {
        if (previousParent)
            previousParent->setCategoryArray(std::nullopt);
        if (parentCategory)
            parentCategory->setCategoryArray(std::nullopt);
    }
    return saved;
}

// Re-keying

bool CategoryLogic::replaceCategory(const QString& oldKey, const QString& newKey)
{
    if (oldKey.isEmpty() || !BaseObject::isWellFormedKey(newKey))
        return false;
    if (oldKey == newKey)
        return true;
    // Every place a category key is kept; a key moved in some of them only would cut the
    // category off from part of its data.
    static const char* const kStatements[] = {
        "UPDATE `transactions` SET `categoryPrimaryKey` = ?1 WHERE `categoryPrimaryKey` = ?2",
        "UPDATE `category` SET `parentPrimaryKey` = ?1 WHERE `parentPrimaryKey` = ?2",
        "UPDATE `category` SET `primaryKey` = ?1 WHERE `primaryKey` = ?2",
        "UPDATE `planItem` SET `parentPrimaryKey` = ?1 WHERE `parentPrimaryKey` = ?2",
        "UPDATE `balanceIncomeCategory` SET `categoryPrimaryKey` = ?1 "
        "WHERE `categoryPrimaryKey` = ?2",
        "UPDATE `balanceOutcomeCategory` SET `categoryPrimaryKey` = ?1 "
        "WHERE `categoryPrimaryKey` = ?2",
        "UPDATE `keyWords` SET `categoryId` = ?1 WHERE `categoryId` = ?2",
        "UPDATE `sync` SET `itemId` = ?1 WHERE `itemId` = ?2",
    };
    return writeTree("replaceCategory", [&](Touched&) {
        for (const char* sql : kStatements) {
            if (!execute(sql, {newKey, oldKey}, BaseProvider::WriteKind::Update))
                return false;
        }
        return true;
    });
}

} // namespace dorvask
