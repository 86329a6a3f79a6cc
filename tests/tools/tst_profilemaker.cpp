/*
 * Makes household profiles with ProfileMaker in test document folders and checks the resulting
 * files, rows and sums. One profile is made in initTestCase and shared by the tests that only read
 * it, while tests that need a different size, seed or writer make their own inside a local
 * TestDocuments. Expected figures are worked out from raw SQLite rows through eachRow, countOf and
 * sumsOfRows, then compared with what BalanceLogic, the statement scanner or a hand-computed table
 * says. The shared database handle belongs to the shared provider, and init puts that provider
 * back as the open profile before the next test runs.
 */
#include "foundation/SerialQueue.h"
#include "import/OfxStatementScanner.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicRegistry.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

// Everyday rows of the shared profile; the household's plan comes on top.
constexpr int kSize = 1000;

// A file that cannot be opened gives an empty array, which differs from the 32-byte digest of an
// empty file, so a caller can tell failure from content.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The rows of the profile list, table by table. The folder's identity is left out: it is random
// on purpose, so that two folders never share a PIN.
QByteArray profileListDigest(const QString& path)
{
    sqlite3* db = nullptr;
    // SQLite may hand back a handle even when opening fails, so the failure path closes it too;
    // closing a null handle does nothing.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList tables;
    sqlite3_stmt* s = nullptr;
    // Sorting by name fixes the order in which the tables enter the hash, so the order of their
    // creation does not matter.
    if (sqlite3_prepare_v2(db,
                           "SELECT `name` FROM `sqlite_master` WHERE `type` = 'table' AND `name` "
                           "NOT IN ('documentsFolder') ORDER BY `name`",
                           -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            tables.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    }
    // A failed prepare leaves the statement null and finalizing null does nothing, so one call
    // serves both outcomes.
    sqlite3_finalize(s);
    for (const QString& table : std::as_const(tables)) {
        // The table's name goes in ahead of its rows, so an empty table still counts and a row
        // moved from one table to another changes the digest.
        hash.addData(table.toUtf8());
        // Without an ORDER BY SQLite promises no row order, and the digest depends on order.
        const QByteArray sql = "SELECT * FROM `" + table.toUtf8() + "` ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(s); ++column) {
                // The blob is fetched before its length because fetching may convert the value,
                // and the length must be that of the converted form. Numbers are therefore hashed
                // as their text, and a NULL adds no bytes of its own.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
                hash.addData(QByteArrayView(bytes, sqlite3_column_bytes(s, column)));
                // The zero byte ends the field. Without it the neighbours "ab" and "c" would hash
                // the same as "a" and "bc".
                hash.addData(QByteArrayView("\0", 1));
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    // A list without tables counts as a failure and gives an empty array, not the digest of
    // nothing.
    return tables.isEmpty() ? QByteArray() : hash.result();
}

// The digests of the profile list and the profile database of a freshly made folder.
QPair<QByteArray, QByteArray> makeAndDigest(int size, quint64 seed)
{
    // The folder has to outlive both digests, which read files inside it. A failed run returns a
    // pair of empty arrays, so callers must check for emptiness before comparing two runs.
    test::TestDocuments documents;
    const ProfileMaker::Result result = ProfileMaker::make(size, seed);
    if (!result.ok)
        return {};
    return {profileListDigest(documents.filePath(QStringLiteral(".accounts.sql"))),
            digestOf(result.databasePath)};
}

// A NULL column yields a null pointer, which becomes an empty string. An account link that is not
// set thus reads as an empty key, and sumsOfRows skips it.
QString textAt(sqlite3_stmt* s, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
}

// Runs the query and hands each row to the reader.
void eachRow(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& read)
{
    sqlite3_stmt* s = nullptr;
    // QCOMPARE returns from this helper only: the test is marked as failed, but the caller carries
    // on without having seen a row and must cope with its starting values.
    QCOMPARE(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW)
        read(s);
    sqlite3_finalize(s);
}

// Reads the first column of the last row returned. The value starts at -1, so a query that fails
// to compile cannot pass for a count of zero.
int countOf(sqlite3* db, const char* sql)
{
    int value = -1;
    eachRow(db, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int(s, 0); });
    return value;
}

// What one account's rows come to: the full register balance, and beside it the part made up of
// rows marked as cleared, which is what reconciling compares.
struct RowSums
{
    double sum = 0;
    double cleared = 0;
};

// Each account's balance added up row by row, as a ledger keeps it: what the account's sums
// must come to. Rows from `before` on are left out when it is set. An asset counts from its
// latest sale on.
QHash<QString, RowSums> sumsOfRows(sqlite3* db, const QHash<QString, qint32>& kinds,
                                   double before = 0)
{
    // Rows are gathered first and added up afterwards, because an asset's rows can be judged only
    // once the date of its latest sale is known.
    struct Row
    {
        QString first, second, assets, liabilities;
        int type = 0;
        double sum = 0, secondSum = 0, repaid = 0, date = 0;
        bool cleared = false, balanceChange = false;
    };
    QList<Row> rows;
    QHash<QString, double> lastSale;
    eachRow(db,
            "SELECT t.`cashFlowPrimaryKey`, t.`secondCashFlowPrimaryKey`, t.`assetsPrimaryKey`, "
            "t.`liabilitiesPrimaryKey`, y.`identifier`, t.`sum`, t.`secondSum`, "
            "t.`principal` + t.`extraPayment`, t.`date`, t.`isCleared`, t.`isBalanceChange` FROM "
            "`transactions` t JOIN `transactionType` y ON y.`primaryKey` = "
            "t.`transactionTypePrimaryKey` WHERE t.`transactionClassType` IN (0, 3) "
            "AND t.`isDeleted` = 0",
            [&](sqlite3_stmt* s) {
                // Aggregate initialization fills the four keys in the order they are declared,
                // which is the order of the query's first four columns. Reordering the fields or
                // the columns would mix up the accounts.
                Row row{textAt(s, 0), textAt(s, 1), textAt(s, 2), textAt(s, 3)};
                row.type = sqlite3_column_int(s, 4);
                row.sum = sqlite3_column_double(s, 5);
                row.secondSum = sqlite3_column_double(s, 6);
                // Principal plus extra payment, without the interest, since this is the part of a
                // repayment that lowers the debt.
                row.repaid = sqlite3_column_double(s, 7);
                row.date = sqlite3_column_double(s, 8);
                row.cleared = sqlite3_column_int(s, 9) != 0;
                row.balanceChange = sqlite3_column_int(s, 10) != 0;
                // The cut comes before the sale is noted, so a sale on or after the limit does not
                // wipe out an asset's earlier rows in a balance taken before it.
                if (before > 0 && row.date >= before)
                    return;
                if (row.type == TransactionType::AssetSale)
                    lastSale[row.assets] = std::max(lastSale.value(row.assets), row.date);
                rows.append(row);
            });
    QHash<QString, RowSums> sums;
    for (const Row& row : std::as_const(rows)) {
        // Adds to the account's full sum and, for a cleared row, to its cleared sum as well. An
        // empty key means the row has no account in that role.
        const auto add = [&](const QString& key, double amount) {
            if (key.isEmpty())
                return;
            sums[key].sum += amount;
            if (row.cleared)
                sums[key].cleared += amount;
        };
        // The comparison lets in rows with the sale's own date; an asset without a sale counts in
        // full. With a purchase of 9000 on day 10, a sale on day 50 and a purchase of 500 on day
        // 60, only the 500 remains.
        const auto afterSale = [&](const QString& key) {
            return !lastSale.contains(key) || row.date >= lastSale.value(key);
        };
        // Opening balances and adjustments carry their own sign and are added as they stand, for
        // cash and for debts alike.
        const bool system = row.type == TransactionType::OpeningBalance ||
                            row.type == TransactionType::BalanceAdjustment;
        const bool inflow = row.type == TransactionType::Income ||
                            row.type == TransactionType::AssetSale ||
                            row.type == TransactionType::Borrowing;
        // An account missing from the map gets -1 and falls through to the default branch, so the
        // row adds nothing on that side.
        switch (kinds.value(row.first, -1)) {
        case Balance::kCash:
            // Whatever is neither a system row nor an inflow takes money out: an expense, a
            // purchase, a repayment and the sending side of a transfer.
            add(row.first, system || inflow ? row.sum : -row.sum);
            break;
        case Balance::kCreditCard:
            // A card's balance is what is owed: spending raises it, money in lowers it.
            add(row.first, system || !inflow ? row.sum : -row.sum);
            break;
        case Balance::kOtherAsset:
            // Income and expenses do not move an asset's own value here; of the rows that name it
            // as first account, just transfers, adjustments and its opening balance do.
            if (row.type == TransactionType::Transfer)
                add(row.first, -row.sum);
            else if (system && afterSale(row.first))
                add(row.first, row.sum);
            break;
        case Balance::kOtherLiability:
            // Money transferred out of a liability raises what is owed, hence the plus sign where
            // cash has a minus.
            if (row.type == TransactionType::Transfer || system)
                add(row.first, row.sum);
            break;
        default:
            break;
        }
        // The receiving side uses the second sum, which may differ from the first. A transfer of
        // 100 from cash to a card with a second sum of 100 takes 100 off the cash and 100 off the
        // card's debt.
        if (row.type == TransactionType::Transfer) {
            const qint32 kind = kinds.value(row.second, -1);
            if (kind == Balance::kCash || (kind == Balance::kOtherAsset && afterSale(row.second)))
                add(row.second, row.secondSum);
            else if (kind == Balance::kCreditCard || kind == Balance::kOtherLiability)
                add(row.second, -row.secondSum);
        }
        // A purchase or a borrowing can name an account without changing it; the value or debt
        // moves only if the row is flagged as a balance change.
        if (row.type == TransactionType::AssetPurchase && row.balanceChange &&
            afterSale(row.assets))
            add(row.assets, row.sum);
        if (row.type == TransactionType::Borrowing && row.balanceChange)
            add(row.liabilities, row.sum);
        // The paying account has already lost the whole sum above. For a repayment of 700 with 600
        // of principal, cash falls by 700 and the debt by 600.
        if (row.type == TransactionType::Repayment)
            add(row.liabilities, -row.repaid);
    }
    return sums;
}

// The repayments of the loan made before the moment, counted by hand from its plan.
int repaymentsMadeOf(const ProfileMaker::LoanPlan& loan)
{
    // The number of instalments, rounded because the division is done in floating point: 20160.00
    // at 168.00 a month gives 120.
    const int term = static_cast<int>(std::lround(loan.amount / loan.monthlyPrincipal));
    int made = 0;
    // The first repayment falls one month after the loan is taken, and one due on the day of the
    // moment itself is not counted yet. Dates are reckoned from the original day each time, so a
    // loan taken on the 31st does not drift to the 28th after a February. The term caps the count
    // for a loan that is already paid off.
    while (made < term && loan.takenDate.addMonths(made + 1) < ProfileMaker::moment().date())
        ++made;
    return made;
}

} // namespace

