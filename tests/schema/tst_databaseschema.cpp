/*
 * Checks the database template held in the program's resources against lists written out by hand.
 * Before each test a fresh copy goes to disk. The schema checks read it through a read-only SQLite
 * connection that turns rows into text, so a schema becomes a list of strings to compare. Column
 * rows are first rewritten in a short notation, the same one the expected lists use. The last test
 * instead opens the copy with a provider and a DatabaseUpdater, and requires the file to come out
 * byte for byte as it went in.
 */
#include "foundation/ShellHooks.h"
#include "schema/DatabaseUpdater.h"
#include "schema/SystemInfo.h"
#include "storage/SqliteFunctions.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

// Read-only look at a database file, outside any provider.
class Reader
{
public:
    // The result of the open is not looked at here: a file that cannot be opened shows at the
    // first query, where rows() returns SQLite's message in place of data. Without the CREATE flag
    // a wrong path is an error and does not leave a new empty file behind.
    explicit Reader(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, SQLITE_OPEN_READONLY, nullptr);
    }
    // Closing a null handle does nothing, so this also holds when the open gave none.
    ~Reader() { sqlite3_close_v2(m_database); }
    // The object owns its connection; a copy would close the same handle a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Every row, its columns as text joined by "|"; NULL reads as "NULL".
    QStringList rows(const QByteArray& sql, const QString& bound = QString())
    {
        sqlite3_stmt* statement = nullptr;
        // A statement that does not compile comes back as one row holding the error in angle
        // brackets, such as "<no such table: foo>". The caller's comparison then fails and prints
        // the reason, so the tests need no error checks of their own.
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(m_database)))};
        // A null string, the default, means there is nothing to bind, while an empty but non-null
        // string is still bound. SQLite counts parameters from 1.
        if (!bound.isNull())
            sqliteBindString(statement, 1, bound);
        QStringList result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is asked before the value is read as text, because a conversion can
                // change what SQLite reports as the type. Telling NULL from text matters to
                // describe(): a column without a default has NULL there, while an empty-string
                // default arrives as two quote characters.
                columns.append(sqlite3_column_type(statement, i) == SQLITE_NULL
                                   ? QStringLiteral("NULL")
                                   : sqliteColumnString(statement, i, m_database));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        // Statements have to be finalized before the connection closes; with one left over,
        // sqlite3_close_v2 would keep the file open until that statement went too.
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_database = nullptr;
};

