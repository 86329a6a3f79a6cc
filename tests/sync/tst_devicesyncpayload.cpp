#include "DeviceSyncFixture.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "model/Categories.h"
#include "model/ModelArchive.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "sync/MessageSync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace dorvask;

namespace {

// Moves every file the profile would send into its receive folder, as a peer's transfer would.
void deliver(const test::DeviceSyncFixture& from, const test::DeviceSyncFixture& to)
{
    QDir().mkpath(to.payload->receivePath());
    for (const QString& name : from.sentFiles()) {
        QFile::copy(QDir(from.payload->sendPath()).filePath(name),
                    QDir(to.payload->receivePath()).filePath(name));
    }
}

// The records of a whole archive in the folder.
QList<SyncPtr> records(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<SyncPtr> answer;
    const QVariant root = KeyedUnarchiver::unarchive(file.readAll(), ChangeFile::allowedClasses());
    for (const QVariant& element : root.toList())
        answer.append(archivable::fromVariant<Sync>(element));
    return answer;
}

QList<SyncPtr> sentRecords(test::DeviceSyncFixture& f, const QString& tableName)
{
    const QString receive = f.payload->receivePath();
    BluetoothSyncLogic::clearPath(receive);
    deliver(f, f);
    if (!f.payload->concatenationUnarchiveFile())
        return {};
    QList<SyncPtr> answer;
    for (int n = 0;
         QFile::exists(QDir(receive).filePath(QStringLiteral("%1_%2.plist").arg(tableName).arg(n)));
         ++n)
        answer +=
            records(QDir(receive).filePath(QStringLiteral("%1_%2.plist").arg(tableName).arg(n)));
    BluetoothSyncLogic::clearPath(receive);
    return answer;
}

// The names of the subcategories a category record carries, sorted.
QStringList childNames(const SyncPtr& record)
{
    const auto family = std::dynamic_pointer_cast<Categories>(record->object());
    QStringList names;
    if (!family)
        return {QStringLiteral("no category")};
    for (const auto& child : family->categoryArray())
        names.append(child->name());
    names.sort();
    return names;
}

MessageSync fileMessage(const QString& name, const QByteArray& data)
{
    MessageSync message;
    message.type = MessageSync::MessageTypeFile;
    message.name = name;
    message.fileData = data;
    message.count = 1;
    return message;
}

// Every file below the documents folder, by path relative to it.
QStringList allFiles(const QString& documents)
{
    QStringList answer;
    QDirIterator it(documents, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        answer.append(QDir(documents).relativeFilePath(it.next()));
    answer.sort();
    return answer;
}

} // namespace

class DeviceSyncPayloadTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void archivesHoldAtMostHundredRecords_data();
    void archivesHoldAtMostHundredRecords();
    void archiveIsCutFromOnePieceSize_data();
    void archiveIsCutFromOnePieceSize();
    void pieceNamesSortInOrder_data();
    void pieceNamesSortInOrder();
    void backupTravelsInPiecesAndJoinsBackWhole();
    void joinedBackupNeverReplacesAFile();
    void softDeletedReferenceStaysButTransactionGoes();
    void payeeDeleteIsNeitherSentNorApplied();
    void changedSubcategorySendsItsFamilyOnce();
    void familyTravelsWholeWhileAnotherProfileIsOpen();
    void archivesAreTheBytesTheLibraryWrites();
    void mergeTakesNewerChangesAtOwnCounter();

    void hostileFileNamesAreRefused_data();
    void hostileFileNamesAreRefused();
    void transferMustFitTwiceIntoFreeSpace();
    void undecodableArchiveMergesNothing();
    void backupPiecesOfTwoNamesAreRefused();
};

void DeviceSyncPayloadTest::cleanup()
{
    BluetoothSyncLogic::setFreeSpaceForTesting({});
}

void DeviceSyncPayloadTest::archivesHoldAtMostHundredRecords_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<QList<int>>("perArchive");
    QTest::newRow("100") << 100 << QList<int>{100};
    QTest::newRow("101") << 101 << QList<int>{100, 1};
}

