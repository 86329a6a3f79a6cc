/*
 * Exercises DatabaseUpdater, which brings a profile database from its stored version to the
 * current one step by step. Each test changes a copy of the template through a raw connection,
 * opens it with a provider, runs the updater, closes the provider and looks at the file again. The
 * real steps are mostly replaced by recording ones. These leave two traces: an entry in a list in
 * memory, which survives a rollback, and a row in keyWords, which does not. Comparing the two
 * shows which steps ran and which were kept.
 */
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "schema/DatabaseUpdater.h"
#include "schema/SystemInfo.h"
#include "storage/SqliteFunctions.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

using namespace dorvask;

namespace {

// Steps starting below this version see the stage as it was stored; from this version on the
// runner must have set it up first.
const int kStageCheckVersion = DatabaseUpdater::kStageCheckBeforeVersion;

// A connection of the test's own, beside the provider's.
class RawConnection
{
public:
    // Opens an existing file only and leaves the result unchecked; a failed open shows when exec()
    // returns false or a query yields no usable value. The tests often use a temporary object,
    // whose connection closes at the end of the statement, before the provider opens the file.
    explicit RawConnection(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawConnection() { sqlite3_close_v2(m_database); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Runs all statements in the text and reports only success; the message is dropped, so callers
    // wrap this in QVERIFY.
    bool exec(const QByteArray& sql)
    {
        return sqlite3_exec(m_database, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of every row as text.
    QStringList column(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        QStringList values;
        // As a single value in angle brackets, the error makes the caller's list comparison fail
        // with the reason in view.
        if (sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(m_database)))};
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.append(sqliteColumnString(statement, 0, m_database));
        sqlite3_finalize(statement);
        return values;
    }
    // Returns -1 when there is no row. A statement that fails to compile ends the same way: the
    // handle stays null, stepping it is an error rather than a row, and finalizing null does
    // nothing. A NULL value reads as 0.
    qint64 firstInt64(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr);
        const qint64 value =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_database = nullptr;
};

// What one step saw as it started. recordingStep() fills it by position, so the order of the
// fields must stay as it is.
struct StepRun
{
    int from = 0;
    // What the step found in the service row when it began.
    int storedVersion = 0;
    // The value of versionNumberNotRelativeiCloud when the step began.
    int stage = 0;
};

using StepRuns = std::shared_ptr<QList<StepRun>>;

// Each step notes what it found and leaves a keyword row named after itself, so the rows show
// which steps' work was kept.
DatabaseUpdater::Step recordingStep(int from, const StepRuns& runs)
{
    // The list is captured as a shared pointer by value, so it stays alive as long as any step
    // table holding the step does, even after init() has given the next test a new list.
    return [from, runs](DatabaseUpdater& updater) {
        // The note is made before the insert and outside the database, so a step whose work is
        // rolled back still appears in the list.
        runs->append({from, updater.version(), updater.versionNumberNotRelativeiCloud()});
        // The word is the primary key of keyWords, so running the same step twice makes the second
        // insert fail and the step answer false.
        return updater.execute(QStringLiteral("INSERT INTO keyWords VALUES ('step', 'from %1')")
                                   .arg(from)
                                   .toUtf8()
                                   .constData());
    };
}

DatabaseUpdater::StepTable recordingSteps(const StepRuns& runs)
{
    DatabaseUpdater::StepTable steps;
    // The loop includes the current version itself. No step may run from there, and a runner that
    // went one too far would leave an entry that the tests notice.
    for (int from = 1; from <= DatabaseUpdater::currentVersion(); ++from) {
        // Version 40 gets no step, and the chain is expected to pass it by raising the version
        // alone.
        if (from != 40)
            steps[from] = recordingStep(from, runs);
    }
    return steps;
}

// Gives the keyWords rows the listed steps should have left, in the wording recordingStep()
// writes.
QStringList stepRows(const QList<int>& steps)
{
    QStringList rows;
    for (int from : steps)
        rows.append(QStringLiteral("from %1").arg(from));
    return rows;
}

// Both ends are included and one value can be left out: range(1, 53, 40) gives 52 values. The
// default of 0 lies below every range used here and so removes nothing.
QList<int> range(int first, int last, int without = 0)
{
    QList<int> values;
    for (int value = first; value <= last; ++value) {
        if (value != without)
            values.append(value);
    }
    return values;
}

QList<int> froms(const QList<StepRun>& runs)
{
    QList<int> values;
    for (const StepRun& run : runs)
        values.append(run.from);
    return values;
}

// Keeps "could not tell" apart from "no". The first test asks whether there is an answer at all,
// the second what it is.
QString probed(std::optional<bool> answer)
{
    if (!answer)
        return QStringLiteral("unknown");
    return *answer ? QStringLiteral("yes") : QStringLiteral("no");
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The step table is set on the DatabaseUpdater class and not on an object, so init() installs it
// and cleanup() removes it around each test and data row.
class DatabaseUpdaterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chainRunsEveryDueStepEachWithItsVersion_data();
    void chainRunsEveryDueStepEachWithItsVersion();
    void failedStepLeavesNothingOfItselfAndStopsTheChain_data();
    void failedStepLeavesNothingOfItselfAndStopsTheChain();
    void damageMetByAStepStopsAtOnceWithoutWritingTheVersion();
    void repairStageIsSetUpWithoutAnyStep_data();
    void repairStageIsSetUpWithoutAnyStep();
    void emptyServiceGivesNoRecordAndWritesNothing();
    void missingStepLeavesTheFileUntouched_data();
    void missingStepLeavesTheFileUntouched();

    void probesAnswerUnknownWhileAnotherConnectionHoldsTheLock();
    void serviceRowKeepsItsFields_data();
    void serviceRowKeepsItsFields();

    void templateHoldsExactlyTheLookupIndexes();
    void lookupIndexesComeBackOnTheNextOpen_data();
    void lookupIndexesComeBackOnTheNextOpen();

private:
    // Needs m_documents, so it can be called only between init() and cleanup().
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }
    std::unique_ptr<test::FileProvider> openProvider();

    std::unique_ptr<test::TestDocuments> m_documents;
    // Shared with the steps installed by init(), which append to it while the updater runs.
    StepRuns m_runs;
};

// Runs once, ahead of the first init(), and so before any test opens a database.
void DatabaseUpdaterTest::initTestCase()
{
    BaseProvider::tuneSqlite();
}

void DatabaseUpdaterTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    QVERIFY(QFile::copy(QStringLiteral(":/templates/database.sql"), databaseFile()));
    // The copy inherits the read-only permissions of the resource, and both the raw connection and
    // the provider need to write.
    QVERIFY(
        QFile::setPermissions(databaseFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    m_runs = std::make_shared<QList<StepRun>>();
    // Has to come before the updater runs. Tests that need a failing, damaging or missing step
    // install a table of their own over this one.
    DatabaseUpdater::setStepsForTesting(recordingSteps(m_runs));
}

void DatabaseUpdaterTest::cleanup()
{
    DatabaseUpdater::setStepsForTesting(std::nullopt);
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

// Returns null if the database cannot be initialized; each caller checks this before it builds an
// updater on the pointer.
std::unique_ptr<test::FileProvider> DatabaseUpdaterTest::openProvider()
{
    auto provider = std::make_unique<test::FileProvider>(databaseFile());
    if (!provider->initializeDatabase())
        return nullptr;
    return provider;
}

void DatabaseUpdaterTest::chainRunsEveryDueStepEachWithItsVersion_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("finalVersion");

    // Step 53 is the last, as it leads to version 54.
    QTest::newRow("from 1, no step at 40") << 1 << 0 << range(1, 53, 40) << 54;
    // Nothing is recorded for 40, yet step 41 must find 41 stored.
    QTest::newRow("from 40 the version moves on alone") << 40 << 1 << range(41, 53) << 54;
    // Step 47 still sees stage 0, while 48 and later see 1.
    QTest::newRow("from 47 the stage is set up before 48") << 47 << 0 << range(47, 53) << 54;
    QTest::newRow("current") << 54 << 1 << QList<int>() << 54;
    // A file from a newer program is no failure for the runner: it returns the record with version
    // 55 and changes nothing.
    QTest::newRow("newer: answered, left to the opener") << 55 << 1 << QList<int>() << 55;
}

void DatabaseUpdaterTest::chainRunsEveryDueStepEachWithItsVersion()
{
    QFETCH(int, stored);
    QFETCH(int, stage);
    QFETCH(QList<int>, steps);
    QFETCH(int, finalVersion);
    QVERIFY(RawConnection(databaseFile())
                .exec(QStringLiteral("UPDATE service SET versionNumber = %1, "
                                     "versionNumberNotRelativeiCloud = %2")
                          .arg(stored)
                          .arg(stage)
                          .toUtf8()));
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());
    // Asked before the run, while the steps are still to come. It has to agree with what the chain
    // then does, including for version 40, which has no step itself.
    QCOMPARE(updater.hasStepsDue(), !steps.isEmpty());

    const std::shared_ptr<SystemInfo> info = updater.checkDatabaseVersion();

    QVERIFY(info);
    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::None);
    QCOMPARE(info->versionNumber(), finalVersion);
    QCOMPARE(info->versionNumberNotRelativeiCloud(), 1);
    QCOMPARE(froms(*m_runs), steps);
    // Reading through a const reference keeps Qt from detaching, that is copying, the shared list
    // just to loop over it.
    for (const StepRun& run : std::as_const(*m_runs)) {
        // The version before each step was written with the step before it.
        QCOMPARE(run.storedVersion, run.from);
        // With a stored stage of 0, every run below the limit must have seen 0 and every later one
        // 1; with a stored 1 both cases expect 1.
        QCOMPARE(run.stage, run.from < kStageCheckVersion ? stage : 1);
    }
    // The provider's connection is closed first, so the raw connection reads only what was
    // committed to the file.
    provider.reset();
    RawConnection raw(databaseFile());
    // Rowid order is the order of insertion, so this checks the sequence of the steps as well as
    // their number.
    QCOMPARE(raw.column("SELECT keyWord FROM keyWords ORDER BY rowid"), stepRows(steps));
    QCOMPARE(raw.firstInt64("SELECT versionNumber FROM service"), finalVersion);
}

void DatabaseUpdaterTest::failedStepLeavesNothingOfItselfAndStopsTheChain_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("step answers false") << false;
    QTest::newRow("step throws") << true;
}

