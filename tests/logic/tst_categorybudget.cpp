/*
 * Checks how CategoryLogic turns plan lines and transactions into budget rows and report rows, how
 * long it keeps those rows, and how it finds and deletes plan lines. Each test builds a small
 * profile in its own fixture, nearly always around January 2024, and reads the results from the
 * category objects, which hold an entry per period with sums, items and subcategories. Plan lines
 * are mostly written straight into the database, so a test that already has cached rows must send
 * a notification and process events before it can expect the new lines to appear.
 */
#include "BudgetTestFixture.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"

#include <QObject>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace dorvask;

namespace {

using CategoryPtr = std::shared_ptr<Categories>;
using T = TransactionType::Identifier;

// Handed to insertPlanLine with a sum that then stands for one month: 310 gives 310 for all of
// January and 10 for a single day of it.
constexpr qint32 kMonthly = 4;

QDateTime midnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

// The budget period of every test: January 2024.
const QDateTime kBegin = midnight(2024, 1, 1);
// The start of the last day, not its end. The logic has to count the whole day itself, which
// transactionsMakeRowsOnlyWhenAsked checks with a transaction at 23:59:59.
const QDateTime kEnd = midnight(2024, 1, 31);

// Keeps the order of the list, so comparing names also checks how the rows are sorted.
QStringList namesOf(const CategoryLogic::CategoryList& categories)
{
    QStringList names;
    for (const auto& category : categories)
        names.append(category->name());
    return names;
}

// A registered transaction of the type in the category (none when null); null when not stored.
TransactionLogic::TransactionPtr addInCategory(test::BudgetFixture& f, qint32 type,
                                               const std::shared_ptr<Balance>& account,
                                               const CategoryPtr& category, double sum,
                                               const QDateTime& date)
{
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(type));
    t->setTransactionClassType(Transaction::Registered);
    t->setCashFlow(account);
    t->setCategory(category);
    t->setSum(sum);
    t->setDate(date);
    t->setPeriodicity(nullptr);
    return f.logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
}

// Asks the table directly, so the count reflects what is stored and not what the logic holds in
// memory.
int lineCount(test::BudgetFixture& f, const CategoryPtr& category)
{
    return f.profile
        ->firstText(
            QStringLiteral("SELECT COUNT(*) FROM `planItem` WHERE `parentPrimaryKey` = '%1'")
                .arg(category->primaryKey()))
        .toInt();
}

// Car with the subcategories Fuel, planned at 100 a month since December, and Repair, at 50 a
// month since the budget period began.
struct CarFamily
{
    // The subcategories are only created when car exists, and ready tests both of them before it
    // reads their keys, so a failed step leaves ready false instead of dereferencing null. The
    // empty end date makes both lines open-ended.
    explicit CarFamily(test::BudgetFixture& f)
        : car(f.addCategory(QStringLiteral("Car"), Categories::kExpense))
        , fuel(car ? f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car) : nullptr)
        , repair(car ? f.addCategory(QStringLiteral("Repair"), Categories::kExpense, car) : nullptr)
        , ready(fuel && repair &&
                !f.insertPlanLine(fuel->primaryKey(), 100, midnight(2023, 12, 1), {}, kMonthly)
                     .isEmpty() &&
                !f.insertPlanLine(repair->primaryKey(), 50, kBegin, {}, kMonthly).isEmpty())
    {}

    // Members are initialised in the order they are declared here, whatever the order in the
    // constructor. The subcategories need car, and ready needs both of them, so this order must
    // stay.
    CategoryPtr car;
    CategoryPtr fuel;
    CategoryPtr repair;
    bool ready;
};

} // namespace

class CategoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void subcategoriesShareOneParentRow();
    void rowsComputedOnTwoThreadsAtOnceCountEachLineOnce();
    void hiddenChildCountsInItsParentsFact();
    void childPlannedInAnotherCurrencyIsConverted_data();
    void childPlannedInAnotherCurrencyIsConverted();
    void lineWindowDecidesRowAndPlan_data();
    void lineWindowDecidesRowAndPlan();
    void transactionsMakeRowsOnlyWhenAsked_data();
    void transactionsMakeRowsOnlyWhenAsked();
    void cachedRowsLastUntilADependencyChanges_data();
    void cachedRowsLastUntilADependencyChanges();
    void lineChangedBetweenTheFlowsReachesTheSecond();
    void reportParentRowsOnlyGroupAndUncategorizedHasItsRow();
    void reportEntriesLetCategoriesGoWithTheProfile();
    void planArrayFollowsTheReportSelection();
    void firstLineIsOfTheOwnFlowLastOfAny();
    void deletesLinesFromTheDateInBothFlows();
    void failedDeleteKeepsEveryLine();
};

// Only the subcategories have plan lines, yet the one row expected is Car, with both of them
// listed beneath it and their plans added up: 100 + 50 = 150.
void CategoryBudget::subcategoriesShareOneParentRow()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const CarFamily family(f);
    QVERIFY(family.ready);
    const auto& fuel = family.fuel;

    // Twice: refilling the same period must neither repeat a row nor count a line again.
    for (int round = 0; round < 2; ++round) {
        const auto rows = f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, true);
        QCOMPARE(namesOf(rows), QStringList{QStringLiteral("Car")});
        const auto info = rows.first()->budgetInfoFrom(kBegin, kEnd);
        QCOMPARE(namesOf(info->subItems()),
                 (QStringList{QStringLiteral("Fuel"), QStringLiteral("Repair")}));
        QCOMPARE(info->planSum(), 150.0);
        // The entry belongs to the period and is filled again by the second round. If it were not
        // emptied first, Fuel would hold two lines and 200.
        QCOMPARE(fuel->budgetInfoFrom(kBegin, kEnd)->planItems().size(), 1);
        QCOMPARE(fuel->budgetInfoFrom(kBegin, kEnd)->planSum(), 100.0);
    }
}

// The entries hang on shared category objects, so two refills at once write to the same ones. Were
// they to interleave, Fuel's line could be counted twice, and the sums below would no longer be
// 100 and 150. Whether threads collide is a matter of timing, hence the many rounds.
void CategoryBudget::rowsComputedOnTwoThreadsAtOnceCountEachLineOnce()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const CarFamily family(f);
    QVERIFY(family.ready);
    const auto& car = family.car;
    const auto& fuel = family.fuel;

    // The budget tab and a background refresh refill the same entries of the same period.
    for (int round = 0; round < 40; ++round) {
        // A starting gate: each thread counts itself in and spins until both have arrived. Without
        // it the first could be done before the second had even started, and nothing would
        // overlap.
        std::atomic<int> ready{0};
        const auto compute = [&] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            (void)f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, true);
        };
        std::thread first(compute);
        std::thread second(compute);
        // Both threads have to be finished before the entries are read. The threads make no checks
        // themselves and drop their results, so the comparisons all run on the test's own thread.
        first.join();
        second.join();
        const auto info = car->budgetInfoFrom(kBegin, kEnd);
        QCOMPARE(info->planSum(), 150.0);
        QCOMPARE(info->subItems().size(), 2);
        QCOMPARE(fuel->budgetInfoFrom(kBegin, kEnd)->planItems().size(), 1);
        QCOMPARE(fuel->budgetInfoFrom(kBegin, kEnd)->planSum(), 100.0);
    }
}

