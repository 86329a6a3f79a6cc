/*
 * Drives the date, report-period and repetition editors as a user would, with mouse clicks and key
 * strokes, and checks what they show, what they deliver and when they leave the screen. Most tests
 * push an editor onto an EditorStack, act on it, then compare the itemSelected values recorded
 * there and ask whether only the root screen is left. The data functions hand strokes and expected
 * results to the test of the same name, and init and cleanup wrap each data row with its own
 * documents and a US English locale. The last test measures the laid-out editors in two languages,
 * in a popover and in windows of two sizes.
 */
#include "KeyStrokes.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/DateEditViewController.h"
#include "ui/kit/NavigationBar.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/PeriodicityViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/SelectPeriodViewController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QPointer>
#include <QtTest>

#include <limits>
#include <memory>

using namespace dorvask;

namespace {

// The program's window at its first start.
const QSize kDesktopWindow(1024, 768);

// Picks the screen a data row builds. ReportBegin and ReportEnd are one class,
// SelectPeriodViewController, made with type 0 or 1.
enum class Editor
{
    Date,
    ReportBegin,
    ReportEnd,
    Repetition,
};

// Clicks a control as a user does: only one that shows, takes clicks, lies wholly inside its
// window and is what the window finds at the control's centre (a part of it counts, as a
// click on a row's label is a click on the row).
void clickVisible(QWidget* control)
{
    // A failed check returns from this helper only, not from the test that called it: the failure
    // is recorded and the null control is never touched, but the caller's next lines still run.
    QVERIFY(control);
    QVERIFY2(control->isVisible() && control->isEnabled(),
             qPrintable(control->metaObject()->className()));
    const QWidget* window = control->window();
    // Both rectangles are put in the window's coordinates, so a control that is partly scrolled or
    // laid out past an edge fails here instead of being clicked where no user could reach it.
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    QVERIFY2(window->rect().contains(inWindow), qPrintable(control->metaObject()->className()));
    const QPoint centre = control->mapToGlobal(control->rect().center());
    // Asks the application what lies on top at that point, which may be a child of the control or
    // something covering it. With nothing there the result is null, and the check below fails
    // before the click.
    QWidget* hit = QApplication::widgetAt(centre);
    QVERIFY2(hit == control || control->isAncestorOf(hit),
             qPrintable(QStringLiteral("%1 is covered by %2")
                            .arg(control->metaObject()->className(),
                                 hit ? hit->metaObject()->className() : "nothing")));
    // The click goes to the widget found, not to the control, so the point is translated once more
    // into that widget's own coordinates.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(centre));
}

// A bar item is clicked through its button widget, so it has to pass the same checks for
// visibility and cover as any other control.
void click(UIBarButtonItem* item)
{
    QVERIFY(item);
    clickVisible(item->button());
}

// Clicks into a field and selects what it shows, so what is typed next replaces it.
void clickIntoAndSelectAll(QWidget* field)
{
    // The order matters: the click must bring the keyboard to the field before the select-all
    // stroke. If focus stays elsewhere, the helper returns and selects nothing.
    clickVisible(field);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
}

// A stack in a window of the program's size with a root screen under the editor, recording
// what the editor delivers.
struct EditorStack
{
    // The plain root screen stays at the bottom for the whole test, which gives the editor
    // something to pop back to.
    NavigationController stack{new UIBaseViewController};
    // Holds each delivered value in order, so comparing the whole list also catches a value that
    // was sent twice.
    QVariantList delivered;

    EditorStack() { stack.resize(kDesktopWindow); }

