/*
 * Checks a cash-flow page that flips between a line graph and a scrolling histogram, and the
 * histogram on its own. Lists of periods with known sums go in; the tests then read back ranges,
 * rectangles, captions and the chosen index. Page tests start on the graph, and those that need
 * the histogram call toggle() and then landFlip(), since the flip is an animation that has to end
 * first. Mouse drags are sent as synthetic events, and a recording delegate notes what the page
 * reports. The last tests compare pixels of repaints and of a scrolled window. All of them run
 * inside one open profile.
 */
#include "foundation/Formatters.h"
#include "model/BudgetReportItem.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/kit/KitDrawing.h"
#include "ui/reports/CashFlowGraphReportInfoView.h"
#include "ui/reports/CashFlowGraphReportView.h"
#include "ui/reports/CashFlowHistogramReportView.h"
#include "ui/reports/CashFlowReportView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace dorvask;

namespace {

using Items = QList<BudgetReportItem>;

// The landscape report area of the reports tab.
const QRectF kPageFrame(0, 0, 982, 620);

// The field order matters, because the tests fill this by position: {300, 200, 100, 0} means
// planned income 300, actual income 200, planned expense 100, actual expense 0.
struct Sums
{
    double planIncome = 0;
    double factIncome = 0;
    double planOutcome = 0;
    double factOutcome = 0;
};

// Covers whole days, from midnight of the first to 23:59:59 of the last, so the same date given
// twice makes a one-day period. Without sums all four amounts are zero.
BudgetReportItem period(const QDate& first, const QDate& last, const Sums& sums = {})
{
    BudgetReportItem item(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)));
    item.setPlanIncomeSum(sums.planIncome);
    item.setFactIncomeSum(sums.factIncome);
    item.setPlanOutcomeSum(sums.planOutcome);
    item.setFactOutcomeSum(sums.factOutcome);
    return item;
}

// Months from January 2023, each with income and expense that grow with its place.
Items months(int count)
{
    Items items;
    for (int i = 0; i < count; ++i) {
        // Starting on the first and stepping back a day from the next month gives the right last
        // day for every month length. The sums identify the index: place 2 has 102, 92, 52 and 42.
        const QDate first = QDate(2023, 1, 1).addMonths(i);
        items.append(period(first, first.addMonths(1).addDays(-1),
                            {100.0 + i, 90.0 + i, 50.0 + i, 40.0 + i}));
    }
    return items;
}

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Only x matters to the callers, so y is fixed at half the height. A move names no button as its
// cause but reports the left one as held; a release names the left one and reports none held. This
// is how Qt describes a real drag.
void sendMouse(QWidget* widget, QEvent::Type type, double x)
{
    const QPointF local(x, widget->height() / 2.0);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack and the caller can
    // check the result at once.
    QApplication::sendEvent(widget, &event);
}

// The reports tab as the page sees it: it hears of a chosen period.
class RecordingTab : public QObject, public CashFlowReportViewDelegate
{
public:
    void cashFlowReportPeriodSelected(CashFlowReportView* page, int index,
                                      const BudgetReportItem& item) override
    {
        // The three lists grow together, so entries at the same place belong to one call, and
        // their length is the number of notifications.
        pages.append(page);
        indices.append(index);
        planIncomes.append(item.planIncomeSum());
    }

    QList<CashFlowReportView*> pages;
    QList<int> indices;
    QList<double> planIncomes;
};

// Jumps to the end of the animation, which makes Qt stop it and emit its finished signal as if the
// time had passed. Without a running flip it does nothing.
void landFlip(CashFlowReportView& page)
{
    QPropertyAnimation* flip = page.flipAnimation();
    if (flip->state() == QAbstractAnimation::Running)
        flip->setCurrentTime(flip->duration());
}

} // namespace

