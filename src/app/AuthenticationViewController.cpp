/*
 * Builds the login panel in loadView(), lets the user pick a profile and lets them past once the
 * typed PIN is accepted for it. The delegate's account provider holds the last account, and the
 * profile button, the picker and the login read it from there, so a choice in the picker reaches
 * the PIN check through that shared state and not through a field here. Creation and placing are
 * separate: loadView() makes the widgets, refreshGui() gives them frames. A login runs check,
 * reload, store and hand-over in that order, and a finished PIN recovery goes down the same path
 * with an empty field.
 */
#include "app/AuthenticationViewController.h"

#include "app/AppDelegate.h"
#include "app/DesktopIdentity.h"
#include "app/ForgotPasswordViewController.h"
#include "app/ProfileListViewController.h"
#include "foundation/Archivable.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/Version.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QTimer>

namespace dorvask {

namespace {

// A control 270 wide at x 135 leaves 135 on its right in the 540 wide panel, so the controls are
// centred. That holds as long as 2 * kControlX + kControlWidth equals kPanelWidth.
constexpr double kControlX = 135;
constexpr double kControlWidth = 270;
constexpr double kButtonHeight = 37;
constexpr double kFieldHeight = 31;
constexpr double kControlSpacing = 20;
constexpr double kLogoSide = 170;

// Room between the panel's edge and the texts beside the logo.
constexpr double kPanelTextMargin = 10;
// The logo ends at 135 + 170 = 305, so the texts start 8 beyond it. With the margin above they get
// 540 - 313 - 10 = 217 of width.
constexpr double kLogoTextX = 313;
const QString kPanelPicture = QStringLiteral("About_fon.jpeg");
const QString kBackgroundPicture = QStringLiteral("background");

// The texts beside the logo, dark on the light panel so that they can be read.
UILabel* panelLabel(QWidget* parent, int size, int minimumSize)
{
    auto* label = new UILabel(parent);
    label->setBackgroundColor(Qt::transparent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextColor(UIConfiguration::modalDarkBraunColor());
    label->setFont(UIConfiguration::boldSystemFontOfSize(size));
    label->setMinimumFontSize(minimumSize);
    return label;
}

} // namespace

AuthenticationViewController::AuthenticationViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("AuthenticationViewController"));
    setControllerType(kControllerTypeFullScreen);
    setShowNavigationItem(true);
}

AuthenticationViewController::~AuthenticationViewController() = default;

UITextField* AuthenticationViewController::passwordTextField() const
{
    return m_passwordTextField;
}

UIThemeButton* AuthenticationViewController::profileButton() const
{
    return m_profileButton;
}

UIThemeButton* AuthenticationViewController::loginButton() const
{
    return m_loginButton;
}

UIImageView* AuthenticationViewController::centerImageView() const
{
    return m_centerImageView;
}

UILabel* AuthenticationViewController::label() const
{
    return m_label;
}

UIImageView* AuthenticationViewController::appIcon() const
{
    return m_appIcon;
}

UILabel* AuthenticationViewController::appName() const
{
    return m_appName;
}

UILabel* AuthenticationViewController::appSubName() const
{
    return m_appSubName;
}

UILabel* AuthenticationViewController::appVersion() const
{
    return m_appVersion;
}

// Holds what the last layoutPanel() run used, so it stays 0 until the first layout, whatever the
// orientation.
double AuthenticationViewController::otstupYForPortret() const
{
    return m_otstupYForPortret;
}

UIPopover* AuthenticationViewController::profilePickerPopover() const
{
    return m_profilePicker;
}

