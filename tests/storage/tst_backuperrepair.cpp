/*
 * Damages small SQLite files in known ways and checks what the repair saves, what it reports and
 * what it leaves in the folder. Most tests follow one path: build a fixture in a fresh temporary
 * folder, note its rows or bytes, spoil it, call the Backuper, then reopen the result with a
 * separate connection and compare. The fixture helpers return how many rows a spoiled page held,
 * so that expected losses are computed and not guessed. Messages to the user are caught by
 * recording hooks installed before each test. Connections are closed before the raw bytes of a
 * file are read or overwritten.
 */
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/Backuper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

using namespace dorvask;

namespace {

// A connection of the test's own to a database file.
class Database
{
public:
    // With the default flags a path that does not exist yet becomes a new, empty database, which
    // is how the fixtures start. The outcome of opening is not reported here; it shows in the
    // first exec or rows call.
    explicit Database(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, flags, nullptr);
    }
    // Closing at the end of a scope matters to the tests: blocks around a Database make sure that
    // the connection is gone before the file is damaged or handed to the repair.
    ~Database() { sqlite3_close_v2(m_database); }
    // A copy would hold the same handle and close it a second time.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs several statements parted by semicolons and stops at the first that fails. Without a
    // BEGIN in the text each statement commits by itself, so those before the failing one stay in
    // the file.
    bool exec(const QByteArray& sql)
    {
        return sqlite3_exec(m_database, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Every row of the query, each value written with its storage class so that a value
    // that changed class, or a real that lost a bit, reads differently.
    QStringList rows(const QByteArray& sql)
    {
        QStringList rows;
        sqlite3_stmt* statement = nullptr;
        // A query that cannot be prepared answers one row with SQLite's message. Compared with an
        // expected list it fails and prints the cause, where an empty list could pass for an empty
        // table.
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_database))};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                values << valueText(statement, column);
            rows << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // Meant for queries of one column: "int:4096" is cut at the colon and gives 4096. No row gives
    // -1; text that is no number, an error row among it, gives 0.
    qint64 firstInt(const QByteArray& sql)
    {
        const QStringList all = rows(sql);
        return all.isEmpty() ? -1 : all.first().section(QLatin1Char(':'), 1).toLongLong();
    }

    sqlite3* handle() const { return m_database; }

private:
    static QString valueText(sqlite3_stmt* statement, int column)
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return QStringLiteral("null");
        case SQLITE_INTEGER:
            return QStringLiteral("int:%1").arg(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            // Writes the 64 bits of the double as 16 hex digits, so 1.0 reads
            // real:3ff0000000000000. A decimal rendering could round two neighbouring values to
            // the same text and hide a changed bit.
            return QStringLiteral("real:%1").arg(
                std::bit_cast<std::uint64_t>(sqlite3_column_double(statement, column)), 16, 16,
                QLatin1Char('0'));
        case SQLITE_BLOB:
            // An empty blob reads "blob:" and so stays apart from "null"; x'00ff10' reads
            // "blob:00ff10".
            return QStringLiteral("blob:") +
                   QString::fromLatin1(
                       QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                  sqlite3_column_bytes(statement, column))
                           .toHex());
        default:
            // The prefix keeps an empty string, "text:", apart from "null", and the text '1' apart
            // from the integer 1.
            return QStringLiteral("text:") + QString::fromUtf8(reinterpret_cast<const char*>(
                                                 sqlite3_column_text(statement, column)));
        }
    }

    sqlite3* m_database = nullptr;
};

// Large enough that the table takes many leaf pages, so that a middle page has rows before it and
// behind it. Tests also subtract from this number to get the rows expected to survive.
constexpr int kTransactionRows = 600;

