#pragma once

#include <QList>

#include <memory>

namespace dorvask {

class AudioAttachment;
class AudioAttachmentPlayerViewController;

// Asked to delete a voice note the user chose to delete in the player. A delegate that is also
// a QObject is held weakly: once it is destroyed the player stops calling it.
class AudioAttachmentPlayerViewControllerDelegate
{
public:
    virtual ~AudioAttachmentPlayerViewControllerDelegate() = default;

    // Takes `deleteItem` out of the delegate's notes and answers the notes that remain, in the
    // order the player should show them.
    virtual QList<std::shared_ptr<AudioAttachment>>
    audioAttachmentPlayerViewController(AudioAttachmentPlayerViewController* player,
                                        const std::shared_ptr<AudioAttachment>& deleteItem) = 0;
};

} // namespace dorvask
