#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// A whole first device sync of the generated profile with a new, empty one, each side in a
// process of its own on loopback: from the code confirmed to both sides complete. Its floor is
// the profile's database file copied plus its rows put into an empty profile with plain
// statements in one transaction; each side's peak resident set is reported.
void deviceSyncFirst(benchmark::State& state, const QString& documents);

// After that first sync (untimed), `newRows` new transactions saved on each side, then the
// sync that brings them across, timed the same way.
void deviceSyncAgain(benchmark::State& state, const QString& documents, int newRows);

// The side process of those benchmarks: `dorvask-bench --device-sync-side <documents>
// <installation identifier>` opens the documents folder's profile and follows the benchmark's
// commands on its input.
int runDeviceSyncSide(int argc, char** argv);

} // namespace dorvask::bench