void CategoryBudget::hiddenChildCountsInItsParentsFact()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(0, QStringLiteral("Cash"));
    const auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(cash && car);
    // Older data: a hidden child standing for the parent itself carries the parent's amounts.
    auto hidden = std::make_shared<Categories>();
    hidden->setName(QStringLiteral("Car"));
    hidden->setFlowType(Categories::kExpense);
    hidden->setHidden(true);
    hidden->setParentCategory(car);
    QVERIFY(f.categories->addObject(hidden));
    QVERIFY(addInCategory(f, T::Expense, cash, hidden, 40, midnight(2024, 1, 10)));
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    QVERIFY(fuel);
    QVERIFY(addInCategory(f, T::Expense, cash, fuel, 10, midnight(2024, 1, 11)));
    // Read from the rows, as when the profile opens.
    car->setCategoryArray(std::nullopt);

    const auto rows = f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, true);
    // The hidden child must not become a row of its own. Comparing shared pointers compares
    // identity, so hiddenItem() has to return the very object added above and not a second copy
    // loaded from the table.
    QCOMPARE(rows, CategoryLogic::CategoryList{car});
    QCOMPARE(car->hiddenItem(), hidden);
    // The parent's fact takes in the hidden child and the visible one, 40 + 10 = 50, while the
    // hidden child's own entry stays at 40.
    QCOMPARE(car->budgetInfoFrom(kBegin, kEnd)->factSum(), 50.0);
    QCOMPARE(hidden->budgetInfoFrom(kBegin, kEnd)->factSum(), 40.0);
}

void CategoryBudget::childPlannedInAnotherCurrencyIsConverted_data()
{
    QTest::addColumn<QString>("parentCurrency");
    QTest::addColumn<double>("expected");
    // USD 1, EUR 0.5, GBP 0.8 units per default unit; 100 USD and 100 EUR planned.
    QTest::newRow("into dollars") << QStringLiteral("USD") << 300.0;
    // An amount is divided by its own rate and multiplied by the parent's. In pounds that is 100 /
    // 1 × 0.8 = 80 plus 100 / 0.5 × 0.8 = 160, together 240. In euros it is 50 + 100 = 150.
    QTest::newRow("into pounds") << QStringLiteral("GBP") << 240.0;
    QTest::newRow("into euros") << QStringLiteral("EUR") << 150.0;
}

void CategoryBudget::childPlannedInAnotherCurrencyIsConverted()
{
    QFETCH(QString, parentCurrency);
    QFETCH(double, expected);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.setRate(QStringLiteral("USD"), 1));
    QVERIFY(f.setRate(QStringLiteral("EUR"), 0.5));
    QVERIFY(f.setRate(QStringLiteral("GBP"), 0.8));
    const auto home = f.addCategory(QStringLiteral("Home"), Categories::kExpense);
    QVERIFY(home);
    // The parent is given its currency explicitly and saved, so the total has a target that does
    // not depend on which child is read first.
    home->setCurrency(f.currencies->getCurrency(parentCurrency));
    QVERIFY(f.categories->editObject(home));
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kExpense, home);
    const auto abroad = f.addCategory(QStringLiteral("Abroad"), Categories::kExpense, home);
    QVERIFY(rent && abroad);
    QVERIFY(!f.insertPlanLine(rent->primaryKey(), 100, kBegin, {}, kMonthly, 1, false,
                              QStringLiteral("USD"))
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(abroad->primaryKey(), 100, kBegin, {}, kMonthly, 1, false,
                              QStringLiteral("EUR"))
                 .isEmpty());

    const auto rows = f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, true);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(home->budgetInfoFrom(kBegin, kEnd)->planSum(), expected);
    // Each child keeps its own currency's amount.
    QCOMPARE(abroad->budgetInfoFrom(kBegin, kEnd)->planSum(), 100.0);
}

void CategoryBudget::lineWindowDecidesRowAndPlan_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("isRow");
    QTest::addColumn<double>("plan");
    // Its first month runs to 2 March: 31 days, so the period's last day holds 310 / 31.
    QTest::newRow("begins on the end date") << kEnd << QDateTime() << true << 10.0;
    // An empty end date means the line has no end. It began in November, but only January's share
    // falls in the period: 310.
    QTest::newRow("open, began before") << midnight(2023, 11, 1) << QDateTime() << true << 310.0;
    QTest::newRow("begins after the period") << midnight(2024, 2, 1) << QDateTime() << false << 0.0;
    QTest::newRow("ended before the period")
        << midnight(2023, 11, 1) << midnight(2023, 11, 30) << false << 0.0;
    // The end is midnight at the start of 31 January, and that day still counts in full, so the
    // plan is the whole 310 and not 300.
    QTest::newRow("ends on the last day")
        << midnight(2023, 12, 1) << midnight(2024, 1, 31) << true << 310.0;
}

