#pragma once

#include "model/BudgetReportItem.h"
#include "ui/kit/UIBaseViewController.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>

class QAbstractButton;
class QWidget;

namespace dorvask {

class BudgetBarGraphView;
class BudgetBatteryView;
class BudgetCashFlowView;
class BudgetPieView;
class BudgetStatisticView;
class Categories;
class CategoryLogic;
class Currency;
class CurrencyLogic;
class Formatters;
class LoadIndicatorView;
class Periodicity;
class PlanItemLogic;
class PopoverController;
class BudgetCategoryListViewController;
class TransactionListViewController;
class TransactionLogic;
class UIChartView;
class UICustomSegmentedControl;
class UIImageView;
class UIPopover;
class UIThemeButton;

// The right side of the budget tab: whatever the list beside it chose (one category, the income
// or expense section, or the whole budget) as one of five diagrams, picked with a column of five
// icons: the battery, the plan and fact pies, the histogram of plan and fact per period over a
// year, the running cash flow over the list's period, and the plan and fact bars. For a single
// category the top bar opens its transactions and, for a leaf, the budget-line editor.
//
// The page reads budget figures from the categories and the plan logic and writes nothing. The
// histogram and the cash flow are computed on the load indicator's queue from inputs taken on
// the main thread, and their finished lists are installed on the main thread, so the buttons
// never see a half-built list.
class BudgetDetailViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    using CategoryPtr = std::shared_ptr<Categories>;
    using CategoryList = QList<CategoryPtr>;
    using ColumnList = QList<BudgetReportItem>;

    // What is shown (contentType).
    static constexpr int kContentCategory = 0;
    static constexpr int kContentIncome = 1;
    static constexpr int kContentExpense = 2;
    static constexpr int kContentAll = 3;
    // Diagrams (diagramType).
    static constexpr int kDiagramNone = -1;
    static constexpr int kDiagramBattery = 0;
    static constexpr int kDiagramPies = 1;
    static constexpr int kDiagramHistogram = 2;
    static constexpr int kDiagramCashFlow = 3;
    static constexpr int kDiagramBarGraph = 4;
    // A selection that points nowhere.
    static constexpr int kNotFound = 2147483647;

    static constexpr double kSwitchWidth = 52;
    static constexpr double kSwitchHeight = 455;
    static constexpr double kStatisticHeight = 70;
    static constexpr double kChartTop = 67;
    static constexpr double kChartSideMargin = 11;
    static constexpr double kChartBottomMargin = 17;
    static constexpr double kListButtonSize = 30;
    static constexpr int kPerformDelayMs = 100;
    static constexpr int kReopenListDelayMs = 10;

    // The slice palette; a list of slices starts at its first colour and wraps after the eighth.
    [[nodiscard]] static QList<QColor> colorArray();

    // What a histogram load needs, all taken on the main thread when it is queued.
    struct HistogramRequest
    {
        int contentType = kContentCategory;
        // Mode 0: the category alone (empty without one); 1 and 2: the section; 3: none.
        CategoryList categories;
        std::shared_ptr<Currency> currency;
        QDateTime beginDate;
        QDateTime endDate;
        double labelWidth = 0;
        // The rule last used in the profile; null reads as monthly.
        std::shared_ptr<Periodicity> settingsRule;
        std::shared_ptr<PlanItemLogic> planItemLogic;
        std::shared_ptr<Formatters> formatters;
    };

    // The rule the histogram's columns follow: the one every plan line of the categories' budget
    // entries shares (type, custom flag and count), else the settings' rule. A rule without a
    // calendar unit never counts as shared, and a settings rule without one reads as monthly.
    [[nodiscard]] static std::shared_ptr<Periodicity>
    histogramRule(const CategoryList& categories, const std::shared_ptr<Periodicity>& settingsRule);
    // One column per period of the rule's unit across the request's year (the rule's count is
    // not used), each with the plan and fact of the content in the request's currency. Empty
    // without a year, and in mode 0 without a category (an empty list would count every
    // transaction of the profile).
    [[nodiscard]] static ColumnList histogramColumns(const HistogramRequest& request);
    // The first column whose period holds the date; kNotFound when none does.
    [[nodiscard]] static int columnContaining(const ColumnList& columns, const QDateTime& date);

    explicit BudgetDetailViewController(QWidget* parent = nullptr);
    ~BudgetDetailViewController() override;

    // ---- Called by the list and the split view ------------------------------------------
    [[nodiscard]] BudgetCategoryListViewController* masterController() const;
    void setMasterController(BudgetCategoryListViewController* master);
    // One category (mode 0).
    void setCategory(const CategoryPtr& category);
    // A section: type 1 income, 2 expense.
    void setCategoryArray(const CategoryList& categories, int type);
    // The whole budget (mode 3).
    void setIncomeArray(const CategoryList& incomeArray, const CategoryList& outcomeArray);
    // Empties the page until the list hands it new content.
    void clearData();
    void hideAllPopover() override;

    // The split view's calls when the list leaves it for a popover and comes back.
    void splitViewWillHideViewController(UIPopover* popover, const QString& buttonTitle);
    void splitViewWillShowViewController();
    [[nodiscard]] UIPopover* splitPopoverController() const;

