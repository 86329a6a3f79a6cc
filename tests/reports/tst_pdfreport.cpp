/*
 * Checks the PDF report at three depths: the laid-out pages with their item positions in points,
 * the bytes of the written file, and the job handed to the printer. The tests build a fresh
 * fixture with its own data and filters, add rows, ask the report for a layout, job or file, and
 * search the result with small helpers that pick items by kind, colour, text and font. Report mode
 * reads the report filter and gives the list alone; export mode reads the export filter and puts
 * charts before the list. The expected strings depend on the default locale, which has to be set
 * before the first test runs.
 */
#include "ReportTestFixture.h"
#include "foundation/JobProgress.h"
#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "reports/PdfReportBuilder.h"
#include "storage/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::midnight;
using Logic = DiagramReportItemLogic;
using Item = PdfLayoutItem;

namespace {

const QDateTime kBegin = midnight(2024, 1, 1);
const QDateTime kEnd = midnight(2024, 1, 31);
// Mid-month and mid-morning, so a row with this date is in the period however the two boundary
// days are treated.
const QDateTime kInPeriod = QDateTime(QDate(2024, 1, 15), QTime(10, 0));

// The report filter's values and the future-balance selection, as stored.
const QStringList kKeptKeys{
    settingskeys::kReportsBeginDate,       settingskeys::kReportsEndDate,
    settingskeys::kReportsCashFlow,        settingskeys::kReportsClassType,
    settingskeys::kReportsCategory,        settingskeys::kReportsPayee,
    settingskeys::kReportsTransactionType, settingskeys::kReportsClearedType,
    settingskeys::kFutureBalanceArray};

// The layout gives a line no role, so the tests tell them apart by colour: grey lines separate
// rows, a black one lies above a totals row.
bool isGrey(const Item& item)
{
    return item.kind == Item::Kind::Line && item.color == QColor(128, 128, 128);
}

bool isBlackLine(const Item& item)
{
    return item.kind == Item::Kind::Line && item.color == QColor(Qt::black);
}

// Matches the whole text of an item, not a part of it, and keeps drawing order, so first() is the
// item drawn earliest on the page. Without a font, every font matches; pass one where a regular
// cell and a bold total can show the same amount.
QList<Item> textsNamed(const PdfLayoutPage& page, const QString& text,
                       std::optional<Item::Font> font = std::nullopt)
{
    QList<Item> found;
    for (const auto& item : page.items) {
        if (item.kind == Item::Kind::Text && item.text == text && (!font || item.font == *font))
            found.append(item);
    }
    return found;
}

// Reads only the first end point, which is enough because the lines looked for are horizontal. The
// values come in drawing order, so last() is the line drawn last, not necessarily the lowest.
QList<double> lineYs(const PdfLayoutPage& page, bool grey)
{
    QList<double> ys;
    for (const auto& item : page.items) {
        if (grey ? isGrey(item) : isBlackLine(item))
            ys.append(item.line.y1());
    }
    return ys;
}

// Chart titles are single lines; section titles fill their 45-point band.
QList<Item> chartTitles(const PdfReportLayout& layout, int page)
{
    // Grouped by title, expenses before incomes, whatever order they were drawn in. Callers
    // compare the result with a list in that same order.
    QList<Item> titles;
    for (const QString& text : {Strings::text("ReportItemOutcome"), Strings::text("IncomeTitle")}) {
        for (const auto& item : textsNamed(layout.pages.at(page), text, Item::Font::Regular15)) {
            if (item.rect.height() < 45)
                titles.append(item);
        }
    }
    return titles;
}

int countOf(const PdfReportLayout& layout, Item::Kind kind)
{
    int count = 0;
    for (const auto& page : layout.pages) {
        for (const auto& item : page.items)
            count += item.kind == kind ? 1 : 0;
    }
    return count;
}

// The pages a print job lays out, as the printer would receive them; empty when it made none.
PdfReportLayout pagesOf(const PdfPrintJob& job)
{
    PdfReportLayout layout;
    layout.pageSize = job.pageSize;
    // Both steps can be empty: a job without a begin function, or a begin that returns no page
    // maker. Either one ends as a layout without pages. Every call begins the job anew, so filters
    // are read at this moment and not when the job was created.
    const PdfPageMaker maker = job.begin ? job.begin() : PdfPageMaker();
    JobProgress progress;
    const bool made = maker && maker(
                                   [&layout](const PdfLayoutPage& page) {
                                       layout.pages.append(page);
                                       return true;
                                   },
                                   progress, nullptr);
    // Pages gathered before a failure are dropped, so a caller's check for an empty layout also
    // catches a run that broke off halfway.
    if (!made)
        layout.pages.clear();
    return layout;
}

// Adds one account and one period to the shared report fixture. Both filters start with the same
// January dates, so a test only sets what it wants to differ between report mode and export mode.
struct PdfFixture : test::ReportFixture
{
    PdfFixture()
    {
        // A constructor cannot fail a test, so an invalid base is left as it is, with no account.
        // This is why each test checks isValid() before it touches anything else.
        if (!isValid())
            return;
        checking = addAccount(0, QStringLiteral("Checking"));
        // This sets the report filter only; the export filter keeps dates of its own, which the
        // next two calls fill.
        period(kBegin, kEnd);
        settings->setExportBeginDate(kBegin);
        settings->setExportEndDate(kEnd);
    }

