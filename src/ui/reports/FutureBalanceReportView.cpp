/*
 * Holds the chart in a scroll area and makes it as large as the page times the zoom scale. New
 * series, a new frame, a resize and a zoom all end in layoutContent, the one place where sizes are
 * set. Wheel and pinch events are caught at the scroll area's viewport and become calls to
 * setZoomScale, which also moves the scroll bars so that the anchor point holds still.
 */
#include "ui/reports/FutureBalanceReportView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/reports/FutureBalanceView.h"
#include "ui/reports/ReportZoomGesture.h"

#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace dorvask {

FutureBalanceReportView::FutureBalanceReportView(const QRectF& frame, const SeriesList& series,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_reportScrollView = new QScrollArea(this);
    m_reportScrollView->setObjectName(QStringLiteral("futureBalanceScrollView"));
    m_reportScrollView->setFrameShape(QFrame::NoFrame);
    m_reportScrollView->setAttribute(Qt::WA_TranslucentBackground);
    m_reportScrollView->viewport()->setAutoFillBackground(false);
    // The chart's size belongs to layoutContent; a resizable content widget would be stretched to
    // the viewport and lose its zoom.
    m_reportScrollView->setWidgetResizable(false);
    // Hiding the bar does not stop vertical scrolling: it keeps its range and value, and
    // setZoomScale relies on both.
    m_reportScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_reportScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt delivers wheel events to the viewport and not to the scroll area itself, so the filter
    // has to sit there.
    m_reportScrollView->viewport()->installEventFilter(this);

    m_reportView = new FutureBalanceView;
    m_reportView->setIsiPad(true);
    KitDrawing::setScrolledContent(*m_reportScrollView, m_reportView);

    // The geometry is set before the series, so that the first layout measures the page at its
    // real size.
    setGeometry(frame.toRect());
    setArrayItemsArray(series);
}

FutureBalanceReportView::~FutureBalanceReportView() = default;

void FutureBalanceReportView::setArrayItemsArray(const SeriesList& series)
{
    m_arrayItemsArray = series;
    if (m_reportView)
        m_reportView->setItemsArray(series);
    layoutContent();
}

void FutureBalanceReportView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A hidden page hears of its new size only when shown; its chart must fit it now.
    layoutContent();
}

QRectF FutureBalanceReportView::frame() const
{
    return QRectF(geometry());
}

QWidget* FutureBalanceReportView::viewForZoomingInScrollView(const QScrollArea* scrollView) const
{
    return scrollView != nullptr && scrollView == m_reportScrollView ? m_reportView.data()
                                                                     : nullptr;
}

void FutureBalanceReportView::setZoomScale(double scale, const QPointF& anchor)
{
    // std::clamp lets NaN through, and a NaN scale would then spoil each later size and factor.
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, 1.0, kMaximumZoomScale);
    if (scale == m_zoomScale || !m_reportScrollView)
        return;
    QScrollBar* horizontal = m_reportScrollView->horizontalScrollBar();
    QScrollBar* vertical = m_reportScrollView->verticalScrollBar();
    // The chart's point under the anchor, as a share of the chart, before and after.
    const QPointF content(horizontal->value() + anchor.x(), vertical->value() + anchor.y());
    // Moving from scale 1 to 2 gives a factor of 2. With the bar at 100 and the anchor at 50, the
    // content point is 150; it moves to 300, and the bar must go to 300 - 50 = 250.
    const double factor = scale / m_zoomScale;
    m_zoomScale = scale;
    // Must come before the bars are set: setValue is held to the bar's range, and the old range of
    // the smaller chart could cut the new position short. Near an edge the range still wins, and
    // the anchor point may then shift.
    layoutContent();
    horizontal->setValue(int(std::lround(content.x() * factor - anchor.x())));
    vertical->setValue(int(std::lround(content.y() * factor - anchor.y())));
}

void FutureBalanceReportView::layoutContent()
{
    if (!m_reportScrollView || !m_reportView)
        return;
    const QSize size = this->size();
    m_reportScrollView->setGeometry(0, 0, size.width(), size.height());
    const QSize content(int(std::lround(size.width() * m_zoomScale)),
                        int(std::lround(size.height() * m_zoomScale)));
    // Read before the chart changes size: the marker's place is only meaningful at the spacing
    // it was put down with.
    const int selected = m_reportView->selectedIndex();
    // At a width of 400 and a scale of 1.25 the chart becomes 500 wide; an unchanged size skips
    // the new frame, but the marker is still put back.
    if (m_reportView->size() != content)
        m_reportView->setFrame(QRectF(QPointF(0, 0), QSizeF(content)));
    m_reportView->moveToItemAtIndex(selected);
}

void FutureBalanceReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

bool FutureBalanceReportView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_reportScrollView && watched == m_reportScrollView->viewport()) {
        if (const auto zoom = reportZoomRequest(event, m_zoomScale, kWheelZoomStep)) {
            if (zoom->scale != m_zoomScale)
                setZoomScale(zoom->scale, zoom->anchor);
            // A zoom request counts as handled even when the scale stays the same, so that zooming
            // on at the limit does not start to scroll the chart.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorvask
