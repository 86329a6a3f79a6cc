/*
 * Opens real profile databases in a temporary documents folder and checks what an open creates,
 * asks for, backs up and leaves for later. Everything around the provider is replaced in init():
 * the profile list, the cloud work, the backup call and the logic classes, which write what is
 * asked of them into event logs. Tests set their flags and planted files before the open, because
 * the open acts on them, and then read the logs, the files and the database. Background work has
 * to finish before the replaced parts are taken away, so cleanup() waits for it first.
 */
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/DatabaseUpdater.h"
#include "schema/SystemInfo.h"
#include "storage/AccountSystemInfo.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileDefaultsLogic.h"
#include "storage/SettingsHandler.h"
#include "support/EventLog.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <utility>

using namespace dorvask;

namespace {

// Name of a picture added by the user; imageByName() plants a file under it.
const QString kCustomIconKey = QStringLiteral("0D4C3E92-6A1B-4F57-9C3A-2B8E5F1D7A60");

using test::EventLog;

// Stands for the logic of one class and records what the open asks of it.
class RecordingLogic : public LogicObject,
                       public CurrencyDefaultsLogic,
                       public ClassTypeDefaultsLogic
{
public:
    // The log is held by reference and must outlive every logic object made with it.
    RecordingLogic(QString label, EventLog& log, std::shared_ptr<Currency> currency,
                   std::shared_ptr<ClassType> classType)
        : m_label(std::move(label))
        , m_log(log)
        , m_currency(std::move(currency))
        , m_classType(std::move(classType))
    {}
    void setProvider(BaseProvider* /*provider*/) override {}
    void removeAllTarget() override {}
    void clearArrays() override {}
    bool fillNewDatabase() override
    {
        m_log.add(m_label + QStringLiteral(" fill"));
        return true;
    }
    // The label in the log shows which logic was asked, since all those made by registerLogic()
    // hold the same currency and class type.
    std::shared_ptr<Currency> getDefaultCurrency() override
    {
        m_log.add(m_label + QStringLiteral(" default currency"));
        return m_currency;
    }
    std::shared_ptr<ClassType> getDefaultClassType() override
    {
        m_log.add(m_label + QStringLiteral(" default class"));
        return m_classType;
    }

private:
    QString m_label;
    EventLog& m_log;
    std::shared_ptr<Currency> m_currency;
    std::shared_ptr<ClassType> m_classType;
};

// The profile list's cloud work: answers the two questions as told and records the calls.
class RecordingCloud : public CloudUserAccountSync
{
public:
    // Stopping, sending and deleting accounts leave no trace in the log, so the expected lists
    // need not mention them.
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    bool needReplaceDownloadDatabase(const std::shared_ptr<UserAccount>& /*account*/) override
    {
        return replace;
    }
    bool needRestoreBackupDownloadDatabase(const std::shared_ptr<UserAccount>& /*account*/) override
    {
        return restore;
    }
    void replaceDatabaseAccount(const std::shared_ptr<UserAccount>& account) override
    {
        log.add(QStringLiteral("replace ") + account->primaryKey());
    }
    void restoreBackupOniCloud(const std::shared_ptr<UserAccount>& account) override
    {
        log.add(QStringLiteral("restore ") + account->primaryKey());
    }
    void sendFile(const QString& path, const std::shared_ptr<UserAccount>& account) override
    {
        // A missing account is written as an empty key, so a send without one still shows up in
        // the log.
        log.add(
            QStringLiteral("send %1 %2").arg(path, account ? account->primaryKey() : QString()));
    }

    // Both flags are read when the question is asked, so a test sets them before it opens the
    // profile.
    bool replace = false;
    bool restore = false;
    EventLog log;
};

// Gives the first column of the first row. A failed open, a bad statement, no row and NULL all
// give an empty string. The connection is read-only, so looking at a missing file does not create
// it.
QString firstText(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // By now the text has been copied into a QString, which matters because SQLite frees its
        // buffer here. A statement that was never prepared is null, and finalizing null does
        // nothing.
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a handle even when opening fails, so it is closed on every path.
    sqlite3_close(db);
    return answer;
}

// Runs on a connection of its own, beside the provider's if that is open. Without the create flag
// a missing file makes this fail instead of leaving an empty database.
bool execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Makes the folder if needed. Tests recognise a picture by its size, so the colour does not
// matter.
bool writePicture(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}

} // namespace

class DatabaseProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newProfileIsMadeFilledAndBackedUpFromItsSecondOpen();
    void newProfileDatabaseIsMadeWithoutOpeningTheProfile();
    void failedTemplateCopyLeavesNoDatabase();
    void keysNotOfProfileFormOpenNothing_data();
    void keysNotOfProfileFormOpenNothing();
    void newVersionDeletesOnlyItsPredecessorsFile_data();
    void newVersionDeletesOnlyItsPredecessorsFile();
    void autoUpdateCurrencyFollowsTheUserDefaults();
    void syncLogicIsMadeAMomentAfterTheOpen();
    void cloudDownloadsAreQueuedAfterTheOpen_data();
    void cloudDownloadsAreQueuedAfterTheOpen();
    void serviceRecordAndArchivePath_data();
    void serviceRecordAndArchivePath();

    void imageByName_data();
    void imageByName();
    void guideImageNamesAreSortedPlainly();
    void addedGuideImageIsWrittenAndSentWhenCloudIsOn_data();
    void addedGuideImageIsWrittenAndSentWhenCloudIsOn();

private:
    // The profile lives in a folder named after its key with a leading dot, so searches below must
    // ask for hidden entries.
    [[nodiscard]] QString profileFolder() const;
    void registerLogic(const QString& logicName, const QString& label);

    std::unique_ptr<test::TestDocuments> m_documents;
    // Also installed as the current shell hooks for the length of a test.
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<test::FakeProfileList> m_profiles;
    std::shared_ptr<UserAccount> m_account;
    QString m_key;
    // Every logic object writes here through a reference, so the log belongs to the test object
    // and is cleared instead of replaced.
    EventLog m_events;
    // Names given to the factory, kept so that cleanup() can take each one back.
    QStringList m_registered;
    std::shared_ptr<Currency> m_currency;
    std::shared_ptr<ClassType> m_classType;
    // Key and automatic flag of each backup asked for. Shared with the backup function, which
    // keeps its own reference.
    std::shared_ptr<QList<QPair<QString, bool>>> m_backups;
    // Atomic, so that a test can poll it while work put off by the open may still add to it.
    std::atomic<int> m_syncLogicsMade{0};
    // The profile list holds this by plain pointer, so the list has to be released first.
    std::unique_ptr<RecordingCloud> m_cloud;
};

// One test object serves all tests, so everything a former test may have changed is made anew or
// cleared here.
void DatabaseProviderTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // This is the version name a new profile stores, and the one later opens compare with.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);

    m_account = std::make_shared<UserAccount>();
    // The account makes its own key, so each test works on a profile that did not exist before.
    m_key = m_account->primaryKey();
    m_cloud = std::make_unique<RecordingCloud>();
    m_profiles = std::make_shared<test::FakeProfileList>();
    m_profiles->setLastAccount(m_account);
    m_profiles->setSyncAccountLogic(m_cloud.get());
    OpenProfile::setAccountProvider(m_profiles);

    m_backups = std::make_shared<QList<QPair<QString, bool>>>();
    // Takes the place of the real backup: it notes the request and reports success.
    Backuper::setCreateBackupForTesting([backups = m_backups](const QString& key, bool automatic) {
        backups->append({key, automatic});
        return true;
    });

    m_events.clear();
    m_currency = std::make_shared<Currency>();
    m_classType = std::make_shared<ClassType>();
    m_syncLogicsMade = 0;
    registerLogic(TransactionType::staticGetClassLogic(), QStringLiteral("TransactionType"));
    registerLogic(ClassType::staticGetClassLogic(), QStringLiteral("ClassType"));
    registerLogic(Categories::staticGetClassLogic(), QStringLiteral("Categories"));
    registerLogic(Currency::staticGetClassLogic(), QStringLiteral("Currency"));
    registerLogic(Balance::staticGetClassLogic(), QStringLiteral("Balance"));
    // Registered by hand and not through registerLogic(), because each creation has to be counted.
    LogicFactory::registerLogic(QStringLiteral("SyncLogic"), [this](BaseProvider& /*provider*/) {
        ++m_syncLogicsMade;
        return std::make_unique<RecordingLogic>(QStringLiteral("Sync"), m_events, nullptr, nullptr);
    });
    m_registered.append(QStringLiteral("SyncLogic"));
}

