/*
 * Checks the geometry, colours, texts and touch reporting of the bar graph and the plan and fact
 * graph, by building each view with fixed sizes and values and comparing its rectangles with
 * hand-worked numbers. Layout can be read straight after construction or `setItems`, but touches
 * need a painting first, because that is when the items get their hit rectangles. Tests of touches
 * therefore paint, send a synthetic click and read what a recording delegate collected. One
 * profile stays open for the whole run, since the views write amounts in its formats.
 */
#include "foundation/Strings.h"
#include "reports/DiagramReportItem.h"
#include "reports/ReportItem.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/BarGraphView.h"
#include "ui/reports/PlanActualGraphView.h"

#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Hears the touches of both charts.
class RecordingDelegate : public QObject,
                          public BarGraphViewDelegate,
                          public PlanActualGraphViewDelegate
{
public:
    void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) override
    {
        touched.append(item);
    }
    void onItemClick(const std::shared_ptr<DiagramReportItem>& item) override
    {
        touched.append(item);
    }
    // Both callbacks append here in the order of the touches. A `DiagramReportItem` pointer
    // converts to its `ReportItem` base and still shares ownership, so one list serves both
    // charts.
    QList<std::shared_ptr<ReportItem>> touched;
};

// The colour is the same for each item because no bar graph test looks at it.
std::shared_ptr<ReportItem> item(const QString& name, double value)
{
    return std::make_shared<ReportItem>(name, value, QColor(Qt::darkCyan));
}

// Takes the fact before the plan, the reverse of the order in its name: `planFact("Rent", 50, 0,
// false)` is a fact of 50 with a plan of 0.
std::shared_ptr<DiagramReportItem> planFact(const QString& name, double fact, double plan,
                                            bool income)
{
    auto result = std::make_shared<DiagramReportItem>(name, QColor(Qt::darkCyan));
    result->setFactValue(fact);
    result->setPlanValue(plan);
    result->setIsIncome(income);
    return result;
}

// What a painting writes into the items happens only when the view paints.
void paint(QWidget& view)
{
    (void)view.grab();
}

} // namespace

// Qt Test runs `initTestCase` first, then the test slots in the order declared here, and
// `cleanupTestCase` last. A slot ending in `_data` feeds the slot of the same name, which runs
// once for each row.
class ReportGraphsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void barRowsShareTheGraphHeight();
    void barTouchReportsTheRowUnderIt_data();
    void barTouchReportsTheRowUnderIt();
    void barTouchWithoutAnswerTellsNobody();
    void barNoDataLabelFollowsTheList();
    void zeroValueDrawsNoBarAndNegativeOneReachesTheZeroLine();
    void negativeBarRunsLeftOfTheZeroLine();
    void planHeightForRows_data();
    void planHeightForRows();
    void planRowsAtTheirNaturalHeightHaveGapsOfTwenty();
    void planFactBarColourFollowsTheSide_data();
    void planFactBarColourFollowsTheSide();
    void planOfZeroDrawsNoPlanBarButItsLine();
    void planTouchReportsThePanel();

