#pragma once

#include "model/DateReportItem.h"

#include <QString>

#include <memory>

namespace dorvask {

class FutureBalanceReportItem;

// One point of a future-balance series: the balance at its end, what came in and went out in
// its period with their captions. Its colours are its series'; it refers to the series without
// keeping it alive, so the series must outlive the use of its points.
class FutureBalanceValueReportItem : public DateReportItem
{
public:
    [[nodiscard]] double incomeValue() const { return m_incomeValue; }
    void setIncomeValue(double value) { m_incomeValue = value; }
    [[nodiscard]] double expenseValue() const { return m_expenseValue; }
    void setExpenseValue(double value) { m_expenseValue = value; }
    [[nodiscard]] QString incomeString() const { return m_incomeString; }
    void setIncomeString(const QString& text) { m_incomeString = text; }
    [[nodiscard]] QString expenseString() const { return m_expenseString; }
    void setExpenseString(const QString& text) { m_expenseString = text; }

    [[nodiscard]] std::shared_ptr<FutureBalanceReportItem> balanceReportItem() const
    {
        return m_balanceReportItem.lock();
    }
    void setBalanceReportItem(const std::shared_ptr<FutureBalanceReportItem>& series)
    {
        m_balanceReportItem = series;
    }

    // The series' colours; invalid without a series, and setting them without one does nothing.
    [[nodiscard]] QColor color() const override;
    void setColor(const QColor& color) override;
    [[nodiscard]] QColor lightColor() const override;
    void setLightColor(const QColor& color) override;

private:
    double m_incomeValue = 0;
    double m_expenseValue = 0;
    QString m_incomeString;
    QString m_expenseString;
    std::weak_ptr<FutureBalanceReportItem> m_balanceReportItem;
};

} // namespace dorvask
