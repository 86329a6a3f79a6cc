/*
 * Checks the battery, the statistic table, the pies, the bar list and the cash flow chart on their
 * own, with sums and points made up here. A test builds a view with a fixed frame, feeds it values
 * and compares frames, colours and texts with numbers worked out from that frame. One open profile
 * serves the whole run and supplies the currency symbol, while the window and the modal presenter
 * are made anew around each test. Where a view moves or lays itself out over time, the test waits
 * before it reads widget geometry.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "reports/DiagramReportItem.h"
#include "support/Screenshots.h"
#include "ui/budget/BudgetBarGraphView.h"
#include "ui/budget/BudgetBatteryView.h"
#include "ui/budget/BudgetCashFlowView.h"
#include "ui/budget/BudgetPieView.h"
#include "ui/budget/BudgetStatisticView.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/CashFlowGraphReportView.h"
#include "ui/reports/PlanActualDiagramInfoView.h"
#include "ui/reports/PlanActualGraphView.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/UIReportDiagram.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

// A battery 600 high: its body runs from y 30 to 560, 530 points.
const QRectF kBatteryFrame(0, 0, 624, 600);
constexpr double kBodyTop = 30;
constexpr double kBodyBottom = 560;
constexpr int kTimeoutMs = 20000;

// The content frame of an upright page.
const QRectF kContentFrame(0, 0, 624, 839);

using Slices = QList<std::shared_ptr<DiagramReportItem>>;

// Values grow with the position so that slices differ: two names with plan 50 and fact 40 give 50
// and 40 for the first and 100 and 80 for the second. An empty list of names gives an empty list
// of items.
Slices slices(const QStringList& names, double plan, double fact)
{
    Slices items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto item = std::make_shared<DiagramReportItem>(names.at(i), QColor(195, 71, 51));
        item->setPlanValue(plan * double(i + 1));
        item->setFactValue(fact * double(i + 1));
        items.append(item);
    }
    return items;
}

// A running total over months of 2024, one point a month.
QList<BudgetReportItem> cashFlowPoints(int count)
{
    QList<BudgetReportItem> points;
    for (int month = 1; month <= count; ++month) {
        // A point ends one second before the next month begins, so neighbouring months do not
        // overlap: January runs to 31 January 23:59:59. The count must not pass 12, as there is no
        // thirteenth month to make a date from.
        const QDateTime begin(QDate(2024, month, 1), QTime(0, 0));
        BudgetReportItem point(begin, begin.addMonths(1).addSecs(-1));
        point.setValue(100.0 * month);
        points.append(point);
    }
    return points;
}

// Fails on infinity as well as on not-a-number, either of which a division by a zero or invalid
// sum could put into a frame.
bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

} // namespace

class BudgetViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void batteryPlacesFillAndTitles_data();
    void batteryPlacesFillAndTitles();
    void batteryTwoColumnsComeAndGo();

    void statisticTableColoursTheFacts_data();
    void statisticTableColoursTheFacts();

    void onePieLeavesTheBottomToItsPanel();
    void piePairPlacesPanelsByWindowShape_data();
    void piePairPlacesPanelsByWindowShape();
    void pieSwitchTurnsBothPiesAndCaptionsThePair();
    void eachPieDescribesItsSliceInItsOwnPanel();

    void barListScrollsOnlyWhenTaller_data();
    void barListScrollsOnlyWhenTaller();

    void cashFlowFillsTheViewAndKeepsTheMarkersPoint();

private:
    // An open profile, so amounts are written with its formatters and currency.
    std::unique_ptr<test::LogicTestProfile> m_profile;
    QString m_symbol;
    std::shared_ptr<RecordingModalPresenter> m_presenter;
    std::unique_ptr<QWidget> m_window;
};

// The symbol is read after the profile is open, because the expected amounts have to carry the
// same currency as those the views write.
void BudgetViewsTest::initTestCase()
{
    m_profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
    QVERIFY(m_profile->isValid());
    m_symbol = reportgraph::defaultCurrencySymbol();
    QVERIFY(!m_symbol.isEmpty());
}

void BudgetViewsTest::cleanupTestCase()
{
    m_profile.reset();
}

// Runs before every test function and every data row, so a window resized by one row is upright
// again for the next. The presenter is the one tie between this window and the views under test,
// which are built without a parent.
void BudgetViewsTest::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(768, 1024);
    m_presenter = std::make_shared<RecordingModalPresenter>();
    m_presenter->setControllerForPresentModal(m_window.get());
    ModalPresenter::setCurrent(m_presenter);
}

void BudgetViewsTest::cleanup()
{
    // The presenter holds a plain pointer to the window, so it is withdrawn and let go first and
    // the window is destroyed last.
    ModalPresenter::setCurrent(nullptr);
    m_presenter.reset();
    m_window.reset();
}

// The larger sum takes the full 530 points and the other its share, cut down to whole points. In
// the first row 50 of 200 gives 132.5, so the fill is 132 high and the fact title stands at 560 -
// 132 = 428, while the plan title stands at the top, at 31.
void BudgetViewsTest::batteryPlacesFillAndTitles_data()
{
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");
    QTest::addColumn<bool>("isIncome");
    QTest::addColumn<double>("fillHeight");
    QTest::addColumn<double>("planTop");
    QTest::addColumn<double>("factTop");
    QTest::addColumn<QString>("fillImage");

    // A title at the body's top moves 1 point down; levels are whole points of the 530.
    QTest::newRow("expense within plan: a quarter")
        << 200.0 << 50.0 << false << 132.0 << kBodyTop + 1 << kBodyBottom - 132
        << QStringLiteral("greenFill.png");
    // Over the plan the roles turn round: the fill is full, and the plan title stands at 80 / 120
    // of 530, which is 353.3 and so 353 points above the bottom, at 207.
    QTest::newRow("expense over plan: full and red")
        << 80.0 << 120.0 << false << 530.0 << kBodyBottom - 353 << kBodyTop + 1
        << QStringLiteral("redFill.png");
    QTest::newRow("income over plan stays green")
        << 80.0 << 120.0 << true << 530.0 << kBodyBottom - 353 << kBodyTop + 1
        << QStringLiteral("greenFill.png");
    // Zero spent is already more than a negative plan, so the picture is red and the fact title
    // goes to the top, yet the fill stays empty. An actual of 10 changes none of this.
    QTest::newRow("negative plan, no actual") << -50.0 << 0.0 << false << 0.0 << kBodyBottom
                                              << kBodyTop + 1 << QStringLiteral("redFill.png");
    QTest::newRow("negative plan, actual 10") << -50.0 << 10.0 << false << 0.0 << kBodyBottom
                                              << kBodyTop + 1 << QStringLiteral("redFill.png");
    QTest::newRow("nothing planned or spent") << 0.0 << 0.0 << false << 0.0 << kBodyBottom
                                              << kBodyBottom << QStringLiteral("greenFill.png");
    QTest::newRow("spent without a plan") << 0.0 << 50.0 << false << 530.0 << kBodyBottom
                                          << kBodyTop + 1 << QStringLiteral("redFill.png");
    // Equal sums are not over the plan, so the fill is full but still green, and both titles meet
    // at the top.
    QTest::newRow("equal sums stand at the top") << 70.0 << 70.0 << false << 530.0 << kBodyTop + 1
                                                 << kBodyTop + 1 << QStringLiteral("greenFill.png");
    QTest::newRow("not a number counts as nothing")
        << std::nan("") << 40.0 << false << 530.0 << kBodyBottom << kBodyTop + 1
        << QStringLiteral("redFill.png");
}

void BudgetViewsTest::batteryPlacesFillAndTitles()
{
    QFETCH(double, plan);
    QFETCH(double, fact);
    QFETCH(bool, isIncome);
    QFETCH(double, fillHeight);
    QFETCH(double, planTop);
    QFETCH(double, factTop);
    QFETCH(QString, fillImage);

    BudgetBatteryView battery(kBatteryFrame);
    battery.setNumberColumn(1);
    battery.setPlanSum(plan);
    battery.setFactSum(fact);
    battery.setIsIncome(isIncome);
    battery.reloadDataWithAnimated(true);

    // The frames are computed at once, while the widgets are still on their way to them. That is
    // why the frames are checked here and the widget geometry only after the animation has ended.
    const BudgetBatteryView::ColumnFrames f = battery.columnFrames(1);
    QCOMPARE(f.body.top(), kBodyTop);
    QCOMPARE(f.body.bottom(), kBodyBottom);
    QCOMPARE(f.fill.height(), fillHeight);
    QCOMPARE(f.fill.bottom(), kBodyBottom);
    QCOMPARE(f.planTitle.top(), planTop);
    QCOMPARE(f.factTitle.top(), factTop);
    // Marks are centred on their titles' tops, amounts hang under the titles.
    QCOMPARE(f.planMark.center().y(), planTop);
    QCOMPARE(f.factMark.center().y(), factTop);
    QCOMPARE(f.planAmount.top(), f.planTitle.bottom());
    QCOMPARE(f.factAmount.top(), f.factTitle.bottom());
    for (const QRectF& rect : {f.body, f.fill, f.planTitle, f.factTitle, f.planMark, f.factMark,
                               f.planAmount, f.factAmount})
        QVERIFY(isFinite(rect));
    QCOMPARE(battery.bar()->imageName(), fillImage);

    // The move lands the widgets on the computed frames.
    QTRY_VERIFY_WITH_TIMEOUT(!battery.isAnimating(), kTimeoutMs);
    test::saveScreenshot(&battery, QStringLiteral("budget-battery-one-column"));
    QCOMPARE(battery.bar()->geometry(), f.fill.toRect());
    QCOMPARE(battery.planTitleLabel()->geometry(), f.planTitle.toRect());
    QCOMPARE(battery.factTitleLabel()->geometry(), f.factTitle.toRect());
    QCOMPARE(battery.separatorFact()->geometry(), f.factMark.toRect());
    // A plan that is not a number is written as zero, in line with the way it is placed.
    QCOMPARE(battery.planLabel()->text(),
             RoundingMethods::bankingRoundingString(std::isfinite(plan) ? plan : 0, m_symbol));
    QCOMPARE(battery.factLabel()->text(), RoundingMethods::bankingRoundingString(fact, m_symbol));
    QVERIFY(battery.factLabel()->text().contains(m_symbol));
}

void BudgetViewsTest::batteryTwoColumnsComeAndGo()
{
    BudgetBatteryView battery(kBatteryFrame);
    battery.show();
    // The first layout puts the battery in place at once instead of flying it in.
    battery.setNumberColumn(1);
    QVERIFY(!battery.isAnimating());
    QCOMPARE(battery.barBackground()->geometry(), battery.columnFrames(1).body.toRect());
    QVERIFY(battery.barBackground_2()->isHidden());
    QVERIFY(battery.titleLabel()->isHidden());

    // Both columns get the same sums, 150 against a plan of 100, so a difference in colour can
    // come only from the first being income and the second expense.
    battery.setIsIncome(true);
    battery.setPlanSum(100);
    battery.setFactSum(150);
    battery.setPlanSum_2(100);
    battery.setFactSum_2(150);
    battery.setNumberColumn(2);
    // The first column moves aside; the second appears in its place.
    QVERIFY(battery.isAnimating());
    QCOMPARE(battery.barBackground_2()->geometry(), battery.columnFrames(2).body.toRect());
    QCOMPARE(battery.titleLabel_2()->geometry(), battery.columnFrames(2).caption.toRect());
    QTRY_VERIFY_WITH_TIMEOUT(!battery.isAnimating(), kTimeoutMs);
    QCOMPARE(battery.barBackground()->geometry(), battery.columnFrames(1).body.toRect());

    // Frames are read again after the change because they depend on the number of columns: the
    // second body stands half the view's width, 312 points, to the right of the first.
    const BudgetBatteryView::ColumnFrames first = battery.columnFrames(1);
    const BudgetBatteryView::ColumnFrames second = battery.columnFrames(2);
    QVERIFY(!battery.barBackground_2()->isHidden());
    QCOMPARE(second.body.x(), first.body.x() + kBatteryFrame.width() / 2);
    QCOMPARE(second.body.size(), first.body.size());
    // The income column is never red; the expense column is.
    QCOMPARE(battery.bar()->imageName(), QStringLiteral("greenFill.png"));
    QCOMPARE(battery.bar_2()->imageName(), QStringLiteral("redFill.png"));
    // Captions as wide as the fill, right under the body.
    for (const auto& [caption, frames] :
         {std::pair{battery.titleLabel(), first}, std::pair{battery.titleLabel_2(), second}}) {
        QVERIFY(!caption->isHidden());
        QCOMPARE(QRectF(caption->geometry()), QRectF(frames.caption.toRect()));
        QCOMPARE(frames.caption.top(), frames.body.bottom());
        QCOMPARE(frames.caption.width(), frames.fill.width());
    }
    test::saveScreenshot(&battery, QStringLiteral("budget-battery-two-columns"));
    QCOMPARE(battery.titleLabel()->text(), Strings::text("IncomeTitle"));
    QCOMPARE(battery.titleLabel_2()->text(), Strings::text("OutcomeTitle"));
    QCOMPARE(battery.planTitleLabel_2()->geometry(), second.planTitle.toRect());
    QVERIFY(battery.planTitleLabel()->alignment() & Qt::AlignLeft);
    QVERIFY(battery.factTitleLabel()->alignment() & Qt::AlignRight);

    // The same count again changes nothing; going back to one removes the second battery and the
    // captions.
    battery.setNumberColumn(2);
    QVERIFY(!battery.isAnimating());
    battery.setNumberColumn(1);
    QTRY_VERIFY_WITH_TIMEOUT(!battery.isAnimating(), kTimeoutMs);
    QVERIFY(battery.barBackground_2()->isHidden());
    QVERIFY(battery.bar_2()->isHidden());
    QVERIFY(battery.titleLabel()->isHidden());
    QVERIFY(battery.titleLabel_2()->isHidden());
    // The first column is back on its frame for a single column, which differs from the one it had
    // beside the second.
    QCOMPARE(battery.bar()->geometry(), battery.columnFrames(1).fill.toRect());
}

// The two colour rules treat equality differently. An expense equal to its plan is still good, 300
// of 300, and turns bad at 301, but a fact difference has to be above zero to be good: 300 - 300 =
// 0 is bad, just as 100 - 300 = -200 is.
void BudgetViewsTest::statisticTableColoursTheFacts_data()
{
    QTest::addColumn<double>("planIncome");
    QTest::addColumn<double>("factIncome");
    QTest::addColumn<double>("planOutcome");
    QTest::addColumn<double>("factOutcome");
    QTest::addColumn<QColor>("factOutcomeColor");
    QTest::addColumn<QColor>("factDifferenceColor");

    const QColor good = BudgetStatisticView::kGoodColor;
    const QColor bad = BudgetStatisticView::kBadColor;
    QTest::newRow("within plan, surplus") << 500.0 << 400.0 << 300.0 << 250.0 << good << good;
    QTest::newRow("expense exactly at plan") << 500.0 << 400.0 << 300.0 << 300.0 << good << good;
    QTest::newRow("expense over plan") << 500.0 << 400.0 << 300.0 << 301.0 << bad << good;
    QTest::newRow("break even is dark red") << 500.0 << 300.0 << 400.0 << 300.0 << good << bad;
    QTest::newRow("deficit, plan short too") << 300.0 << 100.0 << 400.0 << 300.0 << good << bad;
}

void BudgetViewsTest::statisticTableColoursTheFacts()
{
    QFETCH(double, planIncome);
    QFETCH(double, factIncome);
    QFETCH(double, planOutcome);
    QFETCH(double, factOutcome);
    QFETCH(QColor, factOutcomeColor);
    QFETCH(QColor, factDifferenceColor);

    // 600 wide and 70 high: columns of 150, rows of 23.
    BudgetStatisticView table(QRectF(0, 0, 600, 70));
    table.setPlanIncomeSum(planIncome);
    table.setFactIncomeSum(factIncome);
    table.setPlanOutcomeSum(planOutcome);
    table.setFactOutcomeSum(factOutcome);
    table.reloadData();

    test::saveScreenshot(&table, QStringLiteral("budget-statistic-table"));
    const QList<BudgetStatisticView::Cell> cells = table.cells();
    // Three captions across the top and two rows of a title and three amounts make 3 + 2 * 4 = 11;
    // the top left corner has no cell of its own.
    QCOMPARE(cells.size(), 11);
    // Finds a cell by its exact corner and returns an empty one when none starts there, so a
    // shifted cell shows up as a wrong text or colour.
    const auto cellAt = [&cells](double x, double y) -> BudgetStatisticView::Cell {
        for (const auto& cell : cells) {
            if (cell.rect.topLeft() == QPointF(x, y))
                return cell;
        }
        return {};
    };
    QCOMPARE(cellAt(150, 1).text, Strings::text("IncomeTitle"));
    // The expense and total captions start 2 points left of their amounts, at 298 and 448 against
    // 300 and 450. Rows start at 1, 24 and 47, which is 23 apart.
    QCOMPARE(cellAt(298, 1).text, Strings::text("OutcomeCellName"));
    QCOMPARE(cellAt(448, 1).text, Strings::text("InOutcomeTotalTitle"));
    QCOMPARE(cellAt(0, 24).text,
             QStringLiteral("%1 (%2)").arg(Strings::text("PlanTitle"), m_symbol));
    QCOMPARE(cellAt(0, 47).text,
             QStringLiteral("%1 (%2)").arg(Strings::text("FactTitle"), m_symbol));
    QCOMPARE(cellAt(150, 24).rect.size(), QSizeF(150, 23));

    // The plan difference keeps the text colour even when negative.
    const auto planDifference = cellAt(450, 24);
    // Amounts carry no sign of their own: it stands in the row titles.
    QCOMPARE(planDifference.text,
             RoundingMethods::bankingRoundingString(planIncome - planOutcome, QString()));
    QVERIFY(!planDifference.text.isEmpty());
    QVERIFY(!planDifference.text.contains(m_symbol));
    QCOMPARE(planDifference.color, BudgetStatisticView::kTextColor);
    QCOMPARE(cellAt(150, 47).color, BudgetStatisticView::kGoodColor);
    QCOMPARE(cellAt(300, 47).color, factOutcomeColor);
    QCOMPARE(cellAt(450, 47).color, factDifferenceColor);
    QCOMPARE(cellAt(450, 47).text,
             RoundingMethods::bankingRoundingString(factIncome - factOutcome, QString()));
}

void BudgetViewsTest::onePieLeavesTheBottomToItsPanel()
{
    BudgetPieView pies(kContentFrame);
    pies.setShowBoth(false);
    pies.setShowSwitch(true);

    // The panel takes the lowest 80 points, 839 - 80 = 759, and the switch the top 70, which
    // leaves the pie 759 - 70 = 689. The switch is 300 wide and centred, (624 - 300) / 2 = 162.
    QCOMPARE(pies.infoView()->geometry(), QRect(0, 759, 624, 80));
    QCOMPARE(pies.pieView()->geometry(), QRect(0, 70, 624, 689));
    QCOMPARE(pies.segmentedControl()->geometry(), QRect(162, 0, 300, 70));
    QVERIFY(!pies.segmentedControl()->isHidden());
    QVERIFY(pies.firstPieView()->isHidden());
    QVERIFY(pies.firstInfoView()->isHidden());
    QVERIFY(pies.pieView()->showTotal());

    // Without the switch the panel shows one amount and the pie no total.
    pies.setShowSwitch(false);
    QVERIFY(pies.segmentedControl()->isHidden());
    QVERIFY(!pies.infoView()->showFact());
    QVERIFY(!pies.pieView()->showTotal());
}

// Three quarters of 689 is 516.75, so upright the panels stand at 70 + 516.75 - 20 = 566.75,
// rounded to 567, and on its side at 70 + 516.75 + 25 = 611.75, rounded to 612.
void BudgetViewsTest::piePairPlacesPanelsByWindowShape_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("panelTop");

    // Three quarters of the 689-point pies below their top at 70, less 20 upright, plus 25 on
    // its side.
    QTest::newRow("portrait") << QSize(768, 1024) << 567;
    QTest::newRow("landscape") << QSize(1024, 768) << 612;
}

void BudgetViewsTest::piePairPlacesPanelsByWindowShape()
{
    QFETCH(QSize, windowSize);
    QFETCH(int, panelTop);

    // The window is turned before the pies are built. The frame of the pies is the same in both
    // rows, so the shape of the window alone moves the panels.
    m_window->resize(windowSize);
    BudgetPieView pies(kContentFrame);
    pies.setShowBoth(true);
    pies.setShowSwitch(true);

    QVERIFY(!pies.firstPieView()->isHidden());
    QVERIFY(!pies.firstInfoView()->isHidden());
    // The pie frames overlap by 15 points, as the first ends at 312 and the second starts at 297,
    // while the panels keep 5 points between them, from 310 to 315.
    QCOMPARE(pies.firstPieView()->geometry(), QRect(-10, 70, 322, 689));
    QCOMPARE(pies.pieView()->geometry(), QRect(297, 70, 322, 689));
    QCOMPARE(pies.firstInfoView()->geometry(), QRect(6, panelTop, 304, 80));
    QCOMPARE(pies.infoView()->geometry(), QRect(315, panelTop, 304, 80));
}

void BudgetViewsTest::pieSwitchTurnsBothPiesAndCaptionsThePair()
{
    BudgetPieView pies(kContentFrame);
    pies.setShowBoth(true);
    pies.setShowSwitch(true);
    pies.firstPieView()->setItems(slices({QStringLiteral("Salary")}, 100, 80));
    pies.pieView()->setItems(slices({QStringLiteral("Food"), QStringLiteral("Rent")}, 50, 40));
    pies.setNeedsDisplay();

    // The flags of pie and panel run opposite to each other: with the pies on the fact side,
    // isPlanValue is true for the panel, and choosing segment 1 flips all of them together.
    QVERIFY(!pies.pieView()->isPlan());
    QVERIFY(pies.infoView()->isPlanValue());
    pies.segmentedControl()->setSelectedIndex(1);
    QVERIFY(pies.pieView()->isPlan());
    QVERIFY(pies.firstPieView()->isPlan());
    QVERIFY(!pies.infoView()->isPlanValue());
    QVERIFY(!pies.firstInfoView()->isPlanValue());
    QCOMPARE(pies.firstPieView()->nameOfPieChart(), Strings::text("TransactionType_1"));
    QCOMPARE(pies.pieView()->nameOfPieChart(), Strings::text("TransactionType_0"));

    // New content always comes back on the fact side.
    pies.setShowSwitch(true);
    QCOMPARE(pies.segmentedControl()->selectedIndex(), 0);
    QVERIFY(!pies.pieView()->isPlan());
    QVERIFY(!pies.firstPieView()->isPlan());

    pies.setShowBoth(false);
    QVERIFY(pies.firstPieView()->isHidden());
    QVERIFY(pies.firstInfoView()->isHidden());
    // The caption tells two pies apart, so it is cleared when one is left, and that pie takes the
    // full width again.
    QVERIFY(pies.pieView()->nameOfPieChart().isEmpty());
    QCOMPARE(pies.pieView()->geometry(), QRect(0, 70, 624, 689));
}

void BudgetViewsTest::eachPieDescribesItsSliceInItsOwnPanel()
{
    BudgetPieView pies(kContentFrame);
    pies.setShowBoth(true);
    pies.setShowSwitch(true);
    const Slices income = slices({QStringLiteral("Salary")}, 100, 80);
    const Slices expense = slices({QStringLiteral("Food")}, 50, 40);
    pies.firstPieView()->setItems(income);
    pies.pieView()->setItems(expense);
    pies.setNeedsDisplay();
    test::saveScreenshot(&pies, QStringLiteral("budget-pie-pair"));

    // The panels are filled by the pies and not by the test. The items are checked before their
    // names are read, as a panel without a slice has none.
    QVERIFY(pies.firstInfoView()->item());
    QVERIFY(pies.infoView()->item());
    QCOMPARE(pies.firstInfoView()->item()->name(), QStringLiteral("Salary"));
    QCOMPARE(pies.infoView()->item()->name(), QStringLiteral("Food"));
}

// A bar adds 926 - 814 = 112 points. Seven would need a graph of 814 - 14 = 800, but the graph is
// never lower than the 825 that fill the view, 839 - 14, and so none and seven give the same
// height. Eight need 926 - 14 = 912.
void BudgetViewsTest::barListScrollsOnlyWhenTaller_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("graphHeight");
    QTest::addColumn<bool>("scrolls");

    // The view is 839 high: 7 bars need 814 points, 8 need 926; the graph is 14 points less.
    QTest::newRow("no bars") << 0 << 825 << false;
    QTest::newRow("seven bars fit") << 7 << 825 << false;
    QTest::newRow("eight bars scroll") << 8 << 912 << true;
}

void BudgetViewsTest::barListScrollsOnlyWhenTaller()
{
    QFETCH(int, count);
    QFETCH(int, graphHeight);
    QFETCH(bool, scrolls);

    BudgetBarGraphView bars(kContentFrame);
    bars.setFrame(kContentFrame);
    bars.show();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("Category %1").arg(i));
    bars.setItems(slices(names, 100, 50));

    QCOMPARE(bars.items().size(), count);
    // The scrolling area leaves 7 points free at the left and top, 624 - 7 by 839 - 7. A graph 825
    // high fits into its 832, one of 912 does not.
    QCOMPARE(bars.mainView()->geometry(), QRect(7, 7, 617, 832));
    QCOMPARE(bars.barGraphView()->geometry().size(), QSize(610, graphHeight));
    // The scroll bar gets its range when the scroll area lays itself out, which may come after
    // setItems returns, so the test polls for it.
    QTRY_COMPARE_WITH_TIMEOUT(bars.mainView()->verticalScrollBar()->maximum() > 0, scrolls,
                              kTimeoutMs);
}

void BudgetViewsTest::cashFlowFillsTheViewAndKeepsTheMarkersPoint()
{
    BudgetCashFlowView cashFlow(kContentFrame, cashFlowPoints(3));
    QCOMPARE(cashFlow.graphView()->selectedIndex(), 0);

    // The symbol is set before the new points arrive and has to outlast them, so replacing the
    // series must not reset the chart's settings.
    cashFlow.setCurrencySymbol(QStringLiteral("CHF"));
    cashFlow.setItems(cashFlowPoints(6));
    QCOMPARE(cashFlow.graphView()->currencySymbol(), QStringLiteral("CHF"));
    QCOMPARE(cashFlow.graphView()->itemsArray().size(), 6);
    QCOMPARE(cashFlow.items().size(), 6);
    cashFlow.graphView()->moveToItemAtIndex(4);

    // A new frame, as after a turn of the window: the chart covers it and the marker stays.
    cashFlow.setFrame(QRectF(10, 20, 560, 600));
    // The inner views are placed relative to the cash flow view, so its offset of 10 and 20 does
    // not appear in their geometry.
    QCOMPARE(cashFlow.scrollView()->geometry(), QRect(0, 0, 560, 600));
    QCOMPARE(cashFlow.graphView()->geometry(), QRect(0, 0, 560, 600));
    QCOMPARE(cashFlow.graphView()->selectedIndex(), 4);
    cashFlow.setItems(cashFlowPoints(6));
    QCOMPARE(cashFlow.graphView()->selectedIndex(), 4);

    // A shorter series puts it on its last point; an empty one leaves nothing to point at.
    cashFlow.setItems(cashFlowPoints(2));
    // Index 4 does not exist among two points, so the marker is pulled back to the last one, 1.
    QCOMPARE(cashFlow.graphView()->selectedIndex(), 1);
    cashFlow.setItems({});
    QCOMPARE(cashFlow.graphView()->itemsArray().size(), 0);
    // A change of frame with no points has to work as well, and the chart still covers the view.
    cashFlow.setFrame(kContentFrame);
    QCOMPARE(cashFlow.graphView()->geometry(), QRect(0, 0, 624, 839));
}

QTEST_MAIN(BudgetViewsTest)
#include "tst_budgetviews.moc"
