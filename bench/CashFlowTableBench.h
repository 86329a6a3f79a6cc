#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The cash-flow table page on the offscreen platform, every account, a report period of the
// last whole year before the profile's today, a row a day with the plan shown. Timed: the load
// and the HTML as the page's queue runs them (the day sums, their plan, the table's text). The
// floor reads the same day sums, actual and planned, as one grouped plain-SQL statement in the
// same run. Counters: `rows`, `floor_ms`, `ratio`; `page_ms`, the page itself from the tap on
// the day segment until it shows the table; `main_thread_ms`, a shown browser taking, laying
// out and painting the text; and the page over the profile's whole span, `all_years_month_ms`
// and `all_years_day_ms`, with `all_years_day_longest_block_ms` the longest time the main thread
// goes without turning its event loop during the latter.
void cashFlowTableYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
