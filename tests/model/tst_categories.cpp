/*
 * Checks the category tree: names built from parent and note, budget figures kept per period,
 * children loaded on demand, the choice of currency, and archiving. Tests that need lookups open a
 * fake profile and plug a fake category logic into it, from which categories get a parent by key,
 * their children and their first budget line. Categories have to be registered with that logic
 * before a call looks them up, because an unknown key yields null. Some tests build parent loops
 * to show that a walk up the chain comes to an end.
 */
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ModelArchive.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"

#include <QHash>
#include <QTest>

#include <memory>

using namespace dorvask;
using test::archived;
using test::decoded;

namespace {

// A null description keeps whatever the constructor set, while an empty one that is not null is
// passed on to setDescription().
std::shared_ptr<Categories> category(const QString& name, const QString& description = QString())
{
    auto made = std::make_shared<Categories>();
    made->setName(name);
    if (!description.isNull())
        made->setDescription(description);
    return made;
}

// Each call makes a separate object, so two currencies with the same code are still different
// pointers. The tests use this to tell sharing from equality.
std::shared_ptr<Currency> currency(const QString& code)
{
    auto made = std::make_shared<Currency>();
    made->setKey(code);
    return made;
}

// The category logic as far as a category asks it: the profile's categories by key, the
// children of each and the first budget line of each.
class FakeCategoryLogic : public CategoryTreeLogic
{
public:
    QHash<QString, std::shared_ptr<Categories>> objects;
    QHash<QString, Categories::CategoryList> children;
    QHash<QString, std::shared_ptr<PlanItem>> plans;
    // Counts the calls for children, which is how the tests see whether a list was loaded again or
    // taken from the category.
    int childRequests = 0;

    // Files the category under the key it has now; a later change of key is not followed.
    void add(const std::shared_ptr<Categories>& entry)
    {
        objects.insert(entry->primaryKey(), entry);
    }

    KeyedObjectPtr getObject(const QString& key) override { return objects.value(key); }
    Categories::CategoryList arrayChildCategory(const std::shared_ptr<Categories>& parent) override
    {
        ++childRequests;
        const auto list = children.value(parent->primaryKey());
        // Handing out children also links them to their parent, by key alone. A child can then
        // find its parent only if the parent was registered through add().
        for (const auto& child : list)
            child->setParentCategoryPrimaryKey(parent->primaryKey());
        return list;
    }
    std::shared_ptr<PlanItem>
    firstPlanItemForCategory(const std::shared_ptr<Categories>& of) override
    {
        return plans.value(of->primaryKey());
    }
};

} // namespace

class CategoriesTest : public QObject
{
    Q_OBJECT

private slots:
    void newCategoryIsATopLevelExpenseInTheDefaultCurrency();
    void namesReadParentAndNote_data();
    void namesReadParentAndNote();
    void hiddenParentLoopStillHasAName();
    void planGivesPeriodicityTypeAndActualCurrency();
    void budgetInfoIsKeptPerExactPeriod();
    void setCurrencyKeepsTheActualCurrencyOnlyForTheSameCode();
    void hasSubcategoriesIgnoresDeletedChildren();
    void childrenLoadOnceAndFindTheirParentByKey();
    void parentHoldingTheChildIsNotHeldBack();
    void addAndRemoveKeepTheListSortedAndMatchByKey();
    void clearCategoryDropsListsAlongTheChain();
    void clearCategoryEndsOnAParentLoop();
    void archiveCarriesParentAndChildrenWithoutALoop();
};

void CategoriesTest::newCategoryIsATopLevelExpenseInTheDefaultCurrency()
{
    test::ScopedFakeProfile fake;
    fake.profile->currency = currency(QStringLiteral("EUR"));

    Categories made;
    QCOMPARE(made.flowType(), Categories::kExpense);
    QVERIFY(!made.isIncome());
    QVERIFY(!made.parentCategory());
    // Nothing is stored on the category itself; currency() falls back to the profile's default, as
    // the next check shows.
    QVERIFY(!made.storedCurrency());
    QCOMPARE(made.currency(), fake.profile->currency);
    QCOMPARE(made.description(), QString(""));
    QCOMPARE(made.getClassLogic(), QString("CategoryLogic"));
    made.setFlowType(Categories::kIncome);
    QVERIFY(made.isIncome());
}

