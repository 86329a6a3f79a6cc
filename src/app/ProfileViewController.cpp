/*
 * Runs the profile sheet, a table of four rows for the shown profile, the cloud switch, the
 * backups and the sync screen. loadView() builds the rows once; setCurrentAccount() then keeps the
 * profile row up to date and reloadSyncIndicator() the cloud row. The shown profile,
 * m_currentAccount, may differ from the open one: it is stored as the last one by
 * leaveForShownProfile() before the application delegate is told to reload. m_popover holds one
 * popover at a time, with either the profile picker or the settings page in it, and is let go
 * through forgetPopover().
 */
#include "app/ProfileViewController.h"

#include "app/CloudFolderChoice.h"
#include "app/PINSettingsViewController.h"
#include "app/ProfileListViewController.h"
#include "app/SheetLook.h"
#include "foundation/Archivable.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"
#include "ui/export/BackupListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/SyncViewController.h"

#include <QDir>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

const QRectF kProfileCloseButtonFrame(14, 14, 80, 26);
constexpr int kReopenPopoverDelayMs = 100;
// A folder on a disk that was unplugged, or of a sync program that stopped, shows in the row
// this soon.
constexpr int kFolderCheckMs = 2000;
constexpr int kChangeFolderButtonHeight = 26;
constexpr int kChangeFolderButtonTop = 8;
// The folder path keeps at least this width, even when the status beside it leaves less.
constexpr int kFolderMinimumWidth = 120;
constexpr int kDetailGap = 8;

} // namespace

