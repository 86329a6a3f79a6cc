/*
 * Lays out a full-screen report page that holds two views, bars in a scroll area and a pie, and
 * turns from one to the other with a flip. loadView builds the widgets once and refreshGui places
 * them for the current size, also shortly after the stack shows the page. m_toggle says which view
 * is up: true for the bars, false for the pie. During a flip the real views are already switched
 * and an overlay plays pictures of them, with m_flipping keeping a second flip out. Answers from
 * the report list go on to the root page.
 */
#include "ui/reports/ReportDetailPage.h"

#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportAreaBackground.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportPageLayout.h"
#include "ui/reports/ReportsListViewController.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTransform>

namespace dorvask {

namespace {

constexpr int kDetailTitleMinimumFontSize = 15;

// Shows a flip of the report area while it runs: the view going out turns away about the
// vertical middle, the one coming in turns up from the other side. Pictures taken before the
// flip are all it paints; the views themselves are already switched underneath.
class DetailFlipOverlay : public QWidget
{
public:
    explicit DetailFlipOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setPictures(const QPixmap& background, const QPixmap& outgoing, const QPixmap& incoming,
                     bool fromRight)
    {
        m_background = background;
        m_outgoing = outgoing;
        m_incoming = incoming;
        m_fromRight = fromRight;
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Q_UNUSED(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The background is drawn before the transform is set, so it stands still while the
        // picture turns over it.
        painter.drawPixmap(rect(), m_background);
        const bool firstHalf = m_progress < 0.5;
        // The first half turns the outgoing picture from 0 to 90 degrees, the second brings the
        // incoming one from -90 to 0: progress 0.25 gives 45, 0.75 gives -45. The pictures change
        // places at 0.5, when they stand edge-on and the change cannot be seen.
        const double turn = firstHalf ? m_progress * 180 : (m_progress - 1) * 180;
        QTransform transform;
        // The rotation is about x = 0, so the middle is moved there and back. QTransform applies
        // the last call first: shift left by half the width, turn, shift back.
        transform.translate(width() / 2.0, 0);
        transform.rotate(m_fromRight ? -turn : turn, Qt::YAxis);
        transform.translate(-width() / 2.0, 0);
        painter.setTransform(transform);
        painter.drawPixmap(rect(), firstHalf ? m_outgoing : m_incoming);
    }

private:
    QPixmap m_background;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_fromRight = true;
    double m_progress = 0;
};

constexpr QSizeF kDetailFilterButtonSize(80, 26);
constexpr QSizeF kDetailToggleButtonSize(54, 27);
constexpr QSizeF kDetailBackButtonSize(80, 26);
constexpr double kDetailButtonInset = 20;

} // namespace

ReportDetailPage::ReportDetailPage(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFullScreen);
}

ReportDetailPage::~ReportDetailPage() = default;

QRectF ReportDetailPage::topLineFrame(const QSizeF& page)
{
    return reportpagelayout::topLineFrame(page);
}

QRectF ReportDetailPage::reportFrame(const QSizeF& page)
{
    return reportpagelayout::reportFrame(page);
}

QRectF ReportDetailPage::filterButtonFrame(const QSizeF& page)
{
    // A negative offset counts from the right edge, a positive one from the left.
    return reportpagelayout::barButtonFrame(page, kDetailFilterButtonSize, -kDetailButtonInset);
}

QRectF ReportDetailPage::toggleButtonFrame(const QSizeF& page)
{
    // The toggle sits left of the filter button: the offset adds the inset of 20, the filter
    // button's width of 80 and the spacing, so a wider filter button pushes it along.
    return reportpagelayout::barButtonFrame(
        page, kDetailToggleButtonSize,
        -(kDetailButtonInset + kDetailFilterButtonSize.width() + reportpagelayout::kButtonSpacing));
}

QRectF ReportDetailPage::backButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(page, kDetailBackButtonSize, kDetailButtonInset);
}

QRectF ReportDetailPage::titleFrame(const QSizeF& page)
{
    return reportpagelayout::titleFrame(page, backButtonFrame(page).right(),
                                        toggleButtonFrame(page).left());
}

