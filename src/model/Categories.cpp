/*
 * Keeps one category's data and finds its parent, subcategories and currency on demand through the
 * CategoryTreeLogic of a profile. A cached lookup checks its field under m_cacheMutex, releases
 * the lock, asks the logic, then locks again and stores the result only if nothing else has filled
 * the field meanwhile. The mutex is not recursive, so methods that lock it, such as currency() and
 * parentCategory(), must be called with it free. A subcategory list, whether loaded or set, first
 * has its entries' links to this category made weak, so that parent and child do not keep each
 * other alive. Archiving writes the neighbours as whole objects, and reading passes them through
 * the same setters.
 */
#include "model/Categories.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Currency.h"
#include "model/EntityArchive.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/ProfileServices.h"

#include <algorithm>
#include <utility>

namespace dorvask {

namespace {

// Orders by QString's own comparison, which goes by character code and not by locale: "Zoo" comes
// before "apple". Entries with equal names keep their relative order, because the sort is stable.
// The entries are dereferenced unchecked, so the list must hold no nulls.
void sortByName(Categories::CategoryList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
}

// Applied to a list before it is kept, which is why the loops and predicates over categoryArray()
// dereference their entries without a check.
Categories::CategoryList withoutNulls(Categories::CategoryList list)
{
    list.removeIf([](const std::shared_ptr<Categories>& entry) { return !entry; });
    return list;
}

// Hidden subcategories are named as their parent; a loop of hidden parents stops where it
// comes round again.
const Categories* namedCategory(const Categories* category, std::shared_ptr<Categories>& holder)
{
    // The start counts as visited, so a hidden category that is its own parent stops at once. With
    // hidden A under hidden B under A, the walk goes from A to B, meets A again and returns B.
    QList<const Categories*> visited{category};
    while (category->hidden()) {
        auto parent = category->parentCategory();
        if (!parent || visited.contains(parent.get()))
            break;
        // Must come before the move below, which leaves parent empty.
        visited.append(parent.get());
        // The result is a bare pointer, and the parent may be held only weakly elsewhere. The
        // caller's holder keeps it alive, so holder must outlive every use of the result; it stays
        // empty when the category itself is returned.
        holder = std::move(parent);
        category = holder.get();
    }
    return category;
}

} // namespace

Categories::Categories()
    : m_flowType(kExpense)
    , m_description(QStringLiteral(""))
    , m_checkForGeneralCategory(QStringLiteral(""))
{}

// Leaves the flow type at 0, which is neither kIncome nor kExpense, until initWithCoder() or a
// setter fills it in.
Categories::Categories(Blank)
    : BaseGuideObject(blank)
{}

Categories::~Categories() = default;

QString Categories::staticClassName()
{
    return QStringLiteral("Categories");
}

QString Categories::staticGetClassLogic()
{
    return QStringLiteral("CategoryLogic");
}

QString Categories::getClassLogic() const
{
    return staticGetClassLogic();
}

// Null when no shared_ptr owns the object, for example on the stack or during construction; the
// callers that ask the logic then give up and return nothing. The const_cast lets const readers
// pass the category to the logic, which takes a non-const pointer.
std::shared_ptr<Categories> Categories::self() const
{
    return std::const_pointer_cast<Categories>(weak_from_this().lock());
}

void Categories::setProfileServices(const std::weak_ptr<ProfileServices>& services)
{
    const std::lock_guard lock(m_cacheMutex);
    m_services = services;
    // Tells "never set" from "set, but the profile is gone", since an expired weak pointer looks
    // the same as an empty one. Once set, services() no longer falls back to the open profile,
    // even if the pointer given was empty.
    m_hasServices = true;
}

std::shared_ptr<ProfileServices> Categories::services() const
{
    {
        // The inner block ends the lock before the open profile is asked for.
        const std::lock_guard lock(m_cacheMutex);
        if (m_hasServices)
            return m_services.lock();
    }
    return ProfileServices::current();
}

qint32 Categories::flowType() const
{
    return m_flowType;
}

void Categories::setFlowType(qint32 flowType)
{
    m_flowType = flowType;
}

bool Categories::isIncome() const
{
    return m_flowType == kIncome;
}

std::shared_ptr<Balance> Categories::defaultCashFlow() const
{
    return m_defaultCashFlow;
}

void Categories::setDefaultCashFlow(std::shared_ptr<Balance> defaultCashFlow)
{
    m_defaultCashFlow = std::move(defaultCashFlow);
}

// Tries the strong link, then the weak one, then the key. An empty key means a top-level category
// and costs no lookup. A failed lookup is not remembered, so the next call tries again.
std::shared_ptr<Categories> Categories::parentCategory() const
{
    QString key;
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_parentStrong)
            return m_parentStrong;
        if (auto parent = m_parentWeak.lock())
            return parent;
        // Copied so that the lookup can run unlocked; the copy also serves afterwards to tell
        // whether the key was changed in the meantime.
        key = m_parentCategoryPrimaryKey;
    }
    if (key.isEmpty())
        return nullptr;
    const auto services = this->services();
    CategoryTreeLogic* logic = services ? services->categoryTreeLogic() : nullptr;
    if (logic == nullptr)
        return nullptr;
    auto parent = std::dynamic_pointer_cast<Categories>(logic->getObject(key));
    if (!parent)
        return nullptr;
    // The profile keeps its categories, so a weak hold is enough; the key finds it again.
    const std::lock_guard lock(m_cacheMutex);
    // Another thread may have set a different parent or key during the lookup. The cache is then
    // left alone, while this caller still gets the parent that matched the key it started with.
    if (m_parentCategoryPrimaryKey == key && !m_parentStrong && m_parentWeak.expired())
        m_parentWeak = parent;
    return parent;
}

