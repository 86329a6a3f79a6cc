#include "foundation/KeyedObject.h"
#include "foundation/SerialQueue.h"
#include "storage/BaseProvider.h"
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

class Entity : public KeyedObject
{
public:
    explicit Entity(QString key)
        : m_key(std::move(key))
    {}

    static QString staticClassName() { return QStringLiteral("RegistryEntity"); }
    static QString staticGetClassLogic() { return QStringLiteral("RegistryEntityLogic"); }

    QString primaryKey() const override { return m_key; }
    QString getClassLogic() const override { return staticGetClassLogic(); }
    QString archiveClassName() const override { return staticClassName(); }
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

    void concurrentFirstRequestsShareOneLoadingQueue();
    void releasingTheProviderUnhooksLogicsBeforeItEmptiesAndCloses();
};

void ProviderRegistryTest::cleanup()
{
    for (const char* name : {"RegistryEntityLogic", "OuterLogic", "InnerLogic", "SelfLogic"})
        LogicFactory::unregisterLogic(QLatin1String(name));
}

void ProviderRegistryTest::sameClassAnswersTheSameLogic()
{
    std::atomic<int> made{0};
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [&made](BaseProvider& provider) {
        ++made;
        return std::make_unique<RecordingLogic>(provider);
    });
    BaseProvider provider;

    LogicObject* first = provider.getLogicForType<Entity>();
    QVERIFY(first != nullptr);
    QCOMPARE(provider.getLogicForType<Entity>(), first);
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
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[size_t(i)] = provider.getLogicForType<Entity>();
        });
    }
    for (auto& thread : threads)
        thread.join();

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
            innerSeenByOuter =
                provider.getLogicForType(QStringLiteral("Inner"), QStringLiteral("InnerLogic"));
            return std::make_unique<RecordingLogic>(provider);
        });
    BaseProvider provider;

    LogicObject* outer =
        provider.getLogicForType(QStringLiteral("Outer"), QStringLiteral("OuterLogic"));
    QVERIFY(outer != nullptr);
    QVERIFY(innerSeenByOuter != nullptr);
    QCOMPARE(provider.getLogicForType(QStringLiteral("Inner"), QStringLiteral("InnerLogic")),
             innerSeenByOuter);
}

void ProviderRegistryTest::logicAskingForItselfGetsNone()
{
    bool askedAndGotNone = false;
    LogicFactory::registerLogic(QStringLiteral("SelfLogic"), [&](BaseProvider& provider) {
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

    provider.setObject(entity, QString());
    provider.setObject(entity, QStringLiteral(""));
    entity.reset();

    QCOMPARE(provider.getObject(QString()), nullptr);
    QVERIFY(watch.expired());
}

void ProviderRegistryTest::secondObjectUnderAKeyReplacesTheFirst()
{
    BaseProvider provider;
    auto first = std::make_shared<Entity>(QStringLiteral("K1"));
    auto second = std::make_shared<Entity>(QStringLiteral("K1"));
    std::weak_ptr<Entity> watchFirst = first;

    provider.setObject(first, QStringLiteral("K1"));
    first.reset();
    // The map alone keeps the entity alive.
    QVERIFY(!watchFirst.expired());

    provider.setObject(second, QStringLiteral("K1"));
    QCOMPARE(provider.getObject(QStringLiteral("K1")), KeyedObjectPtr(second));
    QVERIFY(watchFirst.expired());
}

void ProviderRegistryTest::removedObjectsAreFoundNoMore()
{
    BaseProvider provider;
    for (const char* key : {"K1", "K2", "K3"})
        provider.setObject(std::make_shared<Entity>(QLatin1String(key)), QLatin1String(key));

    provider.removeObjectForKey(QStringLiteral("K1"));
    provider.removeObjectForKey(QString());
    QCOMPARE(provider.getObject(QStringLiteral("K1")), nullptr);
    QVERIFY(provider.getObject(QStringLiteral("K2")) != nullptr);

    provider.removeAllObjects();
    QCOMPARE(provider.getObject(QStringLiteral("K2")), nullptr);
    QCOMPARE(provider.getObject(QStringLiteral("K3")), nullptr);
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
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [&events](BaseProvider& provider) {
        return std::make_unique<RecordingLogic>(provider, &events);
    });
    auto provider =
        std::make_unique<test::FileProvider>(documents.filePath(QStringLiteral("r.sql")));
    QVERIFY(provider->initializeDatabase());
    QVERIFY(provider->getLogicForType<Entity>() != nullptr);
    auto entity = std::make_shared<Entity>(QStringLiteral("K1"));
    std::weak_ptr<Entity> watch = entity;
    provider->setObject(std::move(entity), QStringLiteral("K1"));

    provider.reset();

    QCOMPARE(events, (QStringList{QStringLiteral("targets removed"),
                                  QStringLiteral("provider cleared; open 1, entity 1")}));
    QVERIFY(watch.expired());
}

QTEST_GUILESS_MAIN(ProviderRegistryTest)
#include "tst_providerregistry.moc"
