/*
 * Drives the budget editor the way the screens do, against a real profile database, and checks
 * what it shows, what lands in table `planItem` and how it closes. An editor is opened either from
 * the list's add button or for a given category and date; both ways end in `showEditor`, which
 * loads the view before a test touches its cells. Each test builds its own `EditorFixture`, so
 * stored rows, alerts, offers and the close count start fresh. Failures are provoked by SQLite
 * triggers, and popover choices by changing the pickers and emitting the popover's signals.
 */
#include "BudgetScreenFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/TransactionType.h"
#include "storage/Statement.h"
#include "support/Screenshots.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/budget/BudgetEditViewController.h"
#include "ui/budget/BudgetPeriodicitySelectViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QListWidget>
#include <QtTest>

using namespace dorvask;
using test::day;
using test::midnight;

namespace {

using Editor = BudgetEditViewController;
using Row = BudgetEditViewController::Row;
using T = TransactionType::Identifier;

// Counts the editor's close notices.
struct CloseCounter : QObject
{
    // Registers without naming a sender, so a close posted by any editor of the test counts. The
    // handler captures `this`, so the counter has to stay where it was built.
    CloseCounter()
    {
        (void)NotificationCenter::defaultCenter().addObserver(
            notifications::kBudgetEditViewControllerClose, this,
            [this](const Notification&) { ++count; });
    }
    int count = 0;
};

// Adds the two ways into the editor, a readable dump of the stored lines and a close counter that
// is already listening before a test can open an editor.
struct EditorFixture : test::BudgetScreenFixture
{
    // The editor as the list's add button opens it, shown.
    Editor* openFromAddButton(BudgetCategoryListViewController& master)
    {
        // Returns null instead of crashing when there is no add button; callers check the result
        // with QVERIFY.
        if (!master.addButton())
            return nullptr;
        master.addButton()->click();
        // The editor is looked up as the last screen presented. An empty list or a screen of
        // another type gives a null stack, which `showEditor` passes on as a null editor.
        const auto screens = presenter->presentedScreens();
        auto* stack =
            screens.isEmpty() ? nullptr : qobject_cast<NavigationController*>(screens.last());
        return showEditor(stack);
    }

    // The editor as the detail page opens it for a category at a date, shown.
    Editor* openForCategory(const std::shared_ptr<Categories>& category, const QDateTime& date)
    {
        // The flow type and category are set before the plan item, and all three before the stack
        // is presented, so the view loads with its data in place. A category with no stored line
        // can be opened this way too.
        auto* editor = new Editor(TableViewStyle::Grouped);
        editor->setFlowType(category->flowType());
        editor->setCategory(category);
        editor->setPlanItem(planItems->planItemForCategory(category, date));
        auto* stack = new NavigationController(editor);
        presenter->presentModal(stack, nullptr, false);
        return showEditor(stack);
    }

    // Both ways of opening meet here. The result is null when there is no stack or its top page is
    // not the editor. Loading the view and running pending events first lets tests read cells and
    // buttons at once.
    Editor* showEditor(NavigationController* stack)
    {
        if (!stack)
            return nullptr;
        auto* editor = qobject_cast<Editor*>(stack->topViewController());
        stack->resize(int(Editor::kWidth), int(Editor::kHeight));
        stack->show();
        if (editor)
            editor->loadViewIfNeeded();
        QCoreApplication::processEvents();
        return editor;
    }

    // Rows of table `planItem`: "key|isIncome|begin" ordered by begin.
    QStringList storedLines() const
    {
        QStringList lines;
        // IFNULL keeps a NULL key apart from an empty one: a line without a category reads
        // "|1|2024-03-01" when its key is empty text, but "<null>|1|2024-03-01" when it is NULL.
        // Sorting by `isIncome` as well fixes the order of an expense and an income line that
        // begin on the same day.
        Statement statement = profile->provider().prepareStatement(
            "SELECT IFNULL(`parentPrimaryKey`, '<null>'), `isIncome`, `beginDate` FROM "
            "`planItem` ORDER BY `beginDate`, `isIncome`");
        while (profile->provider().sqlite3_step(statement) == SQLITE_ROW) {
            lines << QStringLiteral("%1|%2|%3")
                         .arg(QString::fromUtf8(reinterpret_cast<const char*>(
                             sqlite3_column_text(statement.get(), 0))))
                         .arg(sqlite3_column_int(statement.get(), 1))
                         .arg(
                             QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement.get(), 2))
                                 .date()
                                 .toString(Qt::ISODate));
        }
        return lines;
    }

    // Lives as long as the fixture, so a test can compare the count with exactly 0 or 1.
    CloseCounter closes;
};

