#pragma once

#include "reports/DetailAssetsReportItem.h"

#include <QRectF>
#include <QString>

namespace dorvask {

// One asset of the asset cash-flow report: its value and the net flow of the period, with the
// breakdown in detail. Its name is the detail's item name too.
class AssetsReportItem
{
public:
    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name)
    {
        m_name = name;
        m_detail.itemName = name;
    }
    [[nodiscard]] double currentValue() const { return m_currentValue; }
    void setCurrentValue(double value) { m_currentValue = value; }
    [[nodiscard]] double cashFlow() const { return m_cashFlow; }
    void setCashFlow(double value) { m_cashFlow = value; }
    [[nodiscard]] const DetailAssetsReportItem& detail() const { return m_detail; }
    [[nodiscard]] DetailAssetsReportItem& detail() { return m_detail; }
    void setDetail(const DetailAssetsReportItem& detail) { m_detail = detail; }
    // Where the asset table last drew the row; it tests touches against it.
    [[nodiscard]] QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }

private:
    QString m_name;
    double m_currentValue = 0;
    double m_cashFlow = 0;
    DetailAssetsReportItem m_detail;
    QRectF m_rect;
};

} // namespace dorvask
