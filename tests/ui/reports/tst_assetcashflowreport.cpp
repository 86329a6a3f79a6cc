/*
 * Tests the asset cash flow report in two halves: the table that AssetsCashFlowReportView paints,
 * and the page BalanceReportSimpleAssetsView with the details of one asset. Table tests render
 * into an image and count pixels by colour, or click a point and read the names a listener
 * collected. Page tests mostly start from houseDetail and check the HTML, the layout, the mail
 * sent and the alert shown. They share a fixed region and one set of formatters, so amounts can be
 * compared as text. Alerts are closed after every test, so that a search for an alert finds the
 * current one.
 */
#include "ReportsTabFixture.h"
#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "support/FakeMailComposer.h"
#include "support/ScopedTimeZone.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestFiles.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/AssetsCashFlowReportView.h"
#include "ui/reports/BalanceReportSimpleAssetsView.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBrowser>

#include <cmath>
#include <limits>

using namespace dorvask;

namespace {

// An upper limit for polling only; a test goes on as soon as its condition holds.
constexpr int kWaitMs = 60000;
// Less an indent of 20 on either side this leaves 691 points, so each of the three columns is
// about 230 wide.
constexpr double kTableWidth = 731;

// Leaves the row's rectangle alone; the table works it out and returns it with its items.
AssetsReportItem assetRow(const QString& name, double value, double cashFlow)
{
    AssetsReportItem item;
    item.setName(name);
    item.setCurrentValue(value);
    item.setCashFlow(cashFlow);
    return item;
}

// Row i is worth 1000 * (i + 1) and has a cash flow of 50 - 40 * i. Three rows give 50, 10 and
// -30, so both signs occur from the third row on.
QList<AssetsReportItem> assetRows(int count)
{
    QList<AssetsReportItem> rows;
    for (int i = 0; i < count; ++i)
        rows.append(assetRow(QStringLiteral("Asset %1").arg(i), 1000.0 * (i + 1), 50.0 - 40 * i));
    return rows;
}

QImage renderTable(AssetsCashFlowReportView& table)
{
    QImage image(table.size(), QImage::Format_ARGB32);
    // A transparent start lets tests tell painted pixels from untouched ones.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // With DrawChildren alone the window background is left out, so places the table does not
    // paint stay transparent.
    table.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

// Counts the pixels in the area whose colour passes the test.
template <typename Test>
int countPixels(const QImage& image, const QRect& area, Test test)
{
    int count = 0;
    // Clipping keeps pixelColor inside the image. An area wholly outside gives an empty rectangle,
    // and the count stays 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Nearly opaque pixels only, which leaves out the empty background and the faint edges
            // of smoothed letters.
            if (c.alpha() > 200 && test(c))
                ++count;
        }
    }
    return count;
}