// QtTest runs initTestCase once, then the tests in the order of their declaration, with init ahead
// of each. Tests using the shared members must leave that profile's rows and files unchanged, as
// later tests count them.
class ProfileMakerTest : public QObject
{
    Q_OBJECT

private:
    // One profile for the tests that only read it.
    std::unique_ptr<test::TestDocuments> m_documents;
    // Kept for the path of the shared database, from which tests also find the attachment folder.
    ProfileMaker::Result m_made;
    std::shared_ptr<DatabaseProvider> m_provider;
    // Borrowed from m_provider and valid only as long as the provider is open; it must not be
    // closed here.
    sqlite3* m_db = nullptr;
    // Account name to primary key. A second account of the same name would replace the first, so
    // names have to be unique.
    QHash<QString, QString> m_keyByName;

private slots:
    // The steps build on one another: the folder must exist before make writes into it, and the
    // database is opened only after make succeeded. A failed check here returns early, and QtTest
    // then skips the tests.
    void initTestCase()
    {
        registerLogics();
        m_documents = std::make_unique<test::TestDocuments>();
        m_made = ProfileMaker::make(kSize, 3);
        QVERIFY2(m_made.ok, qPrintable(m_made.error));
        m_provider = DatabaseProvider::open(ProfileMaker::profileKey());
        QVERIFY(m_provider);
        OpenProfile::setDataProvider(m_provider);
        m_db = m_provider->database();
        eachRow(m_db, "SELECT `name`, `primaryKey` FROM `balance`",
                [&](sqlite3_stmt* s) { m_keyByName.insert(textAt(s, 0), textAt(s, 1)); });
    }

