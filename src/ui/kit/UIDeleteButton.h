#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace dorvask {

// The delete badge of icon tiles: a black disc with a white ring and a white cross, with a soft
// shadow. It carries the tag of the tile it belongs to, so one receiver can serve many tiles;
// a click (a release inside) sends `clicked` and then `tapped` with that tag.
class UIDeleteButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UIDeleteButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIDeleteButton() override;

    [[nodiscard]] int tag() const;
    void setTag(int tag);

    // The disc and the square whose diagonals make the cross, in the badge's coordinates.
    [[nodiscard]] QRectF discRect() const;
    [[nodiscard]] QRectF crossRect() const;

signals:
    void tapped(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tag = 0;
};

} // namespace dorvask
