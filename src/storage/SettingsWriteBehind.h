#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace dorvask {

// Runs a write on a worker thread of its own a short while after it was asked for, so that a
// burst of changes costs one write and the thread that changed something never waits for the
// disk. The write itself decides what it writes; this only decides when.
//
// The worker starts with the first request. Requests made before the waiting write has started
// ride along with it; a request made while a write runs waits for the next one.
class SettingsWriteBehind
{
public:
    SettingsWriteBehind(std::chrono::milliseconds delay, std::function<void()> write);
    // stop()
    ~SettingsWriteBehind();
    SettingsWriteBehind(const SettingsWriteBehind&) = delete;
    SettingsWriteBehind& operator=(const SettingsWriteBehind&) = delete;

    // A write no later than the delay after the earliest request not yet served.
    void request();
    // Drops the write that waits (a running one goes on): for a caller about to write itself.
    void cancel();
    // Drops the write that waits, lets a running one finish and ends the worker. Requests
    // after it are ignored.
    void stop();

private:
    void run();

    const std::chrono::milliseconds m_delay;
    const std::function<void()> m_write;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_due = false;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace dorvask
