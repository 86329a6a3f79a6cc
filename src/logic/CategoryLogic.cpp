/*
 * Turns rows of the category table into shared category objects and files them in memory. The
 * first read of a flow's live list runs one query, and each row passes through
 * getObjectWithStatement() and then checkContainsObject(), which decides whether the live or the
 * deleted list gets it. Subcategories stay out of those lists and are attached to their parents,
 * either one parent at a time or for many in one pass. The lists, the budget rows and their
 * counters share listMutex(), and the account and currency logics must be looked up before it is
 * taken. Changes in the watched logics drop the budget rows, and a failed write is undone in
 * memory by reading the touched categories back.
 */
#include "logic/CategoryLogic.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

// Columns of table `category` as `SELECT *` returns them.
enum Column
{
    // The values follow the order of valueColumns(), counted from 1: "name" is its first entry and
    // "checkForGeneralCategoryPK" its tenth. A column added in one place has to be added in the
    // other, and in bindValues(), or applyRow() reads the wrong field.
    NameColumn = 1,
    ImageNameColumn = 2,
    FlowTypeColumn = 3,
    DefaultCashFlowColumn = 4,
    ParentColumn = 5,
    DescriptionColumn = 6,
    HiddenColumn = 7,
    CurrencyColumn = 8,
    IsDeletedColumn = 9,
    GeneralCategoryColumn = 10,
};

// Dereferences every entry, so the list must hold no null. Names compare by plain QString order,
// not by locale, and equal names keep the order they came in.
void sortByName(CategoryLogic::CategoryList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const std::shared_ptr<Categories>& a,
                        const std::shared_ptr<Categories>& b) { return a->name() < b->name(); });
}

bool hasKey(const CategoryLogic::CategoryList& list, const QString& key)
{
    return std::any_of(list.cbegin(), list.cend(), [&key](const std::shared_ptr<Categories>& c) {
        return c && c->primaryKey() == key;
    });
}

// A list that was never loaded stays unloaded, so a removal cannot make it look like a loaded,
// empty one. Null entries are swept out along the way.
void removeKey(std::optional<CategoryLogic::CategoryList>& list, const QString& key)
{
    if (list)
        list->removeIf(
            [&key](const std::shared_ptr<Categories>& c) { return !c || c->primaryKey() == key; });
}

// Does nothing while the list is unloaded: its first read will find the category in the table
// anyway. Identity is the key, so a second object with a known key does not replace the one
// already listed.
void addUnlessKnown(std::optional<CategoryLogic::CategoryList>& list,
                    const std::shared_ptr<Categories>& category)
{
    if (list && !hasKey(*list, category->primaryKey()))
        list->append(category);
}

bool isImportKey(const QString& key)
{
    return key == CategoryLogic::kIncomeImportCategoryKey ||
           key == CategoryLogic::kOutcomeImportCategoryKey;
}

} // namespace

CategoryLogic::CategoryLogic(BaseProvider& provider)
    : ReferenceSyncLogic(provider)
    , m_observerContext(std::make_unique<QObject>())
{
    // The budget rows sum transactions and plan lines of accounts in the categories' currencies,
    // so a change in any of those logics makes them stale. Logics not made by this program yet
    // are simply not watched.
    struct Watched
    {
        QString className;
        QString logicName;
        // True selects currencyUpdate() instead of clearPeriodArray(): a rate change also makes
        // the categories' remembered currencies stale, not just the rows.
        bool currency;
    };
    const Watched watched[] = {
        {Transaction::staticClassName(), Transaction::staticGetClassLogic(), false},
        {PlanItem::staticClassName(), PlanItem::staticGetClassLogic(), false},
        {Balance::staticClassName(), Balance::staticGetClassLogic(), false},
        {Currency::staticClassName(), Currency::staticGetClassLogic(), true},
    };
    for (const Watched& entry : watched) {
        // The lookup without a logic name comes first; the named one is tried only when a maker is
        // registered under that name.
        LogicObject* found = provider.getLogicForType(entry.className, QString());
        if (found == nullptr && LogicFactory::isRegistered(entry.logicName))
            found = provider.getLogicForType(entry.className, entry.logicName);
        auto* logic = dynamic_cast<BaseLogic*>(found);
        if (logic == nullptr)
            continue;
        std::function<void()> refresh = [this] { clearPeriodArray(); };
        if (entry.currency)
            refresh = [this] { currencyUpdate(); };
        // The callbacks capture this as a raw pointer, so the registration must not outlive the
        // object. The context object is the handle under which the destructor takes it back.
        logic->addTarget(m_observerContext.get(), std::move(refresh), {}, [this] { clearLogic(); });
        m_watched.append(logic);
    }
    findRowLogics();
}

