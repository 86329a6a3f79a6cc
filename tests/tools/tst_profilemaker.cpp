#include "foundation/SerialQueue.h"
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
#include <QFile>
#include <QHash>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>

using namespace dorvask;

namespace {

constexpr int kSize = 150;

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The digests of the profile list and the profile database of a freshly made folder.
QPair<QByteArray, QByteArray> makeAndDigest(int size, quint64 seed)
{
    test::TestDocuments documents;
    const ProfileMaker::Result result = ProfileMaker::make(size, seed);
    if (!result.ok)
        return {};
    return {digestOf(documents.filePath(QStringLiteral(".accounts.sql"))),
            digestOf(result.databasePath)};
}

struct RowSums
{
    double sum = 0;
    double cleared = 0;
};

// Each account's balance added up row by row: what the account's sums must come to.
QHash<QString, RowSums> sumsOfRows(sqlite3* db, const QHash<QString, qint32>& kinds)
{
    QHash<QString, RowSums> sums;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT t.`cashFlowPrimaryKey`, t.`secondCashFlowPrimaryKey`, "
                       "y.`identifier`, t.`sum`, t.`secondSum`, t.`isCleared` FROM "
                       "`transactions` t JOIN `transactionType` y ON y.`primaryKey` = "
                       "t.`transactionTypePrimaryKey` WHERE t.`transactionClassType` IN (0, 3) "
                       "AND t.`isDeleted` = 0",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto text = [s](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
        };
        const QString first = text(0);
        const QString second = text(1);
        const int type = sqlite3_column_int(s, 2);
        const double sum = sqlite3_column_double(s, 3);
        const double secondSum = sqlite3_column_double(s, 4);
        const bool isCleared = sqlite3_column_int(s, 5) != 0;
        const bool inflow = type == TransactionType::Income || type == TransactionType::AssetSale ||
                            type == TransactionType::Borrowing ||
                            type == TransactionType::OpeningBalance ||
                            type == TransactionType::BalanceAdjustment;
        const bool opening =
            type == TransactionType::OpeningBalance || type == TransactionType::BalanceAdjustment;
        const auto add = [&](const QString& key, double amount) {
            sums[key].sum += amount;
            if (isCleared)
                sums[key].cleared += amount;
        };
        // A credit card's balance is what is owed: spending raises it, money in lowers it.
        const bool card = kinds.value(first) == Balance::kCreditCard;
        add(first, opening ? sum : (inflow != card ? sum : -sum));
        if (type == TransactionType::Transfer)
            add(second, kinds.value(second) == Balance::kCreditCard ? -secondSum : secondSum);
    }
    sqlite3_finalize(s);
    return sums;
}

} // namespace

class ProfileMakerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerLogics(); }

    void sameSeedAndSizeWriteTheSameBytes()
    {
        const auto first = makeAndDigest(kSize, 7);
        const auto second = makeAndDigest(kSize, 7);
        const auto otherSeed = makeAndDigest(kSize, 8);
        QVERIFY(!first.first.isEmpty() && !first.second.isEmpty());
        QCOMPARE(second, first);
        QVERIFY(otherSeed.second != first.second);
    }

    void generatedProfileOpensWithTheSumsOfItsRows()
    {
        test::TestDocuments documents;
        const ProfileMaker::Result made = ProfileMaker::make(kSize, 3);
        QVERIFY2(made.ok, qPrintable(made.error));

        auto provider = DatabaseProvider::open(ProfileMaker::profileKey());
        QVERIFY(provider);
        OpenProfile::setDataProvider(provider);
        auto* balances = provider->logicFor<BalanceLogic, Balance>();
        QVERIFY(balances);
        const auto accounts = balances->arrayAllCashAssets() + balances->arrayAllCashLiabilities() +
                              balances->arrayAllAssets() + balances->arrayAllLiabilities();
        balances->getSumQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(accounts.size(), 25);

        QHash<QString, qint32> kinds;
        QSet<qint32> kindsSeen;
        QSet<QString> currencies;
        for (const auto& account : accounts) {
            kinds.insert(account->primaryKey(), account->balanceType());
            kindsSeen.insert(account->balanceType());
            currencies.insert(account->currency()->primaryKey());
        }
        QCOMPARE(kindsSeen.size(), 4);
        QCOMPARE(currencies.size(), 3);

        sqlite3* db = provider->database();
        const auto expected = sumsOfRows(db, kinds);
        for (const auto& account : accounts) {
            const RowSums rows = expected.value(account->primaryKey());
            QVERIFY2(std::abs(account->sum() - rows.sum) < 0.005,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(account->name())
                                    .arg(account->sum())
                                    .arg(rows.sum)));
            if (account->useReconcile())
                QVERIFY(std::abs(account->clearedSum() - rows.cleared) < 0.005);
        }

        const auto count = [db](const char* sql) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            const int value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
            sqlite3_finalize(s);
            return value;
        };
        QCOMPARE(count("SELECT COUNT(*) FROM `payee`"), 300);
        QCOMPARE(count("SELECT COUNT(*) FROM `classType`"), 4);
        QCOMPARE(
            count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` IN (1, 2)"),
            60);
        QCOMPARE(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 2"), 20);
        QCOMPARE(count("SELECT COUNT(*) FROM `transactions` t JOIN `transactionType` y ON "
                       "y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE "
                       "t.`transactionClassType` IN (0, 3) AND y.`identifier` NOT IN (7, 8)"),
                 kSize);
        QVERIFY(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 3") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM `planItem`") > 0);
        // Every registered row went through the journal.
        QVERIFY(count("SELECT COUNT(*) FROM `sync` WHERE `tableName` = 'transactions'") >= kSize);

        OpenProfile::setDataProvider(nullptr);
        provider.reset();
    }
};

QTEST_GUILESS_MAIN(ProfileMakerTest)
#include "tst_profilemaker.moc"
