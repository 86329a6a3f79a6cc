/*
 * Checks the cash-flow series that CategoryLogic builds: how a date range is cut into buckets,
 * which transactions count in them, how amounts are converted, and how running totals are turned
 * back into amounts per bucket. Each test opens a fixture of its own, fills it with the accounts,
 * categories, plan lines or transactions it needs, asks for the result and compares it with
 * figures worked out by hand. The last test leaves the series aside and sums a plain list of
 * transactions. Where a test sets a time zone, the local dates it passes on have to be built after
 * that.
 */
#include "BudgetTestFixture.h"
#include "foundation/ReportColors.h"
#include "logic/CategoryLogic.h"
#include "model/Balance.h"
#include "model/BudgetReportItem.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/ScopedTimeZone.h"

#include <QObject>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::day;

namespace {

using T = TransactionType::Identifier;
using Filter = CategoryLogic::CashFlowFilter;
using Items = CategoryLogic::ReportItemList;

// No zone is given, so this is local time and the instant depends on the zone in force at the
// call. A test that switches the zone must call this, or rebuild its result, after the switch.
QDateTime midnight(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

QDateTime lastSecond(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(23, 59, 59));
}

// Makes one-day buckets from 1 March 2024 and takes the given numbers as totals that already run
// on; nothing is added up here. Outcome is half of income, so a mix-up of the two would show. For
// {5, 5, 12} the buckets are 1, 2 and 3 March with outcomes 2.5, 2.5 and 6.
Items cumulative(const QList<double>& incomes)
{
    Items items;
    QDateTime begin = midnight(2024, 3, 1);
    for (const double income : incomes) {
        // The end is one second before the next bucket begins, so it reads 23:59:59 of the same
        // day and neighbours share no instant.
        BudgetReportItem item(begin, begin.addDays(1).addSecs(-1));
        item.setFactIncomeSum(income);
        item.setFactOutcomeSum(income / 2);
        items.append(item);
        begin = begin.addDays(1);
    }
    return items;
}

// A profile with a cash account and a card, a few transactions of two payees and the
// categories they are filed under.
struct FilterFixture : test::BudgetFixture
{
    // A failed QVERIFY would leave only this constructor and not the test, so the outcome is kept
    // in ready instead. It stays false when an account or category is missing, and the && chain
    // stops at the first row that is not stored. A test has to check it before it compares sums.
    FilterFixture()
    {
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        card = addAccount(Balance::kCreditCard, QStringLiteral("Card"));
        salary = addCategory(QStringLiteral("Salary"), Categories::kIncome);
        food = addCategory(QStringLiteral("Food"), Categories::kExpense);
        if (!cash || !card || !salary || !food)
            return;
        const QDateTime date = day(2024, 3, 5);
        ready =
            add(T::Income, cash, 50, date, salary, payeeP, true) &&
            add(T::Expense, cash, 20, date, food, payeeP, false) &&
            add(T::Transfer, cash, 30, date, nullptr, payeeP, true, card) &&
            add(T::Expense, card, 7, date, food, payeeQ, true) &&
            // Planned rows never count.
            add(T::Income, cash, 1000, date, salary, payeeP, true, nullptr, Transaction::Planned);
    }

