// A downloaded statement into import lines: the statement's account, one line per statement
// row (stored ones found again, new ones typed, dated, categorised and given their payee), and
// the balance the bank reported.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/PeriodMethods.h"
#include "logic/OfxStatementImport.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/OfxClient.h"
#include "platform/OfxReader.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"

#include <QLocale>

#include <cmath>

namespace dorvask {

namespace {

// The dates of the client's statement texts, as the loader configures it.
const QString kRowsDatePattern = QStringLiteral("yyyyMMddHHmmss");
// Amounts closer than single precision can tell are the same amount.
constexpr double kPayeeAmountTolerance = 1.1920928955078125e-7;
// Instants a word of a payee text may read as without being a date: the 1970 reference and the
// 2001 reference less 31,644,000 s.
constexpr qint64 kPayeeNoDate1970Ms = 0;
// This is 946,663,200 s after 1970, or 31 December 1999, 18:00 UTC, in milliseconds. The LL
// suffixes keep the product in 64 bits.
constexpr qint64 kPayeeNoDate1999Ms = (978307200LL - 31644000LL) * 1000;
// The transfer kind of bank and card lines.
constexpr qint32 kRowsTransferType = 9;

// The client's numbers of transaction types as the loader keeps them in the statement record.
qint32 bankRowType(qint32 clientType)
{
    return clientType >= 0 && clientType < 19 ? clientType : 255;
}

// Moves investment types behind the bank ones, which keep 0 to 18: 0 becomes 19 and 18 becomes 37.
// Type 19 shares the bank's transfer number 9, 20 takes the next free number 38, and anything else
// is 255.
qint32 investmentRowType(qint32 clientType)
{
    if (clientType >= 0 && clientType <= 18)
        return clientType + 19;
    if (clientType == 19)
        return kRowsTransferType;
    if (clientType == 20)
        return 38;
    return 255;
}

// Bank-account kinds come counted from 0; a kind the client does not know is checking.
qint32 accountKindOfStatement(qint32 clientKind)
{
    // So 0 becomes 1 and 4 becomes 5, while -1 or 5 falls back to 1.
    return clientKind >= 0 && clientKind <= 4 ? clientKind + 1 : 1;
}

double amountOfText(const QString& text)
{
    // A text that gives no number counts as 0, so an unreadable amount does not stop the
    // statement; its line gets a sum of 0.
    return OfxAccount::doubleValueOfx(text).value_or(0);
}

} // namespace

QDateTime OfxTransactionLoader::dateFromString(const QString& text, const QString& pattern)
{
    if (text.isEmpty())
        return {};
    if (!pattern.isEmpty()) {
        // The C locale keeps the result independent of the user's language. The whole text has to
        // fit the pattern: "20240105" does not fit yyyyMMddHHmmss and goes on to the OFX reading
        // below.
        const QDateTime read = QLocale::c().toDateTime(text, pattern);
        if (read.isValid())
            return read;
    }
    return datewithstring::parseOfxDate(text);
}

void OfxTransactionLoader::loadBankingTransactionsFromStatement(
    const std::optional<OfxStatement>& statement, const BalancePtr& forCashFlow)
{
    readStatement(StatementKind::Bank, statement, forCashFlow);
}

void OfxTransactionLoader::loadCreditCardTransactionsFromStatement(
    const std::optional<OfxStatement>& statement, const BalancePtr& forCashFlow)
{
    readStatement(StatementKind::CreditCard, statement, forCashFlow);
}

void OfxTransactionLoader::loadInvestmentTransactionsFromStatement(
    const std::optional<OfxStatement>& statement, const BalancePtr& forCashFlow)
{
    readStatement(StatementKind::Investment, statement, forCashFlow);
}

void OfxTransactionLoader::readStatement(StatementKind kind,
                                         const std::optional<OfxStatement>& statement,
                                         const BalancePtr& forCashFlow)
{
    // An empty statement stands in for none, so the account, lines and balance of an earlier read
    // are still replaced and the loader still counts as loaded.
    const OfxStatement read = statement.value_or(OfxStatement());
    switch (kind) {
    case StatementKind::Bank:
        m_ofxAccount = OfxAccount::initBankingAccount(
            read.accountId, accountKindOfStatement(read.accountType), read.bankId, QString());
        break;
    case StatementKind::CreditCard:
        m_ofxAccount = OfxAccount::initCreditCardAccount(read.accountId, QString());
        break;
    case StatementKind::Investment:
        m_ofxAccount = OfxAccount::initInvestmentAccount(read.accountId, read.brokerId, QString());
        break;
    }

    m_transactions.clear();
    m_transactions.reserve(read.rows.size());
    // Without an account, a provider or rows there is nothing to look up and the list stays empty;
    // the balance below is read all the same.
    if (forCashFlow && m_provider != nullptr && !read.rows.isEmpty()) {
        LineLogics logics;
        logics.transactions = m_provider->logicFor<TransactionLogic, Transaction>();
        logics.types = m_provider->logicFor<TransactionTypeLogic, TransactionType>();
        logics.payees = m_provider->logicFor<PayeeLogic, Payee>();
        OfxStatementImport* import = statementImport();
        // The guesses are owned here and LineLogics only borrows the pointer, so this object has
        // to outlive the loop.
        const std::unique_ptr<OfxStatementImport::CategoryGuesses> guesses =
            import != nullptr ? import->categoryGuesses() : nullptr;
        logics.guesses = guesses.get();
        for (qsizetype i = 0; i < read.rows.size(); ++i) {
            if (LinePtr line = lineOfRow(kind, read, i, logics, forCashFlow))
                m_transactions.append(line);
        }
    }

    // The cash amount of an investment statement is read without a date of its own, so it is
    // stamped with the present time.
    if (kind == StatementKind::Investment) {
        m_balance = amountOfText(read.availableCash);
        m_balanceDate = Clock::now();
    } else if (!read.availableBalanceDate.isEmpty()) {
        // The date decides which balance is taken, not the amount: an available balance without a
        // date is passed over for the ledger balance.
        m_balance = amountOfText(read.availableBalance);
        m_balanceDate = dateFromString(read.availableBalanceDate, kRowsDatePattern);
    } else if (!read.ledgerBalanceDate.isEmpty()) {
        m_balance = amountOfText(read.ledgerBalance);
        m_balanceDate = dateFromString(read.ledgerBalanceDate, kRowsDatePattern);
    } else {
        m_balance = 0;
        m_balanceDate = Clock::now();
    }
    m_loaded = true;
}

// Fills the OFX record first, because its key tells whether the row is already stored. Then the
// line takes either the stored transaction or a new one built from the row. Null comes back only
// when the transaction or type logic is missing; without guesses the category is left unset, and
// without a payee logic no stored payee is found.
OfxTransactionLoader::LinePtr OfxTransactionLoader::lineOfRow(StatementKind kind,
                                                              const OfxStatement& statement,
                                                              qsizetype index, LineLogics& logics,
                                                              const BalancePtr& forCashFlow)
{
    TransactionLogic* transactions = logics.transactions;
    TransactionTypeLogic* types = logics.types;
    if (transactions == nullptr || types == nullptr)
        return nullptr;
    const QString& pattern = kRowsDatePattern;
    const OfxStatementRow& row = statement.rows.at(index);

    auto record = std::make_shared<Ofx>();
    record->setAccountId(statement.accountId);
    record->setFITID(row.fitId);
    record->setSIC(
        OfxReader::valueAtPath(OfxAccount::normalizeXmlString(row.rawAggregate), u"/STMTTRN/SIC"));
    record->setTrnType(kind == StatementKind::Investment ? investmentRowType(row.typeNumber)
                                                         : bankRowType(row.typeNumber));
    record->setPAYEE(row.payeeName);
    record->setMEMO(row.memo);

    auto line = std::make_shared<OfxTransaction>();
    line->setOfx(record);
    // The look-up below goes by the record's key, so this call has to come before it and after the
    // record's fields are filled.
    line->setPrimaryKeyForOfx(forCashFlow);

    if (const TransactionLogic::TransactionPtr stored =
            transactions->getTransactionByOfxId(record->primaryKey(), forCashFlow->primaryKey())) {
        // The stored transaction is the register's own: it is shown, never changed here.
        line->setImported(true);
        line->setTransaction(stored);
    } else {
        line->setImported(false);
        auto t = std::make_shared<Transaction>();
        t->setTransactionClassType(Transaction::Imported);
        t->setIsCleared(true);
        if (kind == StatementKind::Bank)
            t->setCheckNumber(row.checkNumber);
        line->setTransaction(t);
        line->fillDescriptionAndOfxId();

        // The dates are tried from the most exact to the least: posted date, user date, end of the
        // statement, today. A new line therefore always gets a date, even from a row that has
        // none.
        QDateTime date = dateFromString(row.postedDate, pattern);
        if (!date.isValid())
            date = dateFromString(row.userDate, pattern);
        if (!date.isValid())
            date = dateFromString(statement.endDate, pattern);
        if (!date.isValid())
            date = periodmethods::today();
        t->setDate(date);
        line->setDate(date);

        const double amount = amountOfText(row.amount);
        // The sign moves into the direction and the sum is kept without it: -45.90 becomes an
        // expense of 45.90. An amount of 0 counts as income.
        const bool income = amount >= 0;
        const double size = income ? amount : -amount;
        t->setSum(size);
        line->setSum(size);
        line->setIncome(income);
        t->setTransactionType(types->getTransactionTypeByIdentifier(
            income ? TransactionType::Income : TransactionType::Expense));
        // Statement amounts are in the account's currency.
        t->setCurrency(forCashFlow->currency());
        // Asked only now because the guess is given the whole line, which by here has its
        // description, date, sum and direction.
        if (logics.guesses != nullptr)
            t->setCategory(logics.guesses->findCategory(*line));
        t->setCashFlow(forCashFlow);
        // Only bank statements make transfers; a card row of the same type stays an income or
        // expense. The other account is unknown and left null. Money coming in puts this account
        // on the receiving side: +200 gives no first account, this one as second and a second sum
        // of 200. For -200 this account stays the first.
        if (kind == StatementKind::Bank && record->trnType() == kRowsTransferType) {
            t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Transfer));
            if (income) {
                t->setCashFlow(nullptr);
                t->setSecondCashFlow(forCashFlow);
                t->setSecondSum(size);
            } else {
                t->setSecondCashFlow(nullptr);
            }
        }
    }
    line->setSelected(!line->imported());
    // Texts without a payee are remembered too, as null, so an unknown name is searched once per
    // statement. For an imported line fillPayee returns before it searches. The sum has to be set
    // by now, since the amount is compared with it.
    fillPayee(*line, [&logics](const QString& text) -> std::shared_ptr<Payee> {
        if (const auto known = logics.payeesByText.constFind(text);
            known != logics.payeesByText.constEnd())
            return known.value();
        auto found = logics.payees != nullptr ? logics.payees->searchPayee(text, false) : nullptr;
        logics.payeesByText.insert(text, found);
        return found;
    });
    return line;
}

