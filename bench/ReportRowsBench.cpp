/*
 * Times the plan-versus-fact rows through the category logic against plain SQL on the same profile
 * file. Each iteration opens the profile, computes both flows twice, closes it and only then runs
 * the floor statements over a raw SQLite connection. The first computation gives the iteration
 * time; the repeat is the one compared with the floor.
 */
#include "ReportRowsBench.h"

#include "BenchProfile.h"
#include "logic/CategoryLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Categories.h"
#include "schema/DatabaseProvider.h"

#include <QByteArray>
#include <QList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

qint64 reportRowsSeconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// The year's registered amounts per category and type in the default currency, and the plan
// lines that overlap the year: what the rows of both flows are made of.
double reportRowsFloor(const QString& path, const QDate& begin, const QDate& end)
{
    // The statements are built and the database opened before the watch starts, so the floor holds
    // only the stepping through rows. A failed open adds 0.
    const QList<QByteArray> statements = planActualFloorStatements(begin, end);
    sqlite3* db = openRaw(path);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    for (const QByteArray& sql : statements)
        benchmark::DoNotOptimize(stepAll(db, sql.constData()));
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

} // namespace

QList<QByteArray> planActualFloorStatements(const QDate& begin, const QDate& end)
{
    const QByteArray from = QByteArray::number(reportRowsSeconds(begin));
    // The end day counts whole: for an end of 31 December the bound is midnight of 1 January,
    // compared with a strict less-than.
    const QByteArray to = QByteArray::number(reportRowsSeconds(end.addDays(1)));
    // A plan line with a null or zero end date has no end and overlaps once it begins before the
    // bound. In the second statement a sum of 100 at rate 4 counts as 25, and a null or zero rate
    // divides by 1, leaving it at 100.
    return {"SELECT * FROM `planItem` WHERE `beginDate` < " + to +
                " AND (IFNULL(`endDate`, 0) = 0 OR `endDate` > " + from + ")",
            "SELECT IFNULL(t.`categoryPrimaryKey`, ''), t.`transactionTypePrimaryKey`, "
            "TOTAL(t.`sum` / IFNULL(NULLIF(c.`rate`, 0), 1)) FROM `transactions` t "
            "JOIN `balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
            "JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE t.`isDeleted` = 0 AND "
            "t.`transactionClassType` IN (0, 3) AND t.`date` >= " +
                from + " AND t.`date` < " + to + " GROUP BY 1, 2"};
}

void reportRowsYear(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    // The last whole year before the profile's today.
    const QDate begin(ProfileMaker::moment().date().year() - 1, 1, 1);
    const QDate end(begin.year(), 12, 31);
    const QDateTime b(begin, QTime(0, 0));
    const QDateTime e(end, QTime(0, 0));
    double first = 0;
    double repeat = 0;
    double floor = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        auto provider = profile.open();
        auto* categories = provider ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
        if (categories == nullptr) {
            state.SkipWithError("the profile did not open");
            return;
        }
        // Done before the watch starts, so the account sums are not charged to the first
        // computation.
        loadAccountSums(*provider);
        settle(*provider);
        const auto both = [&] {
            return categories->getReportBudgetArrayForPeriod(b, e, true).size() +
                   categories->getReportBudgetArrayForPeriod(b, e, false).size();
        };
        Stopwatch cold;
        rows = both();
        const double took = cold.seconds();
        first += took;
        // Same provider, still open, so whatever the first computation left in memory may serve
        // this one.
        Stopwatch again;
        benchmark::DoNotOptimize(both());
        repeat += again.seconds();
        state.SetIterationTime(took);
        BenchProfile::close(provider);
        floor += reportRowsFloor(profile.databasePath(), begin, end);
    }
    // Takes a total in seconds over all iterations; the counter flag does the dividing, so 0.6 s
    // over 3 iterations reports 200 ms.
    const auto perIteration = [](double seconds) {
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["first_ms"] = perIteration(first);
    state.counters["repeat_ms"] = perIteration(repeat);
    state.counters["floor_ms"] = perIteration(floor);
    // Both totals cover the same iterations, so they divide directly; 0 stands for a floor that
    // was never measured.
    state.counters["ratio"] = floor > 0 ? repeat / floor : 0;
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace dorvask::bench
