/*
 * Adds a name to the keyed entity and carries it through archiving, each override adding its own
 * part to what the base class does for the key and the class list.
 */
#include "model/BaseSyncObject.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

BaseSyncObject::BaseSyncObject()
    : m_name(QStringLiteral(""))
{}

// Passing blank on keeps the base from generating a key.
BaseSyncObject::BaseSyncObject(Blank)
    : BaseObject(blank)
{}

QString BaseSyncObject::staticClassName()
{
    return QStringLiteral("BaseSyncObject");
}

QString BaseSyncObject::name() const
{
    return m_name;
}

void BaseSyncObject::setName(const QString& name)
{
    m_name = name;
}

QString BaseSyncObject::storedName() const
{
    return m_name;
}

std::optional<QString> BaseSyncObject::sortName() const
{
    // Goes through the virtual name(), so a class that overrides it sorts by what it displays, not
    // by m_name.
    return name();
}

QString BaseSyncObject::archiveClassName() const
{
    return staticClassName();
}

QStringList BaseSyncObject::archiveClassHierarchy() const
{
    // Own class first, then the ancestors: BaseSyncObject, BaseObject, NSObject.
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

void BaseSyncObject::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(m_name, QStringLiteral("name"));
}

void BaseSyncObject::initWithCoder(KeyedUnarchiver& coder)
{
    BaseObject::initWithCoder(coder);
    m_name = coder.decodeString(QStringLiteral("name"));
}

} // namespace dorvask
