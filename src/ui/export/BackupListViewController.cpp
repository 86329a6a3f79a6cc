/*
 * Shows the backups found on disk in a form sheet and lets the user make, restore or delete one.
 * While the sheet is visible a timer reads the list again, so the rows can change under an open
 * question; the backup being restored or deleted is therefore held in m_restoreInfo or
 * m_deleteInfo, not as a row number. Answers to the questions meet in
 * alertViewClickedButtonAtIndex(), which picks the next step by the alert's tag. Making and
 * restoring go through a wait window, a short delay and then a Backuper job whose callback may
 * find the screen gone. m_restoreAsked admits one restore round at a time.
 */
#include "ui/export/BackupListViewController.h"

#include "foundation/JobProgress.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/WaitProgressFeed.h"
#include "model/UserAccount.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dorvask {

namespace {

const QRectF kCloseButtonFrame(14, 14, 80, 26);
// Only the top and the height of this frame last: loadView() measures the width from the title,
// and placeButtons() works out the left edge from the sheet's width.
const QRectF kAddButtonFrame(446, 14, 80, 26);
constexpr double kAddButtonTextPadding = 24;
// The add button keeps this far from the sheet's right edge, as the close button from its left.
constexpr double kAddButtonRightMargin = 14;
// Only the size matters once placeButtons() has run, since both coordinates are worked out again
// there.
const QRectF kITunesButtonFrame(60, 575, 420, 26);
constexpr QSize kHelpSize(320, 200);
// The explanation an empty list shows, at most this wide and this far from the sheet's sides.
constexpr int kEmptyHelpWidth = 420;
constexpr int kEmptyHelpMargin = 40;
// Below the table, room for the help button.
constexpr double kTableHeightReduction = 40;
const QString kCellIdentifier = QStringLiteral("BackupFileInfoTableViewCell");
// Backup and restore start once the wait window had a turn of the event loop to show.
constexpr int kStartDelayMs = 10;

// Zero or less means that kReloadIntervalMs applies. startTimer() reads the value, so a change
// reaches the next timer started and not one already running.
std::atomic<int> g_reloadIntervalForTesting{0};

} // namespace

