/*
 * Stores one import entry as two primary keys and a moment, and carries them through archives. The
 * keys are plain strings: an entry neither owns the objects they name nor checks that they exist.
 * Writing and reading use the same three names after the base's data, so a change to one method
 * needs the same change in the other.
 */
#include "model/ImportTransactionLog.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace dorvask {

// The keys start empty but not null, while the date starts null, so whoever creates an entry has
// to set the moment.
ImportTransactionLog::ImportTransactionLog()
    : m_transactionPrimaryKey(QStringLiteral(""))
    , m_balancePrimaryKey(QStringLiteral(""))
{}

// Leaves both keys null, unlike the default constructor; initWithCoder() fills them.
ImportTransactionLog::ImportTransactionLog(Blank)
    : BaseSyncObject(blank)
{}

QString ImportTransactionLog::staticClassName()
{
    return QStringLiteral("ImportTransactionLog");
}

QString ImportTransactionLog::staticGetClassLogic()
{
    return QStringLiteral("ImportTransactionLogLogic");
}

QString ImportTransactionLog::getClassLogic() const
{
    return staticGetClassLogic();
}

QString ImportTransactionLog::transactionPrimaryKey() const
{
    return m_transactionPrimaryKey;
}

void ImportTransactionLog::setTransactionPrimaryKey(const QString& transactionPrimaryKey)
{
    m_transactionPrimaryKey = transactionPrimaryKey;
}

QString ImportTransactionLog::balancePrimaryKey() const
{
    return m_balancePrimaryKey;
}

void ImportTransactionLog::setBalancePrimaryKey(const QString& balancePrimaryKey)
{
    m_balancePrimaryKey = balancePrimaryKey;
}

QDateTime ImportTransactionLog::importedDate() const
{
    return m_importedDate;
}

void ImportTransactionLog::setImportedDate(const QDateTime& importedDate)
{
    m_importedDate = importedDate;
}

QString ImportTransactionLog::archiveClassName() const
{
    return staticClassName();
}

QStringList ImportTransactionLog::archiveClassHierarchy() const
{
    // The class's own name comes first, followed by the base's names.
    return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
}

void ImportTransactionLog::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(m_balancePrimaryKey, QStringLiteral("balancePrimaryKey"));
    coder.encodeObject(m_transactionPrimaryKey, QStringLiteral("transactionPrimaryKey"));
    coder.encodeObject(m_importedDate, QStringLiteral("importedDate"));
}

void ImportTransactionLog::initWithCoder(KeyedUnarchiver& coder)
{
    BaseSyncObject::initWithCoder(coder);
    m_balancePrimaryKey = coder.decodeString(QStringLiteral("balancePrimaryKey"));
    m_transactionPrimaryKey = coder.decodeString(QStringLiteral("transactionPrimaryKey"));
    m_importedDate = coder.decodeDate(QStringLiteral("importedDate"));
}

} // namespace dorvask
