#pragma once

#include "reports/PdfReportLayout.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace dorvask {

class JobProgress;
class WaitProgressFeed;

// Prints a report's pages: shows the print options from a screen, then lays the pages out and
// paints them on the chosen printer beside the window, with the share done and a Cancel button on
// the wait window; whether the job was printed, cancelled or failed, it calls the completion, by
// which the report logic removes its print file. A cancelled or failed job is aborted on the
// printer, and a file it was printing into is removed; a failure is told once, with its cause.
class ReportPrintController : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool printed)>;
    // How a print run ended.
    enum class Outcome
    {
        Printed,
        Cancelled,
        // The printer refused the job or stopped taking pages.
        PrinterFailed,
        // The report could not be read or laid out.
        ReportFailed,
    };

    explicit ReportPrintController(PdfPrintJob job, QObject* parent = nullptr);
    // A print dialog still open counts as cancelled: it closes and the completion runs.
    ~ReportPrintController() override;

    [[nodiscard]] const PdfPrintJob& job() const;

    // Shows the print options anchored at rect of `from` and prints when the user confirms;
    // the completion runs once in every case. The dialog is a window of its own, owned by the
    // window behind `from` (never by a popup, which would take it along when it closes), and it
    // does not block: the answer comes through the event loop.
    void presentFromRect(const QRect& rect, QWidget* from, Completion completion);

    // Paints the job on a PDF file at `path` as a printer would, without asking and on this
    // thread; tests and the print options' own save-as-PDF use it. False when the file could not
    // be written; a file begun and not finished is removed.
    [[nodiscard]] bool printToPdfFile(const QString& path);

    // True while the pages are being laid out and painted.
    [[nodiscard]] bool isPrinting() const;

    // From now on every printer stops taking pages after that many, as one that was switched
    // off or unplugged does; below 0 they never do.
    static void setPrinterGoesAwayAfterPagesForTesting(int pages);

    // The printer the options are shown for: US Letter, full page, the job's name. Set up
    // before presentFromRect(), so a caller may choose its output beforehand.
    [[nodiscard]] QPrinter* printer() const;
    // The print options while they are shown; null before and after.
    [[nodiscard]] QPrintDialog* printDialog() const;
    // True between presentFromRect() and the completion.
    [[nodiscard]] bool isPresented() const;
    // The rectangle the options were asked for from, in global coordinates.
    [[nodiscard]] QRect anchorRect() const;

signals:
    // After the completion: whether the pages went to the printer.
    void finished(bool printed);

private:
    void dialogFinished(int result);
    void startPrinting(PdfPageMaker maker);
    void printingFinished(Outcome outcome);
    void finish(bool printed);

    PdfPrintJob m_job;
    // Shared with the worker that paints on it, which may finish after this controller.
    std::shared_ptr<QPrinter> m_printer;
    std::unique_ptr<WaitProgressFeed> m_feed;
    std::shared_ptr<JobProgress> m_progress;
    QPointer<QPrintDialog> m_dialog;
    Completion m_completion;
    QRect m_anchorRect;
    bool m_presented = false;
};

} // namespace dorvask
