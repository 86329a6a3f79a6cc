#include "ui/reports/CashFlowReportListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportFilterLists.h"

#include <QAbstractButton>
#include <QMetaMethod>

namespace dorvask {

namespace {

const QString kCashFlowReportCellIdentifier = QStringLiteral("BalanceTableViewCell");
const QRectF kCashFlowReportHeaderFrame(0, 0, 320, 44);

} // namespace

CashFlowReportListViewController::CashFlowReportListViewController(const BalanceList& items,
                                                                   QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("CashFlowCellName"));
    for (const BalancePtr& balance : items) {
        if (balance && !balance->primaryKey().isEmpty())
            m_selectedItems.insert(balance->primaryKey(), balance);
    }
    const std::array<const char*, 2> titles{"BalanceCategoryCashFlow", "BalanceCategoryCreditCard"};
    for (std::size_t section = 0; section < m_headers.size(); ++section) {
        // Kept for good and handed to the table on every reload: the list's own children.
        auto* header = new BalanceSectionHeaderView(kCashFlowReportHeaderFrame, this);
        header->hide();
        header->setText(Strings::text(titles[section]));
        header->setShowSum(false);
        if (QAbstractButton* help = header->helpButton())
            help->hide();
        m_headers[section] = header;
    }
}

CashFlowReportListViewController::~CashFlowReportListViewController()
{
    // Before the table goes, which would otherwise hand them back to a screen in tear-down.
    for (QPointer<BalanceSectionHeaderView>& header : m_headers)
        delete header.data();
}

CashFlowReportListViewController::BalanceList
CashFlowReportListViewController::cashFlowAssetsArray() const
{
    return m_cashFlowAssetsArray;
}

CashFlowReportListViewController::BalanceList
CashFlowReportListViewController::cashFlowLiabilitiesArray() const
{
    return m_cashFlowLiabilitiesArray;
}

QMap<QString, CashFlowReportListViewController::BalancePtr>
CashFlowReportListViewController::selectedItems() const
{
    return m_selectedItems;
}

CashFlowReportListViewController::BalanceList CashFlowReportListViewController::selection() const
{
    return m_selectedItems.values();
}

bool CashFlowReportListViewController::forExport() const
{
    return m_forExport;
}

void CashFlowReportListViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
}

bool CashFlowReportListViewController::hasDelegate() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

void CashFlowReportListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this,
                [this] { CashFlowReportListViewController::backButtonClick(); });
        bar->setLeftView(back);
    }
    loadArrays();
}

void CashFlowReportListViewController::loadArrays()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    table->setIndicatorType(1);
    table->showLoadIndicator();
    std::shared_ptr<BalanceLogic> logic = openProfileLogic<BalanceLogic, Balance>();
    table->q_loadTransactionData().async([self = QPointer<CashFlowReportListViewController>(this),
                                          logic = std::move(logic)]() mutable {
        BalanceList cash;
        BalanceList cards;
        // The live lists only, whatever the deleted-records setting says; each is a copy the
        // logic hands out under its own lock.
        if (logic) {
            cash = logic->getArrayByBalanceTypeIsList(Balance::kCash, true);
            cards = logic->getArrayByBalanceTypeIsList(Balance::kCreditCard, true);
        }
        onMain([self, cash = std::move(cash), cards = std::move(cards),
                logic = std::move(logic)]() mutable {
            if (!self)
                return;
            self->m_cashFlowAssetsArray = std::move(cash);
            self->m_cashFlowLiabilitiesArray = std::move(cards);
            if (UIBaseTableView* shown = self->tableView())
                shown->hideLoadIndicator();
        });
    });
}

CashFlowReportListViewController::BalancePtr
CashFlowReportListViewController::balanceAt(const IndexPath& indexPath) const
{
    if (indexPath.section == 0)
        return m_cashFlowAssetsArray.value(indexPath.row);
    if (indexPath.section == 1)
        return m_cashFlowLiabilitiesArray.value(indexPath.row);
    return nullptr;
}

void CashFlowReportListViewController::backButtonClick()
{
    if (hasDelegate()) {
        const QPointer<CashFlowReportListViewController> self(this);
        emit itemSelected(this, reportfilter::toVariant(reportfilter::objectsOf(selection())));
        if (!self)
            return;
    }
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
    else
        UIBaseTableViewController::backButtonClick();
}

void CashFlowReportListViewController::toggleRow(const IndexPath& indexPath)
{
    const BalancePtr balance = balanceAt(indexPath);
    if (!balance || balance->primaryKey().isEmpty())
        return;
    const QString key = balance->primaryKey();
    const bool ticked = !m_selectedItems.contains(key);
    if (ticked)
        m_selectedItems.insert(key, balance);
    else
        m_selectedItems.remove(key);
    if (UIBaseTableView* table = tableView()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(indexPath))
            cell->setAccessoryType(ticked ? UIBaseTableViewCell::AccessoryType::Checkmark
                                          : UIBaseTableViewCell::AccessoryType::None);
    }
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        // The report's setter also makes these the future-balance accounts, in the same write.
        if (m_forExport)
            settings->setExportCashFlow(selection());
        else
            settings->setReportsCashFlow(selection());
    }
    emit itemSelected(this, QVariant());
}

int CashFlowReportListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    return 2;
}

int CashFlowReportListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    if (section == 0)
        return int(m_cashFlowAssetsArray.size());
    if (section == 1)
        return int(m_cashFlowLiabilitiesArray.size());
    return 0;
}

UIBaseTableViewCell*
CashFlowReportListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCashFlowReportCellIdentifier));
    if (cell == nullptr) {
        cell = new BalanceTableViewCell(kCashFlowReportCellIdentifier);
        cell->setFullStyle(false);
    }
    const BalancePtr balance = balanceAt(indexPath);
    cell->setObject(balance, false);
    if (balance)
        cell->setSum(balance->sum(), balance->currencySymbol());
    cell->setshowAvailableSum(false);
    cell->setAccessoryType(balance && m_selectedItems.contains(balance->primaryKey())
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double CashFlowReportListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                 const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

QWidget* CashFlowReportListViewController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView);
    return section >= 0 && section < int(m_headers.size()) ? m_headers[std::size_t(section)].data()
                                                           : nullptr;
}

double CashFlowReportListViewController::heightForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return kHeaderHeight;
}

void CashFlowReportListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    toggleRow(indexPath);
}

} // namespace dorvask
