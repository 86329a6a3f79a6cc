/*
 * Exercises the layer between providers and SQLite: opening with an integrity test and repair,
 * stepping and closing statements, error alerts, reading and binding columns, and the names of log
 * files. Each test opens a FileProvider on a file in its own folder, provokes a condition and
 * reads the result from SQLite's codes, the captured log and the recorded shell calls. A
 * RawConnection beside the provider prepares files and holds or probes locks. Alerts from worker
 * threads and repairs of damaged files arrive through the main thread's event loop, so tests that
 * expect one have to let events run.
 */
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/AccountSystemInfo.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/CachedStatement.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/SqliteFunctions.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace dorvask;

namespace {

// Counts the error alerts that arrived off the main thread.
class ThreadCheckingHooks : public RecordingShellHooks
{
public:
    void showErrorAlertWihMessage(const QString& text) override
    {
        if (!isMainThread())
            ++offMainThread;
        RecordingShellHooks::showErrorAlertWihMessage(text);
    }
    // Atomic because an alert shown on the wrong thread would change it while the main thread
    // reads it.
    std::atomic<int> offMainThread{0};
};

// Counts how often the last profile is cleared and still lets the fake list do it, so code that
// asks the list afterwards sees the change.
class RecordingProfileList : public test::FakeProfileList
{
public:
    void clearLastAccount() override
    {
        ++cleared;
        FakeProfileList::clearLastAccount();
    }
    std::atomic<int> cleared{0};
};

// A connection of the test's own, beside the provider's.
class RawConnection
{
public:
    explicit RawConnection(const QString& path)
    {
        // The result is not kept: after a failed open, exec() answers false and firstInt() answers
        // -1. SQLite hands out a handle even then, which the destructor closes.
        sqlite3_open_v2(path.toUtf8().constData(), &m_database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawConnection() { sqlite3_close_v2(m_database); }
    // A copy would close the same handle a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // No busy timeout is set on this connection, so a lock held elsewhere makes it fail at once.
    // That is what lets a plain BEGIN EXCLUSIVE serve as a probe for reads left open.
    bool exec(const char* sql)
    {
        return sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int firstInt(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr);
        // A failed prepare leaves the statement null, the step then gives no row and the answer is
        // -1, the same as for an empty result.
        const int value =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* m_database = nullptr;
};

bool execute(BaseProvider& provider, const char* sql)
{
    Statement statement = provider.prepareStatement(sql);
    // A statement that could not be prepared is false, and the step is then skipped.
    return statement && provider.stepDone(statement);
}

// A database whose table `t` spans many pages, with the table's root page overwritten so
// that reading the table meets the damage while the schema is still whole.
bool writeDamagedDatabase(const QString& path)
{
    int rootPage = 0;
    int pageSize = 0;
    {
        // The block closes the connection before the file is changed underneath it.
        RawConnection raw(path);
        // 200 rows of 300 bytes make about 60000 bytes, far more than one page of the usual 4096,
        // so the root page only points to other pages and every read has to pass it.
        if (!raw.exec("CREATE TABLE t(x);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 200) INSERT INTO t SELECT randomblob(300) FROM n;"))
            return false;
        rootPage = raw.firstInt("SELECT rootpage FROM sqlite_master WHERE name = 't'");
        pageSize = raw.firstInt("PRAGMA page_size");
    }
    QFile file(path);
    // Page 1 holds the schema and must stay whole, and -1 from a failed query is caught here as
    // well. Pages count from 1: with pages of 4096 bytes, root page 2 starts at offset 4096.
    if (rootPage < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) ||
        !file.seek(qint64(rootPage - 1) * pageSize))
        return false;
    // Overwrites the page's header. Its first byte names the kind of page and 0xff is no valid
    // kind, so SQLite reports corruption.
    return file.write(QByteArray(16, '\xff')) == 16;
}

} // namespace

class ProviderStatementsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so SQLite is tuned before a test opens any connection.
    void initTestCase();
    void init();
    void cleanup();

