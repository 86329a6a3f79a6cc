/*
 * Checks the budget detail page with its battery, pies, bars, histogram, cash flow and statistic
 * table, for one category, a section or the whole budget. A test with a page makes its own
 * DetailFixture, adds categories, plan lines and facts, has the budget entries loaded where
 * amounts matter, and then shows the page and hands it a selection. The list beside the page
 * supplies the period. Histogram and cash flow load on a queue, so a test waits for that queue
 * before it reads their columns.
 */
#include "BudgetScreenFixture.h"
#include "foundation/Strings.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "reports/DiagramReportItem.h"
#include "support/Screenshots.h"
#include "ui/budget/BudgetBarGraphView.h"
#include "ui/budget/BudgetBatteryView.h"
#include "ui/budget/BudgetCashFlowView.h"
#include "ui/budget/BudgetEditViewController.h"
#include "ui/budget/BudgetPieView.h"
#include "ui/budget/BudgetStatisticView.h"
#include "ui/budget/TransactionListViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/UIChartView.h"
#include "ui/reports/UIReportDiagram.h"

#include <QtTest>

using namespace dorvask;
using test::day;
using test::midnight;

namespace {

using T = TransactionType::Identifier;
using Page = BudgetDetailViewController;

// The detail page beside a loaded budget list whose period is March 2024 (or the custom period
// given), landscape, with analytics recorded.
struct DetailFixture : test::BudgetScreenFixture
{
    // The base class has already opened the profile and fixed the clock. With an invalid profile
    // the body stops early and master stays null, so a test has to check isValid() before it uses
    // the fixture. Passing a begin date selects the custom period, and the end date then has to be
    // given too.
    explicit DetailFixture(const QDateTime& begin = {}, const QDateTime& end = {})
    {
        // The sink is in place before the list exists, so the list's own events are caught here
        // and cleared at the end of the constructor.
        Analytics::instance().setSink(events);
        if (!isValid())
            return;
        // The period is written to the settings before the list is created, so that the list
        // starts out with it.
        if (begin.isValid()) {
            settings()->setBudgetFiltrPeriod(BudgetCategoryListViewController::kPeriodCustom);
            settings()->setBudgetPeriodBeginDate(begin);
            settings()->setBudgetPeriodEndDate(end);
        }
        // The list is loaded but not shown; the tests need it for its period.
        master = std::make_unique<BudgetCategoryListViewController>();
        master->loadViewIfNeeded();
        // Only the page's own events are looked at.
        events->clear();
    }
    ~DetailFixture()
    {
        // The page was given a plain pointer to master, so it has to go first. It also goes while
        // the sink is still set.
        page.reset();
        Analytics::instance().setSink(nullptr);
    }

    // The page as the split view makes it, shown and loaded.
    Page& shownPage(bool withMaster = true)
    {
        // Assigning a new page destroys an earlier one, so references from a former call no longer
        // hold.
        page = std::make_unique<Page>();
        if (withMaster)
            page->setMasterController(master.get());
        page->setControllerType(UIBaseViewController::kControllerTypeSplitDetail);
        page->setShowNavigationItem(true);
        // Wider than high, which makes the page landscape. The rotation test later turns these
        // proportions round.
        page->resize(704, 699);
        page->show();
        page->loadViewIfNeeded();
        // Delivers what showing and loading have posted, so the caller gets a page that has
        // settled.
        QCoreApplication::processEvents();
        return *page;
    }

    // What the list's load fills in: the plan and fact entries of the list's period.
    void fillBudget()
    {
        (void)categories->getBudgetArrayForPeriodFrom(master->beginDate(), master->endDate(), true,
                                                      true);
        (void)categories->getBudgetArrayForPeriodFrom(master->beginDate(), master->endDate(), false,
                                                      true);
    }

    // Switches the diagram as a tap on its icon does and waits for its load.
    [[nodiscard]] bool showDiagram(int type)
    {
        // The diagram constants serve as segment indexes: battery is 0 and pies is 1, as the taps
        // in the first test show.
        page->segmentControl()->setSelectedIndex(type);
        return waitForLoads();
    }

