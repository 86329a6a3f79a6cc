/*
 * Checks how a category is proposed for a new statement line and how keywords are learned from
 * imports. The proposals rest on stored history: imported transactions with a category, their
 * statement records holding merchant code, payee and memo, and a table of keywords. imported()
 * builds that history, line() makes an unsaved line, and findCategory() is asked either on
 * OfxFileLogic directly or on a categoryGuesses() object meant for a whole statement; both ways
 * have to agree. Transaction and statement record belong together through one key, made of account
 * id, statement id and the account's primary key.
 */
#include "StatementTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "logic/ChangeFile.h"
#include "logic/KeyWordLogic.h"
#include "logic/OfxLogic.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "model/Categories.h"
#include "model/KeyWord.h"
#include "model/OfxFile.h"
#include "model/TransactionType.h"

#include <QtTest>

#include <cmath>

using namespace dorvask;
using test::day;
using test::sgmlStatement;
using test::statementRow;

namespace {

// A profile with imported history: each earlier import is a stored transaction in a category
// with its statement record.
struct GuessFixture : test::StatementFixture
{
    // The logics stay null if the base fixture failed, and isValid() looks at them too. They are
    // plain pointers obtained from the profile's provider; the fixture doesn't delete them.
    GuessFixture()
    {
        if (!StatementFixture::isValid())
            return;
        records = profile->provider().logicFor<OfxLogic, Ofx>();
        keyWords = dynamic_cast<KeyWordLogic*>(profile->provider().getLogicForType(
            KeyWord::staticClassName(), KeyWord::staticGetClassLogic()));
        guessing = dynamic_cast<OfxFileLogic*>(profile->provider().getLogicForType(
            OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
        // Two spending categories compete for a line, and one income category covers the other
        // side.
        groceries = addCategory(QStringLiteral("Groceries"), 2);
        dining = addCategory(QStringLiteral("Dining"), 2);
        salary = addCategory(QStringLiteral("Salary"), 1);
    }

    [[nodiscard]] bool isValid() const
    {
        return StatementFixture::isValid() && records && keyWords && guessing && groceries &&
               dining && salary;
    }

    // Stores the record and the transaction under the same key, the first being 77#101# followed
    // by the account's primary key. The category is set by a second save, because addImported()
    // stores none. Stops with false at the first step that fails, so wrap it in QVERIFY.
    bool imported(const std::shared_ptr<Categories>& category, const QString& SIC,
                  const QString& payee, const QString& memo, const QDateTime& date)
    {
        const QString key = QStringLiteral("77#%1#%2").arg(++fitid).arg(checking->primaryKey());
        auto record = std::make_shared<Ofx>();
        record->setPrimaryKey(key);
        record->setSIC(SIC);
        record->setPAYEE(payee);
        record->setMEMO(memo);
        record->setDate(date);
        if (!records->addObject(record, true, SyncPtr(), false, false))
            return false;
        // The transaction's type follows the category's side, as proposals are kept apart by
        // income and spending.
        const auto t =
            addImported(checking, key, 10, date,
                        category->isIncome() ? TransactionType::Income : TransactionType::Expense);
        if (!t)
            return false;
        t->setCategory(category);
        return logic->editObject(t, true, SyncPtr(), false, false);
    }

    // A new statement line of the side with the statement's details.
    std::shared_ptr<OfxTransaction> line(bool income, const QString& SIC, const QString& payee,
                                         const QString& memo)
    {
        // The line isn't stored and starts without a category, so asking about it doesn't add to
        // the history.
        auto row = OfxTransaction::init();
        row->transaction()->setTransactionType(types->getTransactionTypeByIdentifier(
            income ? TransactionType::Income : TransactionType::Expense));
        row->transaction()->setCategory(nullptr);
        row->ofx()->setSIC(SIC);
        row->ofx()->setPAYEE(payee);
        row->ofx()->setMEMO(memo);
        return row;
    }

    // Tells three cases apart: an empty string for a word that isn't stored, "?" for a stored word
    // without a category, and otherwise the category's name.
    QString keyWordCategory(const QString& word)
    {
        const auto stored = keyWords->getKeyWord(word);
        return stored ? (stored->category() ? stored->category()->name() : QStringLiteral("?"))
                      : QString();
    }

    OfxLogic* records = nullptr;
    KeyWordLogic* keyWords = nullptr;
    OfxFileLogic* guessing = nullptr;
    std::shared_ptr<Categories> groceries;
    std::shared_ptr<Categories> dining;
    std::shared_ptr<Categories> salary;
    // Counted up before use, so each earlier import gets its own key, well below the 9001 and up
    // that tests write out.
    int fitid = 100;
};

// An empty name stands for "no proposal", which lets expected results be plain text.
QString nameOf(const std::shared_ptr<Categories>& category)
{
    return category ? category->name() : QString();
}

} // namespace

class CategoryGuessingTest : public QObject
{
    Q_OBJECT

private slots:
    void noHistoryGivesNoProposal();
    void merchantCodeProposesOnTheRowsSide();
    void merchantCodeTieBreak_data();
    void merchantCodeTieBreak();
    void payeeAndKeywordsPropose();
    void statementGuessesMatchSingleLineGuesses_data();
    void statementGuessesMatchSingleLineGuesses();
    void nextStatementSeesWhatTheLastImportTaught();
    void readStatementGetsProposalsForNewRowsOnly();
    void wordsAreLearnedFromEarlierMemosOfTheCategory();
    void keywordSeenWithAnotherCategoryIsForgotten();
    void failedKeywordInsertTellsNoObserver();
    void clearMEMOTurnsPunctuationIntoSpaces_data();
    void clearMEMOTurnsPunctuationIntoSpaces();
    void statementRecordsAreStoredJournalledAndMerged();
};

void CategoryGuessingTest::noHistoryGivesNoProposal()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    for (const bool income : {false, true}) {
        const auto row = f.line(income, QStringLiteral("5411"), QStringLiteral("ACME"),
                                QStringLiteral("POS ACME STORE"));
        QVERIFY(!f.guessing->findCategory(*row));
    }
}

void CategoryGuessingTest::merchantCodeProposesOnTheRowsSide()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.imported(f.groceries, QStringLiteral("5411"), QStringLiteral("MARKET"), {},
                       day(2024, 2, 1)));
    QCOMPARE(nameOf(f.guessing->findCategory(*f.line(false, QStringLiteral("5411"), {}, {}))),
             QStringLiteral("Groceries"));
    // The same code on an income line finds nothing, because its only history is in a spending
    // category.
    QVERIFY(!f.guessing->findCategory(*f.line(true, QStringLiteral("5411"), {}, {})));
    QVERIFY(!f.guessing->findCategory(*f.line(false, QStringLiteral("5812"), {}, {})));
}

