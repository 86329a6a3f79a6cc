/*
 * Lays out a line chart, turns values into widget positions and lets the pointer slide a marker
 * along the strip below the plot. Painting enters through paintEvent and drawRect; drawSeriesPass
 * holds the order of a full pass, where the range is fixed first, then the scale, then the
 * rectangles, and only then is anything drawn. Mouse handlers draw nothing themselves: they change
 * m_markerCentre, m_upPoint and m_isMoved and ask for a repaint. The selected item is not stored
 * but worked out from the marker's x and the point spacing m_kSize, so those two must belong to
 * the same width and item count.
 */
#include "ui/reports/ChartLineGraphView.h"

#include "foundation/Formatters.h"
#include "ui/kit/KitDrawing.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/UIChartViewButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr int kChartLineTabletIndent = 17;
constexpr int kChartLineSmallIndent = 13;
const QSizeF kChartLineTabletMarker(40, 30);
const QSizeF kChartLineSmallMarker(30, 20);
// Far beyond any screen, so a position can always be made a whole number of pixels.
constexpr double kChartLineCoordinateLimit = 1.0e6;

// Rounds a coordinate to a pixel for QRect. NaN and infinities become 0, and the clamp comes
// before the rounding so that the result fits an int.
int chartLinePixel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(
        std::lround(std::clamp(value, -kChartLineCoordinateLimit, kChartLineCoordinateLimit)));
}

} // namespace

ChartLineGraphView::ChartLineGraphView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_smallTextFont = KitDrawing::boldSystemFont(11);
    m_textFont = KitDrawing::boldSystemFont(12);
    // The size has to be set before the marker button is made, because the button's place is
    // counted from height(). A null frame leaves the widget's default geometry.
    if (!frame.isNull())
        setGeometry(frame.toRect());
    m_arrowButton = new UIChartViewButton(
        QRectF(20, height() - m_markerSize.height(), m_markerSize.width(), m_markerSize.height()),
        this);
    m_arrowButton->setChartViewButtonStyle(UIChartViewButton::kStyleMarker);
    // The chart follows the finger itself; the marker only shows where it is.
    m_arrowButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMarkerCentre(QPointF(m_sideIndent, height() - m_markerSize.height() / 2));
    m_arrowButtonCenter = m_markerCentre;
}

ChartLineGraphView::~ChartLineGraphView() = default;

void ChartLineGraphView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A hidden chart hears of its resize only when shown; its parts must sit right before that.
    frameChanged();
    update();
}

// Only the marker's height follows the new size. Its x is kept, so the item under it may change
// until a point is chosen again.
void ChartLineGraphView::frameChanged()
{
    setMarkerCentre(QPointF(m_markerCentre.x(), markerCentreY()));
    m_arrowButtonCenter = m_markerCentre;
}

QRectF ChartLineGraphView::frame() const
{
    return QRectF(geometry());
}

ChartLineGraphView::ItemList ChartLineGraphView::itemsArray() const
{
    return m_itemsArray;
}

void ChartLineGraphView::setItemsArray(const ItemList& items)
{
    // Null items are dropped here, so later code can use an entry without a check. Indexes count
    // the kept items: from {a, null, b}, b is at index 1. m_kSize still fits the old count until
    // the next layout or moveToItemAtIndex.
    m_itemsArray.clear();
    for (const auto& item : items) {
        if (item)
            m_itemsArray.append(item);
    }
    m_countItem = int(m_itemsArray.size());
    update();
}

ChartLineGraphView::ItemList
ChartLineGraphView::itemsFromBudgetItems(const QList<BudgetReportItem>& items)
{
    ItemList result;
    result.reserve(items.size());
    // Each item is copied into its own shared object, so the chart does not depend on the lifetime
    // of the caller's list.
    for (const BudgetReportItem& item : items)
        result.append(std::make_shared<BudgetReportItem>(item));
    return result;
}

QString ChartLineGraphView::currencySymbol() const
{
    return m_currencySymbol;
}

void ChartLineGraphView::setCurrencySymbol(const QString& symbol)
{
    m_currencySymbol = symbol;
}

bool ChartLineGraphView::isiPad() const
{
    return m_isiPad;
}

