/*
 * Checks how sync passes bring this machine's profiles and the records and databases in a cloud
 * folder into step. Each test builds its own fixture, and where passes are run, the records a test
 * begins with are in place before start(), so the first pass already meets them. A pass may list a
 * cloud-only profile, merge a record, delete a profile or swap in a fetched database, and the
 * tests then compare the profile list, the files on disk, the open book and the alerts shown.
 * Failures of backup, repair or download are brought about by hooks on Backuper and
 * CloudContainer, set through the class rather than on a fixture object.
 */
#include "CloudProfileFixture.h"
#include "foundation/Strings.h"

#include <sqlite3.h>

using namespace dorvask;
using test::CloudProfileFixture;
using test::newProfileKey;

namespace {

// Records and local profiles hold the PIN as a digest, so the tests hand over this value and
// compare it directly with password().
const QString kPinDigest = HashFunctions::md5(QStringLiteral("2468"));

// The profile's own database: whether it opens and how many payee rows it holds.
int payeeRows(const QString& path)
{
    // Stays null only if SQLite cannot allocate a handle. A failed open normally still yields one
    // that must be released, hence the close on the error path, which does nothing for null.
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new empty database, so asking
    // about a path never leaves a file there that later existence checks would find.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    // Stays null if the query cannot be prepared, and finalizing null does nothing. The count
    // starts at -1, so 0 means an existing but empty table and -1 a file or table that could not
    // be read.
    sqlite3_stmt* statement = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM `payee`", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int(statement, 0);
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement, and the handle would leak.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace

// Qt Test runs a slot whose name ends in _data before its namesake and then calls the namesake
// once for each row, so the column names there must match the QFETCH names here.
class CloudProfilesTest : public QObject
{
    Q_OBJECT

private slots:
    void newProfileIsListedOnceAsLoadingUntilItsDatabaseArrives();
    void databaseInCloudIsTheProfilesOwnDatabaseFile_data();
    void databaseInCloudIsTheProfilesOwnDatabaseFile();
    void recordMerge_data();
    void recordMerge();
    void deletionMarkBacksUpAndDeletes_data();
    void deletionMarkBacksUpAndDeletes();
    void deletionWaitsForItsBackup();
    void deletionOfOpenProfileStopsSyncAndAlertsOnce();
    void hostileItemsAreIgnored_data();
    void hostileItemsAreIgnored();
    void matchingAfterSwitchingOn_data();
    void matchingAfterSwitchingOn();
    void openProfileTakesOverUsableSharedDatabase();
    void unusableSharedDatabaseIsNotTakenOver_data();
    void unusableSharedDatabaseIsNotTakenOver();
    void takeoverStopsWhenItsBackupFails();
    void failedSwapKeepsOldDatabaseOpen();
    void swapCutOffBetweenRenamesIsUndoneAtNextOpen();
    void restoreElsewhereReplacesProfileInStep();
    void emptySharedDatabaseOfOpenProfileIsUploadedAgain();
};

// Follows a profile known only from its record until its database file arrives. The PIN digest and
// reset flag are set in the record alone, so finding them on the local profile shows that they
// came from there.
void CloudProfilesTest::newProfileIsListedOnceAsLoadingUntilItsDatabaseArrives()
{
    CloudProfileFixture f;
    const QString key = newProfileKey();
    const QString database = f.databaseWithPayee(QStringLiteral("Travel costs"));
    QVERIFY(!database.isEmpty());
    auto record =
        CloudProfileFixture::record(key, QStringLiteral("Travel"), Clock::now().addDays(-1), 1);
    record->setPasswordDigest(kPinDigest);
    record->setEnableResetPassword(true);
    QVERIFY(f.writeRecord(record));
    QVERIFY(f.start());

    // The second round meets the same record again: the count must stay 1 rather than grow to 2,
    // and no local profile may be made while the database is absent.
    for (int pass = 0; pass < 2; ++pass) {
        f.pass();
        QCOMPARE(f.cloudOnlyCount(), 1);
        QVERIFY(f.cloudOnly(key)->loading());
        QVERIFY(!f.profiles().getAccount(key));
    }

    // The database arrives with a nested, hidden attachment folder.
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), database));
    // The folder name begins with a dot, so a copy that lists folders without hidden entries would
    // miss this picture while still bringing the database.
    QVERIFY(f.putFile(f.cloudFile(key, QStringLiteral("ObjectsData/.K1/images/a.png")), "png"));
    f.pass();
    f.pass();

    QCOMPARE(f.cloudOnlyCount(), 0);
    const auto local = f.profiles().getAccount(key);
    QVERIFY(local);
    QCOMPARE(local->name(), QStringLiteral("Travel"));
    QCOMPARE(local->password(), kPinDigest);
    QVERIFY(local->enableResetPassword());
    QCOMPARE(local->typeDownloadDatabase(), 2);
    QVERIFY(!local->loading());
    QVERIFY(local->allFilesDownload());
    // A missing or unreadable copy gives -1 and an empty table 0, so this one comparison rules out
    // both.
    QVERIFY(payeeRows(f.localFile(key, QStringLiteral("database.sql"))) > 0);
    QVERIFY(QFileInfo::exists(f.localFile(key, QStringLiteral("ObjectsData/.K1/images/a.png"))));
}

