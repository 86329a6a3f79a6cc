#pragma once

#include "logic/BaseSyncLogic.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace dorvask {

class BudgetInfo;
class EntityLogic;
class Categories;
class ClassType;
class Currency;
class Payee;
class Periodicity;
class PlanItem;
class Transaction;

// The budget lines of the open profile (table `planItem`): each plans an amount per repetition
// period for one category and flow over a range of dates. Saving a line carves the other lines
// of its category and flow around it so that they never overlap, and gives all of them the
// saved line's class, currency, payee and repetition rule. The plan and fact sums over a window
// that budgets and reports show are computed here too.
//
// A line owns its repetition rule: the rule's row is written and deleted with the line, and a
// line whose rule row is missing is never read.
class PlanItemLogic : public BaseSyncLogic
{
public:
    using PlanItemPtr = std::shared_ptr<PlanItem>;
    using PlanItemList = QList<PlanItemPtr>;
    using CategoryList = QList<std::shared_ptr<Categories>>;
    using TransactionList = QList<std::shared_ptr<Transaction>>;

    explicit PlanItemLogic(BaseProvider& provider);
    ~PlanItemLogic() override;

    // Registers the maker under the name plan lines give as their logic.
    static void registerLogic();

    // ---- Store, carving and editor support (lines helper) ------------------------------

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    using BaseSyncLogic::getObjectWithStatement;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    void reloadObject(const KeyedObjectPtr& object) override;

    // A new, unsaved line for the editor: the category's rule, class, payee and currency, the
    // unit period that holds the date, and a proposed sum.
    [[nodiscard]] PlanItemPtr planItemForCategory(const std::shared_ptr<Categories>& category,
                                                  const QDateTime& beginDate);
    // -- lines: public

    // The editor's save (and the merge's): the line gets the category (its flow too), sum,
    // class, payee, currency, dates and the rule's type, custom flag and count; the other lines
    // of the category are carved around it and take its shared settings. One database
    // transaction: false, with rows and memory as before, when a write failed (the storage alert
    // shown once) or when the category has subcategories and the save was not from another store
    // (an alert shown). syncFromICloud is the incoming journal record of a merged change.
    [[nodiscard]] bool savePlanItem(const PlanItemPtr& planItem,
                                    const std::shared_ptr<Categories>& category, double sum,
                                    const std::shared_ptr<ClassType>& classType,
                                    const std::shared_ptr<Payee>& payee,
                                    const std::shared_ptr<Currency>& currency,
                                    const QDateTime& beginDate, const QDateTime& endDate,
                                    const std::shared_ptr<Periodicity>& periodicity, bool editSync,
                                    const SyncPtr& syncFromICloud, bool perform, bool sendICloud);
    // The editor's form: journaled, told, sent.
    [[nodiscard]] bool savePlanItem(const PlanItemPtr& planItem,
                                    const std::shared_ptr<Categories>& category, double sum,
                                    const std::shared_ptr<ClassType>& classType,
                                    const std::shared_ptr<Payee>& payee,
                                    const std::shared_ptr<Currency>& currency,
                                    const QDateTime& beginDate, const QDateTime& endDate,
                                    const std::shared_ptr<Periodicity>& periodicity);
    // Carves the stored lines of the line's category and flow around it so that none overlaps
    // it; a line of another repetition type first removes every line of the category. The line
    // itself is not written. False when a write failed (inside the caller's transaction).
    [[nodiscard]] bool changeBudget(const PlanItemPtr& planItem, bool editSync,
                                    const SyncPtr& syncFromICloud, bool perform, bool sendICloud);
    // Gives every stored line of the line's category and flow its class, currency, payee and
    // rule, and makes its class the default one. False when a write failed.
    [[nodiscard]] bool updateInfo(const PlanItemPtr& planItem, bool editSync,
                                  const SyncPtr& syncFromICloud, bool perform, bool sendICloud);

    // The stored line of the category's flow that overlaps the window (to the end of end's day);
    // else, when the window has registered transactions of the category, a new unsaved line over
    // it with the settings' rule; else null.
    [[nodiscard]] PlanItemPtr existBudget(const std::shared_ptr<Categories>& category,
                                          const QDateTime& beginDate, const QDateTime& endDate);
    // The editor's date pickers, ascending. Begins: the start of the rule's unit period holding
    // the date with five starts on either side. Ends: ten ends of the rule's steps from there.
    [[nodiscard]] static QList<QDateTime>
    loadBeginDatesArrayFrom(const QDateTime& date, const std::shared_ptr<Periodicity>& periodicity);
    [[nodiscard]] static QList<QDateTime>
    loadEndDatesArrayFrom(const QDateTime& date, const std::shared_ptr<Periodicity>& periodicity);
    // The list with ten more starts after its last (next) or before its first date.
    [[nodiscard]] static QList<QDateTime>
    addIntoBeginDatesArray(const QList<QDateTime>& dates, bool next,
                           const std::shared_ptr<Periodicity>& periodicity);
    // The list with ten more ends after its last date.
    [[nodiscard]] static QList<QDateTime>
    addIntoEndDatesArray(const QList<QDateTime>& dates,
                         const std::shared_ptr<Periodicity>& periodicity);