    // Making another profile hands the open profile over to it and back to none.
    void init()
    {
        // QtTest calls this before each test function and each data row, so a test may call make
        // without restoring the shared profile itself.
        if (m_provider)
            OpenProfile::setDataProvider(m_provider);
    }

    // Takes things down in reverse: the open profile is given up, then the provider, then the
    // folder holding its files. m_db must not be used after this.
    void cleanupTestCase()
    {
        OpenProfile::setDataProvider(nullptr);
        m_provider.reset();
        m_documents.reset();
    }

    void sameSeedAndSizeWriteTheSameBytes()
    {
        const auto first = makeAndDigest(40, 7);
        const auto second = makeAndDigest(40, 7);
        const auto otherSeed = makeAndDigest(40, 8);
        // Two failed runs would give equal empty pairs, so the first is checked for content before
        // it is compared.
        QVERIFY(!first.first.isEmpty() && !first.second.isEmpty());
        QCOMPARE(second, first);
        // Only the database has to differ between seeds; the profile list is not compared here.
        QVERIFY(otherSeed.second != first.second);
    }

    void everydayRowsInBulkAreTheRowsTheEditorSaves()
    {
        // Every stored field of every row, with its repetition rule and journal record; the
        // rows' own keys aside, which the two ways draw in another order.
        const auto rowsOf = [](ProfileMaker::RowWriter writer) {
            // Each writer gets a folder of its own, since make refuses one that already holds a
            // profile. It goes away when the lambda returns, after the database is closed.
            test::TestDocuments documents;
            QStringList rows;
            const ProfileMaker::Result made = ProfileMaker::make(60, 11, writer);
            if (!made.ok)
                return rows;
            sqlite3* db = nullptr;
            sqlite3_open_v2(made.databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            // quote() renders each value as an SQL literal, so NULL stays apart from an empty
            // string and a number from the same digits stored as text. The left joins keep rows
            // without a repetition rule or journal record, whose missing fields then show as NULL.
            eachRow(db,
                    "SELECT quote(t.`sum`), quote(t.`count`), quote(t.`description`), "
                    "quote(t.`date`), quote(t.`transactionTypePrimaryKey`), "
                    "quote(t.`cashFlowPrimaryKey`), quote(t.`secondCashFlowPrimaryKey`), "
                    "quote(t.`assetsPrimaryKey`), quote(t.`liabilitiesPrimaryKey`), "
                    "quote(t.`secondSum`), quote(t.`categoryPrimaryKey`), "
                    "quote(t.`classTypePrimaryKey`), quote(t.`indexNumber`), "
                    "quote(t.`interest`), quote(t.`principal`), quote(t.`extraPayment`), "
                    "quote(t.`isQuantitative`), quote(t.`ofxId`), quote(t.`payeePrimaryKey`), "
                    "quote(t.`transactionClassType`), quote(t.`isBalanceChange`), "
                    "quote(t.`planPrimaryKey`), quote(t.`planDate`), quote(t.`isDeleted`), "
                    "quote(t.`balanceAdjasmentPK`), quote(t.`isCleared`), "
                    "quote(t.`checkNumber`), quote(p.`periodicityType`), quote(p.`isCustom`), "
                    "quote(p.`count`), quote(p.`endDate`), quote(s.`tableName`), "
                    "quote(s.`action`), quote(s.`systemDate`), quote(s.`syncCount`) FROM "
                    "`transactions` t LEFT JOIN `periodicity` p ON p.`primaryKey` = "
                    "t.`periodicityPrimaryKey` LEFT JOIN `sync` s ON s.`itemId` = t.`primaryKey` "
                    "WHERE t.`transactionClassType` = 0",
                    [&](sqlite3_stmt* s) {
                        QStringList fields;
                        for (int i = 0; i < sqlite3_column_count(s); ++i)
                            fields.append(textAt(s, i));
                        rows.append(fields.join(QLatin1Char('|')));
                    });
            sqlite3_close(db);
            // With the keys left out nothing ties a row to its position, so both lists are sorted
            // and compared as collections, duplicates included.
            rows.sort();
            return rows;
        };
        const QStringList bulk = rowsOf(ProfileMaker::RowWriter::Bulk);
        const QStringList saved = rowsOf(ProfileMaker::RowWriter::EditorSave);
        // If making failed in both runs, two empty lists would compare equal; the size check rules
        // that out.
        QVERIFY(bulk.size() > 60);
        QCOMPARE(bulk, saved);
    }

    void generatedProfileOpensWithTheSumsOfItsRows()
    {
        auto* balances = m_provider->logicFor<BalanceLogic, Balance>();
        QVERIFY(balances);
        const auto accounts = balances->arrayAllCashAssets() + balances->arrayAllCashLiabilities() +
                              balances->arrayAllAssets() + balances->arrayAllLiabilities();
        // The sums are worked out on a queue. Waiting for it to drain and then delivering posted
        // events lets the results reach the account objects before they are read below.
        balances->getSumQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();

        QHash<QString, qint32> kinds;
        eachRow(m_db, "SELECT `primaryKey`, `balanceType` FROM `balance`",
                [&](sqlite3_stmt* s) { kinds.insert(textAt(s, 0), sqlite3_column_int(s, 1)); });
        // The everyday 25 and the plan's six, of which the sold car and its repaid loan retired.
        QCOMPARE(kinds.size(), 31);
        // The four lists together must match the stored accounts in number, which shows that they
        // include the retired ones counted below.
        QCOMPARE(accounts.size(), 31);
        QSet<QString> currencies;
        int retired = 0;
        for (const auto& account : accounts) {
            currencies.insert(account->currency()->primaryKey());
            retired += account->isDeleted() ? 1 : 0;
        }
        QCOMPARE(currencies.size(), 3);
        QCOMPARE(retired, 2);

        // An account without any counted rows is absent from this map and reads as zero, which is
        // then what its sum must be.
        const auto expected = sumsOfRows(m_db, kinds);
        for (const auto& account : accounts) {
            const RowSums rows = expected.value(account->primaryKey());
            // Half a cent of tolerance absorbs the rounding of doubles added up in a different
            // order.
            QVERIFY2(std::abs(account->sum() - rows.sum) < 0.005,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(account->name())
                                    .arg(account->sum(), 0, 'f', 2)
                                    .arg(rows.sum, 0, 'f', 2)));
            // Cleared sums are compared only for accounts that use reconciling.
            if (account->useReconcile())
                QVERIFY(std::abs(account->clearedSum() - rows.cleared) < 0.005);
        }

        QCOMPARE(countOf(m_db, "SELECT COUNT(*) FROM `payee`"), 300);
        QCOMPARE(countOf(m_db, "SELECT COUNT(*) FROM `classType`"), 4);
        QCOMPARE(countOf(m_db, "SELECT COUNT(*) FROM `transactions` WHERE "
                               "`transactionClassType` IN (1, 2)"),
                 60);
        // Types 7, the opening balance, and 8 are left out, as they come on top of the requested
        // size. The imported rows of class 3 are part of the count, so it must come to 1000 plus
        // the plan's rows.
        QCOMPARE(countOf(m_db,
                         "SELECT COUNT(*) FROM `transactions` t JOIN `transactionType` y ON "
                         "y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE "
                         "t.`transactionClassType` IN (0, 3) AND y.`identifier` NOT IN (7, 8)"),
                 kSize + ProfileMaker::planTransactionCount());
        // Every registered row went through the journal.
        QCOMPARE(countOf(m_db, "SELECT COUNT(*) FROM `transactions` t LEFT JOIN `sync` s ON "
                               "s.`itemId` = t.`primaryKey` WHERE s.`itemId` IS NULL"),
                 0);
    }

