#include "model/Categories.h"

namespace dorvask {

Categories::Categories() = default;

Categories::Categories(Blank)
    : BaseGuideObject(blank)
{}

QString Categories::staticClassName()
{
    return QStringLiteral("Categories");
}

QString Categories::staticGetClassLogic()
{
    return QStringLiteral("CategoryLogic");
}

QString Categories::getClassLogic() const
{
    return staticGetClassLogic();
}

QString Categories::archiveClassName() const
{
    return staticClassName();
}

QStringList Categories::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

} // namespace dorvask
