// The account store: the seed account, reading rows, the per-kind lists, the usage check,
// deleting softly or for good with the system transactions following, restoring, links and
// default categories, switching reconciliation off, and failed writes that change nothing.

#include "BalanceTestFixture.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/SystemInfo.h"
#include "storage/SettingsHandler.h"

#include <QObject>
#include <QTest>

#include <algorithm>

using namespace dorvask;
using namespace dorvask::test;

namespace {

// Null entries turn into the text "null" instead of being dropped, so an unexpected null shows up
// in the comparison. List order is kept, which lets callers check sorting as well as membership.
QStringList keysOf(const BalanceLogic::BalanceList& list)
{
    QStringList keys;
    for (const auto& balance : list)
        keys.append(balance ? balance->primaryKey() : QStringLiteral("null"));
    return keys;
}

// The text in `where` is pasted straight after FROM, so it can be a bare table name or a table
// followed by a WHERE clause. The count comes back as text, which is why callers compare it with
// strings such as "1".
QString rowCount(const BalanceFixture& fx, const QString& where)
{
    return fx.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM ") + where);
}

// A sync count of 1 is what makes the tests' profile count as synchronised. With it, deleteObject
// keeps an otherwise unused account's row and flags it, where it would have removed the row for
// good.
bool markSynchronised(BalanceFixture& fx)
{
    return fx.profile->provider().changeSystemInfo([](SystemInfo& info) { info.setSyncCount(1); });
}

// An account of a synchronised profile (so deleted softly) with an opening transaction.
bool addSyncedAccountWithOpening(BalanceFixture& fx, std::shared_ptr<Balance>& account,
                                 TransactionLogic::TransactionPtr& opening)
{
    // Work stops at the first failure, so `account` and `opening` may be left partly filled when
    // the result is false. Callers check the result before they touch either pointer.
    if (!markSynchronised(fx))
        return false;
    account = fx.addAccount(Balance::kCash);
    if (account)
        opening = fx.addTransaction(TransactionType::OpeningBalance, account, 5, day(2024, 1, 1));
    return account && opening;
}

// "isDeleted|action" of the transaction's row and its journal record.
QString deletedStateAndAction(const BalanceFixture& fx, const QString& key)
{
    // A deleted transaction whose journal record carries action 2 gives "1|2". The inner join
    // needs both rows, so a missing journal record yields no result row. `isDeleted` stands
    // without an alias, which works only while `sync` has no column of that name.
    return fx.profile->firstText(
        QStringLiteral("SELECT `isDeleted` || '|' || s.`action` FROM `transactions` t JOIN "
                       "`sync` s ON s.`itemId` = t.`primaryKey` WHERE t.`primaryKey` = '%1'")
            .arg(key));
}

// A row written straight into the table, as an older version or another device left it.
bool insertAccountRow(BalanceFixture& fx, const QString& key, qint32 kind, qint32 index,
                      bool deleted)
{
    // The key doubles as the name, since one arg call fills both '%1' markers. Because the
    // statement bypasses the logic, it writes no journal record and places no object in memory.
    // Tests that need such an account in a list insert it before they first ask for that list.
    return fx.profile->exec(QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`, "
                                           "`balanceType`, `indexNumber`, `isDeleted`) VALUES "
                                           "('%1', '%1', %2, %3, %4)")
                                .arg(key)
                                .arg(kind)
                                .arg(index)
                                .arg(deleted ? 1 : 0));
}

} // namespace

// Qt Test runs the private slots as test functions, but one whose name ends in _data only fills
// the table for its namesake, whose body then runs once per row. Each body builds its own
// BalanceFixture, so triggers, settings and accounts set up in one are not handed to the next. A
// new data-driven test therefore needs both slots declared here.
class TestBalanceLogic : public QObject
{
    Q_OBJECT

private slots:
    void newProfileHoldsTheSeedAccount();
    void rowReadsBackEveryStoredField();
    void listsFollowKindStateAndPosition();
    void usageCountsEveryRoleButSystemTypes_data();
    void usageCountsEveryRoleButSystemTypes();
    void unreadableUsageCountsAsUsed();
    void unusedNeverSynchronisedAccountLosesItsRow();
    void syncedOrUsedAccountIsDeletedSoftly_data();
    void syncedOrUsedAccountIsDeletedSoftly();
    void restoreBringsSystemTransactionsBack();
    void failedRestoreKeepsAccountAndTransactionsDeleted();
    void failedAddLeavesNoTrace();
    void failedEditShowsTheStoredAccount();
    void failedSoftDeleteKeepsAccountAndTransactions_data();
    void failedSoftDeleteKeepsAccountAndTransactions();
    void reloadBeforeFirstSumsKeepsStoredLinks();
    void linksReadFromBothSidesByPosition();
    void reconciliationOffClearsOpenTransactionsOnce();
    void reconciliationOffForAllIsOneChange();
    void editIndexJournalsThePositionAlone();
    void kindListsLinksAndReconciliationAnswerPerAccount_data();
    void kindListsLinksAndReconciliationAnswerPerAccount();
};

void TestBalanceLogic::newProfileHoldsTheSeedAccount()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const QString seed = QString::fromLatin1(BalanceLogic::kSeedBalanceKey);
    const QString opening = QString::fromLatin1(BalanceLogic::kSeedOpeningTransactionKey);

    // The count comes first because the next query has no WHERE clause: with exactly one row, the
    // row it reads can only be the seed account.
    QCOMPARE(rowCount(fx, QStringLiteral("`balance`")), QStringLiteral("1"));
    QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT `primaryKey` || '|' || `name` || '|' || "
                                                  "`balanceType` || '|' || `imageName` FROM "
                                                  "`balance`")),
             seed + QStringLiteral("|Wallet|0|111"));
    // Both sums are expected as "0.0" and not "0", because SQLite writes a real number with its
    // decimal part when it is joined to text. An integer zero in either column would fail here.
    QCOMPARE(fx.profile->firstText(
                 QStringLiteral("SELECT `sum` || '|' || `secondSum` || '|' || `cashFlowPrimaryKey` "
                                "|| '|' || `transactionTypePrimaryKey` FROM `transactions`")),
             QStringLiteral("0.0|0.0|") + seed + QLatin1Char('|') +
                 TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance));
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions`")), QStringLiteral("1"));
    // The account and its opening transaction must both have a journal record with action 1 and
    // system date 1. The cast drops the decimal part, so a stored 1.0 reads as "1" and the pair as
    // "1|1".
    for (const QString& key : {seed, opening}) {
        QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT `action` || '|' || "
                                                      "CAST(`systemDate` AS INTEGER) FROM `sync` "
                                                      "WHERE `itemId` = '%1'")
                                           .arg(key)),
                 QStringLiteral("1|1"));
    }

    const auto cash = fx.balances->arrayCashAssets();
    QCOMPARE(keysOf(cash), QStringList{seed});
    QCOMPARE(cash.first()->currency(), fx.profile->provider().defaultCurrency());
}

