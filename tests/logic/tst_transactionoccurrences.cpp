/*
 * Checks how TransactionLogic turns a recurring plan into dates, which of those dates count as
 * open, nearest or overdue, and when the check button is offered. Each test builds its own
 * Fixture, pins the time with ScopedFixedClock, makes a plan and compares the logic's answers with
 * rows from the matching _data slot or with values written in the test. Past and future are judged
 * against the pinned clock, so it is set before the logic is asked. Occurrences that should
 * already exist are inserted by raw SQL, which leaves the logic's own lists and counts untouched
 * until a test asks for them again.
 */
#include "TransactionTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using DateList = QList<QDateTime>;

using test::day;

// The transaction logic's fixture with stored occurrences written past the logic.
struct Fixture : test::TransactionFixture
{
    // A stored occurrence of the template, written straight to the table.
    bool storeOccurrence(const QString& planKey, const QDateTime& planDate, bool deleted = false,
                         qint32 classType = Transaction::Registered)
    {
        // The order of the arg calls matters: the first fills %1 and %2 together, and each later
        // one replaces the lowest marker left. The seconds since the epoch therefore land in both
        // %3 places, giving planDate and date the same value, before the deleted flag takes %4 and
        // the class %5. The result of exec is returned so that the calling test can wrap it in
        // QVERIFY.
        return profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `planPrimaryKey`, "
                           "`planDate`, `date`, `isDeleted`, `transactionClassType`) VALUES "
                           "('%1', '%2', %3, %3, %4, %5)")
                .arg(BaseObject::generateNewPrimaryKey(), planKey)
                .arg(planDate.toSecsSinceEpoch())
                .arg(deleted ? 1 : 0)
                .arg(classType));
    }
};

// Counts the statements the connection runs while it lives.
class StatementCounter
{
public:
    // A connection holds one trace callback at a time, so a second counter on the same database
    // would replace the first one's callback. The database must stay open longer than the counter,
    // because the destructor uses it again.
    explicit StatementCounter(sqlite3* database)
        : m_database(database)
    {
        // SQLite keeps the address of m_count as the callback's context, so the counter has to
        // stay where it was built while tracing is on. The lambda captures nothing, which is what
        // lets it convert to the plain function pointer SQLite takes.
        sqlite3_trace_v2(
            m_database, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void*, void*) -> int {
                ++*static_cast<int*>(context);
                return 0;
            },
            &m_count);
    }
    // An empty mask and a null callback switch tracing off. Without this, the next statement on
    // the connection would increment an int that no longer exists.
    ~StatementCounter() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    // A copy would share the connection but not the count: the callback would go on writing to the
    // original, and whichever of the two died first would end the tracing for both.
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;
    [[nodiscard]] int count() const { return m_count; }

private:
    sqlite3* m_database;
    int m_count = 0;
};

} // namespace

// Qt Test runs the private slots as tests. A slot named like a test with _data added runs first
// and fills the table, then the test runs once per row, so the two names of a pair must change
// together.
class TransactionOccurrencesTest : public QObject
{
    Q_OBJECT

private slots:
    void seriesDatesInWindow_data();
    void seriesDatesInWindow();
    void storedOccurrenceClosesDateWithinSixHours_data();
    void storedOccurrenceClosesDateWithinSixHours();
    void manyDatesAreTestedInRunsOf990();
    void unreadableOccurrencesGiveNoOpenDates();
    void nearestOpenDateSkipsStoredOnesByIndex_data();
    void nearestOpenDateSkipsStoredOnesByIndex();
    void overdueListSetsCountAndBadge_data();
    void overdueListSetsCountAndBadge();
    void overdueListEmptiesWhenTheLastOneIsPaidElsewhere();
    void checkButtonIsOfferedForOccurrencesOfLiveSeries_data();
    void checkButtonIsOfferedForOccurrencesOfLiveSeries();
};

