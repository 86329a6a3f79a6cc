#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QPointer>
#include <QVariant>

#include <memory>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class MoreTableViewCell;
class OfxFileLogic;
class OfxFileParser;
class OfxTransaction;
class OfxTransactionRepetedTableViewCell;
class Payee;
class PayeeTableViewCell;
class PopoverController;
class TransactionType;
class UIDigitsDisplayTableViewCell;
class UIImageTitleTableViewCell;
class UIMultiLineTextEditCell;
class UITextEditTableViewCell;

// The editor of one statement line before it is imported: its type, category, accounts,
// amounts, class, payee, check number, memo and the stored row it stands for. The line's
// transaction changes in place while the user works; nothing is stored here, the line reaches
// the register only when its statement is imported.
//
// The import screen pushes it with the line and the statement's account, gives it the reader the
// line belongs to (setParser) and listens to itemSelected: when the editor closes after a change
// it sends itself and the line (lineToVariant), then pops.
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
    static constexpr double kDescriptionRowHeight = 120;
    static constexpr double kConfirmationHeaderHeight = 40;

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

    // Writes the edit back into the line, tells the listeners when it changed and pops.
    void backButtonClick() override;
    void viewWillAppear() override;
    void hideAllPopover() override;
    void accessoryButtonClick(QAbstractButton* button) override;
    // The second sum's number input is done: its value goes into the second-sum row.
    void numberInputViewControllerDoneItemClick(QWidget* sender) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
