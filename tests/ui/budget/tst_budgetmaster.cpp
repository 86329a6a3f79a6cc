/*
 * Drives the budget category list through a fixture that supplies categories, facts, settings and
 * the detail page, and checks which section is selected, what the detail page shows and when the
 * list loads again. A test writes its facts, has the fixture show the list, acts on it by a click,
 * a setter or a posted notice, and settles it before reading results, because a reload does not
 * finish inside the call that causes it. Sections are mostly found by category key, since their
 * positions shift with the list kind and the sums. Each test function makes its own fixture and
 * relies on nothing another test left behind.
 */
#include "BudgetScreenFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/TransactionType.h"
#include "support/Screenshots.h"
#include "ui/budget/BudgetItemView.h"
#include "ui/budget/BudgetSectionHeaderView.h"
#include "ui/budget/BudgetSectionTypeHeaderView.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"

#include <QSemaphore>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest>

using namespace dorvask;
using test::day;
using test::midnight;

namespace {

using T = TransactionType::Identifier;
using Master = BudgetCategoryListViewController;

// March 2024: three income categories and two expense categories with amounts.
struct ListFixture : test::BudgetScreenFixture
{
    // Within a kind the sums fall, 3000, 500, 200 for income and 120, 80 for expense, so the order
    // by fact is unambiguous: salary leads one part and food the other. Changing a sum or adding a
    // category moves the section numbers expected below.
    ListFixture()
    {
        salary = addCategory(QStringLiteral("Salary"), Categories::kIncome);
        bonus = addCategory(QStringLiteral("Bonus"), Categories::kIncome);
        rent = addCategory(QStringLiteral("Rent"), Categories::kIncome);
        food = addCategory(QStringLiteral("Food"), Categories::kExpense);
        car = addCategory(QStringLiteral("Car"), Categories::kExpense);
        addFact(T::Income, cash, 3000, day(2024, 3, 1), salary);
        addFact(T::Income, cash, 500, day(2024, 3, 2), bonus);
        addFact(T::Income, cash, 200, day(2024, 3, 3), rent);
        addFact(T::Expense, cash, 120, day(2024, 3, 4), food);
        addFact(T::Expense, cash, 80, day(2024, 3, 5), car);
    }

    std::shared_ptr<Categories> salary, bonus, rent, food, car;
};

int typeOf(BudgetBaseSectionView* header)
{
    auto* kind = qobject_cast<BudgetSectionTypeHeaderView*>(header);
    return kind ? kind->type() : 0;
}

// The dash stands for a header with no category behind it. It must differ from the empty string,
// which is the key of the pseudo-category: with an empty fallback, a search for that key would
// stop at the kind header above it.
QString keyOf(BudgetBaseSectionView* header)
{
    auto* category = qobject_cast<BudgetSectionHeaderView*>(header);
    return category && category->item() ? category->item()->primaryKey() : QStringLiteral("-");
}

// Returns the first match from the top. A missing key gives -1, which is no valid index, so a test
// that indexes with the result relies on the category being listed.
int sectionOfKey(const Master& master, const QString& key)
{
    const auto headers = master.budgetArray();
    for (int i = 0; i < headers.size(); ++i) {
        if (keyOf(headers.at(i)) == key)
            return i;
    }
    return -1;
}

// The kind goes straight into the control, so the list kind constants have to match the order of
// the segments. Settling belongs here because headers read earlier could still be those of the
// former kind.
void chooseKind(test::BudgetScreenFixture& f, Master& master, int kind)
{
    master.segmentControl()->setSelectedIndex(kind);
    f.settleMaster(master);
}

} // namespace