void CategoryBudget::lineWindowDecidesRowAndPlan()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(bool, isRow);
    QFETCH(double, plan);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 310, begin, end, kMonthly).isEmpty());

    // Unplanned categories are not asked for, so only the plan line can make food a row.
    const auto rows = f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, false);
    QCOMPARE(rows.contains(food), isRow);
    // A category that is not a row is not asked for its entry; the 0.0 in those data rows only
    // fills the column.
    if (isRow)
        QCOMPARE(food->budgetInfoFrom(kBegin, kEnd)->planSum(), plan);
}

void CategoryBudget::transactionsMakeRowsOnlyWhenAsked_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<bool>("showNotPlanned");
    QTest::addColumn<bool>("isRow");
    // The casts matter: Qt Test checks each value against the column's type, and a bare enumerator
    // is not a qint32.
    QTest::newRow("expense, unplanned shown") << qint32(T::Expense) << true << true;
    QTest::newRow("expense, unplanned hidden") << qint32(T::Expense) << false << false;
    QTest::newRow("asset purchase counts as expense") << qint32(T::AssetPurchase) << true << true;
    QTest::newRow("income is not an expense row") << qint32(T::Income) << true << false;
}

// The category has no plan line, so the transaction alone decides. An expense or an asset purchase
// makes it a row when unplanned categories are shown; an income transaction never makes it an
// expense row.
void CategoryBudget::transactionsMakeRowsOnlyWhenAsked()
{
    QFETCH(qint32, type);
    QFETCH(bool, showNotPlanned);
    QFETCH(bool, isRow);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(0, QStringLiteral("Cash"));
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(cash && food);
    // On the last day, late: the list counts the whole end day.
    QVERIFY(addInCategory(f, type, cash, food, 40, QDateTime(kEnd.date(), QTime(23, 59, 59))));

    const auto rows =
        f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, showNotPlanned);
    QCOMPARE(rows.contains(food), isRow);
    if (isRow)
        QCOMPARE(food->budgetInfoFrom(kBegin, kEnd)->factSum(), 40.0);
}

void CategoryBudget::cachedRowsLastUntilADependencyChanges_data()
{
    QTest::addColumn<QString>("changed");
    QTest::newRow("transactions") << QStringLiteral("transactions");
    QTest::newRow("plan lines") << QStringLiteral("lines");
    QTest::newRow("accounts") << QStringLiteral("accounts");
    QTest::newRow("currencies") << QStringLiteral("currencies");
    QTest::newRow("another period") << QStringLiteral("period");
}

void CategoryBudget::cachedRowsLastUntilADependencyChanges()
{
    QFETCH(QString, changed);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    // Before a budget period is set there is no list at all, which is different from an empty one.
    QVERIFY(!f.categories->arrayExpenseBudgetOfPeriod());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kExpense);
    QVERIFY(food && rent);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 100, kBegin, {}, kMonthly).isEmpty());
    f.categories->setBudgetPeriod(kBegin, kEnd);
    // With value_or a missing list compares as an empty one, so the check fails cleanly instead of
    // reading an optional that holds nothing.
    QCOMPARE(f.categories->arrayExpenseBudgetOfPeriod().value_or(CategoryLogic::CategoryList()),
             CategoryLogic::CategoryList{food});

    // Written behind the logics' backs: only a notification may make the rows show it.
    QVERIFY(!f.insertPlanLine(rent->primaryKey(), 900, kBegin, {}, kMonthly).isEmpty());
    // Setting the same period again must not count as a change. Were the rows computed anew, Rent
    // would already be there.
    f.categories->setBudgetPeriod(kBegin, kEnd);
    QCOMPARE(f.categories->arrayExpenseBudgetOfPeriod().value_or(CategoryLogic::CategoryList()),
             CategoryLogic::CategoryList{food});

    // Each branch touches a single dependency, so a forgotten subscription to one logic fails its
    // own data row. The last branch sends no notification: a longer period alone has to discard
    // the rows.
    if (changed == QLatin1String("transactions"))
        f.logic->perform();
    else if (changed == QLatin1String("lines"))
        f.planItems->perform();
    else if (changed == QLatin1String("accounts"))
        f.balances->perform();
    else if (changed == QLatin1String("currencies"))
        f.currencies->perform();
    else
        f.categories->setBudgetPeriod(kBegin, midnight(2024, 2, 29));
    // Lets queued notifications be delivered before the rows are read again.
    QCoreApplication::processEvents();

    const auto rows = f.categories->arrayExpenseBudgetOfPeriod();
    QVERIFY(rows);
    // Rent with 900 is expected ahead of Food with 100, although both the category and its line
    // were added later.
    QCOMPARE(namesOf(*rows), (QStringList{QStringLiteral("Rent"), QStringLiteral("Food")}));
}

