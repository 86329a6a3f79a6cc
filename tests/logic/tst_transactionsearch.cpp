/*
 * Checks transaction search at three levels: the scan that reads a number from the start of a
 * search text, the direct search with its filters and its newest-first order, and the queued
 * search that reports to a delegate. Rows are written with plain SQL and remembered by label, so a
 * result can be compared as a readable list of labels. The queued cases put searches on the
 * logic's serial queue, wait until it is idle and then run the main thread's posted events; both
 * have to be drained before the delegate's record can be judged.
 */
#include "BudgetTestFixture.h"
#include "foundation/SerialQueue.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionLogicDelegate.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QCoreApplication>
#include <QHash>
#include <QSemaphore>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

using TransactionList = TransactionLogic::TransactionList;
using test::day;

// One row written straight to the table, so what is tested is the search, not the store.
struct Row
{
    // Known to the test alone: insert() keeps it beside the generated key and does not write it to
    // the table.
    QString label;
    QString memo;
    double sum = 0;
    QDateTime date = day(2024, 3, 1);
    // Non-zero, so that only the amount a case is about can equal the searched number.
    double secondSum = 0.5;
    double interest = 0.5;
    double principal = 0.5;
    double extraPayment = 0.5;
    qint32 classType = Transaction::Registered;
    int deleted = 0;
    // An identifier, not a key; insert() turns it into the type's primary key.
    qint32 type = TransactionType::Expense;
    // This and the three below hold primary keys. Left null they are stored as SQL NULL, not as
    // empty text.
    QString category;
    QString payee;
    QString cashFlow;
    QString secondCashFlow;
};

// The other four amounts keep their default of 0.5, so a case that needs a match in one of them
// sets it afterwards.
Row row(const QString& label, const QString& memo, double sum, const QDateTime& date)
{
    Row r;
    r.label = label;
    r.memo = memo;
    r.sum = sum;
    r.date = date;
    return r;
}

// A row whose memo and amounts would match every case, of a class or state never found.
Row hidden(const QString& label, qint32 classType, int deleted)
{
    // The memo contains the searched texts 12, _2, % and 1e999, and the sum equals the 12 read
    // from "12abc". The date is later than that of the other rows in the list, so a leaked row
    // would stand first in the result.
    Row r = row(label, QStringLiteral("12 _2 % 1e999"), 12, day(2024, 3, 13));
    // Zero amounts cover the one search left, "0x1A", which looks for amounts of 0.
    r.secondSum = r.interest = r.principal = r.extraPayment = 0;
    r.classType = classType;
    r.deleted = deleted;
    return r;
}

// Adds one entry for each delivery, even an empty one, so the size of the list is the number of
// deliveries.
struct RecordingDelegate : TransactionLogicDelegate
{
    void searchCompleted(const QList<std::shared_ptr<Transaction>>& transactions) override
    {
        results.append(transactions);
    }
    QList<TransactionList> results;
};

struct Fixture : test::BudgetFixture
{
    // A new profile starts with an account and its opening balance; the cases see only their
    // own rows.
    Fixture() { clean = profile->exec(QStringLiteral("DELETE FROM `transactions`")); }

    // Writes the row and remembers its key under its label.
    bool insert(const Row& row)
    {
        const QString key = BaseObject::generateNewPrimaryKey();
        // Keeps null apart from empty text and doubles single quotes: a null string gives NULL,
        // while it's gives 'it''s'.
        const auto text = [](const QString& value) {
            return value.isNull() ? QStringLiteral("NULL")
                                  : QStringLiteral("'%1'").arg(QString(value).replace(
                                        QLatin1Char('\''), QStringLiteral("''")));
        };
        // Seventeen significant digits bring a double back unchanged, which an exact comparison of
        // amounts depends on. The memo goes in before the later arg() calls, so it must not have a
        // digit directly after a percent sign: they would take that for a place marker.
        const bool written = profile->exec(
            QStringLiteral(
                "INSERT INTO `transactions` (`primaryKey`, `description`, `sum`, `secondSum`, "
                "`interest`, `principal`, `extraPayment`, `date`, `transactionClassType`, "
                "`isDeleted`, `transactionTypePrimaryKey`, `categoryPrimaryKey`, "
                "`payeePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`) VALUES "
                "('%1', %2, %3, %4, %5, %6, %7, %8, %9, %10, '%11', %12, %13, %14, %15)")
                .arg(key, text(row.memo))
                .arg(row.sum, 0, 'g', 17)
                .arg(row.secondSum, 0, 'g', 17)
                .arg(row.interest, 0, 'g', 17)
                .arg(row.principal, 0, 'g', 17)
                .arg(row.extraPayment, 0, 'g', 17)
                .arg(row.date.toSecsSinceEpoch())
                .arg(row.classType)
                .arg(row.deleted)
                .arg(TransactionType::primaryKeyForIndentifier(row.type), text(row.category),
                     text(row.payee), text(row.cashFlow), text(row.secondCashFlow)));
        // Only rows that were really written get a label; any other row in a result shows up as
        // "?".
        if (written)
            keys.insert(key, row.label);
        return written;
    }

