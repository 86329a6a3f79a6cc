#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainterPath;

namespace dorvask {

// The small drawn button of the period charts: a round button with a triangle pointing left
// (style 0) or right (style 1), or the bare upward triangle (style 2) that marks the chosen point
// under a chart. Brown under a soft outline; grey shades while pressed. A chart that uses it as
// its marker makes it transparent for the mouse.
class UIChartViewButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kStyleLeft = 0;
    static constexpr int kStyleRight = 1;
    static constexpr int kStyleMarker = 2;

    explicit UIChartViewButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIChartViewButton() override;

    [[nodiscard]] int chartViewButtonStyle() const;
    void setChartViewButtonStyle(int style);

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Adds the closed marker triangle for style 2 (apex in the middle of the top edge, rounded
    // down to a whole point, base along the bottom edge); other styles add nothing.
    static void createArrowPath(QPainterPath& path, const QRectF& bounds, int style);

    // The gradient's ends for the state the button is in.
    [[nodiscard]] QColor topColor() const;
    [[nodiscard]] QColor bottomColor() const;
    [[nodiscard]] static QColor outlineColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_style = kStyleLeft;
};

} // namespace dorvask
