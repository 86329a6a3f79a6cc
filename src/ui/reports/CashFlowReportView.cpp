#include "ui/reports/CashFlowReportView.h"

namespace dorvask {

CashFlowReportView::CashFlowReportView(const QRectF& frame,
                                       const QList<BudgetReportItem>& graphItems,
                                       const QList<BudgetReportItem>& histogramItems,
                                       QWidget* parent)
    : QWidget(parent)
    , m_graphItems(graphItems)
    , m_histogramItems(histogramItems)
{
    setGeometry(frame.toRect());
}

CashFlowReportView::~CashFlowReportView() = default;

} // namespace dorvask
