#pragma once

#include "model/BaseGuideObject.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace dorvask {

class Currency;

// An amount in a currency on a date, with a memo, an ordering number and picture and sound
// attachments: what a transaction is made of.
class BaseModelObject : public BaseGuideObject
{
public:
    using AttachmentList = QList<std::shared_ptr<Archivable>>;

    // Dated now, in the open profile's default currency (none while no profile is open).
    BaseModelObject();
    explicit BaseModelObject(Blank);
    ~BaseModelObject() override;

    static QString staticClassName();

    double sum() const;
    void setSum(double sum);
    double count() const;
    void setCount(double count);
    QString description() const;
    void setDescription(const QString& description);
    QDateTime date() const;
    void setDate(const QDateTime& date);
    virtual std::shared_ptr<Currency> currency() const;
    void setCurrency(std::shared_ptr<Currency> currency);
    qint32 indexNumber() const;
    void setIndexNumber(qint32 indexNumber);

    const AttachmentList& imageArray() const;
    void setImageArray(AttachmentList images);
    const AttachmentList& soundArray() const;
    void setSoundArray(AttachmentList sounds);

    // sum × count.
    virtual double value() const;
    // The amounts in the profile's default currency. Without a currency, or with a rate that is
    // not a finite number above zero, the amount is taken as it is.
    virtual double defaultCurrencySum() const;
    virtual double defaultCurrencyValue() const;
    // Null without a currency.
    QString currencySymbol() const;

    std::optional<QDateTime> sortDate() const override;
    std::optional<qint64> sortIndex() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // "count" is archived as a 32-bit integer cut toward zero; NaN is 0 and values beyond the
    // range are clamped, so no count makes the conversion undefined.
    static qint32 archivedCount(double count);

private:
    double rateToDivideBy() const;

    double m_sum = 0;
    double m_count = 0;
    QString m_description;
    QDateTime m_date;
    std::shared_ptr<Currency> m_currency;
    qint32 m_indexNumber = 0;
    AttachmentList m_imageArray;
    AttachmentList m_soundArray;
};

} // namespace dorvask
