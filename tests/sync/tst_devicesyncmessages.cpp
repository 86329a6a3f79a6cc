/*
 * Checks that device sync messages survive being written and read back, that malformed archives
 * are refused, and that the stored peer rows and the sync counter stay in step. The message tests
 * need no database: they fill a MessageSync or forge an archive key by key, then compare the
 * direct reader and writer with the general archiver. The peer tests each open a DeviceSyncFixture
 * of their own and work on its tables, in places through plain SQL. sampleRecord supplies the peer
 * for both halves, so its numbers return as literals in the expected values.
 */
#include "DeviceSyncFixture.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/DeviceGetId.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/UserDefaults.h"
#include "schema/SystemInfo.h"
#include "support/ArchiveForger.h"
#include "sync/MessageSync.h"

#include <QObject>
#include <QtTest>

using namespace dorvask;

namespace {

// First half of a device id; the second half is a profile's account key, so one installation
// yields a different id for each profile.
const QString kInstallation = QStringLiteral("0F1E2D3C-4B5A-4968-8776-65544332211A");

// Builds a new record on each call, so a test may change its copy freely. The two counters differ
// (7 and 9) so that swapping them in an encoder or a table column would show.
DeviceSyncPtr sampleRecord()
{
    auto record = std::make_shared<DeviceSync>();
    record->deviceId = kInstallation + QStringLiteral("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");
    record->syncCount = 7;
    record->deviceSyncCount = 9;
    record->systemDate = datewithstring::dateWithTimeInterval(1'700'000'000);
    record->deviceName = QStringLiteral("kitchen");
    record->accountPrimaryKey = QStringLiteral("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");
    record->version = 31;
    return record;
}

// Archives whatever keys the callback writes under the given class name, which allows messages
// that MessageSync itself would not be asked to write: wrong value types, missing keys, another
// class.
QByteArray forgedMessage(const std::function<void(KeyedArchiver&)>& write,
                         const QString& className = QStringLiteral("MessageSync"))
{
    auto forged = std::make_shared<test::ArchiveForger>(className, write);
    return KeyedArchiver::archivedData(archivable::toVariant(forged), propertylist::Format::Xml)
        .value_or(QByteArray());
}

} // namespace

// Holds no fields, so nothing passes from one slot to the next through the object. Qt Test calls a
// slot ending in _data first and then runs its partner once for each row.
class DeviceSyncMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyKindRoundTrips_data();
    void everyKindRoundTrips();
    void foreignMessagesAreRefused_data();
    void foreignMessagesAreRefused();
    void quickReadingAgreesWithTheArchiveReader_data();
    void quickReadingAgreesWithTheArchiveReader();

    void storedPeerTakesCountersFromOwnServiceRecord();
    void updateOfExistingRowChangesOnlyCountAndDate();
    void twoProfilesOfOneInstallationHaveTwoIds();
    void failedInsertTellsNoObserver();
    void failedCounterWriteLeavesPairRowAsItWas();
    void peerRecordReloadsAndDeviceKeyIsTheDefaultsKey_data();
    void peerRecordReloadsAndDeviceKeyIsTheDefaultsKey();
};

void DeviceSyncMessagesTest::everyKindRoundTrips_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withSummary");
    // Gives thirteen rows without a summary; the two added below repeat kinds 1 and 11 with one,
    // making fifteen.
    for (int type = 1; type <= 13; ++type)
        QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(type))) << type << false;
    // The end of data and the answer after a merge carry a summary of what went.
    QTest::newRow("kind 1 with its manifest") << 1 << true;
    QTest::newRow("kind 11 with what it holds") << 11 << true;
}

