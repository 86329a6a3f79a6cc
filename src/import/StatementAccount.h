#pragma once

#include <QString>

#include <memory>

namespace dorvask {

class Balance;
class BalanceLogic;

// The bank account a statement is for, as the statement names it: the bank, the account's id
// and the kind of account. A bank may give a customer's checking and savings accounts the same
// id, so the id alone does not say which account of the profile takes the statement.
//
// An account keeps what it was given by the statements imported into it (its OFX account id,
// bank id and account type); an account kept by an earlier version knows only the id.
struct StatementAccount
{
    enum class Kind
    {
        // Said by nobody (a bank download, which works on its own account).
        Unknown,
        Bank,
        CreditCard,
    };

    QString accountId;
    QString bankId;
    // The statement's ACCTTYPE in upper case (CHECKING, SAVINGS, MONEYMRKT, CREDITLINE, CD);
    // empty for a card statement and when the statement names none.
    QString accountType;
    Kind kind = Kind::Unknown;

    // The type as an account keeps it (Balance::ofxAccountType): 1 checking, 2 savings, 3 money
    // market, 4 credit line, 5 deposit; 0 when the statement names none or one not known.
    [[nodiscard]] qint32 accountTypeNumber() const;
    // Whether the account takes another kind of statement: a card statement and an account that
    // is no card, a bank statement (but a credit line's) and a card, or a bank account of another
    // type than the statements imported into it before.
    [[nodiscard]] bool typeDiffers(const Balance& account) const;
    // Whether the account is this statement's own: it keeps the statement's account id, and the
    // bank and type it keeps, where it keeps them, are the statement's.
    [[nodiscard]] bool isAccountOf(const Balance& account) const;
    // The live account that is this statement's own; one that keeps the same bank and type
    // comes before one that keeps only the id. Null when there is none.
    [[nodiscard]] std::shared_ptr<Balance> matchingAccount(BalanceLogic& balances) const;
    // Lets later statements of this account find the account: a new id with its bank and type,
    // or, for an account that keeps the id already, the bank and type it does not know yet.
    // Nothing when another account is this statement's own.
    void rememberIn(Balance& account, BalanceLogic& balances) const;

    // How the question before an import names the statement's kind of account ("a savings
    // account"), and the account's kind; empty when nothing is known of it.
    [[nodiscard]] QString kindText() const;
    [[nodiscard]] static QString kindText(const Balance& account);
};

} // namespace dorvask
