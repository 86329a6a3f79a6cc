#include "app/ProfileViewController.h"

#include "app/PINSettingsViewController.h"
#include "app/ProfileListViewController.h"
#include "app/SheetLook.h"
#include "foundation/Archivable.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "ui/export/BackupListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/Messager.h"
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

#include <QPointer>
#include <QTimer>

namespace dorvask {

namespace {

const QRectF kProfileCloseButtonFrame(14, 14, 80, 26);
constexpr int kReopenPopoverDelayMs = 100;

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
    if (ZembrikAppDelegate* delegate = appDelegate()) {
        if (delegate->iCloudIndicatorDelegate() == this)
            delegate->setICloudIndicatorDelegate(nullptr);
    }
}

std::shared_ptr<UserAccount> ProfileViewController::currentAccount() const
{
    return m_currentAccount;
}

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

void ProfileViewController::loadView()
{
    UIBaseTableViewController::loadView();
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

    m_iCloudCell = new ItemTableViewCell(UIBaseTableViewCell::CellStyle::Subtitle,
                                         QStringLiteral("iCloudCell"), this);
    m_iCloudCell->textLabel()->setText(Strings::text("UseiCloudLongTitle"));
    m_iCloudCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
    // The box flips itself before it reports, so iCloudChange() reads the new state.
    connect(m_iCloudCell->checkButton(), &UICheckButton::clicked, this,
            &ProfileViewController::iCloudChange);

    if (UIBaseTableView* table = tableView())
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const auto list =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    setCurrentAccount(list ? list->lastAccount() : nullptr);
    if (ZembrikAppDelegate* delegate = appDelegate())
        delegate->setICloudIndicatorDelegate(this);
    reloadSyncIndicator();
}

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

bool ProfileViewController::isShownProfileOpen() const
{
    return m_currentAccount &&
           m_currentAccount->primaryKey() == ProfileListViewController::openProfileKey();
}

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

// The profile list's cloud work tells how the profiles' synchronisation stands.
QString cloudStatusText()
{
    const std::shared_ptr<ProfileListAccess> list = OpenProfile::accountProvider();
    CloudUserAccountSync* cloud = list ? list->syncAccountLogic() : nullptr;
    return cloud != nullptr ? cloud->iCloudStatusText() : QString();
}

} // namespace

void ProfileViewController::reloadSyncIndicator()
{
    if (!m_iCloudCell)
        return;
    UICheckButton* box = m_iCloudCell->checkButton();
    box->setChecked(BaseSettingsHandler::useiCloud());
    if (UILabel* detail = m_iCloudCell->detailTextLabel())
        detail->setText(box->isChecked() ? cloudStatusText() : QString());

    const ZembrikAppDelegate* delegate = appDelegate();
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

void ProfileViewController::iCloudChange()
{
    if (!m_iCloudCell)
        return;
    UICheckButton* box = m_iCloudCell->checkButton();
    if (box->isChecked() && !CloudUserAccountSync::iCloudAvalible()) {
        Messager::showErrorAlertWihMessage(Strings::text("iCloudTuneTitle"));
        box->setChecked(false);
        return;
    }
    BaseSettingsHandler::setUseiCloudFromUserDefaults(box->isChecked());
    // The profiles' cloud work takes the new choice in and redraws this row when it is done.
    if (const std::shared_ptr<ProfileListAccess> list = OpenProfile::accountProvider()) {
        if (CloudUserAccountSync* sync = list->syncAccountLogic())
            sync->startiCloudIfNeed();
    }
}

void ProfileViewController::runBluetootchSync()
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(
            new SyncViewController(nullptr, SyncViewController::defaultContext()), true);
}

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

void ProfileViewController::closeButtonClick()
{
    if (isShownProfileOpen() || !m_currentAccount) {
        stopObserving();
        ModalPresenter::current()->dismissModal(this, true);
        return;
    }
    if (!leaveForShownProfile())
        return;
    if (ZembrikAppDelegate* delegate = appDelegate())
        delegate->reloadAccount();
}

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
    auto* stack = new NavigationController(list);
    stack->setNavigationBarHidden(true);
    connect(list, &UIBaseViewController::itemSelected, this,
            &ProfileViewController::popoverItemSelected);
    presentPopover(stack, true, IndexPath{kSectionProfile, 0});
    list->setPopoverController(m_popover);
}

void ProfileViewController::openProfileButtonClick()
{
    if (m_popover && m_popover->isPopoverVisible())
        return;
    forgetPopover();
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
    forgetPopover();
    m_popover = new PopoverController(content, this);
    m_popoverIsProfileList = isProfileList;
    connect(m_popover, &UIPopover::popoverDidDismiss, this,
            &ProfileViewController::popoverDidDismiss);
    UIBaseTableViewCell* cell = tableView() ? tableView()->cellForRowAtIndexPath(anchor) : nullptr;
    if (cell)
        m_popover->presentPopoverFromRect(cell->rect(), cell, UIPopover::ArrowDirection::Left,
                                          true);
    else
        m_popover->presentPopoverFromRect(rect(), this, UIPopover::ArrowDirection::Left, true);
}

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
    m_popover = nullptr;
    popover->disconnect(this);
    if (popover->isPopoverVisible())
        popover->dismiss(true);
    // Later: the answer that closes it usually comes from a click inside it.
    popover->deleteLater();
}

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
    const int orientation = interfaceOrientation();
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    if (!m_popover || !m_popover->isPopoverVisible())
        return;
    // The popover would point at the row's old place: it comes back at the new one.
    const bool profileList = m_popoverIsProfileList;
    forgetPopover();
    QTimer::singleShot(kReopenPopoverDelayMs, this, [this, profileList] {
        if (profileList)
            profileButtonClick();
        else
            openProfileButtonClick();
    });
}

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

QWidget* ProfileViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    // The room under the cloud row, where its status has space to grow.
    return section == kSectionBackup ? new QWidget : nullptr;
}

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
            m_iCloudCell->checkButton()->setChecked(true);
            iCloudChange();
        }
        return;
    case kSectionBackup:
        deselectRow();
        if (m_currentAccount && !isShownProfileOpen() && m_currentAccount->hasPassword())
            showPasswordMessage();
        else
            openBackupList(m_currentAccount);
        return;
    case kSectionSync:
        deselectRow();
        if (isShownProfileOpen()) {
            runBluetootchSync();
            return;
        }
        if (!m_currentAccount || !leaveForShownProfile())
            return;
        if (ZembrikAppDelegate* delegate = appDelegate())
            delegate->reloadAccountForRunSync();
        return;
    default:
        Q_UNUSED(tableView)
        return;
    }
}

} // namespace dorvask
