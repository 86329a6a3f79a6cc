#include "schema/ReportProvider.h"

namespace dorvask {

QDateTime ReportProvider::beginDate() const
{
    std::lock_guard lock(m_mutex);
    return m_beginDate;
}

void ReportProvider::setBeginDate(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_beginDate = date;
}

QDateTime ReportProvider::endDate() const
{
    std::lock_guard lock(m_mutex);
    return m_endDate;
}

void ReportProvider::setEndDate(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_endDate = date;
}

} // namespace dorvask
