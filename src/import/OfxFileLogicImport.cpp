// The statement import into the register: transfer counter-accounts, the row editor's write-back,
// the checks before an import, and the import of a statement with its log, the bank's balance and
// the account's bank fields.

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "logic/BalanceLogic.h"
#include "logic/ImportTransactionLogLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/OfxLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ImportTransactionLog.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QHash>

#include <cmath>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// Amounts closer than single precision can tell count as equal, and smaller ones as zero.
constexpr double kImportAmountTolerance = 1.1920928955078125e-7;

bool isImportZero(double value)
{
    return std::fabs(value) < kImportAmountTolerance;
}

// An absent type becomes -1, so callers can switch on the result or compare it without a null
// check of their own.
qint32 importTypeOf(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

// Two account references name the same account; an absent one on either side never does.
bool sameImportAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b)
{
    return a && b && a->primaryKey() == b->primaryKey();
}

// Unlike sameImportAccount, two absent references count as equal here: a line without a payee
// stays unchanged when the editor has none either, while an absent one against a present one is a
// difference.
template <class Entity>
bool sameImportReference(const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->primaryKey() == b->primaryKey();
}

// The editor's change check and storeLine both round through here, so two amounts that round to
// the same value are not taken for an edit.
double importCents(double value)
{
    return RoundingMethods::bankingRounding(value);
}

// Without installed hooks nothing is shown, and the check that called this still reports its
// failure through its return value.
void showImportCheckAlert(const char* key)
{
    if (const auto hooks = ShellHooks::current())
        hooks->showErrorAlertWihMessage(Strings::text(key));
}

// What an import changes of one line, kept to be put back when the import rolls back.
struct ImportedLineBefore
{
    // The line is shared with the caller, so putting it back changes the very object the caller
    // holds.
    std::shared_ptr<OfxTransaction> line;
    std::shared_ptr<Transaction> transaction;
    // storeLine writes rounded sums, keys and the payee straight into the transaction, so keeping
    // only the pointer would keep the changed values. This copy holds the values from before.
    std::shared_ptr<Transaction> copy;
    bool imported = false;
};

// The lines as they stand before an import, for putting them back should it roll back.
QList<ImportedLineBefore> importedLinesBefore(const QList<std::shared_ptr<OfxTransaction>>& lines)
{
    QList<ImportedLineBefore> before;
    before.reserve(lines.size());
    for (const auto& line : lines) {
        if (!line)
            continue;
        const auto t = line->transaction();
        // Imported is kept beside the copy because it belongs to the line, and storeLine may
        // switch it either way.
        before.append({line, t, t ? t->copyTransaction() : nullptr, line->imported()});
    }
    return before;
}

// A line that had a transaction gets the copy, not the object the import worked on. After a
// rollback the transaction must therefore be fetched from the line again, as a pointer taken
// earlier still shows the import's values.
void putImportedLinesBack(const QList<ImportedLineBefore>& lines)
{
    for (const ImportedLineBefore& before : lines) {
        before.line->setImported(before.imported);
        before.line->setTransaction(before.copy ? before.copy : before.transaction);
    }
}

// What an import changes of the statement account in memory.
struct ImportedAccountBefore
{
    // importArray fills these fields by position, so their order here must match the initializer
    // there; swapping two of the same type would still compile and put back the wrong values.
    double sum = 0;
    double clearedSum = 0;
    QDateTime ofxUpdateFromDate;
    QDateTime ofxLastUpdateDate;
    QString ofxAccountId;
    QString ofxBankId;
    QString ofxBrokerId;
};

// The memo words of the categories one import has asked about, and the payees its lines named,
// for this logic on this thread.
struct ImportLearningWords
{
    // Compared with the asking logic, so that another OfxFileLogic working on the same thread does
    // not get answers gathered for this one.
    const OfxFileLogic* owner = nullptr;
    // A key that is present means the category has been read, even when its set is empty; only a
    // missing key leads to a read.
    QHash<QString, QSet<QString>> byCategory;
    // Null for a name that found no payee.
    QHash<QString, std::shared_ptr<Payee>> payeesByName;
};

// Points into the ImportLearningScope that is alive on this thread and is null outside one. Being
// per thread, it needs no lock, but work moved to another thread does not see it.
thread_local ImportLearningWords* tl_importLearning = nullptr;

// Null means there is nothing to remember in, and callers then have to ask the register each time.
ImportLearningWords* importLearningOf(const OfxFileLogic* owner)
{
    return tl_importLearning != nullptr && tl_importLearning->owner == owner ? tl_importLearning
                                                                             : nullptr;
}

// The stored payee of the name, as the payee search finds it; within an import each name is
// searched once.
std::shared_ptr<Payee> importPayeeNamed(const OfxFileLogic* owner, PayeeLogic& payees,
                                        const QString& name)
{
    // The name is used as the key exactly as given, so two spellings are searched separately even
    // if the search would find the same payee for both.
    ImportLearningWords* kept = importLearningOf(owner);
    if (kept != nullptr) {
        if (const auto known = kept->payeesByName.constFind(name);
            known != kept->payeesByName.constEnd())
            return known.value();
    }
    // A search that finds nothing is remembered as well, which is why importPayeeAdded has to run
    // after a payee is stored: otherwise the next line with that name would still get null and add
    // the payee a second time.
    auto found = payees.searchPayee(name, false);
    if (kept != nullptr)
        kept->payeesByName.insert(name, found);
    return found;
}

