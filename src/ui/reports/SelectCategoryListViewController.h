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
class SelectCategoryListItemView;
class UICustomSegmentedControl;
class UIHelpButton;

// The category filter of the reports (or, with forExport, of an export) as a grid of tiles
// that carry a check mark, one level at a time: the top level of income or expense categories
// with the switch between them in the bar, or the subcategories of one category.
//
// A tap ticks or unticks a tile; on the top level a category with subcategories opens instead.
// A press held for half a second brings up the menu: tick or untick the category together
// with its subcategories, open it, or edit it. Ticking the last unticked subcategory ticks the
// parent; unticking a subcategory unticks the parent; unticking a category unticks everything
// below it. Each such change is stored at once, as one write, and the whole selection (a
// reportfilter list) goes to the opener through itemSelected; a subcategory level hands it to
// the level that opened it, which passes it on.
//
// The level's categories are read on the loading queue, as the copies the category logic and
// the parent hand out; the tiles are made on the main thread.
class SelectCategoryListViewController : public UIBaseViewController,
                                         public CategoryListItemViewDelegate
{
    Q_OBJECT

public:
    using CategoryList = QList<std::shared_ptr<Categories>>;
    // The top level of a flow, live categories first. The default asks the open profile's
    // category logic; tests put in their own. Runs on the loading queue.
    using TopLevelSource = std::function<CategoryList(qint32 flowType)>;

    static constexpr double kScrollTop = 44;
    static constexpr double kScrollHeight = 416;
    static constexpr double kContentWidth = 320;

    // parentLevel null shows the top level; flowType 0 there shows the income/expense switch
    // and starts with expense. A subcategory level takes its parent's flow.
    SelectCategoryListViewController(std::shared_ptr<Categories> parentLevel, qint32 flowType,
                                     const CategoryList& selectArray = {},
                                     QWidget* parent = nullptr);
    ~SelectCategoryListViewController() override;

    [[nodiscard]] std::shared_ptr<Categories> category() const;
    [[nodiscard]] qint32 flowType() const;
    // The ticked categories, in the order of ticking.
    [[nodiscard]] CategoryList selectArray() const;
    [[nodiscard]] bool forExport() const;
    void setForExport(bool forExport);
    void setTopLevelSource(TopLevelSource source);

    // Null before the view loads.
    [[nodiscard]] QScrollArea* scrollView() const;
    [[nodiscard]] QSize contentSize() const;
    [[nodiscard]] CategoryMenuView* menu() const;
    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    [[nodiscard]] UIHelpButton* hintButton() const;
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const;
    // The tiles shown, in grid order.
    [[nodiscard]] QList<SelectCategoryListItemView*> tiles() const;

    [[nodiscard]] bool checkSelect(const std::shared_ptr<Categories>& category) const;
    // Tick or untick, store and tell the opener; one file write and one "UpdateSettings" for
    // everything one call changes.
    void addCategoryInSettings(const std::shared_ptr<Categories>& category);
    void removeCategoryInSettings(const std::shared_ptr<Categories>& category);

    // Pushes the level of that category's subcategories.
    void openCategory(const std::shared_ptr<Categories>& category);
    // Shows the load indicator and reloads the tiles through the loading queue.
    void loadItemsTarget();
    void segmentedControlValueChanged();
    // Turns the automatic tip off for the profile and shows it.
    void showHint();
    // The half second is over: the menu comes up under the finger, if it is still down.
    void showMenu();
    void backButtonClick() override;

    // A subcategory level's selection: taken over and passed on.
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
    [[nodiscard]] static bool showDeletedRecords();
    // Whether opening the category would show anything: a live subcategory, or a deleted one
    // while deleted records are shown.
    [[nodiscard]] static bool hasVisibleSubcategories(const Categories& category);
    [[nodiscard]] bool showsTile(const Categories& category) const;
    void buildTiles(const CategoryList& categories);
    void refreshMarks();
    void addToSelection(const std::shared_ptr<Categories>& category);
    void removeFromSelection(const std::shared_ptr<Categories>& category, int depth);
    void storeSelection();
    void reportSelection();
    [[nodiscard]] QPointF contentLocation(CategoryListItemView* view,
                                          const QPointF& location) const;
    void resetTouch();
    void tap(SelectCategoryListItemView* tile);
    void menuChoice(SelectCategoryListItemView* tile);
    void attachLogic();

    std::shared_ptr<Categories> m_category;
    qint32 m_flowType = 0;
    CategoryList m_selectArray;
    bool m_forExport = false;
    TopLevelSource m_topLevelSource;
    // Aliases the open profile's provider, which owns the logic.
    std::shared_ptr<CategoryLogic> m_logic;

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_content;
    QPointer<CategoryMenuView> m_menu;
    QPointer<UICustomSegmentedControl> m_segmentedControl;
    QPointer<UIHelpButton> m_hintButton;
    QPointer<LoadIndicatorView> m_loadIndicatorView;
    QList<QPointer<SelectCategoryListItemView>> m_tiles;

    // The touch in progress: its tile, where it is in the content, and whether the menu waits
    // for the half second or already shows.
    QPointer<SelectCategoryListItemView> m_currentView;
    QPointF m_currentTouch;
    bool m_needToShowMenu = false;
    bool m_menuShown = false;
    // One timer, restarted by each press.
    QTimer m_menuTimer;
};

} // namespace dorvask