    // Returns whether the transaction was stored. A second account is passed only for the
    // transfer, which also has no category; the tests on categorised rows depend on that.
    bool add(qint32 type, const std::shared_ptr<Balance>& account, double sum,
             const QDateTime& date, const std::shared_ptr<Categories>& category,
             const std::shared_ptr<Payee>& payee, bool cleared,
             const std::shared_ptr<Balance>& second = nullptr,
             qint32 classType = Transaction::Registered)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(type));
        t->setTransactionClassType(classType);
        t->setCashFlow(account);
        t->setSecondCashFlow(second);
        t->setSum(sum);
        // A transfer brings to the second account the same amount that left the first. With no
        // second account that side is 0.
        t->setSecondSum(second ? sum : 0);
        t->setCategory(category);
        t->setPayee(payee);
        t->setIsCleared(cleared);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        return logic->addObject(t, true, SyncPtr(), false, false);
    }

    // The same selection padded with keys that match nothing, past the size one statement
    // takes. Every row has one of the two payees, so listing both limits nothing.
    Filter padded(Filter filter) const
    {
        // An empty payee list sets no limit, so appending the strangers to it directly would turn
        // it into a limit that matches no row. With both payees put in first, 402 entries still
        // let every row through, while a filter on one payee grows to 401.
        if (filter.payees.isEmpty())
            filter.payees = {payeeP, payeeQ};
        for (int i = 0; i < 400; ++i)
            filter.payees.append(std::make_shared<Payee>());
        return filter;
    }

    std::shared_ptr<Balance> cash;
    std::shared_ptr<Balance> card;
    std::shared_ptr<Categories> salary;
    std::shared_ptr<Categories> food;
    // Default member initialisers run before the constructor body, so both payees exist when add()
    // is first called.
    std::shared_ptr<Payee> payeeP = std::make_shared<Payee>();
    std::shared_ptr<Payee> payeeQ = std::make_shared<Payee>();
    bool ready = false;
};

} // namespace

class CashFlowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slot with the _data suffix first and then calls the plain slot once for
    // each row. QFETCH finds a column by its name, so the names and types in the two slots have to
    // agree.
    void perBucketSeriesUndoesRunningTotals_data();
    void perBucketSeriesUndoesRunningTotals();
    void perBucketSeriesAddsPlannedAmounts();
    void rangeChoosesDayOrMonthBuckets_data();
    void rangeChoosesDayOrMonthBuckets();
    void bucketsRunOnCalendarDays_data();
    void bucketsRunOnCalendarDays();
    void openingBalanceCountsByAccountKind_data();
    void openingBalanceCountsByAccountKind();
    void seriesConvertsEachAccountIntoItsCurrency_data();
    void seriesConvertsEachAccountIntoItsCurrency();
    void filterSelectsRowsInEitherStatementForm_data();
    void filterSelectsRowsInEitherStatementForm();
    void defaultCurrencySumCountsDatesWithinBothEnds();
};

void CashFlowTest::perBucketSeriesUndoesRunningTotals_data()
{
    QTest::addColumn<QList<double>>("totals");
    QTest::addColumn<QList<double>>("perBucket");
    // Each amount is the total less the one before it: 5, then 5 - 5 = 0, then 12 - 5 = 7. The
    // first bucket has nothing before it and keeps its total.
    QTest::newRow("flat middle") << QList<double>{5, 5, 12} << QList<double>{5, 0, 7};
    QTest::newRow("flat end") << QList<double>{10, 25, 25} << QList<double>{10, 15, 0};
    QTest::newRow("one bucket") << QList<double>{3.5} << QList<double>{3.5};
}

void CashFlowTest::perBucketSeriesUndoesRunningTotals()
{
    QFETCH(QList<double>, totals);
    QFETCH(QList<double>, perBucket);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const Items running = cumulative(totals);

    const Items items = f.categories->getArrayForCashFlowGraphFromAccumulativeFromArray(
        running, running.first().date(), running.last().date());

    // The buckets must come back in the same number and with the same bounds; only the sums
    // change, and income and outcome are each taken apart on their own.
    QCOMPARE(items.size(), perBucket.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].date(), running[i].date());
        QCOMPARE(items[i].endDate(), running[i].endDate());
        QCOMPARE(items[i].factIncomeSum(), perBucket[i]);
        QCOMPARE(items[i].factOutcomeSum(), perBucket[i] / 2);
        // No plan line was inserted, so the planned side has to stay at 0 and not pick up the
        // actual amounts.
        QCOMPARE(items[i].planIncomeSum(), 0.0);
    }
}