// The rows vary where a file called database.sql lies. Only one directly in the asked profile's
// own folder counts, so a test on the file name alone, or on the key alone, would get some rows
// wrong.
void CloudProfilesTest::databaseInCloudIsTheProfilesOwnDatabaseFile_data()
{
    // Files of the profiles folder, "A" the profile asked about and "B" another one.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("inCloud");

    QTest::newRow("its record only") << QStringList{} << false;
    QTest::newRow("a picture of it") << QStringList{"A/CustomGuideImages/x.png"} << false;
    QTest::newRow("its database") << QStringList{"A/CustomGuideImages/x.png", "A/database.sql"}
                                  << true;
    QTest::newRow("a file of that name deeper in its folder")
        << QStringList{"A/ObjectsData/database.sql"} << false;
    QTest::newRow("another profile's database") << QStringList{"B/database.sql"} << false;
}

void CloudProfilesTest::databaseInCloudIsTheProfilesOwnDatabaseFile()
{
    QFETCH(QStringList, files);
    QFETCH(bool, inCloud);

    CloudProfileFixture f;
    const QString database = f.databaseWithPayee(QStringLiteral("Travel costs"));
    QVERIFY(!database.isEmpty());
    // The rows cannot hold real keys, which are made anew for each run, so they use letters that
    // are mapped to keys here. Both profiles get a record, so the rows differ in files only.
    const QMap<QString, QString> keys{{"A", newProfileKey()}, {"B", newProfileKey()}};
    for (const QString& key : keys) {
        QVERIFY(f.writeRecord(CloudProfileFixture::record(key, QStringLiteral("Travel"),
                                                          Clock::now().addDays(-1), 1)));
    }
    // The first path part picks the key and the rest is the path in that profile's folder:
    // "A/CustomGuideImages/x.png" becomes A's key and "CustomGuideImages/x.png".
    for (const QString& file : files) {
        const QString target = f.cloudFile(keys.value(file.section(QLatin1Char('/'), 0, 0)),
                                           file.section(QLatin1Char('/'), 1));
        // Databases directly in a profile's folder are real copies. Anything else, the deeper
        // "ObjectsData/database.sql" included, gets plain text.
        QVERIFY(file.endsWith(QLatin1String("/database.sql")) &&
                        !file.contains(QLatin1String("ObjectsData"))
                    ? f.putCopy(target, database)
                    : f.putFile(target, "not a database"));
    }
    QVERIFY(f.start());
    f.pass();

    // A new record object with the same key, not the one written above, so the answer has to
    // follow from the key and what the pass saw in the cloud.
    const auto asked = CloudProfileFixture::record(keys.value("A"), QStringLiteral("Travel"),
                                                   Clock::now().addDays(-1), 1);
    QCOMPARE(f.logic().databaseInCloud(asked), inCloud);
    QVERIFY(!f.logic().databaseInCloud(nullptr));
}

