/*
 * Checks the cash flow report's table on two levels, and the picker for the cleared state. The
 * table text is tested by calling the HTML builders directly with hand-made rows and the test's
 * own formatters, so each expected string can be worked out from the input. The page tests store
 * transactions in a fixture profile, wait for the load to finish and then compare what the page
 * holds and shows. The picker tests push the controller onto a navigation stack and click it.
 * Expected texts rest on the fixed region held by the test class, and the page fixture must
 * outlive any load its page has started.
 */
#include "foundation/Formatters.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BudgetTestFixture.h"
#include "model/BudgetReportItem.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"
#include "support/ScopedTimeZone.h"
#include "support/Screenshots.h"
#include "support/WaitForIdle.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIReportPerionFiltrView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/CashFlowTextReportView.h"
#include "ui/reports/ReportClearedViewController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>

#include <memory>
#include <mutex>

using namespace dorvask;

namespace {

using Rows = CashFlowTextReportView::ReportItemList;

// One row of the table's input: its period's start and the four sums.
struct CashFlowInputRow
{
    // The order of the fields matters, since the tests fill them by position: plan comes before
    // fact, income before outcome. So {date, 0, 500, 0, 200} means an actual income of 500 and an
    // actual expense of 200, with nothing planned.
    QDate begin;
    double planIncome = 0;
    double factIncome = 0;
    double planOutcome = 0;
    double factOutcome = 0;
};

// Each row gets an invalid end date, so the captions checked below can take the end of a period
// only from the next row or from the report's end.
Rows cashFlowRows(const QList<CashFlowInputRow>& input)
{
    Rows rows;
    for (const CashFlowInputRow& in : input) {
        BudgetReportItem row(QDateTime(in.begin, QTime(0, 0)), QDateTime());
        row.setPlanIncomeSum(in.planIncome);
        row.setFactIncomeSum(in.factIncome);
        row.setPlanOutcomeSum(in.planOutcome);
        row.setFactOutcomeSum(in.factOutcome);
        rows.append(row);
    }
    return rows;
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(CashFlowInputRow)

namespace {

// Gives an end that still includes the whole day, to the second.
QDateTime lastSecondOf(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(23, 59, 59));
}

// Both values go into one arg() call, so a text that itself holds "%1" is not filled in a second
// time. Nothing is escaped here; the caller passes the text as it should stand in the HTML.
QString cashFlowSpan(const char* color, const QString& text)
{
    return QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(QLatin1String(color), text);
}

// Builds one data row as it looks without plan figures, one span per cell. The cells must come in
// the header's order: income, expense, total, running balance.
QString cashFlowFactRow(const QString& label, const QList<std::pair<const char*, QString>>& cells)
{
    QString row = QStringLiteral("<tr><td>%1</td>").arg(label);
    for (const auto& [color, text] : cells)
        row += QStringLiteral("<td align=\"right\">%1</td>").arg(cashFlowSpan(color, text));
    return row + QStringLiteral("</tr>");
}

QString cashFlowHeader(const QString& suffix)
{
    // A single arg() replaces all four "%1" marks with the same suffix. The percent sign in
    // "100%>" has no digit after it, so arg() leaves it alone.
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width = 100%>"
                          "<tr style=\"color: white;background-color: dimgrey;\"><th>Date</th>"
                          "<th>Income<br/>%1</th><th>Expense<br/>%1</th><th>Total<br/>%1</th>"
                          "<th>Running balance<br/>%1</th></tr>")
        .arg(suffix);
}

// Records on which thread the wait window was hidden.
class ThreadRecordingShellHooks : public RecordingShellHooks
{
public:
    // Notes the calling thread, then does what the base class does, so hideCount() keeps working
    // for the tests that read it.
    void hideWaitWindow() override
    {
        {
            // The inner block ends the lock before the base class is called, so the mutex is not
            // held while that code runs.
            std::lock_guard lock(m_mutex);
            m_threads.append(QThread::currentThread());
        }
        RecordingShellHooks::hideWaitWindow();
    }
    // Returns a copy made under the lock, so a test can walk through it while further calls are
    // being recorded.
    [[nodiscard]] QList<QThread*> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    // Mutable because the const reader has to lock it too.
    mutable std::mutex m_mutex;
    // One entry per call, repeats included. The pointers serve for comparison only and are not
    // owned.
    QList<QThread*> m_threads;
};

// A profile with a cash account, an income and an expense category, and the report period set
// to the first quarter of 2026.
struct CashFlowPageFixture : test::BudgetFixture
{
    // Sets up accounts, period and hooks, but makes no page: a test first adds its transactions
    // and then creates the page itself. Whether the setup worked is left to the test, which checks
    // isValid() and the three pointers before going on.
    CashFlowPageFixture()
    {
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        salary = addCategory(QStringLiteral("Salary"), Categories::kIncome);
        food = addCategory(QStringLiteral("Food"), Categories::kExpense);
        // Without a settings handler the report period stays as it was.
        if (const auto settings = profile->provider().settingsHandler()) {
            settings->setReportsBeginDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
            settings->setReportsEndDate(lastSecondOf(2026, 3, 31));
        }
        ShellHooks::setCurrent(hooks);
    }
    // The order counts. The page goes first so that it starts no more loads, then background work
    // gets the chance to end while the recording hooks are still in place, and only then is the
    // earlier shell put back.
    ~CashFlowPageFixture()
    {
        delete page;
        (void)test::waitForBackgroundIdle();
        ShellHooks::setCurrent(shell);
    }
    CashFlowPageFixture(const CashFlowPageFixture&) = delete;
    CashFlowPageFixture& operator=(const CashFlowPageFixture&) = delete;

