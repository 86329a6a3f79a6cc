/*
 * Pins the sync journal at its three borders: the `sync` table, the change files and the
 * transport. A record is stored as a row, staged for sending by date, written as a keyed archive
 * with its object, and checked strictly when it is read back. Tests that need a database open
 * their own profile with emptied tables and take the journal from its provider. The account
 * provider, the logic registry, the clock and the transport are global, so tests that change them
 * also put them back.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyList.h"
#include "logic/BaseLogic.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/SyncTransport.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "storage/LogicFactory.h"
#include "storage/OpenProfile.h"
#include "support/ArchiveForger.h"
#include "support/RecordingSyncTransport.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Whole seconds, as the table keeps them, so a stored date compares equal after reading.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// The sync count, the schema version and the object keep their defaults; later checks rely on the
// count being 0.
SyncPtr record(const QString& itemId, const QString& tableName, qint32 action, qint64 seconds)
{
    auto sync = std::make_shared<Sync>();
    sync->setItemId(itemId);
    sync->setTableName(tableName);
    sync->setAction(action);
    sync->setSystemDate(at(seconds));
    return sync;
}

// Writes an archive whose root is what the forger writes, as another program might.
bool writeForged(const QString& path, const QString& className,
                 std::function<void(KeyedArchiver&)> write)
{
    // The forger writes under whatever class name it is given, which gives archives that Sync's
    // own encoder would never produce.
    auto forged = std::make_shared<test::ArchiveForger>(className, std::move(write));
    const auto data =
        KeyedArchiver::archivedData(archivable::toVariant(forged), propertylist::Format::Binary);
    QFile file(path);
    // Without data the file is not even created, and a short write counts as failure. The file is
    // closed on return, before anyone reads it.
    return data && file.open(QIODevice::WriteOnly) && file.write(*data) == data->size();
}

// The keys of the one record of class `className` in a keyed archive, without "$class".
QSet<QString> recordKeys(const QByteArray& data, const QString& className)
{
    const auto plist = propertylist::read(data);
    if (!plist)
        return {};
    // A keyed archive is a flat list. An object names its class by index: if "$class" is 5, entry
    // 5 of the list carries the "$classname".
    const QVariantList objects = plist->toMap().value(QStringLiteral("$objects")).toList();
    for (const QVariant& object : objects) {
        const QVariantMap map = object.toMap();
        // Plain entries such as texts become an empty map here and drop out for want of a class.
        const QVariant classRef = map.value(QStringLiteral("$class"));
        if (!classRef.canConvert<PlistUid>())
            continue;
        // The index comes from the file, so it is compared with the size of the list before it is
        // used.
        const qsizetype index = qsizetype(classRef.value<PlistUid>().value);
        if (index >= objects.size() ||
            objects[index].toMap().value(QStringLiteral("$classname")).toString() != className)
            continue;
        QSet<QString> keys(map.keyBegin(), map.keyEnd());
        keys.remove(QStringLiteral("$class"));
        return keys;
    }
    // The same empty set stands for an unreadable archive and for a class that is not in it; the
    // caller's comparison fails in both cases.
    return {};
}

} // namespace

class tst_SyncLogic : public QObject
{
    Q_OBJECT

private:
    // Registers the journal and opens a new profile, then empties every journaled table and
    // the journal, so each test starts from rows it made itself.
    std::unique_ptr<test::LogicTestProfile> openProfile()
    {
        auto profile = std::make_unique<test::LogicTestProfile>([] { SyncLogic::registerLogic(); });
        if (!profile->isValid())
            return nullptr;
        // The journal's own table is not among the journaled ones and has to be added by hand.
        const QStringList tables = SyncLogic::syncTableNameArray() << QStringLiteral("sync");
        for (const QString& table : tables) {
            if (!profile->exec(QStringLiteral("DELETE FROM `%1`").arg(table)))
                return nullptr;
        }
        return profile;
    }

    // The provider keeps the logic, so the pointer is good only as long as the profile is.
    static SyncLogic* journal(test::LogicTestProfile& profile)
    {
        return profile.provider().logicFor<SyncLogic, Sync>();
    }

private slots:
    // The comparison fixes the order of the tables as well as their names. Currency has a class
    // but no journaled table, and "account" has no entry either, so both directions answer with an
    // empty text instead of failing.
    void nameMapsFollowTheJournalTables()
    {
        QCOMPARE(SyncLogic::syncTableNameArray(),
                 (QStringList{"payee", "classType", "category", "balance", "planItem",
                              "transactions", "ofx", "importedTransactionLog", "ofxBalance"}));
        QCOMPARE(SyncLogic::tableNameByObject(std::make_shared<Transaction>(Transaction::blank)),
                 QStringLiteral("transactions"));
        QCOMPARE(SyncLogic::tableNameByObject(std::make_shared<Payee>(Payee::blank)),
                 QStringLiteral("payee"));
        QCOMPARE(SyncLogic::tableNameByObject(std::make_shared<Currency>(Currency::blank)),
                 QStringLiteral(""));
        QCOMPARE(SyncLogic::tableNameByObject(nullptr), QStringLiteral(""));
        QCOMPARE(SyncLogic::classByTableName(QStringLiteral("transactions")),
                 QStringLiteral("Transaction"));
        QCOMPARE(SyncLogic::classByTableName(QStringLiteral("ofxBalance")),
                 QStringLiteral("OfxBalance"));
        QVERIFY(SyncLogic::classByTableName(QStringLiteral("account")).isEmpty());
    }

    // A logic belongs to a table when the provider holds it for the table's entity class.
    void tableNameByLogicAsksTheProvider()
    {
        // Registers in the constructor and unregisters in the destructor, because a failed QVERIFY
        // leaves the slot early. Declared before the profile, it is there when the provider looks
        // for logics and outlasts the profile. It is needed since openProfile() registers the
        // journal and no payee logic.
        struct PlainPayeeLogic
        {
            PlainPayeeLogic()
            {
                LogicFactory::registerLogic(Payee::staticGetClassLogic(), [](BaseProvider& p) {
                    return std::unique_ptr<LogicObject>(std::make_unique<BaseLogic>(p));
                });
            }
            ~PlainPayeeLogic() { LogicFactory::unregisterLogic(Payee::staticGetClassLogic()); }
        } registered;
        auto profile = openProfile();
        QVERIFY(profile);
        auto* payees = dynamic_cast<BaseLogic*>(profile->provider().getLogicForType<Payee>());
        QVERIFY(payees != nullptr);
        QCOMPARE(SyncLogic::tableNameByLogic(payees), QStringLiteral("payee"));
        // The journal is itself a logic of the provider, but not for a journaled table, so it gets
        // the same empty answer as null.
        QCOMPARE(SyncLogic::tableNameByLogic(journal(*profile)), QStringLiteral(""));
        QCOMPARE(SyncLogic::tableNameByLogic(nullptr), QStringLiteral(""));
    }

    void recordsRoundTripThroughTheTable()
    {
        auto profile = openProfile();
        QVERIFY(profile);
        SyncLogic* logic = journal(*profile);
        QVERIFY(logic != nullptr);
        const auto info = profile->provider().systemInfoSnapshot();
        QVERIFY(info.has_value());

        QVERIFY(!logic->getSync(QStringLiteral("A")));

        // 12.7 s after 1970 is stored as 12; the schema version is not stored at all.
        SyncPtr written = record(QStringLiteral("A"), QStringLiteral("payee"), Sync::Edit, 0);
        written->setSystemDate(QDateTime::fromMSecsSinceEpoch(12700));
        written->setSyncCount(7);
        // Deliberately not the profile's own version: reading the record back must give the
        // version from the system info, which shows that the row did not supply it.
        written->setVersionDatabase(info->versionNumber() + 100);
        written->setObject(std::make_shared<Payee>(Payee::blank));
        QVERIFY(logic->addSync(written));
        // The comparison is made in SQL, so it looks at the stored number itself: 12.7 in the
        // column would give 0.
        QCOMPARE(profile->firstText(
                     QStringLiteral("SELECT `systemDate` = 12 FROM `sync` WHERE `itemId`='A'")),
                 QStringLiteral("1"));

        SyncPtr read = logic->getSync(QStringLiteral("A"));
        QVERIFY(read);
        // A new object, not the one handed in, so the values below really come from the row.
        QVERIFY(read != written);
        QCOMPARE(read->itemId(), QStringLiteral("A"));
        QCOMPARE(read->tableName(), QStringLiteral("payee"));
        QCOMPARE(read->action(), qint32(Sync::Edit));
        QCOMPARE(read->systemDate(), at(12));
        QCOMPARE(read->syncCount(), 7);
        QCOMPARE(read->versionDatabase(), info->versionNumber());
        // The attached payee is not part of the row and does not come back.
        QVERIFY(!read->object());

        // A second insert of the key fails and leaves the row alone.
        QVERIFY(!logic->addSync(record(QStringLiteral("A"), QStringLiteral("payee"), 3, 99)));
        QCOMPARE(logic->getSync(QStringLiteral("A"))->systemDate(), at(12));

        // Editing replaces the whole row: the count falls from 7 to 0 because the new record
        // carries 0. Reloading then fills the existing object in place.
        QVERIFY(logic->editSync(record(QStringLiteral("A"), QStringLiteral("classType"), 3, 40)));
        logic->reloadSync(read);
        QCOMPARE(read->tableName(), QStringLiteral("classType"));
        QCOMPARE(read->action(), qint32(Sync::Delete));
        QCOMPARE(read->systemDate(), at(40));
        QCOMPARE(read->syncCount(), 0);

        QVERIFY(logic->deleteSync(read));
        QVERIFY(!logic->getSync(QStringLiteral("A")));
        // Without a row the record stays as it was.
        logic->reloadSync(read);
        QCOMPARE(read->systemDate(), at(40));

        // A stored 0 is no date.
        QVERIFY(
            profile->exec(QStringLiteral("INSERT INTO `sync` VALUES ('Z', 'payee', 2, 0, 0, '')")));
        // Taken literally, 0 would be the first second of 1970.
        QVERIFY(!logic->getSync(QStringLiteral("Z"))->systemDate().isValid());
    }

    void fillSyncNowStampsTheServiceRecord()
    {
        auto profile = openProfile();
        QVERIFY(profile);
        QVERIFY(
            profile->provider().changeSystemInfo([](SystemInfo& info) { info.setSyncCount(41); }));
        // The 900 milliseconds are dropped, so the record is stamped with 1'700'000'000 seconds.
        const ScopedFixedClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'900));
        SyncPtr sync = record(QStringLiteral("A"), QStringLiteral("payee"), Sync::Add, 5);
        journal(*profile)->fillSyncNow(sync);
        QCOMPARE(sync->systemDate(), at(1'700'000'000));
        // Takes the count as it stands in the system info and does not raise it; the old date of 5
        // is overwritten.
        QCOMPARE(sync->syncCount(), 41);
        QCOMPARE(sync->versionDatabase(),
                 profile->provider().systemInfoSnapshot()->versionNumber());
    }

    void earlySystemDateSkipsSeedRows_data()
    {
        QTest::addColumn<QList<int>>("dates");
        // -1 stands for an invalid date.
        QTest::addColumn<qint64>("expected");
        QTest::newRow("empty journal") << QList<int>{} << qint64(-1);
        QTest::newRow("seed rows only") << QList<int>{1, 1, 10} << qint64(-1);
        // Dates up to 10 belong to seed rows. Of 900, 1, 11 and 10 only 900 and 11 remain, and the
        // earlier is 11; the rows are out of order so that taking the first one would fail.
        QTest::newRow("first change after the seeds") << QList<int>{900, 1, 11, 10} << qint64(11);
    }
    void earlySystemDateSkipsSeedRows()
    {
        QFETCH(QList<int>, dates);
        QFETCH(qint64, expected);
        auto profile = openProfile();
        QVERIFY(profile);
        SyncLogic* logic = journal(*profile);
        for (int i = 0; i < dates.size(); ++i) {
            // Each row gets a key of its own, because a second insert under the same key is
            // refused.
            QVERIFY(logic->addSync(record(QStringLiteral("K%1").arg(i), QStringLiteral("payee"),
                                          Sync::Add, dates[i])));
        }
        const QDateTime early = logic->earlySystemDate();
        if (expected < 0)
            QVERIFY(!early.isValid());
        else
            QCOMPARE(early, at(expected));
    }

    // The order expected is by date, A at 100, C at 500, B at 900, although the rows are inserted
    // as A, B, C.
    void fillArrayEditObjectStagesTheUnsentChanges_data()
    {
        QTest::addColumn<bool>("withProfileList");
        QTest::addColumn<qint64>("lastSend");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no profile list") << false << qint64(0) << QStringList{"A", "C", "B"};
        QTest::newRow("never sent") << true << qint64(0) << QStringList{"A", "C", "B"};
        // The limit is included: C is dated exactly 500 and is sent again, A at 100 is left out.
        QTest::newRow("sent at 500") << true << qint64(500) << QStringList{"C", "B"};
    }
    void fillArrayEditObjectStagesTheUnsentChanges()
    {
        QFETCH(bool, withProfileList);
        QFETCH(qint64, lastSend);
        QFETCH(QStringList, expected);
        auto profile = openProfile();
        QVERIFY(profile);
        SyncLogic* logic = journal(*profile);
        QVERIFY(logic->addSync(record(QStringLiteral("A"), QStringLiteral("payee"), 1, 100)));
        QVERIFY(logic->addSync(record(QStringLiteral("B"), QStringLiteral("payee"), 2, 900)));
        QVERIFY(logic->addSync(record(QStringLiteral("C"), QStringLiteral("payee"), 2, 500)));

        auto list = std::make_shared<test::FakeProfileList>();
        auto account = std::make_shared<UserAccount>(UserAccount::blank);
        // 0 becomes an invalid date, which means never sent, so every change is due.
        account->setDateLastSendiCloud(lastSend > 0 ? at(lastSend) : QDateTime());
        list->setLastAccount(account);
        OpenProfile::setAccountProvider(withProfileList ? list : nullptr);

        // An entry that is already there must stay in front: the method appends to the list and
        // does not clear it.
        QList<SyncPtr> staged{record(QStringLiteral("X"), QStringLiteral("payee"), 1, 1)};
        logic->fillArrayEditObject(staged);
        // Taken out before any comparison, since a failing one returns at once and would leave
        // this provider to the next test.
        OpenProfile::setAccountProvider(nullptr);

        QStringList keys;
        for (const SyncPtr& sync : staged.mid(1)) {
            keys.append(sync->itemId());
            // Staging gives the journal rows alone; the objects they speak of are not attached.
            QVERIFY(!sync->object());
        }
        QCOMPARE(staged.first()->itemId(), QStringLiteral("X"));
        QCOMPARE(keys, expected);
    }

    // Only two payees lack rows; the classes that have rows keep them, and the new rows are
    // dated at the earliest recorded change.
    void fillDatabaseSyncBackFillsItemsWithoutRows_data()
    {
        QTest::addColumn<QString>("missingTable");
        // An empty name means that no table is dropped. With `ofx` gone, the remaining tables must
        // still be filled and the call must still succeed.
        QTest::newRow("every table") << QString();
        QTest::newRow("a journaled table missing") << QStringLiteral("ofx");
    }
    void fillDatabaseSyncBackFillsItemsWithoutRows()
    {
        QFETCH(QString, missingTable);
        auto profile = openProfile();
        QVERIFY(profile);
        SyncLogic* logic = journal(*profile);
        // The two journal rows are dated 900 and 500, so the rows filled in for P1 and P2 must get
        // 500, and C1 must keep its 900.
        QVERIFY(profile->exec(QStringLiteral(
            "INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('P1', 'One'), ('P2', 'Two');"
            "INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('C1', 'Home'), "
            "('C2', 'Work');"
            "INSERT INTO `sync` VALUES ('C1', 'classType', 2, 900, 3, ''), "
            "('C2', 'classType', 2, 500, 4, '');")));
        if (!missingTable.isEmpty())
            QVERIFY(profile->exec(QStringLiteral("DROP TABLE `%1`").arg(missingTable)));

        QVERIFY(logic->fillDatabaseSync());
        QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `sync`")),
                 QStringLiteral("4"));
        for (const QString& key : {QStringLiteral("P1"), QStringLiteral("P2")}) {
            SyncPtr sync = logic->getSync(key);
            QVERIFY(sync);
            QCOMPARE(sync->tableName(), QStringLiteral("payee"));
            QCOMPARE(sync->action(), qint32(Sync::Add));
            QCOMPARE(sync->systemDate(), at(500));
            QCOMPARE(sync->syncCount(), 0);
        }
        QCOMPARE(logic->getSync(QStringLiteral("C1"))->systemDate(), at(900));

        // A second run finds a row for every item and adds none: the total stays at two old rows
        // and two new ones.
        QVERIFY(logic->fillDatabaseSync());
        QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `sync`")),
                 QStringLiteral("4"));
    }

    void fillDatabaseSyncDatesAnEmptyJournalNow()
    {
        auto profile = openProfile();
        QVERIFY(profile);
        // With no recorded change there is no earliest date to borrow, so the present is used; the
        // fixed clock makes it comparable.
        const ScopedFixedClock clock(at(1'600'000'000));
        QVERIFY(profile->exec(
            QStringLiteral("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('P1', 'One')")));
        QVERIFY(journal(*profile)->fillDatabaseSync());
        QCOMPARE(journal(*profile)->getSync(QStringLiteral("P1"))->systemDate(), at(1'600'000'000));
    }

    void changeFileRoundTripsARecordWithItsTransaction()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // None of these folders exists; writing has to create them all.
        const QString path = dir.filePath(QStringLiteral("not/there/yet/T1"));

        auto transaction = std::make_shared<Transaction>(Transaction::blank);
        transaction->setPrimaryKey(QStringLiteral("T1"));
        transaction->setName(QStringLiteral("Rent"));
        // 750.25 has an exact binary form, so no rounding can blur the comparison.
        transaction->setSum(-750.25);
        SyncPtr sync =
            record(QStringLiteral("T1"), QStringLiteral("transactions"), Sync::Edit, 1'500'000'000);
        sync->setSyncCount(12);
        // Unlike the table, a change file does carry the version: 34 must come back as 34, not as
        // that of some open profile.
        sync->setVersionDatabase(34);
        sync->setObject(transaction);

        QVERIFY(SyncLogic::writeObject(sync, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Pins the file format by its set of keys: a field added, dropped or renamed in the
        // encoder fails here even if reading it back would still work.
        QCOMPARE(recordKeys(file.readAll(), QStringLiteral("Sync")),
                 (QSet<QString>{"itemId", "tableName", "syncCount", "systemDate", "versionDatabase",
                                "object", "action"}));

        auto read = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
        QVERIFY(read);
        QCOMPARE(read->itemId(), QStringLiteral("T1"));
        QCOMPARE(read->tableName(), QStringLiteral("transactions"));
        QCOMPARE(read->systemDate(), at(1'500'000'000));
        QCOMPARE(read->syncCount(), 12);
        QCOMPARE(read->versionDatabase(), 34);
        QCOMPARE(read->action(), qint32(Sync::Edit));
        auto readTransaction = std::dynamic_pointer_cast<Transaction>(read->object());
        QVERIFY(readTransaction);
        QCOMPARE(readTransaction->primaryKey(), QStringLiteral("T1"));
        QCOMPARE(readTransaction->name(), QStringLiteral("Rent"));
        QCOMPARE(readTransaction->sum(), -750.25);

        // Rewriting replaces the file whole.
        sync->setAction(Sync::Delete);
        // A deletion travels without its object, so nothing of the transaction may survive from
        // the first writing.
        sync->setObject(nullptr);
        QVERIFY(SyncLogic::writeObject(sync, path));
        read = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
        QVERIFY(read);
        QCOMPARE(read->action(), qint32(Sync::Delete));
        QVERIFY(!read->object());
    }

    void writeObjectReportsFailure()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const SyncPtr sync = record(QStringLiteral("A"), QStringLiteral("payee"), 1, 100);
        // An empty path and a null object are answered with false, like a real failure to write.
        QVERIFY(!SyncLogic::writeObject(sync, QString()));
        QVERIFY(!SyncLogic::writeObject(nullptr, dir.filePath(QStringLiteral("A"))));
        // A file stands where the folder should be made.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SyncLogic::writeObject(sync, dir.filePath(QStringLiteral("blocker/A"))));
    }

    void readObjectRefusesWhatWeCannotHaveWritten_data()
    {
        QTest::addColumn<QString>("kind");
        // Has no branch below, so nothing is written and the path stays without a file.
        QTest::newRow("missing file") << "missing";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("over the size limit") << "oversized";
        QTest::newRow("root class outside the allow-list") << "foreign root";
        QTest::newRow("object class outside the allow-list") << "foreign object";
        QTest::newRow("object of an unjournaled class") << "currency object";
        QTest::newRow("object of another table") << "wrong table";
        QTest::newRow("key of the wrong type") << "wrong type";
        QTest::newRow("item key that is no key") << "path key";
        QTest::newRow("unknown table") << "unknown table";
        QTest::newRow("unknown action") << "unknown action";
    }
    void readObjectRefusesWhatWeCannotHaveWritten()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("change"));
        const auto writeRecord = [&path](const SyncPtr& sync) {
            // Straight through the archiver: writeObject would still write these, the reader
            // is what must refuse them.
            const auto data = KeyedArchiver::archivedData(archivable::toVariant(sync),
                                                          propertylist::Format::Binary);
            QFile file(path);
            return data && file.open(QIODevice::WriteOnly) && file.write(*data) == data->size();
        };
        // The common starting point: a branch changes just what its row is about, so the refusal
        // can be put down to that change.
        const auto plainRecord = [] {
            return record(QStringLiteral("A1"), QStringLiteral("payee"), Sync::Edit, 100);
        };

        if (kind == QLatin1String("empty") || kind == QLatin1String("random") ||
            kind == QLatin1String("oversized")) {
            // Local to this branch, so the file is closed before the reader opens it. For "empty"
            // nothing more is done and it stays at 0 bytes.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("random")) {
                QByteArray bytes(4096, '\0');
                // A fixed seed gives the same bytes on each run, so a failure can be repeated.
                QRandomGenerator generator(8);
                for (char& byte : bytes)
                    byte = char(generator.bounded(256));
                QVERIFY(file.write(bytes) == bytes.size());
            } else if (kind == QLatin1String("oversized")) {
                // Sparse: the reader must refuse it by its size before reading anything.
                QVERIFY(file.resize(ChangeFile::kMaxFileBytes + 1));
            }
        } else if (kind == QLatin1String("foreign root")) {
            // A well-formed archive whose root is neither a record nor an account; the class name
            // alone has to be reason enough.
            QVERIFY(writeForged(path, QStringLiteral("NSURL"), [](KeyedArchiver& coder) {
                coder.encodeObject(QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("NS.relative"));
            }));
        } else if (kind == QLatin1String("foreign object")) {
            // The root and its key are in order; only the class of the nested object is unknown.
            QVERIFY(writeForged(path, QStringLiteral("Sync"), [](KeyedArchiver& coder) {
                coder.encodeObject(QStringLiteral("A1"), QStringLiteral("itemId"));
                coder.encodeObject(archivable::toVariant(std::make_shared<test::ArchiveForger>(
                                       QStringLiteral("Intruder"), [](KeyedArchiver&) {})),
                                   QStringLiteral("object"));
            }));
        } else if (kind == QLatin1String("currency object")) {
            SyncPtr sync = plainRecord();
            // The name map gives an empty name for a currency, so table and object agree here and
            // cannot be the reason. What is left is that no journaled table belongs to the class.
            sync->setTableName(QStringLiteral(""));
            sync->setObject(std::make_shared<Currency>(Currency::blank));
            QVERIFY(writeRecord(sync));
        } else if (kind == QLatin1String("wrong table")) {
            SyncPtr sync = plainRecord();
            // Table and class are each known on their own; it is the pair that does not fit.
            sync->setTableName(QStringLiteral("transactions"));
            sync->setObject(std::make_shared<Payee>(Payee::blank));
            QVERIFY(writeRecord(sync));
        } else if (kind == QLatin1String("wrong type")) {
            QVERIFY(writeForged(path, QStringLiteral("Sync"), [](KeyedArchiver& coder) {
                coder.encodeObject(QStringLiteral("A1"), QStringLiteral("itemId"));
                // A text stands where a date belongs. It must lead to a refusal and not to a
                // record with an empty date.
                coder.encodeObject(QStringLiteral("soon"), QStringLiteral("systemDate"));
            }));
        } else if (kind == QLatin1String("path key")) {
            SyncPtr sync = plainRecord();
            // The item key has to have the form of a key; this one is a relative path leading
            // upwards.
            sync->setItemId(QStringLiteral("../../escape"));
            QVERIFY(writeRecord(sync));
        } else if (kind == QLatin1String("unknown table")) {
            SyncPtr sync = plainRecord();
            sync->setTableName(QStringLiteral("account"));
            QVERIFY(writeRecord(sync));
        } else if (kind == QLatin1String("unknown action")) {
            SyncPtr sync = plainRecord();
            // One past Sync::Delete, which is 3.
            sync->setAction(4);
            QVERIFY(writeRecord(sync));
        }

        QVERIFY(!SyncLogic::readObject(path));
        // The same bytes must also be refused when they are handed over directly. The oversized
        // file is left out so that it is never loaded, and for the missing file the size reads as
        // 0 but opening fails, so the check is passed over.
        if (QFileInfo(path).size() <= ChangeFile::kMaxFileBytes) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                QVERIFY(!SyncLogic::readObjectFromData(file.readAll()));
        }
    }

    // Well-formed files of both kinds do read, so the refusals above are for their own reasons.
    void readObjectTakesAProfileRecordAndABareRecord()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("change"));
        // The least a record may hold: no table, action 0 and no object.
        QVERIFY(SyncLogic::writeObject(record(QStringLiteral("A1"), QString(), 0, 100), path));
        QVERIFY(std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path)));

        auto account = std::make_shared<UserAccount>(UserAccount::blank);
        account->setPrimaryKey(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F"));
        // Written over the record at the same path. Both kinds of root come back through one
        // reader, and the cast tells which one it was.
        QVERIFY(SyncLogic::writeObject(account, path));
        QVERIFY(std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(path)));
    }

    void transportGetsTheJournalsCalls()
    {
        auto profile = openProfile();
        QVERIFY(profile);
        test::ScopedRecordingSyncTransport transport;
        // A logic of its own, made after the transport is installed so that it picks it up. The
        // test can also destroy it and watch what happens, which it could not do with the one the
        // provider holds.
        auto logic = std::make_unique<SyncLogic>(profile->provider());
        QVERIFY(logic->cloudLogic() != nullptr);

        SyncPtr sync = record(QStringLiteral("A1"), QStringLiteral("payee"), Sync::Add, 100);
        logic->sendToiCloud(sync);
        // Changed after sending: the log must still show Add, so what went out is not the caller's
        // own object.
        sync->setAction(Sync::Delete);
        logic->sendDefaultCurrency();
        QVERIFY(logic->startiCloud());
        logic->removeFromiCloudNowNonParentCategory(QStringLiteral("C9"));

        // The log is read again after the logic has gone, so it must not belong to the logic.
        const test::SyncTransportLog& log = *transport.log;
        QCOMPARE(log.sent.size(), 1);
        QCOMPARE(log.sent.first()->action(), qint32(Sync::Add));
        QCOMPARE(log.removedKeys, QStringList{QStringLiteral("C9")});
        QCOMPARE(log.sendDefaultCurrencyCalls, 1);
        QCOMPARE(log.startCalls, 1);
        QCOMPARE(log.stopCalls, 0);

        // Going away stops the transport, once.
        logic->setProvider(nullptr);
        // Losing the provider and being destroyed are both reasons to stop; together they may give
        // one call only.
        logic.reset();
        QCOMPARE(log.stopCalls, 1);
    }

    // The cloud part exists even with no transport behind it, so callers need no null check.
    // Starting reports false, and sending or stopping after that does nothing harmful.
    void withoutATransportNothingStarts()
    {
        auto profile = openProfile();
        QVERIFY(profile);
        SyncLogic* logic = journal(*profile);
        QVERIFY(logic->cloudLogic() != nullptr);
        QVERIFY(!logic->startiCloud());
        logic->sendToiCloud(record(QStringLiteral("A1"), QStringLiteral("payee"), 1, 100));
        logic->stopiCloud();
    }
};

// Runs with a QCoreApplication and no GUI. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SyncLogic)
#include "tst_synclogic.moc"
