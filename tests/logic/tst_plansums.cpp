/*
 * Checks how planned and actual money is summed over windows of days, per category or per flow,
 * with conversion into one currency. Tests that need stored data build a SumsFixture, insert plan
 * lines and facts, and compare the sums from PlanItemLogic with figures worked out by hand. Two of
 * them also pass the loaded objects to BudgetLogic and expect the same answer. A window is a pair
 * of day starts whose last day counts whole. The final test has no figures of its own: it compares
 * one call for many windows with one call per window. Every test or data row starts from its own
 * objects, so none depends on another having run.
 */
#include "BudgetTestFixture.h"
#include "logic/BudgetLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/ScopedTimeZone.h"

#include <QHash>
#include <QObject>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;
using test::day;

namespace {

using T = TransactionType::Identifier;
using CategoryList = PlanItemLogic::CategoryList;

// Rule type stored with a plan line. The expected sums below rest on it repeating by calendar
// month, so a line's daily share depends on the length of the month.
constexpr qint32 kMonth = 4;

// Local time, so the same arguments name a different instant once a test has switched the time
// zone. Dates whose midnight may be skipped go through dayStart instead.
QDateTime midnight(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// Midnight, or the first hour of a day whose midnight the clocks skip, as the period steps
// answer it.
QDateTime dayStart(const QDate& date)
{
    // Tries 00:00, 01:00 and 02:00 in turn. In Sao Paulo on 4 November 2018 the clocks went from
    // 00:00 to 01:00, so the answer for that date is 01:00.
    for (int hour = 0; hour < 3; ++hour) {
        const QDateTime start(date, QTime(hour, 0));
        if (start.isValid())
            return start;
    }
    // Reached for an invalid date, or if none of the three hours exists; the caller then gets an
    // invalid QDateTime and has to check it.
    return {};
}

// An open profile whose USD has rate 1 and GBP rate 0.5, with a cash account in each, whatever
// the device's default currency is.
struct SumsFixture : test::BudgetFixture
{
    // A constructor cannot end the running test with QVERIFY, so failures here only leave members
    // null or ready false. Each test therefore has to check isValid() right after building the
    // fixture.
    SumsFixture()
    {
        // The base version is named explicitly because this struct's own isValid() also demands
        // ready and the accounts, which are not set yet, and so would always be false here.
        if (!BudgetFixture::isValid())
            return;
        // A rate is the amount of that currency per unit of the dollar base, so converting to
        // dollars divides by it: 200 pounds at 0.5 become 400 dollars.
        ready = setRate(QStringLiteral("USD"), 1.0) && setRate(QStringLiteral("GBP"), 0.5);
        usd = currencies->getCurrency(QStringLiteral("USD"));
        gbp = currencies->getCurrency(QStringLiteral("GBP"));
        usdCash = accountIn(QStringLiteral("USD"));
        gbpCash = accountIn(QStringLiteral("GBP"));
    }

    // Hides the base method of the same name, so a test that calls f.isValid() checks the profile,
    // the rates, both currencies and both accounts at once.
    [[nodiscard]] bool isValid() const
    {
        return BudgetFixture::isValid() && ready && usd && gbp && usdCash && gbpCash;
    }

    // Puts the currency on both the stored row and the returned object, since sums that run on the
    // database and sums that run on loaded objects each look at their own copy. Returns null if
    // either the account or the update fails.
    std::shared_ptr<Balance> accountIn(const QString& code)
    {
        // The code doubles as the account's name here; it does not choose the currency, which is
        // why the next steps set it.
        auto account = addAccount(Balance::kCash, code);
        if (!account || !moveAccountTo(account, code))
            return nullptr;
        account->setCurrency(currencies->getCurrency(code));
        return account;
    }

    // Changes only the stored row. An account object already in memory keeps its old currency
    // until setCurrency is called on it, as accountIn does. The account must not be null.
    bool moveAccountTo(const std::shared_ptr<Balance>& account, const QString& code)
    {
        return profile->exec(
            QStringLiteral("UPDATE `balance` SET `currencyKey` = '%1' WHERE `primaryKey` = '%2'")
                .arg(code, account->primaryKey()));
    }

    // Planned sum in dollars. Both ends are day starts and the day of the end counts whole: 1 June
    // to 10 June is ten days, not nine.
    double plan(const CategoryList& list, const QDateTime& from, const QDateTime& to,
                qint32 contentType = PlanItemLogic::ContentCategories)
    {
        return planItems->planSumForCategoryArray(list, from, to, usd, contentType);
    }

    // Counterpart of plan() with the same arguments, for recorded transactions instead of plan
    // lines, so a test can ask both about one window.
    double fact(const CategoryList& list, const QDateTime& from, const QDateTime& to,
                qint32 contentType = PlanItemLogic::ContentCategories)
    {
        return planItems->factSumForCategoryArray(list, from, to, usd, contentType);
    }

    // The default initialisers run before the constructor body, so if the body returns early this
    // stays false and the pointers stay null, and isValid() reports the failure.
    bool ready = false;
    std::shared_ptr<Currency> usd;
    std::shared_ptr<Currency> gbp;
    std::shared_ptr<Balance> usdCash;
    std::shared_ptr<Balance> gbpCash;
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not run by itself
// but fills the table for its namesake, which then runs once per row with a new fixture each time.
class PlanSums : public QObject
{
    Q_OBJECT

private slots:
    void progressComparesFactWithPlan_data();
    void progressComparesFactWithPlan();
    void clearingKeepsWhatItShould();
    void planProratesAndConverts_data();
    void planProratesAndConverts();
    void factConvertsByAccountCurrency_data();
    void factConvertsByAccountCurrency();
    void factWindowEndsAtLastSecondOfLastDay_data();
    void factWindowEndsAtLastSecondOfLastDay();
    void parentCountsOnlyLiveSubcategories();
    void contentTypesPickFlows_data();
    void contentTypesPickFlows();
    void factKeepsCentsOfLargeTotals();
    void longCategoryListsSumAsOne();
    void budgetInfoGetsOverlappingLinesOfItsFlow();
    void reportLinesAreThoseOfTheFlowOverlappingTheWindow_data();
    void reportLinesAreThoseOfTheFlowOverlappingTheWindow();
    void windowSumsMatchOneWindowAtATime_data();
    void windowSumsMatchOneWindowAtATime();
};

// The ratio is fact over plan, 150 / 100 = 1.5. With no plan to divide by, the value is fixed
// instead: 2 if something was spent, 0 if the fact is zero or negative.
void PlanSums::progressComparesFactWithPlan_data()
{
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");
    QTest::addColumn<float>("progress");
    QTest::newRow("fact above plan") << 100.0 << 150.0 << 1.5F;
    QTest::newRow("fact without plan") << 0.0 << 10.0 << 2.0F;
    QTest::newRow("neither") << 0.0 << 0.0 << 0.0F;
    QTest::newRow("refund without plan") << 0.0 << -5.0 << 0.0F;
}

// Needs no profile: the progress is worked out from the two sums set on the object.
void PlanSums::progressComparesFactWithPlan()
{
    QFETCH(double, plan);
    QFETCH(double, fact);
    QFETCH(float, progress);
    BudgetInfo info;
    info.setPlanSum(plan);
    info.setFactSum(fact);
    QCOMPARE(info.progressValue(), progress);
}

// Goes from the narrowest clearing method to the widest, checking after each what is gone and, for
// the narrower ones, what must still be there.
void PlanSums::clearingKeepsWhatItShould()
{
    // Appends rather than replaces, so calling it again on an object that still holds sub-items
    // leaves two of them. The later checks ask only whether lists are empty and do not depend on
    // that count.
    const auto filled = [](BudgetInfo& info) {
        info.setBeginDate(midnight(2024, 1, 1));
        info.setEndDate(midnight(2024, 1, 31));
        info.setPlanSum(5);
        info.setFactSum(7);
        info.appendPlanItem(std::make_shared<PlanItem>());
        info.appendFactItem(std::make_shared<Transaction>());
        info.appendSubItem(std::make_shared<Categories>());
        info.appendSubItemOnlyPlan(std::make_shared<Categories>());
    };
    BudgetInfo info;
    filled(info);
    info.clearPlan();
    QCOMPARE(info.planSum(), 0.0);
    QVERIFY(info.planItems().isEmpty());
    QCOMPARE(info.factSum(), 7.0);
    QCOMPARE(info.factItems().size(), 1);

    // The plan side is already empty at this point, so this step shows that the fact side goes too
    // while the sub-item added by the single fill stays.
    info.clearFact();
    QCOMPARE(info.factSum(), 0.0);
    QVERIFY(info.factItems().isEmpty());
    QCOMPARE(info.subItems().size(), 1);

    // Filled again so that there is something to clear. This method drops sums, items and both
    // sub-item lists but must keep the window dates.
    filled(info);
    info.clearValueAndSubItems();
    QCOMPARE(info.beginDate(), midnight(2024, 1, 1));
    QCOMPARE(info.endDate(), midnight(2024, 1, 31));
    QVERIFY(info.subItems().isEmpty() && info.subItemsOnlyPlan().isEmpty());
    QVERIFY(info.planItems().isEmpty() && info.factItems().isEmpty());
    QCOMPARE(info.planSum() + info.factSum(), 0.0);

    // Only the full clear() also resets the dates, which then read as invalid.
    filled(info);
    info.clear();
    QVERIFY(!info.beginDate().isValid() && !info.endDate().isValid());
    QVERIFY(info.subItems().isEmpty() && info.planItems().isEmpty());
    // The description has to be usable on an emptied object, whose dates are invalid.
    QVERIFY(info.description().startsWith(QStringLiteral("beginDate ")));
}

// A window that covers part of a month takes that share of the month's sum: 600 * 10 / 30 = 200
// for June and 310 * 10 / 31 = 100 for March. Pounds are then divided by 0.5, so a full February
// of 200 gives 400, and two full months give 800.
void PlanSums::planProratesAndConverts_data()
{
    QTest::addColumn<double>("sum");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<double>("expected");
    // Monthly lines from 1 January, open-ended.
    QTest::newRow("ten of June's thirty days")
        << 600.0 << QStringLiteral("USD") << midnight(2024, 6, 1) << midnight(2024, 6, 10) << 200.0;
    QTest::newRow("ten of March's thirty-one days")
        << 310.0 << QStringLiteral("USD") << midnight(2024, 3, 1) << midnight(2024, 3, 10) << 100.0;
    QTest::newRow("a full month in pounds")
        << 200.0 << QStringLiteral("GBP") << midnight(2024, 2, 1) << midnight(2024, 2, 29) << 400.0;
    QTest::newRow("two full months in pounds")
        << 200.0 << QStringLiteral("GBP") << midnight(2024, 2, 1) << midnight(2024, 3, 31) << 800.0;
    QTest::newRow("window before the line")
        << 200.0 << QStringLiteral("USD") << midnight(2023, 11, 1) << midnight(2023, 11, 30) << 0.0;
}

// Computes each expected figure twice, once from the stored lines by category and once from loaded
// line objects, so the two ways cannot drift apart.
void PlanSums::planProratesAndConverts()
{
    QFETCH(double, sum);
    QFETCH(QString, currency);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(double, expected);
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), sum, midnight(2024, 1, 1), QDateTime(), kMonth, 1,
                              false, currency)
                 .isEmpty());

