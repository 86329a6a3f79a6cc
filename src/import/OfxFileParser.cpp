/*
 * Turns a bank statement file into lines that can be compared with the open profile and then
 * chosen for import. parse reads the bytes, lets OfxStatementScanner break them into rows, picks
 * the account the statement belongs to and sends each row through insertData, which looks for a
 * transaction stored under the same key. setBalance then adds up what the new lines change and,
 * when that total does not explain the sum the statement reports, collects stored transactions the
 * lines may repeat. The selection methods and sumAfterImport work on the state these steps leave
 * on the lines, so they belong after a successful parse. A refused file leaves no lines behind and
 * keeps its reason in m_refusal.
 */
#include "import/OfxFileParser.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Ofx.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/OfxReader.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// Statement amounts are the same when they differ by less than single precision can tell.
constexpr double kParserAmountTolerance = 1.1920928955078125e-7;

// The instants a memo word may read as without being a date: the 1970 reference and the
// 2001 reference less 31,644,000 s.
constexpr double kParserReferenceInstant1970 = 0;
// Comes to 946,663,200 s. Both instants are compared with ==, so a changed digit here alters which
// memo words are kept.
constexpr double kParserReferenceInstant1999 = 978307200.0 - 31644000.0;

// The refusal for trouble outside the scan itself: no open profile, a failed read, no usable path
// for the copy or a failed write. The scanner supplies its own refusal for content it rejects.
StatementRefusal unreadableFile()
{
    StatementRefusal refusal;
    refusal.kind = StatementRefusal::Unreadable;
    return refusal;
}

// Matches the word anywhere and in any case, so "Transfer out" and "TRANSFER" both count.
// insertData lets this text win over the sign of the amount.
bool isTransferText(const QString& TRTYPE)
{
    return TRTYPE.contains(QLatin1String("transfer"), Qt::CaseInsensitive);
}

// A transaction without a type gives -1, so callers can compare kinds without testing for null
// first.
qint32 typeIdentifier(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

} // namespace

OfxFileParser::OfxFileParser() = default;

// The logic pointers are looked up only when a profile is open; parse tests for both the provider
// and m_transactionLogic and refuses the file if either is absent.
OfxFileParser::OfxFileParser(const QString& filePath)
    : m_provider(OpenProfile::dataProvider())
    , m_filePath(filePath)
{
    if (m_provider) {
        m_transactionLogic = m_provider->logicFor<TransactionLogic, Transaction>();
        m_categoryLogic = m_provider->logicFor<CategoryLogic, Categories>();
    }
}

OfxFileParser::~OfxFileParser() = default;

// ---- Reading --------------------------------------------------------------------------------

QString OfxFileParser::tmpFilePath() const
{
    // Only a DatabaseProvider has an account folder to write into. Every empty result of this
    // method makes parse refuse the file, so no copy is written elsewhere.
    const auto* profile = dynamic_cast<const DatabaseProvider*>(m_provider.get());
    if (profile == nullptr)
        return {};
    // A name set in m_fileName takes precedence over the one at the end of m_filePath.
    const QString name = m_fileName.isEmpty() ? QFileInfo(m_filePath).fileName() : m_fileName;
    // Only a plain name of this folder: a name handed over from elsewhere never steers a path.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    // A statement named june.ofx gets the copy june.ofx.tmp directly in the account folder. The
    // comparison after it confirms that the finished path still has that folder as its parent.
    const QDir folder(profile->accountPath());
    const QString path = folder.absoluteFilePath(name + QStringLiteral(".tmp"));
    if (QFileInfo(path).absolutePath() != QFileInfo(folder.absolutePath()).absoluteFilePath())
        return {};
    return path;
}

// Returns false so that parse can record the reason, drop the lines and leave in a single return
// statement.
bool OfxFileParser::refuse(const StatementRefusal& refusal)
{
    m_refusal = refusal;
    clearRows();
    return false;
}

// Resets the lines together with the candidates, sums and warning flags derived from them, since
// any of these left standing would describe lines that are gone. The account fields read from the
// statement are not touched.
void OfxFileParser::clearRows()
{
    m_transactions.clear();
    m_confirmationTransactionsArray.clear();
    m_balance.reset();
    m_changeOfNewLines = 0;
    m_availableBalanceSum = 0;
    m_availableBalanceDate = QDateTime();
    m_needShowWarningDuplicate = false;
    m_showDuplicateWarning = false;
}

