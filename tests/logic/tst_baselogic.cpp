#include "LogicTestProfile.h"
#include "logic/BaseLogic.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <memory>

using namespace dorvask;

namespace {

// A logic whose load hands out the payees it was given, counting the loads.
class PayeeListLogic : public BaseLogic
{
public:
    using BaseLogic::BaseLogic;

    QList<std::shared_ptr<Payee>> stored;
    int loads = 0;

    // As a subclass may: straight through the list, past the filing calls.
    void dropFromLiveList(const KeyedObjectPtr& object)
    {
        QMutexLocker lock(&listMutex());
        liveList().removeAll(object);
    }

protected:
    void fillArrayFromDatabase() override
    {
        ++loads;
        for (const auto& payee : std::as_const(stored))
            checkContainsObject(payee);
    }
};

std::shared_ptr<Payee> payee(const QString& name, bool deleted = false)
{
    auto p = std::make_shared<Payee>();
    p->setName(name);
    p->setIsDeleted(deleted);
    return p;
}

// Runs fn on a thread of its own and answers whether it finished while the main thread handled
// no events, i.e. without waiting for the main thread.
bool runOnWorkerWithoutMainLoop(const std::function<void()>& fn)
{
    std::unique_ptr<QThread> worker(QThread::create(fn));
    worker->start();
    return worker->wait(QDeadlineTimer(60000));
}

// What one observer saw: its name, whether the light refresh was used, and whether it ran on
// the main thread.
struct Seen
{
    QStringList calls;
    bool allOnMainThread = true;

    std::function<void()> recorder(const QString& call)
    {
        return [this, call] {
            calls.append(call);
            allOnMainThread = allOnMainThread &&
                              QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

} // namespace

class BaseLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void listsLoadOnceOnFirstReadOfLiveOrDeleted();
    void filingFollowsTheDeletedFlag();
    void filingStaysTrueAfterChangesPastTheIndex();
    void movingIntoTheLiveListTouchesOnlyListsThatExist_data();
    void movingIntoTheLiveListTouchesOnlyListsThatExist();
    void refreshesReachObserversOnTheMainThreadInRegistrationOrder_data();
    void refreshesReachObserversOnTheMainThreadInRegistrationOrder();
    void destroyedObserverIsSkipped();
    void registrationNeedsAContextAndAFullRefresh();
    void removeAllTargetTellsClearLogicThenNobody();
    void queuedRefreshIsDroppedWithTheLogic();
    void duplicatesAreRemovedKeepingTheFirst();
    void transactionBracketsAreTheProvidersAndNest();
};

void BaseLogicTest::listsLoadOnceOnFirstReadOfLiveOrDeleted()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    logic.stored = {payee("Live"), payee("Gone", true)};

    QVERIFY(logic.arrayAllObject().isEmpty());
    QCOMPARE(logic.loads, 0);
    QCOMPARE(logic.arrayDeletedObject().size(), 1);
    QCOMPARE(logic.arrayObject().size(), 1);
    QCOMPARE(logic.arrayAllObject().size(), 2);
    QCOMPARE(logic.loads, 1);

    // Filing before the first read still loads first, so nothing stored goes missing.
    logic.reloadArray();
    QVERIFY(logic.addObject(payee("New")));
    QCOMPARE(logic.loads, 2);
    QCOMPARE(logic.arrayObject().size(), 2);
}

void BaseLogicTest::filingFollowsTheDeletedFlag()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    const auto p = payee("Shop");
    QVERIFY(logic.addObject(p));
    QVERIFY(provider.getObject(p->primaryKey()) == p);

    p->setIsDeleted(true);
    logic.checkContainsObject(p);
    QVERIFY(!logic.arrayObject().contains(p));
    QVERIFY(logic.arrayDeletedObject().contains(p));

    p->setIsDeleted(false);
    logic.checkContainsObject(p);
    QVERIFY(logic.arrayObject().contains(p));
    QVERIFY(!logic.arrayDeletedObject().contains(p));

