#pragma once

#include "logic/ReferenceSyncLogic.h"
#include "model/BudgetReportItem.h"
#include "model/ProfileServices.h"
#include "storage/BaseProvider.h"
#include "storage/CachedStatement.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace dorvask {

class Balance;
class Categories;
class Currency;
class Payee;
class PlanItemLogic;
class Transaction;

// What the category editor holds in its rows when the user taps Save, handed to the save in one
// piece so that the shared category is only changed once the save has been decided and stored.
struct CategoryEditorValues
{
    QString name;
    QString imageName;
    // 1 income, 2 expense.
    qint32 flowType = 0;
    std::shared_ptr<Balance> defaultCashFlow;
    // Null for a top-level category.
    std::shared_ptr<Categories> parentCategory;
    QString description;
    // Null: the profile's default currency.
    std::shared_ptr<Currency> currency;

    // The values the category carries now.
    [[nodiscard]] static CategoryEditorValues of(const Categories& category);
};

// The income and expense categories of the open profile (table `category`): a tree of at most
// two levels, the lists of its top-level categories by flow, the default tree of a new profile
// and the categories linked to accounts.
//
// Rules of the tree: names are unique among the siblings of one flow; a subcategory has its
// parent's flow; only leaves carry amounts, so a category that has transactions or plan lines
// and gets its first subcategory is split: it becomes the subcategory named
// "GeneralCurrencyGroupTitle" of a new parent that takes its old name, keeping its key and
// therefore its amounts. A category loses its row only when nothing uses it and the profile was
// never synchronised (see ReferenceSyncLogic).
//
// Every save, delete, split, seeding, re-keying and link replacement is one database
// transaction: on failure the rows are as before, memory is read back from them, nothing is
// journaled or sent and the caller gets false.
//
// Journal: a local change of a subcategory writes its own record without sending it and sends
// its parent as an edit, whose archive carries the whole family; erasing a subcategory writes
// only its own record.
class CategoryLogic : public ReferenceSyncLogic, public CategoryTreeLogic
{
public:
    using CategoryList = QList<std::shared_ptr<Categories>>;

    // The two hidden categories statement imports file their amounts under.
    static constexpr QLatin1String kIncomeImportCategoryKey{"IIA0E5DC-2BED-11DE-A1C2-7DA455D89593"};
    static constexpr QLatin1String kOutcomeImportCategoryKey{
        "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593"};

    // What saveCategory() did.
    enum class SaveResult
    {
        Saved = 0,
        // Refused with an alert shown, or the write failed (the storage alert shown).
        Refused = 1,
        // A top-level category with a subcategory of the other flow; nothing saved, the caller
        // asks the user.
        ChildOfOtherFlow = 2,
    };

    explicit CategoryLogic(BaseProvider& provider);
    ~CategoryLogic() override;

    // Registers the maker under the name categories give as their logic.
    static void registerLogic();

    // Lists. The live lists are sorted by name; a list loads on its first read. Only visible
    // top-level categories are in them, never the import categories.
    [[nodiscard]] CategoryList arrayIncomeCategory();
    [[nodiscard]] CategoryList arrayOutcomeCategory();
    // Empty before the live list of the flow was first read.
    [[nodiscard]] CategoryList arrayIsDeletedIncomeCategory();
    [[nodiscard]] CategoryList arrayIsDeletedOutcomeCategory();
    // The live list followed by the deleted one.
    [[nodiscard]] CategoryList arrayAllIncomeCategory();
    [[nodiscard]] CategoryList arrayAllOutcomeCategory();
    // Live and deleted visible top-level categories of both flows, by name.
    [[nodiscard]] CategoryList getArray();
    // The same without the deleted ones nothing uses any more.
    [[nodiscard]] CategoryList getFilterArray();

    // Tree services of the categories.
    using BaseSyncLogic::getObject;
    KeyedObjectPtr getObject(const QString& key) override;
    // The visible subcategories by name, each to find its parent again by key; a hidden one
    // becomes the category's hiddenItem().
    CategoryList arrayChildCategory(const std::shared_ptr<Categories>& category) override;
    // The earliest budget line of the category's own flow; null when none.
    std::shared_ptr<PlanItem>
    firstPlanItemForCategory(const std::shared_ptr<Categories>& category) override;