    // Stores one registered transaction on the cash account and returns the result of addObject(),
    // so callers can verify it. The sum is passed as a positive number for expenses too; the type
    // decides the direction. Any type other than Income gets the food category.
    bool add(qint32 type, double sum, const QDate& date)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(type));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(cash);
        t->setSum(sum);
        t->setCategory(type == TransactionType::Income ? salary : food);
        // Ten in the morning lies well inside the day, so the transaction falls into the period of
        // the given date.
        t->setDate(QDateTime(date, QTime(10, 0)));
        t->setPeriodicity(nullptr);
        return logic->addObject(t, true, SyncPtr(), false, false);
    }

    // Waits for the queue on which the page loads its data. Without a page it returns false, so a
    // test that forgot to create one fails here instead of reading a null pointer.
    [[nodiscard]] bool settled() const
    {
        return page != nullptr && test::waitForIdle(page->loadIndicatorView()->q_loadData());
    }

    // Formats with the open profile's own formatters and currency symbol, so the page tests
    // compare against the text the profile would give and do not fix a symbol themselves.
    [[nodiscard]] QString amount(double value) const
    {
        auto provider = OpenProfile::dataProvider();
        return provider->formatters()->currencyRoundingString(
            value, provider->defaultCurrency()->symbol());
    }

    std::shared_ptr<Balance> cash;
    std::shared_ptr<Categories> salary;
    std::shared_ptr<Categories> food;
    // Shared, because the fixture hands the same object to ShellHooks and later reads the records
    // back from it.
    std::shared_ptr<ThreadRecordingShellHooks> hooks =
        std::make_shared<ThreadRecordingShellHooks>();
    // Set by the test and deleted by the fixture's destructor, so a test must not delete it
    // itself.
    CashFlowTextReportView* page = nullptr;
};

} // namespace

class CashFlowTableTest : public QObject
{
    Q_OBJECT

private slots:
    void factTableShowsSumsColoursAndTotals();
    // Qt Test pairs a slot with the one of the same name ending in _data, runs that first to fill
    // the table, and then calls the test once for each row of it.
    void tableRows_data();
    void tableRows();
    void pageLoadsOnItsQueueAndShowsTheTextOnTheMainThread();
    void filterBarReloadsWithItsChoice();
    void longTableIsCutIntoPartsKeepingEveryRowInOrder_data();
    void longTableIsCutIntoPartsKeepingEveryRowInOrder();
    void longTableIsShownPartByPartWithLinedUpColumns();

    void clearedPickerMarksTheCurrentChoice_data();
    void clearedPickerMarksTheCurrentChoice();
    void clearedPickerAnswersTheChosenRowAndGoesBack_data();
    void clearedPickerAnswersTheChosenRowAndGoesBack();
    void clearedPickerBackAnswersNothing();

private:
    // Fixed region, zone and currency form, so texts compare word for word.
    test::ScopedTimeZone m_region{"UTC", QLocale(QLocale::English, QLocale::UnitedStates)};
    // Declared after the region on purpose: members are built in order of declaration, so the
    // formatters come into being when the locale and zone are already set.
    std::unique_ptr<Formatters> m_formatters = std::make_unique<Formatters>();
};