void CashFlowTest::perBucketSeriesAddsPlannedAmounts()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    QVERIFY(food && salary);
    // 310 over the 31 days of March, 600 over the 30 of April.
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 310, midnight(2024, 3, 1), midnight(2024, 3, 31), 4)
             .isEmpty());
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 600, midnight(2024, 4, 1),
                              midnight(2024, 4, 30), 4, 1, true)
                 .isEmpty());
    // A line that ended before the range plans nothing for it.
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 999, midnight(2024, 1, 1),
                              midnight(2024, 1, 31), 4, 1, true)
                 .isEmpty());
    Items running;
    // The two buckets differ in length on purpose: the first is one day, the second covers 31
    // March and 1 April and so straddles both plan lines. Their actual sums are left unset, since
    // only the planned ones are compared.
    running << BudgetReportItem(midnight(2024, 3, 30), lastSecond(2024, 3, 30))
            << BudgetReportItem(midnight(2024, 3, 31), lastSecond(2024, 4, 1));

    const Items items = f.categories->getArrayForCashFlowGraphFromAccumulativeFromArray(
        running, midnight(2024, 3, 30), midnight(2024, 4, 1));

    QCOMPARE(items.size(), 2);
    // The food line gives 310 / 31 = 10 for 30 March. The second bucket takes one March day of
    // food, 10, and one April day of salary, 600 / 30 = 20. The 999 line would show up as extra
    // planned income if its end were ignored.
    QCOMPARE(items[0].planOutcomeSum(), 10.0);
    QCOMPARE(items[0].planIncomeSum(), 0.0);
    QCOMPARE(items[1].planOutcomeSum(), 10.0);
    QCOMPARE(items[1].planIncomeSum(), 20.0);
}

void CashFlowTest::rangeChoosesDayOrMonthBuckets_data()
{
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("buckets");
    QTest::addColumn<QDate>("firstLastDay");
    // From 1 March; to 1 May is 61 calendar days but an hour short of 61 × 86400 s.
    QTest::newRow("60 days") << QDate(2024, 4, 30) << 61 << QDate(2024, 3, 1);
    // Sixty days still give daily buckets, 61 of them as both ends count. One day more switches to
    // months: 1 to 31 March, April, and 1 May alone. Dividing elapsed seconds by 86400 would round
    // down to 60 and wrongly keep days.
    QTest::newRow("61 days across summer time") << QDate(2024, 5, 1) << 3 << QDate(2024, 3, 31);
}

void CashFlowTest::rangeChoosesDayOrMonthBuckets()
{
    QFETCH(QDate, end);
    QFETCH(int, buckets);
    QFETCH(QDate, firstLastDay);
    // Set before any date is built below, because Berlin's change to summer time on 31 March 2024
    // is what makes the second row differ from a plain count of hours.
    test::ScopedTimeZone zone("Europe/Berlin");
    test::BudgetFixture f;
    QVERIFY(f.isValid());

    // No period is passed here, so the length of the range decides between days and months;
    // bucketsRunOnCalendarDays passes one explicitly.
    const Items items = f.categories->getArrayForCashFlowGraphFrom(
        midnight(2024, 3, 1), QDateTime(end, QTime(0, 0)), Filter{.allowEmptyCategory = true},
        nullptr);

    QCOMPARE(items.size(), buckets);
    // The end of the first bucket tells the two kinds apart: 1 March for days, 31 March for
    // months.
    QCOMPARE(items.first().endDate(), QDateTime(firstLastDay, QTime(23, 59, 59)));
    QCOMPARE(items.last().endDate(), QDateTime(end, QTime(23, 59, 59)));
}