// The account may be null. The add button then asks for no password and goes straight to
// createBackup().
BackupListViewController::BackupListViewController(std::shared_ptr<UserAccount> account,
                                                   QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_currentAccount(std::move(account))
{
    setObjectName(QStringLiteral("BackupListViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(QStringLiteral("%1 / %2").arg(Strings::text("BackupDialogTitle"),
                                               Strings::text("RestoreBackupDialogTitle")));
}

// The observer added in loadView() captures this, so it has to be gone before the object is.
BackupListViewController::~BackupListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<UserAccount> BackupListViewController::account() const
{
    return m_currentAccount;
}

QList<std::shared_ptr<BackupFileInfo>> BackupListViewController::backupFileInfoList() const
{
    return m_backupFileInfoList;
}

std::shared_ptr<BackupFileInfo> BackupListViewController::restoreInfo() const
{
    return m_restoreInfo;
}

std::shared_ptr<BackupFileInfo> BackupListViewController::deleteInfo() const
{
    return m_deleteInfo;
}

UIThemeButton* BackupListViewController::closeButton() const
{
    return m_closeButton;
}

UIThemeButton* BackupListViewController::addButton() const
{
    return m_addButton;
}

UIThemeButton* BackupListViewController::iTunesButton() const
{
    return m_iTunesButton;
}

UILabel* BackupListViewController::emptyHelpLabel() const
{
    return m_emptyHelpLabel;
}

PopoverController* BackupListViewController::currentPopoverController() const
{
    return m_currentPopoverController;
}

QTimer* BackupListViewController::timer() const
{
    return m_timer;
}

void BackupListViewController::setReloadIntervalForTesting(int milliseconds)
{
    g_reloadIntervalForTesting = milliseconds;
}

// The base class runs first, and placeButtons() comes last because it needs the table and the
// buttons in place. A resize that arrives before the table and the help button exist is ignored
// there.
void BackupListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    m_closeButton =
        UIConfiguration::buttonWithFrame(kCloseButtonFrame, Strings::text("CloseButtonTitle"));
    m_closeButton->setParent(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &UIThemeButton::clicked, this,
            &BackupListViewController::closeButtonClick);
    m_closeButton->show();

    // A white plus on the light sheet was all but invisible: the button says what it makes, as
    // wide as its text needs.
    const QString addTitle = Strings::text("NewBackupButtonTitle");
    QRectF addFrame = kAddButtonFrame;
    // The text width is rounded up and padded, but never goes below the close button's width. A
    // title of 100.2 gives 101 + 24 = 125, while one of 40 gives 64 and so becomes 80.
    addFrame.setWidth(std::max(
        kCloseButtonFrame.width(),
        std::ceil(
            QFontMetricsF(UIConfiguration::boldSystemFontOfSize(15)).horizontalAdvance(addTitle)) +
            kAddButtonTextPadding));
    m_addButton = UIConfiguration::buttonWithFrame(addFrame, addTitle);
    m_addButton->setParent(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    connect(m_addButton, &UIThemeButton::clicked, this, &BackupListViewController::addButtonClick);
    m_addButton->show();

    m_iTunesButton =
        UIConfiguration::buttonWithFrame(kITunesButtonFrame, Strings::text("iTunesButtonTitle"));
    m_iTunesButton->setParent(this);
    m_iTunesButton->setObjectName(QStringLiteral("iTunesButton"));
    m_iTunesButton->setToolTip(Strings::text("iTunesImportHelpText"));
    connect(m_iTunesButton, &UIThemeButton::clicked, this,
            &BackupListViewController::iTunesButtonClick);
    m_iTunesButton->show();

    // An empty list says at once where backups come from: a help that opened by itself as a
    // popup took the user's next click, wherever it went, just to close.
    m_emptyHelpLabel = new UILabel(this);
    m_emptyHelpLabel->setObjectName(QStringLiteral("emptyHelpLabel"));
    m_emptyHelpLabel->setBackgroundColor(Qt::transparent);
    m_emptyHelpLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_emptyHelpLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyHelpLabel->setFont(UIConfiguration::systemFontOfSize(15));
    m_emptyHelpLabel->setWordWrap(true);
    m_emptyHelpLabel->setText(Strings::text("iTunesImportHelpText"));
    // This is only the starting state: loadData() sets the visibility again whenever it reads the
    // list.
    m_emptyHelpLabel->setVisible(m_backupFileInfoList.isEmpty());

    (void)NotificationCenter::defaultCenter().addObserver(
        QString(notifications::kHideBackupList), this,
        [this](const Notification&) { closeButtonClick(); });
    placeButtons();
}

void BackupListViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseTableViewController::resizeEvent(event);
    placeButtons();
}

// Lays out everything that depends on the sheet's size, starting from the table's standard frame
// shortened by the strip below it. It runs at the end of loadView() and on each resize, and works
// from constants and current sizes rather than earlier positions, so repeated calls do not add up.
void BackupListViewController::placeButtons()
{
    UIBaseTableView* table = tableView();
    if (!table || !m_iTunesButton)
        return;
    QRectF frame = standartTableViewFrame();
    frame.setHeight(std::max(0.0, frame.height() - kTableHeightReduction));
    table->setFrame(frame);
    // The help button sits under the table, whatever height the sheet has.
    QRectF help = kITunesButtonFrame;
    // Centres the button in the strip under the table: with a height of 26 in a strip of 40 it
    // starts 7 below the table's bottom edge.
    help.moveTop(frame.bottom() + (kTableHeightReduction - help.height()) / 2);
    // On a sheet 540 wide this gives (540 - 420) / 2 = 60. A sheet narrower than the button pins
    // it to the left edge instead of a negative position.
    help.moveLeft(std::max(0.0, (width() - help.width()) / 2));
    m_iTunesButton->setGeometry(help.toRect());
    if (m_emptyHelpLabel) {
        // A sheet 540 wide leaves 460 between the margins, so the limit of 420 applies; one 400
        // wide gives 320. The outer max keeps a very narrow sheet from producing a negative width.
        const int helpWidth =
            std::max(0, std::min(width() - 2 * kEmptyHelpMargin, kEmptyHelpWidth));
        // The height follows from the width because the text wraps, so the width must be settled
        // first. The label begins a third of the way down the table.
        m_emptyHelpLabel->setGeometry(std::max(0, (width() - helpWidth) / 2),
                                      int(std::round(frame.top() + frame.height() / 3)), helpWidth,
                                      m_emptyHelpLabel->heightForWidth(helpWidth));
        // The label lies within the table's area and would be hidden if the table were stacked
        // above it.
        m_emptyHelpLabel->raise();
    }
    if (m_addButton)
        m_addButton->move(std::max(0, width() - m_addButton->width() - int(kAddButtonRightMargin)),
                          int(kAddButtonFrame.top()));
}

