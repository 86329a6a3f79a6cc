#pragma once

#include "model/BaseModelObject.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace dorvask {

class Attachment;
class AudioAttachment;
class ImageAttachment;

// The attachments an editor collects before its object is saved. Each open editor takes a
// token, which names its own folder "tmpData/<token>" in the open profile's folder, with
// "images" and "sounds" below it; nothing of the object's own store is touched before the save.
//
// A token is owned from takeToken() until its editor is cancelled (releaseToken()), its save
// has moved the files in (addAttachmentsAtObject()) or its object was deleted
// (clearTempAttachmentDirectory(token)). A clear without a token removes only the folders of
// tokens no longer owned, so an editor still open, or a save still running after its editor
// closed, keeps its files.
//
// An attachment is stored (in its object's store) exactly when its path is set and does not
// contain "tmpData".
//
// No state but the set of owned tokens; safe from any thread.
class AttachmentLogic
{
public:
    AttachmentLogic() = delete;

    // A new owned token (an upper-case UUID).
    [[nodiscard]] static QString takeToken();
    // The editor was cancelled: its files stay until the next clear without a token.
    static void releaseToken(const QString& token);
    [[nodiscard]] static bool isTokenOwned(const QString& token);

    // "<profile>/tmpData/<token>"; empty without an open profile or for a token not of the
    // form takeToken() makes.
    [[nodiscard]] static QString tempFolder(const QString& token);

    // Stores a picked picture, scaled to fit 360 × 480, as "<date text>.png" with a 65 × 65
    // "<date text>.ppng" preview in the token's "images" folder; a second one in the same
    // second gets "<date text>-2.png". Null when nothing could be written.
    [[nodiscard]] static std::shared_ptr<ImageAttachment> addImage(const QImage& image,
                                                                   const QString& token);
    // Moves a finished recording into the token's "sounds" folder as "<date text>.caf". Null,
    // and nothing moved, when the file is missing or empty.
    [[nodiscard]] static std::shared_ptr<AudioAttachment> addSound(const QString& sourcePath,
                                                                   const QString& token);
    [[nodiscard]] static bool checkIsExistingAttachment(const std::shared_ptr<Attachment>& item);

    // Hands the temporary attachments of the lists to the object's store, reloads its lists,
    // then removes the token's folder and releases the token. Stored ones stay as they are.
    // False when an attachment could not be stored (the others still are); the token and its
    // folder then stay, so nothing the user attached is lost and the save can be tried again.
    static bool addAttachmentsAtObject(BaseModelObject& object,
                                       const BaseModelObject::AttachmentList& images,
                                       const BaseModelObject::AttachmentList& sounds,
                                       const QString& token);
    // Deletes the stored attachments of the list from the object's store (a picture with its
    // preview) and reloads both lists. Temporary ones are left to their folder.
    static bool deleteAttachmentsAtObject(BaseModelObject& object,
                                          const BaseModelObject::AttachmentList& attachments);
    // Removes the token's folder and releases the token (the object was deleted).
    static void clearTempAttachmentDirectory(const QString& token);
    // Removes the folders of every token not owned; the profile's opening calls it too.
    static void clearTempAttachmentDirectory();

    // The file types attachments may have, in the order the picker offers them.
    [[nodiscard]] static QStringList allowedType();
};

} // namespace dorvask