void AuthenticationViewController::loadView()
{
    UIBaseViewController::loadView();
    // Taken before any resize is handled, so that resizeEvent() compares with the real orientation
    // and not with the landscape default of the field.
    m_orientation = interfaceOrientation();

    // The title, logo, texts and controls below are children of this panel. Their frames are
    // therefore in panel coordinates, and hiding the panel for the recovery sheet hides them with
    // it.
    m_centerImageView = new UIImageView(kPanelPicture, this);
    // Pictures let clicks through, and with them the clicks meant for everything on them: the
    // panel carries the login's controls, so it takes them.
    m_centerImageView->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_centerImageView->show();

    m_label = new UILabel(Strings::text("LoginButtonTitle"), m_centerImageView);
    m_label->setBackgroundColor(Qt::transparent);
    m_label->setAlignment(Qt::AlignCenter);
    // Dark on the light panel, as the texts beside the logo: the bar colours are for a dark bar.
    m_label->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_label->setFont(UIConfiguration::barTitleFont());
    m_label->setMinimumFontSize(14);

    m_appIcon = new UIImageView(m_centerImageView);
    m_appIcon->setImage(DesktopIdentity::logo(int(kLogoSide)));

    m_appName = panelLabel(m_centerImageView, 25, 20);
    m_appName->setText(Strings::text("AppTitle"));
    m_appSubName = panelLabel(m_centerImageView, 15, 15);
    m_appSubName->setText(Strings::text("AppSubNameTitle"));
    m_appVersion = panelLabel(m_centerImageView, 15, 0);
    m_appVersion->setText(Strings::text("VersionTitle").arg(QLatin1String(kApplicationVersion)));

    // Has to come before showLastAccountName(): the button's title is read from the last account,
    // which this may just have picked.
    markLastOfListIfNoneIsLast();

    m_profileButton = UIConfiguration::deleteButtonWithFrame(QRectF(), QString());
    m_profileButton->setParent(m_centerImageView);
    connect(m_profileButton, &UIThemeButton::clicked, this,
            &AuthenticationViewController::profileButtonClick);
    showLastAccountName();

    m_passwordTextField = new UITextField(m_centerImageView);
    // A field of its own on the panel, so it gets the desktop's framed, filled look back.
    m_passwordTextField->QLineEdit::setFrame(true);
    QPalette colours = m_passwordTextField->palette();
    colours.setColor(QPalette::Base, Qt::white);
    m_passwordTextField->setPalette(colours);
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setClearButtonWhileEditing(true);
    m_passwordTextField->setFont(UIConfiguration::systemFontOfSize(15));
    m_passwordTextField->setPlaceholderText(Strings::text("AccountPasswordPlaceholder"));
    // Enter in the field does the same as a click on the login button, after the field has given
    // up the keyboard.
    connect(m_passwordTextField, &QLineEdit::returnPressed, this, [this] {
        m_passwordTextField->resignFirstResponder();
        loginButtonClick();
    });

    // Every control gets its frame from the layout below.
    m_loginButton =
        UIConfiguration::deleteButtonWithFrame(QRectF(), Strings::text("LoginButtonTitle"));
    m_loginButton->setParent(m_centerImageView);
    connect(m_loginButton, &UIThemeButton::clicked, this,
            &AuthenticationViewController::loginButtonClick);

    // The panel was shown before its children were made, and Qt leaves a child hidden when it is
    // added to a parent that is already visible. The two buttons also went through setParent(),
    // which hides a widget. So each direct child is shown here.
    for (QWidget* control :
         m_centerImageView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->show();
    // Comes last because layoutPanel() uses the panel's children without null checks, so they must
    // all exist by now.
    refreshGui();
}

// Returns early while there is no panel to place. The background and the bar are optional and are
// skipped when absent, but the panel is laid out either way.
void AuthenticationViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    if (!isViewLoaded() || !m_centerImageView)
        return;
    const bool portrait = isPortrait();
    // The login is the whole window: its background fills it, whatever its size, and the bar
    // above the panel runs across it.
    if (UIImageView* background = backgroundImageView()) {
        background->setImageName(kBackgroundPicture);
        background->setFrame(QRectF(rect()));
    }
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        const double inset = portrait ? 12 : 14;
        const QRectF frame = bar->frame();
        // The inset is taken from both sides: a landscape window 1024 wide gives a bar of 1024 -
        // 28 = 996. The lower bound keeps the width from going negative in a window narrower than
        // the two insets.
        bar->setFrame(QRectF(inset, frame.y(), std::max(0.0, width() - 2 * inset), frame.height()));
    }
    layoutPanel();
}

