#pragma once

// The working state of the transaction editor, shared by the files that make up the screen.

#include "ui/transactions/TransactionViewModalController.h"

#include <QPointer>
#include <QString>

namespace dorvask {

class AttachmentMenu;
class BaseProvider;
class AttachmentPreviewController;
class AttachmentsCell;
class CurrencyConverterViewController;
class ItemTableViewCell;
class MoreTableViewCell;
class PopoverController;
class TransactionLogic;
class TransactionPeriodicityViewController;
class UICheckButton;
class UICustomSegmentedControl;
class UIDigitsDisplayTableViewCell;
class UIImageTitleTableViewCell;
class UIMultiLineTextEditCell;
class UINumberInputViewController;
class UISwitchTableViewCell;
class UITextEditTableViewCell;

struct TransactionViewModalController::Private
{
    TransactionPtr item;
    TransactionPtr oldItem;
    // Not owned: the open profile's.
    TransactionLogic* transactionLogic = nullptr;
    bool isEditing = false;
    bool firstViewDidAppear = true;

    // Rows; each picker row holds its object as item, each amount row a double value. Owned by
    // the screen (parented to it), so they outlive table reloads.
    QPointer<UIImageTitleTableViewCell> transactionTypeCell;
    QPointer<UIImageTitleTableViewCell> categoryCell;
    QPointer<UIImageTitleTableViewCell> classTypeCell;
    QPointer<UIImageTitleTableViewCell> payeeCell;
    QPointer<UIImageTitleTableViewCell> cashFlowCell;
    QPointer<UIImageTitleTableViewCell> secondCashFlowCell;
    QPointer<UIImageTitleTableViewCell> assetsCell;
    QPointer<UIImageTitleTableViewCell> liabilitiesCell;
    QPointer<UIDigitsDisplayTableViewCell> sumCell;
    QPointer<UIDigitsDisplayTableViewCell> secondSumCell;
    QPointer<UIDigitsDisplayTableViewCell> interestCell;
    QPointer<UIDigitsDisplayTableViewCell> principalCell;
    QPointer<UIDigitsDisplayTableViewCell> extraPaymentCell;
    QPointer<UITextEditTableViewCell> dateCell;
    QPointer<ItemTableViewCell> periodicityCell;
    QPointer<UIMultiLineTextEditCell> descriptionCell;
    QPointer<MoreTableViewCell> moreCell;
    QPointer<ItemTableViewCell> isClearedCell;
    QPointer<UITextEditTableViewCell> checkNumberCell;
    QPointer<AttachmentsCell> imageAttachmentsCell;
    QPointer<UISwitchTableViewCell> paidCell;
    // The amount row whose number input is open, and that input.
    QPointer<UIDigitsDisplayTableViewCell> currCalcCell;
    QPointer<UINumberInputViewController> currCalcController;

    bool isBalanceChange = false;
    QPointer<QWidget> headerView;
    QPointer<UICustomSegmentedControl> classTypeSegmentControll;
    QPointer<UICheckButton> checkButton;
    QPointer<QWidget> attachmentFooterView;
    QPointer<AttachmentMenu> attachmentMenu;
    QPointer<QAbstractButton> deleteButton;
    qint32 transactionClassType = kClassRegistered;

    // One popover per picker, null until first shown.
    QPointer<PopoverController> typePopover;
    QPointer<PopoverController> categoryPopover;
    QPointer<PopoverController> cashFlowPopover;
    QPointer<PopoverController> assetsPopover;
    QPointer<PopoverController> liabilitiesPopover;
    QPointer<PopoverController> periodicityPopover;
    QPointer<PopoverController> datePopover;
    QPointer<PopoverController> classTypePopover;
    QPointer<PopoverController> payeePopover;
    QPointer<PopoverController> cameraPopover;
    QPointer<PopoverController> convertorPopover;
    QPointer<PopoverController> amountPopover;

    bool showClassTypeSegmentControll = true;
    ImageList imageArray;
    SoundList soundArray;
    AttachmentList deleteArray;
    // The account counts as chosen: no substitution from the category.
    bool selectBalance = false;
    // The category counts as chosen by the user: no last-category default on a type change.
    bool selectCategory = false;
    // The editor's token with AttachmentLogic: names the temporary folder of new attachments.
    QString attachmentToken;

    // -- form state
    // Keeps the open profile (and with it the transaction logic) while the editor lives.
    std::shared_ptr<BaseProvider> provider;
    // The orientation of the last layout; 0 before the first.
    int lastOrientation = 0;
    // The class header's height while shown.
    double headerHeight = kHeaderHeightRegistered;
    bool headerShown = false;

    // -- values state

    // -- pickers state
    // The pickers that outlive one opening, each shown in its popover above.
    QPointer<TransactionPeriodicityViewController> periodicityController;
    QPointer<CurrencyConverterViewController> convertor;
    QPointer<class UIDateTimeEditViewController> dateController;
    // The balance-change question while it is up.
    QPointer<QWidget> balanceChangeAlert;

    // -- save state
    // Set once the editor started closing: a second tap on Save, Cancel or a delete answer
    // must not hand the transaction over twice or post a second close notification.
    bool closing = false;
    // Set while an accepted save is being stored; the editor waits for its answer before it
    // closes, and Save, Cancel and Delete wait with it.
    bool saving = false;
    // The delete confirmation while it is up.
    QPointer<QWidget> deleteAlert;
    // Gives the attachment token back when the editor goes without any of its buttons (its
    // window was closed): an owned token keeps its folder from every later clear. A save that
    // was accepted keeps it, since the logic gives it back once the files have moved in.
    struct TokenRelease
    {
        const QString& token;
        bool handedToSave = false;
        ~TokenRelease();
    };
    TokenRelease tokenRelease{attachmentToken};

    // -- attachments state
    // The picture viewer while it is shown.
    QPointer<AttachmentPreviewController> previewController;
    // A picture chooser is open; a second tap on the menu waits for its answer.
    bool pickingImage = false;
};

} // namespace dorvask
