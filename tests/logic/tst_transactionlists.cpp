/*
 * Checks that the transaction logic's overdue, planned and registered lists stay equal to what a
 * new build from the store gives. A typical case fixes the clock, adds templates, calls
 * setBillsPeriod(), then pays, deletes or re-checks occurrences and reads the lists again. The
 * clock is fixed before that call because it divides overdue dates from planned ones. Occurrences
 * are compared by template key and date, stored rows by their own key. One case pays from several
 * threads at once, and another filters a plain array without any profile.
 */
#include "TransactionTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/ScopedTimeZone.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using TransactionList = TransactionLogic::TransactionList;

using test::day;

// The transaction logic's fixture with one account every made row books on.
struct Fixture : test::TransactionFixture
{
    Fixture()
    {
        // The account is only asked for once the base fixture is valid. If either step fails, cash
        // stays null and isValid() reports it.
        if (TransactionFixture::isValid())
            cash = account();
    }

    // Hides the base check and adds the account to it, so a test must ask this one before it calls
    // make(), which books on cash.
    [[nodiscard]] bool isValid() const { return TransactionFixture::isValid() && cash; }

    // An expense on the account; with a rule type it is a template of the class.
    TransactionPtr make(qint32 classType, const QDateTime& date, qint32 periodicityType = kNoRule)
    {
        return TransactionFixture::make(classType, date, periodicityType, 0, cash);
    }
    TransactionPtr addTemplate(const QDateTime& start, qint32 periodicityType,
                               qint32 classType = Transaction::Planned)
    {
        TransactionPtr plan = make(classType, start, periodicityType);
        // A template the logic refuses comes back as null, so callers verify the pointer before
        // they use its key.
        return logic->addObject(plan) ? plan : nullptr;
    }
    // The registered row that pays the template's occurrence of that date.
    TransactionPtr payment(const TransactionPtr& plan, const QDateTime& date)
    {
        // The row is only built here and the caller still has to add it. Template key and plan
        // date together name the occurrence it pays.
        TransactionPtr row = make(Transaction::Registered, date);
        row->setPlanPrimaryKey(plan->primaryKey());
        row->setPlanDate(date);
        return row;
    }

    std::shared_ptr<Balance> cash;
};

// What tells occurrences apart across builds: their keys are new each time.
std::multiset<std::pair<QString, qint64>> occurrences(const TransactionList& list)
{
    // A multiset keeps duplicates: an occurrence listed twice makes the two sides differ, where a
    // plain set would hide it.
    std::multiset<std::pair<QString, qint64>> set;
    for (const auto& t : list)
        set.emplace(t->planPrimaryKey(), t->date().toSecsSinceEpoch());
    return set;
}

QList<qint64> datesOf(const TransactionList& list, const QString& planKey = {})
{
    QList<qint64> dates;
    for (const auto& t : list) {
        // An empty key takes the rows of every template. The order of the list is kept, so a
        // comparison with expected dates checks the order too.
        if (planKey.isEmpty() || t->planPrimaryKey() == planKey)
            dates.append(t->date().toSecsSinceEpoch());
    }
    return dates;
}

// The rows the tests made: the store adds each account's opening balance by itself.
TransactionList withoutOpeningBalances(const TransactionList& list)
{
    TransactionList rows;
    for (const auto& t : list) {
        const auto type = t->transactionType();
        // A row without a type is kept. Only a type that says it is a system type takes its row
        // out.
        if (!type || !type->isSystemTransactionType())
            rows.append(t);
    }
    return rows;
}

