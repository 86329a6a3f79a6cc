/*
 * Draws several balance series as lines over one shared grid, with the last series deciding how
 * many periods there are and which one can be selected. A pass in drawRect fixes the value range,
 * lets drawLine collect the segments and rings of each series in a queue, and only then has
 * strokeQueuedLines paint them all. The marker and the callout follow on top. drawLine also finds
 * today's index, so whatever depends on it comes after. The callout of the last pass without
 * dragging is kept, and tells a drag which series to follow.
 */
#include "ui/reports/FutureBalanceView.h"

#include "reports/FutureBalanceValueReportItem.h"
#include "ui/kit/KitDrawing.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace dorvask {

namespace {

const QPointF kFutureLineShadowOffset(1, 4);
// The platform's default shadow: black at a third.
const QColor kFutureLineShadowColor(0, 0, 0, 85);
constexpr double kFutureLineTodayStripWidth = 10;

// The segment from a to b cut back by the given lengths at its ends; none when nothing is left.
std::optional<QLineF> futureLineCut(const QPointF& a, const QPointF& b, double cutA, double cutB)
{
    // With both cuts at 5, a length of 20 keeps the stretch from 5 to 15, and a length of 8 keeps
    // nothing. The negated comparison also turns away NaN, and being strict it turns away two
    // equal points, which would otherwise divide by zero.
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (!(length > cutA + cutB) || !std::isfinite(length))
        return std::nullopt;
    const QPointF unit = (b - a) / length;
    return QLineF(a + unit * cutA, b - unit * cutB);
}

// One marker ring, drawn once per colour and stamped on every point that has one.
QImage futureLineRing(const QColor& color, double side, double width, qreal ratio)
{
    // The pen straddles the circle's edge, so half its width lies outside on each side; the extra
    // 2 leaves one unit clear around the ring for smoothing. A side of 8 and a width of 3 give 13,
    // with the circle inset by 2.5.
    const double extent = side + width + 2;
    // Rounded up to whole device pixels: 13 units at a ratio of 1.5 need 19.5, so 20 are made. The
    // circle is placed from the top left corner, so the rounding does not move its centre.
    const int pixels = int(std::ceil(extent * ratio));
    QImage ring(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color);
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = (extent - side) / 2;
    painter.drawEllipse(QRectF(inset, inset, side, side));
    return ring;
}

} // namespace

FutureBalanceView::FutureBalanceView(const QRectF& frame, QWidget* parent)
    : ChartLineGraphView(frame, parent)
{}

FutureBalanceView::~FutureBalanceView() = default;

// The result holds no null points, and callers dereference them untested; a null series or one
// without values gives an empty list. A skipped null moves later points down by one, so indexes
// refer to this list and not to valueArray().
ChartLineGraphView::ItemList FutureBalanceView::pointsOf(const SeriesPtr& series)
{
    ItemList points;
    if (!series || !series->valueArray())
        return points;
    points.reserve(series->valueArray()->size());
    for (const auto& point : *series->valueArray()) {
        if (point)
            points.append(point);
    }
    return points;
}

void FutureBalanceView::setItemsArray(const SeriesList& series)
{
    m_series.clear();
    for (const SeriesPtr& one : series) {
        if (one)
            m_series.append(one);
    }
    m_itemsArray = m_series.isEmpty() ? ItemList() : pointsOf(m_series.last());
    m_countItem = int(m_itemsArray.size());
    // Until a pass has looked for today the first period is chosen; afterwards new data keep
    // the marker where it is unless the last pass found today's period.
    if (!m_passDone)
        moveToItemAtIndex(0);
    else if (m_todayIndex != kNotFound)
        moveToItemAtIndex(m_todayIndex);
    update();
}

int FutureBalanceView::selectedIndex() const
{
    const int index = ChartLineGraphView::selectedIndex();
    // New data can be shorter than the old, leaving the base class's index past the end; it then
    // falls back to 0. As 0 is also the answer for an empty chart, callers must check the number
    // of points themselves.
    if (m_series.isEmpty() || index < 0 || index >= m_itemsArray.size())
        return 0;
    return index;
}