bool OfxFileParser::parse()
{
    return guarded("parse", false, [this]() -> bool {
        // Clears the reason of an earlier refusal, so that after a successful parse m_refusal does
        // not describe a previous attempt.
        m_refusal = StatementRefusal();
        if (!m_provider || m_transactionLogic == nullptr)
            return refuse(unreadableFile());
        QString error;
        const std::optional<QByteArray> bytes = OfxByteSource::readFile(m_filePath, error);
        if (!bytes) {
            logMessage(QStringLiteral("Statement file not read: %1").arg(error));
            return refuse(unreadableFile());
        }
        const QString tmpPath = tmpFilePath();
        if (tmpPath.isEmpty())
            return refuse(unreadableFile());

        OfxStatementScanner::Result scanned = OfxStatementScanner::scan(*bytes);
        // QSaveFile replaces its target only on commit, so a write that fails halfway leaves an
        // existing copy of that name as it was.
        if (!scanned.normalised.isEmpty()) {
            QSaveFile copy(tmpPath);
            if (!copy.open(QIODevice::WriteOnly) || copy.write(scanned.normalised) < 0 ||
                !copy.commit())
                return refuse(unreadableFile());
            m_imported = true;
        }
        // The copy is written before the outcome of the scan is looked at, so a rejected statement
        // has to take it away again.
        if (!scanned.statement) {
            QFile::remove(tmpPath);
            return refuse(scanned.refusal);
        }
        const ScannedStatement& statement = *scanned.statement;
        // The copy of a file that begins with <OFX> is of no further use; others are kept, as
        // they always were, until a file of the same name replaces them.
        if (statement.firstTagIsOfx)
            QFile::remove(tmpPath);

        // Assigned only once the scan has delivered a statement. The account fields must be in
        // place before statementAccount is called below, and the available sum before setBalance
        // compares against it.
        m_currencyKey = statement.currencyKey;
        m_accountId = statement.accountId;
        m_bankId = statement.bankId;
        m_accountType = statement.accountType;
        m_creditCardStatement = statement.creditCard;
        m_dateStart = statement.dateStart;
        m_dateEnd = statement.dateEnd;
        m_availableBalanceSum = statement.availableBalanceSum;
        m_availableBalanceDate = statement.availableBalanceDate;

        auto* balances = m_provider->logicFor<BalanceLogic, Balance>();
        auto* currencies = m_provider->logicFor<CurrencyLogic, Currency>();
        // The account of this bank, id and type; an account that takes statements of the same
        // id but another type is only a fallback, which the import asks about.
        std::shared_ptr<Balance> account =
            balances != nullptr ? statementAccount().matchingAccount(*balances) : nullptr;
        if (!account) {
            // On a first parse no lines have been built yet, so the answer is the account of the
            // last import or, without one, the substitute.
            account = getOfxCashForTransactionsArray(m_transactions);
            // An account that keeps this id for another bank or type is another statement's:
            // in it these lines could pass for that statement's, imported already. The user
            // chooses instead.
            if (account && account->ofxAccountId() == m_accountId)
                account.reset();
        }
        const std::shared_ptr<Currency> currency = currencies != nullptr && !m_currencyKey.isEmpty()
                                                       ? currencies->getCurrency(m_currencyKey)
                                                       : nullptr;

        QHash<QString, std::shared_ptr<Payee>> payeesByText;
        // The member points at a local table that lives for this call only. The scope guard sets
        // it back to null on every way out; otherwise a later insertData would follow a dangling
        // pointer.
        m_payeesByText = &payeesByText;
        const auto forget = qScopeGuard([this] { m_payeesByText = nullptr; });
        TransactionLogic* logic = m_transactionLogic;
        // Captures the logic pointer and not this, so a line that keeps the lookup does not depend
        // on the parser. The logic itself has to outlive such lines.
        const OfxTransaction::ImportedLookup lookup = [logic](const QString& ofxId,
                                                              const QString& accountKey) {
            return logic->existTransactionByOfxId(ofxId, accountKey);
        };
        Lines lines;
        QSet<QString> keys;
        for (const ScannedStatementRow& row : statement.rows) {
            auto line = OfxTransaction::init();
            const auto t = line->transaction();
            const auto record = line->ofx();
            t->setCategory(nullptr);
            t->setDate(row.date);
            // The sum goes in with its sign, because insertData reads the direction from it before
            // storing the size alone.
            t->setSum(row.amount);
            t->setCheckNumber(row.CHECKNUM);
            record->setAccountId(m_accountId);
            record->setTRTYPE(row.TRNTYPE);
            record->setDate(row.date);
            record->setFITID(row.FITID);
            record->setSIC(row.SIC);
            record->setPAYEEID(row.PAYEEID);
            record->setPAYEE(row.NAME);
            record->setMEMO(row.MEMO);
            record->setCHECKNUM(row.CHECKNUM);
            record->setREFNUM(row.REFNUM);
            line->setCurrency(currency);
            // A line without an id keeps a key of its own: it can match nothing stored.
            if (!row.FITID.isEmpty())
                line->setPrimaryKeyForOfx(account);
            // From here on a move to another account asks the register; the first answer
            // comes from insertData below.
            line->setImportedLookup(lookup);
            // The first row with a key counts and later rows with the same key are marked
            // repeated. This has to come after the key is set and before insertData, which treats
            // a repeated line differently.
            if (keys.contains(record->primaryKey()))
                line->setRepeated(true);
            keys.insert(record->primaryKey());
            insertData(line);
            if (!line->imported()) {
                // For money coming in by transfer, this account is the receiving side and so
                // becomes the second cash flow. In other new lines it is the main one. Imported
                // lines are passed over, as they carry a copy of a stored transaction.
                const auto added = line->transaction();
                if (typeIdentifier(*added) == TransactionType::Transfer && line->income())
                    added->setSecondCashFlow(account);
                else
                    added->setCashFlow(account);
            }
            lines.append(line);
        }
        // Oldest first; the stable sort keeps lines of the same instant in the order of the file.
        // getOfxCashForTransactionsArray walks from the end and so meets the newest lines first.
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return datewithstring::timeInterval(a->transaction()->date()) <
                   datewithstring::timeInterval(b->transaction()->date());
        });
        m_transactions = lines;
        // Without this reset, setBalance would return early when the account is the same as
        // before, and the totals and candidates would still belong to the previous lines. The new
        // lines must already be in m_transactions, as setBalance goes through them.
        m_balance.reset();
        setBalance(account);
        for (const auto& line : std::as_const(m_transactions))
            line->setSelected(false);
        // Comes last because fillParser receives the whole parser, which by now has its lines,
        // account and candidates. If another kind of logic is registered for OfxFile, the step is
        // skipped.
        if (auto* guessing = dynamic_cast<OfxFileLogic*>(m_provider->getLogicForType(
                OfxFile::staticClassName(), OfxFile::staticGetClassLogic())))
            guessing->fillParser(*this);
        return true;
    });
}

