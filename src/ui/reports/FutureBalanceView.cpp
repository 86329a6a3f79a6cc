#include "ui/reports/FutureBalanceView.h"

#include "reports/FutureBalanceValueReportItem.h"

#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dorvask {

FutureBalanceView::FutureBalanceView(const QRectF& frame, QWidget* parent)
    : ChartLineGraphView(frame, parent)
{}

FutureBalanceView::~FutureBalanceView() = default;

ChartLineGraphView::ItemList FutureBalanceView::pointsOf(const SeriesPtr& series)
{
    ItemList points;
    if (!series || !series->valueArray())
        return points;
    points.reserve(series->valueArray()->size());
    for (const auto& point : *series->valueArray()) {
        if (point)
            points.append(point);
    }
    return points;
}

void FutureBalanceView::setItemsArray(const SeriesList& series)
{
    m_series.clear();
    for (const SeriesPtr& one : series) {
        if (one)
            m_series.append(one);
    }
    m_itemsArray = m_series.isEmpty() ? ItemList() : pointsOf(m_series.last());
    m_countItem = int(m_itemsArray.size());
    // Until a pass has looked for today the first period is chosen; afterwards new data keep
    // the marker where it is unless the last pass found today's period.
    if (!m_passDone)
        moveToItemAtIndex(0);
    else if (m_todayIndex != kNotFound)
        moveToItemAtIndex(m_todayIndex);
    update();
}

int FutureBalanceView::selectedIndex() const
{
    const int index = ChartLineGraphView::selectedIndex();
    if (m_series.isEmpty() || index < 0 || index >= m_itemsArray.size())
        return 0;
    return index;
}

FutureBalanceView::SeriesPtr FutureBalanceView::lowestSeries(const SeriesList& series)
{
    SeriesPtr best;
    double bestValue = 0;
    bool bestChanges = false;
    for (const SeriesPtr& one : series) {
        const ItemList points = pointsOf(one);
        if (points.isEmpty())
            continue;
        const bool changes = std::abs(finiteOrZero(points.first()->value()) -
                                      finiteOrZero(points.last()->value())) >= kEpsilon;
        double lowest = finiteOrZero(points.first()->value());
        for (const auto& point : points)
            lowest = std::min(lowest, finiteOrZero(point->value()));
        const bool better =
            !best || (changes && !bestChanges) || (changes == bestChanges && lowest < bestValue);
        if (better) {
            best = one;
            bestValue = lowest;
            bestChanges = changes;
        }
    }
    return best;
}

void FutureBalanceView::calcInitialPeakValue()
{
    m_itemsArray = m_series.isEmpty() ? ItemList() : pointsOf(m_series.last());
    m_countItem = int(m_itemsArray.size());
    // Every line is cut to the periods of the last series, so only those points set the range.
    // A range of only negative balances keeps (practically) 0 as its top.
    m_totalMax = FLT_MIN;
    m_totalMin = FLT_MAX;
    for (const SeriesPtr& one : std::as_const(m_series)) {
        const ItemList points = pointsOf(one);
        const qsizetype count = std::min<qsizetype>(points.size(), m_countItem);
        for (qsizetype i = 0; i < count; ++i) {
            const double value = finiteOrZero(points.at(i)->value());
            m_totalMax = std::max(m_totalMax, value);
            m_totalMin = std::min(m_totalMin, value);
        }
    }
}

bool FutureBalanceView::isShownSeries(const SeriesPtr& series) const
{
    return series && m_series.contains(series);
}

ChartLineGraphView::ItemList FutureBalanceView::draggedCallout(int select)
{
    // The callout of the last still pass names the series to follow; points of series no longer
    // shown (the data were replaced since) name nothing.
    const auto followedSeries = [this](const ItemList& items) {
        SeriesList owners;
        for (const auto& item : items) {
            const auto* point = dynamic_cast<const FutureBalanceValueReportItem*>(item.get());
            const SeriesPtr series = point ? point->balanceReportItem() : nullptr;
            if (isShownSeries(series) && !owners.contains(series))
                owners.append(series);
        }
        return owners;
    };
    SeriesList owners = followedSeries(m_lastDrawBubleArray);
    if (owners.isEmpty()) {
        m_lastDrawBubleArray.clear();
        const ItemList points = pointsOf(lowestSeries(m_series));
        if (select >= 0 && select < points.size()) {
            m_lastDrawBubleArray.append(points.at(select));
            owners = followedSeries(m_lastDrawBubleArray);
        }
    }

    ItemList shown;
    SeriesList shownOwners;
    for (const SeriesPtr& series : std::as_const(owners)) {
        const ItemList points = pointsOf(series);
        if (select >= 0 && select < points.size() && select < m_countItem) {
            shown.append(points.at(select));
            shownOwners.append(series);
        }
    }
    if (shown.size() > 1) {
        const double first = finiteOrZero(shown.first()->value());
        const bool apart = std::any_of(shown.cbegin(), shown.cend(), [first](const auto& point) {
            return std::abs(finiteOrZero(point->value()) - first) >= kEpsilon;
        });
        if (apart) {
            const qsizetype kept = shownOwners.indexOf(lowestSeries(shownOwners));
            shown = ItemList{shown.at(std::max<qsizetype>(kept, 0))};
        }
    }
    return shown;
}

void FutureBalanceView::drawRect(QPainter& painter)
{
    m_needToDraw = false;
    calcInitialPeakValue();
    calcPeakValue();
    drawBackground(painter);
    const int select = selectedIndex();

    ItemList bubles;
    m_drawnLines = 0;
    for (const SeriesPtr& series : std::as_const(m_series)) {
        ItemList points = pointsOf(series);
        if (points.size() > m_countItem)
            points.resize(m_countItem);
        if (points.isEmpty())
            continue;
        bubles += drawLine(painter, points, series->color(), series->lightColor());
        ++m_drawnLines;
    }
    drawSigninRect(painter, m_backgroundGraphRect, m_todayIndex, select);
    if (m_isMoved)
        bubles = draggedCallout(select);
    drawBubleArray(painter, bubles);
    if (!m_isMoved)
        m_lastDrawBubleArray = bubles;
    m_passDone = true;
}

} // namespace dorvask