ProfileViewController::ProfileViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setObjectName(QStringLiteral("ProfileViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("CurrentAccountTitle"));
}

ProfileViewController::~ProfileViewController()
{
    stopObserving();
    if (AppDelegate* delegate = appDelegate()) {
        // Another sheet may have taken this place meanwhile, so it is cleared only while it is
        // still this one's.
        if (delegate->iCloudIndicatorDelegate() == this)
            delegate->setICloudIndicatorDelegate(nullptr);
        delegate->setChosenProfileKey({});
    }
}

std::shared_ptr<UserAccount> ProfileViewController::currentAccount() const
{
    return m_currentAccount;
}

// The one place where the shown profile changes, so that the row, the accessible name of its
// detail button, the table and the title stay in step. Null is allowed and leaves the row without
// a name. Called before loadView(), it only keeps the profile, as there is no row yet.
void ProfileViewController::setCurrentAccount(std::shared_ptr<UserAccount> account)
{
    m_currentAccount = std::move(account);
    if (m_profileCell) {
        const QString name = m_currentAccount ? m_currentAccount->name() : QString();
        m_profileCell->setTextString(name);
        // The detail button shows only a picture; this is what it is called.
        m_profileCell->backAccessoryButton()->setAccessibleName(
            Strings::text("ProfileSettingsButtonTitle").arg(name));
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    showChosenProfileInTitle();
}

// Runs when the shown profile changes and when the sheet is shown or hidden. A hidden sheet, no
// profile, or the open profile shown gives an empty key, so no other profile stays named in the
// title.
void ProfileViewController::showChosenProfileInTitle()
{
    AppDelegate* delegate = appDelegate();
    if (!delegate)
        return;
    // The user takes the profile the sheet shows for the one that is open: the title says so.
    const bool chosen = isVisible() && m_currentAccount && !isShownProfileOpen();
    delegate->setChosenProfileKey(chosen ? m_currentAccount->primaryKey() : QString());
}

UIImageTableViewCell* ProfileViewController::profileCell() const
{
    return m_profileCell;
}

ItemTableViewCell* ProfileViewController::iCloudCell() const
{
    return m_iCloudCell;
}

UIImageTableViewCell* ProfileViewController::backupCell() const
{
    return m_backupCell;
}

UIImageTableViewCell* ProfileViewController::bluetoothCell() const
{
    return m_bluetoothCell;
}

UIThemeButton* ProfileViewController::closeButton() const
{
    return m_closeButton;
}

PopoverController* ProfileViewController::popover() const
{
    return m_popover;
}

// The rows have to exist before the last steps, because setCurrentAccount() and
// reloadSyncIndicator() fill them.
void ProfileViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The starting value that resizeEvent() compares with to notice a turn.
    m_orientation = interfaceOrientation();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    observe();

    m_closeButton = UIConfiguration::buttonWithFrame(kProfileCloseButtonFrame,
                                                     Strings::text("CloseButtonTitle"));
    // As wide as the title needs in the shown language.
    m_closeButton->resize(sheetlook::barButtonWidth(m_closeButton), m_closeButton->height());
    m_closeButton->setParent(this);
    connect(m_closeButton, &UIThemeButton::clicked, this, &ProfileViewController::closeButtonClick);
    m_closeButton->show();
    m_closeButton->raise();

    // The rows are made once and handed to the table on every reload.
    m_profileCell = new UIImageTableViewCell(QStringLiteral("profileCell"), this);
    m_profileCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    m_profileCell->setAccessoryButtonShow(true);
    m_profileCell->setShowBackAccessory(true);

    m_backupCell = new UIImageTableViewCell(QStringLiteral("backupCell"), this);
    m_backupCell->setTextString(QStringLiteral("%1 / %2").arg(
        Strings::text("BackupDialogTitle"), Strings::text("RestoreBackupDialogTitle")));
    m_backupCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_backupCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);

    m_bluetoothCell = new UIImageTableViewCell(QStringLiteral("bluetoothCell"), this);
    m_bluetoothCell->setTextString(Strings::text("SyncLabelTitle"));
    m_bluetoothCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    // Tab goes down the rows that open a screen; Space opens the one with the keyboard.
    for (UIBaseTableViewCell* row : {static_cast<UIBaseTableViewCell*>(m_profileCell.data()),
                                     static_cast<UIBaseTableViewCell*>(m_backupCell.data()),
                                     static_cast<UIBaseTableViewCell*>(m_bluetoothCell.data())})
        row->setOpensWithKeyboard(true);

    m_iCloudCell = new ItemTableViewCell(UIBaseTableViewCell::CellStyle::Subtitle,
                                         QStringLiteral("iCloudCell"), this);
    m_iCloudCell->textLabel()->setText(Strings::text("UseiCloudLongTitle"));
    m_iCloudCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
    // The box flips itself before it reports, so iCloudChange() reads the new state.
    connect(m_iCloudCell->checkButton(), &UICheckButton::clicked, this,
            &ProfileViewController::iCloudChange);
    m_iCloudCell->checkButton()->setAccessibleName(Strings::text("UseiCloudLongTitle"));

    // Hidden until the table takes it in as the header of the backup section. The button is its
    // child and so moves along with it.
    m_cloudFooter = new QWidget(this);
    m_cloudFooter->setObjectName(QStringLiteral("cloudFooter"));
    m_cloudFooter->hide();
    m_changeFolderButton = UIConfiguration::buttonWithFrame(
        QRectF(0, kChangeFolderButtonTop, 80, kChangeFolderButtonHeight),
        Strings::text("ChangeCloudFolderButtonTitle"));
    m_changeFolderButton->setParent(m_cloudFooter);
    m_changeFolderButton->resize(sheetlook::barButtonWidth(m_changeFolderButton),
                                 kChangeFolderButtonHeight);
    connect(m_changeFolderButton, &UIThemeButton::clicked, this,
            &ProfileViewController::changeCloudFolder);

    // showEvent() starts the timer and hideEvent() stops it, so a hidden sheet does not keep
    // asking for the folder every two seconds.
    m_availabilityTimer = new QTimer(this);
    m_availabilityTimer->setInterval(kFolderCheckMs);
    // Redraws only when the answer differs from the one last shown. reloadSyncIndicator() stores
    // the new answer, so a folder that goes away causes one redraw and not one at each tick.
    connect(m_availabilityTimer, &QTimer::timeout, this, [this] {
        if (CloudUserAccountSync::iCloudAvalible() != m_cloudFolderAvailable)
            reloadSyncIndicator();
    });

    if (UIBaseTableView* table = tableView())
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const auto list =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    // Without a profile list there is no profile to show, and the row stays without a name.
    setCurrentAccount(list ? list->lastAccount() : nullptr);
    if (AppDelegate* delegate = appDelegate())
        delegate->setICloudIndicatorDelegate(this);
    reloadSyncIndicator();
}

// stopObserving() is the counterpart: leaveForShownProfile() calls it ahead of its own write, and
// the destructor at the end. Without a profile list both do nothing.
void ProfileViewController::observe()
{
    if (UserAccountSyncLogic* logic = ProfileListViewController::profileLogic())
        logic->addTarget(this, [this] { updateData(); });
}