// A payee stored by the import. A name that found one before still finds the same (the new
// one would have matched it too, so it was not new); one that found none may find it now.
void importPayeeAdded(const OfxFileLogic* owner)
{
    if (ImportLearningWords* kept = importLearningOf(owner))
        kept->payeesByName.removeIf([](const auto& entry) { return entry.value() == nullptr; });
}

// Lives on the stack of an import and makes its words the current ones for the thread. The
// destructor restores whatever was current before, so a scope opened inside another one starts
// with empty words and leaves the outer ones untouched.
class ImportLearningScope
{
public:
    // The exchange installs the new words and keeps the old pointer in one step. The owner is set
    // just after, and until then no logic matches the scope.
    explicit ImportLearningScope(const OfxFileLogic* owner)
        : m_previous(std::exchange(tl_importLearning, &m_words))
    {
        m_words.owner = owner;
    }
    ~ImportLearningScope() { tl_importLearning = m_previous; }
    // The thread's pointer holds the address of m_words inside this object, so a copy would leave
    // it pointing at the wrong one.
    ImportLearningScope(const ImportLearningScope&) = delete;
    ImportLearningScope& operator=(const ImportLearningScope&) = delete;

private:
    ImportLearningWords m_words;
    ImportLearningWords* m_previous;
};

} // namespace

// ---- Learning within an import ---------------------------------------------------------------

QSet<QString> OfxFileLogic::memoWordsOfCategory(const QString& categoryKey)
{
    // Within an import the words of a category are gathered once and then kept up to date by
    // noteStoredMemo; outside one, each call reads the category's memos anew.
    ImportLearningWords* kept = tl_importLearning != nullptr && tl_importLearning->owner == this
                                    ? tl_importLearning
                                    : nullptr;
    if (kept != nullptr) {
        if (const auto known = kept->byCategory.constFind(categoryKey);
            known != kept->byCategory.constEnd())
            return known.value();
    }
    QSet<QString> words;
    for (const QString& memo : getOfxMEMOArrayByCategory(categoryKey)) {
        for (const QString& word : OfxFileParser::MEMOParse(memo))
            words.insert(word);
    }
    // An empty set is kept too, so a category without memos is not read again for every line.
    if (kept != nullptr)
        kept->byCategory.insert(categoryKey, words);
    return words;
}

// Adds the words of a row just stored to what is already known, which spares a new read. With {a,
// b} known and a memo that parses to {b, c}, the set becomes {a, b, c}. Words are only added here,
// so a change that may take a memo away needs forgetMemoWords instead.
void OfxFileLogic::noteStoredMemo(const QString& categoryKey, const QString& memo)
{
    if (tl_importLearning == nullptr || tl_importLearning->owner != this || memo.isEmpty())
        return;
    // Only a category already read is kept; the others are read with this row in them.
    const auto known = tl_importLearning->byCategory.find(categoryKey);
    if (known == tl_importLearning->byCategory.end())
        return;
    for (const QString& word : OfxFileParser::MEMOParse(memo))
        known->insert(word);
}

// Fills the words for all categories the lines will need before the first line is stored. It works
// only inside an ImportLearningScope of this logic; without one it returns at once, and
// memoWordsOfCategory still answers by reading on its own.
void OfxFileLogic::prefetchMemoWords(const QList<LinePtr>& lines)
{
    ImportLearningWords* kept = tl_importLearning != nullptr && tl_importLearning->owner == this
                                    ? tl_importLearning
                                    : nullptr;
    BaseProvider* store = provider();
    if (kept == nullptr || store == nullptr)
        return;
    // Only lines that may be stored and have a memo to learn from ask for a category: unselected
    // and repeated lines are left out, and so is a category already known.
    QStringList wanted;
    for (const auto& line : lines) {
        const auto t = line ? line->transaction() : nullptr;
        const auto category = t ? t->category() : nullptr;
        if (!category || !line->selected() || line->repeated() || !line->ofx() ||
            line->ofx()->MEMO().isEmpty() || kept->byCategory.contains(category->primaryKey()))
            continue;
        // The empty set does two jobs: it keeps a second line of the same category from listing it
        // again, and it stands as the answer when the pass finds no row for that category.
        kept->byCategory.insert(category->primaryKey(), {});
        wanted.append(category->primaryKey());
    }
    // A category without an index on it costs a pass over the register each: one pass serves
    // them all. Any statement key sorts after the empty text, so that pass reads only the
    // imported rows, through the key's index.
    constexpr qsizetype kCategoriesPerPass = 500;
    // SQLite limits the bound parameters of one statement, so the keys go in parts: 1200
    // categories are read in three passes of 500, 500 and 200.
    for (qsizetype from = 0; from < wanted.size(); from += kCategoriesPerPass) {
        const QStringList part = wanted.mid(from, kCategoriesPerPass);
        QByteArray sql("SELECT `transactions`.`categoryPrimaryKey`, `ofx`.`MEMO` FROM "
                       "`transactions` JOIN `ofx` ON `ofx`.`primaryKey` = `transactions`.`ofxId` "
                       "WHERE `transactions`.`ofxId` > '' AND `ofx`.`MEMO` <> '' "
                       "AND `transactions`.`categoryPrimaryKey` IN (");
        // Builds one placeholder per key, "?, ?, ?" for three, so the keys are bound as values and
        // never become part of the SQL text. The part is not empty inside this loop, so the list
        // has at least one.
        for (qsizetype i = 0; i < part.size(); ++i)
            sql += i == 0 ? "?" : ", ?";
        sql += ")";
        const bool read = forEachRow(sql, part, [&](Statement& row) {
            const QString key = sqliteColumnString(row.get(), 0, store->database());
            const QString memo = sqliteColumnString(row.get(), 1, store->database());
            // The rows come in no particular order of category, so each one looks up its own set
            // and adds to it.
            QSet<QString>& words = kept->byCategory[key];
            for (const QString& word : OfxFileParser::MEMOParse(memo))
                words.insert(word);
        });
        // A pass that broke off may have left some words and missed others. The keys are removed
        // rather than left, because a present key would be taken as completely read. The remaining
        // parts are still tried.
        if (!read) {
            // Each category is then read on its own when it is first asked for.
            for (const QString& key : part)
                kept->byCategory.remove(key);
        }
    }
}

