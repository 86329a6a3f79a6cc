#include "model/Attachment.h"

#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dorvask {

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

QString Attachment::name() const
{
    if (!m_date.isValid())
        return QStringLiteral("");
    // Made per call so that a change of region shows at once; names are asked for rarely.
    return Formatters().shortDateTimeString(m_date);
}

bool Attachment::isAttachmentFileName(const QString& fileName, const QStringList& extensions)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || !extensions.contains(fileName.mid(dot + 1)))
        return false;
    const QString baseName = fileName.left(dot);
    if (datewithstring::dateWithString(baseName).isValid())
        return true;
    // Later files of the same second carry a counter after the date text.
    static const QRegularExpression counted(QStringLiteral("^(.+)-[1-9][0-9]{0,5}$"));
    const QRegularExpressionMatch match = counted.match(baseName);
    return match.hasMatch() && datewithstring::dateWithString(match.captured(1)).isValid();
}

QString Attachment::archiveClassName() const
{
    return staticClassName();
}

QStringList Attachment::archiveClassHierarchy() const
{
    return {staticClassName(), QStringLiteral("NSObject")};
}

QStringList Attachment::fileExtensions() const
{
    return {QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("caf")};
}

QString Attachment::extensionForArchivedName(const QString& fileName) const
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    return fileExtensions().contains(extension) ? extension : fileExtensions().constFirst();
}

bool Attachment::hasLocalFile() const
{
    // A path that is not a full one came out of an archive and names no file of ours; read
    // relative to wherever we run, it could reach anything.
    return !m_path.isEmpty() && QDir::isAbsolutePath(m_path) && QFileInfo(m_path).isFile();
}

QByteArray Attachment::fileDataForArchive() const
{
    if (!hasLocalFile() || QFileInfo(m_path).size() > kMaxFileBytes)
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
    const QString fileName = coder.decodeString(QStringLiteral("path"));
    m_date = coder.decodeDate(QStringLiteral("date"));
    if (coder.hasFailed())
        return;
    // Archives come from backups, change files and other devices: the name they bring later
    // becomes a path in the object's folder, so only names of our own form are taken as they
    // are.
    if (isAttachmentFileName(fileName, fileExtensions())) {
        m_path = fileName;
        return;
    }
    if (!m_date.isValid()) {
        coder.failWithError(QStringLiteral("an attachment without a usable file name or date"));
        return;
    }
    m_path =
        datewithstring::description(m_date) + QLatin1Char('.') + extensionForArchivedName(fileName);
}

} // namespace dorvask
