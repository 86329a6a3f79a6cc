/*
 * Draws the button in one paint pass whose style first picks an outline: the triangle from
 * createArrowPath or a circle fitted into the widget. Both then take the same route, a shadowed
 * stroke followed by a gradient clipped to that outline, and the round looks add a direction
 * triangle on top. The pressed state is not stored here but read from QAbstractButton while
 * painting.
 */
#include "ui/reports/UIChartViewButton.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kChartButtonInset = 5;
constexpr double kChartMarkerInset = 3;
constexpr double kChartButtonBlur = 3;

} // namespace

// A null frame leaves the geometry to a later setFrame. The translucent background lets what lies
// behind show around the shape, and without a focus policy a click leaves the keyboard focus where
// it was.
UIChartViewButton::UIChartViewButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (!frame.isNull())
        setFrame(frame);
}

UIChartViewButton::~UIChartViewButton() = default;

int UIChartViewButton::chartViewButtonStyle() const
{
    return m_style;
}

// The style is not checked: 2 gives the marker, 0 the left triangle, and other values are painted
// like the right button.
void UIChartViewButton::setChartViewButtonStyle(int style)
{
    m_style = style;
    update();
}

void UIChartViewButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UIChartViewButton::frame() const
{
    return QRectF(geometry());
}

void UIChartViewButton::createArrowPath(QPainterPath& path, const QRectF& bounds, int style)
{
    if (style != kStyleMarker)
        return;
    path.moveTo(bounds.x() + std::floor(bounds.width() / 2), bounds.y());
    path.lineTo(bounds.right(), bounds.bottom());
    path.lineTo(bounds.left(), bounds.bottom());
    path.closeSubpath();
}

QColor UIChartViewButton::topColor() const
{
    return isDown() ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(138, 96, 59);
}

QColor UIChartViewButton::bottomColor() const
{
    return isDown() ? QColor::fromRgbF(0.6f, 0.6f, 0.6f) : QColor(106, 76, 48);
}

QColor UIChartViewButton::outlineColor()
{
    return {138, 96, 59};
}

void UIChartViewButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = outlineColor();

    QPainterPath shape;
    QRectF area;
    if (m_style == kStyleMarker) {
        area = KitDrawing::inset(QRectF(rect()), kChartMarkerInset, kChartMarkerInset);
        createArrowPath(shape, area, m_style);
    } else {
        const QRectF inner =
            KitDrawing::inset(QRectF(rect()), kChartButtonInset, kChartButtonInset);
        // The clamp stops a widget narrower than twice the inset from giving a negative diameter.
        // At 40 by 30 the inner area is 30 by 20, so the circle is 20 across and starts at (10,
        // 5).
        const double d = std::max(0.0, std::min(inner.width(), inner.height()));
        area = QRectF(std::floor((width() - d) / 2), std::floor((height() - d) / 2), d, d);
        shape.addEllipse(area);
    }
    KitDrawing::drawWithShadow(painter, QRectF(rect()), QPointF(0, 0), kChartButtonBlur, outline,
                               [&shape, &outline](QPainter& p) {
                                   p.setRenderHint(QPainter::Antialiasing);
                                   p.setPen(QPen(outline, 1));
                                   p.setBrush(Qt::NoBrush);
                                   p.drawPath(shape);
                               });

    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, topColor());
    gradient.setColorAt(1, bottomColor());
    gradient.setSpread(QGradient::PadSpread);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(area, gradient);
    painter.restore();

    if (m_style == kStyleMarker)
        return;
    // The round buttons carry a triangle pointing the way they step.
    const QRectF t = KitDrawing::inset(area, kChartButtonInset, kChartButtonInset);
    const double x = t.x();
    const double y = t.y();
    const double w = t.width();
    const double h = t.height();
    QPainterPath triangle;
    // With the 20-point circle at (10, 5) the triangle's box is 10 by 10 at (15, 10): the left
    // button's base stands at x 21 and its tip at (16, 15). The one-point shift moves each
    // triangle towards the side it points to.
    if (m_style == kStyleLeft) {
        triangle.moveTo(x + std::floor(3 * w / 4) - 1, y);
        triangle.lineTo(x + std::floor(3 * w / 4) - 1, y + h);
        triangle.lineTo(x + std::floor(w / 4) - 1, y + std::floor(h / 2));
    } else {
        triangle.moveTo(x + std::floor(w / 4) + 1, y);
        triangle.lineTo(x + std::floor(3 * w / 4) + 1, y + std::floor(h / 2));
        triangle.lineTo(x + std::floor(w / 4) + 1, y + h);
    }
    triangle.closeSubpath();
    // A light triangle: one in the outline colour is lost on the brown button.
    painter.fillPath(triangle, isDown() ? outline : UIConfiguration::systemWhiteColor());
}

} // namespace dorvask