    void openRunsTheIntegrityTestFirst_data();
    void openRunsTheIntegrityTestFirst();
    void closingWithUnfinishedStatementsFinalizesThemAndCloses();
    void keptStatementIsPreparedOnceEndsEachReadAndFollowsAReopen();
    void blockedStepIsAnsweredUnchangedAndAlertedOncePerProvider_data();
    void blockedStepIsAnsweredUnchangedAndAlertedOncePerProvider();
    void failedWriteIsLoggedWithTheConnectionMessage();
    void corruptPageClearsTheStatementAndRepairsOnlyThatProvider();

    void providerReleasedBeforeItsRepairRunsIsNotCalled();
    void alertOfAWorkerThreadComesOnTheMainThread();

    void columnReadsAsText_data();
    void columnReadsAsText();
    void missingTextBindsTheEmptyText_data();
    void missingTextBindsTheEmptyText();
    void nullStatementOrConnectionGivesNeutralValues();
    void datesBeyond2038KeepTheirSeconds();

    void accountLogNameAcceptsOnlyProgramKeys_data();
    void accountLogNameAcceptsOnlyProgramKeys();
    void generalLogIsDeletedOnlyWhenAsked_data();
    void generalLogIsDeletedOnlyWhenAsked();

private:
    // Only names the file; whether it exists, and with what content, is up to each test.
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
};

void ProviderStatementsTest::initTestCase()
{
    BaseProvider::tuneSqlite();
}

void ProviderStatementsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
}

void ProviderStatementsTest::cleanup()
{
    // The replaced repair and the open profile's providers are global, so the next test would
    // otherwise inherit them.
    Backuper::setRepairForTesting({});
    OpenProfile::setDataProvider(nullptr);
    OpenProfile::setAccountProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
    m_documents.reset();
}

void ProviderStatementsTest::openRunsTheIntegrityTestFirst_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("repairAnswer");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("lastProfileCleared");
    QTest::addColumn<QStringList>("shellCalls");

    // Every open here is a checked one (no clean-close record), read under the checking window.
    const QStringList checkWait{QStringLiteral("wait 18"), QStringLiteral("hide")};
    // A damaged file goes through two wait windows, the second opened only after the first is
    // hidden.
    const QStringList repairWait =
        checkWait + QStringList{QStringLiteral("wait 17"), QStringLiteral("hide")};
    QTest::newRow("whole file opens at once") << "whole" << false << true << false << checkWait;
    QTest::newRow("damaged and repaired") << "garbage" << true << true << false << repairWait;
    // The one row that clears the last profile: neither the file nor its repair is usable, so the
    // user is told and the profile is no longer the last one.
    QTest::newRow("damaged and not repaired")
        << "garbage" << false << false << true
        << (repairWait +
            QStringList{QStringLiteral("error: ") + Strings::text("CantRepearedDatabaseMessage")});
    // The repair claims success but cannot remove a directory, so the open that follows fails.
    // This case is only logged: no alert comes and the last profile stays.
    QTest::newRow("repaired but cannot be opened")
        << "directory" << true << false << false << repairWait;
}

