/*
 * Checks the category grid that picks which categories a report or an export covers, from the taps
 * on its tiles to the lists kept in settings. A test builds the fixture first, because categories
 * are saved through the open profile's data provider, then stores its categories and only then
 * shows the grid on a navigation stack. Tiles load asynchronously, so a shown or newly opened
 * level must be waited for before a tile is looked up by name. Touches go in through the tile's
 * delegate, and the outcome is read from the tiles, from the settings and from a spy on the grid's
 * itemSelected signal.
 */
#include "ReportFilterFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "support/Screenshots.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIPopover.h"
#include "ui/reports/SelectCategoryListItemView.h"
#include "ui/reports/SelectCategoryListViewController.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace dorvask;
using Fixture = test::ReportFilterFixture;
using Grid = SelectCategoryListViewController;
using CategoryList = Grid::CategoryList;

namespace {

// The name, flow type and parent are set before the editor values are read from the category, so
// the save sees the finished object. The result is null when there is no logic or the save ends in
// anything but Saved, so callers have to check it.
std::shared_ptr<Categories> storedCategory(const QString& name, qint32 flowType,
                                           const std::shared_ptr<Categories>& parent = {})
{
    auto* logic = OpenProfile::dataProvider()->logicFor<CategoryLogic, Categories>();
    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setFlowType(flowType);
    if (parent)
        category->setParentCategory(parent);
    return logic && logic->saveCategory(category, CategoryEditorValues::of(*category), false) ==
                        CategoryLogic::SaveResult::Saved
               ? category
               : nullptr;
}

// An absent list and an empty one both come out empty here; a test that must tell them apart
// checks has_value() itself. Sorting makes the result independent of the order of ticking, so
// expected lists have to be written in alphabetical order.
QStringList namesOf(const std::optional<CategoryList>& list)
{
    QStringList names;
    for (const auto& category : list.value_or(CategoryList()))
        names.append(category->name());
    names.sort();
    return names;
}

// Null means no tile of that name on this level, which the tests also use to prove absence. The
// first match wins, so names within a level should differ.
SelectCategoryListItemView* tileNamed(const Grid& grid, const QString& name)
{
    for (SelectCategoryListItemView* tile : grid.tiles()) {
        if (tile->item()->name() == name)
            return tile;
    }
    return nullptr;
}

// A grid without a load indicator counts as a failure, not as idle, so a test cannot go on before
// anything was loaded.
[[nodiscard]] bool waitForTiles(Grid& grid)
{
    return grid.loadIndicatorView() && test::waitForIdle(grid.loadIndicatorView()->q_loadData());
}

// Accepts null, so the result of tileNamed() can be passed straight in and a missing tile shows up
// as a failed check instead of a crash.
[[nodiscard]] bool tap(SelectCategoryListItemView* tile)
{
    if (!tile || !tile->delegate())
        return false;
    // Down and up with no turn of the event loop between: never the half second of the menu,
    // however slow the machine.
    tile->delegate()->categoryListItemViewTouchBegan(tile, QPointF(40, 30));
    tile->delegate()->categoryListItemViewTouchEnded(tile, QPointF(40, 30));
    return true;
}

// A long press that lifts over the menu's select item. The half second is the grid's own
// timer; the test calls what it calls instead of waiting for it.
void chooseSelectItemOfMenu(Grid& grid, SelectCategoryListItemView* tile)
{
    grid.categoryListItemViewTouchBegan(tile, QPointF(40, 30));
    grid.showMenu();
    // Touch points are relative to the tile, while the frames of menu and tile are relative to the
    // grid, so the tile's origin is taken off. With the menu at (100, 50), the item's centre at
    // (30, 20) and the tile at (80, 90) the point is (50, -20); negative values are normal here.
    const QPointF overItem = grid.menu()->frame().topLeft() +
                             CategoryMenuView::itemRect(CategoryMenuView::kSelectItem).center() -
                             tile->frame().topLeft();
    grid.categoryListItemViewTouchMoved(tile, overItem);
    grid.categoryListItemViewTouchEnded(tile, overItem);
}

// The grid as the filter pushes it: the root of its own stack here, with an opener listening.
struct GridOnStack
{
    // Handed to the stack in show(), and not deleted directly by this struct.
    Grid* grid;
    std::unique_ptr<NavigationController> stack;
    // Attached in the constructor, before anything is shown, so its count covers the whole life of
    // the grid and a stray notice while loading would be counted too.
    std::unique_ptr<QSignalSpy> opener;

