/*
 * Shows one level of categories for browsing or for choosing one. Loading takes the lists on the
 * main thread, reads subcategories on the indicator's queue, then returns to the main thread to
 * filter and build the tiles. A tap or menu choice reports the category to the opener, pushes a
 * grid of its subcategories, or pushes the editor. A choice in a pushed grid is passed up by the
 * grid below it. A null m_category means the top level, and many of the decisions here turn on
 * that.
 */
#include "ui/accounts/CategoryListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

namespace {

constexpr double kCategoryPickerSwitchWidth = 150;

} // namespace

CategoryListViewController::CategoryListViewController(std::shared_ptr<Categories> parentLevel,
                                                       qint32 flowType, QWidget* parent)
    : CategoryGridViewController(std::move(parentLevel), flowType, kCategoryPickerSwitchWidth,
                                 parent)
{}

CategoryListViewController::~CategoryListViewController() = default;

void CategoryListViewController::setFlowType(qint32 flowType)
{
    // Only the value changes here; tiles already shown stay until the next load.
    m_flowType = flowType;
}

void CategoryListViewController::setCategory(std::shared_ptr<Categories> category)
{
    m_category = std::move(category);
}

bool CategoryListViewController::canOpenCategory() const
{
    return m_canOpenCategory;
}

void CategoryListViewController::setCanOpenCategory(bool canOpenCategory)
{
    // This flag both offers the menu's open item and decides whether a tap may go down a level.
    m_canOpenCategory = canOpenCategory;
}

std::shared_ptr<Categories> CategoryListViewController::dontShowCategory() const
{
    return m_dontShowCategory;
}

void CategoryListViewController::setDontShowCategory(std::shared_ptr<Categories> dontShowCategory)
{
    m_dontShowCategory = std::move(dontShowCategory);
}

bool CategoryListViewController::canSelectParentCategory() const
{
    return m_canSelectParentCategory;
}

void CategoryListViewController::setCanSelectParentCategory(bool canSelectParentCategory)
{
    m_canSelectParentCategory = canSelectParentCategory;
}

bool CategoryListViewController::withBack() const
{
    return m_withBack;
}

void CategoryListViewController::setWithBack(bool withBack)
{
    // Read when the bar buttons are made and again in pick(), where it decides how far the stack
    // is popped.
    m_withBack = withBack;
}

QList<CategoryListItemView*> CategoryListViewController::tiles() const
{
    return tileViews();
}

void CategoryListViewController::addBarButtons(UIBaseNavigationItem* bar)
{
    if (m_withBack) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(back, &QAbstractButton::clicked, this, [this] { backButtonClick(); });
        bar->setLeftView(back);
    }
    UIThemeButton* add = UIConfiguration::addButtonItem();
    connect(add, &QAbstractButton::clicked, this, [this] { addButtonClick(); });
    bar->setRightView(add);
}

bool CategoryListViewController::offersOpen() const
{
    return m_canOpenCategory;
}

CategoryListViewController::CategoryList CategoryListViewController::currentLevel() const
{
    // A parent category wins over the injected source, which therefore serves the top level only.
    if (m_category)
        return m_category->categoryArray();
    if (m_topLevelSource)
        return m_topLevelSource(m_flowType);
    if (!m_logic)
        return {};
    // The live list first: reading it is what loads the deleted one.
    if (m_flowType == Categories::kIncome) {
        // The live list is read in its own statement because C++ does not fix which operand of +
        // is evaluated first.
        const CategoryList live = m_logic->arrayIncomeCategory();
        return live + m_logic->arrayIsDeletedIncomeCategory();
    }
    // Any flow other than income, including 0, reads the expense lists.
    const CategoryList live = m_logic->arrayOutcomeCategory();
    return live + m_logic->arrayIsDeletedOutcomeCategory();
}

void CategoryListViewController::loadItemsTarget()
{
    LoadIndicatorView* indicator = loadIndicatorView();
    // Before the view has loaded there is nowhere to put tiles and no queue to use, so the request
    // is dropped.
    if (!contentView() || !indicator)
        return;
    indicator->showLoadIndicator();
    // The lists belong to the main thread; the queue gets a copy.
    const CategoryList level = currentLevel();
    // Copied now, so the queue does not have to read m_category while the main thread may change
    // it.
    const bool topLevel = !m_category;
    indicator->q_loadData().async([level, topLevel, provider = OpenProfile::dataProvider(),
                                   self = QPointer<CategoryListViewController>(this)] {
        // Taps and the menu ask each top-level category for its subcategories; reading
        // them here keeps that query off the main thread. Each category guards its own list.
        if (topLevel && provider) {
            for (const std::shared_ptr<Categories>& category : level) {
                // The result is thrown away; the call is made for the loading it causes. Null
                // entries are skipped.
                if (category)
                    (void)category->categoryArray();
            }
        }
        onMain([self, level] {
            // The grid may have been destroyed while the queue worked, so the guarded pointer is
            // tested here, on the main thread where widgets live and die.
            if (self)
                self->showTiles(level);
        });
    });
}

void CategoryListViewController::loadItems()
{
    // Builds the tiles before returning, without the indicator or the early reading of
    // subcategories, so that reading may happen later on the main thread.
    showTiles(currentLevel());
}