void ProviderStatementsTest::openRunsTheIntegrityTestFirst()
{
    QFETCH(QString, file);
    QFETCH(bool, repairAnswer);
    QFETCH(bool, opens);
    QFETCH(bool, lastProfileCleared);
    QFETCH(QStringList, shellCalls);

    const QString path = databaseFile();
    if (file == QLatin1String("whole")) {
        // The temporary connection is closed at the end of the statement, so it holds no lock when
        // the provider opens the file.
        QVERIFY(RawConnection(path).exec("CREATE TABLE t(x)"));
    } else if (file == QLatin1String("garbage")) {
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // A block of the letter x has no SQLite header, so the file is not taken for a database.
        garbage.write(QByteArray(4096, 'x'));
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    // A successful repair leaves a file SQLite can open; here, none at all.
    Backuper::setRepairForTesting([repairAnswer](const QString& damaged) {
        if (repairAnswer)
            QFile::remove(damaged);
        return repairAnswer;
    });
    auto profiles = std::make_shared<RecordingProfileList>();
    OpenProfile::setAccountProvider(profiles);
    ScopedLogCapture log;

    test::FileProvider provider(path);
    QCOMPARE(provider.initializeDatabase(), opens);
    QCOMPARE(provider.database() != nullptr, opens);
    QCOMPARE(profiles->cleared.load(), lastProfileCleared ? 1 : 0);
    QCOMPARE(m_hooks->calls(), shellCalls);
    // The window must be closed on every path, the failing ones included, or it would go on
    // blocking the user.
    QVERIFY(!m_hooks->isWaitWindowShown());
    if (file == QLatin1String("directory"))
        QVERIFY(log.contains(QStringLiteral("Failed to open database with message")));
}

void ProviderStatementsTest::closingWithUnfinishedStatementsFinalizesThemAndCloses()
{
    const QString path = databaseFile();
    // Declared before the provider so that it outlives it.
    Statement reading;
    auto provider = std::make_unique<test::FileProvider>(path);
    QVERIFY(provider->initializeDatabase());
    QVERIFY(execute(*provider, "CREATE TABLE t(x)"));
    QVERIFY(execute(*provider, "INSERT INTO t VALUES (1), (2), (3)"));

    reading = provider->prepareStatement("SELECT x FROM t");
    // Stops at the first of three rows, so the statement is still reading and holds a shared lock
    // on the file.
    QCOMPARE(provider->sqlite3_step(reading), SQLITE_ROW);
    Statement unstepped = provider->prepareStatement("SELECT 1");
    QVERIFY(unstepped);

    ScopedLogCapture log;
    // Meets one statement in the middle of a read and one never stepped. sqlite3_close() refuses
    // with SQLITE_BUSY while either is left, so the provider has to finalize both first.
    provider->closeDatabase();
    QCOMPARE(provider->database(), nullptr);
    QVERIFY(!log.contains(QStringLiteral("failed to close")));
    // Had the read stayed open, its lock would refuse this at once.
    QVERIFY(RawConnection(path).exec("BEGIN EXCLUSIVE; COMMIT;"));

    // Without a connection a step answers SQLITE_ERROR and leaves the statement as it was.
    sqlite3_stmt* before = reading.get();
    QCOMPARE(provider->sqlite3_step(reading), SQLITE_ERROR);
    QCOMPARE(reading.get(), before);
    QVERIFY(!provider->prepareStatement("SELECT 1"));

    // Finalizing through a provider that is already closed must still empty the handle.
    provider->sqlite_finalize(unstepped);
    QVERIFY(!unstepped);
    provider.reset();
    // `reading` is destroyed after its provider and must not finalize a second time.
}

void ProviderStatementsTest::keptStatementIsPreparedOnceEndsEachReadAndFollowsAReopen()
{
    const QString path = databaseFile();
    const QByteArray sql = "SELECT x FROM t WHERE x >= ? ORDER BY x";
    // Declared before the provider so that it outlives it.
    CachedStatement kept;
    auto provider = std::make_unique<test::FileProvider>(path);
    QVERIFY(provider->initializeDatabase());
    QVERIFY(execute(*provider, "CREATE TABLE t(x)"));
    QVERIFY(execute(*provider, "INSERT INTO t VALUES (1), (2), (3)"));

    // Answers the smallest x from the given number on, or -1 without a statement or row. Against
    // the rows 1, 2 and 3 it returns its own argument.
    const auto firstFrom = [&](int from) {
        CachedStatement::Use use = kept.use(*provider, sql);
        if (!use)
            return -1;
        // SQLite refuses to bind to a statement that is still running and keeps the old value. A
        // use that did not reset it would go on with the earlier read instead of answering the new
        // number.
        sqliteBindInt(use.statement().get(), 1, from);
        // Left before its last row: the end of the use must end the read.
        if (provider->sqlite3_step(use.statement()) != SQLITE_ROW)
            return -1;
        return sqliteColumnInt(use.statement().get(), 0, provider->database());
    };
    for (int from = 1; from <= 3; ++from) {
        QCOMPARE(firstFrom(from), from);
        // A read still open would refuse this at once.
        QVERIFY(RawConnection(path).exec("BEGIN EXCLUSIVE; COMMIT;"));
    }
    // Three uses, one preparation.
    QCOMPARE(kept.preparedCount(), 1);

    {
        // A use while the statement is borrowed gets one of its own.
        CachedStatement::Use outer = kept.use(*provider, sql);
        QVERIFY(outer);
        // The outer use still has the kept statement, so binding here must not disturb it; this
        // read gets a second statement, which makes two preparations.
        QCOMPARE(firstFrom(2), 2);
        QCOMPARE(kept.preparedCount(), 2);
    }
    QCOMPARE(firstFrom(3), 3);
    // The outer use has given its statement back and the next use takes it again, so the count
    // stays at two.
    QCOMPARE(kept.preparedCount(), 2);

    // The close finalized the statement; the next use after the reopen prepares it again.
    provider->closeDatabase();
    // With the database closed a use is empty and the helper answers -1.
    QCOMPARE(firstFrom(1), -1);
    QVERIFY(provider->initializeDatabase());
    QCOMPARE(firstFrom(2), 2);
    QCOMPARE(firstFrom(1), 1);
    QCOMPARE(kept.preparedCount(), 4);
    provider.reset();
    // `kept` goes after its provider and must not finalize a second time.
}

void ProviderStatementsTest::blockedStepIsAnsweredUnchangedAndAlertedOncePerProvider_data()
{
    QTest::addColumn<bool>("otherConnectionWrites");
    QTest::addColumn<int>("code");
    // SQLite answers BUSY when another connection is in the way and LOCKED when the conflict lies
    // within the same connection.
    QTest::newRow("another connection holds the write lock") << true << SQLITE_BUSY;
    QTest::newRow("table dropped under a pending read") << false << SQLITE_LOCKED;
}

void ProviderStatementsTest::blockedStepIsAnsweredUnchangedAndAlertedOncePerProvider()
{
    QFETCH(bool, otherConnectionWrites);
    QFETCH(int, code);
    const QString path = databaseFile();
    QVERIFY(RawConnection(path).exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    RawConnection other(path);
    if (otherConnectionWrites)
        QVERIFY(other.exec("BEGIN IMMEDIATE"));

    // The pending read must live until the write has been stepped, since it is what blocks the
    // DROP. Both statements end on return, so each call starts afresh; -1 means the preparation
    // itself went wrong.
    const auto blockedStep = [&](BaseProvider& provider) {
        Statement pendingRead;
        if (!otherConnectionWrites) {
            pendingRead = provider.prepareStatement("SELECT x FROM t");
            if (provider.sqlite3_step(pendingRead) != SQLITE_ROW)
                return -1;
        }
        Statement write = provider.prepareStatement(
            otherConnectionWrites ? "INSERT INTO t VALUES (2)" : "DROP TABLE t");
        return provider.sqlite3_step(write);
    };
    // Named for what stood in the way.
    const QStringList oneAlert{Strings::text("ErrorDatabaseLockedMessage")};
    ScopedLogCapture log;

    test::FileProvider first(path);
    QVERIFY(first.initializeDatabase());
    // Keeps the wait for the other connection short, as its lock is not released until the end of
    // the test.
    first.setBusyTimeout(20);
    QCOMPARE(blockedStep(first), code);
    // The second failure answers the same code but brings no second alert, because the first is
    // still open.
    QCOMPARE(blockedStep(first), code);
    QVERIFY(log.contains(QStringLiteral("Error: failed to step the statement with message")));
    QCOMPARE(m_hooks->errorAlerts(), oneAlert);
    QVERIFY(first.showErrorDatabaseMessage());

    test::FileProvider second(path);
    QVERIFY(second.initializeDatabase());
    second.setBusyTimeout(20);
    // The flag belongs to one provider: the second one tells its own failure although the first
    // one's alert is still showing.
    QCOMPARE(blockedStep(second), code);
    QCOMPARE(m_hooks->errorAlerts(), oneAlert + oneAlert);

    // Once the user closed the alerts, the next failure is told again.
    m_hooks->dismissErrorAlerts();
    QVERIFY(!first.showErrorDatabaseMessage());
    QCOMPARE(blockedStep(first), code);
    QCOMPARE(m_hooks->errorAlerts(), oneAlert + oneAlert + oneAlert);

    QVERIFY(!otherConnectionWrites || other.exec("ROLLBACK"));
    // A count of 1 shows that no blocked step got through: an insert would make it 2, and a
    // dropped table would make the query fail with -1.
    QCOMPARE(other.firstInt("SELECT count(*) FROM t"), 1);
}

void ProviderStatementsTest::failedWriteIsLoggedWithTheConnectionMessage()
{
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    QVERIFY(execute(provider, "CREATE TABLE u(k TEXT UNIQUE)"));
    QVERIFY(execute(provider, "INSERT INTO u VALUES ('a')"));
    ScopedLogCapture log;

    // Two failures, each logged with the connection's own message, but a single alert, since
    // nobody closed the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement duplicate = provider.prepareStatement("INSERT INTO u VALUES ('a')");
        QVERIFY(!provider.stepDone(duplicate, BaseProvider::WriteKind::Insert));
    }

    QVERIFY(log.contains(QStringLiteral("Error: failed to insert into the database with message "
                                        "'UNIQUE constraint failed: u.k'.")));
    QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void ProviderStatementsTest::corruptPageClearsTheStatementAndRepairsOnlyThatProvider()
{
    const QString damagedPath = databaseFile();
    QVERIFY(writeDamagedDatabase(damagedPath));
    // Let the open go ahead on the damaged file, as if the repair had missed the page.
    Backuper::setRepairForTesting([](const QString&) { return true; });
    auto damaged = std::make_shared<test::FileProvider>(damagedPath);
    QVERIFY(damaged->initializeDatabase());
    auto healthy =
        std::make_shared<test::FileProvider>(m_documents->filePath(QStringLiteral("healthy.sql")));
    QVERIFY(healthy->initializeDatabase());
    // The open profile is not the one that met the damage, and must not be asked to repair.
    OpenProfile::setDataProvider(healthy);

    // The first step reports the damage and empties the statement, so the second has nothing to
    // step and answers SQLITE_MISUSE. The second round checks that meeting the damage again asks
    // for no second repair.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement read = damaged->prepareStatement("SELECT x FROM t");
        QVERIFY(read);
        QCOMPARE(damaged->sqlite3_step(read), SQLITE_CORRUPT);
        QVERIFY(!read);
        QCOMPARE(damaged->sqlite3_step(read), SQLITE_MISUSE);
    }
    // The repair closes the connection, so it never runs under the caller's feet.
    QCOMPARE(damaged->repairs->load(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(damaged->repairs->load(), 1, 60000);
    // Another turn of the event loop, so that a second repair still in the queue would run and be
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(damaged->repairs->load(), 1);
    QCOMPARE(healthy->repairs->load(), 0);
    QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text("ErrorDatabaseDamagedMessage")});
}

void ProviderStatementsTest::providerReleasedBeforeItsRepairRunsIsNotCalled()
{
    QVERIFY(writeDamagedDatabase(databaseFile()));
    Backuper::setRepairForTesting([](const QString&) { return true; });
    auto provider = std::make_unique<test::FileProvider>(databaseFile());
    QVERIFY(provider->initializeDatabase());
    // A share of the counter, which can be read after the provider is gone.
    const std::shared_ptr<std::atomic<int>> repairs = provider->repairs;

    Statement read = provider->prepareStatement("SELECT x FROM t");
    QCOMPARE(provider->sqlite3_step(read), SQLITE_CORRUPT);
    // The repair is queued by now but has not run. Running the events afterwards must find no
    // provider to call; a queued call with a bare pointer would reach freed memory.
    provider.reset();
    QCoreApplication::processEvents();

    QCOMPARE(repairs->load(), 0);
}

void ProviderStatementsTest::alertOfAWorkerThreadComesOnTheMainThread()
{
    // Takes the place of the hooks from init(), since those do not record the thread.
    auto hooks = std::make_shared<ThreadCheckingHooks>();
    ShellHooks::setCurrent(hooks);
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    QVERIFY(execute(provider, "CREATE TABLE u(k TEXT UNIQUE)"));
    QVERIFY(execute(provider, "INSERT INTO u VALUES ('a')"));

    bool failed = false;
    std::thread worker([&] {
        Statement duplicate = provider.prepareStatement("INSERT INTO u VALUES ('a')");
        failed = !provider.stepDone(duplicate, BaseProvider::WriteKind::Insert);
    });
    // The main thread handles no events while it waits here, so a worker that waited for its alert
    // to be shown would never finish. After the join the flag can be read without a lock.
    worker.join();

    QVERIFY(failed);
    // The alert was handed to the main thread's event loop, which this macro keeps running until
    // it arrives or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(hooks->errorAlerts().size(), 1, 60000);
    QCOMPARE(hooks->offMainThread.load(), 0);
}

void ProviderStatementsTest::columnReadsAsText_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("NULL column") << QByteArray("SELECT NULL") << QString();
    // C3 opens a two-byte character and 28 cannot be its second byte, so the text is dropped as a
    // whole.
    QTest::newRow("invalid UTF-8") << QByteArray("SELECT CAST(x'C328' AS TEXT)") << QString();
    QTest::newRow("text") << QByteArray("SELECT 'Z\xc3\xbcrich'") << QStringLiteral("Zürich");
    QTest::newRow("number") << QByteArray("SELECT 12.5") << QStringLiteral("12.5");
}

