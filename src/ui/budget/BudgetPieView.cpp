/*
 * Shows one budget pie, or two side by side, each with an info panel, under a fact/plan switch.
 * Moving the switch empties the panels and turns the pies to the other values; a chosen slice
 * comes back through selectedItem() and goes to the panel of its own pie. m_showBoth decides
 * whether the first pie and its panel take part in switching and refreshing. Placement happens in
 * layoutParts(), reached from setFrame() and setShowBoth(), so resizing the widget by another
 * route does not move the parts.
 */
#include "ui/budget/BudgetPieView.h"

#include "foundation/Strings.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/reports/PlanActualDiagramInfoView.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The pair's info panels sit over the lower part of their pies: a little higher while the
// window stands upright, a little lower when it lies on its side.
constexpr double kPiePairInfoPortraitShift = -20;
constexpr double kPiePairInfoLandscapeShift = 25;
constexpr double kPiePairOverlap = 25;
constexpr double kPiePairInfoInset = 18;

} // namespace

BudgetPieView::BudgetPieView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    const double w = frame.width();
    const double h = frame.height();
    // The frames given here are provisional: setFrame() at the end of the constructor places the
    // parts again, and the first panel gets its place when pair mode starts.
    const QRectF pieFrame(0, 0, w, h - kInfoHeight);

    m_pieView = new UIReportDiagram(pieFrame, this);
    m_pieView->setDelegate(this);
    m_firstPieView = new UIReportDiagram(pieFrame, this);
    m_firstPieView->setDelegate(this);
    m_firstPieView->hide();

    const QRectF infoFrame(20, 350, 280, 50);
    m_infoView = new PlanActualDiagramInfoView(infoFrame, this);
    m_firstInfoView = new PlanActualDiagramInfoView(infoFrame, this);
    m_firstInfoView->hide();

    m_segmentedControl = new UICustomSegmentedControl(
        QRectF((w - kSwitchWidth) / 2, 0, kSwitchWidth, kSwitchHeight), this);
    // The slot uses both pies and both panels, so they are created before the connection and the
    // first setItems().
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            &BudgetPieView::segmentedControlValueChange);
    m_segmentedControl->setItems(
        QStringList{Strings::text("FactTitle"), Strings::text("PlanTitle")});
    m_segmentedControl->setDarkText(true);
    m_segmentedControl->setSelectedIndex(0);
    m_segmentedControl->hide();

    setAttribute(Qt::WA_TranslucentBackground);
    setFrame(frame);
}

BudgetPieView::~BudgetPieView() = default;

void BudgetPieView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    layoutParts();
}

// Returns the widget's whole-number geometry, so a fractional frame given to setFrame() comes back
// rounded.
QRectF BudgetPieView::frame() const
{
    return QRectF(geometry());
}

bool BudgetPieView::isLandscape() const
{
    const QWidget* presenter = ModalPresenter::current()->controllerForPresentModal();
    const QWidget* shape = presenter != nullptr ? presenter->window() : window();
    // A square window counts as landscape. The shape is read only during a pair layout, so a
    // turned window takes effect at the next layoutParts().
    return shape->height() <= shape->width();
}

void BudgetPieView::layoutParts()
{
    const double w = width();
    const double h = height();
    m_segmentedControl->setFrame(QRectF((w - kSwitchWidth) / 2, 0, kSwitchWidth, kSwitchHeight));
    const double top = kSwitchHeight;

    if (!m_showBoth) {
        m_infoView->setFrame(QRectF(0, h - kInfoHeight, w, kInfoHeight));
        // At 600 by 670 the panel takes y 590 to 670 and the pie y 70 to 590. The clamp keeps the
        // height from going negative in a very low view.
        const QRectF pieFrame(0, top, w, std::max(0.0, h - kInfoHeight - top));
        m_pieView->setFrame(pieFrame);
        m_firstPieView->setFrame(pieFrame);
        return;
    }

    const double shift = isLandscape() ? kPiePairInfoLandscapeShift : kPiePairInfoPortraitShift;
    // At 600 by 670 the first pie spans x -10 to 300 and the second 285 to 595, so their frames
    // share 15 units in the middle.
    const QRectF first(-10, top, w / 2 + 10, std::max(0.0, h - kInfoHeight - top));
    const QRectF second(w / 2 + 10 - kPiePairOverlap, first.y(), first.width(), first.height());
    m_firstPieView->setFrame(first);
    m_pieView->setFrame(second);
    // With pies 520 high from y 70, the panels start at 25 + 390 + 70 = 485 in landscape and at
    // -20 + 390 + 70 = 440 in portrait.
    m_firstInfoView->setFrame(QRectF(6, std::round(shift + first.height() * 0.75 + first.y()),
                                     first.width() - kPiePairInfoInset, kInfoHeight));
    m_infoView->setFrame(QRectF(second.x() + kPiePairInfoInset,
                                std::round(shift + second.height() * 0.75 + second.y()),
                                second.width() - kPiePairInfoInset, kInfoHeight));
}

