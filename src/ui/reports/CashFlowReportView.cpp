/*
 * Shows one list of periods as a line graph and another as a histogram on one scrolling page, and
 * flips between them. A change of lists, frame, face or zoom goes through layoutPage, which sizes
 * both faces, puts the marker back on the given period and refills the box when the histogram
 * shows. m_isGraph names the face shown or being flipped to, so the chosen period has to be read
 * before it changes. setIsGraph takes a picture of each face and starts the animation, whose steps
 * reach the overlay through setFlipProgress; finishFlip puts the live widgets back.
 */
#include "ui/reports/CashFlowReportView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/reports/CashFlowGraphReportInfoView.h"
#include "ui/reports/CashFlowGraphReportView.h"
#include "ui/reports/ChartLineGraphView.h"
#include "ui/reports/ReportZoomGesture.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace dorvask {

namespace {

// Shows the two faces' pictures turning about the vertical axis while the page flips, so the
// faces themselves are laid out once, at the start, and not repainted on every frame.
class CashFlowFlipOverlay : public QWidget
{
public:
    using Painter = std::function<void(QPainter&)>;

    CashFlowFlipOverlay(QWidget* parent, Painter painter)
        : QWidget(parent)
        , m_painter(std::move(painter))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        m_painter(painter);
    }

private:
    Painter m_painter;
};

} // namespace

CashFlowReportView::CashFlowReportView(const QRectF& frame,
                                       const QList<BudgetReportItem>& graphItems,
                                       const QList<BudgetReportItem>& histogramItems,
                                       QWidget* parent)
    : QWidget(parent)
    , m_graphItems(graphItems)
    , m_histogramItems(histogramItems)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    const double width = frame.width();
    const double faceHeight = std::max(0.0, frame.height() - kInfoHeight);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("cashFlowScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollView->viewport()->setAutoFillBackground(false);
    // The content keeps the size layoutPage gives it, which may exceed the viewport; a resizable
    // content would follow the viewport's size instead.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setGeometry(QRect(0, 0, int(width), int(faceHeight)));
    // Wheel and pinch events arrive at the viewport, not at the page, so eventFilter needs this to
    // see them.
    m_scrollView->viewport()->installEventFilter(this);

    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_content->resize(int(width), int(faceHeight));
    KitDrawing::setScrolledContent(*m_scrollView, m_content);

    const QRectF faceFrame(0, 0, width, faceHeight);
    m_graphView = new CashFlowGraphReportView(faceFrame, m_content);
    m_graphView->setIsiPad(true);
    m_graphView->setItemsArray(ChartLineGraphView::itemsFromBudgetItems(m_graphItems));
    m_graphView->moveToItemAtIndex(0);

    m_histogramView = new CashFlowHistogramReportView(faceFrame, m_content);
    m_histogramView->setItems(m_histogramItems);
    m_histogramView->setDelegate(this);
    m_histogramView->moveToItemAtIndex(0);
    m_histogramView->hide();

    m_infoView = new CashFlowGraphReportInfoView(QRectF(0, faceHeight, width, kInfoHeight), this);
    m_infoView->hide();

    // A scroll shows a part of the graph that may still owe a paint.
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_graphView)
            m_graphView->refresh();
    });

    // A progress of 0.25 turns the old picture by 45 degrees. At 0.75 the turn is 135, and the new
    // picture is drawn at 135 - 180 = -45, so it swings in from edge-on and ends flat at 0. The
    // pictures change over at 90 degrees, where neither has any visible width.
    m_flipOverlay = new CashFlowFlipOverlay(this, [this](QPainter& painter) {
        const qreal turned = m_flipProgress * 180;
        const bool firstHalf = turned < 90;
        const QPixmap& face = firstHalf ? m_flipFrom : m_flipTo;
        if (face.isNull())
            return;
        const qreal angle = (firstHalf ? turned : turned - 180) * (m_flipFromRight ? -1 : 1);
        const QSizeF size = face.deviceIndependentSize();
        const QPointF centre(size.width() / 2, size.height() / 2);
        QTransform turn;
        // QTransform applies the last call first: the centre moves to the origin, the turn happens
        // there, and the picture moves back. Without the two moves it would swing about its left
        // edge.
        turn.translate(centre.x(), centre.y());
        turn.rotate(angle, Qt::YAxis);
        turn.translate(-centre.x(), -centre.y());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(turn);
        painter.drawPixmap(QPointF(0, 0), face);
    });

    // The animation writes the flipProgress property by name, so the string must match the
    // Q_PROPERTY in the header.
    m_flipAnimation = new QPropertyAnimation(this, "flipProgress", this);
    m_flipAnimation->setDuration(kFlipDurationMs);
    m_flipAnimation->setStartValue(0.0);
    m_flipAnimation->setEndValue(1.0);
    m_flipAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_flipAnimation, &QPropertyAnimation::finished, this, &CashFlowReportView::finishFlip);

    layoutPage(0);
}

CashFlowReportView::~CashFlowReportView()
{
    // A flip still running must not step into a page that is going away.
    m_flipAnimation->stop();
}