void CashFlowTest::bucketsRunOnCalendarDays_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("period");
    QTest::addColumn<QList<QDate>>("bounds");
    // bounds: first and last day of each bucket in turn.
    QTest::newRow("months from the 10th")
        << midnight(2024, 3, 10) << midnight(2024, 5, 9) << int(CategoryLogic::kCashFlowMonth)
        << QList<QDate>{{2024, 3, 10}, {2024, 4, 9}, {2024, 4, 10}, {2024, 5, 9}};
    // The second month would run to 14 March but is cut at 20 February. Its end must still be
    // 23:59:59 of that day, whatever time of day the range ends at.
    QTest::newRow("last month ends with the end date")
        << midnight(2024, 1, 15) << day(2024, 2, 20) << int(CategoryLogic::kCashFlowMonth)
        << QList<QDate>{{2024, 1, 15}, {2024, 2, 14}, {2024, 2, 15}, {2024, 2, 20}};
    // Unlike a month, the last week keeps its seven days: 8 to 14 March, although the range ends
    // on the 10th.
    QTest::newRow("last week is not cut")
        << midnight(2024, 3, 1) << midnight(2024, 3, 10) << int(CategoryLogic::kCashFlowWeek)
        << QList<QDate>{{2024, 3, 1}, {2024, 3, 7}, {2024, 3, 8}, {2024, 3, 14}};
    // 31 March has only 23 hours in Berlin. Stepping by 86400 seconds from its midnight would land
    // at 01:00 on 1 April, so the buckets have to step by calendar day.
    QTest::newRow("days over the short spring day")
        << midnight(2024, 3, 30) << midnight(2024, 4, 1) << int(CategoryLogic::kCashFlowDay)
        << QList<QDate>{{2024, 3, 30}, {2024, 3, 30}, {2024, 3, 31},
                        {2024, 3, 31}, {2024, 4, 1},  {2024, 4, 1}};
}

void CashFlowTest::bucketsRunOnCalendarDays()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, period);
    QFETCH(QList<QDate>, bounds);
    test::ScopedTimeZone zone("Europe/Berlin");
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    // Re-made in the zone: the rows were built before it was set.
    from = QDateTime(from.date(), from.time());
    to = QDateTime(to.date(), to.time());

    const Items items = f.categories->getArrayForCashFlowGraphFrom(
        from, to, Filter{.allowEmptyCategory = true}, nullptr, period);

    // The bounds come in pairs, so bucket i is checked against entries 2i and 2i + 1; four dates
    // describe two buckets.
    QCOMPARE(items.size(), bounds.size() / 2);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].date(), QDateTime(bounds[2 * i], QTime(0, 0)));
        QCOMPARE(items[i].endDate(), QDateTime(bounds[2 * i + 1], QTime(23, 59, 59)));
        QCOMPARE(items[i].color(), QColor::fromRgbF(0.69f, 0.07f, 0.047f));
    }
}

void CashFlowTest::openingBalanceCountsByAccountKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("outcome");
    // An opening balance of 100 counts as income on a cash account and as outcome on a credit
    // card. For the other two kinds it counts as neither, so both sums stay 0.
    QTest::newRow("cash") << int(Balance::kCash) << 100.0 << 0.0;
    QTest::newRow("credit card") << int(Balance::kCreditCard) << 0.0 << 100.0;
    QTest::newRow("other asset") << int(Balance::kOtherAsset) << 0.0 << 0.0;
    QTest::newRow("other liability") << int(Balance::kOtherLiability) << 0.0 << 0.0;
}

void CashFlowTest::openingBalanceCountsByAccountKind()
{
    QFETCH(int, kind);
    QFETCH(double, income);
    QFETCH(double, outcome);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    const auto account = f.addAccount(kind);
    QVERIFY(account);
    QVERIFY(f.addTransaction(T::OpeningBalance, account, 100, day(2024, 3, 5)));

    const Items items = f.categories->getArrayForCashFlowGraphFrom(
        midnight(2024, 3, 1), midnight(2024, 3, 10),
        Filter{.allowEmptyCategory = true, .cashFlows = {account}, .forBudget = true}, nullptr);

    QCOMPARE(items.size(), 10);
    // Bucket 3 is 4 March, the day before the opening balance. The last bucket is 10 March and
    // still shows the amount, because the series carries running totals forward.
    QCOMPARE(items[3].factIncomeSum(), 0.0);
    QCOMPARE(items.last().factIncomeSum(), income);
    QCOMPARE(items.last().factOutcomeSum(), outcome);
    // For a budget the running balance starts at 0.
    QCOMPARE(items.last().value(), income - outcome);
}

