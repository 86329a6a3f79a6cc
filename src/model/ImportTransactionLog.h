#pragma once

#include "model/BaseSyncObject.h"

#include <QDateTime>
#include <QString>

namespace dorvask {

// One entry of the import log: which transaction came in from a statement, into which account,
// and in which import (every entry of one import carries the same moment, which is also the
// account's last update date).
class ImportTransactionLog : public BaseSyncObject
{
public:
    ImportTransactionLog();
    explicit ImportTransactionLog(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString transactionPrimaryKey() const;
    void setTransactionPrimaryKey(const QString& transactionPrimaryKey);
    QString balancePrimaryKey() const;
    void setBalancePrimaryKey(const QString& balancePrimaryKey);
    // Null for an entry stored without one.
    QDateTime importedDate() const;
    void setImportedDate(const QDateTime& importedDate);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_transactionPrimaryKey;
    QString m_balancePrimaryKey;
    QDateTime m_importedDate;
};

} // namespace dorvask
