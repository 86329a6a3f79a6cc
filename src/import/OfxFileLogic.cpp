/*
 * Guesses the category of statement lines and learns which memo words point to a category. A guess
 * tries the merchant code first, then the memo's key words, then the payee; a step that finds
 * several candidates hands them to the later steps to narrow, and what remains tied is settled by
 * past imports. Lookups go to the in-memory history when there is one and to the register's
 * queries otherwise. While a GuessAnswersScope is open on the thread, their results are also
 * remembered, so repeated codes, payees and words in a statement are looked up once. Learning
 * works the other way, from a line whose category is set to the stored key words.
 */
#include "import/OfxFileLogic.h"

#include "foundation/Log.h"
#include "import/ImportedCategoryHistory.h"
#include "import/OfxFileParser.h"
#include "logic/KeyWordLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Categories.h"
#include "model/KeyWord.h"
#include "model/Ofx.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>
#include <QSet>

#include <functional>
#include <utility>

namespace dorvask {

namespace {

// Accepts a missing category, so the pairwise comparisons can pass on both sides without checking
// them first.
QString categoryKeyOf(const std::shared_ptr<Categories>& category)
{
    return category ? category->primaryKey() : QStringLiteral("");
}

// A line without a transaction counts as not income.
bool lineIsIncome(const OfxTransaction& line)
{
    const auto t = line.transaction();
    return t && t->isIncome();
}

// The running choice over the list: each further entry is weighed against it. With
// sameStays, an entry of the running choice's own category keeps it without asking: weighed
// against itself by count and newest row with the code (or payee) it was found by, a category
// always wins, and the merchant-code list repeats a category once per row.
OfxFileLogic::CategoryPtr guessTieBreak(
    const OfxFileLogic::CategoryList& list, bool sameStays,
    const std::function<OfxFileLogic::CategoryPtr(const OfxFileLogic::CategoryPtr&,
                                                  const OfxFileLogic::CategoryPtr&)>& weigh)
{
    if (list.isEmpty())
        return nullptr;
    // The winner of each pair meets the next entry: for A, B, C, the winner of A and B is weighed
    // against C. If a weighing yields null, the null becomes the running choice and the next entry
    // is weighed against it, so weigh must accept null on its left side.
    OfxFileLogic::CategoryPtr choice = list.first();
    for (qsizetype i = 1; i < list.size(); ++i) {
        const auto& entry = list.at(i);
        if (sameStays && choice && entry && choice->primaryKey() == entry->primaryKey())
            continue;
        choice = weigh(choice, entry);
    }
    return choice;
}

// The owner is stored beside the answers because several logics may work on one thread, and one
// must not read what was remembered for another.
thread_local const OfxFileLogic* tl_guessOwner = nullptr;
thread_local OfxFileLogic::GuessAnswers* tl_guessAnswers = nullptr;

// The answers of one statement's guesses, for this logic on this thread.
class GuessAnswersScope
{
public:
    // The previous pair is kept and put back on destruction, so scopes can nest. They must end in
    // reverse order and on the thread that opened them, since the pointers are per thread.
    GuessAnswersScope(const OfxFileLogic* owner, OfxFileLogic::GuessAnswers* answers)
        : m_owner(std::exchange(tl_guessOwner, owner))
        , m_answers(std::exchange(tl_guessAnswers, answers))
    {}
    ~GuessAnswersScope()
    {
        tl_guessOwner = m_owner;
        tl_guessAnswers = m_answers;
    }
    GuessAnswersScope(const GuessAnswersScope&) = delete;
    GuessAnswersScope& operator=(const GuessAnswersScope&) = delete;

private:
    const OfxFileLogic* m_owner;
    OfxFileLogic::GuessAnswers* m_answers;
};

} // namespace

// Null when no scope is open for this logic on this thread; callers then look everything up
// afresh. The pointer is good only while the scope's answers live, so it is fetched where needed
// and not stored.
OfxFileLogic::GuessAnswers* OfxFileLogic::answers() const
{
    return tl_guessOwner == this ? tl_guessAnswers : nullptr;
}

OfxFileLogic::OfxFileLogic(BaseProvider& provider)
    : BaseLogic(provider)
    , m_mainContext(std::make_unique<QObject>())
{
    // The logic may be made on any queue; what it posts runs on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_mainContext->moveToThread(app->thread());
}

OfxFileLogic::~OfxFileLogic()
{
    // What an import posted and has not run yet goes with the logic.
    m_mainContext.reset();
}

void OfxFileLogic::registerLogic()
{
    // A repeated call leaves the factory registered first in place.
    if (LogicFactory::isRegistered(OfxFile::staticGetClassLogic()))
        return;
    LogicFactory::registerLogic(OfxFile::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<OfxFileLogic>(provider));
    });
}

