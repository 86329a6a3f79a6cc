/*
 * Exercises three line-chart classes and the period chart that hosts one of them, mostly by
 * reading back the geometry a chart records while drawing. Small builders make points or monthly
 * columns from fixed dates, a test hands them to a chart, and a grab makes it paint, which fills
 * lastPass() with the labels, markers, joined points and callout that the checks compare. Mouse
 * input is sent straight to a widget and handled before the call returns, but its effect on the
 * drawing shows only after another paint. Where results depend on the present date, a fixed clock
 * must be in place before the items are built.
 */
#include "foundation/Clock.h"
#include "model/BudgetReportItem.h"
#include "model/DateReportItem.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/CashFlowGraphReportView.h"
#include "ui/reports/ChartLineGraphView.h"
#include "ui/reports/UIChartGraphAndLineView.h"
#include "ui/reports/UIChartView.h"
#include "ui/reports/UIChartViewButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace dorvask;

namespace {

using Items = ChartLineGraphView::ItemList;
constexpr int kNone = ChartLineGraphView::kNotFound;

// The line chart as a report page uses it: the range is the points' values unless a test fixes
// it, and the pass is the usual one with "Today" shown.
class TestLineChart : public ChartLineGraphView
{
public:
    using ChartLineGraphView::ChartLineGraphView;

    // When set, this pair of low and high replaces the points' own extremes, so a test can try a
    // range whatever values its points have. It is read during layout, so set it before layOut()
    // or a paint.
    std::optional<std::pair<double, double>> fixedRange;

    // The layout of a pass without painting.
    void layOut()
    {
        // The order matters: the first call sets the raw range and the second adjusts that same
        // range, for example widening a flat 20 to 20 into 19 to 21.
        calcInitialPeakValue();
        calcPeakValue();
    }

    // A pass into an image: a control of width 0 never gets a paint event of its own.
    void passIntoImage()
    {
        // The record is cleared first, so nothing from an earlier paint can satisfy a check on
        // this pass.
        m_pass = DrawnPass();
        // A QImage with a side of 0 is null and a painter cannot start on it, so each side is at
        // least one pixel even though the chart keeps its own width of 0.
        QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
        QPainter painter(&image);
        drawRect(painter);
    }

protected:
    void calcInitialPeakValue() override
    {
        // The count is set before the early return below, so a chart with a fixed range still
        // knows how many points it has.
        m_countItem = int(m_itemsArray.size());
        if (fixedRange) {
            m_totalMin = fixedRange->first;
            m_totalMax = fixedRange->second;
            return;
        }
        // The start values are inverted so that the first point replaces both. With no points they
        // stay as they are, huge but finite, and the rows without points check that the geometry
        // stays finite all the same.
        m_totalMin = 1e300;
        m_totalMax = -1e300;
        for (const auto& item : std::as_const(m_itemsArray)) {
            // An infinite amount would otherwise become an end of the range and spoil whatever is
            // scaled by it.
            m_totalMin = std::min(m_totalMin, finiteOrZero(item->value()));
            m_totalMax = std::max(m_totalMax, finiteOrZero(item->value()));
        }
    }
    void drawRect(QPainter& painter) override
    {
        drawSeriesPass(painter, QColor(Qt::red), QColor(Qt::blue), true);
    }
};

QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// Daily points from 1 January, each ending a second before the next day.
Items dailyPoints(int count, const QList<bool>& past = {})
{
    Items items;
    for (int i = 0; i < count; ++i) {
        const QDateTime begin = day(2026, 1, 1).addDays(i);
        auto item = std::make_shared<DateReportItem>(begin, begin.addSecs(86399));
        // Values repeat 0, 10, 20, so three or more points span 0 to 20 while a single point gives
        // a flat range at 0.
        item->setValue(10.0 * (i % 3));
        // A list shorter than the points leaves the rest not past: three true flags for six points
        // mark 0 to 2 as past and 3 to 5 as not.
        item->setIsPast(i < past.size() && past.at(i));
        items.append(item);
    }
    return items;
}

// Monthly budget columns of 2026 with the given plans and facts.
QList<BudgetReportItem> months(const QList<double>& plans, const QList<double>& facts)
{
    QList<BudgetReportItem> columns;
    for (int i = 0; i < plans.size(); ++i) {
        // The index becomes the month number, so at most twelve plans are allowed; a thirteenth
        // would ask for month 13, which is not a valid date.
        const QDateTime begin = day(2026, i + 1, 1);
        BudgetReportItem column(begin, begin.addMonths(1).addDays(-1));
        column.setPlanSum(plans.at(i));
        // Missing facts become 0, so a test can list just the first few; facts beyond the number
        // of plans are ignored.
        column.setFactSum(i < facts.size() ? facts.at(i) : 0.0);
        columns.append(column);
    }
    return columns;
}

// Sends the event directly to the given widget, in that widget's own coordinates, with no search
// for a child under the point. A test that means to reach an inner chart must therefore pass that
// chart.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& point)
{
    // The buttons are those still held after the event: none on a release, the left one on a press
    // or a move, which makes the move count as a drag.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void tap(QWidget& widget, const QPointF& point)
{
    sendMouse(widget, QEvent::MouseButtonPress, point);
    sendMouse(widget, QEvent::MouseButtonRelease, point);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base filter returns false, so the event still reaches the widget and counting does
        // not suppress the painting.
        return QObject::eventFilter(watched, event);
    }
};

// A pass happens only when the control paints.
void paint(QWidget& widget)
{
    (void)widget.grab();
}

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Says nothing about whether a part was drawn: an empty rectangle is finite as well, so tests that
// need a label or callout present also check isNull(). One NaN or infinity in the scale, the
// range, a rectangle or a point's x makes the result false.
bool everythingFinite(const ChartLineGraphView& chart)
{
    const auto& pass = chart.lastPass();
    bool finite = std::isfinite(chart.kSize()) && std::isfinite(chart.dHeight()) &&
                  std::isfinite(chart.dy()) && std::isfinite(chart.totalMax()) &&
                  std::isfinite(chart.totalMin()) && std::isfinite(chart.markerCentre().x()) &&
                  isFinite(chart.backgroundBorderRect()) && isFinite(chart.backgroundGraphRect()) &&
                  isFinite(pass.frame) && isFinite(pass.todayLabel) &&
                  isFinite(pass.selectedDateLabel) && isFinite(pass.callout) &&
                  isFinite(pass.currencySymbolRect);
    for (const QRectF& marker : pass.markers)
        finite = finite && isFinite(marker);
    for (int i = 0; i < chart.countItem(); ++i)
        finite = finite && std::isfinite(chart.currentX(i));
    return finite;
}

} // namespace

