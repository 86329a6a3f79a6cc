/*
 * Shows one report at a time in a tab and keeps it in step with the profile's data. Choosing a
 * kind or a filter, or appearing after a change notice, starts a load: the figures are computed on
 * the load indicator's queue, handed back to the main thread and installed as the page for that
 * kind. At most one report load runs at once; a request made meanwhile calls it off and is
 * answered by a fresh load when it ends. Touching an item pushes a drill-down page on the
 * navigation stack, and reloaded balance and plan-versus-fact items are passed on to the pages
 * already open. Members and widgets are touched on the main thread, while the queued work gets
 * copies and shared pointers.
 */
#include "ui/reports/ReportMasterViewController.h"

#include "export/ExportLogic.h"
#include "foundation/CancelToken.h"
#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/BalanceSumsBeforeDates.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/BalanceSumChanges.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "platform/MailComposer.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/Messager.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TabPicture.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/AllTransactionReportView.h"
#include "ui/reports/AssetsCashFlowReportView.h"
#include "ui/reports/BalanceReportSimpleAssetsView.h"
#include "ui/reports/CashFlowReportView.h"
#include "ui/reports/CashFlowTextReportView.h"
#include "ui/reports/DetailReportViewController.h"
#include "ui/reports/FutureBalanceFiltrViewController.h"
#include "ui/reports/FutureBalanceReportView.h"
#include "ui/reports/LegendTableViewCell.h"
#include "ui/reports/PlanActualDetailReportViewController.h"
#include "ui/reports/ReportAreaBackground.h"
#include "ui/reports/ReportFilterViewController.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportPageLayout.h"
#include "ui/reports/ReportTypeExportViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QThread>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace dorvask {

namespace {

constexpr int kLoadIndicatorGenerateReport = 5;
constexpr int kTitleMinimumFontSize = 15;

// The sides of the plan-versus-fact report whose data make the rate prompt worthwhile.
constexpr int kTabReviewBothSides = 1;
constexpr int kTabReviewExpenseSide = 2;
constexpr int kTabReviewIncomeSide = 3;

constexpr int kTabToggleFlipMs = 750;
// The popover and button sizes below are in points. The button sizes and insets feed the static
// frame functions, which also bound the title, so a wider button leaves the title less room.
constexpr QSize kTabFutureBalanceFilterSize(320, 480);
constexpr QSize kTabExportListSize(320, 120);
constexpr QSizeF kTabFilterButtonSize(80, 26);
constexpr QSizeF kTabToggleButtonSize(54, 27);
constexpr QSizeF kTabExportButtonSize(54, 26);
constexpr QSizeF kTabFutureBalanceButtonSize(50, 30);
constexpr double kTabRightButtonInset = 20;
constexpr double kTabLeftButtonInset = 20;

// One row of kKinds, which is read as kKinds[kind]. A new kind needs its row at the matching
// position, and isShownKind has to cover it.
struct KindInfo
{
    const char* titleKey;
    const char* eventName;
};

// By kind; kind 5's title is built apart.
const KindInfo kKinds[] = {
    {"ReportTypeBalanceName", "ReportAssetsLiabilitiesTap"},
    {"ReportTypePlanFactInOutcomeName", "ReportPlanFactTap"},
    {"ReportTypeBudgetName", "ReportCashFlowTap"},
    {"ReportTypeCashFlowHTMLName", "ReportCashFlowTextTap"},
    {"BalanceReportTypeAssetCashFlow", "ReportAssetCashFlowTap"},
    {"FutureBalanceReportTitle", "ReportFutureBalanceTap"},
    {"ReportTypeAllTransactionsName", "ReportAllTransactionTap"},
};

// Guards the reads of kKinds: a kind outside this range has no row there, so callers test it
// before indexing.
bool isShownKind(int kind)
{
    return kind >= ReportMasterViewController::kReportBalance &&
           kind <= ReportMasterViewController::kReportAllTransactions;
}

// May be null when there is no default handler; the callers here test the pointer and go on
// without dates or with the unmerged state.
std::shared_ptr<SettingsHandler> settings()
{
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

// The plan-versus-fact items among a page's children.
PlanActualDetailReportViewController::ItemList diagramChildren(const ReportItem::ItemList& items)
{
    // Items of another type fail the cast and are left out, so the result can be shorter than the
    // input.
    PlanActualDetailReportViewController::ItemList children;
    for (const auto& child : items) {
        if (auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(child))
            children.append(diagram);
    }
    return children;
}

// The children of the first item with that key; none when the item is gone.
ReportItem::ItemList childrenOfKey(const ReportItem::ItemList& items, const QString& key)
{
    for (const auto& item : items) {
        if (item && item->primaryKey() == key)
            return item->items();
    }
    return {};
}

// Walks up the meta-object chain, so a screen of a derived class matches its base's name too. The
// namespace is cut off before comparing: "dorvask::DetailReportViewController" becomes
// "DetailReportViewController". A name without a colon stays whole, because lastIndexOf then gives
// -1 and the cut starts at 0.
bool isScreenOfClass(const QObject* screen, const QString& className)
{
    for (const QMetaObject* meta = screen->metaObject(); meta != nullptr;
         meta = meta->superClass()) {
        QString name = QString::fromLatin1(meta->className());
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        if (name == className)
            return true;
    }
    return false;
}

// Lays a drill-down page out again once its popover has gone: laying it out closes the popover,
// and the filter screen in there tells of every change while the user is still choosing.
class RelayoutAfterPopover : public QObject
{
public:
    // The object name by which relayoutWhenFree finds a helper already waiting on a popover, so
    // that repeated changes don't stack up several of them.
    static constexpr QLatin1StringView kName{"relayoutAfterPopover"};

    // The popover owns the helper, which therefore can't outlive it. The page is held weakly
    // because it may be popped and destroyed while the popover is still up.
    RelayoutAfterPopover(ReportDetailPage* page, QWidget* popover)
        : QObject(popover)
        , m_page(page)
    {
        setObjectName(kName);
        popover->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter comes off before the page is laid out, since the layout deals with the
        // popover again and another hide event must not start a second round. Deletion is deferred
        // because this object's own handler is still running.
        if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            if (m_page)
                m_page->reloadView();
            deleteLater();
        }
        // The event is passed on, so the popover still handles its own hiding.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<ReportDetailPage> m_page;
};

// Pages under the top one are laid out when they show again; the top one now, or after its
// popover.
void relayoutWhenFree(ReportDetailPage* page, NavigationController* stack)
{
    // Three cases end here: no page, a page lying under another one, and a page that isn't on
    // screen.
    if (page == nullptr || stack->topViewController() != page || !page->isVisible())
        return;
    PopoverController* popover = page->myPopoverController();
    if (popover != nullptr && popover->isPopoverVisible()) {
        // Only direct children are searched, as the helper is parented straight to the popover.
        // With one already waiting there is nothing to add: its single layout will use whatever
        // items the page holds by then.
        if (popover->findChild<QObject*>(RelayoutAfterPopover::kName, Qt::FindDirectChildrenOnly) ==
            nullptr)
            new RelayoutAfterPopover(page, popover);
        return;
    }
    page->reloadView();
}

// The toggle button turning over about its vertical axis: its old picture turns away and the
// new one turns in from behind, from the right or the left.
class ToggleFlipOverlay : public QWidget
{
public:
    // The two pictures are snapshots taken by the caller, so the overlay doesn't depend on the
    // button while it turns. It keeps no clock of its own: an animation drives it through
    // setProgress.
    ToggleFlipOverlay(QPixmap outgoing, QPixmap incoming, bool fromRight, QWidget* parent)
        : QWidget(parent)
        , m_outgoing(std::move(outgoing))
        , m_incoming(std::move(incoming))
        , m_fromRight(fromRight)
    {
        // Clicks fall through to the real button underneath, which can then end a running turn and
        // start the next.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setProgress(double progress)
    {
        // Clamped because the angle below is derived from it and is meant to stay within one half
        // turn.
        m_progress = std::clamp(progress, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With fromRight, progress 0.25 gives 45 degrees turned, drawn as -45 with the old
        // picture; progress 0.75 gives 135, which becomes -45 and then +45 with the new one. At
        // 0.5 the face stands edge-on, so the change of picture isn't seen.
        const double turned = 180.0 * m_progress;
        const bool firstHalf = turned < 90.0;
        // The far half shows the new face, already turned half way from the other side.
        const double angle = (firstHalf ? turned : turned - 180.0) * (m_fromRight ? -1.0 : 1.0);
        const QPointF centre = QRectF(rect()).center();
        // QTransform applies the last call first: a point is moved so that the centre lies at the
        // origin, turned, and moved back. Without the two translations the picture would swing
        // about the widget's left edge.
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(angle, Qt::YAxis);
        turn.translate(-centre.x(), -centre.y());
        painter.setTransform(turn);
        painter.drawPixmap(rect(), firstHalf ? m_outgoing : m_incoming);
    }

private:
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_fromRight = true;
    double m_progress = 0;
};

} // namespace

// The logics are fetched before observeLogics registers with them, and the view isn't built yet.
// Notices can therefore arrive before loadView, which is why the handlers check for the view or
// for its widgets.
ReportMasterViewController::ReportMasterViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFullScreen);
    setTitleText(Strings::text("ReportsPageTitle"));
    setWindowIcon(tabPicture());

    m_transactionsLogic = openProfileLogic<TransactionLogic, Transaction>();
    m_balanceLogic = openProfileLogic<BalanceLogic, Balance>();
    m_currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
    m_planItemLogic = openProfileLogic<PlanItemLogic, PlanItem>();
    m_categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    m_classTypeLogic = openProfileLogic<ClassTypeLogic, ClassType>();
    m_payeeLogic = openProfileLogic<PayeeLogic, Payee>();
    m_diagramLogic = openProfileLogic<DiagramReportItemLogic, DiagramReportItem>();
    observeLogics();
    m_exportLogic = new ExportLogic(this);
    m_exportLogic->setDelegate(this);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    (void)center.addObserver(notifications::kDataUpdate, this,
                             [this](const Notification&) { dataChanged(); });
    (void)center.addObserver(notifications::kChangeLanguage, this,
                             [this](const Notification&) { setLocalizedText(); });
}

// The callbacks registered with the notification centre and the logics capture this, and shared
// logics may live longer than the screen, so each registration is taken back here. Logics already
// dropped by clearLogic are null and skipped.
ReportMasterViewController::~ReportMasterViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    const QList<BaseLogic*> observed = {m_transactionsLogic.get(), m_balanceLogic.get(),
                                        m_currencyLogic.get(),     m_planItemLogic.get(),
                                        m_categoryLogic.get(),     m_classTypeLogic.get(),
                                        m_payeeLogic.get()};
    for (BaseLogic* logic : observed) {
        if (logic != nullptr)
            logic->removeTarget(this);
    }
}