// An invalid QDateTime() as endDate means the series has no end, and as from it sets no explicit
// lower bound; the last three rows show what the class and onlyOverdue make of that.
void TransactionOccurrencesTest::seriesDatesInWindow_data()
{
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("endDate");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("onlyOverdue");
    QTest::addColumn<DateList>("expected");

    // The enum values are held as qint32 because the type streamed into a row has to match the
    // type its column was declared with.
    const qint32 planned = Transaction::Planned;
    const qint32 automatic = Transaction::Automatic;
    const qint32 monthly = Periodicity::TypeMonthly;
    const QDateTime early = day(2024, 1, 1, 0);
    const DateList fifteenths{day(2024, 1, 15), day(2024, 2, 15), day(2024, 3, 15),
                              day(2024, 4, 15)};

    // Each month is counted from the start, not from the date before it: 31 March gives 30 April
    // and then 31 May. Stepping on from 30 April would lose the 31st for good.
    QTest::newRow("month end keeps its day where the month has it")
        << planned << monthly << 1 << day(2024, 3, 31) << QDateTime() << early << day(2024, 4, 1, 0)
        << day(2024, 7, 31, 0) << false
        << DateList{day(2024, 4, 30), day(2024, 5, 31), day(2024, 6, 30), day(2024, 7, 31)};
    // The window ends on 31 March at hour 0, yet the occurrence at hour 20 that day is expected,
    // so the upper bound covers its whole day. The occurrence at the end of February falls before
    // the window opens on 1 March.
    QTest::newRow("the last day of the window reaches its evening")
        << planned << monthly << 1 << day(2024, 1, 31, 20) << QDateTime() << early
        << day(2024, 3, 1, 0) << day(2024, 3, 31, 0) << false << DateList{day(2024, 3, 31, 20)};
    QTest::newRow("count 1") << planned << monthly << 1 << day(2024, 1, 15) << QDateTime() << early
                             << early << day(2024, 4, 30, 0) << false << fifteenths;
    QTest::newRow("count 0 steps like count 1")
        << planned << monthly << 0 << day(2024, 1, 15) << QDateTime() << early << early
        << day(2024, 4, 30, 0) << false << fifteenths;
    // Type 9 is handled here as a type without a step, so a window of almost a year still yields
    // the start alone and no endless run of equal dates.
    QTest::newRow("an unknown type gives only its start")
        << planned << 9 << 1 << day(2024, 1, 15) << QDateTime() << early << early
        << day(2024, 12, 31, 0) << false << DateList{day(2024, 1, 15)};
    QTest::newRow("a one-off before the window is not in it")
        << planned << qint32(Periodicity::TypeOnce) << 1 << day(2024, 1, 15) << QDateTime() << early
        << day(2024, 2, 1, 0) << day(2024, 2, 29, 0) << false << DateList{};
    // The window runs to the end of December, but the end date of 1 March comes before 15 March,
    // which leaves January and February.
    QTest::newRow("the end date closes the series")
        << planned << monthly << 1 << day(2024, 1, 15) << day(2024, 3, 1, 0) << early << early
        << day(2024, 12, 31, 0) << false << DateList{day(2024, 1, 15), day(2024, 2, 15)};
    // With the clock at 20 March, the dates of 15 January, February and March have passed, so
    // onlyOverdue gives the first three of the fifteenths.
    QTest::newRow("planned past dates are overdue")
        << planned << monthly << 1 << day(2024, 1, 15) << QDateTime() << day(2024, 3, 20)
        << QDateTime() << day(2024, 3, 20) << true << fifteenths.mid(0, 3);
    // Same series and clock without onlyOverdue: the three past dates drop out and only 15 April
    // remains. For a planned series the two modes split the dates at the present.
    QTest::newRow("planned dates are listed from now on")
        << planned << monthly << 1 << day(2024, 1, 15) << QDateTime() << day(2024, 3, 20)
        << QDateTime() << day(2024, 4, 30, 0) << false << DateList{day(2024, 4, 15)};
    // An automatic series keeps its past dates in the plain list, so all four fifteenths are
    // expected where the planned series gave one.
    QTest::newRow("automatic dates are listed from the start")
        << automatic << monthly << 1 << day(2024, 1, 15) << QDateTime() << day(2024, 3, 20)
        << QDateTime() << day(2024, 4, 30, 0) << false << fifteenths;
}

