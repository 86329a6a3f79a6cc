/*
 * Drives the category editor on a real navigation stack against a test profile with a small
 * category tree. Input goes in through the editor's fields and through the signals of the pickers
 * it pushes, and reaches the category only when the save button hands it to CategoryLogic. The
 * results are then compared in several places: the objects in memory, the child lists of the
 * parents and the rows of the database. Error alerts and questions go to recording shell hooks,
 * where a test reads them and gives the answer. The hooks have to be installed before the profile
 * is built and stay until it is gone.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/accounts/FlowTypeViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using CategoryList = CategoryLogic::CategoryList;

// Keeps the order of the list, so comparisons with the result check the sorting as well as the
// members.
QStringList namesOf(const CategoryList& list)
{
    QStringList names;
    for (const auto& category : list)
        names.append(category->name());
    return names;
}

// The editor pushed over a screen standing for the grid, as the grid opens it.
struct Editor
{
    // Owns the screens. Once a test resets it, none of the helpers below may be called, as they go
    // through the stack or the screen.
    std::unique_ptr<NavigationController> stack;
    CategoryViewController* screen = nullptr;

    explicit Editor(const std::shared_ptr<Categories>& category,
                    const std::shared_ptr<Categories>& newUnder = nullptr)
        : stack(std::make_unique<NavigationController>(new UIBaseViewController))
        , screen(new CategoryViewController(category))
    {
        // A new subcategory takes over the flow and the parent before the screen is pushed, so the
        // editor shows them from the start. This path is meant for a null category, where item()
        // is the editor's own new object.
        if (newUnder) {
            screen->item()->setFlowType(newUnder->flowType());
            screen->setParentCategory(newUnder);
        }
        stack->resize(540, 620);
        stack->pushViewController(screen, false);
        stack->show();
    }

    // Compares pointers without following them, so it can still be asked after the editor was
    // popped.
    [[nodiscard]] bool isOpen() const { return stack->topViewController() == screen; }
    [[nodiscard]] UIBaseTableViewCell* cell(int row) const
    {
        return screen->tableView()->cellForRowAtIndexPath(
            {CategoryViewController::kDetailSection, row});
    }
    // Asks the screen itself and not the laid-out table, so the answer follows the editor's
    // current values at once.
    [[nodiscard]] double height(int row) const
    {
        return screen->heightForRowAtIndexPath(screen->tableView(),
                                               {CategoryViewController::kDetailSection, row});
    }
    // Calls the selection handler directly, without a mouse event, so the row need not be scrolled
    // into view.
    void tap(int row) const
    {
        screen->didSelectRowAtIndexPath(screen->tableView(),
                                        {CategoryViewController::kDetailSection, row});
    }
    // Taps the row and answers the picker it pushed with the item, as the user's pick would.
    template <class Picker>
    [[nodiscard]] bool pick(int row, const QVariant& item) const
    {
        tap(row);
        // A picker of another class than expected makes the helper return false, which the
        // caller's QVERIFY reports.
        auto* picker = qobject_cast<Picker*>(stack->topViewController());
        if (!picker)
            return false;
        emit picker->itemSelected(picker, item);
        // Some pickers may still be on top after answering, others already gone. Popping only when
        // this one is still there keeps the editor from being popped in its place.
        if (stack->topViewController() == picker)
            stack->popViewController(false);
        return isOpen();
    }
    void typeName(const QString& name) const
    {
        screen->imageAndTextCell()->textField()->setText(name);
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each test and around each data row of it, so every row
// starts with a fresh tree.
class CategoryEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newSubcategoryStartsUnderItsParentAndRefusesTheOtherFlow();
    void parentThatIsASubcategoryIsRefused();
    void picksAreStoredOnlyBySaveAndEveryOtherWayOutKeepsTheTree_data();
    void picksAreStoredOnlyBySaveAndEveryOtherWayOutKeepsTheTree();
    void subcategoriesOfAnotherFlowAreChangedOnlyWhenConfirmed_data();
    void subcategoriesOfAnotherFlowAreChangedOnlyWhenConfirmed();
    void liveSubcategoriesRemoveTheParentRowAndTheDeleteButton_data();
    void liveSubcategoriesRemoveTheParentRowAndTheDeleteButton();
    void clearingTheDefaultAccountBringsBackTheEmptyRow();
    void iconNameNotOfOurFormShowsNoIconAndReadsNoFile_data();
    void iconNameNotOfOurFormShowsNoIconAndReadsNoFile();

private:
    std::shared_ptr<Categories> add(const QString& name, qint32 flowType,
                                    const std::shared_ptr<Categories>& parent = nullptr);

    // Shared with ShellHooks, which gets the same object; the tests keep this pointer to read the
    // alerts and answer the questions.
    std::shared_ptr<RecordingShellHooks> m_shell;
    std::unique_ptr<test::LogicTestProfile> m_profile;
    // Borrowed from the provider of m_profile and valid only as long as that profile.
    CategoryLogic* m_logic = nullptr;
    // "Boat" (expense) with "Sails", "Shed" (expense), "Tips" (income).
    std::shared_ptr<Categories> m_boat;
    std::shared_ptr<Categories> m_sails;
    std::shared_ptr<Categories> m_shed;
    std::shared_ptr<Categories> m_tips;
};

// Sets the parent before storing, so that the row is written with its parent key. The parent's own
// child list is filled by hand after a successful store. Returns null when storing fails, which
// init() checks for all four categories together.
std::shared_ptr<Categories> CategoryEditorTest::add(const QString& name, qint32 flowType,
                                                    const std::shared_ptr<Categories>& parent)
{
    auto category = std::make_shared<Categories>();
    category->setName(name);
    category->setFlowType(flowType);
    if (parent)
        category->setParentCategory(parent);
    if (!m_logic->addObject(category))
        return nullptr;
    if (parent)
        parent->addCategory(category);
    return category;
}

void CategoryEditorTest::init()
{
    m_shell = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_shell);
    m_profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
    QVERIFY(m_profile->isValid());
    // Tests that pick a parent open the category list; with its hint off, the hint has no part in
    // what they see.
    m_profile->provider().settingsHandler()->setShowCategoryListHint(false);
    m_logic = m_profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(m_logic);
    m_boat = add(QStringLiteral("Boat"), Categories::kExpense);
    m_sails = add(QStringLiteral("Sails"), Categories::kExpense, m_boat);
    m_shed = add(QStringLiteral("Shed"), Categories::kExpense);
    m_tips = add(QStringLiteral("Tips"), Categories::kIncome);
    // Also catches a failed store in add(), since that returns null.
    QVERIFY(m_boat && m_sails && m_shed && m_tips);
}

void CategoryEditorTest::cleanup()
{
    // The categories are released while their profile still exists, then the borrowed logic
    // pointer is cleared, then the profile closes. The hooks are removed last, so they are in
    // place during the closing. Resetting empty pointers is harmless, so this also works after an
    // init() that stopped halfway.
    m_boat.reset();
    m_sails.reset();
    m_shed.reset();
    m_tips.reset();
    m_logic = nullptr;
    m_profile.reset();
    ShellHooks::setCurrent(nullptr);
}

void CategoryEditorTest::newSubcategoryStartsUnderItsParentAndRefusesTheOtherFlow()
{
    Editor editor(nullptr, m_boat);
    QCOMPARE(editor.screen->flowType(), Categories::kExpense);
    QCOMPARE(editor.screen->parentCategoryCell()->textString(), QStringLiteral("Boat"));
    QCOMPARE(editor.screen->flowTypeCell()->textLabel()->text(), Strings::text("FlowTypeOutTitle"));

    editor.tap(CategoryViewController::kFlowTypeRow);
    auto* flows = qobject_cast<FlowTypeViewController*>(editor.stack->topViewController());
    QVERIFY(flows);
    // The flow list leaves the stack by itself once a row is chosen, so no pop is needed here.
    flows->didSelectRowAtIndexPath(flows->tableView(), {0, FlowTypeViewController::kIncomeRow});
    QVERIFY(editor.isOpen());
    // The other flow is accepted on the screen although "Boat" is an expense. The clash with the
    // parent is judged only by the save.
    QCOMPARE(editor.screen->flowTypeCell()->textLabel()->text(), Strings::text("FlowTypeInTitle"));

    // Counted just before the refused save, so the comparison below shows that no row was written
    // for "Mooring".
    const int rowsBefore = m_profile->firstText("SELECT count(*) FROM `category`").toInt();
    editor.typeName(QStringLiteral("Mooring"));
    editor.screen->saveButtonClick();
    QCOMPARE(m_shell->errorAlerts(), QStringList{Strings::text("CategoryParentNotComplite")});
    QVERIFY(editor.isOpen());
    QCOMPARE(m_profile->firstText("SELECT count(*) FROM `category`").toInt(), rowsBefore);
    QCOMPARE(namesOf(m_boat->categoryArray()), QStringList{"Sails"});

    // Back to expense, the same input saves.
    editor.tap(CategoryViewController::kFlowTypeRow);
    flows = qobject_cast<FlowTypeViewController*>(editor.stack->topViewController());
    QVERIFY(flows);
    flows->didSelectRowAtIndexPath(flows->tableView(), {0, FlowTypeViewController::kExpenseRow});
    // The name typed before the refusal is still in the field; only the flow was changed back.
    editor.screen->saveButtonClick();
    QVERIFY(!editor.isOpen());
    // Added last, "Mooring" still comes before "Sails": the child list is kept in name order.
    QCOMPARE(namesOf(m_boat->categoryArray()), (QStringList{"Mooring", "Sails"}));
}

void CategoryEditorTest::parentThatIsASubcategoryIsRefused()
{
    // "Sails" already lies under "Boat", so "Shed" under "Sails" would make a third level. The
    // picker's answer is taken and shown, and the refusal comes with the save.
    Editor editor(m_shed);
    QVERIFY(editor.pick<CategoryListViewController>(CategoryViewController::kParentRow,
                                                    keyedobject::toVariant(m_sails)));
    QCOMPARE(editor.screen->parentCategoryCell()->textString(), QStringLiteral("Sails"));
    editor.screen->saveButtonClick();
    QCOMPARE(m_shell->errorAlerts(),
             QStringList{Strings::text("DontSelectCurrentParentCategoryMessage")});
    QVERIFY(editor.isOpen());
    // An empty parent key means that "Shed" is still a top-level category. The refused parent must
    // not have gained a child either.
    QVERIFY(m_shed->parentCategoryPrimaryKey().isEmpty());
    QCOMPARE(namesOf(m_sails->categoryArray()), QStringList{});
}

void CategoryEditorTest::picksAreStoredOnlyBySaveAndEveryOtherWayOutKeepsTheTree_data()
{
    QTest::addColumn<QString>("wayOut");

    QTest::newRow("save") << "save";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("popped by the opener") << "popped";
    // The grid's popover closed by a click outside takes the editor with it.
    QTest::newRow("popover closed") << "closed";
}

void CategoryEditorTest::picksAreStoredOnlyBySaveAndEveryOtherWayOutKeepsTheTree()
{
    QFETCH(QString, wayOut);

    auto* balances = m_profile->provider().logicFor<BalanceLogic, Balance>();
    QVERIFY(balances);
    auto purse = std::make_shared<Balance>();
    purse->setName(QStringLiteral("Purse"));
    purse->setBalanceType(0);
    QVERIFY(balances->addObject(purse, true, SyncPtr(), false, false));

    {
        // The inner block destroys the editor before the checks, so anything stored on its way out
        // would show up in them too.
        Editor editor(m_shed);
        editor.typeName(QStringLiteral("Boathouse"));
        QVERIFY(editor.pick<CategoryListViewController>(CategoryViewController::kParentRow,
                                                        keyedobject::toVariant(m_boat)));
        QVERIFY(editor.pick<SelectBalanceListViewController>(CategoryViewController::kCashFlowRow,
                                                             keyedobject::toVariant(purse)));
        // The description lies two rows below the parent row as long as that row is shown, which
        // it is here because "Shed" has no subcategories.
        QVERIFY(editor.pick<UITextEditViewController>(CategoryViewController::kParentRow + 2,
                                                      QStringLiteral("winter storage")));
        // The account row changes its cell class once an account is picked, so the cast shows that
        // the pick has arrived in the editor.
        QVERIFY(
            qobject_cast<BalanceTableViewCell*>(editor.cell(CategoryViewController::kCashFlowRow)));

        if (wayOut == QLatin1String("save")) {
            editor.screen->saveButtonClick();
            QVERIFY(!editor.isOpen());
        } else if (wayOut == QLatin1String("cancel")) {
            editor.screen->cancelButtonClick();
            QVERIFY(!editor.isOpen());
        } else if (wayOut == QLatin1String("popped")) {
            editor.stack->popViewController(false);
        } else {
            // Destroys the whole stack with the editor still on top, so neither the save nor the
            // cancel handler is called. isOpen() cannot be asked any more after this.
            editor.stack->hide();
            editor.stack.reset();
        }
        // One pass of the event loop lets posted work, such as a deferred deletion, run before the
        // values are compared.
        QTest::qWait(0);
    }

    const bool saved = wayOut == QLatin1String("save");
    // The same category object is checked after each way out: name, parent, account and
    // description change together or not at all.
    QCOMPARE(m_shed->name(), saved ? QStringLiteral("Boathouse") : QStringLiteral("Shed"));
    QCOMPARE(m_shed->parentCategoryPrimaryKey(), saved ? m_boat->primaryKey() : QString());
    QCOMPARE(m_shed->defaultCashFlow() == purse, saved);
    QCOMPARE(m_shed->description(), saved ? QStringLiteral("winter storage") : QString());
    QCOMPARE(namesOf(m_boat->categoryArray()),
             saved ? (QStringList{"Boathouse", "Sails"}) : QStringList{"Sails"});
    // After the save "Shed" is missing from the top-level expenses, both because of its new name
    // and because it moved under "Boat". In the other cases it must still be there.
    QCOMPARE(namesOf(m_logic->arrayOutcomeCategory()).contains(QStringLiteral("Shed")), !saved);
    // Reads the row itself, since the object in memory could differ from it. IFNULL matters
    // because joining text with NULL gives NULL in SQLite; without it an unsaved "Shed" would not
    // read as "Shed|".
    QCOMPARE(m_profile->firstText(
                 QStringLiteral("SELECT `name` || '|' || IFNULL(`defaultCashFlowPrimaryKey`, '') "
                                "FROM `category` WHERE `primaryKey` = '%1'")
                     .arg(m_shed->primaryKey())),
             saved ? QStringLiteral("Boathouse|") + purse->primaryKey() : QStringLiteral("Shed|"));
}

void CategoryEditorTest::subcategoriesOfAnotherFlowAreChangedOnlyWhenConfirmed_data()
{
    QTest::addColumn<int>("answer");

    QTest::newRow("confirmed") << CategoryViewController::kOkButtonIndex;
    // Any answer other than the OK index counts as a refusal; 0 is used here.
    QTest::newRow("cancelled") << 0;
}

void CategoryEditorTest::subcategoriesOfAnotherFlowAreChangedOnlyWhenConfirmed()
{
    QFETCH(int, answer);

    // A subcategory of another flow than its parent, as data from elsewhere can leave one.
    QVERIFY(m_profile->exec(
        QStringLiteral("UPDATE `category` SET `flowType` = 1 WHERE `primaryKey` = '%1'")
            .arg(m_sails->primaryKey())));
    // The UPDATE went past the object, which would still say expense. Without the reload the
    // editor would find no differing subcategory to ask about.
    m_logic->reloadObject(m_sails);

    Editor editor(m_boat);
    // Only the name is changed. The question comes from "Sails" being income under an expense
    // parent, not from a new flow for "Boat".
    editor.typeName(QStringLiteral("Dinghy"));
    editor.screen->saveButtonClick();
    // The save stops at the question and finishes only in the answer below, so nothing may be
    // compared before answerOffer().
    QCOMPARE(m_shell->offers().size(), 1);
    QCOMPARE(m_shell->offers().first().message, Strings::text("SubCategoryNotComplite"));
    QCOMPARE(m_shell->offers().first().otherButtonTitles,
             QStringList{Strings::text("OkButtonTitle")});
    QVERIFY(m_shell->answerOffer(0, answer));

    const bool confirmed = answer == CategoryViewController::kOkButtonIndex;
    // A refusal keeps the editor open with its input, and neither the parent nor the subcategory
    // is changed, not even the parent's new name.
    QCOMPARE(editor.isOpen(), !confirmed);
    QCOMPARE(m_boat->name(), confirmed ? QStringLiteral("Dinghy") : QStringLiteral("Boat"));
    QCOMPARE(m_sails->flowType(), confirmed ? Categories::kExpense : Categories::kIncome);
    // Joins name and flow of both rows, sorted by name. Confirmed gives "Dinghy2,Sails2", as
    // expense is stored as 2 and "Sails" has followed its parent; refused gives "Boat2,Sails1",
    // with income still stored as 1.
    QCOMPARE(m_profile->firstText(
                 QStringLiteral("SELECT group_concat(`name` || `flowType`, ',') FROM (SELECT * "
                                "FROM `category` WHERE `primaryKey` IN ('%1', '%2') ORDER BY "
                                "`name`)")
                     .arg(m_boat->primaryKey(), m_sails->primaryKey())),
             confirmed ? QStringLiteral("Dinghy2,Sails2") : QStringLiteral("Boat2,Sails1"));
    QCOMPARE(namesOf(m_boat->categoryArray()), QStringList{"Sails"});
}

void CategoryEditorTest::liveSubcategoriesRemoveTheParentRowAndTheDeleteButton_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("parentRow");
    QTest::addColumn<bool>("deleteButton");

    QTest::newRow("with a live subcategory") << "Boat" << false << false;
    QTest::newRow("without subcategories") << "Shed" << true << true;
    // "Sails deleted" is a case label that the test turns into a step, not the name of a category.
    // The category edited in that case is "Boat".
    QTest::newRow("with a deleted subcategory only") << "Sails deleted" << true << true;
    // A new category may choose a parent but has nothing to delete yet, so the two columns differ
    // only here.
    QTest::newRow("new") << "" << true << false;
}

void CategoryEditorTest::liveSubcategoriesRemoveTheParentRowAndTheDeleteButton()
{
    QFETCH(QString, category);
    QFETCH(bool, parentRow);
    QFETCH(bool, deleteButton);

    // Stays null in the case with the empty name, which makes the editor start a new category.
    std::shared_ptr<Categories> edited;
    if (category == QLatin1String("Boat")) {
        edited = m_boat;
    } else if (category == QLatin1String("Shed")) {
        edited = m_shed;
    } else if (!category.isEmpty()) {
        // A deleted subcategory keeps its row while the profile has synchronised.
        m_sails->setIsDeleted(true);
        QVERIFY(m_logic->editObject(m_sails));
        // "Boat" still has a child row, but a deleted one, and must be treated like a category
        // without subcategories.
        edited = m_boat;
    }

    Editor editor(edited);
    QCOMPARE(
        editor.screen->tableView()->numberOfRowsInSection(CategoryViewController::kDetailSection),
        parentRow ? 5 : 4);
    // When the parent row is missing, another cell moves up to its index, so the comparison has to
    // be false and not just the cell null.
    QCOMPARE(editor.cell(CategoryViewController::kParentRow) == editor.screen->parentCategoryCell(),
             parentRow);
    // Without the parent row the description comes before the currency.
    QCOMPARE(editor.cell(parentRow ? 4 : 2), editor.screen->descriptionCell());
    // A button that was never made and one that is hidden both count as absent. isVisible() is
    // true only inside a shown window, which the Editor constructor provides.
    QCOMPARE(editor.screen->deleteButton() != nullptr && editor.screen->deleteButton()->isVisible(),
             deleteButton);
}

void CategoryEditorTest::clearingTheDefaultAccountBringsBackTheEmptyRow()
{
    auto* balances = m_profile->provider().logicFor<BalanceLogic, Balance>();
    QVERIFY(balances);
    auto purse = std::make_shared<Balance>();
    purse->setName(QStringLiteral("Purse"));
    purse->setBalanceType(0);
    QVERIFY(balances->addObject(purse, true, SyncPtr(), false, false));
    // Copies the current values and changes only the account, then saves through the logic, so the
    // editor below opens on a category that already has a default account.
    CategoryEditorValues values = CategoryEditorValues::of(*m_shed);
    values.defaultCashFlow = purse;
    QCOMPARE(m_logic->saveCategory(m_shed, values, true), CategoryLogic::SaveResult::Saved);

    Editor editor(m_shed);
    // The cast succeeds only for the cell that shows an account, so it also tells the filled row
    // from the empty one. The two differ in height as well, 70 against 40.
    auto* account =
        qobject_cast<BalanceTableViewCell*>(editor.cell(CategoryViewController::kCashFlowRow));
    QVERIFY(account);
    QCOMPARE(editor.height(CategoryViewController::kCashFlowRow), 70.0);
    // isHidden() looks at the button's own flag, so this does not depend on whether its parents
    // are on screen.
    QVERIFY(account->clearButton() && !account->clearButton()->isHidden());

    QTest::mouseClick(account->clearButton(), Qt::LeftButton, {},
                      account->clearButton()->rect().center());
    QTest::qWait(0);
    // The cell is fetched again after the event loop has run, because clearing swaps the cell; the
    // earlier pointer is not used any more.
    UIBaseTableViewCell* empty = editor.cell(CategoryViewController::kCashFlowRow);
    QVERIFY(empty);
    QCOMPARE(empty, editor.screen->emptyCashFlowCell());
    QCOMPARE(empty->textLabel()->text(), Strings::text("DefaultCashFlowTitle"));
    QCOMPARE(editor.height(CategoryViewController::kCashFlowRow), 40.0);
    // Only the save stores the cleared account.
    QCOMPARE(m_shed->defaultCashFlow(), purse);
    editor.screen->saveButtonClick();
    // Saving an empty account must remove the stored one and not be taken as "unchanged".
    QVERIFY(!m_shed->defaultCashFlow());
}

void CategoryEditorTest::iconNameNotOfOurFormShowsNoIconAndReadsNoFile_data()
{
    QTest::addColumn<QString>("imageName");
    // Tells the two ways a name can reach the editor apart: already in the category's row, or
    // answered by the icon gallery.
    QTest::addColumn<bool>("stored");

    QTest::newRow("stored name leaving the folder") << "../database.sql" << true;
    QTest::newRow("stored name with a folder") << "a/b" << true;
    QTest::newRow("picked name leaving the folder") << "../database.sql" << false;
    QTest::newRow("picked name with a folder") << "a/b" << false;
}

void CategoryEditorTest::iconNameNotOfOurFormShowsNoIconAndReadsNoFile()
{
    QFETCH(QString, imageName);
    QFETCH(bool, stored);

    // Pictures wait where a name joined to the icon folder would lead ("../database.sql" itself
    // is the profile's database).
    const QDir icons(m_profile->provider().getGuideImagesPath());
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // Creates the subfolder, and the icon folder itself if it is not there yet, so that the
    // pictures can be saved.
    QVERIFY(icons.mkpath(QStringLiteral("a")));
    // These files make the test able to fail: an editor that joined the name to the folder, with
    // or without ".png", would find a readable picture for "a/b", and one with ".png" for
    // "../database.sql".
    QVERIFY(picture.save(icons.filePath(QStringLiteral("../database.sql.png")), "PNG"));
    QVERIFY(picture.save(icons.filePath(QStringLiteral("a/b.png")), "PNG"));
    QVERIFY(picture.save(icons.filePath(QStringLiteral("a/b")), "PNG"));

    if (stored) {
        QVERIFY(m_profile->exec(
            QStringLiteral("UPDATE `category` SET `imageName` = '%1' WHERE `primaryKey` = '%2'")
                .arg(imageName, m_shed->primaryKey())));
        // The name was written straight into the table, so the object has to be read again before
        // the editor opens on it.
        m_logic->reloadObject(m_shed);
    }
    Editor editor(m_shed);
    if (!stored) {
        editor.screen->imageButtonClick();
        auto* gallery = qobject_cast<SelectImageViewController*>(editor.stack->topViewController());
        QVERIFY(gallery);
        // The gallery's answer is given by hand, as a name that is not of the icon form has no
        // picture to click.
        emit gallery->itemSelected(gallery, imageName);
    }
    // The name is kept as it came; only the picture is withheld.
    QCOMPARE(editor.screen->imageName(), imageName);
    QVERIFY(editor.screen->imageAndTextCell()->imageValue().isNull());

    // A name of ours does show its picture.
    editor.screen->imageButtonClick();
    auto* gallery = qobject_cast<SelectImageViewController*>(editor.stack->topViewController());
    QVERIFY(gallery);
    emit gallery->itemSelected(gallery, QStringLiteral("101"));
    QVERIFY(!editor.screen->imageAndTextCell()->imageValue().isNull());
}

QTEST_MAIN(CategoryEditorTest)
#include "tst_categoryeditor.moc"
