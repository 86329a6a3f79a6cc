#include "ui/accounts/BankInfoViewController.h"

#include "logic/OfxBankInfoLogic.h"
#include "ui/accounts/DirectConnectInfoButton.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

struct BankInfoViewController::Private
{
    std::optional<OfxBankInfo> ofxBankInfo;
};

BankInfoViewController::BankInfoViewController(const std::optional<OfxBankInfo>& ofxBankInfo,
                                               QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    d->ofxBankInfo = ofxBankInfo;
}

BankInfoViewController::~BankInfoViewController() = default;

std::optional<OfxBankInfo> BankInfoViewController::ofxBankInfo() const
{
    return d->ofxBankInfo;
}

bool BankInfoViewController::isReadOnly() const
{
    return d->ofxBankInfo && d->ofxBankInfo->isPreset();
}

OfxBankInfoLogic* BankInfoViewController::ofxBankInfoLogic() const
{
    return nullptr;
}

QList<UITextEditTableViewCell*> BankInfoViewController::cells() const
{
    return {};
}

UITextEditTableViewCell* BankInfoViewController::cell(Row row) const
{
    Q_UNUSED(row)
    return nullptr;
}

QString BankInfoViewController::rowText(Row row) const
{
    Q_UNUSED(row)
    return {};
}

UIThemeButton* BankInfoViewController::saveButton() const
{
    return nullptr;
}

UIThemeButton* BankInfoViewController::cancelButton() const
{
    return nullptr;
}

DirectConnectInfoButton* BankInfoViewController::infoButton() const
{
    return nullptr;
}

bool BankInfoViewController::checkData()
{
    return checkBankName() && checkFIId() && checkFIOrg() && checkFIUrl();
}

bool BankInfoViewController::checkBankName()
{
    return false;
}

bool BankInfoViewController::checkFIId()
{
    return false;
}

bool BankInfoViewController::checkFIOrg()
{
    return false;
}

bool BankInfoViewController::checkFIUrl()
{
    return false;
}

int BankInfoViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 0;
}

UIBaseTableViewCell* BankInfoViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return nullptr;
}

double BankInfoViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return UIBaseTableViewCell::kDefaultHeight;
}

void BankInfoViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
}

void BankInfoViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
}

void BankInfoViewController::saveButtonClick() {}

void BankInfoViewController::closeButtonClick() {}

void BankInfoViewController::helpButtonClick() {}

void BankInfoViewController::loadView()
{
    UIBaseTableViewController::loadView();
}

void BankInfoViewController::makeCells() {}

bool BankInfoViewController::checkNotEmpty(Row row)
{
    Q_UNUSED(row)
    return false;
}

void BankInfoViewController::resignKeyboard() {}

void BankInfoViewController::goBack() {}

} // namespace dorvask
