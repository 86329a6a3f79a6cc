#pragma once

namespace dorvask {

class AttachmentMenu;

// Told which button of the attachment menu was tapped, by the button's tag
// (AttachmentMenu::kPictureTag, kAudioTag, kTextTag). A delegate that is also a QObject is held
// weakly.
class AttachmentMenuDelegate
{
public:
    virtual ~AttachmentMenuDelegate() = default;

    virtual void attachmentMenuItemClicked(AttachmentMenu* menu, int tag) = 0;

protected:
    AttachmentMenuDelegate() = default;
    AttachmentMenuDelegate(const AttachmentMenuDelegate&) = default;
    AttachmentMenuDelegate& operator=(const AttachmentMenuDelegate&) = default;
};

} // namespace dorvask
