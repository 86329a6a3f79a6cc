/*
 * Runs a grid of category tiles whose ticks mirror one list, m_selectArray. Loading copies the
 * level's categories on the indicator's queue, then builds the tiles on the main thread. A tap or
 * a menu choice edits the list, stores it in the settings, sets the tiles' marks again from it and
 * emits the whole list, in that order. A subcategory level is another instance of the same class:
 * it starts with a copy of the list and sends each change back through itemSelected, where the
 * opening level replaces its own list and passes the item on.
 */
#include "ui/reports/SelectCategoryListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportFilterLists.h"
#include "ui/reports/SelectCategoryListItemView.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kSelectCategorySwitchWidth = 130;
// The tree has two levels; this only stops a damaged parent chain from looping.
constexpr int kSelectCategoryMaxDepth = 8;

} // namespace

SelectCategoryListViewController::SelectCategoryListViewController(
    std::shared_ptr<Categories> parentLevel, qint32 flowType, const CategoryList& selectArray,
    QWidget* parent)
    : CategoryGridViewController(std::move(parentLevel), flowType, kSelectCategorySwitchWidth,
                                 parent)
{
    // Null entries are left out from the start; the order of the rest is kept.
    for (const std::shared_ptr<Categories>& category : selectArray) {
        if (category)
            m_selectArray.append(category);
    }
}

SelectCategoryListViewController::~SelectCategoryListViewController() = default;

SelectCategoryListViewController::CategoryList SelectCategoryListViewController::selectArray() const
{
    return m_selectArray;
}

bool SelectCategoryListViewController::forExport() const
{
    return m_forExport;
}

void SelectCategoryListViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
}

QList<SelectCategoryListItemView*> SelectCategoryListViewController::tiles() const
{
    QList<SelectCategoryListItemView*> shown;
    for (CategoryListItemView* tile : tileViews()) {
        if (auto* selectTile = qobject_cast<SelectCategoryListItemView*>(tile))
            shown.append(selectTile);
    }
    return shown;
}

void SelectCategoryListViewController::addBarButtons(UIBaseNavigationItem* bar)
{
    UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
    back->setObjectName(QStringLiteral("backButton"));
    // The qualified name calls this class's version directly, so an override in a subclass would
    // not be reached from this button.
    connect(back, &QAbstractButton::clicked, this,
            [this] { SelectCategoryListViewController::backButtonClick(); });
    bar->setLeftView(back);
}

bool SelectCategoryListViewController::offersOpen() const
{
    return true;
}

void SelectCategoryListViewController::viewWillAppear()
{
    CategoryGridViewController::viewWillAppear();
    // A subcategory level may have changed the selection.
    refreshMarks();
}

void SelectCategoryListViewController::loadItemsTarget()
{
    // Without a content view or an indicator there is nowhere to put tiles and no queue to load
    // on, so nothing is started.
    LoadIndicatorView* indicator = loadIndicatorView();
    if (!contentView() || !indicator)
        return;
    indicator->showLoadIndicator();
    // The worker gets copies of the members it needs and never reads through self, which is only
    // tested back on the main thread. The lambda is mutable because captures would otherwise be
    // const, and moving logic out would quietly copy it and leave a hold on the worker.
    indicator->q_loadData().async([self = QPointer<SelectCategoryListViewController>(this),
                                   parent = m_category, flowType = m_flowType,
                                   source = m_topLevelSource, logic = m_logic]() mutable {
        // Only copies are read here: the logic hands its lists out under its lock and each
        // category guards its own list of subcategories.
        CategoryList level;
        // The first source present wins: the parent's own list, then the given source, then the
        // logic. With none of them the level stays empty and the grid is built from an empty list.
        // In the last case, any flow other than income reads the expense list.
        if (parent)
            level = parent->categoryArray();
        else if (source)
            level = source(flowType);
        else if (logic)
            level = flowType == Categories::kIncome ? logic->arrayAllIncomeCategory()
                                                    : logic->arrayAllOutcomeCategory();
        // Taps and the menu ask each top-level category for its subcategories; reading
        // them here keeps that query off the main thread.
        if (!parent) {
            for (const std::shared_ptr<Categories>& category : std::as_const(level)) {
                if (category)
                    (void)category->categoryArray();
            }
        }
        // The logic goes along, so that the last hold on the profile is let go on the main
        // thread.
        onMain([self, level = std::move(level), logic = std::move(logic)] {
            // The controller may have been destroyed while the list was loading; its result is
            // then dropped.
            if (self)
                self->showTiles(level);
        });
    });
}

bool SelectCategoryListViewController::showsTile(const Categories& category) const
{
    // Deleted categories stay on offer, drawn faded: reports reach back to the transactions
    // they still carry.
    const qint32 flow = category.flowType();
    // Zero on either side matches everything: a level without a flow shows all categories, and a
    // category without a flow shows on every level. Otherwise the two must be equal.
    return m_flowType == 0 || flow == 0 || flow == m_flowType;
}