// Undoes init() in an order that keeps everything in use alive: first the waiting work, then the
// global registrations, then the objects behind them.
void DatabaseProviderTest::cleanup()
{
    // Queued work may still reach for the cloud object, the profile list or the folder, all of
    // which go away below.
    QVERIFY(test::waitForBackgroundIdle());
    // The registered factories capture this object, so none may stay behind for later callers.
    for (const QString& name : std::as_const(m_registered))
        LogicFactory::unregisterLogic(name);
    m_registered.clear();
    Backuper::setCreateBackupForTesting({});
    OpenProfile::setAccountProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_profiles.reset();
    // Released after the profile list, which pointed to it.
    m_cloud.reset();
    m_documents.reset();
}

QString DatabaseProviderTest::profileFolder() const
{
    return QDir(m_documents->path()).filePath(QLatin1Char('.') + m_key);
}

void DatabaseProviderTest::registerLogic(const QString& logicName, const QString& label)
{
    // The factory reads the currency and class type when a logic is made, not when it is
    // registered, so it hands out those of the running test.
    LogicFactory::registerLogic(logicName, [this, label](BaseProvider& /*provider*/) {
        return std::make_unique<RecordingLogic>(label, m_events, m_currency, m_classType);
    });
    m_registered.append(logicName);
}

// Opens the same profile three times. The first open makes and fills it, the second finds no last
// version in the settings and makes a backup, and the third finds the current version there and
// makes none.
void DatabaseProviderTest::newProfileIsMadeFilledAndBackedUpFromItsSecondOpen()
{
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);

    const QString database = QDir(profileFolder()).filePath(QStringLiteral("database.sql"));
    QCOMPARE(provider->databasePath(), database);
    QVERIFY(QFileInfo::exists(database));
    // Nothing of the settings is written before the first change.
    QVERIFY(
        !QFileInfo::exists(QDir(profileFolder()).filePath(QStringLiteral("SettingsData.plist"))));
    // Read through a separate connection, so this counts the tables that are really in the file.
    QCOMPARE(firstText(database, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
             QStringLiteral("21"));
    // Joins three columns into one text so that a single comparison covers the record: version
    // number, version name and flag.
    QCOMPARE(firstText(database, "SELECT versionNumber || ' ' || versionName || ' ' || "
                                 "versionNumberNotRelativeiCloud FROM service"),
             QStringLiteral("54 2.0 1"));

    // The accounts are made in the default currency, so it is known before they are filled.
    QCOMPARE(
        m_events.events(),
        (QStringList{"TransactionType fill", "ClassType fill", "Categories fill", "Currency fill",
                     "Currency default currency", "Balance fill", "ClassType default class"}));
    QCOMPARE(provider->defaultCurrency(), m_currency);
    QCOMPARE(provider->defaultClassType(), m_classType);
    QVERIFY(provider->reportProvider());
    QVERIFY(provider->formatters());
    QCOMPARE(provider->systemInfo()->versionNumber(), 54);

    // A profile made just now is not backed up, and its settings do not yet name a version.
    QVERIFY(m_backups->isEmpty());
    QVERIFY(provider->settingsHandler()->lastVersionNumber().isEmpty());
    // Closes the profile, so that the next call is a true second open.
    provider.reset();

    // Forgets the first open, so that the check for fills below speaks of the second alone.
    m_events.clear();
    provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(*m_backups, (QList<QPair<QString, bool>>{{m_key, true}}));
    QCOMPARE(provider->settingsHandler()->lastVersionNumber(), QStringLiteral("2.0"));
    // An existing database must not be filled again, or its contents would be doubled.
    QVERIFY(m_events.events().filter(QStringLiteral("fill")).isEmpty());
    QCOMPARE(provider->defaultCurrency(), m_currency);
    provider.reset();

    provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    // Still the one backup from the second open.
    QCOMPARE(m_backups->size(), 1);
}