// May be called any number of times: a logic already found is kept, and one that is still missing
// is looked for again on the next call. Both pointers can therefore still be null afterwards, and
// readers have to check.
void CategoryLogic::findRowLogics()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    const auto find = [store](std::atomic<EntityLogic*>& found, const QString& className,
                              const QString& logicName) {
        if (found.load() != nullptr)
            return;
        LogicObject* logic = store->getLogicForType(className, QString());
        if (logic == nullptr && LogicFactory::isRegistered(logicName))
            logic = store->getLogicForType(className, logicName);
        found.store(dynamic_cast<EntityLogic*>(logic));
    };
    find(m_accountLogic, Balance::staticClassName(), Balance::staticGetClassLogic());
    find(m_currencyLogic, Currency::staticClassName(), Currency::staticGetClassLogic());
}

CategoryLogic::~CategoryLogic()
{
    QList<BaseLogic*> watched;
    {
        // The list is swapped out so that removeTarget() runs without the mutex. clearLogic(),
        // which a closing logic calls, takes the same non-recursive mutex and would block if it
        // were held across calls into those logics.
        const std::lock_guard lock(m_watchedMutex);
        watched.swap(m_watched);
    }
    for (BaseLogic* logic : std::as_const(watched))
        logic->removeTarget(m_observerContext.get());
}

void CategoryLogic::registerLogic()
{
    LogicFactory::registerLogic(Categories::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<CategoryLogic>(provider));
    });
}

// Observers and caches

void CategoryLogic::clearLogic()
{
    // The pointers are not owned, so they must be gone before the closing logic is. The account
    // and currency logics can be found again by the next findRowLogics().
    const std::lock_guard lock(m_watchedMutex);
    m_watched.clear();
    m_accountLogic.store(nullptr);
    m_currencyLogic.store(nullptr);
}

void CategoryLogic::clearPeriodArray()
{
    {
        // The rows and both counters change under one lock, so a computation comparing a counter
        // sees either the state before the drop or the one after it. The scope ends before
        // dropKeptFirstLines(), whose data has a mutex of its own.
        QMutexLocker lock(&listMutex());
        m_arrayIncomeBudgetOfPeriod.reset();
        m_arrayExpenseBudgetOfPeriod.reset();
        m_previousBudgetRows.clear();
        ++m_budgetGeneration;
        ++m_budgetDataGeneration;
    }
    dropKeptFirstLines();
}

void CategoryLogic::currencyUpdate()
{
    // The shared pointers are collected under the lock and worked on after it is released; the
    // copies keep the categories alive even if the lists change meanwhile.
    CategoryList loaded;
    {
        QMutexLocker lock(&listMutex());
        for (const KeyedObjectPtr& object : arrayAllObject()) {
            if (auto category = asCategory(object))
                loaded.append(std::move(category));
        }
        // The budget rows are added as well, since they may hold categories that the list of all
        // objects does not.
        for (const auto* rows : {&m_arrayIncomeBudgetOfPeriod, &m_arrayExpenseBudgetOfPeriod}) {
            if (*rows)
                loaded.append(**rows);
        }
    }
    // Only what is loaded: a currency change must not read the whole tree.
    for (const auto& category : std::as_const(loaded)) {
        if (!category)
            continue;
        category->clearActualCurrency();
        if (!category->isCategoryArrayLoaded())
            continue;
        for (const auto& child : category->categoryArray())
            child->clearActualCurrency();
    }
    // Comes last because the loop above still needs the budget rows to find their categories. A
    // category collected twice is merely cleared twice.
    clearPeriodArray();
}

