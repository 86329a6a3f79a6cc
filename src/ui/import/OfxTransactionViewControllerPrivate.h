#pragma once

#include "ui/import/OfxTransactionViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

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