    // Waits on the load indicator's queue, where the histogram and cash flow loads run. The result
    // must be checked, because the columns mean nothing while a load is pending.
    [[nodiscard]] bool waitForLoads()
    {
        return test::waitForIdle(page->loadIndicatorView()->q_loadData());
    }

    // Names in the order of logging, so last() is the latest event.
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : events->events())
            names.append(event.name);
        return names;
    }

    // Steps from the popover to its navigation stack to the top screen, and gives null when one of
    // them is absent or of another class. Callers check the result before they use it.
    [[nodiscard]] TransactionListViewController* openedList() const
    {
        PopoverController* popover = page->recentSearchesPopoverController();
        auto* stack = popover
                          ? qobject_cast<NavigationController*>(popover->contentViewController())
                          : nullptr;
        return stack ? qobject_cast<TransactionListViewController*>(stack->topViewController())
                     : nullptr;
    }

    // Created by its initializer, so it exists when the constructor body hands it to the
    // analytics.
    std::shared_ptr<RecordingAnalyticsSink> events = std::make_shared<RecordingAnalyticsSink>();
    std::unique_ptr<BudgetCategoryListViewController> master;
    // Declared after master, so it would also be destroyed before master without the explicit
    // reset.
    std::unique_ptr<Page> page;
};

} // namespace

class BudgetDetail : public QObject
{
    Q_OBJECT

private slots:
    void loadingShowsTheBatteryOnce();
    void leafCategoryGetsOneSliceOneRedBarAndEdit();
    void parentCategoryShowsOnlySubcategoriesWithAmounts();
    void wholeBudgetShowsBothPiesTwoColumnsAndTheTable();
    void titleShowsMarkupAsWritten();

    void histogramColumnsFollowTheSharedRule_data();
    void histogramColumnsFollowTheSharedRule();
    void histogramRuleWithoutUnitFallsBackToMonthly();
    void wholeBudgetColumnIsIncomeMinusExpense();
    void chosenColumnSurvivesTheYearArrows();
    void listAndEditFollowTheChosenColumn();
    void histogramAfterClearDataInstallsNothing();
    void histogramWithoutYearKeepsTheIndicator();

    void cashFlowCoversTheListsPeriodFromZero();
    void cashFlowOfParentAndSubcategory();
    void oneCategorySectionUsesItsCurrency();

    void rotationReopensTheTransactionList();
};

void BudgetDetail::loadingShowsTheBatteryOnce()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    Page& page = f.shownPage();

    QCOMPARE(page.diagramType(), Page::kDiagramBattery);
    QCOMPARE(page.shownDiagramView(), page.batteryView());
    // Showing and loading the page together log a single event, although the page was also resized
    // on the way.
    QCOMPARE(f.eventNames(), QStringList{QStringLiteral("BudgetBatteryTap")});

    // A tap on the icon already shown changes nothing.
    UICustomSegmentedControl* control = page.segmentControl();
    // Index 0 is the battery, which is already shown.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(0).center().toPoint());
    QCOMPARE(f.eventNames(), QStringList{QStringLiteral("BudgetBatteryTap")});

    // Another icon shows its diagram and logs its own event.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(1).center().toPoint());
    QCOMPARE(page.diagramType(), Page::kDiagramPies);
    QCOMPARE(page.shownDiagramView(), page.pieView());
    QVERIFY(page.batteryView()->isHidden());
    QCOMPARE(f.eventNames().last(), QStringLiteral("BudgetPieTap"));
}

