// The cloud folder as folder-sync programs keep it: files that are still being written, the
// copies a sync tool keeps when two machines changed one file, a folder that goes away and comes
// back, and a profile that goes to the cloud for the first time.

#include "CloudProfileFixture.h"
#include "foundation/Strings.h"
#include "logic/ChangeFile.h"

#include <QDirIterator>

using namespace dorvask;
using test::CloudProfileFixture;
using test::newProfileKey;
using Status = CloudUserAccountSyncLogic;

namespace {

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// This installation with its change files moving too, as it runs with a profile in step.
struct SyncingFixture : CloudProfileFixture
{
    SyncingFixture()
    {
        CloudUserAccountSyncLogic::setFolderPollIntervalForTesting(50);
        CloudMetadataQuery::setRescanIntervalForTesting(100);
    }
    ~SyncingFixture()
    {
        BaseSettingsHandler::setUseiCloudFromUserDefaults(false);
        CloudUserAccountSyncLogic::setFolderPollIntervalForTesting(0);
        CloudMetadataQuery::setRescanIntervalForTesting(0);
    }
    SyncingFixture(const SyncingFixture&) = delete;
    SyncingFixture& operator=(const SyncingFixture&) = delete;

    [[nodiscard]] QString changeFolder() const
    {
        return QDir(container.path())
            .filePath(QStringLiteral("Dorvask/") + b->account()->primaryKey());
    }
    void settle()
    {
        b->settle();
        pass();
        b->settle();
    }
};

} // namespace

class CloudFolderHabitsTest : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void fileDeletedWhileItIsReadIsGone();
    void listingFollowsEveryChangeOfItsFolders();
    void unfinishedFilesAndConflictCopiesAreNoProfileFiles();
    void folderAwayStopsSyncDeletesNothingAndResumes();
    void unusableFolderAtStartSaysSoWithoutAlert();
    void deletedProfileLeavesTheCloudOnceTheFolderIsThere_data();
    void deletedProfileLeavesTheCloudOnceTheFolderIsThere();
    void neverSentProfileGoesWholeWithoutItsHistoryAsChangeFiles();
    void onlyADatabaseLeftByOthersIsReadBack_data();
    void onlyADatabaseLeftByOthersIsReadBack();
};

void CloudFolderHabitsTest::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("conflict");
    const QString key = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");
    QTest::newRow("change file") << key + ".data" << false << false;
    QTest::newRow("database") << "database.sql" << false << false;
    QTest::newRow("own part file") << key + ".data.dorvask-part" << true << false;
    QTest::newRow("part") << "database.sql.part" << true << false;
    QTest::newRow("tilde tmp") << key + ".data.~tmp" << true << false;
    QTest::newRow("nextcloud download") << "." + key + ".data.~1a2b3c" << true << false;
    QTest::newRow("syncthing") << ".syncthing." + key + ".data.tmp" << true << false;
    QTest::newRow("lock file") << ".~lock." + key + ".data#" << true << false;
    QTest::newRow("dropbox conflict")
        << key + " (Anna's conflicted copy 2026-12-01).data" << false << true;
    QTest::newRow("nextcloud conflict")
        << "database (conflicted copy 2026-12-01 101010).sql" << false << true;
    QTest::newRow("syncthing conflict")
        << key + ".sync-conflict-20261201-101010-ABCDEFG.data" << false << true;
    QTest::newRow("case conflict") << "Database (Case Conflict).sql" << false << true;
}

void CloudFolderHabitsTest::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QFETCH(bool, conflict);
    QCOMPARE(CloudContainer::isTemporaryName(name), temporary);
    QCOMPARE(CloudContainer::isConflictCopyName(name), conflict);
}

