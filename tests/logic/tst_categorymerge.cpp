/*
 * Merges category records from a simulated other device into a temporary local profile and checks
 * the outcome in the database, the journal, the in-memory objects and the transport log. Each test
 * builds a fresh Fixture, checks its ready flag, shapes an incoming category tree from detached
 * copies, wraps it in a journal record and passes that to merge(). Queries then read the rows,
 * while mapped() and the category lists show what memory holds, so a difference between the two
 * fails the test. Three dates drive most cases: local journal rows stand at 1000 s, incoming
 * versions usually at 2000 s and the record itself at 3000 s.
 */
#include "LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "model/Categories.h"
#include "schema/SystemInfo.h"
#include "support/RecordingSyncTransport.h"

#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using CategoryPtr = std::shared_ptr<Categories>;

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The product is cut to whole milliseconds, so fractions of a second survive: at(1000.5) is
// 1000500 ms. UTC keeps the dates independent of the machine's time zone.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

// How an incoming record reaches the merge.
enum class Route
{
    // The record goes to syncCategory() as the very object the test built.
    Direct,
    // The record is written to a file and read back first, so the merge works on new objects
    // holding just what the file format carries.
    ChangeFile,
    // The record enters through syncObject(), which is not specific to categories, and must give
    // the same result as the direct call.
    SyncObject,
};

