#pragma once

#include "ui/accounts/CategoryListItemView.h"
#include "ui/kit/UIBaseViewController.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class QScrollArea;

namespace dorvask {

class Categories;
class CategoryLogic;
class CategoryMenuView;
class LoadIndicatorView;
class UICustomSegmentedControl;
class UIHelpButton;

// One level of the category tree as a grid of icon tiles for one flow: the top level of income
// or expense, or the subcategories of one category. It is the category picker of the program:
// the opener connects to itemSelected and gets the chosen category (keyedobject::toVariant).
// A pick made in a subcategory level that this grid opened reaches this grid's opener too, with
// this grid as sender.
//
// A tap picks or opens; a press held for half a second brings up the menu (select, open, edit)
// under the finger, and lifting the finger over an item chooses it. The add button opens the
// category editor for a new category of this level.
//
// The grid reloads whenever the category logic tells it the categories changed. It reads the
// level's list on the main thread and hands only that copy to its loading queue, which reads
// each category's subcategories ahead of the first tap; the tiles are built on the main thread.
class CategoryListViewController : public UIBaseViewController, public CategoryListItemViewDelegate
{
    Q_OBJECT

public:
    using CategoryList = QList<std::shared_ptr<Categories>>;
    // The top level of a flow, live categories first. The default asks the open profile's
    // category logic; tests put in their own. Called on the main thread.
    using TopLevelSource = std::function<CategoryList(qint32 flowType)>;

    static constexpr int kColumns = 4;
    static constexpr double kContentWidth = 320;
    static constexpr double kScrollTop = 44;
    static constexpr double kScrollHeight = 416;
    static constexpr int kLongPressMilliseconds = 500;
    static constexpr int kHintDelayMilliseconds = 200;

    // parentLevel null shows the top level. flowType 1 income, 2 expense; 0 at the top level
    // shows the income/expense switch and starts with expense. In a subcategory level the flow
    // is the parent's.
    CategoryListViewController(std::shared_ptr<Categories> parentLevel, qint32 flowType,
                               QWidget* parent = nullptr);
    ~CategoryListViewController() override;

    // The tile of the index-th shown category.
    [[nodiscard]] static QRectF tileFrame(int index);
    // The content height for that many tiles: down to the end of the row of the next free
    // place, never less than the scroll view's height.
    [[nodiscard]] static double contentHeight(int tileCount, double scrollHeight = kScrollHeight);

    // 0 means no flow filter on the tiles.
    [[nodiscard]] qint32 flowType() const;
    void setFlowType(qint32 flowType);
    // The parent whose subcategories are shown; null at the top level.
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(std::shared_ptr<Categories> category);
    // A tap on a top-level category with subcategories opens it (true by default).
    [[nodiscard]] bool canOpenCategory() const;
    void setCanOpenCategory(bool canOpenCategory);
    // A category (by primary key) that never gets a tile; null by default.
    [[nodiscard]] std::shared_ptr<Categories> dontShowCategory() const;
    void setDontShowCategory(std::shared_ptr<Categories> dontShowCategory);
    // The menu's select item is offered also for a category with subcategories (true by
    // default).
    [[nodiscard]] bool canSelectParentCategory() const;
    void setCanSelectParentCategory(bool canSelectParentCategory);
    // Shows a back button; a pick by tap returns to the root of the navigation stack (false by
    // default).
    [[nodiscard]] bool withBack() const;
    void setWithBack(bool withBack);

    // A null source goes back to the category logic.
    void setTopLevelSource(TopLevelSource source);

    // Null before the view loads.
    [[nodiscard]] QScrollArea* scrollView() const;
    [[nodiscard]] QWidget* contentView() const;
    [[nodiscard]] QSize contentSize() const;
    [[nodiscard]] CategoryMenuView* menu() const;
    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    [[nodiscard]] UIHelpButton* hintButton() const;
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const;
    // The tiles shown, in grid order.
    [[nodiscard]] QList<CategoryListItemView*> tiles() const;
    // True while a press waits for its half second.
    [[nodiscard]] bool needToShowMenu() const;

    // Shows the load indicator and reloads through the loading queue.
    void loadItemsTarget();
    // Reloads at once, on the main thread.
    void loadItems();
    // Pushes the grid of that category's subcategories.
    void openCategory(const std::shared_ptr<Categories>& category);
    void addButtonClick();
    void backButtonClick() override;
    void segmentedControlValueChanged();
    // Turns the automatic tip off for the profile and shows it.
    void showHint();
    // The half second is over: the menu comes up under the finger, if the finger is still down.
    void showMenu();

    // What a subcategory level picked goes on to this grid's opener.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

    void categoryListItemViewTouchBegan(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchMoved(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchEnded(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchCancelled(CategoryListItemView* view,
                                            const QPointF& location) override;

    void viewWillAppear() override;

protected:
    void loadView() override;

private:
    [[nodiscard]] bool hasDelegate() const;
    // The level's categories, copied on the main thread.
    [[nodiscard]] CategoryList currentLevel() const;
    void buildTiles(const CategoryList& categories);
    [[nodiscard]] bool showsTile(const Categories& category, bool showDeleted) const;
    // Whether opening the category would show anything: a subcategory that is live, or deleted
    // while deleted records are shown.
    [[nodiscard]] bool hasVisibleSubcategories(const Categories& category) const;
    [[nodiscard]] static bool showDeletedRecords();
    // Where the location on the tile lies in the grid's content.
    [[nodiscard]] QPointF contentLocation(CategoryListItemView* view,
                                          const QPointF& location) const;
    void tap(const std::shared_ptr<Categories>& category);
    void pick(const std::shared_ptr<Categories>& category);
    void menuChoice(const std::shared_ptr<Categories>& category);
    void editCategory(const std::shared_ptr<Categories>& category);
    void resetTouch();
    void attachLogic();

    qint32 m_flowType = 0;
    std::shared_ptr<Categories> m_category;
    bool m_canOpenCategory = true;
    std::shared_ptr<Categories> m_dontShowCategory;
    bool m_canSelectParentCategory = true;
    bool m_withBack = false;
    TopLevelSource m_topLevelSource;
    // Aliases the open profile's provider, which owns the logic.
    std::shared_ptr<CategoryLogic> m_logic;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_content;
    QPointer<CategoryMenuView> m_menu;
    QPointer<UICustomSegmentedControl> m_segmentedControl;
    QPointer<UIHelpButton> m_hintButton;
    QPointer<LoadIndicatorView> m_loadIndicatorView;
    QList<QPointer<CategoryListItemView>> m_tiles;

    // The touch in progress: its tile, where it is in the content, and whether the menu waits
    // for the half second or already shows.
    QPointer<CategoryListItemView> m_currentView;
    QPointF m_currentTouch;
    bool m_needToShowMenu = false;
    bool m_menuShown = false;
    // One timer, restarted by each press, so an earlier press's half second never cuts a later
    // press short.
    QTimer m_menuTimer;
};

} // namespace dorvask
