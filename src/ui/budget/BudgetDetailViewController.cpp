/*
 * Draws the detail side of the budget tab: one of five diagrams of planned against actual amounts
 * for a category, a list of income or expense categories, or the whole budget. The category list
 * pushes content through the three content setters, which read the period back from that list,
 * compute the sums and fill the battery, pie and bar views at once. Histogram and cash flow are
 * configured when they are first chosen, and two flags, dropped with each content change, record
 * whether that is still due. The vertical switch picks the diagram through setDiagramType(), and
 * refreshGui() places everything from two frame functions. Content may arrive before the views
 * exist; it is kept and replayed at the end of loadView().
 */
#include "ui/budget/BudgetDetailViewController.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "reports/DiagramReportItem.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/budget/BudgetBarGraphView.h"
#include "ui/budget/BudgetBatteryView.h"
#include "ui/budget/BudgetCashFlowView.h"
#include "ui/budget/BudgetCategoryListViewController.h"
#include "ui/budget/BudgetEditViewController.h"
#include "ui/budget/BudgetPieView.h"
#include "ui/budget/BudgetStatisticView.h"
#include "ui/budget/TransactionListViewController.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/UIChartView.h"
#include "ui/reports/UIReportDiagram.h"

#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

// Amounts and chart values within this of zero count as zero.
constexpr double kDetailEpsilon = 1.1920928955078125e-7;
// The switch gets this many tabs, and a tab's index is used directly as the diagram type. A
// further diagram therefore needs a tab picture, an event name and a case in diagramView() and
// setDiagramType() together.
constexpr int kDiagramCount = 5;

// Infinite and not-a-number values count as zero as well, in step with detailFinite(), which turns
// them into 0. So 0.0000001 counts as zero, while 0.01 is an amount.
bool detailIsZero(double value)
{
    return !std::isfinite(value) || std::abs(value) < kDetailEpsilon;
}

// One NaN added to a running total would make the whole total NaN, so amounts are cleaned before
// they are summed.
double detailFinite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Indexed by diagram type, so the order here must follow the order of the tabs.
const char* const kDiagramEvents[kDiagramCount] = {
    "BudgetBatteryTap",  "BudgetPieTap",      "BudgetGistogramTap",
    "BudgetCashFlowTap", "BudgetBarGraphTap",
};

// The plan and fact of a category for the list's period in the default currency; both 0 before
// the list has a period.
struct DetailBudgetSums
{
    double plan = 0;
    double fact = 0;
};

// A missing category, an invalid date or a category without budget figures for the period gives
// zeros, so the callers can add and compare the result without checks of their own.
DetailBudgetSums detailSumsOf(const std::shared_ptr<Categories>& category, const QDateTime& begin,
                              const QDateTime& end)
{
    if (!category || !begin.isValid() || !end.isValid())
        return {};
    const std::shared_ptr<BudgetInfo> info = category->budgetInfoFrom(begin, end);
    if (!info)
        return {};
    // Sums in the default currency can be added across categories kept in different currencies,
    // which the section totals rely on.
    return {detailFinite(info->planDefaultCurrencySum()),
            detailFinite(info->factDefaultCurrencySum())};
}

} // namespace

// Callers step through the eight colours with a wrapping index, so a ninth slice gets the first
// colour again. The list must never be empty, since its size is used as a divisor.
QList<QColor> BudgetDetailViewController::colorArray()
{
    return {QColor(195, 71, 51),  QColor(232, 124, 58), QColor(232, 215, 102),
            QColor(227, 162, 42), QColor(255, 178, 75), QColor(87, 158, 101),
            QColor(183, 146, 42), QColor(201, 208, 68)};
}

// Works without an open profile too: each logic pointer may be null and is tested before use. The
// callbacks registered here capture this page, which is why the destructor has to unregister them.
BudgetDetailViewController::BudgetDetailViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("BudgetDetailViewController"));
    m_categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    m_planItemLogic = openProfileLogic<PlanItemLogic, PlanItem>();
    m_transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    m_currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
    if (!m_categoryLogic)
        logMessage(QStringLiteral("The budget detail page has no category logic: no profile is "
                                  "open"));
    // Data changes redraw nothing here: the list's reload hands the page new content.
    const auto changed = [this] { transactionsUpdated(); };
    // Passed as the last callback of both logics, so the page lets go of its references when they
    // are told to clear.
    const auto clear = [this] { clearLogic(); };
    if (m_transactionLogic)
        m_transactionLogic->addTarget(this, changed, {}, clear);
    if (m_currencyLogic)
        m_currencyLogic->addTarget(this, changed, {}, clear);
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this, [this](const Notification&) { setLocalizedText(); });
    // Titles contain category names, and plain text shows characters such as < as they were typed.
    // The label may not exist yet at this point, so loadView() sets the format again.
    if (UILabel* title = titleLabel())
        title->setTextFormat(Qt::PlainText);
}

BudgetDetailViewController::~BudgetDetailViewController()
{
    // The observer and the two targets hold lambdas that capture this page, and none of them may
    // run once it is gone. The logic pointers are null after clearLogic(), hence the tests.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_transactionLogic)
        m_transactionLogic->removeTarget(this);
    if (m_currencyLogic)
        m_currencyLogic->removeTarget(this);
    if (m_recentSearchesPopoverController && m_recentSearchesPopoverController->isPopoverVisible())
        m_recentSearchesPopoverController->dismiss(false);
}

// ---- State ----------------------------------------------------------------------------------

BudgetCategoryListViewController* BudgetDetailViewController::masterController() const
{
    return m_masterController;
}

void BudgetDetailViewController::setMasterController(BudgetCategoryListViewController* master)
{
    m_masterController = master;
}

// Tells which of the stored contents is current. Switching from one kind to another leaves the
// former category or lists in their members, so read those only together with this value.
int BudgetDetailViewController::contentType() const
{
    return m_contentType;
}

int BudgetDetailViewController::diagramType() const
{
    return m_diagramType;
}