// Clears the memo words only; the payees found by name stay, since a changed or deleted
// transaction does not alter them. The next question about a category reads it from the register
// again.
void OfxFileLogic::forgetMemoWords()
{
    if (tl_importLearning != nullptr && tl_importLearning->owner == this)
        tl_importLearning->byCategory.clear();
}

// ---- Transfers --------------------------------------------------------------------------------

void OfxFileLogic::fillCashForTransfers(OfxFileParser& parser, const BalancePtr& currentCash,
                                        bool isFirst)
{
    // Goes over the lines twice: first each line gets the statement's account, then the transfers
    // among them get their other account, which needs the statement's account to be known.
    guardedCall("fillCashForTransfers:currentCash:isFirst:", [&] {
        const auto lines = parser.transactions();
        for (const auto& line : lines) {
            const auto t = line ? line->transaction() : nullptr;
            if (!t)
                continue;
            // An incoming transfer is counted in the sending account's currency.
            if (currentCash && !(importTypeOf(*t) == TransactionType::Transfer && line->income()))
                t->setCurrency(currentCash->currency());
            // This also runs when currentCash is null, so clearing the statement's account clears
            // it on the lines before the method returns.
            line->setOfxCashFlow(currentCash);
        }
        if (!currentCash)
            return;
        // Shared by all lines of this call, one per direction, so the account of the last transfer
        // is not looked up again once it has been found.
        BalancePtr incoming;
        BalancePtr outgoing;
        for (const auto& line : lines) {
            const auto t = line ? line->transaction() : nullptr;
            if (!t || importTypeOf(*t) != TransactionType::Transfer)
                continue;
            const BalancePtr counter = line->cashFlow();
            // Put simply, an account is chosen when there is none yet, or when the line is neither
            // marked editCash nor imported. An account that was edited in or came with an import
            // is kept; for an imported line only the second sum is worked out again, and not on
            // the first call.
            if ((!line->editCash() || !counter) && (!line->imported() || !counter))
                fillCashFlowForTransfer(*line, currentCash, incoming, outgoing, parser);
            else if (!isFirst && line->imported())
                line->recalculateSecondSumWith(currentCash, counter);
        }
    });
}

// Tries the likeliest account first: one matching the words of the memo, then that of the last
// transfer in the same direction, then any account other than the current one. The line changes
// only if one of them is found.
void OfxFileLogic::fillCashFlowForTransfer(OfxTransaction& line, const BalancePtr& currentCash,
                                           BalancePtr& cashFlow, BalancePtr& secondCashFlow,
                                           OfxFileParser& /*parser*/)
{
    guardedCall("fillCashFlowForTransfer:currentCash:cashFlow:secondCashFlow:parser:", [&] {
        BaseProvider* store = provider();
        auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
        if (balances == nullptr || !line.transaction())
            return;
        const QString memo = line.ofx() ? line.ofx()->MEMO() : QString();
        const QStringList words = OfxFileParser::MEMOParse(clearMEMO(memo));
        // A match by memo holds for this line alone and is not remembered, so it does not steer
        // the following lines that have no match.
        BalancePtr found = balances->searchBalanceLikeMEMO(words, currentCash);
        if (!found) {
            // A reference on purpose: the account found is written into the caller's variable and
            // serves the next line of the same direction. If nothing is found it stays null, and
            // the next line asks again.
            BalancePtr& remembered = line.income() ? cashFlow : secondCashFlow;
            if (!remembered)
                remembered = balances->getLastTransferObjectWithObject(currentCash, line.income());
            found = remembered;
        }
        if (!found)
            found = balances->getAnyObjectExeptObjct(currentCash);
        // With no other account to offer, the line keeps what it had and the later check can ask
        // the user for one.
        if (!found)
            return;
        line.setCashFlow(found);
        // The second sum depends on both accounts, so it has to follow each change of the
        // counter-account.
        line.recalculateSecondSumWith(currentCash, found);
    });
}

// ---- The row editor ---------------------------------------------------------------------------

