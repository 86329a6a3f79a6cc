/*
 * Checks how bank statements in OFX form are taken into a profile's accounts, by running the
 * import logic and then reading the outcome back both with SQL and from the objects in memory. The
 * usual path is to build statement text, parse it into lines, let fillCashForTransfers prepare
 * them for an account, set the ticks, call importArray, and compare rows, sums, log entries and
 * bank fields. A fixture object ties the profile, the checking account and the two logic pointers
 * together, and a test that needs a profile builds its own, so nothing stored passes from one test
 * to the next. Refused writes are provoked with SQLite triggers that abort chosen inserts.
 */
#include "StatementTestFixture.h"
#include "foundation/Strings.h"
#include "logic/ImportTransactionLogLogic.h"
#include "logic/KeyWordLogic.h"
#include "logic/PayeeLogic.h"
#include "model/ImportTransactionLog.h"
#include "model/KeyWord.h"
#include "model/OfxFile.h"
#include "model/Payee.h"
#include "support/ArchiveRoundTrip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace dorvask;
using test::day;
using test::sgmlStatement;

namespace {

// One statement line with its kind, memo and payee.
QByteArray importRow(const QByteArray& fitid, const QByteArray& amount,
                     const QByteArray& posted = "20240305120000",
                     const QByteArray& trnType = "DEBIT", const QByteArray& memo = {},
                     const QByteArray& name = {})
{
    // The inner tags have no closing tag, as SGML-style OFX allows, so the line break after each
    // value is what ends it. The amount and date are pasted in as given, which lets a test pass
    // odd values such as -0.125.
    QByteArray row = "<STMTTRN>\n<TRNTYPE>" + trnType + "\n<DTPOSTED>" + posted + "\n<TRNAMT>" +
                     amount + "\n<FITID>" + fitid + "\n";
    // An empty name or memo leaves its tag out altogether, so the parser meets a line without that
    // field, not one with an empty value.
    if (!name.isEmpty())
        row += "<NAME>" + name + "\n";
    if (!memo.isEmpty())
        row += "<MEMO>" + memo + "\n";
    return row + "</STMTTRN>\n";
}

// A profile with the statement logic at hand and statements read from its documents folder.
struct ImportFixture : test::StatementFixture
{
    // A failed base setup returns early and leaves both pointers null. A constructor has no result
    // to report, so a test has to ask isValid() before it touches import or log.
    ImportFixture()
    {
        if (!StatementFixture::isValid())
            return;
        import = dynamic_cast<OfxFileLogic*>(profile->provider().getLogicForType(
            OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
        log = profile->provider().logicFor<ImportTransactionLogLogic, ImportTransactionLog>();
    }

    // Covers the base setup and both lookups; the dynamic_cast in the constructor gives null when
    // the logic is of another type, and that shows here too.
    [[nodiscard]] bool isValid() const { return StatementFixture::isValid() && import && log; }

    // Goes through the base fixture's read(), as the tests with ready-made bytes do. The caller
    // owns the parser, and with it the lines whose state the test goes on to check.
    std::unique_ptr<OfxFileParser> statement(const QByteArray& rows,
                                             const QByteArray& balances = {})
    {
        return read(sgmlStatement(rows, balances));
    }

    // Every new line ticked and imported into the account, as the import screen does it.
    bool importAll(OfxFileParser& parser, bool replace, const QDateTime& stamp,
                   const std::shared_ptr<Balance>& account = nullptr)
    {
        // Without an explicit account the checking account is used. The same one goes to
        // fillCashForTransfers and to importArray, so lines are prepared for the account they are
        // then imported into.
        const auto into = account ? account : checking;
        import->fillCashForTransfers(parser, into, true);
        // Ticks are set from imported() after the accounts are filled in. Lines already stored
        // stay unticked, so the replace argument has nothing to act on here; tests of Skip and
        // Replace set the ticks themselves.
        for (const auto& line : parser.transactions())
            line->setSelected(!line->imported());
        return import->importArray(parser.transactions(), replace, stamp, into, parser.accountId(),
                                   parser.availableBalanceDate(), parser.availableBalanceSum());
    }

    // toInt() turns text that is not a number into 0, so an empty answer reads as a count of zero.
    [[nodiscard]] int count(const QString& sql) const { return profile->firstText(sql).toInt(); }
    [[nodiscard]] int importedCount() const
    {
        // Rows entered by hand have no statement id and drop out of the count; a NULL id drops out
        // as well, because NULL <> '' is not true in SQL.
        return count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `ofxId` <> ''"));
    }
    [[nodiscard]] QString rowKey(const QString& fitid,
                                 const std::shared_ptr<Balance>& account = nullptr) const
    {
        // The id stored with an imported row has three parts: a fixed 77, the FITID and the
        // account's primary key. The same FITID in two accounts therefore gives two different ids.
        // Both values go into one arg() call, so a percent sign in the first is not taken for a
        // placeholder.
        return QStringLiteral("77#%1#%2").arg(fitid, (account ? account : checking)->primaryKey());
    }
    [[nodiscard]] QString keyOfRow(const QString& rowKey) const
    {
        // Looks a stored row up by its statement id. The tests read an empty answer as "no such
        // row" and compare a non-empty one to see whether a row kept its identity.
        return profile->firstText(
            QStringLiteral("SELECT `primaryKey` FROM `transactions` WHERE `ofxId` = '%1'")
                .arg(rowKey));
    }
    [[nodiscard]] double storedSum(const std::shared_ptr<Balance>& account) const
    {
        // Asks the balance logic for the sum, where account->sum() gives the value held by the
        // object. Several tests compare both with the same number, so that the two cannot drift
        // apart unnoticed.
        return balances->getSumForObject(account, false);
    }
    [[nodiscard]] double openingSum(const std::shared_ptr<Balance>& account) const
    {
        // A missing opening transaction gives NaN, which does not compare equal to 0.0. An account
        // without one thus fails the check instead of passing as an opening balance of zero.
        const auto opening = logic->openingTransaction(account);
        return opening ? opening->sum() : std::nan("");
    }

    // Both pointers are looked up once and not deleted by the fixture. They stay null if the setup
    // stopped early.
    OfxFileLogic* import = nullptr;
    ImportTransactionLogLogic* log = nullptr;
};

// Returns the first line with this FITID, or null when there is none. Most callers use the result
// at once, so the FITID has to be one the test put into its statement.
std::shared_ptr<OfxTransaction> lineOf(const OfxFileParser& parser, const QString& fitid)
{
    for (const auto& line : parser.transactions()) {
        if (line->ofx()->FITID() == fitid)
            return line;
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots one after another. Where a slot has a partner ending in _data,
// that one runs first to fill a table, and the test then runs once for each row of it. Renaming a
// test means renaming its _data partner too, or QFETCH finds no columns.
class StatementImportTest : public QObject
{
    Q_OBJECT

private slots:
    void skipStoresNothingAndStampsEveryLine();
    void cardCyclesImportEveryRowOnceAndAgainNone();
    void replaceAddsDeletedRowAgainAndMovesSumByDifference();
    void lineMovedAwayAndBackReplacesItsStoredTransaction();
    void chosenConfirmationGivesWayToImportedTransaction();
    void failedWriteLeavesEverythingAsBefore();
    void failedKeywordLeavesTheImportStanding_data();
    void failedKeywordLeavesTheImportStanding();
    void wordRepeatedWithinOneStatementIsLearned();
    void payeeNamedOnSeveralLinesIsStoredOnce();
    void cardStoresLimitLessReportedBalance_data();
    void cardStoresLimitLessReportedBalance();
    void firstImportMeetsTheBanksBalance_data();
    void firstImportMeetsTheBanksBalance();
    void balanceAfterImportIsWhatTheImportLeaves_data();
    void balanceAfterImportIsWhatTheImportLeaves();
    void bankFieldsFollowTheImport_data();
    void bankFieldsFollowTheImport();
    void transferCounterAccounts();
    void writeBackKeepsAmountsAndLoanParts();
    void changeDetection_data();
    void changeDetection();
    void checkBeforeImportNamesWhatIsMissing_data();
    void checkBeforeImportNamesWhatIsMissing();
    void logEntryTravelsInChangeFiles();
    void oneLineIsStoredSkippedReplacedOrPassedOver_data();
    void oneLineIsStoredSkippedReplacedOrPassedOver();
};

// ---- Skip and Replace -----------------------------------------------------------------------

// Sixteen billing cycles of two cards in one file, each cycle repeating the last row of the one
// before: filed as one statement each, they import every row once, and a second time none.
void StatementImportTest::cardCyclesImportEveryRowOnceAndAgainNone()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    // The same shared pointers are kept for the whole test, because importEach compares them with
    // the accounts the parsers find.
    QList<std::shared_ptr<Balance>> cards;
    for (const char* id : {"4111", "5500"}) {
        auto card = std::make_shared<Balance>();
        card->setName(QStringLiteral("Card %1").arg(QLatin1String(id)));
        card->setBalanceType(1);
        // The two cards differ in name and OFX account id, and importEach expects every parsed
        // statement to lead to one of them.
        card->setOfxAccountId(QString::fromLatin1(id));
        QVERIFY(f.balances->addObject(card, true, SyncPtr(), false, false));
        cards.append(card);
    }
    // The source file lies in a folder of its own, outside the profile's documents, so the
    // statements listed later must have been put there by handleDocumentOpenURL. The folder is
    // removed when the test ends.
    QTemporaryDir outside;
    const QString original = QDir(outside.path()).filePath(QStringLiteral("cards.ofx"));
    QFile file(original);
    const QByteArray bytes = test::fixtureBytes(QStringLiteral("cards_16.sgml"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing flushes the buffered bytes to disk. Opened by its path before that, the file could
    // still look cut short.
    file.close();
    QVERIFY(OfxFileLogic::handleDocumentOpenURL(original));
    const QStringList names = OfxFileLogic::getArrayOfOfxFiles();
    // Two cards with eight cycles each make 16 separate statements out of the one file.
    QCOMPARE(names.size(), 16);

    // Parses and imports the statements one at a time and reports failure by its result: QVERIFY
    // returns without a value, so it cannot be used inside a lambda that returns bool. offered
    // starts from zero on each call and counts the lines that were not yet imported.
    const auto importEach = [&](int& offered) {
        offered = 0;
        for (const QString& name : names) {
            // A new parser for each file and each round reads the imported state afresh. Because
            // one statement is imported before the next is parsed, a row shared by two cycles is
            // already stored when it turns up again, and is not counted twice.
            OfxFileParser parser(f.profile->documents().filePath(name));
            parser.setFileName(name);
            if (!parser.parse())
                return false;
            // contains() compares shared pointers, so the parser has to hand out the very object
            // added above, not another copy of the same account.
            if (!cards.contains(parser.balance()))
                return false;
            // Counted before importAll, since the import itself turns new lines into imported
            // ones.
            for (const auto& line : parser.transactions())
                offered += line->imported() ? 0 : 1;
            if (!f.importAll(parser, false, day(2024, 9, 1), parser.balance()))
                return false;
        }
        return true;
    };
    int offered = 0;
    QVERIFY(importEach(offered));
    // 8 cycles of 3 rows for each card.
    QCOMPARE(offered, 48);
    QCOMPARE(f.importedCount(), 48);
    // The total of 48 alone would not show rows filed under the wrong card; 8 cycles of 3 rows
    // must give 24 on each.
    for (const auto& card : cards) {
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `ofxId` <> '' "
                                        "AND `cashFlowPrimaryKey` = '%1'")
                             .arg(card->primaryKey())),
                 24);
    }

    // In the second round no line is left to tick, and importArray still has to answer true for
    // every statement.
    QVERIFY(importEach(offered));
    QCOMPARE(offered, 0);
    QCOMPARE(f.importedCount(), 48);
}

void StatementImportTest::skipStoresNothingAndStampsEveryLine()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const QByteArray bytes = test::fixtureBytes(QStringLiteral("statement1.sgml"));
    QVERIFY(!bytes.isEmpty());
    auto first = f.read(bytes);
    QVERIFY(f.parsed);
    // The fixture holds one payment and one salary line; the test tells them apart by income().
    QCOMPARE(first->transactions().size(), 2);
    const QDateTime stamp1 = day(2024, 3, 20, 9);
    f.import->fillCashForTransfers(*first, f.checking, true);
    // Only the payment is ticked; the salary line stays out.
    for (const auto& line : first->transactions())
        line->setSelected(!line->income());
    // An empty date and a sum of 0 are passed, so no bank balance takes part in this test.
    QVERIFY(f.import->importArray(first->transactions(), false, stamp1, f.checking,
                                  first->accountId(), {}, 0));
    QCOMPARE(f.importedCount(), 1);
    // The unticked line is logged too, naming a transaction that does not exist.
    for (const auto& line : first->transactions()) {
        // The log is searched by the key of the line's own transaction, whether or not that
        // transaction was stored. A result of another type becomes null and fails the check below.
        const auto entry = std::dynamic_pointer_cast<ImportTransactionLog>(
            f.log->getObjectByTransactionPrimaryKey(line->transaction()->primaryKey()));
        QVERIFY(entry);
        QCOMPARE(entry->importedDate(), stamp1);
        QCOMPARE(entry->balancePrimaryKey(), f.checking->primaryKey());
        // The logged key leads to one row for the ticked payment and to none for the salary line.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                        "`primaryKey` = '%1'")
                             .arg(entry->transactionPrimaryKey())),
                 line->income() ? 0 : 1);
    }

