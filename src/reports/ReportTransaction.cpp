/*
 * Starts a row at Clock's current time, its transaction and cash flow null until set.
 */
#include "reports/ReportTransaction.h"

#include "foundation/Clock.h"
#include "model/Balance.h"
#include "model/Transaction.h"

namespace dorvask {

ReportTransaction::ReportTransaction()
    : m_date(Clock::now())
{}

} // namespace dorvask
