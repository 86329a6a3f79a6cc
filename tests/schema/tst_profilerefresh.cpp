#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/AccountSystemInfo.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileDefaultsLogic.h"
#include "storage/ProfileRefreshLogic.h"
#include "storage/SettingsHandler.h"
#include "support/EventLog.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

using namespace dorvask;

namespace {

// Application version during the tests. init() also stores it as the last version seen, so a test
// gets a "new version" by storing "1.0" instead.
const QString kBundle = QStringLiteral("1.1");
// Step for moving the Clock to the next day: 24 * 60 * 60 = 86400 seconds.
constexpr qint64 kDay = 24 * 60 * 60;

// What the refresh asked, in order, each call as "<step>@<thread>" where the thread is "main",
// "load" (the loading queue of the provider the call reached) or "pool".
using test::EventLog;

QString threadOf(BaseProvider* provider)
{
    // Checked first, so on the main thread the provider is not touched at all.
    if (isMainThread())
        return QStringLiteral("main");
    if (provider != nullptr && provider->q_loadData().isCurrentThread())
        return QStringLiteral("load");
    // Whatever is left: no provider was given, or the thread is not this provider's loading queue.
    // The loading queue of another provider also ends up here.
    return QStringLiteral("pool");
}

// What the fixture tells the logics and reads back from them.
struct Recorder
{
    // Filled from the main thread and from the loading queue within the same refresh.
    EventLog events;
    // Keys of the profiles whose statement files were scanned.
    EventLog scannedProfiles;
    // Atomic because a test sets the outcome on the main thread while the repair reads it on the
    // loading queue.
    std::atomic<bool> repairOneSucceeds{true};
    std::atomic<bool> repairTwoSucceeds{true};
    // Enough for a day of use to count.
    std::atomic<qint64> transactions{5};
};

// One logic that answers every refresh question and records it; registered under each logic
// name the refresh asks for.
class RefreshLogic : public LogicObject,
                     public CurrencyRefreshLogic,
                     public TransactionRefreshLogic,
                     public BalanceRefreshLogic,
                     public BankPresetsLogic,
                     public OfxFilesRefreshLogic
{
public:
    RefreshLogic(BaseProvider& owner, Recorder& recorder)
        : m_owner(&owner)
        , m_recorder(recorder)
    {}

    // Replaces the owner that later entries are tagged against. Null is allowed, as both users of
    // m_owner handle it.
    void setProvider(BaseProvider* provider) override { m_owner = provider; }
    void removeAllTarget() override {}
    void clearArrays() override {}

    // The delegate is really kept, unlike the empty overrides above, because the download test
    // reads it back to see whether a rates download counts as running.
    CurrencyLogicDelegate* delegate() const override { return m_delegate; }
    void setDelegate(CurrencyLogicDelegate* delegate) override { m_delegate = delegate; }
    // Only notes the request. No download starts and no callback comes, so the delegate stays set
    // until a test calls one of the provider's callbacks itself.
    void updateCurrencyRatesIfNeed() override { record(QStringLiteral("rates")); }
    void checkUnknownCurrency() override { record(QStringLiteral("unknown currencies")); }

    void setNeedReloadNotification(bool need) override
    {
        // kLoadingOrder holds only "reminders", so a call with false shows up as a mismatch
        // instead of passing unnoticed.
        record(need ? QStringLiteral("reminders") : QStringLiteral("no reminders"));
    }
    bool removeDuplicateTransactionSummerTime() override
    {
        record(QStringLiteral("repair 1"));
        // Success moves the stored stage from 1 to 2. On failure it stays 1 and the second repair
        // is not asked for in that refresh.
        return m_recorder.repairOneSucceeds;
    }
    void registerAutomaticTransactions() override { record(QStringLiteral("register")); }
    void recalculateOverdueTransactionArray() override { record(QStringLiteral("overdue")); }
    qint64 getTransactionsCount() override { return m_recorder.transactions; }

    bool offReconcilationForAllBalanceNotUseReconcilation() override
    {
        record(QStringLiteral("repair 2"));
        // Success moves the stage from 2 to 3. On failure it stays 2, so the next refresh asks for
        // this repair again.
        return m_recorder.repairTwoSucceeds;
    }
    int getStatisticBalanceCount(qint32 /*balanceType*/) override { return 1; }

    bool updateDatabase() override
    {
        record(QStringLiteral("presets"));
        return true;
    }

    void firstLoadOfOfxFiles() override
    {
        record(QStringLiteral("statement scan"));
        // The event above shows that a scan was asked for, this entry shows for which profile. A
        // scan without an owner still leaves an entry, with an empty key.
        m_recorder.scannedProfiles.add(m_owner != nullptr ? m_owner->accountPrimaryKey()
                                                          : QString());
    }

private:
    void record(const QString& step)
    {
        // The thread is worked out here, on the caller's thread, so the tag names the thread that
        // made the call.
        m_recorder.events.add(step + QLatin1Char('@') + threadOf(m_owner));
    }

    // Not owned; the factory passes in the provider that the logic is made for.
    BaseProvider* m_owner;
    Recorder& m_recorder;
    CurrencyLogicDelegate* m_delegate = nullptr;
};

// The shell's pages and statistics, recorded with their thread. The statistics run on the
// loading queue of the provider under test.
class RefreshHooks : public RecordingShellHooks
{
public:
    // Takes the atomic itself and not its present value, because init() builds the hooks before
    // any provider is open and tests change the watched provider later.
    RefreshHooks(Recorder& recorder, std::atomic<BaseProvider*>& provider)
        : m_recorder(recorder)
        , m_provider(provider)
    {}
    void showWhatsNewAlertIfNeed() override { record(QStringLiteral("whats new")); }
    void showFirstRunAlert() override { record(QStringLiteral("first run")); }
    void sendAnalyticsStatisticsDataIfNeed() override { record(QStringLiteral("statistics")); }

private:
    void record(const QString& step)
    {
        // Loads the watched provider anew at each call. While it is null, a call off the main
        // thread is tagged "pool".
        m_recorder.events.add(step + QLatin1Char('@') + threadOf(m_provider.load()));
    }