// Compares the complete table, so any change to the markup shows up here. January gives 500 - 200
// = 300 and a balance of 300; February gives 0 - 350 = -350 and a balance of 300 - 350 = -50. The
// totals are 500, 550 and -50.
void CashFlowTableTest::factTableShowsSumsColoursAndTotals()
{
    const Rows rows =
        cashFlowRows({{QDate(2026, 1, 1), 0, 500, 0, 200}, {QDate(2026, 2, 1), 0, 0, 0, 350}});

    const QString html = CashFlowTextReportView::createHTMLString(
        rows, false, CategoryLogic::kCashFlowMonth, lastSecondOf(2026, 2, 28), *m_formatters,
        QStringLiteral("$"));

    // A sum of zero is a black dash, and a negative result is red. Expenses are green, as they are
    // kept as positive sums. The total row leaves its last cell blank, since a running balance has
    // no sum.
    const QString expected =
        cashFlowHeader(QStringLiteral("(Actual)")) +
        cashFlowFactRow(QStringLiteral("January 2026"), {{"green", QStringLiteral("$500.00")},
                                                         {"green", QStringLiteral("$200.00")},
                                                         {"green", QStringLiteral("$300.00")},
                                                         {"green", QStringLiteral("$300.00")}}) +
        cashFlowFactRow(QStringLiteral("February 2026"), {{"black", QStringLiteral("-")},
                                                          {"green", QStringLiteral("$350.00")},
                                                          {"#dd1111", QStringLiteral("-$350.00")},
                                                          {"#dd1111", QStringLiteral("-$50.00")}}) +
        QStringLiteral("<tr style=\"color: white;background-color: dimgrey;\"><th "
                       "align=\"right\">Total:</th><th align=\"right\">$500.00</th><th "
                       "align=\"right\">$550.00</th><th align=\"right\">-$50.00</th>"
                       "<th>&nbsp;</th></tr></table>");
    QCOMPARE(html, expected);
}

