#include "foundation/Clock.h"
#include "storage/Backuper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    explicit Database(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, flags, nullptr);
    }
    ~Database() { sqlite3_close_v2(m_database); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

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
            return QStringLiteral("real:%1").arg(
                std::bit_cast<std::uint64_t>(sqlite3_column_double(statement, column)), 16, 16,
                QLatin1Char('0'));
        case SQLITE_BLOB:
            return QStringLiteral("blob:") +
                   QString::fromLatin1(
                       QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                  sqlite3_column_bytes(statement, column))
                           .toHex());
        default:
            return QStringLiteral("text:") + QString::fromUtf8(reinterpret_cast<const char*>(
                                                 sqlite3_column_text(statement, column)));
        }
    }

    sqlite3* m_database = nullptr;
};

constexpr int kTransactionRows = 600;

// A profile-like database: a table before and one after `transactions`, which spans many
// pages. The odd table counts its keys with AUTOINCREMENT and has lost its last row.
bool writeProfileDatabase(const QString& path)
{
    Database database(path);
    return database.exec(
        "CREATE TABLE accounts (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, balance REAL, "
        "count INTEGER, picture BLOB);"
        "INSERT INTO accounts VALUES ('A1', 'Cash', 0.1, 9007199254740993, x'00ff10');"
        "INSERT INTO accounts VALUES ('A2', NULL, 1e-310, NULL, NULL);"
        "INSERT INTO accounts VALUES ('A3', '', 123456789.12345679, -1, x'');"
        "INSERT INTO accounts VALUES ('A4', 'Bank', 1.7976931348623157e308, 0, NULL);"
        "CREATE TABLE transactions (primaryKey TEXT PRIMARY KEY NOT NULL, amount DOUBLE, "
        "memo TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        QByteArray::number(kTransactionRows) +
        ") "
        "INSERT INTO transactions SELECT printf('T%04d', i), i / 3.0, "
        "CASE WHEN i % 7 = 0 THEN NULL ELSE printf('%.100c', 'm') END FROM n;"
        "CREATE TABLE \"odd \"\"t\"\"\" (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT);"
        "INSERT INTO \"odd \"\"t\"\"\" (label) VALUES ('one'), ('two'), (NULL);"
        "DELETE FROM \"odd \"\"t\"\"\" WHERE id = 3;");
}

// Overwrites a leaf page in the middle of `transactions` and answers how many rows of the table
// lie before it; -1 when the fixture could not be made.
int damageMiddleLeafOfTransactions(const QString& path)
{
    qint64 pageNumber = 0;
    qint64 pageSize = 0;
    int rowsBefore = 0;
    {
        Database database(path);
        const QStringList leaves =
            database.rows("SELECT pageno, ncell FROM dbstat WHERE name = 'transactions' AND "
                          "pagetype = 'leaf' ORDER BY path");
        if (leaves.size() < 5)
            return -1;
        const int middle = static_cast<int>(leaves.size() / 2);
        for (int leaf = 0; leaf < middle; ++leaf)
            rowsBefore +=
                leaves.at(leaf).section(QLatin1Char('|'), 1).section(QLatin1Char(':'), 1).toInt();
        pageNumber = leaves.at(middle)
                         .section(QLatin1Char('|'), 0, 0)
                         .section(QLatin1Char(':'), 1)
                         .toLongLong();
        pageSize = database.firstInt("PRAGMA page_size");
    }
    QFile file(path);
    if (pageNumber < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) ||
        !file.seek((pageNumber - 1) * pageSize) ||
        file.write(QByteArray(static_cast<int>(pageSize), '\xa5')) != pageSize)
        return -1;
    return rowsBefore;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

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
    void repairKeepsEverythingStillReadable();
    void leftoverRepairCopyAddsNoRows();
    void damagedFileIsKeptUnderAFreeName_data();
    void damagedFileIsKeptUnderAFreeName();
    void interruptedWriteIsRolledBackBeforeTheRebuild();

