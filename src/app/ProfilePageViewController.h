#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class UILabel;
class UIThemeButton;
class UserAccount;

// A page of the profile sheet about one profile whose work is still to come: it names itself
// and the profile it was opened for, and its back button leaves it.
class ProfilePageViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    ~ProfilePageViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> account() const;
    // Made when the view loads.
    [[nodiscard]] UILabel* profileLabel() const;
    [[nodiscard]] UIThemeButton* backButton() const;

protected:
    // `titleKey` names the page's title text.
    ProfilePageViewController(std::shared_ptr<UserAccount> account, const char* titleKey,
                              QWidget* parent);

    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();

    std::shared_ptr<UserAccount> m_account;
    QPointer<UILabel> m_profileLabel;
    QPointer<UIThemeButton> m_backButton;
};

} // namespace dorvask
