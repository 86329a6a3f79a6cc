#include "TwoMachines.h"

using namespace dorvask;
using test::Machines;

namespace {
// Each step is one or two edits on each machine.
constexpr int kConvergenceSteps = 30;
} // namespace

class CloudInterruptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void interleavedEditsConverge();
    void accountsAndTransactionsConverge();
    void killedDuringWritePassSendsEverythingLater();
    void killedBetweenSaveAndStagingSendsLater();
};

void CloudInterruptionsTest::interleavedEditsConverge()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    QStringList shared;
    for (int i = 0; i < 4; ++i)
        shared.append(m.a->addPayee(QStringLiteral("Shared %1").arg(i))->primaryKey());
    m.settle();

    QStringList onA;
    QStringList onB;
    for (int step = 0; step < 30; ++step) {
        Clock::advance(3);
        (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + 1));
        switch (step % 5) {
        case 0:
            onA.append(m.a->addPayee(QStringLiteral("A%1").arg(step))->primaryKey());
            onB.append(m.b.one(QStringLiteral("add B%1").arg(step)));
            break;
        case 1:
            QVERIFY(m.a->renamePayee(shared.at(step % 4), QStringLiteral("A-edit %1").arg(step)));
            (void)m.b.ask(
                QStringLiteral("rename %1 B-edit %2").arg(shared.at((step + 1) % 4)).arg(step));
            break;
        case 2:
            QVERIFY(m.a->renamePayee(onA.last(), QStringLiteral("A-renamed %1").arg(step)));
            (void)m.b.ask(QStringLiteral("rename %1 B-renamed %2").arg(onB.last()).arg(step));
            break;
        case 3:
            (void)m.b.ask(QStringLiteral("rename %1 B-late %2").arg(shared.at(step % 4)).arg(step));
            break;
        default:
            if (const auto payee = m.a->payees().getObject(onA.takeFirst()))
                QVERIFY(m.a->payees().deleteObject(payee));
            (void)m.b.ask(QStringLiteral("delete ") + onB.takeFirst());
            break;
        }
        if (step % 3 == 0) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("pass"));
        }
    }
    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
}

void CloudInterruptionsTest::accountsAndTransactionsConverge()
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

void CloudInterruptionsTest::killedDuringWritePassSendsEverythingLater()
{
    Machines m;
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("offline"));
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names.append(QStringLiteral("Staged%1").arg(i));
        QVERIFY(!m.b.one(QStringLiteral("add ") + names.last()).isEmpty());
    }
    (void)m.b.ask(QStringLiteral("online"));
    (void)m.b.ask(QStringLiteral("write"));
    m.b.kill();

    QVERIFY(m.b.launch());
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    m.settle();
    for (const QString& name : names)
        QVERIFY2(!m.findPayee(name).isEmpty(), qPrintable(name));
}

void CloudInterruptionsTest::killedBetweenSaveAndStagingSendsLater()
{
    Machines m;
    QVERIFY(m.startBoth());
    m.b.stop();
    QVERIFY(m.b.launch(QStringLiteral("CloudSyncLogic.sendToiCloud")));
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    QVERIFY(!m.b.ask(QStringLiteral("add Committed")));
    QVERIFY(m.b.hasCrashed());

    QVERIFY(m.b.launch());
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    m.settle();
    QVERIFY(!m.findPayee(QStringLiteral("Committed")).isEmpty());
}

QTEST_MAIN(CloudInterruptionsTest)
#include "tst_cloudinterruptions.moc"
