#include "logic/BaseLogic.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"

#include <QTest>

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

} // namespace

class BaseLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void listsLoadOnceOnFirstReadOfLiveOrDeleted();
    void filingFollowsTheDeletedFlag();
    void observersAreToldInOrderUntilTornDown();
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
    logic.clearArrays();
    logic.addObject(payee("New"));
    QCOMPARE(logic.loads, 2);
    QCOMPARE(logic.arrayObject().size(), 2);
}

void BaseLogicTest::filingFollowsTheDeletedFlag()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    const auto p = payee("Shop");
    logic.addObject(p);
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

    logic.deleteObject(reloaded);
    QVERIFY(logic.arrayAllObject().isEmpty());
    QVERIFY(logic.arrayObject().isEmpty());
    QVERIFY(!provider.getObject(p->primaryKey()));
}

void BaseLogicTest::observersAreToldInOrderUntilTornDown()
{
    BaseProvider provider;
    PayeeListLogic logic(provider);
    QObject first;
    QObject second;
    QStringList told;
    logic.addTarget(&second, [&told] { told.append("second"); });
    logic.addTarget(&first, [&told] { told.append("first"); });
    logic.addTarget(&second, [&told] { told.append("second again"); });

    logic.performAndWait();
    QCOMPARE(told, QStringList({"second", "first", "second again"}));

    told.clear();
    logic.removeTarget(&second);
    logic.performAndWait();
    QCOMPARE(told, QStringList({"first"}));

    told.clear();
    logic.setProvider(nullptr);
    logic.performAndWait();
    QVERIFY(told.isEmpty());
}

QTEST_GUILESS_MAIN(BaseLogicTest)
#include "tst_baselogic.moc"