    explicit GridOnStack(const CategoryList& selection = {}, bool forExport = false)
        : grid(new Grid(nullptr, 0, selection))
    {
        // Set before the view loads, so the grid already knows which settings it serves when it
        // first builds its tiles.
        grid->setForExport(forExport);
        opener = std::make_unique<QSignalSpy>(grid, &UIBaseViewController::itemSelected);
    }
    // The stack goes first, then the deletions it may have queued are carried out at once. Tests
    // declare this after the fixture, so it is destroyed before it, and no queued view lives on
    // after the profile is gone.
    ~GridOnStack()
    {
        stack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The size is part of the contract: the content sizes expected by
    // contentHeightFollowsTheTiles() hold for a 320 by 480 stack.
    [[nodiscard]] bool show()
    {
        stack = std::make_unique<NavigationController>(grid);
        stack->resize(320, 480);
        stack->show();
        grid->loadViewIfNeeded();
        return waitForTiles(*grid);
    }
    // Null when the screen on top is not a category grid.
    [[nodiscard]] Grid* top() const { return qobject_cast<Grid*>(stack->topViewController()); }
};

// A parent with two subcategories, every one ticked.
struct Family
{
    // Members are initialised in the order they are declared, so the parent is saved before the
    // subcategories that refer to it. Moving it down would hand them a parent that does not exist
    // yet.
    std::shared_ptr<Categories> parent =
        storedCategory(QStringLiteral("Kayak"), Categories::kExpense);
    std::shared_ptr<Categories> fuel =
        storedCategory(QStringLiteral("Paddles"), Categories::kExpense, parent);
    std::shared_ptr<Categories> tyres =
        storedCategory(QStringLiteral("Straps"), Categories::kExpense, parent);

    [[nodiscard]] bool isValid() const { return parent && fuel && tyres; }
    // The parent is an entry of its own in a selection: a fully ticked family is three entries,
    // not two.
    [[nodiscard]] CategoryList all() const { return {parent, fuel, tyres}; }
};

} // namespace

class ReportCategoryFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void topLevelStartsOnExpensesWithTheSwitchInTheBar();
    void contentHeightFollowsTheTiles_data();
    void contentHeightFollowsTheTiles();
    void shortTapTicksALeafAndOpensAParent();
    void untickingOneSubcategoryTakesTheParentOut();
    void tickingTheLastSubcategoryTicksTheParent();
    void menuUntickOfAParentUnticksEverythingBelowInOneChange();
    void subScreenOfAnExportStoresOnlyTheExportCategories();
    void tipInTheFilterPopoverLiesOverTheGrid();
};

// Qt Test calls this after each test function and data row. An alert left behind by one test would
// otherwise still be among the top-level widgets the popover test looks through. The list is a
// copy, so deleting during the walk is fine.
void ReportCategoryFilterTest::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<UICustomAlertView*>(widget))
            delete widget;
    }
}

void ReportCategoryFilterTest::topLevelStartsOnExpensesWithTheSwitchInTheBar()
{
    Fixture f;
    QVERIFY(storedCategory(QStringLiteral("Lottery win"), Categories::kIncome));
    QVERIFY(storedCategory(QStringLiteral("Quilts"), Categories::kExpense));
    // Reports reach back to what a deleted category still carries, so it stays on offer.
    const auto gone = storedCategory(QStringLiteral("Zither lessons"), Categories::kExpense);
    QVERIFY(gone);
    gone->setIsDeleted(true);
    QVERIFY((f.profile->provider().logicFor<CategoryLogic, Categories>()->editObject(gone)));
    GridOnStack picker;
    QVERIFY(picker.show());

    QVERIFY(tileNamed(*picker.grid, QStringLiteral("Zither lessons")));
    QCOMPARE(picker.grid->flowType(), Categories::kExpense);
    QVERIFY(picker.grid->segmentedControl()->isVisible());
    QCOMPARE(picker.grid->segmentedControl()->parentWidget(),
             static_cast<QWidget*>(picker.grid->topNavigationItemView()));
    QVERIFY(tileNamed(*picker.grid, QStringLiteral("Quilts")));
    QVERIFY(!tileNamed(*picker.grid, QStringLiteral("Lottery win")));

    // Segment 0 is income. The change loads another set of tiles, hence the second wait and the
    // fresh lookups.
    picker.grid->segmentedControl()->setSelectedIndex(0);
    QVERIFY(waitForTiles(*picker.grid));
    QCOMPARE(picker.grid->flowType(), Categories::kIncome);
    QVERIFY(tileNamed(*picker.grid, QStringLiteral("Lottery win")));
    QVERIFY(!tileNamed(*picker.grid, QStringLiteral("Quilts")));
}

