/*
 * Checks how a BaseProvider hands out its helpers: one logic object per entity class, made on
 * demand by a maker registered with LogicFactory, one identity map from primary key to entity, and
 * one loading queue. The logic tests register a maker, ask the provider and compare the pointers;
 * two tests do this from eight threads at once. The map tests hold entities through weak pointers
 * to see who keeps them alive. The last test puts logics, map and an open database together and
 * checks the order in which a provider lets go of them.
 */
#include "foundation/KeyedObject.h"
#include "foundation/SerialQueue.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/IdentityMap.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"

#include <QStringList>
#include <QTest>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace dorvask;

namespace {

// The smallest entity a provider can hold: a key and the two class names. It is none of the
// model's own kinds, so the identity map does not keep it alive.
class Entity : public KeyedObject
{
public:
    explicit Entity(QString key)
        : m_key(std::move(key))
    {}

    static QString staticClassName() { return QStringLiteral("RegistryEntity"); }
    // The name the tests register a maker under; getLogicForType<Entity>() finds the logic by it.
    static QString staticGetClassLogic() { return QStringLiteral("RegistryEntityLogic"); }

    QString primaryKey() const override { return m_key; }
    QString getClassLogic() const override { return staticGetClassLogic(); }
    QString archiveClassName() const override { return staticClassName(); }
    // Left empty, since nothing here archives an entity.
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}

private:
    QString m_key;
};

// Records what the provider tells it, and what the provider still held at that moment.
class RecordingLogic : public LogicObject
{
public:
    explicit RecordingLogic(BaseProvider& provider, QStringList* events = nullptr)
        : m_provider(&provider)
        , m_events(events)
    {}

    // The old provider is questioned before the pointer is overwritten, so it must still be alive
    // when it passes null. Open state and entity are written as 1 or 0, for example "open 1,
    // entity 1". Without an event list nothing is recorded.
    void setProvider(BaseProvider* provider) override
    {
        if (provider == nullptr && m_provider != nullptr && m_events != nullptr) {
            m_events->append(QStringLiteral("provider cleared; open %1, entity %2")
                                 .arg(int(m_provider->isOpen()))
                                 .arg(int(m_provider->getObject(QStringLiteral("K1")) != nullptr)));
        }
        m_provider = provider;
    }
    void removeAllTarget() override
    {
        if (m_events != nullptr)
            m_events->append(QStringLiteral("targets removed"));
    }
    void clearArrays() override {}

private:
    BaseProvider* m_provider;
    // Not owned and may be null. A list that is given must outlive the provider, because the last
    // entries are written while the provider is being destroyed.
    QStringList* m_events;
};

} // namespace

class ProviderRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sameClassAnswersTheSameLogic();
    void classWithoutALogicGetsNoneAndRegistersNothing_data();
    void classWithoutALogicGetsNoneAndRegistersNothing();
    void eightThreadsAskingAtOnceGetOneLogic();
    void logicMayAskForAnotherClassWhileBeingMade();
    void logicAskingForItselfGetsNone();

    void emptyKeyStoresAndFindsNothing();
    void secondObjectUnderAKeyReplacesTheFirst();
    void removedObjectsAreFoundNoMore();
    void mapKeepsAliveOnlyWhatLivesWithTheProfile_data();
    void mapKeepsAliveOnlyWhatLivesWithTheProfile();
    void releasedEntriesDoNotPileUp();

    void concurrentFirstRequestsShareOneLoadingQueue();
    void releasingTheProviderUnhooksLogicsBeforeItEmptiesAndCloses();
};

void ProviderRegistryTest::cleanup()
{
    // The factory is shared by the whole process, and several makers capture locals of their test
    // by reference. A maker left behind would write to variables that are gone. The list is run in
    // full after each test, whichever of the names it registered.
    for (const char* name : {"RegistryEntityLogic", "OuterLogic", "InnerLogic", "SelfLogic"})
        LogicFactory::unregisterLogic(QLatin1String(name));
}