// Qt Test takes a slot ending in _data as the table for the function of the same name and runs
// that function once for each row.
class BudgetMasterTest : public QObject
{
    Q_OBJECT

private slots:
    void allListOrdersItsSectionsAndSelectsTheExpenseHeader();
    void switchingTheKindKeepsOrDropsTheChosenCategory_data();
    void switchingTheKindKeepsOrDropsTheChosenCategory();
    void chosenKindHeaderStaysSelectedBesideThePseudoCategory();
    void rowWithoutCategoryShowsItsPlanAndFact();
    void noticeWhileAnotherTabIsShownOnlyMarks();
    void noticeDuringALoadStartsNoSecondLoad();
    void customPeriodIsStoredButItsStepIsNot();
    void steppedMonthIsGoneWhenTheScreenIsMadeAgain();
    void storedPeriodKindOutsideTheKindsOpensAsMonth();
    void savedSubCategoryOpensItsParentOnlyForTheSelection();
    void splitViewHoldsListAndDetail();
};

void BudgetMasterTest::allListOrdersItsSectionsAndSelectsTheExpenseHeader()
{
    ListFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    QCOMPARE(master->listKind(), Master::kListExpense);

    chooseKind(f, *master, Master::kListAll);

    const auto headers = master->budgetArray();
    // The all header, the income header with three categories and the expense header with two make
    // 1 + 1 + 3 + 1 + 2 = 8, which puts the expense header at 1 + 1 + 3 = 5.
    QCOMPARE(headers.size(), 8);
    QCOMPARE(typeOf(headers.at(0)), BudgetSectionTypeHeaderView::kTypeAll);
    QCOMPARE(typeOf(headers.at(1)), BudgetSectionTypeHeaderView::kTypeIncome);
    for (int section = 2; section <= 4; ++section)
        QVERIFY(qobject_cast<BudgetSectionHeaderView*>(headers.at(section)));
    QCOMPARE(typeOf(headers.at(5)), BudgetSectionTypeHeaderView::kTypeExpense);
    // Ordered by fact, largest first.
    QCOMPARE(keyOf(headers.at(2)), f.salary->primaryKey());
    QCOMPARE(keyOf(headers.at(6)), f.food->primaryKey());
    for (int section = 0; section < headers.size(); ++section)
        QCOMPARE(headers.at(section)->tag(), section);

    // The test chose no category before the switch, so the selection lands on the expense header
    // and not on the all header at 0.
    QCOMPARE(master->selectedSection(), 5);
    QCOMPARE(f.detail->contentType(), BudgetDetailViewController::kContentExpense);
    QCOMPARE(f.detail->categoryArray().size(), 2);
    QVERIFY(qobject_cast<BudgetSectionTypeHeaderView*>(headers.at(5))->isSelected());
    test::saveScreenshot(master.get(), QStringLiteral("budget_all_list"));
}

void BudgetMasterTest::switchingTheKindKeepsOrDropsTheChosenCategory_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("chooseIncome");
    QTest::addColumn<bool>("keepsCategory");
    QTest::addColumn<int>("expectedSection");
    // In the all list food follows the all, income and three income headers, then the expense
    // header and car... food has the larger fact, so it comes first: section 6.
    QTest::newRow("expense to all keeps the expense category")
        << int(Master::kListExpense) << int(Master::kListAll) << false << true << 6;
    // Salary has no section in the expense list, so the choice falls back to section 0, which is
    // the expense header there because that list begins with its own kind header.
    QTest::newRow("income to expense selects the expense header")
        << int(Master::kListIncome) << int(Master::kListExpense) << true << false << 0;
}

