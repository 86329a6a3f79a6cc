/*
 * Paints a fixed-size round "i" button by hand, taking its colour from the pressed state and
 * scaling its parts from the circle's width.
 */
#include "ui/accounts/DirectConnectInfoButton.h"

#include "foundation/Strings.h"

#include <QPainter>

namespace dorvask {

DirectConnectInfoButton::DirectConnectInfoButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(Strings::text("HelpButtonTitle"));
}

DirectConnectInfoButton::~DirectConnectInfoButton() = default;

QSize DirectConnectInfoButton::sizeHint() const
{
    return {kSize, kSize};
}

void DirectConnectInfoButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isDown() ? QColor(200, 200, 200) : QColor(Qt::white);
    // The 2 wide pen is centred on the outline and reaches 1 beyond it, so an inset of 1.5 keeps
    // the stroke inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen pen(color);
    pen.setWidthF(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    // The dot and the stem of the "i", drawn so that no font decides its shape.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double centre = circle.center().x();
    // The 22 wide button leaves a circle of 19 and a unit of 1.9. The stem then runs from about
    // 10.2 to 17.5, clear of the lower edge at 20.5.
    const double unit = circle.width() / 10;
    painter.drawEllipse(QPointF(centre, circle.top() + 3 * unit), 1.1 * unit, 1.1 * unit);
    painter.drawRoundedRect(QRectF(centre - unit, circle.top() + 4.6 * unit, 2 * unit, 3.8 * unit),
                            unit / 2, unit / 2);
}

} // namespace dorvask