    // Fills the table from which QtTest runs the test below once per row, so a broken reference is
    // reported under the name of its query.
    void everyLinkAndStatementRecordPointsAtAnExistingRow_data()
    {
        QTest::addColumn<QByteArray>("sql");
        // Each query counts the rows whose reference finds nothing.
        const auto row = [](const char* name, const char* sql) {
            QTest::newRow(name) << QByteArray(sql);
        };
        // The asset side must be of type 0 or 2 and the liability side of type 1 or 3, so a pair
        // entered the wrong way round counts as broken too.
        row("account links",
            "SELECT COUNT(*) FROM `assetsLiabilities` l WHERE NOT EXISTS (SELECT 1 FROM "
            "`balance` WHERE `primaryKey` = l.`assetsPrimaryKey` AND `balanceType` IN (0, 2)) OR "
            "NOT EXISTS (SELECT 1 FROM `balance` WHERE `primaryKey` = l.`liabilitiesPrimaryKey` "
            "AND `balanceType` IN (1, 3))");
        // The first account is required; the other three may be NULL or empty, which IFNULL treats
        // alike, but once set they must exist.
        row("accounts of the rows",
            "SELECT COUNT(*) FROM `transactions` t WHERE NOT EXISTS (SELECT 1 FROM `balance` "
            "WHERE `primaryKey` = t.`cashFlowPrimaryKey`) OR (IFNULL(t.`secondCashFlowPrimaryKey`, "
            "'') <> '' AND NOT EXISTS (SELECT 1 FROM `balance` WHERE `primaryKey` = "
            "t.`secondCashFlowPrimaryKey`)) OR (IFNULL(t.`assetsPrimaryKey`, '') <> '' AND NOT "
            "EXISTS (SELECT 1 FROM `balance` WHERE `primaryKey` = t.`assetsPrimaryKey`)) OR "
            "(IFNULL(t.`liabilitiesPrimaryKey`, '') <> '' AND NOT EXISTS (SELECT 1 FROM `balance` "
            "WHERE `primaryKey` = t.`liabilitiesPrimaryKey`))");
        row("statement details of the imported rows",
            "SELECT COUNT(*) FROM `transactions` t WHERE t.`transactionClassType` = 3 AND NOT "
            "EXISTS (SELECT 1 FROM `ofx` WHERE `primaryKey` = t.`ofxId`)");
        // The reverse of the query above. Asking for exactly one catches a detail nobody uses as
        // well as one shared by two rows.
        row("imported rows of the statement details",
            "SELECT COUNT(*) FROM `ofx` o WHERE (SELECT COUNT(*) FROM `transactions` WHERE "
            "`ofxId` = o.`primaryKey` AND `transactionClassType` = 3) <> 1");
        // The key joins its parts with '#': account id A, FITID 17 and account key K give A#17#K.
        // The statement file test builds the same form.
        row("statement key of account id, FITID and account",
            "SELECT COUNT(*) FROM `transactions` t JOIN `ofx` o ON o.`primaryKey` = t.`ofxId` "
            "JOIN `balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey` WHERE t.`ofxId` <> "
            "b.`ofxAccountId` || '#' || o.`FITID` || '#' || b.`primaryKey`");
        // An entry must name the same account as its transaction, and cannot have been imported
        // before the transaction's own date.
        row("import log",
            "SELECT COUNT(*) FROM `importedTransactionLog` l WHERE NOT EXISTS (SELECT 1 FROM "
            "`transactions` WHERE `primaryKey` = l.`transactionPrimaryKey` AND "
            "`cashFlowPrimaryKey` = l.`balancePrimaryKey`) OR l.`importedDate` < (SELECT "
            "`date` FROM `transactions` WHERE `primaryKey` = l.`transactionPrimaryKey`)");
        // Only an account with a statement id can have a balance reported by a bank.
        row("reported balances",
            "SELECT COUNT(*) FROM `ofxBalance` r WHERE NOT EXISTS (SELECT 1 FROM `balance` "
            "WHERE `primaryKey` = r.`balancePrimaryKey` AND `ofxAccountId` <> '')");
        row("keywords", "SELECT COUNT(*) FROM `keyWords` k WHERE NOT EXISTS (SELECT 1 FROM "
                        "`category` WHERE `primaryKey` = k.`categoryId`)");
        row("budget lines", "SELECT COUNT(*) FROM `planItem` i WHERE NOT EXISTS (SELECT 1 FROM "
                            "`category` WHERE `primaryKey` = i.`parentPrimaryKey`) OR NOT EXISTS "
                            "(SELECT 1 FROM `periodicity` WHERE `primaryKey` = "
                            "i.`periodicityPrimaryKey`)");
        // Looks for an earlier row that touches the account in any of its four roles. A row with
        // the very same date is allowed.
        row("opening balances before the accounts' rows",
            "SELECT COUNT(*) FROM `transactions` o JOIN `transactionType` y ON y.`primaryKey` = "
            "o.`transactionTypePrimaryKey` AND y.`identifier` = 7 WHERE EXISTS (SELECT 1 FROM "
            "`transactions` t WHERE t.`primaryKey` <> o.`primaryKey` AND "
            "t.`transactionClassType` IN (0, 3) AND t.`date` < o.`date` AND "
            "o.`cashFlowPrimaryKey` IN (t.`cashFlowPrimaryKey`, t.`secondCashFlowPrimaryKey`, "
            "t.`assetsPrimaryKey`, t.`liabilitiesPrimaryKey`))");
        // This one is a difference, not a count of bad rows: 12 details and 12 log entries need 24
        // journal records of action 1 to come to zero.
        row("journal of the statement records",
            "SELECT (SELECT COUNT(*) FROM `ofx`) + (SELECT COUNT(*) FROM "
            "`importedTransactionLog`) - (SELECT COUNT(*) FROM `sync` WHERE `tableName` IN "
            "('ofx', 'importedTransactionLog') AND `action` = 1)");
    }