void ProviderRegistryTest::sameClassAnswersTheSameLogic()
{
    std::atomic<int> made{0};
    // Counts its runs, so that a second logic made and thrown away would show even if the pointers
    // agreed.
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [&made](BaseProvider& provider) {
        ++made;
        return std::make_unique<RecordingLogic>(provider);
    });
    BaseProvider provider;

    LogicObject* first = provider.getLogicForType<Entity>();
    QVERIFY(first != nullptr);
    QCOMPARE(provider.getLogicForType<Entity>(), first);
    // The inner parentheses keep the preprocessor from reading the comma between the template
    // arguments as one between macro arguments.
    QCOMPARE((provider.logicFor<RecordingLogic, Entity>()), static_cast<RecordingLogic*>(first));
    QCOMPARE(made.load(), 1);

    // Another provider has logics of its own.
    BaseProvider other;
    QVERIFY(other.getLogicForType<Entity>() != first);
}

void ProviderRegistryTest::classWithoutALogicGetsNoneAndRegistersNothing_data()
{
    QTest::addColumn<QString>("classLogic");
    QTest::newRow("class names no logic") << QString();
    QTest::newRow("no maker under the name") << QStringLiteral("UnknownLogic");
}

void ProviderRegistryTest::classWithoutALogicGetsNoneAndRegistersNothing()
{
    QFETCH(QString, classLogic);
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::make_unique<RecordingLogic>(provider);
    });
    BaseProvider provider;

    // Asks under the real class name with a logic name that leads nowhere. Had the provider
    // remembered the null under that class, the request that follows would get it instead of a
    // logic.
    QCOMPARE(provider.getLogicForType(Entity::staticClassName(), classLogic), nullptr);
    // Nothing took the class's place: the real logic is still made on the next request.
    QVERIFY(provider.getLogicForType<Entity>() != nullptr);
}

void ProviderRegistryTest::eightThreadsAskingAtOnceGetOneLogic()
{
    constexpr int kThreads = 8;
    std::atomic<int> made{0};
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [&made](BaseProvider& provider) {
        ++made;
        // Widen the window in which a second thread could slip in.
        QThread::msleep(20);
        return std::make_unique<RecordingLogic>(provider);
    });
    BaseProvider provider;

    std::vector<LogicObject*> answers(kThreads, nullptr);
    // Holds every thread until the last has arrived, so the requests fall together instead of one
    // after another as the threads start.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own slot and the slots are read after the joins, so they need no lock.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[size_t(i)] = provider.getLogicForType<Entity>();
        });
    }
    for (auto& thread : threads)
        thread.join();

    // One run of the maker and equal pointers are both needed: the count rules out a logic that
    // was made and discarded, the pointers rule out a thread that was answered null.
    QCOMPARE(made.load(), 1);
    QVERIFY(answers.front() != nullptr);
    for (LogicObject* answer : answers)
        QCOMPARE(answer, answers.front());
}

void ProviderRegistryTest::logicMayAskForAnotherClassWhileBeingMade()
{
    LogicFactory::registerLogic(QStringLiteral("InnerLogic"), [](BaseProvider& provider) {
        return std::make_unique<RecordingLogic>(provider);
    });
    LogicObject* innerSeenByOuter = nullptr;
    LogicFactory::registerLogic(
        QStringLiteral("OuterLogic"), [&innerSeenByOuter](BaseProvider& provider) {
            // Runs inside the outer request. If the provider held an ordinary mutex while calling
            // a maker, this nested request would wait for itself for ever.
            innerSeenByOuter =
                provider.getLogicForType(QStringLiteral("Inner"), QStringLiteral("InnerLogic"));
            return std::make_unique<RecordingLogic>(provider);
        });
    BaseProvider provider;

    LogicObject* outer =
        provider.getLogicForType(QStringLiteral("Outer"), QStringLiteral("OuterLogic"));
    QVERIFY(outer != nullptr);
    QVERIFY(innerSeenByOuter != nullptr);
    // The logic made during the nested request must be the registered one, not a temporary that a
    // later request replaces.
    QCOMPARE(provider.getLogicForType(QStringLiteral("Inner"), QStringLiteral("InnerLogic")),
             innerSeenByOuter);
}

void ProviderRegistryTest::logicAskingForItselfGetsNone()
{
    bool askedAndGotNone = false;
    LogicFactory::registerLogic(QStringLiteral("SelfLogic"), [&](BaseProvider& provider) {
        // The class is still being made at this point, so there is nothing to answer yet. Calling
        // the maker again would recurse without end; null ends the circle, and the outer request
        // still gets its logic.
        askedAndGotNone = provider.getLogicForType(QStringLiteral("Self"),
                                                   QStringLiteral("SelfLogic")) == nullptr;
        return std::make_unique<RecordingLogic>(provider);
    });
    BaseProvider provider;

    LogicObject* logic =
        provider.getLogicForType(QStringLiteral("Self"), QStringLiteral("SelfLogic"));
    QVERIFY(logic != nullptr);
    QVERIFY(askedAndGotNone);
}