void CategoryGuessingTest::merchantCodeTieBreak_data()
{
    QTest::addColumn<int>("groceriesWithoutCode");
    QTest::addColumn<bool>("diningIsNewer");
    QTest::addColumn<QString>("expected");
    // Each category has one imported row with the code, so the counts are equal and the later date
    // decides.
    QTest::newRow("equal counts, newer import wins") << 0 << true << "Dining";
    QTest::newRow("equal counts, other order") << 0 << false << "Groceries";
    // Groceries has one row with the code and two without, three in all, against one for Dining.
    // All imported rows of a category count, not just those with the code, and the count comes
    // before the date.
    QTest::newRow("larger count wins over the newer import") << 2 << true << "Groceries";
}

void CategoryGuessingTest::merchantCodeTieBreak()
{
    QFETCH(int, groceriesWithoutCode);
    QFETCH(bool, diningIsNewer);
    QFETCH(QString, expected);
    GuessFixture f;
    QVERIFY(f.isValid());
    const QDateTime older = day(2024, 1, 10);
    const QDateTime newer = day(2024, 2, 10);
    QVERIFY(f.imported(f.groceries, QStringLiteral("5411"), QStringLiteral("SHOP A"), {},
                       diningIsNewer ? older : newer));
    QVERIFY(f.imported(f.dining, QStringLiteral("5411"), QStringLiteral("SHOP B"), {},
                       diningIsNewer ? newer : older));
    // These rows carry no code and are older than both others, so they change the count and
    // nothing else.
    for (int i = 0; i < groceriesWithoutCode; ++i)
        QVERIFY(f.imported(f.groceries, {}, QStringLiteral("OTHER"), {}, day(2023, 5, 1)));

    // Neither the payee nor memo words decide.
    const auto row = f.line(false, QStringLiteral("5411"), QStringLiteral("SHOP C"), {});
    QCOMPARE(nameOf(f.guessing->findCategory(*row)), expected);
}

