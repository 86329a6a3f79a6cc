/*
 * Answers the two availability questions by asking a replaceable check first, and the picture
 * chooser or Qt's list of audio inputs when no check is set.
 */
#include "ui/transactions/AttachmentSources.h"

#include "ui/kit/ImagePickerController.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <utility>

namespace dorvask {

namespace {

// A function-local static is built on its first use, so a check can be set or read during static
// initialization too.
AttachmentSources::Check& pictureSourceCheck()
{
    static AttachmentSources::Check check;
    return check;
}

AttachmentSources::Check& audioInputCheck()
{
    static AttachmentSources::Check check;
    return check;
}

} // namespace

bool AttachmentSources::hasPictureSource()
{
    // An empty std::function converts to false, so a null check falls through to the default
    // below.
    if (const Check& check = pictureSourceCheck())
        return check();
    using Source = ImagePickerController::SourceType;
    return ImagePickerController::isSourceTypeAvailable(Source::SavedPhotosAlbum) ||
           ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary);
}

bool AttachmentSources::hasAudioInput()
{
    if (const Check& check = audioInputCheck())
        return check();
    return !QMediaDevices::audioInputs().isEmpty();
}

void AttachmentSources::setPictureSourceCheck(Check check)
{
    pictureSourceCheck() = std::move(check);
}

void AttachmentSources::setAudioInputCheck(Check check)
{
    audioInputCheck() = std::move(check);
}

} // namespace dorvask
