/*
 * Passes start-up registration on to the diagram report logic's own static function.
 */
#include "reports/ReportLogicRegistry.h"

#include "reports/DiagramReportItemLogic.h"

namespace dorvask {

void registerReportLogics()
{
    DiagramReportItemLogic::registerLogic();
}

} // namespace dorvask
