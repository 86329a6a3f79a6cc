/*
 * Checks how account sums, running balances and register pages come out of stored transactions,
 * and how paying a planned transaction and clearing a transaction change what is stored. Each test
 * builds its own fixture, adds accounts, turns `Entry` values into transactions, saves them
 * through the transaction logic and compares the answers with totals worked out by hand. Sums are
 * computed on a queue and reach the account objects on the main thread, so a test calls `calcSum`,
 * then `settle`, and only then reads a sum. Several tests also compare two routes to one number,
 * such as a paged register against the whole list. Slots ending in `_data` feed rows to the test
 * of the same name.
 */
#include "BalanceTestFixture.h"
#include "logic/BalanceLogic.h"
#include "logic/BalanceLogicDelegate.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QObject>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = TransactionLogic::TransactionPtr;
using T = TransactionType::Identifier;

// Everything a stored transaction of the tests may carry.
struct Entry
{
    // The defaults describe a registered, cleared, undeleted expense, so a test names only what
    // differs. Designated initializers must follow the order of declaration: a field moved here
    // breaks the calls below that name it, and `date` has to come after `sum` and before `assets`.
    qint32 type = T::Expense;
    BalancePtr cashFlow{};
    double sum = 0;
    QDateTime date{};
    BalancePtr second{};
    double secondSum = 0;
    BalancePtr assets{};
    BalancePtr liabilities{};
    double principal = 0;
    double extraPayment = 0;
    double interest = 0;
    // Decides whether a purchase or a borrowing moves the value of the account in `assets` or
    // `liabilities`. With false, a purchase of 77 leaves the asset's value as it was and only the
    // paying account changes.
    bool balanceChange = false;
    qint32 classType = Transaction::Registered;
    bool cleared = true;
    bool deleted = false;
};

// Builds the transaction in memory without saving it. Tests that need a fixed primary key, a plan
// key or a repetition rule set it on the result and call `addObject` themselves.
TransactionPtr transactionOf(test::BalanceFixture& f, const Entry& e)
{
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(e.type));
    t->setTransactionClassType(e.classType);
    t->setCashFlow(e.cashFlow);
    t->setSecondCashFlow(e.second);
    t->setAssets(e.assets);
    t->setLiabilities(e.liabilities);
    t->setSum(e.sum);
    t->setSecondSum(e.secondSum);
    t->setPrincipal(e.principal);
    t->setExtraPayment(e.extraPayment);
    t->setInterest(e.interest);
    t->setIsBalanceChange(e.balanceChange);
    t->setIsCleared(e.cleared);
    t->setIsDeleted(e.deleted);
    t->setDate(e.date);
    // Starts without a rule; `storeSeries` and the rollback test put one in before they save.
    t->setPeriodicity(nullptr);
    return t;
}

// Stored through the transaction logic; null when it was not stored.
TransactionPtr store(test::BalanceFixture& f, const Entry& e)
{
    auto t = transactionOf(f, e);
    // Hands back the very object that was saved, so a test can go on to change it or read balances
    // from it.
    return f.logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
}

// A cash register, oldest first: opening 100 on 1 January 2023, an expense of 30 on the 2nd and
// an income of 50 on the 3rd.
BalanceLogic::TransactionList storeCashHistory(test::BalanceFixture& f, const BalancePtr& cash)
{
    // A braced list is evaluated from left to right, so the rows are saved in date order. The
    // balance after each is 100, 70 and 120. A row that could not be saved stays in the list as
    // null, so callers check every element before use.
    return {
        store(f,
              {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}),
        store(f, {.type = T::Expense, .cashFlow = cash, .sum = 30, .date = day(2023, 1, 2)}),
        store(f, {.type = T::Income, .cashFlow = cash, .sum = 50, .date = day(2023, 1, 3)}),
    };
}

// An asset, oldest first: bought for 1000 on 1 January 2023, sold for 1200 on 1 February, bought
// again for 300 on 1 March, each paid from or into cash.
BalanceLogic::TransactionList storeAssetHistory(test::BalanceFixture& f, const BalancePtr& cash,
                                                const BalancePtr& house, bool saleCleared = true)
{
    // The purchases carry `balanceChange`, the sale does not need it. The asset is worth 1000
    // after the first row, 0 after the sale and 300 at the end: the sale ends the old value
    // instead of subtracting its price, which would give 1000 - 1200 + 300 = 100.
    return {
        store(f, {.type = T::AssetPurchase,
                  .cashFlow = cash,
                  .sum = 1000,
                  .date = day(2023, 1, 1),
                  .assets = house,
                  .balanceChange = true}),
        store(f, {.type = T::AssetSale,
                  .cashFlow = cash,
                  .sum = 1200,
                  .date = day(2023, 2, 1),
                  .assets = house,
                  .cleared = saleCleared}),
        store(f, {.type = T::AssetPurchase,
                  .cashFlow = cash,
                  .sum = 300,
                  .date = day(2023, 3, 1),
                  .assets = house,
                  .balanceChange = true}),
    };
}

// A rule of the type repeating every time, ending at end when it is valid.
std::shared_ptr<Periodicity> ruleOf(qint32 type, const QDateTime& end = QDateTime())
{
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(type);
    rule->setCount(1);
    rule->setEndDate(end);
    return rule;
}

// A monthly series of expenses of 25 from the 10th of January 2023, of the class (planned or
// automatic), ending at end when it is valid; null when it was not stored.
TransactionPtr storeSeries(test::BalanceFixture& f, const BalancePtr& account, qint32 classType,
                           const QDateTime& end = QDateTime())
{
    auto plan = transactionOf(f, {.type = T::Expense,
                                  .cashFlow = account,
                                  .sum = 25,
                                  .date = day(2023, 1, 10),
                                  .classType = classType});
    // The rule has to be in place before `addObject`, because `transactionOf` leaves the
    // transaction without one and it would be saved as no series at all.
    plan->setPeriodicity(ruleOf(Periodicity::TypeMonthly, end));
    return f.logic->addObject(plan, true, SyncPtr(), false, false) ? plan : nullptr;
}

// The sums as the sum queue computes and publishes them.
double computedSum(test::BalanceFixture& f, const BalancePtr& balance)
{
    // `calcSum` only starts the work. Without `settle` the next line could still read the sum from
    // before the call.
    f.balances->calcSum(balance);
    f.settle();
    return balance->sum();
}

// Counts notifications, so that a test can tell one from two. The counter is a plain int without a
// lock; it is read after `settle`, when the notifications have been delivered.
class CountingDelegate : public BalanceLogicDelegate
{
public:
    void balanceChange() override { ++calls; }
    int calls = 0;
};

} // namespace

// Qt Test runs the private slots as test functions and calls a slot ending in `_data` first to
// fill the table for its partner. A new test must be declared here among the slots to be run. No
// members are kept, so no test depends on what another left behind.
class BalanceSums : public QObject
{
    Q_OBJECT

private slots:
    void cashAndCardFollowRegisteredAndImportedRows();
    void liabilityOwesBorrowingLessRepaidPrincipal();
    void assetValueRestartsAtItsLatestSale_data();
    void assetValueRestartsAtItsLatestSale();
    void clearedSumEqualsSumWithoutReconciliation_data();
    void clearedSumEqualsSumWithoutReconciliation();
    void rowsOfOneDateFollowRowOrder();
    void registersAndSumsKeepOneOrderForRowsOfOneMoment_data();
    void registersAndSumsKeepOneOrderForRowsOfOneMoment();
    void totalOnDateAddsAccountsAsTheyStand();
    void sumSetDuringComputationIsComputedAgain();
    void registerHeadHasTheWholeListsBalances_data();
    void registerHeadHasTheWholeListsBalances();
    void runningBalancesOfOrderedRegister_data();
    void runningBalancesOfOrderedRegister();
    void runningBalancesFromAWorkerAreSetOnTheMainThread();
    void runningBalancesOfUnorderedListComeFromTheQueue();
    void amountForAccount_data();
    void amountForAccount();
    void totalsLeaveOutTransfersAndSystemRows();
    void payingOccurrenceAndPressingAgainGivesItBack();
    void rollingBackStoredPayment_data();
    void rollingBackStoredPayment();
    void clearedFlagIsStoredAndAccountsReloaded();
    void clearedFlagThatCannotBeStoredAnswersFalse();
    void clearedSaveOffTheMainThreadReloadsAccountsThere();
};

