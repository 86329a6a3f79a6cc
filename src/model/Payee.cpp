/*
 * Keeps a payee's email and note and carries them, after the base object's own data, to and from a
 * keyed archive. Encoding and decoding share the key strings "email" and "description", so a key
 * renamed on one side alone would no longer find what the other side wrote.
 */
#include "model/Payee.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

Payee::Payee()
    : m_email(QStringLiteral(""))
    , m_description(QStringLiteral(""))
{}

// Both strings stay null here, while the default constructor makes them empty but not null.
Payee::Payee(Blank)
    : BaseGuideObject(blank)
{}

QString Payee::staticClassName()
{
    return QStringLiteral("Payee");
}

QString Payee::staticGetClassLogic()
{
    return QStringLiteral("PayeeLogic");
}

QString Payee::getClassLogic() const
{
    return staticGetClassLogic();
}

QString Payee::email() const
{
    return m_email;
}

void Payee::setEmail(const QString& email)
{
    m_email = email;
}

QString Payee::description() const
{
    return m_description;
}

void Payee::setDescription(const QString& description)
{
    m_description = description;
}

QString Payee::archiveClassName() const
{
    return staticClassName();
}

QStringList Payee::archiveClassHierarchy() const
{
    // The class's own name comes first, followed by the names the base reports.
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

void Payee::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeObject(m_email, QStringLiteral("email"));
    coder.encodeObject(m_description, QStringLiteral("description"));
}

void Payee::initWithCoder(KeyedUnarchiver& coder)
{
    BaseGuideObject::initWithCoder(coder);
    m_email = coder.decodeString(QStringLiteral("email"));
    m_description = coder.decodeString(QStringLiteral("description"));
}

} // namespace dorvask
