/*
 * Tests the category logic on profiles stored in SQLite, made afresh inside the test, so no row
 * passes from one test to the next. Fixture first puts recording alerts and a recording transport
 * in place, then creates the profile and fetches the logic. A test drives the logic and compares
 * what has to agree afterwards: the rows and sync journal read by SQL, the objects and lists in
 * memory, and the alerts or changes sent. SQL also plants rows behind the logic's back, or a
 * trigger that makes a write fail midway. Shell hooks and logic registrations are static, so tests
 * that replace them set them again at the end.
 */
#include "BudgetTestFixture.h"
#include "LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "schema/SystemInfo.h"
#include "storage/LogicFactory.h"
#include "support/RecordingSyncTransport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace dorvask;

namespace {

using CategoryList = CategoryLogic::CategoryList;

// Key of a seeded top-level expense category with five visible subcategories; the tests below rely
// on that number and on its having a journal record.
const QString kCarKey = QStringLiteral("42ef44c1-41e6-40ff-aa0d-03d87da641f3");
// The 63rd entry of the default tree, at index 62, and its parent. They are spelt out here so that
// one row is checked against literals and not only against the table it came from.
const QString kRow63Key = QStringLiteral("150b8831-db0f-43fd-83fc-253cdee58f84");
const QString kRow63ParentKey = QStringLiteral("c60fd86b-3b9c-4b58-aa5a-4737f74959f6");

// A new profile with the recording transport and alerts, the category logic at hand.
struct Fixture
{
    // The hooks are set before the profile is created, so alerts raised during creation are
    // recorded too. When the profile is not valid, logic stays null, and a test has to check
    // isValid() before it uses anything else.
    Fixture()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerLogics);
        if (profile->isValid())
            logic = profile->provider().logicFor<CategoryLogic, Categories>();
        // Whatever creating and seeding the profile sent is dropped, so a test counts its own
        // changes from zero.
        transport.log->clear();
    }
    // The profile goes first, while the recording hooks are still current, so nothing it does on
    // the way out meets cleared hooks.
    ~Fixture()
    {
        profile.reset();
        ShellHooks::setCurrent(nullptr);
    }
    // The destructor clears the hooks for the whole process, so a second owner of the same state
    // would pull them from under the first.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] bool isValid() const { return logic != nullptr; }
    // Gives the first value of the answer as text. The delete test counts on a query without a row
    // reading as empty text.
    [[nodiscard]] QString text(const QString& sql) const { return profile->firstText(sql); }
    // QString::toInt gives 0 for text that is not a number, so an empty answer also counts as 0.
    [[nodiscard]] int count(const QString& sql) const { return text(sql).toInt(); }

    // A stored category, under the parent when one is given.
    std::shared_ptr<Categories> add(const QString& name, qint32 flowType,
                                    const std::shared_ptr<Categories>& parent = nullptr)
    {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        // Set before the category is stored, so the parent key is part of the row that addObject
        // writes.
        if (parent)
            category->setParentCategory(parent);
        if (!logic->addObject(category))
            return nullptr;
        // The parent object learns of the child only after the row is stored. When addObject
        // fails, this helper returns null and has not touched the parent's list.
        if (parent)
            parent->addCategory(category);
        return category;
    }
    // Sets the profile's sync count to 0 or 1. Deletion depends on it: an unused category is
    // erased at 0 but only marked deleted at 1. Returns whether the change was made.
    bool neverSynchronised(bool never)
    {
        return profile->provider().changeSystemInfo(
            [never](SystemInfo& info) { info.setSyncCount(never ? 0 : 1); });
    }

    // Declared first, so it is built before the constructor body creates the profile and destroyed
    // after the other members. The profile therefore finds the recording transport from its first
    // step to its last.
    test::ScopedRecordingSyncTransport transport;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
    // Borrowed from the profile's provider, not owned, and so not to be used once the profile is
    // reset.
    CategoryLogic* logic = nullptr;
};

// Keeps the order and any repeats of the list. A test that expects a key exactly once depends on
// repeats not being folded.
QStringList keysOf(const CategoryList& list)
{
    QStringList keys;
    for (const auto& category : list)
        keys.append(category->primaryKey());
    return keys;
}

// Keeps the list's order, since several tests compare the result with an exact sequence of names.
QStringList namesOf(const CategoryList& list)
{
    QStringList names;
    for (const auto& category : list)
        names.append(category->name());
    return names;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row and reads its values with
// QFETCH. A renamed test needs its _data slot renamed with it.
class CategoryLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void newProfileHoldsTheDefaultTreeAndHiddenImportCategories();
    void seedingAgainLeavesTheSameRowsAndKeepsJournalRecords();
    void seedingThatFailsHalfWayKeepsTheTableAndAnswersFailure();
    void newProfileWhoseCategoriesCannotBeWrittenIsNotKept();
    void rowsLoadAsTheTreeShowsThem();
    void allIncomeListAfterClearingHoldsSoftDeletedCategories();
    void listsLoadWhileAnotherThreadClearsEveryLogic();
    void deleteErasesOnlyWhatNothingUsesInANeverSynchronisedProfile_data();
    void deleteErasesOnlyWhatNothingUsesInANeverSynchronisedProfile();
    void subcategoryChangeSendsItsParentCarryingTheFamily();
    void firstSubcategorySplitsACategoryThatCarriesAmounts_data();
    void firstSubcategorySplitsACategoryThatCarriesAmounts();
    void failedSplitLeavesTreeJournalAndMemoryAsTheyWere();
    void saveRefusesWithAnAlertAndStoresNothing_data();
    void saveRefusesWithAnAlertAndStoresNothing();
    void saveAcceptsNamesUniqueAmongSiblingsOfTheFlow_data();
    void saveAcceptsNamesUniqueAmongSiblingsOfTheFlow();
    void topLevelCategoryWithChildOfOtherFlowIsNotSaved();
    void quickSaveRefusesAParentThatBreaksTheTwoLevels_data();
    void quickSaveRefusesAParentThatBreaksTheTwoLevels();
    void replaceCategoryMovesTheKeyEverywhereOrNowhere_data();
    void replaceCategoryMovesTheKeyEverywhereOrNowhere();
    void replacingLinksTouchesOnlyThatAccountAndFlow();
    void lookupsFilterAndBudgetFillAnswerPerCategory_data();
    void lookupsFilterAndBudgetFillAnswerPerCategory();
};

