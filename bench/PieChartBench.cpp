/*
 * Measures a pie widget under a drag, with no window shown: the mouse events are sent straight to
 * the widget and it is rendered into an image. One generated item list serves every iteration,
 * while the pie and its canvas are made anew outside the timers. The building is timed first, then
 * each drag step, and one outer watch spans both for the iteration time.
 */
#include "PieChartBench.h"

#include "BenchProfile.h"
#include "reports/DiagramReportItem.h"
#include "schema/DatabaseProvider.h"
#include "ui/reports/UIReportDiagram.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvask::bench {

namespace {

constexpr int kPieItems = 5000;
constexpr int kPieDragSteps = 72;

// The values follow from the index alone, so every run draws the same pie. Item 11 plans 40000 + 1
// + 407 = 40408, while item 12, the first of the tail, plans 1 + 444 = 445. The added 1 keeps each
// value above zero.
UIReportDiagram::ItemList pieBenchItems()
{
    UIReportDiagram::ItemList items;
    items.reserve(kPieItems);
    for (int i = 0; i < kPieItems; ++i) {
        auto item = std::make_shared<DiagramReportItem>(QStringLiteral("Category %1").arg(i),
                                                        QColor::fromHsv((i * 7) % 360, 160, 200));
        // A few large ones keep their own slices; the long tail is gathered.
        const double large = i < 12 ? 40000.0 * (12 - i) : 0;
        item->setPlanValue(large + 1 + (i * 37) % 1000);
        item->setFactValue(large + 1 + (i * 53) % 700);
        items.append(item);
    }
    return items;
}

// sendEvent runs the widget's handler before it returns, so a step's watch includes the handling
// and the event can live on the stack.
void pieBenchMouse(QWidget& pie, QEvent::Type type, const QPointF& point)
{
    QMouseEvent event(type, point, pie.mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&pie, &event);
}

} // namespace

void pieChartDrag(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    const UIReportDiagram::ItemList items = pieBenchItems();
    double setItems = 0;
    double stepMax = 0;
    double stepTotal = 0;
    int steps = 0;
    int builds = 0;
    for (auto _ : state) {
        UIReportDiagram pie(QRectF(0, 0, 700, 600));
        QImage canvas(pie.size(), QImage::Format_ARGB32_Premultiplied);
        Stopwatch whole;
        Stopwatch building;
        pie.setItems(items);
        pie.redraw();
        setItems += building.seconds();
        const QPointF centre = pie.getEllipseCentre();
        pieBenchMouse(pie, QEvent::MouseButtonPress, centre + QPointF(150, 0));
        for (int i = 1; i <= kPieDragSteps; ++i) {
            // Step 1 turns 5 degrees, step 18 a quarter, and step 72 comes back to the point of
            // the press.
            const double at = i * 2 * std::numbers::pi / kPieDragSteps;
            Stopwatch step;
            pieBenchMouse(pie, QEvent::MouseMove,
                          centre + QPointF(150 * std::cos(at), 150 * std::sin(at)));
            canvas.fill(Qt::transparent);
            pie.render(&canvas);
            const double took = step.seconds();
            stepMax = std::max(stepMax, took);
            stepTotal += took;
            ++steps;
        }
        pieBenchMouse(pie, QEvent::MouseButtonRelease, centre + QPointF(150, 0));
        state.SetIterationTime(whole.seconds());
        // Overwritten each time, so the counter tells the last pie's builds, not a sum over
        // iterations.
        builds = pie.sliceListBuilds();
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["set_items_ms"] = setItems * 1000 / iterations;
    state.counters["step_max_ms"] = stepMax * 1000;
    state.counters["step_mean_ms"] = steps > 0 ? stepTotal * 1000 / steps : 0;
    state.counters["slice_builds"] = builds;
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