void CategoryGuessingTest::payeeAndKeywordsPropose()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.imported(f.dining, {}, QStringLiteral("PIZZA PLACE"), {}, day(2024, 1, 5)));
    // Stored directly as a keyword, without an import that would teach it.
    QVERIFY(f.keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("SHELL"), f.groceries)));

    // Neither CARD nor 4711 is a keyword, so the payee decides.
    QCOMPARE(nameOf(f.guessing->findCategory(
                 *f.line(false, {}, QStringLiteral("PIZZA PLACE"), QStringLiteral("CARD 4711")))),
             QStringLiteral("Dining"));
    // The memo's words come before the payee.
    QCOMPARE(nameOf(f.guessing->findCategory(*f.line(false, {}, QStringLiteral("PIZZA PLACE"),
                                                     QStringLiteral("SHELL 2024-01-01")))),
             QStringLiteral("Groceries"));
    // A word of the other side proposes nothing.
    QVERIFY(!f.guessing->findCategory(*f.line(true, {}, {}, QStringLiteral("SHELL"))));
}

void CategoryGuessingTest::statementGuessesMatchSingleLineGuesses_data()
{
    // history: "category|SIC|PAYEE|MEMO|date" in the order stored; the category is a name, ""
    // for none, "null" for a NULL column, "gone" for a category no longer there, and a sixth
    // field "bare" leaves the row without its statement record.
    // keyWords: "WORD=category". lines: "side|SIC|PAYEE|MEMO" with side out, in or transfer.
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QStringList>("keyWords");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // Count and date are equal here, so the order of storing is the last resort. The next row
    // swaps the two entries and expects the other category, which rules out an order by name.
    QTest::newRow("code tie on one day: the row stored first wins")
        << QStringList{"Groceries|5411|SHOP A||2024-02-10", "Dining|5411|SHOP B||2024-02-10"}
        << QStringList() << QStringList{"out|5411|SHOP C|"} << QStringList{"Groceries"};
    QTest::newRow("code tie on one day, stored the other way round")
        << QStringList{"Dining|5411|SHOP B||2024-02-10", "Groceries|5411|SHOP A||2024-02-10"}
        << QStringList() << QStringList{"out|5411|SHOP C|"} << QStringList{"Dining"};
    // Two rows for Groceries against one for Dining, although Dining's is five months newer.
    QTest::newRow("more imported rows win over a newer one")
        << QStringList{"Groceries|5411|A||2024-01-01", "Groceries|5411|A||2024-01-02",
                       "Dining|5411|B||2024-06-01"}
        << QStringList() << QStringList{"out|5411|C|"} << QStringList{"Groceries"};
    // Dining has three rows with the two bare ones, Groceries one, so the code gives Dining
    // despite its older date. The second line has no code, and only Groceries has a record with
    // payee A.
    QTest::newRow("rows without their record count but propose nothing")
        << QStringList{"Groceries|5411|A||2024-03-01", "Dining|5411|B||2024-02-01",
                       "Dining|5411|B||2024-01-01|bare", "Dining|5411|B||2024-01-02|bare"}
        << QStringList() << QStringList{"out|5411|C|", "out||A|"}
        << QStringList{"Dining", "Groceries"};
    // Counts are equal and Dining is a day newer, so the code alone would give Dining both times.
    // That the MARKET line gives Groceries shows the payee coming first.
    QTest::newRow("the payee decides among the code's categories")
        << QStringList{"Groceries|5411|MARKET||2024-01-01", "Dining|5411|PIZZERIA||2024-01-02"}
        << QStringList() << QStringList{"out|5411|PIZZERIA|", "out|5411|MARKET|"}
        << QStringList{"Dining", "Groceries"};
    // Groceries has the newest row overall, in May, but with another payee. Among the rows with
    // SHOP, Dining's from February is newer than Groceries' from January.
    QTest::newRow("payee tie: the newest row with the payee, not of the category")
        << QStringList{"Groceries||SHOP||2024-01-01", "Dining||SHOP||2024-02-01",
                       "Groceries||OTHER||2024-05-01", "Dining||OTHER||2024-01-03"}
        << QStringList() << QStringList{"out||SHOP|"} << QStringList{"Dining"};
    // Dining's last import is from March, Groceries' from February. Dining wins in either order of
    // the words, so the position in the memo doesn't matter, while SHELL alone still gives
    // Groceries.
    QTest::newRow("keyword tie: the category imported last")
        << QStringList{"Groceries|||ALPHA|2024-01-05", "Dining|||BETA|2024-03-01",
                       "Groceries|||GAMMA|2024-02-01"}
        << QStringList{"SHELL=Groceries", "PIZZA=Dining"}
        << QStringList{"out|||SHELL PIZZA", "out|||PIZZA SHELL", "out|||SHELL"}
        << QStringList{"Dining", "Dining", "Groceries"};
    // Only Groceries has an imported row, so BREAD wins when it is there. Without it, both
    // remaining categories lack imports and nothing is proposed. The two newer rows belong to no
    // category and help none.
    QTest::newRow("keyword categories without imports give way")
        << QStringList{"Groceries|||X|2024-01-01", "|||Y|2024-05-01", "null|||Z|2024-06-01"}
        << QStringList{"SHELL=Fuel", "PIZZA=Dining", "BREAD=Groceries"}
        << QStringList{"out|||SHELL PIZZA BREAD", "out|||SHELL PIZZA"}
        << QStringList{"Groceries", ""};
    // The three newest rows have no usable category and are passed over. Dining and Groceries are
    // left with one row each, and Dining's is newer; payee A leads past them to Groceries.
    QTest::newRow("rows of no category or a gone one propose nothing")
        << QStringList{"gone|5411|A||2024-05-01", "|5411|A||2024-05-02", "null|5411|A||2024-05-03",
                       "Dining|5411|B||2024-02-01", "Groceries|5411|A||2024-01-01"}
        << QStringList() << QStringList{"out|5411|C|", "out||A|"}
        << QStringList{"Dining", "Groceries"};
    // Payees and keywords are both compared exactly, so a different case or a missing accent finds
    // nothing, even though É lies outside ASCII.
    QTest::newRow("texts match exactly: case and accents count")
        << QStringList{"Dining||Café Roma||2024-01-01"} << QStringList{"CAFÉ=Dining"}
        << QStringList{"out||CAFÉ ROMA|", "out||Cafe Roma|", "out||Café Roma|", "out|||café",
                       "out|||CAFÉ"}
        << QStringList{"", "", "Dining", "", "Dining"};
    // The stored record is as empty as the line. Empty fields must not count as equal, or every
    // line without details would go to Groceries.
    QTest::newRow("empty code, payee and memo propose nothing")
        << QStringList{"Groceries||||2024-01-01"} << QStringList() << QStringList{"out|||"}
        << QStringList{""};
    // Both categories share code and payee, so the side alone separates them. A transfer is
    // treated as spending and gets Groceries.
    QTest::newRow("each side keeps to its categories; a transfer is spent")
        << QStringList{"Salary|6011|EMPLOYER||2024-01-01", "Groceries|6011|EMPLOYER||2024-01-02"}
        << QStringList()
        << QStringList{"in|6011|EMPLOYER|", "out|6011|EMPLOYER|", "transfer|6011||"}
        << QStringList{"Salary", "Groceries", "Groceries"};
}