void OfxFileLogic::insertDataToTransaction(
    const LinePtr& line, double sum, double secondSum, const BalancePtr& secondCashFlowCellValue,
    const BalancePtr& assetsCellValue, const BalancePtr& liabilitiesCellValue,
    const QString& description, const std::shared_ptr<Payee>& payee,
    const std::shared_ptr<ClassType>& classType, const QString& checkNumber,
    const LinePtr& confirmationTransaction, OfxFileParser& parser)
{
    const auto t = line ? line->transaction() : nullptr;
    if (!t)
        return;
    // Everything that depends on the type is cleared first and then only the fields of the current
    // type are filled. Without this, a line switched from a loan repayment to an asset purchase
    // would keep its principal and its liability.
    t->setInterest(0);
    t->setPrincipal(0);
    t->setExtraPayment(0);
    t->setCount(0);
    t->setSecondSum(0);
    t->setAssets(nullptr);
    t->setLiabilities(nullptr);
    // The statement's own amount is the starting value for each type; only a transfer replaces it
    // below with the sum from the editor.
    t->setSum(line->sum());
    switch (importTypeOf(*t)) {
    case TransactionType::Transfer:
        t->setSecondSum(secondSum);
        t->setSum(sum);
        // For incoming money the other account is the sending side, held in cashFlow; for outgoing
        // money it is the receiving side, held in secondCashFlow. The change check reads the same
        // sides.
        if (line->income())
            t->setCashFlow(secondCashFlowCellValue);
        else
            t->setSecondCashFlow(secondCashFlowCellValue);
        t->setCategory(nullptr);
        break;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        t->setAssets(assetsCellValue);
        break;
    case TransactionType::Borrowing:
        t->setLiabilities(liabilitiesCellValue);
        break;
    case TransactionType::Repayment:
        t->setLiabilities(liabilitiesCellValue);
        // The whole amount goes to the principal, as a statement line does not split it: a
        // repayment of 250 gives principal 250, with interest and extra payment left at the 0 set
        // above.
        t->setPrincipal(line->sum());
        break;
    default:
        break;
    }
    t->setDescription(description);
    t->setPayee(payee);
    t->setClassType(classType);
    t->setCheckNumber(checkNumber);
    parser.selectConfirmationTransaction(confirmationTransaction, line);
}

// The counterpart of insertDataToTransaction: it compares the editor's values with the transaction
// without writing, and looks only at the accounts and sums that matter for the type. A field that
// becomes editable has to be handled in both.
bool OfxFileLogic::checkIsChangedDataToTransaction(
    const OfxTransaction& line, double sum, double secondSum,
    const BalancePtr& secondCashFlowCellValue, const BalancePtr& assetsCellValue,
    const BalancePtr& liabilitiesCellValue, const QString& description,
    const std::shared_ptr<Payee>& payee, const std::shared_ptr<ClassType>& classType,
    const QString& checkNumber, const LinePtr& confirmationTransaction)
{
    const auto t = line.transaction();
    if (!t)
        return false;
    switch (importTypeOf(*t)) {
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        if (!sameImportAccount(t->assets(), assetsCellValue))
            return true;
        break;
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        // A loan line carries no asset account, so only its liability is compared.
        if (!sameImportAccount(t->liabilities(), liabilitiesCellValue))
            return true;
        break;
    case TransactionType::Transfer:
        // Only the sum on the counter-account's side is compared: the first sum for an incoming
        // transfer, the second for an outgoing one. Since both are rounded first, leftovers of a
        // currency conversion do not count as an edit.
        if (line.income()) {
            if (importCents(t->sum()) != importCents(sum) ||
                !sameImportAccount(t->cashFlow(), secondCashFlowCellValue))
                return true;
        } else {
            if (importCents(t->secondSum()) != importCents(secondSum) ||
                !sameImportAccount(t->secondCashFlow(), secondCashFlowCellValue))
                return true;
        }
        break;
    default:
        break;
    }
    if (t->description() != description)
        return true;
    if (!sameImportReference(t->payee(), payee) || !sameImportReference(t->classType(), classType))
        return true;
    if (t->checkNumber() != checkNumber)
        return true;
    // Compares the pointers, so the same line object must be chosen; another object with equal
    // contents counts as a change.
    return line.confirmationObject() != confirmationTransaction;
}

// ---- Checks before an import ------------------------------------------------------------------

bool OfxFileLogic::checkOfxTransactionBeforeImport(const OfxTransaction& line)
{
    const auto t = line.transaction();
    // A line that will not be imported has nothing to be missing, so it must not hold up the
    // others.
    if (!line.selected() || !t)
        return true;
    // Only the first gap is reported, to show one alert at a time. The type's own account comes
    // first: a transfer that lacks both accounts is reported for its second one.
    const char* missing = nullptr;
    switch (importTypeOf(*t)) {
    case TransactionType::Transfer:
        if (!t->secondCashFlow())
            missing = "OfxNoSecondCashFlowTitle";
        break;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        if (!t->assets())
            missing = "OfxNoAssetsError";
        break;
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        if (!t->liabilities())
            missing = "OfxNoLiabilitiesError";
        break;
    default:
        break;
    }
    if (missing == nullptr && !t->cashFlow())
        missing = "OfxNoCashFlowTitleCell";
    if (missing == nullptr)
        return true;
    showImportCheckAlert(missing);
    return false;
}

// Carries a category chosen for one line over to similar lines of the statement. Lines that
// already have a category keep it, so earlier choices are not overwritten, and nothing is written
// to the register here.
void OfxFileLogic::changeTransactionCategory(const OfxTransaction& line, OfxFileParser& parser)
{
    const auto source = line.transaction();
    if (!source || !line.ofx())
        return;
    const auto category = source->category();
    const QString payee = line.ofx()->PAYEE();
    for (const auto& other : parser.transactions()) {
        const auto t = other ? other->transaction() : nullptr;
        if (!t || other.get() == &line || other->imported() || !other->ofx() || t->category())
            continue;
        // Two lines without a payee name count as the same payee.
        if (other->ofx()->PAYEE() != payee || other->income() != line.income())
            continue;
        t->setCategory(category);
    }
}

