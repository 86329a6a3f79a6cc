/*
 * Wraps the budget chart in a scrolling control with side buttons, a title and a marker that can
 * be dragged across the columns. setItems() sizes the chart for the number of columns and hands
 * the converted items on; the selected index lives in the chart, not here. Mouse events on the
 * chart pass through eventFilter(), which takes those that belong to a marker drag and lets the
 * rest go on. A tap on a column and a marker move both come out as valueChanged, while setting the
 * index from code stays silent.
 */
#include "ui/reports/UIChartView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/UIChartGraphAndLineView.h"
#include "ui/reports/UIChartViewButton.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kPeriodChartButtonSide = 30;
const QSizeF kPeriodChartMarkerSize(40, 30);
constexpr double kPeriodChartMarkerReach = 10;
// Thin white indicators over a transparent track, as the chart's own scroll indicators.
const char* const kPeriodChartScrollBarStyle =
    "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }"
    "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 180); border-radius: 3px;"
    " min-width: 20px; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }";

} // namespace

UIChartView::UIChartView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!frame.isNull())
        setGeometry(frame.toRect());
    const double w = width();
    const double h = height();

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->horizontalScrollBar()->setStyleSheet(
        QString::fromLatin1(kPeriodChartScrollBarStyle));
    m_scrollView->setGeometry(
        QRectF(10, 40, std::max(0.0, w - 20), std::max(0.0, h - 65)).toRect());

    // Has no parent here because setWidget() makes the scroll area its owner.
    m_graph = new UIChartGraphAndLineView(QRectF(0, 11, w, h));
    m_graph->setNewItemsArray({});
    m_scrollView->setWidget(m_graph);
    // setWidget() turns the background fill on, so it has to be turned off afterwards.
    m_graph->setAutoFillBackground(false);

    m_leftButton =
        new UIChartViewButton(QRectF(0, 0, kPeriodChartButtonSide, kPeriodChartButtonSide), this);
    m_leftButton->setChartViewButtonStyle(UIChartViewButton::kStyleLeft);
    m_rightButton = new UIChartViewButton(
        QRectF(w - kPeriodChartButtonSide, 0, kPeriodChartButtonSide, kPeriodChartButtonSide),
        this);
    m_rightButton->setChartViewButtonStyle(UIChartViewButton::kStyleRight);
    m_arrowButton = new UIChartViewButton(
        QRectF(w / 2, h - 40, kPeriodChartMarkerSize.width(), kPeriodChartMarkerSize.height()),
        this);
    m_arrowButton->setChartViewButtonStyle(UIChartViewButton::kStyleMarker);
    // The control drags the marker itself.
    m_arrowButton->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_textLabel = new UILabel(this);
    m_textLabel->setFrame(QRectF(30, 0, 260, 30));
    m_textLabel->setBackgroundColor(QColor());
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setFont(UIConfiguration::textFont());
    m_textLabel->setTextColor(UIConfiguration::reportTextUIColor());

    connect(m_leftButton, &QAbstractButton::clicked, this, &UIChartView::leftButtonClicked);
    connect(m_rightButton, &QAbstractButton::clicked, this, &UIChartView::rightButtonClicked);
    // A tap on a column is the user's choice as much as a dragged marker.
    connect(m_graph, &UIChartGraphAndLineView::selectedIndexChanged, this,
            &UIChartView::valueChanged);
    // The marker stands over the scrolling chart, so presses near it reach the chart first; the
    // control takes those to drag the marker and leaves every other press to the chart.
    m_graph->installEventFilter(this);
    // The viewport is watched too, as the chart need not cover it: without columns the chart has
    // no width, and a press there lands on the viewport.
    m_scrollView->viewport()->installEventFilter(this);
}

UIChartView::~UIChartView() = default;

void UIChartView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A hidden control hears of its resize only when shown; its parts must fit before that.
    layoutParts();
}

QRectF UIChartView::frame() const
{
    return QRectF(geometry());
}

void UIChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void UIChartView::layoutParts()
{
    const double w = width();
    const double h = height();
    m_scrollView->setGeometry(QRect(0, 11, int(w), int(h)));
    m_arrowButton->setFrame(
        QRectF(w / 2, h - 45, kPeriodChartMarkerSize.width(), kPeriodChartMarkerSize.height()));
    m_textLabel->setFrame(QRectF(30, 0, std::max(0.0, w - 60), 30));
    const auto count = int(m_items.size());
    const double viewWidth = m_scrollView->width();
    // The columns share the view's width in whole units, but none is narrower than
    // kMinimumColumnWidth; at that limit the chart can grow past the view and scroll. A view of
    // 605 with 12 columns gives 50 each and a chart 600 wide, if the minimum allows it. With no
    // columns the chart's width is 0 whatever the 25 says. setItemsCount() and columnWidth()
    // repeat the formula and must agree with it.
    const double column =
        count > 0 ? std::max(kMinimumColumnWidth, std::floor(viewWidth / count)) : 25;
    m_graph->setFrame(QRectF(0, 0, count * column, m_scrollView->height()));
    m_graph->raise();
    m_leftButton->setFrame(QRectF(12, 0, kPeriodChartButtonSide, kPeriodChartButtonSide));
    m_rightButton->setFrame(QRectF(w - 42, 0, kPeriodChartButtonSide, kPeriodChartButtonSide));
    // Raised after the scroll view is laid out so that they stand above it; the chart's own
    // raise() just orders it inside the viewport.
    m_leftButton->raise();
    m_rightButton->raise();
    m_arrowButton->raise();
    m_textLabel->raise();
    m_graph->update();
}

void UIChartView::setItems(const QList<BudgetReportItem>& items)
{
    // Comes first because it empties m_items and the chart.
    setItemsCount(int(items.size()));
    m_items = items;
    m_graph->setCurrencySymbol(m_currencySymbol);
    m_graph->setNewItemsArray(ChartLineGraphView::itemsFromBudgetItems(m_items));
    m_graph->update();
    update();
}

QList<BudgetReportItem> UIChartView::items() const
{
    return m_items;
}

int UIChartView::itemsCount() const
{
    return int(m_items.size());
}

void UIChartView::setItemsCount(int count)
{
    // The chart is sized for the count below, but the control stays without items, so itemsCount()
    // is 0 until setItems() stores them. A layout in between would size the chart for none.
    m_items.clear();
    // The chart shows the control's columns; emptied here, it must not keep drawing old ones.
    m_graph->setNewItemsArray({});
    const int n = std::max(0, count);
    const double viewWidth = m_scrollView->width();
    const double column = n > 0 ? std::max(kMinimumColumnWidth, std::floor(viewWidth / n)) : 25;
    m_graph->setFrame(QRectF(0, 0, n * column, m_scrollView->height()));
    m_graph->raise();
}

QSizeF UIChartView::contentSize() const
{
    return QSizeF(m_graph->size());
}

double UIChartView::columnWidth() const
{
    // Without columns this answers the minimum rather than the 25 used for sizing.
    const auto count = int(m_items.size());
    const double viewWidth = m_scrollView->width();
    return count > 0 ? std::max(kMinimumColumnWidth, std::floor(viewWidth / count))
                     : kMinimumColumnWidth;
}

int UIChartView::selectedIndex() const
{
    return m_graph->selectedIndex();
}

void UIChartView::setSelectedIndex(int index)
{
    setSelectedIndex(index, false);
}

void UIChartView::setSelectedIndex(int index, bool animated)
{
    Q_UNUSED(animated);
    if (index == ChartLineGraphView::kNotFound || index < 0 || index >= m_items.size())
        return;
    m_graph->setSelectedIndex(index);
    m_graph->update();
}

QString UIChartView::text() const
{
    return m_textLabel->text();
}

void UIChartView::setText(const QString& text)
{
    m_textLabel->setText(text);
}

double UIChartView::widthPeriodLabel() const
{
    return m_textLabel->frame().width();
}

QString UIChartView::currencySymbol() const
{
    return m_currencySymbol;
}

void UIChartView::setCurrencySymbol(const QString& symbol)
{
    // The chart gets the symbol in setItems(), so one set after the items shows with the next
    // items.
    m_currencySymbol = symbol;
}

void UIChartView::flashScrollIndicators() {}

UIChartGraphAndLineView* UIChartView::graphLineWithBackground() const
{
    return m_graph;
}

