#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace dorvask {

class UIBaseViewController;

// How a reference editor (payee, class, transaction type) is left. The item it changes is the
// one object every screen shares, so each way out without a successful save reads it back from
// storage: Cancel, a popover closed around the editor, and a pop by another screen, which ends
// in the editor's destructor. A child of its editor; the editor's destructor calls
// discardChanges() while its own members are still there.
class ItemEditorExit : public QObject
{
public:
    // reread puts the stored item back over the shared one (nothing for an item not stored
    // yet); refill shows the item in the editor's rows again.
    ItemEditorExit(UIBaseViewController* editor, std::function<void()> reread,
                   std::function<void()> refill);
    ~ItemEditorExit() override;

    // Saved, cancelled, deleted or restored: nothing is left to undo.
    [[nodiscard]] bool isFinished() const;
    // Reads the item back unless the editor has finished.
    void discardChanges();
    // Cancel: the item is read back, then the editor leaves.
    void cancel();
    // Nothing is left to undo; the editor goes back a level, or closes its popover or window
    // when it is the first screen there.
    void finishAndLeave();
    // Follows the popover the editor now sits in; the editor calls it whenever it shows.
    void watchPopover();

    // The delete question: a sheet without title offering "DeleteItemButtonTitle" (index 0)
    // and "CancelButtonTitle" (index 1) at the anchor's centre; answer gets the chosen index.
    // Closing it without a choice is a cancel, which needs no answer.
    static QMenu* showDeleteSheet(QWidget* owner, const QWidget* anchor,
                                  std::function<void(int)> answer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UIBaseViewController* m_editor;
    std::function<void()> m_reread;
    std::function<void()> m_refill;
    QPointer<QWidget> m_watchedPopover;
    bool m_finished = false;
};

} // namespace dorvask
