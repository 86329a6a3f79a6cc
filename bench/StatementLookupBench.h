#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// 2,000 statement lines looked up by their id within their account, as a statement import asks
// for each line it reads: the stored ids of the profile, half of them, and as many ids no row
// has. The floor is the same statements through the C API.
void statementLookup(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
