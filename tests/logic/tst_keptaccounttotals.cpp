/*
 * Holds the account totals that the balance logic keeps current while transactions change against
 * totals added up anew from the stored rows. The tests fill a profile through the logics, then ask
 * the grouped sums for their snapshot without leave to add up, so a stale total shows as a missing
 * or differing snapshot. The comparison is in cents, because adding and subtracting doubles leaves
 * tiny remainders. Two tests also close and reopen the profile: the kept totals must come back
 * after a clean close, and must be added up again when another connection changed the file in
 * between.
 */
#include "BalanceTestFixture.h"
#include "logic/BalanceLogic.h"
#include "logic/GroupedAccountSums.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QObject>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <tuple>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = TransactionLogic::TransactionPtr;
using T = TransactionType::Identifier;

// Every group of a snapshot in cents, so two snapshots compare as the user would see them.
using GroupKey = std::tuple<int, QString, QString, bool, bool>;
using Cents = std::tuple<qint64, qint64, qint64, qint64>;

// Flattens a snapshot into one map whose key holds the column, account, type and both flags. The
// account column is part of the key, so a sum booked on the wrong side of a transfer does not
// cancel out against the right one.
std::map<GroupKey, Cents> inCents(const GroupedAccountSums::Snapshot& snapshot)
{
    // Groups with the same key are added as doubles first and rounded once afterwards. Rounding
    // each part would lose fractions: two parts of 0.004 would give 0 cents instead of 1.
    std::map<GroupKey, GroupedAccountSums::Totals> totals;
    for (int column = 0; column < GroupedAccountSums::ColumnCount; ++column) {
        for (auto it = snapshot.byAccount[column].cbegin(); it != snapshot.byAccount[column].cend();
             ++it) {
            for (const GroupedAccountSums::Group& group : it.value()) {
                GroupedAccountSums::Totals& sum = totals[GroupKey(
                    column, it.key(), group.typeKey, group.balanceChange, group.cleared)];
                sum.sum += group.totals.sum;
                sum.secondSum += group.totals.secondSum;
                sum.principal += group.totals.principal;
                sum.extraPayment += group.totals.extraPayment;
            }
        }
    }
    std::map<GroupKey, Cents> groups;
    for (const auto& [key, sum] : totals) {
        // Rounding hides binary remainders: 0.1 + 0.2 is slightly more than 0.3, yet both become
        // 30 cents.
        const Cents cents(qRound64(sum.sum * 100), qRound64(sum.secondSum * 100),
                          qRound64(sum.principal * 100), qRound64(sum.extraPayment * 100));
        // A group whose rows all went is as good as none.
        if (cents != Cents())
            groups[key] = cents;
    }
    return groups;
}

// Runs SQL on a connection of its own, past the provider and its logics, so nothing in the program
// hears of the change. Returns false when the file does not open or a statement fails.
bool executeOutside(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    // Without the create flag a wrong path fails here instead of leaving a new empty database
    // behind.
    const bool done = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite can hand out a handle even when opening fails, so it is closed on both paths; closing
    // null does nothing.
    sqlite3_close(db);
    return done;
}

} // namespace

class KeptAccountTotals : public QObject
{
    Q_OBJECT

private slots:
    void randomSavesEditsAndDeletesKeepTheTotalsOfAFullRecount();
    void rolledBackSaveLeavesTheTotalsAsTheyWere();
    void cleanCloseBringsTheTotalsBackWithoutAddingUp();
    void outsideEditHasTheTotalsAddedUpAgain_data();
    void outsideEditHasTheTotalsAddedUpAgain();

private:
    // The accounts a random transaction can touch. Cash and card accounts pay, the loan takes
    // borrowings and repayments, and the house takes asset purchases and sales.
    struct Accounts
    {
        QList<BalancePtr> cash;
        BalancePtr card;
        // Also stands in as the target when a transfer would otherwise go back to its own account.
        BalancePtr loan;
        BalancePtr house;
    };
    static Accounts addAccounts(test::BalanceFixture& f);
    static TransactionPtr randomTransaction(test::BalanceFixture& f, const Accounts& accounts,
                                            QRandomGenerator& random);
    static void compareWithRecount(test::BalanceFixture& f);
};