// Making the database fills it as an open would, but stops before the default class, the report
// provider and the formatters, which belong to an opened profile.
void DatabaseProviderTest::newProfileDatabaseIsMadeWithoutOpeningTheProfile()
{
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::createForDatabase(m_key);
    QVERIFY(provider);
    QVERIFY(QFileInfo::exists(QDir(profileFolder()).filePath(QStringLiteral("database.sql"))));
    QVERIFY(m_events.events().contains(QStringLiteral("Balance fill")));
    QVERIFY(!m_events.events().contains(QStringLiteral("ClassType default class")));
    QVERIFY(!provider->reportProvider());
    QVERIFY(!provider->formatters());
}

void DatabaseProviderTest::failedTemplateCopyLeavesNoDatabase()
{
    // A file where the profile's folder belongs: nothing can be copied into it.
    QFile blocker(profileFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The empty file stays in place and holds the name the folder needs.
    blocker.close();

    // Capturing starts before the open, because the message is logged during it.
    ScopedLogCapture log;
    QVERIFY(!DatabaseProvider::open(m_key));
    QVERIFY(log.contains(QStringLiteral("Failed to create writable database file")));
    // Searches every level and hidden entries too, so that a partial copy under the dotted folder
    // name would be found.
    QDirIterator files(m_documents->path(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().contains(QStringLiteral("database.sql")),
                 qPrintable(files.filePath()));
    // The open gives up before any logic is asked to fill something.
    QVERIFY(m_events.events().isEmpty());
}

// The second key would lead out of the documents folder if used as a path; the third has the right
// characters but is too short.
void DatabaseProviderTest::keysNotOfProfileFormOpenNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("path") << QStringLiteral("../x");
    QTest::newRow("short") << QStringLiteral("0D4C3E92");
}

void DatabaseProviderTest::keysNotOfProfileFormOpenNothing()
{
    QFETCH(QString, key);
    QVERIFY(!DatabaseProvider::open(key));
    QVERIFY(!DatabaseProvider::createForDatabase(key));
    // Hidden entries are listed as well, since a profile folder made by mistake would start with a
    // dot.
    QVERIFY(QDir(m_documents->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(m_documents->path()).filePath(QStringLiteral("../x"))));
}

// On a version change the open deletes the text file named after the stored version. That name
// comes from the database, so one containing a slash must not be followed.
void DatabaseProviderTest::newVersionDeletesOnlyItsPredecessorsFile_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("fileInProfileFolder");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("previous version") << "1.9"
                                      << "1.9.txt" << true;
    QTest::newRow("name leaving the folder") << "../x"
                                             << "../x.txt" << false;
    QTest::newRow("name with a slash") << "a/b"
                                       << "a/b.txt" << false;
}

void DatabaseProviderTest::newVersionDeletesOnlyItsPredecessorsFile()
{
    QFETCH(QString, storedName);
    QFETCH(QString, fileInProfileFolder);
    QFETCH(bool, deleted);

    // Makes the profile and closes it at once, as nothing keeps the result.
    QVERIFY(DatabaseProvider::open(m_key));
    const QString database = QDir(profileFolder()).filePath(QStringLiteral("database.sql"));
    // Puts the test's name where the next open looks for the former version.
    const QByteArray update =
        QStringLiteral("UPDATE service SET versionName = '%1'").arg(storedName).toUtf8();
    QVERIFY(execute(database, update.constData()));
    // Resolves the dots, so the file lies exactly where the stored name would lead: "../x.txt"
    // ends up beside the profile folder.
    const QString planted = QDir::cleanPath(QDir(profileFolder()).filePath(fileInProfileFolder));
    // The row with a slash needs a folder "a" that does not exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
    QFile file(planted);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // A program version other than the stored one is what makes the next open a version change.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QCOMPARE(provider->getVersionName(), QStringLiteral("3.0"));
    QCOMPARE(QFileInfo::exists(planted), !deleted);
    // One entry, from the second open; the first made a new profile and so no backup.
    QCOMPARE(*m_backups, (QList<QPair<QString, bool>>{{m_key, true}}));
    QCOMPARE(provider->settingsHandler()->lastVersionNumber(), QStringLiteral("3.0"));
    // The open has already recorded the new version, so asking again finds no change.
    QVERIFY(!provider->checkVersion());
}

