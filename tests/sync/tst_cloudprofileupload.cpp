/*
 * Uploads profiles into a temporary cloud folder and reads the results back from disk: the copy of
 * the profile folder, the record beside it, and the date stamp in the key-value store. The tests
 * prepare local files or an old stamp, call the sync logic directly or through the account list,
 * and settle before looking at anything written by queued work. The clock is fixed wherever dates
 * matter, so stamps can be compared to the second. Two tests add threads of their own, one writing
 * the database during its upload and one closing the program in the middle of an upload.
 */
#include "ProfileCloud.h"
#include "foundation/Clock.h"
#include "foundation/HashFunctions.h"
#include "foundation/PropertyList.h"
#include "logic/SyncLogic.h"
#include "platform/CloudContainer.h"
#include "storage/Backuper.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace dorvask;
using test::ProfileCloud;

namespace {

// Makes the parent folders first, so nested paths need no setup. A failed open or a short write
// gives false; the file is closed and flushed as the function returns.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty, so this cannot tell a missing file
// from an empty one; callers compare with content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of the archived profile object in a record, without the archive's own "$class".
QStringList recordKeys(const QByteArray& bytes)
{
    const std::optional<QVariant> root = propertylist::read(bytes);
    if (!root)
        return {};
    // The archive keeps its objects in one flat list. Entries that are not maps turn into empty
    // maps here and are passed over, and the first one with a primaryKey is taken as the profile.
    for (const QVariant& object : root->toMap().value(QStringLiteral("$objects")).toList()) {
        const QVariantMap map = object.toMap();
        if (!map.contains(QStringLiteral("primaryKey")))
            continue;
        QStringList keys = map.keys();
        keys.removeAll(QStringLiteral("$class"));
        // Sorted so that the result can be compared with a fixed alphabetical list.
        keys.sort();
        return keys;
    }
    return {};
}

// Gives -1 when the file cannot be opened or the table is missing, so a failed count falls below
// any lower bound. Opening read-only keeps the count from creating or changing the file.
qint64 countRows(const QString& path)
{
    sqlite3* db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM uploadNoise", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int64(statement, 0);
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(db);
    return rows;
}

} // namespace

// Holds the first upload that raises the sync indicator on `queue` until it is let go, so a test
// can end the program while that upload is under way.
class HoldingShellHooks : public test::CountingShellHooks
{
public:
    // Keeps a reference, so the queue has to live for as long as uploads may call these hooks.
    explicit HoldingShellHooks(SerialQueue& queue)
        : m_queue(queue)
    {}
    void showSyncIndicator() override
    {
        // The thread is tested first, so a call from another thread does not use up the single
        // hold. The exchange lets exactly one call on the queue wait; later ones pass straight
        // through.
        if (m_queue.isCurrentThread() && !m_held.exchange(true)) {
            std::unique_lock lock(m_mutex);
            // The predicate covers a letGo that came before the wait as well as a spurious
            // wake-up.
            m_released.wait(lock, [this] { return m_letGo; });
        }
        // The raise is counted after the release, so during the hold the count does not yet
        // include it.
        CountingShellHooks::showSyncIndicator();
    }
    // Tells that the hold was reached, not that it still lasts: it stays true after letGo.
    [[nodiscard]] bool held() const { return m_held.load(); }
    // Opens the gate for good. Calling it again changes nothing, which the closing test relies on,
    // since both its thread and its cleanup call it.
    void letGo()
    {
        {
            // Setting the flag under the mutex keeps it from slipping in between the waiter's test
            // and its sleep, where the wake-up would be lost.
            std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_released.notify_all();
    }

private:
    SerialQueue& m_queue;
    // Atomic because the test polls it without the mutex; m_letGo, by contrast, is read and
    // written with m_mutex held.
    std::atomic<bool> m_held{false};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_letGo = false;
};

class CloudProfileUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeUploadMirrorsTheFolder();
    void databaseWrittenMeanwhileArrivesWhole();
    void recordCarriesTheDigestNeverThePin();
    void deletionLeavesOnlyTheMark();
    void cloudOffTouchesNothing();
    void twinsStayInsideTheProfile_data();
    void twinsStayInsideTheProfile();
    void weeklyCheck_data();
    void weeklyCheck();
    void stampKeepsTheOtherWritersEntry();
    void uploadOffTheMainThreadEndsWithItsStamp();
    void closingWaitsForTheWeeklyUpload();
};

