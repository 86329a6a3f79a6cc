#include "reports/DiagramReportItemLogic.h"

namespace dorvask {

QString DiagramReportItemLogic::createReportCSV(const RowList& /*rows*/)
{
    return {};
}

QString DiagramReportItemLogic::createReportQIF(const RowList& /*rows*/, bool /*forExport*/)
{
    return {};
}

QString DiagramReportItemLogic::wrapperCSVString(const QString& field, const QString& /*separator*/)
{
    return field;
}

} // namespace dorvask
