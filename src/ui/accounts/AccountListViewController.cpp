/*
 * Fetches the accounts of one bank connection and lists them so that the user can pick one. The
 * first appearance puts up the wait window and starts the request after a short delay; the answer
 * either fills the table or ends in an itemSelected signal with an invalid QVariant. The delayed
 * start and the answer each carry a serial number and do nothing once a newer one has been issued.
 * The bank info is read when the request starts, so it has to be set before that delay runs out.
 */
#include "ui/accounts/AccountListViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/ExceptionsHandler.h"
#include "logic/OfxAccountsInfo.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QHideEvent>
#include <QTimer>

namespace dorvask {

namespace {

const QString kAccountListCellIdentifier = QStringLiteral("BankCell");

} // namespace

AccountListViewController::AccountListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("AccountCellTitle"));
}

AccountListViewController::~AccountListViewController()
{
    // A request still open here would leave its wait window on the screen with nobody to take it
    // down.
    dropRequest();
}

OfxBankInfo AccountListViewController::bankInfo() const
{
    return m_bankInfo;
}

void AccountListViewController::setBankInfo(const OfxBankInfo& bankInfo)
{
    m_bankInfo = bankInfo;
}

std::optional<QList<OfxAccount>> AccountListViewController::dataSource() const
{
    return m_dataSource;
}

QList<OfxAccount> AccountListViewController::tableData() const
{
    return m_tableData;
}

bool AccountListViewController::isLoading() const
{
    // Two flags cover one wait: pending until the delayed start, loading from there until the
    // answer.
    return m_loading || m_requestPending;
}

int AccountListViewController::requestCount() const
{
    return m_requestCount;
}

UIThemeButton* AccountListViewController::backButton() const
{
    return m_backButton;
}

void AccountListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_backButton = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(m_backButton, &QAbstractButton::clicked, this,
                &AccountListViewController::backButtonClick);
        bar->setLeftView(m_backButton);
        // Hidden until viewWillAppear() can tell the position in the navigation stack.
        m_backButton->hide();
    }
}

void AccountListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    NavigationController* stack = navigationController();
    if (stack)
        stack->setNavigationBarHidden(true);
    // Only a picker pushed over another screen has somewhere to go back to.
    if (m_backButton)
        m_backButton->setVisible(stack && stack->viewControllers().indexOf(this) > 0);
    // An empty list from the bank counts as loaded, since the optional then holds a value. After a
    // failed or dropped request it holds none, so the next appearance asks again.
    if (m_dataSource || isLoading())
        return;
    ShellHooks::current()->showWaitWindowWithType(kWaitWindowTypeLoadData);
    m_requestPending = true;
    // The pending flag alone can't tell two timers apart. If this appearance takes serial 1, a
    // hide raises it to 2 and the next appearance takes 3; the first timer then finds the flag set
    // again but 1 is not 3, so it returns.
    const quint64 serial = ++m_requestSerial;
    QTimer::singleShot(kRequestDelayMs, this, [this, serial] {
        if (serial != m_requestSerial || !m_requestPending)
            return;
        m_requestPending = false;
        loadAccountList();
    });
}

void AccountListViewController::loadAccountList()
{
    m_loading = true;
    ++m_requestCount;
    const quint64 serial = ++m_requestSerial;
    ofxaccount::getAccountsInfoAsync(
        m_bankInfo, this,
        [this, serial](const std::optional<QList<OfxAccount>>& accounts,
                       const std::optional<BankError>& error) {
            // A late answer to a dropped request must neither replace the rows nor hide a wait
            // window that a newer request has put up.
            if (serial != m_requestSerial || !m_loading)
                return;
            m_loading = false;
            ShellHooks::current()->hideWaitWindow();
            if (!accounts) {
                // The user hears why from the bank-connection errors; the opener keeps what it
                // had.
                if (error)
                    ExceptionsHandler::handleError(*error);
                // The invalid QVariant is sent even when no error came with the failure, so the
                // opener always hears that the request ended.
                emit itemSelected(this, QVariant());
                return;
            }
            m_dataSource = *accounts;
            // The row count and the cells are taken from this list, so it is set before the table
            // reloads.
            m_tableData = *accounts;
            if (UIBaseTableView* table = tableView())
                table->reloadData();
        });
}

void AccountListViewController::dropRequest()
{
    // Makes repeated calls harmless: a hide followed by the destructor takes the wait window down
    // once.
    if (!isLoading())
        return;
    m_loading = false;
    m_requestPending = false;
    // Outdates both a timer that has not fired and an answer still on its way.
    ++m_requestSerial;
    ShellHooks::current()->hideWaitWindow();
}

void AccountListViewController::hideEvent(QHideEvent* event)
{
    // Qt marks a hide as spontaneous when the window system causes it, as on minimising; the
    // request then goes on.
    UIBaseTableViewController::hideEvent(event);
    // A picker taken off the screen (its popover closed, the window turned) no longer waits:
    // the answer would land on nobody, and the wait window would stay up.
    if (!event->spontaneous())
        dropRequest();
}

int AccountListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(m_tableData.size()) : 0;
}

UIBaseTableViewCell* AccountListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    if (tableView == nullptr || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= m_tableData.size())
        return nullptr;
    UIBaseTableViewCell* cell =
        tableView->dequeueReusableCellWithIdentifier(kAccountListCellIdentifier);
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Subtitle,
                                       kAccountListCellIdentifier);
    const OfxAccount& account = m_tableData.at(indexPath.row);
    // Both texts are set on every pass because a reused cell may still show another account.
    cell->textLabel()->setText(account.getAccountDisplayName());
    cell->detailTextLabel()->setText(account.getAccountTypeName());
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void AccountListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    if (tableView == nullptr || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= m_tableData.size())
        return;
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    // The variant holds its own copy of the account, so a receiver may keep it after the table
    // data changes.
    emit itemSelected(this, QVariant::fromValue(m_tableData.at(indexPath.row)));
}

} // namespace dorvask
