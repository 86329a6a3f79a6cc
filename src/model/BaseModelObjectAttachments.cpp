// The attachment files of an amount-carrying object: loading the lists from its folder, storing,
// moving and deleting files, and the picture scaling they use.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "model/Attachment.h"
#include "model/AudioAttachment.h"
#include "model/BaseModelObject.h"
#include "model/ImageAttachment.h"
#include "model/ProfileServices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace dorvask {

namespace {

const QString kImagesFolder = QStringLiteral("images");
const QString kSoundsFolder = QStringLiteral("sounds");
const QString kPngExtension = QStringLiteral("png");
const QString kPdfExtension = QStringLiteral("pdf");
const QString kPreviewExtension = QStringLiteral("ppng");
const QString kSoundExtension = QStringLiteral("caf");

// Names carry the date to the second; more attachments than this in one second of one object
// are not something a person makes, so the search for a free name stays bounded.
constexpr int kMaxFilesPerSecond = 999;

// Attachment files are compared in pieces so that a large recording is never read whole.
constexpr qint64 kCompareChunkBytes = 64 * 1024;

QString fileName(const QString& baseName, int counter, const QString& extension)
{
    const QString counted =
        counter <= 1 ? baseName : baseName + QLatin1Char('-') + QString::number(counter);
    return counted + QLatin1Char('.') + extension;
}

// A file name split into the date text it carries and its counter (1 without one).
struct NameParts
{
    QDateTime date;
    int counter = 1;
};

// A name of the same second as an earlier one has a counter after the date text ("…+0400-2"),
// so when the whole name is no date, the date is taken from the first 25 characters.
NameParts partsOfBaseName(const QString& baseName)
{
    const QDateTime whole = datewithstring::dateWithString(baseName);
    if (whole.isValid())
        return {whole, 1};
    static const QRegularExpression counted(QStringLiteral("^(.+)-([1-9][0-9]{0,5})$"));
    const QRegularExpressionMatch match = counted.match(baseName);
    if (!match.hasMatch())
        return {};
    const QDateTime date = datewithstring::dateWithString(match.captured(1));
    return date.isValid() ? NameParts{date, match.captured(2).toInt()} : NameParts{};
}

// The entries of a folder named as we name attachment files, in the order they were made within
// one second: "<date>.png" before "<date>-2.png" before "<date>-10.png". Other files are never
// listed: a record without a date of its own could not travel to another device.
QList<std::pair<QString, NameParts>> attachmentFiles(const QDir& dir, const QStringList& extensions)
{
    QList<std::pair<QString, NameParts>> files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (Attachment::isAttachmentFileName(name, extensions))
            files.append({name, partsOfBaseName(QFileInfo(name).completeBaseName())});
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.second.counter < b.second.counter;
    });
    return files;
}

// Whether path names something directly inside folder, after "." and ".." are resolved and,
// for what exists, after symbolic links are followed.
bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    if (QFileInfo(cleanPath).absolutePath() != cleanFolder)
        return false;
    const QFileInfo info(cleanPath);
    if (!info.exists())
        return true;
    const QString canonicalFolder = QFileInfo(cleanFolder).canonicalFilePath();
    return !canonicalFolder.isEmpty() &&
           QFileInfo(info.canonicalFilePath()).absolutePath() == canonicalFolder;
}

QString previewPathFor(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().filePath(info.completeBaseName() + QLatin1Char('.') +
                                       kPreviewExtension);
}

QString extensionFor(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == kPdfExtension ? kPdfExtension : kPngExtension;
}

