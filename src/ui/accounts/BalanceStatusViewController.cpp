#include "ui/accounts/BalanceStatusViewController.h"

#include "model/Balance.h"
#include "ui/accounts/BalanceListViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTextEdit>

namespace dorvask {

// STUB: the popover's behaviour comes with its own work.
struct BalanceStatusViewController::Private
{
    std::shared_ptr<Balance> item;
    QPointer<BalanceListViewController> list;
    bool showSyncButton = false;
    qint32 status = 0;
    int syncCount = 0;
};

BalanceStatusViewController::BalanceStatusViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{}

BalanceStatusViewController::~BalanceStatusViewController() = default;

std::shared_ptr<Balance> BalanceStatusViewController::item() const
{
    return d->item;
}

void BalanceStatusViewController::setItem(const std::shared_ptr<Balance>& item)
{
    d->item = item;
}

BalanceListViewController* BalanceStatusViewController::balanceListViewController() const
{
    return d->list;
}

void BalanceStatusViewController::setBalanceListViewController(BalanceListViewController* list)
{
    d->list = list;
}

bool BalanceStatusViewController::showSyncButton() const
{
    return d->showSyncButton;
}

void BalanceStatusViewController::setShowSyncButton(bool show)
{
    d->showSyncButton = show;
}

qint32 BalanceStatusViewController::status() const
{
    return d->status;
}

int BalanceStatusViewController::syncCount() const
{
    return d->syncCount;
}

void BalanceStatusViewController::loadData() {}

QString BalanceStatusViewController::lastUpdateTitle() const
{
    return {};
}

void BalanceStatusViewController::setStatusValue(qint32 status)
{
    d->status = status;
}

QSize BalanceStatusViewController::contentSizeForViewInPopoverView() const
{
    return {};
}

void BalanceStatusViewController::showTransactionsWithType(int) {}
void BalanceStatusViewController::showTransactionTap() {}
void BalanceStatusViewController::showDuplicateTap() {}
void BalanceStatusViewController::createAdjustmetnTap() {}
void BalanceStatusViewController::ignoreTap() {}
void BalanceStatusViewController::syncAccountTap() {}
void BalanceStatusViewController::balanceChange() {}
void BalanceStatusViewController::directConnectSyncBegin() {}
void BalanceStatusViewController::directConnectSyncCompleteAndShowItem(
    const std::shared_ptr<Balance>&)
{}
void BalanceStatusViewController::directConnectSyncCompleteAndShowText(const QString&) {}
void BalanceStatusViewController::clearLogic() {}

QLabel* BalanceStatusViewController::lastUpdateLabel() const
{
    return nullptr;
}

QAbstractButton* BalanceStatusViewController::showTransactionsButton() const
{
    return nullptr;
}

QAbstractButton* BalanceStatusViewController::ignoreButton() const
{
    return nullptr;
}

QAbstractButton* BalanceStatusViewController::createAdjustmentButton() const
{
    return nullptr;
}

QAbstractButton* BalanceStatusViewController::duplicateButton() const
{
    return nullptr;
}

QLabel* BalanceStatusViewController::adjustmentLabel() const
{
    return nullptr;
}

UISyncButton* BalanceStatusViewController::syncButton() const
{
    return nullptr;
}

QTextEdit* BalanceStatusViewController::errorTextView() const
{
    return nullptr;
}

void BalanceStatusViewController::loadView() {}

} // namespace dorvask