// Registers the same two callbacks with six logics: a change marks the report as out of date, and
// a clearing drops the pointers. A logic may be null when its profile part couldn't be opened, and
// is then left out. Whatever is registered here has to be in the destructor's list as well.
void ReportMasterViewController::observeLogics()
{
    const auto changed = [this] { dataChanged(); };
    const auto cleared = [this] { clearLogic(); };
    const QList<BaseLogic*> observed = {m_transactionsLogic.get(), m_balanceLogic.get(),
                                        m_planItemLogic.get(),     m_categoryLogic.get(),
                                        m_classTypeLogic.get(),    m_payeeLogic.get()};
    for (BaseLogic* logic : observed) {
        if (logic != nullptr)
            logic->addTarget(this, changed, {}, cleared);
    }
    // Registered apart because a currency change doesn't wait for the next appearance: it reloads
    // at once when the tab is on screen.
    if (m_currencyLogic)
        m_currencyLogic->addTarget(
            this, [this] { dataChangedForce(); }, {}, cleared);
}

// ---- Frames ------------------------------------------------------------------------------

QRectF ReportMasterViewController::reportFrame(const QSizeF& page)
{
    return reportpagelayout::reportFrame(page);
}

QRectF ReportMasterViewController::topLineFrame(const QSizeF& page)
{
    return reportpagelayout::topLineFrame(page);
}

QRectF ReportMasterViewController::filterButtonFrame(const QSizeF& page)
{
    // A negative offset places the button from the right edge, a positive one from the left.
    return reportpagelayout::barButtonFrame(page, kTabFilterButtonSize, -kTabRightButtonInset);
}

QRectF ReportMasterViewController::toggleButtonFrame(const QSizeF& page)
{
    // The filter button's inset and width plus the spacing put the toggle directly to the left of
    // that button. With the values above that is 20 + 80 points and the spacing.
    return reportpagelayout::barButtonFrame(
        page, kTabToggleButtonSize,
        -(kTabRightButtonInset + kTabFilterButtonSize.width() + reportpagelayout::kButtonSpacing));
}

QRectF ReportMasterViewController::exportButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(page, kTabExportButtonSize, kTabLeftButtonInset);
}

QRectF ReportMasterViewController::futureBalanceFilterButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(page, kTabFutureBalanceButtonSize, 23, 16);
}

QRectF ReportMasterViewController::titleFrame(const QSizeF& page)
{
    // Both left-hand buttons count, shown or not, so the title keeps its place when the kind
    // changes and a different button appears.
    const double leftEnd =
        std::max(exportButtonFrame(page).right(), futureBalanceFilterButtonFrame(page).right());
    return reportpagelayout::titleFrame(page, leftEnd, toggleButtonFrame(page).left());
}

QRectF ReportMasterViewController::assetScrollFrame(const QSizeF& page)
{
    // Two points are left free above and below, which is the 4 that assetContentHeight takes off.
    return reportFrame(page).adjusted(0, 2, 0, -2);
}

// The table's height is the room for its rows plus half a row at the end, but at least the visible
// area, so a short table still fills the page and a long one scrolls.
double ReportMasterViewController::assetContentHeight(const QSizeF& page, qsizetype rows)
{
    const double fitted = reportFrame(page).height() - 4;
    const double needed = AssetsCashFlowReportView::kFirstRowTop +
                          double(rows) * AssetsCashFlowReportView::kRowHeight +
                          AssetsCashFlowReportView::kRowHeight / 2;
    return std::max(fitted, needed);
}

QIcon ReportMasterViewController::tabPicture()
{
    // Three bars on a baseline.
    return drawnTabPicture([](QPainter& painter) {
        painter.drawLine(QPointF(4, 25), QPointF(26, 25));
        painter.drawRect(QRectF(6.5, 15, 4, 10));
        painter.drawRect(QRectF(13, 8, 4, 17));
        painter.drawRect(QRectF(19.5, 12, 4, 13));
    });
}

// ---- State -------------------------------------------------------------------------------

int ReportMasterViewController::showReportType() const
{
    return m_showReportType;
}

// True while the shown report is older than the data. Notices set it, and preparing a load clears
// it.
bool ReportMasterViewController::dataChange() const
{
    return m_dataChange;
}

// True while the cash flow is shown in its graph form, which is the form a new chart starts in; it
// also decides which way the button turns on the next click.
bool ReportMasterViewController::toggle() const
{
    return m_toggle;
}

// For the asset cash flow this is the scroll area and not the table inside it, so a cast to the
// table's class gives null.
QWidget* ReportMasterViewController::reportView() const
{
    return m_reportView;
}

