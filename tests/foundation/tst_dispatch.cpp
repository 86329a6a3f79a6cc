/*
 * Exercises a serial task queue and the helpers that post work to the main thread or to a
 * background one. The queue tests drive async, sync, waitUntilIdle, cancelPending and destruction,
 * using semaphores or flags to hold a task in place so that counts and order do not depend on
 * timing. The main-thread tests need a running event loop, which the QTRY macros provide while
 * they poll. Tasks capture locals by reference, so a test has to see its tasks finished or dropped
 * before it returns.
 */
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace dorvask;

class DispatchTest : public QObject
{
    Q_OBJECT

private slots:
    void queueCarriesTheProgramLabel();
    void tasksFromFourThreadsRunOneAtATimeInEachThreadsOrder();
    void waitUntilIdleWaitsForTasksAndWhatTheyPosted();
    void syncRunsOnTheQueueBeforeReturning();
    void syncFromInsideATaskRunsInline();
    void waitUntilIdleFromInsideATaskRunsTheWaitingTasks();
    void throwingTaskIsLoggedAndTheQueueGoesOn();
    void destroyingAQueueRunsQueuedTasksAndNothingAfter();
    void countsTellWaitingFromRunningAndCancelDropsOnlyTheWaiting();
    void syncReturnsWhenItsTaskIsDropped();
    void onMainFromAWorkerRunsOnTheMainThread();
    void onMainFromTheMainThreadWaitsForALaterTurn();
    void onMainSkipsADestroyedContext();
    void onBackgroundRunsOffTheMainThread();
};

void DispatchTest::queueCarriesTheProgramLabel()
{
    SerialQueue queue;
    QCOMPARE(queue.label(), QStringLiteral("com.quodlin.dorvask"));
    QCOMPARE(SerialQueue(QStringLiteral("other")).label(), QStringLiteral("other"));
}

