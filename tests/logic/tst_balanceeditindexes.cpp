// Storing a new order of accounts: every position and journal record as one change, and a
// failed or refused change that leaves storage, journal and memory as they were.

#include "BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"

#include <QObject>
#include <QTest>

using namespace dorvask;
using namespace dorvask::test;

namespace {

using BalancePtr = std::shared_ptr<Balance>;

// Three other assets stored at positions 5, 7 and 9, so that a put-back position cannot be
// mistaken for a list place.
struct OrderFixture : BalanceFixture
{
    BalancePtr a;
    BalancePtr b;
    BalancePtr c;

    // Adds Acc5, Acc7 and Acc9 as a, b and c and stores each position at once. False as soon as
    // one step fails, and the slots after it stay empty, so a test checks the answer before using
    // them.
    bool addThree()
    {
        int index = 5;
        for (BalancePtr* slot : {&a, &b, &c}) {
            *slot = addAccount(Balance::kOtherAsset, QStringLiteral("Acc%1").arg(index));
            if (!*slot)
                return false;
            (*slot)->setIndexNumber(index);
            if (!balances->editIndex(*slot))
                return false;
            index += 2;
        }
        settle();
        return true;
    }

    // "key=position" of the three stored rows, in a, b, c order.
    [[nodiscard]] QString stored() const
    {
        // The inner query sorts by name, which is the order a, b, c as the names carry the
        // starting positions. Only rows of type 2 count, so other balances of the fixture don't
        // get in.
        return profile->firstText(
            QStringLiteral("SELECT group_concat(`name` || '=' || `indexNumber`, ',') FROM "
                           "(SELECT * FROM `balance` WHERE `balanceType` = 2 ORDER BY `name`)"));
    }

    // Has the same form as stored(), so one expected text serves for storage and memory.
    [[nodiscard]] QString inMemory() const
    {
        QStringList parts;
        for (const BalancePtr& balance : {a, b, c})
            parts.append(balance->name() + QLatin1Char('=') +
                         QString::number(balance->indexNumber()));
        return parts.join(QLatin1Char(','));
    }

    // Takes in the date beside the action, so a record written again with the same action still
    // shows as a change if its date moved.
    [[nodiscard]] QString journal() const
    {
        return profile->firstText(QStringLiteral(
            "SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`"));
    }
};

} // namespace

class TestBalanceEditIndexes : public QObject
{
    Q_OBJECT

private slots:
    void newOrderStoresEveryPositionWithItsJournalRecord();
    void failedWriteLeavesStorageJournalAndMemory_data();
    void failedWriteLeavesStorageJournalAndMemory();
    void refusedListChangesNothing_data();
    void refusedListChangesNothing();
};

void TestBalanceEditIndexes::newOrderStoresEveryPositionWithItsJournalRecord()
{
    OrderFixture fx;
    QVERIFY(fx.isValid());
    QVERIFY(fx.addThree());
    // Clears the actions left by addThree, so that a 2 found later can only come from the new
    // order.
    QVERIFY(fx.profile->exec(QStringLiteral("UPDATE `sync` SET `action` = 0")));

    // The place in the list becomes the position, counted from 0: c, a, b gives Acc9=0, Acc5=1 and
    // Acc7=2.
    QVERIFY(fx.balances->editIndexes({fx.c, fx.a, fx.b}));

    QCOMPARE(fx.stored(), QStringLiteral("Acc5=1,Acc7=2,Acc9=0"));
    QCOMPARE(fx.inMemory(), QStringLiteral("Acc5=1,Acc7=2,Acc9=0"));
    // Distinct actions are joined, so a plain "2" means that all journal records of these accounts
    // were marked; one left out would give a text with 0 in it as well.
    QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT group_concat(DISTINCT `action`) FROM "
                                                  "`sync` s JOIN `balance` b ON s.`itemId` = "
                                                  "b.`primaryKey` WHERE b.`balanceType` = 2")),
             QStringLiteral("2"));
    const BalanceLogic::BalanceList listed = fx.balances->arrayAssets();
    QCOMPARE(listed, (BalanceLogic::BalanceList{fx.c, fx.a, fx.b}));
    QVERIFY(fx.shell->errorAlerts().isEmpty());
}