// The record with the later change date wins. With the local change at 1700000000, a record of
// 1700000060 is taken over, one of 1700000000 leaves both sides as they are, and one of 1699999940
// is replaced in the cloud by the local record.
void CloudProfilesTest::recordMerge_data()
{
    // Offset of the cloud record's change date from the local one. The cloudName column is the
    // name the cloud record must hold after the passes, which tells "left alone" from "answered".
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<QString>("cloudName");
    QTest::newRow("later change takes over") << 60 << true << "Renamed elsewhere";
    QTest::newRow("same second changes nothing") << 0 << false << "Renamed elsewhere";
    // An older record that landed late is answered with this machine's own.
    QTest::newRow("earlier change is answered with the local record")
        << -60 << false << "Household";
}

void CloudProfilesTest::recordMerge()
{
    QFETCH(int, secondsLater);
    QFETCH(bool, takenOver);
    QFETCH(QString, cloudName);
    CloudProfileFixture f;
    // A second profile of this machine, not open, with its own bookkeeping.
    auto local = std::make_shared<UserAccount>();
    // The dates set here all differ from one another, so a merge that mixed up two of these
    // fields, or took them from the record, would show in the checks below.
    local->setName(QStringLiteral("Household"));
    local->setEmail(QStringLiteral("b@example.org"));
    local->setDateLastChangeAccount(QDateTime::fromSecsSinceEpoch(1700000000));
    local->setDateLastSendiCloud(QDateTime::fromSecsSinceEpoch(1700000100));
    local->setAllDataSendToiCloud(true);
    local->setDateDownloadFile(QDateTime::fromSecsSinceEpoch(1600000000));
    local->setTypeDownloadDatabase(2);
    QVERIFY(f.addLocalProfile(local));
    const QString key = local->primaryKey();
    // The cloud holds the same database as this machine, so the two sides differ only in their
    // records.
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")),
                      f.localFile(key, QStringLiteral("database.sql"))));

    auto record = CloudProfileFixture::record(key, QStringLiteral("Renamed elsewhere"),
                                              local->dateLastChangeAccount().addSecs(secondsLater));
    record->setPasswordDigest(kPinDigest);
    record->setEnableResetPassword(true);
    // Both sides carry the same download moment. A newer one in the record stands for a restore on
    // the other machine and replaces the database, as restoreElsewhereReplacesProfileInStep shows,
    // which would blur what is tested here.
    record->setDateDownloadFile(local->dateDownloadFile());
    QVERIFY(f.writeRecord(record));
    QVERIFY(f.start());
    f.pass();
    // The checks come after a second pass, so a result that the next pass would turn back does not
    // slip through.
    f.pass();

    const auto after = f.profiles().getAccount(key);
    QVERIFY(after);
    QCOMPARE(after->name(),
             takenOver ? QStringLiteral("Renamed elsewhere") : QStringLiteral("Household"));
    // The local profile was given no PIN, so an empty digest here shows that a losing record
    // passes on none of its fields, not just not its name.
    QCOMPARE(after->password(), takenOver ? kPinDigest : QString());
    QCOMPARE(after->enableResetPassword(), takenOver ? true : local->enableResetPassword());
    // What belongs to this machine stays, whoever wins.
    QCOMPARE(after->email(), QStringLiteral("b@example.org"));
    QVERIFY(!after->isLast());
    QCOMPARE(after->dateLastSendiCloud().toSecsSinceEpoch(), 1700000100);
    QVERIFY(after->allDataSendToiCloud());
    QCOMPARE(after->dateDownloadFile().toSecsSinceEpoch(), 1600000000);
    QCOMPARE(after->typeDownloadDatabase(), 2);
    // Stored, not only in memory.
    const auto stored = f.profiles().reloadFromDataBase(after);
    QVERIFY(stored);
    QCOMPARE(stored->name(), after->name());
    // The cast gives null if the file holds some other type of object, so the check for null must
    // come before the name is read.
    const auto inCloud = std::dynamic_pointer_cast<UserAccount>(
        SyncLogic::readObject(QDir(f.profilesFolder()).filePath(key + QStringLiteral(".data"))));
    QVERIFY(inCloud);
    QCOMPARE(inCloud->name(), cloudName);
}