    // A reloaded object of the same key replaces the stale one everywhere.
    auto reloaded = std::make_shared<Payee>(BaseObject::blank);
    reloaded->setPrimaryKey(p->primaryKey());
    logic.checkContainsObject(reloaded);
    QVERIFY(logic.arrayObject() == QList<KeyedObjectPtr>({reloaded}));
    QVERIFY(logic.arrayAllObject() == QList<KeyedObjectPtr>({reloaded}));

    QVERIFY(logic.deleteObject(reloaded));
    QVERIFY(logic.arrayAllObject().isEmpty());
    QVERIFY(logic.arrayObject().isEmpty());
    QVERIFY(!provider.getObject(p->primaryKey()));
}

void BaseLogicTest::filingStaysTrueAfterChangesPastTheIndex()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    const auto a = payee("A");
    const auto b = payee("B");
    QVERIFY(logic.addObject(a));
    QVERIFY(logic.addObject(b));

    // Removed behind the index's back: filing it again must not take the index's word for it.
    logic.dropFromLiveList(a);
    logic.checkContainsObject(a);
    logic.checkContainsObject(a);
    QVERIFY(logic.arrayObject() == QList<KeyedObjectPtr>({b, a}));

    // A key changed while filed: the entity is still found by itself, neither doubled nor left
    // behind.
    b->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    logic.checkContainsObject(b);
    QCOMPARE(logic.arrayObject().count(b), 1);
    logic.checkRemoveObject(b);
    QVERIFY(logic.arrayObject() == QList<KeyedObjectPtr>({a}));
    QVERIFY(logic.arrayAllObject() == QList<KeyedObjectPtr>({a}));

    // Forgotten lists forget their index too: the stored rows come back, each once.
    logic.stored = {a};
    logic.reloadArray();
    logic.checkContainsObject(a);
    QVERIFY(logic.arrayObject() == QList<KeyedObjectPtr>({a}));
    QVERIFY(logic.arrayAllObject() == QList<KeyedObjectPtr>({a}));
}

void BaseLogicTest::movingIntoTheLiveListTouchesOnlyListsThatExist_data()
{
    QTest::addColumn<bool>("loadFirst");
    QTest::addColumn<bool>("stillFlaggedDeleted");
    QTest::addColumn<bool>("otherObjectOfTheKey");
    QTest::addColumn<QString>("expected");

    // What the call loaded, then the three lists as read afterwards (all first: it never loads).
    QTest::newRow("no list yet: none is made, nothing loaded")
        << false << false << false << QStringLiteral("loads 0; all -; live -; deleted -");
    QTest::newRow("restored entry leaves the deleted list")
        << true << false << false << QStringLiteral("loads 1; all Shop; live Shop; deleted -");
    QTest::newRow("moved whatever its flag says")
        << true << true << false << QStringLiteral("loads 1; all Shop; live Shop; deleted -");
    QTest::newRow("another object of the key takes its place in the live list")
        << true << false << true << QStringLiteral("loads 1; all Shop; live Shop again; deleted -");
}

void BaseLogicTest::movingIntoTheLiveListTouchesOnlyListsThatExist()
{
    QFETCH(bool, loadFirst);
    QFETCH(bool, stillFlaggedDeleted);
    QFETCH(bool, otherObjectOfTheKey);
    QFETCH(QString, expected);

    BaseProvider provider;
    PayeeListLogic logic(provider);
    const auto shop = payee("Shop", true);
    if (loadFirst) {
        logic.stored = {shop};
        QVERIFY(logic.arrayDeletedObject().contains(shop));
    }
    shop->setIsDeleted(stillFlaggedDeleted);
    auto moved = shop;
    if (otherObjectOfTheKey) {
        moved = std::make_shared<Payee>(BaseObject::blank);
        moved->setPrimaryKey(shop->primaryKey());
        moved->setName(QStringLiteral("Shop again"));
    }

    logic.checkContainsIsDeletedObject(moved);

    const auto names = [](const QList<KeyedObjectPtr>& list) {
        QStringList found;
        for (const auto& object : list)
            found.append(std::dynamic_pointer_cast<Payee>(object)->name());
        return found.isEmpty() ? QStringLiteral("-") : found.join(u',');
    };
    const int loads = logic.loads;
    QCOMPARE(QStringLiteral("loads %1; all %2; live %3; deleted %4")
                 .arg(loads)
                 .arg(names(logic.arrayAllObject()), names(logic.arrayObject()),
                      names(logic.arrayDeletedObject())),
             expected);
}

