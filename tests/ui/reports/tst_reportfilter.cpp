/*
 * Checks the report filter screen and the pickers it opens for period, lists, accounts, grouping
 * and cleared state. A test seeds the settings, shows the filter, opens a picker from one of its
 * rows and makes a choice; the choice is stored at once, and the filter passes the news on through
 * itemSelected while the picker is still open. Going back brings the filter's row up to date.
 * Spies are attached after the filter is shown, so they count only what the test itself causes,
 * and file writes are counted from a flush for the same reason. The export test does without the
 * filter and pushes the pickers on a plain stack.
 */
#include "ReportFilterFixture.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "support/Screenshots.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/reports/CashFlowReportListViewController.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/ReportGroupViewController.h"
#include "ui/reports/SelectCategoryListViewController.h"
#include "ui/reports/SelectGuidesListViewController.h"
#include "ui/reports/SelectReportPeriodViewController.h"

#include <QDateEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace dorvask;
using Fixture = test::ReportFilterFixture;
using Filter = ReportFilterViewController;

namespace {

QString rowText(const Filter& filter, int row)
{
    return filter.listCell(row)->name()->text();
}

// isHidden() reports the button's own flag, not whether it can be seen on screen, so the answer
// also holds while another screen covers the filter.
bool clearHidden(Filter& filter, int row)
{
    return filter.listCell(row)->clearButton()->isHidden();
}

// Compares records by key, so a list read back from settings matches even if it holds other
// objects for the same records. Absent and empty lists look alike here, and sorting removes the
// order of ticking.
template <class Entity>
QStringList keysOf(const std::optional<QList<std::shared_ptr<Entity>>>& list)
{
    QStringList keys;
    for (const auto& entity : list.value_or(QList<std::shared_ptr<Entity>>()))
        keys.append(entity->primaryKey());
    keys.sort();
    return keys;
}

// The list hands out its items as plain keyed objects; the name comes with BaseGuideObject. An
// item of another kind, or null, gives an empty name.
QString nameOf(const KeyedObjectPtr& object)
{
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object);
    return guide ? guide->name() : QString();
}

// Taps the row of the named item.
[[nodiscard]] bool tick(SelectGuidesListViewController& list, const QString& name)
{
    const QList<KeyedObjectPtr> items = list.items();
    for (int row = 0; row < items.size(); ++row) {
        if (nameOf(items.at(row)) == name) {
            // Calls the table's selection handler directly, so the row need not be scrolled into
            // view. Tapping a ticked row again unticks it.
            list.didSelectRowAtIndexPath(list.tableView(), {0, row});
            return true;
        }
    }
    return false;
}

// Assets are section 0 and liabilities section 1, each counting its rows from 0, so the first
// liability is {1, 0}. False means that no listed account has the name.
[[nodiscard]] bool tick(CashFlowReportListViewController& list, const QString& name)
{
    for (int section = 0; section < 2; ++section) {
        const auto accounts =
            section == 0 ? list.cashFlowAssetsArray() : list.cashFlowLiabilitiesArray();
        for (int row = 0; row < accounts.size(); ++row) {
            if (accounts.at(row)->name() == name) {
                list.didSelectRowAtIndexPath(list.tableView(), {section, row});
                return true;
            }
        }
    }
    return false;
}

// Logic has to be the logic class that serves Entity. The deleted flag is set before the object is
// added, so a deleted record is in the store from the start. Null means there is no such logic or
// the add failed.
template <class Entity, class Logic>
std::shared_ptr<Entity> stored(Fixture& f, const QString& name, bool deleted = false)
{
    auto entity = std::make_shared<Entity>();
    entity->setName(name);
    entity->setIsDeleted(deleted);
    auto* logic = f.profile->provider().logicFor<Logic, Entity>();
    return logic && logic->addObject(entity) ? entity : nullptr;
}

// Accounts need their own helper because BalanceLogic::addObject takes more arguments and the kind
// matters: the account picker offers cash and credit card accounts, but not other assets.
std::shared_ptr<Balance> storedAccount(Fixture& f, const QString& name, qint32 kind,
                                       bool deleted = false)
{
    auto balance = std::make_shared<Balance>();
    balance->setName(name);
    balance->setBalanceType(kind);
    balance->setIsDeleted(deleted);
    auto* logic = f.profile->provider().logicFor<BalanceLogic, Balance>();
    return logic && logic->addObject(balance, true, SyncPtr(), false, false) ? balance : nullptr;
}

} // namespace