private:
    // Declared before `m_open` so that it is destroyed after it: the open profile was made from
    // this object's path.
    test::TestDocuments m_docs;
    // Amount texts are written in the open profile's formats.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void ReportGraphsTest::initTestCase()
{
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

// Closes the profile as soon as the last test is over, while `m_docs` still exists. Resetting is
// harmless if the profile was never opened.
void ReportGraphsTest::cleanupTestCase()
{
    m_open.reset();
}

// The graph's height of 250 splits into five equal slots of 50: gap, row, gap, row, gap. The first
// row thus starts at 10 + 50 = 60 and the second at 160. Bars scale to the largest value, so 30 of
// 60 takes half of the 376 wide row, which is 188.
void ReportGraphsTest::barRowsShareTheGraphHeight()
{
    BarGraphView view(QRectF(0, 0, 400, 300), {item("Cash", 30), item("Card", 60)});
    QCOMPARE(view.graphRect(), QRectF(10, 10, 380, 250));
    QCOMPARE(view.maxValue(), 60.0);
    QCOMPARE(view.scaleValues(), QList<double>({0.0, 20.0, 40.0, 60.0}));
    QCOMPARE(view.rowRect(0), QRectF(12, 60, 376, 50));
    QCOMPARE(view.rowRect(1), QRectF(12, 160, 376, 50));
    QCOMPARE(view.barRect(0).width(), 188.0);
    QCOMPARE(view.barRect(1).width(), 376.0);

    paint(view);
    // Each item keeps the whole row as its hit rectangle, whatever its bar's length.
    QCOMPARE(view.items().at(0)->rect(), QRectF(12, 60, 376, 50));
    QCOMPARE(view.items().at(1)->rect(), QRectF(12, 160, 376, 50));
}

// Rows cover y from 60 to 110 and from 160 to 210, and the graph ends at 260. The first bar ends
// at x = 12 + 188 = 200, so the touch at 300 hits its row but not the bar. An expected value of -1
// means that no row is touched.
void ReportGraphsTest::barTouchReportsTheRowUnderIt_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("expected");

    QTest::newRow("right of a short bar") << QPoint(300, 80) << 0;
    QTest::newRow("between the rows") << QPoint(300, 130) << -1;
    QTest::newRow("the second row") << QPoint(20, 170) << 1;
    QTest::newRow("below the graph") << QPoint(200, 290) << -1;
}

void ReportGraphsTest::barTouchReportsTheRowUnderIt()
{
    QFETCH(QPoint, point);
    QFETCH(int, expected);

    RecordingDelegate delegate;
    BarGraphView view(QRectF(0, 0, 400, 300), {item("Cash", 30), item("Card", 60)});
    view.setDelegate(&delegate);
    paint(view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, point);

    if (expected < 0) {
        QVERIFY(delegate.touched.isEmpty());
        return;
    }
    QCOMPARE(delegate.touched.size(), 1);
    // Comparing shared pointers compares identity: the delegate must get the very item the view
    // holds, not an equal copy.
    QCOMPARE(delegate.touched.first(), view.items().at(expected));
}

void ReportGraphsTest::barTouchWithoutAnswerTellsNobody()
{
    QObject plain;
    auto delegate = std::make_unique<RecordingDelegate>();
    BarGraphView view(QRectF(0, 0, 400, 300), {item("Cash", 30)});
    paint(view);
    // A touch before any delegate, one with a delegate that does not answer, one whose delegate
    // has gone: none reaches anybody, and none fails.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 120));
    view.setDelegate(&plain);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 120));
    view.setDelegate(delegate.get());
    // The view still has this delegate set when it is destroyed. The last comparison shows that
    // the view then answers with null and keeps no dangling pointer.
    delegate.reset();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 120));
    QCOMPARE(view.delegate(), nullptr);
}

void ReportGraphsTest::barNoDataLabelFollowsTheList()
{
    BarGraphView view(QRectF(0, 0, 400, 300), {});
    // Made with an empty list, the label is there but hidden until the list is set.
    QVERIFY(view.noDataLabel()->isHidden());
    view.setItems({});
    QVERIFY(!view.noDataLabel()->isHidden());
    view.setItems({item("Cash", 10)});
    QVERIFY(view.noDataLabel()->isHidden());
    view.setItems({});
    QVERIFY(!view.noDataLabel()->isHidden());
    // Painting comes before the check so that the empty list of texts describes a finished
    // painting.
    paint(view);
    QVERIFY(view.drawnTexts().isEmpty());
}

