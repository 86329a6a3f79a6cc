/*
 * Keeps what is known about one statement file in plain fields, each set on its own by whoever
 * reads the file. No setter checks or derives another field, so the account id, account and period
 * agree only if the caller keeps them in step.
 */
#include "model/OfxFile.h"

#include "model/Balance.h"

namespace dorvask {

OfxFile::OfxFile()
    : m_fileName(QStringLiteral(""))
{}

QString OfxFile::staticClassName()
{
    return QStringLiteral("OfxFile");
}

QString OfxFile::staticGetClassLogic()
{
    return QStringLiteral("OfxFileLogic");
}

QString OfxFile::getClassLogic() const
{
    return staticGetClassLogic();
}

QString OfxFile::fileName() const
{
    return m_fileName;
}

void OfxFile::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QString OfxFile::accountId() const
{
    return m_accountId;
}

void OfxFile::setAccountId(const QString& accountId)
{
    m_accountId = accountId;
}

std::shared_ptr<Balance> OfxFile::balance() const
{
    return m_balance;
}

// The account is shared, not copied: changes made to it elsewhere show through this file, and it
// lives at least as long as the file refers to it.
void OfxFile::setBalance(const std::shared_ptr<Balance>& balance)
{
    m_balance = balance;
}

QDateTime OfxFile::dateStart() const
{
    return m_dateStart;
}

void OfxFile::setDateStart(const QDateTime& dateStart)
{
    m_dateStart = dateStart;
}

QDateTime OfxFile::dateEnd() const
{
    return m_dateEnd;
}

void OfxFile::setDateEnd(const QDateTime& dateEnd)
{
    m_dateEnd = dateEnd;
}

bool OfxFile::imported() const
{
    return m_imported;
}

// The flag is set by the caller alone; no other field affects it.
void OfxFile::setImported(bool imported)
{
    m_imported = imported;
}

QString OfxFile::archiveClassName() const
{
    return staticClassName();
}

} // namespace dorvask
