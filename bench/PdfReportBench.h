#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The PDF report of the export filter over the last whole year of every account, as the export
// screen makes it: the filter exchange, the charts' data and the list, the layout with every
// text measured, and the file written. Its floor draws the same texts at the positions the
// layout gave them into a QPdfWriter of as many pages, with no measuring and no data. Reports
// the `rows`, the `pages`, the layout alone (`layout_ms`), the `floor_ms` and the `ratio` of the
// whole path to the floor, and how far the peak resident set grew (`rss_growth_MiB`). `beside`
// writes it as the export sheet does, on a worker thread page by page, and adds the longest wait
// between two ticks of a 10 ms timer on the main thread (`longest_gap_ms`). `years` whole years
// up to the last one before the profile's today.
void exportPdfYear(benchmark::State& state, const QString& documents, bool beside = false,
                   int years = 1);

// The same year's report printed as the export sheet prints it: the print options accepted for a
// PDF printer, then the rows read, the pages laid out and painted on the printer beside the
// window. Times the print from the accepted options to the end of the job and reports the
// `rows`, the `pages` printed, the longest wait between two ticks of a 10 ms timer on the main
// thread meanwhile (`longest_gap_ms`) and how far the peak resident set grew (`rss_growth_MiB`).
void printPdfYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