// Checks a fresh profile from three sides: the stored rows against the default tree, the journal
// counts, and the lists the logic serves. The two import categories must exist as rows and still
// be absent from the lists.
void CategoryLogicTest::newProfileHoldsTheDefaultTreeAndHiddenImportCategories()
{
    Fixture f;
    QVERIFY(f.isValid());

    // 64 rows of the default tree plus the two hidden import categories make 66. The two extra
    // rows have no journal record, which is why the counts below stop at 64.
    QCOMPARE(f.count("SELECT count(*) FROM `category`"), 66);
    QCOMPARE(f.count("SELECT count(*) FROM `sync` WHERE `tableName` = 'category' "
                     "AND `action` = 1 AND `systemDate` = 1"),
             64);
    // Besides them only the seed account and its opening balance are journaled.
    QCOMPARE(f.count("SELECT count(*) FROM `sync` WHERE `tableName` = 'category'"), 64);
    // The stored tree is the default one, row for row, keys in lower case.
    const CategoryList tree = CategoryLogic::defaultCategoryArray();
    QCOMPARE(tree.size(), 64);
    for (const auto& seed : tree) {
        // In SQL, joining with NULL gives NULL, so one NULL column would empty the whole row text
        // and fail the comparison. A top-level category must thus store an empty parent key,
        // giving a text that ends in a bar, such as name|image|2| for an expense.
        const QString row = f.text(
            QStringLiteral("SELECT `name` || '|' || `imageName` || '|' || `flowType` || '|' || "
                           "`parentPrimaryKey` FROM `category` WHERE `primaryKey` = '%1'")
                .arg(seed->primaryKey()));
        QCOMPARE(row, QStringLiteral("%1|%2|%3|%4")
                          .arg(seed->name(), seed->imageName())
                          .arg(seed->flowType())
                          .arg(seed->parentCategoryPrimaryKey()));
    }
    // The loop above takes its expected values from the same function that seeds the table, so a
    // wrong entry there would agree with itself. These three lines hold one entry to fixed values.
    QCOMPARE(tree.at(62)->primaryKey(), kRow63Key);
    QCOMPARE(tree.at(62)->name(), Strings::text("CategoryOutcome_11_2"));
    QCOMPARE(tree.at(62)->parentCategoryPrimaryKey(), kRow63ParentKey);

    const CategoryList income = f.logic->arrayIncomeCategory();
    const CategoryList expense = f.logic->arrayOutcomeCategory();
    // The two lists hold top-level categories, so 8 + 13 = 21 of the 64 default ones show here;
    // the subcategories are reached through their parents.
    QCOMPARE(income.size(), 8);
    QCOMPARE(expense.size(), 13);
    // QString's less-than compares code units, not by the rules of a language, so the list has to
    // be in plain code order. Equal neighbours would pass.
    QVERIFY(std::is_sorted(income.cbegin(), income.cend(),
                           [](const auto& a, const auto& b) { return a->name() < b->name(); }));
    // The lists overlap, so keys may repeat in the joined one. That does no harm, as it is only
    // searched for the two import keys.
    const QStringList listed = keysOf(f.logic->arrayAllIncomeCategory()) +
                               keysOf(f.logic->arrayAllOutcomeCategory()) +
                               keysOf(f.logic->getArray());
    QVERIFY(!listed.contains(CategoryLogic::kIncomeImportCategoryKey));
    QVERIFY(!listed.contains(CategoryLogic::kOutcomeImportCategoryKey));

    // Looked up, they stay out of the lists.
    const auto importIncome = f.logic->getIncomeImportCategory();
    const auto importExpense = f.logic->getOutcomeImportCategory();
    QVERIFY(importIncome && importExpense);
    QVERIFY(importIncome->hidden() && importExpense->hidden());
    QCOMPARE(importIncome->flowType(), Categories::kIncome);
    QCOMPARE(importIncome->name(), Strings::text("CategoryIncomeImport"));
    // Fetching a hidden category by its own getter must not slip it into the list that is already
    // loaded, so the number stays at 8.
    QCOMPARE(f.logic->arrayIncomeCategory().size(), 8);

    const auto parent = std::dynamic_pointer_cast<Categories>(f.logic->getObject(kRow63ParentKey));
    QVERIFY(parent);
    QVERIFY(keysOf(parent->categoryArray()).contains(kRow63Key));
}

// A second seeding puts the table back to the default rows but must not write over journal records
// that are already there. One changed record and one added category show the two sides of this.
void CategoryLogicTest::seedingAgainLeavesTheSameRowsAndKeepsJournalRecords()
{
    Fixture f;
    QVERIFY(f.isValid());
    // A seeded category that was changed since: its record must survive a second seeding.
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `sync` SET `action` = 2, `systemDate` = 500 WHERE `itemId` = '%1'")
            .arg(kCarKey)));
    // Makes 67 rows before the second seeding, so the return to 66 shows that rows outside the
    // default set are removed.
    QVERIFY(f.add(QStringLiteral("Extra"), Categories::kExpense));

    QVERIFY(f.logic->fillNewDatabase());

    QCOMPARE(f.count("SELECT count(*) FROM `category`"), 66);
    QCOMPARE(f.count("SELECT count(*) FROM `category` WHERE `name` = 'Extra'"), 0);
    // Counts journal records whose category still exists, so a record left by Extra does not
    // matter. A second record for a seeded category would push the count above 64.
    QCOMPARE(f.count("SELECT count(*) FROM `sync` WHERE `tableName` = 'category' AND "
                     "`itemId` IN (SELECT `primaryKey` FROM `category`)"),
             64);
    // Action 2 and date 500 were planted above and must come back untouched. The date column holds
    // a floating-point number, so SQLite writes 500 as 500.0 when it is joined into text.
    QCOMPARE(f.text(QStringLiteral("SELECT `action` || '@' || `systemDate` FROM `sync` "
                                   "WHERE `itemId` = '%1'")
                        .arg(kCarKey)),
             QStringLiteral("2@500.0"));
    // Read through the logic, the list must follow the new rows: 13 again, without Extra, which
    // was an expense as well.
    QCOMPARE(f.logic->arrayOutcomeCategory().size(), 13);
    QVERIFY(f.shell->errorAlerts().isEmpty());
}

// Makes one insert of the seeding fail and checks that the table, including an added category, and
// the journal are exactly as before. This holds only if clearing and inserting are undone
// together.
void CategoryLogicTest::seedingThatFailsHalfWayKeepsTheTableAndAnswersFailure()
{
    Fixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.add(QStringLiteral("Kept"), Categories::kExpense));
    // The trigger fires for a single key of the default tree. RAISE(ABORT) undoes just the
    // statement that failed, so rows already removed or inserted stay changed until the logic
    // rolls its own transaction back.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER `refuse` BEFORE INSERT ON `category` WHEN NEW.`primaryKey` = "
        "'8885574c-2596-44f5-b743-0a14f37e1b3d' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Folds the table into one string, so a lost, added or renamed row shows up in a single
    // comparison. Kept is in it, and would be missing if the old rows had been cleared for good.
    const QString rowsBefore =
        f.text("SELECT group_concat(`primaryKey` || `name`) FROM `category`");
    const QString journalBefore =
        f.text("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`");

    QVERIFY(!f.logic->fillNewDatabase());
    // Lets queued events run before the alerts are read, so an alert that arrives through the
    // event loop is counted as well.
    QCoreApplication::processEvents();

    QCOMPARE(f.text("SELECT group_concat(`primaryKey` || `name`) FROM `category`"), rowsBefore);
    QCOMPARE(f.text("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`"),
             journalBefore);
    // Comparing with a one-element list checks the number as well as the text: a second alert for
    // the same failure would fail the test.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

namespace {

// Category logic whose seeding reports failure without writing anything. The rest is inherited, so
// creating a profile takes its usual path up to the point where the answer of fillNewDatabase
// counts.
class RefusingSeedLogic : public CategoryLogic
{
public:
    using CategoryLogic::CategoryLogic;
    bool fillNewDatabase() override { return false; }
};

} // namespace

