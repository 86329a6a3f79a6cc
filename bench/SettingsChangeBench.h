#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// A settings setter called a hundred times in a row on the main thread, as a screen does while
// the user steps through periods: the main thread's time.
void settingsChange(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