// A category without subcategories stands for itself, so it yields one slice and one bar. The
// monthly line of 200 falls once into March, and the fact of 50 on 4 March makes up the other
// amount.
void BudgetDetail::leafCategoryGetsOneSliceOneRedBarAndEdit()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 200, midnight(2024, 1, 1), {},
                              Periodicity::TypeMonthly)
                 .isEmpty());
    f.addFact(T::Expense, f.cash, 50, day(2024, 3, 4), food);
    // Loads the entries before the page gets its category, because slices and bars are read right
    // after setCategory with no wait in between.
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(food);

    const auto slices = page.pieView()->pieView()->items();
    QCOMPARE(slices.size(), 1);
    // The slice takes the first colour of the palette, while the single bar below is plain red.
    QCOMPARE(slices.first()->color(), QColor(195, 71, 51));
    QCOMPARE(slices.first()->planValue(), 200.0);
    QCOMPARE(slices.first()->factValue(), 50.0);
    const auto bars = page.barGraphView()->items();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.first()->color(), QColor(Qt::red));
    QCOMPARE(bars.first()->planValue(), 200.0);
    QVERIFY(page.editButton());
    QVERIFY(page.transactionButton());
    QCOMPARE(page.batteryView()->planSum(), 200.0);
    QCOMPARE(page.batteryView()->factSum(), 50.0);
    QCOMPARE(page.titleText(), QStringLiteral("Food"));
    test::saveScreenshot(&page, QStringLiteral("budget_detail_leaf_battery"));
}

// Fuel has only a fact, Tyres only a plan and Wash neither. One amount of either kind is enough
// for a slice, so two of the three subcategories remain.
void BudgetDetail::parentCategoryShowsOnlySubcategoriesWithAmounts()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    auto tyres = f.addCategory(QStringLiteral("Tyres"), Categories::kExpense, car);
    auto wash = f.addCategory(QStringLiteral("Wash"), Categories::kExpense, car);
    QVERIFY(!f.insertPlanLine(tyres->primaryKey(), 90, midnight(2024, 1, 1), {},
                              Periodicity::TypeMonthly)
                 .isEmpty());
    f.addFact(T::Expense, f.cash, 60, day(2024, 3, 4), fuel);
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(car);

    QStringList names;
    for (const auto& slice : page.pieView()->pieView()->items())
        names.append(slice->name());
    // Sorted because the order of the slices is not what is checked here.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Fuel"), QStringLiteral("Tyres")}));
    QCOMPARE(page.barGraphView()->items().size(), 2);
    // A parent category offers the transaction list but no edit button, unlike the leaf category
    // above.
    QVERIFY(!page.editButton());
    QVERIFY(page.transactionButton());
    // Wash exists only to be left out; this keeps the unused variable from raising a warning.
    Q_UNUSED(wash)
}

// Income goes to the first pie and expense to the second. Gifts has no amounts and still gets a
// slice, unlike an empty subcategory of a parent.
void BudgetDetail::wholeBudgetShowsBothPiesTwoColumnsAndTheTable()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    auto gifts = f.addCategory(QStringLiteral("Gifts"), Categories::kIncome);
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    f.addFact(T::Income, f.cash, 300, day(2024, 3, 1), salary);
    f.addFact(T::Expense, f.cash, 120, day(2024, 3, 2), food);
    f.fillBudget();
    Page& page = f.shownPage();
    page.setIncomeArray({salary, gifts}, {food});

    QCOMPARE(page.pieView()->firstPieView()->items().size(), 2);
    QCOMPARE(page.pieView()->pieView()->items().size(), 1);
    // Each pie starts the palette afresh.
    QCOMPARE(page.pieView()->firstPieView()->items().at(0)->color(), QColor(195, 71, 51));
    QCOMPARE(page.pieView()->firstPieView()->items().at(1)->color(), QColor(232, 124, 58));
    QCOMPARE(page.pieView()->pieView()->items().at(0)->color(), QColor(195, 71, 51));
    // Two income categories and one expense category share one bar graph, which makes 3.
    QCOMPARE(page.barGraphView()->items().size(), 3);
    // The battery has one column for income and one for expense: 300 and 120, the two facts of
    // March.
    QCOMPARE(page.batteryView()->numberColumn(), 2);
    QCOMPARE(page.batteryView()->factSum(), 300.0);
    QCOMPARE(page.batteryView()->factSum_2(), 120.0);
    QVERIFY(page.statisticTable()->isVisible());
    QCOMPARE(page.statisticTable()->factOutcomeSum(), 120.0);
    QCOMPARE(page.titleText(), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(!page.transactionButton());
    test::saveScreenshot(&page, QStringLiteral("budget_detail_whole_battery"));

    QVERIFY(f.showDiagram(Page::kDiagramPies));
    // The table accompanies the battery and disappears with the pies.
    QVERIFY(page.statisticTable()->isHidden());
}

