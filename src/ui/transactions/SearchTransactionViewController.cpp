#include "ui/transactions/SearchTransactionViewController.h"

#include "model/Transaction.h"

namespace dorvask {

// STUB: the search comes with its own work.
struct SearchTransactionViewController::Private
{
    QList<std::shared_ptr<Transaction>> results;
};

SearchTransactionViewController::SearchTransactionViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{}

SearchTransactionViewController::~SearchTransactionViewController() = default;

QList<std::shared_ptr<Transaction>> SearchTransactionViewController::searchResultArray() const
{
    return d->results;
}

void SearchTransactionViewController::searchCompleted(
    const QList<std::shared_ptr<Transaction>>& transactions)
{
    d->results = transactions;
}

} // namespace dorvask