// Follows money through three accounts. Cash counts what is held, while a card counts what is
// owed, so the same expense lowers the one and raises the other.
void BalanceSums::cashAndCardFollowRegisteredAndImportedRows()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto target = f.addAccount(Balance::kCash);
    const auto card = f.addAccount(Balance::kCreditCard);
    QVERIFY(cash && target && card);

    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}));
    QVERIFY(store(f, {.type = T::Income, .cashFlow = cash, .sum = 50, .date = day(2023, 1, 2)}));
    QVERIFY(store(f, {.type = T::Expense, .cashFlow = cash, .sum = 30, .date = day(2023, 1, 3)}));
    // The two sides of a transfer have amounts of their own: `sum` leaves the paying account,
    // `secondSum` arrives at the other. They differ here so that a mix-up shows, with 20 leaving
    // cash and 18 reaching the target.
    QVERIFY(store(f, {.type = T::Transfer,
                      .cashFlow = cash,
                      .sum = 20,
                      .date = day(2023, 1, 4),
                      .second = target,
                      .secondSum = 18}));
    QVERIFY(store(f, {.type = T::Expense, .cashFlow = card, .sum = 40, .date = day(2023, 1, 5)}));
    QVERIFY(store(f, {.type = T::Transfer,
                      .cashFlow = target,
                      .sum = 15,
                      .date = day(2023, 1, 6),
                      .second = card,
                      .secondSum = 15}));

    // Cash is 100 + 50 - 30 - 20 = 100, the target 18 - 15 = 3. The card owes 40 from the expense
    // less the 15 paid onto it, which leaves 25.
    QCOMPARE(computedSum(f, cash), 100.0);
    QCOMPARE(computedSum(f, target), 3.0);
    QCOMPARE(computedSum(f, card), 25.0);
    // Asked directly, without the queue, the logic must give the same sum as the one published to
    // the account.
    QCOMPARE(f.balances->getSumForObject(cash, false), 100.0);

    // Planned and deleted rows never move money; an imported one has.
    QVERIFY(store(f, {.type = T::Expense,
                      .cashFlow = cash,
                      .sum = 1000,
                      .date = day(2023, 1, 7),
                      .classType = Transaction::Planned}));
    QVERIFY(store(f, {.type = T::Expense,
                      .cashFlow = cash,
                      .sum = 500,
                      .date = day(2023, 1, 8),
                      .deleted = true}));
    // Had the planned or the deleted expense been counted, cash would stand at -900 or -400 here.
    QCOMPARE(computedSum(f, cash), 100.0);
    QVERIFY(store(f, {.type = T::Income,
                      .cashFlow = cash,
                      .sum = 7,
                      .date = day(2023, 1, 9),
                      .classType = Transaction::Imported}));
    QCOMPARE(computedSum(f, cash), 107.0);
    // A finished computation leaves the account marked as calculated and no longer as being
    // calculated.
    QVERIFY(cash->calculateSum());
    QVERIFY(!cash->calculatingSum());
}

// A liability's sum is the debt, as a positive number. Borrowing raises it when `balanceChange` is
// set, and of a repayment only principal and extra payment lower it.
void BalanceSums::liabilityOwesBorrowingLessRepaidPrincipal()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto loan = f.addAccount(Balance::kOtherLiability);
    QVERIFY(cash && loan);

    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = loan, .sum = 50, .date = day(2023, 1, 1)}));
    QVERIFY(store(f, {.type = T::Borrowing,
                      .cashFlow = cash,
                      .sum = 1000,
                      .date = day(2023, 1, 2),
                      .liabilities = loan,
                      .balanceChange = true}));
    // A borrowing that leaves the debt's value alone.
    QVERIFY(store(f, {.type = T::Borrowing,
                      .cashFlow = cash,
                      .sum = 400,
                      .date = day(2023, 1, 3),
                      .liabilities = loan}));
    // The 105 paid splits into 80 principal, 20 extra payment and 5 interest. Cash loses all of
    // it, the debt falls by 100.
    QVERIFY(store(f, {.type = T::Repayment,
                      .cashFlow = cash,
                      .sum = 105,
                      .date = day(2023, 1, 4),
                      .liabilities = loan,
                      .principal = 80,
                      .extraPayment = 20,
                      .interest = 5}));
    QVERIFY(store(f, {.type = T::Transfer,
                      .cashFlow = cash,
                      .sum = 30,
                      .date = day(2023, 1, 5),
                      .second = loan,
                      .secondSum = 30}));

    // The debt comes to 50 + 1000 - 100 - 30 = 920. The borrowing of 400 is missing from it
    // because its `balanceChange` is false.
    QCOMPARE(computedSum(f, loan), 50.0 + 1000 - 100 - 30);
    // Cash receives both borrowings, whatever their flag: 1000 + 400 - 105 - 30 = 1265.
    QCOMPARE(computedSum(f, cash), 1000.0 + 400 - 105 - 30);
}

// Each row may add one more transaction to the history bought 1000, sold, bought 300. The two
// expected values are the sum over all counted rows and the sum over cleared rows only.
void BalanceSums::assetValueRestartsAtItsLatestSale_data()
{
    QTest::addColumn<qint32>("extraType");
    QTest::addColumn<qint32>("extraClass");
    QTest::addColumn<bool>("extraDeleted");
    QTest::addColumn<QDateTime>("extraDate");
    QTest::addColumn<bool>("saleCleared");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("expectedCleared");

    const QDateTime none;
    // An `extraType` of -1 means no extra transaction, so the class, flag and date beside it are
    // not used.
    QTest::newRow("bought, sold, bought again")
        << qint32(-1) << qint32(0) << false << none << true << 300.0 << 300.0;
    // Neither a planned nor a deleted sale may restart the value. If one did, the asset would drop
    // from 300 to 0.
    QTest::newRow("a planned sale next month")
        << qint32(T::AssetSale) << qint32(Transaction::Planned) << false << day(2023, 4, 1) << true
        << 300.0 << 300.0;
    QTest::newRow("a deleted sale later") << qint32(T::AssetSale) << qint32(Transaction::Registered)
                                          << true << day(2023, 4, 1) << true << 300.0 << 300.0;
    // An imported sale counts like a registered one. It is the last row, so nothing is left after
    // it and both values are 0.
    QTest::newRow("an imported sale last") << qint32(T::AssetSale) << qint32(Transaction::Imported)
                                           << false << day(2023, 4, 1) << true << 0.0 << 0.0;
    // The purchase has the sale's date but is saved after it, so it belongs on the later side: 50
    // + 300 = 350. A cut that looked at the date alone would lose the 50 and give 300.
    QTest::newRow("a purchase in the sale's second")
        << qint32(T::AssetPurchase) << qint32(Transaction::Registered) << false << day(2023, 2, 1)
        << true << 350.0 << 350.0;
    // The full sum still restarts at the sale and gives 300. The cleared sum leaves the sale out,
    // so nothing restarts it and both purchases add up: 1000 + 300 = 1300.
    QTest::newRow("a sale not cleared yet")
        << qint32(-1) << qint32(0) << false << none << false << 300.0 << 1300.0;
}

