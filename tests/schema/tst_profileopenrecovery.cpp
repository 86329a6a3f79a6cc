/*
 * Tests what opening a profile does when its database file is empty or damaged, or when an earlier
 * process died while putting such a file aside or rebuilding it. A test builds a real profile on
 * disk, spoils it or litters its folder, then calls DatabaseProvider::open and checks the files,
 * the recorded alerts or offers, and how often a new profile was filled. The kill tests first let
 * a helper process die at a named place, then open the same profile here. Shell hooks, account
 * provider and logic factory are process-wide, so init installs them and cleanup takes them out
 * again.
 */
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/Backuper.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>

using namespace dorvask;

namespace {

// Must be enough rows to fill at least five leaf pages, or damageTransactions gives up. A row
// carries 116 characters of text (a 36-character key and an 80-character description), so 600 rows
// take about 69,600 bytes, some 17 pages of 4096.
constexpr int kTransactions = 600;

// Counts the new profiles it is asked to fill.
class SeedingLogic : public LogicObject
{
public:
    explicit SeedingLogic(std::shared_ptr<std::atomic<int>> fills)
        : m_fills(std::move(fills))
    {}
    void setProvider(BaseProvider* /*provider*/) override {}
    void removeAllTarget() override {}
    void clearArrays() override {}
    // Inserts no rows but reports success, so a test sees from the counter alone that a database
    // was treated as new.
    bool fillNewDatabase() override
    {
        ++*m_fills;
        return true;
    }

private:
    // Shared with the test object, so the count can still be read after the logic object that
    // raised it is gone.
    std::shared_ptr<std::atomic<int>> m_fills;
};

// Column 0 of the first row; -1 without one or on failure.
qint64 firstInt(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    qint64 answer = -1;
    // Read-only mode does not create a missing file, so looking at a path cannot change what a
    // later check finds there. A missing table also gives -1, which keeps it apart from an empty
    // one, whose count(*) is 0.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int64(statement, 0);
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own. The handle is closed below even after a failed open, because SQLite may hand one
        // out in that case too.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

// Runs one or more statements in order and stops at the first that fails. Without the create flag
// a missing file is an error, while a zero-length file opens as a database with no tables.
bool execute(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The marker text keeps a missing file apart from an empty one: comparing with an empty byte array
// fails if the file is not there.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content. Empty input cuts the file to zero length and still counts as
// success, since 0 bytes written equals size 0.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs the helper process, killed at the named place; true when it was killed there.
bool runKilledHelper(const QStringList& arguments, const QString& killAt)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to a copy of this process's environment, so the helper keeps the search paths it may
    // need to start.
    environment.insert(QStringLiteral("DORVASK_KILL_AT"), killAt);
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(PROFILE_OPEN_HELPER), arguments);
    if (!helper.waitForFinished(120000))
        return false;
    // A normal exit means the helper ran past the named place, so a kill name that is not reached
    // fails the test instead of passing unnoticed.
    return helper.exitStatus() == QProcess::CrashExit;
}

// The ways a database file can hold no profile data: no bytes at all, a valid database without
// tables, or a header cut off from its pages.
enum class Emptied
{
    ZeroLength,
    TablesDropped,
    // The first 100 bytes of a sound profile: its header and nothing else.
    HeaderOnly,
};

} // namespace

// Qt Test runs init and cleanup around each data row, not just around each function, so rows do
// not share a profile. The slots ending in _data supply the rows.
class ProfileOpenRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyDatabaseIsKeptAsideAndTheProfileStartsAnew_data();
    void emptyDatabaseIsKeptAsideAndTheProfileStartsAnew();
    void emptyDatabaseOffersTheNewestAutomaticBackup_data();
    void emptyDatabaseOffersTheNewestAutomaticBackup();
    void everyKillDuringARepairStillTellsTheUserOnce_data();
    void everyKillDuringARepairStillTellsTheUserOnce();
    void killWhileAnEmptyDatabaseGoesAsideStillTellsTheUserOnce_data();
    void killWhileAnEmptyDatabaseGoesAsideStillTellsTheUserOnce();
    void repairLeftoversGoOnceTheDatabaseIsInPlace();

