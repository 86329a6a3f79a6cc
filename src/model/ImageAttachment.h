#pragma once

#include "model/Attachment.h"

#include <QByteArray>

namespace dorvask {

// A picture (PNG) or document (PDF) attachment.
class ImageAttachment : public Attachment
{
public:
    ImageAttachment();
    explicit ImageAttachment(Blank);
    ~ImageAttachment() override;

    static QString staticClassName();

    // The picture as PNG bytes; empty for a null picture or when encoding fails.
    static QByteArray pngData(const QImage& picture);

    // The cached picture; without one, the picture read from the file at path() (by its content,
    // whatever the extension says) and else the one decoded from imageData(), which is then
    // cached. Null for a document or when neither gives a picture.
    QImage image();
    void setImage(const QImage& image);
    // The file's bytes an archived attachment carries; null otherwise.
    QByteArray imageData() const;
    void setImageData(const QByteArray& imageData);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The base keys, then "image" (the file's bytes, or imageData() when there is no file) and
    // "picture" (the preview as PNG).
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QImage m_image;
    QByteArray m_imageData;
};

} // namespace dorvask