// The rows of the two flows are computed at different moments, each when first asked for. What was
// read for the expense rows may be out of date by the time the income rows are built, and the
// salary's currency, which follows its first plan line, makes that visible.
void CategoryBudget::lineChangedBetweenTheFlowsReachesTheSecond()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.setRate(QStringLiteral("USD"), 1));
    QVERIFY(f.setRate(QStringLiteral("EUR"), 0.5));
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(salary && food);
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 1000, kBegin, {}, kMonthly, 1, true,
                              QStringLiteral("USD"))
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 100, kBegin, {}, kMonthly).isEmpty());
    f.categories->setBudgetPeriod(kBegin, kEnd);
    // This read is a needed step and not just a check: it computes the expense rows while the
    // dollar line is still the salary's first.
    QVERIFY(f.categories->arrayExpenseBudgetOfPeriod());

    // An earlier line in euros becomes the salary's first before the income rows are computed:
    // the first lines read for the expense rows must not answer for it.
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 1000, midnight(2023, 12, 1), {}, kMonthly, 1,
                              true, QStringLiteral("EUR"))
                 .isEmpty());
    f.planItems->perform();
    QCoreApplication::processEvents();
    const auto rows = f.categories->arrayIncomeBudgetOfPeriod();
    QVERIFY(rows);
    QCOMPARE(*rows, CategoryLogic::CategoryList{salary});
    QVERIFY(salary->actualCurrency());
    // The line from December 2023 is now the earliest, so its euros win over the dollars of the
    // January line. A first line remembered from the expense pass would still give dollars.
    QCOMPARE(salary->actualCurrency()->key(),
             f.currencies->getCurrency(QStringLiteral("EUR"))->key());
}

// In a report a parent only groups its children: Auto stays at 0 for plan and fact, while Fuel
// holds 100 and 30. This differs from the budget rows, where a parent adds its children up.
void CategoryBudget::reportParentRowsOnlyGroupAndUncategorizedHasItsRow()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(0, QStringLiteral("Cash"));
    const auto car = f.addCategory(QStringLiteral("Auto"), Categories::kExpense);
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    QVERIFY(cash && car && fuel);
    QVERIFY(!f.insertPlanLine(fuel->primaryKey(), 100, kBegin, {}, kMonthly).isEmpty());
    QVERIFY(addInCategory(f, T::Expense, cash, fuel, 30, midnight(2024, 1, 10)));
    QVERIFY(addInCategory(f, T::Expense, cash, nullptr, 20, midnight(2024, 1, 11)));
    QVERIFY(addInCategory(f, T::Income, cash, nullptr, 500, midnight(2024, 1, 12)));

    const auto rows = f.categories->getReportBudgetArrayForPeriod(kBegin, kEnd, false);
    // The row for transactions without a category comes last. Its name is looked up under the same
    // key that the logic is expected to use, so the test does not depend on the wording.
    QCOMPARE(namesOf(rows), (QStringList{QStringLiteral("Auto"), Strings::text("NotCategory")}));
    const auto parent = rows.at(0)->reportBudgetInfoFrom(kBegin, kEnd);
    QCOMPARE(parent->planSum(), 0.0);
    QCOMPARE(parent->factSum(), 0.0);
    QCOMPARE(parent->subItems(), CategoryLogic::CategoryList{fuel});
    const auto child = fuel->reportBudgetInfoFrom(kBegin, kEnd);
    QCOMPARE(child->planSum(), 100.0);
    QCOMPARE(child->factSum(), 30.0);
    QCOMPARE(child->factItems().size(), 1);
    // Only the expense without category; the income belongs to the other flow.
    QCOMPARE(rows.at(1)->reportBudgetInfoFrom(kBegin, kEnd)->factSum(), 20.0);
}

