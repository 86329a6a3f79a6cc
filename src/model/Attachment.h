#pragma once

#include "foundation/Archivable.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

namespace dorvask {

// A file attached to an amount-carrying object: where it lies, when it was made (which also
// names the file) and the small preview shown in lists. Shared by reference, never copied.
//
// The plain constructor leaves all three fields empty; it is also what an archive reader fills.
class Attachment : public Archivable
{
public:
    struct Blank
    {};
    static constexpr Blank blank{};

    // Photos and recordings stay far below this (a recording stops at about 63.5 MB); a larger
    // file is not something we made, and neither carried in nor out of an archive.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    Attachment();
    explicit Attachment(Blank);
    ~Attachment() override;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    static QString staticClassName();

    // The full path of the file; null while there is none. A decoded attachment holds only the
    // file name until its owner places the file.
    QString path() const;
    void setPath(const QString& path);
    // Invalid while there is none.
    QDateTime date() const;
    void setDate(const QDateTime& date);
    // The preview; null while there is none.
    QImage picture() const;
    void setPicture(const QImage& picture);

    // The date in the region's short date and time styles; empty without a date.
    QString name() const;

    // Whether the name is one this program gives attachment files: a date text, an optional
    // counter ("-2") and one of the extensions (lower case, without the dot).
    static bool isAttachmentFileName(const QString& fileName, const QStringList& extensions);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // "path" (the file name only: folders are this machine's business) and "date".
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // "path" is kept only when it is a name of ours for this kind of file; any other name is
    // rebuilt from "date". With neither, the archive is refused.
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    // The extensions a file of this kind has, lower case.
    virtual QStringList fileExtensions() const;
    // The extension a name rebuilt from the date gets, given the name an archive brought.
    virtual QString extensionForArchivedName(const QString& fileName) const;

    // The bytes of the file at path() for an archive: null when the path is not a full path,
    // names no readable file or the file is larger than kMaxFileBytes.
    QByteArray fileDataForArchive() const;
    // Whether path() names a file of this machine: a full path to an existing file.
    bool hasLocalFile() const;

private:
    QString m_path;
    QDateTime m_date;
    QImage m_picture;
};

} // namespace dorvask
