#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace dorvask {

class NavigationController;
class NavigationItem;
class UIBarButtonItem;
class UIBaseNavigationItem;
class UIImageView;
class UILabel;
class UIPopover;

// The base of every screen: a background picture and layout chosen by the screen's role, the
// themed title (in the navigation bar, or in a custom top bar of the screen's own), the themed
// back button, and the result channel by which pickers hand their choice back.
//
// A screen's decoration is made when its view loads: on its first show, when a navigation stack
// takes it, or on an explicit loadViewIfNeeded(). Until then a change of role or top bar is only
// stored. After loading, refreshGui() lays the screen out again on every appearance, every
// resize of the screen and every change of role or top bar.
//
// Portrait means the screen's window (for a popover or dialog, the window it belongs to) is
// taller than wide.
class UIBaseViewController : public QWidget
{
    Q_OBJECT

public:
    // Screen roles (controllerType).
    static constexpr int kControllerTypeNone = -1;
    static constexpr int kControllerTypeFullScreen = 0;
    static constexpr int kControllerTypeSplitMaster = 1;
    static constexpr int kControllerTypeSplitDetail = 2;
    static constexpr int kControllerTypeMasterInPopover = 3;
    static constexpr int kControllerTypePopoverContent = 4;
    static constexpr int kControllerTypeFormSheet = 5;

    // Interface orientations: 1 and 2 portrait, 3 and 4 landscape.
    static constexpr int kOrientationPortrait = 1;
    static constexpr int kOrientationLandscape = 3;

    // Tag of the constructor for a screen without the base's decoration: no title label,
    // background, top bar or layout, whatever its role.
    struct InitEmpty
    {};
    static constexpr InitEmpty initEmpty{};

    explicit UIBaseViewController(QWidget* parent = nullptr);
    explicit UIBaseViewController(InitEmpty, QWidget* parent = nullptr);
    ~UIBaseViewController() override;

    [[nodiscard]] bool isEmpty() const;

    // The title is the title label's text (kept as well for an empty screen, which has none).
    [[nodiscard]] QString titleText() const;
    void setTitleText(const QString& text);
    [[nodiscard]] QString title() const;
    // Null for an empty screen, or once a bar that held it was given another title view.
    [[nodiscard]] UILabel* titleLabel() const;

    [[nodiscard]] int controllerType() const;
    // Lays the screen out again when its view is loaded, also when the role is unchanged.
    void setControllerType(int controllerType);

    [[nodiscard]] int tag() const;
    void setTag(int tag);

    [[nodiscard]] bool showNavigationItem() const;
    void setShowNavigationItem(bool show);
    [[nodiscard]] UIBaseNavigationItem* topNavigationItemView() const;
    [[nodiscard]] bool isCustomTitleFrame() const;
    void setIsCustomTitleFrame(bool isCustomTitleFrame);

    [[nodiscard]] UIImageView* backgroundImageView() const;
    [[nodiscard]] UIImageView* footerImageView() const;
    // The horizontal rule; made at load, shown only where the layout or a subclass puts it.
    [[nodiscard]] UIImageView* topLineView() const;

    // The popover that shows this screen; set by whoever presents it. Not owned.
    [[nodiscard]] UIPopover* popoverController() const;
    void setPopoverController(UIPopover* popover);

    // What the navigation bar shows while this screen is on top of its stack.
    [[nodiscard]] NavigationItem* navigationItem() const;
    // The stack this screen is in; null outside one.
    [[nodiscard]] NavigationController* navigationController() const;

    // Items for the stack's toolbar while this screen is on top; the screen owns them.
    [[nodiscard]] QList<UIBarButtonItem*> toolbarItems() const;
    void setToolbarItems(const QList<UIBarButtonItem*>& items, bool animated = false);

    // The size a popover gives this screen; contentSizeForViewInPopoverView() until someone
    // sets one.
    [[nodiscard]] QSize contentSizeForViewInPopover() const;
    void setContentSizeForViewInPopover(const QSize& size);

    // Loaded: the decoration is made and layouts run. An empty screen never counts as loaded.
    [[nodiscard]] bool isViewLoaded() const;
    // Loads the view the first time it is called (loadView(), then a layout once control
    // returns to the event loop); later calls do nothing.
    void loadViewIfNeeded();

    // Puts the themed back button on the navigation item, titled with the screen below.
    void showBackButton(bool animated);

    // The orientation of the screen's window (kOrientationPortrait or kOrientationLandscape).
    [[nodiscard]] int interfaceOrientation() const;
    [[nodiscard]] bool isPortrait() const;

    // Overridden by screens, in this order.
    // Closes the screen: its popover, else a pop of its stack, else its modal presentation.
    virtual void backButtonClick();
    // The size the screen wants inside a popover.
    [[nodiscard]] virtual QSize contentSizeForViewInPopoverView() const;
    // Lays out background, custom top bar, footer and top rule; overrides call it first.
    virtual void refreshGui();
    // The desktop never needs the rotation workaround of nested modal screens.
    [[nodiscard]] virtual bool needNestedModalHack() const;
    virtual void hideAllPopover();

    // Runs when the screen is about to be shown: lays it out again unless it is empty.
    virtual void viewWillAppear();

signals:
    // The result channel: a picker or editor reports what the user chose. Receivers tell
    // senders apart by their class and tag(). An entity travels as keyedobject::toVariant().
    void itemSelected(dorvask::UIBaseViewController* sender, const QVariant& item);
    void toolbarItemsChanged();

protected:
    // Loading proper, run once by loadViewIfNeeded(). Subclasses that add views call the base
    // first.
    virtual void loadView();
    // Makes the background picture view when the role asks for one.
    void createBackgroundImageView();
    void createTopNavigationItem();
    // Subclasses that want the bottom picture make it; the layout places it.
    UIImageView* createFooterImageView();

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The keyboard rule every screen shares: Return does its Save, Done or OK (not in a text
    // box of several lines), Escape its Cancel, Close or Back. Overrides that take keys of their
    // own hand the rest to it.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab visit the screen's inputs in the order they are shown.
    bool focusNextPrevChild(bool next) override;

private:
    void makeTitleLabel();
    void placeTopLine();
    void layoutFullScreenRoles();
    void layoutPopoverContent();
    void layoutFormSheet();
    void placeTopBar(double x, double y, double width);
    // Gives the footer its picture and answers the picture's size; empty without a footer.
    QSizeF footerPictureSize(const QString& pictureName);
    void placeFooter(const QPointF& origin);
    // Centred under the popover content, 6 points above the wanted height's bottom.
    void placePopoverFooter();
    [[nodiscard]] double backgroundWidth() const;

    QPointer<UIImageView> m_backgroundImageView;
    QPointer<UILabel> m_titleLabel;
    QPointer<UIImageView> m_footerImageView;
    int m_controllerType = kControllerTypeNone;
    int m_tag = 0;
    bool m_viewIsLoad = false;
    bool m_loadViewCalled = false;
    bool m_empty = false;
    bool m_layingOut = false;
    QPointer<UIBaseNavigationItem> m_topNavigationItemView;
    bool m_showNavigationItem = false;
    QPointer<UIImageView> m_topLineView;
    QPointer<UIPopover> m_popoverController;
    bool m_isCustomTitleFrame = false;
    QString m_titleText;
    NavigationItem* m_navigationItem = nullptr;
    QList<QPointer<UIBarButtonItem>> m_toolbarItems;
    QSize m_contentSizeForViewInPopover;
};

} // namespace dorvask
