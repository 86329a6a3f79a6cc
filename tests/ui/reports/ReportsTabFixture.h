/*
 * Runs the reports tab of an open profile on canned computations, so tests can count, hold and
 * time its loads. Every overridden data call of FakeDiagramLogic passes through enter, which
 * counts it, notes its thread and may block it, and ends with leave. All fakes share one static
 * Control, which a test reaches through ReportsTabFixture. The fixture first resets that state,
 * then registers the fake and the analytics recorder; showTab must follow before settleLoads can
 * succeed. On destruction the gate is opened before the stack and the background work are wound
 * up.
 */
#pragma once

#include "logic/BudgetTestFixture.h"
#include "platform/Analytics.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "storage/LogicFactory.h"
#include "support/WaitForIdle.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/reports/ReportMasterViewController.h"

#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace dorvask::test {

// The report computations with canned answers. A test can hold every computation at its start
// until it releases them; each call is counted by kind and its thread recorded.
class FakeDiagramLogic : public DiagramReportItemLogic
{
public:
    using DiagramReportItemLogic::DiagramReportItemLogic;

    // Shared by every fake made, since the profile makes its logic when the tab first asks.
    struct Control
    {
        // Guards held and threads. The counters are atomic and can be read without it.
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
        // Calls now inside the gate. An open gate also raises it for the moment a call passes
        // through.
        std::atomic<int> waiting{0};
        std::atomic<int> finished{0};
        std::atomic<int> planCalls{0};
        std::atomic<int> balanceCalls{0};
        std::atomic<int> assetCalls{0};
        std::atomic<int> futureCalls{0};
        std::atomic<int> transactionCalls{0};
        // Read afresh on each pass of the loop in dataAssetCashFlow, so a test sets it before the
        // load that should use it.
        std::atomic<int> assetRows{3};
        // One entry for each call, so a thread can appear several times. The pointers are only
        // compared, never followed.
        QList<QThread*> threads;

        // Stops only computations that enter from now on; one already past the gate runs to its
        // end.
        void hold()
        {
            std::lock_guard lock(mutex);
            held = true;
        }
        void release()
        {
            {
                // The inner block gives the mutex back before the notification, so a woken
                // computation can take it at once.
                std::lock_guard lock(mutex);
                held = false;
            }
            released.notify_all();
        }
        // Given the test's own thread, this tells whether a computation ran there instead of in
        // the background.
        [[nodiscard]] bool anyOnThread(QThread* thread)
        {
            std::lock_guard lock(mutex);
            return threads.contains(thread);
        }
        [[nodiscard]] int calls() const
        {
            // Five separate reads, so the sum is exact only while no computation is starting.
            return planCalls + balanceCalls + assetCalls + futureCalls + transactionCalls;
        }
    };

    static Control& control()
    {
        // Made on first use and kept until the process ends. Counts therefore carry over from test
        // to test until the fixture sets them back.
        static Control instance;
        return instance;
    }

    DiagramList dataPlanActual(const QDateTime&, const QDateTime&) override
    {
        // The call number goes into the names, so a result on screen such as "Income call 2" shows
        // which load it came from.
        const int call = enter(control().planCalls);
        DiagramList items;
        // Gives the income item first, 120 against a plan of 100, then the expense item, 80
        // against 100: one above its plan and one below.
        for (const bool income : {true, false}) {
            auto item = std::make_shared<DiagramReportItem>(
                QStringLiteral("%1 call %2").arg(income ? "Income" : "Expense").arg(call),
                QColor(Qt::darkGreen));
            item->setIsIncome(income);
            item->setFactValue(income ? 120 : 80);
            item->setPlanValue(100);
            items.append(item);
        }
        leave();
        return items;
    }

    ItemList dataAssetsLiabilities() override
    {
        const int call = enter(control().balanceCalls);
        ItemList items{std::make_shared<ReportItem>(QStringLiteral("Assets call %1").arg(call), 500,
                                                    QColor(Qt::darkBlue))};
        leave();
        return items;
    }

    QList<AssetsReportItem> dataAssetCashFlow() override
    {
        const int call = enter(control().assetCalls);
        QList<AssetsReportItem> rows;
        // With the default of 3 rows the first call returns "Asset 0 call 1" to "Asset 2 call 1";
        // 0 rows gives an empty report.
        for (int i = 0; i < control().assetRows; ++i) {
            AssetsReportItem row;
            row.setName(QStringLiteral("Asset %1 call %2").arg(i).arg(call));
            rows.append(row);
        }
        leave();
        return rows;
    }

