#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

namespace dorvask {

class UIThemeButton;
class UserAccount;
class UserAccountSyncLogic;

// The profile picker: every profile of the profile list by name, then those known only from
// the cloud (shown loading, not choosable). Choosing a row marks that profile as the chosen one
// in the profile list at once and reports it through itemSelected(this, profile); opening it is
// the opener's business. The add button and each row's detail button push the profile's
// settings page onto the picker's navigation stack.
//
// The rows follow the profile list: the screen observes its logic and reloads on every change.
class ProfileListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 47;

    // `selectAccount` is the profile shown as chosen; null chooses none.
    explicit ProfileListViewController(std::shared_ptr<UserAccount> selectAccount,
                                       QWidget* parent = nullptr);
    ~ProfileListViewController() override;

    // The profile list's logic of profiles; null without a profile list.
    [[nodiscard]] static UserAccountSyncLogic* profileLogic();
    // The key of the profile whose database is open; empty when none is.
    [[nodiscard]] static QString openProfileKey();
    // Makes the profile the list's last one, in memory and stored. False when it could not be
    // stored (the logic has told the user): memory then stays as it was too.
    [[nodiscard]] static bool storeAsLastAccount(const std::shared_ptr<UserAccount>& account);

    [[nodiscard]] QList<std::shared_ptr<UserAccount>> accountArray() const;
    [[nodiscard]] std::shared_ptr<UserAccount> lastAccountChange() const;
    // Only in the form-sheet role; null otherwise and until the view loads.
    [[nodiscard]] UIThemeButton* closeButton() const;
    // On the view in the form-sheet role, else on the bar; made when the view loads.
    [[nodiscard]] UIThemeButton* addButton() const;

    // Hands the popover back to its opener as if the user had closed it.
    void closeButtonClick();
    // Makes the chosen profile the list's last one unless it is the open one. True when it was
    // stored so.
    [[nodiscard]] bool saveLastAccountIfNeed();
    void addButtonClick();
    void loadData();

    void viewWillAppear() override;
    QSize contentSizeForViewInPopoverView() const override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    // The detail button of a row: that profile's settings page.
    void accessoryButtonClick(QAbstractButton* button) override;

protected:
    void loadView() override;

private:
    void observe();
    void stopObserving();
    void openSettings(std::shared_ptr<UserAccount> account, bool isLast);
    [[nodiscard]] std::shared_ptr<UserAccount> accountAtRow(int row) const;

    QList<std::shared_ptr<UserAccount>> m_accountArray;
    std::shared_ptr<UserAccount> m_lastAccountChange;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_addButton;
};

} // namespace dorvask
