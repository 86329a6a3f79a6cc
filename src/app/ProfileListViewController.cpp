/*
 * Fills a table with the profiles that the profile list's logic hands out and turns a tap on a row
 * into a stored change of the chosen profile. Loading the view registers the screen with that
 * logic, so a reported change runs loadData(), which fetches the profiles anew and marks the one
 * whose key matches m_lastAccountChange. A tap writes the marks through the same logic, with the
 * observation taken off while it writes, and then reports the choice through itemSelected. The
 * static helpers look up the list and the open profile on each call instead of holding on to them;
 * the profile sheet uses them too.
 */
#include "app/ProfileListViewController.h"

#include "app/AccountTableViewCell.h"
#include "app/PINSettingsViewController.h"
#include "app/SheetLook.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

namespace {

const QRectF kListCloseButtonFrame(14, 14, 80, 26);
const QRectF kAddButtonFrame(460, 20, 54, 26);
constexpr QSize kPopoverSize(320, 400);
// The same text asks the table for a used cell and names a new one, so the cells made here can be
// found again.
const QString kCellIdentifier = QStringLiteral("AccountTableViewCell");

} // namespace

ProfileListViewController::ProfileListViewController(std::shared_ptr<UserAccount> selectAccount,
                                                     QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_lastAccountChange(std::move(selectAccount))
{
    setObjectName(QStringLiteral("ProfileListViewController"));
    // An opener that wants the form sheet has to set that role before the view loads, because
    // loadView() chooses the buttons by it.
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("SelectAccountButtonTitle"));
}

ProfileListViewController::~ProfileListViewController()
{
    // The callback registered by observe() captures `this`, so it is taken off the logic before
    // the screen goes.
    stopObserving();
}

// Either cast can come out null: there is no provider or one of another type, or its logic is of
// another type. The callers here test the result before they use it.
UserAccountSyncLogic* ProfileListViewController::profileLogic()
{
    const auto list =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    return list ? dynamic_cast<UserAccountSyncLogic*>(list->accountLogic()) : nullptr;
}

QString ProfileListViewController::openProfileKey()
{
    const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
    return open ? open->accountPrimaryKey() : QString();
}

QList<std::shared_ptr<UserAccount>> ProfileListViewController::accountArray() const
{
    return m_accountArray;
}

std::shared_ptr<UserAccount> ProfileListViewController::lastAccountChange() const
{
    return m_lastAccountChange;
}

UIThemeButton* ProfileListViewController::closeButton() const
{
    return m_closeButton;
}

UIThemeButton* ProfileListViewController::addButton() const
{
    return m_addButton;
}

void ProfileListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    // The form sheet gets both buttons on the view at fixed frames; another role gets only the add
    // button, on the page's bar. Without a bar there is no add button at all, which the check
    // before the shared setup allows for.
    if (controllerType() == kControllerTypeFormSheet) {
        m_closeButton = UIConfiguration::buttonWithFrame(kListCloseButtonFrame,
                                                         Strings::text("CloseButtonTitle"));
        m_closeButton->resize(sheetlook::barButtonWidth(m_closeButton), m_closeButton->height());
        m_closeButton->setParent(this);
        connect(m_closeButton, &UIThemeButton::clicked, this,
                &ProfileListViewController::closeButtonClick);
        m_closeButton->show();
        m_addButton = UIConfiguration::addButtonWithFrameNew(kAddButtonFrame);
        m_addButton->setParent(this);
        m_addButton->show();
    } else if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_addButton = UIConfiguration::addButtonItem();
        bar->setRightView(m_addButton);
    }
    if (m_addButton) {
        m_addButton->setObjectName(QStringLiteral("addButton"));
        // A picture only; this is what it is called.
        m_addButton->setAccessibleName(Strings::text("AddButtonTitle"));
        connect(m_addButton, &UIThemeButton::clicked, this,
                &ProfileListViewController::addButtonClick);
    }
    // The observer goes in before the first load, so no change can fall between the two.
    observe();
    loadData();
}

void ProfileListViewController::observe()
{
    if (UserAccountSyncLogic* logic = profileLogic())
        logic->addTarget(this, [this] { loadData(); });
}

void ProfileListViewController::stopObserving()
{
    if (UserAccountSyncLogic* logic = profileLogic())
        logic->removeTarget(this);
}

void ProfileListViewController::closeButtonClick()
{
    // The opener tidies up exactly as after the user closed the popover by a click outside.
    if (UIPopover* popover = popoverController())
        emit popover->popoverDidDismiss();
}

// A null profile, no profile list or no logic gives false before anything is changed. Otherwise
// memory changes first, because saveLastAccount() is handed no profile.
bool ProfileListViewController::storeAsLastAccount(const std::shared_ptr<UserAccount>& account)
{
    const auto list =
        std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
    UserAccountSyncLogic* logic = profileLogic();
    if (!account || !list || logic == nullptr)
        return false;
    // Both values are read before the change, as they are what a failed save puts back.
    const std::shared_ptr<UserAccount> previous = list->lastAccount();
    const bool wasLast = account->isLast();
    list->setLastAccount(account);
    account->setIsLast(true);
    if (logic->saveLastAccount())
        return true;
    list->setLastAccount(previous);
    account->setIsLast(wasLast);
    return false;
}

// False covers two cases: nothing had to be stored, or the save failed. With no profile open the
// key compared with is empty, so a chosen profile that has a key is stored.
bool ProfileListViewController::saveLastAccountIfNeed()
{
    if (!m_lastAccountChange || m_lastAccountChange->primaryKey() == openProfileKey())
        return false;
    return storeAsLastAccount(m_lastAccountChange);
}