    auto second = f.read(bytes);
    const QDateTime stamp2 = day(2024, 3, 21, 9);
    f.import->fillCashForTransfers(*second, f.checking, true);
    // Ticks only the line that is already stored, the opposite of importAll. With replace set to
    // false, this is the Skip case.
    for (const auto& line : second->transactions())
        line->setSelected(line->imported());
    // Makes sure the second reading recognised the payment; with nothing ticked, the unchanged row
    // count below would prove nothing about Skip.
    QCOMPARE(std::count_if(second->transactions().cbegin(), second->transactions().cend(),
                           [](const auto& line) { return line->imported(); }),
             1);
    const QString rowsBefore =
        f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`"));
    QVERIFY(f.import->importArray(second->transactions(), false, stamp2, f.checking,
                                  second->accountId(), {}, 0));
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`")),
             rowsBefore);
    // Both lines carry the second stamp now, the skipped payment as well as the salary line that
    // was left out.
    for (const auto& line : second->transactions()) {
        const auto entry = std::dynamic_pointer_cast<ImportTransactionLog>(
            f.log->getObjectByTransactionPrimaryKey(line->transaction()->primaryKey()));
        QVERIFY(entry);
        QCOMPARE(entry->importedDate(), stamp2);
    }
    // The stored payment keeps its one entry; each reading of the salary line has its own.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `importedTransactionLog`")), 3);
    // The account's date moves on too, although this run stored no transaction.
    QCOMPARE(f.checking->ofxLastUpdateDate(), stamp2);
}

