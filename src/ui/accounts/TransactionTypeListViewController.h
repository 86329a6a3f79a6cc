#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace dorvask {

class MoreTableViewCell;
class TransactionType;
class TransactionTypeLogic;

// The transaction types a user picks from: expense, income and transfer at once, the four
// others behind a "more" row that folds them in and out. A click on a type hands it to whoever
// listens to itemSelected and leaves the list open, so the opener decides when it closes; the
// detail button of a type opens its editor. The list follows the type logic while it exists.
class TransactionTypeListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    // How many types show above the "more" row.
    static constexpr int kCommonTypeCount = 3;
    static constexpr int kTypesSection = 0;
    static constexpr int kMoreSection = 1;

    explicit TransactionTypeListViewController(QWidget* parent = nullptr);
    ~TransactionTypeListViewController() override;

    // The logic's live types, in the order of their identifiers.
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> itemsArray() const;
    // Null until the view loads.
    [[nodiscard]] MoreTableViewCell* moreCell() const;
    // The type a row shows; null for the "more" row and outside the rows.
    [[nodiscard]] std::shared_ptr<TransactionType>
    itemAtIndexPath(const IndexPath& indexPath) const;

    // Takes the logic's types again and shows them.
    void loadItems();

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    // The rows' detail buttons, found by their tag (section × 1000 + row).
    void accessoryButtonClick(QAbstractButton* button) override;

protected:
    void loadView() override;

private:
    void toggleMore();
    void pushEditor(const std::shared_ptr<TransactionType>& type);

    std::shared_ptr<TransactionTypeLogic> m_logic;
    QList<std::shared_ptr<TransactionType>> m_itemsArray;
    QPointer<MoreTableViewCell> m_moreCell;
};

} // namespace dorvask
