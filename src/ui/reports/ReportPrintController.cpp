#include "ui/reports/ReportPrintController.h"

#include "foundation/Dispatch.h"
#include "foundation/JobProgress.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/WaitProgressFeed.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <utility>

namespace dorvask {

namespace {

constexpr double kPointsPerInch = 72;
// The wait window's "generating the report" face.
constexpr int kPrintWaitType = 5;

std::atomic<int> g_printerGoesAwayAfterPages{-1};

bool printerWentAway(int pagesPrinted)
{
    const int limit = g_printerGoesAwayAfterPages.load();
    return limit >= 0 && pagesPrinted >= limit;
}

// Letter, upright, no margins: the pages are laid out on the whole sheet.
void setUpReportPrinter(QPrinter& printer, const QString& jobName)
{
    printer.setDocName(jobName);
    printer.setCreator(QStringLiteral("Dorvask"));
    (void)printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                            QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    // After the layout, which carries the page mode and would put the standard one back.
    printer.setFullPage(true);
}

// The window that owns the print options: the first one behind `from` that is not a popup.
QWidget* printDialogOwner(QWidget* from)
{
    QWidget* window = from != nullptr ? from->window() : nullptr;
    while (window != nullptr && window->windowType() == Qt::Popup)
        window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    return window;
}

// Lays the job's pages out and paints each on the printer as it comes, at one unit per point
// from the paper's top left corner; any one thread, the printer being this thread's alone
// meanwhile. A run that does not end printed is aborted on the printer, and the file a PDF
// printer had begun is removed.
ReportPrintController::Outcome printPages(QPrinter& printer, const QSizeF& layoutSize,
                                          const PdfPageMaker& maker, JobProgress& progress)
{
    using Outcome = ReportPrintController::Outcome;
    QPainter painter;
    if (!painter.begin(&printer)) {
        logMessage(QStringLiteral("Print: the printer did not take the job"));
        return Outcome::PrinterFailed;
    }
    const double unit = printer.resolution() / kPointsPerInch;
    // The layout is measured for its own sheet; on a smaller sheet it shrinks to fit rather
    // than losing its right-hand column or its last rows.
    const QRectF paper = printer.paperRect(QPrinter::Point);
    double fit = 1;
    if (layoutSize.width() > 0 && layoutSize.height() > 0 && paper.width() > 0 &&
        paper.height() > 0) {
        fit = std::min(
            {1.0, paper.width() / layoutSize.width(), paper.height() / layoutSize.height()});
    }
    painter.scale(unit * fit, unit * fit);

    int printed = 0;
    bool printerGone = false;
    const PdfPageSink sink = [&](const PdfLayoutPage& page) {
        if (progress.isCancelled())
            return false;
        if (printed > 0 && (printerWentAway(printed) || !printer.newPage())) {
            printerGone = true;
            return false;
        }
        paintPdfReportPage(page, painter);
        ++printed;
        return true;
    };
    QString error;
    const bool made = maker && maker(sink, progress, &error);

    Outcome outcome = Outcome::Printed;
    if (progress.isCancelled())
        outcome = Outcome::Cancelled;
    else if (printerGone)
        outcome = Outcome::PrinterFailed;
    else if (!made || printed == 0)
        outcome = Outcome::ReportFailed;
    if (outcome != Outcome::Printed) {
        if (outcome != Outcome::Cancelled)
            logMessage(QStringLiteral("Print: stopped after %1 pages: %2")
                           .arg(printed)
                           .arg(printerGone ? QStringLiteral("the printer went away") : error));
        // A real printer drops what it had of the job; a file printer cannot, so its file goes.
        (void)printer.abort();
        painter.end();
        const QString file = printer.outputFileName();
        if (!file.isEmpty() && QFileInfo(file).isFile())
            QFile::remove(file);
        return outcome;
    }
    if (!painter.end()) {
        logMessage(QStringLiteral("Print: the printer did not finish the job"));
        return Outcome::PrinterFailed;
    }
    return Outcome::Printed;
}

} // namespace

ReportPrintController::ReportPrintController(PdfPrintJob job, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_printer(std::make_shared<QPrinter>(QPrinter::HighResolution))
{
    setUpReportPrinter(*m_printer, m_job.jobName);
}

ReportPrintController::~ReportPrintController()
{
    if (m_dialog) {
        // The dialog must not answer into a controller that is going away.
        disconnect(m_dialog, nullptr, this, nullptr);
        delete m_dialog.data();
    }
    if (m_progress) {
        // The worker stops at its next page and finds nobody to answer.
        m_progress->cancel();
        m_progress.reset();
        m_feed.reset();
        ShellHooks::current()->hideWaitWindow();
    }
    if (m_presented) {
        m_presented = false;
        if (Completion completion = std::exchange(m_completion, {}))
            completion(false);
    }
}

const PdfPrintJob& ReportPrintController::job() const
{
    return m_job;
}

QPrinter* ReportPrintController::printer() const
{
    return m_printer.get();
}

QPrintDialog* ReportPrintController::printDialog() const
{
    return m_dialog;
}

bool ReportPrintController::isPresented() const
{
    return m_presented;
}

QRect ReportPrintController::anchorRect() const
{
    return m_anchorRect;
}

void ReportPrintController::presentFromRect(const QRect& rect, QWidget* from, Completion completion)
{
    if (m_presented) {
        // One job, one dialog: a second request ends at once as cancelled.
        if (completion)
            completion(false);
        return;
    }
    m_presented = true;
    m_completion = std::move(completion);
    m_anchorRect = from != nullptr ? QRect(from->mapToGlobal(rect.topLeft()), rect.size()) : rect;

    auto* dialog = new QPrintDialog(m_printer.get(), printDialogOwner(from));
    dialog->setObjectName(QStringLiteral("reportPrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Every page is printed: a page range or a selection would be ignored, so none is offered.
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                       QAbstractPrintDialog::PrintCollateCopies);
    dialog->setWindowTitle(Strings::text("PrintPieChartReportTitle"));
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, &ReportPrintController::dialogFinished);
    dialog->open();
}

void ReportPrintController::dialogFinished(int result)
{
    QPrintDialog* dialog = m_dialog;
    m_dialog = nullptr;
    if (dialog != nullptr) {
        disconnect(dialog, nullptr, this, nullptr);
        dialog->deleteLater();
    }
    if (!m_presented)
        return;
    if (result != QDialog::Accepted) {
        finish(false);
        return;
    }
    PdfPageMaker maker = m_job.begin ? m_job.begin() : PdfPageMaker();
    if (!maker) {
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text("PrintReportErrorMessage"));
        finish(false);
        return;
    }
    startPrinting(std::move(maker));
}

void ReportPrintController::startPrinting(PdfPageMaker maker)
{
    // Choosing another printer or a file in the options sets the printer's output anew, which
    // drops the full-page mode; the pages are laid out from the paper's corner, so it goes back.
    m_printer->setFullPage(true);
    auto progress = std::make_shared<JobProgress>();
    m_progress = progress;
    ShellHooks::current()->showWaitWindowWithType(kPrintWaitType);
    m_feed = std::make_unique<WaitProgressFeed>(progress);

    const QPointer<ReportPrintController> self(this);
    onBackground([self, printer = m_printer, maker = std::move(maker), progress,
                  pageSize = m_job.pageSize]() mutable {
        const Outcome outcome = printPages(*printer, pageSize, maker, *progress);
        // The job holds the open profile and the printer: both are let go on the main thread.
        onMain([self, printer = std::move(printer), maker = std::move(maker), progress,
                outcome]() mutable {
            maker = nullptr;
            if (self && self->m_progress == progress)
                self->printingFinished(outcome);
        });
    });
}

void ReportPrintController::printingFinished(Outcome outcome)
{
    m_progress.reset();
    m_feed.reset();
    const std::shared_ptr<ShellHooks> hooks = ShellHooks::current();
    hooks->hideWaitWindow();
    if (outcome == Outcome::PrinterFailed)
        hooks->showErrorAlertWihMessage(Strings::text("PrintReportPrinterErrorMessage"));
    else if (outcome == Outcome::ReportFailed)
        hooks->showErrorAlertWihMessage(Strings::text("PrintReportErrorMessage"));
    finish(outcome == Outcome::Printed);
}

bool ReportPrintController::isPrinting() const
{
    return m_progress != nullptr;
}

void ReportPrintController::setPrinterGoesAwayAfterPagesForTesting(int pages)
{
    g_printerGoesAwayAfterPages.store(pages);
}

void ReportPrintController::finish(bool printed)
{
    m_presented = false;
    if (Completion completion = std::exchange(m_completion, {}))
        completion(printed);
    emit finished(printed);
}

bool ReportPrintController::printToPdfFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setUpReportPrinter(printer, m_job.jobName);
    const PdfPageMaker maker = m_job.begin ? m_job.begin() : PdfPageMaker();
    if (!maker)
        return false;
    JobProgress progress;
    const bool printed = printPages(printer, m_job.pageSize, maker, progress) == Outcome::Printed;
    if (!printed || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return false;
    return true;
}

} // namespace dorvask
