#include "CloudProfileFixture.h"
#include "LineDrivenProcess.h"
#include "support/WaitForIdle.h"

using namespace dorvask;
using test::CloudProfileFixture;

namespace {

// "key|name|PIN digest|reset flag|database usable" of every local profile, in key order, as
// the helper lists its own.
QStringList listProfiles(UserAccountSyncLogic& profiles)
{
    QStringList lines;
    for (const auto& account : profiles.arrayObject()) {
        const QString database =
            QDir(account->accountPath()).filePath(QStringLiteral("database.sql"));
        lines.append(QStringList{
            account->primaryKey(), account->name(), account->hashPassword(),
            account->enableResetPassword() ? QStringLiteral("1") : QStringLiteral("0"),
            Backuper::testIntegritye(database) ? QStringLiteral("1") : QStringLiteral("0")}
                         .join(QLatin1Char('|')));
    }
    lines.sort();
    return lines;
}

// Machine A is this process; machine B the helper with a documents folder of its own.
struct TwoProfileMachines
{
    CloudProfileFixture a;
    QTemporaryDir otherDocuments;
    test::LineDrivenProcess b{QStringLiteral(CLOUD_PROFILE_HELPER),
                              {otherDocuments.path(), a.container.path()}};
    QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000);
    ScopedFixedClock clock{now};

    ~TwoProfileMachines() { b.stop(); }

    bool start()
    {
        return a.start() && b.launch() && b.one(QStringLiteral("start")) == QLatin1String("1");
    }
    // Each change happens at a second of its own on one shared clock.
    void tick()
    {
        now = now.addSecs(5);
        Clock::fix(now);
        (void)b.ask(QStringLiteral("fix %1").arg(now.toSecsSinceEpoch()));
    }
    void settleA()
    {
        QVERIFY(test::waitForBackgroundIdle());
        a.logic().waitForPasses();
    }
    void passes(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            settleA();
            a.pass();
            (void)b.ask(QStringLiteral("pass"));
        }
        a.pass();
    }
    QString addOnA(const QString& name)
    {
        auto made = std::make_shared<UserAccount>();
        made->setName(name);
        if (!a.profiles().addAccount(made, true))
            return {};
        settleA();
        return made->primaryKey();
    }
    bool editOnA(const QString& key, const std::function<void(UserAccount&)>& change)
    {
        const auto found = a.profiles().getAccount(key);
        if (!found)
            return false;
        change(*found);
        const bool saved = a.profiles().editAccount(found, true);
        settleA();
        return saved;
    }
};

} // namespace

class CloudProfileConvergenceTest : public QObject
{
    Q_OBJECT

private slots:
    void profileListsConverge();
    void killedBetweenTheSwapsRenamesLosesNothing();
};

void CloudProfileConvergenceTest::profileListsConverge()
{
    TwoProfileMachines m;
    QVERIFY(m.start());

    m.tick();
    const QString a1 = m.addOnA(QStringLiteral("A one"));
    m.tick();
    const QString b1 = m.b.one(QStringLiteral("add B one"));
    m.tick();
    const QString a2 = m.addOnA(QStringLiteral("A two"));
    m.tick();
    const QString b2 = m.b.one(QStringLiteral("add B two"));
    QVERIFY(!a1.isEmpty() && !a2.isEmpty() && !b1.isEmpty() && !b2.isEmpty());
    m.passes(3);

    // Each machine changes profiles the other made, in passes that interleave.
    m.tick();
    QVERIFY(
        m.editOnA(b1, [](UserAccount& p) { p.setName(QStringLiteral("B one, renamed on A")); }));
    m.tick();
    QCOMPARE(m.b.one(QStringLiteral("pin %1 1357").arg(a1)), QStringLiteral("1"));
    m.passes(1);
    m.tick();
    const auto doomed = m.a.profiles().getAccount(a2);
    QVERIFY(doomed && m.a.profiles().deleteAccount(doomed, true));
    m.settleA();
    m.tick();
    QCOMPARE(m.b.one(QStringLiteral("rename %1 B two, renamed on B").arg(b2)), QStringLiteral("1"));
    m.passes(3);

    // One profile renamed on A and, seconds later, given a PIN on B before B saw the rename
    // (B's change is made first here, so that no pass of B can have seen A's): the later record
    // is taken whole, old name included, on both.
    const QString nameBefore = m.a.profiles().getAccount(b2)->name();
    const QDateTime renamedAt = m.now.addSecs(5);
    m.now = m.now.addSecs(10);
    (void)m.b.ask(QStringLiteral("fix %1").arg(m.now.toSecsSinceEpoch()));
    QCOMPARE(m.b.one(QStringLiteral("pin %1 8642").arg(b2)), QStringLiteral("1"));
    Clock::fix(renamedAt);
    QVERIFY(m.editOnA(b2, [](UserAccount& p) { p.setName(QStringLiteral("Renamed on A")); }));
    Clock::fix(m.now);
    m.passes(3);

    const QStringList onA = listProfiles(m.a.profiles());
    const auto onB = m.b.ask(QStringLiteral("list"));
    QVERIFY(onB);
    QCOMPARE(*onB, onA);
    QCOMPARE(onA.size(), 4); // the default profile, A one, B one, B two
    for (const QString& line : onA)
        QVERIFY2(line.endsWith(QLatin1String("|1")), qPrintable(line));
    const auto contested = m.a.profiles().getAccount(b2);
    QCOMPARE(contested->name(), nameBefore);
    QCOMPARE(contested->password(), HashFunctions::md5(QStringLiteral("8642")));
    QCOMPARE(m.a.profiles().getAccount(a1)->password(), HashFunctions::md5(QStringLiteral("1357")));
    QCOMPARE(m.a.profiles().getAccount(b1)->name(), QStringLiteral("B one, renamed on A"));
    QVERIFY(!m.a.profiles().getAccount(a2));
}

void CloudProfileConvergenceTest::killedBetweenTheSwapsRenamesLosesNothing()
{
    QTemporaryDir documents;
    QTemporaryDir container;
    const QString key = UserAccountSyncLogic::defaultAccountPrimaryKey();
    const QString folder = QDir(documents.path()).filePath(QLatin1Char('.') + key);
    {
        test::LineDrivenProcess killed(QStringLiteral(CLOUD_PROFILE_HELPER),
                                       {documents.path(), container.path()});
        QProcessEnvironment kill;
        kill.insert(QStringLiteral("DORVASK_KILL_AT"), QStringLiteral("cloud-takeover-set-aside"));
        QVERIFY(killed.launch(kill));
        QVERIFY(!killed.one(QStringLiteral("payee Only here")).isEmpty());
        QCOMPARE(killed.one(QStringLiteral("fetched From the other machine")), QStringLiteral("1"));
        (void)killed.ask(QStringLiteral("replace"));
        QVERIFY(killed.hasCrashed());
    }
    // Stopped between the renames: the old database set aside whole, the fetched copy waiting.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("database.sql"))));
    QVERIFY(Backuper::testIntegritye(QDir(folder).filePath(QStringLiteral("backup.sql"))));
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".localiCloudDatabase.sql"))));

    // The next start finds the old book and tries the takeover again, which now goes through.
    test::LineDrivenProcess again(QStringLiteral(CLOUD_PROFILE_HELPER),
                                  {documents.path(), container.path(), QStringLiteral("1")});
    QVERIFY(again.launch());
    QStringList payees;
    QTRY_VERIFY_WITH_TIMEOUT((payees = again.ask(QStringLiteral("payees")).value_or(QStringList()))
                                 .contains(QStringLiteral("From the other machine")),
                             120000);
    QVERIFY(payees.contains(QStringLiteral("Only here")));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("backup.sql"))));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".localiCloudDatabase.sql"))));
    again.stop();
}

QTEST_GUILESS_MAIN(CloudProfileConvergenceTest)
#include "tst_cloudprofileconvergence.moc"
