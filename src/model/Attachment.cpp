#include "model/Attachment.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dorvask {

namespace {

// Photos and recordings stay far below this; anything larger is not something we made, and
// carrying it would blow up every archive the object travels in.
constexpr qint64 kMaxArchivedFileBytes = 64 * 1024 * 1024;

} // namespace

Attachment::Attachment() = default;

Attachment::Attachment(Blank) {}

Attachment::~Attachment() = default;

QString Attachment::staticClassName()
{
    return QStringLiteral("Attachment");
}

QString Attachment::path() const
{
    return m_path;
}

void Attachment::setPath(const QString& path)
{
    m_path = path;
}

QDateTime Attachment::date() const
{
    return m_date;
}

void Attachment::setDate(const QDateTime& date)
{
    m_date = date;
}

QImage Attachment::picture() const
{
    return m_picture;
}

void Attachment::setPicture(const QImage& picture)
{
    m_picture = picture;
}

QString Attachment::archiveClassName() const
{
    return staticClassName();
}

QStringList Attachment::archiveClassHierarchy() const
{
    return {staticClassName(), QStringLiteral("NSObject")};
}

QByteArray Attachment::fileDataForArchive() const
{
    // A path that is not a full one came out of an archive and names no file of ours.
    if (m_path.isEmpty() || !QDir::isAbsolutePath(m_path))
        return {};
    const QFileInfo info(m_path);
    if (!info.isFile() || info.size() > kMaxArchivedFileBytes)
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void Attachment::encodeWithCoder(KeyedArchiver& coder) const
{
    const QString fileName = m_path.isNull() ? QString() : QFileInfo(m_path).fileName();
    coder.encodeObject(fileName, QStringLiteral("path"));
    coder.encodeObject(m_date, QStringLiteral("date"));
}

void Attachment::initWithCoder(KeyedUnarchiver& coder)
{
    m_path = coder.decodeString(QStringLiteral("path"));
    m_date = coder.decodeDate(QStringLiteral("date"));
}

} // namespace dorvask
