#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The whole usage-statistics snapshot of the profile, against its counts read with plain SQL.
void usageStatistics(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
