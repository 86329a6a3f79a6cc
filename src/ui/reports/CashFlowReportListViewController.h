#pragma once

#include "ui/reports/ReportTickListViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

namespace dorvask {

class Balance;
class BalanceSectionHeaderView;

// A tick list of the accounts that carry cash flow, cash accounts and then credit cards, for
// the account filter of the reports (which also makes the same accounts the future-balance
// selection) or, with forExport, of an export. Deleted accounts are never offered.
//
// Every tick stores the whole selection at once and tells the opener with no item; Back hands
// the opener the selection (a reportfilter list) and leaves. An empty selection means every
// account.
class CashFlowReportListViewController : public ReportTickListViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using BalanceList = QList<BalancePtr>;

    static constexpr double kRowHeight = 66;
    static constexpr double kHeaderHeight = 67;

    // The accounts ticked so far.
    explicit CashFlowReportListViewController(const BalanceList& items = {},
                                              QWidget* parent = nullptr);
    ~CashFlowReportListViewController() override;

    [[nodiscard]] BalanceList cashFlowAssetsArray() const;
    [[nodiscard]] BalanceList cashFlowLiabilitiesArray() const;
    // Ticked accounts by primary key.
    [[nodiscard]] QMap<QString, BalancePtr> selectedItems() const;
    [[nodiscard]] BalanceList selection() const;

    // Tells the opener the selection, then pops.
    void backButtonClick() override;
    // Ticks or unticks the account of the row, stores the selection and tells the opener.
    void toggleRow(const IndexPath& indexPath);

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;

protected:
    void loadItems() override;
    void backClicked() override;
    void tickRow(const IndexPath& indexPath) override;

private:
    [[nodiscard]] BalancePtr balanceAt(const IndexPath& indexPath) const;
    [[nodiscard]] bool hasDelegate() const;

    BalanceList m_cashFlowAssetsArray;
    BalanceList m_cashFlowLiabilitiesArray;
    std::array<QPointer<BalanceSectionHeaderView>, 2> m_headers;
};

} // namespace dorvask