// A profile with the recording transport and shell, the category and journal logics at hand, and
// a local tree as another device may have changed it:
//   travel (top level, no children)
//   car (a general category split off for an old key) > fuel
// Every journal record is dated 1000 s.
struct Fixture
{
    // A constructor has no result to return, so each failed step leaves early with ready still
    // false. The pointers may then be null, which is why a test must check ready before it touches
    // anything else.
    Fixture()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        // Made current before the profile is built and cleared after the profile is gone, so the
        // recording shell is in place for the profile's whole life.
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerLogics);
        if (!profile->isValid())
            return;
        categories = profile->provider().logicFor<CategoryLogic, Categories>();
        journal = profile->provider().logicFor<SyncLogic, Sync>();
        // A synchronised profile: deletes keep the row.
        if (!profile->provider().changeSystemInfo([](SystemInfo& info) { info.setSyncCount(1); }))
            return;
        travel = add(QStringLiteral("Travel"), nullptr);
        car = add(QStringLiteral("Car"), nullptr, newKey());
        // If adding Car failed, car is null here and Fuel would be filed at top level; the check
        // that follows catches this through !car.
        fuel = add(QStringLiteral("Fuel"), car);
        if (!travel || !car || !fuel ||
            !profile->exec(QStringLiteral("UPDATE `sync` SET "
                                          "`systemDate` = 1000")))
            return;
        // Loaded before the merge, so what the tests read is what the merge filed.
        if (categories->arrayOutcomeCategory().isEmpty())
            return;
        // Drops whatever the setup caused to be recorded, so the log holds the effects of the
        // merge alone.
        transport.log->clear();
        ready = true;
    }
    ~Fixture()
    {
        // The profile goes first, while the shell is still current. The raw categories and journal
        // pointers must not be used after this.
        profile.reset();
        ShellHooks::setCurrent(nullptr);
    }
    // The destructor clears the current shell, so a copy going out of scope would take it away
    // from a fixture still in use.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Stores a new local category and returns it, or null if addObject() refuses it. A non-empty
    // generalFor makes it a general category for that key, as with Car.
    CategoryPtr add(const QString& name, const CategoryPtr& parent,
                    const QString& generalFor = QString())
    {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setCheckForGeneralCategory(generalFor);
        if (parent)
            category->setParentCategory(parent);
        if (!categories->addObject(category, true, nullptr, false, false))
            return nullptr;
        // The parent's list in memory is extended once the child has been stored, so a refused
        // child does not stay behind in the tree.
        if (parent)
            parent->addCategory(category);
        return category;
    }

    // The other device's copy of a local category, as its change file carries it.
    static CategoryPtr copyOf(const CategoryPtr& local, const QDateTime& dateLastChange)
    {
        // A separate object with the same key, so a test can tell by pointer whether memory kept
        // the local object or took over the incoming one. No parent key is set: a copied child
        // gets its place from the categoryArray of the category that carries it.
        auto copy = std::make_shared<Categories>(BaseObject::blank);
        copy->setPrimaryKey(local->primaryKey());
        copy->setName(local->name());
        copy->setFlowType(local->flowType());
        copy->setDateLastChange(dateLastChange);
        copy->setCheckForGeneralCategory(QString());
        copy->setCategoryArray(Categories::CategoryList());
        return copy;
    }

    // A category the profile has not stored. Its date of 2000 s is later than the fixture's
    // journal dates, and the child list starts out empty for the caller to fill.
    static CategoryPtr newChild(const QString& name)
    {
        auto child = std::make_shared<Categories>();
        child->setName(name);
        child->setDateLastChange(at(2000));
        child->setCategoryArray(Categories::CategoryList());
        return child;
    }

    // The record's date is separate from the dateLastChange of the category inside it. With a
    // child changed at 2000 s in a record of 3000 s, the journal date found afterwards shows which
    // of the two the merge used.
    static SyncPtr record(const CategoryPtr& incoming, double seconds, qint32 action = Sync::Edit)
    {
        auto sync = std::make_shared<Sync>(Sync::blank);
        sync->setItemId(incoming->primaryKey());
        sync->setTableName(QStringLiteral("category"));
        sync->setAction(action);
        sync->setSystemDate(at(seconds));
        sync->setObject(incoming);
        return sync;
    }

    // Returns false both when the merge refuses the record and when the change file cannot be
    // written or read back. Tests that expect a refusal use Route::Direct, where the file cannot
    // be the cause.
    bool merge(const SyncPtr& sync, bool send, Route route)
    {
        SyncPtr arriving = sync;
        if (route == Route::ChangeFile) {
            // The folder is deleted at the end of this block, so the record has to be read
            // completely before then.
            QTemporaryDir folder;
            const QString path = folder.filePath(sync->itemId() + QStringLiteral(".data"));
            if (!SyncLogic::writeObject(sync, path))
                return false;
            // The cast gives null when the file yields nothing or something other than a Sync;
            // both count as failure.
            arriving = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
            if (!arriving)
                return false;
        }
        if (route == Route::SyncObject)
            return journal->syncObject(arriving, nullptr, send);
        return journal->syncCategory(arriving, send);
    }

    [[nodiscard]] QString text(const QString& sql) const { return profile->firstText(sql); }
    // Asks the database rather than the object, so the answer can be held against
    // parentCategoryPrimaryKey() in memory.
    [[nodiscard]] QString parentKeyOf(const CategoryPtr& category) const
    {
        return text(QStringLiteral("SELECT `parentPrimaryKey` FROM `category` WHERE "
                                   "`primaryKey` = '%1'")
                        .arg(category->primaryKey()));
    }
    // Any result other than the text 1 counts as not deleted.
    [[nodiscard]] bool rowDeleted(const CategoryPtr& category) const
    {
        return text(QStringLiteral("SELECT `isDeleted` FROM `category` WHERE `primaryKey` = '%1'")
                        .arg(category->primaryKey())) == QLatin1String("1");
    }
    [[nodiscard]] double journalSeconds(const QString& key) const
    {
        return text(
                   QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'").arg(key))
            .toDouble();
    }
    // Every row of both tables, to compare before and after.
    [[nodiscard]] QString dump() const
    {
        // Joining with NULL gives NULL in SQLite, and group_concat skips NULL values, so without
        // IFNULL a category with a NULL parent would drop out of the dump. The sorted subqueries
        // keep the text comparable between two calls.
        return text(
                   QStringLiteral("SELECT group_concat(`primaryKey` || '|' || `name` || '|' || "
                                  "IFNULL(`parentPrimaryKey`, '') || '|' || `isDeleted`, ';') FROM "
                                  "(SELECT * FROM `category` ORDER BY `primaryKey`)")) +
               text(QStringLiteral("SELECT group_concat(`itemId` || '|' || `action` || '|' || "
                                   "`systemDate`, ';') FROM (SELECT * FROM `sync` ORDER BY "
                                   "`itemId`)"));
    }
    // A set, so neither the order of sending nor a repeated record affects the comparison.
    [[nodiscard]] QSet<QString> sentKeys() const
    {
        QSet<QString> keys;
        for (const SyncPtr& sent : std::as_const(transport.log->sent))
            keys.insert(sent->itemId());
        return keys;
    }
    // Returns null when the provider gives no object for the key or one that is not a category.
    // Comparing two results compares pointers, which is how the tests check identity.
    [[nodiscard]] CategoryPtr mapped(const QString& key) const
    {
        return std::dynamic_pointer_cast<Categories>(profile->provider().getObject(key));
    }
    // Keeps the order of the list, so comparing the result checks the order of the children as
    // well.
    static QStringList keysOf(const Categories::CategoryList& list)
    {
        QStringList keys;
        for (const CategoryPtr& category : list)
            keys.append(category->primaryKey());
        return keys;
    }

    test::ScopedRecordingSyncTransport transport;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
    CategoryLogic* categories = nullptr;
    SyncLogic* journal = nullptr;
    CategoryPtr travel;
    CategoryPtr car;
    CategoryPtr fuel;
    bool ready = false;
};

} // namespace

