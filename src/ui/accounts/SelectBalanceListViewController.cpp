#include "ui/accounts/SelectBalanceListViewController.h"

namespace dorvask {

struct SelectBalanceListViewController::Private
{
    qint32 balanceType = 0;
    bool isModal = false;
};

SelectBalanceListViewController::SelectBalanceListViewController(qint32 balanceType,
                                                                 QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("SelectBalanceListViewController"));
    d->balanceType = balanceType;
}

SelectBalanceListViewController::~SelectBalanceListViewController() = default;

qint32 SelectBalanceListViewController::balanceType() const
{
    return d->balanceType;
}

bool SelectBalanceListViewController::isModal() const
{
    return d->isModal;
}

void SelectBalanceListViewController::setIsModal(bool isModal)
{
    d->isModal = isModal;
}

} // namespace dorvask
