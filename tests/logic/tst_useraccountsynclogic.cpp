/*
 * Exercises the profile list logic on real files: a case opens a provider on a fresh documents
 * folder, acts through the logic, then compares the objects in memory with the rows in the SQLite
 * list file and the digests in the keychain. Shell alerts and cloud requests go to recorders, so a
 * case can also check what the user and the cloud would have been told. The logic class has to be
 * registered before the first provider is made. An add hands its cloud work to the background
 * pool, so the pool must be idle before recorded calls are counted or the provider is dropped.
 */
#include "foundation/Clock.h"
#include "foundation/HashFunctions.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/AccountSystemInfo.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/LogicFactory.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariantList>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

using namespace dorvask;

namespace {

// Key that the default profile gets in a fresh documents folder. The profile's own folder is named
// with a dot followed by this key.
const QString kDefaultKey = QStringLiteral("00000000-0000-0000-0000-000000000001");
// Digest the keychain holds for a profile without a PIN. Having no PIN is thus a stored item with
// this value, not an absent item.
const QString kNoPinDigest = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

// Statements on the list file through a connection of the test's own, so the checks read what
// was stored rather than what the provider holds.
class ListFile
{
public:
    explicit ListFile(const QString& path)
    {
        // No create flag is passed, so a missing list file is an error here and not a new, empty
        // database that would hide the problem.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and that handle must be
            // closed too. The null left behind makes later calls report failure.
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        // Waits up to five seconds for a lock held by another connection, such as one of the
        // provider's, before giving up with a busy error.
        if (m_db != nullptr)
            sqlite3_busy_timeout(m_db, 5000);
    }
    // Closing a null handle does nothing, so a failed open needs no check here.
    ~ListFile() { sqlite3_close(m_db); }
    // A copy would close the same handle twice.
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Every row as a list of its columns' texts.
    QList<QStringList> rows(const char* sql) const
    {
        QList<QStringList> result;
        sqlite3_stmt* statement = nullptr;
        // A statement that cannot be prepared gives one row with a telling text, so a comparison
        // fails even where the expected result is an empty list.
        if (m_db == nullptr || sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return {{QStringLiteral("prepare failed")}};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The text belongs to the statement and lasts only until the next step, so it is
                // copied at once. SQLite returns null for a NULL column, which becomes a null
                // QString. Numbers arrive as text as well, a real zero as "0.0" and an integer
                // zero as "0".
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.append(text != nullptr ? QString::fromUtf8(text) : QString());
            }
            result.append(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

    // First column of the first row. No rows and a NULL in that column both give a null string, so
    // use rows() where the difference matters.
    QString value(const char* sql) const
    {
        const QList<QStringList> found = rows(sql);
        return found.isEmpty() || found.first().isEmpty() ? QString() : found.first().first();
    }

    // True means the statement ran, not that it changed a row. It is false when the file could not
    // be opened.
    bool execute(const char* sql) const
    {
        return m_db != nullptr && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
};

// Records what the cloud transport was asked to do, from whichever thread asked.
struct CloudCalls
{
    // Guards calls, because sends are recorded from a pool thread while the test reads on the main
    // thread.
    std::mutex mutex;
    QStringList calls;

    void add(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    // Returns a copy made under the lock, so the caller can compare it while another thread goes
    // on adding.
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Writes a request as one line of text, such as "send New 1" for an account named New whose action
// is 1. The log is shared, not owned, because the maker builds a new transport whenever asked and
// the test reads the log after any of them is gone.
class RecordingCloud : public CloudUserAccountSync
{
public:
    explicit RecordingCloud(std::shared_ptr<CloudCalls> calls)
        : m_calls(std::move(calls))
    {}
    void stopiCloud() override { m_calls->add(QStringLiteral("stop")); }
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& account) override
    {
        m_calls->add(QStringLiteral("send %1 %2").arg(account->name()).arg(account->action()));
    }
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account) override
    {
        m_calls->add(QStringLiteral("delete %1 %2").arg(account->name()).arg(account->action()));
    }

private:
    std::shared_ptr<CloudCalls> m_calls;
};

// A fresh documents folder, a recording shell and cloud, and the profile list opened on them.
struct Fixture
{
    // Declared first and so destroyed last, after the provider that works on its files.
    test::TestDocuments docs;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<CloudCalls> cloud = std::make_shared<CloudCalls>();
    std::unique_ptr<AccountDataProvider> provider;

    // The recorders go in before open(), because opening a provider already creates the list file
    // and the default profile.
    Fixture()
    {
        ShellHooks::setCurrent(shell);
        // Captures the shared log itself and not the fixture, so a transport never depends on the
        // fixture's lifetime.
        CloudUserAccountSync::setMaker(
            [calls = cloud] { return std::make_unique<RecordingCloud>(calls); });
        open();
    }
    // Closes first, while the recorders are still installed, and only then puts the process-wide
    // hooks back for the next case.
    ~Fixture()
    {
        close();
        CloudUserAccountSync::setMaker(nullptr);
        CloudUserAccountSync::setAvailability(nullptr);
        ShellHooks::setCurrent(nullptr);
    }

    void open() { provider = std::make_unique<AccountDataProvider>(); }
    void close()
    {
        // The cloud hand-over of an add runs on the pool and must be over first.
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        // Reached after a timeout as well, which only warns. The next open() starts from what was
        // stored, with new objects.
        provider.reset();
    }

    // The reference belongs to the current provider and dies with close(), so ask again after
    // open(). The cast depends on the registration made in initTestCase().
    UserAccountSyncLogic& logic()
    {
        auto* logic = dynamic_cast<UserAccountSyncLogic*>(provider->accountLogic());
        Q_ASSERT(logic != nullptr);
        return *logic;
    }
    QString listPath() const { return docs.filePath(QStringLiteral(".accounts.sql")); }
    // Reads the keychain item directly, so it shows what was stored even when the profile object
    // holds something else.
    QString storedDigest(const QString& key) const
    {
        return KeychainItem(KeychainItemWrapper::profilePinAccount(key)).password();
    }
    QStringList localNames() { return namesOf(logic().arrayObject()); }

    static QStringList namesOf(const QList<std::shared_ptr<UserAccount>>& accounts)
    {
        QStringList names;
        for (const auto& account : accounts)
            names.append(account->name());
        return names;
    }

    // Adds a profile with only a name set and returns null when the logic refuses it, so callers
    // check the result. By default nothing is sent, which also means that no folder is made for
    // the profile.
    std::shared_ptr<UserAccount> added(const QString& name, bool send = false)
    {
        auto account = std::make_shared<UserAccount>();
        account->setName(name);
        if (!logic().addAccount(account, send))
            return nullptr;
        return account;
    }
};

} // namespace

// Qt Test runs the slots in the order declared, with initTestCase() before them and
// cleanupTestCase() after. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row with a new Fixture.
class UserAccountSyncLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void freshDocumentsGetTheDefaultProfileOnce();
    void olderListFileIsMovedAndUpgraded();
    void everyStoredFieldReadsBack();
    void sameKeyTwiceKeepsTheSecondObject();
    void listShowsLocalByNameThenCloudOnly();
    void editStampsTheChangeDateWhenSending_data();
    void editStampsTheChangeDateWhenSending();
    void saveLastAccountMarksOnlyTheLastProfile();
    void failedAddChangesNothing_data();
    void failedAddChangesNothing();
    void refusedPinOnEditKeepsTheStoredProfile();
    void foreignKeysNeverNameAFolder();
    void deleteRemovesRowFolderAndTellsCloud_data();
    void deleteRemovesRowFolderAndTellsCloud();
    void deleteRefusesAFolderLinkedOutside();
    void addWithSendingMakesTheFolderAndSends_data();
    void addWithSendingMakesTheFolderAndSends();
    void unreadablePinItemKeepsTheProfileClosed();
    void cloudSwitchesMarkEveryProfile();
    void observersAreToldOnTheMainThread();
};

void UserAccountSyncLogicTest::initTestCase()
{
    // Must come before any provider is made, since Fixture::logic() expects accountLogic() to be
    // of this class.
    UserAccountSyncLogic::registerLogic();
}

void UserAccountSyncLogicTest::cleanupTestCase()
{
    LogicFactory::unregisterLogic(UserAccount::staticGetClassLogic());
}

// Opens the same folder twice. The first opening must create the list, the default profile, its
// keychain item and its folder; the second must find them and write nothing.
void UserAccountSyncLogicTest::freshDocumentsGetTheDefaultProfileOnce()
{
    Fixture f;
    {
        ListFile file(f.listPath());
        QCOMPARE(file.rows("SELECT * FROM service"),
                 QList<QStringList>({{"15", "1", "1", "0", "0"}}));
        QStringList columns;
        // In table_info, column 0 is the position and column 1 the name.
        for (const QStringList& row : file.rows("PRAGMA table_info(account)"))
            columns.append(row.value(1));
        // The order counts in this comparison. There is no password column, as the PIN digest
        // lives in the keychain.
        QCOMPARE(columns,
                 QStringList({"primaryKey", "name", "isLast", "email", "dateLastSendiCloud",
                              "dateLastChangeAccount", "allDataSendToiCloud", "allFilesDownload",
                              "dateDownloadFile", "typeDownloadDatabase", "enableResetPassword"}));
        QCOMPARE(file.rows("SELECT primaryKey, name, isLast, typeDownloadDatabase FROM account"),
                 QList<QStringList>({{kDefaultKey, "User", "1", "0"}}));
    }
    QCOMPARE(f.storedDigest(kDefaultKey), kNoPinDigest);
    const std::shared_ptr<UserAccount> last = f.provider->lastAccount();
    QVERIFY(last);
    QCOMPARE(last->primaryKey(), kDefaultKey);
    QVERIFY(!last->hasPassword());
    QVERIFY(QFileInfo(f.docs.filePath("." + kDefaultKey)).isDir());
    QCOMPARE(f.provider->getStatisticProfileCount(), 1);

    // The temporary connection closes at the end of the statement, so the test holds nothing open
    // while the provider is closed and reopened.
    const QList<QStringList> before = ListFile(f.listPath()).rows("SELECT * FROM account");
    // Counting changes also catches a digest written again with the same value, which reading the
    // item would not show.
    const int keychainChanges = f.docs.keychain().changeCount();
    f.close();
    f.open();
    QCOMPARE(ListFile(f.listPath()).rows("SELECT * FROM account"), before);
    QCOMPARE(f.docs.keychain().changeCount(), keychainChanges);
    QCOMPARE(f.localNames(), QStringList({"User"}));
    QCOMPARE(f.provider->lastAccount()->primaryKey(), kDefaultKey);
}

// Sets up its own folder without Fixture, whose constructor opens a provider at once. Here the old
// file has to exist before the provider does.
void UserAccountSyncLogicTest::olderListFileIsMovedAndUpgraded()
{
    const QString key = QStringLiteral("5F0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B");
    test::TestDocuments docs;
    {
        sqlite3* created = nullptr;
        QCOMPARE(sqlite3_open(docs.filePath("accounts.sql").toUtf8().constData(), &created),
                 SQLITE_OK);
        // The older table has four columns, one of them a password, and the file lies under a name
        // without the leading dot.
        const QByteArray sql =
            "CREATE TABLE account (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, "
            "isLast INTEGER, password TEXT);"
            "INSERT INTO account VALUES ('" +
            key.toUtf8() + "', 'Old', 1, '');";
        QCOMPARE(sqlite3_exec(created, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the provider starts, because the file is about to be moved.
        sqlite3_close(created);
    }

    auto shell = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(shell);
    {
        // The inner block ends the provider before the moved file is checked, and the wait inside
        // it lets pool work finish first.
        AccountDataProvider provider;
        auto* logic = dynamic_cast<UserAccountSyncLogic*>(provider.accountLogic());
        QVERIFY(logic);
        QCOMPARE(Fixture::namesOf(logic->arrayObject()), QStringList({"Old"}));
        QCOMPARE(provider.lastAccount()->primaryKey(), key);
        QVERIFY(test::waitForBackgroundIdle());
    }
    ShellHooks::setCurrent(nullptr);

    QVERIFY(!QFile::exists(docs.filePath("accounts.sql")));
    ListFile file(docs.filePath(".accounts.sql"));
    QCOMPARE(file.value("SELECT versionNumber FROM service"), QString("15"));
    QCOMPARE(file.rows("SELECT primaryKey, name, isLast FROM account"),
             QList<QStringList>({{key, "Old", "1"}}));
    // Eleven columns, as many as a fresh file has, up from the four created above.
    QCOMPARE(file.rows("PRAGMA table_info(account)").size(), 11);
    QVERIFY(shell->errorAlerts().isEmpty());
}

void UserAccountSyncLogicTest::everyStoredFieldReadsBack()
{
    Fixture f;
    // The clock stands at a date none of the fields uses, so a stray stamp would show up as 14 May
    // 2013.
    ScopedFixedClock clock(QDateTime(QDate(2013, 5, 14), QTime(9, 30)));
    auto account = std::make_shared<UserAccount>();
    account->setName("Household");
    account->setEmail("me@example.org");
    account->setPassword("2468");
    account->setDateLastSendiCloud(QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5)));
    account->setDateLastChangeAccount(QDateTime(QDate(2012, 6, 7), QTime(8, 9, 10)));
    account->setDateDownloadFile(QDateTime(QDate(2011, 11, 12), QTime(13, 14, 15)));
    account->setAllDataSendToiCloud(false);
    account->setAllFilesDownload(true);
    account->setTypeDownloadDatabase(3);
    account->setEnableResetPassword(false);
    QVERIFY(f.logic().addAccount(account, false));
    const QString key = account->primaryKey();
    // What is stored for the PIN "2468" is its digest, and password() gives the same digest after
    // reading back.
    QCOMPARE(f.storedDigest(key), QString("e83f65bf5e994454964ddb4343bfbf42"));

    f.close();
    f.open();
    const std::shared_ptr<UserAccount> read = f.logic().getAccount(key);
    QVERIFY(read);
    // A different object proves that the values below come from storage and not from the instance
    // that was added.
    QVERIFY(read != account);
    QCOMPARE(read->name(), QString("Household"));
    QVERIFY(!read->isLast());
    QCOMPARE(read->email(), QString("me@example.org"));
    QCOMPARE(read->password(), QString("e83f65bf5e994454964ddb4343bfbf42"));
    QVERIFY(read->accountPasswordEqual("2468"));
    QCOMPARE(read->dateLastSendiCloud(), QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(read->dateLastChangeAccount(), QDateTime(QDate(2012, 6, 7), QTime(8, 9, 10)));
    QCOMPARE(read->dateDownloadFile(), QDateTime(QDate(2011, 11, 12), QTime(13, 14, 15)));
    QVERIFY(!read->allDataSendToiCloud());
    QVERIFY(read->allFilesDownload());
    QCOMPARE(read->typeDownloadDatabase(), 3);
    QVERIFY(!read->enableResetPassword());
    // A second lookup returns the same object, so a change made through one holder is seen by the
    // others.
    QVERIFY(f.logic().getAccount(key) == read);

    // A profile leaving the in-step state keeps that state as its previous one.
    QVERIFY(ListFile(f.listPath()).execute("UPDATE account SET typeDownloadDatabase = 2"));
    QVERIFY(f.logic().reloadObject(read));
    // The stored value goes from 3 to 2 to 1 with a reload after each step. Without the reload in
    // between, the object would never hold the 2 that it must remember. The update has no WHERE
    // and changes the default profile's row too.
    QVERIFY(ListFile(f.listPath()).execute("UPDATE account SET typeDownloadDatabase = 1"));
    QVERIFY(f.logic().reloadObject(read));
    QCOMPARE(read->typeDownloadDatabase(), 1);
    QCOMPARE(read->previousMainTypeDownloadDatabase(), 2);
}

void UserAccountSyncLogicTest::sameKeyTwiceKeepsTheSecondObject()
{
    Fixture f;
    const QString key = QStringLiteral("11111111-2222-4333-8444-555555555555");
    // A blank account lets the test choose the key, which is how two objects come to share one.
    auto first = std::make_shared<UserAccount>(BaseObject::blank);
    first->setPrimaryKey(key);
    first->setName("First");
    auto second = std::make_shared<UserAccount>(BaseObject::blank);
    second->setPrimaryKey(key);
    second->setName("Second");

    f.logic().checkContainsObject(first);
    f.logic().checkContainsObject(second);
    // Offering an object that is already in the list must not add it again.
    f.logic().checkContainsObject(second);
    QCOMPARE(f.localNames(), QStringList({"User", "Second"}));
    QCOMPARE(f.logic().arrayAllObject().count(second), 1);
    QVERIFY(!f.logic().arrayAllObject().contains(first));
}

void UserAccountSyncLogicTest::listShowsLocalByNameThenCloudOnly()
{
    Fixture f;
    QVERIFY(f.added("alpha"));
    QVERIFY(f.added("Zed"));
    QVERIFY(f.added("beta"));

    auto cloudProfile = [](const QString& name) {
        auto account = std::make_shared<UserAccount>();
        account->setName(name);
        // Marks the profile as not yet downloaded; addAccountFromiCloud() clears the mark.
        account->setLoading(true);
        return account;
    };
    const auto cloudLower = cloudProfile("cloud b");
    const auto cloudUpper = cloudProfile("Cloud A");
    const auto arriving = cloudProfile("Arriving");
    // Given out of order on purpose, so that the order below can only come from the list call.
    f.logic().setArrayOnlyCloudAccount({cloudLower, arriving, cloudUpper});

    // Names compare by character code within each group, so capitals come before small letters:
    // Zed before alpha, and Cloud A before cloud b.
    QCOMPARE(Fixture::namesOf(f.logic().allAccountForList()),
             QStringList({"User", "Zed", "alpha", "beta", "Arriving", "Cloud A", "cloud b"}));

    // Once downloaded, a cloud profile is listed once, among the local ones.
    QVERIFY(f.logic().addAccountFromiCloud(arriving));
    QVERIFY(!arriving->loading());
    QCOMPARE(Fixture::namesOf(f.logic().allAccountForList()),
             QStringList({"Arriving", "User", "Zed", "alpha", "beta", "Cloud A", "cloud b"}));
    // The cloud array itself keeps the order it was given; sorting for the list does not touch it.
    QCOMPARE(Fixture::namesOf(f.logic().arrayOnlyCloudAccount()),
             QStringList({"cloud b", "Cloud A"}));
}

// The date is stamped when the edit is sent or when there is none yet. Only an unsent edit of a
// profile with a date leaves it alone.
void UserAccountSyncLogicTest::editStampsTheChangeDateWhenSending_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("hadDate");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("sending stamps over an old date") << true << true << true;
    QTest::newRow("without sending the old date stays") << false << true << false;
    QTest::newRow("without sending a missing date is stamped") << false << false << true;
}

void UserAccountSyncLogicTest::editStampsTheChangeDateWhenSending()
{
    QFETCH(bool, send);
    QFETCH(bool, hadDate);
    QFETCH(bool, stamped);
    Fixture f;
    const QDateTime old(QDate(2012, 3, 4), QTime(5, 6, 7));
    const QDateTime now(QDate(2013, 5, 14), QTime(9, 30));
    ScopedFixedClock clock(now);

    const std::shared_ptr<UserAccount> account = f.provider->lastAccount();
    account->setName("Renamed");
    // A default QDateTime is invalid and stands for a missing date.
    account->setDateLastChangeAccount(hadDate ? old : QDateTime());
    QVERIFY(f.logic().editAccount(account, send));

    const QDateTime expected = stamped ? now : old;
    QCOMPARE(account->dateLastChangeAccount(), expected);
    ListFile file(f.listPath());
    // Dates are stored as seconds since the epoch in a real column, hence the ".0". With the local
    // time at UTC, 9:30 on 14 May 2013 is read as "1368523800.0".
    QCOMPARE(
        file.rows("SELECT name, dateLastChangeAccount FROM account"),
        QList<QStringList>({{"Renamed", QString::number(expected.toSecsSinceEpoch()) + ".0"}}));
}

void UserAccountSyncLogicTest::saveLastAccountMarksOnlyTheLastProfile()
{
    Fixture f;
    const auto other = f.added("Other");
    QVERIFY(other);

    // This changes the provider's choice; the marks in the rows are checked after
    // saveLastAccount().
    f.provider->setLastAccount(other);
    QVERIFY(f.logic().saveLastAccount());
    QCOMPARE(ListFile(f.listPath()).rows("SELECT name FROM account WHERE isLast = 1"),
             QList<QStringList>({{"Other"}}));
    QVERIFY(other->isLast());
    QVERIFY(!f.logic().getAccount(kDefaultKey)->isLast());

    // Null is a valid choice and means that no profile is the last one. The save then clears the
    // marks in the rows and in the loaded objects.
    f.provider->setLastAccount(nullptr);
    QVERIFY(f.logic().saveLastAccount());
    QCOMPARE(ListFile(f.listPath()).value("SELECT count(*) FROM account WHERE isLast <> 0"),
             QString("0"));
    for (const auto& account : f.logic().arrayObject())
        QVERIFY(!account->isLast());
    // There is no falling back to the default profile once the marks are gone.
    QVERIFY(!f.logic().getLastAccount());
}

void UserAccountSyncLogicTest::failedAddChangesNothing_data()
{
    QTest::addColumn<bool>("duplicateKey");
    QTest::newRow("key already taken") << true;
    QTest::newRow("keychain refuses the PIN") << false;
}

// Makes an add fail for two different reasons and expects the same outcome: no row, no list entry,
// no notice to observers, no change date on the object and exactly one alert.
void UserAccountSyncLogicTest::failedAddChangesNothing()
{
    QFETCH(bool, duplicateKey);
    Fixture f;
    QObject screen;
    int told = 0;
    f.logic().addTarget(&screen, [&told] { ++told; });

    auto account = std::make_shared<UserAccount>(BaseObject::blank);
    account->setPrimaryKey(duplicateKey ? kDefaultKey
                                        : QStringLiteral("22222222-3333-4444-8555-666666666666"));
    account->setName("Intruder");
    account->setPassword("9999");
    // Refusal starts only after the fixture is open, because opening a fresh folder has to store
    // the default profile's item.
    if (!duplicateKey)
        f.docs.keychain().setRefusingChanges(true);

    // Asks for sending, the path on which a successful add also makes a folder, so the failed one
    // has more to leave behind.
    QVERIFY(!f.logic().addAccount(account, true));
    QCOMPARE(f.localNames(), QStringList({"User"}));
    QCOMPARE(ListFile(f.listPath()).rows("SELECT name FROM account"),
             QList<QStringList>({{"User"}}));
    QCOMPARE(told, 0);
    QVERIFY(!account->dateLastChangeAccount().isValid());
    QCOMPARE(f.shell->errorAlerts(), QStringList({Strings::text("ErrorWorkDatabaseMessage")}));
    // The taken key's profile keeps its own PIN; the refused one left no folder behind.
    QCOMPARE(f.storedDigest(kDefaultKey), kNoPinDigest);
    // With the taken key the lookup finds the default profile; with the new key it must find
    // nothing. Neither may be the refused object.
    QVERIFY(f.logic().getAccount(account->primaryKey()) != account);
    if (!duplicateKey)
        QVERIFY(!QFileInfo::exists(f.docs.filePath("." + account->primaryKey())));
}

void UserAccountSyncLogicTest::refusedPinOnEditKeepsTheStoredProfile()
{
    Fixture f;
    const std::shared_ptr<UserAccount> account = f.provider->lastAccount();
    const QDateTime changed = account->dateLastChangeAccount();

    // The default profile's item was stored before this, so the digest checked later is the one
    // from opening.
    f.docs.keychain().setRefusingChanges(true);
    account->setName("Renamed");
    account->setPassword("2468");
    // The refused PIN must undo the whole edit. The name and change date go back in the object
    // too, not only in the file, so the screen and the list cannot disagree.
    QVERIFY(!f.logic().editAccount(account, true));
    QVERIFY(!account->hasPassword());
    QCOMPARE(account->name(), QString("User"));
    QCOMPARE(account->dateLastChangeAccount(), changed);
    QCOMPARE(f.storedDigest(kDefaultKey), kNoPinDigest);
    QCOMPARE(ListFile(f.listPath()).value("SELECT name FROM account"), QString("User"));
    QCOMPARE(f.shell->errorAlerts(), QStringList({Strings::text("ErrorWorkDatabaseMessage")}));

    // The same change goes through once the keychain takes it.
    f.docs.keychain().setRefusingChanges(false);
    // The PIN is set again because the refused edit put the object back to its stored state.
    account->setPassword("2468");
    QVERIFY(f.logic().editAccount(account, false));
    QCOMPARE(f.storedDigest(kDefaultKey), QString("e83f65bf5e994454964ddb4343bfbf42"));
}

void UserAccountSyncLogicTest::foreignKeysNeverNameAFolder()
{
    Fixture f;
    // A folder the key "../x" would reach from the documents folder.
    QVERIFY(QDir(f.docs.path()).mkpath("../x"));
    const QString reachable = QDir(f.docs.path()).filePath("../x");
    QVERIFY(
        ListFile(f.listPath())
            .execute("INSERT INTO account (primaryKey, name, isLast) VALUES ('../x', 'Bad', 0)"));

    // Drops the loaded objects, so the next call reads the rows again and meets the inserted one.
    f.logic().clearArrays();
    QCOMPARE(f.localNames(), QStringList({"User"}));
    QVERIFY(!f.logic().getAccount("../x"));

    // Built by hand to reach delete and add directly, without the reading step that skips such a
    // row.
    auto bad = std::make_shared<UserAccount>(BaseObject::blank);
    bad->setPrimaryKey("../x");
    bad->setName("Bad");
    QVERIFY(!f.logic().deleteAccount(bad, false));
    QVERIFY(!f.logic().addAccount(bad, true));
    QVERIFY(QFileInfo(reachable).isDir());
    // The default row and the inserted one. The refused delete took nothing away and the refused
    // add brought nothing in.
    QCOMPARE(ListFile(f.listPath()).value("SELECT count(*) FROM account"), QString("2"));
}

// The cloud hears of a delete only when it is on and sending is asked for. A stop follows only
// when the deleted profile was the open one. The %1 stands for the profile's name, which differs
// from row to row.
void UserAccountSyncLogicTest::deleteRemovesRowFolderAndTellsCloud_data()
{
    QTest::addColumn<bool>("deleteOpenProfile");
    QTest::addColumn<bool>("cloudOn");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QStringList>("cloudCalls");
    QTest::newRow("open profile, cloud on, sending")
        << true << true << true << QStringList({"delete %1 3", "stop"});
    QTest::newRow("another profile, cloud on, sending")
        << false << true << true << QStringList({"delete %1 3"});
    QTest::newRow("cloud off") << true << false << true << QStringList();
    QTest::newRow("without sending") << true << true << false << QStringList();
}

void UserAccountSyncLogicTest::deleteRemovesRowFolderAndTellsCloud()
{
    QFETCH(bool, deleteOpenProfile);
    QFETCH(bool, cloudOn);
    QFETCH(bool, send);
    QFETCH(QStringList, cloudCalls);
    Fixture f;
    // Added with sending so that its folder is made; the default profile has one from opening.
    const auto other = f.added("Other", true);
    QVERIFY(other);
    const auto victim = deleteOpenProfile ? f.provider->lastAccount() : other;
    const QString folder = victim->accountPath();
    // A nested folder with a file in it makes sure that the delete removes contents and not just
    // an empty folder.
    QVERIFY(QDir().mkpath(folder + "/Attachments"));
    QVERIFY(QFile(folder + "/Attachments/a.png").open(QIODevice::WriteOnly));
    f.provider->systemInfo()->setUseiCloud(cloudOn);
    // Lets the add's own cloud hand-over finish, so that its call is counted as earlier and not
    // taken for part of the delete.
    QVERIFY(test::waitForBackgroundIdle());
    const int callsBefore = f.cloud->all().size();

    QVERIFY(f.logic().deleteAccount(victim, send));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!f.logic().accountExistsByPrimaryKey(victim->primaryKey()));
    QVERIFY(!f.localNames().contains(victim->name()));
    QVERIFY(!f.provider->getObject(victim->primaryKey()));
    // Only deleting the open profile leaves the provider without a last account.
    QCOMPARE(f.provider->lastAccount() == nullptr, deleteOpenProfile);
    // For the open profile "delete %1 3" becomes "delete User 3".
    cloudCalls.replaceInStrings("%1", victim->name());
    // Compared without waiting: the calls of a delete are recorded by the time it returns.
    QCOMPARE(f.cloud->all().mid(callsBefore), cloudCalls);
}

// The profile's folder is a link to a place outside the documents folder. The delete must refuse
// as a whole, keeping the row and list entry as well as the files behind the link.
void UserAccountSyncLogicTest::deleteRefusesAFolderLinkedOutside()
{
    Fixture f;
    const auto account = f.added("Linked");
    QVERIFY(account);
    QTemporaryDir outside;
    QVERIFY(QFile(outside.filePath("keep.txt")).open(QIODevice::WriteOnly));
    // Clears the name first, as a link cannot be made where something already exists.
    QDir(account->accountPath()).removeRecursively();
    QVERIFY(QFile::link(outside.path(), account->accountPath()));

    QVERIFY(!f.logic().deleteAccount(account, false));
    QVERIFY(QFile::exists(outside.filePath("keep.txt")));
    QVERIFY(f.logic().accountExistsByPrimaryKey(account->primaryKey()));
    QVERIFY(f.localNames().contains("Linked"));
}

// The folder depends on sending alone, while the cloud call also needs the cloud to be available.
void UserAccountSyncLogicTest::addWithSendingMakesTheFolderAndSends_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("cloudAvailable");
    QTest::addColumn<bool>("folderMade");
    QTest::addColumn<QStringList>("cloudCalls");
    QTest::newRow("sending, cloud available")
        << true << true << true << QStringList({"send New 1"});
    QTest::newRow("sending, cloud unavailable") << true << false << true << QStringList();
    QTest::newRow("without sending") << false << true << false << QStringList();
}