    Recorder& m_recorder;
    std::atomic<BaseProvider*>& m_provider;
};

// Records only the request to start the cloud; the other calls are accepted and leave no trace.
class RecordingCloud : public CloudUserAccountSync
{
public:
    explicit RecordingCloud(Recorder& recorder)
        : m_recorder(recorder)
    {}
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    void startiCloudIfNeed() override
    {
        // No provider is passed, so the tag can only be "main" or "pool".
        m_recorder.events.add(QStringLiteral("start cloud@") + threadOf(nullptr));
    }

private:
    Recorder& m_recorder;
};

// Reads the repair stage over a connection of its own, so it sees what has been committed to the
// file and not the record the provider keeps in memory. Returns -1 if the file cannot be opened,
// the query fails or there is no row, which matches none of the stages 1 to 3 that the tests
// expect.
int storedStage(const QString& databasePath)
{
    sqlite3* db = nullptr;
    int stage = -1;
    // Read-only mode also keeps SQLite from creating an empty database when the path is wrong; the
    // open then fails and the result is -1.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT versionNumberNotRelativeiCloud FROM service", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            stage = sqlite3_column_int(statement, 0);
        // Has to come before the close, which would refuse while a statement is still open. After
        // a failed prepare the pointer is null and this does nothing.
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then. Closing
    // null does nothing.
    sqlite3_close(db);
    return stage;
}

// The full loading part for a new profile at stage 1 when both repairs succeed. A profile at a
// later stage leaves out the repairs it has already had. The statistics entry comes from
// RefreshHooks, the others from RefreshLogic.
const QStringList kLoadingOrder = {
    "presets@load",    "reminders@load",          "repair 1@load",
    "repair 2@load",   "register@load",           "overdue@load",
    "statistics@load", "unknown currencies@load", "statement scan@load",
};

} // namespace

class ProfileRefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRunStoresTheVersionAndOffersTheCloudOnlyWhenUnused_data();
    void firstRunStoresTheVersionAndOffersTheCloudOnlyWhenUnused();
    void newVersionShowsWhatsNewAndRefreshesPresetsOnce();
    void stepsRunInOrderOnTheirThreadsAndTheCloudStartsAtOnce();
    void repairsMoveTheStageOnOnlyAfterSuccess_data();
    void repairsMoveTheStageOnOnlyAfterSuccess();
    void automaticRatesFollowTheUserDefault_data();
    void automaticRatesFollowTheUserDefault();
    void oneDownloadRunsUntilACallbackClearsTheDelegate_data();
    void oneDownloadRunsUntilACallbackClearsTheDelegate();
    void daysOfUseAreCountedOffTheMainThreadOnceCountingStarted_data();
    void daysOfUseAreCountedOffTheMainThreadOnceCountingStarted();
    void releasedProviderHasNothingRunAgainstIt();
    void statementScanIsAskedOfTheProfileOpenNow();
    void refreshOfAClosedDatabaseRunsToItsEnd();
    void theServiceRecordStaysReadableWhileItsWriteWaits();

private:
    [[nodiscard]] std::shared_ptr<DatabaseProvider> openProfile(const QString& key);
    // Runs the refresh and waits until it and everything it handed on are over.
    [[nodiscard]] bool refreshAndSettle(DatabaseProvider& provider);
    [[nodiscard]] QString databasePath(const QString& key) const;

    std::unique_ptr<test::TestDocuments> m_documents;
    // Lives as long as the test object, so init() has to clear what the previous test or data row
    // left in it.
    Recorder m_recorder;
    // The provider whose loading queue RefreshHooks compares against. Not owned, and atomic
    // because the hooks read it on the loading queue.
    std::atomic<BaseProvider*> m_watched{nullptr};
    std::shared_ptr<RefreshHooks> m_hooks;
    // Owned here, while the profile list gets only a raw pointer to it.
    std::unique_ptr<RecordingCloud> m_cloud;
    std::shared_ptr<test::FakeProfileList> m_profiles;
    std::shared_ptr<UserAccount> m_account;
    QString m_key;
    // Counts calls of the observer, not days: two refreshes on one day raise it by 2 while the
    // stored number of days goes up by 1.
    std::atomic<int> m_countings{0};
    std::atomic<int> m_countingsOnMain{0};
};

void ProfileRefreshTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    QCoreApplication::setApplicationVersion(kBundle);
    m_recorder.events.clear();
    m_recorder.scannedProfiles.clear();
    m_recorder.repairOneSucceeds = true;
    m_recorder.repairTwoSucceeds = true;
    m_hooks = std::make_shared<RefreshHooks>(m_recorder, m_watched);
    ShellHooks::setCurrent(m_hooks);

    m_account = std::make_shared<UserAccount>();
    m_key = m_account->primaryKey();
    m_cloud = std::make_unique<RecordingCloud>(m_recorder);
    m_profiles = std::make_shared<test::FakeProfileList>();
    m_profiles->setLastAccount(m_account);
    m_profiles->setSyncAccountLogic(m_cloud.get());
    OpenProfile::setAccountProvider(m_profiles);

    // The factory function makes a new RefreshLogic at each call, so the logics share the recorder
    // but each has its own owner and delegate.
    for (const QString& logic :
         {Currency::staticGetClassLogic(), Transaction::staticGetClassLogic(),
          Balance::staticGetClassLogic(), QStringLiteral("OfxBankInfoLogic"),
          QStringLiteral("OfxFileLogic")})
        LogicFactory::registerLogic(logic, [this](BaseProvider& provider) {
            return std::make_unique<RefreshLogic>(provider, m_recorder);
        });

    // Neither a first run nor a new version unless a test says so; counting not started.
    BaseSettingsHandler::setLastWhatsNewAppVersion(kBundle);
    // On by default, because the tests of order and of the single download expect "rates@main".
    UserDefaults::standard().setBool(true, QStringLiteral("autoUpdateCurrency"));
    m_countings = 0;
    m_countingsOnMain = 0;
    // The observer can run off the main thread, hence the atomic counters. It captures this test
    // object, so cleanup() replaces it with an empty one.
    BaseSettingsHandler::setIncCountOfAppLoadsObserverForTesting([this] {
        ++m_countings;
        if (isMainThread())
            ++m_countingsOnMain;
    });
}