BudgetDetailViewController::CategoryPtr BudgetDetailViewController::category() const
{
    return m_category;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::categoryArray() const
{
    return m_categoryArray;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::incomeArray() const
{
    return m_incomeArray;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::outcomeArray() const
{
    return m_outcomeArray;
}

// Follows the content: the category's own currency for a category or a list of exactly one,
// otherwise the default currency. Null after clearData().
std::shared_ptr<Currency> BudgetDetailViewController::currency() const
{
    return m_currency;
}

BudgetDetailViewController::ColumnList BudgetDetailViewController::chartItems() const
{
    return m_chartItems;
}

QDateTime BudgetDetailViewController::chartBeginDate() const
{
    return m_chartBeginDate;
}

QDateTime BudgetDetailViewController::chartEndDate() const
{
    return m_chartEndDate;
}

int BudgetDetailViewController::selectedChartIndex() const
{
    return m_selectedChartIndex;
}

// While this is false, choosing the histogram shows the load indicator and calls
// configureChartView(). The content setters and clearData() set it back to false.
bool BudgetDetailViewController::isGistogramConfigured() const
{
    return m_isGistogramConfigured;
}

// Plays the same part for the cash flow diagram and configureCashFlowReportView().
bool BudgetDetailViewController::isCashFlowConfigured() const
{
    return m_isCashFlowConfigured;
}

UICustomSegmentedControl* BudgetDetailViewController::segmentControl() const
{
    return m_segmentControl;
}

BudgetBatteryView* BudgetDetailViewController::batteryView() const
{
    return m_batteryView;
}

BudgetPieView* BudgetDetailViewController::pieView() const
{
    return m_pieView;
}

UIChartView* BudgetDetailViewController::chartView() const
{
    return m_chartView;
}

BudgetCashFlowView* BudgetDetailViewController::cashFlowView() const
{
    return m_cashFlowView;
}

BudgetBarGraphView* BudgetDetailViewController::barGraphView() const
{
    return m_barGraphView;
}

BudgetStatisticView* BudgetDetailViewController::statisticTable() const
{
    return m_statisticTable;
}

LoadIndicatorView* BudgetDetailViewController::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

UIImageView* BudgetDetailViewController::backgroundChartView() const
{
    return m_backgroundChartView;
}

QAbstractButton* BudgetDetailViewController::transactionButton() const
{
    return m_transactionButton;
}

UIThemeButton* BudgetDetailViewController::editButton() const
{
    return m_editButton;
}

PopoverController* BudgetDetailViewController::recentSearchesPopoverController() const
{
    return m_recentSearchesPopoverController;
}

// Tests isHidden() rather than isVisible(): a diagram that was shown counts even while the page
// around it is off screen. Null before the views are built and after clearData() has hidden the
// diagram.
QWidget* BudgetDetailViewController::shownDiagramView() const
{
    QWidget* view = diagramView(m_diagramType);
    return view && !view->isHidden() ? view : nullptr;
}

// The single mapping from diagram type to view. Unknown types give null, and so does a known type
// before loadView() has built the views, so callers must test the result.
QWidget* BudgetDetailViewController::diagramView(int diagramType) const
{
    switch (diagramType) {
    case kDiagramBattery:
        return m_batteryView;
    case kDiagramPies:
        return m_pieView;
    case kDiagramHistogram:
        return m_chartView;
    case kDiagramCashFlow:
        return m_cashFlowView;
    case kDiagramBarGraph:
        return m_barGraphView;
    default:
        return nullptr;
    }
}

std::shared_ptr<Currency> BudgetDetailViewController::defaultCurrency() const
{
    const auto provider = OpenProfile::dataProvider();
    return provider ? provider->defaultCurrency() : nullptr;
}

// Without a list the date is invalid, which detailSumsOf() answers with zero sums.
QDateTime BudgetDetailViewController::masterBeginDate() const
{
    return m_masterController ? m_masterController->beginDate() : QDateTime();
}

QDateTime BudgetDetailViewController::masterEndDate() const
{
    return m_masterController ? m_masterController->endDate() : QDateTime();
}

// Without a list the period kind falls back to the month.
int BudgetDetailViewController::masterSelectedPeriod() const
{
    return m_masterController ? m_masterController->selectedPeriod()
                              : BudgetCategoryListViewController::kPeriodMonth;
}

// ---- Geometry -------------------------------------------------------------------------------

QRectF BudgetDetailViewController::chartFrame() const
{
    // The chart fills the page beside its switch, inside the page's margins; a larger window
    // draws a larger chart.
    const double chartWidth = std::max(0.0, width() - kSwitchWidth - 6 - 2 * kChartSideMargin);
    const double chartHeight = std::max(0.0, height() - kChartTop - kChartBottomMargin);
    return {kChartSideMargin + 2, kChartTop, chartWidth, chartHeight};
}

// The area the diagrams share, slightly inset from the chart's background picture. A 600 by 500
// chart leaves 593 by 469 in portrait and 593 by 472 in landscape; the strip below stays free.
QRectF BudgetDetailViewController::contentFrame() const
{
    const QRectF chart = chartFrame();
    return {chart.x() + 1, chart.y(), chart.width() - 7, chart.height() - (isPortrait() ? 31 : 28)};
}

// ---- Building -------------------------------------------------------------------------------

void BudgetDetailViewController::loadView()
{
    UIBaseViewController::loadView();
    if (UILabel* title = titleLabel())
        title->setTextFormat(Qt::PlainText);
    // The page and its bar both have to leave the title's frame alone, because placeTitleLabel()
    // computes it from the text width.
    setIsCustomTitleFrame(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setIsCustomTitleFrame(true);

    // These frames are provisional: refreshGui() sets them again from the page's size at that
    // time.
    const QRectF content = contentFrame();
    m_chartView = new UIChartView(content, this);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_pieView = new BudgetPieView(content, this);
    m_pieView->setObjectName(QStringLiteral("pieView"));
    m_barGraphView = new BudgetBarGraphView(content, this);
    m_barGraphView->setObjectName(QStringLiteral("barGraphView"));
    m_batteryView = new BudgetBatteryView(content, this);
    m_batteryView->setObjectName(QStringLiteral("batteryView"));
    m_cashFlowView = new BudgetCashFlowView(content, {}, this);
    m_cashFlowView->setObjectName(QStringLiteral("cashFlowView"));
    // The diagrams come on the page only through setDiagramType().
    for (int type = 0; type < kDiagramCount; ++type) {
        if (QWidget* view = diagramView(type))
            view->hide();
    }

    m_segmentControl = new UICustomSegmentedControl(QRectF(), this);
    m_segmentControl->setObjectName(QStringLiteral("diagramSwitch"));
    // No column is chosen yet. Users of the index test it against the range of m_chartItems before
    // they read an item.
    m_selectedChartIndex = kNotFound;
    connect(m_chartView, &UIChartView::valueChanged, this,
            &BudgetDetailViewController::chartViewValueChanged);
    connect(m_chartView, &UIChartView::leftButtonClicked, this,
            &BudgetDetailViewController::chartViewLeftButtonClick);
    connect(m_chartView, &UIChartView::rightButtonClicked, this,
            &BudgetDetailViewController::chartViewRightButtonClick);

    m_segmentControl->setType(UICustomSegmentedControl::kSkinVerticalTabs);
    connect(m_segmentControl, &UICustomSegmentedControl::valueChanged, this,
            &BudgetDetailViewController::changeType);
    // Pictures are numbered from 1 and types from 0, so budgetTab1.png belongs to type 0, the
    // battery. The order of appending decides which diagram a tab opens.
    QList<UICustomSegmentedControl::Item> tabs;
    for (int i = 1; i <= kDiagramCount; ++i) {
        tabs.append(UICustomSegmentedControl::Item::fromTab(
            KitImages::imageNamed(QStringLiteral("budgetTab%1.png").arg(i)),
            KitImages::imageNamed(QStringLiteral("budgetTab%1Highlighted.png").arg(i))));
    }
    m_segmentControl->setItems(tabs);

    m_statisticTable = new BudgetStatisticView(QRectF(), this);
    m_statisticTable->setObjectName(QStringLiteral("statisticTable"));
    m_statisticTable->hide();

    m_backgroundChartView = new UIImageView(QStringLiteral("chartBackground.png"), this);
    m_backgroundChartView->setObjectName(QStringLiteral("backgroundChartView"));
    m_backgroundChartView->show();
    // The order of the two lower() calls matters: the one lowered last ends up at the bottom, so
    // the page's picture lies beneath the chart's background instead of covering it.
    m_backgroundChartView->lower();
    if (UIImageView* background = backgroundImageView())
        background->lower();
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setHiddenTitleView(true);

    m_segmentControl->show();
    m_segmentControl->raise();
    m_loadIndicatorView = new LoadIndicatorView(content, this);
    m_loadIndicatorView->setObjectName(QStringLiteral("loadIndicator"));
    m_loadIndicatorView->setIndicatorType(5);
    m_loadIndicatorView->setLoadIndicatorColor(UIConfiguration::systemBraunColor());
    m_loadIndicatorView->hideLoadIndicator();
    m_loadIndicatorView->show();

    // Content handed over before the page was first shown goes into the new views.
    if (m_hasContent) {
        // The setters skip views that do not exist, so an early call stored the content and drew
        // nothing. Calling them again with the page's own members is harmless, as assigning a
        // member to itself changes nothing, and now the views get filled.
        if (m_contentType == kContentCategory)
            setCategory(m_category);
        else if (m_contentType == kContentAll)
            setIncomeArray(m_incomeArray, m_outcomeArray);
        else
            setCategoryArray(m_categoryArray, m_contentType);
    }

    // Selecting sends the switch's action, so the page starts on the battery.
    m_segmentControl->setSelectedIndex(kDiagramBattery);
    setLocalizedText();
}

// ---- Layout ---------------------------------------------------------------------------------

void BudgetDetailViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    if (!isViewLoaded())
        return;
    const int orientation = interfaceOrientation();
    // A stored orientation of 0 means that no layout has been done yet, so the first layout is not
    // taken for a rotation.
    const bool rotated = m_layoutOrientation != 0 && m_layoutOrientation != orientation;
    m_layoutOrientation = orientation;

    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // The left button exists just as long as the split view has handed over a popover. It is
        // created on the first layout after that and kept by later ones, so repeated layouts do
        // not stack up buttons.
        if (m_splitPopover) {
            if (!m_splitButton) {
                UIThemeButton* button = UIConfiguration::buttonItemWithText(m_splitButtonTitle);
                button->setObjectName(QStringLiteral("splitButton"));
                connect(button, &QAbstractButton::clicked, this,
                        &BudgetDetailViewController::showPopoverForSplitView);
                m_splitButton = button;
                bar->setLeftView(button);
            }
        } else if (m_splitButton) {
            bar->setLeftView(nullptr);
            m_splitButton = nullptr;
        }
    }

    const bool portrait = isPortrait();
    // The page's picture covers all of the page, however large the window, and the bar above
    // the chart spans it.
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(0, 0, width(), height()));
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        const QRectF place = bar->geometry();
        // Portrait keeps the left margin on the right as well, while landscape leaves a fixed 14.
        // With a width of 700 and the bar at x 20 that gives 660 in portrait and 666 in landscape.
        const double barWidth = portrait ? width() - 2 * place.x() : width() - place.x() - 14;
        bar->setFrame(QRectF(place.x(), place.y(), std::max(0.0, barWidth), place.height()));
    }
    const QRectF chart = chartFrame();
    const QRectF content = contentFrame();
    if (m_backgroundChartView)
        m_backgroundChartView->setFrame(chart);
    // The table hangs from the bottom of the content area, 67 above it in portrait and 57 in
    // landscape. QRectF::bottom() is exactly y plus height, without the one-pixel offset of QRect.
    if (m_statisticTable)
        m_statisticTable->setGeometry(QRectF(content.x(), content.bottom() - (portrait ? 67 : 57),
                                             content.width() - 15, kStatisticHeight)
                                          .toRect());
    if (m_segmentControl) {
        // The switch overlaps the chart's right edge by 6 and is centred on its height. Because of
        // the overlap it has to be raised above the chart afterwards.
        m_segmentControl->setFrame(
            QRectF(chart.right() - 6, chart.y() + std::round((chart.height() - kSwitchHeight) / 2),
                   kSwitchWidth, kSwitchHeight));
        m_segmentControl->raise();
    }
    // setHeight() keeps the top edge, so the battery gives up room at the bottom, where the table
    // lies. The result depends on content and diagram type, so a change of either needs a new
    // layout.
    QRectF batteryFrame = content;
    // Under the whole budget's battery sits the plan and fact table.
    if (m_contentType == kContentAll && m_diagramType == kDiagramBattery)
        batteryFrame.setHeight(content.height() - kStatisticHeight);
    if (m_batteryView)
        m_batteryView->setFrame(batteryFrame);
    if (m_pieView)
        m_pieView->setFrame(content);
    if (m_chartView)
        m_chartView->setFrame(content);
    if (m_cashFlowView)
        m_cashFlowView->setFrame(content);
    if (m_barGraphView)
        m_barGraphView->setFrame(content);
    if (m_loadIndicatorView)
        m_loadIndicatorView->setFrame(content);
    for (QWidget* view :
         {static_cast<QWidget*>(m_chartView.data()), static_cast<QWidget*>(m_pieView.data()),
          static_cast<QWidget*>(m_batteryView.data()), static_cast<QWidget*>(m_cashFlowView.data()),
          static_cast<QWidget*>(m_segmentControl.data())}) {
        if (view)
            view->update();
    }
    // Placed after the bar has its new frame, because the title's position is converted into the
    // bar's coordinates. The rotation step comes last, when the views that a popover may point at
    // have their new places.
    placeTitleLabel();
    if (rotated)
        didRotate();
}