// A deletion mark follows the same strict rule as a merge: with the local change at 1700000000, a
// mark of 1700000060 deletes, while one of 1700000000 or 1699999940 does not, so a profile edited
// after the mark survives it.
void CloudProfilesTest::deletionMarkBacksUpAndDeletes_data()
{
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("later mark deletes") << 60 << true;
    QTest::newRow("mark of the same second changes nothing") << 0 << false;
    QTest::newRow("older mark changes nothing") << -60 << false;
}

void CloudProfilesTest::deletionMarkBacksUpAndDeletes()
{
    QFETCH(int, secondsLater);
    QFETCH(bool, deleted);
    CloudProfileFixture f;
    auto local = std::make_shared<UserAccount>();
    local->setName(QStringLiteral("Old car"));
    local->setDateLastChangeAccount(QDateTime::fromSecsSinceEpoch(1700000000));
    local->setTypeDownloadDatabase(2);
    QVERIFY(f.addLocalProfile(local));
    const QString key = local->primaryKey();
    // The trailing 3 is what makes this record a deletion mark; the records of living profiles in
    // these tests pass 1 or leave the argument out.
    QVERIFY(f.writeRecord(CloudProfileFixture::record(
        key, QStringLiteral("Old car"), local->dateLastChangeAccount().addSecs(secondsLater), 3)));
    QVERIFY(f.start());
    f.pass();
    f.pass();

    // Profile, database file and backup must agree: either the profile and its file are gone and
    // exactly one backup exists, or nothing has changed. Two passes have run, so a repeated
    // deletion would show up as a second backup.
    QCOMPARE(!f.profiles().getAccount(key), deleted);
    QCOMPARE(!QFileInfo::exists(f.localFile(key, QStringLiteral("database.sql"))), deleted);
    QCOMPARE(f.backupsOf(QStringLiteral("Old car")).size(), deleted ? 1 : 0);
    // Not the open profile: no alert.
    QVERIFY(f.shell->offers().isEmpty());
}

// Deletion depends on a successful backup. While that fails, both the list entry and the database
// file must stay, and the mark in the cloud must remain effective for later passes.
void CloudProfilesTest::deletionWaitsForItsBackup()
{
    CloudProfileFixture f;
    auto local = std::make_shared<UserAccount>();
    local->setName(QStringLiteral("Old car"));
    local->setDateLastChangeAccount(QDateTime::fromSecsSinceEpoch(1700000000));
    QVERIFY(f.addLocalProfile(local));
    const QString key = local->primaryKey();
    QVERIFY(f.writeRecord(CloudProfileFixture::record(
        key, QStringLiteral("Old car"), local->dateLastChangeAccount().addSecs(60), 3)));
    // Makes every backup attempt fail until the hook is reset to an empty function further down.
    Backuper::setCreateBackupForTesting([](const QString&, bool) { return false; });
    QVERIFY(f.start());
    f.pass();
    QVERIFY(f.profiles().getAccount(key));
    QVERIFY(QFileInfo::exists(f.localFile(key, QStringLiteral("database.sql"))));

    // Once a backup can be made, the next pass goes on.
    Backuper::setCreateBackupForTesting({});
    f.pass();
    QVERIFY(!f.profiles().getAccount(key));
    QCOMPARE(f.backupsOf(QStringLiteral("Old car")).size(), 1);
}

