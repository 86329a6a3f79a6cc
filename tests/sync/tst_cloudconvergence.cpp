#include "TwoMachines.h"

#include <QHash>

using namespace dorvask;
using test::Machines;

namespace {

// Every step is one edit on each machine.
constexpr int kEditsPerMachine = 200;

// What one machine made and may still edit or delete.
struct MadeItems
{
    QStringList accounts; // accounts that take expenses
    QStringList spareAccounts;
    QStringList expenses;
    QStringList payees;
    QStringList plans;
};

QString yes()
{
    return QStringLiteral("1");
}

} // namespace

class CloudConvergenceTest : public QObject
{
    Q_OBJECT

private slots:
    void interleavedEditsConverge();
};

// Both machines edit side by side while passes run: adds, edits and deletes of accounts,
// expenses, payees and plan lines, a few items edited on both. Once both settle they hold the
// same rows and the same account sums, and every item both edited holds its latest edit.
void CloudConvergenceTest::interleavedEditsConverge()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());

    // Items both machines edit, made on A and known to B.
    const auto sharedAccount = m.a->addAccount(QStringLiteral("Shared account"));
    QVERIFY(sharedAccount);
    const auto sharedPayeeMade = m.a->addPayee(QStringLiteral("Shared payee"));
    QVERIFY(sharedPayeeMade);
    const QString sharedPayee = sharedPayeeMade->primaryKey();
    const QString sharedPlan = m.a->addPlanLine(QStringLiteral("SharedPlan"), 50);
    QVERIFY(!sharedPlan.isEmpty());
    QStringList sharedExpenses;
    for (int i = 0; i < 3; ++i)
        sharedExpenses.append(m.a->addExpense(sharedAccount->primaryKey(), 10 + i)->primaryKey());
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + sharedPayee), QStringLiteral("Shared payee"));

    MadeItems a;
    MadeItems b;
    a.accounts = b.accounts = {sharedAccount->primaryKey()};
    QHash<QString, double> expenseSum; // the sum each shared expense must end with
    QHash<QString, double> planSum;    // the same for the shared plan line
    QString payeeName;                 // the name the shared payee must end with
    int editsOfA = 0;
    int editsOfB = 0;

    for (int step = 0; step < kEditsPerMachine; ++step) {
        const int cycle = step / 10;
        const QString tag = QString::number(step);
        Clock::advance(3);
        // Where both edit one item, the later edit is B's in even cycles and A's in odd ones.
        const bool bLater = cycle % 2 == 0;
        (void)m.b.ask(
            QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + (bLater ? 1 : -1)));
        const double sum = 100 + step;
        const double laterSum = sum + 0.5;
        switch (step % 10) {
        case 0: {
            // Odd cycles add an account that is later deleted again.
            QStringList& listA = cycle % 2 == 1 ? a.spareAccounts : a.accounts;
            QStringList& listB = cycle % 2 == 1 ? b.spareAccounts : b.accounts;
            const auto account = m.a->addAccount(QStringLiteral("A") + tag);
            QVERIFY(account);
            listA.append(account->primaryKey());
            listB.append(m.b.one(QStringLiteral("account B") + tag));
            QVERIFY(!listB.last().isEmpty());
            break;
        }
        case 1:
        case 4: {
            const auto expense = m.a->addExpense(a.accounts.at(step % a.accounts.size()), sum);
            QVERIFY(expense);
            a.expenses.append(expense->primaryKey());
            b.expenses.append(m.b.one(QStringLiteral("expense %1 %2")
                                          .arg(b.accounts.at(step % b.accounts.size()))
                                          .arg(sum)));
            QVERIFY(!b.expenses.last().isEmpty());
            break;
        }
        case 2: {
            const auto payee = m.a->addPayee(QStringLiteral("PayeeA") + tag);
            QVERIFY(payee);
            a.payees.append(payee->primaryKey());
            b.payees.append(m.b.one(QStringLiteral("add PayeeB") + tag));
            QVERIFY(!b.payees.last().isEmpty());
            break;
        }
        case 3:
            a.plans.append(m.a->addPlanLine(QStringLiteral("PlanA") + tag, sum));
            QVERIFY(!a.plans.last().isEmpty());
            b.plans.append(m.b.one(QStringLiteral("plan PlanB%1 %2").arg(tag).arg(sum)));
            QVERIFY(!b.plans.last().isEmpty());
            break;
        case 5: {
            // Both change one shared expense in the same step.
            const QString key = sharedExpenses.at(cycle % sharedExpenses.size());
            QVERIFY(m.a->setExpenseSum(key, bLater ? sum : laterSum));
            QCOMPARE(m.b.one(QStringLiteral("resum %1 %2").arg(key).arg(bLater ? laterSum : sum)),
                     yes());
            expenseSum.insert(key, laterSum);
            break;
        }
        case 6:
            if (cycle % 2 == 0) {
                QVERIFY(m.a->renamePayee(a.payees.last(), QStringLiteral("RenamedA") + tag));
                QCOMPARE(m.b.one(QStringLiteral("rename %1 RenamedB%2").arg(b.payees.last(), tag)),
                         yes());
            } else {
                QVERIFY(m.a->renameAccount(a.accounts.last(), QStringLiteral("AccountA") + tag));
                QCOMPARE(
                    m.b.one(QStringLiteral("renaccount %1 AccountB%2").arg(b.accounts.last(), tag)),
                    yes());
            }
            break;
        case 7:
            if (cycle % 3 == 0) {
                // Both rename the shared payee in the same step.
                const QString nameOfA = QStringLiteral("SharedA") + tag;
                const QString nameOfB = QStringLiteral("SharedB") + tag;
                QVERIFY(m.a->renamePayee(sharedPayee, nameOfA));
                QCOMPARE(m.b.one(QStringLiteral("rename %1 %2").arg(sharedPayee, nameOfB)), yes());
                payeeName = bLater ? nameOfB : nameOfA;
            } else {
                // Both change the shared plan line in the same step.
                QVERIFY(m.a->setPlanSum(sharedPlan, bLater ? sum : laterSum));
                QCOMPARE(m.b.one(QStringLiteral("replan %1 %2")
                                     .arg(sharedPlan)
                                     .arg(bLater ? laterSum : sum)),
                         yes());
                planSum.insert(sharedPlan, laterSum);
            }
            break;
        case 8:
            if (cycle % 2 == 0) {
                QVERIFY(m.a->setExpenseSum(a.expenses.last(), sum));
                QCOMPARE(m.b.one(QStringLiteral("resum %1 %2").arg(b.expenses.last()).arg(sum)),
                         yes());
            } else {
                QVERIFY(m.a->setPlanSum(a.plans.last(), sum));
                QCOMPARE(m.b.one(QStringLiteral("replan %1 %2").arg(b.plans.last()).arg(sum)),
                         yes());
            }
            break;
        default:
            switch (cycle % 4) {
            case 0:
                QVERIFY(m.a->deleteTransaction(a.expenses.takeFirst()));
                QCOMPARE(m.b.one(QStringLiteral("deltx ") + b.expenses.takeFirst()), yes());
                break;
            case 1:
                QVERIFY(m.a->deleteAccount(a.spareAccounts.takeFirst()));
                QCOMPARE(m.b.one(QStringLiteral("delaccount ") + b.spareAccounts.takeFirst()),
                         yes());
                break;
            case 2:
                QVERIFY(m.a->deletePlanLine(a.plans.takeFirst()));
                QCOMPARE(m.b.one(QStringLiteral("delplan ") + b.plans.takeFirst()), yes());
                break;
            default:
                QVERIFY(m.a->payees().deleteObject(m.a->payees().getObject(a.payees.takeFirst())));
                QCOMPARE(m.b.one(QStringLiteral("delete ") + b.payees.takeFirst()), yes());
                break;
            }
            break;
        }
        ++editsOfA;
        ++editsOfB;

        // Passes run between the edits, not after each one.
        if (step % 3 == 0) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("pass"));
        }

        // Halfway, B is offline while A edits the shared payee after B did: back online, B's
        // older change does not overwrite A's.
        if (step == kEditsPerMachine / 2) {
            m.settle();
            (void)m.b.ask(QStringLiteral("offline"));
            (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + 1));
            QCOMPARE(m.b.one(QStringLiteral("rename %1 OfflineB").arg(sharedPayee)), yes());
            Clock::advance(3);
            QVERIFY(m.a->renamePayee(sharedPayee, QStringLiteral("OnlineA")));
            payeeName = QStringLiteral("OnlineA");
            ++editsOfA;
            ++editsOfB;
            m.a->settle();
            (void)m.b.ask(QStringLiteral("online"));
            m.settle();
            QCOMPARE(m.b.one(QStringLiteral("name ") + sharedPayee), payeeName);
            QCOMPARE(m.a->payeeName(sharedPayee), payeeName);
        }
    }
    QVERIFY(editsOfA >= kEditsPerMachine);
    QVERIFY(editsOfB >= kEditsPerMachine);

    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
    QCOMPARE(*m.b.ask(QStringLiteral("sums")), m.a->accountSums());

    auto& transactions = *m.a->provider->logicFor<TransactionLogic, Transaction>();
    for (auto it = expenseSum.cbegin(); it != expenseSum.cend(); ++it) {
        const auto transaction =
            std::dynamic_pointer_cast<Transaction>(transactions.getObject(it.key()));
        QVERIFY(transaction);
        QCOMPARE(transaction->sum(), it.value());
    }
    QCOMPARE(m.a->planSum(sharedPlan), planSum.value(sharedPlan));
    QCOMPARE(m.a->payeeName(sharedPayee), payeeName);
}

QTEST_MAIN(CloudConvergenceTest)
#include "tst_cloudconvergence.moc"
