#include "foundation/ShellHooks.h"
#include "logic/TransactionTestFixture.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/PdfReportLayout.h"
#include "reports/ReportLogicRegistry.h"
#include "support/Screenshots.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/reports/ReportPrintController.h"
#include "ui/reports/ReportTypeExportViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

constexpr int kWaitMs = 60000;
const QString kPrintFileName = QStringLiteral("DorvaskExport.pdf");

// A report of that many pages, each with a title and a ruled, shaded row, as the report logic
// lays one out.
PdfReportLayout handMadeLayout(int pages)
{
    PdfReportLayout layout;
    for (int i = 0; i < pages; ++i) {
        PdfLayoutPage page;
        PdfLayoutItem title;
        title.kind = PdfLayoutItem::Kind::Text;
        title.rect = QRectF(30, 30, 552, 20);
        title.text = QStringLiteral("Page %1").arg(i + 1);
        title.flags = Qt::AlignHCenter | Qt::AlignTop;
        page.items.append(title);
        PdfLayoutItem rule;
        rule.kind = PdfLayoutItem::Kind::Line;
        rule.line = QLineF(33, 60, 579, 60);
        page.items.append(rule);
        PdfLayoutItem shade;
        shade.kind = PdfLayoutItem::Kind::FillRect;
        shade.rect = QRectF(366, 91, 30, 29);
        shade.color = QColor(200, 80, 40);
        page.items.append(shade);
        layout.pages.append(page);
    }
    return layout;
}

PdfPrintJob jobOf(int pages)
{
    return PdfPrintJob{handMadeLayout(pages), QStringLiteral("DorvaskExport"), QString()};
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Page objects, not the page tree ("/Type /Pages").
int pdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int count = 0;
    auto it = page.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QList<QPrintDialog*> openPrintDialogs()
{
    QList<QPrintDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QPrintDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

// Receives the export list's choices as the reports tab does.
class ExportListDelegate : public QObject
{
    Q_OBJECT

public:
    QList<QVariant> items;

public slots:
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* /*sender*/,
                                        const QVariant& item)
    {
        items.append(item);
    }
};

// An open profile with the report logics, and the export list in its popover over a window, as
// the reports tab shows it.
struct ExportListFixture : test::TransactionFixture
{
    ExportListFixture()
        : test::TransactionFixture()
    {
        window.resize(1024, 768);
        window.show();
        list = new ReportTypeExportViewController(TableViewStyle::Plain);
        list->setDelegate(&delegate);
        auto* stack = new NavigationController(list);
        stack->setNavigationBarHidden(true);
        stack->setToolbarHidden(true);
        popover = new PopoverController(stack, &window);
        list->setPopoverController(popover);
        popover->setPopoverContentSize(list->contentSizeForViewInPopover());
    }

    [[nodiscard]] bool present()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        popover->presentPopoverFromRect(QRect(900, 20, 40, 40), &window,
                                        UIPopover::ArrowDirection::Up, false);
        return QTest::qWaitFor([this] { return popover->isPopoverVisible(); }, kWaitMs);
    }

    [[nodiscard]] QString printFilePath() const
    {
        return QDir(profile->provider().accountPath()).filePath(kPrintFileName);
    }

    QWidget window;
    ExportListDelegate delegate;
    QPointer<ReportTypeExportViewController> list;
    QPointer<PopoverController> popover;
};

} // namespace

class ReportPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void printedFileHoldsEveryLayoutPage_data();
    void printedFileHoldsEveryLayoutPage();
    void unwritableTargetPrintsNothing_data();
    void unwritableTargetPrintsNothing();
    void completionRunsOnceHoweverTheDialogEnds_data();
    void completionRunsOnceHoweverTheDialogEnds();

    void sendRowsHandTheirRowToTheDelegateAndClose_data();
    void sendRowsHandTheirRowToTheDelegateAndClose();
    void printRowWithoutReportHidesTheWaitWindowAndShowsNothing();
    void printJobLeavesNoPrintFile_data();
    void printJobLeavesNoPrintFile();
};

void ReportPrintTest::initTestCase()
{
    registerReportLogics();
}

// ---- The print controller ----------------------------------------------------------------