// Each test builds its own page or histogram, so no view state passes from one to the next; the
// open profile is what they share.
class CashFlowReportViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void histogramRangeKeepsZeroOnAGridLine_data();
    void histogramRangeKeepsZeroOnAGridLine();
    void barsHangFromTheZeroLine();
    void extraWidthGrowsAfterTwentyEightPeriods_data();
    void extraWidthGrowsAfterTwentyEightPeriods();
    void barWidthFollowsThePageWidth_data();
    void barWidthFollowsThePageWidth();
    void releaseSnapsToAColumnCentre_data();
    void releaseSnapsToAColumnCentre();
    void markerBetweenCentresChoosesNoColumn();
    void releaseTellsTheBoxAndTheTab();
    void degenerateListsDrawFiniteGeometry_data();
    void degenerateListsDrawFiniteGeometry();
    void captionsByPeriodLength_data();
    void captionsByPeriodLength();
    void flipsKeepTheChosenPeriod();
    void toggleDuringAFlipLandsItThenFlipsBack();
    void aPaintDrawsTheColumnsInViewWithOneShadowPass();
    void repaintsWithKeptShadowsMatchAFreshPaint_data();
    void repaintsWithKeptShadowsMatchAFreshPaint();
    void scrolledBarsShowWhatAFreshPaintShows();