    // Keeps the order of the result, since the cases check order too. A null entry or an unknown
    // key becomes a visible word, so the comparison fails with a readable list instead of a crash.
    QStringList labels(const TransactionList& found) const
    {
        QStringList names;
        for (const auto& t : found)
            names.append(t ? keys.value(t->primaryKey(), QStringLiteral("?"))
                           : QStringLiteral("null"));
        return names;
    }

    // Waits for the search queue, then for what it posted to the main thread.
    void settleSearch()
    {
        // The order matters: once the queue is idle, its searches have posted what they are going
        // to post. Running the events first could miss a result posted a moment later and count
        // too few deliveries.
        logic->searchTransactionQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Maps primary key to label. Tests also look up the key for a label with key(), so labels must
    // be unique within a fixture.
    QHash<QString, QString> keys;
    // Tells whether the table could be emptied; tests check it together with isValid() before they
    // write rows.
    bool clean = false;
};

} // namespace

// Qt Test fills a table from each slot ending in _data and then runs the slot of the same name
// once for each row.
class TransactionSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void numberScanReadsOnlyCLocaleDecimals_data();
    void numberScanReadsOnlyCLocaleDecimals();
    void memosAndExactAmountsAreFoundNewestFirst_data();
    void memosAndExactAmountsAreFoundNewestFirst();
    void referenceNamesFindTheirRowsOnce_data();
    void referenceNamesFindTheirRowsOnce();
    void onlyTheLatestSearchDelivers_data();
    void onlyTheLatestSearchDelivers();
    void closingTheProfileStopsARunningSearch();
};

// The value column counts only where isNumber is true; the 0.0 in the other rows is a filler. Too
// small a number is still a number, namely zero, while too large a one is none at all.
void TransactionSearchTest::numberScanReadsOnlyCLocaleDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("plain") << QStringLiteral("12") << true << 12.0;
    QTest::newRow("letters follow") << QStringLiteral("12abc") << true << 12.0;
    QTest::newRow("blanks, sign, exponent") << QStringLiteral("  -3.5e2x") << true << -350.0;
    QTest::newRow("plus and leading point") << QStringLiteral("+.5") << true << 0.5;
    // An exponent counts only if digits follow it, so the scan falls back to the 12 before the e.
    QTest::newRow("exponent without digits") << QStringLiteral("12e+") << true << 12.0;
    QTest::newRow("comma ends the number") << QStringLiteral("1,5") << true << 1.0;
    // The scan stops at the x and keeps the 0 before it; reading hexadecimal would give 26.
    QTest::newRow("hexadecimal is zero") << QStringLiteral("0x1A") << true << 0.0;
    QTest::newRow("underflow is zero") << QStringLiteral("1e-999") << true << 0.0;
    // A 1 in the 401st decimal place is 1e-401, below the smallest double, so it rounds to zero
    // without any exponent being written.
    QTest::newRow("underflow without exponent is zero")
        << QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1") << true
        << 0.0;
    // The digits alone are 1e400, too large for a double, but with e-398 the value is 1e2, or 100.
    // The size may therefore be judged only after the exponent is applied.
    QTest::newRow("long mantissa brought down by its exponent")
        << QStringLiteral("1") + QString(400, QLatin1Char('0')) + QStringLiteral("e-398") << true
        << 100.0;
    // Here the exponent does not help enough: 1e400 with e-2 is 1e398, still beyond the largest
    // double of about 1.8e308.
    QTest::newRow("overflow despite a negative exponent")
        << QStringLiteral("1") + QString(400, QLatin1Char('0')) + QStringLiteral("e-2") << false
        << 0.0;
    QTest::newRow("overflow without exponent")
        << QStringLiteral("1") + QString(400, QLatin1Char('0')) << false << 0.0;
    QTest::newRow("overflow") << QStringLiteral("1e999") << false << 0.0;
    // The C library's own number parsing accepts the words inf and nan, so these two rows pin down
    // that the search does not.
    QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
    QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
    QTest::newRow("point alone") << QStringLiteral("-.") << false << 0.0;
    QTest::newRow("word") << QStringLiteral("rent") << false << 0.0;
}

