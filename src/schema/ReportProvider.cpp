/*
 * Holds a report's filter objects, two date pairs and a component key, which threads read and
 * replace one field at a time. Each getter returns a copy made under the mutex, and each setter
 * replaces a single field under it. Two getter calls are two separate locks, so a begin and an end
 * date read one after the other may straddle a write.
 */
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
    // The lock covers the pointer, not the object: the caller shares that object with every other
    // holder.
    return locked(m_classType);
}

void ReportProvider::setClassType(const std::shared_ptr<ClassType>& classType)
{
    setLocked(m_classType, classType);
}

std::shared_ptr<Balance> ReportProvider::cashFlow() const
{
    return locked(m_cashFlow);
}

void ReportProvider::setCashFlow(const std::shared_ptr<Balance>& cashFlow)
{
    setLocked(m_cashFlow, cashFlow);
}

std::shared_ptr<Payee> ReportProvider::payee() const
{
    return locked(m_payee);
}

void ReportProvider::setPayee(const std::shared_ptr<Payee>& payee)
{
    setLocked(m_payee, payee);
}

std::shared_ptr<TransactionType> ReportProvider::transactionType() const
{
    return locked(m_transactionType);
}

void ReportProvider::setTransactionType(const std::shared_ptr<TransactionType>& transactionType)
{
    setLocked(m_transactionType, transactionType);
}

std::shared_ptr<Categories> ReportProvider::category() const
{
    return locked(m_category);
}

void ReportProvider::setCategory(const std::shared_ptr<Categories>& category)
{
    setLocked(m_category, category);
}

QDateTime ReportProvider::beginDate() const
{
    return locked(m_beginDate);
}

void ReportProvider::setBeginDate(const QDateTime& date)
{
    // Leaves the view date alone; the pairs are equal only at construction.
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

void ReportProvider::setBeginViewDate(const QDateTime& date)
{
    setLocked(m_beginViewDate, date);
}

QDateTime ReportProvider::endViewDate() const
{
    return locked(m_endViewDate);
}

void ReportProvider::setEndViewDate(const QDateTime& date)
{
    setLocked(m_endViewDate, date);
}

QString ReportProvider::componentPrimaryKey() const
{
    return locked(m_componentPrimaryKey);
}

void ReportProvider::setComponentPrimaryKey(const QString& key)
{
    setLocked(m_componentPrimaryKey, key);
}

} // namespace dorvask
