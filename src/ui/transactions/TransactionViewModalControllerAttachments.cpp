/*
 * Keeps the working lists of pictures and voice notes while a transaction is edited, and ties them
 * to the menu, the thumbnail row, the recorder, the player and the picture viewer. The lists start
 * as date-sorted copies of the item's attachments; a picked picture or a finished recording goes
 * through AttachmentLogic, is appended, and its list is sorted again. Section numbers are worked
 * out from the lists and the class being edited on each call, so no layout state is cached. The
 * thumbnail row is given its own items, so a change to the lists has to be followed by
 * reloadAttachments.
 */
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "model/AudioAttachment.h"
#include "model/ImageAttachment.h"
#include "model/Transaction.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/transactions/AttachmentMenu.h"
#include "ui/transactions/AttachmentPreviewController.h"
#include "ui/transactions/AttachmentsCell.h"
#include "ui/transactions/AudioAttachmentPlayerViewController.h"
#include "ui/transactions/AudioAttachmentRecorderViewController.h"
#include "ui/transactions/TransactionViewModalControllerPrivate.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

// The first attachment section follows the form's type, amount and "more" sections.
constexpr int kFirstAttachmentSection = 3;
// The memo takes the keyboard once the opened section is on screen.
constexpr int kMemoFocusDelayMs = 100;

template <class Record>
void sortAttachmentsByDate(QList<std::shared_ptr<Record>>& list)
{
    // Oldest first. The sort is stable, so entries with equal dates keep the order in which they
    // were added and a new one lands behind them.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->date() < b->date(); });
}

// Takes `attachment` (by identity) out of the list; false when it was not in it.
template <class Record>
bool removeByIdentity(QList<std::shared_ptr<Record>>& list, const Attachment* attachment)
{
    // Addresses are compared, not contents, so another attachment with the same date or data stays
    // in the list.
    const qsizetype removed = list.removeIf(
        [attachment](const std::shared_ptr<Record>& entry) { return entry.get() == attachment; });
    sortAttachmentsByDate(list);
    return removed > 0;
}

void showAttachmentError()
{
    // The alert has no parent and no pointer to it is kept, so it must delete itself once
    // answered.
    auto* alert = new UICustomAlertView(Strings::text("ResultErrorTitle"), QString(), QString(),
                                        {Strings::text("OkButtonTitle")});
    alert->setDeleteWhenAnswered(true);
    alert->showAlert();
}

} // namespace

int TransactionViewModalController::attachmentSectionCount() const
{
    // The class is tested before the lists: a planned transaction gives 0 even with two pictures
    // in its list, and that 0 makes imagesSection and soundsSection return -1. For a registered or
    // imported one the result runs from 0 to 2; three pictures and no voice note give 1.
    switch (d->transactionClassType) {
    case kClassPlanned:
    case kClassAutomatic:
    case kClassTemplate:
        return 0;
    default:
        return (d->imageArray.isEmpty() ? 0 : 1) + (d->soundArray.isEmpty() ? 0 : 1);
    }
}

int TransactionViewModalController::imagesSection() const
{
    if (attachmentSectionCount() == 0 || d->imageArray.isEmpty())
        return -1;
    return kFirstAttachmentSection;
}

int TransactionViewModalController::soundsSection() const
{
    if (attachmentSectionCount() == 0 || d->soundArray.isEmpty())
        return -1;
    // With pictures the voice notes sit in section 4, without them they move up to 3. Ask again
    // after each change of the lists instead of keeping the number.
    return d->imageArray.isEmpty() ? kFirstAttachmentSection : kFirstAttachmentSection + 1;
}

void TransactionViewModalController::addObjectsAttachments()
{
    // Emptying first lets this run again without doubling entries, and leaves both lists empty
    // when there is no item.
    d->imageArray.clear();
    d->soundArray.clear();
    if (!d->item)
        return;
    // Both arrays have to be loaded before the loops below read them.
    d->item->loadImageArray();
    d->item->loadSoundArray();
    // Entries of another class (an archive may bring any) are no attachments of ours.
    for (const std::shared_ptr<Archivable>& entry : d->item->imageArray()) {
        if (auto image = std::dynamic_pointer_cast<ImageAttachment>(entry))
            d->imageArray.append(image);
    }
    for (const std::shared_ptr<Archivable>& entry : d->item->soundArray()) {
        if (auto sound = std::dynamic_pointer_cast<AudioAttachment>(entry))
            d->soundArray.append(sound);
    }
    sortAttachmentsByDate(d->imageArray);
    sortAttachmentsByDate(d->soundArray);
}

