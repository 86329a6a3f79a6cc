#pragma once

#include <QPixmap>
#include <QString>

namespace dorvask {

// The pictures of the voice-note pages, painted here rather than shipped as files: the
// recording plate with its meter groove, the meter's bar and the toolbar glyphs in the bar's
// title colour. Main thread only (pictures are cached).
class AudioPictures
{
public:
    AudioPictures() = delete;

    // The bar the meter reveals from the left; its colours change where the peak marker does.
    static constexpr int kSoundbarWidth = 238;
    static constexpr int kSoundbarHeight = 45;
    // Where the groove for the bar lies on the plate.
    static constexpr int kGrooveX = 38;
    static constexpr int kGrooveY = 17;

    // "plate", "soundbar", "stop", "play", "rewind", "fastForward", "trash"; with or without
    // ".png". A null pixmap for any other name.
    [[nodiscard]] static QPixmap imageNamed(const QString& name);
};

} // namespace dorvask
