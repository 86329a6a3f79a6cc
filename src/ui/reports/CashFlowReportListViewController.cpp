/*
 * Shows cash and credit-card balances in two sections and lets the user tick the ones a cash flow
 * report covers. Loading fetches both lists on the table's queue and stores them on the main
 * thread, where the row counts and balanceAt read them. Ticks are kept by the base class under
 * string keys, and each successful flip writes the whole selection to the settings before
 * listeners hear of it. The back button emits the selected balances first and leaves the screen
 * afterwards.
 */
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
#include "ui/kit/UIBaseTableView.h"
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
    : ReportTickListViewController(reportfilter::objectsOf(items), parent)
{
    setTitleText(Strings::text("CashFlowCellName"));
    // Titles and headers are paired by index, and the same index is the table section: 0 is cash,
    // 1 is credit cards. m_headers must not outgrow this array, or the loop would read past its
    // end.
    const std::array<const char*, 2> titles{"BalanceCategoryCashFlow", "BalanceCategoryCreditCard"};
    for (std::size_t section = 0; section < m_headers.size(); ++section) {
        // Kept for good and handed to the table on every reload: the list's own children.
        auto* header = new BalanceSectionHeaderView(kCashFlowReportHeaderFrame, this);
        // A child widget is otherwise shown along with its parent, so the header would appear
        // before the table asks for it.
        header->hide();
        header->setText(Strings::text(titles[section]));
        header->setShowSum(false);
        if (QAbstractButton* help = header->helpButton())
            help->hide();
        m_headers[section] = header;
    }
}

// The headers are weak pointers: one that is already destroyed reads as null and its delete does
// nothing. A live one leaves this widget's child list as it is deleted, so it is not deleted a
// second time with the children.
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
    QMap<QString, BalancePtr> balances;
    for (auto ticked = tickedItems().cbegin(); ticked != tickedItems().cend(); ++ticked) {
        // Ticked entries that are not a Balance are dropped; the others keep their key.
        if (auto balance = std::dynamic_pointer_cast<Balance>(ticked.value()))
            balances.insert(ticked.key(), std::move(balance));
    }
    return balances;
}

CashFlowReportListViewController::BalanceList CashFlowReportListViewController::selection() const
{
    return reportfilter::entitiesOf<Balance>(tickedItems().values());
}

bool CashFlowReportListViewController::hasDelegate() const
{
    // True as soon as anything at all is connected to the signal, whoever the receiver is.
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

void CashFlowReportListViewController::loadItems()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    table->setIndicatorType(1);
    table->showLoadIndicator();
    std::shared_ptr<BalanceLogic> logic = openProfileLogic<BalanceLogic, Balance>();
    // The task holds the controller weakly, so closing the screen during a load does not keep it
    // alive. It owns the logic, which therefore outlasts the fetch.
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
        // The weak pointer is tested here and not on the queue, since the widget belongs to the
        // main thread. Without a logic two empty lists arrive, which still replaces the old rows
        // and takes the indicator away.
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
    // QList::value returns a null pointer for a row outside the list instead of asserting. With
    // three cash balances, section 0 row 3 gives null, so callers have to cope with a null
    // balance.
    if (indexPath.section == 0)
        return m_cashFlowAssetsArray.value(indexPath.row);
    if (indexPath.section == 1)
        return m_cashFlowLiabilitiesArray.value(indexPath.row);
    return nullptr;
}

void CashFlowReportListViewController::backButtonClick()
{
    if (hasDelegate()) {
        // A receiver may destroy this controller while handling the signal; after that neither the
        // navigation stack nor the base class can be reached through it.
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

void CashFlowReportListViewController::backClicked()
{
    // The qualified name bypasses virtual dispatch, so an override of backButtonClick in a
    // subclass is not reached from here.
    CashFlowReportListViewController::backButtonClick();
}

void CashFlowReportListViewController::tickRow(const IndexPath& indexPath)
{
    toggleRow(indexPath);
}

void CashFlowReportListViewController::toggleRow(const IndexPath& indexPath)
{
    // When the flip is refused, nothing is saved and nobody is told.
    if (!flipTick(balanceAt(indexPath), indexPath))
        return;
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        // The report's setter also makes these the future-balance accounts, in the same write.
        if (forExport())
            settings->setExportCashFlow(selection());
        else
            settings->setReportsCashFlow(selection());
    }
    // The empty variant only says that the ticks changed; the balances themselves travel with the
    // signal from backButtonClick. It goes out even when there is no settings handler to save to.
    emit itemSelected(this, QVariant());
}

int CashFlowReportListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    // Both sections exist even while their lists are empty, in step with the two headers and the
    // two cases in balanceAt.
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
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another class; either way a new cell is made.
    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCashFlowReportCellIdentifier));
    if (cell == nullptr) {
        cell = new BalanceTableViewCell(kCashFlowReportCellIdentifier);
        cell->setFullStyle(false);
    }
    const BalancePtr balance = balanceAt(indexPath);
    // From here on everything is set for reused cells too, because a recycled cell still carries
    // the state of the row it showed before.
    cell->setObject(balance, false);
    if (balance)
        cell->setSum(balance->sum(), balance->currencySymbol());
    cell->setshowAvailableSum(false);
    markCell(cell, balance);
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
    // The lower bound is tested before the conversion to an unsigned index, where -1 would become
    // a huge number. The table gets the same widget on each call, and it stays owned by this
    // controller.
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

} // namespace dorvask