// A step may fail by answering false or by throwing. Both must roll back its own work, keep that
// of the steps before it and run none after it.
void DatabaseUpdaterTest::failedStepLeavesNothingOfItselfAndStopsTheChain()
{
    QFETCH(bool, throws);
    QVERIFY(RawConnection(databaseFile()).exec("UPDATE service SET versionNumber = 45"));
    DatabaseUpdater::StepTable steps = recordingSteps(m_runs);
    // The step first does its insert, so there is something to undo, and only then fails in the
    // way the data row asks for.
    steps[50] = [this, throws](DatabaseUpdater& updater) -> bool {
        if (recordingStep(50, m_runs)(updater) && throws)
            throw std::runtime_error("step broke");
        return false;
    };
    DatabaseUpdater::setStepsForTesting(steps);
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());
    // Created just before the call, so the capture covers what the updater logs during its run.
    ScopedLogCapture log;

    QVERIFY(!updater.checkDatabaseVersion());

    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::StepFailed);
    // Step 50 is in the list because it began, but its row is missing from the file below, which
    // holds only 45 to 49.
    QCOMPARE(froms(*m_runs), range(45, 50));
    // The log line is required when the step throws and forbidden when it merely answers false.
    QCOMPARE(log.contains(QStringLiteral("CRASH updateDatabaseFromVersion_50 step broke")), throws);
    provider.reset();
    RawConnection raw(databaseFile());
    QCOMPARE(raw.column("SELECT keyWord FROM keyWords ORDER BY rowid"), stepRows(range(45, 49)));
    // The 50 was written together with step 49; the failed step must not have moved it to 51.
    QCOMPARE(raw.firstInt64("SELECT versionNumber FROM service"), 50);
}

