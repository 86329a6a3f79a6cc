#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QRectF>

#include <memory>

namespace dorvask {

class AccountDataProvider;
class UIImageView;
class UILabel;
class UITextField;
class UIThemeButton;
class UIPopover;
class UserAccount;

// The PIN gate: the login screen that is the window's root while no profile is open, and the
// lock screen the delegate puts over the interface when a protected profile goes to the
// background. The same screen serves both; only the delegate knows which it is.
//
// A right PIN marks the chosen profile as the last one and hands over to the delegate's
// didAuthentication(). A wrong PIN leaves everything as it was, typed text included: the
// profile list's check has already told the user.
//
// The panel is laid out with fixed frames for a landscape window (1024 × 768) and a portrait one
// (768 × 1024), from the top-left corner.
class AuthenticationViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The panel's size and the extra drop of its lower controls in portrait.
    static constexpr double kPanelWidth = 540;
    static constexpr double kPanelHeight = 620;
    static constexpr double kPortraitOffset = 95;

    explicit AuthenticationViewController(QWidget* parent = nullptr);
    ~AuthenticationViewController() override;

    // Made when the view loads (the first show, or loadViewIfNeeded()).
    [[nodiscard]] UITextField* passwordTextField() const;
    [[nodiscard]] UIThemeButton* profileButton() const;
    [[nodiscard]] UIThemeButton* loginButton() const;
    [[nodiscard]] UIImageView* centerImageView() const;
    [[nodiscard]] UILabel* label() const;
    [[nodiscard]] UIImageView* appIcon() const;
    [[nodiscard]] UILabel* appName() const;
    [[nodiscard]] UILabel* appSubName() const;
    [[nodiscard]] UILabel* appVersion() const;
    // The extra vertical offset of the lower controls: 95 in portrait, 0 in landscape.
    [[nodiscard]] double otstupYForPortret() const;

    // The profile picker (the profile list in a popover); null until the profile button was
    // clicked, and again after the user closed it.
    [[nodiscard]] UIPopover* profilePickerPopover() const;

    void refreshGui() override;
    void viewWillAppear() override;

    void profileButtonClick();
    // Checks the typed PIN against the last profile; on success hands over to the delegate.
    void loginButtonClick();
    // Puts the PIN recovery sheet up, the panel hidden until the sheet answers.
    void showForgotPassword();
    void didAuthentication();
    // A profile chosen in the picker: it becomes the last profile and the button's title.
    void profileChosen(const std::shared_ptr<UserAccount>& account);
    // The recovery screen closed; with `reset` the PIN is now empty and the login runs by
    // itself.
    void forgotPasswordFinished(bool reset);
    void hideAllPopover() override;

protected:
    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::shared_ptr<AccountDataProvider> accountProvider() const;
    [[nodiscard]] std::shared_ptr<UserAccount> lastAccount() const;
    void setLastAccountInMemory(std::shared_ptr<UserAccount> account);
    void markLastOfListIfNoneIsLast();
    void showLastAccountName();
    void popoverDidDismiss();
    void layoutPanel();

    QPointer<UITextField> m_passwordTextField;
    QPointer<UIImageView> m_centerImageView;
    QPointer<UIThemeButton> m_profileButton;
    double m_otstupYForPortret = 0;
    QPointer<UILabel> m_label;
    QPointer<UIImageView> m_appIcon;
    QPointer<UILabel> m_appName;
    QPointer<UILabel> m_appSubName;
    QPointer<UILabel> m_appVersion;
    QPointer<UIThemeButton> m_loginButton;
    QPointer<UIPopover> m_profilePicker;
    // The orientation the panel was last laid out for; a change closes the picker.
    int m_orientation = kOrientationLandscape;
};

} // namespace dorvask