    // Stores a registered transaction on the checking account and returns null when the store
    // refuses it, so callers wrap the call in QVERIFY. The type is given as an identifier and
    // looked up here. Rows for another account have to be built by hand.
    TransactionPtr addRow(qint32 type, double sum, const QString& memo = QString(),
                          const std::shared_ptr<Categories>& category = nullptr,
                          const QDateTime& date = kInPeriod)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(type));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(checking);
        t->setSum(sum);
        t->setCategory(category);
        t->setDescription(memo);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // Asked of the report rather than spelled out, so tests look exactly where the report writes.
    [[nodiscard]] QString pdfPath() const { return report->pdfPrintFileName(); }

    // Null when the base fixture is not valid.
    std::shared_ptr<Balance> checking;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class PdfReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportModeStartsTheListBelowTheTitleWithoutCharts();
    void rowThatDoesNotFitStartsNewPageUnderHeader();
    void sectionTitleThatDoesNotFitMovesWithItsSection();
    void threeLineMemoMakesThreeLineRow();
    void sectionTotalKeepsEveryCent();
    void chartsFollowTheTypeFilter_data();
    void chartsFollowTheTypeFilter();
    void incomeChartStartsBelowTheExpenseBlock_data();
    void incomeChartStartsBelowTheExpenseBlock();
    void negativeTotalShowsNoDataWithoutSlices();
    void fileIsLetterSizedPdfWithOnePagePerLayoutPage();
    void filterExchangePutsEveryValueBack_data();
    void filterExchangePutsEveryValueBack();
    void printJobCarriesTheReportAndCompletionRemovesTheFile();
    void rowsReadPageByPageMakeTheSameFileAsTheWholeList();
};

void PdfReportTest::initTestCase()
{
    // Amounts such as "$12,345,678.91" and shares such as "9.09%" are compared as text. Without a
    // fixed default locale the separators would follow the machine the tests run on.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Follows the vertical stack on one page: title at 30, a 45-point band from 60 to 105, column
// headers from 105 to 135, then the first row. Horizontally the table spans 30 to 582 on a page
// 612 points wide, so the title is centred on 306.
void PdfReportTest::reportModeStartsTheListBelowTheTitleWithoutCharts()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addRow(TransactionType::Expense, 10, QStringLiteral("lunch")));
    QVERIFY(f.addRow(TransactionType::Income, 20, QStringLiteral("salary")));

    const PdfReportLayout layout = f.report->pdfLayout(Logic::kPdfModeReport);
    QCOMPARE(layout.pages.size(), 1);
    const PdfLayoutPage& page = layout.pages.first();
    // Chart slices are the filled paths, so none on any page means that no ring was drawn.
    QCOMPARE(countOf(layout, Item::Kind::FillPath), 0);
    QVERIFY(chartTitles(layout, 0).isEmpty());

    // Relies on the report title being the first item drawn on the page.
    const Item& title = page.items.first();
    QVERIFY(title.text.contains(QStringLiteral(" - ")));
    QCOMPARE(title.rect.top(), 30.0);
    QCOMPARE(title.rect.center().x(), 306.0);

    const auto expenseBand = textsNamed(page, Strings::text("ReportItemOutcome"));
    QCOMPARE(expenseBand.size(), 1);
    QCOMPARE(expenseBand.first().rect, QRectF(30, 60, 552, 45));

    // Both sections' headers, the expense one right under its band.
    const QList<double> columns{33, 91, 127, 200, 304, 413, 506};
    const QStringList headers{Strings::text("DateItem"),
                              QStringLiteral("#"),
                              Strings::text("PayeeTitle"),
                              Strings::text("CategoryTypeName"),
                              Strings::text("DescriptionCellTitle"),
                              Strings::text("CashFlowCellName"),
                              Strings::text("SumCellTitle")};
    // Each header occurs twice, once per section, and first() is the expense section's because
    // that section is drawn first. Its top of 105 is the band's top of 60 plus its height of 45.
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto cells = textsNamed(page, headers.at(i), Item::Font::Bold10);
        QCOMPARE(cells.size(), 2);
        QCOMPARE(cells.first().rect.left(), columns.at(i));
        QCOMPARE(cells.first().rect.top(), 105.0);
    }
    const auto amountHeader = textsNamed(page, Strings::text("SumCellTitle")).first();
    // The table ends at 30 + 552 = 582, and cells keep 3 points clear of it. The left edge of 33
    // in the first column shows the same inset.
    QCOMPARE(amountHeader.rect.right(), 579.0);
    QVERIFY((amountHeader.flags & Qt::AlignRight) != 0);

    // The expense row: its memo in the memo column, its amount ending at the table's edge.
    const auto memo = textsNamed(page, QStringLiteral("lunch"));
    QCOMPARE(memo.size(), 1);
    QCOMPARE(memo.first().rect.left(), 304.0);
    // A one-line row is 30 points high, so the row from 135 to 165 has its middle at 150.
    QCOMPARE(memo.first().rect.center().y(), 150.0);
    // The font matters: with a single expense the section total is also $10.00, but in bold.
    const auto amounts = textsNamed(page, QStringLiteral("$10.00"), Item::Font::Regular10);
    QCOMPARE(amounts.size(), 1);
    QCOMPARE(amounts.first().rect.right(), 579.0);
    // Every text is black but for nothing here.
    for (const auto& item : page.items) {
        if (item.kind == Item::Kind::Text)
            QCOMPARE(item.color, QColor(Qt::black));
    }
}

