#pragma once

#include "ui/accounts/CategoryListItemView.h"
#include "ui/kit/UIBaseViewController.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class QScrollArea;

namespace dorvask {

class Categories;
class CategoryLogic;
class CategoryMenuView;
class LoadIndicatorView;
class UIBaseNavigationItem;
class UICustomSegmentedControl;
class UIHelpButton;

// What the grids of category tiles share: one level of the tree for one flow (the top level of
// income or expense with the switch between them in our own top bar, or the subcategories of
// one category), the scroll area of four columns of tiles, the tip button, the load indicator,
// the reload whenever the category logic says the categories changed, and the finger on a
// tile: a tap, or a press held for half a second that brings up the menu (select, open, edit)
// under the finger, where lifting the finger over an item chooses it; a right-click offers the
// same choices in a context menu.
//
// A grid brings its bar buttons, how it reads its level, its tiles and what a tap and a menu
// choice do.
class CategoryGridViewController : public UIBaseViewController, public CategoryListItemViewDelegate
{
    Q_OBJECT

public:
    using CategoryList = QList<std::shared_ptr<Categories>>;
    // The top level of a flow, live categories first. The default asks the open profile's
    // category logic; tests put in their own.
    using TopLevelSource = std::function<CategoryList(qint32 flowType)>;

    static constexpr int kColumns = 4;
    static constexpr double kContentWidth = 320;
    static constexpr double kScrollTop = 44;
    static constexpr double kScrollHeight = 416;
    static constexpr int kLongPressMilliseconds = 500;
    static constexpr int kHintDelayMilliseconds = 200;

    ~CategoryGridViewController() override;

    // The tile of the index-th shown category.
    [[nodiscard]] static QRectF tileFrame(int index);
    // The content height for that many tiles: down to the end of the row of the next free
    // place, never less than the scroll view's height.
    [[nodiscard]] static double contentHeight(int tileCount, double scrollHeight = kScrollHeight);

    // 0 means no flow filter on the tiles.
    [[nodiscard]] qint32 flowType() const;
    // The parent whose subcategories are shown; null at the top level.
    [[nodiscard]] std::shared_ptr<Categories> category() const;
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
    // True while a press waits for its half second.
    [[nodiscard]] bool needToShowMenu() const;

    // Shows the load indicator and reloads the tiles through the loading queue.
    virtual void loadItemsTarget() = 0;
    void segmentedControlValueChanged();
    // Turns the automatic tip off for the profile and shows it.
    void showHint();
    // The half second is over: the menu comes up under the finger, if the finger is still down.
    void showMenu();

    void categoryListItemViewTouchBegan(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchMoved(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchEnded(CategoryListItemView* view,
                                        const QPointF& location) override;
    void categoryListItemViewTouchCancelled(CategoryListItemView* view,
                                            const QPointF& location) override;
    // The same choices as the held press's menu, as a desktop's context menu.
    void categoryListItemViewContextMenu(CategoryListItemView* view,
                                         const QPoint& globalPosition) override;

    void viewWillAppear() override;

protected:
    // parentLevel null shows the top level; flowType 0 there shows the income/expense switch
    // (switchWidth wide) and starts with expense. A subcategory level takes its parent's flow.
    CategoryGridViewController(std::shared_ptr<Categories> parentLevel, qint32 flowType,
                               double switchWidth, QWidget* parent = nullptr);

    void loadView() override;
    // The buttons of our own top bar.
    virtual void addBarButtons(UIBaseNavigationItem* bar) = 0;
    // Whether the menu offers to open a top-level category.
    [[nodiscard]] virtual bool offersOpen() const = 0;
    // Sets the menu up for a press on the tile; false ignores the press.
    [[nodiscard]] virtual bool prepareMenu(CategoryListItemView* tile) = 0;
    virtual void tileTapped(CategoryListItemView* tile) = 0;
    // The finger was lifted over the menu; menuItemChosen() tells what it chose.
    virtual void tileMenuClosed(CategoryListItemView* tile) = 0;

    [[nodiscard]] bool hasDelegate() const;
    [[nodiscard]] static bool showDeletedRecords();
    // Whether opening the category would show anything: a subcategory that is live, or deleted
    // while deleted records are shown.
    [[nodiscard]] static bool hasVisibleSubcategories(const Categories& category);
    [[nodiscard]] bool menuItemChosen(int item) const;
    void editCategory(const std::shared_ptr<Categories>& category);

    // Replaces the tiles with one per category that shows, made by makeTile in grid order.
    void buildTiles(const CategoryList& categories,
                    const std::function<bool(const Categories&)>& shows,
                    const std::function<CategoryListItemView*(
                        const QRectF& frame, const std::shared_ptr<Categories>& category,
                        QWidget* content)>& makeTile);
    [[nodiscard]] QList<CategoryListItemView*> tileViews() const;

    std::shared_ptr<Categories> m_category;
    qint32 m_flowType = 0;
    TopLevelSource m_topLevelSource;
    // Aliases the open profile's provider, which owns the logic.
    std::shared_ptr<CategoryLogic> m_logic;

private:
    // Where the location on the tile lies in the grid's content.
    [[nodiscard]] QPointF contentLocation(CategoryListItemView* view,
                                          const QPointF& location) const;
    void resetTouch();
    void attachLogic();

    QRectF m_switchFrame;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_content;
    QPointer<CategoryMenuView> m_menu;
    // The right-click menu while it is open.
    QPointer<QMenu> m_contextMenu;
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