private:
    [[nodiscard]] QString databasePath() const;
    [[nodiscard]] QDir profileFolder() const { return QFileInfo(databasePath()).dir(); }
    // Returns bare file names sorted by name, not paths; callers join them to profileFolder()
    // before opening or comparing.
    [[nodiscard]] QStringList kept(const QString& pattern) const
    {
        return profileFolder().entryList({pattern}, QDir::Files, QDir::Name);
    }
    // The profile's database with that many transactions, last opened by this version.
    [[nodiscard]] bool makeProfile(int transactions);
    [[nodiscard]] bool empty(Emptied how);
    // Overwrites a middle page of the transactions; answers how many stay readable.
    [[nodiscard]] int damageTransactions();

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<test::FakeProfileList> m_profiles;
    // Created once and kept across tests; makeProfile sets it back to zero.
    std::shared_ptr<std::atomic<int>> m_fills = std::make_shared<std::atomic<int>>(0);
    QString m_key;
};

void ProfileOpenRecoveryTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // makeProfile stores this same version in the settings, so the later open does not look like a
    // first start after an update.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    auto account = std::make_shared<UserAccount>();
    m_key = account->primaryKey();
    m_profiles = std::make_shared<test::FakeProfileList>();
    m_profiles->setLastAccount(account);
    OpenProfile::setAccountProvider(m_profiles);
    // The lambda holds its own reference to the counter rather than a pointer to this test object.
    LogicFactory::registerLogic(Currency::staticGetClassLogic(), [fills = m_fills](BaseProvider&) {
        return std::make_unique<SeedingLogic>(fills);
    });
}

void ProfileOpenRecoveryTest::cleanup()
{
    // Work queued for the main thread must not reach the next test.
    QTest::qWait(50);
    // The process-wide registrations go first, and the objects behind them are released
    // afterwards.
    LogicFactory::unregisterLogic(Currency::staticGetClassLogic());
    OpenProfile::setAccountProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_profiles.reset();
    m_documents.reset();
}

// Valid after init has set both the documents folder and the key. A key of K gives
// ".K/database.sql" inside that folder; notices and kept copies sit beside it under longer names.
QString ProfileOpenRecoveryTest::databasePath() const
{
    return m_documents->filePath(QStringLiteral(".%1/database.sql").arg(m_key));
}

// Creates the profile, then forgets what creating it recorded, so that later counts belong to the
// open under test. Call it before empty or damageTransactions, which work on the file it leaves.
bool ProfileOpenRecoveryTest::makeProfile(int transactions)
{
    if (!DatabaseProvider::createForDatabase(m_key) || !QFileInfo::exists(databasePath()))
        return false;
    SettingsHandler settings(profileFolder().filePath(QStringLiteral("SettingsData.plist")));
    settings.setLastVersionNumber(QCoreApplication::applicationVersion());
    // The settings must be on disk before the profile is opened, as the kill tests also open it
    // from another process.
    if (!settings.flush())
        return false;
    *m_fills = 0;
    // Fresh hooks drop anything reported while the profile was being created.
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    // Zero is handled apart because the recursive query yields its first row before testing the
    // limit, so it would still insert one. Row i gets sum i and a key starting with i in eight hex
    // digits: row 10 starts with 0000000A. In a table without earlier rows the rowids run from 1
    // upwards, which damageTransactions relies on.
    return transactions == 0 ||
           execute(databasePath(),
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       QByteArray::number(transactions) +
                       ") INSERT INTO transactions (primaryKey, sum, description, date) SELECT "
                       "printf('%08X-0000-4000-8000-000000000000', i), i, printf('%.80c', 'x'), "
                       "700000000 + i FROM n;");
}

bool ProfileOpenRecoveryTest::empty(Emptied how)
{
    // The argument is read in full before writeFile truncates the same file, so the 100 bytes are
    // still there to take.
    if (how == Emptied::HeaderOnly)
        return writeFile(databasePath(), contentOf(databasePath()).left(100));
    if (!writeFile(databasePath(), {}))
        return false;
    // Creating and dropping a table makes SQLite write a real header and schema page, which leaves
    // a sound file of non-zero size with no tables in it.
    return how == Emptied::ZeroLength ||
           execute(databasePath(), "CREATE TABLE t (x); INSERT INTO t VALUES (1); DROP TABLE t;");
}