void DeviceSyncMessagesTest::everyKindRoundTrips()
{
    QFETCH(int, type);
    QFETCH(bool, withSummary);
    MessageSync message;
    message.type = type;
    // The length is given because the bytes contain a zero: read as a C string, the summary would
    // end after the tab, at 5 bytes instead of 13.
    if (withSummary)
        message.fileData = QByteArray("DSM2\x09\x00summary", 13);
    // Fills only what the kind carries. The remaining kinds keep the defaults of a fresh message,
    // which the last block of this test relies on.
    if (type == MessageSync::MessageTypeDeviceInfo ||
        type == MessageSync::MessageTypeDeviceInfoReply) {
        message.deviceSync = sampleRecord();
        message.count = 1;
    } else if (type == MessageSync::MessageTypeFile) {
        // Not valid text on purpose: it begins with a zero byte and holds 0xff. The eleventh byte
        // is the literal's own closing zero.
        message.fileData = QByteArray("\x00\x01payload\xff", 11);
        message.name = QStringLiteral("payee_0.plist");
        message.number = 4;
        message.count = 12;
    } else if (type == MessageSync::MessageTypeFileReceived) {
        message.number = 4;
        message.count = 1;
    }
    const auto data = message.archiverData();
    QVERIFY(data);
    QVERIFY(data->startsWith("<?xml"));
    // Written straight or through the archiver's value tree, the bytes are the same.
    KeyedArchiver tree;
    // The tree needs the message as a shared object, so it gets a copy. The key has to be the one
    // the direct writer uses, or the byte comparison below would fail.
    tree.encodeObject(archivable::toVariant(std::make_shared<MessageSync>(message)),
                      QStringLiteral("Data"));
    QCOMPARE(*data, tree.encodedData(propertylist::Format::Xml).value_or(QByteArray()));
    const auto decoded = MessageSync::fromData(*data);
    QVERIFY(decoded);
    QCOMPARE(decoded->type, type);
    QCOMPARE(decoded->number, message.number);
    QCOMPARE(decoded->count, message.count);
    QCOMPARE(decoded->name, message.name);
    QCOMPARE(decoded->fileData, message.fileData);
    // Compared field by field, because decoding makes a new record and the two pointers can never
    // be equal.
    if (message.deviceSync) {
        QVERIFY(decoded->deviceSync);
        const DeviceSync& a = *message.deviceSync;
        const DeviceSync& b = *decoded->deviceSync;
        QCOMPARE(b.deviceId, a.deviceId);
        QCOMPARE(b.syncCount, a.syncCount);
        QCOMPARE(b.deviceSyncCount, a.deviceSyncCount);
        QCOMPARE(b.systemDate, a.systemDate);
        QCOMPARE(b.deviceName, a.deviceName);
        QCOMPARE(b.accountPrimaryKey, a.accountPrimaryKey);
        QCOMPARE(b.version, a.version);
    } else {
        QVERIFY(!decoded->deviceSync);
    }
    // The kinds without payload come back exactly as a fresh message of their kind.
    if (QList<int>{1, 4, 5, 6, 7, 9, 11, 12, 13}.contains(type) && !withSummary) {
        QCOMPARE(decoded->number, 0);
        QCOMPARE(decoded->count, 0);
        QCOMPARE(decoded->name, QString(""));
        QVERIFY(decoded->fileData.isEmpty());
    }
}