void ProviderStatementsTest::columnReadsAsText()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, expected);
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    Statement statement = provider.prepareStatement(sql);
    QCOMPARE(provider.sqlite3_step(statement), SQLITE_ROW);

    const QString text = sqliteColumnString(statement.get(), 0, provider.database());
    // QString treats null and empty as equal, so this comparison cannot tell them apart; the null
    // check below does that.
    QCOMPARE(text, expected);
    // Callers that tell "none" from "empty" always get a text.
    QVERIFY(!text.isNull());
}

void ProviderStatementsTest::missingTextBindsTheEmptyText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("null text") << QString() << QString();
    QTest::newRow("empty text") << QStringLiteral("") << QString();
    QTest::newRow("text with a quote") << QStringLiteral("O'Neil") << QStringLiteral("O'Neil");
}

void ProviderStatementsTest::missingTextBindsTheEmptyText()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    // One binding serves both columns. typeof() answers "null" for a bound NULL and "text" for an
    // empty text, which reading the value alone would not distinguish.
    Statement statement = provider.prepareStatement("SELECT typeof(?1), ?1");
    sqliteBindString(statement.get(), 1, value);
    QCOMPARE(provider.sqlite3_step(statement), SQLITE_ROW);

    QCOMPARE(sqliteColumnString(statement.get(), 0, provider.database()), QStringLiteral("text"));
    QCOMPARE(sqliteColumnString(statement.get(), 1, provider.database()), stored);
}

