/*
 * Checks two prompts that depend on the clock: the count of days of use, which leads to one offer
 * of the other editions, and the request for a review, which also looks at the accounts and at a
 * store shared between devices. The fixture opens a real profile under a fixed clock and records
 * what the shell is asked to show. Counting only queues the offer, so its effects appear after the
 * event loop has run. The clock, the shell, the account provider and the shared store are global,
 * and the fixture's destructor and members put them back.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "model/BaseObject.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "storage/SharedKeyValueStore.h"
#include "support/FakeNetworkReachability.h"
#include "support/TestProfile.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace keys = settingskeys;

namespace {

// In seconds, the unit Clock::advance takes.
constexpr qint64 kDay = 86400;
const QDateTime kDayOne(QDate(2031, 3, 3), QTime(10, 30));

// A real profile as the open one, with the profile list naming it, the clock fixed on the first
// day and a shell that records what it was asked to show.
struct Fixture
{
    // Five transactions are the fewest for which days are counted; with four the count stands
    // still. The shell is installed before the profile opens, so anything shown during the opening
    // is recorded too.
    explicit Fixture(int transactions = 5)
        : clock(kDayOne)
        , shell(std::make_shared<RecordingShellHooks>())
        , profiles(std::make_shared<test::FakeProfileList>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
        // The account can only be made once the profile exists, as it borrows the profile's key;
        // that key is what ties the list's last account to the open profile.
        auto account = std::make_shared<UserAccount>();
        account->setPrimaryKey(profile->key());
        profiles->setLastAccount(account);
        OpenProfile::setAccountProvider(profiles);
        for (int i = 0; i < transactions; ++i)
            (void)addTransaction();
    }
    // The order matters: queued calls run first, while the profile and the globals they may use
    // still exist. Then the store, the provider and the profile go, the second pass runs whatever
    // that queued, and the shell goes last. The fixed clock, being the first member, is released
    // after all of this.
    ~Fixture()
    {
        QCoreApplication::processEvents();
        SharedKeyValueStore::setCurrent(nullptr);
        OpenProfile::setAccountProvider(nullptr);
        profile.reset();
        QCoreApplication::processEvents();
        ShellHooks::setCurrent(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    bool addTransaction() const
    {
        // Dated on the first day whatever the clock says, so the number of rows is all that
        // differs between tests.
        return profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `date`, "
                           "`transactionTypePrimaryKey`, `transactionClassType`) VALUES ('%1', "
                           "5, 1, %2, '%3', 0)")
                .arg(BaseObject::generateNewPrimaryKey())
                .arg(kDayOne.toSecsSinceEpoch())
                .arg(TransactionType::primaryKeyForIndentifier(0)));
    }
    // One call is enough for needReviewAppearNow(true) to ask without an entry from another
    // device; on a fresh profile it does not.
    bool addAccount() const
    {
        return profile->exec(
            QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`) VALUES ('%1', 'Savings')")
                .arg(BaseObject::generateNewPrimaryKey()));
    }
    // Dereferences without a check, so the profile must have been found valid.
    [[nodiscard]] SettingsHandler& settings() const
    {
        return *profile->provider().settingsHandler();
    }
    // Counts as the refresh does and lets the main thread run what that handed to it.
    static void countDay()
    {
        BaseSettingsHandler::incCountOfAppLoads();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] int promotions() const
    {
        // Counts recorded calls equal to this whole text, not calls that merely contain it.
        return int(shell->calls().count(QStringLiteral("get dorvask")));
    }
    [[nodiscard]] int noConnectionAlerts() const
    {
        return int(shell->alerts().count(Strings::text("NoInternetConnection")));
    }

    ScopedFixedClock clock;
    std::shared_ptr<RecordingShellHooks> shell;
    std::shared_ptr<test::FakeProfileList> profiles;
    std::unique_ptr<test::LogicTestProfile> profile;
    // Reachable until a test says otherwise, so the offer can appear without further setup.
    test::FakeNetworkReachability network;
};

// A review store shared with another device, whose entry the test writes.
struct SharedStore
{
    // Has no destructor of its own: the fixture's takes the store out again, so a SharedStore is
    // to be made after a Fixture and in the same scope.
    SharedStore()
        : store(std::make_shared<InMemorySharedKeyValueStore>())
    {
        SharedKeyValueStore::setCurrent(store);
    }
    [[nodiscard]] QVariantMap thisDevice() const
    {
        // Without an entry for this device the map is empty, and its values read as 0 or as no
        // date. A 0 in a test therefore also covers "nothing written".
        return store->dictionaryRepresentation().value(DeviceGetId::getDeviceId()).toMap();
    }
    void setOtherDevice(const QString& device, const QVariant& entry) const
    {
        store->setObject(entry, device);
    }

    std::shared_ptr<InMemorySharedKeyValueStore> store;
};

// Has the same two keys that a device writes for itself. The date is a QVariant so that a test can
// put a value of the wrong type there.
QVariantMap reviewEntry(const QVariant& date)
{
    return {{keys::kCanReview, 1}, {keys::kDateOfLastReviewFailure, date}};
}

} // namespace

class ReviewPromptTest : public QObject
{
    Q_OBJECT

private slots:
    void daysOfUseCountOncePerCalendarDayAndOfferTheEditionsOnTheThird();
    void twoCountingsOnThePromotionDayOfferOnce();
    void withoutConnectionTheOfferWaitsForTheNextStart();
    void fewTransactionsNeverCount();
    void storedValuesAreSetRightAtTheNextCount_data();
    void storedValuesAreSetRightAtTheNextCount();

    void withoutSharedStoreNothingIsAskedAndRatingKeepsToTheSettings();
    void twoAccountsAreAskedFirstThenTwoWeeksAfterThePage();
    void oneAccountIsAskedOnlyAfterAnotherDevicesWeek_data();
    void oneAccountIsAskedOnlyAfterAnotherDevicesWeek();
    void foreignEntriesAreSkipped_data();
    void foreignEntriesAreSkipped();
};

// The count goes 1 on 3 March, 1 again the same day, 2 on 4 March and 3 on 5 March. Reaching 3
// makes the offer, which moves the count on to 4, where it stays for good.
void ReviewPromptTest::daysOfUseCountOncePerCalendarDayAndOfferTheEditionsOnTheThird()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    BaseSettingsHandler::setCountOfAppLoads(1);
    QCOMPARE(BaseSettingsHandler::dateOfLastAppLoads(), kDayOne);
    QCOMPARE(BaseSettingsHandler::rateAppearForProfile(), kDayOne);

    f.countDay();
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 1);

    // Just after midnight is a new calendar day.
    Clock::fix(QDateTime(kDayOne.date().addDays(1), QTime(0, 5)));
    f.countDay();
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 2);
    QCOMPARE(BaseSettingsHandler::dateOfLastAppLoads(), Clock::now());
    // Only 13 hours and 35 minutes have passed since 10:30, so it is the date that counts and not
    // a full day of elapsed time.
    QCOMPARE(f.promotions(), 0);

    Clock::advance(kDay);
    f.countDay();
    QCOMPARE(f.promotions(), 1);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 4);

    Clock::advance(kDay);
    f.countDay();
    QCOMPARE(f.promotions(), 1);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 4);
}

// The first counting goes from 2 to 3, the second finds the day already counted. Both may queue an
// offer, and only one may be shown.
void ReviewPromptTest::twoCountingsOnThePromotionDayOfferOnce()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    BaseSettingsHandler::setCountOfAppLoads(2);
    Clock::advance(kDay);

    // A start and a return close together: both countings run before the main thread does.
    BaseSettingsHandler::incCountOfAppLoads();
    BaseSettingsHandler::incCountOfAppLoads();
    // Still 3: the step to 4 belongs to the offer, which waits for the event loop.
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 3);
    QCoreApplication::processEvents();

    QCOMPARE(f.promotions(), 1);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 4);
}

// Offline, the count halts at 3 and does not reach 4, which is what keeps the offer due.
void ReviewPromptTest::withoutConnectionTheOfferWaitsForTheNextStart()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    f.network.setReachable(false);
    BaseSettingsHandler::setCountOfAppLoads(2);
    Clock::advance(kDay);

    f.countDay();
    QCOMPARE(f.noConnectionAlerts(), 1);
    QCOMPARE(f.promotions(), 0);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 3);

    // The same day again: no day is added, but a count of 3 is enough to try the offer, so a
    // second connection alert follows.
    f.countDay();
    QCOMPARE(f.noConnectionAlerts(), 2);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 3);

    f.network.setReachable(true);
    f.countDay();
    QCOMPARE(f.promotions(), 1);
    QCOMPARE(f.noConnectionAlerts(), 2);
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 4);
}

void ReviewPromptTest::fewTransactionsNeverCount()
{
    Fixture f(4);
    QVERIFY(f.profile->isValid());
    BaseSettingsHandler::setCountOfAppLoads(1);
    for (int day = 0; day < 3; ++day) {
        Clock::advance(kDay);
        f.countDay();
    }
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 1);
    // Days with too few transactions leave the date alone as well. The last counted day is thus
    // still the first one, and the fifth transaction lets the count go from 1 to 2 without the
    // clock moving.
    QCOMPARE(BaseSettingsHandler::dateOfLastAppLoads(), kDayOne);

    QVERIFY(f.addTransaction());
    f.countDay();
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), 2);
}

void ReviewPromptTest::storedValuesAreSetRightAtTheNextCount_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QVariant>("lastDay");
    QTest::addColumn<int>("expected");
    const QVariant yesterday = kDayOne.addDays(-1);
    const QVariant today = kDayOne;
    // Four is the ceiling: 7 falls back to 4 whether or not the day is a new one.
    QTest::newRow("above four, new day") << QVariant(7) << yesterday << 4;
    QTest::newRow("above four, same day") << QVariant(7) << today << 4;
    // An unusable count reads as 0 and the new day adds one, giving 1. In the rows below an
    // unusable day reads as no day, so a count of 1 always becomes 2.
    QTest::newRow("a date for a count reads as 0") << yesterday << yesterday << 1;
    QTest::newRow("a text for a day reads as none") << QVariant(1) << QVariant("Monday") << 2;
    QTest::newRow("a list for a day reads as none")
        << QVariant(1) << QVariant(QVariantList{1, 2}) << 2;
}

void ReviewPromptTest::storedValuesAreSetRightAtTheNextCount()
{
    QFETCH(QVariant, count);
    QFETCH(QVariant, lastDay);
    QFETCH(int, expected);
    Fixture f;
    QVERIFY(f.profile->isValid());
    // Written past the typed setters, which could not store a text or a list in these places.
    UserDefaults::standard().setObject(count, keys::kCountOfAppLoads);
    UserDefaults::standard().setObject(lastDay, keys::kDateOfLastAppLoads);

    f.countDay();
    QCOMPARE(BaseSettingsHandler::countOfAppLoads(), expected);
    // The day ends up as a proper date again, also where a text or a list stood before.
    QCOMPARE(BaseSettingsHandler::dateOfLastAppLoads(), kDayOne);
}

void ReviewPromptTest::withoutSharedStoreNothingIsAskedAndRatingKeepsToTheSettings()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addAccount());
    SettingsHandler& settings = f.settings();

    // Two accounts would qualify, yet with no store to consult the answer is no, and the flag is
    // not raised either.
    QVERIFY(!settings.needReviewAppearNow(true));
    QVERIFY(!settings.needReviewAppear());
    QVERIFY(!BaseSettingsHandler::lastDateOfAllReviewDates().isValid());

    settings.setNeedReviewAppear(true);
    // Rating works without the store: it lowers the flag, and the date of the first request reads
    // as the fixed present.
    settings.setRated();
    QVERIFY(!settings.needReviewAppear());
    QCOMPARE(settings.dateOfFirstAskForReview(), kDayOne);
    QCOMPARE(BaseSettingsHandler::rateAppearForProfile(), kDayOne);
}

// Asked on day 0, when the page is shown; refused on day 13; asked again on day 14. From then on
// this device has its own entry and is never asked again.
void ReviewPromptTest::twoAccountsAreAskedFirstThenTwoWeeksAfterThePage()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addAccount());
    SharedStore shared;
    SettingsHandler& settings = f.settings();

    QVERIFY(settings.needReviewAppearNow(true));
    QVERIFY(settings.needReviewAppear());
    // The first request raises the flag but writes nothing to the store; the entry comes with the
    // second one.
    QCOMPARE(shared.thisDevice().value(keys::kCanReview).toInt(), 0);

    // The page was shown.
    settings.setDateOfFirstAskForReview(Clock::now());
    Clock::advance(13 * kDay);
    QVERIFY(!settings.needReviewAppearNow(true));
    QVERIFY(!settings.needReviewAppearNow(false));

    Clock::advance(kDay);
    QVERIFY(settings.needReviewAppearNow(true));
    QCOMPARE(shared.thisDevice().value(keys::kCanReview).toInt(), 1);
    QCOMPARE(shared.thisDevice().value(keys::kDateOfLastReviewFailure).toDateTime(), Clock::now());
    QVERIFY(!settings.needReviewAppear());

    // Steps of 7, 14, 28 and 56 days, so the checks fall 7, 21, 49 and 105 days after the last
    // request. This device's own entry must not act like one from another device.
    for (int weeks = 1; weeks <= 8; weeks *= 2) {
        Clock::advance(7 * weeks * kDay);
        QVERIFY(!settings.needReviewAppearNow(true));
    }
}

void ReviewPromptTest::oneAccountIsAskedOnlyAfterAnotherDevicesWeek_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("qualifies");
    QTest::addColumn<bool>("asked");
    QTest::newRow("eight days, qualifies") << 8 << true << true;
    // Once another device's entry is old enough, the caller's own verdict no longer matters.
    QTest::newRow("eight days, does not qualify") << 8 << false << true;
    QTest::newRow("six days") << 6 << true << false;
}

void ReviewPromptTest::oneAccountIsAskedOnlyAfterAnotherDevicesWeek()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, qualifies);
    QFETCH(bool, asked);
    Fixture f;
    QVERIFY(f.profile->isValid());
    SharedStore shared;
    shared.setOtherDevice(QStringLiteral("OTHER-DEVICE"),
                          reviewEntry(Clock::now().addDays(-daysAgo)));

    // No account is added here, so the other device's entry alone decides: eight days are more
    // than a week, six are not.
    QCOMPARE(f.settings().needReviewAppearNow(qualifies), asked);
    QCOMPARE(shared.thisDevice().value(keys::kCanReview).toInt(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(f.settings().dateOfFirstAskForReview(), Clock::now());
        // Shown once: this device's own entry now says so.
        QVERIFY(!f.settings().needReviewAppearNow(qualifies));
    }
}

void ReviewPromptTest::foreignEntriesAreSkipped_data()
{
    QTest::addColumn<QVariant>("foreign");
    QTest::newRow("a text in place of an entry") << QVariant(QStringLiteral("hello"));
    QTest::newRow("a number under the date key")
        << QVariant(QVariantMap{{keys::kDateOfLastReviewFailure, 42}});
    // A text in date form must not be converted: read as a date it would lie 61 days back, and the
    // request would appear.
    QTest::newRow("a text under the date key")
        << QVariant(reviewEntry(QStringLiteral("2031-01-01")));
}

void ReviewPromptTest::foreignEntriesAreSkipped()
{
    QFETCH(QVariant, foreign);
    Fixture f;
    QVERIFY(f.profile->isValid());
    SharedStore shared;
    shared.setOtherDevice(QStringLiteral("ODD-DEVICE"), foreign);
    QVERIFY(!BaseSettingsHandler::lastDateOfAllReviewDates().isValid());
    QVERIFY(!f.settings().needReviewAppearNow(true));

    // A good entry beside the odd one is still found, so one unreadable device does not hide the
    // others.
    const QDateTime lastWeek = Clock::now().addDays(-8);
    shared.setOtherDevice(QStringLiteral("OTHER-DEVICE"), reviewEntry(lastWeek));
    QCOMPARE(BaseSettingsHandler::lastDateOfAllReviewDates(), lastWeek);
    QVERIFY(f.settings().needReviewAppearNow(true));
}

QTEST_GUILESS_MAIN(ReviewPromptTest)
#include "tst_reviewprompt.moc"
