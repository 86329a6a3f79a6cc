#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainterPath;

namespace dorvask {

// The small arrow under the pie that points up into the ring: the place the pie reads its chosen
// slice from. A triangle with a brown gradient under a soft outline; light grey while pressed.
// The pie makes it transparent for the mouse, so there it never shows the pressed colours.
class UIPlanActualDiagrammButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UIPlanActualDiagrammButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIPlanActualDiagrammButton() override;

    // Adds the closed triangle with its apex on the top edge (at the whole point left of the
    // middle for an odd width) and its base on the bottom edge.
    static void createArrowPath(QPainterPath& path, const QRectF& bounds);

    // The triangle's rectangle: the bounds inset by 3 points.
    [[nodiscard]] QRectF arrowRect() const;
    // The gradient's ends for the state the button is in.
    [[nodiscard]] QColor topColor() const;
    [[nodiscard]] QColor bottomColor() const;
    [[nodiscard]] static QColor outlineColor();

    void setFrame(const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvask
