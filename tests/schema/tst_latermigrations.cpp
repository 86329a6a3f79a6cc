/*
 * Runs the later steps of the database update chain on hand-made rows and compares what the file
 * holds afterwards. A typical test brings the first-version fixture to the version before a step,
 * inserts rows with raw SQL, runs the step and reads the result back. Step n leads from version n
 * to n + 1, so a start after step 30 and an upgrade up to 31 run exactly one step between them.
 * Files at the starting versions are cached across tests, while clean-up puts back the
 * process-wide switches. Other tests run the chain to its end or make a step fail.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "schema/DatabaseUpdater.h"
#include "schema/DefaultCategories.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "support/FakeLocalNotificationCenter.h"
#include "support/FileProvider.h"
#include "support/RawDatabase.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QFile>
#include <QTest>

#include <map>
#include <memory>

using namespace dorvask;

namespace {

// Values of transactionTypePrimaryKey in the rows below. The type decides how a row counts towards
// a balance: an expense lowers the account, an income raises it, and a transfer moves its sum from
// cashFlowPrimaryKey to secondCashFlowPrimaryKey.
const QByteArray kExpense = "CEAFD00D-D319-4311-B405-A58CC28848D6";
const QByteArray kIncome = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const QByteArray kTransfer = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";
const QByteArray kPurchase = "18FA1777-6B4C-497D-83FE-8AA32E54D470";
const QByteArray kSale = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";
const QByteArray kBorrowing = "09867C96-F234-4B34-8A3B-E907F087D318";
const QByteArray kRepayment = "34B65126-F1C7-4093-B3A3-704AB4130CFC";
const QByteArray kOpening = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
const QByteArray kAdjustment = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

using Raw = test::RawDatabase;

// The text form in which rows hold their dates until step 39 turns them into seconds. Inserted and
// expected dates both pass through here, so the tests do not spell the format out.
QByteArray stored(const QDateTime& date)
{
    return datewithstring::description(date).toUtf8();
}

// Local time, so the moment meant depends on the time zone in force. With noon as the default
// hour, the shifts by ten seconds that the balance step makes stay on the same day.
QDateTime at(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// Adds the quotes but escapes nothing, so the text must hold no quote of its own.
QByteArray quoted(const QByteArray& text)
{
    return '\'' + text + '\'';
}

using Columns = QList<QPair<QByteArray, QByteArray>>;

// An INSERT of a transaction of the era of the balance steps: owners '' unless given, values
// given as SQL literals.
QByteArray txn(const QByteArray& key, const QByteArray& type, double sum, const QDateTime& date,
               const Columns& more = {})
{
    // QByteArray::number() writes six significant digits, which is enough for the sums passed
    // here. Columns that are neither listed nor given by the caller, such as transactionClassType,
    // are left to the table's own default.
    Columns columns = {
        {"primaryKey", quoted(key)},      {"transactionTypePrimaryKey", quoted(type)},
        {"sum", QByteArray::number(sum)}, {"date", quoted(stored(date))},
        {"cashFlowPrimaryKey", "''"},     {"secondCashFlowPrimaryKey", "''"},
        {"assetsPrimaryKey", "''"},       {"liabilitiesPrimaryKey", "''"},
        {"periodicityPrimaryKey", "''"}};
    // A column already in the list has its value replaced, so that it is not named twice in the
    // INSERT: cashFlowPrimaryKey given as 'A' takes the place of ''. Others, such as count, are
    // appended. Values go in exactly as given, so text must arrive with its quotes.
    for (const auto& [column, value] : more) {
        bool replaced = false;
        for (auto& existing : columns) {
            if (existing.first == column) {
                existing.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            columns.append({column, value});
    }
    QByteArrayList names;
    QByteArrayList values;
    for (const auto& [column, value] : columns) {
        names.append(column);
        values.append(value);
    }
    return "INSERT INTO transactions (" + names.join(", ") + ") VALUES (" + values.join(", ") +
           ");";
}

// The openings and adjustments of an account as "kind|sum|date", oldest first.
QByteArray balancesOf(const QByteArray& column, const QByteArray& key)
{
    // The IN filter lets only the two kinds through, so ELSE can only mean an adjustment. When
    // dates tie, the last ORDER BY term is 0 for an opening and 1 for an adjustment, which puts
    // the opening first.
    return "SELECT CASE transactionTypePrimaryKey WHEN '" + kOpening +
           "' THEN 'opening' ELSE 'adjustment' END, printf('%.2f', sum), date FROM transactions "
           "WHERE " +
           column + " = '" + key + "' AND transactionTypePrimaryKey IN ('" + kOpening + "', '" +
           kAdjustment + "') ORDER BY date, transactionTypePrimaryKey = '" + kAdjustment + "'";
}

} // namespace

class LaterMigrationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void accountGetsOneOpeningAndItsAdjustment_data();
    void accountGetsOneOpeningAndItsAdjustment();
    void assetsLoansAndCardsGetTheirOpenings();
    void quantityAdjustmentBecomesAChange();
    void quantitativeAssetBecomesAValue();
    void remindersOfPlannedTransactions_data();
    void remindersOfPlannedTransactions();
    void passedReminderRepeatsOrIsDropped();
    void monthlyPlanOccurrencesAreRedated();
    void balancesCheckedAgainstTheirTransactions();
    void textDatesBecomeSeconds_data();
    void textDatesBecomeSeconds();
    void unreadableDateAndEmptyPlanDateSurviveTheRebuild();
    void deletionListJoinsTheJournal();
    void userCategoryTakesTheDefaultsKey();
    void expenseCategoryWithIncomeIsSplit();
    void treeFlattenedAndNewColumnsAdded();
    void wholeChainMatchesANewDatabase_data();
    void wholeChainMatchesANewDatabase();
    void failedTransactionCopyLeavesTheFileAsBefore();
    void remindersWaitForTheCommit();
    void defaultKeysWaitForTheList();

private:
    // Needs m_documents, so it may be called only between init() and cleanup().
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }
    // Runs the chain up to and including the step from stopAfter; true when it got there.
    bool upgrade(int stopAfter);
    // upgrade() of the untouched first-version file; the result is kept for the tests after.
    bool startAfter(int stopAfter);

    // Lives as long as the whole run of the class, whereas the documents and settings are made
    // anew for each test.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<SettingsHandler> m_settings;
    // Copied from the updater at the end of upgrade(), because the updater is local to that call
    // and a test wants to know afterwards why a step failed.
    DatabaseUpdater::Failure m_failure = DatabaseUpdater::Failure::None;
    // The untouched file brought to each version, so that every test need not run the long
    // early chain again.
    std::map<int, QByteArray> m_upgraded;
};

void LaterMigrationsTest::initTestCase()
{
    BaseProvider::tuneSqlite();
    // Berlin time holds for each test that sets no zone of its own. It must be in force before
    // at() builds a date, since those dates are local.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin",
                                                    QLocale(QLocale::German, QLocale::Germany));
}

void LaterMigrationsTest::cleanupTestCase()
{
    m_zone.reset();
}

// The folder comes first, because the settings file and the database both lie in it. The script
// leaves a database of the first version, which startAfter() then either upgrades or overwrites
// with a cached file.
void LaterMigrationsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    // A short list of defaults of the test's own: one top-level name and one child name.
    defaultcategories::setSource([] {
        return std::vector<DefaultCategory>{
            {QStringLiteral("DEFAULT-SAILING"), QStringLiteral("Sailing"), QString()},
            {QStringLiteral("DEFAULT-STAMPS"), QStringLiteral("Stamps"), QString()},
        };
    });
    m_settings =
        std::make_shared<SettingsHandler>(m_documents->filePath(QStringLiteral("Settings.plist")));
    QFile script(QStringLiteral(":/fixtures/version1.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QCOMPARE(Raw(databaseFile()).exec(script.readAll()), QString());
}

void LaterMigrationsTest::cleanup()
{
    // These switches are shared by the process, so one left set would stop or fail the upgrade of
    // the next test. Qt Test calls cleanup() after a failed test as well, which is why tests need
    // not reset them on every path.
    DatabaseUpdater::setStopAfterStepForTesting(std::nullopt);
    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    defaultcategories::setSource({});
    ShellHooks::setCurrent(nullptr);
    m_settings.reset();
    // Dropped after the settings handler, whose file lies in this folder.
    m_documents.reset();
}

// Call it before inserting rows: the file is either replaced by cached bytes or upgraded and then
// cached for later tests. The early steps run only for the first test that asks for a version,
// under that test's clock and zone. Only the file is kept, so a test must not count on anything
// those steps do outside it.
bool LaterMigrationsTest::startAfter(int stopAfter)
{
    QFile file(databaseFile());
    // Qt Test runs all test functions on one object, so the map lasts from one test to the next.
    const auto found = m_upgraded.find(stopAfter);
    if (found != m_upgraded.end()) {
        // Replaces the whole first-version file that init() has just written. A short write counts
        // as failure, as it would leave a broken database to test on.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(found->second) == found->second.size();
    }
    // The file is read only after upgrade() has returned and its provider and updater are
    // destroyed, so the bytes are those of a finished upgrade.
    if (!upgrade(stopAfter) || !file.open(QIODevice::ReadOnly))
        return false;
    m_upgraded.emplace(stopAfter, file.readAll());
    return true;
}

bool LaterMigrationsTest::upgrade(int stopAfter)
{
    // Has to be set before the version check, which runs the steps. It stays set until the next
    // call or cleanup().
    DatabaseUpdater::setStopAfterStepForTesting(stopAfter);
    test::FileProvider provider(databaseFile());
    if (!provider.initializeDatabase())
        return false;
    // The updater keeps a pointer to the provider. Being declared later, it is destroyed first.
    DatabaseUpdater updater(&provider);
    updater.setSettingsHandler(m_settings);
    const bool answered = static_cast<bool>(updater.checkDatabaseVersion());
    m_failure = updater.failure();
    // Success has two forms. Step kLatestVersion - 1 is the last one, so the chain ends by itself
    // and the check answers true. An earlier stop makes the check answer false, just as a failure
    // does, so the two are told apart by stopped(), by the lack of a failure and by the version: a
    // stop after 31 must leave 32.
    if (stopAfter >= DatabaseUpdater::kLatestVersion - 1)
        return answered && updater.version() == DatabaseUpdater::kLatestVersion;
    return !answered && updater.stopped() && m_failure == DatabaseUpdater::Failure::None &&
           updater.version() == stopAfter + 1;
}

void LaterMigrationsTest::accountGetsOneOpeningAndItsAdjustment_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QStringList>("expected");

    const Columns onAccount = {{"cashFlowPrimaryKey", "'A'"}};
    // With no opening in the file, one is worked out backwards from the balance: 500 + 120 spent -
    // 70 received = 550. The 999 has transactionClassType 1, a plan, and does not count, while the
    // income of class type 3 does. The opening is dated ten seconds before the earliest counted
    // flow, the income of 2 March.
    QTest::newRow("counted flows make the opening")
        << 500.0
        << txn("E", kExpense, 120, at(2013, 3, 5), onAccount) +
               txn("I", kIncome, 70, at(2013, 3, 2),
                   {{"cashFlowPrimaryKey", "'A'"}, {"transactionClassType", "3"}}) +
               txn("P", kExpense, 999, at(2013, 4, 1),
                   {{"cashFlowPrimaryKey", "'A'"}, {"transactionClassType", "1"}})
        << QStringList{"opening|550.00|" + stored(at(2013, 3, 2).addSecs(-10))};
    // O2 is neither first in the file nor the largest, so only its date, 1 March, can single it
    // out. Its 50 equals the balance, so no adjustment is added once O1 and O3 are gone.
    QTest::newRow("the earliest of three openings stays")
        << 50.0
        << txn("O1", kOpening, 100, at(2013, 3, 5), onAccount) +
               txn("O2", kOpening, 50, at(2013, 3, 1), onAccount) +
               txn("O3", kOpening, 70, at(2013, 3, 9), onAccount)
        << QStringList{"opening|50.00|" + stored(at(2013, 3, 1))};
    // Opening and expense explain 200 - 50 = 150. A balance of 149.97 is 0.03 short, which becomes
    // an adjustment of -0.03 ten seconds after the opening. The opening itself stays as the user
    // had it.
    const QByteArray opening = txn("O", kOpening, 200, at(2013, 3, 1), onAccount) +
                               txn("E", kExpense, 50, at(2013, 3, 4), onAccount);
    QTest::newRow("three cents adjusted")
        << 149.97 << opening
        << QStringList{"opening|200.00|" + stored(at(2013, 3, 1)),
                       "adjustment|-0.03|" + stored(at(2013, 3, 1).addSecs(10))};
    // 149.996 rounds to 150.00 at two decimals, the same as the transactions give, so the
    // difference of 0.004 makes no adjustment.
    QTest::newRow("rounded balance needs none")
        << 149.996 << opening << QStringList{"opening|200.00|" + stored(at(2013, 3, 1))};
}

void LaterMigrationsTest::accountGetsOneOpeningAndItsAdjustment()
{
    QFETCH(double, balance);
    QFETCH(QByteArray, setup);
    QFETCH(QStringList, expected);
    QVERIFY(startAfter(30));
    Raw raw(databaseFile());
    // Seventeen digits carry a double through text unchanged, so the step sees exactly the balance
    // of the data row.
    QCOMPARE(raw.exec("INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('A', " +
                      QByteArray::number(balance, 'g', 17) + ", 0, 'Cash');" + setup),
             QString());

    QVERIFY(upgrade(31));

    QCOMPARE(raw.rows(balancesOf("cashFlowPrimaryKey", "A")), expected);
    // More than one expected line means that an adjustment follows the opening, and it must carry
    // the localized description. In the other rows the query finds no adjustment anywhere in the
    // table.
    QCOMPARE(raw.rows("SELECT DISTINCT description FROM transactions WHERE "
                      "transactionTypePrimaryKey = '" +
                      kAdjustment + "'"),
             expected.size() > 1 ? QStringList{Strings::text("AutoBalanceAdjasment")}
                                 : QStringList());
}

void LaterMigrationsTest::assetsLoansAndCardsGetTheirOpenings()
{
    QVERIFY(startAfter(30));
    Raw raw(databaseFile());
    // Three kinds of item at once: X is counted in pieces, Y is a loan with its own flows, and C
    // is a debt tied to account F through cashFlowPrimaryKey, which makes F a card with a limit of
    // 2500.
    QCOMPARE(
        raw.exec(
            "INSERT INTO assets (primaryKey, sum, count, isQuantitative, balanceType, "
            "cashFlowPrimaryKey, name) VALUES ('X', 3.5, 15, 1, 1, '', 'Shares');"
            "INSERT INTO liabilities (primaryKey, sum, count, isQuantitative, balanceType, "
            "cashFlowPrimaryKey, limitSum, name) VALUES ('Y', 5000, 0, 0, 2, '', 0, 'Loan'), "
            "('C', 600, 0, 0, 1, 'F', 2500, 'Card');"
            "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES "
            "('F', 0, 2, 'Card');" +
            txn("BUY", kPurchase, 17.5, at(2013, 3, 2),
                {{"assetsPrimaryKey", "'X'"}, {"count", "5"}, {"isBalanceChange", "1"}}) +
            txn("SELL", kSale, 7, at(2013, 3, 4), {{"assetsPrimaryKey", "'X'"}, {"count", "2"}}) +
            txn("LEND", kBorrowing, 1000, at(2013, 3, 2),
                {{"liabilitiesPrimaryKey", "'Y'"}, {"isBalanceChange", "1"}}) +
            txn("PAY", kRepayment, 250, at(2013, 3, 6),
                {{"liabilitiesPrimaryKey", "'Y'"}, {"principal", "200"}, {"extraPayment", "50"}})),
        QString());

    QVERIFY(upgrade(31));

    // For a counted asset the step works on pieces, not money. There are 15 now, 5 were bought and
    // 2 sold, so it began with 15 - 5 + 2 = 12, ten seconds before the purchase as the first flow.
    QCOMPARE(raw.rows("SELECT printf('%g', count), date FROM transactions WHERE "
                      "assetsPrimaryKey = 'X' AND transactionTypePrimaryKey = '" +
                      kOpening + "'"),
             QStringList{"12|" + stored(at(2013, 3, 2).addSecs(-10))});
    // Borrowing raises the debt, while principal and extra payment both lower it: 5000 - 1000 +
    // 200 + 50 = 4250. The opening gets a count of 1 although the loan itself was stored with 0.
    QCOMPARE(raw.rows("SELECT printf('%.2f', sum), printf('%g', count) FROM transactions WHERE "
                      "liabilitiesPrimaryKey = 'Y' AND transactionTypePrimaryKey = '" +
                      kOpening + "'"),
             QStringList{"4250.00|1"});
    // The account of a card comes to hold what is still available: the limit of 2500 less the 600
    // owed is 1900. Its former sum of 0 is overwritten.
    QCOMPARE(raw.value("SELECT printf('%.2f', sum) FROM cashFlow WHERE primaryKey = 'F'"),
             QStringLiteral("1900.00"));
    // The opening of a card keeps the debt in sum and the limit in secondSum, so the 1900 can be
    // worked out from it again.
    QCOMPARE(raw.rows("SELECT printf('%.2f', sum), printf('%.2f', secondSum) FROM transactions "
                      "WHERE cashFlowPrimaryKey = 'F' AND transactionTypePrimaryKey = '" +
                      kOpening + "'"),
             QStringList{"600.00|2500.00"});
    // The openings were derived from the balances, so nothing is left over to adjust.
    QCOMPARE(raw.value("SELECT count(*) FROM transactions WHERE transactionTypePrimaryKey = '" +
                       kAdjustment + "'"),
             QStringLiteral("0"));
}

void LaterMigrationsTest::quantityAdjustmentBecomesAChange()
{
    QVERIFY(startAfter(30));
    Raw raw(databaseFile());
    // Before the step, the count of an adjustment is the total found by counting, here 12. The
    // opening of 6 and the purchase of 4 lead up to 10 at that moment.
    QCOMPARE(raw.exec("INSERT INTO assets (primaryKey, sum, count, isQuantitative, balanceType, "
                      "cashFlowPrimaryKey, name) VALUES ('X', 2, 12, 1, 1, '', 'Shares');" +
                      txn("OPEN", kOpening, 2, at(2013, 3, 1),
                          {{"assetsPrimaryKey", "'X'"}, {"count", "6"}}) +
                      txn("BUY", kPurchase, 8, at(2013, 3, 2),
                          {{"assetsPrimaryKey", "'X'"}, {"count", "4"}, {"isBalanceChange", "1"}}) +
                      txn("COUNTED", kAdjustment, 0, at(2013, 3, 3),
                          {{"assetsPrimaryKey", "'X'"}, {"count", "12"}})),
             QString());

    QVERIFY(upgrade(31));

    // The same row is kept but its count becomes the difference: 12 counted - 10 known = 2. Left
    // at 12, it would be read as twelve more pieces.
    QCOMPARE(raw.rows("SELECT primaryKey, printf('%g', count) FROM transactions WHERE "
                      "transactionTypePrimaryKey = '" +
                      kAdjustment + "'"),
             QStringList{"COUNTED|2"});
}

void LaterMigrationsTest::quantitativeAssetBecomesAValue()
{
    QVERIFY(startAfter(36));
    Raw raw(databaseFile());
    // An asset kept as 4 pieces at 2.25 each. Its opening holds the same price and count, so asset
    // and opening have to be converted alike.
    QCOMPARE(raw.exec("INSERT INTO assets (primaryKey, sum, count, description, isQuantitative, "
                      "balanceType, cashFlowPrimaryKey, name) VALUES ('Q', 2.25, 4, 'coins', 1, 1, "
                      "'', 'Coins');" +
                      txn("QO", kOpening, 2.25, at(2013, 3, 1),
                          {{"assetsPrimaryKey", "'Q'"}, {"count", "4"}})),
             QString());

    QVERIFY(upgrade(37));

    // Price times count gives the value, 2.25 * 4 = 9. The balance row has no use for the two
    // factors, so they are appended to the user's description under localized labels, and the item
    // gets balanceType 2.
    QCOMPARE(
        raw.rows("SELECT printf('%g', sum), description, balanceType FROM balance"),
        QStringList{QStringLiteral("9|coins %1: 2.25 %2: 4.0|2")
                        .arg(Strings::text("ValueCellTitle"), Strings::text("CountCellTitle"))});
    // The opening now holds the value and belongs to the item as its account.
    QCOMPARE(raw.rows("SELECT printf('%g', sum), cashFlowPrimaryKey, assetsPrimaryKey FROM "
                      "transactions"),
             QStringList{"9|Q|"});
    // Items live in the balance table from here on, and the three tables they came from must be
    // gone.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('cashFlow', 'assets', "
                       "'liabilities')"),
             QStringLiteral("0"));
}

void LaterMigrationsTest::remindersOfPlannedTransactions_data()
{
    QTest::addColumn<bool>("switchedOn");
    QTest::newRow("switched on") << true;
    QTest::newRow("switched off") << false;
}

void LaterMigrationsTest::remindersOfPlannedTransactions()
{
    QFETCH(bool, switchedOn);
    // Clock and switch are set before the upgrade, because the step reads them while it runs. On 1
    // March each plan, due from 1 April on, still lies ahead.
    const ScopedFixedClock clock(at(2013, 3, 1));
    UserDefaults::standard().setBool(switchedOn, settingskeys::kShowLocalNotifications);
    test::FakeLocalNotificationCenter center;
    QVERIFY(startAfter(36));
    Raw raw(databaseFile());
    QByteArray planned = "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, "
                         "endDate) VALUES ('ONCE', 0, 0, 1, '');"
                         "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES "
                         "('A', 0, 0, 'Wallet');";
    // Seventy one-time plans on consecutive days, six more than the step keeps reminders for. P0
    // is the earliest and so the one that is looked at more closely below.
    for (int i = 0; i < 70; ++i) {
        planned += txn("P" + QByteArray::number(i), kExpense, 10 + i, at(2013, 4, 1).addDays(i),
                       {{"cashFlowPrimaryKey", "'A'"},
                        {"transactionClassType", "1"},
                        {"periodicityPrimaryKey", "'ONCE'"}});
    }
    QCOMPARE(raw.exec(planned), QString());

    QVERIFY(upgrade(37));

    // The rows are written whether or not notifications are switched on. The switch decides only
    // what is handed to the notification center.
    QCOMPARE(raw.value("SELECT count(*) FROM localNotification"), QStringLiteral("64"));
    QCOMPARE(raw.value("SELECT alertBody FROM localNotification WHERE transactionPrimaryKey = "
                       "'P0'")
                 .startsWith(QStringLiteral(" (%1): ").arg(Strings::text("TransactionType_0"))),
             true);
    const QList<PlatformNotification> calls = center.scheduleCalls();
    QCOMPARE(calls.size(), switchedOn ? 64 : 0);
    if (switchedOn) {
        // The scheduled notification carries the key of its row as identifier and again in
        // userInfo, together with the key of the transaction. This links a notification to its row
        // and its plan. P0 being the first call shows that the earliest due date goes out first.
        const QString key = raw.value("SELECT primaryKey FROM localNotification WHERE "
                                      "transactionPrimaryKey = 'P0'");
        QCOMPARE(calls.first().identifier, key);
        QCOMPARE(calls.first().userInfo.value(QStringLiteral("transactionPrimaryKey")).toString(),
                 QStringLiteral("P0"));
        QCOMPARE(calls.first().userInfo.value(QStringLiteral("primaryKey")).toString(), key);
    }
}

void LaterMigrationsTest::passedReminderRepeatsOrIsDropped()
{
    // Both plans below were due on 1 March, two weeks before this moment.
    const ScopedFixedClock clock(at(2013, 3, 15));
    // No lead time, so the reminder falls on the due moment itself.
    UserDefaults::standard().setInteger(9, settingskeys::kNotifiedSettings);
    QVERIFY(startAfter(36));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, "
                      "endDate) VALUES ('ONCE', 0, 0, 1, ''), ('MONTHLY', 4, 0, 1, '');" +
                      txn("M", kExpense, 10, at(2013, 3, 1),
                          {{"transactionClassType", "1"}, {"periodicityPrimaryKey", "'MONTHLY'"}}) +
                      txn("O", kExpense, 10, at(2013, 3, 1),
                          {{"transactionClassType", "1"}, {"periodicityPrimaryKey", "'ONCE'"}})),
             QString());

    QVERIFY(upgrade(37));

    // A reminder for 1 March can no longer fire. The monthly plan moves on by one period to 1
    // April and keeps repeating, while the one-time plan has no later date and gets no row. An
    // empty endDate sets no end to the repetition.
    QCOMPARE(raw.rows("SELECT transactionPrimaryKey, fireDate, repeatInterval FROM "
                      "localNotification"),
             QStringList{"M|" + stored(at(2013, 4, 1)) + "|8"});
}

void LaterMigrationsTest::monthlyPlanOccurrencesAreRedated()
{
    const ScopedFixedClock clock(at(2013, 6, 1));
    QVERIFY(startAfter(37));
    Raw raw(databaseFile());
    const QTime time(10, 30);
    // Takes a time other than at()'s noon, so the test also notices if the new dates lose the time
    // of day of the plan.
    const auto on = [&](int month, int day) { return QDateTime(QDate(2013, month, day), time); };
    // The plan falls on 30 January. One month later would be 30 February, which runs over to 2
    // March in 2013, and counting on from there gave 2 April and 2 May. Those are the dates the
    // occurrences carry before the step.
    QCOMPARE(raw.exec("INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, "
                      "endDate) VALUES ('MONTHLY', 4, 0, 1, '');" +
                      txn("PLAN", kExpense, 10, on(1, 30),
                          {{"transactionClassType", "1"}, {"periodicityPrimaryKey", "'MONTHLY'"}}) +
                      txn("R1", kExpense, 10, on(3, 2),
                          {{"planPrimaryKey", "'PLAN'"}, {"planDate", quoted(stored(on(3, 2)))}}) +
                      txn("R2", kExpense, 10, on(4, 2),
                          {{"planPrimaryKey", "'PLAN'"}, {"planDate", quoted(stored(on(4, 2)))}}) +
                      txn("R3", kExpense, 10, on(5, 2),
                          {{"planPrimaryKey", "'PLAN'"}, {"planDate", quoted(stored(on(5, 2)))}})),
             QString());

    QVERIFY(upgrade(38));

    // Each occurrence is now counted from the plan's own day 30 and cut to the length of the
    // month: 28 February, then 30 March and 30 April. February's short day must not stick for the
    // months after it. R1 to R3 sort by key in the order of their dates.
    QCOMPARE(raw.rows("SELECT planDate FROM transactions WHERE planPrimaryKey = 'PLAN' ORDER BY "
                      "primaryKey"),
             QStringList({stored(on(2, 28)), stored(on(3, 30)), stored(on(4, 30))}));
}

void LaterMigrationsTest::balancesCheckedAgainstTheirTransactions()
{
    QVERIFY(startAfter(38));
    Raw raw(databaseFile());
    // The cash account holds 10 more than its transactions explain; the card is right.
    QCOMPARE(raw.exec("INSERT INTO balance (primaryKey, sum, balanceType) VALUES ('A', 100, 0), "
                      "('K', 50, 1);" +
                      txn("OPEN", kOpening, 10, at(2013, 3, 1), {{"cashFlowPrimaryKey", "'A'"}}) +
                      txn("IN", kIncome, 80, at(2013, 3, 2), {{"cashFlowPrimaryKey", "'A'"}}) +
                      txn("PLANNED", kIncome, 500, at(2013, 3, 3),
                          {{"cashFlowPrimaryKey", "'A'"}, {"transactionClassType", "1"}}) +
                      txn("SPENT", kExpense, 50, at(2013, 3, 2), {{"cashFlowPrimaryKey", "'K'"}})),
             QString());

    QVERIFY(upgrade(39));

    // For A the transactions give 10 + 80 = 90 against a balance of 100, so 10 is added one second
    // after the opening; the planned 500 does not count. K owes 50 and spent 50, which agrees even
    // without an opening, so it gets no row. The date is in seconds because this same step
    // converts dates, and the last column joins the account key to 39.
    QCOMPARE(raw.rows("SELECT cashFlowPrimaryKey, printf('%.2f', sum), printf('%g', count), date, "
                      "description, balanceAdjasmentPK FROM transactions WHERE "
                      "transactionTypePrimaryKey = '" +
                      kAdjustment + "'"),
             QStringList{QStringLiteral("A|10.00|1|%1|%2|A39")
                             .arg(at(2013, 3, 1).toSecsSinceEpoch() + 1)
                             .arg(Strings::text("AutoBalanceAdjasment"))});
}

void LaterMigrationsTest::textDatesBecomeSeconds_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("seconds");

    // The texts carry their own offset, so the result must be the same in either zone. On 10 March
    // 2013 Los Angeles had gone over to summer time by 23:30, so a reader that used the zone
    // instead of the written -0800 would be an hour off there too.
    for (const QByteArray& zone :
         {QByteArray("Europe/Berlin"), QByteArray("America/Los_Angeles")}) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", name, zone.constData());
        };
        // 23:30 at -0800 is 07:30 UTC on the next day, 1362987000. The 12-hour text in the next
        // row means the same moment and must give the same number.
        row("24-hour clock") << zone << QStringLiteral("2013-03-10 23:30:00 -0800")
                             << QStringLiteral("1362987000");
        row("afternoon on the 12-hour clock")
            << zone << QStringLiteral("2013-03-10 11:30:00 PM -0800")
            << QStringLiteral("1362987000");
        // 12:15 AM is 00:15, not 12:15. Less the hour of offset this is 23:15 UTC on 9 March, or
        // 1362870900.
        row("12 AM is the first hour") << zone << QStringLiteral("2013-03-10 12:15:00 AM +0100")
                                       << QStringLiteral("1362870900");
        // The minutes of the offset count as well: 10:00 less 5:30 is 04:30 UTC.
        row("half-hour offset") << zone << QStringLiteral("2012-05-01 10:00:00 +0530")
                                << QStringLiteral("1335846600");
        // Text that cannot be read becomes a null, not 0, which would pass for a real moment.
        row("no reader understands it")
            << zone << QStringLiteral("yesterday") << QStringLiteral("NULL");
    }
}

void LaterMigrationsTest::textDatesBecomeSeconds()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QString, seconds);
    // Takes the place of the Berlin zone for this test only, with an English locale, so that the
    // readers run under both settings.
    const test::ScopedTimeZone inZone(zone, QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(startAfter(38));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO transactions (primaryKey, date, planDate) VALUES ('T', '" +
                      text.toUtf8() + "', '" + text.toUtf8() + "'), ('EMPTY', '" + text.toUtf8() +
                      "', '')"),
             QString());

    QVERIFY(upgrade(39));

    // EMPTY sorts before T. Its planDate was an empty string and must come out as one, neither as
    // NULL nor as a number, since an empty plan date means that there is none.
    QCOMPARE(raw.rows("SELECT date, planDate FROM transactions ORDER BY primaryKey"),
             QStringList({seconds + "|", seconds + '|' + seconds}));
}

void LaterMigrationsTest::unreadableDateAndEmptyPlanDateSurviveTheRebuild()
{
    QVERIFY(startAfter(38));
    Raw raw(databaseFile());
    // T brings the two awkward cases, a date without meaning and an empty planDate. P is the
    // ordinary row beside it that must pass through with its values intact.
    QCOMPARE(raw.exec("INSERT INTO transactions (primaryKey, date, planDate, sum) VALUES "
                      "('T', 'yesterday', '', 5), ('P', '2013-03-10 23:30:00 -0800', "
                      "'2013-03-10 23:30:00 -0800', 6)"),
             QString());
    // Starts after startAfter(), so that it does not pick up messages from the early steps.
    const ScopedLogCapture capture;

    QVERIFY(upgrade(41));

    // Step 39 leaves NULL for "yesterday", and the rebuilt table of step 41 turns it into 0.0 so
    // that the row is not lost. typeof() shows that the empty planDate is still text, whereas a
    // real date is stored as a real number.
    QCOMPARE(raw.rows("SELECT primaryKey, date, planDate, typeof(planDate), sum FROM "
                      "transactions ORDER BY primaryKey"),
             QStringList({"P|1362987000.0|1362987000.0|real|6.0", "T|0.0||text|5.0"}));
    // Replacing a null changes the user's data, so the log has to say so.
    QVERIFY(capture.contains(QStringLiteral("gives default values to transactions")));
}

void LaterMigrationsTest::deletionListJoinsTheJournal()
{
    QVERIFY(startAfter(40));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO sync (itemId, tableName) VALUES ('KEPT', 'balance');"
                      "INSERT INTO deletedElements (itemId, tableName) VALUES ('KEPT', 'balance'), "
                      "('GONE', 'transactions')"),
             QString());

    QVERIFY(upgrade(41));

    // GONE was only in the deletion list and arrives with action 3. KEPT was in both: its entry in
    // the journal wins with action 2, and it is not listed a second time.
    QCOMPARE(raw.rows("SELECT itemId, tableName, action FROM sync ORDER BY itemId"),
             QStringList({"GONE|transactions|3", "KEPT|balance|2"}));
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'deletedElements'"),
             QStringLiteral("0"));
}

void LaterMigrationsTest::userCategoryTakesTheDefaultsKey()
{
    QVERIFY(startAfter(40));
    Raw raw(databaseFile());
    // "Stamps" below a parent is no top-level category of the name, so it keeps its key.
    QCOMPARE(raw.exec("INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
                      "('MINE', 'Sailing', 2, ''), ('KID', 'Snacks', 2, 'MINE'), "
                      "('HOME', 'Hobbies', 2, ''), ('R', 'Stamps', 2, 'HOME');"
                      "INSERT INTO transactions (primaryKey, date, categoryPrimaryKey) VALUES "
                      "('T', 0, 'MINE');"
                      "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum) VALUES "
                      "('PL', 'MINE', 5);"
                      "INSERT INTO balanceOutcomeCategory VALUES ('ACC', 'MINE');"
                      "INSERT INTO keyWords VALUES ('MINE', 'bread');"
                      "INSERT INTO sync (itemId, tableName) VALUES ('MINE', 'category')"),
             QString());

    QVERIFY(upgrade(41));

    // MINE is a top-level category with the name of a default and takes over its key.
    // DEFAULT-STAMPS does not turn up, so the step renames keys but adds no missing defaults.
    QCOMPARE(raw.rows("SELECT primaryKey, name FROM category WHERE primaryKey IN ('MINE', "
                      "'DEFAULT-SAILING', 'R', 'DEFAULT-STAMPS') ORDER BY name"),
             QStringList({"DEFAULT-SAILING|Sailing", "R|Stamps"}));
    // One line for each place that pointed to MINE: the child category, the transaction, the plan
    // item, the account link, the keyword and the journal. UNION ALL keeps equal lines, so all six
    // must be there; a plain UNION would fold them into one and hide a reference left behind.
    QCOMPARE(raw.rows("SELECT parentPrimaryKey FROM category WHERE primaryKey = 'KID' UNION ALL "
                      "SELECT categoryPrimaryKey FROM transactions UNION ALL SELECT "
                      "parentPrimaryKey FROM planItem UNION ALL SELECT categoryPrimaryKey FROM "
                      "balanceOutcomeCategory UNION ALL SELECT categoryId FROM keyWords UNION ALL "
                      "SELECT itemId FROM sync"),
             QStringList(6, QStringLiteral("DEFAULT-SAILING")));
}

void LaterMigrationsTest::expenseCategoryWithIncomeIsSplit()
{
    QVERIFY(startAfter(41));
    Raw raw(databaseFile());
    // flowType 2 marks categories of expenses. FUEL is used by an expense and by an income, so it
    // cannot stay a single category; WASH has no transactions at all.
    QCOMPARE(raw.exec("INSERT INTO category (primaryKey, name, imageName, flowType, "
                      "parentPrimaryKey) VALUES ('CAR', 'Car', '130', 2, ''), "
                      "('FUEL', 'Fuel', '131', 2, 'CAR'), ('WASH', 'Wash', '132', 2, 'CAR');"
                      "INSERT INTO transactions (primaryKey, date, categoryPrimaryKey, "
                      "transactionTypePrimaryKey) VALUES ('OUT', 0, 'FUEL', '" +
                      kExpense + "'), ('IN', 0, 'FUEL', '" + kIncome + "')"),
             QString());

    QVERIFY(upgrade(42));

    // The expense stays with the original key, and only the income moves to a copy.
    QCOMPARE(raw.value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'OUT'"),
             QStringLiteral("FUEL"));
    // The copy gets a key of its own that the test cannot know beforehand, so it is looked up
    // through the income that was moved.
    const QString copy =
        raw.value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'IN'");
    QVERIFY(copy != QLatin1String("FUEL"));
    const QStringList fuel = raw.rows("SELECT name, imageName, flowType, parentPrimaryKey FROM "
                                      "category WHERE primaryKey = '" +
                                      copy.toUtf8() + "'");
    QCOMPARE(fuel.size(), 1);
    // Field 3 is the parent's key. It is also generated, so it is taken from the row and followed
    // from there.
    const QString parent = fuel.first().section(QLatin1Char('|'), 3);
    QCOMPARE(fuel.first(), "Fuel|131|1|" + parent);
    // The copied child must not hang below the expense parent, so Car is copied too, with flowType
    // 1 and still at the top level.
    QCOMPARE(raw.rows("SELECT name, flowType, parentPrimaryKey FROM category WHERE primaryKey = '" +
                      parent.toUtf8() + "'"),
             QStringList{"Car|1|"});
    // The whole branch is copied, not just the used part: Wash appears below the new Car although
    // no income refers to it.
    QCOMPARE(raw.rows("SELECT name, flowType FROM category WHERE parentPrimaryKey = '" +
                      parent.toUtf8() + "' ORDER BY name"),
             QStringList({"Fuel|1", "Wash|1"}));
    // In LIKE an underscore matches any character, hence the escapes. The step may leave none of
    // its temporary tables in the file.
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '\\_\\_temp%' "
                       "ESCAPE '\\'"),
             QStringLiteral("0"));
}

void LaterMigrationsTest::treeFlattenedAndNewColumnsAdded()
{
    QVERIFY(startAfter(42));
    Raw raw(databaseFile());
    // A chain four levels deep, A to D, with an opening and an adjustment that have categories and
    // an expense at the lowest level.
    QCOMPARE(raw.exec("INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
                      "('A', 'A', 2, ''), ('B', 'B', 2, 'A'), ('C', 'C', 2, 'B'), "
                      "('D', 'D', 2, 'C');"
                      "INSERT INTO transactions (primaryKey, date, categoryPrimaryKey, "
                      "transactionTypePrimaryKey) VALUES ('O', 0, 'A', '" +
                      kOpening + "'), ('J', 0, 'B', '" + kAdjustment + "'), ('E', 0, 'D', '" +
                      kExpense +
                      "');"
                      "INSERT INTO ofx (FITID, date) VALUES ('FIT-1', 5)"),
             QString());

    QVERIFY(upgrade(53));

    // Counts categories whose parent has a parent itself. None may be left, so the tree is at most
    // two levels deep.
    QCOMPARE(raw.value("SELECT count(*) FROM category c JOIN category p ON p.primaryKey = "
                       "c.parentPrimaryKey WHERE p.parentPrimaryKey <> ''"),
             QStringLiteral("0"));
    // Openings and adjustments lose their category, while the expense keeps D even though D has
    // moved within the tree. Existing rows count as cleared and get an empty checkNumber.
    QCOMPARE(raw.rows("SELECT primaryKey, categoryPrimaryKey, isCleared, checkNumber FROM "
                      "transactions ORDER BY primaryKey"),
             QStringList({"E|D|1|", "J||1|", "O||1|"}));
    // The row had no primaryKey of its own and takes its FITID for it.
    QCOMPARE(raw.rows("SELECT primaryKey, FITID FROM ofx"), QStringList{"FIT-1|FIT-1"});
    // Both import categories are there, hidden.
    QCOMPARE(raw.rows("SELECT primaryKey, hidden FROM category WHERE primaryKey LIKE 'I_A0E5DC%' "
                      "ORDER BY primaryKey"),
             QStringList({"IEA0E5DC-2BED-11DE-A1C2-7DA455D89593|1",
                          "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593|1"}));
}

void LaterMigrationsTest::wholeChainMatchesANewDatabase_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QStringList>("balances");
    // Balances read as key, balanceType and sum. The accounts, the loan and the asset, once in
    // separate tables, end up side by side, told apart by 0, 3 and 2.
    QTest::newRow("a few rows in every table")
        << QByteArray("INSERT INTO liabilitiesType VALUES ('LT', 'Loan', '');"
                      "INSERT INTO liabilities (primaryKey, sum, count, date, "
                      "liabilitiesTypePrimaryKey) VALUES ('L1', 5000, 1, "
                      "'2013-01-01 10:00:00 +0100', 'LT');")
        << QStringList({"C1|0|880.00", "C2|0|20.00", "L1|3|5000.00", "S1|2|100000.00"});
    // Here the liability tables do not exist when the chain starts. Later steps that read or
    // convert them must cope with that and give the same schema in the end.
    QTest::newRow("no liabilities ever")
        << QByteArray("DROP TABLE liabilities; DROP TABLE liabilitiesType;")
        << QStringList({"C1|0|880.00", "C2|0|20.00", "S1|2|100000.00"});
}

void LaterMigrationsTest::wholeChainMatchesANewDatabase()
{
    QFETCH(QByteArray, setup);
    QFETCH(QStringList, balances);
    Raw raw(databaseFile());
    QCOMPARE(raw.exec(setup), QString());
    // The flows explain the accounts completely: C1 has 1000 - 100 - 20 = 880 and C2 has the 20
    // transferred to it. This makes the openings checked at the end come out as zero.
    QCOMPARE(raw.exec("INSERT INTO cashFlowType VALUES ('CT', 'Cash', '');"
                      "INSERT INTO assetsType VALUES ('AT', 'House', '');"
                      "INSERT INTO incomeType VALUES ('IT', 'Salary', '');"
                      "INSERT INTO outcomeType VALUES ('OT', 'Food', '');"
                      "INSERT INTO cashFlow (primaryKey, sum, date, cashFlowTypePrimaryKey) VALUES "
                      "('C1', 880, '2013-01-01 10:00:00 +0100', 'CT'), ('C2', 20, "
                      "'2013-01-01 10:00:00 +0100', 'CT');"
                      "INSERT INTO assets (primaryKey, sum, count, date, assetsTypePrimaryKey) "
                      "VALUES ('S1', 100000, 1, '2013-01-01 10:00:00 +0100', 'AT');"
                      "INSERT INTO income (primaryKey, incomeTypePrimaryKey, sum) VALUES "
                      "('I1', 'IT', 1000);"
                      "INSERT INTO outcome (primaryKey, outcomeTypePrimaryKey, sum) VALUES "
                      "('E1', 'OT', 200);"
                      "INSERT INTO `transaction` (primaryKey, sum, date, "
                      "transactionTypePrimaryKey, cashFlowPrimaryKey, incomePrimaryKey) VALUES "
                      "('TI', 1000, '2013-02-01 10:00:00 +0100', '" +
                      kIncome +
                      "', 'C1', 'I1');"
                      "INSERT INTO `transaction` (primaryKey, sum, date, "
                      "transactionTypePrimaryKey, cashFlowPrimaryKey, outcomePrimaryKey) VALUES "
                      "('TE', 100, '2013-02-02 10:00:00 +0100', '" +
                      kExpense +
                      "', 'C1', 'E1');"
                      "INSERT INTO `transaction` (primaryKey, sum, date, "
                      "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey) "
                      "VALUES ('TT', 20, '2013-02-03 10:00:00 +0100', '" +
                      kTransfer + "', 'C1', 'C2')"),
             QString());

    QVERIFY(upgrade(53));

    const QString templateCopy = m_documents->filePath(QStringLiteral("template.sql"));
    // SQLite cannot open a Qt resource path, so the template is copied to a real file first. A
    // copy out of the resources is read-only, so the owner's write permission is added.
    QVERIFY(QFile::copy(QStringLiteral(":/templates/database.sql"), templateCopy));
    QVERIFY(QFile::setPermissions(templateCopy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Raw fresh(templateCopy);
    const QByteArray tables = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name";
    const QStringList names = fresh.rows(tables);
    QCOMPARE(names.size(), 21);
    QCOMPARE(raw.rows(tables), names);
    for (const QString& name : names) {
        // Lists number, name, type, null rule, default and key part of each column. Comparing the
        // lists also fixes the column order, so an upgraded table may differ from a new one in
        // none of these.
        const QByteArray info = "SELECT * FROM pragma_table_info('" + name.toUtf8() + "')";
        QCOMPARE(raw.rows(info), fresh.rows(info));
    }
    // Filtered by type, because the chain adds openings of its own to the three transactions that
    // were put in.
    QCOMPARE(raw.rows("SELECT primaryKey FROM transactions WHERE transactionTypePrimaryKey IN "
                      "('" +
                      kIncome + "', '" + kExpense + "', '" + kTransfer + "') ORDER BY primaryKey"),
             QStringList({"TE", "TI", "TT"}));
    QCOMPARE(raw.rows("SELECT primaryKey, balanceType, printf('%.2f', sum) FROM balance ORDER BY "
                      "primaryKey"),
             balances);
    QCOMPARE(raw.value("SELECT versionNumber FROM service"), QStringLiteral("54"));
    // Every account got its opening, and the income, expense and transfer explain the rest.
    QCOMPARE(raw.rows("SELECT cashFlowPrimaryKey, printf('%.2f', sum) FROM transactions WHERE "
                      "transactionTypePrimaryKey IN ('" +
                      kOpening + "', '" + kAdjustment +
                      "') AND cashFlowPrimaryKey LIKE 'C%' "
                      "ORDER BY cashFlowPrimaryKey"),
             QStringList({"C1|0.00", "C2|0.00"}));
}

void LaterMigrationsTest::failedTransactionCopyLeavesTheFileAsBefore()
{
    QVERIFY(startAfter(40));
    Raw raw(databaseFile());
    QCOMPARE(raw.exec("INSERT INTO transactions (primaryKey, date, sum) VALUES ('T', 1362987000, "
                      "5)"),
             QString());
    // The file is read whole and closed again before the upgrade, so that the test does not hold
    // it open while the step writes.
    QFile file(databaseFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Makes step 41 fail at the copy into the rebuilt transactions table, a point where a
    // half-done change would cost the user's rows.
    DatabaseUpdater::setStatementFaultForTesting(
        DatabaseUpdater::StatementFault{41, 1, "INSERT INTO `transactions`"});

    QVERIFY(!upgrade(41));

    QCOMPARE(m_failure, DatabaseUpdater::Failure::StepFailed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares bytes, not rows, so the tables, the version number and the rest of the file must
    // all be as they were.
    QCOMPARE(file.readAll(), before);
    file.close();

    // With the fault removed, the same file must go through to the end. A failed step may
    // therefore be tried again, and the row comes out with its date and sum unchanged.
    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    QVERIFY(upgrade(53));
    QCOMPARE(raw.rows("SELECT primaryKey, date, sum FROM transactions"),
             QStringList{"T|1362987000.0|5.0"});
}

void LaterMigrationsTest::remindersWaitForTheCommit()
{
    const ScopedFixedClock clock(at(2013, 3, 1));
    UserDefaults::standard().setBool(true, settingskeys::kShowLocalNotifications);
    test::FakeLocalNotificationCenter center;
    // The fake center is already in place here, so it also sees anything scheduled before the
    // fault.
    QVERIFY(startAfter(36));
    Raw raw(databaseFile());
    QByteArray planned = "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, "
                         "endDate) VALUES ('ONCE', 0, 0, 1, '');";
    // Three plans lead to three reminder rows. The fault below is set with a count of 3 on those
    // inserts, so the step is well under way when it fails.
    for (int i = 0; i < 3; ++i) {
        planned += txn("P" + QByteArray::number(i), kExpense, 10, at(2013, 4, 1 + i),
                       {{"transactionClassType", "1"}, {"periodicityPrimaryKey", "'ONCE'"}});
    }
    QCOMPARE(raw.exec(planned), QString());
    DatabaseUpdater::setStatementFaultForTesting(
        DatabaseUpdater::StatementFault{37, 3, "INSERT INTO `localNotification`"});

    QVERIFY(!upgrade(37));

    // A notification handed to the platform is not undone by a rollback, so none may go out before
    // the step is committed.
    QVERIFY(center.scheduleCalls().isEmpty());
    // The version stays at 37 and the new balance table is gone again, so the database is back at
    // the state before the step.
    QCOMPARE(raw.value("SELECT versionNumber FROM service"), QStringLiteral("37"));
    QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'balance'"),
             QStringLiteral("0"));

    DatabaseUpdater::setStatementFaultForTesting(std::nullopt);
    // The second run succeeds and schedules three notifications in all, one for each plan and none
    // twice.
    QVERIFY(upgrade(37));
    QCOMPARE(center.scheduleCalls().size(), 3);
}

void LaterMigrationsTest::defaultKeysWaitForTheList()
{
    QVERIFY(startAfter(40));
    // Removed only after the start, so the steps up to 40 ran with the list and step 41 is the
    // first to miss it.
    defaultcategories::setSource({});

    QVERIFY(!upgrade(41));

    QCOMPARE(m_failure, DatabaseUpdater::Failure::StepFailed);
    // Without the list the step cannot tell which user categories match a default. It fails
    // instead of passing over them, and the version stays at 41, so the step runs again at the
    // next upgrade.
    QCOMPARE(Raw(databaseFile()).value("SELECT versionNumber FROM service"), QStringLiteral("41"));
}

QTEST_GUILESS_MAIN(LaterMigrationsTest)
#include "tst_latermigrations.moc"