private:
    test::TestDocuments m_docs;
    // Amounts and dates are written with the open profile's formatters.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void CashFlowReportViewTest::initTestCase()
{
    // Must happen before any view formats a date or an amount; the profile works on the path that
    // m_docs provides and so must not outlive it.
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

void CashFlowReportViewTest::cleanupTestCase()
{
    m_open.reset();
}

// The range leaves a tenth of headroom beyond the largest sum: 200 gives 220 and 100 gives -110.
// Labels are expected in the order top, bottom and then zero, the last only when zero is not
// already one of the ends.
void CashFlowReportViewTest::histogramRangeKeepsZeroOnAGridLine_data()
{
    QTest::addColumn<Items>("items");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<QList<double>>("labels");
    const QDate first(2023, 3, 1);
    const QDate last(2023, 3, 31);
    QTest::newRow("income only") << Items{period(first, last, {200, 150, 0, 0})} << 0.0 << 220.0
                                 << QList<double>{220, 0};
    QTest::newRow("expenses only")
        << Items{period(first, last, {0, 0, 100, 80})} << -110.0 << 0.0 << QList<double>{0, -110};
    // Intervals of 440 / 6 climb from -110 past 0 in two steps; the overshoot, shared by the
    // two, widens the grid. The zero line lies inside, with its own label.
    const double top = -110.0 + 440.0 + (-110.0 + 2 * 440.0 / 6) / 2;
    // In numbers: 330 + 110 = 440, an interval is 73.33, two of them reach 36.67, and half of
    // that, 18.33, lifts the top from 330 to 348.33.
    QTest::newRow("income and expenses")
        << Items{period(first, last, {300, 200, 100, 0})} << -110.0 << top
        << QList<double>{std::round(top * 1e6) / 1e6, -110, 0};
    // No sum gives no range, so both ends are 0 and each still has its label.
    QTest::newRow("every sum zero")
        << Items{period(first, last)} << 0.0 << 0.0 << QList<double>{0, 0};
}

void CashFlowReportViewTest::histogramRangeKeepsZeroOnAGridLine()
{
    QFETCH(Items, items);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(QList<double>, labels);

    CashFlowHistogramReportView histogram(QRectF(0, 0, 982, 570));
    histogram.setItems(items);

    QCOMPARE(histogram.bottomValue(), bottom);
    // An absolute tolerance, because the top comes out of divisions and in some rows is 0, where a
    // relative one has nothing to measure against.
    QVERIFY(std::abs(histogram.topValue() - top) < 1e-9);
    QList<double> drawn;
    // Rounded to six decimals like the expected list, so that noise in the last digits does not
    // decide the comparison.
    for (const auto& label : histogram.valueLabels())
        drawn.append(std::round(label.value * 1e6) / 1e6);
    QCOMPARE(drawn, labels);
    const QRectF plot = histogram.plotRect();
    // Zero may lie exactly on an edge of the plot, as with income only or expenses only, hence the
    // small allowance on both sides.
    QVERIFY(histogram.zeroLineY() >= plot.top() - 1e-9);
    QVERIFY(histogram.zeroLineY() <= plot.bottom() + 1e-9);
}

void CashFlowReportViewTest::barsHangFromTheZeroLine()
{
    CashFlowHistogramReportView histogram(QRectF(0, 0, 982, 570));
    histogram.setItems({period(QDate(2023, 3, 1), QDate(2023, 3, 31), {300, 200, 60, 30})});

    // period() sets no rectangles, so those read here are the result of the histogram's own
    // layout.
    const BudgetReportItem& item = histogram.items().at(0);
    const double z = histogram.zeroLineY();
    // Points per unit of money: the plot is six intervals high and gridStep() is the amount that
    // one interval stands for.
    const double unit = (histogram.plotRect().height() / 6) / histogram.gridStep();
    // Income stands on the zero line and expense starts there and goes down, since y grows
    // downwards.
    QCOMPARE(item.planIncomeRect().bottom(), z);
    QVERIFY(std::abs(item.planIncomeRect().height() - 300 * unit) < 1e-9);
    // The actual bar begins exactly where the planned one ends, with no gap inside a column.
    QCOMPARE(item.factIncomeRect().left(), item.planIncomeRect().right());
    QCOMPARE(item.planOutcomeRect().top(), z);
    QVERIFY(std::abs(item.factOutcomeRect().height() - 30 * unit) < 1e-9);
    // The planned bars take the column's left half.
    QCOMPARE(item.planIncomeRect().left(), histogram.columnX(0));
    QCOMPARE(item.planIncomeRect().width(), double(histogram.kSize()));
}

// Each period after the 28th adds 32 points, the width of a column of two 16-point bars: 35
// periods give 7 * 32 = 224, and 240 give 212 * 32 = 6784.
void CashFlowReportViewTest::extraWidthGrowsAfterTwentyEightPeriods_data()
{
    QTest::addColumn<int>("periods");
    QTest::addColumn<double>("extra");
    QTest::newRow("28") << 28 << 0.0;
    QTest::newRow("29") << 29 << 32.0;
    QTest::newRow("30") << 30 << 64.0;
    QTest::newRow("35") << 35 << 224.0;
    QTest::newRow("240") << 240 << 6784.0;
}

void CashFlowReportViewTest::extraWidthGrowsAfterTwentyEightPeriods()
{
    QFETCH(int, periods);
    QFETCH(double, extra);

    const Items items = months(periods);
    CashFlowReportView page(kPageFrame, items, items);
    page.toggle();
    landFlip(page);

    QCOMPARE(page.histogramView()->width(), int(kPageFrame.width() + extra));
    // The scrolled content has to grow with the histogram, or the last columns could not be
    // reached.
    QCOMPARE(page.scrollView()->widget()->width(), int(kPageFrame.width() + extra));
    QCOMPARE(page.histogramView()->height(), int(kPageFrame.height() - 50));
}

// The wider bars need a page of more than 800 points; 800 itself still gets the narrow ones.
void CashFlowReportViewTest::barWidthFollowsThePageWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("kSize");
    QTest::newRow("801 wide") << 801.0 << 16;
    QTest::newRow("800 wide") << 800.0 << 12;
}

void CashFlowReportViewTest::barWidthFollowsThePageWidth()
{
    QFETCH(double, width);
    QFETCH(int, kSize);

    CashFlowReportView page(QRectF(0, 0, width, 620), months(12), months(12));
    QCOMPARE(page.histogramView()->kSize(), kSize);
    // Resizes across the limit in the opposite direction, so each row also checks that the bar
    // width is chosen again for a new frame and not only on construction.
    page.setFrame(QRectF(0, 0, width == 800 ? 900 : 700, 620));
    QCOMPARE(page.histogramView()->kSize(), width == 800 ? 16 : 12);
}

// The centres are 36, 66 and so on. From 50 it is 14 to the first and 16 to the second, so it goes
// back; from 55 it is 19 and 11, so it goes on. Left of the first centre there is nothing nearer
// than 36.
void CashFlowReportViewTest::releaseSnapsToAColumnCentre_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("centre");
    QTest::newRow("before the border goes back") << 50.0 << 36.0;
    QTest::newRow("past the border goes on") << 55.0 << 66.0;
    QTest::newRow("left of the first centre") << 20.0 << 36.0;
}

