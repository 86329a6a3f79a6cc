/*
 * Drives the budget's transaction list through its real widgets against a stored profile and
 * checks what it shows, what it writes and what it asks the editor for. A fixture opens the list
 * in a navigation stack, replaces the transaction editor with a recorder and captures analytics.
 * Loads and writes finish asynchronously, so a test acts, waits for the table's queue and the list
 * to go idle, and then compares rows. The list has two modes: the rows of a category over a
 * period, and the candidate transactions offered for a statement line.
 */
#include "BudgetScreenFixture.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "import/StatementTestFixture.h"
#include "model/Categories.h"
#include "model/OfxTransaction.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "ui/budget/TransactionListViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/TransactionEditorOpener.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dorvask;
using test::midnight;

namespace {

using List = TransactionListViewController;

// Local time. An impossible date is not rolled over: day 31 of April would give an invalid value,
// so pass real calendar days.
QDateTime at(int year, int month, int dayOfMonth, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute, second));
}

// Records what the list asks the transaction editor for.
struct EditorRequests
{
    // Requests in the order they were made; tests check both the count and the first entry.
    QList<TransactionEditorRequest> requests;

    EditorRequests()
    {
        // The opener captures `this`, so the recorder must stay at one address; the deleted copy
        // operations keep it there. Each request gets the same static controller back as its
        // editor.
        setTransactionEditorOpener([this](const TransactionEditorRequest& request) {
            requests.append(request);
            static UIBaseViewController editor;
            return &editor;
        });
    }
    // Removes the opener, which would otherwise keep a pointer to the destroyed recorder.
    ~EditorRequests() { setTransactionEditorOpener({}); }
    EditorRequests(const EditorRequests&) = delete;
    EditorRequests& operator=(const EditorRequests&) = delete;
};

// An open profile in Berlin (weeks start on Monday) with an expense category `food`, the
// list in its own navigation stack as the budget page shows it, and analytics recorded.
struct ListFixture : test::BudgetScreenFixture
{
    // Leaves `food` null when the profile did not open or the category was not added, which is why
    // the tests check both `isValid()` and `food` first.
    ListFixture()
    {
        Analytics::instance().setSink(events);
        if (isValid())
            food = addCategory(QStringLiteral("Food"), Categories::kExpense);
    }
    // Takes the list's stack down while the sink, the recorder and the base fixture still exist,
    // and then detaches the sink from the shared Analytics instance so that the next test starts
    // without it.
    ~ListFixture()
    {
        stack.reset();
        Analytics::instance().setSink(nullptr);
    }
    ListFixture(const ListFixture&) = delete;
    ListFixture& operator=(const ListFixture&) = delete;

    // Opens register mode. `index` selects the kind of period: 0 week, 1 month, 2 year, 3 custom.
    // Without dates the list works out the bounds itself. The view is loaded by `show()` before
    // `selectPeriod()` runs, so the choice reaches a list that is already built.
    List* open(const std::shared_ptr<Categories>& category, int index, const QDateTime& begin = {},
               const QDateTime& end = {})
    {
        list = new List;
        list->setCategory(category);
        show();
        list->selectPeriod(index, begin, end);
        return list;
    }

    // Confirmation mode for a statement line, opened from a stand-in of the line's editor.
    List* openCandidates(const std::shared_ptr<OfxTransaction>& line)
    {
        // The line editor gets a stack of its own and becomes the list's delegate before the list
        // is shown. The accessory button is later expected to present over exactly this stack.
        lineEditor = new UIBaseViewController;
        editorStack = std::make_unique<NavigationController>(lineEditor);
        list = new List(line, nullptr);
        list->setDelegate(lineEditor);
        show();
        return list;
    }

    // Needs `list` to be set. The fixed size gives the rows room to be laid out and clicked, and
    // processing events lets the pending show and layout work run before a test touches the
    // widgets.
    void show()
    {
        stack = std::make_unique<NavigationController>(list);
        stack->resize(320, 600);
        stack->show();
        list->loadViewIfNeeded();
        QCoreApplication::processEvents();
    }