bool CategoryListViewController::showsTile(const Categories& category, bool showDeleted) const
{
    const qint32 flow = category.flowType();
    // A flow of 0 on either side matches everything: an income grid shows income categories and
    // those with flow 0, and hides those of any other flow.
    if (m_flowType != 0 && flow != 0 && flow != m_flowType)
        return false;
    // Compared by key, so a different object for the same record is hidden too.
    if (m_dontShowCategory && m_dontShowCategory->primaryKey() == category.primaryKey())
        return false;
    return !category.isDeleted() || showDeleted;
}

void CategoryListViewController::showTiles(const CategoryList& categories)
{
    // Asked once per build, so one answer holds for all the tiles.
    const bool showDeleted = showDeletedRecords();
    buildTiles(
        categories,
        [this, showDeleted](const Categories& category) {
            return showsTile(category, showDeleted);
        },
        [](const QRectF& frame, const std::shared_ptr<Categories>& category, QWidget* content) {
            return new CategoryListItemView(frame, category, content);
        });
}

// Accepts every press and only adjusts the select item. A category with visible subcategories can
// be selected only if m_canSelectParentCategory is set; one without them needs just an opener.
bool CategoryListViewController::prepareMenu(CategoryListItemView* tile)
{
    // Without an opener nothing could receive a selection.
    menu()->setItemEnabled(
        CategoryMenuView::kSelectItem,
        hasDelegate() && (m_canSelectParentCategory || !hasVisibleSubcategories(*tile->item())));
    return true;
}

void CategoryListViewController::tileTapped(CategoryListItemView* tile)
{
    if (const std::shared_ptr<Categories> category = tile->item())
        tap(category);
}

void CategoryListViewController::tileMenuClosed(CategoryListItemView* tile)
{
    // This copy keeps the category alive even if the tiles are replaced while the choice is being
    // handled.
    const std::shared_ptr<Categories> category = tile->item();
    if (!category)
        return;
    if (menuItemChosen(CategoryMenuView::kSelectItem)) {
        const QPointer<CategoryListViewController> self(this);
        emit itemSelected(this, keyedobject::toVariant(category));
        // A receiver of the signal may have deleted this grid, so no member may be touched before
        // this test.
        if (!self)
            return;
        // Only the top level takes itself off the stack; a subcategory level just reports the
        // choice.
        if (!m_category) {
            if (NavigationController* stack = navigationController())
                stack->popViewController(true);
        }
        return;
    }
    if (menuItemChosen(CategoryMenuView::kOpenItem)) {
        openCategory(category);
        return;
    }
    if (menuItemChosen(CategoryMenuView::kEditItem))
        editCategory(category);
}

void CategoryListViewController::tap(const std::shared_ptr<Categories>& category)
{
    const bool topLevel = !m_category;
    if (!hasDelegate()) {
        // Browsing without an opener: top-level categories open, subcategories only show.
        if (topLevel)
            openCategory(category);
        return;
    }
    if (m_canOpenCategory) {
        // With an opener and opening allowed, a top-level category with visible subcategories
        // leads down a level. One without them, or any subcategory, is picked at once.
        if (topLevel && hasVisibleSubcategories(*category)) {
            openCategory(category);
            return;
        }
        pick(category);
        return;
    }
    const QPointer<CategoryListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(category));
    // Where opening is not allowed, a tap always selects, and only a top-level grid then closes
    // itself.
    if (!self || !topLevel)
        return;
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void CategoryListViewController::pick(const std::shared_ptr<Categories>& category)
{
    // The opener may close the whole stack as it takes the choice.
    const QPointer<CategoryListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(category));
    if (!self)
        return;
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    // With root, top grid and subcategory grid on the stack, popping to the root removes both
    // grids; a single pop would leave the top grid showing.
    if (m_withBack)
        stack->popToRootViewController(true);
    else
        stack->popViewController(true);
}

void CategoryListViewController::openCategory(const std::shared_ptr<Categories>& category)
{
    NavigationController* stack = navigationController();
    // Tested before the new grid is made, because that grid has no parent and nothing would own it
    // if it could not be pushed.
    if (!category || !stack) {
        logMessage(QStringLiteral("openCategory: the grid is not in a navigation stack"));
        return;
    }
    // Only the parent category and the flow are handed on; the other settings start from their
    // defaults.
    auto* level = new CategoryListViewController(category, m_flowType);
    if (hasDelegate()) {
        connect(level, &UIBaseViewController::itemSelected, this,
                &CategoryListViewController::baseViewControllerItemSelected);
    }
    // Set before the push, so the flag already holds whenever the bar is built.
    level->setWithBack(true);
    stack->pushViewController(level, true);
}

void CategoryListViewController::addButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* editor = new CategoryViewController(nullptr);
    if (m_category) {
        // A new subcategory takes its parent's flow rather than this grid's m_flowType. Flow and
        // parent are filled in before the push, so the editor opens with them.
        editor->item()->setFlowType(m_category->flowType());
        editor->setParentCategory(m_category);
    } else {
        editor->item()->setFlowType(m_flowType);
    }
    stack->pushViewController(editor, true);
}

void CategoryListViewController::backButtonClick()
{
    // Inside a stack, going back removes just the top screen; elsewhere the base class handles it.
    if (NavigationController* stack = navigationController()) {
        stack->popViewController(true);
        return;
    }
    UIBaseViewController::backButtonClick();
}

void CategoryListViewController::baseViewControllerItemSelected(UIBaseViewController* /*sender*/,
                                                                const QVariant& item)
{
    // Sent again with this grid as the sender, so the opener hears from the grid it connected to.
    // Deeper levels pass a choice up one grid at a time.
    emit itemSelected(this, item);
}

} // namespace dorvask