void CategoriesTest::namesReadParentAndNote_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("hidden");
    // Decides how the parent is linked, by key or by pointer. Rows that differ only in this expect
    // the same names.
    QTest::addColumn<bool>("parentByKey");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("withoutDescription");
    QTest::addColumn<QString>("nameWithDescription");
    const QString note("Diesel");
    const QString none("");
    QTest::newRow("note") << note << false << false << QString("Car: Fuel (Diesel)")
                          << QString("Car: Fuel") << QString("Fuel (Diesel)");
    QTest::newRow("note, parent by key") << note << false << true << QString("Car: Fuel (Diesel)")
                                         << QString("Car: Fuel") << QString("Fuel (Diesel)");
    QTest::newRow("no note") << none << false << false << QString("Car: Fuel")
                             << QString("Car: Fuel") << QString("Fuel");
    // A hidden category goes by its parent's name, so the full name is just "Car" and the note is
    // gone. The short name with the note ignores the flag.
    QTest::newRow("hidden") << note << true << false << QString("Car") << QString("Car")
                            << QString("Fuel (Diesel)");
    QTest::newRow("hidden, parent by key")
        << none << true << true << QString("Car") << QString("Car") << QString("Fuel");
}

void CategoriesTest::namesReadParentAndNote()
{
    QFETCH(QString, description);
    QFETCH(bool, hidden);
    QFETCH(bool, parentByKey);
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;

    const auto car = category(QStringLiteral("Car"));
    const auto fuel = category(QStringLiteral("Fuel"), description);
    fuel->setHidden(hidden);
    // Registered for each row, but needed where only the key is set: the name then depends on
    // finding the parent through the logic.
    logic.add(car);
    if (parentByKey)
        fuel->setParentCategoryPrimaryKey(car->primaryKey());
    else
        fuel->setParentCategory(car);

    // QTEST compares with the named column of the current row, so the expected names need no
    // QFETCH.
    QTEST(fuel->fullName(), "fullName");
    QTEST(fuel->fullNameWithoutDescription(), "withoutDescription");
    QTEST(fuel->nameWithDescription(), "nameWithDescription");
    // Holds for both kinds of link: setting the parent by pointer also records its key.
    QCOMPARE(fuel->parentCategoryPrimaryKey(), car->primaryKey());
}

void CategoriesTest::hiddenParentLoopStillHasAName()
{
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto a = category(QStringLiteral("A"));
    const auto b = category(QStringLiteral("B"));
    // A hidden category takes its name from its parent. With both hidden and each the parent of
    // the other, following that rule alone would never end.
    a->setHidden(true);
    b->setHidden(true);
    logic.add(a);
    logic.add(b);
    a->setParentCategoryPrimaryKey(b->primaryKey());
    b->setParentCategoryPrimaryKey(a->primaryKey());

    // When the climb comes round in a circle, the name falls back to the ordinary form of parent
    // and own name, so A, whose parent is B, reads "A: B".
    QCOMPARE(a->fullName(), QString("A: B"));
    QCOMPARE(b->fullNameWithoutDescription(), QString("B: A"));

    // A category naming itself as parent.
    const auto self = category(QStringLiteral("Self"));
    self->setHidden(true);
    self->setParentCategory(self);
    QCOMPARE(self->fullName(), QString("Self: Self"));
}

void CategoriesTest::planGivesPeriodicityTypeAndActualCurrency()
{
    test::ScopedFakeProfile fake;
    fake.profile->currency = currency(QStringLiteral("USD"));
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto rent = category(QStringLiteral("Rent"));

    // -1 stands for a category without a budget line, since the fake logic has no plan for it yet.
    QCOMPARE(rent->periodicityType(), -1);
    // Without a plan the profile's currency is used. This first read also fills the cache that the
    // later checks depend on.
    QCOMPARE(rent->actualCurrency(), fake.profile->currency);

    auto plan = std::make_shared<PlanItem>();
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(5);
    plan->setPeriodicity(rule);
    plan->setCurrency(currency(QStringLiteral("CHF")));
    logic.plans.insert(rent->primaryKey(), plan);

    QCOMPARE(rent->firstPlanItem(), plan);
    // Went from -1 to 5 as soon as the plan was there, so unlike the actual currency this value is
    // not held back by an earlier read.
    QCOMPARE(rent->periodicityType(), 5);
    // Cached until cleared.
    QCOMPARE(rent->actualCurrency(), fake.profile->currency);
    rent->clearActualCurrency();
    // After clearing, the currency is worked out anew, and the plan's CHF now goes before the
    // profile's USD.
    QCOMPARE(rent->actualCurrency()->key(), QString("CHF"));
}