// Finds a leaf page in the middle of the table, overwrites it, then counts the rows that can still
// be fetched. Returns -1 if the page cannot be found or written, which callers reject by requiring
// a positive count.
int ProfileOpenRecoveryTest::damageTransactions()
{
    qint64 page = 0;
    qint64 pageSize = 0;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        QList<qint64> leaves;
        // dbstat is an optional part of SQLite. Where it is not built in, the prepare fails, the
        // list stays empty and the method returns -1.
        if (sqlite3_prepare_v2(db,
                               "SELECT pageno FROM dbstat WHERE name = 'transactions' AND "
                               "pagetype = 'leaf' ORDER BY path",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                leaves.append(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (leaves.size() < 5)
            return -1;
        // Ordered by path, the leaves follow the table's row order, so this one has readable rows
        // on both sides. With 17 leaves it takes index 8, the ninth. Interior pages stay whole, so
        // the other leaves can still be reached.
        page = leaves.at(leaves.size() / 2);
        pageSize = firstInt(databasePath(), "PRAGMA page_size");
    }
    QFile file(databasePath());
    // SQLite numbers pages from 1: page 7 of 4096 bytes starts at offset 24576.
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize) ||
        file.write(QByteArray(static_cast<int>(pageSize), '\x5a')) != pageSize)
        return -1;
    // Flushes Qt's write buffer; until then SQLite could still read the old page.
    file.close();
    // Row by row through their numbers: a scan would stop at the damaged page.
    int readable = 0;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT 1 FROM transactions WHERE rowid = ?", -1, &statement,
                           nullptr) == SQLITE_OK) {
        for (int rowid = 1; rowid <= kTransactions; ++rowid) {
            sqlite3_bind_int(statement, 1, rowid);
            // A row on the overwritten page gives an error instead of SQLITE_ROW, so it is left
            // out and the loop goes on.
            if (sqlite3_step(statement) == SQLITE_ROW)
                ++readable;
            // A statement must be reset before it can be bound again, also after a failed step.
            sqlite3_reset(statement);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return readable;
}

void ProfileOpenRecoveryTest::emptyDatabaseIsKeptAsideAndTheProfileStartsAnew_data()
{
    // The enum travels as an int, which the test table can store without registering a new type.
    QTest::addColumn<int>("how");

    QTest::newRow("zero length") << int(Emptied::ZeroLength);
    QTest::newRow("every table dropped") << int(Emptied::TablesDropped);
    QTest::newRow("header only") << int(Emptied::HeaderOnly);
}

void ProfileOpenRecoveryTest::emptyDatabaseIsKeptAsideAndTheProfileStartsAnew()
{
    QFETCH(int, how);

    QVERIFY(makeProfile(0));
    QVERIFY(empty(Emptied(how)));
    // Taken before the open, which replaces the file, to prove below that the kept copy is the
    // same byte for byte.
    const QByteArray emptied = contentOf(databasePath());

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);

    QVERIFY(provider);
    // Started anew, with the rows of a new profile, not presented as a recovered book.
    QCOMPARE(m_fills->load(), 1);
    // A missing table would give -1 here, so this also shows that the schema was created.
    QVERIFY(firstInt(databasePath(), "SELECT count(*) FROM service") == 1);
    const QStringList keptAs = kept(QStringLiteral("database.sql.empty-*"));
    QCOMPARE(keptAs.size(), 1);
    QCOMPARE(contentOf(profileFolder().filePath(keptAs.first())), emptied);
    QCOMPARE(
        m_hooks->alerts(),
        QStringList{Strings::text("EmptyDatabaseStartedAnewMessage")
                        .arg(QDir::toNativeSeparators(profileFolder().filePath(keptAs.first())))});
    QVERIFY(m_hooks->errorAlerts().isEmpty());

    // Told once: the next open finds the new profile and says nothing.
    provider.reset();
    provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(m_hooks->alerts().size(), 1);
    QCOMPARE(m_fills->load(), 1);
    // This wider pattern takes in any file with a suffix, so it also rules out a leftover notice
    // or a second kept copy.
    QCOMPARE(kept(QStringLiteral("database.sql.*")), keptAs);
}