// Each expected text sums up the outcome of one operation, so that two unlike operations fit into
// one table.
void DatabaseProviderTest::serviceRecordAndArchivePath_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("refuseServiceWrites");
    QTest::addColumn<QString>("expected");

    QTest::newRow("localArchivePath: in the profile folder, not made")
        << "localArchivePath" << false << ".localArchivePath, absent";
    QTest::newRow("updateSystemInfo: the record as changed in place reaches the row")
        << "updateSystemInfo" << false << "true; row +7; record +7";
    QTest::newRow("updateSystemInfo refused: the record goes back to the row")
        << "updateSystemInfo" << true << "false; row +0; record +0";
}

void DatabaseProviderTest::serviceRecordAndArchivePath()
{
    QFETCH(QString, operation);
    QFETCH(bool, refuseServiceWrites);
    QFETCH(QString, expected);

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    const QString database = provider->databasePath();
    if (refuseServiceWrites) {
        // Makes SQLite abort every update of the service table. It is added after the open, whose
        // own writes are therefore not affected.
        QVERIFY(execute(database, "CREATE TRIGGER refuseService BEFORE UPDATE ON service BEGIN "
                                  "SELECT RAISE(ABORT, 'refused'); END"));
    }

    QString answer;
    if (operation == QLatin1String("localArchivePath")) {
        const QString path = provider->localArchivePath();
        // The path is given relative to the profile folder, so the answer does not depend on the
        // temporary location.
        answer = QDir(profileFolder()).relativeFilePath(path) +
                 (QFileInfo::exists(path) ? QStringLiteral(", made") : QStringLiteral(", absent"));
    } else {
        const int before = provider->systemInfo()->syncCount();
        // Changes the record in memory only; the row is untouched until updateSystemInfo().
        provider->systemInfo()->setSyncCount(before + 7);
        const bool written = provider->updateSystemInfo();
        // Reads the row from the file, past the provider, to see what was really stored.
        const int row = firstText(database, "SELECT syncCount FROM service").toInt();
        // Differences from the starting count. An accepted write gives +7 for both; a refused one
        // gives +0 for both, because the record is put back to what the row holds.
        answer = QStringLiteral("%1; row +%2; record +%3")
                     .arg(written ? QStringLiteral("true") : QStringLiteral("false"))
                     .arg(row - before)
                     .arg(provider->systemInfo()->syncCount() - before);
    }
    QCOMPARE(answer, expected);
}

// The two settings start out different, so the open has to change the profile list's record to
// pass, and has to write that record exactly once.
void DatabaseProviderTest::autoUpdateCurrencyFollowsTheUserDefaults()
{
    UserDefaults::standard().setBool(false, QStringLiteral("autoUpdateCurrency"));
    m_profiles->systemInfo()->setAutoUpdateCurrency(true);

    QVERIFY(DatabaseProvider::open(m_key));
    QVERIFY(!m_profiles->systemInfo()->autoUpdateCurrency());
    QCOMPARE(m_profiles->writtenRows().size(), 1);
}

void DatabaseProviderTest::syncLogicIsMadeAMomentAfterTheOpen()
{
    // A profile closed within that moment never starts it.
    QVERIFY(DatabaseProvider::open(m_key));
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    // Right after the open nothing has been made yet; the creation is put off.
    QCOMPARE(m_syncLogicsMade.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_syncLogicsMade.load(), 1, 60000);
    // Leaves time for a late start by the profile closed above, which would raise the count to 2.
    QTest::qWait(300);
    QCOMPARE(m_syncLogicsMade.load(), 1);
}

void DatabaseProviderTest::cloudDownloadsAreQueuedAfterTheOpen_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing waits") << false << false << QStringList();
    QTest::newRow("database waits") << true << false << QStringList{"replace"};
    QTest::newRow("backup waits") << false << true << QStringList{"restore"};
    // With both waiting, the replacement comes before the restore.
    QTest::newRow("both wait") << true << true << QStringList{"replace", "restore"};
}