void BalanceSums::assetValueRestartsAtItsLatestSale()
{
    QFETCH(qint32, extraType);
    QFETCH(qint32, extraClass);
    QFETCH(bool, extraDeleted);
    QFETCH(QDateTime, extraDate);
    QFETCH(bool, saleCleared);
    QFETCH(double, expected);
    QFETCH(double, expectedCleared);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    // The account is created with reconciliation on. With it off, the cleared sum would simply
    // repeat the full sum and the uncleared sale could not show 1300.
    const auto house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"), true);
    QVERIFY(cash && house);

    for (const auto& t : storeAssetHistory(f, cash, house, saleCleared))
        QVERIFY(t);
    // Bought without changing the value: only the paying account moves.
    QVERIFY(store(f, {.type = T::AssetPurchase,
                      .cashFlow = cash,
                      .sum = 77,
                      .date = day(2023, 3, 2),
                      .assets = house}));
    // Saved last, after the whole history, which is what puts a purchase dated in the sale's
    // second behind the sale.
    if (extraType >= 0) {
        QVERIFY(store(f, {.type = extraType,
                          .cashFlow = cash,
                          .sum = 50,
                          .date = extraDate,
                          .assets = house,
                          .balanceChange = true,
                          .classType = extraClass,
                          .deleted = extraDeleted}));
    }

    QCOMPARE(computedSum(f, house), expected);
    QCOMPARE(house->clearedSum(), expectedCleared);
}

// Same rows in both cases, an opening balance of 100 and an uncleared expense of 30; only the
// account's reconciliation setting changes.
void BalanceSums::clearedSumEqualsSumWithoutReconciliation_data()
{
    QTest::addColumn<bool>("reconcile");
    QTest::addColumn<double>("expectedCleared");
    QTest::newRow("reconciliation on") << true << 100.0;
    QTest::newRow("reconciliation off") << false << 70.0;
}

void BalanceSums::clearedSumEqualsSumWithoutReconciliation()
{
    QFETCH(bool, reconcile);
    QFETCH(double, expectedCleared);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), reconcile);
    QVERIFY(cash);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}));
    QVERIFY(store(f, {.type = T::Expense,
                      .cashFlow = cash,
                      .sum = 30,
                      .date = day(2023, 1, 2),
                      .cleared = false}));

    QCOMPARE(computedSum(f, cash), 70.0);
    // With reconciliation on, the uncleared expense is left out and 100 remains. With it off, the
    // account's cleared sum follows its sum, 70.
    QCOMPARE(cash->clearedSum(), expectedCleared);
    // The direct query with its cleared flag set ignores the account's setting: it leaves out the
    // uncleared expense in both cases.
    QCOMPARE(f.balances->getSumForObject(cash, true), 100.0);
}

// Two expenses share one date, so the date cannot order them. The row saved first must count as
// the older one, even though its key sorts last.
void BalanceSums::rowsOfOneDateFollowRowOrder()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const QDateTime date = day(2023, 5, 5);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 5, 1)}));
    // The later row gets the smaller key, so only the order of the rows can tell them apart.
    const auto first =
        transactionOf(f, {.type = T::Expense, .cashFlow = cash, .sum = 10, .date = date});
    const auto second =
        transactionOf(f, {.type = T::Expense, .cashFlow = cash, .sum = 20, .date = date});
    // The keys are fixed before saving, since they have to be the ones stored with the rows.
    first->setPrimaryKey(QStringLiteral("ZZZ-FIRST"));
    second->setPrimaryKey(QStringLiteral("AAA-SECOND"));
    QVERIFY(f.logic->addObject(first, true, SyncPtr(), false, false));
    QVERIFY(f.logic->addObject(second, true, SyncPtr(), false, false));

    // With the last argument true, the sum runs up to and including the given row. After the first
    // expense that is 100 - 10 = 90, which shows the second one, of the same date, is not yet
    // counted.
    QCOMPARE(f.balances->getSumForObject(cash, first, QDateTime(), false, true), 90.0);
    // Both expenses are counted now: 100 - 10 - 20 = 70. Ordered by key, this row would come first
    // and give 80.
    QCOMPARE(f.balances->getSumForObject(cash, second, QDateTime(), false, true), 70.0);
    // Without that argument, no row of the given row's date is counted. The result is 100 rather
    // than 90, so the first expense is left out as well.
    QCOMPARE(f.balances->getSumForObject(cash, second), 100.0);
    // A bare date is an exclusive bound: rows dated exactly then stay out. One second later both
    // expenses are in and the sum is 70.
    QCOMPARE(f.balances->getSumForObject(cash, nullptr, date, false, false), 100.0);
    QCOMPARE(f.balances->getSumForObject(cash, nullptr, date.addSecs(1), false, false), 70.0);
    // Asking for a sum up to and including a row without naming a row gives 0, as does asking
    // without an account.
    QCOMPARE(f.balances->getSumForObject(cash, nullptr, QDateTime(), false, true), 0.0);
    QCOMPARE(f.balances->getSumForObject(nullptr, first, QDateTime(), false, true), 0.0);
}

// The same rows are saved twice with opposite key orders. If keys decided between rows of one
// moment, one of the two cases would come out in the wrong order.
void BalanceSums::registersAndSumsKeepOneOrderForRowsOfOneMoment_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("keys in save order") << QStringList{"KEY-A", "KEY-B", "KEY-C"};
    QTest::newRow("keys in reverse save order") << QStringList{"KEY-C", "KEY-B", "KEY-A"};
}

// The register's order and the order in which sums count rows are the same rule applied in
// different places. If they part ways, a row shows a balance that belongs to its neighbour, so
// both are compared row by row.
void BalanceSums::registersAndSumsKeepOneOrderForRowsOfOneMoment()
{
    QFETCH(QStringList, keys);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 5, 1)}));
    const QDateTime moment = day(2023, 5, 5, 10, 0);
    // The amounts all differ, so a swapped pair changes the balances in between even though the
    // final sum stays the same.
    const QList<Entry> sameMoment{
        {.type = T::Expense, .cashFlow = cash, .sum = 10, .date = moment},
        {.type = T::Income, .cashFlow = cash, .sum = 25, .date = moment},
        {.type = T::Expense, .cashFlow = cash, .sum = 7, .date = moment},
    };
    // Holds the keys in the order of saving, read back from the objects after the save.
    QStringList savedOrder;
    for (qsizetype i = 0; i < sameMoment.size(); ++i) {
        const auto t = transactionOf(f, sameMoment.at(i));
        t->setPrimaryKey(keys.at(i));
        QVERIFY(f.logic->addObject(t, true, SyncPtr(), false, false));
        savedOrder.append(t->primaryKey());
    }
    // A row on a later day gives the register a newest row that does not depend on the tie.
    const auto dayLater = transactionOf(
        f, {.type = T::Expense, .cashFlow = cash, .sum = 5, .date = moment.addDays(1)});
    QVERIFY(f.logic->addObject(dayLater, true, SyncPtr(), false, false));
    f.settle();

    // The period starts after the opening balance, so its first row does not start at zero.
    const QDateTime from = day(2023, 5, 3, 0, 0);
    const QDateTime to = day(2023, 5, 31, 0, 0);
    // What the account held before the period, which the oldest row in it has to build on. The
    // bound is exclusive, and only the opening balance of 100 lies before it.
    const double periodStart = f.balances->getSumForObject(cash, nullptr, from, false, false);
    QCOMPARE(periodStart, 100.0);
    // Registers list the newest first, so rows of one moment appear in reverse order of saving.
    const QStringList newestFirst{dayLater->primaryKey(), savedOrder.at(2), savedOrder.at(1),
                                  savedOrder.at(0)};

    // One register is read for the single account, the other for all cash accounts. Both have to
    // show the same four rows, since no other cash account has rows in the period.
    const QList<BalanceLogic::TransactionList> registers{
        f.logic->getTransactionArrayByBalance(cash, from, to),
        f.logic->getAllTransactionArrayByBalanceType(Balance::kCash, from, to)};
    for (const BalanceLogic::TransactionList& rows : registers) {
        QStringList shown;
        for (const auto& t : rows)
            shown.append(t->primaryKey());
        QCOMPARE(shown, newestFirst);

        const QList<double> running = f.balances->runningBalancesForTransactionsInArray(rows, cash);
        QCOMPARE(running.size(), rows.size());
        // Carries the balance of the next older row. The loop walks from the end of the list, the
        // oldest row, up to the newest: 100 before the period, then 90, 115, 108 and 103.
        double below = periodStart;
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const TransactionPtr& t = rows.at(i);
            QCOMPARE(running.at(i), below + TransactionLogic::transactionSumForBalance(cash, t));
            // What the account held up to and with this row, counted by the rows alone.
            QCOMPARE(running.at(i), f.balances->getSumForObject(cash, t, QDateTime(), false, true));
            below = running.at(i);
        }
        // No row is dated after the period, so the newest running balance must equal the account's
        // whole sum, 103.
        QCOMPARE(running.constFirst(), f.balances->getSumForObject(cash, false));
    }
}