void TransactionOccurrencesTest::seriesDatesInWindow()
{
    QFETCH(qint32, classType);
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, endDate);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(bool, onlyOverdue);
    QFETCH(DateList, expected);

    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(now);
    const TransactionPtr plan = f.make(classType, start, type, count);
    plan->periodicity()->setEndDate(endDate);

    QCOMPARE(f.logic->datePossibleRegisteredTransactionByPlan(plan, from, to, onlyOverdue),
             expected);
    // Nothing stored: every date is open, and the occurrences stand for them.
    QCOMPARE(f.logic->onlyPlanDateArray(plan, from, to, onlyOverdue), expected);
    const auto children = f.logic->arrayChildPlanTransaction(plan, from, to, onlyOverdue);
    // A failed QCOMPARE leaves the test function, so checking the sizes first keeps the loop from
    // reading past the end of expected.
    QCOMPARE(children.size(), expected.size());
    for (qsizetype i = 0; i < children.size(); ++i) {
        QCOMPARE(children.at(i)->date(), expected.at(i));
        QCOMPARE(children.at(i)->planPrimaryKey(), plan->primaryKey());
        // An occurrence carries a key of its own and points back to its series through
        // planPrimaryKey, while its class stays that of the plan.
        QVERIFY(children.at(i)->primaryKey() != plan->primaryKey());
        QCOMPARE(children.at(i)->transactionClassType(), classType);
    }
}

void TransactionOccurrencesTest::storedOccurrenceClosesDateWithinSixHours_data()
{
    QTest::addColumn<qint32>("offsetSeconds");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<bool>("closed");

    const qint32 registered = Transaction::Registered;
    QTest::newRow("5 h 59 min after") << (5 * 3600 + 59 * 60) << false << registered << true;
    QTest::newRow("5 h 59 min before") << -(5 * 3600 + 59 * 60) << false << registered << true;
    // The limit itself still closes the date: 21600 seconds is a match, while 21660 in the next
    // row leaves the date open.
    QTest::newRow("exactly 6 h") << 6 * 3600 << false << registered << true;
    QTest::newRow("6 h 1 min after") << (6 * 3600 + 60) << false << registered << false;
    // A deleted row goes on closing its date, so an occurrence that was removed is not offered
    // again. The next row shows that the class of the stored row plays no part either.
    QTest::newRow("kept deleted") << 3600 << true << registered << true;
    QTest::newRow("of another class") << 0 << false << qint32(Transaction::Automatic) << true;
}

void TransactionOccurrencesTest::storedOccurrenceClosesDateWithinSixHours()
{
    QFETCH(qint32, offsetSeconds);
    QFETCH(bool, deleted);
    QFETCH(qint32, classType);
    QFETCH(bool, closed);

    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 1, 1));
    const TransactionPtr plan =
        f.make(Transaction::Planned, day(2024, 2, 15), Periodicity::TypeMonthly);
    const QDateTime march = day(2024, 3, 15);
    QVERIFY(
        f.storeOccurrence(plan->primaryKey(), march.addSecs(offsetSeconds), deleted, classType));
    // A stored occurrence of another series closes nothing here.
    QVERIFY(f.storeOccurrence(BaseObject::generateNewPrimaryKey(), day(2024, 4, 15)));

    // The series gives 15 February, March and April up to the end of the window. March is put back
    // at index 1 when the stored row is too far away, since the dates are expected in ascending
    // order.
    DateList expected{day(2024, 2, 15), day(2024, 4, 15)};
    if (!closed)
        expected.insert(1, march);
    QCOMPARE(f.logic->onlyPlanDateArray(plan, QDateTime(), day(2024, 4, 30, 0), false), expected);
    // The single-date query has to agree with the list: a date missing from the open dates is one
    // that isPlannedTransactionExists reports as taken.
    QCOMPARE(f.logic->isPlannedTransactionExists(plan->primaryKey(), march), closed);
}