// Lets Route travel through QVariant as a column of test data. It has to stand at global scope and
// before the first addColumn<Route>().
Q_DECLARE_METATYPE(Route)

class CategoryMergeTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration and calls a test once for each row that
    // the slot of the same name ending in _data provides.
    void knownChildMovesOnlyWhenTheIncomingVersionIsNewer_data();
    void knownChildMovesOnlyWhenTheIncomingVersionIsNewer();
    void newChildrenJoinTheIncomingCategoryUnderTheirOwnRecords_data();
    void newChildrenJoinTheIncomingCategoryUnderTheirOwnRecords();
    void failureAnywhereLeavesNoPartOfTheMerge_data();
    void failureAnywhereLeavesNoPartOfTheMerge();
    void refusedRecordChangesNothing_data();
    void refusedRecordChangesNothing();
    void incomingDeleteHidesTheLocalCategory();
};

void CategoryMergeTest::knownChildMovesOnlyWhenTheIncomingVersionIsNewer_data()
{
    // The value to beat is Fuel's local journal date of 1000 s. childJournal is the date expected
    // in Fuel's journal row afterwards: 1000 if untouched, 2000 if the child's own date won, 3000
    // if the record's date was taken.
    QTest::addColumn<double>("childChanged");
    QTest::addColumn<bool>("childHasTransactions");
    QTest::addColumn<bool>("send");
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("oldParentRetired");
    QTest::addColumn<double>("childJournal");
    // Names of what the transport must have received: "fuel", "car".
    QTest::addColumn<QStringList>("sent");

    // Car is expected in the log even with send off: its retirement arises here during the merge
    // and is not part of the incoming record.
    const QStringList retiredOnly{QStringLiteral("car")};
    QTest::newRow("newer child moves, empty general parent retired and sent")
        << 2000.0 << false << false << Route::Direct << true << true << 2000.0 << retiredOnly;
    QTest::newRow("same through a change file")
        << 2000.0 << false << false << Route::ChangeFile << true << true << 2000.0 << retiredOnly;
    QTest::newRow("same through the transports' entry")
        << 2000.0 << false << false << Route::SyncObject << true << true << 2000.0 << retiredOnly;
    QTest::newRow("send switch on also sends the moved child")
        << 2000.0 << false << true << Route::Direct << true << true << 2000.0
        << QStringList{QStringLiteral("fuel"), QStringLiteral("car")};
    // The child's 1000.9 s is later than the journal's 1000 s by a fraction only. Within the same
    // second it does not count as newer, so Fuel stays under Car and nothing is sent.
    QTest::newRow("same second stays where it is")
        << 1000.9 << false << false << Route::Direct << false << false << 1000.0 << QStringList();
    // The dates are equal, yet Fuel has a transaction and so moves. Its journal row takes the
    // record's 3000 s, and Car is neither retired nor sent although it is left empty.
    QTest::newRow("same second with amounts follows the record")
        << 1000.0 << true << false << Route::Direct << true << false << 3000.0 << QStringList();
}