// Each row names the input, the arguments of the HTML builder, the number of data rows expected,
// and the pieces of HTML that must or must not occur.
void CashFlowTableTest::tableRows_data()
{
    QTest::addColumn<QList<CashFlowInputRow>>("input");
    QTest::addColumn<bool>("showPlan");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QDate>("lastDay");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    // With the plan shown, a cell holds the planned figure above the actual one. The expense cell
    // therefore has a dash over $80.00, and the income total has $100.00 over a dash.
    QTest::newRow("plan shown: planned 0 against actual 80")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 100, 0, 0, 80}} << true
        << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("$") << QDate(2026, 3, 31) << 1
        << QStringList{cashFlowHeader(QStringLiteral("(Plan/Actual)")),
                       QStringLiteral("<td align=\"right\">") + cashFlowSpan("black", "-") +
                           "<br/>" + cashFlowSpan("green", "$80.00") + "</td>",
                       QStringLiteral("<th align=\"right\">$100.00<br/>-</th>")}
        << QStringList();
    // February disappears but must not break the running balance: 100 from January less 30 in
    // March leaves 70.
    QTest::newRow("row of four zeros left out, balance goes on")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 0, 100, 0, 0},
                                   {QDate(2026, 2, 1), 0, 0, 0, 0},
                                   {QDate(2026, 3, 1), 0, 0, 0, 30}}
        << true << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("$") << QDate(2026, 3, 31)
        << 2
        << QStringList{QStringLiteral("<td>March 2026</td>"),
                       cashFlowSpan("black", "-") + "<br/>" + cashFlowSpan("green", "$70.00")}
        << QStringList{QStringLiteral("February 2026")};
    // January has only plan sums, 40 and 10, and these do not count when the plan is hidden. The
    // February row is then the last one and runs to the report's end on March 31, which is more
    // than one month, so its caption is a date range and not a month name.
    QTest::newRow("without plan, a row of plan sums alone is left out")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 40, 0, 10, 0},
                                   {QDate(2026, 2, 1), 0, 25, 0, 0}}
        << false << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("$") << QDate(2026, 3, 31)
        << 1 << QStringList{QStringLiteral("<td>Feb 1, 2026 - Mar 31, 2026</td>")}
        << QStringList{QStringLiteral("January 2026"), QStringLiteral("$40.00")};
    // A week ends the day before the next row begins, so the row of January 12 ends on the 18th.
    // The last row has no successor and stops at the report's end, January 21, though its week
    // would run to the 25th.
    QTest::newRow("week: the last caption ends at the report end")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 5), 0, 10, 0, 0},
                                   {QDate(2026, 1, 12), 0, 10, 0, 0},
                                   {QDate(2026, 1, 19), 0, 10, 0, 0}}
        << false << int(CategoryLogic::kCashFlowWeek) << QStringLiteral("$") << QDate(2026, 1, 21)
        << 3
        << QStringList{QStringLiteral("<td>Jan 12, 2026 - Jan 18, 2026</td>"),
                       QStringLiteral("<td>Jan 19, 2026 - Jan 21, 2026</td>")}
        << QStringList();
    // A day's caption is a single date even for the last row, which is not stretched to the
    // report's end on March 31.
    QTest::newRow("day rows show their date")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 5), 0, 10, 0, 0}} << false
        << int(CategoryLogic::kCashFlowDay) << QStringLiteral("$") << QDate(2026, 3, 31) << 1
        << QStringList{QStringLiteral("<td>Jan 5, 2026</td>")} << QStringList();
    // In doubles 0.1 + 0.2 - 0.3 leaves about 5.6e-17, not zero. The balance must still come out
    // as a black $0.00, neither coloured as a gain nor written with a minus sign.
    QTest::newRow("a balance of zero but for rounding reads as zero")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 0, 0.1, 0, 0},
                                   {QDate(2026, 2, 1), 0, 0.2, 0, 0},
                                   {QDate(2026, 3, 1), 0, 0, 0, 0.3}}
        << false << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("$") << QDate(2026, 3, 31)
        << 3
        << QStringList{cashFlowSpan("#dd1111", "-$0.30") + "</td><td align=\"right\">" +
                       cashFlowSpan("black", "$0.00") + "</td></tr>"}
        << QStringList{QStringLiteral("-$0.00")};
    // An empty input gives a table that is closed right after its header, with no total row.
    QTest::newRow("no rows: the header alone")
        << QList<CashFlowInputRow>{} << true << int(CategoryLogic::kCashFlowMonth)
        << QStringLiteral("$") << QDate(2026, 3, 31) << 0
        << QStringList{cashFlowHeader(QStringLiteral("(Plan/Actual)")) + "</table>"}
        << QStringList{QStringLiteral("Total:")};
    // The escaped form must occur and the raw tag must not, so a symbol cannot add markup to the
    // table.
    QTest::newRow("a symbol with markup is escaped")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 0, 5, 0, 0}} << false
        << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("<i>") << QDate(2026, 3, 31) << 1
        << QStringList{QStringLiteral("&lt;i&gt;")} << QStringList{QStringLiteral("<i>")};
    // If the finished amount went through another arg() call as a pattern, the "%1" in the symbol
    // would be replaced.
    QTest::newRow("a symbol that looks like a format stays as written")
        << QList<CashFlowInputRow>{{QDate(2026, 1, 1), 0, 5, 0, 0}} << false
        << int(CategoryLogic::kCashFlowMonth) << QStringLiteral("%@%1") << QDate(2026, 3, 31) << 1
        << QStringList{QStringLiteral("%@%1")} << QStringList();
}

void CashFlowTableTest::tableRows()
{
    QFETCH(QList<CashFlowInputRow>, input);
    QFETCH(bool, showPlan);
    QFETCH(int, period);
    QFETCH(QString, symbol);
    QFETCH(QDate, lastDay);
    QFETCH(int, rowCount);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);

    const QString html = CashFlowTextReportView::createHTMLString(
        cashFlowRows(input), showPlan, period, QDateTime(lastDay, QTime(23, 59, 59)), *m_formatters,
        symbol);

    // Only data rows open with a bare "<tr><td>"; the header and the total row carry a style
    // attribute and are not counted.
    QCOMPARE(html.count(QStringLiteral("<tr><td>")), rowCount);
    // On failure the message shows the missing piece and the whole HTML, as a plain false would
    // not tell what differed.
    for (const QString& part : contains)
        QVERIFY2(html.contains(part), qPrintable(part + QStringLiteral("\n in \n") + html));
    for (const QString& part : lacks)
        QVERIFY2(!html.contains(part), qPrintable(part + QStringLiteral("\n in \n") + html));
    QVERIFY(html.endsWith(QStringLiteral("</table>")));
}

