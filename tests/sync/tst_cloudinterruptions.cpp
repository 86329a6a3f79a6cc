/*
 * Checks that two installations end up with the same data when their edits and passes interleave,
 * and that b's changes survive its process ending before they are sent. The first test runs a
 * fixed script of adds, renames and deletes, so every run makes the same edits in the same order.
 * The other two end b early, launch and start it again, and then look its payees up by name.
 */
#include "TwoMachines.h"

using namespace dorvask;
using test::Machines;

class CloudInterruptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void interleavedEditsConverge();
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

    // Keys of each machine's own payees, at most one at a time: step 0 of a round of five adds it,
    // step 2 renames it and step 4 takes it out, so last() and takeFirst() always find one.
    QStringList onA;
    QStringList onB;
    for (int step = 0; step < 30; ++step) {
        // Moves a on by 3 seconds; b is then set 1 second ahead of it, so edits made in one step
        // never tie.
        Clock::advance(3);
        (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + 1));
        switch (step % 5) {
        case 0:
            onA.append(m.a->addPayee(QStringLiteral("A%1").arg(step))->primaryKey());
            onB.append(m.b.one(QStringLiteral("add B%1").arg(step)));
            break;
        case 1:
            // Step 1 has a rename shared 1 and b shared 2, step 6 a shared 2 and b shared 3, so
            // each payee gets edits from both sides.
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
        // Every third step against a round of five: steps 0, 3, 6, 9 and 12 fall on kinds 0, 3, 1,
        // 4 and 2, so each kind of edit is at some point followed at once by a sync.
        if (step % 3 == 0) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("pass"));
        }
    }
    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
}

void CloudInterruptionsTest::killedDuringWritePassSendsEverythingLater()
{
    Machines m;
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("offline"));
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names.append(QStringLiteral("Staged%1").arg(i));
        // The add command answers with the new payee's key, so an empty answer means that nothing
        // was added.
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
    // The name given here is the point at which this run of b ends; the later launch leaves it
    // out, so that run goes on.
    QVERIFY(m.b.launch(QStringLiteral("CloudSyncLogic.sendToiCloud")));
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    // No answer is the expected result, as b ends while it handles the add.
    QVERIFY(!m.b.ask(QStringLiteral("add Committed")));
    QVERIFY(m.b.hasCrashed());

    QVERIFY(m.b.launch());
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    m.settle();
    // Nothing adds the payee a second time, so it can only come from what b had saved before it
    // ended.
    QVERIFY(!m.findPayee(QStringLiteral("Committed")).isEmpty());
}

QTEST_MAIN(CloudInterruptionsTest)
#include "tst_cloudinterruptions.moc"
