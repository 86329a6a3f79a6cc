#pragma once

#include <QFlags>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScrollArea;

namespace dorvask {

// A plain popover: a framed popup window with an arrow pointing at the rectangle it was shown
// from, holding one content widget at the content size. A click outside closes it, as it does
// any popup; that dismissal is reported once through popoverDidDismiss(), a dismissal asked for
// in code is not.
//
// The popover stays inside the program's window (the window of the view it is shown from, as
// far as that lies on its screen). When the content is larger than the room there, the popover
// shrinks to the room and the content, still at its own size, scrolls inside it, starting at
// its top. It is placed again when the content size changes and when that window is moved or
// resized.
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
    // A shown popover is placed again at once for the new size, still pointing at its rectangle,
    // and scrolled back to the content's top.
    void setPopoverContentSize(const QSize& size, bool animated = false);

    // Shows the popover pointing at `rect`, given in `inView`'s coordinates, in the first allowed
    // direction (up, down, left, right) in which the whole content fits beside it inside the
    // window, else the allowed one that shows the most beside it (over it where none has room),
    // shifted along its edge to lie inside the window. A null view or no allowed direction shows
    // nothing.
    void presentFromRect(const QRect& rect, QWidget* inView,
                         ArrowDirections permittedArrowDirections = kAnyArrowDirection,
                         bool animated = true);
    // Closes the popover without reporting it; nothing when it is not shown.
    void dismiss(bool animated);

    [[nodiscard]] bool isPopoverVisible() const;

    // Where the last placement put things: the arrow direction, the rectangle pointed at
    // (global), and in the popover's own coordinates the arrow's triangle bounds and the area
    // that shows the content (with its scroll bars when the content scrolls).
    [[nodiscard]] ArrowDirection arrowDirection() const;
    [[nodiscard]] QRect anchorRect() const;
    [[nodiscard]] QRect arrowRect() const;
    [[nodiscard]] QRect contentRect() const;
    // The global rectangle the popover was last kept inside: the program's window on its
    // screen.
    [[nodiscard]] QRect boundsRect() const;
    // The scroll area that holds the content while the content is larger than the popover;
    // null while the content fits.
    [[nodiscard]] QScrollArea* contentScrollArea() const;

signals:
    // The user closed the popover (a click outside it, or Escape).
    void popoverDidDismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A click outside closes the popover and still does what it was aimed at.
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Placement
    {
        QRect frame;
        QRect arrow;
        QRect content;
        ArrowDirection direction = ArrowDirection::Up;
        // The popover lies beside the anchor, its arrow touching it.
        bool besideAnchor = false;
        // ... and shows the whole content there, without scrolling.
        bool fits = false;
        // How much of the content shows (visible width times height).
        qint64 shown = 0;
        bool scrollsHorizontally = false;
        bool scrollsVertically = false;
    };

    [[nodiscard]] Placement placementFor(ArrowDirection direction, const QRect& anchor,
                                         const QRect& bounds, const QSize& scrollBars) const;
    [[nodiscard]] QRect currentBounds() const;
    [[nodiscard]] QSize scrollBarExtents();
    void place(bool scrollToTop);
    void placeSoon();
    void mountContent(const Placement& placement, bool scrollToTop);
    void watchWindow(QWidget* window);

    QPointer<QWidget> m_content;
    QSize m_contentSize;
    QPointer<QWidget> m_inView;
    QRect m_anchorInView;
    QRect m_anchor;
    QRect m_bounds;
    ArrowDirections m_permitted = kAnyArrowDirection;
    Placement m_placement;
    // A child of the popover, made the first time the content has to scroll.
    QScrollArea* m_scrollArea = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_presented = false;
    bool m_dismissingInCode = false;
    bool m_placementPending = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UIPopover::ArrowDirections)

} // namespace dorvask
