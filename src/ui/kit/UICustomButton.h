#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace dorvask {

// A small round button drawn centred in its frame: type 0 a dark disc with a white cross (clear,
// delete), type 1 a light disc with a black cross; other types draw nothing but still click.
class UICustomButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr double kCircleDiameter = 20;
    static constexpr double kCrossInset = 5;

    UICustomButton(const QRectF& frame, int customButtonType, QWidget* parent = nullptr);
    ~UICustomButton() override;

    [[nodiscard]] int customButtonType() const;
    // Where the disc is drawn, in the button's coordinates.
    [[nodiscard]] QRectF circleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_customButtonType = 0;
};

} // namespace dorvask