// Creates a profile whose seeding step answers false and expects creation as a whole to fail, with
// one alert and no database file left behind.
void CategoryLogicTest::newProfileWhoseCategoriesCannotBeWrittenIsNotKept()
{
    auto shell = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(shell);
    // The usual logics are registered first and the refusing one after them. In the other order
    // registerLogics would put the normal category logic back over it.
    const auto registerRefusing = [] {
        registerLogics();
        LogicFactory::registerLogic(Categories::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<RefusingSeedLogic>(provider));
        });
    };
    {
        // Lives in its own block so that the profile is gone before the usual category logic is
        // registered again.
        test::LogicTestProfile profile(registerRefusing);
        QVERIFY(!profile.isValid());
        // A half-made file would open as an existing profile next time, without categories.
        QVERIFY(!QFileInfo::exists(
            profile.documents().filePath(QStringLiteral(".%1/database.sql").arg(profile.key()))));
    }
    // The registration does not end with the profile, so the normal category logic is put back for
    // the tests that run later in this process.
    CategoryLogic::registerLogic();
    ShellHooks::setCurrent(nullptr);
    QCOMPARE(shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

// Plants two unusual rows by SQL and checks how they load: a category with a currency key that
// leads to no currency, and a hidden child that stands for its own parent.
void CategoryLogicTest::rowsLoadAsTheTreeShowsThem()
{
    Fixture f;
    QVERIFY(f.isValid());
    // Written past the logic, so no object in memory knows these rows yet and the reads below have
    // to build them from the table. ODD is a top-level expense with the currency key QQQ; SELF is
    // a child of the seeded category.
    QVERIFY(f.profile->exec(
        QStringLiteral(
            "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`, "
            "`currencyKey`) VALUES ('ODD', 'Odd', 2, '', 'QQQ'), "
            "('SELF', 'Car itself', 2, '%1', '')")
            .arg(kCarKey)));
    // Hidden is what separates SELF from an ordinary child: it moves the row from the parent's
    // child list to its hidden item.
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `category` SET `hidden` = 1 WHERE `primaryKey` = 'SELF'")));

    const auto odd = std::dynamic_pointer_cast<Categories>(f.logic->getObject("ODD"));
    QVERIFY(odd);
    // No currency is stored with the object, yet currency() still answers, falling back on the
    // provider's default.
    QVERIFY(!odd->storedCurrency());
    // Without this check the comparison below would also pass with both sides null.
    QVERIFY(f.profile->provider().defaultCurrency());
    QCOMPARE(odd->currency(), f.profile->provider().defaultCurrency());

    const auto car = std::dynamic_pointer_cast<Categories>(f.logic->getObject(kCarKey));
    QVERIFY(car);
    const CategoryList children = car->categoryArray();
    // The table now has six children for this parent, five seeded and SELF. The list must still
    // give five.
    QCOMPARE(children.size(), 5);
    QVERIFY(!keysOf(children).contains(QStringLiteral("SELF")));
    QVERIFY(car->hiddenItem());
    QCOMPARE(car->hiddenItem()->primaryKey(), QStringLiteral("SELF"));
    // The hidden item shows the parent's full name, not its own stored name, Car itself.
    QCOMPARE(car->hiddenItem()->fullName(), car->fullName());
    // Subcategories are never top-level entries.
    QVERIFY(!keysOf(f.logic->arrayOutcomeCategory()).contains(children.first()->primaryKey()));
}

// Reads the combined income list as the first thing after clearing. It must hold the deleted
// category although neither of the lists it is made from has been loaded yet.
void CategoryLogicTest::allIncomeListAfterClearingHoldsSoftDeletedCategories()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto garden = f.add(QStringLiteral("Garden"), Categories::kIncome);
    QVERIFY(garden);
    const QString key = garden->primaryKey();
    // Marks the row deleted in the table alone. The logic is not told, so the state can only be
    // seen by loading again.
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `category` SET `isDeleted` = 1 WHERE `primaryKey` = '%1'")
            .arg(key)));

    // Neither list exists now; the first read of the combined list must load both.
    f.logic->clearArrays();
    const QStringList all = keysOf(f.logic->arrayAllIncomeCategory());

    QVERIFY(all.contains(key));
    // The combined list is built from live and deleted categories, so a category counted in both
    // would appear twice.
    QCOMPARE(all.count(key), 1);
}

namespace {

// Hand-overs between a thread loading the category list and one clearing every logic's lists,
// so that each holds its first lock when it may ask for the other's.
struct LockRace
{
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the loading thread once it is inside the load. Both flags are guarded by the mutex
    // and never go back to false, so one LockRace can order a single meeting of the threads.
    bool listsHeld = false;
    // Set by the clearing thread when its walk has passed the accounts.
    bool registryHeld = false;
    // Arms one stop in the loader. It is false while the profile is being made, so the loads done
    // then run through without waiting.
    std::atomic<bool> armed{false};

    // Takes a pointer to the member, so one function serves both flags. The flag changes under the
    // mutex; otherwise a waiter could test it, miss the notification and then sleep. The inner
    // block ends the lock before notifying, so the woken thread does not run straight into a held
    // mutex.
    void signal(bool LockRace::*flag)
    {
        {
            const std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    // Bounded, so a thread that never comes leaves no one waiting.
    void waitFor(bool LockRace::*flag)
    {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping and after each wake-up, so a flag raised earlier
        // returns at once and a stray wake-up does not count. The result is ignored: after five
        // seconds the thread simply goes on, without the intended order.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return this->*flag; });
    }
};

// At namespace scope because the two logics below are made by factory functions and have to share
// this one object with the test body.
LockRace race;

// The clearing walk reaches the accounts before the categories, holding the registry.
class RaceAccountLogic : public BalanceLogic
{
public:
    using BalanceLogic::BalanceLogic;
    // Signals after the base has cleared its own lists, so the walk is still under way and has the
    // categories before it when the loader is let go.
    void clearArrays() override
    {
        BalanceLogic::clearArrays();
        race.signal(&LockRace::registryHeld);
    }
};

// Stops the loader once, with the lists held, until the walk holds the registry.
class RaceCategoryLogic : public CategoryLogic
{
public:
    using CategoryLogic::CategoryLogic;
    // The base call comes first, so the load does its normal work for the object before this
    // thread is held up.
    void checkContainsObject(const KeyedObjectPtr& object) override
    {
        CategoryLogic::checkContainsObject(object);
        // exchange reads and resets in one step, so exactly one call stops: the first object finds
        // true and waits, the second finds false and goes on. Without the reset the loader would
        // come back to the wait for every row.
        if (race.armed.exchange(false)) {
            // Signalled before waiting, since the test starts the clearing thread only after this
            // flag. The other way round, both sides would sit out their five seconds.
            race.signal(&LockRace::listsHeld);
            race.waitFor(&LockRace::registryHeld);
        }
    }
};

} // namespace

// Forces the one order of steps in which two threads could block each other: the loader holds the
// category lists and goes on to rows that name an account, while the clearer holds the registry
// and goes on to the categories. The test passes when both finish in time and the load still gives
// the full list.
void CategoryLogicTest::listsLoadWhileAnotherThreadClearsEveryLogic()
{
    auto shell = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(shell);
    // Both replacements come after registerLogics, so they take the place of the usual logics when
    // the profile is created.
    const auto registerRacing = [] {
        registerLogics();
        LogicFactory::registerLogic(Categories::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<RaceCategoryLogic>(provider));
        });
        LogicFactory::registerLogic(QStringLiteral("BalanceLogic"), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<RaceAccountLogic>(provider));
        });
    };
    {
        test::LogicTestProfile profile(registerRacing);
        QVERIFY(profile.isValid());
        auto* logic = profile.provider().logicFor<CategoryLogic, Categories>();
        QVERIFY(logic);
        // Rows that name an account, read afresh.
        QVERIFY(profile.exec(QStringLiteral("UPDATE `category` SET `defaultCashFlowPrimaryKey` "
                                            "= 'ACCOUNT' WHERE `flowType` = 2")));
        // Objects and lists are both dropped. Either one left in memory could answer the next read
        // without going through the rows, and the loader would not reach the planned stop.
        profile.provider().removeAllObjects();
        logic->clearArrays();

        // Armed only after the setup is finished and before the loader starts, so the stop falls
        // in the load under test and nowhere earlier.
        race.armed = true;
        // Promises report the end of each thread because a future can be waited on with a limit,
        // while std::thread::join cannot.
        std::promise<int> loaded;
        std::promise<void> cleared;
        std::future<int> loadedCount = loaded.get_future();
        std::future<void> clearedAll = cleared.get_future();
        std::thread loader([&] { loaded.set_value(int(logic->arrayOutcomeCategory().size())); });
        // The clearer is started only when the loader is inside its load. Started earlier, it
        // could finish before the lists are held and the two would never meet.
        race.waitFor(&LockRace::listsHeld);
        std::thread clearer([&] {
            profile.provider().clearAllLogicArrays();
            cleared.set_value();
        });
        // Well above the two five-second waits in LockRace, so a slow but sound run is not taken
        // for a standstill.
        const auto limit = std::chrono::seconds(30);
        // When a thread is stuck the test cannot just return: join would wait forever, and
        // destroying a thread that is still joinable ends the program without a message. qFatal
        // stops the process and says why.
        if (loadedCount.wait_for(limit) != std::future_status::ready ||
            clearedAll.wait_for(limit) != std::future_status::ready)
            qFatal("Loading the categories and clearing the logics wait for each other");
        // Both futures are ready, so the joins return almost at once. They must come before the
        // end of the block, because the threads use the profile and promises that live in it.
        loader.join();
        clearer.join();
        // The 13 seeded top-level expenses must be complete even though the lists were cleared
        // from the other thread during the load.
        QCOMPARE(loadedCount.get(), 13);
    }
    // Both racing logics are replaced by the usual ones once the profile is gone, for the tests
    // that follow.
    BalanceLogic::registerLogic();
    CategoryLogic::registerLogic();
    ShellHooks::setCurrent(nullptr);
}