private:
    QString databaseFile() const { return m_folder->filePath(QStringLiteral("database.sql")); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void BackuperRepairTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void BackuperRepairTest::cleanup()
{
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
    QVERIFY(!Backuper::repairDatabase(path));
    QCOMPARE(entries(m_folder->path()), before);
    QCOMPARE(contents(path), text);
}

void BackuperRepairTest::repairKeepsEverythingStillReadable()
{
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    QStringList accounts;
    QStringList transactions;
    {
        Database database(path);
        accounts = database.rows("SELECT * FROM accounts");
        transactions = database.rows("SELECT * FROM transactions");
    }
    QCOMPARE(transactions.size(), kTransactionRows);
    const int rowsBefore = damageMiddleLeafOfTransactions(path);
    QVERIFY(rowsBefore > 0);
    const QByteArray damaged = contents(path);
    QVERIFY(!Backuper::testIntegritye(path));

    QVERIFY(Backuper::repairDatabase(path));

    QVERIFY(Backuper::testIntegritye(path));
    Database repaired(path);
    QCOMPARE(repaired.rows("SELECT * FROM accounts"), accounts);
    QCOMPARE(repaired.rows("SELECT * FROM transactions"), transactions.mid(0, rowsBefore));
    QCOMPARE(repaired.rows("SELECT * FROM \"odd \"\"t\"\"\""),
             QStringList({QStringLiteral("int:1|text:one"), QStringLiteral("int:2|text:two")}));
    // The key of the deleted row is not handed out again.
    QVERIFY(repaired.exec("INSERT INTO \"odd \"\"t\"\"\" (label) VALUES ('new')"));
    QCOMPARE(sqlite3_last_insert_rowid(repaired.handle()), 4);

    const QStringList kept =
        QDir(m_folder->path()).entryList({QStringLiteral("database.sql.damaged-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(contents(m_folder->filePath(kept.first())), damaged);
    QVERIFY(!QFileInfo::exists(Backuper::repearedDatabasePathWithDatabasePath(path)));
}

void BackuperRepairTest::leftoverRepairCopyAddsNoRows()
{
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    const QString leftover = Backuper::repearedDatabasePathWithDatabasePath(path);
    QCOMPARE(leftover, m_folder->filePath(QStringLiteral("repairedDatabase.sql")));
    {
        Database stale(leftover);
        QVERIFY(stale.exec("CREATE TABLE accounts (primaryKey TEXT PRIMARY KEY NOT NULL, name "
                           "TEXT, balance REAL, count INTEGER, picture BLOB);"
                           "INSERT INTO accounts VALUES ('STALE', 'x', 1, 1, NULL);"
                           "CREATE TABLE stale (x); INSERT INTO stale VALUES (1);"));
    }

    QVERIFY(Backuper::repairDatabase(path));

    Database repaired(path);
    QCOMPARE(repaired.rows("SELECT primaryKey FROM accounts"),
             QStringList({QStringLiteral("text:A1"), QStringLiteral("text:A2"),
                          QStringLiteral("text:A3"), QStringLiteral("text:A4")}));
    QCOMPARE(repaired.rows("SELECT name FROM sqlite_master WHERE name = 'stale'"), QStringList());
    QVERIFY(!QFileInfo::exists(leftover));
}

void BackuperRepairTest::damagedFileIsKeptUnderAFreeName_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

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

    ScopedFixedClock clock(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    const QString path = databaseFile();
    QVERIFY(writeProfileDatabase(path));
    const QByteArray original = contents(path);
    for (const QString& name : taken)
        QVERIFY(writeFile(m_folder->filePath(name), name.toUtf8()));
    // Left over from a crash; SQLite does not clear it away for a file in rollback mode.
    QVERIFY(writeFile(path + QStringLiteral("-shm"), "stale index"));

    QVERIFY(Backuper::repairDatabase(path));

    QCOMPARE(contents(m_folder->filePath(expected)), original);
    for (const QString& name : taken)
        QCOMPARE(contents(m_folder->filePath(name)), name.toUtf8());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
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
        QVERIFY(QFile::copy(live + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        QVERIFY(writer.exec("ROLLBACK"));
    }
    QVERIFY(contents(path) != contents(live));

    QVERIFY(Backuper::repairDatabase(path));

    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(Backuper::testIntegritye(path));
    Database repaired(path);
    QCOMPARE(repaired.rows("SELECT * FROM transactions"), committed);
}

QTEST_GUILESS_MAIN(BackuperRepairTest)

#include "tst_backuperrepair.moc"
