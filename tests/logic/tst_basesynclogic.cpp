/*
 * Checks the journaled add, edit and delete of BaseSyncLogic against a SQLite profile. A small
 * payee logic supplies the row SQL, and the tests compare the places where a change shows: the
 * `payee` table, the `sync` journal table, the provider's object cache, the logic's arrays and the
 * log of the recording transport. Each test builds its own Fixture, whose screen counts refreshes
 * in `told`. Failures are provoked with triggers that abort a statement, or by rolling back a
 * transaction the test opened itself, and memory must then show what the database holds.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "logic/BaseSyncLogic.h"
#include "logic/SyncLogic.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "schema/SystemInfo.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "support/RecordingSyncTransport.h"

#include <QCoreApplication>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

// The smallest journaled logic: payees with the columns of table `payee`, written and read
// through the hooks of the journaled base.
class JournaledPayeeLogic : public BaseSyncLogic
{
public:
    using BaseSyncLogic::BaseSyncLogic;
    using BaseSyncLogic::getObjectWithStatement;

    // Registers under the class logic of Payee, the same type the fixture names when it asks the
    // provider for this logic, so this has to run before the first lookup.
    static void registerLogic()
    {
        LogicFactory::registerLogic(Payee::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<JournaledPayeeLogic>(provider));
        });
    }

    // Turns the current row into an object. Column 0 must be the primary key, because the cache is
    // asked for it before any other column is read.
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override
    {
        BaseProvider* store = provider();
        const QString key = sqliteColumnString(statement.get(), 0, store->database());
        // A cached object wins over the row. One key thus keeps one shared object, and values a
        // caller has changed but not yet stored are not overwritten by a read.
        if (KeyedObjectPtr cached = store->getObject(key))
            return cached;
        auto payee = std::make_shared<Payee>(BaseObject::blank);
        payee->setPrimaryKey(key);
        applyRow(*payee, statement);
        // With `cash` false the new object stays out of the provider's cache, so the next read of
        // the same key builds another one.
        if (cash)
            store->setObject(payee, key);
        checkContainsObject(payee);
        return payee;
    }

    // Reads the stored row back into the same object instead of making a new one, so pointers held
    // by lists and callers stay valid. The failed-edit tests depend on this: a name changed in
    // memory has to return to the stored one. If the row no longer exists, the fields stay as they
    // are.
    void reloadObject(const KeyedObjectPtr& object) override
    {
        BaseProvider* store = provider();
        const auto payee = std::dynamic_pointer_cast<Payee>(object);
        if (!payee || store == nullptr)
            return;
        // The star returns the columns in table order, so the indexes in applyRow hold only while
        // `payee` begins with primaryKey, name, imageName, email, description and isDeleted.
        Statement statement = store->prepareStatement("SELECT * FROM `payee` WHERE `primaryKey`=?");
        sqliteBindString(statement.get(), 1, payee->primaryKey());
        if (store->sqlite3_step(statement) == SQLITE_ROW)
            applyRow(*payee, statement);
        checkContainsObject(payee);
    }

protected:
    // The key comes last in the column list, unlike in the table, so that the six placeholders
    // have the same order as in updateRow and one binding routine serves both.
    bool insertRow(const KeyedObjectPtr& object) override
    {
        return write("INSERT INTO `payee` (`name`, `imageName`, `email`, `description`, "
                     "`isDeleted`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?)",
                     object, BaseProvider::WriteKind::Insert);
    }
    bool updateRow(const KeyedObjectPtr& object) override
    {
        return write("UPDATE `payee` SET `name`=?, `imageName`=?, `email`=?, `description`=?, "
                     "`isDeleted`=? WHERE `primaryKey`=?",
                     object, BaseProvider::WriteKind::Update);
    }
    // Removes the row itself and does not touch `isDeleted`. What remains of the payee afterwards
    // is its journal record with action 3.
    bool deleteRow(const KeyedObjectPtr& object) override
    {
        BaseProvider* store = provider();
        Statement statement = store->prepareStatement("DELETE FROM `payee` WHERE `primaryKey`=?");
        sqliteBindString(statement.get(), 1, object->primaryKey());
        return store->stepDone(statement, BaseProvider::WriteKind::Delete);
    }

private:
    // Fills columns 1 to 5 only. Column 0 is the key, which both callers already have in the
    // object.
    void applyRow(Payee& payee, Statement& statement) const
    {
        sqlite3_stmt* s = statement.get();
        sqlite3* db = provider()->database();
        payee.setName(sqliteColumnString(s, 1, db));
        payee.setImageName(sqliteColumnString(s, 2, db));
        payee.setEmail(sqliteColumnString(s, 3, db));
        payee.setDescription(sqliteColumnString(s, 4, db));
        payee.setIsDeleted(sqliteColumnInt(s, 5, db) != 0);
    }

    // Binds the five values and then the key, in the placeholder order shared by the INSERT and
    // the UPDATE. A new column has to be added to both statements, here and in applyRow, with the
    // key moving to the next position. Returns false for an object that is not a Payee, a missing
    // provider or a statement that can't be prepared, before anything is written.
    bool write(const char* sql, const KeyedObjectPtr& object, BaseProvider::WriteKind kind)
    {
        const auto payee = std::dynamic_pointer_cast<Payee>(object);
        BaseProvider* store = provider();
        if (!payee || store == nullptr)
            return false;
        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return false;
        sqliteBindString(statement.get(), 1, payee->name());
        sqliteBindString(statement.get(), 2, payee->imageName());
        sqliteBindString(statement.get(), 3, payee->email());
        sqliteBindString(statement.get(), 4, payee->description());
        sqliteBindInt(statement.get(), 5, payee->isDeleted() ? 1 : 0);
        sqliteBindString(statement.get(), 6, payee->primaryKey());
        return store->stepDone(statement, kind);
    }
};

// A profile with the journal, the payee logic above and a recording cloud transport, and one
// screen counting the payee logic's refreshes.
struct Fixture
{
    // The callback captures `this`, so the fixture must stay where it was constructed. Only
    // refreshes after this point are counted.
    Fixture()
    {
        logic().addTarget(&screen, [this] { ++told; });
    }

    JournaledPayeeLogic& logic() const
    {
        return *profile.provider().logicFor<JournaledPayeeLogic, Payee>();
    }
    test::SyncTransportLog& sent() const { return *transport.log; }

    // A payee whose row exists but that has no journal record, as the program's own seed
    // rows or a row written before the journal existed.
    std::shared_ptr<Payee> storedPayee(const QString& name) const
    {
        // Plain SQL goes past the logic, which is why no journal record appears. The following
        // getObject then loads the row and caches the object, so a later edit works on the pointer
        // the provider knows. The name is pasted into the SQL text and must not contain a single
        // quote. Returns null when the insert fails.
        const QString key = BaseObject::generateNewPrimaryKey();
        if (!profile.exec(QStringLiteral("INSERT INTO `payee` (`primaryKey`, `name`) "
                                         "VALUES ('%1', '%2')")
                              .arg(key, name)))
            return nullptr;
        return std::dynamic_pointer_cast<Payee>(logic().getObject(key));
    }

    // The column name is inserted as an identifier and the id as text. The tests first make sure
    // that one record exists for the id, since only the first result is returned.
    QString column(const QString& column, const QString& itemId) const
    {
        return profile.firstText(
            QStringLiteral("SELECT `%1` FROM `sync` WHERE `itemId`='%2'").arg(column, itemId));
    }
    int syncRows(const QString& itemId) const
    {
        return profile
            .firstText(
                QStringLiteral("SELECT count(*) FROM `sync` WHERE `itemId`='%1'").arg(itemId))
            .toInt();
    }
    // Every row of a table, for comparing before and after.
    QString dumpTable(const QString& table, const QString& columns) const
    {
        return profile.firstText(
            QStringLiteral("SELECT group_concat(%2, ';') FROM `%1`").arg(table, columns));
    }

    // Changes the counter that newly written journal records take over: after a call with 3, the
    // next local edit is stored with `syncCount` 3.
    bool setSyncCount(qint32 count) const
    {
        return profile.provider().changeSystemInfo(
            [count](SystemInfo& info) { info.setSyncCount(count); });
    }

    // Declared before the profile, so it is constructed first and destroyed last. Recording is
    // therefore in place for the whole life of the profile and its logics.
    test::ScopedRecordingSyncTransport transport;
    test::LogicTestProfile profile{[] {
        SyncLogic::registerLogic();
        JournaledPayeeLogic::registerLogic();
    }};
    // Declared after the profile, so it is destroyed before the logic it is registered with.
    QObject screen;
    int told = 0;
};

// Builds a journal record as it would arrive from elsewhere, with its own action and date. The
// table name is fixed to `payee`, so a test for another type has to replace it.
SyncPtr incomingRecord(const QString& itemId, qint32 action, qint64 seconds)
{
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setItemId(itemId);
    sync->setTableName(QStringLiteral("payee"));
    sync->setAction(action);
    sync->setSystemDate(QDateTime::fromSecsSinceEpoch(seconds));
    // Differs from the counter the tests set locally. When the stored record shows 5 instead of
    // 42, the local counter has replaced the incoming one.
    sync->setSyncCount(42);
    return sync;
}

// In SQLite, joining text with NULL gives NULL, and group_concat leaves NULL values out. A payee
// without an email would thus vanish from the dump, hence the ifnull around that column.
const QString kPayeeColumns =
    QStringLiteral("`primaryKey`||'|'||`name`||'|'||ifnull(`email`,'')||'|'||`isDeleted`");
const QString kSyncColumns = QStringLiteral(
    "`itemId`||'|'||`tableName`||'|'||`action`||'|'||`systemDate`||'|'||`syncCount`");

} // namespace

// Qt Test calls a slot once for each row of its `_data` partner, or once if there is none. A
// Fixture created inside a slot is therefore new for every row, and no trigger or record carries
// over.
class BaseSyncLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void localEditKeepsOneRecordWithTheLatestWholeSecond();
    void incomingRecordIsStoredAsItCameAndNotSent_data();
    void incomingRecordIsStoredAsItCameAndNotSent();
    void shortFormsSetTheSwitches_data();
    void shortFormsSetTheSwitches();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void changeInsideACallersFailedTransactionLeavesMemoryAsStored_data();
    void changeInsideACallersFailedTransactionLeavesMemoryAsStored();
    void failedEditInsideACallersTransactionShowsTheStoredRowAfterItsRollback();
    void getObjectReadsTheRowOnceAndCachesOnRequest();
    void recordOfATransactionCarriesACopy();
};

// Two edits of the same payee must leave one journal record that shows the later edit, while the
// transport receives both. The date is cut to whole seconds, not rounded: 12,700 ms is stored as
// 12.
void BaseSyncLogicTest::localEditKeepsOneRecordWithTheLatestWholeSecond()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    QVERIFY(f.setSyncCount(3));
    const auto payee = f.storedPayee(QStringLiteral("Bakery"));
    QVERIFY(payee);
    QCOMPARE(f.syncRows(payee->primaryKey()), 0);

    ScopedFixedClock clock(QDateTime::fromMSecsSinceEpoch(12'700));
    payee->setName(QStringLiteral("Bakery Sun"));
    QVERIFY(f.logic().editObject(payee));
    // The payee had no journal record before, yet the new one says edit (2) and not add (1): the
    // action follows the call, not whether a record exists.
    QCOMPARE(f.column("action", payee->primaryKey()), QStringLiteral("2"));
    QCOMPARE(f.column("tableName", payee->primaryKey()), QStringLiteral("payee"));
    QCOMPARE(f.column("systemDate", payee->primaryKey()).toDouble(), 12.0);
    QCOMPARE(f.column("syncCount", payee->primaryKey()), QStringLiteral("3"));
    QCOMPARE(f.profile.firstText(QStringLiteral("SELECT `name` FROM `payee` WHERE "
                                                "`primaryKey`='%1'")
                                     .arg(payee->primaryKey())),
             QStringLiteral("Bakery Sun"));
    QCOMPARE(f.told, 1);
    QCOMPARE(f.sent().sent.size(), 1);
    QCOMPARE(f.sent().sent[0]->action(), 2);
    QCOMPARE(f.sent().sent[0]->itemId(), payee->primaryKey());
    // For a payee the record holds the very object that was edited. A transaction is treated
    // differently, see recordOfATransactionCarriesACopy.
    QVERIFY(f.sent().sent[0]->object() == payee);

    // Moves the fixed clock from 12.7 to 13.7 seconds, which is stored as 13.
    Clock::advance(1);
    payee->setEmail(QStringLiteral("sun@example.org"));
    QVERIFY(f.logic().editObject(payee));
    QCOMPARE(f.syncRows(payee->primaryKey()), 1);
    QCOMPARE(f.column("systemDate", payee->primaryKey()).toDouble(), 13.0);
    QCOMPARE(f.column("action", payee->primaryKey()), QStringLiteral("2"));
    QCOMPARE(f.sent().sent.size(), 2);
    QCOMPARE(f.sent().sent[1]->systemDate().toSecsSinceEpoch(), 13);
}

// The two rows cover both ways into the journal: the incoming record is inserted when there is
// none for the payee, and has to take the place of the existing one otherwise.
void BaseSyncLogicTest::incomingRecordIsStoredAsItCameAndNotSent_data()
{
    QTest::addColumn<bool>("localRecord");
    QTest::newRow("no local record") << false;
    QTest::newRow("an older local record") << true;
}

void BaseSyncLogicTest::incomingRecordIsStoredAsItCameAndNotSent()
{
    QFETCH(bool, localRecord);
    Fixture f;
    QVERIFY(f.profile.isValid());
    const auto payee = f.storedPayee(QStringLiteral("Garage"));
    QVERIFY(payee);
    if (localRecord) {
        // The fixed clock ends with this block, so the later edit runs at another time. A stored
        // date of 500 can then only come from the incoming record.
        ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(100));
        // Passing false suppresses the refresh, so `told` is still 0 afterwards and the 1 checked
        // at the end belongs to the incoming edit alone.
        QVERIFY(f.logic().editObject(payee, false));
        QCOMPARE(f.syncRows(payee->primaryKey()), 1);
    }
    // Drops the record the local edit above has sent, so the final check sees only what the
    // incoming edit sends.
    f.sent().clear();
    QVERIFY(f.setSyncCount(5));

    // The record says Add although editObject is called. The stored action 1 shows that the
    // incoming record decides, where a local edit would have left 2.
    const SyncPtr incoming = incomingRecord(payee->primaryKey(), Sync::Add, 500);
    payee->setName(QStringLiteral("Garage North"));
    QVERIFY(f.logic().editObject(payee, incoming));

    QCOMPARE(f.syncRows(payee->primaryKey()), 1);
    QCOMPARE(f.column("systemDate", payee->primaryKey()).toDouble(), 500.0);
    QCOMPARE(f.column("action", payee->primaryKey()), QStringLiteral("1"));
    QCOMPARE(f.column("syncCount", payee->primaryKey()), QStringLiteral("5"));
    QVERIFY(f.sent().isEmpty());
    QCOMPARE(f.told, 1);
}

void BaseSyncLogicTest::shortFormsSetTheSwitches_data()
{
    QTest::addColumn<QString>("form");
    // The action of the journal record the call leaves, 0 for none.
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("told");

    QTest::newRow("addObject") << "addObject" << 1 << true << true;
    QTest::newRow("addObject without perform") << "addObject(perform: no)" << 1 << true << false;
    QTest::newRow("addObjectWithoutPerform") << "addObjectWithoutPerform" << 1 << true << false;
    QTest::newRow("add of an incoming change") << "addObject(incoming)" << 1 << false << true;
    QTest::newRow("editObject") << "editObject" << 2 << true << true;
    QTest::newRow("editObject without perform") << "editObject(perform: no)" << 2 << true << false;
    QTest::newRow("edit of an incoming change") << "editObject(incoming)" << 2 << false << true;
    // These two rows both leave the journal and the transport alone. They differ only in the
    // refresh, which the second one asks for with its last argument.
    QTest::newRow("editObjectWithOutEditSync")
        << "editObjectWithOutEditSync" << 0 << false << false;
    QTest::newRow("edit with the journal off") << "editObject(editSync: no)" << 0 << false << true;
    QTest::newRow("deleteObject") << "deleteObject" << 3 << true << true;
    // No refresh is expected here because the test passes false as the last argument, not because
    // the change is incoming.
    QTest::newRow("delete of an incoming change")
        << "deleteObject(incoming)" << 3 << false << false;
}

// Runs one call form per row and compares its effects with the row's columns. The full forms take,
// after the payee, the journal switch, the incoming record and the refresh switch, in that order.
void BaseSyncLogicTest::shortFormsSetTheSwitches()
{
    QFETCH(QString, form);
    QFETCH(int, action);
    QFETCH(bool, sent);
    QFETCH(bool, told);

    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    // An add needs a payee without a row, while edit and delete need one that is already stored.
    // The stored one is made without a journal record, so every record found later comes from the
    // call under test.
    const bool adding = form.startsWith(QLatin1String("add"));
    std::shared_ptr<Payee> payee;
    if (adding) {
        payee = std::make_shared<Payee>();
        payee->setName(QStringLiteral("Florist"));
    } else {
        payee = f.storedPayee(QStringLiteral("Florist"));
        QVERIFY(payee);
        payee->setName(QStringLiteral("Florist Rose"));
    }
    const QString key = payee->primaryKey();
    // Built for every row but used only by the forms marked incoming. Its action equals the
    // expected one, so the same check fits local and incoming calls.
    const SyncPtr incoming = incomingRecord(key, action, 500);

    bool stored = false;
    if (form == QLatin1String("addObject"))
        stored = logic.addObject(payee);
    else if (form == QLatin1String("addObject(perform: no)"))
        stored = logic.addObject(payee, false);
    else if (form == QLatin1String("addObjectWithoutPerform"))
        stored = logic.addObjectWithoutPerform(payee);
    else if (form == QLatin1String("addObject(incoming)"))
        stored = logic.addObject(payee, true, incoming, true);
    else if (form == QLatin1String("editObject"))
        stored = logic.editObject(payee);
    else if (form == QLatin1String("editObject(perform: no)"))
        stored = logic.editObject(payee, false);
    else if (form == QLatin1String("editObject(incoming)"))
        stored = logic.editObject(payee, incoming);
    else if (form == QLatin1String("editObjectWithOutEditSync"))
        stored = logic.editObjectWithOutEditSync(payee);
    else if (form == QLatin1String("editObject(editSync: no)"))
        stored = logic.editObject(payee, false, SyncPtr(), true);
    else if (form == QLatin1String("deleteObject"))
        stored = logic.deleteObject(payee);
    else if (form == QLatin1String("deleteObject(incoming)"))
        stored = logic.deleteObject(payee, true, incoming, false);
    else
        QFAIL("unknown form");
    QVERIFY(stored);

    QCOMPARE(f.syncRows(key), action == 0 ? 0 : 1);
    if (action != 0)
        QCOMPARE(f.column("action", key).toInt(), action);
    QCOMPARE(f.sent().sent.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(f.sent().sent[0]->action(), action);
        QCOMPARE(f.sent().sent[0]->tableName(), QStringLiteral("payee"));
        QVERIFY(f.sent().sent[0]->object() == payee);
    }
    QCOMPARE(f.told, told ? 1 : 0);

    const QString storedName = f.profile.firstText(
        QStringLiteral("SELECT `name` FROM `payee` WHERE `primaryKey`='%1'").arg(key));
    // A delete has to empty the table, the cache and both arrays. After any other form, the cache
    // must hold the same pointer the test passed in, not a second object for that key.
    if (action == Sync::Delete) {
        QVERIFY(storedName.isEmpty());
        QVERIFY(!f.profile.provider().getObject(key));
        QVERIFY(!logic.arrayAllObject().contains(payee));
        QVERIFY(!logic.arrayObject().contains(payee));
    } else {
        QCOMPARE(storedName, payee->name());
        QVERIFY(f.profile.provider().getObject(key) == payee);
        QVERIFY(logic.arrayObject().contains(payee));
    }
}

// Each change is refused once at its own row and once at its journal record. The second case is
// the harder one, because the row has already been written and must be taken back.
void BaseSyncLogicTest::failedWriteChangesNothing_data()
{
    QTest::addColumn<QString>("change");
    // The statement the trigger refuses.
    QTest::addColumn<QString>("refused");

    QTest::newRow("add, row refused") << "add"
                                      << "INSERT ON `payee`";
    QTest::newRow("add, journal refused") << "add"
                                          << "INSERT ON `sync`";
    QTest::newRow("edit, row refused") << "edit"
                                       << "UPDATE ON `payee`";
    QTest::newRow("edit, journal refused") << "edit"
                                           << "UPDATE ON `sync`";
    QTest::newRow("delete, row refused") << "delete"
                                         << "DELETE ON `payee`";
    // The payee got its journal record when it was added, so deleting it rewrites that record. The
    // trigger therefore has to refuse an UPDATE; only the add of a new payee inserts into `sync`.
    QTest::newRow("delete, journal refused") << "delete"
                                             << "UPDATE ON `sync`";
}

// A refused write must leave tables, cache, arrays, transport and screen as they were. The tables
// are dumped before the change and compared as text afterwards.
void BaseSyncLogicTest::failedWriteChangesNothing()
{
    QFETCH(QString, change);
    QFETCH(QString, refused);

    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    // A payee with its row and journal record, known to the lists.
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Old name"));
    QVERIFY(logic.addObject(payee));
    const QString key = payee->primaryKey();
    QCOMPARE(f.syncRows(key), 1);

    // Created only after the first add, which would otherwise be refused as well. RAISE(ABORT)
    // undoes just the refused statement, so taking back an earlier write of the same change is
    // left to the logic.
    QVERIFY(f.profile.exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END")
                               .arg(refused)));
    const QString payeeRows = f.dumpTable(QStringLiteral("payee"), kPayeeColumns);
    const QString syncRows = f.dumpTable(QStringLiteral("sync"), kSyncColumns);
    // The first add has already sent a record and refreshed the screen. Both are cleared so that
    // the final checks concern the refused change only.
    f.sent().clear();
    f.told = 0;
    // A change that got through would carry a later date.
    Clock::advance(5);

    if (change == QLatin1String("add")) {
        auto fresh = std::make_shared<Payee>();
        fresh->setName(QStringLiteral("Fresh"));
        QVERIFY(!logic.addObject(fresh));
        QVERIFY(!f.profile.provider().getObject(fresh->primaryKey()));
        QVERIFY(!logic.arrayAllObject().contains(fresh));
        QVERIFY(!logic.arrayObject().contains(fresh));
    } else if (change == QLatin1String("edit")) {
        payee->setName(QStringLiteral("New name"));
        QVERIFY(!logic.editObject(payee));
        // The test changed the name in memory before the write, so the old name can return only if
        // the failed edit restores the object from the stored row.
        QCOMPARE(payee->name(), QStringLiteral("Old name"));
    } else {
        QVERIFY(!logic.deleteObject(payee));
    }
    Clock::reset();

    // The one that was there before is untouched in every case.
    QVERIFY(f.profile.provider().getObject(key) == payee);
    QVERIFY(logic.arrayObject().contains(payee));
    QCOMPARE(f.dumpTable(QStringLiteral("payee"), kPayeeColumns), payeeRows);
    QCOMPARE(f.dumpTable(QStringLiteral("sync"), kSyncColumns), syncRows);
    QVERIFY(f.sent().isEmpty());
    // Delivers events that are still queued, so a refresh that was posted rather than called
    // directly would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(f.told, 0);
}

void BaseSyncLogicTest::changeInsideACallersFailedTransactionLeavesMemoryAsStored_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << "add";
    QTest::newRow("edit") << "edit";
    QTest::newRow("delete") << "delete";
}

// Here the change itself succeeds, and only the surrounding transaction is rolled back. The
// rollback must also undo its effects in memory: an added payee leaves cache and array, an edited
// one gets its old name back, and a deleted one returns.
void BaseSyncLogicTest::changeInsideACallersFailedTransactionLeavesMemoryAsStored()
{
    QFETCH(QString, change);

    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Old name"));
    QVERIFY(logic.addObject(payee));
    const QString payeeRows = f.dumpTable(QStringLiteral("payee"), kPayeeColumns);
    // Made for every row so that the checks below can be shared, but added only in the add case.
    auto fresh = std::make_shared<Payee>();
    fresh->setName(QStringLiteral("Fresh"));

    // The caller's own step after the change fails, so the whole action rolls back.
    QVERIFY(logic.beginTransaction());
    if (change == QLatin1String("add")) {
        QVERIFY(logic.addObject(fresh));
    } else if (change == QLatin1String("edit")) {
        payee->setName(QStringLiteral("New name"));
        QVERIFY(logic.editObject(payee));
    } else {
        QVERIFY(logic.deleteObject(payee));
    }
    logic.rollbackTransaction();

    QCOMPARE(f.dumpTable(QStringLiteral("payee"), kPayeeColumns), payeeRows);
    QVERIFY(!f.profile.provider().getObject(fresh->primaryKey()));
    QVERIFY(!logic.arrayAllObject().contains(fresh));
    // Compares pointers: after a rolled-back delete the same object has to be back in the cache,
    // not a new one read from the row.
    QVERIFY(f.profile.provider().getObject(payee->primaryKey()) == payee);
    QVERIFY(logic.arrayObject().contains(payee));
    QCOMPARE(payee->name(), QStringLiteral("Old name"));
}

// Combines both failures: the edit is refused while the caller's transaction is still open. Until
// that ends, the new name may still be readable in the `payee` row, so the object is checked only
// after the rollback.
void BaseSyncLogicTest::failedEditInsideACallersTransactionShowsTheStoredRowAfterItsRollback()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Old name"));
    QVERIFY(logic.addObject(payee));
    // The row is written, then its journal record is refused.
    QVERIFY(f.profile.exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE UPDATE ON `sync` BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END")));

    QVERIFY(logic.beginTransaction());
    payee->setName(QStringLiteral("New name"));
    QVERIFY(!logic.editObject(payee));
    logic.rollbackTransaction();

    QCOMPARE(payee->name(), QStringLiteral("Old name"));
}

void BaseSyncLogicTest::getObjectReadsTheRowOnceAndCachesOnRequest()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    // A key without a row and an empty key both give null.
    QVERIFY(!logic.getObject(BaseObject::generateNewPrimaryKey()));
    QVERIFY(!logic.getObject(QString()));

    const QString key = BaseObject::generateNewPrimaryKey();
    QVERIFY(f.profile.exec(
        QStringLiteral("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('%1', 'Dentist')")
            .arg(key)));

    const KeyedObjectPtr uncached = logic.getObject(key, false);
    QVERIFY(uncached);
    QCOMPARE(std::dynamic_pointer_cast<Payee>(uncached)->name(), QStringLiteral("Dentist"));
    QVERIFY(!f.profile.provider().getObject(key));

    const KeyedObjectPtr cached = logic.getObject(key);
    QVERIFY(cached);
    // The first read was not cached, so this one built its own object. From here on, the key keeps
    // returning that second object.
    QVERIFY(cached != uncached);
    QVERIFY(f.profile.provider().getObject(key) == cached);
    QVERIFY(logic.getObject(key) == cached);
}

// Calls the journal step directly, without a row write, and through the payee logic although the
// object is a Transaction. The finished records are collected in `toSend`, one for a local change
// and one for an incoming change.
void BaseSyncLogicTest::recordOfATransactionCarriesACopy()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    JournaledPayeeLogic& logic = f.logic();
    const std::shared_ptr<Transaction> transaction = Transaction::initClear();
    transaction->setDescription(QStringLiteral("before"));

    QList<SyncPtr> toSend;
    QVERIFY(logic.editSyncForObject(transaction, Sync::Add, SyncPtr(), true, toSend));
    const SyncPtr incoming = incomingRecord(transaction->primaryKey(), Sync::Edit, 900);
    // The helper fills in `payee`, which would not match the table name expected for a
    // transaction.
    incoming->setTableName(QStringLiteral("transactions"));
    QVERIFY(logic.editSyncForObject(transaction, Sync::Edit, incoming, true, toSend));
    QCOMPARE(toSend.size(), 2);
    QCOMPARE(f.column("tableName", transaction->primaryKey()), QStringLiteral("transactions"));

    // Changed after the records were made. If a record held the transaction itself, it would now
    // read "after".
    transaction->setDescription(QStringLiteral("after"));
    for (const SyncPtr& record : std::as_const(toSend)) {
        const auto copy = std::dynamic_pointer_cast<Transaction>(record->object());
        QVERIFY(copy);
        QVERIFY(copy != transaction);
        QCOMPARE(copy->primaryKey(), transaction->primaryKey());
        QCOMPARE(copy->description(), QStringLiteral("before"));
    }
    // Handing over is the caller's step, after its commit.
    QVERIFY(f.sent().isEmpty());
}

// The tests need no window, so a QCoreApplication is enough; processEvents above relies on it.
QTEST_GUILESS_MAIN(BaseSyncLogicTest)
#include "tst_basesynclogic.moc"
