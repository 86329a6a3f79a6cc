/*
 * Moves and scales a square selection over a picture fitted into the view and dims what lies
 * outside it. Touches, left-button drags and the wheel change m_selectedRect, then
 * keepInsideClip() pulls it back into m_clipRect and a repaint is requested. Positions are cached
 * per finger and replaced after each move, so a gesture adds up from small steps. Call
 * setImageSize() before any gesture, because it computes the limiting rectangle, and again if the
 * view changes size.
 */
#include "ui/kit/SelectorView.h"

#include "ui/kit/KitDrawing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The mouse is one more finger, under an id no touch screen hands out.
constexpr int kMouseTouchId = -1;

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

SelectorView::SelectorView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    const double w = frame.width();
    const double h = frame.height();
    // A provisional square one point in from the sides and centred vertically: a 320 × 480 frame
    // gives x 1, y 81 and a side of 318. setImageSize() replaces it.
    m_selectedRect = QRectF(1, (h - w + 2) / 2, w - 2, w - 2);
}

SelectorView::~SelectorView() = default;

void SelectorView::setImageSize(const QSizeF& size)
{
    const double W = width();
    const double H = height();
    const double a = size.width();
    const double b = size.height();
    double cw = 0;
    double ch = 0;
    // Fits the longer side first and turns to the other when that overflows. In a 320 × 480 view a
    // 400 × 200 picture becomes 320 × 160; a 200 × 200 one first gets 480 × 480, then 320 × 320. A
    // zero or negative side leaves an empty rectangle.
    if (a > 0 && b > 0) {
        if (a > b) {
            cw = W;
            ch = b * W / a;
            if (ch > H) {
                ch = H;
                cw = a * H / b;
            }
        } else {
            ch = H;
            cw = a * H / b;
            if (cw > W) {
                cw = W;
                ch = b * W / a;
            }
        }
    }
    m_clipRect = QRectF((W - cw) / 2, (H - ch) / 2, cw, ch);
    // Measured from the picture's rectangle, so a picture that leaves room above it or beside it
    // still gets the square centred on it.
    if (cw <= ch)
        m_selectedRect = QRectF(m_clipRect.x(), m_clipRect.y() + (ch - cw + 2) / 2, cw, cw);
    else
        m_selectedRect = QRectF(m_clipRect.x() + (cw - ch + 2) / 2, m_clipRect.y(), ch, ch);
    // The extra point of the centring must not push a square picture's frame off its edge.
    keepInsideClip();
    update();
}

void SelectorView::setUserInteractionEnabled(bool enabled)
{
    m_userInteractionEnabled = enabled;
    // A mouse drag in progress ends here: with its entry gone, moves are refused until the next
    // press, even if the view is enabled again.
    if (!enabled)
        m_touchBeginPoints.clear();
}

void SelectorView::cacheBeginPointForTouches(const QList<Touch>& touches)
{
    for (const Touch& touch : touches)
        m_touchBeginPoints.insert(touch.id, touch.position);
}

void SelectorView::removeTouchesFromCache(const QList<Touch>& touches)
{
    for (const Touch& touch : touches)
        m_touchBeginPoints.remove(touch.id);
}

void SelectorView::touchesMoved(const QList<Touch>& touches)
{
    if (touches.isEmpty())
        return;
    if (touches.size() == 1) {
        const Touch& touch = touches.first();
        // A finger missing from the cache falls back to its current position, which makes the
        // shift zero instead of a jump.
        const QPointF then = m_touchBeginPoints.value(touch.id, touch.position);
        m_selectedRect.translate(touch.position - then);
    } else {
        // With three or more fingers only the two lowest ids count. A pair that was 100 points
        // apart and is now 120 widens the square by 20.
        const Touch& first = touches.at(0);
        const Touch& second = touches.at(1);
        const double now = distance(first.position, second.position);
        const double then = distance(m_touchBeginPoints.value(first.id, first.position),
                                     m_touchBeginPoints.value(second.id, second.position));
        resize(now - then);
    }
    cacheBeginPointForTouches(touches);
    keepInsideClip();
    update();
}

