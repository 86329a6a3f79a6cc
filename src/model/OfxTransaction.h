#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Currency;
class Ofx;
class Transaction;

// One statement line on its way into the register: the transaction it is or becomes, the
// statement record it came with, and what the checks found out about it (already imported,
// repeated within its statement, stored rows that may be the same payment). Stored transactions
// offered as possible duplicates come in this form too, so the import compares like with like.
//
// Lives in memory only, while its statement is on screen or being downloaded.
class OfxTransaction
{
public:
    // Answers whether a transaction with the statement key is stored on the account.
    using ImportedLookup = std::function<bool(const QString& ofxId, const QString& accountKey)>;
    using Candidates = QList<std::shared_ptr<OfxTransaction>>;

    // A stored row may be this line entered by hand when its sum is the amount and its date lies
    // from begin to end, both included.
    struct ConfirmationCondition
    {
        double amount = 0;
        QDateTime begin;
        QDateTime end;
    };

    // An empty line: no transaction, no record; the bank download and the look-ups fill it.
    OfxTransaction() = default;
    // A line for a statement reader: a new transaction and a new statement record.
    [[nodiscard]] static std::shared_ptr<OfxTransaction> init();

    std::shared_ptr<Transaction> transaction() const;
    void setTransaction(const std::shared_ptr<Transaction>& transaction);
    // Null when the line has no statement record (a stored transaction listed as a possible
    // duplicate).
    std::shared_ptr<Ofx> ofx() const;
    void setOfx(const std::shared_ptr<Ofx>& ofx);
    // The line's date; null until the import sets one.
    QDateTime date() const;
    void setDate(const QDateTime& date);
    // The statement's currency; null when the profile does not keep it.
    std::shared_ptr<Currency> currency() const;
    void setCurrency(const std::shared_ptr<Currency>& currency);
    // The statement amount without its sign.
    double sum() const;
    void setSum(double sum);
    // The statement amount was not negative.
    bool income() const;
    void setIncome(bool income);
    bool selected() const;
    void setSelected(bool selected);
    // A transaction with this line's key is stored on the line's account.
    bool imported() const;
    void setImported(bool imported);
    // An earlier line of the same statement has the same key.
    bool repeated() const;
    void setRepeated(bool repeated);
    // The user chose the counter-account of a transfer by hand.
    bool editCash() const;
    void setEditCash(bool editCash);
    // Stored rows that may be this line entered earlier by hand.
    Candidates confirmationTransactions() const;
    void setConfirmationTransactions(const Candidates& candidates);
    // The candidate that matches exactly; when set it is the only candidate.
    std::shared_ptr<OfxTransaction> correctDuplicate() const;
    void setCorrectDuplicate(const std::shared_ptr<OfxTransaction>& candidate);
    // The candidate chosen as this line's match.
    std::shared_ptr<OfxTransaction> confirmationObject() const;
    void setConfirmationObject(const std::shared_ptr<OfxTransaction>& candidate);

    // How the line finds out whether its key is stored; without one it counts as new.
    void setImportedLookup(ImportedLookup lookup);

    // The statement's account: the target of an incoming transfer, else the first account.
    std::shared_ptr<Balance> ofxCashFlow() const;
    // Sets it and renews the line's key for that account.
    void setOfxCashFlow(const std::shared_ptr<Balance>& account);
    // The counter-account of a transfer.
    std::shared_ptr<Balance> cashFlow() const;
    void setCashFlow(const std::shared_ptr<Balance>& account);

    // A transfer's two amounts from the line's sum, converted from the statement account's
    // currency into the counter-account's; not rounded.
    void recalculateSecondSumWith(const std::shared_ptr<Balance>& statementAccount,
                                  const std::shared_ptr<Balance>& counterAccount);

    // The window in which stored rows of the same amount are offered as possible duplicates:
    // from the start of the day 14 days before the line's date to the start of the day 14 days
    // after. Nullopt without a transaction, a date or a finite amount.
    [[nodiscard]] std::optional<ConfirmationCondition> conditionString() const;

    [[nodiscard]] bool correctTypeConfirmation(const OfxTransaction& candidate) const;
    [[nodiscard]] bool checkCorrectConfirmationTransaction(const OfxTransaction& candidate) const;
    [[nodiscard]] bool checkConfirmationTransaction(const OfxTransaction& candidate) const;
    void addConfirmationTransactionIfNeed(const std::shared_ptr<OfxTransaction>& candidate);
    void removeConfirmationTransactionIfNeed(const std::shared_ptr<OfxTransaction>& candidate);
    // An imported line never has one.
    [[nodiscard]] bool hasConfirmation() const;
    // "Possible duplicate !" for an exact match, "… ?" otherwise, empty without candidates.
    [[nodiscard]] QString confirmationText() const;
    [[nodiscard]] bool hasPlanTransaction() const { return false; }

    [[nodiscard]] static bool isConfirmationTransaction(const OfxTransaction& line);
    [[nodiscard]] static QString primaryKeyForOfxAccountId(const QString& accountId,
                                                           const QString& fitid,
                                                           const QString& cashflowPrimaryKey);
    // The line's key for the account; the transaction takes it as its ofxId. A line that was
    // imported and no longer is gets a new transaction key, so importing it into the new account
    // makes a new transaction instead of rewriting the one in the old account.
    void setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account);
    // The memo becomes the transaction's description, the key its ofxId.
    void fillDescriptionAndOfxId();

private:
    std::shared_ptr<Transaction> m_transaction;
    std::shared_ptr<Ofx> m_ofx;
    QDateTime m_date;
    std::shared_ptr<Currency> m_currency;
    double m_sum = 0;
    bool m_income = false;
    bool m_selected = false;
    bool m_imported = false;
    bool m_repeated = false;
    bool m_editCash = false;
    Candidates m_confirmationTransactions;
    std::shared_ptr<OfxTransaction> m_correctDuplicate;
    std::shared_ptr<OfxTransaction> m_confirmationObject;
    ImportedLookup m_importedLookup;
};

} // namespace dorvask

// Screens hand a line to each other through itemSelected, inside a QVariant.
Q_DECLARE_METATYPE(std::shared_ptr<dorvask::OfxTransaction>)
