#include "ReportTwentyYearsBench.h"

#include "BenchProfile.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "logic/CategoryLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/reports/AllTransactionReportView.h"
#include "ui/reports/BarGraphView.h"
#include "ui/reports/FutureBalanceReportView.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace dorvask::bench {

namespace {

using Tab = ReportMasterViewController;

// The day the reports are read on: a year and a half after the profile was written, as a user
// who kept it meets it (the period ends that year). The program's start-up registered the
// automatic rows due since, and its bill minder shows the month with what is overdue.
const QDateTime kTwentyYearsToday(QDate(2026, 12, 18), QTime(12, 0));
// The longest period the report filter offers on the generated profile's books.
const QDate kTwentyYearsBegin(2006, 12, 1);
const QDate kTwentyYearsEnd(2026, 12, 31);
// The report area of the tab in landscape.
const QRectF kTwentyYearsPage(0, 0, 982, 620);

qint64 twentyYearsSeconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// What the program has done by the time the reports tab is chosen: the automatic rows due since
// the profile was last open registered, the bill minder's month and overdue rows read, every
// account's sums computed.
void startAsTheProgramDoes(DatabaseProvider& provider)
{
    if (auto* transactions = provider.logicFor<TransactionLogic, Transaction>()) {
        transactions->registerAutomaticTransactions();
        const QDate today = kTwentyYearsToday.date();
        const QDate first(today.year(), today.month(), 1);
        (void)transactions->setBillsPeriod(QDateTime(first, QTime(0, 0)),
                                           QDateTime(first.addMonths(1).addDays(-1), QTime(0, 0)));
        benchmark::DoNotOptimize(transactions->arrayRegisteredTransactionOfPeriod().size() +
                                 transactions->arrayPlannedTransactionOfPeriod().size() +
                                 transactions->arrayAllOverdue().size());
    }
    loadAccountSums(provider);
    settle(provider);
}

// The report filter as a user leaves it for these reports: the period, every account, every
// account on the future balance.
void setTwentyYearsFilter(SettingsHandler& settings)
{
    settings.setReportsBeginDate(QDateTime(kTwentyYearsBegin, QTime(0, 0)));
    settings.setReportsEndDate(QDateTime(kTwentyYearsEnd, QTime(0, 0)));
    settings.setReportsCashFlow({});
    settings.setFutureBalanceArray({});
}

// What the future balance is made of, read with plain SQL: every registered row of the cash
// accounts and cards with the columns their balance needs, and every planned template.
const QList<QByteArray>& futureBalanceFloorStatements()
{
    static const QList<QByteArray> statements{
        "SELECT `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
        "`secondCashFlowPrimaryKey`, `liabilitiesPrimaryKey`, `sum`, `secondSum`, `principal`, "
        "`extraPayment`, `isBalanceChange` FROM `transactions` WHERE `transactionClassType` IN "
        "(0, 3) AND `isDeleted` = 0 AND (`cashFlowPrimaryKey` IN (SELECT `primaryKey` FROM "
        "`balance` WHERE `balanceType` IN (0, 1) AND `isDeleted` = 0) OR "
        "`secondCashFlowPrimaryKey` IN (SELECT `primaryKey` FROM `balance` WHERE `balanceType` "
        "IN (0, 1) AND `isDeleted` = 0))",
        "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN (1, 2)",
    };
    return statements;
}

// The period's registered and imported rows of every account without the program's own
// opening balances and adjustments, newest first: the rows the page shows.
QByteArray allTransactionsTwentyYearsFloor()
{
    return "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN "
           "(0, 3) AND `date` >= " +
           QByteArray::number(twentyYearsSeconds(kTwentyYearsBegin)) + " AND `date` < " +
           QByteArray::number(twentyYearsSeconds(kTwentyYearsEnd.addDays(1))) +
           " AND `transactionTypePrimaryKey` <> '" +
           TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance).toUtf8() +
           "' AND `transactionTypePrimaryKey` <> '" +
           TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment).toUtf8() +
           "' ORDER BY `date` DESC, `rowid` DESC";
}

double twentyYearsFloor(const QString& path, const QList<QByteArray>& statements, qint64* rows)
{
    sqlite3* db = openRaw(path);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    qint64 read = 0;
    for (const QByteArray& sql : statements)
        read += stepAll(db, sql.constData());
    const double took = watch.seconds();
    sqlite3_close(db);
    if (rows != nullptr)
        *rows = read;
    return took;
}