double CashFlowReportView::extraWidthForPeriods(qsizetype count)
{
    // 28 periods or fewer add nothing; 30 periods add 2 * 32 = 64.
    return count <= kPeriodsWithoutScrolling
               ? 0
               : double(count - kPeriodsWithoutScrolling) * kExtraColumnWidth;
}

void CashFlowReportView::setItems(const QList<BudgetReportItem>& graphItems,
                                  const QList<BudgetReportItem>& histogramItems)
{
    // The chosen period stays chosen when the lists are refilled, as far as it still exists.
    const int selected = selectedIndex();
    m_graphItems = graphItems;
    m_histogramItems = histogramItems;
    m_graphView->setItemsArray(ChartLineGraphView::itemsFromBudgetItems(m_graphItems));
    m_histogramView->setItems(m_histogramItems);
    layoutPage(selected);
}

void CashFlowReportView::setGraphItems(const QList<BudgetReportItem>& items)
{
    setItems(items, m_histogramItems);
}

void CashFlowReportView::setHistogramItems(const QList<BudgetReportItem>& items)
{
    setItems(m_graphItems, items);
}

QObject* CashFlowReportView::delegate() const
{
    return m_delegate;
}

void CashFlowReportView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

void CashFlowReportView::setFrame(const QRectF& frame)
{
    // Read first, because setGeometry on a visible page can run resizeEvent and lay the page out
    // before the next step.
    const int selected = selectedIndex();
    setGeometry(frame.toRect());
    // A hidden page hears of its new size only when shown; its faces must fit it now.
    layoutPage(selected);
}

QRectF CashFlowReportView::frame() const
{
    return QRectF(geometry());
}

int CashFlowReportView::selectedIndex() const
{
    return m_isGraph ? m_graphView->selectedIndex() : m_histogramView->selectedIndex();
}

void CashFlowReportView::layoutPage(int selected)
{
    const QRectF bounds = rect();
    const double width = bounds.width();
    const double height = bounds.height();
    const double faceHeight = std::max(0.0, height - kInfoHeight);
    const double extra = extraWidthForPeriods(m_histogramItems.size());

    // The scroll area takes the full page, box strip included: the graph uses all of it, while the
    // histogram stops kInfoHeight short and the box is raised over the strip.
    m_scrollView->setGeometry(rect());

    const QRectF graphFrame(0, 0, std::round(width * m_zoomScale),
                            std::round(height * m_zoomScale));
    if (m_graphView->frame() != graphFrame)
        m_graphView->setFrame(graphFrame);
    m_histogramView->setKSize(width > kWideBarsAbove ? CashFlowHistogramReportView::kWideBarSize
                                                     : CashFlowHistogramReportView::kNarrowBarSize);
    // With 30 periods on a page 900 wide this frame is 964 wide, which leaves 64 to scroll.
    const QRectF histogramFrame(0, 0, width + extra, faceHeight);
    if (m_histogramView->frame() != histogramFrame)
        m_histogramView->setFrame(histogramFrame);
    m_infoView->setFrame(QRectF(0, faceHeight, width, kInfoHeight));

    // The content follows the face that shows; sized to the larger of the two, it would let the
    // smaller one scroll into empty space.
    const QSize content = (m_isGraph ? graphFrame.size() : histogramFrame.size()).toSize();
    if (m_content->size() != content)
        m_content->resize(content);
    m_graphView->setVisible(m_isGraph);
    m_histogramView->setVisible(!m_isGraph);

    if (m_isGraph) {
        m_graphView->moveToItemAtIndex(selected);
    } else {
        m_histogramView->moveToItemAtIndex(selected);
        // Only the box repaints here; the page lays nothing out again because of it.
        fillInfoView(m_histogramView->getSelectedItem());
    }
    m_infoView->setIsGraph(m_isGraph);
    // A running flip fades the box and needs it visible for either face; finishFlip settles its
    // visibility afterwards.
    if (!isFlipping())
        m_infoView->setVisible(!m_isGraph);
    m_infoView->raise();
    m_flipOverlay->raise();
}

void CashFlowReportView::fillInfoView(const std::optional<BudgetReportItem>& item)
{
    if (item) {
        m_infoView->setValues(ChartLineGraphView::finiteOrZero(item->planIncomeSum()),
                              ChartLineGraphView::finiteOrZero(item->factIncomeSum()),
                              ChartLineGraphView::finiteOrZero(item->planOutcomeSum()),
                              ChartLineGraphView::finiteOrZero(item->factOutcomeSum()));
    } else {
        m_infoView->setValues(0, 0, 0, 0);
    }
    m_infoView->setIsGraph(false);
}

void CashFlowReportView::histogramReport(const std::optional<BudgetReportItem>& item)
{
    fillInfoView(item);
    const int index = m_histogramView->selectedIndex();
    // The box is filled even when there is no period, but the delegate hears only of an index that
    // lies in m_histogramItems.
    if (!item || index < 0 || index >= m_histogramItems.size())
        return;
    // The cast gives null for a delegate that is unset, already destroyed or of another kind, and
    // the call is then skipped.
    if (auto* delegate = dynamic_cast<CashFlowReportViewDelegate*>(m_delegate.data()))
        delegate->cashFlowReportPeriodSelected(this, index, *item);
}

