/*
 * Checks what registering a transaction does to the running sums of the accounts it touches, and
 * that unregistering puts them back. The database tests start a fixture, open accounts with a
 * known starting sum, build a transaction from a short entry and pass it to the transaction logic.
 * They then compare the in-memory sums and, where an account is retired, the stored deleted flag
 * too. Other cases cover a failing database write, a rollback by the caller and two threads
 * working on one account. The last test checks only the signed change a transaction means for one
 * account, without registering anything.
 */
#include "BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QObject>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = TransactionLogic::TransactionPtr;
using T = TransactionType::Identifier;

// The fields a test may vary, with defaults for the rest. Tests fill it with designated
// initialisers, which C++ accepts only in declaration order, so moving a field here can stop the
// calls below from compiling.
struct Entry
{
    qint32 type = T::Expense;
    BalancePtr cashFlow{};
    double sum = 0;
    BalancePtr second{};
    double secondSum = 0;
    BalancePtr assets{};
    BalancePtr liabilities{};
    double principal = 0;
    double extraPayment = 0;
    bool cleared = false;
    // Later than the opening balances, which are dated 1 January 2023.
    QDateTime date = day(2023, 3, 1);
};

// Builds the transaction in memory only and writes no row. Tests that need it in the database go
// through stored() instead.
TransactionPtr transactionOf(test::BalanceFixture& f, const Entry& e)
{
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(e.type));
    t->setTransactionClassType(Transaction::Registered);
    t->setCashFlow(e.cashFlow);
    t->setSecondCashFlow(e.second);
    t->setAssets(e.assets);
    t->setLiabilities(e.liabilities);
    t->setSum(e.sum);
    t->setSecondSum(e.secondSum);
    t->setPrincipal(e.principal);
    t->setExtraPayment(e.extraPayment);
    t->setIsCleared(e.cleared);
    t->setDate(e.date);
    t->setPeriodicity(nullptr);
    return t;
}

// Gives back null when the transaction could not be added, so callers check the pointer before
// they register it.
TransactionPtr stored(test::BalanceFixture& f, const Entry& e)
{
    auto t = transactionOf(f, e);
    return f.logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
}

// An account of the kind whose computed sums start at `start` (a cleared opening balance).
BalancePtr accountWith(test::BalanceFixture& f, qint32 kind, double start, bool reconcile = false)
{
    // The name is made from the kind alone, so two accounts of one kind in the same fixture would
    // share a name.
    auto account = f.addAccount(kind, QStringLiteral("Account %1").arg(kind), reconcile);
    // A cleared opening balance makes both sums begin at the same figure: with a start of 100, sum
    // and cleared sum are both 100, even for an account that does not reconcile.
    if (!account || !stored(f, {.type = T::OpeningBalance,
                                .cashFlow = account,
                                .sum = start,
                                .cleared = true,
                                .date = day(2023, 1, 1)}))
        return nullptr;
    // The sums are wanted from the stored opening balance, so the reload has to follow the insert.
    // Settling comes before the account is handed out, so the test starts from finished work.
    f.balances->reloadObject(account);
    f.settle();
    return account;
}

