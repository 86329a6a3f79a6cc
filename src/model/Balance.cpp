#include "model/Balance.h"

namespace dorvask {

Balance::Balance() = default;

Balance::Balance(Blank)
    : BaseGuideObject(blank)
{}

QString Balance::staticClassName()
{
    return QStringLiteral("Balance");
}

QString Balance::staticGetClassLogic()
{
    return QStringLiteral("BalanceLogic");
}

QString Balance::getClassLogic() const
{
    return staticGetClassLogic();
}

QString Balance::archiveClassName() const
{
    return staticClassName();
}

QStringList Balance::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

} // namespace dorvask