void CategoryMergeTest::knownChildMovesOnlyWhenTheIncomingVersionIsNewer()
{
    QFETCH(double, childChanged);
    QFETCH(bool, childHasTransactions);
    QFETCH(bool, send);
    QFETCH(Route, route);
    QFETCH(bool, moved);
    QFETCH(bool, oldParentRetired);
    QFETCH(double, childJournal);
    QFETCH(QStringList, sent);

    Fixture f;
    QVERIFY(f.ready);
    // Written straight to the table before the merge, so Fuel has a transaction filed under it
    // when the merge looks.
    if (childHasTransactions) {
        QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                               "`categoryPrimaryKey`) VALUES ('%1', '%2')")
                                    .arg(newKey(), f.fuel->primaryKey())));
    }
    // Travel's own copy carries the same 1000 s as its local journal row, so a date of 2000 s on
    // the child is the only newer version in the record.
    auto incoming = Fixture::copyOf(f.travel, at(1000));
    auto child = Fixture::copyOf(f.fuel, at(childChanged));
    incoming->setCategoryArray(Categories::CategoryList{child});

    QVERIFY(f.merge(Fixture::record(incoming, 3000), send, route));

    const QString travelKey = f.travel->primaryKey();
    const QString carKey = f.car->primaryKey();
    const QString fuelKey = f.fuel->primaryKey();
    QCOMPARE(f.parentKeyOf(f.fuel), moved ? travelKey : carKey);
    QCOMPARE(f.rowDeleted(f.car), oldParentRetired);
    QCOMPARE(f.journalSeconds(fuelKey), childJournal);
    QSet<QString> expectedSent;
    // Keys are made anew on each run, so the data rows use names. Any name other than car stands
    // for Fuel.
    for (const QString& name : std::as_const(sent))
        expectedSent.insert(name == QLatin1String("car") ? carKey : fuelKey);
    QCOMPARE(f.sentKeys(), expectedSent);

    // Memory shows the rows, one object per key.
    const CategoryPtr localFuel = f.mapped(fuelKey);
    QVERIFY(localFuel);
    QCOMPARE(localFuel->parentCategoryPrimaryKey(), moved ? travelKey : carKey);
    QCOMPARE(Fixture::keysOf(f.mapped(travelKey)->categoryArray()),
             moved ? QStringList{fuelKey} : QStringList());
    QCOMPARE(Fixture::keysOf(f.mapped(carKey)->categoryArray()),
             moved ? QStringList() : QStringList{fuelKey});
    QCOMPARE(f.mapped(carKey)->isDeleted(), oldParentRetired);
    // A retired Car must leave the list of live categories and turn up in the deleted one;
    // otherwise it stays where it was.
    QCOMPARE(Fixture::keysOf(f.categories->arrayOutcomeCategory()).contains(carKey),
             !oldParentRetired);
    QCOMPARE(Fixture::keysOf(f.categories->arrayIsDeletedOutcomeCategory()).contains(carKey),
             oldParentRetired);
    // The indicator was shown at least once during the merge, and its count is back at zero at the
    // end.
    QCOMPARE(f.shell->syncIndicatorCount(), 0);
    QVERIFY(f.shell->syncIndicatorShownCount() > 0);
}

void CategoryMergeTest::newChildrenJoinTheIncomingCategoryUnderTheirOwnRecords_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("general");

    QTest::newRow("new category") << false << false;
    QTest::newRow("new general category, children added after it") << false << true;
    QTest::newRow("known category, newer version") << true << false;
}