// ---- Importing one line ------------------------------------------------------------------------

bool OfxFileLogic::importOfxTransaction(const LinePtr& line, bool replace)
{
    // Imports a single line in a transaction of its own. It opens no ImportLearningScope, so words
    // and payees are looked up directly, and it touches neither the import log nor the bank's
    // balance as importArray does.
    BaseProvider* store = provider();
    if (store == nullptr || !line)
        return false;
    ProviderTransaction transaction(*store);
    if (!transaction) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    // Registered before storeLine runs, because the capture takes its snapshot at this point; any
    // later, the snapshot would already hold the import's changes.
    store->onRollback([before = importedLinesBefore({line})] { putImportedLinesBack(before); });
    if (!guarded("importOfxTransaction:replace:", false,
                 [&] { return storeLine(line, replace); }) ||
        !transaction.commit()) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    return true;
}

// Stores one line inside the transaction its caller opened, and the line must not be null. True
// means stored or rightly passed over; false means a failure for which the caller gives up the
// whole import.
bool OfxFileLogic::storeLine(const LinePtr& line, bool replace)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    const auto t = line->transaction();
    // Passed over without a word: the screen's check told the user before anything was written.
    if (!t)
        return true;
    const bool transfer = importTypeOf(*t) == TransactionType::Transfer;
    if (line->repeated() || !line->selected() || (line->imported() && !replace) || !t->cashFlow() ||
        (transfer && !t->secondCashFlow()))
        return true;

    TransactionLogic* transactions = transactionLogic();
    auto* payees = store->logicFor<PayeeLogic, Payee>();
    auto* statements = store->logicFor<OfxLogic, Ofx>();
    if (transactions == nullptr || payees == nullptr || statements == nullptr)
        return false;

    // The sums are rounded before anything is written, so the balances are moved by the same
    // amounts the row will hold.
    t->setSum(importCents(t->sum()));
    t->setSecondSum(importCents(t->secondSum()));
    t->setInterest(importCents(t->interest()));
    t->setPrincipal(importCents(t->principal()));
    t->setExtraPayment(importCents(t->extraPayment()));

    // The line's payee is swapped for the stored one of the same name where there is one, so ten
    // lines from one shop share one payee instead of adding ten.
    if (const auto payee = t->payee()) {
        if (const auto known = importPayeeNamed(this, *payees, payee->name()))
            t->setPayee(known);
        else if (!payees->addObject(payee, true, SyncPtr(), false, true))
            return false;
        else
            importPayeeAdded(this);
    }
    TransactionLogic::clearDataBeforeSavingTransaction(t);

    // The statement's key, not the transaction's own, tells whether this line has been stored
    // before.
    const QString rowKey = line->ofx() ? line->ofx()->primaryKey() : t->ofxId();
    const TransactionLogic::TransactionPtr stored = transactions->getTransactionByOfxId(rowKey);
    // The line was imported once but its transaction can no longer be found, so it is treated as
    // new instead of editing a row that is not there.
    if (line->imported() && !stored)
        line->setImported(false);
    // A line moved to another account and back has a key of its own by now; the stored
    // transaction of its statement key is the one it stands for.
    if (stored) {
        line->setImported(true);
        t->setPrimaryKey(stored->primaryKey());
    }
    // Asked again because the lookup above may just have marked the line as imported. This is what
    // makes a second import of the same statement without replace write nothing for lines already
    // stored.
    if (line->imported() && !replace)
        return true;

    const std::shared_ptr<Ofx> record = line->ofx();
    // Shared by both branches below, and called after the transaction itself has been written. A
    // line without a statement record counts as done.
    const auto storeRecord = [&]() -> bool {
        if (!record)
            return true;
        // An empty answer means the question itself failed, which is not the same as "no such
        // record"; adding a record on that basis could collide with an existing one.
        const std::optional<bool> exists =
            askExists("SELECT COUNT(*) FROM `ofx` WHERE `primaryKey` = ?", record->primaryKey());
        if (!exists)
            return false;
        return *exists ? statements->editObject(record, true, SyncPtr(), false, true)
                       : statements->addObject(record, true, SyncPtr(), false, true);
    };

    if (line->imported()) {
        // The stored state's effect on the balances goes, the line's comes in its place.
        const TransactionLogic::TransactionPtr previous =
            transactions->getObjectFromBase(t->primaryKey());
        // Only a state that counts in the balances may be taken out of them; a deleted or
        // unregistered one has nothing to take back. If the stored expense was 50 and the line now
        // says 60, the balance goes up by 50 and then down by 60, a change of 10.
        if (previous && !previous->isDeleted() && previous->isRegistered() &&
            !transactions->unregisterTransaction(previous, false, false))
            return false;
        // Replacing a transaction the user deleted brings it back.
        t->setIsDeleted(false);
        if (!transactions->editWithRegisteredObject(t, false, false) || !storeRecord())
            return false;
        // The stored memo may have left another category: read the words afresh.
        forgetMemoWords();
        addKeyWord(*line);
    } else {
        if (const auto confirmation = line->confirmationObject()) {
            // The transaction entered by hand gives way to the bank's.
            if (const auto own = confirmation->transaction()) {
                if (!transactions->deleteWithUnregisteredObject(own, false))
                    return false;
                // The deleted transaction may have been the source of some of the category's
                // words, and words cannot be taken out singly.
                forgetMemoWords();
            }
        }
        addKeyWord(*line);
        // A bank's transaction happened once; it repeats nothing.
        t->setPeriodicity(nullptr);
        t->setTransactionClassType(Transaction::Imported);
        if (!transactions->addWithRegisteredObject(t, false) || !storeRecord())
            return false;
        // Done only after both the row and its record are stored, so the known words match the
        // register. Later lines of the same import can then learn from this one.
        if (const auto category = t->category(); category && record)
            noteStoredMemo(category->primaryKey(), record->MEMO());
    }
    // Set last, once all writes have succeeded; if a later line fails, the rollback puts the old
    // value back.
    line->setImported(true);
    return true;
}