void ReportGraphsTest::zeroValueDrawsNoBarAndNegativeOneReachesTheZeroLine()
{
    BarGraphView view(QRectF(0, 0, 400, 300), {item("Loan", -50), item("Empty", 0)});
    QCOMPARE(view.maxValue(), 0.0);
    // The scale has four values in three equal steps from the minimum to the maximum. Here the
    // range is -50 to 0, so each step is 50 / 3.
    QCOMPARE(view.scaleValues(), QList<double>({-50.0, -50.0 + 50.0 / 3, -50.0 + 100.0 / 3, 0.0}));
    // The only negative value fills the row, ending at the zero line on the right.
    QCOMPARE(view.barRect(0), QRectF(12, view.rowRect(0).y(), 376, 50));
    QVERIFY(view.barRect(1).isEmpty());
    paint(view);
    const QStringList texts = view.drawnTexts();
    // Each row gives two texts, its name and then its amount, so the second row's amount is at
    // index 3.
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(0), QStringLiteral("Loan"));
    // Only the digits are compared, because the rest of the text depends on the profile's formats.
    QVERIFY2(texts.at(1).contains(QStringLiteral("50")), qPrintable(texts.at(1)));
    QCOMPARE(texts.at(2), QStringLiteral("Empty"));
    // Rows keep their places and their hit rectangles.
    QCOMPARE(view.items().at(1)->rect(), view.rowRect(1));
}

void ReportGraphsTest::negativeBarRunsLeftOfTheZeroLine()
{
    // Assets of 300 and liabilities of -100: the zero line sits a quarter into the row.
    BarGraphView view(QRectF(0, 0, 400, 300), {item("Assets", 300), item("Liabilities", -100)});
    QCOMPARE(view.minValue(), -100.0);
    QCOMPARE(view.scaleValues(),
             QList<double>({-100.0, -100.0 + 400.0 / 3, -100.0 + 800.0 / 3, 300.0}));
    // The range from -100 to 300 spans 400, and 100 / 400 of the 376 wide row is 94, so zero lies
    // at x = 106. The positive bar runs from there for 282 to the row's right end at 388, and the
    // negative one fills 12 to 106.
    const double zero = 12 + 376 / 4.0;
    QCOMPARE(view.barRect(0), QRectF(zero, view.rowRect(0).y(), 376 * 3 / 4.0, 50));
    QCOMPARE(view.barRect(1), QRectF(12, view.rowRect(1).y(), 376 / 4.0, 50));
    paint(view);
    QVERIFY2(view.drawnTexts().at(3).contains(QStringLiteral("100")),
             qPrintable(view.drawnTexts().at(3)));
}

// The expected heights follow 30 + 112 * rows, for example 30 + 3 * 112 = 366, so an empty graph
// still takes 30.
void ReportGraphsTest::planHeightForRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("height");

    QTest::newRow("none") << 0 << 30.0;
    QTest::newRow("one") << 1 << 142.0;
    QTest::newRow("three") << 3 << 366.0;
    QTest::newRow("five") << 5 << 590.0;
}

void ReportGraphsTest::planHeightForRows()
{
    QFETCH(int, rows);
    QFETCH(double, height);
    QCOMPARE(PlanActualGraphView::height(rows), height);
}

// Four rows make the view 30 + 4 * 112 = 478 high. With rows of 82 and gaps of 20, the last row
// starts at 30 + 3 * 102 = 336 and ends at 418, which puts the graph's bottom at 438. The gap is
// checked for four rows only.
void ReportGraphsTest::planRowsAtTheirNaturalHeightHaveGapsOfTwenty()
{
    PlanActualGraphView::ItemList items;
    for (int i = 0; i < 4; ++i)
        items.append(planFact(QStringLiteral("Row %1").arg(i), 10 * (i + 1), 5, false));
    PlanActualGraphView view(QRectF(0, 0, 500, PlanActualGraphView::height(4)), items);
    QCOMPARE(view.gap(), 20.0);
    QCOMPARE(view.rowRect(0), QRectF(10, 30, 480, 82));
    QCOMPARE(view.rowRect(3).bottom(), view.graphRect().bottom() - 20);
}