// Replaces the whole list, so row numbers taken before a call may mean another backup after it.
// m_restoreInfo and m_deleteInfo share ownership of their backups and stay valid even if those
// leave the list. The table and the label are optional here because the view may not be loaded
// yet.
void BackupListViewController::loadData()
{
    m_backupFileInfoList = Backuper::getBackupFileInfoList();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    if (m_emptyHelpLabel)
        m_emptyHelpLabel->setVisible(m_backupFileInfoList.isEmpty());
}

// The list is read at once, as the timer's first tick comes only after a full interval.
void BackupListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    loadData();
    startTimer();
}

// hideEvent() drops the timer, so showing the sheet again has to bring it back. When
// viewWillAppear() has already started one, this call changes nothing.
void BackupListViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    startTimer();
}

void BackupListViewController::hideEvent(QHideEvent* event)
{
    stopTimer();
    UIBaseTableViewController::hideEvent(event);
}

void BackupListViewController::startTimer()
{
    // Both viewWillAppear() and showEvent() come here; without this check a second timer would run
    // beside the first and double the reloads.
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    const int forTesting = g_reloadIntervalForTesting;
    m_timer->setInterval(forTesting > 0 ? forTesting : kReloadIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &BackupListViewController::loadData);
    m_timer->start();
}

void BackupListViewController::stopTimer()
{
    // Deferred deletion allows a stop from within the timer's own timeout. Clearing the pointer
    // lets the next startTimer() create a new timer.
    if (m_timer)
        m_timer->deleteLater();
    m_timer = nullptr;
}

// The popover is dismissed but kept, so iTunesButtonClick() can present the same one again.
void BackupListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (m_currentPopoverController && m_currentPopoverController->isPopoverVisible())
        m_currentPopoverController->dismiss(false);
}

void BackupListViewController::iTunesButtonClick()
{
    // Backups travel to and from other computers through the documents folder, so the button
    // opens it where the user can copy files with the desktop's own file manager.
    const QString folder = Backuper::backupPath();
    // The tests run in order and stop at the first failure: an empty path never reaches mkpath(),
    // and the folder exists before the desktop is asked to open it. mkpath() also succeeds for a
    // folder that is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder) ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        // No file manager answered: the help at least says where the files are.
        if (!m_currentPopoverController)
            m_currentPopoverController =
                PopoverController::textPopover(QStringLiteral("backupHelp"), kHelpSize,
                                               Strings::text("iTunesImportHelpText"), this);
        const QRect anchor = m_iTunesButton ? m_iTunesButton->geometry() : QRect();
        m_currentPopoverController->presentPopoverFromRect(anchor, this);
    }
}

// Also runs on the kHideBackupList notification. Outside a navigation stack it does nothing.
void BackupListViewController::closeButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

// ---- making a backup ------------------------------------------------------------------------

void BackupListViewController::addButtonClick()
{
    // An account with a password has to confirm it first. The alert's answer then takes the same
    // two steps as below, the wait window and the delayed start.
    if (m_currentAccount && m_currentAccount->hasPassword()) {
        showCreateAlert();
        return;
    }
    ShellHooks::current()->showWaitWindowWithType(kCreateBackupWaitType);
    QTimer::singleShot(kStartDelayMs, this, &BackupListViewController::createBackup);
}

void BackupListViewController::createBackup()
{
    // Written beside the window, which shows how far it is and offers Cancel.
    auto progress = std::make_shared<JobProgress>();
    // The callback holds the feed, which keeps it alive after this method returns and until the
    // job reports back.
    auto feed = std::make_shared<WaitProgressFeed>(progress);
    Backuper::createBackupWithMessagesBeside(m_currentAccount, progress,
                                             [self = QPointer(this), feed](bool) mutable {
                                                 feed.reset();
                                                 // The outcome is not looked at: the list is read
                                                 // from disk after a success and a failure alike. The
                                                 // guard covers a screen closed while the job ran.
                                                 if (self)
                                                     self->loadData();
                                             });
}