// ---- Importing a statement ---------------------------------------------------------------------

bool OfxFileLogic::importArray(const QList<LinePtr>& lines, bool replace, const QDateTime& date,
                               const BalancePtr& forCashFlow, const QString& ofxAccountId,
                               const QDateTime& ofxBalanceDate, double ofxBalance)
{
    // For callers that know only the bank's account id; the other fields of the statement account
    // keep their defaults.
    StatementAccount statementAccount;
    statementAccount.accountId = ofxAccountId;
    return importArray(lines, replace, date, forCashFlow, statementAccount, ofxBalanceDate,
                       ofxBalance);
}

bool OfxFileLogic::importArray(const QList<LinePtr>& lines, bool replace, const QDateTime& date,
                               const BalancePtr& forCashFlow,
                               const StatementAccount& statementAccount,
                               const QDateTime& ofxBalanceDate, double ofxBalance)
{
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (store == nullptr || transactions == nullptr || !forCashFlow)
        return false;
    // Has to be asked before the lines are stored, since afterwards the account would have rows
    // even on its first import. settleAccount uses the answer to decide whether the opening
    // balance may be moved.
    const bool hadRows = transactions->hasTransactionsForBalance(forCashFlow);

    ProviderTransaction transaction(*store);
    if (!transaction) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    // Put back last, after every change made inside has been put back.
    ImportedAccountBefore account{forCashFlow->sum(),
                                  forCashFlow->clearedSum(),
                                  forCashFlow->ofxUpdateFromDate(),
                                  forCashFlow->ofxLastUpdateDate(),
                                  forCashFlow->ofxAccountId(),
                                  forCashFlow->ofxBankId(),
                                  forCashFlow->ofxBrokerId()};
    // The snapshots are captured by value now, before the first line is touched. The database can
    // undo only its own rows; the lines and the account in memory need this to match it again.
    store->onRollback([forCashFlow, account, linesBefore = importedLinesBefore(lines)] {
        putImportedLinesBack(linesBefore);
        {
            // The two sums are changed together under their mutex, as in settleAccount, so a
            // reader that takes it does not see one old and one new value. The other fields are
            // set outside it.
            const std::lock_guard lock(forCashFlow->sumMutex());
            forCashFlow->setSum(account.sum);
            forCashFlow->setClearedSum(account.clearedSum);
        }
        forCashFlow->setOfxUpdateFromDate(account.ofxUpdateFromDate);
        forCashFlow->setOfxLastUpdateDate(account.ofxLastUpdateDate);
        forCashFlow->setOfxAccountId(account.ofxAccountId);
        forCashFlow->setOfxBankId(account.ofxBankId);
        forCashFlow->setOfxBrokerId(account.ofxBrokerId);
    });

    // Must be opened before prefetchMemoWords, which does nothing without it, and lasts for all
    // lines so that each can use what the earlier ones taught.
    const ImportLearningScope learning(this);
    const bool stored = guarded(
        "importArray:withReplace:withDate:forCashFlow:ofxAccountId:ofxBalanceDate:ofxBalance:",
        false, [&] {
            prefetchMemoWords(lines);
            for (const auto& line : lines) {
                if (line && !storeLine(line, replace))
                    return false;
            }
            // The account is settled last because it sums the rows just stored and asks the import
            // log about duplicates, so both must already be written.
            return writeImportLog(lines, date, forCashFlow) &&
                   settleAccount(forCashFlow, hadRows, date, statementAccount, ofxBalanceDate,
                                 ofxBalance);
        });
    if (!stored || !transaction.commit()) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    return true;
}

// Keeps one log entry per transaction key. A transaction that is already logged gets its account
// and import date updated instead of a second entry.
bool OfxFileLogic::writeImportLog(const QList<LinePtr>& lines, const QDateTime& date,
                                  const BalancePtr& account)
{
    BaseProvider* store = provider();
    auto* log = store != nullptr
                    ? store->logicFor<ImportTransactionLogLogic, ImportTransactionLog>()
                    : nullptr;
    if (log == nullptr)
        return false;
    QStringList keys;
    keys.reserve(lines.size());
    for (const auto& line : lines) {
        if (const auto t = line ? line->transaction() : nullptr)
            keys.append(t->primaryKey());
    }
    // One read for the whole statement: nothing but this import writes the log meanwhile.
    std::optional<QHash<QString, ImportTransactionLogLogic::LogPtr>> entries =
        log->getObjectsByTransactionPrimaryKeys(keys);
    // An empty optional means the log could not be read. Going on would treat each key as new and
    // add entries that may already exist.
    if (!entries)
        return false;
    for (const QString& key : std::as_const(keys)) {
        ImportTransactionLogLogic::LogPtr entry = entries->value(key);
        const bool known = entry != nullptr;
        if (!known) {
            entry = std::make_shared<ImportTransactionLog>();
            // Remembered so that a key occurring twice in the statement is added once and then
            // edited: for keys a, b, a with an empty log, the steps are add a, add b, edit a.
            entries->insert(key, entry);
        }
        entry->setTransactionPrimaryKey(key);
        entry->setBalancePrimaryKey(account->primaryKey());
        entry->setImportedDate(date);
        // The log's screens hear of the import once, after it is stored.
        if (!(known ? log->editObject(entry, true, SyncPtr(), false, true)
                    : log->addObject(entry, true, SyncPtr(), false, true)))
            return false;
    }
    // Waits for the commit, so that a rolled back import does not announce entries that were never
    // kept.
    store->afterCommit([log] { log->perform(); });
    return true;
}

