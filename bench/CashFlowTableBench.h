#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The cash-flow table page on the offscreen platform, every account, a report period of the
// last whole year before the profile's today: the plan shown, then the day rows chosen, timed
// from the choice until the page shows the table (the rows and their plan read on the page's
// queue, the HTML built there, the text set in the browser on the main thread). The floor reads
// the same day sums, actual and planned, as one grouped plain-SQL statement in the same run.
// Counters: `rows`, `main_thread_ms` (a shown browser taking, laying out and painting the
// text), `floor_ms`, `ratio`, and
// the page over the profile's whole span: `all_years_month_ms` and `all_years_day_ms`.
void cashFlowTableYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
