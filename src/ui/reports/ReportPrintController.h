#pragma once

#include "reports/PdfReportLayout.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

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
    ~ReportPrintController() override;

    [[nodiscard]] const PdfPrintJob& job() const;

    // Shows the print options anchored at rect of `from` and prints when the user confirms;
    // the completion runs once in every case.
    void presentFromRect(const QRect& rect, QWidget* from, Completion completion);

    // Paints the job on a PDF file at `path` as a printer would, without asking; tests and the
    // print options' own save-as-PDF use it. False when the file could not be written.
    [[nodiscard]] bool printToPdfFile(const QString& path);

private:
    PdfPrintJob m_job;
};

} // namespace dorvask
