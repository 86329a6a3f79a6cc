/*
 * Checks when the usage statistics go out and what they carry, against a real profile, a stopped
 * clock and a sink that records events instead of sending them. A fixture opens the profile; the
 * cases write accounts and transactions straight into its tables, move the clock and run the check
 * through send(), which returns the names of the recorded events. parameters() then looks into the
 * events of that last run, because send() empties the sink first. The sink is shared by the whole
 * program, so two fixtures must not live at once.
 */
#include "../logic/LogicTestProfile.h"
#include "app/UsageStatistics.h"
#include "foundation/Clock.h"
#include "logic/LogicRegistry.h"
#include "logic/OfxBankInfoLogic.h"
#include "model/BaseObject.h"
#include "model/OfxBankInfo.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "storage/SettingsHandler.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

constexpr qint64 kDay = 86400;
// Start of the clock in every fixture and, unless sentBefore is false, also the stored date of the
// last sending, so the cases count their days from here.
const QDateTime kSent(QDate(2031, 5, 1), QTime(9, 0));

// A real profile whose statistics were last sent at kSent, with the analytics recorded.
struct Fixture
{
    explicit Fixture(bool sentBefore = true)
        : clock(kSent)
        , sink(std::make_shared<RecordingAnalyticsSink>())
    {
        Analytics::instance().setSink(sink);
        profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
        if (profile->isValid() && sentBefore)
            settings().setDateSendAnalyticsStatistics(kSent);
    }
    ~Fixture()
    {
        // Sending is left to the main thread's event loop. Pending work is run here while the
        // profile and the recording sink still exist; then the profile closes, and the global sink
        // is removed last.
        QCoreApplication::processEvents();
        profile.reset();
        Analytics::instance().setSink(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] SettingsHandler& settings() const
    {
        return *profile->provider().settingsHandler();
    }
    // The cases use type 0 for a cash and 1 for a credit card account. A bank name also turns
    // direct connect on. The name goes into the SQL as it is, so it must not contain a single
    // quote.
    bool addAccount(int type, bool deleted, const QString& bank = {}) const
    {
        return profile->exec(QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`, "
                                            "`balanceType`, `isDeleted`, `useDirectConnect`, "
                                            "`ofxBankName`) VALUES ('%1', 'A', %2, %3, %4, '%5')")
                                 .arg(BaseObject::generateNewPrimaryKey())
                                 .arg(type)
                                 .arg(deleted ? 1 : 0)
                                 .arg(bank.isEmpty() ? 0 : 1)
                                 .arg(bank));
    }
    // Writes the row without the logic classes, so date and class type can be set freely. An empty
    // account becomes an SQL NULL, which is why the quotes belong to the last argument and not to
    // the statement.
    bool addTransaction(const QDateTime& date, int classType, const QString& account = {}) const
    {
        return profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `date`, "
                           "`transactionTypePrimaryKey`, `transactionClassType`, "
                           "`cashFlowPrimaryKey`) VALUES ('%1', 5, 1, %2, '%3', %4, %5)")
                .arg(BaseObject::generateNewPrimaryKey())
                .arg(date.toSecsSinceEpoch())
                .arg(TransactionType::primaryKeyForIndentifier(0))
                .arg(classType)
                .arg(account.isEmpty() ? QStringLiteral("NULL")
                                       : QLatin1Char('\'') + account + QLatin1Char('\'')));
    }
    [[nodiscard]] QString accountOfBank(const QString& bank) const
    {
        return profile->firstText(
            QStringLiteral("SELECT primaryKey FROM balance WHERE ofxBankName = '%1'").arg(bank));
    }
    // Runs the check as the refresh does and lets the main thread send.
    [[nodiscard]] QStringList send() const
    {
        // Events of an earlier call are dropped, so the names returned belong to this check alone.
        // Without processEvents() the list could still be empty when it is read.
        sink->clear();
        UsageStatistics::sendAnalyticsStatisticsDataIfNeed();
        QCoreApplication::processEvents();
        QStringList names;
        for (const AnalyticsEvent& event : sink->events())
            names << event.name;
        return names;
    }
    [[nodiscard]] AnalyticsParameters parameters(const QString& name) const
    {
        for (const AnalyticsEvent& event : sink->events()) {
            if (event.name == name)
                return event.parameters;
        }
        return {};
    }

    // Declared first and so destroyed last: the clock stands at kSent before the profile opens and
    // until it has closed.
    ScopedFixedClock clock;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    std::unique_ptr<test::LogicTestProfile> profile;
};

// In the order of sending, since the cases compare whole lists. A profile with exactly one cash
// account adds a fifth event, which is why some cases expect the size plus one.
const QStringList kFourEvents = {"Statistics data", "Statistics Direct Connect data",
                                 "Statistics Direct Connect Bank data", "Statistics data 2"};

} // namespace

class UsageStatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void countsGoOutAsRanges_data();
    void countsGoOutAsRanges();
    void aNewProfileOnlyStartsItsPeriod();
    void eventsGoOutEveryThirtyDaysOfUse_data();
    void eventsGoOutEveryThirtyDaysOfUse();
    void aProfileNotUsedThisMonthSendsNothingAndKeepsItsDate();
};

// The rows sit on the edges of the ranges: 10 is still 1-10 and 11 already 11-20, 1000 closes the
// last range and 1001 becomes >1000. Account counts of 4 and 5 go out as they are, while 7 gives
// 6-7.
void UsageStatisticsTest::countsGoOutAsRanges_data()
{
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("transactions 0") << false << 0 << "0";
    QTest::newRow("transactions 10") << false << 10 << "1-10";
    QTest::newRow("transactions 11") << false << 11 << "11-20";
    QTest::newRow("transactions 70") << false << 70 << "41-70";
    QTest::newRow("transactions 71") << false << 71 << "71-100";
    QTest::newRow("transactions 300") << false << 300 << "201-300";
    QTest::newRow("transactions 1000") << false << 1000 << "501-1000";
    QTest::newRow("transactions 1001") << false << 1001 << ">1000";
    QTest::newRow("accounts 0") << true << 0 << "0";
    QTest::newRow("accounts 4") << true << 4 << "4";
    QTest::newRow("accounts 5") << true << 5 << "5";
    QTest::newRow("accounts 7") << true << 7 << "6-7";
    QTest::newRow("accounts 9") << true << 9 << "8-10";
    QTest::newRow("accounts 12") << true << 12 << "11-20";
    QTest::newRow("accounts 1001") << true << 1001 << ">1000";
}

void UsageStatisticsTest::countsGoOutAsRanges()
{
    QFETCH(bool, accounts);
    QFETCH(int, count);
    QFETCH(QString, text);
    if (accounts) {
        QCOMPARE(UsageStatistics::balanceAnalyticsString(count), text);
        QCOMPARE(UsageStatistics::plannedTransactionAnalyticsString(count), text);
    } else {
        QCOMPARE(UsageStatistics::transactionAnalyticsString(count), text);
    }
}

void UsageStatisticsTest::aNewProfileOnlyStartsItsPeriod()
{
    Fixture f(false);
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addTransaction(Clock::now(), Transaction::Registered));

    // The first check finds no date, sends nothing and stores the current moment, which the fixed
    // clock keeps at kSent.
    QVERIFY(f.send().isEmpty());
    QCOMPARE(f.settings().dateSendAnalyticsStatistics(), kSent);
    Clock::advance(30 * kDay);
    // The period is full at exactly thirty days. The fifth event comes from the single cash
    // account a new profile already has.
    QCOMPARE(f.send().size(), kFourEvents.size() + 1);
}

void UsageStatisticsTest::eventsGoOutEveryThirtyDaysOfUse_data()
{
    QTest::addColumn<bool>("secondCashDeleted");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("two cash accounts") << false << kFourEvents;
    QStringList five = kFourEvents;
    five.insert(3, "Statistics One Cash Account");
    QTest::newRow("one of two cash accounts deleted") << true << five;
}

void UsageStatisticsTest::eventsGoOutEveryThirtyDaysOfUse()
{
    QFETCH(bool, secondCashDeleted);
    QFETCH(QStringList, events);
    Fixture f;
    QVERIFY(f.profile->isValid());
    // A new profile already has one cash account, so this makes two, or leaves one when the new
    // account is marked deleted.
    QVERIFY(f.addAccount(0, secondCashDeleted));
    QVERIFY(f.addAccount(1, false, QStringLiteral("First Bank")));
    f.settings().setCountDirectConnectButtonTap(7);
    auto* banks = f.profile->provider().logicFor<OfxBankInfoLogic, OfxBankInfo>();
    QVERIFY(banks);
    for (const char* name : {"Hand Bank One", "Hand Bank Two"}) {
        OfxBankInfo bank = OfxBankInfo::make();
        bank.bankName = QString::fromLatin1(name);
        QVERIFY(banks->addObject(bank));
    }

    // Day 29 is one day short of the period. The transaction is dated day 22 and is nine days old
    // when day 31 comes, so it still counts for the last month.
    Clock::advance(29 * kDay);
    QVERIFY(f.addTransaction(Clock::now().addDays(-7), Transaction::Imported,
                             f.accountOfBank(QStringLiteral("First Bank"))));
    QVERIFY(f.send().isEmpty());
    QCOMPARE(f.settings().dateSendAnalyticsStatistics(), kSent);

    Clock::advance(2 * kDay);
    QCOMPARE(f.send(), events);
    QCOMPARE(f.settings().dateSendAnalyticsStatistics(), Clock::now());
    QCOMPARE(f.settings().countDirectConnectButtonTap(), 0);

    const AnalyticsParameters data = f.parameters("Statistics data");
    QCOMPARE(data.value("Number of Transactions (last month)"), "0");
    QCOMPARE(data.value("Number of Imported Transactions (last month)"), "1-10");
    QCOMPARE(data.value("Number of Accounts(Cash Assets)"), secondCashDeleted ? "1" : "2");
    QCOMPARE(data.value("Number of Accounts(Credit card)"), "1");
    QCOMPARE(data.size(), 10);
    const AnalyticsParameters direct = f.parameters("Statistics Direct Connect data");
    QCOMPARE(direct.value("Number of Accounts(Credit card) use direct connect"), "1");
    QCOMPARE(direct.value("Count Direct Connect Sync"), "6-7");
    QCOMPARE(direct.value("Count User Add Bank"), "2");
    QCOMPARE(f.parameters("Statistics Direct Connect Bank data"),
             (AnalyticsParameters{{"First Bank", "1-10"}}));
    QCOMPARE(f.parameters("Statistics data 2").keys(), QStringList{"Count of Profiles"});

    // The next period starts with this sending.
    Clock::advance(kDay);
    QVERIFY(f.send().isEmpty());
}

void UsageStatisticsTest::aProfileNotUsedThisMonthSendsNothingAndKeepsItsDate()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    // At day 31 this row is 34 days old, too old to count as use. The planned row is 30 days old
    // then, but a planned row does not count as use.
    QVERIFY(f.addTransaction(kSent.addDays(-3), Transaction::Registered));
    QVERIFY(f.addTransaction(kSent.addDays(1), Transaction::Planned));

    Clock::advance(31 * kDay);
    QVERIFY(f.send().isEmpty());
    QCOMPARE(f.settings().dateSendAnalyticsStatistics(), kSent);

    // Because the stored date was left alone, one fresh transaction is enough for the next check
    // to send at once.
    QVERIFY(f.addTransaction(Clock::now(), Transaction::Registered));
    QCOMPARE(f.send().size(), kFourEvents.size() + 1);
    QCOMPARE(f.parameters("Statistics data").value("Number of Transactions (last month)"), "1-10");
    QCOMPARE(f.parameters("Statistics data").value("Number of Planned Transactions (all)"), "1");
}

QTEST_MAIN(UsageStatisticsTest)
#include "tst_usagestatistics.moc"