PopoverController* ReportMasterViewController::myPopoverController() const
{
    return m_myPopoverController;
}

LoadIndicatorView* ReportMasterViewController::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

ExportLogic* ReportMasterViewController::exportLogic() const
{
    return m_exportLogic;
}

UILabel* ReportMasterViewController::theTitleLabel() const
{
    return m_theTitleLabel;
}

UIThemeButton* ReportMasterViewController::filtrButton() const
{
    return m_filtrButton;
}

ReportIconButton* ReportMasterViewController::emailButton() const
{
    return m_emailButton;
}

ReportIconButton* ReportMasterViewController::toggleButton() const
{
    return m_toggleButton;
}

ReportIconButton* ReportMasterViewController::futureBalanceFiltrButton() const
{
    return m_futureBalanceFiltrButton;
}

ReportItem::ItemList ReportMasterViewController::reportAssetsLiabilitiesItems() const
{
    return m_reportAssetsLiabilitiesItems;
}

DiagramReportItemLogic::DiagramList ReportMasterViewController::reportPlanFactItems() const
{
    return m_reportPlanFactItems;
}

QList<BudgetReportItem> ReportMasterViewController::reportCashFlowGraphItems() const
{
    return m_reportCashFlowGraphItems;
}

QList<BudgetReportItem> ReportMasterViewController::reportCashFlowGraphAccumulativeItems() const
{
    return m_reportCashFlowGraphAccumulativeItems;
}

QList<std::shared_ptr<Categories>> ReportMasterViewController::reportCashFlowTextItems() const
{
    return m_reportCashFlowTextItems;
}

QList<AssetsReportItem> ReportMasterViewController::reportAssetsCashFlowItems() const
{
    return m_reportAssetsCashFlowItems;
}

DiagramReportItemLogic::SeriesList ReportMasterViewController::reportFutureBalanceItems() const
{
    return m_reportFutureBalanceItems;
}

DiagramReportItemLogic::TransactionList
ReportMasterViewController::reportAllTransactionItems() const
{
    return m_reportAllTransactionItems;
}

// ---- View --------------------------------------------------------------------------------

void ReportMasterViewController::loadView()
{
    UIBaseViewController::loadView();
    Analytics::instance().logEvent(QStringLiteral("ReportTabTap"));
    if (NavigationController* stack = navigationController()) {
        stack->setNavigationBarHidden(true);
        // When the stack returns to this screen, a change that came in while a drill-down page was
        // on top is picked up here. showEvent leads to the same method, and the second of two
        // calls finds the flag cleared and does nothing.
        connect(stack, &NavigationController::didShowViewController, this,
                [this](UIBaseViewController* screen) {
                    if (screen == this)
                        viewDidAppear(true);
                });
    }

    m_reportBackgroundView = new ReportAreaBackground(this);
    m_reportBackgroundView->show();

    m_theTitleLabel = new UILabel(this);
    m_theTitleLabel->setBackgroundColor(Qt::transparent);
    m_theTitleLabel->setShadowOffset(QPointF(0, 1));
    m_theTitleLabel->setTextColor(UIConfiguration::titleStringColor());
    m_theTitleLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_theTitleLabel->setFont(UIConfiguration::barTitleFont());
    m_theTitleLabel->setAlignment(Qt::AlignCenter);
    m_theTitleLabel->setMinimumFontSize(kTitleMinimumFontSize);
    m_theTitleLabel->show();

    const QSizeF page = pageSize();
    m_filtrButton = UIConfiguration::buttonWithFrame(filterButtonFrame(page),
                                                     Strings::text("ReportsPageTitle"));
    m_filtrButton->setParent(this);
    m_filtrButton->setObjectName(QStringLiteral("reportFilterButton"));
    connect(m_filtrButton, &QAbstractButton::clicked, this,
            &ReportMasterViewController::filterButtonClick);
    m_filtrButton->show();

    // The three picture buttons start hidden, because each belongs to a single kind; installReport
    // shows the one that applies.
    m_emailButton = new ReportIconButton(QStringLiteral("action"), this);
    m_emailButton->hide();
    connect(m_emailButton, &QAbstractButton::clicked, this,
            &ReportMasterViewController::emailButtonClick);

    m_toggleButton = new ReportIconButton(QStringLiteral("line_graphN.png"), this);
    m_toggleButton->hide();
    // Agrees with the picture name given just above. The flag and the picture have to change
    // together.
    m_toggle = true;
    connect(m_toggleButton, &QAbstractButton::clicked, this,
            &ReportMasterViewController::toggleButtonClick);

    m_futureBalanceFiltrButton = new ReportIconButton(QStringLiteral("MergeN.png"), this);
    m_futureBalanceFiltrButton->hide();
    connect(m_futureBalanceFiltrButton, &QAbstractButton::clicked, this,
            &ReportMasterViewController::futureBalanceFilterTap);

    m_loadIndicatorView = new LoadIndicatorView(reportFrame(page), this);
    m_loadIndicatorView->setIndicatorType(kLoadIndicatorGenerateReport);
    m_loadIndicatorView->setLoadIndicatorColor(UIConfiguration::systemBraunColor());
    m_loadIndicatorView->hideLoadIndicator();

    // Remembered so that resizeEvent can tell a turn of the page from an ordinary change of size.
    m_lastOrientation = interfaceOrientation();
    // Nothing has been computed yet, so the first appearance must find the flag set and start a
    // load.
    m_dataChange = true;
    setLocalizedText();
}

// Places every part again from the current page size. Each pointer is tested, since a layout may
// come while only some of the widgets exist.
void ReportMasterViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    if (!isViewLoaded())
        return;
    const QSizeF page = pageSize();
    // The picture behind the page covers all of it, however large the window.
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), page));
    if (UIImageView* line = topLineView()) {
        line->setFrame(topLineFrame(page));
        line->show();
    }
    const QRect area = reportFrame(page).toRect();
    if (m_reportBackgroundView)
        m_reportBackgroundView->setGeometry(area);
    if (m_loadIndicatorView)
        m_loadIndicatorView->setFrame(reportFrame(page));
    if (m_filtrButton)
        m_filtrButton->setGeometry(filterButtonFrame(page).toRect());
    if (m_toggleButton)
        m_toggleButton->setFrame(toggleButtonFrame(page));
    if (m_emailButton)
        m_emailButton->setFrame(exportButtonFrame(page));
    if (m_futureBalanceFiltrButton)
        m_futureBalanceFiltrButton->setFrame(futureBalanceFilterButtonFrame(page));
    // Pages follow the window, except the asset table, which is rebuilt for a new width.
    if (m_reportView && m_showReportType != kReportAssetCashFlow)
        m_reportView->setGeometry(area);
    // The table is built for a fixed width, so it is made anew from the rows already held, and
    // only when the width differs from the remembered one. Doing it on each layout would throw
    // away the scroll position for nothing.
    if (m_reportView && m_showReportType == kReportAssetCashFlow &&
        m_assetTableWidth != area.width())
        installAssetCashFlow();
    // The period in the title is fitted to the title's room.
    setTitleForReport();
    if (m_reportView)
        m_reportView->update();
}

QSizeF ReportMasterViewController::pageSize() const
{
    return QSizeF(size());
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They aren't an appearance of the screen and don't ask for a reload.
void ReportMasterViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    if (!event->spontaneous())
        viewDidAppear(false);
}

// Acts only when the orientation differs from the last one seen; the layout of ordinary resizes is
// left to refreshGui.
void ReportMasterViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    if (!isViewLoaded())
        return;
    const int orientation = interfaceOrientation();
    if (orientation != m_lastOrientation) {
        m_lastOrientation = orientation;
        didRotateFromInterfaceOrientation();
    }
}