// A merge inside the read of a change file may delete that very file (the other machine's copy
// of an item held here under another key): the thread holding the read takes the item again.
// The two change-file queries share a listing taken moments before; a file added, removed or
// renamed in any folder of it is still seen by the very next scan.
void CloudFolderHabitsTest::listingFollowsEveryChangeOfItsFolders()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir top(folder.path());
    QVERIFY(top.mkdir(QStringLiteral("inner")));
    const auto write = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    QVERIFY(write(top.filePath(QStringLiteral("a.data"))));
    QVERIFY(write(top.filePath(QStringLiteral("inner/b.data"))));
    const auto names = [&] {
        QStringList found;
        for (const CloudMetadataItem& item :
             CloudContainer::scanner()->scan(folder.path(), QStringLiteral(".data")))
            found << top.relativeFilePath(item.path);
        found.sort();
        return found;
    };
    // Old enough folders, so the second scan may take the first one's listing.
    QTest::qWait(150);
    QCOMPARE(names(), QStringList({"a.data", "inner/b.data"}));
    QCOMPARE(names(), QStringList({"a.data", "inner/b.data"}));

    QVERIFY(write(top.filePath(QStringLiteral("inner/c.data"))));
    QCOMPARE(names(), QStringList({"a.data", "inner/b.data", "inner/c.data"}));
    QTest::qWait(150);
    QCOMPARE(names(), QStringList({"a.data", "inner/b.data", "inner/c.data"}));
    QVERIFY(QFile::remove(top.filePath(QStringLiteral("a.data"))));
    QCOMPARE(names(), QStringList({"inner/b.data", "inner/c.data"}));
    QTest::qWait(150);
    names();
    QVERIFY(QFile::rename(top.filePath(QStringLiteral("inner/b.data")),
                          top.filePath(QStringLiteral("inner/d.data"))));
    QCOMPARE(names(), QStringList({"inner/c.data", "inner/d.data"}));
}

void CloudFolderHabitsTest::fileDeletedWhileItIsReadIsGone()
{
    test::TestDocuments docs;
    const QString path = docs.filePath(QStringLiteral("cloud/item.data"));
    QVERIFY(CloudContainer::coordinatedWrite(path, "record"));
    bool deleted = false;
    QVERIFY(CloudContainer::coordinatedRead(
        path, [&](const QString& read) { deleted = CloudContainer::coordinatedDelete(read); }));
    QVERIFY(deleted);
    QVERIFY(!QFileInfo::exists(path));
    // And the item is free again for the next one.
    QVERIFY(CloudContainer::coordinatedWrite(path, "again"));
}

// A profile from another machine whose folder holds, beside its database, files a sync tool is
// still writing and conflict copies of its database and of its record: the profile arrives with
// its database only, and no copy is read as a record.
void CloudFolderHabitsTest::unfinishedFilesAndConflictCopiesAreNoProfileFiles()
{
    CloudProfileFixture f;
    const QString key = newProfileKey();
    const QString database = f.databaseWithPayee(QStringLiteral("Holiday"));
    QVERIFY(!database.isEmpty());
    const auto record =
        CloudProfileFixture::record(key, QStringLiteral("Shared"), Clock::now().addDays(-1), 1);
    QVERIFY(f.writeRecord(record));
    QVERIFY(f.putCopy(f.cloudFile(key, QStringLiteral("database.sql")), database));
    QVERIFY(f.putFile(f.cloudFile(key, QStringLiteral(".syncthing.database.sql.tmp")), "half"));
    QVERIFY(f.putFile(f.cloudFile(key, QStringLiteral("database.sql.part")), "half"));
    QVERIFY(f.putFile(f.cloudFile(key, QStringLiteral("ObjectsData/.K1/a.png.~tmp")), "half"));
    QVERIFY(f.putCopy(
        f.cloudFile(key, QStringLiteral("database (conflicted copy 2026-12-01 101010).sql")),
        database));
    // Copies of the record that a sync tool made, one renaming the profile later still.
    const auto renamed =
        CloudProfileFixture::record(key, QStringLiteral("Renamed in a copy"), Clock::now(), 2);
    QVERIFY(f.writeRecord(renamed, key + QStringLiteral(" (conflicted copy 2026-12-01)")));
    QVERIFY(f.writeRecord(renamed, key + QStringLiteral(".sync-conflict-20261201-101010-ABCDEFG")));
    QVERIFY(f.start());
    f.pass();
    f.pass();

    const auto local = f.profiles().getAccount(key);
    QVERIFY(local);
    QCOMPARE(local->name(), QStringLiteral("Shared"));
    QCOMPARE(f.logic().recordsRead(), 1);
    QCOMPARE(filesBelow(local->accountPath()), QStringList{QStringLiteral("database.sql")});
}