void ReportPrintTest::printedFileHoldsEveryLayoutPage_data()
{
    QTest::addColumn<int>("pages");

    QTest::newRow("one page") << 1;
    QTest::newRow("three pages") << 3;
}

void ReportPrintTest::printedFileHoldsEveryLayoutPage()
{
    QFETCH(int, pages);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    ReportPrintController controller(jobOf(pages));
    QVERIFY(controller.printToPdfFile(path));
    const QByteArray pdf = fileBytes(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(pdfPageCount(pdf), pages);
}

void ReportPrintTest::unwritableTargetPrintsNothing_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("no such folder") << QStringLiteral("missing/printed.pdf");
    QTest::newRow("a folder in the way") << QStringLiteral("folder.pdf");
    QTest::newRow("no name") << QString();
}

void ReportPrintTest::unwritableTargetPrintsNothing()
{
    QFETCH(QString, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    const QString path = target.isEmpty() ? QString() : dir.filePath(target);
    ReportPrintController controller(jobOf(2));
    QVERIFY(!controller.printToPdfFile(path));
    QVERIFY(path.isEmpty() || !QFileInfo(path).isFile());
}

void ReportPrintTest::completionRunsOnceHoweverTheDialogEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("printed");

    QTest::newRow("printed") << QStringLiteral("accept") << true;
    QTest::newRow("cancelled") << QStringLiteral("reject") << false;
    QTest::newRow("closed with its screen") << QStringLiteral("destroy") << false;
}

void ReportPrintTest::completionRunsOnceHoweverTheDialogEnds()
{
    QFETCH(QString, ending);
    QFETCH(bool, printed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chosen printer.pdf"));
    QWidget screen;
    screen.resize(400, 300);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));

    auto controller = std::make_unique<ReportPrintController>(jobOf(2));
    QCOMPARE(controller->printer()->docName(), QStringLiteral("DorvaskExport"));
    QCOMPARE(controller->printer()->pageLayout().pageSize().id(), QPageSize::Letter);
    QVERIFY(controller->printer()->fullPage());
    // The print options start on the printer as the controller set it up: the test's choice of
    // a PDF file stands for the user's printer, and as a chosen printer does, it resets the
    // printer's page mode.
    controller->printer()->setOutputFormat(QPrinter::PdfFormat);
    controller->printer()->setOutputFileName(path);

    QList<bool> completions;
    controller->presentFromRect(QRect(10, 10, 100, 40), &screen,
                                [&completions](bool done) { completions.append(done); });
    QVERIFY(controller->isPresented());
    QPointer<QPrintDialog> dialog = controller->printDialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);
    // The options do not block: the test is still running while they show.
    QVERIFY(completions.isEmpty());
    QCOMPARE(dialog->parentWidget(), &screen);

    if (ending == QLatin1String("accept"))
        dialog->accept();
    else if (ending == QLatin1String("reject"))
        dialog->reject();
    else
        controller.reset();
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, kWaitMs);
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kWaitMs);
    QCOMPARE(completions, QList<bool>{printed});
    if (controller) {
        QVERIFY(!controller->isPresented());
        QVERIFY(!controller->printDialog());
    }
    QCOMPARE(QFileInfo(path).isFile(), printed);
    if (printed)
        QCOMPARE(pdfPageCount(fileBytes(path)), 2);
}

// ---- The export list ---------------------------------------------------------------------

void ReportPrintTest::sendRowsHandTheirRowToTheDelegateAndClose_data()
{
    QTest::addColumn<int>("row");

    QTest::newRow("e-mail") << int(ReportTypeExportViewController::kMailRow);
    QTest::newRow("file sharing") << int(ReportTypeExportViewController::kFileSharingRow);
}