void UserAccountSyncLogicTest::addWithSendingMakesTheFolderAndSends()
{
    QFETCH(bool, send);
    QFETCH(bool, cloudAvailable);
    QFETCH(bool, folderMade);
    QFETCH(QStringList, cloudCalls);
    Fixture f;
    // Settles work left from opening before the calls are counted.
    QVERIFY(test::waitForBackgroundIdle());
    CloudUserAccountSync::setAvailability([cloudAvailable] { return cloudAvailable; });
    const int callsBefore = f.cloud->all().size();

    const auto account = f.added("New", send);
    QVERIFY(account);
    // The send runs on the pool, so reading the log without this wait could miss it.
    QVERIFY(test::waitForBackgroundIdle());
    QCOMPARE(QFileInfo(account->accountPath()).isDir(), folderMade);
    QCOMPARE(f.cloud->all().mid(callsBefore), cloudCalls);
    QVERIFY(f.provider->getObject(account->primaryKey()) == account);
}

void UserAccountSyncLogicTest::unreadablePinItemKeepsTheProfileClosed()
{
    // A keychain that cannot be read at all, as a locked one.
    class UnreadableKeychain final : public KeychainBackend
    {
    public:
        KeychainReadResult read(const QString&, const QString&) override
        {
            KeychainReadResult result;
            // A failed read, as opposed to an item that does not exist. The logic must not take it
            // for a profile without a PIN.
            result.status = KeychainStatus::Failed;
            return result;
        }
        KeychainResult write(const QString&, const QString&, const QString&) override { return {}; }
        KeychainResult remove(const QString&, const QString&) override { return {}; }
        KeychainReadResult readFirst(const QString& service) override { return read(service, {}); }
    };

    Fixture f;
    const auto protectedProfile = f.added("Protected");
    QVERIFY(protectedProfile);
    f.close();

    // Swapped in while no provider is open, so the next opening reads its items through this
    // backend from the start.
    KeychainItem::setBackend(std::make_shared<UnreadableKeychain>());
    f.open();
    // The default profile is missing as well: having no PIN is also known only from a keychain
    // item.
    QVERIFY(f.logic().arrayObject().isEmpty());
    QVERIFY(!f.logic().getAccount(protectedProfile->primaryKey()));
    QVERIFY(!f.provider->lastAccount());
    // The profiles are still there, so no default profile is added over them.
    QCOMPARE(ListFile(f.listPath()).value("SELECT count(*) FROM account"), QString("2"));
}