void ProfileListViewController::addButtonClick()
{
    openSettings(nullptr, false);
}

void ProfileListViewController::openSettings(std::shared_ptr<UserAccount> account, bool isLast)
{
    // Checked before the page is made, so that none is left over without an owner when there is no
    // stack.
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* settings = new PINSettingsViewController(std::move(account), isLast);
    // The role has to be set before the page's view loads, so it is passed on ahead of the push.
    settings->setControllerType(controllerType());
    stack->pushViewController(settings, true);
}

void ProfileListViewController::loadData()
{
    UserAccountSyncLogic* logic = profileLogic();
    m_accountArray = logic ? logic->allAccountForList() : QList<std::shared_ptr<UserAccount>>();
    // With the profiles A, B and C and B chosen, B gets true and the others false, whatever they
    // held before. Without a chosen profile the marks stay as the logic delivered them.
    if (m_lastAccountChange) {
        // Only what the rows show: the stored flags change when the user chooses.
        const QString chosen = m_lastAccountChange->primaryKey();
        for (const std::shared_ptr<UserAccount>& account : std::as_const(m_accountArray))
            account->setIsLast(account->primaryKey() == chosen);
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Coming back from a settings page passes through here, so a new name or a deleted profile shows
// in the rows. Before the view is loaded there is nothing to fill, and loadView() does the first
// load itself.
void ProfileListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (isViewLoaded())
        loadData();
}

QSize ProfileListViewController::contentSizeForViewInPopoverView() const
{
    return kPopoverSize;
}

// With three profiles the rows 0 to 2 give a profile, while -1 and 3 give null. The tap and the
// detail button rely on that null instead of checking the row themselves.
std::shared_ptr<UserAccount> ProfileListViewController::accountAtRow(int row) const
{
    return row >= 0 && row < m_accountArray.size() ? m_accountArray.at(row) : nullptr;
}

int ProfileListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(m_accountArray.size()) : 0;
}

UIBaseTableViewCell* ProfileListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    auto* cell = qobject_cast<AccountTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new AccountTableViewCell(UIBaseTableViewCell::CellStyle::Subtitle, kCellIdentifier);
    // A reused cell still carries the profile it showed before, so the item is set on each call.
    cell->setItem(keyedobject::toVariant(accountAtRow(indexPath.row)));
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ProfileListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

// A tap on the marked profile writes nothing and goes straight to the report. For another one the
// old marks are cleared first and the new one is set last, so a failure part-way has to be undone
// by hand.
void ProfileListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    const std::shared_ptr<UserAccount> tapped = accountAtRow(indexPath.row);
    // A profile still coming from the cloud has nothing to open yet.
    if (!tapped || tapped->loading())
        return;

    if (!tapped->isLast()) {
        UserAccountSyncLogic* logic = profileLogic();
        if (logic == nullptr)
            return;
        // The writes below would reload the rows half-way.
        stopObserving();
        bool stored = true;
        QList<std::shared_ptr<UserAccount>> cleared;
        const QList<std::shared_ptr<UserAccount>> local = logic->arrayObject();
        for (const std::shared_ptr<UserAccount>& account : local) {
            // The first failed write ends the loop, so the profiles after it keep their marks.
            if (!stored)
                break;
            if (account->loading() || account->primaryKey() == tapped->primaryKey())
                continue;
            // Noted before the mark is cleared, since afterwards nothing tells which profile had
            // it. If A is marked, B is tapped and the write of B fails, `cleared` holds A, and A
            // is marked and written again below.
            if (account->isLast())
                cleared.append(account);
            account->setIsLast(false);
            stored = logic->editAccount(account, false);
        }
        if (stored) {
            tapped->setIsLast(true);
            stored = logic->editAccount(tapped, false);
        }
        if (!stored) {
            // Each row is its own write: the chosen one that was already unmarked is marked
            // again, so the list does not end up without a chosen profile.
            for (const std::shared_ptr<UserAccount>& account : std::as_const(cleared)) {
                account->setIsLast(true);
                if (!logic->editAccount(account, false))
                    logMessage(QStringLiteral("The chosen profile could not be marked again"));
            }
        }
        // Registered again ahead of both ways out, so the screen follows the list after a failure
        // too.
        observe();
        if (!stored) {
            // The logic has told the user; the rows show what the list holds now.
            loadData();
            return;
        }
        // Taken over only once the writes succeeded. After a failure it still names the former
        // choice, and loadData() marks the rows by it.
        m_lastAccountChange = tapped;
    }
    loadData();
    // The report comes last, because the profile sheet answers it by closing the popover that
    // holds this screen.
    emit itemSelected(this, keyedobject::toVariant(m_lastAccountChange));
}

void ProfileListViewController::accessoryButtonClick(QAbstractButton* button)
{
    // Dividing the tag by kTagRowsPerSection gives the section, and the remainder is the row. A
    // tag of kTagRowsPerSection + 2 means row 2 of section 1 and is dropped, as only section 0 has
    // rows.
    const int tag = BaseTableView::viewTag(button);
    if (tag < 0 || tag / BaseTableView::kTagRowsPerSection != 0)
        return;
    const std::shared_ptr<UserAccount> account =
        accountAtRow(tag % BaseTableView::kTagRowsPerSection);
    if (!account || account->loading())
        return;
    // Compared by key, since the row may hold another object for the same profile. The result
    // becomes the page's `isLast`, which rules out deleting the chosen profile there.
    const bool chosen =
        m_lastAccountChange && m_lastAccountChange->primaryKey() == account->primaryKey();
    openSettings(account, chosen);
}

} // namespace dorvask