void BudgetMasterTest::switchingTheKindKeepsOrDropsTheChosenCategory()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, chooseIncome);
    QFETCH(bool, keepsCategory);
    QFETCH(int, expectedSection);
    ListFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    if (master->listKind() != from)
        chooseKind(f, *master, from);
    const auto chosen = chooseIncome ? f.salary : f.food;
    auto* header = qobject_cast<BudgetSectionHeaderView*>(
        master->budgetArray().at(sectionOfKey(*master, chosen->primaryKey())));
    QVERIFY(header);
    // A tap on the header's body, as the user makes it.
    QTest::mouseClick(header->itemView(), Qt::LeftButton, {}, QPoint(100, 30));
    f.settleMaster(*master);
    // The choice is confirmed on both pages before the switch; otherwise a kept or dropped
    // category would prove nothing.
    QCOMPARE(master->selectedItemPrimaryKey(), std::optional<QString>(chosen->primaryKey()));
    QCOMPARE(f.detail->category(), chosen);

    chooseKind(f, *master, to);

    QCOMPARE(master->selectedSection(), expectedSection);
    if (keepsCategory) {
        QCOMPARE(keyOf(master->budgetArray().at(expectedSection)), chosen->primaryKey());
        QCOMPARE(f.detail->category(), chosen);
    } else {
        QCOMPARE(f.detail->contentType(), BudgetDetailViewController::kContentExpense);
    }
}

void BudgetMasterTest::chosenKindHeaderStaysSelectedBesideThePseudoCategory()
{
    ListFixture f;
    QVERIFY(f.isValid());
    // An expense without a category puts the pseudo-category (empty key) into the list.
    f.addFact(T::Expense, f.cash, 1000, day(2024, 3, 6), nullptr);
    auto master = f.shownMaster();
    QVERIFY(sectionOfKey(*master, QString()) > 0);
    auto* kindHeader = qobject_cast<BudgetSectionTypeHeaderView*>(master->budgetArray().at(0));
    QVERIFY(kindHeader);
    QTest::mouseClick(kindHeader, Qt::LeftButton, {}, QPoint(50, 30));
    QTRY_COMPARE_WITH_TIMEOUT(master->selectedSection(), 0, 60000);
    // No value means that no category is chosen, while an empty string would be the
    // pseudo-category's key. If the two were mixed up, the rebuild below would move the selection
    // from the kind header to that category.
    QCOMPARE(master->selectedItemPrimaryKey(), std::nullopt);

    // A change notice rebuilds the list.
    NotificationCenter::defaultCenter().post(notifications::kDataUpdate);
    f.settleMaster(*master);

    QCOMPARE(master->selectedSection(), 0);
    QVERIFY(f.detail->contentType() == BudgetDetailViewController::kContentIncome ||
            f.detail->contentType() == BudgetDetailViewController::kContentExpense);
}

void BudgetMasterTest::rowWithoutCategoryShowsItsPlanAndFact()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    QVERIFY(!f.insertPlanLine(QString(), 100, midnight(2024, 3, 1), midnight(2024, 3, 31), 4)
                 .isEmpty());
    f.addFact(T::Expense, f.cash, 30, day(2024, 3, 5), nullptr);
    f.addFact(T::Expense, f.cash, 12, day(2024, 3, 20), nullptr);
    f.addFact(T::Income, f.cash, 50, day(2024, 3, 10), nullptr);
    auto master = f.shownMaster();

    const int section = sectionOfKey(*master, QString());
    QVERIFY(section > 0);
    auto* header = qobject_cast<BudgetSectionHeaderView*>(master->budgetArray().at(section));
    // The plan comes from the inserted line and the fact from the two expenses, 30 + 12 = 42. The
    // income of 50 has no category either, but stays out of the expense list.
    QCOMPARE(header->budgetItem()->planSum(), 100.0);
    QCOMPARE(header->budgetItem()->factSum(), 42.0);
    QCOMPARE(header->item()->name(), Strings::text("TransactionType_0"));
}

