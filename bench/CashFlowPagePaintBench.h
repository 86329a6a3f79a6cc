#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The budget cash-flow page over the profile's last `years` whole years by month (twenty: 240
// periods, the longest report the generated profile gives). The running series and the plan and
// fact of every period are computed once as the reports tab does (`load_ms`, `periods`); each
// iteration makes the page at the landscape report size (its layout) and paints both faces whole
// into memory: the line graph and the histogram, as wide as all its columns. The floor is the
// same line segments and bars painted with bare QPainter calls into the same images (`floor_ms`,
// `ratio` = page / floor; goal within 10×); the page's parts are `layout_ms`, `graph_paint_ms`
// and `histogram_paint_ms`. Later iterations paint the same pictures again, so they take the
// shadows the first one blurred, as a repaint of an unchanged page does; `first_paint_ms` is the
// first iteration's two paints, every shadow blurred. Also reported: a flip from the graph to the
// histogram
// (`flip_ms`, its two pictures of the view) and a paint of the histogram's part in view
// (`view_paint_ms`).
void cashFlowPagePaint(benchmark::State& state, const QString& documents, int years);

} // namespace dorvask::bench