void UserAccountSyncLogicTest::cloudSwitchesMarkEveryProfile()
{
    Fixture f;
    const QDateTime sent(QDate(2013, 1, 1), QTime(12, 0));
    const QDateTime now(QDate(2013, 5, 14), QTime(9, 30));
    ScopedFixedClock clock(now);
    const auto sentBefore = f.added("Sent before");
    QVERIFY(sentBefore);
    sentBefore->setDateLastSendiCloud(sent);
    sentBefore->setTypeDownloadDatabase(2);
    // Stores the send date and the 2 without sending, so that the switches below start from known
    // rows.
    QVERIFY(f.logic().editAccount(sentBefore, false));

    QVERIFY(f.logic().setiCloudOn());
    ListFile file(f.listPath());
    // Both rows are reset, the default profile's as well as the edited one. The two zeros read
    // differently because one column holds reals and the other integers.
    QCOMPARE(file.rows("SELECT allDataSendToiCloud, typeDownloadDatabase FROM account"),
             QList<QStringList>({{"0.0", "0"}, {"0.0", "0"}}));
    QCOMPARE(sentBefore->typeDownloadDatabase(), 0);
    // The 2 from before the switch is kept as the previous state, as it is on a reload.
    QCOMPARE(sentBefore->previousMainTypeDownloadDatabase(), 2);

    QVERIFY(f.logic().saveDateiCloudOff());
    // Switching off dates only profiles that have no send date yet: "Sent before" keeps 1 January,
    // and User gets the fixed present.
    QCOMPARE(file.rows("SELECT name, dateLastSendiCloud FROM account ORDER BY name"),
             QList<QStringList>({{"Sent before", QString::number(sent.toSecsSinceEpoch()) + ".0"},
                                 {"User", QString::number(now.toSecsSinceEpoch()) + ".0"}}));
    QCOMPARE(f.provider->lastAccount()->dateLastSendiCloud(), now);
}

