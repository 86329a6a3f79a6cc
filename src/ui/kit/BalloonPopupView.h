#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QVariantAnimation;

namespace dorvask {

class BalloonPopupView;
class TouchPeekView;
class UIBaseViewController;

// Told when a modal balloon was closed, before it goes.
class BalloonPopupViewModalDelegate
{
public:
    virtual ~BalloonPopupViewModalDelegate() = default;
    virtual void didDismissModal(BalloonPopupView* popup) = 0;

protected:
    BalloonPopupViewModalDelegate() = default;
    BalloonPopupViewModalDelegate(const BalloonPopupViewModalDelegate&) = default;
    BalloonPopupViewModalDelegate& operator=(const BalloonPopupViewModalDelegate&) = default;
};

// A screen's view inside a speech balloon whose arrow points at a spot of the window. Shown
// modally, a transparent overlay over the whole window catches the touches, and a touch outside
// the content closes the balloon. In review mode the balloon draws nothing of its own (the page
// brings its artwork), ignores outside touches and grows from the side the window's shape
// gives. Every dismissal posts "popupOfReviewDisappear".
//
// The popup owns its content screen and deletes itself, with the content, once it was removed.
class BalloonPopupView : public QWidget
{
    Q_OBJECT

public:
    // Direction bits.
    static constexpr int kDirectionAbove = 1;
    static constexpr int kDirectionBelow = 2;
    static constexpr int kDirectionLeftEdge = 256;
    static constexpr int kDirectionRightEdge = 512;

    // The content's size is its contentSizeForViewInPopover().
    explicit BalloonPopupView(UIBaseViewController* contentViewController);
    ~BalloonPopupView() override;

    void setContentSize(const QSize& size);

    // Shows the balloon at the point (in the view's coordinates) over the view's window, with
    // the overlay that makes it modal.
    void presentModalAtPoint(const QPoint& point, QWidget* view, bool animated);
    // Appears at once; goes animated.
    void presentModalAtPoint(const QPoint& point, QWidget* view);
    // Without the overlay.
    void showAtPoint(const QPoint& point, QWidget* view, bool animated);
    void showAtPoint(const QPoint& point, QWidget* view);
    // Shows again at the first point, in the current parent.
    void calcFrame();

    // Ends a modal presentation: the delegate hears of it while the overlay is still in the
    // window, the overlay goes, then the balloon.
    void dismissModal();
    // Removes the balloon (after its disappear animation when animated); once only, so a
    // second call while it is going does nothing.
    void dismiss(bool animated);
    void dismiss();

    [[nodiscard]] bool animatedWhenAppering() const;
    void setAnimatedWhenAppering(bool animated);
    [[nodiscard]] bool forReviewPrompter() const;
    void setForReviewPrompter(bool review);
    // Held weakly; it must also be a BalloonPopupViewModalDelegate to be told anything.
    void setDelegate(QObject* delegate);
    [[nodiscard]] QObject* delegate() const;

    // True when the point (in this view's coordinates) lies outside the content.
    [[nodiscard]] bool shouldBeDismissedFor(const QPoint& point) const;

    [[nodiscard]] int direction() const;
    [[nodiscard]] QRect contentRect() const;
    [[nodiscard]] QRect popupRect() const;
    [[nodiscard]] QRect viewRect() const;
    [[nodiscard]] QPoint pointToBeShown() const;
    [[nodiscard]] int horizontalOffset() const;
    [[nodiscard]] TouchPeekView* peekView() const;
    [[nodiscard]] UIBaseViewController* contentViewController() const;
    [[nodiscard]] bool isDismissing() const;

signals:
    // A tap inside the content of a plain balloon.
    void tapped(dorvask::BalloonPopupView* popup);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Direction and frame for the point in the parent's coordinates; sets the fields only.
    void calcFrameOnlyCalc(QPoint point, int parentWidth);
    void chooseDirection(QPoint& point, const QWidget* parent);
    void animateOpacity(double from, double to, bool removeAtEnd);
    void removeNow();

    QPointer<UIBaseViewController> m_content;
    QSize m_contentSize;
    QRect m_contentRect;
    QRect m_popupRect;
    QRect m_viewRect;
    QPoint m_pointToBeShown;
    QPoint m_initialPointToBeShown;
    int m_horizontalOffset = 0;
    int m_direction = kDirectionAbove;
    QPointer<TouchPeekView> m_peekView;
    QPointer<QObject> m_delegate;
    QPointer<QVariantAnimation> m_animation;
    bool m_animatedWhenAppering = false;
    bool m_forReviewPrompter = false;
    bool m_dismissing = false;
};

// The clear overlay over the whole window while a balloon is shown modally.
class TouchPeekView : public QWidget
{
    Q_OBJECT

public:
    TouchPeekView(BalloonPopupView* popup, QWidget* window);

    [[nodiscard]] BalloonPopupView* popup() const;
    void setPopup(BalloonPopupView* popup);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<BalloonPopupView> m_popup;
};

} // namespace dorvask
