/*
 * Paints the layers of the line chart from layout already held in the view's members: spacing,
 * value range, plot rectangles and marker centre. In a pass the background goes down first, then
 * the line, then the labels, then the callout. drawLine() also finds the index where past turns to
 * future, which the labels may need, and returns the item the callout should show. The methods
 * note what they painted in m_pass, and two of its lists are only appended to, so a pass has to
 * begin with a fresh m_pass. The callout outline is built separately from static path helpers that
 * depend on being called in a fixed order.
 */
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/ChartLineGraphView.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

const QPointF kChartLineShadowOffset(1, 4);
// The platform's default shadow: black at a third.
const QColor kChartLineShadowColor(0, 0, 0, 85);
const QColor kChartLineExpenseColor(224, 0, 0);
// Only has to cover the round cap of the past line, which sticks out by half the line width, so 1
// or 2 units, beyond today's x.
constexpr double kChartLineTodayStripWidth = 10;
// Labels below the plot collide only side by side: their rectangles grow this much up and down.
constexpr double kChartLineLabelGrowth = 40;

// The order of the arguments does not matter, since growing either rectangle up and down gives the
// same answer. With a growth of 40, labels at y 200-212 and 235-247 meet if they share any x
// range. A null rectangle stands for a label that is not there and meets nothing.
bool chartLineLabelsMeet(const QRectF& label, const QRectF& other)
{
    if (label.isNull() || other.isNull())
        return false;
    return label.intersects(other.adjusted(0, -kChartLineLabelGrowth, 0, kChartLineLabelGrowth));
}

// A strip that a marker sits in is split round the marker, so the even-odd clip keeps the
// marker's inside out of the line.
void chartLineAddStrip(QPainterPath& clip, const QRectF& strip, const QRectF& marker)
{
    if (marker.isNull() || !strip.intersects(marker)) {
        clip.addRect(strip);
        return;
    }
    // Only the parts above and below the marker are added. Added whole, the strip would be the
    // third layer over the marker's inside, and an odd count would make the line visible there
    // again.
    if (marker.top() > strip.top())
        clip.addRect(QRectF(strip.left(), strip.top(), strip.width(), marker.top() - strip.top()));
    if (marker.bottom() < strip.bottom())
        clip.addRect(
            QRectF(strip.left(), marker.bottom(), strip.width(), strip.bottom() - marker.bottom()));
}