    QCOMPARE(f.plan({food}, from, to), expected);
    // The empty dates set no window, so the line is returned even for the row whose window lies
    // before it. The zero expected there must then come from planSumForPeriodArray itself.
    const auto lines = f.planItems->getArrayForPlanner({}, {}, food->primaryKey());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(BudgetLogic::planSumForPeriodArray(lines, from, to, f.usd), expected);
}

// Every row records the same fact of 200, so the expected value shows only the effect of the
// account's currency. An empty code is this table's marker for an account whose row is deleted.
void PlanSums::factConvertsByAccountCurrency_data()
{
    QTest::addColumn<QString>("accountCurrency");
    QTest::addColumn<double>("expected");
    QTest::newRow("pounds at 0.5") << QStringLiteral("GBP") << 400.0;
    QTest::newRow("dollars") << QStringLiteral("USD") << 200.0;
    QTest::newRow("a stored rate of 0 counts as 1") << QStringLiteral("ZRO") << 200.0;
    QTest::newRow("no currency row: not counted") << QStringLiteral("XXX") << 0.0;
    QTest::newRow("no account row: not counted") << QString() << 0.0;
}

// Only stored rows are altered here, never the account object, so the results show that the
// conversion follows the currency key kept in the `balance` table.
void PlanSums::factConvertsByAccountCurrency()
{
    QFETCH(QString, accountCurrency);
    QFETCH(double, expected);
    SumsFixture f;
    QVERIFY(f.isValid());
    // A row as an older or damaged profile may hold it; the setters would refuse the rate.
    QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `currency` (`key`, `rate`) "
                                           "VALUES ('ZRO', 0)")));
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto account = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(food && account);
    // For the marker row the account gets a valid currency first, so that the missing account row
    // is the only thing that can bring the sum to 0.
    QVERIFY(f.moveAccountTo(account,
                            accountCurrency.isEmpty() ? QStringLiteral("USD") : accountCurrency));
    QVERIFY(f.addFact(T::Expense, account, 200, day(2024, 2, 10), food));
    // Must come after the fact is added, which needs the account. What remains is a fact that
    // points at an account no longer in the table.
    if (accountCurrency.isEmpty())
        QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `balance` WHERE `primaryKey` = '%1'")
                                    .arg(account->primaryKey())));

    QCOMPARE(
        f.planItems->factSumForCategory(food, midnight(2024, 2, 1), midnight(2024, 2, 29), f.usd),
        expected);
}

