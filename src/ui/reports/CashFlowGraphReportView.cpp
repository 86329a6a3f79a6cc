#include "ui/reports/CashFlowGraphReportView.h"

#include "foundation/Formatters.h"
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

bool CashFlowGraphReportView::usesShortEndCaptions() const
{
    if (m_itemsArray.isEmpty())
        return false;
    const QDateTime first = m_itemsArray.first()->date();
    const QDateTime last = m_itemsArray.last()->date();
    if (!first.isValid() || !last.isValid())
        return true;
    return first.secsTo(last) <= kShortCaptionSpan;
}

QString CashFlowGraphReportView::signStringForIndex(int index) const
{
    const auto item = anyReportItemForIndex(index);
    const auto formatters = Formatters::openProfileFormatters();
    if (!item || !formatters)
        return {};
    if (index == 0 || index == m_itemsArray.size() - 1)
        return formatters->stringForFirstOrEndDate(item->date(), usesShortEndCaptions());
    return formatters->stringFromBeginDate(item->date(), item->endDate(), 100);
}

void CashFlowGraphReportView::calcInitialPeakValue()
{
    m_countItem = int(m_itemsArray.size());
    if (m_itemsArray.isEmpty()) {
        // Nothing to range over: the seeds below would leave a span of -3.4e38, which no label
        // arithmetic survives. An empty plot gets no scale at all.
        m_totalMax = 0;
        m_totalMin = 0;
        return;
    }
    // Seeded so that negative values reach up to zero and positive ones keep their own bottom.
    m_totalMax = DBL_MIN;
    m_totalMin = FLT_MAX;
    for (const auto& item : std::as_const(m_itemsArray)) {
        const double value = finiteOrZero(item->value());
        m_totalMax = std::max(m_totalMax, value);
        m_totalMin = std::min(m_totalMin, value);
    }
}

QList<int> CashFlowGraphReportView::middleSignIndexes() const
{
    if (hasDailyPoints())
        return ChartLineGraphView::middleSignIndexes();
    // Whole fifths of the count, so the captions keep an even step.
    const int n = m_countItem / 5;
    return {n, 2 * n, 3 * n, 4 * n};
}

void CashFlowGraphReportView::drawRect(QPainter& painter)
{
    // The whole line is the report red, whatever part of it lies in the past.
    const QColor red = UIConfiguration::reportRedColor();
    drawSeriesPass(painter, red, red, false);
}

QString CashFlowGraphReportView::axisCurrencySymbol() const
{
    return m_currencySymbol.isEmpty() ? ChartLineGraphView::axisCurrencySymbol() : m_currencySymbol;
}

} // namespace dorvask