void StatementImportTest::replaceAddsDeletedRowAgainAndMovesSumByDifference()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    // Starting point: 10 and 20 spent bring the account to -30.
    auto first = f.statement(importRow("A", "-10.00") + importRow("B", "-20.00"));
    QVERIFY(f.importAll(*first, false, day(2024, 3, 20)));
    QCOMPARE(f.checking->sum(), -30.0);
    // Deletes the stored transaction through the line that imported it, which takes the sum from
    // -30 back to -20.
    const auto deleted = lineOf(*first, QStringLiteral("A"))->transaction();
    QVERIFY(f.logic->deleteWithUnregisteredObject(deleted, false));
    QCOMPARE(f.storedSum(f.checking), -20.0);

    // The bank corrected B's amount.
    auto second = f.statement(importRow("A", "-10.00") + importRow("B", "-25.00"));
    // A line counts as imported only while its row exists: A is new again after the deletion, and
    // B is still known although its amount has changed.
    QVERIFY(!lineOf(*second, QStringLiteral("A"))->imported());
    QVERIFY(lineOf(*second, QStringLiteral("B"))->imported());
    f.import->fillCashForTransfers(*second, f.checking, true);
    for (const auto& line : second->transactions())
        line->setSelected(true);
    // With replace set, A is added anew and B is overwritten. The sum goes from -20 by -10 for A
    // and by -5 for B, the step from -20 to -25, and ends at -35. Booking B's full amount on top
    // of the old one would give -55.
    QVERIFY(f.import->importArray(second->transactions(), true, day(2024, 3, 21), f.checking,
                                  second->accountId(), {}, 0));
    QVERIFY(!f.keyOfRow(f.rowKey(QStringLiteral("A"))).isEmpty());
    QCOMPARE(f.importedCount(), 2);
    QCOMPARE(f.storedSum(f.checking), -35.0);
    QCOMPARE(f.checking->sum(), -35.0);
}

void StatementImportTest::lineMovedAwayAndBackReplacesItsStoredTransaction()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    QVERIFY(savings);
    auto first = f.statement(importRow("M", "-40.00"));
    QVERIFY(f.importAll(*first, false, day(2024, 3, 20)));
    // The key of the stored row is kept to show later that the replacement wrote over this row and
    // did not delete it and add another.
    const QString storedKey = f.keyOfRow(f.rowKey(QStringLiteral("M")));
    QVERIFY(!storedKey.isEmpty());

    auto second = f.statement(importRow("M", "-40.00"));
    const auto line = lineOf(*second, QStringLiteral("M"));
    QVERIFY(line->imported());
    // Whether a line is imported depends on its account, since the account's key is part of the
    // statement id. M is not stored under savings, so the answer turns to false, and it turns back
    // with the account.
    line->setOfxCashFlow(savings);
    QVERIFY(!line->imported());
    line->setOfxCashFlow(f.checking);
    QVERIFY(line->imported());
    // Before the import the line has a transaction with a key of its own, although its row is
    // known to be stored.
    QVERIFY(line->transaction()->primaryKey() != storedKey);

    line->setSelected(true);
    // The import has to find the stored row by its statement id and give that row's key to the
    // line's transaction. Had the line kept its own key, a second row for M would appear and the
    // sum would be -80, not -40.
    QVERIFY(f.import->importArray(second->transactions(), true, day(2024, 3, 21), f.checking,
                                  second->accountId(), {}, 0));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `ofxId` = '%1'")
                         .arg(f.rowKey(QStringLiteral("M")))),
             1);
    QCOMPARE(f.keyOfRow(f.rowKey(QStringLiteral("M"))), storedKey);
    QCOMPARE(line->transaction()->primaryKey(), storedKey);
    QCOMPARE(f.storedSum(f.checking), -40.0);
    QCOMPARE(f.checking->sum(), -40.0);
    // The short stay with savings must leave no amount there.
    QCOMPARE(f.storedSum(savings), 0.0);
}

// ---- Confirmations and failures --------------------------------------------------------------

void StatementImportTest::chosenConfirmationGivesWayToImportedTransaction()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    // Adding and registering are two steps; after the second one the 40 counts in the account's
    // sum.
    const auto byHand = f.addTransaction(TransactionType::Expense, f.checking, 40, day(2024, 3, 5));
    QVERIFY(byHand);
    QVERIFY(f.logic->registerTransaction(byHand, false));
    QCOMPARE(f.checking->sum(), -40.0);

    auto parser = f.statement(importRow("C", "-40.00"));
    const auto line = lineOf(*parser, QStringLiteral("C"));
    // A candidate for confirmation is passed as an OfxTransaction that wraps the stored
    // transaction, not as the transaction itself.
    auto candidate = std::make_shared<OfxTransaction>();
    candidate->setTransaction(byHand);
    line->setConfirmationObject(candidate);
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 20)));

    // The row entered by hand is gone, and the imported one stands in the register under the key
    // of the line's transaction.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = "
                                    "'%1'")
                         .arg(byHand->primaryKey())),
             0);
    QCOMPARE(f.keyOfRow(f.rowKey(QStringLiteral("C"))), line->transaction()->primaryKey());
    // Still -40: the hand-entered 40 went out as the imported 40 came in. Keeping both would give
    // -80.
    QCOMPARE(f.storedSum(f.checking), -40.0);
    QCOMPARE(f.checking->sum(), -40.0);
}