// Gives null both when no popover is open and when it holds another kind of page. `Content` can't
// be deduced from the argument, so callers name it.
template <class Content>
Content* popoverContent(Editor* editor)
{
    PopoverController* popover = editor->currentPopover();
    return popover ? qobject_cast<Content*>(popover->contentViewController()) : nullptr;
}

// Chooses the wheels of the rule popover and closes it by a click outside.
void chooseRule(Editor* editor, int count, int unitRow)
{
    // The popover must be opened through the row first, because the rule page is read from it.
    editor->selectRow(Row::Periodicity);
    auto* rule = popoverContent<BudgetPeriodicitySelectViewController>(editor);
    QVERIFY(rule);
    // `count` is the number shown to the user while picker rows start at 0, so "every 3" selects
    // row 2. Unit row 0 is weeks and row 1 is months, as the tests below use them.
    rule->countPicker()->setCurrentRow(count - 1);
    rule->unitPicker()->setCurrentRow(unitRow);
    // Callers read the rule and the dates right after this, so the editor must have applied the
    // choice by the time the emit returns.
    emit editor->currentPopover()->popoverDidDismiss();
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in `_data` is not a test itself but feeds
// its rows to the slot of the same name.
class BudgetEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void addButtonOpensAFreshMonthlyLine();
    void saveWithoutCategoryStoresAWholeFlowLine();
    void failedSaveKeepsTheEditorAsItWas();
    void deleteButtonOnlyForACategoryWithLines_data();
    void deleteButtonOnlyForACategoryWithLines();
    void confirmedDeleteRemovesEveryLineOfTheCategory();
    void failedDeleteKeepsTheEditorOpen();
    void deleteWithoutCategoryStaysInItsFlow();
    void parentCategoryIsRefused();
    void cancelPostsTheClose();
    void datesAndRule_data();
    void datesAndRule();
    void choosingACategoryTakesItsLine();
};

void BudgetEditorTest::addButtonOpensAFreshMonthlyLine()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);

    QVERIFY(editor->newBudget());
    // A new budget has five rows here, while an editor opened for a category has four, see
    // `deleteButtonOnlyForACategoryWithLines`.
    QCOMPARE(editor->rowsInSection(0).size(), 5);
    QCOMPARE(editor->rowsInSection(1).size(), 3);
    // The flow follows the list the add button belongs to: 2 here, and 1 once the list is switched
    // to income, as the next test does.
    QCOMPARE(editor->flowType(), 2);
    QCOMPARE(editor->planItem()->beginDate(), midnight(2024, 3, 1));
    QCOMPARE(editor->planItem()->endDate(), midnight(2024, 3, 31));
    QCOMPARE(editor->periodicity()->periodicityType(), qint32(Periodicity::TypeMonthly));
    QCOMPARE(editor->sumCell()->value(), 0.0);
    QCOMPARE(editor->currencyCell()->currency(), f.profile->provider().defaultCurrency());
    const auto classType = std::dynamic_pointer_cast<ClassType>(
        keyedobject::fromVariant(editor->classTypeCell()->item()));
    // Compares shared pointers, so the cell must hold the very object the provider returns, not an
    // equal copy.
    QCOMPARE(classType, f.profile->provider().defaultClassType());
    QVERIFY(!editor->deleteButton());
    QVERIFY(!editor->category());
    test::saveScreenshot(editor->navigationController(), QStringLiteral("budget_editor_new"));
}

void BudgetEditorTest::saveWithoutCategoryStoresAWholeFlowLine()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    // The list has to be switched and settled before the editor opens, since the editor takes its
    // flow from it on opening.
    master->segmentControl()->setSelectedIndex(BudgetCategoryListViewController::kListIncome);
    f.settleMaster(*master);
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);
    QCOMPARE(editor->flowType(), 1);
    // Seeds a key so that the empty optional after saving proves the save cleared it, rather than
    // that it was never set.
    master->setAddItemPrimaryKey(QStringLiteral("earlier"));

    editor->saveButtonTap();

    // Nothing stands before the first bar: the line belongs to the whole income flow and not to a
    // category.
    QCOMPARE(f.storedLines(), QStringList{QStringLiteral("|1|2024-03-01")});
    QCOMPARE(master->addItemPrimaryKey(), std::nullopt);
    QVERIFY(editor->isFinished());
    QCOMPARE(f.closes.count, 1);
}