// ---- restoring ------------------------------------------------------------------------------

void BackupListViewController::restoreButtonClick(const std::shared_ptr<BackupFileInfo>& backup)
{
    // The caller must have put the same backup into m_restoreInfo, because the password alert and
    // the handling of its answer read that field and not this parameter.
    if (!backup || m_restoreAsked)
        return;
    // Set before the first question and cleared where the round ends: on a declined question, on a
    // password that fails in askRestoreConfirmation(), or when the restore reports back. A new way
    // out of the round must clear it too, or later row taps are ignored.
    m_restoreAsked = true;
    if (backup->hasPassword()) {
        showRestoreAlert();
        return;
    }
    askRestoreConfirmation(backup, QString());
}

void BackupListViewController::askRestoreConfirmation(const std::shared_ptr<BackupFileInfo>& backup,
                                                      const QString& password)
{
    // Asked with a wrong PIN the question never comes, and with it no answer that would end
    // the round.
    if (!backup->correctInputPassword(password))
        m_restoreAsked = false;
    // The answer joins the common handler under the tag it is given. No typed text goes along; the
    // kConfirmRestoreTag case takes the password from the backup's inputPassword instead.
    Backuper::checkPasswordBackupAndSetInputPassword(
        backup, password, [self = QPointer(this)](int tag, int buttonIndex) {
            if (self)
                self->alertViewClickedButtonAtIndex(tag, buttonIndex, QString());
        });
}

void BackupListViewController::restoreBackup(const std::shared_ptr<BackupFileInfo>& backup,
                                             const QString& password)
{
    // A backup whose database had to be repaired is put to the user first; the answer may come
    // after this screen is gone.
    QPointer<BackupListViewController> self(this);
    // The unpacking runs beside the window, which shows how far it is and offers Cancel.
    auto progress = std::make_shared<JobProgress>();
    auto feed = std::make_shared<WaitProgressFeed>(progress);
    Backuper::restoreBackupAskingBeside(
        backup, password, progress, [self, feed](bool restored) mutable {
            feed.reset();
            const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
            // Cleared on success and failure alike, so that after a failed or cancelled restore
            // another row can be tapped.
            if (self)
                self->m_restoreAsked = false;
            if (!restored) {
                shell->hideWaitWindow();
                return;
            }
            // On success the sheet goes first, then the wait window, and only then does the shell
            // take over. The two shell calls do not depend on this screen, so they happen even if
            // it has been closed meanwhile.
            if (self) {
                if (NavigationController* stack = self->navigationController())
                    (void)ModalPresenter::current()->dismissModal(stack, false);
            }
            shell->hideWaitWindow();
            shell->restoreBackup();
        });
}

// ---- deleting -------------------------------------------------------------------------------

void BackupListViewController::deleteRowAtIndex(int row)
{
    // A row outside the list, including the -1 that the context menu passes for a backup no longer
    // listed, yields null and ends here.
    const std::shared_ptr<BackupFileInfo> backup = backupAtRow(row);
    if (!backup)
        return;
    // Remembered by object because a reload can shift the rows while the question is open.
    m_deleteInfo = backup;
    if (backup->hasPassword())
        showDeletePasswordAlert();
    else
        showDeleteAlert();
}

