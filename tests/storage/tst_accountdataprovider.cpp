/*
 * Checks the profile list by real SQLite files in a throwaway documents folder. A typical test
 * writes a list of some older or current form, constructs an AccountDataProvider, and reads the
 * same file back over a second connection. Constructing the provider is the step under test: by
 * the time the constructor returns, the list has been created, moved or upgraded, or has stopped
 * at a failed step. The inner blocks are part of the order, because they close one connection or
 * provider before the next step touches the file. init() and cleanup() set and undo the
 * process-wide switches that the tests share.
 */
#include "ProfileListTestSupport.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/AccountSystemInfo.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Both keys are also spelled out inside the SQL literals of this file, so a change here has to be
// repeated there. They must keep the form of a real profile key: a name such as "Backup" is
// refused when folders are hidden.
const QString kKeyA = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kKeyB = QStringLiteral("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11");
// Serves as the key of a row in profile A's database and as the name of a folder beside it. That
// match is what ties the folder's attachments to profile A.
const QString kTransactionKey = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

// The PIN "1234" as the keychain keeps it.
const QString kDigestOf1234 = QStringLiteral("81dc9bdb52d04dc20036dbd8313ed055");

// One entry per column in table order, in the form that kColumnsOfAccount selects: name, type,
// not-null flag, default, primary-key flag. So "isLast|INTEGER|1|0|0" is a NOT NULL column with
// default 0 outside the key, while NULL in the fourth place means that no default is declared.
const QStringList kCurrentAccountColumns{
    QStringLiteral("primaryKey|TEXT|1|NULL|1"),
    QStringLiteral("name|TEXT|1|NULL|0"),
    QStringLiteral("isLast|INTEGER|1|0|0"),
    QStringLiteral("email|TEXT|0|''|0"),
    QStringLiteral("dateLastSendiCloud|DOUBLE|1|0|0"),
    QStringLiteral("dateLastChangeAccount|DOUBLE|1|0|0"),
    QStringLiteral("allDataSendToiCloud|DOUBLE|1|1|0"),
    QStringLiteral("allFilesDownload|INTEGER|0|0|0"),
    QStringLiteral("dateDownloadFile|DOUBLE|1|0|0"),
    QStringLiteral("typeDownloadDatabase|INTEGER|0|2|0"),
    QStringLiteral("enableResetPassword|INTEGER|0|1|0"),
};

// The order matters beyond the schema check, because the tests compare whole rows read with SELECT
// *. In "15|1|0|1|0" the version is 15, showIPadInfo is 1, autoUpdateCurrency is 0, useiCloud is 1
// and showMacMessage is 0.
const QStringList kCurrentServiceColumns{
    QStringLiteral("versionNumber|INTEGER|0|0|0"),
    QStringLiteral("showIPadInfo|INTEGER|0|1|0"),
    QStringLiteral("autoUpdateCurrency|INTEGER|0|1|0"),
    QStringLiteral("useiCloud|INTEGER|0|0|0"),
    QStringLiteral("showMacMessage|INTEGER|0|0|0"),
};

const char* const kColumnsOfAccount =
    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('account')";
const char* const kColumnsOfService =
    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('service')";

// The first profile list: no service row, the PIN in the profile row.
const char* const kVersion1List =
    "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
    "isLast INTEGER NOT NULL DEFAULT 0, password TEXT);"
    "INSERT INTO account VALUES ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Home', 1, '1234');"
    "INSERT INTO account VALUES ('A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', 'Shop', 0, '');";

// Creates the parent folders first, so a test can name a deep path in one call. An existing file
// is truncated, and a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker for a file that can't be opened keeps a missing file from comparing equal to an empty
// one, and it shows up in the failure message.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Names come back in table order, so comparing the result also checks the columns' positions. The
// table name goes into the SQL as it stands and must be a plain literal.
QStringList columnNames(test::SqlFile& file, const char* table)
{
    QStringList names;
    const QByteArray sql = QByteArray("SELECT name FROM pragma_table_info('") + table + "')";
    for (const QString& row : file.rows(sql.constData()))
        names.append(row);
    return names;
}

