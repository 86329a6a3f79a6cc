/*
 * Exercises backup and restore of whole profiles against real files and SQLite databases. A test
 * builds a Fixture, which opens a profile, puts its record in a profile list and catches shell
 * calls. It then lets Backuper write or read a backup and compares files, records and alerts with
 * their state before. Backup files are either made by Backuper and read back through entries, or
 * put together by hand with entry to hold content Backuper would not write itself. The account
 * provider, shell hooks and free-space override are shared by the whole process, so the fixture
 * sets or clears them around each test. Cancelling is tested through runBeside, which drives a job
 * from this thread's event loop.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/HashFunctions.h"
#include "foundation/JobProgress.h"
#include "foundation/PropertyList.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/Backuper.h"
#include "storage/LogicFactory.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "support/ScopedTimeZone.h"
#include "support/WaitForIdle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace dorvask;

namespace {

// Two seconds before midnight UTC at a month's end, so a local time zone ahead of UTC gives
// another day and month. In Berlin, one hour ahead in winter, it is 2021-12-01 00:59:58.
const QDateTime kMoment(QDate(2021, 11, 30), QTime(23, 59, 58), Qt::UTC);
const QString kOtherKey = QStringLiteral("11111111-2222-3333-4444-555555555555");

// A file that can't be opened gives the same empty array as an empty file, so a test that must
// tell them apart checks for existence as well.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders and replaces an existing file whole. A failed check in here
// records the failure but returns only from this helper, so the calling test still runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds one entry of a backup file by hand: the path, a newline, the content's length in bytes as
// decimal text, a newline, then the raw content. For "/../evil" and "e" that is "/../evil", "1"
// and "e" on three lines, with no newline after the content. Entries are simply joined to make a
// file.
QByteArray entry(const QByteArray& path, const QByteArray& content)
{
    return path + '\n' + QByteArray::number(content.size()) + '\n' + content;
}

// Every entry of a backup file in order: path and content.
QList<std::pair<QString, QByteArray>> entries(const QString& path)
{
    QList<std::pair<QString, QByteArray>> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    backupfile::Reader reader(file);
    // Content comes right after its head in the stream, so it has to be read to its end before the
    // next head can be found.
    while (const auto head = reader.nextEntry()) {
        QByteArray content;
        // The content may come in several pieces, so they are gathered; returning true asks for
        // the next one.
        reader.readContent(head->size, [&](const QByteArray& piece) {
            content += piece;
            return true;
        });
        list.append({head->path, content});
    }
    return list;
}

// A database of the test's own, on a file.
QString queryText(const QString& path, const char* sql)
{
    // Opens a second connection, read-only, so a missing file is not created and the query can't
    // alter what it checks. The answer is the first column of the first row; a failed open, a bad
    // statement, no row and NULL all come back as an empty string.
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The column's text belongs to the statement, so it is copied into the answer before this.
        // The statement has to go before the connection, which SQLite won't close while one is
        // left.
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then; closing
    // a null one does nothing.
    sqlite3_close(db);
    return answer;
}

// Runs a job beside this thread to its end, as the program's event loop would; with a
// `cancelAt` above 0, Cancel is pressed as soon as the job has counted that many bytes (watched
// from a thread of its own, so the press comes half-way however fast the job runs). What it
// answered at the end; nothing when it never ended.
std::optional<bool>
runBeside(const std::function<void(std::shared_ptr<JobProgress>, std::function<void(bool)>)>& start,
          qint64 cancelAt)
{
    auto progress = std::make_shared<JobProgress>();
    // Tells the watcher that the job has ended. Without it, a job that finishes below `cancelAt`
    // bytes would leave the watcher spinning and the join below waiting for good.
    std::atomic<bool> over = false;
    const bool cancel = cancelAt > 0;
    std::thread watcher([&] {
        // With `cancelAt` at 0 the loop and the press are both skipped and the thread ends at
        // once. With 1 the press comes as soon as any byte is counted.
        while (cancel && !over && progress->done() < cancelAt)
            std::this_thread::yield();
        if (cancel)
            progress->cancel();
    });
    // A plain variable with no lock, so the answer has to arrive on this thread, either from
    // within start or out of processEvents below.
    std::optional<bool> outcome;
    start(progress, [&outcome](bool done) { outcome = done; });
    QElapsedTimer waited;
    waited.start();
    // Handles events in turns of up to 5 ms until the answer is in, and gives up after 60 seconds,
    // which leaves the outcome empty. Comparing with optional(false) therefore tells a cancelled
    // job from one that never ended.
    while (!outcome && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    over = true;
    watcher.join();
    return outcome;
}

// The open profile of LogicTestProfile, the profile list beside it holding its record, and a
// recording shell.
struct Fixture
{
    // Declared first and so destroyed last, after the list and the account that describe it.
    test::LogicTestProfile profile{[] { registerLogics(); }};
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<UserAccount> account;

    explicit Fixture(const QString& name = QStringLiteral("Family  cash"),
                     const QString& pin = QStringLiteral("2468"))
    {
        // The shell is put in place before the list and the logics run, so that alerts and idle
        // timer switches from the setup on are recorded.
        ShellHooks::setCurrent(shell);
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        // The profile's folder is there before the list, whose first start lists it already.
        account = logic().getAccount(profile.key());
        const bool listed = account != nullptr;
        if (!listed) {
            account = std::make_shared<UserAccount>();
            account->setPrimaryKey(profile.key());
        }
        // Name and PIN come from the test, as they show up in the backup's file name and
        // description. The record is edited or added depending on whether the list already had it,
        // so that there is one record for the key either way.
        account->setName(name);
        account->setEmail(QStringLiteral("family@example.org"));
        account->setPassword(pin);
        if (!(listed ? logic().editAccount(account, false) : logic().addAccount(account, false)))
            qWarning("the profile record was not added");
    }
    // Waits for background work first, since it may still use the list and the shell. Only then is
    // the provider unset and the list dropped. The override of the free space goes too, or the
    // next test would be judged by this one's number.
    ~Fixture()
    {
        (void)test::waitForBackgroundIdle();
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
        ShellHooks::setCurrent(nullptr);
        Backuper::setFreeSpaceForTesting({});
    }

    // Usable only while the list lives, and only because the list's account logic is a
    // UserAccountSyncLogic; the cast's result is dereferenced directly.
    UserAccountSyncLogic& logic()
    {
        return *dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    }
    QString docs() const { return profile.documents().path(); }
    // A profile lives in a folder named by its key with a dot in front, directly in the documents
    // folder.
    QString folder() const { return docs() + "/." + profile.key(); }
    // Takes in all files directly in the documents folder, hidden ones and the profile list
    // included, so a half-written file under any name shows up as a difference. The sorted order
    // makes two lists comparable.
    QStringList backupNames() const { return QDir(docs()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

class BackuperTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the tests and cleanupTestCase once after them. A slot
    // ending in _data fills the table for the test of the same name, which then runs once for each
    // row.
    void initTestCase();
    void cleanupTestCase();

    void backupIsNamedAndHoldsTheWholeProfile_data();
    void backupIsNamedAndHoldsTheWholeProfile();
    void openDatabaseIsCopiedWholeWhileWritten();
    void freeSpaceMustBeTwiceTheFolder_data();
    void freeSpaceMustBeTwiceTheFolder();
    void failedBackupLeavesNoFileAndKeepsTheEarlierOne();
    void newVersionMakesOneAutomaticBackup();
    void restoreBringsBackADeletedProfile();
    void hostileEntriesAreWrittenNowhere();
    void olderVisibleFolderRestoresIntoTheHiddenOne();
    void unrepairableBackupChangesNothing();
    void restoringTheOpenProfileReopensItOnTheBackup();
    void cancelledBackupAndRestoreChangeNothingAndTheNextRunsComplete_data();
    void cancelledBackupAndRestoreChangeNothingAndTheNextRunsComplete();
};

void BackuperTest::initTestCase()
{
    UserAccountSyncLogic::registerLogic();
}

void BackuperTest::cleanupTestCase()
{
    // Takes back the registration made in initTestCase, which is held outside any fixture.
    LogicFactory::unregisterLogic(UserAccount::staticGetClassLogic());
}

void BackuperTest::backupIsNamedAndHoldsTheWholeProfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("digest");
    // Two spaces give two underscores, so runs are not shortened. The time in the name is local:
    // 23:59:58 UTC on 30 November reads 20211201005958 in Berlin.
    QTest::newRow("spaces become underscores") << "Family  cash"
                                               << "2468"
                                               << "Family__cash_20211201005958.back"
                                               << "e82c4b19b8151ddc25d4d93baf7b908f";
    // The question mark and the bar each become one hyphen, which turns "Q?4|x" into "Q-4-x". This
    // row also covers a profile without a PIN.
    QTest::newRow("path characters become hyphens") << "Q?4|x"
                                                    << ""
                                                    << "Q-4-x_20211201005958.back"
                                                    << "d41d8cd98f00b204e9800998ecf8427e";
}

void BackuperTest::backupIsNamedAndHoldsTheWholeProfile()
{
    QFETCH(QString, name);
    QFETCH(QString, pin);
    QFETCH(QString, fileName);
    QFETCH(QString, digest);
    // Zone and clock are fixed before the fixture and outlive it, so everything from setup to
    // teardown sees the same moment.
    const test::ScopedTimeZone zone("Europe/Berlin");
    const ScopedFixedClock clock(kMoment);
    Fixture f(name, pin);
    QVERIFY(f.profile.isValid());
    writeFile(f.folder() + "/ObjectsData/obj1/images/picture.png", "png bytes");
    // Folders without files in them; the loop at the end checks that they leave no entry.
    QVERIFY(QDir().mkpath(f.folder() + "/Empty/Deeper"));

    const BackupResult result = Backuper::createBackup(f.profile.key(), false);
    QVERIFY(result);
    QCOMPARE(result.path(), QDir(f.docs()).filePath(fileName));
    // Exactly two switches: the idle timer is disabled for the length of the backup and enabled
    // again after it.
    QCOMPARE(f.shell->idleTimerSwitches(), QList<bool>({true, false}));

    const auto all = entries(result.path());
    QVERIFY(!all.isEmpty());
    QCOMPARE(all.first().first, QStringLiteral("info.plist"));
    const QVariantMap head = propertylist::read(all.first().second).value_or(QVariant()).toMap();
    // A QVariantMap keeps its keys sorted, so this compares the exact set: a key added to or
    // dropped from the description fails here.
    QCOMPARE(head.keys(),
             QStringList({"accountEmail", "accountHashPassword", "accountName", "accountPrimaryKey",
                          "autoCreated", "creationDate", "hasManifest"}));
    QCOMPARE(head.value("accountHashPassword").toString(), digest);
    QCOMPARE(head.value("accountName").toString(), name);
    QCOMPARE(head.value("accountPrimaryKey").toString(), f.profile.key());
    QCOMPARE(head.value("autoCreated"), QVariant(false));
    // The dates are compared as moments in time, so the description must keep the UTC instant even
    // though the file name shows local time.
    QCOMPARE(head.value("creationDate").toDateTime(), kMoment);

    QStringList paths;
    for (const auto& [path, content] : all)
        paths << path;
    const QString prefix = "/." + f.profile.key() + "/";
    QVERIFY(paths.contains(prefix + "database.sql"));
    QVERIFY(paths.contains(prefix + "ObjectsData/obj1/images/picture.png"));
    QCOMPARE(paths.last(), QStringLiteral("manifest.plist"));
    // Leaves out the first entry, the description, and the last, the manifest: of 5 paths, mid(1,
    // 3) takes the second to the fourth. All the others must lie in the profile's own folder.
    for (const QString& path : paths.mid(1, paths.size() - 2))
        QVERIFY2(path.startsWith(prefix) && !path.contains("Empty"), qPrintable(path));
}

void BackuperTest::openDatabaseIsCopiedWholeWhileWritten()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    QVERIFY(f.profile.exec("CREATE TABLE pairs (a INTEGER, b INTEGER)"));
    DatabaseProvider& provider = f.profile.provider();
    std::atomic<bool> stop = false;
    std::atomic<int> committed = 0;
    // Each transaction adds two rows; a copy taken half-way through one would hold an odd count.
    std::thread writer([&] {
        // Goes through the same provider as the profile itself, so the writes compete with the
        // backup as those of a running program would. If either insert fails, both are rolled
        // back, which keeps the committed count even.
        while (!stop) {
            if (!provider.beginTransaction())
                continue;
            Statement first = provider.prepareStatement("INSERT INTO pairs VALUES (1, 1)");
            const bool one = provider.stepDone(first, BaseProvider::WriteKind::Insert);
            Statement second = provider.prepareStatement("INSERT INTO pairs VALUES (2, 2)");
            const bool two = provider.stepDone(second, BaseProvider::WriteKind::Insert);
            if (!one || !two)
                provider.rollbackTransaction();
            else if (provider.commitTransaction())
                ++committed;
        }
    });
    // Makes sure the writer is well under way, so the backup starts in the midst of commits and
    // the table already has rows.
    QTRY_VERIFY_WITH_TIMEOUT(committed > 20, 60000);
    const BackupResult result = Backuper::createBackup(f.profile.key(), true);
    // The writer is stopped and joined before the result is checked: a failed check returns from
    // the test, and destroying a thread that is still joinable ends the program.
    stop = true;
    writer.join();
    QVERIFY(result);

    QByteArray database;
    for (const auto& [path, content] : entries(result.path())) {
        if (path.endsWith("/database.sql"))
            database = content;
    }
    // SQLite needs a file to open, so the database's entry is written out beside the profile.
    const QString copy = f.docs() + "/copy.sql";
    writeFile(copy, database);
    QCOMPARE(queryText(copy, "pragma integrity_check"), QStringLiteral("ok"));
    const qint64 rows = queryText(copy, "SELECT count(*) FROM pairs").toLongLong();
    // Also catches a copy without the table: queryText would answer with an empty string, which
    // converts to 0, and 0 would pass the test for an even count.
    QVERIFY(rows > 0);
    QCOMPARE(rows % 2, 0);
}

void BackuperTest::freeSpaceMustBeTwiceTheFolder_data()
{
    QTest::addColumn<qint64>("freeSpace");
    QTest::addColumn<bool>("made");
    // The folder holds 10,000 bytes, so 2 x 10,000 = 20,000 is the least that is enough. 19,999
    // must be refused, and 20,000 itself accepted.
    QTest::newRow("one byte short") << qint64(19999) << false;
    QTest::newRow("exactly twice") << qint64(20000) << true;
}

void BackuperTest::freeSpaceMustBeTwiceTheFolder()
{
    QFETCH(qint64, freeSpace);
    QFETCH(bool, made);
    Fixture f;
    QVERIFY(f.profile.isValid());
    // A profile that is not open, whose folder holds 10,000 bytes.
    const QString key = kOtherKey;
    writeFile(f.docs() + "/." + key + "/notes.txt", QByteArray(10000, 'n'));
    const QStringList before = f.backupNames();
    // Answers with the row's number for whatever path is asked about, so the real disk plays no
    // part.
    Backuper::setFreeSpaceForTesting([freeSpace](const QString&) { return freeSpace; });
    const BackupResult result = Backuper::createBackup(key, false);
    QCOMPARE(bool(result), made);
    if (made) {
        QCOMPARE(f.backupNames().size(), before.size() + 1);
    } else {
        QCOMPARE(result.error()->name, Strings::text("BackupNoFreeSpaceExceptionName"));
        QCOMPARE(result.error()->reason, Strings::text("BackupNoFreeSpaceExceptionMessage"));
        QCOMPARE(f.backupNames(), before);
    }
    // Holds for both rows: a refused backup must not leave the idle timer disabled either.
    QCOMPARE(f.shell->isIdleTimerDisabled(), false);
}

void BackuperTest::failedBackupLeavesNoFileAndKeepsTheEarlierOne()
{
    // With the clock standing still both backups carry the same time stamp, so the second could
    // collide with the first one's file. That is why the earlier file is compared byte by byte
    // below.
    const ScopedFixedClock clock(kMoment);
    Fixture f;
    QVERIFY(f.profile.isValid());
    const QString folder = f.docs() + "/." + kOtherKey;
    writeFile(folder + "/database.sql", readAll(f.folder() + "/database.sql"));
    const BackupResult first = Backuper::createBackup(kOtherKey, false);
    QVERIFY(first);
    const QByteArray earlier = readAll(first.path());
    const QStringList before = f.backupNames();

    // Replaces the database with text SQLite can't read, so the second backup fails at the
    // database step after the first one went through.
    writeFile(folder + "/database.sql", "this is a text file, not a database\n");
    const BackupResult second = Backuper::createBackup(kOtherKey, false);
    QVERIFY(!second);
    QCOMPARE(second.error()->name, QStringLiteral("CreateBackupException. Can't backup database"));
    QCOMPARE(second.error()->reason, QString());
    QCOMPARE(f.backupNames(), before);
    QCOMPARE(readAll(first.path()), earlier);

    // A missing source fails and is not made.
    QString domain;
    // Calls the copying step directly. SQLite can create a missing database when it opens one, so
    // the test checks that neither the source nor the target has come into being.
    QVERIFY(!Backuper::copyDatabaseFrom(folder + "/missing.sql", f.docs() + "/out.sql", &domain));
    QCOMPARE(domain, QStringLiteral("CreateBackupException. Can't open database"));
    QVERIFY(!QFile::exists(folder + "/missing.sql"));
    QVERIFY(!QFile::exists(f.docs() + "/out.sql"));
}

void BackuperTest::newVersionMakesOneAutomaticBackup()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    f.list->setLastAccount(f.account);
    // Stores a version number other than the running one, so the reopen below takes the profile
    // for one last used by another version. It has to be written before the reopen, which is when
    // it is read.
    f.profile.provider().settingsHandler()->setLastVersionNumber(QStringLiteral("0.1"));
    QVERIFY(f.profile.reopen());
    const QList<std::shared_ptr<BackupFileInfo>> backups = Backuper::getBackupFileInfoList();
    // Just one, made with no call to createBackup here and marked as automatic.
    QCOMPARE(backups.size(), 1);
    QVERIFY(backups.first()->autoCreated);
    QCOMPARE(backups.first()->accountPrimaryKey, f.profile.key());
}

void BackuperTest::restoreBringsBackADeletedProfile()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    const QString key = kOtherKey;
    auto other = std::make_shared<UserAccount>();
    other->setPrimaryKey(key);
    other->setName(QStringLiteral("Travel"));
    other->setEmail(QStringLiteral("t@example.org"));
    other->setPassword(QStringLiteral("1357"));
    QVERIFY(f.logic().addAccount(other, false));
    writeFile(f.docs() + "/." + key + "/notes.txt", "kept");
    const BackupResult result = Backuper::createBackup(key, false);
    QVERIFY(result);

    QVERIFY(f.logic().deleteAccount(other, false));
    QVERIFY(!f.logic().getAccount(key));
    // Written after the backup, making the folder again should it be gone. It shows below whether
    // the restore replaces the folder or merely adds to it.
    writeFile(f.docs() + "/." + key + "/added-later.txt", "gone after the restore");

    const auto info = Backuper::checkFileForBackup(result.path());
    QVERIFY(info);
    QVERIFY(info->hasPassword());
    QCOMPARE(Backuper::restoreBackupMessageWithBackup(*info),
             Strings::text("ReplaceSelectProfileWithProfile").arg(QStringLiteral("Travel")));
    // Takes the PIN as typed; the restored record further down holds its MD5 digest.
    QVERIFY(Backuper::restoreBackupWithEditAccount(*info, QStringLiteral("1357")));

    const auto restored = f.logic().getAccount(key);
    QVERIFY(restored);
    QCOMPARE(restored->name(), QStringLiteral("Travel"));
    QCOMPARE(restored->email(), QStringLiteral("t@example.org"));
    QCOMPARE(restored->hashPassword(), HashFunctions::md5("1357"));
    // The restore also makes the profile the one last used.
    QCOMPARE(f.list->lastAccount()->primaryKey(), key);
    QCOMPARE(readAll(f.docs() + "/." + key + "/notes.txt"), QByteArray("kept"));
    QVERIFY(!QFile::exists(f.docs() + "/." + key + "/added-later.txt"));
    QVERIFY(!QFile::exists(f.docs() + "/info.plist"));
    // The restore prepares its files in this scratch folder, which must be gone when it ends.
    QVERIFY(!QFile::exists(f.docs() + "/.Temp/restore-" + key));
}

void BackuperTest::hostileEntriesAreWrittenNowhere()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    const QByteArray key = kOtherKey.toUtf8();
    const QByteArray database = readAll(f.folder() + "/database.sql");
    const QByteArray listBefore = readAll(f.docs() + "/.accounts.sql");
    BackupDescription description;
    description.creationDate = kMoment;
    description.accountPrimaryKey = kOtherKey;
    description.accountName = QStringLiteral("Hostile");
    // A valid description and database with unwelcome paths between them: one leaves the documents
    // folder, one names the profile list, one aims at another profile, one climbs out of its own
    // folder by two levels, one has a "." step and one a backslash. The last two would stay inside
    // the profile's folder and are still to be left out.
    const QByteArray bytes =
        entry("info.plist", backupfile::writeDescription(description).value_or("")) +
        entry("/../evil", "e") + entry("/.accounts.sql", "not a list") +
        entry("/." + f.profile.key().toUtf8() + "/x", "x") + entry("/." + key + "/../../y", "y") +
        entry("/." + key + "/./z", "z") + entry("/." + key + "/a\\b", "b") +
        entry("/." + key + "/database.sql", database);
    writeFile(f.docs() + "/hostile.back", bytes);
    const auto info = Backuper::checkFileForBackup(f.docs() + "/hostile.back");
    QVERIFY(info);
    // Such entries are skipped one by one, and the restore still succeeds with the good ones.
    QVERIFY(Backuper::restoreBackup(*info));

    QVERIFY(!QFile::exists(QFileInfo(f.docs()).path() + "/evil"));
    // From the profile's folder the first ".." leads to the documents folder and the second to its
    // parent, where y would land. The next check covers a path cut back by only one level.
    QVERIFY(!QFile::exists(QFileInfo(f.docs()).path() + "/y"));
    QVERIFY(!QFile::exists(f.docs() + "/y"));
    QVERIFY(!QFile::exists(f.folder() + "/x"));
    QCOMPARE(readAll(f.docs() + "/.accounts.sql"), listBefore);
    QStringList restored;
    QDirIterator it(f.docs() + "/." + kOtherKey, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        restored << QFileInfo(it.next()).fileName();
    // The iterator promises no order, so the names are sorted before the comparison.
    restored.sort();
    // Beside the database only the record of its check, which the restore writes itself.
    QCOMPARE(restored, QStringList({"database.sql", "database.sql-closed"}));
}

void BackuperTest::olderVisibleFolderRestoresIntoTheHiddenOne()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    const QByteArray key = kOtherKey.toUtf8();
    writeFile(f.docs() + "/mine.ofx", "the user's own");
    // An older description: it has the password as plain text and carries neither a creation date
    // nor a manifest flag. Reading it must do without them.
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>accountPrimaryKey</key><string>" +
        key +
        "</string><key>accountName</key><string>Old</string>"
        "<key>accountPassword</key><string>1357</string></dict></plist>\n";
    // Here the folder's name has no dot, and statements lie in OfxFiles within it. The restore
    // puts the database under the hidden folder and the statements directly into the documents
    // folder.
    const QByteArray bytes =
        entry("info.plist", head) +
        entry("/" + key + "/database.sql", readAll(f.folder() + "/database.sql")) +
        entry("/" + key + "/OfxFiles/statement.ofx", "OFX") +
        entry("/" + key + "/OfxFiles/mine.ofx", "would overwrite");
    writeFile(f.docs() + "/old.bak", bytes);
    const auto info = Backuper::checkFileForBackup(f.docs() + "/old.bak");
    QVERIFY(info);
    QVERIFY(info->hasPassword());
    // The typed password is compared as it is, so a leading space is not trimmed away.
    QVERIFY(!info->correctInputPassword(" 1357"));
    QVERIFY(Backuper::restoreBackup(*info));
    QCOMPARE(queryText(f.docs() + "/." + kOtherKey + "/database.sql", "pragma integrity_check"),
             QStringLiteral("ok"));
    QVERIFY(!QFile::exists(f.docs() + "/" + kOtherKey));
    QCOMPARE(readAll(f.docs() + "/statement.ofx"), QByteArray("OFX"));
    // A file of the same name already in the documents folder wins over the one in the backup.
    QCOMPARE(readAll(f.docs() + "/mine.ofx"), QByteArray("the user's own"));
}

void BackuperTest::unrepairableBackupChangesNothing()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    auto other = std::make_shared<UserAccount>();
    other->setPrimaryKey(kOtherKey);
    other->setName(QStringLiteral("Before"));
    QVERIFY(f.logic().addAccount(other, false));
    // Makes the open profile the last used one, so a restore that switched profiles before failing
    // would show.
    f.list->setLastAccount(f.account);
    const QString folder = f.docs() + "/." + kOtherKey;
    writeFile(folder + "/notes.txt", "as it was");
    const QByteArray databaseBefore = readAll(folder + "/database.sql");

    BackupDescription description;
    description.creationDate = kMoment;
    description.accountPrimaryKey = kOtherKey;
    description.accountName = QStringLiteral("After");
    // The description is sound and only the database is not, so the file passes the check and the
    // failure comes during the restore itself.
    writeFile(f.docs() + "/text.back",
              entry("info.plist", backupfile::writeDescription(description).value_or("")) +
                  entry("/." + kOtherKey.toUtf8() + "/database.sql", "plain text, no database"));
    const auto info = Backuper::checkFileForBackup(f.docs() + "/text.back");
    QVERIFY(info);
    QVERIFY(!Backuper::restoreBackupWithEditAccount(*info, QString()));

    // Exactly one alert, so the failure is neither silent nor reported twice.
    QCOMPARE(f.shell->errorAlerts(), QStringList({Strings::text("CantRepearedDatabaseMessage")}));
    QCOMPARE(readAll(folder + "/notes.txt"), QByteArray("as it was"));
    QCOMPARE(readAll(folder + "/database.sql"), databaseBefore);
    // The backup calls the profile "After"; the old name shows that the record is not touched
    // ahead of a successful restore.
    QCOMPARE(f.logic().getAccount(kOtherKey)->name(), QStringLiteral("Before"));
    QCOMPARE(f.list->lastAccount()->primaryKey(), f.profile.key());
    QVERIFY(!QFile::exists(f.docs() + "/.Temp/restore-" + kOtherKey));
}

void BackuperTest::restoringTheOpenProfileReopensItOnTheBackup()
{
    Fixture f;
    QVERIFY(f.profile.isValid());
    QVERIFY(f.profile.exec("CREATE TABLE marks (v TEXT)"));
    QVERIFY(f.profile.exec("INSERT INTO marks VALUES ('in the backup')"));
    const BackupResult result = Backuper::createBackup(f.profile.key(), false);
    QVERIFY(result);
    // Has to vanish with the restore, which tells the backup's database from the current one.
    QVERIFY(f.profile.exec("INSERT INTO marks VALUES ('after the backup')"));

    const auto info = Backuper::checkFileForBackup(result.path());
    QVERIFY(info);
    QVERIFY(Backuper::restoreBackupWithEditAccount(*info, QStringLiteral("2468")));
    QVERIFY(f.profile.provider().isOpen());
    // The reopen merges the bank presets on the loading queue in a transaction: a reader on
    // another connection may meet its commit's lock, and the raw statement below, which takes
    // no lock of the provider's, would land inside it.
    QVERIFY(test::waitForIdle(f.profile.provider().q_loadData()));
    // group_concat joins all rows, so a leftover second row would show in the text as well. The
    // query reads the file on a connection of its own, not what the provider may hold in memory.
    QCOMPARE(queryText(f.folder() + "/database.sql", "SELECT group_concat(v) FROM marks"),
             QStringLiteral("in the backup"));
    // Written through the provider and counted through the file: 2 rows mean that the provider is
    // working on the restored database and not on the one it replaced.
    QVERIFY(f.profile.exec("INSERT INTO marks VALUES ('written after the restore')"));
    QCOMPARE(queryText(f.folder() + "/database.sql", "SELECT count(*) FROM marks"),
             QStringLiteral("2"));
}

void BackuperTest::cancelledBackupAndRestoreChangeNothingAndTheNextRunsComplete_data()
{
    QTest::addColumn<qint64>("cancelAt");

    QTest::newRow("Cancel at the first bytes") << qint64(1);
    // The database of about 8 MB is copied a megabyte at a time before it is written.
    QTest::newRow("Cancel while the database is copied") << qint64(2 * 1024 * 1024);
}

void BackuperTest::cancelledBackupAndRestoreChangeNothingAndTheNextRunsComplete()
{
    QFETCH(qint64, cancelAt);

    Fixture f;
    QVERIFY(f.profile.isValid());
    // Enough bytes for many reads and writes, so Cancel comes half-way.
    QVERIFY(f.profile.exec("CREATE TABLE marks (v TEXT, padding BLOB)"));
    // One row of 8,000,000 random bytes, so the second table row's 2 x 1,048,576 = 2,097,152 bytes
    // are reached about a quarter of the way through the database.
    QVERIFY(f.profile.exec("INSERT INTO marks VALUES ('in the backup', randomblob(8000000))"));
    const QStringList before = f.backupNames();
    const QStringList alerts = f.shell->alerts();

    const auto backUp = [&f](std::shared_ptr<JobProgress> progress,
                             std::function<void(bool)> done) {
        Backuper::createBackupWithMessagesBeside(f.account, std::move(progress), std::move(done));
    };
    // The job has to end and answer false; a job that never ended would give an empty optional and
    // fail here too.
    QCOMPARE(runBeside(backUp, cancelAt), std::optional<bool>(false));
    QCOMPARE(f.backupNames(), before);
    // Nor is the database's scratch copy.
    QVERIFY(!QFileInfo::exists(f.docs() + "/.Temp/database.sql"));
    QCOMPARE(f.shell->errorAlerts(), QStringList());
    // Cancelling is the user's own wish, so it brings up neither an error nor a message of
    // success.
    QCOMPARE(f.shell->alerts(), alerts);

    // The same job with nobody pressing Cancel: what the cancelled run left behind must not hinder
    // it.
    QCOMPARE(runBeside(backUp, 0), std::optional<bool>(true));
    QCOMPARE(f.shell->alerts(), alerts + QStringList{Strings::text("BackupCreationSuccess")});
    const auto info = Backuper::lastBackup();
    QVERIFY(info);
    // Makes the live database differ from the backup, so the text in `v` tells which of the two is
    // in place after each restore.
    QVERIFY(f.profile.exec("UPDATE marks SET v = 'after the backup'"));

    const auto restore = [&info](std::shared_ptr<JobProgress> progress,
                                 std::function<void(bool)> done) {
        Backuper::restoreBackupAskingBeside(info, QStringLiteral("2468"), std::move(progress),
                                            std::move(done));
    };
    QCOMPARE(runBeside(restore, cancelAt), std::optional<bool>(false));
    QCOMPARE(queryText(f.folder() + "/database.sql", "SELECT v FROM marks"),
             QStringLiteral("after the backup"));
    QVERIFY(!QFileInfo::exists(f.docs() + "/.Temp/restore-" + f.profile.key()));
    QVERIFY(f.shell->errorAlerts().isEmpty());

    QCOMPARE(runBeside(restore, 0), std::optional<bool>(true));
    // The reopened profile still loads data in the background, and its commit could lock the
    // database against the reader below.
    QVERIFY(test::waitForIdle(f.profile.provider().q_loadData()));
    QCOMPARE(queryText(f.folder() + "/database.sql", "SELECT v FROM marks"),
             QStringLiteral("in the backup"));
    QVERIFY(f.shell->errorAlerts().isEmpty());
}

QTEST_MAIN(BackuperTest)
#include "tst_backuper.moc"