void BudgetEditorTest::failedSaveKeepsTheEditorAsItWas()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);
    // Differs from the initial 0, so the check after the failed save can tell kept input from a
    // reset form.
    editor->sumCell()->setValue(250);
    // RAISE(ABORT) makes SQLite refuse the INSERT, so the save fails inside the database. The
    // expected outcome is one error alert, no close and an untouched form.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON `planItem` "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    editor->saveButtonTap();

    QVERIFY(!editor->isFinished());
    QCOMPARE(f.closes.count, 0);
    QCOMPARE(editor->sumCell()->value(), 250.0);
    QCOMPARE(editor->planItem()->beginDate(), midnight(2024, 3, 1));
    QVERIFY(f.storedLines().isEmpty());
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void BudgetEditorTest::deleteButtonOnlyForACategoryWithLines_data()
{
    QTest::addColumn<bool>("hasLine");
    QTest::newRow("with a stored line") << true;
    QTest::newRow("without one") << false;
}

void BudgetEditorTest::deleteButtonOnlyForACategoryWithLines()
{
    QFETCH(bool, hasLine);
    EditorFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    if (hasLine)
        QVERIFY(!f.insertPlanLine(food->primaryKey(), 100, midnight(2024, 3, 1),
                                  midnight(2024, 3, 31), 4)
                     .isEmpty());

    Editor* editor = f.openForCategory(food, midnight(2024, 3, 1));

    QVERIFY(!editor->newBudget());
    QCOMPARE(editor->rowsInSection(0).size(), 4);
    // QCOMPARE wants both sides of one type, hence the cast of the button pointer to bool.
    QCOMPARE(bool(editor->deleteButton()), hasLine);
    QCOMPARE(editor->category(), food);
}

void BudgetEditorTest::confirmedDeleteRemovesEveryLineOfTheCategory()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    // Food gets lines in two different years and Car gets one. The editor is opened for March
    // 2024, yet deleting must also take the January 2023 line and leave Car's alone.
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 50, midnight(2023, 1, 1), midnight(2023, 1, 31), 4)
             .isEmpty());
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4)
             .isEmpty());
    QVERIFY(!f.insertPlanLine(car->primaryKey(), 70, midnight(2024, 3, 1), midnight(2024, 3, 31), 4)
                 .isEmpty());
    Editor* editor = f.openForCategory(food, midnight(2024, 3, 1));
    QVERIFY(editor->deleteButton());

    editor->deleteButton()->click();
    QCOMPARE(f.shell->offers().size(), 1);
    QCOMPARE(f.shell->offers().first().message, Strings::text("DeleteItemButtonTitle"));
    // Deleting goes through a question: the first argument picks the offer, counted from 0, and
    // the second its button, where 1 confirms and 0 cancels.
    QVERIFY(f.shell->answerOffer(0, 1));

    QCOMPARE(f.storedLines(),
             QStringList{QStringLiteral("%1|0|2024-03-01").arg(car->primaryKey())});
    QVERIFY(editor->isFinished());
    QCOMPARE(f.closes.count, 1);
}

void BudgetEditorTest::failedDeleteKeepsTheEditorOpen()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4)
             .isEmpty());
    Editor* editor = f.openForCategory(food, midnight(2024, 3, 1));
    // Differs from the stored 100, so a form reloaded from the database after the failure would be
    // noticed.
    editor->sumCell()->setValue(75);
    // SQLite triggers fire per row, so this one refuses only because Food has a stored line to
    // delete.
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON `planItem` "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

    editor->deleteButtonClick();
    QVERIFY(f.shell->answerOffer(0, 1));

    QVERIFY(!editor->isFinished());
    QCOMPARE(f.closes.count, 0);
    QCOMPARE(editor->sumCell()->value(), 75.0);
    QCOMPARE(f.storedLines().size(), 1);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});

    // The cancel button of the question does nothing either.
    editor->deleteButtonClick();
    // Answered offers stay in the list, so the second question has index 1.
    QVERIFY(f.shell->answerOffer(1, 0));
    QVERIFY(!editor->isFinished());
}