void CloudProfileUploadTest::wholeUploadMirrorsTheFolder()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const auto account = cloud.account();
    const QString key = account->primaryKey();
    const QString local = account->accountPath();
    // Covers a nested path, a hidden file in a hidden folder, a name with a space, and a file at
    // the top of the profile.
    const QStringList files = {
        QStringLiteral("ObjectsData/OBJ-1/images/receipt.png"), QStringLiteral(".hidden/.inner"),
        QStringLiteral("CustomGuideImages/icon one.png"), QStringLiteral("SettingsData.plist")};
    for (const QString& file : files)
        QVERIFY(writeFile(QDir(local).filePath(file), "local " + file.toUtf8()));
    // The live database's journal never travels: beside another machine's copy it would be
    // replayed into it.
    QVERIFY(writeFile(QDir(local).filePath(QStringLiteral("database.sql-journal")), "journal"));
    // A link to a file elsewhere and a pipe are not the profile's files: neither travels.
    QVERIFY(writeFile(cloud.docs.filePath(QStringLiteral("private.txt")), "private"));
    QVERIFY(QFile::link(cloud.docs.filePath(QStringLiteral("private.txt")),
                        QDir(local).filePath(QStringLiteral("link.txt"))));
    // Opening a pipe for reading waits for a writer, and here there is none, so an upload that
    // treated it as a file would hang.
    QCOMPARE(
        ::mkfifo(QFile::encodeName(QDir(local).filePath(QStringLiteral("pipe"))).constData(), 0600),
        0);
    // An earlier upload of the same file is replaced.
    QVERIFY(writeFile(cloud.cloudFile(key + QStringLiteral("/SettingsData.plist")), "old twin"));

    // The file checks follow without a settle, so the copies must be in place when this call
    // returns; the stamp is read after the settle below.
    cloud.logic().firstSendAccountToiCloud(account);

    for (const QString& file : files) {
        QStringList carried;
        // Each component is converted by itself, so the slashes stay separators: .hidden/.inner
        // becomes %2Ehidden/%2Einner.
        for (const QString& part : file.split(QLatin1Char('/')))
            carried.append(CloudContainer::carriedName(part));
        QCOMPARE(readFile(cloud.cloudFile(key + QLatin1Char('/') + carried.join(QLatin1Char('/')))),
                 "local " + file.toUtf8());
    }
    QVERIFY(Backuper::testIntegritye(cloud.cloudFile(key + QStringLiteral("/database.sql"))));
    QVERIFY(!QFileInfo::exists(cloud.cloudFile(key + QStringLiteral("/database.sql-journal"))));
    QVERIFY(!QFileInfo::exists(cloud.cloudFile(key + QStringLiteral("/link.txt"))));
    QVERIFY(!QFileInfo::exists(cloud.cloudFile(key + QStringLiteral("/pipe"))));
    QVERIFY(cloud.settle());
    const QVariant stamp = CloudKeyValueStore::shared().dictionaryForKey(key).value(
        CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey());
    QCOMPARE(stamp.toDateTime().toSecsSinceEpoch(), Clock::now().toSecsSinceEpoch());
    // Back at 0, so whatever the upload raised it has also lowered.
    QCOMPARE(cloud.shell->syncIndicatorCount(), 0);
}

