#include "logic/AttachmentLogic.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "model/Attachment.h"
#include "model/AudioAttachment.h"
#include "model/ImageAttachment.h"
#include "platform/Analytics.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <exception>
#include <mutex>

namespace dorvask {

namespace {

const QString kTempFolder = QStringLiteral("tmpData");
const QString kImagesFolder = QStringLiteral("images");
const QString kSoundsFolder = QStringLiteral("sounds");

std::mutex& tokenMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString>& ownedTokens()
{
    static QSet<QString> tokens;
    return tokens;
}

// Only names takeToken() makes ever become folders, so a token can never lead out of "tmpData".
bool isTokenForm(const QString& token)
{
    const QUuid uuid(token);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toUpper() == token;
}

QString profileFolder()
{
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    return provider ? provider->accountPath() : QString();
}

QString tempRoot()
{
    const QString folder = profileFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kTempFolder);
}

// Whether path names an entry directly inside folder once "." and ".." are resolved.
bool isDirectlyInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    return QFileInfo(QDir::cleanPath(path)).absolutePath() == QDir::cleanPath(folder);
}

// The folder of one kind below the token's folder, made when missing; empty when there is none.
QString kindFolder(const QString& token, const QString& kind)
{
    const QString folder = AttachmentLogic::tempFolder(token);
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(kind);
    return QDir().mkpath(path) ? path : QString();
}

// File names carry the second only; a record keeps no more, so it sorts and compares the same
// before and after its file was moved into the object's folder and listed again.
QDateTime nowToTheSecond()
{
    QDateTime now = Clock::now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// The analytics client is driven from the main thread; other threads queue the event there.
void sendEvent(const QString& name)
{
    if (isMainThread() || QCoreApplication::instance() == nullptr) {
        Analytics::instance().logEvent(name);
        return;
    }
    onMain([name] { Analytics::instance().logEvent(name); });
}

void removeEntry(const QFileInfo& entry)
{
    // A link is removed as a link; its target is not ours to touch.
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

} // namespace

QString AttachmentLogic::takeToken()
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::lock_guard lock(tokenMutex());
    ownedTokens().insert(token);
    return token;
}

void AttachmentLogic::releaseToken(const QString& token)
{
    const std::lock_guard lock(tokenMutex());
    ownedTokens().remove(token);
}

bool AttachmentLogic::isTokenOwned(const QString& token)
{
    const std::lock_guard lock(tokenMutex());
    return ownedTokens().contains(token);
}

QString AttachmentLogic::tempFolder(const QString& token)
{
    if (!isTokenForm(token))
        return {};
    const QString root = tempRoot();
    // A link in place of the folder would carry the editor's files, and their deletion,
    // somewhere else; the next clear without a token removes it.
    if (root.isEmpty() || QFileInfo(root).isSymLink())
        return {};
    return QDir(root).filePath(token);
}

