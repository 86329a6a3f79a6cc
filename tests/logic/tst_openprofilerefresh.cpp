#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SettingsKeys.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace dorvask;

namespace {

constexpr qint64 kDay = 86400;
const QDateTime kNow(QDate(2031, 1, 6), QTime(12, 0));

void registerAll()
{
    registerLogics();
}

// A real profile, opened the way the program opens one, with reminders on (alerts three days
// ahead), the scheduler faked and the clock fixed. Templates go straight into the tables, as a
// profile written by an earlier session has them.
struct Fixture
{
    Fixture()
        : clock(kNow)
        , shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerAll);
        // The profile's documents folder brings its own user defaults.
        UserDefaults::standard().setBool(true, settingskeys::kShowLocalNotifications);
        UserDefaults::standard().setInteger(2, settingskeys::kNotifiedSettings);
    }
    ~Fixture()
    {
        if (profile->isValid())
            profile->provider().q_loadData().waitUntilIdle();
        profile.reset();
        // A profile let go last off the main thread ends on it.
        QCoreApplication::processEvents();
        ShellHooks::setCurrent(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] TransactionLogic* transactions() const
    {
        return profile->provider().logicFor<TransactionLogic, Transaction>();
    }

    // A planned template with its rule, due `day` days from now; false when not written.
    bool addPlanned(qint64 day, qint32 periodicityType = Periodicity::TypeOnce)
    {
        const QString key = BaseObject::generateNewPrimaryKey();
        const QString rule = BaseObject::generateNewPrimaryKey();
        return profile->exec(QStringLiteral("INSERT INTO `periodicity` VALUES ('%1', %2, 0, 1, 0)")
                                 .arg(rule)
                                 .arg(periodicityType)) &&
               profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, "
                                            "`count`, `date`, `transactionTypePrimaryKey`, "
                                            "`transactionClassType`, `periodicityPrimaryKey`) "
                                            "VALUES ('%1', 12.5, 1, %2, '%3', %4, '%5')")
                                 .arg(key)
                                 .arg(kNow.toSecsSinceEpoch() + day * kDay)
                                 .arg(TransactionType::primaryKeyForIndentifier(0))
                                 .arg(Transaction::Planned)
                                 .arg(rule));
    }

    // Runs the start-up refresh and waits for the loading queue and the reminder queue.
    void refresh()
    {
        DatabaseProvider& provider = profile->provider();
        provider.updateDataAfterBackgroundOrStartApplication();
        provider.q_loadData().waitUntilIdle();
        if (TransactionLogic* logic = transactions())
            logic->qReloadNotification().waitUntilIdle();
    }

    // Each waiting reminder as "<fire day> <alert|badge> <badge number>", in firing order.
    [[nodiscard]] QStringList scheduled() const
    {
        QStringList lines;
        for (const PlatformNotification& n : center.scheduledLocalNotifications())
            lines.append(
                QStringLiteral("%1 %2 %3")
                    .arg(kNow.secsTo(n.fireDate) / kDay)
                    .arg(n.alertBody.isEmpty() ? QStringLiteral("badge") : QStringLiteral("alert"))
                    .arg(n.applicationIconBadgeNumber));
        return lines;
    }

    ScopedFixedClock clock;
    test::FakeLocalNotificationCenter center;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
};

} // namespace

class OpenProfileRefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void refreshShowsTheOverdueCountOnTheBadgeAndInTheReminders();
    void closingWhileTheRefreshAndTheRemindersRunEndsCleanly_data();
    void closingWhileTheRefreshAndTheRemindersRunEndsCleanly();
    void clearingAllListsWhileTheBillMinderBuildsThemEndsInAFreshBuild();
    void profileLetGoLastOnTheReminderQueueEndsOnTheMainThread();
    void refreshedProfileEndsWhenClosed();
};

void OpenProfileRefreshTest::refreshShowsTheOverdueCountOnTheBadgeAndInTheReminders()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addPlanned(-5));
    QVERIFY(f.addPlanned(-2));
    QVERIFY(f.addPlanned(10));
    // A badge left by another profile must not survive this one's refresh.
    f.center.setApplicationIconBadgeNumber(7);

    f.refresh();

    QCOMPARE(f.center.applicationIconBadgeNumber(), 2);
    QCOMPARE(f.scheduled(), (QStringList{"7 alert 2", "10 badge 3"}));

    // Reopened: the same profile answers the same again.
    QVERIFY(f.profile->reopen());
    f.center.setApplicationIconBadgeNumber(7);
    f.refresh();
    QCOMPARE(f.center.applicationIconBadgeNumber(), 2);
    QCOMPARE(f.scheduled(), (QStringList{"7 alert 2", "10 badge 3"}));
}

