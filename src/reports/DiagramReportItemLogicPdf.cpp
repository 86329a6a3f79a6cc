#include "reports/DiagramReportItemLogic.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace dorvask {

bool paintPdfReportLayout(const PdfReportLayout& /*layout*/, QPainter& /*painter*/,
                          QPagedPaintDevice& /*device*/)
{
    return false;
}

QString DiagramReportItemLogic::pdfPrintFileName() const
{
    return {};
}

PdfReportLayout DiagramReportItemLogic::pdfLayout(int /*mode*/)
{
    return {};
}

bool DiagramReportItemLogic::createPdf(int /*mode*/)
{
    return false;
}

QString DiagramReportItemLogic::fileNameExportPdf(int /*mode*/)
{
    return {};
}

std::optional<PdfPrintJob> DiagramReportItemLogic::printReport(int /*mode*/)
{
    return std::nullopt;
}

void DiagramReportItemLogic::completePrint() {}

} // namespace dorvask
