#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace dorvask {

class Balance;
struct OfxAccountInfoEntry;

// One account that a bank keeps for the user, in OFX terms. A plain value; a default-made one
// is "no account" (service type 0).
struct OfxAccount
{
    // 0 none, 1 banking account, 2 credit card, 3 investment account.
    qint32 serviceType = 0;
    QString accountId;
    // 1 checking, 2 saving, 3 money market, 4 line of credit, 5 credit card (bank accounts);
    // 6 individual, 7 joint, 8 trust, 9 corporate (investment accounts); 0 none.
    qint32 accountType = 0;
    QString bankId;
    QString brokerId;
    QString description;

    [[nodiscard]] static OfxAccount initBankingAccount(const QString& accountId, qint32 accountType,
                                                       const QString& bankId,
                                                       const QString& description);
    [[nodiscard]] static OfxAccount initCreditCardAccount(const QString& accountId,
                                                          const QString& description);
    [[nodiscard]] static OfxAccount initInvestmentAccount(const QString& accountId,
                                                          const QString& brokerId,
                                                          const QString& description);
    // Fills the value from entry `index` of an account-information answer; an index outside
    // the answer leaves it unchanged.
    void initFromOfxAccountsInfo(const QList<OfxAccountInfoEntry>& entries, qsizetype index);

    // The account an account downloads into, from its stored fields; none without an account
    // or for a service type other than 1 to 3.
    [[nodiscard]] static std::optional<OfxAccount> ofxAccountFromCashFlow(const Balance* balance);

    // "Savings (XXXXX4321)": the id masked to its last four characters, after the description
    // when there is one; the "EmptyTitle" text for no service.
    [[nodiscard]] QString getAccountDisplayName() const;
    [[nodiscard]] QString name() const { return getAccountDisplayName(); }
    // "Bank: Checking", "Investment: Trust"…; English, as banks name their kinds.
    [[nodiscard]] QString getAccountTypeName() const;

    // The kind as the OFX client counts bank accounts: kinds 1 to 5 as 0 to 4, any other as 0
    // (checking).
    [[nodiscard]] qint32 clientBankAccountType() const
    {
        return accountType >= 1 && accountType <= 5 ? accountType - 1 : 0;
    }

    // An OFX amount; none for a text that is not one (see ofxparser::doubleValueOfx).
    [[nodiscard]] static std::optional<double> doubleValueOfx(const QString& text);

    // An aggregate text that starts with a stray end tag starts behind it.
    [[nodiscard]] static QString normalizeXmlString(const QString& text);
};

} // namespace dorvask