void CategoryLogic::perform()
{
    // The rows go before the base class acts, so nothing it sets off can pick up the old ones.
    clearPeriodArray();
    ReferenceSyncLogic::perform();
}

void CategoryLogic::clearArrays()
{
    ReferenceSyncLogic::clearArrays();
    QMutexLocker lock(&listMutex());
    // Fresh FlowLists hold nullopt rather than empty lists. That difference makes the next
    // liveList() query the table again, where an empty list would count as loaded.
    m_income = FlowLists();
    m_outcome = FlowLists();
    m_arrayIncomeBudgetOfPeriod.reset();
    m_arrayExpenseBudgetOfPeriod.reset();
    m_previousBudgetRows.clear();
    ++m_budgetGeneration;
    ++m_budgetDataGeneration;
    // Released by hand so that this function does not hold the list lock while the kept first
    // lines are dropped.
    lock.unlock();
    dropKeptFirstLines();
}

// Lists

CategoryLogic::FlowLists* CategoryLogic::flowLists(qint32 flowType)
{
    // Any flow other than the two gives null, which callers must test. The pointer leads to
    // guarded members, so it may be used only while listMutex() is held.
    if (flowType == Categories::kIncome)
        return &m_income;
    if (flowType == Categories::kExpense)
        return &m_outcome;
    return nullptr;
}

CategoryLogic::CategoryList CategoryLogic::liveList(qint32 flowType)
{
    findRowLogics();
    QMutexLocker lock(&listMutex());
    FlowLists* lists = flowLists(flowType);
    if (lists == nullptr)
        return {};
    if (!lists->live) {
        // Both lists must exist before the query runs, because addUnlessKnown() ignores an
        // unloaded list and every row would be lost. It also means a flow without categories
        // counts as loaded and is not queried on each call.
        lists->live.emplace();
        lists->deleted.emplace();
        fillArrayFromDatabaseBytFlowType(flowType);
    }
    // The caller gets a sorted copy. The kept list stays in filing order, so later additions need
    // no sorted insertion.
    CategoryList list = *lists->live;
    sortByName(list);
    return list;
}

CategoryLogic::CategoryList CategoryLogic::deletedList(qint32 flowType)
{
    // Does not load anything itself, and answers in the order the categories were filed, not by
    // name.
    QMutexLocker lock(&listMutex());
    FlowLists* lists = flowLists(flowType);
    return lists != nullptr && lists->deleted ? *lists->deleted : CategoryList();
}

CategoryLogic::CategoryList CategoryLogic::arrayIncomeCategory()
{
    return liveList(Categories::kIncome);
}

CategoryLogic::CategoryList CategoryLogic::arrayOutcomeCategory()
{
    return liveList(Categories::kExpense);
}

CategoryLogic::CategoryList CategoryLogic::arrayIsDeletedIncomeCategory()
{
    return deletedList(Categories::kIncome);
}

CategoryLogic::CategoryList CategoryLogic::arrayIsDeletedOutcomeCategory()
{
    return deletedList(Categories::kExpense);
}

CategoryLogic::CategoryList CategoryLogic::arrayAllIncomeCategory()
{
    // Held over both reads so that a category deleted or restored in between cannot show up twice
    // or not at all. liveList() and deletedList() lock the same mutex again, which works only
    // because it is recursive.
    QMutexLocker lock(&listMutex());
    // The live list first: reading it is what loads the deleted one.
    CategoryList list = arrayIncomeCategory();
    return list + arrayIsDeletedIncomeCategory();
}

CategoryLogic::CategoryList CategoryLogic::arrayAllOutcomeCategory()
{
    QMutexLocker lock(&listMutex());
    // The live list first: reading it is what loads the deleted one.
    CategoryList list = arrayOutcomeCategory();
    return list + arrayIsDeletedOutcomeCategory();
}

CategoryLogic::CategoryList CategoryLogic::getArray()
{
    CategoryList list = arrayAllIncomeCategory() + arrayAllOutcomeCategory();
    // Joining the lists leaves up to four separate runs (live and deleted, for each flow), so the
    // whole is sorted once more.
    sortByName(list);
    return list;
}