void CloudProfileUploadTest::databaseWrittenMeanwhileArrivesWhole()
{
    ProfileCloud cloud;
    const auto account = cloud.account();
    const QString database = CloudUserAccountSyncLogic::accountDatabasePath(account);

    // Another connection writes the database in small transactions the whole time.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            // A negative count ends the wait below at once instead of after a minute, and the
            // check after the join then fails.
            written = -1;
            return;
        }
        // Lets the writer wait up to 30 seconds for a lock instead of failing at once with a busy
        // error.
        sqlite3_busy_timeout(db, 30000);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS uploadNoise (n INTEGER, pad TEXT)", nullptr,
                     nullptr, nullptr);
        while (!stop.load()) {
            // BEGIN IMMEDIATE takes the write lock at the start. Each row carries 2000 random
            // bytes as 4000 hex characters, so the file keeps growing during the copy. If a step
            // fails, the rollback below ends a transaction left open, which would make the next
            // BEGIN fail.
            if (sqlite3_exec(db,
                             "BEGIN IMMEDIATE; INSERT INTO uploadNoise VALUES (1, "
                             "hex(randomblob(2000))); COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++written;
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    QTRY_VERIFY_WITH_TIMEOUT(written.load() >= 50 || written.load() < 0, 60000);
    // The count goes up after the commit, so at least this many rows are in the database before
    // the upload begins.
    const int before = written.load();

    cloud.logic().firstSendAccountToiCloud(account);
    stop = true;
    writer.join();

    // Checked after the join, because a failing check returns from the test and destroying a
    // thread that can still be joined ends the program.
    QVERIFY(before >= 50);
    const QString twin = cloud.cloudFile(account->primaryKey() + QStringLiteral("/database.sql"));
    QVERIFY(Backuper::testIntegritye(twin));
    // The copy may hold any moment between the start of the upload and the end of the writing: no
    // row committed before it may be missing, and none may exceed the final total.
    QVERIFY(countRows(twin) >= before);
    QVERIFY(countRows(twin) <= written.load());
}

void CloudProfileUploadTest::recordCarriesTheDigestNeverThePin()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const auto account = cloud.account();
    account->setName(QStringLiteral("Household"));
    account->setPassword(QStringLiteral("pin-7391"));
    account->setEnableResetPassword(true);
    account->setAction(2);
    account->setDateLastChangeAccount(QDateTime::fromSecsSinceEpoch(1699990000));
    account->setDateDownloadFile(QDateTime::fromSecsSinceEpoch(1699000000));

    cloud.logic().saveAccountToiCloud(account);

    const QString path = cloud.cloudFile(account->primaryKey() + QStringLiteral(".data"));
    // The extension takes 5 of the 41 characters, which leaves 36 for the key.
    QCOMPARE(QFileInfo(path).fileName().size(), 41);
    const QByteArray bytes = readFile(path);
    const QString digest = HashFunctions::md5(QStringLiteral("pin-7391"));
    // Searches the raw bytes, so the plain text is found wherever in the archive it might stand,
    // not just under the password key.
    QVERIFY(!bytes.contains("pin-7391"));
    QVERIFY(bytes.contains(digest.toLatin1()));
    // The exact list makes the test fail when a field is added to the record or dropped from it.
    QCOMPARE(recordKeys(bytes),
             QStringList({QStringLiteral("action"), QStringLiteral("dateDownloadFile"),
                          QStringLiteral("dateLastChangeAccount"),
                          QStringLiteral("enableResetPassword"), QStringLiteral("name"),
                          QStringLiteral("password"), QStringLiteral("primaryKey")}));
    // Dated when it was written, never with the profile's change date: sync programs refuse
    // files dated before 2000.
    QVERIFY(std::abs(QFileInfo(path).lastModified().secsTo(CloudContainer::writeMoment())) <= 60);

    // The cast gives null when the file cannot be read as a profile, and the next check stops
    // before it is used.
    const auto read = std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(path));
    QVERIFY(read);
    QCOMPARE(read->primaryKey(), account->primaryKey());
    QCOMPARE(read->name(), QStringLiteral("Household"));
    QCOMPARE(read->action(), 2);
    QVERIFY(read->enableResetPassword());
    QCOMPARE(read->dateDownloadFile().toSecsSinceEpoch(), 1699000000);
    // The record holds just the digest, yet the profile read from it still accepts the plain text;
    // the near miss below shows that not everything is accepted.
    QVERIFY(read->accountPasswordEqual(QStringLiteral("pin-7391")));
    QVERIFY(!read->accountPasswordEqual(QStringLiteral("pin-7392")));
}