void CashFlowReportViewTest::releaseSnapsToAColumnCentre()
{
    QFETCH(double, x);
    QFETCH(double, centre);

    CashFlowHistogramReportView histogram(QRectF(0, 0, 400, 300));
    histogram.setItems(months(5));
    // Fixing the bar width and the gap by hand puts the columns 2 * 12 + 6 = 30 points apart,
    // whatever the width of the view would have given.
    histogram.setKSize(12);
    histogram.setSpace(6);
    QCOMPARE(histogram.pointToGo(x), centre);
}

void CashFlowReportViewTest::markerBetweenCentresChoosesNoColumn()
{
    CashFlowHistogramReportView histogram(QRectF(0, 0, 400, 300));
    histogram.setItems(months(5));
    histogram.setKSize(12);
    histogram.setSpace(6);

    sendMouse(&histogram, QEvent::MouseButtonPress, 66);
    sendMouse(&histogram, QEvent::MouseMove, 66);
    QCOMPARE(histogram.arrowButtonCenter().x(), 66.0);
    QCOMPARE(histogram.selectedIndex(), 1);
    sendMouse(&histogram, QEvent::MouseMove, 67);
    // A single point off the centre is enough to choose nothing. That state is reported as the
    // number of periods, 5 here, which is one past the last valid index, so check it before using
    // it on the list.
    QCOMPARE(histogram.selectedIndex(), 5);
    // The drag stays clear of the edges.
    sendMouse(&histogram, QEvent::MouseMove, 395);
    // In a view 400 wide, 395 is too close to the right edge. The move is ignored and not clamped,
    // so the marker keeps the 67 of the move before.
    QCOMPARE(histogram.arrowButtonCenter().x(), 67.0);
}

void CashFlowReportViewTest::releaseTellsTheBoxAndTheTab()
{
    const Items items = months(12);
    CashFlowReportView page(kPageFrame, items, items);
    RecordingTab tab;
    page.setDelegate(&tab);
    page.toggle();
    landFlip(page);
    CashFlowHistogramReportView* histogram = page.histogramView();
    const double third = histogram->columnCentre(2);

    // Three points beside the centre no column is chosen yet, so the index and the amounts below
    // can only come from the snap on release.
    sendMouse(histogram, QEvent::MouseButtonPress, third + 3);
    sendMouse(histogram, QEvent::MouseMove, third + 3);
    sendMouse(histogram, QEvent::MouseButtonRelease, third + 3);

    QCOMPARE(histogram->arrowButtonCenter().x(), third);
    QCOMPARE(page.selectedIndex(), 2);
    // A list of exactly one entry also shows that neither the press nor the move told the tab
    // anything.
    QCOMPARE(tab.indices, QList<int>{2});
    QCOMPARE(tab.pages, QList<CashFlowReportView*>{&page});
    QCOMPARE(tab.planIncomes, QList<double>{102});
    CashFlowGraphReportInfoView* box = page.infoView();
    QVERIFY(!box->isGraph());
    // The box follows the same period as the tab: place 2 of months() has the sums 102, 92, 52 and
    // 42.
    QCOMPARE(box->planValue(), 102.0);
    QCOMPARE(box->factValue(), 92.0);
    QCOMPARE(box->planOutcomeValue(), 52.0);
    QCOMPARE(box->factOutcomeValue(), 42.0);
}

