/*
 * Drives the payee and class lists and their editors through real widget clicks, then checks the
 * alerts, the screen on top of the stack, the shared item objects and the rows in the database. A
 * fresh profile with two payees and one class is built before a test row runs and taken down after
 * it. Tests open a list as the root of a navigation stack inside a popover, push an editor over
 * it, and read that editor through a common snapshot, so one table of rows can cover both kinds.
 * The list has to be shown before anything is pushed or clicked, and the screens have to go before
 * the profile they work on.
 */
#include "../../logic/LogicTestProfile.h"
#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/ClassTypeListViewController.h"
#include "ui/accounts/ClassTypeViewController.h"
#include "ui/accounts/PayeeListViewController.h"
#include "ui/accounts/PayeeViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Chooses between the payee and the class screens inside test bodies that serve both.
enum class Kind
{
    Payee,
    Class,
};

// How a test leaves an editor without saving.
enum class WayOut
{
    Cancel,
    // The stack is popped to its root from outside, so none of the editor's own buttons is
    // involved.
    PoppedByOpener,
    // The popover is hidden while the editor is still on the stack.
    PopoverClosed,
};

// What a click in a list should lead to.
enum class Outcome
{
    // The list emits itemSelected once, with itself and the item, and stays on top.
    Picked,
    EditorOfTheRow,
    EditorOfANewItem,
    // Checked by the list still being the top screen after the click.
    Nothing,
};

// The two editors behind one face, so that their shared rules run as one table.
struct Editor
{
    // The pointers are borrowed from the screen and are good only while it lives. Keep the member
    // order in step with the brace lists in editorOf(), which fill the members by position.
    UIBaseViewController* screen = nullptr;
    // The object the editor works on; tests compare it by pointer with the stored one to tell an
    // edit from a new item.
    std::shared_ptr<BaseGuideObject> item;
    UIImageAndTextEditTableViewCell* nameCell = nullptr;
    UIThemeButton* save = nullptr;
    UIThemeButton* cancel = nullptr;
    // Null for a new item and for a hidden one.
    UIThemeButton* remove = nullptr;
    // Set only when the item is hidden, so it is null for new and live items.
    UIThemeButton* restore = nullptr;
    bool canDelete = false;

    explicit operator bool() const { return screen != nullptr; }
};

// Takes a snapshot: the pointers and canDelete are read once, and later changes in the screen do
// not show in the result. Null, or a screen that is neither editor, fails both casts and gives an
// empty Editor that tests as false, which is how callers notice that the list is still on top.
Editor editorOf(UIBaseViewController* screen)
{
    Editor editor;
    if (auto* payee = qobject_cast<PayeeViewController*>(screen)) {
        editor = {payee,
                  payee->item(),
                  payee->itemCell(),
                  payee->saveButton(),
                  payee->cancelButton(),
                  payee->deleteButton(),
                  payee->restoreButton(),
                  payee->canDelete()};
    } else if (auto* classType = qobject_cast<ClassTypeViewController*>(screen)) {
        editor = {classType,
                  classType->item(),
                  classType->itemCell(),
                  classType->saveButton(),
                  classType->cancelButton(),
                  classType->deleteButton(),
                  classType->restoreButton(),
                  classType->canDelete()};
    }
    return editor;
}

// Kept out of the Editor snapshot because the tests need the sheet after the delete button has
// been clicked, which is later than the moment the snapshot was taken.
QMenu* deleteSheetOf(UIBaseViewController* screen)
{
    if (auto* payee = qobject_cast<PayeeViewController*>(screen))
        return payee->deleteSheet();
    if (auto* classType = qobject_cast<ClassTypeViewController*>(screen))
        return classType->deleteSheet();
    return nullptr;
}

