/*
 * Delays a write and runs it on one worker thread, which sleeps until a request sets a deadline.
 * The flags and the deadline are guarded by the mutex, which is released while the write runs.
 */
#include "storage/SettingsWriteBehind.h"

#include "foundation/Log.h"

#include <utility>

namespace dorvask {

SettingsWriteBehind::SettingsWriteBehind(std::chrono::milliseconds delay,
                                         std::function<void()> write)
    : m_delay(delay)
    , m_write(std::move(write))
{}

SettingsWriteBehind::~SettingsWriteBehind()
{
    stop();
}

// Later requests do not move the deadline: with a delay of 500 ms, requests at 0, 200 and 400 ms
// share one write at 500.
void SettingsWriteBehind::request()
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_due)
        return;
    m_due = true;
    m_deadline = std::chrono::steady_clock::now() + m_delay;
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_wake.notify_all();
}

void SettingsWriteBehind::cancel()
{
    std::lock_guard lock(m_mutex);
    m_due = false;
    m_wake.notify_all();
}

void SettingsWriteBehind::stop()
{
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_due = false;
        m_wake.notify_all();
        // Joined only after the lock is released, since run() needs the mutex to see m_stopping
        // and return.
        worker = std::move(m_worker);
    }
    if (worker.joinable())
        worker.join();
}

void SettingsWriteBehind::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_due; });
        // The changes of the next moments go into the same write.
        while (!m_stopping && m_due && std::chrono::steady_clock::now() < m_deadline)
            m_wake.wait_until(lock, m_deadline);
        if (m_stopping)
            return;
        if (!m_due)
            continue;
        // Cleared before unlocking, so a request made during the write sets it again and gets its
        // own write.
        m_due = false;
        lock.unlock();
        guardedCall("settingsWriteBehind", m_write);
        lock.lock();
    }
}

} // namespace dorvask
