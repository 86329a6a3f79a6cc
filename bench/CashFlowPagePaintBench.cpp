/*
 * Times laying out and painting a two-faced cash-flow page, and compares that with drawing its
 * bare lines and bars. The report data is computed once, the graph items first and the histogram
 * items from them, and each iteration builds a new page from both lists. The floor takes its
 * geometry from that same page, so it has to run while the page is alive and laid out. Page and
 * floor paint into the same two images, which are cleared before each use. A last page, outside
 * the loop, measures the flip and a partial paint.
 */
#include "CashFlowPagePaintBench.h"

#include "BenchProfile.h"
#include "logic/CategoryLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Categories.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/reports/CashFlowGraphReportInfoView.h"
#include "ui/reports/CashFlowGraphReportView.h"
#include "ui/reports/CashFlowHistogramReportView.h"
#include "ui/reports/CashFlowReportView.h"

#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace dorvask::bench {

namespace {

// The report area of the tab in landscape.
const QRectF kCashFlowBenchPage(0, 0, 982, 620);

// The same segments and bars with nothing else: no grid, labels, marker or shadow.
double cashFlowBenchFloor(const CashFlowReportView& page, QImage& graphCanvas,
                          QImage& histogramCanvas)
{
    // The images still hold the page's picture; clearing them before the watch starts keeps that
    // cost out of the floor.
    graphCanvas.fill(Qt::transparent);
    histogramCanvas.fill(Qt::transparent);
    Stopwatch watch;
    {
        const CashFlowGraphReportView& graph = *page.graphView();
        // The painter lives in its own block, so it has finished with the image before the watch
        // is read.
        QPainter painter(&graphCanvas);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(176, 18, 12));
        pen.setWidthF(4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const auto points = graph.itemsArray();
        // Starts at 1 because a segment needs the point before it: n points give n - 1 lines, and
        // an empty or single-point series draws nothing.
        for (int i = 1; i < points.size(); ++i)
            painter.drawLine(
                QPointF(graph.currentX(i - 1), graph.currentY(points.at(i - 1)->value())),
                QPointF(graph.currentX(i), graph.currentY(points.at(i)->value())));
    }
    {
        QPainter painter(&histogramCanvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The order matches the four fills below, which pick their colours by index.
        const QColor colours[] = {CashFlowGraphReportInfoView::planIncomeColor(),
                                  CashFlowGraphReportInfoView::factIncomeColor(),
                                  CashFlowGraphReportInfoView::planOutcomeColor(),
                                  CashFlowGraphReportInfoView::factOutcomeColor()};
        // The rectangles come from the items held by the page's histogram, so the floor pays
        // nothing for working them out.
        for (const BudgetReportItem& item : page.histogramView()->items()) {
            painter.fillRect(item.planIncomeRect(), colours[0]);
            painter.fillRect(item.factIncomeRect(), colours[1]);
            painter.fillRect(item.planOutcomeRect(), colours[2]);
            painter.fillRect(item.factOutcomeRect(), colours[3]);
        }
    }
    return watch.seconds();
}

} // namespace

void cashFlowPagePaint(benchmark::State& state, const QString& documents, int years)
{
    BenchProfile profile(documents);
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    auto* categories = provider ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
    // A null provider leaves categories null too, so the settings test is reached with a valid
    // provider.
    if (categories == nullptr || !provider->settingsHandler()) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    // The whole years of history before the profile's month, by month.
    const QDate now = ProfileMaker::moment().date();
    const QDate end(now.year() - 1, 12, 31);
    // With a current year of 2024 and 20 years, the end is 31 December 2023 and the start is 1
    // January 2004 (2023 - 20 + 1), which makes 240 months. Zero or negative `years` count as one.
    const QDate begin(end.year() - std::max(1, years) + 1, 1, 1);
    const QDateTime from(begin, QTime(0, 0));
    const QDateTime to(end, QTime(0, 0));
    provider->settingsHandler()->setReportsBeginDate(from);
    provider->settingsHandler()->setReportsEndDate(to);

    // Loading is timed once and reported on its own; it is not part of the path or of the ratio.
    Stopwatch loading;
    const QList<BudgetReportItem> graphItems =
        categories->getArrayForCashFlowGraphFrom(from, to, CategoryLogic::kCashFlowMonth);
    const QList<BudgetReportItem> histogramItems =
        categories->getArrayForCashFlowGraphFromAccumulativeFromArray(graphItems, from, to);
    const double load = loading.seconds();

    QImage graphCanvas(kCashFlowBenchPage.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // The canvas is sized before a page exists, so the static helpers supply the extra width for
    // the number of periods and the height taken off for the info part. It must fit the whole
    // histogram, not just the part in view.
    const QSize histogramSize(int(kCashFlowBenchPage.width() +
                                  CashFlowReportView::extraWidthForPeriods(histogramItems.size())),
                              int(kCashFlowBenchPage.height() - CashFlowReportView::kInfoHeight));
    QImage histogramCanvas(histogramSize, QImage::Format_ARGB32_Premultiplied);

    double path = 0;
    double floor = 0;
    double layout = 0;
    double graphPaint = 0;
    double histogramPaint = 0;
    // Negative means no iteration has been recorded yet, as a measured time cannot be below zero.
    double firstPaint = -1;
    for (auto _ : state) {
        // From the second iteration on, the images hold the floor's drawing; they are cleared
        // before the watch starts.
        graphCanvas.fill(Qt::transparent);
        histogramCanvas.fill(Qt::transparent);
        Stopwatch painting;
        CashFlowReportView page(kCashFlowBenchPage, graphItems, histogramItems);
        // One watch is read three times and the parts are the differences: readings of 5, 12 and
        // 30 ms mean 5 for the layout, 7 for the graph and 18 for the histogram.
        const double laidOut = painting.seconds();
        page.graphView()->render(&graphCanvas);
        const double graphDone = painting.seconds();
        page.histogramView()->render(&histogramCanvas);
        const double took = painting.seconds();
        layout += laidOut;
        graphPaint += graphDone - laidOut;
        histogramPaint += took - graphDone;
        // Layout is taken off, which leaves the first iteration's two paints.
        if (firstPaint < 0)
            firstPaint = took - laidOut;
        state.SetIterationTime(took);
        path += took;
        floor += cashFlowBenchFloor(page, graphCanvas, histogramCanvas);
    }
    // The counters below are divided by hand instead of through kAvgIterations; the lower bound of
    // 1 prevents a division by zero.
    const double iterations = std::max<double>(1, double(state.iterations()));

    // The flip to the histogram and a paint of what the view then shows, once.
    CashFlowReportView page(kCashFlowBenchPage, graphItems, histogramItems);
    Stopwatch flipping;
    page.toggle();
    // Jumping to the end of the animation keeps its running time out of the figure, leaving the
    // work of the flip.
    page.flipAnimation()->setCurrentTime(page.flipAnimation()->duration());
    state.counters["flip_ms"] = flipping.seconds() * 1000;
    Stopwatch viewPaint;
    // The region limits the paint to the histogram's top left corner, at the size of the graph's
    // image, instead of its full width.
    page.histogramView()->render(&histogramCanvas, QPoint(),
                                 QRegion(QRect(QPoint(0, 0), graphCanvas.size())));
    state.counters["view_paint_ms"] = viewPaint.seconds() * 1000;

    state.counters["layout_ms"] = layout * 1000 / iterations;
    state.counters["graph_paint_ms"] = graphPaint * 1000 / iterations;
    state.counters["histogram_paint_ms"] = histogramPaint * 1000 / iterations;
    // If no iteration ran, firstPaint is still -1 and this reports 0 instead of -1000 ms.
    state.counters["first_paint_ms"] = std::max(0.0, firstPaint) * 1000;
    state.counters["load_ms"] = load * 1000;
    state.counters["periods"] = double(histogramItems.size());
    state.counters["floor_ms"] = floor * 1000 / iterations;
    state.counters["ratio"] = floor > 0 ? path / floor : 0;
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
