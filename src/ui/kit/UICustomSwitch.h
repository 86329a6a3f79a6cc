#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPropertyAnimation;

namespace dorvask {

// The on/off switch of settings and form rows: a track with a knob on it, always 94 x 27. A tap
// anywhere flips it; with sliding allowed the knob follows a drag that started on it, and
// where it is let go (left or right of the middle) decides the state. Every finished touch
// sends `valueChanged`, also when the state stayed the same, and owners read isOn() there.
//
// A touch that is taken away (a TouchCancel, or the far-away release a scrolling view sends
// when it takes the press over) changes nothing and sends nothing: the knob goes back to where
// the unchanged state puts it. Otherwise a scroll that happens to start on the switch would
// change the value under the user's finger.
//
// setOn() only stores and places the knob; it sends nothing.
class UICustomSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRectF knobFrame READ knobFrame WRITE setKnobFrame)

public:
    static constexpr double kWidth = 94;
    static constexpr double kHeight = 27;
    static constexpr double kKnobWidth = 49;
    static constexpr double kKnobHeight = 27;
    static constexpr int kAnimationMilliseconds = 150;

    // Only the frame's origin counts: the switch has one size.
    explicit UICustomSwitch(const QRectF& frame = QRectF(0, 0, kWidth, kHeight),
                            QWidget* parent = nullptr);
    ~UICustomSwitch() override;

    // Moves the switch to the frame's origin; the size stays 94 x 27.
    void setFrame(const QRectF& frame);

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);
    // Animated, the knob slides to its place in 0.15 s; either way nothing is sent.
    void setOn(bool on, bool animated);

    [[nodiscard]] bool allowUserSlide() const;
    void setAllowUserSlide(bool allow);

    // Where the knob belongs for the current state: x 0 when off, the width less the knob's
    // width plus one (46) when on.
    [[nodiscard]] QRectF sliderRect() const;
    // Where the knob is now (during a drag or a slide it differs from sliderRect()).
    [[nodiscard]] QRectF knobFrame() const;
    [[nodiscard]] bool isKnobHighlighted() const;
    // Whether the touch in progress has dragged the knob.
    [[nodiscard]] bool sliderMoved() const;

    [[nodiscard]] bool isKnobAnimating() const;
    // Puts a sliding knob at its destination at once.
    void finishKnobAnimation();

    QSize sizeHint() const override;

signals:
    void valueChanged(bool on);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setKnobFrame(const QRectF& frame);
    void beginTouch(const QPointF& point);
    void moveTouch(const QPointF& point);
    void endTouch();
    void cancelTouch();

    bool m_on = false;
    bool m_allowUserSlide = true;
    bool m_sliderMoved = false;
    bool m_knobHighlighted = false;
    bool m_touching = false;
    QRectF m_knobFrame;
    QPropertyAnimation* m_animation = nullptr;
};

} // namespace dorvask