void SelectCategoryListViewController::showTiles(const CategoryList& categories)
{
    buildTiles(
        categories, [this](const Categories& category) { return showsTile(category); },
        [this](const QRectF& frame, const std::shared_ptr<Categories>& category, QWidget* content) {
            auto* tile = new SelectCategoryListItemView(frame, category, content);
            // A new tile takes its mark from the list, so rebuilding the grid loses no ticks.
            tile->setIsSelected(checkSelect(category));
            return tile;
        });
}

void SelectCategoryListViewController::refreshMarks()
{
    // The list is the authority and the tiles follow it. One change can alter several marks, as
    // when unticking a category also clears its subcategories, so every tile is compared again.
    for (SelectCategoryListItemView* tile : tiles())
        tile->setIsSelected(checkSelect(tile->item()));
}

// ---- Selection ---------------------------------------------------------------------------

bool SelectCategoryListViewController::checkSelect(
    const std::shared_ptr<Categories>& category) const
{
    if (!category)
        return false;
    // Categories are matched by primary key, not by pointer, so a separately loaded object for the
    // same category still counts as ticked.
    const QString key = category->primaryKey();
    return std::any_of(m_selectArray.cbegin(), m_selectArray.cend(),
                       [&key](const std::shared_ptr<Categories>& selected) {
                           return selected && selected->primaryKey() == key;
                       });
}

// Appends the category unless it is there already, then works upwards. With subcategories A and B
// under P and A ticked, ticking B gives A, B, and then P is added by the recursive call. The climb
// ends at a category without a parent, at a parent already ticked, or where a sibling is still
// unticked.
void SelectCategoryListViewController::addToSelection(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return;
    if (!checkSelect(category))
        m_selectArray.append(category);
    const std::shared_ptr<Categories> parent = category->parentCategory();
    if (!parent || checkSelect(parent))
        return;
    // Every live subcategory ticked stands for the parent ticked.
    const CategoryList children = parent->categoryArrayWithOutDeleteCategory();
    // The test for an empty list matters because all_of is true for no elements: a parent with no
    // live subcategories would otherwise be ticked. A null child does not block the parent.
    const bool all =
        !children.isEmpty() && std::all_of(children.cbegin(), children.cend(),
                                           [this](const std::shared_ptr<Categories>& child) {
                                               return !child || checkSelect(child);
                                           });
    if (all)
        addToSelection(parent);
}

// Takes out the category, its direct parent and everything below it. From A, B, P, unticking B
// leaves A: the parent no longer stands for a full set, but the sibling keeps its tick. Callers
// start at depth 0, and each step down adds one.
void SelectCategoryListViewController::removeFromSelection(
    const std::shared_ptr<Categories>& category, int depth)
{
    if (!category || depth > kSelectCategoryMaxDepth)
        return;
    const QString key = category->primaryKey();
    // This pass also drops null entries, which is why the next one can read each entry's key
    // without a check.
    m_selectArray.removeIf([&key](const std::shared_ptr<Categories>& selected) {
        return !selected || selected->primaryKey() == key;
    });
    if (const std::shared_ptr<Categories> parent = category->parentCategory()) {
        const QString parentKey = parent->primaryKey();
        m_selectArray.removeIf([&parentKey](const std::shared_ptr<Categories>& selected) {
            return selected->primaryKey() == parentKey;
        });
    }
    // The walk uses the full list of subcategories, not the one without deleted categories that
    // addToSelection consults, so a ticked deleted subcategory is cleared too.
    for (const std::shared_ptr<Categories>& child : category->categoryArray())
        removeFromSelection(child, depth + 1);
}

void SelectCategoryListViewController::storeSelection()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // Without a settings handler the selection lives on in memory only; callers still refresh the
    // marks and report it.
    if (!settings)
        return;
    // Reports and exports keep separate selections, so the flag must be set before the first tick.
    if (m_forExport)
        settings->setExportCategory(m_selectArray);
    else
        settings->setReportsCategory(m_selectArray);
}

void SelectCategoryListViewController::reportSelection()
{
    emit itemSelected(this, reportfilter::toVariant(reportfilter::objectsOf(m_selectArray)));
}

void SelectCategoryListViewController::addCategoryInSettings(
    const std::shared_ptr<Categories>& category)
{
    {
        const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler();
        // The hold must cover both the edit and the store. It is declared after the shared pointer
        // and so ends before the handler can be released, and the inner block ends it before the
        // marks are refreshed and the opener is told.
        const BaseSettingsHandler::WriteHold hold(settings.get());
        addToSelection(category);
        storeSelection();
    }
    refreshMarks();
    reportSelection();
}

