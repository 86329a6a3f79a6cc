#pragma once

#include <QLatin1String>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace dorvask {

// Every serial queue of the program carries this label.
inline constexpr QLatin1String kQueueLabel("com.quodlin.dorvask");

// One worker thread running tasks one at a time, in the order they were posted.
// An exception escaping a task is logged and the queue goes on.
//
// Tasks run without a Qt event loop: a task that needs one (timers, deleteLater,
// queued signals) hands that part to the main thread with onMain.
//
// Destruction stops accepting tasks from other threads, runs everything already
// queued (and whatever those tasks post to this queue), then joins the worker.
// Nothing runs on the queue after the destructor returns. Destroying a queue from
// one of its own tasks is a programming error and stops the program.
class SerialQueue
{
public:
    explicit SerialQueue(const QString& label = kQueueLabel);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] QString label() const { return m_label; }

    // A task posted while the queue shuts down is dropped and the drop logged.
    void async(std::function<void()> fn);

    // Runs fn on the queue and waits for it. From the queue's own thread fn runs
    // inline, since waiting for ourselves would never end.
    void sync(const std::function<void()>& fn);

    // Returns once the queue has nothing left to run: every task posted before the
    // call and everything those tasks posted here. From the queue's own thread the
    // waiting tasks are run inline, in order, before it returns.
    void waitUntilIdle();

    [[nodiscard]] bool isCurrentThread() const;

    // Tasks posted and not finished: those waiting and the one running.
    [[nodiscard]] int operationCount() const;
    // Tasks waiting to start; the running one is not counted, so a task that asks from its own
    // main-thread follow-up learns whether more work came after it.
    [[nodiscard]] int pendingCount() const;
    // Drops every task that has not started; the running one finishes. Returns how many went.
    int cancelPending();

    // When set, what a finished task captured is let go on the main thread rather than on the
    // worker: a queue whose tasks hold the open profile must never be the last to let go of
    // it. Waiters then see the queue idle before that state is gone; the main thread lets it
    // go on its next turn.
    void setReleasesTasksOnMainThread(bool onMainThread);

private:
    void run();
    [[nodiscard]] bool runNext(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] bool enqueue(std::function<void()> fn);

    const QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    int m_running = 0;
    bool m_stopping = false;
    std::atomic<bool> m_releaseOnMain = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace dorvask