void ReportMasterViewController::didRotateFromInterfaceOrientation()
{
    // The popover points at a button whose place has just changed, so it is closed instead of
    // being left pointing elsewhere.
    if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
        m_myPopoverController->dismiss(true);
    // The asset table was rebuilt for its new width by the layout, with the rows it holds,
    // never recomputed, so a load running meanwhile keeps the only computation.
}

void ReportMasterViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
        m_myPopoverController->dismiss(true);
}

// ---- Refresh -----------------------------------------------------------------------------

void ReportMasterViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    reloadView();
}

// Does nothing before loadView, when there is no indicator, or while the report is up to date, so
// it may be called on every appearance. Otherwise it brings this screen to the top, shows the
// indicator and starts the load.
void ReportMasterViewController::reloadView()
{
    if (!m_loadIndicatorView || !m_dataChange)
        return;
    // Cleared before the pop, which shows this screen again and so asks for a reload itself.
    m_dataChange = false;
    popToThis();
    prepareLoadViewForReport();
    loadViewForReport();
}

void ReportMasterViewController::popToThis()
{
    NavigationController* stack = navigationController();
    // Skipped when this screen is already on top, so no needless transition runs.
    if (stack != nullptr && stack->topViewController() != this)
        stack->popToViewController(this, true);
}

// Marks only, and so is cheap to call for each of many notices: a long run of changes costs one
// load at the next appearance.
void ReportMasterViewController::dataChanged()
{
    m_dataChange = true;
}

void ReportMasterViewController::dataChangedForce()
{
    // Set before the visibility test, so that a tab which isn't on screen still finds the change
    // when it appears.
    m_dataChange = true;
    // Only the selected tab reloads at once (its stack is on screen, whatever page is on top);
    // another tab waits for its next appearance.
    const QWidget* tab = navigationController() != nullptr
                             ? static_cast<const QWidget*>(navigationController())
                             : this;
    if (!isViewLoaded() || !tab->isVisible())
        return;
    reloadView();
}

// Drops this screen's hold on the profile's logics. A load still running has its own shared
// pointers to the two it uses and releases them when it ends. A load started afterwards gets null
// logics, for which loadDataForReport returns empty lists.
void ReportMasterViewController::clearLogic()
{
    m_transactionsLogic.reset();
    m_balanceLogic.reset();
    m_currencyLogic.reset();
    m_planItemLogic.reset();
    m_categoryLogic.reset();
    m_classTypeLogic.reset();
    m_payeeLogic.reset();
    // Not observed, but held like the others: the closing profile must not wait for the tab.
    m_diagramLogic.reset();
}

// Also called at the end of loadView, where it gives the title its first text. Before the view
// exists only the screen's own title can be set.
void ReportMasterViewController::setLocalizedText()
{
    setTitleText(Strings::text("ReportsPageTitle"));
    if (!isViewLoaded())
        return;
    setTitleForReport();
    if (m_filtrButton)
        m_filtrButton->setText(Strings::text("ReportsPageTitle"));
    if (m_reportView)
        m_reportView->update();
}

// Puts the screen into its waiting state: indicator on top, flag cleared, title already naming the
// chosen kind. The flag is cleared before the load starts, so a notice that arrives during the
// load sets it again and isn't lost.
void ReportMasterViewController::prepareLoadViewForReport()
{
    if (m_loadIndicatorView) {
        m_loadIndicatorView->showLoadIndicator();
        m_loadIndicatorView->raise();
    }
    m_dataChange = false;
    setTitleForReport();
}

// Leaves the tab without a page and without picture buttons. A caller that installs a page
// afterwards has to show its own button again.
void ReportMasterViewController::removeReportViewAndHideButtons()
{
    // A running turn has an overlay above the toggle button and an effect on it, so it is ended
    // before the button is hidden.
    finishToggleFlip();
    if (m_toggleButton)
        m_toggleButton->hide();
    if (m_emailButton)
        m_emailButton->hide();
    if (m_futureBalanceFiltrButton)
        m_futureBalanceFiltrButton->hide();
    if (m_reportView) {
        m_reportView->hide();
        // Deletion is deferred because the call may come from within the page's own event
        // handling. The pointer is cleared at once below, so nobody takes the old page for the
        // current one.
        m_reportView->deleteLater();
    }
    m_reportView = nullptr;
}

// ---- Loading -----------------------------------------------------------------------------

namespace {

// Whether the kind's figures include the accounts' sums, which the sum queue computes and the
// main thread publishes.
bool reportShowsAccountSums(int kind)
{
    return kind == ReportMasterViewController::kReportBalance ||
           kind == ReportMasterViewController::kReportAssetCashFlow ||
           kind == ReportMasterViewController::kReportFutureBalance;
}

// How long a load whose sums are still being computed rests before it answers so, to be asked
// again: the sums are published on the main thread meanwhile.
constexpr unsigned long kSumsRestMs = 5;

} // namespace

// Runs on the loading queue and takes all it needs as arguments, so it reads no member of the
// screen. The answer is either a complete set of figures or an empty one marked as unsettled,
// which loadFinished answers with another load.
ReportMasterViewController::ReportData
ReportMasterViewController::loadDataForReport(int kind, DiagramReportItemLogic* diagram,
                                              CategoryLogic* categories, const QDateTime& begin,
                                              const QDateTime& end)
{
    BaseProvider* store = diagram != nullptr ? diagram->provider() : nullptr;
    auto* balances = store != nullptr && reportShowsAccountSums(kind)
                         ? store->logicFor<BalanceLogic, Balance>()
                         : nullptr;
    // Kinds without account sums, and calls without a balance logic, have nothing to wait for.
    if (balances == nullptr)
        return computeReportData(kind, diagram, categories, begin, end);
    // The sums of accounts read for the first time (by this very computation, say) arrive
    // later, and a registration moves sums while it stores its rows: figures read meanwhile
    // would be shown as final. So the computation runs on final sums only, and its figures
    // count only when no sum moved while it read them; otherwise it answers that the sums were
    // not settled, and the tab asks again.
    ReportData unsettled;
    unsettled.kind = kind;
    unsettled.sumsUnsettled = true;
    if (!accountSumsSettled(*balances)) {
        // The rest keeps the repeated loads from spinning. The main thread must not sleep here,
        // since it is the one that publishes the sums being waited for.
        if (!isMainThread())
            QThread::msleep(kSumsRestMs);
        return unsettled;
    }
    // Read before the computation and compared after it. If it says 7 before and 8 after, a sum
    // moved in between and the figures may mix old and new sums, even though everything looks
    // settled again at the end.
    const quint64 changes = balanceSumChanges();
    ReportData data = computeReportData(kind, diagram, categories, begin, end);
    // A cancelled computation skips the check, because loadFinished drops its result anyway.
    if (!CancelToken::currentIsCancelled() &&
        (!accountSumsSettled(*balances) || balanceSumChanges() != changes))
        return unsettled;
    return data;
}

