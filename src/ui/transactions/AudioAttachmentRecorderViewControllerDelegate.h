#pragma once

#include <QString>

namespace dorvask {

class AudioAttachmentRecorderViewController;

// Told once a recording is finished. A delegate that is also a QObject is held weakly: once it
// is destroyed the recorder stops calling it.
class AudioAttachmentRecorderViewControllerDelegate
{
public:
    virtual ~AudioAttachmentRecorderViewControllerDelegate() = default;

    // A finished, non-empty recording at `recordCompleteAtPath`. The file is the delegate's from
    // now on: it moves the file where it belongs (or deletes it) before it returns or later.
    virtual void
    audioAttachmentRecorderViewController(AudioAttachmentRecorderViewController* recorder,
                                          const QString& recordCompleteAtPath) = 0;
};

} // namespace dorvask