// Centres the title over the diagram instead of over the bar. The label is made exactly as wide as
// its text, so this must run again whenever the text changes; the vertical position and the height
// stay as they were.
void BudgetDetailViewController::placeTitleLabel()
{
    UILabel* title = titleLabel();
    UIBaseNavigationItem* bar = topNavigationItemView();
    if (!title || !bar)
        return;
    const QRectF content = contentFrame();
    // Rounded up, so that a fractional width does not cut off the last letter.
    const double textWidth = std::ceil(title->textWidth());
    // In portrait the centre lies half of content.x() further left than in landscape: with x 20
    // and width 600 it is 310 instead of 320.
    const double centre =
        isPortrait() ? (content.x() + content.width()) / 2 : content.x() + content.width() / 2;
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The centre is in page coordinates but the title's frame is in the bar's, so the left edge,
    // half the text width before the centre, is converted.
    const QPointF inBar = bar->mapFrom(this, QPointF(centre - textWidth / 2, 0).toPoint());
    title->setFrame(
        QRectF(inBar.x(), title->geometry().y(), textWidth, title->geometry().height()));
}

void BudgetDetailViewController::didRotate()
{
    // The list's popover points at a button that moved: show it again at its new place.
    if (!m_recentSearchesPopoverController ||
        !m_recentSearchesPopoverController->isPopoverVisible())
        return;
    // The old controller is dismissed, scheduled for deletion and forgotten before the timer
    // starts, so showTransactionList() builds a fresh one. The timer is bound to this page and
    // does not fire if the page is destroyed first.
    m_recentSearchesPopoverController->dismiss(false);
    m_recentSearchesPopoverController->deleteLater();
    m_recentSearchesPopoverController = nullptr;
    QTimer::singleShot(kReopenListDelayMs, this, &BudgetDetailViewController::showTransactionList);
    if (m_contentType == kContentCategory)
        setTitleForCategory(m_category);
}