CategoryLogic::CategoryList CategoryLogic::getFilterArray()
{
    CategoryList list = getArray();
    list.removeIf([this](const std::shared_ptr<Categories>& category) {
        // The order of the test matters for cost: checkForUse() is asked only about deleted
        // categories, while live ones stay without a lookup.
        return category->isDeleted() && !checkForUse(category);
    });
    return list;
}

void CategoryLogic::fillArrayFromDatabaseBytFlowType(qint32 flowType)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    QMutexLocker lock(&listMutex());
    // IFNULL makes a missing parent count like an empty one and a missing hidden flag like 0, so
    // rows with NULL in these columns are still read as visible top-level categories. Deleted rows
    // are included on purpose: the same pass fills the deleted list.
    Statement statement = store->prepareStatement(
        "SELECT * FROM `category` WHERE `flowType` = ? AND IFNULL(`parentPrimaryKey`, '') = '' "
        "AND IFNULL(`hidden`, 0) = 0 ORDER BY `name`");
    if (!statement)
        return;
    sqliteBindInt(statement.get(), 1, flowType);
    while (store->sqlite3_step(statement) == SQLITE_ROW)
        checkContainsObject(getObjectWithStatement(statement, true));
}

void CategoryLogic::fillArrayFromDatabase()
{
    // Does not create the flow lists. Lists not loaded yet stay that way and only the base class
    // files the objects; liveList() reads the flow again when it is first asked.
    fillArrayFromDatabaseBytFlowType(Categories::kIncome);
    fillArrayFromDatabaseBytFlowType(Categories::kExpense);
}

void CategoryLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    const auto category = asCategory(object);
    // Without a key there is nothing to compare by, so such objects, and those that are no
    // category, are left to the base class alone.
    if (!category || category->primaryKey().isEmpty()) {
        ReferenceSyncLogic::checkContainsObject(object);
        return;
    }
    // Subcategories live in their parents' lists only.
    if (!category->parentCategoryPrimaryKey().isEmpty()) {
        // Removing rather than just ignoring it matters for a category that was top-level and has
        // been moved under a parent: its old entry has to go.
        checkRemoveObject(category);
        return;
    }
    QMutexLocker lock(&listMutex());
    ReferenceSyncLogic::checkContainsObject(category);
    const QString key = category->primaryKey();
    // A flow changed by an edit leaves the other flow's lists.
    for (FlowLists* lists : {&m_income, &m_outcome}) {
        // For an ordinary expense category only the income lists are cleaned here. A hidden or
        // import category is removed from both flows, as is one whose flow is neither, because
        // flowLists() then gives null and matches no list.
        if (lists != flowLists(category->flowType()) || isImportKey(key) || category->hidden()) {
            removeKey(lists->live, key);
            removeKey(lists->deleted, key);
        }
    }
    FlowLists* lists = flowLists(category->flowType());
    if (lists == nullptr || isImportKey(key) || category->hidden())
        return;
    // Adding to one list goes with removing from the other, so a category that is deleted or
    // restored changes sides and never stands in both.
    if (category->isDeleted()) {
        addUnlessKnown(lists->deleted, category);
        removeKey(lists->live, key);
    } else {
        addUnlessKnown(lists->live, category);
        removeKey(lists->deleted, key);
    }
}

void CategoryLogic::checkRemoveObject(const KeyedObjectPtr& object)
{
    if (!object)
        return;
    QMutexLocker lock(&listMutex());
    ReferenceSyncLogic::checkRemoveObject(object);
    const QString key = object->primaryKey();
    // Both flows are searched by key, since the object's flow may have changed after it was filed.
    for (FlowLists* lists : {&m_income, &m_outcome}) {
        removeKey(lists->live, key);
        removeKey(lists->deleted, key);
    }
}

// Tree

std::shared_ptr<Categories> CategoryLogic::asCategory(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Categories>(object);
}

KeyedObjectPtr CategoryLogic::getObject(const QString& key)
{
    // Reading the object may build it from its row, and applyRow() can only resolve the account
    // and currency through logics found beforehand.
    findRowLogics();
    return BaseSyncLogic::getObject(key);
}