void CategoryGuessingTest::statementGuessesMatchSingleLineGuesses()
{
    QFETCH(QStringList, history);
    QFETCH(QStringList, keyWords);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    GuessFixture f;
    QVERIFY(f.isValid());
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), 2);
    QVERIFY(fuel);
    // Names outside this table, such as "null", "gone" and the empty one, give a null pointer from
    // value(), which the loop below relies on.
    const QHash<QString, std::shared_ptr<Categories>> byName{
        {"Groceries", f.groceries}, {"Dining", f.dining}, {"Salary", f.salary}, {"Fuel", fuel}};
    for (const QString& entry : history) {
        const QStringList field = entry.split(u'|');
        QCOMPARE(field.size() >= 5, true);
        const QDateTime date = QDateTime(QDate::fromString(field.at(4), Qt::ISODate), QTime(12, 0));
        // Bare rows get a key as well: the transaction points to a statement record that was never
        // stored.
        const QString key = QStringLiteral("77#%1#%2").arg(++f.fitid).arg(f.checking->primaryKey());
        const bool income = field.at(0) == u"Salary";
        // value(5) gives an empty string when there is no sixth field, so the usual five-field
        // entries get a record.
        if (field.value(5) != u"bare") {
            auto record = std::make_shared<Ofx>();
            record->setPrimaryKey(key);
            record->setSIC(field.at(1));
            record->setPAYEE(field.at(2));
            record->setMEMO(field.at(3));
            record->setDate(date);
            QVERIFY(f.records->addObject(record, true, SyncPtr(), false, false));
        }
        const auto t = f.addImported(f.checking, key, 10, date,
                                     income ? TransactionType::Income : TransactionType::Expense);
        QVERIFY(t);
        // An entry with an empty name takes neither branch and keeps what addImported() stored, a
        // transaction without a category.
        if (const auto category = byName.value(field.at(0))) {
            t->setCategory(category);
            QVERIFY(f.logic->editObject(t, true, SyncPtr(), false, false));
        } else if (field.at(0) == u"null" || field.at(0) == u"gone") {
            // Written straight into the table, because there is no category object to set for
            // these states.
            QVERIFY(f.profile->exec(
                QStringLiteral("UPDATE `transactions` SET `categoryPrimaryKey` = %1 WHERE "
                               "`primaryKey` = '%2'")
                    .arg(field.at(0) == u"null" ? QStringLiteral("NULL")
                                                : QStringLiteral("'no-such-category'"),
                         t->primaryKey())));
        }
    }
    for (const QString& entry : keyWords) {
        const QStringList field = entry.split(u'=');
        QVERIFY(f.keyWords->addObject(
            std::make_shared<KeyWord>(field.at(0), byName.value(field.at(1)))));
    }

    QList<std::shared_ptr<OfxTransaction>> rows;
    for (const QString& entry : lines) {
        const QStringList field = entry.split(u'|');
        auto row = f.line(field.at(0) == u"in", field.at(1), field.at(2), field.at(3));
        // line() knows only income and spending, so the type of a transfer is set afterwards.
        if (field.at(0) == u"transfer")
            row->transaction()->setTransactionType(
                f.types->getTransactionTypeByIdentifier(TransactionType::Transfer));
        rows.append(row);
    }
    // Each line on its own asks the register directly.
    QStringList single;
    // The lines aren't changed by asking, so the same ones serve for all three passes.
    for (const auto& row : rows)
        single.append(nameOf(f.guessing->findCategory(*row)));
    QCOMPARE(single, expected);
    // One statement's guesses, in order and then again backwards, give the same.
    const auto guesses = f.guessing->categoryGuesses();
    QStringList statement;
    // One object answers all lines here, so whatever it keeps from one line must not alter the
    // answer to the next.
    for (const auto& row : rows)
        statement.append(nameOf(guesses->findCategory(*row)));
    QCOMPARE(statement, expected);
    QStringList backwards;
    // Asked from the last line to the first on the same object, with prepend() restoring the order
    // for the comparison. An answer that hung on the lines asked before it would differ here.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        backwards.prepend(nameOf(guesses->findCategory(**row)));
    QCOMPARE(backwards, expected);
}

