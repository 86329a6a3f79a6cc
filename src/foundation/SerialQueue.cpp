#include "foundation/SerialQueue.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <exception>

namespace dorvask {

SerialQueue::SerialQueue(const QString& label)
    : m_label(label)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(m_label);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    if (isCurrentThread())
        qFatal("SerialQueue %s destroyed from one of its own tasks", qUtf8Printable(m_label));
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workAvailable.notify_all();
    m_thread->wait();
}

void SerialQueue::async(std::function<void()> fn)
{
    if (!enqueue(std::move(fn)))
        logMessage(QStringLiteral("SerialQueue %1 is shutting down; task dropped").arg(m_label));
}

void SerialQueue::sync(const std::function<void()>& fn)
{
    if (isCurrentThread()) {
        fn();
        return;
    }

    struct Completion
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    } completion;
    // Signals when the queue lets go of the task: after it ran (also when fn threw), or when it
    // was dropped unrun by cancelPending, so the caller is never left waiting for a task that
    // will not come. The notify happens under the lock: once the caller sees the flag it
    // destroys the completion, which must by then be untouched by this thread.
    std::shared_ptr<void> signalOnRelease(nullptr, [&completion](void*) {
        std::lock_guard lock(completion.mutex);
        completion.finished = true;
        completion.done.notify_all();
    });

    // Signalled within the run, not when the task is let go: a queue that lets its tasks go on
    // the main thread would otherwise never wake a main thread waiting here.
    const bool accepted = enqueue([&fn, signal = std::move(signalOnRelease)]() mutable {
        const auto done = qScopeGuard([&signal] { signal.reset(); });
        fn();
    });
    if (!accepted) {
        logMessage(
            QStringLiteral("SerialQueue %1 is shutting down; sync task dropped").arg(m_label));
        return;
    }
    std::unique_lock lock(completion.mutex);
    completion.done.wait(lock, [&completion] { return completion.finished; });
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    if (isCurrentThread()) {
        while (runNext(lock)) {
        }
        return;
    }
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
}

bool SerialQueue::isCurrentThread() const
{
    return QThread::currentThread() == m_thread.get();
}

int SerialQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tasks.size()) + m_running;
}

int SerialQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tasks.size());
}

int SerialQueue::cancelPending()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
        if (m_running == 0)
            m_idle.notify_all();
    }
    // Captured state goes outside the lock: releasing it may post to this queue.
    return static_cast<int>(dropped.size());
}

void SerialQueue::setReleasesTasksOnMainThread(bool onMainThread)
{
    m_releaseOnMain.store(onMainThread);
}

bool SerialQueue::enqueue(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        // While draining, the queued tasks may still post follow-up work here;
        // that work belongs to them and must not be lost.
        if (m_stopping && !isCurrentThread())
            return false;
        m_tasks.push_back(std::move(fn));
    }
    m_workAvailable.notify_one();
    return true;
}

bool SerialQueue::runNext(std::unique_lock<std::mutex>& lock)
{
    if (m_tasks.empty())
        return false;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    ++m_running;
    lock.unlock();
    try {
        task();
    } catch (const std::exception& e) {
        logCrash(m_label, QString::fromUtf8(e.what()));
    } catch (...) {
        logCrash(m_label, QStringLiteral("unknown exception"));
    }
    if (m_releaseOnMain.load() && QCoreApplication::instance() != nullptr && !isMainThread())
        onMain([released = std::move(task)] {});
    // Captured state is released before the queue can look idle to a waiter.
    task = nullptr;
    lock.lock();
    --m_running;
    return true;
}

void SerialQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workAvailable.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (!runNext(lock))
            break; // stopping and nothing left
        if (m_tasks.empty() && m_running == 0)
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace dorvask