void OpenProfileRefreshTest::closingWhileTheRefreshAndTheRemindersRunEndsCleanly_data()
{
    QTest::addColumn<int>("delayMs");

    QTest::newRow("at once") << 0;
    QTest::newRow("during the steps") << 2;
    QTest::newRow("during the reminders") << 20;
}

void OpenProfileRefreshTest::closingWhileTheRefreshAndTheRemindersRunEndsCleanly()
{
    QFETCH(int, delayMs);

    Fixture f;
    QVERIFY(f.profile->isValid());
    // Enough dates that the overdue list and the reminders take a while to build.
    QVERIFY(f.addPlanned(-400, Periodicity::TypeDaily));
    QVERIFY(f.addPlanned(1, Periodicity::TypeDaily));
    for (int round = 0; round < 3; ++round) {
        TransactionLogic* logic = f.transactions();
        QVERIFY(logic != nullptr);
        f.profile->provider().updateDataAfterBackgroundOrStartApplication();
        logic->setNeedReloadNotification(true);
        logic->reloadNotificationsIfNeed();
        QTest::qWait(delayMs);
        QVERIFY(f.profile->reopen());
    }
    f.refresh();
    QCOMPARE(f.center.applicationIconBadgeNumber(), 400);
}

void OpenProfileRefreshTest::clearingAllListsWhileTheBillMinderBuildsThemEndsInAFreshBuild()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addPlanned(-20, Periodicity::TypeDaily));
    TransactionLogic* logic = f.transactions();
    QVERIFY(logic != nullptr);
    const QDateTime begin = kNow.addDays(-10);
    const QDateTime end = kNow.addDays(10);
    QVERIFY(logic->setBillsPeriod(begin, end));

    std::atomic<bool> stop{false};
    std::vector<std::thread> builders;
    for (int w = 0; w < 3; ++w) {
        builders.emplace_back([&] {
            while (!stop) {
                (void)logic->arrayAllOverdue();
                (void)logic->arrayPlannedTransactionOfPeriod();
                (void)logic->arrayRegisteredTransactionOfPeriod();
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        f.profile->provider().clearAllLogicArrays();
        logic->recalculateOverdueTransactionArray();
        QCoreApplication::processEvents();
    }
    stop = true;
    for (auto& builder : builders)
        builder.join();

    QCOMPARE(logic->arrayAllOverdue().size(), 20);
    QCOMPARE(logic->arrayPlannedTransactionOfPeriod().size(),
             logic->arrayPlannedTransaction(begin, end).size());
    logic->qReloadNotification().waitUntilIdle();
}

void OpenProfileRefreshTest::profileLetGoLastOnTheReminderQueueEndsOnTheMainThread()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    TransactionLogic* logic = f.transactions();
    QVERIFY(logic != nullptr);
    QObject observer;
    std::atomic<QThread*> releasedOn{nullptr};
    logic->addTarget(
        &observer, [] {}, {}, [&releasedOn] { releasedOn = QThread::currentThread(); });

    // Any work off the main thread may hold the profile for a moment (every new entity asks
    // for the open profile's services); the main thread closing it meanwhile leaves that
    // worker with the last reference.
    std::shared_ptr<DatabaseProvider> last = f.profile->takeProvider();
    logic->qReloadNotification().async([held = std::move(last)]() mutable { held.reset(); });

    QTRY_VERIFY_WITH_TIMEOUT(releasedOn.load() != nullptr, 60000);
    QCOMPARE(releasedOn.load(), QThread::currentThread());
}

void OpenProfileRefreshTest::refreshedProfileEndsWhenClosed()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    f.refresh();
    QObject observer;
    bool released = false;
    f.transactions()->addTarget(
        &observer, [] {}, {}, [&released] { released = true; });

    // Closed before the main thread's next turn, as at quitting: nothing the refresh left behind
    // may keep it open, to be ended later inside the application's teardown.
    f.profile->takeProvider().reset();

    QVERIFY(released);
}

QTEST_GUILESS_MAIN(OpenProfileRefreshTest)
#include "tst_openprofilerefresh.moc"