// The window is 1 to 31 March, given as two midnights. The rows sit one second inside and one
// second outside its edges, so an end taken literally as 31 March 00:00 would lose the third row.
void PlanSums::factWindowEndsAtLastSecondOfLastDay_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("counts");
    QTest::newRow("first second of the first day") << midnight(2024, 3, 1) << true;
    QTest::newRow("last second of the day before") << day(2024, 2, 29, 23, 59).addSecs(59) << false;
    QTest::newRow("last second of the last day") << day(2024, 3, 31, 23, 59).addSecs(59) << true;
    QTest::newRow("midnight after the last day") << midnight(2024, 4, 1) << false;
}

// Puts the same transaction to the database sum and to the sum over loaded objects, as both have
// to agree on the edges of the window.
void PlanSums::factWindowEndsAtLastSecondOfLastDay()
{
    QFETCH(QDateTime, date);
    QFETCH(bool, counts);
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const auto t = f.addFact(T::Expense, f.usdCash, 25, date, food);
    QVERIFY(t);
    const QDateTime from = midnight(2024, 3, 1);
    const QDateTime to = midnight(2024, 3, 31);
    const double expected = counts ? 25 : 0;

    QCOMPARE(f.planItems->factSumForCategory(food, from, to, f.usd), expected);
    QCOMPARE(BudgetLogic::factSumForPeriodArray({t}, from, to, f.usd), expected);
}

// A category with subcategories stands for them alone: its own lines and facts do not count, nor
// do those of a deleted child.
void PlanSums::parentCountsOnlyLiveSubcategories()
{
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    const auto repair = f.addCategory(QStringLiteral("Repair"), Categories::kExpense, car);
    const auto sold = f.addCategory(QStringLiteral("Sold"), Categories::kExpense, car);
    QVERIFY(fuel && repair && sold);
    // The deleted mark is set in the table and, just after, on the object, so that both agree
    // whichever of the two is read.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `category` SET `isDeleted` = 1 WHERE "
                                           "`primaryKey` = '%1'")
                                .arg(sold->primaryKey())));
    sold->setIsDeleted(true);

    const QDateTime from = midnight(2024, 5, 1);
    const QDateTime to = midnight(2024, 5, 31);
    // Amounts grow tenfold, 1, 10, 100 and 1000, so each digit of a wrong total tells which
    // category was wrongly counted or left out.
    double amount = 1;
    for (const auto& category : {car, fuel, repair, sold}) {
        QVERIFY(!f.insertPlanLine(category->primaryKey(), amount, from, QDateTime(), kMonth, 1,
                                  false, QStringLiteral("USD"))
                     .isEmpty());
        QVERIFY(f.addFact(T::Expense, f.usdCash, amount, day(2024, 5, 10), category));
        amount *= 10;
    }

    // The condition holds one placeholder per key and the keys apart from it, in the same order,
    // ready for binding. The parent's own key is absent because it has live children.
    const auto condition = PlanItemLogic::requestCategory({car}, "categoryPrimaryKey");
    QCOMPARE(condition.keys, QStringList({fuel->primaryKey(), repair->primaryKey()}));
    QCOMPARE(condition.sql, QByteArray("`categoryPrimaryKey` IN (?, ?)"));
    // Fuel 10 and repair 100; the parent's own 1 and the deleted child's 1000 stay out.
    QCOMPARE(f.plan({car}, from, to), 110.0);
    QCOMPARE(f.fact({car}, from, to), 110.0);
}

