#pragma once

#include <QtGlobal>

#include <atomic>

namespace dorvask {

// How far a long job has come and whether the user asked it to stop. The job's thread counts
// and looks at the flag between its steps; the main thread reads the count for the wait window
// and sets the flag from its Cancel button. Every member is atomic, so either side may call any
// of them.
class JobProgress
{
public:
    // A total of 0 or less means the job does not know its size.
    void setTotal(qint64 total) { m_total.store(total); }
    [[nodiscard]] qint64 total() const { return m_total.load(); }
    void setDone(qint64 done) { m_done.store(done); }
    void advance(qint64 steps = 1) { m_done.fetch_add(steps); }
    [[nodiscard]] qint64 done() const { return m_done.load(); }

    // The job stops at its next step and leaves nothing of what it had started.
    void cancel() { m_cancelled.store(true); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_cancelled{false};
};

} // namespace dorvask
