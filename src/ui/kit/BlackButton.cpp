/*
 * Paints an outline, a title if there is one and a glow while pressed, leaving press and click
 * handling to QAbstractButton. The title's rectangle is derived from the outline's, and that from
 * the widget's current size, so a new frame needs no other update.
 */
#include "ui/kit/BlackButton.h"

#include "ui/kit/KitDrawing.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kCornerRadius = 7.5;

// The soft light under the pointer while the button is held.
void drawTouchGlow(QPainter& painter, const QRectF& area)
{
    // The radius is half the shorter side, 20 for a 100 by 40 button, so the light has faded out
    // where it meets the nearer edges.
    QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
    glow.setColorAt(0, QColor(255, 255, 255, 160));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(area, glow);
}

} // namespace

BlackButton::BlackButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
}

BlackButton::~BlackButton() = default;

void BlackButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QString BlackButton::buttonText() const
{
    return m_buttonText;
}

void BlackButton::setButtonText(const QString& text)
{
    m_buttonText = text;
    update();
}

QRectF BlackButton::outlineRect() const
{
    // The pen is 2 wide and reaches 1 beyond the path, so this inset keeps the stroke from being
    // clipped.
    return KitDrawing::inset(QRectF(rect()), 2, 2);
}

QRectF BlackButton::textRect() const
{
    return KitDrawing::inset(outlineRect(), 0, 3);
}

void BlackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(KitDrawing::roundedRectPath(outlineRect(), kCornerRadius));
    if (!m_buttonText.isEmpty()) {
        painter.setFont(KitDrawing::boldSystemFont(15));
        painter.drawText(textRect(), int(Qt::AlignHCenter | Qt::AlignTop) | Qt::TextWordWrap,
                         m_buttonText);
    }
    if (isDown())
        drawTouchGlow(painter, QRectF(rect()));
}

} // namespace dorvask