void PdfReportTest::rowThatDoesNotFitStartsNewPageUnderHeader()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    // Rows of 30 points from 135: twenty fit above 762, the 21st does not.
    for (int i = 0; i < 21; ++i)
        QVERIFY(f.addRow(TransactionType::Expense, 10, QStringLiteral("row %1").arg(i)));

    const PdfReportLayout layout = f.report->pdfLayout(Logic::kPdfModeReport);
    QCOMPARE(layout.pages.size(), 2);
    QList<double> firstPageRows;
    // Twenty values, one for the top of each row on the first page. The last row begins at 705 and
    // ends at 735; one more would end at 765.
    for (int y = 135; y <= 705; y += 30)
        firstPageRows.append(y);
    QCOMPARE(lineYs(layout.pages.at(0), true), firstPageRows);

    const PdfLayoutPage& next = layout.pages.at(1);
    const auto header = textsNamed(next, Strings::text("DateItem"), Item::Font::Bold10);
    QCOMPARE(header.size(), 1);
    // The column headers are repeated at the top margin without the section band, so rows on a
    // continued page begin at 60 instead of 135.
    QCOMPARE(header.first().rect.top(), 30.0);
    // The row moved over is the oldest, drawn at 60 with no line above it.
    const auto moved = textsNamed(next, QStringLiteral("row 0"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().rect.center().y(), 75.0);
    // The first row of a section has a grey line at its top, at 135 on the first page, but a row
    // that opens a continued page directly follows the repeated header and gets none.
    QVERIFY(lineYs(next, true).isEmpty());
    // The totals row follows it, under its black line.
    QVERIFY(lineYs(next, false).contains(90.0));
    // The totals row belongs after the last row, so it may appear only on the page where the
    // section ends.
    QVERIFY(textsNamed(layout.pages.at(0), Strings::text("InOutcomeTotalTitle")).isEmpty());
    QCOMPARE(textsNamed(next, Strings::text("InOutcomeTotalTitle"), Item::Font::Bold10).size(), 1);
}

void PdfReportTest::sectionTitleThatDoesNotFitMovesWithItsSection()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    // Nineteen expense rows and the totals row end the expense section at 735, where the income
    // section's 45-point band no longer fits above 762.
    for (int i = 0; i < 19; ++i)
        QVERIFY(f.addRow(TransactionType::Expense, 10));
    QVERIFY(f.addRow(TransactionType::Income, 20, QStringLiteral("salary")));

    const PdfReportLayout layout = f.report->pdfLayout(Logic::kPdfModeReport);
    QCOMPARE(layout.pages.size(), 2);
    // Confirms the premise of the test: 135 + 19 * 30 = 705 is where the totals row starts, so it
    // ends at 735. The band would then reach 780.
    QVERIFY(lineYs(layout.pages.at(0), false).contains(705.0));
    const PdfLayoutPage& next = layout.pages.at(1);
    const auto band = textsNamed(next, Strings::text("TransactionType_1"), Item::Font::Regular15);
    QCOMPARE(band.size(), 1);
    // The band opens the new page at 30, the headers follow at 75 and the row at 105, which puts
    // the middle of the row at 120. Nothing of the income section stays behind on the first page.
    QCOMPARE(band.first().rect.top(), 30.0);
    const auto headers = textsNamed(next, Strings::text("DateItem"), Item::Font::Bold10);
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first().rect.top(), 75.0);
    QCOMPARE(textsNamed(next, QStringLiteral("salary")).first().rect.center().y(), 120.0);
}