// Four posters compete for the queue. The test asserts that tasks never overlap and that each
// poster's tasks keep their order, but leaves the mix between posters open.
void DispatchTest::tasksFromFourThreadsRunOneAtATimeInEachThreadsOrder()
{
    constexpr int kThreads = 4;
    constexpr int kTasksPerThread = 250;
    SerialQueue queue;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // Only touched by queue tasks, which the queue itself keeps apart.
    std::vector<std::pair<int, int>> ran;
    // Holds the posters back until all four threads exist, so that they post at the same time and
    // not one after another.
    std::counting_semaphore<kThreads> start(0);

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            start.acquire();
            for (int i = 0; i < kTasksPerThread; ++i) {
                queue.async([&, t, i] {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // another task was still inside.
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    // Gives other threads a chance to run in the middle of the task, which makes
                    // an overlap more likely to show.
                    QThread::yieldCurrentThread();
                    ran.emplace_back(t, i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    start.release(kThreads);
    // The posters must be finished before the wait, or the queue could be idle for a moment while
    // tasks are still to come.
    for (auto& poster : posters)
        poster.join();
    queue.waitUntilIdle();

    QCOMPARE(int(ran.size()), kThreads * kTasksPerThread);
    QVERIFY(!overlapped);
    // Holds the next index expected from each poster. The sequence (0,0), (1,0), (0,1) passes,
    // while (0,1) before (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, index] : ran) {
        QCOMPARE(index, next[thread]);
        ++next[thread];
    }
}

void DispatchTest::waitUntilIdleWaitsForTasksAndWhatTheyPosted()
{
    SerialQueue queue;
    std::binary_semaphore gate(0);
    std::atomic<int> count{0};
    // The first task holds the queue until every other task has been posted, so
    // the wait below starts with a backlog.
    queue.async([&] { gate.acquire(); });
    for (int i = 0; i < 100; ++i) {
        queue.async([&] {
            ++count;
            queue.async([&] {
                ++count;
                queue.async([&] { ++count; });
            });
        });
    }
    gate.release();
    queue.waitUntilIdle();
    // 100 tasks each post a second, which posts a third: 100 × 3 = 300. Waiting just for the tasks
    // known at the call would give a smaller count.
    QCOMPARE(count.load(), 300);
}

void DispatchTest::syncRunsOnTheQueueBeforeReturning()
{
    SerialQueue queue;
    // Plain variables are enough here, since sync returns after the task has finished and nothing
    // else touches them.
    int value = 0;
    bool onQueue = false;
    queue.sync([&] {
        onQueue = queue.isCurrentThread();
        value = 42;
    });
    QVERIFY(onQueue);
    QCOMPARE(value, 42);
}

void DispatchTest::syncFromInsideATaskRunsInline()
{
    SerialQueue queue;
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        // The queue is busy with the outer task, so queueing this one and waiting for it would
        // block forever. It runs in place, which puts 2 between 1 and 3.
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    queue.waitUntilIdle();
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
}

void DispatchTest::waitUntilIdleFromInsideATaskRunsTheWaitingTasks()
{
    SerialQueue queue;
    std::vector<int> order;
    queue.async([&] {
        queue.async([&] { order.push_back(1); });
        queue.async([&] { order.push_back(2); });
        // The calling task cannot finish while it waits, so the call runs the two waiting tasks
        // itself. That is why 3 comes last.
        queue.waitUntilIdle();
        order.push_back(3);
    });
    queue.waitUntilIdle();
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
}

void DispatchTest::throwingTaskIsLoggedAndTheQueueGoesOn()
{
    ScopedLogCapture log;
    SerialQueue queue;
    bool ranAfter = false;
    queue.async([] { throw std::runtime_error("disk full"); });
    // An int is not a std::exception and has no message, hence the "unknown exception" entry. The
    // sync call must still return, and the exception must not reach the caller.
    queue.sync([] { throw 7; });
    queue.async([&] { ranAfter = true; });
    queue.waitUntilIdle();
    QVERIFY(ranAfter);
    QVERIFY(log.contains(QStringLiteral("CRASH com.quodlin.dorvask disk full")));
    QVERIFY(log.contains(QStringLiteral("CRASH com.quodlin.dorvask unknown exception")));
}

void DispatchTest::destroyingAQueueRunsQueuedTasksAndNothingAfter()
{
    ScopedLogCapture log;
    std::atomic<int> ran{0};
    std::atomic<int> lateRan{0};
    std::atomic<bool> followUpRan{false};
    std::binary_semaphore gate(0);
    auto owned = std::make_unique<SerialQueue>();
    // unique_ptr::reset clears its pointer before it deletes the object, so posts made during the
    // destruction need this separate raw pointer.
    SerialQueue* queue = owned.get();
    queue->async([&] { gate.acquire(); });
    for (int i = 0; i < 500; ++i)
        queue->async([&] { ++ran; });
    // Work a draining task posts to its own queue belongs to it and still runs.
    queue->async([&] { queue->async([&] { followUpRan = true; }); });

    std::thread destroyer([&] { owned.reset(); });
    // The gate holds the destructor in its drain, so the object is still there;
    // keep posting until the queue refuses, which shows the destructor has begun.
    int latePosts = 0;
    // Ends the loop after ten seconds should the refusal never be logged, so the test fails
    // instead of hanging.
    QDeadlineTimer deadline(10000);
    while (!log.contains(QStringLiteral("shutting down")) && !deadline.hasExpired()) {
        queue->async([&] { ++lateRan; });
        ++latePosts;
        QThread::yieldCurrentThread();
    }
    // Read before the gate opens, and posting has stopped by then too: once the gate is released
    // the destructor can finish and the queue is gone. The checks wait until after the join,
    // because a failed QVERIFY returns at once and destroying a joinable std::thread terminates
    // the program.
    const bool refused = log.contains(QStringLiteral("shutting down"));
    gate.release();
    destroyer.join();

    QVERIFY(refused);
    QCOMPARE(ran.load(), 500);
    QVERIFY(followUpRan);
    // Every post but the refused last one had been accepted and ran.
    QCOMPARE(lateRan.load(), latePosts - 1);
}

void DispatchTest::countsTellWaitingFromRunningAndCancelDropsOnlyTheWaiting()
{
    SerialQueue queue;
    std::counting_semaphore<1> started(0);
    std::counting_semaphore<1> release(0);
    std::atomic<int> ran{0};
    queue.async([&] {
        started.release();
        release.acquire();
        ++ran;
    });
    // Once this returns the first task is surely running, so the counts are fixed: one running and
    // two waiting make 3 operations, of which 2 are pending.
    started.acquire();
    queue.async([&] { ++ran; });
    queue.async([&] { ++ran; });
    QCOMPARE(queue.operationCount(), 3);
    QCOMPARE(queue.pendingCount(), 2);

    QCOMPARE(queue.cancelPending(), 2);
    // The running task is not interrupted by the cancel and still counts until it ends.
    QCOMPARE(queue.operationCount(), 1);
    release.release();
    queue.waitUntilIdle();
    QCOMPARE(ran.load(), 1);
    QCOMPARE(queue.operationCount(), 0);
}

void DispatchTest::syncReturnsWhenItsTaskIsDropped()
{
    SerialQueue queue;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    queue.async([&] {
        started = true;
        while (!release)
            QThread::msleep(1);
    });
    // The blocker must have left the waiting list first, or the pending count of 1 checked below
    // could be the blocker and not the sync task.
    QTRY_VERIFY_WITH_TIMEOUT(started.load(), 60000);

    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        queue.sync([&] { ran = true; });
        returned = true;
    });
    // Whatever the checks say, the blocker and the caller end before the queue goes.
    struct Finish
    {
        std::atomic<bool>& release;
        std::thread& caller;
        // Runs on every way out, including the early return of a failed QTRY check. As the last
        // local declared it is destroyed first, so the blocker is let go before the queue's
        // destructor waits for it. The detach avoids the program's end that destroying a joinable
        // thread causes.
        ~Finish()
        {
            release = true;
            if (caller.joinable())
                caller.detach();
        }
    } finish{release, caller};
    // Waits until the caller's sync task is in the queue. Cancelling earlier would drop nothing
    // and leave the caller waiting.
    QTRY_COMPARE_WITH_TIMEOUT(queue.pendingCount(), 1, 60000);
    QCOMPARE(queue.cancelPending(), 1);
    // The caller learns its task will never run instead of waiting for it forever.
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 60000);
    caller.join();
    release = true;
    queue.waitUntilIdle();
    QVERIFY(!ran.load());
    QCOMPARE(queue.operationCount(), 0);
}