    SeriesList dataFutureBalance() override
    {
        enter(control().futureCalls);
        leave();
        return {};
    }

    TransactionList dataTransactions() override
    {
        enter(control().transactionCalls);
        leave();
        return {};
    }

private:
    // Returns the number of this call within its kind, starting at 1 after a reset. Two calls at
    // the same time still get different numbers, because the atomic increment hands each its own
    // value.
    static int enter(std::atomic<int>& counter)
    {
        Control& c = control();
        const int call = ++counter;
        std::unique_lock lock(c.mutex);
        c.threads.append(QThread::currentThread());
        // Raised before the wait, so that waitUntilHeld can see a computation that is blocked.
        ++c.waiting;
        // Waiting gives up the mutex, which lets release and further calls take it. The condition
        // is tested again after every wake-up, so a stray one does not open the gate.
        c.released.wait(lock, [&c] { return !c.held; });
        --c.waiting;
        return call;
    }
    // Counted before the caller has the result. A test that needs the result installed in the tab
    // waits with settleLoads instead.
    static void leave() { ++control().finished; }
};

// An open profile whose report computations are the fake, analytics recorded, and the reports
// tab at the root of a stack with a hidden bar, as the tab bar builds it.
struct ReportsTabFixture : BudgetFixture
{
    ReportsTabFixture()
    {
        FakeDiagramLogic::Control& c = FakeDiagramLogic::control();
        // A gate left closed by an earlier test would block the first load of this one.
        c.release();
        c.planCalls = 0;
        c.balanceCalls = 0;
        c.assetCalls = 0;
        c.futureCalls = 0;
        c.transactionCalls = 0;
        c.finished = 0;
        c.assetRows = 3;
        {
            std::lock_guard lock(c.mutex);
            c.threads.clear();
        }
        // Must happen before showTab, whose first load asks for this logic.
        LogicFactory::registerLogic(
            DiagramReportItem::staticGetClassLogic(), [](BaseProvider& provider) {
                return std::unique_ptr<LogicObject>(std::make_unique<FakeDiagramLogic>(provider));
            });
        Analytics::instance().setSink(events);
    }
    ~ReportsTabFixture()
    {
        // Comes first: a computation still blocked in enter would keep the background from ever
        // becoming idle below.
        control().release();
        stack.reset();
        (void)waitForBackgroundIdle();
        QCoreApplication::processEvents();
        Analytics::instance().setSink(nullptr);
        // The factory is shared by the whole process, so the fake is taken out again, after the
        // background work that might use it has ended.
        LogicFactory::unregisterLogic(DiagramReportItem::staticGetClassLogic());
    }
    ReportsTabFixture(const ReportsTabFixture&) = delete;
    ReportsTabFixture& operator=(const ReportsTabFixture&) = delete;

    static FakeDiagramLogic::Control& control() { return FakeDiagramLogic::control(); }

    // The tab shown in a window of that size (taller than wide is portrait), its first load
    // done.
    [[nodiscard]] bool showTab(const QSize& size = QSize(768, 1024))
    {
        tab = new ReportMasterViewController;
        stack = std::make_unique<NavigationController>(tab);
        stack->setNavigationBarHidden(true);
        stack->resize(size);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()))
            return false;
        return settleLoads();
    }

    // Waits until the tab's loads ran and their results were installed.
    [[nodiscard]] bool settleLoads()
    {
        // False before showTab, after the tab is gone, and while it has no load indicator.
        if (!tab || !tab->loadIndicatorView())
            return false;
        return waitForIdle(tab->loadIndicatorView()->q_loadData());
    }

    // Waits until a held computation has started.
    [[nodiscard]] static bool waitUntilHeld(int waiting = 1)
    {
        // Passes on reaching the number or more, since further loads may queue up at the gate. It
        // gives up after 60 seconds.
        return QTest::qWaitFor([waiting] { return control().waiting.load() >= waiting; }, 60000);
    }

    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : events->events())
            names.append(event.name);
        return names;
    }

    // Shared with Analytics, which is handed the same recorder as its sink.
    std::shared_ptr<RecordingAnalyticsSink> events = std::make_shared<RecordingAnalyticsSink>();
    std::unique_ptr<NavigationController> stack;
    // Turns null by itself when the tab is destroyed, which settleLoads relies on.
    QPointer<ReportMasterViewController> tab;
};

} // namespace dorvask::test