// Follows one load from stored transactions to the visible text: before it nothing is there, after
// it the rows, the text, the caption and the load indicator are checked, and last the thread that
// ended the wait.
void CashFlowTableTest::pageLoadsOnItsQueueAndShowsTheTextOnTheMainThread()
{
    CashFlowPageFixture f;
    QVERIFY(f.isValid() && f.cash && f.salary && f.food);
    QVERIFY(f.add(TransactionType::Income, 500, QDate(2026, 1, 10)));
    QVERIFY(f.add(TransactionType::Expense, 200, QDate(2026, 1, 12)));
    QVERIFY(f.add(TransactionType::Expense, 350, QDate(2026, 2, 3)));

    f.page = new CashFlowTextReportView(QRectF(0, 0, 700, 600), {});
    f.page->show();
    // Nothing is shown until the load has come back.
    QVERIFY(f.page->HTMLString().isEmpty());
    QVERIFY(f.settled());

    QCOMPARE(f.page->filtrView()->getSelectedPeriod(), int(CategoryLogic::kCashFlowMonth));
    QVERIFY(!f.page->showPlan());
    // One item for each month of the quarter, March included, although nothing was booked in it.
    QCOMPARE(f.page->reportItems().size(), 3);
    const QString shown = f.page->webView()->toPlainText();
    // The same totals as in the plain HTML test: 500 in, 200 + 350 = 550 out, -50 left.
    QVERIFY2(shown.contains(f.amount(500)) && shown.contains(f.amount(550)) &&
                 shown.contains(f.amount(-50)),
             qPrintable(shown));
    QVERIFY(f.page->HTMLString().contains(f.amount(-350)));
    QVERIFY(!f.page->loadIndicatorView()->isShown());
    // Under the table, a line says that transfers and opening balances count here.
    QLabel* caption = f.page->captionLabel();
    QCOMPARE(caption->text(), Strings::text("CashFlowTableIncludes"));
    QVERIFY(caption->isVisible());
    // QRect::bottom() is the last row of pixels inside the rectangle, so a caption placed directly
    // below the text begins one further down.
    QVERIFY(caption->geometry().top() >= f.page->webView()->geometry().bottom());
    QVERIFY(caption->geometry().bottom() <= f.page->height());
    // Needed for the loop that follows, which would pass without checking anything if no call had
    // been recorded.
    QVERIFY(!f.hooks->threads().isEmpty());
    for (QThread* thread : f.hooks->threads())
        QCOMPARE(thread, QCoreApplication::instance()->thread());
    test::saveScreenshot(f.page, QStringLiteral("cash-flow-table"));
}

// Changes the filter twice, first the plan switch and then the period, and waits after each, so
// that every choice makes its own load and the number of loads can be compared exactly.
void CashFlowTableTest::filterBarReloadsWithItsChoice()
{
    CashFlowPageFixture f;
    QVERIFY(f.isValid() && f.cash && f.salary && f.food);
    QVERIFY(f.add(TransactionType::Income, 500, QDate(2026, 1, 10)));
    f.page = new CashFlowTextReportView(QRectF(0, 0, 700, 600), {});
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page));
    QVERIFY(f.settled());
    // The first load has already hidden the wait window, so the later count is taken relative to
    // this one.
    const int hides = f.hooks->hideCount();

    QTest::mouseClick(f.page->filtrView()->localSwitch(), Qt::LeftButton);
    QVERIFY(f.settled());
    QVERIFY(f.page->showPlan());
    QVERIFY(f.page->filtrView()->localSwitch()->isChecked());
    QVERIFY(f.page->HTMLString().contains(QStringLiteral("(Plan/Actual)")));

    f.page->filtrView()->setSelectedPeriod(CategoryLogic::kCashFlowDay);
    QVERIFY(f.settled());
    // A row a day over the quarter, each load hiding the wait window once.
    QCOMPARE(f.page->reportItems().size(), 90);
    // Of the 90 items only January 10 has a sum; the others are all zero and get no table row.
    QCOMPARE(f.page->HTMLString().count(QStringLiteral("<tr><td>")), 1);
    QCOMPARE(f.hooks->hideCount(), hides + 2);
    QCOMPARE(f.page->webView()->toHtml().isEmpty(), false);
    QVERIFY(f.page->webView()->toPlainText().contains(f.amount(500)));
    // The table sits under the filter bar, its note under it, and both follow the page's size.
    f.page->resize(500, 400);
    const QRect note = f.page->captionLabel()->geometry();
    QVERIFY(note.height() > 0);
    // The filter bar takes the top 100 of the 400 pixels, and the text gets the remaining 300 less
    // the note. With a note 20 high, the text would be 280 high and the note would start at 380.
    QCOMPARE(f.page->webView()->geometry(), QRect(0, 100, 500, 300 - note.height()));
    QCOMPARE(note, QRect(0, 400 - note.height(), 500, note.height()));
}

