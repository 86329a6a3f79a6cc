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

QString BudgetReportItem::description() const
{
    // One pass over the pattern: a title holding "%4" must come out as it is.
    const auto amount = [](double sum) { return QString::number(sum, 'f', 6); };
    return QStringLiteral(
               "BudgetReportItem beginDate %1 endDate %2 text %3 planSum %4 factSum %5\n "
               "income %6\n outcome %7 ")
        .arg(datewithstring::description(date()), datewithstring::description(endDate()),
             titleString(), amount(m_planSum), amount(m_factSum), amount(m_factIncomeSum),
             amount(m_factOutcomeSum));
}

} // namespace dorvask
