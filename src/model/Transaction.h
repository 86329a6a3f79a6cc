#pragma once

#include "model/BaseModelObject.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QFont;

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class Currency;
class Payee;
class Periodicity;
class TransactionType;

// One movement of funds of one of the nine kinds, a scheduled template of such movements, or one
// occurrence made from a template. It holds the accounts, category, class and payee it touches as
// shared references to the profile's live entities; it never owns them.
//
// Three ways to make one besides the archive reader (Transaction(blank)):
// - Transaction(): a transaction for entry, of the kind the user entered last (the settings
//   store keeps it), with the profile's default class, reconciled, quantitative, and a fresh
//   one-off repetition rule.
// - initClear(): the same kind without a class, for the loaders and the program to fill in.
// - initForStoredRow(): for a loader that fills every stored field at once.
// - copyTransaction(): the same key and the same fields, the statement details left out.
//
// Not locked: one thread changes a transaction at a time. Setters store the value and do nothing
// else; blanking the fields a kind does not carry is the transaction logic's work.
class Transaction : public BaseModelObject
{
public:
    // The values of transactionClassType().
    enum ClassKind : qint32
    {
        Registered = 0, // happened; counts in account sums
        Planned = 1,    // a scheduled template whose occurrences the user registers
        Automatic = 2,  // a scheduled template whose due occurrences the program registers
        Imported = 3,   // made from a bank statement; counts like a registered one
        Template = 4,   // the template kind of older databases
    };

    Transaction();
    explicit Transaction(Blank);
    ~Transaction() override;

    // A transaction with no class, to be filled from a stored row or by the program.
    static std::shared_ptr<Transaction> initClear();
    // A transaction about to be filled from its stored row, which gives it its key, date, kind
    // and rule: none of those defaults is made (no key drawn, no clock or settings read, no
    // rule: a row that stores none has none). The rest is as initClear() leaves it.
    static std::shared_ptr<Transaction> initForStoredRow();

    // A new transaction with this one's key and stored fields. Reference fields are shared, the
    // repetition rule included. The statement details other than ofxId, the display balance and
    // the loaded attachment lists are not carried: with the same key the copy reads the same
    // attachment files when it first needs them.
    std::shared_ptr<Transaction> copyTransaction() const;

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    std::shared_ptr<TransactionType> transactionType() const;
    void setTransactionType(std::shared_ptr<TransactionType> transactionType);
    // The account the funds leave or enter; for a transfer the source.
    std::shared_ptr<Balance> cashFlow() const;
    void setCashFlow(std::shared_ptr<Balance> cashFlow);
    // The target of a transfer.
    std::shared_ptr<Balance> secondCashFlow() const;
    void setSecondCashFlow(std::shared_ptr<Balance> secondCashFlow);
    std::shared_ptr<Balance> assets() const;
    void setAssets(std::shared_ptr<Balance> assets);
    std::shared_ptr<Balance> liabilities() const;
    void setLiabilities(std::shared_ptr<Balance> liabilities);
    // What arrives in the target of a transfer, in the target's currency; the limit of a credit
    // card's opening balance.
    double secondSum() const;
    void setSecondSum(double secondSum);
    std::shared_ptr<Categories> category() const;
    void setCategory(std::shared_ptr<Categories> category);
    std::shared_ptr<ClassType> classType() const;
    void setClassType(std::shared_ptr<ClassType> classType);
    // The parts of a repayment; its sum is their total.
    double interest() const;
    void setInterest(double interest);
    double principal() const;
    void setPrincipal(double principal);
    double extraPayment() const;
    void setExtraPayment(double extraPayment);
    bool isQuantitative() const;
    void setIsQuantitative(bool isQuantitative);

    // The statement line an imported transaction came from.
    QString ofxId() const;
    void setOfxId(const QString& ofxId);
    // Statement details carried in memory and archives only.
    QString ofxSIC() const;
    void setOfxSIC(const QString& ofxSIC);
    QString ofxTRNTYPE() const;
    void setOfxTRNTYPE(const QString& ofxTRNTYPE);
    QString ofxPAYEEID() const;
    void setOfxPAYEEID(const QString& ofxPAYEEID);
    QString ofxNAME() const;
    void setOfxNAME(const QString& ofxNAME);
    QString ofxMEMO() const;
    void setOfxMEMO(const QString& ofxMEMO);

    std::shared_ptr<Payee> payee() const;
    void setPayee(std::shared_ptr<Payee> payee);
    // A ClassKind; other values are kept as they are.
    qint32 transactionClassType() const;
    void setTransactionClassType(qint32 transactionClassType);
    // An asset purchase or a borrowing that also changes the value of the asset or liability.
    bool isBalanceChange() const;
    void setIsBalanceChange(bool isBalanceChange);
    // The repetition rule; occurrences copied from a template share its rule object.
    std::shared_ptr<Periodicity> periodicity() const;
    void setPeriodicity(std::shared_ptr<Periodicity> periodicity);
    // Answers the rule stored under a key; null when there is none.
    using RuleReader = std::function<std::shared_ptr<Periodicity>(const QString& key)>;
    // The rule stored under `key`, read through `read` when periodicity() is first asked: a
    // register of thousands of rows reads no rule that nobody looks at. setPeriodicity()
    // replaces it unread.
    void setStoredPeriodicity(const QString& key, std::shared_ptr<const RuleReader> read);
    // For an occurrence of a template: the template's key (null otherwise) and the occurrence's
    // place in the series, which its own date may differ from.
    QString planPrimaryKey() const;
    void setPlanPrimaryKey(const QString& planPrimaryKey);
    QDateTime planDate() const;
    void setPlanDate(const QDateTime& planDate);
    // The running balance of a register after this transaction, filled for display only.
    double balance() const;
    void setBalance(double balance);
    // For an adjustment made from a balance a bank reported: that balance's date as stored text.
    QString balanceAdjasmentPK() const;
    void setBalanceAdjasmentPK(const QString& balanceAdjasmentPK);
    bool isCleared() const;
    void setIsCleared(bool isCleared);
    QString checkNumber() const;
    void setCheckNumber(const QString& checkNumber);
    // balance() has been filled. Safe from any thread.
    bool calculateBalance() const;
    void setCalculateBalance(bool calculateBalance);