// A profile-like database: a table before and one after `transactions`, which spans many
// pages. The odd table counts its keys with AUTOINCREMENT and has lost its last row. With
// `indexed`, the transactions have a key of their own (and so an index); without, only their
// row numbers.
bool writeProfileDatabase(const QString& path, bool indexed = true)
{
    Database database(path);
    // The accounts hold values that a careless copy would change: 9007199254740993 is 2^53 + 1 and
    // does not fit a double, 1e-310 is subnormal, 1.7976931348623157e308 is the largest finite
    // double, and '' and x'' stand beside NULL. Every seventh transaction has a NULL memo, the
    // others 100 characters that fill the pages. The keys run from T0001 to T0600 in the order of
    // the row numbers. The last table is named odd "t" with its quotes, so its name must be
    // escaped wherever it is put into SQL.
    return database.exec(
        "CREATE TABLE accounts (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, balance REAL, "
        "count INTEGER, picture BLOB);"
        "INSERT INTO accounts VALUES ('A1', 'Cash', 0.1, 9007199254740993, x'00ff10');"
        "INSERT INTO accounts VALUES ('A2', NULL, 1e-310, NULL, NULL);"
        "INSERT INTO accounts VALUES ('A3', '', 123456789.12345679, -1, x'');"
        "INSERT INTO accounts VALUES ('A4', 'Bank', 1.7976931348623157e308, 0, NULL);" +
        QByteArray(indexed ? "CREATE TABLE transactions (primaryKey TEXT PRIMARY KEY NOT NULL, "
                           : "CREATE TABLE transactions (primaryKey TEXT NOT NULL, ") +
        "amount DOUBLE, memo TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        QByteArray::number(kTransactionRows) +
        ") "
        "INSERT INTO transactions SELECT printf('T%04d', i), i / 3.0, "
        "CASE WHEN i % 7 = 0 THEN NULL ELSE printf('%.100c', 'm') END FROM n;"
        "CREATE TABLE \"odd \"\"t\"\"\" (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT);"
        "INSERT INTO \"odd \"\"t\"\"\" (label) VALUES ('one'), ('two'), (NULL);"
        "DELETE FROM \"odd \"\"t\"\"\" WHERE id = 3;");
}

struct DamagedPage
{
    // Stays -1 until a page has been chosen, and 0 is a valid answer: the page is then the first
    // of its table.
    int rowsBefore = -1;
    int rowsOnPage = 0;
};

// Overwrites a leaf page of the table (by default the middle one; "last" takes the last) and
// answers how many of the table's rows lie before it and on it; rowsBefore is -1 when the
// fixture could not be made.
DamagedPage damageLeafOf(const QString& path, const QByteArray& table = "transactions",
                         bool last = false)
{
    DamagedPage damaged;
    qint64 pageNumber = 0;
    qint64 pageSize = 0;
    {
        // The block ends the connection before the file is written to directly, so no lock or
        // cached page of SQLite's is in the way.
        Database database(path);
        // dbstat lists the pages of a table. Ordering by path follows the tree from left to right,
        // which for a table is the order of row numbers, so the cells of earlier leaves can be
        // summed as the rows before the chosen one.
        const QStringList leaves = database.rows("SELECT pageno, ncell FROM dbstat WHERE name = '" +
                                                 table + "' AND pagetype = 'leaf' ORDER BY path");
        if (leaves.isEmpty())
            return damaged;
        // With 17 leaves the middle is index 8 and the last index 16. A table that fits one page
        // has its root as the only leaf, and both choices give index 0.
        const int chosen =
            last ? static_cast<int>(leaves.size() - 1) : static_cast<int>(leaves.size() / 2);
        // Takes the second column of a row as written by rows(): "int:12|int:34" becomes "int:34"
        // and then 34. On a table leaf a cell is a row.
        const auto cells = [&leaves](int leaf) {
            return leaves.at(leaf)
                .section(QLatin1Char('|'), 1)
                .section(QLatin1Char(':'), 1)
                .toInt();
        };
        int before = 0;
        for (int leaf = 0; leaf < chosen; ++leaf)
            before += cells(leaf);
        damaged.rowsOnPage = cells(chosen);
        pageNumber = leaves.at(chosen)
                         .section(QLatin1Char('|'), 0, 0)
                         .section(QLatin1Char(':'), 1)
                         .toLongLong();
        pageSize = database.firstInt("PRAGMA page_size");
        damaged.rowsBefore = before;
    }
    QFile file(path);
    // Pages count from 1, so page 5 of 4096 bytes begins at offset 16384. Page 1 is refused
    // because it holds the file header and the schema, and losing it would be another kind of
    // damage; a page number that could not be read is 0 and is refused as well. The byte a5 is no
    // valid page type, so SQLite reports the page as corrupt when it reads it.
    if (pageNumber < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) ||
        !file.seek((pageNumber - 1) * pageSize) ||
        file.write(QByteArray(static_cast<int>(pageSize), '\xa5')) != pageSize)
        damaged.rowsBefore = -1;
    return damaged;
}

