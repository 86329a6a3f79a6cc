#pragma once

#include "foundation/Archivable.h"

#include <QDateTime>
#include <QImage>
#include <QString>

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

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // "path" (the file name only: folders are this machine's business) and "date".
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

protected:
    // The bytes of the file at path() for an archive: null when the path is not a full path,
    // names no readable file or the file is too large to carry.
    QByteArray fileDataForArchive() const;

private:
    QString m_path;
    QDateTime m_date;
    QImage m_picture;
};

} // namespace dorvask
