/*
 * Runs a restore or a backup in a helper process that is killed at a named step, then opens the
 * profile in this process and compares what it reads with snapshots taken beforehand. Every test
 * gets its own documents folder and profile key from init. makeProfileAndBackup records two
 * different books, runHelper does the interrupted work on the same folder, and startAndOpen plays
 * the next start. The book it returns shows which side survived, and the scratch folder shows
 * whether the start tidied up.
 */
#include "RestoreTestSupport.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace dorvask;
using namespace dorvask::restoretest;

namespace {

// Runs the helper process, killed at the named place (not at all when empty); true when it
// ended as asked.
bool runHelper(const QStringList& arguments, const QString& killAt)
{
    // A separate process takes the kill, so the test itself lives on to inspect what was left on
    // disk.
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DORVASK_KILL_AT"), killAt);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dorvask.info=true"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(RESTORE_KILL_HELPER), arguments);
    // False covers a helper that never started as well as one still running after two minutes.
    if (!helper.waitForFinished(120000))
        return false;
    // A named kill must end in a crash. If the helper never reaches "restore-staged" and exits
    // normally with 0, the result is false, so a misspelt or removed step cannot pass unnoticed.
    const bool asAsked = killAt.isEmpty()
                             ? helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0
                             : helper.exitStatus() == QProcess::CrashExit;
    if (!asAsked)
        qWarning("%s", helper.readAllStandardError().constData());
    return asAsked;
}

} // namespace

class RestoreCrashSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row too, so the nine rows of the restore test
    // share no profile.
    void init();
    void cleanup();

    void restoreKilledAtEachStepOpensTheOldOrTheRestoredBook_data();
    void restoreKilledAtEachStepOpensTheOldOrTheRestoredBook();
    void folderSetAsideByAnOlderVersionGoesBackAtStart();
    void killedBackupLeavesNoScratchCopy();

private:
    // The paths are worked out on each call because init replaces both the folder and the key.
    [[nodiscard]] QString folder() const { return profileFolder(m_documents->path(), m_key); }
    [[nodiscard]] QString database() const { return databasePath(m_documents->path(), m_key); }
    [[nodiscard]] QString scratch() const { return m_documents->filePath(QStringLiteral(".Temp")); }
    // The profile with a backup of it, then changed after the backup.
    [[nodiscard]] bool makeProfileAndBackup();
    // What the next start does before the user sees the profile: the profile list opens, then
    // the shell opens the profile and hands it to the screens.
    [[nodiscard]] Book startAndOpen();

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
    QString m_key;
    QString m_backup;
    // m_backupBook is the content at the time of the backup, m_oldBook the content just before the
    // restore starts.
    Book m_backupBook;
    Book m_oldBook;
};

void RestoreCrashSafetyTest::initTestCase()
{
    registerLogics();
}

void RestoreCrashSafetyTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void RestoreCrashSafetyTest::cleanup()
{
    // Background work has to end while the hooks and the documents folder still exist.
    QVERIFY(test::waitForBackgroundIdle());
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

// Returns a bool instead of using QVERIFY, which would leave only this method and let the calling
// test run on. The picture gives the backup a second entry, which the "restore-entry-staged#1" and
// "#2" rows need.
bool RestoreCrashSafetyTest::makeProfileAndBackup()
{
    if (!openAndClose(m_key) || !addPicture(folder()) || !addTransactions(database(), 300, 1))
        return false;
    const BackupResult backup = Backuper::createBackup(m_key, false);
    if (!backup)
        return false;
    m_backup = backup.path();
    // Has to be read between the backup and the 40 further transactions, or it would not match
    // what the backup holds.
    m_backupBook = readBook(database());
    if (!addTransactions(database(), 40, 100000))
        return false;
    m_oldBook = readBook(database());
    // If both books were equal, the later comparison could not tell an old profile from a restored
    // one.
    return m_backupBook.isComplete() && m_oldBook.isComplete() && !(m_oldBook == m_backupBook);
}

Book RestoreCrashSafetyTest::startAndOpen()
{
    (void)std::make_shared<AccountDataProvider>();
    // Comes after the profile list was built and dropped, the order of a real start. A failed open
    // gives a default Book, which callers check against a complete one.
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    if (!provider)
        return {};
    OpenProfile::setDataProvider(provider);
    (void)test::waitForBackgroundIdle();
    Book book = readBook(database());
    // Both handles are let go before the last wait, so the caller looks at the folders after the
    // work of closing has ended.
    OpenProfile::setDataProvider(nullptr);
    provider.reset();
    (void)test::waitForBackgroundIdle();
    return book;
}

void RestoreCrashSafetyTest::restoreKilledAtEachStepOpensTheOldOrTheRestoredBook_data()
{
    QTest::addColumn<QString>("killAt");
    QTest::addColumn<bool>("restored");

    // The flag turns at the moment the old folder is moved away. Killed at
    // "restore-intent-written", the next start must show m_oldBook; killed one step later, at
    // "restore-folder-aside", it must finish the swap and show m_backupBook.
    QTest::newRow("picture unpacked") << "restore-entry-staged#1" << false;
    QTest::newRow("database unpacked") << "restore-entry-staged#2" << false;
    QTest::newRow("everything unpacked and checked") << "restore-staged" << false;
    QTest::newRow("swap record written") << "restore-intent-written" << false;
    QTest::newRow("old folder set aside") << "restore-folder-aside" << true;
    QTest::newRow("restored folder in place") << "restore-folder-placed" << true;
    QTest::newRow("documents files placed") << "restore-documents-placed" << true;
    QTest::newRow("swap record removed") << "restore-intent-removed" << true;
    QTest::newRow("not killed") << "" << true;
}

void RestoreCrashSafetyTest::restoreKilledAtEachStepOpensTheOldOrTheRestoredBook()
{
    QFETCH(QString, killAt);
    QFETCH(bool, restored);
    QVERIFY(makeProfileAndBackup());

    QVERIFY(runHelper({QStringLiteral("restore"), m_documents->path(), m_backup}, killAt));

    const Book opened = startAndOpen();
    QVERIFY(opened.isComplete());
    QCOMPARE(opened, restored ? m_backupBook : m_oldBook);
    // Nothing of the restore is left once the profile opened: no staged copy, no record, and
    // no old folder.
    const QStringList left =
        QDir(scratch()).entryList({QStringLiteral("restore-*")}, QDir::AllEntries | QDir::Hidden);
    QCOMPARE(left, QStringList());
}

void RestoreCrashSafetyTest::folderSetAsideByAnOlderVersionGoesBackAtStart()
{
    QVERIFY(makeProfileAndBackup());
    // What an earlier version left when it was killed between its two renames: the profile
    // folder aside, the unpacked copy still staged, and no record of either.
    QVERIFY(QDir().mkpath(scratch() + "/restore-" + m_key + "/folder"));
    // The rename relies on the mkpath above, which also creates the scratch folder. The staged
    // folder stays empty, so putting that one in place could not give the old book.
    QVERIFY(QDir().rename(profileFolder(m_documents->path(), m_key),
                          scratch() + "/restore-" + m_key + "-previous"));

    QCOMPARE(startAndOpen(), m_oldBook);
    QCOMPARE(
        QDir(scratch()).entryList({QStringLiteral("restore-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void RestoreCrashSafetyTest::killedBackupLeavesNoScratchCopy()
{
    QVERIFY(openAndClose(m_key));
    // Taken after the profile was made, so its files are counted. Only files are listed, so a new
    // scratch folder makes no difference.
    const QStringList before = QDir(m_documents->path()).entryList(QDir::Files | QDir::Hidden);

    QVERIFY(runHelper({QStringLiteral("backup"), m_documents->path(), m_key},
                      QStringLiteral("backup-database-copied")));
    // Proves that the kill came after the copy was made; without it the last check could pass with
    // nothing to remove.
    QVERIFY(QFile::exists(scratch() + "/database.sql"));
    QCOMPARE(QDir(m_documents->path()).entryList(QDir::Files | QDir::Hidden), before);

    (void)std::make_shared<AccountDataProvider>();
    // No profile was opened here, so building the profile list must be enough to remove the copy.
    QVERIFY(!QFile::exists(scratch() + "/database.sql"));
}

QTEST_GUILESS_MAIN(RestoreCrashSafetyTest)

#include "tst_restorecrashsafety.moc"