bool BudgetPieView::showBoth() const
{
    return m_showBoth;
}

void BudgetPieView::setShowBoth(bool showBoth)
{
    m_showBoth = showBoth;
    m_firstPieView->setVisible(showBoth);
    m_firstInfoView->setVisible(showBoth);
    // The caption belongs to the pair, so a lone pie loses it. Entering pair mode does not set
    // captions here; segmentedControlValueChange() and setLocalizedText() do.
    if (!showBoth)
        m_pieView->setNameOfPieChart(QString());
    layoutParts();
}

bool BudgetPieView::showSwitch() const
{
    return m_showSwitch;
}

// The fact display and the total follow the switch, so a caller that wants a different total
// setting must call setShowTotal() after this.
void BudgetPieView::setShowSwitch(bool showSwitch)
{
    m_showSwitch = showSwitch;
    m_segmentedControl->setVisible(showSwitch);
    m_segmentedControl->setSelectedIndex(0);
    m_infoView->setShowFact(showSwitch);
    m_firstInfoView->setShowFact(showSwitch);
    setShowTotal(showSwitch);
}

bool BudgetPieView::showTotal() const
{
    return m_showTotal;
}

void BudgetPieView::setShowTotal(bool showTotal)
{
    m_showTotal = showTotal;
    m_pieView->setShowTotal(showTotal);
    m_firstPieView->setShowTotal(showTotal);
}

void BudgetPieView::segmentedControlValueChange()
{
    const int index = m_segmentedControl->selectedIndex();
    const bool showsPlan = index == 1;
    // The fact side gives the fact bar the slice's own colour.
    const bool isPlanValue = index == 0;

    // The slice on display belongs to the values being left, so the panel is emptied before the
    // pie changes.
    m_infoView->setItem(nullptr);
    m_infoView->update();
    m_pieView->changeValue(showsPlan);
    m_infoView->setIsPlanValue(isPlanValue);
    if (m_showBoth) {
        m_firstInfoView->setItem(nullptr);
        m_firstPieView->setNameOfPieChart(Strings::text("TransactionType_1"));
        m_pieView->setNameOfPieChart(Strings::text("TransactionType_0"));
        m_firstInfoView->update();
        m_firstPieView->changeValue(showsPlan);
        m_firstInfoView->setIsPlanValue(isPlanValue);
    }
}

// Does nothing: this call does not say which pie it concerns, while selectedItem() does and fills
// the panel.
void BudgetPieView::reportDiagram(const std::shared_ptr<DiagramReportItem>& item)
{
    Q_UNUSED(item);
}

void BudgetPieView::selectedItem(const std::shared_ptr<DiagramReportItem>& item,
                                 UIReportDiagram* diagram)
{
    PlanActualDiagramInfoView* panel = nullptr;
    // The sender is matched by pointer; a diagram that is neither of the two pies is ignored.
    if (diagram == m_firstPieView)
        panel = m_firstInfoView;
    else if (diagram == m_pieView)
        panel = m_infoView;
    if (!panel)
        return;
    panel->setItem(item);
    panel->update();
}

void BudgetPieView::setLocalizedText()
{
    m_segmentedControl->setItems(
        QStringList{Strings::text("FactTitle"), Strings::text("PlanTitle")});
    m_segmentedControl->update();
    // The pair's captions follow the language at once instead of waiting for the next switch.
    if (m_showBoth) {
        m_firstPieView->setNameOfPieChart(Strings::text("TransactionType_1"));
        m_pieView->setNameOfPieChart(Strings::text("TransactionType_0"));
        m_firstPieView->redraw();
        m_pieView->redraw();
    }
}

void BudgetPieView::setNeedsDisplay()
{
    update();
    m_pieView->redraw();
    m_infoView->update();
    // The first pie and its panel are refreshed in pair mode only, so call setShowBoth(true)
    // before this when both have new data.
    if (m_showBoth) {
        m_firstPieView->redraw();
        m_firstInfoView->update();
    }
}

UIReportDiagram* BudgetPieView::pieView() const
{
    return m_pieView;
}

UIReportDiagram* BudgetPieView::firstPieView() const
{
    return m_firstPieView;
}

PlanActualDiagramInfoView* BudgetPieView::infoView() const
{
    return m_infoView;
}

PlanActualDiagramInfoView* BudgetPieView::firstInfoView() const
{
    return m_firstInfoView;
}

UICustomSegmentedControl* BudgetPieView::segmentedControl() const
{
    return m_segmentedControl;
}

} // namespace dorvask