void CloudProfileUploadTest::deletionLeavesOnlyTheMark()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    auto other = std::make_shared<UserAccount>();
    other->setName(QStringLiteral("Holiday"));
    QVERIFY(cloud.accounts().addAccount(other, true));
    const QString key = other->primaryKey();
    QVERIFY(writeFile(QDir(other->accountPath()).filePath(QStringLiteral("SettingsData.plist")),
                      "settings"));
    cloud.logic().firstSendAccountToiCloud(other);
    // Its change files lie beside the profiles folder.
    const QString changes =
        QDir(cloud.container.path())
            .filePath(QStringLiteral("Dorvask/") + key + QStringLiteral("/x.data"));
    QVERIFY(writeFile(changes, "change"));
    QVERIFY(cloud.settle());
    // Makes sure that the record exists before the deletion, so the later checks show it turned
    // into the mark.
    QVERIFY(QFileInfo::exists(cloud.cloudFile(key + QStringLiteral(".data"))));

    // Moves the clock from 1700000000 to 1700000030, so the mark's date shows the moment of
    // deletion and not that of the upload.
    Clock::advance(30);
    QVERIFY(cloud.accounts().deleteAccount(other, true));
    QVERIFY(cloud.settle());

    QVERIFY(!QFileInfo::exists(cloud.cloudFile(key)));
    QVERIFY(!QFileInfo::exists(QFileInfo(changes).absolutePath()));
    const auto mark = std::dynamic_pointer_cast<UserAccount>(
        SyncLogic::readObject(cloud.cloudFile(key + QStringLiteral(".data"))));
    QVERIFY(mark);
    QCOMPARE(mark->action(), 3);
    QCOMPARE(mark->dateLastChangeAccount().toSecsSinceEpoch(), 1700000030);
    QStringList left = QDir(cloud.accountsFolder())
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The current profile may have a record of its own here, so its name is taken out; removing a
    // name that is not in the list does nothing.
    left.removeAll(cloud.account()->primaryKey() + QStringLiteral(".data"));
    QCOMPARE(left, QStringList{key + QStringLiteral(".data")});
}

void CloudProfileUploadTest::cloudOffTouchesNothing()
{
    ProfileCloud cloud;
    BaseSettingsHandler::setUseiCloud(false);
    // Listed after the cloud is switched off and before the first change, so any file added or
    // removed from here on shows up at the end.
    const QStringList before = cloud.containerListing();
    auto other = std::make_shared<UserAccount>();
    other->setName(QStringLiteral("Holiday"));
    QVERIFY(cloud.accounts().addAccount(other, true));
    other->setName(QStringLiteral("Holidays"));
    QVERIFY(cloud.accounts().editAccount(other, true));
    // The logic is called directly too, so these calls have to respect the switch themselves and
    // not rely on the account list to check it.
    cloud.logic().sendAccountToiCloud(other);
    cloud.logic().removeAccountFromiCloud(cloud.account());
    cloud.logic().deleteAccountFromiCloud(cloud.account());
    cloud.logic().sendDateWriteProfileDataToiCloud(cloud.account());
    QVERIFY(cloud.accounts().deleteAccount(other, true));
    QVERIFY(cloud.settle());
    QCOMPARE(cloud.containerListing(), before);
}

void CloudProfileUploadTest::twinsStayInsideTheProfile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("hasTwin");
    // The twin's path below the profile's cloud folder, in the names sync programs carry.
    QTest::addColumn<QString>("carried");
    QTest::newRow("nested") << QStringLiteral("ObjectsData/K/a.png") << true
                            << QStringLiteral("ObjectsData/K/a.png");
    QTest::newRow("hidden") << QStringLiteral(".x/.y") << true << QStringLiteral("%2Ex/%2Ey");
    // The dot at the end of a name is escaped as well, while the dot inside a.png in the first row
    // stays.
    QTest::newRow("refused characters")
        << QStringLiteral("a?b/c:d<e>.") << true << QStringLiteral("a%3Fb/c%3Ad%3Ce%3E%2E");
    // The escape sign is escaped itself, otherwise a file really named with %25 could not be told
    // from this one on the way back.
    QTest::newRow("escape sign") << QStringLiteral("100%") << true << QStringLiteral("100%25");
    QTest::newRow("climbs out") << QStringLiteral("../x") << false << QString();
    // Resolved, this path ends inside the profile again: a/.. cancels out, the next .. leaves the
    // folder and the key leads back in. It is refused all the same, so climbing components count
    // and not just the final place.
    QTest::newRow("climbs back in") << QStringLiteral("a/../../KEY/b") << false << QString();
    QTest::newRow("dot") << QStringLiteral("./a") << false << QString();
    QTest::newRow("empty component") << QStringLiteral("a//b") << false << QString();
    QTest::newRow("the folder itself") << QString() << false << QString();
}

