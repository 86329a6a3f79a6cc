#include "model/BaseGuideObject.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/ProfileServices.h"

namespace dorvask {

BaseGuideObject::BaseGuideObject()
    : m_imageName(QStringLiteral(""))
{}

BaseGuideObject::BaseGuideObject(Blank)
    : BaseSyncObject(blank)
{}

QString BaseGuideObject::staticClassName()
{
    return QStringLiteral("BaseGuideObject");
}

QString BaseGuideObject::imageName() const
{
    return m_imageName;
}

void BaseGuideObject::setImageName(const QString& imageName)
{
    m_imageName = imageName;
    m_image = QImage();
    m_imageLoaded = false;
}

QImage BaseGuideObject::image() const
{
    if (m_imageLoaded)
        return m_image;
    // The name picks a file, and rows restored from a backup may carry anything.
    if (!isWellFormedKey(m_imageName))
        return QImage();
    const auto services = ProfileServices::current();
    if (!services)
        return QImage();
    m_image = services->getImageByName(m_imageName);
    m_imageLoaded = true;
    return m_image;
}

bool BaseGuideObject::isDeleted() const
{
    return m_isDeleted;
}

void BaseGuideObject::setIsDeleted(bool isDeleted)
{
    m_isDeleted = isDeleted;
}

QString BaseGuideObject::archiveClassName() const
{
    return staticClassName();
}

QStringList BaseGuideObject::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
}

void BaseGuideObject::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(m_imageName, QStringLiteral("imageName"));
    coder.encodeBool(m_isDeleted, QStringLiteral("isDeleted"));
}

void BaseGuideObject::initWithCoder(KeyedUnarchiver& coder)
{
    BaseSyncObject::initWithCoder(coder);
    QString imageName = coder.decodeString(QStringLiteral("imageName"));
    // An icon name from another machine that is not one we would make could point anywhere
    // once it becomes a file name; the entry keeps its other fields and shows no icon.
    if (!imageName.isNull() && !isWellFormedKey(imageName))
        imageName = QStringLiteral("");
    setImageName(imageName);
    m_isDeleted = coder.decodeBool(QStringLiteral("isDeleted"));
}

} // namespace dorvask
