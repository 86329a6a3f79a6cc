#pragma once

#include "app/AppDelegate.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QVariant>

#include <memory>

class QTimer;

namespace dorvask {

class ItemTableViewCell;
class PopoverController;
class UICustomAlertView;
class UIImageTableViewCell;
class UIThemeButton;
class UserAccount;

// The profile sheet of the tools tab: the shown profile (at first the open one) with the way
// to pick another and to its settings, the cloud switch of the profiles with its status, the
// backups of the shown profile and device synchronisation.
//
// Picking a profile only changes what the sheet shows. The open profile changes when the sheet
// is left, by its close button or the device-sync row, with another profile shown: that profile
// is stored as the last one first, and only then is the interface rebuilt for it, behind its
// PIN. A store that fails keeps the sheet as it was.
//
// The backups of another profile are that profile's data, so a protected one asks its PIN first
// (alert 666), again after each wrong one (alert 100), until it is right or cancelled.
class ProfileViewController : public UIBaseTableViewController, public ShowiCloudIndicatorDelegate
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 47;
    static constexpr double kICloudFooterHeight = 180;
    static constexpr int kPasswordAlertTag = 666;
    static constexpr int kErrorPasswordAlertTag = 100;
    static constexpr int kCloudFolderAlertTag = 4242;
    static constexpr int kSectionProfile = 0;
    static constexpr int kSectionICloud = 1;
    static constexpr int kSectionBackup = 2;
    static constexpr int kSectionSync = 3;

    explicit ProfileViewController(QWidget* parent = nullptr);
    ~ProfileViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> currentAccount() const;
    // Shows the profile in the profile row.
    void setCurrentAccount(std::shared_ptr<UserAccount> account);

    // Made when the view loads.
    [[nodiscard]] UIImageTableViewCell* profileCell() const;
    [[nodiscard]] ItemTableViewCell* iCloudCell() const;
    [[nodiscard]] UIImageTableViewCell* backupCell() const;
    [[nodiscard]] UIImageTableViewCell* bluetoothCell() const;
    [[nodiscard]] UIThemeButton* closeButton() const;
    // The profile picker or the settings page while one is up; null otherwise.
    [[nodiscard]] PopoverController* popover() const;

    // The settings page of the shown profile, in a popover at the profile row.
    void openProfileButtonClick();
    // Device synchronisation of the open profile, pushed onto the sheet's stack.
    void runBluetootchSync();
    // Redraws the cloud row from the stored choice and the delegate's sync count.
    void reloadSyncIndicator() override;
    // The profile list changed: the shown profile is read again from it.
    void updateData();
    void closeButtonClick();
    UICustomAlertView* showErrorPasswordMessage();
    UICustomAlertView* showPasswordMessage();
    // The profile picker, in a popover at the profile row.
    void profileButtonClick();
    void accessoryButtonClick(QAbstractButton* button) override;
    // The cloud check box was switched (by itself or through its row). Switched on without a
    // usable cloud folder it goes back off and asks for one first.
    void iCloudChange();
    // Under the cloud row while the cloud is on: choosing another cloud folder.
    [[nodiscard]] QAbstractButton* changeCloudFolderButton() const;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] bool isShownProfileOpen() const;
    void observe();
    void stopObserving();
    void presentPopover(QWidget* content, bool isProfileList, const IndexPath& anchor);
    void popoverItemSelected(UIBaseViewController* sender, const QVariant& item);
    void popoverDidDismiss();
    void forgetPopover();
    void deselectRow();
    void openBackupList(const std::shared_ptr<UserAccount>& account);
    // Stores the box's state as the wanted one and lets the profiles' cloud work follow it.
    void switchCloud(bool on);
    // Says what the cloud needs, then opens the folder chooser; a usable folder is stored and
    // the cloud switched on.
    void askForCloudFolder();
    void chooseFolderAndSwitchOn();
    void changeCloudFolder();
    void placeChangeFolderButton();
    // The row's second line: the folder and how the synchronisation stands.
    [[nodiscard]] QString cloudDetailText() const;
    // Stores the shown profile as the last one and leaves the sheet; false (and the sheet stays)
    // when the store failed.
    [[nodiscard]] bool leaveForShownProfile();
    // While the sheet shows a profile other than the open one, the window title names it.
    void showChosenProfileInTitle();

    std::shared_ptr<UserAccount> m_currentAccount;
    QPointer<UIImageTableViewCell> m_profileCell;
    QPointer<UIImageTableViewCell> m_backupCell;
    QPointer<UIImageTableViewCell> m_bluetoothCell;
    QPointer<ItemTableViewCell> m_iCloudCell;
    QPointer<UIThemeButton> m_closeButton;
    // The room under the cloud row, with the button that changes the folder.
    QPointer<QWidget> m_cloudFooter;
    QPointer<UIThemeButton> m_changeFolderButton;
    // While the sheet is up, a folder that goes away (or comes back) shows in the row.
    QPointer<QTimer> m_availabilityTimer;
    bool m_cloudFolderAvailable = false;
    QPointer<PopoverController> m_popover;
    bool m_popoverIsProfileList = false;
    int m_orientation = kOrientationLandscape;
};

} // namespace dorvask
