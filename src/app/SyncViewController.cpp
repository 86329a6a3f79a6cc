#include "app/SyncViewController.h"

#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kLabelTop = 80;
constexpr double kLabelHeight = 30;
constexpr double kLabelSide = 20;

} // namespace

SyncViewController::SyncViewController(std::shared_ptr<UserAccount> account, QWidget* parent)
    : UIBaseViewController(parent)
    , m_account(std::move(account))
{
    setObjectName(QStringLiteral("SyncViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("SyncLabelTitle"));
}

SyncViewController::~SyncViewController() = default;

std::shared_ptr<UserAccount> SyncViewController::account() const
{
    return m_account;
}

UILabel* SyncViewController::profileLabel() const
{
    return m_profileLabel;
}

UIThemeButton* SyncViewController::backButton() const
{
    return m_backButton;
}

void SyncViewController::loadView()
{
    UIBaseViewController::loadView();
    // The stack's own bar is hidden in the profile sheet, so the way back is on the page's bar.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_backButton = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(m_backButton, &UIThemeButton::clicked, this, &SyncViewController::backButtonClick);
        bar->setLeftView(m_backButton);
    }
    m_profileLabel = new UILabel(m_account ? m_account->name() : QString(), this);
    m_profileLabel->setObjectName(QStringLiteral("profileLabel"));
    m_profileLabel->setAlignment(Qt::AlignCenter);
    m_profileLabel->setTextColor(UIConfiguration::systemWhiteColor());
    m_profileLabel->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_profileLabel->show();
    placeLabel();
}

void SyncViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    placeLabel();
}

void SyncViewController::placeLabel()
{
    if (m_profileLabel)
        m_profileLabel->setFrame(
            QRectF(kLabelSide, kLabelTop, std::max(0.0, width() - 2 * kLabelSide), kLabelHeight));
}

} // namespace dorvask