void CloudProfilesTest::deletionOfOpenProfileStopsSyncAndAlertsOnce()
{
    CloudProfileFixture f;
    QVERIFY(f.b->cloud().startiCloud());
    QVERIFY(f.b->cloud().isRunning());
    // Fetched before the passes, because the checks below need the key and name once the profile
    // is no longer in the list.
    const auto open = f.b->account();
    QVERIFY(f.writeRecord(CloudProfileFixture::record(
        open->primaryKey(), open->name(), open->dateLastChangeAccount().addSecs(60), 3)));
    QVERIFY(f.start());
    f.pass();
    f.pass();

    QVERIFY(!f.b->cloud().isRunning());
    QVERIFY(!f.profiles().getAccount(open->primaryKey()));
    QCOMPARE(f.backupsOf(open->name()).size(), 1);
    // The alert may reach the shell only after the pass has returned, so the check keeps the event
    // loop running until it is there. Two passes have run by then, and one offer is expected, not
    // one per pass.
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->offers().size(), 1, 30000);
    const AlertOffer alert = f.shell->offers().first();
    QCOMPARE(alert.tag, 6766);
    QCOMPARE(alert.message, Strings::text("CurrentAccountDeleteFromiCloud"));
    QCOMPARE(alert.cancelButtonTitle, Strings::text("OkButtonTitle"));
    QVERIFY(alert.otherButtonTitles.isEmpty());
    // The alert has no other buttons, so this answers with its only one. The shell is then
    // expected to be told to reload the account, again with time for the event loop.
    QVERIFY(f.shell->answerOffer(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(f.shell->calls().contains(QStringLiteral("reload account")), 30000);
}

// Each row fills in exactly one column: a path that is reported as a cloud item, or a key under
// which a real record file with another key inside is written. "%1" stands for the listed
// profile's key.
void CloudProfilesTest::hostileItemsAreIgnored_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("recordKey");
    QTest::newRow("record beside the profiles folder") << QStringLiteral("../x.data") << "";
    QTest::newRow("record with a key that is no profile key")
        << QStringLiteral("NOT-A-KEY-0000-0000-0000-000000000000.data") << "";
    QTest::newRow("record naming another profile inside") << "" << newProfileKey();
    QTest::newRow("profile file climbing out of its folder")
        << QStringLiteral("%1/../../.accounts.sql") << "";
    QTest::newRow("profile file climbing into the documents folder")
        << QStringLiteral("%1/../.accounts.sql") << "";
    QTest::newRow("profile file with an empty part") << QStringLiteral("%1//database.sql") << "";
}

void CloudProfilesTest::hostileItemsAreIgnored()
{
    QFETCH(QString, path);
    QFETCH(QString, recordKey);
    CloudProfileFixture f;
    // A cloud-only profile whose key the climbing paths borrow.
    const QString listedKey = newProfileKey();
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(listedKey, QStringLiteral("Listed"), Clock::now(), 1)));
    // A profile's folder lies directly in the documents folder, so "<key>/../.accounts.sql" would
    // land on this profile list, and with one more ".." on the file one level above. Hence the
    // hash of the one and the existence check of the other.
    const QString list = f.docs.filePath(QStringLiteral(".accounts.sql"));
    const QString listHash = HashFunctions::fileMD5(list);
    const QString outside = QDir(f.docs.path()).filePath(QStringLiteral("../.accounts.sql"));
    // A file left there by an earlier run would make the existence check at the end fail.
    QFile::remove(outside);

    // The bytes a hostile item would bring: a valid record of yet another profile.
    const QString payloadKey = newProfileKey();
    auto payload =
        CloudProfileFixture::record(payloadKey, QStringLiteral("Hostile"), Clock::now(), 1);
    const QString payloadPath = QDir(f.scratch.path()).filePath(QStringLiteral("payload.data"));
    QVERIFY(SyncLogic::writeObject(payload, payloadPath));

    auto scanner = std::make_shared<test::FakeProfileScanner>();
    // The file is named after recordKey while the record inside carries payloadKey. The last
    // checks therefore look for both keys.
    if (!recordKey.isEmpty()) {
        // A real file whose name and inside disagree.
        QVERIFY(f.writeRecord(payload, recordKey));
    } else {
        // Such paths need not exist on disk, so the item is only reported by the scanner: its path
        // claims the odd place while its url points to a readable, valid record. If it is ignored,
        // that is due to the path and not to bad content.
        CloudMetadataItem item;
        item.path = f.profilesFolder() + QLatin1Char('/') + path.arg(listedKey);
        item.displayName = QFileInfo(item.path).fileName();
        item.url = payloadPath;
        item.changeDate = Clock::now();
        item.size = QFileInfo(payloadPath).size();
        scanner->extra.append(item);
    }
    CloudContainer::setScanner(scanner);
    QVERIFY(f.start());
    f.pass();
    f.pass();

    QVERIFY(!f.cloudOnly(payloadKey));
    QVERIFY(!f.profiles().getAccount(payloadKey));
    QVERIFY(!f.cloudOnly(recordKey.isEmpty() ? payloadKey : recordKey));
    // The well-formed record is still listed, which shows that the passes did run and that an odd
    // item does not keep its neighbours from being handled.
    QVERIFY(f.cloudOnly(listedKey));
    QCOMPARE(HashFunctions::fileMD5(list), listHash);
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(!QFileInfo::exists(f.localFile(listedKey, QStringLiteral("database.sql"))));
}