// A total for a date adds what is held and subtracts what is owed, without converting currencies.
void BalanceSums::totalOnDateAddsAccountsAsTheyStand()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto card = f.addAccount(Balance::kCreditCard);
    QVERIFY(cash && card);
    auto other = std::make_shared<Currency>();
    // A rate other than 1 makes a conversion visible. At a rate of 2 the card's debt of 40 would
    // count as 20 and the first total below would be 80 instead of 60.
    QVERIFY(other->setRate(2));
    card->setCurrency(other);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}));
    QVERIFY(store(f, {.type = T::Expense, .cashFlow = card, .sum = 40, .date = day(2023, 1, 2)}));
    QVERIFY(store(f, {.type = T::Expense, .cashFlow = cash, .sum = 9, .date = day(2023, 2, 1)}));

    const QDateTime date = day(2023, 1, 15);
    // Cash holds 100 and the card owes 40, which makes 60. The expense of 9 is dated after the day
    // asked for and is not counted yet.
    QCOMPARE(f.balances->getSumForDate(date, BalanceLogic::BalanceList{cash, card}), 60.0);
    // Without a list: the live cash accounts and cards, the seed account among them.
    QCOMPARE(f.balances->getSumForDate(date, std::nullopt), 60.0);
    // By March the expense of 9 counts too: 100 - 9 - 40 = 51.
    QCOMPARE(f.balances->getSumForDate(day(2023, 3, 1), BalanceLogic::BalanceList{cash, card}),
             51.0);
}

// Covers a sum that goes stale between being computed and being published. The order of the steps
// is the test: compute on the queue, change the account, and only then let the main thread take
// the result.
void BalanceSums::sumSetDuringComputationIsComputedAgain()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}));
    QCOMPARE(computedSum(f, cash), 100.0);
    CountingDelegate delegate;
    // Set after the first computation, so that only the notifications of the second one are
    // counted.
    f.balances->setDelegate(&delegate);

    // The computation has read the rows; what it found waits for the main thread.
    f.balances->calcSum(cash);
    // Waits for the queue alone. Using `settle` here would also publish the result, and nothing
    // would be left to overtake.
    f.balances->getSumQueue().waitUntilIdle();
    // Meanwhile an expense arrives and the account's sum is set in memory.
    QVERIFY(f.profile->exec(
        QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                       "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`transactionClassType`, `isDeleted`, `isCleared`) VALUES "
                       "('LATE-EXPENSE', 30, %1, '%2', '%3', 0, 0, 1)")
            .arg(day(2023, 1, 2).toSecsSinceEpoch())
            .arg(TransactionType::primaryKeyForIndentifier(T::Expense), cash->primaryKey())));
    // Setting the sum while a result is pending marks the account for another computation. The
    // expense above went into the table by plain SQL, so this call is what tells the account that
    // something changed.
    cash->setSum(70);
    QVERIFY(cash->needRecalculateSum());
    f.settle();

    // The pending result was 100, read before the expense arrived. It must not replace the 70; a
    // second pass over the rows finds 100 - 30 = 70 and also refreshes the cleared sum.
    QCOMPARE(cash->sum(), 70.0);
    QCOMPARE(cash->clearedSum(), 70.0);
    QVERIFY(!cash->calculatingSum());
    QVERIFY(!cash->needRecalculateSum());
    // The screens hear of the account once, with the sums that count.
    QCOMPARE(delegate.calls, 1);
    // The delegate lives on this function's stack and is destroyed before the fixture, so the
    // fixture must not keep a pointer to it.
    f.balances->setDelegate(nullptr);
}

// `shown` is how many of the newest rows are handed over, `expected` their balances, newest first.
void BalanceSums::runningBalancesOfOrderedRegister_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<double>>("expected");

    // Cash: opening 100, expense 30, income 50. Asset: bought 1000, sold, bought 300.
    QTest::newRow("cash, whole register")
        << qint32(Balance::kCash) << 3 << QList<double>{120, 70, 100};
    // The page ends at the expense, whose balance of 70 rests on the opening balance outside the
    // page. Counting only the rows handed over would give 20 and -30.
    QTest::newRow("cash, the newest two") << qint32(Balance::kCash) << 2 << QList<double>{120, 70};
    QTest::newRow("asset, whole register")
        << qint32(Balance::kOtherAsset) << 3 << QList<double>{300, 0, 1000};
    // The older row of this page is the sale, whose balance is 0 whatever the asset was worth
    // before it.
    QTest::newRow("asset, the newest two")
        << qint32(Balance::kOtherAsset) << 2 << QList<double>{300, 0};
}

// Running balances are computed for a register that is already in order, first set on the rows
// themselves, then compared with the balance a paged register reads from the database.
void BalanceSums::runningBalancesOfOrderedRegister()
{
    QFETCH(qint32, kind);
    QFETCH(int, shown);
    QFETCH(QList<double>, expected);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto house = f.addAccount(Balance::kOtherAsset);
    QVERIFY(cash && house);
    const BalanceLogic::TransactionList oldestFirst =
        kind == Balance::kCash ? storeCashHistory(f, cash) : storeAssetHistory(f, cash, house);
    // The histories are built oldest first, while the functions under test take a register as it
    // is shown, newest first.
    BalanceLogic::TransactionList newestFirst(oldestFirst.crbegin(), oldestFirst.crend());
    for (const auto& t : newestFirst)
        QVERIFY(t);
    // Cut down only after the null check, so that a row that failed to save is noticed even when
    // it is outside the page.
    newestFirst = newestFirst.mid(0, shown);

    f.balances->setBalanceForTransactionsInArray(newestFirst,
                                                 kind == Balance::kCash ? cash : house);
    QList<double> balances;
    for (const auto& t : newestFirst) {
        // No `settle` comes in between: called on the main thread, the function has set the
        // balances by the time it returns.
        QVERIFY(t->calculateBalance());
        balances.append(t->balance());
    }
    QCOMPARE(balances, expected);

    // Paged, the balance below each row comes from one statement over the rows under it, back
    // to a sale; a newer row of nothing puts a row between the page and the sale.
    const auto account = kind == Balance::kCash ? cash : house;
    QVERIFY(store(f, {.type = T::Expense, .cashFlow = account, .sum = 0, .date = day(2023, 4, 1)}));
    const auto whole = f.logic->getTransactionArrayByBalance(account, {}, {});
    // With the new row on top the balances are 120, 120, 70, 100 for cash and 300, 300, 0, 1000
    // for the asset.
    const QList<double> running = f.balances->runningBalancesForTransactionsInArray(whole, account);
    // Holds one place for each row of the register, which lets a page find its position without
    // loading the rows themselves.
    const auto order = f.logic->accountRegisterOrder(account, {}, {});
    QVERIFY(order);
    QCOMPARE(order->places.size(), whole.size());
    // The balance below a row is the running balance of the next older one: below row 0 of the
    // cash register lie 120, below row 1 lie 70. The loop stops before the oldest row, which has
    // nothing under it to compare with.
    for (qsizetype row = 0; row + 1 < whole.size(); ++row)
        QCOMPARE(f.logic->accountRegisterBalanceBelow(account, *order, row),
                 std::optional<double>(running.at(row + 1)));
}