void BudgetDetailViewController::setTitleForCategory(const CategoryPtr& category)
{
    if (!category) {
        setTitleText(QString());
        return;
    }
    // A sub-category carries its parent's name in front: "Cafe" under "Food" reads "Food: Cafe".
    QString name = category->name();
    if (const CategoryPtr parent = category->parentCategory())
        name = QStringLiteral("%1: %2").arg(parent->name(), name);
    UILabel* title = titleLabel();
    const QFont font = title ? title->font() : UIConfiguration::barTitleFont();
    const double room = contentFrame().width();
    // The helper gets the title's font and the width of the diagram area as the room for name and
    // description. The label is placed afterwards, since its position depends on the finished
    // text.
    setTitleText(stringhelpers::stringWithDescription(name, category->description(), font, room));
    placeTitleLabel();
}

// Builds the right side anew on each call instead of changing the old one. Without the list button
// there is no edit button either: withEdit is not looked at when withList is false.
void BudgetDetailViewController::setTopBarRightSide(bool withList, bool withEdit)
{
    // Both pointers name buttons of the side about to be replaced. They are dropped before the
    // early returns, so no path leaves them pointing at old buttons.
    m_editButton = nullptr;
    m_transactionButton = nullptr;
    UIBaseNavigationItem* bar = topNavigationItemView();
    if (!bar)
        return;
    if (!withList) {
        if (bar->rightView())
            bar->setRightView(nullptr);
        m_topBarRightSide = nullptr;
        return;
    }
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("detailRightSide"));
    auto* list = new UIThemeButton(side);
    list->setObjectName(QStringLiteral("listButton"));
    UIThemeButton::Picture normal;
    normal.name = QStringLiteral("listButtonN.png");
    list->setBackgroundPicture(UIThemeButton::State::Normal, normal);
    UIThemeButton::Picture highlighted;
    highlighted.name = QStringLiteral("listButtonH.png");
    list->setBackgroundPicture(UIThemeButton::State::Highlighted, highlighted);
    list->setFrame(QRectF(0, 0, kListButtonSize, kListButtonSize));
    connect(list, &QAbstractButton::clicked, this,
            &BudgetDetailViewController::showTransactionList);
    m_transactionButton = list;
    double sideWidth = kListButtonSize;
    double sideHeight = kListButtonSize;
    if (withEdit) {
        UIThemeButton* edit = UIConfiguration::buttonItemWithText(Strings::text("EditButtonTitle"));
        edit->setObjectName(QStringLiteral("editButton"));
        edit->setParent(side);
        const QSize size = edit->size();
        // The edit button stands 5 to the right of the list button. The side's width includes that
        // gap, and its height is that of the taller button.
        edit->setFrame(QRectF(kListButtonSize + 5, 0, size.width(), size.height()));
        connect(edit, &QAbstractButton::clicked, this, &BudgetDetailViewController::editButtonTap);
        m_editButton = edit;
        sideWidth = kListButtonSize + 5 + size.width();
        sideHeight = std::max<double>(sideHeight, size.height());
    }
    side->resize(int(std::ceil(sideWidth)), int(std::ceil(sideHeight)));
    bar->setRightView(side);
    m_topBarRightSide = side;
}

