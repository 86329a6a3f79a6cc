#include "model/Ofx.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

Ofx::Ofx() = default;

Ofx::Ofx(Blank)
    : BaseObject(blank)
{}

QString Ofx::staticClassName()
{
    return QStringLiteral("Ofx");
}

QString Ofx::staticGetClassLogic()
{
    return QStringLiteral("OfxLogic");
}

QString Ofx::getClassLogic() const
{
    return staticGetClassLogic();
}

QString Ofx::FITID() const
{
    return m_FITID;
}

void Ofx::setFITID(const QString& FITID)
{
    m_FITID = FITID;
}

QString Ofx::SIC() const
{
    return m_SIC;
}

void Ofx::setSIC(const QString& SIC)
{
    m_SIC = SIC;
}

QString Ofx::TRTYPE() const
{
    return m_TRTYPE;
}

void Ofx::setTRTYPE(const QString& TRTYPE)
{
    m_TRTYPE = TRTYPE;
}

QString Ofx::PAYEEID() const
{
    return m_PAYEEID;
}

void Ofx::setPAYEEID(const QString& PAYEEID)
{
    m_PAYEEID = PAYEEID;
}

QString Ofx::PAYEE() const
{
    return m_PAYEE;
}

void Ofx::setPAYEE(const QString& PAYEE)
{
    m_PAYEE = PAYEE;
}

QString Ofx::MEMO() const
{
    return m_MEMO;
}

void Ofx::setMEMO(const QString& MEMO)
{
    m_MEMO = MEMO;
}

QDateTime Ofx::date() const
{
    return m_date;
}

void Ofx::setDate(const QDateTime& date)
{
    m_date = date;
}

QString Ofx::archiveClassName() const
{
    return staticClassName();
}

QStringList Ofx::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

void Ofx::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(m_FITID, QStringLiteral("FITID"));
    coder.encodeObject(m_SIC, QStringLiteral("SIC"));
    coder.encodeObject(m_TRTYPE, QStringLiteral("TRTYPE"));
    coder.encodeObject(m_PAYEEID, QStringLiteral("PAYEEID"));
    coder.encodeObject(m_PAYEE, QStringLiteral("PAYEE"));
    coder.encodeObject(m_MEMO, QStringLiteral("MEMO"));
    coder.encodeObject(m_date, QStringLiteral("date"));
}

void Ofx::initWithCoder(KeyedUnarchiver& coder)
{
    BaseObject::initWithCoder(coder);
    m_FITID = coder.decodeString(QStringLiteral("FITID"));
    m_SIC = coder.decodeString(QStringLiteral("SIC"));
    m_TRTYPE = coder.decodeString(QStringLiteral("TRTYPE"));
    m_PAYEEID = coder.decodeString(QStringLiteral("PAYEEID"));
    m_PAYEE = coder.decodeString(QStringLiteral("PAYEE"));
    m_MEMO = coder.decodeString(QStringLiteral("MEMO"));
    m_date = coder.decodeDate(QStringLiteral("date"));
}

} // namespace dorvask