void BalanceSums::registerHeadHasTheWholeListsBalances_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    // The test rows are the product of these kinds and the periods below, 4 times 4, each named
    // after both.
    const struct
    {
        const char* name;
        qint32 kind;
    } kinds[] = {{"cash", Balance::kCash},
                 {"credit card", Balance::kCreditCard},
                 {"liability", Balance::kOtherLiability},
                 {"asset", Balance::kOtherAsset}};
    // A default QDateTime leaves that end of the period open. Every period has to contain rows of
    // every kind, since the test refuses an empty list. The month has n = 96 to 101, on 8, 17 and
    // 26 March 2024, which between them touch all four accounts.
    const struct
    {
        const char* name;
        QDateTime from;
        QDateTime to;
    } periods[] = {{"every year", {}, {}},
                   {"2023", day(2023, 1, 1), day(2023, 12, 31)},
                   {"a month", day(2024, 3, 1), day(2024, 3, 31)},
                   {"from a later day on", day(2024, 5, 17), {}}};
    for (const auto& kind : kinds) {
        for (const auto& period : periods)
            QTest::addRow("%s, %s", kind.name, period.name)
                << kind.kind << period.from << period.to;
    }
}

// The first page of an account's register, read alone with its balance from the kept totals,
// shows the rows and running balances of the whole list to the cent.
void BalanceSums::registerHeadHasTheWholeListsBalances()
{
    QFETCH(qint32, kind);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto card = f.addAccount(Balance::kCreditCard);
    const auto loan = f.addAccount(Balance::kOtherLiability);
    const auto house = f.addAccount(Balance::kOtherAsset);
    QVERIFY(cash && card && loan && house);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 500.25, .date = day(2022, 12, 1)}));
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = card, .sum = -40.5, .date = day(2022, 12, 1)}));
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = loan, .sum = 900, .date = day(2022, 12, 1)}));
    // Two years of every kind of row, several on one day, a sale of the asset half-way.
    for (int n = 0; n < 160; ++n) {
        // Integer division puts two consecutive rows on one day: n = 0 and 1 on 1 January, n = 2
        // and 3 on the 10th. The last pair falls on 12 December 2024.
        const QDateTime date = day(2023, 1, 1).addDays((n / 2) * 9);
        // Amounts with odd cents, such as 10.07 and 11.20, make sums whose binary rounding depends
        // on the order of adding, which is what the comparison to the cent has to withstand.
        const double amount = 10.07 + n * 1.13;
        switch (n % 8) {
        case 0:
            QVERIFY(
                store(f, {.type = T::Income, .cashFlow = cash, .sum = amount * 3, .date = date}));
            break;
        case 1:
            QVERIFY(store(f, {.type = T::Expense, .cashFlow = card, .sum = amount, .date = date}));
            break;
        case 2:
            QVERIFY(store(f, {.type = T::Transfer,
                              .cashFlow = cash,
                              .sum = amount,
                              .date = date,
                              .second = card,
                              .secondSum = amount}));
            break;
        case 3:
            // What is paid is principal plus interest, so cash loses `amount + 1.5` while the debt
            // falls by `amount`.
            QVERIFY(store(f, {.type = T::Repayment,
                              .cashFlow = cash,
                              .sum = amount + 1.5,
                              .date = date,
                              .liabilities = loan,
                              .principal = amount,
                              .interest = 1.5}));
            break;
        case 4:
            // Of the rows with n % 8 == 4, n = 84 is the one sale, on 14 January 2024; the others
            // are purchases that raise the asset's value.
            QVERIFY(store(f, {.type = n == 84 ? T::AssetSale : T::AssetPurchase,
                              .cashFlow = cash,
                              .sum = amount * 5,
                              .date = date,
                              .assets = house,
                              .balanceChange = n != 84}));
            break;
        case 5:
            QVERIFY(store(f, {.type = T::Borrowing,
                              .cashFlow = cash,
                              .sum = amount * 2,
                              .date = date,
                              .liabilities = loan,
                              .balanceChange = true}));
            break;
        case 6:
            QVERIFY(store(f, {.type = T::Expense,
                              .cashFlow = cash,
                              .sum = amount,
                              .date = date,
                              .cleared = false}));
            break;
        default:
            // Single cents would vanish first if totals were rounded too coarsely.
            QVERIFY(store(f, {.type = T::Expense, .cashFlow = cash, .sum = 0.01, .date = date}));
        }
    }
    // The liability is the fallback, so a fifth kind added to the table would silently be tested
    // as the loan unless it gets a branch here.
    const BalancePtr account = kind == Balance::kCash         ? cash
                               : kind == Balance::kCreditCard ? card
                               : kind == Balance::kOtherAsset ? house
                                                              : loan;
    // The sums once computed keep the totals the first page starts from.
    (void)computedSum(f, account);

    // The whole list and its running balances are the reference against which each head is
    // measured.
    const auto whole = f.logic->getTransactionArrayByBalance(account, from, to);
    const QList<double> running = f.balances->runningBalancesForTransactionsInArray(whole, account);
    QVERIFY(!whole.isEmpty());
    // One page is short, the other longer than the list. In the month, cash has just five rows, so
    // even a request for seven reaches the end.
    for (const qsizetype count : {qsizetype(7), whole.size() + 5}) {
        const auto head = f.logic->accountRegisterHead(account, from, to, count);
        // No head is given for an asset in any period, even one without a sale in it. An empty
        // answer is the expected result here, not a failure.
        if (kind == Balance::kOtherAsset) {
            // Its balance restarts at the sale: the whole order is read instead.
            QVERIFY(!head);
            continue;
        }
        QVERIFY(head);
        // The head reports itself as whole when more rows were asked for than exist, which tells
        // the caller there is nothing further to load.
        QCOMPARE(head->whole, count > whole.size());
        QCOMPARE(head->rows.size(), std::min(count, whole.size()));
        QCOMPARE(head->runningBalances.size(), head->rows.size());
        for (qsizetype row = 0; row < head->rows.size(); ++row) {
            QCOMPARE(head->rows.at(row)->primaryKey(), whole.at(row)->primaryKey());
            // The two balances are added up along different paths, so they may differ in the last
            // binary digits. Less than half a cent apart means the same amount on screen.
            QVERIFY2(std::abs(head->runningBalances.at(row) - running.at(row)) < 0.005,
                     qPrintable(QStringLiteral("row %1: %2 against %3")
                                    .arg(row)
                                    .arg(head->runningBalances.at(row), 0, 'f', 2)
                                    .arg(running.at(row), 0, 'f', 2)));
        }
    }
}

