#include "model/Balance.h"
#include "model/Categories.h"
#include "model/OfxBalance.h"
#include "storage/BaseProvider.h"
#include "storage/IdentityMapLogic.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "storage/SqliteFunctions.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

bool execute(BaseProvider& provider, const char* sql)
{
    Statement statement = provider.prepareStatement(sql);
    return statement && provider.stepDone(statement);
}

// The bank-reported balances, one record at most, as the statement import will keep them.
class OneOfxBalance : public LogicObject, public OfxBalanceLookup
{
public:
    explicit OneOfxBalance(std::shared_ptr<OfxBalance> record)
        : m_record(std::move(record))
    {}
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const QString& key) override
    {
        return m_record && m_record->balancePrimaryKey() == key ? m_record : nullptr;
    }
    void setProvider(BaseProvider*) override {}
    void removeAllTarget() override {}
    void clearArrays() override {}

private:
    std::shared_ptr<OfxBalance> m_record;
};

std::shared_ptr<Categories> registered(BaseProvider& provider, const QString& name)
{
    auto made = std::make_shared<Categories>();
    made->setName(name);
    provider.setObject(made, made->primaryKey());
    return made;
}

bool insertCategory(BaseProvider& provider, const std::shared_ptr<Categories>& entry,
                    const QString& parentKey)
{
    Statement statement = provider.prepareStatement(
        "INSERT INTO `category` (`primaryKey`, `name`, `parentPrimaryKey`) VALUES (?, ?, ?)");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, entry->primaryKey());
    sqliteBindString(statement.get(), 2, entry->name());
    sqliteBindString(statement.get(), 3, parentKey);
    return provider.stepDone(statement, BaseProvider::WriteKind::Insert);
}

} // namespace

class IdentityMapLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void childrenAreTheLoadedVisibleRowsSortedByName();
    void categoriesReachTheirChildrenThroughTheOpenProfile();
    void statusBits_data();
    void statusBits();
    void closedProviderComputesNoStatus();
};

void IdentityMapLogicTest::cleanup()
{
    LogicFactory::unregisterLogic(OfxBalance::staticGetClassLogic());
}

void IdentityMapLogicTest::childrenAreTheLoadedVisibleRowsSortedByName()
{
    test::TestDocuments documents;
    test::FileProvider provider(documents.filePath(QStringLiteral("database.sql")));
    QVERIFY(provider.initializeDatabase());
    QVERIFY(execute(provider, "CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                              "`name` TEXT NOT NULL, `parentPrimaryKey` TEXT)"));

    const auto car = registered(provider, QStringLiteral("Car"));
    const auto tyres = registered(provider, QStringLiteral("Tyres"));
    const auto fuel = registered(provider, QStringLiteral("Fuel"));
    const auto wax = registered(provider, QStringLiteral("Wax"));
    wax->setHidden(true);
    const auto garden = registered(provider, QStringLiteral("Garden"));
    auto unloaded = std::make_shared<Categories>();
    unloaded->setName(QStringLiteral("Unloaded"));
    QVERIFY(insertCategory(provider, car, QString()));
    QVERIFY(insertCategory(provider, tyres, car->primaryKey()));
    QVERIFY(insertCategory(provider, fuel, car->primaryKey()));
    QVERIFY(insertCategory(provider, wax, car->primaryKey()));
    QVERIFY(insertCategory(provider, unloaded, car->primaryKey()));
    QVERIFY(insertCategory(provider, garden, QStringLiteral("HOUSE")));
    // A stale link from elsewhere is replaced by the key.
    const auto stale = std::make_shared<Categories>();
    fuel->setParentCategory(stale);

    IdentityMapLogic logic(provider);
    const auto children = logic.arrayChildCategory(car);
    QCOMPARE(children, (Categories::CategoryList{fuel, tyres}));
    for (const auto& child : children)
        QCOMPARE(child->parentCategoryPrimaryKey(), car->primaryKey());

    // Top-level rows store the empty text as parent key; they are nobody's children.
    const auto keyless = std::make_shared<Categories>(Categories::blank);
    QVERIFY(logic.arrayChildCategory(keyless).isEmpty());
    QVERIFY(!logic.firstPlanItemForCategory(car));

    logic.setProvider(nullptr);
    QVERIFY(logic.arrayChildCategory(car).isEmpty());
}

void IdentityMapLogicTest::categoriesReachTheirChildrenThroughTheOpenProfile()
{
    test::TestDocuments documents;
    if (!LogicFactory::isRegistered(QStringLiteral("CategoryLogic"))) {
        LogicFactory::registerLogic(QStringLiteral("CategoryLogic"), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<IdentityMapLogic>(provider));
        });
    }
    auto provider =
        std::make_shared<test::FileProvider>(documents.filePath(QStringLiteral("database.sql")));
    QVERIFY(provider->initializeDatabase());
    QVERIFY(execute(*provider, "CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                               "`name` TEXT NOT NULL, `parentPrimaryKey` TEXT)"));
    const auto car = registered(*provider, QStringLiteral("Car"));
    const auto fuel = registered(*provider, QStringLiteral("Fuel"));
    fuel->setDescription(QStringLiteral("Diesel"));
    QVERIFY(insertCategory(*provider, car, QString()));
    QVERIFY(insertCategory(*provider, fuel, car->primaryKey()));

    test::ScopedOpenProfile open(provider);
    QCOMPARE(car->categoryArray(), Categories::CategoryList{fuel});
    QCOMPARE(fuel->parentCategory(), car);
    QCOMPARE(fuel->fullName(), QString("Car: Fuel (Diesel)"));
    QCOMPARE(car->periodicityType(), -1);
}