void CashFlowTest::seriesConvertsEachAccountIntoItsCurrency_data()
{
    QTest::addColumn<QString>("rateSql");
    QTest::addColumn<double>("opening");
    QTest::addColumn<double>("income");
    // The rate is units per default unit, and dollars stand at 1. At 0.5, the 100 euros are worth
    // 100 / 0.5 = 200, so the opening value is 100 + 200 = 300 and the income of 10 becomes 20.
    QTest::newRow("rate 0.5") << QStringLiteral("0.5") << 300.0 << 20.0;
    QTest::newRow("rate 0 counts as 1") << QStringLiteral("0") << 200.0 << 10.0;
    QTest::newRow("negative rate counts as 1") << QStringLiteral("-2") << 200.0 << 10.0;
    // SQLite reads 9e999 as infinity, since it exceeds the range of a double. Dividing by it would
    // make the euro amounts vanish; counted as 1, they stay 100 and 10.
    QTest::newRow("infinite rate counts as 1") << QStringLiteral("9e999") << 200.0 << 10.0;
    // The account names a currency that has no row.
    QTest::newRow("missing currency row counts as 1") << QString() << 200.0 << 10.0;
}

void CashFlowTest::seriesConvertsEachAccountIntoItsCurrency()
{
    QFETCH(QString, rateSql);
    QFETCH(double, opening);
    QFETCH(double, income);
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.setRate(QStringLiteral("USD"), 1));
    const auto usd = f.currencies->getCurrency(QStringLiteral("USD"));
    QVERIFY(usd);
    // An empty rateSql marks the row with the missing currency: no rate is changed, and the
    // account is given a key that the currency table lacks.
    const QString code = rateSql.isEmpty() ? QStringLiteral("QQQ") : QStringLiteral("EUR");
    if (!rateSql.isEmpty())
        QVERIFY(f.profile->exec(
            QStringLiteral("UPDATE `currency` SET `rate` = %1 WHERE `key` = 'EUR'").arg(rateSql)));
    const auto dollars = f.addAccount(Balance::kCash, QStringLiteral("Dollars"));
    const auto euros = f.addAccount(Balance::kCash, QStringLiteral("Euros"));
    QVERIFY(dollars && euros);
    // Puts both accounts in dollars; the next statement then moves only the second one to the
    // currency under test.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `balance` SET `currencyKey` = 'USD'")));
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `balance` SET `currencyKey` = '%1' WHERE `primaryKey` = '%2'")
            .arg(code, euros->primaryKey())));
    // The SQL above changed the table and not the objects in memory, so both accounts have to be
    // reloaded before they are used.
    f.balances->reloadObject(dollars);
    f.balances->reloadObject(euros);
    f.settle();
    QVERIFY(f.addTransaction(T::OpeningBalance, dollars, 100, day(2024, 2, 1)));
    QVERIFY(f.addTransaction(T::OpeningBalance, euros, 100, day(2024, 2, 1)));
    QVERIFY(f.addTransaction(T::Income, euros, 10, day(2024, 3, 2)));

    const Items items = f.categories->getArrayForCashFlowGraphFrom(
        midnight(2024, 3, 1), midnight(2024, 3, 2),
        Filter{.allowEmptyCategory = true, .cashFlows = {dollars, euros}}, usd);

    QCOMPARE(items.size(), 2);
    // Both opening balances date from February. With forBudget left unset they enter the value the
    // series starts from, and the first bucket shows it because nothing happens on 1 March.
    QCOMPARE(items[0].value(), opening);
    QCOMPARE(items[1].factIncomeSum(), income);
    QCOMPARE(items[1].value(), opening + income);
}

