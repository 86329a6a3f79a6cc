/*
 * Matches a statement to an account by comparing account id, bank id and type, where a blank bank
 * or type on either side counts as unknown and does not rule a match out. The test for one account
 * builds on the type comparison, and the search applies it to the accounts of four balance types.
 * Remembering a statement writes the same three values into an account, which is what lets the
 * next search find it. The texts at the end reuse the type numbers.
 */
#include "import/StatementAccount.h"

#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"

#include <iterator>

namespace dorvask {

namespace {

// The types in the order accounts number them from 1.
constexpr const char* kStatementAccountTypes[] = {"CHECKING", "SAVINGS", "MONEYMRKT", "CREDITLINE",
                                                  "CD"};
// The place of CREDITLINE in the table above, counted from 1, so the two must change together.
constexpr qint32 kCreditLineType = 4;

// Null for 0 or a number outside 1 to 5; each caller then picks its own general text.
const char* kindKeyOfType(qint32 number)
{
    switch (number) {
    case 1:
        return "OfxAccountKindChecking";
    case 2:
        return "OfxAccountKindSavings";
    case 3:
        return "OfxAccountKindMoneyMarket";
    case 4:
        return "OfxAccountKindCreditLine";
    case 5:
        return "OfxAccountKindDeposit";
    default:
        return nullptr;
    }
}

// The order of the types matters: among equally good matches, the search takes the first in this
// list.
QList<std::shared_ptr<Balance>> liveAccounts(BalanceLogic& balances)
{
    QList<std::shared_ptr<Balance>> accounts;
    for (const qint32 type :
         {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset, Balance::kOtherLiability})
        accounts += balances.getArrayByBalanceType(type, false);
    return accounts;
}

} // namespace

qint32 StatementAccount::accountTypeNumber() const
{
    if (kind != Kind::Bank)
        return 0;
    // The comparison is exact: "SAVINGS" at index 1 gives 2, while "savings" falls through to 0.
    for (qint32 i = 0; i < qint32(std::size(kStatementAccountTypes)); ++i) {
        if (accountType == QLatin1String(kStatementAccountTypes[i]))
            return i + 1;
    }
    return 0;
}

bool StatementAccount::typeDiffers(const Balance& account) const
{
    const bool card = account.balanceType() == Balance::kCreditCard;
    switch (kind) {
    case Kind::Unknown:
        return false;
    case Kind::CreditCard:
        return !card;
    case Kind::Bank:
        break;
    }
    const qint32 number = accountTypeNumber();
    // A card account accepts a bank statement only when its type is 4; CHECKING (1) or an unknown
    // type (0) differs.
    if (card && number != kCreditLineType)
        return true;
    return number != 0 && account.ofxAccountType() != 0 && account.ofxAccountType() != number;
}

bool StatementAccount::isAccountOf(const Balance& account) const
{
    if (accountId.isEmpty() || account.ofxAccountId() != accountId || typeDiffers(account))
        return false;
    return bankId.isEmpty() || account.ofxBankId().isEmpty() || account.ofxBankId() == bankId;
}

std::shared_ptr<Balance> StatementAccount::matchingAccount(BalanceLogic& balances) const
{
    if (accountId.isEmpty())
        return nullptr;
    std::shared_ptr<Balance> keepsOnlyTheId;
    const qint32 number = accountTypeNumber();
    for (const std::shared_ptr<Balance>& account : liveAccounts(balances)) {
        if (!account || account->isDeleted() || !isAccountOf(*account))
            continue;
        // Blanks must agree here too, so an account without a bank is no exact match for a
        // statement that names one.
        if (account->ofxBankId() == bankId && account->ofxAccountType() == number)
            return account;
        // The first looser match waits until the loop ends, since a later account may still match
        // exactly.
        if (!keepsOnlyTheId)
            keepsOnlyTheId = account;
    }
    return keepsOnlyTheId;
}

void StatementAccount::rememberIn(Balance& account, BalanceLogic& balances) const
{
    if (accountId.isEmpty())
        return;
    if (account.ofxAccountId() == accountId) {
        // Statements of the account imported before this program kept the bank and type.
        if (typeDiffers(account))
            return;
        // Only blanks are filled; a bank or type already kept is never replaced on this path.
        if (account.ofxBankId().isEmpty())
            account.setOfxBankId(bankId);
        if (account.ofxAccountType() == 0)
            account.setOfxAccountType(accountTypeNumber());
        return;
    }
    // This account keeps a different id or none, so a match is another account, and taking the id
    // here too would make later searches ambiguous.
    if (matchingAccount(balances))
        return;
    account.setOfxAccountId(accountId);
    account.setOfxBankId(bankId);
    account.setOfxAccountType(accountTypeNumber());
    account.setOfxBrokerId(QStringLiteral(""));
}

QString StatementAccount::kindText() const
{
    switch (kind) {
    case Kind::Unknown:
        return {};
    case Kind::CreditCard:
        return Strings::text("OfxAccountKindCreditCard");
    case Kind::Bank:
        break;
    }
    const char* key = kindKeyOfType(accountTypeNumber());
    return Strings::text(key != nullptr ? key : "OfxAccountKindBank");
}

QString StatementAccount::kindText(const Balance& account)
{
    if (account.balanceType() == Balance::kCreditCard)
        return Strings::text("OfxAccountKindCreditCard");
    const char* key = kindKeyOfType(account.ofxAccountType());
    return Strings::text(key != nullptr ? key : "OfxAccountKindCash");
}

} // namespace dorvask
