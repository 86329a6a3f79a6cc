#pragma once

#include "app/PINLogic.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class ItemTableViewCell;
class UICustomAlertView;
class UIImageTableViewCell;
class UILabel;
class UITextEditTableViewCell;
class UIThemeButton;
class UserAccount;
class UserAccountSyncLogic;

// The settings page of one profile: its name, the way to its PIN change, whether a forgotten PIN
// may be recovered, and the button that deletes the profile. Saving or deleting a protected
// profile first asks for its PIN, again and again until it is right or the user cancels.
//
// Nothing leaves the page before it is stored: the save runs on the next turn of the event loop
// behind the wait window, and only a save or delete that the profile list took closes the page.
// One that failed (the list has told the user) leaves the page up with what was typed.
//
// Every exit (save, delete, cancel) reports itemSelected(this, QVariant()) and then leaves:
// popped from its stack, or closing its popover or modal presentation when it is the stack's
// root. The page is a popover's content unless the opener sets another role before it loads;
// as a form sheet it carries its own Cancel and Save buttons.
class PINSettingsViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    // The tags of the page's alerts.
    static constexpr int kSavePinAlertTag = 666;
    static constexpr int kDeletePinAlertTag = 999;
    static constexpr int kDeleteAlertTag = 888;
    static constexpr int kWrongSavePinAlertTag = 555;
    static constexpr int kWrongDeletePinAlertTag = 777;
    // Button indexes of the two-button alerts.
    static constexpr int kCancelButtonIndex = 0;
    static constexpr int kOkButtonIndex = 1;

    // A null profile makes the page for a new one. `isLast` says the profile is the open one,
    // which cannot be deleted.
    PINSettingsViewController(std::shared_ptr<UserAccount> account, bool isLast,
                              QWidget* parent = nullptr);
    ~PINSettingsViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> currentAccount() const;
    [[nodiscard]] bool isNewItem() const;
    [[nodiscard]] bool isLast() const;

    // Made when the view loads; null before. The delete button is null on a page that offers
    // none.
    [[nodiscard]] UITextEditTableViewCell* itemCell() const;
    [[nodiscard]] UIImageTableViewCell* pinCell() const;
    [[nodiscard]] ItemTableViewCell* enableResetPasswordCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* deleteButton() const;
    [[nodiscard]] QWidget* headerView() const;
    [[nodiscard]] QWidget* footerView() const;

    // The PIN prompt of the profile screens: the kit's alert with a masked line under its texts
    // and the buttons "CancelButtonTitle" (0) and "OkButtonTitle" (1). `answer` hears the
    // chosen button and the typed text once, unless `receiver` is gone by then. The wait window
    // is taken down first.
    using PinAnswer = std::function<void(int buttonIndex, const QString& typed)>;
    static UICustomAlertView* showPinPrompt(const QString& title, const QString& message, int tag,
                                            QObject* receiver, PinAnswer answer);

    void refreshGui() override;
    void viewWillAppear() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();

protected:
    void loadView() override;

private:
    [[nodiscard]] UserAccountSyncLogic* logic() const;
    [[nodiscard]] bool mayDelete() const;
    void placeButtons();
    void buildCells();
    void buildHeader(double width);
    void buildFooter(double width);
    void askPinForSave();
    void askPinForDelete();
    void saveAccount();
    void save();
    void deleteAccount();
    void leave();

    std::shared_ptr<UserAccount> m_currentAccount;
    PINLogic m_pinLogic;
    QPointer<UITextEditTableViewCell> m_itemCell;
    QPointer<UIImageTableViewCell> m_pinCell;
    QPointer<ItemTableViewCell> m_enableResetPasswordCell;
    QPointer<QWidget> m_headerView;
    QPointer<QWidget> m_footerView;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<UIThemeButton> m_deleteButton;
    bool m_isNewItem;
    bool m_isLast;
    // A save waits for the next turn of the event loop; a second click meanwhile is ignored.
    bool m_saving = false;
    // The PIN was set on the PIN change screen opened from here.
    bool m_pinTypedHere = false;
};

} // namespace dorvask