void CloudProfileUploadTest::twinsStayInsideTheProfile()
{
    QFETCH(QString, relative);
    QFETCH(bool, hasTwin);
    QFETCH(QString, carried);
    ProfileCloud cloud;
    const auto account = cloud.account();
    const QString key = account->primaryKey();
    // The real key is known at run time only, so the row carries a placeholder for it.
    relative.replace(QStringLiteral("KEY"), key);
    const QString local = account->accountPath() + QLatin1Char('/') + relative;
    // A refused path goes in as it is, so that localUrl has to turn down the same components by
    // itself.
    const QString remote = cloud.cloudFile(key) + QLatin1Char('/') + (hasTwin ? carried : relative);

    const QString up = cloud.logic().iCloudUrl(local, account);
    const QString down = cloud.logic().localUrl(remote, account);
    QCOMPARE(!up.isEmpty(), hasTwin);
    QCOMPARE(!down.isEmpty(), hasTwin);
    if (hasTwin) {
        QCOMPARE(up, remote);
        QCOMPARE(down, local);
        // The folder for the copy exists once its path has been handed out, so a caller can write
        // there without making it.
        QVERIFY(QFileInfo(QFileInfo(up).absolutePath()).isDir());
    }
    // A path of another profile, or none at all, has no twin.
    QVERIFY(cloud.logic().iCloudUrl(QStringLiteral("/elsewhere/a"), account).isEmpty());
    QVERIFY(cloud.logic().iCloudUrl(QStringLiteral("relative/a"), account).isEmpty());
}

void CloudProfileUploadTest::weeklyCheck_data()
{
    QTest::addColumn<bool>("hasDictionary");
    QTest::addColumn<QVariant>("stamp");
    QTest::addColumn<bool>("uploads");
    // Has to equal the fixed clock in the test itself, or the ages in these rows would shift.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    QTest::newRow("ten days old") << true << QVariant(now.addDays(-10)) << true;
    QTest::newRow("three days old") << true << QVariant(now.addDays(-3)) << false;
    // A week is 7 times 86400, or 604800 seconds, and the limit is strict: 604801 uploads and
    // 604800 does not. These rows count seconds because addDays follows the calendar, where a
    // clock change can alter a day's length.
    QTest::newRow("one second over a week") << true << QVariant(now.addSecs(-604801)) << true;
    QTest::newRow("exactly a week") << true << QVariant(now.addSecs(-604800)) << false;
    QTest::newRow("text for a date") << true << QVariant(QStringLiteral("2021-01-01")) << true;
    // A dictionary without a stamp leads to an upload, but no dictionary at all does not.
    QTest::newRow("no stamp") << true << QVariant() << true;
    QTest::newRow("no dictionary") << false << QVariant() << false;
}

void CloudProfileUploadTest::weeklyCheck()
{
    QFETCH(bool, hasDictionary);
    QFETCH(QVariant, stamp);
    QFETCH(bool, uploads);
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const QString key = cloud.account()->primaryKey();
    const QString stampKey = CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey();
    if (hasDictionary) {
        // The currency entry keeps the dictionary from being empty in the row without a stamp,
        // which sets that row apart from the one without a dictionary.
        QVariantMap dictionary{{QStringLiteral("Currency"), QStringLiteral("EUR")}};
        if (stamp.isValid())
            dictionary.insert(stampKey, stamp);
        QVERIFY(CloudKeyValueStore::shared().setDictionary(dictionary, key));
    }

    cloud.logic().checkDateWriteCurrentProfile();
    QVERIFY(cloud.settle());

    const QString twin = cloud.cloudFile(key + QStringLiteral("/database.sql"));
    // The copied database stands for the whole upload: it appears if the check started one and
    // stays absent otherwise.
    QCOMPARE(QFileInfo::exists(twin), uploads);
    const QVariantMap after = CloudKeyValueStore::shared().dictionaryForKey(key);
    // An upload leaves the fixed time as a real date, also where text stood before; without one
    // the old value stays exactly as it was.
    if (uploads)
        QCOMPARE(after.value(stampKey).toDateTime().toSecsSinceEpoch(), 1700000000);
    else
        QCOMPARE(after.value(stampKey), stamp);
}