void ProviderRegistryTest::emptyKeyStoresAndFindsNothing()
{
    BaseProvider provider;
    auto entity = std::make_shared<Entity>(QString());
    std::weak_ptr<Entity> watch = entity;

    // A null and an empty string both count as no key.
    provider.setObject(entity, QString());
    provider.setObject(entity, QStringLiteral(""));
    entity.reset();

    QCOMPARE(provider.getObject(QString()), nullptr);
    // The test has dropped its own pointer, so an expired watch shows that the provider kept no
    // share of the entity.
    QVERIFY(watch.expired());
}

void ProviderRegistryTest::secondObjectUnderAKeyReplacesTheFirst()
{
    BaseProvider provider;
    auto first = std::make_shared<Entity>(QStringLiteral("K1"));
    auto second = std::make_shared<Entity>(QStringLiteral("K1"));

    provider.setObject(first, QStringLiteral("K1"));
    QCOMPARE(provider.getObject(QStringLiteral("K1")), KeyedObjectPtr(first));
    // The key is the same but the object is another, as after a reload; from here on the newer
    // object is the answer.
    provider.setObject(second, QStringLiteral("K1"));
    QCOMPARE(provider.getObject(QStringLiteral("K1")), KeyedObjectPtr(second));
}

void ProviderRegistryTest::removedObjectsAreFoundNoMore()
{
    BaseProvider provider;
    // Holds the entities throughout, so a key that finds nothing later was really removed and its
    // entity not merely released.
    QList<KeyedObjectPtr> held;
    for (const char* key : {"K1", "K2", "K3"}) {
        held.append(std::make_shared<Entity>(QLatin1String(key)));
        provider.setObject(held.last(), QLatin1String(key));
    }

    provider.removeObjectForKey(QStringLiteral("K1"));
    // Removing with an empty key must leave the others alone; K2 is looked up afterwards to prove
    // it.
    provider.removeObjectForKey(QString());
    QCOMPARE(provider.getObject(QStringLiteral("K1")), nullptr);
    QVERIFY(provider.getObject(QStringLiteral("K2")) != nullptr);

    provider.removeAllObjects();
    QCOMPARE(provider.getObject(QStringLiteral("K2")), nullptr);
    QCOMPARE(provider.getObject(QStringLiteral("K3")), nullptr);
}

void ProviderRegistryTest::mapKeepsAliveOnlyWhatLivesWithTheProfile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("keptByTheMap");

    QTest::newRow("transaction") << "transaction" << false;
    QTest::newRow("entity of no known kind") << "other" << false;
    QTest::newRow("account") << "account" << true;
    QTest::newRow("category") << "category" << true;
    QTest::newRow("payee") << "payee" << true;
}

void ProviderRegistryTest::mapKeepsAliveOnlyWhatLivesWithTheProfile()
{
    QFETCH(QString, kind);
    QFETCH(bool, keptByTheMap);
    // Sets the key through the model's base class and moves the pointer on, so that no second
    // reference stays behind to spoil the lifetime check.
    const auto keyed = [](std::shared_ptr<BaseObject> entity) {
        entity->setPrimaryKey(QStringLiteral("K1"));
        return KeyedObjectPtr(std::move(entity));
    };
    KeyedObjectPtr entity;
    if (kind == QLatin1String("transaction"))
        entity = keyed(Transaction::initClear());
    else if (kind == QLatin1String("account"))
        entity = keyed(std::make_shared<Balance>());
    else if (kind == QLatin1String("category"))
        entity = keyed(std::make_shared<Categories>());
    else if (kind == QLatin1String("payee"))
        entity = keyed(std::make_shared<Payee>());
    else
        entity = std::make_shared<Entity>(QStringLiteral("K1"));
    BaseProvider provider;
    const std::weak_ptr<KeyedObject> watch = entity;

    provider.setObject(entity, QStringLiteral("K1"));
    QCOMPARE(provider.getObject(QStringLiteral("K1")), entity);
    QCOMPARE(provider.identityMapLiveCount(), 1);
    // Up to here the test kept the entity alive. From now on it lives only if the map holds it
    // strongly, which it does for accounts, categories and payees.
    entity.reset();

    QCOMPARE(!watch.expired(), keptByTheMap);
    QCOMPARE(provider.getObject(QStringLiteral("K1")) != nullptr, keptByTheMap);
    // Counts living entities only: a released transaction no longer counts, although nobody
    // removed its key.
    QCOMPARE(provider.identityMapLiveCount(), keptByTheMap ? 1 : 0);
    // Ends the map's hold on the kinds it keeps, so the entity must be gone in every row.
    provider.removeObjectForKey(QStringLiteral("K1"));
    QVERIFY(watch.expired());
}