    // The main title, by kind: the category, "source > target", the asset or liability account,
    // or the account of an opening balance or adjustment. Null when the object it names is
    // missing.
    QString titleString() const;
    // Category (for kinds other than expense and income), "#cheque", payee and memo, each present
    // one joined by a blank.
    QString descriptionStringForTitle() const;
    // The title in an account's register; the kind's name when there is nothing else to show.
    QString titleStringForBalance() const;
    // "title (secondary text)", either alone, or the kind's name when both are empty.
    QString titleStringWithDescription() const;
    // Title and secondary text fitted to a width in points.
    QString titleStringForWidth(qreal width, const QFont& font) const;
    // The icon of the category, the kind, or the account the kind is about; the kind's own icon
    // when that has none.
    QImage transactionImage() const;
    // One line for diagnostics.
    QString transactionLogString() const;
    // The visible title of a ClassKind; empty for other values.
    static QString classTypeTitle(qint32 transactionClassType);

    // The currency of cashFlow, else the profile's default currency.
    std::shared_ptr<Currency> currency() const override;
    // The currency of secondCashFlow, else the profile's default currency.
    std::shared_ptr<Currency> secondCurrency() const;
    // The sum: a transaction's count multiplies nothing.
    double value() const override;
    // Amounts in the profile's default currency. A missing currency, or one whose rate is not a
    // finite number above zero, counts as rate 1.
    double defaultCurrencyValue() const override;
    // Opening balances and adjustments are already in their account's terms and stay unchanged.
    double defaultCurrencySum() const override;
    double defaultCurrencySecondSum() const;
    double defaultCurrencyPrincipal() const;
    double defaultCurrencyExtraPayment() const;

    // The amount this transaction shows in the register of `account` (null: the sum). The
    // register decides the sign.
    double sumShowBalance(const std::shared_ptr<Balance>& account) const;

    // An occurrence of a planned or automatic template.
    bool hasPlanTransaction() const;
    // Registered or imported: it happened and counts in sums.
    bool isRegistered() const;
    bool isIncome() const;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // Reads the attachment lists from disk first, so the archive carries them as stored.
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // Only the class itself makes one: outside code reaches the neutral values through initClear.
    class Neutral
    {
        friend class Transaction;
        Neutral() = default;
    };
    explicit Transaction(Neutral);

private:
    // The neutral values without the settings' last kind: for a copy, which takes the kind of
    // the transaction it copies. Reading the settings for each copy made automatic registration
    // look the kind up once for every occurrence it stored.
    struct KindOfItsOwn
    {};
    Transaction(Neutral, KindOfItsOwn);

    qint32 typeIdentifier() const;
    // periodicity() while the stored rule is unread.
    std::shared_ptr<Periodicity> readStoredPeriodicity() const;

    std::shared_ptr<TransactionType> m_transactionType;
    std::shared_ptr<Balance> m_cashFlow;
    std::shared_ptr<Balance> m_secondCashFlow;
    std::shared_ptr<Balance> m_assets;
    std::shared_ptr<Balance> m_liabilities;
    double m_secondSum = 0;
    std::shared_ptr<Categories> m_category;
    std::shared_ptr<ClassType> m_classType;
    double m_interest = 0;
    double m_principal = 0;
    double m_extraPayment = 0;
    bool m_isQuantitative = false;
    QString m_ofxId;
    QString m_ofxSIC;
    QString m_ofxTRNTYPE;
    QString m_ofxPAYEEID;
    QString m_ofxNAME;
    QString m_ofxMEMO;
    std::shared_ptr<Payee> m_payee;
    qint32 m_transactionClassType = Registered;
    bool m_isBalanceChange = false;
    mutable std::shared_ptr<Periodicity> m_periodicity;
    // A stored rule not read yet (setStoredPeriodicity); the three change under one lock shared
    // by all transactions, as readers on two threads may ask for the rule at once.
    mutable std::atomic<bool> m_periodicityUnread{false};
    mutable QString m_unreadPeriodicityKey;
    mutable std::shared_ptr<const RuleReader> m_periodicityReader;
    QString m_planPrimaryKey;
    QDateTime m_planDate;
    double m_balance = 0;
    QString m_balanceAdjasmentPK;
    bool m_isCleared = false;
    QString m_checkNumber;
    // Queries mark a row's balance stale on a loading queue while a register may draw it.
    std::atomic<bool> m_calculateBalance{false};
};

} // namespace dorvask