// The same function as in the ordered register test, called from another thread. There it may
// compute but must not write into the transaction objects, because the main thread may be reading
// them.
void BalanceSums::runningBalancesFromAWorkerAreSetOnTheMainThread()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const auto oldestFirst = storeCashHistory(f, cash);
    const BalanceLogic::TransactionList newestFirst(oldestFirst.crbegin(), oldestFirst.crend());
    for (const auto& t : newestFirst)
        QVERIFY(t && !t->calculateBalance());
    // Finishes what saving the rows has left waiting, so that the later `settle` has the worker's
    // result to deliver.
    f.settle();

    // A register computes on its loading queue while its old rows, the same objects, are drawn.
    std::thread worker([&] { f.balances->setBalanceForTransactionsInArray(newestFirst, cash); });
    // The worker uses the fixture and the list by reference, so it has to end before they are
    // touched again. After the join its computation is done, yet the rows must still look
    // untouched.
    worker.join();
    for (const auto& t : newestFirst)
        QVERIFY(!t->calculateBalance());

    // Now the main thread takes over the computed balances and sets them on the rows.
    f.settle();
    QList<double> balances;
    for (const auto& t : newestFirst) {
        QVERIFY(t->calculateBalance());
        balances.append(t->balance());
    }
    QCOMPARE(balances, (QList<double>{120, 70, 100}));
}

// A list in arbitrary order cannot be summed by walking through it. Each row's balance has to
// follow from its place in time, whatever its position in the list.
void BalanceSums::runningBalancesOfUnorderedListComeFromTheQueue()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const auto history = storeCashHistory(f, cash);
    const auto& opening = history.at(0);
    const auto& expense = history.at(1);
    const auto& income = history.at(2);
    QVERIFY(opening && expense && income);
    // Anything still pending from saving is dealt with before the counter is attached, so that it
    // is not counted.
    f.settle();
    QObject screen;
    int lightRefreshes = 0;
    // Only the second callback counts; the first is left empty, as the test looks at the lighter
    // of the two refreshes.
    f.balances->addTarget(
        &screen, [] {}, [&] { ++lightRefreshes; });

    // Passed as income, opening, expense. Adding in this order would give the income 50 instead of
    // 120.
    f.balances->setBalanceForTransactionsInNotOrderArray({income, opening, expense}, cash);
    f.settle();

    QCOMPARE(income->balance(), 120.0);
    QCOMPARE(opening->balance(), 100.0);
    QCOMPARE(expense->balance(), 70.0);
    QVERIFY(income->calculateBalance() && opening->calculateBalance() &&
            expense->calculateBalance());
    // One refresh for the whole list, not one for each of its three rows.
    QCOMPARE(lightRefreshes, 1);
}

// The sign depends on the account, not only on the type: cash and assets count what is held, cards
// and liabilities what is owed.
void BalanceSums::amountForAccount_data()
{
    // Accounts by role: 0 cash, 1 card, 2 asset, 3 liability, -1 none.
    QTest::addColumn<qint32>("type");
    QTest::addColumn<int>("cashFlow");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("assets");
    QTest::addColumn<int>("liabilities");
    QTest::addColumn<bool>("balanceChange");
    // The account from whose side the amount is asked; it need not take part in the transaction.
    QTest::addColumn<int>("account");
    QTest::addColumn<double>("expected");

    // Amounts: sum 100, secondSum 90, principal 80, extra payment 15, interest 5.
    QTest::newRow("expense, paying cash")
        << qint32(T::Expense) << 0 << -1 << -1 << -1 << false << 0 << -100.0;
    // Spending with a card raises its debt, so the amount is positive where cash would show -100.
    QTest::newRow("expense, paying card")
        << qint32(T::Expense) << 1 << -1 << -1 << -1 << false << 1 << 100.0;
    // The reverse of the above: money coming onto a card lowers what is owed.
    QTest::newRow("income on card")
        << qint32(T::Income) << 1 << -1 << -1 << -1 << false << 1 << -100.0;
    QTest::newRow("transfer cash to card, cash")
        << qint32(T::Transfer) << 0 << 1 << -1 << -1 << false << 0 << -100.0;
    // The receiving side uses `secondSum`, 90 rather than 100, and it is negative because the
    // card's debt shrinks.
    QTest::newRow("transfer cash to card, card")
        << qint32(T::Transfer) << 0 << 1 << -1 << -1 << false << 1 << -90.0;
    QTest::newRow("transfer card to cash, cash")
        << qint32(T::Transfer) << 1 << 0 << -1 << -1 << false << 0 << 90.0;
    QTest::newRow("transfer to liability")
        << qint32(T::Transfer) << 0 << 3 << -1 << -1 << false << 3 << -90.0;
    QTest::newRow("transfer out of asset")
        << qint32(T::Transfer) << 2 << 0 << -1 << -1 << false << 2 << -100.0;
    QTest::newRow("transfer into asset")
        << qint32(T::Transfer) << 0 << 2 << -1 << -1 << false << 2 << 90.0;
    // Taking money out of a liability increases the debt, by the paying side's `sum`.
    QTest::newRow("transfer out of liability")
        << qint32(T::Transfer) << 3 << 0 << -1 << -1 << false << 3 << 100.0;
    // A card may also stand in the liabilities role, and there it behaves like any other debt.
    QTest::newRow("borrowing on a card")
        << qint32(T::Borrowing) << 0 << -1 << -1 << 1 << true << 1 << 100.0;
    QTest::newRow("sale paid onto a card")
        << qint32(T::AssetSale) << 1 << -1 << 2 << -1 << false << 1 << -100.0;
    // Principal 80 plus extra payment 15 lower the debt by 95; the interest of 5 does not touch
    // it.
    QTest::newRow("repayment, liability")
        << qint32(T::Repayment) << 0 << -1 << -1 << 3 << false << 3 << -95.0;
    QTest::newRow("repayment, paying cash")
        << qint32(T::Repayment) << 0 << -1 << -1 << 3 << false << 0 << -100.0;
    QTest::newRow("repayment of card")
        << qint32(T::Repayment) << 0 << -1 << -1 << 1 << false << 1 << -95.0;
    QTest::newRow("borrowing raising the debt")
        << qint32(T::Borrowing) << 0 << -1 << -1 << 3 << true << 3 << 100.0;
    // Without `balanceChange` the debt stays as it is, although the row names the account.
    QTest::newRow("borrowing leaving the debt")
        << qint32(T::Borrowing) << 0 << -1 << -1 << 3 << false << 3 << 0.0;
    QTest::newRow("borrowing, receiving cash")
        << qint32(T::Borrowing) << 0 << -1 << -1 << 3 << true << 0 << 100.0;
    QTest::newRow("purchase changing the value")
        << qint32(T::AssetPurchase) << 0 << -1 << 2 << -1 << true << 2 << 100.0;
    QTest::newRow("purchase leaving the value")
        << qint32(T::AssetPurchase) << 0 << -1 << 2 << -1 << false << 2 << 0.0;
    QTest::newRow("purchase, paying cash")
        << qint32(T::AssetPurchase) << 0 << -1 << 2 << -1 << true << 0 << -100.0;
    QTest::newRow("sale, the asset")
        << qint32(T::AssetSale) << 0 << -1 << 2 << -1 << false << 2 << -100.0;
    QTest::newRow("sale, receiving cash")
        << qint32(T::AssetSale) << 0 << -1 << 2 << -1 << false << 0 << 100.0;
    // Openings and adjustments add their sum as it stands for any kind of account; a debt is not
    // turned negative.
    QTest::newRow("opening of a liability")
        << qint32(T::OpeningBalance) << 3 << -1 << -1 << -1 << false << 3 << 100.0;
    QTest::newRow("adjustment of an asset")
        << qint32(T::BalanceAdjustment) << 2 << -1 << -1 << -1 << false << 2 << 100.0;
    QTest::newRow("adjustment of a card")
        << qint32(T::BalanceAdjustment) << 1 << -1 << -1 << -1 << false << 1 << 100.0;
    QTest::newRow("an account not named")
        << qint32(T::Expense) << 0 << -1 << -1 << -1 << false << 1 << 0.0;
}