void Categories::setParentCategory(std::shared_ptr<Categories> parentCategory)
{
    const QString key = parentCategory ? parentCategory->primaryKey() : QString();
    const std::lock_guard lock(m_cacheMutex);
    // Assigned before the next statement, which may move the pointer away.
    m_parentWeak = parentCategory;
    // A category that names itself as parent must not keep itself alive.
    m_parentStrong = parentCategory.get() == this ? nullptr : std::move(parentCategory);
    m_parentCategoryPrimaryKey = key;
}

QString Categories::parentCategoryPrimaryKey() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_parentCategoryPrimaryKey;
}

// Both pointers have to go with the old key: parentCategory() prefers them to the key and would
// keep returning the former parent.
void Categories::setParentCategoryPrimaryKey(const QString& parentCategoryPrimaryKey)
{
    const std::lock_guard lock(m_cacheMutex);
    m_parentCategoryPrimaryKey = parentCategoryPrimaryKey;
    m_parentStrong.reset();
    m_parentWeak.reset();
}

// Called on a child by the category taking it in. A strong link to that category becomes weak, and
// a child with no parent and no key gets both from it. A child linked to some other parent, or
// carrying a key, keeps what it has, so being listed here does not move it.
void Categories::loosenParentLink(const Categories* parent)
{
    std::shared_ptr<Categories> released;
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_parentStrong.get() == parent && parent != nullptr) {
            m_parentWeak = m_parentStrong;
            released = std::move(m_parentStrong);
        } else if (!m_parentStrong && m_parentWeak.expired() &&
                   m_parentCategoryPrimaryKey.isEmpty() && parent != nullptr) {
            // A subcategory that arrived without its parent belongs to the one holding it.
            m_parentWeak = parent->self();
            m_parentCategoryPrimaryKey = parent->primaryKey();
        }
    }
    // Dropped outside the lock: it may be the last hold on the parent.
}

// Locks the child's mutex, not this category's. A category listed as its own child is skipped, so
// it does not become its own parent.
void Categories::adoptChild(const std::shared_ptr<Categories>& child) const
{
    if (child && child.get() != this)
        child->loosenParentLink(this);
}

