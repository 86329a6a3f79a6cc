#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace dorvask::bench {

// How the main thread answers while work runs beside it: a 10 ms timer ticks on it, and the
// longest wait between two ticks is what a user would feel as the window standing still.
class MainThreadGaps
{
public:
    MainThreadGaps()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longestMs = std::max(m_longestMs, m_sinceTick.restart()); });
        m_timer.start();
        m_sinceTick.start();
    }

    // Runs the event loop until `finished` holds. It sleeps between events as the window's loop
    // does: the form with a time limit drops WaitForMoreEvents and would spin, taking the core
    // from the work beside it. The timer's ticks wake it at least every 10 ms.
    void runUntil(const std::function<bool()>& finished)
    {
        while (!finished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_longestMs = std::max(m_longestMs, m_sinceTick.elapsed());
        m_timer.stop();
    }

    [[nodiscard]] qint64 longestMs() const { return m_longestMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

} // namespace dorvask::bench