void BudgetDetail::titleShowsMarkupAsWritten()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto marked = f.addCategory(QStringLiteral("<b>x</b>"), Categories::kExpense);
    Page& page = f.shownPage();
    page.setCategory(marked);

    QCOMPARE(page.titleText(), QStringLiteral("<b>x</b>"));
    // With plain text the label draws the tags as characters instead of making the x bold.
    QCOMPARE(page.titleLabel()->textFormat(), Qt::PlainText);
}

void BudgetDetail::histogramColumnsFollowTheSharedRule_data()
{
    // Each rule is one income category's line over the whole year.
    QTest::addColumn<QList<int>>("types");
    // Runs parallel to types: entry i of both lists describes the line of category i, so the two
    // must have the same length.
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("columns");
    QTest::newRow("monthly") << QList<int>{4} << QList<int>{1} << 12;
    QTest::newRow("yearly") << QList<int>{5} << QList<int>{1} << 1;
    // 2024 has 366 days, one column each.
    QTest::newRow("daily, leap year") << QList<int>{1} << QList<int>{1} << 366;
    // Weeks begin on Monday here; 1 January 2024 is one, the last begins on 30 December.
    QTest::newRow("weekly") << QList<int>{2} << QList<int>{1} << 53;
    // The step of two does not widen the columns: a monthly unit still gives 12, not 6.
    QTest::newRow("every two months steps monthly") << QList<int>{4} << QList<int>{2} << 12;
    // Two categories with different units have no common one, so the monthly rule from the
    // settings decides.
    QTest::newRow("weekly and yearly: the settings' monthly")
        << QList<int>{2, 5} << QList<int>{1, 1} << 12;
    // Equal units agree, so the year stays a single column.
    QTest::newRow("yearly twice") << QList<int>{5, 5} << QList<int>{1, 1} << 1;
    // A rule the editor never writes (from old files or other devices) has no calendar unit.
    QTest::newRow("type 3: the settings' monthly") << QList<int>{3} << QList<int>{1} << 12;
    // Yearly alone would give 1 column; the neighbour without a unit sends the whole section to
    // the monthly rule.
    QTest::newRow("type 9 beside yearly") << QList<int>{5, 9} << QList<int>{1, 1} << 12;
}

// Builds one income category per entry, gives them to the page as a section and checks three
// things: the number of columns, that they cover 2024 from end to end, and which of them is marked
// at first.
void BudgetDetail::histogramColumnsFollowTheSharedRule()
{
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, counts);
    QFETCH(int, columns);
    DetailFixture f;
    QVERIFY(f.isValid());
    Page::CategoryList section;
    for (int i = 0; i < types.size(); ++i) {
        auto category = f.addCategory(QStringLiteral("Income %1").arg(i), Categories::kIncome);
        QVERIFY(!f.insertPlanLine(category->primaryKey(), 100, midnight(2024, 1, 1), {},
                                  types.at(i), counts.at(i), true, QString(), counts.at(i) > 1)
                     .isEmpty());
        section.append(category);
    }
    f.fillBudget();
    Page& page = f.shownPage();
    // The second argument tells the kind of section: 1 goes with income here, 2 with expense in
    // the currency test.
    page.setCategoryArray(section, 1);
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));

    const Page::ColumnList items = page.chartItems();
    QCOMPARE(items.size(), columns);
    QCOMPARE(items.first().date().date(), QDate(2024, 1, 1));
    QVERIFY(items.last().date().date() <= QDate(2024, 12, 31));
    // The last column may run beyond the year. With weekly columns it starts on 30 December and
    // ends in January 2025.
    QVERIFY(items.last().endDate().date() >= QDate(2024, 12, 31));
    QCOMPARE(page.chartView()->items().size(), columns);
    QVERIFY(!page.loadIndicatorView()->isShown());
    // No choice yet: the column holding the list's begin, 1 March.
    const int selected = page.selectedChartIndex();
    // Checked before the accesses below, because at() must not be given an index outside the list.
    QVERIFY(selected >= 0 && selected < columns);
    // The marked column has to contain 1 March whatever its width: index 2 for months, 60 for days
    // (31 + 29 days come before), and 8 for weeks, the one that starts on 26 February.
    QVERIFY(items.at(selected).date().date() <= QDate(2024, 3, 1));
    QVERIFY(items.at(selected).endDate().date() >= QDate(2024, 3, 1));
    QCOMPARE(page.chartView()->selectedIndex(), selected);
}