// Each test builds its own fixture and profile, so stored values do not carry over from one to the
// next. The analytics sink belongs to the whole process and has to be taken out separately.
class ReportFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void withNothingStoredTheFilterShowsTheMonthAndEveryItem();
    void storedValuesOutsideTheirListsShowNoChoice();
    void clickedRowsOpenTheirPickers_data();
    void clickedRowsOpenTheirPickers();
    void listRowShowsOneItemOrSeveralOrAll_data();
    void listRowShowsOneItemOrSeveralOrAll();
    void storedPayeeKeyThatNamesNothingReadsAll();
    void payeeTicksAreStoredAtOnceAndReachTheTabBeforeTheFilterCloses();
    void clearButtonStoresEveryItemAndTellsTheTab_data();
    void clearButtonStoresEveryItemAndTellsTheTab();
    void groupingAndClearedChoicesAreStoredByTheFilter_data();
    void groupingAndClearedChoicesAreStoredByTheFilter();
    void accountListKeepsTheChartSelectionAndHandsOverOnBack();
    void exportPickersWriteOnlyTheExportKeys();

    void periodPickersCannotCrossTheOtherEnd_data();
    void periodPickersCannotCrossTheOtherEnd();
    void wheelTurnedAwayAndBackStoresTheOpeningDateAgain();
    void typedDateAndReturnStoreItAndLeave();
    void storedBeginAfterTheEndOpensOnTheBoundAndStoresNothing();
    void quickTurnsAreReadAtOnceAndWrittenOnceWhenThePickerCloses();
};

// Runs even when a check has ended the test early, so a recording sink never stays installed for
// the tests that follow.
void ReportFilterTest::cleanup()
{
    Analytics::instance().setSink(nullptr);
}

// With no stored value the period falls back to a whole month, every list row reads "all" and
// grouping falls back to categories. The dates are literals, so the filter has to take March 2026
// as its month whatever the machine's clock says.
void ReportFilterTest::withNothingStoredTheFilterShowsTheMonthAndEveryItem()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.showFilter());

    const QDateTime first(QDate(2026, 3, 1), QTime(0, 0));
    // The end is the last day at midnight, not the last moment of that day.
    const QDateTime last(QDate(2026, 3, 31), QTime(0, 0));
    QCOMPARE(f.filter->beginDate(), first);
    QCOMPARE(f.filter->endDate(), last);
    QCOMPARE(f.filter->periodCell(0)->dateLabell()->text(), datewheel::longText(first));
    QCOMPARE(f.filter->periodCell(1)->dateLabell()->text(), datewheel::longText(last));
    for (int row = 0; row < Filter::kListRows; ++row) {
        QCOMPARE(rowText(*f.filter, row), Strings::text("FiltrTypeAllTitle"));
        QVERIFY(clearHidden(*f.filter, row));
    }
    QCOMPARE(f.filter->groupCell()->textField()->text(), Strings::text("CategoryTypeName"));
    // The grouping row only shows its choice: no clear icon beside it.
    UITextField* groupField = f.filter->groupCell()->textField();
    const QList<QToolButton*> groupButtons = groupField->findChildren<QToolButton*>();
    // isVisibleTo() asks whether a button would show if the field itself were shown, so the check
    // does not depend on the state of the window.
    QVERIFY(std::none_of(
        groupButtons.cbegin(), groupButtons.cend(),
        [groupField](const QToolButton* button) { return button->isVisibleTo(groupField); }));
    test::saveScreenshot(f.stack.get(), QStringLiteral("report-filter"));

    auto* begin = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(begin);
    QCOMPARE(begin->date(), first);
    QCOMPARE(begin->titleText(), Strings::text("InOutcomePeriodBeginTitle"));
    test::saveScreenshot(f.stack.get(), QStringLiteral("report-period-picker"));
    // Both pickers are opened from the filter, so the first has to be left before the second is
    // opened.
    f.back();
    auto* end = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 1);
    QVERIFY(end);
    QCOMPARE(end->date(), last);
    // The picker's own date and the wheel are separate values and have to agree from the start.
    QCOMPARE(end->datePicker()->date(), last.date());
}

// Stored numbers are not trusted to name a row. An unknown grouping leaves its field empty and
// ticks nothing in the picker, while an unknown cleared state reads as "all".
void ReportFilterTest::storedValuesOutsideTheirListsShowNoChoice()
{
    Fixture f;
    f.settings()->setReportsGroup(4);
    f.settings()->setReportsClearedType(5);
    QVERIFY(f.showFilter());
    QCOMPARE(f.filter->groupCell()->textField()->text(), QString());
    // A cleared state of no known kind leaves its row as it was made.
    QCOMPARE(rowText(*f.filter, Filter::kClearedRow), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(clearHidden(*f.filter, Filter::kClearedRow));

    auto* groups = f.open<ReportGroupViewController>(Filter::kGroupSection, 0);
    QVERIFY(groups);
    // Cells are made some time after the picker opens. Waiting for the third row keeps the loop
    // below from using a cell that is not there yet.
    QTRY_VERIFY_WITH_TIMEOUT(groups->tableView()->cellForRowAtIndexPath({0, 2}), 60000);
    for (int row = 0; row < ReportGroupViewController::kRows; ++row) {
        QCOMPARE(groups->tableView()->cellForRowAtIndexPath({0, row})->accessoryType(),
                 UIBaseTableViewCell::AccessoryType::None);
    }
}

void ReportFilterTest::clickedRowsOpenTheirPickers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("row");
    // Compared with the class name from the meta object, which includes the namespace.
    QTest::addColumn<QString>("picker");

    QTest::newRow("end date") << int(Filter::kPeriodSection) << 1
                              << "dorvask::SelectReportPeriodViewController";
    QTest::newRow("payees") << int(Filter::kListSection) << int(Filter::kPayeeRow)
                            << "dorvask::SelectGuidesListViewController";
    QTest::newRow("grouping, clicked on its text")
        << int(Filter::kGroupSection) << 0 << "dorvask::ReportGroupViewController";
}

