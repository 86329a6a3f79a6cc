#pragma once

#include "model/BaseObject.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask {

class Balance;

// One statement file of the documents folder as the file list shows it: its name, the account
// it belongs to and the period it covers. Kept in the imported-file memory, never in a profile's
// database.
class OfxFile : public BaseObject
{
public:
    OfxFile();

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The name inside the documents folder.
    QString fileName() const;
    void setFileName(const QString& fileName);
    // The statement's account id; null while unknown.
    QString accountId() const;
    void setAccountId(const QString& accountId);
    std::shared_ptr<Balance> balance() const;
    void setBalance(const std::shared_ptr<Balance>& balance);
    QDateTime dateStart() const;
    void setDateStart(const QDateTime& dateStart);
    QDateTime dateEnd() const;
    void setDateEnd(const QDateTime& dateEnd);
    bool imported() const;
    void setImported(bool imported);

    QString archiveClassName() const override;

private:
    QString m_fileName;
    QString m_accountId;
    std::shared_ptr<Balance> m_balance;
    QDateTime m_dateStart;
    QDateTime m_dateEnd;
    bool m_imported = false;
};

} // namespace dorvask