void CategoryGuessingTest::nextStatementSeesWhatTheLastImportTaught()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    const auto byCode = f.line(false, QStringLiteral("5411"), {}, {});
    const auto byWord = f.line(false, {}, {}, QStringLiteral("SHELL 12"));
    // Each of these asks a new object, before there is any history or keyword.
    QVERIFY(!f.guessing->categoryGuesses()->findCategory(*byCode));
    QVERIFY(!f.guessing->categoryGuesses()->findCategory(*byWord));

    // Serves twice: its code 5411 is there for byCode, and its memo is the earlier one from which
    // SHELL can be learned.
    QVERIFY(f.imported(f.dining, QStringLiteral("5411"), QStringLiteral("SHOP"),
                       QStringLiteral("CARD SHELL"), day(2024, 1, 1)));
    auto learned = f.line(false, {}, {}, QStringLiteral("SHELL STATION"));
    learned->transaction()->setCategory(f.dining);
    // SHELL also stands in the earlier Dining memo and is learned; STATION doesn't and isn't.
    f.guessing->addKeyWord(*learned);

    // Has to be fetched after the import, as the next statement would do, to see the new history
    // and the new keyword.
    const auto guesses = f.guessing->categoryGuesses();
    QCOMPARE(nameOf(guesses->findCategory(*byCode)), QStringLiteral("Dining"));
    QCOMPARE(nameOf(guesses->findCategory(*byWord)), QStringLiteral("Dining"));
}

