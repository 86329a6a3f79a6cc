#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The future-balance page over `years` years by month (twenty: 240 points) with every cash account
// and card shown: the series are computed once as the reports tab does (`load_ms`, with the number
// of `series` and `points` each), then each iteration paints the page's chart into memory at the
// landscape report size (and once zoomed three times, the part the page shows: `zoomed_paint_ms`).
// The floor is the same polylines stroked into the same image without clipping, markers or labels
// (`floor_ms`, `ratio` = paint / floor; goal within 10×).
void futureBalancePaint(benchmark::State& state, const QString& documents, int years);

} // namespace dorvask::bench