    // Lets every load, conduct and roll-back the list started finish and land.
    [[nodiscard]] bool waitForList() const
    {
        // Waits in two steps: first for the table's loading queue to run dry, then for the list
        // itself to report idle, with the event loop running so that results can be delivered. No
        // list, no table or a timeout gives false, so the caller's QVERIFY fails.
        UIBaseTableView* table = list ? list->tableView() : nullptr;
        if (!table || !test::waitForIdle(table->q_loadTransactionData()))
            return false;
        return QTest::qWaitFor([this] { return list->isIdle(); }, 30000);
    }

    // A null entry becomes an empty string instead of being skipped, so positions here match
    // positions in `array()`.
    [[nodiscard]] QStringList keys() const
    {
        QStringList shown;
        for (const auto& t : list->array())
            shown.append(t ? t->primaryKey() : QString());
        return shown;
    }

    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : events->events())
            names.append(event.name);
        return names;
    }

    // Scrolls first so that the row is on screen when its cell is asked for. Gives null if there
    // is no such cell or it is of another class. Tests fetch the cell again after a reload instead
    // of keeping the pointer.
    [[nodiscard]] BillTableViewCell* cell(int row) const
    {
        UIBaseTableView* table = list->tableView();
        table->scrollToRowAtIndexPath(IndexPath{0, row});
        return qobject_cast<BillTableViewCell*>(table->cellForRowAtIndexPath(IndexPath{0, row}));
    }

    // A one-off planned bill of the category on the cash account.
    TransactionPtr addPlanned(const std::shared_ptr<Categories>& category, const QDateTime& date,
                              double sum = 10)
    {
        // The bill occurs once, so it contributes a single occurrence to a period. A refused store
        // returns null, which callers check.
        TransactionPtr t = make(Transaction::Planned, date, Periodicity::TypeOnce, 1, cash);
        t->setCategory(category);
        t->setSum(sum);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // Counts in the database, not in the list, so a test can tell a row that merely looks
    // conducted from one that was stored. Class type 0 is a registered transaction; deleted rows
    // are left out.
    [[nodiscard]] int storedRegistered() const
    {
        return profile
            ->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                       "`transactionClassType` = 0 AND `isDeleted` = 0"))
            .toInt();
    }

    // Shared with Analytics while the fixture lives, and kept here so that tests can read and
    // clear what was recorded.
    std::shared_ptr<RecordingAnalyticsSink> events = std::make_shared<RecordingAnalyticsSink>();
    EditorRequests editor;
    std::shared_ptr<Categories> food;
    // A guarded pointer that turns null once the list is destroyed; `waitForList()` relies on this
    // to fail cleanly instead of using a dead list.
    QPointer<List> list;
    std::unique_ptr<NavigationController> stack;
    QPointer<UIBaseViewController> lineEditor;
    // Outlives `stack`, which the destructor body resets before any member is destroyed, so the
    // delegate's stack is still there while the list's stack is taken down.
    std::unique_ptr<NavigationController> editorStack;
};

} // namespace

// Each slot builds its own fixture, so no stored rows pass from one test or data row to the next.
// Slots ending in `_data` supply the rows for the slot of the same name.
class TransactionList : public QObject
{
    Q_OBJECT

private slots:
    void subcategoriesListBlockByBlockNewestFirst();
    void steppingTwiceQuicklyShowsOnlyTheSecondPeriod();
    void addTakesADayOfTheShownPeriod_data();
    void addTakesADayOfTheShownPeriod();
    void checkButtonKeepsTheRow_data();
    void checkButtonKeepsTheRow();
    void rowTapOpensTheStoredTransaction();
    void candidateTapHandsItBackAndAccessoryOpensTheEditor();
    void candidatesFollowTheRegister();
};

