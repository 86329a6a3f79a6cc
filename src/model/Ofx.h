#pragma once

#include "model/BaseObject.h"

#include <QDateTime>
#include <QString>

namespace dorvask {

// The statement record of an imported transaction, one row of table `ofx`: what the bank's
// statement said about the payment. Its key is the statement's transaction id, which the
// imported transaction keeps in its ofxId.
class Ofx : public BaseObject
{
public:
    Ofx();
    explicit Ofx(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The bank's own id of the statement line.
    QString FITID() const;
    void setFITID(const QString& FITID);
    // The merchant category code.
    QString SIC() const;
    void setSIC(const QString& SIC);
    // The statement's kind of payment (debit, credit, check, …) as the bank wrote it.
    QString TRTYPE() const;
    void setTRTYPE(const QString& TRTYPE);
    QString PAYEEID() const;
    void setPAYEEID(const QString& PAYEEID);
    QString PAYEE() const;
    void setPAYEE(const QString& PAYEE);
    QString MEMO() const;
    void setMEMO(const QString& MEMO);
    // Null when the statement gave none.
    QDateTime date() const;
    void setDate(const QDateTime& date);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_FITID;
    QString m_SIC;
    QString m_TRTYPE;
    QString m_PAYEEID;
    QString m_PAYEE;
    QString m_MEMO;
    QDateTime m_date;
};

} // namespace dorvask