// Covers both sides of the limit. The part counts are written out as numbers, so a change to
// kLongTableRows or kRowsPerPart means working them out again.
void CashFlowTableTest::longTableIsCutIntoPartsKeepingEveryRowInOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("showPlan");
    QTest::addColumn<int>("parts");

    // The limit itself still counts as short: exactly kLongTableRows rows stay in one table.
    QTest::newRow("as long as a whole table may be")
        << int(CashFlowTextReportView::kLongTableRows) << false << 1;
    QTest::newRow("one row longer")
        << int(CashFlowTextReportView::kLongTableRows) + 1 << false << 5;
    QTest::newRow("parts filled exactly, plan shown") << 500 << true << 5;
    // No rows still give one part, the bare table, and not an empty list.
    QTest::newRow("empty") << 0 << false << 1;
}

void CashFlowTableTest::longTableIsCutIntoPartsKeepingEveryRowInOrder()
{
    QFETCH(int, rows);
    QFETCH(bool, showPlan);
    QFETCH(int, parts);

    QList<CashFlowInputRow> input;
    // Each row has an actual income above zero, so none is left out with or without the plan. The
    // income grows by one a day, so lost or swapped rows change the text.
    for (int i = 0; i < rows; ++i)
        input.append({QDate(2020, 1, 1).addDays(i), 1, 100.0 + i, 2, 0});
    const Rows items = cashFlowRows(input);
    const QDateTime end(QDate(2020, 1, 1).addDays(rows), QTime(23, 59, 59));
    const QString whole = CashFlowTextReportView::createHTMLString(
        items, showPlan, CategoryLogic::kCashFlowDay, end, *m_formatters, QStringLiteral("$"));
    QString probe;
    const QStringList cut =
        CashFlowTextReportView::createHTMLParts(items, showPlan, CategoryLogic::kCashFlowDay, end,
                                                *m_formatters, QStringLiteral("$"), &probe);

    QCOMPARE(cut.size(), parts);
    // A table that is not cut must be the same text as the whole one. The probe is not looked at
    // in this case.
    if (parts == 1) {
        QCOMPARE(cut.first(), whole);
        return;
    }
    // Every part is a table of its own; taking out the seams between them gives the whole
    // table back, word for word.
    const QString open =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width = 100%>");
    for (const QString& part : cut) {
        QVERIFY(part.startsWith(open));
        QVERIFY(part.endsWith(QStringLiteral("</table>")));
        QVERIFY(part.count(QStringLiteral("<tr><td>")) <= CashFlowTextReportView::kRowsPerPart);
    }
    // The seam is a closing tag followed directly by an opening one, and this pair occurs only
    // where two parts meet. Since the whole table has one header and one total row, equality also
    // proves that later parts do not repeat the header and that the running balance carries on
    // across the cut.
    QCOMPARE(cut.join(QString()).remove(QStringLiteral("</table>") + open), whole);
    // The probe has the header, the total and no more than a row per column.
    QVERIFY(probe.startsWith(cut.first().left(cut.first().indexOf(QStringLiteral("<tr><td>")))));
    // The total row is the last one with a style attribute, so the text from there on is the total
    // and the closing tag.
    QVERIFY(probe.endsWith(whole.mid(whole.lastIndexOf(QStringLiteral("<tr style=")))));
    QVERIFY(probe.count(QStringLiteral("<tr><td>")) >= 1);
    QVERIFY(probe.count(QStringLiteral("<tr><td>")) <= 5);
}