FutureBalanceView::SeriesPtr FutureBalanceView::lowestSeries(const SeriesList& series)
{
    SeriesPtr best;
    double bestValue = 0;
    bool bestChanges = false;
    for (const SeriesPtr& one : series) {
        const ItemList points = pointsOf(one);
        if (points.isEmpty())
            continue;
        // Only the two ends are compared: 100, 50, 100 counts as unchanging although it dips in
        // between.
        const bool changes = std::abs(finiteOrZero(points.first()->value()) -
                                      finiteOrZero(points.last()->value())) >= kEpsilon;
        double lowest = finiteOrZero(points.first()->value());
        for (const auto& point : points)
            lowest = std::min(lowest, finiteOrZero(point->value()));
        // A changing series beats a flat one whatever their values; among equals the smaller
        // minimum wins, and on a tie the earlier series stays. So a flat 10 loses to one going
        // from 500 to 300, which in turn loses to one falling to 200.
        const bool better =
            !best || (changes && !bestChanges) || (changes == bestChanges && lowest < bestValue);
        if (better) {
            best = one;
            bestValue = lowest;
            bestChanges = changes;
        }
    }
    return best;
}

void FutureBalanceView::calcInitialPeakValue()
{
    // Read again on each pass, since the series are shared objects and their values may have
    // changed after setItemsArray.
    m_itemsArray = m_series.isEmpty() ? ItemList() : pointsOf(m_series.last());
    m_countItem = int(m_itemsArray.size());
    // Every line is cut to the periods of the last series, so only those points set the range.
    // A range of only negative balances keeps (practically) 0 as its top.
    m_totalMax = FLT_MIN;
    // With no points at all the loop leaves both limits at their starting values, the minimum
    // above the maximum.
    m_totalMin = FLT_MAX;
    for (const SeriesPtr& one : std::as_const(m_series)) {
        const ItemList points = pointsOf(one);
        const qsizetype count = std::min<qsizetype>(points.size(), m_countItem);
        for (qsizetype i = 0; i < count; ++i) {
            const double value = finiteOrZero(points.at(i)->value());
            m_totalMax = std::max(m_totalMax, value);
            m_totalMin = std::min(m_totalMin, value);
        }
    }
}

bool FutureBalanceView::isShownSeries(const SeriesPtr& series) const
{
    // The list compares pointers, so another object with the same content does not count as shown.
    return series && m_series.contains(series);
}

ChartLineGraphView::ItemList FutureBalanceView::draggedCallout(int select)
{
    // The callout of the last still pass names the series to follow; points of series no longer
    // shown (the data were replaced since) name nothing.
    const auto followedSeries = [this](const ItemList& items) {
        // Each series is named once, in the order its points appear in the callout; a point of
        // another type or without an owner is passed over.
        SeriesList owners;
        for (const auto& item : items) {
            const auto* point = dynamic_cast<const FutureBalanceValueReportItem*>(item.get());
            const SeriesPtr series = point ? point->balanceReportItem() : nullptr;
            if (isShownSeries(series) && !owners.contains(series))
                owners.append(series);
        }
        return owners;
    };
    SeriesList owners = followedSeries(m_lastDrawBubleArray);
    // With no series to follow, the lowest one is taken and its point stored. As a pass during a
    // drag does not overwrite that list, the following passes keep to the same series instead of
    // choosing afresh.
    if (owners.isEmpty()) {
        m_lastDrawBubleArray.clear();
        const ItemList points = pointsOf(lowestSeries(m_series));
        if (select >= 0 && select < points.size()) {
            m_lastDrawBubleArray.append(points.at(select));
            owners = followedSeries(m_lastDrawBubleArray);
        }
    }

    ItemList shown;
    SeriesList shownOwners;
    for (const SeriesPtr& series : std::as_const(owners)) {
        const ItemList points = pointsOf(series);
        // A followed series may be shorter than the last one or longer; a period it lacks, or one
        // beyond the chart's own count, gives no callout.
        if (select >= 0 && select < points.size() && select < m_countItem) {
            shown.append(points.at(select));
            shownOwners.append(series);
        }
    }
    // Points with equal values can share one callout, but differing ones cannot. Two series at 100
    // and 100 are both shown; at 100 and 250 only one stays.
    if (shown.size() > 1) {
        const double first = finiteOrZero(shown.first()->value());
        const bool apart = std::any_of(shown.cbegin(), shown.cend(), [first](const auto& point) {
            return std::abs(finiteOrZero(point->value()) - first) >= kEpsilon;
        });
        if (apart) {
            // The choice looks at the whole run of each series and not at the selected period, so
            // the callout does not jump between lines that cross during a drag.
            const qsizetype kept = shownOwners.indexOf(lowestSeries(shownOwners));
            shown = ItemList{shown.at(std::max<qsizetype>(kept, 0))};
        }
    }
    return shown;
}