// Qt Test runs each _data slot first and then its partner once per row. Every test builds its own
// charts, so the open profile is the only thing they share.
class LineChartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void valueLabelsStepThroughTheRange_data();
    void valueLabelsStepThroughTheRange();
    void releaseSnapsToTheNearerPoint_data();
    void releaseSnapsToTheNearerPoint();
    void todayOnlyBetweenPastAndFuture_data();
    void todayOnlyBetweenPastAndFuture();
    void todayAtTheChosenPointSitsAtTheBottom();
    void releaseNearTheLineOpensTheCallout_data();
    void releaseNearTheLineOpensTheCallout();
    void fewerThanTwoPointsStayInsideThePlot_data();
    void fewerThanTwoPointsStayInsideThePlot();
    void dailyPointsOnTheTabletLabelEveryFifth();
    void cashFlowRangesItsValuesAndKeepsASafeSelection();
    void hugeAmountsKeepTheGeometryFinite();

    void noDataOnlyWhenEveryColumnIsZero_data();
    void noDataOnlyWhenEveryColumnIsZero();
    void negativePlansHangFromTheZeroLineAtTheTop();
    void tapInsideASlotChoosesIt_data();
    void tapInsideASlotChoosesIt();
    void factLineEndsAtTheLastPastOrActualPeriod_data();
    void factLineEndsAtTheLastPastOrActualPeriod();
    void calloutShowsFactOnlyWhereThereIsOne_data();
    void calloutShowsFactOnlyWhereThereIsOne();

    void aPaintAsksForNoFurtherPaint();
    void periodChartKeepsOnlyValidSelections();
    void periodChartColumnsScrollWhenNarrowerThanTwentyFive();
    void periodChartReportsAChosenColumn();
    void periodChartMarkerDragChoosesTheColumnUnderIt();

private:
    // The profile is opened on this object's path, so it must outlive m_open. Members are
    // destroyed in reverse order, which makes the order of these two declarations matter.
    test::TestDocuments m_docs;
    // Period captions and amounts are written with the open profile's formatters.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void LineChartsTest::initTestCase()
{
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

void LineChartsTest::cleanupTestCase()
{
    m_open.reset();
}

void LineChartsTest::valueLabelsStepThroughTheRange_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<QList<double>>("labels");
    QTest::addColumn<bool>("flat");
    // Labels run down from the top in equal steps and stop before leaving the range: here the step
    // is 70, and after 60 the next would be -10, below 0. In the following row the first label is
    // 1200 instead of 1234, and steps of 200 end exactly at 0.
    QTest::newRow("0 to 340") << 0.0 << 340.0 << 0.0 << 340.0
                              << QList<double>{340, 270, 200, 130, 60} << false;
    QTest::newRow("0 to 1234") << 0.0 << 1234.0 << 0.0 << 1234.0
                               << QList<double>{1200, 1000, 800, 600, 400, 200, 0} << false;
    QTest::newRow("-1200 to 3400") << -1200.0 << 3400.0 << -1200.0 << 3400.0
                                   << QList<double>{3400, 2500, 1600, 700, -200, -1100} << false;
    QTest::newRow("flat at 20") << 20.0 << 20.0 << 19.0 << 21.0 << QList<double>{20} << true;
    // Closer than single precision tells apart counts as flat.
    QTest::newRow("flat within the epsilon")
        << 7.0 << 7.0 + 1e-8 << 6.0 << 8.0 + 1e-8 << QList<double>{7.0 + 5e-9} << true;
    QTest::newRow("a range below one")
        << 0.0 << 0.5 << 0.0 << 0.5 << QList<double>{0.5, 0.4, 0.3, 0.2, 0.1, 0.0} << false;
}

