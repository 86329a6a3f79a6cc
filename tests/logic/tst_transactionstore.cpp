/*
 * Checks what adding, re-reading, editing and deleting a transaction leave behind in the row, the
 * sync journal, the provider's objects, the attachment files and the account's opening balance.
 * Each test builds a fixture that installs recording shell hooks, clears the shared import-log
 * record and opens a test profile; it then acts through the logic objects and reads the outcome
 * back, largely with plain SQL. Failures are provoked by triggers that abort one chosen statement,
 * so the recovery runs against a real database. The fake import-log logic is registered by name
 * outside the fixture and has to be removed again by the test that uses it.
 */
#include "LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/BaseObject.h"
#include "model/Categories.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"
#include "support/RecordingSyncTransport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;

// What the fake import-log logic holds and was asked to delete; the statement records are the
// real logic's rows.
struct ImportLogRecords
{
    // The fake finds a record only for the transaction keys listed here.
    QStringList logTransactionKeys;
    QStringList deletedLogs;
};
// Shared by the whole file because the factory creates the fake and the test has no pointer to it.
// Each fixture starts by emptying it.
ImportLogRecords g_importLog;

// Needs both bases: the lookup interface finds the record for a transaction, and the logic base
// supplies the deletion the fake records.
class FakeImportLogLogic : public BaseLogic, public ImportTransactionLogLookup
{
public:
    using BaseLogic::BaseLogic;
    // Makes up a record whose key can be told from the transaction's own: transaction K gives
    // LOG-K. A key that is not listed gives null, as for a transaction that was not imported.
    KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString& key) override
    {
        if (!g_importLog.logTransactionKeys.contains(key))
            return nullptr;
        auto record = std::make_shared<BaseObject>();
        record->setPrimaryKey(QStringLiteral("LOG-") + key);
        return record;
    }
    // Notes the key and reports success without touching the database. The object must not be
    // null.
    bool deleteObject(const KeyedObjectPtr& object) override
    {
        g_importLog.deletedLogs.append(object->primaryKey());
        return true;
    }
};

void registerImportLogFake(bool on)
{
    // Switching off also serves the case that runs without this logic, and it clears a
    // registration left behind when an earlier data row stopped at a failed check.
    if (!on) {
        LogicFactory::unregisterLogic(QStringLiteral("ImportTransactionLogLogic"));
        return;
    }
    LogicFactory::registerLogic(
        QStringLiteral("ImportTransactionLogLogic"), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<FakeImportLogLogic>(provider));
        });
}

void registerAll()
{
    registerLogics();
}

// The year is always 2024 and the time is local. Expected seconds are taken from the same kind of
// value, so results do not depend on the machine's time zone.
QDateTime at(int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute, second, ms));
}

