/*
 * Checks the two report screens of the app against real widgets: the table of transactions grouped
 * by kind, and the plan/fact chart with its legend. The table tests build transactions in memory,
 * give them to the page and read back sections, rows, cells and measured heights; one goes through
 * a stored profile and the reports tab instead. The chart tests build periods from four sums, run
 * a layout or a render, and then compare the rectangles, lines and points the view kept from that
 * pass. A profile opened once before the first test is shared by the tests, and the test with a
 * stored profile must close it and open it again.
 */
#include "foundation/Clock.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/BudgetTestFixture.h"
#include "model/Balance.h"
#include "model/BudgetReportItem.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/ReportLogicRegistry.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/AllTransactionReportHeaderView.h"
#include "ui/reports/AllTransactionReportTableViewCell.h"
#include "ui/reports/AllTransactionReportTotalTableViewCell.h"
#include "ui/reports/AllTransactionReportView.h"
#include "ui/reports/AllTransactionView.h"
#include "ui/reports/BudgetReportInfoView.h"
#include "ui/reports/BudgetReportView.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

using namespace dorvask;

// The macro specialises a Qt template, so it has to stand outside any namespace and name the type
// in full. Test data columns travel as QVariant, which needs the type known to Qt.
Q_DECLARE_METATYPE(dorvask::BudgetReportItem)

namespace {

using TransactionList = AllTransactionView::TransactionList;

// Each call makes a new object, so two transactions of one kind have different type pointers.
// Compare kinds by identifier, as groupsFollowTheKindOrder does, not by pointer.
std::shared_ptr<TransactionType> kindOf(qint32 identifier)
{
    auto type = std::make_shared<TransactionType>();
    type->setPrimaryKey(TransactionType::primaryKeyForIndentifier(identifier));
    type->setIdentifier(identifier);
    return type;
}

std::shared_ptr<Balance> accountNamed(const QString& name)
{
    auto account = std::make_shared<Balance>();
    account->setName(name);
    return account;
}

// A household's transactions as the report hands them over: a wallet, a savings account and
// the category Food.
struct Household
{
    // The accounts and the category are shared by all transactions one Household makes, so
    // renaming one of them shows in each of those transactions. Another Household has its own.
    std::shared_ptr<Balance> wallet = accountNamed(QStringLiteral("Wallet"));
    std::shared_ptr<Balance> savings = accountNamed(QStringLiteral("Savings"));
    std::shared_ptr<Categories> food = std::make_shared<Categories>();

    Household() { food->setName(QStringLiteral("Food")); }

