#pragma once

#include <QColor>
#include <QDateTime>

namespace dorvask {

// One bucket of a cash-flow series: its first and last moment, the income and outcome registered
// and planned in it (or, in a running series, up to its end), the value the chart draws and the
// colour it draws it in. A plain value; a new item has no dates and zero sums.
class BudgetReportItem
{
public:
    BudgetReportItem() = default;
    BudgetReportItem(const QDateTime& date, const QDateTime& endDate);

    [[nodiscard]] QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date) { m_date = date; }
    [[nodiscard]] QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime& endDate) { m_endDate = endDate; }

    [[nodiscard]] double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    // Invalid until set.
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    [[nodiscard]] double factIncomeSum() const { return m_factIncomeSum; }
    void setFactIncomeSum(double sum) { m_factIncomeSum = sum; }
    [[nodiscard]] double factOutcomeSum() const { return m_factOutcomeSum; }
    void setFactOutcomeSum(double sum) { m_factOutcomeSum = sum; }
    [[nodiscard]] double planIncomeSum() const { return m_planIncomeSum; }
    void setPlanIncomeSum(double sum) { m_planIncomeSum = sum; }
    [[nodiscard]] double planOutcomeSum() const { return m_planOutcomeSum; }
    void setPlanOutcomeSum(double sum) { m_planOutcomeSum = sum; }

private:
    QDateTime m_date;
    QDateTime m_endDate;
    double m_value = 0;
    QColor m_color;
    double m_factIncomeSum = 0;
    double m_factOutcomeSum = 0;
    double m_planIncomeSum = 0;
    double m_planOutcomeSum = 0;
};

} // namespace dorvask