void DatabaseProviderTest::cloudDownloadsAreQueuedAfterTheOpen()
{
    QFETCH(bool, replace);
    QFETCH(bool, restore);
    QFETCH(QStringList, expected);
    // Set before the open, which leads to the questions being asked.
    m_cloud->replace = replace;
    m_cloud->restore = restore;

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    // The downloads run on the profile's load queue, so the log is complete once that queue is
    // idle.
    QVERIFY(test::waitForIdle(provider->q_loadData()));
    // The table holds bare verbs because the key is new for each row; "replace" becomes "replace",
    // a space and the key.
    for (QString& call : expected)
        call += QLatin1Char(' ') + m_key;
    QCOMPARE(m_cloud->log.events(), expected);
}

// An empty size means that no picture is expected.
void DatabaseProviderTest::imageByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("program picture") << "12345" << QSize(4, 3);
    QTest::newRow("user picture") << kCustomIconKey << QSize(7, 5);
    QTest::newRow("missing user picture") << "ABCDEF" << QSize();
    QTest::newRow("empty") << "" << QSize();
    // A file is planted where this name leads, so finding nothing shows that the name was refused,
    // not that the file was missing.
    QTest::newRow("path leaving the folder") << "../x" << QSize();
}

void DatabaseProviderTest::imageByName()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    // Planted as 7 by 5, unlike the program picture's 4 by 3, so the size tells which source
    // answered.
    QVERIFY(writePicture(
        QDir(provider->getGuideImagesPath()).filePath(kCustomIconKey + QStringLiteral(".png")),
        QSize(7, 5)));
    // Where "../x" would lead.
    QVERIFY(writePicture(QDir(profileFolder()).filePath(QStringLiteral("x.png")), QSize(7, 5)));

    const QImage image = provider->getImageByName(name);
    // Covers both cases at once: a default QSize counts as empty, and the image must then be null.
    QCOMPARE(image.isNull(), size.isEmpty());
    if (!size.isEmpty())
        QCOMPARE(image.size(), size);
}

void DatabaseProviderTest::guideImageNamesAreSortedPlainly()
{
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    for (const char* name : {"B.png", "a.png", "A.png"})
        QVERIFY(writePicture(QDir(provider->getGuideImagesPath()).filePath(QLatin1String(name)),
                             QSize(2, 2)));
    // Compared by character code, so capitals come first; ignoring case would put "a" before "B".
    // The names are listed without their extension.
    QCOMPARE(provider->getGuideImageNameArray(), (QStringList{"A", "B", "a"}));
}

void DatabaseProviderTest::addedGuideImageIsWrittenAndSentWhenCloudIsOn_data()
{
    QTest::addColumn<bool>("cloudOn");
    QTest::newRow("cloud on") << true;
    QTest::newRow("cloud off") << false;
}

void DatabaseProviderTest::addedGuideImageIsWrittenAndSentWhenCloudIsOn()
{
    QFETCH(bool, cloudOn);
    // The cloud setting is put in place before the profile is opened.
    BaseSettingsHandler::setUseiCloud(cloudOn);
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);

    const QString name = provider->addGuideImage(picture);
    // The new name has the form of a profile key, in upper case, and is the file name without its
    // extension.
    QVERIFY(UserAccount::isProfileKey(name));
    QCOMPARE(name, name.toUpper());
    const QString path =
        QDir(provider->getGuideImagesPath()).filePath(name + QStringLiteral(".png"));
    QCOMPARE(QImage(path, "PNG").size(), QSize(6, 4));
    QCOMPARE(provider->getImageByName(name).size(), QSize(6, 4));
    QCOMPARE(provider->getGuideImageNameArray(), QStringList{name});

    // Sending happens in the background, so the log may be read only after that work is done.
    QVERIFY(test::waitForBackgroundIdle());
    const QStringList expected =
        cloudOn ? QStringList{QStringLiteral("send %1 %2").arg(path, m_key)} : QStringList();
    // The whole log is compared, so with the cloud off nothing at all may have been recorded.
    QCOMPARE(m_cloud->log.events(), expected);

    provider->deleteGuideImage(name);
    QVERIFY(!QFileInfo::exists(path));
    // With the file gone, the name no longer counts as one in use.
    QVERIFY(!provider->checkGuideImageForUse(name));
}

// QImage needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(DatabaseProviderTest)
#include "tst_databaseprovider.moc"