void DatabaseUpdaterTest::damageMetByAStepStopsAtOnceWithoutWritingTheVersion()
{
    QVERIFY(RawConnection(databaseFile()).exec("UPDATE service SET versionNumber = 50"));
    // Starts as true, so the check further down also fails if the step never gets as far as its
    // prepare.
    bool preparedAfterDamage = true;
    DatabaseUpdater::StepTable steps = recordingSteps(m_runs);
    // The step garbles a table's entry in the catalogue; the next statement it prepares has to
    // read the catalogue again and finds it damaged.
    steps[51] = [&](DatabaseUpdater& updater) {
        // Step 51 does its normal insert first, so that the test can see this work thrown away
        // with the damage. The lambda refers to local variables and may run only while this
        // function is active; cleanup() drops the table afterwards.
        if (!recordingStep(51, m_runs)(updater))
            return false;
        // RESET makes the connection read the catalogue again at its next prepare.
        if (!updater.execute("PRAGMA writable_schema = ON") ||
            !updater.execute("UPDATE sqlite_master SET sql = 'CREATE TABLE payee(' "
                             "WHERE name = 'payee'") ||
            !updater.execute("PRAGMA writable_schema = RESET"))
            return false;
        // The step answers true although this prepare failed. The runner therefore has to notice
        // the damage by itself and may not rely on the step's answer.
        preparedAfterDamage = static_cast<bool>(updater.prepareStatement("SELECT 1 FROM service"));
        // A step that does not look at its statements goes on as if nothing happened.
        return true;
    };
    DatabaseUpdater::setStepsForTesting(steps);
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());

    QVERIFY(!updater.checkDatabaseVersion());

    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::Corrupt);
    QVERIFY(updater.isCorrupt());
    QVERIFY(!preparedAfterDamage);
    // Step 51 ran but 52 did not, although 51 reported success.
    QCOMPARE(froms(*m_runs), QList<int>({50, 51}));
    // The repair is the opener's to start, after the open; the runner starts none.
    QCoreApplication::processEvents();
    QCOMPARE(provider->repairs->load(), 0);
    provider.reset();
    RawConnection raw(databaseFile());
    // The rollback takes back the row of step 51 and the garbled catalogue entry with it, so the
    // raw connection can read the file. The version stays at 51, as written with step 50.
    QCOMPARE(raw.column("SELECT keyWord FROM keyWords ORDER BY rowid"), stepRows({50}));
    QCOMPARE(raw.firstInt64("SELECT versionNumber FROM service"), 51);
}

