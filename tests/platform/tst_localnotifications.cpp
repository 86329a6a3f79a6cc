/*
 * Runs a LocalNotifications scheduler against a fixed clock and a sink that records alert texts,
 * then checks what was shown, what is still pending and which badge number stands. Two cases move
 * the clock by hand and call deliverDueNotifications() themselves, while a third leaves delivery
 * to the scheduler's own timer. The last two install the scheduler as the current
 * LocalNotificationCenter and take it out again before it goes out of scope.
 */
#include "foundation/Clock.h"
#include "platform/LocalNotificationCenter.h"
#include "platform/LocalNotifications.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace dorvask;

namespace {

// Keeps what the scheduler shows; shared with the test after the scheduler took the sink.
struct ShownLog
{
    // Guards bodies, since show() may append on one thread while a test reads on another.
    QMutex mutex;
    QStringList bodies;

    // Hands out a copy made under the lock. Nothing is removed, so a later call returns the
    // earlier texts again.
    QStringList taken()
    {
        QMutexLocker lock(&mutex);
        return bodies;
    }
};

class RecordingSink final : public LocalNotificationSink
{
public:
    explicit RecordingSink(std::shared_ptr<ShownLog> log)
        : m_log(std::move(log))
    {}
    void show(const PlatformNotification& notification) override
    {
        // Each call leaves an entry, even for an empty alert text, so an empty log proves that
        // show() was not called at all.
        QMutexLocker lock(&m_log->mutex);
        m_log->bodies.append(notification.alertBody);
    }

private:
    std::shared_ptr<ShownLog> m_log;
};

PlatformNotification reminder(const QString& identifier, const QDateTime& fireDate,
                              const QString& body, qint32 badge)
{
    PlatformNotification n;
    n.identifier = identifier;
    n.fireDate = fireDate;
    n.alertBody = body;
    n.applicationIconBadgeNumber = badge;
    return n;
}

// The fixed clocks start here and fire dates are offsets from it: after advance(60), a reminder at
// +60 is due and one at +120 is not.
const QDateTime kNow(QDate(2031, 3, 4), QTime(9, 0));

} // namespace

class LocalNotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    void dueNotificationsFireInDateOrderAndSetTheBadge();
    void cancelledAndReplacedNotificationsDoNotFire();
    void timerFiresWhatAnotherThreadScheduled();
    void installedCenterIsCurrentUntilRemoved();
    void removingTheCenterWaitsForWorkUsingIt();
};

void LocalNotificationsTest::dueNotificationsFireInDateOrderAndSetTheBadge()
{
    ScopedFixedClock clock(kNow);
    auto log = std::make_shared<ShownLog>();
    LocalNotifications scheduler(std::make_unique<RecordingSink>(log));
    QSignalSpy badges(&scheduler, &LocalNotifications::badgeNumberChanged);

    // B goes in before A but is due later, so finding A first below shows ordering by fire date,
    // not by insertion.
    scheduler.scheduleLocalNotification(
        reminder(QStringLiteral("B"), kNow.addSecs(120), QStringLiteral("Rent: 500.00 €"), 2));
    scheduler.scheduleLocalNotification(reminder(QStringLiteral("A"), kNow.addSecs(60), {}, 1));
    // Without a valid fire date a notification is not queued: the size stays 2 and badge 7 never
    // turns up.
    scheduler.scheduleLocalNotification(reminder(QStringLiteral("none"), QDateTime(), {}, 7));
    QCOMPARE(scheduler.scheduledLocalNotifications().size(), 2);
    QCOMPARE(scheduler.scheduledLocalNotifications().first().identifier, QStringLiteral("A"));

    scheduler.deliverDueNotifications();
    QCOMPARE(badges.count(), 0);

    // A badge-only notification shows nothing, it only raises the badge.
    Clock::advance(60);
    // The clock now equals A's fire date exactly, which already counts as due.
    scheduler.deliverDueNotifications();
    QVERIFY(log->taken().isEmpty());
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 1);

    Clock::advance(3600);
    scheduler.deliverDueNotifications();
    QCOMPARE(log->taken(), QStringList{QStringLiteral("Rent: 500.00 €")});
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 2);
    // One signal for each change, 1 and then 2; at(1).at(0) is the argument of the second.
    QCOMPARE(badges.count(), 2);
    QCOMPARE(badges.at(1).at(0).toInt(), 2);
    QVERIFY(scheduler.scheduledLocalNotifications().isEmpty());

    // Fired once: moving on fires nothing more.
    Clock::advance(3600);
    scheduler.deliverDueNotifications();
    QCOMPARE(log->taken().size(), 1);
}

