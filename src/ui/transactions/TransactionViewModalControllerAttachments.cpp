#include "ui/transactions/TransactionViewModalControllerPrivate.h"

namespace dorvask {

// -- attachments: bodies (STUBS written by the lead so the tree links; the attachments helper
//    replaces them)

void TransactionViewModalController::attachmentMenuItemClicked(AttachmentMenu*, int) {}

void TransactionViewModalController::attachmentsCellItemClicked(AttachmentsCell*, int) {}

void TransactionViewModalController::attachmentsCellDeleteItemClicked(AttachmentsCell*, int) {}

void TransactionViewModalController::audioAttachmentRecorderViewController(
    AudioAttachmentRecorderViewController*, const QString&)
{}

TransactionViewModalController::SoundList
TransactionViewModalController::audioAttachmentPlayerViewController(
    AudioAttachmentPlayerViewController*, const std::shared_ptr<AudioAttachment>&)
{
    return d->soundArray;
}

} // namespace dorvask