void CashFlowReportViewTest::degenerateListsDrawFiniteGeometry_data()
{
    QTest::addColumn<Items>("items");
    QTest::addColumn<bool>("hasRange");
    const QDate first(2023, 3, 1);
    const QDate last(2023, 3, 31);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("no periods") << Items{} << false;
    QTest::newRow("one period") << Items{period(first, last, {200, 150, 80, 60})} << true;
    QTest::newRow("one period, all zero") << Items{period(first, last)} << false;
    // addMonths() shortens the day where needed, so a month after 31 March is 30 April and the
    // second period is exactly April.
    QTest::newRow("all zero") << Items{period(first, last),
                                       period(last.addDays(1), last.addMonths(1))}
                              << false;
    // The second period has ordinary sums, so a range must still be found beside the broken ones.
    // 1e308 is finite, but doubling it would overflow, which makes it a test of the scaling
    // arithmetic as well.
    QTest::newRow("not finite") << Items{period(first, last, {nan, inf, -inf, 1e308}),
                                         period(last.addDays(1), last.addMonths(1), {1, 2, 3, 4})}
                                << true;
}

void CashFlowReportViewTest::degenerateListsDrawFiniteGeometry()
{
    QFETCH(Items, items);
    QFETCH(bool, hasRange);

    // Both faces are painted, because a fault in the geometry may show only while drawing. The
    // images are never read; only the numbers afterwards are checked.
    CashFlowReportView page(kPageFrame, items, items);
    page.toggle();
    landFlip(page);
    CashFlowHistogramReportView* histogram = page.histogramView();
    QImage image(histogram->size(), QImage::Format_ARGB32_Premultiplied);
    histogram->render(&image);
    page.toggle();
    landFlip(page);
    QImage graph(page.graphView()->size(), QImage::Format_ARGB32_Premultiplied);
    page.graphView()->render(&graph);

    QVERIFY(std::isfinite(histogram->topValue()));
    QVERIFY(std::isfinite(histogram->bottomValue()));
    QVERIFY(std::isfinite(histogram->zeroLineY()));
    QVERIFY(std::isfinite(histogram->arrowButtonCenter().x()));
    for (const auto& label : histogram->valueLabels())
        QVERIFY(isFinite(label.rect));
    // Every bar of every period has to be finite, including those whose sum was NaN or infinite.
    for (const BudgetReportItem& item : histogram->items()) {
        for (const QRectF& bar : {item.planIncomeRect(), item.factIncomeRect(),
                                  item.planOutcomeRect(), item.factOutcomeRect()})
            QVERIFY(isFinite(bar));
    }
    if (items.size() == 1) {
        // One column has no gap to share, and the marker stands on it.
        QCOMPARE(histogram->space(), 0);
        QCOMPARE(histogram->selectedIndex(), 0);
    }
    // A grid step above zero is the sign that there is something to scale. Code that divides by it
    // has to expect 0 for an empty or all-zero list.
    QCOMPARE(histogram->gridStep() > 0, hasRange);
    if (!hasRange) {
        // Nothing to scale: 0 at the top and the bottom, and no bars.
        QCOMPARE(histogram->valueLabels().size(), 2);
        QCOMPARE(histogram->topValue(), 0.0);
        for (const BudgetReportItem& item : histogram->items())
            QVERIFY(item.planIncomeRect().isNull() && item.factOutcomeRect().isNull());
    }
}

// The expected caption form depends on the periods next to each other and not on the length of one
// alone: periods in different months show month and year, days of one month show a short date.
void CashFlowReportViewTest::captionsByPeriodLength_data()
{
    QTest::addColumn<Items>("items");
    QTest::addColumn<QStringList>("captions");
    const Formatters formatters;
    const auto shortDate = [&](const QDate& date) {
        return formatters.shortDateString(QDateTime(date, QTime(0, 0)));
    };
    QTest::newRow("months") << Items{period(QDate(2023, 3, 1), QDate(2023, 3, 31)),
                                     period(QDate(2023, 4, 1), QDate(2023, 4, 30)),
                                     period(QDate(2023, 5, 1), QDate(2023, 5, 31))}
                            << QStringList{"March,2023", "April,2023", "May,2023"};
    QTest::newRow("days") << Items{period(QDate(2023, 3, 14), QDate(2023, 3, 14)),
                                   period(QDate(2023, 3, 15), QDate(2023, 3, 15)),
                                   period(QDate(2023, 3, 16), QDate(2023, 3, 16))}
                          << QStringList{shortDate(QDate(2023, 3, 14)),
                                         shortDate(QDate(2023, 3, 15)),
                                         shortDate(QDate(2023, 3, 16))};
    QTest::newRow("two columns in two months")
        << Items{period(QDate(2023, 12, 1), QDate(2023, 12, 31)),
                 period(QDate(2024, 1, 1), QDate(2024, 1, 31))}
        << QStringList{"December,2023", "January,2024"};
    // A single column has no neighbour to compare with, so it gets the short date of its first day
    // even though it covers the whole month.
    QTest::newRow("one column") << Items{period(QDate(2023, 3, 1), QDate(2023, 3, 31))}
                                << QStringList{shortDate(QDate(2023, 3, 1))};
}