void ProfileViewController::stopObserving()
{
    if (UserAccountSyncLogic* logic = ProfileListViewController::profileLogic())
        logic->removeTarget(this);
}

// With no profile open the key compared with is empty, so a shown profile that has a key counts as
// not open.
bool ProfileViewController::isShownProfileOpen() const
{
    return m_currentAccount &&
           m_currentAccount->primaryKey() == ProfileListViewController::openProfileKey();
}

// Looks the shown profile up again by its key, because after a change the list may hold a new
// object for it. A profile that is no longer in the list stays shown as it was.
void ProfileViewController::updateData()
{
    UserAccountSyncLogic* logic = ProfileListViewController::profileLogic();
    if (!m_currentAccount || logic == nullptr)
        return;
    for (const std::shared_ptr<UserAccount>& account : logic->arrayObject()) {
        if (account->primaryKey() == m_currentAccount->primaryKey()) {
            setCurrentAccount(account);
            return;
        }
    }
}

namespace {

// Null without a profile list as well as when the list has no cloud work, so the callers check
// before they use it.
CloudUserAccountSync* profileCloud()
{
    const std::shared_ptr<ProfileListAccess> list = OpenProfile::accountProvider();
    return list ? list->syncAccountLogic() : nullptr;
}

// The profile list's cloud work tells how the profiles' synchronisation stands.
QString cloudStatusText()
{
    CloudUserAccountSync* cloud = profileCloud();
    return cloud != nullptr ? cloud->iCloudStatusText() : QString();
}

} // namespace

// Joins the folder and the status with a separator, or gives just the one that is not empty.
// Widths are measured in the detail label's own font, and a label that has no width yet counts as
// 400 wide.
QString ProfileViewController::cloudDetailText() const
{
    // Reads the stored answer instead of asking anew, so reloadSyncIndicator() has to store it
    // before it calls here.
    const QString status =
        m_cloudFolderAvailable ? cloudStatusText() : Strings::text("CloudFolderNotAvailableText");
    const QString folder = CloudFolderChoice::storedFolder();
    if (folder.isEmpty())
        return status;
    const QString separator = QStringLiteral(" · ");
    const UILabel* detail = m_iCloudCell ? m_iCloudCell->detailTextLabel() : nullptr;
    const QFontMetrics metrics(detail != nullptr ? detail->font() : font());
    // A long path gives way in its middle, its start and its last folder telling it apart; the
    // status always shows whole.
    int width = detail != nullptr && detail->width() > 0 ? detail->width() : 400;
    if (detail != nullptr) {
        // The label reaches under the spinner and the box at the row's end; the text stops
        // before them, leaving the spinner its room even while it is hidden.
        const int left = detail->mapTo(m_iCloudCell, QPoint(0, 0)).x();
        const int controls =
            m_iCloudCell->activityIndicator()->mapTo(m_iCloudCell, QPoint(0, 0)).x();
        // Skipped while the row is not laid out with its controls to the right of the text; the
        // label's width then counts as it is.
        if (controls > left)
            width = std::min(width, controls - left - kDetailGap);
    }
    // With a label 400 wide that starts at 20 and a spinner at 330, the width is 330 - 20 - 8 =
    // 302. A separator and status of 100 leave 202 for the folder; at 220 only 82 would be left,
    // so the minimum of 120 applies.
    const int room =
        std::max(kFolderMinimumWidth,
                 width - (status.isEmpty() ? 0 : metrics.horizontalAdvance(separator + status)));
    const QString shown =
        metrics.elidedText(QDir::toNativeSeparators(folder), Qt::ElideMiddle, room);
    return status.isEmpty() ? shown : shown + separator + status;
}