void ProfileRefreshTest::cleanup()
{
    // Comes first, because work still under way may call the logics, hooks and cloud that are
    // removed below.
    QVERIFY(test::waitForBackgroundIdle());
    Clock::reset();
    BaseSettingsHandler::setIncCountOfAppLoadsObserverForTesting({});
    CloudUserAccountSync::setDeviceAvailability({});
    for (const QString& logic :
         {Currency::staticGetClassLogic(), Transaction::staticGetClassLogic(),
          Balance::staticGetClassLogic(), QStringLiteral("OfxBankInfoLogic"),
          QStringLiteral("OfxFileLogic")})
        LogicFactory::unregisterLogic(logic);
    OpenProfile::setDataProvider(nullptr);
    OpenProfile::setAccountProvider(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_watched = nullptr;
    // Released before m_cloud, to which the list was given a raw pointer in init().
    m_profiles.reset();
    m_cloud.reset();
    m_hooks.reset();
    m_documents.reset();
}

// Opens the profile and makes it both the watched provider and the one OpenProfile reports as
// open. A second call therefore takes both roles away from the first provider. Returns null, with
// both roles unchanged, if opening fails.
std::shared_ptr<DatabaseProvider> ProfileRefreshTest::openProfile(const QString& key)
{
    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(key);
    if (provider) {
        m_watched = provider.get();
        OpenProfile::setDataProvider(provider);
    }
    return provider;
}

// Returns false as soon as one of the waits fails, so callers wrap it in QVERIFY.
bool ProfileRefreshTest::refreshAndSettle(DatabaseProvider& provider)
{
    provider.updateDataAfterBackgroundOrStartApplication();
    // The loading queue is waited for twice, since background work finished in the middle wait may
    // have put something on it again.
    return test::waitForIdle(provider.q_loadData()) && test::waitForBackgroundIdle() &&
           test::waitForIdle(provider.q_loadData());
}

// For the key "K" this gives ".K/database.sql" in the documents folder. It has to match where the
// provider keeps its database, or storedStage() returns -1.
QString ProfileRefreshTest::databasePath(const QString& key) const
{
    return QDir(m_documents->path())
        .filePath(QLatin1Char('.') + key + QStringLiteral("/database.sql"));
}

void ProfileRefreshTest::firstRunStoresTheVersionAndOffersTheCloudOnlyWhenUnused_data()
{
    // The offer needs a cloud on the machine that is not yet in use, so only the first two rows
    // expect it. The version is stored and the day counted in all four.
    QTest::addColumn<bool>("storedEmptyText");
    QTest::addColumn<bool>("cloudOnMachine");
    QTest::addColumn<bool>("cloudInUse");
    QTest::addColumn<bool>("offered");
    QTest::newRow("nothing stored, cloud unused") << false << true << false << true;
    QTest::newRow("empty text stored, cloud unused") << true << true << false << true;
    QTest::newRow("no cloud on this machine") << false << false << false << false;
    QTest::newRow("cloud already in use") << true << true << true << false;
}

void ProfileRefreshTest::firstRunStoresTheVersionAndOffersTheCloudOnlyWhenUnused()
{
    QFETCH(bool, storedEmptyText);
    QFETCH(bool, cloudOnMachine);
    QFETCH(bool, cloudInUse);
    QFETCH(bool, offered);
    BaseSettingsHandler::setLastWhatsNewAppVersion(storedEmptyText ? QStringLiteral("")
                                                                   : QString());
    CloudUserAccountSync::setDeviceAvailability([cloudOnMachine] { return cloudOnMachine; });
    BaseSettingsHandler::setUseiCloudFromUserDefaults(cloudInUse);
    BaseSettingsHandler::setCountOfAppLoads(0);

    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    QVERIFY(refreshAndSettle(*provider));

    QCOMPARE(BaseSettingsHandler::lastWhatsNewAppVersion(), kBundle);
    // A first run must not also announce news, although the version stored before differs from the
    // present one.
    QCOMPARE(m_recorder.events.count(QStringLiteral("whats new@main")), 0);
    QCOMPARE(m_recorder.events.count(QStringLiteral("first run@main")), offered ? 1 : 0);
    // Nothing tagged "pool" means that each recorded step off the main thread ran on the watched
    // provider's loading queue.
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@pool")), QStringList());
    // Setting the counter and counting the day are not ordered, but either way the first day
    // is counted once.
    QVERIFY(m_countings <= 1);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 1);
}