// Gives for example "Food (period)", with the period made from the stored report dates and a width
// limit. Without a settings store or formatters the period is empty and the brackets remain.
QString ReportDetailPage::drillDownTitle(const QString& name)
{
    QString period;
    const std::shared_ptr<SettingsHandler> store = BaseSettingsHandler::defaultBaseSettingHandler();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (store && formatters)
        period = formatters->stringFromBeginDate(store->reportsBeginDate(), store->reportsEndDate(),
                                                 kDrillDownTitleWidth);
    return QStringLiteral("%1 (%2)").arg(name, period);
}

// May be called before the view is loaded: the text is then kept as titleText, which loadView puts
// into the label.
void ReportDetailPage::setTitle(const QString& title)
{
    setTitleText(title);
    if (m_theTitleLabel) {
        m_theTitleLabel->setText(title);
        layoutTitle();
    }
}

bool ReportDetailPage::toggle() const
{
    return m_toggle;
}

bool ReportDetailPage::isFlipping() const
{
    return m_flipping;
}

PopoverController* ReportDetailPage::myPopoverController() const
{
    return m_myPopoverController;
}

void ReportDetailPage::setMyPopoverController(PopoverController* popover)
{
    m_myPopoverController = popover;
}

QWidget* ReportDetailPage::localView() const
{
    return m_localView;
}

QScrollArea* ReportDetailPage::mainView() const
{
    return m_mainView;
}

UIThemeButton* ReportDetailPage::filtrButton() const
{
    return m_filtrButton;
}

UIThemeButton* ReportDetailPage::backButton() const
{
    return m_backButton;
}

ReportIconButton* ReportDetailPage::toggleButton() const
{
    return m_toggleButton;
}

UILabel* ReportDetailPage::theTitleLabel() const
{
    return m_theTitleLabel;
}

int ReportDetailPage::relayoutCount() const
{
    return m_relayoutCount;
}

QWidget* ReportDetailPage::barGraphWidget() const
{
    return m_barGraph;
}

QWidget* ReportDetailPage::pieWidget() const
{
    return m_pieView;
}

void ReportDetailPage::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController()) {
        // The stack shows this page after a push and after the page above went; the layout
        // waits for the stack to settle.
        connect(stack, &NavigationController::didShowViewController, this,
                [this](UIBaseViewController* screen) {
                    if (screen == this)
                        viewDidAppear();
                });
    }
    const QSizeF page = QSizeF(size());
    m_reportBackgroundView = new ReportAreaBackground(this);

    m_localView = new QWidget(this);
    m_localView->setObjectName(QStringLiteral("reportArea"));
    m_localView->setAttribute(Qt::WA_TranslucentBackground);
    m_mainView = new QScrollArea(m_localView);
    m_mainView->setObjectName(QStringLiteral("reportScrollView"));
    m_mainView->setFrameShape(QFrame::NoFrame);
    m_mainView->setAttribute(Qt::WA_TranslucentBackground);
    m_mainView->viewport()->setAutoFillBackground(false);
    m_mainView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page sets the size of the bars itself in refreshGui; resizable content would be fitted
    // to the viewport instead.
    m_mainView->setWidgetResizable(false);
    const QRectF content = contentFrame(reportFrame(page).size());
    m_mainView->setGeometry(content.toRect());
    m_barGraph = createBarGraph(QRectF(0, 0, content.width(), barGraphHeight(content.height())));
    KitDrawing::setScrolledContent(*m_mainView, m_barGraph);
    // The pie lies beside the scroll area in the same parent and the same frame, so a switch only
    // has to hide one and show the other.
    m_pieView = createPieView(content);
    m_pieView->setParent(m_localView);
    m_pieView->hide();

    m_filtrButton = UIConfiguration::buttonWithFrame(filterButtonFrame(page),
                                                     Strings::text("ReportFiltrTitle"));
    m_filtrButton->setParent(this);
    m_filtrButton->setObjectName(QStringLiteral("detailFilterButton"));
    connect(m_filtrButton, &QAbstractButton::clicked, this, &ReportDetailPage::filterButtonClick);
    m_backButton =
        UIConfiguration::buttonWithFrame(backButtonFrame(page), Strings::text("BackButtonTitle"));
    m_backButton->setParent(this);
    m_backButton->setObjectName(QStringLiteral("detailBackButton"));
    connect(m_backButton, &QAbstractButton::clicked, this, &ReportDetailPage::backButtonClick);
    m_toggleButton = new ReportIconButton(QStringLiteral("chartN.png"), this);
    m_toggleButton->setObjectName(QStringLiteral("detailToggleButton"));
    connect(m_toggleButton, &QAbstractButton::clicked, this, &ReportDetailPage::toggleView);
    // The bars are up first, matching the hidden pie and the picture the toggle starts with.
    m_toggle = true;

    m_theTitleLabel = new UILabel(this);
    m_theTitleLabel->setBackgroundColor(Qt::transparent);
    m_theTitleLabel->setShadowOffset(QPointF(0, 1));
    m_theTitleLabel->setTextColor(UIConfiguration::titleStringColor());
    m_theTitleLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_theTitleLabel->setFont(UIConfiguration::barTitleFont());
    m_theTitleLabel->setAlignment(Qt::AlignCenter);
    m_theTitleLabel->setMinimumFontSize(kDetailTitleMinimumFontSize);
    m_theTitleLabel->setText(titleText());

    m_flipOverlay = new DetailFlipOverlay(this);
    m_flipOverlay->hide();

    // Back to front as the page stacks them.
    m_reportBackgroundView->show();
    m_localView->show();
    m_filtrButton->show();
    m_backButton->show();
    m_toggleButton->show();
    m_theTitleLabel->show();
    // Must come last: refreshGui checks for m_localView but uses the bars, the pie and the buttons
    // without a check.
    refreshGui();
}

