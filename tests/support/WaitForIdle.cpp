#include "support/WaitForIdle.h"

#include "foundation/SerialQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <functional>

namespace dorvask::test {

namespace {

// Runs what is waiting for the main thread; answers whether anything ran.
bool drainMainThread(const QDeadlineTimer& deadline)
{
    bool ranSomething = false;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dispatcher == nullptr || !dispatcher->processEvents(QEventLoop::AllEvents))
            break;
        ranSomething = true;
    }
    return ranSomething;
}

bool settle(const std::function<bool(const QDeadlineTimer&)>& waitForWorkers, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!waitForWorkers(deadline))
            return false;
        // Once the workers are idle and the main thread had nothing to do, nothing can
        // have posted new work to either.
        if (!drainMainThread(deadline))
            return true;
    }
    return false;
}

} // namespace

bool waitForIdle(SerialQueue& queue, int timeoutMs)
{
    return settle(
        [&queue](const QDeadlineTimer&) {
            queue.waitUntilIdle();
            return true;
        },
        timeoutMs);
}

bool waitForBackgroundIdle(int timeoutMs)
{
    return settle(
        [](const QDeadlineTimer& deadline) {
            return QThreadPool::globalInstance()->waitForDone(int(deadline.remainingTime()));
        },
        timeoutMs);
}

} // namespace dorvask::test