// A null widget, such as a button the editor does not have, is recorded as a failure. By default
// QVERIFY then returns from this helper only, so the calling test carries on with its next line.
void click(QWidget* widget)
{
    QVERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// The macro specialises a Qt template and therefore has to stand at global scope, outside the
// unnamed namespace. Without it addColumn() and QFETCH could not carry these enums.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(WayOut)
Q_DECLARE_METATYPE(Outcome)

class PayeeClassTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every data row, not just once per test
    // function, so a row may change the stored items without affecting the next one.
    void init();
    void cleanup();

    void payeeNamesAreComparedExactlyBeforeAnythingIsSet_data();
    void payeeNamesAreComparedExactlyBeforeAnythingIsSet();
    void classesRefuseOnlyAnEmptyName();
    void listClicks_data();
    void listClicks();
    void itemMadeInAPickerIsPicked_data();
    void itemMadeInAPickerIsPicked();
    void listShowsOnlyLiveItemsAndFollowsTheLogic();
    void leavingWithoutSaveReadsTheItemAgain_data();
    void leavingWithoutSaveReadsTheItemAgain();
    void footerButtonFollowsTheItem_data();
    void footerButtonFollowsTheItem();
    void restoreStoresWhatWasPickedMeanwhile_data();
    void restoreStoresWhatWasPickedMeanwhile();
    void deleteAsksFirstAndRemovesAnUnusedItem_data();
    void deleteAsksFirstAndRemovesAnUnusedItem();

private:
    // The list of the kind as the root of a shown stack.
    UIBaseViewController* showList(Kind kind);
    // An editor of the item (null: a new one) pushed over the list of its kind.
    Editor pushEditor(Kind kind, const std::shared_ptr<BaseGuideObject>& item);
    // Reads the root of the stack, so m_stack has to be set; it also works while an editor lies
    // over the list.
    [[nodiscard]] UIBaseTableView* listTable() const;
    [[nodiscard]] std::shared_ptr<BaseGuideObject> storedItem(Kind kind) const;
    [[nodiscard]] int count(const QString& sql) const;
    // Picks a built-in icon through the gallery the editor's icon button opens.
    void pickIcon(const Editor& editor, int iconTag);

    // Also installed as the current ShellHooks, which is how alerts raised by the screens end up
    // where the tests can read them.
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::unique_ptr<test::LogicTestProfile> m_profile;
    // Both logics are borrowed from the profile's provider and fetched anew by init().
    PayeeLogic* m_payees = nullptr;
    ClassTypeLogic* m_classes = nullptr;
    std::shared_ptr<Payee> m_acme;
    // The hidden payee: its name still counts as taken, it stays out of the list, and its editor
    // offers restore.
    std::shared_ptr<Payee> m_gym;
    std::shared_ptr<ClassType> m_travel;
    // Declared before the popover, so that the popover is destroyed first, the same order
    // cleanup() uses.
    std::unique_ptr<QWidget> m_anchor;
    std::unique_ptr<UIPopover> m_popover;
    // Borrowed, and also a flag: while it is set, pushEditor() reuses the list already shown. It
    // must be cleared together with the popover.
    NavigationController* m_stack = nullptr;
};

void PayeeClassTest::init()
{
    // A new recorder for each row keeps alerts of an earlier row out of the checks that expect
    // none, or exactly one.
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_profile = std::make_unique<test::LogicTestProfile>(registerLogics);
    QVERIFY(m_profile->isValid());
    m_payees = m_profile->provider().logicFor<PayeeLogic, Payee>();
    m_classes = m_profile->provider().logicFor<ClassTypeLogic, ClassType>();
    QVERIFY(m_payees && m_classes);

    // The tests keep the same object they hand to the logic, because several of them check whether
    // a screen changed that shared object and not just the database.
    m_acme = std::make_shared<Payee>();
    m_acme->setName(QStringLiteral("Acme Corp"));
    m_acme->setEmail(QStringLiteral("billing@acme.test"));
    QVERIFY(m_payees->addObject(m_acme));
    // Stored hidden, as a payee still in use ends up after a delete.
    m_gym = std::make_shared<Payee>();
    m_gym->setName(QStringLiteral("Gym"));
    m_gym->setIsDeleted(true);
    QVERIFY(m_payees->addObject(m_gym));
    // Together with the two copies made in classesRefuseOnlyAnEmptyName() this one gives the count
    // of 3 expected there.
    m_travel = std::make_shared<ClassType>();
    m_travel->setName(QStringLiteral("Travel"));
    QVERIFY(m_classes->addObject(m_travel));
}