void TestBalanceLogic::rowReadsBackEveryStoredField()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const QString key = QStringLiteral("ROW-1");
    // No columns are named, so the values must follow the table's own column order and number;
    // adding a column to `balance` breaks this statement. The checks below tell which is which: 4
    // is the position, the 1 after it the kind, 1500.5 the limit.
    QVERIFY(fx.profile->exec(QStringLiteral(
        "INSERT INTO `balance` VALUES ('ROW-1', 999, 'memo', 0, 'XXX', 4, 1, 1500.5, 'Card', "
        "'105', 1, 1, 'acc', 2, 'app', '1.0', 'bank', 'Bank name', 'broker', 'desc', 'fib', "
        "'fiid', 'org', 'https://bank', 86400, 3, 172800, 'user')")));

    const auto balance = std::dynamic_pointer_cast<Balance>(fx.balances->getObject(key));
    QVERIFY(balance);
    // An unknown currency code falls back to the default; the sum is never taken from the row.
    QCOMPARE(balance->currency(), fx.profile->provider().defaultCurrency());
    // Either outcome is accepted: an account that does not calculate its sum, or one whose sum is
    // something other than the 999 in the row. What the check rules out is a calculated sum that
    // merely repeats the stored value.
    QVERIFY(!balance->calculateSum() || balance->sum() != 999);
    QCOMPARE(balance->description(), QStringLiteral("memo"));
    QCOMPARE(balance->indexNumber(), 4);
    QCOMPARE(balance->balanceType(), Balance::kCreditCard);
    QCOMPARE(balance->limit(), 1500.5);
    QCOMPARE(balance->name(), QStringLiteral("Card"));
    QCOMPARE(balance->imageName(), QStringLiteral("105"));
    QVERIFY(balance->useReconcile());
    QVERIFY(balance->useDirectConnect());
    QCOMPARE(balance->ofxAccountId(), QStringLiteral("acc"));
    QCOMPARE(balance->ofxAccountType(), 2);
    QCOMPARE(balance->ofxAppId(), QStringLiteral("app"));
    QCOMPARE(balance->ofxAppVersion(), QStringLiteral("1.0"));
    QCOMPARE(balance->ofxBankId(), QStringLiteral("bank"));
    QCOMPARE(balance->ofxBankName(), QStringLiteral("Bank name"));
    QCOMPARE(balance->ofxBrokerId(), QStringLiteral("broker"));
    QCOMPARE(balance->ofxDescription(), QStringLiteral("desc"));
    QCOMPARE(balance->ofxFIBrokerId(), QStringLiteral("fib"));
    QCOMPARE(balance->ofxFIId(), QStringLiteral("fiid"));
    QCOMPARE(balance->ofxFIOrganization(), QStringLiteral("org"));
    QCOMPARE(balance->ofxFIUrl(), QStringLiteral("https://bank"));
    // 86400 seconds is one day after the epoch and 172800, used for the other date, is two.
    // Comparing seconds keeps the result independent of the machine's time zone.
    QCOMPARE(balance->ofxLastUpdateDate().toSecsSinceEpoch(), 86400);
    QCOMPARE(balance->ofxServiceType(), 3);
    QCOMPARE(balance->ofxUpdateFromDate().toSecsSinceEpoch(), 172800);
    QCOMPARE(balance->ofxUser(), QStringLiteral("user"));
    // One key, one object; the list holds that very object.
    QCOMPARE(fx.balances->getObject(key), KeyedObjectPtr(balance));
    QVERIFY(fx.balances->arrayCashLiabilities().contains(balance));

    // What the logic writes reads back the same, dates as whole seconds.
    balance->setOfxLastUpdateDate(QDateTime::fromSecsSinceEpoch(1000));
    balance->setOfxUpdateFromDate(QDateTime());
    balance->setName(QStringLiteral("Renamed"));
    QVERIFY(fx.balances->editObject(balance));
    // The date set to 1000 seconds must be stored as 1000.0 and the invalid QDateTime as 0.0. The
    // limit was not touched, so its 1500.5 shows that an edit writes the other fields back
    // unharmed.
    QCOMPARE(fx.profile->firstText(QStringLiteral(
                 "SELECT `name` || '|' || `ofxLastUpdateDate` || '|' || `ofxUpdateFromDate` || "
                 "'|' || `limitSum` FROM `balance` WHERE `primaryKey` = 'ROW-1'")),
             QStringLiteral("Renamed|1000.0|0.0|1500.5"));
}