void LocalNotificationsTest::cancelledAndReplacedNotificationsDoNotFire()
{
    ScopedFixedClock clock(kNow);
    auto log = std::make_shared<ShownLog>();
    LocalNotifications scheduler(std::make_unique<RecordingSink>(log));

    scheduler.scheduleLocalNotification(
        reminder(QStringLiteral("A"), kNow.addSecs(60), QStringLiteral("first"), 0));
    scheduler.scheduleLocalNotification(
        reminder(QStringLiteral("B"), kNow.addSecs(60), QStringLiteral("cancelled"), 0));
    // Scheduling under a known identifier replaces the pending entry. At +100 all three fire dates
    // have passed, so "first" would show up if it were still queued.
    scheduler.scheduleLocalNotification(
        reminder(QStringLiteral("A"), kNow.addSecs(90), QStringLiteral("replaced"), 0));
    scheduler.cancelLocalNotification(QStringLiteral("B"));
    Clock::advance(100);
    scheduler.deliverDueNotifications();
    QCOMPARE(log->taken(), QStringList{QStringLiteral("replaced")});

    scheduler.scheduleLocalNotification(
        reminder(QStringLiteral("C"), kNow.addSecs(200), QStringLiteral("all gone"), 5));
    // The clock stands at +100 and C is due at +200, so C is still pending here. The advance to
    // +300 would otherwise show it and set badge 5.
    scheduler.cancelAllLocalNotifications();
    Clock::advance(200);
    scheduler.deliverDueNotifications();
    QCOMPARE(log->taken().size(), 1);
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 0);
}

void LocalNotificationsTest::timerFiresWhatAnotherThreadScheduled()
{
    ScopedFixedClock clock(kNow);
    auto log = std::make_shared<ShownLog>();
    LocalNotifications scheduler(std::make_unique<RecordingSink>(log));

    // The reminder queue schedules from its own thread; a reminder already due fires at once.
    std::thread worker([&scheduler] {
        scheduler.scheduleLocalNotification(
            reminder(QStringLiteral("A"), kNow.addSecs(-5), QStringLiteral("due"), 3));
    });
    worker.join();
    // deliverDueNotifications() is not called here; the wait runs the event loop so that the
    // scheduler can deliver by itself. The fixed clock stands still, so the reminder must count as
    // due from the start.
    QTRY_COMPARE_WITH_TIMEOUT(log->taken(), QStringList{QStringLiteral("due")}, 60000);
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 3);
}

void LocalNotificationsTest::installedCenterIsCurrentUntilRemoved()
{
    LocalNotifications scheduler(std::make_unique<RecordingSink>(std::make_shared<ShownLog>()));
    LocalNotificationCenter::setCurrent(&scheduler);
    LocalNotificationCenter::current().setApplicationIconBadgeNumber(4);
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 4);

    LocalNotificationCenter::setCurrent(nullptr);
    // With no centre installed, current() still returns a usable object. It drops the 9 and
    // reports 0, and the removed scheduler keeps its 4.
    LocalNotificationCenter::current().setApplicationIconBadgeNumber(9);
    QCOMPARE(LocalNotificationCenter::current().applicationIconBadgeNumber(), 0);
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 4);
}

void LocalNotificationsTest::removingTheCenterWaitsForWorkUsingIt()
{
    LocalNotifications scheduler(std::make_unique<RecordingSink>(std::make_shared<ShownLog>()));
    LocalNotificationCenter::setCurrent(&scheduler);

    // Reminder work on another thread is inside the centre while the shell takes it away.
    std::atomic<bool> inside = false;
    std::atomic<bool> release = false;
    std::atomic<bool> removed = false;
    // Starts as true so that the final check passes only if the worker really stored false.
    std::atomic<bool> removedWhileInside = true;
    std::thread reminders([&] {
        LocalNotificationCenter::use([&](LocalNotificationCenter& center) {
            inside = true;
            while (!release)
                std::this_thread::yield();
            center.setApplicationIconBadgeNumber(3);
            // Sampled as the last step inside use(), when setCurrent(nullptr) must not have
            // returned yet.
            removedWhileInside = removed.load();
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(inside.load(), 60000);
    // Removal needs its own thread: it blocks until use() ends, and use() ends only after this
    // thread sets release.
    std::thread shell([&] {
        LocalNotificationCenter::setCurrent(nullptr);
        removed = true;
    });
    // The centre is no longer handed out, but the call taking it away waits for the work.
    QTRY_VERIFY_WITH_TIMEOUT(&LocalNotificationCenter::current() != &scheduler, 60000);
    QVERIFY(!removed.load());
    release = true;
    reminders.join();
    shell.join();
    QVERIFY(!removedWhileInside.load());
    QVERIFY(removed.load());
    // The badge set after removal had begun still reached the scheduler.
    QCOMPARE(scheduler.applicationIconBadgeNumber(), 3);
}

QTEST_GUILESS_MAIN(LocalNotificationsTest)
#include "tst_localnotifications.moc"
