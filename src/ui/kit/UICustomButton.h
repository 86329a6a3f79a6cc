#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace dorvask {

// The round clear button of text rows: a 20-point disc centred in the frame, however large the
// frame is, so the rest of the frame is easy to hit. Type 0 is a dark disc with a white cross,
// type 1 a light disc with a black cross; any other type draws nothing but still clicks. A
// click is a release inside (`clicked`).
class UICustomButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kCircleDiameter = 20;
    static constexpr double kCrossInset = 5;

    UICustomButton(const QRectF& frame, int customButtonType, QWidget* parent = nullptr);
    ~UICustomButton() override;

    [[nodiscard]] int customButtonType() const;
    // Only stores; the owner repaints.
    void setCustomButtonType(int customButtonType);

    // The disc and the square whose diagonals make the cross, in the button's coordinates.
    [[nodiscard]] QRectF circleRect() const;
    [[nodiscard]] QRectF crossRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_customButtonType = 0;
};

} // namespace dorvask
