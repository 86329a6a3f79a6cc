#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace dorvask {

// A drawn on/off switch. A click flips it; with sliding allowed, dragging the knob past the
// middle sets it to that side. Only a change the user makes is sent as valueChanged.
class UICustomSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kWidth = 79;
    static constexpr double kHeight = 27;

    explicit UICustomSwitch(const QRectF& frame = QRectF(0, 0, kWidth, kHeight),
                            QWidget* parent = nullptr);
    ~UICustomSwitch() override;

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);
    // The flip is immediate either way; the flag is kept for callers that pass it.
    void setOn(bool on, bool animated);

    [[nodiscard]] bool allowUserSlide() const;
    void setAllowUserSlide(bool allow);

    QSize sizeHint() const override;

signals:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void changeByUser(bool on);

    bool m_on = false;
    bool m_allowUserSlide = true;
    double m_pressX = 0;
    bool m_dragged = false;
};

} // namespace dorvask