void BaseLogicTest::refreshesReachObserversOnTheMainThreadInRegistrationOrder_data()
{
    QTest::addColumn<bool>("lite");
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("waitPerformAfter");

    // "list" answers the light refresh, "panel" does not and gets its full one instead.
    const QStringList full{"panel full", "list full", "panel full again"};
    const QStringList lite{"panel full", "list lite", "panel full again"};
    QTest::newRow("perform on the main thread") << false << false << full << false;
    QTest::newRow("perform from a worker") << false << true << full << false;
    QTest::newRow("litePerform on the main thread") << true << false << lite << true;
    QTest::newRow("litePerform from a worker") << true << true << lite << true;
}

void BaseLogicTest::refreshesReachObserversOnTheMainThreadInRegistrationOrder()
{
    QFETCH(bool, lite);
    QFETCH(bool, fromWorker);
    QFETCH(QStringList, expected);
    QFETCH(bool, waitPerformAfter);

    BaseProvider provider;
    PayeeListLogic logic(provider);
    QObject panel;
    QObject list;
    Seen seen;
    logic.addTarget(&panel, seen.recorder("panel full"));
    logic.addTarget(&list, seen.recorder("list full"), seen.recorder("list lite"));
    // The same screen twice is told twice.
    logic.addTarget(&panel, seen.recorder("panel full again"));
    logic.setWaitPerform(true);

    const auto refresh = [&logic, lite] { lite ? logic.litePerform() : logic.perform(); };
    if (fromWorker) {
        QVERIFY(runOnWorkerWithoutMainLoop(refresh));
        QVERIFY(seen.calls.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(seen.calls, expected, 60000);
    } else {
        refresh();
        QCOMPARE(seen.calls, expected);
    }
    QVERIFY(seen.allOnMainThread);
    QCOMPARE(logic.waitPerform(), waitPerformAfter);

    // removeTarget drops both registrations of the screen.
    seen.calls.clear();
    logic.removeTarget(&panel);
    logic.perform();
    QCOMPARE(seen.calls, QStringList({"list full"}));
}

void BaseLogicTest::destroyedObserverIsSkipped()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    auto closed = std::make_unique<QObject>();
    auto closedLater = std::make_unique<QObject>();
    QObject open;
    QStringList told;
    logic.addTarget(closed.get(), [&told] { told.append("closed"); });
    logic.addTarget(closedLater.get(), [&told] { told.append("closed later"); });
    logic.addTarget(&open, [&told] { told.append("open"); });

    closed.reset();
    logic.perform();
    QCOMPARE(told, QStringList({"closed later", "open"}));

    // A screen that closes between a worker's refresh and the main loop's turn is skipped too.
    told.clear();
    QVERIFY(runOnWorkerWithoutMainLoop([&logic] { logic.perform(); }));
    closedLater.reset();
    QTRY_COMPARE_WITH_TIMEOUT(told, QStringList({"open"}), 60000);
}

void BaseLogicTest::registrationNeedsAContextAndAFullRefresh()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    QObject screen;
    int told = 0;
    logic.addTarget(nullptr, [&told] { ++told; });
    logic.addTarget(
        &screen, {}, [&told] { ++told; }, [&told] { ++told; });
    logic.perform();
    logic.litePerform();
    logic.removeAllTarget();
    QCOMPARE(told, 0);
}