// All rows leave the template's version 54 alone, so no step is due and only the stage handling is
// at work. Stage 0 or a missing column must become 1, while a 2 already stored has to stay.
void DatabaseUpdaterTest::repairStageIsSetUpWithoutAnyStep_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("writes");

    QTest::newRow("column missing")
        << QByteArray("ALTER TABLE service DROP COLUMN versionNumberNotRelativeiCloud") << 1
        << true;
    QTest::newRow("not set up") << QByteArray(
                                       "UPDATE service SET versionNumberNotRelativeiCloud = 0")
                                << 1 << true;
    QTest::newRow("repairs under way")
        << QByteArray("UPDATE service SET versionNumberNotRelativeiCloud = 2") << 2 << false;
}

void DatabaseUpdaterTest::repairStageIsSetUpWithoutAnyStep()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, stage);
    QFETCH(bool, writes);
    QVERIFY(RawConnection(databaseFile()).exec(setup));
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());

    const std::shared_ptr<SystemInfo> info = updater.checkDatabaseVersion();

    QVERIFY(info);
    QCOMPARE(info->versionNumber(), 54);
    QCOMPARE(info->versionNumberNotRelativeiCloud(), stage);
    QVERIFY(m_runs->isEmpty());
    // Counts rows changed over the provider's connection since it was opened, so the setup done
    // through the raw connection is not included. It has to be read before the provider goes.
    QCOMPARE(sqlite3_total_changes(provider->database()) > 0, writes);
    provider.reset();
    RawConnection raw(databaseFile());
    // The default sits in the table's declaration, not in the row. This shows that a column added
    // again is declared with the template's default of 1 and not merely filled with that value.
    QCOMPARE(raw.column("SELECT dflt_value FROM pragma_table_info('service') "
                        "WHERE name = 'versionNumberNotRelativeiCloud'"),
             QStringList{QStringLiteral("1")});
}