void ChartLineGraphView::setIsiPad(bool isiPad)
{
    applyIsiPad(isiPad);
    update();
    // The indent has changed, so the marker is placed again on today's point by the new spacing.
    if (m_todayIndex != kNotFound)
        moveToItemAtIndex(m_todayIndex);
}

void ChartLineGraphView::applyIsiPad(bool isiPad)
{
    // The indent and marker size must be set before the marker is moved, since markerCentreY and
    // setMarkerCentre read both.
    m_isiPad = isiPad;
    m_sideIndent = isiPad ? kChartLineTabletIndent : kChartLineSmallIndent;
    m_markerSize = isiPad ? kChartLineTabletMarker : kChartLineSmallMarker;
    // The marker goes to the height the next pass gives it; its x stays until a point is chosen.
    setMarkerCentre(QPointF(m_markerCentre.x(), markerCentreY()));
}

void ChartLineGraphView::moveToItemAtIndex(int index)
{
    if (index < 0 || index > m_countItem - 1)
        return;
    // The spacing is worked out here as in layoutPlot, so the marker can be placed before the
    // first paint or after the item count changed. An index outside the items leaves the marker
    // where it is.
    const double width = std::max(0.0, double(this->width()) - 2.0 * m_sideIndent);
    m_kSize = m_countItem > 1 ? width / (m_countItem - 1) : width;
    setMarkerCentre(QPointF(std::trunc(pointX(m_sideIndent, index)), m_markerCentre.y()));
    update();
}

// Gives the item nearest to the marker: with indent 13, spacing 50 and the marker at 120, 107 / 50
// = 2.14 gives item 2. The result is not limited to the item count; anyReportItemForIndex answers
// null for an index outside it. The clamp only keeps the conversion to int defined.
int ChartLineGraphView::selectedIndex() const
{
    if (m_countItem <= 1 || !(m_kSize > 0) || !std::isfinite(m_kSize))
        return 0;
    const double index = std::round((m_markerCentre.x() - m_sideIndent) / m_kSize);
    if (!std::isfinite(index))
        return 0;
    return int(std::clamp(index, -1.0e9, 1.0e9));
}

QString ChartLineGraphView::selectedIndexDateString() const
{
    if (m_itemsArray.isEmpty())
        return QStringLiteral("");
    const QString text = signStringForIndex(selectedIndex());
    return text.isNull() ? QStringLiteral("") : text;
}

// Repaints only when m_needToDraw was set. drawSeriesPass clears the flag too, so a pass that has
// already run is not repeated.
void ChartLineGraphView::refresh()
{
    if (!m_needToDraw)
        return;
    m_needToDraw = false;
    update();
}

double ChartLineGraphView::finiteOrZero(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, -kLargestAmount, kLargestAmount);
}

void ChartLineGraphView::calcInitialPeakValue() {}

// The area left for the chart inside the indents, less the marker's strip. A 300 by 200 widget
// with indent 13 and a 30 by 20 marker gives 274 by 159, with its bottom at 172. Widgets too small
// for this give zero sizes, not negative ones.
QRectF ChartLineGraphView::borderRectForBounds() const
{
    const double s = m_sideIndent;
    const double w = std::max(0.0, width() - 2 * s);
    const double h = std::max(0.0, height() - 2 * s - (m_markerSize.height() - 5));
    return {s, s, w, h};
}

void ChartLineGraphView::widenFlatRange()
{
    // A subclass without points, or one that left the range unset, gets a plain flat range.
    if (m_countItem <= 0 || !std::isfinite(m_totalMax) || !std::isfinite(m_totalMin) ||
        m_totalMin > m_totalMax) {
        m_totalMax = 0;
        m_totalMin = 0;
    }
    m_totalMax = finiteOrZero(m_totalMax);
    m_totalMin = finiteOrZero(m_totalMin);
    // Equal ends would give a zero range, so the range is opened by 1 each way: 500 to 500 becomes
    // 499 to 501. The flag lets valueLabelValues label just the middle, 500 again.
    m_equalMaxMin = std::abs(m_totalMax - m_totalMin) < kEpsilon;
    if (m_equalMaxMin) {
        m_totalMax += 1;
        m_totalMin -= 1;
    }
}