void FutureBalanceView::drawRect(QPainter& painter)
{
    m_needToDraw = false;
    // This also sets m_countItem, by which the lines below are trimmed, so it has to run before
    // the loop.
    calcInitialPeakValue();
    calcPeakValue();
    drawBackground(painter);
    const int select = selectedIndex();

    ItemList bubles;
    m_drawnLines = 0;
    m_queuedLines.clear();
    for (const SeriesPtr& series : std::as_const(m_series)) {
        ItemList points = pointsOf(series);
        // Periods past the end of the last series have no place on the grid: with 12 points there,
        // a series of 15 is drawn with its first 12.
        if (points.size() > m_countItem)
            points.resize(m_countItem);
        if (points.isEmpty())
            continue;
        bubles += drawLine(painter, points, series->color(), series->lightColor());
        ++m_drawnLines;
    }
    // Painting waits until the last series is queued, so that the rings lie above all the lines,
    // not just above their own.
    strokeQueuedLines(painter);
    // Has to follow the loop, because drawLine is what finds today's index from the points.
    drawSigninRect(painter, m_backgroundGraphRect, m_todayIndex, select);
    // drawLine returns no callout points while the marker is being dragged, so nothing is lost by
    // replacing the list.
    if (m_isMoved)
        bubles = draggedCallout(select);
    drawBubleArray(painter, bubles);
    // Saving during a drag would forget series: two lines that part leave only one in the callout,
    // and the other could not come back where they meet again.
    if (!m_isMoved)
        m_lastDrawBubleArray = bubles;
    m_passDone = true;
}

void FutureBalanceView::paintEvent(QPaintEvent* event)
{
    // Noted before the base class handles the event, since strokeQueuedLines limits its shadow to
    // this area.
    m_exposed = event != nullptr ? event->rect() : rect();
    ChartLineGraphView::paintEvent(event);
}