KeptAccountTotals::Accounts KeptAccountTotals::addAccounts(test::BalanceFixture& f)
{
    Accounts accounts;
    accounts.cash = {f.addAccount(Balance::kCash, QStringLiteral("Checking"), true),
                     f.addAccount(Balance::kCash, QStringLiteral("Savings"))};
    accounts.card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"), true);
    accounts.loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    accounts.house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    return accounts;
}

// Builds a transaction without storing it; the caller saves it or copies its values. The draws
// happen in a fixed order from the caller's generator, so a seed repeats the same run, and an
// added draw changes everything after it. The sum runs from 0.01 to 1000.00 and is therefore never
// zero.
TransactionPtr KeptAccountTotals::randomTransaction(test::BalanceFixture& f,
                                                    const Accounts& accounts,
                                                    QRandomGenerator& random)
{
    static const qint32 kTypes[] = {T::Income,    T::Expense,       T::Transfer,
                                    T::Borrowing, T::Repayment,     T::AssetPurchase,
                                    T::AssetSale, T::OpeningBalance};
    static const qint32 kClasses[] = {Transaction::Registered, Transaction::Imported,
                                      Transaction::Planned};
    // Three payers: both cash accounts and the card.
    const QList<BalancePtr> payers = accounts.cash + QList<BalancePtr>{accounts.card};
    const qint32 type = kTypes[random.bounded(int(std::size(kTypes)))];
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(type));
    t->setTransactionClassType(kClasses[random.bounded(int(std::size(kClasses)))]);
    t->setCashFlow(payers.at(random.bounded(int(payers.size()))));
    // Amounts with cents that do not add up exactly in binary.
    t->setSum(random.bounded(100000) / 100.0 + 0.01);
    t->setIsCleared(random.bounded(2) == 1);
    // True in two cases of three, so both values of the flag occur but the common one dominates.
    t->setIsBalanceChange(random.bounded(3) != 0);
    // Days stop at 28 so that each month has the drawn date.
    t->setDate(day(2024, 1 + random.bounded(12), 1 + random.bounded(28)));
    t->setPeriodicity(nullptr);
    if (type == T::Transfer) {
        BalancePtr to = payers.at(random.bounded(int(payers.size())));
        // A transfer needs two different accounts. Drawing the payer again, for example Savings to
        // Savings, sends the money to the loan instead.
        t->setSecondCashFlow(to == t->cashFlow() ? accounts.loan : to);
        // The two sides differ, so a total that took the wrong side would not match. The product
        // can have fractions of a cent: 10.01 becomes 11.011.
        t->setSecondSum(t->sum() * 1.1);
    } else if (type == T::Borrowing || type == T::Repayment) {
        t->setLiabilities(accounts.loan);
        // The upper bound is exclusive: principal goes from 0 to 49.99 and the extra payment from
        // 0 to 2.99, both drawn independently of the sum.
        t->setPrincipal(random.bounded(5000) / 100.0);
        t->setExtraPayment(random.bounded(300) / 100.0);
    } else if (type == T::AssetPurchase || type == T::AssetSale) {
        t->setAssets(accounts.house);
    }
    return t;
}

// Compares the kept snapshot with one added up from the rows of the same store. A failed check
// here returns from this helper alone; QtTest records the failure, but the calling test runs on.
void KeptAccountTotals::compareWithRecount(test::BalanceFixture& f)
{
    BaseProvider& store = f.profile->provider();
    // Kept current all along: nothing added them up again on the way.
    const auto kept = f.balances->groupedSums().currentForAll(store, false);
    const auto recount = GroupedAccountSums::addUpRows(store);
    // Both results are dereferenced below, so a missing snapshot has to stop the helper first.
    QVERIFY(kept);
    QVERIFY(recount);
    // Two empty maps would compare equal and prove nothing.
    QVERIFY(!inCents(*recount).empty());
    QCOMPARE(inCents(*kept), inCents(*recount));
}

