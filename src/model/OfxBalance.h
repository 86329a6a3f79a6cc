#pragma once

#include "model/BaseSyncObject.h"

#include <QDateTime>
#include <QString>

namespace dorvask {

// The balance a bank last reported for one of the profile's accounts.
class OfxBalance : public BaseSyncObject
{
public:
    OfxBalance();
    explicit OfxBalance(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The key of the account the balance belongs to.
    QString balancePrimaryKey() const;
    void setBalancePrimaryKey(const QString& balancePrimaryKey);
    double ofxBalance() const;
    void setOfxBalance(double ofxBalance);
    // When the bank reported it; null when the statement gave no date.
    QDateTime ofxBalanceDate() const;
    void setOfxBalanceDate(const QDateTime& ofxBalanceDate);
    // The user chose not to be warned about possible duplicates behind a difference.
    bool ignoreDuplicate() const;
    void setIgnoreDuplicate(bool ignoreDuplicate);
    // Kept, stored and exchanged with the record; null when none.
    QDateTime ignoreDuplicatesDate() const;
    void setIgnoreDuplicatesDate(const QDateTime& ignoreDuplicatesDate);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_balancePrimaryKey;
    double m_ofxBalance = 0;
    QDateTime m_ofxBalanceDate;
    bool m_ignoreDuplicate = false;
    QDateTime m_ignoreDuplicatesDate;
};

} // namespace dorvask
