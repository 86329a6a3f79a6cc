#include "FutureBalancePaintBench.h"

#include "BenchProfile.h"
#include "make-profile/ProfileMaker.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/reports/FutureBalanceReportView.h"
#include "ui/reports/FutureBalanceView.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace dorvask::bench {

namespace {

// The report area of the tab in landscape.
const QRectF kFutureBenchPage(0, 0, 982, 620);

// The lines alone: each series' points joined as the chart places them, antialiased, at the
// chart's line width, without clipping round markers or today's split.
double futureBenchFloor(const FutureBalanceView& chart, QImage& canvas)
{
    canvas.fill(Qt::transparent);
    Stopwatch watch;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& series : chart.seriesArray()) {
        if (!series->valueArray())
            continue;
        QPolygonF line;
        line.reserve(series->valueArray()->size());
        int i = 0;
        for (const auto& point : *series->valueArray())
            line.append(QPointF(chart.currentX(i++), chart.currentY(point->value())));
        QPen pen(series->color());
        pen.setWidthF(4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPolyline(line);
    }
    painter.end();
    return watch.seconds();
}

} // namespace

void futureBalancePaint(benchmark::State& state, const QString& documents, int years)
{
    BenchProfile profile(documents);
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    auto* report =
        provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    if (report == nullptr || !settings) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    // The period a user looks ahead over, from the profile's month.
    const QDate first = ProfileMaker::moment().date();
    const QDate begin(first.year(), first.month(), 1);
    settings->setReportsBeginDate(QDateTime(begin, QTime(0, 0)));
    settings->setReportsEndDate(
        QDateTime(begin.addYears(std::max(1, years)).addDays(-1), QTime(0, 0)));
    // Every account shown.
    settings->setFutureBalanceArray({});

    Stopwatch loading;
    const DiagramReportItemLogic::SeriesList series =
        DiagramReportItemLogic::dataOnlyCheckedFutureBalance(report->dataFutureBalance());
    const double load = loading.seconds();
    qsizetype points = 0;
    for (const auto& one : series)
        points = std::max<qsizetype>(points, one->valueArray() ? one->valueArray()->size() : 0);

    FutureBalanceReportView page(kFutureBenchPage, series);
    FutureBalanceView* chart = page.reportView();
    QImage canvas(chart->size(), QImage::Format_ARGB32_Premultiplied);
    // A first pass lays the chart out, so the floor strokes where the chart draws.
    chart->render(&canvas);

    double paint = 0;
    double floor = 0;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        Stopwatch painting;
        chart->render(&canvas);
        const double took = painting.seconds();
        state.SetIterationTime(took);
        paint += took;
        floor += futureBenchFloor(*chart, canvas);
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    // The same chart zoomed in as far as it goes: the page's view of its middle, painted once.
    page.setZoomScale(FutureBalanceReportView::kMaximumZoomScale);
    const QRect shown(QPoint(chart->width() / 3, chart->height() / 3),
                      kFutureBenchPage.size().toSize());
    Stopwatch zoomed;
    chart->render(&canvas, QPoint(), QRegion(shown));
    state.counters["zoomed_paint_ms"] = zoomed.seconds() * 1000;
    state.counters["load_ms"] = load * 1000;
    state.counters["series"] = double(series.size());
    state.counters["points"] = double(points);
    state.counters["lines"] = chart->drawnLines();
    state.counters["floor_ms"] = floor * 1000 / iterations;
    state.counters["ratio"] = floor > 0 ? paint / floor : 0;
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
