#pragma once

#include "model/BaseObject.h"

#include <QImage>

namespace dorvask {

// A currency and its rate against the profile's default currency. Its code is its identity:
// once set, the primary key is the code.
class Currency : public BaseObject
{
public:
    Currency();
    explicit Currency(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    QString key() const;
    // Also makes the code the primary key and loads the flag picture for it.
    void setKey(const QString& key);

    QString name() const;
    void setName(const QString& name);
    QString symbol() const;
    void setSymbol(const QString& symbol);

    // Units of this currency per unit of the default currency, as stored or decoded.
    double rate() const;
    // Refuses a rate that is not a finite number above zero, or whose inverse is not finite, and
    // keeps the old one.
    [[nodiscard]] bool setRate(double rate);
    // Puts back a rate exactly as it was stored or held before, a bad one included: memory must
    // hold what the row holds. Only for restoring; readers still go through usableRate().
    void restoreRate(double rate);
    // The rate to divide by: a decoded rate that is zero, negative or not finite counts as 1,
    // so that no amount turns into an infinity or NaN.
    double usableRate() const;
    // What one unit of this currency is worth in the default currency: 1 / usableRate(). A rate
    // so small that its inverse is not a finite number above zero counts as 1 too, so no list
    // ever reads "inf" or "nan".
    double unitValue() const;

    bool isDefault() const;
    void setIsDefault(bool isDefault);
    bool isFavorite() const;
    void setIsFavorite(bool isFavorite);
    bool isGeneral() const;
    void setIsGeneral(bool isGeneral);

    QImage image() const;

    // The line of the currency lists: "» USD (1 $ = 1.0000 $)" for the default currency,
    // "EUR (1 € = 1.3333 $)" for another one.
    QString titleString() const;

    std::optional<QString> sortName() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_key;
    QString m_name;
    QString m_symbol;
    double m_rate = 0;
    bool m_isDefault = false;
    bool m_isFavorite = false;
    bool m_isGeneral = false;
    QImage m_image;
};

} // namespace dorvask
