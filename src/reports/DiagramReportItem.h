#pragma once

#include "reports/ReportItem.h"

namespace dorvask {

// One slice, bar or tree node of a plan-versus-fact or category report: planned and actual
// amounts in the default currency and the side it belongs to. Its children are
// DiagramReportItems too. The report logic of the profile is the logic of this class.
class DiagramReportItem : public ReportItem
{
public:
    DiagramReportItem() = default;
    DiagramReportItem(const QString& name, const QColor& color);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    [[nodiscard]] double planValue() const { return m_planValue; }
    void setPlanValue(double value) { m_planValue = value; }
    [[nodiscard]] double factValue() const { return m_factValue; }
    void setFactValue(double value) { m_factValue = value; }
    [[nodiscard]] bool isIncome() const { return m_isIncome; }
    void setIsIncome(bool isIncome) { m_isIncome = isIncome; }

    // Unequal when either amount differs exactly; otherwise as ReportItem.
    [[nodiscard]] bool isEqualToObject(const ReportItem& other) const override;

private:
    double m_planValue = 0;
    double m_factValue = 0;
    bool m_isIncome = false;
};

} // namespace dorvask