void DeviceSyncMessagesTest::foreignMessagesAreRefused_data()
{
    // Each row must make fromData return no message. Apart from the last three, the rows are real
    // archives, so the refusal has to come from checking the content rather than from parsing.
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("unknown class")
        << forgedMessage([](KeyedArchiver& coder) { coder.encodeInt32(1, QStringLiteral("type")); },
                         QStringLiteral("NSTask"));
    // The key "data" holds a device record, file bytes or a summary depending on the kind. Here
    // kind 2 expects a device record and finds an object of another class.
    QTest::newRow("journal record inside") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeInt32(2, QStringLiteral("type"));
        auto other =
            std::make_shared<test::ArchiveForger>(QStringLiteral("Sync"), [](KeyedArchiver&) {});
        coder.encodeObject(archivable::toVariant(other), QStringLiteral("data"));
    });
    // The digit is stored as a string, and the reader must not convert it to the number 3.
    QTest::newRow("text as type") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeObject(QStringLiteral("3"), QStringLiteral("type"));
    });
    QTest::newRow("file without bytes") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeInt32(3, QStringLiteral("type"));
        coder.encodeObject(QStringLiteral("text"), QStringLiteral("data"));
        coder.encodeObject(QStringLiteral("payee_0.plist"), QStringLiteral("name"));
    });
    QTest::newRow("device info without record") << forgedMessage(
        [](KeyedArchiver& coder) { coder.encodeInt32(2, QStringLiteral("type")); });
    QTest::newRow("text as the end of data's summary") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeInt32(1, QStringLiteral("type"));
        coder.encodeObject(QStringLiteral("x"), QStringLiteral("data"));
    });
    // A summary may be absent, as the plain rows of kinds 1 and 11 show, but one that is present
    // must not be empty.
    QTest::newRow("empty summary") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeInt32(11, QStringLiteral("type"));
        coder.encodeObject(QByteArray(""), QStringLiteral("data"));
    });
    QTest::newRow("payload on the end of the wanted items")
        << forgedMessage([](KeyedArchiver& coder) {
               coder.encodeInt32(12, QStringLiteral("type"));
               coder.encodeObject(QByteArray("x"), QStringLiteral("data"));
           });
    QTest::newRow("negative number") << forgedMessage([](KeyedArchiver& coder) {
        coder.encodeInt32(10, QStringLiteral("type"));
        coder.encodeInt32(-1, QStringLiteral("number"));
    });
    QTest::newRow("not an archive") << QByteArray("hello");
    QTest::newRow("empty") << QByteArray();
    // 65,537 bytes, one more than 64 KiB.
    QTest::newRow("over a frame") << QByteArray(64 * 1024 + 1, 'x');
}

void DeviceSyncMessagesTest::foreignMessagesAreRefused()
{
    QFETCH(QByteArray, data);
    QVERIFY(!MessageSync::fromData(data));
}