void TransactionSearchTest::numberScanReadsOnlyCLocaleDecimals()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const std::optional<double> scanned = TransactionLogic::searchNumber(text);
    QCOMPARE(scanned.has_value(), isNumber);
    // The check above has already ended the test on a mismatch, so the optional holds a value
    // whenever it is read here.
    if (isNumber)
        QCOMPARE(*scanned, value);
}

void TransactionSearchTest::memosAndExactAmountsAreFoundNewestFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Equal dates (sum12, second12) come in key order, checked in the test itself.
    const QStringList amounts12{QStringLiteral("extra12"), QStringLiteral("principal12"),
                                QStringLiteral("interest12"), QStringLiteral("second12"),
                                QStringLiteral("sum12")};
    // The memo row is dated 9 March and leads the amounts, which run from 5 March back to 2 March.
    // The row with 12.5 must stay out, because amounts match only when equal.
    QTest::newRow("memo and every amount")
        << QStringLiteral("12") << QStringList{QStringLiteral("memo12")} + amounts12;
    // No memo contains "12abc", but the scan reads 12 from it, so only the amounts match.
    QTest::newRow("number followed by letters") << QStringLiteral("12abc") << amounts12;
    QTest::newRow("overflow searches memos only")
        << QStringLiteral("1e999") << QStringList{QStringLiteral("memo1e999")};
    // The number read is 0, which finds sum0. The row with a sum of 26 is there to show up if 0x1A
    // were read as hexadecimal.
    QTest::newRow("hexadecimal matches amounts of zero")
        << QStringLiteral("0x1A") << QStringList{QStringLiteral("sum0")};
    // As an SQL wildcard the underscore would stand for any one character, and "_2" would also
    // find the memo "paid 12 at the door".
    QTest::newRow("underscore is literal")
        << QStringLiteral("_2") << QStringList{QStringLiteral("underscore")};
    // As a wildcard this would match every memo in the table.
    QTest::newRow("percent is literal")
        << QStringLiteral("%") << QStringList{QStringLiteral("percent")};
}

void TransactionSearchTest::memosAndExactAmountsAreFoundNewestFirst()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.isValid() && f.clean);
    QList<Row> rows{
        row(QStringLiteral("memo12"), QStringLiteral("paid 12 at the door"), 5, day(2024, 3, 9)),
        row(QStringLiteral("sum12"), QStringLiteral("a"), 12, day(2024, 3, 2)),
        row(QStringLiteral("second12"), QStringLiteral("b"), 1, day(2024, 3, 2)),
        row(QStringLiteral("interest12"), QStringLiteral("c"), 1, day(2024, 3, 3)),
        row(QStringLiteral("principal12"), QStringLiteral("d"), 1, day(2024, 3, 4)),
        row(QStringLiteral("extra12"), QStringLiteral("e"), 1, day(2024, 3, 5)),
        row(QStringLiteral("near12"), QStringLiteral("f"), 12.5, day(2024, 3, 6)),
        row(QStringLiteral("sum0"), QStringLiteral("g"), 0, day(2024, 3, 7)),
        row(QStringLiteral("sum26"), QStringLiteral("h"), 26, day(2024, 3, 8)),
        row(QStringLiteral("memo1e999"), QStringLiteral("code 1e999"), 3, day(2024, 3, 10)),
        row(QStringLiteral("underscore"), QStringLiteral("ref a_2"), 3, day(2024, 3, 11)),
        row(QStringLiteral("percent"), QStringLiteral("50% off"), 3, day(2024, 3, 12)),
        hidden(QStringLiteral("planned"), Transaction::Planned, 0),
        hidden(QStringLiteral("automatic"), Transaction::Automatic, 0),
        hidden(QStringLiteral("deleted"), Transaction::Registered, 1)};
    // These indexes follow the order of the list above; a row inserted before them would shift the
    // amounts to the wrong labels.
    rows[2].secondSum = 12;
    rows[3].interest = 12;
    rows[4].principal = 12;
    rows[5].extraPayment = 12;
    for (const Row& r : std::as_const(rows))
        QVERIFY(f.insert(r));

    // A row the program already holds comes back as that very object, not as a second copy.
    const auto held = std::dynamic_pointer_cast<Transaction>(
        f.logic->getObject(f.keys.key(expected.constFirst())));
    // Null if the row could not be read or is of another class. Keeping the pointer holds the
    // object in memory during the search.
    QVERIFY(held);

    // Called directly, so the result is at hand without the queue or a delegate. The callback
    // stays false throughout, and the search must then return a value.
    const auto found = f.logic->searchTransactionsInBackground(text, [] { return false; });
    QVERIFY(found.has_value());
    // Shared pointers compare by address, so an equal copy of the row would not pass.
    QVERIFY(found->contains(held));
    QStringList wanted = expected;
    // sum12 and second12 share a date: the smaller key comes first.
    const QString sum12Key = f.keys.key(QStringLiteral("sum12"));
    const QString second12Key = f.keys.key(QStringLiteral("second12"));
    // The expected lists put second12 first, which is right only if its key is smaller. Keys are
    // generated on each run, so the pair is swapped when sum12 has the smaller one.
    if (wanted.contains(QStringLiteral("sum12")) && sum12Key < second12Key)
        wanted.swapItemsAt(wanted.indexOf(QStringLiteral("sum12")),
                           wanted.indexOf(QStringLiteral("second12")));
    QCOMPARE(f.labels(*found), wanted);
}