void ProfileOpenRecoveryTest::emptyDatabaseOffersTheNewestAutomaticBackup_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<qint64>("transactions");

    // The counts tell the possible sources apart: 50 rows come from the automatic backup, 10 from
    // the user's own, and 0 from the new profile.
    QTest::newRow("yes: the backup takes its place") << 1 << qint64(50);
    QTest::newRow("no: the new profile stays") << 0 << qint64(0);
}

void ProfileOpenRecoveryTest::emptyDatabaseOffersTheNewestAutomaticBackup()
{
    QFETCH(int, button);
    QFETCH(qint64, transactions);

    const QDateTime automaticAt(QDate(2031, 2, 3), QTime(4, 5, 6));
    // Fixes the time of the automatic backup, so that the date in the offer's text can be compared
    // exactly.
    ScopedFixedClock clock(automaticAt);
    QVERIFY(makeProfile(50));
    QVERIFY(Backuper::createBackup(m_key, true));
    // A newer backup the user made is not the automatic one the question is about.
    Clock::advance(3600);
    QVERIFY(execute(databasePath(), "DELETE FROM transactions WHERE rowid > 10"));
    QVERIFY(Backuper::createBackup(m_key, false));
    QVERIFY(empty(Emptied::ZeroLength));

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    const test::ScopedOpenProfile open(provider, m_profiles);

    const QStringList keptAs = kept(QStringLiteral("database.sql.empty-*"));
    QCOMPARE(keptAs.size(), 1);
    QCOMPARE(m_hooks->offers().size(), 1);
    QCOMPARE(m_hooks->offers().first().message,
             Strings::text("EmptyDatabaseRestoreOfferMessage")
                 .arg(QDir::toNativeSeparators(profileFolder().filePath(keptAs.first())),
                      QLocale().toString(automaticAt, QLocale::ShortFormat)));
    // The offer already says that the database was empty, so a separate alert would tell the user
    // twice.
    QVERIFY(m_hooks->alerts().isEmpty());

    QVERIFY(m_hooks->answerOffer(0, button));

    QCOMPARE(firstInt(databasePath(), "SELECT count(*) FROM transactions"), transactions);
    QCOMPARE(m_hooks->calls().contains(QStringLiteral("restore backup")), button == 1);
    QVERIFY(!QFileInfo::exists(databasePath() + QStringLiteral(".notice")));
    // Declining must leave the emptied file where the message said it is.
    if (button == 0)
        QCOMPARE(kept(QStringLiteral("database.sql.empty-*")), keptAs);
}

void ProfileOpenRecoveryTest::everyKillDuringARepairStillTellsTheUserOnce_data()
{
    // There is no column for the outcome, since the same result is expected wherever the repair
    // was cut off.
    QTest::addColumn<QString>("killAt");

    QTest::newRow("second table copied") << "repair-table#2";
    QTest::newRow("rebuilt file complete") << "repair-filled";
    QTest::newRow("damaged file kept aside") << "repair-kept-aside";
    QTest::newRow("notice written") << "repair-notice-written";
    QTest::newRow("rebuilt file in place") << "repair-replaced";
}

void ProfileOpenRecoveryTest::everyKillDuringARepairStillTellsTheUserOnce()
{
    QFETCH(QString, killAt);

    QVERIFY(makeProfile(kTransactions));
    const int readable = damageTransactions();
    // Rejects -1 from a failed setup, 0 when nothing is left to save, and 600 when no row was
    // harmed.
    QVERIFY(readable > 0 && readable < kTransactions);

    QVERIFY(runKilledHelper({QStringLiteral("repair"), databasePath()}, killAt));
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);

    QVERIFY(provider);
    // The rebuilt table must hold exactly the rows that could be read one by one before the
    // repair.
    QCOMPARE(firstInt(databasePath(), "SELECT count(*) FROM transactions"), readable);
    // Told once, of what was lost and of a damaged copy that is there.
    QCOMPARE(m_hooks->alerts().size(), 1);
    const QString alert = m_hooks->alerts().first();
    // With 570 rows readable, the alert must report 30 lost.
    QVERIFY2(alert.contains(Strings::text("RepairLostTransactions").arg(kTransactions - readable)),
             qPrintable(alert));
    bool namesAKeptCopy = false;
    // More than one damaged copy may exist after a kill and a second attempt, so it is enough that
    // the alert names one of them. The closing quotation mark after the path keeps a name from
    // matching as the mere beginning of a longer one.
    for (const QString& name : kept(QStringLiteral("database.sql.damaged-*")))
        namesAKeptCopy = namesAKeptCopy || alert.contains(QDir::toNativeSeparators(
                                               profileFolder().filePath(name) + QChar(0x201d)));
    QVERIFY2(namesAKeptCopy, qPrintable(alert));
    QVERIFY(!QFileInfo::exists(databasePath() + QStringLiteral(".notice")));

    provider.reset();
    QVERIFY(DatabaseProvider::open(m_key));
    QCOMPARE(m_hooks->alerts().size(), 1);
}