    // ---- State --------------------------------------------------------------------------
    [[nodiscard]] int contentType() const;
    [[nodiscard]] int diagramType() const;
    [[nodiscard]] CategoryPtr category() const;
    [[nodiscard]] CategoryList categoryArray() const;
    [[nodiscard]] CategoryList incomeArray() const;
    [[nodiscard]] CategoryList outcomeArray() const;
    // The currency of the histogram and the cash flow; null after clearData().
    [[nodiscard]] std::shared_ptr<Currency> currency() const;
    [[nodiscard]] ColumnList chartItems() const;
    [[nodiscard]] QDateTime chartBeginDate() const;
    [[nodiscard]] QDateTime chartEndDate() const;
    [[nodiscard]] int selectedChartIndex() const;
    [[nodiscard]] bool isGistogramConfigured() const;
    [[nodiscard]] bool isCashFlowConfigured() const;

    // The views; null before the view is loaded.
    [[nodiscard]] UICustomSegmentedControl* segmentControl() const;
    [[nodiscard]] BudgetBatteryView* batteryView() const;
    [[nodiscard]] BudgetPieView* pieView() const;
    [[nodiscard]] UIChartView* chartView() const;
    [[nodiscard]] BudgetCashFlowView* cashFlowView() const;
    [[nodiscard]] BudgetBarGraphView* barGraphView() const;
    [[nodiscard]] BudgetStatisticView* statisticTable() const;
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const;
    [[nodiscard]] UIImageView* backgroundChartView() const;
    [[nodiscard]] QAbstractButton* transactionButton() const;
    // Null unless a leaf category is shown.
    [[nodiscard]] UIThemeButton* editButton() const;
    // The open transaction-list popover, or null.
    [[nodiscard]] PopoverController* recentSearchesPopoverController() const;
    // The diagram now on the page, or null.
    [[nodiscard]] QWidget* shownDiagramView() const;

    // The frames of the current width and orientation.
    [[nodiscard]] QRectF chartFrame() const;
    [[nodiscard]] QRectF contentFrame() const;

    // ---- Actions ------------------------------------------------------------------------
    // The diagram switch.
    void changeType();
    void showTransactionList();
    void editButtonTap();
    void showPopoverForSplitView();
    // The histogram's marker and arrows.
    void chartViewValueChanged();
    void chartViewLeftButtonClick();
    void chartViewRightButtonClick();

    // ---- Diagrams -----------------------------------------------------------------------
    void setDiagramType(int diagramType);
    void setTitleForCategory(const CategoryPtr& category);
    // Puts the histogram on the year of the list's period and shows the current diagram again.
    void setupDateInterval();
    void setLocalizedText();
    // Queue the histogram's and the cash flow's loads.
    void configureChartView();
    void configureCashFlowReportView();
    // The column holding the date; kNotFound when none does or a column is already chosen.
    [[nodiscard]] int selectedIndex(const QDateTime& date) const;

    void refreshGui() override;
    // Observer hooks of the logics.
    void clearLogic();
    void transactionsUpdated();

protected:
    void loadView() override;

private:
    void installGistogram(const ColumnList& columns, const QDateTime& masterBegin,
                          const QDateTime& focusDate);
    void installCashFlow(const ColumnList& points, const QString& currencySymbol);
    void setTopBarRightSide(bool withList, bool withEdit);
    void removeShownDiagram();
    [[nodiscard]] QWidget* diagramView(int diagramType) const;
    [[nodiscard]] std::shared_ptr<Currency> defaultCurrency() const;
    [[nodiscard]] QDateTime masterBeginDate() const;
    [[nodiscard]] QDateTime masterEndDate() const;
    [[nodiscard]] int masterSelectedPeriod() const;
    void placeTitleLabel();
    // After a resize that turned the window's shape.
    void didRotate();

    QPointer<BudgetCategoryListViewController> m_masterController;
    int m_contentType = kContentCategory;
    int m_diagramType = kDiagramNone;
    CategoryPtr m_category;
    CategoryList m_categoryArray;
    CategoryList m_incomeArray;
    CategoryList m_outcomeArray;
    QPointer<BudgetBarGraphView> m_barGraphView;
    QPointer<UIChartView> m_chartView;
    int m_categoryFlowType = 0;
    std::shared_ptr<CategoryLogic> m_categoryLogic;
    std::shared_ptr<PlanItemLogic> m_planItemLogic;
    std::shared_ptr<TransactionLogic> m_transactionLogic;
    std::shared_ptr<CurrencyLogic> m_currencyLogic;
    ColumnList m_chartItems;
    QDateTime m_chartBeginDate;
    QDateTime m_chartEndDate;
    QPointer<UICustomSegmentedControl> m_segmentControl;
    QPointer<BudgetPieView> m_pieView;
    QPointer<BudgetBatteryView> m_batteryView;
    QPointer<BudgetCashFlowView> m_cashFlowView;
    QPointer<QAbstractButton> m_transactionButton;
    QPointer<UIThemeButton> m_editButton;
    QPointer<QWidget> m_topBarRightSide;
    QPointer<BudgetStatisticView> m_statisticTable;
    int m_selectedChartIndex = kNotFound;
    QPointer<UIImageView> m_backgroundChartView;
    QPointer<PopoverController> m_recentSearchesPopoverController;
    std::shared_ptr<Currency> m_currency;
    QPointer<LoadIndicatorView> m_loadIndicatorView;
    bool m_isCashFlowConfigured = false;
    bool m_isGistogramConfigured = false;
    // Content was handed over since the last clearData().
    bool m_hasContent = false;

    QPointer<UIPopover> m_splitPopover;
    QString m_splitButtonTitle;
    QPointer<QAbstractButton> m_splitButton;
    // The window's shape at the last layout, to tell a rotation from a plain resize.
    int m_layoutOrientation = 0;
};

} // namespace dorvask