// The short form for tests that need a damaged file but not the size of the loss. They check for
// more than 0, which also catches the -1 of a fixture that failed.
int damageMiddleLeafOfTransactions(const QString& path)
{
    return damageLeafOf(path).rowsBefore;
}

// How many rows of the table can still be read one by one through their row numbers 1 … last.
int rowsReadableByRowid(const QString& path, const QByteArray& table, int last)
{
    Database database(path);
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = "SELECT * FROM " + table + " WHERE rowid = ?";
    if (sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr) !=
        SQLITE_OK)
        return -1;
    int readable = 0;
    // Each lookup walks down the tree by itself, so a bad leaf costs just the rows on it. One scan
    // over the table would end at the first bad page and miss the rows behind.
    for (int rowid = 1; rowid <= last; ++rowid) {
        sqlite3_bind_int(statement, 1, rowid);
        if (sqlite3_step(statement) == SQLITE_ROW)
            ++readable;
        // Needed after a failed step as much as after a good one: a statement that has not been
        // reset takes no new value for its parameter.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return readable;
}

// A missing file and an empty one both give no bytes. The tests with a missing file rely on this
// when they compare before and after.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or cuts an existing one to nothing first, so it ends up with exactly these
// bytes.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sorted by name so that two listings can be compared as they are. Journals and other files beside
// the database are listed too, so one left behind makes a comparison fail.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each test function, and each data row of it, works in its own folder with its own recorder, so
// none sees files or alerts of another. Functions ending in _data supply the rows for the function
// of the same name.
class BackuperRepairTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void integrityTestOnlyReads_data();
    void integrityTestOnlyReads();
    void unreadableFileIsLeftAsItWas_data();
    void unreadableFileIsLeftAsItWas();
    void repairKeepsEverythingStillReadable_data();
    void repairKeepsEverythingStillReadable();
    void repairThatRecoversNothingOfATableFails();
    void generatedProfileKeepsEveryRowReadableByRowid_data();
    void generatedProfileKeepsEveryRowReadableByRowid();
    void leftoverRepairCopyAddsNoRows();
    void emptyRepairCopyIsFreshAndKeepsWhatStoodThere_data();
    void emptyRepairCopyIsFreshAndKeepsWhatStoodThere();
    void damagedFileIsKeptUnderAFreeName_data();
    void damagedFileIsKeptUnderAFreeName();
    void interruptedWriteIsRolledBackBeforeTheRebuild();
    void quietRepairTellsNothingAndAnswersItsCounts();
    void repairThatCarriesNothingOverDoesNotCallItRecovered();
    void fileWithoutTablesIsTold_data();
    void fileWithoutTablesIsTold();

private:
    // The working copy is expected beside this file under a name of its own, and kept files begin
    // with this name, so the patterns in the tests depend on it.
    QString databaseFile() const { return m_folder->filePath(QStringLiteral("database.sql")); }

    std::unique_ptr<QTemporaryDir> m_folder;
    // Shared with the hooks in use, so that a test can read the recorded calls after the repair
    // returns.
    std::shared_ptr<RecordingShellHooks> m_hooks;
};

void BackuperRepairTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
}

// Also runs after a test that failed halfway, so neither the recorder nor the folder outlives its
// row.
void BackuperRepairTest::cleanup()
{
    ShellHooks::setCurrent(nullptr);
    m_folder.reset();
}

void BackuperRepairTest::integrityTestOnlyReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("passes");

    QTest::newRow("whole database") << "whole" << true;
    QTest::newRow("text file") << "text" << false;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("unreadable page") << "damaged" << false;
}

// The listing is taken after the fixture is complete. For the missing file it is empty, and a
// check that opened the path with permission to create would add an entry and be caught.
void BackuperRepairTest::integrityTestOnlyReads()
{
    QFETCH(QString, file);
    QFETCH(bool, passes);

    const QString path = databaseFile();
    if (file == QLatin1String("whole") || file == QLatin1String("damaged"))
        QVERIFY(writeProfileDatabase(path));
    if (file == QLatin1String("damaged"))
        QVERIFY(damageMiddleLeafOfTransactions(path) > 0);
    if (file == QLatin1String("text"))
        QVERIFY(writeFile(path, "Not a database, just some words.\n"));
    const QStringList before = entries(m_folder->path());
    const QByteArray bytes = contents(path);

    QCOMPARE(Backuper::testIntegritye(path), passes);
    QCOMPARE(entries(m_folder->path()), before);
    QCOMPARE(contents(path), bytes);
}