void CategoryGuessingTest::readStatementGetsProposalsForNewRowsOnly()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.imported(f.groceries, QStringLiteral("5411"), QStringLiteral("MARKET"), {},
                       day(2024, 2, 1)));
    // The key the reader forms for statement id 9001 on this account, so the first line below
    // counts as imported already.
    const QString oldKey = QStringLiteral("77#9001#") + f.checking->primaryKey();
    QVERIFY(f.addImported(f.checking, oldKey, 5, day(2024, 3, 1)));

    // All three lines carry the code known from Groceries. They differ in what should stop a
    // proposal: 9001 is already stored, 9002 is new spending, and 9003 has a positive amount and
    // so is income.
    const auto parser = f.read(sgmlStatement(statementRow("9001", "-5", "20240305", "<SIC>5411\n") +
                                             statementRow("9002", "-6", "20240306", "<SIC>5411\n") +
                                             statementRow("9003", "7", "20240307", "<SIC>5411\n")));
    QVERIFY(f.parsed);
    QCOMPARE(parser->transactions().size(), 3);
    QVERIFY(parser->transactions().at(0)->imported());
    // A line already imported gets no proposal, although its code would lead to Groceries.
    QVERIFY(!parser->transactions().at(0)->transaction()->category());
    QCOMPARE(nameOf(parser->transactions().at(1)->transaction()->category()),
             QStringLiteral("Groceries"));
    // Groceries is a spending category and isn't proposed for the income line.
    QVERIFY(!parser->transactions().at(2)->transaction()->category());
}

void CategoryGuessingTest::wordsAreLearnedFromEarlierMemosOfTheCategory()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    auto row = f.line(false, {}, {}, QStringLiteral("SHELL STATION 4711"));
    row->transaction()->setCategory(f.groceries);

    // The first import of a word into a category teaches nothing.
    f.guessing->addKeyWord(*row);
    QCOMPARE(f.keyWordCategory(QStringLiteral("SHELL")), QString());

    // Shares only SHELL with the line to learn from; CARD and 12 are in this memo alone.
    QVERIFY(f.imported(f.groceries, {}, {}, QStringLiteral("CARD SHELL 12"), day(2024, 1, 1)));
    f.guessing->addKeyWord(*row);
    QCOMPARE(f.keyWordCategory(QStringLiteral("SHELL")), QStringLiteral("Groceries"));
    QCOMPARE(f.keyWordCategory(QStringLiteral("STATION")), QString());
    // The count shows that no other word, such as 4711, slipped in beside SHELL.
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT count(*) FROM `keyWords`")),
             QStringLiteral("1"));
    // Learned once, the word proposes.
    QCOMPARE(nameOf(f.guessing->findCategory(*f.line(false, {}, {}, QStringLiteral("SHELL 88")))),
             QStringLiteral("Groceries"));
}

void CategoryGuessingTest::keywordSeenWithAnotherCategoryIsForgotten()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("SHELL"), f.groceries)));
    // By itself this earlier memo would be enough to teach SHELL for Dining.
    QVERIFY(f.imported(f.dining, {}, {}, QStringLiteral("SHELL CAFE"), day(2024, 1, 1)));

    auto row = f.line(false, {}, {}, QStringLiteral("SHELL"));
    row->transaction()->setCategory(f.dining);
    // The word now stands for two categories, so it is removed and not moved to Dining. The empty
    // table below confirms that the row itself is gone, not just its category.
    f.guessing->addKeyWord(*row);
    QCOMPARE(f.keyWordCategory(QStringLiteral("SHELL")), QString());
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT count(*) FROM `keyWords`")),
             QStringLiteral("0"));
}

void CategoryGuessingTest::failedKeywordInsertTellsNoObserver()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    // Only serves as the observer object that the callback is registered with.
    QObject screen;
    int told = 0;
    f.keyWords->addTarget(&screen, [&told] { ++told; });

    QVERIFY(f.keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("SHELL"), f.groceries)));
    // Counting one call for the successful insert proves that the callback works; otherwise the
    // unchanged count below would prove nothing.
    QCOMPARE(told, 1);
    // The word is taken: the insert fails and the stored category stays.
    QVERIFY(!f.keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("SHELL"), f.dining)));
    QCOMPARE(told, 1);
    QCOMPARE(f.keyWordCategory(QStringLiteral("SHELL")), QStringLiteral("Groceries"));
}