void TestBalanceEditIndexes::failedWriteLeavesStorageJournalAndMemory_data()
{
    QTest::addColumn<QString>("trigger");

    // RAISE(ABORT) undoes just the failing statement and leaves an open transaction standing, so
    // rows written before it go back only if the logic rolls back itself.
    QTest::newRow("account row refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END";
    // The first two accounts are written before the third's row fails.
    QTest::newRow("last account row refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `balance` WHEN NEW.`name` = 'Acc5' BEGIN SELECT "
           "RAISE(ABORT, 'x'); END";
    // Acc7 is second in the list, so its own row and the first account's changes are already
    // written when its journal record fails.
    QTest::newRow("journal record refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `sync` WHEN NEW.`itemId` = "
           "(SELECT `primaryKey` FROM `balance` WHERE `name` = 'Acc7') BEGIN SELECT RAISE(ABORT, "
           "'x'); END";
}

void TestBalanceEditIndexes::failedWriteLeavesStorageJournalAndMemory()
{
    QFETCH(QString, trigger);

    OrderFixture fx;
    QVERIFY(fx.isValid());
    QVERIFY(fx.addThree());
    const QString storedBefore = fx.stored();
    const QString journalBefore = fx.journal();
    // Set only after addThree, whose own updates the trigger would refuse as well.
    QVERIFY(fx.profile->exec(trigger));

    // If stored, this order would give Acc9=0, Acc7=1 and Acc5=2, so each of the three positions
    // would differ from 5, 7 and 9.
    QVERIFY(!fx.balances->editIndexes({fx.c, fx.b, fx.a}));
    // Lets queued events run first, so a late change or alert is seen by the checks below.
    QCoreApplication::processEvents();

    QCOMPARE(fx.stored(), storedBefore);
    QCOMPARE(fx.inMemory(), QStringLiteral("Acc5=5,Acc7=7,Acc9=9"));
    QCOMPARE(fx.journal(), journalBefore);
    QCOMPARE(fx.balances->arrayAssets(), (BalanceLogic::BalanceList{fx.a, fx.b, fx.c}));
    QCOMPARE(fx.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void TestBalanceEditIndexes::refusedListChangesNothing_data()
{
    QTest::addColumn<bool>("withNull");

    QTest::newRow("a null account") << true;
    QTest::newRow("one account twice") << false;
}

void TestBalanceEditIndexes::refusedListChangesNothing()
{
    QFETCH(bool, withNull);

    OrderFixture fx;
    QVERIFY(fx.isValid());
    QVERIFY(fx.addThree());
    const QString journalBefore = fx.journal();

    // The fault comes after a valid account in both lists: the null is second, and the repeated c
    // is last. Work begun before the list was checked would show in storage or memory.
    const BalanceLogic::BalanceList list = withNull ? BalanceLogic::BalanceList{fx.c, nullptr, fx.a}
                                                    : BalanceLogic::BalanceList{fx.c, fx.a, fx.c};
    QVERIFY(!fx.balances->editIndexes(list));

    QCOMPARE(fx.stored(), QStringLiteral("Acc5=5,Acc7=7,Acc9=9"));
    QCOMPARE(fx.inMemory(), QStringLiteral("Acc5=5,Acc7=7,Acc9=9"));
    QCOMPARE(fx.journal(), journalBefore);
    // An empty list is no fault: there is nothing to store, and the answer is true.
    QVERIFY(fx.balances->editIndexes({}));
}

QTEST_GUILESS_MAIN(TestBalanceEditIndexes)
#include "tst_balanceeditindexes.moc"