// Shows a long table in the real page and looks at the resulting document: the order of the days,
// the number of tables and their column widths. Then it switches to months to see that the page
// can return to a single table.
void CashFlowTableTest::longTableIsShownPartByPartWithLinedUpColumns()
{
    CashFlowPageFixture f;
    QVERIFY(f.isValid() && f.cash && f.salary && f.food);
    // A row a day for longer than a table shown whole.
    const QDate first(2025, 1, 1);
    const int days = int(CashFlowTextReportView::kLongTableRows) + 30;
    for (int i = 0; i < days; ++i)
        QVERIFY(f.add(TransactionType::Income, 10 + i, first.addDays(i)));
    // Replaces the quarter set by the fixture with the days filled above. This has to happen
    // before the page is created and starts loading.
    if (const auto settings = OpenProfile::dataProvider()->settingsHandler()) {
        settings->setReportsBeginDate(QDateTime(first, QTime(0, 0)));
        settings->setReportsEndDate(QDateTime(first.addDays(days - 1), QTime(23, 59, 59)));
    }
    f.page = new CashFlowTextReportView(QRectF(0, 0, 700, 600), {});
    f.page->show();
    QVERIFY(f.settled());
    // Attached after the first load has settled, so the signal count of one below belongs to the
    // change to days.
    QSignalSpy loaded(f.page, &CashFlowTextReportView::HTMLStringLoaded);

    f.page->filtrView()->setSelectedPeriod(CategoryLogic::kCashFlowDay);
    // Waits for the page's own signal while events are being processed, with a long limit because
    // of the number of rows.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.size() == 1, 60000);
    QCOMPARE(f.page->HTMLString().count(QStringLiteral("<tr><td>")), days);

    // Every day once and in order, then the total.
    const QString shown = f.page->webView()->toPlainText();
    // Each search starts behind the previous hit, so a day that is missing or out of order gives
    // -1 and fails.
    qsizetype from = 0;
    for (int i = 0; i < days; ++i) {
        const QString label =
            m_formatters->mediumDateNoTimeString(QDateTime(first.addDays(i), QTime(0, 0)));
        const qsizetype at = shown.indexOf(label, from);
        QVERIFY2(at >= 0, qPrintable(label));
        from = at + label.size();
    }
    QVERIFY(shown.indexOf(QStringLiteral("Total:"), from) > 0);

    // The parts share their column widths, so the columns line up.
    QList<QTextTable*> tables;
    // Each part becomes a table of its own directly under the root frame; frames that are not
    // tables are skipped.
    for (QTextFrame* frame : f.page->webView()->document()->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables.append(table);
    QCOMPARE(tables.size(), 5);
    const QList<QTextLength> widths = tables.first()->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 5);
    for (const QTextTable* table : tables)
        QCOMPARE(table->format().columnWidthConstraints(), widths);
    // Moves the view to the start of the second table, so the picture shows the first seam.
    f.page->webView()->setTextCursor(tables.at(1)->firstCursorPosition());
    f.page->webView()->ensureCursorVisible();
    test::saveScreenshot(f.page, QStringLiteral("cash-flow-table-long-seam"));

    // A short table afterwards is shown whole again.
    f.page->filtrView()->setSelectedPeriod(CategoryLogic::kCashFlowMonth);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.size() == 2, 60000);
    QVERIFY(f.page->webView()->toPlainText().contains(QStringLiteral("January 2025")));
    // One child frame means that none of the former parts is left in the document.
    QCOMPARE(f.page->webView()->document()->rootFrame()->childFrames().size(), 1);
}

// ---- The cleared-state picker -------------------------------------------------------------

namespace {

// Puts the picker on top of a plain root controller, so that going back has somewhere to lead and
// can be recognised by the root becoming the top controller.
struct ClearedPickerFixture
{
    explicit ClearedPickerFixture(int current)
        : picker(new ReportClearedViewController(current))
    {
        stack = std::make_unique<NavigationController>(root);
        stack->resize(320, 480);
        stack->pushViewController(picker, false);
        stack->show();
        picker->loadViewIfNeeded();
    }