void ReportCategoryFilterTest::contentHeightFollowsTheTiles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");

    // The heights go with the stack size of GridOnStack. Content that needs less still fills the
    // visible 416, while six rows take 600, which is 100 a row.
    QTest::newRow("15 fit the visible height") << 15 << 416;
    QTest::newRow("20 open a sixth row") << 20 << 600;
}

void ReportCategoryFilterTest::contentHeightFollowsTheTiles()
{
    QFETCH(int, count);
    QFETCH(int, height);

    Fixture f;
    CategoryList level;
    for (int index = 0; index < count; ++index) {
        auto category = std::make_shared<Categories>();
        category->setName(QStringLiteral("C%1").arg(index));
        category->setFlowType(Categories::kExpense);
        level.append(category);
    }
    GridOnStack picker;
    // Replaces the stored categories, so the count is exact whatever the profile holds. It is set
    // before show() because loading asks for it, and it ignores its argument, giving the same
    // level for either flow type.
    picker.grid->setTopLevelSource([level](qint32) { return level; });
    QVERIFY(picker.show());

    QCOMPARE(picker.grid->tiles().size(), count);
    QCOMPARE(picker.grid->contentSize(), QSize(320, height));
}

void ReportCategoryFilterTest::shortTapTicksALeafAndOpensAParent()
{
    Fixture f;
    Family family;
    QVERIFY(family.isValid());
    QVERIFY(storedCategory(QStringLiteral("Quilts"), Categories::kExpense));
    GridOnStack picker;
    QVERIFY(picker.show());

    SelectCategoryListItemView* bakery = tileNamed(*picker.grid, QStringLiteral("Quilts"));
    QVERIFY(tap(bakery));
    QVERIFY(bakery->isSelected());
    test::saveScreenshot(picker.stack.get(), QStringLiteral("report-category-filter"));
    QCOMPARE(namesOf(f.settings()->reportsCategory()), QStringList{"Quilts"});
    QCOMPARE(picker.opener->size(), 1);

    // A parent tile opens its own level instead of being ticked, so the stored selection must
    // still hold the leaf alone.
    QVERIFY(tap(tileNamed(*picker.grid, QStringLiteral("Kayak"))));
    Grid* level = picker.top();
    QVERIFY(level && level != picker.grid);
    QCOMPARE(level->category(), family.parent);
    QCOMPARE(namesOf(f.settings()->reportsCategory()), QStringList{"Quilts"});
}

// A parent stays ticked only while all its subcategories are. From Kayak, Paddles and Straps,
// unticking Paddles removes Kayak as well and leaves Straps.
void ReportCategoryFilterTest::untickingOneSubcategoryTakesTheParentOut()
{
    Fixture f;
    Family family;
    QVERIFY(family.isValid());
    GridOnStack picker(family.all());
    QVERIFY(picker.show());
    picker.grid->openCategory(family.parent);
    Grid* level = picker.top();
    QVERIFY(level && waitForTiles(*level));
    QVERIFY(tileNamed(*level, QStringLiteral("Paddles"))->isSelected());

    QVERIFY(tap(tileNamed(*level, QStringLiteral("Paddles"))));

    QCOMPARE(namesOf(f.settings()->reportsCategory()), QStringList{"Straps"});
    // The level that opened it heard, and passed it on to the filter.
    QCOMPARE(namesOf(picker.grid->selectArray()), QStringList{"Straps"});
    // Two entries left the selection, yet the opener is told once.
    QCOMPARE(picker.opener->size(), 1);
    level->backButtonClick();
    QCoreApplication::processEvents();
    QVERIFY(!tileNamed(*picker.grid, QStringLiteral("Kayak"))->isSelected());
}