// A parent category lists its subcategories one after another, newest first inside each block
// rather than across the whole list. It also checks that a change in the register reloads the
// list.
void TransactionList::subcategoriesListBlockByBlockNewestFirst()
{
    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    auto groceries = f.addCategory(QStringLiteral("Groceries"), Categories::kExpense, f.food);
    auto dining = f.addCategory(QStringLiteral("Dining"), Categories::kExpense, f.food);
    QVERIFY(groceries && dining);
    const auto g1 = f.addFact(TransactionType::Expense, f.cash, 5, at(2024, 3, 3, 9), groceries);
    const auto g2 = f.addFact(TransactionType::Expense, f.cash, 6, at(2024, 3, 28, 9), groceries);
    const auto d1 = f.addFact(TransactionType::Expense, f.cash, 7, at(2024, 3, 5, 9), dining);
    const auto planned = f.addPlanned(dining, at(2024, 3, 20, 9));
    // The parent's own row, a row of another month and a row of the last day's evening.
    QVERIFY(f.addFact(TransactionType::Expense, f.cash, 8, at(2024, 3, 7, 9), f.food));
    QVERIFY(f.addFact(TransactionType::Expense, f.cash, 9, at(2024, 4, 1, 9), groceries));
    // At 23:30 on 31 March this row is in the month only if the period covers its last day to the
    // end.
    const auto late =
        f.addFact(TransactionType::Expense, f.cash, 4, at(2024, 3, 31, 23, 30), groceries);
    QVERIFY(g1 && g2 && d1 && planned && late);

    f.open(f.food, BudgetCategoryListViewController::kPeriodMonth);
    QVERIFY(f.waitForList());
    QCOMPARE(f.list->beginDate(), midnight(2024, 3, 1));

    // Blocks follow the order of `categoryArray()`, which the test does not assume. Groceries
    // gives 31, 28 and 3 March, Dining the bill of 20 March and the fact of 5 March: five rows.
    // The parent's own row and the April row are not expected.
    QStringList expected;
    for (const auto& child : f.food->categoryArray()) {
        if (child == groceries)
            expected << late->primaryKey() << g2->primaryKey() << g1->primaryKey();
        else
            expected << QStringLiteral("planned") << d1->primaryKey();
    }
    QStringList shown = f.keys();
    // The planned bill shows as its occurrence, a row of its own.
    const qsizetype occurrence = expected.indexOf(QStringLiteral("planned"));
    // Guards the indexed access below: a missing row fails the test here instead of reading past
    // the end.
    QVERIFY(occurrence >= 0 && occurrence < shown.size());
    QVERIFY(f.list->array().at(occurrence)->hasPlanTransaction());
    QCOMPARE(f.list->array().at(occurrence)->planPrimaryKey(), planned->primaryKey());
    // An occurrence does not carry a key known beforehand, so once its plan key is checked a
    // placeholder takes its place and the whole order can be compared at once.
    shown[occurrence] = QStringLiteral("planned");
    QCOMPARE(shown, expected);
    QCOMPARE(f.list->tableView()->numberOfRowsInSection(0), expected.size());
    QVERIFY(f.cell(0));
    // Opening the editor from an accessory button belongs to confirmation mode; here the button is
    // absent or hidden.
    QVERIFY(!f.cell(0)->accessoryButton() || !f.cell(0)->accessoryButton()->isVisible());

    // A change in the register loads the list again and tells the budget screens.
    int updates = 0;
    // Declared after `updates`, so it is destroyed before the counter its handler writes to.
    QObject observer;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kTransactionsUpdate, &observer,
        [&updates](const Notification&) { ++updates; });
    const auto added =
        f.addFact(TransactionType::Expense, f.cash, 3, at(2024, 3, 10, 9), groceries);
    QVERIFY(added);
    f.logic->perform();
    // Polls for the new key first, because the reload may not have begun when `perform()` returns
    // and an idle list alone would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(f.keys().contains(added->primaryKey()), 30000);
    QVERIFY(f.waitForList());
    QVERIFY(updates >= 1);
    // Five rows before, six now: the reload replaced the array and did not append to it.
    QCOMPARE(f.keys().size(), expected.size() + 1);
}

// Moves from March through April to May without waiting. The late result for April must neither
// replace May's rows nor be applied on the way.
void TransactionList::steppingTwiceQuicklyShowsOnlyTheSecondPeriod()
{
    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    const auto april = f.addFact(TransactionType::Expense, f.cash, 5, at(2024, 4, 10, 9), f.food);
    const auto may = f.addFact(TransactionType::Expense, f.cash, 6, at(2024, 5, 10, 9), f.food);
    QVERIFY(april && may);
    f.open(f.food, BudgetCategoryListViewController::kPeriodMonth);
    QVERIFY(f.waitForList());
    QVERIFY(f.keys().isEmpty());

    // Created after the first load has landed, so it counts the arrays applied by the two steps
    // and not March's.
    QSignalSpy applied(f.list.data(), &List::arrayApplied);
    // The test does not run the event loop between the clicks, so May is chosen before April's
    // result is waited for.
    f.list->periodView()->rightButtonClick();
    f.list->periodView()->rightButtonClick();
    QVERIFY(f.waitForList());
    QCOMPARE(f.list->beginDate(), midnight(2024, 5, 1));
    QCOMPARE(f.keys(), QStringList{may->primaryKey()});
    // April's load came back after the user had left April and was dropped.
    QCOMPARE(applied.size(), 1);
    QCOMPARE(f.list->tableView()->numberOfRowsInSection(0), 1);
}

