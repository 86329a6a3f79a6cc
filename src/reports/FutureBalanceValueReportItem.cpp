/*
 * Passes a point's colour reads and writes through to its series, locking the weak reference for
 * each call. As the colour lives in the series, setting it through one point recolours the series'
 * other points too.
 */
#include "reports/FutureBalanceValueReportItem.h"

#include "reports/FutureBalanceReportItem.h"

namespace dorvask {

QColor FutureBalanceValueReportItem::color() const
{
    const auto series = balanceReportItem();
    return series ? series->color() : QColor();
}

void FutureBalanceValueReportItem::setColor(const QColor& color)
{
    if (const auto series = balanceReportItem())
        series->setColor(color);
}

QColor FutureBalanceValueReportItem::lightColor() const
{
    const auto series = balanceReportItem();
    return series ? series->lightColor() : QColor();
}

void FutureBalanceValueReportItem::setLightColor(const QColor& color)
{
    if (const auto series = balanceReportItem())
        series->setLightColor(color);
}

} // namespace dorvask
