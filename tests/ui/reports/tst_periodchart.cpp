/*
 * Checks the period chart from outside: how it shares its width among columns, which selections it
 * accepts and how its marker is dragged. Tests with columns set the frame before the columns,
 * because a column's width comes from the width of the scroll area. Mouse events go straight to
 * the outer chart or to the inner one it scrolls, and the checks then read the marker's frame, the
 * selected index and the number of signals. Each test builds its own widgets, so their order does
 * not matter.
 */
#include "model/BudgetReportItem.h"
#include "ui/reports/ChartLineGraphView.h"
#include "ui/reports/UIChartGraphAndLineView.h"
#include "ui/reports/UIChartView.h"
#include "ui/reports/UIChartViewButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace dorvask;

namespace {

QList<BudgetReportItem> periodColumns(int count)
{
    QList<BudgetReportItem> columns;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        // Each column ends one second before the next month starts, and counts above twelve simply
        // run on into later years.
        BudgetReportItem column(start.addMonths(i), start.addMonths(i + 1).addSecs(-1));
        column.setPlanSum(100);
        column.setFactSum(40.0 * (i % 3));
        columns.append(column);
    }
    return columns;
}

// The event is handled before the call returns, so a test can check right after it. The point is
// in the given widget's own coordinates, and a move reports the left button as held.
void sendPeriodMouse(QWidget& widget, QEvent::Type type, const QPointF& point)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// In the outer chart's coordinates, the same ones used for events sent to it.
double markerX(const UIChartView& chart)
{
    return chart.arrowButton()->frame().center().x();
}

// How far a colour is from grey: brown has red well above blue.
int warmth(const QColor& color)
{
    return color.red() - color.blue();
}

} // namespace

class PeriodChartTest : public QObject
{
    Q_OBJECT

private slots:
    void columnsShareTheScrollWidthButNeverGoBelowTwentyFive_data();
    void columnsShareTheScrollWidthButNeverGoBelowTwentyFive();
    void settingTheCountAloneEmptiesTheColumns();
    void selectionIgnoresIndexesOutsideTheColumns_data();
    void selectionIgnoresIndexesOutsideTheColumns();
    void markerDragStartsOnlyNearTheMarker();
    void markerDragStopsShortOfTheRightBand();
    void pressOnTheChartAwayFromTheMarkerStillChoosesAColumn();
    void arrowButtonsReportTheirClicks();
    void pressedMarkerTurnsGrey();
};

void PeriodChartTest::columnsShareTheScrollWidthButNeverGoBelowTwentyFive_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("scrollWidth");
    QTest::addColumn<double>("column");
    QTest::addColumn<double>("contentWidth");
    // Without columns there is nothing to divide by: the column width stays at its minimum of 25
    // and the content is empty.
    QTest::newRow("no columns") << 0 << 600 << 25.0 << 0.0;
    // 600 / 60 would give 10, so the minimum of 25 applies and the content grows to 60 times 25 =
    // 1500, wider than the scroll area.
    QTest::newRow("60 in 600 scroll") << 60 << 600 << 25.0 << 1500.0;
    QTest::newRow("20 in 700 fill it") << 20 << 700 << 35.0 << 700.0;
    // 634 / 7 is 90.57, cut to 90, so the content is 630 wide and 4 units at the right stay
    // unused.
    QTest::newRow("7 in 634, rounded down") << 7 << 634 << 90.0 << 630.0;
}

void PeriodChartTest::columnsShareTheScrollWidthButNeverGoBelowTwentyFive()
{
    QFETCH(int, count);
    QFETCH(int, scrollWidth);
    QFETCH(double, column);
    QFETCH(double, contentWidth);

    UIChartView chart(QRectF(0, 0, 400, 300));
    // A laid-out control's scroll area takes its whole width.
    chart.setFrame(QRectF(0, 0, scrollWidth, 300));
    QCOMPARE(chart.scrollView()->width(), scrollWidth);
    chart.setItems(periodColumns(count));

    QCOMPARE(chart.itemsCount(), count);
    QCOMPARE(chart.columnWidth(), column);
    QCOMPARE(chart.contentSize().width(), contentWidth);
    // The content is exactly as high as the scroll area, so it scrolls sideways only.
    QCOMPARE(chart.contentSize().height(), double(chart.scrollView()->height()));
    QCOMPARE(chart.graphLineWithBackground()->itemsArray().size(), count);
    // A frame change keeps the columns' share.
    chart.setFrame(QRectF(0, 0, scrollWidth, 250));
    QCOMPARE(chart.contentSize().width(), contentWidth);
}