void PayeeClassTest::cleanup()
{
    // The screens go first: an editor closed without saving reads its item again, and that needs
    // the logics and the profile to be alive.
    m_popover.reset();
    m_anchor.reset();
    m_stack = nullptr;
    // Background work has to be finished before the items and the profile are released below.
    QVERIFY(test::waitForBackgroundIdle());
    m_acme.reset();
    m_gym.reset();
    m_travel.reset();
    m_profile.reset();
    // The global hook is taken back before the test drops its own reference to the recorder.
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
}

// Builds the list, wraps it in a stack and shows that in a popover over a plain window. Returns
// null when the popover does not get exposed in time, so callers have to check the result.
UIBaseViewController* PayeeClassTest::showList(Kind kind)
{
    // The two branches have unrelated pointer types as far as the conditional operator is
    // concerned; casting one to the base class gives it a common type.
    UIBaseViewController* list =
        kind == Kind::Payee ? static_cast<UIBaseViewController*>(new PayeeListViewController)
                            : new ClassTypeListViewController;
    m_stack = new NavigationController(list);
    // The lists live in a popover, like every picker of the program.
    m_anchor = std::make_unique<QWidget>();
    m_anchor->resize(600, 600);
    m_anchor->show();
    m_popover = std::make_unique<UIPopover>(m_stack);
    m_popover->setPopoverContentSize(QSize(320, 480));
    m_popover->presentFromRect(QRect(10, 10, 20, 20), m_anchor.get());
    // The tests go on to click widgets and ask isVisible(), which is false for a child as long as
    // its window is not shown.
    if (!QTest::qWaitForWindowExposed(m_popover.get()))
        return nullptr;
    return list;
}

// Shows the list first only if no stack exists yet, so it can be called repeatedly over the same
// list. A null item stays null through the cast and opens an editor for a new one; an item of the
// other kind would also be cast to null, so kind and item have to match.
Editor PayeeClassTest::pushEditor(Kind kind, const std::shared_ptr<BaseGuideObject>& item)
{
    if (!m_stack && !showList(kind))
        return {};
    UIBaseViewController* screen = nullptr;
    if (kind == Kind::Payee)
        screen = new PayeeViewController(std::dynamic_pointer_cast<Payee>(item));
    else
        screen = new ClassTypeViewController(std::dynamic_pointer_cast<ClassType>(item));
    m_stack->pushViewController(screen, false);
    // Events posted by the push are handled before editorOf() reads the buttons and cells.
    QCoreApplication::processEvents();
    return editorOf(screen);
}

UIBaseTableView* PayeeClassTest::listTable() const
{
    const QList<UIBaseViewController*> screens = m_stack->viewControllers();
    auto* list = screens.isEmpty() ? nullptr : dynamic_cast<BaseTableViewController*>(screens[0]);
    return list ? list->tableView() : nullptr;
}

// Gives the live item that init() stored for the kind, as the shared object itself and not a copy.
// The hidden payee has to be taken from m_gym.
std::shared_ptr<BaseGuideObject> PayeeClassTest::storedItem(Kind kind) const
{
    if (kind == Kind::Payee)
        return m_acme;
    return m_travel;
}

// The query has to yield a number as its first value, since toInt() turns any other text into 0.
int PayeeClassTest::count(const QString& sql) const
{
    return m_profile->firstText(sql).toInt();
}

// Goes the way a user would: the icon button pushes the gallery, and a click there sets the icon
// on the item and returns to the editor. The editor must be the top screen at the start and is
// checked to be so again at the end.
void PayeeClassTest::pickIcon(const Editor& editor, int iconTag)
{
    QVERIFY(editor.nameCell);
    click(editor.nameCell->imageButton());
    auto* gallery = qobject_cast<SelectImageViewController*>(m_stack->topViewController());
    QVERIFY(gallery);
    gallery->buttonClick(gallery->buttonWithTag(iconTag));
    QCOMPARE(m_stack->topViewController(), editor.screen);
}

