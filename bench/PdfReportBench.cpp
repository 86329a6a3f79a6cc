/*
 * Times writing the PDF report to a file and sending it through the print dialog, while watching
 * memory and how long the main thread stalls. Both benchmarks open a profile, choose whole past
 * years and then loop. The export can run directly or on a worker thread, and is compared with a
 * floor that draws only the layout's texts. Printing is driven through the real dialog, with the
 * printer redirected to a PDF file whose pages are counted afterwards. Completion reaches the
 * waiting event loop through an optional that stays empty until the job ends.
 */
#include "PdfReportBench.h"

#include "BenchProfile.h"
#include "MainThreadGaps.h"
#include "foundation/JobProgress.h"
#include "make-profile/ProfileMaker.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/PdfReportBuilder.h"
#include "reports/PdfReportLayout.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/reports/ReportPrintController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <thread>

namespace dorvask::bench {

namespace {

// The last whole years before the profile's today, every account and every kind of row, for the
// export sheet and the reports tab alike.
void chooseLastYears(SettingsHandler& settings, int years)
{
    // Values below 1 count as one year. If the profile's moment lies in 2026, 3 years run from 1
    // January 2023 to 31 December 2025, leaving the unfinished year out.
    const QDate begin(ProfileMaker::moment().date().year() - std::max(years, 1), 1, 1);
    const QDate end(ProfileMaker::moment().date().year() - 1, 12, 31);
    settings.setExportBeginDate(QDateTime(begin, QTime(0, 0)));
    settings.setExportEndDate(QDateTime(end, QTime(0, 0)));
    settings.setReportsBeginDate(QDateTime(begin, QTime(0, 0)));
    settings.setReportsEndDate(QDateTime(end, QTime(0, 0)));
}

// The layout's texts, each drawn once at the top left of its place, on as many pages.
bool drawPdfFloor(const PdfReportLayout& layout, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QPdfWriter writer(&file);
    // At 72 dots per inch one painter unit equals one point, so with zero margins the layout's
    // coordinates can be used unscaled.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (qsizetype page = 0; page < layout.pages.size(); ++page) {
        // The painter opens the first page itself, so a new one is requested only from the second
        // on: three pages take two calls.
        if (page > 0 && !writer.newPage())
            return false;
        for (const PdfLayoutItem& item : layout.pages.at(page).items) {
            // Text is drawn from its baseline, so the 10 units, the font's pixel size, move it
            // down into its place: a rectangle starting at y 100 gets its baseline at 110. Items
            // of other kinds are left out of the floor.
            if (item.kind == PdfLayoutItem::Kind::Text)
                painter.drawText(item.rect.topLeft() + QPointF(0, 10), item.text);
        }
    }
    // Ending the painter completes the document, so its result is part of the answer.
    return painter.end();
}

// The profile opened, its sums read and its export and report periods set to the last years;
// no report when it could not be opened.
std::pair<std::shared_ptr<DatabaseProvider>, DiagramReportItemLogic*>
openForLastYears(BenchProfile& profile, int years)
{
    // Callers test only the report pointer, which is null on each failing path. They keep the
    // provider beside it, because the report was obtained from that provider and is used as a bare
    // pointer.
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    auto* report =
        provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
    const auto settings = provider ? provider->settingsHandler() : nullptr;
    if (report == nullptr || !settings)
        return {provider, nullptr};
    loadAccountSums(*provider);
    settle(*provider);
    chooseLastYears(*settings, years);
    return {provider, report};
}

} // namespace