void IdentityMapLogicTest::statusBits_data()
{
    QTest::addColumn<bool>("directConnect");
    QTest::addColumn<bool>("downloadFailed");
    QTest::addColumn<bool>("statementsTaken");
    QTest::addColumn<bool>("sumsComputed");
    QTest::addColumn<bool>("bankReported");
    QTest::addColumn<bool>("reportDated");
    QTest::addColumn<double>("reported");
    QTest::addColumn<int>("oldStatus");
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing to show")
        << false << false << false << true << false << true << 0.0 << 0 << 0;
    QTest::newRow("direct connect, first time")
        << true << false << false << true << false << true << 0.0 << 0 << 4;
    QTest::newRow("direct connect, bits unchanged")
        << true << false << false << true << false << true << 0.0 << 4 << 4;
    QTest::newRow("download failed")
        << true << true << false << true << false << true << 0.0 << 4 << 8;
    QTest::newRow("statements taken by hand")
        << false << false << true << true << false << true << 0.0 << 0 << 1;
    QTest::newRow("statements with direct connect")
        << true << false << true << true << false << true << 0.0 << 0 << 4;
    QTest::newRow("bank differs") << false << false << false << true << true << true << 250.01 << 0
                                  << 2;
    QTest::newRow("bank differs, direct connect")
        << true << false << false << true << true << true << 249.0 << 4 << 6;
    QTest::newRow("bank within 2^-23")
        << false << false << false << true << true << true << 250.0000001 << 2 << 0;
    QTest::newRow("bank report without date")
        << false << false << false << true << true << false << 100.0 << 0 << 0;
    QTest::newRow("sums not computed yet")
        << false << false << false << false << true << true << 100.0 << 2 << 0;
}

void IdentityMapLogicTest::statusBits()
{
    QFETCH(bool, directConnect);
    QFETCH(bool, downloadFailed);
    QFETCH(bool, statementsTaken);
    QFETCH(bool, sumsComputed);
    QFETCH(bool, bankReported);
    QFETCH(bool, reportDated);
    QFETCH(double, reported);
    QFETCH(int, oldStatus);
    QFETCH(int, expected);

    auto account = std::make_shared<Balance>();
    account->setSum(250);
    account->setUseDirectConnect(directConnect);
    if (downloadFailed)
        account->setUpdateError(QStringLiteral("refused"));
    if (statementsTaken)
        account->setOfxLastUpdateDate(QDateTime(QDate(2013, 5, 1), QTime(9, 0)));
    account->setCalculateSum(sumsComputed);

    std::shared_ptr<OfxBalance> record;
    if (bankReported) {
        record = std::make_shared<OfxBalance>();
        record->setBalancePrimaryKey(account->primaryKey());
        record->setOfxBalance(reported);
        if (reportDated)
            record->setOfxBalanceDate(QDateTime(QDate(2013, 5, 2), QTime(8, 0)));
    }
    LogicFactory::registerLogic(OfxBalance::staticGetClassLogic(), [record](BaseProvider&) {
        return std::unique_ptr<LogicObject>(std::make_unique<OneOfxBalance>(record));
    });

    test::FileProvider provider(QString{});
    IdentityMapLogic logic(provider);
    std::optional<qint32> answer;
    bool onMainThread = false;
    logic.calcStatus(account, oldStatus, [&](qint32 bits) {
        answer = bits;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // Always on a later turn of the main loop, never inside the call.
    QVERIFY(!answer);

    if (expected == oldStatus) {
        QTest::qWait(20);
        QVERIFY(!answer);
        return;
    }
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, expected);
    QVERIFY(onMainThread);
}

void IdentityMapLogicTest::closedProviderComputesNoStatus()
{
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);
    test::FileProvider provider(QString{});
    IdentityMapLogic logic(provider);
    logic.setProvider(nullptr);
    bool called = false;
    logic.calcStatus(account, 0, [&called](qint32) { called = true; });
    QTest::qWait(20);
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(IdentityMapLogicTest)
#include "tst_identitymaplogic.moc"