// ---- Content --------------------------------------------------------------------------------

void BudgetDetailViewController::setCategory(const CategoryPtr& category)
{
    // Marks the content as worth replaying, so that a call made before the page was loaded is
    // repeated by loadView().
    m_hasContent = true;
    // Histogram and cash flow still hold the former content. With the flags down, the next choice
    // of either diagram configures it again.
    m_isGistogramConfigured = false;
    m_isCashFlowConfigured = false;
    m_contentType = kContentCategory;
    m_category = category;
    m_categoryFlowType = category ? category->flowType() : 0;
    m_currency = category ? category->actualCurrency() : defaultCurrency();
    setTitleForCategory(category);
    // A category with sub-categories gets the list button but no edit button, and neither does a
    // null category.
    setTopBarRightSide(true, category && !category->hasSubcategories());
    if (m_statisticTable)
        m_statisticTable->hide();

    const QDateTime begin = masterBeginDate();
    const QDateTime end = masterEndDate();
    const QList<QColor> palette = colorArray();
    UIReportDiagram::ItemList slices;
    UIReportDiagram::ItemList bars;
    // The caller must pass a non-null item. The colour index is wrapped here, so it may run past
    // the palette: 9 takes the colour at 1.
    const auto sliceOf = [&](const CategoryPtr& item, int colorIndex) {
        const DetailBudgetSums sums = detailSumsOf(item, begin, end);
        auto slice = std::make_shared<DiagramReportItem>(item->name(),
                                                         palette.at(colorIndex % palette.size()));
        slice->setPlanValue(sums.plan);
        slice->setFactValue(sums.fact);
        slice->setIsIncome(item->flowType() == Categories::kIncome);
        slice->setImage(item->image());
        return slice;
    };
    if (category && category->hasSubcategories()) {
        int colorIndex = 0;
        for (const CategoryPtr& child : category->categoryArray()) {
            if (!child)
                continue;
            const DetailBudgetSums sums = detailSumsOf(child, begin, end);
            // A sub-category is left out when plan and fact are both zero. One with no plan but 50
            // spent stays, as either amount is enough.
            if (detailIsZero(sums.plan) && detailIsZero(sums.fact))
                continue;
            slices.append(sliceOf(child, colorIndex));
            // Advances for the kept sub-categories alone, so the colours run on without gaps when
            // some are skipped.
            colorIndex = (colorIndex + 1) % palette.size();
        }
        // The lists share the same items, so a change made to an item through one of them shows in
        // the other.
        bars = slices;
    } else if (category) {
        slices.append(sliceOf(category, 0));
        // A second item is created for the bar graph instead of reusing the slice: setting the
        // shared one to red would recolour the pie too.
        auto bar = sliceOf(category, 0);
        bar->setColor(QColor(Qt::red));
        bars.append(bar);
    }

    // The battery shows the category's own sums, not the total of the slices gathered above.
    const DetailBudgetSums sums = detailSumsOf(category, begin, end);
    if (m_batteryView) {
        m_batteryView->setNumberColumn(1);
        m_batteryView->setPlanSum(sums.plan);
        m_batteryView->setFactSum(sums.fact);
        m_batteryView->setIsIncome(category && category->flowType() == Categories::kIncome);
    }
    if (m_pieView) {
        if (UIReportDiagram* pie = m_pieView->pieView())
            pie->setItems(slices);
        m_pieView->setShowSwitch(true);
        m_pieView->setShowBoth(false);
    }
    if (m_barGraphView)
        m_barGraphView->setItems(bars);
    setupDateInterval();
}

