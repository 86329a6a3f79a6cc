/*
 * Joins a statement line's transaction with its Ofx record and works out accounts, amounts, keys
 * and possible duplicates for the pair. The line keeps its own date, sum and income flag beside
 * those of the transaction; the income flag decides which side of a transfer is the statement
 * account. Setting that account also builds the record's key and asks the lookup whether the line
 * is already imported. Candidates offered one at a time are sorted into exact and merely possible
 * duplicates, which the warning text then reports.
 */
#include "model/OfxTransaction.h"

#include "foundation/DateWithString.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Ofx.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <cmath>

namespace dorvask {

namespace {

// Two statement amounts are the same when they differ by less than single precision can tell.
constexpr double kStatementAmountTolerance = 1.1920928955078125e-7;
// conditionString and checkConfirmationTransaction both use this window, so the range they
// describe stays the same when it changes.
constexpr qint32 kStatementWindowDays = 14;

// A transaction without a type counts as no transfer.
bool isOfxTransferLine(const Transaction& t)
{
    const auto type = t.transactionType();
    return type && type->identifier() == TransactionType::Transfer;
}

// A missing currency, or one without a usable rate, converts at 1.
double ofxLineRate(const std::shared_ptr<Balance>& account)
{
    const auto currency = account ? account->currency() : nullptr;
    const double rate = currency ? currency->rate() : 1.0;
    // The finite and positive test also keeps recalculateSecondSumWith from dividing by zero.
    return std::isfinite(rate) && rate > 0 ? rate : 1.0;
}

bool sameStatementAmount(double a, double b)
{
    // Amounts of 10.00 and 10.01 differ by far more than the tolerance and are not the same. A NaN
    // on either side gives false.
    return std::fabs(a - b) < kStatementAmountTolerance;
}

} // namespace

// Use this to get a line with both parts in place; most methods here do nothing or return an empty
// result when the transaction is null.
std::shared_ptr<OfxTransaction> OfxTransaction::init()
{
    auto line = std::make_shared<OfxTransaction>();
    line->m_transaction = std::make_shared<Transaction>();
    line->m_ofx = std::make_shared<Ofx>();
    return line;
}

std::shared_ptr<Transaction> OfxTransaction::transaction() const
{
    return m_transaction;
}

void OfxTransaction::setTransaction(const std::shared_ptr<Transaction>& transaction)
{
    m_transaction = transaction;
}

std::shared_ptr<Ofx> OfxTransaction::ofx() const
{
    return m_ofx;
}

void OfxTransaction::setOfx(const std::shared_ptr<Ofx>& ofx)
{
    m_ofx = ofx;
}

QDateTime OfxTransaction::date() const
{
    return m_date;
}

// Changes the line's own date only. The duplicate checks read the transaction's date, which must
// be set separately.
void OfxTransaction::setDate(const QDateTime& date)
{
    m_date = date;
}

std::shared_ptr<Currency> OfxTransaction::currency() const
{
    return m_currency;
}

void OfxTransaction::setCurrency(const std::shared_ptr<Currency>& currency)
{
    m_currency = currency;
}

double OfxTransaction::sum() const
{
    return m_sum;
}

// The transaction's amounts do not follow until recalculateSecondSumWith is called, and the
// duplicate checks compare those.
void OfxTransaction::setSum(double sum)
{
    m_sum = sum;
}

bool OfxTransaction::income() const
{
    return m_income;
}

// Set this before the accounts of a transfer: the account methods choose the side by it, so a
// later change makes them read the opposite sides.
void OfxTransaction::setIncome(bool income)
{
    m_income = income;
}

bool OfxTransaction::selected() const
{
    return m_selected;
}

void OfxTransaction::setSelected(bool selected)
{
    m_selected = selected;
}

bool OfxTransaction::imported() const
{
    return m_imported;
}

void OfxTransaction::setImported(bool imported)
{
    m_imported = imported;
}

bool OfxTransaction::repeated() const
{
    return m_repeated;
}

void OfxTransaction::setRepeated(bool repeated)
{
    m_repeated = repeated;
}

bool OfxTransaction::editCash() const
{
    return m_editCash;
}

void OfxTransaction::setEditCash(bool editCash)
{
    m_editCash = editCash;
}

OfxTransaction::Candidates OfxTransaction::confirmationTransactions() const
{
    return m_confirmationTransactions;
}

void OfxTransaction::setConfirmationTransactions(const Candidates& candidates)
{
    m_confirmationTransactions = candidates;
}

std::shared_ptr<OfxTransaction> OfxTransaction::correctDuplicate() const
{
    return m_correctDuplicate;
}

void OfxTransaction::setCorrectDuplicate(const std::shared_ptr<OfxTransaction>& candidate)
{
    m_correctDuplicate = candidate;
}

std::shared_ptr<OfxTransaction> OfxTransaction::confirmationObject() const
{
    return m_confirmationObject;
}

void OfxTransaction::setConfirmationObject(const std::shared_ptr<OfxTransaction>& candidate)
{
    m_confirmationObject = candidate;
}

// The imported flag is not worked out again here; the lookup is first asked at the next
// setPrimaryKeyForOfx.
void OfxTransaction::setImportedLookup(ImportedLookup lookup)
{
    m_importedLookup = std::move(lookup);
}

// ---- Accounts ---------------------------------------------------------------------------------

std::shared_ptr<Balance> OfxTransaction::ofxCashFlow() const
{
    if (!m_transaction)
        return nullptr;
    // Money arriving by transfer lands in the second account, so that is the statement's side. For
    // an outgoing transfer or a plain payment it is the first account.
    return isOfxTransferLine(*m_transaction) && m_income ? m_transaction->secondCashFlow()
                                                         : m_transaction->cashFlow();
}

void OfxTransaction::setOfxCashFlow(const std::shared_ptr<Balance>& account)
{
    if (!m_transaction)
        return;
    if (isOfxTransferLine(*m_transaction) && m_income)
        m_transaction->setSecondCashFlow(account);
    else
        m_transaction->setCashFlow(account);
    // The account's key is part of the record's key, so every change of account must rebuild it.
    setPrimaryKeyForOfx(account);
}

std::shared_ptr<Balance> OfxTransaction::cashFlow() const
{
    if (!m_transaction)
        return nullptr;
    return isOfxTransferLine(*m_transaction) && m_income ? m_transaction->cashFlow()
                                                         : m_transaction->secondCashFlow();
}

// The counter account is always on the side ofxCashFlow does not use. It has no part in the
// record's key, so no key is rebuilt.
void OfxTransaction::setCashFlow(const std::shared_ptr<Balance>& account)
{
    if (!m_transaction)
        return;
    if (isOfxTransferLine(*m_transaction) && m_income)
        m_transaction->setCashFlow(account);
    else
        m_transaction->setSecondCashFlow(account);
}

void OfxTransaction::recalculateSecondSumWith(const std::shared_ptr<Balance>& statementAccount,
                                              const std::shared_ptr<Balance>& counterAccount)
{
    if (!m_transaction)
        return;
    // Dividing by the statement account's rate and multiplying by the other's converts the amount:
    // 100 at rates 2 and 3 gives 150.
    const double converted = m_sum / ofxLineRate(statementAccount) * ofxLineRate(counterAccount);
    // For income the statement amount is the second sum, so the example stores 100 there and 150
    // as the first; otherwise the two are swapped.
    if (m_income) {
        m_transaction->setSecondSum(m_sum);
        m_transaction->setSum(converted);
    } else {
        m_transaction->setSum(m_sum);
        m_transaction->setSecondSum(converted);
    }
}

// ---- Possible duplicates -------------------------------------------------------------------

std::optional<OfxTransaction::ConfirmationCondition> OfxTransaction::conditionString() const
{
    // Without a valid date or a finite amount there is nothing to search by.
    if (!m_transaction || !m_transaction->date().isValid() || !std::isfinite(m_transaction->sum()))
        return std::nullopt;
    const QDateTime date = m_transaction->date();
    // A transaction of 15 March gives 1 March to 29 March.
    return ConfirmationCondition{m_transaction->sum(),
                                 periodmethods::dateByAddingDays(date, -kStatementWindowDays),
                                 periodmethods::dateByAddingDays(date, kStatementWindowDays)};
}

bool OfxTransaction::correctTypeConfirmation(const OfxTransaction& candidate) const
{
    const auto mine = m_transaction;
    const auto theirs = candidate.transaction();
    if (!mine || !theirs)
        return false;
    // Only the candidate's type is examined. For a transfer one matching account on the same side
    // is enough, and the income flags are not compared.
    if (isOfxTransferLine(*theirs)) {
        return BaseObject::isEqual(mine->cashFlow(), theirs->cashFlow()) ||
               BaseObject::isEqual(mine->secondCashFlow(), theirs->secondCashFlow());
    }
    return mine->isIncome() == theirs->isIncome();
}

// The strict test: the very same moment, the same amount and description, and a fitting type. A
// difference of one second already fails it.
bool OfxTransaction::checkCorrectConfirmationTransaction(const OfxTransaction& candidate) const
{
    const auto mine = m_transaction;
    const auto theirs = candidate.transaction();
    if (!mine || !theirs)
        return false;
    return datewithstring::timeInterval(mine->date()) ==
               datewithstring::timeInterval(theirs->date()) &&
           sameStatementAmount(mine->sum(), theirs->sum()) &&
           mine->description() == theirs->description() && correctTypeConfirmation(candidate);
}

// The looser test ignores the description and accepts a date up to 14 days away on either side.
bool OfxTransaction::checkConfirmationTransaction(const OfxTransaction& candidate) const
{
    const auto mine = m_transaction;
    const auto theirs = candidate.transaction();
    if (!mine || !theirs || !sameStatementAmount(mine->sum(), theirs->sum()) ||
        !correctTypeConfirmation(candidate))
        return false;
    // The window's last day counts whole, to its last second.
    return periodmethods::periodContainDate(
        theirs->date(), periodmethods::dateByAddingDays(mine->date(), -kStatementWindowDays),
        periodmethods::dateByAddingDays(mine->date(), kStatementWindowDays));
}

void OfxTransaction::addConfirmationTransactionIfNeed(
    const std::shared_ptr<OfxTransaction>& candidate)
{
    if (!candidate)
        return;
    // The strict test must come first, since an exact match would normally pass the looser one too
    // and be listed as merely possible.
    if (checkCorrectConfirmationTransaction(*candidate)) {
        m_correctDuplicate = candidate;
        // An exact match replaces the candidates gathered so far. Possible ones offered later are
        // still appended, while m_correctDuplicate keeps pointing at the exact one.
        m_confirmationTransactions = {candidate};
    } else if (checkConfirmationTransaction(*candidate)) {
        // Compares pointers, so the same line offered twice is listed once, but two separate lines
        // with equal contents both stay.
        if (!m_confirmationTransactions.contains(candidate))
            m_confirmationTransactions.append(candidate);
    }
}

// Possible candidates dropped when an exact match came in are not brought back by removing it;
// they have to be offered again.
void OfxTransaction::removeConfirmationTransactionIfNeed(
    const std::shared_ptr<OfxTransaction>& candidate)
{
    m_confirmationTransactions.removeAll(candidate);
    if (m_correctDuplicate == candidate)
        m_correctDuplicate.reset();
}

bool OfxTransaction::hasConfirmation() const
{
    // An imported line raises no warning, though its candidates stay in the list.
    return !m_imported && !m_confirmationTransactions.isEmpty();
}

QString OfxTransaction::confirmationText() const
{
    if (!hasConfirmation())
        return QStringLiteral("");
    // The exclamation mark stands for an exact duplicate, the question mark for possible ones.
    return QStringLiteral("%1 %2").arg(Strings::text("OfxDuplicateTitle"),
                                       m_correctDuplicate ? QStringLiteral("!")
                                                          : QStringLiteral("?"));
}

// ---- Keys ----------------------------------------------------------------------------------

bool OfxTransaction::isConfirmationTransaction(const OfxTransaction& line)
{
    const auto record = line.ofx();
    // A null id counts, an empty but non-null one does not; "TP2" may stand anywhere in the id.
    return !record || record->FITID().isNull() || record->FITID().contains(QLatin1String("TP2"));
}

QString OfxTransaction::primaryKeyForOfxAccountId(const QString& accountId, const QString& fitid,
                                                  const QString& cashflowPrimaryKey)
{
    // Account id "123", line id "A7" and account key "K1" give "123#A7#K1"; without an account the
    // text ends in "#". One arg call fills all three, so a percent sign in an id is not expanded.
    return QStringLiteral("%1#%2#%3").arg(accountId, fitid, cashflowPrimaryKey);
}

// Needs the record's account id and FITID to be set beforehand, because the key is built from
// their values at this moment.
void OfxTransaction::setPrimaryKeyForOfx(const std::shared_ptr<Balance>& account)
{
    if (!m_ofx)
        return;
    // Remembered before the lookup overwrites the flag, as the last step needs both states.
    const bool wasImported = m_imported;
    const QString accountKey = account ? account->primaryKey() : QString();
    const QString key = primaryKeyForOfxAccountId(m_ofx->accountId(), m_ofx->FITID(), accountKey);
    m_ofx->setPrimaryKey(key);
    if (m_transaction)
        m_transaction->setOfxId(key);
    // Without an account or a lookup the line counts as not imported.
    m_imported = account && m_importedLookup && m_importedLookup(key, accountKey);
    // A line that was imported under the former key but is not under this one gets a new
    // transaction key, so it no longer shares the one it had as an imported line.
    if (wasImported && !m_imported && m_transaction)
        m_transaction->setPrimaryKey(BaseObject::generateNewPrimaryKey());
}

void OfxTransaction::fillDescriptionAndOfxId()
{
    if (!m_transaction || !m_ofx)
        return;
    m_transaction->setDescription(m_ofx->MEMO());
    // Copies whatever key the record has now, so the statement account should be set first for the
    // joined key to be taken.
    m_transaction->setOfxId(m_ofx->primaryKey());
}

} // namespace dorvask