ChartLineGraphView::ItemList FutureBalanceView::drawLine(QPainter& painter, const ItemList& items,
                                                         const QColor& futureColor,
                                                         const QColor& pastColor)
{
    Q_UNUSED(painter);
    // With m_isiPad set, the sizes 4 and 8 give a cut of 8 / 2 - 1 + 4 / 2 = 5; otherwise 2 and 6
    // give 3. strokeQueuedLines repeats these two sizes, and both places must change together or
    // lines and rings no longer meet.
    const double lineWidth = m_isiPad ? 4 : 2;
    const double markerSide = m_isiPad ? 8 : 6;
    // A ring hides the line within it; the line stops where its round cap meets the ring's
    // clear inside, as if the inside had been cut out of it.
    const double cut = markerSide / 2 - 1 + lineWidth / 2;
    const int count = int(items.size());
    const int selected = selectedIndex();
    QList<QPointF> at;
    at.reserve(count);
    for (int i = 0; i < count; ++i)
        at.append(QPointF(currentX(i), currentY(items.at(i)->value())));
    // One rectangle per point; a null one means that the point has no ring, and the segments
    // ending there are not cut.
    QList<QRectF> markers(count);
    ItemList result;

    // Each turn deals with point i - 1, so the loop runs up to count itself to reach the last
    // point, which has no next one.
    for (int i = 1; i <= count; ++i) {
        const DateReportItem& prev = *items.at(i - 1);
        bool drawn = false;
        // A segment belongs to the point it arrives at, so a point is touched by a line when
        // either its own segment or the next point's is drawn.
        if (i < count) {
            const DateReportItem& next = *items.at(i);
            drawn = drawLineForItem(next) || drawLineForItem(prev);
            // The index of the first point that is no longer past: past, past, future gives 2. The
            // member is shared by the series, and one lying wholly on one side leaves it alone.
            if (prev.isPast() && !next.isPast())
                m_todayIndex = i;
        } else {
            drawn = drawLineForItem(prev);
        }
        const double before = i >= 2 ? finiteOrZero(items.at(i - 2)->value()) : 0.0;
        const double value = finiteOrZero(prev.value());
        const bool changed =
            std::abs(value - before) >= kEpsilon ||
            (i < count && std::abs(value - finiteOrZero(items.at(i)->value())) >= kEpsilon);
        // On the large layout both ends and each point beside a change get a ring. For 100, 100,
        // 100, 80, 80 those are points 0, 2, 3 and 4; point 1 is skipped because its neighbours
        // are equal. On the small layout just the selected point gets one.
        const bool place = m_isiPad ? (i - 1 == 0 || i == count || changed) : (i - 1 == selected);
        const QPointF& p = at.at(i - 1);
        if (place && drawn)
            markers[i - 1] =
                QRectF(p.x() - markerSide / 2, p.y() - markerSide / 2, markerSide, markerSide);
        // Only the vertical distance is tested, as the selected index already settles the
        // horizontal place.
        if (i - 1 == selected && !m_upPoint.isNull() && !m_isMoved &&
            std::abs(p.y() - m_upPoint.y()) < kCalloutHitDistance)
            result.append(items.at(i - 1));
    }

    QueuedLine line;
    line.pastColor = pastColor;
    line.futureColor = futureColor;
    QList<int> joined;
    for (int i = 1; i < count; ++i) {
        if (!drawLineForItem(*items.at(i)))
            continue;
        // The start is added only when the previous segment did not end there, so that no index
        // appears twice: segments 0-1, 1-2 and 4-5 give 0, 1, 2, 4, 5.
        if (joined.isEmpty() || joined.last() != i - 1)
            joined.append(i - 1);
        joined.append(i);
        const auto segment =
            futureLineCut(at.at(i - 1), at.at(i), markers.at(i - 1).isNull() ? 0.0 : cut,
                          markers.at(i).isNull() ? 0.0 : cut);
        // The starting point decides the colour, so the segment that leads up to today is still
        // past. When two rings stand too close for the cuts, no segment is left and nothing is
        // queued.
        if (segment)
            (items.at(i - 1)->isPast() ? line.past : line.future).append(*segment);
    }
    // A lone point has no segment to bring it in, so it is added by hand.
    if (count == 1 && drawLineForItem(*items.first()))
        joined.append(0);
    // Each strip is the area its part must keep out of, so that the round caps do not run over
    // today's line. With m_kSize at 30 and today at index 4 both meet 120 to the right of the
    // graph's left edge. Without today's index they stay null and nothing is clipped.
    if (m_todayIndex != kNotFound) {
        const QRectF& graph = m_backgroundGraphRect;
        line.pastStrip = QRectF(graph.left() + m_kSize * m_todayIndex, graph.top() - m_sideIndent,
                                kFutureLineTodayStripWidth, graph.height() + 2.0 * m_sideIndent);
        line.futureStrip =
            QRectF(graph.left(), m_backgroundBorderRect.top(), m_kSize * m_todayIndex,
                   m_backgroundBorderRect.height() + 2.0 * m_sideIndent);
    }
    for (int i = 0; i < count; ++i) {
        // A ring goes by its own point, not by the segment before it: today's ring has the future
        // colour although the line reaching it has the past one.
        if (!markers.at(i).isNull())
            (items.at(i)->isPast() ? line.pastMarkers : line.futureMarkers).append(at.at(i));
    }
    m_queuedLines.append(line);
    // Overwritten by each series, so after a pass these describe the last one drawn.
    m_pass.markers = markers;
    m_pass.joinedPoints = joined;
    return result;
}