// The folder goes while both kinds of sync run: the status says so, nothing is written where it
// was (not even the folder itself) and nothing local changes; a change made meanwhile waits, and
// once the folder is back it leaves and what another machine left there arrives.
void CloudFolderHabitsTest::folderAwayStopsSyncDeletesNothingAndResumes()
{
    SyncingFixture f;
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    QVERIFY(f.start());
    // The first pass sent the profile whole and started its change files.
    QVERIFY(f.b->cloud().isRunning());
    const auto before = f.b->addPayee(QStringLiteral("Before"));
    QVERIFY(before);
    f.settle();
    const QStringList cloudBefore = filesBelow(f.container.path());
    QVERIFY(cloudBefore.contains(QStringLiteral("Dorvask/") + f.b->account()->primaryKey() +
                                 QLatin1Char('/') + before->primaryKey() +
                                 QStringLiteral(".data")));
    const QStringList profilesBefore = [&] {
        QStringList keys;
        for (const auto& account : f.profiles().arrayObject())
            keys.append(account->primaryKey() + QLatin1Char(' ') +
                        QString::number(account->typeDownloadDatabase()));
        return keys;
    }();

    const QString away = f.container.path() + QStringLiteral("-unplugged");
    QVERIFY(QDir().rename(f.container.path(), away));
    QCOMPARE(CloudContainer::folderState(), CloudContainer::FolderState::Unavailable);
    const auto during = f.b->addPayee(QStringLiteral("While away"));
    QVERIFY(during);
    f.settle();
    QTRY_COMPARE_WITH_TIMEOUT(f.logic().iCloudStatusText(),
                              Strings::text("CloudFolderNotAvailable"), 30000);
    QCOMPARE(Strings::text("CloudFolderNotAvailable"),
             QStringLiteral("cloud folder not available"));
    QVERIFY(!QFileInfo::exists(f.container.path()));
    QVERIFY(QFileInfo::exists(f.b->cloud().tmpPathForiCloudURL(during->primaryKey())));
    QVERIFY(f.b->cloud().isRunning());
    QStringList profilesDuring;
    for (const auto& account : f.profiles().arrayObject())
        profilesDuring.append(account->primaryKey() + QLatin1Char(' ') +
                              QString::number(account->typeDownloadDatabase()));
    QCOMPARE(profilesDuring, profilesBefore);
    QCOMPARE(f.b->payeeName(before->primaryKey()), QStringLiteral("Before"));

    // Back, with a payee another machine added meanwhile.
    const QString key = test::newProfileKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("From elsewhere"));
    auto sync = std::make_shared<Sync>();
    sync->setTableName(QStringLiteral("payee"));
    sync->setItemId(key);
    sync->setAction(Sync::Add);
    sync->setObject(payee);
    const auto bytes = ChangeFile::encode(sync);
    QVERIFY(bytes);
    QVERIFY(QDir().rename(away, f.container.path()));
    QVERIFY(CloudContainer::coordinatedWrite(
        QDir(f.changeFolder()).filePath(key + QStringLiteral(".data")), *bytes));
    QTRY_COMPARE_WITH_TIMEOUT(f.logic().statusiCloudSync() & Status::kStatusFolderUnavailable, 0,
                              30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(
            QDir(f.changeFolder()).filePath(during->primaryKey() + QStringLiteral(".data"))),
        30000);
    f.settle();
    QTRY_COMPARE_WITH_TIMEOUT(f.b->payeeName(key), QStringLiteral("From elsewhere"), 30000);
    for (const QString& file : cloudBefore)
        QVERIFY2(QFileInfo::exists(QDir(f.container.path()).filePath(file)), qPrintable(file));
}

// A folder chosen earlier but away when the program starts: the status tells, no alert is shown
// at every start, nothing starts, and the cloud starts by itself once the folder is there.
void CloudFolderHabitsTest::unusableFolderAtStartSaysSoWithoutAlert()
{
    SyncingFixture f;
    const QString chosen = f.container.filePath(QStringLiteral("drive"));
    UserDefaults::standard().setObject(chosen, CloudContainer::folderKey());
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    f.logic().startiCloudIfNeed();
    f.logic().waitForIdle();
    QTRY_COMPARE_WITH_TIMEOUT(f.logic().iCloudStatusText(),
                              Strings::text("CloudFolderNotAvailable"), 30000);
    QCOMPARE(f.logic().alertsShownForTesting(), 0);
    QVERIFY(!f.logic().isProfileQueryRunning());
    QVERIFY(!QFileInfo::exists(chosen));

    QVERIFY(QDir().mkpath(chosen));
    QTRY_VERIFY_WITH_TIMEOUT(f.logic().isProfileQueryRunning(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(f.logic().statusiCloudSync() & Status::kStatusFolderUnavailable, 0,
                              30000);
    f.logic().waitForPasses();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(chosen).filePath(
                                 CloudUserAccountSyncLogic::accountFolder() + QLatin1Char('/') +
                                 f.b->account()->primaryKey() + QStringLiteral(".data"))),
                             30000);
}