// Fills only the list that belongs to the kind. A null logic or an unlisted kind leaves the lists
// empty, and the kind is set in each case so that installReport can match it.
ReportMasterViewController::ReportData
ReportMasterViewController::computeReportData(int kind, DiagramReportItemLogic* diagram,
                                              CategoryLogic* categories, const QDateTime& begin,
                                              const QDateTime& end)
{
    ReportData data;
    data.kind = kind;
    switch (kind) {
    case kReportBalance:
        if (diagram != nullptr)
            data.assetsLiabilities = diagram->dataAssetsLiabilities();
        break;
    case kReportPlanFact:
        if (diagram != nullptr)
            data.planFact = diagram->dataPlanActual(begin, end);
        break;
    case kReportCashFlowGraph:
        if (categories != nullptr) {
            data.cashFlowGraph = categories->getArrayForCashFlowGraphFrom(begin, end);
            // Built from the list computed just above, so the order of these two statements
            // matters and both forms of the chart rest on the same figures.
            data.cashFlowGraphAccumulative =
                categories->getArrayForCashFlowGraphFromAccumulativeFromArray(data.cashFlowGraph,
                                                                              begin, end);
        }
        break;
    case kReportCashFlowText:
        if (categories != nullptr)
            data.cashFlowText = categories->getReportBudgetArrayForPeriod(begin, end, false);
        break;
    case kReportAssetCashFlow:
        if (diagram != nullptr)
            data.assetsCashFlow = diagram->dataAssetCashFlow();
        break;
    case kReportFutureBalance:
        if (diagram != nullptr)
            data.futureBalance = diagram->dataFutureBalance();
        break;
    case kReportAllTransactions:
    case kReportTransactionsOnly:
        if (diagram != nullptr)
            data.transactions = diagram->dataTransactions();
        break;
    default:
        break;
    }
    return data;
}

// The way in for each request for new figures. With a load running it only leaves a mark and
// cancels; loadFinished then sees the mark and starts again with whatever kind and dates are set
// by that time.
void ReportMasterViewController::loadViewForReport()
{
    if (!m_loadIndicatorView)
        return;
    // A burst of notices while a load runs asks for one more load, not one each. What the
    // running one computes would be dropped, so it is called off rather than waited for.
    if (m_loadRunning) {
        m_loadPending = true;
        if (m_loadToken)
            m_loadToken->cancel();
        return;
    }
    startLoad();
}

// Must run on the main thread with no other load running, as loadViewForReport and loadFinished
// see to. The kind and the dates are read here, so the queued work has a fixed set of inputs even
// if the user changes them meanwhile.
void ReportMasterViewController::startLoad()
{
    m_loadRunning = true;
    // Requests made up to now are covered by this load, since it reads the current kind and dates.
    m_loadPending = false;
    const int kind = m_showReportType;
    QDateTime begin;
    QDateTime end;
    if (const std::shared_ptr<SettingsHandler> store = settings()) {
        begin = store->reportsBeginDate();
        end = store->reportsEndDate();
    }
    m_loadToken = std::make_shared<CancelToken>();
    // The logics are captured as shared pointers, so they outlive clearLogic until the work is
    // done. The screen itself is captured weakly, as it may be closed before then.
    m_loadIndicatorView->q_loadData().async([kind, begin, end, diagram = m_diagramLogic,
                                             categories = m_categoryLogic, token = m_loadToken,
                                             self = QPointer<ReportMasterViewController>(this)] {
        ReportData data;
        {
            // Makes the token the current one while the figures are computed, which is how
            // CancelToken::currentIsCancelled in the code below it finds this load. The braces end
            // the scope before the result is posted.
            const CancelToken::Scope scope(token);
            data = loadDataForReport(kind, diagram.get(), categories.get(), begin, end);
        }
        // The weak pointer is tested on the main thread, where widgets are destroyed, so it can't
        // turn null between the test and the call. The lambda is mutable because the data is moved
        // out of it, not copied.
        onMain([self, data = std::move(data)]() mutable {
            if (self)
                self->loadFinished(std::move(data));
        });
    });
}

// Suppose a notice arrives halfway through a load: loadViewForReport sets the pending mark and
// cancels the token. The load then returns early, this method finds the mark, and startLoad
// computes afresh. Only a result with no mark, no cancellation and settled sums gets to
// installReport.
void ReportMasterViewController::loadFinished(ReportData data)
{
    m_loadRunning = false;
    const bool calledOff = m_loadToken && m_loadToken->isCancelled();
    // Released before a possible startLoad, which creates its own token; a reused one would be
    // cancelled from the start.
    m_loadToken.reset();
    // What this load computed is already out of date, or was read while account sums moved:
    // the next one installs, and "Preparing the report…" stays up until then.
    if (m_loadPending || calledOff || data.sumsUnsettled) {
        startLoad();
        return;
    }
    installReport(data);
}

