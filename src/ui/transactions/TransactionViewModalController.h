#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"
#include "ui/transactions/AttachmentMenuDelegate.h"
#include "ui/transactions/AttachmentsCellDelegate.h"
#include "ui/transactions/AudioAttachmentPlayerViewControllerDelegate.h"
#include "ui/transactions/AudioAttachmentRecorderViewControllerDelegate.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <memory>

namespace dorvask {

class Attachment;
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

    // -- values: public (type rules, loading values, setting rows, transfer completion)

    // -- pickers: public (openers, row taps, hand-back, clear buttons)
    void numberInputViewControllerDoneItemClick(QWidget* sender) override;

    // -- save: public (save, cancel, delete, paid)

    // -- attachments: public (lists, menu, thumbnails, preview, mail, album)
    void attachmentMenuItemClicked(AttachmentMenu* menu, int tag) override;
    void attachmentsCellItemClicked(AttachmentsCell* cell, int index) override;
    void attachmentsCellDeleteItemClicked(AttachmentsCell* cell, int index) override;
    void audioAttachmentRecorderViewController(AudioAttachmentRecorderViewController* recorder,
                                               const QString& recordCompleteAtPath) override;
    SoundList audioAttachmentPlayerViewController(
        AudioAttachmentPlayerViewController* player,
        const std::shared_ptr<AudioAttachment>& deleteItem) override;

protected:
    void loadView() override;

private:
    // -- form helpers

    // -- values helpers

    // -- pickers helpers

    // -- save helpers

    // -- attachments helpers

public:
    // Shared by the files of this screen; not for callers.
    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace dorvask