void DeviceSyncPayloadTest::archivesHoldAtMostHundredRecords()
{
    QFETCH(int, changes);
    QFETCH(QList<int>, perArchive);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // Everything the new profile was seeded with carries a lower counter.
    QVERIFY(f.peers->saveNewSyncCount(5));
    for (int i = 0; i < changes; ++i)
        QVERIFY(f.addPayee(QStringLiteral("Payee %1").arg(i)));

    QVERIFY(f.payload->archiveDataToSyncCount(5));
    const QString receive = f.payload->receivePath();
    deliver(f, f);
    QVERIFY(f.payload->concatenationUnarchiveFile());
    const QStringList whole = QDir(receive).entryList({"payee_*"}, QDir::Files, QDir::Name);
    QCOMPARE(whole.size(), perArchive.size());
    for (int n = 0; n < perArchive.size(); ++n) {
        const auto list = records(QDir(receive).filePath(QStringLiteral("payee_%1.plist").arg(n)));
        QCOMPARE(list.size(), perArchive.at(n));
        for (const SyncPtr& sync : list) {
            QVERIFY(sync && sync->object());
            QCOMPARE(sync->tableName(), QString("payee"));
        }
    }
    // Only the changes since the pair count travel.
    QCOMPARE(f.sentFiles().filter(QRegularExpression("^(?!payee_)")), QStringList());
}

void DeviceSyncPayloadTest::archiveIsCutFromOnePieceSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("8191") << 8191 << QStringList{"ofx_0.plist"};
    QTest::newRow("8192") << 8192 << QStringList{"ofx_0_0.plist"};
    QTest::newRow("8193") << 8193 << QStringList{"ofx_0_0.plist", "ofx_0_1.plist"};
}

void DeviceSyncPayloadTest::archiveIsCutFromOnePieceSize()
{
    QFETCH(int, size);
    QFETCH(QStringList, files);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QDir().mkpath(f.payload->sendPath());
    QByteArray data(size, '\0');
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    QVERIFY(f.payload->writeData(data, "ofx", 0));
    QCOMPARE(f.sentFiles(), files);

    deliver(f, f);
    QVERIFY(f.payload->concatenationUnarchiveFile());
    QFile joined(QDir(f.payload->receivePath()).filePath("ofx_0.plist"));
    QVERIFY(joined.open(QIODevice::ReadOnly));
    QCOMPARE(joined.readAll(), data);
    QCOMPARE(QDir(f.payload->receivePath()).entryList(QDir::Files), QStringList{"ofx_0.plist"});
}

void DeviceSyncPayloadTest::pieceNamesSortInOrder_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << qint64(0) << "Home_20130102030405.back.0000000000";
    QTest::newRow("thirteenth") << qint64(12) << "Home_20130102030405.back.0000000012";
    QTest::newRow("large") << qint64(1234567890) << "Home_20130102030405.back.1234567890";
}

void DeviceSyncPayloadTest::pieceNamesSortInOrder()
{
    QFETCH(qint64, index);
    QFETCH(QString, name);
    QCOMPARE(BluetoothSyncLogic::rightName("Home_20130102030405.back", index), name);
    QVERIFY(BluetoothSyncLogic::isReceivableName(name));
}

void DeviceSyncPayloadTest::backupTravelsInPiecesAndJoinsBackWhole()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // A backup file of a whole number of pieces; its head is a real backup's so the join can
    // check it.
    const BackupResult made = Backuper::createBackup(f.profile->key(), true);
    QVERIFY(made);
    const auto real = Backuper::checkFileForBackup(made.path());
    QVERIFY(real);
    QFile file(made.path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qint64 wholePieces = bytes.size() / 8192 + 3;
    bytes.append(QByteArray(wholePieces * 8192 - bytes.size(), '\x5a'));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    real->fileSize = bytes.size();

    QVERIFY(f.payload->splitBackup(*real));
    const QStringList pieces = f.sentFiles();
    QCOMPARE(pieces.size(), wholePieces + 1);
    QCOMPARE(QFileInfo(QDir(f.payload->sendPath()).filePath(pieces.last())).size(), 0);

    // The copy arrives beside the original under a free name.
    for (const QString& piece : pieces) {
        QFile sent(QDir(f.payload->sendPath()).filePath(piece));
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QVERIFY(f.payload->receiveFile(fileMessage(piece, sent.readAll())));
    }
    const auto joined = f.payload->joinBackup();
    QVERIFY(joined);
    QVERIFY(joined->filePath != made.path());
    QCOMPARE(joined->fileName, QFileInfo(made.path()).completeBaseName() + "-2.back");
    QFile copy(joined->filePath);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
    QCOMPARE(joined->accountPrimaryKey, f.profile->key());
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
}