void BudgetEditorTest::deleteWithoutCategoryStaysInItsFlow()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    // Whole-flow lines of income and expense both lack a category and differ only in the last
    // argument, the income flag. The delete button and the delete itself must therefore go by flow
    // as well.
    QVERIFY(
        !f.insertPlanLine(QString(), 500, midnight(2024, 3, 1), midnight(2024, 3, 31), 4, 1, true)
             .isEmpty());
    const auto expense = CategoryLogic::unCategorizedCategory(Categories::kExpense);

    // Only an income whole-flow line: nothing of the expense side to delete.
    Editor* incomeOnly = f.openForCategory(expense, midnight(2024, 3, 1));
    QVERIFY(!incomeOnly->deleteButton());
    // Closes the first editor before the expense line is added; the second one is opened
    // afterwards and finds that line.
    incomeOnly->cancelButtonTap();

    QVERIFY(
        !f.insertPlanLine(QString(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4, 1, false)
             .isEmpty());
    Editor* editor = f.openForCategory(expense, midnight(2024, 3, 1));
    QVERIFY(editor->deleteButton());
    editor->deleteButtonClick();
    QVERIFY(f.shell->answerOffer(0, 1));

    // Both lines had the same key and begin date, so the surviving income line shows that the
    // delete was limited to the expense flow.
    QCOMPARE(f.storedLines(), QStringList{QStringLiteral("|1|2024-03-01")});
    QVERIFY(editor->isFinished());
}

void BudgetEditorTest::parentCategoryIsRefused()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    const auto home = f.addCategory(QStringLiteral("Home"), Categories::kExpense);
    // Having Power as a child is what makes Home a parent. The editor still opens for it; the
    // refusal comes on saving, as a plain alert rather than a database error.
    QVERIFY(f.addCategory(QStringLiteral("Power"), Categories::kExpense, home));
    Editor* editor = f.openForCategory(home, midnight(2024, 3, 1));

    editor->saveButtonTap();

    QVERIFY(!editor->isFinished());
    QCOMPARE(f.closes.count, 0);
    QCOMPARE(f.shell->alerts(), QStringList{Strings::text("ParentCategoryUseError")});
    QVERIFY(f.storedLines().isEmpty());
}

void BudgetEditorTest::cancelPostsTheClose()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);

    editor->cancelButtonTap();

    QCOMPARE(f.closes.count, 1);
    QVERIFY(f.storedLines().isEmpty());
    QVERIFY(f.presenter->calls().last().startsWith(QStringLiteral("dismiss")));
}

// Each row names a step for `datesAndRule` and the dates the plan item must have afterwards. An
// invalid QDateTime stands for a line without an end.
void BudgetEditorTest::datesAndRule_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("a fresh monthly line")
        << QStringLiteral("none") << midnight(2024, 3, 1) << midnight(2024, 3, 31);
    // 1 March 2024 is a Friday, so going weekly moves the begin back to Monday 26 February and the
    // end to Sunday 3 March.
    QTest::newRow("month to week")
        << QStringLiteral("week") << midnight(2024, 2, 26) << midnight(2024, 3, 3);
    QTest::newRow("month to week, open end")
        << QStringLiteral("week open") << midnight(2024, 2, 26) << QDateTime();
    // Three months counted from 1 March cover March, April and May, which gives 31 May.
    QTest::newRow("every 3 months")
        << QStringLiteral("3 months") << midnight(2024, 3, 1) << midnight(2024, 5, 31);
    QTest::newRow("earlier begins")
        << QStringLiteral("top more") << midnight(2023, 9, 1) << midnight(2023, 9, 30);
    QTest::newRow("later ends") << QStringLiteral("end more") << midnight(2024, 3, 1)
                                << midnight(2025, 1, 31);
    QTest::newRow("open line gets the first end")
        << QStringLiteral("open end picker") << midnight(2024, 3, 1) << midnight(2024, 3, 31);
    QTest::newRow("cleared end") << QStringLiteral("clear") << midnight(2024, 3, 1) << QDateTime();
}