// A category holds its entry, the entry its transactions, and each transaction its category. If
// all of these links were owning, the ring would never be freed by reference counting, even after
// the profile is gone.
void CategoryBudget::reportEntriesLetCategoriesGoWithTheProfile()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    // Weak pointers watch the two categories without keeping them alive. The inner block ends the
    // life of the test's own strong pointers.
    std::weak_ptr<Categories> parent;
    std::weak_ptr<Categories> child;
    {
        const auto cash = f.addAccount(0, QStringLiteral("Cash"));
        const auto car = f.addCategory(QStringLiteral("Auto"), Categories::kExpense);
        const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
        QVERIFY(cash && car && fuel);
        QVERIFY(addInCategory(f, T::Expense, cash, fuel, 30, midnight(2024, 1, 10)));
        QVERIFY(!f.insertPlanLine(fuel->primaryKey(), 100, kBegin, {}, kMonthly).isEmpty());
        // These checks make sure that both kinds of entry exist and that the report entry does
        // hold a transaction. Without them the test could pass with no ring to break.
        QCOMPARE(f.categories->getReportBudgetArrayForPeriod(kBegin, kEnd, false).size(), 1);
        QCOMPARE(f.categories->getBudgetArrayForPeriodFrom(kBegin, kEnd, false, true).size(), 1);
        QCOMPARE(fuel->reportBudgetInfoFrom(kBegin, kEnd)->factItems().size(), 1);
        parent = car;
        child = fuel;
    }
    // The entries' transactions hold their category; closing the profile must still free it.
    f.settle();
    // Work under way may still hold categories, so it is left to finish first. The fixture's own
    // handles go next and the profile last; after that nothing may keep either category.
    f.logic->qReloadNotification().waitUntilIdle();
    f.logic = nullptr;
    f.balances = nullptr;
    f.profile.reset();
    QVERIFY(child.expired());
    QVERIFY(parent.expired());
}

// The lines are gathered across categories and flows and sorted by their begin. Rent's line from
// June 2023 comes first even though it was inserted second, and food's line from March 2024 falls
// outside the window.
void CategoryBudget::planArrayFollowsTheReportSelection()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kExpense);
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    QVERIFY(food && rent && salary);
    const QString foodLine = f.insertPlanLine(food->primaryKey(), 100, kBegin, {}, kMonthly);
    const QString rentLine =
        f.insertPlanLine(rent->primaryKey(), 900, midnight(2023, 6, 1), {}, kMonthly);
    const QString salaryLine =
        f.insertPlanLine(salary->primaryKey(), 3000, kBegin, {}, kMonthly, 1, true);
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 100, midnight(2024, 3, 1), {}, kMonthly).isEmpty());
    // Turns the lines into their keys, as insertPlanLine returns keys and not objects.
    const auto keysOf = [](const QList<std::shared_ptr<PlanItem>>& lines) {
        QStringList keys;
        for (const auto& line : lines)
            keys.append(line->primaryKey());
        return keys;
    };

    // Both flows, by begin, only those overlapping the window.
    QCOMPARE(keysOf(f.categories->getPlanArrayFrom(kBegin, kEnd)),
             (QStringList{rentLine, foodLine, salaryLine}));

    const auto settings = f.profile->provider().settingsHandler();
    QVERIFY(settings);
    // With a selection of categories for reports, the rent line drops out and the other two keep
    // their order.
    settings->setReportsCategory({food, salary});
    QCOMPARE(keysOf(f.categories->getPlanArrayFrom(kBegin, kEnd)),
             (QStringList{foodLine, salaryLine}));
}