void CategoryMergeTest::newChildrenJoinTheIncomingCategoryUnderTheirOwnRecords()
{
    QFETCH(bool, known);
    QFETCH(bool, general);

    Fixture f;
    QVERIFY(f.ready);
    CategoryPtr incoming;
    if (known) {
        incoming = Fixture::copyOf(f.travel, at(2000));
    } else {
        // newChild() serves here as a top-level category: nothing gives it a parent.
        incoming = Fixture::newChild(QStringLiteral("Home"));
        incoming->setCategoryArray(Categories::CategoryList());
    }
    incoming->setName(QStringLiteral("Journeys"));
    if (general)
        incoming->setCheckForGeneralCategory(newKey());
    const auto first = Fixture::newChild(QStringLiteral("Rent"));
    const auto second = Fixture::newChild(QStringLiteral("Power"));
    incoming->setCategoryArray(Categories::CategoryList{first, second});

    // Passing through the file also proves that the children travel inside the category's record.
    QVERIFY(f.merge(Fixture::record(incoming, 3000), false, Route::ChangeFile));

    const QString key = incoming->primaryKey();
    QCOMPARE(
        f.text(QStringLiteral("SELECT `name` FROM `category` WHERE `primaryKey` = '%1'").arg(key)),
        QStringLiteral("Journeys"));
    QCOMPARE(f.journalSeconds(key), 3000.0);
    for (const auto& child : {first, second}) {
        QCOMPARE(f.parentKeyOf(child), key);
        // Each child keeps its own journal row, dated as the record.
        QCOMPARE(f.journalSeconds(child->primaryKey()), 3000.0);
    }
    // With send off, new children and an edited category cause no outgoing record, unlike a
    // retired parent.
    QVERIFY(f.transport.log->sent.isEmpty());
    const CategoryPtr merged = f.mapped(key);
    QVERIFY(merged);
    QCOMPARE(merged->name(), QStringLiteral("Journeys"));
    // A known category is edited in place, so pointers held before the merge stay valid and show
    // the new name.
    if (known)
        QCOMPARE(merged, f.travel);
    // The child added last comes first: Rent then Power in the record gives Power, Rent in memory.
    QCOMPARE(Fixture::keysOf(merged->categoryArray()),
             (QStringList{second->primaryKey(), first->primaryKey()}));
    QVERIFY(Fixture::keysOf(f.categories->arrayOutcomeCategory()).contains(key));
    // One key, one object: the lists hold what the identity map holds.
    for (const KeyedObjectPtr& filed : f.categories->arrayAllObject())
        QCOMPARE(filed, KeyedObjectPtr(f.mapped(filed->primaryKey())));
}

void CategoryMergeTest::failureAnywhereLeavesNoPartOfTheMerge_data()
{
    QTest::addColumn<QString>("trigger");

    // Fires when Car is marked deleted, which follows from Fuel leaving it empty.
    QTest::newRow("retiring the old parent fails")
        << QStringLiteral("CREATE TRIGGER `f` BEFORE UPDATE ON `category` WHEN NEW.`isDeleted` = "
                          "1 BEGIN SELECT RAISE(ABORT, 'x'); END");
    // Blocks every insert into the category table. Tolls is the one category in the record without
    // a local row, so the merge fails there.
    QTest::newRow("the last new child cannot be added")
        << QStringLiteral("CREATE TRIGGER `f` BEFORE INSERT ON `category` BEGIN "
                          "SELECT RAISE(ABORT, 'x'); END");
    // The %travel mark is replaced by the real key once the fixture exists. The other two triggers
    // contain no mark and stay unchanged.
    QTest::newRow("the category's own journal row cannot be written")
        << QStringLiteral("CREATE TRIGGER `f` BEFORE UPDATE ON `sync` WHEN NEW.`systemDate` = "
                          "3000 AND NEW.`action` = 2 AND OLD.`itemId` = '%travel' BEGIN "
                          "SELECT RAISE(ABORT, 'x'); END");
}