// Owns everything one test needs. The hooks are installed before the profile opens and removed
// after it closes, so they are in place for the profile's whole life.
struct Fixture
{
    Fixture()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        g_importLog = ImportLogRecords();
        profile = std::make_unique<test::LogicTestProfile>(registerAll);
        // With an unusable profile both logic pointers stay null, and isValid() reports that to
        // the test.
        if (profile->isValid()) {
            logic = profile->provider().logicFor<TransactionLogic, Transaction>();
            types = profile->provider().logicFor<TransactionTypeLogic, TransactionType>();
        }
    }
    ~Fixture()
    {
        // Closed by hand, because members are destroyed only after this body has run and the hooks
        // would then already be gone.
        profile.reset();
        ShellHooks::setCurrent(nullptr);
    }
    // A copy would clear the global shell hooks a second time when destroyed.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] bool isValid() const { return logic != nullptr && types != nullptr; }
    [[nodiscard]] QString text(const QString& sql) const { return profile->firstText(sql); }
    // Goes through double because SQLite may return a whole number as "1.0", which an integer
    // parse would reject. A missing row gives an empty text and so reads as 0.
    [[nodiscard]] qint64 number(const QString& sql) const { return qint64(text(sql).toDouble()); }

    // Writes the account with plain SQL, so no account logic runs and no opening balance is made
    // here. The name goes into the statement as it is and must not contain a quote. Returns null
    // if the insert fails.
    std::shared_ptr<Balance> account(const QString& name)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        if (!profile->exec(QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`) VALUES "
                                          "('%1', '%2')")
                               .arg(balance->primaryKey(), name)))
            return nullptr;
        // Lets the provider hand out this very object for the key, so a transaction read back can
        // be compared with it by pointer.
        profile->provider().setObject(balance, balance->primaryKey());
        return balance;
    }

    // A new transaction of the kind without a repetition rule.
    TransactionPtr make(qint32 identifier, const std::shared_ptr<Balance>& first,
                        const QDateTime& date, double sum = 10)
    {
        auto t = std::make_shared<Transaction>();
        // Needs the type logic, so the fixture has to be valid before make() is called. The result
        // is not stored until a test passes it to addObject().
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setCashFlow(first);
        t->setDate(date);
        t->setSum(sum);
        // Cleared explicitly, so a test that wants a rule has to set one itself.
        t->setPeriodicity(nullptr);
        return t;
    }

    // The stored date of the account's opening balance, in seconds.
    qint64 openingSeconds(const std::shared_ptr<Balance>& account) const
    {
        // Returns 0 if the account has no opening balance yet. It reads only the first row found,
        // so the tests that care about duplicates count the rows separately.
        return number(
            QStringLiteral("SELECT `date` FROM `transactions` WHERE "
                           "`transactionTypePrimaryKey` = '%1' AND "
                           "`cashFlowPrimaryKey` = '%2'")
                .arg(TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
                     account->primaryKey()));
    }

    // Declared first, so it exists before the profile is built and outlives it. The failed-add
    // test relies on this when it counts what was sent while the profile was being made.
    test::ScopedRecordingSyncTransport transport;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
    // This pointer and the next are never deleted here, and they must not be used once the profile
    // has been reset.
    TransactionLogic* logic = nullptr;
    TransactionTypeLogic* types = nullptr;
};

// Keeps the order of the list, which is what its caller checks. The list must not contain null
// entries.
QStringList keysOf(const TransactionLogic::TransactionList& list)
{
    QStringList keys;
    for (const auto& t : list)
        keys.append(t->primaryKey());
    return keys;
}

// Random content makes it practically impossible for two sounds to be equal, so a file that got
// the other transaction's bytes would be noticed. The buffer starts uninitialized because every
// byte is overwritten.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

} // namespace

class TransactionStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void rowKeepsWholeCountAndSecondsAndNoRuleReadsBackAsNone();
    void rowReadAfreshDrawsNoKey();
    void arrayOfTypeListsLiveTemplatesNewestFirst();
    void deleteTakesTheStatementAndImportRecordsOfAnImportedRowOnly_data();
    void deleteTakesTheStatementAndImportRecordsOfAnImportedRowOnly();
    void failedAddLeavesNoRowJournalOrListEntry_data();
    void failedAddLeavesNoRowJournalOrListEntry();
    void failedEditShowsTheStoredRowAgain_data();
    void failedEditShowsTheStoredRowAgain();
    void writeAttachmentKeepsSoundsOfTwoTransactionsWrittenAtOnce();
    void firstRowAddsAZeroOpeningBalanceThatEarlierRowsMove();
    void transferBeforeTheTargetsOpeningBalanceMovesIt();
    void categoryProposalSkipsUnusableCategoriesAndNoneForTransfers();
};

// Follows one row through storing, a fresh read and a reload, with values that lose something on
// the way: a count with a fraction and a date with milliseconds.
void TransactionStoreTest::rowKeepsWholeCountAndSecondsAndNoRuleReadsBackAsNone()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    const QDateTime date = at(5, 1, 10, 0, 0, 750);
    auto t = f.make(TransactionType::Expense, cash, date);
    t->setCount(2.7);
    QVERIFY(f.logic->addObject(t));
    const QString key = t->primaryKey();

    const QString row = QStringLiteral(" FROM `transactions` WHERE `primaryKey` = '%1'").arg(key);
    // Compared inside SQL, so the result is 1 whether the column holds 2 or 2.0; a stored 2.7
    // would give 0.
    QCOMPARE(f.text(QStringLiteral("SELECT `count` = 2") + row), QStringLiteral("1"));
    QCOMPARE(f.number(QStringLiteral("SELECT `date`") + row), date.toSecsSinceEpoch());
    // quote() shows the difference between empty text, written as '', and NULL, which a plain read
    // could blur.
    QCOMPARE(f.text(QStringLiteral("SELECT quote(`periodicityPrimaryKey`)") + row),
             QStringLiteral("''"));

    // Read back as a new object: no stored rule is no rule, not a one-off rule of its own that
    // a later save would write.
    f.profile->provider().removeObjectForKey(key);
    const TransactionPtr read = f.logic->getObjectFromBase(key);
    QVERIFY(read && read != t);
    QCOMPARE(read->count(), 2.0);
    // The stored date has whole seconds, so the 750 ms set above are gone after the read.
    QCOMPARE(read->date(), date.addMSecs(-750));
    QVERIFY(!read->periodicity());
    // Reading from the database must not register the new object with the provider as a side
    // effect.
    QVERIFY(!f.profile->provider().getObject(key));

    // A reload keeps whatever rule the object had.
    auto rule = std::make_shared<Periodicity>();
    t->setPeriodicity(rule);
    // The object still has its count of 2.7 and now a rule the row knows nothing about. The reload
    // has to replace the first with the stored 2 and leave the second alone.
    f.logic->reloadObject(t);
    QCOMPARE(t->periodicity(), rule);
    QCOMPARE(t->count(), 2.0);
}

void TransactionStoreTest::rowReadAfreshDrawsNoKey()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    auto withRule = f.make(TransactionType::Expense, cash, at(5, 1, 10, 0));
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::TypeMonthly);
    withRule->setPeriodicity(rule);
    withRule->setDescription(QStringLiteral("Rent"));
    auto withoutRule = f.make(TransactionType::Expense, cash, at(5, 2, 10, 0));
    QVERIFY(f.logic->addObject(withRule));
    QVERIFY(f.logic->addObject(withoutRule));
    // As long as the provider knows the objects, a read could return them as they are; removing
    // them forces new ones to be built from the rows.
    for (const auto& t : {withRule, withoutRule})
        f.profile->provider().removeObjectForKey(t->primaryKey());

    int drawn = 0;
    // Counts every key drawn during the two reads. Building a throwaway rule or transaction with a
    // key of its own would raise the count.
    BaseObject::setKeyMaker([&drawn] {
        ++drawn;
        return QStringLiteral("DRAWN-%1").arg(drawn);
    });
    const TransactionPtr readWithRule = f.logic->getObjectFromBase(withRule->primaryKey());
    // Noted between the reads, so a failure shows which of the two rows drew a key.
    const int drawnForRule = drawn;
    const TransactionPtr readWithoutRule = f.logic->getObjectFromBase(withoutRule->primaryKey());
    // Taken out before any check, because a failing check leaves the test at once and the maker
    // would go on using a local counter that no longer exists.
    BaseObject::setKeyMaker({});

    // The stored rule is the row's, and the row without one has none: nothing is made up.
    QCOMPARE(drawnForRule, 0);
    QCOMPARE(drawn, 0);
    QVERIFY(readWithRule && readWithRule != withRule);
    QCOMPARE(readWithRule->primaryKey(), withRule->primaryKey());
    QVERIFY(readWithRule->periodicity());
    // Equal keys show that this is the stored rule and not a new one made up for the row.
    QCOMPARE(readWithRule->periodicity()->primaryKey(), rule->primaryKey());
    QCOMPARE(readWithRule->description(), QStringLiteral("Rent"));
    QCOMPARE(readWithRule->cashFlow(), cash);
    QCOMPARE(readWithRule->currency(), withRule->currency());
    QCOMPARE(readWithRule->ofxId(), QStringLiteral(""));
    QVERIFY(readWithoutRule && !readWithoutRule->periodicity());
}

void TransactionStoreTest::arrayOfTypeListsLiveTemplatesNewestFirst()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    // Returns the new key, or an empty string if the add failed, so a caller can check that the
    // row really exists.
    const auto add = [&](qint32 kind, const QDateTime& date, bool deleted) {
        auto t = f.make(TransactionType::Expense, cash, date);
        t->setPeriodicity(std::make_shared<Periodicity>());
        t->setTransactionClassType(kind);
        t->setIsDeleted(deleted);
        return f.logic->addObject(t) ? t->primaryKey() : QString();
    };
    // Added in the order March, May, April, so a list in insertion order cannot pass for a sorted
    // one.
    const QString march = add(Transaction::Automatic, at(3, 1, 9, 0), false);
    const QString may = add(Transaction::Automatic, at(5, 1, 9, 0), false);
    const QString april = add(Transaction::Automatic, at(4, 1, 9, 0), false);
    // This deleted template and the planned row after it have the latest dates. If either got past
    // the filter, it would stand at the head of the list.
    QVERIFY(!add(Transaction::Automatic, at(6, 1, 9, 0), true).isEmpty());
    QVERIFY(!add(Transaction::Planned, at(7, 1, 9, 0), false).isEmpty());

    QCOMPARE(keysOf(f.logic->getArrayOfType(Transaction::Automatic)),
             (QStringList{may, april, march}));
}

// The first three columns set up the case: the kind of row, whether the import-log logic exists
// and whether the database refuses to delete the statement record. The last three say what must be
// gone afterwards.
void TransactionStoreTest::deleteTakesTheStatementAndImportRecordsOfAnImportedRowOnly_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<bool>("importLog");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("statementGoes");
    QTest::addColumn<bool>("logGoes");
    QTest::newRow("imported") << qint32(Transaction::Imported) << true << false << true << true
                              << true;
    QTest::newRow("manual") << qint32(Transaction::Registered) << true << false << true << false
                            << false;
    // Without an import-log logic the deletion still has to succeed and take the statement record
    // with it.
    QTest::newRow("imported, no import-log logic")
        << qint32(Transaction::Imported) << false << false << true << true << false;
    // One refused part makes the whole deletion fail, so the transaction itself must still be
    // there.
    QTest::newRow("statement record refuses")
        << qint32(Transaction::Imported) << true << true << false << false << false;
}

void TransactionStoreTest::deleteTakesTheStatementAndImportRecordsOfAnImportedRowOnly()
{
    QFETCH(qint32, kind);
    QFETCH(bool, importLog);
    QFETCH(bool, refuse);
    QFETCH(bool, deleted);
    QFETCH(bool, statementGoes);
    QFETCH(bool, logGoes);
    registerImportLogFake(importLog);
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    auto t = f.make(TransactionType::Expense, cash, at(5, 1, 10, 0));
    t->setTransactionClassType(kind);
    // Set for the manual row as well, so both kinds point to the same statement record and only
    // the class type decides whether it goes.
    t->setOfxId(QStringLiteral("FIT-1"));
    QVERIFY(f.logic->addObject(t));
    const QString key = t->primaryKey();
    QVERIFY(f.profile->exec(QStringLiteral(
        "INSERT INTO `ofx` (`primaryKey`, `FITID`, `PAYEE`) VALUES ('FIT-1', 'FIT-1', 'Shop')")));
    // Only an imported row was written to the import log.
    if (kind == Transaction::Imported)
        g_importLog.logTransactionKeys = {key};
    if (refuse) {
        QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE DELETE ON `ofx` "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }

    QCOMPARE(f.logic->deleteObject(t), deleted);

    const QString rows =
        QStringLiteral("SELECT count(*) FROM `transactions` WHERE `primaryKey` = '%1'").arg(key);
    QCOMPARE(f.number(rows), qint64(deleted ? 0 : 1));
    // The journal shows action 1 from the add and 3 after a deletion. A refused deletion must
    // leave the 1 in place.
    QCOMPARE(f.text(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key)),
             deleted ? QStringLiteral("3") : QStringLiteral("1"));
    // The provider must forget the object when the row is gone and keep the same object when the
    // deletion failed.
    QCOMPARE(f.profile->provider().getObject(key) == t, !deleted);
    QCOMPARE(f.number(QStringLiteral("SELECT count(*) FROM `ofx` WHERE `primaryKey` = 'FIT-1'")),
             qint64(statementGoes ? 0 : 1));
    // The record's removal travels like any other.
    QCOMPARE(f.text(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = 'FIT-1'")),
             statementGoes ? QStringLiteral("3") : QString());
    // In the refused case the list must be empty: a deletion recorded by the fake is not undone
    // when the database rolls back.
    QCOMPARE(g_importLog.deletedLogs,
             logGoes ? QStringList{QStringLiteral("LOG-") + key} : QStringList());
    registerImportLogFake(false);
}

void TransactionStoreTest::failedAddLeavesNoRowJournalOrListEntry_data()
{
    QTest::addColumn<QString>("trigger");
    // Each text completes a CREATE TRIGGER statement in the test and picks the step that fails.
    // This one stops the expense row itself.
    QTest::newRow("row refused")
        << QStringLiteral("BEFORE INSERT ON `transactions` WHEN NEW.`transactionTypePrimaryKey` = "
                          "'%1'")
               .arg(TransactionType::primaryKeyForIndentifier(TransactionType::Expense));
    // Refuses only the journal entry of a transaction, so rows that were written to the table have
    // to be taken back.
    QTest::newRow("journal refused")
        << QStringLiteral("BEFORE INSERT ON `sync` WHEN NEW.`tableName` = 'transactions'");
    // Refuses the opening balance that the account's first row brings with it, so the expense must
    // not stay behind alone.
    QTest::newRow("opening balance refused")
        << QStringLiteral("BEFORE INSERT ON `transactions` WHEN NEW.`transactionTypePrimaryKey` = "
                          "'%1'")
               .arg(TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance));
}

void TransactionStoreTest::failedAddLeavesNoRowJournalOrListEntry()
{
    QFETCH(QString, trigger);
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuse` %1 BEGIN "
                                           "SELECT RAISE(ABORT, 'refused'); END")
                                .arg(trigger)));
    auto t = f.make(TransactionType::Expense, cash, at(5, 1, 10, 0));
    auto rule = std::make_shared<Periodicity>();
    // Gives the add a second table to write to; a rule left behind would show in the count of
    // `periodicity` below.
    t->setPeriodicity(rule);

    QVERIFY(!f.logic->addObject(t));
    // Runs whatever the failed add may have posted to the main thread, so a late list entry or
    // message is seen by the checks below.
    QCoreApplication::processEvents();

    // The new profile's seed account brings its own opening transaction with its empty rule.
    QCOMPARE(f.text("SELECT count(*) FROM `transactions`"), QStringLiteral("1"));
    // Entries with a date of 1, such as an automatic opening balance gets, are left out; any later
    // entry could only come from the failed add.
    QCOMPARE(f.text("SELECT count(*) FROM `sync` WHERE `tableName` = 'transactions' AND "
                    "`systemDate` > 1"),
             QStringLiteral("0"));
    QCOMPARE(f.text("SELECT count(*) FROM `periodicity`"), QStringLiteral("1"));
    QVERIFY(!f.profile->provider().getObject(t->primaryKey()));
    QCOMPARE(f.logic->arrayAllObject().size(), 1);
    // Only the seed account and its opening transaction went out, when the profile was made.
    QCOMPARE(f.transport.log->sent.size(), 2);
    for (const SyncPtr& sent : std::as_const(f.transport.log->sent))
        QVERIFY(sent && sent->itemId() != t->primaryKey());
}