void TransactionOccurrencesTest::manyDatesAreTestedInRunsOf990()
{
    Fixture f;
    QVERIFY(f.isValid());
    const QDateTime start = day(2020, 1, 1);
    ScopedFixedClock clock(start.addDays(-1));
    const TransactionPtr plan = f.make(Transaction::Planned, start, Periodicity::TypeDaily);
    // Both ends count, so 990 days after the start makes 991 daily dates: one full run of 990 and
    // a second run holding a single date.
    const QDateTime last = start.addDays(990);
    QVERIFY(f.storeOccurrence(plan->primaryKey(), start));
    // One hour before the last date is within six hours of it but 23 hours after the date before,
    // so it closes the last date only. Together with the row at the start, each run has one date
    // to close.
    QVERIFY(f.storeOccurrence(plan->primaryKey(), last.addSecs(-3600)));

    DateList open;
    {
        // The counter is created after the inserts, which would otherwise be counted too, and its
        // block ends the tracing once the query has been measured.
        StatementCounter counter(f.profile->provider().database());
        open = f.logic->onlyPlanDateArray(plan, QDateTime(), last, false);
        QCOMPARE(counter.count(), 2);
    }
    // 991 dates less the two stored ones leave 989, from the second day to the last but one. A run
    // whose result was ignored would show up as an extra date at its end.
    QCOMPARE(open.size(), 989);
    QCOMPARE(open.first(), start.addDays(1));
    QCOMPARE(open.last(), last.addDays(-1));
}

void TransactionOccurrencesTest::unreadableOccurrencesGiveNoOpenDates()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 1, 1));
    const TransactionPtr plan =
        f.make(Transaction::Automatic, day(2024, 2, 15), Periodicity::TypeMonthly);
    // The three dates are read before the column is renamed, which shows that the empty answers
    // further down come from the failed read and not from the series.
    QCOMPARE(f.logic->onlyPlanDateArray(plan, QDateTime(), day(2024, 4, 30, 0), false).size(), 3);

    QVERIFY(f.profile->exec(
        QStringLiteral("ALTER TABLE `transactions` RENAME COLUMN `planDate` TO `unreadable`")));
    ScopedLogCapture log;
    // Offering every date would let the automatic run register each a second time.
    QVERIFY(f.logic->onlyPlanDateArray(plan, QDateTime(), day(2024, 4, 30, 0), false).isEmpty());
    // The failed read is answered as if the occurrence existed, in line with the empty list above
    // and the invalid nearest date below: when in doubt, nothing is open.
    QVERIFY(f.logic->isPlannedTransactionExists(plan->primaryKey(), day(2024, 2, 15)));
    QVERIFY(!f.logic->nearestPlanChildDateFor(plan).isValid());
    QVERIFY(log.contains(QStringLiteral("could not be read")));
}