// ---- Payees ---------------------------------------------------------------------------------

void OfxTransactionLoader::fillPayee(OfxTransaction& line)
{
    // Held in a local so that the profile outlives the use of its payee logic. With no open
    // profile nothing is found, but a new payee can still be named.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    fillPayee(line, provider ? provider->logicFor<PayeeLogic, Payee>() : nullptr);
}

void OfxTransactionLoader::fillPayee(OfxTransaction& line, PayeeLogic* payees)
{
    fillPayee(line, [payees](const QString& text) -> std::shared_ptr<Payee> {
        return payees != nullptr ? payees->searchPayee(text, false) : nullptr;
    });
}

// Searches by the full text first, then drops the words that are not part of a name and searches
// again with the rest. The payee is set on the transaction even when it is null, which clears an
// earlier one.
void OfxTransactionLoader::fillPayee(OfxTransaction& line, const PayeeSearch& search)
{
    const std::shared_ptr<Ofx> record = line.ofx();
    const std::shared_ptr<Transaction> t = line.transaction();
    if (line.imported() || !record || !t || record->PAYEE().isNull())
        return;
    std::shared_ptr<Payee> payee = search(record->PAYEE());
    t->setPayee(payee);
    if (payee)
        return;

    // Banks pad the name with what identifies the payment, not the payee: the account's
    // currency sign, dates, the amount itself and the masked card number.
    const QStringList words = record->PAYEE().split(u' ');
    // Splitting at single blanks gives an empty word for each extra blank; the loop skips these
    // without setting dropped.
    const std::shared_ptr<Balance> account = line.cashFlow();
    const QString currencySymbol = account ? account->currencySymbol() : QString();
    bool dropped = false;
    QStringList kept;
    for (const QString& word : words) {
        if (word.isEmpty() || word == u" ")
            continue;
        if (account && word == currencySymbol) {
            dropped = true;
            continue;
        }
        // A word that reads as a date is taken out, except when it gives one of the two instants
        // above; such a word goes on to the next checks.
        if (const QDateTime date = datewithstring::parseOfxDate(word); date.isValid()) {
            const qint64 at = date.toMSecsSinceEpoch();
            if (at != kPayeeNoDate1970Ms && at != kPayeeNoDate1999Ms) {
                dropped = true;
                continue;
            }
        }
        // The sum has no sign, so the word "45.90" matches on an expense of 45.90 as well as on an
        // income.
        if (const std::optional<double> amount = OfxAccount::doubleValueOfx(word);
            amount && std::fabs(*amount - t->sum()) < kPayeeAmountTolerance) {
            dropped = true;
            continue;
        }
        // Matches the form "123456++++++1234": six characters, six plus signs, four characters.
        // Only the length and the plus signs are checked.
        if (word.size() == 16 && QStringView(word).mid(6, 6) == u"++++++") {
            dropped = true;
            continue;
        }
        kept.append(word);
    }
    // Also true when only extra blanks went: "ACME  SHOP" becomes "ACME SHOP" and is searched
    // again. The shortened text replaces the one in the record.
    if (kept.size() < words.size()) {
        record->setPAYEE(kept.join(u' '));
        payee = search(record->PAYEE());
        t->setPayee(payee);
    }
    // After a dropped word only a stored payee will do: "ACME 45.90" on a sum of 45.90 finds a
    // stored "ACME" or leaves the line without a payee. The new payee is only attached to the
    // transaction; nothing here stores it.
    if (!payee && !dropped && !record->PAYEE().isEmpty()) {
        auto made = std::make_shared<Payee>();
        made->setName(record->PAYEE());
        t->setPayee(made);
    }
}

} // namespace dorvask