    void everyLinkAndStatementRecordPointsAtAnExistingRow()
    {
        QFETCH(QByteArray, sql);
        QCOMPARE(countOf(m_db, sql.constData()), 0);
    }

    void householdLooksLikeRealBooks()
    {
        const auto linked = [&](const QString& asset, const QString& liability) {
            // Exactly one, so a link stored twice fails as well. Passing both keys in one arg call
            // keeps a percent sign in the first from being taken for a placeholder, and the
            // temporary UTF-8 text lives until countOf has returned.
            return countOf(m_db, QStringLiteral("SELECT COUNT(*) FROM `assetsLiabilities` WHERE "
                                                "`assetsPrimaryKey` = '%1' AND "
                                                "`liabilitiesPrimaryKey` = '%2'")
                                     .arg(m_keyByName.value(asset), m_keyByName.value(liability))
                                     .toUtf8()
                                     .constData()) == 1;
        };
        QVERIFY(linked(QStringLiteral("House"), QStringLiteral("Mortgage")));
        QVERIFY(linked(QStringLiteral("Car"), QStringLiteral("Car loan")));
        QVERIFY(linked(ProfileMaker::checkingAccountName(), ProfileMaker::creditCardName()));

        // About a fifth of the bank accounts' rows came from their statements.
        const int bankRows = countOf(m_db, "SELECT COUNT(*) FROM `transactions` t JOIN `balance` b "
                                           "ON b.`primaryKey` = t.`cashFlowPrimaryKey` WHERE "
                                           "b.`ofxAccountId` <> '' AND t.`transactionClassType` "
                                           "IN (0, 3) AND t.`description` NOT IN ('salary', "
                                           "'card payment') AND t.`description` NOT LIKE '%: %' "
                                           "AND t.`description` NOT LIKE '%loan%' AND "
                                           "t.`description` NOT LIKE 'mortgage%'");
        const int imported =
            countOf(m_db, "SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 3");
        // A wide band around a fifth, in whole numbers: with 400 bank rows, 41 to 119 imported
        // ones pass.
        QVERIFY2(imported > bankRows / 10 && imported < bankRows * 3 / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(imported).arg(bankRows)));
        // Hand-typed rows that gave way to their imported twins are gone, their deletion
        // journaled.
        QVERIFY(countOf(m_db, "SELECT COUNT(*) FROM `sync` s WHERE s.`tableName` = "
                              "'transactions' AND s.`action` = 3 AND NOT EXISTS (SELECT 1 FROM "
                              "`transactions` WHERE `primaryKey` = s.`itemId`)") > 0);
        // The memos taught the category guess its shops.
        QVERIFY(countOf(m_db, "SELECT COUNT(*) FROM `keyWords` WHERE `keyWord` IN ('GROCERIA', "
                              "'BAKEHOUSE', 'PHARMA', 'PETROLIO', 'BOOKSHOP', 'CINEPLEX', "
                              "'RAILWAY', 'PARKHAUS', 'HARDWARE', 'MARKTHAL', 'BARBER', "
                              "'INSURER')") >= 3);
        // A quarter of the budgets changed ten years ago: the old line ends where the new one
        // starts.
        QVERIFY(countOf(m_db, "SELECT COUNT(*) FROM `planItem` a JOIN `planItem` b ON "
                              "b.`parentPrimaryKey` = a.`parentPrimaryKey` AND a.`endDate` > 0 "
                              "AND b.`beginDate` > a.`endDate` AND b.`beginDate` - a.`endDate` "
                              "< 2 * 86400") > 10);

