#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace dorvask {

class UIImageView;

// The bar a screen draws along its own top edge instead of the stack's navigation bar:
// "popover_toolbar.png" over the whole bar and up to three views on it, a left view (usually a
// cancel or back button), a centred title view and a right view (save, edit, add). It only
// places them; it sends nothing and knows nothing of its screen.
//
// The bar owns the views in its slots. A replaced view leaves the bar at once and is deleted
// once control returns to the event loop, since it may be the button whose click asked for
// the new one.
//
// Layout, for a bar W × H: the side views keep their size and sit 5 points in from their end,
// each centred in the bar's height less 3 points top and bottom (so 3 points above the true
// middle: a 30-high button on a 44-high bar at y 4). The title view keeps its height; its
// width is the room the wider side view leaves on both sides, capped at 550, and it is centred
// between the left view's right edge and a reserve as wide as the wider side view.
class UIBaseNavigationItem : public QWidget
{
    Q_OBJECT

public:
    // How far the side views stand in from the bar's ends.
    static constexpr int kSideMargin = 5;
    static constexpr int kRightMargin = kSideMargin;
    static constexpr double kBandInset = 3;
    static constexpr double kMaxTitleWidth = 550;

    explicit UIBaseNavigationItem(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~UIBaseNavigationItem() override;

    // Moves or resizes the bar and lays it out at once, so it never shows a stale arrangement.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // A null view empties the slot.
    [[nodiscard]] QWidget* leftView() const;
    void setLeftView(QWidget* view);
    [[nodiscard]] QWidget* titleView() const;
    void setTitleView(QWidget* view);
    [[nodiscard]] QWidget* rightView() const;
    void setRightView(QWidget* view);

    // True: the layout leaves the title view where its owner put it (side views still move).
    [[nodiscard]] bool isCustomTitleFrame() const;
    void setIsCustomTitleFrame(bool isCustomTitleFrame);

    // Hides the bar's background picture only; the three views stay, standing on whatever the
    // screen paints behind the bar.
    [[nodiscard]] bool hiddenTitleView() const;
    void setHiddenTitleView(bool hidden);
    [[nodiscard]] UIImageView* backgroundImageView() const;

    // Places the background and the three views by the rule above.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A slot view that changes its size is placed again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void replace(QPointer<QWidget>& slot, QWidget* view);

    UIImageView* m_backgroundImageView = nullptr;
    QPointer<QWidget> m_titleView;
    QPointer<QWidget> m_rightView;
    QPointer<QWidget> m_leftView;
    bool m_isCustomTitleFrame = false;
    bool m_hiddenTitleView = false;
    bool m_layingOut = false;
};

} // namespace dorvask
