#pragma once

namespace dorvask {

class AttachmentsCell;

// Told which thumbnail of an attachment row was tapped, and which one the user confirmed to
// delete. Indexes count from 0 in the order of the row's items. A delegate that is also a
// QObject is held weakly.
class AttachmentsCellDelegate
{
public:
    virtual ~AttachmentsCellDelegate() = default;

    virtual void attachmentsCellItemClicked(AttachmentsCell* cell, int index) = 0;
    // Only after the user confirmed; the row itself removes nothing.
    virtual void attachmentsCellDeleteItemClicked(AttachmentsCell* cell, int index) = 0;

protected:
    AttachmentsCellDelegate() = default;
    AttachmentsCellDelegate(const AttachmentsCellDelegate&) = default;
    AttachmentsCellDelegate& operator=(const AttachmentsCellDelegate&) = default;
};

} // namespace dorvask