void PdfReportTest::threeLineMemoMakesThreeLineRow()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addRow(TransactionType::Expense, 10, QStringLiteral("first\nsecond\nthird")));

    const PdfReportLayout layout = f.report->pdfLayout(Logic::kPdfModeReport);
    const PdfLayoutPage& page = layout.pages.first();
    const auto memo = textsNamed(page, QStringLiteral("first\nsecond\nthird"));
    QCOMPARE(memo.size(), 1);
    QCOMPARE(memo.first().lines, (QStringList{"first", "second", "third"}));
    // Uses the line height stored in the item, so the expectation holds for whatever metrics the
    // font has. The check after it makes sure that three lines really exceed the usual 30 points;
    // otherwise the test would prove nothing about growth.
    const double rowHeight = 3 * memo.first().lineHeight;
    QVERIFY(rowHeight > 30);
    // The memo column starts at 304 and is 106 wide, which ends it at 410, 3 points before the
    // next column at 413.
    QCOMPARE(memo.first().rect, QRectF(304, 135, 106, rowHeight));
    // The one-line cells sit in the middle of the row; the totals row starts below it.
    const auto amount = textsNamed(page, QStringLiteral("$10.00"), Item::Font::Regular10);
    QCOMPARE(amount.first().rect.center().y(), 135 + rowHeight / 2);
    // The last black line is the one above the totals row, so it marks the bottom of the tall row.
    QCOMPARE(lineYs(page, false).last(), 135 + rowHeight);
}

// The two amounts add up to 12345678.91. Single precision has steps of a whole unit at this size
// and would lose the cents, and a shortened or abbreviated format would lose them too.
void PdfReportTest::sectionTotalKeepsEveryCent()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addRow(TransactionType::Expense, 12345678.0));
    QVERIFY(f.addRow(TransactionType::Expense, 0.91));

    const PdfReportLayout layout = f.report->pdfLayout(Logic::kPdfModeReport);
    const PdfLayoutPage& page = layout.pages.first();
    const auto total = textsNamed(page, QStringLiteral("$12,345,678.91"), Item::Font::Bold10);
    QCOMPARE(total.size(), 1);
    // One line, ending at the table's edge, with the label clear of it.
    QCOMPARE(total.first().lines.size(), 1);
    // The total keeps the right edge of the amount column and grows to the left, so a long amount
    // moves towards the label.
    QCOMPARE(total.first().rect.right(), 579.0);
    const auto label = textsNamed(page, Strings::text("InOutcomeTotalTitle"), Item::Font::Bold10);
    QCOMPARE(label.size(), 1);
    // Two limits apply to the label: at least 6 points before the amount, and never beyond 497
    // even when the amount is short.
    QVERIFY(label.first().rect.right() <= total.first().rect.left() - 6);
    QVERIFY(label.first().rect.right() <= 497);
}

// Rows carry type identifiers rather than type objects, because the objects come from a fixture
// that does not exist yet when the table is filled. An empty type list means no restriction, so
// both charts are expected.
void PdfReportTest::chartsFollowTheTypeFilter_data()
{
    QTest::addColumn<QList<qint32>>("types");
    QTest::addColumn<QStringList>("charts");

    const QString expense = Strings::text("ReportItemOutcome");
    const QString income = Strings::text("IncomeTitle");
    QTest::newRow("no type filter") << QList<qint32>{} << QStringList{expense, income};
    QTest::newRow("only expenses")
        << QList<qint32>{TransactionType::Expense} << QStringList{expense};
    QTest::newRow("only incomes") << QList<qint32>{TransactionType::Income} << QStringList{income};
    QTest::newRow("only transfers") << QList<qint32>{TransactionType::Transfer} << QStringList{};
}