void LineChartsTest::valueLabelsStepThroughTheRange()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(QList<double>, labels);
    QFETCH(bool, flat);

    TestLineChart chart(QRectF(0, 0, 400, 300));
    // The three points only keep the chart from being empty; their values play no part, since the
    // fixed range replaces them.
    chart.setItemsArray(dailyPoints(3));
    chart.fixedRange = std::make_pair(low, high);
    chart.layOut();
    // A flat range is widened by one either way and labelled once, in its middle.
    QCOMPARE(chart.equalMaxMin(), flat);
    QCOMPARE(chart.totalMin(), bottom);
    QCOMPARE(chart.totalMax(), top);
    const QList<double> values = chart.valueLabelValues();
    QCOMPARE(values.size(), labels.size());
    // Labels reached in steps such as 0.1 are not exact in binary, and a relative comparison would
    // allow nothing around 0. The tolerance is therefore absolute, and grows with the top of the
    // range: 1e-9 for 0.5, about 1.2e-6 for 1234.
    for (int i = 0; i < labels.size(); ++i)
        QVERIFY2(std::abs(values.at(i) - labels.at(i)) <= 1e-9 * std::max(1.0, std::abs(top)),
                 qPrintable(QString::number(values.at(i))));
    paint(chart);
    // Layout alone draws nothing, so this checks that a real pass draws as many labels as
    // valueLabelValues() promised.
    QCOMPARE(chart.lastPass().valueLabels.size(), labels.size());
}

void LineChartsTest::releaseSnapsToTheNearerPoint_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("index");
    // Tablet margins of 17 and five points 50 apart: points at 17, 67, 117, 167, 217.
    QTest::newRow("exactly halfway goes left") << 92.0 << 1;
    // Points 1 and 2 stand at 67 and 117, so their midpoint is 92. The tie at 92 keeps the left
    // point, and half a unit more takes the right one.
    QTest::newRow("just past halfway goes right") << 92.5 << 2;
    QTest::newRow("just after a point") << 70.0 << 1;
    QTest::newRow("on the last point") << 217.0 << 4;
}

void LineChartsTest::releaseSnapsToTheNearerPoint()
{
    QFETCH(double, x);
    QFETCH(int, index);

    // A width of 234 less two margins of 17 leaves 200, and five points have four gaps, hence the
    // spacing of 50 checked below.
    TestLineChart chart(QRectF(0, 0, 234, 200));
    chart.setIsiPad(true);
    chart.setItemsArray(dailyPoints(5));
    paint(chart);
    QCOMPARE(chart.kSize(), 50.0);

    tap(chart, QPointF(x, 60));
    QCOMPARE(chart.selectedIndex(), index);
    QCOMPARE(chart.markerCentre().x(), 17.0 + 50.0 * index);
    // The button's left edge lies 20 to the left of the marker's centre: for point 1 the centre is
    // at 67 and the button starts at 47.
    QCOMPARE(chart.arrowButton()->geometry().x(), 17 + 50 * index - 20);
    QVERIFY(!chart.isMoved());
}

// Today stands at the first point that is not past, provided a past one comes before it: with 0 to
// 2 flagged it is point 3. When none or all are flagged there is no such change and the index is
// kNone. The flags are set by hand, so no clock is fixed.
void LineChartsTest::todayOnlyBetweenPastAndFuture_data()
{
    QTest::addColumn<QList<bool>>("past");
    QTest::addColumn<int>("today");
    QTest::newRow("none past") << QList<bool>{} << kNone;
    QTest::newRow("all past") << QList<bool>{true, true, true, true, true, true} << kNone;
    QTest::newRow("past then future") << QList<bool>{true, true, true} << 3;
}

void LineChartsTest::todayOnlyBetweenPastAndFuture()
{
    QFETCH(QList<bool>, past);
    QFETCH(int, today);

    TestLineChart chart(QRectF(0, 0, 600, 300));
    chart.setIsiPad(true);
    chart.setItemsArray(dailyPoints(6, past));
    paint(chart);
    QCOMPARE(chart.todayIndex(), today);
    QCOMPARE(chart.lastPass().todayLabel.isNull(), today == kNone);
}