void ReportDetailPage::viewDidAppear()
{
    // Each showing of the page schedules one relayout. The timer is tied to this page, so it does
    // not fire if the page is deleted during the wait.
    QTimer::singleShot(kAppearanceRelayoutMs, this, [this] {
        ++m_appearanceCount;
        reloadView();
    });
}

int ReportDetailPage::appearanceCount() const
{
    return m_appearanceCount;
}

void ReportDetailPage::reloadView()
{
    refreshGui();
}

void ReportDetailPage::refreshGui()
{
    UIBaseViewController::refreshGui();
    // A call before loadView has made the report area ends here and is not counted.
    if (!isViewLoaded() || !m_localView)
        return;
    ++m_relayoutCount;
    const QSizeF page = QSizeF(size());
    // The picture behind the page covers all of it, however large the window.
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), page));
    if (UIImageView* line = topLineView()) {
        line->setFrame(topLineFrame(page));
        line->show();
    }
    const QRectF area = reportFrame(page);
    m_reportBackgroundView->setGeometry(area.toRect());
    m_localView->setGeometry(area.toRect());
    const QRectF content = contentFrame(area.size());
    m_mainView->setGeometry(content.toRect());
    m_pieView->setGeometry(content.toRect());
    // A resize only: the scroll view keeps the bars where the user scrolled them. Bars that
    // scroll leave room for the scroll bar, so their right edge and scale stay in sight.
    const double barHeight = barGraphHeight(content.height());
    // With content 400 high, bars of 366 fit and take the full width, while bars of 478 scroll and
    // give up the scroll bar's width.
    const double scrollBarWidth =
        barHeight > content.height() ? m_mainView->verticalScrollBar()->sizeHint().width() : 0;
    m_barGraph->resize(QSizeF(content.width() - scrollBarWidth, barHeight).toSize());
    m_filtrButton->setGeometry(filterButtonFrame(page).toRect());
    m_toggleButton->setFrame(toggleButtonFrame(page));
    m_backButton->setGeometry(backButtonFrame(page).toRect());
    layoutTitle();
    if (m_flipOverlay)
        m_flipOverlay->setGeometry(area.toRect());
    // The popover was placed against the filter button's earlier frame, so it is closed rather
    // than left pointing at the wrong spot.
    if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
        m_myPopoverController->dismiss(true);
    m_mainView->viewport()->update();
    m_barGraph->update();
    relayoutPieView();
}

void ReportDetailPage::layoutTitle()
{
    if (!m_theTitleLabel)
        return;
    // Centred over the report area, between the buttons of both corners.
    m_theTitleLabel->setFrame(titleFrame(QSizeF(size())));
}

double ReportDetailPage::flipProgress() const
{
    return m_flipProgress;
}

// Called by the property animation at its steps. The static cast holds because loadView makes the
// overlay as a DetailFlipOverlay.
void ReportDetailPage::setFlipProgress(double progress)
{
    m_flipProgress = progress;
    if (auto* overlay = static_cast<DetailFlipOverlay*>(m_flipOverlay.data()))
        overlay->setProgress(progress);
}

