#pragma once

#include <QRectF>
#include <QWidget>

namespace dorvask {

// A round tick that marks lines for import: a grey ring while unchecked, a green disc with a
// white tick while checked, and a blue disc with the tick whenever it is disabled, whatever its
// state. A release inside flips the state and then sends `valueChanged`; `setChecked` is for
// showing a stored state and sends nothing.
class UIRoundCheckButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kCircleDiameter = 20;

    explicit UIRoundCheckButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIRoundCheckButton() override;

    void setFrame(const QRectF& frame);

    [[nodiscard]] bool isChecked() const;
    // Stores and repaints; no signal.
    void setChecked(bool checked);
    // What a click does: flips the state, repaints and sends `valueChanged`.
    void click();

    [[nodiscard]] int tag() const;
    void setTag(int tag);

    // The 20-point circle in the middle, in the button's coordinates.
    [[nodiscard]] QRectF circleRect() const;
    // The colour the circle is filled with now; invalid while only the ring is drawn.
    [[nodiscard]] QColor fillColor() const;

signals:
    void valueChanged(bool checked);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_checked = false;
    int m_tag = 0;
    bool m_pressed = false;
};

} // namespace dorvask