// Reads the flag from the table and not from the object, so a test notices when memory and
// database disagree. The result is text, "1" or "0".
QString storedDeletedFlag(test::BalanceFixture& f, const BalancePtr& account)
{
    return f.profile->firstText(
        QStringLiteral("SELECT `isDeleted` FROM `balance` WHERE `primaryKey` = '%1'")
            .arg(account->primaryKey()));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row with a fresh fixture.
class TransactionRegister : public QObject
{
    Q_OBJECT

private slots:
    void registerMovesSumsAndUnregisterRestores_data();
    void registerMovesSumsAndUnregisterRestores();
    void repaymentRetiresOnlyAPaidOffLiability_data();
    void repaymentRetiresOnlyAPaidOffLiability();
    void sellingAnAssetRetiresItWhateverTheSaleBrought();
    void failedAccountEditMovesNothing();
    void movesAreTakenBackWhenTheCallersTransactionRollsBack();
    void twoThreadsRegisteringOnOneAccountLoseNoMove();
    void changeCashFlowSignsByType_data();
    void changeCashFlowSignsByType();
};

// The four move columns are changes from the starting 100, not final sums: a firstMove of -20
// means the account must end at 80.
void TransactionRegister::registerMovesSumsAndUnregisterRestores_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("firstKind");
    QTest::addColumn<int>("targetKind"); // -1: no target
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("secondSum");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("reconcile");
    QTest::addColumn<double>("firstMove");
    QTest::addColumn<double>("firstClearedMove");
    QTest::addColumn<double>("targetMove");
    QTest::addColumn<double>("targetClearedMove");

    // Qt Test wants each value to have exactly the type of its column, hence the int copies here,
    // the int() casts and 20.0 instead of 20 in the rows.
    const int cash = Balance::kCash;
    const int card = Balance::kCreditCard;
    const int asset = Balance::kOtherAsset;
    const int debt = Balance::kOtherLiability;
    QTest::newRow("expense from cash") << int(T::Expense) << cash << -1 << 20.0 << 0.0 << false
                                       << false << -20.0 << 0.0 << 0.0 << 0.0;
    // A card's sum is what is owed, so spending 20 raises it from 100 to 120, while the income row
    // below lowers it to 80.
    QTest::newRow("expense on a card") << int(T::Expense) << card << -1 << 20.0 << 0.0 << false
                                       << false << 20.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("income to cash") << int(T::Income) << cash << -1 << 20.0 << 0.0 << false << false
                                    << 20.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("income to a card") << int(T::Income) << card << -1 << 20.0 << 0.0 << false
                                      << false << -20.0 << 0.0 << 0.0 << 0.0;
    // Both sides fall: cash goes from 100 to 50 because money leaves it, and the card from 100 to
    // 50 because debt is paid.
    QTest::newRow("transfer cash to card") << int(T::Transfer) << cash << card << 50.0 << 50.0
                                           << false << false << -50.0 << 0.0 << -50.0 << 0.0;
    // The two sides use different amounts. The source moves by sum, so the debt grows by 30, and
    // the target moves by secondSum, so cash gains 40.
    QTest::newRow("transfer liability to cash") << int(T::Transfer) << debt << cash << 30.0 << 40.0
                                                << false << false << 30.0 << 0.0 << 40.0 << 0.0;
    QTest::newRow("transfer cash to asset") << int(T::Transfer) << cash << asset << 40.0 << 45.0
                                            << false << false << -40.0 << 0.0 << 45.0 << 0.0;
    // Opening balances and adjustments add the sum as given, with no change of sign for accounts
    // that hold debt.
    QTest::newRow("opening balance of a liability")
        << int(T::OpeningBalance) << debt << -1 << 20.0 << 0.0 << false << false << 20.0 << 0.0
        << 0.0 << 0.0;
    QTest::newRow("adjustment of a card") << int(T::BalanceAdjustment) << card << -1 << 20.0 << 0.0
                                          << false << false << 20.0 << 0.0 << 0.0 << 0.0;
    // The cleared sum moves only when the transaction is cleared and the account reconciles. This
    // row meets both conditions; the next two each drop one, and only the plain sum moves.
    QTest::newRow("cleared expense, account reconciles")
        << int(T::Expense) << cash << -1 << 20.0 << 0.0 << true << true << -20.0 << -20.0 << 0.0
        << 0.0;
    QTest::newRow("cleared expense, no reconciliation")
        << int(T::Expense) << cash << -1 << 20.0 << 0.0 << true << false << -20.0 << 0.0 << 0.0
        << 0.0;
    QTest::newRow("uncleared expense, account reconciles")
        << int(T::Expense) << cash << -1 << 20.0 << 0.0 << false << true << -20.0 << 0.0 << 0.0
        << 0.0;
    QTest::newRow("cleared transfer, both reconcile")
        << int(T::Transfer) << cash << card << 50.0 << 50.0 << true << true << -50.0 << -50.0
        << -50.0 << -50.0;
}

