/*
 * Holds the program-wide modal presenter and its two implementations. One wraps each screen in a
 * window-modal dialog that owns it; the other shows nothing and logs the requests while keeping
 * the screens alive. Both fall back to their stored presenting screen when the caller names none,
 * and both dismiss by climbing the parent chain from the given widget until they meet something
 * they presented.
 */
#include "ui/kit/ModalPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include <utility>

namespace dorvask {

namespace {

// Marks the dialogs this presenter made, so that dismissing never closes a dialog of someone
// else's that happens to hold the screen.
constexpr const char* kModalDialogMarker = "dorvaskModalDialog";

// Handed out by reference so that current() can fill the slot and setCurrent() can swap it.
std::shared_ptr<ModalPresenter>& presenterSlot()
{
    static std::shared_ptr<ModalPresenter> presenter;
    return presenter;
}

QString nameOf(const QWidget* widget)
{
    return widget ? widget->objectName() : QString();
}

} // namespace

std::shared_ptr<ModalPresenter> ModalPresenter::current()
{
    std::shared_ptr<ModalPresenter>& slot = presenterSlot();
    // The slot is also empty after setCurrent() with null, so the next call makes a fresh dialog
    // presenter, without any presenting screen set on an earlier one.
    if (!slot)
        slot = std::make_shared<DialogModalPresenter>();
    return slot;
}

void ModalPresenter::setCurrent(std::shared_ptr<ModalPresenter> presenter)
{
    // The old presenter goes after the swap, in case its destructor asks for the current one.
    std::shared_ptr<ModalPresenter> previous = std::exchange(presenterSlot(), std::move(presenter));
}

QWidget* DialogModalPresenter::controllerForPresentModal()
{
    // The QPointer turns null when that screen is destroyed, and the active window then takes
    // over.
    if (m_presentingScreen)
        return m_presentingScreen;
    return QApplication::activeWindow();
}

void DialogModalPresenter::presentModal(QWidget* screen, QWidget* presenting, bool animated)
{
    Q_UNUSED(animated)
    if (!screen)
        return;
    if (!presenting)
        presenting = controllerForPresentModal();

    auto* dialog = new QDialog(presenting ? presenting->window() : nullptr);
    dialog->setProperty(kModalDialogMarker, true);
    // The layout below makes the dialog the screen's parent, so closing the dialog destroys the
    // screen too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(screen->windowTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read before the layout takes over the screen's geometry. A size of 320 by 480 is kept, while
    // 320 by 0 counts as empty and gives way to the size hint.
    const QSize wanted =
        screen->size().isValid() && !screen->size().isEmpty() ? screen->size() : screen->sizeHint();
    layout->addWidget(screen);
    screen->show();
    // A plain widget without a layout has an invalid size hint; the dialog then picks its own
    // size.
    if (wanted.isValid())
        dialog->resize(wanted);
    dialog->show();
}

bool DialogModalPresenter::dismissModal(QWidget* screen, bool animated)
{
    Q_UNUSED(animated)
    for (QWidget* widget = screen; widget; widget = widget->parentWidget()) {
        // The climb passes over unmarked dialogs and stops at the nearest marked one, so of two
        // stacked modal screens only the inner one closes.
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->property(kModalDialogMarker).toBool()) {
            // Closing deletes the dialog later, so a screen may dismiss itself from its own
            // button handler.
            dialog->close();
            return true;
        }
    }
    return false;
}

void DialogModalPresenter::setControllerForPresentModal(QWidget* screen)
{
    m_presentingScreen = screen;
}

RecordingModalPresenter::~RecordingModalPresenter()
{
    // A screen destroyed elsewhere reads as null here, and deleting null does nothing.
    for (const QPointer<QWidget>& screen : std::as_const(m_presented))
        delete screen.data();
}

QWidget* RecordingModalPresenter::controllerForPresentModal()
{
    return m_presentingScreen;
}

void RecordingModalPresenter::presentModal(QWidget* screen, QWidget* presenting, bool animated)
{
    Q_UNUSED(animated)
    if (!screen)
        return;
    if (!presenting)
        presenting = controllerForPresentModal();
    // Without a parent, no other widget deletes the screen along with itself.
    screen->setParent(nullptr);
    m_presented.append(screen);
    // Recorded even when null. This list never shrinks, unlike m_presented, so after a dismissal
    // the same index in both lists may mean different presentations.
    m_presentingAsked.append(presenting);
    m_calls.append(QStringLiteral("present ") + nameOf(screen));
}

bool RecordingModalPresenter::dismissModal(QWidget* screen, bool animated)
{
    Q_UNUSED(animated)
    for (QWidget* widget = screen; widget; widget = widget->parentWidget()) {
        const qsizetype index = m_presented.indexOf(widget);
        if (index < 0)
            continue;
        // Leaves the list at once, though deletion comes later, so asking again for the same
        // screen is refused.
        QPointer<QWidget> presented = m_presented.takeAt(index);
        m_calls.append(QStringLiteral("dismiss ") + nameOf(presented));
        // Later, because the screen usually asks from inside its own click handler.
        if (presented)
            presented->deleteLater();
        return true;
    }
    m_calls.append(QStringLiteral("dismiss refused ") + nameOf(screen));
    return false;
}

void RecordingModalPresenter::setControllerForPresentModal(QWidget* screen)
{
    m_presentingScreen = screen;
}

QList<QWidget*> RecordingModalPresenter::presentedScreens() const
{
    QList<QWidget*> screens;
    for (const QPointer<QWidget>& screen : m_presented) {
        if (screen)
            screens.append(screen);
    }
    return screens;
}

QList<QWidget*> RecordingModalPresenter::presentingScreens() const
{
    QList<QWidget*> screens;
    // Null entries stay in, which keeps each position equal to the order of presentation.
    for (const QPointer<QWidget>& screen : m_presentingAsked)
        screens.append(screen);
    return screens;
}

QStringList RecordingModalPresenter::calls() const
{
    return m_calls;
}

} // namespace dorvask
