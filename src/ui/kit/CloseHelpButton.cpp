#include "ui/kit/CloseHelpButton.h"

#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace dorvask {

namespace {

// The soft light under the pointer while the button is held.
void drawCloseTouchGlow(QPainter& painter, const QRectF& area)
{
    QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
    glow.setColorAt(0, QColor(255, 255, 255, 160));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(area, glow);
}

} // namespace

CloseHelpButton::CloseHelpButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // A drawn cross alone: the name says what it does.
    setAccessibleName(Strings::text("CloseButtonTitle"));
    setGeometry(frame.toRect());
}

CloseHelpButton::~CloseHelpButton() = default;

void CloseHelpButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

bool CloseHelpButton::isWhite() const
{
    return m_isWhite;
}

void CloseHelpButton::setIsWhite(bool isWhite)
{
    m_isWhite = isWhite;
}

QRectF CloseHelpButton::circleRect() const
{
    const QRectF bounds(rect());
    return KitDrawing::inset(bounds, bounds.width() / 4, bounds.height() / 4);
}

QRectF CloseHelpButton::crossRect() const
{
    const QRectF circle = circleRect();
    return KitDrawing::inset(circle, circle.width() / 4, circle.height() / 4);
}

void CloseHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double grey = m_isWhite ? 1.0 : 0.0;
    painter.setPen(QPen(QColor::fromRgbF(grey, grey, grey, 0.75), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circleRect());
    // Two separate strokes: the translucent colour lies twice where they cross, which gives the
    // cross its darker centre.
    const QRectF cross = crossRect();
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    if (isDown())
        drawCloseTouchGlow(painter, QRectF(rect()));
}

} // namespace dorvask
