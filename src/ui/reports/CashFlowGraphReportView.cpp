#include "ui/reports/CashFlowGraphReportView.h"

#include "ui/kit/UIConfiguration.h"

#include <QPainter>

#include <algorithm>
#include <cfloat>

namespace dorvask {

CashFlowGraphReportView::CashFlowGraphReportView(const QRectF& frame, QWidget* parent)
    : ChartLineGraphView(frame, parent)
{}

CashFlowGraphReportView::~CashFlowGraphReportView() = default;

QObject* CashFlowGraphReportView::delegate() const
{
    return m_delegate;
}

void CashFlowGraphReportView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

int CashFlowGraphReportView::selectedIndex() const
{
    const int index = ChartLineGraphView::selectedIndex();
    return index >= 0 && index < m_countItem ? index : 0;
}

void CashFlowGraphReportView::calcInitialPeakValue()
{
    m_countItem = int(m_itemsArray.size());
    m_totalMax = FLT_MIN;
    m_totalMin = FLT_MAX;
    for (const auto& item : std::as_const(m_itemsArray)) {
        const double value = finiteOrZero(item->value());
        m_totalMax = std::max(m_totalMax, value);
        m_totalMin = std::min(m_totalMin, value);
    }
}

void CashFlowGraphReportView::drawRect(QPainter& painter)
{
    drawSeriesPass(painter, UIConfiguration::reportRedColor(), QColor(), false);
}

QString CashFlowGraphReportView::axisCurrencySymbol() const
{
    return m_currencySymbol.isEmpty() ? ChartLineGraphView::axisCurrencySymbol() : m_currencySymbol;
}

} // namespace dorvask