std::shared_ptr<Categories> CategoryLogic::parentOf(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return nullptr;
    // A parent object already held wins over the key; the lookup by key is the fallback and may
    // itself give null.
    if (auto parent = category->parentCategory())
        return parent;
    const QString key = category->parentCategoryPrimaryKey();
    return key.isEmpty() ? nullptr : asCategory(getObject(key));
}

CategoryLogic::CategoryList CategoryLogic::childrenOf(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return {};
    if (category->isCategoryArrayLoaded())
        return category->categoryArray();
    CategoryList children = arrayChildCategory(category);
    // Kept on the category so that later calls need no query. applyRow() and restoreFromRows()
    // reset it when the rows may say something else.
    category->setCategoryArray(children);
    return children;
}

CategoryLogic::CategoryList
CategoryLogic::arrayChildCategory(const std::shared_ptr<Categories>& category)
{
    BaseProvider* store = provider();
    // An empty key has to be refused: the query would match rows whose parent is stored as '',
    // which are top-level categories.
    if (store == nullptr || !category || category->primaryKey().isEmpty())
        return {};
    const QString parentKey = category->primaryKey();
    CategoryList children;
    std::shared_ptr<Categories> hiddenChild;
    findRowLogics();
    {
        QMutexLocker lock(&listMutex());
        Statement statement =
            store->prepareStatement("SELECT * FROM `category` WHERE `parentPrimaryKey` = ?");
        if (!statement)
            return {};
        sqliteBindString(statement.get(), 1, parentKey);
        while (store->sqlite3_step(statement) == SQLITE_ROW) {
            const auto child = asCategory(getObjectWithStatement(statement, true));
            // A row that names itself as its parent would make the tree endless, so it is skipped.
            if (!child || child == category)
                continue;
            // The child finds this category again by key when it asks for its parent.
            child->setParentCategoryPrimaryKey(parentKey);
            if (child->hidden())
                hiddenChild = child;
            else
                children.append(child);
        }
    }
    // Set only when a hidden row was found; otherwise the category's hidden item is left as it
    // was. Of several hidden rows the last one read counts.
    if (hiddenChild)
        category->setHiddenItem(hiddenChild);
    sortByName(children);
    return children;
}

void CategoryLogic::preloadChildren(const CategoryList& categories)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    CategoryList waiting;
    for (const auto& category : categories) {
        // Categories whose subcategories are already loaded keep their lists, and those without a
        // key cannot have rows pointing to them.
        if (category && !category->primaryKey().isEmpty() && !category->isCategoryArrayLoaded())
            waiting.append(category);
    }
    if (waiting.isEmpty())
        return;
    findRowLogics();
    // Every subcategory by its parent's key, in the order one parent's query reads them.
    QHash<QString, CategoryList> byParent;
    CategoryList read;
    {
        QMutexLocker lock(&listMutex());
        Statement statement = store->prepareStatement(
            "SELECT * FROM `category` WHERE IFNULL(`parentPrimaryKey`, '') <> ''");
        if (!statement)
            return;
        // The last step result is kept because the loop also ends on an error; only SQLITE_DONE
        // proves that every row was seen.
        int step = SQLITE_ROW;
        while ((step = store->sqlite3_step(statement)) == SQLITE_ROW) {
            // Taken from the row itself, not from the object, whose parent key is only set further
            // down in give().
            const QString parentKey =
                sqliteColumnString(statement.get(), ParentColumn, store->database());
            const auto child = asCategory(getObjectWithStatement(statement, true));
            if (!child || child->primaryKey() == parentKey)
                continue;
            byParent[parentKey].append(child);
            read.append(child);
        }
        // A partial read would hand some categories too few subcategories; the lookup of one
        // category answers them instead.
        if (step != SQLITE_DONE)
            return;
    }
    const auto give = [&](const std::shared_ptr<Categories>& category) {
        // Tested again because a list may have been loaded since the first check, or the same
        // category may stand in the input twice.
        if (!category || category->isCategoryArrayLoaded())
            return;
        const QString parentKey = category->primaryKey();
        CategoryList children;
        std::shared_ptr<Categories> hiddenChild;
        // A key without rows gives an empty list, which is then set like any other, so a childless
        // category is not queried for later.
        for (const auto& child : byParent.value(parentKey)) {
            if (child == category)
                continue;
            child->setParentCategoryPrimaryKey(parentKey);
            if (child->hidden())
                hiddenChild = child;
            else
                children.append(child);
        }
        if (hiddenChild)
            category->setHiddenItem(hiddenChild);
        sortByName(children);
        category->setCategoryArray(children);
    };
    // With rows A1 and A2 under A, the first loop gives A the list A1, A2, and the second gives A1
    // and A2 their own empty lists. Walking down the tree afterwards needs no further query.
    for (const auto& category : std::as_const(waiting))
        give(category);
    for (const auto& child : std::as_const(read))
        give(child);
}