// Both rows start from state 0. A record in the cloud leads to 4, where the profile waits for the
// shared database; without one there is nothing to wait for and the profile goes straight to 2.
void CloudProfilesTest::matchingAfterSwitchingOn_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<int>("state");
    QTest::newRow("record in the cloud: to be taken over") << true << 4;
    QTest::newRow("no record: in step") << false << 2;
}

void CloudProfilesTest::matchingAfterSwitchingOn()
{
    QFETCH(bool, hasRecord);
    QFETCH(int, state);
    CloudProfileFixture f;
    auto local = std::make_shared<UserAccount>();
    local->setName(QStringLiteral("Savings"));
    local->setTypeDownloadDatabase(0);
    QVERIFY(f.addLocalProfile(local));
    const QString key = local->primaryKey();
    if (hasRecord) {
        QVERIFY(f.writeRecord(CloudProfileFixture::record(key, QStringLiteral("Savings"),
                                                          local->dateLastChangeAccount())));
        // Its database is on its way: the profile waits for it.
        const QString cloudDatabase = f.cloudFile(key, QStringLiteral("database.sql"));
        QVERIFY(f.putCopy(cloudDatabase, f.localFile(key, QStringLiteral("database.sql"))));
        auto scanner = std::make_shared<test::FakeProfileScanner>();
        // The file is there, but the scanner reports it as not yet downloaded. Otherwise the pass
        // could go on with the takeover and state 4 would be gone before it is checked.
        scanner->notDownloaded.append(cloudDatabase);
        CloudContainer::setScanner(scanner);
    }
    QVERIFY(f.start());
    f.pass();
    QCOMPARE(f.profiles().getAccount(key)->typeDownloadDatabase(), state);
    // The status is a set of bits; the mask picks the one worth 4 and leaves the others out of the
    // comparison.
    QCOMPARE(f.logic().statusiCloudSync() & 4, hasRecord ? 4 : 0);
}

void CloudProfilesTest::openProfileTakesOverUsableSharedDatabase()
{
    CloudProfileFixture f(0);
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString shared = f.databaseWithPayee(QStringLiteral("From the other machine"));
    QVERIFY(!shared.isEmpty());
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), shared));
    // The record bears the profile's own change date, so the merge rule changes nothing and the
    // takeover comes from matching the profile with the cloud alone.
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount())));
    // The payee must be missing beforehand, or finding it later would prove nothing about the
    // swap.
    QVERIFY(!f.hasPayee(QStringLiteral("From the other machine")));
    QVERIFY(f.start());
    f.pass();

    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
    // A finished takeover leaves one backup of the old book and neither of the swap's working
    // files, the database set aside and the fetched copy.
    QCOMPARE(f.backupsOf(open->name()).size(), 1);
    QVERIFY(!QFileInfo::exists(f.localFile(key, QStringLiteral("backup.sql"))));
    QVERIFY(!QFileInfo::exists(f.localFile(key, QStringLiteral(".localiCloudDatabase.sql"))));
    QVERIFY(f.b->provider->isOpen());
    QVERIFY(f.hasPayee(QStringLiteral("From the other machine")));
    QVERIFY(f.shell->alerts().isEmpty());
}

void CloudProfilesTest::unusableSharedDatabaseIsNotTakenOver_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short by a sync tool mid-copy") << QStringLiteral("cut");
    QTest::newRow("damaged beyond repair") << QStringLiteral("garbage");
    QTest::newRow("empty") << QStringLiteral("empty");
}