    // Only expenses and incomes get a category and only transfers get a second account. The other
    // kinds have neither, which the tests of untitled transactions rely on. A transfer's second
    // sum is left to the caller.
    std::shared_ptr<Transaction> make(qint32 kind, double sum, const QString& memo = {}) const
    {
        auto transaction = std::make_shared<Transaction>();
        transaction->setTransactionType(kindOf(kind));
        transaction->setCashFlow(wallet);
        transaction->setSum(sum);
        // Every transaction has the same date, so an order seen in the table cannot come from
        // sorting by date.
        transaction->setDate(QDateTime(QDate(2025, 3, 14), QTime(0, 0)));
        transaction->setDescription(memo);
        if (kind == TransactionType::Expense || kind == TransactionType::Income)
            transaction->setCategory(food);
        if (kind == TransactionType::Transfer)
            transaction->setSecondCashFlow(savings);
        return transaction;
    }
};

// Expected titles are looked up by identifier, in the order given, so the tests hold no kind names
// of their own.
QStringList kindNames(const QList<int>& kinds)
{
    QStringList names;
    for (int kind : kinds)
        names.append(TransactionType::nameForIdentifier(kind));
    return names;
}

// Outcome sums are passed as positive amounts; the chart shows them negated, 80 as -80. The period
// ends on the 28th because that day exists in every month.
BudgetReportItem period(int month, double planIncome, double factIncome, double planOutcome,
                        double factOutcome)
{
    BudgetReportItem item(QDateTime(QDate(2025, month, 1), QTime(0, 0)),
                          QDateTime(QDate(2025, month, 28), QTime(0, 0)));
    item.setPlanIncomeSum(planIncome);
    item.setFactIncomeSum(factIncome);
    item.setPlanOutcomeSum(planOutcome);
    item.setFactOutcomeSum(factOutcome);
    return item;
}

// Looks at the four numbers one by one, because QRectF::isEmpty() compares with zero and such a
// comparison is false for NaN, so a NaN rectangle would not count as empty.
bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Picks out the view's pending amount timers by their traits: running, single-shot and with the
// display interval. One that has fired is no longer active and drops out of the count. The view
// keeps ownership of the timers.
QList<QTimer*> amountTimers(const BudgetReportView& view)
{
    QList<QTimer*> timers;
    for (QTimer* timer : view.findChildren<QTimer*>()) {
        if (timer->isActive() && timer->isSingleShot() &&
            timer->interval() == BudgetReportView::kAmountDisplayMs)
            timers.append(timer);
    }
    return timers;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot ending in _data
// first to fill the table for the test of the same name.
class TransactionReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void groupsFollowTheKindOrder_data();
    void groupsFollowTheKindOrder();
    void transferGroupsShowBothAmounts();
    void untitledTransactionShowsItsKind_data();
    void untitledTransactionShowsItsKind();
    void longMemoMakesItsRowTaller();
    void textsFromUsersShowAsWritten();
    void aYearOfTransactionsOpensWithCellsOnlyInView();
    void reportsTabShowsTheStoredTransactions();

    void expensePeriodHangsBelowTheAxisAndShowsItsAmount();
    void touchesReplaceTheAmountAndMissesChangeNothing();
    void allZeroSumsDrawOnlyTheBottomLine();
    void badSumsDrawNoBarAndStayFinite_data();
    void badSumsDrawNoBarAndStayFinite();
    void mostlyNegativeBalancesKeepAQuarterAboveZero();
    void legendRowsAndCloseButton();

private:
    // Declared before m_open, so it is destroyed after it: the profile is opened on this object's
    // path.
    test::TestDocuments m_docs;
    // Dates and amounts are written with the open profile's formatters and currency.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void TransactionReportsTest::initTestCase()
{
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

void TransactionReportsTest::cleanupTestCase()
{
    // Runs once after the last test; resetting an empty pointer does nothing.
    m_open.reset();
}

// ---- all transactions ---------------------------------------------------------------------

void TransactionReportsTest::groupsFollowTheKindOrder_data()
{
    // A group's row count is its transactions plus one for the total row, so the expected rows are
    // one higher than the number of matching kinds.
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("rows");

    // Kind 0 occurs twice, giving 2 + 1 = 3 rows; kinds 1 to 6 occur once, giving 2 each. Kinds 7
    // and 8 get no section at all.
    QTest::newRow("every kind, scrambled")
        << QList<int>{6, 2, 0, 8, 5, 1, 7, 3, 4, 0} << kindNames({0, 1, 2, 3, 4, 5, 6})
        << QList<int>{3, 2, 2, 2, 2, 2, 2};
    // Kind 1 comes first although it was given second: one transaction and a total make 2 rows,
    // then two of kind 4 and a total make 3.
    QTest::newRow("empty kinds skipped")
        << QList<int>{4, 1, 4} << kindNames({1, 4}) << QList<int>{2, 3};
    // An empty list still gives one section, with a title but without rows.
    QTest::newRow("no transactions")
        << QList<int>{} << QStringList{Strings::text("EmptyTitle")} << QList<int>{0};
    // Transactions were given but none has a group, so the single empty section has no title. This
    // is a different case from the empty list above.
    QTest::newRow("only the program's own kinds")
        << QList<int>{7, 8, 7} << QStringList{} << QList<int>{0};
}

void TransactionReportsTest::groupsFollowTheKindOrder()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, rows);

    Household household;
    TransactionList items;
    // The sums grow with the index, so transactions of one kind still differ from each other.
    for (int i = 0; i < kinds.size(); ++i)
        items.append(household.make(kinds.at(i), 10 + i));
    AllTransactionReportView page(QRectF(0, 0, 800, 600));
    page.show();
    page.setItems(items);
    AllTransactionView* table = page.transactionView();

    // The page hands back the full list, including kinds that the table leaves out.
    QCOMPARE(page.items(), items);
    QCOMPARE(table->headerArray(), titles);
    QCOMPARE(table->numberOfSections(), int(rows.size()));
    for (int section = 0; section < rows.size(); ++section) {
        QCOMPARE(table->numberOfRowsInSection(section), rows.at(section));
        // Each group keeps the order it was given in.
        const TransactionList* group = table->sourceArray(section);
        // A section without rows has no source list, and the checks below would dereference it.
        if (rows.at(section) == 0) {
            QVERIFY(group == nullptr);
            continue;
        }
        QVERIFY(group != nullptr);
        TransactionList expected;
        // Rebuilds the group by filtering the input in its given order. The kind is taken from the
        // group's first entry; that the groups themselves stand in the right order is settled by
        // the titles.
        for (const auto& item : items) {
            if (item->transactionType()->identifier() ==
                group->first()->transactionType()->identifier())
                expected.append(item);
        }
        QCOMPARE(*group, expected);
        QCOMPARE(table->transactionAtIndexPath({section, 0}), expected.first());
        // The last row is the total, which has no transaction behind it.
        QVERIFY(table->transactionAtIndexPath({section, rows.at(section) - 1}) == nullptr);
    }
    // One section past the end must answer with null rather than read beyond the groups.
    QVERIFY(table->sourceArray(int(rows.size())) == nullptr);
    QVERIFY(table->transactionAtIndexPath({int(rows.size()), 0}) == nullptr);

    // Every section has its title band, untitled when there is no title.
    auto* header =
        qobject_cast<AllTransactionReportHeaderView*>(table->viewForHeaderInSection(table, 0));
    QVERIFY(header != nullptr);
    // value(0) gives an empty string for an empty title list, where at(0) would be out of range.
    QCOMPARE(header->title(), titles.value(0));
    QCOMPARE(header->height(), int(AllTransactionView::kMinHeightRow));
    // The header asked for here belongs to the test, which has to delete it.
    delete header;
}

void TransactionReportsTest::transferGroupsShowBothAmounts()
{
    Household household;
    auto transfer = household.make(TransactionType::Transfer, 100);
    // The two sums differ, so a row that wrote the same amount twice would be noticed.
    transfer->setSecondSum(90);
    auto second = household.make(TransactionType::Transfer, 20.5);
    second->setSecondSum(20.5);
    auto expense = household.make(TransactionType::Expense, 1234.5);
    AllTransactionReportView page(QRectF(0, 0, 900, 700));
    page.show();
    // The transfer goes in first, yet the expense is expected in section 0: kinds decide the order
    // of sections, not the input.
    page.setItems({transfer, expense, second});
    AllTransactionView* table = page.transactionView();

    const QString symbol = QStringLiteral("$");
    const auto fullForm = [&](double v) {
        return RoundingMethods::bankingRoundingString(v, symbol);
    };

    // Section 0 is the expenses, section 1 the transfers.
    auto* expenseRow =
        qobject_cast<AllTransactionReportTableViewCell*>(table->cellForRowAtIndexPath({0, 0}));
    QVERIFY(expenseRow != nullptr);
    // Rows write their amounts as the totals under them do.
    QCOMPARE(expenseRow->amountLabel()->text(), fullForm(1234.5));
    // Pins the format to literal text. Without it, the comparisons would only show that the cells
    // and the test call the same function.
    QCOMPARE(fullForm(1234.5), QStringLiteral("$1,234.50"));
    QCOMPARE(expenseRow->cashLabel()->text(), QStringLiteral("Wallet"));
    QCOMPARE(expenseRow->objectLabel()->text(), QStringLiteral("Food"));
    auto* expenseTotal =
        qobject_cast<AllTransactionReportTotalTableViewCell*>(table->cellForRowAtIndexPath({0, 1}));
    QVERIFY(expenseTotal != nullptr);
    QCOMPARE(expenseTotal->amountLabel()->text(), fullForm(1234.5));
    QCOMPARE(expenseTotal->totalLabel()->text(), Strings::text("InOutcomeTotalTitle"));

    auto* transferRow =
        qobject_cast<AllTransactionReportTableViewCell*>(table->cellForRowAtIndexPath({1, 0}));
    QVERIFY(transferRow != nullptr);
    QCOMPARE(transferRow->amountLabel()->text(),
             fullForm(100) + QStringLiteral(" -> ") + fullForm(90));
    QCOMPARE(transferRow->cashLabel()->text(), QStringLiteral("Wallet -> Savings"));
    // Row 2 follows the two transfers. Each side is added up on its own: 100 + 20.5 = 120.5 out
    // and 90 + 20.5 = 110.5 in.
    auto* transferTotal =
        qobject_cast<AllTransactionReportTotalTableViewCell*>(table->cellForRowAtIndexPath({1, 2}));
    QVERIFY(transferTotal != nullptr);
    QCOMPARE(transferTotal->amountLabel()->text(),
             fullForm(120.5) + QStringLiteral(" -> ") + fullForm(110.5));
    // A total row keeps the least row height.
    QCOMPARE(table->rectForRowAtIndexPath({1, 2}).height(), table->rowHeight());
    test::saveScreenshot(&page, QStringLiteral("all_transactions"));
}

void TransactionReportsTest::untitledTransactionShowsItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("expense without a category") << int(TransactionType::Expense);
    QTest::newRow("asset purchase without an asset") << int(TransactionType::AssetPurchase);
    QTest::newRow("repayment without a liability") << int(TransactionType::Repayment);
}

