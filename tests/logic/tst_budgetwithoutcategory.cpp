/*
 * Checks how the budget treats money without a category. A pseudo-category with an empty primary
 * key represents it, one for each flow, and a plan line without a category id applies to its whole
 * flow. The tests fill March 2024 through BudgetFixture, then ask CategoryLogic and PlanItemLogic
 * for sums, graph items or deletions. Expense and income must stay apart throughout, although
 * neither has a category id to tell them by.
 */
#include "BudgetTestFixture.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/BudgetReportItem.h"
#include "model/Categories.h"
#include "model/PlanItem.h"
#include "model/TransactionType.h"
#include "storage/Statement.h"

#include <QObject>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::day;

namespace {

using T = TransactionType::Identifier;

// Start of the day in local time, used for both ends of a period. The facts lie between 5 and 20
// March, so the sums don't depend on how the last day is counted.
QDateTime midnight(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// March 2024 with a whole-flow expense line of 100, uncategorised expenses of 30 and 12, an
// uncategorised income of 50 and a categorised expense of 7 that must stay out of the sums.
struct WithoutCategoryFixture : test::BudgetFixture
{
    WithoutCategoryFixture()
    {
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        food = addCategory(QStringLiteral("Food"), Categories::kExpense);
        // The empty category id makes this a line for the whole flow, and the final false puts it
        // on the expense side. An empty result would mean that no line was stored, which the first
        // test checks.
        expenseLine = insertPlanLine(QString(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4,
                                     1, false);
        // A null category marks the fact as uncategorised. The two expenses give the 42 expected
        // in the tests.
        addFact(T::Expense, cash, 30, day(2024, 3, 5), nullptr);
        addFact(T::Expense, cash, 12, day(2024, 3, 20), nullptr);
        addFact(T::Income, cash, 50, day(2024, 3, 10), nullptr);
        addFact(T::Expense, cash, 7, day(2024, 3, 11), food);
    }

    std::shared_ptr<Balance> cash;
    std::shared_ptr<Categories> food;
    QString expenseLine;
};

// Counts the lines of one flow that have no parent; IFNULL lets a NULL parent count like an empty
// one. Returns -1 if the query yields no row, which can't be mistaken for the expected 0 or 1.
int planLineCount(const test::BudgetFixture& f, bool isIncome)
{
    Statement statement = f.profile->provider().prepareStatement(
        "SELECT COUNT(*) FROM `planItem` WHERE IFNULL(`parentPrimaryKey`, '') = '' AND "
        "`isIncome` = ?");
    sqlite3_bind_int(statement.get(), 1, isIncome ? 1 : 0);
    if (f.profile->provider().sqlite3_step(statement) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(statement.get(), 0);
}

} // namespace

class BudgetWithoutCategoryTest : public QObject
{
    Q_OBJECT

private slots:
    void expenseRowWithoutCategoryShowsItsPlanAndFact();
    void cashFlowFilterOfThePseudoCategoryCountsOnlyItsFlow();
    void wholeFlowLinesAreFoundAndDeletedPerFlow_data();
    void wholeFlowLinesAreFoundAndDeletedPerFlow();
};

// Asks for the same sums in two ways, through the budget list and directly from PlanItemLogic, and
// both must agree: plan 100 and fact 30 + 12 = 42.
void BudgetWithoutCategoryTest::expenseRowWithoutCategoryShowsItsPlanAndFact()
{
    WithoutCategoryFixture f;
    QVERIFY(f.isValid());
    QVERIFY(!f.expenseLine.isEmpty());
    const QDateTime begin = midnight(2024, 3, 1);
    const QDateTime end = midnight(2024, 3, 31);

    // Has to come first, because the list call below takes no dates of its own and works on the
    // period set here.
    f.categories->setBudgetPeriod(begin, end);
    const auto rows = f.categories->arrayExpenseBudgetOfPeriod();
    QVERIFY(rows);
    std::shared_ptr<Categories> pseudo;
    // The pseudo-category is recognised by its empty key, since stored categories have one.
    for (const auto& row : *rows) {
        if (row->primaryKey().isEmpty())
            pseudo = row;
    }
    QVERIFY(pseudo);
    QCOMPARE(pseudo->name(), Strings::text("TransactionType_0"));
    const auto info = pseudo->budgetInfoFrom(begin, end);
    QCOMPARE(info->planSum(), 100.0);
    QCOMPARE(info->factSum(), 42.0);

    // The detail page's mode-0 sums of the same pseudo-category.
    const auto alone = CategoryLogic::unCategorizedCategory(Categories::kExpense);
    QCOMPARE(f.planItems->planSumForCategoryArray({alone}, begin, end, nullptr,
                                                  PlanItemLogic::ContentCategories),
             100.0);
    QCOMPARE(f.planItems->factSumForCategoryArray({alone}, begin, end, nullptr,
                                                  PlanItemLogic::ContentCategories),
             42.0);
    // Together with a category, each counts once.
    QCOMPARE(f.planItems->factSumForCategoryArray({f.food, alone}, begin, end, nullptr,
                                                  PlanItemLogic::ContentCategories),
             49.0);
    // The income side has no line and only the 50.
    const auto income = CategoryLogic::unCategorizedCategory(Categories::kIncome);
    QCOMPARE(f.planItems->planSumForCategoryArray({income}, begin, end, nullptr,
                                                  PlanItemLogic::ContentCategories),
             0.0);
    QCOMPARE(f.planItems->factSumForCategoryArray({income}, begin, end, nullptr,
                                                  PlanItemLogic::ContentCategories),
             50.0);
}

// The income of 50 has no category either. An income sum of 0 next to an outcome of 42 shows that
// the filter goes by flow and not only by the missing category.
void BudgetWithoutCategoryTest::cashFlowFilterOfThePseudoCategoryCountsOnlyItsFlow()
{
    WithoutCategoryFixture f;
    QVERIFY(f.isValid());
    CategoryLogic::CashFlowFilter filter;
    filter.categories = {CategoryLogic::unCategorizedCategory(Categories::kExpense)};
    filter.forBudget = true;

    const auto items = f.categories->getArrayForCashFlowGraphFrom(
        midnight(2024, 3, 1), midnight(2024, 3, 31), filter, nullptr);

    QVERIFY(!items.isEmpty());
    QCOMPARE(items.last().factOutcomeSum(), 42.0);
    QCOMPARE(items.last().factIncomeSum(), 0.0);
}

// In the second row there is no expense line, so the lookup must find nothing and the deletion
// must still succeed without touching the income line.
void BudgetWithoutCategoryTest::wholeFlowLinesAreFoundAndDeletedPerFlow_data()
{
    QTest::addColumn<bool>("withIncomeLine");
    QTest::addColumn<bool>("withExpenseLine");
    QTest::newRow("both flows") << true << true;
    QTest::newRow("only the income line") << true << false;
}

void BudgetWithoutCategoryTest::wholeFlowLinesAreFoundAndDeletedPerFlow()
{
    QFETCH(bool, withIncomeLine);
    QFETCH(bool, withExpenseLine);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    if (withIncomeLine)
        QVERIFY(!f.insertPlanLine(QString(), 500, midnight(2024, 3, 1), midnight(2024, 3, 31), 4, 1,
                                  true)
                     .isEmpty());
    if (withExpenseLine)
        QVERIFY(!f.insertPlanLine(QString(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4, 1,
                                  false)
                     .isEmpty());
    const auto expense = CategoryLogic::unCategorizedCategory(Categories::kExpense);

    const auto last = f.categories->lastPlanItemForCategory(expense);
    // With only an income line stored this must be null: a line without a category counts for the
    // expense pseudo-category only if it is an expense line.
    QCOMPARE(bool(last), withExpenseLine);
    if (last)
        QVERIFY(!last->isIncome());

    QVERIFY(f.categories->deleteAllPlanItems(expense));
    QCOMPARE(planLineCount(f, false), 0);
    // The income line has to survive the deletion, although its category id is just as empty as
    // that of the deleted line.
    QCOMPARE(planLineCount(f, true), withIncomeLine ? 1 : 0);
}

QTEST_MAIN(BudgetWithoutCategoryTest)
#include "tst_budgetwithoutcategory.moc"
