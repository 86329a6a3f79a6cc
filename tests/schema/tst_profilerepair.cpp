/*
 * Drives the opening of a profile's database from end to end: real SQLite files are built in a
 * temporary documents folder, put into some state, and opened through DatabaseProvider. What the
 * open did is then read from two sides, the recorded calls (steps, logics, backups, windows) and
 * the file itself over a separate connection. The collaborators are process-wide hooks, so init()
 * installs recording ones before each test and cleanup() takes them out again. A test that needs a
 * prepared file calls makeDatabase() first and only then changes the program version or the step
 * table, because the preparation itself uses both the provider and the current program version.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/DatabaseUpdater.h"
#include "schema/DefaultCategories.h"
#include "schema/SystemInfo.h"
#include "storage/Backuper.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileDefaultsLogic.h"
#include "storage/SettingsHandler.h"
#include "support/EventLog.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <utility>

using namespace dorvask;

namespace {

using test::EventLog;

// Plays all four logics registered in init(), told apart only by the label. They write to one
// shared log, so a test can compare the order of calls across logics and not just within one.
class RecordingLogic : public LogicObject, public BankPresetsLogic
{
public:
    RecordingLogic(QString label, EventLog& log)
        : m_label(std::move(label))
        , m_log(log)
    {}
    void setProvider(BaseProvider* /*provider*/) override {}
    void removeAllTarget() override {}
    void clearArrays() override { m_log.add(m_label + QStringLiteral(" clear")); }
    void perform() override { m_log.add(m_label + QStringLiteral(" perform")); }
    // Answers true so that the refresh counts as done; the reopen test then expects the program
    // version to be noted in the settings.
    bool updateDatabase() override
    {
        m_log.add(m_label + QStringLiteral(" update"));
        return true;
    }

private:
    QString m_label;
    // Not owned. It refers to the test object's m_events, which is cleared between tests but never
    // replaced, so the reference stays valid for a logic that a provider still holds.
    EventLog& m_log;
};

// Answers -1 when the file can't be opened, the query can't be prepared or there is no row, so an
// emptied table reads as -1. A NULL value reads as 0. Opening read-only means that a missing file
// is not created by looking at it.
int firstInt(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    int answer = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int(statement, 0);
        // Also reached when the prepare failed; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a connection even when the open fails, and it has to be closed in
    // that case too.
    sqlite3_close(db);
    return answer;
}

// Runs the SQL over a connection of its own, outside the provider. Without the create flag a
// missing file is a failure instead of a new empty database. True means only that the SQL ran: an
// UPDATE that matches no row also succeeds.
bool execute(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    const bool done =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Lets a test compare a file byte by byte before and after an open. A file that can't be read
// gives an empty array.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests and calls init() and cleanup() around every data row,
// not just once for each function. A slot ending in _data fills the table for the slot of the same
// name.
class ProfileRepairTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openRunsTheDueStepsInOrder_data();
    void openRunsTheDueStepsInOrder();
    void refusedOpenKeepsTheFileAndForgetsTheProfile_data();
    void refusedOpenKeepsTheFileAndForgetsTheProfile();
    void failedBackupDoesNotStopAnOpenWithoutSteps();
    void oldFileIsSavedBeforeItsUpgrade_data();
    void oldFileIsSavedBeforeItsUpgrade();
    void databaseWithoutServiceRowGetsItBackWhenItsTablesAreCurrent_data();
    void databaseWithoutServiceRowGetsItBackWhenItsTablesAreCurrent();
    void damageMetByAStepIsRepairedAfterTheOpen();
    void damageMetLaterIsRepairedOnceBehindTheWaitWindow_data();
    void damageMetLaterIsRepairedOnceBehindTheWaitWindow();
    void reopenAfterASwappedFileStartsAfresh();

private:
    // A database of the profile at that version and stage, last opened by this version.
    [[nodiscard]] bool makeDatabase(int version, int stage);
    // Recording steps from the version on; the failing one writes and then fails.
    [[nodiscard]] DatabaseUpdater::StepTable recordingSteps(int from, int failing, int missing);
    [[nodiscard]] QString databasePath() const;

    std::unique_ptr<test::TestDocuments> m_documents;
    // Replaced by makeDatabase() as well as by init(), so tests must read it through the member
    // and not keep an older pointer.
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<test::FakeProfileList> m_profiles;
    QString m_key;
    EventLog m_events;
    // The names given to LogicFactory, kept so that cleanup() removes exactly those.
    QStringList m_registered;
    // This list and the flag below are shared with the backup callback, which holds its own
    // references and so doesn't depend on the test object.
    std::shared_ptr<QStringList> m_backups;
    std::shared_ptr<bool> m_backupFails;
};

void ProfileRepairTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // Set anew for each test because some tests raise it to 2.1 to look like a program update.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);

    // The key of this account names the profile folder, so every path and every provider in the
    // tests derives from it.
    auto account = std::make_shared<UserAccount>();
    m_key = account->primaryKey();
    m_profiles = std::make_shared<test::FakeProfileList>();
    m_profiles->setLastAccount(account);
    OpenProfile::setAccountProvider(m_profiles);

    m_backups = std::make_shared<QStringList>();
    m_backupFails = std::make_shared<bool>(false);
    // The flag is read when a backup is asked for, so a test can make backups fail long after this
    // point. An entry is the key, followed by " automatic" for an automatic backup, and it is
    // added even when the backup is told to fail.
    Backuper::setCreateBackupForTesting(
        [backups = m_backups, fails = m_backupFails](const QString& key, bool automatic) {
            backups->append(key + (automatic ? QStringLiteral(" automatic") : QString()));
            return !*fails;
        });

    m_events.clear();
    const QList<QPair<QString, QString>> logics{
        {TransactionType::staticGetClassLogic(), QStringLiteral("TransactionType")},
        {Currency::staticGetClassLogic(), QStringLiteral("Currency")},
        {ClassType::staticGetClassLogic(), QStringLiteral("ClassType")},
        {QStringLiteral("OfxBankInfoLogic"), QStringLiteral("OfxBankInfo")},
    };
    for (const auto& [logicName, label] : logics) {
        // The label is captured as a copy of its own: a plain capture of a structured binding
        // isn't allowed in C++17, and a reference would dangle once the loop moves on.
        LogicFactory::registerLogic(logicName, [this, label = label](BaseProvider&) {
            return std::make_unique<RecordingLogic>(label, m_events);
        });
        m_registered.append(logicName);
    }
}

void ProfileRepairTest::cleanup()
{
    // The repairs are queued for the main thread; none may reach the next test.
    QTest::qWait(50);
    for (const QString& name : std::as_const(m_registered))
        LogicFactory::unregisterLogic(name);
    m_registered.clear();
    // The recording steps capture the test object and its log, so the table is withdrawn before
    // another test can open a database.
    DatabaseUpdater::setStepsForTesting(std::nullopt);
    Backuper::setCreateBackupForTesting({});
    Backuper::setRepairForTesting({});
    OpenProfile::setAccountProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_profiles.reset();
    m_documents.reset();
}

// For a key K this is ".K/database.sql" in the documents folder. It needs the key and the folder
// that init() sets up.
QString ProfileRepairTest::databasePath() const
{
    return QDir(m_documents->path()).filePath(QStringLiteral(".%1/database.sql").arg(m_key));
}

// Creates a database through the provider and then overwrites the two version fields of its
// service row directly, so makeDatabase(50, 1) leaves the tables as created but claims version 50,
// stage 1.
bool ProfileRepairTest::makeDatabase(int version, int stage)
{
    if (!DatabaseProvider::createForDatabase(m_key) || !QFileInfo::exists(databasePath()))
        return false;
    // Records the current program version as the last one that opened the profile. A test that
    // wants a program update must therefore raise the version after this call, or the two would
    // still match.
    SettingsHandler settings(QFileInfo(databasePath()).dir().filePath("SettingsData.plist"));
    settings.setLastVersionNumber(QCoreApplication::applicationVersion());
    // Creating the database may leave events and window calls of its own; the log and the hooks
    // start fresh so that only the open under test is seen.
    m_events.clear();
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    return execute(databasePath(), QStringLiteral("UPDATE service SET versionNumber = %1, "
                                                  "versionNumberNotRelativeiCloud = %2")
                                       .arg(version)
                                       .arg(stage));
}