bool isRed(const QColor& c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

bool isGreen(const QColor& c)
{
    // Compares the channels with each other rather than with fixed levels, so a dark green such as
    // (20, 100, 20) passes as well.
    return c.green() > c.red() + 30 && c.green() > c.blue() + 30;
}

bool isColoured(const QColor& c)
{
    // Black, white and greys have nearly equal channels and fail; a gap of more than 30 between
    // neighbouring channels counts as colour.
    return std::abs(c.red() - c.green()) > 30 || std::abs(c.green() - c.blue()) > 30;
}

// Records the rows it is told about.
class RowListener : public QObject, public AssetsCashFlowReportViewDelegate
{
public:
    void onAssetsCashFlowItemClick(const AssetsReportItem& item) override
    {
        // Keeps the names in click order, so one list comparison shows both which rows were hit
        // and how often.
        touched.append(item.name());
    }
    QStringList touched;
};

DetailAssetsReportItem houseDetail()
{
    DetailAssetsReportItem detail;
    // The three values agree: 250,000 less a debt of 180,000.50 leaves an equity of 69,999.50. The
    // golden file and the total quoted in its test depend on the figures of this record, so they
    // have to change together.
    detail.currentValue = 250000;
    detail.currentValueDebt = 180000.5;
    detail.currentValueEquity = 69999.5;
    detail.incomeArray = {{QStringLiteral("Rent"), 12000, QStringLiteral("K1")},
                          {QStringLiteral("Insurance refund"), 350.25, QStringLiteral("K2")}};
    detail.outcomeArray = {{QStringLiteral("Repairs"), -4200.75, QStringLiteral("K3")},
                           {QStringLiteral("Mortgage"), -9600, QStringLiteral("K4")}};
    detail.itemName = QStringLiteral("House (Main Street)");
    return detail;
}

// The tests get no pointer to an alert the page opens, so it is looked up among the top-level
// windows. Null means none is visible yet, which makes the function fit for polling.
UICustomAlertView* shownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

void closeAlerts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<UICustomAlertView*>(widget)) {
            alert->hide();
            // Deletion is put off until the loop is over, so no pointer in the list of widgets
            // goes stale on the way.
            alert->deleteLater();
        }
    }
    // deleteLater alone would leave the alerts until an event loop runs; this deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class AssetCashFlowReportTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tableRowsLieSeventyPointsApart_data();
    void tableRowsLieSeventyPointsApart();
    void emptyTableDrawsHeaderAndOneBand();
    void cashFlowIsRedBelowZeroAndGreenOtherwise_data();
    void cashFlowIsRedBelowZeroAndGreenOtherwise();
    void oddValuesAndLongNamesPaintWithoutHarm();
    void clickOnRowTellsTheDelegate_data();
    void clickOnRowTellsTheDelegate();
    void delegateOfAnotherKindHearsNothing();

    void detailDocumentMatchesItsGoldenFile();
    void insertedTextsAreEscapedAndTitleShowsTheNameAsWritten();
    void emptyDetailGivesHeadersAndZeroTotals();
    void pageFollowsTheWindowShape_data();
    void pageFollowsTheWindowShape();
    void pageDocumentUsesTheProfilesPeriodAndCurrency();
    void emailWithoutMailProgramSaysSo();
    void emailResultIsToldToTheUser_data();
    void emailResultIsToldToTheUser();
    void reportKindChosenOnThePageGoesToTheTab();

private:
    // Fixed region, zone and currency form, so texts compare word for word.
    test::ScopedTimeZone m_region{"UTC", QLocale(QLocale::English, QLocale::UnitedStates)};
    // Declared below m_region, so the formatters are made once the fixed region is in force and
    // destroyed before it.
    std::unique_ptr<Formatters> m_formatters = std::make_unique<Formatters>();
};

void AssetCashFlowReportTest::cleanup()
{
    // Runs after a failed test too, where an alert left open could be mistaken for the next test's
    // own.
    closeAlerts();
}

// The header ends at 120 and each row adds 70: 120 + 70 = 190, 120 + 3 * 70 = 330 and 120 + 20 *
// 70 = 1520.
void AssetCashFlowReportTest::tableRowsLieSeventyPointsApart_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("bottom");

    QTest::newRow("one row") << 1 << 190.0;
    QTest::newRow("three rows") << 3 << 330.0;
    QTest::newRow("twenty rows") << 20 << 1520.0;
}

void AssetCashFlowReportTest::tableRowsLieSeventyPointsApart()
{
    QFETCH(int, rows);
    QFETCH(double, bottom);

    const double height = AssetsCashFlowReportView::heightForRows(rows);
    AssetsCashFlowReportView table(QRectF(0, 0, kTableWidth, height), assetRows(rows));

    QCOMPARE(table.gridBottom(), bottom);
    // The height the static function foretells must match the grid the table lays out, or the last
    // row would be cut off or followed by a gap.
    QCOMPARE(height, bottom);
    const QList<AssetsReportItem> items = table.items();
    QCOMPARE(items.size(), rows);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(items.at(i).rect(), QRectF(20, 120 + 70 * i, kTableWidth - 40, 70));
    if (rows >= 3)
        QCOMPARE(items.at(2).rect().top(), 260.0);

    // A wider view moves every row's right edge with it.
    table.resize(int(kTableWidth + 100), int(height));
    // At 831 wide the indents leave 831 - 40 = 791, which is 731 + 60.
    QCOMPARE(table.items().first().rect().width(), kTableWidth + 60);
}