// Stores the figures and then shows them. A page that already has the right class is given the new
// items in place, while another class means that the old page is removed and a new one built.
void ReportMasterViewController::installReport(const ReportData& data)
{
    // Another kind was chosen meanwhile; its own load finishes the work.
    if (data.kind != m_showReportType)
        return;
    const int kind = data.kind;
    // The lists of the other kinds keep their earlier contents; they are replaced when their own
    // kind is loaded.
    switch (kind) {
    case kReportBalance:
        m_reportAssetsLiabilitiesItems = data.assetsLiabilities;
        break;
    case kReportPlanFact:
        m_reportPlanFactItems = data.planFact;
        break;
    case kReportCashFlowGraph:
        m_reportCashFlowGraphItems = data.cashFlowGraph;
        m_reportCashFlowGraphAccumulativeItems = data.cashFlowGraphAccumulative;
        break;
    case kReportCashFlowText:
        m_reportCashFlowTextItems = data.cashFlowText;
        break;
    case kReportAssetCashFlow:
        m_reportAssetsCashFlowItems = data.assetsCashFlow;
        break;
    case kReportFutureBalance:
        m_reportFutureBalanceItems = data.futureBalance;
        break;
    case kReportAllTransactions:
    case kReportTransactionsOnly:
        m_reportAllTransactionItems = data.transactions;
        break;
    default:
        break;
    }

    // These three calls serve the case where the page is reused. Building a new page goes through
    // removeReportViewAndHideButtons, which hides all the buttons again, so the branches below
    // show theirs once more.
    if (m_futureBalanceFiltrButton)
        m_futureBalanceFiltrButton->setVisible(kind == kReportFutureBalance);
    if (m_emailButton)
        m_emailButton->setVisible(kind == kReportAllTransactions);
    if (m_toggleButton)
        m_toggleButton->setVisible(kind == kReportCashFlowGraph);

    const QRectF frame = reportFrame(pageSize());
    // Logged at each installation, so a reload after a data change counts as well as a choice by
    // the user.
    if (isShownKind(kind))
        Analytics::instance().logEvent(QString::fromLatin1(kKinds[kind].eventName));

    switch (kind) {
    case kReportBalance:
        if (auto* page = qobject_cast<BarGraphView*>(m_reportView.data())) {
            page->setItems(m_reportAssetsLiabilitiesItems);
            // Drill-down pages still open hold items of the previous load, so they are given the
            // matching new ones.
            setSubItems(page->items(), QStringLiteral("DetailReportViewController"));
        } else {
            removeReportViewAndHideButtons();
            auto* bars = new BarGraphView(frame, m_reportAssetsLiabilitiesItems, this);
            bars->setDelegate(this);
            m_reportView = bars;
        }
        break;
    case kReportPlanFact:
        if (auto* page = qobject_cast<PlanActualGraphView*>(m_reportView.data())) {
            page->setItems(m_reportPlanFactItems);
            // A list of shared pointers to the derived type doesn't convert to a list of base
            // pointers, so it is copied item by item for setSubItems.
            ReportItem::ItemList items;
            for (const auto& item : page->items())
                items.append(item);
            setSubItems(items, QStringLiteral("PlanActualDetailReportViewController"));
        } else {
            removeReportViewAndHideButtons();
            auto* bars = new PlanActualGraphView(frame, m_reportPlanFactItems, this);
            bars->setDelegate(this);
            m_reportView = bars;
        }
        break;
    case kReportCashFlowGraph:
        if (auto* page = qobject_cast<CashFlowReportView*>(m_reportView.data())) {
            // The page decides here: the user may have switched it before this reload, and a
            // reused page keeps its form, so the flag and the picture are taken from it.
            m_toggle = page->isGraph();
            m_toggleButton->setPictureName(page->isGraph() ? QStringLiteral("line_graphN.png")
                                                           : QStringLiteral("chartButtonN.png"));
            page->setItems(m_reportCashFlowGraphItems, m_reportCashFlowGraphAccumulativeItems);
        } else {
            removeReportViewAndHideButtons();
            m_toggleButton->setPictureName(QStringLiteral("line_graphN.png"));
            m_toggleButton->show();
            m_toggle = true;
            auto* chart = new CashFlowReportView(frame, m_reportCashFlowGraphItems,
                                                 m_reportCashFlowGraphAccumulativeItems, this);
            chart->setDelegate(this);
            m_reportView = chart;
        }
        break;
    case kReportCashFlowText:
        // This page is built anew each time, so a reload starts it afresh with the new rows.
        removeReportViewAndHideButtons();
        m_reportView = new CashFlowTextReportView(frame, m_reportCashFlowTextItems, this);
        break;
    case kReportAssetCashFlow:
        installAssetCashFlow();
        break;
    case kReportFutureBalance: {
        auto* page = qobject_cast<FutureBalanceReportView*>(m_reportView.data());
        if (page == nullptr) {
            removeReportViewAndHideButtons();
            m_futureBalanceFiltrButton->show();
            // Created empty on purpose: showFutureBalanceItems below chooses which series to show.
            // It finds the page through m_reportView, which must be set before that call.
            page = new FutureBalanceReportView(frame, {}, this);
            m_reportView = page;
        }
        showFutureBalanceItems();
        break;
    }
    case kReportAllTransactions: {
        auto* page = qobject_cast<AllTransactionReportView*>(m_reportView.data());
        if (page == nullptr) {
            removeReportViewAndHideButtons();
            m_emailButton->show();
            page = new AllTransactionReportView(frame, this);
            m_reportView = page;
        }
        page->setItems(m_reportAllTransactionItems);
        break;
    }
    default:
        break;
    }

    // A child added to a window that is already visible stays hidden until it is shown, so a page
    // built above needs this. A reused page on screen is left as it is.
    if (m_reportView && !m_reportView->isVisible()) {
        m_reportView->show();
        m_reportView->raise();
    }
    setTitleForReport();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

// Draws from the stored series without computing anything, so it can run after each change of the
// filter or of the merged setting. The stored list keeps the unchecked series as well, which lets
// them come back later.
void ReportMasterViewController::showFutureBalanceItems()
{
    auto* page = qobject_cast<FutureBalanceReportView*>(m_reportView.data());
    if (page == nullptr)
        return;
    const std::shared_ptr<SettingsHandler> store = settings();
    const bool merged = store && store->futureBalanceShowMergedData();
    DiagramReportItemLogic::SeriesList shown =
        DiagramReportItemLogic::dataOnlyCheckedFutureBalance(m_reportFutureBalanceItems);
    // Merging follows the filtering, so series the user has unchecked don't enter the merged
    // figures.
    if (merged)
        shown = DiagramReportItemLogic::dataMergeFutureBalance(shown);
    page->setArrayItemsArray(shown);
    if (m_futureBalanceFiltrButton)
        m_futureBalanceFiltrButton->setPictureName(merged ? QStringLiteral("MergeN.png")
                                                          : QStringLiteral("UnMergeN.png"));
}

// Answers a change made in the account filter. When the item carries a checked series without
// points, the points are computed first and the chart is redrawn once they arrive; in other cases
// the stored series are enough and are redrawn at once.
void ReportMasterViewController::futureBalanceFilterChanged(const QVariant& item)
{
    if (m_showReportType != kReportFutureBalance)
        return;
    const auto series = item.value<std::shared_ptr<FutureBalanceReportItem>>();
    // A series shown for the first time has no points yet: they are computed on the loading
    // queue into a new list, which the main thread gives the series before showing it.
    if (series && series->isChecked() && !series->valueArray() && m_diagramLogic &&
        m_loadIndicatorView) {
        m_loadIndicatorView->showLoadIndicator();
        // Counted because several series may be checked one after the other, each with its own
        // work on the queue. With two under way the first to arrive takes the count from 2 to 1
        // and leaves the indicator up; the second takes it to 0 and may hide it.
        ++m_seriesLoadsRunning;
        auto token = std::make_shared<CancelToken>();
        m_seriesTokens.append(token);
        m_loadIndicatorView->q_loadData().async(
            [series, token, diagram = m_diagramLogic,
             self = QPointer<ReportMasterViewController>(this)] {
                DiagramReportItemLogic::PointList points;
                {
                    const CancelToken::Scope scope(token);
                    // The series is only read here. Its points are stored on the main thread,
                    // where the chart reads them.
                    points = diagram->futureBalancePoints(series);
                }
                onMain([self, series, token, points = std::move(points)] {
                    // Points cut short by a call-off are not the series' points.
                    if (!series->valueArray() && !token->isCancelled())
                        series->setValueArray(points);
                    if (!self)
                        return;
                    // The bookkeeping is done before the test for cancellation, so a cancelled
                    // series is counted down too. Otherwise the count would never get back to 0
                    // and the indicator would stay up.
                    self->m_seriesTokens.removeOne(token);
                    --self->m_seriesLoadsRunning;
                    // Series are called off when another kind is chosen, and that kind's own load
                    // redraws the page and hides the indicator.
                    if (token->isCancelled())
                        return;
                    self->showFutureBalanceItems();
                    // Another series still on its way, or a load started meanwhile (another
                    // kind, a filter change), keeps the indicator up until its data are in.
                    if (self->m_loadIndicatorView && !self->m_loadRunning &&
                        self->m_seriesLoadsRunning == 0)
                        self->m_loadIndicatorView->hideLoadIndicator();
                });
            });
        return;
    }
    showFutureBalanceItems();
    setTitleForReport();
}

// Only raises the flags. The tokens stay in the list until each task reports back on the main
// thread and removes its own.
void ReportMasterViewController::cancelSeriesLoads()
{
    for (const std::shared_ptr<CancelToken>& token : std::as_const(m_seriesTokens))
        token->cancel();
}

// Builds the scroll area and the table in it from the rows already held, which is why refreshGui
// can call it for a new width without a load. The old page is always replaced here, never reused.
void ReportMasterViewController::installAssetCashFlow()
{
    removeReportViewAndHideButtons();
    const QSizeF pageRoom = pageSize();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("assetCashFlowScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setGeometry(assetScrollFrame(pageRoom).toRect());
    const QRectF page = reportFrame(pageRoom);
    // Compared by refreshGui with the width of the new layout; storing it here is what stops the
    // table from being rebuilt each time.
    m_assetTableWidth = int(page.width());
    const QRectF content(0, 0, page.width(),
                         assetContentHeight(pageRoom, m_reportAssetsCashFlowItems.size()));
    auto* table = new AssetsCashFlowReportView(content, m_reportAssetsCashFlowItems);
    table->setDelegate(this);
    // The fixed size keeps the table at its full height, so the scroll area scrolls it and doesn't
    // squeeze it to the visible part.
    table->setFixedSize(content.size().toSize());
    KitDrawing::setScrolledContent(*scroll, table);
    m_reportView = scroll;
    scroll->show();
    scroll->raise();
}

// ---- Title -------------------------------------------------------------------------------

void ReportMasterViewController::setTitleForReport()
{
    if (!m_theTitleLabel)
        return;
    QString name;
    // This title also tells whether the series are merged, so it has to be set again whenever that
    // setting changes.
    if (m_showReportType == kReportFutureBalance) {
        const std::shared_ptr<SettingsHandler> store = settings();
        const bool merged = store && store->futureBalanceShowMergedData();
        name = QStringLiteral("%1 - %2").arg(
            Strings::text("FutureBalanceReportTitle"),
            Strings::text(merged ? "MergeDataTitle" : "FiltrTypeAllTitle"));
    } else if (isShownKind(m_showReportType)) {
        name = Strings::text(kKinds[m_showReportType].titleKey);
    }

    // The period takes the room the name and its brackets leave in the title.
    const QRectF room = titleFrame(pageSize());
    // If the title has 400 points and the name with its brackets takes 150, the period gets 250. A
    // name wider than the room would give a negative width, so the result stops at 0.
    const double width = std::max(
        0.0,
        room.width() -
            QFontMetricsF(m_theTitleLabel->font()).horizontalAdvance(name + QStringLiteral(" ()")));
    QString period;
    const std::shared_ptr<SettingsHandler> store = settings();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    // Without settings or formatters the period stays empty and the title ends in empty brackets.
    if (store && formatters)
        period = formatters->stringFromBeginDate(store->reportsBeginDate(), store->reportsEndDate(),
                                                 width);
    m_theTitleLabel->setText(QStringLiteral("%1 (%2)").arg(name, period));
    m_theTitleLabel->setTextColor(UIConfiguration::titleStringColor());
    layoutTitle();
}

void ReportMasterViewController::layoutTitle()
{
    if (!m_theTitleLabel)
        return;
    // Centred over the report area, between the buttons of both corners.
    m_theTitleLabel->setAlignment(Qt::AlignCenter);
    m_theTitleLabel->setFrame(titleFrame(pageSize()));
}

// ---- Choices -----------------------------------------------------------------------------

void ReportMasterViewController::filterButtonClick()
{
    // The list's choices come back through baseViewControllerItemSelected.
    PopoverController* popover =
        ReportsListViewController::inPopover(this, this, QStringLiteral("reportListPopover"));
    presentTabPopover(popover, filterButtonFrame(pageSize()));
}

// Keeps the tab at one popover: a different one still held is closed without animation and deleted
// later. The comparison protects a popover that is presented again from being deleted just before
// it is shown.
void ReportMasterViewController::presentTabPopover(PopoverController* popover, const QRectF& from)
{
    if (m_myPopoverController && m_myPopoverController != popover) {
        m_myPopoverController->dismiss(false);
        m_myPopoverController->deleteLater();
    }
    m_myPopoverController = popover;
    popover->presentPopoverFromRect(from.toRect(), this, UIPopover::ArrowDirection::Up, true);
}

// The single entry for choices made in the popovers. The sender's class tells what the item means:
// a report kind, a changed filter, a series or a row of the export list.
void ReportMasterViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                const QVariant& item)
{
    if (qobject_cast<ReportsListViewController*>(sender) != nullptr) {
        if (!item.isValid())
            return;
        const int kind = item.toInt();
        // Choosing the current kind again only closes the popover and computes nothing.
        if (kind != m_showReportType) {
            // The new kind is set first, because the title and the load both read it. Series still
            // being computed for the old kind are called off, the old page is taken away, and
            // loadViewForReport either starts the load or leaves a mark for the one that is
            // running.
            m_showReportType = kind;
            cancelSeriesLoads();
            prepareLoadViewForReport();
            removeReportViewAndHideButtons();
            loadViewForReport();
        }
        if (m_myPopoverController)
            m_myPopoverController->dismiss(true);
        return;
    }
    if (qobject_cast<ReportFilterViewController*>(sender) != nullptr) {
        // The popover isn't closed here, so the user can go on changing the filter, and the old
        // report stays in place until the new figures arrive.
        prepareLoadViewForReport();
        loadViewForReport();
        return;
    }
    if (qobject_cast<FutureBalanceFiltrViewController*>(sender) != nullptr) {
        futureBalanceFilterChanged(item);
        return;
    }
    if (qobject_cast<ReportTypeExportViewController*>(sender) != nullptr) {
        const int row = item.toInt();
        if (row == ReportTypeExportViewController::kMailRow)
            subEmailButtonClick();
        else if (row == ReportTypeExportViewController::kFileSharingRow)
            iTunesButtonClick();
    }
}

// ---- Drill-downs -------------------------------------------------------------------------

bool ReportMasterViewController::itemQualifiesForReview(int needReviewAppear, bool isIncome)
{
    // With the value 2 an expense item qualifies and an income item doesn't; with 3 it is the
    // other way round. The value 0, which onItemClick passes when there is no diagram logic,
    // qualifies nothing.
    switch (needReviewAppear) {
    case kTabReviewBothSides:
        return true;
    case kTabReviewIncomeSide:
        return isIncome;
    case kTabReviewExpenseSide:
        return !isIncome;
    default:
        return false;
    }
}

// Reports the touch and then opens the item's children, if there are some. The signal goes out
// before the other tests, so listeners also hear of items that open no page.
void ReportMasterViewController::onItemClick(const std::shared_ptr<DiagramReportItem>& item)
{
    if (!item)
        return;
    emit reportItemTouched(kReportPlanFact, item->name());
    if (item->items().isEmpty())
        return;
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    auto* page = new PlanActualDetailReportViewController(diagramChildren(item->items()));
    // The parent item is how setSubItems later finds this page's new children by key; without it
    // the page would be given the whole list of the level above.
    page->setParentItem(item);
    const bool qualifies = itemQualifiesForReview(
        m_diagramLogic ? m_diagramLogic->needReviewAppear() : 0, item->isIncome());
    // Asked even when the item does not qualify: the store keeps its own review state as it
    // decides, and a forced review comes whatever the report holds.
    const std::shared_ptr<SettingsHandler> store = settings();
    // Without settings the answer is false and no review is asked for.
    page->setNeedReviewAppear(store && store->needReviewAppearNow(qualifies));
    page->setTitle(ReportDetailPage::drillDownTitle(item->name()));
    stack->pushViewController(page, true);
}

// The balance report's counterpart of onItemClick: the same order of signal, test for children and
// push, without the question about a review.
void ReportMasterViewController::onAssetsLiabilitiesItemClick(
    const std::shared_ptr<ReportItem>& item)
{
    if (!item)
        return;
    emit reportItemTouched(kReportBalance, item->name());
    if (item->items().isEmpty())
        return;
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    auto* page = new DetailReportViewController(item->items());
    page->setParentItem(item);
    page->setTitle(ReportDetailPage::drillDownTitle(item->name()));
    stack->pushViewController(page, true);
}

void ReportMasterViewController::onAssetsCashFlowItemClick(const AssetsReportItem& item)
{
    emit reportItemTouched(kReportAssetCashFlow, item.name());
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    // This page is given the detail held by the item itself. It isn't among the pages that
    // setSubItems refreshes.
    auto* page = new BalanceReportSimpleAssetsView(item.detail());
    page->setTitle(item.name());
    page->setItemName(item.name());
    stack->pushViewController(page, true);
}

void ReportMasterViewController::cashFlowReportPeriodSelected(CashFlowReportView* page, int index,
                                                              const BudgetReportItem& item)
{
    Q_UNUSED(index);
    // A chart that has been replaced lives on until its deferred deletion runs, so a signal from
    // any page but the current one is ignored.
    if (page == nullptr || page != m_reportView)
        return;
    QString period;
    if (const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        period = formatters->stringFromBeginDate(item.date(), item.endDate(),
                                                 ReportDetailPage::kDrillDownTitleWidth);
    emit reportItemTouched(kReportCashFlowGraph, period);
}

// Goes through the open screens level by level and narrows the search list as it goes. If the
// report has items A and B, a page opened on A gets A's new children, and a page opened from there
// on A1 looks for A1 among those children. This relies on the stack listing its screens from the
// bottom up.
void ReportMasterViewController::setSubItems(const ReportItem::ItemList& items,
                                             const QString& className)
{
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    ReportItem::ItemList searchList = items;
    const QList<UIBaseViewController*> screens = stack->viewControllers();
    for (UIBaseViewController* screen : screens) {
        if (!isScreenOfClass(screen, className))
            continue;
        auto* detail = qobject_cast<DetailReportViewController*>(screen);
        auto* planFact = qobject_cast<PlanActualDetailReportViewController*>(screen);
        if (detail == nullptr && planFact == nullptr)
            continue;
        const std::shared_ptr<ReportItem> parent =
            detail != nullptr ? detail->parentItem()
                              : std::static_pointer_cast<ReportItem>(planFact->parentItem());
        // A parent whose key is gone gives an empty list. The pages deeper down then search in
        // that empty list, so they become empty too.
        const ReportItem::ItemList newItems =
            parent ? childrenOfKey(searchList, parent->primaryKey()) : searchList;
        if (detail != nullptr)
            detail->setItems(newItems);
        else
            planFact->setItems(diagramChildren(newItems));
        relayoutWhenFree(qobject_cast<ReportDetailPage*>(screen), stack);
        // The next page is a child of this one, so its parent is looked for among these items.
        searchList = newItems;
    }
}

// ---- Chart toggle ------------------------------------------------------------------------

void ReportMasterViewController::toggleButtonClick()
{
    if (m_showReportType != kReportCashFlowGraph || !m_toggleButton)
        return;
    auto* page = qobject_cast<CashFlowReportView*>(m_reportView.data());
    if (page == nullptr)
        return;
    // A click while the button still turns ends that turn first, so the pictures and the flag
    // always stay in step with the clicks.
    finishToggleFlip();
    m_toggleButton->setEnabled(false);
    // The page lands a flip still running before it starts the reverse one.
    page->toggle();

    // Read before the flag is reversed at the end: leaving the graph form turns the button from
    // the right, going back to it turns it from the left.
    const bool fromRight = m_toggle;
    // Taken before the picture name changes, as the second snapshot is taken after it. Both must
    // come before the effect that hides the button.
    const QPixmap outgoing = m_toggleButton->grab();
    m_toggleButton->setPictureName(m_toggle ? QStringLiteral("chartButtonN.png")
                                            : QStringLiteral("line_graphN.png"));
    const QPixmap incoming = m_toggleButton->grab();

    auto* overlay = new ToggleFlipOverlay(outgoing, incoming, fromRight, this);
    overlay->setGeometry(m_toggleButton->geometry());
    overlay->show();
    overlay->raise();
    m_toggleFlipOverlay = overlay;
    // The button stays where it is and keeps taking clicks; the overlay shows it turning.
    auto* hidden = new QGraphicsOpacityEffect(m_toggleButton);
    hidden->setOpacity(0);
    m_toggleButton->setGraphicsEffect(hidden);

    auto* flip = new QVariantAnimation(this);
    flip->setDuration(kTabToggleFlipMs);
    flip->setStartValue(0.0);
    flip->setEndValue(1.0);
    // The overlay is the context object, so the connection ends with it and no late value reaches
    // a deleted widget.
    connect(flip, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant& value) { overlay->setProgress(value.toDouble()); });
    connect(flip, &QVariantAnimation::finished, this, [this] { finishToggleFlip(); });
    m_toggleFlip = flip;
    flip->start(QAbstractAnimation::DeleteWhenStopped);

    m_toggleButton->setEnabled(true);
    m_toggle = !m_toggle;
}

bool ReportMasterViewController::isToggleFlipping() const
{
    return m_toggleFlip != nullptr;
}

// Brings the button to the end of its turn at once. It serves the normal end of the animation, a
// click during a turn and the removal of the page, and it may be called with no turn running.
void ReportMasterViewController::finishToggleFlip()
{
    if (QVariantAnimation* flip = m_toggleFlip) {
        // The animation is forgotten and disconnected before it is stopped, so nothing it emits
        // can bring this method in again.
        m_toggleFlip = nullptr;
        flip->disconnect(this);
        flip->stop();
    }
    if (m_toggleFlipOverlay) {
        m_toggleFlipOverlay->hide();
        m_toggleFlipOverlay->deleteLater();
        m_toggleFlipOverlay = nullptr;
    }
    // Removing the effect makes the button visible again; Qt deletes the effect that was
    // installed.
    if (m_toggleButton)
        m_toggleButton->setGraphicsEffect(nullptr);
}

// ---- Account filter of the future balance --------------------------------------------------

void ReportMasterViewController::futureBalanceFilterTap()
{
    if (m_showReportType != kReportFutureBalance)
        return;
    auto* filter = new FutureBalanceFiltrViewController(TableViewStyle::Grouped);
    // The whole list is passed, including the unchecked series, so that the user can choose those
    // again.
    filter->setItemsArray(m_reportFutureBalanceItems);
    filter->setDelegate(this);
    auto* popover = new PopoverController(filter, this);
    popover->setObjectName(QStringLiteral("futureBalanceFilterPopover"));
    filter->setPopoverController(popover);
    popover->setPopoverContentSize(kTabFutureBalanceFilterSize);
    presentTabPopover(popover, futureBalanceFilterButtonFrame(pageSize()));
}

// ---- Export ------------------------------------------------------------------------------

void ReportMasterViewController::emailButtonClick()
{
    if (m_showReportType != kReportAllTransactions)
        return;
    auto* list = new ReportTypeExportViewController(TableViewStyle::Plain);
    // Three rows of 40 points, as wide as every popover.
    list->setContentSizeForViewInPopover(kTabExportListSize);
    list->setDelegate(this);
    // The list sits in a navigation stack of its own with both bars hidden, so the popover shows
    // just the rows.
    auto* stack = new NavigationController(list);
    stack->setNavigationBarHidden(true);
    stack->setToolbarHidden(true);
    auto* popover = new PopoverController(stack, this);
    popover->setObjectName(QStringLiteral("exportListPopover"));
    list->setPopoverController(popover);
    popover->setPopoverContentSize(list->contentSizeForViewInPopover());
    presentTabPopover(popover, exportButtonFrame(pageSize()));
}

// Logs its own event and then shares the export path with file sharing; the two differ only in the
// method passed on.
void ReportMasterViewController::subEmailButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("ReportSendByEmail"));
    exportReportPdf(ExportLogic::kMethodMail);
}