void PdfReportTest::chartsFollowTheTypeFilter()
{
    QFETCH(QList<qint32>, types);
    QFETCH(QStringList, charts);

    PdfFixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), 2);
    const auto wages = f.addCategory(QStringLiteral("Wages"), 1);
    QVERIFY(food && wages);
    // Both kinds of row are added for every filter, so a chart that is absent was left out by the
    // filter and not for lack of data.
    QVERIFY(f.addRow(TransactionType::Expense, 40, QString(), food));
    QVERIFY(f.addRow(TransactionType::Income, 100, QString(), wages));
    QList<std::shared_ptr<TransactionType>> filter;
    for (const qint32 identifier : types)
        filter.append(f.types->getTransactionTypeByIdentifier(identifier));
    // The export filter is the one that counts here, because charts are drawn in export mode.
    f.settings->setExportTransactionType(filter);

    const auto job = f.report->printReport(Logic::kPdfModeExport);
    QVERIFY(job.has_value());
    const PdfReportLayout layout = pagesOf(*job);
    QVERIFY(!layout.pages.isEmpty());
    QStringList drawn;
    for (const auto& title : chartTitles(layout, 0))
        drawn.append(title.text);
    // Compares order as well as presence; chartTitles lists the expense chart first, as the table
    // does.
    QCOMPARE(drawn, charts);
    // Each chart says what it counts, which is more than the list's section of the same title.
    const PdfLayoutPage& page = layout.pages.at(0);
    // The expected count is cast to qsizetype because QCOMPARE needs the same type on both sides.
    QCOMPARE(textsNamed(page, Strings::text("PdfChartOutcomeIncludes")).size(),
             qsizetype(charts.contains(Strings::text("ReportItemOutcome")) ? 1 : 0));
    QCOMPARE(textsNamed(page, Strings::text("PdfChartIncomeIncludes")).size(),
             qsizetype(charts.contains(Strings::text("IncomeTitle")) ? 1 : 0));
    if (charts.isEmpty())
        QCOMPARE(countOf(layout, Item::Kind::FillPath), 0);
}

// The income title goes 30 points below the end of the expense legend. Eleven rows end at 90 + 11
// * 35 = 475, which gives 505. Twelve end at 510, and the chart no longer starts on that page but
// at the top margin of the next.
void PdfReportTest::incomeChartStartsBelowTheExpenseBlock_data()
{
    QTest::addColumn<int>("expenseCategories");
    QTest::addColumn<int>("incomePage");
    QTest::addColumn<double>("incomeTitleTop");

    // The legend starts at 90 with rows of 35 points.
    QTest::newRow("eleven rows end at 475: same page") << 11 << 0 << 505.0;
    QTest::newRow("twelve rows end at 510: new page from the top") << 12 << 1 << 30.0;
    // Nineteen rows end at 90 + 19 * 35 = 755, still above 762. The twentieth moves to page two,
    // from 30 to 65, and the title follows 30 points below it at 95.
    QTest::newRow("twenty rows: the legend ends on page two at 65") << 20 << 1 << 95.0;
}

void PdfReportTest::incomeChartStartsBelowTheExpenseBlock()
{
    QFETCH(int, expenseCategories);
    QFETCH(int, incomePage);
    QFETCH(double, incomeTitleTop);

    PdfFixture f;
    QVERIFY(f.isValid());
    // One row of the same amount per category, so every category gets its own legend row and all
    // shares are equal.
    for (int i = 0; i < expenseCategories; ++i) {
        const auto category = f.addCategory(QStringLiteral("Cost %1").arg(i), 2);
        QVERIFY(category);
        QVERIFY(f.addRow(TransactionType::Expense, 10, QString(), category));
    }
    const auto wages = f.addCategory(QStringLiteral("Wages"), 1);
    QVERIFY(f.addRow(TransactionType::Income, 100, QString(), wages));

    const auto job = f.report->printReport(Logic::kPdfModeExport);
    QVERIFY(job.has_value());
    const PdfReportLayout layout = pagesOf(*job);
    // Guards the at() below, which must not be given a page index that is out of range.
    QVERIFY(layout.pages.size() > incomePage);
    const auto expenseTitles =
        textsNamed(layout.pages.at(0), Strings::text("ReportItemOutcome"), Item::Font::Regular15);
    QCOMPARE(expenseTitles.first().rect.top(), 60.0);
    const auto incomeTitles = textsNamed(layout.pages.at(incomePage), Strings::text("IncomeTitle"),
                                         Item::Font::Regular15);
    QCOMPARE(incomeTitles.size(), 1);
    QCOMPARE(incomeTitles.first().rect.top(), incomeTitleTop);
    // Every legend row of the expenses is there, each with its share.
    int swatches = 0;
    for (const auto& page : layout.pages) {
        for (const auto& item : page.items)
            swatches += item.kind == Item::Kind::FillRect ? 1 : 0;
    }
    // Filled rectangles are the legend's colour swatches: one per expense category and one more
    // for the single income category.
    QCOMPARE(swatches, expenseCategories + 1);
    // For eleven categories this is "9.09%", for twenty "5.00%". It is formatted with the default
    // locale, the same one the report text is expected in.
    const QString share = QLocale().toString(100.0 / expenseCategories, 'f', 2) + QLatin1Char('%');
    QCOMPARE(textsNamed(layout.pages.at(0), share).first().color, QColor(85, 85, 85));
}

