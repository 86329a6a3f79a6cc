/*
 * Times the building of a year's histogram columns, by month and then by day, against SQL that
 * reads comparable totals. One request is filled in before the loop and reused, with its
 * periodicity rule swapped between the two builds. After the iteration's time is set, the floor
 * runs four statements, income and expense for both column kinds, on its own connection to the
 * same copied database. Sums and queues are settled beforehand so that background work stays out
 * of the times.
 */
#include "BudgetHistogramBench.h"

#include "BenchProfile.h"
#include "logic/PlanItemLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "schema/DatabaseProvider.h"
#include "ui/budget/BudgetDetailViewController.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// Local midnight, in step with the 'localtime' modifier the statement uses to assign a transaction
// to its day or month.
qint64 histogramBenchSeconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// One flow's totals by column: the registered amounts in the default currency grouped by the
// column's key, then the plan lines of the flow that overlap the year.
QByteArray histogramFloorStatement(bool income, bool daily, const QDate& begin, const QDate& end)
{
    const QByteArray from = QByteArray::number(histogramBenchSeconds(begin));
    // Midnight after the last day, used as an exclusive bound so that the whole of the last day
    // belongs to the year.
    const QByteArray to = QByteArray::number(histogramBenchSeconds(end.addDays(1)));
    const QByteArray types = income ? "(1, 4, 5)" : "(0, 3, 6)";
    // '%j' is the day of the year (001 to 366) and '%m' the month (01 to 12). Neither carries the
    // year, so a range longer than one year would merge equal days or months.
    const QByteArray column = daily ? "'%j'" : "'%m'";
    // Amounts are divided by the currency's rate, with a missing or zero rate taken as 1: 100 at
    // rate 4 counts as 25, at rate 0 as 100. The plan lines are listed one by one, not grouped,
    // and a null or zero `endDate` means the line has no end, so it overlaps once it begins before
    // the year is over.
    return "SELECT strftime(" + column +
           ", t.`date`, 'unixepoch', 'localtime'), TOTAL(t.`sum` / IFNULL(NULLIF(c.`rate`, 0), "
           "1)) FROM `transactions` t JOIN `transactionType` y ON y.`primaryKey` = "
           "t.`transactionTypePrimaryKey` JOIN `balance` b ON b.`primaryKey` = "
           "t.`cashFlowPrimaryKey` JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE "
           "t.`isDeleted` = 0 AND t.`transactionClassType` IN (0, 3) AND y.`identifier` IN " +
           types + " AND t.`date` >= " + from + " AND t.`date` < " + to +
           " GROUP BY 1 UNION ALL SELECT `beginDate`, `sum` FROM `planItem` WHERE `isIncome` = " +
           (income ? "1" : "0") + " AND `beginDate` < " + to +
           " AND (IFNULL(`endDate`, 0) = 0 OR `endDate` >= " + from + ")";
}

// Opening and closing the connection are not timed. A failed open gives 0, which the caller's
// ratio guards against.
double histogramFloor(const QString& path, const QDate& begin, const QDate& end)
{
    sqlite3* db = openRaw(path);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    for (const bool daily : {false, true}) {
        for (const bool income : {true, false})
            benchmark::DoNotOptimize(
                stepAll(db, histogramFloorStatement(income, daily, begin, end).constData()));
    }
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

} // namespace

void budgetHistogramYear(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    const QDate begin(ProfileMaker::moment().date().year() - 1, 1, 1);
    const QDate end(begin.year(), 12, 31);
    auto provider = profile.open();
    auto* planItems = provider ? provider->logicFor<PlanItemLogic, PlanItem>() : nullptr;
    // Also true when the provider itself is null, so the code below may use both.
    if (planItems == nullptr) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);

    BudgetDetailViewController::HistogramRequest request;
    request.contentType = BudgetDetailViewController::kContentAll;
    request.currency = provider->defaultCurrency();
    request.beginDate = QDateTime(begin, QTime(0, 0));
    request.endDate = QDateTime(end, QTime(0, 0));
    request.labelWidth = 60;
    // The aliasing constructor points at the logic but shares ownership of the provider, so the
    // logic stays valid for as long as the request holds this pointer.
    request.planItemLogic = std::shared_ptr<PlanItemLogic>(provider, planItems);
    request.formatters = provider->formatters();
    // Left as constructed, so the monthly columns rely on the default type of Periodicity; the
    // other rule sets its type explicitly.
    auto monthly = std::make_shared<Periodicity>();
    auto daily = std::make_shared<Periodicity>();
    daily->setPeriodicityType(Periodicity::TypeDaily);

    double monthlyTime = 0;
    double dailyTime = 0;
    double floor = 0;
    qint64 columns = 0;
    for (auto _ : state) {
        Stopwatch whole;
        request.settingsRule = monthly;
        Stopwatch months;
        // Assigned here and added to after the daily build, so the counter holds one iteration's
        // columns and does not grow with the iterations: 12 and 365 would give 377.
        columns = BudgetDetailViewController::histogramColumns(request).size();
        monthlyTime += months.seconds();
        request.settingsRule = daily;
        Stopwatch days;
        columns += BudgetDetailViewController::histogramColumns(request).size();
        dailyTime += days.seconds();
        // Set before the floor runs, so the SQL is not part of the iteration's time. The benchmark
        // must use manual timing for this value to count.
        state.SetIterationTime(whole.seconds());
        floor += histogramFloor(profile.databasePath(), begin, end);
    }
    const auto perIteration = [](double seconds) {
        // Two seconds gathered over 4 iterations come out as 500 ms.
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["monthly_ms"] = perIteration(monthlyTime);
    state.counters["daily_ms"] = perIteration(dailyTime);
    state.counters["columns"] = double(columns);
    state.counters["floor_ms"] = perIteration(floor);
    state.counters["ratio"] = floor > 0 ? (monthlyTime + dailyTime) / floor : 0;
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