void CloudFolderHabitsTest::deletedProfileLeavesTheCloudOnceTheFolderIsThere_data()
{
    QTest::addColumn<bool>("folderAway");
    QTest::newRow("folder there") << false;
    QTest::newRow("folder away while deleting") << true;
}

// A profile deleted here leaves the cloud folder and its record there says deleted, so the other
// machines drop it too; deleted while the folder is away, the deletion waits on this machine and
// goes once the folder is back, before any pass could take the profile for another machine's.
// Nothing else in the folder goes.
void CloudFolderHabitsTest::deletedProfileLeavesTheCloudOnceTheFolderIsThere()
{
    QFETCH(bool, folderAway);
    SyncingFixture f;
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    auto doomed = std::make_shared<UserAccount>();
    doomed->setName(QStringLiteral("Old car"));
    doomed->setDateLastChangeAccount(QDateTime::fromSecsSinceEpoch(1700000000));
    doomed->setTypeDownloadDatabase(2);
    QVERIFY(f.addLocalProfile(doomed));
    const QString key = doomed->primaryKey();
    QVERIFY(f.start());
    f.logic().firstSendAccountToiCloud(doomed);
    f.logic().saveAccountToiCloud(doomed);
    f.settle();
    const QString record = QDir(f.profilesFolder()).filePath(key + QStringLiteral(".data"));
    QVERIFY(QFileInfo::exists(f.cloudFile(key, DatabaseProvider::databaseFileName())));
    // The profile's own: its folder and record below "accounts", and its change files.
    const QStringList doomedFiles{QStringLiteral("Dorvask/accounts/") + key,
                                  QStringLiteral("Dorvask/") + key + QLatin1Char('/')};
    QStringList others = filesBelow(f.container.path());
    others.removeIf([&](const QString& file) {
        return std::any_of(doomedFiles.cbegin(), doomedFiles.cend(),
                           [&](const QString& own) { return file.startsWith(own); }) ||
               file.startsWith(QStringLiteral("Dorvask/keyvalue"));
    });
    QVERIFY(others.contains(QStringLiteral("Dorvask/accounts/") + f.b->account()->primaryKey() +
                            QStringLiteral(".data")));

    const QString away = f.container.path() + QStringLiteral("-unplugged");
    if (folderAway)
        QVERIFY(QDir().rename(f.container.path(), away));
    QVERIFY(f.profiles().deleteAccount(doomed, true));
    QVERIFY(!f.profiles().getAccount(key));
    if (folderAway) {
        QTRY_COMPARE_WITH_TIMEOUT(f.logic().iCloudStatusText(),
                                  Strings::text("CloudFolderNotAvailable"), 30000);
        f.settle();
        QVERIFY(!QFileInfo::exists(f.container.path()));
        const auto untouched = std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(
            QDir(away).filePath(QDir(f.container.path()).relativeFilePath(record))));
        QVERIFY(untouched);
        QVERIFY(untouched->action() != 3);
        QVERIFY(QFileInfo::exists(QDir(CloudUserAccountSyncLogic::waitingDeletionsFolder())
                                      .filePath(key + QStringLiteral(".data"))));
        QVERIFY(QDir().rename(away, f.container.path()));
    }

    // The waiting record goes last, once the deletion is wholly in the cloud folder.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(CloudUserAccountSyncLogic::waitingDeletionsFolder())
                                 .entryList(QDir::Files | QDir::Hidden)
                                 .isEmpty(),
                             30000);
    QVERIFY(!QFileInfo::exists(QDir(f.profilesFolder()).filePath(key)));
    QVERIFY(
        !QFileInfo::exists(QDir(f.container.path()).filePath(QStringLiteral("Dorvask/") + key)));
    const auto deleted = std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(record));
    QVERIFY(deleted);
    QCOMPARE(deleted->action(), 3);
    // Dated at the deletion, so another machine's older copy of the profile gives way to it.
    QCOMPARE(deleted->dateLastChangeAccount().toSecsSinceEpoch(),
             doomed->dateLastChangeAccount().toSecsSinceEpoch());
    QVERIFY(deleted->dateLastChangeAccount() > QDateTime::fromSecsSinceEpoch(1700000000));
    // The passes after it neither list the profile as one to fetch nor bring it back.
    f.settle();
    f.pass();
    QVERIFY(!f.cloudOnly(key));
    QVERIFY(!f.profiles().getAccount(key));
    QCOMPARE(f.logic().statusiCloudSync() & Status::kStatusFolderUnavailable, 0);
    for (const QString& file : others)
        QVERIFY2(QFileInfo::exists(QDir(f.container.path()).filePath(file)), qPrintable(file));
}