// Expected dates keep the clock's time, 14:05:09. A month or year takes today's day number in the
// period's first month, cut to that month's length. A week or custom span takes today if it holds
// today, and its first day otherwise.
void TransactionList::addTakesADayOfTheShownPeriod_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime monday = at(2025, 3, 31, 14, 5, 9);
    const QDateTime sunday = at(2025, 4, 6, 14, 5, 9);
    // April has no 31st: the date stays in the shown month.
    QTest::newRow("month stepped to April")
        << monday << 1 << QDateTime() << QDateTime() << 1 << at(2025, 4, 30, 14, 5, 9);
    QTest::newRow("this month") << monday << 1 << QDateTime() << QDateTime() << 0 << monday;
    // Today is inside the year, yet the expected date is 31 January: day 31 is kept and the month
    // comes from the start of the period.
    QTest::newRow("year") << monday << 2 << QDateTime() << QDateTime() << 0
                          << at(2025, 1, 31, 14, 5, 9);
    QTest::newRow("one-day custom period")
        << monday << 3 << midnight(2025, 3, 12) << midnight(2025, 3, 12) << 0
        << at(2025, 3, 12, 14, 5, 9);
    // 10 to 16 March ends before 31 March, so the first day is taken.
    QTest::newRow("week before today") << monday << 0 << midnight(2025, 3, 10)
                                       << midnight(2025, 3, 16) << 0 << at(2025, 3, 10, 14, 5, 9);
    QTest::newRow("week after today") << monday << 0 << midnight(2025, 4, 7)
                                      << midnight(2025, 4, 13) << 0 << at(2025, 4, 7, 14, 5, 9);
    // The period's last day is today and counts whole.
    QTest::newRow("week ending today")
        << sunday << 0 << midnight(2025, 3, 31) << midnight(2025, 4, 6) << 0 << sunday;
    // 25 March to 2 April crosses a month end and still contains 31 March, so today wins over the
    // first day.
    QTest::newRow("custom span holding today")
        << monday << 3 << midnight(2025, 3, 25) << midnight(2025, 4, 2) << 0 << monday;
}

// Opens the period, steps forward if the row asks for it, presses the add button and inspects the
// draft handed to the editor.
void TransactionList::addTakesADayOfTheShownPeriod()
{
    QFETCH(QDateTime, now);
    QFETCH(int, index);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(int, steps);
    QFETCH(QDateTime, expected);

    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    // Set before the list opens, because both the period shown and the draft's date depend on the
    // current time. It is released before the fixture is destroyed.
    ScopedFixedClock clock(now);
    f.open(f.food, index, begin, end);
    for (int i = 0; i < steps; ++i)
        f.list->periodView()->rightButtonClick();
    QVERIFY(f.waitForList());

    // The choice is the budget tab's too; a custom one is stored as the budget period.
    QCOMPARE(f.settings()->budgetFiltrPeriod(), index);
    if (index == 3) {
        QCOMPARE(f.settings()->budgetPeriodBeginDate(), begin);
        QCOMPARE(f.settings()->budgetPeriodEndDate(), end);
    }

    // The button is looked up by its object name, so renaming it in the list breaks this test.
    auto* add = f.list->findChild<UIThemeButton*>(QStringLiteral("addButton"));
    QVERIFY(add);
    add->click();
    QCOMPARE(f.editor.requests.size(), 1);
    const TransactionEditorRequest request = f.editor.requests.first();
    QVERIFY(request.item);
    QCOMPARE(request.item->date(), expected);
    QVERIFY(!request.isEditing);
    QVERIFY(request.showClassTypeSegment);
    // The draft starts as a registered expense of the listed category, while
    // `showClassTypeSegment` asks the editor to offer the class type as a choice.
    QCOMPARE(request.item->transactionClassType(), qint32(Transaction::Registered));
    QCOMPARE(request.item->category(), f.food);
    QVERIFY(request.item->transactionType());
    QCOMPARE(request.item->transactionType()->identifier(), qint32(TransactionType::Expense));
    QCOMPARE(f.eventNames().count(QStringLiteral("AddTransactionFromBudget")), 1);
}

