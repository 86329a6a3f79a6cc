#include "ui/kit/UICustomSwitch.h"

#include "ui/kit/UIConfiguration.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace dorvask {

namespace {

// Movement below this is a click, not a slide.
constexpr double kDragThreshold = 4;

} // namespace

UICustomSwitch::UICustomSwitch(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
}

UICustomSwitch::~UICustomSwitch() = default;

bool UICustomSwitch::isOn() const
{
    return m_on;
}

void UICustomSwitch::setOn(bool on)
{
    m_on = on;
    update();
}

void UICustomSwitch::setOn(bool on, bool)
{
    setOn(on);
}

bool UICustomSwitch::allowUserSlide() const
{
    return m_allowUserSlide;
}

void UICustomSwitch::setAllowUserSlide(bool allow)
{
    m_allowUserSlide = allow;
}

QSize UICustomSwitch::sizeHint() const
{
    return QSize(int(kWidth), int(kHeight));
}

void UICustomSwitch::changeByUser(bool on)
{
    if (on == m_on)
        return;
    setOn(on);
    emit valueChanged(on);
}

void UICustomSwitch::mousePressEvent(QMouseEvent* event)
{
    m_pressX = event->position().x();
    m_dragged = false;
    QAbstractButton::mousePressEvent(event);
}

void UICustomSwitch::mouseMoveEvent(QMouseEvent* event)
{
    if (std::abs(event->position().x() - m_pressX) > kDragThreshold)
        m_dragged = true;
    QAbstractButton::mouseMoveEvent(event);
}

void UICustomSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool slid = m_dragged && m_allowUserSlide;
    QAbstractButton::mouseReleaseEvent(event);
    if (slid)
        changeByUser(event->position().x() > width() / 2.0);
    else if (inside && !m_dragged)
        changeByUser(!m_on);
}

void UICustomSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(QPen(UIConfiguration::modalDarkColor(), 1));
    painter.setBrush(m_on ? UIConfiguration::systemBraunColor()
                          : UIConfiguration::textLightColor());
    painter.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 2;
    const double x = m_on ? track.right() - knob - 1 : track.left() + 1;
    painter.setPen(QPen(UIConfiguration::modalDarkColor(), 1));
    painter.setBrush(isDown() ? UIConfiguration::modalLightColor()
                              : UIConfiguration::barTintColor());
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}

} // namespace dorvask
