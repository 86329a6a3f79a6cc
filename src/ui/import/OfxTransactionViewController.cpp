#include "ui/import/OfxTransactionViewController.h"

#include "model/Balance.h"
#include "model/OfxTransaction.h"
#include "ui/kit/NavigationController.h"

namespace dorvask {

struct OfxTransactionViewController::Private
{
    LinePtr item;
    BalancePtr currentBalance;
    OfxFileParser* parser = nullptr;
    bool isChanged = false;
};

OfxTransactionViewController::OfxTransactionViewController(const LinePtr& item,
                                                           const BalancePtr& currentBalance,
                                                           QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    d->item = item;
    d->currentBalance = currentBalance;
    setControllerType(kControllerTypeFormSheet);
}

OfxTransactionViewController::~OfxTransactionViewController() = default;

OfxTransactionViewController::LinePtr OfxTransactionViewController::item() const
{
    return d->item;
}

void OfxTransactionViewController::setItem(const LinePtr& item)
{
    d->item = item;
}

OfxFileParser* OfxTransactionViewController::parser() const
{
    return d->parser;
}

void OfxTransactionViewController::setParser(OfxFileParser* parser)
{
    d->parser = parser;
}

OfxTransactionViewController::BalancePtr OfxTransactionViewController::currentBalance() const
{
    return d->currentBalance;
}

void OfxTransactionViewController::setCurrentBalance(const BalancePtr& currentBalance)
{
    d->currentBalance = currentBalance;
}

QVariant OfxTransactionViewController::lineToVariant(const LinePtr& line)
{
    return QVariant::fromValue(line);
}

OfxTransactionViewController::LinePtr
OfxTransactionViewController::lineFromVariant(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<LinePtr>())
        return nullptr;
    return value.value<LinePtr>();
}

bool OfxTransactionViewController::isChanged() const
{
    return d->isChanged;
}

void OfxTransactionViewController::backButtonClick()
{
    if (d->isChanged)
        emit itemSelected(this, lineToVariant(d->item));
    if (NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

void OfxTransactionViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
}

void OfxTransactionViewController::hideAllPopover() {}

void OfxTransactionViewController::accessoryButtonClick(QAbstractButton* button)
{
    (void)button;
}

void OfxTransactionViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    (void)sender;
}

} // namespace dorvask
