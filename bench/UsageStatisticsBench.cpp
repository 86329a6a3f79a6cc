/*
 * Times the collecting of the usage statistics from an open profile and sets it against a list of
 * plain SQL counts over the same period. The moment is taken once before the loop, and the period
 * and the SQL texts are derived from it, so each round and both sides look at the same window. A
 * round makes the statistics due, times the collecting, and then runs the raw statements on a
 * connection of their own.
 */
#include "UsageStatisticsBench.h"

#include "BenchProfile.h"
#include "app/UsageStatistics.h"
#include "foundation/Clock.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// The same counts as plain SQL: the window's registered and imported rows, the templates, the
// accounts by kind and by bank connection, the budget lines, the oldest change, every live
// user transaction, and the imported rows of each connected account.
QList<QByteArray> floorStatements(qint64 from, qint64 to)
{
    // Both ends belong to the window. The bounds are integers written into the text, which spares
    // the statements any binding.
    const QByteArray window =
        " AND `date` >= " + QByteArray::number(from) + " AND `date` <= " + QByteArray::number(to);
    // TOTAL over a comparison counts the rows where it holds: a kind with 5 accounts, 2 of them
    // connected, gives 5 and 2.0. Where NULLs leave nothing to add it gives 0.0, while SUM would
    // give NULL. The joins to the type table leave out transactions whose type key matches no
    // type. The last statement runs its inner count once for each connected account.
    return {
        "SELECT count(*) FROM `transactions` WHERE `transactionClassType` = 0" + window,
        "SELECT count(*) FROM `transactions` WHERE `transactionClassType` = 3" + window,
        "SELECT count(*) FROM `transactions` WHERE `transactionClassType` = 1",
        "SELECT count(*) FROM `transactions` WHERE `transactionClassType` = 2",
        "SELECT `balanceType`, count(*), TOTAL(`useDirectConnect` = 1) FROM `balance` WHERE "
        "`isDeleted` = 0 GROUP BY `balanceType`",
        "SELECT count(*), count(DISTINCT `parentPrimaryKey`) FROM `planItem`",
        "SELECT min(`systemDate`) FROM `sync` WHERE `systemDate` > 10",
        "SELECT count(t.`primaryKey`) FROM `transactions` t JOIN `transactionType` y ON "
        "y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0 AND "
        "y.`identifier` < 7",
        "SELECT b.`ofxBankName`, (SELECT count(*) FROM `transactions` t JOIN `transactionType` y "
        "ON y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0 AND "
        "t.`transactionClassType` = 3 AND t.`cashFlowPrimaryKey` = b.`primaryKey` AND "
        "y.`identifier` < 7 AND t.`date` >= " +
            QByteArray::number(from) + " AND t.`date` <= " + QByteArray::number(to) +
            ") FROM `balance` b WHERE b.`useDirectConnect` = 1 AND b.`isDeleted` = 0",
    };
}

} // namespace

void usageStatistics(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider || !provider->settingsHandler()) {
        state.SkipWithError("the profile did not open");
        return;
    }
    const QDateTime now = Clock::now();
    const qint64 to = now.toSecsSinceEpoch();
    // The window reaches back from now by the period the collecting class itself defines, in
    // seconds.
    const qint64 from = to - UsageStatistics::kPeriodSeconds;
    const QList<QByteArray> floor = floorStatements(from, to);
    double pathSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        // Due again: the last sending a month and a day ago.
        provider->settingsHandler()->setDateSendAnalyticsStatistics(now.addDays(-31));
        Stopwatch watch;
        const auto events = UsageStatistics::collect(*provider, now);
        const double took = watch.seconds();
        // An empty result ends the run with an error, as there would be no work to compare with
        // the floor.
        if (!events) {
            state.SkipWithError("the profile was not used in the last month");
            break;
        }
        benchmark::DoNotOptimize(events->size());
        pathSeconds += took;
        state.SetIterationTime(took);

        // Opening and closing the connection fall inside this watch, so they are part of the
        // floor.
        Stopwatch raw;
        sqlite3* db = openRaw(profile.databasePath());
        // The statements run one after another, each to its end, and their results are used only
        // to keep the work from being optimised away.
        for (const QByteArray& statement : floor)
            benchmark::DoNotOptimize(stepAll(db, statement.constData()));
        sqlite3_close(db);
        floorSeconds += raw.seconds();
    }
    reportFloor(state, pathSeconds, floorSeconds);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
