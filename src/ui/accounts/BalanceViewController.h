#pragma once

#include "ui/accounts/DirectConnectSettingsViewController.h"
#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QMenu;

namespace dorvask {

class Balance;
class BalanceLinksViewController;
class Categories;
class Currency;
class CurrencyTableViewCell;
class UICheckButton;
class UIDigitsDisplayTableViewCell;
class UIImageAndTextEditTableViewCell;
class UIMultiLineTextEditCell;
class UINumberInputViewController;
class UIThemeButton;

// The account editor: creates a new account of a kind, or changes, deletes or restores a stored
// one (icon, name, amount, limit, currency, memo, links, reconciling, bank set-up). It is shown
// as a window-modal dialog of its own with its own navigation stack (see present()).
//
// Only a picked currency lands on the shared account before Save; the chosen linked accounts
// stay with the editor until Save or Restore stores them. Every way out without a save (Cancel,
// Esc, closing the window, the opener dropping it) reads a stored account back from storage,
// links included.
//
// The amount row follows the account's balance until the user types one: while the balance is
// still being computed it reads "-" and takes no input, and it shows each new balance the
// account and transaction logics announce. Save then passes the balance the account holds, so
// a save that only renames books no adjustment.
class BalanceViewController : public UIBaseTableViewController,
                              public UINumberInputViewControllerDelegate
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using CategoryPtr = std::shared_ptr<Categories>;

    // How the editor was left.
    enum class Outcome
    {
        Saved,
        Cancelled,
        Deleted,
        Restored,
    };
    Q_ENUM(Outcome)

    // The rows, by what they edit.
    enum class Row
    {
        Name,
        DirectConnect,
        Limit,
        Amount,
        Currency,
        Description,
        Links,
    };

    static constexpr double kWidth = 540;
    static constexpr double kHeight = 620;
    static constexpr double kFooterHeight = 100;
    static constexpr int kDeleteButtonIndex = 0;

    // balance is the account to edit; for a new one the opener makes it with its kind set
    // (Balance, then setBalanceType) and passes isNew true; it is stored only on Save.
    BalanceViewController(BalancePtr balance, bool isNew, QWidget* parent = nullptr);
    ~BalanceViewController() override;

    // Wraps the editor in its own navigation stack and puts that up modally over presenting
    // (the program's presenting screen when null). Connect to finished() to learn how it was
    // left.
    static BalanceViewController* present(BalancePtr balance, bool isNew,
                                          QWidget* presenting = nullptr);

    [[nodiscard]] BalancePtr item() const;
    [[nodiscard]] bool isNew() const;
    [[nodiscard]] bool isFinished() const;

    // The rows of a section in order, and where a row sits (nullopt when not shown).
    [[nodiscard]] QList<Row> rowsInSection(int section) const;
    [[nodiscard]] std::optional<IndexPath> indexPathOfRow(Row row) const;

    // Rows and buttons; null until the view loads, the footer buttons only where they apply.
    [[nodiscard]] UIImageAndTextEditTableViewCell* nameCell() const;
    [[nodiscard]] UIMultiLineTextEditCell* descriptionCell() const;
    [[nodiscard]] UIDigitsDisplayTableViewCell* sumCell() const;
    [[nodiscard]] UIDigitsDisplayTableViewCell* limitCell() const;
    [[nodiscard]] CurrencyTableViewCell* currencyCell() const;
    [[nodiscard]] UICheckButton* reconcileButton() const;
    [[nodiscard]] UIThemeButton* deleteButton() const;
    [[nodiscard]] UIThemeButton* restoreButton() const;
    [[nodiscard]] QMenu* deleteSheet() const;

    [[nodiscard]] QString imageName() const;
    // The editor's linked categories, which the links screen changes in place.
    [[nodiscard]] QList<CategoryPtr> incomeCategoryArray() const;
    [[nodiscard]] QList<CategoryPtr> outcomeCategoryArray() const;
    // The bank set-up as it will be saved.
    [[nodiscard]] DirectConnectSettings directConnectSettings() const;
    [[nodiscard]] bool isDirectConnectSupported() const;

    // The screens open in popovers now; null when none is.
    [[nodiscard]] UINumberInputViewController* amountInput() const;
    [[nodiscard]] BalanceLinksViewController* linksScreen() const;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    void numberInputViewControllerDoneItemClick(QWidget* sender) override;
    void hideAllPopover() override;
    void viewWillAppear() override;
    void refreshGui() override;
    // Any way back out of the editor's first screen is a cancel.
    void backButtonClick() override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void restoreButtonClick();
    // The delete sheet's answer: kDeleteButtonIndex deletes the account.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    // Shows the icon of that name; a name that is no icon key shows none.
    void guideImageSelected(const QString& imageName);
    // Sets the currency on the account at once, unconverted.
    void currencySelected(const std::shared_ptr<Currency>& currency);
    // Rates changed: the currency row shows the account's currency again.
    void updateCurrencyRate();
    // Pushes the bank-connection settings.
    void showDirectConnectSettings();
    // The answers of the icon gallery, the currency list and the bank-connection settings.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

signals:
    // Emitted once, just before the editor closes.
    void finished(dorvask::BalanceViewController::Outcome outcome);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void buildFooter();
    void refreshSumFromAccount();
    void resignKeyboard();
    void showAmountInput(UIDigitsDisplayTableViewCell* cell);
    void showCurrencyPopover();
    void showLinksPopover();
    void showIconPopover();
    // Puts the stored account back over the shared one, unless the editor saved it.
    void discardChanges();
    void finish(Outcome outcome);
    [[nodiscard]] std::optional<Row> rowAt(const IndexPath& indexPath) const;
    [[nodiscard]] UIBaseTableViewCell* cellOfRow(Row row) const;
};

} // namespace dorvask