// A step is stored under the version it upgrades from, so step 53 leads to 54. Zero for failing or
// missing selects none, as no version here is 0. A start above the current version, such as 55
// with 54 current, gives an empty table.
DatabaseUpdater::StepTable ProfileRepairTest::recordingSteps(int from, int failing, int missing)
{
    DatabaseUpdater::StepTable steps;
    for (int version = from; version <= DatabaseUpdater::currentVersion(); ++version) {
        // Version 40 is left out on purpose, as it has no step; an open from 40 must still go on
        // with step 41.
        if (version == 40 || version == missing)
            continue;
        // The event is logged before the write, so a step that fails still shows that it ran.
        steps[version] = [this, version, failing](DatabaseUpdater& updater) {
            m_events.add(QStringLiteral("step %1").arg(version));
            const QByteArray sql =
                QStringLiteral("UPDATE service SET syncCount = %1").arg(version).toUtf8();
            // The failing step writes its number first and reports failure afterwards. If its
            // write were kept, syncCount would show that number instead of the one from the step
            // before.
            return updater.execute(sql.constData()) && version != failing;
        };
    }
    return steps;
}

void ProfileRepairTest::openRunsTheDueStepsInOrder_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("steps");
    QStringList from40;
    for (int version = 41; version <= 53; ++version)
        from40.append(QStringLiteral("step %1").arg(version));
    QTest::newRow("from 40, which has no step") << 40 << from40;
    // The list starts at step 41, so dropping six entries leaves steps 47 to 53.
    QTest::newRow("from 47") << 47 << from40.mid(6);
    // The recording table still holds a step for 54 here; the empty list checks that a step for
    // the current version is not run.
    QTest::newRow("current") << 54 << QStringList();
}

void ProfileRepairTest::openRunsTheDueStepsInOrder()
{
    QFETCH(int, stored);
    QFETCH(QStringList, steps);
    // Stage 0 is stored in every row, so the check for stage 1 below shows that the open sets it
    // even when no step is due.
    QVERIFY(makeDatabase(stored, 0));
    DatabaseUpdater::setStepsForTesting(recordingSteps(stored, 0, 0));

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(m_events.events().filter(QStringLiteral("step")), steps);
    QCOMPARE(provider->systemInfo()->versionNumber(), 54);
    QCOMPARE(provider->systemInfo()->versionNumberNotRelativeiCloud(), 1);
    // Read over a second connection while the provider is still open, which shows that the new
    // version was committed and isn't only held in memory.
    QCOMPARE(firstInt(databasePath(), "SELECT versionNumber FROM service"), 54);
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void ProfileRepairTest::refusedOpenKeepsTheFileAndForgetsTheProfile_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("stage");
    // Chooses the program's own steps without missingStep; failingStep has no effect then, and no
    // step events are recorded.
    QTest::addColumn<bool>("shippedSteps");
    QTest::addColumn<int>("failingStep");
    QTest::addColumn<int>("missingStep");
    QTest::addColumn<bool>("newProgramVersion");
    QTest::addColumn<bool>("backupFails");
    // The name of the expected message text. Empty means no error alert but one offer about the
    // backup.
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("storedAfter");
    // Shows the last step whose write was kept, since each recording step stores its own number
    // there; 0 means that none was.
    QTest::addColumn<int>("syncCountAfter");
    QTest::addColumn<int>("backups");

    const QString broken = QStringLiteral("ErrorWorkDatabaseMessage");
    // Steps 50 and 51 are kept; step 52 wrote, failed, and is rolled back.
    QTest::newRow("step fails midway")
        << 50 << 1 << false << 52 << 0 << true << false << broken
        << QStringList{"step 50", "step 51", "step 52"} << 52 << 51 << 1;
    // Steps are due, so the backup is taken even though the program version is the same.
    QTest::newRow("step missing") << 50 << 1 << false << 0 << 52 << false << false << broken
                                  << QStringList() << 50 << 0 << 1;
    // An empty alert: the backup's own failure is shown instead.
    QTest::newRow("backup failed with steps due")
        << 50 << 1 << false << 0 << 0 << true << true << QString() << QStringList() << 50 << 0 << 1;
    // The program version hasn't changed, so the due steps alone are the reason for the backup,
    // and its failure still refuses the open.
    QTest::newRow("backup failed, same program version")
        << 50 << 1 << false << 0 << 0 << false << true << QString() << QStringList() << 50 << 0
        << 1;
    // Version 55 is above the current 54. The file is refused before anything else happens, so not
    // even a backup is expected.
    QTest::newRow("newer file") << 55 << 1 << false << 0 << 0 << false << false
                                << QStringLiteral("NewDatabaseVersionMessage") << QStringList()
                                << 55 << 0 << 0;
    // The shipped steps with step 31 or 50 taken out.
    QTest::newRow("shipped steps, old file")
        << 30 << 1 << true << 0 << 31 << false << false << broken << QStringList() << 30 << 0 << 1;
    // With stage 0 the file is to be refused over the missing step 50 before the stage is touched;
    // the byte comparison in the test would notice such a write.
    QTest::newRow("shipped steps, stage not set up")
        << 48 << 0 << true << 0 << 50 << false << false << broken << QStringList() << 48 << 0 << 1;
}