    // The journal record of the category's line that changed last; null when none.
    [[nodiscard]] SyncPtr getLastSyncItem(const QString& categoryKey);
    // Does nothing: lines go only through carving and deletes, each journaled.
    void clearBudget(const std::shared_ptr<Categories>& category, const QDateTime& from,
                     const QDateTime& to, bool isIncome);
    // Usage figures: the number of lines, of distinct categories with lines, and of distinct
    // categories of the flow with lines. 0 when the table cannot be read.
    [[nodiscard]] int getStatisticPlanItemCount();
    [[nodiscard]] int getStatisticDifferentPlanItemCount();
    [[nodiscard]] int getStatisticDifferentPlanItemCount(bool isIncome);

    // ---- Plan and fact sums (sums helper) ----------------------------------------------

    // Appends to the entry's plan lines every line of the category's flow that overlaps the
    // entry's window (all of them when the entry has no end), by begin. Leaves planSum alone.
    void fillPlanItemsBudgetInfo(const std::shared_ptr<BudgetInfo>& info,
                                 const std::shared_ptr<Categories>& category);
    // What was registered in the category (its live children when it has some) from `from` to
    // the end of `to`'s day, in the currency.
    [[nodiscard]] double factSumForCategory(const std::shared_ptr<Categories>& category,
                                            const QDateTime& from, const QDateTime& to,
                                            const std::shared_ptr<Currency>& currency);

    // -- sums: public

    // What the sums over a list of categories count (the budget detail screen's content).
    enum ContentType : qint32
    {
        // The listed categories; their flow is the last one's.
        ContentCategories = 0,
        ContentIncome = 1,
        ContentExpense = 2,
        // Income minus expense.
        ContentBalance = 3,
    };

    // A condition on a key column for a set of categories: `sql` holds one placeholder per key,
    // bound with `keys` in order. Both empty for an empty set.
    struct CategoryCondition
    {
        QByteArray sql;
        QStringList keys;
    };

    // The lines of the flow that overlap begin to end, by begin.
    [[nodiscard]] PlanItemList getArrayForReport(const QDateTime& beginDate,
                                                 const QDateTime& endDate, bool isIncome);
    // Every line of the category, by begin; the dates are not looked at.
    [[nodiscard]] PlanItemList getArrayForPlanner(const QDateTime& beginDate,
                                                  const QDateTime& endDate,
                                                  const QString& categoryKey);

    // The lines' plans prorated to the days from `from` to `to`, in the currency.
    [[nodiscard]] static double planSumForPeriodArray(const PlanItemList& planItems,
                                                      const QDateTime& from, const QDateTime& to,
                                                      const std::shared_ptr<Currency>& currency);
    // The transactions dated from `from` to the end of `to`'s day, in the currency. One without
    // an account, or whose account has no currency, counts nowhere.
    [[nodiscard]] static double factSumForPeriodArray(const TransactionList& transactions,
                                                      const QDateTime& from, const QDateTime& to,
                                                      const std::shared_ptr<Currency>& currency);

    // Plan and fact of the categories (or of a whole flow, see ContentType) over the window, in
    // the currency. The plan counts the days from `from` to `to`, the fact every transaction up
    // to the end of `to`'s day. 0 when a query fails.
    [[nodiscard]] double planSumForCategoryArray(const CategoryList& categories,
                                                 const QDateTime& from, const QDateTime& to,
                                                 const std::shared_ptr<Currency>& currency,
                                                 qint32 contentType);
    [[nodiscard]] double factSumForCategoryArray(const CategoryList& categories,
                                                 const QDateTime& from, const QDateTime& to,
                                                 const std::shared_ptr<Currency>& currency,
                                                 qint32 contentType);

    // A window of days: its first day and its last day (midnight).
    using Window = std::pair<QDateTime, QDateTime>;
    struct WindowSums
    {
        double plan = 0;
        double fact = 0;
    };
    // planSumForCategoryArray() and factSumForCategoryArray() for each window, in order, from one
    // read of the lines and one of the transactions when the windows follow one another without
    // overlapping (a histogram's columns); other windows are summed one by one.
    [[nodiscard]] QList<WindowSums> sumsForCategoryArray(const CategoryList& categories,
                                                         const QList<Window>& windows,
                                                         const std::shared_ptr<Currency>& currency,
                                                         qint32 contentType);

