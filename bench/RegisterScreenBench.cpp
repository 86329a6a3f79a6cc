// The account register on screen over every year of the profile: what the user waits for from
// choosing the period to the first painted rows, and then each step of scrolling through them.
// Runs on the offscreen platform inside the bench's QApplication.

#include "RegisterScreenBench.h"

#include "BenchProfile.h"
#include "foundation/SerialQueue.h"
#include "logic/TransactionLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/UIBaseTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>

namespace dorvask::bench {

namespace {

using Register = TransactionsListViewController;

// Runs the main loop until the register has installed its rows and hidden its indicator;
// false when that did not happen in time.
bool waitForRows(Register& screen, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    UIBaseTableView* table = screen.tableView();
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const LoadIndicatorView* indicator = table->loadIndicatorView();
        if (!screen.transactions().isEmpty() && (indicator == nullptr || !indicator->isShown()))
            return true;
    }
    return false;
}

// Lets every load the register has queued end and show, whatever it found.
void settleRegister(Register& screen)
{
    SerialQueue& queue = screen.tableView()->q_loadTransactionData();
    for (int round = 0; round < 3; ++round) {
        queue.waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Every year the profile may hold: twenty back from its moment, and the next one.
std::pair<QDateTime, QDateTime> allYears()
{
    const int year = ProfileMaker::moment().date().year();
    return {QDateTime(QDate(year - 20, 1, 1), QTime(0, 0)),
            QDateTime(QDate(year + 1, 12, 31), QTime(0, 0))};
}

} // namespace

void registerAllYears(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (logic == nullptr) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const auto [from, to] = allYears();
    malloc_trim(0);
    const double rssOpen = residentMiB();
    double rssMost = rssOpen;

    double path = 0;
    double floor = 0;
    double orderTotal = 0;
    double stepMost = 0;
    double stepTotal = 0;
    qint64 steps = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        auto screen = std::make_unique<Register>();
        screen->resize(1024, 748);
        screen->show();
        screen->loadViewIfNeeded();
        // The assets heading on a month first, as the tab opens; not timed.
        settleRegister(*screen);
        screen->setContentType(Register::kContentAllAssets);
        settleRegister(*screen);
        UIBaseTableView* table = screen->tableView();

        Stopwatch watch;
        screen->periodView()->setSelectedIndex(Register::kPeriodCustom);
        screen->didSelectPeriod(Register::kPeriodCustom, from, to);
        if (!waitForRows(*screen, 600000)) {
            state.SkipWithError("the register showed no rows over all years");
            return;
        }
        table->viewport()->repaint();
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        rssMost = std::max(rssMost, residentMiB());
        // The first page shows while the order of every row is still read; the scroll bar
        // reaches every row once it is in.
        settleRegister(*screen);
        orderTotal += watch.seconds();
        rssMost = std::max(rssMost, residentMiB());

        // Top to bottom in steps of a screen, each painted before the next.
        QScrollBar* bar = table->verticalScrollBar();
        for (int value = bar->pageStep(); value <= bar->maximum() + bar->pageStep() - 1;
             value += bar->pageStep()) {
            Stopwatch step;
            bar->setValue(std::min(value, bar->maximum()));
            table->viewport()->repaint();
            const double stepTook = step.seconds();
            stepMost = std::max(stepMost, stepTook);
            stepTotal += stepTook;
            ++steps;
            // Between two steps of the wheel the window's event loop runs, as it does for the
            // user: what the register read ahead comes in there.
            QCoreApplication::processEvents();
        }
        rssMost = std::max(rssMost, residentMiB());
        rows = screen->transactions().size();
        screen.reset();

        // The floor: the register's own data load of the same rows, without any widget, on the
        // same warm profile the screen loaded from.
        Stopwatch raw;
        benchmark::DoNotOptimize(logic->getAllAssetsFrom(from, to).size());
        floor += raw.seconds();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["all_rows_ms"] =
        benchmark::Counter(orderTotal * 1000.0, benchmark::Counter::kAvgIterations);
    reportFloor(state, path, floor);
    state.counters["step_max_ms"] = stepMost * 1000.0;
    state.counters["step_mean_ms"] = steps > 0 ? stepTotal * 1000.0 / double(steps) : 0;
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["rss_growth_MiB"] = rssMost - rssOpen;
    settle(*provider);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