void StatementImportTest::failedWriteLeavesEverythingAsBefore()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto byHand = f.addTransaction(TransactionType::Expense, f.checking, 40, day(2024, 3, 5));
    QVERIFY(byHand);
    QVERIFY(f.logic->registerTransaction(byHand, false));
    // The counts below serve as the state to return to, so settle() comes before they are taken,
    // and again after the failed import before they are compared.
    f.settle();

    auto parser = f.statement(importRow("C", "-40.00") + importRow("D", "-7.50"));
    const auto line = lineOf(*parser, QStringLiteral("C"));
    auto candidate = std::make_shared<OfxTransaction>();
    candidate->setTransaction(byHand);
    // Tying C to the hand-entered transaction makes the first line both add and remove something,
    // so the rollback has more to restore than added rows.
    line->setConfirmationObject(candidate);
    const auto lineTransaction = line->transaction();
    const QString journalBefore =
        f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `sync`"));
    const QString rowsBefore =
        f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`"));
    // The second line's statement record cannot be stored, after the first line went in whole.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuseStatementRecord` BEFORE "
                                           "INSERT ON `ofx` WHEN NEW.`FITID` = 'D' BEGIN SELECT "
                                           "RAISE(ABORT, 'refused'); END")));

    // RAISE(ABORT) undoes only the statement that hit the trigger, and SQLite leaves the
    // transaction open. The work already done for C is therefore taken back only if the import
    // rolls back as a whole, which the checks below establish.
    QVERIFY(!f.importAll(*parser, false, day(2024, 3, 20)));
    f.settle();

    // Even the change journal must be as long as before; entries left in it would speak of changes
    // that did not last.
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `sync`")), journalBefore);
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`")),
             rowsBefore);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `importedTransactionLog`")), 0);
    QCOMPARE(f.importedCount(), 0);
    // The hand-entered transaction is read from the database again, since C's import had replaced
    // it before D failed.
    QCOMPARE(f.logic->getObjectFromBase(byHand->primaryKey())->sum(), 40.0);
    QCOMPARE(f.checking->sum(), -40.0);
    QCOMPARE(f.storedSum(f.checking), -40.0);
    QVERIFY(!f.checking->ofxLastUpdateDate().isValid());
    // The lines in memory have to be reset along with the database. A line still marked as
    // imported would not be ticked by importAll in the retry below.
    for (const auto& each : parser->transactions())
        QVERIFY2(!each->imported(), qPrintable(each->ofx()->FITID()));
    QCOMPARE(line->transaction()->primaryKey(), lineTransaction->primaryKey());
    // The alert may arrive later, so the test waits for it, up to 30 seconds. After settle() the
    // count is checked once more, to catch a second alert for the same failure.
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts().size(), 1, 30000);
    f.settle();
    QCOMPARE(f.shell->errorAlerts().size(), 1);

    // Once the statement can be stored, the same lines import as if nothing had happened.
    QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER `refuseStatementRecord`")));
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 21)));
    QCOMPARE(f.importedCount(), 2);
    // 40 for C and 7.50 for D. The hand-entered 40 has given way this time, or the sum would be
    // -87.5.
    QCOMPARE(f.storedSum(f.checking), -47.5);
}

void StatementImportTest::failedKeywordLeavesTheImportStanding_data()
{
    // The list holds the words expected in the keyword table after the second import; it is empty
    // where the trigger refuses them.
    QTest::addColumn<bool>("refuseKeywords");
    QTest::addColumn<QStringList>("learned");
    QTest::newRow("words learned") << false << QStringList{QStringLiteral("COFFEE")};
    QTest::newRow("keyword insert fails") << true << QStringList{};
}

void StatementImportTest::failedKeywordLeavesTheImportStanding()
{
    QFETCH(bool, refuseKeywords);
    QFETCH(QStringList, learned);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto dining = f.addCategory(QStringLiteral("Dining"), 2);
    QVERIFY(dining);
    // The first import stores a line with COFFEE under Dining, so the second can find an earlier
    // use of the word. This import alone stores no keyword: the trigger is created only
    // afterwards, and the refusing row still expects an empty table.
    auto first = f.statement(importRow("K1", "-4.00", "20240301120000", "DEBIT", "COFFEE"));
    lineOf(*first, QStringLiteral("K1"))->transaction()->setCategory(dining);
    QVERIFY(f.importAll(*first, false, day(2024, 3, 2)));
    if (refuseKeywords)
        QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuseKeyWord` BEFORE INSERT "
                                               "ON `keyWords` BEGIN SELECT RAISE(ABORT, "
                                               "'refused'); END")));

    auto second = f.statement(importRow("K2", "-5.00", "20240303120000", "DEBIT", "COFFEE"));
    lineOf(*second, QStringLiteral("K2"))->transaction()->setCategory(dining);
    // The import has to answer true in both rows of the table. A refused keyword costs only the
    // keyword; the transaction and the sum of -4 - 5 = -9 stay.
    QVERIFY(f.importAll(*second, false, day(2024, 3, 4)));
    QCOMPARE(f.importedCount(), 2);
    QCOMPARE(f.storedSum(f.checking), -9.0);
    QStringList words;
    for (const QString& word : {QStringLiteral("COFFEE")}) {
        if (f.count(QStringLiteral("SELECT COUNT(*) FROM `keyWords` WHERE `keyWord` = '%1'")
                        .arg(word)) > 0)
            words.append(word);
    }
    QCOMPARE(words, learned);
}

void StatementImportTest::wordRepeatedWithinOneStatementIsLearned()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto dining = f.addCategory(QStringLiteral("Dining"), 2);
    const auto groceries = f.addCategory(QStringLiteral("Groceries"), 2);
    QVERIFY(dining && groceries);
    // The second line learns from the first, stored moments before in the same import; the
    // word met with another category later is forgotten again.
    auto parser = f.statement(importRow("L1", "-4.00", "20240301120000", "DEBIT", "BAKERY CORNER") +
                              importRow("L2", "-5.00", "20240302120000", "DEBIT", "BAKERY CORNER") +
                              importRow("L3", "-6.00", "20240303120000", "DEBIT", "CORNER SHOP") +
                              importRow("L4", "-7.00", "20240304120000", "DEBIT", "CORNER SHOP"));
    // Categories are set on the parsed lines before the import, in place of the user's choice,
    // because learning a word needs a category to tie it to.
    for (const char* fitid : {"L1", "L2"})
        lineOf(*parser, QLatin1String(fitid))->transaction()->setCategory(dining);
    for (const char* fitid : {"L3", "L4"})
        lineOf(*parser, QLatin1String(fitid))->transaction()->setCategory(groceries);
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 5)));
    // BAKERY occurs in L1 and L2, both Dining, and SHOP in L3 and L4, both Groceries, so each is
    // learned with its category. CORNER occurs in all four lines under both categories, so it
    // points to neither and must not be left in the table.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `categoryId` FROM `keyWords` WHERE `keyWord` = 'BAKERY'")),
             dining->primaryKey());
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `categoryId` FROM `keyWords` WHERE `keyWord` = 'SHOP'")),
             groceries->primaryKey());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `keyWords` WHERE `keyWord` = "
                                    "'CORNER'")),
             0);
}

