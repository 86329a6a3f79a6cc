#include "ui/accounts/DirectConnectSettingsViewController.h"

#include "foundation/Strings.h"
#include "model/Balance.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

DirectConnectSettingsViewController::DirectConnectSettingsViewController(
    std::shared_ptr<Balance> cashFlow, const OfxBankInfo& ofxBankInfo, const OfxAccount& ofxAccount,
    const QDateTime& ofxUpdateFromDate, bool useDirectConnect, QWidget* parent)
    : UIBaseViewController(parent)
    , m_cashFlow(std::move(cashFlow))
{
    m_settings.useDirectConnect = useDirectConnect;
    m_settings.bankInfo = ofxBankInfo;
    m_settings.ofxAccount = ofxAccount;
    m_settings.ofxUpdateFromDate = ofxUpdateFromDate;
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("DirectConnectBankTitle"));
}

DirectConnectSettingsViewController::~DirectConnectSettingsViewController() = default;

std::shared_ptr<Balance> DirectConnectSettingsViewController::cashFlow() const
{
    return m_cashFlow;
}

DirectConnectSettings DirectConnectSettingsViewController::settings() const
{
    return m_settings;
}

bool DirectConnectSettingsViewController::withChangeCash() const
{
    return m_withChangeCash;
}

void DirectConnectSettingsViewController::setWithChangeCash(bool withChangeCash)
{
    m_withChangeCash = withChangeCash;
}

void DirectConnectSettingsViewController::handBack(const DirectConnectSettings& settings)
{
    m_settings = settings;
    emit itemSelected(this, QVariant::fromValue(m_settings));
    if (NavigationController* stack = navigationController();
        stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
}

void DirectConnectSettingsViewController::saveButtonClick()
{
    handBack(m_settings);
}

void DirectConnectSettingsViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(back, &QAbstractButton::clicked, this, &UIBaseViewController::backButtonClick);
        bar->setLeftView(back);
        UIThemeButton* save = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(save, &QAbstractButton::clicked, this,
                &DirectConnectSettingsViewController::saveButtonClick);
        bar->setRightView(save);
    }
}

} // namespace dorvask
