/*
 * Draws a round badge with a cross and turns its clicks into a signal that carries a tag. The
 * geometry is nested: discRect() is inset from the widget and crossRect() from the disc, so both
 * follow a resize.
 */
#include "ui/kit/UIDeleteButton.h"

#include "ui/kit/KitDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvask {

namespace {

// The 3-point ring is centred on the disc's edge and reaches 1.5 points outside it; the rest of
// this margin is left for the shadow.
constexpr double kDiscInset = 5;
constexpr double kCrossInset = 6;
constexpr double kLineWidth = 3;
constexpr double kShadowBlur = 4;
// Down and to the right, like light from the top left.
constexpr QPointF kShadowOffset(1, 1);
const QColor kShadowColor(0, 0, 0, 85);

} // namespace

UIDeleteButton::UIDeleteButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
    // The tag is read at the time of the click, so setTag() also works after construction.
    connect(this, &QAbstractButton::clicked, this, [this] { emit tapped(m_tag); });
}

UIDeleteButton::~UIDeleteButton() = default;

int UIDeleteButton::tag() const
{
    return m_tag;
}

void UIDeleteButton::setTag(int tag)
{
    m_tag = tag;
}

QRectF UIDeleteButton::discRect() const
{
    return KitDrawing::inset(QRectF(rect()), kDiscInset, kDiscInset);
}

QRectF UIDeleteButton::crossRect() const
{
    return KitDrawing::inset(discRect(), kCrossInset, kCrossInset);
}

void UIDeleteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = discRect();
    const QRectF cross = crossRect();
    KitDrawing::drawWithShadow(painter, QRectF(rect()), kShadowOffset, kShadowBlur, kShadowColor,
                               [disc, cross](QPainter& p) {
                                   // One pen draws both ring and cross. The disc comes first, or
                                   // its black fill would cover the cross.
                                   p.setPen(QPen(Qt::white, kLineWidth));
                                   p.setBrush(Qt::black);
                                   p.drawEllipse(disc);
                                   QPainterPath diagonals;
                                   diagonals.moveTo(cross.topLeft());
                                   diagonals.lineTo(cross.bottomRight());
                                   diagonals.moveTo(cross.topRight());
                                   diagonals.lineTo(cross.bottomLeft());
                                   p.setBrush(Qt::NoBrush);
                                   p.drawPath(diagonals);
                               });
}

} // namespace dorvask