void TransactionRegister::registerMovesSumsAndUnregisterRestores()
{
    QFETCH(int, type);
    QFETCH(int, firstKind);
    QFETCH(int, targetKind);
    QFETCH(double, sum);
    QFETCH(double, secondSum);
    QFETCH(bool, cleared);
    QFETCH(bool, reconcile);
    QFETCH(double, firstMove);
    QFETCH(double, firstClearedMove);
    QFETCH(double, targetMove);
    QFETCH(double, targetClearedMove);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr first = accountWith(f, firstKind, 100, reconcile);
    QVERIFY(first);
    // Stays null for rows with -1, and the target checks below are then skipped.
    const BalancePtr target =
        targetKind >= 0 ? accountWith(f, targetKind, 100, reconcile) : nullptr;
    QCOMPARE(first->sum(), 100.0);
    QCOMPARE(first->clearedSum(), 100.0);

    const auto t = transactionOf(f, {.type = type,
                                     .cashFlow = first,
                                     .sum = sum,
                                     .second = target,
                                     .secondSum = secondSum,
                                     .cleared = cleared});
    QVERIFY(f.logic->registerTransaction(t, false));
    QCOMPARE(first->sum(), 100 + firstMove);
    QCOMPARE(first->clearedSum(), 100 + firstClearedMove);
    if (target) {
        QCOMPARE(target->sum(), 100 + targetMove);
        QCOMPARE(target->clearedSum(), 100 + targetClearedMove);
    }

    // The same transaction object is taken back, and each sum must return to its start, whichever
    // sign the type gave it.
    QVERIFY(f.logic->unregisterTransaction(t, false));
    QCOMPARE(first->sum(), 100.0);
    QCOMPARE(first->clearedSum(), 100.0);
    if (target) {
        QCOMPARE(target->sum(), 100.0);
        QCOMPARE(target->clearedSum(), 100.0);
    }
}

// The debt starts at 100, so 90 principal plus 10 extra brings it to 0, which shows that both
// parts count towards paying it off.
void TransactionRegister::repaymentRetiresOnlyAPaidOffLiability_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("principal");
    QTest::addColumn<double>("extraPayment");
    QTest::addColumn<bool>("retired");

    QTest::newRow("liability paid to exactly 0")
        << int(Balance::kOtherLiability) << 90.0 << 10.0 << true;
    QTest::newRow("liability paid in part")
        << int(Balance::kOtherLiability) << 60.0 << 0.0 << false;
    // This reaches 0 just like the first row but must stay live: the kind of account decides as
    // well as the sum.
    QTest::newRow("card paid to 0") << int(Balance::kCreditCard) << 90.0 << 10.0 << false;
}

void TransactionRegister::repaymentRetiresOnlyAPaidOffLiability()
{
    QFETCH(int, kind);
    QFETCH(double, principal);
    QFETCH(double, extraPayment);
    QFETCH(bool, retired);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = accountWith(f, Balance::kCash, 200);
    const BalancePtr debt = accountWith(f, kind, 100);
    QVERIFY(cash && debt);
    QCOMPARE(debt->sum(), 100.0);

    // Cash pays the same total that comes off the debt. For the part payment, 60 leaves cash at
    // 140 and the debt at 40.
    const double paid = principal + extraPayment;
    const auto repayment = stored(f, {.type = T::Repayment,
                                      .cashFlow = cash,
                                      .sum = paid,
                                      .liabilities = debt,
                                      .principal = principal,
                                      .extraPayment = extraPayment});
    QVERIFY(repayment);
    QVERIFY(f.logic->registerTransaction(repayment, false));
    QCOMPARE(cash->sum(), 200 - paid);
    QCOMPARE(debt->sum(), 100 - paid);
    // The object and its row are checked separately, because retiring has to reach both.
    QCOMPARE(debt->isDeleted(), retired);
    QCOMPARE(storedDeletedFlag(f, debt), retired ? QStringLiteral("1") : QStringLiteral("0"));

    // Taking the repayment back must also revive a retired debt, in memory and in the table,
    // besides restoring the sums.
    QVERIFY(f.logic->unregisterTransaction(repayment, false));
    QCOMPARE(cash->sum(), 200.0);
    QCOMPARE(debt->sum(), 100.0);
    QVERIFY(!debt->isDeleted());
    QCOMPARE(storedDeletedFlag(f, debt), QStringLiteral("0"));
}