void CashFlowTest::filterSelectsRowsInEitherStatementForm_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("outcome");
    // Rows: income 50 (Salary, P) and uncleared expense 20 (Food, P) in cash, a transfer of 30
    // from cash to the card (P), an expense of 7 on the card (Food, Q).
    QTest::newRow("everything") << QStringLiteral("all") << 80.0 << 57.0;
    // With both accounts selected the transfer counts on both sides, so everything gives 50 + 30 =
    // 80 in and 20 + 30 + 7 = 57 out. Leaving out payee Q drops the 7, which makes 50.
    QTest::newRow("payee") << QStringLiteral("payee P") << 80.0 << 50.0;
    QTest::newRow("cleared only") << QStringLiteral("cleared") << 80.0 << 37.0;
    QTest::newRow("uncleared only") << QStringLiteral("uncleared") << 0.0 << 20.0;
    QTest::newRow("income category") << QStringLiteral("salary") << 50.0 << 0.0;
    // The transfer has no category, so its 30 goes from both sides: 50 in, and 20 + 7 = 27 out.
    QTest::newRow("categorised only") << QStringLiteral("categorised") << 50.0 << 27.0;
    // Seen from the card alone, the transfer is only an arrival of 30 and no longer an outcome.
    QTest::newRow("card account") << QStringLiteral("card") << 30.0 << 7.0;
    QTest::newRow("transfers") << QStringLiteral("transfer") << 30.0 << 30.0;
}

void CashFlowTest::filterSelectsRowsInEitherStatementForm()
{
    QFETCH(QString, selection);
    QFETCH(double, income);
    QFETCH(double, outcome);
    FilterFixture f;
    QVERIFY(f.isValid() && f.ready);
    // Most selections narrow this filter, which admits rows without a category. Salary and
    // categorised replace it as a whole, so that the uncategorised transfer stays out. For
    // clearedTransaction, 1 keeps cleared rows and 2 keeps uncleared ones.
    Filter filter{.allowEmptyCategory = true};
    if (selection == QLatin1String("payee P"))
        filter.payees = {f.payeeP};
    else if (selection == QLatin1String("cleared"))
        filter.clearedTransaction = 1;
    else if (selection == QLatin1String("uncleared"))
        filter.clearedTransaction = 2;
    else if (selection == QLatin1String("salary"))
        filter = Filter{.categories = {f.salary}};
    else if (selection == QLatin1String("categorised"))
        filter = Filter{.allowEmptyCategory = false};
    else if (selection == QLatin1String("card"))
        filter.cashFlows = {f.card};
    else if (selection == QLatin1String("transfer"))
        filter.transactionTypes = {f.types->getTransactionTypeByIdentifier(T::Transfer)};
    // Set after the chain, because two branches assign a new filter and would wipe it.
    filter.forBudget = true;

    // The short form and the padded one must agree, so a selection too long for one statement
    // neither loses rows nor counts them twice. March is one month bucket, which holds the sums of
    // the whole range.
    for (const Filter& form : {filter, f.padded(filter)}) {
        const Items items = f.categories->getArrayForCashFlowGraphFrom(
            midnight(2024, 3, 1), midnight(2024, 3, 31), form, nullptr,
            CategoryLogic::kCashFlowMonth);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].factIncomeSum(), income);
        QCOMPARE(items[0].factOutcomeSum(), outcome);
    }
}

void CashFlowTest::defaultCurrencySumCountsDatesWithinBothEnds()
{
    test::BudgetFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.setRate(QStringLiteral("USD"), 1) && f.setRate(QStringLiteral("EUR"), 0.5));
    auto euros = std::make_shared<Balance>();
    euros->setCurrency(f.currencies->getCurrency(QStringLiteral("EUR")));
    // These transactions are never stored; the function under test works on the list it is given.
    const auto amount = [&](double sum, const QDateTime& date) {
        auto t = std::make_shared<Transaction>();
        t->setCashFlow(euros);
        t->setSum(sum);
        t->setDate(date);
        return t;
    };
    const QDateTime begin = midnight(2024, 3, 1);
    const QDateTime end = lastSecond(2024, 3, 31);
    const QList<std::shared_ptr<Transaction>> amounts{amount(10, begin), amount(20, end),
                                                      amount(1000, end.addSecs(1)),
                                                      amount(1000, begin.addSecs(-1)), nullptr};

    // Both ends are inclusive, so 10 at the first second and 20 at the last count: 30 / 0.5 = 60.
    // Each 1000 lies one second outside and would add 2000 if it slipped in. The null entry must
    // be skipped.
    QCOMPARE(CategoryLogic::defaultCurrencySumForPeriod(amounts, begin, end), 60.0);
}

// Runs the tests under a QCoreApplication, with no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CashFlowTest)
#include "tst_cashflow.moc"