void TransactionStoreTest::failedEditShowsTheStoredRowAgain_data()
{
    QTest::addColumn<bool>("fromWorker");
    QTest::newRow("on the main thread") << false;
    QTest::newRow("from a worker") << true;
}

void TransactionStoreTest::failedEditShowsTheStoredRowAgain()
{
    QFETCH(bool, fromWorker);
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    auto t = f.make(TransactionType::Expense, cash, at(5, 1, 10, 0), 25);
    QVERIFY(f.logic->addObject(t));
    // Action and date are read as one text, so a single comparison at the end shows that neither
    // has changed.
    const QString journal = f.text(
        QStringLiteral("SELECT `action` || '@' || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
            .arg(t->primaryKey()));
    // The journal refuses, after the row itself was rewritten.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE UPDATE ON `sync` "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    t->setSum(99);
    // Earlier than the opening balance, so an edit that succeeded would have moved that as well.
    t->setDate(at(4, 1, 10, 0));
    if (fromWorker) {
        // The screens read the object on the main thread, which is held here: the worker must
        // leave the object alone and the main thread puts the stored values back.
        bool stored = true;
        std::thread worker([&] { stored = f.logic->editObject(t); });
        // Joining keeps the main thread from running events, so the worker's result is settled
        // while anything it posted is still waiting.
        worker.join();
        QVERIFY(!stored);
        // Still the edited value: the worker has failed but has not touched the object.
        QCOMPARE(t->sum(), 99.0);
        // Runs the event loop until the posted restore has put the stored 25 back.
        QTRY_COMPARE_WITH_TIMEOUT(t->sum(), 25.0, 60000);
    } else {
        // On the main thread nothing is posted for later; the checks below expect the old values
        // as soon as the call returns.
        QVERIFY(!f.logic->editObject(t));
    }

    QCOMPARE(t->sum(), 25.0);
    QCOMPARE(t->date(), at(5, 1, 10, 0));
    QCOMPARE(f.number(QStringLiteral("SELECT `sum` FROM `transactions` WHERE `primaryKey` = '%1'")
                          .arg(t->primaryKey())),
             qint64(25));
    QCOMPARE(f.text(QStringLiteral(
                        "SELECT `action` || '@' || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
                        .arg(t->primaryKey())),
             journal);
    // The opening balance did not move for an earlier date that was never stored.
    QCOMPARE(f.openingSeconds(cash), at(5, 1, 9, 59, 50).toSecsSinceEpoch());
}

// Two threads write attachments at the same moment, and each transaction must end up with its own
// two sounds and no leftover files.
void TransactionStoreTest::writeAttachmentKeepsSoundsOfTwoTransactionsWrittenAtOnce()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    QList<TransactionPtr> transactions;
    QList<QList<QByteArray>> sounds;
    for (int i = 0; i < 2; ++i) {
        auto t = f.make(TransactionType::Expense, cash, at(5, 1 + i, 10, 0));
        QVERIFY(f.logic->addObject(t));
        // As a change from another store brings them: two notes with their bytes.
        const QList<QByteArray> data{randomBytes(300 * 1024), randomBytes(1024)};
        BaseModelObject::AttachmentList notes;
        for (const QByteArray& bytes : data) {
            auto note = std::make_shared<AudioAttachment>();
            note->setSoundData(bytes);
            notes.append(note);
        }
        // Emptied so that only the sounds are left to write.
        t->setImageArray({});
        t->setSoundArray(notes);
        transactions.append(t);
        sounds.append(data);
    }

    QTemporaryDir systemTemp;
    QVERIFY(systemTemp.isValid());
    const QByteArray previousTmp = qgetenv("TMPDIR");
    // Points temporary files to an empty folder that can be inspected afterwards. The environment
    // belongs to the whole process, so it is changed before the threads start and put back after
    // both have ended.
    qputenv("TMPDIR", QFile::encodeName(systemTemp.path()));
    // Each thread writes only its own element, and the values are read after the joins, so no lock
    // is needed.
    bool written[2] = {false, false};
    {
        std::thread first([&] { written[0] = f.logic->writeAttachment(transactions.at(0)); });
        std::thread second([&] { written[1] = f.logic->writeAttachment(transactions.at(1)); });
        first.join();
        second.join();
    }
    // qgetenv() returns null for an unset variable, which is different from an empty one, so the
    // earlier state is restored exactly.
    if (previousTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTmp);

    QVERIFY(written[0] && written[1]);
    for (int i = 0; i < 2; ++i) {
        const auto& list = transactions.at(i)->soundArray();
        QCOMPARE(list.size(), 2);
        QList<QByteArray> stored;
        for (const auto& item : list) {
            QFile file(std::dynamic_pointer_cast<AudioAttachment>(item)->path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            stored.append(file.readAll());
        }
        // Looks for the content anywhere in the list, because the order of the files is not part
        // of the check.
        QVERIFY(stored.contains(sounds.at(i).at(0)));
        QVERIFY(stored.contains(sounds.at(i).at(1)));
    }
    // Neither thread may leave anything in the temporary folder, hidden files included.
    QVERIFY(QDir(systemTemp.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    QVERIFY(QDir(f.profile->provider().accountPath())
                .entryList({QStringLiteral("sound-*")}, QDir::Files | QDir::Hidden)
                .isEmpty());
}

void TransactionStoreTest::firstRowAddsAZeroOpeningBalanceThatEarlierRowsMove()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto card = f.account(QStringLiteral("Card"));
    // Count and sum in one text: "1|0.0" means exactly one opening row with an amount of zero.
    const QString openingRows =
        QStringLiteral("SELECT count(*) || '|' || sum(`sum`) FROM `transactions` WHERE "
                       "`transactionTypePrimaryKey` = '%1' AND `cashFlowPrimaryKey` = '%2'")
            .arg(TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
                 card->primaryKey());

    QVERIFY(f.logic->addObject(f.make(TransactionType::Expense, card, at(6, 5, 18, 30))));
    // The first row at 18:30:00 puts the opening balance ten seconds earlier, at 18:29:50.
    QCOMPARE(f.openingSeconds(card), at(6, 5, 18, 29, 50).toSecsSinceEpoch());
    QCOMPARE(f.text(openingRows), QStringLiteral("1|0.0"));
    // Kept so that a later check can show that the object in memory moves together with the stored
    // row.
    const auto opening = f.logic->openingTransaction(card);
    QVERIFY(opening);
    QCOMPARE(f.text(QStringLiteral("SELECT `action` || '@' || `systemDate` FROM `sync` WHERE "
                                   "`itemId` = '%1'")
                        .arg(opening->primaryKey())),
             QStringLiteral("1@1.0"));

    // An earlier row: 10 s before it, less 1 s.
    QVERIFY(f.logic->addObject(f.make(TransactionType::Expense, card, at(6, 2, 7, 0))));
    // Worked out: 07:00:00 less 10 s is 06:59:50, and less 1 s is 06:59:49.
    QCOMPARE(f.openingSeconds(card), at(6, 2, 6, 59, 49).toSecsSinceEpoch());
    QCOMPARE(opening->date(), at(6, 2, 6, 59, 49));

    // Only strictly earlier rows move it.
    QVERIFY(f.logic->addObject(f.make(TransactionType::Expense, card, at(6, 2, 6, 59, 49))));
    QCOMPARE(f.openingSeconds(card), at(6, 2, 6, 59, 49).toSecsSinceEpoch());
    // Moving the date must not have added a second opening row or changed the amount.
    QCOMPARE(f.text(openingRows), QStringLiteral("1|0.0"));
}

void TransactionStoreTest::transferBeforeTheTargetsOpeningBalanceMovesIt()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(QStringLiteral("Cash"));
    const auto savings = f.account(QStringLiteral("Savings"));
    // Gives only the target account an opening balance; the source account has none until the
    // transfer is added.
    QVERIFY(f.logic->addObject(f.make(TransactionType::Expense, savings, at(6, 10, 12, 0))));
    QCOMPARE(f.openingSeconds(savings), at(6, 10, 11, 59, 50).toSecsSinceEpoch());

    auto transfer = f.make(TransactionType::Transfer, cash, at(6, 8, 9, 0));
    transfer->setSecondCashFlow(savings);
    QVERIFY(f.logic->addObject(transfer));

    // The two sides differ: the existing balance of the target moves to one second before the
    // 09:00:00 transfer, while the source gets a new one ten seconds before it.
    QCOMPARE(f.openingSeconds(savings), at(6, 8, 8, 59, 59).toSecsSinceEpoch());
    QCOMPARE(f.openingSeconds(cash), at(6, 8, 8, 59, 50).toSecsSinceEpoch());
    // The date returned is that of the source account's opening balance, not the target's.
    QCOMPARE(f.logic->maxDateByTransaction(transfer), at(6, 8, 8, 59, 50));
}

void TransactionStoreTest::categoryProposalSkipsUnusableCategoriesAndNoneForTransfers()
{
    Fixture f;
    QVERIFY(f.isValid());
    auto* categories = f.profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(categories);
    // Returns null if the category could not be stored, so the check below catches all three at
    // once.
    const auto category = [&](const QString& name) {
        auto c = std::make_shared<Categories>();
        c->setName(name);
        c->setFlowType(Categories::kExpense);
        return categories->addObject(c) ? c : nullptr;
    };
    const auto leaf = category(QStringLiteral("Leaf"));
    const auto parent = category(QStringLiteral("Parent"));
    const auto gone = category(QStringLiteral("Gone"));
    QVERIFY(leaf && parent && gone);
    auto child = std::make_shared<Categories>();
    child->setName(QStringLiteral("Child"));
    child->setFlowType(Categories::kExpense);
    child->setParentCategory(parent);
    QVERIFY(categories->addObject(child));
    // The link is made from both sides: the child already names its parent, and here the parent's
    // own list receives the child.
    parent->addCategory(child);
    // Set after the category was stored and only on the object in memory.
    gone->setIsDeleted(true);

    const auto cash = f.account(QStringLiteral("Cash"));
    const auto expense = f.types->getTransactionTypeByIdentifier(TransactionType::Expense);
    // No expense has been added yet, so there is nothing to propose.
    QCOMPARE(f.logic->getLastTransactionCategory(expense), std::shared_ptr<Categories>());
    int day = 1;
    // The dates rise in this order, so the deleted category has the newest row and the parent the
    // next. The search has to pass over both before it reaches the leaf.
    for (const auto& c : {leaf, parent, gone}) {
        auto t = f.make(TransactionType::Expense, cash, at(6, day++, 12, 0));
        t->setCategory(c);
        QVERIFY(f.logic->addObject(t));
    }

    QCOMPARE(f.logic->getLastTransactionCategory(expense), leaf);
    // A transfer gets no proposal even though a usable category exists.
    QCOMPARE(f.logic->getLastTransactionCategory(
                 f.types->getTransactionTypeByIdentifier(TransactionType::Transfer)),
             std::shared_ptr<Categories>());
}

// The tests need no GUI, but they do need the application object for the event loop that the
// worker case relies on.
QTEST_GUILESS_MAIN(TransactionStoreTest)
#include "tst_transactionstore.moc"
