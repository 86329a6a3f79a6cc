#pragma once

#include "ui/accounts/CategoryGridViewController.h"

#include <QList>

#include <memory>

namespace dorvask {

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
class CategoryListViewController : public CategoryGridViewController
{
    Q_OBJECT

public:
    // parentLevel null shows the top level. flowType 1 income, 2 expense; 0 at the top level
    // shows the income/expense switch and starts with expense. In a subcategory level the flow
    // is the parent's.
    CategoryListViewController(std::shared_ptr<Categories> parentLevel, qint32 flowType,
                               QWidget* parent = nullptr);
    ~CategoryListViewController() override;

    void setFlowType(qint32 flowType);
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

    // The tiles shown, in grid order.
    [[nodiscard]] QList<CategoryListItemView*> tiles() const;

    // Reads the level here, on the main thread (a top-level source is asked here too); the
    // loading queue only reads the subcategories ahead.
    void loadItemsTarget() override;
    // Reloads at once, on the main thread.
    void loadItems();
    // Pushes the grid of that category's subcategories.
    void openCategory(const std::shared_ptr<Categories>& category);
    void addButtonClick();
    void backButtonClick() override;

    // What a subcategory level picked goes on to this grid's opener.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void addBarButtons(UIBaseNavigationItem* bar) override;
    [[nodiscard]] bool offersOpen() const override;
    [[nodiscard]] bool prepareMenu(CategoryListItemView* tile) override;
    void tileTapped(CategoryListItemView* tile) override;
    void tileMenuClosed(CategoryListItemView* tile) override;

private:
    // The level's categories, copied on the main thread.
    [[nodiscard]] CategoryList currentLevel() const;
    void showTiles(const CategoryList& categories);
    [[nodiscard]] bool showsTile(const Categories& category, bool showDeleted) const;
    void tap(const std::shared_ptr<Categories>& category);
    void pick(const std::shared_ptr<Categories>& category);

    bool m_canOpenCategory = true;
    std::shared_ptr<Categories> m_dontShowCategory;
    bool m_canSelectParentCategory = true;
    bool m_withBack = false;
};

} // namespace dorvask
