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
// toggles an account and puts the chosen ones (in no particular order) into the links list it
// was given, so that the screen behind shows them. The account itself is left alone: its links
// are the stored ones until the editor saves.
class AssetsLiabilitiesListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    // Shared with the links screen and the editor: all three change the one list.
    using LinksArray = std::shared_ptr<QList<BalancePtr>>;

    static constexpr double kHeaderHeight = 67;
    static constexpr double kRowHeight = 66;

    // links is the list the choice goes to; the choice starts from it. Without one the list
    // starts from a copy of the account's links.
    explicit AssetsLiabilitiesListViewController(BalancePtr balance, LinksArray links = nullptr,
                                                 QWidget* parent = nullptr);
    ~AssetsLiabilitiesListViewController() override;

    [[nodiscard]] BalancePtr balance() const;
    [[nodiscard]] LinksArray linksArray() const;
    // The accounts offered, fixed when the screen was made.
    [[nodiscard]] QList<BalancePtr> items() const;
    // The chosen accounts by primary key.
    [[nodiscard]] QHash<QString, BalancePtr> selectedItems() const;
    [[nodiscard]] bool isSelected(const BalancePtr& balance) const;

    // Puts the chosen accounts into the links list.
    void saveButtonClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

signals:
    // The chosen accounts were put into the links list.
    void linksChanged();

protected:
    void loadView() override;

private:
    BalancePtr m_balance;
    LinksArray m_linksArray;
    std::shared_ptr<BalanceLogic> m_balanceLogic;
    QList<BalancePtr> m_items;
    QHash<QString, BalancePtr> m_selectedItems;
};

} // namespace dorvask