    // Journaled changes; the short forms of BaseSyncLogic reach these.
    using ReferenceSyncLogic::addObject;
    using ReferenceSyncLogic::deleteObject;
    using ReferenceSyncLogic::editObject;
    bool addObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                   bool perform, bool sendICloud) override;
    bool editObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                    bool perform, bool sendICloud) override;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;
    [[nodiscard]] bool editSyncForObject(const KeyedObjectPtr& object, qint32 action,
                                         const SyncPtr& syncFromICloud, bool sendICloud,
                                         QList<SyncPtr>& toSend) override;
    // Sets the transient fields the archive of the category carries: whether transactions use
    // it and its family, and when each was changed last.
    void fillSync(const SyncPtr& sync, const std::shared_ptr<Categories>& category);

    // Splits the category when it has subcategories and carries amounts itself. False when a
    // write failed; nothing is changed then.
    [[nodiscard]] bool checkForGeneralCategory(const std::shared_ptr<Categories>& category);

    // What saveCategory() does with subcategories of another flow than a top-level category.
    enum class OtherFlowChildren
    {
        // Nothing is saved and the answer is ChildOfOtherFlow, so the caller can ask the user.
        Ask,
        // The user agreed: they take the category's flow, stored with it.
        TakeTheFlow,
    };

    // The editor's save of the values onto the category (isEditing: a stored one, else a new
    // one). Every refusal, and the question about subcategories of another flow, is decided
    // from the values before anything changes; the category takes the values and moves between
    // its former and its new parent's subcategories only within the one database transaction
    // that stores it. When the write fails the category, its subcategories and both parents are
    // as stored and the answer is Refused.
    SaveResult saveCategory(const std::shared_ptr<Categories>& category,
                            const CategoryEditorValues& values, bool isEditing,
                            OtherFlowChildren otherFlowChildren = OtherFlowChildren::Ask);
    // The quick editor's save; the duplicate test runs against the parent before the change.
    bool saveItem(const std::shared_ptr<Categories>& category, const QString& name,
                  const QString& description, const QString& imageName,
                  const std::shared_ptr<Categories>& parentCategory,
                  const std::shared_ptr<Currency>& currency,
                  const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing);

    // Gives a category another key everywhere it is stored: transactions, subcategories, its
    // row, plan lines, account links, statement key words and the journal. All or nothing;
    // objects in memory are not touched. A new key must be of the form the program makes.
    [[nodiscard]] bool replaceCategory(const QString& oldKey, const QString& newKey);

    // Queries.
    [[nodiscard]] bool hasTransaction(const std::shared_ptr<Categories>& category);
    void fillHasTransaction(const std::shared_ptr<Categories>& category);
    // A sibling of one flow (same parent, another key) named exactly the text; null when none.
    [[nodiscard]] std::shared_ptr<Categories>
    isCategoryExistsByFullName(const QString& text, const std::shared_ptr<Categories>& category);
    // The first top-level category, hidden and deleted ones included, of that full name.
    [[nodiscard]] std::shared_ptr<Categories> getCategoryByFullName(const QString& text);
    // Of every category of that name, the last one read.
    [[nodiscard]] std::shared_ptr<Categories> getCategoryByName(const QString& name);
    // The first top-level category of that name and description.
    [[nodiscard]] std::shared_ptr<Categories> getCategoryByName(const QString& name,
                                                                const QString& description);
    // The local category matching another store's category by content (name, description,
    // flow, hidden flag and icon, and the same of the parent); of several, the last read.
    [[nodiscard]] std::shared_ptr<Categories>
    getCategoryByCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<Categories> getIncomeImportCategory();
    [[nodiscard]] std::shared_ptr<Categories> getOutcomeImportCategory();
    // An unsaved pseudo-category, without a key, for amounts that have no category.
    [[nodiscard]] static std::shared_ptr<Categories> unCategorizedCategory(qint32 flowType);

    // Account links. Reading skips links to categories that no longer exist; the result is
    // by name.
    [[nodiscard]] CategoryList getIncomeCategoryArrayForBalance(const QString& balanceKey);
    [[nodiscard]] CategoryList getOutcomeCategoryArrayForBalance(const QString& balanceKey);
    // Replaces the account's links of that flow by the categories, in one transaction.
    [[nodiscard]] bool editIncomeCategoryArrayForBalance(const QString& balanceKey,
                                                         const CategoryList& categories);
    [[nodiscard]] bool editOutcomeCategoryArrayForBalance(const QString& balanceKey,
                                                          const CategoryList& categories);

    // The default tree. A new, unsaved category; with a parent key, its parent is a bare
    // category holding only that key.
    [[nodiscard]] static std::shared_ptr<Categories>
    newCategory(const QString& key, const QString& name, const QString& imageName, qint32 flowType,
                const QString& parentPrimaryKey);
    // The 64 categories of the default tree in their order, names in the interface language.
    [[nodiscard]] static CategoryList defaultCategoryArray();
    // Replaces every category by the default tree and the two import categories, journaling
    // the tree as added at the earliest moment so any synchronised version wins over it. A
    // journal record already there is kept. False, with the table as it was, when a write
    // failed.
    [[nodiscard]] bool fillNewDatabase() override;

    // ---- Budget rows and plan-line operations (budget-rows helper) ----------------------

    // The plan of the category for the window into its budget entry for that window (a parent
    // sums its children in its actual currency).
    void fillPlan(const std::shared_ptr<Categories>& category, const QDateTime& from,
                  const QDateTime& to);
    // The same for the fact.
    void fillFact(const std::shared_ptr<Categories>& category, const QDateTime& from,
                  const QDateTime& to);
    // The budget line of the category that begins last; null for none.
    [[nodiscard]] std::shared_ptr<PlanItem>
    lastPlanItemForCategory(const std::shared_ptr<Categories>& category);
    // Deletes the category's budget lines (of both flows) that begin on or after the date, or
    // all of them, through the plan-line logic with the switches given. False when one could
    // not be deleted.
    [[nodiscard]] bool deleteAllPlanItemsFrom(const QDateTime& date,
                                              const std::shared_ptr<Categories>& category,
                                              bool editSync, const SyncPtr& syncFromICloud,
                                              bool perform, bool sendICloud);
    [[nodiscard]] bool deleteAllPlanItems(const std::shared_ptr<Categories>& category,
                                          bool editSync, const SyncPtr& syncFromICloud,
                                          bool perform, bool sendICloud);
    // -- budget: public
    // The period of the budget rows. A period other than the stored one drops the rows.
    void setBudgetPeriod(const QDateTime& begin, const QDateTime& end);
    [[nodiscard]] QDateTime beginBudgetDate() const;
    [[nodiscard]] QDateTime endBudgetDate() const;
    // The sorted budget rows of the period (with the categories that have only transactions),
    // computed on first request and kept until the period, a transaction, a plan line, an
    // account or a currency changes. nullopt while the period is not set.
    [[nodiscard]] std::optional<CategoryList> arrayIncomeBudgetOfPeriod();
    [[nodiscard]] std::optional<CategoryList> arrayExpenseBudgetOfPeriod();

    // The top-level rows of the flow for the window, with plan and fact filled into their
    // budget entries and sorted by fact, then plan; subcategories sit, sorted the same way, in
    // their parents' entries. With showNotPlanBudget categories that only have transactions
    // are rows too.
    [[nodiscard]] CategoryList getBudgetArrayForPeriodFrom(const QDateTime& begin,
                                                           const QDateTime& end, bool isIncome,
                                                           bool showNotPlanBudget);
    // The same rows grouped but neither filled nor sorted.
    [[nodiscard]] CategoryList getListBudgetArrayForPeriodFrom(const QDateTime& begin,
                                                               const QDateTime& end, bool isIncome,
                                                               bool showNotPlanBudget);
    // Top-level rows: a subcategory moves into its parent's sub-items for the window
    // (subItemsOnlyPlan when onlyPlan), the parent taking its place once.
    [[nodiscard]] CategoryList
    arrayCategoryWithoutSubCategoryWithArray(const CategoryList& categories, const QDateTime& begin,
                                             const QDateTime& end, bool onlyPlan);
    void fillListBudgetArray(const CategoryList& categories, const QDateTime& begin,
                             const QDateTime& end);
    // fillListBudgetArray(), answering the categories.
    CategoryList getBudgetArrayForPeriod(const CategoryList& categories, const QDateTime& begin,
                                         const QDateTime& end);
    // The plan and the fact of a leaf: its own lines prorated to the window, and what was
    // registered in it, in its actual currency.
    void fillSubItemPlan(const std::shared_ptr<Categories>& category, const QDateTime& from,
                         const QDateTime& to);
    void fillSubItemFact(const std::shared_ptr<Categories>& category, const QDateTime& from,
                         const QDateTime& to);
    // By fact in the default currency, then plan, both descending.
    [[nodiscard]] CategoryList sortCategoryArray(const CategoryList& categories,
                                                 const QDateTime& begin, const QDateTime& end);
    // The plan-versus-fact report of the report selection, both sums in the default currency,
    // in the categories' report entries. Amounts without a category count under a row named
    // "NotCategory"; a parent row carries no sums, only its sub-items. Sorted by full name.
    [[nodiscard]] CategoryList getReportBudgetArrayForPeriod(const QDateTime& begin,
                                                             const QDateTime& end, bool isIncome);
    // A registered row as the report's sums count it, without the row itself: its amount in
    // the default currency and the keys of the payee and class it is grouped by.
    struct ReportFact
    {
        double amount = 0;
        QString payeeKey;
        QString classKey;
    };
    // By category key (the empty key for the row named "NotCategory"), each list in the order
    // the entry's fact items would have.
    using ReportFacts = QHash<QString, QList<ReportFact>>;
    // getReportBudgetArrayForPeriod() with the same sums, without building the registered rows:
    // the entries get no fact items. The rows' amounts, payees and classes go to facts if given.
    [[nodiscard]] CategoryList getReportBudgetSumsForPeriod(const QDateTime& begin,
                                                            const QDateTime& end, bool isIncome,
                                                            ReportFacts* facts = nullptr);
    // The plan lines of the window within the report selection, by begin.
    [[nodiscard]] QList<std::shared_ptr<PlanItem>> getPlanArrayFrom(const QDateTime& begin,
                                                                    const QDateTime& end);
    // deleteAllPlanItems() journaled, sent and told.
    [[nodiscard]] bool deleteAllPlanItems(const std::shared_ptr<Categories>& category);

    // ---- Cash-flow graph sums (cash-flow helper) ---------------------------------------

    // -- cashflow: public
    // Which transactions a cash-flow series counts. An empty list puts no limit on its column.
    struct CashFlowFilter
    {
        QList<std::shared_ptr<Categories>> categories{};
        // Transactions without a category count too; with no categories and this off, only
        // categorised ones count.
        bool allowEmptyCategory = false;
        QList<std::shared_ptr<Payee>> payees{};
        QList<std::shared_ptr<ClassType>> classTypes{};
        QList<std::shared_ptr<Balance>> cashFlows{};
        QList<std::shared_ptr<TransactionType>> transactionTypes{};
        // 0 all, 1 cleared only, anything else uncleared only.
        qint32 clearedTransaction = 0;
        // The running balance starts at 0 instead of the accounts' balance at the begin.
        bool forBudget = false;
    };
    using ReportItemList = QList<BudgetReportItem>;
    // Bucket periods.
    static constexpr qint32 kCashFlowDay = 0;
    static constexpr qint32 kCashFlowWeek = 1;
    static constexpr qint32 kCashFlowMonth = 2;

    // The running series from `from` to `to` in buckets of filtrPeriod, amounts in the currency
    // (the default one when null): each item holds the income and outcome from `from` to the end
    // of its bucket and, as value, the running balance of the accounts. Empty for a missing date,
    // an end before the begin or when the sums could not be read.
    [[nodiscard]] ReportItemList
    getArrayForCashFlowGraphFrom(const QDateTime& from, const QDateTime& to,
                                 const CashFlowFilter& filter,
                                 const std::shared_ptr<Currency>& currency, qint32 filtrPeriod);
    // The same in day buckets for ranges shorter than 61 calendar days, else in month buckets.
    [[nodiscard]] ReportItemList
    getArrayForCashFlowGraphFrom(const QDateTime& from, const QDateTime& to,
                                 const CashFlowFilter& filter,
                                 const std::shared_ptr<Currency>& currency);
    // The series of the reports' selection in the default currency, buckets chosen by range.
    [[nodiscard]] ReportItemList getArrayForCashFlowGraphFrom(const QDateTime& from,
                                                              const QDateTime& to);
    // The same with the buckets given.
    [[nodiscard]] ReportItemList
    getArrayForCashFlowGraphFrom(const QDateTime& from, const QDateTime& to, qint32 filtrPeriod);
    // Turns a running series back into the income and outcome of each bucket and adds what the
    // budget lines of the reports' selection plan for it, in the default currency.
    [[nodiscard]] ReportItemList
    getArrayForCashFlowGraphFromAccumulativeFromArray(const ReportItemList& accumulative,
                                                      const QDateTime& from, const QDateTime& to);
    // Midnight that begins the bucket after the one beginning at beginDateX: the next day, seven
    // days on, or one calendar month on but no later than the day after endDate; fallback for
    // another period.
    [[nodiscard]] static QDateTime endDateX(const QDateTime& fallback, const QDateTime& endDate,
                                            const QDateTime& beginDateX, qint32 period);
    // The amounts dated from beginDate to endDate (both included), each converted from its
    // account's currency into the default one.
    [[nodiscard]] static double
    defaultCurrencySumForPeriod(const QList<std::shared_ptr<Transaction>>& amounts,
                                const QDateTime& beginDate, const QDateTime& endDate);

    // Observers and caches.
    // Drops the budget rows of the period; told by the logics the rows depend on.
    void clearPeriodArray();
    // A rate changed: every loaded category forgets the currency its plan is shown in.
    void currencyUpdate();
    // Forgets the logics it watches; told when one of them closes.
    void clearLogic();
    void perform() override;
    void clearArrays() override;

    void checkContainsObject(const KeyedObjectPtr& object) override;
    void checkRemoveObject(const KeyedObjectPtr& object) override;