// With no categories, the second argument is the rule that counts. A rule without a calendar unit
// and a null one both turn into monthly, while a usable rule is returned as the same object.
void BudgetDetail::histogramRuleWithoutUnitFallsBackToMonthly()
{
    auto odd = std::make_shared<Periodicity>();
    odd->setPeriodicityType(Periodicity::TypeNoUnit);
    QCOMPARE(Page::histogramRule({}, odd)->periodicityType(), qint32(Periodicity::TypeMonthly));
    QCOMPARE(Page::histogramRule({}, nullptr)->periodicityType(), qint32(Periodicity::TypeMonthly));
    auto weekly = std::make_shared<Periodicity>();
    weekly->setPeriodicityType(Periodicity::TypeWeekly);
    QCOMPARE(Page::histogramRule({}, weekly), weekly);
}

// For the whole budget a column holds income minus expense, so it can be negative. March has facts
// of 300 - 450 = -150 and a plan of 1000 - 400 = 600.
void BudgetDetail::wholeBudgetColumnIsIncomeMinusExpense()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(!f.insertPlanLine(salary->primaryKey(), 1000, midnight(2024, 1, 1), {},
                              Periodicity::TypeMonthly, 1, true)
                 .isEmpty());
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 400, midnight(2024, 1, 1), {},
                              Periodicity::TypeMonthly)
                 .isEmpty());
    f.addFact(T::Income, f.cash, 300, day(2024, 3, 1), salary);
    f.addFact(T::Expense, f.cash, 450, day(2024, 3, 20), food);
    f.fillBudget();
    Page& page = f.shownPage();
    page.setIncomeArray({salary}, {food});
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));

    const Page::ColumnList items = page.chartItems();
    QCOMPARE(items.size(), 12);
    QCOMPARE(items.at(2).factSum(), -150.0);
    QCOMPARE(items.at(2).planSum(), 600.0);
    // The plan repeats in April but there are no facts, so the sum is 0.
    QCOMPARE(items.at(3).factSum(), 0.0);
    // Columns count from 0, so March, where the list's period begins, is 2.
    QCOMPARE(page.selectedChartIndex(), 2);
    // Once a column is chosen, no date picks another.
    QCOMPARE(page.selectedIndex(midnight(2024, 7, 10)), int(Page::kNotFound));
    test::saveScreenshot(&page, QStringLiteral("budget_detail_whole_histogram"));
}

