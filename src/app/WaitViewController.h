#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace dorvask {

class UIImageView;
class WaitView;

// The window's root while the program starts: the start-up picture covering the whole window
// with a wait overlay over it. It lives until the first profile gate replaces the root.
//
// It also holds the one rule for laying a wait overlay over a window: the overlay covers the
// window's own area and is laid out without the landscape swap, whatever the window's shape,
// because nothing on the desktop is rotated. The delegate's overlay and this controller's
// own both go through it. Main thread only.
class WaitViewController : public QWidget
{
    Q_OBJECT

public:
    // Interface orientations, as the rest of the shell numbers them.
    static constexpr int kOrientationPortrait = 1;
    static constexpr int kOrientationLandscapeLeft = 3;
    static constexpr int kOrientationLandscapeRight = 4;

    explicit WaitViewController(QWidget* parent = nullptr);
    ~WaitViewController() override;

    // Both exist from construction; the controller owns them.
    [[nodiscard]] WaitView* waitView() const;
    [[nodiscard]] UIImageView* backgroundImageView() const;

    // Landscape (3) unless the controller is taller than wide (portrait, 1).
    [[nodiscard]] int interfaceOrientation() const;
    // "Default-Landscape.png" or "Default-Portrait.png", by interfaceOrientation().
    [[nodiscard]] QString startupPictureName() const;
    [[nodiscard]] static QString startupPictureName(int orientation);

    // Puts the overlay and the picture into the view; runs once, on the first show.
    void viewDidLoad();
    void viewDidAppear(bool animated);
    void viewDidDisappear(bool animated);
    // The picture again by the new shape.
    void didRotateFromInterfaceOrientation(int fromInterfaceOrientation);
    // Closes whatever modal window this controller presents, at once. (Not hide(): that stays
    // QWidget's, so hiding the controller keeps working through this type.)
    void dismissPresented();

    // The overlay over `window`'s whole area with its type's text, spinning, in front of
    // everything else in the window; it becomes the window's child (the window owns it from
    // then on). Shown again it only changes the type and comes to the front, so a caller that
    // puts a new root into the window while the overlay is up shows it again. A null overlay or
    // window does nothing.
    static void showOverlay(WaitView* overlay, QWidget* window, int type);
    // Hides the overlay and stops its wheel; it stays the window's child for the next show.
    // Whether hiding is allowed at the moment is the caller's decision.
    static void hideOverlay(WaitView* overlay);
    // Lays the overlay over a window of that size: frame (0, 0, size), panel centred in it.
    // Call it after every resize of the window.
    static void layoutOverlay(WaitView* overlay, const QSize& windowSize);
    // Whether the overlay is up on a window at the moment.
    [[nodiscard]] static bool isOverlayShown(const WaitView* overlay);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBackgroundImageViewImage();
    void layoutViews();
    [[nodiscard]] static int orientationForSize(const QSize& size);

    WaitView* m_waitView = nullptr;
    UIImageView* m_backgroundImageView = nullptr;
    bool m_viewLoaded = false;
    int m_orientation = kOrientationLandscapeLeft;
};

} // namespace dorvask
