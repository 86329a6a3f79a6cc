#pragma once

#include "reports/DiagramReportItem.h"
#include "ui/reports/ReportPiePage.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <memory>

namespace dorvask {

class BalloonPopupView;
class UIBaseViewController;
class UICustomSegmentedControl;

// The pie page of the plan-versus-fact report: a switch between fact (first) and plan, the pie of
// the chosen values and the info box with the chosen slice's fact and plan bars.
//
// When asked to (only the reports tab asks, on a first-level page), the page shows the prompt to
// rate the program once: the first relayout while the page is on screen hides the info box and
// the arrow and puts the prompt up 0.5 s later, in a balloon pointing at the pie; relayouts
// meanwhile add nothing. Closing the prompt with its own buttons brings the box and the arrow
// back and ends the request. A relayout while the balloon is up takes it down quietly and brings
// the box back; that page asks no second time.
class PlanActualDiagramView : public ReportPiePage
{
    Q_OBJECT

public:
    static constexpr int kFactSegment = 0;
    static constexpr int kPlanSegment = 1;
    static constexpr int kPromptDelayMs = 500;

    using ItemList = QList<std::shared_ptr<DiagramReportItem>>;

    PlanActualDiagramView(const QRectF& frame, const ItemList& items, QWidget* parent = nullptr);
    ~PlanActualDiagramView() override;

    [[nodiscard]] ItemList items() const;
    // Hands the items to the pie and relays out.
    void setItems(const ItemList& items);

    [[nodiscard]] bool needReviewAppear() const;
    void setNeedReviewAppear(bool need);
    void setOnScreen(bool onScreen);

    // Places switch, pie and info box for the page's size, takes a balloon that is up down, and
    // decides whether the info box shows or the prompt is waited for.
    void relayout() override;

    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    [[nodiscard]] BalloonPopupView* popup() const;
    [[nodiscard]] UIBaseViewController* popupViewController() const;
    [[nodiscard]] bool isPromptScheduled() const;
    // How many prompts this page has put up.
    [[nodiscard]] int promptCount() const;

    void segmentedControlValueChange();
    // Makes the prompt and puts it up.
    void appearingOfReviewView();
    // The prompt was closed with its own buttons.
    void infoViewAppear();

private:
    void stopObservingPrompt();

    ItemList m_items;
    UICustomSegmentedControl* m_segmentedControl = nullptr;
    QPointer<BalloonPopupView> m_popup;
    QPointer<UIBaseViewController> m_popupViewController;
    QTimer m_promptTimer;
    bool m_needReviewAppear = false;
    bool m_promptMade = false;
    bool m_onScreen = false;
    bool m_observingPrompt = false;
    int m_promptCount = 0;
};

} // namespace dorvask
