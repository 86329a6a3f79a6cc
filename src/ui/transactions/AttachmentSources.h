#pragma once

#include <functional>

namespace dorvask {

// Whether the machine can give the editor a picture or a voice recording, which decides the
// buttons of the attachment menu. Pictures come from files, so they are always there unless a
// check says otherwise; a voice recording needs an audio input. The checks are replaceable so
// tests choose the machine they run on. Main thread only.
class AttachmentSources
{
public:
    AttachmentSources() = delete;

    using Check = std::function<bool()>;

    [[nodiscard]] static bool hasPictureSource();
    [[nodiscard]] static bool hasAudioInput();

    // Null puts the default back: the picture chooser's photo library or saved-photos source.
    static void setPictureSourceCheck(Check check);
    // Null puts the default back: true while the system lists at least one audio input.
    static void setAudioInputCheck(Check check);
};

} // namespace dorvask
