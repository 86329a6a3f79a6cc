#pragma once

#include "model/DateReportItem.h"

#include <QRectF>
#include <QString>

namespace dorvask {

// One step of a cash-flow series: its first and last moment, the income and outcome registered
// and planned in it (or, in a running series, up to its end), and where the histogram last drew
// its bars. Setting a part recomputes the matching net total; a total set directly holds until
// the next part is set. Its value is the one set explicitly, else the net fact of the parts.
// A plain copyable value; a new item has no dates, zero sums and zero rectangles.
class BudgetReportItem : public DateReportItem
{
public:
    BudgetReportItem() = default;
    BudgetReportItem(const QDateTime& date, const QDateTime& endDate);

    [[nodiscard]] double value() const override;
    void setValue(double value) override;

    [[nodiscard]] double factSum() const { return m_factSum; }
    void setFactSum(double sum) { m_factSum = sum; }
    [[nodiscard]] double planSum() const { return m_planSum; }
    void setPlanSum(double sum) { m_planSum = sum; }

    [[nodiscard]] double factIncomeSum() const { return m_factIncomeSum; }
    void setFactIncomeSum(double sum);
    [[nodiscard]] double factOutcomeSum() const { return m_factOutcomeSum; }
    void setFactOutcomeSum(double sum);
    [[nodiscard]] double planIncomeSum() const { return m_planIncomeSum; }
    void setPlanIncomeSum(double sum);
    [[nodiscard]] double planOutcomeSum() const { return m_planOutcomeSum; }
    void setPlanOutcomeSum(double sum);

    [[nodiscard]] QRectF planIncomeRect() const { return m_planIncomeRect; }
    void setPlanIncomeRect(const QRectF& rect) { m_planIncomeRect = rect; }
    [[nodiscard]] QRectF factIncomeRect() const { return m_factIncomeRect; }
    void setFactIncomeRect(const QRectF& rect) { m_factIncomeRect = rect; }
    [[nodiscard]] QRectF planOutcomeRect() const { return m_planOutcomeRect; }
    void setPlanOutcomeRect(const QRectF& rect) { m_planOutcomeRect = rect; }
    [[nodiscard]] QRectF factOutcomeRect() const { return m_factOutcomeRect; }
    void setFactOutcomeRect(const QRectF& rect) { m_factOutcomeRect = rect; }
    [[nodiscard]] QRectF planRect() const { return m_planRect; }
    void setPlanRect(const QRectF& rect) { m_planRect = rect; }
    [[nodiscard]] QRectF factRect() const { return m_factRect; }
    void setFactRect(const QRectF& rect) { m_factRect = rect; }

    // For debugging output only.
    [[nodiscard]] QString description() const;

private:
    double m_factSum = 0;
    double m_planSum = 0;
    double m_planIncomeSum = 0;
    double m_factIncomeSum = 0;
    double m_planOutcomeSum = 0;
    double m_factOutcomeSum = 0;
    QRectF m_planIncomeRect;
    QRectF m_factIncomeRect;
    QRectF m_planOutcomeRect;
    QRectF m_factOutcomeRect;
    QRectF m_planRect;
    QRectF m_factRect;
    bool m_hasExplicitValue = false;
};

} // namespace dorvask