void ProviderStatementsTest::nullStatementOrConnectionGivesNeutralValues()
{
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    Statement statement = provider.prepareStatement("SELECT 7, 2.5, 'x'");
    QCOMPARE(provider.sqlite3_step(statement), SQLITE_ROW);
    sqlite3_stmt* row = statement.get();

    // The row is valid and only the connection is missing, and the answers are still 0, 0.0, an
    // empty text or a null pointer. Callers therefore cannot tell such a failure from a stored
    // zero.
    QCOMPARE(sqliteColumnInt(row, 0, nullptr), 0);
    QCOMPARE(sqliteColumnDouble(row, 1, nullptr), 0.0);
    QCOMPARE(sqliteColumnString(row, 2, nullptr), QString());
    QCOMPARE(sqliteColumnCString(row, 2, nullptr), nullptr);
    QCOMPARE(sqliteColumnInt(nullptr, 0, provider.database()), 0);
    QCOMPARE(sqliteBindInt(nullptr, 1, 1), SQLITE_MISUSE);
    QCOMPARE(sqliteBindText(nullptr, 1, "x", -1), SQLITE_MISUSE);
    // Has no result to compare; the check is that the call returns at all.
    sqliteBindString(nullptr, 1, QStringLiteral("x"));

    // The same row read with its connection gives the real values, so the neutral ones above came
    // from the missing argument.
    QCOMPARE(sqliteColumnInt(row, 0, provider.database()), 7);
    QCOMPARE(sqliteColumnDouble(row, 1, provider.database()), 2.5);
    QCOMPARE(QByteArray(sqliteColumnCString(row, 2, provider.database())), QByteArray("x"));
}