void TransactionSearchTest::referenceNamesFindTheirRowsOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The text matches only the parent's name, yet the row filed under the child has to come
    // along; it is one day newer and so stands first.
    QTest::newRow("category with its subcategory")
        << QStringLiteral("grocer")
        << QStringList{QStringLiteral("fruit"), QStringLiteral("groceries")};
    // The link works downwards only: a match on the child does not bring in rows of its parent.
    QTest::newRow("subcategory alone")
        << QStringLiteral("fruit") << QStringList{QStringLiteral("fruit")};
    QTest::newRow("transfer target account")
        << QStringLiteral("wallet") << QStringList{QStringLiteral("transfer")};
    QTest::newRow("payee email") << QStringLiteral("bread.example")
                                 << QStringList{QStringLiteral("bakery")};
    QTest::newRow("type name") << QStringLiteral("shift")
                               << QStringList{QStringLiteral("transfer")};
}

void TransactionSearchTest::referenceNamesFindTheirRowsOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.isValid() && f.clean);
    const auto groceries = f.addCategory(QStringLiteral("Groceries"), 2);
    QVERIFY(groceries);
    const auto fruit = f.addCategory(QStringLiteral("Fruit"), 2, groceries);
    QVERIFY(fruit);
    const auto cash = f.addAccount(0, QStringLiteral("Cash"));
    const auto wallet = f.addAccount(0, QStringLiteral("Wallet"));
    QVERIFY(cash && wallet);
    const QString payeeKey = BaseObject::generateNewPrimaryKey();
    QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `payee` (`primaryKey`, `name`, `email`) "
                                           "VALUES ('%1', 'Corner shop', 'shop@bread.example')")
                                .arg(payeeKey)));
    // The transfer row's memo is just "move", so the "shift" case can find it only through this
    // name.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `transactionType` SET `name` = 'Shift' WHERE "
                                           "`identifier` = 2")));

    // The memo "weekly" contains none of the searched texts, so this row can be found only through
    // its category.
    Row inParent = row(QStringLiteral("groceries"), QStringLiteral("weekly"), 4, day(2024, 3, 1));
    inParent.category = groceries->primaryKey();
    inParent.cashFlow = cash->primaryKey();
    // Found by its memo and by its category's parent: listed once.
    Row inChild =
        row(QStringLiteral("fruit"), QStringLiteral("Groceries, fruit part"), 4, day(2024, 3, 2));
    inChild.category = fruit->primaryKey();
    inChild.cashFlow = cash->primaryKey();
    // Its category matches both "grocer" and "fruit", but a planned row must not appear in either
    // result.
    Row plannedInChild = row(QStringLiteral("planned"), QStringLiteral("x"), 4, day(2024, 3, 3));
    plannedInChild.category = fruit->primaryKey();
    plannedInChild.classType = Transaction::Planned;
    Row bakery = row(QStringLiteral("bakery"), QStringLiteral("rolls"), 4, day(2024, 2, 1));
    bakery.payee = payeeKey;
    bakery.cashFlow = cash->primaryKey();
    Row transfer = row(QStringLiteral("transfer"), QStringLiteral("move"), 4, day(2024, 2, 2));
    transfer.type = TransactionType::Transfer;
    transfer.cashFlow = cash->primaryKey();
    // Only the second account is the wallet, so the "wallet" case fails if the search looks at the
    // first account alone.
    transfer.secondCashFlow = wallet->primaryKey();
    for (const Row& r : {inParent, inChild, plannedInChild, bakery, transfer})
        QVERIFY(f.insert(r));

    const auto found = f.logic->searchTransactionsInBackground(text, [] { return false; });
    QVERIFY(found.has_value());
    QCOMPARE(f.labels(*found), expected);
}