void DatabaseUpdaterTest::emptyServiceGivesNoRecordAndWritesNothing()
{
    QVERIFY(RawConnection(databaseFile()).exec("DELETE FROM service"));
    // Taken after the delete was committed and its connection closed, so it is the state the
    // updater finds.
    const QByteArray before = fileBytes(databaseFile());
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());

    QVERIFY(!updater.checkDatabaseVersion());

    // A missing row has its own failure value, so it is not confused with a step that failed or a
    // probe that got no answer.
    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::NoServiceRow);
    QVERIFY(m_runs->isEmpty());
    provider.reset();
    QCOMPARE(fileBytes(databaseFile()), before);
}

void DatabaseUpdaterTest::missingStepLeavesTheFileUntouched_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("stage");
    // The shipped steps with this one taken out.
    QTest::addColumn<int>("erased");
    // Step 30 is there and could run, but the gap at 31 has to be found before anything is
    // written.
    QTest::newRow("old generation") << 30 << 1 << 31;
    // Here the stage would also need setting up; the gap at 50 must prevent that write too.
    QTest::newRow("new generation, stage not set up") << 48 << 0 << 50;
}

// The runner has to look over the whole way to the current version before it begins. If it stopped
// only on reaching the gap, the earlier steps would already have changed the file, which the byte
// comparison at the end would show.
void DatabaseUpdaterTest::missingStepLeavesTheFileUntouched()
{
    QFETCH(int, stored);
    QFETCH(int, stage);
    QFETCH(int, erased);
    // Works on the regular steps, not the recording ones, so init()'s table is replaced entirely.
    DatabaseUpdater::StepTable steps = DatabaseUpdater::shippedSteps();
    steps.erase(erased);
    DatabaseUpdater::setStepsForTesting(steps);
    QVERIFY(RawConnection(databaseFile())
                .exec(QStringLiteral("UPDATE service SET versionNumber = %1, "
                                     "versionNumberNotRelativeiCloud = %2")
                          .arg(stored)
                          .arg(stage)
                          .toUtf8()));
    const QByteArray before = fileBytes(databaseFile());
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());

    QVERIFY(!updater.checkDatabaseVersion());

    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::StepMissing);
    provider.reset();
    QCOMPARE(fileBytes(databaseFile()), before);
}

void DatabaseUpdaterTest::probesAnswerUnknownWhileAnotherConnectionHoldsTheLock()
{
    auto provider = openProvider();
    QVERIFY(provider);
    // A short wait keeps the locked probes below from holding up the test.
    provider->setBusyTimeout(20);
    DatabaseUpdater updater(provider.get());
    // The same probes are asked first without a lock, to show that they can answer both yes and
    // no.
    QCOMPARE(probed(updater.existTable(QStringLiteral("service"))), QStringLiteral("yes"));
    QCOMPARE(probed(updater.existTable(QStringLiteral("cashFlow"))), QStringLiteral("no"));
    QCOMPARE(probed(updater.existColumn(QStringLiteral("versionName"), QStringLiteral("service"))),
             QStringLiteral("yes"));
    QCOMPARE(
        probed(updater.existColumn(QStringLiteral("showInformation"), QStringLiteral("service"))),
        QStringLiteral("no"));

    RawConnection other(databaseFile());
    // The exclusive transaction keeps the provider's connection from reading, so the catalogue
    // cannot be looked at.
    QVERIFY(other.exec("BEGIN EXCLUSIVE"));
    QCOMPARE(probed(updater.existTable(QStringLiteral("service"))), QStringLiteral("unknown"));
    // This table really is absent, but under the lock the answer must still be "unknown": taking a
    // failed look for a "no" could make a step create or change something on a wrong assumption.
    QCOMPARE(probed(updater.existTable(QStringLiteral("cashFlow"))), QStringLiteral("unknown"));
    QCOMPARE(probed(updater.existColumn(QStringLiteral("versionName"), QStringLiteral("service"))),
             QStringLiteral("unknown"));
    QVERIFY(!updater.checkDatabaseVersion());
    // The whole check gives up in the same way and does not go on with a guess.
    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::ProbeFailed);
    QVERIFY(other.exec("ROLLBACK"));
}