void ProviderStatementsTest::datesBeyond2038KeepTheirSeconds()
{
    // 1 January 2100, 00:00 UTC. A signed 32-bit number ends at 2147483647, in January 2038, so
    // the value survives only if binding and reading both use 64 bits.
    constexpr qint64 kFirstOf2100 = 4102444800;
    test::FileProvider provider(databaseFile());
    QVERIFY(provider.initializeDatabase());
    Statement statement = provider.prepareStatement("SELECT ?");
    QCOMPARE(sqliteBindInt64(statement.get(), 1, kFirstOf2100), SQLITE_OK);
    QCOMPARE(provider.sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(sqliteColumnInt64(statement.get(), 0, provider.database()), kFirstOf2100);
}

void ProviderStatementsTest::accountLogNameAcceptsOnlyProgramKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("oldLog");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("program key") << QStringLiteral("0A1B-c2")
                                 << QStringLiteral(".OfxLog0A1B-c2.txt") << true;
    // The longest key accepted; one character more is refused below. No old log is made for these
    // two rows, so only the path is checked.
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << QString() << true;
    QTest::newRow("parent folder")
        << QStringLiteral("../x") << QStringLiteral(".OfxLog../x.txt") << false;
    QTest::newRow("subfolder") << QStringLiteral("a/b") << QStringLiteral(".OfxLoga/b.txt")
                               << false;
    // Without the check an empty key would give ".OfxLog.txt", the general log's name, and that
    // file would be deleted in place of an account's.
    QTest::newRow("empty") << QString() << QStringLiteral(".OfxLog.txt") << false;
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << QString() << false;
    QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral(".OfxLoga b.txt") << false;
}

