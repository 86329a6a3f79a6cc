/*
 * Drives the category picker grid through real widgets and mouse events and checks its layout,
 * filtering, long-press menu, picking and first-use tip. Before a test or data row runs, init()
 * opens a fresh profile with the logics registered and the tip turned off, and storedCategory()
 * depends on that profile being open. Except in the popover and menu drawing tests, a Picker holds
 * the grid: the test sets it up first, then show() puts it on a navigation stack and waits until
 * the tiles are loaded. Levels come either from an in-memory list given to setTopLevelSource() or
 * from categories saved through CategoryLogic. Picks records what the grid reports, so a test can
 * compare names and senders after the gestures.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Categories.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/CategoryListItemView.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIPopover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using CategoryList = CategoryListViewController::CategoryList;

// Makes a category in memory without saving it, for levels handed straight to setTopLevelSource().
// Such a category is unknown to CategoryLogic, so a grid that reads its level from the profile
// won't list it. A flowType of 0 stands for both flows in these tests.
std::shared_ptr<Categories> looseCategory(const QString& name, qint32 flowType)
{
    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setFlowType(flowType);
    return category;
}

// Saved through the logic as the editor saves, so the grid finds it the way it finds the user's
// own.
std::shared_ptr<Categories> storedCategory(const QString& name, qint32 flowType,
                                           const std::shared_ptr<Categories>& parent = {})
{
    // The logic comes from the currently open profile, so this works only after init(). A missing
    // logic or any save result other than Saved gives null, which callers check with QVERIFY
    // before they use the category.
    auto* logic = OpenProfile::dataProvider()->logicFor<CategoryLogic, Categories>();
    auto category = looseCategory(name, flowType);
    if (parent)
        category->setParentCategory(parent);
    return logic && logic->saveCategory(category, CategoryEditorValues::of(*category), false) ==
                        CategoryLogic::SaveResult::Saved
               ? category
               : nullptr;
}

CategoryList numberedLevel(int count)
{
    CategoryList level;
    // Zero-padding to two digits makes the names C00, C01 and so on, so up to a hundred of them
    // have equal length and their text order is their number order. Tests rely on the first being
    // exactly "C00".
    for (int index = 0; index < count; ++index)
        level.append(looseCategory(QStringLiteral("C%1").arg(index, 2, 10, QLatin1Char('0')),
                                   Categories::kExpense));
    return level;
}

// Names in tile order, so comparing the list checks the filtering and the order of the level at
// once.
QStringList tileNames(const CategoryListViewController& grid)
{
    QStringList names;
    for (const CategoryListItemView* tile : grid.tiles())
        names.append(tile->item()->name());
    return names;
}

// Returns the first tile with that name, or null if the grid shows none. Null is a valid answer
// here: the deleted-category test uses it to prove that a tile is absent.
CategoryListItemView* tileNamed(const CategoryListViewController& grid, const QString& name)
{
    for (CategoryListItemView* tile : grid.tiles()) {
        if (tile->item()->name() == name)
            return tile;
    }
    return nullptr;
}

// Loading runs on a queue belonging to the load indicator, so tiles may be looked at only after
// that queue is idle. The view has to be loaded first, which show() does before calling this. A
// missing indicator or a failed wait gives false.
[[nodiscard]] bool waitForTiles(CategoryListViewController& grid)
{
    return grid.loadIndicatorView() && test::waitForIdle(grid.loadIndicatorView()->q_loadData());
}

// The tile keeps the mouse while the button is down, so the finger's moves go to it wherever
// they are.
void moveFinger(CategoryListItemView* tile, const QPointF& location)
{
    // Qt describes a drag as a move with no button changing and the left button held, hence
    // NoButton followed by LeftButton. The location is in the tile's own coordinates and may lie
    // outside the tile. sendEvent() delivers at once, so the menu's highlight can be checked on
    // the next line.
    QMouseEvent move(QEvent::MouseMove, location, tile->mapToGlobal(location), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
}

// Presses and releases at (40, 30), inside an 80 by 100 tile. Null gives false, so a tile that
// tileNamed() did not find fails the caller's QVERIFY instead of crashing the run.
[[nodiscard]] bool tapTile(CategoryListItemView* tile)
{
    if (!tile)
        return false;
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 30));
    return true;
}

// What the grid hands its opener.
struct Picks
{
    // Both lists grow together on every pick, so the same index in each belongs to the same pick.
    QList<UIBaseViewController*> senders;
    QStringList names;

    // The connection keeps the address of this object, so it must stay where it is, and alive, for
    // as long as the grid can report a pick. Call it before the first tap, since earlier picks are
    // not recorded.
    void listenTo(CategoryListViewController& grid)
    {
        QObject::connect(&grid, &UIBaseViewController::itemSelected, &grid,
                         [this](UIBaseViewController* sender, const QVariant& item) {
                             senders.append(sender);
                             // An item that is no category is still recorded, as an empty name. A
                             // wrong payload therefore shows up in the name comparison instead of
                             // passing as no pick at all.
                             const auto category = std::dynamic_pointer_cast<Categories>(
                                 keyedobject::fromVariant(item));
                             names.append(category ? category->name() : QString());
                         });
    }
};

// A grid of the root of a navigation stack, the way pickers are shown.
struct Picker
{
    // Made in the constructor but put on the stack only in show(), so that a test can set the
    // source, the hidden category or parent picking before the level loads.
    CategoryListViewController* grid;
    std::unique_ptr<NavigationController> stack;

    Picker(std::shared_ptr<Categories> parent, qint32 flowType)
        : grid(new CategoryListViewController(std::move(parent), flowType))
    {}

    // The window size fixes the numbers the tests expect: 320 wide gives four columns of 80, and
    // 480 high leaves 416 for the scroll view. The view is loaded explicitly before the wait,
    // because waitForTiles() needs the load indicator.
    [[nodiscard]] bool show()
    {
        stack = std::make_unique<NavigationController>(grid);
        stack->resize(320, 480);
        stack->show();
        grid->loadViewIfNeeded();
        return waitForTiles(*grid);
    }
};

} // namespace

class CategoryGridTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contentHeightFollowsTheRowOfTheNextFreePlace_data();
    void contentHeightFollowsTheRowOfTheNextFreePlace();
    void tileFilterKeepsBothFlowsAndHidesTheOtherFlow_data();
    void tileFilterKeepsBothFlowsAndHidesTheOtherFlow();
    void subcategoryOfBothFlowsShowsInItsParentsLevel();
    void dontShowCategoryHidesByPrimaryKey();
    void deletedCategoryShowsOnlyWithShowDeletedRecords_data();
    void deletedCategoryShowsOnlyWithShowDeletedRecords();

    void longPressNearTheCornerKeepsTheMenuInsideAndEditsTheCategory();
    void touchEndedOrTakenBeforeHalfASecondNeverShowsTheMenu_data();
    void touchEndedOrTakenBeforeHalfASecondNeverShowsTheMenu();
    void selectItemFollowsCanSelectParentCategory_data();
    void selectItemFollowsCanSelectParentCategory();
    void tapsInAPickerOpenOrPickAndReachTheRootOpener();
    void tipComesUpByItselfOncePerProfile();
    void tipInAPopoverLeavesThePickerUp();
    void menuItemIsDrawnByItsState();

private:
    // Replaced by init() for each test function and each data row, so stored categories and
    // settings don't carry over from one to the next.
    std::unique_ptr<test::LogicTestProfile> m_profile;
};

void CategoryGridTest::init()
{
    // The logics are registered by the callback given to the profile. Without them logicFor()
    // would have no CategoryLogic to offer and storedCategory() would return null.
    m_profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
    QVERIFY(m_profile->isValid());
    // The tip's alert would come up over every test; the one test about it turns it back on.
    m_profile->provider().settingsHandler()->setShowCategoryListHint(false);
}

void CategoryGridTest::cleanup()
{
    // Alerts are top-level windows outside any Picker, so they can outlive the test that raised
    // them and would be counted by a later one. topLevelWidgets() returns its own list, so
    // deleting widgets does not disturb the loop. The profile is closed after the alerts are gone.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<UICustomAlertView*>(widget))
            delete widget;
    }
    m_profile.reset();
}

// The height is that of the row holding the next free place, at 100 a row, but at least the 416 of
// the scroll view. With 15 tiles the next place is in row 15 / 4 = 3, giving 4 * 100 = 400, so 416
// stands. With 16 it is in row 4, giving 500, and with 20 in row 5, giving 600.
void CategoryGridTest::contentHeightFollowsTheRowOfTheNextFreePlace_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");

    QTest::newRow("none") << 0 << 416;
    QTest::newRow("15 stay within the scroll view") << 15 << 416;
    QTest::newRow("16 fill four rows and open a fifth") << 16 << 500;
    QTest::newRow("20") << 20 << 600;
}

void CategoryGridTest::contentHeightFollowsTheRowOfTheNextFreePlace()
{
    QFETCH(int, count);
    QFETCH(int, height);

    QThread* readOn = nullptr;
    Picker picker(nullptr, Categories::kExpense);
    // The source notes the thread it is called on. If the grid never asked it, readOn would stay
    // null and the last comparison would fail.
    picker.grid->setTopLevelSource([&](qint32) {
        readOn = QThread::currentThread();
        return numberedLevel(count);
    });
    QVERIFY(picker.show());

    QCOMPARE(picker.grid->contentSize(), QSize(320, height));
    QCOMPARE(picker.grid->tiles().size(), count);
    // Four to a row, left to right.
    if (count >= 16) {
        // Index 4 is column 0 of row 1, so its corner is (0, 100). Index 15 is column 3 of row 3,
        // so its corner is (240, 300).
        QCOMPARE(picker.grid->tiles().at(4)->frame(), QRectF(0, 100, 80, 100));
        QCOMPARE(picker.grid->tiles().at(15)->frame(), QRectF(240, 300, 80, 100));
    }
    // The level is read where the main thread's lists live, never on the loading queue.
    QCOMPARE(readOn, QApplication::instance()->thread());
}

void CategoryGridTest::tileFilterKeepsBothFlowsAndHidesTheOtherFlow_data()
{
    QTest::addColumn<int>("flowType");
    QTest::addColumn<QStringList>("shown");

    // The cast makes the streamed value an int, as the column was declared; QtTest checks that the
    // types match. The expected names are in source order, so filtering must not reorder the
    // tiles.
    QTest::newRow("income grid") << int(Categories::kIncome) << QStringList{"Both", "Salary"};
    QTest::newRow("expense grid") << int(Categories::kExpense) << QStringList{"Both", "Food"};
}

void CategoryGridTest::tileFilterKeepsBothFlowsAndHidesTheOtherFlow()
{
    QFETCH(int, flowType);
    QFETCH(QStringList, shown);

    // The logic lists only one flow at the top level; this one puts a category of both flows
    // into the top level of each.
    const CategoryList level{looseCategory(QStringLiteral("Both"), 0),
                             looseCategory(QStringLiteral("Salary"), Categories::kIncome),
                             looseCategory(QStringLiteral("Food"), Categories::kExpense)};
    Picker picker(nullptr, flowType);
    // The source ignores the flow it is asked for and returns all three categories, so whatever is
    // missing from the tiles was removed by the grid's own filter.
    picker.grid->setTopLevelSource([&](qint32) { return level; });
    QVERIFY(picker.show());

    QCOMPARE(tileNames(*picker.grid), shown);
}

void CategoryGridTest::subcategoryOfBothFlowsShowsInItsParentsLevel()
{
    const auto parent = storedCategory(QStringLiteral("Kayak"), Categories::kExpense);
    QVERIFY(parent);
    QVERIFY(storedCategory(QStringLiteral("Straps"), Categories::kExpense, parent));
    // The editor refuses subcategories of another flow, but stored rows (an older version's,
    // another device's) may hold them; the parent reads its list from the rows again.
    auto* logic = m_profile->provider().logicFor<CategoryLogic, Categories>();
    // addObject() writes the row without the editor's check that saveCategory() would apply.
    // Paddles has flow 0 and must show, while Refund has flow 1 and must be filtered out of the
    // expense level.
    for (const auto& [name, flow] : {std::pair{"Paddles", 0}, std::pair{"Refund", 1}}) {
        auto child = looseCategory(QString::fromLatin1(name), flow);
        child->setParentCategory(parent);
        QVERIFY(logic->addObject(child));
    }
    // Drops the subcategory list the parent may already hold. Otherwise it could still list just
    // Straps, and the two rows added above would go unnoticed.
    parent->setCategoryArray(std::nullopt);

    // Opened as from an income opener: the level takes its parent's flow.
    Picker picker(parent, Categories::kIncome);
    QVERIFY(picker.show());

    // The income flow given to the constructor gives way to the parent's expense flow. Paddles was
    // stored after Straps but is expected before it, so the tiles do not follow the order of
    // saving.
    QCOMPARE(picker.grid->flowType(), int(Categories::kExpense));
    QCOMPARE(tileNames(*picker.grid), (QStringList{"Paddles", "Straps"}));
    QCOMPARE(picker.grid->titleText(), QStringLiteral("Kayak"));
}

void CategoryGridTest::dontShowCategoryHidesByPrimaryKey()
{
    const CategoryList level{looseCategory(QStringLiteral("Kept"), Categories::kExpense),
                             looseCategory(QStringLiteral("Edited"), Categories::kExpense)};
    // Another object of the same key, as the editor may hold.
    auto edited = std::make_shared<Categories>();
    // Only the key is copied: the name stays unset and the pointer differs, so a comparison by
    // object or by name would leave "Edited" on show. The test also needs unsaved categories to
    // have distinct keys, or "Kept" would vanish too.
    edited->setPrimaryKey(level.at(1)->primaryKey());

    Picker picker(nullptr, Categories::kExpense);
    picker.grid->setTopLevelSource([&](qint32) { return level; });
    picker.grid->setDontShowCategory(edited);
    QVERIFY(picker.show());

    QCOMPARE(tileNames(*picker.grid), QStringList{"Kept"});
}

void CategoryGridTest::deletedCategoryShowsOnlyWithShowDeletedRecords_data()
{
    QTest::addColumn<bool>("showDeleted");

    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void CategoryGridTest::deletedCategoryShowsOnlyWithShowDeletedRecords()
{
    QFETCH(bool, showDeleted);

    // Set before the grid exists, so the level is read with the setting already in force.
    m_profile->provider().settingsHandler()->setShowDeletedRecords(showDeleted);
    const auto gone = storedCategory(QStringLiteral("Zither lessons"), Categories::kExpense);
    QVERIFY(gone);
    // The category is saved live first and then marked and written with editObject(), so the row
    // exists in the profile with its deleted flag set.
    gone->setIsDeleted(true);
    auto* logic = m_profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(logic->editObject(gone));

    Picker picker(nullptr, Categories::kExpense);
    QVERIFY(picker.show());

    CategoryListItemView* tile = tileNamed(*picker.grid, QStringLiteral("Zither lessons"));
    // One comparison covers both rows: with the setting off the tile must be missing, with it on
    // it must be there. The position is checked only in the second case, where the tile isn't
    // null.
    QCOMPARE(tile != nullptr, showDeleted);
    // Deleted ones come after the live ones.
    if (tile)
        QCOMPARE(picker.grid->tiles().last(), tile);
}

void CategoryGridTest::longPressNearTheCornerKeepsTheMenuInsideAndEditsTheCategory()
{
    const CategoryList level = numberedLevel(16);
    Picker picker(nullptr, Categories::kExpense);
    picker.grid->setTopLevelSource([&](qint32) { return level; });
    QVERIFY(picker.show());
    QCOMPARE(picker.grid->contentSize(), QSize(320, 500));
    CategoryListItemView* tile = picker.grid->tiles().last();
    CategoryMenuView* menu = picker.grid->menu();

    // The press is at (250, 310) in the content and the finger then moves far outside the tile
    // before the menu appears. The touch must still count as a long press, and the menu must be
    // placed by where the finger is now.
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    // The tile stands at (240, 300): this is (300, 480) in the content.
    moveFinger(tile, QPointF(60, 180));
    QTRY_COMPARE_WITH_TIMEOUT(menu->alpha(), 1.0, 60000);

    // The menu is 110 square. Its right edge is 210 + 110 = 320 and its bottom 390 + 110 = 500,
    // exactly the content size, so it is pushed against the corner without leaving the content.
    QCOMPARE(menu->frame(), QRectF(210, 390, 110, 110));
    test::saveScreenshot(picker.stack.get(), QStringLiteral("category-grid-menu"));
    test::saveScreenshot(menu, QStringLiteral("category-menu"));
    // The finger, 90 points into the menu each way, is over the edit item.
    QVERIFY(menu->itemHighlighted(CategoryMenuView::kEditItem));
    QVERIFY(!menu->itemHighlighted(CategoryMenuView::kOpenItem));

    // Lifting over the edit item chooses it. The menu fades away over time, so its hiding is
    // waited for; then the editor must be on top of the stack holding the very object of the
    // pressed tile, not a copy.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(60, 180));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isHidden(), 60000);
    auto* editor = qobject_cast<CategoryViewController*>(picker.stack->topViewController());
    QVERIFY(editor);
    QCOMPARE(editor->item(), level.last());
}

void CategoryGridTest::touchEndedOrTakenBeforeHalfASecondNeverShowsTheMenu_data()
{
    QTest::addColumn<bool>("scrolled");

    QTest::newRow("lifted") << false;
    QTest::newRow("taken by a scroll") << true;
}

void CategoryGridTest::touchEndedOrTakenBeforeHalfASecondNeverShowsTheMenu()
{
    QFETCH(bool, scrolled);

    // Twenty tiles make the content 600 high in a 416 scroll view. That leaves 184 to scroll, so
    // moving the bar to 50 really changes its value and takes the touch away.
    const CategoryList level = numberedLevel(20);
    Picker picker(nullptr, Categories::kExpense);
    picker.grid->setTopLevelSource([&](qint32) { return level; });
    Picks picks;
    picks.listenTo(*picker.grid);
    QVERIFY(picker.show());
    CategoryListItemView* tile = picker.grid->tiles().first();

    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(40, 30));
    QVERIFY(picker.grid->needToShowMenu());
    if (scrolled)
        picker.grid->scrollView()->verticalScrollBar()->setValue(50);
    else
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 30));
    // The pending menu and the highlight must be dropped at once, in the same call that ends the
    // touch, and not when the long-press time runs out.
    QVERIFY(!picker.grid->needToShowMenu());
    QVERIFY(!tile->isHighlighted());

    // Waits past the long-press time, so a timer left running would have shown the menu by now.
    QTest::qWait(CategoryListViewController::kLongPressMilliseconds + 200);
    QVERIFY(picker.grid->menu()->isHidden());
    // Lifting is a tap and picks; a taken touch picks nothing, not even once released.
    if (scrolled)
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 30));
    QCOMPARE(picks.names, scrolled ? QStringList() : QStringList{"C00"});
}

// Only a category with subcategories is affected by the setting. The leaf is the control case: it
// stays selectable while parents are not.
void CategoryGridTest::selectItemFollowsCanSelectParentCategory_data()
{
    QTest::addColumn<bool>("canSelectParent");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("parent, parents not chosen") << false << "Kayak" << false;
    QTest::newRow("leaf, parents not chosen") << false << "Quilts" << true;
    QTest::newRow("parent, parents chosen") << true << "Kayak" << true;
}

void CategoryGridTest::selectItemFollowsCanSelectParentCategory()
{
    QFETCH(bool, canSelectParent);
    QFETCH(QString, pressed);
    QFETCH(bool, enabled);

    const auto parent = storedCategory(QStringLiteral("Kayak"), Categories::kExpense);
    QVERIFY(parent);
    QVERIFY(storedCategory(QStringLiteral("Paddles"), Categories::kExpense, parent));
    QVERIFY(storedCategory(QStringLiteral("Quilts"), Categories::kExpense));

    Picker picker(nullptr, Categories::kExpense);
    picker.grid->setCanSelectParentCategory(canSelectParent);
    Picks picks;
    picks.listenTo(*picker.grid);
    QVERIFY(picker.show());
    CategoryListItemView* tile = tileNamed(*picker.grid, pressed);
    QVERIFY(tile);
    CategoryMenuView* menu = picker.grid->menu();

    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(40, 30));
    QTRY_COMPARE_WITH_TIMEOUT(menu->alpha(), 1.0, 60000);
    QCOMPARE(menu->itemEnabled(CategoryMenuView::kSelectItem), enabled);

    // Lifting over the select item chooses it only while it is enabled.
    const QPointF overSelect = menu->frame().topLeft() +
                               CategoryMenuView::itemRect(CategoryMenuView::kSelectItem).center() -
                               tile->frame().topLeft();
    moveFinger(tile, overSelect);
    // A disabled item still takes the highlight, so being highlighted is not enough for a choice;
    // the release has to look at the enabled state as well.
    QVERIFY(menu->itemHighlighted(CategoryMenuView::kSelectItem));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, overSelect.toPoint());

    QCOMPARE(picks.names, enabled ? QStringList{pressed} : QStringList());
    // Neither outcome may push a level or an editor: the disabled item does nothing, and the
    // enabled one only reports the pick.
    QCOMPARE(picker.stack->viewControllers().size(), 1);
}

void CategoryGridTest::tapsInAPickerOpenOrPickAndReachTheRootOpener()
{
    const auto parent = storedCategory(QStringLiteral("Kayak"), Categories::kExpense);
    QVERIFY(parent);
    QVERIFY(storedCategory(QStringLiteral("Paddles"), Categories::kExpense, parent));
    QVERIFY(storedCategory(QStringLiteral("Quilts"), Categories::kExpense));

    Picker picker(nullptr, Categories::kExpense);
    picker.grid->setCanSelectParentCategory(false);
    Picks picks;
    picks.listenTo(*picker.grid);
    QVERIFY(picker.show());

    // A category without subcategories is picked.
    test::saveScreenshot(picker.stack.get(), QStringLiteral("category-grid"));
    QVERIFY(tapTile(tileNamed(*picker.grid, QStringLiteral("Quilts"))));
    QCOMPARE(picks.names, QStringList{"Quilts"});
    QCOMPARE(picker.stack->viewControllers().size(), 1);

    // One with subcategories opens its level.
    QVERIFY(tapTile(tileNamed(*picker.grid, QStringLiteral("Kayak"))));
    QCOMPARE(picks.names.size(), 1);
    auto* level = qobject_cast<CategoryListViewController*>(picker.stack->topViewController());
    // If the tap had pushed nothing, the top controller would be the root grid and the cast would
    // still succeed, so the comparison with it is needed. The new level loads its own tiles, hence
    // the second wait below.
    QVERIFY(level && level != picker.grid);
    QCOMPARE(level->category(), parent);
    QVERIFY(level->withBack());
    QVERIFY(waitForTiles(*level));

    // A subcategory is picked, reaches the root's opener from the root, and the stack goes back
    // to the root.
    QVERIFY(tapTile(tileNamed(*level, QStringLiteral("Paddles"))));
    QCOMPARE(picks.names, (QStringList{"Quilts", "Paddles"}));
    // The test listens to the root grid alone, so the pick made in the pushed level has to be
    // passed up and sent again with the root as sender. The level has left the stack by now and is
    // not used any more.
    QCOMPARE(picks.senders.last(), picker.grid);
    QCOMPARE(picker.stack->viewControllers(), QList<UIBaseViewController*>{picker.grid});
}

void CategoryGridTest::tipComesUpByItselfOncePerProfile()
{
    m_profile->provider().settingsHandler()->setShowCategoryListHint(true);
    // Counts top-level alerts by the tip's text, so that another alert would not be mistaken for
    // it.
    const auto tipsShown = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* alert = qobject_cast<UICustomAlertView*>(widget);
            if (alert && alert->message() == Strings::text("CategoryListTip"))
                ++count;
        }
        return count;
    };

    Picker first(nullptr, Categories::kExpense);
    QVERIFY(first.show());
    QTRY_COMPARE_WITH_TIMEOUT(tipsShown(), 1, 60000);
    QVERIFY(!m_profile->provider().settingsHandler()->showCategoryListHint());

    Picker second(nullptr, Categories::kExpense);
    QVERIFY(second.show());
    // The first alert is still open, so a count of 1 after the full delay means the second grid
    // added none. The first grid cleared the setting in the profile, which is what holds the
    // second one back.
    QTest::qWait(CategoryListViewController::kHintDelayMilliseconds + 200);
    QCOMPARE(tipsShown(), 1);
}

void CategoryGridTest::tipInAPopoverLeavesThePickerUp()
{
    // A modal alert window would close the popup the picker lives in.
    m_profile->provider().settingsHandler()->setShowCategoryListHint(true);
    QWidget window;
    window.resize(1024, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Built by hand and not with Picker, because the popover shows the navigation stack. The grid
    // learns of its popover before it is presented, so it can choose the in-grid help view when
    // the tip falls due. The window is declared first and so outlives the popover.
    auto* grid = new CategoryListViewController(nullptr, Categories::kExpense);
    UIPopover popover(new NavigationController(grid), &window);
    grid->setPopoverController(&popover);
    popover.presentFromRect(QRect(400, 300, 40, 40), &window);

    QTRY_VERIFY_WITH_TIMEOUT(grid->findChild<UIHelpView*>() != nullptr, 60000);
    QCOMPARE(grid->findChild<UIHelpView*>()->text(), Strings::text("CategoryListTip"));
    QVERIFY(popover.isPopoverVisible());
    QVERIFY(!m_profile->provider().settingsHandler()->showCategoryListHint());
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(qobject_cast<UICustomAlertView*>(widget) == nullptr || !widget->isVisible());
}

void CategoryGridTest::menuItemIsDrawnByItsState()
{
    CategoryMenuView menu;
    menu.setAlpha(1);
    const QRectF item = CategoryMenuView::itemRect(CategoryMenuView::kOpenItem);
    // A point of the item's face, clear of its label.
    const QPoint face = QPointF(item.left() + 4, item.center().y()).toPoint();
    const auto faceColour = [&] {
        QImage image(menu.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The empty render flags leave out child widgets and the window background, so the sampled
        // colour is what the menu itself paints. The image is cleared first because a new QImage
        // holds undefined pixels.
        menu.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(face);
    };

    const QColor normal = faceColour();
    menu.setItemHighlighted(CategoryMenuView::kOpenItem, true);
    QVERIFY(menu.itemHighlighted(CategoryMenuView::kOpenItem));
    const QColor highlighted = faceColour();
    QVERIFY(highlighted != normal);
    // A disabled item is drawn disabled, highlighted or not.
    menu.setItemEnabled(CategoryMenuView::kOpenItem, false);
    const QColor disabled = faceColour();
    QVERIFY(disabled != normal && disabled != highlighted);
    // The highlight was still set when the item was disabled. Taking it away must leave the colour
    // alone, which shows that disabled wins over highlighted.
    menu.setItemHighlighted(CategoryMenuView::kOpenItem, false);
    QCOMPARE(faceColour(), disabled);
    // Numbers outside the items change nothing.
    menu.setItemHighlighted(7, true);
    QVERIFY(!menu.itemHighlighted(7));
}

// QtTest supplies main() here and runs the private slots as tests. The class is declared in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(CategoryGridTest)
#include "tst_categorygrid.moc"
