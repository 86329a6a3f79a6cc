#include "ui/reports/ReportPrintController.h"

namespace dorvask {

ReportPrintController::ReportPrintController(PdfPrintJob job, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job))
{}

ReportPrintController::~ReportPrintController() = default;

const PdfPrintJob& ReportPrintController::job() const
{
    return m_job;
}

void ReportPrintController::presentFromRect(const QRect& /*rect*/, QWidget* /*from*/,
                                            Completion completion)
{
    if (completion)
        completion(false);
}

bool ReportPrintController::printToPdfFile(const QString& /*path*/)
{
    return false;
}

} // namespace dorvask
