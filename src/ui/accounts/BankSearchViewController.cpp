#include "ui/accounts/BankSearchViewController.h"

#include "logic/OfxBankInfoLogic.h"
#include "ui/accounts/BankInfoViewController.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>

namespace dorvask {

struct BankSearchViewController::Private
{
    QList<OfxBankInfo> dataSource;
    QList<OfxBankInfo> tableData;
    std::optional<OfxBankInfo> selectedItem;
    bool dataLoaded = false;
};

BankSearchViewController::BankSearchViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{}

BankSearchViewController::~BankSearchViewController() = default;

QLineEdit* BankSearchViewController::searchBar() const
{
    return nullptr;
}

UIThemeButton* BankSearchViewController::addButton() const
{
    return nullptr;
}

QList<OfxBankInfo> BankSearchViewController::dataSource() const
{
    return d->dataSource;
}

QList<OfxBankInfo> BankSearchViewController::tableData() const
{
    return d->tableData;
}

std::optional<OfxBankInfo> BankSearchViewController::selectedItem() const
{
    return d->selectedItem;
}

bool BankSearchViewController::dataLoaded() const
{
    return d->dataLoaded;
}

OfxBankInfoLogic* BankSearchViewController::ofxBankInfoLogic() const
{
    return nullptr;
}

BankInfoViewController* BankSearchViewController::bankInfoController() const
{
    return nullptr;
}

void BankSearchViewController::loadBankList() {}

void BankSearchViewController::searchBankNameWithText(const QString& text)
{
    Q_UNUSED(text)
}

bool BankSearchViewController::canEditRowAtIndexPath(const IndexPath& indexPath) const
{
    Q_UNUSED(indexPath)
    return false;
}

bool BankSearchViewController::deleteRowAtIndexPath(const IndexPath& indexPath)
{
    Q_UNUSED(indexPath)
    return false;
}

QMenu* BankSearchViewController::showDeleteMenuForRowAtIndexPath(const IndexPath& indexPath)
{
    Q_UNUSED(indexPath)
    return nullptr;
}

QMenu* BankSearchViewController::deleteMenu() const
{
    return nullptr;
}

void BankSearchViewController::showBankInfo(const OfxBankInfo& bankInfo)
{
    Q_UNUSED(bankInfo)
}

void BankSearchViewController::addButtonClick() {}

int BankSearchViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return int(d->tableData.size());
}

UIBaseTableViewCell* BankSearchViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return nullptr;
}

void BankSearchViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
}

void BankSearchViewController::accessoryButtonClick(QAbstractButton* button)
{
    Q_UNUSED(button)
}

void BankSearchViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
}

void BankSearchViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
}

void BankSearchViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                              const QVariant& item)
{
    Q_UNUSED(sender)
    Q_UNUSED(item)
}

void BankSearchViewController::loadView()
{
    UIBaseTableViewController::loadView();
}

void BankSearchViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
}

bool BankSearchViewController::eventFilter(QObject* watched, QEvent* event)
{
    return UIBaseTableViewController::eventFilter(watched, event);
}

void BankSearchViewController::chooseRowAtIndexPath(const IndexPath& indexPath)
{
    Q_UNUSED(indexPath)
}

void BankSearchViewController::moveCurrentRow(int step)
{
    Q_UNUSED(step)
}

std::optional<OfxBankInfo>
BankSearchViewController::bankAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= d->tableData.size())
        return std::nullopt;
    return d->tableData.at(indexPath.row);
}

std::optional<IndexPath> BankSearchViewController::indexPathOfBank(const QString& primaryKey) const
{
    Q_UNUSED(primaryKey)
    return std::nullopt;
}

void BankSearchViewController::deleteBank(const OfxBankInfo& bankInfo)
{
    Q_UNUSED(bankInfo)
}

void BankSearchViewController::pushEditor(const std::optional<OfxBankInfo>& bankInfo)
{
    Q_UNUSED(bankInfo)
}

} // namespace dorvask