void BackuperRepairTest::unreadableFileIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("text file") << QByteArray("Not a database, just some words.\n");
    // No bytes stand for no file: nothing is written, and the same empty value is what contents()
    // gives for a missing file afterwards.
    QTest::newRow("missing file") << QByteArray();
}

void BackuperRepairTest::unreadableFileIsLeftAsItWas()
{
    QFETCH(QByteArray, text);

    const QString path = databaseFile();
    if (!text.isEmpty())
        QVERIFY(writeFile(path, text));
    const QStringList before = entries(m_folder->path());

    QVERIFY(!Backuper::testIntegritye(path));
    // The repair must refuse here without moving the file aside or leaving a working copy; the
    // listing and the bytes below would show either.
    QVERIFY(!Backuper::repairDatabase(path));
    QCOMPARE(entries(m_folder->path()), before);
    QCOMPARE(contents(path), text);
}

void BackuperRepairTest::repairKeepsEverythingStillReadable_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<bool>("lastLeaf");
    QTest::addColumn<bool>("exactCount");

    QTest::newRow("middle page, rows listed by an index") << true << false << true;
    QTest::newRow("middle page, no index") << false << false << true;
    QTest::newRow("last page, rows listed by an index") << true << true << true;
    // The one case where the loss cannot be counted. Behind a middle page the next row number
    // shows how wide the gap is, and an index still lists the lost rows, but here neither is left
    // to tell how far the table went.
    QTest::newRow("last page, no index") << false << true << false;
}