// Checks one amount along three routes: the register's static function, the sum computed from the
// stored row, and the statement that pages use.
void BalanceSums::amountForAccount()
{
    QFETCH(qint32, type);
    QFETCH(int, cashFlow);
    QFETCH(int, second);
    QFETCH(int, assets);
    QFETCH(int, liabilities);
    QFETCH(bool, balanceChange);
    QFETCH(int, account);
    QFETCH(double, expected);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    BalancePtr accounts[4];
    // The loop index serves both as the kind of account and as the role number in the table, so
    // the numbers there must stay equal to the kinds: 0 cash, 1 card, 2 asset, 3 liability.
    for (qint32 kind = 0; kind < 4; ++kind) {
        accounts[kind] = f.addAccount(kind);
        QVERIFY(accounts[kind]);
    }
    // A role of -1 becomes a null account, which leaves that field of the transaction empty.
    const auto role = [&](int index) { return index < 0 ? BalancePtr() : accounts[index]; };
    const auto t = store(f, {.type = type,
                             .cashFlow = role(cashFlow),
                             .sum = 100,
                             .date = day(2023, 1, 1),
                             .second = role(second),
                             .secondSum = 90,
                             .assets = role(assets),
                             .liabilities = role(liabilities),
                             .principal = 80,
                             .extraPayment = 15,
                             .interest = 5,
                             .balanceChange = balanceChange});
    QVERIFY(t);

    QCOMPARE(TransactionLogic::transactionSumForBalance(accounts[account], t), expected);
    // Without an account there is no side to take, and the amount is 0.
    QCOMPARE(TransactionLogic::transactionSumForBalance(nullptr, t), 0.0);
    // The balance computed from the stored row agrees with the register's amount, except that a
    // sale restarts an asset's value rather than subtracting from it.
    const bool assetSold = type == T::AssetSale && account == Balance::kOtherAsset;
    // The sale shows as -100 in the register, but the asset's computed value is 0: it restarts
    // there instead of falling below zero.
    QCOMPARE(computedSum(f, accounts[account]), assetSold ? 0.0 : expected);

    // A paged register adds the rows below a page up in one statement: it counts the row as
    // the register does, a sale included. A newer row of nothing is the page.
    QVERIFY(store(
        f, {.type = T::Expense, .cashFlow = accounts[account], .sum = 0, .date = day(2023, 1, 2)}));
    const auto whole = f.logic->getTransactionArrayByBalance(accounts[account], {}, {});
    const auto running =
        f.balances->runningBalancesForTransactionsInArray(whole, accounts[account]);
    const auto order = f.logic->accountRegisterOrder(accounts[account], {}, {});
    QVERIFY(order && !whole.isEmpty());
    QCOMPARE(order->places.size(), whole.size());
    // The order notes each sale at which the value starts again; only a sale seen from the asset's
    // side has one.
    QCOMPARE(order->restarts.size(), assetSold ? 1 : 0);
    // The newest row moves nothing, so the balance below it equals its own running balance. That
    // holds even when it is the only row, as for the account not named, where both are 0.
    QCOMPARE(f.logic->accountRegisterBalanceBelow(accounts[account], *order, 0),
             std::optional<double>(running.at(0)));
}

// Totals over a list of transactions, and a single amount over all accounts of a kind. Nothing is
// saved here; the functions work on the objects alone.
void BalanceSums::totalsLeaveOutTransfersAndSystemRows()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto card = f.addAccount(Balance::kCreditCard);
    QVERIFY(cash && card);
    BalanceLogic::TransactionList list;
    for (const qint32 type : {T::Expense, T::Income, T::Transfer, T::Repayment, T::OpeningBalance,
                              T::BalanceAdjustment})
        list.append(transactionOf(
            f, {.type = type, .cashFlow = cash, .sum = 10, .second = card, .secondSum = 10}));
    // Lists may contain null, and it must be neither counted nor followed.
    list.append(nullptr);

    // Three of the six rows count. Their amounts are added without sign: with expenses as negative
    // numbers, three tens could not reach 30.
    QCOMPARE(TransactionLogic::countTransaction(list), 3);
    QCOMPARE(TransactionLogic::sumTransaction(list), 30.0);

    // Over the live accounts of a kind, each converted to the default currency.
    auto other = std::make_shared<Currency>();
    QVERIFY(other->setRate(4));
    card->setCurrency(other);
    const auto cardExpense = transactionOf(f, {.type = T::Expense, .cashFlow = card, .sum = 100});
    // At a rate of 4 the card's 100 becomes 100 / 4 = 25, still positive as it raises a debt.
    QCOMPARE(f.logic->transactionSumForBalanceType(Balance::kCreditCard, cardExpense), 25.0);
    // The expense names no cash account, so there is no amount for that kind.
    QCOMPARE(f.logic->transactionSumForBalanceType(Balance::kCash, cardExpense), 0.0);
}

// Pressing "paid" twice on an occurrence that was never saved must bring it back exactly. `p` is
// the copy being changed, `q` the untouched occurrence it is compared with.
void BalanceSums::payingOccurrenceAndPressingAgainGivesItBack()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const auto plan = storeSeries(f, cash, Transaction::Planned);
    QVERIFY(plan);

    const QDateTime date = day(2023, 3, 10);
    // The occurrence of 10 March in the monthly series that starts on 10 January.
    const auto q = TransactionLogic::childTransaction(plan, date);
    q->setPlanDate(date);
    const auto p = q->copyTransaction();

    // Here and in the rollback test, the answer is true exactly when `p` ends up with the key of
    // `q`, and false when it has become a transaction with a key of its own.
    QVERIFY(!f.logic->paidTransaction(p, q));
    QCOMPARE(p->transactionClassType(), qint32(Transaction::Registered));
    QCOMPARE(p->planPrimaryKey(), plan->primaryKey());
    QVERIFY(p->primaryKey() != q->primaryKey());
    // The payment needs a rule object of its own. If it shared the series' rule, making the
    // payment a one-off would turn the whole series into one.
    QVERIFY(p->periodicity() && p->periodicity() != plan->periodicity());
    QCOMPARE(p->periodicity()->periodicityType(), qint32(Periodicity::TypeOnce));

    // On the second press `p` takes back the key, plan key and dates of `q` and is planned again.
    QVERIFY(f.logic->paidTransaction(p, q));
    QCOMPARE(p->primaryKey(), q->primaryKey());
    QCOMPARE(p->planPrimaryKey(), q->planPrimaryKey());
    QCOMPARE(p->planDate(), q->planDate());
    QCOMPARE(p->date(), q->date());
    QCOMPARE(p->transactionClassType(), qint32(Transaction::Planned));
}