void SelectCategoryListViewController::removeCategoryInSettings(
    const std::shared_ptr<Categories>& category)
{
    {
        const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler();
        // Same order as when adding: edit and store under the hold, then refresh and report once
        // it has ended.
        const BaseSettingsHandler::WriteHold hold(settings.get());
        removeFromSelection(category, 0);
        storeSelection();
    }
    refreshMarks();
    reportSelection();
}

// ---- Touches -----------------------------------------------------------------------------

bool SelectCategoryListViewController::prepareMenu(CategoryListItemView* tile)
{
    auto* selectTile = qobject_cast<SelectCategoryListItemView*>(tile);
    if (!selectTile)
        return false;
    // Ticking from the menu is only enabled while somebody is listening for the result; a plain
    // tap does not check this.
    menu()->setItemEnabled(CategoryMenuView::kSelectItem, hasDelegate());
    menu()->setCanSelect(!selectTile->isSelected());
    return true;
}

void SelectCategoryListViewController::tileTapped(CategoryListItemView* tile)
{
    if (auto* selectTile = qobject_cast<SelectCategoryListItemView*>(tile))
        tap(selectTile);
}

void SelectCategoryListViewController::tap(SelectCategoryListItemView* tile)
{
    const std::shared_ptr<Categories> category = tile->item();
    if (!category)
        return;
    // Only the top level opens a category on tap. Inside a subcategory level m_category is set, so
    // a tap there always ticks or unticks.
    if (!m_category && hasVisibleSubcategories(*category)) {
        openCategory(category);
        return;
    }
    // The tile flips first, and its new state decides whether the category is added or removed.
    // refreshMarks then brings the tile back in line with the list.
    tile->selectCategory();
    if (tile->isSelected())
        addCategoryInSettings(category);
    else
        removeCategoryInSettings(category);
}

void SelectCategoryListViewController::tileMenuClosed(CategoryListItemView* view)
{
    auto* tile = qobject_cast<SelectCategoryListItemView*>(view);
    const std::shared_ptr<Categories> category = tile ? tile->item() : nullptr;
    if (!category)
        return;
    if (menuItemChosen(CategoryMenuView::kSelectItem)) {
        tile->selectCategory();
        const bool select = tile->isSelected();
        {
            // The category and its subcategories are one change: one write, one notice.
            const std::shared_ptr<SettingsHandler> settings =
                BaseSettingsHandler::defaultBaseSettingHandler();
            const BaseSettingsHandler::WriteHold hold(settings.get());
            if (select) {
                // The category goes in before its subcategories, so each child finds its parent
                // ticked and stops there. For P with A and B the order becomes P, A, B; children
                // already ticked are not added twice.
                addToSelection(category);
                for (const std::shared_ptr<Categories>& child : category->categoryArray())
                    addToSelection(child);
            } else {
                removeFromSelection(category, 0);
            }
            storeSelection();
        }
        refreshMarks();
        reportSelection();
        return;
    }
    if (menuItemChosen(CategoryMenuView::kOpenItem)) {
        openCategory(category);
        return;
    }
    if (menuItemChosen(CategoryMenuView::kEditItem))
        editCategory(category);
}

void SelectCategoryListViewController::openCategory(const std::shared_ptr<Categories>& category)
{
    NavigationController* stack = navigationController();
    if (!category || !stack) {
        logMessage(QStringLiteral("openCategory: the grid is not in a navigation stack"));
        return;
    }
    // The new level gets its own copy of the selection. The export flag and the connection are set
    // before the push, so its first change is stored in the right setting and reaches this level.
    auto* level = new SelectCategoryListViewController(category, m_flowType, m_selectArray);
    level->setForExport(m_forExport);
    connect(level, &UIBaseViewController::itemSelected, this,
            &SelectCategoryListViewController::baseViewControllerItemSelected);
    stack->pushViewController(level, true);
}

void SelectCategoryListViewController::baseViewControllerItemSelected(
    UIBaseViewController* /*sender*/, const QVariant& item)
{
    // The incoming list replaces this one instead of being merged, because the sender started from
    // a copy of it; merging would bring back what was unticked there. Nothing is stored here,
    // since the sender stores each change before it reports it.
    m_selectArray = reportfilter::entitiesOf<Categories>(reportfilter::fromVariant(item));
    refreshMarks();
    emit itemSelected(this, item);
}

void SelectCategoryListViewController::backButtonClick()
{
    // A subcategory level hands over its selection once more before leaving. A receiver may
    // destroy this controller while handling the signal, so the pointer is checked before any
    // member is used again.
    if (m_category && hasDelegate()) {
        const QPointer<SelectCategoryListViewController> self(this);
        reportSelection();
        if (!self)
            return;
    }
    if (NavigationController* stack = navigationController()) {
        stack->popViewController(true);
        return;
    }
    // Outside a navigation stack there is nothing to pop, and the base class handles the button.
    UIBaseViewController::backButtonClick();
}

} // namespace dorvask