void ChartLineGraphView::scaleFromRange()
{
    // m_countScale is a divisor here and in layoutPlot, and m_dy is one in currentY, so neither
    // may be left at zero.
    if (m_countScale < 1)
        m_countScale = kGridIntervals;
    m_total = m_totalMax - m_totalMin;
    m_dy = std::abs(m_total / m_countScale);
    if (m_dy < kEpsilon || !std::isfinite(m_dy))
        m_dy = 1;
}

void ChartLineGraphView::layoutPlot()
{
    m_backgroundBorderRect = borderRectForBounds();
    const QRectF& border = m_backgroundBorderRect;
    m_backgroundGraphRect = QRectF(border.x(), border.y() + m_sideIndent, border.width(),
                                   std::max(0.0, border.height() - 2.0 * m_sideIndent));
    m_dHeight = m_backgroundGraphRect.height() / m_countScale;
    // Points span the full width, the first on the left edge and the last on the right, so n
    // points have n - 1 gaps. One point takes the whole width as its spacing.
    m_kSize = m_countItem > 1 ? border.width() / (m_countItem - 1) : border.width();
    setMarkerCentre(QPointF(m_markerCentre.x(), markerCentreY()));
    m_arrowButtonCenter = m_markerCentre;
    // Cleared on every layout, so an index set earlier in the same pass does not reach
    // drawSigninRect.
    m_todayIndex = kNotFound;
}

// The order matters: the scale needs a range that is not flat, and the layout divides by the
// interval count the scale has checked.
void ChartLineGraphView::calcPeakValue()
{
    widenFlatRange();
    scaleFromRange();
    layoutPlot();
}

double ChartLineGraphView::markerCentreY() const
{
    // The marker's top edge lies 2 pixels above the border's bottom. With that bottom at 172 and a
    // marker 20 high, the centre is at 180 and the marker covers 170 to 190.
    return borderRectForBounds().bottom() + m_markerSize.height() * 0.5 - 2;
}

void ChartLineGraphView::setMarkerCentre(const QPointF& centre)
{
    // The exact centre is kept for selection and snapping; only the button gets whole pixels. An
    // unchanged geometry is not set again, which matters because each layout pass comes through
    // here while painting.
    m_markerCentre = centre;
    const QRect geometry(chartLinePixel(centre.x() - m_markerSize.width() / 2),
                         chartLinePixel(centre.y() - m_markerSize.height() / 2),
                         chartLinePixel(m_markerSize.width()),
                         chartLinePixel(m_markerSize.height()));
    if (m_arrowButton && m_arrowButton->geometry() != geometry)
        m_arrowButton->setGeometry(geometry);
}

double ChartLineGraphView::pointX(double left, int index) const
{
    // A lone point has the whole width as spacing, so half of it puts the point in the middle when
    // m_centresSinglePoint is set.
    const double offset = m_centresSinglePoint && m_countItem == 1 ? m_kSize / 2 : 0.0;
    return left + index * m_kSize + offset;
}

double ChartLineGraphView::currentX(int index) const
{
    return pointX(m_backgroundGraphRect.left(), index);
}

double ChartLineGraphView::currentY(double value) const
{
    // m_totalMin lies on the plot's bottom, and each m_dy of value rises by m_dHeight. For a range
    // from 0 to 600 in 6 intervals over 300 pixels, the value 200 lies 100 pixels above the
    // bottom.
    return m_backgroundGraphRect.bottom() - (finiteOrZero(value) - m_totalMin) * m_dHeight / m_dy;
}