// Draws the cloud row from the stored setting and the present state of the folder, so it can be
// called as often as wished. The box is set first, because the detail text, the tool tip and the
// folder button all go by it.
void ProfileViewController::reloadSyncIndicator()
{
    if (!m_iCloudCell)
        return;
    UICheckButton* box = m_iCloudCell->checkButton();
    box->setChecked(BaseSettingsHandler::useiCloud());
    m_cloudFolderAvailable = CloudUserAccountSync::iCloudAvalible();
    if (UILabel* detail = m_iCloudCell->detailTextLabel()) {
        detail->setText(box->isChecked() ? cloudDetailText() : QString());
        // The detail text may have lost the middle of the path; the tool tip shows it whole.
        detail->setToolTip(box->isChecked()
                               ? QDir::toNativeSeparators(CloudFolderChoice::storedFolder())
                               : QString());
    }
    if (m_changeFolderButton) {
        m_changeFolderButton->setVisible(box->isChecked());
        placeChangeFolderButton();
    }

    const AppDelegate* delegate = appDelegate();
    // The delegate keeps a count, so the spinner turns as long as it is at least one. Both
    // branches below also look at the spinner's present state, so a repeated call leaves a turning
    // spinner alone. Without a delegate nothing counts as running.
    const bool running = delegate && delegate->indicatorShowSyncRun() >= 1;
    UIActivityIndicatorView* spinner = m_iCloudCell->activityIndicator();
    if (running && !spinner->isAnimating()) {
        spinner->show();
        spinner->startAnimating();
    } else if (!running && spinner->isAnimating()) {
        spinner->stopAnimating();
        spinner->hide();
    }
}

// Reached from a click on the box and from a tap on the row, which checks the box itself
// beforehand. Either way the box already shows the wished state, and here it is stored or taken
// back.
void ProfileViewController::iCloudChange()
{
    if (!m_iCloudCell)
        return;
    UICheckButton* box = m_iCloudCell->checkButton();
    if (box->isChecked() && !CloudUserAccountSync::iCloudAvalible()) {
        // Nothing is switched on until there is a folder to sync through.
        box->setChecked(false);
        askForCloudFolder();
        return;
    }
    switchCloud(box->isChecked());
}

// The choice has to be stored first, since startiCloudIfNeed() is not told it and goes by the
// setting. It is called for switching off as well.
void ProfileViewController::switchCloud(bool on)
{
    BaseSettingsHandler::setUseiCloudFromUserDefaults(on);
    // The profiles' cloud work takes the new choice in and redraws this row when it is done.
    if (CloudUserAccountSync* sync = profileCloud())
        sync->startiCloudIfNeed();
}

void ProfileViewController::askForCloudFolder()
{
    // A folder chosen before that has gone away is named, so the user knows which to bring
    // back or replace.
    const QString stored = CloudFolderChoice::storedFolder();
    // With no folder stored there is nothing to explain, and the alert has just its title.
    const QString reason = stored.isEmpty() ? QString() : CloudFolderChoice::problemWith(stored);
    auto* alert = new UICustomAlertView(Strings::text("iCloudTuneTitle"), reason,
                                        Strings::text("CancelButtonTitle"),
                                        {Strings::text("ChooseCloudFolderButtonTitle")});
    alert->setTag(kCloudFolderAlertTag);
    alert->setDeleteWhenAnswered(true);
    // Index 0 is Cancel, so the single button of the list is 1. After Cancel the box stays off, as
    // iCloudChange() has already taken the check away. With `this` as the context, an answer that
    // comes after the sheet is gone is dropped.
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this, [this](int buttonIndex) {
        if (buttonIndex == 1)
            chooseFolderAndSwitchOn();
    });
    alert->showAlert();
}

// When no folder is chosen, or the chosen one cannot be stored, the box stays off and the setting
// is left as it was.
void ProfileViewController::chooseFolderAndSwitchOn()
{
    const QString folder = CloudFolderChoice::chooseUsableFolder(window());
    if (folder.isEmpty() || !CloudFolderChoice::store(folder) || !m_iCloudCell)
        return;
    // iCloudChange() took the check away before it asked, so it is put back here. Checking the box
    // does not store the choice, which is why switchCloud() follows.
    m_iCloudCell->checkButton()->setChecked(true);
    switchCloud(true);
    reloadSyncIndicator();
}

