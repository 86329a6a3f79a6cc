#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class QTimer;

namespace dorvask {

class BackupFileInfo;
class PopoverController;
class UICustomAlertView;
class UILabel;
class UIThemeButton;
class UserAccount;

// The backups in the documents folder, newest first, for the profile the sheet was opened for:
// the add button backs that profile up, a click on a row restores its backup (after the backup's
// PIN when it has one and a confirmation), and a row's context menu or the Delete key deletes
// the file. The list is read again every minute while the screen is shown, so files copied into
// the folder by hand appear; an empty list explains copying backups in and out.
class BackupListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 47;
    static constexpr int kReloadIntervalMs = 60 * 1000;
    // The alerts, by tag.
    static constexpr int kCreateAlertTag = 666;
    static constexpr int kWrongCreatePasswordTag = 555;
    static constexpr int kRestoreAlertTag = 999;
    static constexpr int kWrongRestorePasswordTag = 777;
    static constexpr int kConfirmRestoreTag = 888;
    static constexpr int kDeletePasswordAlertTag = 333;
    static constexpr int kWrongDeletePasswordTag = 222;
    static constexpr int kDeleteAlertTag = 444;
    // The wait windows of a backup and of a restore.
    static constexpr int kCreateBackupWaitType = 7;
    static constexpr int kRestoreBackupWaitType = 8;

    explicit BackupListViewController(std::shared_ptr<UserAccount> account,
                                      QWidget* parent = nullptr);
    ~BackupListViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> account() const;
    [[nodiscard]] QList<std::shared_ptr<BackupFileInfo>> backupFileInfoList() const;
    [[nodiscard]] std::shared_ptr<BackupFileInfo> restoreInfo() const;
    [[nodiscard]] std::shared_ptr<BackupFileInfo> deleteInfo() const;
    // Made when the view loads.
    [[nodiscard]] UIThemeButton* closeButton() const;
    [[nodiscard]] UIThemeButton* addButton() const;
    [[nodiscard]] UIThemeButton* iTunesButton() const;
    // Where backups come from; shown while the list is empty.
    [[nodiscard]] UILabel* emptyHelpLabel() const;
    // Made on first use and kept.
    [[nodiscard]] PopoverController* currentPopoverController() const;
    // Runs while the screen is shown; null otherwise.
    [[nodiscard]] QTimer* timer() const;
    // Tests shorten the reload interval of screens made afterwards; 0 puts the minute back.
    static void setReloadIntervalForTesting(int milliseconds);

    void loadData();
    void createBackup();
    void deleteBackup();
    void restoreBackup(const std::shared_ptr<BackupFileInfo>& backup, const QString& password);
    void restoreButtonClick(const std::shared_ptr<BackupFileInfo>& backup);
    void addButtonClick();
    void closeButtonClick();
    void iTunesButtonClick();
    // The question whether the backup may replace the profile, once the PIN (if any) is right.
    void askRestoreConfirmation(const std::shared_ptr<BackupFileInfo>& backup,
                                const QString& password);
    // The delete request of a row, as its context menu and the Delete key make it.
    void deleteRowAtIndex(int row);

    void showCreateAlert();
    void showRestoreAlert();
    void showDeleteAlert();
    void showDeletePasswordAlert();
    void showIncorrectPasswordAlertWithTag(int tag);
    // The answer to any of the screen's alerts; `typed` is the PIN field's text.
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex, const QString& typed);

    void viewWillAppear() override;
    void hideAllPopover() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::shared_ptr<BackupFileInfo> backupAtRow(int row) const;
    UICustomAlertView* showAlert(int tag, const QString& message, const QString& cancelTitle,
                                 const QStringList& otherTitles, bool withPassword);
    void startTimer();
    void stopTimer();
    void placeButtons();

    std::shared_ptr<UserAccount> m_currentAccount;
    QList<std::shared_ptr<BackupFileInfo>> m_backupFileInfoList;
    std::shared_ptr<BackupFileInfo> m_restoreInfo;
    // From the first restore question until it is answered No or the restore has ended: another
    // click on a row meanwhile would put the same question a second time.
    bool m_restoreAsked = false;
    std::shared_ptr<BackupFileInfo> m_deleteInfo;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_addButton;
    QPointer<UIThemeButton> m_iTunesButton;
    QPointer<PopoverController> m_currentPopoverController;
    QPointer<QTimer> m_timer;
    QPointer<UILabel> m_emptyHelpLabel;
};

} // namespace dorvask