    // Looks up a row in the table's first section. The result can be null, so tests check it
    // before use.
    [[nodiscard]] UIBaseTableViewCell* cell(int row) const
    {
        return picker->tableView()->cellForRowAtIndexPath({0, row});
    }

    UIBaseViewController* root = new UIBaseViewController;
    // Turns null by itself once the picker is destroyed, so the fixture never holds a dangling
    // pointer after the picker has gone back.
    QPointer<ReportClearedViewController> picker;
    std::unique_ptr<NavigationController> stack;
};

} // namespace

// The second column is the row that should carry the tick, or -1 for none. Values without a row,
// such as 4 or -1, must leave the list unticked and not fall back to the first row.
void CashFlowTableTest::clearedPickerMarksTheCurrentChoice_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("checked");
    QTest::newRow("all") << 0 << 0;
    QTest::newRow("not cleared") << 2 << 2;
    QTest::newRow("stored value 4") << 4 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void CashFlowTableTest::clearedPickerMarksTheCurrentChoice()
{
    QFETCH(int, current);
    QFETCH(int, checked);
    ClearedPickerFixture f(current);
    QVERIFY(QTest::qWaitForWindowExposed(f.stack.get()));

    const QStringList texts{Strings::text("FiltrTypeAllTitle"), Strings::text("IsClearedCellTitle"),
                            Strings::text("ReportTransactionClearedOffName")};
    for (int row = 0; row < 3; ++row) {
        UIBaseTableViewCell* cell = f.cell(row);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->textLabel()->text(), texts.at(row));
        // Compares both ways: the expected row must have the tick and the others must not. With -1
        // the right side is false for all three rows.
        QCOMPARE(cell->accessoryType() == UIBaseTableViewCell::AccessoryType::Checkmark,
                 row == checked);
        QCOMPARE(cell->height(), 40);
    }
    // There is no fourth row, so the list is exactly the three texts above.
    QVERIFY(f.picker->tableView()->cellForRowAtIndexPath({0, 3}) == nullptr);
    test::saveScreenshot(f.stack.get(), QStringLiteral("cleared-picker-%1").arg(current));
}

// Choosing the row that is already ticked must answer as well, and so must a choice made from a
// value that has no row.
void CashFlowTableTest::clearedPickerAnswersTheChosenRowAndGoesBack_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("row");
    QTest::newRow("another row") << 0 << 2;
    QTest::newRow("the checked row again") << 1 << 1;
    QTest::newRow("from an unknown value") << 4 << 0;
}

void CashFlowTableTest::clearedPickerAnswersTheChosenRowAndGoesBack()
{
    QFETCH(int, current);
    QFETCH(int, row);
    ClearedPickerFixture f(current);
    QVERIFY(QTest::qWaitForWindowExposed(f.stack.get()));
    // Created before the click so that the answer cannot be missed.
    QSignalSpy answers(f.picker.data(), &UIBaseViewController::itemSelected);

    UIBaseTableViewCell* cell = f.cell(row);
    QVERIFY(cell != nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());

    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
    QCOMPARE(answers.at(0).at(0).value<UIBaseViewController*>(), f.picker.data());
    QCOMPARE(answers.at(0).at(1).toInt(), row);
    // toInt() would also convert other types, so the type of the argument is checked separately.
    QCOMPARE(answers.at(0).at(1).typeId(), QMetaType::Int);
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.root, 10000);
}

// Leaving by the back button must close the picker without reporting a choice.
void CashFlowTableTest::clearedPickerBackAnswersNothing()
{
    ClearedPickerFixture f(2);
    QVERIFY(QTest::qWaitForWindowExposed(f.stack.get()));
    QSignalSpy answers(f.picker.data(), &UIBaseViewController::itemSelected);
    // Found by its object name, so renaming the button breaks this test.
    auto* back = f.picker->findChild<QAbstractButton*>(QStringLiteral("backButton"));
    QVERIFY(back != nullptr);
    QVERIFY(back->isVisible());

    QTest::mouseClick(back, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(f.stack->topViewController(), f.root, 10000);
    // Lets events that are still queued run, so that a late answer would be counted before the
    // check for zero.
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 0);
}

// Supplies main(). The moc output is included after it because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_MAIN(CashFlowTableTest)
#include "tst_cashflowtable.moc"