// The order of the steps matters: the old folder is switched off while it is still the stored one,
// then the new one is stored, the open profile's transport is pointed away from the old one, and
// the cloud is switched on again.
void ProfileViewController::changeCloudFolder()
{
    const QString folder = CloudFolderChoice::chooseUsableFolder(window());
    if (folder.isEmpty())
        return;
    // The same folder chosen again needs no work while it can be reached. If it cannot, the whole
    // change runs, just as for a new folder.
    if (folder == CloudFolderChoice::storedFolder() && CloudUserAccountSync::iCloudAvalible())
        return;
    CloudUserAccountSync* sync = profileCloud();
    // The profiles join the new folder as they joined the first: switched off in the old one
    // (which keeps what it holds), then switched on again, which backs every profile up before
    // matching it with what the new folder holds. So nothing here is lost, and nothing of the
    // old folder is deleted.
    if (BaseSettingsHandler::useiCloud()) {
        // For cloud work of another type, or for none, the setting is cleared here and
        // stopiCloud() is called where there is something to stop.
        if (auto* logic = dynamic_cast<CloudUserAccountSyncLogic*>(sync)) {
            logic->iCloudOff();
        } else {
            BaseSettingsHandler::setUseiCloud(false);
            if (sync != nullptr)
                sync->stopiCloud();
        }
    }
    if (!CloudFolderChoice::store(folder))
        return;
    // The open profile's change files follow the folder too; their transport asks anew.
    if (const auto provider =
            std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider())) {
        // Each of these steps can come out null: no database is open, it has no such logic, or its
        // cloud transport is of another type. Then there is no folder address to reset.
        if (auto* journal = provider->logicFor<SyncLogic, Sync>()) {
            if (auto* cloud = dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()))
                cloud->setUbiquityContainerUrl(QString());
        }
    }
    switchCloud(true);
    reloadSyncIndicator();
}

// The label and the footer lie in different branches of the widget tree, so both are measured in
// the footer's parent. A label at 60 and a footer at 10 put the button at 50 inside the footer. If
// that parent does not hold the label, the row's own x is used, and a negative result becomes 0.
void ProfileViewController::placeChangeFolderButton()
{
    if (!m_changeFolderButton || !m_iCloudCell)
        return;
    // Under the row's own text, once the table has put the room under the row in place.
    const QWidget* common = m_cloudFooter->parentWidget();
    const QWidget* text = m_iCloudCell->textLabel();
    const int x = common != nullptr && text != nullptr && common->isAncestorOf(text)
                      ? text->mapTo(common, QPoint(0, 0)).x() - m_cloudFooter->x()
                      : m_iCloudCell->x();
    m_changeFolderButton->move(std::max(0, x), kChangeFolderButtonTop);
}

QAbstractButton* ProfileViewController::changeCloudFolderButton() const
{
    return m_changeFolderButton;
}

void ProfileViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // A show event that comes before the view has loaded finds no row to draw and no timer to
    // start.
    if (!isViewLoaded())
        return;
    // The setting, the folder or a running sync may have changed while the sheet was hidden and
    // the timer stood still.
    reloadSyncIndicator();
    if (m_availabilityTimer)
        m_availabilityTimer->start();
    showChosenProfileInTitle();
}

void ProfileViewController::hideEvent(QHideEvent* event)
{
    UIBaseTableViewController::hideEvent(event);
    if (m_availabilityTimer)
        m_availabilityTimer->stop();
    // Qt sends this event after hide() has hidden the widget, so isVisible() is false by now and
    // the key is emptied.
    showChosenProfileInTitle();
}

// The sync row comes here only while the shown profile is the open one; for another profile it
// goes through leaveForShownProfile() and a reload.
void ProfileViewController::runBluetootchSync()
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(
            new SyncViewController(nullptr, SyncViewController::defaultContext()), true);
}

// The observation is off during the store, so that the sheet's own write does not come back as
// updateData() half-way. If the store fails the sheet stays, and so it observes again. True tells
// the caller that the profile is stored and the sheet dismissed, and that the reload may start.
bool ProfileViewController::leaveForShownProfile()
{
    stopObserving();
    if (!ProfileListViewController::storeAsLastAccount(m_currentAccount)) {
        observe();
        return false;
    }
    ModalPresenter::current()->dismissModal(this, false);
    return true;
}

// With the open profile shown, or none, there is nothing to store and the sheet just goes.
// Otherwise the reload follows only after a successful store; a failed one leaves the sheet up
// with its choice.
void ProfileViewController::closeButtonClick()
{
    if (isShownProfileOpen() || !m_currentAccount) {
        stopObserving();
        ModalPresenter::current()->dismissModal(this, true);
        return;
    }
    if (!leaveForShownProfile())
        return;
    if (AppDelegate* delegate = appDelegate())
        delegate->reloadAccount();
}

// Forms a loop with showPasswordMessage(): a wrong PIN brings this alert, and its button brings
// the prompt again. The right PIN or Cancel in the prompt ends it.
UICustomAlertView* ProfileViewController::showErrorPasswordMessage()
{
    ShellHooks::current()->hideWaitWindow();
    auto* alert = new UICustomAlertView(QString(), Strings::text("ErrorLoginMessage"), QString(),
                                        {Strings::text("OkButtonTitle")});
    alert->setTag(kErrorPasswordAlertTag);
    alert->setDeleteWhenAnswered(true);
    // Whatever the button, the PIN is asked again.
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            [this] { showPasswordMessage(); });
    alert->showAlert();
    return alert;
}