void DatabaseUpdaterTest::serviceRowKeepsItsFields_data()
{
    QTest::addColumn<QDateTime>("currencyUpdate");
    QTest::addColumn<qint64>("storedSeconds");
    QTest::newRow("no date") << QDateTime() << qint64(0);
    // The value is above 2147483647, the largest signed 32-bit number, so storing or reading the
    // seconds through a 32-bit integer would lose the date.
    QTest::newRow("after 2038") << QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC)
                                << qint64(2208988800);
}

void DatabaseUpdaterTest::serviceRowKeepsItsFields()
{
    QFETCH(QDateTime, currencyUpdate);
    QFETCH(qint64, storedSeconds);
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());
    // The values set below differ from the template's row, for example notifications off where the
    // default is 1, so a field that was not written or not read back shows. The version stays at
    // 54.
    SystemInfo written;
    written.setVersionNumber(54);
    written.setCurrencyUpdate(currencyUpdate);
    written.setSyncCount(123456);
    written.setAutoUpdateCurrency(true);
    written.setVersionNumberNotRelativeiCloud(3);
    written.setShowLocalNotifications(false);
    written.setNotifiedSettings(2);

    QVERIFY(updater.updateSystemInfo(written));
    const std::shared_ptr<SystemInfo> read = updater.getSystemInfo();

    QVERIFY(read);
    QCOMPARE(read->versionNumber(), 54);
    QCOMPARE(read->currencyUpdate().isValid(), currencyUpdate.isValid());
    // An invalid date has no seconds to compare; its stored form, 0, is checked in the file at the
    // end.
    if (currencyUpdate.isValid())
        QCOMPARE(read->currencyUpdate().toSecsSinceEpoch(), storedSeconds);
    QCOMPARE(read->syncCount(), 123456);
    QVERIFY(read->autoUpdateCurrency());
    QCOMPARE(read->versionNumberNotRelativeiCloud(), 3);
    QVERIFY(!read->showLocalNotifications());
    QCOMPARE(read->notifiedSettings(), 2);
    provider.reset();
    // The column holds a floating-point number, which SQLite converts to an integer on this read.
    // Whole seconds of this size are exact in a double.
    QCOMPARE(RawConnection(databaseFile()).firstInt64("SELECT currencyUpdate FROM service"),
             storedSeconds);
}

// Automatic indexes have no SQL text in the catalogue, so the condition on sql leaves just those
// created by name.
void DatabaseUpdaterTest::templateHoldsExactlyTheLookupIndexes()
{
    QStringList listed;
    for (const auto& index : DatabaseUpdater::lookupIndexes())
        listed.append(QLatin1String(index.name));
    // Qt sorts by code unit and SQLite by byte; for plain ASCII names the two orders agree, which
    // the list comparison depends on.
    listed.sort();

    // An index only one side knows would make new and upgraded files differ.
    QCOMPARE(RawConnection(databaseFile())
                 .column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                         "ORDER BY name"),
             listed);
}

void DatabaseUpdaterTest::lookupIndexesComeBackOnTheNextOpen_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("droppedFrom");
    QTest::addColumn<bool>("added");
    QTest::addColumn<bool>("olderIndexes");
    // An empty name means that the indexes of every table are dropped; otherwise only those of the
    // named table are.
    const QString all;
    QTest::newRow("latest version") << 54 << all << true << false;
    QTest::newRow("reaches the latest through the steps") << 47 << all << true << false;
    // With version 55 the runner must not add indexes to a file it does not know, so none are
    // expected afterwards.
    QTest::newRow("newer: left to the opener") << 55 << all << false << false;
    QTest::newRow("older indexes give way") << 54 << all << true << true;
    // Files of the release before the statement indexes have every index of the transactions.
    QTest::newRow("statement indexes alone missing")
        << 54 << QStringLiteral("ofx") << true << false;
    QTest::newRow("transaction indexes alone missing")
        << 54 << QStringLiteral("transactions") << true << false;
}

