#include "TwoMachines.h"

#include <QHash>

using namespace dorvask;
using test::Machines;

namespace {
// Each step is one or two edits on each machine.
constexpr int kConvergenceSteps = 30;
} // namespace

class CloudConvergenceTest : public QObject
{
    Q_OBJECT

private slots:
    void accountsAndTransactionsConverge();
};

void CloudConvergenceTest::accountsAndTransactionsConverge()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    // Items both machines edit: an account and its expenses, made on A and known to B.
    const auto sharedAccount = m.a->addAccount(QStringLiteral("Shared account"));
    QVERIFY(sharedAccount);
    QStringList shared;
    for (int i = 0; i < 4; ++i)
        shared.append(m.a->addExpense(sharedAccount->primaryKey(), 10 + i)->primaryKey());
    m.settle();

    QHash<QString, double> latest; // the sum each shared expense must end with
    QStringList accountsOfA{sharedAccount->primaryKey()};
    QStringList accountsOfB{sharedAccount->primaryKey()};
    QStringList onA;
    QStringList onB;
    int edits = 0;
    for (int step = 0; step < kConvergenceSteps; ++step) {
        Clock::advance(3);
        // B's clock runs a second ahead, so its edit of a step is the later one.
        (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + 1));
        const QString sharedKey = shared.at(step % shared.size());
        const double sum = 100 + step;
        switch (step % 6) {
        case 0:
            accountsOfA.append(m.a->addAccount(QStringLiteral("A%1").arg(step))->primaryKey());
            accountsOfB.append(m.b.one(QStringLiteral("account B%1").arg(step)));
            QVERIFY(!accountsOfB.last().isEmpty());
            break;
        case 1:
        case 3:
            onA.append(
                m.a->addExpense(accountsOfA.at(step % accountsOfA.size()), sum)->primaryKey());
            onB.append(m.b.one(QStringLiteral("expense %1 %2")
                                   .arg(accountsOfB.at(step % accountsOfB.size()))
                                   .arg(sum)));
            QVERIFY(!onB.last().isEmpty());
            break;
        case 2:
            // Both edit one shared expense in the same step; B's edit is a second later.
            QVERIFY(m.a->setExpenseSum(sharedKey, sum));
            QCOMPARE(m.b.one(QStringLiteral("resum %1 %2").arg(sharedKey).arg(sum + 0.5)),
                     QStringLiteral("1"));
            latest.insert(sharedKey, sum + 0.5);
            break;
        case 4:
            QVERIFY(m.a->setExpenseSum(onA.last(), sum));
            QCOMPARE(m.b.one(QStringLiteral("resum %1 %2").arg(onB.last()).arg(sum)),
                     QStringLiteral("1"));
            QVERIFY(m.a->setExpenseSum(sharedKey, sum + 0.25));
            latest.insert(sharedKey, sum + 0.25);
            break;
        default:
            QVERIFY(m.a->deleteTransaction(onA.takeFirst()));
            QCOMPARE(m.b.one(QStringLiteral("deltx ") + onB.takeFirst()), QStringLiteral("1"));
            break;
        }
        edits += (step % 6 == 4) ? 2 : 1;
        if (step % 3 == 0) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("pass"));
        }
    }
    QVERIFY(edits > 0);
    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
    auto& transactions = *m.a->provider->logicFor<TransactionLogic, Transaction>();
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        const auto transaction =
            std::dynamic_pointer_cast<Transaction>(transactions.getObject(it.key()));
        QVERIFY(transaction);
        QCOMPARE(transaction->sum(), it.value());
    }
}

QTEST_MAIN(CloudConvergenceTest)
#include "tst_cloudconvergence.moc"
