#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The plan-versus-fact rows of one whole year, both flows, as the report builds them: the first
// computation after an open and a repeat, against the same sums read as grouped SQL.
void reportRowsYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