// Qt clips text to the given rectangle here, which is why callers that size the rectangle from the
// measured text mostly add 1 to its width.
void chartLineDrawText(QPainter& painter, const QRectF& rect, const QString& text)
{
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

void ChartLineGraphView::drawBackground(QPainter& painter)
{
    // A reference to the member, so the layout has to be finished before this runs; nothing here
    // recalculates it.
    const QRectF& border = m_backgroundBorderRect;
    painter.save();
    painter.fillRect(border, UIConfiguration::reportBackgroundFillColor());
    QPen pen(UIConfiguration::reportBackgroundStrokeColor());
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(border);
    m_pass.frame = border;

    pen.setWidthF(0.5);
    painter.setPen(pen);
    // The hairline from the drag marker up through the plot shows which point is chosen. It is
    // painted before the series, so the line and its rings lie over it.
    painter.drawLine(QPointF(m_arrowButtonCenter.x(), m_arrowButtonCenter.y()),
                     QPointF(m_arrowButtonCenter.x(), border.top()));

    for (int i = 0; i < m_countScale; ++i) {
        const double y = border.top() + i * border.height() / m_countScale;
        painter.drawLine(QPointF(border.left(), y), QPointF(border.right(), y));
    }
    m_pass.gridLines = m_countScale;

    QPen tick(UIConfiguration::reportTextLightColor());
    tick.setWidthF(0.9);
    painter.setPen(tick);
    // Ticks use currentX() like the line does, so a subclass that moves its points moves the ticks
    // with them.
    for (int i = 0; i < m_countItem; ++i) {
        const double x = currentX(i);
        painter.drawLine(QPointF(x, border.bottom() - 1.5), QPointF(x, border.bottom() + 1.5));
    }
    m_pass.ticks = m_countItem;
    painter.restore();
}

bool ChartLineGraphView::drawLineForItem(const DateReportItem& item) const
{
    Q_UNUSED(item);
    return true;
}

// Makes one walk over the points to collect segments, markers, today's index and the callout item,
// and paints only afterwards. The order matters: the clip of both line parts needs every marker
// and the final today's index.
ChartLineGraphView::ItemList ChartLineGraphView::drawLine(QPainter& painter, const ItemList& items,
                                                          const QColor& futureColor,
                                                          const QColor& pastColor)
{
    const double lineWidth = m_isiPad ? 4 : 2;
    const double markerSide = m_isiPad ? 8 : 6;
    const double ringWidth = m_isiPad ? 3 : 2;
    const int count = int(items.size());
    // An index that matches no point is harmless here: it just gives no selected marker and no
    // callout item.
    const int selected = selectedIndex();
    QPainterPath pastPath;
    QPainterPath futurePath;
    QList<QRectF> markers(count);
    ItemList result;
    QList<int> joined;

    // Step i handles point i - 1 and the segment from it to point i. The last step has no segment
    // and settles only the marker and callout of the last point.
    for (int i = 1; i <= count; ++i) {
        const DateReportItem& prev = *items.at(i - 1);
        const QPointF p(currentX(i - 1), currentY(prev.value()));
        bool drawn = false;
        if (i < count) {
            const DateReportItem& next = *items.at(i);
            const QPointF n(currentX(i), currentY(next.value()));
            if (drawLineForItem(next)) {
                // The left end decides the colour, so the segment that leads from the last past
                // point to today's point is still drawn in the past colour.
                QPainterPath& path = prev.isPast() ? pastPath : futurePath;
                path.moveTo(p);
                path.lineTo(n);
                drawn = true;
                // Adjoining segments share a point, which must be listed once: segments 0-1 and
                // 1-2 give 0, 1, 2.
                if (joined.isEmpty() || joined.last() != i - 1)
                    joined.append(i - 1);
                joined.append(i);
            } else {
                drawn = drawLineForItem(prev);
            }
            // Today's point is the first one that is not past after a past one; if the series
            // changes over more than once, the last change wins. The index is only set here, never
            // cleared, so a series without such a change keeps whatever value it had before the
            // call.
            if (prev.isPast() && !next.isPast())
                m_todayIndex = i;
        } else {
            drawn = drawLineForItem(prev);
        }

        // The first point has no left neighbour and is compared with 0, which has no effect on its
        // marker because the tablet layout marks the first point anyway.
        const double before = i >= 2 ? finiteOrZero(items.at(i - 2)->value()) : 0.0;
        const double value = finiteOrZero(prev.value());
        const bool changed =
            std::abs(value - before) >= kEpsilon ||
            (i < count && std::abs(value - finiteOrZero(items.at(i)->value())) >= kEpsilon);
        // The tablet layout marks both ends and each point whose value differs from a neighbour's,
        // so flat stretches stay bare: 5, 5, 5, 8, 8, 8 gets markers at 0, 2, 3 and 5. The other
        // layout marks only the selected point.
        const bool place = m_isiPad ? (i - 1 == 0 || i == count || changed) : (i - 1 == selected);
        if (place && drawn)
            markers[i - 1] =
                QRectF(p.x() - markerSide / 2, p.y() - markerSide / 2, markerSide, markerSide);

        // The callout opens only for a stored release point that is close enough in height; its x
        // plays no part, as the selection already settles that. With the line at y 130, a release
        // at 110 opens it and one at 105, exactly 25 away, does not. At most one item is returned,
        // and none while the marker is dragged.
        if (i - 1 == selected && !m_upPoint.isNull() && !m_isMoved &&
            std::abs(p.y() - m_upPoint.y()) < kCalloutHitDistance)
            result.append(items.at(i - 1));
    }
    // A lone point is joined to nothing but still belongs to the line when it is drawn.
    if (count == 1 && drawLineForItem(*items.first()))
        joined.append(0);

    const QRectF bounds(rect());
    // The range check also covers kNotFound and an index left over from a longer series, so
    // markers.at() is never called outside the list.
    const QRectF todayMarker =
        m_todayIndex >= 0 && m_todayIndex < count ? markers.at(m_todayIndex) : QRectF();
    // Under the even-odd rule an area counts as visible when an odd number of shapes cover it. The
    // bounds alone make one, so the line shows; a marker's inside or the strip adds a second and
    // hides it. The marker is inset by 1 so that the line ends beneath the ring and leaves no gap.
    const auto clipFor = [&](const QRectF& strip) {
        QPainterPath clip;
        clip.setFillRule(Qt::OddEvenFill);
        clip.addRect(bounds);
        for (const QRectF& marker : std::as_const(markers)) {
            if (!marker.isNull())
                clip.addEllipse(KitDrawing::inset(marker, 1, 1));
        }
        if (!strip.isNull())
            chartLineAddStrip(clip, strip, todayMarker);
        return clip;
    };
    const auto strokeLine = [&](const QPainterPath& path, const QPainterPath& clip,
                                const QColor& color) {
        // An invalid colour is the way to leave out one part of the series; the ring loop below
        // follows the same rule.
        if (path.isEmpty() || !color.isValid())
            return;
        QPen pen(color);
        pen.setWidthF(lineWidth);
        // The round caps reach past today's point on both sides, which is why each part is clipped
        // with its own strip there.
        pen.setCapStyle(Qt::RoundCap);
        // The shadow's image covers the line only, not a long scrolling chart's whole width.
        const QRectF area =
            path.boundingRect().adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth);
        // The line as drawn below, so that an unchanged repaint finds its shadow kept.
        QByteArray lineKey;
        {
            // Whatever changes the stroke has to be in this key, or an outdated image could be
            // reused. The clip carries the marker and today positions. The shadow's 1 or 3 is not
            // written, but it follows m_isiPad just as the line width does, so the key still
            // changes with it.
            QDataStream stream(&lineKey, QIODevice::WriteOnly);
            stream << lineWidth << color.rgba() << path << clip;
        }
        const auto stroke = [&](QPainter& p) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(clip);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            p.restore();
        };
        // One stroke of one opaque colour: a repaint blends the line as it was drawn last time.
        // (A translucent stroke blends its antialiased edges differently through an image.)
        const bool keepLine = color.alpha() == 255;
        KitDrawing::drawWithShadow(
            painter, area, kChartLineShadowOffset, m_isiPad ? 1 : 3, kChartLineShadowColor,
            [&](QPainter& p) {
                // The callback can be handed a painter other than the target one. Only drawing on
                // the target goes through the kept image; any other gets the plain stroke.
                if (keepLine && &p == &painter)
                    KitDrawing::drawKept(p, area, lineKey, stroke);
                else
                    stroke(p);
            },
            lineKey);
    };

    const bool hasToday = m_todayIndex != kNotFound;
    const QRectF& graph = m_backgroundGraphRect;
    if (!pastPath.isEmpty()) {
        QRectF strip;
        if (hasToday) {
            // Hides the past line just right of today's x. With the plot's left at 20, a spacing
            // of 30 and today's index 4, the strip runs from 140 to 150 and cuts off the cap that
            // would spill into the future part.
            strip = QRectF(graph.left() + m_kSize * m_todayIndex, graph.top() - m_sideIndent,
                           kChartLineTodayStripWidth, graph.height() + 2.0 * m_sideIndent);
        }
        strokeLine(pastPath, clipFor(strip), pastColor);
    }
    if (!futurePath.isEmpty()) {
        QRectF strip;
        if (hasToday) {
            // The counterpart for the future line: it hides everything from the plot's left edge
            // to today's x, 20 to 140 in the same example, so the two colours meet exactly at
            // today's point.
            strip = QRectF(graph.left(), m_backgroundBorderRect.top(), m_kSize * m_todayIndex,
                           m_backgroundBorderRect.height() + 2.0 * m_sideIndent);
        }
        strokeLine(futurePath, clipFor(strip), futureColor);
    }

    painter.save();
    for (int i = 0; i < count; ++i) {
        if (markers.at(i).isNull())
            continue;
        // Here the point's own state decides, so today's ring has the future colour although the
        // segment arriving at it has the past one.
        const QColor color = items.at(i)->isPast() ? pastColor : futureColor;
        if (!color.isValid())
            continue;
        QPen pen(color);
        pen.setWidthF(ringWidth);
        painter.setPen(pen);
        // The rings stay hollow; since the clip kept the line out of them, the background shows
        // through.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(markers.at(i));
    }
    painter.restore();

    m_pass.markers = markers;
    m_pass.joinedPoints = joined;
    return result;
}

