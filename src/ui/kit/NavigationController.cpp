/*
 * Keeps a list of screens, bottom first, and shows the last one in a stacked widget between a
 * navigation bar and a toolbar. Changes to the stack follow one path: edit m_screens, call
 * showTop() to bring the stacked widget, the bar and the toolbar in line with the new top, then
 * release() any screens that left. adopt() also listens for a screen's destruction, so one deleted
 * from outside is dropped from the list and showTop() runs again. Key presses and focus moves are
 * offered to the top screen first.
 */
#include "ui/kit/NavigationController.h"

#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationBar.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/UIBaseViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvask {

NavigationController::NavigationController(UIBaseViewController* rootViewController,
                                           QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_navigationBar(new NavigationBar(this))
    , m_toolbar(new NavigationToolbar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_navigationBar);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_toolbar);
    m_toolbar->hide();
    if (rootViewController)
        pushViewController(rootViewController, false);
}

NavigationController::~NavigationController()
{
    // Makes the destroyed handlers set up in adopt() return early while m_stack deletes its
    // screens; otherwise they would call showTop() on a stack that is being torn down.
    m_destroying = true;
    // The bars hand the screens' views back before the screens go, so nothing is deleted twice.
    m_navigationBar->setNavigationItem(nullptr);
    m_toolbar->setItems({});
    // The screens go while this is still a whole stack, because each one tells it on the way.
    delete m_stack;
    m_stack = nullptr;
}

void NavigationController::pushViewController(UIBaseViewController* screen, bool animated)
{
    Q_UNUSED(animated)
    if (!screen || viewControllers().contains(screen))
        return;
    adopt(screen);
    m_screens.append(screen);
    // The screen must know its stack before it loads: its back button reads the screen below.
    screen->loadViewIfNeeded();
    showTop();
}

UIBaseViewController* NavigationController::popViewController(bool animated)
{
    Q_UNUSED(animated)
    const QList<UIBaseViewController*> screens = viewControllers();
    if (screens.size() <= 1)
        return nullptr;
    UIBaseViewController* top = screens.last();
    // The list is shortened first because showTop() reads its last entry, and the old top is
    // released only once the screen below is up. The returned pointer is good only until the event
    // loop runs the deferred deletion.
    m_screens.removeLast();
    showTop();
    release({top});
    return top;
}

QList<UIBaseViewController*> NavigationController::popToRootViewController(bool animated)
{
    const QList<UIBaseViewController*> screens = viewControllers();
    if (screens.isEmpty())
        return {};
    return popToViewController(screens.first(), animated);
}

QList<UIBaseViewController*> NavigationController::popToViewController(UIBaseViewController* screen,
                                                                       bool animated)
{
    Q_UNUSED(animated)
    const QList<UIBaseViewController*> screens = viewControllers();
    const qsizetype index = screens.indexOf(screen);
    if (index < 0)
        return {};
    QList<UIBaseViewController*> popped;
    // With A, B, C, D in the stack and a pop to B, index is 1, the loop collects D and then C, and
    // first(2) keeps A and B.
    for (qsizetype i = screens.size() - 1; i > index; --i)
        popped.append(screens.at(i));
    if (popped.isEmpty())
        return {};
    m_screens = screens.first(index + 1);
    showTop();
    release(popped);
    return popped;
}

void NavigationController::setViewControllers(const QList<UIBaseViewController*>& screens,
                                              bool animated)
{
    Q_UNUSED(animated)
    QList<UIBaseViewController*> kept;
    for (UIBaseViewController* screen : screens) {
        if (screen && !kept.contains(screen))
            kept.append(screen);
    }
    // With A, B, C in the stack, a call with C, null, D, C keeps C and D, while A and B leave.
    QList<UIBaseViewController*> leaving;
    for (UIBaseViewController* screen : viewControllers()) {
        if (!kept.contains(screen))
            leaving.append(screen);
    }
    m_screens.clear();
    // Screens that stay pass through adopt() again, which skips those already in m_stack. The list
    // is complete before the top one loads, so it can find the screen below it; the lower ones are
    // not loaded here.
    for (UIBaseViewController* screen : std::as_const(kept)) {
        adopt(screen);
        m_screens.append(screen);
    }
    if (!kept.isEmpty())
        kept.last()->loadViewIfNeeded();
    showTop();
    release(leaving);
}

QList<UIBaseViewController*> NavigationController::viewControllers() const
{
    return m_screens;
}

