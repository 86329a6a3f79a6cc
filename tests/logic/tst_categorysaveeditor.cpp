/*
 * Drives CategoryLogic::saveCategory against a test profile and checks what it leaves in the
 * stored rows, the `sync` table and the category objects. A fresh Tree per run supplies the
 * profile, four known categories and a recorder for alerts. The tests edit a CategoryEditorValues
 * taken from a category and pass both to the save. Where the save is refused or comes back with a
 * question, text snapshots taken before and after must be equal; where it succeeds, the row and
 * the shared objects must both carry the new values.
 */
#include "LogicTestProfile.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Categories.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using CategoryList = CategoryLogic::CategoryList;

// Keeps the order of the list, so comparisons check the sequence as well as the members. The
// elements are dereferenced unchecked, so the list must hold no null pointer.
QStringList namesOf(const CategoryList& list)
{
    QStringList names;
    for (const auto& category : list)
        names.append(category->name());
    return names;
}

// A profile holding "Boat" (expense) with "Sails", "Shed" (expense) and "Tips" (income) beside
// the default tree, all stored through the logic, and the alerts recorded.
struct Tree
{
    Tree()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        // Installed before the profile exists, so alerts raised during setup would be recorded too
        // and would upset the exact alert lists the tests compare.
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerLogics);
        // Leaves logic and the four categories null, so isValid() is false and a test stops at its
        // first QVERIFY instead of calling through a null logic.
        if (!profile->isValid())
            return;
        logic = profile->provider().logicFor<CategoryLogic, Categories>();
        car = add(QStringLiteral("Boat"), Categories::kExpense);
        // If "Boat" could not be stored, car is null here and "Sails" would be added without a
        // parent; isValid() still fails because it checks car as well.
        fuel = add(QStringLiteral("Sails"), Categories::kExpense, car);
        home = add(QStringLiteral("Shed"), Categories::kExpense);
        salary = add(QStringLiteral("Tips"), Categories::kIncome);
    }
    ~Tree()
    {
        // The profile goes first, while the recorder is still installed, and the hooks are cleared
        // afterwards. From here on logic must not be used, since it came from the profile's
        // provider.
        profile.reset();
        ShellHooks::setCurrent(nullptr);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    [[nodiscard]] bool isValid() const { return logic && car && fuel && home && salary; }

    // Links the child into its parent's list only after the store has accepted it, so a failed add
    // returns null and leaves the parent's list as it was. The parent must already be stored, as
    // the child's row refers to it by key.
    std::shared_ptr<Categories> add(const QString& name, qint32 flowType,
                                    const std::shared_ptr<Categories>& parent = nullptr)
    {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        if (!logic->addObject(category))
            return nullptr;
        if (parent)
            parent->addCategory(category);
        return category;
    }

    // Looks up by the names given at setup, not the current ones, so a renamed category is still
    // found under its first name. An unknown or empty name gives null, which the data tables use
    // to mean "no parent".
    [[nodiscard]] std::shared_ptr<Categories> named(const QString& name) const
    {
        const QHash<QString, std::shared_ptr<Categories>> all{
            {"Boat", car}, {"Sails", fuel}, {"Shed", home}, {"Tips", salary}};
        return all.value(name);
    }

    // Flattens the table into one string for before and after comparison. The inner ORDER BY keeps
    // the text independent of storage order. IFNULL matters because joining NULL with || yields
    // NULL and group_concat skips NULLs, so a category without a parent would otherwise drop out
    // of the snapshot.
    [[nodiscard]] QString rows() const
    {
        return profile->firstText(
            QStringLiteral("SELECT group_concat(`primaryKey` || `name` || `flowType` || "
                           "IFNULL(`parentPrimaryKey`, '') || IFNULL(`description`, ''), ';') FROM "
                           "(SELECT * FROM `category` ORDER BY `primaryKey`)"));
    }
    [[nodiscard]] int journalRows() const
    {
        return profile->firstText(QStringLiteral("SELECT count(*) FROM `sync`")).toInt();
    }
    // What the screens see of the tree in memory.
    [[nodiscard]] QString memory() const
    {
        // Each category gives its fields and then its children in brackets, so the part for "Boat"
        // starts with "Boat2" and ends with "[Sails]".
        QStringList parts;
        for (const auto& category : {car, fuel, home, salary})
            parts.append(category->name() + QString::number(category->flowType()) +
                         category->imageName() + category->parentCategoryPrimaryKey() +
                         category->description() + QLatin1Char('[') +
                         namesOf(category->categoryArray()).join(u',') + QLatin1Char(']'));
        // The logic's own two lists are part of the snapshot, so a new category that slipped into
        // them would show even though it is not one of the four above.
        parts.append(namesOf(logic->arrayOutcomeCategory()).join(u','));
        parts.append(namesOf(logic->arrayIncomeCategory()).join(u','));
        return parts.join(u';');
    }

    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
    // Not owned; valid only as long as profile is.
    CategoryLogic* logic = nullptr;
    std::shared_ptr<Categories> car;
    std::shared_ptr<Categories> fuel;
    std::shared_ptr<Categories> home;
    std::shared_ptr<Categories> salary;
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Every run
// builds its own Tree, so one row cannot affect the next.
class CategorySaveEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void refusalLeavesTheSharedCategoryAndTheTreeAsStored_data();
    void refusalLeavesTheSharedCategoryAndTheTreeAsStored();
    void savedMoveTakesTheValuesAndListsTheCategoryUnderItsNewParent();
    void childrenOfAnotherFlowAreAskedAboutFirstAndTakeTheFlowWhenConfirmed();
    void failedWriteLeavesCategoryChildrenAndParentsAsStored_data();
    void failedWriteLeavesCategoryChildrenAndParentsAsStored();
};