void CategoryMergeTest::failureAnywhereLeavesNoPartOfTheMerge()
{
    QFETCH(QString, trigger);

    Fixture f;
    QVERIFY(f.ready);
    // A top-level category whose child moves up beside it when it moves.
    const CategoryPtr food = f.add(QStringLiteral("Food"), nullptr);
    const CategoryPtr groceries = f.add(QStringLiteral("Groceries"), food);
    QVERIFY(food && groceries);
    // Food and Groceries were added after the fixture dated its journal, so their rows are set to
    // 1000 s here. Food's incoming 2000 s then counts as newer.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `sync` SET `systemDate` = 1000")));
    QVERIFY(f.categories->arrayOutcomeCategory().contains(food));
    // Every step writes: the known children move, the general parent of one is retired, the
    // category is edited and a new child is added after it.
    auto incoming = Fixture::copyOf(f.travel, at(2000));
    incoming->setName(QStringLiteral("Journeys"));
    incoming->setCheckForGeneralCategory(newKey());
    const auto moved = Fixture::copyOf(f.fuel, at(2000));
    const auto movedWithChild = Fixture::copyOf(food, at(2000));
    const auto added = Fixture::newChild(QStringLiteral("Tolls"));
    incoming->setCategoryArray(Categories::CategoryList{moved, movedWithChild, added});
    // Taken after the tree is complete and before the trigger goes in. The trigger has to come
    // last, since one of them would stop the inserts that build the tree.
    const QString before = f.dump();
    QVERIFY(f.profile->exec(trigger.replace(QStringLiteral("%travel"), f.travel->primaryKey())));

    // Send is on, so the empty transport log checked below shows that nothing goes out for a merge
    // that is undone.
    QVERIFY(!f.merge(Fixture::record(incoming, 3000), true, Route::Direct));

    QCOMPARE(f.dump(), before);
    QVERIFY(f.transport.log->isEmpty());
    QCOMPARE(f.shell->syncIndicatorCount(), 0);
    // Memory reads the rows again: the same objects, the tree as it was.
    const QString carKey = f.car->primaryKey();
    QCOMPARE(f.mapped(f.travel->primaryKey()), f.travel);
    QCOMPARE(f.mapped(f.fuel->primaryKey()), f.fuel);
    QCOMPARE(f.mapped(carKey), f.car);
    // The new child must not remain in the identity map, or memory would hold a category that has
    // no row.
    QVERIFY(!f.mapped(added->primaryKey()));
    QCOMPARE(f.travel->name(), QStringLiteral("Travel"));
    QCOMPARE(f.fuel->parentCategoryPrimaryKey(), carKey);
    QVERIFY(!f.car->isDeleted());
    QCOMPARE(Fixture::keysOf(f.car->categoryArray()), QStringList{f.fuel->primaryKey()});
    QVERIFY(f.travel->categoryArray().isEmpty());
    QCOMPARE(f.mapped(food->primaryKey()), food);
    QCOMPARE(f.mapped(groceries->primaryKey()), groceries);
    // Food is back at top level with Groceries beneath it, in both directions: the child's parent
    // pointer and the parent's list.
    QVERIFY(food->parentCategoryPrimaryKey().isEmpty());
    QCOMPARE(groceries->parentCategoryPrimaryKey(), food->primaryKey());
    QCOMPARE(groceries->parentCategory(), food);
    QCOMPARE(Fixture::keysOf(food->categoryArray()), QStringList{groceries->primaryKey()});
    // The lists hold the local objects again, never the incoming copies.
    const Categories::CategoryList live = f.categories->arrayOutcomeCategory();
    QVERIFY(live.contains(f.car));
    QVERIFY(live.contains(f.travel));
    QVERIFY(live.contains(food));
    for (const KeyedObjectPtr& filed : f.categories->arrayAllObject()) {
        const CategoryPtr local = f.mapped(filed->primaryKey());
        QVERIFY(local);
        QCOMPARE(filed, KeyedObjectPtr(local));
    }
    QVERIFY(!Fixture::keysOf(f.categories->arrayIsDeletedOutcomeCategory()).contains(carKey));
    // Nothing waits on the main queue to re-read the category: a change made in memory now
    // survives the next turn of the event loop.
    f.travel->setName(QStringLiteral("Edited here"));
    QCoreApplication::processEvents();
    QCOMPARE(f.travel->name(), QStringLiteral("Edited here"));
}