void TestBalanceLogic::listsFollowKindStateAndPosition()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const QString seed = QString::fromLatin1(BalanceLogic::kSeedBalanceKey);
    // Positions are chosen to disagree with insertion order: CASH-A has 2 and CASH-B has 1, so a
    // list in insertion order would fail. The two deleted rows have position 0, which would put
    // them early if deleted accounts slipped in among the live ones.
    QVERIFY(insertAccountRow(fx, QStringLiteral("CASH-A"), 0, 2, false));
    QVERIFY(insertAccountRow(fx, QStringLiteral("CASH-B"), 0, 1, false));
    QVERIFY(insertAccountRow(fx, QStringLiteral("CASH-C"), 0, 0, true));
    QVERIFY(insertAccountRow(fx, QStringLiteral("LIAB-D"), 3, 1, false));
    QVERIFY(insertAccountRow(fx, QStringLiteral("LIAB-E"), 3, 0, true));
    // An account the identity map already holds is listed as that object.
    auto mapped = std::make_shared<Balance>();
    // Only the key and position are set, and the position repeats the 1 in the row, so the
    // expected order holds whether it is taken from the row or from the object. The object must be
    // registered before the first list is built for the check on identity to mean anything.
    mapped->setPrimaryKey(QStringLiteral("CASH-B"));
    mapped->setIndexNumber(1);
    fx.profile->provider().setObject(mapped, mapped->primaryKey());

    const auto cash = fx.balances->arrayCashAssets();
    QCOMPARE(keysOf(cash), (QStringList{seed, QStringLiteral("CASH-B"), QStringLiteral("CASH-A")}));
    QVERIFY(cash.contains(mapped));
    QCOMPARE(keysOf(fx.balances->arrayDeletedCashAssets()), QStringList{QStringLiteral("CASH-C")});
    // Live accounts come before deleted ones, and position sorts only within each group: LIAB-E
    // has position 0 and still follows LIAB-D, which has 1.
    QCOMPARE(keysOf(fx.balances->arrayAllLiabilities()),
             (QStringList{QStringLiteral("LIAB-D"), QStringLiteral("LIAB-E")}));
    // The table holds kinds 0 and 3 only, so the list of other assets is empty. Kinds 4 and -1 lie
    // outside the 0 to 3 used in these tests and must give an empty list, not an error.
    QVERIFY(fx.balances->arrayAssets().isEmpty());
    QVERIFY(fx.balances->getArrayByBalanceType(4, true).isEmpty());
    QVERIFY(fx.balances->getArrayByBalanceType(-1, false).isEmpty());

    // The list form never shows deleted accounts; the other form follows the setting.
    fx.profile->provider().settingsHandler()->setShowDeletedRecords(true);
    // The second argument selects the list form. With deleted records shown, that form still
    // returns LIAB-D alone, while passing false adds LIAB-E; once the setting is off again, both
    // forms agree.
    QCOMPARE(keysOf(fx.balances->getArrayByBalanceTypeIsList(3, true)),
             QStringList{QStringLiteral("LIAB-D")});
    QCOMPARE(keysOf(fx.balances->getArrayByBalanceTypeIsList(3, false)),
             (QStringList{QStringLiteral("LIAB-D"), QStringLiteral("LIAB-E")}));
    fx.profile->provider().settingsHandler()->setShowDeletedRecords(false);
    QCOMPARE(keysOf(fx.balances->getArrayByBalanceTypeIsList(3, false)),
             QStringList{QStringLiteral("LIAB-D")});

    // Counts read the table.
    QCOMPARE(fx.balances->reportsCount(), 6);
    QCOMPARE(fx.balances->balanceItemCountType(0, false), 4);
    QCOMPARE(fx.balances->balanceItemCountType(0, true), 3);
    QCOMPARE(fx.balances->getStatisticBalanceCount(3), 1);

    // Placement keeps the lists current once they exist.
    const auto added = fx.addAccount(Balance::kCash, QStringLiteral("New"));
    QVERIFY(added);
    QVERIFY(fx.balances->arrayCashAssets().contains(added));
    // The flag is set by hand and stored through editObject, without deleteObject. An ordinary
    // edit must therefore also move the account from the live list to the deleted one.
    added->setIsDeleted(true);
    QVERIFY(fx.balances->editObject(added));
    QVERIFY(!fx.balances->arrayCashAssets().contains(added));
    QVERIFY(fx.balances->arrayDeletedCashAssets().contains(added));
    // The account is already in the deleted list here, so the check uses the combined list, which
    // covers live and deleted accounts alike.
    fx.balances->checkRemoveObject(added);
    QVERIFY(!fx.balances->arrayAllCashAssets().contains(added));
}

void TestBalanceLogic::usageCountsEveryRoleButSystemTypes_data()
{
    // `column` names the `transactions` column that will hold the account's key, so each role an
    // account can play gets its own row. The qint32 casts further down match the declared column
    // types, which Qt Test checks as the rows are filled.
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("used");

    QTest::newRow("account") << "cashFlowPrimaryKey" << qint32(TransactionType::Expense)
                             << qint32(Transaction::Registered) << false << true;
    // Three differences are tested at once: the account is only the second one, the transaction is
    // planned, and it is deleted. It still counts as use, so a deleted transaction is enough to
    // keep an account's row from being removed for good.
    QTest::newRow("second account, deleted, planned")
        << "secondCashFlowPrimaryKey" << qint32(TransactionType::Transfer)
        << qint32(Transaction::Planned) << true << true;
    QTest::newRow("asset") << "assetsPrimaryKey" << qint32(TransactionType::AssetPurchase)
                           << qint32(Transaction::Registered) << false << true;
    QTest::newRow("liability") << "liabilitiesPrimaryKey" << qint32(TransactionType::Borrowing)
                               << qint32(Transaction::Automatic) << false << true;
    // Opening balances and adjustments belong to the account itself and follow it when it is
    // deleted or restored. If they counted as use, an account that has nothing but its opening
    // balance could not lose its row.
    QTest::newRow("opening balance")
        << "cashFlowPrimaryKey" << qint32(TransactionType::OpeningBalance)
        << qint32(Transaction::Registered) << false << false;
    QTest::newRow("adjustment") << "cashFlowPrimaryKey"
                                << qint32(TransactionType::BalanceAdjustment)
                                << qint32(Transaction::Registered) << false << false;
}

void TestBalanceLogic::usageCountsEveryRoleButSystemTypes()
{
    QFETCH(QString, column);
    QFETCH(qint32, identifier);
    QFETCH(qint32, classType);
    QFETCH(bool, deleted);
    QFETCH(bool, used);
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash);
    QVERIFY(account);
    // A new account must start out unused; otherwise the rows that expect true could pass without
    // the transaction inserted below.
    QVERIFY(!fx.balances->checkForUse(account));

    // The three-string arg call fills %1 to %3 in one pass, and the two later calls fill %4 and
    // %5. For the "liability" row, the key lands in `liabilitiesPrimaryKey` with the Borrowing
    // type, and the answer must be true. No Transaction object is made, so checkForUse has to find
    // the use in the table.
    QVERIFY(fx.profile->exec(
        QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `%1`, "
                       "`transactionTypePrimaryKey`, `transactionClassType`, `isDeleted`) "
                       "VALUES ('T-1', '%2', '%3', %4, %5)")
            .arg(column, account->primaryKey(),
                 TransactionType::primaryKeyForIndentifier(identifier))
            .arg(classType)
            .arg(deleted ? 1 : 0)));
    QCOMPARE(fx.balances->checkForUse(account), used);
}

void TestBalanceLogic::unreadableUsageCountsAsUsed()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash);
    QVERIFY(account);
    // Renaming the table makes any query on `transactions` fail. A failed read has to count as
    // use: taking it for "unused" would let a delete remove an account that transactions may still
    // refer to.
    QVERIFY(fx.profile->exec(QStringLiteral("ALTER TABLE `transactions` RENAME TO `moved`")));
    QVERIFY(fx.balances->checkForUse(account));
    // Nor does the delete remove the row for good: it cannot do its part either, so the row
    // stays as it was.
    QVERIFY(!fx.balances->deleteObject(account));
    QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT `isDeleted` FROM `balance` WHERE "
                                                  "`primaryKey` = '%1'")
                                       .arg(account->primaryKey())),
             QStringLiteral("0"));
    // The table gets its old name back before the fixture is destroyed.
    QVERIFY(fx.profile->exec(QStringLiteral("ALTER TABLE `moved` RENAME TO `transactions`")));
}