// The asset is worth 500 but sells for 100. Cash gains only the 100, while the asset loses its
// whole value and is retired.
void TransactionRegister::sellingAnAssetRetiresItWhateverTheSaleBrought()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = accountWith(f, Balance::kCash, 0);
    const BalancePtr asset = accountWith(f, Balance::kOtherAsset, 500);
    QVERIFY(cash && asset);

    const auto sale =
        stored(f, {.type = T::AssetSale, .cashFlow = cash, .sum = 100, .assets = asset});
    QVERIFY(sale);
    QVERIFY(f.logic->registerTransaction(sale, false));
    QCOMPARE(cash->sum(), 100.0);
    QVERIFY(asset->isDeleted());
    // QCOMPARE allows a relative tolerance for doubles, which shrinks to nothing when one side is
    // 0, so the sum must be exactly 0 here.
    QCOMPARE(asset->sum(), 0.0);
    QCOMPARE(storedDeletedFlag(f, asset), QStringLiteral("1"));

    // Taking the sale back gives the asset its value before the sale, not that value plus what
    // the sale brought.
    QVERIFY(f.logic->unregisterTransaction(sale, false));
    QCOMPARE(cash->sum(), 0.0);
    QCOMPARE(asset->sum(), 500.0);
    QVERIFY(!asset->isDeleted());
    QCOMPARE(storedDeletedFlag(f, asset), QStringLiteral("0"));
}

void TransactionRegister::failedAccountEditMovesNothing()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = accountWith(f, Balance::kCash, 200);
    const BalancePtr debt = accountWith(f, Balance::kOtherLiability, 100);
    QVERIFY(cash && debt);
    // Pays the debt down to 0, the case that retires it and so has to write its row.
    const auto repayment = stored(f, {.type = T::Repayment,
                                      .cashFlow = cash,
                                      .sum = 100,
                                      .liabilities = debt,
                                      .principal = 100});
    QVERIFY(repayment);
    // Makes every later update of an account row fail. It is created after the accounts and the
    // repayment, so the setup itself is not affected.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    // The failure must be reported and must leave nothing half done: neither the cash nor the debt
    // may keep a move, and the debt must not look retired.
    QVERIFY(!f.logic->registerTransaction(repayment, false));
    QCOMPARE(cash->sum(), 200.0);
    QCOMPARE(debt->sum(), 100.0);
    QVERIFY(!debt->isDeleted());
    QCOMPARE(storedDeletedFlag(f, debt), QStringLiteral("0"));
    // Settle first, then read the alerts. Comparing the whole list demands exactly one message, so
    // a missing or a repeated alert fails the test.
    f.settle();
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

// The transfer is cleared and both accounts reconcile, so all four sums move and all four have to
// come back.
void TransactionRegister::movesAreTakenBackWhenTheCallersTransactionRollsBack()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = accountWith(f, Balance::kCash, 100, true);
    const BalancePtr card = accountWith(f, Balance::kCreditCard, 100, true);
    QVERIFY(cash && card);
    const auto transfer = transactionOf(f, {.type = T::Transfer,
                                            .cashFlow = cash,
                                            .sum = 50,
                                            .second = card,
                                            .secondSum = 50,
                                            .cleared = true});

    BaseProvider& store = f.profile->provider();
    // The test opens the outer transaction itself, so the registration runs inside it and its
    // success is not yet final.
    QVERIFY(store.beginTransaction());
    QVERIFY(f.logic->registerTransaction(transfer, false));
    // The moves show in memory before any commit.
    QCOMPARE(cash->sum(), 50.0);
    QCOMPARE(card->clearedSum(), 50.0);
    // No unregister call follows: the rollback alone has to undo the sums held in memory.
    store.rollbackTransaction();
    QCOMPARE(cash->sum(), 100.0);
    QCOMPARE(cash->clearedSum(), 100.0);
    QCOMPARE(card->sum(), 100.0);
    QCOMPARE(card->clearedSum(), 100.0);
}

