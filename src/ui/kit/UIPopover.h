#pragma once

#include <QFlags>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace dorvask {

// A plain popover: a framed popup window with an arrow pointing at the rectangle it was shown
// from, holding one content widget at the content size. A click outside closes it, as it does
// any popup; that dismissal is reported once through popoverDidDismiss(), a dismissal asked for
// in code is not.
//
// The popover owns its content widget. It does not delete itself when dismissed: whoever made
// it keeps it (usually as a child) and may present it again.
class UIPopover : public QWidget
{
    Q_OBJECT

public:
    // Where the arrow points, seen from the popover: Up means the popover hangs below the
    // rectangle.
    enum class ArrowDirection
    {
        Up = 0x1,
        Down = 0x2,
        Left = 0x4,
        Right = 0x8,
    };
    Q_DECLARE_FLAGS(ArrowDirections, ArrowDirection)
    static constexpr ArrowDirections kAnyArrowDirection = ArrowDirections(0xf);

    static constexpr int kArrowLength = 13;
    static constexpr int kArrowBase = 26;
    static constexpr int kBorder = 6;
    static constexpr int kCornerRadius = 8;

    // The content size starts as the content's wanted popover size when it is a screen, else
    // its size hint.
    explicit UIPopover(QWidget* contentViewController, QWidget* parent = nullptr);
    ~UIPopover() override;

    [[nodiscard]] QWidget* contentViewController() const;
    // The previous content is deleted once control returns to the event loop.
    void setContentViewController(QWidget* content, bool animated = false);

    [[nodiscard]] QSize popoverContentSize() const;
    // A shown popover takes the new size at once, still pointing at its rectangle.
    void setPopoverContentSize(const QSize& size, bool animated = false);

    // Shows the popover pointing at `rect`, given in `inView`'s coordinates. The arrow takes
    // the first allowed direction (up, down, left, right) whose popover fits on the screen, else
    // the allowed one with the most room; the popover is then kept on the screen. A null view
    // or no allowed direction shows nothing.
    void presentFromRect(const QRect& rect, QWidget* inView,
                         ArrowDirections permittedArrowDirections = kAnyArrowDirection,
                         bool animated = true);
    // Closes the popover without reporting it; nothing when it is not shown.
    void dismiss(bool animated);

    [[nodiscard]] bool isPopoverVisible() const;

    // Where the last presentation put things: the arrow direction, the rectangle pointed at
    // (global), and in the popover's own coordinates the arrow's triangle bounds and the
    // content's frame.
    [[nodiscard]] ArrowDirection arrowDirection() const;
    [[nodiscard]] QRect anchorRect() const;
    [[nodiscard]] QRect arrowRect() const;
    [[nodiscard]] QRect contentRect() const;

signals:
    // The user closed the popover (a click outside it, or Escape).
    void popoverDidDismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Placement
    {
        QRect frame;
        QRect arrow;
        QRect content;
        ArrowDirection direction = ArrowDirection::Up;
        bool fits = false;
        int room = 0;
    };

    [[nodiscard]] QSize frameSize(ArrowDirection direction) const;
    [[nodiscard]] Placement placementFor(ArrowDirection direction, const QRect& anchor,
                                         const QRect& screen) const;
    void place();

    QPointer<QWidget> m_content;
    QSize m_contentSize;
    QPointer<QWidget> m_inView;
    QRect m_anchor;
    ArrowDirections m_permitted = kAnyArrowDirection;
    ArrowDirection m_direction = ArrowDirection::Up;
    QRect m_arrowRect;
    QRect m_contentRect;
    bool m_presented = false;
    bool m_dismissingInCode = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UIPopover::ArrowDirections)

} // namespace dorvask
