#pragma once

#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointer>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace dorvask {

class Balance;
class ItemTableViewCell;
class PopoverController;
class UIImageTableViewCell;
class UISwitchTableViewCell;
class UITextEditTableViewCell;
class UIThemeButton;

// What the bank-connection settings hand back on save: whether the account downloads from its
// bank, the bank with the sign-on and the bank account chosen, and the first day to download
// (null when none was chosen). A bank left out has an empty bankName, a bank account left out a
// serviceType of 0.
struct DirectConnectSettings
{
    bool useDirectConnect = false;
    OfxBankInfo bankInfo;
    OfxAccount ofxAccount;
    QDateTime ofxUpdateFromDate;
};

// The form that connects one account to its bank: the bank, the sign-on at the bank's server,
// the account at the bank, the first day to download and the switch itself.
//
// Opened from the account editor it hands its result back through itemSelected as
// QVariant::fromValue(DirectConnectSettings) (a null QVariant on Cancel) and goes back a level;
// the editor stores it with the account. Opened from the accounts list (withChangeCash) it also
// asks which account to connect and stores the settings into that account itself; only a save
// that went through tells the opener and closes the form.
//
// Asking the bank for its accounts never waits on the main thread: while the form picks a bank
// account by itself its rows ignore input, Cancel still works, and an answer that comes back
// for another bank or sign-on than the one shown is dropped.
class DirectConnectSettingsViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    enum class Row
    {
        Account,
        Bank,
        User,
        Password,
        BankAccount,
        UpdateFrom,
        UseDirectConnect,
    };

    static constexpr int kPopoverWidth = 320;
    static constexpr int kPopoverHeight = 410;
    static constexpr double kRowHeight = 44;
    static constexpr double kBankRowHeight = 56;
    static constexpr double kAccountRowHeight = 56;
    // The privacy line across the bottom, its top this far above the bottom edge.
    static constexpr double kPrivacyLineHeight = 20;
    static constexpr double kPrivacyLineBottomOffset = 28;
    // The information button's left edge, from the right edge of the screen.
    static constexpr double kHelpButtonRightOffset = 32;

    // A null account, a bank without name, a bank account of service type 0 and a null date
    // count as not given. With none of bank, bank account and date the account is being
    // connected for the first time: the switch starts on and its row is left out.
    DirectConnectSettingsViewController(std::shared_ptr<Balance> cashFlow,
                                        const OfxBankInfo& ofxBankInfo,
                                        const OfxAccount& ofxAccount,
                                        const QDateTime& ofxUpdateFromDate, bool useDirectConnect,
                                        QWidget* parent = nullptr);
    ~DirectConnectSettingsViewController() override;

    [[nodiscard]] std::shared_ptr<Balance> cashFlow() const;
    // The settings as the rows hold them now (the sign-on as typed).
    [[nodiscard]] DirectConnectSettings settings() const;

    // Whether the form also asks which account to connect and stores the settings into it.
    [[nodiscard]] bool withChangeCash() const;
    void setWithChangeCash(bool withChangeCash);
    [[nodiscard]] bool firstUseDirectConnect() const;

    // Hands the settings to the opener and closes, with nothing checked or stored.
    void handBack(const DirectConnectSettings& settings);

    // The rows, made when the view loads; null before, and for a row the form leaves out.
    [[nodiscard]] UIImageTableViewCell* accountCell() const;
    [[nodiscard]] UITextEditTableViewCell* bankCell() const;
    [[nodiscard]] UITextEditTableViewCell* userCell() const;
    [[nodiscard]] UITextEditTableViewCell* passwordCell() const;
    [[nodiscard]] UITextEditTableViewCell* bankAccountCell() const;
    [[nodiscard]] ItemTableViewCell* updateFromCell() const;
    [[nodiscard]] UISwitchTableViewCell* useDirectConnectCell() const;
    [[nodiscard]] std::optional<IndexPath> indexPathOfRow(Row row) const;
    [[nodiscard]] QLabel* privacyLabel() const;
    [[nodiscard]] QAbstractButton* helpButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* saveButton() const;

    // The picker shown now; null when none is.
    [[nodiscard]] PopoverController* currentPopover() const;
    // While the form asks the bank for its accounts by itself.
    [[nodiscard]] bool isPickingBankAccount() const;
    [[nodiscard]] QDateTime ofxUpdateFromDate() const;

    // Shows the date's day (its start on the device calendar), or "all dates" for a null one.
    void setFromDateItem(const QDateTime& date);
    // All checks in order, the first failure shown; passes at once with the switch off.
    [[nodiscard]] bool checkData();

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    void viewWillAppear() override;
    void refreshGui() override;
    void hideAllPopover() override;

public slots:
    void closeButtonClick();
    void saveButtonClick();
    void privacyLabelTap();
    void helpButtonClick();
    // The pickers' answers.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);
    // The bank search chose a bank (none: it closed without one).
    void bankChosen(const std::optional<OfxBankInfo>& bank);
    // The bank-account picker answered: an account, or none when the bank refused.
    void bankAccountChosen(const OfxBankInfo& askedBank, const std::optional<OfxAccount>& account);
    void accountChosen(const std::shared_ptr<Balance>& account);
    // Asks the bank for its accounts when a bank and a sign-on are there and no bank account
    // is chosen; the last account it reports becomes the chosen one.
    void tryGetNewBankInfo();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void makeRows();
    [[nodiscard]] QList<QList<Row>> sections() const;
    [[nodiscard]] UIBaseTableViewCell* cellOfRow(Row row) const;
    void showBank();
    void showBankAccount();
    void showAccount();
    [[nodiscard]] bool checkAccount(bool showMessage);
    [[nodiscard]] bool checkBank(bool showMessage);
    [[nodiscard]] bool checkUser(bool showMessage);
    [[nodiscard]] bool checkPassword(bool showMessage);
    [[nodiscard]] bool checkBankAccount(bool showMessage);
    [[nodiscard]] bool checkUpdateFrom(bool showMessage);
    // The chosen bank with the sign-on as typed.
    [[nodiscard]] OfxBankInfo signedOnBank() const;
    void openBankSearch();
    void openBankAccountPicker();
    void openDatePicker();
    void openAccountPicker();
    void presentPicker(UIBaseViewController* picker, Row row, const QSize& size);
    void closeCurrentPopover();
    void setRowsTakeInput(bool take);
    void closeController();
    void watchOrientation();
    void userFieldReturn();
    void passwordFieldReturn();
    void placePrivacyLine();
};

} // namespace dorvask

Q_DECLARE_METATYPE(dorvask::DirectConnectSettings)