// Values of 30 and -80 add up to -50, and a ring has no shares of a negative whole. The data is
// filled in by hand and given straight to the builder, so no stored transactions are involved.
void PdfReportTest::negativeTotalShowsNoDataWithoutSlices()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    PdfReportData data;
    data.begin = kBegin;
    data.end = kEnd;
    data.withCharts = true;
    data.expenseGroup = std::make_shared<DiagramReportItem>(QStringLiteral("Out"), Qt::red);
    for (const double value : {30.0, -80.0}) {
        auto item = std::make_shared<DiagramReportItem>(QStringLiteral("Item"), Qt::blue);
        item->setFactValue(value);
        data.expenseGroup->appendItem(item);
    }

    PdfReportBuilder builder(nullptr, QStringLiteral("$"));
    const PdfReportLayout layout = builder.build(data);
    // Not even the positive item gets a slice: the sign of the total decides, not that of the
    // single values.
    QCOMPARE(countOf(layout, Item::Kind::FillPath), 0);
    const auto noData = textsNamed(layout.pages.first(), Strings::text("NoData"));
    QCOMPARE(noData.size(), 1);
    // The ring's centre: 30 from the left plus its radius of 128, and 60 + 128 below its top.
    QCOMPARE(noData.first().rect.center(), QPointF(158, 30 + 188));
}

