#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QHash>
#include <QList>

#include <memory>

namespace dorvask {

class Balance;
class BalanceLogic;

// The multiple choice of an account's linked accounts: for an asset-side account the credit
// cards and then the other liabilities, for any other the other assets, live ones only. A tap
// toggles an account and, when someone listens, sets the chosen ones on the account at once
// (in no particular order) so that the screen behind shows them.
class AssetsLiabilitiesListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;

    static constexpr double kHeaderHeight = 67;
    static constexpr double kRowHeight = 66;

    explicit AssetsLiabilitiesListViewController(BalancePtr balance, QWidget* parent = nullptr);
    ~AssetsLiabilitiesListViewController() override;

    [[nodiscard]] BalancePtr balance() const;
    // The accounts offered, fixed when the screen was made.
    [[nodiscard]] QList<BalancePtr> items() const;
    // The chosen accounts by primary key.
    [[nodiscard]] QHash<QString, BalancePtr> selectedItems() const;
    [[nodiscard]] bool isSelected(const BalancePtr& balance) const;

    // Sets the chosen accounts as the account's links.
    void saveButtonClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

signals:
    // The chosen accounts were set on the account.
    void linksChanged();

protected:
    void loadView() override;

private:
    BalancePtr m_balance;
    std::shared_ptr<BalanceLogic> m_balanceLogic;
    QList<BalancePtr> m_items;
    QHash<QString, BalancePtr> m_selectedItems;
};

} // namespace dorvask