// Works in two stages: a kind with its own text returns at once, while Damaged goes on to the
// second switch for the exact damage. Damage without a text of its own ends at the general
// message.
QString OfxFileParser::refusalText(const StatementRefusal& refusal)
{
    switch (refusal.kind) {
    case StatementRefusal::Unreadable:
        return Strings::text("OfxFileUnreadableMessage");
    case StatementRefusal::NotStatement:
        return Strings::text("OfxFileNotStatementMessage");
    case StatementRefusal::BankError:
        // Both values go into one arg call, which fills the places in a single pass. With two
        // chained calls, a "%1" or "%2" inside the first value could be taken for a place to fill.
        return Strings::text("OfxFileBankErrorMessage").arg(refusal.code, refusal.message);
    case StatementRefusal::SeveralStatements:
        return Strings::text("OfxFileSeveralStatementsMessage");
    case StatementRefusal::Charset:
        return Strings::text("OfxFileCharsetMessage");
    case StatementRefusal::NoAccount:
        return Strings::text("OfxFileNoAccountMessage");
    case StatementRefusal::NoTransactionList:
        return Strings::text("OfxFileNoTransactionListMessage");
    case StatementRefusal::BalancesOnly:
        return Strings::text("OfxFileBalancesOnlyMessage");
    case StatementRefusal::Damaged:
        break;
    }
    switch (refusal.damage) {
    case StatementRefusal::BadAmount:
        return Strings::text("OfxFileBadAmountMessage").arg(refusal.row);
    case StatementRefusal::UndatedRow:
        return Strings::text("OfxFileUndatedRowMessage").arg(refusal.row);
    case StatementRefusal::BadBalance:
        return Strings::text("OfxFileBadBalanceMessage");
    case StatementRefusal::OverlongTag:
        return Strings::text("OfxFileOverlongTagMessage");
    case StatementRefusal::UnknownRows:
        return Strings::text("OfxFileUnknownRowsMessage");
    case StatementRefusal::SecondTransactionList:
    case StatementRefusal::CutShort:
    case StatementRefusal::NoDamage:
        break;
    }
    return Strings::text("OfxFileDamagedMessage");
}