// Measures with m_smallTextFont but does not set it, so the caller must have put that font and the
// text pen on the painter, as drawSigninRect() does.
void ChartLineGraphView::drawValueLabels(QPainter& painter, const QRectF& rect)
{
    const QFontMetricsF metrics(m_smallTextFont);
    const double h = metrics.height();
    for (const double v : valueLabelValues()) {
        const QString text = RoundingMethods::bankingRoundingString(v, QString());
        // m_dHeight / m_dy is the height of one unit of value, so m_dy must not be 0. With the
        // bottom at 200, a minimum of 0, m_dHeight 30 and m_dy 50, the value 100 lies at 140, and
        // subtracting h makes the text stand on that height instead of hanging from it.
        const double y = rect.bottom() - (v - m_totalMin) * m_dHeight / m_dy - h;
        const QRectF label(rect.left() + 5, y, metrics.horizontalAdvance(text) + 1, h);
        // The line may run through a label that sits on its value: a light backing keeps the
        // figure readable over it.
        painter.fillRect(label.adjusted(-2, 0, 2, 0), QColor(240, 232, 214, 217));
        chartLineDrawText(painter, label, text);
        m_pass.valueLabels.append(v);
    }
}

// Positions are settled by priority: Today and the selected date are placed first and pushed
// apart, then the first, last and middle period labels are drawn only where they leave those two
// free.
void ChartLineGraphView::drawSigninRect(QPainter& painter, const QRectF& rect, int today,
                                        int select)
{
    painter.save();
    painter.setFont(m_smallTextFont);
    painter.setPen(UIConfiguration::reportTextUIColor());
    const QFontMetricsF metrics(m_smallTextFont);
    // The parameter hides QWidget::rect(), hence the explicit this. bounds is the whole control
    // and limits the labels; rect is the plot they are aligned to.
    const QRectF bounds(this->rect());
    const double s = m_sideIndent;

    if (m_countItem > 0)
        drawValueLabels(painter, rect);

    const QString symbol = axisCurrencySymbol();
    if (!symbol.isEmpty()) {
        const double w = metrics.horizontalAdvance(symbol);
        // Centres the symbol on the plot's side indent.
        const QRectF where(std::round(s - w / 2), 2, w + 1, metrics.height());
        chartLineDrawText(painter, where, symbol);
        m_pass.currencySymbol = symbol;
        m_pass.currencySymbolRect = where;
    }

    QRectF todayRect;
    QString todayText;
    // With kNotFound or an index outside the points, todayRect stays null, so neither the label
    // nor its vertical line appears and the later collision tests ignore it.
    if (today != kNotFound && today >= 0 && today < m_countItem) {
        todayText = Strings::text("Today");
        const double w = metrics.horizontalAdvance(todayText);
        const double h = metrics.height();
        const double x = pointX(rect.left(), today);
        // When today is also the selected point, its label drops to the bottom of the control and
        // stands in for the date, which is then not drawn at all.
        const double y = today == select ? bounds.bottom() - h : rect.bottom() + s + 10;
        todayRect = QRectF(x - w / 2, y, w, h);
        // A label that would leave the control is pulled back to half a side indent outside the
        // plot, while the vertical line stays at the point's true x.
        if (todayRect.left() < bounds.left())
            todayRect.moveLeft(rect.left() - m_sideIndent / 2);
        if (todayRect.right() > bounds.right())
            todayRect.moveRight(rect.right() + m_sideIndent / 2);
        QPen line(UIConfiguration::reportTextLightColor());
        line.setWidthF(0.25);
        painter.setPen(line);
        painter.drawLine(QPointF(x, rect.top() - s), QPointF(x, rect.bottom() + s));
    }

    QRectF dateRect;
    if (select >= 0 && select < m_countItem && select != today) {
        dateRect = rectBottomSignForIndex(select);
        if (!dateRect.isNull())
            dateRect.moveTop(rect.bottom());
    }

    if (!todayRect.isNull() && !dateRect.isNull() && todayRect.intersects(dateRect)) {
        // The date starts left of Today and is moved to end 5 before it: Today at 100-140 and a
        // date at 80-130 give a date at 45-95. If that leaves the control, the date is pinned 2
        // inside the left edge and Today is pushed right instead. Either way the date still starts
        // left of Today, so the next test does not apply.
        if (dateRect.right() > todayRect.left() && dateRect.left() < todayRect.left()) {
            dateRect.moveRight(todayRect.left() - 5);
            if (dateRect.left() < bounds.left()) {
                dateRect.moveLeft(bounds.left() + 2);
                todayRect.moveLeft(dateRect.right() + 5);
            }
        }
        // The mirrored case, which also takes equal left edges: the date goes 5 to the right of
        // Today, or, if there is no room, is held near the right edge while Today moves left.
        if (dateRect.left() >= todayRect.left() && dateRect.left() <= todayRect.right()) {
            dateRect.moveLeft(todayRect.right() + 5);
            if (dateRect.right() > bounds.right()) {
                dateRect.moveRight(rect.right() + m_sideIndent / 2);
                todayRect.moveRight(dateRect.left() - 5);
            }
        }
    }

    // Both labels are painted only now, because the steps above may still move either of them.
    if (!todayRect.isNull()) {
        painter.setPen(UIConfiguration::reportRedColor());
        chartLineDrawText(painter, todayRect, todayText);
        m_pass.todayLabel = todayRect;
    }
    painter.setPen(UIConfiguration::reportTextUIColor());
    if (!dateRect.isNull()) {
        chartLineDrawText(painter, dateRect, signStringForIndex(select));
        m_pass.selectedDateLabel = dateRect;
    }

    QList<int> drawn;
    const auto drawLabel = [&](int index, const QRectF& where, const QString& text) {
        chartLineDrawText(painter, where, text);
        drawn.append(index);
    };
    if (m_countItem > 0) {
        const QString firstText = signStringForIndex(0);
        const QRectF firstRect = rectBottomSignForIndex(0);
        const int lastIndex = m_countItem - 1;
        const QString lastText = signStringForIndex(lastIndex);
        const QRectF lastRect = rectBottomSignForIndex(lastIndex);
        if (!firstText.isEmpty() && !firstRect.isNull() &&
            !chartLineLabelsMeet(firstRect, todayRect) && !chartLineLabelsMeet(firstRect, dateRect))
            drawLabel(0, firstRect, firstText);
        // The last label also yields to the first one. With a single point both are the same
        // label, so this test keeps it from being painted twice.
        if (!lastText.isEmpty() && !lastRect.isNull() &&
            !chartLineLabelsMeet(lastRect, todayRect) && !chartLineLabelsMeet(lastRect, dateRect) &&
            !(firstRect.isNull() ? false : lastRect.intersects(firstRect)))
            drawLabel(lastIndex, lastRect, lastText);

        const QList<int> candidates = middleSignIndexes();
        QRectF previous = firstRect;
        for (const int index : std::as_const(candidates)) {
            const QString text = signStringForIndex(index);
            const QRectF where = rectBottomSignForIndex(index);
            if (text.isEmpty() || where.isNull())
                continue;
            const bool skip =
                chartLineLabelsMeet(where, todayRect) || chartLineLabelsMeet(where, dateRect) ||
                chartLineLabelsMeet(where, previous) || chartLineLabelsMeet(where, lastRect);
            // Remembered even when the label is skipped, so a candidate is checked against its
            // left neighbour whether or not that one was drawn. For the same reason firstRect and
            // lastRect block middle labels even if their own text gave way.
            previous = where;
            if (!skip)
                drawLabel(index, where, text);
        }
    }
    // The last label was added before the middle ones, for example 0, 9, 3, and m_pass promises
    // ascending order.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    m_pass.periodLabels = drawn;
    painter.restore();
}

