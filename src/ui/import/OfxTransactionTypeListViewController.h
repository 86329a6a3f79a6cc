#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>

#include <memory>

namespace dorvask {

class TransactionType;
class TransactionTypeLogic;

// The types a statement line may take: those that bring money in for an incoming line (income,
// transfer, asset sale, borrowing), those that send it out for an outgoing one (expense,
// transfer, asset purchase, repayment). A click hands the type to whoever listens to
// itemSelected; with nobody listening it opens the type's editor, as the detail button always
// does.
class OfxTransactionTypeListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    explicit OfxTransactionTypeListViewController(bool isIncome, QWidget* parent = nullptr);
    ~OfxTransactionTypeListViewController() override;

    [[nodiscard]] bool isIncome() const;
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> itemsArray() const;
    // Takes the four types from the logic and shows them.
    void loadItems();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    // The rows' detail buttons, found by their tag (section × 1000 + row).
    void accessoryButtonClick(QAbstractButton* button) override;

protected:
    void loadView() override;

private:
    void pushEditor(const std::shared_ptr<TransactionType>& type);

    std::shared_ptr<TransactionTypeLogic> m_logic;
    QList<std::shared_ptr<TransactionType>> m_itemsArray;
    bool m_isIncome = false;
};

} // namespace dorvask