// Food is an expense category but has lines in both flows. By begin they are December (income),
// January and February (expense) and April (income). The first line looks only at the category's
// own flow and so skips December; the last line looks at both and finds April.
void CategoryBudget::firstLineIsOfTheOwnFlowLastOfAny()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    // A category without lines gives null from both lookups, and so does a null category at the
    // end of the test.
    QVERIFY(!f.categories->firstPlanItemForCategory(food));
    QVERIFY(!f.categories->lastPlanItemForCategory(food));
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 1, midnight(2023, 12, 1), {}, kMonthly, 1, true)
                 .isEmpty());
    const QString first = f.insertPlanLine(food->primaryKey(), 1, kBegin, {}, kMonthly);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 1, midnight(2024, 2, 1), {}, kMonthly).isEmpty());
    const QString last =
        f.insertPlanLine(food->primaryKey(), 1, midnight(2024, 4, 1), {}, kMonthly, 1, true);

    const auto firstLine = f.categories->firstPlanItemForCategory(food);
    const auto lastLine = f.categories->lastPlanItemForCategory(food);
    QVERIFY(firstLine && lastLine);
    QCOMPARE(firstLine->primaryKey(), first);
    QCOMPARE(lastLine->primaryKey(), last);
    QVERIFY(!f.categories->lastPlanItemForCategory(nullptr));
}

// The cut is by the begin of a line and includes the date itself. From 1 February, the February
// expense line and the March income line both go, while the line that began in January stays.
void CategoryBudget::deletesLinesFromTheDateInBothFlows()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kExpense);
    QVERIFY(food && rent);
    const QString january =
        f.insertPlanLine(food->primaryKey(), 1, kBegin, midnight(2024, 1, 31), kMonthly);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 1, midnight(2024, 2, 1), {}, kMonthly).isEmpty());
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 1, midnight(2024, 3, 1), {}, kMonthly, 1, true)
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(rent->primaryKey(), 1, midnight(2024, 3, 1), {}, kMonthly).isEmpty());

    QVERIFY(f.categories->deleteAllPlanItemsFrom(midnight(2024, 2, 1), food, true, SyncPtr(), false,
                                                 false));
    QCOMPARE(lineCount(f, food), 1);
    // The count alone would not tell which line is left, so its key is compared as well.
    QCOMPARE(
        f.profile->firstText(
            QStringLiteral("SELECT `primaryKey` FROM `planItem` WHERE `parentPrimaryKey` = '%1'")
                .arg(food->primaryKey())),
        january);

    QVERIFY(f.categories->deleteAllPlanItems(food, true, SyncPtr(), false, false));
    QCOMPARE(lineCount(f, food), 0);
    // The line of the other category must survive both deletions.
    QCOMPARE(lineCount(f, rent), 1);
}

// A delete that fails halfway has to leave the lines as they were, report the error once and
// return false.
void CategoryBudget::failedDeleteKeepsEveryLine()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 1, kBegin, {}, kMonthly).isEmpty());
    const QString second =
        f.insertPlanLine(food->primaryKey(), 1, midnight(2024, 3, 1), {}, kMonthly, 1, true);
    // The second line refuses to go, after the first has gone within the same change.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER f BEFORE DELETE ON `planItem` "
                                           "WHEN old.`primaryKey` = '%1' "
                                           "BEGIN SELECT RAISE(ABORT, 'x'); END")
                                .arg(second)));

    // In SQLite, RAISE(ABORT) undoes only the statement that hit the trigger; deletions made
    // earlier in the same transaction stand until it is rolled back. The count of 2 below
    // therefore shows that the whole change was taken back.
    QVERIFY(!f.categories->deleteAllPlanItems(food, true, SyncPtr(), false, false));
    f.settle();
    QCOMPARE(lineCount(f, food), 2);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    // The logic must also still find a line, so its lookup may not be left in the state of the
    // failed delete.
    QVERIFY(f.categories->firstPlanItemForCategory(food));
}

// As in the cash-flow tests, no GUI is needed, but the application object is: processEvents()
// depends on it.
QTEST_GUILESS_MAIN(CategoryBudget)
#include "tst_categorybudget.moc"