UIBaseViewController* NavigationController::topViewController() const
{
    const QList<UIBaseViewController*> screens = viewControllers();
    return screens.isEmpty() ? nullptr : screens.last();
}

NavigationBar* NavigationController::navigationBar() const
{
    return m_navigationBar;
}

bool NavigationController::isNavigationBarHidden() const
{
    // isHidden() gives the bar's own setting, whereas isVisible() would also be false while the
    // window is not on screen.
    return m_navigationBar->isHidden();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated)
    m_navigationBar->setHidden(hidden);
}

NavigationToolbar* NavigationController::toolbar() const
{
    return m_toolbar;
}

bool NavigationController::isToolbarHidden() const
{
    return m_toolbar->isHidden();
}

void NavigationController::setToolbarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated)
    m_toolbar->setHidden(hidden);
}

void NavigationController::adopt(UIBaseViewController* screen)
{
    // A second pass for the same screen would connect a second destroyed handler.
    if (m_stack->indexOf(screen) >= 0)
        return;
    m_stack->addWidget(screen);
    // A screen deleted while in the stack takes itself out and the next one down comes up. The
    // screen is half gone by now, so it is only compared, never touched.
    connect(screen, &QObject::destroyed, this, [this, screen] {
        // A popped screen has already left m_screens when its deferred deletion arrives, so
        // nothing changes for it.
        if (m_destroying || m_screens.removeAll(screen) == 0)
            return;
        // A later screen may be allocated at the same address and would then pass for the one
        // already shown, so didShowViewController would not be sent for it.
        if (m_shownTop == screen)
            m_shownTop = nullptr;
        showTop();
    });
}

void NavigationController::release(const QList<UIBaseViewController*>& screens)
{
    // The keyboard stays in the stack when the screen that had it goes: the screen now on top
    // takes it, else the keys would reach whatever lies behind the stack.
    const QWidget* focus = QApplication::focusWidget();
    // Covers a leaving screen that has the focus itself and one with the focused widget somewhere
    // inside it.
    const bool hadKeyboard =
        std::any_of(screens.cbegin(), screens.cend(), [focus](const UIBaseViewController* s) {
            return focus != nullptr && (s == focus || s->isAncestorOf(focus));
        });
    if (UIBaseViewController* top = topViewController(); hadKeyboard && top != nullptr) {
        // Without an input to focus, the screen itself takes the keyboard.
        if (!editorkeys::focusFirstInput(top))
            top->setFocus(Qt::OtherFocusReason);
    }
    for (UIBaseViewController* screen : screens) {
        m_stack->removeWidget(screen);
        screen->hide();
        // Later, because the screen usually pops itself from its own back button.
        screen->deleteLater();
    }
}

void NavigationController::showTop()
{
    UIBaseViewController* top = topViewController();
    if (top)
        m_stack->setCurrentWidget(top);
    m_navigationBar->setNavigationItem(top ? top->navigationItem() : nullptr);

    // Only the current top may refill the toolbar, so the previous top's connection goes first. On
    // the first run the connection is still empty and this does nothing.
    disconnect(m_topToolbarItems);
    if (top) {
        m_topToolbarItems = connect(top, &UIBaseViewController::toolbarItemsChanged, this,
                                    &NavigationController::showToolbarItems);
    }
    showToolbarItems();

    // Nothing is sent when the top stays the same, for example after setViewControllers() changed
    // only the screens below it.
    if (top && top != m_shownTop) {
        m_shownTop = top;
        emit didShowViewController(top);
    }
    m_shownTop = top;
}

void NavigationController::showToolbarItems()
{
    UIBaseViewController* top = topViewController();
    m_toolbar->setItems(top ? top->toolbarItems() : QList<UIBarButtonItem*>());
}

void NavigationController::keyPressEvent(QKeyEvent* event)
{
    UIBaseViewController* top = topViewController();
    // Keys the top screen does not use get QWidget's default handling, which lets ordinary keys
    // pass on to the parent widget.
    if (top == nullptr || !editorkeys::screenKey(top, event))
        QWidget::keyPressEvent(event);
}

bool NavigationController::focusNextPrevChild(bool next)
{
    UIBaseViewController* top = topViewController();
    return (top != nullptr && editorkeys::focusNextInput(top, next)) ||
           QWidget::focusNextPrevChild(next);
}

} // namespace dorvask
