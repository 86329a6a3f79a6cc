/*
 * Draws a half-transparent disc with a cross on it, both worked out afresh from the widget's
 * current size at each paint, so a resize needs no bookkeeping. The stored type is read while
 * painting and picks the colours.
 */
#include "ui/kit/UICustomButton.h"

#include "ui/kit/KitDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvask {

UICustomButton::UICustomButton(const QRectF& frame, int customButtonType, QWidget* parent)
    : QAbstractButton(parent)
    , m_customButtonType(customButtonType)
{
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
}

UICustomButton::~UICustomButton() = default;

int UICustomButton::customButtonType() const
{
    return m_customButtonType;
}

void UICustomButton::setCustomButtonType(int customButtonType)
{
    m_customButtonType = customButtonType;
}

QRectF UICustomButton::circleRect() const
{
    // The diameter is a double, so odd sizes keep their half point: a 31 × 40 button puts the disc
    // at (5.5, 10).
    return QRectF((width() - kCircleDiameter) / 2, (height() - kCircleDiameter) / 2,
                  kCircleDiameter, kCircleDiameter);
}

QRectF UICustomButton::crossRect() const
{
    return KitDrawing::inset(circleRect(), kCrossInset, kCrossInset);
}

void UICustomButton::paintEvent(QPaintEvent*)
{
    if (m_customButtonType != 0 && m_customButtonType != 1)
        return;
    const bool dark = m_customButtonType == 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's default pen would otherwise outline the disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(0, 0, 0, 0.5F) : QColor::fromRgbF(1, 1, 1, 0.5F));
    painter.drawEllipse(circleRect());

    const QRectF cross = crossRect();
    QPainterPath diagonals;
    diagonals.moveTo(cross.topLeft());
    diagonals.lineTo(cross.bottomRight());
    diagonals.moveTo(cross.topRight());
    diagonals.lineTo(cross.bottomLeft());
    painter.setBrush(Qt::NoBrush);
    // The pen's default square cap carries each stroke 1.5 beyond the corners of crossRect().
    painter.setPen(QPen(dark ? Qt::white : Qt::black, 3));
    painter.drawPath(diagonals);
}

} // namespace dorvask