void PayeeClassTest::payeeNamesAreComparedExactlyBeforeAnythingIsSet_data()
{
    QTest::addColumn<bool>("editAcme");
    QTest::addColumn<QString>("typed");
    // Empty when the save goes through.
    QTest::addColumn<QString>("alertKey");

    const QString repeat = QStringLiteral("ErrorRepeatGuideItem");
    const QString empty = QStringLiteral("ErrorEmptyGuideItem");
    // Only the case differs from the stored "Acme Corp", and that is enough to make it a different
    // name.
    QTest::newRow("new, other case") << false << QStringLiteral("ACME CORP") << QString();
    QTest::newRow("new, trailing blank") << false << QStringLiteral("Acme Corp ") << QString();
    // Three blanks are not an empty name, because the input is not trimmed before the check.
    QTest::newRow("new, blanks only") << false << QStringLiteral("   ") << QString();
    QTest::newRow("new, a live payee's name") << false << QStringLiteral("Acme Corp") << repeat;
    QTest::newRow("new, a hidden payee's name") << false << QStringLiteral("Gym") << repeat;
    QTest::newRow("new, empty") << false << QString() << empty;
    // The payee being edited does not count as a repeat of itself.
    QTest::newRow("rename to itself") << true << QStringLiteral("Acme Corp") << QString();
    QTest::newRow("rename to a hidden payee's name") << true << QStringLiteral("Gym") << repeat;
    QTest::newRow("rename to empty") << true << QString() << empty;
}

// Types a name and a new email, saves, and follows one of two ends. An accepted save returns to
// the list and stores both values; a refused one raises a single alert, stays in the editor and
// changes neither the database nor the shared payee.
void PayeeClassTest::payeeNamesAreComparedExactlyBeforeAnythingIsSet()
{
    QFETCH(bool, editAcme);
    QFETCH(QString, typed);
    QFETCH(QString, alertKey);

    const int rowsBefore = count(QStringLiteral("SELECT count(*) FROM payee"));
    const Editor editor = pushEditor(Kind::Payee, editAcme ? m_acme : nullptr);
    QVERIFY(editor);
    QCOMPARE(editor.nameCell->textString(), editAcme ? m_acme->name() : QString());
    editor.nameCell->setTextString(typed);
    auto* payeeEditor = qobject_cast<PayeeViewController*>(editor.screen);
    // The email marks what this save wrote. It is changed in every row, so a refused save that had
    // already set something would show up in the payee's email.
    payeeEditor->emailCell()->textField()->setText(QStringLiteral("new@mail.test"));
    click(editor.save);

    const QString nameSql =
        QStringLiteral("SELECT count(*) FROM payee WHERE name = '%1' AND email = 'new@mail.test'")
            .arg(typed);
    if (alertKey.isEmpty()) {
        QVERIFY(m_hooks->alerts().isEmpty());
        QCOMPARE(m_stack->topViewController(), m_stack->viewControllers().constFirst());
        QCOMPARE(count(nameSql), 1);
        // A new payee adds one row; a rename changes the existing row and leaves the total as it
        // was.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM payee")),
                 rowsBefore + (editAcme ? 0 : 1));
        return;
    }
    QCOMPARE(m_hooks->alerts(), QStringList{Strings::text(alertKey.toLatin1().constData())});
    QCOMPARE(m_stack->topViewController(), editor.screen);
    QCOMPARE(count(nameSql), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM payee")), rowsBefore);
    // The refused input stays in the rows, while the shared payee keeps what is stored.
    QCOMPARE(editor.nameCell->textString(), typed);
    // This is the point of checking first: had the editor set the fields before looking for
    // repeats, the payee shared with other screens would now carry the refused input.
    QCOMPARE(m_acme->name(), QStringLiteral("Acme Corp"));
    QCOMPARE(m_acme->email(), QStringLiteral("billing@acme.test"));
}