void TransactionReportsTest::untitledTransactionShowsItsKind()
{
    QFETCH(int, kind);
    Household household;
    auto transaction = household.make(kind, 5);
    // make() gives expenses a category, so it is removed here; for the other two kinds this
    // changes nothing.
    transaction->setCategory(nullptr);
    QCOMPARE(AllTransactionView::objectString(*transaction),
             TransactionType::nameForIdentifier(kind));

    AllTransactionReportView page(QRectF(0, 0, 800, 600));
    page.show();
    page.setItems({transaction});
    auto* row = qobject_cast<AllTransactionReportTableViewCell*>(
        page.transactionView()->cellForRowAtIndexPath({0, 0}));
    QVERIFY(row != nullptr);
    QCOMPARE(row->objectLabel()->text(), TransactionType::nameForIdentifier(kind));
}

void TransactionReportsTest::longMemoMakesItsRowTaller()
{
    Household household;
    // 53 characters repeated 8 times make 424, enough to need several lines at this width.
    const QString longMemo =
        QStringLiteral("A memo about the weekly shopping that goes on and on ").repeated(8);
    auto plain = household.make(TransactionType::Expense, 5, QStringLiteral("bread"));
    auto chatty = household.make(TransactionType::Expense, 6, longMemo);
    AllTransactionReportView page(QRectF(0, 0, 800, 600));
    page.show();
    page.setItems({plain, chatty});
    AllTransactionView* table = page.transactionView();

    // rowHeight() is the lower limit: a short memo gets exactly this height, a long one grows
    // beyond it.
    const double least = table->rowHeight();
    QCOMPARE(table->rectForRowAtIndexPath({0, 0}).height(), least);
    const double tall = table->rectForRowAtIndexPath({0, 1}).height();
    QVERIFY2(tall > 2 * least, qPrintable(QString::number(tall)));
    // The whole memo fits the row the way the row draws it.
    auto* row =
        qobject_cast<AllTransactionReportTableViewCell*>(table->cellForRowAtIndexPath({0, 1}));
    QVERIFY(row != nullptr);
    UILabel* memo = row->descriptionLabel();
    QCOMPARE(memo->text(), longMemo);
    // The box is far taller than the text, so only the label's width limits the wrapping. The
    // result is the height the memo needs in the label's own font.
    const QRectF needed =
        QFontMetricsF(memo->font())
            .boundingRect(QRectF(0, 0, memo->width(), 9999), Qt::TextWordWrap, longMemo);
    QVERIFY2(needed.height() <= memo->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(memo->height())));
    test::saveScreenshot(&page, QStringLiteral("all_transactions_long_memo"));

    // Heights are measured once for a width, and again when the width changes.
    const int measured = table->measureCount();
    // Only the height changes here, so no new measuring may be scheduled.
    page.resize(800, 500);
    QVERIFY(!table->isRemeasurePending());
    // Two changes of width follow each other without the event loop running in between. They must
    // end in a single new measuring, done for the last width, which is why the count rises by one
    // and not two.
    page.resize(600, 500);
    page.resize(500, 500);
    QTRY_COMPARE_WITH_TIMEOUT(table->measureCount(), measured + 1, 30000);
    QVERIFY(!table->isRemeasurePending());
    QCOMPARE(table->measuredWidth(), double(table->width()));
    // A narrower column wraps the long memo onto more lines, while the short one stays at the
    // least height.
    QVERIFY(table->rectForRowAtIndexPath({0, 1}).height() > tall);
    QCOMPARE(table->rectForRowAtIndexPath({0, 0}).height(), least);
}

