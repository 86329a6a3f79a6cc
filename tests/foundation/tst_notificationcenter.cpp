/*
 * Exercises named notifications from registration through delivery, and pins what a caller may
 * rely on. A post made on the main thread has run its observers by the time it returns; a post
 * from another thread is queued and is heard once the main event loop turns. Registrations end by
 * token, by context, or with the context object itself. Apart from the test of the shared default
 * center, each test builds its own center, so no registration leaks from one test into the next.
 */
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace dorvask;

class NotificationCenterTest : public QObject
{
    Q_OBJECT

private slots:
    void postOnTheMainThreadDeliversBeforeReturning();
    void postFromAWorkerReachesObserversOnTheMainThreadWithUserInfo();
    void observerOnlyHearsItsName();
    void observerOfADeletedContextIsNotCalled();
    void contextDeletedBetweenAWorkersPostAndDeliveryIsNotCalled();
    void removalByTokenAndByContext();
    void observersMayChangeRegistrationsAndPostDuringDelivery();
    void throwingObserverIsLoggedAndOthersStillHear();
    void registrationFromManyThreadsIsSafe();
    void defaultCenterIsOneCenter();
};

void NotificationCenterTest::postOnTheMainThreadDeliversBeforeReturning()
{
    NotificationCenter center;
    QObject context;
    QVariantMap received;
    const auto token = center.addObserver(notifications::kUpdateSettings, &context,
                                          [&](const Notification& n) { received = n.userInfo; });
    QVERIFY(token.isValid());
    // No event loop turns between this post and the check, so the value can only be there if the
    // observer ran inside post().
    center.post(notifications::kUpdateSettings, {{QStringLiteral("key"), 1}});
    QCOMPARE(received.value(QStringLiteral("key")).toInt(), 1);
}

void NotificationCenterTest::postFromAWorkerReachesObserversOnTheMainThreadWithUserInfo()
{
    NotificationCenter center;
    QObject context;
    QStringList names;
    QVariantMap received;
    // Recorded in the observer and checked by the test function, because a failing QVERIFY inside
    // the lambda would return from the lambda alone.
    bool onMainThread = false;
    (void)center.addObserver(notifications::kTransactionsUpdate, &context,
                             [&](const Notification& n) {
                                 onMainThread = isMainThread();
                                 names.append(n.name);
                                 received = n.userInfo;
                             });
    std::thread worker([&] {
        center.post(notifications::kTransactionsUpdate,
                    {{QStringLiteral("primaryKey"), QStringLiteral("A1")}});
    });
    // Joining before looking proves that post() neither runs observers on the worker nor waits for
    // the main thread, which is blocked here: the list is still empty although the post has
    // returned.
    worker.join();
    QVERIFY(names.isEmpty());
    // Spins the event loop until the queued delivery arrives; the minute is only an upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(names.size(), 1, 60000);
    QCOMPARE(names.first(), QStringLiteral("TransactionsUpdate"));
    QCOMPARE(received.value(QStringLiteral("primaryKey")).toString(), QStringLiteral("A1"));
    QVERIFY(onMainThread);
}

void NotificationCenterTest::observerOnlyHearsItsName()
{
    NotificationCenter center;
    QObject context;
    int calls = 0;
    (void)center.addObserver(notifications::kHideBackupList, &context,
                             [&](const Notification&) { ++calls; });
    // The foreign name is posted first, so a center that ignored names would show 1 here and 2
    // below.
    center.post(notifications::kNewFileUploaded);
    QCOMPARE(calls, 0);
    center.post(notifications::kHideBackupList);
    QCOMPARE(calls, 1);
}

void NotificationCenterTest::observerOfADeletedContextIsNotCalled()
{
    NotificationCenter center;
    auto screen = std::make_unique<QObject>();
    QObject survivor;
    std::shared_ptr<int> captured = std::make_shared<int>(0);
    // Watches the observer's captures from outside: it expires once the last shared owner is gone.
    std::weak_ptr<int> capturedWatch = captured;
    int survivorCalls = 0;
    (void)center.addObserver(notifications::kChangeLanguage, screen.get(),
                             [captured](const Notification&) { ++*captured; });
    (void)center.addObserver(notifications::kChangeLanguage, &survivor,
                             [&](const Notification&) { ++survivorCalls; });
    // Gives up the test's own reference, leaving the registered lambda as sole owner. Without this
    // the pointer could not expire below.
    captured.reset();

    screen.reset();
    // The registration goes with its context, and with it whatever it captured.
    QVERIFY(capturedWatch.expired());
    // The second observer of the same name shows that the post still delivers, so the missing call
    // is due to the deleted context.
    center.post(notifications::kChangeLanguage);
    QCOMPARE(survivorCalls, 1);
}