void exportPdfYear(benchmark::State& state, const QString& documents, bool beside, int years)
{
    BenchProfile profile(documents);
    auto [provider, report] = openForLastYears(profile, years);
    if (report == nullptr) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    // Counted before the loop, so this read is not part of any measured time.
    const qsizetype rows = report->dataTransactions().size();

    // Holds the floor's PDF, which each iteration overwrites, and is deleted with its contents
    // when the function returns.
    QTemporaryDir scratch;
    const QString floorPath = QDir(scratch.path()).filePath(QStringLiteral("floor.pdf"));
    double path = 0;
    double layoutTime = 0;
    double floor = 0;
    qsizetype pages = 0;
    qint64 longestGapMs = 0;
    double rssGrowth = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        const bool peakCounted = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
        // Closing flushes the buffered digit, so the peak counter is reset before the stopwatch
        // starts.
        clearRefs.close();
        Stopwatch watch;
        QString file;
        if (beside) {
            // As the export sheet writes it: rows read and pages painted on its queue, page by
            // page, the window's thread ticking meanwhile.
            const QString path = report->pdfPrintFileName();
            // The worker reaches this and the objects below by reference, so they must live until
            // the join at the end of the block.
            JobProgress progress;
            std::optional<bool> written;
            PdfReportData data;
            MainThreadGaps gaps;
            std::thread worker([&] {
                data = report->pdfReportData(DiagramReportItemLogic::kPdfModeExport);
                const bool ok = report->writePdfReport(data, path, &progress);
                // Emptied on the worker before completion is reported, so the main thread does not
                // pay for freeing the report's data.
                data = PdfReportData();
                // Called from the worker with the application object as context, this is queued to
                // the main thread and wakes its event loop. `written` is therefore touched by that
                // thread alone and needs no lock; `ok` is copied because the worker's own variable
                // may be gone by then.
                QMetaObject::invokeMethod(qApp, [&written, ok] { written = ok; });
            });
            gaps.runUntil([&] { return written.has_value(); });
            // By now the worker has posted its result and has only to return, so the join is
            // brief.
            worker.join();
            // An empty name stands for failure in both branches, which lets one check below handle
            // them.
            file = written.value_or(false) ? path : QString();
            longestGapMs = std::max(longestGapMs, gaps.longestMs());
        } else {
            file = report->fileNameExportPdf(DiagramReportItemLogic::kPdfModeExport);
        }
        const double took = watch.seconds();
        // Falls back to the current resident size where the peak could not be reset, as an older
        // peak would overstate the growth.
        rssGrowth = std::max(rssGrowth, (peakCounted ? peakResidentMiB() : residentMiB()) - before);
        if (file.isEmpty()) {
            state.SkipWithError("the report could not be written");
            break;
        }
        // Added only after the failure check, so a failed pass leaves no time in the total.
        path += took;
        state.SetIterationTime(took);

        // Outside the timed path: the layout alone, and the texts it holds for the floor.
        Stopwatch laying;
        const PdfReportLayout layout = report->pdfLayout(DiagramReportItemLogic::kPdfModeReport);
        // Reported as a separate average and kept out of both the export's time and the floor.
        layoutTime += laying.seconds();
        pages = layout.pages.size();
        Stopwatch raw;
        if (!drawPdfFloor(layout, floorPath)) {
            state.SkipWithError("the floor could not be written");
            break;
        }
        // Includes creating and closing the floor's file, as the whole drawing call is timed.
        floor += raw.seconds();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rss_growth_MiB"] = rssGrowth;
    if (beside)
        state.counters["longest_gap_ms"] = static_cast<double>(longestGapMs);
    // The total is divided by the iteration count, while `pages` holds the last iteration's value
    // and the growth and gap counters the worst seen.
    state.counters["layout_ms"] =
        benchmark::Counter(layoutTime * 1000.0, benchmark::Counter::kAvgIterations);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

// Each iteration prepares a job, shows the dialog, accepts it in code and waits for the callback.
// No floor is drawn here, so only the iteration time and the counters are reported.
void printPdfYear(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    auto [provider, report] = openForLastYears(profile, 1);
    if (report == nullptr) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    const qsizetype rows = report->dataTransactions().size();

    QTemporaryDir scratch;
    const QString printed = QDir(scratch.path()).filePath(QStringLiteral("printer.pdf"));
    qsizetype pages = 0;
    qint64 longestGapMs = 0;
    double rssGrowth = 0;
    for (auto _ : state) {
        std::optional<PdfPrintJob> job =
            report->printReport(DiagramReportItemLogic::kPdfModeExport);
        if (!job) {
            state.SkipWithError("the report could not be printed");
            break;
        }
        // The controller takes over the job's contents, so `job` must not be used after this.
        ReportPrintController controller(std::move(*job));
        // Output goes to a file, so the run needs no physical printer; every iteration writes to
        // the same path.
        controller.printer()->setOutputFormat(QPrinter::PdfFormat);
        controller.printer()->setOutputFileName(printed);
        std::optional<bool> done;
        controller.presentFromRect(QRect(), nullptr, [&done](bool ok) { done = ok; });
        QPrintDialog* options = controller.printDialog();
        if (options == nullptr) {
            state.SkipWithError("the print options did not show");
            break;
        }

        // Memory and time are taken with the dialog already showing, so building the job and the
        // dialog counts toward neither.
        const double before = residentMiB();
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        const bool peakCounted = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
        clearRefs.close();
        Stopwatch watch;
        // The options put the user's choice on the printer as they close; from then on the job
        // runs beside the window.
        options->accept();
        // Created after `accept()` returns, so time spent inside that call is part of `took` but
        // not of the longest gap.
        MainThreadGaps gaps;
        gaps.runUntil([&done] { return done.has_value(); });
        const double took = watch.seconds();
        rssGrowth = std::max(rssGrowth, (peakCounted ? peakResidentMiB() : residentMiB()) - before);
        longestGapMs = std::max(longestGapMs, gaps.longestMs());
        if (!done.value_or(false)) {
            state.SkipWithError("the report was not printed");
            break;
        }
        state.SetIterationTime(took);

        QFile file(printed);
        if (file.open(QIODevice::ReadOnly)) {
            // Counts page objects in the raw PDF. The lookahead rejects a following letter, so
            // `/Type /Page` matches while the page tree's `/Type /Pages` does not. Latin-1 maps
            // every byte to one character, which lets binary streams pass through unharmed.
            static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
            pages = QString::fromLatin1(file.readAll()).count(page);
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rss_growth_MiB"] = rssGrowth;
    state.counters["longest_gap_ms"] = static_cast<double>(longestGapMs);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