void BaseLogicTest::removeAllTargetTellsClearLogicThenNobody()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    QObject account;
    QObject registerScreen;
    QObject report;
    QStringList told;
    logic.addTarget(
        &account, [&told] { told.append("account"); }, {},
        [&told] { told.append("account cleared"); });
    // A registration without the tear-down notice is dropped silently.
    logic.addTarget(&registerScreen, [&told] { told.append("register"); });
    logic.addTarget(
        &report, [&told] { told.append("report"); }, {},
        [&] {
            told.append("report cleared");
            // Registering again while the logic goes away must not bring the list back.
            logic.addTarget(&report, [&told] { told.append("report again"); });
        });

    logic.removeAllTarget();
    QCOMPARE(told, QStringList({"account cleared", "report cleared"}));

    told.clear();
    logic.addTarget(&account, [&told] { told.append("account"); });
    logic.perform();
    logic.litePerform();
    QVERIFY(runOnWorkerWithoutMainLoop([&logic] { logic.perform(); }));
    QCoreApplication::processEvents();
    QVERIFY(told.isEmpty());

    // Tear-down proper: the provider is gone as well, and the queued turn does nothing.
    logic.setProvider(nullptr);
    logic.perform();
    QVERIFY(told.isEmpty());
}

void BaseLogicTest::queuedRefreshIsDroppedWithTheLogic()
{
    BaseProvider provider;
    auto logic = std::make_unique<PayeeListLogic>(provider);
    QObject screen;
    int told = 0;
    logic->addTarget(&screen, [&told] { ++told; });

    QVERIFY(runOnWorkerWithoutMainLoop([&logic] {
        logic->perform();
        logic->litePerform();
    }));
    logic.reset();
    // Running the queued refreshes now would reach a destroyed logic (the sanitizer tells).
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(told, 0);
}

void BaseLogicTest::duplicatesAreRemovedKeepingTheFirst()
{
    const auto a = payee("A");
    const auto b = payee("B");
    const auto c = payee("C");
    // Another object with a's key is another entity as far as the list is concerned.
    auto twin = std::make_shared<Payee>(BaseObject::blank);
    twin->setPrimaryKey(a->primaryKey());

    QCOMPARE(BaseLogic::removeDublicateObjectFromArray({a, b, a, c, twin, b}),
             QList<KeyedObjectPtr>({a, b, c, twin}));
    QVERIFY(BaseLogic::removeDublicateObjectFromArray({}).isEmpty());
}

void BaseLogicTest::transactionBracketsAreTheProvidersAndNest()
{
    test::LogicTestProfile profile;
    QVERIFY(profile.isValid());
    PayeeListLogic logic(profile.provider());
    const auto payeeRows = [&profile] {
        return profile.firstText(QStringLiteral("SELECT count(*) FROM `payee`")).toInt();
    };
    const int before = payeeRows();
    const auto insert = [&profile](const QString& key) {
        return profile.exec(
            QStringLiteral("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('%1', 'x')")
                .arg(key));
    };

    // The inner commit only leaves the joined transaction; the outer rollback undoes both.
    QVERIFY(logic.beginTransaction());
    QVERIFY(logic.beginTransaction());
    QVERIFY(insert(QStringLiteral("A")));
    QVERIFY(logic.commitTransaction());
    logic.rollbackTransaction();
    QCOMPARE(payeeRows(), before);

    // An inner rollback makes the outer commit fail.
    QVERIFY(logic.beginTransaction());
    QVERIFY(logic.beginTransaction());
    QVERIFY(insert(QStringLiteral("B")));
    logic.rollbackTransaction();
    QVERIFY(!logic.commitTransaction());
    QCOMPARE(payeeRows(), before);

    QVERIFY(logic.beginTransaction());
    QVERIFY(insert(QStringLiteral("C")));
    QVERIFY(logic.commitTransaction());
    QCOMPARE(payeeRows(), before + 1);

    // Without a provider there is nothing to begin.
    logic.setProvider(nullptr);
    QVERIFY(!logic.beginTransaction());
    QVERIFY(!logic.commitTransaction());
}

QTEST_GUILESS_MAIN(BaseLogicTest)
#include "tst_baselogic.moc"