void AssetCashFlowReportTest::emptyTableDrawsHeaderAndOneBand()
{
    AssetsCashFlowReportView table(QRectF(0, 0, kTableWidth, 400), {});
    // With no rows the grid ends where the header does, although the view is 400 high.
    QCOMPARE(table.gridBottom(), 120.0);

    const QImage image = renderTable(table);
    test::saveScreenshot(&table, QStringLiteral("asset-table-empty"));
    // The header band's warm tint, the black bottom line at 120, nothing below it.
    const int middle = int(kTableWidth / 2);
    const QColor band = image.pixelColor(30, 55);
    QVERIFY(band.alpha() > 0 && band.red() > band.blue());
    // The mask drops the alpha byte, so only red, green and blue are compared.
    QCOMPARE(image.pixelColor(middle, 120).rgb() & 0xffffff, 0u);
    // Starts two pixels under the line to allow for its thickness. The test accepts every colour,
    // so any nearly opaque pixel down there is a failure.
    QCOMPARE(countPixels(image, QRect(0, 122, image.width(), image.height() - 122),
                         [](const QColor&) { return true; }),
             0);
    // Three header captions, drawn in the header colour.
    QVERIFY(countPixels(image, QRect(20, 73, 220, 46), isColoured) > 0);
    QVERIFY(countPixels(image, QRect(264, 73, 220, 46), isColoured) > 0);
    QVERIFY(countPixels(image, QRect(508, 73, 220, 46), isColoured) > 0);
}

void AssetCashFlowReportTest::cashFlowIsRedBelowZeroAndGreenOtherwise_data()
{
    QTest::addColumn<double>("cashFlow");
    QTest::addColumn<bool>("red");

    QTest::newRow("negative") << -125.5 << true;
    // Zero is not below zero, so it is drawn green.
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("positive") << 300.0 << false;
}

void AssetCashFlowReportTest::cashFlowIsRedBelowZeroAndGreenOtherwise()
{
    QFETCH(double, cashFlow);
    QFETCH(bool, red);

    // The asset's value is negative in every row, so a value coloured by its sign would be
    // noticed.
    AssetsCashFlowReportView table(QRectF(0, 0, kTableWidth, 190),
                                   {assetRow(QStringLiteral("Car"), -5000, cashFlow)});
    const QImage image = renderTable(table);
    test::saveScreenshot(&table, QStringLiteral("asset-table-") + QTest::currentDataTag());
    // A column is 691 / 3 = 230.33 points wide. The value cell starts at x 252 and the cash flow
    // cell at 482, each 226 wide, so that the margin of 2 points keeps the column borders out of
    // the count.
    const double third = (kTableWidth - 40) / 3;
    const QRect valueCell(int(20 + third + 2), 143, int(third - 4), 20);
    const QRect flowCell(int(20 + 2 * third + 2), 143, int(third - 4), 20);

    // Together with the next check this demands exactly one of the two colours: a red amount has
    // no green pixels, and the other way round.
    QCOMPARE(countPixels(image, flowCell, isRed) > 0, red);
    QCOMPARE(countPixels(image, flowCell, isGreen) > 0, !red);
    // The current value is black whatever its sign.
    QVERIFY(countPixels(image, valueCell, [](const QColor& c) { return c.value() < 60; }) > 0);
    QCOMPARE(countPixels(image, valueCell, isColoured), 0);
}

