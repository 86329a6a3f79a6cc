#pragma once

#include "model/BaseGuideObject.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>

#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class Attachment;
class AudioAttachment;
class Currency;
class ImageAttachment;

// An amount in a currency on a date, with a memo, an ordering number and picture and sound
// attachments: what a transaction is made of.
class BaseModelObject : public BaseGuideObject
{
public:
    // Archives carry whatever attachment classes the reader allows; the file operations below
    // work on the ImageAttachment and AudioAttachment entries and pass over anything else.
    using AttachmentList = QList<std::shared_ptr<Archivable>>;

    // Pictures are kept at this size (turned for landscape ones), previews at the other.
    static constexpr QSize kAttachmentImageSize{360, 480};
    static constexpr QSize kAttachmentPictureSize{65, 65};

    // Dated now, in the open profile's default currency (none while no profile is open).
    BaseModelObject();
    explicit BaseModelObject(Blank);
    ~BaseModelObject() override;

    static QString staticClassName();

    double sum() const;
    void setSum(double sum);
    double count() const;
    void setCount(double count);
    QString description() const;
    void setDescription(const QString& description);
    QDateTime date() const;
    void setDate(const QDateTime& date);
    virtual std::shared_ptr<Currency> currency() const;
    void setCurrency(std::shared_ptr<Currency> currency);
    qint32 indexNumber() const;
    void setIndexNumber(qint32 indexNumber);

    // The picture and document attachments (ImageAttachment) and the sound notes
    // (AudioAttachment), each sorted by date, earliest first. The first read of a list that was
    // never loaded, set or decoded loads it from the object's folder.
    const AttachmentList& imageArray() const;
    void setImageArray(AttachmentList images);
    const AttachmentList& soundArray() const;
    void setSoundArray(AttachmentList sounds);
    bool isImageArrayLoaded() const;
    bool isSoundArrayLoaded() const;

    // While a save moves an editor's pictures into the object's folder, imageArray() is being
    // changed; screens showing the object read loadingImageArray(), which then answers the
    // editor's list (tmpImageArray()) and imageArray() otherwise. The flag and the editor's list
    // are safe from any thread.
    bool loadImages() const;
    void setLoadImages(bool loadImages);
    AttachmentList tmpImageArray() const;
    void setTmpImageArray(AttachmentList images);
    AttachmentList loadingImageArray() const;

    // Attachment files live in the object's own folder below the profile's attachment folder:
    // "<key>/images" holds "<date text>.png" or ".pdf" with a ".ppng" preview of the same base
    // name, "<key>/sounds" holds "<date text>.caf". Files of one second get a counter before the
    // extension ("<date text>-2.png"). Without an attachment folder, or for a key not in the
    // form this program makes keys, nothing is read or written.
    //
    // Rebuild a list from the folder; a missing folder gives an empty list and is not created.
    // Const so that an archive writer can refresh the lists before writing them.
    void loadImageArray() const;
    void loadSoundArray() const;

    // Stores a new picture or document: moves its file (and preview) from where the editor keeps
    // it, or writes them from memory, under the next free name of its date (dated now when it
    // has none), and adds it to a loaded list. Its image becomes the picture scaled to
    // kAttachmentImageSize, its preview (when it has none) the middle cut to
    // kAttachmentPictureSize. False when nothing could be stored; the list and the attachment are
    // then as they were.
    [[nodiscard]] bool addAttachmentImage(const std::shared_ptr<ImageAttachment>& attachment);
    // Writes a picture received from another store, and its preview, under its date. Data equal
    // to a stored file of that date is kept once (the attachment then points to that file).
    // The list is not touched: the caller reloads it.
    [[nodiscard]] bool writeImageAttachmentData(const std::shared_ptr<ImageAttachment>& attachment);
    // Moves the sound file at path in as a new note dated now and adds it to a loaded list.
    // A file equal to a stored note is kept once and the source is left where it is.
    [[nodiscard]] bool addSound(const QString& path);
    // Moves the note's file in under its own date (now when it has none) and adds it to a
    // loaded list.
    [[nodiscard]] bool addAudioAttachment(const std::shared_ptr<AudioAttachment>& attachment);
    // Deletes the picture or document, when it lies in this object's "images" folder, and its
    // preview (the path without its extension, plus ".ppng"), and drops that very object from a
    // loaded picture list. False when the file could not be deleted; the list then keeps it.
    [[nodiscard]] bool removeImage(const std::shared_ptr<Attachment>& attachment);
    // Deletes the attachment's file, when it lies in this object's folder, and drops that very
    // object from a loaded sound list. A picture's preview stays, and so does the picture list.
    [[nodiscard]] bool removeSound(const std::shared_ptr<Attachment>& attachment);
    // Loads both lists, deletes every listed file (with the pictures' previews) and leaves both
    // lists empty and loaded. False when a file could not be deleted; it then stays listed.
    [[nodiscard]] bool clearImageAndSoundArray();

    // The picture drawn to fill the target size, centred, what falls outside cut off, at one
    // pixel per point on a transparent background. Without crop a landscape picture gets the
    // target turned to landscape. A null picture gives a transparent picture of the target size.
    static QImage scale(const QImage& picture, QSize size, bool crop);
    static QImage scale(const QImage& picture, QSize size);
    static QImage scaleAndCrop(const QImage& picture, QSize size);

    // Writes a file that must not exist yet, so a name another attachment took meanwhile is
    // never overwritten; a half-written file is removed. False when nothing was written.
    [[nodiscard]] static bool writeNewAttachmentFile(const QString& path, const QByteArray& data);

    // The first name of the date's second that is free in the folder: "<date text>.<extension>",
    // else with a counter before the extension ("<date text>-2.png"). A picture's counter is
    // free for its ".png", ".pdf" and ".ppng" alike. Empty when that second is full.
    static QString freeAttachmentFileName(const QString& folder, const QDateTime& date,
                                          const QString& extension);
    // Where a picture's preview lies: its path without the extension, plus ".ppng".
    static QString attachmentPreviewPath(const QString& picturePath);

    // sum × count.
    virtual double value() const;
    // The amounts in the profile's default currency. Without a currency, or with a rate that is
    // not a finite number above zero, the amount is taken as it is.
    virtual double defaultCurrencySum() const;
    virtual double defaultCurrencyValue() const;
    // Null without a currency.
    QString currencySymbol() const;

    std::optional<QDateTime> sortDate() const override;
    std::optional<qint64> sortIndex() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // "count" is archived as a 32-bit integer cut toward zero; NaN is 0 and values beyond the
    // range are clamped, so no count makes the conversion undefined.
    static qint32 archivedCount(double count);

private:
    double rateToDivideBy() const;
    // "<ObjectsData>/<key>/<kind>", or empty when attachments cannot be kept for this object.
    QString attachmentFolder(const QString& kind) const;

    double m_sum = 0;
    double m_count = 0;
    QString m_description;
    QDateTime m_date;
    std::shared_ptr<Currency> m_currency;
    qint32 m_indexNumber = 0;
    // Empty while not loaded. Mutable: the lists mirror the folder and are filled on first read.
    mutable std::optional<AttachmentList> m_imageArray;
    mutable std::optional<AttachmentList> m_soundArray;
    mutable std::mutex m_loadingMutex;
    bool m_loadImages = false;
    AttachmentList m_tmpImageArray;
};

} // namespace dorvask