void PayeeClassTest::classesRefuseOnlyAnEmptyName()
{
    // Saving pops the editor, so the second pass pushes a new one over the same list and repeats a
    // name that is by then stored twice.
    for (int copy = 0; copy < 2; ++copy) {
        const Editor editor = pushEditor(Kind::Class, nullptr);
        QVERIFY(editor);
        editor.nameCell->setTextString(QStringLiteral("Travel"));
        click(editor.save);
        QCOMPARE(m_stack->topViewController(), m_stack->viewControllers().constFirst());
    }
    QVERIFY(m_hooks->alerts().isEmpty());
    // One class from init() plus the two saved in the loop.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM classType WHERE name = 'Travel'")), 3);

    const Editor editor = pushEditor(Kind::Class, m_travel);
    editor.nameCell->setTextString(QString());
    click(editor.save);
    QCOMPARE(m_hooks->alerts(), QStringList{Strings::text("ErrorEmptyGuideItem")});
    QCOMPARE(m_stack->topViewController(), editor.screen);
    QCOMPARE(m_travel->name(), QStringLiteral("Travel"));
}

void PayeeClassTest::listClicks_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("listened");
    // "row", "detail" or "add".
    QTest::addColumn<QString>("target");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("payee row, listened") << Kind::Payee << true << "row" << Outcome::Picked;
    // With nobody to pick for, a payee row opens its editor.
    QTest::newRow("payee row, alone") << Kind::Payee << false << "row" << Outcome::EditorOfTheRow;
    QTest::newRow("payee detail, listened")
        << Kind::Payee << true << "detail" << Outcome::EditorOfTheRow;
    QTest::newRow("payee add") << Kind::Payee << true << "add" << Outcome::EditorOfANewItem;
    QTest::newRow("class row, listened") << Kind::Class << true << "row" << Outcome::Picked;
    // Unlike a payee row, a class row does nothing when nobody listens; its editor is reached
    // through the detail button.
    QTest::newRow("class row, alone") << Kind::Class << false << "row" << Outcome::Nothing;
    QTest::newRow("class detail, listened")
        << Kind::Class << true << "detail" << Outcome::EditorOfTheRow;
    QTest::newRow("class add") << Kind::Class << false << "add" << Outcome::EditorOfANewItem;
}

// Performs one click on the row, its accessory button or the add button, then compares the screen
// on top and the recorded signals with the outcome of the data row.
void PayeeClassTest::listClicks()
{
    QFETCH(Kind, kind);
    QFETCH(bool, listened);
    QFETCH(QString, target);
    QFETCH(Outcome, outcome);

    UIBaseViewController* list = showList(kind);
    QVERIFY(list);
    // Connecting the spy is what makes the list "listened"; without it the test attaches no
    // receiver to itemSelected.
    std::unique_ptr<QSignalSpy> picks;
    if (listened)
        picks = std::make_unique<QSignalSpy>(list, &UIBaseViewController::itemSelected);
    UIBaseTableView* table = listTable();
    // The rows may arrive after the list is shown, so the test polls for up to 60 seconds before
    // it looks for one.
    QTRY_VERIFY_WITH_TIMEOUT(!table->array().isEmpty(), 60000);

    // The payees are listed by name, so Acme Corp comes first; the class is found by its key.
    const std::shared_ptr<BaseGuideObject> wanted = storedItem(kind);
    // Compares shared pointers, so it finds the very object init() stored. Without a match the
    // loop ends at array().size(), one past the last row.
    int row = 0;
    while (row < table->array().size() && keyedobject::fromVariant(table->itemAtRow(row)) != wanted)
        ++row;
    UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, row});
    QVERIFY(cell);
    if (target == QLatin1String("row"))
        click(cell);
    else if (target == QLatin1String("detail"))
        click(cell->accessoryButton());
    else if (kind == Kind::Payee)
        click(static_cast<PayeeListViewController*>(list)->addButton());
    else
        click(static_cast<ClassTypeListViewController*>(list)->addButton());

    // Empty when the click left the list on top, which is why only the editor outcomes verify it.
    const Editor editor = editorOf(m_stack->topViewController());
    switch (outcome) {
    case Outcome::Picked:
        // The spy exists here because both data rows that expect Picked are listened ones.
        QCOMPARE(picks->size(), 1);
        QCOMPARE(picks->at(0).at(0).value<UIBaseViewController*>(), list);
        QCOMPARE(keyedobject::fromVariant(picks->at(0).at(1).value<QVariant>()), wanted);
        // The root of a popover stays: its opener closes the popover.
        QCOMPARE(m_stack->topViewController(), list);
        break;
    case Outcome::EditorOfTheRow:
        QVERIFY(editor);
        // The editor has to work on the shared object itself, not on a copy of it.
        QCOMPARE(editor.item, wanted);
        QVERIFY(editor.canDelete);
        QCOMPARE(editor.screen->titleText(), wanted->name());
        QVERIFY(!picks || picks->isEmpty());
        break;
    case Outcome::EditorOfANewItem:
        QVERIFY(editor);
        QVERIFY(editor.item != wanted);
        QVERIFY(!editor.canDelete);
        QCOMPARE(editor.screen->titleText(), Strings::text("NewGuideItemDialogTitle"));
        // An item that was not stored yet can be neither deleted nor restored, so the editor has
        // no footer button.
        QVERIFY(!editor.remove && !editor.restore);
        break;
    case Outcome::Nothing:
        QCOMPARE(m_stack->topViewController(), list);
        break;
    }
}