void TransactionReportsTest::textsFromUsersShowAsWritten()
{
    Household household;
    // The tags and the ampersand are sample input that a label detecting rich text would format
    // instead of showing.
    household.food->setName(QStringLiteral("<i>Food</i> & more"));
    household.wallet->setName(QStringLiteral("<u>Wallet</u>"));
    auto transaction = household.make(TransactionType::Expense, 5, QStringLiteral("<b>m</b>"));
    AllTransactionReportView page(QRectF(0, 0, 800, 600));
    page.show();
    page.setItems({transaction});
    auto* row = qobject_cast<AllTransactionReportTableViewCell*>(
        page.transactionView()->cellForRowAtIndexPath({0, 0}));
    QVERIFY(row != nullptr);
    QCOMPARE(row->descriptionLabel()->text(), QStringLiteral("<b>m</b>"));
    QCOMPARE(row->objectLabel()->text(), QStringLiteral("<i>Food</i> & more"));
    QCOMPARE(row->cashLabel()->text(), QStringLiteral("<u>Wallet</u>"));
    // Equal strings alone do not tell how a label draws them, so the format is checked as well.
    for (UILabel* label : {row->descriptionLabel(), row->objectLabel(), row->cashLabel()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TransactionReportsTest::aYearOfTransactionsOpensWithCellsOnlyInView()
{
    Household household;
    TransactionList items;
    constexpr int kYear = 5000;
    for (int i = 0; i < kYear; ++i) {
        // The kinds cycle through 0 to 6, so all seven groups are filled. Every fiftieth memo is
        // 300 characters long, which mixes 100 long memos in with the short ones.
        auto transaction = household.make(i % 7, 1 + i % 97,
                                          i % 50 == 0 ? QStringLiteral("long ").repeated(60)
                                                      : QStringLiteral("memo %1").arg(i));
        if (i % 7 == TransactionType::Transfer)
            transaction->setSecondSum(1 + i % 97);
        items.append(transaction);
    }
    AllTransactionReportView page(QRectF(0, 0, 900, 700));
    page.show();
    // The number of cells depends on what is in view, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setItems(items);
    AllTransactionView* table = page.transactionView();

    int rows = 0;
    for (int section = 0; section < table->numberOfSections(); ++section)
        rows += table->numberOfRowsInSection(section);
    // 5000 transactions plus one total row for each of the 7 groups.
    QCOMPARE(rows, kYear + 7);
    // No row is lower than rowHeight(), and the long memos and title bands add to that, so the
    // content must be higher than the plain product.
    QVERIFY(table->contentHeight() > kYear * table->rowHeight());
    const auto cellCount = [&] {
        return page.findChildren<AllTransactionReportTableViewCell*>().size() +
               page.findChildren<AllTransactionReportTotalTableViewCell*>().size();
    };
    // The limit is loose, as the number in view depends on the row height, but it lies far below
    // the 5007 rows that a cell for each row would need.
    QVERIFY2(cellCount() < 200, qPrintable(QString::number(cellCount())));
    QCOMPARE(table->measureCount(), 1);

    // Scrolling through hands cells over instead of making one per row.
    const int last = table->numberOfRowsInSection(6) - 1;
    table->scrollToRowAtIndexPath({6, last});
    QVERIFY(table->cellForRowAtIndexPath({6, last}) != nullptr);
    // Jumps from the end to the middle, so a quite different set of rows comes into view. Neither
    // the limit on cells nor the single measuring may change.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    QVERIFY2(cellCount() < 200, qPrintable(QString::number(cellCount())));
    QCOMPARE(table->measureCount(), 1);
}

void TransactionReportsTest::reportsTabShowsTheStoredTransactions()
{
    // The tab works on a stored profile of its own while it is open.
    m_open.reset();
    {
        // The report's period is the current month: the clock stays inside it.
        ScopedFixedClock clock(QDateTime(QDate(2025, 3, 14), QTime(12, 0)));
        // Declared before the controllers, so it outlives them; the clock, declared earlier still,
        // outlives both. All of them are gone at the end of the block, before the shared profile
        // is opened again.
        test::BudgetFixture f;
        QVERIFY(f.isValid());
        registerReportLogics();
        const std::shared_ptr<Balance> wallet = f.addAccount(0, QStringLiteral("Wallet"));
        QVERIFY(wallet);
        // Read from the fixed clock, so the transactions fall on 14 March 2025, inside the month
        // reported on.
        const QDateTime today(Clock::now().date(), QTime(0, 0));
        QVERIFY(f.addTransaction(TransactionType::Income, wallet, 700, today));
        QVERIFY(f.addTransaction(TransactionType::Expense, wallet, 25, today));
        QVERIFY(f.addTransaction(TransactionType::Expense, wallet, 40, today));
        f.settle();

        auto* tab = new ReportMasterViewController;
        NavigationController stack(tab);
        stack.setNavigationBarHidden(true);
        stack.resize(1024, 768);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        // Lets the loading begun by showing the tab finish before a report is chosen.
        QVERIFY(test::waitForIdle(tab->loadIndicatorView()->q_loadData()));
        ReportsListViewController list;
        tab->baseViewControllerItemSelected(&list,
                                            ReportMasterViewController::kReportAllTransactions);
        // Choosing the report loads again, and the page can be read only after that.
        QVERIFY(test::waitForIdle(tab->loadIndicatorView()->q_loadData()));

        auto* page = qobject_cast<AllTransactionReportView*>(tab->reportView());
        QVERIFY(page != nullptr);
        QVERIFY(page->isVisible());
        QCOMPARE(page->items().size(), 3);
        AllTransactionView* table = page->transactionView();
        QCOMPARE(table->headerArray(), kindNames({0, 1}));
        // Two expenses and their total; the income has a section of its own.
        QCOMPARE(table->numberOfRowsInSection(0), 3);
        auto* total = qobject_cast<AllTransactionReportTotalTableViewCell*>(
            table->cellForRowAtIndexPath({0, 2}));
        QVERIFY(total != nullptr);
        // 25 + 40 = 65. The income of 700 must not enter this total.
        QCOMPARE(total->amountLabel()->text(),
                 AllTransactionReportTotalTableViewCell::totalText(65, 0, false));
        test::saveScreenshot(&stack, QStringLiteral("all_transactions_tab"));
    }
    // The tests that follow need the shared profile again.
    m_open = std::make_unique<test::ScopedOpenProfile>(
        std::make_shared<test::TestProfile>(m_docs.path()));
}

// ---- plan/fact view -----------------------------------------------------------------------

void TransactionReportsTest::expensePeriodHangsBelowTheAxisAndShowsItsAmount()
{
    BudgetReportView view(QRectF(0, 0, 600, 400), {period(1, 0, 0, 100, 80)});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.layOut();
    // This is a copy, so it has to be taken after layOut() has set the rectangles.
    const BudgetReportItem item = view.items().first();
    const BudgetReportView::Pass& pass = view.lastPass();

    QVERIFY(item.planIncomeRect().isEmpty());
    QVERIFY(item.factIncomeRect().isEmpty());
    QCOMPARE(item.planOutcomeRect().top(), pass.middle);
    QCOMPARE(item.factOutcomeRect().top(), pass.middle);
    // The larger of the two fills the scale less its tenth of room.
    QCOMPARE(view.maxOutcome(), 110.0);
    // The scale ends at 100 * 1.1 = 110, so the planned 100 takes 100/110 of the half pane below
    // the axis.
    QVERIFY(
        qFuzzyCompare(item.planOutcomeRect().height(), pass.upperPane.height() / 2 * 100 / 110));
    QVERIFY(item.factOutcomeRect().height() < item.planOutcomeRect().height());
    // The lines cover both halves with the same scale, from 110 down to -110, though there is no
    // income.
    QCOMPARE(pass.upperLines.size(), 7);
    QCOMPARE(pass.upperLines.last().value, -110.0);
    QCOMPARE(pass.upperLines.first().value, 110.0);

    QVERIFY(!view.needToDraw());
    // Goes through real mouse events; the later tests call touchesBegan() directly.
    QTest::mouseClick(&view, Qt::LeftButton, {}, item.factOutcomeRect().center().toPoint());
    QVERIFY(view.needToDraw());
    QCOMPARE(view.sum(), -80.0);
    // An expense's amount is placed at the lower end of its bar, as the bar hangs down. An
    // income's amount is placed 12 above the top of its bar.
    QCOMPARE(view.drawPoint(),
             QPointF(item.factOutcomeRect().x(), item.factOutcomeRect().bottom()));
    QCOMPARE(amountTimers(view).size(), 1);
    // The labels belong to a pass, so a new one is needed before the amount appears among them, as
    // the last.
    view.layOut();
    QCOMPARE(view.lastPass().labels.last(), RoundingMethods::bankingRoundingString(-80, QString()));

    // Nothing else touches the view, so the amount must go away by its own timer.
    QTRY_VERIFY_WITH_TIMEOUT(!view.needToDraw(), 30000);
}

void TransactionReportsTest::touchesReplaceTheAmountAndMissesChangeNothing()
{
    BudgetReportView view(QRectF(0, 0, 600, 400),
                          {period(1, 500, 400, 0, 0), period(2, 0, 0, 200, 300)});
    // The window is never shown, so the layout has to be run by hand. The touches below need its
    // rectangles.
    view.layOut();
    const BudgetReportView::ItemList items = view.items();

    view.touchesBegan(items.at(0).factIncomeRect().center());
    QCOMPARE(view.sum(), 400.0);
    QCOMPARE(view.drawPoint(),
             QPointF(items.at(0).factIncomeRect().x(), items.at(0).factIncomeRect().y() - 12));
    view.touchesBegan(items.at(1).planOutcomeRect().center());
    QCOMPARE(view.sum(), -200.0);
    // Each touch ends the display three seconds after it.
    QCOMPARE(amountTimers(view).size(), 2);

    // Far from every bar and point.
    view.touchesBegan(QPointF(590, 5));
    QVERIFY(view.needToDraw());
    QCOMPARE(view.sum(), -200.0);
    QCOMPARE(amountTimers(view).size(), 2);

    // The balance points answer with the running balances.
    QCOMPARE(items.at(1).factSum(), 100.0);
    view.touchesBegan(items.at(1).factRect().center());
    QCOMPARE(view.sum(), 100.0);
    QCOMPARE(view.drawPoint(),
             QPointF(items.at(1).factRect().x() + 3, items.at(1).factRect().y() - 12));

    // The first touch's timer ends the display although later touches replaced the amount.
    const QList<QTimer*> timers = amountTimers(view);
    QCOMPARE(timers.size(), 3);
    // Emits the first timer's signal at once instead of waiting for it; with a direct connection
    // the call returns after the view has handled it.
    QVERIFY(QMetaObject::invokeMethod(timers.first(), "timeout", Qt::DirectConnection));
    QVERIFY(!view.needToDraw());
}

void TransactionReportsTest::allZeroSumsDrawOnlyTheBottomLine()
{
    BudgetReportView view(QRectF(0, 0, 600, 400),
                          {period(1, 0, 0, 0, 0), period(2, 0, 0, 0, 0), period(3, 0, 0, 0, 0)});
    // With a total of 0 the lower scale has no height, so placing a point by its share of the
    // total would mean dividing zero by zero.
    QCOMPARE(view.total(), 0.0);
    QImage canvas(view.size(), QImage::Format_ARGB32);
    // Rendering into an image runs the painting without a window on screen.
    view.render(&canvas);
    const BudgetReportView::Pass& pass = view.lastPass();

    for (const BudgetReportItem& item : view.items()) {
        QVERIFY(item.planIncomeRect().isEmpty());
        QVERIFY(item.factIncomeRect().isEmpty());
        QVERIFY(item.planOutcomeRect().isEmpty());
        QVERIFY(item.factOutcomeRect().isEmpty());
        QVERIFY(item.planRect().isEmpty());
        QVERIFY(item.factRect().isEmpty());
    }
    QCOMPARE(pass.lowerLines.size(), 1);
    QCOMPARE(pass.lowerLines.first().y, pass.lowerPane.bottom());
    QCOMPARE(pass.lowerLines.first().value, 0.0);
    QVERIFY(!pass.hasZeroLine);
    QVERIFY(pass.planPoints.isEmpty());
    QVERIFY(pass.planLines.isEmpty() && pass.factLines.isEmpty());
    // The dates are laid out even when there is nothing to draw above them.
    QCOMPARE(pass.dates.size(), 3);

    // Empty rectangles must not catch a touch, so no amount appears.
    view.touchesBegan(QPointF(100, 300));
    QVERIFY(!view.needToDraw());
}

void TransactionReportsTest::badSumsDrawNoBarAndStayFinite_data()
{
    QTest::addColumn<BudgetReportView::ItemList>("items");
    QTest::addColumn<bool>("anyBar");
    QTest::addColumn<bool>("givenLater");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry is a name, the periods and whether at least one bar is expected. Negative,
    // infinite and NaN sums give no bar. The sums of 1e300 stay finite, also after the tenth of
    // room is added, as a double reaches about 1.8e308.
    const QList<std::tuple<const char*, BudgetReportView::ItemList, bool>> rows = {
        {"only a planned expense of -30", {period(1, 0, 0, -30, 0)}, false},
        {"negative incomes and expenses",
         {period(1, -5, -7, -30, -1), period(2, -1, 0, 0, -9)},
         false},
        {"not a number and infinite",
         {period(1, nan, inf, -inf, nan), period(2, 0, 0, 0, 0)},
         false},
        {"huge beside small", {period(1, 1e300, 1, 1e300, 1), period(2, 1e300, 0, 0, 1e300)}, true},
        {"one period of income", {period(1, 50, 0, 0, 0)}, true},
    };
    // The periods given at creation, or to a chart made empty, which works its scales out anew.
    for (const auto& [name, items, anyBar] : rows) {
        // Each of the five entries becomes two rows, one for each way of giving the periods, so
        // ten runs in all.
        QTest::newRow(name) << items << anyBar << false;
        QTest::addRow("%s, given later", name) << items << anyBar << true;
    }
}

void TransactionReportsTest::badSumsDrawNoBarAndStayFinite()
{
    QFETCH(BudgetReportView::ItemList, items);
    QFETCH(bool, anyBar);
    QFETCH(bool, givenLater);
    BudgetReportView view(QRectF(0, 0, 600, 400),
                          givenLater ? BudgetReportView::ItemList{} : items);
    // An empty list worked out the scales first; they have to be replaced by those of the new
    // periods.
    if (givenLater)
        view.setItems(items);
    QImage canvas(view.size(), QImage::Format_ARGB32);
    view.render(&canvas);
    const BudgetReportView::Pass& pass = view.lastPass();

    // One infinite or NaN scale would spoil each position computed from it, so these come first.
    for (double value :
         {view.maxIncome(), view.maxOutcome(), view.maxPlan(), view.maxFact(), view.total()})
        QVERIFY(std::isfinite(value));
    bool sawBar = false;
    for (const BudgetReportItem& item : view.items()) {
        for (const QRectF& rect :
             {item.planIncomeRect(), item.factIncomeRect(), item.planOutcomeRect(),
              item.factOutcomeRect(), item.planRect(), item.factRect()})
            QVERIFY(isFinite(rect));
        for (const QRectF& bar : {item.planIncomeRect(), item.factIncomeRect(),
                                  item.planOutcomeRect(), item.factOutcomeRect()}) {
            // Collected over all periods, since a single visible bar is enough for anyBar.
            sawBar = sawBar || !bar.isEmpty();
            // A bar never leaves its half of the upper pane.
            if (!bar.isEmpty())
                QVERIFY(pass.upperPane.adjusted(0, -1, 0, 1).contains(bar));
        }
        // Running balances carry over from period to period, so one bad sum let in would spoil all
        // later ones.
        QVERIFY(std::isfinite(item.planSum()) && std::isfinite(item.factSum()));
    }
    QCOMPARE(sawBar, anyBar);
    // Points may lie on the pane's edge, so the pane is widened by 1 on each side before the
    // check.
    for (const QPointF& point : pass.planPoints + pass.factPoints) {
        QVERIFY(std::isfinite(point.x()) && std::isfinite(point.y()));
        QVERIFY(pass.lowerPane.adjusted(-1, -1, 1, 1).contains(point));
    }
    for (const auto& line : pass.upperLines + pass.lowerLines)
        QVERIFY(std::isfinite(line.y) && std::isfinite(line.value));
}

void TransactionReportsTest::mostlyNegativeBalancesKeepAQuarterAboveZero()
{
    // The fact balance reaches 50, then -400.
    BudgetReportView view(QRectF(0, 0, 600, 400),
                          {period(1, 0, 50, 0, 0), period(2, 0, 0, 0, 450)});
    // The lowest balance is 50 - 450 = -400, and a tenth of room makes it -440.
    QCOMPARE(view.maxFact(), -440.0);
    // All planned sums are 0, so this does not come from the plan: it is a quarter of 440, kept
    // free above zero. Together they give the total, 110 + 440 = 550.
    QCOMPARE(view.maxPlan(), 110.0);
    QCOMPARE(view.total(), 550.0);
    view.layOut();
    const BudgetReportView::Pass& pass = view.lastPass();
    QCOMPARE(pass.lowerLines.size(), 3);
    QCOMPARE(pass.lowerLines.at(0).value, 110.0);
    QCOMPARE(pass.lowerLines.at(0).y, pass.lowerPane.top());
    QCOMPARE(pass.lowerLines.at(2).value, -440.0);
    QVERIFY(pass.hasZeroLine);
    // Zero lies 110/550 of the pane below its top, that is one fifth of the way down.
    QVERIFY(
        qFuzzyCompare(pass.zeroLine, pass.lowerPane.top() + pass.lowerPane.height() * 110 / 550));
    // The lowest fact point sits 400/550 of the pane below zero.
    QVERIFY(qFuzzyCompare(pass.factPoints.at(1).y(),
                          pass.zeroLine + pass.lowerPane.height() * 400 / 550));
    // Two periods give two points and so one line between them.
    QCOMPARE(pass.factLines.size(), 1);
    test::saveScreenshot(&view, QStringLiteral("plan_fact_view"));
}

void TransactionReportsTest::legendRowsAndCloseButton()
{
    QWidget host;
    host.resize(600, 500);
    auto* legend = new BudgetReportInfoView(QRectF(0, 0, 600, 500), &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QRectF panel = legend->panelRect();
    // The panel leaves 50 free on each side of the 600 by 500 view.
    QCOMPARE(panel, QRectF(50, 50, 500, 400));

    QList<double> offsets;
    QStringList keys;
    for (const BudgetReportInfoView::LegendRow& row : legend->legendRows()) {
        // Measured from the panel's top, so the offsets do not depend on where the panel lies.
        offsets.append(row.square.top() - panel.top());
        keys.append(row.key);
        QCOMPARE(row.square.size(), QSizeF(20, 20));
        QCOMPARE(row.square.left(), panel.left() + 20);
        QCOMPARE(row.text.left(), panel.left() + 60);
        // A lookup that gave back the key itself would put the raw key on screen as the row's
        // text.
        QVERIFY(Strings::text(row.key.toLatin1().constData()) != row.key);
    }
    // The rows stand 40 apart, except for 60 between the fourth and the fifth, where the separator
    // goes.
    QCOMPARE(offsets, (QList<double>{20, 60, 100, 140, 200, 240}));
    QCOMPARE(keys.first(), QStringLiteral("BudgetReportInfoItem_1"));
    // At 225 it is 175 below the panel's top, between the fourth square, ending at 160, and the
    // fifth, starting at 200. It keeps 10 free at both sides of the panel.
    QCOMPARE(legend->separatorRect(), QRectF(60, 225, 480, 3));
    test::saveScreenshot(&host, QStringLiteral("plan_fact_legend"));

    CloseHelpButton* close = legend->closeButton();
    // The button sits in the panel's upper right corner: the right edge is at 550, less its width
    // of 30.
    QCOMPARE(close->geometry(), QRect(520, 50, 30, 30));
    QVERIFY(close->isWhite());
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(legend->opacity(), 0.0, 30000);
    // Closing hides the legend but does not delete it: it stays a child of the host, so it has to
    // let the mouse through to what lies beneath.
    QVERIFY(legend->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(legend->parentWidget(), &host);
}

// Supplies main(). The include below is needed because a class with Q_OBJECT is defined in this
// source file; without it the generated code would be missing at link time.
QTEST_MAIN(TransactionReportsTest)
#include "tst_transactionreports.moc"
