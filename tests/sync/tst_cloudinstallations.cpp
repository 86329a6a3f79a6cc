/*
 * Checks that a change made on one of two installations reaches the other, and that both hold the
 * same record when their edits meet. Machine a is driven by direct calls, machine b by text
 * commands that it answers in text. The tests start both, edit, let settle() carry the changes
 * across and then ask what b holds. The clock here stands still until a test advances it; where
 * the order of edits matters, b's clock is set by its own fix command.
 */
#include "TwoMachines.h"
#include "foundation/DeviceGetId.h"

using namespace dorvask;
using test::Machines;

class CloudInstallationsTest : public QObject
{
    Q_OBJECT

private slots:
    void renamedPayeeArrives();
    void sameSecondEditsEndOnOneRecord();
    void machineBackOnlineKeepsNewerChange();
    void mergedFilesAreNotOpenedAgain();
};

void CloudInstallationsTest::renamedPayeeArrives()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    const auto payee = m.a->addPayee(QStringLiteral("Ann"));
    QVERIFY(payee);
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + payee->primaryKey()), QStringLiteral("Ann"));
    // With a fixed clock the rename would otherwise bear the same time as the add and not count as
    // later.
    Clock::advance(2);
    QVERIFY(m.a->renamePayee(payee->primaryKey(), QStringLiteral("Anna")));
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + payee->primaryKey()), QStringLiteral("Anna"));
}

void CloudInstallationsTest::sameSecondEditsEndOnOneRecord()
{
    Machines m;
    // Both clocks are set from this one value: b is fixed at start + 10 below, the very second
    // that advancing by 10 gives here.
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch()));
    const auto payee = m.a->addPayee(QStringLiteral("Shared"));
    QVERIFY(payee);
    const QString key = payee->primaryKey();
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), QStringLiteral("Shared"));

    // Both in one second, names of the same length so that only the records tell them apart.
    Clock::advance(10);
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch() + 10));
    QVERIFY(m.a->renamePayee(key, QStringLiteral("Alpha")));
    QCOMPARE(m.b.one(QStringLiteral("rename ") + key + QStringLiteral(" Bravo")),
             QStringLiteral("1"));
    m.settle();
    // The second round carries whatever the first one made either machine send.
    m.settle();
    // Each machine made its own device identifier at random; a tie goes to the greater one, on
    // both machines alike.
    const QString winner = DeviceGetId::getDeviceId() > m.b.one(QStringLiteral("device"))
                               ? QStringLiteral("Alpha")
                               : QStringLiteral("Bravo");
    QCOMPARE(m.a->payeeName(key), winner);
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), winner);
    // The names alone could agree while other data differs, so the whole dumps must match too.
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
}

void CloudInstallationsTest::machineBackOnlineKeepsNewerChange()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch()));
    const auto payee = m.a->addPayee(QStringLiteral("Item"));
    const QString key = payee->primaryKey();
    m.settle();

    (void)m.b.ask(QStringLiteral("offline"));
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch() + 5));
    QCOMPARE(m.b.one(QStringLiteral("rename ") + key + QStringLiteral(" Earlier")),
             QStringLiteral("1"));
    (void)m.b.ask(QStringLiteral("write"));
    // Puts this edit at start + 20 against b's start + 5, so a's name is 15 seconds newer although
    // b's reaches a later.
    Clock::advance(20);
    QVERIFY(m.a->renamePayee(key, QStringLiteral("Later")));
    // Only a settles, so its newer name is sent before b is online again with the older one.
    m.a->settle();

    (void)m.b.ask(QStringLiteral("online"));
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), QStringLiteral("Later"));
    QCOMPARE(m.a->payeeName(key), QStringLiteral("Later"));
}

void CloudInstallationsTest::mergedFilesAreNotOpenedAgain()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    for (int i = 0; i < 5; ++i)
        QVERIFY(m.a->addPayee(QStringLiteral("Payee %1").arg(i)));
    m.settle();
    // Taken once the five payees have arrived; a further pass with nothing new must leave this
    // count as it is.
    const QString opened = m.b.one(QStringLiteral("opened"));
    (void)m.b.ask(QStringLiteral("pass"));
    QCOMPARE(m.b.one(QStringLiteral("opened")), opened);
}

QTEST_MAIN(CloudInstallationsTest)
#include "tst_cloudinstallations.moc"