    // Shows the stack with the editor on top and waits until the window has the keyboard.
    bool push(UIBaseViewController* editor)
    {
        // Connected before the push, so a value sent while the editor is being shown would be
        // recorded too. The lambda keeps this struct's address, so the struct has to stay where it
        // was made.
        QObject::connect(
            editor, &UIBaseViewController::itemSelected, &stack,
            [this](UIBaseViewController*, const QVariant& item) { delivered.append(item); });
        // The window is shown and activated because QApplication::focusWidget() is null while no
        // window of the program is active, and the tests check focus and type into it. The wait
        // answers false on a timeout, so callers wrap push in QVERIFY.
        stack.show();
        stack.pushViewController(editor, false);
        stack.activateWindow();
        return QTest::qWaitForWindowActive(&stack);
    }
    // While the editor is up the stack holds two screens, the root and the editor; a size of one
    // means that the editor has left.
    [[nodiscard]] bool popped() const { return stack.viewControllers().size() == 1; }
};

// The kinds the type rows offer, top to bottom, and the checked one.
QList<qint32> shownTypes(PeriodicityViewController& editor, qint32* checked)
{
    // Section 1 holds the type rows. Each row's cell is matched by address with the cell the
    // editor keeps for a kind, so the list follows the order on screen. A row that matches no kind
    // adds nothing.
    QList<qint32> types;
    UIBaseTableView* table = editor.tableView();
    for (int row = 0; row < table->numberOfRowsInSection(1); ++row) {
        UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({1, row});
        // The values are daily 1, weekly 2, monthly 4 and yearly 5. A kind added to the editor
        // must be added here as well, or its row goes unnoticed.
        for (qint32 type : {1, 2, 4, 5})
            if (cell && cell == editor.periodicityTypeCell(type)) {
                types.append(type);
                // The output is written only when a checkmark is found, so callers start it at 0;
                // with two checked rows the lower one would win.
                if (cell->accessoryType() == UIBaseTableViewCell::AccessoryType::Checkmark)
                    *checked = type;
            }
    }
    return types;
}

// Builds a rule in memory only. It is shared, so a test can look at the very object the editor
// writes into.
std::shared_ptr<Periodicity> rule(qint32 type, bool custom, qint32 count)
{
    auto made = std::make_shared<Periodicity>();
    made->setPeriodicityType(type);
    made->setIsCustom(custom);
    made->setCount(count);
    return made;
}

} // namespace

// Lets an Editor travel in a QVariant, which the data columns and QFETCH need. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Editor)

class SmallEditors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row.
    // A slot ending in _data is not a test but fills the table for the slot without that ending.
    void init();
    void cleanup();

    void repetitionEditorOpensAsTheRuleIs();
    void switchShowsAndHidesCountAndDayRows();
    void kindNotOfferedOpensMonthly_data();
    void kindNotOfferedOpensMonthly();
    void savedCount_data();
    void savedCount();
    void repetitionEditorKeys_data();
    void repetitionEditorKeys();

    void reportDateScreenShowsTheReportPeriod_data();
    void reportDateScreenShowsTheReportPeriod();
    void reportDateCancelDeliversOnlyAChange_data();
    void reportDateCancelDeliversOnlyAChange();
    void reportDateScreenHidesTheToolbarOnlyWhileItShows();

    void dateEditorSavesTheWheelsDate();
    void dateScreensTakeATypedDate_data();
    void dateScreensTakeATypedDate();
    void escapeClosesTheEditorsPopover_data();
    void escapeClosesTheEditorsPopover();

    void editorsShowWholeInTheWindow_data();
    void editorsShowWholeInTheWindow();

private:
    // Lives from init to cleanup, so one row's stored data does not reach the next.
    std::unique_ptr<test::TestDocuments> m_documents;
};

void SmallEditors::init()
{
    // Set anew each time because the look test switches the default to German, while the expected
    // texts such as "May 1, 2024" and typed dates such as "7/4/2024" are in US form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_documents = std::make_unique<test::TestDocuments>();
    // When this check fails, Qt Test does not run the test function that would have followed.
    QVERIFY(m_documents->isValid());
}

void SmallEditors::cleanup()
{
    // Background work has to end while the documents still exist; removing them first could pull
    // the files from under a running task. The strings are reset last, so a language loaded by one
    // row does not carry over.
    QVERIFY(test::waitForBackgroundIdle());
    m_documents.reset();
    Strings::resetForTesting();
}

// ---- Repetition rule ---------------------------------------------------------------------