bool TransactionViewModalController::addImage(const QImage& image)
{
    if (image.isNull())
        return false;
    std::shared_ptr<ImageAttachment> attachment =
        AttachmentLogic::addImage(image, d->attachmentToken);
    // Null means nothing was stored. The list is touched only after this test, so a failure leaves
    // it as it was.
    if (!attachment)
        return false;
    d->imageArray.append(attachment);
    sortAttachmentsByDate(d->imageArray);
    return true;
}

bool TransactionViewModalController::addSound(const QString& path)
{
    // The path is not checked beforehand; an unusable recording shows up as a null result.
    std::shared_ptr<AudioAttachment> attachment =
        AttachmentLogic::addSound(path, d->attachmentToken);
    if (!attachment)
        return false;
    d->soundArray.append(attachment);
    sortAttachmentsByDate(d->soundArray);
    return true;
}

void TransactionViewModalController::deleteAttachment(const std::shared_ptr<Attachment>& attachment)
{
    if (!attachment)
        return;
    // The runtime type picks the list. Whatever is not an ImageAttachment is looked for among the
    // voice notes, and an entry that is in neither list gives false.
    const bool removed = std::dynamic_pointer_cast<ImageAttachment>(attachment)
                             ? removeByIdentity(d->imageArray, attachment.get())
                             : removeByIdentity(d->soundArray, attachment.get());
    // Only what the editor listed may be deleted from the store at Save.
    if (removed)
        d->deleteArray.append(attachment);
}

void TransactionViewModalController::attachmentMenuItemClicked(AttachmentMenu*, int tag)
{
    switch (tag) {
    case AttachmentMenu::kPictureTag:
        showImagePicker();
        break;
    case AttachmentMenu::kAudioTag: {
        NavigationController* stack = navigationController();
        // Without a navigation stack there is nowhere to push the recorder, so the tap has no
        // effect.
        if (!stack)
            break;
        auto* recorder = new AudioAttachmentRecorderViewController;
        recorder->setDelegate(this);
        stack->pushViewController(recorder, true);
        break;
    }
    case AttachmentMenu::kTextTag:
        openMemoFromMenu();
        break;
    default:
        break;
    }
}

void TransactionViewModalController::showImagePicker()
{
    // The chooser is a dialog of its own; a second one would answer into the same lists.
    if (d->pickingImage)
        return;
    using Source = ImagePickerController::SourceType;
    // The chooser answers later, perhaps after the editor was closed, so the callbacks hold a
    // pointer that turns null with the editor instead of a bare this.
    QPointer<TransactionViewModalController> self(this);
    const auto pickFrom = [self](Source source) {
        // Tested again here because the source menu can stay open for a while and another pick may
        // have begun in the meantime.
        if (!self || self->d->pickingImage)
            return;
        self->d->pickingImage = true;
        ImagePickerController& picker = ImagePickerController::shared();
        picker.setSourceType(source);
        picker.pickImage(self, [self](std::optional<QString> path) {
            if (self)
                self->imagePickerControllerDidFinishPicking(path);
        });
    };
    // On a desktop the picture comes from a file; a camera is offered beside it where the
    // machine has one.
    if (!ImagePickerController::isSourceTypeAvailable(Source::Camera)) {
        pickFrom(Source::PhotoLibrary);
        return;
    }
    // popup returns at once, so the menu has to outlive this method; WA_DeleteOnClose removes it
    // when it closes.
    auto* sources = new QMenu(this);
    sources->setAttribute(Qt::WA_DeleteOnClose);
    sources->addAction(Strings::text("PhotoLibrarySourceTitle"), this,
                       [pickFrom] { pickFrom(Source::PhotoLibrary); });
    sources->addAction(Strings::text("CameraSourceTitle"), this,
                       [pickFrom] { pickFrom(Source::Camera); });
    sources->popup(QCursor::pos());
}

