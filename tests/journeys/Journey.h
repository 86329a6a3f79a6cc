#pragma once

#include "support/TestDocuments.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMainWindow;

namespace dorvask {
class AppDelegate;
}

namespace dorvask::journey {

// Something a user can point at: a whole widget, or one part of a widget that draws several
// (a tab of the tab bar, a segment, a row of a list, an entry of a menu), with the text it shows.
struct Target
{
    QPointer<QWidget> widget;
    // In the widget's coordinates; the whole widget when empty.
    QRect part;
    QString text;

    [[nodiscard]] bool isValid() const { return !widget.isNull(); }
    [[nodiscard]] QRect localRect() const;
    [[nodiscard]] QRect globalRect() const;
    // How a failure message names it.
    [[nodiscard]] QString describe() const;
};

// The window size of this run: DORVASK_JOURNEY_WINDOW ("1600x1000"), else the program's own
// default of 1024 x 768.
[[nodiscard]] QSize windowSize();

// The whole program in a real top-level window, driven as a user drives it: every click goes to
// something the user can see, and lands where the user's click would. Each step answers whether
// it worked; a failed step keeps the reason (with a screenshot of the screen) in why().
//
// It is meant for the xcb platform of a real X server, where popups are windows of their own
// and a click travels through the window system's routing. Main thread only.
class Journey
{
public:
    Journey();
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // Where start() puts the window.
    enum class Placement
    {
        // At windowSize(), in the screen's top-left corner.
        JourneySize,
        // Where the program itself puts it: where it was last closed, as a user meets it.
        ProgramsOwn,
    };

    // Starts the program as its entry point does, on a documents folder of the test's own, with
    // the window placed as asked and the command-line arguments after the program's name (a
    // statement file given there is opened as the entry point opens it). Waits until the login
    // screen or the tab bar is up.
    [[nodiscard]] bool start(Placement placement = Placement::JourneySize,
                             const QStringList& arguments = {});
    // Quits the program and starts it again on the same documents folder.
    [[nodiscard]] bool restart(Placement placement = Placement::JourneySize,
                               const QStringList& arguments = {});
    void quit();

    [[nodiscard]] QMainWindow* window() const;
    [[nodiscard]] AppDelegate* program() const;
    [[nodiscard]] const test::TestDocuments& documents() const;

    // ---- looking ----

    // Everything the user can see with exactly this text (visible text, accessible name or,
    // for fields, the placeholder), topmost window first, then in reading order. Only what
    // could take a click at its centre comes first.
    [[nodiscard]] QList<Target> findAll(const QString& text) const;
    // The first of findAll(); invalid when nothing shows the text.
    [[nodiscard]] Target find(const QString& text) const;
    [[nodiscard]] bool isShown(const QString& text) const;
    // Whether what shows `text` could take the user's click now, without clicking it: a step
    // that fails with the reason (covered, outside the window, disabled ...) when it could not.
    [[nodiscard]] bool canClick(const QString& text);
    // The visible widgets of that type in the topmost window first.
    template <class T>
    [[nodiscard]] QList<T*> visible() const
    {
        QList<T*> found;
        for (QWidget* widget : visibleWidgets()) {
            if (auto* typed = qobject_cast<T*>(widget))
                found.append(typed);
        }
        return found;
    }

    // ---- waiting ----

    // Runs the event loop until the condition holds; false (with the reason) after `ms`.
    [[nodiscard]] bool waitUntil(const std::function<bool()>& condition, const QString& what,
                                 int ms = 15000);
    [[nodiscard]] bool waitForText(const QString& text, int ms = 15000);
    [[nodiscard]] bool waitForNoText(const QString& text, int ms = 15000);
    // Lets queued work and short timers run.
    void settle(int ms = 60);

    // ---- acting ----

    // Clicks what shows `text` (the `occurrence`-th when several can take the click).
    [[nodiscard]] bool click(const QString& text, int occurrence = 0);
    // Clicks a target at its centre, or at `at` in its widget's coordinates. Fails, and clicks
    // nothing, unless it is visible, enabled, wholly inside the window and the widget the
    // window would give the click to.
    [[nodiscard]] bool click(const Target& target, std::optional<QPoint> at = std::nullopt);
    [[nodiscard]] bool click(QWidget* widget, std::optional<QPoint> at = std::nullopt);
    [[nodiscard]] bool doubleClick(const QString& text);
    [[nodiscard]] bool rightClick(const QString& text);
    // Turns the mouse wheel over the list or form that holds what shows `text` until it lies
    // wholly in view, as a user scrolls to a row below the fold.
    [[nodiscard]] bool scrollTo(const QString& text);
    // Types into the widget that has the keyboard (inside the open popup while one is up);
    // with msPerKey the window gets that long after each key, as a field that completes what is
    // typed (a file dialog's) needs.
    [[nodiscard]] bool type(const QString& text, int msPerKey = 0);
    [[nodiscard]] bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks into the field that shows `label`, empties it and types the text.
    [[nodiscard]] bool fill(const QString& label, const QString& text);
    // Resizes the window as a user drags its corner.
    [[nodiscard]] bool resizeWindow(const QSize& size);
    // Moves the window as a user drags its title bar.
    [[nodiscard]] bool moveWindow(const QPoint& topLeft);
    // After a failed step: closes popups, menus, alerts and sheets so the next test starts from
    // the tab bar. Not a user's step; never use it inside a journey.
    void recover();

    // ---- checking the screen ----

    // What the user sees now passes the screen audit: every visible window (popups included)
    // and every visible control lies inside the main window, no two sibling controls overlap,
    // the page covers the whole window (no bare window shows), lists and controls stay on their
    // side of a split and list rows are not cut at the sides, every text drawn is at least the
    // desktop's small font and stands out from what it is drawn on by 4.5:1, no text speaks of
    // touch (tap, swipe ...), and, when the window is 1600 x 1000 or larger, no text is cut
    // short; in a smaller window a text cut short keeps the whole of it in a tooltip. A failure
    // names every fault, with a screenshot.
    [[nodiscard]] bool audit(const QString& screen);

    // A check of the test's own as a step: fails, with a screenshot, when it does not hold.
    [[nodiscard]] bool expect(bool holds, const QString& what);

    // Why the last step failed, with the screenshot that shows it.
    [[nodiscard]] QString why() const;
    // A picture of the screen around the window (popups included) in the test's output folder;
    // answers its path.
    QString screenshot(const QString& name) const;

private:
    [[nodiscard]] QList<QWidget*> topWindows() const;
    [[nodiscard]] QList<QWidget*> visibleWidgets() const;
    [[nodiscard]] QString reachProblem(const Target& target, QPoint local) const;
    // The faults of the page's layout in the main window: bare window showing through, lists
    // and controls past their side of a split, rows cut at the side of their list.
    void layoutFaults(QStringList& faults) const;
    bool fail(const QString& reason, const QString& shotName = {});
    bool sendClick(const Target& target, std::optional<QPoint> at, Qt::MouseButton button,
                   bool twice);

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<AppDelegate> m_program;
    QString m_why;
    mutable int m_shots = 0;
};

} // namespace dorvask::journey

// A journey step inside a test function: stops the test with the step's reason when it fails.
#define STEP(journey, step) QVERIFY2((step), qPrintable((journey).why()))