// One first load of a kind: the profile opened anew with its account sums in (what the accounts
// tab waits for), the data computed as the tab's queue computes them, then handed to the page,
// which lays itself out and paints.
void twentyYearsFirstLoad(benchmark::State& state, const QString& documents, int kind,
                          const QList<QByteArray>& floorStatements)
{
    BenchProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    const ScopedFixedClock clock(kTwentyYearsToday);
    double path = 0;
    double loads = 0;
    double shows = 0;
    double floor = 0;
    qint64 items = 0;
    qint64 points = 0;
    qint64 floorRows = 0;
    for (auto _ : state) {
        std::shared_ptr<DatabaseProvider> provider = profile.open();
        auto* report =
            provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
        auto* categories = provider ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
        if (report == nullptr || categories == nullptr || !provider->settingsHandler()) {
            state.SkipWithError("the profile did not open");
            return;
        }
        startAsTheProgramDoes(*provider);
        setTwentyYearsFilter(*provider->settingsHandler());
        const QDateTime begin(kTwentyYearsBegin, QTime(0, 0));
        const QDateTime end(kTwentyYearsEnd, QTime(0, 0));

        Stopwatch watch;
        Tab::ReportData data = Tab::loadDataForReport(kind, report, categories, begin, end);
        // The sums are in before the watch starts, so this is not expected to repeat.
        while (data.sumsUnsettled) {
            QCoreApplication::processEvents();
            data = Tab::loadDataForReport(kind, report, categories, begin, end);
        }
        const double loaded = watch.seconds();
        Stopwatch showing;
        if (kind == Tab::kReportFutureBalance) {
            const auto series =
                DiagramReportItemLogic::dataOnlyCheckedFutureBalance(data.futureBalance);
            FutureBalanceReportView page(kTwentyYearsPage, series);
            QImage canvas(page.size(), QImage::Format_ARGB32_Premultiplied);
            page.render(&canvas);
            benchmark::DoNotOptimize(canvas.constBits());
            items = series.size();
            for (const auto& one : series)
                points =
                    std::max<qint64>(points, one->valueArray() ? one->valueArray()->size() : 0);
        } else {
            AllTransactionReportView page(kTwentyYearsPage);
            page.setItems(data.transactions);
            QImage canvas(page.size(), QImage::Format_ARGB32_Premultiplied);
            page.render(&canvas);
            benchmark::DoNotOptimize(canvas.constBits());
            items = data.transactions.size();
        }
        const double shown = showing.seconds();
        const double took = watch.seconds();
        state.SetIterationTime(took);
        path += took;
        loads += loaded;
        shows += shown;
        data = Tab::ReportData();
        BenchProfile::close(provider);

        floor += twentyYearsFloor(profile.databasePath(), floorStatements, &floorRows);
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["load_ms"] = loads * 1000 / iterations;
    state.counters["show_ms"] = shows * 1000 / iterations;
    if (kind == Tab::kReportFutureBalance) {
        state.counters["series"] = double(items);
        state.counters["points"] = double(points);
    } else {
        state.counters["rows"] = double(items);
    }
    state.counters["floor_rows"] = double(floorRows);
    reportFloor(state, path, floor);
}

// Runs the event loop until the condition holds; false after the time.
bool twentyYearsRunUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    return true;
}

void twentyYearsRunFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
}

// The report list's answer for a kind, as a user's pick in it gives it to the tab.
void pickReport(Tab& tab, int kind)
{
    ReportsListViewController list;
    tab.baseViewControllerItemSelected(&list, kind);
}

bool balanceIsShown(const Tab& tab)
{
    return tab.showReportType() == Tab::kReportBalance &&
           qobject_cast<BarGraphView*>(tab.reportView()) != nullptr &&
           tab.reportView()->isVisible() && !tab.loadIndicatorView()->isShown();
}

// The tab on the freshly opened profile with its account sums in, the first report (plan versus
// fact) shown; then the balance picked alone, or the future balance first and the balance 100 ms
// later. Answers the seconds from the balance's pick until it shows; negative on failure.
double balanceAfterPick(BenchProfile& profile, bool futureFirst)
{
    std::shared_ptr<DatabaseProvider> provider = profile.open();
    if (!provider || !provider->settingsHandler())
        return -1;
    startAsTheProgramDoes(*provider);
    setTwentyYearsFilter(*provider->settingsHandler());
    double took = -1;
    {
        auto* tab = new Tab;
        NavigationController stack(tab);
        stack.setNavigationBarHidden(true);
        stack.resize(1024, 768);
        stack.show();
        const bool first = twentyYearsRunUntil(
            [tab] {
                return tab->showReportType() == Tab::kReportPlanFact && tab->reportView() &&
                       !tab->loadIndicatorView()->isShown();
            },
            600000);
        if (first) {
            if (futureFirst) {
                pickReport(*tab, Tab::kReportFutureBalance);
                twentyYearsRunFor(100);
            }
            Stopwatch watch;
            pickReport(*tab, Tab::kReportBalance);
            if (twentyYearsRunUntil([tab] { return balanceIsShown(*tab); }, 600000))
                took = watch.seconds();
        }
        // Whatever the tab still has on its queue ends before the profile closes.
        tab->loadIndicatorView()->q_loadData().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    BenchProfile::close(provider);
    return took;
}

} // namespace

void reportFutureBalanceTwentyYears(benchmark::State& state, const QString& documents)
{
    twentyYearsFirstLoad(state, documents, Tab::kReportFutureBalance,
                         futureBalanceFloorStatements());
}

void reportAllTransactionsTwentyYears(benchmark::State& state, const QString& documents)
{
    twentyYearsFirstLoad(state, documents, Tab::kReportAllTransactions,
                         {allTransactionsTwentyYearsFloor()});
}

void reportSwitch(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    const ScopedFixedClock clock(kTwentyYearsToday);
    double alone = 0;
    double switched = 0;
    for (auto _ : state) {
        const double own = balanceAfterPick(profile, false);
        const double after = balanceAfterPick(profile, true);
        if (own < 0 || after < 0) {
            state.SkipWithError("the balance report did not show");
            return;
        }
        state.SetIterationTime(after);
        alone += own;
        switched += after;
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["alone_ms"] = alone * 1000 / iterations;
    // The goal: the balance's own time and 100 ms more.
    state.counters["goal_ms"] = alone * 1000 / iterations + 100;
    state.counters["over_alone_ms"] = (switched - alone) * 1000 / iterations;
}

} // namespace dorvask::bench
