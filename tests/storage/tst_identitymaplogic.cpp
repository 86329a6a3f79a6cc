/*
 * Child categories are found by combining two sources: table rows give the parent links by key,
 * and the provider's registered objects give the instances to return. The first test asks
 * IdentityMapLogic directly, with rows and objects made separately so that one can exist without
 * the other. The second goes through the methods of Categories, which take no provider and depend
 * on the profile opened by ScopedOpenProfile.
 */
#include "model/Categories.h"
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

// Registers the object under its own key without writing a row. insertCategory does the reverse,
// so a test can set up either half alone.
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
    // Parameters count from 1, in the order of the column list.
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
    void childrenAreTheLoadedVisibleRowsSortedByName();
    void categoriesReachTheirChildrenThroughTheOpenProfile();
};

void IdentityMapLogicTest::childrenAreTheLoadedVisibleRowsSortedByName()
{
    // Declared before the provider so that it is destroyed after it, as the provider's file lies
    // in this folder.
    test::TestDocuments documents;
    test::FileProvider provider(documents.filePath(QStringLiteral("database.sql")));
    QVERIFY(provider.initializeDatabase());
    QVERIFY(execute(provider, "CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                              "`name` TEXT NOT NULL, `parentPrimaryKey` TEXT)"));

    const auto car = registered(provider, QStringLiteral("Car"));
    const auto tyres = registered(provider, QStringLiteral("Tyres"));
    const auto fuel = registered(provider, QStringLiteral("Fuel"));
    const auto wax = registered(provider, QStringLiteral("Wax"));
    // The table has no column for this, so the filter has to read the flag from the object.
    wax->setHidden(true);
    const auto garden = registered(provider, QStringLiteral("Garden"));
    auto unloaded = std::make_shared<Categories>();
    unloaded->setName(QStringLiteral("Unloaded"));
    QVERIFY(insertCategory(provider, car, QString()));
    // Tyres goes in before Fuel, so the expected order Fuel, Tyres cannot come from the order of
    // insertion.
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
    // Of the four rows under Car, Wax is hidden and Unloaded has no registered object, which
    // leaves two.
    QCOMPARE(children, (Categories::CategoryList{fuel, tyres}));
    for (const auto& child : children)
        QCOMPARE(child->parentCategoryPrimaryKey(), car->primaryKey());

    // Top-level rows store the empty text as parent key; they are nobody's children.
    const auto keyless = std::make_shared<Categories>(Categories::blank);
    // Car's own row holds an empty parent key, so a plain comparison of keys would return Car
    // here.
    QVERIFY(logic.arrayChildCategory(keyless).isEmpty());
    QVERIFY(!logic.firstPlanItemForCategory(car));

    // Car had two children a moment ago; without a provider the answer is an empty list.
    logic.setProvider(nullptr);
    QVERIFY(logic.arrayChildCategory(car).isEmpty());
}

void IdentityMapLogicTest::categoriesReachTheirChildrenThroughTheOpenProfile()
{
    test::TestDocuments documents;
    // The registration outlives a single test, so an existing one is kept. The factory builds a
    // new logic for the provider it is given.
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

    // Declared after the provider, so it is destroyed before this function lets go of the
    // provider.
    test::ScopedOpenProfile open(provider);
    QCOMPARE(car->categoryArray(), Categories::CategoryList{fuel});
    QCOMPARE(fuel->parentCategory(), car);
    // The parent's name, a colon, the category's own name, then its description in brackets.
    QCOMPARE(fuel->fullName(), QString("Car: Fuel (Diesel)"));
    QCOMPARE(car->periodicityType(), -1);
}

QTEST_GUILESS_MAIN(IdentityMapLogicTest)
#include "tst_identitymaplogic.moc"
