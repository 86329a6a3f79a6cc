#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace dorvask {

class Balance;
class BalanceSectionHeaderView;
class Categories;

// An account's links, in the account editor's links popover: the linked accounts of the other
// side (section 0, chosen in AssetsLiabilitiesListViewController), and its default income and
// expense categories (sections 1 and 2, picked in the category grid). Nothing is stored here:
// all three lists are the editor's own, changed in place, and its Save stores them. The account
// keeps its stored links meanwhile, since the account logic sets them again whenever it
// finishes computing the account's sums.
class BalanceLinksViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using CategoryPtr = std::shared_ptr<Categories>;
    // Shared with the editor: both screens change the one list.
    using CategoryArray = std::shared_ptr<QList<CategoryPtr>>;
    using LinksArray = std::shared_ptr<QList<BalancePtr>>;

    static constexpr int kLinksSection = 0;
    static constexpr int kIncomeSection = 1;
    static constexpr int kOutcomeSection = 2;
    static constexpr double kHeaderHeight = 67;

    explicit BalanceLinksViewController(QWidget* parent = nullptr);
    ~BalanceLinksViewController() override;

    [[nodiscard]] BalancePtr item() const;
    // Also starts the linked accounts from a copy of the account's links.
    void setItem(BalancePtr item);
    [[nodiscard]] LinksArray linksArray() const;
    void setLinksArray(LinksArray links);
    [[nodiscard]] CategoryArray incomeCategoryArray() const;
    void setIncomeCategoryArray(CategoryArray categories);
    [[nodiscard]] CategoryArray outcomeCategoryArray() const;
    void setOutcomeCategoryArray(CategoryArray categories);
    // Shows the edit and add rows and allows changes; set before the screen loads.
    [[nodiscard]] bool isEditing() const;
    void setIsEditing(bool isEditing);

    // Null until the view loads.
    [[nodiscard]] BalanceSectionHeaderView* sectionHeader(int section) const;

    // A category already in its list is not added twice.
    void incomeCategorySelected(const CategoryPtr& category);
    void outcomeCategorySelected(const CategoryPtr& category);
    // Takes the category of that row out of its list; other rows are left alone.
    void deleteCategoryAtIndexPath(const IndexPath& indexPath);

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void viewWillAppear() override;

public slots:
    void addIncomeButtonClick();
    void addOutcomeButtonClick();
    // The answers of the category grid and of the linked-accounts list.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;

private:
    [[nodiscard]] QList<CategoryPtr> categoriesOfSection(int section) const;
    void openCategoryGrid(qint32 flowType, bool fromRow);
    void openLinksList();

    BalancePtr m_item;
    LinksArray m_linksArray;
    CategoryArray m_incomeCategoryArray;
    CategoryArray m_outcomeCategoryArray;
    bool m_isEditing = false;
    QPointer<BalanceSectionHeaderView> m_sectionHeaders[3];
    QPointer<UIBaseTableViewCell> m_editArrayCell;
    QPointer<UIBaseTableViewCell> m_addIncomeCategoryCell;
    QPointer<UIBaseTableViewCell> m_addOutcomeCategoryCell;
};

} // namespace dorvask