void CategoriesTest::budgetInfoIsKeptPerExactPeriod()
{
    const auto food = category(QStringLiteral("Food"));
    const auto fruit = category(QStringLiteral("Fruit"));
    // Sets the children directly, so that clearBudget() can reach Fruit without any category
    // logic.
    food->setCategoryArray(Categories::CategoryList{fruit});
    const QDateTime begin(QDate(2013, 3, 1), QTime(0, 0));
    const QDateTime end(QDate(2013, 3, 31), QTime(0, 0));

    const auto march = food->budgetInfoFrom(begin, end);
    QCOMPARE(march->category(), food);
    QCOMPARE(march->beginDate(), begin);
    QCOMPARE(march->endDate(), end);
    // Same bounds, same object: the second call finds the existing entry by the value of its dates
    // and adds nothing to the list.
    QCOMPARE(food->budgetInfoFrom(begin, QDateTime(end)), march);
    QCOMPARE(food->budgetInfoArray().size(), 1);

    // One second more at the end makes a different period with an entry of its own.
    const auto longer = food->budgetInfoFrom(begin, end.addSecs(1));
    QVERIFY(longer != march);
    QCOMPARE(food->budgetInfoArray().size(), 2);

    // The reports keep their own.
    QVERIFY(food->reportBudgetInfoFrom(begin, end) != march);
    QCOMPARE(food->reportBudgetInfoArray().size(), 1);

    // Gives the child an entry first, so that its empty list at the end proves that clearing the
    // parent also clears the children.
    fruit->budgetInfoFrom(begin, end);
    food->clearBudget();
    QVERIFY(food->budgetInfoArray().isEmpty());
    QVERIFY(food->reportBudgetInfoArray().isEmpty());
    QVERIFY(fruit->budgetInfoArray().isEmpty());
}

void CategoriesTest::setCurrencyKeepsTheActualCurrencyOnlyForTheSameCode()
{
    test::ScopedFakeProfile fake;
    const auto trips = category(QStringLiteral("Trips"));
    const auto euro = currency(QStringLiteral("EUR"));
    trips->setCurrency(euro);
    QCOMPARE(trips->actualCurrency(), euro);

    // A second object with the same code. The check that follows compares pointers, so it shows
    // that the actual currency is still the first euro object.
    trips->setCurrency(currency(QStringLiteral("EUR")));
    QCOMPARE(trips->actualCurrency(), euro);

    const auto pound = currency(QStringLiteral("GBP"));
    trips->setCurrency(pound);
    // A different code drops the remembered currency, and the new one shows at once.
    QCOMPARE(trips->actualCurrency(), pound);
}

void CategoriesTest::hasSubcategoriesIgnoresDeletedChildren()
{
    const auto car = category(QStringLiteral("Car"));
    const auto fuel = category(QStringLiteral("Fuel"));
    const auto tyres = category(QStringLiteral("Tyres"));
    fuel->setIsDeleted(true);
    tyres->setIsDeleted(true);
    car->setCategoryArray(Categories::CategoryList{fuel, tyres});

    QVERIFY(!car->hasSubcategories());
    QVERIFY(car->categoryArrayWithOutDeleteCategory().isEmpty());
    // The full list still contains the deleted children; leaving them out is up to the filtered
    // list and hasSubcategories().
    QCOMPARE(car->categoryArray().size(), 2);

    tyres->setIsDeleted(false);
    QVERIFY(car->hasSubcategories());
    QCOMPARE(car->categoryArrayWithOutDeleteCategory(), Categories::CategoryList{tyres});
}

