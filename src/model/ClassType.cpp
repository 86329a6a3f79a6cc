/*
 * Gives a guide object its own class name and logic name, and puts that class name ahead of the
 * base's names in the archive hierarchy; it adds no stored data.
 */
#include "model/ClassType.h"

namespace dorvask {

ClassType::ClassType() = default;

ClassType::ClassType(Blank)
    : BaseGuideObject(blank)
{}

QString ClassType::staticClassName()
{
    return QStringLiteral("ClassType");
}

QString ClassType::staticGetClassLogic()
{
    return QStringLiteral("ClassTypeLogic");
}

QString ClassType::getClassLogic() const
{
    return staticGetClassLogic();
}

QString ClassType::archiveClassName() const
{
    return staticClassName();
}

QStringList ClassType::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

} // namespace dorvask