std::shared_ptr<ImageAttachment> AttachmentLogic::addImage(const QImage& image,
                                                           const QString& token)
{
    try {
        // A token no longer owned may be cleared at any moment; nothing more goes into it.
        if (image.isNull() || !isTokenOwned(token))
            return nullptr;
        const QString folder = kindFolder(token, kImagesFolder);
        if (folder.isEmpty())
            return nullptr;
        const QDateTime date = nowToTheSecond();
        const QString name =
            BaseModelObject::freeAttachmentFileName(folder, date, QStringLiteral("png"));
        if (name.isEmpty())
            return nullptr;

        const QImage scaled = BaseModelObject::scale(image, BaseModelObject::kAttachmentImageSize);
        const QImage picture =
            BaseModelObject::scaleAndCrop(scaled, BaseModelObject::kAttachmentPictureSize);
        const QString path = QDir(folder).filePath(name);
        if (!BaseModelObject::writeNewAttachmentFile(path, ImageAttachment::pngData(scaled)))
            return nullptr;
        // Without its preview the picture is still kept: the object's store cuts a new one.
        (void)BaseModelObject::writeNewAttachmentFile(BaseModelObject::attachmentPreviewPath(path),
                                                      ImageAttachment::pngData(picture));

        auto attachment = std::make_shared<ImageAttachment>();
        attachment->setDate(date);
        attachment->setPath(path);
        attachment->setImage(scaled);
        attachment->setPicture(picture);
        sendEvent(QStringLiteral("AddAttachmentImage"));
        return attachment;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addImage:"), QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
}

std::shared_ptr<AudioAttachment> AttachmentLogic::addSound(const QString& sourcePath,
                                                           const QString& token)
{
    try {
        // A recording that failed leaves no file or an empty one; it must not become a note
        // that cannot be played. One beyond the archive bound could never travel.
        const QFileInfo source(sourcePath);
        if (sourcePath.isEmpty() || !source.isAbsolute() || !source.isFile() ||
            source.size() <= 0 || source.size() > Attachment::kMaxFileBytes || !isTokenOwned(token))
            return nullptr;
        const QString folder = kindFolder(token, kSoundsFolder);
        if (folder.isEmpty())
            return nullptr;
        const QDateTime date = nowToTheSecond();
        const QString name =
            BaseModelObject::freeAttachmentFileName(folder, date, QStringLiteral("caf"));
        if (name.isEmpty())
            return nullptr;
        const QString path = QDir(folder).filePath(name);
        if (!QFile::rename(sourcePath, path))
            return nullptr;

        auto attachment = std::make_shared<AudioAttachment>();
        attachment->setDate(date);
        attachment->setPath(path);
        attachment->setPicture(AudioAttachment::soundPicture());
        sendEvent(QStringLiteral("AddAttachmentSound"));
        return attachment;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addSound:"), QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
}

bool AttachmentLogic::checkIsExistingAttachment(const std::shared_ptr<Attachment>& item)
{
    return item && !item->path().isEmpty() && !item->path().contains(kTempFolder);
}

bool AttachmentLogic::addAttachmentsAtObject(BaseModelObject& object,
                                             const BaseModelObject::AttachmentList& images,
                                             const BaseModelObject::AttachmentList& sounds,
                                             const QString& token)
{
    // Screens keep showing the editor's pictures while the object's own list is rebuilt.
    object.setTmpImageArray(images);
    object.setLoadImages(!images.isEmpty());
    bool stored = true;
    try {
        const QString folder = tempFolder(token);
        const QString imagesFolder =
            folder.isEmpty() ? QString() : QDir(folder).filePath(kImagesFolder);
        const QString soundsFolder =
            folder.isEmpty() ? QString() : QDir(folder).filePath(kSoundsFolder);

        for (const auto& item : images) {
            const auto image = std::dynamic_pointer_cast<ImageAttachment>(item);
            if (!image || checkIsExistingAttachment(image))
                continue;
            // Files are taken only from this editor's folder; a picture without a file is
            // written from memory.
            if (!image->path().isEmpty() && !isDirectlyInside(image->path(), imagesFolder)) {
                stored = false;
                continue;
            }
            stored = object.addAttachmentImage(image) && stored;
        }
        object.loadImageArray();

        for (const auto& item : sounds) {
            const auto sound = std::dynamic_pointer_cast<AudioAttachment>(item);
            if (!sound || checkIsExistingAttachment(sound))
                continue;
            if (!isDirectlyInside(sound->path(), soundsFolder)) {
                stored = false;
                continue;
            }
            stored = object.addAudioAttachment(sound) && stored;
        }
        object.loadSoundArray();
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addAttachmentsAtObject:images:sounds:"),
                 QString::fromLocal8Bit(e.what()));
        stored = false;
    }
    // A file that could not be moved in still lies in the token's folder: the folder and the
    // token stay, so the editor can save again, and only a cancel or the next profile opening
    // lets the folder go.
    if (stored)
        clearTempAttachmentDirectory(token);
    object.setLoadImages(false);
    object.setTmpImageArray({});
    return stored;
}

bool AttachmentLogic::deleteAttachmentsAtObject(BaseModelObject& object,
                                                const BaseModelObject::AttachmentList& attachments)
{
    bool removed = true;
    try {
        for (const auto& item : attachments) {
            const auto attachment = std::dynamic_pointer_cast<Attachment>(item);
            // Temporary ones go with their editor's folder.
            if (!checkIsExistingAttachment(attachment))
                continue;
            const bool done = std::dynamic_pointer_cast<ImageAttachment>(attachment)
                                  ? object.removeImage(attachment)
                                  : object.removeSound(attachment);
            removed = done && removed;
        }
        object.loadImageArray();
        object.loadSoundArray();
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("deleteAttachmentsAtObject:attachments:"),
                 QString::fromLocal8Bit(e.what()));
        removed = false;
    }
    return removed;
}

void AttachmentLogic::clearTempAttachmentDirectory(const QString& token)
{
    try {
        const QString folder = tempFolder(token);
        if (!folder.isEmpty()) {
            QDir(folder).removeRecursively();
            // The shared folder goes once its last editor's folder has gone; rmdir keeps a
            // folder that still holds something.
            QDir(profileFolder()).rmdir(kTempFolder);
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("clearTempAttachmentDirectory"), QString::fromLocal8Bit(e.what()));
    }
    releaseToken(token);
}

void AttachmentLogic::clearTempAttachmentDirectory()
{
    try {
        const QString root = tempRoot();
        if (root.isEmpty())
            return;
        // What a link points to is not ours; only the link goes.
        if (QFileInfo(root).isSymLink()) {
            QFile::remove(root);
            return;
        }
        if (!QFileInfo(root).isDir())
            return;
        const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // An editor still open, or a save still running after its editor closed, keeps
            // its folder; everything else is left over from cancelled editors or earlier runs.
            if (entry.isDir() && !entry.isSymLink() && isTokenOwned(entry.fileName()))
                continue;
            removeEntry(entry);
        }
        QDir(profileFolder()).rmdir(kTempFolder);
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("clearTempAttachmentDirectory"), QString::fromLocal8Bit(e.what()));
    }
}

QStringList AttachmentLogic::allowedType()
{
    return {QStringLiteral("pdf"), QStringLiteral("tiff"), QStringLiteral("tif"),
            QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
            QStringLiteral("png"), QStringLiteral("bmp"),  QStringLiteral("BMPf"),
            QStringLiteral("ico"), QStringLiteral("cur"),  QStringLiteral("xbm")};
}

} // namespace dorvask
