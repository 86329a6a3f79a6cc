#pragma once

#include "model/BudgetReportItem.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace dorvask {

class CashFlowGraphReportView;

// The budget's cumulative cash flow: the reports' cash-flow line chart filling the view. The
// marker stays on the same point across relayouts; dragging it is the chart's own.
class BudgetCashFlowView : public QWidget
{
    Q_OBJECT

public:
    using ItemList = QList<BudgetReportItem>;

    BudgetCashFlowView(const QRectF& frame, const ItemList& items, QWidget* parent = nullptr);
    ~BudgetCashFlowView() override;

    // Lays the chart over the whole view, keeping the marker's point.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] ItemList items() const;
    // Gives the chart the symbol and the points, redraws and lays out again.
    void setItems(const ItemList& items);
    [[nodiscard]] QString currencySymbol() const;
    // Used by the next setItems().
    void setCurrencySymbol(const QString& symbol);

    void setNeedsDisplay();

    [[nodiscard]] CashFlowGraphReportView* graphView() const;
    [[nodiscard]] QScrollArea* scrollView() const;

private:
    void layoutGraph(int selected);

    ItemList m_items;
    QString m_currencySymbol;
    CashFlowGraphReportView* m_graphView = nullptr;
    QScrollArea* m_scrollView = nullptr;
};

} // namespace dorvask