    // The keys a list of categories stands for, as a condition on the column: a category with
    // subcategories stands for those not deleted (never for itself), any other for itself. The
    // column name is ours, never data.
    [[nodiscard]] static CategoryCondition requestCategory(const CategoryList& categories,
                                                           const char* fieldName);

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    // -- lines helpers
    enum RowLogic
    {
        RuleRowLogic = 0,
        CurrencyRowLogic,
        ClassRowLogic,
        PayeeRowLogic,
        kRowLogicCount
    };
    // Looks up the logics a row refers to, once, before any list lock is taken.
    void findRowLogics();
    [[nodiscard]] EntityLogic* rowLogic(int index) const;
    // Fills the line from its row; false (the line untouched) when its rule row is missing.
    [[nodiscard]] bool fillFromRow(PlanItem& planItem, Statement& statement);
    [[nodiscard]] bool writeRow(const PlanItemPtr& planItem, bool insert);
    // The stored lines of a category and flow by begin, as live objects.
    [[nodiscard]] PlanItemList linesOf(const QString& categoryKey, bool isIncome);
    [[nodiscard]] std::optional<bool> rowExists(const QString& key);
    // The stored repetition type of the category's earliest line of the flow (nullopt when it
    // has none). False when the tables cannot be read.
    [[nodiscard]] bool storedFirstLineType(const QString& categoryKey, bool isIncome,
                                           std::optional<qint32>& type);
    // Reads the line back from its row should the open transaction roll back.
    void touch(const PlanItemPtr& planItem);
    void showParentCategoryAlert();
    // An edit of the line's row when it has one, else an add.
    [[nodiscard]] bool storeLine(const PlanItemPtr& planItem, bool editSync,
                                 const SyncPtr& syncFromICloud, bool sendICloud);
    // Makes the class the default one unless it is already; false when that write failed.
    [[nodiscard]] bool applyDefaultClass(const std::shared_ptr<ClassType>& classType);
    [[nodiscard]] int countOf(const char* sql, const QStringList& values);
    // The carving of a line with an end, and of an open-ended one.
    [[nodiscard]] bool carveAround(const PlanItemPtr& planItem, const PlanItemList& lines,
                                   bool editSync, const SyncPtr& syncFromICloud, bool perform,
                                   bool sendICloud);
    [[nodiscard]] bool cutBefore(const PlanItemPtr& planItem, const PlanItemList& lines,
                                 bool editSync, const SyncPtr& syncFromICloud, bool perform,
                                 bool sendICloud);
    // Edits the line when its period is whole, else deletes it.
    [[nodiscard]] bool keepOrDelete(const PlanItemPtr& line, bool editSync,
                                    const SyncPtr& syncFromICloud, bool perform, bool sendICloud);

    std::atomic<EntityLogic*> m_rowLogics[kRowLogicCount];

    // -- sums helpers
    // The lines the statement's query selects, bound with values in order; nullopt when it
    // could not be read.
    [[nodiscard]] std::optional<PlanItemList> readLines(const QByteArray& sql,
                                                        const QList<QVariant>& values);
    // The plan of the lines of one flow (or both: nullopt) whose keys are in the set (any key
    // when keys is nullopt), over the window in the currency. The lines without a category of
    // each flow in wholeFlows count as well.
    [[nodiscard]] std::optional<double> planSumOf(const std::optional<QStringList>& keys,
                                                  std::optional<bool> isIncome,
                                                  const QDateTime& from, const QDateTime& to,
                                                  const std::shared_ptr<Currency>& currency,
                                                  const QList<bool>& wholeFlows = {});
    // What the registered transactions of one flow with a category in the set (any category
    // when keys is nullopt) amount to over the window, in the currency; withoutCategory adds
    // the flow's transactions that have none.
    [[nodiscard]] std::optional<double> factSumOf(const std::optional<QStringList>& keys,
                                                  bool isIncome, const QDateTime& from,
                                                  const QDateTime& to,
                                                  const std::shared_ptr<Currency>& currency,
                                                  bool withoutCategory = false);
    // The same over each of the windows, which follow one another without overlapping.
    [[nodiscard]] std::optional<QList<double>> planSumsOf(const std::optional<QStringList>& keys,
                                                          std::optional<bool> isIncome,
                                                          const QList<Window>& windows,
                                                          const std::shared_ptr<Currency>& currency,
                                                          const QList<bool>& wholeFlows = {});
    [[nodiscard]] std::optional<QList<double>>
    factSumsOf(const std::optional<QStringList>& keys, bool isIncome, const QList<Window>& windows,
               const std::shared_ptr<Currency>& currency, bool withoutCategory = false);
};

} // namespace dorvask