void DeviceSyncPayloadTest::joinedBackupNeverReplacesAFile()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const BackupResult made = Backuper::createBackup(f.profile->key(), true);
    QVERIFY(made);
    const auto real = Backuper::checkFileForBackup(made.path());
    QVERIFY(real);
    QVERIFY(f.payload->splitBackup(*real));
    // Both free names before it are taken too.
    const QString base = QFileInfo(made.path()).completeBaseName();
    QFile taken(QDir(f.profile->documents().path()).filePath(base + "-2.back"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    for (const QString& piece : f.sentFiles()) {
        QFile sent(QDir(f.payload->sendPath()).filePath(piece));
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QVERIFY(f.payload->receiveFile(fileMessage(piece, sent.readAll())));
    }
    const auto joined = f.payload->joinBackup();
    QVERIFY(joined);
    QCOMPARE(joined->fileName, base + "-3.back");
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("mine"));
}

void DeviceSyncPayloadTest::softDeletedReferenceStaysButTransactionGoes()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.peers->saveNewSyncCount(5));
    const auto account = f.addAccount(0, "Cash");
    QVERIFY(account);
    const auto hidden = f.addPayee("Hidden");
    const auto shown = f.addPayee("Shown");
    QVERIFY(hidden && shown);
    hidden->setIsDeleted(true);
    QVERIFY(f.payees->editObject(hidden));
    const auto kept = f.addTransaction(0, account, 5, QDateTime::currentDateTime());
    const auto gone = f.addTransaction(0, account, 7, QDateTime::currentDateTime());
    QVERIFY(kept && gone);
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE transactions SET isDeleted = 1 WHERE primaryKey = '%1'")
            .arg(gone->primaryKey())));

    QVERIFY(f.payload->archiveDataToSyncCount(5));
    QStringList payees;
    for (const SyncPtr& sync : sentRecords(f, "payee"))
        payees.append(sync->itemId());
    QCOMPARE(payees, QStringList{shown->primaryKey()});
    QStringList transactions;
    for (const SyncPtr& sync : sentRecords(f, "transactions"))
        transactions.append(sync->itemId());
    QVERIFY(transactions.contains(kept->primaryKey()));
    QVERIFY(transactions.contains(gone->primaryKey()));
}

void DeviceSyncPayloadTest::payeeDeleteIsNeitherSentNorApplied()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // A profile never synchronised removes an unused payee's row and journals a delete.
    const auto removed = f.addPayee("Removed");
    const auto stays = f.addPayee("Stays");
    QVERIFY(removed && stays);
    QVERIFY(f.payees->deleteObject(removed));
    QCOMPARE(f.journal->getSync(removed->primaryKey())->action(), qint32(Sync::Delete));
    QVERIFY(f.payload->archiveDataToSyncCount(0));
    QStringList sent;
    for (const SyncPtr& sync : sentRecords(f, "payee"))
        sent.append(sync->itemId());
    QVERIFY(sent.contains(stays->primaryKey()));
    QVERIFY(!sent.contains(removed->primaryKey()));

    // A peer's delete of a payee this side still has leaves it here.
    auto incoming = std::make_shared<Sync>();
    incoming->setItemId(stays->primaryKey());
    incoming->setTableName("payee");
    incoming->setAction(Sync::Delete);
    incoming->setSystemDate(QDateTime::currentDateTime().addDays(1));
    const auto data = KeyedArchiver::archivedData(QVariantList{archivable::toVariant(incoming)},
                                                  propertylist::Format::Xml);
    QVERIFY(data);
    BluetoothSyncLogic::clearPath(f.payload->receivePath());
    QVERIFY(f.payload->receiveFile(fileMessage("payee_0.plist", *data)));
    QVERIFY(f.payload->unarchiveReceiveData(nullptr));
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM payee WHERE primaryKey = '%1'")
                         .arg(stays->primaryKey())),
             1);
}