void CategoryLogicTest::deleteErasesOnlyWhatNothingUsesInANeverSynchronisedProfile_data()
{
    // Names the way the category is put to use before it is deleted; empty means it is not used.
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("neverSynchronised");
    QTest::addColumn<bool>("erased");

    // The only row that expects the category to be erased. Each of the others changes one
    // condition and expects it to be kept and marked deleted.
    QTest::newRow("unused, never synchronised") << "" << true << true;
    QTest::newRow("unused, synchronised once") << "" << false << false;
    QTest::newRow("with a subcategory") << "child" << true << false;
    QTest::newRow("with a transaction") << "transaction" << true << false;
    QTest::newRow("linked to an account") << "link" << true << false;
    QTest::newRow("use cannot be read") << "unreadable" << true << false;
}

// Creates a category, puts it to the use the row names and deletes it through the logic. Row,
// journal and lists must then tell the same story, either erased with action 3 or kept as deleted
// with action 2.
void CategoryLogicTest::deleteErasesOnlyWhatNothingUsesInANeverSynchronisedProfile()
{
    QFETCH(QString, use);
    QFETCH(bool, neverSynchronised);
    QFETCH(bool, erased);

    Fixture f;
    QVERIFY(f.isValid());
    const auto garden = f.add(QStringLiteral("Garden"), Categories::kIncome);
    QVERIFY(garden);
    const QString key = garden->primaryKey();
    // Each branch plants one kind of use. For the unreadable case the plan table is renamed, so
    // asking it about the category fails; the expected result shows that an unanswered question
    // counts as in use.
    if (use == QLatin1String("child"))
        QVERIFY(f.add(QStringLiteral("Seeds"), Categories::kIncome, garden));
    else if (use == QLatin1String("transaction"))
        QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                               "`categoryPrimaryKey`) VALUES ('T1', '%1')")
                                    .arg(key)));
    else if (use == QLatin1String("link"))
        QVERIFY(f.logic->editOutcomeCategoryArrayForBalance(QStringLiteral("ACCOUNT"), {garden}));
    else if (use == QLatin1String("unreadable"))
        QVERIFY(f.profile->exec(QStringLiteral("ALTER TABLE `planItem` RENAME TO `gone`")));
    QVERIFY(f.neverSynchronised(neverSynchronised));
    // This also loads the live list before the delete, so the later check proves that deleteObject
    // takes the category out of a list already in memory.
    QVERIFY(keysOf(f.logic->arrayIncomeCategory()).contains(key));

    QVERIFY(f.logic->deleteObject(garden));

    // Erased or only marked, the deletion leaves a journal record, and its action tells the two
    // apart.
    const QString action =
        f.text(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key));
    const QString stored = f.text(
        QStringLiteral("SELECT `isDeleted` FROM `category` WHERE `primaryKey` = '%1'").arg(key));
    QVERIFY(!keysOf(f.logic->arrayIncomeCategory()).contains(key));
    if (erased) {
        // The query finds no row, which reads as empty text; a category that is merely marked
        // reads as 1.
        QVERIFY(stored.isEmpty());
        QCOMPARE(action, QStringLiteral("3"));
        // The provider must not hand out the object from memory after its row is gone.
        QVERIFY(!f.logic->getObject(key));
    } else {
        QCOMPARE(stored, QStringLiteral("1"));
        QCOMPARE(action, QStringLiteral("2"));
        // The garden is an income category, so the deleted income list must have it and the
        // deleted expense list must not.
        QVERIFY(keysOf(f.logic->arrayIsDeletedIncomeCategory()).contains(key));
        QVERIFY(!keysOf(f.logic->arrayIsDeletedOutcomeCategory()).contains(key));
    }
}

// Edits one of two subcategories and follows the change to the transport. The parent is sent in
// its place, and what is sent must carry both children. Erasing a subcategory afterwards goes the
// other way and sends the child itself.
void CategoryLogicTest::subcategoryChangeSendsItsParentCarryingTheFamily()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    const auto fuel = f.add(QStringLiteral("Fuel"), Categories::kExpense, car);
    const auto tyres = f.add(QStringLiteral("Tyres"), Categories::kExpense, car);
    QVERIFY(fuel && tyres);
    // Gives Tyres a transaction and leaves Fuel without, so the flag read from the change below
    // must differ between the two. It is planted after the children were added, as a transaction
    // on Car itself would lead to a split.
    QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                           "`categoryPrimaryKey`) VALUES ('T1', '%1')")
                                .arg(tyres->primaryKey())));
    // Adding the three categories has already sent changes; from here the log holds those of the
    // edit.
    f.transport.log->clear();

    fuel->setName(QStringLiteral("Petrol"));
    QVERIFY(f.logic->editObject(fuel));

    const auto actionOf = [&f](const QString& key) {
        return f.text(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key));
    };
    // Both records in the journal say edited, yet a single change goes out, and it bears the
    // parent's key.
    QCOMPARE(actionOf(fuel->primaryKey()), QStringLiteral("2"));
    QCOMPARE(actionOf(car->primaryKey()), QStringLiteral("2"));
    QCOMPARE(f.transport.log->sent.size(), 1);
    const SyncPtr sent = f.transport.log->sent.first();
    QCOMPARE(sent->itemId(), car->primaryKey());
    QCOMPARE(sent->action(), qint32(Sync::Edit));

    // What another device reads: the parent with both subcategories, each stamped.
    const std::optional<QByteArray> data = ChangeFile::encode(sent);
    QVERIFY(data);
    // Encoding and decoding again gives a separate object, so the checks below see what the change
    // file holds and not the family still in memory.
    const auto record = std::dynamic_pointer_cast<Sync>(ChangeFile::decode(*data));
    QVERIFY(record);
    const auto parent = std::dynamic_pointer_cast<Categories>(record->object());
    QVERIFY(parent);
    const CategoryList family = parent->categoryArray();
    QCOMPARE(namesOf(family), (QStringList{"Petrol", "Tyres"}));
    for (const auto& member : family)
        QVERIFY(member->dateLastChange().isValid());
    // The order is Petrol, then Tyres, as the name check has just shown, so index 0 is the child
    // without a transaction and index 1 the one with it.
    QVERIFY(!family.at(0)->existTransaction());
    QVERIFY(family.at(1)->existTransaction());

    // Erasing a subcategory journals it alone.
    f.transport.log->clear();
    // Action and date together are the fingerprint of the parent's record. A second journaling
    // with the same action would still show in the date.
    const QString parentRecord =
        f.text(QStringLiteral("SELECT `action` || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
                   .arg(car->primaryKey()));
    QVERIFY(f.logic->deleteObject(fuel));
    // Fuel has no children, transactions or links and the profile was never synchronised, so it is
    // erased with action 3, not marked.
    QCOMPARE(actionOf(fuel->primaryKey()), QStringLiteral("3"));
    QCOMPARE(f.text(QStringLiteral("SELECT `action` || `systemDate` FROM `sync` "
                                   "WHERE `itemId` = '%1'")
                        .arg(car->primaryKey())),
             parentRecord);
    QCOMPARE(f.transport.log->sent.size(), 1);
    QCOMPARE(f.transport.log->sent.first()->itemId(), fuel->primaryKey());
    // The parent object held by the test drops the erased child without being read again.
    QCOMPARE(namesOf(car->categoryArray()), QStringList{"Tyres"});
}