QStringList keysOf(const TransactionList& list)
{
    QStringList keys;
    for (const auto& t : list)
        keys.append(t->primaryKey());
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// supplies the rows for the slot of the same name.
class TransactionListsTest : public QObject
{
    Q_OBJECT

private slots:
    void samePeriodKeepsTheListsAndANewOneRebuildsThem();
    void payingAnOccurrenceMovesItToTheRegisteredList();
    void listedOccurrenceIsNotAddedTwice();
    void deletingATemplateRemovesItsOccurrences();
    void arrayFromArrayTakesEitherOrderWithTheWholeLastDay_data();
    void arrayFromArrayTakesEitherOrderWithTheWholeLastDay();
    void windowEndingOnTheLongDayReachesItsLastHour();
    void concurrentPaymentsLeaveListsEqualToAFreshBuild();
};

void TransactionListsTest::samePeriodKeepsTheListsAndANewOneRebuildsThem()
{
    Fixture f;
    QVERIFY(f.isValid());
    // Declared after the fixture, so the fixed time ends before the profile is torn down.
    ScopedFixedClock clock(day(2024, 3, 20));
    const QDateTime begin = day(2024, 3, 1, 0);
    const QDateTime end = day(2024, 3, 31, 0);
    QVERIFY(f.logic->setBillsPeriod(begin, end));
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().isEmpty());

    // Written past the lists, so only a rebuild shows it.
    QVERIFY(f.profile->exec(
        QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `date`, `cashFlowPrimaryKey`, "
                       "`transactionClassType`) VALUES ('%1', %2, '%3', 0)")
            .arg(BaseObject::generateNewPrimaryKey())
            .arg(day(2024, 3, 10).toSecsSinceEpoch())
            .arg(f.cash->primaryKey())));

    // False means that the period is the same and nothing was rebuilt. The inserted row of 10
    // March must therefore still be missing from the list.
    QVERIFY(!f.logic->setBillsPeriod(begin, end));
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().isEmpty());
    QCOMPARE(f.logic->beginBillsDate(), begin);

    // Only the end moves, from 31 March to 30 April. That is enough for a rebuild, which reads the
    // row of 10 March from the store.
    QVERIFY(f.logic->setBillsPeriod(begin, day(2024, 4, 30, 0)));
    QCOMPARE(f.logic->arrayRegisteredTransactionOfPeriod().size(), 1);
}

void TransactionListsTest::payingAnOccurrenceMovesItToTheRegisteredList()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const TransactionPtr plan = f.addTemplate(day(2024, 1, 15), Periodicity::TypeMonthly);
    QVERIFY(plan);
    QVERIFY(f.logic->setBillsPeriod(day(2024, 3, 1, 0), day(2024, 4, 30, 0)));
    // Monthly from 15 January with the clock on 20 March: January, February and March are overdue.
    // The first two lie before the period, so its start does not limit this list. 15 April is
    // still to come and is planned.
    QCOMPARE(f.logic->arrayAllOverdue().size(), 3);
    QCOMPARE(datesOf(f.logic->arrayPlannedTransactionOfPeriod()),
             QList<qint64>{day(2024, 4, 15).toSecsSinceEpoch()});
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().isEmpty());

    const TransactionPtr paid = f.payment(plan, day(2024, 3, 15));
    QVERIFY(f.logic->addObject(paid));
    QCOMPARE(
        datesOf(f.logic->arrayAllOverdue()),
        (QList<qint64>{day(2024, 1, 15).toSecsSinceEpoch(), day(2024, 2, 15).toSecsSinceEpoch()}));
    // The list holds shared pointers, so contains() asks for the very object that was added, not
    // for an equal row.
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().contains(paid));
    QCOMPARE(f.logic->arrayPlannedTransactionOfPeriod().size(), 1);

    // Paying the next one early takes it off the planned list.
    const TransactionPtr early = f.payment(plan, day(2024, 4, 15));
    QVERIFY(f.logic->addObject(early));
    QVERIFY(f.logic->arrayPlannedTransactionOfPeriod().isEmpty());
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().contains(early));
}

void TransactionListsTest::listedOccurrenceIsNotAddedTwice()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const TransactionPtr plan = f.addTemplate(day(2024, 1, 15), Periodicity::TypeMonthly);
    const TransactionPtr automatic =
        f.addTemplate(day(2024, 3, 5), Periodicity::TypeMonthly, Transaction::Automatic);
    QVERIFY(plan && automatic);
    QVERIFY(f.logic->setBillsPeriod(day(2024, 3, 1, 0), day(2024, 4, 30, 0)));
    const auto overdue = occurrences(f.logic->arrayAllOverdue());
    const auto planned = occurrences(f.logic->arrayPlannedTransactionOfPeriod());
    QCOMPARE(overdue.size(), size_t(3));
    // The automatic series' past date stays planned; both series have a date in April.
    QCOMPARE(planned.size(), size_t(3));

    // Everything offered from here on is already listed. The children made for 15 April (planned)
    // and 15 February (overdue) are new objects, so they have to be recognised by template and
    // date.
    f.logic->checkAddChildTransaction(plan);
    f.logic->checkAddChildTransaction(automatic);
    f.logic->checkContainsObject(TransactionLogic::childTransaction(plan, day(2024, 4, 15)));
    f.logic->checkContainsObject(TransactionLogic::childTransaction(plan, day(2024, 2, 15)));
    QCOMPARE(occurrences(f.logic->arrayAllOverdue()), overdue);
    QCOMPARE(occurrences(f.logic->arrayPlannedTransactionOfPeriod()), planned);
}