void registerImportLogics()
{
    OfxFileLogic::registerLogic();
}

TransactionLogic* OfxFileLogic::transactionLogic() const
{
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
}

KeyWordLogic* OfxFileLogic::keyWordLogic() const
{
    // The cast gives null when the object registered for key words is of another type, which
    // callers treat the same as having no key words.
    BaseProvider* store = provider();
    return store != nullptr ? dynamic_cast<KeyWordLogic*>(store->getLogicForType(
                                  KeyWord::staticClassName(), KeyWord::staticGetClassLogic()))
                            : nullptr;
}

// Counts the category's imported rows, from remembered answers first, then from the history, then
// by query. A missing category counts as 0, so in a comparison it loses to a category that has at
// least one row.
qint64 OfxFileLogic::importedCount(const CategoryPtr& category)
{
    TransactionLogic* logic = transactionLogic();
    if (logic == nullptr || !category)
        return 0;
    if (GuessAnswers* answers = this->answers()) {
        if (const auto known = answers->counts.constFind(category->primaryKey());
            known != answers->counts.constEnd())
            return known.value();
    }
    const ImportedCategoryHistory* read = history();
    const qint64 count = read != nullptr
                             ? read->count(category->primaryKey())
                             : logic->ofxTransactionsArrayCountByCategory(category->primaryKey());
    if (GuessAnswers* answers = this->answers())
        answers->counts.insert(category->primaryKey(), count);
    return count;
}

OfxFileLogic::CategoryList OfxFileLogic::sicCandidates(const OfxTransaction& line)
{
    TransactionLogic* logic = transactionLogic();
    if (logic == nullptr || !line.ofx())
        return {};
    // The side is part of the key because one code can lead to different categories for income and
    // expense: code 5411 is remembered as "1:5411" for income and "0:5411" otherwise.
    const QString key =
        (lineIsIncome(line) ? QStringLiteral("1:") : QStringLiteral("0:")) + line.ofx()->SIC();
    if (GuessAnswers* answers = this->answers()) {
        if (const auto known = answers->bySic.constFind(key); known != answers->bySic.constEnd())
            return known.value();
    }
    CategoryList found;
    if (const ImportedCategoryHistory* read = history()) {
        if (line.transaction() && !line.ofx()->SIC().isEmpty())
            found = categoriesOnSide(read->keysBySIC(line.ofx()->SIC()), lineIsIncome(line));
    } else {
        found = logic->getCategoryArrayByOfxTransactionSIC(line);
    }
    // An empty list is remembered as well, so a code that leads nowhere is not searched again for
    // the next line.
    if (GuessAnswers* answers = this->answers())
        answers->bySic.insert(key, found);
    return found;
}