void NotificationCenterTest::contextDeletedBetweenAWorkersPostAndDeliveryIsNotCalled()
{
    NotificationCenter center;
    auto screen = std::make_unique<QObject>();
    std::atomic<int> calls{0};
    bool sentinel = false;
    (void)center.addObserver(notifications::kUpdateSettings, screen.get(),
                             [&](const Notification&) { ++calls; });
    std::thread worker([&] { center.post(notifications::kUpdateSettings); });
    worker.join();
    // The delivery is queued to the main thread, which has not had a turn yet.
    screen.reset();
    // Handed to the main thread after the worker's post, so the count is read only once later work
    // has had its turn. Checking right after the join would find 0 in any case.
    onMain([&] { sentinel = true; });
    QTRY_VERIFY_WITH_TIMEOUT(sentinel, 60000);
    QCOMPARE(calls.load(), 0);
}

void NotificationCenterTest::removalByTokenAndByContext()
{
    NotificationCenter center;
    QObject first;
    QObject second;
    QStringList heard;
    const auto name = QString(notifications::kPayeeTableViewCellTextChanged);
    // Four registrations share one name over two contexts. Removing one by token must spare
    // "kept", which has the same context; removing by context must take both of the second's.
    const auto byToken = center.addObserver(
        name, &first, [&](const Notification&) { heard.append(QStringLiteral("token")); });
    (void)center.addObserver(
        name, &second, [&](const Notification&) { heard.append(QStringLiteral("second a")); });
    (void)center.addObserver(
        name, &second, [&](const Notification&) { heard.append(QStringLiteral("second b")); });
    (void)center.addObserver(name, &first,
                             [&](const Notification&) { heard.append(QStringLiteral("kept")); });

    center.removeObserver(byToken);
    center.removeObserver(&second);
    center.removeObserver(ObserverToken()); // no-op
    center.post(name);
    QCOMPARE(heard, QStringList{QStringLiteral("kept")});
}

void NotificationCenterTest::observersMayChangeRegistrationsAndPostDuringDelivery()
{
    NotificationCenter center;
    QObject context;
    QStringList heard;
    // Declared ahead of the first observer, which captures it by reference, and filled in before
    // anything is posted.
    ObserverToken later;
    const auto name = QString(notifications::kTransactionViewModalControllerClose);
    const auto first = center.addObserver(name, &context, [&](const Notification&) {
        heard.append(QStringLiteral("first"));
        center.removeObserver(later); // removed before its turn: not called
        (void)center.addObserver(
            name, &context, [&](const Notification&) { heard.append(QStringLiteral("added")); });
        center.post(notifications::kPopupOfReviewDisappear);
    });
    later = center.addObserver(name, &context,
                               [&](const Notification&) { heard.append(QStringLiteral("later")); });
    (void)center.addObserver(notifications::kPopupOfReviewDisappear, &context,
                             [&](const Notification&) { heard.append(QStringLiteral("nested")); });

    // The first observer removes "later", adds "added" and posts the nested name, which is
    // delivered on the spot. An observer added during a delivery is not part of it, so "added"
    // stays silent this time.
    center.post(name);
    QCOMPARE(heard, (QStringList{QStringLiteral("first"), QStringLiteral("nested")}));

    // Without this the second post would register "added" once more. It was registered once so far
    // and is therefore heard exactly once.
    center.removeObserver(first);
    heard.clear();
    center.post(name);
    QCOMPARE(heard, QStringList{QStringLiteral("added")});
}

void NotificationCenterTest::throwingObserverIsLoggedAndOthersStillHear()
{
    ScopedLogCapture log;
    NotificationCenter center;
    QObject context;
    bool secondHeard = false;
    (void)center.addObserver(notifications::kUpdateSettings, &context,
                             [](const Notification&) { throw std::runtime_error("bad cell"); });
    (void)center.addObserver(notifications::kUpdateSettings, &context,
                             [&](const Notification&) { secondHeard = true; });
    // The exception has to stop inside post(); if it escaped, the second observer would go unheard
    // and the test would end here.
    center.post(notifications::kUpdateSettings);
    QVERIFY(secondHeard);
    QVERIFY(log.contains(QStringLiteral("CRASH")));
    QVERIFY(log.contains(QStringLiteral("bad cell")));
}

void NotificationCenterTest::registrationFromManyThreadsIsSafe()
{
    NotificationCenter center;
    QObject context;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    // Each thread registers 200 observers and removes the 100 with an even index, so 4 times 100 =
    // 400 remain. The posts in the loop use a name without observers: they run against the
    // registrations without touching the count.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto token = center.addObserver(notifications::kNewFileUploaded, &context,
                                                      [&](const Notification&) { ++calls; });
                if (i % 2 == 0)
                    center.removeObserver(token);
                center.post(notifications::kHideBackupList);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    center.post(notifications::kNewFileUploaded);
    QCOMPARE(calls.load(), 400);
}

void NotificationCenterTest::defaultCenterIsOneCenter()
{
    QCOMPARE(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    // Ends the registration on the shared center when the test returns, so the captured reference
    // to a local is not called later.
    QObject context;
    bool heard = false;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kITunesUpdateDataNotification, &context,
        [&](const Notification&) { heard = true; });
    NotificationCenter::defaultCenter().post(notifications::kITunesUpdateDataNotification);
    QVERIFY(heard);
}

// Creates a QCoreApplication, whose event loop the queued deliveries need, without requiring a
// display.
QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "tst_notificationcenter.moc"