// The four combinations of direction and outcome; `refused` means that the database rejects the
// write.
void TransactionList::checkButtonKeepsTheRow_data()
{
    QTest::addColumn<bool>("rollback");
    QTest::addColumn<bool>("refused");

    QTest::newRow("conduct") << false << false;
    QTest::newRow("conduct refused") << false << true;
    QTest::newRow("roll-back") << true << false;
    QTest::newRow("roll-back refused") << true << true;
}

// Conducting a planned occurrence stores a registered transaction, and rolling back removes it
// again. Whether the write succeeds or fails, the row must keep its place and show the stored
// state.
void TransactionList::checkButtonKeepsTheRow()
{
    QFETCH(bool, rollback);
    QFETCH(bool, refused);

    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    QVERIFY(f.addFact(TransactionType::Expense, f.cash, 5, at(2024, 3, 25, 9), f.food));
    const auto planned = f.addPlanned(f.food, at(2024, 3, 20, 9));
    QVERIFY(planned);
    f.open(f.food, BudgetCategoryListViewController::kPeriodMonth);
    QVERIFY(f.waitForList());
    QCOMPARE(f.keys().size(), 2);
    // Newest first puts the fact of 25 March in row 0 and the bill of 20 March in row 1.
    const int row = 1;
    QVERIFY(f.list->array().at(row)->hasPlanTransaction());
    const int registered = f.storedRegistered();

    // A roll-back needs a conducted bill, so one is made through the same button. This has to
    // happen before the triggers exist, or the preparation would be refused too.
    if (rollback) {
        QVERIFY(f.cell(row) && f.cell(row)->registerCheckButton());
        f.cell(row)->registerCheckButton()->click();
        QVERIFY(f.waitForList());
        QCOMPARE(f.list->array().at(row)->transactionClassType(), qint32(Transaction::Registered));
        QCOMPARE(f.storedRegistered(), registered + 1);
    }
    const QStringList writes{QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                             QStringLiteral("DELETE")};
    if (refused) {
        // `arg()` fills both places, giving for example `refuseINSERT BEFORE INSERT`. ABORT makes
        // the statement fail and undoes its changes. Covering three kinds of write means the test
        // need not know which one the list uses.
        for (const QString& write : writes)
            QVERIFY(f.profile->exec(
                QStringLiteral("CREATE TRIGGER refuse%1 BEFORE %1 ON `transactions` BEGIN "
                               "SELECT RAISE(ABORT, 'x'); END")
                    .arg(write)));
    }
    // Taken after the preparation, so in the roll-back cases the conducted bill is already
    // counted. Clearing the events likewise drops the one from that first click.
    const int before = f.storedRegistered();
    f.events->clear();

    BillTableViewCell* cell = f.cell(row);
    QVERIFY(cell && cell->registerCheckButton());
    cell->registerCheckButton()->click();
    QVERIFY(f.waitForList());

    // The row stays where it was and shows what is stored now.
    QCOMPARE(f.keys().size(), 2);
    const std::shared_ptr<Transaction> shown = f.list->array().at(row);
    QVERIFY(shown);
    // The row ends up paid after a successful conduct (false, false) or a refused roll-back (true,
    // true); in the two mixed cases it is planned.
    const bool paid = rollback == refused;
    QCOMPARE(shown->transactionClassType(),
             qint32(paid ? Transaction::Registered : Transaction::Planned));
    // The stored count moves by +1 for a conduct, by -1 for a roll-back and by 0 when the write
    // was refused.
    QCOMPARE(f.storedRegistered(), before + (refused ? 0 : (rollback ? -1 : 1)));
    // After the roll-back the row is an occurrence of the same bill again, not a detached planned
    // copy.
    if (rollback && !refused)
        QCOMPARE(shown->planPrimaryKey(), planned->primaryKey());
    if (refused)
        QCOMPARE(f.shell->errorAlerts().count(Strings::text("ErrorWorkDatabaseMessage")), 1);
    // The whole list is compared, so one click records exactly one event, and it is recorded even
    // if the write is refused.
    QCOMPARE(f.eventNames(),
             QStringList{rollback ? QStringLiteral("RollbackTransactionFromBudgetForm")
                                  : QStringLiteral("ConductTransactionFromBudgetForm")});
    // The button must be usable again after either outcome, or the user could not retry.
    QVERIFY(f.cell(row)->registerCheckButton()->isEnabled());
    // The triggers have to go before the next fact is added, since its INSERT would be refused as
    // well.
    if (refused) {
        for (const QString& write : writes)
            QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER refuse%1").arg(write)));
    }

    // The list listens to the register again.
    const auto added = f.addFact(TransactionType::Expense, f.cash, 3, at(2024, 3, 2, 9), f.food);
    QVERIFY(added);
    f.logic->perform();
    QTRY_VERIFY_WITH_TIMEOUT(f.keys().contains(added->primaryKey()), 30000);
}

