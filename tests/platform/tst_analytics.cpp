/*
 * Drives the process-wide analytics object with a recording sink in place of the real one and
 * compares what reached it with events built by hand. The instance outlives each test, so
 * cleanup() sets the sink to null after every one; otherwise a recorder would go on collecting
 * events from the next test. The tests cover order and content, the silent default, and logging
 * from several threads at once.
 */
#include "platform/Analytics.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace dorvask;

namespace {

// Message and description keep their defaults, as only the error event, built separately, carries
// them.
AnalyticsEvent made(AnalyticsEvent::Kind kind, const QString& name,
                    const AnalyticsParameters& parameters = {})
{
    AnalyticsEvent e;
    e.kind = kind;
    e.name = name;
    e.parameters = parameters;
    return e;
}

} // namespace

class AnalyticsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void recordingSinkSeesEverythingInOrder();
    void defaultSinkSwallowsEverything();
    void eventsFromManyThreadsAllArriveInTheirThreadsOrder();
};

void AnalyticsTest::cleanup()
{
    Analytics::instance().setSink(nullptr);
}

void AnalyticsTest::recordingSinkSeesEverythingInOrder()
{
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    Analytics& analytics = Analytics::instance();
    analytics.setSink(sink);

    analytics.startSession("API-KEY");
    analytics.logEvent("Forgot Password - Open View");
    analytics.logEvent("Export", {{"Format", "CSV"}, {"Accounts", "3"}});
    // The trailing true makes this a timed event: the sink must see TimedStart here and TimedEnd
    // for the endTimedEvent() call, both under the same name.
    analytics.logEvent("Direct Connect", {{"Bank", "Demo"}}, true);
    analytics.endTimedEvent("Direct Connect", {{"Result", "OK"}});
    analytics.logError("Database", "ErrorWorkDatabaseMessage", "disk I/O error");

    AnalyticsEvent error;
    error.kind = AnalyticsEvent::Kind::Error;
    error.name = "Database";
    error.message = "ErrorWorkDatabaseMessage";
    error.description = "disk I/O error";
    const QList<AnalyticsEvent> expected{
        made(AnalyticsEvent::Kind::Event, "Forgot Password - Open View"),
        made(AnalyticsEvent::Kind::Event, "Export", {{"Format", "CSV"}, {"Accounts", "3"}}),
        made(AnalyticsEvent::Kind::TimedStart, "Direct Connect", {{"Bank", "Demo"}}),
        made(AnalyticsEvent::Kind::TimedEnd, "Direct Connect", {{"Result", "OK"}}),
        error,
    };
    QCOMPARE(sink->sessionKeys(), QStringList{"API-KEY"});
    // A failed QCOMPARE leaves the test function, so a list that is too short never reaches at(i)
    // below.
    QCOMPARE(sink->events().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(sink->events().at(i) == expected.at(i), qPrintable(expected.at(i).name));
}

void AnalyticsTest::defaultSinkSwallowsEverything()
{
    auto earlier = std::make_shared<RecordingAnalyticsSink>();
    Analytics& analytics = Analytics::instance();
    analytics.setSink(earlier);
    analytics.setSink(nullptr);

    // Null is replaced by a NullAnalyticsSink, so the calls below still have an object to go to.
    QVERIFY(std::dynamic_pointer_cast<NullAnalyticsSink>(analytics.sink()));
    analytics.startSession("API-KEY");
    analytics.logEvent("Event", {{"Key", "Value"}}, true);
    analytics.endTimedEvent("Event");
    analytics.logError("Error", "message", "description");

    // A sink that was replaced hears nothing more.
    QVERIFY(earlier->events().isEmpty());
    QVERIFY(earlier->sessionKeys().isEmpty());
}

void AnalyticsTest::eventsFromManyThreadsAllArriveInTheirThreadsOrder()
{
    constexpr int threadCount = 6;
    constexpr int eventsPerThread = 50;
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(sink);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < eventsPerThread; ++i)
                Analytics::instance().logEvent(QString("thread %1").arg(t),
                                               {{"index", QString::number(i)}});
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QList<AnalyticsEvent> events = sink->events();
    QCOMPARE(events.size(), threadCount * eventsPerThread);
    // next[t] is the index due from thread t. Threads may interleave freely, but each one's own
    // events must count 0 to 49 without a gap.
    QList<int> next(threadCount, 0);
    for (const AnalyticsEvent& e : events) {
        // Takes the part after the space: "thread 3" gives 3.
        const int t = e.name.section(' ', 1).toInt();
        QCOMPARE(e.parameters.value("index").toInt(), next[t]);
        ++next[t];
    }
}

QTEST_GUILESS_MAIN(AnalyticsTest)
#include "tst_analytics.moc"