void CloudProfileUploadTest::stampKeepsTheOtherWritersEntry()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const QString key = cloud.account()->primaryKey();
    const QString stampKey = CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey();
    auto& store = CloudKeyValueStore::shared();

    // The currency's writer read the dictionary before the stamp was written and writes its
    // copy after it; then the stamp is written again over the currency.
    QVariantMap currencyCopy = store.dictionaryForKey(key);
    cloud.logic().sendDateWriteProfileDataToiCloud(cloud.account());
    QVERIFY(cloud.settle());
    currencyCopy.insert(QStringLiteral("Currency"), QStringLiteral("CHF"));
    QVERIFY(store.setDictionary(currencyCopy, key));
    // The copy just written had no stamp, yet the stamp is still there: storing a dictionary must
    // not drop the entry that the other writer added meanwhile.
    QVERIFY(store.dictionaryForKey(key).value(stampKey).toDateTime().isValid());

    // Five seconds later the second stamp differs from the first, so the final check cannot pass
    // on the old one.
    Clock::advance(5);
    cloud.logic().sendDateWriteProfileDataToiCloud(cloud.account());
    QVERIFY(cloud.settle());
    const QVariantMap both = store.dictionaryForKey(key);
    QCOMPARE(both.value(QStringLiteral("Currency")).toString(), QStringLiteral("CHF"));
    QCOMPARE(both.value(stampKey).toDateTime().toSecsSinceEpoch(), Clock::now().toSecsSinceEpoch());
}

// A whole upload that runs on the profile queue ends with its stamp stored: the weekly check that
// follows the change files' first pass found the profile's other entries without it and sent the
// whole profile a second time.
void CloudProfileUploadTest::uploadOffTheMainThreadEndsWithItsStamp()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const QString key = cloud.account()->primaryKey();
    const QString stampKey = CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey();
    QVERIFY(CloudKeyValueStore::shared().setDictionary(
        {{QStringLiteral("Currency"), QStringLiteral("EUR")}}, key));

    std::atomic<bool> stamped = false;
    // The block refers to locals of this test, so waitForIdle has to come before they go out of
    // scope.
    cloud.logic().queueCloud().async([&] {
        cloud.logic().firstSendAccountToiCloud(cloud.account());
        // Looked up in the same block, right after the upload, so a stamp stored later by work
        // handed to another thread would not count.
        stamped = CloudKeyValueStore::shared().dictionaryForKey(key).contains(stampKey);
    });
    cloud.logic().waitForIdle();
    QVERIFY(stamped.load());

    const QString twin = cloud.cloudFile(key + QStringLiteral("/database.sql"));
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(twin).constData(), &before), 0);
    cloud.logic().checkDateWriteCurrentProfile();
    QVERIFY(cloud.settle());
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(twin).constData(), &after), 0);
    // The clock stands still, so a second upload would leave the very same stamp and could not be
    // seen by it. The file's inode is compared instead, to show that the copy was not replaced.
    QCOMPARE(after.st_ino, before.st_ino);
}

void CloudProfileUploadTest::closingWaitsForTheWeeklyUpload()
{
    ProfileCloud cloud;
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const QString key = cloud.account()->primaryKey();
    // A stamp ten days old is past the week, so the check below has an upload to start.
    QVERIFY(CloudKeyValueStore::shared().setDictionary(
        {{CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey(),
          QDateTime::fromSecsSinceEpoch(1700000000).addDays(-10)}},
        key));
    // The hold is tied to the open profile's loading queue, so the weekly upload has to run there
    // for the wait below to succeed.
    auto hooks = std::make_shared<HoldingShellHooks>(cloud.installation->provider->q_loadData());
    ShellHooks::setCurrent(hooks);
    // Whatever happens below, the held upload goes on in the end.
    const std::unique_ptr<HoldingShellHooks, void (*)(HoldingShellHooks*)> release(
        hooks.get(), [](HoldingShellHooks* held) { held->letGo(); });

    cloud.logic().checkDateWriteCurrentProfile();
    // Closing before the upload has reached the hold would test nothing, so the test waits until
    // it has.
    QTRY_VERIFY_WITH_TIMEOUT(hooks->held(), 60000);
    // The program ends while the upload is under way; the upload goes on once the profile is
    // out of the open slot, that is once the end has begun.
    std::thread releaser([&hooks] {
        while (OpenProfile::dataProvider())
            std::this_thread::yield();
        hooks->letGo();
    });
    cloud.installation->closeAll();
    releaser.join();
    // Taken down before the files are checked, so a copy found below was finished by the closing
    // and not by work still running.
    cloud.installation.reset();

    // Nothing of it was left running: the whole database is in the cloud folder.
    const QString twin = cloud.cloudFile(key + QStringLiteral("/database.sql"));
    QVERIFY(QFileInfo::exists(twin));
    QVERIFY(Backuper::testIntegritye(twin));
}

// This brings a main of its own, as the other test source does, so the two have to be built as
// separate programs.
QTEST_MAIN(CloudProfileUploadTest)
#include "tst_cloudprofileupload.moc"