// Follows one chosen column across changes of year. The choice is kept as an index, so May stays
// May whichever year is shown.
void BudgetDetail::chosenColumnSurvivesTheYearArrows()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    // The line starts in 2023, so the year reached by the left arrow has planned amounts as well.
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 200, midnight(2023, 1, 1), {},
                              Periodicity::TypeMonthly)
                 .isEmpty());
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(food);
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));
    QCOMPARE(page.selectedChartIndex(), 2);

    // The user moves the marker to May.
    page.chartView()->setSelectedIndex(4);
    // Setting the index from code stands for the drag, and the handler is called by hand to tell
    // the page of it.
    page.chartViewValueChanged();
    QCOMPARE(page.selectedChartIndex(), 4);

    page.chartViewRightButtonClick();
    // The arrow starts a new load, so the columns of 2025 can be read only after the wait.
    QVERIFY(f.waitForLoads());
    QCOMPARE(page.chartBeginDate().date(), QDate(2025, 1, 1));
    QCOMPARE(page.chartEndDate().date(), QDate(2025, 12, 31));
    QCOMPARE(page.chartItems().first().date().date(), QDate(2025, 1, 1));
    QCOMPARE(page.selectedChartIndex(), 4);
    QCOMPARE(page.chartView()->selectedIndex(), 4);

    // Two steps back without a wait in between: 2025, 2024, 2023. The columns read afterwards must
    // belong to the last step.
    page.chartViewLeftButtonClick();
    page.chartViewLeftButtonClick();
    QVERIFY(f.waitForLoads());
    QCOMPARE(page.chartBeginDate().date(), QDate(2023, 1, 1));
    // May 2023 carries the monthly 200 of the plan line.
    QCOMPARE(page.chartItems().at(4).planSum(), 200.0);
    QCOMPARE(page.selectedChartIndex(), 4);
    // The arrows load again; switching back and forth does not.
    QVERIFY(page.isGistogramConfigured());
}

// The same two buttons give different results with and without the histogram. Without it they use
// the list's period; with it they use the dates of the chosen column.
void BudgetDetail::listAndEditFollowTheChosenColumn()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 70, midnight(2024, 1, 1), {}, Periodicity::TypeWeekly)
             .isEmpty());
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(food);

    // Without the histogram the list opens on the list's own period.
    page.transactionButton()->click();
    TransactionListViewController* list = f.openedList();
    QVERIFY(list);
    QCOMPARE(list->category(), food);
    // The fixture's list stands on a month, March 2024, and the opened screen takes over both the
    // kind of period and its dates.
    QCOMPARE(list->selectedPeriod(), BudgetCategoryListViewController::kPeriodMonth);
    QCOMPARE(list->beginDate(), f.master->beginDate());
    QCOMPARE(list->endDate(), f.master->endDate());
    QCOMPARE(f.eventNames().last(), QStringLiteral("BudgetShowTransactionList"));

    // With a chosen column it opens on that column's week.
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));
    QCOMPARE(page.chartItems().size(), 53);
    // Column 20 starts 140 days after 1 January, on Monday 20 May.
    page.chartView()->setSelectedIndex(20);
    page.chartViewValueChanged();
    // A copy, so the dates can still be compared after the clicks that follow.
    const BudgetReportItem column = page.chartItems().at(20);
    page.transactionButton()->click();
    // The button has opened another list, so the earlier pointer is replaced rather than read
    // again.
    list = f.openedList();
    QVERIFY(list);
    QCOMPARE(list->selectedPeriod(), BudgetCategoryListViewController::kPeriodWeek);
    QCOMPARE(list->beginDate(), column.date());
    QCOMPARE(list->endDate(), column.endDate());

    // Edit proposes a line for the chosen week.
    page.hideAllPopover();
    page.editButton()->click();
    // The editor is a modal screen. The fixture's presenter records it, and the last recorded
    // screen is the one just opened.
    const auto screens = f.presenter->presentedScreens();
    QVERIFY(!screens.isEmpty());
    auto* stack = qobject_cast<NavigationController*>(screens.last());
    auto* editor =
        stack ? qobject_cast<BudgetEditViewController*>(stack->topViewController()) : nullptr;
    QVERIFY(editor);
    QCOMPARE(editor->category(), food);
    QVERIFY(editor->planItem());
    QCOMPARE(editor->planItem()->beginDate(), column.date());
    // Opening the list and the editor leaves the chosen column as it was.
    QCOMPARE(page.selectedChartIndex(), 20);
}