OfxFileLogic::CategoryList OfxFileLogic::payeeCandidates(const OfxTransaction& line,
                                                         const CategoryList& categoryArray)
{
    TransactionLogic* logic = transactionLogic();
    if (logic == nullptr || !line.ofx())
        return {};
    // The limiting categories belong to the key, since the same payee gives another result under
    // another limit. An expense at "Shop" limited to keys A and B becomes "0:Shop", a line feed,
    // then "A,B,". The order counts too: B before A makes a separate entry.
    QString key = (lineIsIncome(line) ? QStringLiteral("1:") : QStringLiteral("0:")) +
                  line.ofx()->PAYEE() + QLatin1Char('\n');
    for (const auto& category : categoryArray)
        key += categoryKeyOf(category) + QLatin1Char(',');
    if (GuessAnswers* answers = this->answers()) {
        if (const auto known = answers->byPayee.constFind(key);
            known != answers->byPayee.constEnd())
            return known.value();
    }
    CategoryList found;
    if (const ImportedCategoryHistory* read = history()) {
        if (line.transaction() && !line.ofx()->PAYEE().isEmpty())
            found = payeeCategoriesOf(read->keysByPAYEE(line.ofx()->PAYEE()), categoryArray,
                                      lineIsIncome(line));
    } else {
        found = logic->getCategoryArrayByOfxTransactionPAYEE(line, categoryArray);
    }
    if (GuessAnswers* answers = this->answers())
        answers->byPayee.insert(key, found);
    return found;
}

// Finds the stored key word for a memo word, or null. Its result may come from remembered answers,
// so it suits guessing; addKeyWord() asks the key word logic directly because it changes the
// stored words.
std::shared_ptr<KeyWord> OfxFileLogic::keyWordOf(const QString& word)
{
    KeyWordLogic* keyWords = keyWordLogic();
    if (keyWords == nullptr)
        return nullptr;
    if (GuessAnswers* answers = this->answers()) {
        // The lookup tests for the entry and not for its value, because a remembered null means
        // the word is known to have no key word.
        if (const auto known = answers->keyWords.constFind(word);
            known != answers->keyWords.constEnd())
            return known.value();
    }
    std::shared_ptr<KeyWord> found;
    if (const QHash<QString, QString>* rows = keyWordRows()) {
        if (const auto row = rows->constFind(word); row != rows->constEnd() && !word.isEmpty())
            found = std::make_shared<KeyWord>(word, categoryOfKey(row.value()));
    } else {
        found = keyWords->getKeyWord(word);
    }
    if (GuessAnswers* answers = this->answers())
        answers->keyWords.insert(word, found);
    return found;
}

// ---- Guessing -------------------------------------------------------------------------------

void OfxFileLogic::fillParser(OfxFileParser& parser)
{
    // The answers are declared before the scope so that they are destroyed after it; the thread's
    // pointer is thus withdrawn while its target still exists.
    GuessAnswers answers;
    const GuessAnswersScope scope(this, &answers);
    guardedCall("fillParser:", [&] {
        for (const auto& line : parser.transactions()) {
            const auto t = line ? line->transaction() : nullptr;
            // Lines already imported are passed over, and a category that is already set is never
            // replaced by a guess.
            if (!t || line->imported() || t->category())
                continue;
            if (auto category = findCategory(*line))
                t->setCategory(category);
        }
    });
}

namespace {

// Keeps one set of answers in use for as long as the object lives, where fillParser() does so for
// a single call. It holds the logic by reference, so the logic must outlive it, and it must be
// destroyed on the thread that created it.
class StatementCategoryGuesses final : public OfxStatementImport::CategoryGuesses
{
public:
    explicit StatementCategoryGuesses(OfxFileLogic& logic)
        : m_logic(logic)
        , m_scope(&logic, &m_answers)
    {}
    std::shared_ptr<Categories> findCategory(const OfxTransaction& line) override
    {
        return m_logic.findCategory(line);
    }

private:
    OfxFileLogic& m_logic;
    // Must stay declared before m_scope: members are destroyed in reverse order, so the scope lets
    // go of the answers before they disappear.
    OfxFileLogic::GuessAnswers m_answers;
    GuessAnswersScope m_scope;
};

} // namespace