// Overwrites the root page of a table that spans many pages, so that reading it meets the
// damage while the schema stays whole.
bool addDamagedTable(const QString& path)
{
    int rootPage = 0;
    int pageSize = 0;
    {
        // The connection has to be closed before the raw write below, so that the new table is in
        // the file and its root page can be found by offset.
        test::SqlFile file(path);
        // 200 rows of 300 random bytes make about 60,000 bytes, some fifteen pages at a page size
        // of 4096, so the root page is an inner node with further pages beneath it.
        if (!file.exec("CREATE TABLE t(x);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 200) INSERT INTO t SELECT randomblob(300) FROM n;"))
            return false;
        rootPage =
            file.rows("SELECT rootpage FROM sqlite_master WHERE name = 't'").value(0).toInt();
        pageSize = file.rows("PRAGMA page_size").value(0).toInt();
    }
    QFile file(path);
    // SQLite counts pages from 1, so root page 5 with 4096-byte pages starts at offset 16384. A
    // value below 2 means that the lookup failed or hit page 1, which holds the file header and
    // the schema. ReadWrite matters as well: WriteOnly alone would truncate the file.
    if (rootPage < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) ||
        !file.seek(qint64(rootPage - 1) * pageSize))
        return false;
    // The 16 bytes cover the page's b-tree header, whose first byte is the page type. 0xff is no
    // valid type, so a read of the table reports corruption.
    return file.write(QByteArray(16, '\xff')) == 16;
}

// Gives null when the provider's logic isn't the fake, which is the case unless registerForTests()
// ran before the provider was built.
test::FakeAccountLogic* fakeLogic(AccountDataProvider& provider)
{
    return dynamic_cast<test::FakeAccountLogic*>(provider.accountLogic());
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row that a
// _data slot supplies, so rows don't inherit one another's files or alerts.
class AccountDataProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshDocumentsGetTheCurrentListOnce();
    void olderFileNameIsMovedAndUpgraded();
    void legacyInstallationReachesTheCurrentForm();
    void serviceRowIsReadOnlyAsFarAsItsVersionGoes();
    void currentListRunsNoStepAndWritesItsRowOnce();
    void cloudFlagOfTheProfilesBecomesTheSwitch();
    void failedStepKeepsEarlierStepsAndRollsItselfBack_data();
    void failedStepKeepsEarlierStepsAndRollsItselfBack();
    void listWithoutProfilesLeavesTheDocumentsFolderAlone();
    void hidingAFolderHandsOverItsStatementFiles();
    void hidingRefusesForeignKeysAndTakenNames();
    void profileCountCountsRows();
    void damageInTheListIsRepairedByTheListItself_data();
    void damageInTheListIsRepairedByTheListItself();

private:
    // The current name starts with a dot. The older name, "accounts.sql" without it, is what
    // olderFileNameIsMovedAndUpgraded() starts from.
    QString listPath() const { return m_documents->filePath(QStringLiteral(".accounts.sql")); }

    // Owns the folder and the test keychain, so it has to outlive the providers and connections
    // that a test opens in it.
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
};

void AccountDataProviderTest::initTestCase()
{
    BaseProvider::tuneSqlite();
}

void AccountDataProviderTest::init()
{
    // The folder, the hooks and the fake logic must be in place before a test constructs a
    // provider, since the constructor already opens the list, may raise alerts and loads the
    // accounts.
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    test::FakeAccountLogic::registerForTests();
}

void AccountDataProviderTest::cleanup()
{
    // A failed QVERIFY or QCOMPARE leaves the test function at once, so switches are put back here
    // and not at the end of a test. Otherwise a failing step or a repair stub would leak into the
    // next one.
    AccountDataProvider::setFailingUpgradeStepForTesting(0);
    test::FakeAccountLogic::unregisterForTests();
    Backuper::setRepairForTesting({});
    // Lets go of the profile's provider before the documents are reset below, because its database
    // file lies in that folder.
    OpenProfile::setDataProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
    m_documents.reset();
}