// Sends a real mouse click instead of calling the selection handler, to prove that labels and
// fields inside a cell do not swallow the click meant for the row.
void ReportFilterTest::clickedRowsOpenTheirPickers()
{
    QFETCH(int, section);
    QFETCH(int, row);
    QFETCH(QString, picker);

    Fixture f;
    QVERIFY(f.showFilter());
    UIBaseTableView* table = f.filter->tableView();
    // The row may lie below the visible part of the table, so it is scrolled in before its cell is
    // asked for.
    table->scrollToRowAtIndexPath({section, row});
    UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({section, row});
    QVERIFY(cell);
    // Right of the caption, where the value or the date is shown: the click goes to whatever
    // is shown there, as a user's would.
    const QPoint point(cell->width() / 2, cell->height() / 2);
    // childAt() returns null where only the cell itself lies under the point, and then the cell
    // takes the click.
    QWidget* target = cell->childAt(point);
    if (target == nullptr)
        target = cell;
    // The point is given in the cell's coordinates and has to be turned into the target's. In a
    // cell of 320 by 44 it is (160, 22); for a child at (150, 10) that becomes (10, 12).
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(cell, point));

    UIBaseViewController* top = f.stack->topViewController();
    QVERIFY(top != f.filter);
    QCOMPARE(QString::fromLatin1(top->metaObject()->className()), picker);
}

void ReportFilterTest::listRowShowsOneItemOrSeveralOrAll_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("ticks");
    // With one tick this is the item's own name; otherwise it is the key of a text to look up.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clearShown");
    QTest::addColumn<bool>("iconShown");

    // -1 ticks every listed item.
    QTest::newRow("one class: its name and icon")
        << SelectGuidesListViewController::kTagClassType << 1 << "Boat" << true << true;
    // A deleted class in the store keeps a full set of ticks from reading as "all", because the
    // reports could still meet it. The payees have none deleted, so the same ticks do read as
    // "all" in the next row.
    QTest::newRow("every live class, one deleted: several")
        << SelectGuidesListViewController::kTagClassType << -1 << "SeveralTitle" << true << false;
    QTest::newRow("every payee, none deleted: all")
        << SelectGuidesListViewController::kTagPayee << -1 << "FiltrTypeAllTitle" << false << false;
    QTest::newRow("two payees: several")
        << SelectGuidesListViewController::kTagPayee << 2 << "SeveralTitle" << true << false;
    // Nothing is seeded for this kind; the test checks that the picker lists seven types before it
    // ticks them.
    QTest::newRow("all seven transaction types: all")
        << SelectGuidesListViewController::kTagTransactionType << -1 << "FiltrTypeAllTitle" << false
        << false;
}

// Covers how a row sums up its selection: one item shows its name and icon, a part of the list
// reads "several", and the whole list reads "all" and hides the clear button.
void ReportFilterTest::listRowShowsOneItemOrSeveralOrAll()
{
    QFETCH(int, tag);
    QFETCH(int, ticks);
    QFETCH(QString, text);
    QFETCH(bool, clearShown);
    QFETCH(bool, iconShown);

    Fixture f;
    auto boat = stored<ClassType, ClassTypeLogic>(f, QStringLiteral("Boat"));
    QVERIFY(boat);
    boat->setImageName(QStringLiteral("101"));
    // The icon is set after the class was first stored, so it needs a second save to reach the
    // filter.
    QVERIFY((f.profile->provider().logicFor<ClassTypeLogic, ClassType>()->editObject(boat)));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    QVERIFY((stored<ClassType, ClassTypeLogic>(f, QStringLiteral("Sold car"), true)));
    for (const char* name : {"Baker", "Cinema", "Dentist"})
        QVERIFY((stored<Payee, PayeeLogic>(f, QString::fromLatin1(name))));
    QVERIFY(f.showFilter());

    // Turns the picker's tag into the filter row that opens it. The tag is checked again on the
    // opened list, which proves that the row leads to the right kind of items.
    const int row = tag == SelectGuidesListViewController::kTagClassType ? Filter::kClassTypeRow
                    : tag == SelectGuidesListViewController::kTagPayee
                        ? Filter::kPayeeRow
                        : Filter::kTransactionTypeRow;
    auto* list = f.open<SelectGuidesListViewController>(Filter::kListSection, row);
    QVERIFY(list);
    QCOMPARE(list->tag(), tag);
    if (tag == SelectGuidesListViewController::kTagTransactionType)
        QCOMPARE(list->items().size(), 7);
    if (ticks == 1) {
        QVERIFY(tick(*list, QStringLiteral("Boat")));
    } else {
        // A negative value means every listed item: for the transaction types it becomes 7 and
        // rows 0 to 6 are tapped. The value 2 taps rows 0 and 1.
        const int count = ticks < 0 ? int(list->items().size()) : ticks;
        for (int index = 0; index < count; ++index)
            list->didSelectRowAtIndexPath(list->tableView(), {0, index});
    }
    f.back();

    // Only the single tick expects a literal name; the other texts go through the string table.
    const QString expected = ticks == 1 ? text : Strings::text(text.toLatin1().constData());
    QCOMPARE(rowText(*f.filter, row), expected);
    QCOMPARE(!clearHidden(*f.filter, row), clearShown);
    QCOMPARE(!f.filter->listCell(row)->imageButton()->isHidden(), iconShown);
}