void SmallEditors::repetitionEditorOpensAsTheRuleIs()
{
    EditorStack screens;
    // The count of 3 is given although the rule is not custom. It is never shown as a row that can
    // be edited at this point, yet it has to come through the save unchanged.
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, false, 3));
    QVERIFY(screens.push(editor));
    QCOMPARE(editor->titleText(), Strings::text("PeriodicityTitle"));
    QVERIFY(!editor->isCustomCell()->isOn());
    QCOMPARE(editor->isCustomCell()->textLabel()->text(), QStringLiteral("Настраиваимый"));
    // Section 0 holds just the switch row while custom is off; the count row joins it when the
    // switch goes on.
    QCOMPARE(editor->tableView()->numberOfRowsInSection(0), 1);
    qint32 checked = 0;
    // Daily, kind 1, is missing because it is offered only for a custom rule.
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    QCOMPARE(checked, 4);

    // Switched on, the day row is picked; switched off again, the day kind falls back to
    // weekly, and Save writes it all into the rule it was given.
    clickVisible(editor->isCustomCell()->customSwitch());
    QVERIFY(editor->isCustomCell()->isOn());
    clickVisible(editor->periodicityTypeCell(Periodicity::TypeDaily));
    QCOMPARE(editor->periodicityType(), 1);
    clickVisible(editor->isCustomCell()->customSwitch());
    QVERIFY(!editor->isCustomCell()->isOn());
    // Daily cannot stay once its row is gone, so the choice moves to weekly, 2, and not back to
    // the monthly kind, 4, the rule came with.
    QCOMPARE(editor->periodicityType(), 2);
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    QCOMPARE(checked, 2);
    // The clicks so far changed the screen only; nothing is delivered before Save.
    QVERIFY(screens.delivered.isEmpty());

    // Held from before the save, so the next checks can show that the delivered value is this same
    // object and not an equal copy.
    const std::shared_ptr<Periodicity> edited = editor->item();
    click(editor->saveButton());
    QCOMPARE(screens.delivered.size(), 1);
    QCOMPARE(keyedobject::fromVariant(screens.delivered.first()), edited);
    QCOMPARE(edited->periodicityType(), 2);
    QVERIFY(!edited->isCustom());
    QCOMPARE(edited->count(), 3);
    QVERIFY(screens.popped());
}

void SmallEditors::switchShowsAndHidesCountAndDayRows()
{
    EditorStack screens;
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeWeekly, false, 4));
    QVERIFY(screens.push(editor));
    // The count cell can be asked for even while its row is not in the table, so its visibility is
    // what tells the two states apart.
    QVERIFY(!editor->countCell()->isVisible());
    clickVisible(editor->isCustomCell()->customSwitch());
    UIBaseTableView* table = editor->tableView();
    QCOMPARE(table->numberOfRowsInSection(0), 2);
    // The count comes second in section 0, and it shows the 4 from the rule although the rule was
    // not custom when the screen opened.
    QCOMPARE(table->cellForRowAtIndexPath({0, 1}), editor->countCell());
    QVERIFY(editor->countCell()->isVisible());
    QCOMPARE(editor->countCell()->textField()->text(), QStringLiteral("4"));
    qint32 checked = 0;
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{1, 2, 4, 5}));
    QCOMPARE(checked, 2);

    // A kind chosen while custom stays when nothing else changes.
    clickVisible(editor->periodicityTypeCell(Periodicity::TypeYearly));
    click(editor->saveButton());
    // The editor is read after Save has popped it, here and in the tests below, so a pop must not
    // delete the screen before control returns to the test.
    QCOMPARE(editor->item()->periodicityType(), 5);
    QVERIFY(editor->item()->isCustom());
    QCOMPARE(editor->item()->count(), 4);
}

void SmallEditors::kindNotOfferedOpensMonthly_data()
{
    // Tells a missing rule from a rule whose type is 0; the type value of the "no rule" row is not
    // used to build anything.
    QTest::addColumn<bool>("noRule");
    QTest::addColumn<qint32>("type");
    QTest::newRow("no rule") << true << qint32(0);
    // The casts give the value the column's own type, qint32, since Qt Test expects each value
    // streamed into a row to match its column.
    QTest::newRow("once") << false << qint32(Periodicity::TypeOnce);
    QTest::newRow("old fortnightly kind") << false << qint32(Periodicity::TypeNoUnit);
}

void SmallEditors::kindNotOfferedOpensMonthly()
{
    QFETCH(bool, noRule);
    QFETCH(qint32, type);
    EditorStack screens;
    // With a null rule the editor has to supply one of its own, because item() is read below after
    // the save.
    auto* editor = new PeriodicityViewController(noRule ? nullptr : rule(type, false, 1));
    QVERIFY(screens.push(editor));
    qint32 checked = 0;
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    // Monthly, 4, is checked on opening without any click, and saving straight away writes that
    // kind into the rule in place of the one not offered.
    QCOMPARE(checked, 4);
    click(editor->saveButton());
    QCOMPARE(editor->item()->periodicityType(), 4);
    QCOMPARE(screens.delivered.size(), 1);
}