// The same amounts, 150 against a plan of 100, give different colours by side: spending more than
// planned gets the over-plan colour, while earning more keeps the within-plan one.
void ReportGraphsTest::planFactBarColourFollowsTheSide_data()
{
    QTest::addColumn<double>("fact");
    QTest::addColumn<double>("plan");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QColor>("factColour");

    QTest::newRow("expense over plan")
        << 150.0 << 100.0 << false << PlanActualGraphView::kOverPlanColor;
    QTest::newRow("income over plan")
        << 150.0 << 100.0 << true << PlanActualGraphView::kWithinPlanColor;
    QTest::newRow("expense exactly at plan")
        << 100.0 << 150.0 << false << PlanActualGraphView::kWithinPlanColor;
}

void ReportGraphsTest::planFactBarColourFollowsTheSide()
{
    QFETCH(double, fact);
    QFETCH(double, plan);
    QFETCH(bool, income);
    QFETCH(QColor, factColour);

    PlanActualGraphView view(QRectF(0, 0, 400, 300), {planFact("Food", fact, plan, income)});
    const double width = view.graphRect().width();
    QCOMPARE(view.factBarColor(0), factColour);
    QCOMPARE(view.planBarColor(), PlanActualGraphView::kPlanColor);
    // Both bars share one scale, whose top is the larger of fact and plan. The 150 is written out
    // here, so a new data row must keep 150 as its larger amount. A value of 100 then takes two
    // thirds of the graph's width.
    QCOMPARE(view.factBarRect(0).width(), width * fact / 150.0);
    QCOMPARE(view.planBarRect(0).width(), width * plan / 150.0);
    const QRectF row = view.rowRect(0);
    QCOMPARE(view.factBarRect(0).top(), row.top() + 30);
    QCOMPARE(view.planBarRect(0).top(), row.top() + 56);
}

void ReportGraphsTest::planOfZeroDrawsNoPlanBarButItsLine()
{
    PlanActualGraphView view(QRectF(0, 0, 400, 300),
                             {planFact("Rent", 50, 0, false), planFact("Nothing", 0, 0, false)});
    QVERIFY(view.planBarRect(0).isEmpty());
    QCOMPARE(view.factBarRect(0).width(), view.graphRect().width());
    QVERIFY(view.factBarRect(1).isEmpty());
    paint(view);
    const QString plan = Strings::text("PlanTitle") + QStringLiteral(": ");
    const QString fact = Strings::text("FactTitle") + QStringLiteral(": ");
    const QStringList texts = view.drawnTexts();
    // Three texts for each row, in the order name, plan, fact. The plan text appears even where
    // the plan is zero and has no bar, so the second row's texts are at indexes 3 to 5.
    QCOMPARE(texts.size(), 6);
    QCOMPARE(texts.at(0), QStringLiteral("Rent"));
    QVERIFY(texts.at(1).startsWith(plan));
    QVERIFY(texts.at(2).startsWith(fact));
    QVERIFY(texts.at(4).startsWith(plan));
    QVERIFY(texts.at(5).startsWith(fact));

    // Nothing above zero at all: an empty scale and no bar, never a division by it.
    view.setItems({planFact("Nothing", 0, -3, true)});
    // The negative plan does not pull the maximum below zero.
    QCOMPARE(view.maxValue(), 0.0);
    QVERIFY(view.factBarRect(0).isEmpty());
    QVERIFY(view.planBarRect(0).isEmpty());
}

void ReportGraphsTest::planTouchReportsThePanel()
{
    RecordingDelegate delegate;
    PlanActualGraphView view(QRectF(0, 0, 400, PlanActualGraphView::height(2)),
                             {planFact("Food", 10, 20, false), planFact("Salary", 30, 20, true)});
    view.setDelegate(&delegate);
    // Before the first painting no row has a place to be touched.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.rowRect(1).center().toPoint());
    QVERIFY(delegate.touched.isEmpty());
    paint(view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.rowRect(1).center().toPoint());
    QCOMPARE(delegate.touched.size(), 1);
    QCOMPARE(delegate.touched.first()->name(), QStringLiteral("Salary"));
}

// Supplies a `main` with the application object that widgets need. The moc output has to be
// included below because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(ReportGraphsTest)
#include "tst_reportgraphs.moc"