// The settings hold the key of a payee that was never added to the store. The row treats such a
// selection as no restriction.
void ReportFilterTest::storedPayeeKeyThatNamesNothingReadsAll()
{
    Fixture f;
    auto gone = std::make_shared<Payee>();
    gone->setName(QStringLiteral("Never stored"));
    f.settings()->setReportsPayee({gone});
    QVERIFY(f.settings()->flush());
    const int writes = f.settings()->fileWrites();
    QVERIFY(f.showFilter());

    QCOMPARE(rowText(*f.filter, Filter::kPayeeRow), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(clearHidden(*f.filter, Filter::kPayeeRow));
    // Showing the filter writes nothing.
    QVERIFY(f.settings()->flush());
    // The flush before this would have written any pending change, so an equal count shows that
    // the filter did not tidy up the stored selection by itself.
    QCOMPARE(f.settings()->fileWrites(), writes);
}

// Follows a selection down to nothing: from Baker and Cinema, tapping Baker leaves Cinema, and
// tapping Cinema leaves an empty list, which the filter reads as "all". Each tap is stored and
// told at once, with no wait for Back.
void ReportFilterTest::payeeTicksAreStoredAtOnceAndReachTheTabBeforeTheFilterCloses()
{
    Fixture f;
    const auto baker = stored<Payee, PayeeLogic>(f, QStringLiteral("Baker"));
    const auto cinema = stored<Payee, PayeeLogic>(f, QStringLiteral("Cinema"));
    QVERIFY(baker && cinema);
    QVERIFY((stored<Payee, PayeeLogic>(f, QStringLiteral("Dentist"))));
    f.settings()->setReportsPayee({baker, cinema});
    QVERIFY(f.showFilter());
    QSignalSpy tab(f.filter, &UIBaseViewController::itemSelected);

    auto* list = f.open<SelectGuidesListViewController>(Filter::kListSection, Filter::kPayeeRow);
    QVERIFY(list);
    // Opened with the two stored payees ticked, and only those.
    QTRY_VERIFY_WITH_TIMEOUT(list->tableView()->cellForRowAtIndexPath({0, 2}), 60000);
    for (int row = 0; row < 3; ++row) {
        // Dentist was stored as a payee but left out of the selection. The order of the list does
        // not matter, since each row is judged by its name.
        const bool ticked = nameOf(list->items().at(row)) != QStringLiteral("Dentist");
        QCOMPARE(list->tableView()->cellForRowAtIndexPath({0, row})->accessoryType(),
                 ticked ? UIBaseTableViewCell::AccessoryType::Checkmark
                        : UIBaseTableViewCell::AccessoryType::None);
    }

    QVERIFY(tick(*list, QStringLiteral("Baker")));
    QCOMPARE(keysOf(f.settings()->reportsPayee()), QStringList{cinema->primaryKey()});
    // The tab heard of it while the list and the filter are still up, from the filter.
    QCOMPARE(tab.size(), 1);
    QCOMPARE(tab.at(0).at(0).value<UIBaseViewController*>(), f.filter);
    // The second argument is the chosen item. It stays empty, so a listener has to read the new
    // selection from the settings.
    QVERIFY(!tab.at(0).at(1).isValid());
    // Shows that the notice came during the tap and not from closing the picker.
    QCOMPARE(f.top<SelectGuidesListViewController>(), list);

    QVERIFY(tick(*list, QStringLiteral("Cinema")));
    QCOMPARE(tab.size(), 2);
    const auto payees = f.settings()->reportsPayee();
    // The list is present but empty, which keysOf() could not tell from a missing one.
    QVERIFY(payees.has_value());
    QVERIFY(payees->isEmpty());
    list->closeButtonClick();
    // Leaving the picker is finished by the event loop, so the events are run before the filter is
    // expected on top.
    QCoreApplication::processEvents();
    QCOMPARE(f.top<Filter>(), f.filter);
    QCOMPARE(rowText(*f.filter, Filter::kPayeeRow), Strings::text("FiltrTypeAllTitle"));
    // Back tells nobody anything more.
    QCOMPARE(tab.size(), 2);
}

void ReportFilterTest::clearButtonStoresEveryItemAndTellsTheTab_data()
{
    QTest::addColumn<int>("row");

    QTest::newRow("classes") << int(Filter::kClassTypeRow);
    QTest::newRow("accounts, with the chart's accounts") << int(Filter::kCashFlowRow);
    QTest::newRow("payees") << int(Filter::kPayeeRow);
    QTest::newRow("transaction types") << int(Filter::kTransactionTypeRow);
    QTest::newRow("cleared state") << int(Filter::kClearedRow);
    QTest::newRow("categories") << int(Filter::kCategoryRow);
}

// All rows but the category row are seeded first, so that clearing one of them can be seen to
// leave the payee selection alone.
void ReportFilterTest::clearButtonStoresEveryItemAndTellsTheTab()
{
    QFETCH(int, row);

    Fixture f;
    const auto boat = stored<ClassType, ClassTypeLogic>(f, QStringLiteral("Boat"));
    const auto baker = stored<Payee, PayeeLogic>(f, QStringLiteral("Baker"));
    const auto wallet = storedAccount(f, QStringLiteral("Pocket money"), Balance::kCash);
    QVERIFY(boat && baker && wallet);
    auto* types = f.profile->provider().logicFor<TransactionTypeLogic, TransactionType>();
    const auto anyType = std::dynamic_pointer_cast<TransactionType>(types->arrayObject().value(0));
    f.settings()->setReportsClassType({boat});
    f.settings()->setReportsPayee({baker});
    f.settings()->setReportsCashFlow({wallet});
    f.settings()->setReportsTransactionType({anyType});
    // The value 2 is the "not cleared" choice, as the row's text below confirms.
    f.settings()->setReportsClearedType(2);
    QVERIFY(f.showFilter());
    QCOMPARE(rowText(*f.filter, Filter::kClearedRow),
             Strings::text("ReportTransactionClearedOffName"));
    // No category is stored, so that row has nothing to clear and its button starts hidden.
    QVERIFY(!clearHidden(*f.filter, row) || row == Filter::kCategoryRow);
    QSignalSpy tab(f.filter, &UIBaseViewController::itemSelected);

    // click() works on a hidden button too, so the category row goes through the same steps and
    // still has to store its empty list and send one notice.
    f.filter->listCell(row)->clearButton()->click();

    QCOMPARE(rowText(*f.filter, row), Strings::text("FiltrTypeAllTitle"));
    QVERIFY(clearHidden(*f.filter, row));
    QCOMPARE(tab.size(), 1);
    const auto settings = f.settings();
    // The class, payee, type and category rows leave a list that is present but empty. The account
    // row reads back as having none, and the cleared state goes back to 0.
    switch (row) {
    case Filter::kClassTypeRow:
        QCOMPARE(settings->reportsClassType(), std::optional(QList<std::shared_ptr<ClassType>>()));
        break;
    case Filter::kCashFlowRow:
        // An empty account list reads as none stored.
        QVERIFY(!settings->reportsCashFlow().has_value());
        // The account row shares its selection with the chart, so clearing it has to empty the
        // chart's accounts as well.
        QVERIFY(keysOf(settings->futureBalanceArray()).isEmpty());
        break;
    case Filter::kPayeeRow:
        QCOMPARE(settings->reportsPayee(), std::optional(QList<std::shared_ptr<Payee>>()));
        break;
    case Filter::kTransactionTypeRow:
        QCOMPARE(settings->reportsTransactionType(),
                 std::optional(QList<std::shared_ptr<TransactionType>>()));
        break;
    case Filter::kClearedRow:
        QCOMPARE(settings->reportsClearedType(), 0);
        break;
    case Filter::kCategoryRow:
        QCOMPARE(settings->reportsCategory(), std::optional(QList<std::shared_ptr<Categories>>()));
        break;
    default:
        QFAIL("no such row");
    }
    // The other rows stay as they were.
    if (row != Filter::kPayeeRow)
        QCOMPARE(keysOf(settings->reportsPayee()), QStringList{baker->primaryKey()});
}

void ReportFilterTest::groupingAndClearedChoicesAreStoredByTheFilter_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("text");
    // An empty name means that the choice must not log an event.
    QTest::addColumn<QString>("event");

    QTest::newRow("payee grouping") << int(Filter::kGroupSection) << 0 << 1 << "PayeeTitle"
                                    << "ReportGroupByPayeeTap";
    QTest::newRow("class grouping") << int(Filter::kGroupSection) << 0 << 2 << "ClassTypeName"
                                    << "ReportGroupByClassTypeTap";
    QTest::newRow("cleared only") << int(Filter::kListSection) << int(Filter::kClearedRow) << 1
                                  << "IsClearedCellTitle" << QString();
}

