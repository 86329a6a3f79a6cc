#include "ui/reports/ReportPrintController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"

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
#include <utility>

namespace dorvask {

namespace {

constexpr double kPointsPerInch = 72;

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

} // namespace

ReportPrintController::ReportPrintController(PdfPrintJob job, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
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
    const bool printed = paintOn(*m_printer, nullptr);
    if (!printed)
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text("PrintReportErrorMessage"));
    finish(printed);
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
    bool begun = false;
    const bool painted = paintOn(printer, &begun);
    if (!painted || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        // A file this call began is no use half written; one it never opened stays as it was.
        if (begun)
            QFile::remove(path);
        return false;
    }
    return true;
}

bool ReportPrintController::paintOn(QPrinter& printer, bool* begun) const
{
    // Choosing another printer or a file in the options sets the printer's output anew, which
    // drops the full-page mode; the pages are laid out from the paper's corner, so it goes back.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    if (begun != nullptr)
        *begun = true;
    const double unit = printer.resolution() / kPointsPerInch;
    // The layout is measured for its own sheet; on a smaller sheet it shrinks to fit rather
    // than losing its right-hand column or its last rows.
    const QRectF paper = printer.paperRect(QPrinter::Point);
    double fit = 1;
    if (m_job.layout.pageSize.width() > 0 && m_job.layout.pageSize.height() > 0 &&
        paper.width() > 0 && paper.height() > 0) {
        fit = std::min({1.0, paper.width() / m_job.layout.pageSize.width(),
                        paper.height() / m_job.layout.pageSize.height()});
    }
    painter.scale(unit * fit, unit * fit);
    const bool painted = paintPdfReportLayout(m_job.layout, painter, printer);
    const bool ended = painter.end();
    return painted && ended;
}

} // namespace dorvask