void DeviceSyncPayloadTest::changedSubcategorySendsItsFamilyOnce()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // The other side's profile is open in this process too, and is the open one from here on.
    test::DeviceSyncFixture receiver;
    QVERIFY(receiver.isValid());
    QVERIFY(f.peers->saveNewSyncCount(5));
    const auto parent = f.addCategory("Workshop", 2);
    QVERIFY(parent);
    const auto rent = f.addCategory("Rent", 2, parent);
    const auto power = f.addCategory("Power", 2, parent);
    QVERIFY(rent && power);
    rent->setName("Rent and fees");
    QVERIFY(f.categories->editObject(rent));
    power->setName("Power and water");
    QVERIFY(f.categories->editObject(power));

    QVERIFY(f.payload->archiveDataToSyncCount(5));
    const auto sent = sentRecords(f, "category");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first()->itemId(), parent->primaryKey());
    QCOMPARE(childNames(sent.first()), (QStringList{"Power and water", "Rent and fees"}));

    // The other side merges the family with the other tables' changes.
    for (const QString& name : f.sentFiles()) {
        QFile file(QDir(f.payload->sendPath()).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(receiver.payload->receiveFile(fileMessage(name, file.readAll())));
    }
    QVERIFY(receiver.payload->unarchiveReceiveData(nullptr));
    QCOMPARE(receiver.profile->firstText(
                 QStringLiteral("SELECT name FROM category WHERE primaryKey = '%1'")
                     .arg(parent->primaryKey())),
             QString("Workshop"));
    QCOMPARE(receiver.count(QStringLiteral("SELECT count(*) FROM category WHERE "
                                           "parentPrimaryKey = '%1'")
                                .arg(parent->primaryKey())),
             2);
}

void DeviceSyncPayloadTest::familyTravelsWholeWhileAnotherProfileIsOpen()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.peers->saveNewSyncCount(5));
    const auto parent = f.addCategory("Garden", 2);
    QVERIFY(parent);
    QVERIFY(f.addCategory("Seeds", 2, parent) && f.addCategory("Tools", 2, parent));
    // Another profile, without this family, becomes the open one, as the receiving side of a
    // transfer in this process does.
    test::DeviceSyncFixture other;
    QVERIFY(other.isValid());
    // Archived, read back, and archived again: each time with both children.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.payload->archiveDataToSyncCount(5));
        const auto sent = sentRecords(f, "category");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(childNames(sent.first()), (QStringList{"Seeds", "Tools"}));
    }
    // The family's rows are read afresh too, and still find their own profile's children.
    auto* categories = f.profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(categories);
    categories->reloadObject(parent);
    parent->setCategoryArray(std::nullopt);
    QCOMPARE(parent->categoryArray().size(), 2);
}

void DeviceSyncPayloadTest::archivesAreTheBytesTheLibraryWrites()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const auto parent = f.addCategory("Travel & <more>", 2);
    QVERIFY(parent && f.addCategory("Trains\r\nand buses", 2, parent));
    QVERIFY(f.addPayee(QStringLiteral("Caf\u00e9 \"Zur Post\"")));
    // The whole first payload of a new profile: every seeded table, archived and joined back.
    QVERIFY(f.payload->archiveDataToSyncCount(0));
    deliver(f, f);
    QVERIFY(f.payload->concatenationUnarchiveFile());
    const QDir receive(f.payload->receivePath());
    const QStringList names = receive.entryList(QDir::Files, QDir::Name);
    QVERIFY(names.contains("category_0.plist"));
    for (const QString& name : names) {
        QFile file(receive.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto value = propertylist::read(bytes);
        QVERIFY2(value, qPrintable(name));
        const auto library = propertylist::writeThroughLibrary(*value, propertylist::Format::Xml);
        QVERIFY2(library, qPrintable(name));
        QCOMPARE(bytes, *library);
    }
}