// First loads a histogram that does have columns, then clears the page and asks for it again, to
// show that nothing of the former category comes back.
void BudgetDetail::histogramAfterClearDataInstallsNothing()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    f.addFact(T::Expense, f.cash, 50, day(2024, 3, 4), food);
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(food);
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));
    // The category has a fact but no plan line, so no rule of its own; the monthly default gives
    // 12 columns.
    QCOMPARE(page.chartItems().size(), 12);
    // Leaves the histogram before clearing, so that choosing it again further down is a real
    // switch that starts a load.
    QVERIFY(f.showDiagram(Page::kDiagramBattery));

    page.clearData();
    // Clearing takes away diagram, title and button, and leaves the load indicator in their place.
    QVERIFY(page.loadIndicatorView()->isShown());
    QVERIFY(!page.shownDiagramView());
    QCOMPARE(page.titleText(), QString());
    QVERIFY(!page.transactionButton());

    QVERIFY(f.showDiagram(Page::kDiagramHistogram));
    QVERIFY(page.chartItems().isEmpty());
    QVERIFY(page.chartView()->items().isEmpty());
    // A load without a category still finishes: the indicator goes although there is nothing to
    // draw.
    QVERIFY(!page.loadIndicatorView()->isShown());
    // The cash flow of no category is empty too.
    QVERIFY(f.showDiagram(Page::kDiagramCashFlow));
    QVERIFY(page.cashFlowView()->items().isEmpty());
    QVERIFY(!page.loadIndicatorView()->isShown());
}

void BudgetDetail::histogramWithoutYearKeepsTheIndicator()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    // No list beside the page: there is no period, so no year.
    Page& page = f.shownPage(false);
    page.setCategory(food);
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));

    QVERIFY(!page.chartBeginDate().isValid());
    QVERIFY(page.chartItems().isEmpty());
    // The queue is idle by now, yet the indicator stays, unlike after clearData, where the period
    // is known and the empty result counts as loaded. The battery needs no year and removes it.
    QVERIFY(page.loadIndicatorView()->isShown());
    QVERIFY(f.showDiagram(Page::kDiagramBattery));
    QVERIFY(!page.loadIndicatorView()->isShown());
}

// The custom period of three months gives three points, and each value is a running sum from 0:
// -100 in January and -130 at the end of March. The 5000 received in December would show in both
// if the account's balance were the starting point.
void BudgetDetail::cashFlowCoversTheListsPeriodFromZero()
{
    DetailFixture f(midnight(2024, 1, 1), midnight(2024, 3, 31));
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    // Money on the account before the period is not part of the budget's flow.
    f.addFact(T::Income, f.cash, 5000, day(2023, 12, 1), nullptr);
    f.addFact(T::Expense, f.cash, 100, day(2024, 1, 10), food);
    // Lies on the last day of the period and still counts.
    f.addFact(T::Expense, f.cash, 30, day(2024, 3, 31, 22), food);
    f.fillBudget();
    Page& page = f.shownPage();
    page.setCategory(food);
    QVERIFY(f.showDiagram(Page::kDiagramCashFlow));

    const Page::ColumnList points = page.cashFlowView()->items();
    QCOMPARE(points.size(), 3);
    QCOMPARE(points.first().date().date(), QDate(2024, 1, 1));
    QCOMPARE(points.last().endDate().date(), QDate(2024, 3, 31));
    QCOMPARE(points.first().value(), -100.0);
    QCOMPARE(points.last().value(), -130.0);
    QVERIFY(page.isCashFlowConfigured());
    QVERIFY(!page.loadIndicatorView()->isShown());
    test::saveScreenshot(&page, QStringLiteral("budget_detail_cash_flow"));
}

