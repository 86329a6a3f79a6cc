#include "BalanceTestFixture.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QObject>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using T = TransactionType::Identifier;

// Ten years of history before the period: a row every other day, every third an income, the
// amounts whole so that every sum is exact.
constexpr int kHistoryRows = 1826;

bool historyRowIsIncome(int i)
{
    return i % 3 == 0;
}

double historyRowSum(int i)
{
    return i % 5 + 1;
}

// What the history adds to an account of the kind: income raises cash and lowers a card's debt.
double historyBalance(qint32 kind, int rows)
{
    double total = 0;
    for (int i = 0; i < rows; ++i) {
        const double signedSum = historyRowIsIncome(i) ? historyRowSum(i) : -historyRowSum(i);
        total += kind == Balance::kCreditCard ? -signedSum : signedSum;
    }
    return total;
}

bool storeHistory(test::BalanceFixture& f, const QString& account)
{
    const qint64 start = day(2013, 1, 1, 12).toSecsSinceEpoch();
    return f.profile->exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionTypePrimaryKey`, "
            "`cashFlowPrimaryKey`, `transactionClassType`, `isDeleted`, `isCleared`) "
            "SELECT 'HISTORY-' || i, i % 5 + 1, %2 + i * 172800, CASE WHEN i % 3 = 0 THEN '%3' "
            "ELSE '%4' END, '%5', 0, 0, 1 FROM n")
            .arg(kHistoryRows)
            .arg(start)
            .arg(TransactionType::primaryKeyForIndentifier(T::Income),
                 TransactionType::primaryKeyForIndentifier(T::Expense), account));
}

TransactionLogic::TransactionPtr storeRow(test::BalanceFixture& f, const BalancePtr& account,
                                          qint32 type, double sum, const QDateTime& date)
{
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(type));
    t->setTransactionClassType(Transaction::Registered);
    t->setCashFlow(account);
    t->setSum(sum);
    t->setDate(date);
    t->setPeriodicity(nullptr);
    return f.logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
}

int progressStep(void* count)
{
    ++*static_cast<qint64*>(count);
    return 0;
}

// The virtual-machine steps SQLite takes on the profile's connection while fn runs: they grow
// with every row a statement visits, so they show whether the old rows were read.
template <class Fn>
qint64 stepsTaken(test::BalanceFixture& f, Fn&& fn)
{
    qint64 count = 0;
    sqlite3* database = f.profile->provider().database();
    sqlite3_progress_handler(database, 1, progressStep, &count);
    fn();
    sqlite3_progress_handler(database, 0, nullptr, nullptr);
    return count;
}

} // namespace

class BalanceStart : public QObject
{
    Q_OBJECT

private slots:
    void startOfALatePeriodReadsOnlyTheRowsAfterIt_data();
    void startOfALatePeriodReadsOnlyTheRowsAfterIt();
};

void BalanceStart::startOfALatePeriodReadsOnlyTheRowsAfterIt_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::newRow("cash") << qint32(Balance::kCash);
    QTest::newRow("credit card") << qint32(Balance::kCreditCard);
}

void BalanceStart::startOfALatePeriodReadsOnlyTheRowsAfterIt()
{
    QFETCH(qint32, kind);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto created = f.addAccount(kind);
    QVERIFY(created);
    const QString key = created->primaryKey();
    QVERIFY(storeHistory(f, key));
    const QDateTime from = day(2023, 1, 1, 0);
    const QDateTime to = day(2023, 1, 31, 0);
    const QDateTime moment = day(2023, 1, 12, 9);
    // Two rows of one moment: the balance of each counts the rows stored before it.
    QVERIFY(storeRow(f, created, T::Income, 40, day(2023, 1, 3)));
    QVERIFY(storeRow(f, created, T::Expense, 15, moment));
    QVERIFY(storeRow(f, created, T::Income, 8, moment));
    QVERIFY(storeRow(f, created, T::Expense, 22, day(2023, 1, 20)));
    f.settle();

    // Opened afresh, as the program opens a profile: the accounts' sums are read at once.
    QVERIFY(f.profile->reopen());
    f.logic = f.profile->provider().logicFor<TransactionLogic, Transaction>();
    f.types = f.profile->provider().logicFor<TransactionTypeLogic, TransactionType>();
    f.balances = f.profile->provider().logicFor<BalanceLogic, Balance>();
    QVERIFY(f.isValid());
    const auto account = std::dynamic_pointer_cast<Balance>(f.balances->getObject(key));
    QVERIFY(account);
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(account->calculateSum(), 30000);
    f.settle();

    const auto rows = f.logic->getTransactionArrayByBalance(account, from, to);
    QCOMPARE(rows.size(), 4);
    QList<double> running;
    const qint64 steps = stepsTaken(
        f, [&] { running = f.balances->runningBalancesForTransactionsInArray(rows, account); });

    double expected = historyBalance(kind, kHistoryRows);
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        expected += TransactionLogic::transactionSumForBalance(account, rows.at(i));
        QCOMPARE(running.at(i), expected);
        QCOMPARE(f.balances->getSumForObject(account, rows.at(i), QDateTime(), false, true),
                 expected);
    }
    QCOMPARE(f.balances->getSumForObject(account, nullptr, from, false, false),
             historyBalance(kind, kHistoryRows));
    QCOMPARE(running.constFirst(), f.balances->getSumForObject(account, false));

    // The same start added up from the old rows themselves, for scale.
    const qint64 summingHistory = stepsTaken(f, [&] {
        QVERIFY(f.profile->exec(QStringLiteral("SELECT TOTAL(`sum`) FROM `transactions` WHERE "
                                               "`cashFlowPrimaryKey` = '%1' AND `date` < %2")
                                    .arg(key)
                                    .arg(from.toSecsSinceEpoch())));
    });
    QVERIFY2(steps * 4 < summingHistory,
             qPrintable(QStringLiteral("%1 steps for the start, %2 to add up the history")
                            .arg(steps)
                            .arg(summingHistory)));

    // A change to the history is counted at once, though the totals were read before it.
    QVERIFY(storeRow(f, account, T::Income, 1000, day(2015, 6, 1)));
    running = f.balances->runningBalancesForTransactionsInArray(rows, account);
    const double changed = kind == Balance::kCreditCard ? -1000 : 1000;
    QCOMPARE(running.constLast(),
             historyBalance(kind, kHistoryRows) + changed +
                 TransactionLogic::transactionSumForBalance(account, rows.constLast()));
}

QTEST_GUILESS_MAIN(BalanceStart)
#include "tst_balancestart.moc"