// Puts a writable copy of the template into the test's own folder and returns its path, or an
// empty string if either step fails, which init() checks. QFile::copy does not overwrite, so the
// name must still be free in that folder.
QString copyOfTemplate(const test::TestDocuments& documents)
{
    const QString path = documents.filePath(QStringLiteral("database.sql"));
    // Files in Qt resources are read-only and a copy takes over those permissions, so the owner's
    // write permission has to be given back before SQLite can open the copy for writing.
    if (!QFile::copy(QStringLiteral(":/templates/database.sql"), path) ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    return path;
}

// A column as "name TYPE" (SQLite names the types it knows in capitals, so a declared "int"
// reads as INT), then " NOT NULL", " KEY" for part of the primary key and
// " = default" as each applies.
QString describe(const QString& tableInfoRow)
{
    // The fields are position, name, type, not-null flag, default and place in the primary key.
    // For example "1|sum|REAL|1|0|0" becomes "sum REAL NOT NULL = 0": flag 1 adds NOT NULL, key
    // place 0 adds nothing, and the default 0 is appended.
    const QStringList f = tableInfoRow.split(QLatin1Char('|'));
    // Anything without exactly six fields is passed on as it is. An error row from rows()
    // therefore reaches the comparison readable, and the indexing below stays in range.
    if (f.size() != 6)
        return tableInfoRow;
    QString text = f[1] + QLatin1Char(' ') + f[2];
    if (f[3] == QLatin1String("1"))
        text += QStringLiteral(" NOT NULL");
    // This field is the column's place within the key, counted from 1, so a second key column
    // would hold 2. Testing for anything but 0 covers keys of several columns.
    if (f[5] != QLatin1String("0"))
        text += QStringLiteral(" KEY");
    // The default is the text of the expression as declared, quotes included, so an empty string
    // appears as '' and 0 differs from 0.0. A column declared DEFAULT NULL would read the same as
    // one with no default.
    if (f[4] != QLatin1String("NULL"))
        text += QStringLiteral(" = ") + f[4];
    return text;
}

// Skipping empty parts drops the piece after the last newline, so expected lists can end every
// line with one: "a\nb\n" gives two entries, not three.
QStringList split(const char* lines)
{
    return QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each row of a
// data-driven one, so no test sees what another did to its copy. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class DatabaseSchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateHoldsExactlyTheProfileTables();
    void tableHasItsColumnsInOrder_data();
    void tableHasItsColumnsInOrder();
    void serviceRowIsTheNewProfileOne();
    void templatePassesTheShippedRunnerUnchanged();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    // Set by init() from m_documents, and valid only for the test then running.
    QString m_path;
};

void DatabaseSchemaTest::init()
{
    // The folder has to exist first, since copyOfTemplate() asks it for the path.
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // The recording hooks are in place before any test opens a provider; cleanup() takes them out
    // again so that they do not stay set for the next test.
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    m_path = copyOfTemplate(*m_documents);
    QVERIFY(!m_path.isEmpty());
}

void DatabaseSchemaTest::cleanup()
{
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

// Compares the whole catalogue as one list, so an extra table or index fails just as a missing one
// does. The sort ignores case, which decides the expected order: "transactions" and its indexes
// come before "transactionType" because s sorts before t, whereas a plain byte order would put the
// capital T first. A new table or index has to be entered at its place in that order.
void DatabaseSchemaTest::templateHoldsExactlyTheProfileTables()
{
    Reader reader(m_path);
    // The lookup indexes of the transactions and statement records and no view or trigger; the
    // keys' automatic indexes are SQLite's.
    QCOMPARE(reader.rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE "
                         "'sqlite_autoindex_%' ORDER BY name COLLATE NOCASE"),
             split("table|assetsLiabilities\n"
                   "table|balance\n"
                   "table|balanceIncomeCategory\n"
                   "table|balanceOutcomeCategory\n"
                   "table|category\n"
                   "table|classType\n"
                   "table|currency\n"
                   "table|deviceSync\n"
                   "table|importedTransactionLog\n"
                   "index|importedTransactionLogByBalanceDate\n"
                   "index|importedTransactionLogByTransaction\n"
                   "table|keyWords\n"
                   "table|localNotification\n"
                   "table|ofx\n"
                   "table|ofxBalance\n"
                   "table|ofxBankInfo\n"
                   "index|ofxByPAYEE\n"
                   "index|ofxBySIC\n"
                   "table|payee\n"
                   "table|periodicity\n"
                   "table|planItem\n"
                   "table|service\n"
                   "table|sync\n"
                   "table|transactions\n"
                   "index|transactionsByAssetsTypeDate\n"
                   "index|transactionsByCashFlowDate\n"
                   "index|transactionsByCashFlowTypeDate\n"
                   "index|transactionsByClass\n"
                   "index|transactionsByDate\n"
                   "index|transactionsByLiabilitiesTypeDate\n"
                   "index|transactionsByOfxId\n"
                   "index|transactionsByPlan\n"
                   "index|transactionsBySecondCashFlowDate\n"
                   "index|transactionsBySecondCashFlowTypeDate\n"
                   "table|transactionType\n"));
    // Accounts are found by rowid as well as by key.
    QCOMPARE(reader.rows("SELECT count(rowid) FROM balance"), QStringList{QStringLiteral("0")});
    // Extends the rowid check from balance to every object in the catalogue by searching the
    // stored CREATE statements. LIKE ignores the case of ASCII letters, so the clause is found
    // however it is written.
    QCOMPARE(reader.rows("SELECT name FROM sqlite_master WHERE sql LIKE '%WITHOUT ROWID%'"),
             QStringList());
}

// Each row names a table and gives its columns in declaration order, in the notation of
// describe(). Defaults and types are compared as text, so INT and INTEGER, or 0 and 0.0, count as
// different and have to be copied exactly from the template.
void DatabaseSchemaTest::tableHasItsColumnsInOrder_data()
{
    // The names and types given here must match the QFETCH lines of the test, which look the
    // values up by name and check the type.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");

    // No column carries KEY: the table has no primary key, so nothing in these columns limits it
    // to one row. serviceRowIsTheNewProfileOne() checks that the template holds exactly one.
    QTest::newRow("service") << QStringLiteral("service")
                             << split("versionNumber INTEGER\n"
                                      "currencyUpdate DOUBLE = 0\n"
                                      "versionName TEXT = ''\n"
                                      "syncCount INTEGER = 0\n"
                                      "showLocalNotifications INTEGER = 1\n"
                                      "notifiedSettings INTEGER = 0\n"
                                      "autoUpdateCurrency INTEGER = 0\n"
                                      "versionNumberNotRelativeiCloud INTEGER = 1\n");
    // The amounts come with both spellings of zero: sum, count and secondSum default to 0, while
    // interest, principal and extraPayment default to 0.0.
    QTest::newRow("transactions") << QStringLiteral("transactions")
                                  << split("primaryKey TEXT NOT NULL KEY\n"
                                           "sum REAL NOT NULL = 0\n"
                                           "count REAL NOT NULL = 0\n"
                                           "description TEXT\n"
                                           "date DOUBLE NOT NULL = 0\n"
                                           "transactionTypePrimaryKey TEXT\n"
                                           "cashFlowPrimaryKey TEXT\n"
                                           "secondCashFlowPrimaryKey TEXT\n"
                                           "assetsPrimaryKey TEXT\n"
                                           "liabilitiesPrimaryKey TEXT\n"
                                           "secondSum REAL = 0\n"
                                           "categoryPrimaryKey TEXT = ''\n"
                                           "classTypePrimaryKey TEXT = ''\n"
                                           "indexNumber INTEGER = 0\n"
                                           "interest REAL NOT NULL = 0.0\n"
                                           "principal REAL NOT NULL = 0.0\n"
                                           "extraPayment REAL NOT NULL = 0.0\n"
                                           "isQuantitative INTEGER = 1\n"
                                           "ofxId TEXT = ''\n"
                                           "payeePrimaryKey TEXT = ''\n"
                                           "transactionClassType INTEGER = 0\n"
                                           "isBalanceChange INTEGER = 0\n"
                                           "periodicityPrimaryKey TEXT = ''\n"
                                           "planPrimaryKey TEXT = ''\n"
                                           "planDate DOUBLE NOT NULL = 0\n"
                                           "isDeleted INTEGER = 0\n"
                                           "balanceAdjasmentPK TEXT = ''\n"
                                           "isCleared INT NOT NULL = 1\n"
                                           "checkNumber TEXT NOT NULL = ''\n");
    QTest::newRow("balance") << QStringLiteral("balance")
                             << split("primaryKey TEXT NOT NULL KEY\n"
                                      "sum REAL NOT NULL = 0\n"
                                      "description TEXT\n"
                                      "isDeleted INTEGER = 0\n"
                                      "currencyKey TEXT = ''\n"
                                      "indexNumber INTEGER = 0\n"
                                      "balanceType INTEGER = 0\n"
                                      "limitSum REAL NOT NULL = 0.0\n"
                                      "name TEXT = ''\n"
                                      "imageName TEXT = ''\n"
                                      "useReconcile INT NOT NULL = 0\n"
                                      "useDirectConnect INT = 0\n"
                                      "ofxAccountId TEXT = ''\n"
                                      "ofxAccountType INT = 0\n"
                                      "ofxAppId TEXT = ''\n"
                                      "ofxAppVersion TEXT = ''\n"
                                      "ofxBankId TEXT = ''\n"
                                      "ofxBankName TEXT = ''\n"
                                      "ofxBrokerId TEXT = ''\n"
                                      "ofxDescription TEXT = ''\n"
                                      "ofxFIBrokerId TEXT = ''\n"
                                      "ofxFIId TEXT = ''\n"
                                      "ofxFIOrganization TEXT = ''\n"
                                      "ofxFIUrl TEXT = ''\n"
                                      "ofxLastUpdateDate DOUBLE = 0\n"
                                      "ofxServiceType INT = 0\n"
                                      "ofxUpdateFromDate DOUBLE = 0\n"
                                      "ofxUser TEXT = ''\n");
    QTest::newRow("category") << QStringLiteral("category")
                              << split("primaryKey TEXT NOT NULL KEY\n"
                                       "name TEXT NOT NULL\n"
                                       "imageName TEXT\n"
                                       "flowType INTEGER = 0\n"
                                       "defaultCashFlowPrimaryKey TEXT\n"
                                       "parentPrimaryKey TEXT\n"
                                       "description TEXT\n"
                                       "hidden INTEGER = 0\n"
                                       "currencyKey TEXT = ''\n"
                                       "isDeleted INTEGER = 0\n"
                                       "checkForGeneralCategoryPK TEXT = ''\n");
    QTest::newRow("planItem") << QStringLiteral("planItem")
                              << split("primaryKey TEXT NOT NULL KEY\n"
                                       "parentPrimaryKey TEXT NOT NULL = ''\n"
                                       "sum REAL NOT NULL = 0.0\n"
                                       "beginDate DOUBLE = 0\n"
                                       "endDate DOUBLE = 0\n"
                                       "periodicityPrimaryKey TEXT = ''\n"
                                       "isIncome INTEGER = 1\n"
                                       "currencyKey TEXT = ''\n"
                                       "classTypePrimaryKey TEXT = ''\n"
                                       "payeePrimaryKey TEXT = ''\n");
    QTest::newRow("periodicity") << QStringLiteral("periodicity")
                                 << split("primaryKey TEXT NOT NULL KEY\n"
                                          "periodicityType INTEGER NOT NULL\n"
                                          "isCustom INTEGER NOT NULL\n"
                                          "count INTEGER NOT NULL\n"
                                          "endDate DOUBLE = 0\n");
    // The default of rate keeps its four decimals, because SQLite returns the declared text and
    // not the number; 1.0 would fail here.
    QTest::newRow("currency") << QStringLiteral("currency")
                              << split("key TEXT NOT NULL KEY\n"
                                       "name TEXT NOT NULL = ''\n"
                                       "symbol TEXT NOT NULL = ''\n"
                                       "rate REAL NOT NULL = 1.0000\n"
                                       "isDefault INTEGER NOT NULL = 0\n"
                                       "isFavorite INTEGER NOT NULL = 0\n"
                                       "isGeneral INTEGER NOT NULL = 0\n");
    QTest::newRow("classType") << QStringLiteral("classType")
                               << split("primaryKey TEXT NOT NULL KEY\n"
                                        "name TEXT NOT NULL\n"
                                        "imageName TEXT\n"
                                        "isDefault INTEGER NOT NULL = 0\n"
                                        "isDeleted INTEGER = 0\n");
    QTest::newRow("payee") << QStringLiteral("payee")
                           << split("primaryKey TEXT NOT NULL KEY\n"
                                    "name TEXT NOT NULL\n"
                                    "imageName TEXT\n"
                                    "email TEXT\n"
                                    "description TEXT\n"
                                    "isDeleted INTEGER = 0\n");
    // The key is the second column, the word itself, so one word can belong to only one
    // categoryId.
    QTest::newRow("keyWords") << QStringLiteral("keyWords")
                              << split("categoryId TEXT NOT NULL\n"
                                       "keyWord TEXT NOT NULL KEY\n");
    // A link table without a primary key. A UNIQUE constraint over the pair would not show in this
    // description, which knows only single columns and the primary key.
    QTest::newRow("assetsLiabilities") << QStringLiteral("assetsLiabilities")
                                       << split("assetsPrimaryKey TEXT NOT NULL\n"
                                                "liabilitiesPrimaryKey TEXT NOT NULL\n");
    // Both account-to-category tables have the same two columns, so one list serves both rows and
    // a change to either table has to split it.
    const QStringList accountCategoryLink =
        split("balanceItemPrimaryKey TEXT NOT NULL\ncategoryPrimaryKey TEXT NOT NULL\n");
    QTest::newRow("balanceIncomeCategory")
        << QStringLiteral("balanceIncomeCategory") << accountCategoryLink;
    QTest::newRow("balanceOutcomeCategory")
        << QStringLiteral("balanceOutcomeCategory") << accountCategoryLink;
    QTest::newRow("ofx") << QStringLiteral("ofx")
                         << split("primaryKey TEXT NOT NULL KEY\n"
                                  "FITID TEXT = ''\n"
                                  "SIC TEXT NOT NULL = ''\n"
                                  "TRTYPE TEXT NOT NULL = ''\n"
                                  "PAYEEID TEXT NOT NULL = ''\n"
                                  "PAYEE TEXT NOT NULL = ''\n"
                                  "MEMO TEXT NOT NULL = ''\n"
                                  "date DOUBLE NOT NULL = 0\n");
    QTest::newRow("ofxBalance") << QStringLiteral("ofxBalance")
                                << split("primaryKey TEXT NOT NULL KEY\n"
                                         "balancePrimaryKey TEXT NOT NULL\n"
                                         "ofxBalance DOUBLE = 0\n"
                                         "ofxBalanceDate DOUBLE = 0\n"
                                         "ignoreDuplicate INT = 0\n"
                                         "ignoreDuplicateDate DOUBLE = 0\n");
    QTest::newRow("importedTransactionLog") << QStringLiteral("importedTransactionLog")
                                            << split("primaryKey TEXT NOT NULL KEY\n"
                                                     "transactionPrimaryKey TEXT NOT NULL\n"
                                                     "balancePrimaryKey TEXT = ''\n"
                                                     "importedDate DOUBLE = 0\n");
    // The label is only for the test output; the table is found by the first value. The column
    // called primaryKey is an ordinary one here, nullable and with an empty default, hence no KEY
    // after it.
    QTest::newRow("ofxBankInfo (no key)") << QStringLiteral("ofxBankInfo")
                                          << split("primaryKey TEXT = ''\n"
                                                   "bankName TEXT = ''\n"
                                                   "fiBrokerId TEXT = ''\n"
                                                   "fiId TEXT = ''\n"
                                                   "fiOrg TEXT = ''\n"
                                                   "fiUrl TEXT = ''\n"
                                                   "institutionId INT = 0\n");
    QTest::newRow("localNotification") << QStringLiteral("localNotification")
                                       << split("primaryKey TEXT NOT NULL KEY\n"
                                                "transactionPrimaryKey TEXT = ''\n"
                                                "fireDate DOUBLE NOT NULL = 0\n"
                                                "repeatInterval INTEGER = 0\n"
                                                "alertBody TEXT = ''\n");
    // With itemId as the key there is at most one row per item, whatever table that item belongs
    // to.
    QTest::newRow("sync") << QStringLiteral("sync")
                          << split("itemId TEXT NOT NULL KEY\n"
                                   "tableName TEXT = ''\n"
                                   "action INTEGER = 2\n"
                                   "systemDate DOUBLE = 0\n"
                                   "syncCount INTEGER = 0\n"
                                   "device TEXT = ''\n");
    QTest::newRow("deviceSync") << QStringLiteral("deviceSync")
                                << split("deviceId TEXT NOT NULL KEY\n"
                                         "syncCount INTEGER = 0\n"
                                         "systemDate DOUBLE = 0\n");
}

// Turns the live columns of one table into the notation of the expected list and compares the two
// lists whole, so a column that is missing, added, moved or declared differently fails the row.
void DatabaseSchemaTest::tableHasItsColumnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    Reader reader(m_path);
    QStringList actual;
    for (const QString& row : reader.rows("SELECT * FROM pragma_table_info(?)", table))
        actual.append(describe(row));
    QCOMPARE(actual, columns);
}