// The rows do not say whether a message is accepted or refused; the test only asks both readers
// for the same answer. They mix ordinary messages with archives edited after writing, where a
// shortcut is most likely to differ from a full parse.
void DeviceSyncMessagesTest::quickReadingAgreesWithTheArchiveReader_data()
{
    QTest::addColumn<QByteArray>("data");
    // Never sets deviceSync, which is why the device info row builds its message separately and
    // the row without a record can use this helper.
    const auto written = [](int type, const QString& name, const QByteArray& bytes, int number,
                            int count) {
        MessageSync message;
        message.type = type;
        message.name = name;
        message.fileData = bytes;
        message.number = number;
        message.count = count;
        return message.archiverData().value_or(QByteArray());
    };
    // A fixed pattern rather than random bytes, so a failure repeats on the next run. For example,
    // i = 1 gives 7919 >> 3 = 989, kept as 0xDD, and i = 2 gives 1979, kept as 0xBB.
    QByteArray piece(8192, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char((i * 7919) >> 3);
    const QByteArray file = written(3, "transactions_12_3.plist", piece, 40, 77);
    QTest::newRow("file piece") << file;
    QTest::newRow("empty piece") << written(3, "x.back.0000000003", "", 3, 4);
    // Covers the characters XML has to escape, a carriage return, which an XML parser turns into a
    // line feed if it stands unescaped, and a character that takes two QChars.
    QTest::newRow("escaped name") << written(3, "a&b<c>d\re 😀", "z", 0, 1);
    QTest::newRow("answer") << written(10, "", {}, 41, 1);
    QTest::newRow("end of data") << written(1, "", {}, 0, 0);
    QTest::newRow("end of data with its manifest") << written(1, "", "DSM2 manifest", 0, 0);
    QTest::newRow("merged") << written(11, "", "DSM2 held", 0, 0);
    QTest::newRow("unknown kind") << written(42, "", {}, 0, 0);
    QTest::newRow("device info") << [] {
        MessageSync message;
        message.type = MessageSync::MessageTypeDeviceInfo;
        message.count = 1;
        message.deviceSync = sampleRecord();
        return message.archiverData().value_or(QByteArray());
    }();
    QTest::newRow("device info without its record") << written(2, "", {}, 0, 1);
    QTest::newRow("payload on a kind without one") << [&] {
        QByteArray data = written(3, "n", "abc", 0, 1);
        // Changes the kind from 3 to 5 in the finished text. The closing dict tag is part of the
        // pattern so that only an integer ending a dictionary is matched.
        data.replace("<integer>3</integer>\n\t\t</dict>", "<integer>5</integer>\n\t\t</dict>");
        return data;
    }();
    QTest::newRow("negative number") << written(10, "", {}, -1, 1);
    QTest::newRow("name too long") << written(3, QString(301, 'n'), "a", 0, 1);
    // 4294967336 is 2^32 + 40, so a reader that dropped the upper bits would get 40 back, the very
    // number it replaced, and accept the message unnoticed. The edits work on copies because later
    // rows need the file as written.
    QTest::newRow("number beyond 32 bits")
        << QByteArray(file).replace("<integer>40</integer>", "<integer>4294967336</integer>");
    // The marker takes 7 of the 20 characters; the other 13 lead past the indentation into the
    // encoded bytes.
    const qsizetype base64 = file.indexOf("<data>\n") + 20;
    // An asterisk is not in the base64 alphabet, while the A of the next row is, so that one still
    // decodes, to different bytes.
    QTest::newRow("base64 changed") << QByteArray(file).replace(base64, 1, "*");
    QTest::newRow("base64 of other bytes") << QByteArray(file).replace(base64, 1, "A");
    QTest::newRow("line broken elsewhere") << QByteArray(file).insert(base64, "\n\t\t");
    // &#95; is the underscore written as a character reference, so a full XML parser reads the
    // same name as before.
    QTest::newRow("entity in the name")
        << QByteArray(file).replace("transactions_12", "transactions&#95;12");
    QTest::newRow("cut short") << file.left(file.size() - 20);
    QTest::newRow("comment added") << QByteArray(file).replace("<array>", "<!-- x --><array>");
}

void DeviceSyncMessagesTest::quickReadingAgreesWithTheArchiveReader()
{
    QFETCH(QByteArray, data);
    const MessageSyncPtr quick = MessageSync::fromData(data);
    const MessageSyncPtr general = MessageSync::fromDataThroughUnarchiver(data);
    // Agreeing on a refusal is a pass as well; the fields can be compared only when both readers
    // returned a message.
    QCOMPARE(bool(quick), bool(general));
    if (!quick)
        return;
    QCOMPARE(quick->type, general->type);
    QCOMPARE(quick->number, general->number);
    QCOMPARE(quick->count, general->count);
    QCOMPARE(quick->name, general->name);
    // QString and QByteArray treat null and empty as equal, so the comparison of values alone
    // would miss a reader that returns one for the other.
    QCOMPARE(quick->name.isNull(), general->name.isNull());
    QCOMPARE(quick->fileData, general->fileData);
    QCOMPARE(quick->fileData.isNull(), general->fileData.isNull());
    QCOMPARE(bool(quick->deviceSync), bool(general->deviceSync));
    // What is read is written back as the archiver's value tree writes it.
    KeyedArchiver tree;
    // The message from the general reader goes through the general writer and the one from the
    // quick reader through the direct writer, so equal bytes tie both paths together.
    tree.encodeObject(archivable::toVariant(general), QStringLiteral("Data"));
    QCOMPARE(quick->archiverData().value_or(QByteArray()),
             tree.encodedData(propertylist::Format::Xml).value_or(QByteArray()));
}

// Only the id, the pair count and the date come back from what was passed in. The own count is 12
// from the saved counter, not the record's 9, the version is that of the local system info, and
// name and account key are empty.
void DeviceSyncMessagesTest::storedPeerTakesCountersFromOwnServiceRecord()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.peers->saveNewSyncCount(12));

    QVERIFY(!f.peers->getDeviceSync(sampleRecord()->deviceId));
    QVERIFY(f.peers->addDeviceSync(*sampleRecord()));
    const DeviceSyncPtr stored = f.peers->getDeviceSync(sampleRecord()->deviceId);
    QVERIFY(stored);
    QCOMPARE(stored->syncCount, 7);
    QCOMPARE(stored->systemDate, sampleRecord()->systemDate);
    QCOMPARE(stored->deviceSyncCount, 12);
    QCOMPARE(stored->version, f.profile->provider().systemInfoSnapshot()->versionNumber());
    QVERIFY(stored->version > 0);
    QCOMPARE(stored->deviceName, QString(""));
    QCOMPARE(stored->accountPrimaryKey, QString(""));
}