void TestBalanceLogic::unusedNeverSynchronisedAccountLosesItsRow()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash);
    QVERIFY(account);
    // An opening balance does not count as use, so the account still qualifies for removal
    // although it has a transaction.
    const auto opening =
        fx.addTransaction(TransactionType::OpeningBalance, account, 5, day(2024, 1, 1));
    QVERIFY(opening);
    int transactionRefreshes = 0;
    QObject watcher;
    // Registered after the setup and before the delete. The callback captures the counter by
    // reference, so the counter has to outlive the last notification.
    fx.logic->addTarget(&watcher, [&] { ++transactionRefreshes; });

    QVERIFY(fx.balances->deleteObject(account));
    fx.settle();

    const QString key = account->primaryKey();
    // The account and its transaction end differently. The account's row is gone while its journal
    // record stays with action 3; the opening transaction keeps its row, flagged as deleted, with
    // action 2.
    QCOMPARE(rowCount(fx, QStringLiteral("`balance` WHERE `primaryKey` = '%1'").arg(key)),
             QStringLiteral("0"));
    QCOMPARE(fx.profile->firstText(
                 QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key)),
             QStringLiteral("3"));
    QCOMPARE(deletedStateAndAction(fx, opening->primaryKey()), QStringLiteral("1|2"));
    QVERIFY(opening->isDeleted());
    // Memory must follow the table: the key no longer resolves to an object and the live list has
    // dropped the account, although this test still holds a pointer to it.
    QVERIFY(!fx.balances->getObject(key));
    QVERIFY(!fx.balances->arrayCashAssets().contains(account));
    QCOMPARE(transactionRefreshes, 1);
}

void TestBalanceLogic::syncedOrUsedAccountIsDeletedSoftly_data()
{
    QTest::addColumn<bool>("synced");
    // Either condition alone is enough for a soft delete, so each row sets up one of them and
    // leaves the other out.
    QTest::newRow("profile synchronised") << true;
    QTest::newRow("account in use") << false;
}

void TestBalanceLogic::syncedOrUsedAccountIsDeletedSoftly()
{
    QFETCH(bool, synced);
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash);
    const auto card = fx.addAccount(Balance::kCreditCard);
    QVERIFY(account && card);
    const auto opening =
        fx.addTransaction(TransactionType::OpeningBalance, account, 5, day(2024, 1, 1));
    QVERIFY(opening);
    // Marking the profile leaves the account unused; the other branch adds an expense and leaves
    // the profile unsynchronised. The opening balance created above does not count as use, so it
    // does not blur the two cases.
    if (synced)
        QVERIFY(markSynchronised(fx));
    else
        QVERIFY(fx.addTransaction(TransactionType::Expense, account, 1, day(2024, 2, 1)));
    // The stored link gives the delete something to clear. Afterwards both the object's links and
    // the `assetsLiabilities` table have to be empty.
    account->setLinksArray({card});
    QVERIFY(fx.balances->editLinksArray(account));
    // Asking for the list here also makes it exist before the delete, so the checks below show
    // that an existing list is updated.
    QVERIFY(fx.balances->arrayCashAssets().contains(account));
    const QString accountSync = fx.profile->firstText(
        QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'")
            .arg(account->primaryKey()));

    // No journal switch: the account's record stays, its system transactions are journaled.
    QVERIFY(fx.balances->deleteObject(account, false, SyncPtr(), true, false));
    fx.settle();

    QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT `isDeleted` FROM `balance` WHERE "
                                                  "`primaryKey` = '%1'")
                                       .arg(account->primaryKey())),
             QStringLiteral("1"));
    // The same system date as before the delete shows that the account's journal record was left
    // alone. The opening transaction's "1|2" below shows that its own record was still written in
    // the same call.
    QCOMPARE(fx.profile->firstText(
                 QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'")
                     .arg(account->primaryKey())),
             accountSync);
    QVERIFY(!fx.balances->arrayCashAssets().contains(account));
    QVERIFY(fx.balances->arrayDeletedCashAssets().contains(account));
    QVERIFY(account->linksArray().isEmpty());
    QCOMPARE(rowCount(fx, QStringLiteral("`assetsLiabilities`")), QStringLiteral("0"));
    QCOMPARE(deletedStateAndAction(fx, opening->primaryKey()), QStringLiteral("1|2"));
    QVERIFY(opening->isDeleted());
}

void TestBalanceLogic::restoreBringsSystemTransactionsBack()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    std::shared_ptr<Balance> account;
    TransactionLogic::TransactionPtr opening;
    QVERIFY(addSyncedAccountWithOpening(fx, account, opening));
    // An adjustment is the other system type besides the opening balance, so the restore has to
    // cover both. The count of 2 after the delete confirms that both were taken along.
    const auto adjustment =
        fx.addTransaction(TransactionType::BalanceAdjustment, account, -2, day(2024, 2, 1));
    QVERIFY(adjustment);
    QVERIFY(fx.balances->deleteObject(account));
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isDeleted` = 1")),
             QStringLiteral("2"));
    int transactionRefreshes = 0;
    QObject watcher;
    fx.logic->addTarget(&watcher, [&] { ++transactionRefreshes; });

    QVERIFY(fx.balances->restoreObject(account));
    fx.settle();

    QVERIFY(!account->isDeleted());
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isDeleted` = 1")),
             QStringLiteral("0"));
    QVERIFY(!opening->isDeleted());
    QVERIFY(!adjustment->isDeleted());
    QVERIFY(fx.balances->arrayCashAssets().contains(account));
    QVERIFY(!fx.balances->arrayDeletedCashAssets().contains(account));
    // Two transactions come back, but the listeners of the transaction logic hear of it once.
    QCOMPARE(transactionRefreshes, 1);
}

