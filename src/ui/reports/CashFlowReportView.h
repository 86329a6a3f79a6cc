#pragma once

#include "model/BudgetReportItem.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace dorvask {

// The budget cash-flow page: the running series as a line graph or the steps as a histogram.
// Until that page is built, this one keeps both series and which chart it would show.
class CashFlowReportView : public QWidget
{
    Q_OBJECT

public:
    CashFlowReportView(const QRectF& frame, const QList<BudgetReportItem>& graphItems,
                       const QList<BudgetReportItem>& histogramItems, QWidget* parent = nullptr);
    ~CashFlowReportView() override;

    void setItems(const QList<BudgetReportItem>& graphItems,
                  const QList<BudgetReportItem>& histogramItems)
    {
        m_graphItems = graphItems;
        m_histogramItems = histogramItems;
        update();
    }
    [[nodiscard]] QList<BudgetReportItem> graphItems() const { return m_graphItems; }
    [[nodiscard]] QList<BudgetReportItem> histogramItems() const { return m_histogramItems; }
    // True while the line graph shows.
    [[nodiscard]] bool isGraph() const { return m_isGraph; }
    void setIsGraph(bool isGraph) { m_isGraph = isGraph; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

private:
    QList<BudgetReportItem> m_graphItems;
    QList<BudgetReportItem> m_histogramItems;
    bool m_isGraph = true;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