// Remembering starts with this call and ends when the caller destroys the returned object, not
// with each findCategory() call.
std::unique_ptr<OfxStatementImport::CategoryGuesses> OfxFileLogic::categoryGuesses()
{
    return std::make_unique<StatementCategoryGuesses>(*this);
}

// The empty lists mean no limit. A code with several candidates that could not be settled
// therefore still gets a free search by key words and payee, which may pick a category outside
// those candidates.
OfxFileLogic::CategoryPtr OfxFileLogic::findCategory(const OfxTransaction& line)
{
    if (auto category = findCategoryBySIC(line))
        return category;
    if (auto category = findCategoryByKeyWords(line, {}))
        return category;
    return findCategoryByPAYEE(line, {});
}

// A single candidate is taken at once. With several, say Food and Fuel, a memo word that points to
// Fuel decides; failing that the payee is tried among the same two, and only then do row counts
// and the newest row with this code settle it.
OfxFileLogic::CategoryPtr OfxFileLogic::findCategoryBySIC(const OfxTransaction& line)
{
    return guarded("findCategoryBySIC:", CategoryPtr(), [&]() -> CategoryPtr {
        const CategoryList candidates = sicCandidates(line);
        if (candidates.isEmpty())
            return nullptr;
        if (candidates.size() == 1)
            return candidates.first();
        if (auto category = findCategoryByKeyWords(line, candidates))
            return category;
        if (auto category = findCategoryByPAYEE(line, candidates))
            return category;
        const QString SIC = line.ofx() ? line.ofx()->SIC() : QString();
        if (SIC.isEmpty())
            return nullptr;
        return guessTieBreak(candidates, true, [&](const CategoryPtr& a, const CategoryPtr& b) {
            return SICLastImportCategory(a, b, SIC);
        });
    });
}

// Chooses among the categories the memo's words point to, limited to categoryArray unless that is
// empty. Several candidates are narrowed by payee before the tie-break.
OfxFileLogic::CategoryPtr OfxFileLogic::findCategoryByKeyWords(const OfxTransaction& line,
                                                               const CategoryList& categoryArray)
{
    return guarded("findCategoryByKeyWords:categoryArray:", CategoryPtr(), [&]() -> CategoryPtr {
        const CategoryList candidates = KeyWordsCategoryArrayByCategoryArray(categoryArray, line);
        if (candidates.isEmpty())
            return nullptr;
        if (candidates.size() == 1)
            return candidates.first();
        if (auto category = findCategoryByPAYEE(line, candidates))
            return category;
        if (!line.ofx() || line.ofx()->MEMO().isEmpty())
            return nullptr;
        // A learned word's category may have no imported row left, so it is always asked.
        return guessTieBreak(candidates, false, [&](const CategoryPtr& a, const CategoryPtr& b) {
            return KeyWordsLastImportCategory(a, b);
        });
    });
}

// The last step of the chain: it calls none of the other finders, so the nested searches always
// end here.
OfxFileLogic::CategoryPtr OfxFileLogic::findCategoryByPAYEE(const OfxTransaction& line,
                                                            const CategoryList& categoryArray)
{
    return guarded("findCategoryByPAYEE:categoryArray:", CategoryPtr(), [&]() -> CategoryPtr {
        const CategoryList candidates = payeeCandidates(line, categoryArray);
        if (candidates.isEmpty())
            return nullptr;
        if (candidates.size() == 1)
            return candidates.first();
        const QString payee = line.ofx() ? line.ofx()->PAYEE() : QString();
        if (payee.isEmpty())
            return nullptr;
        return guessTieBreak(candidates, true, [&](const CategoryPtr& a, const CategoryPtr& b) {
            return ofxNameLastImportCategory(a, b, payee);
        });
    });
}