std::optional<QList<QByteArray>> OfxFileParser::splitStatements(const QByteArray& fileBytes)
{
    return OfxStatementScanner::splitStatements(fileBytes);
}

// ---- Matching against the register ---------------------------------------------------------

std::shared_ptr<OfxTransaction>
OfxFileParser::insertData(const std::shared_ptr<OfxTransaction>& line)
{
    // Decides whether a line is new or already stored and fills in its type, sums, description and
    // payee. It changes the line it is given and returns that same line; one lacking its
    // transaction or record comes back untouched.
    if (!line || !line->transaction() || !line->ofx() || m_provider == nullptr)
        return line;
    auto* types = m_provider->logicFor<TransactionTypeLogic, TransactionType>();
    const auto typeOf = [types](qint32 identifier) {
        return types != nullptr ? types->getTransactionTypeByIdentifier(identifier) : nullptr;
    };
    const auto t = line->transaction();
    const double amount = t->sum();
    // Zero counts as income. An amount of -25 becomes an expense of 25: the direction moves to the
    // income flag and the type, and the sum is kept without a sign.
    const bool income = amount >= 0;
    const double size = std::fabs(amount);
    const QString TRTYPE = line->ofx()->TRTYPE();
    // Without a FITID there is nothing to look up, so such a line is treated as new.
    const TransactionLogic::TransactionPtr stored =
        m_transactionLogic != nullptr && !line->ofx()->FITID().isEmpty()
            ? m_transactionLogic->getTransactionByOfxId(line->ofx()->primaryKey())
            : nullptr;

    line->setIncome(income);
    line->setSum(size);
    // A repeated line takes this branch even when a stored transaction was found, so it is not
    // marked imported and stays the plain statement row.
    if (!stored || line->repeated()) {
        t->setSum(size);
        const qint32 kind = isTransferText(TRTYPE) ? TransactionType::Transfer
                            : income               ? TransactionType::Income
                                                   : TransactionType::Expense;
        t->setTransactionType(typeOf(kind));
    } else {
        // The line shows the statement's date and amount on a copy; the stored transaction,
        // which every screen shares, keeps its own until an import replaces it.
        const auto copy = stored->copyTransaction();
        line->setSelected(false);
        line->setImported(true);
        copy->setDate(t->date());
        const qint32 storedKind = typeIdentifier(*copy);
        // A transfer holds two sums, and money coming in belongs to the receiving side. The first
        // sum, for the sending side, stays as stored.
        if (storedKind == TransactionType::Transfer && income)
            copy->setSecondSum(size);
        else
            copy->setSum(size);
        // The statement gives one total and not its parts, so the whole goes to principal. With a
        // statement amount of 105, a split of 80 and 25 becomes 105, 0 and 0, and the parts still
        // add up to the sum.
        if (storedKind == TransactionType::Repayment) {
            copy->setPrincipal(size);
            copy->setExtraPayment(0);
            copy->setInterest(0);
        }
        // The stored direction disagrees with the statement. Transfer text makes the copy a
        // transfer; otherwise the sign decides, except that a stored transfer keeps its type.
        if (copy->isIncome() != income) {
            if (isTransferText(TRTYPE))
                copy->setTransactionType(typeOf(TransactionType::Transfer));
            else if (storedKind != TransactionType::Transfer)
                copy->setTransactionType(
                    typeOf(income ? TransactionType::Income : TransactionType::Expense));
        }
        line->setTransaction(copy);
    }
    // Read through the line and not through t, since the branch above may have put a copy in its
    // place.
    line->transaction()->setTransactionClassType(Transaction::Imported);
    line->fillDescriptionAndOfxId();
    // The table exists only while parse runs; a call from elsewhere searches for the payee
    // directly.
    if (m_payeesByText == nullptr) {
        OfxTransactionLoader::fillPayee(*line);
        return line;
    }
    auto* payees = m_provider->logicFor<PayeeLogic, Payee>();
    OfxTransactionLoader::fillPayee(*line, [this, payees](const QString& text) {
        if (const auto known = m_payeesByText->constFind(text); known != m_payeesByText->constEnd())
            return known.value();
        auto found = payees != nullptr ? payees->searchPayee(text, false) : nullptr;
        // A search without a result is stored too, so a text that names no known payee is looked
        // up once per file and not once per row.
        m_payeesByText->insert(text, found);
        return found;
    });
    return line;
}

