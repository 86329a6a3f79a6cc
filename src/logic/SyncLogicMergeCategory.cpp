#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "logic/CategoryLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>

namespace dorvask {

namespace {

using CategoryPtr = std::shared_ptr<Categories>;
using CategoryList = QList<CategoryPtr>;

const QString kCategoryTable = QStringLiteral("category");

CategoryPtr asCategory(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Categories>(object);
}

void addOnce(CategoryList& list, const CategoryPtr& category)
{
    if (category && !list.contains(category))
        list.append(category);
}

// The children the incoming record names, each key once. A child that carries the category's
// own key, or its parent's, would close a loop of parents that no list shows, so the record is
// refused (nullopt) rather than half applied; so is one whose key or icon could not have been
// made by us.
std::optional<CategoryList> incomingChildren(const CategoryPtr& category)
{
    CategoryList children;
    // An incoming category built in memory without a child list would otherwise read the
    // local tree's children as if the other store had sent them.
    if (!category->isCategoryArrayLoaded())
        return children;
    QSet<QString> seen;
    for (const CategoryPtr& child : category->categoryArray()) {
        if (!child)
            continue;
        const QString key = child->primaryKey();
        if (key == category->primaryKey() || key == category->parentCategoryPrimaryKey() ||
            !SyncLogic::isAcceptedItemId(kCategoryTable, key) ||
            !SyncLogic::isAcceptedImageName(child->imageName()))
            return std::nullopt;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        children.append(child);
    }
    return children;
}

bool isAcceptedCategory(const SyncPtr& sync, const CategoryPtr& category)
{
    const QString parentKey = category->parentCategoryPrimaryKey();
    return category->primaryKey() == sync->itemId() &&
           SyncLogic::isAcceptedItemId(kCategoryTable, sync->itemId()) &&
           SyncLogic::isAcceptedImageName(category->imageName()) &&
           (parentKey.isEmpty() || (parentKey != category->primaryKey() &&
                                    SyncLogic::isAcceptedItemId(kCategoryTable, parentKey)));
}

// One incoming category applied to the local tree. The writes run inside the caller's
// transaction; memory that only the committed rows justify is touched in finish().
class CategoryMerge
{
public:
    CategoryMerge(SyncLogic& journal, CategoryLogic& categories, const SyncPtr& sync,
                  bool sendiCloud)
        : m_journal(journal)
        , m_categories(categories)
        , m_sync(sync)
        , m_send(sendiCloud)
    {}

    // Every category whose memory the merge may have changed, local or incoming.
    CategoryList touched;
    // Whether any row was written.
    bool stored = false;
    // What finish() reloads and files: old parents, the category, its children.
    CategoryList reloadAfter;

