#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

class QMenu;

namespace dorvask {

class ItemEditorExit;
class Payee;
class PayeeLogic;
class UIImageAndTextEditTableViewCell;
class UITextEditTableViewCell;
class UIThemeButton;

// Adds, changes, deletes or restores one payee: its name with icon, e-mail and description.
//
// The name and e-mail wait in their rows until Save; the icon and the description are set on
// the payee as soon as they are picked, so Restore stores them too. Whenever the editor is left
// without a successful save (Cancel, popped by someone else, its popover closed) the payee is
// read again from storage, since it is the one object every screen shares.
//
// Save refuses an empty name ("ErrorEmptyGuideItem") and a name another payee already carries,
// compared exactly, hidden payees included ("ErrorRepeatGuideItem"); a refused save leaves the
// payee untouched and the editor open.
class PayeeViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kNameRowHeight = 60;
    static constexpr double kRowHeight = 45;
    static constexpr double kFooterHeight = 57;
    // Choices of the delete sheet.
    static constexpr int kDeleteButtonIndex = 0;
    static constexpr int kCancelButtonIndex = 1;

    // Null edits a new payee.
    explicit PayeeViewController(std::shared_ptr<Payee> item, QWidget* parent = nullptr);
    ~PayeeViewController() override;

    [[nodiscard]] std::shared_ptr<Payee> item() const;
    // Only a stored payee can be deleted or restored.
    [[nodiscard]] bool canDelete() const;

    // Rows and buttons; null until the view loads, the footer buttons only when they apply.
    [[nodiscard]] UIImageAndTextEditTableViewCell* itemCell() const;
    [[nodiscard]] UITextEditTableViewCell* emailCell() const;
    [[nodiscard]] UITextEditTableViewCell* descriptionCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* deleteButton() const;
    [[nodiscard]] UIThemeButton* restoreButton() const;
    // The open delete question; null when none is open.
    [[nodiscard]] QMenu* deleteSheet() const;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();
    void imageButtonClick();
    void descriptionClick();
    // The delete sheet's answer: kDeleteButtonIndex deletes the payee.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    // Answers of the icon gallery and the description editor.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* footerView();
    void fillCells();
    void showItemImage();
    void resignKeyboard();

    std::shared_ptr<Payee> m_item;
    std::shared_ptr<PayeeLogic> m_logic;
    bool m_canDelete;
    bool m_first = true;
    QPointer<UIImageAndTextEditTableViewCell> m_itemCell;
    QPointer<UITextEditTableViewCell> m_emailCell;
    QPointer<UITextEditTableViewCell> m_descriptionCell;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<QWidget> m_footerView;
    QPointer<UIThemeButton> m_deleteButton;
    QPointer<UIThemeButton> m_restoreButton;
    QPointer<QMenu> m_deleteSheet;
    ItemEditorExit* m_exit = nullptr;
};

} // namespace dorvask