void ProviderStatementsTest::accountLogNameAcceptsOnlyProgramKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, oldLog);
    QFETCH(bool, accepted);
    const QString oldLogPath = oldLog.isEmpty() ? QString() : m_documents->filePath(oldLog);
    if (!oldLogPath.isEmpty()) {
        // Keys with a slash lead into a subfolder, which has to exist for the old log to be
        // created. The file then shows whether a refused key could still delete something.
        QVERIFY(QDir().mkpath(QFileInfo(oldLogPath).absolutePath()));
        QFile file(oldLogPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    const QString path = BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(key);

    if (accepted) {
        QCOMPARE(path, m_documents->filePath(QStringLiteral(".OfxLog%1.txt").arg(key)));
        // Asking for the path of an accepted key also deletes the account's old log, so the next
        // one starts empty.
        QVERIFY(!QFile::exists(path));
    } else {
        QCOMPARE(path, QString());
        // A refused key gets an empty path and must not have touched the file its name points to.
        QVERIFY(oldLogPath.isEmpty() || QFile::exists(oldLogPath));
    }
}

void ProviderStatementsTest::generalLogIsDeletedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("deleteOld");
    QTest::newRow("delete") << true;
    QTest::newRow("keep") << false;
}

void ProviderStatementsTest::generalLogIsDeletedOnlyWhenAsked()
{
    QFETCH(bool, deleteOld);
    const QString expected = m_documents->filePath(QStringLiteral(".OfxLog.txt"));
    QFile file(expected);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Closed first, so that no open handle of the test can hinder the deletion.
    file.close();

    // The path is the same either way; the argument decides only whether the old file goes.
    QCOMPARE(BaseProvider::getOfxLogFilePath(deleteOld), expected);
    QCOMPARE(QFile::exists(expected), !deleteOld);
}

// Runs the tests under a QCoreApplication, without a display. Its event loop is what delivers the
// queued repairs and alerts.
QTEST_GUILESS_MAIN(ProviderStatementsTest)
#include "tst_providerstatements.moc"