void BudgetDetailViewController::setCategoryArray(const CategoryList& categories, int type)
{
    m_hasContent = true;
    m_isGistogramConfigured = false;
    m_isCashFlowConfigured = false;
    // Whatever is not income is stored as expense, so this setter cannot leave the page in the
    // category or whole-budget state.
    m_contentType = type == kContentIncome ? kContentIncome : kContentExpense;
    m_categoryArray = categories;
    // A section of one category is shown in that category's currency.
    m_currency = categories.size() == 1 && categories.first() ? categories.first()->actualCurrency()
                                                              : defaultCurrency();
    setTitleText(Strings::text(m_contentType == kContentIncome ? "IncomeTitle" : "OutcomeTitle"));
    placeTitleLabel();
    setTopBarRightSide(false, false);
    if (m_statisticTable)
        m_statisticTable->hide();

    const QDateTime begin = masterBeginDate();
    const QDateTime end = masterEndDate();
    const QList<QColor> palette = colorArray();
    UIReportDiagram::ItemList slices;
    DetailBudgetSums total;
    int colorIndex = 0;
    for (const CategoryPtr& category : categories) {
        if (!category)
            continue;
        const DetailBudgetSums sums = detailSumsOf(category, begin, end);
        // Added before the zero test, so the totals cover the categories that get no slice as
        // well.
        total.plan += sums.plan;
        total.fact += sums.fact;
        if (detailIsZero(sums.plan) && detailIsZero(sums.fact))
            continue;
        auto slice = std::make_shared<DiagramReportItem>(category->name(), palette.at(colorIndex));
        slice->setPlanValue(sums.plan);
        slice->setFactValue(sums.fact);
        slice->setIsIncome(category->flowType() == Categories::kIncome);
        slice->setImage(category->image());
        slices.append(slice);
        // Wraps at once, so the plain palette.at() above stays within range: after index 7 comes
        // 0.
        colorIndex = (colorIndex + 1) % palette.size();
    }
    if (m_batteryView) {
        m_batteryView->setNumberColumn(1);
        m_batteryView->setPlanSum(total.plan);
        m_batteryView->setFactSum(total.fact);
        m_batteryView->setIsIncome(m_contentType == kContentIncome);
    }
    if (m_pieView) {
        if (UIReportDiagram* pie = m_pieView->pieView())
            pie->setItems(slices);
        m_pieView->setShowSwitch(true);
        m_pieView->setShowBoth(false);
    }
    if (m_barGraphView)
        m_barGraphView->setItems(slices);
    setupDateInterval();
}

void BudgetDetailViewController::setIncomeArray(const CategoryList& incomeArray,
                                                const CategoryList& outcomeArray)
{
    m_hasContent = true;
    m_isGistogramConfigured = false;
    m_isCashFlowConfigured = false;
    m_contentType = kContentAll;
    m_incomeArray = incomeArray;
    m_outcomeArray = outcomeArray;
    // Income and expense categories may be kept in different currencies, so the whole budget is
    // shown in the default one.
    m_currency = defaultCurrency();
    setTitleText(Strings::text("FiltrTypeAllTitle"));
    placeTitleLabel();
    setTopBarRightSide(false, false);

    const QDateTime begin = masterBeginDate();
    const QDateTime end = masterEndDate();
    const QList<QColor> palette = colorArray();
    // Every category gets a slice here, also one with nothing planned or spent.
    const auto slicesOf = [&](const CategoryList& categories, DetailBudgetSums& total) {
        // The colours start over for each list, so the first income and the first expense category
        // share a colour. The totals are added to the caller's variable.
        UIReportDiagram::ItemList slices;
        int colorIndex = 0;
        for (const CategoryPtr& category : categories) {
            if (!category)
                continue;
            const DetailBudgetSums sums = detailSumsOf(category, begin, end);
            total.plan += sums.plan;
            total.fact += sums.fact;
            auto slice =
                std::make_shared<DiagramReportItem>(category->name(), palette.at(colorIndex));
            slice->setPlanValue(sums.plan);
            slice->setFactValue(sums.fact);
            slice->setIsIncome(category->flowType() == Categories::kIncome);
            slice->setImage(category->image());
            slices.append(slice);
            colorIndex = (colorIndex + 1) % palette.size();
        }
        return slices;
    };
    DetailBudgetSums income;
    DetailBudgetSums expense;
    // Both calls must come before the views are filled, because they produce the totals as well as
    // the slices.
    const UIReportDiagram::ItemList incomeSlices = slicesOf(incomeArray, income);
    const UIReportDiagram::ItemList expenseSlices = slicesOf(outcomeArray, expense);

    if (m_batteryView) {
        // The first column takes income and the one with the _2 setters takes expense. The content
        // setters for a category or a section use a single column.
        m_batteryView->setPlanSum(income.plan);
        m_batteryView->setFactSum(income.fact);
        m_batteryView->setPlanSum_2(expense.plan);
        m_batteryView->setFactSum_2(expense.fact);
        m_batteryView->setIsIncome(true);
        m_batteryView->setNumberColumn(2);
    }
    // Filled here but not shown: setDiagramType() brings the table up, and only beside the battery
    // of the whole budget.
    if (m_statisticTable) {
        m_statisticTable->setPlanIncomeSum(income.plan);
        m_statisticTable->setFactIncomeSum(income.fact);
        m_statisticTable->setPlanOutcomeSum(expense.plan);
        m_statisticTable->setFactOutcomeSum(expense.fact);
        m_statisticTable->reloadData();
    }
    if (m_pieView) {
        // Income goes into the first pie and expense into pieView(), the same pie that the other
        // contents use alone. Their setShowBoth(false) therefore leaves the expense pie's view in
        // charge of their data.
        if (UIReportDiagram* first = m_pieView->firstPieView())
            first->setItems(incomeSlices);
        if (UIReportDiagram* second = m_pieView->pieView())
            second->setItems(expenseSlices);
        m_pieView->setShowBoth(true);
        m_pieView->setShowSwitch(true);
    }
    if (m_barGraphView)
        m_barGraphView->setItems(incomeSlices + expenseSlices);
    setupDateInterval();
}

void BudgetDetailViewController::clearData()
{
    // Nothing is left to replay, so a page loaded after this call starts out empty.
    m_hasContent = false;
    m_isGistogramConfigured = false;
    m_isCashFlowConfigured = false;
    m_category.reset();
    m_contentType = kContentCategory;
    m_currency.reset();
    setTitleText(QString());
    if (m_statisticTable)
        m_statisticTable->hide();
    setTopBarRightSide(false, false);
    if (m_pieView) {
        if (UIReportDiagram* pie = m_pieView->pieView())
            pie->setItems({});
        m_pieView->setShowSwitch(true);
        m_pieView->setShowBoth(false);
    }
    if (m_barGraphView)
        m_barGraphView->setItems({});
    if (m_batteryView) {
        m_batteryView->setPlanSum(0);
        m_batteryView->setFactSum(0);
        m_batteryView->setNumberColumn(1);
        m_batteryView->setIsIncome(false);
    }
    // Hides the diagram but keeps m_diagramType, so setDiagramType() with the same type brings it
    // back. The load indicator shown next stays until that call, which begins by hiding it.
    removeShownDiagram();
    if (m_loadIndicatorView)
        m_loadIndicatorView->showLoadIndicator();
}