void PeriodChartTest::settingTheCountAloneEmptiesTheColumns()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 600, 300));
    chart.setItems(periodColumns(12));
    chart.setItemsCount(30);

    // itemsCount() reports the columns held, not the number just set: the twelve old ones no
    // longer match and are dropped.
    QCOMPARE(chart.itemsCount(), 0);
    // The chart no longer draws the old columns, while the content is sized for 30.
    QVERIFY(chart.graphLineWithBackground()->itemsArray().isEmpty());
    // 600 / 30 would be 20, so the minimum applies: 30 times 25 = 750.
    QCOMPARE(chart.contentSize().width(), 750.0);
}

void PeriodChartTest::selectionIgnoresIndexesOutsideTheColumns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("inside") << 7 << 7;
    QTest::newRow("last") << 11 << 11;
    QTest::newRow("not found") << int(ChartLineGraphView::kNotFound) << 4;
    QTest::newRow("below zero") << -1 << 4;
    QTest::newRow("the count") << 12 << 4;
    QTest::newRow("beyond") << 40 << 4;
}

void PeriodChartTest::selectionIgnoresIndexesOutsideTheColumns()
{
    QFETCH(int, index);
    QFETCH(int, expected);
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 700, 300));
    chart.setItems(periodColumns(12));
    chart.setSelectedIndex(4);
    // Created after the first selection, so it records only the call under test.
    QSignalSpy changed(&chart, &UIChartView::valueChanged);

    // Selecting from code sends no valueChanged even with true as the second argument, and even
    // when the choice does move, as from 4 to 7 in the first row.
    chart.setSelectedIndex(index, true);
    QCOMPARE(chart.selectedIndex(), expected);
    QCOMPARE(changed.size(), 0);
}

// The marker can be taken from slightly outside its frame: a press 9 to the left starts a drag and
// one 11 to the left does not.
void PeriodChartTest::markerDragStartsOnlyNearTheMarker()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 634, 300));
    chart.setItems(periodColumns(12));
    // The chart lays its columns out when it paints.
    (void)chart.graphLineWithBackground()->grab();
    QSignalSpy changed(&chart, &UIChartView::valueChanged);
    const QRectF marker = chart.arrowButton()->frame();
    const double startX = markerX(chart);

    // Eleven points left of the marker's frame is out of its reach.
    sendPeriodMouse(chart, QEvent::MouseButtonPress,
                    QPointF(marker.left() - 11, marker.center().y()));
    QVERIFY(!chart.isMarkerDragged());
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(200, marker.center().y()));
    sendPeriodMouse(chart, QEvent::MouseButtonRelease, QPointF(200, marker.center().y()));
    QCOMPARE(markerX(chart), startX);
    QCOMPARE(changed.size(), 0);

    // Nine points away it is taken, and it follows the finger, telling the owner each step.
    sendPeriodMouse(chart, QEvent::MouseButtonPress,
                    QPointF(marker.left() - 9, marker.center().y()));
    QVERIFY(chart.isMarkerDragged());
    QVERIFY(chart.arrowButton()->isDown());
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(200, marker.center().y()));
    // With columns of 52, the first move to 200 lies in column 3 (156 to 208) and this one in
    // column 2 (104 to 156).
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(150, marker.center().y()));
    // The marker's centre goes to the pointer itself; the distance at which it was grabbed is not
    // kept.
    QCOMPARE(markerX(chart), 150.0);
    QCOMPARE(changed.size(), 2);
    sendPeriodMouse(chart, QEvent::MouseButtonRelease, QPointF(150, marker.center().y()));
    QVERIFY(!chart.isMarkerDragged());
    QVERIFY(!chart.arrowButton()->isDown());
    // The column under the marker is the chosen one (columns of 52 points from the left edge).
    QCOMPARE(chart.selectedIndex(), 2);
}

