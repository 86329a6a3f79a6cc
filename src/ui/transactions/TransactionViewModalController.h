#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"
#include "ui/kit/UIPopover.h"
#include "ui/transactions/AttachmentMenuDelegate.h"
#include "ui/transactions/AttachmentsCellDelegate.h"
#include "ui/transactions/AudioAttachmentPlayerViewControllerDelegate.h"
#include "ui/transactions/AudioAttachmentRecorderViewControllerDelegate.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>

class QImage;

namespace dorvask {

class Attachment;
class AttachmentPreviewController;
class AudioAttachment;
class ImageAttachment;
class Transaction;

// The one screen on which a transaction is entered, changed, marked paid or deleted: a grouped
// table in a modal form sheet with its own navigation controller. The working values live in the
// rows until Save builds the values the transaction logic checks and stores.
//
// Callers create it with the transaction (a prepared new one, or a stored one to edit), wrap it
// in a NavigationController and present it modally. A saved new transaction reaches the opener
// through itemSelected (with its date); every close posts "TransactionViewModalControllerClose".
class TransactionViewModalController : public UIBaseTableViewController,
                                       public UINumberInputViewControllerDelegate,
                                       public AttachmentMenuDelegate,
                                       public AttachmentsCellDelegate,
                                       public AudioAttachmentRecorderViewControllerDelegate,
                                       public AudioAttachmentPlayerViewControllerDelegate
{
    Q_OBJECT

public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using ImageList = QList<std::shared_ptr<ImageAttachment>>;
    using SoundList = QList<std::shared_ptr<AudioAttachment>>;
    using AttachmentList = QList<std::shared_ptr<Attachment>>;

    // Classes being edited (transactionClassType).
    static constexpr qint32 kClassRegistered = 0;
    static constexpr qint32 kClassPlanned = 1;
    static constexpr qint32 kClassAutomatic = 2;
    static constexpr qint32 kClassImported = 3;
    static constexpr qint32 kClassTemplate = 4;

    // initWithItem:isEditing:
    TransactionViewModalController(const TransactionPtr& item, bool isEditing,
                                   QWidget* parent = nullptr);
    ~TransactionViewModalController() override;

    [[nodiscard]] TransactionPtr item() const;
    void setItem(const TransactionPtr& item);
    [[nodiscard]] TransactionPtr oldItem() const;
    void setOldItem(const TransactionPtr& oldItem);
    [[nodiscard]] ImageList imageArray() const;
    void setImageArray(const ImageList& images);
    [[nodiscard]] SoundList soundArray() const;
    void setSoundArray(const SoundList& sounds);
    [[nodiscard]] AttachmentList deleteArray() const;
    void setDeleteArray(const AttachmentList& deleted);
    [[nodiscard]] bool showClassTypeSegmentControll() const;
    void setShowClassTypeSegmentControll(bool show);

    [[nodiscard]] bool isEditing() const;
    [[nodiscard]] qint32 transactionClassType() const;
    [[nodiscard]] bool selectBalance() const;
    [[nodiscard]] bool selectCategory() const;
    [[nodiscard]] bool isBalanceChange() const;

    // From the bases.
    void backButtonClick() override;
    void hideAllPopover() override;
    void accessoryButtonClick(QAbstractButton* button) override;
    void viewWillAppear() override;

    // Table feeding.
    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;

    // -- form: public (construction, sections and rows, class header, more row, appearance,
    //    keyboard, rotation)
    static constexpr double kRowHeight = 40;
    static constexpr double kDescriptionRowHeight = 120;
    static constexpr double kSectionHeaderHeight = 25;
    static constexpr double kFormSheetWidth = 540;
    static constexpr double kFooterHeight = 120;
    // Header heights: the segment alone, and with the automatic check under it.
    static constexpr double kHeaderHeightRegistered = 50;
    static constexpr double kHeaderHeightPlanned = 76;
    // Reuse identifier of the voice-note rows.
    static constexpr QLatin1String kSoundCellIdentifier{"TransactionSoundTableViewCell"};

    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    // Lays out class header, table and footer; a turn between portrait and landscape brings
    // the open pickers back at their rows, any other resize keeps them anchored there.
    void refreshGui() override;

    // The class header of a new transaction: Registered or Planned, and under Planned the
    // automatic check.
    void changeClassTypeSegmentControll();
    void checkButtonClick();
    // The "more" row: flips (or sets) the second half of section 2 and remembers the state for
    // every later editor.
    void moreButtonClick();
    void setMoreSectionOpen(bool open);
    [[nodiscard]] bool isMoreSectionOpen() const;
    // The cleared row's own check button does nothing: a tap on the row toggles it.
    void isClearedButtonClick();
    // Lets go of every picker popover that is not shown.
    void didReceiveMemoryWarning();
    // The class header while the form has one (new transactions), and the footer.
    [[nodiscard]] QWidget* classHeaderView() const;
    [[nodiscard]] QWidget* footerView() const;
    // Where a popover for the row points, in the editor's coordinates.
    [[nodiscard]] QRect popoverAnchorForCell(const QWidget* cell) const;

    // -- values: public (type rules, loading values, setting rows, transfer completion)
    // Elaborated names declare the entities in this namespace without another include here.
    using TransactionTypePtr = std::shared_ptr<class TransactionType>;
    using CategoryPtr = std::shared_ptr<class Categories>;
    using BalancePtr = std::shared_ptr<class Balance>;
    using ClassTypePtr = std::shared_ptr<class ClassType>;
    using PayeePtr = std::shared_ptr<class Payee>;
    using PeriodicityPtr = std::shared_ptr<class Periodicity>;

    // The rows sections 0 to 2 show for the type in the type row and the class being edited;
    // empty for any other section (the attachment sections are the form's).
    [[nodiscard]] QList<UIBaseTableViewCell*> rowsOfSection(int section) const;
    // fromItem: fill every row from item(); otherwise re-read each row's own object from the
    // store and leave amounts, date, memo and flags alone.
    void insertValues(bool fromItem);
    // Row setters; fromItem is the flag insertValues was called with (it decides the
    // last-category default of a new transaction and the account substitution).
    void setTransactionType(const TransactionTypePtr& type, bool fromItem);
    void setCategory(const CategoryPtr& category, bool fromItem);
    void setCashFlow(const BalancePtr& account, bool fromItem);
    void setSecondCashFlow(const BalancePtr& account, bool fromItem);
    void setAssets(const BalancePtr& asset, bool fromItem);
    void setLiability(const BalancePtr& liability, bool fromItem);
    void setClassType(const ClassTypePtr& classType, bool fromItem);
    void setPayee(const PayeePtr& payee, bool fromItem);
    void setPeriodicity(const PeriodicityPtr& periodicity, bool fromItem);
    void setDate(const QDateTime& date);
    // Puts the account chosen by the caller or user, or the category's choice, into its row.
    void substituteCashFlow(bool fromItem);
    // The type picker's answer: clears a category that no longer fits, then sets the type.
    void changeTransactionType(const TransactionTypePtr& type);
    // The category picker's answer: class and payee from its budget plan item, then the account.
    void chooseCategory(const CategoryPtr& category);
    // Relates the two sums of a transfer. afterPicker NO: a committed amount fills a second sum
    // of exactly 0. afterPicker YES: an account was picked; whichever sum is near zero is filled
    // from the other.
    void completeTransferSums(bool afterPicker);
    void setTransactionClassTypeTitle();
    // The delete button's top in the footer; depends on whether the attachment menu shows.
    void placeDeleteButton();
    // Identifier of the type in the type row, -1 while it is empty.
    [[nodiscard]] qint32 shownTypeIdentifier() const;
    [[nodiscard]] bool showIsClearedCell() const;
    [[nodiscard]] bool showPaidCell() const;
    // x in the first account's currency expressed in the second's; a rate that is not a finite
    // positive number counts as 1.
    [[nodiscard]] static double convertBetweenRates(double amount, double fromRate, double toRate);

    // -- pickers: public (openers, row taps, hand-back, clear buttons)
    // The account picker's tag names the row it fills; so does the converter's.
    static constexpr int kBalanceTagCashFlow = 0;
    static constexpr int kBalanceTagSecondCashFlow = 1;
    static constexpr int kBalanceTagAssets = 2;
    static constexpr int kBalanceTagLiabilities = 3;
    static constexpr int kConvertorTagSum = 0;
    static constexpr int kConvertorTagSecondSum = 1;
    static constexpr int kConvertorTagInterest = 2;
    static constexpr int kConvertorTagPrincipal = 3;
    static constexpr int kConvertorTagExtraPayment = 4;
    // Tag of the question whether an asset purchase or a loan also moves that account's value.
    static constexpr int kBalanceChangeAlertTag = 0;

    // Each opener shows its picker in a popover pointing at the picker's row.
    void showTypePopover();
    void showCategoryPopover();
    void showCashFlowPopover();
    void showSecondCashFlowPopover();
    void showAssetPopover();
    void showLiabilitiesPopover();
    void showClassTypePopover();
    void showPayeePopover();
    // The number input for the amount row in currCalcCell (set by the row's tap).
    void showAmountPopover();
    void showDatePopover();
    void showPeriodicityPopover();
    // A tapped row opens its picker (or flips the cleared check, or the "more" section).
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    // The one hand-back of every picker, told apart by the sender's class and tag.
    void baseViewControllerItemSelected(UIBaseViewController* sender, const QVariant& value);
    // A popover the editor listens to was closed by a click outside it.
    void popoverControllerDidDismissPopover(class PopoverController* popover);
    // The balance-change question's answer: 0 Yes, 1 No.
    void balanceChangeAlertClickedButtonAtIndex(int buttonIndex);
    void categoryCellClearButtonClick();
    void payeeCellClearButtonClick();
    void descriptionCellClearButtonClick();
    void periodicityCellClearButtonClick();
    // The memo changed as the user typed.
    void textViewDidChange();
    // The repeat editor once the repetition popover was first opened; null before.
    [[nodiscard]] class TransactionPeriodicityViewController* periodicityViewController() const;
    // The number input while the amount popover is open; null otherwise.
    [[nodiscard]] class UINumberInputViewController* numberInputViewController() const;
    void numberInputViewControllerDoneItemClick(QWidget* sender) override;

    // -- save: public (save, cancel, delete, paid)
    // The close notification's userInfo key for the transaction (absent after an edit).
    static constexpr QLatin1String kCloseNotificationObjectKey{"object"};
    // Tag of the delete confirmation.
    static constexpr int kDeleteAlertTag = 111;
    // Hands the form's values to the transaction logic; the logic checks them (and shows its
    // alert when one does not fit, the form staying open) or starts storing. The editor closes
    // once the store answered that it stored them, and a new transaction's date then goes out
    // through itemSelected; a store that failed leaves the form open with every value.
    void saveButtonClick();
    // Whether a save is being stored.
    [[nodiscard]] bool isSaving() const;
    // Drops the changes: item() becomes oldItem() again and the editor closes.
    void cancelButtonClick();
    // Asks before deleting: the whole series or this occurrence for a repeating scheduled
    // transaction, a plain confirmation otherwise.
    void deleteButtonClick();
    // The delete confirmation's answer: 0 cancels, 1 deletes the transaction (a scheduled one
    // with its series), 2 only the opened occurrence of a series.
    void deleteAlertClickedButtonAtIndex(int buttonIndex);
    // The paid switch: turns a scheduled occurrence into its registered form or back; nothing is
    // stored before Save.
    void paidButtonClick();
    // Takes the editor's stack down and posts "TransactionViewModalControllerClose" once.
    void closeController();

private:
    // The store's answer to an accepted save.
    void saveFinished(bool stored, const QDateTime& date);

public:
    // -- attachments: public (lists, menu, thumbnails, preview, mail, album)
    void attachmentMenuItemClicked(AttachmentMenu* menu, int tag) override;
    void attachmentsCellItemClicked(AttachmentsCell* cell, int index) override;
    void attachmentsCellDeleteItemClicked(AttachmentsCell* cell, int index) override;
    void audioAttachmentRecorderViewController(AudioAttachmentRecorderViewController* recorder,
                                               const QString& recordCompleteAtPath) override;
    SoundList audioAttachmentPlayerViewController(
        AudioAttachmentPlayerViewController* player,
        const std::shared_ptr<AudioAttachment>& deleteItem) override;

    // The attachment sections that follow the form's three: none for scheduled transactions
    // and templates (they carry no files), else one for pictures and one for voice notes, each
    // only while it has entries. Voice notes come first when there are no pictures.
    [[nodiscard]] int attachmentSectionCount() const;
    // The section of the pictures row and of the voice-note rows; -1 while not shown.
    [[nodiscard]] int imagesSection() const;
    [[nodiscard]] int soundsSection() const;

    // The working lists start as copies of the transaction's stored attachments.
    void addObjectsAttachments();
    // A picked picture or a finished recording becomes a new attachment in the editor's
    // temporary folder; false, and the lists unchanged, when nothing could be stored.
    [[nodiscard]] bool addImage(const QImage& image);
    [[nodiscard]] bool addSound(const QString& path);
    // Takes the attachment (compared by identity) out of its list and keeps it for the save,
    // which deletes it from the store.
    void deleteAttachment(const std::shared_ptr<Attachment>& attachment);

    // A voice-note row was tapped: the player opens on that note.
    void openSoundPlayer(int index);
    // The picture chooser's answer: a file to attach, or nothing when the user cancelled.
    void imagePickerControllerDidFinishPicking(const std::optional<QString>& path);
    // The viewer of the pictures while it is shown; null otherwise.
    [[nodiscard]] AttachmentPreviewController* previewController() const;

protected:
    void loadView() override;

private:
    // -- form helpers
    void buildClassHeader();
    void buildCells();
    void buildFooter();
    // The first appearance of a new non-transfer opens the category picker.
    void firstAppearance();
    void setClassHeaderHeight(double height);
    UIBaseTableViewCell* soundCell(UIBaseTableView* tableView, int row);
    // The popovers of the pickers and the rows they point at.
    [[nodiscard]] QList<std::pair<class PopoverController*, QWidget*>> pickerPopovers() const;
    void anchorShownPopovers(bool orientationTurned);
    void scrollFocusedRowIntoView(QWidget* focused);

    // -- values helpers

    // -- pickers helpers
    // A popover for the picker, in a navigation stack when asked; the picker's choices come
    // back through baseViewControllerItemSelected, and a click outside reaches the editor
    // unless the picker listens to its popover itself.
    class PopoverController* makePickerPopover(UIBaseViewController* picker, bool inNavigation,
                                               bool editorHearsDismissal);
    // Shows the popover pointing at the row, from the directions arrowDirectionsFor() allows.
    void presentPopoverAtCell(class PopoverController* popover, QWidget* cell);
    // Pickers sit right of their row. The amount keypad hangs below its row, or beside it when
    // there is no room below: raised beside a row near the top it covered the bar with Save.
    [[nodiscard]] UIPopover::ArrowDirections
    arrowDirectionsFor(const class PopoverController* popover) const;
    void showBalancePopover(int tag);
    // The memo and the amount rows give up the keyboard before a picker opens.
    void resignTextRows();
    // After an account pick: refuses an asset or liability in another currency than the
    // account, or asks whether the purchase or loan moves that account's value.
    void checkBalanceCurrencies(int tag);
    void showBalanceChangeQuestion(const char* messageKey);
    void showConvertorForCell(QWidget* cell);

    // -- save helpers
    // The form's values, in the order the logic's save takes them.
    [[nodiscard]] struct TransactionEditorValues editorValues() const;
    // The amount rows give up the keyboard so a value being typed is taken.
    void resignAmountRows();
    // The working transaction is a scheduled one that repeats, so a delete asks which part.
    [[nodiscard]] bool isRepeatingSeries() const;

    // -- attachments helpers
    void showImagePicker();
    void openMemoFromMenu();
    void showPreview(int index);
    void reloadAttachments();

public:
    // Shared by the files of this screen; not for callers.
    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace dorvask
