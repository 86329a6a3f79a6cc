/*
 * Tests the import log, whose entries say which transaction came into which account at which
 * moment, and the queries that derive an account's last import and its possible duplicates from
 * them. ImportLogFixture opens a profile, fetches the logic objects and offers helpers that store
 * test records; LastImport builds on it the scene that several query tests share. An entry belongs
 * to the last import when its moment equals the account's last update date, so the tests set both
 * to the same value. The first tests cover storage, change files and failed writes, the later ones
 * the queries and the status flag that rests on them.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Strings.h"
#include "logic/ImportTransactionLogLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/OfxLogic.h"
#include "logic/SyncLogic.h"
#include "model/ImportTransactionLog.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "support/ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>

using namespace dorvask;
using namespace dorvask::test;

namespace {

using TransactionPtr = TransactionFixture::TransactionPtr;
using TransactionList = ImportTransactionLogLogic::TransactionList;

// Gives local time, so the instant depends on the zone in force when it is called. Tests that
// check window edges therefore set their ScopedTimeZone before building any dates.
QDateTime at(int year, int month, int dayOfMonth, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute, second));
}

// The memos the fixture gives its transactions, in the list's order.
QStringList labels(const TransactionList& list)
{
    QStringList names;
    // A null entry becomes a visible label instead of a crash, so a failed comparison still prints
    // the whole list.
    for (const TransactionPtr& t : list)
        names.append(t ? t->description() : QStringLiteral("<null>"));
    return names;
}

// Later than anything the fixture journals, which is stamped with the real time.
QDateTime afterEverything()
{
    // Whole seconds plus a margin: a clock at 5000.7 gives 6000. The margin holds as long as the
    // test writes its last record within about 1000 seconds of this call.
    return datewithstring::dateWithTimeInterval(std::floor(Clock::nowSecondsSince1970()) + 1000);
}

// Two cash accounts, A ("Checking") and B ("Savings"), with the import log, the statement
// records and the bank balances at hand. Transactions are labelled by their memo.
struct ImportLogFixture : BalanceFixture
{
    // Leaves early when the base fixture could not be set up, because `profile` is used right
    // after. The pointers then stay null and isValid() reports the failure, so each test has to
    // check that before it touches a member.
    ImportLogFixture()
    {
        if (!BalanceFixture::isValid())
            return;
        BaseProvider& store = profile->provider();
        // The provider is asked by class name, and the cast yields null if the logic is of another
        // type, which isValid() also catches.
        log = dynamic_cast<ImportTransactionLogLogic*>(store.getLogicForType(
            ImportTransactionLog::staticClassName(), ImportTransactionLog::staticGetClassLogic()));
        statements = dynamic_cast<OfxLogic*>(
            store.getLogicForType(Ofx::staticClassName(), Ofx::staticGetClassLogic()));
        bank = dynamic_cast<OfxBalanceLogic*>(store.getLogicForType(
            OfxBalance::staticClassName(), OfxBalance::staticGetClassLogic()));
        journal = store.logicFor<SyncLogic, Sync>();
        a = addAccount(Balance::kCash, QStringLiteral("Checking"));
        b = addAccount(Balance::kCash, QStringLiteral("Savings"));
    }

    [[nodiscard]] bool isValid() const
    {
        return BalanceFixture::isValid() && log && statements && bank && journal && a && b;
    }

    // The label is stored as the description by a second write, since addTransaction() takes no
    // text. Null means that one of the two writes failed.
    TransactionPtr add(const QString& label, qint32 identifier, const std::shared_ptr<Balance>& on,
                       double sum, const QDateTime& date,
                       qint32 classType = Transaction::Registered)
    {
        auto t = addTransaction(identifier, on, sum, date, classType);
        if (!t)
            return nullptr;
        t->setDescription(label);
        return logic->editObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // `sum` is the amount on the `from` account and `secondSum` the amount on `to`; they may
    // differ. The record is first stored with one side only and completed by another write.
    TransactionPtr transfer(const QString& label, const std::shared_ptr<Balance>& from,
                            const std::shared_ptr<Balance>& to, double sum, double secondSum,
                            const QDateTime& date)
    {
        auto t = add(label, TransactionType::Transfer, from, sum, date);
        if (!t)
            return nullptr;
        t->setSecondCashFlow(to);
        t->setSecondSum(secondSum);
        return logic->editObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // `t` and `into` must not be null. Entries that share a moment form one import. An invalid
    // date is passed on as it is, which the test for undated entries uses.
    std::shared_ptr<ImportTransactionLog>
    logEntry(const TransactionPtr& t, const std::shared_ptr<Balance>& into, const QDateTime& moment)
    {
        auto entry = std::make_shared<ImportTransactionLog>();
        entry->setTransactionPrimaryKey(t->primaryKey());
        entry->setBalancePrimaryKey(into->primaryKey());
        entry->setImportedDate(moment);
        return log->addObject(entry, true, SyncPtr(), false, false) ? entry : nullptr;
    }

    // An imported expense on the account with its statement record (its bank payee text) and
    // its log entry of the import at `moment`.
    TransactionPtr imported(const QString& label, const std::shared_ptr<Balance>& into, double sum,
                            const QDateTime& date, const QDateTime& moment,
                            const QString& payee = QStringLiteral("BOOKSTORE"))
    {
        // The order matters: the record's key must exist before the transaction can point to it,
        // and the log entry comes last, when everything it refers to is stored. A null result does
        // not undo the steps that had already succeeded.
        auto t = add(label, TransactionType::Expense, into, sum, date, Transaction::Imported);
        if (!t)
            return nullptr;
        auto record = std::make_shared<Ofx>();
        // Label "T" gives "1#T#" followed by the account's key, so a label may be used only once
        // per account.
        record->setPrimaryKey(QStringLiteral("1#%1#%2").arg(label, into->primaryKey()));
        record->setFITID(label);
        record->setPAYEE(payee);
        if (!statements->addObject(record, true, SyncPtr(), false, false))
            return nullptr;
        // This link leads from the transaction to the bank's payee text; without it the
        // last-import list could not fill in the payee.
        t->setOfxId(record->primaryKey());
        if (!logic->editObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return logEntry(t, into, moment) ? t : nullptr;
    }

    // Chooses which import counts as the account's last one: the entries with this same moment. An
    // invalid date means that there is none.
    bool setLastUpdate(const std::shared_ptr<Balance>& account, const QDateTime& moment)
    {
        account->setOfxLastUpdateDate(moment);
        return balances->editObject(account, true, SyncPtr(), false, false, false);
    }

    // The account's status once its sum is computed.
    qint32 statusNow(const std::shared_ptr<Balance>& account)
    {
        // The sum is set first because the status compares it with the bank's figure. settle() has
        // to run before lastStatus() is read, since the refresh is finished by queued work.
        account->setSum(balances->getSumForObject(account, false));
        account->setCalculateSum(true);
        account->refreshStatus();
        settle();
        return account->lastStatus();
    }

    // Meant for COUNT queries, which always yield a row; toInt() would turn any text that is not a
    // number into 0.
    int count(const QString& sql) const { return profile->firstText(sql).toInt(); }

    // Plain pointers obtained from the profile's provider; the fixture never deletes them.
    ImportTransactionLogLogic* log = nullptr;
    OfxLogic* statements = nullptr;
    OfxBalanceLogic* bank = nullptr;
    SyncLogic* journal = nullptr;
    std::shared_ptr<Balance> a;
    std::shared_ptr<Balance> b;
};

// The last import of A at `moment`: T, 42.00 dated 5 April 2024 08:00 (Europe/Berlin), and T2,
// 42.00 on 6 April, with the registered transactions around them; `older` came in with an
// earlier statement.
struct LastImport
{
    // Nearly everything here has the amount 42, so a transaction that is not a candidate is ruled
    // out by exactly one other property: its date, type, account or import.
    explicit LastImport(ImportLogFixture& f)
        : f(f)
    {
        // Serves only as the target of B's outgoing transfer, so that this transfer does not touch
        // A.
        const std::shared_ptr<Balance> c = f.addAccount(Balance::kCash, QStringLiteral("Card"));
        // Same amount and close in date, but logged at another moment: a candidate for T, not a
        // part of the last import.
        earlierImport = f.imported(QStringLiteral("older"), f.a, 42, day(2024, 4, 1), earlier);
        // In window order, not in table order: the candidates come in table order.
        startOfWindow = f.add(QStringLiteral("22 March 00:00:00"), TransactionType::Expense, f.a,
                              42, at(2024, 3, 22, 0, 0, 0));
        // T is dated 5 April, so its window opens on 22 March at midnight; this one misses it by a
        // second.
        beforeWindow = f.add(QStringLiteral("21 March 23:59:59"), TransactionType::Expense, f.a, 42,
                             at(2024, 3, 21, 23, 59, 59));
        // The far edge is the first instant of 19 April, 14 calendar days after T's day, and it
        // still belongs to the window.
        endOfWindow = f.add(QStringLiteral("19 April 00:00:00"), TransactionType::Expense, f.a, 42,
                            at(2024, 4, 19, 0, 0, 0));
        // One second too late for T, but inside the window of T2, which ends a day later.
        afterWindow = f.add(QStringLiteral("19 April 00:00:01"), TransactionType::Expense, f.a, 42,
                            at(2024, 4, 19, 0, 0, 1));
        // Opening balances and balance adjustments are never candidates, even with a matching
        // amount and date.
        opening = f.add(QStringLiteral("opening"), TransactionType::OpeningBalance, f.a, 42,
                        day(2024, 4, 2));
        adjustment = f.add(QStringLiteral("adjustment"), TransactionType::BalanceAdjustment, f.a,
                           42, day(2024, 4, 3));
        // A single cent of difference rules a transaction out.
        otherAmount =
            f.add(QStringLiteral("42.01"), TransactionType::Expense, f.a, 42.01, day(2024, 4, 4));
        // B gives 50 and A receives 42. Seen from A it matches T; seen from B it does not.
        transferIn = f.transfer(QStringLiteral("transfer in"), f.b, f.a, 50, 42, day(2024, 4, 4));
        transferOut =
            f.transfer(QStringLiteral("transfer from B"), f.b, c, 42, 30, day(2024, 4, 4));
        // T and T2 agree in amount and lie a day apart, yet they are not duplicates of each other
        // because they arrived in the same import.
        t = f.imported(QStringLiteral("T"), f.a, 42, day(2024, 4, 5, 8), moment);
        t2 = f.imported(QStringLiteral("T2"), f.a, 42, day(2024, 4, 6), moment);
        // Only this makes `moment` the last import; the log entries alone would not.
        lastUpdateStored = f.setLastUpdate(f.a, moment);
    }

    [[nodiscard]] bool isValid() const
    {
        return earlierImport && startOfWindow && beforeWindow && endOfWindow && afterWindow &&
               opening && adjustment && otherAmount && transferIn && transferOut && t && t2 &&
               lastUpdateStored;
    }

    // Held by reference, so the fixture must outlive this scene; the tests declare it first.
    ImportLogFixture& f;
    // These initializers run before the constructor's body, which already uses both values. They
    // also take the time zone in force at that point.
    const QDateTime earlier = day(2024, 4, 2, 18);
    const QDateTime moment = day(2024, 4, 7, 12);
    TransactionPtr earlierImport, startOfWindow, beforeWindow, endOfWindow, afterWindow, opening,
        adjustment, otherAmount, transferIn, transferOut, t, t2;
    bool lastUpdateStored = false;
};

} // namespace

// Each test creates its own fixture, so none depends on records or on the order of another.
class ImportTransactionLogTest : public QObject
{
    Q_OBJECT

private slots:
    // The records
    void bankBalanceKeepsItsIgnoreDateInColumnAndChangeFile();
    void logEntryFromChangeFileIsMergedAndAccountLooksAgain();
    void failedLogWriteNeitherJournalsNorTells_data();
    void failedLogWriteNeitherJournalsNorTells();

    // The queries
    void candidatesLieWithinTwoCalendarWeeksOnTheAccountsSide();
    void duplicateListGivesEachImportThenItsNewCandidates();
    void lastImportIsNewestFirstWithTheBanksPayees();
    void noLastUpdateDateMeansNoLastImport();
    void lastImportReadOnWorkerSetsPayeesOnMainThread();
    void statusFlagsPossibleDuplicatesOfLastImport();
};

// ---- The records ----------------------------------------------------------------------------

void ImportTransactionLogTest::bankBalanceKeepsItsIgnoreDateInColumnAndChangeFile()
{
    // Follows one date through insert, edit, a fresh read and a change file. The column is called
    // `ignoreDuplicateDate` while the file uses `ignoreDuplicatesDate`; both spellings are stored
    // data, so renaming either would break what has already been written.
    ImportLogFixture f;
    QVERIFY(f.isValid());
    auto record = std::make_shared<OfxBalance>();
    record->setBalancePrimaryKey(f.a->primaryKey());
    record->setOfxBalance(12.5);
    record->setIgnoreDuplicatesDate(day(2024, 3, 1, 9));
    QVERIFY(f.bank->addObject(record, true, SyncPtr(), false, false));
    const QString stored =
        QStringLiteral("SELECT `ignoreDuplicateDate` FROM `ofxBalance` WHERE `primaryKey` "
                       "= '%1'")
            .arg(record->primaryKey());
    QCOMPARE(f.profile->firstText(stored).toDouble(),
             datewithstring::timeInterval(day(2024, 3, 1, 9)));

    // Another day than before, so a value left over from the insert would show in each check
    // below.
    record->setIgnoreDuplicatesDate(day(2024, 3, 2, 9));
    QVERIFY(f.bank->editObject(record, true, SyncPtr(), false, false));
    QCOMPARE(f.profile->firstText(stored).toDouble(),
             datewithstring::timeInterval(day(2024, 3, 2, 9)));
    // Read from its row, as the status queue reads it.
    std::shared_ptr<OfxBalance> copy;
    // On another thread the logic builds a new object from the row instead of handing out
    // `record`, which the check below confirms. Joining at once keeps `copy` from being used by
    // two threads.
    std::thread([&] { copy = f.bank->getObjectByBalancePrimaryKey(f.a->primaryKey()); }).join();
    QVERIFY(copy);
    QVERIFY(copy != record);
    QCOMPARE(copy->ignoreDuplicatesDate(), day(2024, 3, 2, 9));

    // A change file carries it under the field's name.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(record->primaryKey());
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setTableName(QStringLiteral("ofxBalance"));
    sync->setItemId(record->primaryKey());
    sync->setObject(record);
    sync->setSystemDate(afterEverything());
    sync->setAction(Sync::Edit);
    QVERIFY(SyncLogic::writeObject(sync, path));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Searches the raw bytes, because a round trip alone would still pass if writer and reader
    // changed the name together.
    QVERIFY(written.readAll().contains("ignoreDuplicatesDate"));
    const auto read = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(read);
    const auto travelled = std::dynamic_pointer_cast<OfxBalance>(read->object());
    QVERIFY(travelled);
    QCOMPARE(travelled->ignoreDuplicatesDate(), day(2024, 3, 2, 9));
}

// The account's status is computed once while no log entry exists. A change file then brings the
// entry, and merging it must both store the row and make the account look again. The registered
// expense of 1 April has T's amount and lies within two weeks of it, so the duplicates flag has to
// appear.
void ImportTransactionLogTest::logEntryFromChangeFileIsMergedAndAccountLooksAgain()
{
    ScopedTimeZone berlin("Europe/Berlin");
    ImportLogFixture f;
    QVERIFY(f.isValid());
    const QDateTime moment = day(2024, 4, 7, 12);
    // The bank reports 500; the account holds the two expenses of 42 below it.
    const auto candidate =
        f.add(QStringLiteral("registered"), TransactionType::Expense, f.a, 42, day(2024, 4, 1));
    // Marked as imported but not logged, so at first A has no last import to search.
    const auto t = f.add(QStringLiteral("T"), TransactionType::Expense, f.a, 42, day(2024, 4, 5, 8),
                         Transaction::Imported);
    QVERIFY(candidate && t);
    QVERIFY(f.setLastUpdate(f.a, moment));
    auto reported = std::make_shared<OfxBalance>();
    reported->setBalancePrimaryKey(f.a->primaryKey());
    reported->setOfxBalance(500);
    reported->setOfxBalanceDate(moment);
    QVERIFY(f.bank->addObject(reported, true, SyncPtr(), false, false));
    // The duplicates bit has to be clear at this point, or finding it set at the end would prove
    // nothing.
    const qint32 before = f.statusNow(f.a);
    QCOMPARE(before & Balance::kStatusSumDiffersFromBank, Balance::kStatusSumDiffersFromBank);
    QCOMPARE(before & Balance::kStatusPossibleDuplicates, 0);

    // Another device logged T into A with the same import.
    auto entry = std::make_shared<ImportTransactionLog>();
    entry->setTransactionPrimaryKey(t->primaryKey());
    entry->setBalancePrimaryKey(f.a->primaryKey());
    entry->setImportedDate(moment);
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setTableName(QStringLiteral("importedTransactionLog"));
    sync->setItemId(entry->primaryKey());
    sync->setObject(entry);
    // A date after all local changes, so that nothing journalled here is newer than the incoming
    // entry.
    sync->setSystemDate(afterEverything());
    sync->setAction(Sync::Add);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(entry->primaryKey());
    QVERIFY(SyncLogic::writeObject(sync, path));
    // The merge gets the object decoded from the file and not `entry` itself, so this also tests
    // that the fields survive the file.
    const auto read = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(read);
    QList<SyncPtr> parked;
    QVERIFY(f.journal->syncObject(read, &parked, false));
    QVERIFY(parked.isEmpty());
    f.settle();

    // Joins three columns into one text, so a single query checks the whole row. The cast drops
    // the date's fraction to match the whole seconds on the other side.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `transactionPrimaryKey` || '|' || `balancePrimaryKey` || "
                                "'|' || CAST(`importedDate` AS INTEGER) FROM "
                                "`importedTransactionLog` WHERE `primaryKey` = '%1'")
                     .arg(entry->primaryKey())),
             QStringLiteral("%1|%2|%3")
                 .arg(t->primaryKey(), f.a->primaryKey())
                 .arg(qint64(datewithstring::timeInterval(moment))));
    // statusNow() is not called again, so the flag can only come from a refresh started by the
    // merge. The macro keeps turning the event loop until it arrives.
    QTRY_COMPARE_WITH_TIMEOUT(f.a->lastStatus() & Balance::kStatusPossibleDuplicates,
                              Balance::kStatusPossibleDuplicates, 30000);
}

// The SQL verb serves twice: it names the event the trigger blocks and selects the logic call to
// try.
void ImportTransactionLogTest::failedLogWriteNeitherJournalsNorTells_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << QStringLiteral("INSERT");
    QTest::newRow("edit") << QStringLiteral("UPDATE");
    QTest::newRow("delete") << QStringLiteral("DELETE");
}

// A trigger makes the database refuse the write. The call must then return false, leave rows and
// journal as they were, notify no target and show a single database error.
void ImportTransactionLogTest::failedLogWriteNeitherJournalsNorTells()
{
    QFETCH(QString, change);
    ImportLogFixture f;
    QVERIFY(f.isValid());
    const auto t = f.add(QStringLiteral("T"), TransactionType::Expense, f.a, 42, day(2024, 4, 5),
                         Transaction::Imported);
    QVERIFY(t);
    const QDateTime moment = day(2024, 4, 7, 12);
    std::shared_ptr<ImportTransactionLog> entry;
    // For an insert the entry must not be stored yet; for the two other changes it is stored now,
    // before the trigger exists.
    if (change == QLatin1String("INSERT")) {
        entry = std::make_shared<ImportTransactionLog>();
        entry->setTransactionPrimaryKey(t->primaryKey());
        entry->setBalancePrimaryKey(f.a->primaryKey());
        entry->setImportedDate(moment);
    } else {
        entry = f.logEntry(t, f.a, moment);
        QVERIFY(entry);
    }
    // Counts rows under the original moment. An edit that got through would move its row to 8
    // April and a delete would remove it; either would take the count from 1 to 0.
    const QString rowsSql =
        QStringLiteral("SELECT COUNT(*) FROM `importedTransactionLog` WHERE `balancePrimaryKey` = "
                       "'%1' AND CAST(`importedDate` AS INTEGER) = %2")
            .arg(f.a->primaryKey())
            .arg(qint64(datewithstring::timeInterval(moment)));
    // Number of journal rows and highest action in one text, "0|0" if there are none. It changes
    // when a row is added and also when the action of an existing row is raised.
    const QString journalSql = QStringLiteral("SELECT COUNT(*) || '|' || IFNULL(MAX(`action`), 0) "
                                              "FROM `sync` WHERE `itemId` = '%1'")
                                   .arg(entry->primaryKey());
    const int rowsBefore = f.count(rowsSql);
    const QString journalBefore = f.profile->firstText(journalSql);
    // RAISE(ABORT) undoes the current statement and reports an error, so the table itself stays
    // intact and only the logic's reaction is under test.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER fails BEFORE %1 ON "
                                           "`importedTransactionLog` BEGIN SELECT RAISE(ABORT, "
                                           "'refused'); END")
                                .arg(change)));
    int told = 0;
    QObject observer;
    f.log->addTarget(&observer, [&told] { ++told; });

    // Changes the object in memory only, which gives the edit something new to write.
    entry->setImportedDate(day(2024, 4, 8, 12));
    bool stored = true;
    if (change == QLatin1String("INSERT"))
        stored = f.log->addObject(entry);
    else if (change == QLatin1String("UPDATE"))
        stored = f.log->editObject(entry);
    else
        stored = f.log->deleteObject(entry);
    QVERIFY(!stored);
    // Lets queued work finish first; otherwise a notification on its way would arrive after the
    // count was checked.
    f.settle();

    QCOMPARE(told, 0);
    QCOMPARE(f.profile->firstText(journalSql), journalBefore);
    QCOMPARE(f.count(rowsSql), rowsBefore);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

// ---- The queries ----------------------------------------------------------------------------

void ImportTransactionLogTest::candidatesLieWithinTwoCalendarWeeksOnTheAccountsSide()
{
    // The window spans the change to summer time on 31 March: whole calendar days, not 14 times
    // 24 hours.
    ScopedTimeZone berlin("Europe/Berlin");
    // Going back 14 times 24 hours from midnight on 5 April would end at 23:00 on 21 March,
    // because the night of the change is an hour short. The transaction of 21 March 23:59:59 would
    // then slip into the window.
    ImportLogFixture f;
    QVERIFY(f.isValid());
    LastImport import(f);
    QVERIFY(import.isValid());
    const QString a = f.a->primaryKey();

    // The result follows the table, that is the order in which LastImport stored the rows, and not
    // the dates. T itself and T2 are absent.
    const TransactionList candidates = f.log->getDuplicatesForTransactionPK(import.t, a);
    QCOMPARE(labels(candidates),
             (QStringList{"older", "22 March 00:00:00", "19 April 00:00:00", "transfer in"}));
    // Compares pointers: the query returns the object already in memory, not a second copy of the
    // row.
    QCOMPARE(candidates.constFirst(), import.earlierImport);
    QVERIFY(f.log->hasDuplicatesForTransactionPK(import.t, a));
    // From B's side each transfer counts by B's own amount.
    QCOMPARE(labels(f.log->getDuplicatesForTransactionPK(import.t, f.b->primaryKey())),
             QStringList{"transfer from B"});
    // The statement, stepped by its caller, yields the same rows.
    Statement statement = f.log->statementDuplicatesForTransactionPK(import.t, a);
    // The loop ends on an error as well as after the last row, so the count below also shows that
    // stepping was not cut short.
    QVERIFY(statement);
    int rows = 0;
    while (f.profile->provider().sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    QCOMPARE(rows, 4);
}

// The list is flat: each imported transaction, newest first, is followed by its candidates. T2
// comes first and takes all it can reach; T then adds only 22 March, which lies a day before T2's
// window opens.
void ImportTransactionLogTest::duplicateListGivesEachImportThenItsNewCandidates()
{
    ScopedTimeZone berlin("Europe/Berlin");
    ImportLogFixture f;
    QVERIFY(f.isValid());
    LastImport import(f);
    QVERIFY(import.isValid());

    // T2's window runs from 23 March to 20 April; T's candidates already listed after T2 are
    // not repeated.
    QCOMPARE(labels(f.log->duplicateTransactionArray(f.a)),
             (QStringList{"T2", "older", "19 April 00:00:00", "19 April 00:00:01", "transfer in",
                          "T", "22 March 00:00:00"}));
    QVERIFY(f.log->hasLastImportedTransactionsDuplicatesForCashFlow(f.a->primaryKey()));
    // B has neither log entries nor a last update date, so its own transfers of similar size must
    // not produce a list.
    QVERIFY(f.log->duplicateTransactionArray(f.b).isEmpty());
    QVERIFY(!f.log->hasLastImportedTransactionsDuplicatesForCashFlow(f.b->primaryKey()));
}

// Four transactions share the import's moment and one is older. Between import and query one is
// marked deleted, one is moved to B and one loses its statement record, to show which of these
// changes drops a transaction from the list.
void ImportTransactionLogTest::lastImportIsNewestFirstWithTheBanksPayees()
{
    ImportLogFixture f;
    QVERIFY(f.isValid());
    const QDateTime earlier = day(2024, 4, 2, 18);
    const QDateTime moment = day(2024, 4, 7, 12);
    const auto older = f.imported(QStringLiteral("older"), f.a, 10, day(2024, 4, 1), earlier);
    const auto first = f.imported(QStringLiteral("5 April, first"), f.a, 11, day(2024, 4, 5),
                                  moment, QStringLiteral("CITY GARAGE"));
    const auto deleted = f.imported(QStringLiteral("6 April, deleted"), f.a, 12, day(2024, 4, 6),
                                    moment, QStringLiteral("BAKERY"));
    const auto second = f.imported(QStringLiteral("5 April, second"), f.a, 13, day(2024, 4, 5),
                                   moment, QStringLiteral("ZOO"));
    const auto moved = f.imported(QStringLiteral("moved to B"), f.a, 14, day(2024, 4, 5), moment);
    QVERIFY(older && first && deleted && second && moved);
    QVERIFY(f.setLastUpdate(f.a, moment));
    // The deleted mark keeps a transaction in the list, whereas moving it takes it out: its log
    // entry still names A, but its cash flow is now B.
    deleted->setIsDeleted(true);
    moved->setCashFlow(f.b);
    QVERIFY(f.logic->editObject(deleted, true, SyncPtr(), false, false));
    QVERIFY(f.logic->editObject(moved, true, SyncPtr(), false, false));
    // The record of the second row has gone.
    QVERIFY(f.profile->exec(
        QStringLiteral("DELETE FROM `ofx` WHERE `primaryKey` = '%1'").arg(second->ofxId())));

    // Sorted by date, latest first; of the two on 5 April the one stored later comes first.
    const TransactionList list = f.log->lastImportedTransactionsArray(f.a);
    QCOMPARE(labels(list), (QStringList{"6 April, deleted", "5 April, second", "5 April, first"}));
    QCOMPARE(list.constFirst(), deleted);
    QCOMPARE(deleted->ofxPAYEEID(), QStringLiteral("BAKERY"));
    QCOMPARE(first->ofxPAYEEID(), QStringLiteral("CITY GARAGE"));
    // Without its record the transaction is still listed, and just its payee text stays empty.
    QVERIFY(second->ofxPAYEEID().isEmpty());
}

void ImportTransactionLogTest::noLastUpdateDateMeansNoLastImport()
{
    ScopedTimeZone berlin("Europe/Berlin");
    ImportLogFixture f;
    QVERIFY(f.isValid());
    // Gives A a complete last import first, so that the empty results below can be put down to the
    // cleared date alone.
    LastImport import(f);
    QVERIFY(import.isValid());
    // An entry without a moment matches no account either.
    const auto undated =
        f.add(QStringLiteral("undated"), TransactionType::Expense, f.b, 42, day(2024, 4, 5));
    QVERIFY(undated);
    QVERIFY(f.logEntry(undated, f.b, QDateTime()));
    // A now has dated entries but no update date, while B has an undated entry and no update date.
    // Two missing dates must not count as equal, or B's entry would be taken for its last import.
    QVERIFY(f.setLastUpdate(f.a, QDateTime()));

    for (const auto& account : {f.a, f.b}) {
        QVERIFY(f.log->lastImportedTransactionsArray(account).isEmpty());
        QVERIFY(f.log->duplicateTransactionArray(account).isEmpty());
        QVERIFY(!f.log->hasLastImportedTransactionsDuplicatesForCashFlow(account->primaryKey()));
    }
}

// The query may run on any thread, but it changes transactions that the main thread uses. The list
// is therefore returned at once, and the payee texts are set later through the main thread's event
// loop.
void ImportTransactionLogTest::lastImportReadOnWorkerSetsPayeesOnMainThread()
{
    ImportLogFixture f;
    QVERIFY(f.isValid());
    const QDateTime moment = day(2024, 4, 7, 12);
    const auto t = f.imported(QStringLiteral("T"), f.a, 42, day(2024, 4, 5), moment);
    QVERIFY(t);
    QVERIFY(f.setLastUpdate(f.a, moment));
    // imported() puts the payee into the statement record only, so the transaction starts without
    // one and the later change can be seen.
    QVERIFY(t->ofxPAYEEID().isEmpty());

    TransactionList fromWorker;
    // join() blocks without running events, so nothing the worker queued can have been delivered
    // when it returns.
    std::thread([&] { fromWorker = f.log->lastImportedTransactionsArray(f.a); }).join();
    QCOMPARE(fromWorker, TransactionList{t});
    // The main thread has not turned its loop since: the text waits for it.
    QVERIFY(t->ofxPAYEEID().isEmpty());
    // Waiting here turns the event loop, which delivers the queued text.
    QTRY_COMPARE_WITH_TIMEOUT(t->ofxPAYEEID(), QStringLiteral("BOOKSTORE"), 30000);
}

void ImportTransactionLogTest::statusFlagsPossibleDuplicatesOfLastImport()
{
    ScopedTimeZone berlin("Europe/Berlin");
    ImportLogFixture f;
    QVERIFY(f.isValid());
    LastImport import(f);
    QVERIFY(import.isValid());
    // The reported 1000 differs from A's sum before and after the deletions, so the sum flag stays
    // set while the duplicates flag goes.
    auto reported = std::make_shared<OfxBalance>();
    reported->setBalancePrimaryKey(f.a->primaryKey());
    reported->setOfxBalance(1000);
    reported->setOfxBalanceDate(import.moment);
    QVERIFY(f.bank->addObject(reported, true, SyncPtr(), false, false));
    QCOMPARE(f.statusNow(f.a) & Balance::kStatusPossibleDuplicates,
             Balance::kStatusPossibleDuplicates);

    // Once the register's duplicates are gone, so is the flag.
    for (const TransactionPtr& t : {import.earlierImport, import.startOfWindow, import.endOfWindow,
                                    import.afterWindow, import.transferIn})
        QVERIFY(f.logic->deleteObject(t, true, SyncPtr(), false, false));
    // The five deleted transactions are all the candidates that T and T2 had between them. What
    // remains on A fails by date, type or amount, so the last import is still there but nothing
    // matches it.
    const qint32 after = f.statusNow(f.a);
    QCOMPARE(after & Balance::kStatusPossibleDuplicates, 0);
    // Shows that the status really was computed again and not merely reset to 0.
    QCOMPARE(after & Balance::kStatusSumDiffersFromBank, Balance::kStatusSumDiffersFromBank);
}

// Creates the application object whose event loop settle() and the waiting checks rely on.
QTEST_MAIN(ImportTransactionLogTest)
#include "tst_importtransactionlog.moc"
