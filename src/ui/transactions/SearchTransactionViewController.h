#pragma once

#include "logic/TransactionLogicDelegate.h"
#include "ui/kit/UIBaseViewController.h"

#include <QList>

#include <memory>

namespace dorvask {

class Transaction;

// The transaction search the bill minder opens: a search field over a list of the registered
// and imported transactions that match, newest first, each a bill row whose check pays or
// takes back the transaction on the spot.
class SearchTransactionViewController : public UIBaseViewController, public TransactionLogicDelegate
{
    Q_OBJECT

public:
    explicit SearchTransactionViewController(QWidget* parent = nullptr);
    ~SearchTransactionViewController() override;

    [[nodiscard]] QList<std::shared_ptr<Transaction>> searchResultArray() const;
    void searchCompleted(const QList<std::shared_ptr<Transaction>>& transactions) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