bool ChartLineGraphView::hasDailyPoints() const
{
    const auto first = anyReportItemForIndex(0);
    // A day from 00:00:00 to 23:59:59 spans 86399 seconds and counts as daily. Only the first
    // point is examined, and a missing item or an invalid date means not daily.
    return first && first->date().isValid() && first->endDate().isValid() &&
           first->date().secsTo(first->endDate()) < 86400;
}

QList<int> ChartLineGraphView::middleSignIndexes() const
{
    QList<int> candidates;
    if (hasDailyPoints()) {
        // Indexes count from 0, so the tablet gets 4, 9, 14 and the other layout 9, 19, 29, which
        // are the fifth or tenth points.
        for (int i = m_isiPad ? 4 : 9; i < m_countItem; i += m_isiPad ? 5 : 10)
            candidates.append(i);
    } else {
        const int n = m_countItem;
        // Integer division: 12 points give 2, 4, 7 and 9. Short series repeat indexes, as 3 points
        // give 0, 1, 1, 2; the caller's collision tests drop the repeats, since a label always
        // meets its own rectangle.
        candidates << n / 5 << 2 * n / 5 << 3 * n / 5 << 4 * n / 5;
    }
    return candidates;
}

// Goes over the items twice, first to measure and then to paint. Both walks must agree on which
// lines an item has, so a new kind of line has to be added to both or the box will not fit its
// text.
void ChartLineGraphView::drawBubleArray(QPainter& painter, const ItemList& items)
{
    if (items.isEmpty())
        return;
    m_textFont = KitDrawing::boldSystemFont(14);
    const QFontMetricsF metrics(m_textFont);
    const QString defaultSymbol = reportgraph::defaultCurrencySymbol();
    const auto amountLine = [&defaultSymbol](const QString& caption, double value) {
        return QStringLiteral("%1: ").arg(caption) +
               RoundingMethods::bankingRoundingString(value, defaultSymbol);
    };

    double lineHeight = 0;
    double widest = 0;
    int lines = 0;
    for (const auto& item : items) {
        // Set before titleString() is read, so both walks see the same title. The items are
        // shared, so the symbol stays on them after the pass.
        item->setCurrencySimbol(m_currencySymbol);
        const QString title = item->titleString();
        lineHeight = std::max(lineHeight, metrics.height());
        widest = std::max(widest, metrics.horizontalAdvance(title));
        ++lines;
        if (const auto* value = dynamic_cast<const FutureBalanceValueReportItem*>(item.get())) {
            if (!value->incomeString().isEmpty()) {
                widest = std::max(widest, metrics.horizontalAdvance(amountLine(
                                              value->incomeString(), value->incomeValue())));
                ++lines;
            }
            if (!value->expenseString().isEmpty()) {
                widest = std::max(widest, metrics.horizontalAdvance(amountLine(
                                              value->expenseString(), value->expenseValue())));
                ++lines;
            }
        }
    }
    const double w = widest + 25 + 40;
    // Room for all lines, 10 between items, and 10 each above and below. One item with a title,
    // income and expense at a line height of 17 needs 3 * 17 + 20 = 71; two items with only a
    // title need 34 + 10 + 20 = 64.
    const double h = lines * lineHeight + (items.size() - 1) * 10.0 + 20;
    const QPointF tail(currentX(selectedIndex()), currentY(items.last()->value()));
    // The first choice is centred under the point with a gap of 15 for the tail; checkBorder()
    // then settles the final place, so the tail may end up on another side.
    QRectF r(tail.x() - w / 2, tail.y() + 15, w, h);
    r = checkBorder(r, tail, int(kCalloutIndent));
    // During a drag the stored release height follows the line, so the distance drawLine() tests
    // is 0 for this value if the drag ends without a new release point being stored.
    if (m_isMoved)
        m_upPoint.setY(tail.y());
    const QPointF arrow(tail.x(), std::round(tail.y()));
    drawBuble(painter, r, arrow, kCalloutRadius, kCalloutTail, true);
    m_pass.callout = r;
    m_pass.calloutTail = arrow;

    painter.save();
    painter.setFont(m_textFont);
    const double x0 = r.left() + 20;
    double y = r.top() + 10;
    for (const auto& item : items) {
        const auto* value = dynamic_cast<const FutureBalanceValueReportItem*>(item.get());
        // Items with income and expense figures are indented past a square as high as a line, plus
        // 5, which leaves space for the colour swatch beside the title.
        const double x = value ? x0 + lineHeight + 5 : x0;
        const double titleY = y;
        const QString title = item->titleString();
        painter.setPen(UIConfiguration::reportTextUIColor());
        chartLineDrawText(painter, QRectF(x, y, metrics.horizontalAdvance(title) + 1, lineHeight),
                          title);
        m_pass.calloutTexts.append(title);
        y += lineHeight;
        if (value) {
            const auto drawAmount = [&](const QString& caption, double amount,
                                        const QColor& color) {
                const QString head = QStringLiteral("%1: ").arg(caption);
                const QString money = RoundingMethods::bankingRoundingString(amount, defaultSymbol);
                painter.setPen(UIConfiguration::reportTextUIColor());
                const double headWidth = metrics.horizontalAdvance(head);
                chartLineDrawText(painter, QRectF(x, y, headWidth + 1, lineHeight), head);
                painter.setPen(color);
                chartLineDrawText(
                    painter,
                    QRectF(x + headWidth, y, metrics.horizontalAdvance(money) + 1, lineHeight),
                    money);
                m_pass.calloutTexts.append(head + money);
                y += lineHeight;
            };
            // Together with the test below this paints income first and then expense, each only if
            // its caption is not empty, which matches the lines counted above.
            if (!value->incomeString().isEmpty())
                drawAmount(value->incomeString(), value->incomeValue(),
                           UIConfiguration::reportGreenColor());
            else if (!value->expenseString().isEmpty())
                drawAmount(value->expenseString(), value->expenseValue(), kChartLineExpenseColor);
            if (!value->incomeString().isEmpty() && !value->expenseString().isEmpty())
                drawAmount(value->expenseString(), value->expenseValue(), kChartLineExpenseColor);
        }
        if (item->color().isValid())
            painter.fillRect(QRectF(x0, titleY, lineHeight, lineHeight), item->color());
        y += 10;
    }
    painter.restore();
}

// Chooses the side for the tail from where the point lies, starts on that side, runs out to the
// point and back, and then goes round the remaining corners. The branch order counts: the first
// one takes points below the lower left corner before the second claims everything at or below the
// bottom edge.
QPainterPath ChartLineGraphView::bublePath(const QRectF& rect, const QPointF& arrowPoint,
                                           double radius, double bubleHeight)
{
    const double x0 = rect.left();
    const double x1 = rect.right();
    const double y0 = rect.top();
    const double y1 = rect.bottom();
    const double r = radius;
    const double hh = bubleHeight;
    const QPointF& p = arrowPoint;
    QPainterPath path;
    // Both control points are the same, which pulls the curve close to that point. For a corner of
    // radius 10 the middle of the curve is 1.25 from each side, where a circular arc would be
    // about 2.9 away.
    const auto curve = [&path](const QPointF& control, const QPointF& to) {
        path.cubicTo(control, control, to);
    };

    if ((p.y() >= y1 && p.x() < x0 + r) || (p.y() == y0 && p.x() < x0)) {
        path.moveTo(x0, y0 + r);
        curve(QPointF(x0, y0), p);
        curve(QPointF(x0, y1), QPointF(x0 + r, y1));
        drawBottomRight(path, rect, r, true);
        drawTopRight(path, rect, r, true);
        drawTopLeft(path, rect, r, false);
    } else if (p.y() >= y1 || (y0 < p.y() && p.y() < y1 && x0 < p.x() && p.x() < x1) ||
               (p.y() == y0 && x0 <= p.x() && p.x() <= x1)) {
        // Also used for a point inside the rectangle, where the tail folds inwards from the bottom
        // side.
        path.moveTo(x0 + r, y1);
        curve(QPointF(p.x() - hh, y1), p);
        curve(QPointF(p.x() + hh, y1), QPointF(x1 - r, y1));
        drawBottomRight(path, rect, r, true);
        drawTopRight(path, rect, r, true);
        drawTopLeft(path, rect, r, true);
        drawBottomLeft(path, rect, r, false);
    } else if (p.y() < y0) {
        path.moveTo(x1 - r, y0);
        curve(QPointF(p.x() + hh, y0), p);
        curve(QPointF(p.x() - hh, y0), QPointF(x0 + r, y0));
        drawTopLeft(path, rect, r, true);
        drawBottomLeft(path, rect, r, true);
        drawBottomRight(path, rect, r, true);
        // The last corner is called without its line because it ends exactly where the path began;
        // the other branches that use the helpers close the same way.
        drawTopRight(path, rect, r, false);
    } else if (y0 < p.y() && p.y() < y1 && p.x() <= x0) {
        path.moveTo(x0, y0 + r);
        curve(QPointF(x0, p.y() - hh), p);
        // The return ends bubbleHeight from the corner while the corner helper assumes radius, so
        // the two sides join evenly when both are equal, as the two callout constants are.
        curve(QPointF(x0, p.y() + hh), QPointF(x0, y1 - hh));
        drawBottomLeft(path, rect, r, true);
        drawBottomRight(path, rect, r, true);
        drawTopRight(path, rect, r, true);
        drawTopLeft(path, rect, r, false);
    } else if (y0 < p.y() && p.y() < y1 && p.x() >= x1) {
        path.moveTo(x1, y1 - r);
        curve(QPointF(x1, p.y() + hh), p);
        curve(QPointF(x1, p.y() - hh), QPointF(x1, y0 + hh));
        drawTopRight(path, rect, r, true);
        drawTopLeft(path, rect, r, true);
        drawBottomLeft(path, rect, r, true);
        drawBottomRight(path, rect, r, false);
    } else {
        // The point level with the top edge, right of the rectangle.
        path.moveTo(x1 - r, y0);
        // This outline runs clockwise, the opposite way to the corner helpers, so its corners and
        // sides are written out here.
        curve(QPointF(x1, y0), p);
        curve(QPointF(x1, y0), QPointF(x1, y0 + r));
        path.lineTo(x1, y1 - r);
        curve(QPointF(x1, y1), QPointF(x1 - r, y1));
        path.lineTo(x0 + r, y1);
        curve(QPointF(x0, y1), QPointF(x0, y1 - r));
        path.lineTo(x0, y0 + r);
        curve(QPointF(x0, y0), QPointF(x0 + r, y0));
    }
    path.closeSubpath();
    return path;
}