void Categories::adoptChildren(const CategoryList& children) const
{
    for (const auto& child : children)
        adoptChild(child);
}

// With no logic to ask, or no shared owner, the result is empty but not stored, so a later call
// can still load. An empty list that comes from the logic is stored and counts as loaded.
Categories::CategoryList Categories::categoryArray() const
{
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_categoryArray)
            return *m_categoryArray;
    }
    const auto services = this->services();
    CategoryTreeLogic* logic = services ? services->categoryTreeLogic() : nullptr;
    const auto category = self();
    if (logic == nullptr || !category)
        return {};
    const CategoryList children = withoutNulls(logic->arrayChildCategory(category));
    // Done before taking the own lock, since it locks each child in turn and reads this category's
    // key.
    adoptChildren(children);
    const std::lock_guard lock(m_cacheMutex);
    // If another thread loaded or set the list during the query, that list wins and this result is
    // dropped, so both callers see the same one.
    if (!m_categoryArray)
        m_categoryArray = children;
    return *m_categoryArray;
}

// An empty list and nullopt differ: the first is a loaded list without entries, the second makes
// the next categoryArray() ask the logic.
void Categories::setCategoryArray(std::optional<CategoryList> categories)
{
    if (categories) {
        categories = withoutNulls(std::move(*categories));
        adoptChildren(*categories);
    }
    const std::lock_guard lock(m_cacheMutex);
    m_categoryArray = std::move(categories);
}

bool Categories::isCategoryArrayLoaded() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_categoryArray.has_value();
}

// Reads the list through categoryArray(), which loads it if needed, and stores a changed copy, so
// lists already handed out do not change. There is no check for duplicates: adding the same
// category twice lists it twice. A null category adds nothing, but the list is still sorted and
// stored.
void Categories::addCategory(const std::shared_ptr<Categories>& category)
{
    CategoryList list = categoryArray();
    if (category)
        list.append(category);
    sortByName(list);
    setCategoryArray(std::move(list));
}

void Categories::removeCategory(const std::shared_ptr<Categories>& category)
{
    CategoryList list = categoryArray();
    if (category) {
        // Matching by key also removes another object that stands for the same category, such as
        // one read a second time.
        const QString key = category->primaryKey();
        list.removeIf([&key](const std::shared_ptr<Categories>& entry) {
            return entry->primaryKey() == key;
        });
    }
    sortByName(list);
    setCategoryArray(std::move(list));
}

bool Categories::hasSubcategories() const
{
    const CategoryList list = categoryArray();
    return std::any_of(list.begin(), list.end(), [](const std::shared_ptr<Categories>& entry) {
        return !entry->isDeleted();
    });
}

Categories::CategoryList Categories::categoryArrayWithOutDeleteCategory() const
{
    CategoryList list = categoryArray();
    list.removeIf([](const std::shared_ptr<Categories>& entry) { return entry->isDeleted(); });
    return list;
}

// Works upwards first: the parent clears itself and its own ancestors, then this category drops
// its list and those of its direct children. Only lists already loaded are visited; nothing is
// loaded just to be cleared.
void Categories::clearCategory()
{
    const std::shared_ptr<Categories> parent = parentCategory();
    if (parent) {
        // Without the link (and its key) for the while, a parent chain that loops back ends
        // here.
        std::shared_ptr<Categories> strongParent;
        std::weak_ptr<Categories> weakParent;
        QString parentKey;
        {
            const std::lock_guard lock(m_cacheMutex);
            // The local parent still holds the object while the link is out. For A under B under
            // A, A unlinks and calls B, B unlinks and calls A, and A now finds neither link nor
            // key, so it clears only its own list and returns.
            strongParent = std::exchange(m_parentStrong, nullptr);
            weakParent = std::exchange(m_parentWeak, {});
            parentKey = std::exchange(m_parentCategoryPrimaryKey, QString());
        }
        // A category that is its own parent must not call itself here.
        if (parent.get() != this)
            parent->clearCategory();
        const std::lock_guard lock(m_cacheMutex);
        m_parentStrong = std::move(strongParent);
        m_parentWeak = std::move(weakParent);
        m_parentCategoryPrimaryKey = std::move(parentKey);
    }

    std::optional<CategoryList> loaded;
    {
        const std::lock_guard lock(m_cacheMutex);
        // Taken out under the lock and walked after it, because setCategoryArray() locks each
        // entry's mutex.
        loaded = std::exchange(m_categoryArray, std::nullopt);
    }
    if (!loaded)
        return;
    for (const auto& entry : *loaded) {
        if (entry.get() != this && entry != parent)
            entry->setCategoryArray(std::nullopt);
    }
}