// These pickers hold a single choice: tapping a row stores its number, tells the filter's
// listener, and then the picker leaves by itself without a call to Back.
void ReportFilterTest::groupingAndClearedChoicesAreStoredByTheFilter()
{
    QFETCH(int, section);
    QFETCH(int, row);
    QFETCH(int, choice);
    QFETCH(QString, text);
    QFETCH(QString, event);

    // The test keeps a shared pointer of its own, so it can read the recorded events after the
    // sink was handed over. The sink is installed before the fixture, so events from opening the
    // profile or the filter would show up too.
    auto events = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(events);
    Fixture f;
    QVERIFY(f.showFilter());
    QSignalSpy tab(f.filter, &UIBaseViewController::itemSelected);
    const bool grouping = section == Filter::kGroupSection;
    f.filter->didSelectRowAtIndexPath(f.filter->tableView(), {section, row});
    // Asked for by the common base class because the data rows open two different pickers. The
    // filter could answer to that base as well, so the next check makes sure that another screen
    // is on top.
    auto* list = f.top<UIBaseTableViewController>();
    QVERIFY(list != nullptr && list != f.filter);
    list->loadViewIfNeeded();

    list->didSelectRowAtIndexPath(list->tableView(), {0, choice});

    // Stored and told before the list has gone back.
    QCOMPARE(grouping ? f.settings()->reportsGroup() : f.settings()->reportsClearedType(), choice);
    QCOMPARE(tab.size(), 1);
    QCOMPARE(tab.at(0).at(0).value<UIBaseViewController*>(), f.filter);
    QStringList names;
    for (const AnalyticsEvent& logged : events->events())
        names.append(logged.name);
    // Compares the complete list of events, so a second event or one from merely opening the
    // picker would fail it.
    QCOMPARE(names, event.isEmpty() ? QStringList() : QStringList{event});
    // The picker's departure is completed here, after the stored value and the notice have been
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(f.top<Filter>(), f.filter);
    if (grouping)
        QCOMPARE(f.filter->groupCell()->textField()->text(), Strings::text(text.toLatin1()));
    else
        QCOMPARE(rowText(*f.filter, row), Strings::text(text.toLatin1()));
}