QImage readPicture(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace

namespace {

// Drops that very record, not another of the same file, from a list that is loaded; what
// stays keeps its order.
void dropFromList(std::optional<BaseModelObject::AttachmentList>& list,
                  const Attachment& attachment)
{
    if (!list)
        return;
    list->removeIf([&](const std::shared_ptr<Archivable>& item) {
        return item.get() == static_cast<const Archivable*>(&attachment);
    });
}

} // namespace

bool BaseModelObject::writeNewAttachmentFile(const QString& path, const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (file.write(data) != data.size() || !file.flush()) {
        file.close();
        file.remove();
        return false;
    }
    file.close();
    return true;
}

namespace {

// Written beside and renamed into place, so a reader never sees half a file.
bool writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool sameContent(QIODevice& a, QIODevice& b)
{
    for (;;) {
        const QByteArray pieceA = a.read(kCompareChunkBytes);
        const QByteArray pieceB = b.read(kCompareChunkBytes);
        if (pieceA != pieceB)
            return false;
        if (pieceA.isEmpty())
            return a.atEnd() && b.atEnd();
    }
}

bool fileHasContent(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.size() != data.size() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    return buffer.open(QIODevice::ReadOnly) && sameContent(file, buffer);
}

bool filesHaveSameContent(const QString& pathA, const QString& pathB)
{
    QFile a(pathA);
    QFile b(pathB);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    return sameContent(a, b);
}

QSet<QString> fileNamesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

// The first counter under which none of the extensions is taken, so that a picture and its
// preview always get a name of their own; 0 when there is none left.
int freeCounter(const QSet<QString>& taken, const QString& baseName, const QStringList& extensions)
{
    for (int counter = 1; counter <= kMaxFilesPerSecond; ++counter) {
        const bool isFree =
            std::none_of(extensions.begin(), extensions.end(), [&](const QString& extension) {
                return taken.contains(fileName(baseName, counter, extension));
            });
        if (isFree)
            return counter;
    }
    return 0;
}

// The names of baseName's second with that extension, with or without a counter.
QStringList namesOfSecond(const QSet<QString>& taken, const QString& baseName,
                          const QString& extension)
{
    const QRegularExpression pattern(
        QStringLiteral("^%1(-[1-9][0-9]{0,5})?\\.%2$")
            .arg(QRegularExpression::escape(baseName), QRegularExpression::escape(extension)));
    QStringList names;
    for (const QString& name : taken) {
        if (pattern.match(name).hasMatch())
            names.append(name);
    }
    names.sort();
    return names;
}

Attachment* asAttachment(const std::shared_ptr<Archivable>& item)
{
    return dynamic_cast<Attachment*>(item.get());
}

// Earliest first; entries without a date (foreign file names) after the dated ones, in the order
// they were.
void sortByDate(BaseModelObject::AttachmentList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const Attachment* left = asAttachment(a);
        const Attachment* right = asAttachment(b);
        const bool leftDated = left && left->date().isValid();
        const bool rightDated = right && right->date().isValid();
        if (leftDated != rightDated)
            return leftDated;
        return leftDated && left->date() < right->date();
    });
}

bool removeFileIfPresent(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

} // namespace

QString BaseModelObject::attachmentFolder(const QString& kind) const
{
    const auto services = ProfileServices::current();
    if (!services)
        return {};
    const QString root = services->getObjectsDataPath();
    // The key names a folder; one from another store that is not in our form could leave
    // ObjectsData ("../x"), so such an object keeps no files at all.
    const QString key = primaryKey();
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !isWellFormedKey(key))
        return {};
    const QString cleanRoot = QDir::cleanPath(root);
    const QString folder =
        QDir::cleanPath(cleanRoot + QLatin1Char('/') + key + QLatin1Char('/') + kind);
    if (!folder.startsWith(cleanRoot + QLatin1Char('/')))
        return {};
    return folder;
}

void BaseModelObject::loadImageArray() const
{
    try {
        AttachmentList list;
        const QString folder = attachmentFolder(kImagesFolder);
        if (!folder.isEmpty()) {
            const QDir dir(folder);
            const auto files = attachmentFiles(dir, {kPngExtension, kPdfExtension});
            for (const auto& [name, parts] : files) {
                auto attachment = std::make_shared<ImageAttachment>();
                attachment->setPath(dir.filePath(name));
                attachment->setDate(parts.date);
                QImage preview = readPicture(previewPathFor(attachment->path()));
                if (preview.isNull()) {
                    preview = scaleAndCrop(attachment->image(), kAttachmentPictureSize);
                    // The full picture is read again when shown; a list need not hold them all.
                    attachment->setImage(QImage());
                }
                attachment->setPicture(preview);
                list.append(std::move(attachment));
            }
        }
        sortByDate(list);
        m_imageArray = std::move(list);
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("loadImageArray"), QString::fromLocal8Bit(e.what()));
        if (!m_imageArray)
            m_imageArray = AttachmentList();
    }
}