UICustomAlertView* ProfileViewController::showPasswordMessage()
{
    // The profile asked about, even should the sheet show another by the time of the answer.
    const std::shared_ptr<UserAccount> account = m_currentAccount;
    return PINSettingsViewController::showPinPrompt(
        QString(), Strings::text("ChangesAlertMessage"), kPasswordAlertTag, this,
        [this, account](int buttonIndex, const QString& typed) {
            // Cancel ends here without a message, and so does a prompt that was raised while no
            // profile was shown.
            if (buttonIndex != PINSettingsViewController::kOkButtonIndex || !account)
                return;
            if (account->accountPasswordEqual(typed))
                openBackupList(account);
            else
                showErrorPasswordMessage();
        });
}

void ProfileViewController::openBackupList(const std::shared_ptr<UserAccount>& account)
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new BackupListViewController(account), true);
}

void ProfileViewController::profileButtonClick()
{
    auto* list = new ProfileListViewController(m_currentAccount);
    // The picker gets a stack of its own, so the settings pages it pushes stay inside the popover.
    auto* stack = new NavigationController(list);
    stack->setNavigationBarHidden(true);
    connect(list, &UIBaseViewController::itemSelected, this,
            &ProfileViewController::popoverItemSelected);
    presentPopover(stack, true, IndexPath{kSectionProfile, 0});
    // Possible only now, because presentPopover() makes the popover. The picker's close button
    // reports through it.
    list->setPopoverController(m_popover);
}

void ProfileViewController::openProfileButtonClick()
{
    // A click while a popover is up leaves that one in place; one that is no longer visible is
    // forgotten before the next is made.
    if (m_popover && m_popover->isPopoverVisible())
        return;
    forgetPopover();
    // `true` is passed as `isLast`, so the profile the sheet shows cannot be deleted from here,
    // whether or not it is the open one.
    auto* settings = new PINSettingsViewController(m_currentAccount, true);
    auto* stack = new NavigationController(settings);
    stack->setNavigationBarHidden(true);
    connect(settings, &UIBaseViewController::itemSelected, this,
            &ProfileViewController::popoverItemSelected);
    presentPopover(stack, false, IndexPath{kSectionProfile, 0});
    settings->setPopoverController(m_popover);
}

void ProfileViewController::accessoryButtonClick(QAbstractButton* button)
{
    Q_UNUSED(button)
    openProfileButtonClick();
}

void ProfileViewController::presentPopover(QWidget* content, bool isProfileList,
                                           const IndexPath& anchor)
{
    // Lets go of an earlier popover first, since m_popover has room for one.
    forgetPopover();
    m_popover = new PopoverController(content, this);
    // Kept for resizeEvent(), which has to bring back the same kind of popover.
    m_popoverIsProfileList = isProfileList;
    connect(m_popover, &UIPopover::popoverDidDismiss, this,
            &ProfileViewController::popoverDidDismiss);
    // The popover points at the row; when the table has no cell there, it points at the whole
    // sheet instead.
    UIBaseTableViewCell* cell = tableView() ? tableView()->cellForRowAtIndexPath(anchor) : nullptr;
    if (cell)
        m_popover->presentPopoverFromRect(cell->rect(), cell, UIPopover::ArrowDirection::Left,
                                          true);
    else
        m_popover->presentPopoverFromRect(rect(), this, UIPopover::ArrowDirection::Left, true);
}

// Both popovers report here, and the type of the sender tells them apart. The picker brings the
// chosen profile, while the settings page brings an empty value and merely closes its popover;
// what it changed in the profile list arrives through updateData().
void ProfileViewController::popoverItemSelected(UIBaseViewController* sender, const QVariant& item)
{
    if (qobject_cast<ProfileListViewController*>(sender)) {
        // Only what the sheet shows: the open profile changes when the sheet is left.
        if (std::shared_ptr<UserAccount> account = archivable::fromVariant<UserAccount>(item))
            setCurrentAccount(std::move(account));
        forgetPopover();
        deselectRow();
        if (UIBaseTableView* table = tableView())
            table->reloadData();
        return;
    }
    forgetPopover();
}

