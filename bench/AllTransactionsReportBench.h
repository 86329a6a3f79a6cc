#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The all-transactions report page over a whole year of every account, as the reports tab shows
// it: the year's transactions (computed once, beforehand) handed to a new page that groups them,
// measures every row's height and makes and paints the rows in view. Its floor reads the same
// rows by plain SQL. Reports the `rows`, the cell widgets the page made (`cells`), the
// `floor_ms` and the `ratio` of the page's time to the floor.
void reportAllTransactionsYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