void CategoryMergeTest::refusedRecordChangesNothing_data()
{
    QTest::addColumn<QString>("childKey");
    QTest::addColumn<QString>("childIcon");

    // The words self and parent in later rows are marks that the test turns into real keys; this
    // one is used as the key exactly as written.
    QTest::newRow("child key that climbs out of a folder") << QStringLiteral("../x") << QString();
    QTest::newRow("child icon that names a path") << QString() << QStringLiteral("a/b");
    QTest::newRow("child carrying the category's own key") << QStringLiteral("self") << QString();
    // Each would end up the other's parent, and neither would show anywhere.
    QTest::newRow("child that is also the category's parent")
        << QStringLiteral("parent") << QString();
}

void CategoryMergeTest::refusedRecordChangesNothing()
{
    QFETCH(QString, childKey);
    QFETCH(QString, childIcon);

    Fixture f;
    QVERIFY(f.ready);
    auto incoming = Fixture::copyOf(f.travel, at(2000));
    incoming->setName(QStringLiteral("Journeys"));
    const auto child = Fixture::newChild(QStringLiteral("Tolls"));
    // Self gives the child Travel's key. Parent makes the incoming Travel name the child as its
    // parent while also carrying it as a child, which closes a loop.
    if (childKey == QLatin1String("self"))
        child->setPrimaryKey(incoming->primaryKey());
    else if (childKey == QLatin1String("parent"))
        incoming->setParentCategoryPrimaryKey(child->primaryKey());
    else if (!childKey.isEmpty())
        child->setPrimaryKey(childKey);
    child->setImageName(childIcon);
    incoming->setCategoryArray(Categories::CategoryList{child});
    const QString before = f.dump();

    // The category and child are dated 2000 s and the record 3000 s, all later than the local 1000
    // s, so age cannot be the reason for the refusal.
    QVERIFY(!f.merge(Fixture::record(incoming, 3000), false, Route::Direct));

    QCOMPARE(f.dump(), before);
    QCOMPARE(f.travel->name(), QStringLiteral("Travel"));
    QCOMPARE(f.shell->syncIndicatorCount(), 0);
}

void CategoryMergeTest::incomingDeleteHidesTheLocalCategory()
{
    Fixture f;
    QVERIFY(f.ready);
    // A delete for a key the profile does not know has nothing to hide, and the merge reports
    // false.
    const auto stranger = Fixture::newChild(QStringLiteral("Unknown"));
    QVERIFY(!f.merge(Fixture::record(stranger, 3000, Sync::Delete), false, Route::Direct));

    QVERIFY(f.merge(Fixture::record(Fixture::copyOf(f.travel, at(2000)), 3000, Sync::Delete), false,
                    Route::Direct));
    // The row can still be queried because the profile counts as synchronised. The local object is
    // marked too, not just the row.
    QVERIFY(f.rowDeleted(f.travel));
    QVERIFY(f.travel->isDeleted());
    // The journal row now carries the delete action, 3, and the record's date. SQLite writes a
    // real number as text with a decimal part, hence 3000.0.
    QCOMPARE(f.text(QStringLiteral("SELECT `action` || '|' || `systemDate` FROM `sync` WHERE "
                                   "`itemId` = '%1'")
                        .arg(f.travel->primaryKey())),
             QStringLiteral("3|3000.0"));
    QVERIFY(f.transport.log->sent.isEmpty());
}

// Creates a QCoreApplication without a GUI, which is enough for the processEvents() call above.
// The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CategoryMergeTest)
#include "tst_categorymerge.moc"