void KeptAccountTotals::randomSavesEditsAndDeletesKeepTheTotalsOfAFullRecount()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const Accounts accounts = addAccounts(f);
    // Prepares the totals while no transaction exists yet. From here on they can stay right only
    // if each save, edit and delete below adjusts them.
    QVERIFY(f.balances->groupedSums().currentForAll(f.profile->provider(), true));

    // The fixed seed makes a failing run repeatable.
    QRandomGenerator random(91);
    QList<TransactionPtr> stored;
    // Saves in batches, each batch one transaction as an import or a registration makes them,
    // so the test does not wait for a thousand syncs of the disk.
    for (int batch = 0; batch < 20; ++batch) {
        QVERIFY(f.profile->provider().beginTransaction());
        for (int step = 0; step < 50; ++step) {
            // Below 20 stored rows the step is an add, so edits and deletes have something to
            // pick. After that 0 to 4 adds, 5 to 7 edits and 8 or 9 deletes, which makes half,
            // three tenths and two tenths of the steps.
            const int action = stored.size() < 20 ? 0 : random.bounded(10);
            if (action < 5) {
                TransactionPtr t = randomTransaction(f, accounts, random);
                QVERIFY(f.logic->addObject(t, true, SyncPtr(), false, false));
                stored.append(t);
            } else if (action < 8) {
                // An edit moves the row between accounts, types, flags and amounts.
                TransactionPtr t = stored.at(random.bounded(int(stored.size())));
                // This one is never stored; it only lends its values. Links it lacks are copied as
                // null, so a transfer turned into an expense also loses its second account. The
                // date stays as first drawn.
                TransactionPtr other = randomTransaction(f, accounts, random);
                t->setTransactionType(other->transactionType());
                t->setTransactionClassType(other->transactionClassType());
                t->setCashFlow(other->cashFlow());
                t->setSecondCashFlow(other->secondCashFlow());
                t->setLiabilities(other->liabilities());
                t->setAssets(other->assets());
                t->setSum(other->sum());
                t->setSecondSum(other->secondSum());
                t->setPrincipal(other->principal());
                t->setExtraPayment(other->extraPayment());
                t->setIsCleared(other->isCleared());
                t->setIsBalanceChange(other->isBalanceChange());
                QVERIFY(f.logic->editObject(t, true, SyncPtr(), false, false));
            } else {
                // Taking it out of the list keeps a deleted transaction from being picked again.
                TransactionPtr t = stored.takeAt(random.bounded(int(stored.size())));
                QVERIFY(f.logic->deleteObject(t, true, SyncPtr(), false, false));
            }
        }
        QVERIFY(f.profile->provider().commitTransaction());
    }
    f.settle();
    compareWithRecount(f);
}

void KeptAccountTotals::rolledBackSaveLeavesTheTotalsAsTheyWere()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const Accounts accounts = addAccounts(f);
    QRandomGenerator random(7);
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.logic->addObject(randomTransaction(f, accounts, random), true, SyncPtr(), false,
                                   false));
    // The totals are current before the transaction begins, so the rollback has something to
    // return to.
    QVERIFY(f.balances->groupedSums().currentForAll(f.profile->provider(), true));

    QVERIFY(f.profile->provider().beginTransaction());
    // The totals may take in this amount while the transaction is open. After the rollback the row
    // is gone, and a kept total that still held the 12345.67 would differ from the recount.
    QVERIFY(f.addTransaction(T::Income, accounts.cash.first(), 12345.67, day(2024, 3, 1)));
    f.profile->provider().rollbackTransaction();
    f.settle();
    compareWithRecount(f);
}

void KeptAccountTotals::cleanCloseBringsTheTotalsBackWithoutAddingUp()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const Accounts accounts = addAccounts(f);
    QVERIFY(f.addTransaction(T::Income, accounts.cash.first(), 1000.10, day(2024, 3, 1)));
    QVERIFY(f.addTransaction(T::Expense, accounts.cash.first(), 250.25, day(2024, 3, 2)));
    f.settle();
    // Read before closing, as the reference for the balance after reopening.
    const double before = f.balances->getSumForObject(accounts.cash.first(), false);
    QVERIFY(f.balances->groupedSums().currentForAll(f.profile->provider(), true));

    f.settle();
    QVERIFY(f.profile->reopen());
    auto* balances = f.profile->provider().logicFor<BalanceLogic, Balance>();
    QVERIFY(balances != nullptr);
    QVERIFY(!f.profile->provider().openCheckedInFull());
    // Adding up is allowed in this call, so that the next check can show it was not needed.
    QVERIFY(balances->groupedSums().currentForAll(f.profile->provider(), true));
    QVERIFY(!balances->groupedSums().lastPreparedByAddingUp());
    // The fixture still points at the logics of the provider that was closed. The comparison below
    // goes through these pointers, so they are replaced first.
    f.balances = balances;
    f.logic = f.profile->provider().logicFor<TransactionLogic, Transaction>();
    compareWithRecount(f);
    // The account is fetched again by its key, since the object in hand came from the logics of
    // the earlier provider.
    const BalancePtr cash = std::dynamic_pointer_cast<Balance>(
        balances->getObject(accounts.cash.first()->primaryKey()));
    QVERIFY(cash);
    QCOMPARE(balances->getSumForObject(cash, false), before);
}