void ProfileRepairTest::refusedOpenKeepsTheFileAndForgetsTheProfile()
{
    QFETCH(int, stored);
    QFETCH(int, stage);
    QFETCH(bool, shippedSteps);
    QFETCH(int, failingStep);
    QFETCH(int, missingStep);
    QFETCH(bool, newProgramVersion);
    QFETCH(bool, backupFails);
    QFETCH(QString, alert);
    QFETCH(QStringList, steps);
    QFETCH(int, storedAfter);
    QFETCH(int, syncCountAfter);
    QFETCH(int, backups);

    QVERIFY(makeDatabase(stored, stage));
    if (shippedSteps) {
        DatabaseUpdater::StepTable steps = DatabaseUpdater::shippedSteps();
        // Taking out one step leaves a gap in the path from the stored version. A gap must be
        // found before the first step runs, so the file stays as it was.
        steps.erase(missingStep);
        DatabaseUpdater::setStepsForTesting(steps);
    } else {
        DatabaseUpdater::setStepsForTesting(recordingSteps(stored, failingStep, missingStep));
    }
    // Done after makeDatabase(), which stored 2.0 as the last version; raising it earlier would
    // store 2.1 and hide the update.
    if (newProgramVersion)
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    *m_backupFails = backupFails;
    // Taken before the open, after the last change the test itself makes to the file.
    const QByteArray before = contentOf(databasePath());

    QVERIFY(!DatabaseProvider::open(m_key));
    if (alert.isEmpty()) {
        QVERIFY(m_hooks->errorAlerts().isEmpty());
        QCOMPARE(m_hooks->offers().size(), 1);
        QCOMPARE(m_hooks->offers().first().title,
                 QStringLiteral("CreateBackupException. Can't write backup"));
    } else {
        QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text(alert.toUtf8().constData())});
    }
    // A refused open forgets the profile once, so the program won't try the same file again as its
    // last account.
    QCOMPARE(m_profiles->clearedCount(), 1);
    QVERIFY(!m_profiles->lastAccount());
    QCOMPARE(m_events.events().filter(QStringLiteral("step")), steps);
    QCOMPARE(m_backups->size(), backups);
    QCOMPARE(firstInt(databasePath(), "SELECT versionNumber FROM service"), storedAfter);
    QCOMPARE(firstInt(databasePath(), "SELECT syncCount FROM service"), syncCountAfter);
    // If no step ran, the file must be identical byte for byte. A row with steps can't ask for
    // this, because the steps that succeeded are kept.
    if (steps.isEmpty())
        QCOMPARE(contentOf(databasePath()), before);
    // Nothing was repaired or rebuilt.
    QCOMPARE(QDir(QFileInfo(databasePath()).path()).entryList({"*damaged*"}), QStringList());
}