// Ticks in the account picker go to the report selection and the chart's accounts together. The
// filter's own copy and its row are not refreshed until Back, which sends one more notice than the
// ticks do.
void ReportFilterTest::accountListKeepsTheChartSelectionAndHandsOverOnBack()
{
    Fixture f;
    // Even with deleted records switched on, the closed account must stay out of the picker.
    f.settings()->setShowDeletedRecords(true);
    const auto a = storedAccount(f, QStringLiteral("Account A"), Balance::kCash);
    const auto b = storedAccount(f, QStringLiteral("Card B"), Balance::kCreditCard);
    QVERIFY(a && b);
    QVERIFY(storedAccount(f, QStringLiteral("Closed C"), Balance::kCash, true));
    QVERIFY(storedAccount(f, QStringLiteral("House"), Balance::kOtherAsset));
    QVERIFY(f.showFilter());
    QSignalSpy tab(f.filter, &UIBaseViewController::itemSelected);

    auto* list =
        f.open<CashFlowReportListViewController>(Filter::kListSection, Filter::kCashFlowRow);
    QVERIFY(list);
    QStringList listed;
    for (const auto& balance : list->cashFlowAssetsArray() + list->cashFlowLiabilitiesArray())
        listed.append(balance->name());
    QVERIFY(listed.contains(QStringLiteral("Account A")));
    QVERIFY(listed.contains(QStringLiteral("Card B")));
    QVERIFY(!listed.contains(QStringLiteral("Closed C")));
    QVERIFY(!listed.contains(QStringLiteral("House")));
    test::saveScreenshot(f.stack.get(), QStringLiteral("report-account-list"));

    QVERIFY(tick(*list, QStringLiteral("Account A")));
    QVERIFY(tick(*list, QStringLiteral("Card B")));
    // The second tap on Card B takes it out again, so three taps leave Account A alone and have
    // sent three notices.
    QVERIFY(tick(*list, QStringLiteral("Card B")));
    QCOMPARE(keysOf(f.settings()->reportsCashFlow()), QStringList{a->primaryKey()});
    QCOMPARE(keysOf(f.settings()->futureBalanceArray()), QStringList{a->primaryKey()});
    // Each tick is told with no item, and the row waits for Back.
    QCOMPARE(tab.size(), 3);
    for (const QList<QVariant>& notice : tab)
        QVERIFY(!notice.at(1).isValid());
    QCOMPARE(rowText(*f.filter, Filter::kCashFlowRow), Strings::text("FiltrTypeAllTitle"));

    QVERIFY(tick(*list, QStringLiteral("Card B")));
    list->backButtonClick();
    QCoreApplication::processEvents();
    // Three earlier notices, one for ticking Card B again and one for Back make five. In the payee
    // picker, by contrast, closing sends nothing.
    QCOMPARE(tab.size(), 5);
    QCOMPARE(f.top<Filter>(), f.filter);
    // Back is what hands the selection to the filter, so its own list must now match the stored
    // one.
    QCOMPARE(keysOf(f.filter->balanceArray()), keysOf(f.settings()->reportsCashFlow()));
    // Two accounts always read "several".
    QCOMPARE(rowText(*f.filter, Filter::kCashFlowRow), Strings::text("SeveralTitle"));
    QVERIFY(!clearHidden(*f.filter, Filter::kCashFlowRow));
}

