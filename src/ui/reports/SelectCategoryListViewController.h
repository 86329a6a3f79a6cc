#pragma once

#include "ui/accounts/CategoryGridViewController.h"

#include <QList>

#include <memory>

namespace dorvask {

class SelectCategoryListItemView;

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
// the parent hand out (a top-level source given for tests runs there too); the tiles are made
// on the main thread.
class SelectCategoryListViewController : public CategoryGridViewController
{
    Q_OBJECT

public:
    // parentLevel null shows the top level; flowType 0 there shows the income/expense switch
    // and starts with expense. A subcategory level takes its parent's flow.
    SelectCategoryListViewController(std::shared_ptr<Categories> parentLevel, qint32 flowType,
                                     const CategoryList& selectArray = {},
                                     QWidget* parent = nullptr);
    ~SelectCategoryListViewController() override;

    // The ticked categories, in the order of ticking.
    [[nodiscard]] CategoryList selectArray() const;
    [[nodiscard]] bool forExport() const;
    void setForExport(bool forExport);

    // The tiles shown, in grid order.
    [[nodiscard]] QList<SelectCategoryListItemView*> tiles() const;

    [[nodiscard]] bool checkSelect(const std::shared_ptr<Categories>& category) const;
    // Tick or untick, store and tell the opener; one file write and one "UpdateSettings" for
    // everything one call changes.
    void addCategoryInSettings(const std::shared_ptr<Categories>& category);
    void removeCategoryInSettings(const std::shared_ptr<Categories>& category);

    // Pushes the level of that category's subcategories.
    void openCategory(const std::shared_ptr<Categories>& category);
    void loadItemsTarget() override;
    void backButtonClick() override;

    // A subcategory level's selection: taken over and passed on.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

    void viewWillAppear() override;

protected:
    void addBarButtons(UIBaseNavigationItem* bar) override;
    [[nodiscard]] bool offersOpen() const override;
    [[nodiscard]] bool prepareMenu(CategoryListItemView* tile) override;
    void tileTapped(CategoryListItemView* tile) override;
    void tileMenuClosed(CategoryListItemView* tile) override;

private:
    [[nodiscard]] bool showsTile(const Categories& category) const;
    void showTiles(const CategoryList& categories);
    void refreshMarks();
    void addToSelection(const std::shared_ptr<Categories>& category);
    void removeFromSelection(const std::shared_ptr<Categories>& category, int depth);
    void storeSelection();
    void reportSelection();
    void tap(SelectCategoryListItemView* tile);

    CategoryList m_selectArray;
    bool m_forExport = false;
};

} // namespace dorvask
