// Two installations sharing one cloud folder the way folder-sync programs share it: clocks that
// differ by minutes, file times the sync tool did not keep, and files in the folder that are
// still being written, conflict copies (read as one more change) and files no installation
// wrote.

#include "TwoMachines.h"
#include "logic/ChangeFile.h"

#include <QRandomGenerator>
#include <QUuid>

using namespace dorvask;
using test::Machines;

namespace {

QString yes()
{
    return QStringLiteral("1");
}

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString accountName(const test::CloudInstallation& installation, const QString& key)
{
    auto& accounts = *installation.provider->logicFor<BalanceLogic, Balance>();
    const auto account = std::dynamic_pointer_cast<Balance>(accounts.getObject(key));
    return account ? account->name() : QString();
}

} // namespace

class CloudSyncProgramsTest : public QObject
{
    Q_OBJECT

private slots:
    void twoMachinesConvergeThroughWhatSyncToolsLeave();
};

void CloudSyncProgramsTest::twoMachinesConvergeThroughWhatSyncToolsLeave()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    // B's clock is four minutes ahead of A's.
    constexpr qint64 kSkewSeconds = 240;
    const auto tick = [&m](qint64 seconds) {
        Clock::advance(double(seconds));
        (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + kSkewSeconds));
    };
    tick(1);
    const QString folder = QDir(m.container.path())
                               .filePath(QStringLiteral("Dorvask/") + m.a->account()->primaryKey());

    // A transaction saved on A is on B after B's next pass.
    const auto account = m.a->addAccount(QStringLiteral("Checking"));
    QVERIFY(account);
    QVERIFY(m.a->addExpense(account->primaryKey(), 42.5));
    m.a->settle();
    (void)m.b.ask(QStringLiteral("settle"));
    QCOMPARE(*m.b.ask(QStringLiteral("sums")), m.a->accountSums());

    // A rename on B is on A after A's next pass.
    tick(3);
    QCOMPARE(m.b.one(QStringLiteral("renaccount %1 Savings").arg(account->primaryKey())), yes());
    (void)m.b.ask(QStringLiteral("settle"));
    m.a->settle();
    QCOMPARE(accountName(*m.a, account->primaryKey()), QStringLiteral("Savings"));

    // One payee renamed on both: first on B, seconds later on A. B's clock stamps its rename
    // later all the same, and the stamps decide on both machines alike.
    const auto shared = m.a->addPayee(QStringLiteral("Shared"));
    QVERIFY(shared);
    m.settle();
    tick(3);
    QCOMPARE(m.b.one(QStringLiteral("rename %1 NamedOnB").arg(shared->primaryKey())), yes());
    tick(3);
    QVERIFY(m.a->renamePayee(shared->primaryKey(), QStringLiteral("NamedOnA")));

    // What sync tools leave beside the change files: a payee of a third machine still on its
    // way under three temporary names, a conflict copy renaming the shared payee a day later,
    // noise, a record cut short and one filed under another item's name.
    const QString third = newKey();
    const QByteArray thirdRecord =
        test::payeeChangeFile(third, QStringLiteral("Third machine"), Clock::now());
    QVERIFY(!thirdRecord.isEmpty());
    const QByteArray half = thirdRecord.left(thirdRecord.size() / 2);
    QVERIFY(test::putFile(
        QDir(folder).filePath(QStringLiteral(".syncthing.") + third + QStringLiteral(".data.tmp")),
        half));
    QVERIFY(test::putFile(QDir(folder).filePath(third + QStringLiteral(".data.part")), half));
    QVERIFY(test::putFile(
        QDir(folder).filePath(QLatin1Char('.') + third + QStringLiteral(".data.~1a2b")), half));
    QVERIFY(test::putFile(
        QDir(folder).filePath(shared->primaryKey() +
                              QStringLiteral(" (conflicted copy 2026-12-01).data")),
        test::payeeChangeFile(shared->primaryKey(), QStringLiteral("From a conflict copy"),
                              Clock::now().addDays(1))));
    QVERIFY(test::putFile(
        QDir(folder).filePath(shared->primaryKey() +
                              QStringLiteral(".sync-conflict-20261201-101010-ABC.data")),
        test::payeeChangeFile(shared->primaryKey(), QStringLiteral("From a conflict copy"),
                              Clock::now().addDays(1))));
    QByteArray noise(2048, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->generate());
    QVERIFY(test::putFile(QDir(folder).filePath(newKey() + QStringLiteral(".data")), noise));
    const QString cutKey = newKey();
    const QByteArray cut = test::payeeChangeFile(cutKey, QStringLiteral("Cut short"), Clock::now());
    QVERIFY(test::putFile(QDir(folder).filePath(cutKey + QStringLiteral(".data")),
                          cut.left(cut.size() / 3)));
    QVERIFY(
        test::putFile(QDir(folder).filePath(newKey() + QStringLiteral(".data")),
                      test::payeeChangeFile(newKey(), QStringLiteral("Misfiled"), Clock::now())));
    // The tool kept no file times: every file it carried is dated long ago.
    m.a->cloud().writeToiCloud();
    m.a->cloud().waitForIdle();
    (void)m.b.ask(QStringLiteral("write"));
    const QDateTime longAgo = Clock::now().addDays(-3);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
    // The conflict copies hold the latest rename: read like any change, then gone. A copy is
    // removed by the pass after the one that merged it, which a loaded machine may run later.
    QCOMPARE(m.a->payeeName(shared->primaryKey()), QStringLiteral("From a conflict copy"));
    const auto conflictCopies = [&folder] {
        QStringList copies;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (CloudContainer::isConflictCopyName(name))
                copies.append(name);
        }
        return copies;
    };
    for (int round = 0; round < 5 && !conflictCopies().isEmpty(); ++round)
        m.settle();
    QCOMPARE(conflictCopies(), QStringList());
    QCOMPARE(m.a->payeeName(third), QString());
    QCOMPARE(m.a->payeeName(cutKey), QString());
    QCOMPARE(accountName(*m.a, account->primaryKey()), QStringLiteral("Savings"));

    // The third machine's payee and the record cut short arrive whole under their names.
    QVERIFY(test::putFile(QDir(folder).filePath(third + QStringLiteral(".data")), thirdRecord));
    QVERIFY(test::putFile(QDir(folder).filePath(cutKey + QStringLiteral(".data")), cut));
    m.settle();
    m.settle();
    QCOMPARE(m.a->payeeName(third), QStringLiteral("Third machine"));
    QCOMPARE(m.b.one(QStringLiteral("name ") + third), QStringLiteral("Third machine"));
    QCOMPARE(m.a->payeeName(cutKey), QStringLiteral("Cut short"));
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
    QCOMPARE(*m.b.ask(QStringLiteral("sums")), m.a->accountSums());
}

QTEST_MAIN(CloudSyncProgramsTest)
#include "tst_cloudsyncprograms.moc"