void AuthenticationViewController::layoutPanel()
{
    const bool portrait = isPortrait();
    const double w = width();
    const double h = height();
    // Centred from a height of 768 on, where the panel starts at (768 - 620) / 2 = 74. In a lower
    // window it sits at the top edge, which leaves as much of its lower part visible as possible.
    const double panelY = h >= 768 ? (h - kPanelHeight) / 2 : 0;
    m_centerImageView->setFrame(QRectF((w - kPanelWidth) / 2, panelY, kPanelWidth, kPanelHeight));

    // f moves the logo and its texts, g moves them and the controls below. In landscape the logo's
    // top is 15 + 0 + 45 = 60, in portrait -30 + 95 + 45 = 110. The logo thus drops by 50 while
    // the controls drop by 95, and the gap between the logo and the profile button grows from 10
    // to 55.
    const double f = portrait ? -30 : 15;
    const double g = portrait ? kPortraitOffset : 0;
    m_otstupYForPortret = g;

    m_label->setFrame(QRectF(0, 14, kPanelWidth, 26));
    m_appIcon->setFrame(QRectF(kControlX, f + g + 45, kLogoSide, kLogoSide));
    const double textWidth = kPanelWidth - kLogoTextX - kPanelTextMargin;
    m_appName->setFrame(QRectF(kLogoTextX, f + g + 90, textWidth, 40));
    m_appSubName->setFrame(QRectF(kLogoTextX, f + g + 115, textWidth, 40));
    m_appVersion->setFrame(QRectF(kLogoTextX, f + g + 150, textWidth, 15));
    m_profileButton->setFrame(QRectF(kControlX, g + 240, kControlWidth, kButtonHeight));
    // The controls are stacked from the profile button down. In landscape the field starts at 240
    // + 37 + 20 = 297 and the login button at 297 + 31 + 20 = 348; in portrait both are 95 lower.
    const double fieldY = g + 240 + kButtonHeight + kControlSpacing;
    m_passwordTextField->setFrame(QRectF(kControlX, fieldY, kControlWidth, kFieldHeight));
    m_loginButton->setFrame(
        QRectF(kControlX, fieldY + kFieldHeight + kControlSpacing, kControlWidth, kButtonHeight));
}

void AuthenticationViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    // The keyboard is up at once, so the PIN can be typed without a click. The field is shown
    // only after this, and what else the window shows with it may take the keyboard first: the
    // field takes it once the window has settled.
    if (!m_passwordTextField)
        return;
    m_passwordTextField->becomeFirstResponder();
    // The field is the timer's context object, so the call is dropped if the field is destroyed
    // before the event loop gets to it.
    QTimer::singleShot(0, m_passwordTextField, [field = m_passwordTextField] {
        if (field->isVisible())
            field->becomeFirstResponder();
    });
}

void AuthenticationViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    if (!isViewLoaded())
        return;
    // A resize that keeps the orientation ends here and leaves an open picker alone.
    const int orientation = interfaceOrientation();
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // The picker would point at the button's old place; the user opens it again.
    if (m_profilePicker)
        m_profilePicker->dismiss(true);
}

// Null when there is no delegate or the delegate has no provider, so callers check the result
// before using it.
std::shared_ptr<AccountDataProvider> AuthenticationViewController::accountProvider() const
{
    AppDelegate* delegate = appDelegate();
    return delegate != nullptr ? delegate->accountProvider() : nullptr;
}