void PdfReportTest::fileIsLetterSizedPdfWithOnePagePerLayoutPage()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    for (int i = 0; i < 45; ++i)
        QVERIFY(f.addRow(TransactionType::Expense, 10 + i, QStringLiteral("row %1").arg(i)));

    const int pages = int(f.report->pdfLayout(Logic::kPdfModeReport).pages.size());
    // The first page holds 20 rows. The second starts its rows at 60 and holds 23, ending at 750.
    // The last 2 rows and the totals row make the third page.
    QCOMPARE(pages, 3);
    QVERIFY(f.report->createPdf(Logic::kPdfModeReport));
    QCOMPARE(QFileInfo(f.pdfPath()).fileName(), QStringLiteral("DorvaskExport.pdf"));
    QFile file(f.pdfPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    // Latin-1 maps every byte to one character, so binary parts of the file cannot break the text
    // search.
    const QString text = QString::fromLatin1(bytes);
    // Accepts whole numbers as well as numbers with zero decimals, since both describe the same
    // 612 by 792 page.
    const QRegularExpression letter(QStringLiteral("/MediaBox \\[0 0 612(\\.0+)? 792(\\.0+)?\\]"));
    QCOMPARE(int(text.count(letter)), pages);
    // The lookahead keeps the page tree node, whose type is /Pages, out of the count.
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    int pageObjects = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++pageObjects;
    QCOMPARE(pageObjects, pages);
    // Made again, it replaces the file; no temporary file stays beside it.
    QVERIFY(f.report->createPdf(Logic::kPdfModeReport));
    // The pattern also matches names with something appended to the file name, and hidden files
    // are listed too, so a leftover would show up as a second entry.
    QCOMPARE(QDir(QFileInfo(f.pdfPath()).path())
                 .entryList({QStringLiteral("DorvaskExport*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("DorvaskExport.pdf")});
}

// The last row covers the error path: the stored values must come back even when no file results.
void PdfReportTest::filterExchangePutsEveryValueBack_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("fails");

    QTest::newRow("export file") << false << false;
    QTest::newRow("print") << true << false;
    QTest::newRow("export file that cannot be written") << false << true;
}

// Export mode lends the export filter's values to the report filter's keys while it reads rows.
// The two filters are set to disagree on period, account and type, so a value that was not put
// back shows in the comparison.
void PdfReportTest::filterExchangePutsEveryValueBack()
{
    QFETCH(bool, print);
    QFETCH(bool, fails);

    PdfFixture f;
    QVERIFY(f.isValid());
    const auto savings = f.addAccount(0, QStringLiteral("Savings"));
    const auto card = f.addAccount(1, QStringLiteral("Card"));
    const auto food = f.addCategory(QStringLiteral("Food"), 2);
    const auto office = f.addClass(QStringLiteral("Office"));
    QVERIFY(savings && card && food && office);
    // The report filter: February, the checking account, a class, a category, expenses, cleared
    // rows; no payee stored at all. The future-balance selection is the card alone.
    f.period(midnight(2024, 2, 1), midnight(2024, 2, 29));
    f.settings->setReportsCashFlow({f.checking});
    f.settings->setFutureBalanceArray({card});
    f.settings->setReportsClassType({office});
    f.settings->setReportsCategory({food});
    f.settings->setReportsTransactionType(
        {f.types->getTransactionTypeByIdentifier(TransactionType::Expense)});
    f.settings->setReportsClearedType(1);
    // The export filter: January, the savings account, everything else open.
    f.settings->setExportCashFlow({savings});
    f.settings->setExportPayee({});
    // Taken after the last change to the report filter, since it is the reference for all later
    // comparisons.
    const QVariantMap before = f.settings->storedValues(kKeptKeys);
    // A key that was never stored is missing from the map, not present with an empty value.
    // Putting back an empty payee list would therefore make the maps differ, which is why one key
    // is left unset on purpose.
    QVERIFY(!before.contains(settingskeys::kReportsPayee));
    QCOMPARE(before.size(), kKeptKeys.size() - 1);

    // Built by hand because addRow always uses the checking account. As a January income on
    // savings it misses the report filter in period, account and type, so it can be listed only if
    // the export filter was in force.
    auto inJanuary = std::make_shared<Transaction>();
    inJanuary->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Income));
    inJanuary->setTransactionClassType(Transaction::Registered);
    inJanuary->setCashFlow(savings);
    inJanuary->setSum(70);
    inJanuary->setDescription(QStringLiteral("january savings"));
    inJanuary->setDate(kInPeriod);
    inJanuary->setPeriodicity(nullptr);
    QVERIFY(f.logic->addObject(inJanuary, true, SyncPtr(), false, false));

    // A directory now occupies the path of the file, so writing the file there must fail.
    if (fails)
        QVERIFY(QDir().mkpath(f.pdfPath()));

    if (print) {
        const auto job = f.report->printReport(Logic::kPdfModeExport);
        QVERIFY(job.has_value());
        // Nothing is lent while the print options are up, only while the pages are read.
        QCOMPARE(f.settings->storedValues(kKeptKeys), before);
        // Drawn under the export filter: January's row on the savings account.
        bool listed = false;
        // Laying out the pages is what reads the rows, so this loop is also the step after which
        // the values have to be back. The temporary layout lives until the loop ends, because the
        // range refers directly to its member.
        for (const auto& page : pagesOf(*job).pages)
            listed = listed || !textsNamed(page, QStringLiteral("january savings")).isEmpty();
        QVERIFY(listed);
    } else {
        const QString path = f.report->fileNameExportPdf(Logic::kPdfModeExport);
        // An empty path is how the export reports failure.
        QCOMPARE(path.isEmpty(), fails);
        // In the failing case something does exist at the path, but it is the directory, so
        // isFile() is asked rather than exists().
        QCOMPARE(QFileInfo(f.pdfPath()).isFile(), !fails);
    }
    QCOMPARE(f.settings->storedValues(kKeptKeys), before);
    // Reads the selection through its typed getter as well, which has to find the one card
    // account. A missing selection would count as 0.
    QCOMPARE(f.settings->futureBalanceArray().value_or(QList<std::shared_ptr<Balance>>()).size(),
             1);
}

void PdfReportTest::printJobCarriesTheReportAndCompletionRemovesTheFile()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    const auto events = std::make_shared<RecordingAnalyticsSink>();
    // The sink is shared by the whole process, so it is installed for this test and has to be
    // taken out again.
    Analytics::instance().setSink(events);
    QVERIFY(f.addRow(TransactionType::Expense, 10, QStringLiteral("in the report")));
    // Outside the report's period but inside the export's: report mode leaves it out.
    f.settings->setExportEndDate(midnight(2024, 3, 31));
    QVERIFY(f.addRow(TransactionType::Expense, 10, QStringLiteral("march"), nullptr,
                     midnight(2024, 3, 2)));

    const auto job = f.report->printReport(Logic::kPdfModeReport);
    // Removed right after the job is created, so that laying out pages and making a file later in
    // the test record nothing here. The test's own pointer keeps the recorded events readable.
    Analytics::instance().setSink(nullptr);
    QVERIFY(job.has_value());
    QCOMPARE(job->jobName, QStringLiteral("DorvaskExport"));
    QCOMPARE(job->filePath, f.pdfPath());
    QCOMPARE(job->pageSize, QSizeF(612, 792));
    // The pages go to the printer as they are laid out; no file of them is made beforehand.
    QVERIFY(!QFileInfo::exists(job->filePath));
    const PdfReportLayout layout = pagesOf(*job);
    QVERIFY(!layout.pages.isEmpty());
    QCOMPARE(textsNamed(layout.pages.first(), QStringLiteral("in the report")).size(), 1);
    QVERIFY(textsNamed(layout.pages.first(), QStringLiteral("march")).isEmpty());
    QCOMPARE(events->events().size(), 1);
    QCOMPARE(events->events().first().name, QStringLiteral("PrintReport"));

    // What an earlier report left under the name goes with the job.
    QVERIFY(f.report->createPdf(Logic::kPdfModeReport));
    // Makes sure there is a file to remove; otherwise the check after completePrint() would pass
    // without any removal.
    QVERIFY(QFileInfo(job->filePath).isFile());
    f.report->completePrint();
    QVERIFY(!QFileInfo::exists(job->filePath));
    // Nothing left to remove is no failure.
    f.report->completePrint();
}

