/*
 * Tests how due dates of repeating transactions are registered, paid, rolled back and deleted, and
 * what remains when a database write fails in between. A test pins the clock, builds a Fixture
 * with a cash account, stores one or more templates through the transaction logic, and then checks
 * both the raw SQLite rows and the in-memory results such as the account's sum and the overdue
 * list. Snapshot records the state that a failed action must leave alone. The last test runs the
 * same scenario in two registration modes and compares everything written. Work posted to the main
 * thread has to be run before the results are read.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/BaseObject.h"
#include "model/ClassType.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/WaitForIdle.h"

#include <QtTest>

#include <sqlite3.h>

#include <cstring>
#include <latch>
#include <memory>
#include <set>
#include <thread>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using test::day;

// Noon matters here: the templates below start at midnight or 10:00, so their occurrence on 15
// June itself already counts as due.
const QDateTime kNow = day(2024, 6, 15, 12);
// Four months before now, at midnight: due on it and on the four monthly dates after it.
const QDateTime kAutoStart = day(2024, 2, 15, 0);
// Two months before now: overdue on it and on the two monthly dates after it.
const QDateTime kPlannedStart = day(2024, 4, 15, 10);

// Whole seconds are the unit in which rows() prints stored dates, so an expected date passed
// through here can be compared with a column's text.
qint64 seconds(const QDateTime& date)
{
    return date.toSecsSinceEpoch();
}

// Every row of the query, each as its columns' texts.
QList<QStringList> rows(sqlite3* db, const QString& sql)
{
    // A statement that does not compile yields an empty list, the same as a query without matches.
    // Callers therefore compare the number of rows or the whole list.
    QList<QStringList> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // Dates are stored as doubles of whole seconds.
            if (sqlite3_column_type(statement, i) == SQLITE_FLOAT) {
                // The cast drops any fraction, so a date column gives exactly the digits of
                // QString::number(seconds(date)), with no exponent or decimal point.
                row.append(QString::number(qint64(sqlite3_column_double(statement, i))));
                continue;
            }
            // SQLite returns a null pointer for a NULL column. It becomes a null QString, which
            // compares equal to an empty one, so NULL and empty text are not told apart here.
            const auto* text = sqlite3_column_text(statement, i);
            row.append(text != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                                       : QString());
        }
        result.append(row);
    }
    sqlite3_finalize(statement);
    return result;
}

// Refuses every statement that reads when a series date was stored.
int denyPlanDateReads(void*, int action, const char* table, const char* column, const char*,
                      const char*)
{
    // SQLite calls an authorizer while it compiles a statement, once for each column read, and
    // SQLITE_DENY makes the compilation fail. Inserting into the table is reported under another
    // action, so only reading `planDate` is blocked and a wrong attempt to store rows would still
    // show up.
    if (action == SQLITE_READ && table != nullptr && column != nullptr &&
        std::strcmp(table, "transactions") == 0 && std::strcmp(column, "planDate") == 0)
        return SQLITE_DENY;
    return SQLITE_OK;
}

// Adds a cash account and template helpers to the base fixture. The account is created only if the
// base is valid, so a test must check isValid() before using `cash`.
struct Fixture : test::BalanceFixture
{
    Fixture()
    {
        if (BalanceFixture::isValid())
            cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
    }

    [[nodiscard]] bool isValid() const { return BalanceFixture::isValid() && cash; }

    // A monthly expense template of 10 on the cash account, stored.
    TransactionPtr addTemplate(qint32 classType, const QDateTime& start,
                               const QString& memo = QStringLiteral("Rent"))
    {
        // Returns null if the template could not be stored, which is why callers check the result
        // before they use its key.
        TransactionPtr plan = make(classType, start, Periodicity::TypeMonthly, 1, cash);
        plan->setDescription(memo);
        if (!logic->addObject(plan, true, SyncPtr(), false, false))
            return nullptr;
        return plan;
    }

    // Text that is not a number converts to 0, so an expected count of 0 is a weaker check than a
    // positive one.
    [[nodiscard]] int count(const QString& sql) const { return profile->firstText(sql).toInt(); }

    // Live registered occurrences of the template.
    [[nodiscard]] int registered(const TransactionPtr& plan) const
    {
        // Occurrences point to their template through `planPrimaryKey`. Class type 0 marks the
        // registered ones, and rows kept only to hold a date are left out by `isDeleted`.
        return count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` = "
                                    "'%1' AND `transactionClassType` = 0 AND `isDeleted` = 0")
                         .arg(plan->primaryKey()));
    }

    [[nodiscard]] QList<QStringList> query(const QString& sql) const
    {
        return rows(profile->provider().database(), sql);
    }

    void runMainThreadWork()
    {
        // Events posted to objects of the calling thread are delivered here, as no event loop is
        // running during a test. Call it on the main thread, after an action and before checking
        // alerts or sums.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        settle();
    }

    [[nodiscard]] double cashSum()
    {
        // The sum is read after settle(), so call this rather than cash->sum() once something was
        // registered or deleted.
        settle();
        return cash->sum();
    }

    std::shared_ptr<Balance> cash;
};

// What a failed action must leave as it was.
struct Snapshot
{
    // Members are initialized in the order of their declaration, so the row counts are taken
    // before the sum and the overdue list are asked for. `rows` counts the whole table, with
    // templates and deleted rows included, so it shows a stray row of whatever kind.
    explicit Snapshot(Fixture& f)
        : rows(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions`")))
        , deleted(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `isDeleted`")))
        , journal(f.count(QStringLiteral("SELECT COUNT(*) FROM `sync`")))
        , sum(f.cashSum())
        , overdueCount(f.logic->overdueTransactionsCount())
        , overdue(dates(f.logic->arrayAllOverdue()))
    {}
    // A set makes the comparison independent of the list's order. Two occurrences at the same
    // second collapse into one entry, and overdueCount is compared separately for that reason.
    static std::set<qint64> dates(const TransactionLogic::TransactionList& list)
    {
        std::set<qint64> set;
        for (const auto& t : list)
            set.insert(seconds(t->date()));
        return set;
    }

    int rows;
    int deleted;
    int journal;
    double sum;
    qint32 overdueCount;
    std::set<qint64> overdue;
};

// Selects the operation that failingWriteChangesNothing() runs while writes are refused.
enum class Action
{
    Payment,
    Rollback,
    OccurrenceDelete,
    AutomaticRegistration,
    AutomaticSeriesDelete,
};

} // namespace

// Lets Action be a column type of a QtTest data table. The macro has to stand at global scope,
// after the namespace that holds the enum.
Q_DECLARE_METATYPE(Action)

class TransactionAutoTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots as tests. A slot whose name ends in _data is not a test itself
    // but fills the table of rows for the slot of the same name.
    void automaticRunRegistersEachDueDateOnce_data();
    void automaticRunRegistersEachDueDateOnce();
    void racingRegistrationsStoreEachDateOnce_data();
    void racingRegistrationsStoreEachDateOnce();
    void unreadableOpenDatesRegisterNothing();
    void payingAndRollingBackMoveTheOverdueCount();
    void rollingBackAnAutomaticOccurrenceKeepsItsDateTaken();
    void deletingAnAutomaticSeriesTakesBackLaterOccurrences();
    void deletingOneOccurrenceTakesItsDate();
    void failingWriteChangesNothing_data();
    void failingWriteChangesNothing();
    void oneRunStoresEveryDueDateOrNone_data();
    void oneRunStoresEveryDueDateOrNone();
    void runStoresWhatOneByOneStores();
};

void TransactionAutoTest::automaticRunRegistersEachDueDateOnce_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("due");

    QTest::newRow("started four months ago") << QStringLiteral("Rent") << kAutoStart << 5;
    // Without a memo the automatic note stands alone, with no separator in front of it.
    QTest::newRow("no memo") << QString() << kAutoStart << 5;
    // The first date lies half a day after the fixed clock, so nothing is due and the run must
    // store nothing.
    QTest::newRow("starts tomorrow") << QStringLiteral("Rent") << day(2024, 6, 16, 0) << 0;
}

void TransactionAutoTest::automaticRunRegistersEachDueDateOnce()
{
    QFETCH(QString, memo);
    QFETCH(QDateTime, start);
    QFETCH(int, due);

    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Automatic, start, memo);
    QVERIFY(plan);

    f.logic->registerAutomaticTransactions();

    const QString note = Strings::text("AutoTransactionDescription");
    // A memo is kept and the note is appended after a space and a carriage return: "Rent" becomes
    // "Rent \r" followed by the note.
    const QString expectedMemo = memo.isEmpty() ? note : memo + QStringLiteral(" \r") + note;
    // The left joins keep an occurrence in the result even if its journal or periodicity row is
    // absent. Its columns are then empty and the comparison fails, where an inner join would only
    // lower the count.
    const QList<QStringList> stored = f.query(
        QStringLiteral("SELECT t.`date`, t.`planDate`, t.`description`, s.`systemDate`, "
                       "s.`action`, p.`periodicityType` FROM `transactions` t "
                       "LEFT JOIN `sync` s ON s.`itemId` = t.`primaryKey` "
                       "LEFT JOIN `periodicity` p ON p.`primaryKey` = t.`periodicityPrimaryKey` "
                       "WHERE t.`planPrimaryKey` = '%1' AND t.`transactionClassType` = 0 "
                       "AND t.`isDeleted` = 0 ORDER BY t.`planDate`")
            .arg(plan->primaryKey()));
    // Checked before the loop because a failed QCOMPARE leaves the function, so stored[i] is never
    // read past the end.
    QCOMPARE(stored.size(), due);
    for (int i = 0; i < due; ++i) {
        // Months are counted from the start and not from the previous date: for i = 2 it is 15
        // February plus two months, 15 April.
        const QString planned = QString::number(seconds(start.addMonths(i)));
        // The expected columns show that the journal row carries the occurrence's own date and not
        // the time of the run, and that an occurrence gets a one-time periodicity although its
        // template is monthly.
        QCOMPARE(stored[i],
                 QStringList({planned, planned, expectedMemo, planned, QStringLiteral("1"),
                              QString::number(Periodicity::TypeOnce)}));
    }
    QCOMPARE(f.cashSum(), -10.0 * due);

    // Every due date is taken now.
    f.logic->registerAutomaticTransactions();
    // False means that nothing was registered. It is the result when no date is open, which holds
    // here for the template that starts tomorrow as well.
    QVERIFY(!f.logic->registerAutomaticTransaction(plan, true));
    QCOMPARE(f.registered(plan), due);
    QCOMPARE(f.cashSum(), -10.0 * due);
}

void TransactionAutoTest::racingRegistrationsStoreEachDateOnce_data()
{
    QTest::addColumn<bool>("startUpRun");

    QTest::newRow("start-up run on the loading queue and a registration elsewhere") << true;
    QTest::newRow("two registrations on other threads") << false;
}

// Two registrations of the same template are released at the same moment, and each of the five
// dates must still be stored once. Several rounds give the threads more chances to overlap.
void TransactionAutoTest::racingRegistrationsStoreEachDateOnce()
{
    QFETCH(bool, startUpRun);

    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        const TransactionPtr plan = f.addTemplate(Transaction::Automatic, kAutoStart);
        QVERIFY(plan);
        // Holds both workers until they have been set up. A worker that arrives after the
        // count-down passes straight through, so neither can hang.
        std::latch go(1);
        std::thread other([&] {
            // The result is ignored because it depends on the race: the other side may already
            // have taken every date.
            go.wait();
            (void)f.logic->registerAutomaticTransaction(plan, false);
        });
        std::thread second;
        if (startUpRun) {
            // The start-up run covers all templates, including those of earlier rounds. Their
            // dates are already taken, so it must add nothing to them.
            f.profile->provider().q_loadData().async([&] {
                go.wait();
                f.logic->registerAutomaticTransactions();
            });
        } else {
            second = std::thread([&] {
                go.wait();
                (void)f.logic->registerAutomaticTransaction(plan, false);
            });
        }
        go.count_down();
        other.join();
        if (second.joinable())
            second.join();
        // Waiting for the queue is needed besides joining the threads, since the queued job uses
        // the latch by reference and the latch ends with the round.
        QVERIFY(test::waitForIdle(f.profile->provider().q_loadData()));

        // The distinct dates and the live rows must both be 5. If one date were stored twice, the
        // distinct count would stay at 5 while the live rows rose to 6.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(DISTINCT `planDate`) FROM `transactions` "
                                        "WHERE `planPrimaryKey` = '%1'")
                             .arg(plan->primaryKey())),
                 5);
        QCOMPARE(f.registered(plan), 5);
    }
    // Templates pile up over the rounds, so the sum covers all of them: 4 rounds of 5 occurrences
    // at 10 each give -200.
    QCOMPARE(f.cashSum(), -10.0 * 5 * kRounds);
}

// When the dates already taken cannot be read, the registration must give up. Taking the failed
// read for "no date is taken" would store five occurrences that might already exist.
void TransactionAutoTest::unreadableOpenDatesRegisterNothing()
{
    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Automatic, kAutoStart);
    QVERIFY(plan);

    sqlite3* db = f.profile->provider().database();
    sqlite3_set_authorizer(db, denyPlanDateReads, nullptr);
    // The result is kept and checked only after the authorizer is removed. A failing QVERIFY
    // returns at once and would leave the callback installed on the connection.
    const bool registered = f.logic->registerAutomaticTransaction(plan, true);
    sqlite3_set_authorizer(db, nullptr, nullptr);

    QVERIFY(!registered);
    // Counts rows of every class type and deleted ones too, so a partly written occurrence would
    // be noticed.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                    "`planPrimaryKey` = '%1'")
                         .arg(plan->primaryKey())),
             0);
    QCOMPARE(f.cashSum(), 0.0);
}

// Follows one occurrence of a planned series through payment and rollback: the overdue count goes
// 3, 2, 3 and the cash sum 0, -10, 0.
void TransactionAutoTest::payingAndRollingBackMoveTheOverdueCount()
{
    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Planned, kPlannedStart);
    QVERIFY(plan);
    const TransactionLogic::TransactionList overdue = f.logic->arrayAllOverdue();
    QCOMPARE(overdue.size(), 3);
    QCOMPARE(f.logic->overdueTransactionsCount(), 3);

    const TransactionPtr occurrence = overdue.first();
    QVERIFY(f.logic->conductTransaction(occurrence));
    QCOMPARE(f.logic->overdueTransactionsCount(), 2);
    // The payment is stored under the key of the occurrence that was passed in. It keeps the
    // template's key and the planned date, which is how the series knows that this date is taken.
    QCOMPARE(f.query(QStringLiteral("SELECT `transactionClassType`, `planPrimaryKey`, `planDate` "
                                    "FROM `transactions` WHERE `primaryKey` = '%1'")
                         .arg(occurrence->primaryKey())),
             QList<QStringList>({{QStringLiteral("0"), plan->primaryKey(),
                                  QString::number(seconds(kPlannedStart))}}));
    QCOMPARE(f.cashSum(), -10.0);
    QCOMPARE(Snapshot::dates(f.logic->arrayAllOverdue()).count(seconds(kPlannedStart)), 0u);

    // Rollback returns the occurrence to show again, and null on failure. For a planned series it
    // refers directly to the template and has the original date.
    const TransactionPtr shown = f.logic->rollbackTransaction(occurrence);
    QVERIFY(shown);
    QCOMPARE(f.logic->overdueTransactionsCount(), 3);
    QCOMPARE(shown->transactionClassType(), qint32(Transaction::Planned));
    QCOMPARE(shown->planPrimaryKey(), plan->primaryKey());
    QCOMPARE(shown->date(), kPlannedStart);
    // A planned series offers the date again: the payment's row is gone.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = "
                                    "'%1'")
                         .arg(occurrence->primaryKey())),
             0);
    QCOMPARE(f.cashSum(), 0.0);
    QCOMPARE(f.logic->arrayAllOverdue().size(), 3);
}

// Rolling back an automatic occurrence differs from a planned one: the row is marked as deleted
// instead of being removed, and a separate one-time template takes over the unpaid date.
void TransactionAutoTest::rollingBackAnAutomaticOccurrenceKeepsItsDateTaken()
{
    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Automatic, kAutoStart);
    QVERIFY(plan);
    QVERIFY(f.logic->registerAutomaticTransaction(plan, false));
    // The second of the five dates, 15 March, so that registered occurrences lie on both sides of
    // it.
    const QDateTime paidDate = kAutoStart.addMonths(1);
    const TransactionPtr paid = f.logic->getRegisteredPlanObject(plan->primaryKey(), paidDate);
    QVERIFY(paid);
    const qint32 overdueBefore = f.logic->overdueTransactionsCount();

    const TransactionPtr shown = f.logic->rollbackTransaction(paid);
    QVERIFY(shown);

    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '%1'")
                     .arg(paid->primaryKey())),
             QStringLiteral("1"));
    // The one-time template is found through its `planPrimaryKey`, which holds the key of the
    // rolled-back row and not that of the series.
    const QList<QStringList> oneOff = f.query(
        QStringLiteral("SELECT t.`primaryKey`, t.`transactionClassType`, t.`date`, "
                       "p.`periodicityType` FROM `transactions` t JOIN `periodicity` p ON "
                       "p.`primaryKey` = t.`periodicityPrimaryKey` WHERE t.`planPrimaryKey` = '%1'")
            .arg(paid->primaryKey()));
    QCOMPARE(oneOff.size(), 1);
    QCOMPARE(oneOff[0].mid(1), QStringList({QStringLiteral("1"), QString::number(seconds(paidDate)),
                                            QString::number(Periodicity::TypeOnce)}));
    // The links form a chain: the shown occurrence points to the one-time template, and that
    // template points to the deleted payment.
    QCOMPARE(shown->planPrimaryKey(), oneOff[0][0]);
    QCOMPARE(shown->date(), paidDate);
    QCOMPARE(f.logic->overdueTransactionsCount(), overdueBefore + 1);
    // Five registered occurrences made -50, and one taken back leaves -40.
    QCOMPARE(f.cashSum(), -40.0);

    // The deleted row keeps the automatic run off that date.
    QVERIFY(!f.logic->registerAutomaticTransaction(plan, false));
    QCOMPARE(f.registered(plan), 4);
}

// Deleting a series removes the template and takes back the occurrences dated after the moment of
// deletion, while those already past stay registered.
void TransactionAutoTest::deletingAnAutomaticSeriesTakesBackLaterOccurrences()
{
    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Automatic, kAutoStart);
    QVERIFY(plan);
    QVERIFY(f.logic->registerAutomaticTransaction(plan, false));
    // An occurrence is enough to name its series. This is the earliest one, which itself survives
    // the deletion.
    const TransactionPtr occurrence =
        f.logic->getRegisteredPlanObject(plan->primaryKey(), kAutoStart);
    QVERIFY(occurrence);

    {
        // Deleted between the third and the fourth date.
        ScopedFixedClock earlier(day(2024, 4, 20, 12));
        // Posted work is run inside the block, so that it too sees 20 April as the current time.
        f.logic->deleteAllPlanTransaction(occurrence);
        f.runMainThreadWork();
    }

    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = "
                                    "'%1'")
                         .arg(plan->primaryKey())),
             0);
    const QList<QStringList> kept =
        f.query(QStringLiteral("SELECT `planDate`, `isDeleted` FROM `transactions` WHERE "
                               "`planPrimaryKey` = '%1' ORDER BY `planDate`")
                    .arg(plan->primaryKey()));
    // Measured against 20 April, the dates in February, March and April are kept, and those in May
    // and June are marked as deleted.
    QList<QStringList> expected;
    for (int i = 0; i < 5; ++i)
        expected.append({QString::number(seconds(kAutoStart.addMonths(i))),
                         i < 3 ? QStringLiteral("0") : QStringLiteral("1")});
    QCOMPARE(kept, expected);
    QCOMPARE(f.cashSum(), -30.0);
}

// Deleting one planned occurrence stores a row that is already marked as deleted. It holds the
// date, so the series does not offer it again, and it leaves the sum alone.
void TransactionAutoTest::deletingOneOccurrenceTakesItsDate()
{
    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr plan = f.addTemplate(Transaction::Planned, kPlannedStart);
    QVERIFY(plan);
    const TransactionLogic::TransactionList overdue = f.logic->arrayAllOverdue();
    QCOMPARE(overdue.size(), 3);

    f.logic->deleteCurrentPlanTransaction(overdue.first());
    f.runMainThreadWork();

    QCOMPARE(f.query(QStringLiteral("SELECT `transactionClassType`, `isDeleted`, `planDate` FROM "
                                    "`transactions` WHERE `planPrimaryKey` = '%1'")
                         .arg(plan->primaryKey())),
             QList<QStringList>({{QStringLiteral("0"), QStringLiteral("1"),
                                  QString::number(seconds(kPlannedStart))}}));
    QCOMPARE(f.logic->overdueTransactionsCount(), 2);
    QCOMPARE(f.cashSum(), 0.0);
    // The series goes on: its next dates are still offered.
    QCOMPARE(f.logic->arrayAllOverdue().size(), 2);
}

void TransactionAutoTest::failingWriteChangesNothing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("failingWrite");

    // Each row names the kind of statement that its action needs on `transactions`. Paying or
    // deleting an occurrence inserts a row, rolling back a planned payment deletes one, and ending
    // an automatic series updates the later occurrences.
    QTest::newRow("payment") << Action::Payment << QStringLiteral("INSERT");
    QTest::newRow("rollback") << Action::Rollback << QStringLiteral("DELETE");
    QTest::newRow("occurrence delete") << Action::OccurrenceDelete << QStringLiteral("INSERT");
    QTest::newRow("automatic registration")
        << Action::AutomaticRegistration << QStringLiteral("INSERT");
    QTest::newRow("automatic series delete")
        << Action::AutomaticSeriesDelete << QStringLiteral("UPDATE");
}

void TransactionAutoTest::failingWriteChangesNothing()
{
    QFETCH(Action, action);
    QFETCH(QString, failingWrite);

    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    const TransactionPtr planned = f.addTemplate(Transaction::Planned, kPlannedStart);
    const TransactionPtr automatic = f.addTemplate(Transaction::Automatic, kAutoStart);
    QVERIFY(planned && automatic);
    // Only the series deletion needs registered occurrences beforehand. For the automatic
    // registration the dates must stay open, or there would be nothing to insert and the trigger
    // would not fire.
    if (action == Action::AutomaticSeriesDelete)
        QVERIFY(f.logic->registerAutomaticTransaction(automatic, false));
    TransactionPtr occurrence = f.logic->arrayAllOverdue().first();
    // The payment to roll back is made before the snapshot, so the state to be kept is the paid
    // one.
    if (action == Action::Rollback)
        QVERIFY(f.logic->conductTransaction(occurrence));
    const Snapshot before(f);

    // ABORT undoes only the statement that failed and leaves an open transaction with its earlier
    // writes in place. Taking those back is up to the logic under test, which the comparison of
    // row and journal counts checks.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `f` BEFORE %1 ON `transactions` BEGIN "
                                           "SELECT RAISE(ABORT, 'x'); END")
                                .arg(failingWrite)));
    switch (action) {
    case Action::Payment:
        QVERIFY(!f.logic->conductTransaction(occurrence));
        break;
    case Action::Rollback:
        QVERIFY(!f.logic->rollbackTransaction(occurrence));
        break;
    case Action::OccurrenceDelete:
        // No result is checked for the two deletions. Their failure shows only in the unchanged
        // snapshot and the alert.
        f.logic->deleteCurrentPlanTransaction(occurrence);
        break;
    case Action::AutomaticRegistration:
        QVERIFY(!f.logic->registerAutomaticTransaction(automatic, true));
        break;
    case Action::AutomaticSeriesDelete: {
        // On 20 April the occurrences of May and June still lie ahead, so there are rows to update
        // and the trigger is reached.
        ScopedFixedClock earlier(day(2024, 4, 20, 12));
        f.logic->deleteAllPlanTransaction(
            f.logic->getRegisteredPlanObject(automatic->primaryKey(), kAutoStart));
        f.runMainThreadWork();
        break;
    }
    }
    f.runMainThreadWork();
    QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER `f`")));

    const Snapshot after(f);
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(after.deleted, before.deleted);
    QCOMPARE(after.journal, before.journal);
    QCOMPARE(after.sum, before.sum);
    QCOMPARE(after.overdueCount, before.overdueCount);
    QCOMPARE(after.overdue, before.overdue);
    // Comparing the whole list demands exactly one alert for the failed action, neither silence
    // nor a second message.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void TransactionAutoTest::oneRunStoresEveryDueDateOrNone_data()
{
    QTest::addColumn<int>("failingOccurrence");

    QTest::newRow("every date stored") << 0;
    // The first series has 301 dates, so the 500th insert is the 199th of the second. The failure
    // must therefore also undo a series that was already complete.
    QTest::newRow("the 500th fails") << 500;
}

void TransactionAutoTest::oneRunStoresEveryDueDateOrNone()
{
    QFETCH(int, failingOccurrence);

    ScopedFixedClock clock(kNow);
    Fixture f;
    QVERIFY(f.isValid());
    // Two daily series of 301 due dates each: the run goes from one template to the next.
    constexpr int kDuePerPlan = 301;
    // Going back 300 days and counting today gives 301 dates. Midnight makes today's occurrence
    // due by noon.
    const QDateTime start(kNow.date().addDays(-(kDuePerPlan - 1)), QTime(0, 0));
    // The series are of the business class while the profile's default is the personal one:
    // a stored occurrence makes its class the default, a run that stores none leaves it.
    auto* classes = f.profile->provider().logicFor<ClassTypeLogic, ClassType>();
    QVERIFY(classes);
    // Gives null for an absent key or an object of another type, so one check covers both cases.
    const auto classOf = [&](const QString& key) {
        return std::dynamic_pointer_cast<ClassType>(classes->getObject(key));
    };
    const auto business = classOf(ClassTypeLogic::businessClassTypePrimaryKey());
    const auto personal = classOf(ClassTypeLogic::personalClassTypePrimaryKey());
    QVERIFY(business && personal);
    QStringList keys;
    for (const QString& memo : {QStringLiteral("Bread"), QStringLiteral("Milk")}) {
        const TransactionPtr plan =
            f.make(Transaction::Automatic, start, Periodicity::TypeDaily, 1, f.cash);
        plan->setDescription(memo);
        plan->setClassType(business);
        QVERIFY(f.logic->addObject(plan, true, SyncPtr(), false, false));
        keys.append(QStringLiteral("'%1'").arg(plan->primaryKey()));
    }
    // Set only after both templates are saved, so that the default is known to be the personal
    // class when the run begins.
    QVERIFY(classes->updateDefaultClassType(personal));
    // Returns the default as stored and as held in memory, since the two must agree. group_concat
    // joins the keys if several rows are marked, so a second default would make the text differ.
    const auto defaultClass = [&] {
        const QString stored = f.profile->firstText(
            QStringLiteral("SELECT group_concat(`primaryKey`) FROM `classType` WHERE `isDefault`"));
        const auto held = f.profile->provider().defaultClassType();
        return QStringList{stored, held ? held->primaryKey() : QString()};
    };
    QCOMPARE(defaultClass(), QStringList(2, personal->primaryKey()));
    // Shared by the counts and the trigger. It refers to the table as `t`, so each query that uses
    // it has to declare that alias.
    const QString ofThePlans =
        QStringLiteral("t.`planPrimaryKey` IN (%1) AND t.`transactionClassType` = 0")
            .arg(keys.join(QLatin1Char(',')));
    const auto registeredRows = [&] {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` t WHERE ") + ofThePlans);
    };
    const auto journaledRows = [&] {
        return f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` t JOIN `sync` s ON "
                                      "s.`itemId` = t.`primaryKey` AND s.`action` = 1 WHERE ") +
                       ofThePlans);
    };

    if (failingOccurrence > 0) {
        const Snapshot before(f);
        // The condition is evaluated before the insert: with 499 occurrences stored the next one
        // is refused, so the limit is failingOccurrence - 1.
        QVERIFY(f.profile->exec(
            QStringLiteral("CREATE TRIGGER `f` BEFORE INSERT ON `transactions` WHEN (SELECT "
                           "COUNT(*) FROM `transactions` t WHERE %1) >= %2 BEGIN SELECT "
                           "RAISE(ABORT, 'x'); END")
                .arg(ofThePlans)
                .arg(failingOccurrence - 1)));
        f.logic->registerAutomaticTransactions();
        f.runMainThreadWork();
        QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER `f`")));

        const Snapshot after(f);
        // None of the 499 occurrences written before the failure may remain, and the other checks
        // ask the same of the journal, the sum and the default class.
        QCOMPARE(registeredRows(), 0);
        QCOMPARE(after.rows, before.rows);
        QCOMPARE(after.journal, before.journal);
        QCOMPARE(after.sum, before.sum);
        QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
        QCOMPARE(defaultClass(), QStringList(2, personal->primaryKey()));
    }

    // Without the fault (or on the next run after it) every date is stored with its journal row.
    f.logic->registerAutomaticTransactions();
    f.runMainThreadWork();
    QCOMPARE(registeredRows(), 2 * kDuePerPlan);
    QCOMPARE(journaledRows(), 2 * kDuePerPlan);
    QCOMPARE(defaultClass(), QStringList(2, business->primaryKey()));
    // Two series of 301 occurrences at 10 each come to -6020, with nothing left over from a failed
    // first run.
    QCOMPARE(f.cashSum(), -10.0 * 2 * kDuePerPlan);
    // Alerts add up over the whole test, so the count stays at 1 after a failed first run: the
    // second run must raise none.
    QCOMPARE(f.shell->errorAlerts().size(), failingOccurrence > 0 ? 1 : 0);
}

namespace {

// Everything a run writes, in an order that does not depend on when it was written.
struct RunOutcome
{
    QList<QStringList> transactions;
    QList<QStringList> rules;
    QList<QStringList> journal;
    QList<double> sums;
    // Each account's earliest opening balance after the run, in the order of the accounts.
    QList<QDateTime> openings;
    // Stays 0 if the setup fails, which the caller notices because it expects a positive count.
    int registered = 0;
};

// Three accounts and three automatic series. Opening balances are set after the series were
// saved: one account's opening comes after the dates of its series, one of a transfer's target
// comes after some of the transfer's dates, and the third account has none left. Keys come from
// a counter, so two profiles made alike hold the same keys.
RunOutcome registerTheRun(bool rowByRow)
{
    RunOutcome outcome;
    int nextKey = 0;
    // The key maker is a global setting and refers to the local counter, so it has to be reset
    // before this function returns.
    BaseObject::setKeyMaker([&nextKey] {
        // Pads the counter with zeros to twelve digits: the first key ends in 000000000001.
        // Sorting by key then also sorts by the order of creation.
        return QStringLiteral("00000000-0000-0000-0000-%1")
            .arg(++nextKey, 12, 10, QLatin1Char('0'));
    });
    TransactionLogic::setRegistersRowByRowForTesting(rowByRow);
    {
        // The inner block ends the fixture and the clock while the key maker and the mode are
        // still set, so both stay in force for the profile's whole life.
        ScopedFixedClock clock(kNow);
        Fixture f;
        // Each step depends on the one before it, so a failed setup leaves `card` null and skips
        // the rest. QVERIFY cannot be used here, as it returns without a value.
        const auto savings =
            f.isValid() ? f.addAccount(Balance::kCash, QStringLiteral("Savings")) : nullptr;
        const auto card = savings ? f.addAccount(Balance::kCash, QStringLiteral("Card")) : nullptr;
        const auto plan = [&](qint32 type, const std::shared_ptr<Balance>& from,
                              const std::shared_ptr<Balance>& to, qint32 rule,
                              const QDateTime& start) {
            TransactionPtr t = f.make(Transaction::Automatic, start, rule, 1, from);
            t->setTransactionType(f.types->getTransactionTypeByIdentifier(type));
            t->setSecondCashFlow(to);
            // Only a transfer has a target account, and only then is there a second amount.
            t->setSecondSum(to ? 10 : 0);
            return f.logic->addObject(t, true, SyncPtr(), false, false);
        };
        const auto openingOf = [&](const std::shared_ptr<Balance>& account) {
            return f.logic->openingTransaction(account);
        };
        const auto moveOpening = [&](const std::shared_ptr<Balance>& account,
                                     const QDateTime& date) {
            const TransactionPtr opening = openingOf(account);
            if (!opening)
                return false;
            opening->setDate(date);
            return f.logic->editObject(opening, true, SyncPtr(), false, false);
        };
        // The order of the chain matters: the series are saved first and the openings are changed
        // afterwards, so it is the run that meets openings later than its dates. The first failing
        // step stops the chain.
        const bool made =
            card &&
            plan(TransactionType::Expense, f.cash, nullptr, Periodicity::TypeMonthly,
                 day(2024, 1, 15, 0)) &&
            plan(TransactionType::Income, savings, nullptr, Periodicity::TypeWeekly,
                 day(2024, 5, 1, 8)) &&
            plan(TransactionType::Transfer, f.cash, card, Periodicity::TypeMonthly,
                 day(2024, 2, 20, 7)) &&
            moveOpening(f.cash, day(2024, 3, 1, 9)) &&
            f.addTransaction(TransactionType::OpeningBalance, card, 50, day(2024, 4, 1, 9)) &&
            openingOf(savings) &&
            f.logic->deleteObject(openingOf(savings), true, SyncPtr(), false, false);
        // Confirms that the savings account really has no opening balance left before the run
        // starts.
        if (made && !openingOf(savings)) {
            f.logic->registerAutomaticTransactions();
            f.runMainThreadWork();
            outcome.registered = f.count(QStringLiteral(
                "SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND "
                "`planPrimaryKey` <> ''"));
            outcome.transactions =
                f.query(QStringLiteral("SELECT * FROM `transactions` ORDER BY `primaryKey`"));
            outcome.rules =
                f.query(QStringLiteral("SELECT * FROM `periodicity` ORDER BY `primaryKey`"));
            outcome.journal = f.query(QStringLiteral(
                "SELECT `tableName`, `systemDate`, `action`, `syncCount`, `itemId` FROM `sync` "
                "ORDER BY `itemId`, `tableName`"));
            f.settle();
            for (const auto& account : {f.cash, savings, card}) {
                outcome.sums.append(account->sum());
                const TransactionPtr opening = openingOf(account);
                // An account without an opening gives an invalid date, so its absence is compared
                // between the two modes as well.
                outcome.openings.append(opening ? opening->date() : QDateTime());
            }
        }
    }
    // Both settings outlive this call, so they are put back whether or not the setup succeeded.
    // The next call and other tests then start from the defaults.
    TransactionLogic::setRegistersRowByRowForTesting(false);
    BaseObject::setKeyMaker({});
    return outcome;
}

} // namespace

// The row-by-row mode serves as the reference, and the normal run must write the same rows,
// periodicities, journal entries and sums. The reference is checked against known values first,
// since two failed setups would also be equal.
void TransactionAutoTest::runStoresWhatOneByOneStores()
{
    const RunOutcome oneByOne = registerTheRun(true);
    const RunOutcome run = registerTheRun(false);

    // Each opening-balance case is met: both openings moved before the first dates of their
    // accounts, and the account without one got its zero opening.
    QCOMPARE(oneByOne.registered, 17);
    QCOMPARE(oneByOne.openings.size(), 3);
    QVERIFY(oneByOne.openings[0] < day(2024, 1, 15, 0));
    QVERIFY(oneByOne.openings[1].isValid());
    QVERIFY(oneByOne.openings[2] < day(2024, 2, 20, 7));

    QCOMPARE(run.registered, oneByOne.registered);
    QCOMPARE(run.openings, oneByOne.openings);
    QCOMPARE(run.transactions, oneByOne.transactions);
    QCOMPARE(run.rules, oneByOne.rules);
    QCOMPARE(run.journal, oneByOne.journal);
    QCOMPARE(run.sums, oneByOne.sums);
}

// Starts the tests with a QCoreApplication and no GUI, which is enough for the event handling in
// runMainThreadWork(). The moc include after it is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TransactionAutoTest)
#include "tst_transactionauto.moc"