void PeriodChartTest::markerDragStopsShortOfTheRightBand()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 634, 300));
    chart.setItems(periodColumns(12));
    QSignalSpy changed(&chart, &UIChartView::valueChanged);
    const QPointF start = chart.arrowButton()->frame().center();
    // QRect::right() is the last pixel inside, one less than left plus width, so 1 is added to get
    // the true edge.
    const double right = chart.scrollView()->geometry().right() + 1;

    sendPeriodMouse(chart, QEvent::MouseButtonPress, start);
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(right - 10, start.y()));
    // Exactly 10 from the edge already belongs to the band, so the marker stays and nothing is
    // reported; 11 from it, as in the next move, is accepted.
    QCOMPARE(markerX(chart), start.x());
    QCOMPARE(changed.size(), 0);
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(right - 11, start.y()));
    QCOMPARE(markerX(chart), right - 11);
    QCOMPARE(changed.size(), 1);
    // Nor does it pass the scroll area's left edge.
    sendPeriodMouse(chart, QEvent::MouseMove, QPointF(0, start.y()));
    // A position on the left edge is refused, not clamped: the marker keeps its last accepted
    // place.
    QCOMPARE(markerX(chart), right - 11);
    sendPeriodMouse(chart, QEvent::MouseButtonRelease, QPointF(0, start.y()));
}

void PeriodChartTest::pressOnTheChartAwayFromTheMarkerStillChoosesAColumn()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 634, 300));
    chart.setItems(periodColumns(12));
    UIChartGraphAndLineView* graph = chart.graphLineWithBackground();
    (void)graph->grab();
    QSignalSpy changed(&chart, &UIChartView::valueChanged);

    // The marker stands over the chart: a press there, as the window delivers it, drags it.
    const QPointF onMarker = graph->mapFrom(&chart, chart.arrowButton()->frame().center());
    // Sent to the inner chart, yet the outer one has to recognise the marker there and begin the
    // drag.
    sendPeriodMouse(*graph, QEvent::MouseButtonPress, onMarker);
    QVERIFY(chart.isMarkerDragged());
    const QPointF toColumn = graph->mapFrom(&chart, QPointF(150, 0));
    sendPeriodMouse(*graph, QEvent::MouseMove, QPointF(toColumn.x(), onMarker.y()));
    sendPeriodMouse(*graph, QEvent::MouseButtonRelease, QPointF(toColumn.x(), onMarker.y()));
    QVERIFY(!chart.isMarkerDragged());
    QCOMPARE(chart.selectedIndex(), 2);
    // One signal, from the move: neither the press nor the release adds another.
    QCOMPARE(changed.size(), 1);

    // A tap elsewhere on the chart is the chart's own: it chooses the column under it.
    const QPointF column = graph->slotRect(9).center();
    sendPeriodMouse(*graph, QEvent::MouseButtonPress, column);
    sendPeriodMouse(*graph, QEvent::MouseButtonRelease, column);
    QVERIFY(!chart.isMarkerDragged());
    QCOMPARE(chart.selectedIndex(), 9);
    QCOMPARE(changed.size(), 2);
}

void PeriodChartTest::arrowButtonsReportTheirClicks()
{
    UIChartView chart;
    chart.setFrame(QRectF(0, 0, 634, 300));
    QSignalSpy left(&chart, &UIChartView::leftButtonClicked);
    QSignalSpy right(&chart, &UIChartView::rightButtonClicked);
    QCOMPARE(chart.leftButton()->frame(), QRectF(12, 0, 30, 30));
    // The right button mirrors the left: 30 wide with 12 free beside it, so it starts 42 before
    // the right edge, at 592.
    QCOMPARE(chart.rightButton()->frame(), QRectF(634 - 42, 0, 30, 30));

    // The buttons are clicked a different number of times, so signals wired the wrong way round
    // would show in the counts.
    QTest::mouseClick(chart.leftButton(), Qt::LeftButton);
    QTest::mouseClick(chart.rightButton(), Qt::LeftButton);
    QTest::mouseClick(chart.rightButton(), Qt::LeftButton);
    QCOMPARE(left.size(), 1);
    QCOMPARE(right.size(), 2);
}

void PeriodChartTest::pressedMarkerTurnsGrey()
{
    UIChartViewButton marker(QRectF(0, 0, 40, 30));
    marker.setChartViewButtonStyle(UIChartViewButton::kStyleMarker);
    // This pixel has to lie on the painted shape; if the marker's outline changes, check that it
    // still does, or the test samples the background.
    const QPoint inside(20, 22);

    const QColor brown = marker.grab().toImage().pixelColor(inside);
    marker.setDown(true);
    const QColor grey = marker.grab().toImage().pixelColor(inside);

    // The bounds leave room for different shades: red must exceed blue by more than 30 when up,
    // and differ from it by less than 8 when pressed.
    QVERIFY2(warmth(brown) > 30, qPrintable(brown.name()));
    QVERIFY2(std::abs(warmth(grey)) < 8, qPrintable(grey.name()));
    QVERIFY(grey.lightness() > brown.lightness());
}

QTEST_MAIN(PeriodChartTest)
#include "tst_periodchart.moc"
