/*
 * Ties every way out of an item editor to one flag, m_finished. Until it is set, discardChanges()
 * reads the stored item back, whether cancel(), a hiding popover or the editor's own teardown asks
 * for it; once it is set, those same calls do nothing. The editor must therefore call
 * finishAndLeave() only after its item is saved or already restored. watchPopover() keeps the
 * event filter on one popover at a time, and showDeleteSheet() stands apart from this state.
 */
#include "ui/accounts/ItemEditorExit.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIPopover.h"

#include <QEvent>
#include <QMenu>

namespace dorvask {

ItemEditorExit::ItemEditorExit(UIBaseViewController* editor, std::function<void()> reread,
                               std::function<void()> refill)
    : QObject(editor)
    , m_editor(editor)
    , m_reread(std::move(reread))
    , m_refill(std::move(refill))
{}

ItemEditorExit::~ItemEditorExit() = default;

bool ItemEditorExit::isFinished() const
{
    return m_finished;
}

void ItemEditorExit::discardChanges()
{
    if (!m_finished && m_reread)
        m_reread();
}

void ItemEditorExit::cancel()
{
    // The order matters: finishAndLeave() sets m_finished, after which discardChanges() would skip
    // the read.
    discardChanges();
    finishAndLeave();
}

void ItemEditorExit::finishAndLeave()
{
    // Set before leaving, because popping or closing can hide the popover or destroy the editor,
    // and both lead back to discardChanges().
    m_finished = true;
    NavigationController* stack = m_editor->navigationController();
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
    else
        // The editor is the first screen of its popover or window: it closes that instead.
        m_editor->backButtonClick();
}

void ItemEditorExit::watchPopover()
{
    auto* popover = qobject_cast<UIPopover*>(m_editor->window());
    if (!popover || popover == m_watchedPopover)
        return;
    // Null when the earlier popover is already destroyed, so there is no filter left to remove.
    if (m_watchedPopover)
        m_watchedPopover->removeEventFilter(this);
    m_watchedPopover = popover;
    popover->installEventFilter(this);
}

bool ItemEditorExit::eventFilter(QObject* watched, QEvent* event)
{
    // A popover closed around the editor is a way out without saving. The editor itself may
    // show again when its opener presents the same popover, so it shows the stored item then.
    if (watched == m_watchedPopover && event->type() == QEvent::Hide && !m_finished) {
        discardChanges();
        if (m_refill)
            m_refill();
    }
    return QObject::eventFilter(watched, event);
}

QMenu* ItemEditorExit::showDeleteSheet(QWidget* owner, const QWidget* anchor,
                                       std::function<void(int)> answer)
{
    auto* sheet = new QMenu(owner);
    // The sheet deletes itself once closed, so a caller that keeps the returned pointer needs a
    // QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList titles = {Strings::text("DeleteItemButtonTitle"),
                                Strings::text("CancelButtonTitle")};
    for (int index = 0; index < titles.size(); ++index) {
        if (index == 1)
            sheet->addSeparator();
        QAction* action = sheet->addAction(titles.at(index));
        connect(action, &QAction::triggered, sheet, [answer, index] {
            if (answer)
                answer(index);
        });
    }
    if (!anchor)
        anchor = owner;
    sheet->popup(anchor->mapToGlobal(anchor->rect().center()));
    return sheet;
}

} // namespace dorvask