// With 1000 of income and 400 of expense, the balance type subtracts (600), while the category
// type with an empty list adds the facts without regard to flow (1400) and plans nothing.
void PlanSums::contentTypesPickFlows_data()
{
    QTest::addColumn<qint32>("contentType");
    QTest::addColumn<bool>("withFood");
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");
    QTest::newRow("income") << qint32(PlanItemLogic::ContentIncome) << false << 1000.0 << 1000.0;
    QTest::newRow("expense") << qint32(PlanItemLogic::ContentExpense) << false << 400.0 << 400.0;
    QTest::newRow("income minus expense")
        << qint32(PlanItemLogic::ContentBalance) << false << 600.0 << 600.0;
    QTest::newRow("no categories: all facts, no plan")
        << qint32(PlanItemLogic::ContentCategories) << false << 0.0 << 1400.0;
    QTest::newRow("one category") << qint32(PlanItemLogic::ContentCategories) << true << 400.0
                                  << 400.0;
}

// Stores the same data for every row; only the content type and the list vary. The transfer of 70
// and the opening balance of 90 would show in the total if they were taken in, for example 470
// instead of 400.
void PlanSums::contentTypesPickFlows()
{
    QFETCH(qint32, contentType);
    QFETCH(bool, withFood);
    QFETCH(double, plan);
    QFETCH(double, fact);
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(salary && food);
    const QDateTime from = midnight(2024, 4, 1);
    const QDateTime to = midnight(2024, 4, 30);
    const QString usd = QStringLiteral("USD");
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 1000, from, QDateTime(), kMonth, 1, true, usd)
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 400, from, QDateTime(), kMonth, 1, false, usd)
                 .isEmpty());
    QVERIFY(f.addFact(T::Income, f.usdCash, 1000, day(2024, 4, 5), salary));
    QVERIFY(f.addFact(T::Expense, f.usdCash, 400, day(2024, 4, 6), food));
    // Neither a transfer nor an opening balance is income or expense.
    QVERIFY(f.addFact(T::Transfer, f.usdCash, 70, day(2024, 4, 7), food));
    QVERIFY(f.addFact(T::OpeningBalance, f.usdCash, 90, day(2024, 4, 8), salary));

    // Only the last row names a category. An empty list is not an error: the content type decides
    // what it means.
    const CategoryList list = withFood ? CategoryList{food} : CategoryList{};
    QCOMPARE(f.plan(list, from, to, contentType), plan);
    QCOMPARE(f.fact(list, from, to, contentType), fact);
}

// Single precision has steps of 1 at this size, so 12345678.91 would come out as 12345679. The sum
// therefore has to stay in double from the column to the result.
void PlanSums::factKeepsCentsOfLargeTotals()
{
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto house = f.addCategory(QStringLiteral("House"), Categories::kExpense);
    QVERIFY(house);
    QVERIFY(f.addFact(T::Expense, f.usdCash, 12345000.5, day(2024, 7, 2), house));
    QVERIFY(f.addFact(T::Expense, f.usdCash, 678.41, day(2024, 7, 3), house));

    const double total =
        f.planItems->factSumForCategory(house, midnight(2024, 7, 1), midnight(2024, 7, 31), f.usd);
    // Allows an absolute error of a tenth of a cent, far below the 0.09 that single precision
    // would lose, and prints four decimals on failure.
    QVERIFY2(qAbs(total - 12345678.91) < 0.001, qPrintable(QString::number(total, 'f', 4)));
}

// The keys are bound in runs of 960, so 2000 of them need three statements whose partial sums have
// to be added up.
void PlanSums::longCategoryListsSumAsOne()
{
    SumsFixture f;
    QVERIFY(f.isValid());
    // More keys than one statement takes; the categories need no rows of their own.
    CategoryList list;
    // These objects are never saved. The sums need only their keys, and each new object is
    // expected to bring its own.
    for (int index = 0; index < 2000; ++index) {
        auto category = std::make_shared<Categories>();
        category->setFlowType(Categories::kExpense);
        list.append(category);
    }
    const QDateTime from = midnight(2024, 3, 1);
    const QDateTime to = midnight(2024, 3, 31);
    // Powers of two make each total unique: the six listed categories get 1 to 32, together 63,
    // and the outsider gets 64. A missed index 960 would give 59, and one counted twice 67.
    double amount = 1;
    // Both ends of every run of keys, and one category outside the list.
    for (const int index : {0, 959, 960, 1919, 1920, 1999, -1}) {
        // The index -1 stands for a key that belongs to no category in the list, so its line and
        // its fact must not be counted.
        const QString key =
            index < 0 ? test::BudgetFixture::newKey() : list.at(index)->primaryKey();
        QVERIFY(!f.insertPlanLine(key, amount, from, QDateTime(), kMonth, 1, false,
                                  QStringLiteral("USD"))
                     .isEmpty());
        // Written as plain SQL because there is only a key to refer to, not a category object, in
        // the outsider's case. The first arg() call fills three markers at once and each later
        // call the lowest one left, so the calls must stay in the order of the columns.
        QVERIFY(f.profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `categoryPrimaryKey`, "
                           "`cashFlowPrimaryKey`, `date`, `transactionTypePrimaryKey`, "
                           "`transactionClassType`, `isDeleted`, `sum`) VALUES ('%1', '%2', '%3', "
                           "%4, '%5', 0, 0, %6)")
                .arg(test::BudgetFixture::newKey(), key, f.usdCash->primaryKey())
                .arg(day(2024, 3, 10).toSecsSinceEpoch())
                .arg(TransactionType::primaryKeyForIndentifier(T::Expense))
                .arg(amount)));
        amount *= 2;
    }

    QCOMPARE(f.plan(list, from, to), 63.0);
    QCOMPARE(f.fact(list, from, to), 63.0);
}