void StatementImportTest::payeeNamedOnSeveralLinesIsStoredOnce()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    // Each line brings its own new payee; the first one stored serves the later lines, whose
    // name matches it regardless of case.
    auto parser = f.statement(importRow("P1", "-4.00", "20240301120000", "DEBIT", {}, "ACME") +
                              importRow("P2", "-5.00", "20240302120000", "DEBIT", {}, "Bistro") +
                              importRow("P3", "-6.00", "20240303120000", "DEBIT", {}, "ACME") +
                              importRow("P4", "-7.00", "20240304120000", "DEBIT", {}, "Acme"));
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 5)));
    // LIKE ignores the case of ASCII letters in SQLite, so a separate payee stored as "Acme" would
    // be counted here and make it 2. The plain = used further down does tell the two spellings
    // apart.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `payee` WHERE `name` LIKE 'acme'")), 1);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `payee` WHERE `name` = 'Bistro'")), 1);
    // The stored payee keeps the spelling of the first line, and P1, P3 and P4 all refer to it.
    const QString acme = f.profile->firstText(
        QStringLiteral("SELECT `primaryKey` FROM `payee` WHERE `name` = 'ACME'"));
    QVERIFY(!acme.isEmpty());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                    "`payeePrimaryKey` = '%1'")
                         .arg(acme)),
             3);
}

// ---- The account after an import --------------------------------------------------------------

void StatementImportTest::cardStoresLimitLessReportedBalance_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("recorded");
    // With a limit, what is recorded is the limit less the reported balance: 2,500 - 600 = 1,900.
    // Without one the reported 600 is recorded as it is, not as 0 - 600.
    QTest::newRow("limit 2,500") << 2500.0 << 1900.0;
    QTest::newRow("no limit") << 0.0 << 600.0;
}

void StatementImportTest::cardStoresLimitLessReportedBalance()
{
    QFETCH(double, limit);
    QFETCH(double, recorded);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(card);
    card->setLimit(limit);
    // The limit is stored before the statement is read, so the import works with an account whose
    // object and row agree.
    QVERIFY(f.balances->editObject(card, true, SyncPtr(), false, false));
    auto parser = f.statement(importRow("1", "-12.00"), test::ledgerBalance("600.00"));
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 20), card));
    // Reads the recorded balance from its table. The line's own amount of 12 plays no part in it.
    QCOMPARE(f.profile
                 ->firstText(QStringLiteral("SELECT `ofxBalance` FROM `ofxBalance` WHERE "
                                            "`balancePrimaryKey` = '%1'")
                                 .arg(card->primaryKey()))
                 .toDouble(),
             recorded);
}

void StatementImportTest::firstImportMeetsTheBanksBalance_data()
{
    QTest::addColumn<double>("earlierExpense");
    QTest::addColumn<double>("opening");
    QTest::addColumn<double>("sum");
    // An unused account takes the opening balance that makes the sum meet the bank: 425 + 75 =
    // 500. An account with an earlier expense keeps its opening balance of 0 and simply adds up to
    // -10 - 75 = -85, whatever the bank reports.
    QTest::newRow("first import") << 0.0 << 500.0 << 425.0;
    QTest::newRow("account in use keeps its opening balance") << 10.0 << 0.0 << -85.0;
}

void StatementImportTest::firstImportMeetsTheBanksBalance()
{
    QFETCH(double, earlierExpense);
    QFETCH(double, opening);
    QFETCH(double, sum);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(cash);
    // The opening transaction must exist beforehand, as the import is expected to change its
    // amount; the check for 0.0 below fails if it is missing.
    QVERIFY(f.balances->addOpenBalanceTransaction(cash));
    if (earlierExpense > 0) {
        const auto earlier =
            f.addTransaction(TransactionType::Expense, cash, earlierExpense, day(2024, 2, 1));
        QVERIFY(earlier && f.logic->registerTransaction(earlier, false));
    }
    QCOMPARE(f.openingSum(cash), 0.0);
    auto parser = f.statement(importRow("1", "-75.00"), test::ledgerBalance("425.00"));
    QVERIFY(f.importAll(*parser, false, day(2024, 3, 20), cash));
    QCOMPARE(f.openingSum(cash), opening);
    QCOMPARE(f.storedSum(cash), sum);
    QCOMPARE(cash->sum(), sum);
}

void StatementImportTest::balanceAfterImportIsWhatTheImportLeaves_data()
{
    // The statement's lines are 75, 0.50 and 3, together 78.50, and the bank reports 425. The
    // first import ends at that 425. Without the third line, 500 - 75.50 = 424.50 is left.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<double>("expected");
    // The account holds its opening balance of 0 and, but in the first case, a salary of 500.
    QTest::newRow("first import meets the bank") << QStringLiteral("first") << 425.0;
    QTest::newRow("unticked line left out") << QStringLiteral("unticked") << 424.5;
    QTest::newRow("replaced line counts its difference") << QStringLiteral("replace") << 421.5;
    QTest::newRow("tied line takes the hand-entered one's place")
        << QStringLiteral("tied") << 421.5;
}

void StatementImportTest::balanceAfterImportIsWhatTheImportLeaves()
{
    QFETCH(QString, situation);
    QFETCH(double, expected);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(cash);
    QVERIFY(f.balances->addOpenBalanceTransaction(cash));
    if (situation != QLatin1String("first")) {
        const auto salary = f.addTransaction(TransactionType::Income, cash, 500, day(2024, 2, 1));
        QVERIFY(salary && f.logic->registerTransaction(salary, false));
    }
    std::shared_ptr<Transaction> byHand;
    if (situation == QLatin1String("replace"))
        QVERIFY(f.addImported(cash, f.rowKey(QStringLiteral("1"), cash), 72, day(2024, 3, 5)));
    if (situation == QLatin1String("tied")) {
        byHand = f.addTransaction(TransactionType::Expense, cash, 0.5, day(2024, 3, 4));
        QVERIFY(byHand && f.logic->registerTransaction(byHand, false));
    }
    auto parser = f.statement(importRow("1", "-75.00") + importRow("2", "-0.50") +
                                  importRow("3", "-3.00", "20240306120000"),
                              test::ledgerBalance("425.00"));
    f.import->fillCashForTransfers(*parser, cash, true);
    // The preview below is worked out for the parser's account, so it is set to the one that
    // receives the import.
    parser->setBalance(cash);
    // Ticks lines that are already stored as well, unlike importAll, because the replaced line has
    // to take part.
    for (const auto& line : parser->transactions())
        line->setSelected(!(situation == QLatin1String("unticked") && line->ofx()->FITID() == "3"));
    if (byHand) {
        auto candidate = std::make_shared<OfxTransaction>();
        candidate->setTransaction(byHand);
        parser->selectConfirmationTransaction(candidate, lineOf(*parser, QStringLiteral("2")));
    }
    // The preview has to be read before importArray runs, while the lines are still waiting;
    // afterwards it is held against the sum really stored.
    const double shown = parser->sumAfterImport();
    QVERIFY(f.import->importArray(parser->transactions(), true, day(2024, 3, 20), cash,
                                  parser->statementAccount(), parser->availableBalanceDate(),
                                  parser->availableBalanceSum()));
    QCOMPARE(f.storedSum(cash), expected);
    QCOMPARE(shown, expected);
}

