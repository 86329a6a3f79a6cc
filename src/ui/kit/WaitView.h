#pragma once

#include "ui/kit/BaseWaitView.h"

namespace dorvask {

// The wait overlay: the whole view dimmed in a translucent brown, with a rounded brown panel
// of 200 × 110 points in its middle holding the wheel, the text and, when set, a second line,
// for which the panel grows by 100 points.
class WaitView : public BaseWaitView
{
    Q_OBJECT

public:
    static constexpr double kPanelWidth = 200;
    static constexpr double kPanelHeight = 110;
    // What a second line adds to the drawn panel; activeRect() stays the plain panel.
    static constexpr double kSubTextExtraHeight = 100;
    static constexpr double kCornerRadius = 10;
    static constexpr double kIndicatorTop = 20;

    explicit WaitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    using BaseWaitView::setFrame;
    ~WaitView() override;

    // Sets the frame and centres the panel in it. With `isLandscape` the width and height are
    // swapped for the centring, for a frame that is turned a quarter by its owner.
    void setFrame(const QRectF& frame, bool isLandscape);

    // The panel as drawn: activeRect(), taller by the second line's room when there is one.
    [[nodiscard]] QRectF panelRect() const;
    // Where the main text and the second line are drawn.
    [[nodiscard]] QRectF textRect() const;
    [[nodiscard]] QRectF subTextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeIndicator();
};

} // namespace dorvask