// Grows or shrinks about the centre: a delta of 20 turns a side of 100 into 120 and moves the
// corner 10 left and 10 up. Callers run keepInsideClip() afterwards, since growing near an edge
// can cross it.
void SelectorView::resize(double delta)
{
    double side = m_selectedRect.width() + delta;
    m_selectedRect.translate(-delta / 2, -delta / 2);
    side = std::max(side, kMinimumSide);
    // The picture's limits come after the minimum and so win: in a picture shown 40 points wide
    // the square is 40, not 60.
    side = std::min(side, m_clipRect.width());
    double height = side;
    if (height > m_clipRect.height()) {
        height = m_clipRect.height();
        side = height;
    }
    m_selectedRect.setSize(QSizeF(side, height));
}

// Shifts without changing the size, so it relies on the square being no larger than the rectangle;
// were it larger, the right and bottom edges, checked last, would win.
void SelectorView::keepInsideClip()
{
    QRectF& square = m_selectedRect;
    const QRectF& clip = m_clipRect;
    if (square.x() < clip.x())
        square.moveLeft(clip.x());
    if (square.x() + square.width() > clip.x() + clip.width())
        square.moveLeft(clip.x() + clip.width() - square.width());
    if (square.y() < clip.y())
        square.moveTop(clip.y());
    if (square.y() + square.height() > clip.y() + clip.height())
        square.moveTop(clip.y() + clip.height() - square.height());
}

bool SelectorView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        if (!m_userInteractionEnabled) {
            event->ignore();
            return false;
        }
        auto* touchEvent = static_cast<QTouchEvent*>(event);
        QList<Touch> pressed;
        QList<Touch> released;
        QList<Touch> resting;
        bool anyMoved = false;
        for (const QEventPoint& point : touchEvent->points()) {
            const Touch touch{point.id(), point.position()};
            switch (point.state()) {
            case QEventPoint::Pressed:
                pressed.append(touch);
                break;
            case QEventPoint::Released:
                released.append(touch);
                break;
            case QEventPoint::Updated:
                anyMoved = true;
                resting.append(touch);
                break;
            default:
                resting.append(touch);
                break;
            }
        }
        // New fingers are recorded but left out of the resting list, so they first take part in
        // the next event that reports a move.
        cacheBeginPointForTouches(pressed);
        if (anyMoved) {
            // Successive events must list the fingers in the same order, or a pinch would
            // measure between different pairs.
            std::sort(resting.begin(), resting.end(),
                      [](const Touch& a, const Touch& b) { return a.id < b.id; });
            touchesMoved(resting);
        }
        removeTouchesFromCache(released);
        if (event->type() == QEvent::TouchEnd)
            m_touchBeginPoints.clear();
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        m_touchBeginPoints.clear();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void SelectorView::mousePressEvent(QMouseEvent* event)
{
    if (!m_userInteractionEnabled || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    cacheBeginPointForTouches({Touch{kMouseTouchId, event->position()}});
    event->accept();
}

void SelectorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_userInteractionEnabled || !m_touchBeginPoints.contains(kMouseTouchId)) {
        event->ignore();
        return;
    }
    touchesMoved({Touch{kMouseTouchId, event->position()}});
    event->accept();
}

void SelectorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_userInteractionEnabled || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    removeTouchesFromCache({Touch{kMouseTouchId, event->position()}});
    event->accept();
}

void SelectorView::wheelEvent(QWheelEvent* event)
{
    if (!m_userInteractionEnabled || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // High-resolution wheels send parts of a notch: 120 units give 10 points, 60 give 5.
    resize(event->angleDelta().y() / 120.0 * kWheelNotchPoints);
    keepInsideClip();
    update();
    event->accept();
}

void SelectorView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath square =
        KitDrawing::roundedRectPath(m_selectedRect, m_selectedRect.width() / 8);
    // Under the odd-even rule the area inside both outlines is not filled, which keeps the square
    // clear while the rest of the view darkens.
    QPainterPath dimmed;
    dimmed.addRect(QRectF(rect()));
    dimmed.addPath(square);
    dimmed.setFillRule(Qt::OddEvenFill);
    painter.fillPath(dimmed, QColor(0, 0, 0, 128));

    // Qt measures dashes in line widths: 3 and 1 of a 2-point line are 6 and 2 points.
    QPen pen(Qt::white, 2);
    pen.setDashPattern({3, 1});
    // The offset counts in line widths too, so the outline starts 2 points into a 6-point dash and
    // shows 4 points of it before the first gap.
    pen.setDashOffset(1);
    painter.strokePath(square, pen);
}

} // namespace dorvask