void BudgetDetail::cashFlowOfParentAndSubcategory()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    f.addFact(T::Expense, f.cash, 100, day(2024, 3, 4), car);
    f.addFact(T::Expense, f.cash, 40, day(2024, 3, 5), fuel);
    f.fillBudget();
    Page& page = f.shownPage();

    page.setCategory(fuel);
    QVERIFY(f.showDiagram(Page::kDiagramCashFlow));
    QCOMPARE(page.cashFlowView()->items().last().factOutcomeSum(), 140.0);

    page.setCategory(car);
    QVERIFY(f.waitForLoads());
    QCOMPARE(page.cashFlowView()->items().last().factOutcomeSum(), 40.0);
}

// A section with a single category is shown in that category's currency; with a second category it
// falls back to the default one. This holds for the page, the histogram and the cash flow alike.
void BudgetDetail::oneCategorySectionUsesItsCurrency()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    const auto home = f.profile->provider().defaultCurrency();
    QVERIFY(home);
    // Takes a currency that is not the default, whichever that is, so that the two can be told
    // apart.
    const QString otherKey =
        home->key() == QStringLiteral("USD") ? QStringLiteral("EUR") : QStringLiteral("USD");
    QVERIFY(f.setRate(home->key(), 1) && f.setRate(otherKey, 2));
    auto trip = f.addCategory(QStringLiteral("Trip"), Categories::kExpense);
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    // The list beside the page loads on its queue and may ask the category's currency before
    // the line below exists.
    QCOMPARE(trip->actualCurrency(), home);
    // The category was asked for its currency above and answered with the default. The line in the
    // other currency has to change that answer.
    QVERIFY(!f.insertPlanLine(trip->primaryKey(), 100, midnight(2024, 1, 1), {},
                              Periodicity::TypeMonthly, 1, false, otherKey)
                 .isEmpty());
    f.addFact(T::Expense, f.cash, 10, day(2024, 3, 4), trip);
    f.fillBudget();
    const auto usd = f.currencies->getCurrency(otherKey);
    QVERIFY(usd);
    // With equal symbols the checks on the two diagrams would prove nothing.
    QVERIFY(usd->symbol() != home->symbol());
    Page& page = f.shownPage();

    page.setCategoryArray({trip}, 2);
    QCOMPARE(page.currency(), usd);
    QVERIFY(f.showDiagram(Page::kDiagramHistogram));
    QCOMPARE(page.chartView()->currencySymbol(), usd->symbol());
    QVERIFY(f.showDiagram(Page::kDiagramCashFlow));
    QCOMPARE(page.cashFlowView()->currencySymbol(), usd->symbol());
    // 10 in the account's currency are 20 in the other at a rate of 2.
    QCOMPARE(page.cashFlowView()->items().last().factOutcomeSum(), 20.0);

    page.setCategoryArray({trip, food}, 2);
    QCOMPARE(page.currency(), home);
}

void BudgetDetail::rotationReopensTheTransactionList()
{
    DetailFixture f;
    QVERIFY(f.isValid());
    auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    Page& page = f.shownPage();
    page.setCategory(food);
    page.transactionButton()->click();
    // A QPointer becomes null when its object is deleted, so the first popover can still be asked
    // about after the page has dropped it.
    QPointer<PopoverController> first = page.recentSearchesPopoverController();
    QVERIFY(first);
    QVERIFY(first->isPopoverVisible());

    // Turning the window upright closes the list and opens it again at the button's new place.
    page.resize(768, 954);
    // Closing and reopening need the event loop, so this polls for up to a minute and goes on as
    // soon as a different popover is there.
    QTRY_VERIFY_WITH_TIMEOUT(page.recentSearchesPopoverController() &&
                                 page.recentSearchesPopoverController() != first.data(),
                             60000);
    // The old popover may be deleted or merely hidden; either counts as closed.
    QTRY_VERIFY_WITH_TIMEOUT(!first || !first->isPopoverVisible(), 60000);
    QVERIFY(page.isPortrait());
    QVERIFY(f.openedList());
    QCOMPARE(f.openedList()->category(), food);
}

// Creates the application and runs the slots. The class with Q_OBJECT sits in a .cpp file, so the
// generated moc code is included below.
QTEST_MAIN(BudgetDetail)
#include "tst_budgetdetail.moc"