QScrollArea* UIChartView::scrollView() const
{
    return m_scrollView;
}

UIChartViewButton* UIChartView::leftButton() const
{
    return m_leftButton;
}

UIChartViewButton* UIChartView::rightButton() const
{
    return m_rightButton;
}

UIChartViewButton* UIChartView::arrowButton() const
{
    return m_arrowButton;
}

UILabel* UIChartView::textLabel() const
{
    return m_textLabel;
}

bool UIChartView::isMarkerDragged() const
{
    return m_draggingMarker;
}

bool UIChartView::beginMarkerDrag(const QPointF& point)
{
    // The reach is wider than the marker by 10 on each side: a marker of 40 by 30 can be grabbed
    // within 60 by 50.
    const QRectF reach =
        m_arrowButton->frame().adjusted(-kPeriodChartMarkerReach, -kPeriodChartMarkerReach,
                                        kPeriodChartMarkerReach, kPeriodChartMarkerReach);
    if (!reach.contains(point))
        return false;
    m_draggingMarker = true;
    // Set by hand, because the marker lets mouse events through and does not notice being pressed.
    m_arrowButton->setDown(true);
    m_arrowButton->update();
    return true;
}

void UIChartView::dragMarkerTo(const QPointF& point)
{
    if (!m_draggingMarker)
        return;
    const double x = point.x();
    // The limits are in the control's coordinates, like the point. For a scroll view from 0 to
    // 600, x between 0 and 590 moves the marker; beyond that it waits at its last place and the
    // drag goes on.
    const QRectF scroll(m_scrollView->geometry());
    // The marker keeps clear of the band along the right edge where the scroll indicator ends.
    if (x <= scroll.left() || x >= scroll.right() - kPeriodChartMarkerReach)
        return;
    const QRectF marker = m_arrowButton->frame();
    m_arrowButton->setFrame(
        QRectF(x - marker.width() / 2, marker.top(), marker.width(), marker.height()));
    selectColumnUnderMarker();
    // Sent for each accepted move, even when the marker is still over the same column; the
    // selection is already updated by then.
    emit valueChanged();
}

void UIChartView::endMarkerDrag()
{
    if (!m_draggingMarker)
        return;
    m_draggingMarker = false;
    m_arrowButton->setDown(false);
    m_arrowButton->update();
}

void UIChartView::mousePressEvent(QMouseEvent* event)
{
    if (!beginMarkerDrag(event->position()))
        QWidget::mousePressEvent(event);
}

void UIChartView::mouseMoveEvent(QMouseEvent* event)
{
    dragMarkerTo(event->position());
}

void UIChartView::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    endMarkerDrag();
}

bool UIChartView::eventFilter(QObject* watched, QEvent* event)
{
    auto* source = qobject_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (!source || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                    type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Positions come relative to the chart or the viewport, while the marker's frame is in the
    // control's coordinates.
    const QPointF point = source->mapTo(this, mouse->position());
    switch (type) {
    case QEvent::MouseButtonPress:
        // A press that starts a drag is swallowed, so the chart does not see it as the start of a
        // tap.
        return mouse->button() == Qt::LeftButton && beginMarkerDrag(point);
    case QEvent::MouseMove:
        if (!m_draggingMarker)
            return false;
        dragMarkerTo(point);
        return true;
    // The early return leaves the release as the one type that gets here. It ends a drag and is
    // kept from the chart, whose own release handler could otherwise choose a column.
    default:
        if (!m_draggingMarker)
            return false;
        endMarkerDrag();
        return true;
    }
}

void UIChartView::selectColumnUnderMarker()
{
    const QPointF centre = m_arrowButton->frame().center();
    // Mapping into the chart takes the scroll position into account: with the view's left edge at
    // 0 and the chart scrolled by 200, a centre at 310 is 510 in the chart.
    const QPointF inGraph = m_graph->mapFrom(this, centre);
    const int index = m_graph->slotIndexAt(inGraph.x());
    // On a border between slots the marker belongs to no column, and the earlier selection is
    // kept.
    if (index == ChartLineGraphView::kNotFound || index == m_graph->selectedIndex())
        return;
    m_graph->setSelectedIndex(index);
    m_graph->update();
}

} // namespace dorvask