void SmallEditors::savedCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("saved");

    const qint32 largest = std::numeric_limits<qint32>::max();
    QTest::newRow("zero saves as one") << "0" << 1;
    // The field's whole text is selected before the strokes are sent, so a single erase stroke
    // empties it.
    QTest::newRow("emptied saves as one") << "\u232b" << 1;
    QTest::newRow("whole count") << "12" << 12;
    // The point is dropped as it is typed and the digits close up, so 7.5 becomes 75 and not 7.
    QTest::newRow("no separator in a count") << "7.5" << 75;
    QTest::newRow("largest count") << "2147483647" << largest;
    // Counts too large are held at 2147483647. Cut down to 32 bits instead, 5000000000 would wrap
    // to 705032704.
    QTest::newRow("past a 32-bit count") << "5000000000" << largest;
    QTest::newRow("top of the typed range") << "999999999999" << largest;
}

void SmallEditors::savedCount()
{
    QFETCH(QString, typed);
    QFETCH(qint32, saved);
    EditorStack screens;
    // The rule is custom so the count field shows at once. Its count of 2 is not an expected
    // result in any row, so a save that wrote nothing would be noticed.
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, true, 2));
    QVERIFY(screens.push(editor));
    clickIntoAndSelectAll(editor->countCell()->textField());
    test::typeKeys(typed);
    click(editor->saveButton());
    QCOMPARE(editor->item()->count(), saved);
    QCOMPARE(screens.delivered.size(), 1);
}

void SmallEditors::repetitionEditorKeys_data()
{
    // The column says where the keyboard is when the strokes arrive: in the count field, or
    // wherever the click on the yearly row left it. The last column is the count the rule must
    // hold afterwards.
    QTest::addColumn<bool>("inCountField");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<qint32>("count");

    QTest::newRow("Return saves") << false << "\u23ce" << true << 2;
    QTest::newRow("number pad Enter saves") << false << "\u2324" << true << 2;
    // The 9 replaces the selected 2, and the same Return that ends the typing also saves, with no
    // second stroke needed.
    QTest::newRow("Return in the count field saves the typed count")
        << true << "9\u23ce" << true << 9;
    QTest::newRow("Escape leaves the rule as it was") << false << "\u238b" << false << 2;
    QTest::newRow("Escape in the count field leaves it too") << true << "9\u238b" << false << 2;
}

void SmallEditors::repetitionEditorKeys()
{
    QFETCH(bool, inCountField);
    QFETCH(QString, strokes);
    QFETCH(bool, saved);
    QFETCH(qint32, count);
    EditorStack screens;
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, true, 2));
    QVERIFY(screens.push(editor));
    // The screen has the keyboard as it shows.
    QCOMPARE(QApplication::focusWidget(), editor);

    // A change on screen that only a save writes into the rule.
    clickVisible(editor->periodicityTypeCell(Periodicity::TypeYearly));
    // Comes after the click on the yearly row, so the count field is the last thing clicked and
    // receives the strokes.
    if (inCountField)
        clickIntoAndSelectAll(editor->countCell()->textField());
    test::typeKeys(strokes);

    // Both Return and Escape take the screen off the stack; they differ only in whether something
    // is delivered.
    QVERIFY(screens.popped());
    QCOMPARE(screens.delivered.size(), saved ? 1 : 0);
    // After Escape the rule still has monthly, 4, although yearly was checked on screen, so the
    // editor has to keep its pending choice apart from the rule until a save.
    QCOMPARE(editor->item()->periodicityType(), saved ? 5 : 4);
    QCOMPARE(editor->item()->count(), count);
}

// ---- Report period date ------------------------------------------------------------------

void SmallEditors::reportDateScreenShowsTheReportPeriod_data()
{
    // Type 0 is the begin of the period and 1 the end. The label and title columns hold string
    // keys that the test looks up, while the date column is the text as shown.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("title");

    QTest::newRow("begin") << 0 << "BeginPeriodTitle"
                           << "May 1, 2024"
                           << "InOutcomePeriodBeginTitle";
    // With the clock at May 15, 2024 the period is the month around it, so its ends are May 1 and
    // May 31.
    QTest::newRow("end") << 1 << "EndPeriodTitle"
                         << "May 31, 2024"
                         << "InOutcomePeriodEndTitle";
}

void SmallEditors::reportDateScreenShowsTheReportPeriod()
{
    QFETCH(int, type);
    QFETCH(QString, label);
    QFETCH(QString, date);
    QFETCH(QString, title);
    // The clock is fixed before the database opens because the expected period depends on the
    // current date.
    const ScopedFixedClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30)));
    const std::shared_ptr<DatabaseProvider> provider =
        DatabaseProvider::open(UserAccount().primaryKey());
    QVERIFY(provider);
    // Declared before the screens, so it is undone after them: the editor is destroyed while its
    // profile is still open.
    const test::ScopedOpenProfile open(provider);

    EditorStack screens;
    auto* editor = new SelectPeriodViewController(type);
    QVERIFY(screens.push(editor));
    // Named after the date it sets, never after the repeat rule.
    QCOMPARE(editor->titleText(), Strings::text(title.toLatin1().constData()));
    QCOMPARE(editor->dateCell()->labell()->text(), Strings::text(label.toLatin1().constData()));
    QCOMPARE(editor->dateCell()->dateLabell()->text(), date);
    QCOMPARE(editor->datePicker()->date(), editor->date().date());
    QVERIFY(editor->dateCell()->isVisible());
    QVERIFY(editor->datePicker()->isVisible());

    // Given the other end, the screen and its row are named after it; the date stays.
    editor->setType(1 - type);
    // Subtracting from 1 swaps the two types, 0 to 1 and 1 to 0, so both rows test the change in
    // both directions.
    QCOMPARE(editor->type(), 1 - type);
    QCOMPARE(editor->titleText(),
             Strings::text(type == 0 ? "InOutcomePeriodEndTitle" : "InOutcomePeriodBeginTitle"));
    QCOMPARE(editor->dateCell()->labell()->text(),
             Strings::text(type == 0 ? "EndPeriodTitle" : "BeginPeriodTitle"));
    QCOMPARE(editor->dateCell()->dateLabell()->text(), date);
}

void SmallEditors::reportDateCancelDeliversOnlyAChange_data()
{
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QVariantList>("delivered");
    QTest::addColumn<QString>("shown");

    // Cancel is not silent on this screen: it hands back a date that differs from the one it
    // opened with, and nothing when they are equal.
    QTest::newRow("untouched") << QString() << QVariantList{} << "May 1, 2024";
    // One step up moves the month, from May 1 to June 1. The value delivered is a date and time at
    // the start of that day.
    QTest::newRow("after a turn of the wheel")
        << "\u2191" << QVariantList{QDate(2024, 6, 1).startOfDay()} << "June 1, 2024";
    // What counts is the final date, not whether a key was pressed: May to June and back to May
    // delivers nothing.
    QTest::newRow("turned away and back") << "\u2191\u2193" << QVariantList{} << "May 1, 2024";
    QTest::newRow("after a typed date")
        << "7/4/2024" << QVariantList{QDate(2024, 7, 4).startOfDay()} << "July 4, 2024";
}

void SmallEditors::reportDateCancelDeliversOnlyAChange()
{
    QFETCH(QString, strokes);
    QFETCH(QVariantList, delivered);
    QFETCH(QString, shown);
    const ScopedFixedClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30)));
    const std::shared_ptr<DatabaseProvider> provider =
        DatabaseProvider::open(UserAccount().primaryKey());
    QVERIFY(provider);
    const test::ScopedOpenProfile open(provider);

    EditorStack screens;
    auto* editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeBegin);
    QVERIFY(screens.push(editor));
    // No click comes first, because the wheel already has the keyboard when the screen shows.
    test::typeKeys(strokes);
    QCOMPARE(editor->dateCell()->dateLabell()->text(), shown);
    click(editor->cancelButton());
    QCOMPARE(screens.delivered, delivered);
    QVERIFY(screens.popped());
    // The screen hands the date back; the report period itself is the receiver's to change.
    QCOMPARE(provider->reportProvider()->beginDate(), QDate(2024, 5, 1).startOfDay());
}

void SmallEditors::reportDateScreenHidesTheToolbarOnlyWhileItShows()
{
    EditorStack screens;
    // Taken before the push, while the root is still the top screen.
    UIBaseViewController* root = screens.stack.topViewController();
    root->setToolbarItems({UIConfiguration::barButtonItemWithText(QStringLiteral("Add"), false)});
    // The toolbar has to show before the editor comes, or its return after Cancel would prove
    // nothing.
    screens.stack.setToolbarHidden(false);

    auto* editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeBegin);
    QVERIFY(screens.push(editor));
    QVERIFY(screens.stack.isToolbarHidden());
    click(editor->cancelButton());
    QVERIFY(screens.popped());
    // Checks the stack's own state and then the widget, since the toolbar could be marked as shown
    // and still not be on screen.
    QVERIFY(!screens.stack.isToolbarHidden());
    QVERIFY(screens.stack.toolbar()->isVisible());
}

// ---- One date ----------------------------------------------------------------------------

void SmallEditors::dateEditorSavesTheWheelsDate()
{
    EditorStack screens;
    auto* editor = new DateEditViewController(QDate(2024, 2, 29).startOfDay());
    QVERIFY(screens.push(editor));
    QCOMPARE(editor->titleText(), Strings::text("DateItem"));
    QCOMPARE(editor->dateCell()->textLabel()->text(), QStringLiteral("February 29, 2024"));
    // A typed date shows in the row; nothing goes out before Save.
    test::typeKeys(QStringLiteral("3/1/2025"));
    QCOMPARE(editor->dateCell()->textLabel()->text(), QStringLiteral("March 1, 2025"));
    QVERIFY(screens.delivered.isEmpty());
    click(editor->saveButton());
    // The expected value is the start of the typed day, and the single entry shows that typing
    // itself sent nothing.
    QCOMPARE(screens.delivered, QVariantList{QDate(2025, 3, 1).startOfDay()});
    QVERIFY(screens.popped());
}

void SmallEditors::dateScreensTakeATypedDate_data()
{
    // Chooses between the two date screens. The strokes end with Return or Escape, so each row
    // closes its screen by key alone.
    QTest::addColumn<bool>("reportPeriod");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QVariantList>("delivered");

    QTest::newRow("date editor: typed date and Return")
        << false << "3/1/2025\u23ce" << QVariantList{QDate(2025, 3, 1).startOfDay()};
    // The wheel starts on the month: February 29 becomes March 29, the day staying as it was.
    QTest::newRow("date editor: Up steps the month")
        << false << "\u2191\u23ce" << QVariantList{QDate(2024, 3, 29).startOfDay()};
    QTest::newRow("date editor: Escape leaves without a report")
        << false << "3/1/2025\u238b" << QVariantList{};
    QTest::newRow("report period: typed date and Return")
        << true << "6/30/2024\u23ce" << QVariantList{QDate(2024, 6, 30).startOfDay()};
    // The Cancel button hands a moved date back; Escape drops it.
    QTest::newRow("report period: Escape drops the typed date")
        << true << "6/30/2024\u238b" << QVariantList{};
}

void SmallEditors::dateScreensTakeATypedDate()
{
    QFETCH(bool, reportPeriod);
    QFETCH(QString, strokes);
    QFETCH(QVariantList, delivered);
    // Without an open profile the report period's screen starts on today.
    const ScopedFixedClock clock(QDateTime(QDate(2024, 2, 29), QTime(10, 30)));

    EditorStack screens;
    UIBaseViewController* editor = nullptr;
    if (reportPeriod)
        editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeEnd);
    else
        editor = new DateEditViewController(QDate(2024, 2, 29).startOfDay());
    QVERIFY(screens.push(editor));
    // The wheel has the keyboard as the screen shows.
    QVERIFY(qobject_cast<QDateEdit*>(QApplication::focusWidget()));

    test::typeKeys(strokes);
    // For Escape rows the expected list is empty, so the typed date must not slip out while the
    // screen closes.
    QCOMPARE(screens.delivered, delivered);
    QVERIFY(screens.popped());
}

void SmallEditors::escapeClosesTheEditorsPopover_data()
{
    QTest::addColumn<Editor>("kind");
    QTest::newRow("date editor") << Editor::Date;
    QTest::newRow("report period") << Editor::ReportEnd;
    QTest::newRow("repetition editor") << Editor::Repetition;
}