// An empty categoryArray lifts the limit instead of allowing nothing, so a caller that has run out
// of candidates must stop before calling, as findCategoryBySIC() does. A category appears once per
// matching word, so two words for the same category give a list of two and do not take the
// single-candidate shortcut.
OfxFileLogic::CategoryList
OfxFileLogic::KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                                   const OfxTransaction& line)
{
    return guarded("KeyWordsCategoryArrayByCategoryArray:ofxTransaction:", CategoryList(), [&] {
        CategoryList found;
        if (!line.ofx())
            return found;
        QSet<QString> allowed;
        for (const auto& category : categoryArray) {
            if (category)
                allowed.insert(category->primaryKey());
        }
        const bool income = lineIsIncome(line);
        for (const QString& word : OfxFileParser::MEMOParse(line.ofx()->MEMO())) {
            const auto keyWord = keyWordOf(word);
            const auto category = keyWord ? keyWord->category() : nullptr;
            // The test looks at categoryArray and not at the allowed set: a list holding only null
            // entries still counts as a limit, and nothing passes it.
            if (!category ||
                (!categoryArray.isEmpty() && !allowed.contains(category->primaryKey())))
                continue;
            // A word learned from an expense is not used for income, nor the reverse.
            if (category->isIncome() == income)
                found.append(category);
        }
        return found;
    });
}

// The category with more imported rows wins, whatever their codes: 12 against 3 picks the first.
// Only equal counts are decided by the newest row with this code.
OfxFileLogic::CategoryPtr OfxFileLogic::SICLastImportCategory(const CategoryPtr& category1,
                                                              const CategoryPtr& category2,
                                                              const QString& SIC)
{
    const qint64 count1 = importedCount(category1);
    const qint64 count2 = importedCount(category2);
    if (count1 != count2)
        return count1 > count2 ? category1 : category2;
    TransactionLogic* logic = transactionLogic();
    if (SIC.isNull() || logic == nullptr)
        return nullptr;
    if (const ImportedCategoryHistory* read = history()) {
        const auto newest =
            read->newestBySIC(categoryKeyOf(category1), categoryKeyOf(category2), SIC);
        // Only the newest row's key is resolved; if that yields no category, the other one is not
        // tried in its place.
        return newest ? categoryOfKey(*newest) : nullptr;
    }
    return logic->getLastCategoryByOfxTransactionsSIC(categoryKeyOf(category1),
                                                      categoryKeyOf(category2), SIC);
}

// Weighs as SICLastImportCategory() does, with the payee deciding between equal counts.
OfxFileLogic::CategoryPtr OfxFileLogic::ofxNameLastImportCategory(const CategoryPtr& category1,
                                                                  const CategoryPtr& category2,
                                                                  const QString& ofxName)
{
    const qint64 count1 = importedCount(category1);
    const qint64 count2 = importedCount(category2);
    if (count1 != count2)
        return count1 > count2 ? category1 : category2;
    TransactionLogic* logic = transactionLogic();
    if (logic == nullptr)
        return nullptr;
    if (const ImportedCategoryHistory* read = history()) {
        const auto newest =
            read->newestByPAYEE(categoryKeyOf(category1), categoryKeyOf(category2), ofxName);
        return newest ? categoryOfKey(*newest) : nullptr;
    }
    return logic->getLastCategoryByOfxTransactionsPAYEE(categoryKeyOf(category1),
                                                        categoryKeyOf(category2), ofxName);
}

// Row counts play no part here, and neither does the memo: the category whose latest imported row
// is newer wins, whichever words that row had.
OfxFileLogic::CategoryPtr OfxFileLogic::KeyWordsLastImportCategory(const CategoryPtr& category1,
                                                                   const CategoryPtr& category2)
{
    TransactionLogic* logic = transactionLogic();
    if (logic == nullptr)
        return nullptr;
    if (const ImportedCategoryHistory* read = history()) {
        // The newest row whose category still exists decides.
        for (const QString& key :
             read->newestFirst(categoryKeyOf(category1), categoryKeyOf(category2))) {
            if (auto category = categoryOfKey(key))
                return category;
        }
        return nullptr;
    }
    return logic->getLastCategoryByOfxTransactions(categoryKeyOf(category1),
                                                   categoryKeyOf(category2));
}