void FutureBalanceView::strokeQueuedLines(QPainter& painter)
{
    const double lineWidth = m_isiPad ? 4 : 2;
    const double markerSide = m_isiPad ? 8 : 6;
    const double ringWidth = m_isiPad ? 3 : 2;
    QRectF area;
    for (const QueuedLine& line : std::as_const(m_queuedLines)) {
        for (const QList<QLineF>* part : {&line.past, &line.future}) {
            for (const QLineF& segment : *part)
                area |= QRectF(segment.p1(), segment.p2()).normalized();
        }
    }

    // Today's split: the past part stops at today's point and the future part starts there.
    const QRect bounds = rect();
    // Handed on as a callback, so it must draw with the painter it receives and not with the outer
    // one.
    const auto strokeAll = [&](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        for (const QueuedLine& line : std::as_const(m_queuedLines)) {
            const auto strokePart = [&](const QList<QLineF>& segments, const QColor& color,
                                        const QRectF& strip) {
                if (segments.isEmpty() || !color.isValid())
                    return;
                p.save();
                // The clip sits inside its own save and restore; otherwise the past part's strip
                // would still apply to the future part.
                if (!strip.isNull())
                    p.setClipRegion(QRegion(bounds) - QRegion(strip.toAlignedRect()));
                QPen pen(color);
                pen.setWidthF(lineWidth);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.drawLines(segments.constData(), int(segments.size()));
                p.restore();
            };
            strokePart(line.past, line.pastColor, line.pastStrip);
            strokePart(line.future, line.futureColor, line.futureStrip);
        }
        p.restore();
    };
    // One shadow under every line: a shadow image per account would cost a picture of the whole
    // plot each. Only the part being painted needs it (the shadow reaches a few points beyond).
    const QRect exposed = m_exposed.isValid() ? m_exposed : rect();
    area &= QRectF(exposed).adjusted(-8, -8, 8, 8);
    if (!area.isNull())
        KitDrawing::drawWithShadow(
            painter, area.adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth),
            kFutureLineShadowOffset, m_isiPad ? 1 : 3, kFutureLineShadowColor, strokeAll);

    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Rings are shared by colour within this call: a line with 12 rings of one colour paints one
    // circle and stamps its image 12 times.
    QHash<QRgb, QImage> rings;
    // Must equal the extent in futureLineRing, or the rings would sit off their points; at 13,
    // each image starts 6.5 left of and above its centre.
    const double extent = markerSide + ringWidth + 2;
    for (const QueuedLine& line : std::as_const(m_queuedLines)) {
        const auto stamp = [&](const QList<QPointF>& centres, const QColor& color) {
            if (centres.isEmpty() || !color.isValid())
                return;
            auto ring = rings.find(color.rgba());
            if (ring == rings.end())
                ring =
                    rings.insert(color.rgba(), futureLineRing(color, markerSide, ringWidth, ratio));
            for (const QPointF& centre : centres)
                painter.drawImage(centre - QPointF(extent / 2, extent / 2), *ring);
        };
        stamp(line.pastMarkers, line.pastColor);
        stamp(line.futureMarkers, line.futureColor);
    }
    m_queuedLines.clear();
}

} // namespace dorvask
