/*
 * Holds one record of text fields, a date, a number and a shared OfxFile, and moves all but the
 * file through archives. The accessors are plain storage: setters neither check nor convert what
 * they are given. encodeWithCoder() and initWithCoder() use the same key names after the base's
 * data, so a field added to one has to be added to the other.
 */
#include "model/Ofx.h"

#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

// A new record is dated with the current Clock time, so a caller with a date of its own has to
// call setDate(). The strings listed start empty rather than null.
Ofx::Ofx()
    : m_FITID(QStringLiteral(""))
    , m_SIC(QStringLiteral(""))
    , m_TRTYPE(QStringLiteral(""))
    , m_PAYEEID(QStringLiteral(""))
    , m_PAYEE(QStringLiteral(""))
    , m_MEMO(QStringLiteral(""))
    , m_date(Clock::now())
    , m_CHECKNUM(QStringLiteral(""))
    , m_REFNUM(QStringLiteral(""))
{}

// Skips the defaults above, the current time among them; initWithCoder() supplies the values
// instead.
Ofx::Ofx(Blank)
    : BaseSyncObject(blank)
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
    // Independent of setTrnType(): changing one leaves the other as it was.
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

QString Ofx::CHECKNUM() const
{
    return m_CHECKNUM;
}

void Ofx::setCHECKNUM(const QString& CHECKNUM)
{
    m_CHECKNUM = CHECKNUM;
}

QString Ofx::REFNUM() const
{
    return m_REFNUM;
}

void Ofx::setREFNUM(const QString& REFNUM)
{
    m_REFNUM = REFNUM;
}

QString Ofx::accountId() const
{
    return m_accountId;
}

void Ofx::setAccountId(const QString& accountId)
{
    m_accountId = accountId;
}

qint32 Ofx::trnType() const
{
    return m_trnType;
}

void Ofx::setTrnType(qint32 trnType)
{
    m_trnType = trnType;
}

std::shared_ptr<OfxFile> Ofx::ofxFile() const
{
    return m_ofxFile;
}

void Ofx::setOfxFile(const std::shared_ptr<OfxFile>& ofxFile)
{
    // Ownership is shared, so the file object lives at least as long as a record points to it;
    // null drops this record's share.
    m_ofxFile = ofxFile;
}

QString Ofx::archiveClassName() const
{
    return staticClassName();
}

QStringList Ofx::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
}

void Ofx::encodeWithCoder(KeyedArchiver& coder) const
{
    // The file link is not written below, so it does not travel with the record.
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(m_FITID, QStringLiteral("FITID"));
    coder.encodeObject(m_SIC, QStringLiteral("SIC"));
    coder.encodeObject(m_TRTYPE, QStringLiteral("TRTYPE"));
    coder.encodeObject(m_PAYEEID, QStringLiteral("PAYEEID"));
    coder.encodeObject(m_PAYEE, QStringLiteral("PAYEE"));
    coder.encodeObject(m_MEMO, QStringLiteral("MEMO"));
    coder.encodeObject(m_date, QStringLiteral("date"));
    coder.encodeObject(m_CHECKNUM, QStringLiteral("CHECKNUM"));
    coder.encodeObject(m_REFNUM, QStringLiteral("REFNUM"));
    coder.encodeObject(m_accountId, QStringLiteral("accountId"));
    // Written as a 32-bit integer to match decodeInt32() in initWithCoder(); the two must keep the
    // same width.
    coder.encodeInt32(m_trnType, QStringLiteral("trnType"));
}

void Ofx::initWithCoder(KeyedUnarchiver& coder)
{
    BaseSyncObject::initWithCoder(coder);
    m_FITID = coder.decodeString(QStringLiteral("FITID"));
    m_SIC = coder.decodeString(QStringLiteral("SIC"));
    m_TRTYPE = coder.decodeString(QStringLiteral("TRTYPE"));
    m_PAYEEID = coder.decodeString(QStringLiteral("PAYEEID"));
    m_PAYEE = coder.decodeString(QStringLiteral("PAYEE"));
    m_MEMO = coder.decodeString(QStringLiteral("MEMO"));
    // Replaces the date with whatever was decoded, without falling back to the current time.
    m_date = coder.decodeDate(QStringLiteral("date"));
    m_CHECKNUM = coder.decodeString(QStringLiteral("CHECKNUM"));
    m_REFNUM = coder.decodeString(QStringLiteral("REFNUM"));
    m_accountId = coder.decodeString(QStringLiteral("accountId"));
    // The file link is left as it was, so a record decoded into a blank object gets its file only
    // through setOfxFile().
    m_trnType = coder.decodeInt32(QStringLiteral("trnType"));
}

} // namespace dorvask