// Point 3 is both today and the chosen point, so three labels could compete for its place. Only
// the Today label may remain, resting on the bottom edge of the 300-high control; the chosen
// date's label and the period label for 3 must be left out.
void LineChartsTest::todayAtTheChosenPointSitsAtTheBottom()
{
    TestLineChart chart(QRectF(0, 0, 600, 300));
    chart.setIsiPad(true);
    chart.setItemsArray(dailyPoints(6, {true, true, true}));
    chart.moveToItemAtIndex(3);
    paint(chart);

    const auto& pass = chart.lastPass();
    QCOMPARE(chart.todayIndex(), 3);
    QVERIFY(!pass.todayLabel.isNull());
    QCOMPARE(pass.todayLabel.bottom(), 300.0);
    QVERIFY(pass.selectedDateLabel.isNull());
    QVERIFY(!pass.periodLabels.contains(3));
}

// The last two rows bracket the reach of a tap: 24 below the line still opens the callout and 26
// does not, so the limit lies between them.
void LineChartsTest::releaseNearTheLineOpensTheCallout_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("callout");
    QTest::newRow("on the line") << 0.0 << true;
    QTest::newRow("24 points below it") << 24.0 << true;
    QTest::newRow("26 points below it") << 26.0 << false;
}

void LineChartsTest::releaseNearTheLineOpensTheCallout()
{
    QFETCH(double, offset);
    QFETCH(bool, callout);

    TestLineChart chart(QRectF(0, 0, 234, 300));
    chart.setIsiPad(true);
    Items items = dailyPoints(5);
    // With values of 10 times the index, point 2 is worth 20, which is why the tap below measures
    // its offset from currentY(20).
    for (int i = 0; i < items.size(); ++i)
        items[i]->setValue(10.0 * i);
    chart.setItemsArray(items);
    paint(chart);

    // The tap lands 3 to the right of point 2, so it has to snap to that point before its height
    // is compared with the line.
    tap(chart, QPointF(chart.currentX(2) + 3, chart.currentY(20) + offset));
    QCOMPARE(chart.selectedIndex(), 2);
    // The callout belongs to a pass, so the chart has to paint again after the tap before there is
    // anything to check.
    paint(chart);
    QCOMPARE(chart.lastDrawBubleArray().size(), callout ? 1 : 0);
    QCOMPARE(chart.lastPass().callout.isNull(), !callout);
    if (callout) {
        // The items are shared pointers, so this asks for the very same object and not for a point
        // of equal value.
        QCOMPARE(chart.lastDrawBubleArray().first(), items.at(2));
        QCOMPARE(chart.lastPass().calloutTexts.size(), 1);
        QVERIFY(isFinite(chart.lastPass().callout));
    }
}

// One point has no gap to divide the width by, and a width of 0 leaves nothing to divide. Both
// cases, alone and together, must still give finite positions.
void LineChartsTest::fewerThanTwoPointsStayInsideThePlot_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("isiPad");
    QTest::newRow("one point") << 1 << 400.0 << true;
    QTest::newRow("one point, small layout") << 1 << 400.0 << false;
    QTest::newRow("one point in a control of width 0") << 1 << 0.0 << true;
    QTest::newRow("no point") << 0 << 400.0 << true;
    QTest::newRow("no point in a control of width 0") << 0 << 0.0 << true;
    QTest::newRow("two points in a control of width 0") << 2 << 0.0 << true;
}

void LineChartsTest::fewerThanTwoPointsStayInsideThePlot()
{
    QFETCH(int, points);
    QFETCH(double, width);
    QFETCH(bool, isiPad);

    TestLineChart chart(QRectF(0, 0, width, 300));
    chart.setIsiPad(isiPad);
    chart.setItemsArray(dailyPoints(points));
    // Also called when there are no points at all; the selected index must then still read 0 and
    // not a position outside the list.
    chart.moveToItemAtIndex(0);
    chart.passIntoImage();

    QVERIFY(everythingFinite(chart));
    const auto& pass = chart.lastPass();
    QCOMPARE(pass.gridLines, ChartLineGraphView::kGridIntervals);
    QVERIFY(!pass.frame.isNull());
    QVERIFY(!pass.currencySymbol.isEmpty());
    QCOMPARE(chart.selectedIndex(), 0);
    // The frame, grid and currency symbol checked above stay without points, but whatever belongs
    // to a point or a value has to be absent.
    if (points == 0) {
        QVERIFY(pass.valueLabels.isEmpty());
        QVERIFY(pass.markers.isEmpty());
        QVERIFY(pass.joinedPoints.isEmpty());
        QVERIFY(pass.periodLabels.isEmpty());
        QVERIFY(pass.selectedDateLabel.isNull());
        QVERIFY(pass.todayLabel.isNull());
        QVERIFY(pass.callout.isNull());
        QCOMPARE(pass.ticks, 0);
        return;
    }
    if (points == 1) {
        const QRectF plot = chart.backgroundGraphRect();
        // A lone point takes the whole plot as its spacing and stands in the middle of it.
        QCOMPARE(chart.kSize(), plot.width());
        QCOMPARE(chart.currentX(0), plot.center().x());
        // The marker keeps to whole units, so its x is the plot's centre with any fraction cut
        // off, while the drawn ring below uses the exact centre.
        QCOMPARE(chart.markerCentre().x(), std::trunc(plot.center().x()));
        // The lone point gets its ring on either layout: it is the first and the selected one.
        QVERIFY(!pass.markers.value(0).isNull());
        QCOMPARE(pass.markers.value(0).center().x(), plot.center().x());
        // One value makes a flat range, here 0 widened to -1 to 1, and a flat range carries a
        // single label.
        QCOMPARE(pass.valueLabels.size(), 1);
    }
}