void CategoryLogicTest::firstSubcategorySplitsACategoryThatCarriesAmounts_data()
{
    // The table that receives a row for the parent before the child is added; empty for none. The
    // test puts this value into its SQL as a table name, so it has to be a real one.
    QTest::addColumn<QString>("amounts");
    // Added straight, as a merge does, under a parent whose subcategories were read before.
    QTest::addColumn<bool>("straight");
    QTest::addColumn<bool>("split");

    // Either kind of amount is enough to cause the split; a category that carries nothing simply
    // becomes a parent.
    QTest::newRow("a transaction") << "transactions" << false << true;
    QTest::newRow("a plan line only") << "planItem" << false << true;
    QTest::newRow("nothing") << "" << false << false;
    QTest::newRow("a transaction, added straight") << "transactions" << true << true;
}

// Car, with key K, gets its first subcategory, Fuel. When K carries amounts, a new category P
// takes over the name Car, K is renamed to the general title and moves under P, and Fuel joins it
// there. The amounts keep pointing at K and need no rewriting. Without amounts, Fuel goes straight
// under K.
void CategoryLogicTest::firstSubcategorySplitsACategoryThatCarriesAmounts()
{
    QFETCH(QString, amounts);
    QFETCH(bool, straight);
    QFETCH(bool, split);

    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    const QString carKey = car->primaryKey();
    if (amounts == QLatin1String("transactions"))
        QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                               "`categoryPrimaryKey`) VALUES ('T1', '%1')")
                                    .arg(carKey)));
    else if (!amounts.isEmpty())
        QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `planItem` (`primaryKey`, "
                                               "`parentPrimaryKey`, `isIncome`) VALUES ('P1', "
                                               "'%1', 0)")
                                    .arg(carKey)));
    f.transport.log->clear();

    auto fuel = std::make_shared<Categories>();
    fuel->setName(QStringLiteral("Fuel"));
    fuel->setParentCategory(car);
    if (straight) {
        // More than a check: it loads the child list while it is empty, so the split has to
        // correct a list already in memory.
        QVERIFY(car->categoryArray().isEmpty());
        QVERIFY(f.logic->addObject(fuel));
    } else {
        // The last argument is false for a category that is not stored yet; the tests that edit a
        // stored one pass true.
        QCOMPARE(f.logic->saveCategory(fuel, CategoryEditorValues::of(*fuel), false),
                 CategoryLogic::SaveResult::Saved);
    }

    // P's key is made during the save and cannot be known here, so it is read from the row of the
    // new child.
    const QString fuelParent =
        f.text(QStringLiteral("SELECT `parentPrimaryKey` FROM `category` WHERE `primaryKey` = '%1'")
                   .arg(fuel->primaryKey()));
    // The save may have moved Fuel from K to P, and the object must name the same parent as its
    // row.
    QCOMPARE(fuel->parentCategoryPrimaryKey(), fuelParent);
    // The change goes out as the parent that holds the new subcategory.
    QCOMPARE(f.transport.log->sent.size(), 1);
    QCOMPARE(f.transport.log->sent.first()->itemId(), fuelParent);
    // The case without a split ends in this branch; the checks after it are for the split.
    if (!split) {
        QCOMPARE(fuelParent, carKey);
        QCOMPARE(car->name(), QStringLiteral("Car"));
        QVERIFY(car->parentCategoryPrimaryKey().isEmpty());
        QVERIFY(f.transport.log->removedKeys.isEmpty());
        QCOMPARE(namesOf(car->categoryArray()), QStringList{"Fuel"});
        return;
    }

    const QString general = Strings::text("GeneralCurrencyGroupTitle");
    // The child hangs under a category other than the one the test chose, which is the sign that a
    // split took place.
    QVERIFY(fuelParent != carKey);
    QCOMPARE(f.text(QStringLiteral("SELECT `name` || '|' || `parentPrimaryKey` FROM `category` "
                                   "WHERE `primaryKey` = '%1'")
                        .arg(carKey)),
             general + QStringLiteral("|") + fuelParent);
    // P has Car's old name and flow type 2, and its checkForGeneralCategoryPK points back to K.
    // That link is how the parent knows which child holds the earlier amounts.
    QCOMPARE(f.text(QStringLiteral("SELECT `name` || '|' || `checkForGeneralCategoryPK` || '|' || "
                                   "`flowType` FROM `category` WHERE `primaryKey` = '%1'")
                        .arg(fuelParent)),
             QStringLiteral("Car|%1|2").arg(carKey));
    // The amounts stay with the old key, now a leaf.
    QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM `%1` WHERE `%2` = '%3'")
                         .arg(amounts,
                              amounts == QLatin1String("transactions")
                                  ? QStringLiteral("categoryPrimaryKey")
                                  : QStringLiteral("parentPrimaryKey"),
                              carKey)),
             1);
    // K's key is the one removed from the transport; its state now travels inside the change for
    // P.
    QCOMPARE(f.transport.log->removedKeys, QStringList{carKey});

    // The object the test has held since before the save is K, and it must have been renamed and
    // moved in memory just like its row.
    QCOMPARE(car->name(), general);
    QCOMPARE(car->parentCategoryPrimaryKey(), fuelParent);
    const auto newParent = std::dynamic_pointer_cast<Categories>(f.logic->getObject(fuelParent));
    QVERIFY(newParent);
    QCOMPARE(newParent->checkForGeneralCategory(), carKey);
    // The two are K and Fuel, which the next lines look up by key, as the order does not matter.
    QCOMPARE(keysOf(newParent->categoryArray()).size(), 2);
    QVERIFY(keysOf(newParent->categoryArray()).contains(carKey));
    QVERIFY(keysOf(newParent->categoryArray()).contains(fuel->primaryKey()));
    // In the top-level list P has taken the place of K. Listing both would show the same category
    // once as a parent and once as its own child.
    const QStringList listed = keysOf(f.logic->arrayOutcomeCategory());
    QVERIFY(listed.contains(fuelParent));
    QVERIFY(!listed.contains(carKey));
}

// Makes the split fail at the row for the new parent and checks that nothing is left half done:
// not in the table or journal, not in the objects that were about to be renamed, and not in what
// was sent.
void CategoryLogicTest::failedSplitLeavesTreeJournalAndMemoryAsTheyWere()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    const QString carKey = car->primaryKey();
    QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                           "`categoryPrimaryKey`) VALUES ('T1', '%1')")
                                .arg(carKey)));
    // The new parent of a split cannot be written.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER `refuse` BEFORE INSERT ON `category` WHEN "
        "NEW.`checkForGeneralCategoryPK` <> '' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    f.transport.log->clear();
    // IFNULL is needed here. Joining with NULL gives NULL and group_concat skips it, so a category
    // with a NULL parent would drop out of the text and a change to it would go unseen.
    const QString rowsBefore = f.text("SELECT group_concat(`primaryKey` || `name` || "
                                      "IFNULL(`parentPrimaryKey`, '')) FROM `category`");
    const QString journalBefore =
        f.text("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`");

    auto fuel = std::make_shared<Categories>();
    fuel->setName(QStringLiteral("Fuel"));
    fuel->setParentCategory(car);
    QCOMPARE(f.logic->saveCategory(fuel, CategoryEditorValues::of(*fuel), false),
             CategoryLogic::SaveResult::Refused);

    QCOMPARE(f.text("SELECT group_concat(`primaryKey` || `name` || "
                    "IFNULL(`parentPrimaryKey`, '')) FROM `category`"),
             rowsBefore);
    QCOMPARE(f.text("SELECT group_concat(`itemId` || `action` || `systemDate`) FROM `sync`"),
             journalBefore);
    // A change must not go out for a split that was undone, or other devices would receive a
    // parent that does not exist here.
    QVERIFY(f.transport.log->isEmpty());
    // A rollback in the database does not touch C++ objects, so name, parent and child list have
    // to be right by the logic's own doing.
    QCOMPARE(car->name(), QStringLiteral("Car"));
    QVERIFY(car->parentCategoryPrimaryKey().isEmpty());
    QVERIFY(car->categoryArray().isEmpty());
    // The refused category must not stay known to the provider, where a later lookup could find an
    // object without a row.
    QVERIFY(!f.profile->provider().getObject(fuel->primaryKey()));
    QVERIFY(keysOf(f.logic->arrayOutcomeCategory()).contains(carKey));
}

