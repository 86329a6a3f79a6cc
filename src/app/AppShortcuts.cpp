/*
 * Binds three key combinations on the main window to functions that act through the delegate.
 * Search and add do no work of their own: they find a button on the current tab's page by its
 * caption and click it, so the page's own handler runs. Both do nothing while a popup or presented
 * screen is open. Quit looks through those screens for a Save that can still be pressed and asks
 * before closing the window.
 */
#include "app/AppShortcuts.h"

#include "app/AppDelegate.h"
#include "app/AppModalPresenter.h"
#include "app/TabBarViewController.h"
#include "foundation/Strings.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/UIBaseViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

namespace dorvask {

namespace {

// A shown, usable button of the page that says `text` (or is named so, for picture buttons).
QAbstractButton* pageButton(QWidget* page, const QString& text)
{
    if (page == nullptr)
        return nullptr;
    // The search covers nested children too, and the first match wins.
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled())
            continue;
        // Captions may carry a mnemonic mark, so "&Add" is compared as "Add". Only this copy is
        // changed, not the button.
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        if (shown.simplified() == text || button->accessibleName() == text)
            return button;
    }
    return nullptr;
}

bool editorOpen(AppDelegate* program)
{
    AppModalPresenter* presenter = program->modalPresenter();
    // Open menus and drop-down lists count as well, since they are popup widgets.
    return QApplication::activePopupWidget() != nullptr ||
           (presenter != nullptr && !presenter->presentedScreens().isEmpty());
}

// An open editor whose Save could still be pressed holds input that quitting would lose.
bool unsavedInput(AppDelegate* program)
{
    AppModalPresenter* presenter = program->modalPresenter();
    if (presenter == nullptr)
        return false;
    for (QWidget* screen : presenter->presentedScreens()) {
        // findChildren() leaves out the object it is called on, so a screen that is itself a view
        // controller is put in front by hand.
        QList<UIBaseViewController*> screens = screen->findChildren<UIBaseViewController*>();
        if (auto* own = qobject_cast<UIBaseViewController*>(screen))
            screens.prepend(own);
        for (UIBaseViewController* shown : std::as_const(screens)) {
            // Only a visible controller whose default button is enabled and captioned Save counts;
            // an editor with another caption on that button doesn't hold up quitting.
            QAbstractButton* save = editorkeys::defaultButton(shown);
            if (shown->isVisible() && save != nullptr && save->isEnabled() &&
                save->text().remove(QLatin1Char('&')) == Strings::text("SaveButtonTitle"))
                return true;
        }
    }
    return false;
}

void quit(AppDelegate* program)
{
    QMainWindow* window = program->window();
    if (window == nullptr)
        return;
    if (unsavedInput(program)) {
        // No is the default button, and any answer but Yes keeps the program open.
        const auto answer = QMessageBox::question(
            window, Strings::text("AppTitle"), Strings::text("QuitWithoutSavingMessage"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // Back to the editor, keys and all, as the question found it.
            window->activateWindow();
            return;
        }
    }
    // Closing the window sends it a close event, so its own handling of that event still runs.
    window->close();
}

void search(AppDelegate* program)
{
    TabBarViewController* tabs = program->tabBarController();
    if (tabs == nullptr || editorOpen(program))
        return;
    const QString text = Strings::text("SearchButtonTitle");
    // The current page is tried first, so a tab with its own search button keeps the user where
    // they are.
    QAbstractButton* button = pageButton(tabs->currentWidget(), text);
    if (button == nullptr) {
        // The search of transactions lives on the bills tab.
        tabs->selectTab(TabBarViewController::kBillMainderTab);
        // Looked up again because selectTab() has changed the current page.
        button = pageButton(tabs->currentWidget(), text);
    }
    if (button != nullptr)
        button->click();
}

void addTransaction(AppDelegate* program)
{
    TabBarViewController* tabs = program->tabBarController();
    if (tabs == nullptr || editorOpen(program))
        return;
    const int tab = tabs->currentIndex();
    if (tab != TabBarViewController::kBillMainderTab && tab != TabBarViewController::kBalanceTab)
        return;
    if (QAbstractButton* button =
            pageButton(tabs->currentWidget(), Strings::text("AddButtonTitle")))
        button->click();
}

} // namespace

// Call it once per window: a second set of the same keys would make them ambiguous, and Qt then
// doesn't emit activated().
void installAppShortcuts(AppDelegate* program)
{
    QMainWindow* window = program->window();
    if (window == nullptr)
        return;
    // The shortcuts belong to the window, not to the delegate, so each press checks that the
    // delegate still exists.
    const QPointer<AppDelegate> alive(program);
    const auto bind = [window, alive](const QKeySequence& keys, void (*action)(AppDelegate*)) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [alive, action] {
            if (alive)
                action(alive);
        });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Q), quit);
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), search);
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), addTransaction);
}

} // namespace dorvask