void ChartLineGraphView::drawBuble(QPainter& painter, const QRectF& rect, const QPointF& arrowPoint,
                                   double radius, double bubleHeight, bool isFill)
{
    const QPainterPath path = bublePath(rect, arrowPoint, radius, bubleHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke(138, 96, 59);
    stroke.setAlphaF(0.25f);
    QPen pen(stroke);
    pen.setWidthF(0.5);
    // Stroked before the fill, so the translucent white then covers the inner half of the outline
    // and softens it.
    painter.strokePath(path, pen);
    if (isFill) {
        QColor fill(Qt::white);
        fill.setAlphaF(0.8f);
        painter.fillPath(path, fill);
    }
    painter.restore();
}

// The corner helpers run counter-clockwise: bottom left, bottom right, top right, top left. Each
// expects the path to stand at the end of the side before it, here the left side at radius above
// the bottom, and with line it stops where the next helper starts.
void ChartLineGraphView::drawBottomLeft(QPainterPath& path, const QRectF& rect, double radius,
                                        bool line)
{
    const QPointF corner(rect.left(), rect.bottom());
    path.cubicTo(corner, corner, QPointF(rect.left() + radius, rect.bottom()));
    if (line)
        path.lineTo(rect.right() - radius, rect.bottom());
}

// Expects the path on the bottom side, and with line goes up the right side to the start of the
// top right corner.
void ChartLineGraphView::drawBottomRight(QPainterPath& path, const QRectF& rect, double radius,
                                         bool line)
{
    const QPointF corner(rect.right(), rect.bottom());
    path.cubicTo(corner, corner, QPointF(rect.right(), rect.bottom() - radius));
    if (line)
        path.lineTo(rect.right(), rect.top() + radius);
}

// Expects the path on the right side, and with line goes left along the top to the start of the
// top left corner.
void ChartLineGraphView::drawTopRight(QPainterPath& path, const QRectF& rect, double radius,
                                      bool line)
{
    const QPointF corner(rect.right(), rect.top());
    path.cubicTo(corner, corner, QPointF(rect.right() - radius, rect.top()));
    if (line)
        path.lineTo(rect.left() + radius, rect.top());
}

// Expects the path on the top side, and with line goes down the left side, back to where
// drawBottomLeft() begins.
void ChartLineGraphView::drawTopLeft(QPainterPath& path, const QRectF& rect, double radius,
                                     bool line)
{
    const QPointF corner(rect.left(), rect.top());
    path.cubicTo(corner, corner, QPointF(rect.left(), rect.top() + radius));
    if (line)
        path.lineTo(rect.left(), rect.bottom() - radius);
}

} // namespace dorvask