// Notes the rows while the file is whole, spoils one leaf and expects the repair to return
// precisely the rest. It then checks the other traces of a repair: the damaged file kept byte for
// byte, no working copy left, and one alert with the loss and the place.
void BackuperRepairTest::repairKeepsEverythingStillReadable()
{
    QFETCH(bool, indexed);
    QFETCH(bool, lastLeaf);
    QFETCH(bool, exactCount);

    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path, indexed));
    QStringList accounts;
    QStringList transactions;
    {
        Database database(path);
        accounts = database.rows("SELECT * FROM accounts");
        transactions = database.rows("SELECT * FROM transactions");
    }
    QCOMPARE(transactions.size(), kTransactionRows);
    const DamagedPage damaged = damageLeafOf(path, "transactions", lastLeaf);
    // Rows must lie before the damaged page, or the test would not show that both sides of the gap
    // are kept. A fixture that failed gives -1 and stops here too.
    QVERIFY(damaged.rowsBefore > 0);
    const QByteArray damagedBytes = contents(path);
    QVERIFY(!Backuper::testIntegritye(path));

    QVERIFY(Backuper::repairDatabase(path));

    QVERIFY(Backuper::testIntegritye(path));
    Database repaired(path);
    QCOMPARE(repaired.rows("SELECT * FROM accounts"), accounts);
    // Only the rows of the damaged page are gone; the ones behind it are kept.
    QCOMPARE(repaired.rows("SELECT * FROM transactions"),
             transactions.mid(0, damaged.rowsBefore) +
                 transactions.mid(damaged.rowsBefore + damaged.rowsOnPage));
    QCOMPARE(repaired.rows("SELECT * FROM \"odd \"\"t\"\"\""),
             QStringList({QStringLiteral("int:1|text:one"), QStringLiteral("int:2|text:two")}));
    // The key of the deleted row is not handed out again.
    QVERIFY(repaired.exec("INSERT INTO \"odd \"\"t\"\"\" (label) VALUES ('new')"));
    // Rows 1 and 2 are left, so a counter rebuilt from the highest key would hand out 3. A 4 shows
    // that the count kept by AUTOINCREMENT was carried over.
    QCOMPARE(sqlite3_last_insert_rowid(repaired.handle()), 4);

    // The end of the name is a time stamp taken from the clock, hence the pattern.
    const QStringList kept =
        QDir(m_folder->path()).entryList({QStringLiteral("database.sql.damaged-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(contents(m_folder->filePath(kept.first())), damagedBytes);
    QVERIFY(!QFileInfo::exists(Backuper::repearedDatabasePathWithDatabasePath(path)));

    // The user learns what was lost and where the damaged file is.
    const QString count =
        exactCount ? QString::number(damaged.rowsOnPage) : Strings::text("RepairLostUnknown");
    // The whole list is compared, so a second alert would fail the test as well.
    QCOMPARE(m_hooks->alerts(),
             QStringList{Strings::text("RepairedDatabaseLostRowsMessage")
                             .arg(Strings::text("RepairLostTransactions").arg(count),
                                  m_folder->filePath(kept.first()))});
}

void BackuperRepairTest::repairThatRecoversNothingOfATableFails()
{
    // Every row of the small table lies on its one page.
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    {
        Database database(path);
        QVERIFY(database.exec("CREATE TABLE few (k TEXT PRIMARY KEY, v); "
                              "INSERT INTO few VALUES ('a', 1), ('b', 2);"));
    }
    // Here 0 is the good answer: the table's single leaf was hit and no rows lie before it. -1
    // would mean that the damage was not done.
    QVERIFY(damageLeafOf(path, "few").rowsBefore == 0);
    const QByteArray damagedBytes = contents(path);

    QVERIFY(!Backuper::repairDatabase(path));
    QVERIFY(!Backuper::repairDatabase(path));

    QCOMPARE(contents(path), damagedBytes);
    QVERIFY(!QFileInfo::exists(Backuper::repearedDatabasePathWithDatabasePath(path)));
    // Kept aside as well, once however often the repair is tried.
    const QStringList kept =
        QDir(m_folder->path()).entryList({QStringLiteral("database.sql.damaged-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(contents(m_folder->filePath(kept.first())), damagedBytes);
    // A repair that fails answers false and shows nothing itself.
    QVERIFY(m_hooks->alerts().isEmpty());
}

void BackuperRepairTest::generatedProfileKeepsEveryRowReadableByRowid_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1U;
    QTest::newRow("seed 7") << 7U;
    QTest::newRow("seed 42") << 42U;
}

// Uses the real template with 10000 generated rows and random garbage in place of a small fixture
// with a uniform pattern. What can be read row by row before the repair is the measure for what
// must be there afterwards.
void BackuperRepairTest::generatedProfileKeepsEveryRowReadableByRowid()
{
    QFETCH(quint32, seed);
    constexpr int kRows = 10000;

    const QString path = databaseFile();
    QVERIFY(QFile::copy(QStringLiteral(":/templates/database.sql"), path));
    // A file copied out of Qt's resources is read-only, and the inserts below need to write.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qint64 pageNumber = 0;
    qint64 pageSize = 0;
    // The same seed gives the same page and the same garbage on each run. The page is drawn first
    // and the bytes after it, so another order of draws would change what a seed stands for.
    QRandomGenerator random(seed);
    {
        Database database(path);
        QVERIFY(database.exec(
            "INSERT INTO balance (primaryKey, name) VALUES ('B1', 'Wallet');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            QByteArray::number(kRows) +
            ") INSERT INTO transactions (primaryKey, sum, description, date, cashFlowPrimaryKey, "
            "transactionTypePrimaryKey) SELECT printf('%08X-0000-4000-8000-%012d', i, i), i * "
            "1.25, printf('Groceries %d', i), 700000000 + i * 3600, 'B1', 'T2' FROM n;"));
        // No order is asked for, since one leaf is drawn at random and the rows before it are not
        // counted.
        const QStringList leaves = database.rows(
            "SELECT pageno FROM dbstat WHERE name = 'transactions' AND pagetype = 'leaf'");
        QVERIFY(leaves.size() > 100);
        pageNumber = leaves.at(static_cast<qsizetype>(random.bounded(leaves.size())))
                         .section(QLatin1Char(':'), 1)
                         .toLongLong();
        pageSize = database.firstInt("PRAGMA page_size");
    }
    QByteArray garbage(static_cast<int>(pageSize), Qt::Uninitialized);
    for (char& byte : garbage)
        byte = static_cast<char>(random.bounded(256));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek((pageNumber - 1) * pageSize));
        QCOMPARE(file.write(garbage), pageSize);
    }
    // Must be counted before the repair replaces the file. A result strictly between 0 and all
    // rows shows that the garbage hit the table and did not make all of it unreadable.
    const int readable = rowsReadableByRowid(path, "transactions", kRows);
    QVERIFY(readable > 0 && readable < kRows);

    QVERIFY(Backuper::repairDatabase(path));

    QVERIFY(Backuper::testIntegritye(path));
    Database repaired(path);
    QCOMPARE(repaired.firstInt("SELECT count(*) FROM transactions"), readable);
    QCOMPARE(repaired.firstInt("SELECT count(*) FROM balance"), 1);
    QCOMPARE(repaired.firstInt("SELECT versionNumber FROM service"), 54);
    QCOMPARE(m_hooks->alerts().size(), 1);
    // If 9960 rows could be read, the alert has to speak of 40 lost ones.
    QVERIFY2(m_hooks->alerts().first().contains(
                 Strings::text("RepairLostTransactions").arg(kRows - readable)),
             qPrintable(m_hooks->alerts().first()));
}

void BackuperRepairTest::leftoverRepairCopyAddsNoRows()
{
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    const QString leftover = Backuper::repearedDatabasePathWithDatabasePath(path);
    QCOMPARE(leftover, m_folder->filePath(QStringLiteral("repairedDatabase.sql")));
    {
        Database stale(leftover);
        // The stale copy has an accounts table with the same columns as the real one, so a repair
        // that wrote into it would succeed and mix in the STALE row. The extra table would show
        // that the old file was reused.
        QVERIFY(stale.exec("CREATE TABLE accounts (primaryKey TEXT PRIMARY KEY NOT NULL, name "
                           "TEXT, balance REAL, count INTEGER, picture BLOB);"
                           "INSERT INTO accounts VALUES ('STALE', 'x', 1, 1, NULL);"
                           "CREATE TABLE stale (x); INSERT INTO stale VALUES (1);"));
    }

    // The database itself is whole here. The repair rebuilds it all the same, which lets this test
    // look at the leftover alone.
    QVERIFY(Backuper::repairDatabase(path));

    Database repaired(path);
    QCOMPARE(repaired.rows("SELECT primaryKey FROM accounts"),
             QStringList({QStringLiteral("text:A1"), QStringLiteral("text:A2"),
                          QStringLiteral("text:A3"), QStringLiteral("text:A4")}));
    QCOMPARE(repaired.rows("SELECT name FROM sqlite_master WHERE name = 'stale'"), QStringList());
    QVERIFY(!QFileInfo::exists(leftover));
    // What the interrupted repair had made is kept, not deleted unseen.
    const QStringList kept =
        QDir(m_folder->path())
            .entryList({QStringLiteral("repairedDatabase.sql.leftover-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    Database stale(m_folder->filePath(kept.first()));
    QCOMPARE(stale.rows("SELECT primaryKey FROM accounts"), QStringList{"text:STALE"});
}

void BackuperRepairTest::emptyRepairCopyIsFreshAndKeepsWhatStoodThere_data()
{
    QTest::addColumn<QString>("standing");
    QTest::addColumn<bool>("made");
    // What lies beside the database afterwards, a kept leftover by the rows it holds.
    QTest::addColumn<QStringList>("beside");

    // The expected names stand in the order of entries(), sorted by name; a kept leftover sorts
    // behind the copy because its name begins with the copy's.
    QTest::newRow("nothing there")
        << "" << true << QStringList{"database.sql", "repairedDatabase.sql"};
    QTest::newRow("an interrupted repair's copy with rows: kept aside")
        << "leftover" << true
        << QStringList{"database.sql", "repairedDatabase.sql", "kept leftover: text:STALE"};
    // The .part file is missing from the expected list: unlike a copy with rows, it is not kept.
    QTest::newRow("a copy cut short: replaced")
        << "part" << true << QStringList{"database.sql", "repairedDatabase.sql"};
    QTest::newRow("no folder to copy into") << "no folder" << false << QStringList{};
}

void BackuperRepairTest::emptyRepairCopyIsFreshAndKeepsWhatStoodThere()
{
    QFETCH(QString, standing);
    QFETCH(bool, made);
    QFETCH(QStringList, beside);

    // The folder "missing" is not created, so no copy can be made and its listing is empty.
    const QString folder = standing == QLatin1String("no folder")
                               ? m_folder->filePath(QStringLiteral("missing"))
                               : m_folder->path();
    const QString path = QDir(folder).filePath(QStringLiteral("database.sql"));
    const QString repaired = Backuper::repearedDatabasePathWithDatabasePath(path);
    if (standing != QLatin1String("no folder"))
        QVERIFY(writeProfileDatabase(path));
    if (standing == QLatin1String("leftover")) {
        Database stale(repaired);
        QVERIFY(stale.exec("CREATE TABLE accounts (primaryKey TEXT); "
                           "INSERT INTO accounts VALUES ('STALE');"));
    }
    if (standing == QLatin1String("part"))
        QVERIFY(writeFile(repaired + QStringLiteral(".part"), "half a templ"));

    QCOMPARE(Backuper::createEmptyDatabaseWithDatabasePath(path), made);

    QStringList found;
    // A leftover's name ends in a part that changes, so it is replaced by its rows before the
    // comparison. This also shows that the file kept is the old one and can still be opened.
    for (const QString& name : entries(folder)) {
        if (name.startsWith(QLatin1String("repairedDatabase.sql.leftover-"))) {
            Database kept(QDir(folder).filePath(name));
            found.append(QStringLiteral("kept leftover: ") +
                         kept.rows("SELECT primaryKey FROM accounts").join(QLatin1Char(',')));
        } else {
            found.append(name);
        }
    }
    QCOMPARE(found, beside);
    if (!made)
        return;
    // An empty database the repair can write into.
    Database copy(repaired);
    QCOMPARE(copy.rows("SELECT name FROM sqlite_master"), QStringList());
    QVERIFY(copy.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
}

void BackuperRepairTest::damagedFileIsKeptUnderAFreeName_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    // The digits are the time that the test below fixes, 2031-02-03 04:05:06. A name in use gets a
    // suffix that begins at -2, not at -1.
    const QString stem = QStringLiteral("database.sql.damaged-20310203040506");
    QTest::newRow("name free") << QStringList() << stem;
    QTest::newRow("name taken") << QStringList{stem} << stem + QStringLiteral("-2");
    QTest::newRow("two names taken")
        << QStringList{stem, stem + QStringLiteral("-2")} << stem + QStringLiteral("-3");
}

void BackuperRepairTest::damagedFileIsKeptUnderAFreeName()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);

    // Holds the clock still while it is in scope, which makes the time stamp in the kept name
    // known beforehand.
    ScopedFixedClock clock(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    const QByteArray original = contents(path);
    // Each file that blocks a name holds that name as its content, so overwriting or swapping one
    // would be noticed.
    for (const QString& name : taken)
        QVERIFY(writeFile(m_folder->filePath(name), name.toUtf8()));
    // Left over from a crash; SQLite does not clear it away for a file in rollback mode.
    QVERIFY(writeFile(path + QStringLiteral("-shm"), "stale index"));

    QVERIFY(Backuper::repairDatabase(path));

    QCOMPARE(contents(m_folder->filePath(expected)), original);
    for (const QString& name : taken)
        QCOMPARE(contents(m_folder->filePath(name)), name.toUtf8());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
    // The side file moves along under the kept file's new name. Left at the old place it would
    // stand beside the rebuilt database, to which it does not belong.
    QCOMPARE(contents(m_folder->filePath(expected) + QStringLiteral("-shm")),
             QByteArray("stale index"));
    QVERIFY(Backuper::testIntegritye(path));
}

void BackuperRepairTest::interruptedWriteIsRolledBackBeforeTheRebuild()
{
    // A copy of the file and its journal taken in the middle of a write is what a crash leaves.
    const QString live = m_folder->filePath(QStringLiteral("live.sql"));
    QVERIFY(writeProfileDatabase(live));
    QStringList committed;
    const QString path = databaseFile();
    {
        Database writer(live);
        committed = writer.rows("SELECT * FROM transactions");
        // A small cache makes the write spill into the file before it ends.
        QVERIFY(writer.exec("PRAGMA cache_size = 2; BEGIN;"
                            "UPDATE transactions SET memo = 'half written', amount = -1;"));
        QVERIFY(QFile::copy(live, path));
        // SQLite looks for the journal under the database's name plus -journal, so the copy has to
        // be renamed to match.
        QVERIFY(QFile::copy(live + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        QVERIFY(writer.exec("ROLLBACK"));
    }
    // Shows that the copy really holds half-written pages; otherwise the test would pass without a
    // rollback ever being needed. The live file is back to its old state through the ROLLBACK.
    QVERIFY(contents(path) != contents(live));

    QVERIFY(Backuper::repairDatabase(path));

    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(Backuper::testIntegritye(path));
    Database repaired(path);
    // Values from before the update, with no 'half written' memo left, show that the journal was
    // applied before the rows were read out.
    QCOMPARE(repaired.rows("SELECT * FROM transactions"), committed);
}

void BackuperRepairTest::quietRepairTellsNothingAndAnswersItsCounts()
{
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    const DamagedPage damaged = damageLeafOf(path);
    QVERIFY(damaged.rowsBefore > 0);
    const QByteArray damagedBytes = contents(path);

    Backuper::RepairOutcome outcome;
    QVERIFY(Backuper::repairDatabaseQuietly(path, &outcome));

    // The caller asks the user; nothing is shown, and nothing is left for the next open to show.
    QVERIFY(m_hooks->calls().isEmpty());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".notice")));
    QVERIFY(Backuper::testIntegritye(path));
    // Four accounts, the transactions off the damaged page and the two rows of the odd table.
    QCOMPARE(outcome.recoveredRows, 4 + kTransactionRows - damaged.rowsOnPage + 2);
    QCOMPARE(outcome.lostRows, damaged.rowsOnPage);
    QVERIFY(!outcome.lostUncounted);
    QCOMPARE(outcome.lost,
             QStringList{Strings::text("RepairLostTransactions").arg(damaged.rowsOnPage)});
    QCOMPARE(contents(outcome.keptAs), damagedBytes);
}

void BackuperRepairTest::repairThatCarriesNothingOverDoesNotCallItRecovered()
{
    // A file whose only table is none of the template's: the rebuilt file is the template alone.
    const QString templateFile = m_folder->filePath(QStringLiteral("template.sql"));
    // The temporary Database is closed at the end of the statement, so the file is finished before
    // the repair reads it.
    QVERIFY(Database(templateFile).exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1);"));
    const QString path = databaseFile();
    QVERIFY(Database(path).exec("CREATE TABLE foreign_rows (y); INSERT INTO foreign_rows VALUES "
                                "('a'), ('b');"));

    QVERIFY(Backuper::repairDatabaseFromTemplate(path, templateFile));

    const QStringList kept =
        QDir(m_folder->path()).entryList({QStringLiteral("database.sql.damaged-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The file opens and the repair succeeds, yet both rows of foreign_rows have no place in the
    // result. The message must therefore say that nothing was recovered and name the kept file,
    // where those rows still are.
    QCOMPARE(m_hooks->alerts(), QStringList{Strings::text("RepairedDatabaseNothingRecoveredMessage")
                                                .arg(m_folder->filePath(kept.first()))});
}

void BackuperRepairTest::fileWithoutTablesIsTold_data()
{
    QTest::addColumn<QByteArray>("setUp");
    QTest::addColumn<bool>("holdsNoTables");

    QTest::newRow("zero length") << QByteArray() << true;
    // The file still has pages from the dropped table, so its size alone would not tell that it
    // has no tables.
    QTest::newRow("every table dropped")
        << QByteArray("CREATE TABLE t (x); INSERT INTO t VALUES (1); DROP TABLE t;") << true;
    QTest::newRow("only its header page") << QByteArray("PRAGMA user_version = 7;") << true;
    QTest::newRow("one table, no rows") << QByteArray("CREATE TABLE t (x);") << false;
}

void BackuperRepairTest::fileWithoutTablesIsTold()
{
    QFETCH(QByteArray, setUp);
    QFETCH(bool, holdsNoTables);

    const QString path = databaseFile();
    // SQLite takes a file of zero length for an empty database, so this is a starting point for
    // each row and a case of its own.
    QVERIFY(writeFile(path, {}));
    if (!setUp.isEmpty())
        QVERIFY(Database(path).exec(setUp));
    const QByteArray bytes = contents(path);

    QCOMPARE(Backuper::holdsNoTables(path), holdsNoTables);
    // The integrity test alone lets every one of them pass.
    QVERIFY(Backuper::testIntegritye(path));
    QCOMPARE(contents(path), bytes);
    // A missing file is not the same as one without tables, so the answer is false.
    QVERIFY(!Backuper::holdsNoTables(m_folder->filePath(QStringLiteral("missing.sql"))));
}

// Runs the tests with a core application, so no display is needed.
QTEST_GUILESS_MAIN(BackuperRepairTest)

#include "tst_backuperrepair.moc"