void CategoryLogicTest::saveRefusesWithAnAlertAndStoresNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint32>("flowType");
    // "Car" (expense, with "Fuel"), "Salary" (income) and "Home" (expense) exist.
    QTest::addColumn<QString>("parent");
    // The key of the expected message, not its text; the test looks the text up, so the rows do
    // not depend on the language.
    QTest::addColumn<QString>("alert");

    // Fuel already sits under Car, so Diesel would be on a third level.
    QTest::newRow("parent is a subcategory") << "Diesel"
                                             << "" << 2 << "Fuel"
                                             << "DontSelectCurrentParentCategoryMessage";
    QTest::newRow("income child under an expense parent") << "Bonus"
                                                          << "" << 1 << "Car"
                                                          << "CategoryParentNotComplite";
    QTest::newRow("empty name") << ""
                                << "" << 2 << ""
                                << "ErrorEmptyGuideItem";
    QTest::newRow("top-level name taken in its flow") << "Home"
                                                      << "" << 2 << ""
                                                      << "ErrorRepeatGuideItem";
    QTest::newRow("second subcategory of one name") << "Fuel"
                                                    << "" << 2 << "Car"
                                                    << "ErrorRepeatGuideItem";
    // The description is shown with the name but does not make it unique: Fuel with the
    // description Diesel still clashes with the plain Fuel under Car.
    QTest::newRow("taken name with a description") << "Fuel"
                                                   << "Diesel" << 2 << "Car"
                                                   << "ErrorRepeatGuideItem";
}

// Builds a small tree of known names and tries to save the row's category as a new one. The save
// must answer Refused with exactly one alert, and leave rows, journal and the parent's children as
// they were.
void CategoryLogicTest::saveRefusesWithAnAlertAndStoresNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(qint32, flowType);
    QFETCH(QString, parent);
    QFETCH(QString, alert);

    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    const QHash<QString, std::shared_ptr<Categories>> existing{
        {"Car", car},
        {"Fuel", f.add(QStringLiteral("Fuel"), Categories::kExpense, car)},
        {"Salary", f.add(QStringLiteral("Salary"), Categories::kIncome)},
        {"Home", f.add(QStringLiteral("Home"), Categories::kExpense)},
    };
    // Counted after the four categories are in place, so a difference later can only come from the
    // refused save.
    const int rowsBefore = f.count("SELECT count(*) FROM `category`");
    const int journalBefore = f.count("SELECT count(*) FROM `sync`");

    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setDescription(description);
    category->setFlowType(flowType);
    if (!parent.isEmpty())
        category->setParentCategory(existing.value(parent));

    QCOMPARE(f.logic->saveCategory(category, CategoryEditorValues::of(*category), false),
             CategoryLogic::SaveResult::Refused);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text(alert.toUtf8().constData())});
    QCOMPARE(f.count("SELECT count(*) FROM `category`"), rowsBefore);
    QCOMPARE(f.count("SELECT count(*) FROM `sync`"), journalBefore);
    // The parent object must not have gained the refused child, which the row counts alone would
    // not show.
    QCOMPARE(namesOf(car->categoryArray()), QStringList{"Fuel"});
}

// The counterpart of the refused names: a name has to be unique only among categories of one flow
// with the same parent. Each row repeats an existing name across one of those borders.
void CategoryLogicTest::saveAcceptsNamesUniqueAmongSiblingsOfTheFlow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("flowType");
    QTest::addColumn<QString>("parent");

    QTest::newRow("top-level name of the other flow") << "Home" << 1 << "";
    QTest::newRow("subcategory name used under another parent") << "Fuel" << 2 << "Home";
    QTest::newRow("subcategory named like a top-level category") << "Home" << 2 << "Car";
}

// Saves the row's category beside Car with its child Fuel, and Home, all expenses. It expects no
// alert and a row stored under the wanted name.
void CategoryLogicTest::saveAcceptsNamesUniqueAmongSiblingsOfTheFlow()
{
    QFETCH(QString, name);
    QFETCH(qint32, flowType);
    QFETCH(QString, parent);

    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    const auto home = f.add(QStringLiteral("Home"), Categories::kExpense);
    QVERIFY(car && home && f.add(QStringLiteral("Fuel"), Categories::kExpense, car));

    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setFlowType(flowType);
    if (!parent.isEmpty())
        category->setParentCategory(parent == QLatin1String("Car") ? car : home);

    QCOMPARE(f.logic->saveCategory(category, CategoryEditorValues::of(*category), false),
             CategoryLogic::SaveResult::Saved);
    QVERIFY(f.shell->errorAlerts().isEmpty());
    QCOMPARE(f.text(QStringLiteral("SELECT `name` FROM `category` WHERE `primaryKey` = '%1'")
                        .arg(category->primaryKey())),
             name);
}

// Car has an expense child, so turning Car into an income would leave a family of two flows. The
// save answers with a result of its own, ChildOfOtherFlow, and without an alert, so the caller has
// to look at the result to learn why nothing was stored.
void CategoryLogicTest::topLevelCategoryWithChildOfOtherFlowIsNotSaved()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car && f.add(QStringLiteral("Fuel"), Categories::kExpense, car));
    const int journalBefore = f.count("SELECT count(*) FROM `sync`");

    // The editor values are separate from the category. Changing them leaves car as it is, and
    // saveCategory decides whether they are taken over.
    CategoryEditorValues values = CategoryEditorValues::of(*car);
    values.flowType = Categories::kIncome;
    QCOMPARE(f.logic->saveCategory(car, values, true), CategoryLogic::SaveResult::ChildOfOtherFlow);

    QVERIFY(f.shell->errorAlerts().isEmpty());
    // The object is checked as well as the row, because a flow type set before the refusal would
    // otherwise remain in memory.
    QCOMPARE(car->flowType(), Categories::kExpense);
    QCOMPARE(f.text(QStringLiteral("SELECT `flowType` FROM `category` WHERE `primaryKey` = '%1'")
                        .arg(car->primaryKey())),
             QStringLiteral("2"));
    QCOMPARE(f.count("SELECT count(*) FROM `sync`"), journalBefore);
}

void CategoryLogicTest::quickSaveRefusesAParentThatBreaksTheTwoLevels_data()
{
    // "Boat" (with "Sails") and "Shed" exist; the edited category and its new parent.
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("parent");

    // A category cannot be its own parent; the other two rows would build a third level, from
    // below or from above.
    QTest::newRow("itself") << "Shed"
                            << "Shed";
    QTest::newRow("a subcategory") << "Shed"
                                   << "Sails";
    // Boat has the child Sails, so moving it under Shed would give Shed, Boat, Sails, one level
    // too many.
    QTest::newRow("a category with subcategories under another") << "Boat"
                                                                 << "Shed";
}