void BudgetMasterTest::noticeWhileAnotherTabIsShownOnlyMarks()
{
    ListFixture f;
    QVERIFY(f.isValid());
    QTabWidget tabs;
    auto* other = new QWidget;
    // The tab widget owns both pages once they are added. It is declared after the fixture and so
    // destroyed first, which takes the list down before the data it reads.
    auto* master = new Master;
    tabs.addTab(other, QStringLiteral("Other"));
    tabs.addTab(master, QStringLiteral("Budget"));
    tabs.resize(400, 900);
    tabs.setCurrentIndex(1);
    tabs.show();
    master->viewDidAppear();
    f.settleMaster(*master);
    const int loads = master->loadCount();
    QVERIFY(!master->needReloadData());

    tabs.setCurrentIndex(0);
    NotificationCenter::defaultCenter().post(notifications::kTransactionsUpdate);
    f.settleMaster(*master);
    // The notice leaves a mark on the hidden list and the count as it was. The mark is redeemed by
    // one load when the test calls viewDidAppear with the tab in front again.
    QVERIFY(master->needReloadData());
    QCOMPARE(master->loadCount(), loads);

    tabs.setCurrentIndex(1);
    master->viewDidAppear();
    f.settleMaster(*master);
    QCOMPARE(master->loadCount(), loads + 1);
    QVERIFY(!master->needReloadData());
}

void BudgetMasterTest::noticeDuringALoadStartsNoSecondLoad()
{
    ListFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();
    const int loads = master->loadCount();

    // The load queue is held, so the next load stays under way.
    QSemaphore release;
    // The semaphore starts at zero, so this block waits in acquire and holds back the load queued
    // behind it until release is called below. It captures the semaphore by reference, so the
    // semaphore has to live until the block has run.
    master->tableView()->q_loadTransactionData().async([&release] { release.acquire(); });
    NotificationCenter::defaultCenter().post(notifications::kDataUpdate);
    QCOMPARE(master->loadCount(), loads + 1);
    QVERIFY(master->reloadedData());
    // The plan items and the event loop are run after the second notice to give anything put off
    // its chance to start. The count has to stay at one extra load here and also once the queue is
    // free.
    NotificationCenter::defaultCenter().post(notifications::kTransactionsUpdate);
    f.planItems->perform();
    QCoreApplication::processEvents();
    QCOMPARE(master->loadCount(), loads + 1);

    release.release();
    f.settleMaster(*master);
    QCOMPARE(master->loadCount(), loads + 1);
    QVERIFY(!master->needReloadData());
    QVERIFY(!master->reloadedData());
}

void BudgetMasterTest::customPeriodIsStoredButItsStepIsNot()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    auto master = f.shownMaster();

    master->periodView()->didSelectPeriod(Master::kPeriodCustom, midnight(2024, 1, 5),
                                          midnight(2024, 1, 18));
    f.settleMaster(*master);
    QCOMPARE(f.settings()->budgetFiltrPeriod(), Master::kPeriodCustom);
    QCOMPARE(f.settings()->budgetPeriodBeginDate(), midnight(2024, 1, 5));
    QCOMPARE(f.settings()->budgetPeriodEndDate(), midnight(2024, 1, 18));

    // The step has the length of the period: 5 to 18 January is 14 days with both ends counted, so
    // the next period runs from 19 January to 1 February. The list and the categories take the new
    // dates, while the settings keep the chosen ones.
    master->periodView()->rightButtonClick();
    f.settleMaster(*master);
    QCOMPARE(master->beginDate(), midnight(2024, 1, 19));
    QCOMPARE(master->endDate(), midnight(2024, 2, 1));
    QCOMPARE(f.categories->beginBudgetDate(), midnight(2024, 1, 19));
    QCOMPARE(f.settings()->budgetPeriodBeginDate(), midnight(2024, 1, 5));
    QCOMPARE(f.settings()->budgetPeriodEndDate(), midnight(2024, 1, 18));
}

void BudgetMasterTest::steppedMonthIsGoneWhenTheScreenIsMadeAgain()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    {
        // The block lets go of this screen before another is made, so the new one has to open from
        // what was stored, and the step to April was not.
        auto master = f.shownMaster();
        QCOMPARE(master->selectedPeriod(), Master::kPeriodMonth);
        QCOMPARE(master->beginDate(), midnight(2024, 3, 1));
        master->periodView()->rightButtonClick();
        f.settleMaster(*master);
        QCOMPARE(master->beginDate(), midnight(2024, 4, 1));
        QCOMPARE(master->endDate(), midnight(2024, 4, 30));
    }
    auto again = f.shownMaster();
    QCOMPARE(again->beginDate(), midnight(2024, 3, 1));
    QCOMPARE(again->endDate(), midnight(2024, 3, 31));
    QCOMPARE(again->listKind(), Master::kListExpense);
}