void TransactionRegister::twoThreadsRegisteringOnOneAccountLoseNoMove()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = accountWith(f, Balance::kCash, 100);
    QVERIFY(cash);
    // One transaction object is shared by both threads and registered again and again, each time
    // taking 1 from the account.
    const auto expense = transactionOf(f, {.type = T::Expense, .cashFlow = cash, .sum = 1});

    // Failures are counted because a QVERIFY in the lambda would only return from the lambda, and
    // Qt Test's checks belong on the test's own thread.
    std::atomic<int> failed{0};
    const auto registerMany = [&] {
        for (int i = 0; i < 500; ++i) {
            if (!f.logic->registerTransaction(expense, false, false))
                ++failed;
        }
    };
    std::thread one(registerMany);
    std::thread two(registerMany);
    // Both threads must have ended before the sum is read, or the comparison could run in the
    // middle of a move.
    one.join();
    two.join();
    QCOMPARE(failed.load(), 0);
    // Two threads with 500 expenses of 1 each take 1000 from 100, giving -900. A lost update would
    // leave the sum higher.
    QCOMPARE(cash->sum(), -900.0);
}

// Every row uses a sum of 20 and a secondSum of 30, so the size of the expected change shows which
// amount was used and its sign shows the direction.
void TransactionRegister::changeCashFlowSignsByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("firstKind");
    QTest::addColumn<int>("targetKind"); // -1: no target
    QTest::addColumn<bool>("seenFromTarget");
    QTest::addColumn<double>("change");

    const int cash = Balance::kCash;
    const int card = Balance::kCreditCard;
    const int debt = Balance::kOtherLiability;
    QTest::newRow("expense from cash") << int(T::Expense) << cash << -1 << false << -20.0;
    QTest::newRow("expense on a card") << int(T::Expense) << card << -1 << false << 20.0;
    QTest::newRow("income to a card") << int(T::Income) << card << -1 << false << -20.0;
    QTest::newRow("asset sale to cash") << int(T::AssetSale) << cash << -1 << false << 20.0;
    QTest::newRow("repayment from a card") << int(T::Repayment) << card << -1 << false << 20.0;
    QTest::newRow("transfer seen from the cash source")
        << int(T::Transfer) << cash << card << false << -20.0;
    // The same transfer as in the row above, but seen from the card: it takes secondSum, and as a
    // payment lowers what is owed, the change is -30.
    QTest::newRow("transfer seen from the card target")
        << int(T::Transfer) << cash << card << true << -30.0;
    QTest::newRow("transfer seen from the liability source")
        << int(T::Transfer) << debt << cash << false << 20.0;
    QTest::newRow("adjustment of a card")
        << int(T::BalanceAdjustment) << card << -1 << false << 20.0;
}

void TransactionRegister::changeCashFlowSignsByType()
{
    QFETCH(int, type);
    QFETCH(int, firstKind);
    QFETCH(int, targetKind);
    QFETCH(bool, seenFromTarget);
    QFETCH(double, change);

    test::BalanceFixture f;
    QVERIFY(f.isValid());
    // Bare accounts with only a kind set are enough, as nothing is stored or registered; the
    // fixture just supplies the transaction type.
    auto first = std::make_shared<Balance>();
    first->setBalanceType(firstKind);
    BalancePtr target;
    if (targetKind >= 0) {
        target = std::make_shared<Balance>();
        target->setBalanceType(targetKind);
    }
    const auto t = transactionOf(
        f, {.type = type, .cashFlow = first, .sum = 20, .second = target, .secondSum = 30});
    // The viewpoint is given by passing one of the account pointers the transaction itself holds,
    // the source or the target.
    QCOMPARE(TransactionLogic::changeCashFlow(seenFromTarget ? target : first, t), change);
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TransactionRegister)
#include "tst_transactionregister.moc"