void LineChartsTest::dailyPointsOnTheTabletLabelEveryFifth()
{
    // With margins of 17, a width of 4000 leaves about 132 between neighbouring points, so the 31
    // labels are not short of room.
    TestLineChart chart(QRectF(0, 0, 4000, 300));
    chart.setIsiPad(true);
    chart.setItemsArray(dailyPoints(31));
    // The chosen date's label sits apart from the period labels.
    chart.moveToItemAtIndex(2);
    paint(chart);

    // Builds 0, then 4, 9, 14, 19, 24 and 29, then 30: the first and last points are labelled
    // besides each fifth one, although 29 and 30 are neighbours.
    QList<int> expected{0};
    for (int i = 4; i < 31; i += 5)
        expected.append(i);
    expected.append(30);
    QCOMPARE(chart.lastPass().periodLabels, expected);
    QVERIFY(!chart.lastPass().selectedDateLabel.isNull());
}

void LineChartsTest::cashFlowRangesItsValuesAndKeepsASafeSelection()
{
    CashFlowGraphReportView chart(QRectF(0, 0, 500, 300));
    chart.setIsiPad(true);
    Items items = dailyPoints(3);
    items[0]->setValue(-50);
    items[1]->setValue(-200);
    items[2]->setValue(std::nan(""));
    chart.setItemsArray(items);
    chart.setCurrencySymbol(QStringLiteral("€"));
    paint(chart);

    // Every value at or below zero: the range reaches up to zero; the broken value counts as 0.
    QCOMPARE(chart.totalMin(), -200.0);
    // QCOMPARE compares doubles relative to their size and so allows no deviation around 0; a tiny
    // absolute bound is used instead.
    QVERIFY(std::abs(chart.totalMax()) < 1e-30);
    QCOMPARE(chart.lastPass().currencySymbol, QStringLiteral("€"));
    QVERIFY(everythingFinite(chart));

    // A marker left beyond the points by a narrower frame still names a point.
    chart.moveToItemAtIndex(2);
    QCOMPARE(chart.selectedIndex(), 2);
    chart.setFrame(QRectF(0, 0, 100, 300));
    paint(chart);
    // The selection falls back to the first point, not to the one nearest the old marker position.
    QCOMPARE(chart.selectedIndex(), 0);
    QVERIFY(everythingFinite(chart));
}

// The two finite extremes are 3.4e308 apart, more than a double can hold, so a plain top minus
// bottom would be infinite. The chart must still produce finite positions and labels.
void LineChartsTest::hugeAmountsKeepTheGeometryFinite()
{
    TestLineChart chart(QRectF(0, 0, 500, 300));
    chart.setIsiPad(true);
    Items items = dailyPoints(3);
    items[0]->setValue(-1.7e308);
    items[1]->setValue(1.7e308);
    items[2]->setValue(std::numeric_limits<double>::infinity());
    chart.setItemsArray(items);
    chart.moveToItemAtIndex(1);
    paint(chart);
    QVERIFY(everythingFinite(chart));
    const QList<double> labels = chart.lastPass().valueLabels;
    QVERIFY(!labels.isEmpty());
    // Bounds the label count, so a step that comes out far too small for such a range is caught
    // here.
    QVERIFY(labels.size() <= 12);
    for (const double label : labels)
        QVERIFY(std::isfinite(label));
}

void LineChartsTest::noDataOnlyWhenEveryColumnIsZero_data()
{
    QTest::addColumn<QList<double>>("plans");
    QTest::addColumn<QList<double>>("facts");
    QTest::addColumn<bool>("noData");
    QTest::newRow("all zero") << QList<double>{0, 0, 0} << QList<double>{0, 0, 0} << true;
    // Amounts that cancel out still count as data: a sum over the columns would be 0 here, so each
    // column has to be judged by itself. The next row asks the same of facts.
    QTest::newRow("plans +30 and -30") << QList<double>{30, -30} << QList<double>{0, 0} << false;
    QTest::newRow("facts +30 and -30") << QList<double>{0, 0} << QList<double>{30, -30} << false;
    // An amount as small as 1e-9 is treated as zero, so this row expects the same result as plain
    // zeros.
    QTest::newRow("one tiny plan") << QList<double>{1e-9, 0} << QList<double>{0, 0} << true;
    QTest::newRow("no columns") << QList<double>{} << QList<double>{} << true;
}

