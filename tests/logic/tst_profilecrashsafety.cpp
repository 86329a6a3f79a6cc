/*
 * Checks that a profile's SQLite database survives a process killed at a named step, a repair left
 * half done, and tables that no longer match what the program expects. The kill tests start a
 * helper process with the kill place in an environment variable, look at the files it left behind
 * and then open the profile in this process. The other tests arrange the leftover files or altered
 * tables by hand. Rows are counted through a separate SQLite connection before and after the open
 * under test, and those counts decide whether data was kept.
 */
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "schema/DatabaseProvider.h"
#include "storage/Backuper.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

// damageTransactions() needs at least five leaf pages. With a 36-byte key and an 80-byte
// description each, 600 rows come to about 70 000 bytes before overhead.
constexpr int kTransactions = 600;

// A connection of the test's own.
class Database
{
public:
    explicit Database(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a missing file stays missing, so counting rows cannot bring
        // an empty database into being. The result is not kept: after a failed open the later
        // calls fail as well and give false, -1 or an empty list.
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Database() { sqlite3_close_v2(m_database); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool exec(const QByteArray& sql)
    {
        return sqlite3_exec(m_database, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Column 0 of the first row; -1 without one or on failure.
    qint64 firstInt(const QByteArray& sql)
    {
        sqlite3_stmt* statement = nullptr;
        // No count can be -1, so a failed query stays distinct from an empty table.
        qint64 answer = -1;
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int64(statement, 0);
        // sqlite3_finalize() accepts null, so a failed prepare needs no path of its own.
        sqlite3_finalize(statement);
        return answer;
    }
    // Column 0 of the rows as text, in the order of the query. A failed prepare gives an empty
    // list; an error during the scan ends the list at the rows read so far.
    QStringList texts(const QByteArray& sql)
    {
        QStringList answer;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                answer << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return answer;
    }

private:
    sqlite3* m_database = nullptr;
};

// What makes a profile usable: its accounts, categories and the fixed transaction types.
struct Book
{
    qint64 accounts = -1;
    qint64 categories = -1;
    qint64 types = -1;
    qint64 transactions = -1;

    // The transaction types are a fixed set, so their count must match exactly, while accounts and
    // categories only need to exist. A count that failed is -1 and makes the book incomplete.
    bool isComplete() const { return accounts >= 1 && categories >= 1 && types == 9; }
};

// The braces fill Book in the order of its fields, so the four queries must keep that order.
Book readBook(const QString& path)
{
    Database database(path);
    return {database.firstInt("SELECT count(*) FROM balance"),
            database.firstInt("SELECT count(*) FROM category"),
            database.firstInt("SELECT count(*) FROM transactionType"),
            database.firstInt("SELECT count(*) FROM transactions")};
}

// A file that cannot be opened reads the same as an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the helper process, killed at the named place; true when it was killed there.
bool runKilledHelper(const QStringList& arguments, const QString& killAt)
{
    QProcess helper;
    // setProcessEnvironment() replaces the whole environment, so the inherited one is copied first
    // and the kill place added to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DORVASK_KILL_AT"), killAt);
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(PROFILE_CRASH_HELPER), arguments);
    if (!helper.waitForFinished(120000))
        return false;
    // A helper that exits normally gives false whatever its exit code, so a kill place that is
    // never reached fails the test instead of passing it.
    return helper.exitStatus() == QProcess::CrashExit;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so each row works on a folder and a key
// of its own.
class ProfileCrashSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newProfileKilledWhileMadeIsNoneOrComplete_data();
    void newProfileKilledWhileMadeIsNoneOrComplete();
    void repairKilledAtEachStepLosesNothing_data();
    void repairKilledAtEachStepLosesNothing();
    void missingDatabaseBesideARepairIsNotANewProfile_data();
    void missingDatabaseBesideARepairIsNotANewProfile();
    void profileWhoseTablesDoNotFitOpensWithEveryTransaction_data();
    void profileWhoseTablesDoNotFitOpensWithEveryTransaction();

private:
    [[nodiscard]] QString profileFolder() const
    {
        return m_documents->filePath(QStringLiteral(".") + m_key);
    }
    [[nodiscard]] QString databasePath() const
    {
        return QDir(profileFolder()).filePath(QStringLiteral("database.sql"));
    }
    // A complete profile with its transactions, closed again.
    [[nodiscard]] bool makeProfileWithTransactions();
    // Overwrites a middle leaf of `transactions`; answers the rows still readable one by one.
    [[nodiscard]] int damageTransactions();
    [[nodiscard]] bool openProfile();

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
    QString m_key;
    // The transactions a new profile starts with.
    qint64 m_seeded = 0;
};

void ProfileCrashSafetyTest::initTestCase()
{
    registerLogics();
}

void ProfileCrashSafetyTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void ProfileCrashSafetyTest::cleanup()
{
    // Background work may still need the hooks and the folder, so it is waited for before both are
    // dropped.
    QVERIFY(test::waitForBackgroundIdle());
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

bool ProfileCrashSafetyTest::openProfile()
{
    // The local pointer holds the provider while background work runs out and lets go of it on
    // return. Callers look at the file through their own connection afterwards.
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    const bool opened = provider != nullptr;
    (void)test::waitForBackgroundIdle();
    return opened;
}

bool ProfileCrashSafetyTest::makeProfileWithTransactions()
{
    if (!openProfile())
        return false;
    Database database(databasePath());
    // Counted before the insert, so that tests can expect m_seeded + kTransactions rows.
    m_seeded = database.firstInt("SELECT count(*) FROM transactions");
    // The recursive query yields 1 to kTransactions, and each i becomes one row with its own key,
    // the sum i and the date 700000000 + i. For i = 255 the key is
    // 000000FF-0000-4000-8000-000000000000.
    return database.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        QByteArray::number(kTransactions) +
        ") INSERT INTO transactions (primaryKey, sum, description, date) SELECT "
        "printf('%08X-0000-4000-8000-000000000000', i), i, "
        "printf('%.80c', 'x'), 700000000 + i FROM n;");
}

int ProfileCrashSafetyTest::damageTransactions()
{
    qint64 page = 0;
    qint64 pageSize = 0;
    qint64 lastRow = 0;
    {
        Database database(databasePath());
        // Sorting dbstat by path lists the leaves in b-tree order, so the middle entry holds rows
        // from the middle of the table. If SQLite was built without dbstat the list is empty and
        // the answer is -1.
        const QStringList leaves = database.texts(
            "SELECT pageno FROM dbstat WHERE name = 'transactions' AND pagetype = 'leaf' "
            "ORDER BY path");
        if (leaves.size() < 5)
            return -1;
        page = leaves.at(leaves.size() / 2).toLongLong();
        pageSize = database.firstInt("PRAGMA page_size");
        lastRow = database.firstInt("SELECT max(rowid) FROM transactions");
    }
    {
        // SQLite numbers pages from 1: page 7 of 4096 bytes begins at byte 24576. The connection
        // above is already closed, so it neither caches the old page nor writes over the damage.
        QFile file(databasePath());
        if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize) ||
            file.write(QByteArray(static_cast<int>(pageSize), '\x5a')) != pageSize)
            return -1;
    }
    Database database(databasePath());
    int readable = 0;
    // A scan of the whole table stops at the first page it cannot read, so each rowid is looked up
    // by itself. A lookup that lands on the ruined page gives -1, a gap in the rowids gives 0, and
    // neither is counted.
    for (qint64 rowid = 1; rowid <= lastRow; ++rowid) {
        if (database.firstInt("SELECT count(*) FROM transactions WHERE rowid = " +
                              QByteArray::number(rowid)) == 1)
            ++readable;
    }
    return readable;
}

void ProfileCrashSafetyTest::newProfileKilledWhileMadeIsNoneOrComplete_data()
{
    QTest::addColumn<QString>("killAt");
    // Whether the database must already stand at its final path when the helper dies.
    QTest::addColumn<bool>("placed");

    QTest::newRow("template copied") << "new-profile-copied" << false;
    for (int fill = 1; fill <= 5; ++fill)
        QTest::newRow(qPrintable(QStringLiteral("fill %1 done").arg(fill)))
            << QStringLiteral("new-profile-fill#%1").arg(fill) << false;
    QTest::newRow("fill committed") << "new-profile-committed" << false;
    QTest::newRow("file in place") << "new-profile-placed" << true;
}

void ProfileCrashSafetyTest::newProfileKilledWhileMadeIsNoneOrComplete()
{
    QFETCH(QString, killAt);
    QFETCH(bool, placed);

    QVERIFY(runKilledHelper({QStringLiteral("open"), m_documents->path(), m_key}, killAt));

    // Until the finished file is put in place the final path must be vacant, or the next open
    // could take a half-filled file for a profile.
    QCOMPARE(QFileInfo::exists(databasePath()), placed);
    if (placed)
        QVERIFY(readBook(databasePath()).isComplete());

    // The next start makes the profile whole, or finds it so.
    QVERIFY(openProfile());
    const Book book = readBook(databasePath());
    QVERIFY(book.isComplete());
    // Exactly one account: filling a finished profile a second time would show up here as more.
    QCOMPARE(book.accounts, 1);
    // No working file may remain. The dot in the pattern leaves out SQLite's own files such as
    // database.sql-wal.
    QCOMPARE(QDir(profileFolder()).entryList({QStringLiteral("database.sql.*")}), QStringList());
}

void ProfileCrashSafetyTest::repairKilledAtEachStepLosesNothing_data()
{
    QTest::addColumn<QString>("killAt");

    QTest::newRow("second table copied") << "repair-table#2";
    QTest::newRow("rebuilt file complete") << "repair-filled";
    QTest::newRow("damaged file kept aside") << "repair-kept-aside";
    QTest::newRow("rebuilt file in place") << "repair-replaced";
}

void ProfileCrashSafetyTest::repairKilledAtEachStepLosesNothing()
{
    QFETCH(QString, killAt);

    QVERIFY(makeProfileWithTransactions());
    const Book before = readBook(databasePath());
    const int readable = damageTransactions();
    // Some rows must be lost and some left, or the repair would have nothing to prove. The -1 of a
    // failed damageTransactions() is caught here too.
    QVERIFY(readable > 0 && readable < m_seeded + kTransactions);
    const QByteArray damaged = contents(databasePath());

    QVERIFY(runKilledHelper({QStringLiteral("repair"), databasePath()}, killAt));

    // Never without a database: the damaged one untouched, or the whole rebuilt one.
    QVERIFY(QFileInfo::exists(databasePath()));
    // Other bytes mean the replacement has already happened, so the file must then be whole and
    // hold each row that could still be read one by one.
    if (contents(databasePath()) != damaged) {
        QVERIFY(Backuper::testIntegritye(databasePath()));
        QCOMPARE(readBook(databasePath()).transactions, readable);
    }

    QVERIFY(openProfile());
    const Book after = readBook(databasePath());
    // The result must not depend on where the repair was cut off: the readable rows survive, and
    // the tables that were not damaged keep their counts.
    QCOMPARE(after.transactions, readable);
    QCOMPARE(after.accounts, before.accounts);
    QCOMPARE(after.categories, before.categories);
    QCOMPARE(after.types, before.types);
    QVERIFY(!QDir(profileFolder())
                 .entryList({QStringLiteral("database.sql.damaged-*")}, QDir::Files)
                 .isEmpty());
}

void ProfileCrashSafetyTest::missingDatabaseBesideARepairIsNotANewProfile_data()
{
    QTest::addColumn<bool>("rebuiltFile");
    QTest::addColumn<QByteArray>("rebuiltBytes");
    // How old the damaged copy claims to be; -1 in the row that makes no such copy.
    QTest::addColumn<int>("damagedCopyAgeDays");
    // When false, the open must start a new profile that holds only its seeded rows.
    QTest::addColumn<bool>("keepsData");

    QTest::newRow("whole rebuilt file") << true << QByteArray() << -1 << true;
    QTest::newRow("recent damaged copy") << false << QByteArray() << 0 << true;
    QTest::newRow("broken rebuilt file and recent damaged copy")
        << false << QByteArray("half a database") << 0 << true;
    QTest::newRow("damaged copy of long ago") << false << QByteArray() << 30 << false;
}

void ProfileCrashSafetyTest::missingDatabaseBesideARepairIsNotANewProfile()
{
    QFETCH(bool, rebuiltFile);
    QFETCH(QByteArray, rebuiltBytes);
    QFETCH(int, damagedCopyAgeDays);
    QFETCH(bool, keepsData);

    QVERIFY(makeProfileWithTransactions());
    const QDir folder(profileFolder());
    qint64 expected = m_seeded + kTransactions;
    if (rebuiltFile) {
        // The intact database itself plays the rebuilt file, so its full row count is expected
        // back.
        QVERIFY(QFile::rename(databasePath(), folder.filePath("repairedDatabase.sql")));
    } else {
        expected = damageTransactions();
        QVERIFY(expected > 0);
        // The age goes only into the file name. The rows for a recent and an old copy differ in
        // nothing else, so this stamp decides between recovering the data and starting anew.
        const QString stamp =
            Clock::now().addDays(-damagedCopyAgeDays).toString(QStringLiteral("yyyyMMddHHmmss"));
        QVERIFY(QFile::rename(databasePath(), databasePath() + ".damaged-" + stamp));
    }
    if (!rebuiltBytes.isEmpty()) {
        QFile broken(folder.filePath("repairedDatabase.sql"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        QVERIFY(broken.write(rebuiltBytes) == rebuiltBytes.size());
    }

    QVERIFY(openProfile());

    const Book book = readBook(databasePath());
    QVERIFY(book.isComplete());
    QCOMPARE(book.transactions, keepsData ? expected : m_seeded);
    // Nothing an interrupted repair left is deleted unseen.
    if (!rebuiltBytes.isEmpty())
        QCOMPARE(contents(folder.filePath(
                     folder.entryList({QStringLiteral("repairedDatabase.sql*")}).value(0))),
                 rebuiltBytes);
    // Starting anew must leave the old damaged copy where it is.
    if (!keepsData)
        QCOMPARE(folder.entryList({QStringLiteral("database.sql.damaged-*")}).size(), 1);
}

void ProfileCrashSafetyTest::profileWhoseTablesDoNotFitOpensWithEveryTransaction_data()
{
    QTest::addColumn<QByteArray>("change");
    // Whether the open must rebuild the file, which shows as one damaged copy kept aside. A
    // missing service row has to be put right without that.
    QTest::addColumn<bool>("rebuilt");

    QTest::newRow("accounts table dropped") << QByteArray("DROP TABLE balance") << true;
    QTest::newRow("service table dropped") << QByteArray("DROP TABLE service") << true;
    QTest::newRow("change journal table dropped") << QByteArray("DROP TABLE sync") << true;
    QTest::newRow("foreign table")
        << QByteArray("CREATE TABLE stray (x); INSERT INTO stray VALUES (1)") << true;
    QTest::newRow("service row missing") << QByteArray("DELETE FROM service") << false;
}

void ProfileCrashSafetyTest::profileWhoseTablesDoNotFitOpensWithEveryTransaction()
{
    QFETCH(QByteArray, change);
    QFETCH(bool, rebuilt);

    QVERIFY(makeProfileWithTransactions());
    QStringList tables;
    {
        Database database(databasePath());
        // The names are taken before the change and sorted, so comparing them later finds both a
        // table that did not come back and a stray one that stayed.
        tables = database.texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1");
        QVERIFY(database.exec(change));
    }

    QVERIFY(openProfile());

    Database database(databasePath());
    QCOMPARE(database.firstInt("SELECT count(*) FROM transactions"), m_seeded + kTransactions);
    QCOMPARE(database.texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1"),
             tables);
    // Two of the changes remove the service row, alone or with its table, so there the number must
    // have been written anew.
    QCOMPARE(database.firstInt("SELECT versionNumber FROM service"), 54);
    QCOMPARE(QDir(profileFolder()).entryList({QStringLiteral("database.sql.damaged-*")}).size(),
             rebuilt ? 1 : 0);
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

// Runs under QCoreApplication, with no GUI. The test class is declared in a .cpp, so its .moc has
// to be included after it.
QTEST_GUILESS_MAIN(ProfileCrashSafetyTest)

#include "tst_profilecrashsafety.moc"