void CloudProfilesTest::unusableSharedDatabaseIsNotTakenOver()
{
    QFETCH(QString, damage);
    CloudProfileFixture f(0);
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString shared = f.databaseWithPayee(QStringLiteral("From the other machine"));
    QVERIFY(!shared.isEmpty());
    QFile file(shared);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // "cut" keeps the first half of the file, "garbage" has the full length but only the letter x,
    // so its size gives nothing away, and "empty" matches neither branch and leaves these bytes
    // empty.
    QByteArray bytes;
    if (damage == QLatin1String("cut"))
        bytes = whole.left(whole.size() / 2);
    else if (damage == QLatin1String("garbage"))
        bytes = QByteArray(whole.size(), 'x');
    // Repair is made to fail, so the outcome does not depend on how much of a damaged copy could
    // be rescued.
    Backuper::setRepairForTesting([](const QString&) { return false; });
    const QString cloudDatabase = f.cloudFile(key, QStringLiteral("database.sql"));
    QVERIFY(f.putFile(cloudDatabase, bytes));
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount())));
    const int rowsBefore = payeeRows(f.b->provider->databasePath());
    QVERIFY(f.start());
    f.pass();
    f.pass();

    // The profile keeps waiting in state 4 and the bad copy is dropped. There is no backup either,
    // so the copy is turned down before the takeover touches the old book.
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 4);
    QVERIFY(!QFileInfo::exists(f.localFile(key, QStringLiteral(".localiCloudDatabase.sql"))));
    QCOMPARE(payeeRows(f.b->provider->databasePath()), rowsBefore);
    QVERIFY(f.backupsOf(open->name()).isEmpty());

    // Once the whole file is there, it is taken over.
    QVERIFY(f.putFile(cloudDatabase, whole));
    // The record is unchanged and repair still fails, so a single pass over the whole file must be
    // enough: state 4 means that the fetch is tried again.
    f.pass();
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
    QVERIFY(f.hasPayee(QStringLiteral("From the other machine")));
}

// A usable copy was fetched, but the old book cannot be backed up. Unlike with an unusable copy,
// the state becomes 1 and the fetched file is kept, so the takeover can be tried again without
// another download.
void CloudProfilesTest::takeoverStopsWhenItsBackupFails()
{
    CloudProfileFixture f(0);
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString shared = f.databaseWithPayee(QStringLiteral("From the other machine"));
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), shared));
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount())));
    Backuper::setCreateBackupForTesting([](const QString&, bool) { return false; });
    QVERIFY(f.start());
    f.pass();

    QCOMPARE(f.b->account()->typeDownloadDatabase(), 1);
    QVERIFY(QFileInfo::exists(f.localFile(key, QStringLiteral(".localiCloudDatabase.sql"))));
    QVERIFY(f.b->provider->isOpen());
    QVERIFY(!f.hasPayee(QStringLiteral("From the other machine")));
    QVERIFY(f.logic().needReplaceDownloadDatabase(f.b->account()));
}

void CloudProfilesTest::failedSwapKeepsOldDatabaseOpen()
{
    CloudProfileFixture f(0);
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString shared = f.databaseWithPayee(QStringLiteral("From the other machine"));
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), shared));
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount())));
    // Something the swap cannot move aside stands where the old database would go.
    QVERIFY(QDir().mkpath(f.localFile(key, QStringLiteral("backup.sql"))));
    QVERIFY(f.start());
    f.pass();

    QCOMPARE(f.b->account()->typeDownloadDatabase(), 1);
    QVERIFY(f.b->provider->isOpen());
    QVERIFY(!f.hasPayee(QStringLiteral("From the other machine")));
    // Writing a payee and reading it back shows that the old database was properly opened again
    // after the failed swap, which isOpen() alone would not.
    QVERIFY(f.b->addPayee(QStringLiteral("Still usable")));
    QVERIFY(f.hasPayee(QStringLiteral("Still usable")));
}

