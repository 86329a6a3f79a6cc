/*
 * Paints an upward arrow: arrowRect gives the area, createArrowPath the triangle in it, and
 * paintEvent strokes that with a shadow before filling it with a gradient clipped to the same
 * path. Size and position come from the owner through setFrame, and the triangle scales with them.
 * The colours depend on isDown() at the moment of painting.
 */
#include "ui/reports/UIPlanActualDiagrammButton.h"

#include "ui/kit/KitDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace dorvask {

namespace {

constexpr double kArrowInset = 3;
constexpr double kArrowOutlineBlur = 3;

} // namespace

UIPlanActualDiagrammButton::UIPlanActualDiagrammButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    // Translucency leaves the corners beside the triangle see-through, so the ring behind the
    // arrow stays visible.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (!frame.isNull())
        setFrame(frame);
}

UIPlanActualDiagrammButton::~UIPlanActualDiagrammButton() = default;

void UIPlanActualDiagrammButton::createArrowPath(QPainterPath& path, const QRectF& bounds)
{
    // At 40 by 30 the area is 34 by 24 at (3, 3), which puts the apex at (20, 3) and the base at y
    // 27.
    const double apexX = bounds.x() + std::floor(bounds.width() / 2);
    path.moveTo(apexX, bounds.y());
    path.lineTo(bounds.x() + bounds.width(), bounds.y() + bounds.height());
    path.lineTo(bounds.x(), bounds.y() + bounds.height());
    path.closeSubpath();
}

QRectF UIPlanActualDiagrammButton::arrowRect() const
{
    return KitDrawing::inset(QRectF(rect()), kArrowInset, kArrowInset);
}

QColor UIPlanActualDiagrammButton::topColor() const
{
    return isDown() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(138, 96, 59);
}

QColor UIPlanActualDiagrammButton::bottomColor() const
{
    return isDown() ? QColor::fromRgbF(0.6f, 0.6f, 0.6f) : QColor(106, 76, 48);
}

QColor UIPlanActualDiagrammButton::outlineColor()
{
    return {138, 96, 59};
}

void UIPlanActualDiagrammButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void UIPlanActualDiagrammButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // A grab of a hidden arrow still paints; the arrow must stay invisible then too.
    if (isHidden())
        return;
    const QRectF r = arrowRect();
    QPainterPath arrow;
    createArrowPath(arrow, r);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = outlineColor();
    KitDrawing::drawWithShadow(painter, r, QPointF(0, 0), kArrowOutlineBlur, outline,
                               [&arrow, &outline](QPainter& p) {
                                   p.setRenderHint(QPainter::Antialiasing);
                                   p.setPen(QPen(outline, 1));
                                   p.setBrush(Qt::NoBrush);
                                   p.drawPath(arrow);
                               });

    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, topColor());
    gradient.setColorAt(1, bottomColor());
    gradient.setSpread(QGradient::PadSpread);
    painter.save();
    // The fill is a rectangle, so without the clip it would square off the arrow; save and restore
    // keep that clip from outlasting the fill.
    painter.setClipPath(arrow);
    painter.fillRect(r, gradient);
    painter.restore();
}

} // namespace dorvask
