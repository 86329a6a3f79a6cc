/*
 * Counts running network activities and sends activeChanged only when the count leaves or reaches
 * zero. An Activity adds one to the count when created and takes it away once at most, with
 * m_running recording whether it still owes that end.
 */
#include "ui/kit/NetworkActivityIndicator.h"

#include "foundation/Log.h"

#include <utility>

namespace dorvask {

NetworkActivityIndicator& NetworkActivityIndicator::shared()
{
    // Never deleted: screens may still end their activity while the program shuts down.
    static NetworkActivityIndicator* const indicator = new NetworkActivityIndicator;
    return *indicator;
}

void NetworkActivityIndicator::begin()
{
    ++m_count;
    if (m_count == 1)
        emit activeChanged(true);
}

void NetworkActivityIndicator::end()
{
    if (m_count == 0) {
        logMessage(QStringLiteral("Network activity ended that never began"));
        return;
    }
    --m_count;
    if (m_count == 0)
        emit activeChanged(false);
}

bool NetworkActivityIndicator::isActive() const
{
    return m_count > 0;
}

NetworkActivityIndicator::Activity::Activity()
    : m_running(true)
{
    shared().begin();
}

NetworkActivityIndicator::Activity::~Activity()
{
    end();
}

NetworkActivityIndicator::Activity::Activity(Activity&& other) noexcept
    : m_running(std::exchange(other.m_running, false))
{}

NetworkActivityIndicator::Activity&
NetworkActivityIndicator::Activity::operator=(Activity&& other) noexcept
{
    if (this != &other) {
        // The activity held so far ends before the other's is taken over, else its count would
        // never come down. The other is left not running, so its destructor ends nothing.
        end();
        m_running = std::exchange(other.m_running, false);
    }
    return *this;
}

bool NetworkActivityIndicator::Activity::isRunning() const
{
    return m_running;
}

void NetworkActivityIndicator::Activity::end()
{
    // The flag drops before the count does, so a listener of activeChanged that calls end() again
    // changes nothing.
    if (!std::exchange(m_running, false))
        return;
    shared().end();
}

} // namespace dorvask