void PayeeClassTest::itemMadeInAPickerIsPicked_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("listened");

    QTest::newRow("payee, in a picker") << Kind::Payee << true;
    QTest::newRow("payee, list alone") << Kind::Payee << false;
    QTest::newRow("class, in a picker") << Kind::Class << true;
}

// Adds an item from the list's own add button and saves it. With a listener the list then reports
// the new item as picked, sparing the user a second click; without one the test ends once the list
// is back on top.
void PayeeClassTest::itemMadeInAPickerIsPicked()
{
    QFETCH(Kind, kind);
    QFETCH(bool, listened);

    UIBaseViewController* list = showList(kind);
    QVERIFY(list);
    std::unique_ptr<QSignalSpy> picks;
    if (listened)
        picks = std::make_unique<QSignalSpy>(list, &UIBaseViewController::itemSelected);
    if (kind == Kind::Payee)
        click(static_cast<PayeeListViewController*>(list)->addButton());
    else
        click(static_cast<ClassTypeListViewController*>(list)->addButton());
    const Editor editor = editorOf(m_stack->topViewController());
    QVERIFY(editor);
    QTest::keyClicks(editor.nameCell->textField(), QStringLiteral("Zephyr Bakery"));
    click(editor.save);

    QTRY_COMPARE(m_stack->topViewController(), list);
    if (!listened)
        return;
    QTRY_COMPARE(picks->size(), 1);
    QCOMPARE(picks->at(0).at(0).value<UIBaseViewController*>(), list);
    // The signal carries the item inside a variant; the cast to the common base makes name()
    // available for both kinds.
    const auto picked = std::dynamic_pointer_cast<BaseGuideObject>(
        keyedobject::fromVariant(picks->at(0).at(1).value<QVariant>()));
    QVERIFY(picked);
    QCOMPARE(picked->name(), QStringLiteral("Zephyr Bakery"));
}

void PayeeClassTest::listShowsOnlyLiveItemsAndFollowsTheLogic()
{
    QVERIFY(showList(Kind::Payee));
    UIBaseTableView* table = listTable();
    // Reads the table afresh on each call, so the polling macros below see rows that arrive later.
    const auto names = [table] {
        QStringList answer;
        for (const QVariant& item : table->array()) {
            if (auto guide =
                    std::dynamic_pointer_cast<BaseGuideObject>(keyedobject::fromVariant(item)))
                answer.append(guide->name());
        }
        return answer;
    };
    // Exactly one name is expected, which also proves that the hidden "Gym" is left out.
    QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{QStringLiteral("Acme Corp")}, 60000);

    // The stack is already set, so the editor goes over the list shown above and the table pointer
    // still refers to that list.
    const Editor editor = pushEditor(Kind::Payee, nullptr);
    editor.nameCell->setTextString(QStringLiteral("Bakery"));
    click(editor.save);
    QTRY_COMPARE_WITH_TIMEOUT(names().size(), 2, 60000);
    QVERIFY(names().contains(QStringLiteral("Bakery")));
}

