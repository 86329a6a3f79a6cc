/*
 * Runs a multiple-choice table whose ticks are written straight into a list shared with the screen
 * that opened it. The constructor settles the rows and the starting selection, and the table
 * callbacks then read both to draw. A tap changes the selection, which is a hash by primary key,
 * then rewrites the whole shared list from it, emits linksChanged and redraws. There is no
 * separate confirm step, so going back only pops the screen.
 */
#include "ui/accounts/AssetsLiabilitiesListViewController.h"

#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>

namespace dorvask {

namespace {

const QString kCellIdentifier = QStringLiteral("BalanceTableViewCell");

} // namespace

// m_balance has to be declared before m_linksArray, because the fallback list is read from
// m_balance after the parameter has been moved from. A caller's list is taken by pointer, so edits
// reach the caller, while the fallback is a private copy. With no account the body stops early,
// leaving no rows and no selection.
AssetsLiabilitiesListViewController::AssetsLiabilitiesListViewController(BalancePtr balance,
                                                                         LinksArray links,
                                                                         QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , m_balance(std::move(balance))
    , m_linksArray(links ? std::move(links)
                         : std::make_shared<QList<BalancePtr>>(m_balance ? m_balance->linksArray()
                                                                         : QList<BalancePtr>()))
    , m_balanceLogic(openProfileLogic<BalanceLogic, Balance>())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    if (!m_balance)
        return;
    if (m_balanceLogic) {
        // An asset is financed by liabilities and a liability finances assets; deleted
        // accounts are never offered.
        if (m_balance->isAsset()) {
            // Credit cards go in first and the other liabilities after them: with two cards and
            // one loan, the cards are rows 0 and 1 and the loan is row 2. Rows keep this order, as
            // m_items is not changed after the constructor.
            m_items = m_balanceLogic->getArrayByBalanceTypeIsList(Balance::kCreditCard, true);
            m_items += m_balanceLogic->getArrayByBalanceTypeIsList(Balance::kOtherLiability, true);
        } else {
            m_items = m_balanceLogic->getArrayByBalanceTypeIsList(Balance::kOtherAsset, true);
        }
    }
    // The starting ticks come from the links list, not from the rows. A linked account that is not
    // among the rows therefore stays selected and is written back on each tap. Null entries are
    // skipped, and entries with the same key collapse into one.
    for (const BalancePtr& linked : std::as_const(*m_linksArray)) {
        if (linked)
            m_selectedItems.insert(linked->primaryKey(), linked);
    }
}

AssetsLiabilitiesListViewController::~AssetsLiabilitiesListViewController() = default;

AssetsLiabilitiesListViewController::BalancePtr AssetsLiabilitiesListViewController::balance() const
{
    return m_balance;
}

AssetsLiabilitiesListViewController::LinksArray
AssetsLiabilitiesListViewController::linksArray() const
{
    return m_linksArray;
}

QList<AssetsLiabilitiesListViewController::BalancePtr>
AssetsLiabilitiesListViewController::items() const
{
    return m_items;
}

QHash<QString, AssetsLiabilitiesListViewController::BalancePtr>
AssetsLiabilitiesListViewController::selectedItems() const
{
    return m_selectedItems;
}

// Compares by primary key, so a different object for the same account counts as selected too. Null
// is not selected.
bool AssetsLiabilitiesListViewController::isSelected(const BalancePtr& balance) const
{
    return balance && m_selectedItems.contains(balance->primaryKey());
}

// Assigns through the pointer, so the other holders of the list see the new contents; putting a
// new list in m_linksArray would cut them off. The signal comes after the write, so its receivers
// already read the new choice.
void AssetsLiabilitiesListViewController::saveButtonClick()
{
    *m_linksArray = m_selectedItems.values();
    emit linksChanged();
}

void AssetsLiabilitiesListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        // The stack is looked up at the click, not when the button is made. Nothing is saved here,
        // since each tap on a row has already updated the links list.
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (NavigationController* stack = navigationController())
                stack->popViewController(true);
        });
        bar->setLeftView(back);
    }
}

int AssetsLiabilitiesListViewController::numberOfRowsInSection(UIBaseTableView* tableView,
                                                               int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(m_items.size()) : 0;
}

UIBaseTableViewCell*
AssetsLiabilitiesListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_items.size())
        return nullptr;
    // The cell may have shown another account before, so each property is set again, including an
    // accessory of None to clear an old checkmark.
    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new BalanceTableViewCell(kCellIdentifier);
    const BalancePtr& account = m_items.at(indexPath.row);
    cell->setFullStyle(false);
    cell->setObject(account, false);
    cell->setSum(account->sum(), account->currencySymbol());
    cell->setAccessoryType(isSelected(account) ? UIBaseTableViewCell::AccessoryType::Checkmark
                                               : UIBaseTableViewCell::AccessoryType::None);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double AssetsLiabilitiesListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

QWidget* AssetsLiabilitiesListViewController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                     int section)
{
    Q_UNUSED(tableView)
    if (section != 0)
        return nullptr;
    auto* header = new BalanceSectionHeaderView(QRectF(0, 0, 320, 44));
    header->setText(QString());
    header->setShowSum(false);
    if (QAbstractButton* help = header->helpButton())
        help->hide();
    return header;
}

double AssetsLiabilitiesListViewController::heightForHeaderInSection(UIBaseTableView* tableView,
                                                                     int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? kHeaderHeight : 0;
}

// Toggles one account: with A linked, a tap on B gives A and B, and a further tap on A leaves B
// alone. The table is reloaded last, so that the checkmarks are drawn from the changed selection.
void AssetsLiabilitiesListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_items.size())
        return;
    const BalancePtr account = m_items.at(indexPath.row);
    if (isSelected(account))
        m_selectedItems.remove(account->primaryKey());
    else
        m_selectedItems.insert(account->primaryKey(), account);
    // The links screen behind shows the choice as soon as the user goes back.
    saveButtonClick();
    if (tableView)
        tableView->reloadData();
}

} // namespace dorvask
