#include "CashFlowTableBench.h"

#include "BenchProfile.h"
#include "logic/CategoryLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIReportPerionFiltrView.h"
#include "ui/reports/CashFlowTextReportView.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QTextBrowser>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace dorvask::bench {

namespace {

// The income and outcome of every day of the period in the default currency, and the plan
// lines that overlap it, in one statement.
QByteArray cashFlowTableFloorStatement(const QDate& begin, const QDate& end)
{
    const QByteArray from = QByteArray::number(QDateTime(begin, QTime(0, 0)).toSecsSinceEpoch());
    const QByteArray to =
        QByteArray::number(QDateTime(end.addDays(1), QTime(0, 0)).toSecsSinceEpoch());
    return "SELECT strftime('%j', t.`date`, 'unixepoch', 'localtime'), "
           "TOTAL(CASE WHEN y.`identifier` IN (1, 4, 5) THEN t.`sum` / IFNULL(NULLIF(c.`rate`, "
           "0), 1) END), TOTAL(CASE WHEN y.`identifier` IN (0, 2, 3, 6) THEN t.`sum` / "
           "IFNULL(NULLIF(c.`rate`, 0), 1) END) FROM `transactions` t JOIN `transactionType` y "
           "ON y.`primaryKey` = t.`transactionTypePrimaryKey` JOIN `balance` b ON b.`primaryKey` "
           "= t.`cashFlowPrimaryKey` LEFT JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE "
           "t.`isDeleted` = 0 AND t.`transactionClassType` IN (0, 3) AND t.`date` >= " +
           from + " AND t.`date` < " + to +
           " GROUP BY 1 UNION ALL SELECT `beginDate`, `sum`, `isIncome` FROM `planItem` WHERE "
           "`beginDate` < " +
           to + " AND (IFNULL(`endDate`, 0) = 0 OR `endDate` >= " + from + ")";
}

double cashFlowTableFloor(const QString& path, const QDate& begin, const QDate& end)
{
    sqlite3* db = openRaw(path);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    benchmark::DoNotOptimize(stepAll(db, cashFlowTableFloorStatement(begin, end).constData()));
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

// Runs the main thread until the page has shown the table of the load just started.
bool cashFlowTableShown(CashFlowTextReportView& page, const std::function<void()>& start)
{
    bool shown = false;
    const QMetaObject::Connection done = QObject::connect(
        &page, &CashFlowTextReportView::HTMLStringLoaded, [&shown] { shown = true; });
    start();
    Stopwatch limit;
    while (!shown && limit.seconds() < 600)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(done);
    return shown;
}

// The longest stretch the main thread goes without turning its event loop, from a timer that
// asks for a turn every millisecond.
class CashFlowLongestBlock
{
public:
    CashFlowLongestBlock()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = m_watch.seconds();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    [[nodiscard]] double seconds() const { return std::max(m_longest, m_watch.seconds() - m_last); }

private:
    QTimer m_timer;
    Stopwatch m_watch;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace

void cashFlowTableYear(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    if (!settings) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const QDate begin(ProfileMaker::moment().date().year() - 1, 1, 1);
    const QDate end(begin.year(), 12, 31);
    const auto setPeriod = [&settings](const QDate& first, const QDate& last) {
        settings->setReportsBeginDate(QDateTime(first, QTime(0, 0)));
        settings->setReportsEndDate(QDateTime(last, QTime(23, 59, 59)));
    };
    setPeriod(begin, end);

    // What the page's queue is given for a year by day with the plan shown.
    CashFlowTextReportView::TableRequest request;
    request.categoryLogic =
        std::shared_ptr<CategoryLogic>(provider, provider->logicFor<CategoryLogic, Categories>());
    request.beginDate = settings->reportsBeginDate();
    request.endDate = settings->reportsEndDate();
    request.filtrPeriod = CategoryLogic::kCashFlowDay;
    request.showPlan = true;
    request.formatters = provider->formatters();
    if (const auto currency = provider->defaultCurrency())
        request.currencySymbol = currency->symbol();

    double path = 0;
    double floor = 0;
    double pageTime = 0;
    double mainThread = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        // The load and the HTML, as the page's queue runs them.
        Stopwatch watch;
        const CashFlowTextReportView::TableResult table =
            CashFlowTextReportView::loadTable(request);
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        rows = table.reportItems.size();
        floor += cashFlowTableFloor(profile.databasePath(), begin, end);

        // The same choice on the page, from the tap on the day segment until the table shows.
        CashFlowTextReportView page(QRectF(0, 0, 1024, 700), {});
        page.show();
        if (!cashFlowTableShown(page, [] {}) ||
            !cashFlowTableShown(page, [&page] { page.checkButtonClick(); })) {
            state.SkipWithError("the page did not load");
            return;
        }
        Stopwatch onPage;
        const bool shown = cashFlowTableShown(
            page, [&page] { page.filtrView()->setSelectedPeriod(CategoryLogic::kCashFlowDay); });
        pageTime += onPage.seconds();
        if (!shown || page.HTMLString() != table.HTMLString) {
            state.SkipWithError("the page did not show the day table");
            return;
        }

        // What the main thread spends showing the text: a shown browser of the page's size
        // takes it, lays it out and paints it.
        QTextBrowser browser;
        browser.resize(1024, 600);
        browser.show();
        Stopwatch setting;
        browser.setHtml(table.HTMLString);
        browser.repaint();
        mainThread += setting.seconds();
    }

    // Longest period, as a user who picks every year of the profile would see it.
    const QDate first(ProfileMaker::moment().date().year() - 20, 1, 1);
    setPeriod(first, ProfileMaker::moment().date());
    double allMonths = 0;
    double allDays = 0;
    double allDaysMain = 0;
    {
        CashFlowTextReportView page(QRectF(0, 0, 1024, 700), {});
        page.show();
        Stopwatch months;
        const bool monthsShown = cashFlowTableShown(page, [] {});
        allMonths = months.seconds();
        Stopwatch days;
        const CashFlowLongestBlock block;
        const bool daysShown = cashFlowTableShown(
            page, [&page] { page.filtrView()->setSelectedPeriod(CategoryLogic::kCashFlowDay); });
        allDays = days.seconds();
        allDaysMain = block.seconds();
        if (!monthsShown || !daysShown)
            state.SkipWithError("the whole span did not load");
    }

    const auto perIteration = [](double seconds) {
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["rows"] = double(rows);
    state.counters["page_ms"] = perIteration(pageTime);
    state.counters["main_thread_ms"] = perIteration(mainThread);
    state.counters["floor_ms"] = perIteration(floor);
    state.counters["ratio"] = floor > 0 ? path / floor : 0;
    state.counters["all_years_month_ms"] = allMonths * 1000.0;
    state.counters["all_years_day_ms"] = allDays * 1000.0;
    state.counters["all_years_day_longest_block_ms"] = allDaysMain * 1000.0;
    settle(*provider);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