void TransactionViewModalController::imagePickerControllerDidFinishPicking(
    const std::optional<QString>& path)
{
    // Cleared before the first return: a cancelled pick or an unreadable file would otherwise
    // block every later one.
    d->pickingImage = false;
    if (!path)
        return;
    const std::optional<QImage> picture = ImagePickerController::readPicture(*path);
    if (!picture || !addImage(*picture)) {
        logMessage(QStringLiteral("Transaction editor: picture %1 not attached").arg(*path));
        showAttachmentError();
        return;
    }
    reloadAttachments();
}

void TransactionViewModalController::openMemoFromMenu()
{
    if (!d->descriptionCell)
        return;
    // The memo row must be on screen before it can be scrolled to and take the keyboard, so a
    // closed section is opened first.
    if (!isMoreSectionOpen())
        setMoreSectionOpen(true);
    // The timer goes with the editor, so a closed editor is never touched.
    QTimer::singleShot(kMemoFocusDelayMs, this, [this] {
        // Tested a second time because the row may be gone when the timer fires.
        if (!d->descriptionCell)
            return;
        if (UIBaseTableView* table = tableView())
            table->ensureWidgetVisible(d->descriptionCell);
        d->descriptionCell->becomeFirstResponder();
    });
}

void TransactionViewModalController::attachmentsCellItemClicked(AttachmentsCell*, int index)
{
    if (index < 0 || index >= d->imageArray.size())
        return;
    showPreview(index);
}

void TransactionViewModalController::showPreview(int index)
{
    // A click while the viewer is already shown is ignored, so the editor has one viewer at a
    // time.
    if (d->previewController)
        return;
    auto* preview = new AttachmentPreviewController;
    preview->setItems(d->imageArray);
    preview->setCurrentPreviewItemIndex(index);
    auto* stack = new NavigationController(preview);
    stack->setObjectName(QStringLiteral("attachmentPreview"));
    d->previewController = preview;
    QWidget* presenting = navigationController();
    ModalPresenter::current()->presentModal(stack, presenting ? presenting : this, true);
}

AttachmentPreviewController* TransactionViewModalController::previewController() const
{
    return d->previewController;
}

void TransactionViewModalController::attachmentsCellDeleteItemClicked(AttachmentsCell*, int index)
{
    // The row may still show a list the editor has changed since; such an index names nothing.
    if (index < 0 || index >= d->imageArray.size())
        return;
    deleteAttachment(d->imageArray.at(index));
    reloadAttachments();
}

void TransactionViewModalController::audioAttachmentRecorderViewController(
    AudioAttachmentRecorderViewController*, const QString& recordCompleteAtPath)
{
    if (!addSound(recordCompleteAtPath)) {
        logMessage(QStringLiteral("Transaction editor: recording %1 not attached")
                       .arg(recordCompleteAtPath));
        showAttachmentError();
        return;
    }
    reloadAttachments();
}

void TransactionViewModalController::openSoundPlayer(int index)
{
    NavigationController* stack = navigationController();
    if (!stack || index < 0 || index >= d->soundArray.size())
        return;
    auto* player = new AudioAttachmentPlayerViewController;
    // The voice-note rows follow the order of soundArray, so the row number serves unchanged as
    // the player's index.
    player->setItems(d->soundArray);
    player->setSelectedIndex(index);
    player->setDelegate(this);
    stack->pushViewController(player, true);
}

TransactionViewModalController::SoundList
TransactionViewModalController::audioAttachmentPlayerViewController(
    AudioAttachmentPlayerViewController*, const std::shared_ptr<AudioAttachment>& deleteItem)
{
    deleteAttachment(deleteItem);
    reloadAttachments();
    // Read after the removal, so the player can go on with the notes that remain. A null
    // deleteItem removes nothing and the full list comes back.
    return d->soundArray;
}

void TransactionViewModalController::reloadAttachments()
{
    if (d->imageAttachmentsCell) {
        // The row takes a list of the base type. A QList of derived pointers does not convert to
        // it, so the entries are copied over one by one.
        BaseModelObject::AttachmentList items;
        for (const std::shared_ptr<ImageAttachment>& image : d->imageArray)
            items.append(image);
        d->imageAttachmentsCell->setItems(items);
    }
    // The whole table is reloaded because the first or last entry of a list adds or removes a
    // section, and a change in the pictures can move the voice notes between sections 3 and 4.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

} // namespace dorvask