void CategoriesTest::childrenLoadOnceAndFindTheirParentByKey()
{
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto car = category(QStringLiteral("Car"));
    const auto fuel = category(QStringLiteral("Fuel"));
    logic.add(car);
    logic.add(fuel);
    logic.children.insert(car->primaryKey(), {fuel});

    QCOMPARE(car->categoryArray(), Categories::CategoryList{fuel});
    QCOMPARE(car->categoryArray(), Categories::CategoryList{fuel});
    QCOMPARE(logic.childRequests, 1);
    // The fake logic gave the child only a key, so its parent is found by a lookup and turns out
    // to be the same object.
    QCOMPARE(fuel->parentCategory(), car);

    // Not loaded again until dropped.
    car->setCategoryArray(std::nullopt);
    // std::nullopt puts the list back to not loaded, and the next read asks the logic again. An
    // empty list would instead say that there are no children.
    QVERIFY(!car->isCategoryArrayLoaded());
    car->categoryArray();
    QCOMPARE(logic.childRequests, 2);
}

void CategoriesTest::parentHoldingTheChildIsNotHeldBack()
{
    auto house = category(QStringLiteral("House"));
    const auto garden = category(QStringLiteral("Garden"));
    garden->setParentCategory(house);
    house->setCategoryArray(Categories::CategoryList{garden});
    QCOMPARE(garden->parentCategory(), house);

    // Watches the parent without keeping it alive. The parent owns the child through its list, so
    // if the child owned the parent as well, neither would ever be freed.
    const std::weak_ptr<Categories> houseWatch = house;
    const QString houseKey = house->primaryKey();
    house.reset();
    QVERIFY(houseWatch.expired());
    // The key is still there, but no fake profile is open in this test, so there is nothing to
    // look the parent up in.
    QVERIFY(!garden->parentCategory());
    QCOMPARE(garden->parentCategoryPrimaryKey(), houseKey);
}

void CategoriesTest::addAndRemoveKeepTheListSortedAndMatchByKey()
{
    const auto car = category(QStringLiteral("Car"));
    // Starts from an explicit empty list, so adding does not depend on loading children first.
    car->setCategoryArray(Categories::CategoryList{});
    const auto tyres = category(QStringLiteral("Tyres"));
    const auto fuel = category(QStringLiteral("Fuel"));
    // Added in reverse order on purpose: Fuel must end up before Tyres because of sorting, not
    // because of insertion.
    car->addCategory(tyres);
    car->addCategory(fuel);
    QCOMPARE(car->categoryArray(), (Categories::CategoryList{fuel, tyres}));

    auto sameKey = category(QStringLiteral("Other name"));
    // A different object with another name but the key of Tyres. Removing it takes Tyres out, so
    // neither the pointer nor the name decides.
    sameKey->setPrimaryKey(tyres->primaryKey());
    car->removeCategory(sameKey);
    QCOMPARE(car->categoryArray(), Categories::CategoryList{fuel});
}

void CategoriesTest::clearCategoryDropsListsAlongTheChain()
{
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto car = category(QStringLiteral("Car"));
    const auto fuel = category(QStringLiteral("Fuel"));
    const auto tyres = category(QStringLiteral("Tyres"));
    logic.add(car);
    logic.children.insert(car->primaryKey(), {fuel, tyres});
    // Called for its effect: it loads the children, and the fake logic gives both of them the key
    // of Car.
    car->categoryArray();
    // Gives the children lists of their own, so that there is something to drop when the clearing
    // reaches them.
    fuel->setCategoryArray(Categories::CategoryList{});
    tyres->setCategoryArray(Categories::CategoryList{});

    // Starts at one child, yet the lists of its parent and its sibling must go as well as its own.
    fuel->clearCategory();
    QVERIFY(!car->isCategoryArrayLoaded());
    QVERIFY(!tyres->isCategoryArrayLoaded());
    QVERIFY(!fuel->isCategoryArrayLoaded());
    QCOMPARE(fuel->parentCategoryPrimaryKey(), car->primaryKey());
    // Only the lists are dropped, not the link upwards: the key stays, and the parent is found
    // again through the logic.
    QCOMPARE(fuel->parentCategory(), car);
}