void CategorySaveEditorTest::refusalLeavesTheSharedCategoryAndTheTreeAsStored_data()
{
    // The category edited ("" for a new one), the values' name, flow and parent, the alert.
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("flowType");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("alert");

    QTest::newRow("empty name") << "Shed"
                                << "" << 2 << "Boat"
                                << "ErrorEmptyGuideItem";
    // "Boat" already has a child "Sails" of flow 2, so moving "Shed" there under that name would
    // give it two.
    QTest::newRow("name of a sibling of the flow") << "Shed"
                                                   << "Sails" << 2 << "Boat"
                                                   << "ErrorRepeatGuideItem";
    // "Sails" is itself under "Boat", so the move would make a third level: Boat, Sails, Hut.
    QTest::newRow("parent is a subcategory") << "Shed"
                                             << "Hut" << 2 << "Sails"
                                             << "DontSelectCurrentParentCategoryMessage";
    QTest::newRow("parent is the category itself") << "Shed"
                                                   << "Shed" << 2 << "Shed"
                                                   << "DontSelectCurrentParentCategoryMessage";
    // "Boat" holds "Sails", so placing it under "Shed" would also make three levels, this time
    // from above.
    QTest::newRow("category with subcategories under another")
        << "Boat"
        << "Boat" << 2 << "Shed"
        << "DontSelectCurrentParentCategoryMessage";
    QTest::newRow("income under an expense parent") << "Tips"
                                                    << "Tips" << 1 << "Boat"
                                                    << "CategoryParentNotComplite";
    // The same clash of flows as the row before, but for an object that was never stored, so the
    // insert path is covered as well.
    QTest::newRow("new income child of an expense parent") << ""
                                                           << "Prize" << 1 << "Boat"
                                                           << "CategoryParentNotComplite";
}

void CategorySaveEditorTest::refusalLeavesTheSharedCategoryAndTheTreeAsStored()
{
    QFETCH(QString, edited);
    QFETCH(QString, name);
    QFETCH(qint32, flowType);
    QFETCH(QString, parent);
    QFETCH(QString, alert);

    Tree tree;
    QVERIFY(tree.isValid());
    const QString rowsBefore = tree.rows();
    const int journalBefore = tree.journalRows();
    const QString memoryBefore = tree.memory();

    // An existing category is the very object the tree holds, so any value written to it before
    // the refusal shows up in memory().
    const auto category = edited.isEmpty() ? std::make_shared<Categories>() : tree.named(edited);
    CategoryEditorValues values = CategoryEditorValues::of(*category);
    values.name = name;
    values.flowType = flowType;
    values.parentCategory = tree.named(parent);
    // Differs from the stored description, so even the "Tips" row, which keeps its name and flow,
    // carries a change that would be noticed.
    values.description = QStringLiteral("typed");

    QCOMPARE(tree.logic->saveCategory(category, values, !edited.isEmpty()),
             CategoryLogic::SaveResult::Refused);
    // Compares the whole list, so exactly one alert must have been raised. The table holds the
    // text's key, which keeps the test independent of the wording.
    QCOMPARE(tree.shell->errorAlerts(), QStringList{Strings::text(alert.toUtf8().constData())});
    QCOMPARE(tree.rows(), rowsBefore);
    QCOMPARE(tree.journalRows(), journalBefore);
    QCOMPARE(tree.memory(), memoryBefore);
}