bool CashFlowReportView::isFlipping() const
{
    return m_flipAnimation->state() == QAbstractAnimation::Running;
}

void CashFlowReportView::toggle()
{
    setIsGraph(!m_isGraph);
}

void CashFlowReportView::setIsGraph(bool isGraph)
{
    if (isGraph == m_isGraph)
        return;
    // A second flip lets the running one land first, so the pictures never mix.
    if (isFlipping())
        finishFlip();

    // The order matters: the period and the old picture are taken while the old face still shows,
    // then the state changes and the page is laid out, and the new picture comes last.
    const int selected = selectedIndex();
    m_flipFrom = m_scrollView->viewport()->grab();
    // The histogram does not zoom; the graph comes back at its own size.
    m_zoomScale = 1;
    m_isGraph = isGraph;
    m_flipFromRight = !isGraph;
    layoutPage(selected);
    m_scrollView->horizontalScrollBar()->setValue(0);
    m_flipTo = m_scrollView->viewport()->grab();

    // The box is a sibling of the scroll area and so is in neither picture; it fades separately.
    // The starting opacity is what setFlipProgress gives at 0: 1 when leaving the histogram, 0
    // when going to it. The box owns the effect once it is set.
    auto* fade = new QGraphicsOpacityEffect(m_infoView);
    fade->setOpacity(m_isGraph ? 1 : 0);
    m_infoView->setGraphicsEffect(fade);
    m_infoView->show();

    // The viewport's geometry is relative to the scroll area, which layoutPage puts at the page's
    // origin, so it also holds in the page's coordinates.
    m_flipOverlay->setGeometry(m_scrollView->viewport()->geometry());
    m_flipOverlay->show();
    m_flipOverlay->raise();
    m_scrollView->hide();
    m_flipProgress = 0;
    m_flipAnimation->start();
}

void CashFlowReportView::setFlipProgress(qreal progress)
{
    m_flipProgress = std::clamp<qreal>(progress, 0, 1);
    // The box has no effect outside a flip, and the cast then gives null. A progress of 0.25 means
    // opacity 0.75 on the way to the graph and 0.25 on the way to the histogram.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_infoView->graphicsEffect()))
        fade->setOpacity(m_isGraph ? 1 - m_flipProgress : m_flipProgress);
    m_flipOverlay->update();
}

void CashFlowReportView::finishFlip()
{
    if (m_flipAnimation->state() != QAbstractAnimation::Stopped) {
        // Stopping by hand sends no finished signal, so this runs once.
        m_flipAnimation->stop();
    }
    setFlipProgress(1);
    m_flipOverlay->hide();
    m_flipFrom = QPixmap();
    m_flipTo = QPixmap();
    m_scrollView->show();
    // Setting null deletes the effect, so the box is painted directly again.
    m_infoView->setGraphicsEffect(nullptr);
    m_infoView->setVisible(!m_isGraph);
}

QWidget* CashFlowReportView::viewForZoomingInScrollView(const QScrollArea* scrollView) const
{
    return scrollView != nullptr && scrollView == m_scrollView ? m_graphView : nullptr;
}

void CashFlowReportView::setZoomScale(double scale, const QPointF& anchor)
{
    // A NaN would pass through the clamp below and spoil the sizes worked out from it, so it is
    // refused first.
    if (!std::isfinite(scale) || !m_isGraph || isFlipping())
        return;
    scale = std::clamp(scale, 1.0, kMaximumZoomScale);
    if (scale == m_zoomScale)
        return;
    QScrollBar* horizontal = m_scrollView->horizontalScrollBar();
    QScrollBar* vertical = m_scrollView->verticalScrollBar();
    // The graph's point under the anchor, as a share of the graph, before and after.
    const QPointF content(horizontal->value() + anchor.x(), vertical->value() + anchor.y());
    // Going from 1 to 2 with the anchor at x = 100 and the bar at 0, the graph's point at 100
    // moves to 200; the bar then goes to 200 - 100 = 100, which puts the point back under the
    // anchor.
    const double factor = scale / m_zoomScale;
    const int selected = selectedIndex();
    m_zoomScale = scale;
    // The content is resized before the bars are set, because a scroll bar clamps its value to a
    // range that depends on the content's size.
    layoutPage(selected);
    horizontal->setValue(int(std::lround(content.x() * factor - anchor.x())));
    vertical->setValue(int(std::lround(content.y() * factor - anchor.y())));
}

void CashFlowReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_scrollView == nullptr)
        return;
    // The pictures were taken at the old size, so a running flip is ended here and not carried on.
    if (isFlipping())
        finishFlip();
    layoutPage(selectedIndex());
}

bool CashFlowReportView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scrollView && watched == m_scrollView->viewport()) {
        if (const auto zoom = reportZoomRequest(event, m_zoomScale, kWheelZoomStep)) {
            if (zoom->scale != m_zoomScale)
                setZoomScale(zoom->scale, zoom->anchor);
            // The event is consumed even when the scale stays put, so at the zoom limits, or on
            // the histogram, a zoom gesture does not turn into scrolling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorvask
