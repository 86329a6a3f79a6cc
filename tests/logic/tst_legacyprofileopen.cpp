/*
 * Builds a database file in the oldest schema, opens it through the ordinary profile and checks
 * that the upgrade ends at schema version 54 with its rows intact. The profile is first created
 * normally to get its folder and key, then closed, and its database is replaced by one made from
 * the script. Recording hooks and a counting backup function stand in for the real ones, so
 * alerts, offers and backups can be checked afterwards.
 */
#include "LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "storage/Backuper.h"
#include "support/WaitForIdle.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

// A profile kept since the program's first version opens in today's program, upgraded through
// every step with the real logics behind it.
class LegacyProfileOpenTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function, also after a failed one.
    void cleanup();
    void firstVersionProfileOpensWithoutAlert();
};

// Both replacements are set through static functions and would otherwise outlast the test.
void LegacyProfileOpenTest::cleanup()
{
    Backuper::setCreateBackupForTesting({});
    ShellHooks::setCurrent(nullptr);
}

void LegacyProfileOpenTest::firstVersionProfileOpensWithoutAlert()
{
    auto hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(hooks);
    // Shared with the function below, so the counter lives as long as the backup hook that holds
    // it.
    auto backups = std::make_shared<int>(0);
    Backuper::setCreateBackupForTesting([backups](const QString&, bool) {
        ++*backups;
        return true;
    });
    test::LogicTestProfile profile(registerLogics);
    QVERIFY(profile.isValid());
    const QString path = QDir(profile.documents().path())
                             .filePath(QStringLiteral(".%1/database.sql").arg(profile.key()));
    {
        // Loading has to finish before the provider goes at the end of this block; the file is
        // removed and rewritten right after.
        std::shared_ptr<DatabaseProvider> provider = profile.takeProvider();
        QVERIFY(test::waitForIdle(provider->q_loadData()));
    }
    QVERIFY(QFile::remove(path));
    QFile script(QStringLiteral(":/fixtures/version1.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    // One account, one asset and one transaction paid from the account, enough to follow each
    // through the upgrade.
    const QByteArray rows =
        "INSERT INTO cashFlow (primaryKey, sum, date) VALUES ('C1', 880, "
        "'2013-01-01 10:00:00 +0100');"
        "INSERT INTO assets (primaryKey, sum, count, date) VALUES ('S1', 1000, 1, "
        "'2013-01-01 10:00:00 +0100');"
        "INSERT INTO `transaction` (primaryKey, sum, date, transactionTypePrimaryKey, "
        "cashFlowPrimaryKey) VALUES ('T1', 120, '2013-02-01 10:00:00 +0100', "
        "'CEAFD00D-D319-4311-B405-A58CC28848D6', 'C1');";
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Schema and rows run as one script, and execution stops at the first error. The result is
    // checked after closing, so a failure does not leave the file open.
    const int rc =
        sqlite3_exec(db, (script.readAll() + rows).constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
    *backups = 0;

    QVERIFY(profile.reopen());

    // Loading runs on its own queue; without the wait an alert raised there could come after the
    // checks.
    QVERIFY(test::waitForIdle(profile.provider().q_loadData()));
    QVERIFY(hooks->errorAlerts().isEmpty());
    QVERIFY(hooks->offers().isEmpty());
    // The counter was set back just before reopening, so this is one backup for the whole upgrade,
    // not one for each step.
    QCOMPARE(*backups, 1);
    QCOMPARE(profile.firstText(QStringLiteral("SELECT versionNumber FROM service")),
             QStringLiteral("54"));
    // Accounts and assets had tables of their own; both rows must now be in the balance table
    // under their old keys. The inner query sorts them to give the text a fixed order.
    QCOMPARE(profile.firstText(QStringLiteral("SELECT group_concat(primaryKey) FROM (SELECT "
                                              "primaryKey FROM balance ORDER BY primaryKey)")),
             QStringLiteral("C1,S1"));
    QCOMPARE(profile.firstText(QStringLiteral("SELECT cashFlowPrimaryKey FROM transactions WHERE "
                                              "primaryKey = 'T1'")),
             QStringLiteral("C1"));
}

QTEST_MAIN(LegacyProfileOpenTest)
#include "tst_legacyprofileopen.moc"
