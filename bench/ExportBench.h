#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// Every registered and imported row of the profile exported as CSV (type 0) or QIF (type 1)
// into the documents folder, as the export screen does with the whole period chosen: pages of
// a thousand rows, one file each. Its floor reads the same rows with plain SQL, every column,
// and writes as many bytes into as many files. Reports the `rows`, the `files` and `MiB`
// written, the `floor_ms`, the `ratio` of the export's time to the floor and how far the
// resident set grew over the open profile while exporting (`rss_growth_MiB`). `beside` runs it
// as the export sheet does, on its queue, and adds the longest wait between two ticks of a
// 10 ms timer on the main thread meanwhile (`longest_gap_ms`).
void exportAll(benchmark::State& state, const QString& documents, int type, bool beside = false);

} // namespace dorvask::bench