protected:
    [[nodiscard]] QLatin1String referenceTable() const override;
    [[nodiscard]] QList<QLatin1String> valueColumns() const override;
    void bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                    int first) const override;
    [[nodiscard]] QList<UseColumn> useColumns() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject> makeEntry() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject>
    asEntry(const KeyedObjectPtr& object) const override;
    void applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                  sqlite3* database) const override;
    void fillArrayFromDatabase() override;

private:
    // The categories a change touched, read back from their rows when it fails.
    struct Touched
    {
        CategoryList categories;
        void add(const std::shared_ptr<Categories>& category);
    };
    struct FlowLists
    {
        std::optional<CategoryList> live;
        std::optional<CategoryList> deleted;
    };

    [[nodiscard]] static std::shared_ptr<Categories> asCategory(const KeyedObjectPtr& object);
    // The category of the last key the query reads in its first column; null when it reads
    // none.
    [[nodiscard]] std::shared_ptr<Categories> categoryOfLastKey(const QByteArray& sql,
                                                                const QStringList& values);
    // Ties the category to this profile (see Categories::setProfileServices).
    void ownCategory(Categories& category) const;
    // The parent held or found by key; null for a top-level category.
    [[nodiscard]] std::shared_ptr<Categories> parentOf(const std::shared_ptr<Categories>& category);
    // The loaded subcategories, else those of the rows (then kept on the category).
    [[nodiscard]] CategoryList childrenOf(const std::shared_ptr<Categories>& category);
    // Gives the categories whose subcategories are not loaded yet, and those subcategories, their
    // lists from one statement over every subcategory, instead of one query per category.
    void preloadChildren(const CategoryList& categories);
    [[nodiscard]] FlowLists* flowLists(qint32 flowType);
    [[nodiscard]] CategoryList liveList(qint32 flowType);
    [[nodiscard]] CategoryList deletedList(qint32 flowType);
    void fillArrayFromDatabaseBytFlowType(qint32 flowType);
    // Looks up the account and currency logics a row refers to, when not known yet. Called
    // before the lists are locked: the provider's registry is locked before any logic's lists,
    // so a row must not ask the registry while they are held.
    void findRowLogics();

    // Runs the writes in one transaction; on failure rolls back and reads what they touched
    // back from the rows.
    bool writeTree(const char* operation, const std::function<bool(Touched&)>& writes);
    void restoreFromRows(const Touched& touched);

    [[nodiscard]] bool splitIfCarriesAmounts(const std::shared_ptr<Categories>& category,
                                             Touched& touched);
    [[nodiscard]] bool checkMoveHideSubcategories(const std::shared_ptr<Categories>& category,
                                                  Touched& touched);
    // Whether another category of that flow under that parent ('' for the top level) carries
    // the name.
    [[nodiscard]] bool hasSiblingNamed(const QString& name, const QString& parentKey,
                                       qint32 flowType, const QString& exceptKey);
    [[nodiscard]] bool hasPlanItem(const QString& key);
    [[nodiscard]] bool hasChildRows(const QString& key);
    void showAlert(const char* key);

    [[nodiscard]] CategoryList linkedCategories(const char* sql, const QString& balanceKey);
    [[nodiscard]] bool replaceLinks(const char* deleteSql, const char* insertSql,
                                    const QString& balanceKey, const CategoryList& categories);

    // -- budget helpers
    [[nodiscard]] PlanItemLogic* planItemLogic() const;
    [[nodiscard]] std::optional<CategoryList> budgetRowsOfPeriod(bool isIncome);
    // The lines of the category key that begin on or after the date (all when it is null).
    [[nodiscard]] bool deletePlanItems(const QDateTime& from,
                                       const std::shared_ptr<Categories>& category, bool editSync,
                                       const SyncPtr& syncFromICloud, bool perform,
                                       bool sendICloud);
    // The plan (or the fact) of a category: a leaf's own, or its children's in its actual
    // currency. A hidden child stands for the category itself and always counts.
    void fillFamily(const std::shared_ptr<Categories>& category, const QDateTime& from,
                    const QDateTime& to, bool plan);

    // The budget period; guarded by listMutex() as the rows are.
    QDateTime m_beginBudgetDate;
    QDateTime m_endBudgetDate;
    // Counts the drops of the rows, so that rows computed while one happened are not kept.
    quint64 m_budgetGeneration = 0;
    // Counts only the drops for changed data, not those for another period.
    quint64 m_budgetDataGeneration = 0;
    // The rows of the period shown before, held until the data changes or another period's
    // rows replace them; guarded by listMutex().
    CategoryList m_previousBudgetRows;
    // The budget and report entries are refilled in place: clearing, then adding. Held for a
    // whole refill, so that two threads computing rows at once do not count a line twice. Taken
    // before any other lock and recursive, as the public fillers call each other.
    std::recursive_mutex m_budgetFillMutex;
    // While one flow's rows are filled: its plan lines and registered amounts of the window,
    // read in one statement each and grouped by category key, so the leaves are answered from
    // memory rather than one query each. Guarded by m_budgetFillMutex; nullopt otherwise.
    struct BudgetBatch
    {
        QDateTime from;
        QDateTime to;
        bool isIncome = false;
        // Lines by begin under their category key ("" for the lines without one).
        QHash<QString, QList<std::shared_ptr<PlanItem>>> lines;
        // Per category key ("" for none): each account currency's stored rate and sum.
        QHash<QString, QList<std::pair<double, double>>> facts;
    };
    std::optional<BudgetBatch> m_budgetBatch;
    // The queries every fill of budget rows asks, each prepared once.
    struct BudgetStatements
    {
        CachedStatement lineKeys;
        CachedStatement factKeys;
        CachedStatement batchLines;
        CachedStatement batchFacts;
    };
    BudgetStatements m_budgetStatements;
    // Reads the batch of the flow and window; false (no batch) when a query fails, and the
    // leaves then ask one by one as before.
    bool loadBudgetBatch(const QDateTime& from, const QDateTime& to, bool isIncome);
    // Whether the batch answers for the leaf over the window.
    [[nodiscard]] bool batchCovers(const Categories& leaf, const QDateTime& from,
                                   const QDateTime& to) const;
    // The categories whose report entries were filled. A report entry holds transactions, which
    // hold their category, so the entries are emptied when the logic goes with its profile.
    struct ReportFilledCategories
    {
        ReportFilledCategories() = default;
        ~ReportFilledCategories();
        ReportFilledCategories(const ReportFilledCategories&) = delete;
        ReportFilledCategories& operator=(const ReportFilledCategories&) = delete;
        void add(const std::shared_ptr<Categories>& category);

        std::mutex mutex;
        QHash<const Categories*, std::weak_ptr<Categories>> categories;
    };
    ReportFilledCategories m_reportFilledCategories;
    // While report rows are computed: the first line of every category and flow, keyed
    // "<category key>#1" (income) or "#0" (expense), read in one statement; nullopt otherwise.
    std::mutex m_firstLinesMutex;
    std::optional<QHash<QString, std::shared_ptr<PlanItem>>> m_firstLines;
    // The first lines read for budget rows, kept for the next fill (the other flow's, another
    // period's or the same period again) while m_budgetDataGeneration is the one they were read
    // under: every change of data the rows are dropped for moves it on. Guarded by
    // m_firstLinesMutex.
    std::optional<QHash<QString, std::shared_ptr<PlanItem>>> m_keptFirstLines;
    quint64 m_keptFirstLinesGeneration = 0;
    // The same for report rows, whose first lines are the earliest line that still has its rule;
    // while they are kept, the categories, rules and lines read with them are in memory as well.
    std::optional<QHash<QString, std::shared_ptr<PlanItem>>> m_keptReportFirstLines;
    quint64 m_keptReportFirstLinesGeneration = 0;
    void dropKeptFirstLines();
    // Reads at once what report rows would otherwise ask for one key at a time: every category,
    // the repetition rules of the plan lines and each category's first line. The first lines
    // are answered from memory until finishReportRows().
    void preloadReportRows(BaseProvider& store);
    // Both report-row computations: with the registered rows built, or their sums alone.
    [[nodiscard]] CategoryList reportBudgetRows(const QDateTime& begin, const QDateTime& end,
                                                bool isIncome, bool buildRows, ReportFacts* facts);
    void finishReportRows();
    // Only the first lines of preloadReportRows(), for a fill of budget rows, read once for both
    // flows of a period; false when they were not loaded (already there, or unreadable), so the
    // caller does not finish them.
    bool preloadFirstLines();

    // -- cashflow helpers
    // The accounts' balance before the date, each converted into the currency.
    [[nodiscard]] double cashFlowOpeningValue(const QDateTime& date,
                                              const QList<std::shared_ptr<Balance>>& accounts,
                                              double currencyRate);
    // The filter of the reports' selection; with chooseEmpty the empty category counts exactly
    // when no category is selected, else always.
    [[nodiscard]] CashFlowFilter reportCashFlowFilter(bool chooseEmpty) const;

    FlowLists m_income;
    FlowLists m_outcome;
    // The budget rows of the current period; filled by the budget computations.
    std::optional<CategoryList> m_arrayIncomeBudgetOfPeriod;
    std::optional<CategoryList> m_arrayExpenseBudgetOfPeriod;

    // The logics whose changes invalidate the budget rows, watched while they live.
    std::mutex m_watchedMutex;
    QList<BaseLogic*> m_watched;
    std::unique_ptr<QObject> m_observerContext;
    // What a row's account and currency resolve through; null until found.
    std::atomic<EntityLogic*> m_accountLogic{nullptr};
    std::atomic<EntityLogic*> m_currencyLogic{nullptr};
};

} // namespace dorvask
