/*
 * Tests the chain of schema steps that lifts an old database file to newer versions. Before each
 * test, init() builds a fresh file from the version 1 script; the test then inserts rows through a
 * raw connection, calls upgrade() with the step to stop after, and reads the tables back with SQL.
 * Because upgrade() goes on from the version the file has reached, a test can stop midway, add
 * rows in the shape that the tables have by then, and continue. The time zone and the locale table
 * are set once for the whole run, while the stop step and the statement fault are static settings
 * of the updater that cleanup() clears.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/LocaleFacts.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "schema/DatabaseUpdater.h"
#include "storage/SettingsHandler.h"
#include "support/FileProvider.h"
#include "support/RawDatabase.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QFile>
#include <QHash>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Fixed keys for transactionTypePrimaryKey. The steps tell transactions apart by them: step 5
// fills secondSum for kTransfer but not for kExpense, and step 29 sorts by kIncome and kExpense.
const char* const kIncome = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const char* const kExpense = "CEAFD00D-D319-4311-B405-A58CC28848D6";
const char* const kTransfer = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";

// Three locales that share a currency in the order ICU lists them, and one whose currency our
// strings tables do not name.
class SmallWorld : public LocaleFacts
{
public:
    QList<QByteArray> availableLocales() const override
    {
        return {"de_AT", "de_DE", "en_US", "xx_XX"};
    }
    QString currencyCode(const QByteArray& localeId) const override
    {
        // Built once, on the first call. An id outside the table gives a null string, since
        // value() falls back to a default QString.
        static const QHash<QByteArray, QString> codes = {{"de_AT", QStringLiteral("EUR")},
                                                         {"de_DE", QStringLiteral("EUR")},
                                                         {"en_US", QStringLiteral("USD")},
                                                         {"xx_XX", QStringLiteral("XQQ")}};
        return codes.value(localeId);
    }
    QString currencySymbol(const QByteArray& localeId) const override
    {
        static const QHash<QByteArray, QString> symbols = {{"de_AT", QStringLiteral("€")},
                                                           {"de_DE", QStringLiteral("€")},
                                                           {"en_US", QStringLiteral("$")},
                                                           {"xx_XX", QStringLiteral("¤")}};
        return symbols.value(localeId);
    }
    QByteArray currentLocaleId() const override { return "de_DE"; }
};

using Raw = test::RawDatabase;

QString text(const char* key)
{
    return Strings::text(key);
}

// The stored text form of local midnight of the day.
QString day(int year, int month, int dayOfMonth)
{
    // Midnight is taken in the process's time zone, so the text depends on the zone that
    // initTestCase() sets. The _data functions may call this too, because QtTest runs them after
    // initTestCase().
    return datewithstring::description(QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0)));
}

} // namespace

// QtTest runs all the slots on one object, so members carry over from test to test unless init()
// or cleanup() replaces them.
class LegacyMigrationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void typesOfOneNameBecomeOne();
    void currenciesComeFromTheLocalesWithTheUsersFirst();
    void transfersAndCurrenciesOfAccountsAndItems();
    void everyItemGetsAPlanLineForThisMonth();
    void itemsInUseBecomeCategoriesBesideTheSeededTree();
    void accountsTemplatesAndBudgetLinesOfTheMiddleSteps();
    void categoriesHaveNoCurrencyWithoutADefault();
    void budgetLinesBecomePlanPeriodsOfCategories_data();
    void budgetLinesBecomePlanPeriodsOfCategories();
    void openOccurrencesBecomeTransactions();
    void rebuiltTablesKeepEveryTransaction();
    void usedParentGetsAGeneralChild();
    void twoWayCategoryIsSplitByFlow();
    void failedStepLeavesTheFileAsBefore();
    void failedSplitLeavesTheStoredDefaults();
    void harmlessDifferencesDoNotStopTheUpgrade_data();
    void harmlessDifferencesDoNotStopTheUpgrade();

private:
    // Valid between init() and cleanup(), while m_documents exists.
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }
    // Runs the chain up to and including the step from stopAfter; true when it got there.
    bool upgrade(int stopAfter);

    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<SettingsHandler> m_settings;
    // Written by upgrade() once the updater has run. If the provider can't open the database,
    // upgrade() returns early and this keeps the value of the call before.
    DatabaseUpdater::Failure m_failure = DatabaseUpdater::Failure::None;
};

void LegacyMigrationsTest::initTestCase()
{
    BaseProvider::tuneSqlite();
    // The expected dates hold for German time, with its clock change on 31 March 2013, so the zone
    // must not come from the machine that runs the tests.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin",
                                                    QLocale(QLocale::German, QLocale::Germany));
    // Stays in place for all tests. It is why EUR turns up as the default currency in tests that
    // never mention locales.
    LocaleFacts::setCurrentForTesting(std::make_shared<SmallWorld>());
}

void LegacyMigrationsTest::cleanupTestCase()
{
    LocaleFacts::setCurrentForTesting(nullptr);
    m_zone.reset();
}

// Runs before each test and before each row of a data-driven test, so every row starts again from
// version 1. If a check fails here, QtTest skips the test function itself.
void LegacyMigrationsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    m_settings =
        std::make_shared<SettingsHandler>(m_documents->filePath(QStringLiteral("Settings.plist")));
    QFile script(QStringLiteral(":/fixtures/version1.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    // exec() answers with an error text, so comparing with an empty string checks that the whole
    // script went through. The tests check their own inserts the same way.
    QCOMPARE(Raw(databaseFile()).exec(script.readAll()), QString());
}

void LegacyMigrationsTest::cleanup()
{
    // QtTest calls cleanup() even when a check has made the test return early, so a fault or stop
    // set by a failing test can't leak into the next one.
    DatabaseUpdater::setStopAfterStepForTesting(std::nullopt);
    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    ShellHooks::setCurrent(nullptr);
    // The settings go before the folder that their file lies in.
    m_settings.reset();
    m_documents.reset();
}

// Step n lifts the file from version n to n + 1, so upgrade(8) must leave version 9. False can
// mean a failed step, a provider that didn't open or a chain that ended elsewhere, so tests that
// expect a failure also look at m_failure.
bool LegacyMigrationsTest::upgrade(int stopAfter)
{
    DatabaseUpdater::setStopAfterStepForTesting(stopAfter);
    test::FileProvider provider(databaseFile());
    if (!provider.initializeDatabase())
        return false;
    // The updater holds a bare pointer to the provider. Being declared after it, the updater is
    // destroyed first.
    DatabaseUpdater updater(&provider);
    updater.setSettingsHandler(m_settings);
    // A run halted by the stop step must give an empty result; a result that converts to true
    // counts as not having stopped.
    const bool answered = static_cast<bool>(updater.checkDatabaseVersion());
    m_failure = updater.failure();
    return !answered && updater.stopped() && m_failure == DatabaseUpdater::Failure::None &&
           updater.version() == stopAfter + 1;
}

// Types with the same name are merged into the first one by row order, and what pointed to the
// others is moved over: O1 goes from Y to X. The comparison heeds case, so 'food' stays a type of
// its own. For asset types the references sit in two tables, assets and transaction, and both must
// follow from A2 to A1.
void LegacyMigrationsTest::typesOfOneNameBecomeOne()
{
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO outcomeType VALUES ('X', 'Food', ''), ('Y', 'Food', ''), "
                      "('Z', 'food', '');"
                      "INSERT INTO outcome (primaryKey, outcomeTypePrimaryKey) VALUES ('O1', 'Y'), "
                      "('O2', 'Z'), ('O3', 'X');"
                      "INSERT INTO assetsType VALUES ('A1', 'House', ''), ('A2', 'House', '');"
                      "INSERT INTO assets (primaryKey, assetsTypePrimaryKey) VALUES ('S1', 'A2');"
                      "INSERT INTO `transaction` (primaryKey, assetsTypePrimaryKey) "
                      "VALUES ('T1', 'A2')"),
             QString());

    QVERIFY(upgrade(1));

    QCOMPARE(raw.rows("SELECT primaryKey, name FROM outcomeType ORDER BY rowid"),
             QStringList({"X|Food", "Z|food"}));
    QCOMPARE(raw.rows("SELECT primaryKey, outcomeTypePrimaryKey FROM outcome ORDER BY rowid"),
             QStringList({"O1|X", "O2|Z", "O3|X"}));
    QCOMPARE(raw.rows("SELECT primaryKey FROM assetsType"), QStringList({"A1"}));
    QCOMPARE(raw.value("SELECT assetsTypePrimaryKey FROM assets"), QStringLiteral("A1"));
    QCOMPARE(raw.value("SELECT assetsTypePrimaryKey FROM `transaction`"), QStringLiteral("A1"));
    // SQLite stores a NULL sql for the indexes it makes itself for keys, so this counts just those
    // created by a statement. None may be left over from the step.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                       "NULL"),
             QStringLiteral("0"));
}

void LegacyMigrationsTest::currenciesComeFromTheLocalesWithTheUsersFirst()
{
    QVERIFY(upgrade(4));

    // The user's locale is not the first of the list to use the euro, which still becomes the
    // default.
    QCOMPARE(Raw(databaseFile())
                 .rows("SELECT key, name, symbol, rate, isDefault, isFavorite, isGeneral "
                       "FROM currency ORDER BY rowid"),
             QStringList({QStringLiteral("EUR|%1|€|1.0|1|1|1").arg(text("EUR")),
                          QStringLiteral("USD|%1|$|1.0|0|0|1").arg(text("USD")),
                          QStringLiteral("XQQ||¤|1.0|0|0|0")}));
}

// A transfer gets its sum copied to secondSum, so T1 has 70 on both sides, while the expense T2
// has 0. Accounts and items receive the default currency that step 4 chose.
void LegacyMigrationsTest::transfersAndCurrenciesOfAccountsAndItems()
{
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(QByteArray("INSERT INTO cashFlow (primaryKey) VALUES ('C1');"
                                 "INSERT INTO assets (primaryKey) VALUES ('S1');"
                                 "INSERT INTO liabilities (primaryKey) VALUES ('L1');"
                                 "INSERT INTO income (primaryKey) VALUES ('I1');"
                                 "INSERT INTO outcome (primaryKey) VALUES ('E1');"
                                 "INSERT INTO `transaction` (primaryKey, sum, "
                                 "transactionTypePrimaryKey) VALUES ('T1', 70, '") +
                      kTransfer + "'), ('T2', 30, '" + kExpense + "')"),
             QString());

    QVERIFY(upgrade(5));

    QCOMPARE(raw.rows("SELECT primaryKey, printf('%g', secondSum) FROM `transaction` "
                      "ORDER BY rowid"),
             QStringList({"T1|70", "T2|0"}));
    // UNION ALL keeps equal rows, so five times EUR means one filled row from each of the five
    // tables.
    QCOMPARE(raw.rows("SELECT currencyKey FROM cashFlow UNION ALL SELECT currencyKey FROM assets "
                      "UNION ALL SELECT currencyKey FROM liabilities UNION ALL SELECT "
                      "currencyKey FROM income UNION ALL SELECT currencyKey FROM outcome"),
             QStringList(5, QStringLiteral("EUR")));
}

void LegacyMigrationsTest::everyItemGetsAPlanLineForThisMonth()
{
    // Step 7 takes the current month from the clock, so the fixed time has to stay in force while
    // upgrade() runs. It lives until the end of the test.
    const ScopedFixedClock clock(QDateTime(QDate(2013, 2, 14), QTime(10, 0)));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO income (primaryKey, sum) VALUES ('I1', 1000);"
                      "INSERT INTO outcome (primaryKey, sum) VALUES ('E1', 250.5), ('E2', 40)"),
             QString());

    QVERIFY(upgrade(7));

    // The end is midnight at the start of the last day, 28 February, and not 1 March.
    const QString month = day(2013, 2, 1) + QLatin1Char('|') + day(2013, 2, 28);
    QCOMPARE(raw.rows("SELECT parentPrimaryKey, sum, beginDate, endDate FROM planItem "
                      "ORDER BY rowid"),
             QStringList({"I1|1000.0|" + month, "E1|250.5|" + month, "E2|40.0|" + month}));
    QCOMPARE(raw.value("SELECT count(*) FROM planDetailItem"), QStringLiteral("0"));
}

// E1, E2 and I1 have transactions, so each becomes a category, even though E1 and E2 share the
// type TE. E3 has none: it keeps its old type key and adds no category. The flow type is 2 for
// what came from outcome and 1 for income.
void LegacyMigrationsTest::itemsInUseBecomeCategoriesBesideTheSeededTree()
{
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO outcomeType VALUES ('TE', 'Rent', '');"
                      "INSERT INTO incomeType VALUES ('TI', 'Salary', '');"
                      "INSERT INTO outcome (primaryKey, outcomeTypePrimaryKey) VALUES "
                      "('E1', 'TE'), ('E2', 'TE'), ('E3', 'TE');"
                      "INSERT INTO income (primaryKey, incomeTypePrimaryKey) VALUES ('I1', 'TI');"
                      "INSERT INTO `transaction` (primaryKey, outcomePrimaryKey, "
                      "incomePrimaryKey) VALUES ('T1', 'E1', NULL), ('T2', 'E2', NULL), "
                      "('T3', NULL, 'I1')"),
             QString());

    QVERIFY(upgrade(9));

    // Each item in use points to a category of its own, and so do its transactions.
    QCOMPARE(raw.rows("SELECT t.primaryKey, c.name, c.flowType, c.parentPrimaryKey FROM "
                      "`transaction` t JOIN category c ON c.primaryKey = t.categoryPrimaryKey "
                      "AND c.primaryKey = coalesce((SELECT outcomeTypePrimaryKey FROM outcome "
                      "WHERE primaryKey = t.outcomePrimaryKey), (SELECT incomeTypePrimaryKey "
                      "FROM income WHERE primaryKey = t.incomePrimaryKey)) ORDER BY t.rowid"),
             QStringList({"T1|Rent|2|", "T2|Rent|2|", "T3|Salary|1|"}));
    QCOMPARE(raw.value("SELECT count(DISTINCT categoryPrimaryKey) FROM `transaction`"),
             QStringLiteral("3"));
    QCOMPARE(raw.value("SELECT outcomeTypePrimaryKey FROM outcome WHERE primaryKey = 'E3'"),
             QStringLiteral("TE"));
    // 64 seeded categories and the three made from E1, E2 and I1.
    QCOMPARE(raw.value("SELECT count(*) FROM category"), QStringLiteral("67"));
    // The three item categories are written first and hold rowids 1 to 3, so the rest is the
    // seeded tree: 8 for income and 56 for expenses. The comparison yields 0 or 1, so its sum
    // counts the rows with a parent, here 43, which leaves 13 expense groups at the top.
    QCOMPARE(raw.rows("SELECT flowType, count(*), sum(parentPrimaryKey <> '') FROM category "
                      "WHERE rowid > 3 GROUP BY flowType"),
             QStringList({"1|8|0", "2|56|43"}));
    // The third child takes its name from a string key of group 11, though it hangs under group
    // 12.
    QCOMPARE(
        raw.rows("SELECT c.name, c.imageName FROM category c JOIN category p ON "
                 "p.primaryKey = c.parentPrimaryKey WHERE p.name = '" +
                 text("CategoryOutcome_12").toUtf8() + "' ORDER BY c.rowid"),
        QStringList({text("CategoryOutcome_12_1") + "|139", text("CategoryOutcome_12_2") + "|110",
                     text("CategoryOutcome_11_2") + "|139"}));
    QCOMPARE(raw.rows("SELECT name, imageName, isDefault FROM classType ORDER BY rowid"),
             QStringList({text("ClassTypeItemPersonal") + "|111|1",
                          text("ClassTypeItemBusiness") + "|112|0"}));
    // The step's own index is gone with it.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                       "NULL"),
             QStringLiteral("0"));
}

// Covers several steps between 9 and 23 in one run. Rows are numbered by date with the newest at
// 0, as the three accounts show: March gets 0, February 1 and January 2.
void LegacyMigrationsTest::accountsTemplatesAndBudgetLinesOfTheMiddleSteps()
{
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO cashFlow (primaryKey, date) VALUES "
                      "('C1', '2013-01-01 00:00:00 +0100'), ('C2', '2013-02-01 00:00:00 +0100'), "
                      "('C3', '2013-03-01 00:00:00 +0100');"
                      "INSERT INTO assetsType VALUES ('K1', 'House', '140');"
                      "INSERT INTO assets (primaryKey, date, assetsTypePrimaryKey) VALUES "
                      "('S1', '2013-01-01', 'K1'), ('S2', '2013-02-01', 'gone');"
                      "INSERT INTO `transaction` (primaryKey, date, registered) VALUES "
                      "('R1', '2013-01-01', 1), ('P1', '2013-01-01', 0), ('P2', '2013-02-01', 0)"),
             QString());
    QVERIFY(upgrade(9));
    QCOMPARE(raw.exec("INSERT INTO income (primaryKey, periodicityType) VALUES ('B3', 3), "
                      "('B4', 4)"),
             QString());

    QVERIFY(upgrade(23));

    QCOMPARE(raw.rows("SELECT primaryKey, indexNumber FROM cashFlow ORDER BY rowid"),
             QStringList({"C1|2", "C2|1", "C3|0"}));
    // P1 and P2 are not registered: they get class type 4 and are numbered newest first. The
    // registered R1 ends with 0 for both.
    QCOMPARE(raw.rows("SELECT primaryKey, indexNumber, transactionClassType FROM `transaction` "
                      "ORDER BY rowid"),
             QStringList({"R1|0|0", "P1|1|4", "P2|0|4"}));
    // Each value moves up once. Raising 3 to 4 and after that all 4s to 5 would leave both lines
    // at 5.
    QCOMPARE(raw.rows("SELECT primaryKey, periodicityType FROM income ORDER BY rowid"),
             QStringList({"B3|4", "B4|5"}));
    // S1 takes its name and image from the type K1. The type of S2 doesn't exist, so both stay
    // empty, but S2 is still numbered and the step doesn't fail.
    QCOMPARE(raw.rows("SELECT primaryKey, name, imageName, indexNumber FROM assets "
                      "ORDER BY rowid"),
             QStringList({"S1|House|140|1", "S2|||0"}));
    QCOMPARE(raw.rows("SELECT primaryKey, name FROM transactionType WHERE identifier >= 7 "
                      "ORDER BY identifier"),
             QStringList({"F3A0E5DC-2BED-11DE-A1C2-7DA455D89593|" + text("TransactionType_7"),
                          "F9EA3B78-2BED-11DE-829A-8CA455D89593|" + text("TransactionType_8")}));
    QCOMPARE(raw.value("SELECT DISTINCT currencyKey FROM category"), QStringLiteral("EUR"));
}

// Stops right before step 23 to take the default away, so the step finds no currency to give to
// the categories.
void LegacyMigrationsTest::categoriesHaveNoCurrencyWithoutADefault()
{
    QVERIFY(upgrade(22));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("UPDATE currency SET isDefault = 0"), QString());

    QVERIFY(upgrade(23));

    // DISTINCT leaves a single row with 1, so the key is NULL in every category, not an empty
    // text.
    QCOMPARE(raw.rows("SELECT DISTINCT currencyKey IS NULL FROM category"), QStringList({"1"}));
}

void LegacyMigrationsTest::budgetLinesBecomePlanPeriodsOfCategories_data()
{
    // The periodicityType of the old line, in the numbering that holds after step 23: the rows use
    // 0 for a one-off range, 1 for daily, 3 for every two weeks and 4 for monthly.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("autoContinue");
    // Old periods as begin, end (the day after the last) and sum.
    QTest::addColumn<QList<QStringList>>("periods");
    // New periods as begin, end, sum, rule type, custom and count.
    QTest::addColumn<QStringList>("expected");

    // January and February touch and have the same sum, so they become one period. March differs
    // in its sum and stays apart.
    const QList<QStringList> spring = {
        {day(2013, 1, 1), day(2013, 2, 1), "250"},
        {day(2013, 2, 1), day(2013, 3, 1), "250"},
        {day(2013, 3, 1), day(2013, 4, 1), "300"},
    };
    // The last period ends at midnight of its last day, the day the clocks go forward.
    QTest::newRow("monthly, equal sums merge")
        << 4 << 0 << spring
        << QStringList({day(2013, 1, 1) + '|' + day(2013, 2, 28) + "|250.0|4|0|1",
                        day(2013, 3, 1) + '|' + day(2013, 3, 31) + "|300.0|4|0|1"});
    // With autoContinue set, the last period loses its end date and runs on. The merged one before
    // it keeps its end.
    QTest::newRow("monthly, continued")
        << 4 << 1 << spring
        << QStringList({day(2013, 1, 1) + '|' + day(2013, 2, 28) + "|250.0|4|0|1",
                        day(2013, 3, 1) + "||300.0|4|0|1"});
    // There is no daily rule afterwards. Wednesday 6 March widens to its week, Monday 4 to Sunday
    // 10 March, and 12 a day becomes 7 * 12 = 84 a week.
    QTest::newRow("daily becomes weekly")
        << 1 << 0 << QList<QStringList>({{day(2013, 3, 6), day(2013, 3, 7), "12"}})
        << QStringList({day(2013, 3, 4) + '|' + day(2013, 3, 10) + "|84.0|2|0|1"});
    // The 14 days move back to start on Monday 4 March and so end on Sunday 17 March. The sum
    // stays at 50, because the rule is still two weeks long: weekly type 2 with a count of 2,
    // marked as custom.
    QTest::newRow("every two weeks")
        << 3 << 0 << QList<QStringList>({{day(2013, 3, 6), day(2013, 3, 20), "50"}})
        << QStringList({day(2013, 3, 4) + '|' + day(2013, 3, 17) + "|50.0|2|1|2"});
    // 15 February to 15 May touches four calendar months, so each gets 400 / 4 = 100, and the
    // range widens to whole months, 1 February to 31 May.
    QTest::newRow("one-off range shares its sum by month")
        << 0 << 0 << QList<QStringList>({{day(2013, 2, 15), day(2013, 5, 16), "400"}})
        << QStringList({day(2013, 2, 1) + '|' + day(2013, 5, 31) + "|100.0|4|0|1"});
}

void LegacyMigrationsTest::budgetLinesBecomePlanPeriodsOfCategories()
{
    QFETCH(int, type);
    QFETCH(int, autoContinue);
    QFETCH(QList<QStringList>, periods);
    QFETCH(QStringList, expected);
    QVERIFY(upgrade(23));
    Raw raw(databaseFile());
    // LINE is the budget line under test. ORPHAN names a line that doesn't exist, and its plan
    // item must be gone after the step.
    QCOMPARE(raw.exec(QStringLiteral("INSERT INTO category (primaryKey, name, parentPrimaryKey) "
                                     "VALUES ('CAT', 'Salary', '');"
                                     "INSERT INTO income (primaryKey, periodicityType, "
                                     "categoryPrimaryKey, classTypePrimaryKey, currencyKey, "
                                     "autoContinue) VALUES ('LINE', %1, 'CAT', 'CLS', 'USD', %2);"
                                     "INSERT INTO planItem (primaryKey, parentPrimaryKey) "
                                     "VALUES ('ORPHAN', 'gone line')")
                          .arg(type)
                          .arg(autoContinue)
                          .toUtf8()),
             QString());
    for (qsizetype i = 0; i < periods.size(); ++i) {
        // The first arg() fills %1 with the index. The second call then fills %2, %3 and %4
        // together, in the order sum, begin, end, which differs from the order within the period.
        QCOMPARE(raw.exec(QStringLiteral("INSERT INTO planItem (primaryKey, parentPrimaryKey, "
                                         "sum, beginDate, endDate) VALUES ('P%1', 'LINE', %2, "
                                         "'%3', '%4')")
                              .arg(i)
                              .arg(periods[i][2], periods[i][0], periods[i][1])
                              .toUtf8()),
                 QString());
    }

    QVERIFY(upgrade(24));

    QCOMPARE(raw.rows("SELECT p.beginDate, p.endDate, p.sum, r.periodicityType, r.isCustom, "
                      "r.count FROM planItem p JOIN periodicity r ON r.primaryKey = "
                      "p.periodicityPrimaryKey ORDER BY p.rowid"),
             expected);
    // Reads planItem without a join, so a surviving ORPHAN would show up as a second row. The
    // periods now hang on the category CAT instead of LINE, and they take over the line's currency
    // and class, since the line itself goes away.
    QCOMPARE(raw.rows("SELECT DISTINCT parentPrimaryKey, isIncome, currencyKey, "
                      "classTypePrimaryKey FROM planItem"),
             QStringList({"CAT|1|USD|CLS"}));
    // The category takes its currency from its budget line.
    QCOMPARE(raw.value("SELECT currencyKey FROM category WHERE primaryKey = 'CAT'"),
             QStringLiteral("USD"));
    // Both tables are dropped once their lines have been turned into plan periods.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('income', 'outcome')"),
             QStringLiteral("0"));
}

// Occurrences not yet completed, D1 and D2, become expense transactions; D3 is completed and
// yields none. D1 uses the account of its plan item, while the plan item of D2 has none and falls
// back to the default account of the category.
void LegacyMigrationsTest::openOccurrencesBecomeTransactions()
{
    QVERIFY(upgrade(23));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(("INSERT INTO category (primaryKey, name, parentPrimaryKey, "
                       "defaultCashFlowPrimaryKey) VALUES ('CAT', 'Rent', '', 'DEFAULT');"
                       "INSERT INTO outcome (primaryKey, periodicityType, categoryPrimaryKey, "
                       "classTypePrimaryKey) VALUES ('LINE', 4, 'CAT', 'CLS');"
                       "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                       "endDate, autoTransaction, cashFlowPrimaryKey) VALUES "
                       "('OWN', 'LINE', 10, '" +
                       day(2013, 1, 1) + "', '" + day(2013, 2, 1) +
                       "', 1, 'ACCOUNT'), ('NONE', 'LINE', 20, '" + day(2013, 2, 1) + "', '" +
                       day(2013, 3, 1) +
                       "', 0, '');"
                       "INSERT INTO planDetailItem (primaryKey, planItemPrimaryKey, sum, date, "
                       "transactionCompleted) VALUES ('D1', 'OWN', 10, '" +
                       day(2013, 1, 5) + "', 0), ('D2', 'NONE', 20, '" + day(2013, 2, 5) +
                       "', 0), ('D3', 'NONE', 20, '" + day(2013, 2, 6) + "', 1)")
                          .toUtf8()),
             QString());

    QVERIFY(upgrade(24));

    // The class type follows autoTransaction: 2 for D1, whose plan item has it set, and 1 for D2.
    // Each transaction is joined to a rule of type 0 with a count of 1, a single occurrence.
    QCOMPARE(raw.rows("SELECT t.sum, t.date, t.transactionTypePrimaryKey, t.cashFlowPrimaryKey, "
                      "t.categoryPrimaryKey, t.classTypePrimaryKey, t.transactionClassType, "
                      "r.periodicityType, r.count FROM `transaction` t JOIN periodicity r ON "
                      "r.primaryKey = t.periodicityPrimaryKey ORDER BY t.rowid"),
             QStringList({"10.0|" + day(2013, 1, 5) + '|' + kExpense + "|ACCOUNT|CAT|CLS|2|0|1",
                          "20.0|" + day(2013, 2, 5) + '|' + kExpense + "|DEFAULT|CAT|CLS|1|0|1"}));
    // Cleared as a whole, including the completed D3.
    QCOMPARE(raw.value("SELECT count(*) FROM planDetailItem"), QStringLiteral("0"));
}

// Steps 25 and 26 move the rows to the table transactions. A NULL sum arrives as 0.0, and the row
// whose primary key is NULL is not carried over.
void LegacyMigrationsTest::rebuiltTablesKeepEveryTransaction()
{
    QVERIFY(upgrade(24));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO `transaction` (primaryKey, sum, ofxId, ofxNAME) VALUES "
                      "('T1', NULL, '', ''), ('T2', 5, 'FIT', 'First'), "
                      "('T3', 6, 'FIT', 'Second'), (NULL, 7, '', '')"),
             QString());

    QVERIFY(upgrade(26));

    QCOMPARE(raw.rows("SELECT primaryKey, sum, ofxId FROM transactions ORDER BY rowid"),
             QStringList({"T1|0.0|", "T2|5.0|FIT", "T3|6.0|FIT"}));
    // T2 and T3 share the id FIT, which gets one row with the payee of the first. Transactions
    // with an empty id add no row.
    QCOMPARE(raw.rows("SELECT FITID, PAYEE FROM ofx"), QStringList({"FIT|First"}));
    // An underscore is a wildcard in LIKE, so each one is escaped to match names that really begin
    // with __temp__. No such helper table may remain.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_\\_temp\\_\\_%' "
                       "ESCAPE '\\'"),
             QStringLiteral("0"));
}

// CAR has both a child and a transaction of its own. The step makes a new parent with CAR's name,
// image and flow type, and CAR itself moves below it under the general title. As the old row keeps
// its key, the transaction needs no change.
void LegacyMigrationsTest::usedParentGetsAGeneralChild()
{
    QVERIFY(upgrade(27));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(QByteArray("INSERT INTO category (primaryKey, name, imageName, flowType, "
                                 "parentPrimaryKey) VALUES ('CAR', 'Old car', '130', 2, ''), "
                                 "('FUEL', 'Old fuel', '131', 2, 'CAR');"
                                 "INSERT INTO transactions (primaryKey, categoryPrimaryKey, "
                                 "transactionTypePrimaryKey) VALUES ('T1', 'CAR', '") +
                      kExpense + "')"),
             QString());

    QVERIFY(upgrade(28));

    // The new parent has a generated key, so it is looked up by its name and its place at the top
    // of the tree.
    const QString parent = raw.value(
        "SELECT primaryKey FROM category WHERE name = 'Old car' AND parentPrimaryKey = ''");
    QVERIFY(!parent.isEmpty() && parent != QLatin1String("CAR"));
    QCOMPARE(raw.rows("SELECT imageName, flowType FROM category WHERE primaryKey = '" +
                      parent.toUtf8() + "'"),
             QStringList({"130|2"}));
    // Sorting by the comparison puts 0 before 1, so the general child comes first and 'Old fuel'
    // last, whatever the generated order.
    QCOMPARE(raw.rows("SELECT primaryKey, name FROM category WHERE parentPrimaryKey = '" +
                      parent.toUtf8() + "' ORDER BY name = 'Old fuel'"),
             QStringList({"CAR|" + text("GeneralCurrencyGroupTitle"), "FUEL|Old fuel"}));
    QCOMPARE(raw.value("SELECT categoryPrimaryKey FROM transactions"), QStringLiteral("CAR"));
}

// GIFTS has flow type 0 and is replaced by two categories, one for income and one for expenses.
// Transactions are divided by their type and plan items by isIncome.
void LegacyMigrationsTest::twoWayCategoryIsSplitByFlow()
{
    QVERIFY(upgrade(28));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(QByteArray("INSERT INTO category (primaryKey, name, flowType, "
                                 "parentPrimaryKey) VALUES ('GIFTS', 'Presents', 0, '');"
                                 "INSERT INTO planItem (primaryKey, parentPrimaryKey, isIncome) "
                                 "VALUES ('PI', 'GIFTS', 1), ('PE', 'GIFTS', 0);"
                                 "INSERT INTO transactions (primaryKey, categoryPrimaryKey, "
                                 "transactionTypePrimaryKey) VALUES ('IN', 'GIFTS', '") +
                      kIncome + "'), ('OUT', 'GIFTS', '" + kExpense + "'), ('MOVE', 'GIFTS', '" +
                      kTransfer + "')"),
             QString());
    // One default points to the category to be split and the other to a key that the step doesn't
    // touch, so the test can tell a remapped default from one left alone.
    m_settings->setIncomeCategoryPrimaryKey(QStringLiteral("GIFTS"));
    m_settings->setOutcomeCategoryPrimaryKey(QStringLiteral("ELSEWHERE"));

    QVERIFY(upgrade(29));

    // Flow type 1 sorts before 2, so the income copy is copies[0] and the expense copy is
    // copies[1].
    const QStringList copies = raw.rows("SELECT primaryKey, flowType, parentPrimaryKey FROM "
                                        "category WHERE name = 'Presents' ORDER BY flowType");
    QCOMPARE(copies.size(), 2);
    // The keys are generated, so they are read from the rows. The comparison below then pins the
    // flow types and the empty parents, and the check after it shows that neither copy reuses the
    // old key.
    const QString income = copies[0].section(QLatin1Char('|'), 0, 0);
    const QString outcome = copies[1].section(QLatin1Char('|'), 0, 0);
    QCOMPARE(copies, QStringList({income + "|1|", outcome + "|2|"}));
    QVERIFY(income != QLatin1String("GIFTS") && outcome != QLatin1String("GIFTS"));
    // The transfer is neither income nor expense and keeps the key it had.
    QCOMPARE(raw.rows("SELECT primaryKey, categoryPrimaryKey FROM transactions ORDER BY rowid"),
             QStringList({"IN|" + income, "OUT|" + outcome, "MOVE|GIFTS"}));
    QCOMPARE(raw.rows("SELECT primaryKey, parentPrimaryKey FROM planItem ORDER BY rowid"),
             QStringList({"PI|" + income, "PE|" + outcome}));
    // The income default follows GIFTS to its income copy.
    QCOMPARE(m_settings->incomeCategoryPrimaryKey(), income);
    QCOMPARE(m_settings->outcomeCategoryPrimaryKey(), QStringLiteral("ELSEWHERE"));
}

// A step must take effect as a whole or not at all. The rows give step 9 something to convert, so
// that a partial run would show in the outcome table too.
void LegacyMigrationsTest::failedStepLeavesTheFileAsBefore()
{
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO outcomeType VALUES ('TE', 'Rent', '');"
                      "INSERT INTO outcome (primaryKey, outcomeTypePrimaryKey) VALUES "
                      "('E1', 'TE');"
                      "INSERT INTO `transaction` (primaryKey, outcomePrimaryKey) VALUES "
                      "('T1', 'E1')"),
             QString());
    QVERIFY(upgrade(8));
    // Aimed at the category inserts of step 9. It is set after upgrade(8) has brought the file to
    // the version where that step begins.
    DatabaseUpdater::setStatementFaultForTesting(
        DatabaseUpdater::StatementFault{9, 20, "INSERT INTO `category`"});

    QVERIFY(!upgrade(9));

    QCOMPARE(m_failure, DatabaseUpdater::Failure::StepFailed);
    // Version 9 is what step 8 left. The tables that step 9 creates are absent and E1 has its old
    // type key, so its changes to both schema and data were taken back.
    QCOMPARE(raw.value("SELECT versionNumber FROM service"), QStringLiteral("9"));
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('category', "
                       "'classType')"),
             QStringLiteral("0"));
    QCOMPARE(raw.value("SELECT outcomeTypePrimaryKey FROM outcome"), QStringLiteral("TE"));

    // The same file must go through once the fault is cleared. 65 is the 64 seeded categories and
    // one for E1; rows left from the first try would raise it or give the group a second copy.
    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    QVERIFY(upgrade(9));
    QCOMPARE(raw.value("SELECT count(*) FROM category"), QStringLiteral("65"));
    QCOMPARE(raw.value("SELECT count(*) FROM category WHERE name = '" +
                       text("CategoryOutcome_12").toUtf8() + "'"),
             QStringLiteral("1"));
}

// The stored defaults live in the settings file, which a database rollback doesn't reach. They may
// therefore change only when the split has gone through, or they would name categories that no
// longer exist.
void LegacyMigrationsTest::failedSplitLeavesTheStoredDefaults()
{
    QVERIFY(upgrade(28));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) "
                      "VALUES ('GIFTS', 'Presents', 0, '')"),
             QString());
    m_settings->setIncomeCategoryPrimaryKey(QStringLiteral("GIFTS"));
    m_settings->setOutcomeCategoryPrimaryKey(QStringLiteral("GIFTS"));
    // Fails the split at its delete from category, when the step is already under way.
    DatabaseUpdater::setStatementFaultForTesting(
        DatabaseUpdater::StatementFault{29, 1, "DELETE FROM category"});

    QVERIFY(!upgrade(29));

    QCOMPARE(m_failure, DatabaseUpdater::Failure::StepFailed);
    QCOMPARE(m_settings->incomeCategoryPrimaryKey(), QStringLiteral("GIFTS"));
    QCOMPARE(m_settings->outcomeCategoryPrimaryKey(), QStringLiteral("GIFTS"));
    // The copies named 'Presents' are gone again and the original is still there.
    QCOMPARE(raw.rows("SELECT primaryKey FROM category WHERE name = 'Presents'"),
             QStringList({"GIFTS"}));
}

// Files that differ from the version 1 script in ways the chain must cope with: tables that later
// steps would change are missing, or columns that they would add are already there. SQLite reports
// an error for adding a column twice, so the steps have to allow for it.
void LegacyMigrationsTest::harmlessDifferencesDoNotStopTheUpgrade_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::newRow("no liabilities ever")
        << QByteArray("DROP TABLE liabilities; DROP TABLE liabilitiesType");
    QTest::newRow("columns already there")
        << QByteArray("ALTER TABLE service ADD COLUMN currencyUpdate TEXT DEFAULT '';"
                      "ALTER TABLE service ADD COLUMN versionName TEXT DEFAULT '';"
                      "ALTER TABLE cashFlow ADD COLUMN currencyKey TEXT DEFAULT ''");
}

void LegacyMigrationsTest::harmlessDifferencesDoNotStopTheUpgrade()
{
    QFETCH(QByteArray, setup);
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(setup), QString());

    QVERIFY(upgrade(30));

    // The same three columns in the same order for both rows of data, whether the steps added them
    // or the setup did.
    QCOMPARE(raw.rows("SELECT name FROM pragma_table_info('service')"),
             QStringList({"versionNumber", "currencyUpdate", "versionName"}));
    // A count of 7 means that each of the seven names exists, since SQLite doesn't allow two
    // tables of one name.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('transactions', "
                       "'category', 'classType', 'planItem', 'periodicity', 'ofx', 'payee')"),
             QStringLiteral("7"));
}

// Creates a QCoreApplication, so the tests need no display. As the class with Q_OBJECT is declared
// in a .cpp, its moc output has to be included below.
QTEST_GUILESS_MAIN(LegacyMigrationsTest)
#include "tst_legacymigrations.moc"