// Four lines of one category, inserted out of order of their begins, show which lines a BudgetInfo
// receives and in what order.
void PlanSums::budgetInfoGetsOverlappingLinesOfItsFlow()
{
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const QString key = food->primaryKey();
    const QString usd = QStringLiteral("USD");
    const QString spring = f.insertPlanLine(key, 10, midnight(2024, 3, 1), midnight(2024, 5, 31),
                                            kMonth, 1, false, usd);
    const QString winter = f.insertPlanLine(key, 20, midnight(2024, 1, 1), midnight(2024, 2, 29),
                                            kMonth, 1, false, usd);
    const QString open =
        f.insertPlanLine(key, 30, midnight(2024, 6, 1), QDateTime(), kMonth, 1, false, usd);
    const QString income =
        f.insertPlanLine(key, 40, midnight(2024, 1, 1), QDateTime(), kMonth, 1, true, usd);
    QVERIFY(!spring.isEmpty() && !winter.isEmpty() && !open.isEmpty() && !income.isEmpty());
    // Reads the keys in stored order, without sorting, so the comparisons below check the order as
    // well as the choice of lines.
    const auto keysOf = [](const std::shared_ptr<BudgetInfo>& info) {
        QStringList keys;
        for (const auto& line : info->planItems())
            keys.append(line->primaryKey());
        return keys;
    };

    // From May to July, spring still covers May and open starts in June. Winter ended in February,
    // and the income line is left out because the category is an expense.
    const auto may = food->budgetInfoFrom(midnight(2024, 5, 1), midnight(2024, 7, 31));
    f.planItems->fillPlanItemsBudgetInfo(may, food);
    QCOMPARE(keysOf(may), QStringList({spring, open}));
    // Filling adds the lines only; the planned sum is not computed by this call.
    QCOMPARE(may->planSum(), 0.0);

    // Without an end date the begin does not filter either: winter, which ended on 29 February, is
    // listed although this window begins on 1 May.
    const auto openWindow = food->budgetInfoFrom(midnight(2024, 5, 1), QDateTime());
    f.planItems->fillPlanItemsBudgetInfo(openWindow, food);
    QCOMPARE(keysOf(openWindow), QStringList({winter, spring, open}));
}

// Both ends of a line and of the window are inclusive, so sharing a single day is enough. The
// expected labels are joined by spaces, and an empty string means no line.
void PlanSums::reportLinesAreThoseOfTheFlowOverlappingTheWindow_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("isIncome");
    QTest::addColumn<QString>("expected");

    // Income lines of two categories: "january" Jan 1 - Jan 31, "midmonth" Jan 15 - Feb 15,
    // "open" from Feb 1 without end, "march" Mar 1 - Mar 31; the expense line "spending" from
    // Jan 1 without end. Lines come by begin.
    QTest::newRow("every category of the flow")
        << QDate(2024, 1, 1) << QDate(2024, 1, 31) << true << "january midmonth";
    QTest::newRow("an open line and one inside the window")
        << QDate(2024, 3, 1) << QDate(2024, 3, 31) << true << "open march";
    QTest::newRow("a line beginning on the window's last day has a share of it")
        << QDate(2024, 1, 20) << QDate(2024, 2, 1) << true << "january midmonth open";
    QTest::newRow("a line ending on the window's first day has a share of it")
        << QDate(2024, 1, 31) << QDate(2024, 1, 31) << true << "january midmonth";
    QTest::newRow("the other flow")
        << QDate(2024, 1, 1) << QDate(2024, 1, 31) << false << "spending";
    QTest::newRow("before every line") << QDate(2023, 12, 1) << QDate(2023, 12, 31) << true << "";
}

// Takes no category: the report query picks lines by flow alone, so income lines of two categories
// appear together.
void PlanSums::reportLinesAreThoseOfTheFlowOverlappingTheWindow()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(bool, isIncome);
    QFETCH(QString, expected);

    SumsFixture f;
    QVERIFY(f.isValid());
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kIncome);
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(salary && rent && food);
    QHash<QString, QString> labels;
    // Returns a bool for QVERIFY at the call, as a failed check inside the lambda could not end
    // the test.
    const auto line = [&](const QString& label, const std::shared_ptr<Categories>& category,
                          const QDateTime& from, const QDateTime& to, bool income) {
        const QString key = f.insertPlanLine(category->primaryKey(), 10, from, to, kMonth, 1,
                                             income, QStringLiteral("USD"));
        labels.insert(key, label);
        return !key.isEmpty();
    };
    // The lines go in with march first and january third, so the expected strings can match only
    // if the result is ordered by begin.
    QVERIFY(
        line(QStringLiteral("march"), salary, midnight(2024, 3, 1), midnight(2024, 3, 31), true));
    QVERIFY(line(QStringLiteral("open"), salary, midnight(2024, 2, 1), QDateTime(), true));
    QVERIFY(
        line(QStringLiteral("january"), salary, midnight(2024, 1, 1), midnight(2024, 1, 31), true));
    QVERIFY(
        line(QStringLiteral("midmonth"), rent, midnight(2024, 1, 15), midnight(2024, 2, 15), true));
    QVERIFY(line(QStringLiteral("spending"), food, midnight(2024, 1, 1), QDateTime(), false));

    // A line without a label is shown by its raw key, so an unexpected one would still be visible
    // in the failure message.
    QStringList found;
    for (const auto& planLine :
         f.planItems->getArrayForReport(dayStart(begin), dayStart(end), isIncome))
        found.append(labels.value(planLine->primaryKey(), planLine->primaryKey()));
    QCOMPARE(found.join(u' '), expected);
}

