/*
 * Turns touches and mouse presses into one on/off state and draws a knob over a track for it. Both
 * kinds of input run through beginTouch, then moveTouch, then endTouch or cancelTouch, and the
 * last three do nothing unless a touch was begun. The state in m_on and the knob's place in
 * m_knobFrame are kept apart: sliderRect() derives the resting place from the state, while a drag
 * or the animation moves the knob on its own. The animation writes the knobFrame property, whose
 * setter repaints.
 */
#include "ui/kit/UICustomSwitch.h"

#include "ui/kit/KitImages.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTouchEvent>

#include <algorithm>

namespace dorvask {

namespace {

// A scrolling view that takes a press over ends it with a release this far away.
bool isSwitchTakenOverRelease(const QMouseEvent& event)
{
    // Either position may carry the marker: mapping between local and global coordinates shifts
    // the other one, so it no longer matches exactly.
    const QPointF farAway(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
    return event.position() == farAway || event.globalPosition() == farAway;
}

} // namespace

UICustomSwitch::UICustomSwitch(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_animation(new QPropertyAnimation(this, "knobFrame", this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(int(kWidth), int(kHeight));
    setFrame(frame);
    m_animation->setDuration(kAnimationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_knobFrame = sliderRect();
}

UICustomSwitch::~UICustomSwitch() = default;

void UICustomSwitch::setFrame(const QRectF& frame)
{
    move(frame.topLeft().toPoint());
}

bool UICustomSwitch::isOn() const
{
    return m_on;
}

void UICustomSwitch::setOn(bool on)
{
    setOn(on, false);
}

void UICustomSwitch::setOn(bool on, bool animated)
{
    m_on = on;
    // A slide still running would overwrite the place set below with its next step.
    m_animation->stop();
    if (!animated) {
        setKnobFrame(sliderRect());
        return;
    }
    // Starts from where the knob is now, not from the opposite end, so a drag let go midway or a
    // reversed slide goes on without a jump.
    m_animation->setStartValue(m_knobFrame);
    m_animation->setEndValue(sliderRect());
    m_animation->start();
}

bool UICustomSwitch::allowUserSlide() const
{
    return m_allowUserSlide;
}

void UICustomSwitch::setAllowUserSlide(bool allow)
{
    m_allowUserSlide = allow;
}

QRectF UICustomSwitch::sliderRect() const
{
    // The on position sits one point past flush right, where the switch art expects the knob.
    const double x = m_on ? kWidth - kKnobWidth + 1 : 0;
    // On gives 94 - 49 + 1 = 46, so the knob spans 46 to 95 and the 94-wide widget clips its last
    // point.
    return QRectF(x, 0, kKnobWidth, kKnobHeight);
}

QRectF UICustomSwitch::knobFrame() const
{
    return m_knobFrame;
}

void UICustomSwitch::setKnobFrame(const QRectF& frame)
{
    m_knobFrame = frame;
    update();
}

bool UICustomSwitch::isKnobHighlighted() const
{
    return m_knobHighlighted;
}

bool UICustomSwitch::sliderMoved() const
{
    return m_sliderMoved;
}

bool UICustomSwitch::isKnobAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void UICustomSwitch::finishKnobAnimation()
{
    if (!isKnobAnimating())
        return;
    // Jumping to the end time writes the end value through setKnobFrame; stop() alone would leave
    // the knob midway.
    m_animation->setCurrentTime(m_animation->duration());
    m_animation->stop();
}

QSize UICustomSwitch::sizeHint() const
{
    return QSize(int(kWidth), int(kHeight));
}

void UICustomSwitch::beginTouch(const QPointF& point)
{
    m_touching = true;
    m_sliderMoved = false;
    // Tested against where the knob is now, even in mid-slide. A touch beside it cannot drag, so
    // its release counts as a tap.
    m_knobHighlighted = m_knobFrame.contains(point);
    update();
}

void UICustomSwitch::moveTouch(const QPointF& point)
{
    if (!m_touching || !m_knobHighlighted || !m_allowUserSlide)
        return;
    m_sliderMoved = true;
    m_animation->stop();
    const double half = kKnobWidth / 2;
    // Centres the knob under the pointer and holds the centre between 24.5 and 69.5: a pointer at
    // x 80 gives 69.5, so the left edge is 45.
    const double centreX = std::min(std::max(point.x(), half), kWidth - half);
    setKnobFrame(QRectF(centreX - half, kHeight / 2 - kKnobHeight / 2, kKnobWidth, kKnobHeight));
}

void UICustomSwitch::endTouch()
{
    if (!m_touching)
        return;
    m_touching = false;
    m_knobHighlighted = false;
    // After a drag the knob's centre decides: 50 is on, exactly 47 is off. Without one the state
    // flips. m_sliderMoved must be read here, before it is cleared.
    const bool on = m_sliderMoved ? m_knobFrame.center().x() > kWidth / 2 : !m_on;
    m_sliderMoved = false;
    setOn(on, true);
    emit valueChanged(m_on);
}

void UICustomSwitch::cancelTouch()
{
    if (!m_touching)
        return;
    m_touching = false;
    m_knobHighlighted = false;
    m_sliderMoved = false;
    setOn(m_on, true);
}

bool UICustomSwitch::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return true;
        const QPointF point = touch->points().constFirst().position();
        if (event->type() == QEvent::TouchBegin)
            beginTouch(point);
        else if (event->type() == QEvent::TouchUpdate)
            moveTouch(point);
        else
            endTouch();
        // Accepting the touch keeps Qt from also sending it as mouse events, which would handle
        // the same tap twice.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        cancelTouch();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void UICustomSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    beginTouch(event->position());
}

void UICustomSwitch::mouseMoveEvent(QMouseEvent* event)
{
    moveTouch(event->position());
}

void UICustomSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isSwitchTakenOverRelease(*event))
        cancelTouch();
    else
        endTouch();
}

void UICustomSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap track = KitImages::imageNamed(QStringLiteral("switch.png"));
    // The target is in points and the source in pixels, so a 188 x 54 picture with pixel ratio 2
    // fills 94 x 27.
    painter.drawPixmap(QRectF(QPointF(0, 0), track.deviceIndependentSize()), track,
                       QRectF(track.rect()));
    const QString knob = m_knobHighlighted ? QStringLiteral("switch_control_highlighted.png")
                                           : QStringLiteral("switch_control.png");
    KitImages::drawStretched(painter, m_knobFrame, KitImages::imageNamed(knob), 0, 0);
}

} // namespace dorvask
