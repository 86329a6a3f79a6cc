#include "ui/kit/UIHelpButton.h"

#include "ui/kit/KitDrawing.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace dorvask {

UIHelpButton::UIHelpButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setFrame(frame);
}

UIHelpButton::~UIHelpButton() = default;

void UIHelpButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void UIHelpButton::setColor(const QColor& color)
{
    m_color = color;
}

QColor UIHelpButton::color() const
{
    return m_color;
}

QRectF UIHelpButton::circleRect() const
{
    return KitDrawing::inset(QRectF(rect()), width() / 4.0, height() / 4.0);
}

QRectF UIHelpButton::questionRect() const
{
    // One point up: the mark's own descent space would otherwise push it below the centre.
    return circleRect().translated(0, -1);
}

double UIHelpButton::questionFontSize() const
{
    return circleRect().height() - 1;
}

void UIHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle = circleRect();
    if (!circle.isEmpty()) {
        // The mark goes down before its ring: the two are one sign in one colour, and the mark
        // stands on the page behind it, not on the ring.
        painter.setPen(QPen(m_color, kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.setFont(KitDrawing::boldSystemFont(questionFontSize()));
        const QRectF mark = questionRect();
        painter.save();
        painter.setClipRect(mark);
        painter.drawText(mark, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("?"));
        painter.restore();
        painter.drawEllipse(circle);
    }
    if (isDown()) {
        const QRectF area(rect());
        QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
        glow.setColorAt(0, QColor(255, 255, 255, 160));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(area, glow);
    }
}

} // namespace dorvask