// The export flag sends the pickers to a separate set of settings. The report values are recorded
// or left unset beforehand, so a write to the wrong set would show at the end.
void ReportFilterTest::exportPickersWriteOnlyTheExportKeys()
{
    Fixture f;
    const auto boat = stored<ClassType, ClassTypeLogic>(f, QStringLiteral("Boat"));
    const auto wallet = storedAccount(f, QStringLiteral("Pocket money"), Balance::kCash);
    const auto card = storedAccount(f, QStringLiteral("Card"), Balance::kCreditCard);
    QVERIFY(boat && wallet && card);
    const auto settings = f.settings();
    settings->setExportBeginDate(QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
    // A different account from the one ticked later, so an unwanted change to the chart's accounts
    // cannot go unnoticed.
    settings->setFutureBalanceArray({card});
    const QDateTime reportsBegin = settings->reportsBeginDate();
    const QDateTime reportsEnd = settings->reportsEndDate();
    NavigationController stack(new UIBaseViewController);
    stack.resize(320, 480);
    stack.show();

    auto* period =
        new SelectReportPeriodViewController(SelectReportPeriodViewController::kTypeBegin);
    // The flag has to be set before the picker is pushed, and the date it offers already comes
    // from the export settings.
    period->setForExport(true);
    QCOMPARE(period->date(), QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
    stack.pushViewController(period, false);
    period->datePicker()->setDate(QDate(2025, 7, 4));
    QCOMPARE(settings->exportBeginDate(), QDateTime(QDate(2025, 7, 4), QTime(0, 0)));
    stack.popViewController(false);

    auto* classes = new SelectGuidesListViewController;
    classes->setTag(SelectGuidesListViewController::kTagClassType);
    classes->setForExport(true);
    stack.pushViewController(classes, false);
    // The items arrive asynchronously; before that the list may be empty and tick() would find
    // nothing.
    QVERIFY(test::waitForIdle(classes->tableView()->q_loadTransactionData()));
    QVERIFY(tick(*classes, QStringLiteral("Boat")));
    QCOMPARE(keysOf(settings->exportClassType()), QStringList{boat->primaryKey()});
    stack.popViewController(false);

    auto* accounts = new CashFlowReportListViewController;
    accounts->setForExport(true);
    stack.pushViewController(accounts, false);
    QVERIFY(test::waitForIdle(accounts->tableView()->q_loadTransactionData()));
    QVERIFY(tick(*accounts, QStringLiteral("Pocket money")));
    QCOMPARE(keysOf(settings->exportCashFlow()), QStringList{wallet->primaryKey()});

    // For reports an account tick also changes the chart's accounts; for an export it must not.
    QCOMPARE(keysOf(settings->futureBalanceArray()), QStringList{card->primaryKey()});
    QCOMPARE(settings->reportsBeginDate(), reportsBegin);
    QCOMPARE(settings->reportsEndDate(), reportsEnd);
    // The report lists were never set, so they have to be absent and not merely empty.
    QVERIFY(!settings->reportsClassType().has_value());
    QVERIFY(!settings->reportsCashFlow().has_value());
}

// ---- Period picker ---------------------------------------------------------------------

void ReportFilterTest::periodPickersCannotCrossTheOtherEnd_data()
{
    QTest::addColumn<int>("row");
    // The date asked of the wheel; the next column holds what is left after the bound is applied.
    QTest::addColumn<QDate>("turnedTo");
    QTest::addColumn<QDate>("stored");

    // The filter shows 10 to 20 March.
    QTest::newRow("begin stops at the end") << 0 << QDate(2026, 3, 28) << QDate(2026, 3, 20);
    QTest::newRow("end stops at the begin") << 1 << QDate(2026, 3, 2) << QDate(2026, 3, 10);
}

// The other end of the period is the limit, and both ends may fall on the same day. With a period
// of 10 to 20 March, turning the begin to the 28th stores the 20th, and turning the end to the 2nd
// stores the 10th.
void ReportFilterTest::periodPickersCannotCrossTheOtherEnd()
{
    QFETCH(int, row);
    QFETCH(QDate, turnedTo);
    QFETCH(QDate, stored);

    Fixture f;
    f.settings()->setReportsBeginDate(QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    f.settings()->setReportsEndDate(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
    QVERIFY(f.showFilter());
    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, row);
    QVERIFY(picker);

    picker->datePicker()->setDate(turnedTo);

    QCOMPARE(picker->date().date(), stored);
    const QDateTime read =
        row == 0 ? f.settings()->reportsBeginDate() : f.settings()->reportsEndDate();
    QCOMPARE(read.date(), stored);
    f.back();
    // The bounded date, not the one turned to, is what the filter takes over on return.
    QCOMPARE(row == 0 ? f.filter->beginDate().date() : f.filter->endDate().date(), stored);
    QCOMPARE(f.filter->periodCell(row)->dateLabell()->text(),
             datewheel::longText(QDateTime(stored, QTime(0, 0))));
}

// Coming back to the date the picker opened with still counts as a change. Turning from 1 to 4
// March and back stores twice; if the second turn were skipped as unchanged, the 4th would stay in
// the settings.
void ReportFilterTest::wheelTurnedAwayAndBackStoresTheOpeningDateAgain()
{
    Fixture f;
    QVERIFY(f.showFilter());
    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(picker);
    // Listens to the picker itself, whose notices carry the chosen date as their second argument,
    // unlike those the filter sends on for the lists.
    QSignalSpy told(picker, &UIBaseViewController::itemSelected);
    const QDate opening(2026, 3, 1);

    picker->datePicker()->setDate(opening.addDays(3));
    QCOMPARE(f.settings()->reportsBeginDate().date(), opening.addDays(3));
    picker->datePicker()->setDate(opening);
    QCOMPARE(f.settings()->reportsBeginDate().date(), opening);

    QCOMPARE(told.size(), 2);
    QCOMPARE(told.at(1).at(1).toDateTime().date(), opening);
    QCOMPARE(picker->dateCell()->dateLabell()->text(),
             datewheel::longText(QDateTime(opening, QTime(0, 0))));
}

// 14 February lies before the end of the default period, so no bound changes the typed date.
void ReportFilterTest::typedDateAndReturnStoreItAndLeave()
{
    Fixture f;
    QVERIFY(f.showFilter());
    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(picker);
    QDateEdit* wheel = picker->datePicker();
    // Typing starts only once the picker has given the wheel the focus.
    QTRY_VERIFY(wheel->hasFocus());
    const QDate typed(2026, 2, 14);

    // The text is built from the wheel's own display format, so the order of day, month and year
    // fits whatever format the wheel uses.
    QTest::keyClicks(wheel, typed.toString(wheel->displayFormat()));
    QTest::keyClick(wheel, Qt::Key_Return);

    QCOMPARE(f.settings()->reportsBeginDate().date(), typed);
    QTRY_VERIFY(f.stack->topViewController() == f.filter);
}

// With the begin stored as 25 March and the end as 12 March, the picker opens on the 12th and
// keeps the 25th as its old date. Opening and leaving must not store the bounded date; only
// turning the wheel does.
void ReportFilterTest::storedBeginAfterTheEndOpensOnTheBoundAndStoresNothing()
{
    Fixture f;
    const QDateTime begin(QDate(2026, 3, 25), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 12), QTime(0, 0));
    f.settings()->setReportsBeginDate(begin);
    f.settings()->setReportsEndDate(end);
    // The two seeded dates are written out first, so that any later rise in the count would come
    // from the picker.
    QVERIFY(f.settings()->flush());
    const int writes = f.settings()->fileWrites();
    QVERIFY(f.showFilter());
    QSignalSpy tab(f.filter, &UIBaseViewController::itemSelected);

    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(picker);
    QCOMPARE(picker->date(), end);
    QCOMPARE(picker->oldDate(), begin);
    QCOMPARE(f.settings()->reportsBeginDate(), begin);
    QCOMPARE(tab.size(), 0);
    f.back();
    QVERIFY(f.settings()->flush());
    QCOMPARE(f.settings()->fileWrites(), writes);

    picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 0);
    QVERIFY(picker);
    // Setting the wheel to 11 March is a real change within the bound, so it is stored and told
    // once.
    picker->datePicker()->setDate(end.date().addDays(-1));
    QCOMPARE(f.settings()->reportsBeginDate(), end.addDays(-1));
    QCOMPARE(tab.size(), 1);
}

// Settings answer from memory at once, while writing the file waits until the wheel rests or the
// picker closes. Five quick turns therefore cost a single write, and it carries the last date.
void ReportFilterTest::quickTurnsAreReadAtOnceAndWrittenOnceWhenThePickerCloses()
{
    Fixture f;
    const auto settings = f.settings();
    QVERIFY(f.showFilter());
    auto* picker = f.open<SelectReportPeriodViewController>(Filter::kPeriodSection, 1);
    QVERIFY(picker);
    // The wheel never rests during the test: only closing lets the writes go.
    picker->setRestInterval(24 * 60 * 60 * 1000);
    // Clears out any write already pending, so the count starts from a settled file.
    QVERIFY(settings->flush());
    const int writes = settings->fileWrites();

    for (int day = 1; day <= 5; ++day) {
        picker->datePicker()->setDate(QDate(2026, 4, day));
        QCOMPARE(settings->reportsEndDate().date(), QDate(2026, 4, day));
    }
    // Still unchanged after five stored dates: the new values exist in memory only.
    QCOMPARE(settings->fileWrites(), writes);

    f.back();
    QTRY_COMPARE_WITH_TIMEOUT(settings->fileWrites(), writes + 1, 60000);
    // A second handler on the same path reads what is really on disk. Asking the first one would
    // only show its memory again.
    const BaseSettingsHandler fromFile(settings->path());
    QCOMPARE(fromFile.reportsEndDate().date(), QDate(2026, 4, 5));
}

// Supplies main() with a QApplication, which these widget tests need.
QTEST_MAIN(ReportFilterTest)
#include "tst_reportfilter.moc"