// Each row changes the file behind the program's back and names the effect on the balance of the
// first cash account. All of them find their target by the sum 1000.1, which the test stores for
// its income.
void KeptAccountTotals::outsideEditHasTheTotalsAddedUpAgain_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<double>("change");
    // Copies type, account and date from the income row, so the new 500 counts as a further income
    // of the same account.
    QTest::newRow("row inserted")
        << QByteArrayLiteral(
               "INSERT INTO `transactions` (`primaryKey`, `transactionTypePrimaryKey`, "
               "`transactionClassType`, `cashFlowPrimaryKey`, `sum`, `date`, `isDeleted`) SELECT "
               "'OUTSIDE-1', `transactionTypePrimaryKey`, 0, `cashFlowPrimaryKey`, 500, `date`, 0 "
               "FROM "
               "`transactions` WHERE `sum` = 1000.1")
        << 500.0;
    // 1100.1 in place of 1000.1 raises the balance by 100.
    QTest::newRow("amount changed")
        << QByteArrayLiteral("UPDATE `transactions` SET `sum` = 1100.1 WHERE `sum` = 1000.1")
        << 100.0;
    QTest::newRow("row removed") << QByteArrayLiteral(
                                        "DELETE FROM `transactions` WHERE `sum` = 1000.1")
                                 << -1000.1;
}

void KeptAccountTotals::outsideEditHasTheTotalsAddedUpAgain()
{
    QFETCH(QByteArray, sql);
    QFETCH(double, change);
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const Accounts accounts = addAccounts(f);
    QVERIFY(f.addTransaction(T::Income, accounts.cash.first(), 1000.10, day(2024, 3, 1)));
    QVERIFY(f.addTransaction(T::Expense, accounts.cash.first(), 250.25, day(2024, 3, 2)));
    f.settle();
    const double before = f.balances->getSumForObject(accounts.cash.first(), false);
    QVERIFY(f.balances->groupedSums().currentForAll(f.profile->provider(), true));

    f.settle();
    // Has to be read while the provider is still there to answer.
    const QString path = f.profile->provider().databasePath();
    // The provider is taken out of the profile so that it can be dropped here, before the file is
    // edited from outside.
    std::shared_ptr<DatabaseProvider> closing = f.profile->takeProvider();
    // Both pointers refer to logics of the provider about to go, so nothing may reach them until
    // the profile is open again.
    f.balances = nullptr;
    f.logic = nullptr;
    closing.reset();
    QVERIFY(executeOutside(path, sql));
    QVERIFY(f.profile->reopen());

    auto* balances = f.profile->provider().logicFor<BalanceLogic, Balance>();
    QVERIFY(balances != nullptr);
    f.balances = balances;
    // The opposite of the clean close: the changed file gets the full check on opening, and the
    // totals stored with it are not taken over.
    QVERIFY(f.profile->provider().openCheckedInFull());
    QVERIFY(balances->groupedSums().currentForAll(f.profile->provider(), true));
    QVERIFY(balances->groupedSums().lastPreparedByAddingUp());
    compareWithRecount(f);
    const BalancePtr cash = std::dynamic_pointer_cast<Balance>(
        balances->getObject(accounts.cash.first()->primaryKey()));
    QVERIFY(cash);
    // Compared in whole cents because before plus change is a sum of doubles and need not equal
    // the stored result bit for bit.
    QCOMPARE(qRound64(balances->getSumForObject(cash, false) * 100),
             qRound64((before + change) * 100));
}

// The test class is declared in a source file, so its moc output has to be included here, after
// the declaration. The tests need no window system.
QTEST_GUILESS_MAIN(KeptAccountTotals)
#include "tst_keptaccounttotals.moc"
