#pragma once

#include "model/BaseGuideObject.h"

namespace dorvask {

// One of the nine fixed kinds of transaction. Every profile holds exactly these nine, under
// fixed keys, and shows them by their localized names.
class TransactionType : public BaseGuideObject
{
public:
    enum Identifier : qint32
    {
        Expense = 0,
        Income = 1,
        Transfer = 2,
        AssetPurchase = 3,
        AssetSale = 4,
        Borrowing = 5,
        Repayment = 6,
        OpeningBalance = 7,
        BalanceAdjustment = 8,
    };
    static constexpr qint32 kIdentifierCount = 9;

    TransactionType();
    explicit TransactionType(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The localized name; the empty text outside 0 to 8.
    static QString nameForIdentifier(qint32 identifier);
    // The fixed primary key of the kind; null outside 0 to 8.
    static QString primaryKeyForIndentifier(qint32 identifier);

    qint32 identifier() const;
    void setIdentifier(qint32 identifier);

    // The localized name of the kind, not the stored name.
    QString name() const override;
    bool isIncome() const;
    // Opening balances and balance adjustments are made by the program, never entered by hand.
    bool isSystemTransactionType() const;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    qint32 m_identifier = Expense;
};

} // namespace dorvask
