/*
 * Holds the last reported balance of one account as a record that can be archived and restored.
 * The account is referred to by its key, not by a pointer, so the record can be read back without
 * the account being loaded. Accessors only copy values in and out; encodeWithCoder and
 * initWithCoder carry the same five fields under the same names.
 */
#include "model/OfxBalance.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

OfxBalance::OfxBalance()
    : m_balancePrimaryKey(QStringLiteral(""))
{}

// The account key stays a null text here until setBalancePrimaryKey or initWithCoder fills it.
OfxBalance::OfxBalance(Blank)
    : BaseSyncObject(blank)
{}

QString OfxBalance::staticClassName()
{
    return QStringLiteral("OfxBalance");
}

QString OfxBalance::staticGetClassLogic()
{
    return QStringLiteral("OfxBalanceLogic");
}

QString OfxBalance::getClassLogic() const
{
    return staticGetClassLogic();
}

QString OfxBalance::balancePrimaryKey() const
{
    return m_balancePrimaryKey;
}

void OfxBalance::setBalancePrimaryKey(const QString& balancePrimaryKey)
{
    m_balancePrimaryKey = balancePrimaryKey;
}

double OfxBalance::ofxBalance() const
{
    return m_ofxBalance;
}

// The date is not touched, so a caller that stores a new amount must set its date as well, or the
// old one stays beside it.
void OfxBalance::setOfxBalance(double ofxBalance)
{
    m_ofxBalance = ofxBalance;
}

QDateTime OfxBalance::ofxBalanceDate() const
{
    return m_ofxBalanceDate;
}

void OfxBalance::setOfxBalanceDate(const QDateTime& ofxBalanceDate)
{
    m_ofxBalanceDate = ofxBalanceDate;
}

bool OfxBalance::ignoreDuplicate() const
{
    return m_ignoreDuplicate;
}

// Switching the flag neither sets nor clears ignoreDuplicatesDate; the two are kept independently.
void OfxBalance::setIgnoreDuplicate(bool ignoreDuplicate)
{
    m_ignoreDuplicate = ignoreDuplicate;
}

QDateTime OfxBalance::ignoreDuplicatesDate() const
{
    return m_ignoreDuplicatesDate;
}

void OfxBalance::setIgnoreDuplicatesDate(const QDateTime& ignoreDuplicatesDate)
{
    m_ignoreDuplicatesDate = ignoreDuplicatesDate;
}

QString OfxBalance::archiveClassName() const
{
    return staticClassName();
}

QStringList OfxBalance::archiveClassHierarchy() const
{
    // The class's own name comes first, followed by the names of its base classes.
    return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
}

void OfxBalance::encodeWithCoder(KeyedArchiver& coder) const
{
    // The key texts below are the archive format. Renaming one here without initWithCoder would
    // lose that field on reading.
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(m_balancePrimaryKey, QStringLiteral("balancePrimaryKey"));
    coder.encodeDouble(m_ofxBalance, QStringLiteral("ofxBalance"));
    coder.encodeObject(m_ofxBalanceDate, QStringLiteral("ofxBalanceDate"));
    coder.encodeBool(m_ignoreDuplicate, QStringLiteral("ignoreDuplicate"));
    coder.encodeObject(m_ignoreDuplicatesDate, QStringLiteral("ignoreDuplicatesDate"));
}

void OfxBalance::initWithCoder(KeyedUnarchiver& coder)
{
    // The base part is read first, as it was written; then all five fields are overwritten,
    // whatever they held before.
    BaseSyncObject::initWithCoder(coder);
    m_balancePrimaryKey = coder.decodeString(QStringLiteral("balancePrimaryKey"));
    m_ofxBalance = coder.decodeDouble(QStringLiteral("ofxBalance"));
    m_ofxBalanceDate = coder.decodeDate(QStringLiteral("ofxBalanceDate"));
    m_ignoreDuplicate = coder.decodeBool(QStringLiteral("ignoreDuplicate"));
    m_ignoreDuplicatesDate = coder.decodeDate(QStringLiteral("ignoreDuplicatesDate"));
}

} // namespace dorvask