// Label values from the top down. With 6 intervals and a range from -100 to 900, m_total is 1000,
// so m starts at 1000 and drops to 100 because the leading digit 1 is below 5. The step is 100 *
// round(1000 / 5 / 100) = 200, and the labels are 900, 700, 500, 300, 100 and -100.
QList<double> ChartLineGraphView::valueLabelValues() const
{
    QList<double> values;
    if (m_countItem <= 0 || !std::isfinite(m_total) || !std::isfinite(m_totalMax))
        return values;
    if (m_equalMaxMin) {
        values.append(m_totalMin + m_total * 0.5);
        return values;
    }
    // The step is a round number near a fifth of the range: its leading digit's power of ten,
    // one lower when that digit is small.
    double t = std::trunc(m_total);
    double m = 1;
    while (std::abs(t) >= 10) {
        t = std::trunc(t / 10);
        m *= 10;
    }
    if (t < m_countScale - 1)
        m /= 10;
    double step = m * std::round(m_total / (m_countScale - 1) / m);
    if (step == 0 || std::abs(step) < kEpsilon || !std::isfinite(step))
        step = m;
    step = std::abs(step);
    const double top = m * std::floor(m_totalMax / m);
    // The count is bounded by the rounding above; the cap only guards against lost precision.
    for (int k = 0; k < 64; ++k) {
        const double v = top - k * step;
        if (v < m_totalMin)
            break;
        values.append(v);
    }
    return values;
}

std::shared_ptr<DateReportItem> ChartLineGraphView::anyReportItemForIndex(int index) const
{
    if (index < 0 || index >= m_itemsArray.size())
        return nullptr;
    return m_itemsArray.at(index);
}

// The null string stands for no item at the index or no formatters; rectBottomSignForIndex then
// gives an empty rectangle.
QString ChartLineGraphView::signStringForIndex(int index) const
{
    const auto item = anyReportItemForIndex(index);
    const auto formatters = Formatters::openProfileFormatters();
    if (!item || !formatters)
        return {};
    return formatters->stringFromBeginDate(item->date(), item->endDate(), 100);
}

QRectF ChartLineGraphView::rectBottomSignForIndex(int index) const
{
    if (!anyReportItemForIndex(index))
        return {};
    const QString text = signStringForIndex(index);
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(m_smallTextFont);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    double x = pointX(m_sideIndent, index) - w / 2;
    // The text is centred under its point, then pushed back inside the widget. The right edge is
    // tested last, so it decides when a text does not fit on either side.
    if (x < 0)
        x = m_sideIndent - 2;
    if (x + w > width())
        x = width() - 2 - w;
    return {x, m_markerCentre.y(), w, h};
}

// Snaps x to the nearest multiple of the spacing from the left indent. With indent 13 and spacing
// 50, 120 goes to 113 and 140 to 163. The result is not limited to the last point, so
// mouseReleaseEvent checks it against the indents.
double ChartLineGraphView::pointToGo(double x) const
{
    const double s = m_sideIndent;
    if (m_centresSinglePoint && m_countItem == 1)
        return s + m_kSize / 2;
    if (!(m_kSize > 0) || !std::isfinite(m_kSize) || !std::isfinite(x))
        return s;
    const double d = x - s;
    double r = std::fmod(d, m_kSize);
    // std::fmod keeps the sign of d, so left of the first point the remainder is negative. Adding
    // one spacing brings it into the range the half-way test expects.
    if (r < 0)
        r += m_kSize;
    double result = d - r;
    if (r > m_kSize / 2)
        result += m_kSize;
    return result + s;
}

// Moves a box so that it stays in the plot area and clear of its point, with indent as the gap.
QRectF ChartLineGraphView::checkBorder(const QRectF& rect, const QPointF& point, int indent) const
{
    const double s = m_sideIndent;
    const QRectF area(s, s, std::max(0.0, width() - 2 * s), std::max(0.0, height() - 2 * s - 25));
    const double d = indent;
    QRectF r = rect;
    const QPointF& p = point;
    if (r.left() < area.left())
        r.moveLeft(area.left() + d);
    if (r.right() + d >= area.right())
        r.moveLeft(area.right() - r.width() - d);
    // A point within three gaps of the left or right edge gets the box beside it, centred on its
    // height. With a gap of 10, the area starting at 13 and the point at 40, the box starts at 50.
    // Elsewhere the box is placed by height first and lifted above the point if it would cover it,
    // then shifted so that it starts at least two gaps left of the point where the area allows.
    if (area.left() < p.x() && p.x() + d / 2 < area.right()) {
        if (p.x() - 3 * d <= area.left()) {
            r.moveLeft(p.x() + d);
            r.moveTop(p.y() - r.height() / 2);
        } else if (area.right() <= p.x() + 3 * d) {
            r.moveLeft(p.x() - d - r.width());
            r.moveTop(p.y() - r.height() / 2);
        } else {
            if (r.top() < area.top())
                r.moveTop(area.top() + d);
            if (r.bottom() + d > area.bottom())
                r.moveTop(p.y() - r.height() - d);
            if (r.top() - d <= p.y() && p.y() <= r.bottom())
                r.moveTop(p.y() - r.height());
            if (r.left() > p.x() - 2 * d)
                r.moveLeft(std::max(p.x() - 2 * d, area.left() + d));
        }
    } else if (p.y() != area.top() && p.y() != area.bottom()) {
        r.moveTop(std::max(p.y() - r.height() / 2, area.top()));
        if (p.x() <= area.left())
            r.moveLeft(r.left() + d / 2);
    }
    return r;
}