void ReportMasterViewController::iTunesButtonClick()
{
    exportReportPdf(ExportLogic::kMethodFileSharing);
}

void ReportMasterViewController::exportReportPdf(int method)
{
    // One export at a time: a second request while one is running is ignored, and the wait window
    // isn't opened again for it.
    if (m_exportLogic == nullptr || m_exportLogic->isExportRunning())
        return;
    // A long report is written beside the window; the wait window shows how far it is.
    ShellHooks::current()->showWaitWindowWithType(kReportExportWaitType);
    (void)m_exportLogic->startExportReportDataWithType(ExportLogic::kTypePdfReport, method,
                                                       ExportLogic::kModeReport);
}

void ReportMasterViewController::showModalViewController(QWidget* screen)
{
    if (screen == nullptr)
        return;
    // Presented over the whole stack when there is one, so that the screen also covers a
    // drill-down page lying on top of this one.
    QWidget* presenting = navigationController() != nullptr
                              ? static_cast<QWidget*>(navigationController())
                              : static_cast<QWidget*>(this);
    ModalPresenter::current()->presentModal(screen, presenting, true);
}

void ReportMasterViewController::mailComposeControllerDidFinish(const MailResult& result)
{
    // Only a failure is told to the user; the other outcomes end without a message.
    if (result.status == MailResult::Status::Failed)
        Messager::showErrorAlertWihMessage(result.errorDescription);
}

} // namespace dorvask