void ProfileRefreshTest::newVersionShowsWhatsNewAndRefreshesPresetsOnce()
{
    BaseSettingsHandler::setLastWhatsNewAppVersion(QStringLiteral("1.0"));
    // A number that cannot be mistaken for the expected result: counting on would give 8, while
    // the new version has to bring it back to 1.
    BaseSettingsHandler::setCountOfAppLoads(7);
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);

    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.count(QStringLiteral("whats new@main")), 1);
    QCOMPARE(m_recorder.events.count(QStringLiteral("presets@load")), 1);
    // This stored version keeps the presets from being refreshed again, which the second half of
    // the test checks.
    QCOMPARE(provider->settingsHandler()->lastUpdateBankInfoAppVersion(), kBundle);
    QCOMPARE(BaseSettingsHandler::lastWhatsNewAppVersion(), kBundle);
    // Reset to 1, which is this day's count already.
    QCOMPARE(m_countings.load(), 1);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 1);

    m_recorder.events.clear();
    Clock::advance(kDay);
    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.count(QStringLiteral("whats new@main")), 0);
    QCOMPARE(m_recorder.events.count(QStringLiteral("first run@main")), 0);
    QCOMPARE(m_recorder.events.count(QStringLiteral("presets@load")), 0);
    // The reset left 1 and the new day adds 1. A reset repeated by mistake would show here as 1.
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 2);
}

void ProfileRefreshTest::stepsRunInOrderOnTheirThreadsAndTheCloudStartsAtOnce()
{
    BaseSettingsHandler::setLastWhatsNewAppVersion(QStringLiteral("1.0"));
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // The starting point that kLoadingOrder relies on: at stage 1 both repairs are due.
    QCOMPARE(provider->systemInfoSnapshot()->versionNumberNotRelativeiCloud(), 1);
    // Set so that its clearing can be seen. The check below comes before any waiting, so the flag
    // has to be cleared within the call itself.
    provider->settingsHandler()->setShowiCloudVersionWarning(true);
    m_recorder.events.clear();

    provider->updateDataAfterBackgroundOrStartApplication();
    QVERIFY(!provider->settingsHandler()->showiCloudVersionWarning());
    // The loading part may already be under way; the main-thread part waits for a later turn.
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@main")),
             QStringList{"start cloud@main"});

    QVERIFY(test::waitForIdle(provider->q_loadData()));
    QVERIFY(test::waitForBackgroundIdle());
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@load")), kLoadingOrder);
    // The rates come before the news, and both follow the cloud start, which was already recorded
    // before the call returned.
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@main")),
             (QStringList{"start cloud@main", "rates@main", "whats new@main"}));
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@pool")), QStringList());
    QCOMPARE(m_countingsOnMain.load(), 0);
    QCOMPARE(m_countings.load(), 1);
}