// Rows

QLatin1String CategoryLogic::referenceTable() const
{
    return QLatin1String("category");
}

QList<QLatin1String> CategoryLogic::valueColumns() const
{
    // The order is a contract with bindValues(), which binds by offset, and with the Column
    // values, which read by index.
    return {QLatin1String("name"),
            QLatin1String("imageName"),
            QLatin1String("flowType"),
            QLatin1String("defaultCashFlowPrimaryKey"),
            QLatin1String("parentPrimaryKey"),
            QLatin1String("description"),
            QLatin1String("hidden"),
            QLatin1String("currencyKey"),
            QLatin1String("isDeleted"),
            QLatin1String("checkForGeneralCategoryPK")};
}

void CategoryLogic::bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                               int first) const
{
    // The cast is unchecked and relies on entries being made by makeEntry() or accepted by
    // asEntry(), which both deal in Categories only.
    const auto& category = static_cast<const Categories&>(entry);
    const std::shared_ptr<Balance> account = category.defaultCashFlow();
    const std::shared_ptr<Currency> currency = category.storedCurrency();
    // first is the parameter number of the name, and the rest follow in the order of
    // valueColumns(). With first = 2, for example, the currency key is bound to parameter 9.
    sqliteBindString(statement, first, category.name());
    sqliteBindString(statement, first + 1, category.imageName());
    sqliteBindInt(statement, first + 2, category.flowType());
    sqliteBindString(statement, first + 3, account ? account->primaryKey() : QString());
    sqliteBindString(statement, first + 4, category.parentCategoryPrimaryKey());
    sqliteBindString(statement, first + 5, category.description());
    sqliteBindInt(statement, first + 6, category.hidden() ? 1 : 0);
    // No stored code: the category follows whatever currency is the profile's default.
    sqliteBindString(statement, first + 7, currency ? currency->key() : QString());
    sqliteBindInt(statement, first + 8, category.isDeleted() ? 1 : 0);
    sqliteBindString(statement, first + 9, category.checkForGeneralCategory());
}

QList<ReferenceSyncLogic::UseColumn> CategoryLogic::useColumns() const
{
    // Columns that hold a category's key. Subcategories count as a use of their parent, and so do
    // account links, even when no amount was ever registered.
    return {{QLatin1String("transactions"), QLatin1String("categoryPrimaryKey")},
            {QLatin1String("category"), QLatin1String("parentPrimaryKey")},
            {QLatin1String("planItem"), QLatin1String("parentPrimaryKey")},
            {QLatin1String("balanceIncomeCategory"), QLatin1String("categoryPrimaryKey")},
            {QLatin1String("balanceOutcomeCategory"), QLatin1String("categoryPrimaryKey")}};
}

void CategoryLogic::ownCategory(Categories& category) const
{
    // Work on this profile, such as a device sync, may run while another one is the open one:
    // the category's tree is this profile's.
    if (auto* profile = dynamic_cast<DatabaseProvider*>(provider()))
        category.setProfileServices(profile->weak_from_this());
}

std::shared_ptr<BaseGuideObject> CategoryLogic::makeEntry() const
{
    return std::make_shared<Categories>(BaseObject::blank);
}

std::shared_ptr<BaseGuideObject> CategoryLogic::asEntry(const KeyedObjectPtr& object) const
{
    return std::dynamic_pointer_cast<Categories>(object);
}