// In register mode a tap opens the editor for the stored transaction, and the row neither stays
// selected nor is reported as a chosen item.
void TransactionList::rowTapOpensTheStoredTransaction()
{
    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    const auto first = f.addFact(TransactionType::Expense, f.cash, 5, at(2024, 3, 3, 9), f.food);
    const auto second = f.addFact(TransactionType::Expense, f.cash, 6, at(2024, 3, 9, 9), f.food);
    QVERIFY(first && second);
    f.open(f.food, BudgetCategoryListViewController::kPeriodMonth);
    QVERIFY(f.waitForList());
    QCOMPARE(f.keys(), (QStringList{second->primaryKey(), first->primaryKey()}));

    QSignalSpy chosen(f.list.data(), &UIBaseViewController::itemSelected);
    QTest::mouseClick(f.cell(1), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(f.editor.requests.size(), 1);
    // Compares shared pointers: the editor must receive the very object that was stored, not a
    // copy with the same key.
    QCOMPARE(f.editor.requests.first().item, first);
    QVERIFY(f.editor.requests.first().isEditing);
    // Over the shell's usual screen, not over the popover.
    QVERIFY(!f.editor.requests.first().presenting);
    QVERIFY(!f.cell(1)->isSelected());
    QVERIFY(chosen.isEmpty());

    // While a refresh is held back, a row whose transaction is gone opens nothing and the
    // refresh runs instead.
    QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(second->primaryKey())));
    // The row was deleted directly in the database and refreshes are now held, so the list still
    // shows it when it is tapped.
    f.logic->setWaitPerform(true);
    QTest::mouseClick(f.cell(0), Qt::LeftButton, {}, QPoint(20, 20));
    // The count is still one from the earlier tap. The cleared flag below shows that this tap
    // released the held refresh.
    QCOMPARE(f.editor.requests.size(), 1);
    QVERIFY(!f.logic->waitPerform());
    QTRY_VERIFY_WITH_TIMEOUT(!f.keys().contains(second->primaryKey()), 30000);
    QVERIFY(f.waitForList());
    QCOMPARE(f.keys(), QStringList{first->primaryKey()});
}