void CashFlowReportViewTest::captionsByPeriodLength()
{
    QFETCH(Items, items);
    QFETCH(QStringList, captions);

    CashFlowHistogramReportView histogram(QRectF(0, 0, 982, 570));
    histogram.setItems(items);
    QStringList shown;
    // Asks for the caption of each period the histogram holds, in order, so a wrong order fails as
    // well as a wrong text.
    for (const BudgetReportItem& item : histogram.items())
        shown.append(histogram.itemDate(item));
    QCOMPARE(shown, captions);
}

void CashFlowReportViewTest::flipsKeepTheChosenPeriod()
{
    const Items items = months(12);
    CashFlowReportView page(kPageFrame, items, items);
    QVERIFY(page.isGraph());
    QVERIFY(page.infoView()->isHidden());
    page.graphView()->moveToItemAtIndex(4);

    page.toggle();
    QVERIFY(!page.isGraph());
    QVERIFY(page.isFlipping());
    QCOMPARE(page.flipAnimation()->duration(), 750);
    // The histogram and the box already have the period while the flip is still running, so the
    // face that turns into view shows the right one. Place 4 has a planned income of 104.
    QCOMPARE(page.histogramView()->selectedIndex(), 4);
    QCOMPARE(page.infoView()->planValue(), 104.0);
    landFlip(page);
    test::saveScreenshot(&page, QStringLiteral("cashflow-histogram"));
    QVERIFY(!page.isFlipping());
    // The page itself is never shown, so isVisible() would be false for all its children.
    // isHidden() tells whether the page hid this child explicitly.
    QVERIFY(!page.infoView()->isHidden());
    QVERIFY(!page.histogramView()->isHidden());
    QVERIFY(page.graphView()->isHidden());

    // Asking for the face that shows changes nothing.
    page.setIsGraph(false);
    QVERIFY(!page.isFlipping());

    page.setIsGraph(true);
    landFlip(page);
    QVERIFY(page.isGraph());
    QCOMPARE(page.graphView()->selectedIndex(), 4);
    QVERIFY(page.infoView()->isHidden());
    test::saveScreenshot(&page, QStringLiteral("cashflow-graph"));

    // A refill keeps the period too.
    page.setItems(months(10), months(10));
    QCOMPARE(page.selectedIndex(), 4);
}

void CashFlowReportViewTest::toggleDuringAFlipLandsItThenFlipsBack()
{
    const Items items = months(12);
    CashFlowReportView page(kPageFrame, items, items);
    page.graphView()->moveToItemAtIndex(7);

    page.toggle();
    // Puts the 750 ms flip in its middle without waiting for it.
    page.flipAnimation()->setCurrentTime(300);
    QVERIFY(page.isFlipping());
    page.toggle();
    // The first flip landed (the histogram took the period), and the reverse one runs.
    QVERIFY(page.isGraph());
    QVERIFY(page.isFlipping());
    // Time 0 shows that the way back starts from its beginning and does not continue from the 300
    // reached before.
    QCOMPARE(page.flipAnimation()->currentTime(), 0);
    // This flip is left to run in real time through the event loop, unlike those ended by
    // landFlip(), so its natural end is covered too.
    QTRY_VERIFY_WITH_TIMEOUT(!page.isFlipping(), 5000);
    QCOMPARE(page.graphView()->selectedIndex(), 7);
    // Asks whether the scroll view would be visible if the page were, since the page is not shown
    // here.
    QVERIFY(page.scrollView()->isVisibleTo(&page));
    QVERIFY(page.infoView()->isHidden());
}