        // The receipts are pictures in the rows' attachment folders.
        QDirIterator files(
            QFileInfo(m_made.databasePath).dir().filePath(QStringLiteral("ObjectsData")),
            {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        int pictures = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            // Decoding the file proves that it holds a picture and not just the right suffix.
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            // The owner is the parent of the folder holding the picture: for
            // ObjectsData/K/images/a.png the second name from the end of the folder's path is K.
            const QString owner =
                QFileInfo(path).dir().absolutePath().section(QLatin1Char('/'), -2, -2);
            QCOMPARE(countOf(m_db, QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                                  "`primaryKey` = '%1'")
                                       .arg(owner)
                                       .toUtf8()
                                       .constData()),
                     1);
            ++pictures;
        }
        // Without a minimum the loop could find no files at all and the test would still pass.
        QVERIFY(pictures >= 10);
    }

    // The mortgage has 9 repayments in 2006, 216 in the 18 full years to 2024 and 5 in 2025, 230
    // in all, leaving 42000.00. The car loan has 7 in 2016, 96 in eight full years and 5 in 2025,
    // 108 in all, leaving 2016.00.
    void planFiguresMatchHandComputedValues_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("retired");
        // 230 monthly repayments of 600.00 from April 2006 to May 2025.
        QTest::newRow("mortgage") << QStringLiteral("Mortgage") << 180000.0 - 230 * 600.0 << false;
        // 108 repayments of 168.00 from June 2016 to May 2025.
        QTest::newRow("car loan") << QStringLiteral("Car loan") << 20160.0 - 108 * 168.0 << false;
        QTest::newRow("repaid loan") << QStringLiteral("First car loan") << 0.0 << true;
        QTest::newRow("house") << QStringLiteral("House") << 240000.0 << false;
        // The purchase lies before the sale and so no longer counts, which brings the asset to
        // zero.
        QTest::newRow("sold car") << QStringLiteral("First car") << 0.0 << true;
    }

    void planFiguresMatchHandComputedValues()
    {
        QFETCH(QString, account);
        QFETCH(double, expected);
        QFETCH(bool, retired);
        // The plan's own terms give the same figure.
        for (const auto& loan : ProfileMaker::loanPlan()) {
            // Accounts that are not loans, such as the house, match no entry here and are checked
            // only against the logic below.
            if (loan.name == account)
                QCOMPARE(loan.amount - repaymentsMadeOf(loan) * loan.monthlyPrincipal, expected);
        }
        auto* balances = m_provider->logicFor<BalanceLogic, Balance>();
        const auto balance =
            std::dynamic_pointer_cast<Balance>(balances->getObject(m_keyByName.value(account)));
        // An unknown name or an object of another class ends here as null, before it is used.
        QVERIFY(balance);
        QCOMPARE(balance->isDeleted(), retired);
        QVERIFY2(std::abs(balances->getSumForObject(balance, false) - expected) < 0.005,
                 qPrintable(QString::number(balances->getSumForObject(balance, false), 'f', 2)));
    }

    void statementBalanceIsTheBankRowsBeforeTheStatement()
    {
        QHash<QString, qint32> kinds;
        eachRow(m_db, "SELECT `primaryKey`, `balanceType` FROM `balance`",
                [&](sqlite3_stmt* s) { kinds.insert(textAt(s, 0), sqlite3_column_int(s, 1)); });
        int checked = 0;
        // The reader runs sumsOfRows, and with it further queries, while this one is still being
        // stepped. SQLite allows several statements at once on one connection.
        eachRow(m_db,
                "SELECT r.`balancePrimaryKey`, r.`ofxBalance`, r.`ofxBalanceDate`, "
                "b.`ofxLastUpdateDate` FROM `ofxBalance` r JOIN `balance` b ON b.`primaryKey` = "
                "r.`balancePrimaryKey`",
                [&](sqlite3_stmt* s) {
                    const QString key = textAt(s, 0);
                    const double reported = sqlite3_column_double(s, 1);
                    const double date = sqlite3_column_double(s, 2);
                    // A statement that agrees with the register shows no difference: its date
                    // is cleared, and the reported balance is the register's.
                    const double byHand = sumsOfRows(m_db, kinds, date).value(key).sum;
                    QVERIFY2(std::abs(reported - byHand) < 0.005,
                             qPrintable(QStringLiteral("%1 against %2").arg(reported).arg(byHand)));
                    // The account's last update must be set even where the statement's own date
                    // has been cleared.
                    QVERIFY(sqlite3_column_double(s, 3) > 0);
                    ++checked;
                });
        // Fails if the query returned no rows, or if a check above left the reader early and so
        // skipped the count.
        QCOMPARE(checked, 5);
        // Rows typed in after the checking account's last statement leave a difference.
        QVERIFY(countOf(m_db, "SELECT COUNT(*) FROM `ofxBalance` WHERE `ofxBalanceDate` > 0") > 0);
    }

    void statementFileRepeatsTheNewestImportsAndAddsNewRows()
    {
        QFile file(m_documents->filePath(ProfileMaker::statementFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read back through the scanner instead of being compared as text, which shows
        // that it can be imported.
        const auto read = OfxStatementScanner::scan(file.readAll());
        QVERIFY(read.statement);
        QCOMPARE(read.statement->rows.size(), ProfileMaker::kStatementFileRows);
        const QString checking = m_keyByName.value(ProfileMaker::checkingAccountName());
        const QString accountId = read.statement->accountId;
        QString storedAccountId;
        eachRow(m_db,
                QStringLiteral("SELECT `ofxAccountId` FROM `balance` WHERE `primaryKey` = '%1'")
                    .arg(checking)
                    .toUtf8()
                    .constData(),
                [&](sqlite3_stmt* s) { storedAccountId = textAt(s, 0); });
        QCOMPARE(accountId, storedAccountId);
        QSet<QString> storedIds;
        eachRow(m_db,
                QStringLiteral("SELECT `ofxId` FROM `transactions` WHERE `cashFlowPrimaryKey` = "
                               "'%1' AND `ofxId` <> ''")
                    .arg(checking)
                    .toUtf8()
                    .constData(),
                [&](sqlite3_stmt* s) { storedIds.insert(textAt(s, 0)); });
        int known = 0;
        for (const ScannedStatementRow& row : read.statement->rows) {
            // Rebuilds the stored key from the file's account id, the row's FITID and the
            // account's primary key, so a match means the row is already in the register.
            known += storedIds.contains(accountId + u'#' + row.FITID + u'#' + checking) ? 1 : 0;
        }
        // Half of the file repeats stored imports, or all of them if there are fewer: a file of 20
        // rows needs 10 known ones, but only 6 where just 6 are stored.
        QCOMPARE(known, std::min<int>(ProfileMaker::kStatementFileRows / 2, storedIds.size()));
        // Keeps the comparison above from passing with zero on both sides.
        QVERIFY(known > 0);
    }

    // Covers both ends of the allowed range: zero and a negative number below it, and the first
    // number past the maximum.
    void badSizeIsRefusedAndWritesNothing_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
        QTest::newRow("above ten million") << ProfileMaker::kMaxTransactionCount + 1;
    }

    void badSizeIsRefusedAndWritesNothing()
    {
        QFETCH(int, size);
        // A fresh folder, so that anything found in it afterwards must come from the refused call.
        test::TestDocuments documents;
        const ProfileMaker::Result result = ProfileMaker::make(size, 1);
        QVERIFY(!result.ok);
        QVERIFY(result.error.contains(QStringLiteral("size")));
        // Hidden entries are listed because the profile list's file name begins with a dot and
        // would otherwise go unnoticed. The entries for the folder itself and its parent are left
        // out, as they would keep the list from being empty.
        QVERIFY(QDir(documents.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void folderHoldingAProfileIsRefusedAndLeftAsItWas()
    {
        const QByteArray before = digestOf(m_made.databasePath);
        // No TestDocuments is created here, so the call meets the shared folder. Size and seed are
        // valid, which leaves the existing profile as the reason for the refusal, and the error
        // text confirms it.
        const ProfileMaker::Result again = ProfileMaker::make(10, 3);
        QVERIFY(!again.ok);
        QVERIFY2(again.error.contains(QStringLiteral("already holds")), qPrintable(again.error));
        // The digest covers the whole database file, so even a single changed byte would show.
        QCOMPARE(digestOf(m_made.databasePath), before);
    }
};

// The tests run on a QCoreApplication and need no display; QImage works without a GUI application.
// The moc file is included below because the Q_OBJECT class is declared in a source file, not in a
// header.
QTEST_GUILESS_MAIN(ProfileMakerTest)
#include "tst_profilemaker.moc"