void ChartLineGraphView::drawRect(QPainter& painter)
{
    Q_UNUSED(painter);
}

QString ChartLineGraphView::axisCurrencySymbol() const
{
    return reportgraph::defaultCurrencySymbol();
}

void ChartLineGraphView::drawSeriesPass(QPainter& painter, const QColor& futureColor,
                                        const QColor& pastColor, bool showToday)
{
    m_needToDraw = false;
    calcInitialPeakValue();
    calcPeakValue();
    drawBackground(painter);
    // Read after calcPeakValue, which has just renewed the spacing the index is worked out from.
    const int select = selectedIndex();
    ItemList bubles = drawLine(painter, m_itemsArray, futureColor, pastColor);
    drawSigninRect(painter, m_backgroundGraphRect, showToday ? m_todayIndex : kNotFound, select);
    // While the marker is dragged, only the item under it gets a bubble. Otherwise the bubbles
    // drawLine returned are shown and remembered as the last ones.
    if (m_isMoved) {
        bubles.clear();
        if (const auto item = anyReportItemForIndex(select))
            bubles.append(item);
    } else {
        m_lastDrawBubleArray = bubles;
    }
    drawBubleArray(painter, bubles);
}

void ChartLineGraphView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // The record of the pass starts empty on every paint, so nothing from the previous one is
    // carried over.
    m_pass = DrawnPass();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawRect(painter);
}

void ChartLineGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameChanged();
}

void ChartLineGraphView::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_isMoved = true;
    update();
}

void ChartLineGraphView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    const double s = m_sideIndent;
    // Outside the indents the marker stays at its last place, though the rest of the handler still
    // follows the pointer.
    if (s <= p.x() && p.x() <= width() - s) {
        setMarkerCentre(QPointF(p.x(), m_markerCentre.y()));
        m_arrowButtonCenter = m_markerCentre;
    }
    const QRectF marker(m_markerCentre.x() - m_markerSize.width() / 2,
                        m_markerCentre.y() - m_markerSize.height() / 2, m_markerSize.width(),
                        m_markerSize.height());
    // On or below the marker the finger drags it; in the plot it points at the line.
    if (marker.adjusted(0, -s, 0, s).contains(p) || p.y() > marker.bottom()) {
        // Only x follows a drag along the strip; the height last pointed at in the plot is kept.
        m_upPoint.setX(p.x());
        m_isMoved = true;
    } else {
        m_upPoint = p;
        m_isMoved = false;
    }
    update();
}

void ChartLineGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    const double s = m_sideIndent;
    const double x = pointToGo(p.x());
    // The marker settles on a point only if that point lies between the indents; a release further
    // out leaves it where the drag ended.
    if (s <= x && x <= width() - s)
        setMarkerCentre(QPointF(x, m_markerCentre.y()));
    m_arrowButtonCenter = m_markerCentre;
    const QRectF marker(m_markerCentre.x() - m_markerSize.width() / 2,
                        m_markerCentre.y() - m_markerSize.height() / 2, m_markerSize.width(),
                        m_markerSize.height());
    m_upPoint.setX(p.x());
    if (!marker.contains(p))
        m_upPoint.setY(p.y());
    // Ends the drag, so the next pass shows drawLine's own bubbles again.
    m_isMoved = false;
    update();
}

} // namespace dorvask