// Gives the same 1100 rows to the writer in two ways, read in portions by section and as one list,
// and expects identical files. A row skipped or repeated where two portions meet would change the
// output.
void PdfReportTest::rowsReadPageByPageMakeTheSameFileAsTheWholeList()
{
    PdfFixture f;
    QVERIFY(f.isValid());
    // Expenses and incomes in turn, seven of them at each moment, so that pages of rows begin
    // and end among rows of one date.
    const qint64 first = kBegin.toSecsSinceEpoch() + 3600;
    // Integer division gives rows 7 to 13 the same minute, rows 14 to 20 the next, and so on.
    // Every third row starting with the first is an income. Amounts are multiples of 0.25, which
    // doubles hold exactly, so totals do not depend on the order of adding. The percent sign
    // before " 3" is no place marker because a space follows it.
    QVERIFY(f.profile->exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `description`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `transactionClassType`) "
            "SELECT 'ROW-' || i, i * 1.25, %1 + (i / 7) * 60, 'row ' || i, "
            "CASE i % 3 WHEN 1 THEN '%2' ELSE '%3' END, '%4', 0 FROM n")
            .arg(first)
            .arg(TransactionType::primaryKeyForIndentifier(TransactionType::Income),
                 TransactionType::primaryKeyForIndentifier(TransactionType::Expense),
                 f.checking->primaryKey())));

    const PdfReportData paged = f.report->pdfReportData(Logic::kPdfModeReport);
    QVERIFY(paged.readSection);
    QVERIFY(paged.transactions.isEmpty());
    // Incomes are rows 1, 4, 7 up to 1099, which makes 367; the remaining 733 are expenses.
    QCOMPARE(paged.sectionSizes.at(TransactionType::Expense), 733);
    QCOMPARE(paged.sectionSizes.at(TransactionType::Income), 367);
    // A copy of the same data with only the source of the rows exchanged, so a difference between
    // the files can come only from how the rows were read.
    PdfReportData whole = paged;
    whole.readSection = nullptr;
    whole.transactions = f.report->dataTransactions();
    QCOMPARE(whole.transactions.size(), 1100);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pagedPath = dir.filePath(QStringLiteral("paged.pdf"));
    const QString wholePath = dir.filePath(QStringLiteral("whole.pdf"));
    JobProgress progress;
    QVERIFY(f.report->writePdfReport(paged, pagedPath, &progress));
    // Progress counts rows, not pages, and has to reach its total exactly once the file is
    // written.
    QCOMPARE(progress.total(), 1100);
    QCOMPARE(progress.done(), 1100);
    QVERIFY(f.report->writePdfReport(whole, wholePath, nullptr));
    // A file that cannot be opened reads as empty.
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The files differ only in the moment each was made.
    static const QRegularExpression made(QStringLiteral("/CreationDate \\(D:[0-9]+Z?\\)"));
    const auto withoutMoment = [&bytesOf](const QString& path) {
        return QString::fromLatin1(bytesOf(path)).replace(made, QStringLiteral("/CreationDate ()"));
    };
    const QString pagedFile = withoutMoment(pagedPath);
    // Two unreadable files would both be empty and compare equal, so the size is checked first.
    QVERIFY(pagedFile.size() > 10000);
    QVERIFY(pagedFile == withoutMoment(wholePath));
}

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(PdfReportTest)
#include "tst_pdfreport.moc"
