#include "model/BudgetReportItem.h"
#include "ui/kit/KitDrawing.h"
#include "ui/reports/CashFlowHistogramReportView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

using namespace dorvask;

namespace {

// Months from January 2005, each with income and expense.
QList<BudgetReportItem> manyMonths(int count)
{
    QList<BudgetReportItem> items;
    for (int i = 0; i < count; ++i) {
        const QDate first = QDate(2005, 1, 1).addMonths(i);
        BudgetReportItem item(QDateTime(first, QTime(0, 0)),
                              QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59)));
        item.setPlanIncomeSum(100.0 + i);
        item.setFactIncomeSum(90.0 + (i % 7) * 10);
        item.setPlanOutcomeSum(50.0 + i);
        item.setFactOutcomeSum(40.0 + (i % 5) * 10);
        items.append(item);
    }
    return items;
}

void sendMouse(QWidget* widget, QEvent::Type type, double x, double y)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Keeps the area of every paint the view gets.
class PaintAreas : public QObject
{
public:
    QList<QRect> areas;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas.append(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class CashFlowHistogramDragTest : public QObject
{
    Q_OBJECT

private slots:
    void markerDragRepaintsOnlyWhereTheMarkerWas_data();
    void markerDragRepaintsOnlyWhereTheMarkerWas();
};

void CashFlowHistogramDragTest::markerDragRepaintsOnlyWhereTheMarkerWas_data()
{
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<double>("toOffset");
    // The columns a repaint may touch: the strip between the two places and a shadow's reach.
    QTest::addColumn<int>("atMost");
    // The step is the release of the drag (the marker snaps to a column) instead of a move.
    QTest::addColumn<bool>("release");

    // From one column's centre to the next: the caption changes.
    QTest::newRow("to the next column") << 3 << 32.0 << 8 << false;
    // Off the centre: the old caption must go, no new one is drawn.
    QTest::newRow("between columns") << 3 << 7.0 << 8 << false;
    // A long way in one step.
    QTest::newRow("far along") << 2 << 320.0 << 18 << false;
    QTest::newRow("let go near the next column") << 3 << 30.0 << 8 << true;
    QTest::newRow("let go far along") << 2 << 320.0 << 18 << true;
}

void CashFlowHistogramDragTest::markerDragRepaintsOnlyWhereTheMarkerWas()
{
    QFETCH(int, fromColumn);
    QFETCH(double, toOffset);
    QFETCH(int, atMost);
    QFETCH(bool, release);

    // As wide as the page's scrolling histogram of a long report: many columns in view.
    CashFlowHistogramReportView histogram(QRectF(0, 0, 1000, 570));
    histogram.setKSize(16);
    histogram.setItems(manyMonths(60));
    histogram.refresh();
    histogram.show();
    QVERIFY(QTest::qWaitForWindowExposed(&histogram));
    QTRY_VERIFY(histogram.paintedColumns() > 20);
    const int inView = histogram.paintedColumns();

    // The marker on a column, its caption drawn.
    const double y = histogram.arrowButtonCenter().y();
    const double from = histogram.columnCentre(fromColumn);
    sendMouse(&histogram, QEvent::MouseButtonPress, from, y);
    sendMouse(&histogram, QEvent::MouseMove, from, y);
    QCOMPARE(histogram.selectedIndex(), fromColumn);
    QTest::qWait(20);

    PaintAreas paints;
    histogram.installEventFilter(&paints);
    const QFont font = KitDrawing::boldSystemFont(11);
    const double caption =
        QFontMetricsF(font).horizontalAdvance(histogram.itemDate(histogram.items().at(fromColumn)));
    sendMouse(&histogram, release ? QEvent::MouseButtonRelease : QEvent::MouseMove, from + toOffset,
              y);
    QTRY_VERIFY(!paints.areas.isEmpty());
    QTest::qWait(20);
    histogram.removeEventFilter(&paints);
    if (!release)
        sendMouse(&histogram, QEvent::MouseButtonRelease, from + toOffset, y);

    QRect painted;
    for (const QRect& area : paints.areas)
        painted = painted.united(area);
    // What the marker left and reached is repainted: both brackets and the old caption.
    const double reach = std::max({16.0, 20.0, caption / 2});
    QVERIFY2(painted.left() <= int(from - reach) && painted.right() >= int(from + toOffset + 16),
             qPrintable(QStringLiteral("painted %1..%2").arg(painted.left()).arg(painted.right())));
    QCOMPARE(painted.top(), 0);
    QCOMPARE(painted.bottom(), histogram.height() - 1);
    // ... and not every bar in view.
    QVERIFY2(histogram.paintedColumns() <= atMost,
             qPrintable(QStringLiteral("%1 of %2").arg(histogram.paintedColumns()).arg(inView)));
}

QTEST_MAIN(CashFlowHistogramDragTest)
#include "tst_cashflowhistogramdrag.moc"