// Each row describes how to cut a span into windows, which categories to ask for, and optionally
// one extra plan line. The end of the span is exclusive: 1 January to 1 April gives 91 day windows
// or three month windows.
void PlanSums::windowSumsMatchOneWindowAtATime_data()
{
    QTest::addColumn<qint32>("contentType");
    QTest::addColumn<int>("categories");
    QTest::addColumn<QString>("windowing");
    QTest::addColumn<QDate>("spanBegin");
    QTest::addColumn<QDate>("spanEnd");
    QTest::addColumn<QByteArray>("zone");
    // One more line, in a category of its own; a type below 0 adds none.
    QTest::addColumn<qint32>("ruleType");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QDate>("lineBegin");
    QTest::addColumn<QTime>("lineBeginTime");
    QTest::addColumn<QDate>("lineEnd");
    QTest::addColumn<bool>("planned");

    const QDate january(2024, 1, 1);
    const QDate april(2024, 4, 1);
    // Builds rows without an extra line and with an empty zone, which leaves the device's own zone
    // in force. The line columns are then mere fillers, and so is the planned flag.
    const auto mixed = [&](const char* name, qint32 contentType, int categories, bool daily) {
        QTest::newRow(name) << contentType << categories
                            << QString::fromLatin1(daily ? "days" : "months") << january << april
                            << QByteArray() << -1 << 1 << false << QDate() << QTime() << QDate()
                            << true;
    };
    mixed("one leaf, months", PlanItemLogic::ContentCategories, 1, false);
    mixed("parent and leaf, days", PlanItemLogic::ContentCategories, 2, true);
    mixed("no category, months", PlanItemLogic::ContentCategories, 0, false);
    mixed("income, days", PlanItemLogic::ContentIncome, 0, true);
    mixed("expense, months", PlanItemLogic::ContentExpense, 0, false);
    mixed("income minus expense, days", PlanItemLogic::ContentBalance, 0, true);

    // Lines whose periods a single walk over all windows could count differently from a walk
    // per window: every rule kind, days that months shrink, begins inside, before and after the
    // span, ended lines, windows with gaps and days of 23 or 25 hours.
    const QByteArray berlin("Europe/Berlin");
    // Here the clocks used to change at midnight: on 4 November 2018 the day began at 01:00, and
    // on 17 February 2018 the hour from 23:00 came twice.
    const QByteArray saoPaulo("America/Sao_Paulo");
    constexpr qint32 kDay = 1;
    constexpr qint32 kWeek = 2;
    constexpr qint32 kUnknown = 3;
    constexpr qint32 kYear = 5;
    // Filled by position, so the order of the fields matters. An end left as {} is an invalid date
    // and means a line without end; planned and beginTime may be omitted.
    struct Row
    {
        const char* name;
        QByteArray zone;
        qint32 type;
        qint32 count;
        bool custom;
        QDate begin;
        QDate end;
        const char* windowing;
        QDate spanBegin;
        QDate spanEnd;
        bool planned = true;
        QTime beginTime = QTime(0, 0);
    };
    // Rows named "every N" set the custom flag together with the count. Those with "a stored
    // count" hold a count above 1 without the flag, so both combinations are covered. The rows
    // that pass planned as false are those whose line lies wholly before or after the span.
    const QList<Row> rows{
        {"daily from inside the span, days over spring's 23 hours",
         berlin,
         kDay,
         1,
         false,
         QDate(2024, 3, 20),
         {},
         "days",
         QDate(2024, 3, 1),
         QDate(2024, 4, 15)},
        {"every 10 days, windows with gaps", berlin, kDay, 10, true, QDate(2024, 1, 5),
         QDate(2024, 6, 2), "gaps", QDate(2024, 1, 1), QDate(2024, 7, 1)},
        {"every 2 weeks, days over autumn's 25 hours",
         berlin,
         kWeek,
         2,
         true,
         QDate(2024, 10, 7),
         {},
         "days",
         QDate(2024, 10, 1),
         QDate(2024, 11, 30)},
        {"weekly with a stored count of 3, weeks",
         berlin,
         kWeek,
         3,
         false,
         QDate(2023, 12, 6),
         {},
         "weeks",
         QDate(2024, 1, 1),
         QDate(2024, 5, 1)},
        {"monthly from before the span, days over both changes",
         berlin,
         kMonth,
         1,
         false,
         QDate(2021, 1, 1),
         {},
         "days",
         QDate(2024, 3, 1),
         QDate(2024, 11, 1)},
        {"monthly from the 28th, days through February",
         berlin,
         kMonth,
         1,
         false,
         QDate(2023, 12, 28),
         {},
         "days",
         QDate(2024, 1, 15),
         QDate(2024, 4, 15)},
        {"monthly from the 31st, days",
         berlin,
         kMonth,
         1,
         false,
         QDate(2024, 1, 31),
         {},
         "days",
         QDate(2024, 1, 1),
         QDate(2024, 6, 1)},
        {"monthly from the 31st, months",
         berlin,
         kMonth,
         1,
         false,
         QDate(2023, 8, 31),
         {},
         "months",
         QDate(2024, 1, 1),
         QDate(2025, 1, 1)},
        {"monthly from the 30th, windows with gaps",
         berlin,
         kMonth,
         1,
         false,
         QDate(2024, 1, 30),
         {},
         "gaps",
         QDate(2024, 1, 1),
         QDate(2024, 5, 1)},
        {"every 3 months from the 15th, ended, months", berlin, kMonth, 3, true,
         QDate(2023, 11, 15), QDate(2024, 8, 14), "months", QDate(2024, 1, 1), QDate(2025, 1, 1)},
        {"every 2 months from the 31st, days",
         berlin,
         kMonth,
         2,
         true,
         QDate(2023, 12, 31),
         {},
         "days",
         QDate(2024, 1, 1),
         QDate(2024, 5, 1)},
        {"monthly with a stored count of 2, gaps",
         berlin,
         kMonth,
         2,
         false,
         QDate(2023, 12, 10),
         {},
         "gaps",
         QDate(2024, 1, 1),
         QDate(2024, 5, 1)},
        {"yearly from 29 February, days of the next February",
         berlin,
         kYear,
         1,
         false,
         QDate(2024, 2, 29),
         {},
         "days",
         QDate(2025, 2, 1),
         QDate(2025, 3, 31)},
        {"yearly from before the span, weeks",
         berlin,
         kYear,
         1,
         false,
         QDate(2020, 3, 1),
         {},
         "weeks",
         QDate(2024, 1, 1),
         QDate(2025, 1, 1)},
        {"every 2 years, ended inside the span, months", berlin, kYear, 2, true, QDate(2021, 7, 1),
         QDate(2025, 6, 30), "months", QDate(2024, 1, 1), QDate(2026, 1, 1)},
        {"a rule without a unit, days",
         berlin,
         kUnknown,
         1,
         false,
         QDate(2024, 2, 10),
         {},
         "days",
         QDate(2024, 2, 1),
         QDate(2024, 3, 1)},
        {"a begin that is not midnight, days",
         berlin,
         kMonth,
         1,
         false,
         QDate(2024, 3, 10),
         {},
         "days",
         QDate(2024, 3, 1),
         QDate(2024, 5, 1),
         true,
         QTime(15, 30)},
        {"beginning after the span",
         berlin,
         kMonth,
         1,
         false,
         QDate(2025, 1, 1),
         {},
         "days",
         QDate(2024, 11, 1),
         QDate(2025, 1, 1),
         false},
        {"ended before the span", berlin, kDay, 1, false, QDate(2023, 1, 1), QDate(2023, 12, 31),
         "months", QDate(2024, 1, 1), QDate(2024, 7, 1), false},
        {"daily over a midnight that does not exist",
         saoPaulo,
         kDay,
         1,
         false,
         QDate(2018, 10, 1),
         {},
         "days",
         QDate(2018, 10, 25),
         QDate(2018, 11, 10)},
        {"monthly onto a midnight that does not exist",
         saoPaulo,
         kMonth,
         1,
         false,
         QDate(2018, 9, 4),
         {},
         "days",
         QDate(2018, 10, 20),
         QDate(2018, 12, 10)},
        {"weekly over an hour that comes twice",
         saoPaulo,
         kWeek,
         1,
         false,
         QDate(2018, 1, 6),
         {},
         "days",
         QDate(2018, 2, 1),
         QDate(2018, 3, 10)},
    };
    // The 3 in the categories column selects the category that holds nothing but the extra line,
    // so its plan cannot be hidden by other lines.
    for (const Row& row : rows) {
        QTest::newRow(row.name) << qint32(PlanItemLogic::ContentCategories) << 3
                                << QString::fromLatin1(row.windowing) << row.spanBegin
                                << row.spanEnd << row.zone << row.type << row.count << row.custom
                                << row.begin << row.beginTime << row.end << row.planned;
    }
    // The line among the others of its flow.
    QTest::newRow("monthly from the 31st among the expense lines, days")
        << qint32(PlanItemLogic::ContentExpense) << 0 << QStringLiteral("days") << january << april
        << berlin << kMonth << 1 << false << QDate(2024, 1, 31) << QTime(0, 0) << QDate() << true;
    QTest::newRow("every 10 days among income and expense, gaps")
        << qint32(PlanItemLogic::ContentBalance) << 0 << QStringLiteral("gaps") << january << april
        << berlin << kDay << 10 << true << QDate(2024, 1, 5) << QTime(0, 0) << QDate() << true;
}