// An editor alone in the popover its owner gave it: nothing lies below it to pop, so Escape
// closes the popover as Back does, and reports nothing.
void SmallEditors::escapeClosesTheEditorsPopover()
{
    QFETCH(Editor, kind);
    UIBaseViewController* editor = nullptr;
    // Whatever is neither Date nor ReportEnd becomes a repetition editor here, so a row for
    // another kind would need a branch of its own.
    if (kind == Editor::Date)
        editor = new DateEditViewController(QDate(2024, 2, 29).startOfDay());
    else if (kind == Editor::ReportEnd)
        editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeEnd);
    else
        editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, true, 2));
    // The lambda below refers to this local list, which is declared before the host window and so
    // is destroyed after it.
    QVariantList delivered;
    connect(editor, &UIBaseViewController::itemSelected, this,
            [&delivered](UIBaseViewController*, const QVariant& item) { delivered.append(item); });

    QWidget host;
    host.resize(kDesktopWindow);
    host.show();
    // The editor itself is the stack's root here, unlike in EditorStack, where a plain screen lies
    // under it.
    auto* stack = new NavigationController(editor);
    auto* popover = new PopoverController(stack, &host);
    editor->setPopoverController(popover);
    popover->presentPopoverFromRect(QRect(20, 10, 40, 30), &host, UIPopover::kAnyArrowDirection,
                                    false);
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    // Activation arrives through the event loop, so the focus check that follows polls for it and
    // does not look just once.
    popover->activateWindow();
    // The wheel, or the repetition editor itself, has the keyboard.
    QTRY_VERIFY(QApplication::focusWidget() == editor ||
                editor->isAncestorOf(QApplication::focusWidget()));

    test::typeKeys(QStringLiteral("\u238b"));
    // The popover is still asked after it has closed, so closing may hide it but must not delete
    // it.
    QTRY_VERIFY(!popover->isPopoverVisible());
    QCOMPARE(delivered, QVariantList{});
}

// ---- Look --------------------------------------------------------------------------------

void SmallEditors::editorsShowWholeInTheWindow_data()
{
    QTest::addColumn<Editor>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("inPopover");

    // The names become part of the row tags, and through them of the screenshot names.
    const QList<std::pair<Editor, const char*>> editors = {
        {Editor::Date, "date"},
        {Editor::ReportBegin, "report-begin"},
        {Editor::ReportEnd, "report-end"},
        {Editor::Repetition, "repetition"},
    };
    // Two languages, four editors and three layouts give 24 rows, with tags such as
    // "report-end-de-popover".
    for (const char* language : {"en", "de"}) {
        for (const auto& [kind, name] : editors) {
            QTest::addRow("%s-%s-popover", name, language)
                << kind << QString::fromLatin1(language) << kDesktopWindow << true;
            QTest::addRow("%s-%s-window", name, language)
                << kind << QString::fromLatin1(language) << kDesktopWindow << false;
            QTest::addRow("%s-%s-large-window", name, language)
                << kind << QString::fromLatin1(language) << QSize(1600, 1000) << false;
        }
    }
}