void CashFlowReportViewTest::aPaintDrawsTheColumnsInViewWithOneShadowPass()
{
    const Items items = months(240);
    CashFlowReportView page(kPageFrame, items, items);
    page.toggle();
    landFlip(page);
    CashFlowHistogramReportView* histogram = page.histogramView();
    // With this many columns the content is widened to scroll, and no width is left over to put
    // between them.
    QCOMPARE(histogram->space(), 0);

    const QRect view(0, 0, int(kPageFrame.width()), histogram->height());
    QImage image(histogram->size(), QImage::Format_ARGB32_Premultiplied);
    // The region limits the paint to the part a scroll area would expose, although the image has
    // room for the whole histogram.
    histogram->render(&image, QPoint(), QRegion(view));
    QCOMPARE(histogram->shadowPasses(), 1);
    // 982 points hold about thirty columns of 32.
    QVERIFY2(histogram->paintedColumns() > 25 && histogram->paintedColumns() < 40,
             qPrintable(QString::number(histogram->paintedColumns())));

    histogram->render(&image);
    // Still 1 after a second paint, so the counter tells of the latest paint and does not add up.
    // A full paint of 240 columns needs no more shadow passes than a partial one.
    QCOMPARE(histogram->shadowPasses(), 1);
    QCOMPARE(histogram->paintedColumns(), 240);
    QVERIFY(!histogram->needToDraw());
}

void CashFlowReportViewTest::repaintsWithKeptShadowsMatchAFreshPaint_data()
{
    // The first column picks the view. A null `exposed` means the whole view; `target` shifts the
    // drawing on the canvas, so that shadows kept for one position are tried at another.
    QTest::addColumn<bool>("histogram");
    QTest::addColumn<QRect>("exposed");
    QTest::addColumn<QPoint>("target");

    QTest::newRow("whole line") << false << QRect() << QPoint();
    QTest::newRow("line moved on the canvas") << false << QRect() << QPoint(3, 7);
    QTest::newRow("line, a strip exposed") << false << QRect(300, 0, 400, 620) << QPoint(1, 0);
    QTest::newRow("whole histogram") << true << QRect() << QPoint();
    QTest::newRow("histogram scrolled") << true << QRect(1501, 0, 982, 570) << QPoint();
    QTest::newRow("histogram strip moved on the canvas")
        << true << QRect(640, 40, 700, 300) << QPoint(5, 2);
}