// An invalid expected date means that the series has no open date left. The stored dates are
// written as occurrences of the plan before it is asked.
void TransactionOccurrencesTest::nearestOpenDateSkipsStoredOnesByIndex_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("endDate");
    QTest::addColumn<DateList>("stored");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");

    const qint32 monthly = Periodicity::TypeMonthly;
    const qint32 once = Periodicity::TypeOnce;
    // From 31 January the next dates are 28 February, which is stored, and 31 March. Stepping on
    // from the stored date would give 28 March instead.
    QTest::newRow("a stored month end is stepped over from the start")
        << monthly << 1 << day(2013, 1, 31) << QDateTime() << DateList{day(2013, 2, 28)}
        << day(2013, 2, 1) << day(2013, 3, 31);
    QTest::newRow("count 0 steps like count 1")
        << monthly << 0 << day(2013, 1, 15) << QDateTime() << DateList{} << day(2013, 2, 1)
        << day(2013, 2, 15);
    QTest::newRow("a series that ended") << monthly << 1 << day(2013, 1, 15) << day(2013, 1, 20)
                                         << DateList{} << day(2013, 2, 1) << QDateTime();
    // 15 February is stored and the following date, 15 March, lies beyond the end of 1 March, so
    // skipping a stored date must not carry the search past the end of the series.
    QTest::newRow("an end before the last open date")
        << monthly << 1 << day(2013, 1, 15) << day(2013, 3, 1) << DateList{day(2013, 2, 15)}
        << day(2013, 2, 1) << QDateTime();
    QTest::newRow("a future one-off") << once << 1 << day(2013, 3, 1) << QDateTime() << DateList{}
                                      << day(2013, 2, 1) << day(2013, 3, 1);
    QTest::newRow("a stored one-off")
        << once << 1 << day(2013, 3, 1) << QDateTime() << DateList{day(2013, 3, 1)}
        << day(2013, 2, 1) << QDateTime();
    QTest::newRow("a past one-off") << once << 1 << day(2013, 1, 1) << QDateTime() << DateList{}
                                    << day(2013, 2, 1) << QDateTime();
    // An unknown type behaves like a one-off: its start is the answer while it lies ahead, and
    // there is none once it has passed.
    QTest::newRow("an unknown type in the future")
        << 9 << 1 << day(2013, 3, 1) << QDateTime() << DateList{} << day(2013, 2, 1)
        << day(2013, 3, 1);
    QTest::newRow("an unknown type in the past")
        << 9 << 1 << day(2013, 1, 1) << QDateTime() << DateList{} << day(2013, 2, 1) << QDateTime();
}

void TransactionOccurrencesTest::nearestOpenDateSkipsStoredOnesByIndex()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, endDate);
    QFETCH(DateList, stored);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);

    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(now);
    const TransactionPtr plan = f.make(Transaction::Planned, start, type, count);
    plan->periodicity()->setEndDate(endDate);
    for (const QDateTime& date : stored)
        QVERIFY(f.storeOccurrence(plan->primaryKey(), date));
    // Rows without an open date rely on two invalid QDateTime values comparing equal.
    QCOMPARE(f.logic->nearestPlanChildDateFor(plan), expected);
}

void TransactionOccurrencesTest::overdueListSetsCountAndBadge_data()
{
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("expected");

    // On 20 March the series begun on 15 January has three dates behind it. Deleting the series or
    // making it automatic brings the count to zero with the same dates.
    QTest::newRow("a live planned series") << qint32(Transaction::Planned) << false << 3;
    QTest::newRow("a deleted planned series") << qint32(Transaction::Planned) << true << 0;
    QTest::newRow("an automatic series") << qint32(Transaction::Automatic) << false << 0;
}

void TransactionOccurrencesTest::overdueListSetsCountAndBadge()
{
    QFETCH(qint32, classType);
    QFETCH(bool, deleted);
    QFETCH(int, expected);

    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const TransactionPtr plan = f.make(classType, day(2024, 1, 15), Periodicity::TypeMonthly);
    plan->setCashFlow(f.account());
    QVERIFY(f.logic->addObject(plan));
    if (deleted) {
        plan->setIsDeleted(true);
        QVERIFY(f.logic->editObject(plan));
    }
    // No row expects 7, so the rows that expect 0 also prove that the badge is written when
    // nothing is overdue, not merely left alone.
    f.center.setApplicationIconBadgeNumber(7);

    const auto overdue = f.logic->arrayAllOverdue();
    // The count and badge are read only after the reload queue has gone idle; read earlier, the
    // badge could still show 7.
    f.logic->qReloadNotification().waitUntilIdle();
    QCOMPARE(overdue.size(), expected);
    QCOMPARE(f.logic->overdueTransactionsCount(), expected);
    QCOMPARE(f.center.applicationIconBadgeNumber(), expected);
    for (const auto& occurrence : overdue) {
        QCOMPARE(occurrence->planPrimaryKey(), plan->primaryKey());
        QVERIFY(occurrence->date() < Clock::now());
    }

    // The count is overwritten with -1, which no row expects, so the match below has to come from
    // the recalculation and not from the earlier list.
    f.logic->setOverdueTransactionsCount(-1);
    f.logic->calcCountOverdueTransactionArray();
    QCOMPARE(f.logic->getOverdueTransactionArrayCount(), expected);
}