void BackupListViewController::deleteBackup()
{
    if (m_deleteInfo) {
        // Only a plain file name of the documents folder is ever removed.
        const QString name = QFileInfo(m_deleteInfo->fileName).fileName();
        // The directory part of the stored name is dropped, so "sub/copy.bak" becomes "copy.bak"
        // in the backup folder. A name ending in a slash leaves an empty string, and ".." is a
        // directory; the test below rejects both.
        const QString path = QDir(Backuper::backupPath()).filePath(name);
        if (!name.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }
    // The list comes from disk again, so a file that could not be removed stays visible.
    loadData();
    m_deleteInfo.reset();
}

// ---- alerts ---------------------------------------------------------------------------------

UICustomAlertView* BackupListViewController::showAlert(int tag, const QString& message,
                                                       const QString& cancelTitle,
                                                       const QStringList& otherTitles,
                                                       bool withPassword)
{
    // Builds the alerts for all the questions asked here. In those with a cancel title the handler
    // takes index 1, the first of otherTitles, as the go-ahead and anything else as a refusal.
    auto* alert = new UICustomAlertView(QString(), message, cancelTitle, otherTitles, this);
    alert->setTag(tag);
    alert->setDeleteWhenAnswered(true);
    if (withPassword)
        alert->addSecureTextField(Strings::text("AccountPasswordPlaceholder"));
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this, [this, alert](int index) {
        // Alerts built without a password have no field, and the handler then receives an empty
        // text.
        const QLineEdit* field = alert->textField();
        alertViewClickedButtonAtIndex(alert->tag(), index, field ? field->text() : QString());
    });
    alert->showAlert();
    return alert;
}

void BackupListViewController::showCreateAlert()
{
    showAlert(kCreateAlertTag,
              QStringLiteral("%1: %2").arg(Strings::text("CreateBackupAlertMessage"),
                                           m_currentAccount ? m_currentAccount->name() : QString()),
              Strings::text("CancelButtonTitle"), {Strings::text("CreateBackupButtonTitle")}, true);
}

void BackupListViewController::showRestoreAlert()
{
    showAlert(kRestoreAlertTag,
              QStringLiteral("%1: %2").arg(Strings::text("RestoreBackupButtonTitle"),
                                           m_restoreInfo ? m_restoreInfo->accountName : QString()),
              Strings::text("CancelButtonTitle"), {Strings::text("RestoreBackupButtonTitle")},
              true);
}

void BackupListViewController::showDeleteAlert()
{
    showAlert(kDeleteAlertTag,
              QStringLiteral("%1: %2").arg(Strings::text("DeleteBackupMessage"),
                                           m_deleteInfo ? m_deleteInfo->fileName : QString()),
              Strings::text("CancelButtonTitle"), {Strings::text("DeleteShortButtonTitle")}, false);
}

void BackupListViewController::showDeletePasswordAlert()
{
    showAlert(kDeletePasswordAlertTag,
              QStringLiteral("%1: %2").arg(Strings::text("DeleteBackupMessage"),
                                           m_deleteInfo ? m_deleteInfo->fileName : QString()),
              Strings::text("CancelButtonTitle"), {Strings::text("DeleteShortButtonTitle")}, true);
}

// The tag names the question to return to. Dismissing the message opens that password alert again,
// so the user can retry until the password fits or the alert is cancelled.
void BackupListViewController::showIncorrectPasswordAlertWithTag(int tag)
{
    showAlert(tag, Strings::text("ErrorLoginMessage"), QString(), {Strings::text("OkButtonTitle")},
              false);
}