    bool apply(const CategoryPtr& incoming, const CategoryPtr& existing,
               const CategoryList& children)
    {
        const QString key = incoming->primaryKey();
        const QDateTime incomingDate = incoming->dateLastChange();
        const SyncPtr existingRecord = m_journal.getSync(key);
        const QDateTime existingDate = existingRecord ? existingRecord->systemDate() : QDateTime();
        addOnce(touched, incoming);
        addOnce(touched, existing);
        if (existing) {
            // Its parent's child list changes when the category moves.
            addOnce(touched, parentOf(existing));
            addOnce(reloadAfter, parentOf(existing));
        }

        CategoryList adopted;
        CategoryList addedAfter;
        CategoryList formerParents;
        for (const CategoryPtr& child : children) {
            addOnce(touched, child);
            // The archive leaves the parent out of a child written inside it; the key is what
            // the row takes.
            if (child->parentCategoryPrimaryKey() != key)
                child->setParentCategoryPrimaryKey(key);
            if (!mergeChild(incoming, child, adopted, addedAfter, formerParents))
                return false;
        }

        for (const CategoryPtr& child : std::as_const(adopted))
            child->setParentCategory(incoming);
        incoming->setCategoryArray(adopted);

        if (existing) {
            m_categories.fillHasTransaction(existing);
            const SyncPtr record = m_journal.getSync(existing->primaryKey());
            existing->setDateLastChange(record ? record->systemDate() : QDateTime());
        }

        if (!existing) {
            bringIcon(incoming);
            if (!m_categories.addObject(incoming, true, m_sync, false, m_send))
                return false;
            stored = true;
        } else {
            m_categories.reloadObject(existing);
            if (existingDate.isValid())
                existing->setDateLastChange(existingDate);
            if (incomingDate.isValid())
                incoming->setDateLastChange(incomingDate);
            // A subcategory here that arrives as a parent must take its place at the top;
            // otherwise only a newer version is worth the write.
            const bool becomesParent =
                !existing->parentCategoryPrimaryKey().isEmpty() && !adopted.isEmpty();
            if (becomesParent || SyncLogic::firstObjectEarlySecond(existing->dateLastChange(),
                                                                   incoming->dateLastChange())) {
                bringIcon(incoming);
                if (!m_categories.editObject(incoming, true, m_sync, false, m_send))
                    return false;
                stored = true;
            }
        }

        for (const CategoryPtr& child : std::as_const(addedAfter)) {
            bringIcon(child);
            // Each child journals under its own key: the category's record is already stored.
            if (!m_categories.addObject(child, true, childRecord(child, m_sync->systemDate()),
                                        false, m_send))
                return false;
            stored = true;
        }

        for (const CategoryPtr& parent : std::as_const(formerParents)) {
            if (parent->primaryKey() != key)
                addOnce(reloadAfter, parent);
        }
        addOnce(reloadAfter, incoming);
        for (const CategoryPtr& child : std::as_const(adopted))
            addOnce(reloadAfter, child);
        return true;
    }

private:
    bool mergeChild(const CategoryPtr& incoming, const CategoryPtr& child, CategoryList& adopted,
                    CategoryList& addedAfter, CategoryList& formerParents)
    {
        const CategoryPtr local = asCategory(m_categories.getObject(child->primaryKey()));
        if (!local) {
            adopted.append(child);
            // Under a general category the new children wait until the parent is stored.
            if (!incoming->checkForGeneralCategory().isEmpty()) {
                addedAfter.append(child);
                return true;
            }
            bringIcon(child);
            if (!m_categories.addObject(child, true, childRecord(child, m_sync->systemDate()),
                                        false, m_send))
                return false;
            stored = true;
            return true;
        }

        addOnce(touched, local);
        m_categories.reloadObject(local);
        m_categories.fillHasTransaction(local);
        const SyncPtr localRecord = m_journal.getSync(local->primaryKey());
        local->setDateLastChange(localRecord ? localRecord->systemDate() : QDateTime());
        const CategoryPtr localParent = parentOf(local);
        addOnce(touched, localParent);

        if (!SyncLogic::firstObjectEarlySecond(local->dateLastChange(), child->dateLastChange())) {
            if (local->parentCategoryPrimaryKey() == child->parentCategoryPrimaryKey()) {
                adopted.append(child);
                return true;
            }
            // Amounts are never left under a category the other store moved away from it.
            if (!child->existTransaction() && !local->existTransaction())
                return true;
            adopted.append(child);
            bringIcon(child);
            addOnce(formerParents, localParent);
            m_categories.checkRemoveObject(local);
            const SyncPtr record = m_journal.getSync(child->primaryKey());
            if (record)
                record->setSystemDate(m_sync->systemDate());
            if (!m_categories.editObject(child, true, record, false, m_send))
                return false;
            stored = true;
            return true;
        }

        adopted.append(child);
        bringIcon(child);
        addOnce(formerParents, localParent);
        m_categories.checkRemoveObject(local);
        SyncPtr record = m_journal.getSync(child->primaryKey());
        if (!record)
            record = newRecord(local->primaryKey());
        record->setSystemDate(child->dateLastChange());
        if (!m_categories.editObject(child, true, record, false, m_send))
            return false;
        stored = true;

        const QString formerKey = local->parentCategoryPrimaryKey();
        if (!formerKey.isEmpty() && formerKey != incoming->primaryKey() &&
            !retireEmptyGeneralCategory(formerKey, child->dateLastChange()))
            return false;
        return moveGrandchildren(incoming, local, localParent, formerParents);
    }