void CategorySaveEditorTest::savedMoveTakesTheValuesAndListsTheCategoryUnderItsNewParent()
{
    Tree tree;
    QVERIFY(tree.isValid());
    // A second child of "Boat", so the test can show that only the moved one leaves the old
    // parent's list.
    const auto wash = tree.add(QStringLiteral("Varnish"), Categories::kExpense, tree.car);
    QVERIFY(wash);
    QCOMPARE(namesOf(tree.car->categoryArray()), (QStringList{"Sails", "Varnish"}));

    CategoryEditorValues values = CategoryEditorValues::of(*wash);
    values.name = QStringLiteral("Polish");
    values.description = QStringLiteral("monthly");
    values.imageName = QStringLiteral("105");
    values.parentCategory = tree.home;
    QObject observer;
    QString toldLists;
    // Reads both lists at the moment of the notification. toldLists is overwritten by each call
    // and stays empty if none comes, which would fail the comparison below.
    tree.logic->addTarget(&observer, [&] {
        toldLists = namesOf(tree.car->categoryArray()).join(u',') + u'|' +
                    namesOf(tree.home->categoryArray()).join(u',');
    });
    QCOMPARE(tree.logic->saveCategory(wash, values, true), CategoryLogic::SaveResult::Saved);

    QCOMPARE(wash->name(), QStringLiteral("Polish"));
    // Screens reload when the logic tells them, so by then the lists must show the move.
    QCOMPARE(toldLists, QStringLiteral("Sails|Polish"));
    QCOMPARE(wash->imageName(), QStringLiteral("105"));
    QCOMPARE(wash->parentCategoryPrimaryKey(), tree.home->primaryKey());
    QCOMPARE(namesOf(tree.car->categoryArray()), QStringList{"Sails"});
    QCOMPARE(namesOf(tree.home->categoryArray()), QStringList{"Polish"});
    // Read from the table itself, because the object could be right while the row is not.
    QCOMPARE(tree.profile->firstText(
                 QStringLiteral("SELECT `name` || '|' || `description` || '|' || "
                                "`parentPrimaryKey` FROM `category` WHERE `primaryKey` = '%1'")
                     .arg(wash->primaryKey())),
             QStringLiteral("Polish|monthly|") + tree.home->primaryKey());
}

void CategorySaveEditorTest::childrenOfAnotherFlowAreAskedAboutFirstAndTakeTheFlowWhenConfirmed()
{
    Tree tree;
    QVERIFY(tree.isValid());
    // Data from elsewhere can leave a subcategory with another flow than its parent.
    QVERIFY(tree.profile->exec(QStringLiteral("UPDATE `category` SET `flowType` = 1 "
                                              "WHERE `primaryKey` = '%1'")
                                   .arg(tree.fuel->primaryKey())));
    // The UPDATE bypassed the objects, so the shared one has to be reloaded before the snapshots
    // are taken and the save is tried.
    tree.logic->reloadObject(tree.fuel);
    const QString rowsBefore = tree.rows();
    const int journalBefore = tree.journalRows();
    const QString memoryBefore = tree.memory();

    // "Boat" keeps its own flow and only its description changes, so the question arises from the
    // flow "Sails" already has.
    CategoryEditorValues values = CategoryEditorValues::of(*tree.car);
    values.description = QStringLiteral("typed");
    QCOMPARE(tree.logic->saveCategory(tree.car, values, true),
             CategoryLogic::SaveResult::ChildOfOtherFlow);
    // The question is handed back as a result for the caller to put to the user, not raised as an
    // error alert.
    QVERIFY(tree.shell->errorAlerts().isEmpty());
    QCOMPARE(tree.rows(), rowsBefore);
    QCOMPARE(tree.journalRows(), journalBefore);
    QCOMPARE(tree.memory(), memoryBefore);

    // The same values again, now with consent. "Sails" goes from 1 back to 2, both in its object
    // and in its row.
    QCOMPARE(tree.logic->saveCategory(tree.car, values, true,
                                      CategoryLogic::OtherFlowChildren::TakeTheFlow),
             CategoryLogic::SaveResult::Saved);
    QCOMPARE(tree.fuel->flowType(), Categories::kExpense);
    QCOMPARE(tree.car->description(), QStringLiteral("typed"));
    QCOMPARE(tree.profile->firstText(
                 QStringLiteral("SELECT `flowType` FROM `category` WHERE `primaryKey` = '%1'")
                     .arg(tree.fuel->primaryKey())),
             QStringLiteral("2"));
    QCOMPARE(namesOf(tree.car->categoryArray()), QStringList{"Sails"});
}

