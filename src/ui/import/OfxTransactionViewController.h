#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QRect>
#include <QVariant>

#include <memory>

namespace dorvask {

class Balance;
class Categories;
class OfxFileParser;
class OfxTransaction;
class PopoverController;
class TransactionType;
class UIBaseTableViewCell;
class UIDigitsDisplayTableViewCell;

// The editor of one statement line before it is imported: its type, category, accounts,
// amounts, class, payee, check number, memo and the stored row it stands for. The line's
// transaction changes in place while the user works; nothing is stored here, the line reaches
// the register only when its statement is imported.
//
// The import screen pushes it with the line and the statement's account, gives it the reader the
// line belongs to (setParser) and listens to itemSelected: when the editor closes after a change
// it sends itself and the line (lineToVariant), then pops.
//
// Every row carries its title key as object name.
class OfxTransactionViewController : public UIBaseTableViewController,
                                     public UINumberInputViewControllerDelegate
{
    Q_OBJECT

public:
    using LinePtr = std::shared_ptr<OfxTransaction>;
    using BalancePtr = std::shared_ptr<Balance>;

    // Sections of the table.
    static constexpr int kMainSection = 0;
    static constexpr int kSumSection = 1;
    static constexpr int kMoreSection = 2;
    static constexpr int kConfirmationSection = 3;
    // Account pickers' tags: which row they fill.
    static constexpr int kSecondCashFlowPickerTag = 0;
    static constexpr int kAssetsPickerTag = 2;
    static constexpr int kLiabilitiesPickerTag = 3;
    // The question whether an asset purchase or a borrowing also moves that account's value.
    static constexpr int kBalanceChangeAlertTag = 0;
    static constexpr double kRowHeight = 40;
    static constexpr double kDescriptionRowHeight = 120;
    static constexpr double kConfirmationHeaderHeight = 40;
    static constexpr double kFormSheetWidth = 540;

    // The line and the statement's account (the reader's balance).
    OfxTransactionViewController(const LinePtr& item, const BalancePtr& currentBalance,
                                 QWidget* parent = nullptr);
    ~OfxTransactionViewController() override;

    [[nodiscard]] LinePtr item() const;
    void setItem(const LinePtr& item);
    // The reader the line belongs to; not owned, it outlives the editor.
    [[nodiscard]] OfxFileParser* parser() const;
    void setParser(OfxFileParser* parser);
    [[nodiscard]] BalancePtr currentBalance() const;
    void setCurrentBalance(const BalancePtr& currentBalance);

    // A line in the form itemSelected carries it, and back (null for anything else).
    [[nodiscard]] static QVariant lineToVariant(const LinePtr& line);
    [[nodiscard]] static LinePtr lineFromVariant(const QVariant& value);

    // Whether the user changed something the import screen should hear about.
    [[nodiscard]] bool isChanged() const;
    // Identifier of the type in the type row; -1 while it shows none.
    [[nodiscard]] qint32 shownTypeIdentifier() const;
    // The row of that title key, made when the view loads; null before or for an unknown key.
    [[nodiscard]] UIBaseTableViewCell* rowNamed(const QString& key) const;
    // The header over the possible duplicate; null until the view loads.
    [[nodiscard]] QWidget* confirmationHeaderView() const;

    // Fills every row from the line's transaction.
    void setCurrentState();
    // One choice applied: by a picker, or copied from a chosen possible duplicate.
    void selectTransactionType(const std::shared_ptr<TransactionType>& type);
    void selectCategory(const std::shared_ptr<Categories>& category);
    void selectSecondCashFlow(const BalancePtr& account);

    // Every picker's answer.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);
    // The answer to the balance-change question.
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
    // A picker closed by a click outside it.
    void popoverControllerDidDismissPopover(PopoverController* popover);

    // The rows' clear buttons.
    void categoryClear();
    void clearButtonClick();
    void confirmationClear();
    // The memo was typed in.
    void textViewDidChange();

    // Each opener shows its picker in a popover pointing at the picker's row.
    void showTransactionTypePopover();
    void showCategoryPopover();
    void showSecondCashFlowPopover();
    void showAmountPopover();
    void showAssetsPopover();
    void showLiabilitiesPopover();
    void showClassTypePopover();
    void showPayeePopover();
    void showConfirmationTransactionPopover();
    // Lets go of every picker that is not shown; the amount and duplicate pickers stay.
    void didReceiveMemoryWarning();

    // Writes the edit back into the line, tells the listeners when it changed and pops.
    void backButtonClick() override;
    void viewWillAppear() override;
    void hideAllPopover() override;
    void refreshGui() override;
    // The detail buttons: the more row's folds, the payee row's opens the payee list.
    void accessoryButtonClick(QAbstractButton* button) override;
    // The amount input is done: its value goes into the amount row it was opened for.
    void numberInputViewControllerDoneItemClick(QWidget* sender) override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    struct Private;

    void buildCells();
    void buildConfirmationHeader();
    [[nodiscard]] QList<UIBaseTableViewCell*> rowsOfSection(int section) const;
    // The amount typed into the editable amount row goes into the transaction.
    void takeTypedAmount();
    PopoverController* makePickerPopover(UIBaseViewController* picker, bool editorHearsDismissal);
    void presentPopoverAtCell(PopoverController* popover, QWidget* cell);
    [[nodiscard]] QRect popoverAnchorForCell(const QWidget* cell) const;
    void deselectSelectedRow();
    void dismissPopoverOf(UIBaseViewController* picker);
    void pickAccount(int tag, const BalancePtr& account);
    void askBalanceChange(const char* messageKey);
    void scrollFocusedRowIntoView(QWidget* focused);
    [[nodiscard]] UIDigitsDisplayTableViewCell* editableAmountCell() const;

    std::unique_ptr<Private> d;
};

} // namespace dorvask