void ProviderRegistryTest::releasedEntriesDoNotPileUp()
{
    // Many more entities than the map takes between two sweeps pass through while only a
    // window of them is held, as registers do while the user moves between accounts.
    IdentityMap map([](const KeyedObject&) { return false; });
    // The number held at once. The predicate given to the map answers false for each entity, so
    // the list below is the sole owner: K0 is released when K100 arrives.
    constexpr int kWindow = 100;
    QList<KeyedObjectPtr> shown;
    std::weak_ptr<KeyedObject> firstShown;
    for (int i = 0; i < 20 * IdentityMap::kMinimumSweepInterval; ++i) {
        const QString key = QStringLiteral("K%1").arg(i);
        auto entity = std::make_shared<Entity>(key);
        if (i == 0)
            firstShown = entity;
        map.setObject(entity, key);
        // Moved, not copied: a reference left in the loop would be one more owner.
        shown.append(std::move(entity));
        if (shown.size() > kWindow)
            shown.removeFirst();
    }

    QVERIFY(firstShown.expired());
    QCOMPARE(map.liveCount(), kWindow);
    // Dead entries may wait for the next sweep, so the map can hold more entries than living
    // entities. The bound allows two intervals' worth, while twenty intervals' worth passed
    // through.
    QVERIFY2(map.entryCount() <= 2 * IdentityMap::kMinimumSweepInterval,
             qPrintable(QString::number(map.entryCount())));
    // Every entity still held is still the one its key answers; a released one is not found.
    for (const KeyedObjectPtr& entity : std::as_const(shown))
        QCOMPARE(map.object(entity->primaryKey()), entity);
    QCOMPARE(map.object(QStringLiteral("K0")), nullptr);
}

void ProviderRegistryTest::concurrentFirstRequestsShareOneLoadingQueue()
{
    constexpr int kThreads = 8;
    BaseProvider provider;
    std::vector<SerialQueue*> answers(kThreads, nullptr);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Compares addresses: two threads that each made a queue would run loads side by side
            // that are meant to run one after another.
            answers[size_t(i)] = &provider.q_loadData();
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (SerialQueue* answer : answers)
        QCOMPARE(answer, answers.front());
    QCOMPARE(answers.front()->label(), QStringLiteral("com.quodlin.dorvask"));
}

void ProviderRegistryTest::releasingTheProviderUnhooksLogicsBeforeItEmptiesAndCloses()
{
    test::TestDocuments documents;
    QStringList events;
    // The event list is declared before the provider, so it is still there when the provider's
    // destruction writes to it.
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [&events](BaseProvider& provider) {
        return std::make_unique<RecordingLogic>(provider, &events);
    });
    auto provider =
        std::make_unique<test::FileProvider>(documents.filePath(QStringLiteral("r.sql")));
    QVERIFY(provider->initializeDatabase());
    QVERIFY(provider->getLogicForType<Entity>() != nullptr);
    // An account: the map alone keeps it, until the provider goes.
    auto entity = std::make_shared<Balance>();
    entity->setPrimaryKey(QStringLiteral("K1"));
    std::weak_ptr<Balance> watch = entity;
    // Moved in, which leaves the map as the only owner.
    provider->setObject(std::move(entity), QStringLiteral("K1"));

    provider.reset();

    // Logics are told while the database is open and the map filled, so they can still use both
    // for their last work. Emptying or closing first would turn one of the ones into a zero.
    QCOMPARE(events, (QStringList{QStringLiteral("targets removed"),
                                  QStringLiteral("provider cleared; open 1, entity 1")}));
    QVERIFY(watch.expired());
}

QTEST_GUILESS_MAIN(ProviderRegistryTest)
#include "tst_providerregistry.moc"
