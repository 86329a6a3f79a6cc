/*
 * Paints a round tick by hand and turns a left press and release within its bounds into a toggle.
 * The colour from fillColor picks the drawing: an invalid one gives the plain ring, a valid one
 * the disc with the tick. A completed click stores the new state through setChecked before the
 * signal goes out, so a listener that reads isChecked sees the new value.
 */
#include "ui/kit/UIRoundCheckButton.h"

#include "ui/kit/KitDrawing.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dorvask {

namespace {

const QColor kRoundShadowColor(0, 0, 0, 85);

} // namespace

UIRoundCheckButton::UIRoundCheckButton(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicking the tick leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
}

UIRoundCheckButton::~UIRoundCheckButton() = default;

void UIRoundCheckButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

bool UIRoundCheckButton::isChecked() const
{
    return m_checked;
}

void UIRoundCheckButton::setChecked(bool checked)
{
    m_checked = checked;
    update();
}

void UIRoundCheckButton::click()
{
    setChecked(!m_checked);
    emit valueChanged(m_checked);
}

int UIRoundCheckButton::tag() const
{
    return m_tag;
}

void UIRoundCheckButton::setTag(int tag)
{
    m_tag = tag;
}

QRectF UIRoundCheckButton::circleRect() const
{
    const QRectF bounds(rect());
    // Half of the spare space goes on each side: a 30-point side gives (30 - 20) / 2 = 5.
    return KitDrawing::inset(bounds, (bounds.width() - kCircleDiameter) / 2,
                             (bounds.height() - kCircleDiameter) / 2);
}

QColor UIRoundCheckButton::fillColor() const
{
    // Disabled lines are already taken care of, so they show as marked in another colour.
    if (!isEnabled())
        return QColor::fromRgbF(0.176F, 0.42F, 0.976F);
    if (m_checked)
        return QColor::fromRgbF(0.349F, 0.624F, 0.318F);
    // A default QColor is invalid, which paintEvent takes as "ring only". A transparent but valid
    // colour would bring out the tick.
    return {};
}

void UIRoundCheckButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The fill depends on isEnabled(), which also changes when a parent is enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void UIRoundCheckButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    const QColor fill = fillColor();

    if (!fill.isValid()) {
        KitDrawing::drawWithShadow(painter, QRectF(rect()), QPointF(), 3, kRoundShadowColor,
                                   [circle](QPainter& p) {
                                       p.setPen(QPen(QColor::fromRgbF(0.5F, 0.5F, 0.5F), 1));
                                       p.setBrush(Qt::NoBrush);
                                       p.drawEllipse(circle);
                                   });
        return;
    }

    QPainterPath tick;
    // The tick's points are fixed offsets within a 20-point circle and do not scale with
    // kCircleDiameter.
    tick.moveTo(circle.topLeft() + QPointF(4, 10));
    tick.lineTo(circle.topLeft() + QPointF(8, 14));
    tick.lineTo(circle.topLeft() + QPointF(14, 6));
    KitDrawing::drawWithShadow(painter, QRectF(rect()), QPointF(), 5, kRoundShadowColor,
                               [circle, fill, tick](QPainter& p) {
                                   p.setPen(QPen(Qt::white, 3));
                                   p.setBrush(fill);
                                   p.drawEllipse(circle);
                                   // drawPath would fill the open tick as a closed triangle with
                                   // the current brush; only its line is wanted.
                                   p.setBrush(Qt::NoBrush);
                                   p.drawPath(tick);
                               });
}

void UIRoundCheckButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void UIRoundCheckButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    // Cleared even when the release is outside, so dragging off cancels the press, and cleared
    // before click() runs the listeners.
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        click();
}

} // namespace dorvask