void CategorySaveEditorTest::failedWriteLeavesCategoryChildrenAndParentsAsStored_data()
{
    // The category edited ("" for a new one) and its new parent ("" for none).
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("childrenTakeTheFlow");

    QTest::newRow("subcategory to another parent") << "Sails"
                                                   << "Shed" << false;
    QTest::newRow("top-level category under another") << "Shed"
                                                      << "Boat" << false;
    QTest::newRow("new subcategory") << ""
                                     << "Boat" << false;
    // Only the row of "Boat" is refused by the trigger, so a change already written to "Sails"
    // would have to be undone. The empty parent keeps "Boat" at the top level.
    QTest::newRow("subcategories taking the flow") << "Boat"
                                                   << "" << true;
}

void CategorySaveEditorTest::failedWriteLeavesCategoryChildrenAndParentsAsStored()
{
    QFETCH(QString, edited);
    QFETCH(QString, parent);
    QFETCH(bool, childrenTakeTheFlow);

    Tree tree;
    QVERIFY(tree.isValid());
    if (childrenTakeTheFlow) {
        QVERIFY(tree.profile->exec(QStringLiteral("UPDATE `category` SET `flowType` = 1 "
                                                  "WHERE `primaryKey` = '%1'")
                                       .arg(tree.fuel->primaryKey())));
        tree.logic->reloadObject(tree.fuel);
    }
    const bool isNew = edited.isEmpty();
    const auto category = isNew ? std::make_shared<Categories>() : tree.named(edited);
    // Matches the flow of the parent "Boat", so the save is not turned down for a clash of flows
    // before it reaches the write.
    if (isNew)
        category->setFlowType(Categories::kExpense);
    CategoryEditorValues values = CategoryEditorValues::of(*category);
    // No category in the tree has this name, so the repeated-name check cannot be what refuses the
    // save.
    values.name = QStringLiteral("Canvas");
    values.imageName = QStringLiteral("107");
    values.description = QStringLiteral("typed");
    values.parentCategory = tree.named(parent);
    // The category's row cannot be written; whatever ran before it rolls back.
    QVERIFY(tree.profile->exec(
        isNew ? QStringLiteral("CREATE TRIGGER `refuse` BEFORE INSERT ON `category` BEGIN "
                               "SELECT RAISE(ABORT, 'refused'); END")
              : QStringLiteral("CREATE TRIGGER `refuse` BEFORE UPDATE ON `category` WHEN "
                               "OLD.`primaryKey` = '%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(category->primaryKey())));
    // Taken after the flow change, the reload and the trigger, so the save is the only step left
    // that could alter them.
    const QString rowsBefore = tree.rows();
    const int journalBefore = tree.journalRows();
    const QString memoryBefore = tree.memory();
    // memory() covers only the tree's four categories, so a new object needs its own record of the
    // fields the save might have filled in.
    const QString categoryBefore = category->name() + u'|' + category->imageName() + u'|' +
                                   category->description() + u'|' +
                                   category->parentCategoryPrimaryKey();

    QCOMPARE(tree.logic->saveCategory(category, values, !isNew,
                                      childrenTakeTheFlow
                                          ? CategoryLogic::OtherFlowChildren::TakeTheFlow
                                          : CategoryLogic::OtherFlowChildren::Ask),
             CategoryLogic::SaveResult::Refused);
    QCOMPARE(tree.rows(), rowsBefore);
    QCOMPARE(tree.journalRows(), journalBefore);
    QCOMPARE(tree.memory(), memoryBefore);
    QCOMPARE(category->name() + u'|' + category->imageName() + u'|' + category->description() +
                 u'|' + category->parentCategoryPrimaryKey(),
             categoryBefore);
    // A single database alert shows that the values passed the checks and the refusal came from
    // the write.
    QCOMPARE(tree.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CategorySaveEditorTest)
#include "tst_categorysaveeditor.moc"
