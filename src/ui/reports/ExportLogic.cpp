/*
 * Answers each export request with false after appending it to a list and logging it; the list can
 * be read back later.
 */
#include "ui/reports/ExportLogic.h"

#include "foundation/Log.h"

namespace dorvask {

ExportLogic::ExportLogic(QObject* parent)
    : QObject(parent)
{}

ExportLogic::~ExportLogic() = default;

QObject* ExportLogic::delegate() const
{
    // Null once the delegate has been destroyed, because QPointer clears itself.
    return m_delegate;
}

void ExportLogic::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

bool ExportLogic::exportReportDataWithType(int type, int method, bool flag)
{
    m_requests.append({type, method, flag});
    logMessage(
        QStringLiteral("Report export %1 by method %2 is not available").arg(type).arg(method));
    return false;
}

QList<ExportLogic::Request> ExportLogic::requests() const
{
    return m_requests;
}

} // namespace dorvask
