#include "model/BudgetReportItem.h"

namespace dorvask {

BudgetReportItem::BudgetReportItem(const QDateTime& date, const QDateTime& endDate)
    : m_date(date)
    , m_endDate(endDate)
{}

} // namespace dorvask