void LineChartsTest::noDataOnlyWhenEveryColumnIsZero()
{
    QFETCH(QList<double>, plans);
    QFETCH(QList<double>, facts);
    QFETCH(bool, noData);

    // At the end of December each of these columns has begun, so an empty line can only come from
    // the lack of data and not from periods still ahead.
    ScopedFixedClock clock(day(2026, 12, 31));
    UIChartGraphAndLineView chart(QRectF(0, 0, 634, 300));
    chart.setNewItemsArray(ChartLineGraphView::itemsFromBudgetItems(months(plans, facts)));
    QCOMPARE(chart.showsNoData(), noData);
    // The chart is never shown, so isVisible() would be false in every row; isHidden() tells
    // whether the label itself was hidden.
    QCOMPARE(chart.noDateLabel()->isHidden(), !noData);
    paint(chart);
    QCOMPARE(chart.lastPass().joinedPoints.isEmpty(), noData);
    QVERIFY(everythingFinite(chart));
}

// With plans of -100 and -50 the range is -100 to 0, which puts the zero line at the top of the
// plot. Bars grow down from it: the first fills the whole height and the second half of it.
void LineChartsTest::negativePlansHangFromTheZeroLineAtTheTop()
{
    UIChartGraphAndLineView chart(QRectF(0, 0, 634, 300));
    chart.setNewItemsArray(ChartLineGraphView::itemsFromBudgetItems(months({-100, -50}, {0, 0})));
    paint(chart);

    QVERIFY(std::abs(chart.totalMax()) < 1e-30);
    QCOMPARE(chart.totalMin(), -100.0);
    const QRectF plot = chart.backgroundGraphRect();
    const auto& bars = chart.lastColumns().bars;
    QCOMPARE(bars.size(), 2);
    for (const QRectF& bar : bars)
        QVERIFY(std::abs(bar.top() - plot.top()) < 1e-6);
    QVERIFY(std::abs(bars.at(0).height() - plot.height()) < 1e-6);
    QVERIFY(std::abs(bars.at(1).height() - plot.height() / 2) < 1e-6);
}

void LineChartsTest::tapInsideASlotChoosesIt_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("selected");
    // Margins of 17 and twelve slots of 50: slot 1 runs from 67 to 117.
    QTest::newRow("on the border of slots 0 and 1") << 67.0 << 0;
    QTest::newRow("inside slot 1") << 67.5 << 1;
    // The right edge, 17 plus 12 times 50, is already outside: if it counted, slot 11 would be
    // chosen. The selection stays at the 0 it started with.
    QTest::newRow("on the last slot's right edge") << 617.0 << 0;
    QTest::newRow("left of the slots") << 10.0 << 0;
    QTest::newRow("inside the last slot") << 600.0 << 11;
}

void LineChartsTest::tapInsideASlotChoosesIt()
{
    QFETCH(double, x);
    QFETCH(int, selected);

    UIChartGraphAndLineView chart(QRectF(0, 0, 634, 300));
    chart.setNewItemsArray(ChartLineGraphView::itemsFromBudgetItems(
        months(QList<double>(12, 100.0), QList<double>(12, 0.0))));
    paint(chart);
    QCOMPARE(chart.kSize(), 50.0);
    QCOMPARE(chart.slotRect(1).left(), 67.0);

    QSignalSpy chosen(&chart, &UIChartGraphAndLineView::selectedIndexChanged);
    tap(chart, QPointF(x, 100));
    QCOMPARE(chart.selectedIndex(), selected);
    // The signal reports a change. Rows that expect 0 begin at 0, so they must stay silent.
    QCOMPARE(chosen.size(), selected == 0 ? 0 : 1);
}

void LineChartsTest::factLineEndsAtTheLastPastOrActualPeriod_data()
{
    QTest::addColumn<QList<double>>("facts");
    QTest::addColumn<int>("lastJoined");
    // The clock stands in mid-April: January to April have begun.
    QTest::newRow("facts up to March") << QList<double>{10, 20, 30} << 3;
    // The line ends at the later of the last begun period and the last one with a fact. June is
    // index 5 against April's 3, and May, neither begun nor filled, is joined on the way.
    QTest::newRow("a fact in June") << QList<double>{10, 0, 0, 0, 0, 40} << 5;
    QTest::newRow("a fact in December") << QList<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5} << 11;
}

