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

// Prints a report's pages: shows the print options from a screen, paints the pages on the
// chosen printer and, whether the job was printed or cancelled, calls the completion, by which
// the report logic removes its print file.
class ReportPrintController : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool printed)>;

    explicit ReportPrintController(PdfPrintJob job, QObject* parent = nullptr);
    // A print dialog still open counts as cancelled: it closes and the completion runs.
    ~ReportPrintController() override;

    [[nodiscard]] const PdfPrintJob& job() const;

    // Shows the print options anchored at rect of `from` and prints when the user confirms;
    // the completion runs once in every case. The dialog is a window of its own, owned by the
    // window behind `from` (never by a popup, which would take it along when it closes), and it
    // does not block: the answer comes through the event loop.
    void presentFromRect(const QRect& rect, QWidget* from, Completion completion);

    // Paints the job on a PDF file at `path` as a printer would, without asking; tests and the
    // print options' own save-as-PDF use it. False when the file could not be written; a file
    // begun and not finished is removed.
    [[nodiscard]] bool printToPdfFile(const QString& path);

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
    void finish(bool printed);
    // Paints every page at one unit per point from the paper's top left corner; begun tells
    // whether the printer took the painter (and so its output was started).
    [[nodiscard]] bool paintOn(QPrinter& printer, bool* begun) const;

    PdfPrintJob m_job;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QPrintDialog> m_dialog;
    Completion m_completion;
    QRect m_anchorRect;
    bool m_presented = false;
};

} // namespace dorvask
