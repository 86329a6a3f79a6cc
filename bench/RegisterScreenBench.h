#pragma once

#include <QString>

#include <benchmark/benchmark.h>

namespace dorvask::bench {

// The account register of the assets heading over every year of the profile on screen: time to
// the first painted rows, each scroll step, and the resident memory it adds. Needs a
// QApplication.
void registerAllYears(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