// Drops indexes from the copy, opens it once and expects the template's set again, no more and no
// less. Row 47 shows that this also happens after a chain of steps.
void DatabaseUpdaterTest::lookupIndexesComeBackOnTheNextOpen()
{
    QFETCH(int, stored);
    QFETCH(QString, droppedFrom);
    QFETCH(bool, added);
    QFETCH(bool, olderIndexes);
    // Name and columns in order, so an index on other columns under the same name shows.
    const char* const kIndexes =
        "SELECT m.name || ':' || (SELECT group_concat(name) FROM (SELECT name FROM "
        "pragma_index_info(m.name) ORDER BY seqno)) FROM sqlite_master m WHERE m.type = 'index' "
        "AND m.sql IS NOT NULL ORDER BY m.name";
    // Read before anything is dropped, as the expected result. An entry has the form
    // "transactionsByCashFlow:cashFlowPrimaryKey,transactionTypePrimaryKey", so the column order
    // counts too.
    QStringList templateIndexes;
    {
        // The enclosing block closes this connection before the provider opens the file.
        RawConnection raw(databaseFile());
        templateIndexes = raw.column(kIndexes);
        QCOMPARE(templateIndexes.size(), qsizetype(DatabaseUpdater::lookupIndexes().size()));
        int dropped = 0;
        for (const auto& index : DatabaseUpdater::lookupIndexes()) {
            if (droppedFrom.isEmpty() || droppedFrom == QLatin1String(index.table)) {
                QVERIFY(raw.exec(QByteArray("DROP INDEX `") + index.name + '`'));
                ++dropped;
            }
        }
        // Guards the test itself: a table name in the data that matches no index would drop
        // nothing, and the final comparison would then pass without proving anything.
        QVERIFY(dropped > 0);
        // These indexes have names the current list lacks, so they must be gone after the open;
        // one left over would make the final list longer than the template's.
        if (olderIndexes) {
            // The account indexes as files of the previous release carry them.
            QVERIFY(raw.exec("CREATE INDEX `transactionsByCashFlow` ON `transactions` "
                             "(`cashFlowPrimaryKey`, `transactionTypePrimaryKey`)"));
            QVERIFY(raw.exec("CREATE INDEX `transactionsBySecondCashFlow` ON `transactions` "
                             "(`secondCashFlowPrimaryKey`, `transactionTypePrimaryKey`)"));
            QVERIFY(raw.exec("CREATE INDEX `transactionsByAssets` ON `transactions` "
                             "(`assetsPrimaryKey`, `transactionTypePrimaryKey`)"));
            QVERIFY(raw.exec("CREATE INDEX `transactionsByLiabilities` ON `transactions` "
                             "(`liabilitiesPrimaryKey`, `transactionTypePrimaryKey`)"));
        }
        // The stage is already set to 1, so setting it up plays no part in the result.
        QVERIFY(raw.exec(QStringLiteral("UPDATE service SET versionNumber = %1, "
                                        "versionNumberNotRelativeiCloud = 1")
                             .arg(stored)
                             .toUtf8()));
    }
    auto provider = openProvider();
    QVERIFY(provider);
    DatabaseUpdater updater(provider.get());

    QVERIFY(updater.checkDatabaseVersion());

    QCOMPARE(updater.failure(), DatabaseUpdater::Failure::None);
    provider.reset();
    QCOMPARE(RawConnection(databaseFile()).column(kIndexes),
             added ? templateIndexes : QStringList());
}

// Provides the QCoreApplication that processEvents() needs, without a GUI.
QTEST_GUILESS_MAIN(DatabaseUpdaterTest)
#include "tst_databaseupdater.moc"
