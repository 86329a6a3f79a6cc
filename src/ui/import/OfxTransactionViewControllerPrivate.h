#pragma once

#include "ui/import/OfxTransactionViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class BaseGuideObject;
class MoreTableViewCell;
class OfxFileLogic;
class OfxTransactionRepetedTableViewCell;
class PayeeTableViewCell;
class PopoverController;
class UIDigitsDisplayTableViewCell;
class UIImageTitleTableViewCell;
class UILabel;
class UIMultiLineTextEditCell;
class UINumberInputViewController;
class UITextEditTableViewCell;

// How the editor's picker rows show what they hold.
namespace rowEditor {
// "Name (amount)" with the amount in the account's currency.
QString accountText(const std::shared_ptr<Balance>& account, double amount);
// The object's icon and the text; null empties the row.
void showObject(UIImageTitleTableViewCell* cell, const std::shared_ptr<BaseGuideObject>& object,
                const QString& text);
// A counter-account with what can still be spent from it (a card's limit less its balance).
void showCashAccount(UIImageTitleTableViewCell* cell, const std::shared_ptr<Balance>& account);
// An asset or liability with its value.
void showValueAccount(UIImageTitleTableViewCell* cell, const std::shared_ptr<Balance>& account);
} // namespace rowEditor

struct OfxTransactionViewController::Private
{
    LinePtr item;
    BalancePtr currentBalance;
    OfxFileParser* parser = nullptr;
    std::shared_ptr<OfxFileLogic> ofxLogic;
    bool isChanged = false;
    // The text rows (memo, check number, payee) are filled from the line once; after that they
    // hold what the user typed, which a later refill must not undo.
    bool textRowsFilled = false;

    QPointer<PopoverController> transactionTypePopover;
    QPointer<PopoverController> categoryPopover;
    QPointer<PopoverController> secondCashFlowPopover;
    QPointer<PopoverController> assetsPopover;
    QPointer<PopoverController> liabilitiesPopover;
    QPointer<PopoverController> classTypePopover;
    QPointer<PopoverController> payeePopover;
    QPointer<PopoverController> amountPopover;
    QPointer<PopoverController> confirmationTransactionPopover;
    // The popover shown last; picker answers close it.
    QPointer<PopoverController> currentPopover;
    // The amount row the number input was opened for.
    QPointer<UIDigitsDisplayTableViewCell> amountCell;
    QPointer<UINumberInputViewController> amountInput;

    QPointer<UIImageTitleTableViewCell> transactionTypeCell;
    QPointer<UIImageTitleTableViewCell> categoryCell;
    QPointer<UIDigitsDisplayTableViewCell> sumCell;
    QPointer<UIImageTitleTableViewCell> secondCashFlowCell;
    QPointer<UIDigitsDisplayTableViewCell> secondSumCell;
    QPointer<UIImageTitleTableViewCell> assetsCell;
    QPointer<UIImageTitleTableViewCell> liabilitiesCell;
    QPointer<UIDigitsDisplayTableViewCell> interestCell;
    QPointer<UIDigitsDisplayTableViewCell> principalCell;
    QPointer<UIDigitsDisplayTableViewCell> extraPaymentCell;
    QPointer<UITextEditTableViewCell> dateCell;
    QPointer<UIImageTitleTableViewCell> classTypeCell;
    QPointer<PayeeTableViewCell> payeeCell;
    QPointer<UIMultiLineTextEditCell> descriptionCell;
    QPointer<MoreTableViewCell> moreCell;
    QPointer<UITextEditTableViewCell> checkNumberCell;
    QPointer<OfxTransactionRepetedTableViewCell> confirmationTransactionCell;
    QPointer<QWidget> confirmationHeaderView;
};

} // namespace dorvask