// Finds a likely account in three steps: the account of the last imported line that has a usable
// one, then the account of the last import, then the general substitute. May return null, which
// parse passes on to setBalance.
std::shared_ptr<Balance> OfxFileParser::getOfxCashForTransactionsArray(const Lines& lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const auto& line = *it;
        if (!line || !line->imported())
            continue;
        const auto account = line->ofxCashFlow();
        if (account && !account->isDeleted() &&
            (account->balanceType() == 0 || account->balanceType() == 1))
            return account;
    }
    auto* balances = m_provider ? m_provider->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr)
        return nullptr;
    if (auto last = balances->getLastImportObject())
        return last;
    return balances->substituteObjectForCategory(nullptr);
}

// Chooses the account the lines are weighed against and rebuilds everything that depends on it.
// The account set on each line's transaction is not changed here.
void OfxFileParser::setBalance(const std::shared_ptr<Balance>& balance)
{
    if (!balance) {
        m_balance.reset();
        return;
    }
    // Choosing the same account again is no change, so the confirmations already made on the lines
    // survive.
    if (m_balance && BaseObject::isEqual(m_balance, balance))
        return;
    m_balance = balance;
    m_changeOfNewLines = 0;
    for (const auto& line : std::as_const(m_transactions)) {
        if (!line->imported())
            m_changeOfNewLines += TransactionLogic::changeCashFlow(balance, line->transaction());
        // Candidates and choices found for another account mean nothing in this one, so they are
        // cleared before the new search.
        line->setConfirmationTransactions({});
        line->setCorrectDuplicate(nullptr);
        line->setConfirmationObject(nullptr);
    }
    m_needShowWarningDuplicate = false;
    m_showDuplicateWarning = false;
    // When the new lines alone account for the reported sum, no search for duplicates is made. New
    // lines changing the account by 100 and -40 match a reported 60 and stop here; a reported 75
    // leads to the search.
    if (std::fabs(m_changeOfNewLines - m_availableBalanceSum) < kParserAmountTolerance)
        return;
    calculateConfirmationTransactionsArray();
    m_needShowWarningDuplicate =
        std::any_of(m_transactions.cbegin(), m_transactions.cend(),
                    [](const auto& line) { return !line->confirmationTransactions().isEmpty(); });
}

void OfxFileParser::setShowDuplicateWarning(bool show)
{
    if (show == m_showDuplicateWarning)
        return;
    m_showDuplicateWarning = show;
    if (!show)
        return;
    // Brings the lines that have candidates to the front, with each group keeping its own order.
    // Turning the warning off does not move them back.
    std::stable_partition(m_transactions.begin(), m_transactions.end(), [](const auto& line) {
        return !line->confirmationTransactions().isEmpty();
    });
}

// Gives one search window, an amount with a begin and an end, for each new line that has one.
// Imported lines are left out, as their stored transaction is already known by its key.
QList<TransactionLogic::ConfirmationCondition> OfxFileParser::getConfirmationConditions() const
{
    QList<TransactionLogic::ConfirmationCondition> conditions;
    for (const auto& line : m_transactions) {
        if (line->imported())
            continue;
        if (const auto window = line->conditionString())
            conditions.append({window->amount, window->begin, window->end});
    }
    return conditions;
}

void OfxFileParser::offerCandidates()
{
    for (const auto& line : std::as_const(m_transactions)) {
        for (const auto& candidate : std::as_const(m_confirmationTransactionsArray)) {
            // Tested before each candidate and not once per line, so a duplicate settled during
            // the additions ends the offers for that line.
            if (line->correctDuplicate())
                break;
            line->addConfirmationTransactionIfNeed(candidate);
        }
    }
}