std::shared_ptr<Categories> Categories::hiddenItem() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_hiddenItem;
}

void Categories::setHiddenItem(std::shared_ptr<Categories> hiddenItem)
{
    // The hidden item is held strongly from here, so its link back has to be weak, as for a listed
    // subcategory. It is not added to categoryArray().
    adoptChild(hiddenItem);
    const std::lock_guard lock(m_cacheMutex);
    m_hiddenItem = std::move(hiddenItem);
}

QString Categories::description() const
{
    return m_description;
}

void Categories::setDescription(const QString& description)
{
    m_description = description;
}

bool Categories::hidden() const
{
    return m_hidden;
}

void Categories::setHidden(bool hidden)
{
    m_hidden = hidden;
}

std::shared_ptr<Currency> Categories::currency() const
{
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_currency)
            return m_currency;
    }
    const auto services = this->services();
    return services ? services->defaultCurrency() : nullptr;
}

std::shared_ptr<Currency> Categories::storedCurrency() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_currency;
}

void Categories::setCurrency(std::shared_ptr<Currency> currency)
{
    const std::lock_guard lock(m_cacheMutex);
    // Two currencies are compared by key, not by object, and two nulls count as equal. Replacing
    // one EUR object with another keeps the cached actual currency; going from null to EUR drops
    // it, since the default no longer applies.
    const bool sameCode =
        currency && m_currency ? currency->key() == m_currency->key() : !currency && !m_currency;
    if (!sameCode)
        m_actualCurrency.reset();
    m_currency = std::move(currency);
}

// The result is cached even when it came from the profile's default or from the first plan item.
// Later changes to either do not show until clearActualCurrency() or a setCurrency() with another
// code. A null result is not cached in effect, so the next call searches again.
std::shared_ptr<Currency> Categories::actualCurrency() const
{
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_actualCurrency)
            return m_actualCurrency;
    }
    // Both calls run unlocked, because firstPlanItem() and currency() take the same mutex
    // themselves.
    const auto planItem = firstPlanItem();
    std::shared_ptr<Currency> found = planItem ? planItem->currency() : nullptr;
    if (!found)
        found = currency();
    const std::lock_guard lock(m_cacheMutex);
    if (!m_actualCurrency)
        m_actualCurrency = std::move(found);
    return m_actualCurrency;
}

void Categories::clearActualCurrency()
{
    const std::lock_guard lock(m_cacheMutex);
    m_actualCurrency.reset();
}

// Not cached: each call asks the logic again, and so does periodicityType(), which builds on it.
std::shared_ptr<PlanItem> Categories::firstPlanItem() const
{
    const auto services = this->services();
    CategoryTreeLogic* logic = services ? services->categoryTreeLogic() : nullptr;
    const auto category = self();
    if (logic == nullptr || !category)
        return nullptr;
    return logic->firstPlanItemForCategory(category);
}

qint32 Categories::periodicityType() const
{
    const auto planItem = firstPlanItem();
    const auto periodicity = planItem ? planItem->periodicity() : nullptr;
    return periodicity ? periodicity->periodicityType() : -1;
}

