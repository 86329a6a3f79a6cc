/*
 * Checks a cash-flow line chart and an amount box with no window shown. The chart tests build a
 * series of known shape and hand it to the view; where drawn output matters they force a paint and
 * read lastPass(), so labels and geometry are compared as data. The series, and the chosen point
 * if there is one, must be set before the paint that is judged. Two tests render into an image and
 * look for colours instead. One profile, opened before the first test and closed after the last,
 * stays open throughout because captions and amounts are formatted through it.
 */
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/DateReportItem.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/reports/CashFlowGraphReportInfoView.h"
#include "ui/reports/CashFlowGraphReportView.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace dorvask;

namespace {

using CashFlowPoints = ChartLineGraphView::ItemList;

// Fixed local midnight on the first of a month, so adding whole months to it never has to shorten
// a day number and the captions do not depend on the day the test runs.
QDateTime cashFlowStart()
{
    return QDateTime(QDate(2025, 3, 1), QTime(0, 0));
}

// Monthly points with the given values.
CashFlowPoints monthlyPoints(const QList<double>& values)
{
    CashFlowPoints points;
    for (int i = 0; i < values.size(); ++i) {
        // Each period runs from the first of a month to one second before the next, so neighbours
        // touch without overlapping: index 0 covers 1 March 00:00:00 to 31 March 23:59:59.
        const QDateTime begin = cashFlowStart().addMonths(i);
        auto point = std::make_shared<DateReportItem>(begin, begin.addMonths(1).addSecs(-1));
        point->setValue(values.at(i));
        points.append(point);
    }
    return points;
}

// Two daily points whose dates lie `span` seconds apart.
CashFlowPoints pointsSpanning(qint64 span)
{
    CashFlowPoints points;
    // The first point always sits at the start date and the second exactly `span` seconds later,
    // so the distance between the two dates is the tested number itself.
    for (const qint64 offset : {qint64(0), span}) {
        const QDateTime begin = cashFlowStart().addSecs(offset);
        auto point = std::make_shared<DateReportItem>(begin, begin.addSecs(86399));
        // The remainder gives the two points different amounts, which keeps the series from being
        // flat: a span of 86400 yields the values 0 and 6.
        point->setValue(double(offset % 7));
        points.append(point);
    }
    return points;
}

// Grabbing renders the widget at once, even though it was never shown, so lastPass() can be read
// right after the call. The picture itself is thrown away.
void paintCashFlow(QWidget& widget)
{
    (void)widget.grab();
}

// True only if no scale value or rectangle of the chart became NaN or infinite, which a division
// by a zero range or by a zero point count would cause. Call it after a paint, since part of it
// reads lastPass().
bool cashFlowGeometryFinite(const CashFlowGraphReportView& chart)
{
    const auto finiteRect = [](const QRectF& r) {
        return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
               std::isfinite(r.height());
    };
    return std::isfinite(chart.kSize()) && std::isfinite(chart.dy()) &&
           std::isfinite(chart.dHeight()) && std::isfinite(chart.total()) &&
           std::isfinite(chart.markerCentre().x()) && finiteRect(chart.backgroundGraphRect()) &&
           finiteRect(chart.lastPass().selectedDateLabel);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; initTestCase and cleanupTestCase frame the whole
// run.
class CashFlowGraphTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void valueLabelsStepInRoundAmounts_data();
    void valueLabelsStepInRoundAmounts();
    void negativeSeriesReachesUpToZeroPositiveKeepsItsBottom_data();
    void negativeSeriesReachesUpToZeroPositiveKeepsItsBottom();
    void withoutPointsNoScaleAndNoLabels();
    void endCaptionsAreShortUpToSixtyDays_data();
    void endCaptionsAreShortUpToSixtyDays();
    void middleCaptionsStandAtWholeFifths();
    void lineIsRedWhateverLiesInThePast();
    void infoBoxOnTheGraphFaceShowsTheActualIncome();
    void infoBoxOnTheHistogramFaceShowsFourLinesInTheBarColours();
    void infoBoxShowsBrokenSumsAsZero();

private:
    // Declared before the open profile, which is built on its path, so it is also destroyed after
    // it.
    test::TestDocuments m_docs;
    // Captions and amounts come from the open profile's formatters and default currency.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void CashFlowGraphTest::initTestCase()
{
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

void CashFlowGraphTest::cleanupTestCase()
{
    // Closes the profile while m_docs still exists, instead of leaving it to the destruction of
    // the test object.
    m_open.reset();
}

// Labels run downwards from the largest value in equal steps and stop before passing the smallest.
// For 3400 to -1200 the step is 900, so the last label is -1100, as the next would be -2000. A
// series without any range gets a single label.
void CashFlowGraphTest::valueLabelsStepInRoundAmounts_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("labels");
    QTest::newRow("-300 to 900") << QList<double>{-300, 250, 900, 10}
                                 << QList<double>{900, 700, 500, 300, 100, -100, -300};
    QTest::newRow("-1200 to 3400")
        << QList<double>{3400, -1200, 0} << QList<double>{3400, 2500, 1600, 700, -200, -1100};
    QTest::newRow("all equal and positive") << QList<double>{75, 75, 75} << QList<double>{75};
    QTest::newRow("one point") << QList<double>{42} << QList<double>{42};
}

void CashFlowGraphTest::valueLabelsStepInRoundAmounts()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, labels);
    CashFlowGraphReportView chart(QRectF(0, 0, 700, 400));
    chart.setIsiPad(true);
    chart.setItemsArray(monthlyPoints(values));
    chart.moveToItemAtIndex(0);
    paintCashFlow(chart);

