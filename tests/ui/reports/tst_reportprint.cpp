#include "foundation/JobProgress.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/TransactionTestFixture.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/PdfReportLayout.h"
#include "reports/ReportLogicRegistry.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/reports/ReportPrintController.h"
#include "ui/reports/ReportTypeExportViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <ctime>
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
    return pdfPrintJobOfLayout(handMadeLayout(pages), QStringLiteral("DorvaskExport"));
}

// A job of the hand-made pages that, before its page `holdAt` (counted from 1), waits until the
// user has pressed Cancel, as a long job would still be running then.
PdfPrintJob jobHeldForCancel(int pages, int holdAt)
{
    auto layout = std::make_shared<const PdfReportLayout>(handMadeLayout(pages));
    PdfPrintJob job;
    job.jobName = QStringLiteral("DorvaskExport");
    job.begin = [layout, holdAt]() -> PdfPageMaker {
        return [layout, holdAt](const PdfPageSink& sink, JobProgress& progress, QString*) {
            for (qsizetype i = 0; i < layout->pages.size(); ++i) {
                if (i + 1 == holdAt) {
                    QElapsedTimer waited;
                    waited.start();
                    while (!progress.isCancelled() && waited.elapsed() < kWaitMs)
                        QThread::yieldCurrentThread();
                }
                if (!sink(layout->pages.at(i)))
                    return false;
            }
            return true;
        };
    };
    return job;
}

// The processor time this thread has used: only work done on the main thread keeps the window
// from ticking, while a busy machine may merely not schedule it.
qint64 threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

    // That many expenses a minute apart from the period's first day on, and the report's period
    // around them.
    [[nodiscard]] bool addRows(int count)
    {
        const QDateTime first = test::day(2024, 5, 1);
        const std::shared_ptr<Balance> cash = account();
        if (!cash)
            return false;
        const std::shared_ptr<SettingsHandler> settings = profile->provider().settingsHandler();
        settings->setReportsBeginDate(first);
        settings->setReportsEndDate(test::day(2024, 5, 31));
        return profile->exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `description`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `transactionClassType`) "
                "SELECT 'ROW-' || i, 10, %2 + i * 60, 'row ' || i, '%3', '%4', 0 FROM n")
                .arg(count)
                .arg(first.toSecsSinceEpoch())
                .arg(types->getTransactionTypeByIdentifier(TransactionType::Expense)->primaryKey(),
                     cash->primaryKey()));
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
    void printRunEndsAsTheUserOrThePrinterSays_data();
    void printRunEndsAsTheUserOrThePrinterSays();
    void longReportPrintsBesideTheTickingWindow();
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
    QVERIFY(f.present());
    // The profile has closed under the list: there is no report to print.
    OpenProfile::setDataProvider(nullptr);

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
    // Nothing is laid out while the options are up.
    QVERIFY(!QFileInfo::exists(f.printFilePath()));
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

void ReportPrintTest::printRunEndsAsTheUserOrThePrinterSays_data()
{
    QTest::addColumn<int>("holdAt");
    QTest::addColumn<int>("printerGoesAfter");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QStringList>("alerts");

    QTest::newRow("every page printed") << 0 << -1 << true << QStringList();
    QTest::newRow("Cancel pressed at page three") << 3 << -1 << false << QStringList();
    QTest::newRow("printer gone after two pages")
        << 0 << 2 << false << QStringList{Strings::text("PrintReportPrinterErrorMessage")};
}

void ReportPrintTest::printRunEndsAsTheUserOrThePrinterSays()
{
    QFETCH(int, holdAt);
    QFETCH(int, printerGoesAfter);
    QFETCH(bool, printed);
    QFETCH(QStringList, alerts);

    ExportListFixture f;
    QVERIFY(f.isValid());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("printer.pdf"));
    ReportPrintController::setPrinterGoesAwayAfterPagesForTesting(printerGoesAfter);
    const auto printerBack =
        qScopeGuard([] { ReportPrintController::setPrinterGoesAwayAfterPagesForTesting(-1); });

    ReportPrintController controller(jobHeldForCancel(6, holdAt));
    controller.printer()->setOutputFormat(QPrinter::PdfFormat);
    controller.printer()->setOutputFileName(path);
    QList<bool> completions;
    controller.presentFromRect(QRect(10, 10, 100, 40), &f.window,
                               [&completions](bool done) { completions.append(done); });
    QPointer<QPrintDialog> dialog = controller.printDialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);
    dialog->accept();

    if (holdAt > 0) {
        // The wait window offers Cancel while the pages come; the user takes it.
        QTRY_VERIFY_WITH_TIMEOUT(f.shell->hasWaitCancel(), kWaitMs);
        QVERIFY(controller.isPrinting());
        QVERIFY(f.shell->isWaitWindowShown());
        QVERIFY(f.shell->pressWaitCancel());
    }
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, kWaitMs);
    QCOMPARE(completions, QList<bool>{printed});
    QVERIFY(!controller.isPrinting());
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{5});
    QVERIFY(!f.shell->isWaitWindowShown());
    QVERIFY(!f.shell->hasWaitCancel());
    QCOMPARE(f.shell->errorAlerts(), alerts);
    // A job that did not end printed leaves nothing in the file it was printing into.
    QCOMPARE(QFileInfo::exists(path), printed);
    if (printed)
        QCOMPARE(pdfPageCount(fileBytes(path)), 6);
}

void ReportPrintTest::longReportPrintsBesideTheTickingWindow()
{
    ExportListFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addRows(1500));
    QVERIFY(f.present());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString printed = dir.filePath(QStringLiteral("printer.pdf"));

    f.list->actionOnSelect({0, ReportTypeExportViewController::kPrintRow});
    QTRY_VERIFY_WITH_TIMEOUT(f.list->printController() != nullptr, kWaitMs);
    ReportPrintController* controller = f.list->printController();
    controller->printer()->setOutputFormat(QPrinter::PdfFormat);
    controller->printer()->setOutputFileName(printed);
    QPointer<QPrintDialog> dialog = controller->printDialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kWaitMs);

    // The options put the user's choice on the printer as they close, on this thread as any
    // dialog does; from then on the job runs beside the window.
    dialog->done(QDialog::Accepted);
    QVERIFY(controller->isPrinting());

    // The longest stretch of work on this thread between two ticks of a 10 ms timer.
    qint64 longestBusyMs = 0;
    qint64 cpuAtTick = threadCpuMs();
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 cpu = threadCpuMs();
        // The first turn takes the closed options window down, which is the dialog's own work.
        if (ticks > 0)
            longestBusyMs = std::max(longestBusyMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        ++ticks;
    });
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(!f.list->printController(), 120000);
    ticker.stop();

    QVERIFY(ticks > 1);
    // A window frozen by the layout stands still for seconds; a loaded machine may keep it from
    // being scheduled, but it never works for 100 ms without ticking.
    QVERIFY2(longestBusyMs <= 100, qPrintable(QString::number(longestBusyMs)));
    QVERIFY(f.shell->errorAlerts().isEmpty());
    QVERIFY(pdfPageCount(fileBytes(printed)) > 25);
}

QTEST_MAIN(ReportPrintTest)

#include "tst_reportprint.moc"