void AccountDataProviderTest::freshDocumentsGetTheCurrentListOnce()
{
    // Checks that the template is compiled into this binary, so that a missing resource fails here
    // and not as a puzzling schema difference further down.
    QVERIFY(QFile::exists(QStringLiteral(":/templates/accounts.sql")));
    QStringList firstSchema;
    QStringList firstService;
    {
        AccountDataProvider provider;
        QVERIFY(provider.isOpen());
        QCOMPARE(provider.databasePath(), listPath());
        // A file that Qt copies out of its resources is read-only, so the new list needs the
        // owner's write permission before its service row can be changed.
        QVERIFY(QFile::permissions(listPath()) & QFileDevice::WriteOwner);

        const std::shared_ptr<AccountSystemInfo> info = provider.systemInfo();
        QCOMPARE(info->versionNumber(), 15);
        QVERIFY(info->showIPadInfo());
        QVERIFY(info->autoUpdateCurrency());
        QVERIFY(!info->useiCloud());
        QVERIFY(!info->showMacMessage());

        // The list is read only once the table has its final form.
        test::FakeAccountLogic* logic = fakeLogic(provider);
        QVERIFY(logic != nullptr);
        QCOMPARE(logic->columnsAtFirstLoad.size(), kCurrentAccountColumns.size());
        QCOMPARE(logic->checkForAccountCount, 1);
        QVERIFY(provider.syncAccountLogic() != nullptr);
        QCOMPARE(provider.countInvalidPasswordEntry(), 0);

        test::SqlFile file(listPath());
        QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
        QCOMPARE(file.rows(kColumnsOfService), kCurrentServiceColumns);
        QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|1|1|0|0")});
        QCOMPARE(file.rows("SELECT count(*) FROM account"), QStringList{QStringLiteral("0")});
        // Keeps the stored CREATE text itself. Comparing it after the second open also catches a
        // table that was rebuilt with the same columns but different SQL.
        firstSchema = file.rows("SELECT sql FROM sqlite_master ORDER BY name");
        firstService = file.rows("SELECT * FROM service");
    }

    // This constructor meets a list that is already there. The false below says that no copy was
    // made, and the saved schema and row must come back unchanged.
    AccountDataProvider again;
    QVERIFY(!again.createEditableCopyOfDatabaseIfNeeded());
    test::SqlFile file(listPath());
    QCOMPARE(file.rows("SELECT sql FROM sqlite_master ORDER BY name"), firstSchema);
    QCOMPARE(file.rows("SELECT * FROM service"), firstService);
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void AccountDataProviderTest::olderFileNameIsMovedAndUpgraded()
{
    const QString older = m_documents->filePath(QStringLiteral("accounts.sql"));
    {
        // A version-14 list, which lacks just enableResetPassword. Its service values 1, 0, 1, 0
        // differ from the defaults 1, 1, 0, 0 in two places, so a row rebuilt from defaults would
        // show.
        test::SqlFile file(older);
        QVERIFY(file.exec(
            "CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL, "
            "`isLast` INTEGER NOT NULL DEFAULT 0, `email` TEXT DEFAULT '', `dateLastSendiCloud` "
            "DOUBLE NOT NULL DEFAULT 0, `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0, "
            "`allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1, `allFilesDownload` INTEGER DEFAULT "
            "0, `dateDownloadFile` DOUBLE NOT NULL DEFAULT 0, `typeDownloadDatabase` INTEGER "
            "DEFAULT 2);"
            "CREATE TABLE `service` (`versionNumber` INTEGER DEFAULT 0, `showIPadInfo` INTEGER "
            "DEFAULT 1, `autoUpdateCurrency` INTEGER DEFAULT 1, `useiCloud` INTEGER DEFAULT 0, "
            "`showMacMessage` INTEGER DEFAULT 0);"
            "INSERT INTO service VALUES (14, 1, 0, 1, 0);"
            "INSERT INTO account (primaryKey, name, isLast) VALUES "
            "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Home', 1);"));
    }

    AccountDataProvider provider;

    QVERIFY(!QFile::exists(older));
    test::SqlFile file(listPath());
    QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
    QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|1|0|1|0")});
    // The existing row takes the new column's default, 1. Home is also the last account below
    // because its isLast was 1 before the upgrade.
    QCOMPARE(file.rows("SELECT primaryKey, name, enableResetPassword FROM account"),
             QStringList{kKeyA + QStringLiteral("|Home|1")});
    QVERIFY(provider.lastAccount() != nullptr);
    QCOMPARE(provider.lastAccount()->primaryKey(), kKeyA);
}

void AccountDataProviderTest::legacyInstallationReachesTheCurrentForm()
{
    const QString docs = m_documents->path();
    const QString txFolder = docs + QLatin1Char('/') + kTransactionKey;
    {
        test::SqlFile list(listPath());
        QVERIFY(list.exec(kVersion1List));
        test::SqlFile profileA(docs + QLatin1Char('/') + kKeyA + QStringLiteral(".sql"));
        // The table name is in backticks because TRANSACTION is an SQL keyword. The row carries
        // the name of the attachments folder; without it nothing in this setup would link that
        // folder to profile A.
        const QByteArray insert = "CREATE TABLE `transaction` (primaryKey TEXT, sum DOUBLE);"
                                  "INSERT INTO `transaction` VALUES ('" +
                                  kTransactionKey.toUtf8() + "', 5);";
        QVERIFY(profileA.exec(insert.constData()));
    }
    // Each file's content is its own name, so a later read tells which file arrived at a place.
    // The four endings cover a picture, its preview, a sound and a file that is to go with the
    // folder.
    for (const char* name : {"p.png", "p.ppng", "v.caf", "x.txt"})
        QVERIFY(writeFile(txFolder + QLatin1Char('/') + QLatin1String(name), name));
    // The same name, s.qfx, is written again below into the documents folder with other content.
    // Handing this file over would overwrite that one, and the differing bytes would reveal it.
    QVERIFY(writeFile(docs + QLatin1Char('/') + kKeyB + QStringLiteral("/OfxFiles/s.qfx"), "B's"));
    QVERIFY(writeFile(docs + QStringLiteral("/CustomGuideImages/") + kKeyA +
                          QStringLiteral("/icon.png"),
                      "icon"));
    QVERIFY(writeFile(docs + QStringLiteral("/keep.back"), "keep"));
    QVERIFY(writeFile(docs + QStringLiteral("/stmt.ofx"), "stmt"));
    QVERIFY(writeFile(docs + QStringLiteral("/s.qfx"), "documents'"));
    QVERIFY(writeFile(docs + QStringLiteral("/Backup/old.back"), "old"));
    QVERIFY(writeFile(docs + QStringLiteral("/settings.plist"), "settings"));
    QVERIFY(writeFile(docs + QStringLiteral("/DCSettings.plist"), "dc"));
    QVERIFY(writeFile(docs + QStringLiteral("/Temp/scratch"), "tmp"));

    AccountDataProvider provider;

    test::SqlFile file(listPath());
    QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
    QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|1|1|0|0")});
    // Version 1 had only the account table. The upgrade leaves documentsFolder and pinEntryToMove
    // behind beside service, and they are still there at version 15.
    QCOMPARE(file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
             (QStringList{QStringLiteral("account"), QStringLiteral("documentsFolder"),
                          QStringLiteral("pinEntryToMove"), QStringLiteral("service")}));
    QCOMPARE(
        file.rows("SELECT primaryKey, name, isLast, typeDownloadDatabase FROM account"),
        (QStringList{kKeyA + QStringLiteral("|Home|1|2"), kKeyB + QStringLiteral("|Shop|0|2")}));
    QCOMPARE(provider.systemInfo()->versionNumber(), 15);

    // Each profile has its hidden folder; only the one that had a database got it.
    const QString hiddenA = docs + QStringLiteral("/.") + kKeyA;
    // Profile B had a visible folder but no .sql file. Its folder is hidden all the same, and no
    // empty database may be made up for it.
    const QString hiddenB = docs + QStringLiteral("/.") + kKeyB;
    QVERIFY(QFileInfo(hiddenA + QStringLiteral("/database.sql")).isFile());
    QVERIFY(!QFileInfo::exists(hiddenB + QStringLiteral("/database.sql")));
    QVERIFY(QFileInfo(hiddenA + QStringLiteral("/ObjectsData")).isDir());
    QVERIFY(!QFileInfo::exists(docs + QLatin1Char('/') + kKeyA + QStringLiteral(".sql")));
    QVERIFY(!QFileInfo::exists(docs + QLatin1Char('/') + kKeyA));
    QVERIFY(!QFileInfo::exists(docs + QLatin1Char('/') + kKeyB));

    // Pictures with their previews and sounds moved; the rest went with the old folder.
    const QString attachments = hiddenA + QStringLiteral("/ObjectsData/") + kTransactionKey;
    QCOMPARE(readFile(attachments + QStringLiteral("/images/p.png")), QByteArray("p.png"));
    QCOMPARE(readFile(attachments + QStringLiteral("/images/p.ppng")), QByteArray("p.ppng"));
    QCOMPARE(readFile(attachments + QStringLiteral("/sounds/v.caf")), QByteArray("v.caf"));
    QVERIFY(!QFileInfo::exists(txFolder));
    QCOMPARE(readFile(hiddenA + QStringLiteral("/CustomGuideImages/icon.png")), QByteArray("icon"));
    QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/CustomGuideImages")));

    // The user's own files stay; a statement file never replaces another.
    QCOMPARE(readFile(docs + QStringLiteral("/keep.back")), QByteArray("keep"));
    QCOMPARE(readFile(docs + QStringLiteral("/stmt.ofx")), QByteArray("stmt"));
    QCOMPARE(readFile(docs + QStringLiteral("/s.qfx")), QByteArray("documents'"));
    // B's statement stays in its hidden folder because the documents folder already holds an
    // s.qfx. Compare hidingAFolderHandsOverItsStatementFiles(), where the name is free and the
    // file moves up.
    QCOMPARE(readFile(hiddenB + QStringLiteral("/OfxFiles/s.qfx")), QByteArray("B's"));

    // The old backup moves up into the documents folder, and its emptied Backup folder is removed.
    QCOMPARE(readFile(docs + QStringLiteral("/old.back")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/Backup")));
    QCOMPARE(readFile(docs + QStringLiteral("/.settings.plist")), QByteArray("settings"));
    QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/DCSettings.plist")));
    QCOMPARE(readFile(docs + QStringLiteral("/.Temp/scratch")), QByteArray("tmp"));

    // The installation's PIN went to every profile, as its digest.
    QCOMPARE(KeychainItemWrapper(kKeyA, KeychainItemWrapper::ProfilePin{}).password(),
             kDigestOf1234);
    // Shop's own password was empty in the version-1 list. It still gets the digest of Home's
    // "1234", because that PIN guarded the whole installation.
    QCOMPARE(KeychainItemWrapper(kKeyB, KeychainItemWrapper::ProfilePin{}).password(),
             kDigestOf1234);
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void AccountDataProviderTest::serviceRowIsReadOnlyAsFarAsItsVersionGoes()
{
    // A version-12 list that somehow already has the desktop-message column set.
    {
        test::SqlFile file(listPath());
        // The row (12, 0, 0, 0, 1) has the first three switches off against their later defaults,
        // and showMacMessage on although version 12 doesn't cover that column yet.
        QVERIFY(file.exec(
            "CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL, "
            "`isLast` INTEGER NOT NULL DEFAULT 0, `email` TEXT DEFAULT '', `dateLastSendiCloud` "
            "DOUBLE NOT NULL DEFAULT 0, `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0, "
            "`allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1);"
            "CREATE TABLE service (versionNumber INTEGER DEFAULT 0, showIPadInfo INTEGER DEFAULT "
            "1, autoUpdateCurrency INTEGER DEFAULT 1, useiCloud INTEGER DEFAULT 0, showMacMessage "
            "INTEGER DEFAULT 0);"
            "INSERT INTO service VALUES (12, 0, 0, 0, 1);"));
    }

    AccountDataProvider provider;

    const std::shared_ptr<AccountSystemInfo> info = provider.systemInfo();
    QVERIFY(!info->showIPadInfo());
    QVERIFY(!info->autoUpdateCurrency());
    QVERIFY(!info->useiCloud());
    // The stored 1 is passed over because the row's version is 12. The row written back then holds
    // 0, so the early value is gone from the file too.
    QVERIFY(!info->showMacMessage());
    test::SqlFile file(listPath());
    QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|0|0|0|0")});
    QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
}

void AccountDataProviderTest::currentListRunsNoStepAndWritesItsRowOnce()
{
    {
        AccountDataProvider first;
    }
    {
        test::SqlFile file(listPath());
        // The UPDATE comes before the trigger exists, so the test's own write isn't counted. The
        // trigger fires once for each updated row and service has one row, so n equals the number
        // of writes the next provider makes. The four values are the reverse of a fresh list's,
        // which would expose a reset to defaults.
        QVERIFY(file.exec("UPDATE service SET showIPadInfo = 0, autoUpdateCurrency = 0, "
                          "useiCloud = 1, showMacMessage = 1;"
                          "CREATE TABLE writes(n INTEGER); INSERT INTO writes VALUES (0);"
                          "CREATE TRIGGER counted AFTER UPDATE ON service "
                          "BEGIN UPDATE writes SET n = n + 1; END;"));
    }

    AccountDataProvider provider;

    QVERIFY(provider.systemInfo()->useiCloud());
    QVERIFY(provider.systemInfo()->showMacMessage());
    test::SqlFile file(listPath());
    // Opening a current list still writes the service row, but exactly once. Zero or two writes
    // would both fail here.
    QCOMPARE(file.rows("SELECT n FROM writes"), QStringList{QStringLiteral("1")});
    QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|0|0|1|1")});
}

void AccountDataProviderTest::cloudFlagOfTheProfilesBecomesTheSwitch()
{
    // A version-9 list whose rows already carry the cloud flag the step would add.
    {
        // The iCloud column is already present, so the step from version 9 has to cope with
        // finding it. Home has the flag at 0 and Shop at 1: one profile with the flag is enough to
        // turn the common switch on, even if it isn't the last one used.
        test::SqlFile file(listPath());
        QVERIFY(file.exec(
            "CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL, "
            "`isLast` INTEGER NOT NULL DEFAULT 0, `email` TEXT DEFAULT '', iCloud INTEGER DEFAULT "
            "0);"
            "CREATE TABLE service (versionNumber INTEGER DEFAULT 0, showIPadInfo INTEGER DEFAULT "
            "1);"
            "INSERT INTO service VALUES (9, 1);"
            "INSERT INTO account VALUES ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Home', 1, '', 0);"
            "INSERT INTO account VALUES ('A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', 'Shop', 0, '', "
            "1);"));
    }

    AccountDataProvider provider;

    QVERIFY(provider.systemInfo()->useiCloud());
    test::SqlFile file(listPath());
    // The per-profile iCloud column is gone from the final form; its value lives on in useiCloud,
    // the fourth field of the service row below.
    QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
    QCOMPARE(file.rows("SELECT * FROM service"), QStringList{QStringLiteral("15|1|1|1|0")});
    QCOMPARE(file.rows("SELECT count(*) FROM account"), QStringList{QStringLiteral("2")});
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void AccountDataProviderTest::failedStepKeepsEarlierStepsAndRollsItselfBack_data()
{
    // Step n starts from version n, so a list that fails in step n stays at version n. A
    // failingStep of 0 forces no step to fail, which leaves the refusing keychain as the cause in
    // its row.
    QTest::addColumn<int>("failingStep");
    QTest::addColumn<bool>("keychainRefuses");
    QTest::addColumn<int>("storedVersion");
    QTest::addColumn<QStringList>("accountColumns");

    const QStringList base{QStringLiteral("primaryKey"), QStringLiteral("name"),
                           QStringLiteral("isLast")};
    QTest::newRow("second step") << 2 << false << 2
                                 << base + QStringList{QStringLiteral("password"),
                                                       QStringLiteral("enterAutomatically")};
    // No step is told to fail here, yet the chain stops at version 8. The password column is still
    // in the table, so the PIN isn't lost while the keychain refuses it.
    QTest::newRow("keychain refuses the PIN")
        << 0 << true << 8
        << base + QStringList{QStringLiteral("password"), QStringLiteral("enterAutomatically"),
                              QStringLiteral("email"), QStringLiteral("keywordForDesktop")};
    // One version later the PIN has reached the keychain, and the columns password,
    // enterAutomatically and keywordForDesktop are gone.
    QTest::newRow("cloud columns")
        << 9 << false << 9 << base + QStringList{QStringLiteral("email")};
    QTest::newRow("table rebuilt for the cloud switch")
        << 11 << false << 11
        << base + QStringList{QStringLiteral("email"), QStringLiteral("iCloud"),
                              QStringLiteral("dateLastSendiCloud"),
                              QStringLiteral("dateLastChangeAccount"),
                              QStringLiteral("allDataSendToiCloud")};
}

void AccountDataProviderTest::failedStepKeepsEarlierStepsAndRollsItselfBack()
{
    QFETCH(int, failingStep);
    QFETCH(bool, keychainRefuses);
    QFETCH(int, storedVersion);
    QFETCH(QStringList, accountColumns);

    {
        test::SqlFile list(listPath());
        QVERIFY(list.exec(kVersion1List));
    }
    // Both switches have to be set before the provider is built, because the upgrade runs in its
    // constructor.
    AccountDataProvider::setFailingUpgradeStepForTesting(failingStep);
    m_documents->keychain().setRefusingChanges(keychainRefuses);
    {
        AccountDataProvider provider;
        // The version in memory and the one in the file must agree. If either ran ahead, the next
        // launch would skip the failed step.
        QCOMPARE(provider.systemInfo()->versionNumber(), storedVersion);
        test::SqlFile file(listPath());
        QCOMPARE(file.rows("SELECT versionNumber FROM service"),
                 QStringList{QString::number(storedVersion)});
        QCOMPARE(columnNames(file, "account"), accountColumns);
        // These tables are there even in the row that stops at version 2, so a failure in a later
        // step must not take them away.
        QCOMPARE(file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                 (QStringList{QStringLiteral("account"), QStringLiteral("documentsFolder"),
                              QStringLiteral("pinEntryToMove"), QStringLiteral("service")}));
        QCOMPARE(file.rows("SELECT count(*) FROM account"), QStringList{QStringLiteral("2")});
        // One alert for the whole chain: the steps after the failed one don't run and add no
        // messages of their own.
        QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    }

    // The next launch picks the chain up where it stopped, over files already moved.
    AccountDataProvider::setFailingUpgradeStepForTesting(0);
    m_documents->keychain().setRefusingChanges(false);
    AccountDataProvider provider;
    test::SqlFile file(listPath());
    QCOMPARE(file.rows(kColumnsOfAccount), kCurrentAccountColumns);
    QCOMPARE(file.rows("SELECT versionNumber FROM service"), QStringList{QStringLiteral("15")});
    // The PIN arrives in B's keychain entry after the second run too, whichever step stopped the
    // first one.
    QCOMPARE(KeychainItemWrapper(kKeyB, KeychainItemWrapper::ProfilePin{}).password(),
             kDigestOf1234);
    QVERIFY(QFileInfo(m_documents->filePath(QStringLiteral(".") + kKeyA)).isDir());
}

void AccountDataProviderTest::listWithoutProfilesLeavesTheDocumentsFolderAlone()
{
    {
        // The one row has a key that is a path, so the list counts as having no profiles, although
        // the table isn't empty. Were the path followed, it would lead to a Backup folder outside
        // the documents folder.
        test::SqlFile list(listPath());
        QVERIFY(list.exec("CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT "
                          "NOT NULL, isLast INTEGER NOT NULL DEFAULT 0, password TEXT);"
                          // A key that names no folder is passed over too.
                          "INSERT INTO account VALUES ('../Backup', 'Odd', 1, '');"));
    }
    const QString docs = m_documents->path();
    QVERIFY(writeFile(docs + QStringLiteral("/Backup/old.back"), "old"));
    QVERIFY(writeFile(docs + QStringLiteral("/settings.plist"), "settings"));
    QVERIFY(writeFile(docs + QStringLiteral("/Temp/scratch"), "tmp"));

    AccountDataProvider provider;

    // The version still goes up to 15. Only the file moves are skipped: Backup, settings.plist and
    // Temp stay where legacyInstallationReachesTheCurrentForm() sees them moved.
    QCOMPARE(provider.systemInfo()->versionNumber(), 15);
    QCOMPARE(readFile(docs + QStringLiteral("/Backup/old.back")), QByteArray("old"));
    QCOMPARE(readFile(docs + QStringLiteral("/settings.plist")), QByteArray("settings"));
    QCOMPARE(readFile(docs + QStringLiteral("/Temp/scratch")), QByteArray("tmp"));
    QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/.settings.plist")));
}

void AccountDataProviderTest::hidingAFolderHandsOverItsStatementFiles()
{
    AccountDataProvider provider;
    const QString docs = m_documents->path();
    QVERIFY(writeFile(docs + QLatin1Char('/') + kKeyA + QStringLiteral("/OfxFiles/a.ofx"), "a"));
    QVERIFY(writeFile(docs + QLatin1Char('/') + kKeyA + QStringLiteral("/database.sql"), "db"));

    // The account is built by hand and isn't in the list, so hiding works from its key alone.
    auto account = std::make_shared<UserAccount>(BaseObject::blank);
    account->setPrimaryKey(kKeyA);
    provider.hideAccountFolder(*account);

    QCOMPARE(readFile(docs + QStringLiteral("/a.ofx")), QByteArray("a"));
    QCOMPARE(readFile(account->accountPath() + QStringLiteral("/database.sql")), QByteArray("db"));
    // OfxFiles goes once its statement has moved up, while database.sql travels with the folder to
    // the hidden path.
    QVERIFY(!QFileInfo::exists(account->accountPath() + QStringLiteral("/OfxFiles")));
    QVERIFY(!QFileInfo::exists(docs + QLatin1Char('/') + kKeyA));
}

void AccountDataProviderTest::hidingRefusesForeignKeysAndTakenNames()
{
    AccountDataProvider provider;
    const QString docs = m_documents->path();
    QVERIFY(writeFile(docs + QStringLiteral("/Backup/OfxFiles/b.ofx"), "b"));
    QVERIFY(writeFile(docs + QLatin1Char('/') + kKeyA + QStringLiteral("/visible"), "visible"));
    QVERIFY(writeFile(docs + QStringLiteral("/.") + kKeyA + QStringLiteral("/hidden"), "hidden"));

    // Three refusals: a plain name that is no profile key, a relative path, and a proper key whose
    // hidden folder already exists. In the last case both folders keep their files; they are
    // neither merged nor replaced.
    provider.hideAccountPKFolder(QStringLiteral("Backup"));
    provider.hideAccountPKFolder(QStringLiteral("../Documents/Backup"));
    provider.hideAccountPKFolder(kKeyA);

    QCOMPARE(readFile(docs + QStringLiteral("/Backup/OfxFiles/b.ofx")), QByteArray("b"));
    QVERIFY(!QFileInfo::exists(docs + QStringLiteral("/.Backup")));
    QCOMPARE(readFile(docs + QLatin1Char('/') + kKeyA + QStringLiteral("/visible")),
             QByteArray("visible"));
    QCOMPARE(readFile(docs + QStringLiteral("/.") + kKeyA + QStringLiteral("/hidden")),
             QByteArray("hidden"));
}

void AccountDataProviderTest::profileCountCountsRows()
{
    AccountDataProvider provider;
    QCOMPARE(provider.getStatisticProfileCount(), 0);
    {
        test::SqlFile file(listPath());
        QVERIFY(file.exec("INSERT INTO account (primaryKey, name) VALUES "
                          "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Home'), "
                          "('A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', 'Shop');"));
    }
    // The rows came in over another connection, so a count of 2 shows that the provider asks the
    // file and doesn't keep the earlier 0. After closeDatabase() the answer is 0, not an error.
    QCOMPARE(provider.getStatisticProfileCount(), 2);
    provider.closeDatabase();
    QCOMPARE(provider.getStatisticProfileCount(), 0);
}

void AccountDataProviderTest::damageInTheListIsRepairedByTheListItself_data()
{
    QTest::addColumn<bool>("repaired");
    QTest::newRow("repair succeeds") << true;
    QTest::newRow("repair fails") << false;
}

void AccountDataProviderTest::damageInTheListIsRepairedByTheListItself()
{
    QFETCH(bool, repaired);

    {
        AccountDataProvider first;
    }
    {
        test::SqlFile file(listPath());
        QVERIFY(file.exec("INSERT INTO account (primaryKey, name, isLast) VALUES "
                          "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'Home', 1);"));
    }
    QStringList repairedPaths;
    // The stub notes the path and returns the row's answer without touching the file, so the test
    // decides whether the repair counts as successful. It holds a reference to a local list and
    // must not be called after this function returns; cleanup() takes it out.
    Backuper::setRepairForTesting([&repairedPaths, repaired](const QString& path) {
        repairedPaths.append(path);
        return repaired;
    });
    // A second database plays the open profile. Its repair counter must still be 0 at the end,
    // which shows that damage in the list isn't blamed on the profile.
    auto openProfile =
        std::make_shared<test::FileProvider>(m_documents->filePath(QStringLiteral("profile.sql")));
    QVERIFY(openProfile->initializeDatabase());
    OpenProfile::setDataProvider(openProfile);

    AccountDataProvider provider;
    // Holding this pointer keeps the old object alive, so its address can't be reused. The later
    // comparison with lastBefore therefore proves that the account was loaded anew.
    const std::shared_ptr<UserAccount> lastBefore = provider.lastAccount();
    QVERIFY(lastBefore != nullptr);
    // Damaged while in use, after the check at open.
    QVERIFY(addDamagedTable(listPath()));
    {
        // The step itself reports the corruption, and the block ends the statement before the wait
        // below, so it isn't still open when the list is closed for repair.
        Statement read = provider.prepareStatement("SELECT x FROM t");
        QCOMPARE(provider.sqlite3_step(read), SQLITE_CORRUPT);
    }

    // Keeps the event loop running for up to 60 seconds, so work queued after the failed read can
    // take place. It goes on as soon as one path has been recorded.
    QTRY_COMPARE_WITH_TIMEOUT(repairedPaths.size(), 1, 60000);
    QCOMPARE(repairedPaths.first(), listPath());
    QCOMPARE(openProfile->repairs->load(), 0);
    // A repair that fails gives way to a rebuild from what is left: the list stays usable.
    QVERIFY(provider.isOpen());
    QVERIFY(!m_hooks->errorAlerts().contains(Strings::text("CantRepearedDatabaseMessage")));
    // The Hidden filter is needed because the kept copy's name starts with a dot; without it the
    // list would be empty in both rows.
    const QStringList kept =
        QDir(m_documents->path())
            .entryList({QStringLiteral(".accounts.sql.damaged-*")}, QDir::Files | QDir::Hidden);
    // A successful repair leaves no copy behind. A failed one keeps the damaged file under a new
    // name, and the alert below must give exactly that name.
    QCOMPARE(kept.size(), repaired ? 0 : 1);
    if (!repaired) {
        QCOMPARE(m_hooks->alerts(),
                 QStringList{Strings::text("ProfileListRebuiltMessage").arg(kept.value(0))});
    }
    // The list is read again from the reopened file.
    QCOMPARE(fakeLogic(provider)->clearCount, 1);
    QVERIFY(provider.lastAccount() != nullptr);
    QVERIFY(provider.lastAccount() != lastBefore);
    QCOMPARE(provider.lastAccount()->primaryKey(), kKeyA);
    // Home's row is there after the repair and after the rebuild alike, so the rebuild carries
    // over the rows that can still be read.
    QCOMPARE(provider.getStatisticProfileCount(), 1);
}

// Runs with a QCoreApplication, which supplies the event loop for the timed wait without needing a
// display.
QTEST_GUILESS_MAIN(AccountDataProviderTest)
#include "tst_accountdataprovider.moc"