void ProfileRefreshTest::repairsMoveTheStageOnOnlyAfterSuccess_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("firstSucceeds");
    QTest::addColumn<bool>("secondSucceeds");
    QTest::addColumn<QStringList>("repairs");
    QTest::addColumn<int>("storedAfter");
    QTest::addColumn<QStringList>("repairsOfNextRefresh");
    const QStringList both{"repair 1@load", "repair 2@load"};
    const QStringList second{"repair 2@load"};
    QTest::newRow("stage 1") << 1 << true << true << both << 3 << QStringList();
    QTest::newRow("stage 2") << 2 << true << true << second << 3 << QStringList();
    QTest::newRow("stage 3") << 3 << true << true << QStringList() << 3 << QStringList();
    // With the first repair failing, the second is not tried even though it would succeed, and the
    // next refresh has to run both.
    QTest::newRow("first repair fails")
        << 1 << false << true << QStringList{"repair 1@load"} << 1 << both;
    QTest::newRow("second repair fails") << 2 << true << false << second << 2 << second;
    // The first repair moves the stage from 1 to 2 and the second fails, so 2 is stored. The next
    // refresh then asks only for repair 2 and reaches 3.
    QTest::newRow("first works, second fails") << 1 << true << false << both << 2 << second;
}

void ProfileRefreshTest::repairsMoveTheStageOnOnlyAfterSuccess()
{
    QFETCH(int, stage);
    QFETCH(bool, firstSucceeds);
    QFETCH(bool, secondSucceeds);
    QFETCH(QStringList, repairs);
    QFETCH(int, storedAfter);
    QFETCH(QStringList, repairsOfNextRefresh);

    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // Set through the provider, so that its own record and the file start from the same stage.
    QVERIFY(provider->changeSystemInfo(
        [stage](SystemInfo& info) { info.setVersionNumberNotRelativeiCloud(stage); }));
    m_recorder.repairOneSucceeds = firstSucceeds;
    m_recorder.repairTwoSucceeds = secondSucceeds;

    m_recorder.events.clear();
    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.events().filter(QStringLiteral("repair")), repairs);
    // File and in-memory record are checked separately, because a stage moved on in only one of
    // them would repeat or skip a repair after the profile is opened again.
    QCOMPARE(storedStage(databasePath(m_key)), storedAfter);
    QCOMPARE(provider->systemInfoSnapshot()->versionNumberNotRelativeiCloud(), storedAfter);

    // With both repairs working now, each row has to end at stage 3, whatever the first refresh
    // left behind.
    m_recorder.repairOneSucceeds = true;
    m_recorder.repairTwoSucceeds = true;
    m_recorder.events.clear();
    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.events().filter(QStringLiteral("repair")), repairsOfNextRefresh);
    QCOMPARE(storedStage(databasePath(m_key)), 3);
}

void ProfileRefreshTest::automaticRatesFollowTheUserDefault_data()
{
    // The user default decides and the mirror in the profile list's system info follows it. The
    // first two rows start with the two in disagreement, so a refresh that went by the mirror
    // would fail.
    QTest::addColumn<bool>("userDefault");
    QTest::addColumn<bool>("mirror");
    QTest::newRow("on, mirror off") << true << false;
    QTest::newRow("off, mirror on") << false << true;
    QTest::newRow("off, mirror off") << false << false;
}

void ProfileRefreshTest::automaticRatesFollowTheUserDefault()
{
    QFETCH(bool, userDefault);
    QFETCH(bool, mirror);
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // Rates last fetched long ago: only the switch keeps the download from starting.
    QVERIFY(provider->changeSystemInfo([](SystemInfo& info) {
        info.setCurrencyUpdate(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    }));
    UserDefaults::standard().setBool(userDefault, QStringLiteral("autoUpdateCurrency"));
    m_profiles->systemInfo()->setAutoUpdateCurrency(mirror);

    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.count(QStringLiteral("rates@main")), userDefault ? 1 : 0);
    // The refresh copies the switch to the mirror, never the other way round; the comparison below
    // shows that the user default is unchanged.
    QCOMPARE(m_profiles->systemInfo()->autoUpdateCurrency(), userDefault);
    QCOMPARE(UserDefaults::standard().boolForKey(QStringLiteral("autoUpdateCurrency")),
             userDefault);
}

void ProfileRefreshTest::oneDownloadRunsUntilACallbackClearsTheDelegate_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("download finished") << false;
    QTest::newRow("download failed") << true;
}

