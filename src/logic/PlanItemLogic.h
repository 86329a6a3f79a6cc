#pragma once

#include "logic/BaseSyncLogic.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class BudgetInfo;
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

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    // -- lines helpers

    // -- sums helpers
};

} // namespace dorvask