// Runs when the popover is closed without a choice: by a click outside, or by the picker's close
// button, which emits the signal itself. In the second case the popover can still be up, and
// forgetPopover() dismisses it.
void ProfileViewController::popoverDidDismiss()
{
    deselectRow();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    forgetPopover();
}

void ProfileViewController::forgetPopover()
{
    if (!m_popover)
        return;
    PopoverController* popover = m_popover;
    // The member is cleared and the signals to the sheet are cut before dismiss(), so the closing
    // cannot come back through popoverDidDismiss() and run this a second time.
    m_popover = nullptr;
    popover->disconnect(this);
    if (popover->isPopoverVisible())
        popover->dismiss(true);
    // Later: the answer that closes it usually comes from a click inside it.
    popover->deleteLater();
}

// Changes nothing when no row is selected or the selected row has no cell at present.
void ProfileViewController::deselectRow()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
            cell->setSelected(false, true);
    }
}

void ProfileViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseTableViewController::resizeEvent(event);
    if (!isViewLoaded())
        return;
    // Done on each resize, not just on a turn, because the row's text that the button lines up
    // with may have moved.
    placeChangeFolderButton();
    const int orientation = interfaceOrientation();
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // A popover that is already closed is not brought back.
    if (!m_popover || !m_popover->isPopoverVisible())
        return;
    // The popover would point at the row's old place: it comes back at the new one.
    const bool profileList = m_popoverIsProfileList;
    forgetPopover();
    // The kind is captured by value, as another popover may have been opened by the time the timer
    // fires. The content is built anew from the profile shown then. With `this` as the context the
    // call is dropped if the sheet has gone.
    QTimer::singleShot(kReopenPopoverDelayMs, this, [this, profileList] {
        if (profileList)
            profileButtonClick();
        else
            openProfileButtonClick();
    });
}

// Each of the four sections has a single row, so the section alone tells which row is meant and
// the row number is not looked at.
int ProfileViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 4;
}

int ProfileViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 1;
}

UIBaseTableViewCell* ProfileViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    UIBaseTableViewCell* cell = nullptr;
    switch (indexPath.section) {
    case kSectionProfile:
        cell = m_profileCell;
        break;
    case kSectionICloud:
        cell = m_iCloudCell;
        break;
    case kSectionBackup:
        cell = m_backupCell;
        break;
    case kSectionSync:
        cell = m_bluetoothCell;
        break;
    // A section without a row of its own leaves the cell null, and the check below then passes
    // over the customising.
    default:
        break;
    }
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ProfileViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

// A header stands above its section, so the header of the backup section is the room right below
// the cloud row.
QWidget* ProfileViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    // The room under the cloud row, where its status has space to grow.
    return section == kSectionBackup ? m_cloudFooter.data() : nullptr;
}

// Has to name the same section as viewForHeaderInSection(): with a height of 0 the folder button
// would have no room to show.
double ProfileViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kSectionBackup ? kICloudFooterHeight : 0;
}

void ProfileViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    switch (indexPath.section) {
    case kSectionProfile:
        profileButtonClick();
        return;
    case kSectionICloud:
        deselectRow();
        // The row only switches the cloud on; switching off is the box's alone.
        if (m_iCloudCell && !m_iCloudCell->checkButton()->isChecked()) {
            // Does what a click on the box does by itself, because iCloudChange() reads the new
            // state from the box. Without a reachable folder it takes the check away again and
            // asks for one.
            m_iCloudCell->checkButton()->setChecked(true);
            iCloudChange();
        }
        return;
    case kSectionBackup:
        deselectRow();
        // The PIN is asked only for a protected profile that is not the open one. The open profile
        // and one without a PIN go straight to the backup list.
        if (m_currentAccount && !isShownProfileOpen() && m_currentAccount->hasPassword())
            showPasswordMessage();
        else
            openBackupList(m_currentAccount);
        return;
    case kSectionSync:
        deselectRow();
        // The sync screen can be pushed at once for the open profile. Another profile is first
        // stored as the last one and the sheet is left; then the delegate reloads and goes on to
        // the sync. If the store fails, the sheet stays and no sync starts.
        if (isShownProfileOpen()) {
            runBluetootchSync();
            return;
        }
        if (!m_currentAccount || !leaveForShownProfile())
            return;
        if (AppDelegate* delegate = appDelegate())
            delegate->reloadAccountForRunSync();
        return;
    default:
        Q_UNUSED(tableView)
        return;
    }
}

} // namespace dorvask