    // A general category exists only to hold the children of the category it was split for;
    // once the other store took its last child away it goes, and every device must learn so.
    bool retireEmptyGeneralCategory(const QString& key, const QDateTime& changed)
    {
        const CategoryPtr former = asCategory(m_categories.getObject(key));
        if (!former)
            return true;
        addOnce(touched, former);
        m_categories.reloadObject(former);
        if (former->checkForGeneralCategory().isEmpty() || former->isDeleted())
            return true;
        // From the rows, the moved child already gone from them; the hidden child is found
        // afresh with them.
        former->setHiddenItem(nullptr);
        const CategoryList rest = m_categories.arrayChildCategory(former);
        const CategoryPtr hiddenChild = former->hiddenItem();
        if (std::any_of(rest.cbegin(), rest.cend(),
                        [](const CategoryPtr& c) { return !c->isDeleted(); }) ||
            (hiddenChild && !hiddenChild->isDeleted()))
            return true;
        former->setIsDeleted(true);
        SyncPtr record = m_journal.getSync(key);
        if (!record) {
            record = newRecord(key);
            record->setSystemDate(changed);
        }
        if (!m_categories.editObject(former, true, record, false, true))
            return false;
        stored = true;
        return true;
    }

    // Two levels at most: what the moved child held moves up beside it.
    bool moveGrandchildren(const CategoryPtr& incoming, const CategoryPtr& local,
                           const CategoryPtr& localParent, CategoryList& formerParents)
    {
        const CategoryList grandchildren = m_categories.arrayChildCategory(local);
        if (grandchildren.isEmpty())
            return true;
        for (const CategoryPtr& grandchild : grandchildren) {
            addOnce(touched, grandchild);
            addOnce(reloadAfter, grandchild);
            // By key: a local category must not hold on to the incoming instance.
            grandchild->setParentCategoryPrimaryKey(incoming->primaryKey());
            m_categories.checkRemoveObject(grandchild);
            SyncPtr record = m_journal.getSync(grandchild->primaryKey());
            if (!record)
                record = newRecord(grandchild->primaryKey());
            record->setSystemDate(m_sync->systemDate());
            if (!m_categories.editObject(grandchild, true, record, false, m_send))
                return false;
        }
        addOnce(formerParents, localParent);
        return true;
    }

    [[nodiscard]] SyncPtr newRecord(const QString& key) const
    {
        auto record = std::make_shared<Sync>();
        record->setAction(Sync::Edit);
        record->setTableName(kCategoryTable);
        record->setItemId(key);
        m_journal.fillSyncNow(record);
        return record;
    }

    [[nodiscard]] SyncPtr childRecord(const CategoryPtr& child, const QDateTime& date) const
    {
        SyncPtr record = newRecord(child->primaryKey());
        record->setSystemDate(date);
        return record;
    }

    [[nodiscard]] CategoryPtr parentOf(const CategoryPtr& category) const
    {
        if (!category)
            return nullptr;
        const QString key = category->parentCategoryPrimaryKey();
        return key.isEmpty() ? nullptr : asCategory(m_categories.getObject(key));
    }

    void bringIcon(const CategoryPtr& category)
    {
        (void)m_journal.checkExistImage(category->image(), category->imageName());
    }