void TestBalanceLogic::failedRestoreKeepsAccountAndTransactionsDeleted()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    std::shared_ptr<Balance> account;
    TransactionLogic::TransactionPtr opening;
    QVERIFY(addSyncedAccountWithOpening(fx, account, opening));
    QVERIFY(fx.balances->deleteObject(account));
    QVERIFY(opening->isDeleted());
    // The opening transaction's row is restored first; its journal record then fails.
    QVERIFY(fx.profile->exec(QStringLiteral("CREATE TRIGGER f BEFORE UPDATE ON `sync` WHEN "
                                            "NEW.`itemId` = '%1' BEGIN SELECT RAISE(ABORT, "
                                            "'x'); END")
                                 .arg(opening->primaryKey())));

    QVERIFY(!fx.balances->restoreObject(account));
    fx.settle();

    QVERIFY(account->isDeleted());
    QVERIFY(opening->isDeleted());
    // The count would be 0 if the transaction row's restore had survived the failure. The checks
    // around it ask the same of memory: both objects stay deleted and the account stays in the
    // deleted list.
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isDeleted` = 1")),
             QStringLiteral("1"));
    QVERIFY(!fx.balances->arrayCashAssets().contains(account));
    QVERIFY(fx.balances->arrayDeletedCashAssets().contains(account));
    QVERIFY(!fx.logic->arrayObject().contains(opening));
}

void TestBalanceLogic::failedAddLeavesNoTrace()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    // Taken before the credit card is added. A card belongs to another kind, so the cash list must
    // still have this size at the end.
    const int before = fx.balances->arrayCashAssets().size();
    QVERIFY(fx.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE INSERT ON `assetsLiabilities` BEGIN SELECT RAISE(ABORT, 'x'); "
        "END")));
    // The trigger is already in place, yet this add succeeds because an account without links
    // inserts nothing into `assetsLiabilities`.
    const auto card = fx.addAccount(Balance::kCreditCard);
    QVERIFY(card);
    auto balance = std::make_shared<Balance>();
    balance->setName(QStringLiteral("Linked"));
    // The row goes in; the link after it fails, and with it the whole change.
    balance->setLinksArray({card});

    QVERIFY(!fx.balances->addObject(balance));
    fx.settle();

    // The object outlives the failed add and still has its key, which lets the test look for
    // leftovers in the table, in the journal and in the identity map.
    const QString key = balance->primaryKey();
    QCOMPARE(rowCount(fx, QStringLiteral("`balance` WHERE `primaryKey` = '%1'").arg(key)),
             QStringLiteral("0"));
    QCOMPARE(rowCount(fx, QStringLiteral("`sync` WHERE `itemId` = '%1'").arg(key)),
             QStringLiteral("0"));
    QVERIFY(!fx.profile->provider().getObject(key));
    QCOMPARE(fx.balances->arrayCashAssets().size(), before);
}

void TestBalanceLogic::failedEditShowsTheStoredAccount()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash, QStringLiteral("Stored"));
    QVERIFY(account);
    // Action and system date are joined into one text, so a change to either would show after the
    // failed edit.
    const QString syncBefore = fx.profile->firstText(
        QStringLiteral("SELECT `action` || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
            .arg(account->primaryKey()));
    QVERIFY(fx.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    // The object changes before the edit is tried. When the write is refused, editObject has to
    // put the stored values back into this same object, since other holders of the pointer would
    // otherwise go on showing a name that was not saved.
    account->setName(QStringLiteral("Changed"));
    QVERIFY(!fx.balances->editObject(account));
    fx.settle();

    QCOMPARE(account->name(), QStringLiteral("Stored"));
    QCOMPARE(fx.profile->firstText(
                 QStringLiteral("SELECT `action` || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
                     .arg(account->primaryKey())),
             syncBefore);
}

void TestBalanceLogic::failedSoftDeleteKeepsAccountAndTransactions_data()
{
    // `refusal` is the SQL of a trigger. Where it contains '%1', the test puts in the opening
    // transaction's key, which is not known until the test runs.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("openingLoaded");

    // The system transactions are switched before the account row, which then fails.
    QTest::newRow("account row refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END"
        << true;
    // The opening transaction's row is switched, its journal record then fails.
    QTest::newRow("system transaction journal refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `sync` WHEN NEW.`itemId` = '%1' BEGIN SELECT "
           "RAISE(ABORT, 'x'); END"
        << true;
    // With the transaction absent from memory, the delete has to switch its row all the same and
    // undo that when the account row fails, without leaving a newly loaded object behind.
    QTest::newRow("opening not in memory, account row refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END"
        << false;
}

void TestBalanceLogic::failedSoftDeleteKeepsAccountAndTransactions()
{
    QFETCH(QString, refusal);
    QFETCH(bool, openingLoaded);
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    std::shared_ptr<Balance> account;
    TransactionLogic::TransactionPtr opening;
    QVERIFY(addSyncedAccountWithOpening(fx, account, opening));
    const QString openingKey = opening->primaryKey();
    // Both calls are needed: one takes the transaction out of the logic's lists, the other out of
    // the identity map. The test keeps its own pointer, and the key was saved beforehand for the
    // lookups further down.
    if (!openingLoaded) {
        fx.logic->checkRemoveObject(opening);
        fx.profile->provider().removeObjectForKey(openingKey);
    }
    QVERIFY(fx.balances->arrayCashAssets().contains(account));
    // The whole journal is folded into one text, so a record that is added, dropped or altered by
    // the failed delete makes the comparison fail, whichever item it belongs to.
    const QString syncBefore = fx.profile->firstText(
        QStringLiteral("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`"));
    // replace() suits all the data rows because it does nothing where the marker is absent, while
    // arg() would print a warning about a missing marker.
    QVERIFY(fx.profile->exec(refusal.replace(QStringLiteral("%1"), openingKey)));

    QVERIFY(!fx.balances->deleteObject(account));
    fx.settle();

    QVERIFY(!account->isDeleted());
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isDeleted` = 1")),
             QStringLiteral("0"));
    QCOMPARE(fx.profile->firstText(QStringLiteral(
                 "SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`")),
             syncBefore);
    QVERIFY(fx.balances->arrayCashAssets().contains(account));
    QVERIFY(!fx.balances->arrayDeletedCashAssets().contains(account));

    // The transaction logic's memory is as before: the object it holds is live and listed, one
    // that was not loaded is still not there.
    QVERIFY(!opening->isDeleted());
    const auto filed = fx.logic->arrayAllObject();
    // The search goes by key and not by pointer, so a second object loaded for the same row would
    // be found too. With the transaction loaded, the entry found must be the original object; with
    // it unloaded, there must be no entry at all.
    const auto byKey = std::find_if(filed.cbegin(), filed.cend(), [&](const KeyedObjectPtr& o) {
        return o && o->primaryKey() == openingKey;
    });
    if (openingLoaded) {
        QVERIFY(byKey != filed.cend());
        QCOMPARE(*byKey, KeyedObjectPtr(opening));
    } else {
        QVERIFY(byKey == filed.cend());
    }
}