void LineChartsTest::factLineEndsAtTheLastPastOrActualPeriod()
{
    QFETCH(QList<double>, facts);
    QFETCH(int, lastJoined);

    ScopedFixedClock clock(day(2026, 4, 15));
    UIChartGraphAndLineView chart(QRectF(0, 0, 634, 300));
    chart.setNewItemsArray(
        ChartLineGraphView::itemsFromBudgetItems(months(QList<double>(12, 100.0), facts)));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(chart.joinsColumn(i), i <= lastJoined);
    paint(chart);
    QCOMPARE(chart.lastPass().joinedPoints.first(), 0);
    QCOMPARE(chart.lastPass().joinedPoints.last(), lastJoined);
    // The line starts at January's fact, in the middle of its slot.
    const QRectF first = chart.lastPass().markers.value(0);
    QCOMPARE(first.center().y(), chart.currentY(facts.value(0)));
    QCOMPARE(first.center().x(), chart.slotRect(0).center().x());
}

void LineChartsTest::calloutShowsFactOnlyWhereThereIsOne_data()
{
    QTest::addColumn<int>("selected");
    // The number of texts in the callout: 2 for fact and plan, 1 for the plan alone, and 0 when no
    // callout is drawn.
    QTest::addColumn<int>("lines");
    // Plans of 100 except 0 in December; facts in January and February; now is mid-April.
    QTest::newRow("a column with its fact") << 1 << 2;
    QTest::newRow("a begun column without fact") << 3 << 1;
    QTest::newRow("a column after the line") << 8 << 1;
    QTest::newRow("a column after the line without plan") << 11 << 0;
    QTest::newRow("an index past the columns") << 12 << 0;
}

void LineChartsTest::calloutShowsFactOnlyWhereThereIsOne()
{
    QFETCH(int, selected);
    QFETCH(int, lines);

    ScopedFixedClock clock(day(2026, 4, 15));
    QList<double> plans(12, 100.0);
    plans[11] = 0;
    UIChartGraphAndLineView chart(QRectF(0, 0, 634, 300));
    chart.setCurrencySymbol(QStringLiteral("$"));
    chart.setNewItemsArray(ChartLineGraphView::itemsFromBudgetItems(months(plans, {50, 70})));
    // One row passes 12 although the last column is 11, so the pass has to cope with an index that
    // names no column.
    chart.setSelectedIndex(selected);
    paint(chart);

    const auto& pass = chart.lastPass();
    QCOMPARE(pass.calloutTexts.size(), lines);
    QCOMPARE(pass.callout.isNull(), lines == 0);
    if (lines == 0)
        return;
    QVERIFY(isFinite(pass.callout));
    QCOMPARE(chart.lastColumns().calloutHasFact, lines == 2);
    // With a fact the tail points at the line, else at the plan.
    const double tailValue = lines == 2 ? 70.0 : 100.0;
    // The tail's height is rounded to a whole unit while its x is the exact middle of the slot.
    // For February it points at the fact of 70, not at the plan of 100.
    QCOMPARE(pass.calloutTail.y(), std::round(chart.currentY(tailValue)));
    QCOMPARE(pass.calloutTail.x(), chart.slotRect(selected).center().x());
}

// If a pass changed something that requests a repaint, each paint would bring on the next without
// end. The charts sit in a window that is really shown, because repaint() does nothing on a hidden
// widget, and they do not overlap, so repainting one does not paint the other.
void LineChartsTest::aPaintAsksForNoFurtherPaint()
{
    ScopedFixedClock clock(day(2026, 4, 15));
    QWidget window;
    window.resize(700, 700);
    auto* histogram = new UIChartGraphAndLineView(QRectF(0, 0, 634, 300), &window);
    histogram->setNewItemsArray(
        ChartLineGraphView::itemsFromBudgetItems(months(QList<double>(12, 100.0), {50, 70})));
    auto* line = new CashFlowGraphReportView(QRectF(0, 350, 634, 300), &window);
    line->setIsiPad(true);
    line->setItemsArray(dailyPoints(31));
    line->moveToItemAtIndex(3);
    PaintCounter histogramPaints;
    PaintCounter linePaints;
    histogram->installEventFilter(&histogramPaints);
    line->installEventFilter(&linePaints);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // An exposed window need not have painted its children yet, so wait until both counters have
    // seen a first paint.
    QTRY_VERIFY_WITH_TIMEOUT(histogramPaints.paints >= 1 && linePaints.paints >= 1, 60000);
    const auto deliverPosted = [] {
        // Several rounds are needed because delivering one event may post another.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    deliverPosted();

    for (auto [chart, counter] : {std::pair<QWidget*, PaintCounter*>(histogram, &histogramPaints),
                                  std::pair<QWidget*, PaintCounter*>(line, &linePaints)}) {
        counter->paints = 0;
        chart->repaint();
        // Whatever the pass asked for is posted; delivering it must not paint again.
        deliverPosted();
        QCOMPARE(counter->paints, 1);
    }
}

void LineChartsTest::periodChartKeepsOnlyValidSelections()
{
    UIChartView chart(QRectF(0, 0, 700, 300));
    chart.setItems(months(QList<double>(12, 100.0), {}));
    chart.setSelectedIndex(5);
    QCOMPARE(chart.selectedIndex(), 5);
    // Valid indexes are 0 to 11. The count itself, a larger number, a negative one and kNone must
    // each leave the earlier choice of 5 in place.
    for (const int index : {kNone, 12, 40, -1}) {
        chart.setSelectedIndex(index);
        QCOMPARE(chart.selectedIndex(), 5);
    }
}

void LineChartsTest::periodChartColumnsScrollWhenNarrowerThanTwentyFive()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 700, 300));
    QList<BudgetReportItem> columns;
    for (int i = 0; i < 100; ++i)
        columns.append(BudgetReportItem(day(2026, 1, 1).addDays(i), day(2026, 1, 1).addDays(i)));
    chart.setItems(columns);
    // An even share would be 700 / 100 = 7 per column, below the minimum of 25, so the content
    // becomes 100 times 25 and has to scroll.
    QCOMPARE(chart.graphLineWithBackground()->width(), 2500);
    QCOMPARE(chart.graphLineWithBackground()->itemsArray().size(), 100);

    // With no columns there is nothing to share the width among, and the inner chart shrinks to 0.
    chart.setItems({});
    QCOMPARE(chart.graphLineWithBackground()->width(), 0);
    // The owner fits its period captions to the caption's width.
    QCOMPARE(chart.widthPeriodLabel(), 640.0);
}