    QCOMPARE(chart.lastPass().valueLabels, labels);
    QVERIFY(cashFlowGeometryFinite(chart));
}

// The two rows lie wholly on one side of zero. The bottom is the smallest value in both, but only
// the negative series has its top moved, from -40 up to zero.
void CashFlowGraphTest::negativeSeriesReachesUpToZeroPositiveKeepsItsBottom_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<bool>("topIsZero");
    QTest::newRow("-40 and -160") << QList<double>{-40, -160} << -160.0 << true;
    QTest::newRow("100 and 300") << QList<double>{100, 300} << 100.0 << false;
}

void CashFlowGraphTest::negativeSeriesReachesUpToZeroPositiveKeepsItsBottom()
{
    QFETCH(QList<double>, values);
    QFETCH(double, bottom);
    QFETCH(bool, topIsZero);
    CashFlowGraphReportView chart(QRectF(0, 0, 600, 400));
    chart.setIsiPad(true);
    chart.setItemsArray(monthlyPoints(values));
    paintCashFlow(chart);

    QCOMPARE(chart.totalMin(), bottom);
    if (topIsZero) {
        // Just above zero: the smallest positive amount, so zero is the plot's top edge.
        QVERIFY(chart.totalMax() > 0);
        // For a double, min() is the smallest positive normal number, not the most negative one,
        // so together with the check above this pins the top to a sliver over zero.
        QVERIFY(chart.totalMax() <= std::numeric_limits<double>::min());
        QCOMPARE(chart.currentY(0), chart.backgroundGraphRect().top());
    } else {
        QCOMPARE(chart.totalMax(), 300.0);
        // Widget y grows downwards. With a plot from 100 to 300, zero is below the smallest value
        // and so maps to a y beyond the bottom edge.
        QVERIFY(chart.currentY(0) > chart.backgroundGraphRect().bottom());
    }
}

void CashFlowGraphTest::withoutPointsNoScaleAndNoLabels()
{
    CashFlowGraphReportView chart(QRectF(0, 0, 600, 400));
    chart.setIsiPad(true);
    chart.setItemsArray(monthlyPoints({-5, 10}));
    paintCashFlow(chart);
    // Proves that the first paint did produce labels, so that their absence further down shows
    // they were cleared and not that they never existed.
    QVERIFY(!chart.lastPass().valueLabels.isEmpty());

    // The page empties the series when a filter leaves nothing.
    chart.setItemsArray({});
    chart.moveToItemAtIndex(0);
    paintCashFlow(chart);

    QVERIFY(chart.lastPass().valueLabels.isEmpty());
    QVERIFY(chart.lastPass().periodLabels.isEmpty());
    QVERIFY(chart.lastPass().selectedDateLabel.isNull());
    QVERIFY(chart.lastPass().joinedPoints.isEmpty());
    // The strict bound rules out a maximum of 10 left over from the earlier series.
    QVERIFY(std::abs(chart.totalMin()) < 10 && std::abs(chart.totalMax()) < 10);
    QCOMPARE(chart.selectedIndex(), 0);
    QCOMPARE(chart.selectedIndexDateString(), QStringLiteral(""));
    QVERIFY(cashFlowGeometryFinite(chart));
    // The frame and the grid are still there to show an empty report.
    QCOMPARE(chart.lastPass().gridLines, 6);
}

// The limit is inclusive: 60 * 86400 = 5184000 seconds still counts as short, one second more does
// not.
void CashFlowGraphTest::endCaptionsAreShortUpToSixtyDays_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<bool>("isShort");
    // Qt Test requires each cell to have exactly its column's type, so the plain int literals are
    // wrapped in qint64.
    QTest::newRow("a day") << qint64(86400) << true;
    QTest::newRow("exactly 60 days") << qint64(5184000) << true;
    QTest::newRow("60 days and a second") << qint64(5184001) << false;
    QTest::newRow("a year") << qint64(365) * 86400 << false;
}

