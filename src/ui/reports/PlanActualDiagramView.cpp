/*
 * Shows a report's values as a pie over an info box, with a switch between fact and plan, and fits
 * a one-time rating prompt into the same page. The switch drives both the pie and the box through
 * segmentedControlValueChange. For the prompt, relayout starts a timer, its timeout puts up the
 * balloon, and either the closing notice or the next relayout brings the box back.
 * m_needReviewAppear is the request, m_promptMade the lasting record that it was acted on.
 */
#include "ui/reports/PlanActualDiagramView.h"

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/BalloonPopupView.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/reports/PlanActualDiagramInfoView.h"
#include "ui/reports/ReviewPageFactory.h"

namespace dorvask {

namespace {

constexpr double kPlanPieSwitchWidth = 300;
constexpr double kPlanPieSwitchHeight = 70;

} // namespace

// The switch is selected last because its handler uses the info box and the pie, so both must
// exist by the time a change is reported.
PlanActualDiagramView::PlanActualDiagramView(const QRectF& frame, const ItemList& items,
                                             QWidget* parent)
    : ReportPiePage(frame, parent)
    , m_items(items)
{
    const double w = frame.width();
    const double h = frame.height();
    m_segmentedControl = new UICustomSegmentedControl(
        QRectF((w - kPlanPieSwitchWidth) / 2, 0, kPlanPieSwitchWidth, kPlanPieSwitchHeight), this);
    m_segmentedControl->setDarkText(true);
    m_segmentedControl->setItems(
        QStringList{Strings::text("FactTitle"), Strings::text("PlanTitle")});
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            &PlanActualDiagramView::segmentedControlValueChange);
    // These frames hold only until the first relayout, which gives the pie more height: on a page
    // 600 high it is 285 here and 425 afterwards.
    makePie(QRectF(10, 70, w - 20, h - 315), QRectF(20, h - 210, w - 40, 80));
    m_diagram->setItems(items);

    m_promptTimer.setSingleShot(true);
    connect(&m_promptTimer, &QTimer::timeout, this, &PlanActualDiagramView::appearingOfReviewView);
    // Starts on the fact values.
    m_segmentedControl->setSelectedIndex(kFactSegment);
}

PlanActualDiagramView::~PlanActualDiagramView()
{
    // Observing ends before the balloon goes, so a closing notice cannot call infoViewAppear on a
    // page that is being destroyed.
    stopObservingPrompt();
    if (m_popup)
        m_popup->dismiss(false);
}

PlanActualDiagramView::ItemList PlanActualDiagramView::items() const
{
    return m_items;
}

void PlanActualDiagramView::setItems(const ItemList& items)
{
    m_items = items;
    m_diagram->setItems(items);
    relayout();
}

bool PlanActualDiagramView::needReviewAppear() const
{
    return m_needReviewAppear;
}

void PlanActualDiagramView::setNeedReviewAppear(bool need)
{
    // Only stored here; the next relayout on screen acts on it.
    m_needReviewAppear = need;
}

void PlanActualDiagramView::setOnScreen(bool onScreen)
{
    m_onScreen = onScreen;
    relayout();
}

void PlanActualDiagramView::relayout()
{
    countRelayout();
    if (m_popup && !m_popup->isDismissing()) {
        // Taken down without the notice: that notice means the user closed the prompt.
        stopObservingPrompt();
        m_popup->dismiss(true);
    }
    const double w = width();
    const double h = height();
    m_segmentedControl->setFrame(
        QRectF((w - kPlanPieSwitchWidth) / 2, 10, kPlanPieSwitchWidth, kPlanPieSwitchHeight));
    // On a page 600 high the pie spans 70 to 495 and the info box 500 to 580, which leaves 5
    // between them and 20 below.
    m_diagram->setFrame(QRectF(10, 70, w - 20, h - 175));
    m_infoView->setFrame(QRectF(20, h - 100, w - 40, 80));
    m_segmentedControl->update();

    // One prompt per page: a wait already running is not started again, and once the prompt
    // was made the box always shows.
    if (!m_onScreen)
        m_promptTimer.stop();
    else if (m_needReviewAppear && !m_promptMade && !m_promptTimer.isActive())
        m_promptTimer.start(kPromptDelayMs);
    // The running timer alone decides whether the box and the arrow are hidden, so going off
    // screen, which stops it, also brings them back.
    const bool waitingForPrompt = m_promptTimer.isActive();
    m_infoView->setVisible(!waitingForPrompt);
    m_diagram->setArrowButtonHiden(waitingForPrompt);
    m_diagram->redraw();
    m_infoView->update();
    update();
}

UICustomSegmentedControl* PlanActualDiagramView::segmentedControl() const
{
    return m_segmentedControl;
}

BalloonPopupView* PlanActualDiagramView::popup() const
{
    return m_popup;
}

UIBaseViewController* PlanActualDiagramView::popupViewController() const
{
    return m_popupViewController;
}

bool PlanActualDiagramView::isPromptScheduled() const
{
    return m_promptTimer.isActive();
}

int PlanActualDiagramView::promptCount() const
{
    return m_promptCount;
}

void PlanActualDiagramView::segmentedControlValueChange()
{
    // Emptying the box first keeps it from describing a slice of the values just left; it stays
    // blank until an item is set again.
    m_infoView->setItem(nullptr);
    m_infoView->update();
    const bool fact = m_segmentedControl->selectedIndex() == kFactSegment;
    // The bar of the amount the pie shows takes the slice's colour.
    m_infoView->setIsPlanValue(fact);
    m_diagram->changeValue(!fact);
}

void PlanActualDiagramView::appearingOfReviewView()
{
    // The user flipped back meanwhile: the prompt waits for the next time the pie shows.
    if (!m_onScreen || !m_needReviewAppear || m_promptMade)
        return;
    // Set before the page is made, so a failed attempt counts too and relayout does not start the
    // wait again.
    m_promptMade = true;
    UIBaseViewController* page = ReviewPageFactory::makePage();
    if (page == nullptr) {
        // Nothing to ask with; the page behaves as if the prompt had been closed.
        infoViewAppear();
        return;
    }
    ++m_promptCount;
    m_popupViewController = page;
    auto* balloon = new BalloonPopupView(page);
    balloon->setForReviewPrompter(true);
    m_popup = balloon;
    m_observingPrompt = true;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kPopupOfReviewDisappear, this,
        [this](const Notification&) { infoViewAppear(); });
    // The pie gives its centre in its own coordinates, while the balloon is placed in the page's;
    // it points 15 below the centre.
    const QPointF centre = m_diagram->mapTo(this, m_diagram->getEllipseCentre().toPoint());
    balloon->presentModalAtPoint(QPoint(int(width() / 2), int(centre.y() + 15)), this, true);
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setDateOfFirstAskForReview(Clock::now());
}

// Also called directly when no prompt page could be made, where stopObservingPrompt finds nothing
// to undo. Clearing the request keeps later relayouts from waiting.
void PlanActualDiagramView::infoViewAppear()
{
    stopObservingPrompt();
    m_needReviewAppear = false;
    m_infoView->show();
    m_diagram->setArrowButtonHiden(false);
    m_diagram->redraw();
    m_infoView->update();
}

void PlanActualDiagramView::stopObservingPrompt()
{
    if (!m_observingPrompt)
        return;
    m_observingPrompt = false;
    NotificationCenter::defaultCenter().removeObserver(this);
}

} // namespace dorvask
