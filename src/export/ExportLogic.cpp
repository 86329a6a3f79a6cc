#include "export/ExportLogic.h"

#include "reports/ReportTransaction.h"

namespace dorvask {

ExportLogic::ExportLogic(QObject* parent)
    : QObject(parent)
{}

ExportLogic::~ExportLogic() = default;

QObject* ExportLogic::delegate() const
{
    return m_delegate;
}

void ExportLogic::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

bool ExportLogic::exportDataWithType(int type, int method, int mode)
{
    m_requests.append({type, method, mode});
    return false;
}

bool ExportLogic::exportReportDataWithType(int type, int method, int mode)
{
    m_requests.append({type, method, mode});
    return false;
}

std::optional<PdfPrintJob> ExportLogic::printReport()
{
    return std::nullopt;
}

bool ExportLogic::loadDataCSVQif(int /*type*/, int /*method*/)
{
    return false;
}

QString ExportLogic::createCSV(const RowList& /*rows*/)
{
    return {};
}

QString ExportLogic::createQIF(const RowList& /*rows*/)
{
    return {};
}

QString ExportLogic::saveString(const QString& /*text*/, int /*type*/, const QString& /*fileName*/)
{
    return {};
}

bool ExportLogic::saveFile(const QStringList& /*paths*/, int /*method*/)
{
    return false;
}

QList<ExportLogic::Request> ExportLogic::requests() const
{
    return m_requests;
}

} // namespace dorvask