void CashFlowGraphTest::endCaptionsAreShortUpToSixtyDays()
{
    QFETCH(qint64, span);
    QFETCH(bool, isShort);
    CashFlowGraphReportView chart(QRectF(0, 0, 600, 400));
    const CashFlowPoints points = pointsSpanning(span);
    chart.setItemsArray(points);
    const auto formatters = Formatters::openProfileFormatters();
    // The expected texts come from the same formatters as the chart's, so the test holds whatever
    // the date format is. The check stops the test before a null pointer is used.
    QVERIFY(formatters);

    QCOMPARE(chart.usesShortEndCaptions(), isShort);
    for (int i = 0; i < 2; ++i) {
        const QDateTime date = points.at(i)->date();
        const QString shortText = formatters->stringForFirstOrEndDate(date, true);
        const QString longText = formatters->stringForFirstOrEndDate(date, false);
        // If both forms were equal for this date, the next comparison would pass whichever form
        // the chart picked.
        QVERIFY(shortText != longText);
        QCOMPARE(chart.signStringForIndex(i), isShort ? shortText : longText);
    }
    // With two points the valid indices are 0 and 1; one past the end and -1 must both give a null
    // string instead of reading outside the list.
    QVERIFY(chart.signStringForIndex(2).isNull());
    QVERIFY(chart.signStringForIndex(-1).isNull());
}