void TestBalanceLogic::reloadBeforeFirstSumsKeepsStoredLinks()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    // Accounts and link are written straight to the tables, so nothing about them is in memory
    // until getObject reads HOUSE.
    QVERIFY(insertAccountRow(fx, QStringLiteral("HOUSE"), Balance::kOtherAsset, 0, false));
    QVERIFY(insertAccountRow(fx, QStringLiteral("LOAN"), Balance::kOtherLiability, 0, false));
    QVERIFY(fx.profile->exec(
        QStringLiteral("INSERT INTO `assetsLiabilities` VALUES ('HOUSE', 'LOAN')")));

    // Read and reloaded before its first sums (and with them its links) reached memory: an
    // edit then must not store the links it has not read yet.
    const auto house =
        std::dynamic_pointer_cast<Balance>(fx.balances->getObject(QStringLiteral("HOUSE")));
    QVERIFY(house);
    fx.balances->reloadObject(house);
    house->setName(QStringLiteral("Renamed"));
    QVERIFY(fx.balances->editObject(house));
    fx.settle();

    // An edit that took the unread, still empty links for the real ones would have deleted this
    // row. The next check makes sure the link does reach the object afterwards.
    QCOMPARE(rowCount(fx, QStringLiteral("`assetsLiabilities`")), QStringLiteral("1"));
    QCOMPARE(keysOf(house->linksArray()), QStringList{QStringLiteral("LOAN")});
}

void TestBalanceLogic::linksReadFromBothSidesByPosition()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto house = fx.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    const auto first = fx.addAccount(Balance::kOtherLiability, QStringLiteral("First"));
    const auto second = fx.addAccount(Balance::kOtherLiability, QStringLiteral("Second"));
    QVERIFY(house && first && second);
    // The positions run against the order of the array below: `second` has 0 and `first` has 1.
    // Reading the links back must therefore give `second` before `first`, whatever order they were
    // passed in.
    first->setIndexNumber(1);
    second->setIndexNumber(0);
    house->setLinksArray({first, second});
    QVERIFY(fx.balances->editLinksArray(house));

    fx.balances->loadLinksArray(house);
    QCOMPARE(house->linksArray(), (BalanceLogic::BalanceList{second, first}));
    // The same stored row is read from the other side: the asset stands in the first column and
    // the liability in the second, so the loader has to look for the account in both.
    fx.balances->loadLinksArray(first);
    QCOMPARE(first->linksArray(), BalanceLogic::BalanceList{house});

    // Writing from the liability side replaces only that side's rows.
    first->setLinksArray({});
    QVERIFY(fx.balances->editLinksArray(first));
    fx.balances->loadLinksArray(house);
    QCOMPARE(house->linksArray(), BalanceLogic::BalanceList{second});

    // A deleted account is linked only while deleted records are shown.
    QVERIFY(fx.profile->exec(QStringLiteral("INSERT INTO `assetsLiabilities` VALUES ('%1', '%2')")
                                 .arg(house->primaryKey(), first->primaryKey())));
    // The flag is set on the object and not saved, so the loader must go by the object in memory
    // when it decides whether to leave a link out.
    first->setIsDeleted(true);
    fx.balances->loadLinksArray(house);
    QCOMPARE(house->linksArray(), BalanceLogic::BalanceList{second});
    fx.profile->provider().settingsHandler()->setShowDeletedRecords(true);
    fx.balances->loadLinksArray(house);
    QCOMPARE(house->linksArray(), (BalanceLogic::BalanceList{second, first}));
}

void TestBalanceLogic::reconciliationOffClearsOpenTransactionsOnce()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    // Built by hand because reconciliation must already be on when the account is first stored;
    // the fixture's helper is given no such option in these tests.
    auto account = std::make_shared<Balance>();
    account->setUseReconcile(true);
    QVERIFY(fx.balances->addObject(account, true, SyncPtr(), false, false));
    const auto other = fx.addAccount(Balance::kCash);
    QVERIFY(other);
    QList<TransactionLogic::TransactionPtr> open;
    for (int i = 0; i < 3; ++i) {
        // The three expenses have sums 10, 11 and 12 and fall on 1 to 3 March. Each is stored
        // first and then marked as not cleared through a second write.
        auto t = fx.addTransaction(TransactionType::Expense, account, 10 + i, day(2024, 3, 1 + i));
        QVERIFY(t);
        t->setIsCleared(false);
        QVERIFY(fx.logic->editObject(t, true, SyncPtr(), false, false));
        open.append(t);
    }
    // A transaction of another account, also open, guards against clearing too much. It accounts
    // for the 4 open rows before the switch and the 1 left after it.
    auto foreign = fx.addTransaction(TransactionType::Expense, other, 1, day(2024, 3, 1));
    QVERIFY(foreign);
    foreign->setIsCleared(false);
    QVERIFY(fx.logic->editObject(foreign, true, SyncPtr(), false, false));
    fx.settle();
    // With all actions reset to 0, an action of 2 found later can only have been written by the
    // edits that follow.
    QVERIFY(fx.profile->exec(QStringLiteral("UPDATE `sync` SET `action` = 0")));
    int transactionRefreshes = 0;
    QObject watcher;
    fx.logic->addTarget(&watcher, [&] { ++transactionRefreshes; });

    // Switching it on, or keeping it on, changes nothing.
    QVERIFY(fx.balances->editObject(account));
    fx.settle();
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isCleared` = 0")),
             QStringLiteral("4"));
    QCOMPARE(transactionRefreshes, 0);

    // No separate call clears the transactions: editObject itself has to notice that
    // reconciliation went off and carry that out as part of the edit.
    account->setUseReconcile(false);
    QVERIFY(fx.balances->editObject(account));
    fx.settle();

    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isCleared` = 0")),
             QStringLiteral("1"));
    for (const auto& t : std::as_const(open)) {
        QVERIFY(t->isCleared());
        QCOMPARE(fx.profile->firstText(
                     QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'")
                         .arg(t->primaryKey())),
                 QStringLiteral("2"));
    }
    // Three transactions were cleared, yet the listener is told once, not once for each of them.
    QCOMPARE(transactionRefreshes, 1);
}