void TransactionListsTest::deletingATemplateRemovesItsOccurrences()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    const TransactionPtr plan = f.addTemplate(day(2024, 1, 15), Periodicity::TypeMonthly);
    const TransactionPtr other = f.addTemplate(day(2024, 1, 10), Periodicity::TypeMonthly);
    QVERIFY(plan && other);
    QVERIFY(f.logic->setBillsPeriod(day(2024, 3, 1, 0), day(2024, 4, 30, 0)));
    // Each template has three overdue dates (January to March) and one planned date in April,
    // which makes 6 and 2. Deleting one template must leave exactly the other's 3 and 1.
    QCOMPARE(f.logic->arrayAllOverdue().size(), 6);
    QCOMPARE(f.logic->arrayPlannedTransactionOfPeriod().size(), 2);

    QVERIFY(f.logic->deleteObject(plan));
    QVERIFY(datesOf(f.logic->arrayAllOverdue(), plan->primaryKey()).isEmpty());
    QVERIFY(datesOf(f.logic->arrayPlannedTransactionOfPeriod(), plan->primaryKey()).isEmpty());
    QCOMPARE(f.logic->arrayAllOverdue().size(), 3);
    QCOMPARE(f.logic->arrayPlannedTransactionOfPeriod().size(), 1);
}

void TransactionListsTest::arrayFromArrayTakesEitherOrderWithTheWholeLastDay_data()
{
    QTest::addColumn<QDateTime>("d1");
    QTest::addColumn<QDateTime>("d2");
    QTest::addColumn<QList<int>>("expected");

    // The numbers are indexes into the dates of the test. From 2 March 00:00 to the end of 3
    // March, index 0 (1 March 23:59) and index 4 (4 March 00:00) stay out.
    QTest::newRow("in order") << day(2024, 3, 2, 0) << day(2024, 3, 3, 0) << QList<int>{1, 2, 3};
    QTest::newRow("reversed") << day(2024, 3, 3, 0) << day(2024, 3, 2, 0) << QList<int>{1, 2, 3};
    QTest::newRow("one day") << day(2024, 3, 3, 0) << day(2024, 3, 3, 0) << QList<int>{2, 3};
    // An invalid date on one side gives an empty result, not a window open on that side.
    QTest::newRow("no date") << QDateTime() << day(2024, 3, 3, 0) << QList<int>{};
}

void TransactionListsTest::arrayFromArrayTakesEitherOrderWithTheWholeLastDay()
{
    QFETCH(QDateTime, d1);
    QFETCH(QDateTime, d2);
    QFETCH(QList<int>, expected);

    // Before the window, its first instant, the last day's morning and last second, the next day.
    const QList<QDateTime> dates{day(2024, 3, 1, 23, 59), day(2024, 3, 2, 0), day(2024, 3, 3, 8),
                                 day(2024, 3, 3, 23, 59).addSecs(59), day(2024, 3, 4, 0)};
    TransactionList list;
    for (const QDateTime& date : dates) {
        auto t = Transaction::initClear();
        t->setDate(date);
        list.append(t);
    }
    // Built from the same pointers as the input, so the comparison checks which objects come back
    // and in which order.
    TransactionList wanted;
    for (int index : expected)
        wanted.append(list.at(index));
    QCOMPARE(TransactionLogic::arrayFromArray(list, d1, d2), wanted);
}

void TransactionListsTest::windowEndingOnTheLongDayReachesItsLastHour()
{
    // Declared first, so the zone is in force before the fixture is built and before the dates are
    // made.
    test::ScopedTimeZone berlin("Europe/Berlin");
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 10, 20));
    const QDateTime begin = day(2024, 10, 21, 0);
    // The end is given as a midnight, but the whole day counts. Clocks go back that night, so
    // midnight plus 86,399 s is only 22:59:59 local time, while 23:30 lies 88,200 s after
    // midnight.
    const QDateTime end = day(2024, 10, 27, 0);
    QVERIFY(f.logic->setBillsPeriod(begin, end));
    QVERIFY(f.logic->arrayRegisteredTransactionOfPeriod().isEmpty());

    // 27 October 2024 has 25 hours there: 23:30 is more than 86,399 s after its midnight.
    const TransactionPtr late = f.make(Transaction::Registered, day(2024, 10, 27, 23, 30));
    // The first instant of the following day guards the other side: the window must not reach too
    // far either.
    const TransactionPtr next = f.make(Transaction::Registered, day(2024, 10, 28, 0, 0));
    QVERIFY(f.logic->addObject(late));
    QVERIFY(f.logic->addObject(next));

    // Three ways must agree on the last hour: the list kept up to date by the adds, the rows asked
    // for by dates, and the filter over an array in memory.
    const QStringList expected{late->primaryKey()};
    QCOMPARE(keysOf(withoutOpeningBalances(f.logic->arrayRegisteredTransactionOfPeriod())),
             expected);
    QCOMPARE(keysOf(withoutOpeningBalances(f.logic->arrayRegisteredTransaction(begin, end))),
             expected);
    QCOMPARE(keysOf(TransactionLogic::arrayFromArray({late, next}, begin, end)), expected);
}