void PayeeClassTest::leavingWithoutSaveReadsTheItemAgain_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<WayOut>("wayOut");

    QTest::newRow("payee, cancel") << Kind::Payee << WayOut::Cancel;
    QTest::newRow("payee, popped by the opener") << Kind::Payee << WayOut::PoppedByOpener;
    QTest::newRow("payee, popover closed") << Kind::Payee << WayOut::PopoverClosed;
    QTest::newRow("class, cancel") << Kind::Class << WayOut::Cancel;
    QTest::newRow("class, popover closed") << Kind::Class << WayOut::PopoverClosed;
}

// Icon and description are written to the shared item as soon as they are chosen, before any save.
// The test makes such changes, leaves by one of the three ways and expects the item to hold its
// stored values again, with nothing written to the database.
void PayeeClassTest::leavingWithoutSaveReadsTheItemAgain()
{
    QFETCH(Kind, kind);
    QFETCH(WayOut, wayOut);

    const std::shared_ptr<BaseGuideObject> item = storedItem(kind);
    // Copied before the editor opens, since the item itself is what might change.
    const QString storedName = item->name();
    const Editor editor = pushEditor(kind, item);
    QVERIFY(editor);
    editor.nameCell->setTextString(QStringLiteral("Typed but never saved"));
    pickIcon(editor, 105);
    // Proves that the shared item really was changed; otherwise the checks at the end would pass
    // without anything having been undone.
    QCOMPARE(item->imageName(), QStringLiteral("105"));
    if (kind == Kind::Payee) {
        // The description, too, is set on the payee as soon as its editor hands it back.
        auto* payeeEditor = qobject_cast<PayeeViewController*>(editor.screen);
        payeeEditor->descriptionClick();
        auto* text = qobject_cast<UITextEditViewController*>(m_stack->topViewController());
        QVERIFY(text);
        text->textView()->setText(QStringLiteral("A new note"));
        click(text->saveButton());
        QCOMPARE(m_stack->topViewController(), editor.screen);
        QCOMPARE(std::static_pointer_cast<Payee>(item)->description(),
                 QStringLiteral("A new note"));
    }

    switch (wayOut) {
    case WayOut::Cancel:
        click(editor.cancel);
        break;
    case WayOut::PoppedByOpener:
        m_stack->popToRootViewController(false);
        break;
    case WayOut::PopoverClosed:
        m_popover->hide();
        break;
    }
    // Runs deletions queued with deleteLater() now, for all objects, so that a screen dropped that
    // way is destroyed before the item is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(item->name(), storedName);
    QCOMPARE(item->imageName(), QString());
    if (kind == Kind::Payee)
        QCOMPARE(std::static_pointer_cast<Payee>(item)->description(), QString());
    // Counts cannot be negative, so a sum of 0 means that neither table has the icon.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM payee WHERE imageName = '105'")) +
                 count(QStringLiteral("SELECT count(*) FROM classType WHERE imageName = '105'")),
             0);
}

void PayeeClassTest::footerButtonFollowsTheItem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("live payee") << Kind::Payee << false;
    QTest::newRow("hidden payee") << Kind::Payee << true;
    QTest::newRow("live class") << Kind::Class << false;
    QTest::newRow("hidden class") << Kind::Class << true;
}