bool Categories::existTransaction() const
{
    return m_existTransaction;
}

void Categories::setExistTransaction(bool existTransaction)
{
    m_existTransaction = existTransaction;
}

QDateTime Categories::dateLastChange() const
{
    return m_dateLastChange;
}

void Categories::setDateLastChange(const QDateTime& dateLastChange)
{
    m_dateLastChange = dateLastChange;
}

QString Categories::checkForGeneralCategory() const
{
    return m_checkForGeneralCategory;
}

void Categories::setCheckForGeneralCategory(const QString& checkForGeneralCategory)
{
    m_checkForGeneralCategory = checkForGeneralCategory;
}

QString Categories::fullName() const
{
    // Declared before named, which may point into the object it holds. A hidden subcategory of
    // top-level "Car" resolves to "Car", which has no parent, so the result is just "Car" and not
    // "Car: Car".
    std::shared_ptr<Categories> holder;
    const Categories* named = namedCategory(this, holder);
    const auto parent = named->parentCategory();
    if (!parent)
        return named->nameWithDescription();
    // Both names go into one arg() call, so a name that contains "%2" is kept as text and not
    // replaced.
    return QStringLiteral("%1: %2").arg(parent->name(), named->nameWithDescription());
}

QString Categories::fullNameWithoutDescription() const
{
    std::shared_ptr<Categories> holder;
    const Categories* named = namedCategory(this, holder);
    const auto parent = named->parentCategory();
    if (!parent)
        return named->name();
    return QStringLiteral("%1: %2").arg(parent->name(), named->name());
}

QString Categories::nameWithDescription() const
{
    if (m_description.isEmpty())
        return name();
    return QStringLiteral("%1 (%2)").arg(name(), m_description);
}

// The list must be one of the two members guarded by m_cacheMutex. The lock covers both search and
// insertion, so two threads asking for the same period get the same entry. Both ends must match: a
// month and a quarter with the same begin get separate entries.
std::shared_ptr<BudgetInfo> Categories::budgetInfoFrom(BudgetInfoList& list,
                                                       const QDateTime& beginDate,
                                                       const QDateTime& endDate)
{
    const std::lock_guard lock(m_cacheMutex);
    for (const auto& info : std::as_const(list)) {
        if (info->beginDate() == beginDate && info->endDate() == endDate)
            return info;
    }
    auto info = std::make_shared<BudgetInfo>();
    // A weak link, because this category holds the entry strongly and the two would otherwise keep
    // each other alive.
    info->setCategory(weak_from_this());
    info->setBeginDate(beginDate);
    info->setEndDate(endDate);
    list.append(info);
    return info;
}

std::shared_ptr<BudgetInfo> Categories::budgetInfoFrom(const QDateTime& beginDate,
                                                       const QDateTime& endDate)
{
    return budgetInfoFrom(m_budgetInfoArray, beginDate, endDate);
}

std::shared_ptr<BudgetInfo> Categories::reportBudgetInfoFrom(const QDateTime& beginDate,
                                                             const QDateTime& endDate)
{
    return budgetInfoFrom(m_reportBudgetInfoArray, beginDate, endDate);
}

Categories::BudgetInfoList Categories::budgetInfoArray() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_budgetInfoArray;
}

Categories::BudgetInfoList Categories::reportBudgetInfoArray() const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_reportBudgetInfoArray;
}

void Categories::clearBudget()
{
    QList<const Categories*> visited;
    clearBudget(visited);
}

void Categories::clearBudget(QList<const Categories*>& visited)
{
    // The visited list is shared by the whole recursion, so a category reached twice, through a
    // loop or through two lists, is handled once.
    if (visited.contains(this))
        return;
    visited.append(this);
    {
        const std::lock_guard lock(m_cacheMutex);
        m_budgetInfoArray.clear();
        m_reportBudgetInfoArray.clear();
    }
    // Outside the lock, since categoryArray() takes it. This also loads subcategory lists that
    // were not loaded yet.
    for (const auto& child : categoryArray())
        child->clearBudget(visited);
}

