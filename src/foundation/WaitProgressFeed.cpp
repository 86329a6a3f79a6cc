#include "foundation/WaitProgressFeed.h"

#include "foundation/JobProgress.h"
#include "foundation/ShellHooks.h"

#include <QTimer>

namespace dorvask {

namespace {

// Often enough for the bar to move smoothly, seldom enough to cost the job nothing.
constexpr int kFeedIntervalMs = 100;

} // namespace

WaitProgressFeed::WaitProgressFeed(std::shared_ptr<JobProgress> progress, QObject* parent)
    : QObject(parent)
    , m_progress(std::move(progress))
    , m_timer(new QTimer(this))
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    shell->setWaitProgress(0, 0);
    // The button may outlive the job by a moment; it then reaches nothing.
    shell->setWaitCancel([weak = std::weak_ptr<JobProgress>(m_progress)] {
        if (const std::shared_ptr<JobProgress> running = weak.lock())
            running->cancel();
    });
    m_timer->setInterval(kFeedIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &WaitProgressFeed::show);
    m_timer->start();
}

WaitProgressFeed::~WaitProgressFeed()
{
    ShellHooks::current()->setWaitCancel({});
}

const std::shared_ptr<JobProgress>& WaitProgressFeed::progress() const
{
    return m_progress;
}

void WaitProgressFeed::show()
{
    ShellHooks::current()->setWaitProgress(m_progress->done(), m_progress->total());
}

} // namespace dorvask