void StatementImportTest::bankFieldsFollowTheImport_data()
{
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<bool>("takenByAnother");
    QTest::addColumn<QByteArray>("posted");
    QTest::addColumn<QDateTime>("updateFrom");
    // The date to update from is that of the imported line, noon on 5 March. A line dated 1 April
    // lies after the import on 20 March, so the import's own date is taken instead.
    QTest::newRow("free id, earliest imported date")
        << QStringLiteral("X1") << false << QByteArray("20240305120000") << day(2024, 3, 5, 12);
    QTest::newRow("id of another account")
        << QStringLiteral("X2") << true << QByteArray("20240305120000") << day(2024, 3, 5, 12);
    QTest::newRow("dated after the import")
        << QStringLiteral("X3") << false << QByteArray("20240401120000") << day(2024, 3, 20);
}

void StatementImportTest::bankFieldsFollowTheImport()
{
    QFETCH(QString, accountId);
    QFETCH(bool, takenByAnother);
    QFETCH(QByteArray, posted);
    QFETCH(QDateTime, updateFrom);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto account = f.addAccount(Balance::kCash, QStringLiteral("Everyday"));
    QVERIFY(account);
    // The account begins with a bank id but no account id, so the test can tell "left alone" from
    // "set anew" for both fields.
    account->setOfxBankId(QStringLiteral("BANK"));
    QVERIFY(f.balances->editObject(account, true, SyncPtr(), false, false));
    if (takenByAnother) {
        // Gives the id to the checking account first, which makes it unavailable to the account
        // under test.
        f.checking->setOfxAccountId(accountId);
        QVERIFY(f.balances->editObject(f.checking, true, SyncPtr(), false, false));
    }
    auto parser = f.statement(importRow("1", "-5.00", posted));
    const QDateTime stamp = day(2024, 3, 20);
    f.import->fillCashForTransfers(*parser, account, true);
    for (const auto& line : parser->transactions())
        line->setSelected(true);
    // The account id comes from the table and not from the parser, so the statement text can stay
    // the same for all rows.
    QVERIFY(f.import->importArray(parser->transactions(), false, stamp, account, accountId, {}, 0));

    // A free id is taken over and the old bank id is cleared. An id that belongs to another
    // account leaves both fields as they were, so two accounts do not end up with the same one.
    QCOMPARE(account->ofxAccountId(), takenByAnother ? QString() : accountId);
    QCOMPARE(account->ofxBankId(), takenByAnother ? QStringLiteral("BANK") : QString());
    QCOMPARE(account->ofxUpdateFromDate(), updateFrom);
    QCOMPARE(account->ofxLastUpdateDate(), stamp);
    const auto entry =
        std::dynamic_pointer_cast<ImportTransactionLog>(f.log->getObjectByTransactionPrimaryKey(
            parser->transactions().first()->transaction()->primaryKey()));
    QVERIFY(entry);
    QCOMPARE(entry->importedDate(), account->ofxLastUpdateDate());
    // What the account shows is what is stored.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `ofxAccountId` FROM `balance` WHERE `primaryKey` = '%1'")
                     .arg(account->primaryKey())),
             account->ofxAccountId());
}

// ---- Transfers and the row editor ---------------------------------------------------------------

void StatementImportTest::transferCounterAccounts()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    const auto brokerage = f.addAccount(Balance::kCash, QStringLiteral("Brokerage"));
    QVERIFY(savings && brokerage);
    // The latest transfer out of the account went to the brokerage.
    auto earlier = f.addTransaction(TransactionType::Transfer, f.checking, 100, day(2024, 2, 1));
    QVERIFY(earlier);
    // A transfer has a second account and a second amount besides the first pair, and both are
    // needed for the money to arrive at the brokerage.
    earlier->setSecondCashFlow(brokerage);
    earlier->setSecondSum(100);
    QVERIFY(f.logic->editObject(earlier, true, SyncPtr(), false, false));

    auto parser =
        f.statement(importRow("T1", "-50.00", "20240305120000", "TRANSFER", "To my savings.") +
                    importRow("T2", "-60.00", "20240306120000", "TRANSFER", "monthly payment") +
                    importRow("T3", "-70.00", "20240307120000", "TRANSFER", "standing order") +
                    importRow("T4", "-80.00", "20240308120000", "TRANSFER"));
    f.import->fillCashForTransfers(*parser, f.checking, true);

    // Names the counter-account chosen for a line, with "none" for a missing one, so that a failed
    // comparison shows a readable name and no null is followed.
    const auto counterOf = [&](const char* fitid) {
        const auto account = lineOf(*parser, QLatin1String(fitid))->cashFlow();
        return account ? account->name() : QStringLiteral("none");
    };
    // T1's memo names the savings account, found despite the small letter and the full stop. T2
    // and T3 have memos that name no account and follow the latest transfer. T4 has no memo and
    // gets the first other account.
    QCOMPARE(counterOf("T1"), QStringLiteral("Savings"));
    QCOMPARE(counterOf("T2"), QStringLiteral("Brokerage"));
    QCOMPARE(counterOf("T3"), QStringLiteral("Brokerage"));
    // The expected account is looked up and not written down, since the profile may hold accounts
    // besides the two added here.
    const QString firstOther = f.profile->firstText(
        QStringLiteral("SELECT `name` FROM `balance` WHERE `isDeleted` = 0 AND `primaryKey` <> "
                       "'%1' ORDER BY rowid LIMIT 1")
            .arg(f.checking->primaryKey()));
    QCOMPARE(counterOf("T4"), firstOther);
    QCOMPARE(lineOf(*parser, QStringLiteral("T1"))->transaction()->secondSum(), 50.0);

    // The counter-account goes with the transfer into the register.
    for (const auto& line : parser->transactions())
        line->setSelected(true);
    QVERIFY(f.import->importArray(parser->transactions(), false, day(2024, 3, 20), f.checking,
                                  parser->accountId(), {}, 0));
    // T4's 80 goes to the first other account, so savings holds 50 or 50 + 80 = 130, depending on
    // which account that is.
    QCOMPARE(f.storedSum(savings), firstOther == QLatin1String("Savings") ? 130.0 : 50.0);
    // The brokerage has the earlier 100 plus 60 and 70 from T2 and T3. Checking has paid the same
    // 100 and all four lines: 50 + 60 + 70 + 80 = 260.
    QCOMPARE(f.storedSum(brokerage), 100.0 + 130.0);
    QCOMPARE(f.storedSum(f.checking), -100.0 - 260.0);
}