void UserAccountSyncLogicTest::observersAreToldOnTheMainThread()
{
    Fixture f;
    auto screen = std::make_unique<QObject>();
    auto closedScreen = std::make_unique<QObject>();
    QList<QThread*> toldOn;
    int closedTold = 0;
    f.logic().addTarget(screen.get(), [&toldOn] { toldOn.append(QThread::currentThread()); });
    f.logic().addTarget(closedScreen.get(), [&closedTold] { ++closedTold; });
    // Destroyed without removeTarget(). Its callback must not run from then on, and the count
    // stays zero to the end.
    closedScreen.reset();

    QVERIFY(f.added("On main"));
    // The observer has been told once, on this thread, before the add returned.
    QVERIFY(toldOn == QList<QThread*>({QThread::currentThread()}));

    std::atomic<bool> done = false;
    // Stays at -1 if the worker's add fails, which then differs from the 2 expected below.
    std::atomic<int> toldWhenReturned = -1;
    std::thread worker([&] {
        auto account = std::make_shared<UserAccount>();
        account->setName("From a worker");
        // The count is taken right after the add returns on the worker. A value of 2 shows that
        // the add waited until the main thread had told the observer.
        if (f.logic().addAccount(account, false))
            toldWhenReturned = int(toldOn.size());
        done = true;
    });
    // Keeps the main thread's event loop running while the worker waits for it. Joining straight
    // away would block this thread, and the worker's add could never finish.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    worker.join();
    QCOMPARE(toldWhenReturned.load(), 2);
    QVERIFY(toldOn == QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(closedTold, 0);

    f.logic().removeTarget(screen.get());
    QVERIFY(f.added("Unwatched"));
    // Still two, so the removed observer did not hear of the last add.
    QCOMPARE(toldOn.size(), 2);
}

// Runs the cases under a QCoreApplication, which needs no display and still gives the main thread
// the event loop used above.
QTEST_GUILESS_MAIN(UserAccountSyncLogicTest)
#include "tst_useraccountsynclogic.moc"