void CategoryLogic::applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                             sqlite3* database) const
{
    auto& category = static_cast<Categories&>(entry);
    ownCategory(category);
    category.setName(sqliteColumnString(statement, NameColumn, database));
    category.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    category.setFlowType(sqliteColumnInt(statement, FlowTypeColumn, database));

    BaseProvider* store = provider();
    const QString accountKey = sqliteColumnString(statement, DefaultCashFlowColumn, database);
    std::shared_ptr<Balance> account;
    if (!accountKey.isEmpty() && store != nullptr) {
        // Only the pointer found earlier is used, never the provider's registry, because the lists
        // may be locked here. If findRowLogics() has not run before, the category comes out
        // without its account.
        if (EntityLogic* accounts = m_accountLogic.load())
            account = std::dynamic_pointer_cast<Balance>(accounts->getObject(accountKey));
    }
    category.setDefaultCashFlow(std::move(account));

    category.setDescription(sqliteColumnString(statement, DescriptionColumn, database));
    category.setHidden(sqliteColumnInt(statement, HiddenColumn, database) != 0);

    // An empty or unknown code leaves no stored currency, which reads as the profile's default.
    const QString code = sqliteColumnString(statement, CurrencyColumn, database);
    std::shared_ptr<Currency> currency;
    if (!code.isEmpty() && store != nullptr) {
        if (EntityLogic* currencies = m_currencyLogic.load())
            currency = std::dynamic_pointer_cast<Currency>(currencies->getObject(code));
    }
    category.setCurrency(std::move(currency));

    category.setIsDeleted(sqliteColumnInt(statement, IsDeletedColumn, database) != 0);
    category.setCheckForGeneralCategory(
        sqliteColumnString(statement, GeneralCategoryColumn, database));
    // Both reload lazily from the rows.
    category.setCategoryArray(std::nullopt);
    category.setParentCategoryPrimaryKey(sqliteColumnString(statement, ParentColumn, database));
}

// Helpers

void CategoryLogic::Touched::add(const std::shared_ptr<Categories>& category)
{
    // Compares pointers, not keys: two objects with the same key are both recorded, and each is
    // restored.
    if (category && !categories.contains(category))
        categories.append(category);
}

bool CategoryLogic::writeTree(const char* operation, const std::function<bool(Touched&)>& writes)
{
    if (provider() == nullptr || !beginTransaction())
        return false;
    Touched touched;
    // The writes must add each category to touched, or a failure leaves it with values that were
    // never stored.
    const bool written = guarded(operation, false, [&] { return writes(touched); });
    if (written && commitTransaction())
        return true;
    if (!written)
        rollbackTransaction();
    // Has to follow the rollback, so that the rows read back are the former ones. A failed commit
    // also ends up here, without a rollback call of its own.
    restoreFromRows(touched);
    return false;
}

void CategoryLogic::restoreFromRows(const Touched& touched)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    for (const auto& category : touched.categories) {
        const QString key = category->primaryKey();
        if (rowExists(key)) {
            // Refills the same object, so everyone holding a pointer to it sees the stored values
            // again.
            reloadObject(category);
        } else {
            // Without a row the category was new. It leaves the provider's map only if the key
            // still leads to this very object, since another one may be registered there.
            if (store->getObject(key) == category)
                store->removeObjectForKey(key);
            // Works by key and so also removes another object filed under it, which is why the
            // mapped one is filed again below.
            checkRemoveObject(category);
            // Whatever the failed change replaced under the key is filed again.
            if (const KeyedObjectPtr mapped = store->getObject(key))
                checkContainsObject(mapped);
        }
        // The failed change may have moved subcategories in or out, so the list is forgotten and
        // read again when needed.
        category->setCategoryArray(std::nullopt);
    }
}

void CategoryLogic::showAlert(const char* key)
{
    const QString text = Strings::text(key);
    // Without an application object there is no event loop to hand the alert to, so it is shown
    // directly, as on the main thread.
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        ShellHooks::current()->showErrorAlertWihMessage(text);
        return;
    }
    // The text is looked up beforehand and captured by value, so the deferred call does not depend
    // on the key pointer still being valid.
    onMain([text] { ShellHooks::current()->showErrorAlertWihMessage(text); });
}

} // namespace dorvask