void ReportDetailPage::toggleView()
{
    // A second flip during the first would overwrite its pictures and start another animation, so
    // the flag turns it away; the button is disabled for the same time.
    if (m_flipping || !m_localView)
        return;
    m_flipping = true;
    m_toggleButton->setEnabled(false);

    const bool toPie = m_toggle;
    // Order matters for the three pictures: the outgoing one is taken while its view is still
    // visible, the background once both views are hidden, and the incoming one after the other
    // view is shown.
    const QPixmap outgoing = m_localView->grab();
    if (toPie) {
        m_mainView->hide();
    } else {
        m_pieView->hide();
        // The pie counts as gone from the start of a flip, but as shown only at its end, in
        // finishFlip.
        pieViewDidAppear(false);
    }
    const QPixmap background = grab(m_localView->geometry());
    if (toPie) {
        m_pieView->show();
        m_pieView->raise();
        // Laid out for its picture now; it counts as shown once the flip has ended, so nothing
        // it starts then (the rate prompt) comes up over a half-turned page.
        relayoutPieView();
    } else {
        m_mainView->show();
    }
    const QPixmap incoming = m_localView->grab();
    // From here on toPie holds the direction, since m_toggle already describes the view that will
    // be up when the flip ends.
    m_toggle = !m_toggle;
    m_toggleButton->setPictureName(toPie ? QStringLiteral("diagramN.png")
                                         : QStringLiteral("chartN.png"));

    auto* overlay = static_cast<DetailFlipOverlay*>(m_flipOverlay.data());
    overlay->setPictures(background, outgoing, incoming, toPie);
    overlay->setGeometry(m_localView->geometry());
    overlay->setProgress(0);
    overlay->show();
    overlay->raise();

    auto* animation = new QPropertyAnimation(this, "flipProgress", this);
    animation->setDuration(kFlipDurationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QPropertyAnimation::finished, this, &ReportDetailPage::finishFlip);
    m_flipAnimation = animation;
    // The animation deletes itself when it stops; finishFlip runs on its finished signal and frees
    // the page for the next flip.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ReportDetailPage::finishFlip()
{
    if (auto* overlay = static_cast<DetailFlipOverlay*>(m_flipOverlay.data())) {
        overlay->hide();
        // The pictures of a large page are big; they are only needed while it turns.
        overlay->setPictures({}, {}, {}, true);
    }
    m_flipping = false;
    if (m_toggleButton)
        m_toggleButton->setEnabled(true);
    if (!m_toggle)
        pieViewDidAppear(true);
}

void ReportDetailPage::filterButtonClick()
{
    PopoverController* popover =
        ReportsListViewController::inPopover(this, this, QStringLiteral("detailReportListPopover"));
    // If the call above returned the popover already held, it must be kept; only a different
    // earlier one is closed and deleted.
    if (m_myPopoverController && m_myPopoverController != popover) {
        m_myPopoverController->dismiss(false);
        m_myPopoverController->deleteLater();
    }
    m_myPopoverController = popover;
    popover->presentPopoverFromRect(filterButtonFrame(QSizeF(size())).toRect(), this,
                                    UIPopover::ArrowDirection::Up, true);
}

void ReportDetailPage::backButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void ReportDetailPage::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
        m_myPopoverController->dismiss(dismissesPopoverAnimated());
}

void ReportDetailPage::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                      const QVariant& item)
{
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    const QList<UIBaseViewController*> screens = stack->viewControllers();
    // The root is looked up before the stack is popped, so the answer can still be handed on after
    // this page has left the stack.
    UIBaseViewController* root = screens.isEmpty() ? nullptr : screens.first();
    // An answer from the report list closes the popover and returns to the root page; other
    // senders leave the stack as it is.
    if (qobject_cast<ReportsListViewController*>(sender) != nullptr) {
        if (m_myPopoverController)
            m_myPopoverController->dismiss(true);
        stack->popToRootViewController(true);
    }
    // The answer is passed on whoever sent it, provided the root is a report master page;
    // otherwise it is dropped.
    if (auto* tab = qobject_cast<ReportMasterViewController*>(root))
        tab->baseViewControllerItemSelected(sender, item);
}

// Takes the page over: the stack gets it, or without a stack it is deleted later, so callers must
// not hold on to it in that case.
void ReportDetailPage::pushDetailPage(ReportDetailPage* page)
{
    NavigationController* stack = navigationController();
    if (stack == nullptr) {
        page->deleteLater();
        return;
    }
    stack->pushViewController(page, true);
}

} // namespace dorvask
