#pragma once

#include "ui/reports/ChartLineGraphView.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

namespace dorvask {

// The cash-flow line: one point per period joined in the report red, ranged over the points'
// values, with the draggable marker of the line chart. It draws no today mark; the symbol in
// the corner is its own currency's when one is set.
class CashFlowGraphReportView : public ChartLineGraphView
{
    Q_OBJECT

public:
    explicit CashFlowGraphReportView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CashFlowGraphReportView() override;

    // Kept for the owner (weakly); the view tells it nothing.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // The point under the marker; 0 when the marker lies outside the points.
    [[nodiscard]] int selectedIndex() const override;

protected:
    void calcInitialPeakValue() override;
    void drawRect(QPainter& painter) override;
    [[nodiscard]] QString axisCurrencySymbol() const override;

private:
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
