/*
 * Runs removeDuplicateTransactionSummerTime() against a table in which one monthly occurrence is
 * stored twice, an hour apart. RepairFixture stores the template, and occurrence() adds registered
 * copies that also change the account's sum. A test then calls the repair and compares the
 * isDeleted column and the account's sum with what its data row expects. The second test breaks
 * the table with an SQL statement, expects the repair to answer false, and mends the table before
 * it looks at the rows again.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"

#include <QObject>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = TransactionLogic::TransactionPtr;

// A monthly expense template of 10 from 10 March 2023 00:00 on a cash account, seen on
// 20 May 2023; the tests double its occurrence of 10 April.
struct RepairFixture : test::BalanceFixture
{
    // A set-up that fails leaves plan null, so a test must check isValid() and plan before it
    // calls occurrence(), which dereferences plan. The base fixture is built before the clock
    // member fixes the time.
    explicit RepairFixture(qint32 planClass = Transaction::Automatic)
        : clock(day(2023, 5, 20, 12))
    {
        if (!isValid())
            return;
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        plan = make(planClass, day(2023, 3, 10, 0), Periodicity::TypeMonthly, 1, cash);
        if (!cash || !logic->addObject(plan, true, SyncPtr(), false, false))
            plan = nullptr;
    }

    // A registered occurrence of the template's 10 April date stored at the hour (its planDate
    // as well), its balance effect made; null when it was not stored.
    TransactionPtr occurrence(int hour, double sum = 10, bool withoutClass = false)
    {
        // Hours 0 and 1 give plan dates of 00:00 and 01:00 on the same 10 April, which makes two
        // rows for one monthly date.
        auto t = make(Transaction::Registered, day(2023, 4, 10, hour), kNoRule, 1, cash);
        t->setSum(sum);
        if (withoutClass)
            t->setClassType(nullptr);
        t->setPlanPrimaryKey(plan->primaryKey());
        t->setPlanDate(t->date());
        // Registering comes second because it makes the balance effect; a row that could not be
        // stored must not move the account's sum.
        if (!logic->addObject(t, true, SyncPtr(), false, false) ||
            !logic->registerTransaction(t, false, false))
            return nullptr;
        return t;
    }

    // "0" live, "1" kept deleted, empty when the row is gone.
    QString deletedFlag(const TransactionPtr& t) const
    {
        // Reads the table and not the object, so a repair that changed only the objects in memory
        // would not pass.
        return profile->firstText(
            QStringLiteral("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '%1'")
                .arg(t->primaryKey()));
    }

    ScopedFixedClock clock;
    BalancePtr cash;
    TransactionPtr plan;
};

} // namespace

// QtTest runs a slot once per row of its _data partner, and each run builds a RepairFixture of its
// own, so no row sees what another one left.
class TransactionRepair : public QObject
{
    Q_OBJECT

private slots:
    void repairKeepsOneOccurrencePerDate_data();
    void repairKeepsOneOccurrencePerDate();
    void repairAnswersFailureWhenItCannotFinish_data();
    void repairAnswersFailureWhenItCannotFinish();
};

void TransactionRepair::repairKeepsOneOccurrencePerDate_data()
{
    QTest::addColumn<int>("planClass");
    QTest::addColumn<double>("earlierSum");
    QTest::addColumn<bool>("earlierWithoutClass");
    QTest::addColumn<bool>("withLater");
    QTest::addColumn<bool>("withDeletedAtTwo");
    QTest::addColumn<bool>("earlierStays");
    QTest::addColumn<bool>("laterStays");

    const int automatic = Transaction::Automatic;
    QTest::newRow("two plain copies")
        << automatic << 10.0 << false << true << false << false << true;
    QTest::newRow("a soft-deleted copy at 02:00 as well")
        << automatic << 10.0 << false << true << true << false << true;
    // The copy that differs from the template's 10 stays and the plain one goes, so the later copy
    // is not simply preferred.
    QTest::newRow("earlier copy with another amount")
        << automatic << 10.01 << false << true << false << true << false;
    // 2^-23 is about 1.19e-7, so a difference of 1e-7 still counts as the same amount, while the
    // 0.01 of the row above does not.
    QTest::newRow("earlier amount within 2^-23")
        << automatic << 10.0 + 1e-7 << false << true << false << false << true;
    QTest::newRow("earlier copy without the template's class")
        << automatic << 10.0 << true << true << false << true << false;
    // Without a later copy laterStays is not looked at.
    QTest::newRow("a single occurrence")
        << automatic << 10.0 << false << false << false << true << false;
    QTest::newRow("a planned template's past date")
        << int(Transaction::Planned) << 10.0 << false << true << false << true << true;
}

void TransactionRepair::repairKeepsOneOccurrencePerDate()
{
    QFETCH(int, planClass);
    QFETCH(double, earlierSum);
    QFETCH(bool, earlierWithoutClass);
    QFETCH(bool, withLater);
    QFETCH(bool, withDeletedAtTwo);
    QFETCH(bool, earlierStays);
    QFETCH(bool, laterStays);

    RepairFixture f(planClass);
    QVERIFY(f.isValid() && f.plan);
    // The row without a class differs from the others only if the template has one.
    QVERIFY(f.plan->classType());
    const auto earlier = f.occurrence(0, earlierSum, earlierWithoutClass);
    QVERIFY(earlier);
    const auto later = withLater ? f.occurrence(1) : nullptr;
    QVERIFY(!withLater || later);
    TransactionPtr deletedAtTwo;
    if (withDeletedAtTwo) {
        // Built by hand, since occurrence() would register the copy and so change the account's
        // sum, which the expected value does not include.
        deletedAtTwo = f.make(Transaction::Registered, day(2023, 4, 10, 2), f.kNoRule, 1, f.cash);
        deletedAtTwo->setPlanPrimaryKey(f.plan->primaryKey());
        deletedAtTwo->setPlanDate(deletedAtTwo->date());
        deletedAtTwo->setIsDeleted(true);
        QVERIFY(f.logic->addObject(deletedAtTwo, true, SyncPtr(), false, false));
        QCOMPARE(f.deletedFlag(deletedAtTwo), QStringLiteral("1"));
    }

    QVERIFY(f.logic->removeDuplicateTransactionSummerTime());

    // A removed copy may read "1" or be gone altogether; both count as not staying.
    QCOMPARE(f.deletedFlag(earlier) == QStringLiteral("0"), earlierStays);
    if (later)
        QCOMPARE(f.deletedFlag(later) == QStringLiteral("0"), laterStays);
    if (deletedAtTwo)
        QCOMPARE(f.deletedFlag(deletedAtTwo), QStringLiteral("1"));
    // The account keeps the effect of the rows that stay, and of nothing else.
    const double expected =
        -((earlierStays ? earlierSum : 0.0) + (later && laterStays ? 10.0 : 0.0));
    // Two plain copies leave -10, the planned template's two rows leave -20. The tolerance is
    // finer than the 1e-7 of the nearly equal amount, so taking back 10 in place of 10.0000001
    // would show.
    QVERIFY2(qAbs(f.cash->sum() - expected) < 1e-9, qPrintable(QString::number(f.cash->sum())));

    // A second run finds nothing left to do.
    QVERIFY(f.logic->removeDuplicateTransactionSummerTime());
    QCOMPARE(f.deletedFlag(earlier) == QStringLiteral("0"), earlierStays);
}

void TransactionRepair::repairAnswersFailureWhenItCannotFinish_data()
{
    QTest::addColumn<QString>("breakIt");
    QTest::addColumn<QString>("mendIt");

    QTest::newRow("statements fail")
        << QStringLiteral("ALTER TABLE `transactions` RENAME TO `transactions_away`")
        << QStringLiteral("ALTER TABLE `transactions_away` RENAME TO `transactions`");
    // The trigger aborts DELETE alone; reading and updating the table still work, so the repair
    // gets further than with the renamed table.
    QTest::newRow("the copy cannot be deleted")
        << QStringLiteral("CREATE TRIGGER f BEFORE DELETE ON `transactions` BEGIN SELECT "
                          "RAISE(ABORT, 'x'); END")
        << QStringLiteral("DROP TRIGGER f");
}

void TransactionRepair::repairAnswersFailureWhenItCannotFinish()
{
    QFETCH(QString, breakIt);
    QFETCH(QString, mendIt);

    RepairFixture f;
    QVERIFY(f.isValid() && f.plan);
    const auto earlier = f.occurrence(0);
    const auto later = f.occurrence(1);
    QVERIFY(earlier && later);

    QVERIFY(f.profile->exec(breakIt));
    QVERIFY(!f.logic->removeDuplicateTransactionSummerTime());
    // The table must have its name back first, because deletedFlag() selects from `transactions`.
    QVERIFY(f.profile->exec(mendIt));

    QCOMPARE(f.deletedFlag(earlier), QStringLiteral("0"));
    QCOMPARE(f.deletedFlag(later), QStringLiteral("0"));
    // Both effects of 10 are still in the sum; an effect taken back for a copy that then stayed
    // would leave -10.
    QCOMPARE(f.cash->sum(), -20.0);
}

// Runs the slots under a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TransactionRepair)
#include "tst_transactionrepair.moc"