void AssetCashFlowReportTest::oddValuesAndLongNamesPaintWithoutHarm()
{
    const double inf = std::numeric_limits<double>::infinity();
    // Mixes a name far wider than any cell, one that looks like markup and an empty one with
    // values that are not a number, infinite, the largest double and negative zero. Painting only
    // has to come through without a crash.
    const QList<AssetsReportItem> rows{
        assetRow(QString(400, QChar(u'W')), std::nan(""), inf),
        assetRow(QStringLiteral("<b>A&B</b>"), -inf, std::numeric_limits<double>::max()),
        assetRow(QString(), 0, -0.0)};
    AssetsCashFlowReportView table(QRectF(0, 0, 120, 400), rows);
    (void)renderTable(table);
    // Narrower than its indents: no row has a negative width.
    table.resize(10, 400);
    (void)renderTable(table);
    // 10 points less 40 for the indents would be -30, so the width has to stop at 0.
    for (const AssetsReportItem& item : table.items())
        QCOMPARE(item.rect().width(), 0.0);
}

void AssetCashFlowReportTest::clickOnRowTellsTheDelegate_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QStringList>("touched");

    // The first of three rows covers y 120 to 190 and the last y 260 to 330. Across, a row runs
    // from 20 to 711, so x 700 at y 328 still hits the last one.
    QTest::newRow("first row, name") << QPoint(100, 150) << QStringList{"Asset 0"};
    QTest::newRow("third row, hint in the lower right")
        << QPoint(700, 328) << QStringList{"Asset 2"};
    QTest::newRow("header") << QPoint(100, 80) << QStringList();
    QTest::newRow("below the last row") << QPoint(100, 340) << QStringList();
    QTest::newRow("left of the table") << QPoint(10, 150) << QStringList();
}

void AssetCashFlowReportTest::clickOnRowTellsTheDelegate()
{
    QFETCH(QPoint, point);
    QFETCH(QStringList, touched);

    RowListener listener;
    // At 400 points the view reaches past the last row, which ends at 330, so the click at y 340
    // lands on the widget but on no row.
    AssetsCashFlowReportView table(QRectF(0, 0, kTableWidth, 400), assetRows(3));
    table.setDelegate(&listener);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    QTest::mouseClick(&table, Qt::LeftButton, {}, point);
    QCOMPARE(listener.touched, touched);
}

void AssetCashFlowReportTest::delegateOfAnotherKindHearsNothing()
{
    // A plain QObject without the delegate interface. It is held in a unique_ptr so that it can be
    // destroyed halfway through the test.
    auto plain = std::make_unique<QObject>();
    AssetsCashFlowReportView table(QRectF(0, 0, kTableWidth, 400), assetRows(2));
    table.setDelegate(plain.get());
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // There is no listener to ask; the click only has to pass without a crash.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(100, 150));
    // A delegate gone before the click is not called either.
    plain.reset();
    // The table must notice by itself that its delegate was destroyed, as nobody called
    // setDelegate again.
    QVERIFY(table.delegate() == nullptr);
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(100, 150));
}

void AssetCashFlowReportTest::detailDocumentMatchesItsGoldenFile()
{
    const QString html = BalanceReportSimpleAssetsView::htmlDocument(
        houseDetail(), QStringLiteral("House (Main Street)"), QStringLiteral("January 2026"),
        QStringLiteral("$"), *m_formatters);

    // The path is looked up relative to the test source, among other places. The result is empty
    // if nothing is found, which the next line turns into a clear message.
    const QString golden = QFINDTESTDATA("../../fixtures/reports/asset-detail.html");
    QVERIFY2(!golden.isEmpty(), "the golden file is missing");
    // Trimming takes off a final line break in the file; the generated document is compared
    // without trimming.
    const QString expected = QString::fromUtf8(test::readFile(golden)).trimmed();
    // On a mismatch the whole document goes to the temporary folder, because the failure message
    // is a poor place to compare long HTML.
    if (html != expected)
        (void)test::writeFile(QDir::temp().filePath("asset-detail.actual.html"), html.toUtf8());
    QCOMPARE(html, expected);

    // The overall total is the income total plus the outflow total:
    // 12,350.25 - 13,800.75 = -1,450.50, written in red.
    QVERIFY(html.contains(QStringLiteral(
        "<td style=\"color:#FF0000; border-bottom: 2px solid black; border-top: 2px solid "
        "black;\" align=right ><b>-$1,450.50</b></td>")));
}

