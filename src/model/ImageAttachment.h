#pragma once

#include "model/Attachment.h"

#include <QByteArray>

namespace dorvask {

// A picture (PNG) or document (PDF) attachment.
class ImageAttachment : public Attachment
{
public:
    // A list preview is 65 × 65; an archive's preview larger than this is not one of ours.
    static constexpr qint64 kMaxPictureBytes = 256 * 1024;

    ImageAttachment();
    explicit ImageAttachment(Blank);
    ~ImageAttachment() override;

    static QString staticClassName();

    // The picture as PNG bytes; empty for a null picture or when encoding fails.
    static QByteArray pngData(const QImage& picture);

    // Answered from the path alone: true unless its extension is "png" in any case, so a
    // picture of any other type counts as a document.
    bool isPdf() const;
    // "application/pdf" or "image/png", following isPdf(), for mailing the file.
    QString mimeType() const;

    // The cached picture; without one, the picture read from the file at path() (by its content,
    // whatever the extension says) and else the one decoded from imageData(), which is then
    // cached. Null for a document or when neither gives a picture. Only a full path is read.
    QImage image();
    void setImage(const QImage& image);
    // The file's bytes an archived attachment carries; null otherwise.
    QByteArray imageData() const;
    void setImageData(const QByteArray& imageData);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The base keys, then "image" (the file's bytes, or imageData() when there is no file) and
    // "picture" (the preview as PNG; left out when larger than kMaxPictureBytes).
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Refuses "image" over kMaxFileBytes and "picture" over kMaxPictureBytes.
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    QStringList fileExtensions() const override;
    QString extensionForArchivedName(const QString& fileName) const override;

private:
    QImage m_image;
    QByteArray m_imageData;
};

} // namespace dorvask