// Brings the account in line with the stored rows and the bank's figure: first the opening
// balance, then the download window and bank ids, then the balance record and the sums. It runs
// inside the import's transaction, and a false result gives up the whole import.
bool OfxFileLogic::settleAccount(const BalancePtr& account, bool hadRows, const QDateTime& date,
                                 const StatementAccount& statementAccount,
                                 const QDateTime& ofxBalanceDate, double ofxBalance)
{
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    auto* balances = store->logicFor<BalanceLogic, Balance>();
    auto* bankBalances = store->logicFor<OfxBalanceLogic, OfxBalance>();
    // Needed only for the question about duplicates. If it is missing, that counts as no
    // duplicates and not as a failure, which is why the check below leaves it out.
    auto* log = dynamic_cast<ImportTransactionLogLookup*>(store->getLogicForType(
        ImportTransactionLog::staticClassName(), ImportTransactionLog::staticGetClassLogic()));
    if (transactions == nullptr || balances == nullptr || bankBalances == nullptr)
        return false;

    // Taken after the lines are stored but before the opening balance moves, so the difference to
    // the bank's figure is exactly what the opening balance has to make up.
    const double sumNow = balances->getSumForObject(account, false);
    // For a credit card with a limit of 1000 and 700 still available, this ends up as 300; for
    // other accounts the bank's figure is used as it came.
    double reported = ofxBalance;
    // A card's bank reports what is still available of its limit.
    if (account->balanceType() == Balance::kCreditCard && !isImportZero(account->limit()))
        reported = account->limit() - reported;

    // A first import into an account ends at the bank's balance.
    bool openingMoved = false;
    // If the imported rows add up to -200 and the bank reports 800, the opening balance is updated
    // with 1000, which brings the account to 800. An account that had rows before is left alone,
    // since its difference may have other causes, and a reported zero moves nothing.
    if (!hadRows && !isImportZero(reported) && !isImportZero(reported - sumNow)) {
        if (!transactions->openingTransaction(account))
            logMessage(QStringLiteral("No opening balance on account %1 to meet the bank's")
                           .arg(account->primaryKey()));
        else if (!transactions->updateOpenningTransactionForBalance(account, reported - sumNow))
            return false;
        else
            openingMoved = true;
    }

    // The bank's window starts with the earliest imported transaction, never after this import.
    const QDateTime firstImported = transactions->getLastDateDCTransactionForCashFlow(account);
    // The start only moves back here: a window from day 10 with a first transaction on day 4
    // starts on day 4, while one from day 2 stays. Whole seconds are compared, so a fraction of a
    // second does not rewrite it.
    if (firstImported.isValid() &&
        (!account->ofxUpdateFromDate().isValid() ||
         account->ofxUpdateFromDate().toSecsSinceEpoch() < firstImported.toSecsSinceEpoch()))
        account->setOfxUpdateFromDate(firstImported);
    // Comes after the step above because it also limits a start that was just set, for instance by
    // a transaction dated later than the import.
    if (account->ofxUpdateFromDate().isValid() && date.isValid() &&
        account->ofxUpdateFromDate() > date)
        account->setOfxUpdateFromDate(date);

    // Later statements of the bank account land in this account, unless another has it.
    if (!account->useDirectConnect() && account->ofxServiceType() == 0)
        statementAccount.rememberIn(*account, *balances);
    account->setOfxLastUpdateDate(date);

    // The balance record is the screens' own and its logic writes it on the main thread only: an
    // import stored elsewhere (a bank download) has it written there once it is committed.
    const bool recordHere = isMainThread();
    // Compares the sum from before the opening balance was moved. With -200 in rows and 800
    // reported this is false, although the account ends at 800 afterwards.
    const bool matched = isImportZero(sumNow - reported);
    if (recordHere) {
        OfxBalanceLogic::OfxBalancePtr record =
            bankBalances->getObjectByBalancePrimaryKey(account->primaryKey());
        // Remembered before a new record is made, since the pointer is set in both cases
        // afterwards and can no longer tell an edit from an addition.
        const bool known = record != nullptr;
        if (!known)
            record = std::make_shared<OfxBalance>();
        record->setBalancePrimaryKey(account->primaryKey());
        record->setOfxBalanceDate(ofxBalanceDate);
        record->setOfxBalance(reported);
        record->setIgnoreDuplicate(false);
        if (!(known ? bankBalances->editObject(record) : bankBalances->addObject(record)))
            return false;
        if (record->ofxBalanceDate().isValid() && matched &&
            !bankBalances->ignoreAdjustmentForBalance(account))
            return false;
    }

    // Only the opening balance moves the sum after the lines: the bank's record is not a row.
    const double sum = openingMoved ? balances->getSumForObject(account, false) : sumNow;
    // Without reconciling there is no separate cleared figure, so it equals the full sum and a
    // second pass over the rows is saved.
    const bool reconciles = account->useReconcile();
    const double cleared = reconciles ? balances->getSumForObject(account, true) : sum;
    {
        // Both sums are worked out beforehand and the lock ends before the account is written, so
        // the mutex is not held during database work.
        const std::lock_guard lock(account->sumMutex());
        account->setSum(sum);
        account->setClearedSum(cleared);
    }
    // Written once, after the window, the bank's ids, the update date and both sums are set, so
    // one edit stores them all.
    if (!balances->editObject(account, true, SyncPtr(), false, true, false))
        return false;

    if (!recordHere) {
        // Everything is captured by value because this function has returned by the time it runs.
        // After a rollback it must not run, or the bank's balance would be recorded for an import
        // that was not kept.
        store->afterCommit([this, log, account, ofxBalanceDate, reported, matched] {
            // The duplicates are asked here, off the main thread, where the rows are stored.
            const bool settleZero =
                isImportZero(reported) &&
                !(log != nullptr &&
                  log->hasLastImportedTransactionsDuplicatesForCashFlow(account->primaryKey()));
            onMain(m_mainContext.get(),
                   [this, account, ofxBalanceDate, reported, matched, settleZero] {
                       writeReportedBalance(account, ofxBalanceDate, reported, matched, settleZero);
                   });
        });
        // The rule for a reported zero below is already covered on this path by settleZero, so it
        // must not run here as well. A change to one condition belongs in the other too.
        return true;
    }
    // A reported balance of zero gets its adjustment ignored even when the sums differ, unless the
    // last import brought duplicates, which could themselves explain the difference.
    if (isImportZero(reported) &&
        !(log != nullptr &&
          log->hasLastImportedTransactionsDuplicatesForCashFlow(account->primaryKey())) &&
        !bankBalances->ignoreAdjustmentForBalance(account))
        return false;
    return true;
}