void AssetCashFlowReportTest::insertedTextsAreEscapedAndTitleShowsTheNameAsWritten()
{
    const QString name = QStringLiteral("<b>A&B</b>");
    DetailAssetsReportItem detail = houseDetail();
    // Quotes and angle brackets test the escaping. The %1 would be swallowed if the name were put
    // into a template before a later argument was filled in.
    detail.incomeArray.first().name = QStringLiteral("Rent \"%1\" <i>");
    const QString html = BalanceReportSimpleAssetsView::htmlDocument(
        detail, name, QStringLiteral("Q1 <2026>"), QStringLiteral("<s>"), *m_formatters);

    QVERIFY(
        html.contains(QStringLiteral("<b>&lt;b&gt;A&amp;B&lt;/b&gt; <br/>Q1 &lt;2026&gt; </b>")));
    QVERIFY(html.contains(QStringLiteral(">Rent &quot;%1&quot; &lt;i&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("&lt;s&gt;")));
    // The raw name must not occur anywhere in the document, not just outside the title checked
    // above.
    QVERIFY(!html.contains(name));
    QVERIFY(!html.contains(QStringLiteral("<i>")));
    QVERIFY(!html.contains(QStringLiteral("<s>")));

    // The second half goes through the page itself, where the label takes the name as it stands
    // and only the HTML needs escaping.
    BalanceReportSimpleAssetsView page(detail);
    page.setTitle(name);
    page.setItemName(name);
    page.resize(768, 1024);
    page.loadViewIfNeeded();
    QCOMPARE(page.theTitleLabel()->text(), name);
    QVERIFY(page.theTitleLabel()->textFormat() != Qt::RichText);
    // The page shows the name as text, not as bold markup.
    QVERIFY(page.webView()->toPlainText().contains(name));
}

void AssetCashFlowReportTest::emptyDetailGivesHeadersAndZeroTotals()
{
    const QString html = BalanceReportSimpleAssetsView::htmlDocument(
        DetailAssetsReportItem(), QStringLiteral("Boat"), QStringLiteral("2026"),
        QStringLiteral("$"), *m_formatters);
    QVERIFY(html.contains(QStringLiteral("colspan =3>Inflows</td>")));
    QVERIFY(html.contains(QStringLiteral("colspan =3>Outflows</td>")));
    QCOMPARE(html.count(QStringLiteral("color:15760A;\" align=right")), 2);
    QVERIFY(html.contains(QStringLiteral("align=right ><b>$0.00</b>")));
    // Totals of zero are not negative, so no red appears in the document.
    QVERIFY(!html.contains(QStringLiteral("#FF0000")));
}

// The report keeps margins of 21 at the sides, 62 above and 17 below, since 79 - 62 = 17. At 768
// by 1024 it measures 726 by 945, and the mail button starts at x = 768 - 190 = 578.
void AssetCashFlowReportTest::pageFollowsTheWindowShape_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("web");
    QTest::addColumn<QRect>("email");
    QTest::addColumn<QRect>("back");

    // The report fills the page inside its margins; the mail button keeps beside the filter
    // button in the top right corner.
    QTest::newRow("portrait") << QSize(768, 1024) << QRect(21, 62, 768 - 42, 1024 - 79)
                              << QRect(768 - 190, 18, 80, 26) << QRect(20, 18, 80, 26);
    QTest::newRow("landscape") << QSize(1024, 768) << QRect(21, 62, 1024 - 42, 768 - 79)
                               << QRect(1024 - 190, 18, 80, 26) << QRect(20, 18, 80, 26);
    QTest::newRow("large window") << QSize(1600, 1000) << QRect(21, 62, 1600 - 42, 1000 - 79)
                                  << QRect(1600 - 190, 18, 80, 26) << QRect(20, 18, 80, 26);
}

void AssetCashFlowReportTest::pageFollowsTheWindowShape()
{
    QFETCH(QSize, size);
    QFETCH(QRect, web);
    QFETCH(QRect, email);
    QFETCH(QRect, back);

    BalanceReportSimpleAssetsView page(houseDetail());
    page.setTitle(QStringLiteral("House"));
    // Shown in the other shape first: a resize that turns the window is a rotation.
    page.resize(size.transposed());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.resize(size);
    // Polled, since the layout may follow the resize only after events have run. Once the report
    // is in place, the buttons are compared directly.
    QTRY_COMPARE_WITH_TIMEOUT(page.webView()->geometry(), web, kWaitMs);
    QCOMPARE(page.emailButton()->geometry(), email);
    QCOMPARE(page.backButton()->geometry(), back);
    // The title is centred over the report area.
    UILabel* title = page.theTitleLabel();
    // One pixel of slack, because the centre of a QRect is a whole number while half the report's
    // width need not be.
    QVERIFY(std::abs(title->geometry().center().x() - (web.x() + web.width() / 2.0)) <= 1);
    QCOMPARE(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    test::saveScreenshot(&page, QStringLiteral("asset-detail-") + QTest::currentDataTag());
}

void AssetCashFlowReportTest::pageDocumentUsesTheProfilesPeriodAndCurrency()
{
    test::BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    // The open profile's settings, where the page is expected to look up the period.
    const std::shared_ptr<SettingsHandler> store = BaseSettingsHandler::defaultBaseSettingHandler();
    QVERIFY(store);
    const QDateTime begin(QDate(2026, 3, 1), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 31), QTime(23, 59, 59));
    // Both dates are stored before the page exists, so it cannot have read an older period.
    store->setReportsBeginDate(begin);
    store->setReportsEndDate(end);

    BalanceReportSimpleAssetsView page(houseDetail());
    page.setItemName(QStringLiteral("House"));
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    QVERIFY(formatters);
    // Built by the same static function the page uses, so this checks which period, currency and
    // formatters the page picks. The markup itself is covered by the golden file.
    const QString expected = BalanceReportSimpleAssetsView::htmlDocument(
        houseDetail(), QStringLiteral("House"),
        formatters->stringFromBeginDate(begin, end, BalanceReportSimpleAssetsView::kPeriodWidth),
        reportgraph::defaultCurrencySymbol(), *formatters);
    QCOMPARE(page.createHtml(false), expected);
    // Without this, a period that came out empty on both sides would pass unnoticed.
    QVERIFY(expected.contains(QStringLiteral("2026")));
}

void AssetCashFlowReportTest::emailWithoutMailProgramSaysSo()
{
    // In place before the button is clicked, so the page finds this composer and no real mail
    // program is started.
    test::ScopedFakeMailComposer mail;
    mail.composer->setCanSendMail(false);
    BalanceReportSimpleAssetsView page(houseDetail());
    page.resize(768, 1024);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    page.emailButton()->click();

    // The alert may open only after events have run, so it is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(shownAlert() != nullptr, kWaitMs);
    QCOMPARE(shownAlert()->message(), Strings::text("EmailNotConfiguredMessage"));
    // Having no mail program must stop the page before it hands over a message.
    QVERIFY(mail.composer->mails().isEmpty());
}

void AssetCashFlowReportTest::emailResultIsToldToTheUser_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    // The Saved row expects this path inside the message, and the test body puts the same path
    // into the result; the two must stay equal.
    const QString path = QStringLiteral("/tmp/docs/BalanceReportTypeAssetCashFlow.eml");
    QTest::newRow("handed to the mail program")
        << int(MailResult::Status::Sent) << Strings::text("Message successfully sent");
    QTest::newRow("saved as a file")
        << int(MailResult::Status::Saved) << Strings::text("MailSavedMessage").arg(path);
    // A failure is shown in the words of the error description, without a text of its own around
    // it.
    QTest::newRow("failed") << int(MailResult::Status::Failed)
                            << QStringLiteral("/tmp/docs: the disk is full");
}

void AssetCashFlowReportTest::emailResultIsToldToTheUser()
{
    QFETCH(int, status);
    QFETCH(QString, expected);

    test::ScopedFakeMailComposer mail;
    // Only the field that belongs to the status is filled in, so the alert can take its text from
    // nowhere else.
    MailResult result;
    result.status = MailResult::Status(status);
    if (result.status == MailResult::Status::Saved)
        result.savedFilePath = QStringLiteral("/tmp/docs/BalanceReportTypeAssetCashFlow.eml");
    if (result.status == MailResult::Status::Failed)
        result.errorDescription = QStringLiteral("/tmp/docs: the disk is full");
    // The composer needs its answer before the click, because the message is expected to be there
    // as soon as click returns.
    mail.composer->setResult(result);

    const QString name = QStringLiteral("<b>A&B</b>");
    BalanceReportSimpleAssetsView page(houseDetail());
    page.setItemName(name);
    page.resize(768, 1024);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    page.emailButton()->click();

    // A failed comparison leaves the test here, so first() is not called on an empty list.
    QCOMPARE(mail.composer->mails().size(), 1);
    const MailMessage sent = mail.composer->mails().first();
    QCOMPARE(sent.subject, Strings::text("BalanceReportTypeAssetCashFlow"));
    // The mail carries the same document as the page, so the escaping tested above holds for it
    // too.
    QCOMPARE(sent.htmlBody, page.createHtml(false));
    QVERIFY(sent.attachments.isEmpty());
    // The plain alternative carries the name as written.
    QVERIFY(sent.body.startsWith(name + u'\n'));
    QVERIFY(sent.body.contains(QStringLiteral("Rent: ")));

    QTRY_VERIFY_WITH_TIMEOUT(shownAlert() != nullptr, kWaitMs);
    QCOMPARE(shownAlert()->message(), expected);
    // The page stays as it was.
    QVERIFY(page.isVisible());
}

void AssetCashFlowReportTest::reportKindChosenOnThePageGoesToTheTab()
{
    test::ReportsTabFixture fixture;
    QVERIFY(fixture.isValid());
    // The tab's first load is finished here, so the load waited for at the end comes from the
    // choice made on the page.
    QVERIFY(fixture.showTab());

    auto* page = new BalanceReportSimpleAssetsView(houseDetail());
    page->setTitle(QStringLiteral("House"));
    fixture.stack->pushViewController(page, false);
    // The page has to be on top before its filter button is used.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.stack->topViewController() == page, kWaitMs);

    page->filterButtonClick();
    QVERIFY(page->myPopoverController() != nullptr);
    // The choice is reported directly, with a list made only as its sender, instead of by a click
    // in the popover.
    ReportsListViewController list;
    page->baseViewControllerItemSelected(&list, ReportMasterViewController::kReportAssetCashFlow);

    // Choosing a kind takes the page off the stack and leaves the tab as the only controller. The
    // page may be deleted by then, so the test does not touch it any more.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.stack->viewControllers().size() == 1, kWaitMs);
    QCOMPARE(fixture.tab->showReportType(), ReportMasterViewController::kReportAssetCashFlow);
    // Waits for the load of the chosen report, so its results are in before the fixture is torn
    // down.
    QVERIFY(fixture.settleLoads());
}

QTEST_MAIN(AssetCashFlowReportTest)
#include "tst_assetcashflowreport.moc"
