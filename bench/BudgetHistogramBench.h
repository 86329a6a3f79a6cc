#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The budget page's histogram of the whole budget for the last whole year before the profile's
// today, as its load builds it: the monthly columns and then the daily ones, each with the plan
// and the fact of income minus expense. The floor reads the same totals as plain SQL, one
// grouped statement per flow and column kind (the year's registered amounts in the default
// currency grouped by month or day, with the flow's plan lines that overlap the year), in the
// same run. Counters: `monthly_ms`, `daily_ms`, `columns`, `floor_ms` and `ratio`.
void budgetHistogramYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
