#include "ui/kit/UICustomButton.h"

#include <QPainter>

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

QRectF UICustomButton::circleRect() const
{
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - kCircleDiameter / 2, centre.y() - kCircleDiameter / 2,
                  kCircleDiameter, kCircleDiameter);
}

void UICustomButton::paintEvent(QPaintEvent*)
{
    if (m_customButtonType != 0 && m_customButtonType != 1)
        return;
    const bool dark = m_customButtonType == 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(0, 0, 0, 0.5F) : QColor::fromRgbF(1, 1, 1, 0.5F));
    painter.drawEllipse(circle);
    const QRectF cross = circle.adjusted(kCrossInset, kCrossInset, -kCrossInset, -kCrossInset);
    painter.setPen(QPen(dark ? Qt::white : Qt::black, 3));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

} // namespace dorvask
