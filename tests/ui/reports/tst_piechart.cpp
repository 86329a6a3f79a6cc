/*
 * Tests the plan/actual pie, its arrow button and its info box by driving real widgets and
 * comparing their geometry, colours, texts and delegate calls with values worked out by hand. One
 * test profile is opened before the first test, and the currency symbol read from it feeds the
 * expected amounts. Free helpers build the items, measure angles, scan grabbed images and send
 * synchronous mouse events, while a listener object records what the pie reports. Most tests set
 * items first, then options, then call redraw(). The turning tests also show the pie and, where an
 * animation must finish, let the event loop run.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "reports/DiagramReportItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/PlanActualDiagramInfoView.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/UIPlanActualDiagrammButton.h"
#include "ui/reports/UIReportDiagram.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

using namespace dorvask;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
// The pie used throughout: 400 square, so the centre is (200, 200), the outer radius 140 and
// the arrow's point (200, 340).
const QRectF kPieFrame(0, 0, 400, 400);

using Items = QList<std::shared_ptr<DiagramReportItem>>;

// The defaults leave an item with no fact and mark it as an expense, so a test that gives only a
// plan gets a fact of 0.
std::shared_ptr<DiagramReportItem> diagramItem(const QString& name, double plan, double fact = 0,
                                               bool income = false)
{
    // This colour is the `own` colour the info box rows expect, so the two must change together.
    // The pie tests expect it to be replaced by a palette colour.
    auto item = std::make_shared<DiagramReportItem>(name, QColor(10, 20, 200));
    item->setPlanValue(plan);
    item->setFactValue(fact);
    item->setIsIncome(income);
    return item;
}

// Names follow the position in the list ("Item 0", "Item 1"), which lets a test tell from a
// slice's name which input value it came from. Facts stay 0.
Items planItems(const QList<double>& values)
{
    Items items;
    for (qsizetype i = 0; i < values.size(); ++i)
        items.append(diagramItem(QStringLiteral("Item %1").arg(i), values.at(i)));
    return items;
}

// The distance between two angles around the circle.
double angularDistance(double a, double b)
{
    // fmod drops whole turns, and the smaller of the two arcs is taken. For 0.1 and 6.2 the
    // difference is 6.1, but the way across zero is about 0.18, so angles on either side of the
    // wrap still compare as close.
    const double d = std::fmod(std::abs(a - b), kTwoPi);
    return std::min(d, kTwoPi - d);
}

// Only alpha is looked at, so a fully transparent pixel is blank whatever its colour. An image
// without pixels is blank too.
bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

// Mouse events straight to the pie, without a turn of the event loop between them, so a running
// tap animation cannot step in between.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& point)
{
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // or a move carries the left one.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // sendEvent() returns only after the widget has handled the event, so the event can live on
    // the stack and the caller can check the pie's state on the very next line.
    QCoreApplication::sendEvent(&widget, &event);
}

// Press and release at one point with no move between them is what the pie takes as a tap. A move
// in between makes it a drag, which does not animate.
void tap(QWidget& widget, const QPointF& point)
{
    sendMouse(widget, QEvent::MouseButtonPress, point);
    sendMouse(widget, QEvent::MouseButtonRelease, point);
}

// Hears what the pie says of the slice under its arrow.
class PieListener : public QObject, public UIReportDiagramDelegate
{
public:
    // Null items and repeats are kept as well, because tests count the reports and check that an
    // empty pie reports null.
    void reportDiagram(const std::shared_ptr<DiagramReportItem>& item) override
    {
        told.append(item);
    }
    // In order of arrival, so last() is the current selection. Tests declare the listener before
    // the pie, so it is destroyed after the pie that was given its address.
    Items told;
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot with the same name without that ending, which then runs once per row, so both
// must be renamed together.
class PieChartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void arrowApexSitsOnAWholePoint_data();
    void arrowApexSitsOnAWholePoint();
    void hiddenArrowDrawsNothing();

    void infoBoxBarsAndColours_data();
    void infoBoxBarsAndColours();
    void infoBoxSingleAmountShowsNameAndPlan();
    void infoBoxWithoutPositiveValueDrawsNothing_data();
    void infoBoxWithoutPositiveValueDrawsNothing();

    void slicesColoursAndLabels_data();
    void slicesColoursAndLabels();
    void pieWithoutPositiveValuesIsEmpty_data();
    void pieWithoutPositiveValuesIsEmpty();
    void negativeItemsCountInTheTotalButDrawNoSlice();
    void planAndFactSlicesEachFollowTheirValues();
    void totalIsWrittenWithTheSymbolSetOrTheDefaultCurrencys_data();
    void totalIsWrittenWithTheSymbolSetOrTheDefaultCurrencys();

    void tapTurnsTheTappedPointToTheArrowInTwentySteps_data();
    void tapTurnsTheTappedPointToTheArrowInTwentySteps();
    void tapDuringTheTurnStartsItAnew();
    void dragTurnsWithTheFingerAndNeverAnimates();
    void centreTouchesAndManyTurnsKeepTheRotationInRange();
    void selectedIndexOfTheSliceUnderTheArrow_data();
    void selectedIndexOfTheSliceUnderTheArrow();
    void rotationSurvivesNewItemsAndPlanFactSwitches();
    void largePieTurnsAndRelaysOutWithoutRebuildingSlices();

private:
    // Held for the whole run, since the default currency symbol and the logic behind it depend on
    // an open profile.
    std::unique_ptr<test::LogicTestProfile> m_profile;
    // Read once after the profile opens and used to build the expected amounts.
    QString m_symbol;
};

void PieChartTest::initTestCase()
{
    // The callback registers the logics for the profile. If the check below fails, Qt Test runs
    // none of the other tests.
    m_profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
    QVERIFY(m_profile->isValid());
    // Has to come after the profile is open, because the symbol is that of the profile's default
    // currency.
    m_symbol = reportgraph::defaultCurrencySymbol();
}

void PieChartTest::cleanupTestCase()
{
    // Closes the profile after the last test rather than leaving it to the destruction of the test
    // object.
    m_profile.reset();
}

// ---- Arrow -------------------------------------------------------------------------------

void PieChartTest::arrowApexSitsOnAWholePoint_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("apex");

    // The middle of a 41 wide box is 20.5 and the apex is expected at 20, so a half point is
    // rounded down. In the inset row 3 + 33 / 2 gives 19.5, hence 19.
    QTest::newRow("odd width") << QRectF(0, 0, 41, 30) << QPointF(20, 0);
    QTest::newRow("even width") << QRectF(0, 0, 40, 30) << QPointF(20, 0);
    QTest::newRow("inset odd width") << QRectF(3, 3, 33, 24) << QPointF(19, 3);
}

void PieChartTest::arrowApexSitsOnAWholePoint()
{
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, apex);

    QPainterPath path;
    UIPlanActualDiagrammButton::createArrowPath(path, bounds);
    // Element order is part of what is tested: apex first, then the right and left corners of the
    // base. QRectF's bottomRight() is the true corner, without the one-off of the integer QRect.
    QCOMPARE(QPointF(path.elementAt(0)), apex);
    QCOMPARE(QPointF(path.elementAt(1)), bounds.bottomRight());
    QCOMPARE(QPointF(path.elementAt(2)), bounds.bottomLeft());
}

void PieChartTest::hiddenArrowDrawsNothing()
{
    QWidget host;
    host.resize(60, 60);
    auto* arrow = new UIPlanActualDiagrammButton(QRectF(10, 10, 40, 30), &host);
    // Checked before hiding, so that the blank result below cannot come from an arrow that never
    // painted. grab() renders a widget even when its window is not on screen.
    QVERIFY(!isBlank(arrow->grab().toImage()));
    arrow->hide();
    QVERIFY(isBlank(arrow->grab().toImage()));
}

// ---- Info box ----------------------------------------------------------------------------

void PieChartTest::infoBoxBarsAndColours_data()
{
    QTest::addColumn<bool>("income");
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");
    QTest::addColumn<bool>("isPlanValue");
    // Width as a share of the box; −1 for no bar.
    QTest::addColumn<double>("factShare");
    QTest::addColumn<double>("planShare");
    QTest::addColumn<QColor>("factColor");
    QTest::addColumn<QColor>("planColor");

    const QColor own(10, 20, 200);
    const QColor teal(20, 130, 147);
    const QColor darkRed(152, 28, 22);
    // The larger amount fills the box and the other is scaled to it: 150 of 200 gives 0.75. The
    // item's own colour goes to one bar and the verdict colour to the other, with isPlanValue
    // choosing the fact bar for the own colour.
    QTest::newRow("expense within plan")
        << false << 200.0 << 150.0 << false << 0.75 << 1.0 << teal << own;
    QTest::newRow("fact bar takes the item's colour")
        << false << 200.0 << 150.0 << true << 0.75 << 1.0 << own << teal;
    // 80 of 100 gives the plan bar 0.8. Spending more than planned turns the verdict dark red,
    // while the same numbers as income, in the next row, stay teal.
    QTest::newRow("expense over plan")
        << false << 80.0 << 100.0 << false << 1.0 << 0.8 << darkRed << own;
    QTest::newRow("income over plan")
        << true << 80.0 << 100.0 << false << 1.0 << 0.8 << teal << own;
    // With a plan of -20 only the fact of 50 is positive, so it sets the scale and fills the box.
    // As an expense above its plan it is still judged dark red.
    QTest::newRow("negative plan draws only the fact bar")
        << false << -20.0 << 50.0 << false << 1.0 << -1.0 << darkRed << own;
}

void PieChartTest::infoBoxBarsAndColours()
{
    QFETCH(bool, income);
    QFETCH(double, plan);
    QFETCH(double, fact);
    QFETCH(bool, isPlanValue);
    QFETCH(double, factShare);
    QFETCH(double, planShare);
    QFETCH(QColor, factColor);
    QFETCH(QColor, planColor);

    PlanActualDiagramInfoView box(QRectF(0, 0, 280, 80));
    box.setItem(diagramItem(QStringLiteral("Food"), plan, fact, income));
    box.setIsPlanValue(isPlanValue);
    QVERIFY(box.drawsContent());

    const auto expectBar = [&box](const QRectF& bar, double share, double top) {
        // A negative share stands for a missing bar, where only emptiness matters and the position
        // is not compared.
        if (share < 0)
            return bar.isEmpty();
        // Bars start at the left edge and are measured against the box width, so a share of 0.75
        // in this 280 wide box means 210.
        return bar == QRectF(0, top, box.width() * share, PlanActualDiagramInfoView::kBarHeight);
    };
    QVERIFY2(expectBar(box.factBarRect(), factShare, PlanActualDiagramInfoView::kFactBarTop),
             qPrintable(QStringLiteral("fact bar %1").arg(box.factBarRect().width())));
    QVERIFY2(expectBar(box.planBarRect(), planShare, PlanActualDiagramInfoView::kPlanBarTop),
             qPrintable(QStringLiteral("plan bar %1").arg(box.planBarRect().width())));
    // rgb() ignores the alpha channel, so these two lines compare the hue alone and the verdict's
    // opacity is checked separately below.
    QCOMPARE(box.factBarColor().rgb(), factColor.rgb());
    QCOMPARE(box.planBarColor().rgb(), planColor.rgb());
    QCOMPARE(box.verdictColor().alphaF(), 0.8f);
    // The plan line keeps its amount even when it has no bar.
    QCOMPARE(box.texts().at(1),
             QStringLiteral("%1: %2").arg(Strings::text("PlanTitle"),
                                          RoundingMethods::bankingRoundingString(plan, m_symbol)));
}

void PieChartTest::infoBoxSingleAmountShowsNameAndPlan()
{
    PlanActualDiagramInfoView box(QRectF(0, 0, 280, 80));
    box.setShowFact(false);
    // The plan is 0 and the fact 50. The box still draws because the fact is positive, even though
    // the fact itself is not shown.
    box.setItem(diagramItem(QStringLiteral("Cash"), 0, 50));
    QVERIFY(box.drawsContent());
    // With the fact switched off the amount stands without its "PlanTitle" prefix, and no bars are
    // laid out.
    QCOMPARE(box.texts(), QStringList({QStringLiteral("Cash"),
                                       RoundingMethods::bankingRoundingString(0, m_symbol)}));
    QVERIFY(box.factBarRect().isEmpty());
    QVERIFY(box.planBarRect().isEmpty());
}

void PieChartTest::infoBoxWithoutPositiveValueDrawsNothing_data()
{
    QTest::addColumn<bool>("hasItem");
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");

    QTest::newRow("no item") << false << 0.0 << 0.0;
    QTest::newRow("both 0") << true << 0.0 << 0.0;
    QTest::newRow("both negative") << true << -5.0 << -1.0;
    // Every ordered comparison with NaN is false, so a NaN plan must count as not positive rather
    // than reach the bar arithmetic.
    QTest::newRow("not a number") << true << std::nan("") << 0.0;
}

void PieChartTest::infoBoxWithoutPositiveValueDrawsNothing()
{
    QFETCH(bool, hasItem);
    QFETCH(double, plan);
    QFETCH(double, fact);

    QWidget host;
    host.resize(300, 100);
    auto* box = new PlanActualDiagramInfoView(QRectF(10, 10, 280, 80), &host);
    if (hasItem)
        box->setItem(diagramItem(QStringLiteral("Food"), plan, fact));
    QVERIFY(!box->drawsContent());
    QVERIFY(box->texts().isEmpty());
    QVERIFY(box->factBarRect().isEmpty());
    QVERIFY(box->planBarRect().isEmpty());
    QVERIFY(isBlank(box->grab().toImage()));
}

// ---- Slices ------------------------------------------------------------------------------

void PieChartTest::slicesColoursAndLabels_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("colours");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("showName");

    // The gathered slice takes its name from the string table, so the expected name is looked up
    // too instead of being written out here.
    const QString other = Strings::text("OtherTitle");
    QTest::newRow("two slices") << QList<double>{60, 40}
                                << QStringList{QStringLiteral("Item 0"), QStringLiteral("Item 1")}
                                << QList<int>{0, 1}
                                << QStringList{QStringLiteral(" 60.0%"), QStringLiteral(" 40.0%")}
                                << false;
    QTest::newRow("names shown before the share")
        << QList<double>{60, 40} << QStringList{QStringLiteral("Item 0"), QStringLiteral("Item 1")}
        << QList<int>{0, 1}
        << QStringList{QStringLiteral("Item 0 60.0%"), QStringLiteral("Item 1 40.0%")} << true;
    QTest::newRow("names shown, others named and unlabelled below 2 %")
        << QList<double>{97, 1, 1, 1} << QStringList{QStringLiteral("Item 0"), other}
        << QList<int>{0, 1}
        << QStringList{QStringLiteral("Item 0 97.0%"), other + QStringLiteral(" 3.0%")} << true;
    // Each item of 1 is 1 % of the total, too small for a slice of its own, so the three become
    // one of 3 %. It takes the next palette index, 1, after the slice for 97.
    QTest::newRow("small ones gathered")
        << QList<double>{97, 1, 1, 1} << QStringList{QStringLiteral("Item 0"), other}
        << QList<int>{0, 1} << QStringList{QStringLiteral(" 97.0%"), QStringLiteral(" 3.0%")}
        << false;
    // A single small item is also turned into the others slice and loses its own name. At 1.5 % it
    // is drawn but gets no label.
    QTest::newRow("others below 2 % unlabelled")
        << QList<double>{98.5, 1.5} << QStringList{QStringLiteral("Item 0"), other}
        << QList<int>{0, 1} << QStringList{QStringLiteral(" 98.5%"), QString()} << false;
    // 25 items of 4.0 are 4 % each, all under the limit for a slice of their own, so a single
    // others slice covers the whole ring.
    QTest::newRow("25 equal items are all others")
        << QList<double>(25, 4.0) << QStringList{other} << QList<int>{0}
        << QStringList{QStringLiteral(" 100.0%")} << false;
    QTest::newRow("one item is a full ring") << QList<double>{50} << QStringList{"Item 0"}
                                             << QList<int>{0} << QStringList{" 100.0%"} << false;
}

void PieChartTest::slicesColoursAndLabels()
{
    QFETCH(QList<double>, values);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, colours);
    QFETCH(QStringList, labels);
    QFETCH(bool, showName);

    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems(values));
    pie.setShowName(showName);
    pie.redraw();
    const QList<UIReportDiagram::Slice> slices = pie.drawnSlices();
    QCOMPARE(slices.size(), names.size());
    double swept = 0;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        QCOMPARE(slices.at(i).item->name(), names.at(i));
        // The colour comes from the slice's position in the palette, not from the colour the item
        // was created with.
        QCOMPARE(slices.at(i).item->color(),
                 UIConfiguration::reportItemColorAtIndex(unsigned(colours.at(i))));
        QCOMPARE(slices.at(i).label, labels.at(i));
        // The thinnest slice in these rows is 1.5 %, about 5.4°, which is wide enough to keep its
        // full gap.
        QCOMPARE(slices.at(i).outerGap, UIReportDiagram::kOuterGap);
        swept += slices.at(i).sweep;
    }
    // Sweeps add up to a full circle even though gaps are drawn, so gaps must not be taken out of
    // the sweep.
    QVERIFY(qFuzzyCompare(swept, kTwoPi));
    QVERIFY(pie.drawsTotal());
    QCOMPARE(pie.totalText(),
             RoundingMethods::bankingRoundingString(pie.getClearTotal(), m_symbol));
    // isHidden() tells whether the child itself was hidden. isVisible() would be false here in any
    // case, since the pie is never shown.
    QVERIFY(!pie.arrowButton()->isHidden());
    QVERIFY(pie.noDataLabel()->isHidden());
    (void)pie.grab();
}

void PieChartTest::pieWithoutPositiveValuesIsEmpty_data()
{
    QTest::addColumn<QList<double>>("values");

    QTest::newRow("no items") << QList<double>();
    QTest::newRow("zero and negative values") << QList<double>{0, -5, -0.01};
}

void PieChartTest::pieWithoutPositiveValuesIsEmpty()
{
    QFETCH(QList<double>, values);

    PieListener listener;
    UIReportDiagram pie(kPieFrame);
    pie.setDelegate(&listener);
    pie.setItems(planItems(values));
    pie.redraw();

    QVERIFY(pie.drawnSlices().isEmpty());
    QVERIFY(!pie.drawsTotal());
    QVERIFY(pie.emptyData());
    QVERIFY(pie.arrowButton()->isHidden());
    QVERIFY(!pie.noDataLabel()->isHidden());
    // setItems() and redraw() together make a single report, and its null item tells the delegate
    // that nothing is selected.
    QCOMPARE(listener.told.size(), 1);
    QVERIFY(!listener.told.first());
    // An index equal to the number of items means that no single item is selected: 0 for the empty
    // list and 3 for the row with three values.
    QCOMPARE(pie.selectedIndex(), values.size());
    QVERIFY(!pie.itemAtPoint(QPointF(200, 340)));
    (void)pie.grab();
}

void PieChartTest::negativeItemsCountInTheTotalButDrawNoSlice()
{
    // 0.3 is more than 4.5 % of the sum with the negative item, so it keeps a slice of about 1°:
    // too thin for gaps.
    UIReportDiagram pie(kPieFrame);
    // The signed sum is 100 + 0.3 - 95 = 5.3, and 0.3 is about 5.7 % of that. Measured against the
    // positive values alone it would be 0.3 % and end up among the others.
    pie.setItems(planItems({100, 0.3, -95}));
    pie.redraw();
    const QList<UIReportDiagram::Slice> slices = pie.drawnSlices();
    QCOMPARE(slices.size(), 2);
    // getTotal() adds only the positive values and sets the slice angles, so 0.3 of 100.3 sweeps
    // about 1.1°. The text in the middle shows the signed sum, 5.3.
    QCOMPARE(pie.getTotal(), 100.3);
    QCOMPARE(pie.totalText(), RoundingMethods::bankingRoundingString(5.3, m_symbol));
    QCOMPARE(slices.at(0).outerGap, UIReportDiagram::kOuterGap);
    QCOMPARE(slices.at(1).outerGap, 0.0);
    QCOMPARE(slices.at(1).innerGap, 0.0);
    QVERIFY(slices.at(1).label.isEmpty());
}

void PieChartTest::planAndFactSlicesEachFollowTheirValues()
{
    // Plans put the first item first, facts the second; a zero fact gets no fact slice.
    const Items items = {diagramItem(QStringLiteral("Rent"), 60, 10),
                         diagramItem(QStringLiteral("Food"), 40, 90),
                         diagramItem(QStringLiteral("Fun"), 20, 0)};
    UIReportDiagram pie(kPieFrame);
    pie.setItems(items);
    const auto names = [](const UIReportDiagram::ItemList& list) {
        QStringList shown;
        for (const auto& item : list)
            shown.append(item->name());
        return shown;
    };
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(names(pie.planItems()), (QStringList{"Rent", "Food", "Fun"}));
    // Facts are 10, 90 and 0, so sorting puts Food before Rent and Fun drops out. Both lists are
    // ready after setItems(), before anything is drawn.
    QCOMPARE(names(pie.factItems()), (QStringList{"Food", "Rent"}));
    pie.changeValue(false);
    pie.redraw();
    QCOMPARE(pie.drawnSlices().first().item->name(), QStringLiteral("Food"));
}

void PieChartTest::totalIsWrittenWithTheSymbolSetOrTheDefaultCurrencys_data()
{
    QTest::addColumn<QString>("symbol");
    // A null string marks the row in which setCurrencySymbol() is not called, so the pie has to
    // find the symbol itself.
    QTest::newRow("the open profile's default currency") << QString();
    QTest::newRow("a symbol set by the owner") << QStringLiteral("CHF");
}

void PieChartTest::totalIsWrittenWithTheSymbolSetOrTheDefaultCurrencys()
{
    QFETCH(QString, symbol);
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40.25}));
    if (!symbol.isNull())
        pie.setCurrencySymbol(symbol);
    pie.redraw();
    QCOMPARE(pie.totalText(),
             RoundingMethods::bankingRoundingString(100.25, symbol.isNull() ? m_symbol : symbol));
}

// ---- Turning -----------------------------------------------------------------------------

void PieChartTest::tapTurnsTheTappedPointToTheArrowInTwentySteps_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("turn");

    // Widget y grows downwards, so angles grow clockwise on screen and the arrow at the bottom
    // sits at π/2. A point to the right is at 0 and needs +π/2. One to the left is at π and goes
    // back by π/2, the shorter way.
    QTest::newRow("right of the centre") << QPointF(300, 200) << kPi / 2;
    QTest::newRow("left of the centre") << QPointF(100, 200) << -kPi / 2;
    QTest::newRow("above the centre") << QPointF(200, 100) << kPi;
    QTest::newRow("below right") << QPointF(300, 300) << kPi / 4;
}

void PieChartTest::tapTurnsTheTappedPointToTheArrowInTwentySteps()
{
    QFETCH(QPointF, point);
    QFETCH(double, turn);

    PieListener listener;
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40}));
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie));
    // Whatever showing the window left to do is done before the listener hears anything.
    QCoreApplication::processEvents();
    // Starting at 1.0 shows that the turn is added to the present rotation. Setting it before the
    // delegate keeps its report out of the count.
    pie.setStart(1.0);
    pie.setDelegate(&listener);

    tap(pie, point);
    QVERIFY(pie.isAnimating());
    // The tap itself already makes the first step: angle() is the size of one step, so π/2 gives
    // π/40, about 0.0785, and start() is then about 1.0785.
    QVERIFY(std::abs(pie.angle() - turn / UIReportDiagram::kTapSteps) < 1e-12);
    QVERIFY(angularDistance(pie.start(), 1.0 + pie.angle()) < 1e-12);
    // The animation needs the event loop, which this macro keeps running while it waits. The 60
    // seconds are only an upper limit for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!pie.isAnimating(), 60000);
    QVERIFY(angularDistance(pie.start(), 1.0 + turn) < 1e-9);
    // The left-hand row ends at 1 - π/2, about -0.57, which has to be stored as about 5.71.
    // angularDistance() would accept both, so the range is checked on its own.
    QVERIFY(pie.start() >= 0 && pie.start() < kTwoPi);
    // Told once at the tap and once at each of the 20 redraws of the turn.
    QCOMPARE(listener.told.size(), 1 + UIReportDiagram::kTapSteps);
}

void PieChartTest::tapDuringTheTurnStartsItAnew()
{
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40}));
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie));

    tap(pie, QPointF(300, 200));
    QVERIFY(pie.isAnimating());
    tap(pie, QPointF(100, 200));
    // The second tap resets the step counter and replaces the step size, so nothing of the first
    // turn's remaining 19 steps is carried over.
    QCOMPARE(pie.step(), 0);
    QVERIFY(std::abs(pie.angle() + kPi / 2 / UIReportDiagram::kTapSteps) < 1e-12);
    QTRY_VERIFY_WITH_TIMEOUT(!pie.isAnimating(), 60000);
    // The first turn's single step, then the whole of the second.
    QVERIFY(angularDistance(pie.start(), kPi / 2 / UIReportDiagram::kTapSteps - kPi / 2) < 1e-9);
}

void PieChartTest::dragTurnsWithTheFingerAndNeverAnimates()
{
    PieListener listener;
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40}));
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie));
    pie.setDelegate(&listener);

    sendMouse(pie, QEvent::MouseButtonPress, QPointF(300, 200));
    sendMouse(pie, QEvent::MouseMove, QPointF(201, 300));
    // The pie starts unrotated and the finger was pressed at angle 0, so the rotation equals the
    // finger's new angle: atan2(100, 1), about 89.4°.
    QVERIFY(angularDistance(pie.start(), std::atan2(100.0, 1.0)) < 1e-12);
    sendMouse(pie, QEvent::MouseMove, QPointF(100, 200));
    sendMouse(pie, QEvent::MouseButtonRelease, QPointF(100, 200));
    QVERIFY(!pie.isAnimating());
    // The second move is measured from the first, and together they make half a turn. The release
    // adds no rotation and starts no animation.
    QVERIFY(angularDistance(pie.start(), kPi) < 1e-12);
    // Each step of the drag tells the delegate.
    QCOMPARE(listener.told.size(), 2);
}

void PieChartTest::centreTouchesAndManyTurnsKeepTheRotationInRange()
{
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40}));
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie));
    pie.setStart(0.5);

    // The centre has no direction, so a tap there gives no angle to turn by and must leave the
    // rotation as it was.
    tap(pie, QPointF(200, 200));
    QVERIFY(!pie.isAnimating());
    QCOMPARE(pie.start(), 0.5);

    // Through the centre and out the other side.
    sendMouse(pie, QEvent::MouseButtonPress, QPointF(300, 200));
    sendMouse(pie, QEvent::MouseMove, QPointF(200, 200));
    // After touching the centre there is no earlier angle to measure from, so this move adds
    // nothing. Without that rule the pie would jump by half a turn.
    sendMouse(pie, QEvent::MouseMove, QPointF(100, 200));
    sendMouse(pie, QEvent::MouseButtonRelease, QPointF(100, 200));
    QVERIFY(std::isfinite(pie.start()));
    QCOMPARE(pie.start(), 0.5);

    // Fifty turns backwards in steps of 10°.
    sendMouse(pie, QEvent::MouseButtonPress, QPointF(300, 200));
    for (int i = 1; i <= 50 * 36; ++i) {
        // Each move goes back about 0.175. From 0.5 the third would reach about -0.024, so the
        // rotation has to wrap to about 6.26, and this repeats on all fifty turns.
        const double at = -i * kTwoPi / 36;
        sendMouse(pie, QEvent::MouseMove,
                  QPointF(200 + 100 * std::cos(at), 200 + 100 * std::sin(at)));
        QVERIFY(pie.start() >= 0 && pie.start() < kTwoPi);
    }
    sendMouse(pie, QEvent::MouseButtonRelease, QPointF(300, 200));
    // After whole turns the rotation should be back where it began. The tolerance is wider than
    // for a single move because rounding adds up over 1800 of them.
    QVERIFY(angularDistance(pie.start(), 0.5) < 1e-9);
    QVERIFY(pie.itemAtPoint(QPointF(200, 340)));
}

void PieChartTest::selectedIndexOfTheSliceUnderTheArrow_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("expected");

    // The others slice covers the last 3 % of the ring: put its middle under the arrow.
    QTest::newRow("others slice") << QList<double>{97, 1, 1, 1} << QStringList()
                                  << kPi / 2 - 0.985 * kTwoPi << 4;
    // Each half covers π. From 0 the first slice spans 0 to π and holds the arrow at π/2. Started
    // at π, the second one does.
    QTest::newRow("first of two named alike")
        << QList<double>{50, 50} << QStringList{"Home", "Home"} << 0.0 << 0;
    QTest::newRow("second of two named alike")
        << QList<double>{50, 50} << QStringList{"Home", "Home"} << kPi << 1;
}

void PieChartTest::selectedIndexOfTheSliceUnderTheArrow()
{
    QFETCH(QList<double>, values);
    QFETCH(QStringList, names);
    QFETCH(double, start);
    QFETCH(int, expected);

    Items items = planItems(values);
    // An empty name list leaves the names from planItems() in place, as in the others row.
    for (qsizetype i = 0; i < names.size(); ++i)
        items.at(i)->setName(names.at(i));
    PieListener listener;
    UIReportDiagram pie(kPieFrame);
    pie.setItems(items);
    pie.setDelegate(&listener);
    pie.setStart(start);
    pie.redraw();
    QCOMPARE(pie.selectedIndex(), expected);
    QVERIFY(listener.told.last());
    // Equal names cannot tell the two items apart, so the primary key shows which one was
    // reported. The others slice has no source item to compare with and is only required to be
    // non-null.
    if (expected < items.size())
        QCOMPARE(listener.told.last()->primaryKey(), items.at(expected)->primaryKey());
}

void PieChartTest::rotationSurvivesNewItemsAndPlanFactSwitches()
{
    UIReportDiagram pie(kPieFrame);
    pie.setItems(planItems({60, 40}));
    pie.setStart(1.25);
    pie.setItems(planItems({10, 20, 30}));
    // These items have no facts, so this switch passes through an empty pie, and the rotation has
    // to survive that as well.
    pie.changeValue(false);
    pie.changeValue(true);
    QCOMPARE(pie.start(), 1.25);
    QCOMPARE(pie.drawnSlices().first().startAngle, 1.25);
}

void PieChartTest::largePieTurnsAndRelaysOutWithoutRebuildingSlices()
{
    Items items;
    // Adding 1 keeps every plan and fact above zero, so each item is in both lists. Plans reach at
    // most 1000 and facts 700, far below the share needed for a slice of their own.
    for (int i = 0; i < 5000; ++i)
        items.append(diagramItem(QStringLiteral("Category %1").arg(i), 1 + (i * 37) % 1000,
                                 1 + (i * 53) % 700));
    items.append(diagramItem(QStringLiteral("Rent"), 400000, 380000));
    UIReportDiagram pie(kPieFrame);
    pie.setItems(items);
    // The baseline for the check at the end: setting the items builds the slice lists exactly
    // once, for plans and facts together.
    QCOMPARE(pie.sliceListBuilds(), 1);
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie));

    sendMouse(pie, QEvent::MouseButtonPress, QPointF(300, 200));
    for (int i = 1; i <= 36; ++i) {
        const double at = i * kTwoPi / 36;
        sendMouse(pie, QEvent::MouseMove,
                  QPointF(200 + 100 * std::cos(at), 200 + 100 * std::sin(at)));
        (void)pie.grab();
    }
    sendMouse(pie, QEvent::MouseButtonRelease, QPointF(300, 200));
    // Switching to facts and changing the frame only pick another ready list and lay it out anew,
    // so the build count must not move.
    pie.changeValue(false);
    pie.setFrame(QRectF(0, 0, 500, 300));
    (void)pie.grab();
    QCOMPARE(pie.sliceListBuilds(), 1);
    // The big item and the gathered rest.
    QCOMPARE(pie.drawnSlices().size(), 2);
}

// Creates the application object the widgets need and runs the class. The moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp instead of a header.
QTEST_MAIN(PieChartTest)
#include "tst_piechart.moc"
