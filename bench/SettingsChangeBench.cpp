/*
 * Times bursts of calls to one settings setter on an open profile and, apart from that, what the
 * disk work costs. Each round runs the burst under the watch, flushes the pending writes, reads
 * how many file writes the burst took, and then times one direct save for comparison. Only the
 * burst is handed to the benchmark as its time; the rest goes into counters.
 */
#include "SettingsChangeBench.h"

#include "BenchProfile.h"
#include "foundation/Clock.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"

#include <benchmark/benchmark.h>

namespace dorvask::bench {

namespace {

constexpr int kChangesPerIteration = 100;

} // namespace

void settingsChange(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    if (!settings) {
        state.SkipWithError("the profile did not open");
        return;
    }
    const QDateTime monthBegin = Clock::now();
    double pathSeconds = 0;
    double syncSeconds = 0;
    int writes = 0;
    for (auto _ : state) {
        // Read before the burst, so that writes made during it count as well as those of the
        // flush.
        const int writesBefore = settings->fileWrites();
        Stopwatch watch;
        // The offsets run 0, 1, -2, 3, -4 and so on to 99 days, so no call repeats the value set
        // just before it.
        for (int i = 0; i < kChangesPerIteration; ++i)
            settings->setTransactionPeriodBeginDate(monthBegin.addDays(i % 2 == 0 ? -i : i));
        const double took = watch.seconds();
        pathSeconds += took;
        state.SetIterationTime(took);
        // What the disk does afterwards, away from the timed path: the writes a burst cost.
        if (!settings->flush()) {
            state.SkipWithError("the settings file could not be written");
            break;
        }
        writes += settings->fileWrites() - writesBefore;

        // What every change cost when it wrote the file in place.
        Stopwatch inPlace;
        if (!settings->saveData(false)) {
            state.SkipWithError("the settings file could not be written");
            break;
        }
        syncSeconds += inPlace.seconds();
    }
    // At least 1, so a run that ended before its first round does not divide by zero.
    const double iterations = double(state.iterations() > 0 ? state.iterations() : 1);
    // Two rounds of 2 ms each give 4 ms over 200 changes, 0.02 ms per change.
    state.counters["per_change_ms"] = pathSeconds * 1000.0 / (iterations * kChangesPerIteration);
    state.counters["file_writes"] = double(writes) / iterations;
    state.counters["write_in_place_ms"] = syncSeconds * 1000.0 / iterations;
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
