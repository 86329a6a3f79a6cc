#pragma once

#include "ui/budget/BudgetSectionHeaderView.h"
#include "ui/budget/BudgetSectionTypeHeaderView.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask {

class BudgetBaseSectionView;
class BudgetDetailViewController;
class Categories;
class UICustomSegmentedControl;
class UIThemeButton;

// The master list of the budget tab: for one period, the income or expense categories (or both)
// with a budget line or an amount in it, each a foldable section of its sub-categories, under a
// switch of the list kind and a period bar. Choosing a kind header, a category or a
// sub-category hands it to the detail page beside the list.
//
// The category logic computes the rows on the table's load queue into lists of the load's own;
// they reach the screen with the section build on the main thread, so nothing the screen reads
// is written elsewhere. Only the newest load is applied.
class BudgetCategoryListViewController : public UIBaseTableViewController,
                                         public PeriodViewDelegate,
                                         public BudgetSectionHeaderViewDelegate,
                                         public BudgetSectionTypeHeaderViewDelegate
{
    Q_OBJECT

public:
    using CategoryPtr = std::shared_ptr<Categories>;
    using CategoryList = QList<CategoryPtr>;

    // List kinds (the switch's segments).
    static constexpr int kListIncome = 0;
    static constexpr int kListExpense = 1;
    static constexpr int kListAll = 2;
    // Period kinds of the period bar.
    static constexpr int kPeriodWeek = 0;
    static constexpr int kPeriodMonth = 1;
    static constexpr int kPeriodYear = 2;
    static constexpr int kPeriodCustom = 3;
    // A selection that points nowhere.
    static constexpr int kNotFound = 2147483647;
    static constexpr double kSectionHeight = 67;
    static constexpr int kHeaderDelayMs = 10;
    static constexpr int kLayoutDelayMs = 100;
    static const QSize kContentSize;

    explicit BudgetCategoryListViewController(QWidget* parent = nullptr);
    ~BudgetCategoryListViewController() override;

    // ---- State --------------------------------------------------------------------------
    [[nodiscard]] QDateTime beginDate() const;
    [[nodiscard]] QDateTime endDate() const;
    // The period bar's kind.
    [[nodiscard]] int selectedPeriod() const;
    void setSelectedPeriod(int period);
    [[nodiscard]] int listKind() const;
    // One header per table section, in section order; null entries for headers already gone.
    [[nodiscard]] QList<BudgetBaseSectionView*> budgetArray() const;
    [[nodiscard]] CategoryList incomeArray() const;
    [[nodiscard]] CategoryList outcomeArray() const;
    [[nodiscard]] int selectedSection() const;
    // Section and row both kNotFound when no row is chosen.
    [[nodiscard]] IndexPath selectedRow() const;
    // The chosen category's key; none after a kind header was chosen (the pseudo-category of
    // amounts without a category has the empty key, so it is told apart).
    [[nodiscard]] std::optional<QString> selectedItemPrimaryKey() const;
    [[nodiscard]] std::optional<QString> addItemPrimaryKey() const;
    // The editor's save: the next rebuild selects that category (none for a line without one).
    void setAddItemPrimaryKey(const std::optional<QString>& key);
    [[nodiscard]] QStringList openItemsArray() const;
    [[nodiscard]] bool needReloadData() const;
    [[nodiscard]] bool reloadedData() const;
    // How many loads were started, for whoever waits on them.
    [[nodiscard]] int loadCount() const;

    [[nodiscard]] BudgetDetailViewController* detailController() const;
    void setDetailController(BudgetDetailViewController* detail);
    // The page whose being the tab widget's current page means the budget tab is in front; the
    // list itself until the split view sets itself.
    void setTabPage(QWidget* page);
    [[nodiscard]] bool isTabInFront() const;

    [[nodiscard]] UICustomSegmentedControl* segmentControl() const;
    [[nodiscard]] PeriodView* periodView() const;
    [[nodiscard]] UIThemeButton* addButton() const;

    // ---- Period -------------------------------------------------------------------------
    void selectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate);
    void didSelectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate) override;
    void selectionChange(PeriodView* periodView) override;

    // ---- Rebuilds -----------------------------------------------------------------------
    // A logic or a notice changed the data: rebuild now when the tab is in front, else later.
    void reloadData();
    // Rebuilds when marked and no load runs.
    void checkReload();
    void clearDataArray();
    void loadDataArrays();
    void clearLogic();
    void segmentedControlValueChanged();
    void setLocalizedText();

    // ---- Selection ----------------------------------------------------------------------
    void setSelectedSection(int section);
    void setSelectedRow(const IndexPath& indexPath);
    void setSelectedSectionToDetail(BudgetSectionTypeHeaderView* header);

    // ---- Headers ------------------------------------------------------------------------
    void toggleBudgetSectionHeaderView(BudgetSectionHeaderView* header) override;
    void budgetSectionHeaderViewAccessoryButtonClick(BudgetSectionHeaderView* header) override;
    void budgetSectionTypeHeaderViewSelected(BudgetSectionTypeHeaderView* header) override;

    void addButtonTap();

    // ---- Screen -------------------------------------------------------------------------
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void refreshGui() override;
    void hideAllPopover() override;
    void viewWillAppear() override;

    // ---- Table --------------------------------------------------------------------------
    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    // The tab bar's and the split view's signal that the list came on screen.
    void viewDidAppear();
    void viewDidDisappear();

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;

private:
    struct LoadResult;
    void applyLoad(quint64 generation, const LoadResult& result);
    void buildSections();
    void restoreSelection(int previousSection);
    [[nodiscard]] BudgetSectionTypeHeaderView* makeKindHeader(const char* titleKey, int type,
                                                              bool mainHeader);
    void replaceBudgetArray(const QList<QPointer<BudgetBaseSectionView>>& headers);
    // Reloads the table and marks the chosen row again.
    void reloadTable();
    void updateFrame();
    [[nodiscard]] BudgetSectionHeaderView* categoryHeaderAt(int section) const;
    [[nodiscard]] CategoryList subItemsOf(const BudgetSectionHeaderView* header) const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