std::shared_ptr<UserAccount> AuthenticationViewController::lastAccount() const
{
    const std::shared_ptr<AccountDataProvider> provider = accountProvider();
    return provider ? provider->lastAccount() : nullptr;
}

// Changes what the delegate holds and stores nothing itself. Without a delegate the account is
// dropped, and lastAccount() stays null as well.
void AuthenticationViewController::setLastAccountInMemory(std::shared_ptr<UserAccount> account)
{
    if (AppDelegate* delegate = appDelegate())
        delegate->setLastAccountInMemory(std::move(account));
}

// Gives the login a profile to check the PIN against when none is marked as last. An existing last
// account is never replaced. With profiles A, B and C and no last one, C is taken; with an empty
// list nothing changes and the button asks for a choice.
void AuthenticationViewController::markLastOfListIfNoneIsLast()
{
    const std::shared_ptr<AccountDataProvider> provider = accountProvider();
    if (!provider || provider->lastAccount())
        return;
    ProfileListLogic* logic = provider->accountLogic();
    if (logic == nullptr)
        return;
    const QList<std::shared_ptr<UserAccount>> accounts = logic->arrayObject();
    if (accounts.isEmpty())
        return;
    // Only in memory: the choice is stored once the user got in with it.
    const std::shared_ptr<UserAccount> account = accounts.last();
    account->setIsLast(true);
    setLastAccountInMemory(account);
}

// Also run when the picker closes, so the button goes back to the account that is really the last
// one, or to the prompt when there is none.
void AuthenticationViewController::showLastAccountName()
{
    if (!m_profileButton)
        return;
    const std::shared_ptr<UserAccount> last = lastAccount();
    m_profileButton->setText(last ? last->name() : Strings::text("SelectAccountButtonTitle"));
}

void AuthenticationViewController::profileButtonClick()
{
    if (!accountProvider() || !m_profileButton)
        return;

    // The picker is built on demand and given up in popoverDidDismiss(), so each new one starts
    // its list with the account that is last at that moment. If one still exists, it is just
    // presented again.
    if (!m_profilePicker) {
        auto* list = new ProfileListViewController(lastAccount());
        list->setControllerType(kControllerTypePopoverContent);
        auto* stack = new NavigationController(list);
        stack->setNavigationBarHidden(true);
        auto* picker = new PopoverController(stack, this);
        picker->setPopoverContentSize(list->contentSizeForViewInPopoverView());
        list->setPopoverController(picker);
        m_profilePicker = picker;
        connect(picker, &UIPopover::popoverDidDismiss, this,
                &AuthenticationViewController::popoverDidDismiss);
        connect(list, &UIBaseViewController::itemSelected, this,
                [this](UIBaseViewController*, const QVariant& item) {
                    // The item arrives as a variant and is turned back into an account;
                    // profileChosen() accepts a null result.
                    profileChosen(archivable::fromVariant<UserAccount>(item));
                });
    }
    // The field has the base popover type, so the cast gets back the class that can be presented
    // from a rectangle. The button's geometry is relative to its parent, which is why the panel is
    // passed as the view that the rectangle belongs to.
    if (auto* picker = qobject_cast<PopoverController*>(m_profilePicker.data()))
        picker->presentPopoverFromRect(m_profileButton->geometry(), m_centerImageView,
                                       UIPopover::ArrowDirection::Left, true);
}

// A null account changes nothing and only closes the picker.
void AuthenticationViewController::profileChosen(const std::shared_ptr<UserAccount>& account)
{
    if (account) {
        if (m_profileButton)
            m_profileButton->setText(account->name());
        const std::shared_ptr<AccountDataProvider> provider = accountProvider();
        const std::shared_ptr<UserAccount> last = provider ? provider->lastAccount() : nullptr;
        // Accounts are compared by primary key, so another object for the same profile still
        // counts as the same. The flag alone is not enough: an account marked as last while the
        // provider holds a different one is set and stored again.
        const bool alreadyLast =
            account->isLast() && last && last->primaryKey() == account->primaryKey();
        if (provider && !alreadyLast) {
            // The account goes into memory first, since saveLastAccount() takes no argument that
            // would name it. If storing fails, the choice still holds in memory and the failure is
            // only logged.
            setLastAccountInMemory(account);
            ProfileListLogic* logic = provider->accountLogic();
            if (logic == nullptr || !logic->saveLastAccount())
                logMessage(QStringLiteral("The chosen profile could not be stored as the last"));
        }
    }
    if (m_profilePicker && m_profilePicker->isPopoverVisible())
        m_profilePicker->dismiss(true);
}