void DeviceSyncPayloadTest::mergeTakesNewerChangesAtOwnCounter()
{
    test::DeviceSyncFixture sender;
    QVERIFY(sender.isValid());
    QVERIFY(sender.peers->saveNewSyncCount(5));
    const auto payee = sender.addPayee("From afar");
    QVERIFY(payee);
    QVERIFY(sender.payload->archiveDataToSyncCount(5));
    const QStringList files = sender.sentFiles();
    QByteArray archive;
    {
        QFile file(QDir(sender.payload->sendPath()).filePath(files.value(0)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        archive = file.readAll();
    }
    QCOMPARE(files, QStringList{"payee_0.plist"});

    test::DeviceSyncFixture receiver;
    QVERIFY(receiver.isValid());
    QVERIFY(receiver.peers->saveNewSyncCount(2));
    QVERIFY(receiver.payload->receiveFile(fileMessage("payee_0.plist", archive)));
    QVERIFY(receiver.payload->unarchiveReceiveData(nullptr));
    QCOMPARE(
        receiver.profile->firstText(QStringLiteral("SELECT name FROM payee WHERE primaryKey = '%1'")
                                        .arg(payee->primaryKey())),
        QString("From afar"));
    QCOMPARE(receiver.journal->getSync(payee->primaryKey())->syncCount(), 2);
}

void DeviceSyncPayloadTest::hostileFileNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("parent steps") << "../../x" << 10;
    QTest::newRow("absolute") << "/tmp/payee_0.plist" << 10;
    QTest::newRow("profile list") << ".accounts.sql" << 10;
    QTest::newRow("trailing steps") << "payee_0.plist/.." << 10;
    QTest::newRow("backslash") << "..\\payee_0.plist" << 10;
    QTest::newRow("unknown table") << "sync_0.plist" << 10;
    QTest::newRow("hidden backup") << ".x.back.0000000000" << 10;
    QTest::newRow("control character") << QStringLiteral("a\x01.back.0000000000") << 10;
    QTest::newRow("short index") << "Home.back.12" << 10;
    QTest::newRow("too long") << QString(250, 'a') + ".back.0000000000" << 10;
    QTest::newRow("9000 bytes") << "payee_0_0.plist" << 9000;
}

void DeviceSyncPayloadTest::hostileFileNamesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const QString documents = f.profile->documents().path();
    const QStringList before = allFiles(documents);
    QVERIFY(!f.payload->receiveFile(fileMessage(name, QByteArray(size, 'x'))));
    QCOMPARE(allFiles(documents), before);
}

void DeviceSyncPayloadTest::transferMustFitTwiceIntoFreeSpace()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    BluetoothSyncLogic::setFreeSpaceForTesting([] { return qint64(4 * 8192); });
    QVERIFY(f.payload->receiveFile(fileMessage("payee_0_0.plist", QByteArray(8192, 'a'))));
    QVERIFY(f.payload->receiveFile(fileMessage("payee_0_1.plist", QByteArray(8192, 'a'))));
    QVERIFY(!f.payload->receiveFile(fileMessage("payee_0_2.plist", QByteArray(1, 'a'))));
    QVERIFY(!QFile::exists(QDir(f.payload->receivePath()).filePath("payee_0_2.plist")));
    // A name already received is never written over.
    BluetoothSyncLogic::setFreeSpaceForTesting({});
    QVERIFY(!f.payload->receiveFile(fileMessage("payee_0_0.plist", QByteArray(5, 'b'))));
}

void DeviceSyncPayloadTest::undecodableArchiveMergesNothing()
{
    test::DeviceSyncFixture sender;
    QVERIFY(sender.isValid());
    QVERIFY(sender.peers->saveNewSyncCount(5));
    const auto payee = sender.addPayee("Early");
    QVERIFY(payee);
    QVERIFY(sender.payload->archiveDataToSyncCount(5));
    QByteArray good;
    {
        QFile file(QDir(sender.payload->sendPath()).filePath("payee_0.plist"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        good = file.readAll();
    }

    test::DeviceSyncFixture receiver;
    QVERIFY(receiver.isValid());
    // An archive after the good one names a class outside the journal.
    QByteArray bad = good;
    bad.replace("<string>Payee</string>", "<string>NSTask</string>");
    QVERIFY(bad != good);
    QVERIFY(receiver.payload->receiveFile(fileMessage("payee_0.plist", good)));
    QVERIFY(receiver.payload->receiveFile(fileMessage("transactions_0.plist", bad)));
    QVERIFY(!receiver.payload->unarchiveReceiveData(nullptr));
    QCOMPARE(receiver.count(QStringLiteral("SELECT COUNT(*) FROM payee WHERE primaryKey = '%1'")
                                .arg(payee->primaryKey())),
             0);
}

void DeviceSyncPayloadTest::backupPiecesOfTwoNamesAreRefused()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const QString documents = f.profile->documents().path();
    const QStringList before = allFiles(documents);
    QVERIFY(f.payload->receiveFile(fileMessage("A.back.0000000000", QByteArray(8192, 'a'))));
    QVERIFY(f.payload->receiveFile(fileMessage("B.back.0000000001", QByteArray(10, 'b'))));
    QVERIFY(!f.payload->joinBackup());
    QCOMPARE(allFiles(documents), before);
}

QTEST_MAIN(DeviceSyncPayloadTest)
#include "tst_devicesyncpayload.moc"