void BudgetEditorTest::datesAndRule()
{
    QFETCH(QString, step);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    EditorFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    // The expected dates in the table are all worked out from this month, so it is checked before
    // anything else.
    QCOMPARE(master->beginDate(), midnight(2024, 3, 1));
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);

    if (step == QLatin1String("none")) {
        // Opening the begin picker must not change the line by itself. Row 0 is the "..." entry,
        // so row 6 is date index 5, which is March.
        editor->selectRow(Row::BeginDate);
        QListWidget* picker = editor->datePicker();
        QVERIFY(picker);
        QCOMPARE(picker->count(), 13);
        QCOMPARE(picker->currentRow(), 6);
        QCOMPARE(picker->item(0)->text(), QStringLiteral("..."));
    } else if (step.startsWith(QLatin1String("week"))) {
        // The end is cleared before the rule changes, to show that a new rule does not give an
        // open line an end again.
        if (step.endsWith(QLatin1String("open")))
            editor->clearEndDateButton()->click();
        chooseRule(editor, 1, 0);
        QCOMPARE(editor->periodicity()->periodicityType(), qint32(Periodicity::TypeWeekly));
    } else if (step == QLatin1String("3 months")) {
        chooseRule(editor, 3, 1);
        QVERIFY(editor->periodicity()->isCustom());
        // The begins still step one month.
        QCOMPARE(editor->beginDatesArray().value(6), midnight(2024, 4, 1));
        // Ends step by the whole rule: index 0 is 31 May and index 1 is three months later, 31
        // August.
        QCOMPARE(editor->endDatesArray().value(1), midnight(2024, 8, 31));
    } else if (step == QLatin1String("top more")) {
        editor->selectRow(Row::BeginDate);
        // Choosing "..." puts ten earlier months in front, so March moves from date index 5 to 15.
        // Row 10 is then index 9, six months before March: September 2023.
        editor->datePicker()->setCurrentRow(0);
        QCOMPARE(editor->datePicker()->currentRow(), 10);
        QCOMPARE(editor->beginDatesArray().size(), 21);
    } else if (step == QLatin1String("end more")) {
        editor->selectRow(Row::EndDate);
        QListWidget* picker = editor->datePicker();
        QCOMPARE(picker->count(), 11);
        // The last row asks for later ends. The dates start at 31 March 2024 with no "..." above
        // them, so row 10 is date index 10, ten months on: 31 January 2025.
        picker->setCurrentRow(picker->count() - 1);
        QCOMPARE(editor->endDatesArray().size(), 20);
        QCOMPARE(picker->currentRow(), 10);
    } else if (step == QLatin1String("open end picker")) {
        editor->clearEndDateButton()->click();
        QVERIFY(!editor->planItem()->endDate().isValid());
        // Merely opening the end picker on an open line selects row 0 and makes that first end, 31
        // March, the line's end, so the clear button is back.
        editor->selectRow(Row::EndDate);
        QVERIFY(!editor->clearEndDateButton()->isHidden());
        QCOMPARE(editor->datePicker()->currentRow(), 0);
    } else if (step == QLatin1String("clear")) {
        editor->clearEndDateButton()->click();
        QCOMPARE(editor->endDateCell()->textField()->text(), Strings::text("EmptyTitle"));
        // With no end left there is nothing to clear, so the button hides.
        QVERIFY(editor->clearEndDateButton()->isHidden());
    }

    QCOMPARE(editor->planItem()->beginDate(), begin);
    QCOMPARE(editor->planItem()->endDate(), end);
}

void BudgetEditorTest::choosingACategoryTakesItsLine()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    // The stored line differs from a fresh one in sum, begin, end and rule, so taking it over is
    // visible.
    QVERIFY(
        !f.insertPlanLine(food->primaryKey(), 300, midnight(2024, 1, 1), QDateTime(), 5).isEmpty());
    auto master = f.shownMaster();
    Editor* editor = f.openFromAddButton(*master);
    QVERIFY(editor);
    // Both typed values, 12 and every two weeks, differ from Food's line, so none of them can pass
    // for the loaded ones.
    editor->sumCell()->setValue(12);
    chooseRule(editor, 2, 0);

    editor->selectRow(Row::Category);
    auto* stack = popoverContent<NavigationController>(editor);
    QVERIFY(stack);
    // Stands in for a tap in the category list: the page passes itself as sender and the category
    // wrapped in a QVariant.
    emit stack->topViewController()->itemSelected(stack->topViewController(),
                                                  keyedobject::toVariant(food));

    QCOMPARE(editor->category(), food);
    // The category's yearly rule and its plan for the year replace what was typed.
    QCOMPARE(editor->periodicity()->periodicityType(), qint32(Periodicity::TypeYearly));
    QCOMPARE(editor->periodicity()->count(), 1);
    QCOMPARE(editor->sumCell()->value(), 300.0);
    QCOMPARE(editor->planItem()->parentPrimaryKey(), food->primaryKey());
    QVERIFY(!editor->categoryCell()->clearButton()->isHidden());

    // Saving with a category hands its key to the list, whereas a save without one clears it, as
    // `saveWithoutCategoryStoresAWholeFlowLine` checks.
    editor->saveButtonTap();
    QCOMPARE(master->addItemPrimaryKey(), std::optional<QString>(food->primaryKey()));
}

// Supplies `main()` with the application object that the widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(BudgetEditorTest)
#include "tst_budgeteditor.moc"
