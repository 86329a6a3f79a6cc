#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace dorvask {

class NavigationBar;
class NavigationToolbar;
class UIBarButtonItem;
class UIBaseViewController;

// A stack of screens, one shown at a time, with the navigation bar above it showing the top
// screen's navigation item and a toolbar below it showing the top screen's toolbar items.
//
// The stack owns its screens. A screen that leaves the stack (popped, or left out of
// setViewControllers) is deleted once control returns to the event loop, so a screen may pop
// itself from its own button handler. Pushing makes the screen load its view, so its back
// button and title are in the bar at once. Moves are immediate whether animated or not.
class NavigationController : public QWidget
{
    Q_OBJECT

public:
    // A null root makes an empty stack.
    explicit NavigationController(UIBaseViewController* rootViewController = nullptr,
                                  QWidget* parent = nullptr);
    ~NavigationController() override;

    // A null screen or one already in the stack is ignored.
    void pushViewController(UIBaseViewController* screen, bool animated);
    // The root stays: with one screen or none nothing happens and the answer is null.
    UIBaseViewController* popViewController(bool animated);
    // The screens that left, top first.
    QList<UIBaseViewController*> popToRootViewController(bool animated);
    // Pops down to `screen`; nothing when it is not in the stack.
    QList<UIBaseViewController*> popToViewController(UIBaseViewController* screen, bool animated);
    // Replaces the whole stack; the last screen is on top. Nulls and repeats are left out.
    void setViewControllers(const QList<UIBaseViewController*>& screens, bool animated = false);

    // Bottom first.
    [[nodiscard]] QList<UIBaseViewController*> viewControllers() const;
    [[nodiscard]] UIBaseViewController* topViewController() const;

    [[nodiscard]] NavigationBar* navigationBar() const;
    [[nodiscard]] bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated = false);

    [[nodiscard]] NavigationToolbar* toolbar() const;
    // Hidden until asked for.
    [[nodiscard]] bool isToolbarHidden() const;
    void setToolbarHidden(bool hidden, bool animated = false);

signals:
    // A screen became the top of the stack (after a push, a pop or a replacement).
    void didShowViewController(dorvask::UIBaseViewController* screen);

protected:
    // With the keyboard on the stack itself, the top screen's keyboard rule holds.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void adopt(UIBaseViewController* screen);
    void release(const QList<UIBaseViewController*>& screens);
    void showTop();
    void showToolbarItems();

    QStackedWidget* m_stack = nullptr;
    NavigationBar* m_navigationBar = nullptr;
    NavigationToolbar* m_toolbar = nullptr;
    // Kept up to date by each screen's destroyed signal.
    QList<UIBaseViewController*> m_screens;
    // Only compared, never dereferenced.
    UIBaseViewController* m_shownTop = nullptr;
    QMetaObject::Connection m_topToolbarItems;
    bool m_destroying = false;
};

} // namespace dorvask