void TransactionSearchTest::onlyTheLatestSearchDelivers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("deliveries");

    // The first search still waits behind other work when the second starts.
    QTest::newRow("first one queued") << QStringLiteral("queued") << 1;
    // The first search may have run already; its result must not reach the screen.
    QTest::newRow("first one started") << QStringLiteral("started") << 1;
    // Cancelling comes after both calls, so neither search may deliver.
    QTest::newRow("cancelled") << QStringLiteral("cancelled") << 0;
}

void TransactionSearchTest::onlyTheLatestSearchDelivers()
{
    QFETCH(QString, how);
    QFETCH(int, deliveries);

    Fixture f;
    QVERIFY(f.isValid() && f.clean);
    QVERIFY(
        f.insert(row(QStringLiteral("rent"), QStringLiteral("rent March"), 700, day(2024, 3, 1))));
    QVERIFY(f.insert(row(QStringLiteral("fuel"), QStringLiteral("fuel"), 60, day(2024, 3, 2))));
    RecordingDelegate delegate;
    f.logic->setDelegate(&delegate);

    // In the "queued" case a task waits on this and blocks the serial queue, which keeps the first
    // search from running until both have been requested.
    QSemaphore release;
    if (how == QLatin1String("queued"))
        f.logic->searchTransactionQueue().async([&release] { release.acquire(); });
    f.logic->searchTransactions(QStringLiteral("rent"));
    // Waits for the queue but runs no events, so a result the first search posted is still
    // undelivered when the second starts.
    if (how == QLatin1String("started"))
        f.logic->searchTransactionQueue().waitUntilIdle();
    f.logic->searchTransactions(QStringLiteral("fuel"));
    if (how == QLatin1String("cancelled"))
        f.logic->cancelSearch();
    // Done in all three cases; where no task is waiting, it has no effect.
    release.release();
    f.settleSearch();

    QCOMPARE(delegate.results.size(), deliveries);
    if (deliveries > 0)
        QCOMPARE(f.labels(delegate.results.first()), QStringList{QStringLiteral("fuel")});
    // The delegate is declared after the fixture and so is destroyed before it; the logic must not
    // be left pointing at it.
    f.logic->setDelegate(nullptr);
}

void TransactionSearchTest::closingTheProfileStopsARunningSearch()
{
    // Declared outside the inner block so that it outlives the logic and can still record a
    // delivery that comes too late.
    RecordingDelegate delegate;
    {
        Fixture f;
        QVERIFY(f.isValid() && f.clean);
        // Enough matching rows that the search is still reading when the profile closes.
        QVERIFY(f.profile->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 3000) INSERT INTO `transactions` (`primaryKey`, `description`, "
                           "`date`, `transactionClassType`, `isDeleted`, "
                           "`transactionTypePrimaryKey`) SELECT 'ROW-' || i, 'rent ' || i, "
                           "1709251200 + i, 0, 0, '%1' FROM n")
                .arg(TransactionType::primaryKeyForIndentifier(TransactionType::Expense))));
        f.logic->setDelegate(&delegate);
        f.logic->searchTransactions(QStringLiteral("rent"));
        // Started, not merely waiting: a waiting one would simply be dropped.
        QTRY_COMPARE_WITH_TIMEOUT(f.logic->searchTransactionQueue().pendingCount(), 0, 60000);
    }
    // The logic is gone: whatever the search had posted must not arrive.
    const qsizetype delivered = delegate.results.size();
    // Results delivered before the profile closed are allowed, since the wait above runs the event
    // loop. Only the count taken after closing must not grow.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(delegate.results.size(), delivered);
}

// Provides a QCoreApplication without a GUI. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TransactionSearchTest)
#include "tst_transactionsearch.moc"