// ---- Diagrams -------------------------------------------------------------------------------

void BudgetDetailViewController::removeShownDiagram()
{
    if (QWidget* view = diagramView(m_diagramType))
        view->hide();
    // The table accompanies the battery, so it leaves the page along with it.
    if (m_diagramType == kDiagramBattery && m_statisticTable)
        m_statisticTable->hide();
}

// Passing the current type is allowed and useful: the diagram is hidden and shown afresh, which
// redraws it with the present content.
void BudgetDetailViewController::setDiagramType(int diagramType)
{
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
    if (m_diagramType == kDiagramNone && diagramType != kDiagramNone && m_segmentControl)
        m_segmentControl->show();
    // Must run before the new type is stored, because it finds the view to hide through
    // m_diagramType.
    removeShownDiagram();
    m_diagramType = diagramType;
    // Before the views are loaded the type is merely remembered.
    if (!isViewLoaded()) {
        refreshGui();
        return;
    }
    switch (diagramType) {
    case kDiagramBattery:
        if (m_batteryView) {
            m_batteryView->show();
            m_batteryView->reloadDataWithAnimated(true);
        }
        if (m_contentType == kContentAll && m_statisticTable) {
            m_statisticTable->show();
            m_statisticTable->raise();
        }
        break;
    case kDiagramPies:
    case kDiagramBarGraph:
        if (QWidget* view = diagramView(diagramType)) {
            view->show();
            view->update();
        }
        break;
    case kDiagramHistogram:
        // Content that is already configured just needs a repaint. Otherwise the indicator goes up
        // first and the diagram is configured for the current content, so a chart nobody opens
        // costs nothing.
        if (m_isGistogramConfigured) {
            if (m_chartView)
                m_chartView->update();
        } else {
            if (m_loadIndicatorView)
                m_loadIndicatorView->showLoadIndicator();
            configureChartView();
        }
        if (m_chartView)
            m_chartView->show();
        // The indicator is lifted above the chart, which would otherwise cover it.
        if (m_loadIndicatorView)
            m_loadIndicatorView->raise();
        break;
    case kDiagramCashFlow:
        if (m_isCashFlowConfigured) {
            if (m_cashFlowView)
                m_cashFlowView->update();
        } else {
            if (m_loadIndicatorView)
                m_loadIndicatorView->showLoadIndicator();
            configureCashFlowReportView();
        }
        if (m_cashFlowView)
            m_cashFlowView->show();
        if (m_loadIndicatorView)
            m_loadIndicatorView->raise();
        break;
    default:
        break;
    }
    // Raised last, so the switch stays reachable above a table or an indicator lifted a moment
    // ago.
    if (m_segmentControl)
        m_segmentControl->raise();
    // The battery's height depends on the diagram type, so the frames are computed again after
    // each change.
    refreshGui();
}

void BudgetDetailViewController::changeType()
{
    if (!m_segmentControl)
        return;
    const int type = m_segmentControl->selectedIndex();
    setDiagramType(type);
    // The range test protects the lookup in kDiagramEvents; an index outside the tabs is still
    // passed to setDiagramType() but logs nothing.
    if (type >= 0 && type < kDiagramCount)
        Analytics::instance().logEvent(QString::fromLatin1(kDiagramEvents[type]));
}

void BudgetDetailViewController::setLocalizedText()
{
    if (!isViewLoaded())
        return;
    // Choosing the current type again redraws the diagram in the new language.
    setDiagramType(m_diagramType);
    if (m_batteryView)
        m_batteryView->setLocalizedText();
    if (m_pieView)
        m_pieView->setLocalizedText();
    // The section titles are texts of the interface language too.
    if (m_contentType == kContentIncome || m_contentType == kContentExpense)
        setTitleText(
            Strings::text(m_contentType == kContentIncome ? "IncomeTitle" : "OutcomeTitle"));
    else if (m_contentType == kContentAll)
        setTitleText(Strings::text("FiltrTypeAllTitle"));
    // A translated title has another width, so the label is measured and centred again. A
    // category's title is a name from the data and is not replaced here.
    placeTitleLabel();
}

// ---- Buttons --------------------------------------------------------------------------------

void BudgetDetailViewController::showTransactionList()
{
    Analytics::instance().logEvent(QStringLiteral("BudgetShowTransactionList"));
    // The popover hangs on the diagram on screen; when none is shown, the page itself serves.
    QWidget* anchor = shownDiagramView();
    if (!anchor)
        anchor = this;
    auto* list = new TransactionListViewController;
    list->setCategory(m_category);
    auto* stack = new NavigationController(list);
    // One transaction list at a time: the former popover is closed and scheduled for deletion
    // before its pointer is overwritten.
    if (m_recentSearchesPopoverController) {
        if (m_recentSearchesPopoverController->isPopoverVisible())
            m_recentSearchesPopoverController->dismiss(false);
        m_recentSearchesPopoverController->deleteLater();
        m_recentSearchesPopoverController = nullptr;
    }
    auto* popover = new PopoverController(stack, this);
    popover->setObjectName(QStringLiteral("transactionListPopover"));
    popover->setPopoverContentSize(list->contentSizeForViewInPopoverView());
    list->setPopoverController(popover);
    m_recentSearchesPopoverController = popover;
    QRect anchorRect(0, 0, 10, 10);
    if (m_transactionButton) {
        // The button's corner is taken in page coordinates and then converted to the anchor's.
        // With the button at (600, 10) and the diagram at (50, 60) the result is (550, -50), a
        // point above the diagram.
        QPoint origin = m_transactionButton->mapTo(this, QPoint(0, 0));
        if (anchor != this)
            origin = anchor->mapFrom(this, origin);
        anchorRect = QRect(origin, m_transactionButton->size());
    }
    popover->presentPopoverFromRect(anchorRect, anchor, UIPopover::kAnyArrowDirection, true);

    // The chosen column counts only while the histogram is the current diagram; otherwise the list
    // opens on the period of the category list.
    const int column = m_chartView && m_diagramType == kDiagramHistogram
                           ? m_chartView->selectedIndex()
                           : kNotFound;
    if (column >= 0 && column < m_chartItems.size()) {
        // The list steps by the period the column stands for.
        std::shared_ptr<Periodicity> rule;
        // The length of a step is looked for in order: the category's first plan line, then the
        // profile's settings. A rule that is not weekly, monthly or yearly leaves the category
        // list's period kind.
        const std::shared_ptr<PlanItem> first = m_category ? m_category->firstPlanItem() : nullptr;
        if (first)
            rule = first->periodicity();
        const auto provider = OpenProfile::dataProvider();
        const auto settings = provider ? provider->settingsHandler() : nullptr;
        if (!rule && settings)
            rule = settings->periodicityType();
        int period = masterSelectedPeriod();
        switch (rule ? rule->periodicityType() : 0) {
        case Periodicity::TypeWeekly:
            period = BudgetCategoryListViewController::kPeriodWeek;
            break;
        case Periodicity::TypeMonthly:
            period = BudgetCategoryListViewController::kPeriodMonth;
            break;
        case Periodicity::TypeYearly:
            period = BudgetCategoryListViewController::kPeriodYear;
            break;
        default:
            break;
        }
        // The dates come from the column itself, so a chosen March column opens the list on March,
        // whatever period the category list shows.
        const BudgetReportItem& item = m_chartItems.at(column);
        list->selectPeriod(period, item.date(), item.endDate());
    } else {
        list->selectPeriod(masterSelectedPeriod(), masterBeginDate(), masterEndDate());
    }
}

void BudgetDetailViewController::editButtonTap()
{
    if (!m_category)
        return;
    auto* editor = new BudgetEditViewController(TableViewStyle::Grouped);
    editor->setFlowType(m_category->flowType());
    editor->setCategory(m_category);
    // The plan line to edit is looked up by date: today, unless a histogram column is chosen, in
    // which case it is the column's first day. The choice is brought up to date before the index
    // is read.
    QDateTime date = Clock::now();
    if (m_diagramType == kDiagramHistogram && m_chartView) {
        chartViewValueChanged();
        if (m_selectedChartIndex >= 0 && m_selectedChartIndex < m_chartItems.size())
            date = m_chartItems.at(m_selectedChartIndex).date();
    }
    const std::shared_ptr<PlanItem> planItem =
        m_planItemLogic ? m_planItemLogic->planItemForCategory(m_category, date) : nullptr;
    // May be null, when there is no plan logic or it finds no line for the date.
    editor->setPlanItem(planItem);
    // A merge may have held back the plan logic's refresh; without a line to edit here the list
    // would go on showing what was there before it.
    if (m_planItemLogic && planItem && m_planItemLogic->waitPerform() &&
        !m_planItemLogic->existBudget(m_category, planItem->beginDate(), planItem->endDate())) {
        // The copy keeps the logic alive during the delay even if clearLogic() drops the member
        // meanwhile. The timer is bound to the page, so destroying the page cancels the call.
        std::shared_ptr<PlanItemLogic> logic = m_planItemLogic;
        QTimer::singleShot(kPerformDelayMs, this, [logic] { logic->perform(); });
    }
    if (m_chartView)
        m_selectedChartIndex = m_chartView->selectedIndex();
    auto* stack = new NavigationController(editor);
    // The stack gets the editor's size before it is presented.
    stack->resize(int(BudgetEditViewController::kWidth), int(BudgetEditViewController::kHeight));
    ModalPresenter::current()->presentModal(stack, this, true);
}

void BudgetDetailViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    // Closes the transaction list. The split view's popover is not touched here, since this page
    // merely refers to it.
    if (m_recentSearchesPopoverController) {
        if (m_recentSearchesPopoverController->isPopoverVisible())
            m_recentSearchesPopoverController->dismiss(false);
        m_recentSearchesPopoverController->deleteLater();
        m_recentSearchesPopoverController = nullptr;
    }
}

// ---- Split view -----------------------------------------------------------------------------

void BudgetDetailViewController::splitViewWillHideViewController(UIPopover* popover,
                                                                 const QString& buttonTitle)
{
    // Both values are kept even before the page is loaded; the layout creates the button from
    // them, so here it is enough to ask for one when there are views.
    m_splitPopover = popover;
    m_splitButtonTitle = buttonTitle;
    if (isViewLoaded())
        refreshGui();
}

void BudgetDetailViewController::splitViewWillShowViewController()
{
    // With the popover forgotten, the next layout takes the button off the bar.
    m_splitPopover = nullptr;
    if (isViewLoaded())
        refreshGui();
}

UIPopover* BudgetDetailViewController::splitPopoverController() const
{
    return m_splitPopover;
}

void BudgetDetailViewController::showPopoverForSplitView()
{
    // The popover may be gone by the time of the click. It points at a small square in the bar's
    // top left corner, where the coordinates are the bar's own.
    if (m_splitPopover && topNavigationItemView() != nullptr)
        m_splitPopover->presentFromRect(QRect(0, 0, 10, 10), topNavigationItemView(),
                                        UIPopover::ArrowDirection::Left, true);
}

// ---- Observers ------------------------------------------------------------------------------

void BudgetDetailViewController::clearLogic()
{
    // Later calls find null and go on without the logic: editButtonTap(), for one, opens the
    // editor with no plan line.
    m_planItemLogic.reset();
    m_transactionLogic.reset();
    m_currencyLogic.reset();
}

// Runs on changes reported by the transaction and currency logics. The sums in the battery, pie
// and bar views stay those of the last content setter until it is called again.
void BudgetDetailViewController::transactionsUpdated() {}

} // namespace dorvask