void DispatchTest::onMainFromAWorkerRunsOnTheMainThread()
{
    std::atomic<bool> done{false};
    std::atomic<bool> wasMain{false};
    // The flags start with the value that would fail the test, so a task that never sets them
    // cannot pass unnoticed.
    std::atomic<bool> posterWasMain{true};
    onBackground([&] {
        posterWasMain = isMainThread();
        onMain([&] {
            wasMain = isMainThread();
            // Set last, so that whoever sees done also sees the result stored before it.
            done = true;
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QVERIFY(!posterWasMain);
    QVERIFY(wasMain);
}

void DispatchTest::onMainFromTheMainThreadWaitsForALaterTurn()
{
    std::vector<int> order;
    // Even on the main thread the call is posted, not run in place. It gets its turn when the
    // check below runs the event loop, so 1 is stored first.
    onMain([&] { order.push_back(2); });
    order.push_back(1);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t(2), 60000);
    QCOMPARE(order, (std::vector<int>{1, 2}));
}

void DispatchTest::onMainSkipsADestroyedContext()
{
    bool calledForDeleted = false;
    bool calledForLive = false;
    bool sentinel = false;
    auto doomed = std::make_unique<QObject>();
    QObject live;
    onMain(doomed.get(), [&] { calledForDeleted = true; });
    onMain(&live, [&] { calledForLive = true; });

    // A context destroyed while a worker's post is on its way is skipped as well.
    auto doomedFromWorker = std::make_unique<QObject>();
    bool calledForDeletedFromWorker = false;
    std::thread worker([&, context = doomedFromWorker.get()] {
        onMain(context, [&] { calledForDeletedFromWorker = true; });
    });
    // Joining ensures the worker has made its post while the context still exists. No events have
    // been processed so far, so both doomed calls are still waiting when their contexts are
    // destroyed.
    worker.join();

    doomed.reset();
    doomedFromWorker.reset();
    // Posted last as an end marker: with posts delivered in order, the earlier calls have had
    // their turn or been skipped once this has run.
    onMain([&] { sentinel = true; });
    QTRY_VERIFY_WITH_TIMEOUT(sentinel, 60000);
    QVERIFY(calledForLive);
    QVERIFY(!calledForDeleted);
    QVERIFY(!calledForDeletedFromWorker);
}

void DispatchTest::onBackgroundRunsOffTheMainThread()
{
    std::atomic<bool> done{false};
    std::atomic<bool> wasMain{true};
    onBackground([&] {
        wasMain = isMainThread();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QVERIFY(!wasMain);
    QVERIFY(isMainThread());
}

QTEST_GUILESS_MAIN(DispatchTest)
#include "tst_dispatch.moc"