void ReportPrintTest::sendRowsHandTheirRowToTheDelegateAndClose()
{
    QFETCH(int, row);

    ExportListFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.present());
    QCOMPARE(f.popover->popoverContentSize(), QSize(320, 120));
    QVERIFY(f.list->tableView());
    QCOMPARE(f.list->tableView()->numberOfRowsInSection(0), 3);
    QCOMPARE(f.list->tableView()->rectForRowAtIndexPath({0, row}).height(), 40.0);
    // Every row shows whole inside the popover's 120 points.
    QVERIFY(f.list->tableView()->frame().top() +
                f.list->tableView()->rectForRowAtIndexPath({0, 2}).bottom() <=
            120.0);
    test::saveScreenshot(f.popover, QStringLiteral("report-export-popover"));

    // A double tap sends once, and only after the tap has shown.
    f.list->didSelectRowAtIndexPath(f.list->tableView(), {0, row});
    f.list->didSelectRowAtIndexPath(f.list->tableView(), {0, row});
    QVERIFY(f.delegate.items.isEmpty());
    QVERIFY(f.popover->isPopoverVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!f.popover->isPopoverVisible(), kWaitMs);
    QCOMPARE(f.delegate.items, QList<QVariant>{QVariant(row)});
    QTest::qWait(ReportTypeExportViewController::kSelectDelayMs + 100);
    QCOMPARE(f.delegate.items.size(), 1);
    QVERIFY(f.shell->waitWindowTypes().isEmpty());
}

void ReportPrintTest::printRowWithoutReportHidesTheWaitWindowAndShowsNothing()
{
    ExportListFixture f;
    QVERIFY(f.isValid());
    // A folder standing at the print file's name: the report cannot be made.
    QVERIFY(QDir().mkpath(f.printFilePath()));
    QVERIFY(f.present());

    f.list->didSelectRowAtIndexPath(f.list->tableView(), {0, 0});
    QTRY_VERIFY_WITH_TIMEOUT(f.shell->calls().contains(QStringLiteral("hide")), kWaitMs);
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{5});
    QVERIFY(!f.shell->isWaitWindowShown());
    QVERIFY(!f.list->printController());
    QVERIFY(openPrintDialogs().isEmpty());
    QVERIFY(f.delegate.items.isEmpty());
    QVERIFY(f.popover->isPopoverVisible());
    QCOMPARE(f.popover->popoverContentSize(), QSize(320, 120));
}

void ReportPrintTest::printJobLeavesNoPrintFile_data()
{
    QTest::addColumn<bool>("accept");

    QTest::newRow("printed") << true;
    QTest::newRow("cancelled") << false;
}

void ReportPrintTest::printJobLeavesNoPrintFile()
{
    QFETCH(bool, accept);

    ExportListFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.present());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    f.list->actionOnSelect({0, ReportTypeExportViewController::kPrintRow});
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{5});
    QTRY_VERIFY_WITH_TIMEOUT(f.list->printController() != nullptr, kWaitMs);
    ReportPrintController* controller = f.list->printController();
    QVERIFY(!f.shell->isWaitWindowShown());
    QCOMPARE(controller->job().jobName, QStringLiteral("DorvaskExport"));
    QVERIFY(QFileInfo(f.printFilePath()).isFile());
    // The options are a window of their own; the popover has given way to it.
    QVERIFY(!f.popover->isPopoverVisible());
    const QString printed = dir.filePath(QStringLiteral("printer.pdf"));
    controller->printer()->setOutputFormat(QPrinter::PdfFormat);
    controller->printer()->setOutputFileName(printed);
    QPointer<QPrintDialog> dialog = controller->printDialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);

    // Ended as the dialog ends once it has put the user's choice on the printer, which here is
    // the test's PDF file.
    dialog->done(accept ? QDialog::Accepted : QDialog::Rejected);
    QTRY_VERIFY_WITH_TIMEOUT(!f.list->printController(), kWaitMs);
    QVERIFY(!QFileInfo::exists(f.printFilePath()));
    QCOMPARE(QFileInfo(printed).isFile(), accept);
    QVERIFY(f.shell->errorAlerts().isEmpty());
    // Shown again, the list is as it was before printing.
    QVERIFY(f.present());
    QCOMPARE(f.popover->popoverContentSize(), QSize(320, 120));
    QCOMPARE(f.popover->contentViewController()->size(), QSize(320, 120));
    QCOMPARE(f.list->tableView()->numberOfRowsInSection(0), 3);
}

QTEST_MAIN(ReportPrintTest)

#include "tst_reportprint.moc"