// Reproduces by hand the files left between the two renames and opens the profile twice: first
// with backups failing, so that only the undoing of the half swap is seen, then with backups
// working, so that the takeover can finish.
void CloudProfilesTest::swapCutOffBetweenRenamesIsUndoneAtNextOpen()
{
    CloudProfileFixture f;
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString shared = f.databaseWithPayee(QStringLiteral("From the other machine"));
    QVERIFY(f.b->addPayee(QStringLiteral("Only here")));
    // The fetched copy waits to replace the database.
    open->setTypeDownloadDatabase(1);
    // The book is closed before its file is renamed, so no open connection holds on to the file
    // that is moved.
    f.b->close();
    // What a program stopped between the two renames leaves: the old database set aside and
    // the fetched copy still waiting.
    const QString database = f.localFile(key, QStringLiteral("database.sql"));
    QVERIFY(QFile::rename(database, f.localFile(key, QStringLiteral("backup.sql"))));
    QVERIFY(QFile::copy(shared, f.localFile(key, QStringLiteral(".localiCloudDatabase.sql"))));

    // The takeover cannot have its backup yet: the open alone brings the old book back.
    Backuper::setCreateBackupForTesting([](const QString&, bool) { return false; });
    f.b->open();
    QVERIFY(f.b->provider);
    // The takeover is queued once the open is over, from the main thread's next turn.
    QCoreApplication::processEvents();
    CloudProfileFixture::drain(f.b->provider->q_loadData());
    QVERIFY(f.hasPayee(QStringLiteral("Only here")));
    // The set-aside file went back to its old name and state 1 remains, so the waiting copy is not
    // forgotten while the backup fails.
    QVERIFY(!QFileInfo::exists(f.localFile(key, QStringLiteral("backup.sql"))));
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 1);

    // The next open tries the takeover again, and now it goes through.
    Backuper::setCreateBackupForTesting({});
    f.b->close();
    f.b->open();
    QVERIFY(f.b->provider);
    // The takeover is queued once the open is over, from the main thread's next turn.
    QCoreApplication::processEvents();
    CloudProfileFixture::drain(f.b->provider->q_loadData());
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
    QVERIFY(f.hasPayee(QStringLiteral("From the other machine")));
    // The takeover started the change-file sync; the change files this machine sent before it
    // was replaced, older than the shared book, must not undo it.
    f.b->settle();
    QVERIFY(f.hasPayee(QStringLiteral("From the other machine")));
}

// A profile already in step is replaced as well when the record brings a new download moment. The
// old book is backed up first, the local profile takes over the moment from the record, and the
// user is told by an alert, which the ordinary takeover does not show.
void CloudProfilesTest::restoreElsewhereReplacesProfileInStep()
{
    CloudProfileFixture f;
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString restored = f.databaseWithPayee(QStringLiteral("Restored elsewhere"));
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), restored));
    // The other machine wrote its record anew with the moment of its restore.
    auto record =
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount().addSecs(60));
    record->setDateDownloadFile(QDateTime::fromSecsSinceEpoch(1750000000));
    QVERIFY(f.writeRecord(record));
    QVERIFY(f.start());
    f.pass();

    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
    QCOMPARE(f.b->account()->dateDownloadFile().toSecsSinceEpoch(), 1750000000);
    QVERIFY(f.hasPayee(QStringLiteral("Restored elsewhere")));
    QCOMPARE(f.backupsOf(open->name()).size(), 1);
    // Only the bit worth 2 is looked at; it must be clear once the replacement is over.
    QCOMPARE(f.logic().statusiCloudSync() & 2, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.shell->alerts().contains(Strings::text("CurrentAccountReplaceFromiCloud")), 30000);
}

// The open profile is expected in state 2, so an empty shared file is not something to wait for,
// unlike in the "empty" row of unusableSharedDatabaseIsNotTakenOver. After one pass the cloud file
// must have content and pass the integrity test.
void CloudProfilesTest::emptySharedDatabaseOfOpenProfileIsUploadedAgain()
{
    CloudProfileFixture f;
    const auto open = f.b->account();
    const QString key = open->primaryKey();
    const QString cloudDatabase = f.cloudFile(key, QStringLiteral("database.sql"));
    QVERIFY(f.putFile(cloudDatabase, QByteArray()));
    QVERIFY(f.writeRecord(
        CloudProfileFixture::record(key, open->name(), open->dateLastChangeAccount())));
    // The open profile's own sync is started before the passes.
    QVERIFY(f.b->cloud().startiCloud());
    QVERIFY(f.start());
    f.pass();

    QVERIFY(QFileInfo(cloudDatabase).size() > 0);
    QVERIFY(Backuper::testIntegritye(cloudDatabase));
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
}

// Supplies a main with a QCoreApplication but no GUI, which gives the timed checks and
// processEvents() their event loop. The moc file is included below because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(CloudProfilesTest)
#include "tst_cloudprofiles.moc"