void BudgetMasterTest::storedPeriodKindOutsideTheKindsOpensAsMonth()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    f.settings()->setBudgetFiltrPeriod(7);
    auto master = f.shownMaster();
    QCOMPARE(master->selectedPeriod(), Master::kPeriodMonth);
    QCOMPARE(master->beginDate(), midnight(2024, 3, 1));
    // The month is written back over the stored 7, so the settings and the screen agree again.
    QCOMPARE(f.settings()->budgetFiltrPeriod(), Master::kPeriodMonth);
}

void BudgetMasterTest::savedSubCategoryOpensItsParentOnlyForTheSelection()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto home = f.addCategory(QStringLiteral("Home"), Categories::kExpense);
    const auto power = f.addCategory(QStringLiteral("Power"), Categories::kExpense, home);
    f.addFact(T::Expense, f.cash, 60, day(2024, 3, 8), power);
    auto master = f.shownMaster();

    // The key has to be set before the editor's close notice is posted, because the notice is what
    // makes the list pick it up and select that category.
    master->setAddItemPrimaryKey(power->primaryKey());
    NotificationCenter::defaultCenter().post(notifications::kBudgetEditViewControllerClose);
    f.planItems->perform();
    f.settleMaster(*master);

    const int section = sectionOfKey(*master, home->primaryKey());
    QCOMPARE(master->selectedRow(), (IndexPath{section, 0}));
    QCOMPARE(f.detail->category(), power);
    // Home is open for the sake of the selection but is not recorded among the opened items. The
    // key has been used up, so a later rebuild does not select Power again on its account.
    QVERIFY(!master->openItemsArray().contains(home->primaryKey()));
    QCOMPARE(master->addItemPrimaryKey(), std::nullopt);

    // Once another choice is made, the next rebuild closes it again: the user never opened it.
    master->setSelectedSectionToDetail(
        qobject_cast<BudgetSectionTypeHeaderView*>(master->budgetArray().at(0)));
    NotificationCenter::defaultCenter().post(notifications::kDataUpdate);
    f.settleMaster(*master);
    auto* header = qobject_cast<BudgetSectionHeaderView*>(
        master->budgetArray().at(sectionOfKey(*master, home->primaryKey())));
    QVERIFY(header->isClosed());
}

void BudgetMasterTest::splitViewHoldsListAndDetail()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    BudgetSplitViewController split;
    split.resize(1024, 700);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    QVERIFY(split.masterController());
    QVERIFY(split.detailController());
    QCOMPARE(split.masterController()->detailController(), split.detailController());
    QCOMPARE(split.windowTitle(), Strings::text("InOutcomePageTitle"));
    QVERIFY(!BudgetSplitViewController::tabPicture().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(split.masterController()->loadCount() > 0, 60000);

    // Taller than wide, the list leaves the split for a popover on the detail page's bar.
    split.resize(700, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(split.masterPopover() != nullptr, 60000);
    QCOMPARE(split.masterController()->controllerType(),
             UIBaseViewController::kControllerTypeMasterInPopover);
    QVERIFY(split.detailController()->splitPopoverController());
    // Once wider than tall again, the popover goes and the splitter is the list's parent as
    // before. The parent check would catch a list left outside the split.
    split.resize(1024, 700);
    QTRY_VERIFY_WITH_TIMEOUT(split.masterPopover() == nullptr, 60000);
    QCOMPARE(split.masterController()->parentWidget(), static_cast<QWidget*>(split.splitter()));
}

// The macro writes the main function. The moc file is included after it because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(BudgetMasterTest)
#include "tst_budgetmaster.moc"
