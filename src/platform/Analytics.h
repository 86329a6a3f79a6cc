#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace dorvask {

using AnalyticsParameters = QMap<QString, QString>;

// One thing the program reported to the usage-analytics client.
struct AnalyticsEvent
{
    enum class Kind
    {
        Event,      // a named event
        TimedStart, // a timed event begins
        TimedEnd,   // a timed event ends
        Error,      // an error report
    };

    Kind kind = Kind::Event;
    QString name;
    AnalyticsParameters parameters; // events only
    QString message;                // errors only
    QString description;            // errors only

    bool operator==(const AnalyticsEvent&) const = default;
};

// Where reported events go. Sinks are called from any thread.
class AnalyticsSink
{
public:
    virtual ~AnalyticsSink() = default;
    virtual void startSession(const QString& apiKey) = 0;
    virtual void send(const AnalyticsEvent& event) = 0;
};

// The default: nothing leaves the program.
class NullAnalyticsSink final : public AnalyticsSink
{
public:
    void startSession(const QString&) override {}
    void send(const AnalyticsEvent&) override {}
};

// Keeps what it is sent, in the order it arrived, for tests.
class RecordingAnalyticsSink final : public AnalyticsSink
{
public:
    void startSession(const QString& apiKey) override;
    void send(const AnalyticsEvent& event) override;

    [[nodiscard]] QList<AnalyticsEvent> events() const;
    [[nodiscard]] QStringList sessionKeys() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<AnalyticsEvent> m_events;
    QStringList m_sessionKeys;
};

// The usage-analytics client. It hands on exactly what it is given and adds
// nothing of its own, so no user id or password reaches an event unless a caller
// put it there. Callable from any thread.
class Analytics
{
public:
    static Analytics& instance();

    void startSession(const QString& apiKey);
    // With timed set, the event starts a timed event that endTimedEvent() ends.
    void logEvent(const QString& name, const AnalyticsParameters& parameters = {},
                  bool timed = false);
    void endTimedEvent(const QString& name, const AnalyticsParameters& parameters = {});
    void logError(const QString& name, const QString& message, const QString& description);

    // Null restores the default sink, which drops everything.
    void setSink(std::shared_ptr<AnalyticsSink> sink);
    [[nodiscard]] std::shared_ptr<AnalyticsSink> sink() const;

private:
    Analytics();
    void send(const AnalyticsEvent& event);

    mutable std::mutex m_mutex;
    std::shared_ptr<AnalyticsSink> m_sink;
};

} // namespace dorvask
