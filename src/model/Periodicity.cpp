#include "model/Periodicity.h"

namespace dorvask {

Periodicity::Periodicity()
    : m_periodicityType(4)
    , m_count(1)
{}

Periodicity::Periodicity(Blank)
    : BaseObject(blank)
{}

QString Periodicity::staticClassName()
{
    return QStringLiteral("Periodicity");
}

QString Periodicity::staticGetClassLogic()
{
    return QStringLiteral("PeriodicityLogic");
}

QString Periodicity::getClassLogic() const
{
    return staticGetClassLogic();
}

qint32 Periodicity::periodicityType() const
{
    return m_periodicityType;
}

void Periodicity::setPeriodicityType(qint32 periodicityType)
{
    m_periodicityType = periodicityType;
}

bool Periodicity::isCustom() const
{
    return m_isCustom;
}

void Periodicity::setIsCustom(bool isCustom)
{
    m_isCustom = isCustom;
}

qint32 Periodicity::count() const
{
    return m_count;
}

void Periodicity::setCount(qint32 count)
{
    m_count = count;
}

QDateTime Periodicity::endDate() const
{
    return m_endDate;
}

void Periodicity::setEndDate(const QDateTime& endDate)
{
    m_endDate = endDate;
}

QString Periodicity::archiveClassName() const
{
    return staticClassName();
}

QStringList Periodicity::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

} // namespace dorvask