void BaseModelObject::loadSoundArray() const
{
    try {
        AttachmentList list;
        const QString folder = attachmentFolder(kSoundsFolder);
        if (!folder.isEmpty()) {
            const QDir dir(folder);
            for (const auto& [name, parts] : attachmentFiles(dir, {kSoundExtension})) {
                auto attachment = std::make_shared<AudioAttachment>();
                attachment->setPath(dir.filePath(name));
                attachment->setDate(parts.date);
                attachment->setPicture(AudioAttachment::soundPicture());
                list.append(std::move(attachment));
            }
        }
        sortByDate(list);
        m_soundArray = std::move(list);
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("loadSoundArray"), QString::fromLocal8Bit(e.what()));
        if (!m_soundArray)
            m_soundArray = AttachmentList();
    }
}

bool BaseModelObject::addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment)
{
    if (!attachment)
        return false;
    try {
        const QString folder = attachmentFolder(kImagesFolder);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;

        const QDateTime date = attachment->date().isValid() ? attachment->date() : Clock::now();
        const QString oldPath = attachment->path();
        const QString extension = extensionFor(oldPath);
        const QString baseName = datewithstring::description(date);
        const int counter = freeCounter(fileNamesIn(folder), baseName,
                                        {kPngExtension, kPdfExtension, kPreviewExtension});
        if (counter == 0)
            return false;
        const QDir dir(folder);
        const QString newPath = dir.filePath(fileName(baseName, counter, extension));
        const QString newPreviewPath = dir.filePath(fileName(baseName, counter, kPreviewExtension));

        const QImage image = scale(attachment->image(), kAttachmentImageSize);
        const QImage picture = attachment->picture().isNull()
                                   ? scaleAndCrop(image, kAttachmentPictureSize)
                                   : attachment->picture();

        // Only a full path names a file the editor left for us; anything else is written from
        // memory.
        const bool hasOldFile =
            !oldPath.isEmpty() && QDir::isAbsolutePath(oldPath) && QFileInfo(oldPath).isFile();
        const bool stored =
            hasOldFile
                ? QFile::rename(oldPath, newPath)
                : BaseModelObject::writeNewAttachmentFile(newPath, ImageAttachment::pngData(image));
        if (!stored)
            return false;

        // A preview that cannot be placed is cut again from the picture on the next load.
        const QString oldPreviewPath = hasOldFile ? previewPathFor(oldPath) : QString();
        const bool movedPreview = !oldPreviewPath.isEmpty() && QFileInfo(oldPreviewPath).isFile() &&
                                  QFile::rename(oldPreviewPath, newPreviewPath);
        if (!movedPreview)
            (void)BaseModelObject::writeNewAttachmentFile(newPreviewPath,
                                                          ImageAttachment::pngData(picture));

        attachment->setDate(date);
        attachment->setPath(newPath);
        attachment->setImage(image);
        attachment->setPicture(picture);
        if (m_imageArray) {
            m_imageArray->append(attachment);
            sortByDate(*m_imageArray);
        }
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addAttachmentImage:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment)
{
    if (!attachment)
        return false;
    try {
        const QString folder = attachmentFolder(kImagesFolder);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;

        QByteArray data = attachment->imageData();
        if (data.isEmpty())
            data = ImageAttachment::pngData(attachment->image());
        if (data.isEmpty())
            return false;

        const QDateTime date = attachment->date().isValid() ? attachment->date() : Clock::now();
        // The name an archive brought is only a hint at the kind of file; the folder and the
        // name are ours.
        const QString extension = extensionFor(attachment->path());
        const QString baseName = datewithstring::description(date);
        const QDir dir(folder);
        const QSet<QString> taken = fileNamesIn(folder);
        const QByteArray previewData = ImageAttachment::pngData(attachment->picture());

        // The same change can arrive more than once; its picture is then already here.
        for (const QString& name : namesOfSecond(taken, baseName, extension)) {
            const QString existingPath = dir.filePath(name);
            if (!fileHasContent(existingPath, data))
                continue;
            const QString previewPath = previewPathFor(existingPath);
            if (!previewData.isEmpty() && !QFileInfo::exists(previewPath))
                (void)writeFileAtomically(previewPath, previewData);
            attachment->setDate(date);
            attachment->setPath(existingPath);
            attachment->setImageData(data);
            return true;
        }

        const int counter =
            freeCounter(taken, baseName, {kPngExtension, kPdfExtension, kPreviewExtension});
        if (counter == 0)
            return false;
        const QString newPath = dir.filePath(fileName(baseName, counter, extension));
        if (!writeFileAtomically(newPath, data))
            return false;
        if (!previewData.isEmpty())
            (void)writeFileAtomically(dir.filePath(fileName(baseName, counter, kPreviewExtension)),
                                      previewData);
        attachment->setDate(date);
        attachment->setPath(newPath);
        attachment->setImageData(data);
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("writeImageAttachmentData:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::addSound(const QString& path)
{
    try {
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
            return false;
        const QString folder = attachmentFolder(kSoundsFolder);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;
        const QDir dir(folder);
        const QSet<QString> taken = fileNamesIn(folder);

        // Sounds arrive from other stores dated on arrival, so a repeated change is known only
        // by its bytes.
        for (const QString& name : taken) {
            if (name.endsWith(QLatin1Char('.') + kSoundExtension) &&
                filesHaveSameContent(path, dir.filePath(name)))
                return true;
        }

        const QDateTime date = Clock::now();
        const QString baseName = datewithstring::description(date);
        const int counter = freeCounter(taken, baseName, {kSoundExtension});
        if (counter == 0)
            return false;
        const QString newPath = dir.filePath(fileName(baseName, counter, kSoundExtension));
        if (!QFile::rename(path, newPath))
            return false;

        auto sound = std::make_shared<AudioAttachment>();
        sound->setDate(date);
        sound->setPath(newPath);
        sound->setPicture(AudioAttachment::soundPicture());
        if (m_soundArray) {
            m_soundArray->append(std::move(sound));
            sortByDate(*m_soundArray);
        }
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addSound:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::addAudioAttachment(const std::shared_ptr<AudioAttachment>& attachment)
{
    if (!attachment)
        return false;
    try {
        const QString oldPath = attachment->path();
        if (oldPath.isEmpty() || !QDir::isAbsolutePath(oldPath) || !QFileInfo(oldPath).isFile())
            return false;
        const QString folder = attachmentFolder(kSoundsFolder);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return false;

        const QDateTime date = attachment->date().isValid() ? attachment->date() : Clock::now();
        const QString baseName = datewithstring::description(date);
        const int counter = freeCounter(fileNamesIn(folder), baseName, {kSoundExtension});
        if (counter == 0)
            return false;
        const QString newPath = QDir(folder).filePath(fileName(baseName, counter, kSoundExtension));
        if (!QFile::rename(oldPath, newPath))
            return false;

        attachment->setDate(date);
        attachment->setPath(newPath);
        attachment->setPicture(AudioAttachment::soundPicture());
        if (m_soundArray) {
            m_soundArray->append(attachment);
            sortByDate(*m_soundArray);
        }
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("addAudioAttachment:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::loadImages() const
{
    const std::lock_guard lock(m_loadingMutex);
    return m_loadImages;
}

void BaseModelObject::setLoadImages(bool loadImages)
{
    const std::lock_guard lock(m_loadingMutex);
    m_loadImages = loadImages;
}

BaseModelObject::AttachmentList BaseModelObject::tmpImageArray() const
{
    const std::lock_guard lock(m_loadingMutex);
    return m_tmpImageArray;
}

void BaseModelObject::setTmpImageArray(AttachmentList images)
{
    const std::lock_guard lock(m_loadingMutex);
    m_tmpImageArray = std::move(images);
}

BaseModelObject::AttachmentList BaseModelObject::loadingImageArray() const
{
    {
        const std::lock_guard lock(m_loadingMutex);
        if (m_loadImages)
            return m_tmpImageArray;
    }
    return imageArray();
}

bool BaseModelObject::removeImage(const std::shared_ptr<Attachment>& attachment)
{
    if (!attachment)
        return false;
    try {
        // Only files of this object are ever deleted: a path that came with an archive must not
        // reach anything else.
        const QString path = attachment->path();
        if (!isInsideFolder(path, attachmentFolder(kImagesFolder)) || !removeFileIfPresent(path))
            return false;
        // A left-over preview is never listed on its own, so the picture counts as removed.
        if (!removeFileIfPresent(previewPathFor(path)))
            logMessage(QStringLiteral("Error: the preview of '%1' stays.")
                           .arg(QFileInfo(path).fileName()));
        dropFromList(m_imageArray, *attachment);
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("removeImage:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::removeSound(const std::shared_ptr<Attachment>& attachment)
{
    if (!attachment)
        return false;
    try {
        // Only files of this object are ever deleted: a path that came with an archive must not
        // reach anything else.
        const QString path = attachment->path();
        const bool isOurs = isInsideFolder(path, attachmentFolder(kSoundsFolder)) ||
                            isInsideFolder(path, attachmentFolder(kImagesFolder));
        if (!isOurs || !removeFileIfPresent(path))
            return false;
        dropFromList(m_soundArray, *attachment);
        return true;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("removeSound:"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool BaseModelObject::clearImageAndSoundArray()
{
    try {
        // A deleted object's lists may never have been read; what is on disk is what goes.
        loadImageArray();
        loadSoundArray();
        const QString imagesFolder = attachmentFolder(kImagesFolder);
        const QString soundsFolder = attachmentFolder(kSoundsFolder);

        AttachmentList imagesLeft;
        for (const auto& item : std::as_const(*m_imageArray)) {
            const Attachment* attachment = asAttachment(item);
            if (!attachment)
                continue;
            const QString path = attachment->path();
            if (!isInsideFolder(path, imagesFolder) || !removeFileIfPresent(path)) {
                imagesLeft.append(item);
                continue;
            }
            // The preview goes with its picture: no list would ever show it again.
            (void)removeFileIfPresent(previewPathFor(path));
        }
        AttachmentList soundsLeft;
        for (const auto& item : std::as_const(*m_soundArray)) {
            const Attachment* attachment = asAttachment(item);
            if (!attachment)
                continue;
            if (!isInsideFolder(attachment->path(), soundsFolder) ||
                !removeFileIfPresent(attachment->path()))
                soundsLeft.append(item);
        }
        const bool cleared = imagesLeft.isEmpty() && soundsLeft.isEmpty();
        m_imageArray = std::move(imagesLeft);
        m_soundArray = std::move(soundsLeft);

        // Folders left empty go too; rmdir keeps any that still hold something.
        if (!imagesFolder.isEmpty()) {
            QDir objectFolder(QFileInfo(imagesFolder).absolutePath());
            objectFolder.rmdir(kImagesFolder);
            objectFolder.rmdir(kSoundsFolder);
            QDir(QFileInfo(objectFolder.absolutePath()).absolutePath())
                .rmdir(objectFolder.dirName());
        }
        return cleared;
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("clearImageAndSoundArray"), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

QString BaseModelObject::freeAttachmentFileName(const QString& folder, const QDateTime& date,
                                                const QString& extension)
{
    if (folder.isEmpty() || !date.isValid() || extension.isEmpty())
        return {};
    const QString baseName = datewithstring::description(date);
    const QStringList companions =
        extension == kSoundExtension ? QStringList{kSoundExtension}
                                     : QStringList{kPngExtension, kPdfExtension, kPreviewExtension};
    const int counter = freeCounter(fileNamesIn(folder), baseName, companions);
    return counter == 0 ? QString() : fileName(baseName, counter, extension);
}

QString BaseModelObject::attachmentPreviewPath(const QString& picturePath)
{
    return previewPathFor(picturePath);
}

QImage BaseModelObject::scale(const QImage& picture, QSize size, bool crop)
{
    int targetWidth = size.width();
    int targetHeight = size.height();
    if (targetWidth <= 0 || targetHeight <= 0)
        return {};
    const QSizeF pictureSize = picture.isNull() ? QSizeF(0, 0) : picture.deviceIndependentSize();
    const qreal width = pictureSize.width();
    const qreal height = pictureSize.height();
    if (!crop && width > height && targetWidth < targetHeight)
        std::swap(targetWidth, targetHeight);

    QImage result(targetWidth, targetHeight, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.setDevicePixelRatio(1);
    result.fill(Qt::transparent);
    if (width <= 0 || height <= 0)
        return result;

    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (width == targetWidth && height == targetHeight) {
        painter.drawImage(QRectF(0, 0, targetWidth, targetHeight), picture);
        return result;
    }
    const qreal widthRatio = targetWidth / width;
    const qreal heightRatio = targetHeight / height;
    const qreal factor = std::max(widthRatio, heightRatio);
    const qreal drawnWidth = width * factor;
    const qreal drawnHeight = height * factor;
    QPointF origin(0, 0);
    if (widthRatio > heightRatio)
        origin.setY((targetHeight - drawnHeight) / 2);
    else if (widthRatio < heightRatio)
        origin.setX((targetWidth - drawnWidth) / 2);
    painter.drawImage(QRectF(origin, QSizeF(drawnWidth, drawnHeight)), picture);
    return result;
}

QImage BaseModelObject::scale(const QImage& picture, QSize size)
{
    return scale(picture, size, false);
}

QImage BaseModelObject::scaleAndCrop(const QImage& picture, QSize size)
{
    return scale(picture, size, true);
}

} // namespace dorvask
