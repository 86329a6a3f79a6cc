#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// One level of a large report as a pie: 5,000 categories handed to the pie (its slice lists
// built once), then a full turn by drag in 72 steps, each step relaid out and painted. Reports
// the building (`set_items_ms`), the slowest and the mean drag step (`step_max_ms`,
// `step_mean_ms`) and how often the slices were built (`slice_builds`, 1 when no step rebuilt
// them). The time is the whole path.
void pieChartDrag(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