// Twenty years of uneven months painted afresh (every shadow blurred and scaled anew), then
// twice with the shadows the first paint kept: every pixel of the page stays the same.
void CashFlowReportViewTest::repaintsWithKeptShadowsMatchAFreshPaint()
{
    QFETCH(bool, histogram);
    QFETCH(QRect, exposed);
    QFETCH(QPoint, target);

    Items items;
    for (int i = 0; i < 240; ++i) {
        const QDate first = QDate(2004, 1, 1).addMonths(i);
        // The wave stays within 900 + 400 = 1300 either way, so each sum remains positive, the
        // lowest possible being 1500 - 1300 = 200, while neighbouring bars differ in height.
        const double wave = std::sin(i * 0.37) * 900 + std::cos(i * 0.11) * 400;
        items.append(period(first, first.addMonths(1).addDays(-1),
                            {1500 + wave, 1400 + wave * 0.8, 1300 - wave * 0.5,
                             1250 - wave * 0.3 + (i % 7) * 13.7}));
    }
    CashFlowReportView page(kPageFrame, items, items);
    if (histogram) {
        page.toggle();
        landFlip(page);
    }
    // The two pointers have different types, and the conditional needs a common one, hence the
    // casts to the base class.
    QWidget* view = histogram ? static_cast<QWidget*>(page.histogramView())
                              : static_cast<QWidget*>(page.graphView());
    const auto paint = [&]() {
        // Eight spare points on each axis hold the largest shift in the table, 5 across and 7
        // down, without cutting off the drawing.
        QImage image(view->size() + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents. Without the same fill each time, the see-through
        // parts of the view would differ from paint to paint.
        image.fill(QColor(250, 248, 240));
        // QWidget::render() takes an empty region to mean the whole widget.
        view->render(&image, target, exposed.isNull() ? QRegion() : QRegion(exposed));
        return image;
    };
    // This switch is shared by all drawing and not tied to one view. It is turned on again before
    // the first check that can leave the function, so a failure does not affect later tests.
    KitDrawing::setKeepsShadowsForTesting(false);
    const QImage fresh = paint();
    KitDrawing::setKeepsShadowsForTesting(true);
    for (int round = 0; round < 2; ++round) {
        const QImage kept = paint();
        for (int y = 0; y < fresh.height(); ++y) {
            const auto* want = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
            const auto* got = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
            // Yields the first differing pixel as a pair of pointers, or the end of the row if
            // there is none. Subtracting the start of the row gives its x.
            const auto mismatch = std::mismatch(want, want + fresh.width(), got);
            if (mismatch.first != want + fresh.width()) {
                // QFAIL returns from the test, so only the first difference is reported, both
                // colours as eight hex digits: the repaint's first, then the fresh one's.
                QFAIL(qPrintable(QStringLiteral("paint %1: pixel (%2, %3) is %4, not %5")
                                     .arg(round + 1)
                                     .arg(mismatch.first - want)
                                     .arg(y)
                                     .arg(*mismatch.second, 8, 16, QLatin1Char('0'))
                                     .arg(*mismatch.first, 8, 16, QLatin1Char('0'))));
            }
        }
    }
}

void CashFlowReportViewTest::scrolledBarsShowWhatAFreshPaintShows()
{
    // The page is see-through; a scroll that only copied its pixels and painted the strip coming
    // into view over what was there left that strip painted twice on the screen.
    QWidget window;
    // The window paints an opaque background of a known colour, which is what shows through the
    // page.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(250, 248, 240));
    window.setPalette(palette);
    window.resize(kPageFrame.size().toSize());
    // The page is a child of the window but lives on the stack. Declared after it, it is destroyed
    // first and leaves its parent, so the window does not delete it again.
    CashFlowReportView page(kPageFrame, months(60), months(60), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    page.toggle();
    landFlip(page);
    // Lets the pending layout and paints finish, so the scrolling starts from a complete picture.
    QCoreApplication::processEvents();

    auto* area = page.findChild<QScrollArea*>(QStringLiteral("cashFlowScrollView"));
    QVERIFY(area);
    QScrollBar* bar = area->horizontalScrollBar();
    // Sixty periods widen the content by (60 - 28) * 32 = 1024 points, so there must be something
    // to scroll.
    QVERIFY(bar->isVisible() && bar->maximum() > 0);
    for (int click = 0; click < 3; ++click) {
        // Clicks near the right end of the bar, beyond the handle, to scroll forward. Handling
        // events after each click gives every scroll its own repaint; otherwise several could
        // merge into one and hide a wrong strip.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 30, bar->height() / 2));
        QCoreApplication::processEvents();
    }
    QVERIFY(bar->value() > 0);

    // Reads what is really on the screen, the result of the successive scrolls, while grab() below
    // paints the whole window anew. Both are converted to one format so that their pixels can be
    // compared as plain numbers.
    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loops take their bounds from the fresh image for both, so the sizes have to agree before
    // any row is read.
    QCOMPARE(shown.size(), fresh.size());
    qsizetype differing = 0;
    for (int y = 0; y < fresh.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        const auto* got = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < fresh.width(); ++x)
            differing += want[x] != got[x] ? 1 : 0;
    }
    // Counting the differences instead of stopping at the first lets a failure show whether a few
    // pixels or a whole strip went wrong.
    QCOMPARE(differing, qsizetype(0));
}

// The tests need a real application object with an event loop, which this main() provides; the
// include after it brings in the moc code for the class defined above.
QTEST_MAIN(CashFlowReportViewTest)
#include "tst_cashflowreportview.moc"