void OfxFileParser::calculateConfirmationTransactionsArray()
{
    if (m_transactionLogic == nullptr)
        return;
    const Lines found = m_transactionLogic->getConfirmationTransactionsArrayForConditions(
        getConfirmationConditions(), m_balance);
    // An opening balance or an adjustment is no payment a statement line could repeat; offered,
    // the import would delete it.
    m_confirmationTransactionsArray.clear();
    for (const auto& candidate : found) {
        const auto t = candidate ? candidate->transaction() : nullptr;
        // A candidate without a type gets -1 and stays in the list; one without a transaction is
        // dropped.
        const qint32 kind = t ? typeIdentifier(*t) : -1;
        if (t && kind != TransactionType::OpeningBalance &&
            kind != TransactionType::BalanceAdjustment)
            m_confirmationTransactionsArray.append(candidate);
    }
    offerCandidates();
}

// Repeats the search after stored data may have changed, but keeps the user's choices. Unlike
// setBalance, it leaves each confirmationObject in place and then ties it to the freshly read
// candidates.
void OfxFileParser::reloadConfirmationTransactionsArray()
{
    for (const auto& line : std::as_const(m_transactions)) {
        line->setConfirmationTransactions({});
        line->setCorrectDuplicate(nullptr);
    }
    calculateConfirmationTransactionsArray();
    for (const auto& line : std::as_const(m_transactions)) {
        const auto chosen = line->confirmationObject();
        if (!chosen)
            continue;
        // The list was read afresh: the same stored row comes back as another wrapper.
        std::shared_ptr<OfxTransaction> current;
        for (const auto& candidate : line->confirmationTransactions()) {
            // Compares primary keys because the pointers differ after a fresh read even for the
            // same row.
            if (candidate->transaction() && chosen->transaction() &&
                candidate->transaction()->primaryKey() == chosen->transaction()->primaryKey())
                current = candidate;
        }
        // The chosen transaction is no longer offered for this line, so the choice lapses.
        if (!current) {
            line->setConfirmationObject(nullptr);
            continue;
        }
        line->setConfirmationObject(current);
        // One stored transaction can stand for only one line, so the chosen one is withdrawn from
        // the others.
        for (const auto& other : std::as_const(m_transactions)) {
            if (other != line)
                other->removeConfirmationTransactionIfNeed(current);
        }
    }
}

// Moves a choice while keeping each stored transaction tied to one line at most. If a line changes
// from candidate A to B, A is offered to the other lines again and B is withdrawn from them. A
// null candidate just gives up the present choice.
void OfxFileParser::selectConfirmationTransaction(const std::shared_ptr<OfxTransaction>& candidate,
                                                  const std::shared_ptr<OfxTransaction>& line)
{
    if (!line || line->confirmationObject() == candidate)
        return;
    // Must run before the new choice is set, which would overwrite the previous one. Lines with a
    // settled duplicate are not offered it.
    if (const auto previous = line->confirmationObject()) {
        for (const auto& other : std::as_const(m_transactions)) {
            if (other != line && !other->correctDuplicate())
                other->addConfirmationTransactionIfNeed(previous);
        }
    }
    if (candidate) {
        for (const auto& other : std::as_const(m_transactions)) {
            if (other != line)
                other->removeConfirmationTransactionIfNeed(candidate);
        }
    }
    line->setConfirmationObject(candidate);
}

// Adds to the selection and never clears it. Lines with a confirmation are included only while the
// duplicate warning is off; selectNewLines leaves them out in either case.
void OfxFileParser::selectAll()
{
    for (const auto& line : std::as_const(m_transactions)) {
        if (!line->repeated() && !line->imported() &&
            (!line->hasConfirmation() || !m_showDuplicateWarning))
            line->setSelected(true);
    }
}

void OfxFileParser::selectNewLines()
{
    for (const auto& line : std::as_const(m_transactions)) {
        if (!line->repeated() && !line->imported() && !line->hasConfirmation())
            line->setSelected(true);
    }
}

// Built from the fields parse takes over from the statement, and used there to find the matching
// account, so those fields have to be set first.
StatementAccount OfxFileParser::statementAccount() const
{
    StatementAccount account;
    account.accountId = m_accountId;
    account.bankId = m_bankId;
    account.accountType = m_accountType;
    account.kind =
        m_creditCardStatement ? StatementAccount::Kind::CreditCard : StatementAccount::Kind::Bank;
    return account;
}