void TestBalanceLogic::reconciliationOffForAllIsOneChange()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    // Neither account has reconciliation switched on here, so the call below has to handle both.
    // Each gets one open expense, giving two open rows in all.
    const auto first = fx.addAccount(Balance::kCash);
    const auto second = fx.addAccount(Balance::kCreditCard);
    QVERIFY(first && second);
    QStringList keys;
    QList<TransactionLogic::TransactionPtr> open;
    for (const auto& account : {first, second}) {
        auto t = fx.addTransaction(TransactionType::Expense, account, 3, day(2024, 4, 1));
        QVERIFY(t);
        t->setIsCleared(false);
        QVERIFY(fx.logic->editObject(t, true, SyncPtr(), false, false));
        keys.append(t->primaryKey());
        open.append(t);
    }
    const QString syncBefore = fx.profile->firstText(
        QStringLiteral("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`"));
    // The second account's transaction refuses the change after the first one was cleared.
    QVERIFY(fx.profile->exec(QStringLiteral("CREATE TRIGGER f BEFORE UPDATE ON `transactions` "
                                            "WHEN NEW.`primaryKey` = '%1' BEGIN SELECT "
                                            "RAISE(ABORT, 'x'); END")
                                 .arg(keys.at(1))));

    // One refused row fails the whole call. Both rows must still be open afterwards: a count of 1
    // would mean that the first account's change had been kept on its own.
    QVERIFY(!fx.balances->offReconcilationForAllBalanceNotUseReconcilation());
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isCleared` = 0")),
             QStringLiteral("2"));
    QCOMPARE(fx.profile->firstText(QStringLiteral(
                 "SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`")),
             syncBefore);
    // The one cleared before the refusal shows its stored state again.
    for (const auto& t : std::as_const(open))
        QVERIFY(!t->isCleared());

    // With the trigger gone, the same call has to succeed. This also shows that the failed attempt
    // left nothing behind that would make the logic skip these transactions.
    QVERIFY(fx.profile->exec(QStringLiteral("DROP TRIGGER f")));
    QVERIFY(fx.balances->offReconcilationForAllBalanceNotUseReconcilation());
    QCOMPARE(rowCount(fx, QStringLiteral("`transactions` WHERE `isCleared` = 0")),
             QStringLiteral("0"));
}

void TestBalanceLogic::editIndexJournalsThePositionAlone()
{
    BalanceFixture fx;
    QVERIFY(fx.isValid());
    const auto account = fx.addAccount(Balance::kCash, QStringLiteral("Stored"));
    QVERIFY(account);
    QVERIFY(fx.profile->exec(QStringLiteral("UPDATE `sync` SET `action` = 0")));
    // Name and position both change in memory, but editIndex may write only the position. The row
    // must then read "7Stored": the new 7 joined to the old name.
    account->setName(QStringLiteral("Not stored"));
    account->setIndexNumber(7);

    QVERIFY(fx.balances->editIndex(account));

    QCOMPARE(fx.profile->firstText(QStringLiteral("SELECT `indexNumber` || `name` FROM `balance` "
                                                  "WHERE `primaryKey` = '%1'")
                                       .arg(account->primaryKey())),
             QStringLiteral("7Stored"));
    QCOMPARE(
        fx.profile->firstText(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'")
                                  .arg(account->primaryKey())),
        QStringLiteral("2"));
}

void TestBalanceLogic::kindListsLinksAndReconciliationAnswerPerAccount_data()
{
    // `function` picks the branch of the test, and `account` is the key it works on, empty for the
    // plain lists. An added " refused" asks for a trigger that blocks the write. `expected` is
    // compared with the answer item by item.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("expected");

    // LIAB-B has position 0 and LIAB-A position 1, so the order is the reverse of the one in which
    // they are inserted. The deleted LIAB-C and LIAB-D must not appear.
    QTest::newRow("live other liabilities by position") << "arrayLiabilities"
                                                        << "" << QStringList{"LIAB-B", "LIAB-A"};
    QTest::newRow("deleted credit cards by position") << "arrayDeletedCashLiabilities"
                                                      << "" << QStringList{"CARD-C", "CARD-B"};
    QTest::newRow("deleted other assets") << "arrayDeletedAssets"
                                          << "" << QStringList{"ASSET-A"};
    QTest::newRow("deleted other liabilities by position") << "arrayDeletedLiabilities"
                                                           << "" << QStringList{"LIAB-D", "LIAB-C"};
    // The links are stored with Wages first, so getting Bonus first shows sorting by name. The
    // link to CAT-ERASED has no category row and must vanish without leaving a gap.
    QTest::newRow("default categories by name, an erased one left out")
        << "loadCategoryLinks"
        << "CARD-A" << QStringList{"income Bonus Wages", "outcome Food"};
    QTest::newRow("no default categories") << "loadCategoryLinks"
                                           << "LIAB-A" << QStringList{"income", "outcome"};
    // Sums name the transactions: 1 an expense and 2 a transfer into the account, both open; 3
    // cleared; 4 open but deleted; 5 open in another account.
    QTest::newRow("open ones of the account, as first or second account, cleared and told once")
        << "offReconcilation"
        << "CARD-A"
        << QStringList{"stored", "open 4 5", "in memory 4 5", "journaled 1 2", "told 1"};
    // LIAB-B has no transactions here. The call still reports success, but it must neither write
    // to the journal nor notify anyone.
    QTest::newRow("nothing open: nothing journaled, nobody told")
        << "offReconcilation"
        << "LIAB-B"
        << QStringList{"stored", "open 1 2 4 5", "in memory 1 2 4 5", "journaled", "told 0"};
    // The trigger blocks only the transfer with sum 2. Sum 1 must stay open as well, whichever of
    // the two is written first.
    QTest::newRow("a refused write clears nothing, in the table or in memory")
        << "offReconcilation"
        << "CARD-A refused"
        << QStringList{"refused", "open 1 2 4 5", "in memory 1 2 4 5", "journaled", "told 0"};
}