// Here the file is current and only the program version changed. The backup is tried once, but
// with no step about to alter the file its failure doesn't refuse the open.
void ProfileRepairTest::failedBackupDoesNotStopAnOpenWithoutSteps()
{
    QVERIFY(makeDatabase(54, 1));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    *m_backupFails = true;

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(m_backups->size(), 1);
    // Still the old version, so the next open tries the backup again.
    QCOMPARE(provider->settingsHandler()->lastVersionNumber(), QStringLiteral("2.0"));
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void ProfileRepairTest::oldFileIsSavedBeforeItsUpgrade_data()
{
    QTest::addColumn<bool>("firstVersion");
    QTest::addColumn<bool>("backupFails");
    // The version each backup found in the file, or -1 for none taken.
    QTest::addColumn<QList<int>>("backups");
    QTest::addColumn<int>("storedAfter");

    // The 1 in the list is the version read from the file during the backup, which shows that the
    // backup came before the first step. The program version is the same, so the age of the file
    // is what asks for it.
    QTest::newRow("first version, program unchanged") << true << false << QList<int>{1} << 54;
    // The stored version stays 1, because a failed backup must keep every step from running.
    QTest::newRow("first version, backup fails") << true << true << QList<int>{1} << 1;
    QTest::newRow("current file, program unchanged") << false << false << QList<int>() << 54;
}

void ProfileRepairTest::oldFileIsSavedBeforeItsUpgrade()
{
    QFETCH(bool, firstVersion);
    QFETCH(bool, backupFails);
    QFETCH(QList<int>, backups);
    QFETCH(int, storedAfter);
    // Needed for the first-version rows as well: it creates the folder and the settings with the
    // current program version, and only the database file is then replaced.
    QVERIFY(makeDatabase(54, 1));
    if (firstVersion) {
        // A file of the first version copied into the folder by hand.
        QVERIFY(QFile::remove(databasePath()));
        QFile script(QStringLiteral(":/fixtures/version1.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        sqlite3* db = nullptr;
        // Creates the file, as the created one has just been removed; the script then fills it
        // with the old tables.
        QCOMPARE(sqlite3_open(databasePath().toUtf8().constData(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, script.readAll().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
    }
    // Gives the upgrade a fixed source of default categories with a single entry.
    defaultcategories::setSource([] {
        return std::vector<DefaultCategory>{{QStringLiteral("KEY"), QStringLiteral("Name"), {}}};
    });
    const QString path = databasePath();
    auto found = std::make_shared<QList<int>>();
    // Replaces the callback from init(), so m_backups and m_backupFails play no part in this test.
    // The path is captured by value, and the version is read at the moment of the backup.
    Backuper::setCreateBackupForTesting([found, path, backupFails](const QString&, bool automatic) {
        if (automatic)
            found->append(firstInt(path, "SELECT versionNumber FROM service"));
        return !backupFails;
    });
    const QByteArray before = contentOf(path);

    const std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    // Taken out right after the open and before the first check, because a failing check leaves
    // the function at once and cleanup() doesn't reset this source.
    defaultcategories::setSource({});

    QCOMPARE(*found, backups);
    QCOMPARE(firstInt(path, "SELECT versionNumber FROM service"), storedAfter);
    // The open succeeds exactly when the backup does; in the row without a backup the flag is
    // false as well.
    QCOMPARE(provider != nullptr, !backupFails);
    if (backupFails) {
        QCOMPARE(contentOf(path), before);
        QVERIFY(m_hooks->errorAlerts().isEmpty());
        QCOMPARE(m_hooks->offers().size(), 1);
        QCOMPARE(m_hooks->offers().first().title,
                 QStringLiteral("CreateBackupException. Can't write backup"));
        QCOMPARE(m_profiles->clearedCount(), 1);
        QVERIFY(!m_profiles->lastAccount());
    } else {
        QVERIFY(m_hooks->errorAlerts().isEmpty());
        QVERIFY(m_hooks->offers().isEmpty());
    }
}

// The first row has no further change: with every table in its current form the lost version can
// only be 54. The second drops one column, so the version can no longer be told from the tables.
void ProfileRepairTest::databaseWithoutServiceRowGetsItBackWhenItsTablesAreCurrent_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("opens");

    QTest::newRow("tables current") << QString() << true;
    // A table of an older form leaves the version the row must name unknown.
    QTest::newRow("a table of an older form")
        << QStringLiteral("ALTER TABLE payee DROP COLUMN email") << false;
}

void ProfileRepairTest::databaseWithoutServiceRowGetsItBackWhenItsTablesAreCurrent()
{
    QFETCH(QString, change);
    QFETCH(bool, opens);

    QVERIFY(makeDatabase(54, 1));
    // Removes the only record of the file's version while the rest of the data stays.
    QVERIFY(execute(databasePath(), QStringLiteral("DELETE FROM service")));
    if (!change.isEmpty())
        QVERIFY(execute(databasePath(), change));

    QCOMPARE(DatabaseProvider::open(m_key) != nullptr, opens);
    // Either the row is back with version 54, or the table is still empty and firstInt() gives -1,
    // so a refused open must not have written a guess.
    QCOMPARE(firstInt(databasePath(), "SELECT versionNumber FROM service"), opens ? 54 : -1);
    // A missing row isn't treated as damage: no file is set aside.
    QCOMPARE(QDir(QFileInfo(databasePath()).path()).entryList({"*damaged*"}), QStringList());
}

// Follows damage from the step that meets it, through the queued repair, to a second open that
// completes the upgrade.
void ProfileRepairTest::damageMetByAStepIsRepairedAfterTheOpen()
{
    // Version 53 makes step 53 the only one due, so a table with this single entry is complete.
    QVERIFY(makeDatabase(53, 1));
    DatabaseUpdater::StepTable steps;
    // The schema the connection reads back is broken, so the next prepare meets the damage.
    steps[53] = [](DatabaseUpdater& updater) {
        sqlite3* db = updater.provider()->database();
        // The edited schema text is cut off after its bracket and can't be parsed. RESET ends the
        // writable mode and drops the schema held in memory, which forces the next prepare to read
        // the broken text.
        sqlite3_exec(db,
                     "PRAGMA writable_schema = ON;"
                     "UPDATE sqlite_master SET sql = 'CREATE TABLE payee(' WHERE name = 'payee';"
                     "PRAGMA writable_schema = RESET;",
                     nullptr, nullptr, nullptr);
        Statement statement = updater.prepareStatement("SELECT * FROM `service`");
        // The statement is empty after the failed prepare, so the step reports failure by itself.
        return static_cast<bool>(statement);
    };
    DatabaseUpdater::setStepsForTesting(steps);

    QVERIFY(!DatabaseProvider::open(m_key));
    // Nothing of the repair runs inside the open, only its check under the checking window; only
    // the upgrade's own backup was taken.
    const QString automatic = m_key + QStringLiteral(" automatic");
    QCOMPARE(*m_backups, QStringList{automatic});
    QCOMPARE(m_hooks->calls(), QStringList({QStringLiteral("wait 18"), QStringLiteral("hide")}));
    // The step's edit was undone with the step. If the broken schema had stayed in the file, this
    // query couldn't be prepared and would give -1.
    QCOMPARE(firstInt(databasePath(), "SELECT versionNumber FROM service"), 53);

    // The repair is queued for the main thread, so it only runs while this wait keeps the event
    // loop going. The account reload marks its end.
    QTRY_VERIFY_WITH_TIMEOUT(m_hooks->calls().contains(QStringLiteral("reload account")), 60000);
    // The second entry is the repair's own backup, taken after the one for the upgrade.
    QCOMPARE(*m_backups, QStringList({automatic, automatic}));
    QCOMPARE(m_hooks->waitWindowTypes().last(), 17);
    QCOMPARE(m_hooks->waitWindowTypes().count(17), 1);
    QVERIFY(!m_hooks->isWaitWindowShown());
    // Unlike the refused opens above, the profile is kept, because it is to be loaded again after
    // the repair.
    QCOMPARE(m_profiles->clearedCount(), 0);
    const QStringList aside =
        QDir(QFileInfo(databasePath()).path()).entryList({"database.sql.damaged-*"});
    // The damaged file is moved aside under a new name, and only once.
    QCOMPARE(aside.size(), 1);

    // The repaired file is still at version 53, so this open has a step to run; a harmless one
    // lets it reach 54.
    steps[53] = [](DatabaseUpdater&) { return true; };
    DatabaseUpdater::setStepsForTesting(steps);
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(provider->systemInfo()->versionNumber(), 54);
}

void ProfileRepairTest::damageMetLaterIsRepairedOnceBehindTheWaitWindow_data()
{
    QTest::addColumn<bool>("repaired");
    QTest::newRow("repaired") << true;
    QTest::newRow("not repaired") << false;
}

void ProfileRepairTest::damageMetLaterIsRepairedOnceBehindTheWaitWindow()
{
    QFETCH(bool, repaired);
    auto repairs = std::make_shared<QStringList>();
    // Stands in for the repair itself: it notes the path and gives the row's answer, so the test
    // sees only what happens around a repair.
    Backuper::setRepairForTesting([repairs, repaired](const QString& path) {
        repairs->append(path);
        return repaired;
    });
    // No file was prepared, so this open also creates the database.
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    // What the open itself showed (its check under the checking window) is not the repair's.
    const qsizetype opened = m_hooks->calls().size();
    const auto repairCalls = [this, opened] { return m_hooks->calls().mid(opened); };

    // Asked twice in a row, as when two statements meet the same damage. The single path expected
    // below shows that the second request starts no second repair.
    provider->repearedDatabase();
    provider->repearedDatabase();
    // The connection is closed at once, before the queued repair gets a chance to run.
    QVERIFY(!provider->isOpen());
    // The list is searched for a whole entry, so the earlier "disable hide" doesn't end the wait;
    // only the last call, "hide", does.
    QTRY_VERIFY_WITH_TIMEOUT(repairCalls().contains(QStringLiteral("hide")), 60000);
    // Leaves time for a second repair to show up if one had been queued.
    QTest::qWait(50);

    QCOMPARE(*repairs, QStringList{databasePath()});
    QCOMPARE(*m_backups, QStringList{m_key + QStringLiteral(" automatic")});
    QStringList expected{"disable hide", "wait 17"};
    if (!repaired)
        expected << "error: " + Strings::text("CantRepearedDatabaseMessage");
    expected << "restore backup"
             << "enable hide"
             << "hide";
    QCOMPARE(repairCalls(), expected);
    QVERIFY(!m_hooks->isWaitWindowShown());
    // After a failed repair the profile is forgotten and the list reloaded, once each; after a
    // successful one neither happens.
    QCOMPARE(m_profiles->clearedCount(), repaired ? 0 : 1);
    QCOMPARE(m_profiles->reloadedCount(), repaired ? 0 : 1);
}

// Exchanges the database file under a closed provider and reopens it. Everything read from the old
// file must be gone, while a settings change that wasn't written yet must survive.
void ProfileRepairTest::reopenAfterASwappedFileStartsAfresh()
{
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    const std::shared_ptr<SettingsHandler> oldSettings = provider->settingsHandler();
    // Put into the provider's object store only to see that the reopen empties it.
    provider->setObject(std::make_shared<Currency>(), QStringLiteral("K"));
    // A choice still waiting for its write (held here, so only the reopen can write it).
    const BaseSettingsHandler::WriteHold hold(oldSettings.get());
    oldSettings->setQifAccountType(3);

    const QString swapped = m_documents->filePath(QStringLiteral("swapped.sql"));
    QVERIFY(QFile::copy(databasePath(), swapped));
    // Both values differ from the old file: syncCount 7 shows which file was read, and stage 0
    // shows that the reopen sets the stage up again.
    QVERIFY(execute(swapped, QStringLiteral("UPDATE service SET syncCount = 7, "
                                            "versionNumberNotRelativeiCloud = 0")));
    // The connection must be closed before its file is replaced, and the old file must be removed
    // first because QFile::rename doesn't overwrite an existing one.
    provider->closeDatabase();
    QVERIFY(QFile::remove(databasePath()));
    QVERIFY(QFile::rename(swapped, databasePath()));
    // Drops what the first open logged, so the list below holds the reopen's calls alone.
    m_events.clear();

    QVERIFY(provider->reopenDatabase());
    QVERIFY(provider->settingsHandler());
    QVERIFY(provider->settingsHandler() != oldSettings);
    // The handler is a new one, so it can only know the 3 if the pending choice was written before
    // the settings were read again.
    QCOMPARE(provider->settingsHandler()->qifAccountType(), 3);
    QCOMPARE(provider->systemInfo()->syncCount(), 7);
    QCOMPARE(firstInt(databasePath(), "SELECT versionNumberNotRelativeiCloud FROM service"), 1);
    QVERIFY(!provider->getObject(QStringLiteral("K")));

    // Every logic forgets its lists before any tells its observers to reload.
    const QStringList logics{"ClassType", "Currency", "TransactionType"};
    QStringList expected;
    for (const QString& logic : logics)
        expected << logic + " clear";
    for (const QString& logic : logics)
        expected << logic + " perform";
    // The bank presets are refreshed afterwards, on the loading queue.
    expected << "OfxBankInfo update";
    // The bank presets are refreshed on another queue; without this wait the last event might
    // still be missing from the log.
    QVERIFY(test::waitForIdle(provider->q_loadData()));
    QCOMPARE(m_events.events(), expected);
    QCOMPARE(provider->settingsHandler()->lastUpdateBankInfoAppVersion(), QStringLiteral("2.0"));
    QVERIFY(provider->settingsHandler()->flush());
    QVERIFY(QFileInfo::exists(QFileInfo(databasePath()).dir().filePath("SettingsData.plist")));
}

// Starts a QCoreApplication without a GUI, which supplies the event loop the queued repairs need.
// The moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ProfileRepairTest)
#include "tst_profilerepair.moc"