// Predicts the balance after importing the selected lines: the present sum plus each line's
// change, less the change of whatever the line replaces. From 500, a new expense of 20 that
// replaces a hand-entered 20 leaves 500, while a stored expense of 20 imported again as 25 gives
// 495. Without an account or an open profile the result is 0.
double OfxFileParser::sumAfterImport() const
{
    if (!m_balance || m_provider == nullptr || m_transactionLogic == nullptr)
        return 0;
    return guarded("sumAfterImport", 0.0, [this] {
        auto* balances = m_provider->logicFor<BalanceLogic, Balance>();
        if (balances == nullptr)
            return 0.0;
        // Each line is stored rounded to cents, and so its change to the balance.
        const auto changeOf = [this](const std::shared_ptr<Transaction>& t) {
            // Rounding each change and not the total keeps fractions of a cent from adding up over
            // many lines.
            return t ? RoundingMethods::bankingRounding(
                           TransactionLogic::changeCashFlow(m_balance, t))
                     : 0.0;
        };
        double change = 0;
        for (const auto& line : m_transactions) {
            if (!line->selected() || line->repeated())
                continue;
            change += changeOf(line->transaction());
            if (line->imported()) {
                // Imported again, the line replaces what is stored of it.
                change -= changeOf(m_transactionLogic->getTransactionByOfxId(
                    line->ofx()->primaryKey(), m_balance->primaryKey()));
            } else if (const auto confirmed = line->confirmationObject()) {
                // The hand-entered transaction gives way to the line.
                change -= changeOf(confirmed->transaction());
            }
        }
        const double now = balances->getSumForObject(m_balance, false);
        // A first import into an account moves its opening balance to meet the bank's.
        double reported = m_availableBalanceSum;
        // For a credit card with a limit, the figure is turned round before use: a limit of 1000
        // and a reported 300 give 700. A limit of practically zero leaves it as reported.
        if (m_balance->balanceType() == Balance::kCreditCard &&
            std::fabs(m_balance->limit()) >= kParserAmountTolerance)
            reported = m_balance->limit() - reported;
        // All three must hold: a reported sum that is not zero, an account without transactions,
        // and an opening transaction that can be moved. The bank's figure is then the result,
        // whatever the lines add up to.
        if (std::fabs(reported) >= kParserAmountTolerance &&
            !m_transactionLogic->hasTransactionsForBalance(m_balance) &&
            m_transactionLogic->openingTransaction(m_balance))
            return reported;
        return now + change;
    });
}

// Has a visible effect besides its answer: with nothing selected it shows an alert before
// returning false.
bool OfxFileParser::checkSelectedTransaction()
{
    if (std::any_of(m_transactions.cbegin(), m_transactions.cend(),
                    [](const auto& line) { return line->selected(); }))
        return true;
    ShellHooks::current()->showErrorAlertWihMessage(Strings::text("NotSelectTransactionForImport"));
    return false;
}

// ---- Text helpers ---------------------------------------------------------------------------

bool OfxFileParser::testOnlyNumeralCharacters(const QString& word)
{
    // An empty word passes, since there is no character to reject, so MEMOParse tests for
    // emptiness itself. "#4417-02" passes too, while "A4417" fails on its letter.
    static const QString allowed = QStringLiteral("01234567890&#-_");
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return allowed.contains(c); });
}

// Breaks a memo into words at spaces and line ends. In "Card 4417 Shop" the middle word consists
// of numerals and is dropped.
QStringList OfxFileParser::MEMOParse(const QString& text)
{
    QStringList words;
    const auto isWordOfMemo = [](const QString& word) {
        if (testOnlyNumeralCharacters(word))
            return false;
        // A word that reads as a date is dropped as well, unless it gives exactly one of the two
        // reference instants, in which case it is kept as text.
        const QDateTime date = datewithstring::parseOfxDate(word);
        if (!date.isValid())
            return true;
        const double seconds = datewithstring::timeInterval(date);
        return seconds == kParserReferenceInstant1970 || seconds == kParserReferenceInstant1999;
    };
    QString word;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u' ') {
            // Several separators in a row leave an empty word between them, which is not added.
            if (!word.isEmpty() && isWordOfMemo(word))
                words.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace dorvask