// Uses saveItem, which takes the fields and the new parent as arguments. The category is not given
// the parent beforehand, so finding it without one at the end shows that the refusal came before
// any change to the object.
void CategoryLogicTest::quickSaveRefusesAParentThatBreaksTheTwoLevels()
{
    QFETCH(QString, edited);
    QFETCH(QString, parent);

    Fixture f;
    QVERIFY(f.isValid());
    const auto boat = f.add(QStringLiteral("Boat"), Categories::kExpense);
    QVERIFY(boat);
    const QHash<QString, std::shared_ptr<Categories>> existing{
        {"Boat", boat},
        {"Sails", f.add(QStringLiteral("Sails"), Categories::kExpense, boat)},
        {"Shed", f.add(QStringLiteral("Shed"), Categories::kExpense)},
    };
    const auto category = existing.value(edited);
    const int journalBefore = f.count("SELECT count(*) FROM `sync`");

    // Name and parent are handed over with the category's own name unchanged, so the parent is the
    // one thing that can be refused here.
    QVERIFY(!f.logic->saveItem(category, category->name(), QString(), QString(),
                               existing.value(parent), nullptr, nullptr, true));
    QCOMPARE(f.shell->errorAlerts(),
             QStringList{Strings::text("DontSelectCurrentParentCategoryMessage")});
    QCOMPARE(f.text(QStringLiteral("SELECT `parentPrimaryKey` FROM `category` "
                                   "WHERE `primaryKey` = '%1'")
                        .arg(category->primaryKey())),
             QString());
    QCOMPARE(f.count("SELECT count(*) FROM `sync`"), journalBefore);
    QVERIFY(!category->parentCategory());
}

void CategoryLogicTest::replaceCategoryMovesTheKeyEverywhereOrNowhere_data()
{
    QTest::addColumn<bool>("keyWordsFail");
    QTest::newRow("all places written") << false;
    QTest::newRow("key words cannot be written") << true;
}

// A category's key is stored in eight places, and replaceCategory must change it in all of them or
// in none. The second row makes the key words table refuse, which has to undo what the other
// tables already took.
void CategoryLogicTest::replaceCategoryMovesTheKeyEverywhereOrNowhere()
{
    QFETCH(bool, keyWordsFail);

    Fixture f;
    QVERIFY(f.isValid());
    const auto car = f.add(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car && f.add(QStringLiteral("Fuel"), Categories::kExpense, car));
    const QString oldKey = car->primaryKey();
    const QString newKey = QStringLiteral("INCOMING-CAR");
    // Planted after Fuel was added, because a transaction on Car at that moment would have split
    // it. Together with Car's own row, Fuel's parent key and Car's journal record, every place in
    // the list below now holds the old key exactly once.
    QVERIFY(f.profile->exec(
        QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `categoryPrimaryKey`) "
                       "VALUES ('T1', '%1');"
                       "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`) VALUES ('P1', "
                       "'%1');"
                       "INSERT INTO `balanceIncomeCategory` VALUES ('A', '%1');"
                       "INSERT INTO `balanceOutcomeCategory` VALUES ('A', '%1');"
                       "INSERT INTO `keyWords` (`categoryId`, `keyWord`) VALUES ('%1', 'petrol');")
            .arg(oldKey)));
    // Refuses updates of the key words alone. The abort ends that one statement, so the other
    // tables return to the old key only if the logic rolls the whole replacement back.
    if (keyWordsFail)
        QVERIFY(
            f.profile->exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE UPDATE ON `keyWords` "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    QCOMPARE(f.logic->replaceCategory(oldKey, newKey), !keyWordsFail);

    // Table and column, parted by a bar. A new table that stores a category key belongs in this
    // list and in the rows planted above.
    const QStringList places{
        "transactions|categoryPrimaryKey",
        "category|parentPrimaryKey",
        "category|primaryKey",
        "planItem|parentPrimaryKey",
        "balanceIncomeCategory|categoryPrimaryKey",
        "balanceOutcomeCategory|categoryPrimaryKey",
        "keyWords|categoryId",
        "sync|itemId",
    };
    // After a success the new key is looked for and the old one must be gone; after a failure it
    // is the other way round. The same loop thus serves both rows.
    const QString expected = keyWordsFail ? oldKey : newKey;
    const QString other = keyWordsFail ? newKey : oldKey;
    for (const QString& place : places) {
        const QStringList parts = place.split(QLatin1Char('|'));
        const QString sql = QStringLiteral("SELECT count(*) FROM `%1` WHERE `%2` = '%3'");
        // Exactly one, so a key that was copied as well as moved is noticed. The failing place is
        // named in the message, as the loop line alone would not tell it.
        QVERIFY2(f.count(sql.arg(parts.at(0), parts.at(1), expected)) == 1, qPrintable(place));
        QVERIFY2(f.count(sql.arg(parts.at(0), parts.at(1), other)) == 0, qPrintable(place));
    }
    // A key of another form is refused before anything is written.
    QVERIFY(!f.logic->replaceCategory(expected, QStringLiteral("../car")));
}

// Links two accounts to overlapping categories, then empties the income links of one. That
// account's expense link and the other account's income links have to survive, which needs both
// account and flow in the deletion.
void CategoryLogicTest::replacingLinksTouchesOnlyThatAccountAndFlow()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto salary = f.add(QStringLiteral("Salary"), Categories::kIncome);
    const auto bonus = f.add(QStringLiteral("Bonus"), Categories::kIncome);
    const auto rent = f.add(QStringLiteral("Rent"), Categories::kExpense);
    QVERIFY(salary && bonus && rent);
    const QString a = QStringLiteral("ACCOUNT-A");
    const QString b = QStringLiteral("ACCOUNT-B");
    // Salary is given before Bonus, so getting Bonus first when reading shows that the order comes
    // from the names and not from the call.
    QVERIFY(f.logic->editIncomeCategoryArrayForBalance(a, {salary, bonus}));
    QVERIFY(f.logic->editOutcomeCategoryArrayForBalance(a, {rent}));
    QVERIFY(f.logic->editIncomeCategoryArrayForBalance(b, {salary, bonus}));
    // Read back by name.
    QCOMPARE(f.logic->getIncomeCategoryArrayForBalance(b), (CategoryList{bonus, salary}));

    // An empty list is a real value here: it replaces the links with none and does not mean leave
    // as they are.
    QVERIFY(f.logic->editIncomeCategoryArrayForBalance(a, {}));

    QVERIFY(f.logic->getIncomeCategoryArrayForBalance(a).isEmpty());
    // The lists compare shared pointers, so the logic must hand back the very objects the test
    // added, not fresh copies of the same rows.
    QCOMPARE(f.logic->getOutcomeCategoryArrayForBalance(a), CategoryList{rent});
    QCOMPARE(f.logic->getIncomeCategoryArrayForBalance(b), (CategoryList{bonus, salary}));
    // A link to a category that is gone is left out; links are not journaled.
    QVERIFY(f.profile->exec(
        QStringLiteral("INSERT INTO `balanceOutcomeCategory` VALUES ('%1', 'GONE')").arg(a)));
    QCOMPARE(f.logic->getOutcomeCategoryArrayForBalance(a), CategoryList{rent});
    QCOMPARE(f.count("SELECT count(*) FROM `sync` WHERE `itemId` LIKE 'ACCOUNT%'"), 0);
}