// Checks that a stored item gets exactly one footer button, delete when live and restore when
// hidden, and that it can be seen.
void PayeeClassTest::footerButtonFollowsTheItem()
{
    QFETCH(Kind, kind);
    QFETCH(bool, hidden);

    std::shared_ptr<BaseGuideObject> item = storedItem(kind);
    if (hidden && kind == Kind::Payee)
        item = m_gym;
    if (hidden && kind == Kind::Class) {
        // Sets the flag on the shared class and stores it, since init() provides a hidden payee
        // but no hidden class.
        item->setIsDeleted(true);
        QVERIFY(m_classes->editObject(item));
    }
    const Editor editor = pushEditor(kind, item);
    QVERIFY(editor);
    QCOMPARE(editor.remove != nullptr, !hidden);
    QCOMPARE(editor.restore != nullptr, hidden);
    QVERIFY((hidden ? editor.restore : editor.remove)->isVisible());
}

void PayeeClassTest::restoreStoresWhatWasPickedMeanwhile_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("payee") << Kind::Payee;
    QTest::newRow("class") << Kind::Class;
}

// Restoring also saves: an icon chosen while the item was still hidden has to reach the database
// in the same step that clears the deleted flag.
void PayeeClassTest::restoreStoresWhatWasPickedMeanwhile()
{
    QFETCH(Kind, kind);

    std::shared_ptr<BaseGuideObject> item = m_gym;
    QString table = QStringLiteral("payee");
    if (kind == Kind::Class) {
        item = m_travel;
        item->setIsDeleted(true);
        QVERIFY(m_classes->editObject(item));
        table = QStringLiteral("classType");
    }
    const Editor editor = pushEditor(kind, item);
    QVERIFY(editor.restore);
    // At this point the icon is only on the item; the click on restore is what has to store it.
    pickIcon(editor, 110);
    click(editor.restore);

    QCOMPARE(m_stack->topViewController(), m_stack->viewControllers().constFirst());
    QVERIFY(!item->isDeleted());
    // Joins both columns into one text, so "0/110" confirms at once that the row is no longer
    // deleted and that it has icon 110.
    QCOMPARE(m_profile->firstText(QStringLiteral("SELECT isDeleted || '/' || imageName FROM %1 "
                                                 "WHERE primaryKey = '%2'")
                                      .arg(table, item->primaryKey())),
             QStringLiteral("0/110"));
}

void PayeeClassTest::deleteAsksFirstAndRemovesAnUnusedItem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("payee, confirmed") << Kind::Payee << true;
    QTest::newRow("payee, cancelled") << Kind::Payee << false;
    QTest::newRow("class, confirmed") << Kind::Class << true;
}

// The delete button only opens a sheet; the row goes when the sheet's first action is triggered.
// Closing the sheet leaves both the row and the editor in place.
void PayeeClassTest::deleteAsksFirstAndRemovesAnUnusedItem()
{
    QFETCH(Kind, kind);
    QFETCH(bool, confirmed);

    const std::shared_ptr<BaseGuideObject> item = storedItem(kind);
    const QString table =
        kind == Kind::Payee ? QStringLiteral("payee") : QStringLiteral("classType");
    // Built before the delete and tied to the primary key, so it follows this one row whatever
    // else the table holds.
    const QString rowSql = QStringLiteral("SELECT count(*) FROM %1 WHERE primaryKey = '%2'")
                               .arg(table, item->primaryKey());
    const Editor editor = pushEditor(kind, item);
    click(editor.remove);
    // The test gets here with the sheet still open, so the sheet must not be shown by a blocking
    // exec().
    QMenu* sheet = deleteSheetOf(editor.screen);
    QVERIFY(sheet);
    QCOMPARE(sheet->actions().constFirst()->text(), Strings::text("DeleteItemButtonTitle"));
    QCOMPARE(count(rowSql), 1);

    if (confirmed) {
        sheet->actions().constFirst()->trigger();
        // An unused item is really removed: a row merely flagged as deleted would still be
        // counted.
        QCOMPARE(count(rowSql), 0);
        QCOMPARE(m_stack->topViewController(), m_stack->viewControllers().constFirst());
    } else {
        sheet->close();
        QCOMPARE(count(rowSql), 1);
        QCOMPARE(m_stack->topViewController(), editor.screen);
    }
}

// The moc include after it is needed because a class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(PayeeClassTest)
#include "tst_payeeclass.moc"