void AuthenticationViewController::popoverDidDismiss()
{
    showLastAccountName();
    if (m_profilePicker) {
        // This runs inside the picker's own signal, so the picker must outlive the call and is
        // deleted later. The pointer is cleared by hand because until that deletion it would still
        // be set, and the next click would present the old picker.
        m_profilePicker->deleteLater();
        m_profilePicker = nullptr;
    }
}

void AuthenticationViewController::loginButtonClick()
{
    const std::shared_ptr<AccountDataProvider> provider = accountProvider();
    if (!provider || !m_passwordTextField) {
        logMessage(QStringLiteral("A login was asked for without a profile list"));
        return;
    }
    const std::shared_ptr<UserAccount> last = provider->lastAccount();
    // A wrong PIN was already told to the user by the check; the typed text stays for a retry.
    if (!provider->checkPassword(m_passwordTextField->text(), last))
        return;

    m_passwordTextField->resignFirstResponder();
    // Reloading and storing happen only with this kind of logic; with any other the login goes
    // straight on. A failure of either is logged and does not stop the login, as the PIN has
    // already been accepted.
    if (auto* logic = dynamic_cast<UserAccountSyncLogic*>(provider->accountLogic())) {
        if (!logic->reloadObject(last))
            logMessage(QStringLiteral("The profile could not be read again after the login"));
        // Asked after the reload, so the flag is the one the reload left. The in-memory mark from
        // markLastOfListIfNoneIsLast() is set without being stored, and asking earlier would take
        // it for a stored one.
        if (!last->isLast() && !logic->saveLastAccount())
            logMessage(QStringLiteral("The profile could not be stored as the last"));
    }
    didAuthentication();
}

void AuthenticationViewController::showForgotPassword()
{
    if (m_passwordTextField)
        m_passwordTextField->resignFirstResponder();
    // The panel makes way for the sheet and comes back with its answer.
    if (m_centerImageView)
        m_centerImageView->hide();
    auto* sheet = new ForgotPasswordViewController;
    // The sheet answers with an item: one that holds an account means the PIN was reset, anything
    // else means it was not. Both answers must reach forgotPasswordFinished(), which brings the
    // hidden panel back.
    connect(sheet, &UIBaseViewController::itemSelected, this,
            [this](UIBaseViewController*, const QVariant& item) {
                forgotPasswordFinished(archivable::fromVariant<UserAccount>(item) != nullptr);
            });
    ModalPresenter::current()->presentModal(sheet, this, true);
}

void AuthenticationViewController::forgotPasswordFinished(bool reset)
{
    if (m_centerImageView)
        m_centerImageView->show();
    if (!reset)
        return;
    // The PIN is empty now; the login goes through by itself once the recovery screen is gone.
    QTimer::singleShot(0, this, [this] {
        // Text typed before the recovery would be checked against the emptied PIN, so the field is
        // cleared first. The login then takes the ordinary path, where checkPassword() still
        // decides.
        if (m_passwordTextField)
            m_passwordTextField->clear();
        loginButtonClick();
    });
}

void AuthenticationViewController::didAuthentication()
{
    if (AppDelegate* delegate = appDelegate())
        delegate->didAuthentication();
}

void AuthenticationViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_profilePicker)
        m_profilePicker->dismiss(false);
}

} // namespace dorvask