void CategoryLogicTest::lookupsFilterAndBudgetFillAnswerPerCategory_data()
{
    // Chooses the method to call. Input holds its arguments as names, or as labels for the budget
    // rows, and expected is its answer turned into text.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("expected");

    // Categories named by label: "rent" (top-level "Zq Rent"), "flat" (top-level "Zq Rent",
    // description "flat"), "home rent" (subcategory "Zq Rent" of "Zq Home"), "gone" (hidden
    // and deleted "Zq Gone", description "old"), "old" (deleted, unused), "kept" (deleted,
    // still an account's default). "rent" plans 300 a month and spent 40 in January.
    QTest::newRow("full name of a plain top-level category")
        << "getCategoryByFullName" << QStringList{"Zq Rent"} << "rent";
    // A full name puts the description in brackets after the name, which is what tells flat from
    // rent although both are called Zq Rent.
    QTest::newRow("full name with the description")
        << "getCategoryByFullName" << QStringList{"Zq Rent (flat)"} << "flat";
    // A subcategory's full name has its parent and a colon in front. The lookup covers top-level
    // categories, so it answers none here.
    QTest::newRow("a subcategory's full name finds no top-level one")
        << "getCategoryByFullName" << QStringList{"Zq Home: Zq Rent"} << "none";
    QTest::newRow("full name of a hidden, deleted category")
        << "getCategoryByFullName" << QStringList{"Zq Gone (old)"} << "gone";
    QTest::newRow("by name: the last one read, subcategories included")
        << "getCategoryByName" << QStringList{"Zq Rent"} << "home rent";
    // With two inputs the description takes part in the search. In the next row it is given but
    // empty, which asks for a category without a description and differs from not giving one.
    QTest::newRow("by name and description")
        << "getCategoryByName" << QStringList{"Zq Rent", "flat"} << "flat";
    QTest::newRow("by name without description: top-level only")
        << "getCategoryByName" << QStringList{"Zq Rent", ""} << "rent";
    QTest::newRow("unknown name") << "getCategoryByName" << QStringList{"Zq Nothing"} << "none";
    // Zq Old is deleted and unused, so it is missing, while Zq Kept stays because an account still
    // links to it. Three categories are called Zq Rent, and the filter lists two of them.
    QTest::newRow("live ones and deleted ones still in use, by name")
        << "getFilterArray" << QStringList{} << "Zq Home, Zq Kept, Zq Rent, Zq Rent";
    // Flat has neither plan nor transactions and still gets its line, with zeros. The next row
    // swaps the input to show that the order follows the request and not the names or sums.
    QTest::newRow("budget of January filled, the order kept")
        << "getBudgetArrayForPeriod" << QStringList{"flat", "rent"}
        << "flat plan 0 fact 0, rent plan 300 fact 40";
    QTest::newRow("budget of January, the other order")
        << "getBudgetArrayForPeriod" << QStringList{"rent", "flat"}
        << "rent plan 300 fact 40, flat plan 0 fact 0";
}

// Builds one set of labelled categories, with a plan line and a transaction for rent, then calls
// the method the row names and writes the answer as text. Labels stand in for the keys, which
// differ from run to run, and tell apart categories that share a name.
void CategoryLogicTest::lookupsFilterAndBudgetFillAnswerPerCategory()
{
    QFETCH(QString, function);
    QFETCH(QStringList, input);
    QFETCH(QString, expected);

    test::BudgetFixture fx;
    QVERIFY(fx.isValid());
    QHash<QString, std::shared_ptr<Categories>> labelled;
    // Stores through addObject and not saveCategory, whose check for repeated names would refuse
    // flat beside rent. The label is recorded only after the category is stored.
    const auto add = [&](const QString& label, const QString& name, qint32 flowType,
                         const QString& description = QString(),
                         const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setDescription(description);
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        if (!fx.categories->addObject(category))
            return false;
        if (parent)
            parent->addCategory(category);
        labelled.insert(label, category);
        return true;
    };
    // Sets columns by SQL, for states such as hidden and deleted, and then reloads the object so
    // that memory agrees with the row. The label must have been added before.
    const auto change = [&](const QString& label, const QString& set) {
        const auto category = labelled.value(label);
        const bool changed =
            fx.profile->exec(QStringLiteral("UPDATE `category` SET %1 WHERE `primaryKey` = '%2'")
                                 .arg(set, category->primaryKey()));
        fx.categories->reloadObject(category);
        return changed;
    };
    QVERIFY(add(QStringLiteral("rent"), QStringLiteral("Zq Rent"), Categories::kExpense));
    QVERIFY(add(QStringLiteral("flat"), QStringLiteral("Zq Rent"), Categories::kExpense,
                QStringLiteral("flat")));
    QVERIFY(add(QStringLiteral("home"), QStringLiteral("Zq Home"), Categories::kExpense));
    QVERIFY(add(QStringLiteral("home rent"), QStringLiteral("Zq Rent"), Categories::kExpense,
                QString(), labelled.value(QStringLiteral("home"))));
    QVERIFY(add(QStringLiteral("gone"), QStringLiteral("Zq Gone"), Categories::kIncome,
                QStringLiteral("old")));
    QVERIFY(add(QStringLiteral("old"), QStringLiteral("Zq Old"), Categories::kIncome));
    QVERIFY(add(QStringLiteral("kept"), QStringLiteral("Zq Kept"), Categories::kIncome));
    QVERIFY(change(QStringLiteral("gone"), QStringLiteral("`hidden` = 1, `isDeleted` = 1")));
    QVERIFY(change(QStringLiteral("old"), QStringLiteral("`isDeleted` = 1")));
    QVERIFY(change(QStringLiteral("kept"), QStringLiteral("`isDeleted` = 1")));
    // The link to the seed account is what keeps this deleted category in use and sets it apart
    // from Zq Old.
    QVERIFY(
        fx.profile->exec(QStringLiteral("INSERT INTO `balanceIncomeCategory` VALUES ('%1', '%2')")
                             .arg(QString::fromLatin1(BalanceLogic::kSeedBalanceKey),
                                  labelled.value(QStringLiteral("kept"))->primaryKey())));
    const QDateTime january(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime endOfJanuary(QDate(2024, 1, 31), QTime(0, 0));
    const auto rent = labelled.value(QStringLiteral("rent"));
    // An empty key would mean that the plan line was not written, and the budget rows would then
    // fail with a misleading plan of 0.
    QVERIFY(!fx.insertPlanLine(rent->primaryKey(), 300, january, QDateTime(), 4).isEmpty());
    const auto account = fx.addAccount(Balance::kCash);
    QVERIFY(account);
    // 10 January lies well inside the period, so the 40 counts as fact whichever way the last day
    // of the month is treated.
    QVERIFY(fx.addFact(TransactionType::Expense, account, 40, test::day(2024, 1, 10), rent));

    const auto labelOf = [&labelled](const std::shared_ptr<Categories>& category) {
        if (!category)
            return QStringLiteral("none");
        // Compares pointers, not keys. A lookup that built a second object for a stored row would
        // be reported as unlabelled, with its key in the message.
        for (auto it = labelled.cbegin(); it != labelled.cend(); ++it) {
            if (it.value() == category)
                return it.key();
        }
        return QStringLiteral("unlabelled ") + category->primaryKey();
    };
    QString answer;
    if (function == QLatin1String("getCategoryByFullName")) {
        answer = labelOf(fx.categories->getCategoryByFullName(input.value(0)));
    } else if (function == QLatin1String("getCategoryByName")) {
        // One input calls the overload without a description, two the one with it. The number of
        // inputs decides, so an empty second input still reaches the second overload.
        answer = labelOf(input.size() == 1
                             ? fx.categories->getCategoryByName(input.value(0))
                             : fx.categories->getCategoryByName(input.value(0), input.value(1)));
    } else if (function == QLatin1String("getFilterArray")) {
        QStringList names = namesOf(fx.categories->getFilterArray());
        // The profile may hold categories of its own besides those made here. The prefix Zq picks
        // out the test's own, so the expected text does not depend on the others.
        names.removeIf([](const QString& name) { return !name.startsWith(QLatin1String("Zq")); });
        answer = names.join(QLatin1String(", "));
    } else {
        CategoryList categories;
        for (const QString& label : std::as_const(input))
            categories.append(labelled.value(label));
        // The logic fills the budget figures into the categories it returns. Each one is then
        // asked for the same period, so both calls need identical dates.
        const CategoryList filled =
            fx.categories->getBudgetArrayForPeriod(categories, january, endOfJanuary);
        QStringList rows;
        for (const auto& category : filled) {
            const auto info = category->budgetInfoFrom(january, endOfJanuary);
            rows.append(QStringLiteral("%1 plan %2 fact %3")
                            .arg(labelOf(category))
                            .arg(info->planSum())
                            .arg(info->factSum()));
        }
        answer = rows.join(QLatin1String(", "));
    }
    QCOMPARE(answer, expected);
}

// Supplies main with a QCoreApplication, so there is an event loop for the test that processes
// events but no need for a display. The generated moc code is included below because the class
// with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(CategoryLogicTest)
#include "tst_categorylogic.moc"