void SmallEditors::editorsShowWholeInTheWindow()
{
    QFETCH(Editor, kind);
    QFETCH(QString, language);
    QFETCH(QSize, window);
    QFETCH(bool, inPopover);
    // The language and the locale are set before an editor is built, so its texts and dates come
    // out in that language.
    QVERIFY(Strings::loadLanguage(language));
    QLocale::setDefault(language == QStringLiteral("de")
                            ? QLocale(QLocale::German, QLocale::Germany)
                            : QLocale(QLocale::English, QLocale::UnitedStates));
    const ScopedFixedClock clock(QDateTime(QDate(2024, 9, 15), QTime(10, 30)));

    UIBaseViewController* editor = nullptr;
    // Stays null for the repetition editor, which has no wheel, and the wheel checks below are
    // then skipped.
    QWidget* wheel = nullptr;
    QList<QWidget*> rows;
    switch (kind) {
    case Editor::Date: {
        auto* date = new DateEditViewController(QDate(2024, 9, 30).startOfDay());
        editor = date;
        wheel = date->datePicker();
        break;
    }
    case Editor::ReportBegin:
    case Editor::ReportEnd: {
        auto* period = new SelectPeriodViewController(kind == Editor::ReportEnd ? 1 : 0);
        editor = period;
        wheel = period->datePicker();
        break;
    }
    case Editor::Repetition:
        // Custom is on because the daily row and the count row show only then, and both are among
        // the rows that must be visible.
        editor = new PeriodicityViewController(rule(Periodicity::TypeWeekly, true, 2));
        break;
    }

    // In a popover the editor lies on a stack as the filters' pickers do, in a popover as large
    // as the editor wants below the stack's bar, pointing from the window's top left corner.
    QWidget host;
    EditorStack screens;
    // Points at the widget in which all positions are measured: the stack for the window rows, the
    // popover for the others.
    QWidget* shown = &screens.stack;
    // Becomes null by itself if the popover is deleted early, so the delete at the end cannot free
    // it twice.
    QPointer<PopoverController> popover;
    if (inPopover) {
        host.resize(window);
        host.show();
        auto* stack = new NavigationController(new UIBaseViewController);
        stack->pushViewController(editor, false);
        popover = new PopoverController(stack, &host);
        // The editor asks for room for its content alone. The bar's height is added, or the bar
        // would take that much from the editor.
        const QSize wanted = editor->contentSizeForViewInPopover();
        popover->setPopoverContentSize(
            QSize(wanted.width(), wanted.height() + NavigationBar::kHeight));
        popover->presentPopoverFromRect(QRect(20, 10, 40, 30), &host, UIPopover::kAnyArrowDirection,
                                        false);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        shown = popover;
    } else {
        // The size must be set before push shows the stack, so the editor is laid out at the row's
        // window size from the start.
        screens.stack.resize(window);
        QVERIFY(screens.push(editor));
    }
    if (auto* date = qobject_cast<DateEditViewController*>(editor))
        rows = {date->dateCell()};
    else if (auto* period = qobject_cast<SelectPeriodViewController*>(editor))
        rows = {period->dateCell()};
    else if (auto* repetition = qobject_cast<PeriodicityViewController*>(editor)) {
        // Six rows in all: the switch, the count and the four kinds.
        rows = {repetition->isCustomCell(), repetition->countCell()};
        for (qint32 type : {1, 2, 4, 5})
            rows.append(repetition->periodicityTypeCell(type));
    }
    // Gives the event loop time to finish layout and painting before the picture is taken and
    // positions are read.
    QTest::qWait(50);
    test::saveScreenshot(
        shown, QStringLiteral("small-editor-%1").arg(QString::fromLatin1(QTest::currentDataTag())));

    // Every row and the wheel lie whole inside the screen, the rows clear of the wheel and of
    // each other, the wheel's date shows whole, and no text is cut short.
    const QRect screen(editor->mapTo(shown, QPoint(0, 0)), editor->size());
    QVERIFY(QRect(QPoint(0, 0), shown->size()).contains(screen));
    // Collects the rectangles already checked. Each row is compared with those before it, the
    // wheel first, so each pair is tested once.
    QList<QRect> taken;
    if (wheel) {
        const QRect wheelRect(wheel->mapTo(shown, QPoint(0, 0)), wheel->size());
        QVERIFY(wheel->isVisible());
        QVERIFY(screen.contains(wheelRect));
        // The wheel needs at least its preferred width to show the whole date, so a narrower one
        // counts as cut.
        QVERIFY(wheel->sizeHint().width() <= wheel->width());
        taken.append(wheelRect);
    }
    for (QWidget* row : std::as_const(rows)) {
        QVERIFY(row && row->isVisible());
        const QRect rowRect(row->mapTo(shown, QPoint(0, 0)), row->size());
        QVERIFY(screen.contains(rowRect));
        // Rectangles that only touch do not intersect: a row covering y 0 to 43 and the next
        // starting at 44 pass.
        for (const QRect& other : std::as_const(taken))
            QVERIFY(!other.intersects(rowRect));
        taken.append(rowRect);
    }
    // The search goes through all levels below the shown widget, so titles in the bar are checked
    // along with the editor's rows. Hidden labels are passed over, as they may never have been
    // laid out.
    for (const UILabel* label : shown->findChildren<UILabel*>()) {
        if (label->isVisible())
            QVERIFY2(!label->isTextCut(), qPrintable(label->text()));
    }
    for (const UIThemeButton* button : shown->findChildren<UIThemeButton*>()) {
        if (button->isVisible())
            QCOMPARE(button->displayedTitle(), button->text());
    }
    // In the window rows the pointer is null and the delete does nothing; in the others the
    // popover goes before its host window.
    delete popover;
}

QTEST_MAIN(SmallEditors)
#include "tst_smalleditors.moc"