void DatabaseSchemaTest::serviceRowIsTheNewProfileOne()
{
    Reader reader(m_path);
    // The single expected string also proves there is exactly one row. The date column has REAL
    // affinity, so a stored 0 reads as 0.0, and the two bars side by side are the empty
    // versionName; a NULL there would read as "NULL".
    QCOMPARE(reader.rows("SELECT versionNumber, currencyUpdate, versionName, syncCount, "
                         "showLocalNotifications, notifiedSettings, autoUpdateCurrency, "
                         "versionNumberNotRelativeiCloud FROM service"),
             QStringList{QStringLiteral("54|0.0||0|1|0|0|1")});
    // The transaction types' constraints are free; only names, order and types count.
    QStringList typeColumns;
    // The query asks for two columns only, so each row already reads as "name|TYPE" and does not
    // go through describe(), which needs all six fields.
    for (const QString& row : reader.rows("SELECT name, type FROM pragma_table_info(?)",
                                          QStringLiteral("transactionType")))
        typeColumns.append(row);
    QCOMPARE(typeColumns,
             split("primaryKey|TEXT\nname|TEXT\nimageName|TEXT\nidentifier|INTEGER\n"));
}

// A new profile at the latest version must give a full record, have no steps due and cause no
// write at all.
void DatabaseSchemaTest::templatePassesTheShippedRunnerUnchanged()
{
    QFile before(m_path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // The bytes are taken, and the file closed, before the provider opens it, so they show the
    // copy before any other code has had a chance to change it.
    const QByteArray bytes = before.readAll();
    before.close();
    // Passing no table removes any replacement steps, so the updater works with its regular ones.
    DatabaseUpdater::setStepsForTesting(std::nullopt);
    auto provider = std::make_unique<test::FileProvider>(m_path);
    QVERIFY(provider->initializeDatabase());
    // The updater works on the provider through a plain pointer and does not own it, so the
    // provider has to live as long as the updater is in use.
    DatabaseUpdater updater(provider.get());

    const std::shared_ptr<SystemInfo> info = updater.checkDatabaseVersion();

    QVERIFY(info);
    QCOMPARE(info->versionNumber(), 54);
    // The 0.0 stored in the template stands for no date and has to come back as an invalid
    // QDateTime, not as the first second of 1970.
    QVERIFY(!info->currencyUpdate().isValid());
    QCOMPARE(info->syncCount(), 0);
    QVERIFY(!info->autoUpdateCurrency());
    QCOMPARE(info->versionNumberNotRelativeiCloud(), 1);
    QVERIFY(info->showLocalNotifications());
    QCOMPARE(info->notifiedSettings(), 0);
    QVERIFY(!updater.hasStepsDue());
    // Closes the connection before the file is read again, so that the bytes on disk are final.
    // The updater still points at the destroyed provider and must not be called after this.
    provider.reset();
    QFile after(m_path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Comparing bytes and not rows also catches a write that puts back the same values or touches
    // something the checks above do not query.
    QCOMPARE(after.readAll(), bytes);
}

// The GUI-less main sets up a QCoreApplication only, so the test needs no display. The moc file is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(DatabaseSchemaTest)
#include "tst_databaseschema.moc"