void CashFlowGraphTest::middleCaptionsStandAtWholeFifths()
{
    // Twelve months on a wide chart, the chosen date in the middle clear of its neighbours.
    CashFlowGraphReportView chart(QRectF(0, 0, 3000, 400));
    chart.setIsiPad(true);
    chart.setItemsArray(monthlyPoints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    chart.moveToItemAtIndex(5);
    paintCashFlow(chart);

    QCOMPARE(chart.selectedIndex(), 5);
    QVERIFY(!chart.lastPass().selectedDateLabel.isNull());
    // Steps of 12 / 5 = 2: the captions at 2, 4, 6 and 8 besides the first and the last.
    QCOMPARE(chart.lastPass().periodLabels, (QList<int>{0, 2, 4, 6, 8, 11}));
    // A point in the middle carries its period, the ends their month and year.
    const auto formatters = Formatters::openProfileFormatters();
    // Index 4 is the fifth month, July 2025, and one of the captions drawn in the middle. The
    // tenth index is missing from the list above although it is a multiple of 2: only four steps
    // are taken, and the last point has its own caption.
    const auto middle = chart.itemsArray().at(4);
    QCOMPARE(chart.signStringForIndex(4),
             formatters->stringFromBeginDate(middle->date(), middle->endDate(), 100));
}

void CashFlowGraphTest::lineIsRedWhateverLiesInThePast()
{
    CashFlowGraphReportView chart(QRectF(0, 0, 400, 300));
    chart.setIsiPad(true);
    CashFlowPoints points = monthlyPoints({50, 50, 50});
    // The points are shared pointers, so these flags mark the very objects that the chart receives
    // below. Two of the three are past, which puts the first segment entirely in the past.
    points[0]->setIsPast(true);
    points[1]->setIsPast(true);
    chart.setItemsArray(points);
    chart.moveToItemAtIndex(2);
    paintCashFlow(chart);
    QCOMPARE(chart.lastPass().joinedPoints, (QList<int>{0, 1, 2}));

    // White behind the chart gives a known background, so a strongly red pixel can only come from
    // what the chart painted.
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    chart.render(&image);
    // The flat line runs through the middle of the plot; sample it between the first two
    // points, where the past part lies.
    const int y = int(std::round(chart.currentY(50)));
    // Halfway between two points the sample stays clear of anything drawn around the points
    // themselves.
    const int x = int(std::round((chart.currentX(0) + chart.currentX(1)) / 2));
    const QColor sampled = image.pixelColor(x, y);
    // Bounds instead of an exact colour leave room for smoothed line edges, while white, grey,
    // blue and green all fail them.
    QVERIFY2(sampled.red() > 150 && sampled.green() < 120 && sampled.blue() < 120,
             qPrintable(sampled.name()));
}

void CashFlowGraphTest::infoBoxOnTheGraphFaceShowsTheActualIncome()
{
    CashFlowGraphReportInfoView box(QRectF(0, 0, 600, 50));
    // The order is planned income, actual income, planned expense, actual expense. All four
    // differ, so showing the wrong one would change the text.
    box.setValues(200, 150.5, 80, 95);
    QVERIFY(box.isGraph());

    const auto lines = box.lines();
    QCOMPARE(lines.size(), 1);
    const QString symbol = QStringLiteral("$");
    QCOMPARE(lines.at(0).text, Strings::text("FactTitle") + QStringLiteral(": ") +
                                   RoundingMethods::bankingRoundingString(150.5, symbol));
    QCOMPARE(lines.at(0).color, QColor(213, 45, 35));
    QCOMPARE(lines.at(0).origin, QPointF(10, 5));
    // The line reaches from its left inset of 10 to the right edge of the box: 600 - 10 = 590.
    QCOMPARE(lines.at(0).width, 590.0);
    (void)box.grab();
}

// Uses the single setters where the other box tests use setValues, and negative expenses, whose
// sign must survive into the text.
void CashFlowGraphTest::infoBoxOnTheHistogramFaceShowsFourLinesInTheBarColours()
{
    CashFlowGraphReportInfoView box(QRectF(0, 0, 600, 50));
    box.setPlanValue(200);
    box.setFactValue(150);
    box.setPlanOutcomeValue(-80);
    box.setFactOutcomeValue(-95.25);
    box.setIsGraph(false);

    const auto lines = box.lines();
    QCOMPARE(lines.size(), 4);
    const QString symbol = QStringLiteral("$");
    const auto expected = [&symbol](const char* key, double amount) {
        return Strings::text(key) + QStringLiteral(": ") +
               RoundingMethods::bankingRoundingString(amount, symbol);
    };
    QCOMPARE(lines.at(0).text, expected("ReportItemOutcomePlan", -80));
    QCOMPARE(lines.at(1).text, expected("ReportItemIncomePlan", 200));
    QCOMPARE(lines.at(2).text, expected("ReportItemOutcomeFact", -95.25));
    QCOMPARE(lines.at(3).text, expected("ReportItemIncomeFact", 150));
    QCOMPARE(lines.at(0).color, QColor::fromRgbF(0.69f, 0.07f, 0.047f));
    QCOMPARE(lines.at(1).color, QColor::fromRgbF(0.125f, 0.435f, 0.75f));
    QCOMPARE(lines.at(2).color, QColor::fromRgbF(1.0f, 0.6f, 0.0f));
    QCOMPARE(lines.at(3).color, QColor::fromRgbF(0.38f, 0.76f, 0.19f));
    // Plans on the right half, actual sums on the left; expense above income.
    QCOMPARE(lines.at(0).origin, QPointF(310, 0));
    // The second row starts at half the height of the box, 50 / 2 = 25.
    QCOMPARE(lines.at(1).origin, QPointF(310, 25));
    QCOMPARE(lines.at(2).origin, QPointF(2, 0));
    QCOMPARE(lines.at(3).origin, QPointF(2, 25));
    for (const auto& line : lines)
        QVERIFY(line.origin.x() + line.width <= 600);
    // Every key has its own text, not the key itself.
    for (const char* key : {"ReportItemOutcomePlan", "ReportItemIncomePlan",
                            "ReportItemOutcomeFact", "ReportItemIncomeFact"})
        QVERIFY2(Strings::text(key) != QString::fromLatin1(key), key);

    // The box paints its four lines in their colours.
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    box.render(&image);
    // Searches the top left quarter, above the second row at y = 25, where the actual expense is
    // written. Its orange is about (255, 153, 0); the limit on blue accepts only pixels that the
    // text covers for the greater part, since a thin edge blends towards white. The scan ends at
    // the first hit.
    bool sawOrange = false;
    for (int y = 0; y < 20 && !sawOrange; ++y) {
        for (int x = 2; x < 300 && !sawOrange; ++x) {
            const QColor c = image.pixelColor(x, y);
            sawOrange = c.red() > 200 && c.green() > 110 && c.green() < 190 && c.blue() < 80;
        }
    }
    QVERIFY(sawOrange);
}

// A NaN or infinite sum becomes 0 on its own, while the finite sums passed in the same call keep
// their values.
void CashFlowGraphTest::infoBoxShowsBrokenSumsAsZero()
{
    CashFlowGraphReportInfoView box(QRectF(0, 0, 400, 50));
    box.setValues(std::nan(""), std::numeric_limits<double>::infinity(), 1, 2);
    QCOMPARE(box.planValue(), 0.0);
    QCOMPARE(box.factValue(), 0.0);
    QCOMPARE(box.planOutcomeValue(), 1.0);
    QCOMPARE(box.factOutcomeValue(), 2.0);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CashFlowGraphTest)
#include "tst_cashflowgraph.moc"