void StatementImportTest::writeBackKeepsAmountsAndLoanParts()
{
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    const auto loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    QVERIFY(savings && loan);
    // 250000.03 needs more digits than a 32-bit float keeps, which would turn it into
    // 250000.03125. The amount thus shows any loss of precision on the way through the line and
    // the database.
    auto parser = f.statement(importRow("W1", "-250000.03", "20240305120000", "TRANSFER", "house") +
                              importRow("W2", "-120.00", "20240306120000", "DEBIT", "loan"));
    f.import->fillCashForTransfers(*parser, f.checking, true);

    const auto transfer = lineOf(*parser, QStringLiteral("W1"));
    f.import->insertDataToTransaction(transfer, 250000.03, 250000.03, savings, nullptr, nullptr,
                                      QStringLiteral("house"), nullptr, nullptr, QString(), nullptr,
                                      *parser);
    QCOMPARE(transfer->transaction()->secondSum(), 250000.03);
    QCOMPARE(transfer->transaction()->sum(), 250000.03);
    QCOMPARE(transfer->transaction()->secondCashFlow()->primaryKey(), savings->primaryKey());

    const auto repayment = lineOf(*parser, QStringLiteral("W2"));
    repayment->transaction()->setTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Repayment));
    // Values other than zero are set first, so that the zeros expected below can only come from
    // the call.
    repayment->transaction()->setInterest(3);
    repayment->transaction()->setExtraPayment(4);
    // Both amounts are passed as 0, yet the principal must come out as the line's full 120.
    // Interest and extra payment are reset, so the three parts still add up to what the bank
    // booked.
    f.import->insertDataToTransaction(repayment, 0, 0, nullptr, nullptr, loan,
                                      QStringLiteral("loan"), nullptr, nullptr, QString(), nullptr,
                                      *parser);
    QCOMPARE(repayment->transaction()->principal(), 120.0);
    QCOMPARE(repayment->transaction()->interest(), 0.0);
    QCOMPARE(repayment->transaction()->extraPayment(), 0.0);
    QCOMPARE(repayment->transaction()->liabilities()->primaryKey(), loan->primaryKey());

    for (const auto& line : parser->transactions())
        line->setSelected(true);
    QVERIFY(f.import->importArray(parser->transactions(), false, day(2024, 3, 20), f.checking,
                                  parser->accountId(), {}, 0));
    // The second amount is compared as text, so the cents must be in the database exactly, with no
    // tolerance for floating-point differences.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `secondSum` FROM `transactions` WHERE `ofxId` = '%1'")
                     .arg(f.rowKey(QStringLiteral("W1")))),
             QStringLiteral("250000.03"));
    QCOMPARE(f.storedSum(savings), 250000.03);
}

void StatementImportTest::changeDetection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched expense") << QString() << false;
    QTest::newRow("another memo") << QStringLiteral("memo") << true;
    QTest::newRow("a payee added") << QStringLiteral("payee") << true;
    QTest::newRow("another check number") << QStringLiteral("check") << true;
    // In this table a tied match counts as a change even when no other field differs.
    QTest::newRow("a match chosen") << QStringLiteral("match") << true;
    QTest::newRow("untouched repayment") << QStringLiteral("repayment") << false;
    QTest::newRow("repayment of another loan") << QStringLiteral("loan") << true;
    QTest::newRow("transfer amount a cent off") << QStringLiteral("transfer") << true;
}

void StatementImportTest::changeDetection()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    ImportFixture f;
    QVERIFY(f.isValid());
    const auto loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    const auto other = f.addAccount(Balance::kOtherLiability, QStringLiteral("Other loan"));
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    QVERIFY(loan && other && savings);
    auto parser = f.statement(importRow("E", "-12.00", "20240305120000", "DEBIT", "lunch"));
    f.import->fillCashForTransfers(*parser, f.checking, true);
    const auto line = lineOf(*parser, QStringLiteral("E"));
    const auto t = line->transaction();

    // The arguments start as copies of the line's own values, and each case then alters at most
    // one of them. A true answer can therefore be traced to that single field.
    double sum = t->sum();
    double secondSum = t->secondSum();
    std::shared_ptr<Balance> counter;
    std::shared_ptr<Balance> liability;
    QString memo = t->description();
    std::shared_ptr<Payee> payee = t->payee();
    QString check = t->checkNumber();
    std::shared_ptr<OfxTransaction> match;
    if (change == QLatin1String("repayment") || change == QLatin1String("loan")) {
        // The type and the loan are set on the transaction itself, so an untouched repayment is
        // the state to compare with; only the "loan" case passes a different liability.
        t->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Repayment));
        t->setLiabilities(loan);
        liability = change == QLatin1String("loan") ? other : loan;
    } else if (change == QLatin1String("transfer")) {
        t->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Transfer));
        t->setSecondCashFlow(savings);
        t->setSecondSum(12);
        counter = savings;
        // 12.01 against 12 on the line: one cent must be enough to count as a change.
        secondSum = 12.01;
    } else if (change == QLatin1String("memo")) {
        memo = QStringLiteral("dinner");
    } else if (change == QLatin1String("payee")) {
        payee = std::make_shared<Payee>();
        payee->setName(QStringLiteral("Diner"));
    } else if (change == QLatin1String("check")) {
        check = QStringLiteral("1001");
    } else if (change == QLatin1String("match")) {
        // An empty candidate will do, because the line has none and the mere presence of one makes
        // the difference.
        match = std::make_shared<OfxTransaction>();
    }
    QCOMPARE(OfxFileLogic::checkIsChangedDataToTransaction(*line, sum, secondSum, counter, nullptr,
                                                           liability, memo, payee, t->classType(),
                                                           check, match),
             changed);
}

void StatementImportTest::checkBeforeImportNamesWhatIsMissing_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<QString>("alert");
    // This line lacks both its account and a transfer target, and passes only because it is not
    // ticked.
    QTest::newRow("unticked line passes")
        << false << int(TransactionType::Transfer) << false << QString();
    QTest::newRow("expense with its account")
        << true << int(TransactionType::Expense) << true << QString();
    // The column holds the key of the expected alert text, empty where the line may be imported.
    // Each failing row lacks a single thing, so it is clear which check speaks.
    QTest::newRow("transfer without a target") << true << int(TransactionType::Transfer) << true
                                               << QStringLiteral("OfxNoSecondCashFlowTitle");
    QTest::newRow("asset purchase without an asset") << true << int(TransactionType::AssetPurchase)
                                                     << true << QStringLiteral("OfxNoAssetsError");
    QTest::newRow("repayment without a liability")
        << true << int(TransactionType::Repayment) << true
        << QStringLiteral("OfxNoLiabilitiesError");
    QTest::newRow("expense without an account") << true << int(TransactionType::Expense) << false
                                                << QStringLiteral("OfxNoCashFlowTitleCell");
}