void CategoriesTest::clearCategoryEndsOnAParentLoop()
{
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto a = category(QStringLiteral("A"));
    const auto b = category(QStringLiteral("B"));
    logic.add(a);
    logic.add(b);
    a->setParentCategoryPrimaryKey(b->primaryKey());
    b->setParentCategoryPrimaryKey(a->primaryKey());
    a->setCategoryArray(Categories::CategoryList{});
    b->setCategoryArray(Categories::CategoryList{});

    // Clearing walks up to the parent, which here leads back to the start. The call has to return,
    // with both lists dropped and both keys unchanged.
    a->clearCategory();
    QVERIFY(!a->isCategoryArrayLoaded());
    QVERIFY(!b->isCategoryArrayLoaded());
    QCOMPARE(a->parentCategoryPrimaryKey(), b->primaryKey());
    QCOMPARE(b->parentCategoryPrimaryKey(), a->primaryKey());
    QCOMPARE(a->parentCategory(), b);

    const auto self = category(QStringLiteral("Self"));
    // The shortest loop there is: the category is its own parent, and the link must survive the
    // clearing.
    self->setParentCategory(self);
    self->clearCategory();
    QCOMPARE(self->parentCategory(), self);
}

void CategoriesTest::archiveCarriesParentAndChildrenWithoutALoop()
{
    test::ScopedFakeProfile fake;
    FakeCategoryLogic logic;
    fake.profile->categoryLogic = &logic;
    const auto car = category(QStringLiteral("Car"));
    const auto fuel = category(QStringLiteral("Fuel"), QStringLiteral("Diesel"));
    const auto tyres = category(QStringLiteral("Tyres"));
    logic.add(car);
    logic.children.insert(car->primaryKey(), {fuel, tyres});
    // Set by hand, because the fake logic links children only when their list is requested, which
    // has not happened yet.
    fuel->setParentCategoryPrimaryKey(car->primaryKey());
    fuel->setCurrency(currency(QStringLiteral("EUR")));
    fuel->setHidden(true);
    fuel->setCheckForGeneralCategory(QStringLiteral("OLD-KEY"));
    // Creates a budget entry just to show below that such figures are not archived.
    fuel->budgetInfoFrom(QDateTime(QDate(2013, 1, 1), QTime(0, 0)),
                         QDateTime(QDate(2013, 1, 31), QTime(0, 0)));

    // The subcategory: its parent comes along with the parent's other children.
    const auto fuelBack = decoded<Categories>(archived(fuel));
    QVERIFY(fuelBack);
    QCOMPARE(fuelBack->primaryKey(), fuel->primaryKey());
    QCOMPARE(fuelBack->description(), QString("Diesel"));
    QVERIFY(fuelBack->hidden());
    QCOMPARE(fuelBack->storedCurrency()->key(), QString("EUR"));
    QCOMPARE(fuelBack->checkForGeneralCategory(), QString("OLD-KEY"));
    QVERIFY(fuelBack->budgetInfoArray().isEmpty());
    const auto carBack = fuelBack->parentCategory();
    QVERIFY(carBack);
    // The parent is a decoded copy and not the live object that the logic would return for the
    // same key.
    QVERIFY(carBack != car);
    QCOMPARE(carBack->name(), QString("Car"));
    QCOMPARE(fuelBack->parentCategoryPrimaryKey(), car->primaryKey());
    QVERIFY(carBack->isCategoryArrayLoaded());
    // Car has two children, but the archive of Fuel leaves Fuel out of its parent's list.
    // Otherwise the child would contain the parent and the parent the child again.
    QCOMPARE(carBack->categoryArray().size(), 1);
    QCOMPARE(carBack->categoryArray()[0]->name(), QString("Tyres"));

    // The parent: its children come back linked to it by key.
    const auto carAgain = decoded<Categories>(archived(car));
    QVERIFY(carAgain);
    QCOMPARE(carAgain->categoryArray().size(), 2);
    const auto fuelAgain = carAgain->categoryArray()[0];
    QCOMPARE(fuelAgain->name(), QString("Fuel"));
    QCOMPARE(fuelAgain->parentCategoryPrimaryKey(), car->primaryKey());
    // The original Car is still registered under the same key, so this shows that the child is
    // tied to the decoded parent and not to the result of a lookup.
    QCOMPARE(fuelAgain->parentCategory(), carAgain);
    // Car never got a currency of its own, and the archive does not turn that into a stored
    // default.
    QVERIFY(!carAgain->storedCurrency());
}

QTEST_GUILESS_MAIN(CategoriesTest)
#include "tst_categories.moc"
