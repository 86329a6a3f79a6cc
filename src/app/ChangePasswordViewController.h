#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class UITextEditTableViewCell;
class UIThemeButton;
class UserAccount;

// Changing a profile's PIN: the new one twice and, when the profile has one, the current one,
// all typed hidden. Saving stores the profile at once and leaves only when that worked;
// otherwise the screen stays with what was typed, the reason already told.
class ChangePasswordViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    explicit ChangePasswordViewController(std::shared_ptr<UserAccount> account,
                                          QWidget* parent = nullptr);
    ~ChangePasswordViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> item() const;
    // Made when the view loads.
    [[nodiscard]] UITextEditTableViewCell* passwordCell() const;
    [[nodiscard]] UITextEditTableViewCell* confirmCell() const;
    // Null for a profile without a PIN: there is no current PIN to ask for.
    [[nodiscard]] UITextEditTableViewCell* oldPasswordCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;

    void saveButtonClick();
    void cancelButtonClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;

signals:
    // The PIN was stored: the user has just typed it, twice.
    void pinSaved();

protected:
    void loadView() override;

private:
    void leave();

    std::shared_ptr<UserAccount> m_item;
    QPointer<UITextEditTableViewCell> m_passwordCell;
    QPointer<UITextEditTableViewCell> m_confirmCell;
    QPointer<UITextEditTableViewCell> m_oldPasswordCell;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
};

} // namespace dorvask
