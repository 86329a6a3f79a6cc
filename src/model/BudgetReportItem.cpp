#include "model/BudgetReportItem.h"

#include "foundation/DateWithString.h"

namespace dorvask {

BudgetReportItem::BudgetReportItem(const QDateTime& date, const QDateTime& endDate)
    : DateReportItem(date, endDate)
{}

double BudgetReportItem::value() const
{
    if (m_hasExplicitValue)
        return DateReportItem::value();
    // From the parts, not from factSum: a total set by hand must not move the line graph.
    return m_factIncomeSum - m_factOutcomeSum;
}

void BudgetReportItem::setValue(double value)
{
    m_hasExplicitValue = true;
    DateReportItem::setValue(value);
}

void BudgetReportItem::setFactIncomeSum(double sum)
{
    m_factIncomeSum = sum;
    m_factSum = m_factIncomeSum - m_factOutcomeSum;
}

void BudgetReportItem::setFactOutcomeSum(double sum)
{
    m_factOutcomeSum = sum;
    m_factSum = m_factIncomeSum - m_factOutcomeSum;
}

void BudgetReportItem::setPlanIncomeSum(double sum)
{
    m_planIncomeSum = sum;
    m_planSum = m_planIncomeSum - m_planOutcomeSum;
}

void BudgetReportItem::setPlanOutcomeSum(double sum)
{
    m_planOutcomeSum = sum;
    m_planSum = m_planIncomeSum - m_planOutcomeSum;
}

} // namespace dorvask
