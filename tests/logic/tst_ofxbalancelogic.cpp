/*
 * Checks what happens when the balance a bank reported differs from the account's own sum: finding
 * the report, booking the difference as an adjustment, or ignoring it. A test builds its own
 * BankFixture, stores a report on the account of 100, and reads the outcome from the status flags,
 * the objects in memory and the database. Booking and ignoring both end by clearing the report's
 * date, which marks it as handled. If a write fails, memory and database must both stay as they
 * were.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Strings.h"
#include "logic/OfxBalanceLogic.h"
#include "model/OfxBalance.h"

#include <QtTest>

#include <memory>
#include <thread>

using namespace dorvask;
using namespace dorvask::test;

namespace {

// An account of 100 (its opening balance) whose bank last reported another balance on 1 March.
struct BankFixture : BalanceFixture
{
    // A constructor cannot return a failure, so bank or account simply stays null when a step does
    // not succeed, and isValid reports it. Tests check isValid first because the helpers use both
    // pointers unchecked.
    BankFixture()
    {
        if (!BalanceFixture::isValid())
            return;
        bank = dynamic_cast<OfxBalanceLogic*>(profile->provider().getLogicForType(
            OfxBalance::staticClassName(), OfxBalance::staticGetClassLogic()));
        account = addAccount(Balance::kCash, QStringLiteral("Checking"));
        if (account)
            addTransaction(TransactionType::OpeningBalance, account, 100, day(2024, 1, 1));
    }

    [[nodiscard]] bool isValid() const { return BalanceFixture::isValid() && bank && account; }

    // Stores a bank report dated at statementDate and returns the same object that was added, or
    // null if adding failed. Tests keep the pointer to see how the object in memory changes.
    std::shared_ptr<OfxBalance> report(double reported)
    {
        auto record = std::make_shared<OfxBalance>();
        record->setBalancePrimaryKey(account->primaryKey());
        record->setOfxBalance(reported);
        record->setOfxBalanceDate(statementDate);
        return bank->addObject(record, true, SyncPtr(), false, false) ? record : nullptr;
    }

    // Settles the account's sum as the profile computes it, then its status.
    qint32 statusNow()
    {
        // The order matters: the new sum and its calculated mark go in before the refresh, and
        // settle runs before the status is read. Otherwise the status could belong to an older
        // sum.
        account->setSum(balances->getSumForObject(account, false));
        account->setCalculateSum(true);
        account->refreshStatus();
        settle();
        return account->lastStatus();
    }

    int count(const QString& sql) const { return profile->firstText(sql).toInt(); }
    // Counts adjustments in the database itself, so a transaction that exists only in memory does
    // not show up.
    int adjustments() const
    {
        return count(QStringLiteral(
            "SELECT COUNT(*) FROM `transactions` t JOIN `transactionType` tt ON tt.`primaryKey` "
            "= t.`transactionTypePrimaryKey` WHERE tt.`identifier` = 8"));
    }
    // Returns the date column as raw text, because a cleared date is stored as the number 0 and
    // not as a date.
    QString storedDate(const std::shared_ptr<OfxBalance>& record) const
    {
        return profile->firstText(
            QStringLiteral("SELECT `ofxBalanceDate` FROM `ofxBalance` WHERE `primaryKey` = '%1'")
                .arg(record->primaryKey()));
    }

    // The time stands still on 5 March, four days after the statement, so a test can compare a
    // booked date with Clock::now() exactly.
    ScopedFixedClock clock{day(2024, 3, 5, 9)};
    const QDateTime statementDate = day(2024, 3, 1, 8);
    OfxBalanceLogic* bank = nullptr;
    std::shared_ptr<Balance> account;
};

} // namespace

class OfxBalanceLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void lookupAnswersTheAccountsRecordOrNone();
    void createBooksTheDifference_data();
    void createBooksTheDifference();
    void ignoreMarksHandledWithoutBooking();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
};

void OfxBalanceLogicTest::lookupAnswersTheAccountsRecordOrNone()
{
    BankFixture f;
    QVERIFY(f.isValid());
    QVERIFY(!f.bank->getObjectByBalancePrimaryKey(f.account->primaryKey()));
    const auto record = f.report(130);
    QVERIFY(record);
    // On the main thread the lookup gives back the very object that was added, not a copy.
    QCOMPARE(f.bank->getObjectByBalancePrimaryKey(f.account->primaryKey()), record);
    QVERIFY(!f.bank->getObjectByBalancePrimaryKey(QString()));
    // Another thread gets the stored values, never the record the main thread may be changing.
    std::shared_ptr<OfxBalance> elsewhere;
    // The thread is joined at once, so its result can be read here without further locking.
    std::thread([&] {
        elsewhere = f.bank->getObjectByBalancePrimaryKey(f.account->primaryKey());
    }).join();
    QVERIFY(elsewhere);
    QVERIFY(elsewhere != record);
    QCOMPARE(elsewhere->primaryKey(), record->primaryKey());
    QCOMPARE(elsewhere->ofxBalance(), 130.0);
    QCOMPARE(elsewhere->ofxBalanceDate(), f.statementDate);
    // The account's status finds the record through the profile.
    QVERIFY(f.statusNow() & Balance::kStatusSumDiffersFromBank);
}

// With a sum of 100 and a report of 130 the adjustment is 30. With 5 booked before, the sum is
// 105, the missing 25 goes onto the 5, and there is still one adjustment of 30. A gap of 1e-8
// counts as equal.
void OfxBalanceLogicTest::createBooksTheDifference_data()
{
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("alreadyBooked");
    QTest::addColumn<int>("adjustments");
    QTest::addColumn<double>("adjustmentSum");

    QTest::newRow("new adjustment for the difference") << 130.0 << 0.0 << 1 << 30.0;
    // The account stands at 105 with the 5 booked before.
    QTest::newRow("added to the adjustment of the same statement") << 130.0 << 5.0 << 1 << 30.0;
    QTest::newRow("a negative difference") << 80.0 << 0.0 << 1 << -20.0;
    QTest::newRow("below the tolerance nothing is booked") << 100.0 + 1e-8 << 0.0 << 0 << 0.0;
}

void OfxBalanceLogicTest::createBooksTheDifference()
{
    QFETCH(double, reported);
    QFETCH(double, alreadyBooked);
    QFETCH(int, adjustments);
    QFETCH(double, adjustmentSum);

    BankFixture f;
    QVERIFY(f.isValid());
    TransactionFixture::TransactionPtr booked;
    if (alreadyBooked != 0) {
        booked = f.addTransaction(TransactionType::BalanceAdjustment, f.account, alreadyBooked,
                                  day(2024, 3, 2));
        QVERIFY(booked);
        // The key made from the statement date ties this transaction to the report. It is what
        // lets the next booking find it and add to it, so it has to be stored before the report is
        // handled.
        booked->setBalanceAdjasmentPK(OfxBalanceLogic::adjustmentKey(f.statementDate));
        QVERIFY(f.logic->editObject(booked, true, SyncPtr(), false, false));
    }
    const auto record = f.report(reported);
    QVERIFY(record);
    const qint32 before = f.statusNow();
    // The flag is expected only when there is something to book, so the tiny gap must not raise it
    // either.
    QCOMPARE(before & Balance::kStatusSumDiffersFromBank,
             adjustments > 0 ? Balance::kStatusSumDiffersFromBank : 0);

    QVERIFY(f.bank->createAdjustmentForBalance(f.account));
    f.settle();

    QCOMPARE(f.adjustments(), adjustments);
    // Holds for the row without a booking too: a report within the tolerance is still marked as
    // handled, in memory and in the table.
    QVERIFY(!record->ofxBalanceDate().isValid());
    QCOMPARE(f.storedDate(record).toDouble(), 0.0);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '%1'")
                         .arg(record->primaryKey())),
             1);
    if (adjustments > 0) {
        const QString key = OfxBalanceLogic::adjustmentKey(f.statementDate);
        const auto adjustment =
            f.logic->getObjectByBalanceAdjasmentPK(key, f.account->primaryKey());
        QVERIFY(adjustment);
        QCOMPARE(adjustment->sum(), adjustmentSum);
        // The earlier adjustment is changed in place and keeps its key; a second one would leave
        // the statement booked twice.
        if (booked)
            QCOMPARE(adjustment->primaryKey(), booked->primaryKey());
        // The adjustment carries the time of booking, not the statement's date. In the row with an
        // earlier booking it moves from 2 March to 5 March.
        QCOMPARE(adjustment->date(), Clock::now());
        QCOMPARE(f.account->sum(), reported);
    }
    QCOMPARE(f.statusNow() & Balance::kStatusSumDiffersFromBank, 0);
}

void OfxBalanceLogicTest::ignoreMarksHandledWithoutBooking()
{
    BankFixture f;
    QVERIFY(f.isValid());
    // Without a report there is nothing to ignore, and the call answers false.
    QVERIFY(!f.bank->ignoreAdjustmentForBalance(f.account));
    const auto record = f.report(130);
    QVERIFY(record);
    QVERIFY(f.statusNow() & Balance::kStatusSumDiffersFromBank);

    QVERIFY(f.bank->ignoreAdjustmentForBalance(f.account));
    QCOMPARE(f.adjustments(), 0);
    QCOMPARE(f.storedDate(record).toDouble(), 0.0);
    // The sum is still 100 against a reported 130. The flag goes out because the report's date is
    // cleared, not because the balances agree.
    QCOMPARE(f.statusNow() & Balance::kStatusSumDiffersFromBank, 0);
    QCOMPARE(f.account->sum(), 100.0);
}

// The triggers make SQLite refuse one particular write. When the record's update fails, the
// adjustment was already written and has to be undone as well; when the insert fails, nothing came
// before it.
void OfxBalanceLogicTest::failedWriteChangesNothing_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("trigger");

    const QString recordFails = QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `ofxBalance` BEGIN SELECT RAISE(ABORT, 'x'); END");
    QTest::newRow("create: the record's write fails after the adjustment's") << true << recordFails;
    QTest::newRow("create: the adjustment's write fails")
        << true
        << QStringLiteral("CREATE TRIGGER f BEFORE INSERT ON `transactions` BEGIN SELECT "
                          "RAISE(ABORT, 'x'); END");
    QTest::newRow("ignore") << false << recordFails;
}

void OfxBalanceLogicTest::failedWriteChangesNothing()
{
    QFETCH(bool, create);
    QFETCH(QString, trigger);

    BankFixture f;
    QVERIFY(f.isValid());
    const auto record = f.report(130);
    QVERIFY(record);
    QVERIFY(f.statusNow() & Balance::kStatusSumDiffersFromBank);
    const int journal = f.count(QStringLiteral("SELECT COUNT(*) FROM `sync`"));
    // Installed only after the report is stored and the status is settled, so that the preparation
    // itself is not blocked.
    QVERIFY(f.profile->exec(trigger));

    QVERIFY(!(create ? f.bank->createAdjustmentForBalance(f.account)
                     : f.bank->ignoreAdjustmentForBalance(f.account)));
    f.settle();

    QCOMPARE(f.adjustments(), 0);
    QCOMPARE(record->ofxBalanceDate(), f.statementDate);
    QCOMPARE(datewithstring::dateWithTimeInterval(f.storedDate(record).toDouble()),
             f.statementDate);
    // The journal must not keep an entry for a change that was undone.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `sync`")), journal);
    QCOMPARE(f.account->sum(), 100.0);
    // Reads the last status instead of calling statusNow, which would compute it afresh and hide a
    // flag wrongly cleared by the failed call.
    QVERIFY(f.account->lastStatus() & Balance::kStatusSumDiffersFromBank);
    // Exactly one alert is expected, even though the failed call may involve several writes.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

QTEST_MAIN(OfxBalanceLogicTest)
#include "tst_ofxbalancelogic.moc"