// ---- Learning -------------------------------------------------------------------------------

void OfxFileLogic::addKeyWord(const OfxTransaction& line)
{
    guardedCall("addKeyWord:", [&] {
        const auto t = line.transaction();
        const auto category = t ? t->category() : nullptr;
        KeyWordLogic* keyWords = keyWordLogic();
        if (!category || !line.ofx() || keyWords == nullptr)
            return;
        // Only words in this set are learned or unlearned; the line's other words leave the stored
        // key words untouched.
        const QSet<QString> known = memoWordsOfCategory(category->primaryKey());
        for (const QString& word : OfxFileParser::MEMOParse(line.ofx()->MEMO())) {
            if (!known.contains(word))
                continue;
            // If the word is stored for Food and this line is Fuel, the key word is deleted and
            // not moved to Fuel. If it is stored for the same category, nothing changes, and if it
            // is not stored, it is added.
            if (const auto stored = keyWords->getKeyWord(word)) {
                // A word seen with two categories points nowhere.
                if (!stored->category() ||
                    stored->category()->primaryKey() != category->primaryKey())
                    (void)keyWords->deleteObject(stored);
            } else if (!keyWords->addObject(std::make_shared<KeyWord>(word, category))) {
                logMessage(QStringLiteral("Keyword not stored: %1").arg(word));
            }
        }
    });
}

// Returns one memo per row in rowid order, repeats included. The join leaves out transactions that
// have no statement record.
QStringList OfxFileLogic::getOfxMEMOArrayByCategory(const QString& categoryKey)
{
    return guarded("getOfxMEMOArrayByCategory:", QStringList(), [&] {
        QStringList memos;
        BaseProvider* store = provider();
        if (store == nullptr || categoryKey.isEmpty())
            return memos;
        (void)forEachRow("SELECT `ofx`.`MEMO` FROM `transactions` JOIN `ofx` ON "
                         "`ofx`.`primaryKey` = `transactions`.`ofxId` WHERE "
                         "`transactions`.`categoryPrimaryKey` = ? AND "
                         "IFNULL(`transactions`.`ofxId`, '') <> '' AND `ofx`.`MEMO` <> '' "
                         "ORDER BY `transactions`.rowid",
                         {categoryKey}, [&](Statement& row) {
                             memos.append(sqliteColumnString(row.get(), 0, store->database()));
                         });
        return memos;
    });
}

// Replaces control, format and punctuation characters with spaces, one for one, so the length
// stays the same and runs of spaces are not merged. "CARD*1234/SHOP" becomes "CARD 1234 SHOP",
// while symbols such as + and $ stay because Unicode does not class them as punctuation.
QString OfxFileLogic::clearMEMO(const QString& text)
{
    if (text.isNull())
        return text;
    QString cleared = text;
    for (QChar& c : cleared) {
        const char16_t u = c.unicode();
        // U+2028 and U+2029 are separators by category, so the control and punctuation tests below
        // would miss them.
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        const QChar::Category category = c.category();
        const bool punctuation =
            category == QChar::Punctuation_Connector || category == QChar::Punctuation_Dash ||
            category == QChar::Punctuation_Open || category == QChar::Punctuation_Close ||
            category == QChar::Punctuation_InitialQuote ||
            category == QChar::Punctuation_FinalQuote || category == QChar::Punctuation_Other;
        if (u == u'\t' || lineBreak || category == QChar::Other_Control ||
            category == QChar::Other_Format || punctuation)
            c = u' ';
    }
    return cleared;
}

} // namespace dorvask