void ProfileRefreshTest::oneDownloadRunsUntilACallbackClearsTheDelegate()
{
    QFETCH(bool, fails);
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // Fetched under Currency's logic name, because the delegate is kept per logic object and the
    // one the refresh sets has to be the one read here.
    auto* currencies = provider->logicFor<CurrencyRefreshLogic, Currency>();
    QVERIFY(currencies);

    // Deliberately not waited for: the second refresh follows at once, and the two together may
    // ask for rates only once.
    provider->updateDataAfterBackgroundOrStartApplication();
    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_recorder.events.count(QStringLiteral("rates@main")), 1);
    // The provider makes itself the delegate. The cast gives both sides the same pointer type,
    // which QCOMPARE needs.
    QCOMPARE(currencies->delegate(), static_cast<CurrencyLogicDelegate*>(provider.get()));

    // Either outcome has to clear the delegate; if a failure left it set, no later refresh would
    // ask for rates again.
    if (fails)
        provider->currencyRatesUpdateDidFailWithError(QStringLiteral("offline"));
    else
        provider->currencyRatesUpdateDidDidFinish();
    QVERIFY(!currencies->delegate());
    QVERIFY(refreshAndSettle(*provider));
    // The log was not cleared in between, so 2 means one request before the callback and one after
    // it.
    QCOMPARE(m_recorder.events.count(QStringLiteral("rates@main")), 2);
}

void ProfileRefreshTest::daysOfUseAreCountedOffTheMainThreadOnceCountingStarted_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("countingsPerRefresh");
    // At 0 the refresh does not even call the counting, so the observer stays at 0 and the stored
    // number does not move.
    QTest::newRow("not started") << 0 << 0;
    QTest::newRow("started") << 1 << 1;
}

void ProfileRefreshTest::daysOfUseAreCountedOffTheMainThreadOnceCountingStarted()
{
    QFETCH(int, count);
    QFETCH(int, countingsPerRefresh);
    BaseSettingsHandler::setCountOfAppLoads(count);
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);

    // The next day counts once, however often the program comes back that day.
    Clock::advance(kDay);
    QVERIFY(refreshAndSettle(*provider));
    QCOMPARE(m_countings.load(), countingsPerRefresh);
    QVERIFY(refreshAndSettle(*provider));
    // The counting is asked for at each refresh, but the same day is added once. For the "started"
    // row that makes 2 calls and a stored number of 1 + 1 = 2.
    QCOMPARE(m_countings.load(), 2 * countingsPerRefresh);
    QCOMPARE(m_countingsOnMain.load(), 0);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), count + countingsPerRefresh);
}

void ProfileRefreshTest::releasedProviderHasNothingRunAgainstIt()
{
    BaseSettingsHandler::setLastWhatsNewAppVersion(QStringLiteral("1.0"));
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // Drops the reference held by OpenProfile, so that the reset below gives up the last one this
    // test knows of.
    OpenProfile::setDataProvider(nullptr);
    m_recorder.events.clear();

    // Holds the loading queue until the provider is being released, so the refresh's loading
    // part is still waiting then.
    const std::weak_ptr<DatabaseProvider> weak = provider;
    // Captures a weak pointer, as a shared one would keep the provider alive and the loop would
    // run to its deadline. The ten seconds keep the queue from being blocked forever if the
    // provider is not released.
    provider->q_loadData().async([weak] {
        const QDeadlineTimer deadline(10000);
        while (!weak.expired() && !deadline.hasExpired())
            QThread::msleep(5);
    });
    provider->updateDataAfterBackgroundOrStartApplication();
    // Cleared before the release, so the hooks cannot compare against a provider that no longer
    // exists.
    m_watched = nullptr;
    provider.reset();
    QVERIFY(test::waitForBackgroundIdle());

    // The cloud starts within the call itself and is therefore recorded. The loading part and the
    // later main-thread part must leave nothing.
    QCOMPARE(m_recorder.events.events(), QStringList{"start cloud@main"});
    // The main-thread part would have stored "1.1", so the old value shows that it did not run.
    QCOMPARE(BaseSettingsHandler::lastWhatsNewAppVersion(), QStringLiteral("1.0"));
}

