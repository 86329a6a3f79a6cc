/*
 * Loads, caches and archives the content of a picture or document attachment. image() tries the
 * cached picture, then the local file, then the bytes received in an archive. Writing puts out the
 * file's bytes and a PNG preview; reading checks the size of both before it stores either, then
 * decodes the preview under a limit on its sides. Whether the attachment counts as PDF or PNG
 * depends on the path's extension, while decoding looks at the content.
 */
#include "model/ImageAttachment.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace dorvask {

namespace {

const QString kImagePngExtension = QStringLiteral("png");
const QString kImagePdfExtension = QStringLiteral("pdf");

// A preview from another store is small; a header claiming a huge one is refused before any
// memory is taken for it.
constexpr int kMaxArchivedPictureSide = 1024;

// Reads by content: a photo moved in unchanged keeps its own format whatever its name says.
QImage readPictureFrom(QIODevice* device, int maxSide = 0)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    if (maxSide > 0) {
        // size() asks for the dimensions without decoding the pixels. A 1024 × 1024 preview passes
        // and 1025 × 10 gives a null image, as does a picture whose size cannot be told; maxSide 0
        // skips the check.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
            return {};
    }
    return reader.read();
}

} // namespace

ImageAttachment::ImageAttachment() = default;

ImageAttachment::ImageAttachment(Blank)
    : Attachment(blank)
{}

ImageAttachment::~ImageAttachment() = default;

QByteArray ImageAttachment::pngData(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return {};
    return data;
}

QString ImageAttachment::staticClassName()
{
    return QStringLiteral("ImageAttachment");
}

bool ImageAttachment::isPdf() const
{
    // A path with no extension has an empty suffix and so counts as PDF; "a.PNG" is lower-cased
    // first and does not.
    return QFileInfo(path()).suffix().toLower() != kImagePngExtension;
}

QString ImageAttachment::mimeType() const
{
    return isPdf() ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
}

QImage ImageAttachment::image()
{
    if (!m_image.isNull())
        return m_image;
    if (hasLocalFile()) {
        QFile file(path());
        if (file.open(QIODevice::ReadOnly))
            m_image = readPictureFrom(&file);
    }
    // Also reached when the local file exists but could not be opened or decoded. A null result is
    // not remembered, so the next call tries both sources again.
    if (m_image.isNull() && !m_imageData.isEmpty()) {
        QBuffer buffer(&m_imageData);
        if (buffer.open(QIODevice::ReadOnly))
            m_image = readPictureFrom(&buffer);
    }
    return m_image;
}

void ImageAttachment::setImage(const QImage& image)
{
    // A null image empties the cache, so the next image() call reads from the file or the bytes
    // again.
    m_image = image;
}

QByteArray ImageAttachment::imageData() const
{
    return m_imageData;
}

void ImageAttachment::setImageData(const QByteArray& imageData)
{
    // A picture already cached stays in use; image() turns to these bytes only while the cache is
    // empty.
    m_imageData = imageData;
}

QString ImageAttachment::archiveClassName() const
{
    return staticClassName();
}

QStringList ImageAttachment::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + Attachment::archiveClassHierarchy();
}

QStringList ImageAttachment::fileExtensions() const
{
    return {kImagePngExtension, kImagePdfExtension};
}

QString ImageAttachment::extensionForArchivedName(const QString& fileName) const
{
    // Any suffix other than "pdf" maps to "png": "scan.PDF" gives "pdf", "photo.jpg" gives "png".
    return QFileInfo(fileName).suffix().toLower() == kImagePdfExtension ? kImagePdfExtension
                                                                        : kImagePngExtension;
}

void ImageAttachment::encodeWithCoder(KeyedArchiver& coder) const
{
    Attachment::encodeWithCoder(coder);
    QByteArray data = fileDataForArchive();
    // A received attachment that was never written out still carries its bytes onward.
    if (data.isNull() && m_imageData.size() <= kMaxFileBytes)
        data = m_imageData;
    coder.encodeObject(data, QStringLiteral("image"));
    // A reader refuses a larger preview, and the whole archive with it; without one, the
    // receiver cuts a new preview from the picture.
    QByteArray preview = pngData(picture());
    if (preview.size() > kMaxPictureBytes)
        preview.clear();
    coder.encodeObject(preview, QStringLiteral("picture"));
}

void ImageAttachment::initWithCoder(KeyedUnarchiver& coder)
{
    Attachment::initWithCoder(coder);
    if (coder.hasFailed())
        return;
    QByteArray imageData = coder.decodeData(QStringLiteral("image"));
    QByteArray pictureData = coder.decodeData(QStringLiteral("picture"));
    if (coder.hasFailed())
        return;
    // The limits are inclusive: a preview of 262144 bytes passes, and one byte more fails the
    // coder before either value is stored.
    if (imageData.size() > kMaxFileBytes || pictureData.size() > kMaxPictureBytes) {
        coder.failWithError(QStringLiteral("an image attachment larger than we ever make"));
        return;
    }
    m_imageData = std::move(imageData);
    if (!pictureData.isEmpty()) {
        QBuffer buffer(&pictureData);
        // A preview that cannot be decoded, or has too long a side, reaches setPicture() as a null
        // image; unlike too many bytes, it does not fail the coder.
        if (buffer.open(QIODevice::ReadOnly))
            setPicture(readPictureFrom(&buffer, kMaxArchivedPictureSide));
    }
}

} // namespace dorvask