// Where a saved payment goes when it is undone depends on the series it came from: whether it is
// planned or automatic, whether it still runs, and whether it still exists.
void BalanceSums::rollingBackStoredPayment_data()
{
    QTest::addColumn<qint32>("seriesClass");
    QTest::addColumn<QDateTime>("seriesEnd");
    QTest::addColumn<bool>("seriesGone");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<qint32>("classType");
    // Which key p's plan key ends as: "paid", "series" or "kept" (the payment's own).
    QTest::addColumn<QString>("planKey");
    QTest::addColumn<qint32>("rule");

    const QDateTime open;
    QTest::newRow("automatic series: a one-off planned transaction")
        << qint32(Transaction::Automatic) << open << false << false << qint32(Transaction::Planned)
        << QStringLiteral("paid") << qint32(Periodicity::TypeOnce);
    // The series ended on 20 January and the payment is for 10 February, so there is no occurrence
    // to return to. A one-off planned transaction takes its place, with the payment as its plan.
    QTest::newRow("planned series ended before: a one-off planned transaction")
        << qint32(Transaction::Planned) << day(2023, 1, 20) << false << false
        << qint32(Transaction::Planned) << QStringLiteral("paid") << qint32(Periodicity::TypeOnce);
    QTest::newRow("planned series going on: its occurrence again")
        << qint32(Transaction::Planned) << open << false << false << qint32(Transaction::Planned)
        << QStringLiteral("series") << qint32(Periodicity::TypeMonthly);
    // With the series' row deleted, the payment has nothing to go back to and stays registered
    // under its own key.
    QTest::newRow("series gone for good: the payment stays")
        << qint32(Transaction::Planned) << open << true << true << qint32(Transaction::Registered)
        << QStringLiteral("kept") << qint32(Periodicity::TypeOnce);
}

void BalanceSums::rollingBackStoredPayment()
{
    QFETCH(qint32, seriesClass);
    QFETCH(QDateTime, seriesEnd);
    QFETCH(bool, seriesGone);
    QFETCH(bool, answer);
    QFETCH(qint32, classType);
    QFETCH(QString, planKey);
    QFETCH(qint32, rule);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const auto plan = storeSeries(f, cash, seriesClass, seriesEnd);
    QVERIFY(plan);
    const QDateTime date = day(2023, 2, 10);
    const auto paid = transactionOf(f, {.type = T::Expense, .cashFlow = cash, .sum = 25});
    paid->setPlanPrimaryKey(plan->primaryKey());
    paid->setPlanDate(date);
    paid->setDate(date);
    // A payment carries a one-off rule, as `paidTransaction` would have given it.
    paid->setPeriodicity(ruleOf(Periodicity::TypeOnce));
    QVERIFY(f.logic->addObject(paid, true, SyncPtr(), false, false));
    // Deleted by plain SQL, and only after the payment is saved, so the payment still holds the
    // key of a series that no longer exists.
    if (seriesGone) {
        QVERIFY(
            f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(plan->primaryKey())));
    }

    // The copy is what gets changed; `paid` keeps the stored state for the comparisons.
    const auto p = paid->copyTransaction();
    QCOMPARE(f.logic->paidTransaction(p, paid), answer);

    QCOMPARE(p->transactionClassType(), classType);
    // "series" and "kept" expect the same key, since the payment's own plan key is that of the
    // series.
    QCOMPARE(p->planPrimaryKey(),
             planKey == QLatin1String("paid") ? paid->primaryKey() : plan->primaryKey());
    // A payment that stays keeps its key; anything else is a transaction not stored yet.
    QCOMPARE(p->primaryKey() == paid->primaryKey(), planKey == QLatin1String("kept"));
    // In no case may the result take over the series' key, as saving it would then hit the series'
    // own row.
    QVERIFY(p->primaryKey() != plan->primaryKey());
    QVERIFY(p->periodicity());
    QCOMPARE(p->periodicity()->periodicityType(), rule);
    QCOMPARE(p->date(), date);
}

// Saving the cleared flag writes the row, records the change for syncing and brings the cleared
// sums of both accounts of the transfer up to date.
void BalanceSums::clearedFlagIsStoredAndAccountsReloaded()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"), true);
    QVERIFY(cash && card);
    QVERIFY(store(
        f, {.type = T::OpeningBalance, .cashFlow = cash, .sum = 100, .date = day(2023, 1, 1)}));
    const auto transfer = store(f, {.type = T::Transfer,
                                    .cashFlow = cash,
                                    .sum = 30,
                                    .date = day(2023, 1, 2),
                                    .second = card,
                                    .secondSum = 30,
                                    .cleared = false});
    QVERIFY(transfer);
    // Computed first, so that the cleared sums have a known starting point before the flag
    // changes.
    computedSum(f, cash);
    computedSum(f, card);
    QCOMPARE(cash->clearedSum(), 100.0);
    QCOMPARE(card->clearedSum(), 0.0);
    QObject screen;
    int refreshes = 0;
    f.logic->addTarget(&screen, [&] { ++refreshes; });

    // The flag is set on the object first; `saveChangeCleared` then stores what the object holds.
    transfer->setIsCleared(true);
    QVERIFY(f.logic->saveChangeCleared(transfer));
    f.settle();

    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT `isCleared` FROM `transactions` WHERE "
                                                 "`primaryKey` = '%1'")
                                      .arg(transfer->primaryKey())),
             QStringLiteral("1"));
    QCOMPARE(
        f.profile->firstText(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'")
                                 .arg(transfer->primaryKey())),
        QStringLiteral("2"));
    // The transfer of 30 now counts on both sides: cash falls from 100 to 70, and the card, which
    // owed nothing, goes to -30, a credit.
    QCOMPARE(cash->clearedSum(), 70.0);
    QCOMPARE(card->clearedSum(), -30.0);
    // One notification is enough, although two accounts changed.
    QCOMPARE(refreshes, 1);
}

void BalanceSums::clearedFlagThatCannotBeStoredAnswersFalse()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    QVERIFY(cash);
    const auto expense = store(f, {.type = T::Expense,
                                   .cashFlow = cash,
                                   .sum = 30,
                                   .date = day(2023, 1, 2),
                                   .cleared = false});
    QVERIFY(expense);
    // The trigger aborts every update of the table while inserts still pass, so it can be created
    // only once the flag no longer needs to be changed, after the expense is saved.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON `transactions` "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    expense->setIsCleared(true);
    // A failed write is reported as false, and the object must go back to the flag the row still
    // has.
    QVERIFY(!f.logic->saveChangeCleared(expense));
    f.settle();
    // The register shows the flag the row holds.
    QVERIFY(!expense->isCleared());
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT `isCleared` FROM `transactions` WHERE "
                                                 "`primaryKey` = '%1'")
                                      .arg(expense->primaryKey())),
             QStringLiteral("0"));
}

// The flag is saved from a worker, while the account objects belong to the main thread. The
// changed name serves as a marker for the moment the account is read again.
void BalanceSums::clearedSaveOffTheMainThreadReloadsAccountsThere()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    QVERIFY(cash);
    const auto expense = store(f, {.type = T::Expense,
                                   .cashFlow = cash,
                                   .sum = 30,
                                   .date = day(2023, 1, 2),
                                   .cleared = false});
    QVERIFY(expense);
    computedSum(f, cash);
    // A change behind the logic's back shows when the account is read again.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `balance` SET `name` = 'Purse' WHERE "
                                           "`primaryKey` = '%1'")
                                .arg(cash->primaryKey())));

    expense->setIsCleared(true);
    // Written by the worker and read after the join, which orders the two accesses, so no lock is
    // needed.
    bool stored = false;
    std::thread worker([&] { stored = f.logic->saveChangeCleared(expense); });
    worker.join();
    QVERIFY(stored);
    // The screens read the account on the main thread: nothing was written into it from the
    // worker.
    QCOMPARE(cash->name(), QStringLiteral("Cash"));
    // The waiting reload runs here on the main thread, and with it the new name appears.
    f.settle();
    QCOMPARE(cash->name(), QStringLiteral("Purse"));
}

// Runs the tests with a core application and no GUI, so results can still be delivered through the
// main thread's events. The class with Q_OBJECT is defined in a source file, which is why the
// generated moc code has to be included below.
QTEST_GUILESS_MAIN(BalanceSums)
#include "tst_balancesums.moc"