void DeviceSyncMessagesTest::updateOfExistingRowChangesOnlyCountAndDate()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // With no row for this peer yet, the update inserts one; the second call must then find that
    // row by its id instead of adding another.
    QVERIFY(f.peers->updateDeviceSync(*sampleRecord()));
    QCOMPARE(f.count("SELECT COUNT(*) FROM deviceSync"), 1);

    DeviceSync changed = *sampleRecord();
    changed.syncCount = 30;
    changed.systemDate = datewithstring::dateWithTimeInterval(1'800'000'000);
    changed.deviceName = QStringLiteral("elsewhere");
    changed.deviceSyncCount = 99;
    QVERIFY(f.peers->updateDeviceSync(changed));
    QCOMPARE(f.count("SELECT COUNT(*) FROM deviceSync"), 1);
    // The cast drops the fraction of the stored date, so the text can be compared with whole
    // seconds.
    QCOMPARE(f.profile->firstText("SELECT deviceId || '|' || syncCount || '|' || "
                                  "CAST(systemDate AS INTEGER) FROM deviceSync"),
             changed.deviceId + "|30|1800000000");
}

void DeviceSyncMessagesTest::twoProfilesOfOneInstallationHaveTwoIds()
{
    test::DeviceSyncFixture first;
    QVERIFY(first.isValid());
    const DeviceSyncPtr mine = first.peers->getMyDeviceSync(kInstallation, "desk");
    QCOMPARE(mine->deviceId, kInstallation + first.profile->key());
    QCOMPARE(mine->accountPrimaryKey, first.profile->key());
    QCOMPARE(mine->deviceName, QString("desk"));
    QCOMPARE(mine->syncCount, mine->deviceSyncCount);
    QVERIFY(mine->version > 0);

    test::DeviceSyncFixture second;
    QVERIFY(second.isValid());
    const DeviceSyncPtr other = second.peers->getMyDeviceSync(kInstallation, "desk");
    QVERIFY(other->deviceId != mine->deviceId);
    // Both ids begin with the same installation, so the lookup below would find this row if peers
    // were matched by that part alone.
    QVERIFY(second.peers->addDeviceSync(*mine));
    QVERIFY(!second.peers->getDeviceSync(other->deviceId));
}

void DeviceSyncMessagesTest::failedInsertTellsNoObserver()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QObject screen;
    int told = 0;
    // Registered before the first insert, so the count of 1 proves that a successful insert does
    // notify.
    f.peers->addTarget(&screen, [&] { ++told; });
    QVERIFY(f.peers->addDeviceSync(*sampleRecord()));
    QCOMPARE(told, 1);
    // The same peer twice breaks the table's key.
    QVERIFY(!f.peers->addDeviceSync(*sampleRecord()));
    QCOMPARE(told, 1);
}