// The main thread's half of settleAccount for an import stored elsewhere. The import is already
// committed by then, so a failure here can no longer undo it and only ends this step.
void OfxFileLogic::writeReportedBalance(const BalancePtr& account, const QDateTime& ofxBalanceDate,
                                        double reported, bool matched, bool settleZero)
{
    guardedCall("writeReportedBalance", [&] {
        BaseProvider* store = provider();
        auto* bankBalances =
            store != nullptr ? store->logicFor<OfxBalanceLogic, OfxBalance>() : nullptr;
        if (bankBalances == nullptr || !account)
            return;
        OfxBalanceLogic::OfxBalancePtr record =
            bankBalances->getObjectByBalancePrimaryKey(account->primaryKey());
        const bool known = record != nullptr;
        if (!known)
            record = std::make_shared<OfxBalance>();
        // An existing record may be shared with screens, so its values are noted before they are
        // overwritten. For a new record these are just its defaults.
        const QString keyBefore = record->balancePrimaryKey();
        const QDateTime dateBefore = record->ofxBalanceDate();
        const double balanceBefore = record->ofxBalance();
        const bool ignoreBefore = record->ignoreDuplicate();
        record->setBalancePrimaryKey(account->primaryKey());
        record->setOfxBalanceDate(ofxBalanceDate);
        record->setOfxBalance(reported);
        record->setIgnoreDuplicate(false);
        if (!(known ? bankBalances->editObject(record) : bankBalances->addObject(record))) {
            // The record screens share stays as stored; the logic told the user.
            record->setBalancePrimaryKey(keyBefore);
            record->setOfxBalanceDate(dateBefore);
            record->setOfxBalance(balanceBefore);
            record->setIgnoreDuplicate(ignoreBefore);
            return;
        }
        // The results are dropped because there is no transaction left to give up; the balance
        // record stays as stored either way.
        if (record->ofxBalanceDate().isValid() && matched)
            (void)bankBalances->ignoreAdjustmentForBalance(account);
        if (settleZero)
            (void)bankBalances->ignoreAdjustmentForBalance(account);
        // Comes last, so the status is worked out from the new record and the ignored adjustments.
        account->refreshStatus();
    });
}

// Does for downloaded lines what the second half of fillCashForTransfers does for a screen.
// Currency and statement account are left as they are, and a line that already has an account
// keeps it.
void OfxFileLogic::fillCashForDownloadedTransfers(const QList<LinePtr>& lines,
                                                  const BalancePtr& account)
{
    guardedCall("fillCashForDownloadedTransfers:account:", [&] {
        if (!account)
            return;
        // fillCashFlowForTransfer asks for a parser but does not use it, so an empty one is
        // enough.
        OfxFileParser noScreen;
        // As in fillCashForTransfers, one remembered account per direction serves all lines of the
        // download.
        BalancePtr incoming;
        BalancePtr outgoing;
        for (const auto& line : lines) {
            const auto t = line ? line->transaction() : nullptr;
            // A stored transaction is the register's; only new transfers need their other side.
            if (!t || line->imported() || importTypeOf(*t) != TransactionType::Transfer ||
                line->cashFlow())
                continue;
            fillCashFlowForTransfer(*line, account, incoming, outgoing, noScreen);
        }
    });
}

} // namespace dorvask
