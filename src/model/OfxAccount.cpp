/*
 * Builds account values for OFX downloads from explicit arguments, from an entry of the bank's
 * account list, or from the fields stored on a Balance. The service type decides which other
 * fields are filled and how the account kind is later turned into a title. Unknown words and
 * service types end as 0 or as no account, not as an error. Text helpers mask the account id for
 * display and trim aggregate text before a path is looked up in it.
 */
#include "model/OfxAccount.h"

#include "foundation/OfxParser.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "platform/OfxClient.h"
#include "platform/OfxReader.h"

namespace dorvask {

namespace {

// ofxAccountFromCashFlow compares these numbers directly with the service type stored on a
// Balance, so changing one would misread stored accounts.
constexpr qint32 kBankService = 1;
constexpr qint32 kCreditCardService = 2;
constexpr qint32 kInvestmentService = 3;

// The match is exact and case-sensitive: "SAVINGS" gives 2, while "Savings" or an unlisted word
// gives 0. Kind 5 is not produced here.
qint32 bankKind(const QString& word)
{
    if (word == u"CHECKING")
        return 1;
    if (word == u"SAVINGS")
        return 2;
    if (word == u"MONEYMRKT")
        return 3;
    if (word == u"CREDITLINE")
        return 4;
    return 0;
}

// Investment kinds start above the bank kinds, so the one accountType field can hold either
// without overlap.
qint32 investmentKind(const QString& word)
{
    if (word == u"INDIVIDUAL")
        return 6;
    if (word == u"JOINT")
        return 7;
    if (word == u"TRUST")
        return 8;
    if (word == u"CORPORATE")
        return 9;
    return 0;
}

} // namespace

OfxAccount OfxAccount::initBankingAccount(const QString& accountId, qint32 accountType,
                                          const QString& bankId, const QString& description)
{
    OfxAccount account;
    account.serviceType = kBankService;
    account.accountId = accountId;
    account.accountType = accountType;
    account.bankId = bankId;
    account.description = description;
    return account;
}

OfxAccount OfxAccount::initCreditCardAccount(const QString& accountId, const QString& description)
{
    OfxAccount account;
    account.serviceType = kCreditCardService;
    account.accountId = accountId;
    account.description = description;
    return account;
}

OfxAccount OfxAccount::initInvestmentAccount(const QString& accountId, const QString& brokerId,
                                             const QString& description)
{
    OfxAccount account;
    account.serviceType = kInvestmentService;
    account.accountId = accountId;
    account.brokerId = brokerId;
    account.description = description;
    return account;
}

// Each branch writes just the fields its service uses and leaves the others as they were. Start
// from a default-made value, or a bank or broker id of an earlier account stays behind.
void OfxAccount::initFromOfxAccountsInfo(const QList<OfxAccountInfoEntry>& entries, qsizetype index)
{
    if (index < 0 || index >= entries.size())
        return;
    const OfxAccountInfoEntry& entry = entries.at(index);
    description = entry.description;
    const QString& service = entry.serviceWord;
    if (service == u"BANKING" || service == u"BANK") {
        serviceType = kBankService;
        accountId = entry.accountId;
        bankId = entry.bankId;
        accountType = bankKind(entry.accountTypeWord);
    } else if (service == u"CREDITCARD") {
        serviceType = kCreditCardService;
        accountId = entry.accountId;
    } else if (service == u"INVESTMENT") {
        serviceType = kInvestmentService;
        accountId = entry.accountId;
        // The entry's bank id serves as broker id when there is one. Otherwise the raw aggregate
        // is searched, after a leading end tag is cut off.
        brokerId = !entry.bankId.isEmpty()
                       ? entry.bankId
                       : OfxReader::valueAtPath(normalizeXmlString(entry.rawAggregate),
                                                u"/ACCTINFO/INVACCTINFO/INVACCTFROM/BROKERID");
        accountType = investmentKind(entry.accountTypeWord);
    } else {
        // The description is already taken over by now, but type 0 makes getAccountDisplayName
        // pass over it and return the EmptyTitle text.
        serviceType = 0;
    }
}

std::optional<OfxAccount> OfxAccount::ofxAccountFromCashFlow(const Balance* balance)
{
    if (balance == nullptr)
        return std::nullopt;
    switch (balance->ofxServiceType()) {
    case kBankService:
        return initBankingAccount(balance->ofxAccountId(), balance->ofxAccountType(),
                                  balance->ofxBankId(), balance->ofxDescription());
    case kCreditCardService:
        return initCreditCardAccount(balance->ofxAccountId(), balance->ofxDescription());
    case kInvestmentService:
        return initInvestmentAccount(balance->ofxAccountId(), balance->ofxBrokerId(),
                                     balance->ofxDescription());
    default:
        return std::nullopt;
    }
}

QString OfxAccount::getAccountDisplayName() const
{
    if (serviceType == 0)
        return Strings::text("EmptyTitle");
    QString masked = accountId;
    // The nine characters "987654321" become "XXXXX4321"; an id of four characters or fewer stays
    // whole.
    if (masked.size() > 4)
        masked = QString(masked.size() - 4, u'X') + masked.right(4);
    // A description of blanks alone counts as none. Both texts go into one arg call, so a "%2"
    // inside the description is not taken for a placeholder.
    if (!description.trimmed().isEmpty())
        return QStringLiteral("%1 (%2)").arg(description, masked);
    return QStringLiteral("(%1)").arg(masked);
}

QString OfxAccount::getAccountTypeName() const
{
    // The kind is read within its service: kind 6 on a banking account gives "Bank: None", not an
    // investment name.
    switch (serviceType) {
    case kBankService:
        switch (accountType) {
        case 1:
            return QStringLiteral("Bank: Checking");
        case 2:
            return QStringLiteral("Bank: Saving");
        case 3:
            return QStringLiteral("Bank: Money Market");
        case 4:
            return QStringLiteral("Bank: Line Of Credit");
        case 5:
            return QStringLiteral("Bank: Credit Card");
        default:
            return QStringLiteral("Bank: None");
        }
    case kCreditCardService:
        return QStringLiteral("Credit Card");
    case kInvestmentService:
        switch (accountType) {
        case 6:
            return QStringLiteral("Investment: Individual");
        case 7:
            return QStringLiteral("Investment: Joint");
        case 8:
            return QStringLiteral("Investment: Trust");
        case 9:
            return QStringLiteral("Investment: Corporate");
        default:
            return QStringLiteral("Investment: None");
        }
    default:
        return QStringLiteral("None");
    }
}

std::optional<double> OfxAccount::doubleValueOfx(const QString& text)
{
    return ofxparser::doubleValueOfx(text);
}

QString OfxAccount::normalizeXmlString(const QString& text)
{
    if (!text.startsWith(QStringLiteral("</")))
        return text;
    // Just the first end tag goes: "</A><B>" becomes "<B>". Without a closing bracket the text is
    // returned unchanged.
    const qsizetype close = text.indexOf(u'>');
    return close < 0 ? text : text.mid(close + 1);
}

} // namespace dorvask