// Moves each dialogue one step on. For a restore with a password the tags run kRestoreAlertTag,
// then kConfirmRestoreTag, with kWrongRestorePasswordTag leading back to the first after a
// mistake.
void BackupListViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex,
                                                             const QString& typed)
{
    switch (tag) {
    case kCreateAlertTag:
        if (buttonIndex != 1)
            return;
        // The typed text counts only for an account that has a password; a missing account or one
        // without a password goes straight on.
        if (!m_currentAccount || !m_currentAccount->hasPassword() ||
            m_currentAccount->accountPasswordEqual(typed)) {
            ShellHooks::current()->showWaitWindowWithType(kCreateBackupWaitType);
            QTimer::singleShot(kStartDelayMs, this, &BackupListViewController::createBackup);
        } else {
            showIncorrectPasswordAlertWithTag(kWrongCreatePasswordTag);
        }
        return;
    case kRestoreAlertTag:
        // Declining ends the round, so the flag is released here. It stays set through a wrong
        // password, because that path asks again.
        if (buttonIndex != 1 || !m_restoreInfo) {
            m_restoreAsked = false;
            return;
        }
        if (m_restoreInfo->correctInputPassword(typed))
            askRestoreConfirmation(m_restoreInfo, typed);
        else
            showIncorrectPasswordAlertWithTag(kWrongRestorePasswordTag);
        return;
    case kConfirmRestoreTag:
        if (buttonIndex != 1 || !m_restoreInfo) {
            m_restoreAsked = false;
            return;
        }
        ShellHooks::current()->showWaitWindowWithType(kRestoreBackupWaitType);
        // The lambda holds its own reference to the backup, so a change of m_restoreInfo during
        // the delay cannot switch the one restored. With this as context, the call is dropped if
        // the screen is destroyed first.
        QTimer::singleShot(kStartDelayMs, this, [this, backup = m_restoreInfo] {
            restoreBackup(backup, backup->inputPassword);
        });
        return;
    case kDeletePasswordAlertTag:
        // Declining leaves m_deleteInfo as it is; the next deleteRowAtIndex() that finds a backup
        // overwrites it.
        if (buttonIndex != 1) {
            loadData();
            return;
        }
        if (m_deleteInfo && m_deleteInfo->correctInputPassword(typed))
            deleteBackup();
        else
            showIncorrectPasswordAlertWithTag(kWrongDeletePasswordTag);
        return;
    case kDeleteAlertTag:
        if (buttonIndex == 1)
            deleteBackup();
        else
            loadData();
        return;
    // The three wrong-password messages offer a single button, so the index is not examined.
    case kWrongCreatePasswordTag:
        showCreateAlert();
        return;
    case kWrongRestorePasswordTag:
        showRestoreAlert();
        return;
    case kWrongDeletePasswordTag:
        showDeletePasswordAlert();
        return;
    default:
        return;
    }
}

// ---- table ----------------------------------------------------------------------------------

std::shared_ptr<BackupFileInfo> BackupListViewController::backupAtRow(int row) const
{
    // With three backups, rows 0 to 2 are valid, while -1 and 3 give null.
    return row >= 0 && row < m_backupFileInfoList.size() ? m_backupFileInfoList.at(row) : nullptr;
}

int BackupListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(m_backupFileInfoList.size()) : 0;
}

UIBaseTableViewCell* BackupListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    UIBaseTableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    // The menu is connected only when a cell is created. Connecting on each reuse would open
    // several menus for one right click.
    if (!cell) {
        cell = new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Subtitle, kCellIdentifier);
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint& at) {
            // The cell may have been reused for another row since it was connected, so its row is
            // looked up when the menu is requested.
            UIBaseTableView* table = this->tableView();
            const std::optional<IndexPath> path =
                table ? table->indexPathForCell(cell) : std::nullopt;
            if (!path)
                return;
            auto* menu = new QMenu(this);
            menu->setObjectName(QStringLiteral("deleteMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* remove = menu->addAction(Strings::text("DeleteShortButtonTitle"));
            remove->setObjectName(QStringLiteral("deleteAction"));
            // The menu can stay open across a reload, so it remembers the backup and searches for
            // its row again when the action is triggered.
            const std::shared_ptr<BackupFileInfo> backup = backupAtRow(path->row);
            connect(remove, &QAction::triggered, this, [this, backup] {
                deleteRowAtIndex(int(m_backupFileInfoList.indexOf(backup)));
            });
            menu->popup(cell->mapToGlobal(at));
        });
    }
    const std::shared_ptr<BackupFileInfo> backup = backupAtRow(indexPath.row);
    if (backup) {
        cell->textLabel()->setText(backup->accountName);
        cell->detailTextLabel()->setText(backup->detailString());
    }
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double BackupListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void BackupListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    // Must come before the assignment below. If a tap on row 2 replaced m_restoreInfo while the
    // password question for row 0 was open, the typed password would be checked against the wrong
    // backup.
    if (m_restoreAsked)
        return;
    m_restoreInfo = backupAtRow(indexPath.row);
    restoreButtonClick(m_restoreInfo);
}

// Delete and Backspace ask to delete the selected row, through the same questions as the context
// menu. Without a selection, or for other keys, the event goes on to the base class.
void BackupListViewController::keyPressEvent(QKeyEvent* event)
{
    UIBaseTableView* table = tableView();
    const std::optional<IndexPath> selected =
        table ? table->indexPathForSelectedRow() : std::nullopt;
    if (selected && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        deleteRowAtIndex(selected->row);
        event->accept();
        return;
    }
    UIBaseTableViewController::keyPressEvent(event);
}

} // namespace dorvask