    SyncLogic& m_journal;
    CategoryLogic& m_categories;
    SyncPtr m_sync;
    bool m_send;
};

// After a rollback: every category the merge touched shows its row again and sits in the lists
// as the identity map's object; incoming instances leave them.
void restoreTouched(BaseProvider& store, CategoryLogic& categories, const CategoryList& touched)
{
    QSet<QString> done;
    for (const CategoryPtr& category : touched) {
        const QString key = category->primaryKey();
        if (key.isEmpty() || done.contains(key))
            continue;
        done.insert(key);
        CategoryPtr mapped = asCategory(store.getObject(key));
        if (!mapped)
            mapped = asCategory(categories.getObject(key));
        if (mapped) {
            // The flow lists keep the first object of a key, and a rolled-back edit may have
            // filed the incoming copy there.
            categories.checkRemoveObject(mapped);
            categories.reloadObject(mapped);
            mapped->setCategoryArray(std::nullopt);
            categories.checkContainsObject(mapped);
        } else {
            categories.checkRemoveObject(category);
        }
    }
}

// Memory follows the rows only once they are committed: after a rollback the screens have
// nothing to take back and nothing waits on the main queue.
void followCommit(BaseProvider& store, CategoryLogic& categories, const CategoryPtr& incoming,
                  const CategoryPtr& existing, const CategoryList& reloadAfter, bool sendiCloud)
{
    std::weak_ptr<DatabaseProvider> profile;
    if (DatabaseProvider* open = categories.databaseProvider())
        profile = open->weak_from_this();
    store.afterCommit([&store, &categories, incoming, existing, reloadAfter, sendiCloud, profile] {
        if (!sendiCloud && QCoreApplication::instance() != nullptr) {
            onMain([profile, incoming] {
                const std::shared_ptr<DatabaseProvider> open = profile.lock();
                if (!open)
                    return;
                auto* journal = dynamic_cast<SyncLogic*>(
                    open->getLogicForType(Sync::staticClassName(), Sync::staticGetClassLogic()));
                if (journal != nullptr)
                    journal->replaceObjectProvider(incoming);
            });
        }
        if (existing)
            categories.checkRemoveObject(existing);
        // The lists keep the identity map's object, so one key stays one object: the local
        // category reads the merged row rather than leaving the incoming copy filed.
        CategoryPtr merged = incoming;
        for (const CategoryPtr& category : reloadAfter) {
            CategoryPtr mapped = asCategory(store.getObject(category->primaryKey()));
            if (!mapped)
                mapped = category;
            categories.reloadObject(mapped);
            mapped->setCategoryArray(std::nullopt);
            categories.checkContainsObject(mapped);
            if (mapped->primaryKey() == incoming->primaryKey())
                merged = mapped;
        }
        if (auto* transactions = store.logicFor<TransactionLogic, Transaction>())
            transactions->reloadCategory(merged);
    });
}

} // namespace

bool SyncLogic::syncCategory(const SyncPtr& sync, bool sendiCloud)
{
    if (!sync)
        return false;
    return guarded("syncCategory", false, [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return false;
        auto* categories = store->logicFor<CategoryLogic, Categories>();
        if (categories == nullptr || sync->itemId().isEmpty())
            return false;
        const SyncIndicatorScope indicator;
        const CategoryPtr existing = asCategory(categories->getObject(sync->itemId()));

        if (sync->action() == Sync::Delete) {
            // Nothing here to delete: nothing was applied.
            return existing && categories->deleteObject(existing, true, sync, false, sendiCloud);
        }

        const CategoryPtr incoming = asCategory(sync->object());
        if (!incoming || !isAcceptedCategory(sync, incoming))
            return false;
        const std::optional<CategoryList> children = incomingChildren(incoming);
        if (!children)
            return false;

        CategoryMerge merge(*this, *categories, sync, sendiCloud);
        if (!categories->beginTransaction())
            return false;
        // Registered first, so it runs after the undo of every change made inside.
        auto touched = std::make_shared<CategoryList>();
        store->onRollback(
            [store, categories, touched] { restoreTouched(*store, *categories, *touched); });
        const bool applied = guarded("syncCategory", false, [&] {
            const bool done = merge.apply(incoming, existing, *children);
            *touched = merge.touched;
            if (done && merge.stored)
                followCommit(*store, *categories, incoming, existing, merge.reloadAfter,
                             sendiCloud);
            return done;
        });
        if (!applied) {
            categories->rollbackTransaction();
            return false;
        }
        if (!categories->commitTransaction())
            return false;
        if (!merge.stored)
            incoming->clearCategory();
        return true;
    });
}

} // namespace dorvask
