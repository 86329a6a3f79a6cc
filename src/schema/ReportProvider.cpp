#include "schema/ReportProvider.h"

#include "foundation/PeriodMethods.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"

namespace dorvask {

ReportProvider::ReportProvider()
    : m_beginDate(periodmethods::defaultMonthBeginDate())
    , m_endDate(periodmethods::defaultMonthEndDate())
    , m_beginViewDate(m_beginDate)
    , m_endViewDate(m_endDate)
{}

std::shared_ptr<ClassType> ReportProvider::classType() const
{
    return locked(m_classType);
}

QDateTime ReportProvider::beginDate() const
{
    return locked(m_beginDate);
}

void ReportProvider::setBeginDate(const QDateTime& date)
{
    setLocked(m_beginDate, date);
}

QDateTime ReportProvider::endDate() const
{
    return locked(m_endDate);
}

void ReportProvider::setEndDate(const QDateTime& date)
{
    setLocked(m_endDate, date);
}

QDateTime ReportProvider::beginViewDate() const
{
    return locked(m_beginViewDate);
}

} // namespace dorvask