void CategoryGuessingTest::clearMEMOTurnsPunctuationIntoSpaces_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("cleared");
    // Each mark becomes a space of its own and none are merged: "; " turns into two spaces, and
    // the final full stop leaves one at the end.
    QTest::newRow("slash, semicolon, full stop") << "POS/SHELL; CARD."
                                                 << "POS SHELL  CARD ";
    QTest::newRow("hyphen") << "PAYMENT-THANK YOU."
                            << "PAYMENT THANK YOU ";
    // Covers the Unicode line separator as well as the ordinary line break and tab.
    QTest::newRow("line breaks and tabs") << "A\nB\tC\u2028D"
                                          << "A B C D";
    QTest::newRow("null stays null") << QString() << QString();
}

void CategoryGuessingTest::clearMEMOTurnsPunctuationIntoSpaces()
{
    QFETCH(QString, memo);
    QFETCH(QString, cleared);
    QCOMPARE(OfxFileLogic::clearMEMO(memo), cleared);
    // Needed as a separate check because QCOMPARE treats a null and an empty QString as equal.
    QCOMPARE(OfxFileLogic::clearMEMO(memo).isNull(), cleared.isNull());
}

void CategoryGuessingTest::statementRecordsAreStoredJournalledAndMerged()
{
    GuessFixture f;
    QVERIFY(f.isValid());
    const QString key = QStringLiteral("77#9001#") + f.checking->primaryKey();
    auto record = std::make_shared<Ofx>();
    record->setPrimaryKey(key);
    record->setMEMO(QStringLiteral("POS SHELL"));
    record->setDate(day(2024, 3, 5, 12));
    // Stored with the default arguments, unlike the fixtures' inserts, and the journal entry is
    // checked below.
    QVERIFY(f.records->addObject(record));
    record->setMEMO(QStringLiteral("POS SHELL 2"));
    QVERIFY(f.records->editObject(record));
    const auto journal = f.profile->provider().logicFor<SyncLogic, Sync>();
    QVERIFY(journal);
    // The edit doesn't turn the entry into a change: it remains an Add, and a machine that
    // receives it gets the record as new.
    QCOMPARE(journal->getSync(key)->action(), qint32(Sync::Add));

    // The row holds what was stored last.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `MEMO` FROM `ofx` WHERE `primaryKey` = '%1'").arg(key)),
             QStringLiteral("POS SHELL 2"));
    // The date is kept as seconds since 1970 in a floating-point column, hence the ".0" when it is
    // read as text.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `date` FROM `ofx` WHERE `primaryKey` = '%1'").arg(key)),
             QString::number(day(2024, 3, 5, 12).toSecsSinceEpoch()) + QStringLiteral(".0"));

    // Another machine's record of a new line comes as a change file keyed like the line.
    const QString otherKey = QStringLiteral("77#9002#") + f.checking->primaryKey();
    auto incoming = std::make_shared<Ofx>();
    incoming->setPrimaryKey(otherKey);
    incoming->setPAYEE(QStringLiteral("GROCER"));
    incoming->setCHECKNUM(QStringLiteral("1001"));
    incoming->setTrnType(3);
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setTableName(QStringLiteral("ofx"));
    sync->setItemId(otherKey);
    sync->setObject(incoming);
    // Dated 1000 seconds ahead, so it is later than anything journalled in this test.
    sync->setSystemDate(
        datewithstring::dateWithTimeInterval(std::floor(Clock::nowSecondsSince1970()) + 1000));
    sync->setAction(Sync::Add);
    // The change goes through the file format before it is merged, so the fields below have to
    // survive both encoding and decoding.
    const auto bytes = ChangeFile::encode(sync);
    QVERIFY(bytes);
    const auto decoded = std::dynamic_pointer_cast<Sync>(ChangeFile::decode(*bytes));
    QVERIFY(decoded);
    const auto decodedRecord = std::dynamic_pointer_cast<Ofx>(decoded->object());
    QVERIFY(decodedRecord);
    QCOMPARE(decodedRecord->CHECKNUM(), QStringLiteral("1001"));
    QCOMPARE(decodedRecord->trnType(), 3);
    auto* mergeJournal = f.profile->provider().logicFor<SyncLogic, Sync>();
    // Merges the decoded change, not the one built above, so the stored row shows what would
    // arrive from a file.
    QVERIFY(mergeJournal->syncObject(decoded, nullptr, false));
    QCOMPARE(
        f.profile->firstText(
            QStringLiteral("SELECT `PAYEE` FROM `ofx` WHERE `primaryKey` = '%1'").arg(otherKey)),
        QStringLiteral("GROCER"));
}

QTEST_MAIN(CategoryGuessingTest)
#include "tst_categoryguessing.moc"
