#include "foundation/Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace dorvask {

namespace {

QMutex& clockMutex()
{
    static QMutex mutex;
    return mutex;
}

// Guarded by clockMutex(). Kept as milliseconds since the epoch so that a fixed
// moment answers the same instant whatever time zone it was given in.
std::optional<qint64> s_fixedMSecs;
qint64 s_offsetMSecs = 0;

qint64 clockNowMSecs()
{
    QMutexLocker locker(&clockMutex());
    return s_fixedMSecs ? *s_fixedMSecs : QDateTime::currentMSecsSinceEpoch() + s_offsetMSecs;
}

} // namespace

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(clockNowMSecs());
}

// Straight from the instant: a trip through local time asks the C library for the time zone
// twice, and every journal record and new object asks for this.
double Clock::nowSecondsSince1970()
{
    return static_cast<double>(clockNowMSecs()) / 1000.0;
}

void Clock::fix(const QDateTime& moment)
{
    Q_ASSERT_X(moment.isValid(), "Clock::fix", "the clock cannot be fixed at an invalid moment");
    QMutexLocker locker(&clockMutex());
    s_fixedMSecs = moment.toMSecsSinceEpoch();
    s_offsetMSecs = 0;
}

void Clock::advance(qint64 seconds)
{
    QMutexLocker locker(&clockMutex());
    if (s_fixedMSecs)
        *s_fixedMSecs += seconds * 1000;
    else
        s_offsetMSecs += seconds * 1000;
}

void Clock::reset()
{
    restore(State{});
}

Clock::State Clock::state()
{
    QMutexLocker locker(&clockMutex());
    return State{s_fixedMSecs, s_offsetMSecs};
}

void Clock::restore(const State& state)
{
    QMutexLocker locker(&clockMutex());
    s_fixedMSecs = state.fixedMSecs;
    s_offsetMSecs = state.offsetMSecs;
}

ScopedFixedClock::ScopedFixedClock(const QDateTime& moment)
    : m_previous(Clock::state())
{
    Clock::fix(moment);
}

ScopedFixedClock::~ScopedFixedClock()
{
    Clock::restore(m_previous);
}

} // namespace dorvask
