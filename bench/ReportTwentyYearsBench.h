#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The reports of the longest period the report filter offers (1 December 2006 to 31 December
// 2026), every account, loaded the first time after the profile was opened: the data computed as
// the reports tab computes them on its queue, then shown on the tab's page and painted.
void reportFutureBalanceTwentyYears(benchmark::State& state, const QString& documents);
void reportAllTransactionsTwentyYears(benchmark::State& state, const QString& documents);

// The reports tab itself: the future balance picked, then the balance 100 ms later; the time
// from the second pick until the balance report shows, against the balance picked alone.
void reportSwitch(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
