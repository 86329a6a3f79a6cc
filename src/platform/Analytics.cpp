/*
 * Hands analytics calls to one replaceable sink, and implements the sink that records them in
 * memory. The logging methods pack their arguments into an AnalyticsEvent, which goes to the sink
 * installed at that moment; session starts go to it directly. Nothing is queued or replayed, so a
 * sink must be installed before the calls it should receive.
 */
#include "platform/Analytics.h"

#include <QStringList>

namespace dorvask {

void RecordingAnalyticsSink::startSession(const QString& apiKey)
{
    std::lock_guard lock(m_mutex);
    m_sessionKeys.append(apiKey);
}

void RecordingAnalyticsSink::send(const AnalyticsEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_events.append(event);
}

// Returns a copy, so later events or clear() do not alter a list already taken.
QList<AnalyticsEvent> RecordingAnalyticsSink::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

QStringList RecordingAnalyticsSink::sessionKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionKeys;
}

void RecordingAnalyticsSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_sessionKeys.clear();
}

// Starting with a sink that does nothing, and setSink() replacing null, means sink() never returns
// null and callers need no check.
Analytics::Analytics()
    : m_sink(std::make_shared<NullAnalyticsSink>())
{}

Analytics& Analytics::instance()
{
    static Analytics analytics;
    return analytics;
}

void Analytics::startSession(const QString& apiKey)
{
    sink()->startSession(apiKey);
}

void Analytics::logEvent(const QString& name, const AnalyticsParameters& parameters, bool timed)
{
    AnalyticsEvent event;
    // The flag only picks the kind; no time is measured here.
    event.kind = timed ? AnalyticsEvent::Kind::TimedStart : AnalyticsEvent::Kind::Event;
    event.name = name;
    event.parameters = parameters;
    send(event);
}

void Analytics::endTimedEvent(const QString& name, const AnalyticsParameters& parameters)
{
    AnalyticsEvent event;
    event.kind = AnalyticsEvent::Kind::TimedEnd;
    event.name = name;
    event.parameters = parameters;
    send(event);
}

void Analytics::logError(const QString& name, const QString& message, const QString& description)
{
    AnalyticsEvent event;
    event.kind = AnalyticsEvent::Kind::Error;
    event.name = name;
    event.message = message;
    event.description = description;
    send(event);
}

void Analytics::setSink(std::shared_ptr<AnalyticsSink> sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = sink ? std::move(sink) : std::make_shared<NullAnalyticsSink>();
}

// The returned shared_ptr keeps the sink alive through a call even if setSink() replaces it
// meanwhile.
std::shared_ptr<AnalyticsSink> Analytics::sink() const
{
    std::lock_guard lock(m_mutex);
    return m_sink;
}

// The sink is called outside the lock, so a slow sink never holds up a caller that
// only swaps it.
void Analytics::send(const AnalyticsEvent& event)
{
    sink()->send(event);
}

} // namespace dorvask