void StatementImportTest::checkBeforeImportNamesWhatIsMissing()
{
    QFETCH(bool, selected);
    QFETCH(int, type);
    QFETCH(bool, withAccount);
    QFETCH(QString, alert);
    ImportFixture f;
    QVERIFY(f.isValid());
    // The line is made by hand, without a parser, so that it has just the type and account the
    // table names.
    auto line = OfxTransaction::init();
    line->transaction()->setTransactionType(f.types->getTransactionTypeByIdentifier(type));
    line->transaction()->setCashFlow(withAccount ? f.checking : nullptr);
    line->setSelected(selected);
    // The answer and the alert must agree: true exactly when no alert is expected. Comparing the
    // whole list also rules out an additional alert.
    QCOMPARE(OfxFileLogic::checkOfxTransactionBeforeImport(*line), alert.isEmpty());
    QCOMPARE(f.shell->errorAlerts(),
             alert.isEmpty() ? QStringList() : QStringList{Strings::text(alert.toLatin1())});
}

void StatementImportTest::logEntryTravelsInChangeFiles()
{
    // No profile is needed here; the entry is only encoded and decoded again.
    auto entry = std::make_shared<ImportTransactionLog>();
    entry->setTransactionPrimaryKey(QStringLiteral("T-1"));
    entry->setBalancePrimaryKey(QStringLiteral("B-1"));
    entry->setImportedDate(day(2024, 3, 20, 9, 30));
    const auto copy = test::decoded<ImportTransactionLog>(test::archived(entry));
    QVERIFY(copy);
    // The copy must have the same primary key and not one of its own, or it would pass for a
    // different entry.
    QCOMPARE(copy->primaryKey(), entry->primaryKey());
    QCOMPARE(copy->transactionPrimaryKey(), QStringLiteral("T-1"));
    QCOMPARE(copy->balancePrimaryKey(), QStringLiteral("B-1"));
    // The date has a time of day, 9:30, so a format that kept only the day would fail here.
    QCOMPARE(copy->importedDate(), day(2024, 3, 20, 9, 30));
}

// ---- One line ---------------------------------------------------------------------------------

void StatementImportTest::oneLineIsStoredSkippedReplacedOrPassedOver_data()
{
    // Each state names one way to prepare the line, and replace is the flag passed to
    // importOfxTransaction.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("replace");
    // The answer; the statement rows stored; the stored sum; whether the line counts as imported,
    // and its sum in memory.
    QTest::addColumn<QString>("expected");

    // 0.125 and 20.125 are exact in binary, so they lie truly halfway between two cents. Rounding
    // halves to the even cent gives 0.12 and 20.12, where rounding halves up would give 0.13 and
    // 20.13.
    QTest::newRow("new: stored in cents by banking rounding")
        << "new" << false << "true; 1 row; 0.12; imported, 0.12";
    // Skip leaves both sides alone: the row keeps 0.12 while the line in memory still has its
    // altered 20.125. Under Replace the two meet again at 20.12.
    QTest::newRow("imported, Skip: the stored row stays")
        << "imported" << false << "true; 1 row; 0.12; imported, 20.125";
    QTest::newRow("imported, Replace: the line's values stored over it")
        << "imported" << true << "true; 1 row; 20.12; imported, 20.12";
    // Passing a line over counts as success, so the answer is true with no row stored. The sum in
    // memory stays at 0.125, unrounded, because rounding comes only with storing.
    QTest::newRow("unticked: passed over") << "unticked" << false << "true; 0 rows; ; new, 0.125";
    // A repeated line is passed over even with replace set.
    QTest::newRow("repeated: passed over") << "repeated" << true << "true; 0 rows; ; new, 0.125";
    QTest::newRow("without account: passed over")
        << "without account" << false << "true; 0 rows; ; new, 0.125";
    QTest::newRow("without transaction: passed over")
        << "without transaction" << false << "true; 0 rows; ; new, none";
    // Here the answer is false, and the line must come back unrounded and still new, as it was
    // before the attempt.
    QTest::newRow("refused write: nothing stored, the line as it was")
        << "refused" << false << "false; 0 rows; ; new, 0.125";
}

void StatementImportTest::oneLineIsStoredSkippedReplacedOrPassedOver()
{
    QFETCH(QString, state);
    QFETCH(bool, replace);
    QFETCH(QString, expected);

    ImportFixture f;
    QVERIFY(f.isValid());
    auto parser = f.statement(importRow("A", "-0.125"));
    QVERIFY(f.parsed);
    f.import->fillCashForTransfers(*parser, f.checking, true);
    const auto line = lineOf(*parser, QStringLiteral("A"));
    QVERIFY(line);
    line->setSelected(state != QLatin1String("unticked"));
    line->setRepeated(state == QLatin1String("repeated"));
    if (state == QLatin1String("without account"))
        line->transaction()->setCashFlow(nullptr);
    if (state == QLatin1String("without transaction"))
        line->setTransaction(nullptr);
    // Imports the line once to reach this state, then changes its sum in memory only. The row and
    // the line now differ, which shows which of them wins.
    if (state == QLatin1String("imported")) {
        QVERIFY(f.import->importOfxTransaction(line, false));
        line->transaction()->setSum(20.125);
    }
    if (state == QLatin1String("refused")) {
        QVERIFY(f.profile->exec(QStringLiteral(
            "CREATE TRIGGER `refuseStatementRecord` BEFORE INSERT ON `ofx` BEGIN SELECT "
            "RAISE(ABORT, 'refused'); END")));
    }

    // The call under test. settle() follows before the database and the alerts are looked at.
    const bool answer = f.import->importOfxTransaction(line, replace);
    f.settle();
    const int rows = f.importedCount();
    const QString stored = f.profile->firstText(
        QStringLiteral("SELECT `sum` FROM `transactions` WHERE `ofxId` = '%1'").arg(f.rowKey("A")));
    const auto t = line->transaction();
    // Puts answer, row count, stored sum, state and sum in memory into one string, so a failure
    // shows them all together. Without a stored row the third part is empty, which gives the "; ;"
    // in the table. The last four values share one arg() call, so none of them is searched for
    // placeholders.
    const QString outcome =
        QStringLiteral("%1; %2 row%3; %4; %5, %6")
            .arg(answer ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(rows)
            .arg(rows == 1 ? QString() : QStringLiteral("s"), stored,
                 line->imported() ? QStringLiteral("imported") : QStringLiteral("new"),
                 t ? QString::number(t->sum()) : QStringLiteral("none"));
    QCOMPARE(outcome, expected);
    // Only the refused write tells the user, once.
    if (state == QLatin1String("refused"))
        QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts().size(), 1, 30000);
    else
        QVERIFY(f.shell->errorAlerts().isEmpty());
}

// The macro supplies main(). The .moc file is included after it because a Q_OBJECT class declared
// in a source file needs its generated code in that same file, below the class.
QTEST_MAIN(StatementImportTest)
#include "tst_statementimport.moc"