// A profile that never went to the cloud goes whole, once, and its history does not go again as
// one change file per journal entry; changes made from then on travel at once.
void CloudFolderHabitsTest::neverSentProfileGoesWholeWithoutItsHistoryAsChangeFiles()
{
    SyncingFixture f;
    // Its history, made days before the cloud was switched on: the re-check of the folder
    // writes only the change files of the last day before the whole copy.
    BaseSettingsHandler::setUseiCloud(false);
    {
        ScopedFixedClock past(QDateTime::currentDateTime().addDays(-3));
        for (int i = 0; i < 5; ++i)
            QVERIFY(f.b->addPayee(QStringLiteral("Old %1").arg(i)));
    }
    BaseSettingsHandler::setUseiCloud(true);
    const auto account = f.b->account();
    account->setTypeDownloadDatabase(0);
    account->setAllDataSendToiCloud(false);
    account->setDateLastSendiCloud(QDateTime());
    QVERIFY(f.profiles().editAccountFromiCloud(account));
    // The cloud folder never held it: not even the record the profile list sent when it opened.
    QVERIFY(QDir(f.container.path()).removeRecursively() && QDir().mkpath(f.container.path()));

    QVERIFY(f.start());
    f.pass();
    QTRY_VERIFY_WITH_TIMEOUT(f.b->cloud().isRunning(), 30000);
    f.b->cloud().waitForIdle();
    QCOMPARE(f.b->account()->typeDownloadDatabase(), 2);
    QVERIFY(QFileInfo::exists(
        f.cloudFile(account->primaryKey(), DatabaseProvider::databaseFileName())));
    QVERIFY2(filesBelow(f.changeFolder()).isEmpty(),
             qPrintable(f.b->dump().filter(QStringLiteral("sync|")).join(QLatin1Char('\n'))));
    QCOMPARE(filesBelow(BaseProvider::tmpiCloudPath()), QStringList());
    QCOMPARE(filesBelow(BaseProvider::firstiCloudPath()).filter(QStringLiteral(".data")),
             QStringList());

    const auto later = f.b->addPayee(QStringLiteral("Later"));
    QVERIFY(later);
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(
            QDir(f.changeFolder()).filePath(CloudSyncLogic::changeFileName(later->primaryKey()))),
        30000);
}

void CloudFolderHabitsTest::onlyADatabaseLeftByOthersIsReadBack_data()
{
    QTest::addColumn<bool>("leftEmpty");
    QTest::newRow("sent from here") << false;
    QTest::newRow("left empty by a sync tool") << true;
}

// The open profile's database in the cloud folder is read back once per start and sent again
// when it is unusable; the one this program has just sent whole is not read back, which for a
// large profile took longer than sending it.
void CloudFolderHabitsTest::onlyADatabaseLeftByOthersIsReadBack()
{
    QFETCH(bool, leftEmpty);
    SyncingFixture f;
    const auto account = f.b->account();
    const QString key = account->primaryKey();
    QVERIFY(QDir(f.container.path()).removeRecursively() && QDir().mkpath(f.container.path()));
    const QString cloudDatabase = f.cloudFile(key, DatabaseProvider::databaseFileName());
    if (leftEmpty) {
        QVERIFY(f.writeRecord(
            CloudProfileFixture::record(key, account->name(), account->dateLastChangeAccount())));
        QVERIFY(f.putFile(cloudDatabase, {}));
    } else {
        account->setTypeDownloadDatabase(0);
        QVERIFY(f.profiles().editAccountFromiCloud(account));
    }
    QVERIFY(f.start());
    f.settle();
    f.pass();
    f.settle();

    QCOMPARE(f.logic().filesCopied(), leftEmpty ? 1 : 0);
    QVERIFY(QFileInfo(cloudDatabase).size() > 0);
    QVERIFY(Backuper::testIntegritye(cloudDatabase));
}

QTEST_MAIN(CloudFolderHabitsTest)
#include "tst_cloudfolderhabits.moc"