void TransactionOccurrencesTest::overdueListEmptiesWhenTheLastOneIsPaidElsewhere()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const TransactionPtr plan =
        f.make(Transaction::Planned, day(2024, 3, 15), Periodicity::TypeOnce);
    plan->setCashFlow(f.account());
    QVERIFY(f.logic->addObject(plan));
    // Asking for the list first brings the count and badge to 1, which gives the later steps an
    // old state to clear.
    QCOMPARE(f.logic->arrayAllOverdue().size(), 1);
    f.logic->qReloadNotification().waitUntilIdle();
    QCOMPARE(f.center.applicationIconBadgeNumber(), 1);

    // Paid by a change that bypassed the lists, as one from another store does.
    QVERIFY(f.storeOccurrence(plan->primaryKey(), day(2024, 3, 15)));
    // The raw insert tells the logic nothing, so the list is recalculated explicitly before it is
    // read again. The badge must then fall from 1 to 0 even though no overdue entry is left to
    // report.
    f.logic->recalculateOverdueTransactionArray();
    QVERIFY(f.logic->arrayAllOverdue().isEmpty());
    f.logic->qReloadNotification().waitUntilIdle();
    QCOMPARE(f.logic->overdueTransactionsCount(), 0);
    QCOMPARE(f.center.applicationIconBadgeNumber(), 0);
}

// In these rows the button is offered when the transaction belongs to a series, the series is not
// deleted and the class is not Imported. A paid occurrence of a live series meets all three; the
// same one loses the button once its series is deleted.
void TransactionOccurrencesTest::checkButtonIsOfferedForOccurrencesOfLiveSeries_data()
{
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<bool>("ofSeries");
    QTest::addColumn<bool>("seriesDeleted");
    QTest::addColumn<bool>("offered");

    const qint32 registered = Transaction::Registered;
    QTest::newRow("imported") << qint32(Transaction::Imported) << false << false << false;
    QTest::newRow("imported that paid an occurrence")
        << qint32(Transaction::Imported) << true << false << false;
    QTest::newRow("one-off registered") << registered << false << false << false;
    QTest::newRow("planned occurrence") << qint32(Transaction::Planned) << true << false << true;
    QTest::newRow("automatic occurrence")
        << qint32(Transaction::Automatic) << true << false << true;
    QTest::newRow("paid occurrence of a live series") << registered << true << false << true;
    QTest::newRow("paid occurrence of a deleted series") << registered << true << true << false;
}

void TransactionOccurrencesTest::checkButtonIsOfferedForOccurrencesOfLiveSeries()
{
    QFETCH(qint32, classType);
    QFETCH(bool, ofSeries);
    QFETCH(bool, seriesDeleted);
    QFETCH(bool, offered);

    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const auto cash = f.account();
    const TransactionPtr plan =
        f.make(Transaction::Planned, day(2024, 1, 15), Periodicity::TypeMonthly);
    plan->setCashFlow(cash);
    // The series is stored, and its deletion goes through editObject, because the row refers to it
    // by key alone and does not itself say whether the series is live.
    QVERIFY(f.logic->addObject(plan));
    if (seriesDeleted) {
        plan->setIsDeleted(true);
        QVERIFY(f.logic->editObject(plan));
    }

    const TransactionPtr row = f.make(classType, day(2024, 2, 15));
    row->setCashFlow(cash);
    // Only the plan key and plan date tie the row to the series. 15 February is one of its monthly
    // dates, so the row stands for a real occurrence.
    if (ofSeries) {
        row->setPlanPrimaryKey(plan->primaryKey());
        row->setPlanDate(row->date());
    }
    QCOMPARE(f.logic->showRegisteredButton(row), offered);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TransactionOccurrencesTest)
#include "tst_transactionoccurrences.moc"
