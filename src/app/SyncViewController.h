#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class UILabel;
class UIThemeButton;
class UserAccount;

// Synchronising a profile with another device face to face. The peer session is not offered
// yet: the page names itself and the profile it was opened for, and its back button leaves it.
class SyncViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit SyncViewController(std::shared_ptr<UserAccount> account, QWidget* parent = nullptr);
    ~SyncViewController() override;

    [[nodiscard]] std::shared_ptr<UserAccount> account() const;
    // Made when the view loads.
    [[nodiscard]] UILabel* profileLabel() const;
    [[nodiscard]] UIThemeButton* backButton() const;

protected:
    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();

    std::shared_ptr<UserAccount> m_account;
    QPointer<UILabel> m_profileLabel;
    QPointer<UIThemeButton> m_backButton;
};

} // namespace dorvask