void ProfileRefreshTest::statementScanIsAskedOfTheProfileOpenNow()
{
    std::shared_ptr<DatabaseProvider> first = openProfile(m_key);
    QVERIFY(first);
    const QString otherKey = UserAccount().primaryKey();
    std::shared_ptr<DatabaseProvider> other = openProfile(otherKey);
    QVERIFY(other);
    // Opening the second profile made that one watched. The refresh runs on the first, so its
    // loading queue has to be the one compared against again.
    m_watched = first.get();

    QVERIFY(refreshAndSettle(*first));
    // The refresh belongs to the first profile, yet the scan has to reach the logic owned by the
    // one open now.
    QCOMPARE(m_recorder.scannedProfiles.events(), QStringList{otherKey});

    // The profile open now had already been released: nothing is scanned.
    m_recorder.scannedProfiles.clear();
    OpenProfile::setDataProvider(nullptr);
    other.reset();
    QVERIFY(refreshAndSettle(*first));
    QCOMPARE(m_recorder.scannedProfiles.events(), QStringList());
}

void ProfileRefreshTest::refreshOfAClosedDatabaseRunsToItsEnd()
{
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // The provider object stays alive, only its database is closed, so the steps can still be
    // asked for while writes fail.
    provider->closeDatabase();
    m_recorder.events.clear();

    QVERIFY(refreshAndSettle(*provider));
    // The first repair's stage cannot be written, so it stays due and the second waits.
    QStringList expected = kLoadingOrder;
    // Repair 1 reports success, but stage 2 cannot be stored. The stage stays 1, so repair 2 does
    // not become due, while the later steps still run.
    expected.removeAll(QStringLiteral("repair 2@load"));
    QCOMPARE(m_recorder.events.endingWith(QStringLiteral("@load")), expected);
    QCOMPARE(provider->systemInfoSnapshot()->versionNumberNotRelativeiCloud(), 1);
    // Works although the provider's database is closed, because storedStage() opens the file
    // itself.
    QCOMPARE(storedStage(databasePath(m_key)), 1);
}

void ProfileRefreshTest::theServiceRecordStaysReadableWhileItsWriteWaits()
{
    std::shared_ptr<DatabaseProvider> provider = openProfile(m_key);
    QVERIFY(provider);
    // A save holds the write lock while it reads the record for its journal entry.
    QVERIFY(provider->beginTransaction());
    std::atomic<bool> changing{false};
    std::atomic<bool> written{false};
    // The change runs on a second thread because its write has to wait for the transaction begun
    // above, which ends only with the commit further down.
    std::thread repair([&] {
        written = provider->changeSystemInfo([&](SystemInfo& info) {
            changing = true;
            info.setVersionNumberNotRelativeiCloud(2);
        });
    });
    // Until the repair has changed the record, or clearly waits for the database before it.
    const QDeadlineTimer settle(1000);
    // Both ways out are fine: either the record is changed and its write waits, or the thread is
    // held up before the change. The snapshot has to be readable in both cases.
    while (!changing && !settle.hasExpired())
        QThread::msleep(5);
    // Read on a thread of its own, so a blocked read shows up as a timeout below and does not hang
    // the test before it can commit.
    auto reader = std::async(std::launch::async, [&] { return provider->systemInfoSnapshot(); });
    const bool readable = reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Results are only stored until the join. A failing QVERIFY returns at once, which would
    // destroy a thread not yet joined and end the program, and would leave the transaction open
    // for whoever waits on it.
    const bool committed = provider->commitTransaction();
    repair.join();

    QVERIFY(readable);
    QVERIFY(committed);
    QVERIFY(written);
    QCOMPARE(storedStage(databasePath(m_key)), 2);
}

// Gives the tests a QCoreApplication without a GUI, which is enough for the events of the
// main-thread part.
QTEST_GUILESS_MAIN(ProfileRefreshTest)
#include "tst_profilerefresh.moc"