// In confirmation mode a tap reports the candidate to whoever opened the list, and the editor is
// reached through the accessory button instead.
void TransactionList::candidateTapHandsItBackAndAccessoryOpensTheEditor()
{
    ListFixture f;
    QVERIFY(f.isValid() && f.food);
    const auto first = f.addFact(TransactionType::Expense, f.cash, 12, at(2024, 3, 3, 9), f.food);
    const auto second = f.addFact(TransactionType::Expense, f.cash, 12, at(2024, 3, 9, 9), f.food);
    QVERIFY(first && second);
    auto line = OfxTransaction::init();
    line->setSum(12);
    OfxTransaction::Candidates candidates;
    // Each candidate wraps one stored transaction. They are set on the line by hand, so no parser
    // is needed here.
    for (const auto& t : {first, second}) {
        auto candidate = std::make_shared<OfxTransaction>();
        candidate->setTransaction(t);
        candidates.append(candidate);
    }
    line->setConfirmationTransactions(candidates);

    List* list = f.openCandidates(line);
    QVERIFY(list->forOfx());
    QVERIFY(!list->periodView());
    // Candidates keep the line's order, 3 March before 9 March, unlike the newest-first register
    // list. There is no wait before this check: the rows must be there once the view has loaded.
    QCOMPARE(f.keys(), (QStringList{first->primaryKey(), second->primaryKey()}));
    QCOMPARE(list->tableView()->numberOfRowsInSection(0), 2);

    QSignalSpy chosen(list, &UIBaseViewController::itemSelected);
    BillTableViewCell* cell = f.cell(1);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(chosen.size(), 1);
    // The signal carries the list first and the chosen item second; unpacking the item must give
    // back the line's own candidate object.
    QCOMPARE(chosen.first().at(0).value<UIBaseViewController*>(), list);
    QCOMPARE(List::candidateFromItem(chosen.first().at(1)), candidates.at(1));
    QVERIFY(f.editor.requests.isEmpty());
    // The choice stays marked, in contrast to a row tapped in register mode.
    QVERIFY(list->tableView()->indexPathForSelectedRow() == std::optional(IndexPath{0, 1}));
    QVERIFY(f.cell(1)->isSelected());

    // The accessory button opens the candidate's transaction over the line editor's stack.
    QVERIFY(f.cell(0) && f.cell(0)->accessoryButton());
    f.cell(0)->accessoryButton()->click();
    QCOMPARE(f.editor.requests.size(), 1);
    QCOMPARE(f.editor.requests.first().item, first);
    QVERIFY(f.editor.requests.first().isEditing);
    QCOMPARE(f.editor.requests.first().presenting.data(),
             static_cast<QWidget*>(f.editorStack.get()));
    // Still the one from the tap: opening the editor does not choose a candidate.
    QCOMPARE(chosen.size(), 1);

    // A change in the register offers the line's candidates again.
    f.logic->perform();
    QVERIFY(f.waitForList());
    QCOMPARE(f.keys(), (QStringList{first->primaryKey(), second->primaryKey()}));
}

// Uses a parsed statement, so the candidates come from matching against the register and can
// change when it does.
void TransactionList::candidatesFollowTheRegister()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    EditorRequests editor;
    const auto handEntered =
        f.addTransaction(TransactionType::Expense, f.checking, 42.0, midnight(2024, 3, 4));
    const auto other =
        f.addTransaction(TransactionType::Expense, f.checking, 42.0, midnight(2024, 3, 6));
    QVERIFY(handEntered && other);
    // The list receives a plain pointer to the parser. The parser is declared before the
    // navigation stack and is therefore destroyed after it.
    const auto parser = f.read(test::sgmlStatement(test::statementRow("1", "-42.00")));
    QVERIFY(f.parsed);
    const auto line = parser->transactions().first();
    // The statement's -42.00 matches both stored expenses of 42.0, although they are dated two
    // days apart.
    QCOMPARE(line->confirmationTransactions().size(), 2);

    auto* list = new List(line, parser.get());
    NavigationController stack(list);
    stack.resize(320, 600);
    stack.show();
    list->loadViewIfNeeded();
    QCOMPARE(list->array().size(), 2);

    // One of them is deleted: the parse offers what is left, and so does the list.
    QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(handEntered->primaryKey())));
    f.logic->perform();
    // Waits for the row count as well as for idle, because the list may still be idle with two
    // rows before the refresh starts.
    QTRY_VERIFY_WITH_TIMEOUT(list->isIdle() && list->array().size() == 1, 30000);
    QVERIFY(test::waitForIdle(list->tableView()->q_loadTransactionData()));
    QCOMPARE(list->array().first()->primaryKey(), other->primaryKey());
    // The list and the line must agree on the candidates after the refresh, so a choice made in
    // the list is one the line still offers.
    QCOMPARE(list->candidates(), line->confirmationTransactions());
    QCOMPARE(list->tableView()->numberOfRowsInSection(0), 1);
    QVERIFY(editor.requests.isEmpty());
}

// Supplies `main()` with an application object for the widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TransactionList)
#include "tst_transactionlist.moc"
