/*
 * Builds a plain page that shows one profile's name centred below a bar with a back button. The
 * title text comes from the key the subclass passes, and the label is placed when the view loads
 * and again on each resize.
 */
#include "app/ProfilePageViewController.h"

#include "foundation/Strings.h"
#include "model/UserAccount.h"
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

ProfilePageViewController::ProfilePageViewController(std::shared_ptr<UserAccount> account,
                                                     const char* titleKey, QWidget* parent)
    : UIBaseViewController(parent)
    , m_account(std::move(account))
{
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text(titleKey));
}

ProfilePageViewController::~ProfilePageViewController() = default;

std::shared_ptr<UserAccount> ProfilePageViewController::account() const
{
    return m_account;
}

UILabel* ProfilePageViewController::profileLabel() const
{
    return m_profileLabel;
}

UIThemeButton* ProfilePageViewController::backButton() const
{
    return m_backButton;
}

void ProfilePageViewController::loadView()
{
    UIBaseViewController::loadView();
    // The stack's own bar is hidden in the profile sheet, so the way back is on the page's bar.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // Without a bar no button is made, and backButton() stays null.
        m_backButton = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(m_backButton, &UIThemeButton::clicked, this,
                &ProfilePageViewController::backButtonClick);
        bar->setLeftView(m_backButton);
    }
    // A null profile leaves the label empty. The name is read once, so a later rename does not
    // reach a page that is already loaded.
    m_profileLabel = new UILabel(m_account ? m_account->name() : QString(), this);
    m_profileLabel->setObjectName(QStringLiteral("profileLabel"));
    m_profileLabel->setAlignment(Qt::AlignCenter);
    m_profileLabel->setTextColor(UIConfiguration::systemWhiteColor());
    m_profileLabel->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_profileLabel->show();
    placeLabel();
}

void ProfilePageViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    placeLabel();
}

void ProfilePageViewController::placeLabel()
{
    // The label keeps 20 free on either side: a page 540 wide gives it 500, and one narrower than
    // 40 gives it 0 instead of a negative width. A resize before the view is loaded finds no label
    // and does nothing.
    if (m_profileLabel)
        m_profileLabel->setFrame(
            QRectF(kLabelSide, kLabelTop, std::max(0.0, width() - 2 * kLabelSide), kLabelHeight));
}

} // namespace dorvask