void ProfileOpenRecoveryTest::killWhileAnEmptyDatabaseGoesAsideStillTellsTheUserOnce_data()
{
    QTest::addColumn<QString>("killAt");

    QTest::newRow("notice written") << "empty-notice-written";
    QTest::newRow("file kept aside") << "empty-kept-aside";
}

void ProfileOpenRecoveryTest::killWhileAnEmptyDatabaseGoesAsideStillTellsTheUserOnce()
{
    QFETCH(QString, killAt);

    QVERIFY(makeProfile(0));
    QVERIFY(empty(Emptied::ZeroLength));

    // The helper gets the documents folder and the key because it opens the profile itself, unlike
    // the repair run, which takes the database path.
    QVERIFY(runKilledHelper({QStringLiteral("open"), m_documents->path(), m_key}, killAt));
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);

    QVERIFY(provider);
    // The counter lives in this process, so 1 means that the new profile was filled by the open
    // here and not by the helper.
    QCOMPARE(m_fills->load(), 1);
    const QStringList keptAs = kept(QStringLiteral("database.sql.empty-*"));
    QCOMPARE(keptAs.size(), 1);
    QCOMPARE(contentOf(profileFolder().filePath(keptAs.first())), QByteArray());
    QCOMPARE(
        m_hooks->alerts(),
        QStringList{Strings::text("EmptyDatabaseStartedAnewMessage")
                        .arg(QDir::toNativeSeparators(profileFolder().filePath(keptAs.first())))});
    QVERIFY(!QFileInfo::exists(databasePath() + QStringLiteral(".notice")));
}

void ProfileOpenRecoveryTest::repairLeftoversGoOnceTheDatabaseIsInPlace()
{
    QVERIFY(makeProfile(0));
    // Unfinished or temporary files, which the next open should clear even though the database
    // itself is sound and needs no repair.
    const QStringList leftovers{
        QStringLiteral("repairedDatabase.sql.leftover-20300101000000"),
        QStringLiteral("repairedDatabase.sql.leftover-20300101000000-journal"),
        QStringLiteral("repairedDatabase.sql.part"),
        QStringLiteral("database.sql.damaged-20300101000000.tmp"),
        QStringLiteral("database.sql.notice.tmp")};
    const QStringList keptCopies{QStringLiteral("database.sql.damaged-20300101000000"),
                                 QStringLiteral("database.sql.empty-20300101000000")};
    // Each file holds its own name as content, so the check at the end also notices a kept copy
    // that was rewritten or swapped.
    for (const QString& name : leftovers + keptCopies)
        QVERIFY(writeFile(profileFolder().filePath(name), name.toUtf8()));

    QVERIFY(DatabaseProvider::open(m_key));

    for (const QString& name : leftovers)
        QVERIFY2(!QFileInfo::exists(profileFolder().filePath(name)), qPrintable(name));
    // What a repair keeps on purpose stays.
    for (const QString& name : keptCopies)
        QCOMPARE(contentOf(profileFolder().filePath(name)), name.toUtf8());
}

// Runs the tests with a core application and no GUI, which still gives cleanup an event loop to
// wait in. The moc file is included below because the Q_OBJECT class is declared in this source
// file, not in a header.
QTEST_GUILESS_MAIN(ProfileOpenRecoveryTest)
#include "tst_profileopenrecovery.moc"
