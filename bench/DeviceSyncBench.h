#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The files of a first device sync (every journalled change, archived and cut into pieces),
// against reading the same journal rows and items with plain SQL and writing the same bytes.
void deviceSyncPayload(benchmark::State& state, const QString& documents);

// Those files sent between two sealed peer sessions on loopback, each piece answered before the
// next goes, against the same frames over one plain loopback socket with one answer each.
void deviceSyncTransfer(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