void DeviceSyncMessagesTest::failedCounterWriteLeavesPairRowAsItWas()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.peers->addDeviceSync(*sampleRecord()));
    QVERIFY(f.peers->saveNewSyncCount(3));
    // Comes after the counter was set to 3, since from here on each UPDATE that reaches a row of
    // service is aborted.
    QVERIFY(f.profile->exec("CREATE TRIGGER refuse BEFORE UPDATE ON service "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QObject screen;
    int told = 0;
    // Added after the peer was stored, so that insert is not counted.
    f.peers->addTarget(&screen, [&] { ++told; });

    DeviceSync done = *sampleRecord();
    done.syncCount = 8;
    // The call writes the pair row and the counter together or not at all: after the refused write
    // the row still says 7, the counter 3, and no observer has been called.
    QVERIFY(!f.peers->storePairCount(done, 8));
    QCOMPARE(f.peers->getDeviceSync(done.deviceId)->syncCount, 7);
    QCOMPARE(f.peers->currentSyncCount(), 3);
    QCOMPARE(told, 0);

    QVERIFY(f.profile->exec("DROP TRIGGER refuse"));
    // The same call succeeds once the trigger is gone, which shows that the trigger alone caused
    // the refusal. Two values change, yet observers are told once.
    QVERIFY(f.peers->storePairCount(done, 8));
    QCOMPARE(f.peers->getDeviceSync(done.deviceId)->syncCount, 8);
    QCOMPARE(f.peers->currentSyncCount(), 8);
    QCOMPARE(told, 1);
}

void DeviceSyncMessagesTest::peerRecordReloadsAndDeviceKeyIsTheDefaultsKey_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("peerStored");
    QTest::addColumn<QString>("expected");

    // A record of the sample peer as a session holds it: "pair count|date|name|own count".
    QTest::newRow("reloadDeviceSync of a stored peer: count and date from its row")
        << "reloadDeviceSync" << true << "7|1700000000|kitchen|9";
    // Without a row to read, the record keeps the count of 1 and the later date that the test gave
    // it.
    QTest::newRow("reloadDeviceSync of a peer never stored: the record as it was")
        << "reloadDeviceSync" << false << "1|1800000000|kitchen|9";
    QTest::newRow("uniqueIdentifierKey: the defaults key of this installation's identifier")
        << "uniqueIdentifierKey" << false << "uniqueIdentifierKey holds the identifier";
}

void DeviceSyncMessagesTest::peerRecordReloadsAndDeviceKeyIsTheDefaultsKey()
{
    QFETCH(QString, operation);
    QFETCH(bool, peerStored);
    QFETCH(QString, expected);

    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    if (peerStored)
        QVERIFY(f.peers->addDeviceSync(*sampleRecord()));

    QString answer;
    if (operation == QLatin1String("reloadDeviceSync")) {
        DeviceSync record = *sampleRecord();
        // Count and date are set away from the stored 7 and 1'700'000'000, so a reload that did
        // nothing would show. Name and own count must stay, although a peer read from the table
        // has an empty name.
        record.syncCount = 1;
        record.systemDate = datewithstring::dateWithTimeInterval(1'800'000'000);
        f.peers->reloadDeviceSync(record);
        answer = QStringLiteral("%1|%2|%3|%4")
                     .arg(record.syncCount)
                     .arg(qint64(datewithstring::timeInterval(record.systemDate)))
                     .arg(record.deviceName)
                     .arg(record.deviceSyncCount);
    } else {
        const QString key = DeviceSyncLogic::uniqueIdentifierKey();
        // Asked for before the defaults are read, so an entry written during this call would be
        // found by the lookup.
        const QString identifier = DeviceGetId::getDeviceId();
        answer = key + (UserDefaults::standard().stringForKey(key) == identifier
                            ? QStringLiteral(" holds the identifier")
                            : QStringLiteral(" holds something else"));
    }
    QCOMPARE(answer, expected);
}

// Runs on QCoreApplication, so the test needs no display. The moc file is included below because
// the class with Q_OBJECT is declared in a source file, not a header.
QTEST_GUILESS_MAIN(DeviceSyncMessagesTest)
#include "tst_devicesyncmessages.moc"
