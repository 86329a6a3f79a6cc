#pragma once

#include "model/BaseSyncObject.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask {

class OfxFile;

// The statement record of an imported transaction, one row of table `ofx`: what the bank's
// statement said about the payment. Once the line has an account its key is the statement's
// account id, the line's id and the account's key joined by "#"; the imported transaction keeps
// the same text in its ofxId. Records are journalled and travel to other machines like every
// other entity.
class Ofx : public BaseSyncObject
{
public:
    // A new record with a fresh key, dated now, every text empty.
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

    // Carried in memory and archives only, never stored in the table.
    QString CHECKNUM() const;
    void setCHECKNUM(const QString& CHECKNUM);
    QString REFNUM() const;
    void setREFNUM(const QString& REFNUM);
    // The statement's account id; null until a reader sets it.
    QString accountId() const;
    void setAccountId(const QString& accountId);
    // A kind of line the bank download keeps for itself.
    qint32 trnType() const;
    void setTrnType(qint32 trnType);
    // The statement file the line was read from; not archived.
    std::shared_ptr<OfxFile> ofxFile() const;
    void setOfxFile(const std::shared_ptr<OfxFile>& ofxFile);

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
    QString m_CHECKNUM;
    QString m_REFNUM;
    QString m_accountId;
    qint32 m_trnType = 0;
    std::shared_ptr<OfxFile> m_ofxFile;
};

} // namespace dorvask