QString Categories::archiveClassName() const
{
    return staticClassName();
}

QStringList Categories::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

void Categories::encodeWithCoder(KeyedArchiver& coder) const
{
    // Marks this category as being written until the method returns, so it has to exist before any
    // neighbour is encoded. Writing subcategory Fuel writes its parent Car, and Car's list then
    // leaves out Fuel instead of starting it again.
    const entityarchive::WritingScope scope(this);
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeInt32(m_flowType, QStringLiteral("flowType"));
    std::shared_ptr<Balance> cashFlow = m_defaultCashFlow;
    if (cashFlow && entityarchive::isBeingWritten(cashFlow.get()))
        cashFlow.reset();
    coder.encodeObject(archivable::toVariant(cashFlow), QStringLiteral("defaultCashFlow"));
    std::shared_ptr<Categories> parent = parentCategory();
    if (parent && entityarchive::isBeingWritten(parent.get()))
        parent.reset();
    coder.encodeObject(archivable::toVariant(parent), QStringLiteral("parentCategory"));
    QVariantList children;
    for (const auto& child : categoryArray()) {
        if (!entityarchive::isBeingWritten(child.get()))
            children.append(archivable::toVariant(child));
    }
    coder.encodeObject(children, QStringLiteral("categoryArray"));
    coder.encodeObject(m_description, QStringLiteral("description"));
    coder.encodeBool(m_hidden, QStringLiteral("hidden"));
    // The stored currency and not currency(): a category on the default writes null and goes on
    // following the default of whichever profile it is read into.
    coder.encodeObject(archivable::toVariant(storedCurrency()), QStringLiteral("currency"));
    coder.encodeBool(m_existTransaction, QStringLiteral("existTransaction"));
    coder.encodeObject(m_dateLastChange, QStringLiteral("dateLastChange"));
    coder.encodeObject(m_checkForGeneralCategory, QStringLiteral("checkForGeneralCategory"));
}

// The links go through their setters, so the parent's key is set along with the parent, and
// children whose parent was left out of the archive are linked to this category.
void Categories::initWithCoder(KeyedUnarchiver& coder)
{
    BaseGuideObject::initWithCoder(coder);
    m_flowType = coder.decodeInt32(QStringLiteral("flowType"));
    m_defaultCashFlow = coder.decodeObjectOfClass<Balance>(QStringLiteral("defaultCashFlow"));
    setParentCategory(coder.decodeObjectOfClass<Categories>(QStringLiteral("parentCategory")));
    if (coder.containsValue(QStringLiteral("categoryArray"))) {
        CategoryList children;
        const QVariantList list = coder.decodeArray(QStringLiteral("categoryArray"));
        for (const QVariant& value : list) {
            auto child = archivable::fromVariant<Categories>(value);
            if (!child) {
                coder.failWithError(
                    QStringLiteral("\"categoryArray\" holds an object of another class"));
                // One entry of the wrong class rejects the whole list, so no partial one is kept;
                // the error itself is reported through the coder.
                children.clear();
                break;
            }
            children.append(std::move(child));
        }
        setCategoryArray(std::move(children));
    } else {
        // An archive without the entry leaves the list unloaded, to be read from the logic on
        // demand, while an empty array in the archive gives a loaded, empty list.
        setCategoryArray(std::nullopt);
    }
    m_description = coder.decodeString(QStringLiteral("description"));
    m_hidden = coder.decodeBool(QStringLiteral("hidden"));
    setCurrency(coder.decodeObjectOfClass<Currency>(QStringLiteral("currency")));
    m_existTransaction = coder.decodeBool(QStringLiteral("existTransaction"));
    m_dateLastChange = coder.decodeDate(QStringLiteral("dateLastChange"));
    m_checkForGeneralCategory = coder.decodeString(QStringLiteral("checkForGeneralCategory"));
}

} // namespace dorvask