// Sums all windows in one call, then asks for each window by itself and demands equal results. The
// single-window sums are checked by hand-made figures in the tests above.
void PlanSums::windowSumsMatchOneWindowAtATime()
{
    QFETCH(qint32, contentType);
    QFETCH(int, categories);
    QFETCH(QString, windowing);
    QFETCH(QDate, spanBegin);
    QFETCH(QDate, spanEnd);
    QFETCH(QByteArray, zone);
    QFETCH(qint32, ruleType);
    QFETCH(qint32, count);
    QFETCH(bool, custom);
    QFETCH(QDate, lineBegin);
    QFETCH(QTime, lineBeginTime);
    QFETCH(QDate, lineEnd);
    QFETCH(bool, planned);
    // Set before the fixture and before any date is built, since all of them use local time. Being
    // declared first, it is also destroyed last, after the fixture.
    std::optional<test::ScopedTimeZone> inZone;
    if (!zone.isEmpty())
        inZone.emplace(zone);
    SumsFixture f;
    QVERIFY(f.isValid());
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    const auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kExpense);
    QVERIFY(salary && car && fuel && food && rent);
    const QString usd = QStringLiteral("USD");
    const QString gbp = QStringLiteral("GBP");
    // Lines that begin, end and change inside the span, in two currencies.
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 3000, midnight(2024, 1, 1), QDateTime(), kMonth,
                              1, true, usd)
                 .isEmpty());
    // The rule type 2 is the weekly one of the data table. From 12 February to 10 March are 28
    // days, four whole weeks, so the line starts and stops in the middle of months.
    QVERIFY(!f.insertPlanLine(fuel->primaryKey(), 70, midnight(2024, 2, 12), midnight(2024, 3, 10),
                              2, 1, false, gbp)
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 400, midnight(2024, 3, 1), QDateTime(), kMonth, 1,
                              false, usd)
                 .isEmpty());
    if (ruleType >= 0) {
        const QDateTime begin(lineBegin, lineBeginTime);
        QVERIFY(begin.isValid());
        const QDateTime end = lineEnd.isValid() ? QDateTime(lineEnd, QTime(0, 0)) : QDateTime();
        // 310.7 has no exact binary form, so its daily shares are rounded, and adding them in
        // another order can change the last bits that the check below compares.
        QVERIFY(!f.insertPlanLine(rent->primaryKey(), 310.7, begin, end, ruleType, count, false,
                                  gbp, custom)
                     .isEmpty());
    }
    // This fact and the next lie one minute apart on either side of a month's end, so a shifted
    // window edge would move one of them into the wrong window.
    QVERIFY(f.addFact(T::Income, f.usdCash, 3000, day(2024, 1, 31, 23, 59), salary));
    QVERIFY(f.addFact(T::Expense, f.gbpCash, 45.5, day(2024, 2, 1, 0, 0), fuel));
    QVERIFY(f.addFact(T::Expense, f.usdCash, 12.25, day(2024, 2, 29, 18), food));
    QVERIFY(f.addFact(T::Expense, f.gbpCash, 33, day(2024, 3, 15), fuel));
    // Has no category, so no category list can match it; it can count only in rows that pass an
    // empty list.
    QVERIFY(f.addFact(T::Repayment, f.usdCash, 100, day(2024, 3, 20), nullptr));

    QList<PlanItemLogic::Window> windows;
    // The bound applies to a window's first day only, so the last window may reach past the span.
    // Weeks from 1 January to 1 May 2024 end with the one from 29 April to 5 May.
    for (QDate from = spanBegin; from < spanEnd;) {
        QDate next = from.addDays(1);
        QDate last = from;
        if (windowing == QLatin1String("weeks")) {
            next = from.addDays(7);
            last = from.addDays(6);
        } else if (windowing == QLatin1String("months")) {
            next = from.addMonths(1);
            last = next.addDays(-1);
        } else if (windowing == QLatin1String("gaps")) {
            // Three days out of every five, such as 1 to 3 and 6 to 8 January, so that the days in
            // between belong to no window and must not be summed into a neighbour.
            next = from.addDays(5);
            last = from.addDays(2);
        }
        // The second value is the start of the last day, not its end, so for day windows both
        // values are equal.
        windows.append({dayStart(from), dayStart(last)});
        QVERIFY(windows.last().first.isValid() && windows.last().second.isValid());
        from = next;
    }
    CategoryList list;
    // 3 asks for the extra line's category, 1 for a plain leaf, 2 for a parent and a leaf, and 0
    // leaves the list empty so that the content type decides.
    if (categories == 3)
        list.append(rent);
    if (categories == 1 || categories == 2)
        list.append(categories == 2 ? car : food);
    if (categories == 2)
        list.append(food);
    // Returns one entry per window in the order given, which the loop relies on when it pairs them
    // by index.
    const auto sums = f.planItems->sumsForCategoryArray(list, windows, f.usd, contentType);
    QCOMPARE(sums.size(), windows.size());
    double planTotal = 0;
    double factTotal = 0;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const auto& [from, to] = windows.at(i);
        // The one-window sums are the reference, to the bit: the same lines in the same order.
        const double plan = f.plan(list, from, to, contentType);
        const double fact = f.fact(list, from, to, contentType);
        const QString at = from.toString(Qt::ISODate);
        // Uses == because QCOMPARE would accept doubles that differ slightly. Seventeen digits are
        // enough to tell any two doubles apart in the message.
        QVERIFY2(sums.at(i).plan == plan, qPrintable(QStringLiteral("%1 plan %2, one window %3")
                                                         .arg(at)
                                                         .arg(sums.at(i).plan, 0, 'g', 17)
                                                         .arg(plan, 0, 'g', 17)));
        QVERIFY2(sums.at(i).fact == fact, qPrintable(at));
        // Absolute values keep windows with a negative balance from cancelling positive ones,
        // which could make a row with data look empty.
        planTotal += qAbs(plan);
        factTotal += qAbs(fact);
    }
    // The fixture has something to compare in every case, and the added line is summed where it
    // plans.
    if (ruleType >= 0 && categories == 3)
        QCOMPARE(planTotal > 0, planned);
    else
        QVERIFY(planTotal > 0 || factTotal > 0);
}

// No window system is needed, so a core application is enough. The .moc include that follows is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(PlanSums)
#include "tst_plansums.moc"