void LineChartsTest::periodChartReportsAChosenColumn()
{
    UIChartView chart(QRectF(0, 0, 634, 300));
    chart.setFrame(QRectF(0, 0, 634, 300));
    chart.setItems(months(QList<double>(12, 100.0), {}));
    QSignalSpy changed(&chart, &UIChartView::valueChanged);
    QSignalSpy left(&chart, &UIChartView::leftButtonClicked);
    UIChartGraphAndLineView* graph = chart.graphLineWithBackground();
    paint(*graph);

    // The tap goes to the inner chart in its own coordinates; the outer one must take over the
    // selection and report it exactly once.
    tap(*graph, graph->slotRect(4).center());
    QCOMPARE(chart.selectedIndex(), 4);
    QCOMPARE(changed.size(), 1);

    // The button only reports its click; moving to another period is left to the listener, and the
    // selection stays.
    chart.leftButton()->click();
    QCOMPARE(left.size(), 1);
    QCOMPARE(chart.selectedIndex(), 4);
}

void LineChartsTest::periodChartMarkerDragChoosesTheColumnUnderIt()
{
    UIChartView chart(QRectF(0, 0, 634, 300));
    chart.setFrame(QRectF(0, 0, 634, 300));
    chart.setItems(months(QList<double>(12, 100.0), {}));
    UIChartGraphAndLineView* graph = chart.graphLineWithBackground();
    paint(*graph);
    QSignalSpy changed(&chart, &UIChartView::valueChanged);
    const QPointF marker = chart.arrowButton()->frame().center();
    // This x is in the inner chart's coordinates but is used below in the outer one's. That works
    // because the twelve columns fit without scrolling and start at the left edge.
    const double x = graph->slotRect(3).center().x();

    // A drag that starts away from the marker moves nothing.
    sendMouse(chart, QEvent::MouseButtonPress, marker + QPointF(0, -60));
    sendMouse(chart, QEvent::MouseMove, QPointF(x, marker.y()));
    sendMouse(chart, QEvent::MouseButtonRelease, QPointF(x, marker.y()));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(chart.selectedIndex(), 0);

    sendMouse(chart, QEvent::MouseButtonPress, marker);
    QVERIFY(chart.arrowButton()->isDown());
    sendMouse(chart, QEvent::MouseMove, QPointF(x, marker.y()));
    // The frame may be rounded to whole pixels, so the centre can be off by up to one.
    QVERIFY(std::abs(chart.arrowButton()->frame().center().x() - x) <= 1);
    QCOMPARE(chart.selectedIndex(), 3);
    QCOMPARE(changed.size(), 1);
    // Within 10 points of the scroll area's right edge the marker stays where it is.
    sendMouse(chart, QEvent::MouseMove, QPointF(630, marker.y()));
    QVERIFY(std::abs(chart.arrowButton()->frame().center().x() - x) <= 1);
    QCOMPARE(changed.size(), 1);
    // The release happens inside the right band, where the marker no longer follows, and must
    // still end the drag.
    sendMouse(chart, QEvent::MouseButtonRelease, QPointF(630, marker.y()));
    QVERIFY(!chart.arrowButton()->isDown());
}

QTEST_MAIN(LineChartsTest)
#include "tst_linecharts.moc"