void TransactionListsTest::concurrentPaymentsLeaveListsEqualToAFreshBuild()
{
    Fixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20, 12));
    const QDateTime begin = day(2024, 3, 1, 0);
    const QDateTime end = day(2024, 3, 31, 0);
    const TransactionPtr plan = f.addTemplate(day(2024, 3, 1), Periodicity::TypeDaily);
    QVERIFY(plan);
    QVERIFY(f.logic->setBillsPeriod(begin, end));
    // With the clock on 20 March, days 1 to 20 are overdue and days 21 to 31 are planned.
    QCOMPARE(f.logic->arrayAllOverdue().size(), 20);
    QCOMPARE(f.logic->arrayPlannedTransactionOfPeriod().size(), 11);
    // Taken as a baseline, so that the count at the end measures the workers' payments alone.
    const qsizetype registeredBefore = f.logic->arrayRegisteredTransactionOfPeriod().size();

    constexpr int kWorkers = 4;
    constexpr int kRounds = 6;
    std::atomic<int> running{kWorkers};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is copied, because the loop goes on changing w while the thread runs.
        workers.emplace_back([&, w] {
            // Each worker pays its own days, some overdue and some still planned, and keeps the
            // last one paid.
            for (int round = 0; round < kRounds; ++round) {
                // Worker 0 pays days 1, 5, 9, 13, 17 and 21, worker 3 pays days 4 to 24 in the
                // same steps. Days of two workers differ modulo 4, so no occurrence is paid twice.
                const QDateTime date = day(2024, 3, 1 + w + kWorkers * (round % 7));
                const TransactionPtr paid = f.payment(plan, date);
                if (!f.logic->addObject(paid)) {
                    // Counted instead of verified: QVERIFY would return from the lambda before
                    // running is lowered, and the loop below would wait forever.
                    ++failures;
                    continue;
                }
                if (round == kRounds - 1)
                    break;
                if (!f.logic->deleteObject(paid))
                    ++failures;
                f.logic->checkAddChildTransaction(plan);
            }
            --running;
        });
    }
    // Reads the lists while they change. How many days are paid at a given moment is open, so only
    // the full sizes of 20 and 11 serve as upper limits.
    while (running > 0) {
        const auto overdue = f.logic->arrayAllOverdue();
        const auto planned = f.logic->arrayPlannedTransactionOfPeriod();
        const auto registered = f.logic->arrayRegisteredTransactionOfPeriod();
        QVERIFY(overdue.size() <= 20 && planned.size() <= 11 && !registered.contains(nullptr));
        // Events posted to this thread are delivered only when it processes them, which it would
        // not do while it loops here.
        QCoreApplication::processEvents();
    }
    for (auto& worker : workers)
        worker.join();
    QCOMPARE(failures.load(), 0);

    // The left side went through all the changes, the right side is computed anew for the same
    // range.
    QCOMPARE(occurrences(f.logic->arrayAllOverdue()),
             occurrences(f.logic->getOverdueTransactionArrayFrom(QDateTime(), Clock::now())));
    QCOMPARE(occurrences(f.logic->arrayPlannedTransactionOfPeriod()),
             occurrences(f.logic->arrayPlannedTransaction(begin, end)));
    // The order in which the workers' rows came in is not fixed, so both key lists are sorted
    // before they are compared.
    QStringList registered = keysOf(f.logic->arrayRegisteredTransactionOfPeriod());
    QStringList fresh = keysOf(f.logic->arrayRegisteredTransaction(begin, end));
    registered.sort();
    fresh.sort();
    QCOMPARE(registered, fresh);
    // Every worker kept one payment.
    QCOMPARE(fresh.size(), registeredBefore + kWorkers);
    // The kept payments are days 21 to 24, so 20 overdue and 7 planned occurrences remain, 27 of
    // 31.
    QCOMPARE(f.logic->arrayAllOverdue().size() + f.logic->arrayPlannedTransactionOfPeriod().size(),
             31 - kWorkers);
}

QTEST_GUILESS_MAIN(TransactionListsTest)
#include "tst_transactionlists.moc"