// The reverse rule: starting from Paddles alone, ticking Straps completes the family, so Kayak is
// added without being touched.
void ReportCategoryFilterTest::tickingTheLastSubcategoryTicksTheParent()
{
    Fixture f;
    Family family;
    QVERIFY(family.isValid());
    GridOnStack picker({family.fuel});
    QVERIFY(picker.show());
    picker.grid->openCategory(family.parent);
    Grid* level = picker.top();
    QVERIFY(level && waitForTiles(*level));

    QVERIFY(tap(tileNamed(*level, QStringLiteral("Straps"))));

    QCOMPARE(namesOf(f.settings()->reportsCategory()), (QStringList{"Kayak", "Paddles", "Straps"}));
}

void ReportCategoryFilterTest::menuUntickOfAParentUnticksEverythingBelowInOneChange()
{
    Fixture f;
    Family family;
    QVERIFY(family.isValid());
    QVERIFY(storedCategory(QStringLiteral("Quilts"), Categories::kExpense));
    const auto bakery = std::make_shared<Categories>();
    GridOnStack picker(family.all());
    QVERIFY(picker.show());
    int notices = 0;
    QObject observer;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kUpdateSettings, &observer, [&notices](const Notification&) { ++notices; });
    // Pushes out whatever the setup left pending, so that the one write expected below can only
    // come from the menu.
    QVERIFY(f.settings()->flush());
    const int writes = f.settings()->fileWrites();

    SelectCategoryListItemView* car = tileNamed(*picker.grid, QStringLiteral("Kayak"));
    chooseSelectItemOfMenu(*picker.grid, car);

    QVERIFY(!car->isSelected());
    const auto stored = f.settings()->reportsCategory();
    // Unticking everything stores an empty list, which is not the same as no list; namesOf() would
    // hide the difference.
    QVERIFY(stored.has_value());
    QVERIFY(stored->isEmpty());
    QCOMPARE(picker.opener->size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(notices, 1);
    // The file is written some time after the settings change, so the count is polled. The long
    // timeout only matters on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(f.settings()->fileWrites(), writes + 1, 60000);

    // Ticking it the same way ticks its subcategories too.
    chooseSelectItemOfMenu(*picker.grid, car);
    QCOMPARE(namesOf(f.settings()->reportsCategory()), (QStringList{"Kayak", "Paddles", "Straps"}));
}

void ReportCategoryFilterTest::subScreenOfAnExportStoresOnlyTheExportCategories()
{
    Fixture f;
    Family family;
    QVERIFY(family.isValid());
    // Gives the report selection a value that would visibly change if the export grid wrote to the
    // wrong list.
    f.settings()->setReportsCategory({family.tyres});
    GridOnStack picker({}, true);
    QVERIFY(picker.show());
    picker.grid->openCategory(family.parent);
    Grid* level = picker.top();
    QVERIFY(level && waitForTiles(*level));
    // The pushed level has to take over the export flag from the grid that opened it, as it stores
    // its ticks itself.
    QVERIFY(level->forExport());

    QVERIFY(tap(tileNamed(*level, QStringLiteral("Paddles"))));

    QCOMPARE(namesOf(f.settings()->exportCategory()), QStringList{"Paddles"});
    QCOMPARE(namesOf(f.settings()->reportsCategory()), QStringList{"Straps"});
}

void ReportCategoryFilterTest::tipInTheFilterPopoverLiesOverTheGrid()
{
    Fixture f;
    // The tip is due only while this flag is set, and showing it clears the flag, as checked
    // further down.
    f.settings()->setShowCategoryListHint(true);
    QWidget window;
    window.resize(1024, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* grid = new Grid(nullptr, 0);
    // Declared after the window it is shown over, so it is destroyed before it.
    UIPopover popover(new NavigationController(grid), &window);
    grid->setPopoverController(&popover);
    popover.presentFromRect(QRect(400, 300, 40, 40), &window);

    QTRY_VERIFY_WITH_TIMEOUT(grid->findChild<UIHelpView*>() != nullptr, 60000);
    QCOMPARE(grid->findChild<UIHelpView*>()->text(), Strings::text("CategoryListTip"));
    QVERIFY(popover.isPopoverVisible());
    QVERIFY(!f.settings()->showCategoryListHint());
    // The tip must be a view inside the grid, so no alert window may be showing; widgets of other
    // kinds pass the check.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(qobject_cast<UICustomAlertView*>(widget) == nullptr || !widget->isVisible());
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(ReportCategoryFilterTest)
#include "tst_reportcategoryfilter.moc"