void TestBalanceLogic::kindListsLinksAndReconciliationAnswerPerAccount()
{
    QFETCH(QString, function);
    QFETCH(QString, account);
    QFETCH(QStringList, expected);

    BalanceFixture fx;
    QVERIFY(fx.isValid());
    struct Row
    {
        const char* key;
        qint32 kind;
        qint32 index;
        bool deleted;
    };
    // Aggregate order is key, kind, position, deleted. Kinds 1 to 3 each get live and deleted
    // rows, with positions that differ from insertion order wherever a test expects more than one
    // result.
    for (const Row& row :
         {Row{"CARD-A", 1, 0, false}, Row{"CARD-B", 1, 1, true}, Row{"CARD-C", 1, 0, true},
          Row{"ASSET-A", 2, 0, true}, Row{"ASSET-B", 2, 1, false}, Row{"LIAB-A", 3, 1, false},
          Row{"LIAB-B", 3, 0, false}, Row{"LIAB-C", 3, 2, true}, Row{"LIAB-D", 3, 1, true}})
        QVERIFY(
            insertAccountRow(fx, QString::fromLatin1(row.key), row.kind, row.index, row.deleted));
    // Categories with `flowType` 1 go into the income links and the one with 2 into the outcome
    // links. CAT-ERASED appears only as a link, standing for a category whose row no longer
    // exists.
    QVERIFY(fx.profile->exec(QStringLiteral(
        "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) VALUES "
        "('CAT-W', 'Wages', 1, ''), ('CAT-B', 'Bonus', 1, ''), ('CAT-F', 'Food', 2, '');"
        "INSERT INTO `balanceIncomeCategory` VALUES ('CARD-A', 'CAT-W'), ('CARD-A', 'CAT-B'), "
        "('CARD-A', 'CAT-ERASED');"
        "INSERT INTO `balanceOutcomeCategory` VALUES ('CARD-A', 'CAT-F')")));
    // The cast gives null when there is no such object or it is of another type, so callers check
    // the result before using it.
    const auto accountNamed = [&fx](const QString& key) {
        return std::dynamic_pointer_cast<Balance>(fx.balances->getObject(key));
    };
    const auto card = accountNamed(QStringLiteral("CARD-A"));
    const auto liability = accountNamed(QStringLiteral("LIAB-A"));
    const auto wallet = accountNamed(QString::fromLatin1(BalanceLogic::kSeedBalanceKey));
    QVERIFY(card && liability && wallet);

    QList<TransactionLogic::TransactionPtr> made;
    for (int sum = 1; sum <= 5; ++sum) {
        // The sum doubles as the transaction's name in the answers. Sum 2 is a transfer from the
        // wallet, which gets the card as its second account below; sum 5 goes to the liability and
        // the rest to the card.
        const qint32 type = sum == 2 ? TransactionType::Transfer : TransactionType::Expense;
        auto t = fx.addTransaction(type,
                                   sum == 2   ? wallet
                                   : sum == 5 ? liability
                                              : card,
                                   sum, day(2024, 3, sum));
        QVERIFY(t);
        if (sum == 2)
            t->setSecondCashFlow(card);
        // Only sum 3 starts out cleared. The editObject call after this line stores that state
        // together with the second account of the transfer.
        t->setIsCleared(sum == 3);
        QVERIFY(fx.logic->editObject(t, true, SyncPtr(), false, false));
        made.append(t);
    }
    // Index 3 in `made` is the transaction with sum 4. Only its row is flagged as deleted; the
    // object in memory is not told.
    QVERIFY(fx.profile->exec(
        QStringLiteral("UPDATE `transactions` SET `isDeleted` = 1 WHERE `primaryKey` = '%1'")
            .arg(made.at(3)->primaryKey())));
    fx.settle();
    // The setup has written journal records of its own. Setting their actions to 0 means that a 2
    // found later comes from the call under test.
    QVERIFY(fx.profile->exec(QStringLiteral("UPDATE `sync` SET `action` = 0")));
    int told = 0;
    QObject watcher;
    fx.logic->addTarget(&watcher, [&told] { ++told; });

    QStringList answer;
    if (function.startsWith(QLatin1String("array"))) {
        BalanceLogic::BalanceList list;
        if (function == QLatin1String("arrayLiabilities"))
            list = fx.balances->arrayLiabilities();
        else if (function == QLatin1String("arrayDeletedCashLiabilities"))
            list = fx.balances->arrayDeletedCashLiabilities();
        else if (function == QLatin1String("arrayDeletedAssets"))
            list = fx.balances->arrayDeletedAssets();
        else
            list = fx.balances->arrayDeletedLiabilities();
        answer = keysOf(list);
    } else if (function == QLatin1String("loadCategoryLinks")) {
        const auto balance = accountNamed(account);
        QVERIFY(balance);
        // The first sums bring the links too: start from none to see what the call reads.
        balance->setIncomeCategoryArray({});
        balance->setOutcomeCategoryArray({});
        fx.balances->loadCategoryLinks(balance);
        // Names are read without a null check, so the list must hold no empty entry for the erased
        // category.
        const auto names = [](const Balance::CategoryList& categories) {
            QStringList list;
            for (const auto& category : categories)
                list.append(category->name());
            return list;
        };
        // The word in front keeps the two lists apart and gives a result even without links: two
        // categories become "income Bonus Wages", none becomes just "income".
        answer = QStringList{
            (QStringList{QStringLiteral("income")} + names(balance->incomeCategoryArray()))
                .join(u' '),
            (QStringList{QStringLiteral("outcome")} + names(balance->outcomeCategoryArray()))
                .join(u' ')};
    } else {
        // For "CARD-A refused" the suffix turns the trigger on, and section() below cuts the text
        // at the first space to get the key CARD-A back.
        const bool refused = account.endsWith(QLatin1String(" refused"));
        if (refused)
            QVERIFY(fx.profile->exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON `transactions` WHEN "
                               "NEW.`primaryKey` = '%1' BEGIN SELECT RAISE(ABORT, 'no'); END")
                    .arg(made.at(1)->primaryKey())));
        const auto balance = accountNamed(account.section(u' ', 0, 0));
        QVERIFY(balance);
        const bool stored = fx.balances->offReconcilation(balance);
        fx.settle();
        QStringList inMemory;
        // `made` is in order of sum, so this text comes out ascending like the one read from the
        // table. Comparing both catches a change that reached only the rows or only the objects.
        for (const auto& t : std::as_const(made)) {
            if (!t->isCleared())
                inMemory.append(QString::number(qRound(t->sum())));
        }
        // `from` must name the transactions table with the alias t and may go on with a join or a
        // condition. The inner query sorts the sums before group_concat joins them, giving for
        // example "4 5". When nothing matches, the label is left with a trailing space, which the
        // trimmed() calls below remove.
        const auto sums = [&fx](const QString& from) {
            return fx.profile->firstText(
                QStringLiteral("SELECT group_concat(s, ' ') FROM (SELECT CAST(t.`sum` AS "
                               "INTEGER) s FROM %1 ORDER BY s)")
                    .arg(from));
        };
        answer = QStringList{
            stored ? QStringLiteral("stored") : QStringLiteral("refused"),
            QStringLiteral("open %1")
                .arg(sums(QStringLiteral("`transactions` t WHERE t.`isCleared` = 0")))
                .trimmed(),
            QStringLiteral("in memory %1").arg(inMemory.join(u' ')).trimmed(),
            QStringLiteral("journaled %1")
                .arg(sums(QStringLiteral("`transactions` t JOIN `sync` y ON y.`itemId` = "
                                         "t.`primaryKey` WHERE y.`action` = 2")))
                .trimmed(),
            QStringLiteral("told %1").arg(told)};
    }
    QCOMPARE(answer, expected);
}

// This macro runs the tests under a QCoreApplication, so an event loop is available without a
// display. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestBalanceLogic)
#include "tst_balancelogic.moc"
